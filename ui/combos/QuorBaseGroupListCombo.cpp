/*
 * Implements a combo box whose drop-down shows a tree list, with filtering, prefix completion and
 * a preview. The combo owns one tree for life: CreateDropDownWnd lends it to the window and DropUp
 * takes it back, so entries and selection outlast the window. Entries load on demand through
 * LoadItems, and a placeholder can stand in until then. Key handlers either move the selection or
 * set fJetztFiltern, which Change uses up to filter the tree. The window class sizes itself to the
 * entries, and two pure geometry functions place it and its floating preview.
 */
#include "ui/combos/QuorBaseGroupListCombo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "foundation/SBasics.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/QuorPreview.h"

namespace {

// Backspace (8) counts as typing here; EditKeyPress tests for it separately where it needs other
// treatment. 0 stands for a key that has already been consumed.
bool IsTypeKey(int key) {
    return key != 0 && key != 1 && key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE;
}

// Depth first through every entry, open or closed.
template <class F>
bool WalkItems(TTreeListItemsBase* list, int level, F&& f) {
    if (!list) return false;
    for (int i = 0; i < list->Count(); ++i) {
        TTreeListItemBase* item = list->GetItem(i);
        if (!item) continue;
        // A true result from f ends the whole walk, as it is passed up through each level of the
        // recursion.
        if (f(item, level)) return true;
        if (item->HasChildren() && WalkItems(item->ChildrenIfAny(), level + 1, f)) return true;
    }
    return false;
}

}  // namespace

QRect PlaceDropDownOnMonitor(const QRect& window, QPoint P, int comboWidth, int comboHeight,
                             const QRect& monitor) {
    int left = window.x(), top = window.y();
    const int width = window.width();
    int height = window.height();
    const int monLeft = monitor.x(), monTop = monitor.y();
    const int monWidth = monitor.width(), monHeight = monitor.height();
    // 30 pixels stay free at the bottom. On a monitor from 0 to 1080 a window at 900 with height
    // 200 would end at 1100, so with P.y 900 and a combo height of 24 it moves up to 900 - 200 -
    // 24 = 676.
    if (top + height > monTop + monHeight - 30) {
        top = P.y() - height - comboHeight;
        // No room above either: the window is shortened to what lies between the monitor's top and
        // P. With P.y 300 and a monitor top of 0 the height becomes 295 and the top 4.
        if (top < monTop) {
            height = P.y() - monTop - 5;
            top = P.y() - height - 1;
        }
    }
    // First choice on the right edge is to shift left by the extra width over the combo, so 300
    // against 200 moves it by 100. This is done only if the window then still starts on the
    // monitor.
    if (left + width > monLeft + monWidth) {
        const int e = width - comboWidth;
        if (e > 0 && left - e >= monLeft) {
            left -= e;
        } else if (width > monWidth) {
            left = monLeft;
        } else {
            // s is the space to the left of the window. On a monitor 1000 wide, with a window of
            // 900 and a combo of 200, left = 600 leaves 200 on the right, less than 600, so the
            // window goes to the left edge; left = 200 leaves 600 and puts it flush right at 100.
            const int s = left - monLeft;
            if ((monWidth - s) - comboWidth < s)
                left = monLeft;
            else
                left = monLeft + monWidth - width;
        }
    }
    return QRect(left, top, width, height);
}

QRect PlaceFloatingPreview(const QRect& W, QSize preview, TListComboPreviewPosition pos,
                           int comboScreenTop, int comboHeight, const QRect& monitor) {
    const int pw = preview.width(), ph = preview.height();
    const int monBottom = monitor.y() + monitor.height() - 30;
    int left = 0, top = 0;
    if (pos == ppRightLeft) {
        left = W.x() + W.width() + 1;
        top = W.y();
        // When the preview is too tall to start level with the window, the bottom edges are
        // aligned instead: a window at 700 with height 200 and a preview of 400 give top = 500,
        // and both end at 900.
        if (top + ph > monBottom) top = W.y() - (ph - W.height());
        if (left + pw > monitor.x() + monitor.width() - 10) left = W.x() - pw;
    } else {
        left = W.x();
        // A combo top above the window's top means the list opened downwards. The preview then
        // goes below the list or, failing that, above list and combo together; in the other case
        // the combo's height is skipped on the way down.
        if (comboScreenTop < W.y()) {
            top = W.y() + W.height() + 1;
            if (top + ph > monBottom) top = W.y() - ph - 1 - comboHeight;
        } else {
            top = W.y() + W.height() + 1 + comboHeight;
            if (top + ph > monBottom) top = W.y() - ph - 2;
        }
    }
    return QRect(left, top, pw, ph);
}

// ---- TQuorBaseGroupListCombo ---------------------------------------------------------------

