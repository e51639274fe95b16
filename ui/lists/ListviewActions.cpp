/*
 * Runs the insert, edit, delete, copy, cut and paste actions of a list view, whether a button, a
 * menu entry or a key asks for them, and keeps a clipboard of fixed-size entries inside the
 * process. ActionIsValid is the common gate: RunAction, UpdateActionControls, FillContextMenu and
 * KeyDown ask it first. RunAction then hands over to a configured event or the built-in behaviour
 * and refreshes the attached controls when it ends. Copied entries are the items' key infos,
 * stored under the list's clipboard name, and Walk offers them to a list whose entry size agrees.
 * Type-ahead and LookUp bypass the gate and only move the selection.
 */
#include "ui/lists/ListviewActions.h"

#include <QPointer>
#include <cstring>
#include <mutex>

#include "foundation/SBasics.h"
#include "foundation/text/LanguageTr.h"
#include "platform/rtl/AnsiCodePage.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"
#include "storage/files/OpenArray.h"
#include "ui/forms/QUORDialogs.h"
#include "ui/forms/QuorForm.h"
#include "ui/forms/quorcontrollog.h"
#include "ui/lists/QUORBaseListItems.h"

// When true, FillContextMenu leaves out all check and uncheck entries, those for the selection
// included, even if the list shows checkboxes. CheckAll itself is not affected.
bool HideCheckAllMenuItems = false;

namespace {

QString T99(const char* text, int id) { return TranslateText(QString::fromUtf8(text), 99, id); }

QString NoMoreEntriesText() {
    return T99("Es können keine weiteren Einträge hinzugefügt werden.", 8595);
}

// The clipboard's records and the entry arrays their handles name (handle = index + 1).
struct TDataClipboardStore {
    // Guards every other member. It is not recursive, so no handler may run while it is held: one
    // that called DataClipboard again would lock it twice.
    std::mutex lock;
    tOpenArray records{int(sizeof(TDataClipboardRecord)), QStringLiteral("DataClipboard")};
    std::vector<std::unique_ptr<tOpenArray>> arrays;
    // Counts the changes: a walk in progress notices one.
    uint64_t generation = 0;

    // The caller holds the lock. Records and arrays are emptied together because a record's handle
    // is only an index into the arrays; a record left behind would point at nothing or at later
    // data.
    void ClearLocked() {
        records.Clear();
        arrays.clear();
        ++generation;
    }
};

// The store is built on the first call, so it does not depend on the order in which globals are
// initialised, and the language makes that first construction thread-safe.
TDataClipboardStore& Store() {
    static TDataClipboardStore store;
    return store;
}

QString RecordName(const TDataClipboardRecord& r) { return AnsiBytesToText(r.Name.View()); }

// A name as a record keeps it: ANSI, at most 255 characters. Both sides of the name match go
// through it, so a long name or one outside the code page still finds its own rows.
QString StoredName(const QString& name) {
    TDataClipboardRecord r;
    r.Name.Assign(TextToAnsiBytes(name));
    return RecordName(r);
}
}  // namespace

// ---- The data clipboard --------------------------------------------------------------------

void DataClipboard::Copy(const QString& name, int entrySize,
                         const std::vector<const void*>& entries) {
    TDataClipboardStore& s = Store();
    std::lock_guard guard(s.lock);
    s.ClearLocked();
    auto array = std::make_unique<tOpenArray>(std::max(entrySize, 1), name);
    for (const void* e : entries) array->AddEnt(e);
    s.arrays.push_back(std::move(array));
    TDataClipboardRecord record;
    record.Name.Assign(TextToAnsiBytes(name));
    // Read after the push, so the size is already index + 1: the first array sits at index 0 and
    // gets handle 1. Handle 0 stays free to mean no entries.
    record.Entries = uint32_t(s.arrays.size());
    s.records.AddEnt(&record);
}

void DataClipboard::Clear() {
    TDataClipboardStore& s = Store();
    std::lock_guard guard(s.lock);
    s.ClearLocked();
}

int DataClipboard::RecordCount() {
    TDataClipboardStore& s = Store();
    std::lock_guard guard(s.lock);
    return s.records.GetSize();
}

