/*
 * Keeps column definitions, copies them onto a list view, and runs a strip of buttons for the
 * view's actions. Edits to a definition go through setters that clamp or refuse values, and
 * AssignToListview later pushes the finished set to the view in one pass. The navigator follows
 * its target: SetListview builds the buttons, RebuildButtons adds or removes them as actions
 * appear or vanish, UpdateButtons only enables them, and ArrangeButtons and PlaceBesideListview
 * handle the geometry.
 */
#include "ui/lists/QuorListColumns.h"

#include <algorithm>

#include "ui/forms/WinEdits.h"
#include "ui/forms/winbasics.h"

// ---- Column definitions ---------------------------------------------------------------------

TQuorListColumn::TQuorListColumn(TQuorListColumns* collection)
    : fCollection(collection), FOrderTag(collection ? collection->Count() : 0) {}

int TQuorListColumn::Index() const { return fCollection ? fCollection->IndexOf(this) : -1; }

void TQuorListColumn::SetAlignment(TAlignment value) {
    // Index() is a search in the collection, so the rule for column 0 applies only once the column
    // has been stored there.
    if (value == FAlignment || Index() == 0) return;
    FAlignment = value;
    if (fCollection) fCollection->ItemChanged();
}

void TQuorListColumn::SetMaxWidth(int v) {
    if (v == FMaxWidth) return;
    FMaxWidth = v;
    if (fCollection) fCollection->ItemChanged();
}

void TQuorListColumn::SetMinWidth(int v) {
    if (v == FMinWidth) return;
    FMinWidth = v;
    if (fCollection) fCollection->ItemChanged();
}

// Clamps to the limits in force now; changing a limit later does not move the width. With limits
// 60 and 100, a value of 55 is stored as 60 and 150 as 100. A negative value passes both tests
// untouched, and a maximum of 0 means no upper limit.
void TQuorListColumn::SetWidth(int value) {
    if (value == FWidth) return;
    if (value >= 0 && value < FMinWidth)
        FWidth = FMinWidth;
    else if (FMaxWidth > 0 && FMaxWidth < value)
        FWidth = FMaxWidth;
    else
        FWidth = value;
}

void TQuorListColumn::Assign(const TQuorListColumn& s) {
    SetAlignment(s.FAlignment);
    SetAutoSize(s.FAutoSize);
    SetCaption(s.FCaption);
    SetImageIndex(s.FImageIndex);
    // The limits are copied before the width, because SetWidth clamps against them; the other way
    // round the old limits would distort the copied width.
    SetMaxWidth(s.FMaxWidth);
    SetMinWidth(s.FMinWidth);
    SetWidth(s.FWidth);
}

QString TQuorListColumn::GetDisplayName() const {
    return FCaption.isEmpty() ? QStringLiteral("TQuorListColumn") : FCaption;
}

TQuorListColumn* TQuorListColumns::Add() {
    // The column is built before it is stored, so its order tag is the count so far: the third
    // column gets 2.
    fItems.push_back(std::make_unique<TQuorListColumn>(this));
    DoChange();
    return fItems.back().get();
}

void TQuorListColumns::SetItem(int index, const TQuorListColumn& value) {
    GetItem(index)->Assign(value);
    DoChange();
}

void TQuorListColumns::DoChange() {
    FChanged = true;
    if (OnChange) OnChange(nullptr);
}

void TQuorListColumns::Assign(const TQuorListColumns& source) {
    // Assigning a collection to itself would otherwise clear the very items it is about to copy.
    if (&source == this) return;
    fItems.clear();
    for (const auto& c : source.fItems) {
        fItems.push_back(std::make_unique<TQuorListColumn>(this));
        // The new column is already stored here, so for the first one SetAlignment sees index 0
        // and leaves the default alignment.
        fItems.back()->Assign(*c);
    }
    DoChange();
}

int TQuorListColumns::IndexOf(const TQuorListColumn* column) const {
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == column) return int(i);
    return -1;
}

void TQuorListColumns::AssignToListview(TQuorListColumnsTarget& lv) const {
    lv.ColumnsClear();
    for (const auto& c : fItems) {
        const int i = lv.ColumnAdd();
        lv.ColumnSetAlignment(i, c->Alignment());
        lv.ColumnSetAutoSize(i, c->AutoSize());
        lv.ColumnSetCaption(i, c->Caption());
        lv.ColumnSetImageIndex(i, c->ImageIndex());
        lv.ColumnSetMaxWidth(i, c->MaxWidth());
        lv.ColumnSetMinWidth(i, c->MinWidth());
        lv.ColumnSetWidth(i, c->Width());
    }
    lv.StoreColumnSizes();
}

// ---- Navigator ------------------------------------------------------------------------------

namespace {

// The actions that get a button, and their glyphs; editing never gets one.
struct TNavButton {
    TBaseListviewActions action;
    const char* glyph;
};
constexpr TNavButton kNavButtons[] = {
    {lva_Insert, "LVNAV_NEW"},
    {lva_Delete, "LVNAV_DEL"},
    {lva_Copy, nullptr},
    {lva_CutClipboard, "LVNAV_CUT"},
    {lva_CopyClipboard, "LVNAV_COPY"},
    {lva_PasteClipboard, "LVNAV_PASTE"},
};

constexpr int kNavSize = 20;

}  // namespace

