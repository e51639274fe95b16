// The list view's standard row actions, their controls, keys, context menu and data clipboard:
// the rules are TQUORListViewActions'; this file answers their questions from the view.
#include <QCoreApplication>
#include <QKeyEvent>
#include <chrono>

#include "cad/files/StammFileCadBase.h"
#include "foundation/text/LanguageTr.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "ui/forms/WinEdits.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/lists/QUORBaseListView.h"

// Ties the list view to the action rules held in fActions, which ask their questions through
// TListviewActionView and get the answers from the view. Keys, menu requests, buttons and
// clipboard calls enter through the view's methods, go on to fActions, and come back over this
// bridge as calls on the view's items, selection and dialogs. The state of the controls runs
// through UpdateActionControls, which enables the tool buttons and has the tool bar rebuilt when
// the set of present actions has changed. The bridge holds a plain pointer, so the view must
// outlive it.
class TQUORBaseListViewActionBridge : public TListviewActionView {
public:
    explicit TQUORBaseListViewActionBridge(TQUORBaseListView* view) : v(view) {}
    TComponent* ActionSender() override { return v; }
    bool ActionEnabled() const override { return v->isEnabled(); }
    bool Aktiv() const override { return v->Aktiv(); }
    bool IsReadOnly() const override { return v->IsReadOnly(); }
    bool MultiSelect() const override { return v->MultiSelect(); }
    // Without multi-select the answer comes from GetSelected and so is 0 or 1; a view with no
    // selected item gives 0, whatever its current index says.
    int SelCount() override {
        if (v->MultiSelect()) return v->SelCount();
        return v->GetSelected() ? 1 : 0;
    }
    TQUORBaseListItem* Selected() override { return v->GetSelected(); }
    TQUORBaseListItems* Items() override { return v->Items(); }
    // Joins the class name of the parent form and the view's own name with a colon, so two lists
    // of the same name on forms of different classes get different names, while two forms of one
    // class share theirs.
    QString ClipboardBaseName() const override {
        if (TForm* form = GetParentForm(v))
            return ObjectClassName(form) + QLatin1Char(':') + v->Name();
        return v->Name();
    }
    void BeginUpdate() override { v->BeginUpdate(); }
    void EndUpdate() override { v->EndUpdate(); }
    // This switches Qt's painting of the widget and nothing else. The flag does not count: after
    // two Begin calls a single EndPlatformUpdate already turns painting on again.
    void BeginPlatformUpdate() override { v->setUpdatesEnabled(false); }
    void EndPlatformUpdate() override { v->setUpdatesEnabled(true); }
    void DoChangeItems() override { v->DoChangeItems(); }
    void DeselectAll() override { v->DeselectAll(); }
    void SetSelected(TQUORBaseListItem* item) override { v->SetSelected(item); }
    void SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) override {
        v->SelectedRestore(rows);
    }
    void ItemChangeNotify(TQUORBaseListItem* item) override {
        if (item) v->ItemUpdate(item);
    }
    void ItemNeedData(TQUORBaseListItem* item) override { v->ItemNeedData(item); }
    void ItemMakeVisible(TQUORBaseListItem* item, bool partialOK) override {
        v->ItemMakeVisible(item, partialOK);
    }
    bool EditSelectedDlg() override { return v->EditSelectedDlg(); }
    bool InsertItemDlg() override { return v->InsertItemDlg(); }
    // Focus is requested when neither the view nor a parent above it is hidden or disabled. For a
    // list on a hidden page the first test already ends it, because a child of a hidden widget is
    // not visible either.
    void TakeFocus() override {
        for (QWidget* w = v; w; w = w->parentWidget())
            if (!w->isVisible() || !w->isEnabled()) return;
        v->SetFocus();
    }
    void AddAutoPopupItems(TPopupMenu* popup) override { v->AddAutoPopupItems(popup); }
    // The CAD entry has to pass several gates in turn: a handler and a selected row, then a stock
    // file, then a search record with a number and a defined type, and at last a drawing that can
    // be found. The search comes last, so rows failing the earlier tests cost no lookup.
    void AddCadPopupItem(TPopupMenu* popup) override {
        TQUORBaseListItem* item = v->GetSelected();
        if (!v->OnItemFindCad || !item) return;
        bool isAux = false;
        v->OnItemFindCad(v, item, isAux, item->CadSearchRec());
        // Read after the handler has run, so that what the handler put into the record counts. The
        // null test stands before the calls on rec in the condition and guards them.
        const ICadSearchInfoPtr& rec = item->CadSearchRec();
        if (!item->StammfileForCad() || !rec || rec->GetNummer().isEmpty() ||
            rec->GetSearchType() == csrst_undefined)
            return;
        // The drawing must be there; the stream itself is not needed yet.
        if (!item->StammfileForCad()->SearchCadStream(rec)) return;
        auto* entry = new TMenuItem(popup);
        entry->SetCaption(TranslateText(QStringLiteral("Im CAD bearbeiten/anzeigen"), 99, 18766));
        // The click handler captures the view and not the bridge, so the entry does not depend on
        // the bridge object.
        entry->OnClick = [view = v](TObject* sender) { view->OpenItemCad(sender); };
        popup->Items()->Add(entry);
    }
    void SelectionChangedByMenu(TQUORBaseListItem* item) override {
        if (v->OnSelectItem) v->OnSelectItem(v, item, true);
    }
    void PrintList() override {
        v->Print(TranslateText(QStringLiteral("Listenausdruck"), 99, 15966), true,
                 QPageLayout::Portrait);
    }
    void ExportList() override { v->ExportToFile(QString()); }
    bool Checkboxes() const override { return v->Checkboxes(); }
    bool AutoFavourites() const override { return v->AutoFavourites(); }
    void WatchComponent(TComponent* c) override { c->FreeNotification(v); }
    // Hands out the view's own record by reference, so a change made by SetDontChange or
    // SetAutoItemEdit is what the rules read next, without copying it across.
    TListviewActionConfig& ActionConfig() override { return v->fActionConfig; }