TQuorBaseGroupListCombo::TQuorBaseGroupListCombo(TComponent* AOwner) : TQuorCombo(AOwner) {
    // Created without a parent, because the combo itself deletes the tree; the drop-down window is
    // its parent only while it is open.
    fTree = new TQuorTreeListview(nullptr);
    fTree->SetAutoSave(false);
    fTree->SetHideFocused(false);
    fTree->SetColumnClick(false);
    fTree->SetSelectFirstOnFocus(false);
    // Both pairs of selection colours are the same, so the selected entry looks alike whether the
    // tree or the edit field has the focus.
    fTree->SetColorBGSelected(clHighlight);
    fTree->SetColorBGSelectedFocused(clHighlight);
    fTree->SetColorTextSelected(clHighlightText);
    fTree->SetColorTextSelectedFocused(clHighlightText);
    fTree->SetShowColumnHeaders(false);
    // These handlers need only the combo and stay for the tree's life; the ones that talk to the
    // drop-down window are added in CreateDropDownWnd.
    fTree->OnSetSelected = [this](TObject*, TTreeListItemBase* item) { TreeSetSelected(item); };
    fTree->OnAutoPopupItems = [this](TObject*, TTreeListItemBase* item, QMenu* menu) {
        DoAutoPopup(item, menu);
    };
    fTree->OnDeletion = [this](TObject*, TTreeListItemBase* item) { TreeDeletion(item); };
    fTree->OnLoad = [this](TObject*) { LoadItems(); };
    fTree->OnIsSelectAllowed = [this](TObject*, TTreeListItemBase* item, bool& allowed) {
        TreeIsSelectAllowed(item, allowed);
    };
    fTree->OnCheckboxClick = [this](TObject*, TTreeListItemBase* item, TTreeListColumn* column) {
        DoCheckboxClick(item, column);
    };
    fTree->OnIsCheckboxEnabled = [this](TObject*, TTreeListItemBase* item, TTreeListColumn* column,
                                        bool& result) {
        DoIsCheckboxEnabled(item, column, result);
    };
}

TQuorBaseGroupListCombo::~TQuorBaseGroupListCombo() {
    if (FDropDownWnd) {
        // The handlers go first, so that closing the window does not call out to the owner of a
        // combo that is being destroyed. DropUp must run before the tree is deleted, as it takes
        // the tree out of the window.
        OnDropUp = nullptr;
        OnDropUpEx = nullptr;
        DropUp(true);
    }
    delete fTree;
    fTree = nullptr;
}

TTreeListItemsRootBase* TQuorBaseGroupListCombo::Items() const { return fTree->Items(); }
TTreeListColumns* TQuorBaseGroupListCombo::Columns() const { return fTree->Columns(); }
int TQuorBaseGroupListCombo::InfoSize() const { return fTree->Items()->InfoSize(); }
int TQuorBaseGroupListCombo::KeyInfoSize() const { return fTree->Items()->KeyInfoSize(); }

void TQuorBaseGroupListCombo::SetInfoSize(int value) {
    // The pending state is read before the change and restored after it, so that setting a size
    // ahead of the first load does not pass for a loaded list. SetKeyInfoSize and Clear do the
    // same.
    const bool pending = fTree->IsReloadNeeded();
    fTree->Items()->SetInfoSize(value);
    if (pending) fTree->MarkReloadNeeded();
}

void TQuorBaseGroupListCombo::SetKeyInfoSize(int value) {
    const bool pending = fTree->IsReloadNeeded();
    fTree->Items()->SetKeyInfoSize(value);
    if (pending) fTree->MarkReloadNeeded();
}

TTreeListImages* TQuorBaseGroupListCombo::ImageList() const { return fTree->ImageList(); }
void TQuorBaseGroupListCombo::SetImageList(TTreeListImages* value) { fTree->SetImageList(value); }
bool TQuorBaseGroupListCombo::ShowItemCheckbox() const { return fTree->ShowItemCheckbox(); }
void TQuorBaseGroupListCombo::SetShowItemCheckbox(bool value) { fTree->SetShowItemCheckbox(value); }

void TQuorBaseGroupListCombo::SetShowColumnHeaders(bool value) {
    fShowColumnHeaders = value;
    fTree->SetShowColumnHeaders(value);
}

bool TQuorBaseGroupListCombo::SortColumnClick() const {
    return fTree->SortOnColumnClick() && fTree->ColumnClick();
}

void TQuorBaseGroupListCombo::SetSortColumnClick(bool value) {
    fTree->SetSortOnColumnClick(value);
    fTree->SetColumnClick(value);
}

TTreeListItemBase* TQuorBaseGroupListCombo::Selected() const { return fTree->Selected(); }

void TQuorBaseGroupListCombo::SetSelected(TTreeListItemBase* item) { SelectItem(item, true); }

// -1 stands for no selection, so an entry tagged -1 cannot be told from none.
intptr_t TQuorBaseGroupListCombo::SelectedTag() const {
    TTreeListItemBase* s = fTree->Selected();
    return s ? s->Tag() : -1;
}

