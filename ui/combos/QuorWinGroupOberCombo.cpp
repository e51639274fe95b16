/*
 * Implements a drop-down box for picking surface colours from a grouped tree, with a small colour
 * or texture swatch beside the entries and in the closed box. Property changes are stored and
 * mostly just flag the tree for reloading; a flag still pending is served when the list drops
 * down, and LoadItems then refills tree and colour list together. Selecting an item switches the
 * box between fixed display and free typing, and typed text flows back into the selected item
 * through Change. Swatch and preview both start from the item's key info, but look for their
 * colour in a different order.
 */
#include "ui/combos/QuorWinGroupOberCombo.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "cad/model/ral.h"
#include "foundation/ArticleNumber.h"
#include "foundation/text/LanguageTr.h"
#include "masterdata/articles/Oberfl.h"
#include "masterdata/suppliers/st_main.supplierfile.h"
#include "platform/rtl/AnsiCodePage.h"
#include "storage/language/quorresources.h"
#include "ui/combos/LaminationTextures.h"
#include "ui/combos/NcsColor.h"
#include "ui/forms/QuorPanel.h"
#include "ui/forms/WinEdits.h"
#include "ui/lists/QuorPreview.h"

namespace {

// Edge length in pixels, shared by the texture images and the flat colour squares so both kinds
// line up in the column.
constexpr int kSwatch = 12;

// TColor keeps red in the lowest byte and blue in the third, so 0x0000FF becomes QColor(255, 0,
// 0).
QColor ToQColor(TColor c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

// Kinds 4 and 53 count as RAL directly. A manufacturer kind has to be looked up at its supplier,
// whose colour type decides; an unknown supplier gives false.
bool IsRalColor(const TOberComboKeyInfo& info) {
    const int16_t kind = info.Color.art;
    if (kind == 4 || kind == 53) return true;
    if (!IsHerstOberfl(kind)) return false;
    const ISupplierPtr s = FindSupplierOfKey(info.Herst);
    if (!s) return false;
    const uint8_t type = GetSupplierColorOrDefault(s, info.Color)->GetColorType();
    return type == ct_ralinfo || type == ct_holzralinfo;
}

QString HerstText(const TOberComboKeyInfo& info) { return QString::fromLatin1(info.Herst.Bytes()); }

// Leaves a 10 pixel white margin around the colour. The size is raised to at least 21 x 21 because
// that is the smallest image with one coloured pixel left inside the margins; 100 x 50 gives a
// field of 80 x 30.
QImage FilledPreview(QSize size, TColor color) {
    QImage image(size.expandedTo(QSize(21, 21)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // A QRect built from two points includes both corners, hence width minus 11 rather than minus
    // 10.
    p.fillRect(QRect(QPoint(10, 10), QPoint(image.width() - 11, image.height() - 11)),
               ToQColor(color));
    return image;
}

void DrawCentredText(QImage& image, const QString& text, QColor color) {
    QPainter p(&image);
    p.setPen(color);
    p.drawText(image.rect(), Qt::AlignCenter, text);
}

}  // namespace

TQuorWinGroupOberCombo::TQuorWinGroupOberCombo(TComponent* AOwner)
    : TQuorBaseGroupListCombo(AOwner), TSurfaceColorItems(fTree) {
    OnIsColorValidForList = nullptr;
    // A call without a column also draws the swatch; with columns, just the colour column gets
    // one.
    fTree->OnItemDrawExtraContent = [this](TObject*, QPainter* c, TTreeListItemBase* item,
                                           TTreeListColumn* column, QRect& r) {
        if (!column || fTree->Columns()->IndexOf(column) == ColumnColorIndex())
            DrawColorSwatch(c, item, r);
    };
    fTree->SetActionCaption(lva_Edit, TranslateText(QStringLiteral("Auswählen"), 99, 10254));
    SetMaxLength(16);
    SetShowColumnHeaders(true);
    SetAutoDropDown(true);
    SetStyle(csDropDownList);
    SetAutoPreview(true);
    SetPreviewWidth(100);
    SetPreviewHeight(50);
    SetDropDownHeight(300);

    // Created without an owner, so the destructor has to delete it.
    fCtrlFilterPanel = new TQuorPanel(nullptr);
    fCtrlFilterPanel->SetFrame(false);
    fCtrlFilterEdit = new TQuorEdit(nullptr);
    fCtrlFilterEdit->SetParent(fCtrlFilterPanel);
    fCtrlFilterEdit->SetTitle(TranslateText(QStringLiteral("Filter:"), 99, 18711));
    fCtrlFilterEdit->SetTitleDist(55);
    fCtrlFilterEdit->SetBounds(55 + 5, 3, 60, fCtrlFilterEdit->Height());
    fCtrlFilterEdit->OnChange = [this](TObject*) {
        if (fTree->parentWidget()) fTree->Filtern(ift_filter, fCtrlFilterEdit->text());
    };
    fCtrlFilterPanel->SetHeight(fCtrlFilterEdit->Top() + fCtrlFilterEdit->Height() + 2);
    AddBottomCont(fCtrlFilterPanel);
    // The flag must match the real state before SetFilterList runs, because that call takes the
    // strip out again when the tree filters by itself.
    fFilterStripIn = true;
    SetFilterList(true);
    ReLoadNeeded();
}

TQuorWinGroupOberCombo::~TQuorWinGroupOberCombo() {
    // The tree list goes with the base; its entries must not reach the list part any more.
    fTree->OnDeletion = nullptr;
    fTree->OnSetSelected = nullptr;
    fTree->OnItemDrawExtraContent = nullptr;
    // The panel has to leave the base's bottom area before it is deleted, and it is there only
    // while the flag is set.
    if (fFilterStripIn) DelBottomCont(fCtrlFilterPanel);
    delete fCtrlFilterPanel;
}

// ---- switches --------------------------------------------------------------------------------

void TQuorWinGroupOberCombo::ReloadLater() {
    // The reload request comes first, so that the colour list part hears of the selection change
    // with the reload already requested.
    ReLoadNeeded();
    ColorSelectionChanged();
}

// AlleRal is derived from the list type: off for the four types named here, on for all others. A
// value set through SetAlleRal is therefore overwritten by the next call, except when the same
// type is set again during loading. StoreAlleRal is used so that LoadAlleRAL does not run on a
// tree that is about to be reloaded anyway.
void TQuorWinGroupOberCombo::SetTypOberList(tTypOberList value) {
    if (fLoading && value == TypOberList()) return;
    const bool oldAlleRal = AlleRal();
    const bool changed = value != TypOberList();
    StoreTypOberList(value);
    StoreAlleRal(!(value == otObflNix || value == otObflFixedHardwareColorList ||
                   value == otObflLaminationDecor || value == otObflLamination));
    if (changed || oldAlleRal != AlleRal()) ReLoadNeeded();
    ApplyTypOberListColumns();
}

void TQuorWinGroupOberCombo::SetAlleRal(bool value) {
    if (value == AlleRal()) return;
    StoreAlleRal(value);
    // Applied to the existing tree at once. While loading or with a reload pending this is
    // skipped, since LoadItems will rebuild the list.
    if (!fLoading && !fTree->IsReloadNeeded()) LoadAlleRAL();
}

void TQuorWinGroupOberCombo::SetHersteller(const QString& value) {
    if (value.compare(Hersteller(), Qt::CaseInsensitive) == 0) return;
    // The key and its manufacturer are read before anything changes, so that ReFindKey can look
    // for the same colour under the new manufacturer.
    const t1Oberfl k = Key();
    const QString kh = KeyHerst();
    // The qualified name is needed; a plain call would end up in this method again.
    TSurfaceColorItems::SetHersteller(value);
    ReLoadNeeded();
    ReFindKey(k, kh);
}

void TQuorWinGroupOberCombo::SetArtNummer(const tStKey& value) {
    // Numbers are compared as text without regard to case, so a change of case alone keeps the
    // stored spelling and triggers no reload.
    const QString oldText = DosShortStringToText(TShortString(ArtNummer().Bytes()));
    const QString newText = DosShortStringToText(TShortString(value.Bytes()));
    if (oldText.compare(newText, Qt::CaseInsensitive) == 0) return;
    const t1Oberfl k = Key();
    const QString kh = KeyHerst();
    // The restriction list belongs to the supplier, not to the single article: it is loaded again
    // only when the supplier part of the number differs, using the first three bytes as key, and
    // emptied when the number is empty.
    if (!newText.isEmpty()) {
        const QString supplier = SupplierKeyOfNumberStr(newText);
        if (supplier != SupplierKeyOfNumberStr(oldText))
            HerstRestrictionsList().Load(tStHerstKey(TextToAnsiBytes(supplier).left(3)), tStKey());
    } else {
        HerstRestrictionsList().clear();
    }
    StoreArtNummer(value);
    ReLoadNeeded();
    ReFindKey(k, kh);
}

void TQuorWinGroupOberCombo::SetShowHerstellerFarben(bool value) {
    if (value == ShowHerstellerFarben()) return;
    TSurfaceColorItems::SetShowHerstellerFarben(value);
    ReloadLater();
}
// This setter and those down to SetRoh follow one pattern: an unchanged value returns early,
// because ReloadLater would otherwise discard a tree that is still valid.
void TQuorWinGroupOberCombo::SetShowHerstellerSubFarben(bool value) {
    if (value == ShowHerstellerSubFarben()) return;
    StoreShowHerstellerSubFarben(value);
    ReloadLater();
}
void TQuorWinGroupOberCombo::SetOhneVorgabe(bool value) {
    if (value == OhneVorgabe()) return;
    StoreOhneVorgabe(value);
    ReloadLater();
}
void TQuorWinGroupOberCombo::SetWieProjekt(bool value) {
    if (value == WieProjekt()) return;
    StoreWieProjekt(value);
    ReloadLater();
}
void TQuorWinGroupOberCombo::SetOhneText(const QString& value) {
    if (value == OhneText()) return;
    StoreOhneText(value);
    ReloadLater();
}
void TQuorWinGroupOberCombo::SetImmer(bool value) {
    if (value == Immer()) return;
    StoreImmer(value);
    ReloadLater();
}
void TQuorWinGroupOberCombo::SetRoh(bool value) {
    if (value == Roh()) return;
    StoreRoh(value);
    ReloadLater();
}

// An area item is a heading and not a colour, so the choice moves to the item GetFirst delivers.
// Null passes through and clears the selection.
void TQuorWinGroupOberCombo::SetSelected(TTreeListItemBase* item) {
    if (item && dynamic_cast<TQuorAreaItem*>(item))
        item = fTree->Items()->GetFirst(true, true, true);
    TQuorBaseGroupListCombo::SetSelected(item);
}

void TQuorWinGroupOberCombo::SetFilterList(bool value) {
    TQuorBaseGroupListCombo::SetFilterList(value);
    // The strip and the tree's own filtering are alternatives: true removes the strip, false puts
    // it back. fFilterStripIn keeps repeated calls from adding or removing it twice.
    if (!fCtrlFilterPanel) return;
    if (value && fFilterStripIn) {
        DelBottomCont(fCtrlFilterPanel);
        fFilterStripIn = false;
    } else if (!value && !fFilterStripIn) {
        AddBottomCont(fCtrlFilterPanel);
        fFilterStripIn = true;
    }
}

void TQuorWinGroupOberCombo::BeginUpdate() { BeginColorUpdate(); }

void TQuorWinGroupOberCombo::EndUpdate() {
    EndColorUpdate();
    // With nested updates this waits for the outermost EndUpdate, when the tree is no longer
    // updating.
    if (!fTree->IsUpdating() && AlleRal() && !fTree->IsReloadNeeded()) LoadAlleRAL();
}

void TQuorWinGroupOberCombo::Loaded() {
    // The flag makes SetTypOberList and SetAlleRal hold back while the base finishes loading; one
    // reload request afterwards covers everything.
    fLoading = true;
    TQuorBaseGroupListCombo::Loaded();
    fLoading = false;
    ReLoadNeeded();
}

// ---- loading ---------------------------------------------------------------------------------

void TQuorWinGroupOberCombo::LoadItems() {
    TQuorBaseGroupListCombo::LoadItems();
    // The list must be emptied before LoadColorItems fills it, or entries from the previous load
    // would remain beside the new ones.
    ClearColorList();
    LoadColorItems();
}

void TQuorWinGroupOberCombo::TreeDeletion(TTreeListItemBase* aItem) { ColorItemDeleting(aItem); }

void TQuorWinGroupOberCombo::DropDown() {
    // A pending reload is done before the base opens the list, so the window starts with current
    // items. The checks keep it from running again while the list is open or opening.
    if (!DroppedDown() && !fInDropDown && fTree->IsReloadNeeded()) fTree->LoadedItems();
    TQuorBaseGroupListCombo::DropDown();
}

void TQuorWinGroupOberCombo::CreateDropDownWnd() {
    TQuorBaseGroupListCombo::CreateDropDownWnd();
    // Scroll bar plus visible columns: 16 + 2 + 60 + 140 gives 218. A maximum of 200 cuts that to
    // 200, but a box 250 wide still gets 250, as its own width wins over the maximum.
    int width = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    for (int i = 0; i < fTree->Columns()->Count(); ++i)
        if (TTreeListColumn* c = fTree->Columns()->GetItem(i); c->Visible()) width += c->Width();
    if (DropdownWidthMax() > 0) width = std::min(width, DropdownWidthMax());
    width = std::max(width, Width());
    if (FDropDownWnd) FDropDownWnd->SetWidth(width);
}

// ---- selection and typing ----------------------------------------------------------------------

void TQuorWinGroupOberCombo::TreeSetSelected(TTreeListItemBase* aItem) {
    ColorSelectionChanged();
    if (aItem && aItem->Selected()) {
        const TOberComboKeyInfo info = ItemKeyInfo(aItem);
        // A text entry makes the box editable: the prefix stands apart from the text, so the user
        // edits just the key. For kinds without a fixed prefix, GetOberflText is given a blank as
        // key.
        if (info.TextEntry) {
            const int16_t kind = info.Color.art;
            QString prefix;
            if (kind == 4 || kind == 53)
                prefix = TranslateText(QStringLiteral("RAL "), 99, 10257);
            else if (kind == 6)
                prefix = TranslateText(QStringLiteral("Frei:"), 99, 19437);
            else
                GetOberflText(HerstText(info), MakeOberfl(kind, QStringLiteral(" ")), false,
                              prefix);
            SetPrevText(prefix);
            SetMaxLength(16);
            SetText(TextKeyOf(info.Color));
            if (parentWidget()) FEdit->selectAll();
            SetEditMode(true);
            SetEditModeUpcase(kind == 9);
            SetStyle(csDropDown);
        } else {
            // The limit is changed before the text is set, so a caption is not held to the 16
            // characters meant for typed keys.
            SetMaxLength(0);
            SetPrevText(QString());
            SetText(aItem->DisplayCaption().isEmpty() ? aItem->Caption() : aItem->DisplayCaption());
            // A closed box without focus shows the start of a long caption; otherwise everything
            // is selected so that typing replaces it.
            if (parentWidget() && !ComboFocused() && !DroppedDown())
                FEdit->setCursorPosition(0);
            else if (parentWidget())
                FEdit->selectAll();
            SetStyle(csDropDownList);
            SetEditMode(false);
            SetEditModeUpcase(false);
        }
    } else {
        SetPrevText(QString());
        SetText(QString());
    }
    update();
}

// Refreshes text and length limit only; prefix, style and edit mode stay as TreeSetSelected left
// them. Without a selection, the typed text is kept.
void TQuorWinGroupOberCombo::DoUpdateText() {
    TTreeListItemBase* item = Selected();
    if (!item) return;
    const TOberComboKeyInfo info = ItemKeyInfo(item);
    if (info.TextEntry) {
        SetMaxLength(16);
        SetText(TextKeyOf(info.Color));
    } else {
        SetMaxLength(0);
        SetText(item->DisplayCaption().isEmpty() ? item->Caption() : item->DisplayCaption());
    }
}

void TQuorWinGroupOberCombo::Change() {
    TQuorBaseGroupListCombo::Change();
    TTreeListItemBase* item = Selected();
    if (item && EditMode() && IsTextEntry(item)) {
        const TOberComboKeyInfo info = ItemKeyInfo(item);
        QString text = GetText();
        // Text that already equals the item's key, such as text set by TreeSetSelected, leaves the
        // item alone. Otherwise the item is refilled with the new key, for kind 9 in capitals: "s
        // 2050-r" is stored as "S 2050-R".
        if (TextKeyOf(info.Color).compare(text, Qt::CaseInsensitive) != 0) {
            if (info.Color.art == 9) text = text.toUpper();
            RefillItem(item, MakeOberfl(info.Color.art, text));
            if (DroppedDown()) fTree->ShowPreview(item, true);
            update();
        }
    }
    if (parentWidget() && !ComboFocused() && !DroppedDown()) FEdit->setCursorPosition(0);
}

// While a text entry is selected, the typed text is a colour key and must not be used as a search
// term.
bool TQuorWinGroupOberCombo::CanFilter() const {
    TTreeListItemBase* item = Selected();
    return !(item && IsTextEntry(item));
}

bool TQuorWinGroupOberCombo::AcceptFilterItem(TTreeListItemBase* item) const {
    // Ordinary items pass. A text entry needs its whole caption typed, so a partial match does not
    // switch the box to free typing.
    if (!IsTextEntry(item)) return true;
    return GetText().compare(item->Caption(), Qt::CaseInsensitive) == 0;
}

void TQuorWinGroupOberCombo::EditKeyDown(int& Key, TShiftState Shift) {
    TQuorBaseGroupListCombo::EditKeyDown(Key, Shift);
    // Alt+F (70 is F, 102 is f) moves the focus between the main edit and the filter strip, and
    // does nothing more when the strip is hidden.
    if ((Key == 70 || Key == 102) && Shift.Contains(TShiftStateFlag::ssAlt)) {
        if (fCtrlFilterEdit->hasFocus())
            FEdit->setFocus();
        else if (fCtrlFilterEdit->isVisible())
            fCtrlFilterEdit->setFocus();
        return;
    }
    // Backspace in a text entry with no text left gives the entry up. With the selection gone,
    // CanFilter allows filtering again and Change has no item to write to; fJetztFiltern is set
    // before that call.
    if (Key == 8) {
        TTreeListItemBase* item = Selected();
        if (item && IsTextEntry(item) && GetText().isEmpty()) {
            SelectItem(nullptr, true);
            fJetztFiltern = true;
            Change();
        }
    }
}

// ---- swatches and preview ----------------------------------------------------------------------

const QImage* TQuorWinGroupOberCombo::TextureSwatch(const TOberComboKeyInfo& info) {
    // Null means the colour has no texture and the caller should draw a plain colour; a pointer to
    // a null image means a texture is known but has no picture. Kind 19 carries the texture id
    // itself, other kinds are resolved with 1 first and then 2. The result points into the cache
    // and is not owned by the caller.
    std::unique_ptr<TLaminationTextureProvider> provider;
    if (info.Color.art != 19) {
        if (!TLaminationTextureProvider::TryToResolveColorCombination(info.Herst, info.Color, 1,
                                                                      provider) &&
            !TLaminationTextureProvider::TryToResolveColorCombination(info.Herst, info.Color, 2,
                                                                      provider))
            return nullptr;
    }
    // The raw bytes of the id form the cache key, so colours that resolve to the same surface
    // share one swatch.
    const TGUID id = provider ? provider->SurfaceId() : info.Color.Id();
    const QByteArray key(reinterpret_cast<const char*>(&id), sizeof id);
    auto it = fSmallImages.constFind(key);
    if (it == fSmallImages.constEnd()) {
        if (!provider) provider = std::make_unique<TLaminationTextureProvider>(id, info.Herst);
        QImage swatch;
        if (std::unique_ptr<TLaminationTexture> texture = provider->GetTexture();
            texture && texture->Graphic() && !texture->Graphic()->Image().isNull()) {
            swatch = QImage(kSwatch, kSwatch, QImage::Format_RGB32);
            swatch.fill(Qt::white);
            QPainter p(&swatch);
            // Drawn unscaled: a larger texture shows its top left corner, a smaller one leaves
            // white around it.
            p.drawImage(0, 0, texture->Graphic()->Image());
        }
        // A failed load is stored as a null image too, so it is not tried again on every repaint.
        it = fSmallImages.insert(key, swatch);
    }
    return &*it;
}

bool TQuorWinGroupOberCombo::SwatchColor(const TOberComboKeyInfo& info, TColor& color,
                                         bool& framed) const {
    // Returns false when there is nothing to draw. A stored colour value comes first, then the RAL
    // table, then the NCS notation.
    const QString textKey = TextKeyOf(info.Color);
    if (textKey.isEmpty()) return false;
    const bool ral = IsRalColor(info);
    const bool ncs = info.Color.art == 9;
    TColor known = 0;
    const bool hasValue = GetOberflRGB(HerstText(info), info.Color, known);
    if (!ral && !ncs && !hasValue) return false;
    framed = true;
    if (hasValue) {
        color = known;
        return true;
    }
    tRalEnt ent;
    if (ral && FindRalEnt(textKey, ent)) {
        color = RalEntToColor(ent);
        return true;
    }
    if (ncs && NcsNotationToColor(textKey, color)) return true;
    // A RAL or NCS key that cannot be resolved, for instance one still being typed, gets the
    // control's own colour without a frame.
    color = Color();
    framed = false;
    return true;
}

// Moves the left edge of r past the swatch even if nothing was painted, so captions stay aligned:
// from 20 the square covers 20 to 31 and r then starts at 37. A null painter just does this
// measuring. Group items leave r unchanged.
void TQuorWinGroupOberCombo::DrawColorSwatch(QPainter* c, TTreeListItemBase* item, QRect& r) {
    if (!item || IsGroupItem(item)) return;
    const TOberComboKeyInfo info = ItemKeyInfo(item);
    const QRect square(r.left(), r.top() + (r.height() - kSwatch) / 2, kSwatch, kSwatch);
    if (const QImage* texture = TextureSwatch(info)) {
        if (c && !texture->isNull()) {
            c->drawImage(square.topLeft(), *texture);
            c->setPen(Qt::black);
            c->setBrush(Qt::NoBrush);
            // A one pixel pen draws right and bottom lines just outside the rectangle, so it is
            // shrunk by one to keep the frame within the 12 pixels.
            c->drawRect(square.adjusted(0, 0, -1, -1));
        }
    } else {
        TColor color = 0;
        bool framed = false;
        if (SwatchColor(info, color, framed)) {
            if (c) {
                c->fillRect(square, ToQColor(color));
                if (framed) {
                    c->setPen(Qt::black);
                    c->setBrush(Qt::NoBrush);
                    c->drawRect(square.adjusted(0, 0, -1, -1));
                }
            }
        }
    }
    r.setLeft(square.right() + 1 + 5);
}

void TQuorWinGroupOberCombo::paintEvent(QPaintEvent* e) {
    // The base paints first; the swatch would otherwise be covered.
    TQuorBaseGroupListCombo::paintEvent(e);
    TTreeListItemBase* item = Selected();
    if (!item || !item->Selected()) return;
    QPainter p(this);
    QRect r = ClientRect();
    r.setLeft(r.left() + 2);
    DrawColorSwatch(&p, item, r);
}

// A null image means no preview. Unlike the swatch, the RAL table is asked before the stored
// colour value. Only texture pictures turn proportional off.
QImage TQuorWinGroupOberCombo::PreviewImage(TTreeListItemBase* item, QSize size,
                                            bool& proportional) {
    proportional = true;
    if (!item || IsGroupItem(item)) return QImage();
    const TOberComboKeyInfo info = ItemKeyInfo(item);
    const QString textKey = TextKeyOf(info.Color);
    if (info.Color.art == 19) {
        TLaminationTextureProvider provider(info.Color.Id(), info.Herst);
        if (std::unique_ptr<TLaminationTexture> t = provider.GetTexture(); t && t->Graphic()) {
            proportional = false;
            return t->Graphic()->Image();
        }
        return QImage();
    }
    tRalEnt ent;
    if (IsRalColor(info) && FindRalEnt(textKey, ent)) {
        QImage image = FilledPreview(size, RalEntToColor(ent));
        // The table's colour name is shown only in the German program, in white on colours with a
        // brightness below 100 and in black on the others.
        if (ProgramLanguage == lg_Deutsch)
            DrawCentredText(image, ent.name, RalEntBrightness(ent) < 100 ? Qt::white : Qt::black);
        return image;
    }
    TColor color = 0;
    // A notation that cannot be converted falls through to the stored colour value below.
    if (info.Color.art == 9 && NcsNotationToColor(textKey, color))
        return FilledPreview(size, color);
    if (GetOberflRGB(HerstText(info), info.Color, color)) {
        QImage image = FilledPreview(size, color);
        DrawCentredText(image, item->Caption(), Qt::black);
        return image;
    }
    return QImage();
}

void TQuorWinGroupOberCombo::DoNeedPreview(TTreeListItemBase* aItem, TQUORPreview* aPreview,
                                           bool& aHandled) {
    // Set before the null check, so the request counts as handled even without a preview window or
    // image.
    aHandled = true;
    if (!aPreview) return;
    bool proportional = true;
    const QImage image = PreviewImage(aItem, QSize(PreviewWidth(), PreviewHeight()), proportional);
    if (image.isNull()) {
        aPreview->SetNoPreview();
        return;
    }
    aPreview->SetProportional(proportional);
    aPreview->SetGraphic(image);
}