private:
    TQUORBaseListView* v;
};

std::unique_ptr<TListviewActionView> TQUORBaseListView::MakeActionBridge(TQUORBaseListView* view) {
    return std::make_unique<TQUORBaseListViewActionBridge>(view);
}

void TQUORBaseListView::InitActionCaptions() {
    fActionConfig.Captions = DefaultListviewActionCaptions();
}

// The flag separates two questions: RebuildToolbar asks with false whether an action gets a button
// at all, and UpdateActionControls asks with true whether that button is enabled for the present
// selection.
bool TQUORBaseListView::ActionIsValid(TBaseListviewActions action, bool withSelected) {
    return fActions->ActionIsValid(action, withSelected);
}

bool TQUORBaseListView::ActionIsPresent(TBaseListviewActions action) {
    return ActionIsValid(action, false);
}

void TQUORBaseListView::RunAction(TBaseListviewActions action) { fActions->RunAction(action); }

namespace {
// Set while a tool bar is being rebuilt: its own update must not rebuild again.
int gRebuildingToolbar = 0;

// Packs the present actions into one bit each, so that two states compare as numbers: actions 0
// and 2 give 1 + 4 = 5. Eight bits hold the indexes 0 to 7; a ninth action needs a wider type here
// and where the mask is kept.
uint8_t PresentActions(TQUORBaseListView& view) {
    uint8_t present = 0;
    for (int i = 0; i < kListviewActionCount; ++i)
        if (view.ActionIsValid(TBaseListviewActions(i), false)) present |= uint8_t(1u << i);
    return present;
}
}  // namespace

// The early return loses nothing: RebuildToolbar calls this method again with the counter raised,
// and that second pass updates the actions' controls, the buttons and the navigator.
void TQUORBaseListView::UpdateActionControls() {
    // The action events are plain members: a tool bar follows their assignment here.
    if (FToolbar && gRebuildingToolbar == 0 && PresentActions(*this) != fToolbarActions)
        return RebuildToolbar();
    fActions->UpdateActionControls();
    for (TComponent* c : FToolbuttons)
        if (auto* b = dynamic_cast<TControl*>(c))
            b->SetEnabled(ActionIsValid(TBaseListviewActions(b->Tag()), true));
    if (FNavigator) FNavigator->UpdateButtons();
}