// The first selectable entry with this tag, depth first, wins; without a match the selection stays
// as it is.
void TQuorBaseGroupListCombo::SetSelectedTag(intptr_t value) {
    TTreeListItemBase* hit = nullptr;
    WalkItems(fTree->LoadedItems(), 0, [&](TTreeListItemBase* item, int) {
        if (item->IsSelectable() && item->Tag() == value) {
            hit = item;
            return true;
        }
        return false;
    });
    if (hit) SetSelected(hit);
}

void TQuorBaseGroupListCombo::SelectItem(TTreeListItemBase* item, bool UpdateText) {
    if (item != fTree->Selected()) fTree->SetSelected(item);
    // Read back from the tree, because TreeIsSelectAllowed can refuse the entry; the focus follows
    // what is really selected.
    TTreeListItemBase* sel = fTree->Selected();
    if (sel != fTree->FocusedItem()) fTree->SetFocusedItem(sel);
    if (UpdateText) DoUpdateText();
}

void TQuorBaseGroupListCombo::SelectFirst() {
    if (!fTree->Selected()) fTree->LoadedItems()->SelectFirst();
}

// Returns the first match in list order, not the closest one: with "Oak dark" listed before "Oak",
// "oak" finds "Oak dark". A hidden entry is passed over, but its children are still tried. It
// searches the entries as they stand, so EditKeyPress loads them beforehand.
TTreeListItemBase* TQuorBaseGroupListCombo::FindItemByPrefix(const QString& text,
                                                             QString& caption) const {
    TTreeListItemBase* hit = nullptr;
    WalkItems(fTree->Items(), 0, [&](TTreeListItemBase* item, int) {
        if (!item->Visible()) return false;
        if (item->Caption().startsWith(text, Qt::CaseInsensitive)) {
            hit = item;
            return true;
        }
        return false;
    });
    caption = hit ? hit->Caption() : QString();
    return hit;
}

// Shows a current value without forcing the list to load. While a reload is pending, a single
// placeholder carries the caption and key, and LoadItems later looks for the real entry by that
// key. Once the entries are loaded, the key is looked up at once, and a miss or an entry refused
// by aIsClass clears the selection.
TTreeListItemBase* TQuorBaseGroupListCombo::SelectOrAddTemporary(
    const QString& aCaption, const void* aKeyInfo, const TTreeListItemFactory& aItemClass,
    TNotifyEvent aOnLoad, TTreeDataCompareEvent aKeyInfoCompare,
    std::function<bool(const TTreeListItemBase*)> aIsClass) {
    TTreeListItemBase* item = nullptr;
    if (fTree->IsReloadNeeded()) {
        fTempItemInfo.OnLoad = aOnLoad;
        fTempItemInfo.OnCompare = aKeyInfoCompare;
        fHasTempItem = true;
        item = fTree->Items()->Add(aCaption, aItemClass);
        if (aKeyInfo) item->SetKeyInfo(aKeyInfo);
        SelectItem(item, false);
        // The placeholder is not the real content, so the tree has to stay marked for loading.
        fTree->MarkReloadNeeded();
        // fTempItemInfo already has its own copy, so the argument can be moved. OnLoad serves the
        // later reloads, when no placeholder is left.
        OnLoad = std::move(aOnLoad);
    } else {
        fHasTempItem = false;
        fTempItemInfo = {};
        if (aKeyInfo && aKeyInfoCompare)
            item = fTree->Items()->GetItemByKeyInfo(aKeyInfo, aKeyInfoCompare);
        if (item && aIsClass && !aIsClass(item)) item = nullptr;
        SelectItem(item, false);
    }
    return item;
}

void TQuorBaseGroupListCombo::ReLoadNeeded() { fTree->ReloadNeeded(); }

// Null while the list is closed and also for a window of another class, so callers test the
// result.
TQuorBaseTreeListComboDropdownWnd* TQuorBaseGroupListCombo::GetDropDownWnd() const {
    return dynamic_cast<TQuorBaseTreeListComboDropdownWnd*>(FDropDownWnd);
}

void TQuorBaseGroupListCombo::SetAutoPreview(bool value) {
    fAutoPreview = value;
    if (!value)
        if (auto* w = GetDropDownWnd()) w->HidePreview();
}

void TQuorBaseGroupListCombo::SetFilterList(bool value) { fFilterList = value; }

void TQuorBaseGroupListCombo::Clear() {
    const bool pending = fTree->IsReloadNeeded();
    TQuorCombo::Clear();
    fTree->Items()->Clear();
    fTree->SetSelected(nullptr);
    if (pending) fTree->MarkReloadNeeded();
}

void TQuorBaseGroupListCombo::BeginUpdate() { fTree->BeginUpdate(); }
void TQuorBaseGroupListCombo::EndUpdate() { fTree->EndUpdate(); }

// ---- Tree list events