// Works in two phases: under the lock it lists the records that fit, then it fetches their entries
// singly and offers each to accept and visit. Without accept only records of the caller's own name
// are offered; with it, records of other names are too. Returns the number of entries found valid,
// including the one at which visit stopped the walk by returning false.
int DataClipboard::Walk(
    const QString& name, int entrySize, TObject* sender, const TPasteValidEvent& accept,
    const std::function<bool(int, const QString&, std::span<std::byte>, bool)>& visit) {
    TDataClipboardStore& s = Store();
    const QString own = StoredName(name);
    struct TRecord {
        int number;
        QString name;
        uint32_t handle;
        int count;
    };
    std::vector<TRecord> records;
    uint64_t generation = 0;
    {
        std::lock_guard guard(s.lock);
        generation = s.generation;
        for (int r = 1; r <= s.records.GetSize(); ++r) {
            TDataClipboardRecord record;
            s.records.GetEnt(r, &record);
            if (record.Entries == 0 || record.Entries > s.arrays.size()) continue;
            const tOpenArray& array = *s.arrays[record.Entries - 1];
            // Entries of another size belong to another kind of list. The check also protects the
            // buffer below, which has room for exactly entrySize bytes when GetEnt writes into it.
            if (array.GetRecSize() != entrySize) continue;
            records.push_back({r, RecordName(record), record.Entries, array.GetSize()});
        }
    }
    // Entries are read one at a time: the handlers run without the lock, and one that copies
    // into the clipboard meanwhile ends the walk.
    int accepted = 0;
    // One buffer serves all entries and is overwritten by the next, so a visitor must copy what it
    // wants to keep. The lower bound of 0 stops a negative size from turning into a huge unsigned
    // one.
    std::vector<std::byte> bytes(static_cast<size_t>(std::max(entrySize, 0)));
    for (const TRecord& r : records) {
        const bool match = r.name.compare(own, Qt::CaseInsensitive) == 0;
        if (!match && !accept) continue;
        for (int e = 1; e <= r.count; ++e) {
            {
                std::lock_guard guard(s.lock);
                // Must come before the array is touched: after a change the handle may lie outside
                // the vector or name a different array. The entries accepted so far still count.
                if (s.generation != generation) return accepted;
                s.arrays[r.handle - 1]->GetEnt(e, bytes.data());
            }
            // The name match is the starting verdict handed to accept; the count and visit use the
            // value as it stands after that call.
            bool valid = match;
            if (accept) accept(sender, r.name, bytes, valid);
            if (valid) ++accepted;
            if (visit && !visit(r.number, r.name, bytes, valid)) return accepted;
        }
    }
    return accepted;
}

// ---- Actions --------------------------------------------------------------------------------

std::array<QString, kListviewActionCount> DefaultListviewActionCaptions() {
    // The order must follow TBaseListviewActions, since the position in this table becomes the
    // action's index in Captions. The loop below reads kListviewActionCount rows, so a new action
    // needs its row here too.
    const std::pair<const char*, int> captions[] = {
        {"&Neuer Eintrag", 8585},     {"&Bearbeiten", 8586},    {"&Löschen", 8587},
        {"Eintrag &kopieren", 18907}, {"&Ausschneiden", 18932}, {"&Kopieren", 18931},
        {"&Einfügen", 18933}};
    std::array<QString, kListviewActionCount> out;
    for (int i = 0; i < kListviewActionCount; ++i)
        out[size_t(i)] = T99(captions[i].first, captions[i].second);
    return out;
}

TQUORListViewActions::TQUORListViewActions(TListviewActionView& view) : fView(view) {}

// The click handlers capture this object, so they are taken off controls that may live longer than
// it does. Controls that went first have already been set to null by ComponentRemoved.
TQUORListViewActions::~TQUORListViewActions() {
    for (TControl* b : fButtons)
        if (b) b->OnClick = nullptr;
    for (TMenuItem* m : fMenus)
        if (m) m->OnClick = nullptr;
}

// Tells whether a paste would find at least one entry, without adding anything. It uses the same
// name, size and OnAutoPasteValid as ClipboardPaste, so that event also runs for a mere validity
// check.
bool TQUORListViewActions::PasteAcceptable() {
    TListviewActionConfig& c = Config();
    TQUORBaseListItems* items = fView.Items();
    if (!items) return false;
    return DataClipboard::Walk(GetClipboardName(), items->KeyInfoSize(), fView.ActionSender(),
                               c.OnAutoPasteValid,
                               [](int, const QString&, std::span<std::byte>, bool valid) {
                                   return !valid;  // the first acceptable entry settles it
                               }) > 0;
}