// Throws the old buttons away and makes one for each action that is present, in the order of the
// action indexes. With no tool bar assigned it just removes the buttons, which is how SetToolbar
// with null clears them.
void TQUORBaseListView::RebuildToolbar() {
    for (TComponent* c : FToolbuttons) delete c;
    FToolbuttons.clear();
    if (FToolbar) {
        // Stored before the closing update, so that later calls of UpdateActionControls find the
        // same mask and leave the buttons alone until an action appears or goes.
        fToolbarActions = PresentActions(*this);
        int x = 0;
        for (int i = 0; i < kListviewActionCount; ++i) {
            const auto a = TBaseListviewActions(i);
            if (!ActionIsValid(a, false)) continue;
            auto* b = new TQuorWinSpeedButton(FToolbar);
            b->SetParent(FToolbar);
            b->SetCaption(GetCaptions(a));
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // The tag carries the action's index; UpdateActionControls turns it back into the
            // action when it enables the button.
            b->SetTag(i);
            b->OnClick = [this, a](TObject*) { RunAction(a); };
            b->adjustSize();
            b->SetLeft(x);
            b->SetVisible(true);
            // Places the next button ten pixels behind this one: widths of 40 and 55 put the
            // buttons at 0, 50 and 115. The width is final here because adjustSize ran after
            // caption and style were set.
            x = b->Left() + b->Width() + 10;
            FToolbuttons.push_back(b);
        }
        ++gRebuildingToolbar;
        UpdateActionControls();
        --gRebuildingToolbar;
    }
    if (FNavigator) FNavigator->RebuildButtons();
}

void TQUORBaseListView::CheckAll(bool checked) { fActions->CheckAll(checked); }

void TQUORBaseListView::PopupContextMenu(const QPoint& mousePos) {
    bool handled = false;
    DoContextPopup(mousePos, handled);
}

// Without an assigned menu the standard entries are filled into FAutoPopup and that menu is shown.
// With one, the assigned menu is shown and the entries from OnAutoPopup are appended to it. The
// position is in viewport coordinates, and (-1, -1) stands for a request from the keyboard.
void TQUORBaseListView::DoContextPopup(QPoint mousePos, bool& handled) {
    handled = true;
    if (!FAutoPopup) FAutoPopup = new TPopupMenu(this);
    if (mousePos == QPoint(-1, -1)) {
        // From the keyboard: under the selected row.
        const QModelIndex sel = currentIndex();
        mousePos = sel.isValid() ? visualRect(sel).bottomLeft() : QPoint(0, 0);
    }
    TPopupMenu* own = PopupMenu();
    if (!own) {
        fActions->FillContextMenu(FAutoPopup);
        const QPoint at = viewport()->mapToGlobal(mousePos);
        FAutoPopup->Popup(at.x(), at.y());
        return;
    }
    if (OnAutoPopup) {
        // The entries added last time leave the assigned menu; the new ones follow its own.
        for (TMenuItem* m : fPopupMenuItems) delete m;
        // Emptied right after the deletes, so the next popup does not delete the same entries a
        // second time.
        fPopupMenuItems.clear();
        FAutoPopup->Items()->Clear();
        OnAutoPopup(this, GetSelected(), FAutoPopup);
        // Moves the entries over one by one. Index 0 is read on each turn because Remove shifts
        // the rest forward, and taking from the front keeps their order. The moved entries are
        // remembered so that the next call can take them out again.
        while (FAutoPopup->Items()->Count() > 0) {
            TMenuItem* m = FAutoPopup->Items()->Items(0);
            FAutoPopup->Items()->Remove(m);
            own->Items()->Add(m);
            fPopupMenuItems.push_back(m);
        }
    }
    const QPoint at = viewport()->mapToGlobal(mousePos);
    own->Popup(at.x(), at.y());
}

bool TQUORBaseListView::HasClipboardEntries() { return fActions->HasClipboardEntries(); }

// Copies the bytes of each entry together with their length, so zero bytes inside an entry survive
// and the result does not depend on the source buffers.
std::vector<QByteArray> TQUORBaseListView::GetClipboardEntries() {
    std::vector<QByteArray> out;
    for (const auto& e : fActions->GetClipboardEntries())
        out.emplace_back(reinterpret_cast<const char*>(e.data()), qsizetype(e.size()));
    return out;
}

QString TQUORBaseListView::GetClipboardName() const { return fActions->GetClipboardName(); }

bool TQUORBaseListView::LookUp(const QString& text) { return fActions->LookUp(text); }

namespace {
// Page up, page down and the two vertical arrows move the list from outside; other keys stay with
// the control that received them.
bool IsForwardedKey(int key) {
    return key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN;
}

// The event is made with new because postEvent takes ownership of it and deletes it after
// delivery. Shift, Ctrl and Alt are not passed on.
void PostKey(QWidget* target, QEvent::Type type, int key) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, VKToQtKey(key), Qt::NoModifier));
}
}  // namespace