void TQuorBaseGroupListCombo::DoAutoPopup(TTreeListItemBase* aItem, QMenu* aPopupmenu) {
    if (OnAutoPopupItems) OnAutoPopupItems(this, aItem, aPopupmenu);
}

void TQuorBaseGroupListCombo::TreeActionEdit(TTreeListItemBase* aItem) {
    if (dynamic_cast<TQuorAreaItem*>(aItem)) return;
    // Posted and not called directly, because this runs inside an event of the tree, and closing
    // takes that tree out of its window. An area item leaves the list open.
    PostMessage(this, QM_CLOSEDROPDOWN, 0, 0);
}

// Keeps the edit text in step with the tree. A null or deselected item empties the text, which is
// why EditKeyPress and Change put the typed text back after touching the selection.
void TQuorBaseGroupListCombo::TreeSetSelected(TTreeListItemBase* aItem) {
    SetText(aItem && aItem->Selected() ? aItem->Caption() : QString());
    update();
}

// With checkboxes shown entries are ticked and not selected, so selection is refused for the whole
// tree.
void TQuorBaseGroupListCombo::TreeIsSelectAllowed(TTreeListItemBase*, bool& Allowed) {
    if (fTree->ShowItemCheckbox()) Allowed = false;
}

void TQuorBaseGroupListCombo::DoCheckboxClick(TTreeListItemBase* aItem, TTreeListColumn* aColumn) {
    if (OnCheckboxClick) OnCheckboxClick(this, aItem, aColumn);
}

void TQuorBaseGroupListCombo::DoIsCheckboxEnabled(TTreeListItemBase* aItem,
                                                  TTreeListColumn* aColumn, bool& aResult) {
    if (OnIsCheckboxEnabled) OnIsCheckboxEnabled(this, aItem, aColumn, aResult);
}

void TQuorBaseGroupListCombo::LoadItems() {
    if (fHasTempItem) {
        // Copied and reset before the callback runs, so a load started from within it does not
        // take the real entries for a placeholder.
        const TTempItemInfo temp = fTempItemInfo;
        fHasTempItem = false;
        fTempItemInfo = {};
        const int keySize = fTree->Items()->KeyInfoSize();
        QByteArray key;
        // The key has to be copied out while the placeholder still exists, as Clear below removes
        // it. Without a comparison function or a key size there is nothing to search by later.
        if (TTreeListItemBase* sel = fTree->Selected(); sel && temp.OnCompare && keySize > 0) {
            key.resize(keySize);
            sel->GetKeyInfo(key.data());
        }
        // The placeholder goes: the real entries take its place.
        fTree->Items()->Clear();
        if (temp.OnLoad) temp.OnLoad(this);
        // A selection made by the load callback takes precedence over the remembered key.
        if (!fTree->Selected() && !key.isEmpty())
            SelectItem(fTree->Items()->GetItemByKeyInfo(key.constData(), temp.OnCompare), false);
        return;
    }
    if (OnLoad) OnLoad(this);
}

QString TQuorBaseGroupListCombo::GetItemText(TTreeListItemBase* item) const {
    return item ? item->Caption() : QString();
}

void TQuorBaseGroupListCombo::DoNeedPreview(TTreeListItemBase* aItem, TQUORPreview* aPreview,
                                            bool& aHandled) {
    if (OnNeedPreview) OnNeedPreview(this, aItem, aPreview, aHandled);
}

// ---- Drop-down

int TQuorBaseGroupListCombo::MeasureEntriesWidth() const {
    TTreeListItemsRootBase* items = fTree->Items();
    TTreeListColumns* cols = fTree->Columns();
    // A negative limit means no limit. Otherwise long lists are not measured, because the walk
    // below computes the text width of every entry.
    const bool fewEnough =
        fDropDownWidthMaxItems < 0 || items->TotalItemCount() <= fDropDownWidthMaxItems;
    const bool plainColumns =
        cols->Count() < 2 && (cols->Count() == 0 || !cols->GetItem(0)->ShowCheckboxes());
    // 0 tells CreateDropDownWnd to go by the combo and column widths alone.
    if (!fewEnough || !plainColumns || fTree->ImageList() || fShowColumnHeaders) return 0;
    TListItemsHandlerBase* handler = fTree->ItemsHandler();
    // Our tree list draws its expand buttons in a column before the text of every level.
    const int buttons =
        fTree->ShowLines() || handler->ExpandBtnsNeeded() ? handler->GetExpandBtnSize().x() + 5 : 0;
    int widest = 0;
    // Entries under closed parents are measured too, so the window is already wide enough when
    // they are expanded.
    WalkItems(items, 0, [&](TTreeListItemBase* item, int) {
        QFont font = fTree->font();
        TColor color = clWindowText;
        item->Font()->AssignTo(font, color);
        const int w = QFontMetrics(font).horizontalAdvance(item->Caption()) +
                      handler->GetItemIndent(item) + buttons;
        widest = std::max(widest, w);
        return false;
    });
    int m = widest + 6;
    if (fTree->BorderStyle() != bsNone) m += 2;
    if (fTree->ShowItemCheckbox()) m += fTree->CheckboxSize().x() + 11;
    // At most three combo widths: entries needing 500 pixels under a combo of 120 give 360.
    return std::min(m, 3 * Width());
}