TQuorListviewNavigator::TQuorListviewNavigator(TComponent* owner) : TQuorPanel(owner) {
    SetFrame(false);
    SetBevelOuter(bvNone);
    SetHeight(kNavSize);
}

TQuorListviewNavigator::~TQuorListviewNavigator() {
    // The panel frees the buttons as its components.
    FButtons.fill(nullptr);
}

TQuorWinSpeedButton* TQuorListviewNavigator::Button(TBaseListviewActions action) const {
    return FButtons[size_t(action)];
}

void TQuorListviewNavigator::FreeButtons() {
    // The reference to the pointer lets each slot be nulled, so a later RebuildButtons sees it as
    // empty.
    for (auto*& b : FButtons) {
        delete b;
        b = nullptr;
    }
}

void TQuorListviewNavigator::SetListview(TListviewNavigatorTarget* view) {
    if (view == FListview) return;
    FListview = view;
    if (view)
        RebuildButtons();
    else
        FreeButtons();
    if (view) PlaceBesideListview();
}

void TQuorListviewNavigator::SetPosition(TNavigatorPosition value) {
    if (value == FPosition) return;
    FPosition = value;
    if (FListview) PlaceBesideListview();
}

void TQuorListviewNavigator::Resize() {
    TQuorPanel::Resize();
    ArrangeButtons();
}

void TQuorListviewNavigator::RebuildButtons() {
    if (!FListview) return;
    bool changed = false;
    for (const TNavButton& nb : kNavButtons) {
        auto*& button = FButtons[size_t(nb.action)];
        // At design time each action of the table gets its button, whatever the view offers.
        const bool present = FListview->Designing() || FListview->ActionIsPresent(nb.action);
        if (present && !button) {
            button = new TQuorWinSpeedButton(this);
            button->SetParent(this);
            button->SetTag(nb.action);
            const TBaseListviewActions action = nb.action;
            // FListview is read at the click, so a button kept across SetListview runs its action
            // on the view set then.
            button->OnClick = [this, action](TObject*) {
                if (FListview) FListview->RunAction(action);
            };
            if (nb.glyph)
                if (auto bmp = LoadBitmapResource(QString::fromLatin1(nb.glyph)))
                    button->SetGlyph(QPixmap::fromImage(bmp->Image()));
            if (!FListview->Designing()) {
                // The ampersand marks the menu accelerator and would show up literally in a hint.
                const QString hint = FListview->ActionCaption(nb.action).remove(QLatin1Char('&'));
                button->SetHint(hint);
                button->SetShowHint(!hint.isEmpty());
            }
            changed = true;
        } else if (!present && button) {
            delete button;
            button = nullptr;
            changed = true;
        }
    }
    if (changed) ArrangeButtons();
    UpdateButtons();
}

void TQuorListviewNavigator::UpdateButtons() {
    if (!FListview) return;
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i])
            FButtons[i]->SetEnabled(FListview->ActionIsValid(TBaseListviewActions(i), true));
}

void TQuorListviewNavigator::ArrangeButtons() {
    const bool horizontal = FPosition == npTop || FPosition == npBottom;
    int right = ClientWidth();
    int y = 0;
    // Buttons are laid out from the highest action value down, so in a horizontal strip the lowest
    // one ends up leftmost. Empty slots take no room.
    for (int i = int(FButtons.size()) - 1; i >= 0; --i) {
        TQuorWinSpeedButton* b = FButtons[size_t(i)];
        if (!b) continue;
        if (horizontal) {
            // With a client area 200 wide and 20 high, a button is 19 square: the first stands at
            // x 181, the next at 162.
            const int h = ClientHeight() - 1;
            right -= h;
            b->SetBounds(right, 0, h, h);
        } else {
            const int w = ClientWidth() - b->Left();
            b->SetBounds(1, y, w, w);
            y += b->Height();
        }
    }
}

void TQuorListviewNavigator::PlaceBesideListview() {
    if (!FListview) return;
    TControl* view = FListview->NavigatorControl();
    if (!view) return;
    switch (view->Align()) {
        case alTop:
        case alBottom:
        case alLeft:
        case alRight:
        case alClient: {
            // Indexed by FPosition, so the order must match TNavigatorPosition.
            static constexpr TAlign kAlign[] = {alTop, alBottom, alLeft, alRight};
            SetAlign(kAlign[FPosition]);
            return;
        }
        case alCustom:
            return;
        case alNone:
            break;
    }
    // An unaligned view gets the strip flush outside its bounds: with the view at top 50 and
    // height 100, npTop starts at 30 and npBottom at 150. Top plus height is used because
    // QRect::bottom() is one pixel less.
    const QRect r = view->BoundsRect();
    switch (FPosition) {
        case npTop:
            SetBounds(r.left(), r.top() - kNavSize, r.width(), kNavSize);
            break;
        case npBottom:
            SetBounds(r.left(), r.top() + r.height(), r.width(), kNavSize);
            break;
        case npLeft:
            SetBounds(r.left() - kNavSize, r.top(), kNavSize, r.height());
            break;
        case npRight:
            SetBounds(r.left() + r.width(), r.top(), kNavSize, r.height());
            break;
    }
}