// Lets another control, such as the look-up edit, move the list. Setting key to 0 marks it as used
// for the sender. Running the event loop delivers the posted keys before the return, but other
// handlers may run in it too, so a caller should read its state afresh afterwards.
void TQUORBaseListView::ProcessKey(int& key, TShiftState) {
    if (!IsForwardedKey(key)) return;
    PostKey(this, QEvent::KeyPress, key);
    PostKey(this, QEvent::KeyRelease, key);
    key = 0;
    QCoreApplication::processEvents();
}

// Posts just the press; ProcessKeyUP posts the matching release. Unlike ProcessKey, both leave key
// unchanged, so the sender still handles it as well.
void TQUORBaseListView::ProcessKeyDown(int& key, TShiftState) {
    if (!IsForwardedKey(key)) return;
    PostKey(this, QEvent::KeyPress, key);
    QCoreApplication::processEvents();
}

void TQUORBaseListView::ProcessKeyUP(int& key, TShiftState) {
    if (!IsForwardedKey(key)) return;
    PostKey(this, QEvent::KeyRelease, key);
}

TQuorWinBitBtn* TQUORBaseListView::Button(TBaseListviewActions action) const {
    return static_cast<TQuorWinBitBtn*>(fActions->Button(action));
}

void TQUORBaseListView::SetButton(TBaseListviewActions action, TQuorWinBitBtn* button) {
    fActions->SetButton(action, button);
    if (FNavigator) FNavigator->RebuildButtons();
}

void TQUORBaseListView::SetMenu(TBaseListviewActions action, TMenuItem* item) {
    fActions->SetMenuItem(action, item);
}

void TQUORBaseListView::SetToolbar(TWinControl* v) {
    FToolbar = v;
    RebuildToolbar();
}

// Moves the look-up to another edit. The old edit loses its text connection and its key handler
// first; giving the same edit again returns early and keeps the text typed so far.
void TQUORBaseListView::SetLookUpEdit(TQuorWinEdit* v) {
    if (v == FLookUpEdit) return;
    if (FLookUpEdit) {
        QObject::disconnect(fLookUpWatch);
        FLookUpEdit->OnKeyDown = nullptr;
    }
    FLookUpEdit = v;
    if (!v) return;
    // Cleared before the signal is connected, so that emptying the edit does not start a search.
    v->SetText(QString());
    fLookUpWatch = QObject::connect(v, &QLineEdit::textChanged, this,
                                    [this](const QString& text) { LookUp(text); });
    if (fLookUpKeyProcess)
        v->OnKeyDown = [this](TObject*, int& key, TShiftState shift) { ProcessKey(key, shift); };
    v->FreeNotification(this);
}

void TQUORBaseListView::SetDontChange(bool v) {
    if (v == fActionConfig.DontChange) return;
    fActionConfig.DontChange = v;
    UpdateActionControls();
}

void TQUORBaseListView::SetAutoItemEdit(bool v) {
    if (v == fActionConfig.AutoItemEdit) return;
    fActionConfig.AutoItemEdit = v;
    UpdateActionControls();
    RebuildToolbar();
}

// Switching this on switches multi-select on too; switching it off leaves multi-select as it is.
void TQUORBaseListView::SetAutoItemClipboard(bool v) {
    if (v == fActionConfig.AutoItemClipboard) return;
    fActionConfig.AutoItemClipboard = v;
    if (v) SetMultiSelect(true);
    UpdateActionControls();
    RebuildToolbar();
}

// The current row is selected before the key goes on, so the handlers work on the row the user
// sees focused. With Shift held this step is left out. A key set to 0 by the inherited handler
// counts as used and does not reach the action rules.
void TQUORBaseListView::KeyDown(int& key, TShiftState shift) {
    // The current row that is not selected is marked selected (it already has the focus).
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() < PlatformCount() &&
        !shift.Contains(TShiftStateFlag::ssShift) && !IsRowSelected(current.row()))
        selectionModel()->select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    TControl::KeyDown(key, shift);
    if (key == 0) return;
    // A true answer starts the timer instead of the edit, so the dialog does not open inside this
    // key event.
    if (fActions->KeyDown(key, shift)) FRunActionEditTimer->SetEnabled(true);
}

void TQUORBaseListView::KeyPress(int& key) {
    TControl::KeyPress(key);
    if (key == 0) return;
    // Taken from the steady clock, so a change of the system time does not disturb the interval
    // between two key presses. Just the differences between these values mean something.
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    fActions->KeyPress(key, uint64_t(tick));
}