void TQuorBaseGroupListCombo::CreateDropDownWnd() {
    auto* wnd = new TQuorBaseTreeListComboDropdownWnd(this, fTree);
    FDropDownWnd = wnd;
    int width = 0;
    // A fixed width takes precedence; the entries are then not measured and only the maximum can
    // reduce it.
    if (DropdownWidth() != 0) {
        width = DropdownWidth();
        if (DropdownWidthMax() >= 1) width = std::min(width, DropdownWidthMax());
    } else {
        const int m = MeasureEntriesWidth();
        // The measured width leaves no room for a scroll bar, so the window is told to add it if
        // the list turns out too long; see WndDropDownAtPos.
        if (m > 0) wnd->SetAddVScrollSpaceIfNeeded(true);
        int columns = 0;
        for (int i = 0; i < fTree->Columns()->Count(); ++i)
            columns += fTree->Columns()->GetItem(i)->Width();
        int w = std::max(Width(), columns);
        w = std::max(w, m);
        if (DropdownWidthMax() > 0) w = std::min(DropdownWidthMax(), w);
        // The combo's own width beats the maximum: a combo of 200 with entries of 260 and a
        // maximum of 150 gives 150 and then 200.
        width = std::max(Width(), w);
    }
    wnd->SetWidth(width);
    fTree->SetAlign(alClient);
    fTree->SetParent(wnd);
    fTree->SetVisible(true);
    // Gives the tree its size inside the window before the selected entry is scrolled into view
    // below.
    AlignControls(wnd);
    fTree->OnActionEdit = [this](TObject*, TTreeListItemBase* item) { TreeActionEdit(item); };
    fTree->OnNeedPreview = [this](TObject*, TTreeListItemBase* item, TQUORPreview* preview,
                                  bool& handled) {
        DoNeedPreview(item, preview, handled);
        // The window is looked up at call time and not captured, because this handler stays on the
        // tree after the window has closed.
        if (auto* w = GetDropDownWnd()) w->PreviewChanged(preview);
    };
    fTree->OnSetNoPreview = [this](TObject*) {
        if (auto* w = GetDropDownWnd()) w->HidePreview();
    };
    if (TTreeListItemBase* sel = fTree->Selected()) {
        fTree->ScrollToItem(sel);
        fTree->ShowPreview(sel, false);
    }
}

void TQuorBaseGroupListCombo::DropDown() {
    if (FDropDownWnd || fInDropDown) return;
    // Loading and the automatic selection come before the window opens, since its width and scroll
    // position are taken from the entries and the selection.
    fTree->LoadedItems();
    if (fAutoSelectFirst) SelectFirst();
    // With the whole text selected, the next typed character starts a new filter text.
    if (fFilterList) FEdit->selectAll();
    TQuorCombo::DropDown();
    if (TTreeListItemBase* sel = fTree->Selected()) {
        fTree->SetFocusedItem(sel);
        fTree->ScrollToItem(sel);
    }
}

void TQuorBaseGroupListCombo::DropUp(bool Abort) {
    if (fTree->parentWidget()) {
        // The focus is moved to another part of the window first, as the tree that holds it is
        // about to leave.
        if (FDropDownWnd && fTree->hasFocus()) FDropDownWnd->Bottom()->setFocus();
        // Has to come before the base class closes the window: a Qt parent deletes its children,
        // and the tree is needed for the next opening.
        fTree->SetParent(nullptr);
        fTree->OnItemDblClick = nullptr;
    }
    TQuorCombo::DropUp(Abort);
    // Lifts the filter, so the next opening starts with the full list.
    if (fFilterList) fTree->Filtern(ift_alle, QString());
}

void TQuorBaseGroupListCombo::DoMouseWheel(TObject*, TShiftState Shift, int WheelDelta, QPoint,
                                           bool& Handled) {
    if (WheelDelta == 0) return;
    // The wheel acts as an arrow key and moves one entry per event, however large the delta is.
    int key = WheelDelta < 0 ? VK_DOWN : VK_UP;
    EditKeyDown(key, Shift);
    Handled = true;
}

// ---- Keys

