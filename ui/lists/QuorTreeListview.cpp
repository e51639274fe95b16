/*
 * Extends a tree list with editing actions, a context menu, filtering, searching and a preview,
 * and draws its group rows. Keys, buttons, menu entries and double clicks all lead to ActionRun,
 * which asks ActionIsValid first and prefers an assigned handler to the built-in item editor. A
 * deletion moves the selection on and reports the change through OnChangeItems, which a form
 * wrapper may have replaced with its own handler. Loading can be put off: ReloadNeeded empties the
 * list and LoadedItems fills it on the next request. A selection change refreshes the buttons,
 * writes the action log and starts the preview.
 */
#include "ui/lists/QuorTreeListview.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstring>
#include <mutex>

#include "cad/files/PraxDLLCallbacks.h"
#include "foundation/Basics.h"
#include "foundation/text/LanguageTr.h"
#include "storage/settings/fktypes.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/forms/winobj.h"
#include "ui/lists/GeneralPaint.h"
#include "ui/lists/ListviewActions.h"
#include "ui/lists/QuorPreview.h"
#include "ui/lists/TreeListItemEditor.h"
#include "ui/lists/TreeListItems.h"
#include "ui/lists/TreeListLayout.h"

namespace {

// Children before their item, the last item of each list first.
void WalkBackwards(TTreeListItemsBase* list, const std::function<void(TTreeListItemBase*)>& f) {
    // The callback may delete the item it is given. Counting down keeps the indexes still to come
    // unchanged, and going through the children first means that nothing is read from an item
    // after its callback has run.
    for (int i = list->Count() - 1; i >= 0; --i) {
        TTreeListItemBase* item = list->GetItem(i);
        if (!item) continue;
        if (item->HasChildren()) WalkBackwards(item->Children(), f);
        f(item);
    }
}
}  // namespace

TQuorTreeListviewBase::TQuorTreeListviewBase(TComponent* owner, QWidget* parent)
    : TTreeListviewBase(owner, parent), fItemEditor(std::make_unique<TTreeListItemEditor>(*this)) {
    fActionCaptions = DefaultListviewActionCaptions();
    fActionShortcuts[lva_CutClipboard] = TShortCut(scCtrl | 'X');
    fActionShortcuts[lva_CopyClipboard] = TShortCut(scCtrl | 'C');
    fActionShortcuts[lva_PasteClipboard] = TShortCut(scCtrl | 'V');
    // Single shot, because each request for a delayed preview starts the timer anew and wants one
    // answer.
    fPreviewTimer.setSingleShot(true);
    QObject::connect(&fPreviewTimer, &QTimer::timeout, this, [this] { PreviewTimerFired(); });
    SetColorBGSelectedFocused(TMerovanColors::TreeSelectedFocusedColor());
    SetColorBGSelected(TMerovanColors::TreeSelectedColor());
    SetColorDisabled(clBtnFace);
    SetColorTextSelected(TMerovanColors::TreeCaptionTextColor());
    SetColorTextSelectedFocused(TMerovanColors::TreeCaptionTextColor());
    // Presets that cannot be read (no settings service, as in a bare host) leave the default.
    try {
        if (const TTechVor* tv = GetTechVor()) SetTouchOptimized(tv->TouchOptimizedLists != 0);
    } catch (const std::exception&) {
    }
}

// SetWrapper(nullptr) comes first so that the wrapper drops this list and hands back the list's
// own handler. The watches are cut by hand because their lambdas touch members of this class,
// while Qt would cut them only in the QObject base destructor, after those members are gone.
TQuorTreeListviewBase::~TQuorTreeListviewBase() {
    SetWrapper(nullptr);
    for (auto& c : fButtonWatch) QObject::disconnect(c);
    fPreviewTimer.stop();
    QObject::disconnect(fPreviewWatch);
    // A destructor must not throw: a layout that cannot be saved is reported, not fatal.
    if (fAutoSave) CallHandler([this] { SettingsSaveToXML(this, nullptr, fAutoSaveItems); });
}

// ---- Actions -------------------------------------------------------------------------------

bool TQuorTreeListviewBase::ActionIsValid(TBaseListviewActions a, bool withSelected) {
    // An action needs a list that may be changed and somebody to carry it out: an assigned handler
    // or, except for Copy, the built-in editing. OnActionValid is asked last and only about an
    // action that has passed so far, so it can forbid an action but not permit one that failed
    // here.
    bool valid = false;
    switch (a) {
        case lva_Insert:
            valid = !fDontChange && (fAutoItemEdit || OnActionInsert);
            break;
        case lva_Edit:
            valid = !fDontChange && (fAutoItemEdit || OnActionEdit);
            break;
        case lva_Delete:
            valid = !fDontChange && (fAutoItemEdit || OnActionDelete || OnDeleteSelected);
            break;
        case lva_Copy:
            valid = !fDontChange && bool(OnActionCopy);
            break;
        default:
            return false;  // the clipboard actions belong to other lists
    }
    // Insert does not depend on the selection. Edit and Copy need exactly one selected item,
    // Delete at least one: with three items selected, Delete stays valid while Edit and Copy do
    // not.
    if (valid && withSelected && a != lva_Insert) {
        const int selected = Items()->SelCount();
        valid = (a == lva_Edit || a == lva_Copy) ? selected == 1 : selected >= 1;
    }
    if (valid && OnActionValid) OnActionValid(this, Selected(), a, valid);
    return valid;
}