// Each step can only take validity away, so an action without an event or built-in behaviour stays
// invalid whatever follows. With withSelected false the number of selected entries is ignored,
// which answers whether the action is possible in principle.
bool TQUORListViewActions::ActionIsValid(TBaseListviewActions action, bool withSelected) {
    TListviewActionConfig& c = Config();
    if (!fView.ActionEnabled()) return false;
    // Who runs the action: its event or the built-in behaviour.
    const bool source[kListviewActionCount] = {
        c.OnInsertAction || c.AutoItemEdit,       c.OnEditAction || c.AutoItemEdit,
        c.OnDeleteAction || c.AutoItemEdit,       bool(c.OnCopyAction),
        c.OnCutClipboard || c.AutoItemClipboard,  c.OnCopyClipboard || c.AutoItemClipboard,
        c.OnPasteClipboard || c.AutoItemClipboard};
    bool valid = source[action];
    // DontChange is stricter than the read-only test further down: it leaves only
    // lva_CopyClipboard, while a read-only list also keeps lva_Copy.
    if (action != lva_CopyClipboard && c.DontChange) valid = false;
    if (valid && action == lva_PasteClipboard && c.AutoItemClipboard) valid = PasteAcceptable();
    if (valid && withSelected && action != lva_Insert && action != lva_PasteClipboard) {
        const int selected = fView.SelCount();
        // Edit and copy work on a single entry, so two selected rows disable them; delete, cut and
        // copy to the clipboard take one or more.
        valid = (action == lva_Edit || action == lva_Copy) ? selected == 1 : selected >= 1;
    }
    if (valid && !fView.Aktiv() &&
        (action == lva_Insert || action == lva_Edit || action == lva_PasteClipboard))
        valid = false;
    if (valid && fView.IsReadOnly() && action != lva_Copy && action != lva_CopyClipboard)
        valid = false;
    // Asked last and only while the action is still valid, so the event can veto an action but
    // cannot enable one that was refused above.
    if (valid && c.OnActionValid)
        c.OnActionValid(fView.ActionSender(), fView.Selected(), action, valid);
    return valid;
}

// Entry point for buttons, menu entries and keys. Validity is tested again here because the state
// may have changed since the control was enabled or the menu was filled.
void TQUORListViewActions::RunAction(TBaseListviewActions action) {
    TListviewActionConfig& c = Config();
    // A second call of the same action, for instance from a click while its dialog is open, is
    // dropped. The flag is kept per action, so cutting can still run the delete action inside
    // itself.
    if (fRunning[action]) return;
    fRunning[action] = true;
    // Runs on every way out, the early return for an invalid action included. The flag is cleared
    // before the controls are refreshed.
    struct TClear {
        TQUORListViewActions* self;
        TBaseListviewActions a;
        ~TClear() {
            self->fRunning[a] = false;
            self->UpdateActionControls();
        }
    } clear{this, action};
    if (!ActionIsValid(action, true)) return;
    TObject* sender = fView.ActionSender();
    LogControlAction(fView.ActionSender(), GetListviewActionName(action));
    switch (action) {
        case lva_Insert:
            InsertAction();
            break;
        case lva_Edit:
            // For insert, edit and delete a configured event takes precedence over the built-in
            // behaviour.
            if (c.OnEditAction)
                c.OnEditAction(sender, fView.Selected());
            else if (c.AutoItemEdit)
                fView.EditSelectedDlg();
            break;
        case lva_Delete:
            DeleteAction();
            break;
        case lva_Copy:
            if (c.OnCopyAction) c.OnCopyAction(sender, fView.Selected());
            break;
        case lva_CutClipboard:
            // Here the built-in behaviour comes first, the reverse of insert, edit and delete:
            // with AutoItemClipboard set, the clipboard events are not called. The copy is made
            // before the question, so answering No keeps the entries in both the list and the
            // clipboard.
            if (c.AutoItemClipboard) {
                ClipboardCopy();
                RunAction(lva_Delete);  // with its own question
            } else if (c.OnCutClipboard) {
                c.OnCutClipboard(sender, fView.Selected());
            }
            break;
        case lva_CopyClipboard:
            if (c.AutoItemClipboard)
                ClipboardCopy();
            else if (c.OnCopyClipboard)
                c.OnCopyClipboard(sender, fView.Selected());
            break;
        case lva_PasteClipboard:
            if (c.AutoItemClipboard)
                ClipboardPaste();
            else if (c.OnPasteClipboard)
                c.OnPasteClipboard(sender);
            break;
    }
    if (!c.DontChangeFocus) fView.TakeFocus();
}