void TQuorBaseGroupListCombo::EditKeyPress(int& Key) {
    TQuorCombo::EditKeyPress(Key);
    // Checked after the base class has had the key, as it receives Key by reference and can
    // consume it by setting 0.
    if (Readonly() || Key == 0 || Key == 3 || Key == 24) return;
    const bool hasEntries = fTree->LoadedItems()->Count() > 0;
    if (fFilterList) {
        if (IsTypeKey(Key)) {
            if (hasEntries) DropDown();
            // The edit field does not hold the new character yet, so filtering is left to Change,
            // which runs once the text has changed.
            fJetztFiltern = true;
        }
        return;
    }
    const bool back = Key == 8;
    // Backspace searches only in the csDropDownList style; in the others it falls through to the
    // last line, which just drops the selection.
    if (IsTypeKey(Key) && (!back || Style() == csDropDownList)) {
        if (!fDropDownOnKeyPressed) {
            fTree->SetSelected(nullptr);
            return;
        }
        if (hasEntries) DropDown();
        if (EditMode()) {
            if (EditModeUpcase() && Key >= 'a' && Key <= 'z') Key = Key - 'a' + 'A';
            return;
        }
        if (!ItemAutoGoto()) return;
        const QString old = FEdit->Text();
        // The text as it would be after the key is worked out here. With "Oak" and "ak" selected,
        // typing l gives caret 1, base "O" and typed "Ol"; Backspace removes the selection and one
        // more character at the end.
        const int caret =
            FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
        QString base = old;
        if (FEdit->hasSelectedText())
            base.remove(FEdit->selectionStart(), FEdit->selectedText().size());
        QString typed;
        if (back)
            typed = base.left(std::max<qsizetype>(0, base.size() - 1));
        else
            typed = base.left(caret) + QChar(Key) + base.mid(caret);
        QString caption;
        TTreeListItemBase* hit = typed.isEmpty() ? nullptr : FindItemByPrefix(typed, caption);
        if (hit) {
            SelectItem(hit, false);
            // The user's own letters stay as typed and only the rest comes from the entry: "ol"
            // and the entry "Olive" give "olive".
            if (Style() != csDropDownList)
                FEdit->SetText(typed + GetItemText(hit).mid(typed.size()).left(255));
            // The completed part is left selected so that the next key replaces it. After "ol" the
            // caret was 1, so pos is 2 and len is 5 - 2 = 3.
            const int pos = std::max(0, back ? caret - 1 : caret + 1);
            const int len = int(FEdit->Text().size()) - pos;
            FEdit->setSelection(pos, std::max(0, len));
            // The character is already in the text; passing the key on would insert it twice.
            Key = 0;
        } else {
            FEdit->deselect();
            FEdit->setCursorPosition(caret);
            // No entry begins this way. A csDropDownList refuses the key and keeps its selection.
            // The other styles let it through as free text, but dropping the selection can empty
            // the field, so the old text and caret are restored for the key to act on.
            if (Style() == csDropDownList) {
                Key = 0;
            } else {
                fTree->SetSelected(nullptr);
                if (FEdit->Text() != old) {
                    FEdit->SetText(old);
                    FEdit->setCursorPosition(caret);
                }
            }
        }
        return;
    }
    if (back && !EditMode()) fTree->SetSelected(nullptr);
}

void TQuorBaseGroupListCombo::MoveInDropDown(bool down) {
    TTreeListItemsRootBase* items = fTree->LoadedItems();
    if (items->Count() == 0) return;
    if (!GetDroppedDown()) DropDown();
    // The focus counts before the selection, because it may rest on an entry that cannot be
    // selected.
    TTreeListItemBase* start = fTree->FocusedItem() ? fTree->FocusedItem() : fTree->Selected();
    TTreeListItemBase* next = nullptr;
    if (start)
        next = down ? start->GetNextItem(true, false, true, true)
                    : start->GetPreviousItem(true, false, true, true);
    else {
        next = items->GetFirst(true, true, true);
        if (!next) next = items->GetFirst(false, true, true);
    }
    if (!next) return;
    // An unselectable entry is only focused and the text stays; the next arrow key goes on from
    // there.
    if (next->IsSelectable()) {
        SelectItem(next, true);
        FEdit->selectAll();
    }
    fTree->SetFocusedItem(next);
    fTree->ScrollToItem(next);
}

void TQuorBaseGroupListCombo::EditKeyDown(int& Key, TShiftState Shift) {
    TQuorCombo::EditKeyDown(Key, Shift);
    switch (Key) {
        case VK_SPACE:
            // Space ticks the focused entry only while the list is open, and the key is not
            // consumed.
            if (fTree->ShowItemCheckbox() && GetDroppedDown())
                if (TTreeListItemBase* f = fTree->FocusedItem()) f->SetChecked(!f->Checked());
            return;
        case VK_PRIOR:
        case VK_NEXT: {
            // The tree list reads Qt's key codes.
            int k = VKToQtKey(Key);
            fTree->KeyDown(k, Shift);
            Key = 0;
            return;
        }
        case VK_LEFT:
        case VK_RIGHT:
            // Left and right work the tree only on an unselectable entry with children; otherwise
            // the key is left alone and can move the caret in the edit field.
            if (TTreeListItemBase* f = fTree->FocusedItem();
                f && !f->IsSelectable() && f->HasChildren()) {
                if (Key == VK_LEFT)
                    f->Collapse(false);
                else
                    f->Expand(false);
                Key = 0;
            }
            return;
        case VK_UP:
        case VK_DOWN:
            MoveInDropDown(Key == VK_DOWN);
            Key = 0;
            return;
        case VK_DELETE:
            // Delete changes the text without going through the typing branch of EditKeyPress, so
            // the filter has to be requested here too.
            if (fFilterList) {
                if (fTree->LoadedItems()->Count() > 0) DropDown();
                fJetztFiltern = true;
            } else if (Style() == csDropDown && !EditMode()) {
                fTree->SetSelected(nullptr);
            } else if (Style() == csDropDownList) {
                Key = 0;
            }
            return;
        default:
            return;
    }
}