// Checks validity again although callers often did so before, because a menu entry or button can
// fire after the selection or the rights have changed.
void TQuorTreeListviewBase::ActionRun(TBaseListviewActions a) {
    if (!ActionIsValid(a, true)) return;
    switch (a) {
        case lva_Insert:
            // A limit of 0 means no limit. Only the top level is counted, so children of group
            // items do not use up places; with fMaxItems at 5 and five top-level items, the user
            // gets the message and no handler runs.
            if (fMaxItems > 0 && Items()->Count() >= fMaxItems) {
                MessageDlgEx(
                    TranslateText(QStringLiteral("Es können keine weiteren Einträge hinzugefügt "
                                                 "werden."),
                                  99, 8595),
                    mtInformation, {mbOK}, 0, mbOK);
                return;
            }
            // The handler replaces the built-in editor, it does not run in addition to it.
            // InsertLoop is given the limit as well, since it may add more than one item.
            if (OnActionInsert)
                OnActionInsert(this);
            else if (fAutoItemEdit)
                fItemEditor->InsertLoop(fMaxItems);
            break;
        case lva_Edit:
            if (OnActionEdit)
                OnActionEdit(this, Selected());
            else if (fAutoItemEdit)
                EditSelectedDlg();
            break;
        case lva_Delete:
            DeleteSelectedAction();
            break;
        case lva_Copy:
            if (OnActionCopy) OnActionCopy(this, Selected());
            break;
        default:
            break;
    }
}

// Deletes item by item, through the handler if there is one and otherwise directly. It asks no
// question and does not repair the selection; DeleteSelectedAction does both around it.
void TQuorTreeListviewBase::DeleteSelected() {
    WalkBackwards(Items(), [&](TTreeListItemBase* item) {
        if (!item->Selected()) return;
        // The item may be gone after either call, so nothing below may use it.
        if (OnActionDelete)
            OnActionDelete(this, item);
        else if (fAutoItemEdit)
            item->Delete();
        else
            return;
        // A handler sees lmvd_first only for the first item.
        fMultideleteInfo = lmvd_remaining;
    });
}

// After a deletion this gives the user a new starting point, but it leaves alone a selection that
// still exists or that a handler has set.
void TQuorTreeListviewBase::SelectFirstSelectable() {
    if (Items()->SelCount() > 0) return;
    if (TTreeListItemBase* first = Items()->GetFirst(true, true, true)) SetSelected(first);
}