// The limit is checked before the event, so OnInsertAction is not called for a full list. MaxItems
// of 0 or less means no limit.
void TQUORListViewActions::InsertAction() {
    TListviewActionConfig& c = Config();
    TQUORBaseListItems* items = fView.Items();
    if (c.MaxItems > 0 && items && items->count() >= c.MaxItems) {
        MessageDlgEx(NoMoreEntriesText(), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    if (c.OnInsertAction) {
        c.OnInsertAction(fView.ActionSender());
        return;
    }
    if (!c.AutoItemEdit) return;
    // Reset for each run, otherwise an abort from an earlier loop would end this one after its
    // first dialog.
    fAbortInsertItemLoop = false;
    if (c.InsertItemLoop) fIsInInsertItemLoop = true;
    // The dialog itself is the loop condition, so it opens at least once, and exactly once without
    // InsertItemLoop. With MaxItems 10 and 8 entries, and each confirmed dialog adding one, it
    // opens twice: 9 is still below 10, then 10 ends the loop without a message.
    while (fView.InsertItemDlg() && c.InsertItemLoop && !fAbortInsertItemLoop &&
           !(c.MaxItems > 0 && fView.Items() && fView.Items()->count() >= c.MaxItems)) {
    }
    fIsInInsertItemLoop = false;
}

// With OnDeleteAction set, removal is left entirely to the event: nothing is deleted here and
// DoChangeItems is not called.
void TQUORListViewActions::DeleteOne(TQUORBaseListItem* item) {
    TListviewActionConfig& c = Config();
    if (c.OnDeleteAction) {
        c.OnDeleteAction(fView.ActionSender(), item);
    } else if (c.AutoItemEdit) {
        fView.Items()->Delete(item);
        fView.DoChangeItems();
    }
}

// Selects the entry that moved up into a deleted position, or the last one if the end was cut off:
// index 4 with 4 entries left gives min(4, 3) = 3. Positions 0 and -1 leave the selection as it
// is.
void TQUORListViewActions::SelectAt(int index) {
    TQUORBaseListItems* items = fView.Items();
    const int count = items->count();
    if (index <= 0 || count == 0) return;
    fView.SetSelected(items->GetItem(std::min(index, count - 1)));
}

// Several selected entries are deleted after one common question, a single one after a question
// that may name it. Both ways note the position first, because it cannot be looked up once the
// item is gone.
void TQUORListViewActions::DeleteAction() {
    TListviewActionConfig& c = Config();
    TQUORBaseListItems* items = fView.Items();
    const int selCount = fView.SelCount();
    if (fView.MultiSelect() && selCount > 1) {
        const QString question =
            T99("Sollen die # markierten Einträge wirklich gelöscht werden.", 201540)
                .replace(QLatin1Char('#'), QString::number(selCount));
        if (MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes) return;
        fView.BeginPlatformUpdate();
        // The selection is collected before anything changes, since the loop below selects and
        // deletes item by item and would otherwise alter what it is walking over.
        std::vector<TQUORBaseListItem*> selected;
        for (int i = 0; i < items->count(); ++i)
            if (TQUORBaseListItem* it = items->GetItem(i); it && it->Selected())
                selected.push_back(it);
        // The position of the lowest selected row, used at the end. With 10 entries and 2, 5 and 7
        // selected it is 7; 7 entries remain, so SelectAt picks min(7, 6) = 6, the former entry 9.
        const int highest = selected.empty() ? -1 : items->IndexOf(selected.back());
        fView.DeselectAll();
        // Goes from the bottom up, so a deletion does not shift the entries still to come. Each
        // item is selected on its own first, so that handlers find it as the current one, and the
        // bottom one is the one reported as lmvd_first.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
            fView.SetSelected(*it);
            fMultideleteInfo = it == selected.rbegin() ? lmvd_first : lmvd_remaining;
            DeleteOne(*it);
            fView.ItemChangeNotify(fView.Selected());
        }
        UpdateActionControls();
        fMultideleteInfo = lmvd_none;
        fView.EndPlatformUpdate();
        for (int i = 0; i < items->GetAllCount(); ++i)
            if (TQUORBaseListItem* it = items->GetAllItem(i)) it->SetHardSelected(false);
        SelectAt(highest);
        return;
    }
    TQUORBaseListItem* item = fView.Selected();
    QString question;
    const QString itemText = item ? CollapseBlanks(item->Text()) : QString();
    if (c.OnCaptionForDeletion)
        question = T99("Eintrag \"#\" wirklich löschen?", 16261)
                       .replace(QLatin1Char('#'), c.OnCaptionForDeletion(item));
    else if (c.ShowItemCaptionOnDelete && item && !itemText.isEmpty())
        question =
            T99("Eintrag \"#\" wirklich löschen?", 16261).replace(QLatin1Char('#'), item->Text());
    else
        question = T99("Eintrag wirklich löschen?", 18296);
    // Without DeleteRequest the condition stops at its first half, so the entry is deleted with no
    // question.
    if (c.DeleteRequest && MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return;
    const int index = item ? items->IndexOf(item) : -1;
    if (item) DeleteOne(item);
    UpdateActionControls();
    fView.ItemChangeNotify(fView.Selected());
    if (index > 0 && items->count() > 0) {
        if (fView.MultiSelect()) {
            // Two or more entries selected at this point are left alone. Otherwise the selection
            // is cleared first, so that only the neighbour ends up selected.
            if (fView.SelCount() >= 2) return;
            fView.DeselectAll();
        }
        SelectAt(index);
    }
}

// Passing null detaches the action. The old button loses its handler before the slot is
// overwritten, or it would go on triggering the action. A button and a menu item can serve the
// same action side by side.
void TQUORListViewActions::SetButton(TBaseListviewActions a, TControl* button) {
    if (fButtons[a] == button) return;
    if (fButtons[a]) fButtons[a]->OnClick = nullptr;
    fButtons[a] = button;
    if (button) {
        button->OnClick = [this, a](TObject*) { RunAction(a); };
        fView.WatchComponent(button);
    }
    UpdateActionControls();
}

void TQUORListViewActions::SetMenuItem(TBaseListviewActions a, TMenuItem* item) {
    if (fMenus[a] == item) return;
    if (fMenus[a]) fMenus[a]->OnClick = nullptr;
    fMenus[a] = item;
    if (item) {
        item->OnClick = [this, a](TObject*) { RunAction(a); };
        fView.WatchComponent(item);
    }
    UpdateActionControls();
}

// Only compares addresses and does not touch the component, which is on its way out. All slots are
// checked, because one component may be attached to several actions.
void TQUORListViewActions::ComponentRemoved(TComponent* component) {
    for (int i = 0; i < kListviewActionCount; ++i) {
        if (fButtons[i] == component) fButtons[i] = nullptr;
        if (fMenus[i] == component) fMenus[i] = nullptr;
    }
}

// Actions with neither button nor menu item are skipped, but OnUpdateButtons is called regardless.
// With a paste control attached and AutoItemClipboard set, every refresh walks the clipboard, so
// OnAutoPasteValid and OnActionValid can run often.
void TQUORListViewActions::UpdateActionControls() {
    TListviewActionConfig& c = Config();
    for (int i = 0; i < kListviewActionCount; ++i) {
        if (!fButtons[i] && !fMenus[i]) continue;
        const bool valid = ActionIsValid(TBaseListviewActions(i), true);
        if (fButtons[i] && fButtons[i]->Enabled() != valid) fButtons[i]->SetEnabled(valid);
        if (fMenus[i] && fMenus[i]->Enabled() != valid) fMenus[i]->SetEnabled(valid);
    }
    if (c.OnUpdateButtons) c.OnUpdateButtons(fView.ActionSender());
}

void TQUORListViewActions::CheckAll(bool checked) {
    TQUORBaseListItems* items = fView.Items();
    fView.BeginUpdate();
    for (int i = 0; i < items->count(); ++i)
        if (TQUORBaseListItem* it = items->GetItem(i)) it->SetChecked(checked);
    fView.EndUpdate();
}

// ---- Context menu ---------------------------------------------------------------------------

void TQUORListViewActions::SetFavouriteFromMenu(TQUORBaseListItem* item, bool favourite) {
    TListviewActionConfig& c = Config();
    if (c.OnSetFavourite) c.OnSetFavourite(fView.ActionSender(), item, favourite);
    TQUORBaseListItem* before = fView.Selected();
    if (item->Parent())
        item->Parent()->SetFavourite(favourite);
    else if (item->OnlyFavourite())
        fView.Items()->Delete(item);
    else
        item->SetFavourite(favourite);
    // The old selection may have been deleted above, so its pointer is only compared and not
    // followed.
    if (TQUORBaseListItem* now = fView.Selected(); now != before) fView.SelectionChangedByMenu(now);
}

// Rebuilds the menu from scratch for the present state and selection. An action appears only if it
// has a caption and is valid now, so an empty caption is the way to hide one.
void TQUORListViewActions::FillContextMenu(TPopupMenu* popup) {
    TListviewActionConfig& c = Config();
    TMenuItem* menu = popup->Items();
    menu->Clear();
    const auto add = [&](const QString& caption, std::function<void()> run) {
        auto* entry = new TMenuItem(popup);
        entry->SetCaption(caption);
        entry->OnClick = [run = std::move(run)](TObject*) { run(); };
        menu->Add(entry);
        return entry;
    };
    const auto addSeparator = [&] { add(QStringLiteral("-"), [] {}); };
    TQUORBaseListItem* selected = fView.Selected();
    bool any = false;
    bool clipboardSeparated = false;
    for (int i = 0; i < kListviewActionCount; ++i) {
        const auto a = TBaseListviewActions(i);
        if (c.Captions[i].isEmpty() || !ActionIsValid(a, true)) continue;
        // Sets the clipboard group apart, which relies on those actions coming last in the enum.
        // Insert, delete and paste give two entries, a separator and paste; paste alone gets no
        // separator above it.
        if (a >= lva_CutClipboard && !clipboardSeparated) {
            if (any) addSeparator();
            clipboardSeparated = true;
        }
        add(c.Captions[i], [this, a] { RunAction(a); })->SetTag(i);
        any = true;
    }
    // The separator is held back until a later group really adds an entry, and is then drawn once
    // for the favourite and checkbox entries together, so none is left dangling.
    bool separatorPending = any;
    const auto separate = [&] {
        if (separatorPending) addSeparator();
        separatorPending = false;
    };
    TQUORBaseListItems* items = fView.Items();
    if (items && items->ShowFavourites() && selected) {
        // Removing a favourite can be refused by OnRemoveFromFavAllowed, and then no entry appears
        // at all. Adding one depends on AutoFavourites, which removal does not ask for.
        if (selected->Favourite()) {
            if (!c.OnRemoveFromFavAllowed || c.OnRemoveFromFavAllowed(selected)) {
                separate();
                add(T99("Von den Favoriten entfernen", 10458),
                    [this, selected] { SetFavouriteFromMenu(selected, false); });
            }
        } else if (fView.AutoFavourites()) {
            separate();
            add(T99("Zu den Favoriten hinzufügen", 10558), [this, selected] {
                SetFavouriteFromMenu(selected, true);
            })->SetTag(1);
        }
    }
    if (fView.Checkboxes() && !HideCheckAllMenuItems) {
        separate();
        add(T99("Alle markieren", 8593), [this] { CheckAll(true); });
        add(T99("Alle entmarkieren", 8594), [this] { CheckAll(false); });
        if (fView.MultiSelect() && fView.SelCount() > 1) {
            const auto checkSelected = [this](bool checked) {
                TQUORBaseListItems* list = fView.Items();
                fView.BeginUpdate();
                for (int i = 0; i < list->count(); ++i)
                    if (TQUORBaseListItem* it = list->GetItem(i); it && it->Selected())
                        it->SetChecked(checked);
                fView.EndUpdate();
            };
            add(T99("Gesamte Auswahl markieren", 15866), [checkSelected] { checkSelected(true); });
            add(T99("Gesamte Auswahl entmarkieren", 15867),
                [checkSelected] { checkSelected(false); });
        }
    }
    fView.AddAutoPopupItems(popup);
    if (fView.SelCount() == 1) fView.AddCadPopupItem(popup);
    // Called after the list's own entries so that the handler can see and change them; only the
    // developer entries below are added later.
    if (c.OnAutoPopup) c.OnAutoPopup(fView.ActionSender(), selected, popup);
    if (items && items->count() > 0 && DeveloperWarnings) {
        addSeparator();
        add(QStringLiteral("Liste ausdrucken"), [this] { fView.PrintList(); });
        addSeparator();
        add(QStringLiteral("Liste als Textdatei exportieren"), [this] { fView.ExportList(); });
    }
}

// ---- Keys -----------------------------------------------------------------------------------

bool TQUORListViewActions::KeyDown(int& key, TShiftState shift) {
    const auto runIfValid = [&](TBaseListviewActions a) {
        if (!ActionIsValid(a, true)) return;
        key = 0;
        RunAction(a);
    };
    switch (key) {
        case VK_RETURN:
            // During an insert loop Return is not claimed for editing.
            if (!fIsInInsertItemLoop && ActionIsValid(lva_Edit, true)) {
                key = 0;
                return true;
            }
            return false;
        case VK_SPACE: {
            TQUORBaseListItems* items = fView.Items();
            if (fView.MultiSelect()) {
                fView.BeginUpdate();
                // Each selected entry is flipped on its own, so a mixed selection swaps its marks
                // instead of becoming uniform.
                for (int i = 0; i < items->count(); ++i)
                    if (TQUORBaseListItem* it = items->GetItem(i); it && it->Selected())
                        it->SetChecked(!it->Checked());
                fView.EndUpdate();
            } else if (TQUORBaseListItem* s = fView.Selected(); s && !s->Invalid) {
                s->SetChecked(!s->Checked());
            }
            return false;
        }
        case VK_INSERT:
        case VK_F13:
            runIfValid(lva_Insert);
            return false;
        case VK_DELETE:
            runIfValid(lva_Delete);
            return false;
        default:
            break;
    }
    // Only plain Ctrl counts; with Shift or Alt added the key is left alone. Virtual key codes of
    // letters equal their capitals, hence the comparison with 'C'. A used key becomes 0, so at
    // most one of the three tests succeeds.
    if (shift.Contains(TShiftStateFlag::ssCtrl) && !shift.Contains(TShiftStateFlag::ssShift) &&
        !shift.Contains(TShiftStateFlag::ssAlt)) {
        if (key == 'C') runIfValid(lva_CopyClipboard);
        if (key == 'V') runIfValid(lva_PasteClipboard);
        if (key == 'X') runIfValid(lva_CutClipboard);
    }
    return false;
}

// Type-ahead: collects characters into a prefix and selects the next entry whose AutoGotoColumn
// begins with it, ignoring case. A pause of more than 500 ticks starts afresh: "m" and "a" 500
// apart search for "ma", 501 apart for "a". If nothing fits, the selection stays and the prefix
// keeps the character.
void TQUORListViewActions::KeyPress(int& key, uint64_t tick) {
    TListviewActionConfig& c = Config();
    if (!c.AutoGotoKey) return;
    if (tick - fLastGotoTick > 500) fGotoText.clear();
    fLastGotoTick = tick;
    const QChar typed(key);
    const QChar upper = typed.toUpper();
    if (key == 27) {
        fGotoText.clear();
        return;
    }
    // Only blanks, digits and the letters A to Z extend the prefix. Anything else, umlauts
    // included, is returned unconsumed, though it has already renewed the time stamp.
    const bool counts = key == ' ' || (key >= '0' && key <= '9') ||
                        (upper.unicode() >= 'A' && upper.unicode() <= 'Z');
    if (!counts) return;
    fGotoText += typed;
    key = 0;
    TQUORBaseListItems* items = fView.Items();
    const int count = items->count();
    TQUORBaseListItem* selected = fView.Selected();
    const int start = selected ? std::max(0, items->IndexOf(selected)) : 0;
    // Begins with the selected entry itself, so a longer prefix stays there while it still fits,
    // and wraps round: 5 entries from position 3 give 3, 4, 0, 1, 2. An empty list never reaches
    // the modulo.
    for (int n = 0; n < count; ++n) {
        TQUORBaseListItem* it = items->GetItem((start + n) % count);
        if (!it) continue;
        fView.ItemNeedData(it);
        if (!it->GetCol(c.AutoGotoColumn).startsWith(fGotoText, Qt::CaseInsensitive)) continue;
        // The prefix is saved and put back so that it survives whatever the selection change does
        // to it; otherwise the next character could start a new search.
        const QString kept = fGotoText;
        if (fView.MultiSelect()) fView.DeselectAll();
        fView.SetSelected(it);
        fGotoText = kept;
        return;
    }
}

// Finds the text anywhere in a column, not just at its start, after bringing both sides to the
// same upper-case, trimmed ANSI form. The search begins at the selected entry, so repeating it
// stays there. Unlike type-ahead, a miss clears the selection.
bool TQUORListViewActions::LookUp(const QString& text) {
    TListviewActionConfig& c = Config();
    const auto normal = [](const QString& s) { return UpperTrimDos(TextToAnsiBytes(s.toUpper())); };
    const QByteArray search = normal(text);
    TQUORBaseListItems* items = fView.Items();
    const int count = items->count();
    TQUORBaseListItem* selected = fView.Selected();
    const int start = selected ? std::max(0, items->IndexOf(selected)) : 0;
    for (int n = 0; n < count; ++n) {
        TQUORBaseListItem* it = items->GetItem((start + n) % count);
        if (!it) continue;
        fView.ItemNeedData(it);
        bool found = false;
        if (c.LookUpColumn >= 0) {
            found = normal(it->GetCol(c.LookUpColumn)).contains(search);
        } else {
            // A negative LookUpColumn searches all columns. The upper bound is inclusive because
            // column 0 comes on top of the subitems: 3 subitems give columns 0 to 3.
            for (int col = 0; col <= it->SubItems().Count() && !found; ++col)
                found = normal(it->GetCol(col)).contains(search);
        }
        if (found) {
            fView.SetSelected(it);
            fView.ItemMakeVisible(it, true);
            return true;
        }
    }
    fView.SetSelected(nullptr);
    return false;
}

// ---- Data clipboard actions ----------------------------------------------------------------

QString TQUORListViewActions::GetClipboardName() const {
    TListviewActionConfig& c = Config();
    return fView.ClipboardBaseName() + c.ClipboardID;
}

// Counts only entries stored under this list's own name. Since no accept handler is passed,
// entries that OnAutoPasteValid would admit from other lists do not show up here, unlike in
// PasteAcceptable.
bool TQUORListViewActions::HasClipboardEntries() {
    TQUORBaseListItems* items = fView.Items();
    if (!items) return false;
    bool found = false;
    DataClipboard::Walk(GetClipboardName(), items->KeyInfoSize(), nullptr, nullptr,
                        [&](int, const QString&, std::span<std::byte>, bool valid) {
                            found = valid;
                            return !found;
                        });
    return found;
}

std::vector<std::vector<std::byte>> TQUORListViewActions::GetClipboardEntries() {
    std::vector<std::vector<std::byte>> out;
    TQUORBaseListItems* items = fView.Items();
    if (!items) return out;
    DataClipboard::Walk(GetClipboardName(), items->KeyInfoSize(), nullptr, nullptr,
                        [&](int, const QString&, std::span<std::byte> entry, bool valid) {
                            // Copied byte by byte because Walk reuses its buffer for the next
                            // entry.
                            if (valid) out.emplace_back(entry.begin(), entry.end());
                            return true;
                        });
    return out;
}

void TQUORListViewActions::ClipboardCopy() {
    TQUORBaseListItems* items = fView.Items();
    std::vector<const void*> entries;
    for (int i = 0; i < items->count(); ++i)
        if (TQUORBaseListItem* it = items->GetItem(i); it && it->Selected())
            entries.push_back(it->KeyInfo());
    DataClipboard::Copy(GetClipboardName().left(255), items->KeyInfoSize(), entries);
}

// Adds one item per valid entry and fills it from the stored key info. Items added before the walk
// ends early, through the limit or a clipboard change, stay in the list.
void TQUORListViewActions::ClipboardPaste() {
    TListviewActionConfig& c = Config();
    TQUORBaseListItems* items = fView.Items();
    std::vector<TQUORBaseListItem*> pasted;
    bool stoppedAtLimit = false;
    fView.BeginUpdate();
    // Without c.OnAutoPasteValid only the first record that gives something counts.
    int recordWithEntries = -1;
    DataClipboard::Walk(
        GetClipboardName(), items->KeyInfoSize(), fView.ActionSender(), c.OnAutoPasteValid,
        [&](int record, const QString&, std::span<std::byte> entry, bool valid) {
            // Tested before validity, so the walk stops as soon as a second record begins. With
            // OnAutoPasteValid set, entries from several records may be pasted together.
            if (!c.OnAutoPasteValid && recordWithEntries >= 0 && record != recordWithEntries)
                return false;
            if (!valid) return true;
            if (c.MaxItems > 0 && items->count() >= c.MaxItems) {
                MessageDlgEx(NoMoreEntriesText(), mtInformation, {mbOK}, 0, mbOK);
                stoppedAtLimit = true;
                return false;
            }
            TQUORBaseListItem* item = items->Add();
            item->SetkeyInfo(entry.data());
            pasted.push_back(item);
            recordWithEntries = record;
            return true;
        });
    // Follows the limit message only if something was added. With MaxItems 5, 3 items and 4
    // entries, the third entry meets 5 >= 5 and the count reported is 2.
    if (stoppedAtLimit && !pasted.empty())
        MessageDlgEx(T99("Nur # Einträge wurden aus Zwischenablage eingefügt, da keine weiteren "
                         "hinzugefügt werden konnten.",
                         16862)
                         .replace(QLatin1Char('#'), QString::number(pasted.size())),
                     mtInformation, {mbOK}, 0, mbOK);
    fView.EndUpdate();
    if (!pasted.empty()) fView.DoChangeItems();
    if (c.AutoSelectPastedItems && !pasted.empty()) {
        for (TQUORBaseListItem* it : pasted) it->SetSelected(true);
        fView.SelectedRestore(pasted);
    }
}