// ---- Filtering and leaving

void TQuorBaseGroupListCombo::Change() {
    TQuorCombo::Change();
    // Only the key handlers set the flag, and it is cleared at once, so the SetText calls made
    // while filtering do not start another round.
    if (!fFilterList || !fJetztFiltern) return;
    fJetztFiltern = false;
    if (!CanFilter()) return;
    // Text, prefix and caret are saved first, because filtering and selecting below can overwrite
    // the edit field.
    QString typed = FEdit->Text();
    const QString prefixBefore = GetPrevText();
    int selStart = FEdit->hasSelectedText() ? FEdit->selectionStart() : FEdit->cursorPosition();
    int selLength = FEdit->hasSelectedText() ? int(FEdit->selectedText().size()) : 0;

    fTree->Filtern(ift_filter, typed);
    TTreeListItemsRootBase* items = fTree->Items();
    if (items->VisibleCount() > 0 && fSelectFirstOnFilter) {
        TTreeListItemBase* hit = items->GetFirst(true, true, true);
        // If the first visible entry is not acceptable, a later one counts only when its caption
        // equals the typed text, ignoring case. Without one, hit stays null and the selection is
        // cleared.
        if (hit && !AcceptFilterItem(hit)) {
            TTreeListItemBase* it = hit->GetNextItem(false, true, true, true);
            hit = nullptr;
            for (; it; it = it->GetNextItem(false, true, true, true))
                if (it->Caption().compare(typed, Qt::CaseInsensitive) == 0 &&
                    AcceptFilterItem(it)) {
                    hit = it;
                    break;
                }
        }
        SelectItem(hit, false);
    } else {
        fTree->SetSelected(nullptr);
    }

    const QString prefix = GetPrevText();
    // The selection has just brought up a prefix that the user may have typed as well. With the
    // prefix "AB-", a typed "ab" is dropped entirely and "ab-90" is cut to "90", so the prefix
    // does not appear twice.
    if (prefixBefore.isEmpty() && !prefix.isEmpty()) {
        if (typed.size() < prefix.size() && prefix.startsWith(typed, Qt::CaseInsensitive)) {
            typed.clear();
            selStart = 1;
            selLength = 0;
        } else if (typed.startsWith(prefix, Qt::CaseInsensitive)) {
            typed.remove(0, prefix.size());
            selStart += int(prefix.size());
            selLength = std::max(0, selLength - int(prefix.size()));
        }
    }
    if (FEdit->Text() != typed) FEdit->SetText(typed);
    // The text may just have become shorter, so the caret and the selection length are cut to fit
    // it.
    selStart = std::clamp(selStart, 0, int(typed.size()));
    if (selLength > 0)
        FEdit->setSelection(selStart, std::min(selLength, int(typed.size()) - selStart));
    else
        FEdit->setCursorPosition(selStart);
}

void TQuorBaseGroupListCombo::DoExitCombo() {
    if (fFilterList && Style() == csDropDownList && fTree->Items()->Count() > 0) {
        DoUpdateText();
        if (!CheckValueEntered()) {
            // The focus is moving now: take it back once the move has ended.
            QPointer<TQuorBaseGroupListCombo> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->SetFocus();
            });
        }
    }
    TQuorCombo::DoExitCombo();
    // Shows the beginning of a text too long for the field.
    FEdit->setCursorPosition(0);
}

// ---- TQuorBaseTreeListComboDropdownWnd -----------------------------------------------------

TQuorBaseTreeListComboDropdownWnd::TQuorBaseTreeListComboDropdownWnd(TQuorCombo* ACombo,
                                                                     TQuorTreeListview* aListview)
    : TQuorComboDropdownWnd(ACombo), fListview(aListview) {}