// Works in two ways. Several selected items get one common question and are removed inside one
// update block; a single item gets a question that names it. Both end by selecting an item again
// and reporting the change once, and in both OnDeleteSelected takes precedence over OnActionDelete
// and the built-in deletion.
void TQuorTreeListviewBase::DeleteSelectedAction() {
    if (MultiSelect() && Items()->SelCount() > 1) {
        if (fDeleteRequest &&
            MessageDlgEx(
                TranslateText(QStringLiteral("Sollen die markierten Einträge wirklich gelöscht "
                                             "werden."),
                              99, 17149),
                mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
            return;
        BeginUpdate();
        if (OnDeleteSelected) {
            OnDeleteSelected(this);
        } else {
            // Lets OnActionDelete tell the first item of a multiple deletion from the later ones:
            // DeleteSelected switches to lmvd_remaining after the first item removed, and
            // lmvd_none afterwards marks the normal state again.
            fMultideleteInfo = lmvd_first;
            DeleteSelected();
            fMultideleteInfo = lmvd_none;
        }
        EndUpdate();
        SelectFirstSelectable();
        DoChangeItems();
        return;
    }
    TTreeListItemBase* item = Selected();
    if (!item) return;
    if (fDeleteRequest) {
        // The handler's wording goes first, then the caption put in place of '#', then a neutral
        // question for an item without caption. A caption of Regal gives: Eintrag "Regal" wirklich
        // löschen?
        QString question;
        if (OnGetDeleteRequestMessage)
            question = OnGetDeleteRequestMessage(this, item);
        else if (!item->Caption().isEmpty())
            question = TranslateText(QStringLiteral("Eintrag \"#\" wirklich löschen?"), 99, 16261)
                           .replace(QLatin1Char('#'), item->Caption());
        else
            question = TranslateText(QStringLiteral("Eintrag wirklich löschen?"), 99, 18296);
        if (MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes) return;
    }
    if (OnDeleteSelected)
        OnDeleteSelected(this);
    else if (OnActionDelete)
        OnActionDelete(this, item);
    else if (fAutoItemEdit)
        item->Delete();
    SelectFirstSelectable();
    DoChangeItems();
}

// Without a selection the result is -1, so a caller cannot tell that case from an item whose own
// tag is -1.
intptr_t TQuorTreeListviewBase::SelectedTag() const {
    TTreeListItemBase* s = Selected();
    return s ? s->Tag() : -1;
}

// Looks in three places: the configurable shortcuts, the extra actions, then the fixed keys for
// edit, insert and delete. For the built-in actions, setting key to 0 tells the caller that the
// key is used up.
void TQuorTreeListviewBase::ProcessActionKey(int& key, TShiftState shift) {
    const TShortCut sc = ShortCut(key, shift);
    for (int i = 0; i < kListviewActionCount; ++i) {
        // A shortcut of 0 means none assigned. The first match ends the search even if its action
        // is not valid now; the key then keeps its value, so the caller can still use it, and
        // neither the extra actions nor the fixed keys are tried.
        if (fActionShortcuts[i] == 0 || fActionShortcuts[i] != sc) continue;
        if (ActionIsValid(TBaseListviewActions(i), true)) {
            key = 0;
            ActionRun(TBaseListviewActions(i));
        }
        return;
    }
    for (const auto& extra : fExtraActions)
        if (extra->ShortCut != 0 && extra->ShortCut == sc && ExtraActionIsValid(*extra)) {
            if (extra->OnActionExecute) extra->OnActionExecute(this, extra->Info);
            break;
        }
    // Only reached when no configured shortcut matched. These keys are compared without the shift
    // state, so Ctrl+Return edits just as Return does.
    TBaseListviewActions a;
    if (key == VK_RETURN)
        a = lva_Edit;
    else if (key == VK_INSERT || key == VK_F13)
        a = lva_Insert;
    else if (key == VK_DELETE)
        a = lva_Delete;
    else
        return;
    if (!ActionIsValid(a, true)) return;
    key = 0;
    ActionRun(a);
}

// The list owns the new action. The returned pointer stays valid while further actions are added,
// since the vector moves only the unique_ptrs, and ends with ExtraActionDelete or the list.
TTreeListExtraAction* TQuorTreeListviewBase::ExtraActionAdd(
    const QString& caption, TBaseListviewActions insertAfter,
    std::function<void(TObject*, uintptr_t)> onExecute,
    std::function<void(TObject*, TTreeListItemBase*, uintptr_t, bool&)> onValid, TShortCut shortCut,
    uintptr_t info) {
    auto a = std::make_unique<TTreeListExtraAction>();
    a->Caption = caption;
    a->InsertAfter = insertAfter;
    a->OnActionExecute = std::move(onExecute);
    a->OnActionValid = std::move(onValid);
    a->ShortCut = shortCut;
    a->Info = info;
    fExtraActions.push_back(std::move(a));
    return fExtraActions.back().get();
}

// Finds the action by address; an unknown or null pointer removes nothing. Menu entries keep the
// bare pointer, so the action must not be deleted while a menu that shows it can still be used.
void TQuorTreeListviewBase::ExtraActionDelete(TTreeListExtraAction* action) {
    std::erase_if(fExtraActions, [action](const auto& a) { return a.get() == action; });
}

bool TQuorTreeListviewBase::ExtraActionIsValid(const TTreeListExtraAction& action) {
    bool valid = true;
    if (action.OnActionValid) action.OnActionValid(this, Selected(), action.Info, valid);
    return valid;
}

// Builds one group per built-in action, made of the action itself and the extra actions placed
// after it, then the expand entries, the view styles and the article information.
void TQuorTreeListviewBase::FillContextMenu(QMenu* menu, TTreeListItemBase* item) {
    fContextMenuItem = item;
    bool anyBefore = false;
    for (int i = 0; i < kListviewActionCount; ++i) {
        // Each group starts with this flag, and the separator is added only when the group gets
        // its first entry. So a group without entries leaves no stray line, and the first group in
        // the menu has none above it. If the first action brings one extra and the next action
        // none, the result is action, extra, separator, action.
        bool separated = !anyBefore;
        const auto separate = [&] {
            if (!separated) menu->addSeparator();
            separated = true;
        };
        const auto a = TBaseListviewActions(i);
        // An empty caption keeps an action out of the menu, while its shortcut goes on working in
        // ProcessActionKey.
        if (ActionIsValid(a, true) && !fActionCaptions[i].isEmpty()) {
            separate();
            QAction* entry = menu->addAction(fActionCaptions[i], [this, a] { ActionRun(a); });
            if (fActionShortcuts[i])
                entry->setShortcut(QKeySequence(ShortCutToText(fActionShortcuts[i])));
            anyBefore = true;
        }
        // An extra action appears at its place even when the built-in action it follows is not
        // valid and therefore missing.
        for (const auto& extra : fExtraActions) {
            if (extra->InsertAfter != a || !ExtraActionIsValid(*extra)) continue;
            separate();
            TTreeListExtraAction* x = extra.get();
            QAction* entry = menu->addAction(x->Caption, [this, x] {
                if (x->OnActionExecute) x->OnActionExecute(this, x->Info);
            });
            if (x->ShortCut) entry->setShortcut(QKeySequence(ShortCutToText(x->ShortCut)));
            anyBefore = true;
        }
    }
    if (fShowExpandContextMenuItems) {
        bool separated = !anyBefore;
        const auto separate = [&] {
            if (!separated) menu->addSeparator();
            separated = true;
        };
        if (item && item->HasChildren() && item->ChangeExpandAllowed()) {
            separate();
            // The state is read once and captured, so the entry does what its caption says even if
            // the item has been opened or closed in the meantime.
            const bool open = item->Expanded();
            menu->addAction(open ? TranslateText(QStringLiteral("Eintrag zuklappen"), 99, 16454)
                                 : TranslateText(QStringLiteral("Eintrag aufklappen"), 99, 16455),
                            [item, open] { item->SetExpanded(!open); });
        }
        // One visible top-level item with children is enough to offer both entries; deeper levels
        // need no look, as they exist only below such an item.
        bool groups = false;
        for (int i = 0; i < Items()->Count() && !groups; ++i)
            if (TTreeListItemBase* it = Items()->GetItem(i);
                it && it->Visible() && it->HasChildren())
                groups = true;
        if (groups) {
            separate();
            menu->addAction(TranslateText(QStringLiteral("Alle Bereiche zuklappen"), 99, 8596),
                            [this] { Items()->CollapseAll(true); });
            menu->addAction(TranslateText(QStringLiteral("Alle Bereiche aufklappen"), 99, 8597),
                            [this] { Items()->ExpandAll(true); });
        }
    }
    if (!AllowedViewStyles.empty()) {
        menu->addSeparator();
        QMenu* view = menu->addMenu(TranslateText(QStringLiteral("Ansicht"), 99, 20419));
        const std::pair<TTreelistviewStyle, QString> styles[] = {
            {tvsReport, TranslateText(QStringLiteral("Liste"), 99, 20420)},
            {tvsIcon, TranslateText(QStringLiteral("Kacheln"), 99, 200735)}};
        for (const auto& [style, caption] : styles) {
            if (std::find(AllowedViewStyles.begin(), AllowedViewStyles.end(), style) ==
                AllowedViewStyles.end())
                continue;
            QAction* entry = view->addAction(caption, [this, s = style] { SetViewStyle(s); });
            entry->setCheckable(true);
            entry->setChecked(ViewStyle() == style);
        }
    }
    AddArticleInfo(menu, item);
}

// An assigned PopupMenu leaves the work to the base class. Otherwise the menu is filled first, so
// that OnAutoPopupItems finds the standard entries in place and can add to them or change them.
void TQuorTreeListviewBase::DoAutoPopupItems(TTreeListItemBase* item, QMenu* menu, bool& handled) {
    if (PopupMenu()) {
        TTreeListviewBase::DoAutoPopupItems(item, menu, handled);
        return;
    }
    FillContextMenu(menu, item);
    if (OnAutoPopupItems) OnAutoPopupItems(this, item, menu);
    handled = true;
}

namespace {
// One finder serves the lists of the whole program, so setting and copying it are guarded by this
// lock.
std::mutex gArticleFinderLock;
TTreeListArticleFinder gArticleFinder;
}  // namespace

void SetTreeListArticleFinder(TTreeListArticleFinder finder) {
    std::lock_guard<std::mutex> guard(gArticleFinderLock);
    gArticleFinder = std::move(finder);
}

// Offers article information for the references of an item. Nothing is added unless the option, an
// item, the reference handler, the context menu callback and a finder are all there.
void TQuorTreeListviewBase::AddArticleInfo(QMenu* menu, TTreeListItemBase* item) {
    if (!fAllowArticleInfo || !item || !OnGetItemReferences || !PraxDLLCallbacks().ContextMenu)
        return;
    TTreeListArticleFinder finder;
    {
        // The finder is copied under the lock and called without it. A slow finder then holds up
        // nobody, and one that calls SetTreeListArticleFinder does not lock itself out, as
        // std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(gArticleFinderLock);
        finder = gArticleFinder;
    }
    if (!finder) return;
    std::vector<std::pair<QString, QString>> found;  // key, display number
    for (const QString& ref : OnGetItemReferences(item)) {
        // Only references starting with K:, in either case, count. "k:4711" yields the key "4711";
        // a key for which the finder returns no number is dropped.
        if (!ref.startsWith(QLatin1String("K:"), Qt::CaseInsensitive)) continue;
        const QString key = ref.mid(2);
        if (const std::optional<QString> number = finder(key)) found.emplace_back(key, *number);
    }
    if (found.empty()) return;
    menu->addSeparator();
    if (found.size() == 1) {
        menu->addAction(
            TranslateText(QStringLiteral("Artikel - Information: "), 99, 16356) + found[0].second,
            [key = found[0].first] { CallPraxContextMenu(key); });
        return;
    }
    QMenu* sub = menu->addMenu(TranslateText(QStringLiteral("Artikel - Information"), 99, 17822));
    // The key is copied into the lambda because found ends with this method, long before the user
    // can click.
    for (const auto& [key, number] : found)
        sub->addAction(number, [k = key] { CallPraxContextMenu(k); });
}

// Lets a control beside or inside the list pass on navigation keys. The vertical keys always go
// over; Left and Right go only when the text cursor cannot move further that way. In an edit
// holding "abc", Right is handed over at position 3 and stays with the edit at position 2.
void TQuorTreeListviewBase::ProcessKey(int& key, TShiftState, TObject* sender) {
    bool handOver = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up ||
                    key == Qt::Key_Down;
    if (!handOver && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        // An edit, or the edit inside a combo.
        QLineEdit* edit = dynamic_cast<QLineEdit*>(sender);
        // A combo keeps its edit as a direct child, so a deeper search is not needed. Without an
        // edit, Left and Right remain with the sender.
        if (!edit)
            if (auto* w = dynamic_cast<QWidget*>(sender))
                edit = w->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        if (edit)
            handOver = key == Qt::Key_Left ? edit->cursorPosition() == 0
                                           : edit->cursorPosition() >= edit->text().size();
    }
    if (!handOver) return;
    // The events are created with new because postEvent takes ownership and delivers them later
    // from the event loop. Modifiers are not passed on.
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
    key = 0;
}

// The wrapper puts its own handler in front of the list's OnChangeItems. RegisterComp returns the
// handler to install, UnregisterComp the one to go back to, so the old wrapper has to be left
// before the new one is entered.
void TQuorTreeListviewBase::SetWrapper(TQuorCustomFormWrapper* w) {
    if (w == fWrapper) return;
    if (fWrapper) {
        fWrapper->RemoveFreeNotification(this);
        OnChangeItems = fWrapper->UnregisterComp(this);
    }
    fWrapper = w;
    if (!w) return;
    w->FreeNotification(this);
    // The copy must be taken before RegisterComp replaces the handler; Notification needs it when
    // the wrapper dies and can no longer be asked.
    fOwnChangeItems = OnChangeItems;
    OnChangeItems = w->RegisterComp(this, OnChangeItems);
}

void TQuorTreeListviewBase::Notification(TComponent* component, TOperation operation) {
    TTreeListviewBase::Notification(component, operation);
    // The wrapper is half gone by now: the list takes its own handler back from its copy.
    if (operation == opRemove && component == fWrapper) {
        OnChangeItems = fOwnChangeItems;
        // With the pointer cleared, the destructor's SetWrapper(nullptr) has nothing left to
        // unregister.
        fWrapper = nullptr;
    }
}

void TQuorTreeListviewBase::DoChangeItems() {
    if (OnChangeItems) OnChangeItems(this);
}

// ---- Loading, filtering, finding ------------------------------------------------------------

void TQuorTreeListviewBase::ReloadNeeded() {
    // Only empties the list and sets the flag. The items come back when somebody asks through
    // LoadedItems or calls DoLoad; Items() alone does not load.
    Items()->Clear();
    fReloadNeeded = true;
}

void TQuorTreeListviewBase::DoLoad() {
    // The reload flag falls only after OnLoad has run, so a handler that calls LoadedItems would
    // start loading again without this guard.
    if (fInLoad) return;
    fInLoad = true;
    if (OnLoad) {
        BeginUpdate();
        OnLoad(this);
        EndUpdate();
    }
    fReloadNeeded = false;
    fInLoad = false;
}

TTreeListItemsRootBase* TQuorTreeListviewBase::LoadedItems() {
    if (fReloadNeeded) DoLoad();
    return Items();
}

// Sets the visibility of every item in one pass, children before their parent, because a parent
// must stay visible as long as one of its children is. A cancelled run leaves the items not yet
// reached as they were.
void TQuorTreeListviewBase::Filtern(TItemsFiltertyp typ, const QString& text,
                                    const std::function<void(bool&)>& cancel) {
    if (fFiltering) return;
    fFiltering = true;
    const QString lowered = text.toLower();
    // A handler gets to judge the item itself, so the words are needed only for the built-in
    // comparison.
    const QStringList words =
        OnFilterItemVisible ? QStringList() : lowered.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool cancelled = false;
    BeginUpdate();
    // Answers whether the list shows an item.
    std::function<bool(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* list) {
        bool any = false;
        for (int i = 0; i < list->Count() && !cancelled; ++i) {
            TTreeListItemBase* item = list->GetItem(i);
            if (!item) continue;
            const bool childShown = item->HasChildren() && walk(item->Children());
            if (cancel) cancel(cancelled);
            if (cancelled) break;
            // This start value stands when there is no text to compare: with ift_keine an item
            // counts as hidden, otherwise as shown. Extra filters can still change it.
            bool verdict = typ != ift_keine;
            if (typ == ift_filter && !lowered.isEmpty()) {
                if (OnFilterItemVisible) {
                    OnFilterItemVisible(item, verdict);
                } else {
                    verdict = false;
                    const int cells = item->HasSubItems() ? item->SubItems()->Count() : 0;
                    QStringList texts;
                    // Column 0 comes in addition to the sub items, hence the <=: two sub items
                    // give the columns 0, 1 and 2.
                    for (int c = 0; c <= cells; ++c) texts << item->GetColText(c);
                    for (int e = 0; e < item->ExtraTextCount(); ++e) texts << item->GetExtraText(e);
                    for (const QString& t : texts) {
                        const QString low = t.toLower();
                        // All words must occur in the same text, in any order. "90 tür" finds a
                        // cell "Tür 90 cm", but not an item with "Tür" in one column and "90" in
                        // another. If the text holds only spaces there are no words, and every
                        // item matches.
                        bool all = true;
                        for (const QString& w : words)
                            if (!low.contains(w)) {
                                all = false;
                                break;
                            }
                        if (all) {
                            verdict = true;
                            break;
                        }
                    }
                }
            }
            // The extra filters run after the text comparison, and also without any text. Each
            // gets the verdict so far, so the last one decides.
            for (const TTreeListItemVerdict& f : fExtraFilters) f(item, verdict);
            item->SetVisible(verdict || childShown);
            // An item shown only for the sake of a child is opened, as the match would otherwise
            // stay out of sight.
            if (!verdict && childShown) item->SetExpanded(true);
            any = any || verdict || childShown;
        }
        return any;
    };
    walk(Items());
    EndUpdate();
    fFiltering = false;
}

// Goes depth first with each item before its children, so the first match in that order wins if a
// tag occurs twice. It sees only items already loaded.
TTreeListItemBase* TQuorTreeListviewBase::FindTag(intptr_t tag) const {
    TTreeListItemBase* found = nullptr;
    std::function<void(TTreeListItemsBase*)> walk = [&](TTreeListItemsBase* list) {
        for (int i = 0; i < list->Count() && !found; ++i) {
            TTreeListItemBase* item = list->GetItem(i);
            if (!item) continue;
            if (item->Tag() == tag) {
                found = item;
                return;
            }
            if (item->HasChildren()) walk(item->Children());
        }
    };
    walk(Items());
    return found;
}

// Returns false and leaves the selection alone if no item carries the tag.
bool TQuorTreeListviewBase::SelectTag(intptr_t tag) {
    TTreeListItemBase* item = FindTag(tag);
    if (item) SetSelected(item);
    return item != nullptr;
}

namespace {
TTreeListItemBase* FindBlock(TTreeListviewBase* view, const void* data, bool key,
                             const TTreeListItemDataCompareEvent& compare) {
    // The comparison works like memcmp: 0 means equal, with the item's block first and the data
    // sought second. Items without a block are passed over, and without a comparison nothing is
    // found.
    if (!compare) return nullptr;
    TTreeListItemBase* found = nullptr;
    view->Items()->EnumItems([&](TTreeListItemBase* item, bool& stop) {
        const void* block = key ? item->KeyInfo() : item->Info();
        if (block && compare(view, block, data) == 0) {
            found = item;
            stop = true;
        }
    });
    return found;
}
}  // namespace

TTreeListItemBase* TQuorTreeListviewBase::FindInfo(const void* aInfo,
                                                   const TTreeListItemDataCompareEvent& aCompare) {
    return FindBlock(this, aInfo, false, aCompare);
}

bool TQuorTreeListviewBase::SelectInfo(const void* aInfo,
                                       const TTreeListItemDataCompareEvent& aCompare) {
    TTreeListItemBase* item = FindInfo(aInfo, aCompare);
    if (item) SetSelected(item);
    return item != nullptr;
}

TTreeListItemBase* TQuorTreeListviewBase::FindKeyInfo(
    const void* aKeyInfo, const TTreeListItemDataCompareEvent& aCompare) {
    return FindBlock(this, aKeyInfo, true, aCompare);
}

bool TQuorTreeListviewBase::SelectKeyInfo(const void* aKeyInfo,
                                          const TTreeListItemDataCompareEvent& aCompare) {
    TTreeListItemBase* item = FindKeyInfo(aKeyInfo, aCompare);
    if (item) SetSelected(item);
    return item != nullptr;
}

// Copies between the top-level items and a plain array of entCount records, each entSize bytes
// long and holding one item's key info. Record i starts at byte i * entSize.
void TQuorTreeListviewBase::UpdateArrayVar(std::span<std::byte> values, int entSize, int entCount,
                                           const TArrayEntValidEvent& valid, tUpdateDir dir) {
    TTreeListItemsRootBase* root = Items();
    const int keySize = root->KeyInfoSize();
    // The record size must match exactly, since GetKeyInfo and SetKeyInfo are not told a length.
    // The signs are tested before the casts, and multiplying as size_t avoids an int overflow. Ten
    // records of 16 bytes need at least 160 bytes.
    if (keySize < 0 || keySize != entSize || entSize <= 0 || entCount < 0 ||
        values.size() < size_t(entSize) * size_t(entCount)) {
        // A programming error: reported, and nothing copied over foreign memory.
        ReportError(QStringLiteral("TQUORBaseListview.UpdateArrayVar"),
                    QStringLiteral("entsize(%1)<>keyinfosize(%2)").arg(entSize).arg(keySize));
        return;
    }
    const size_t size = size_t(entSize);
    switch (dir) {
        case ud_get: {
            // Zeroing first makes unused records empty: with 3 items and 10 records, records 3 to
            // 9 stay zero. Items beyond entCount are not copied.
            std::memset(values.data(), 0, size * size_t(entCount));
            for (int i = 0; i < std::min(entCount, root->Count()); ++i)
                root->GetItem(i)->GetKeyInfo(values.data() + size * size_t(i));
            break;
        }
        case ud_set: {
            root->BeginUpdate();
            root->Clear();
            for (int i = 0; i < entCount; ++i) {
                std::span<std::byte> entry = values.subspan(size * size_t(i), size);
                bool ok = true;
                if (valid) valid(this, entry, ok);
                // Rejected records leave no gap in the list. If only records 0 and 2 are accepted,
                // they become items 0 and 1, and a later ud_get writes them to records 0 and 1.
                if (ok) root->Add()->SetKeyInfo(entry.data());
            }
            root->EndUpdate();
            // The array's size becomes the limit that ActionRun checks, so the user cannot insert
            // more items than fit back into it. A limit set earlier is kept.
            if (fMaxItems == 0) fMaxItems = entCount;
            break;
        }
        case ud_clear:
            std::memset(values.data(), 0, size * size_t(entCount));
            root->Clear();
            if (fMaxItems == 0) fMaxItems = entCount;
            break;
    }
}

// ---- Preview --------------------------------------------------------------------------------

void TQuorTreeListviewBase::SetPreview(TQUORPreview* p) {
    if (p == fPreview) return;
    // The old watch has to go first, or the end of the former preview would later clear the
    // pointer to the new one.
    QObject::disconnect(fPreviewWatch);
    fPreview = p;
    if (p)
        fPreviewWatch = QObject::connect(p, &QObject::destroyed, this, [this] {
            fPreview = nullptr;
            fPreviewTimer.stop();
        });
    else
        fPreviewTimer.stop();
}

// A null item clears the preview and whatever was waiting. Otherwise OnNeedPreview is called at
// once when no delay is wanted or the preview uses a thread, and through the timer in all other
// cases.
void TQuorTreeListviewBase::ShowPreview(TTreeListItemBase* item, bool withoutInterval) {
    if (!fPreview) return;
    if (!item) {
        fPreview->SetNoPreview();
        fPreviewTimer.stop();
        fPreviewLi = nullptr;
        if (OnSetNoPreview) OnSetNoPreview(this);
        return;
    }
    if (withoutInterval || fPreviewInterval == 0 || fPreview->UseThread()) {
        bool handled = false;
        if (OnNeedPreview) OnNeedPreview(this, item, fPreview, handled);
        return;
    }
    fPreviewLi = Selected();
    // Starting a running timer restarts it, so moving quickly through the list asks for a preview
    // only after the selection has rested for the interval.
    fPreviewTimer.start(int(fPreviewInterval));
}

void TQuorTreeListviewBase::PreviewTimerFired() {
    fPreviewTimer.stop();
    if (!fPreview || !fPreviewLi) return;
    bool handled = false;
    TTreeListItemBase* item = fPreviewLi;
    // Cleared before the handler runs, so that a new request made inside the handler is not wiped
    // out afterwards.
    fPreviewLi = nullptr;
    if (OnNeedPreview) OnNeedPreview(this, item, fPreview, handled);
}

// Ties a button to an action and takes over its OnClick; the former button loses its handler, and
// null only releases it. The button is not owned, so a watch on its widget clears the entry when
// that is destroyed.
void TQuorTreeListviewBase::SetButton(TBaseListviewActions a, TControl* button) {
    if (fButtons[a] == button) return;
    QObject::disconnect(fButtonWatch[a]);
    if (fButtons[a]) fButtons[a]->OnClick = nullptr;
    fButtons[a] = button;
    if (button) {
        button->OnClick = [this, a](TObject*) { ActionRun(a); };
        fButtonWatch[a] = QObject::connect(button->Widget(), &QObject::destroyed, this,
                                           [this, a] { fButtons[a] = nullptr; });
    }
    UpdateButtons();
}

void TQuorTreeListviewBase::UpdateButtons() {
    for (int i = 0; i < kListviewActionCount; ++i) {
        if (!fButtons[i]) continue;
        const bool valid = ActionIsValid(TBaseListviewActions(i), true);
        if (fButtons[i]->Enabled() != valid) fButtons[i]->SetEnabled(valid);
    }
    // Called on every refresh, even if no button changed its state or none is assigned.
    if (OnUpdateButtons) OnUpdateButtons(this);
}

// An edit replaces the base class's handling of the double click; if editing is not possible, the
// base class gets it as usual.
void TQuorTreeListviewBase::DoItemDblClick(TTreeListItemBase* item) {
    if (fEditActionOnDblClick && item && item->IsSelectable() && ActionIsValid(lva_Edit, true)) {
        ActionRun(lva_Edit);
        return;
    }
    TTreeListviewBase::DoItemDblClick(item);
}

void TQuorTreeListviewBase::DoEnter() {
    TTreeListviewBase::DoEnter();
    if (!fSelectFirstOnFocus || Items()->Count() == 0 || Items()->SelCount() > 0) return;
    TTreeListItemBase* first = Items()->GetItem(0);
    // The first item gets the focus even if it cannot be selected, for instance a group row, so
    // that the keyboard has a place to start from.
    SetFocusedItem(first);
    if (first && first->IsSelectable()) SetSelected(first);
}

// Changes the size only if both glyphs exist, so that an item does not use one picture open and a
// differently sized fallback closed.
void TQuorTreeListviewBase::AdjustExpandBtnSize(QPoint& size) {
    const QPixmap plus = TransparentResourceGlyph(QStringLiteral("QUORLISTBOX_PLUS"));
    if (plus.isNull() || TransparentResourceGlyph(QStringLiteral("QUORLISTBOX_MINUS")).isNull())
        return;
    size = QPoint(ScaleDpi(plus.width()), ScaleDpi(plus.height()));
}

void TQuorTreeListviewBase::DoDrawExpandBtn(TTreeListItemBase* item, QPainter* c, const QRect& r,
                                            bool& handled) {
    auto* area = dynamic_cast<TQuorAreaItem*>(item);
    const bool styled = area && area->Styled();
    const QString open =
        styled ? QStringLiteral("QUORLISTBOX_COLLAPSE_WIN") : QStringLiteral("QUORLISTBOX_MINUS");
    const QString closed =
        styled ? QStringLiteral("QUORLISTBOX_EXPAND_WIN") : QStringLiteral("QUORLISTBOX_PLUS");
    const QPixmap a = TransparentResourceGlyph(open), b = TransparentResourceGlyph(closed);
    // If either glyph is missing, handled stays untouched and the caller's own drawing is used for
    // both states.
    if (a.isNull() || b.isNull()) return;
    c->drawPixmap(r, item->Expanded() ? a : b);
    handled = true;
}

void TQuorTreeListviewBase::DoChangeSelection() {
    TTreeListviewBase::DoChangeSelection();
    UpdateButtons();
    if (TTreeListItemBase* s = Selected()) {
        // The cells of the chosen row, for the action log.
        QStringList cells;
        // Gives the last column index to read, whichever source reaches further: two sub items and
        // four columns give 3. Empty cells are left out below, so a row may be logged as "A"+"C".
        const int count =
            std::max(s->HasSubItems() ? s->SubItems()->Count() : 0, Columns()->Count() - 1);
        for (int c = 0; c <= count; ++c)
            if (const QString t = s->GetColText(c); !t.isEmpty())
                cells << QLatin1Char('"') + t + QLatin1Char('"');
        LogControlAction(this, cells.join(QLatin1Char('+')));
    }
    // Without a selection, an item still waiting for the timer must not be previewed any more.
    if (fPreviewLi && Items()->SelCount() == 0) fPreviewLi = nullptr;
    if (fPreview && OnNeedPreview) ShowPreview(Selected(), false);
}

// Switching it on reads the stored columns at once; the matching save happens in the destructor.
void TQuorTreeListviewBase::SetAutoSave(bool v) {
    if (v == fAutoSave) return;
    fAutoSave = v;
    if (v) SettingsReadColumnsFromXML(this, nullptr);
}

// ---- Group items ---------------------------------------------------------------------------

TQuorAreaItem::TQuorAreaItem(TTreeListItemsBase* parent)
    : TTreeListItem(parent),
      fLineColor(0xF0CAA6),  // clSkyBlue
      fLineColorDisabled(TMerovanColors::DisabledTextColor()) {
    SetExpanded(true);
    SetFullRow(true);
    SetImageIndex(-1);
    if (Font()->fItem) {
        Font()->SetCustomFont(true);
        Font()->SetStyles({TFontStyle::fsBold});
        Font()->SetColor(0xB96837);
    }
}

TTreeListItemFactory TQuorAreaItem::Factory() {
    return
        [](TTreeListItemsBase* parent) -> TTreeListItemBase* { return new TQuorAreaItem(parent); };
}

void TQuorAreaItem::SetIsCheckable(bool v) {
    if (v == fIsCheckable) return;
    fIsCheckable = v;
    Changed({TTreeListPart::Repaint});
}

void TQuorAreaItem::SetShowLine(bool v) {
    if (v == fShowLine) return;
    fShowLine = v;
    // The line adds to the row height in AdjustHeight, so a repaint alone would leave the rows
    // below in the wrong place.
    Changed({TTreeListPart::Repaint, TTreeListPart::ControlSize});
}

void TQuorAreaItem::SetStyle(TVisualItemStyle v) {
    fStyle = v;
    Changed({TTreeListPart::Repaint, TTreeListPart::ControlSize});
}

void TQuorAreaItem::SetSortColumnTextBySortIndex(TSortColumnTextBySortIndex v) {
    if (v == fSortColumnText) return;
    fSortColumnText = v;
    Changed({TTreeListPart::Repaint});
}

// The styled look needs a line and a top-level item, recognised by its list having no parent item.
// Height, button position and drawing all ask here and therefore agree.
bool TQuorAreaItem::Styled() const {
    return fStyle != TVisualItemStyle::Default && fShowLine && Parent() &&
           Parent()->Parent() == nullptr;
}

void TQuorAreaItem::AdjustButtonLeft(int& x) {
    if (Styled()) x = fBtnLeft;
}

// A styled row has a fixed height, whatever was measured. A plain row with a line grows to make
// room for it, for example from 18 to 24.
void TQuorAreaItem::AdjustHeight(int& height) {
    if (!fShowLine) return;
    if (Styled())
        height = 27;
    else
        height += 6;
}

// Auto decides by the content: an item with sub items has texts for the single columns, one
// without has just its caption.
bool TQuorAreaItem::ColTextByColumnIndex() const {
    return fSortColumnText == TSortColumnTextBySortIndex::Yes ||
           (fSortColumnText == TSortColumnTextBySortIndex::Auto && HasSubItems());
}

void TQuorAreaItem::SetCanSelect(bool value) {
    TTreeListItem::SetCanSelect(value);
    // A descendant that refuses selection gets the selection rules applied anew.
    if (!CanSelect() && CanSelect() != value) SetSelected(Selected());
}

// Keeps a group's caption on the left when the first column aligns its content otherwise. Other
// columns, and a first column that is already left-aligned, go to the default drawing.
void TQuorAreaItem::DoCustomDrawColumn(QPainter* c, TTreeListColumn* column, bool measureOnly,
                                       QRect& r, bool& doDefault) {
    if (!FullRow() || !column || column->SortIndex() != 0 ||
        column->AlignmentContent == taLeftJustify)
        return;
    // Measuring may come without a painter, so the application font is the starting point then.
    QFont f = c ? c->font() : QGuiApplication::font();
    TColor colour = clWindowText;
    Font()->AssignTo(f, colour);
    const QFontMetrics fm(f);
    const QString text = GetColText(0);
    doDefault = false;
    if (measureOnly) {
        r.setRight(r.left() + fm.horizontalAdvance(text));
        return;
    }
    if (!c) return;
    c->save();
    c->setFont(f);
    {
        // The inner block limits this object to the one drawText and ends it before restore() puts
        // the painter back.
        const TUnmirroredArea reading(c, r);
        c->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(text, Qt::ElideRight, r.width()));
    }
    c->restore();
}

void TQuorAreaItem::DoCustomDraw(QPainter* c, const QRect& r, bool& doDefault) {
    // Groups below the top level and groups without a line are drawn by default only.
    if (!fShowLine || !Parent() || Parent()->Parent() != nullptr) return;
    if (!Styled()) {
        // The plain style adds just the line along the bottom; doDefault is not touched, so the
        // caller still draws the caption.
        c->setPen(ColorToQColor(fDisabled ? fLineColorDisabled : fLineColor));
        c->drawLine(r.left(), r.bottom(), r.right() - 1, r.bottom());
        return;
    }
    const QPixmap button =
        TransparentResourceGlyph(Expanded() ? QStringLiteral("QUORLISTBOX_COLLAPSE_WIN")
                                            : QStringLiteral("QUORLISTBOX_EXPAND_WIN"));
    const QSize bs = button.isNull() ? QSize(9, 9) : button.size();
    // Centred in the row: 27 high with a button of 9 leaves 9 above it. The left offset is the one
    // AdjustButtonLeft reports, so the drawn button and the reported position match.
    const QRect br(r.left() + fBtnLeft, r.top() + (r.height() - bs.height()) / 2, bs.width(),
                   bs.height());
    if (button.isNull())
        TGeneralPaint::DrawExpandBtn(c, br, Expanded());
    else
        c->drawPixmap(br.topLeft(), button);
    QFont f(fStyle == TVisualItemStyle::Windows ? QStringLiteral("Calibri")
                                                : QStringLiteral("Segoe UI"),
            fStyle == TVisualItemStyle::Windows ? 12 : 8);
    if (fStyle == TVisualItemStyle::Office2016) f.setBold(true);
    c->setFont(f);
    c->setPen(ColorToQColor(fDisabled ? fLineColorDisabled : TMerovanColors::CaptionTextColor()));
    const QFontMetrics fm(f);
    // QRect's right() is the last pixel inside, hence the 1 before the gap of 6. A button starting
    // at 4 and 9 wide ends at 12, and the text begins at 19.
    const int x = br.right() + 1 + 6;
    // drawText takes the baseline at this position, so the ascent is added to the top of the
    // centred text. With a row of 27, a font height of 15 and an ascent of 12, that is 6 + 12 = 18
    // below the top of the row.
    const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    const int captionEnd = x + fm.horizontalAdvance(Caption());
    {
        const TUnmirroredArea reading(c, MakeRect(x, r.top(), captionEnd, r.bottom() + 1));
        c->drawText(x, y, Caption());
    }
    const int endX = r.right() - 6;
    // A caption that fills the row gets no line. With the caption ending at 100 and right() at
    // 200, the line ends at 194; Office2016 draws it under the whole row, the other styles at
    // mid-height from 106 on.
    if (captionEnd + 6 < endX) {
        c->setPen(QColor(0xE2, 0xE2, 0xE2));
        if (fStyle == TVisualItemStyle::Office2016)
            c->drawLine(r.left(), r.bottom(), endX, r.bottom());
        else
            c->drawLine(captionEnd + 6, r.center().y(), endX, r.center().y());
    }
    // Button, caption and line are done, so the default drawing would paint a second caption over
    // them.
    doDefault = false;
}