void TQuorBaseTreeListComboDropdownWnd::WndDropDownAtPos(QPoint Pos, int AWidth, bool DoShow,
                                                         int AHeight) {
    fDropDownFinished = false;
    // Positioned with DoShow false, because size and place are still corrected before the window
    // appears.
    TQuorComboDropdownWnd::WndDropDownAtPos(Pos, AWidth, false, AHeight);
    auto* combo = dynamic_cast<TQuorBaseGroupListCombo*>(FCombo);
    if (combo && !combo->ToolWindow() && fListview) {
        AlignControls(this);
        // d is the height left over below the last entry: 200 for the list and 140 for the entries
        // give 60, by which the window shrinks. At 0 or less a measured width is enlarged once by
        // a scroll bar; clearing the flag prevents a second time.
        const int d = fListview->ClientHeight() - fListview->GetAllItemsHeight(true, true);
        if (d > 0) {
            SetHeight(Height() - d);
        } else if (fAddVScrollSpaceIfNeeded) {
            SetWidth(Width() + QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
            fAddVScrollSpaceIfNeeded = false;
        }
    }
    if (DoShow && combo) {
        const TMonitor mon = MonitorOfRect(BoundsRect());
        const QRect placed = PlaceDropDownOnMonitor(BoundsRect(), Pos, combo->Width(),
                                                    combo->Height(), mon.BoundsRect);
        SetBounds(placed.x(), placed.y(), placed.width(), placed.height());
        if (CollapseBlanks(Caption()).isEmpty() && fListview->Columns()->Count() > 0)
            SetCaption(fListview->Columns()->GetItem(0)->Caption());
        // A preview supplied by the combo is used as it is; the window makes its own only when
        // there is none and AutoPreview is on.
        if (combo->AutoPreview() && !combo->Preview()) {
            ShowPreview();
            if (fListview->Items()->Count() == 0)
                SetBounds(placed.x(), placed.y(), placed.width(), placed.height());
        } else if (combo->Preview()) {
            fListview->SetPreview(combo->Preview());
        }
        // Lets pending events run before the list appears, while keys and clicks stay queued.
        if (combo->InAutoDropdown())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        ShowDropDown();
        if (FPreviewForm && FPreviewForm->isVisible()) PlacePreview();
    } else if (DoShow) {
        ShowDropDown();
    }
    fDropDownFinished = true;
}

void TQuorBaseTreeListComboDropdownWnd::ShowPreview() {
    auto* combo = dynamic_cast<TQuorBaseGroupListCombo*>(FCombo);
    if (!combo) return;
    // A tool window holds the preview in its own group box, other windows in a separate floating
    // form. Either is created on the first call and reused after that.
    if (combo->ToolWindow()) {
        if (!FPreview) {
            fPreviewGb->SetHeight(combo->PreviewHeight());
            FPreview = new TQUORPreview(fPreviewGb);
            FPreview->SetParent(fPreviewGb);
            FPreview->SetAlign(alClient);
        }
    } else if (!FPreviewForm) {
        FPreviewForm = new TQuorPreviewForm(nullptr);
        FPreviewForm->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        FPreviewForm->SetBounds(0, 0, combo->PreviewWidth(), combo->PreviewHeight());
        FPreview = FPreviewForm->Preview();
        KeepWithWindow(FPreviewForm, this);
        PlacePreview();
        // Shown without activation and hidden at once; PreviewChanged brings the form up when
        // there is something to see.
        FPreviewForm->ShowNoActivate();
        FPreviewForm->hide();
        KeepActivation(FCombo->window());
    }
    if (!FPreview) return;
    // PreviewChanged asks for Empty() right after the preview was requested, so the content must
    // not arrive later from a thread.
    FPreview->SetUseThread(false);
    fListview->SetPreview(FPreview);
    if (TTreeListItemBase* sel = fListview->Selected()) fListview->ShowPreview(sel, true);
}

void TQuorBaseTreeListComboDropdownWnd::HidePreview() {
    if (FPreviewForm && FPreviewForm->isVisible()) FPreviewForm->hide();
}

void TQuorBaseTreeListComboDropdownWnd::PreviewChanged(TQUORPreview* preview) {
    // Without a floating form there is nothing to show or hide, and a preview the combo supplied
    // is not this window's concern.
    if (!FPreviewForm || preview != FPreview) return;
    if (preview->Empty()) {
        HidePreview();
    } else {
        PlacePreview();
        // Noted before the form is shown, so that the activation is dealt with only when the form
        // goes from hidden to visible.
        const bool shown = FPreviewForm->isVisible();
        FPreviewForm->ShowNoActivate();
        if (!shown && FCombo) KeepActivation(FCombo->window());
    }
}

void TQuorBaseTreeListComboDropdownWnd::PlacePreview() {
    auto* combo = dynamic_cast<TQuorBaseGroupListCombo*>(FCombo);
    if (!FPreviewForm || !combo) return;
    // Together with the combo's top edge on the screen, these bounds tell PlaceFloatingPreview
    // whether the list opened above or below the combo.
    const QRect W = BoundsRect();
    const TMonitor mon = MonitorOfRect(W);
    const QRect r =
        PlaceFloatingPreview(W, FPreviewForm->size(), combo->PreviewPosition(),
                             combo->mapToGlobal(QPoint(0, 0)).y(), combo->Height(), mon.BoundsRect);
    FPreviewForm->SetBounds(r.x(), r.y(), r.width(), r.height());
}
