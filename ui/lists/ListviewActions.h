#pragma once
// ListviewActions: the seven standard row actions of the list view (insert, edit, delete,
// copy; cut, copy and paste through the process-wide data clipboard): when each is possible,
// how it runs (the caller's events or the built-in behaviour), the buttons and menu items that
// follow their states, the generated context menu, the action keys, type-ahead and look-up.
// The list view holds one TQUORListViewActions and answers what it asks through
// TListviewActionView, so the rules can be driven without a window.
//
// The data clipboard lives for the whole process: records of 260 bytes (a short-string name
// and the handle of an array of copied KeyInfo blocks); a copy replaces what it held.

#include <QString>
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/rtl/ShortString.h"
#include "platform/vcl/Keys.h"
#include "ui/lists/ListviewTypes.h"

class TMenuItem;
class TPopupMenu;
class TComponent;
class TControl;
class TObject;
class TQUORBaseListItem;
class TQUORBaseListItems;

// ---- The data clipboard --------------------------------------------------------------------

// One record of the data clipboard as it lies in the clipboard's array.
#pragma pack(push, 1)
struct TDataClipboardRecord {
    ShortString<255> Name;
    // Handle of the entry array in the clipboard's table (0: none).
    uint32_t Entries = 0;
};
#pragma pack(pop)
static_assert(sizeof(TDataClipboardRecord) == 260);

// Decides whether one clipboard entry may be pasted (Sender, clipboard name, entry, valid).
using TPasteValidEvent = std::function<void(TObject* sender, const QString& clipboardName,
                                            std::span<std::byte> entry, bool& valid)>;

namespace DataClipboard {
// Replaces the clipboard's content by one record named name (cut to 255 ANSI characters)
// holding the entries, each entrySize bytes.
void Copy(const QString& name, int entrySize, const std::vector<const void*>& entries);
// Frees every record.
void Clear();
int RecordCount();
// Walks the entries of every record whose entry size is entrySize: the default answer is
// the name match (ignoring case), which accept may change; without accept a record of another
// name is skipped. visit (record number from 1) returns false to stop; a copy into the
// clipboard meanwhile ends the walk. Answers how many entries were accepted.
int Walk(const QString& name, int entrySize, TObject* sender, const TPasteValidEvent& accept,
         const std::function<bool(int record, const QString& recordName, std::span<std::byte> entry,
                                  bool valid)>& visit);
}  // namespace DataClipboard

using TItemNotifyEvent = std::function<void(TObject* sender, TQUORBaseListItem* item)>;
using TActionValidEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                             TBaseListviewActions action, bool& valid)>;
using TAutoPopupEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, TPopupMenu* popupMenu)>;
using TItemSetFavouriteEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, bool& favourite)>;
using TQUORListViewCaptionForDeletion = std::function<QString(TQUORBaseListItem* item)>;
using TQuorListViewRemoveItemFromFavAllowed = std::function<bool(TQUORBaseListItem* item)>;
using TActionNotifyEvent = std::function<void(TObject* sender)>;

// Shared with the tree list view: the default captions of the actions, translated.
std::array<QString, kListviewActionCount> DefaultListviewActionCaptions();

// What a list view sets for its actions: the built-in behaviours, limits and the events.
struct TListviewActionConfig {
    std::array<QString, kListviewActionCount> Captions = DefaultListviewActionCaptions();
    bool DontChange = false;
    bool AutoItemEdit = false;
    bool AutoItemClipboard = false;
    bool InsertItemLoop = false;
    bool DeleteRequest = true;
    bool ShowItemCaptionOnDelete = true;
    bool DontChangeFocus = false;
    bool AutoSelectPastedItems = false;
    bool AutoGotoKey = false;
    int AutoGotoColumn = 0;
    int LookUpColumn = 0;
    int MaxItems = 0;
    QString ClipboardID;

    TActionNotifyEvent OnInsertAction;
    TItemNotifyEvent OnEditAction, OnDeleteAction, OnCopyAction, OnCutClipboard, OnCopyClipboard;
    TActionNotifyEvent OnPasteClipboard;
    TActionValidEvent OnActionValid;
    TAutoPopupEvent OnAutoPopup;
    TPasteValidEvent OnAutoPasteValid;
    TItemSetFavouriteEvent OnSetFavourite;
    TQUORListViewCaptionForDeletion OnCaptionForDeletion;
    TQuorListViewRemoveItemFromFavAllowed OnRemoveFromFavAllowed;
    TActionNotifyEvent OnUpdateButtons;
};

// ---- What the actions ask of their list view ------------------------------------------------

class TListviewActionView {
public:
    virtual ~TListviewActionView() = default;
    // The list view itself: the Sender of the events and the control of the action log.
    virtual TComponent* ActionSender() = 0;
    virtual bool ActionEnabled() const = 0;
    virtual bool Aktiv() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool MultiSelect() const = 0;
    // The platform selection count with multi-select, else 1 or 0.
    virtual int SelCount() = 0;
    virtual TQUORBaseListItem* Selected() = 0;
    virtual TQUORBaseListItems* Items() = 0;
    // The control's name; on a form the form's class name, ":" and the name.
    virtual QString ClipboardBaseName() const = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;
    // The platform item list's own update bracket.
    virtual void BeginPlatformUpdate() = 0;
    virtual void EndPlatformUpdate() = 0;
    virtual void DoChangeItems() = 0;
    virtual void DeselectAll() = 0;
    // The item becomes the selection (null clears it).
    virtual void SetSelected(TQUORBaseListItem* item) = 0;
    // The platform selection becomes exactly these rows.
    virtual void SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) = 0;
    // The platform's change notification for the row.
    virtual void ItemChangeNotify(TQUORBaseListItem* item) = 0;
    virtual void ItemNeedData(TQUORBaseListItem* item) = 0;
    virtual void ItemMakeVisible(TQUORBaseListItem* item, bool partialOK) = 0;
    virtual bool EditSelectedDlg() = 0;
    virtual bool InsertItemDlg() = 0;
    // Takes the focus when the control and its parents are visible and it is enabled.
    virtual void TakeFocus() = 0;
    // Entries the view adds to its generated menu (none by default), and the CAD entry.
    virtual void AddAutoPopupItems(TPopupMenu*) {}
    virtual void AddCadPopupItem(TPopupMenu*) {}
    // The platform OnSelectItem after the favourites entry changed the selection.
    virtual void SelectionChangedByMenu(TQUORBaseListItem*) {}
    // Printing and export of the whole list (the developer entries of the menu).
    virtual void PrintList() {}
    virtual void ExportList() {}
    virtual bool Checkboxes() const { return false; }
    virtual bool AutoFavourites() const { return false; }
    // Tells the view when the bound button or menu item goes (ComponentRemoved).
    virtual void WatchComponent(TComponent*) {}
    // The settings, captions and events the actions follow.
    virtual TListviewActionConfig& ActionConfig() = 0;
};

// Hides the menus of "Alle markieren" and its kin in every list (off).
extern bool HideCheckAllMenuItems;

class TQUORListViewActions {
public:
    explicit TQUORListViewActions(TListviewActionView& view);
    ~TQUORListViewActions();
    TQUORListViewActions(const TQUORListViewActions&) = delete;
    TQUORListViewActions& operator=(const TQUORListViewActions&) = delete;

    bool ActionIsValid(TBaseListviewActions action, bool withSelected);
    bool ActionIsPresent(TBaseListviewActions action) { return ActionIsValid(action, false); }
    void RunAction(TBaseListviewActions action);
    bool ActionRunning(TBaseListviewActions action) const { return fRunning[action]; }
    // Enables every bound button and menu item by its action's state.
    void UpdateActionControls();

    // A bound button or menu item runs its action and follows its state.
    TControl* Button(TBaseListviewActions a) const { return fButtons[a]; }
    void SetButton(TBaseListviewActions a, TControl* button);
    TMenuItem* MenuItem(TBaseListviewActions a) const { return fMenus[a]; }
    void SetMenuItem(TBaseListviewActions a, TMenuItem* item);
    // A bound button or menu item is being freed.
    void ComponentRemoved(TComponent* component);

    // The generated context menu for the selected item: the valid actions, favourites, check
    // all, the view's own entries, OnAutoPopup, and for developers print and export.
    void FillContextMenu(TPopupMenu* popup);

    // The view's KeyDown after its platform handling: Enter (through the edit timer the view
    // runs; answered true), Space, Insert/F13, Delete, Ctrl+C/V/X. Answers whether Enter
    // should start the delayed edit.
    bool KeyDown(int& key, TShiftState shift);
    // Type-ahead (with AutoGotoKey): tick is the system tick count in milliseconds.
    void KeyPress(int& key, uint64_t tick);
    bool LookUp(const QString& text);

    // The data clipboard.
    QString GetClipboardName() const;
    bool HasClipboardEntries();
    // Copies (KeyInfo size bytes each) of every matching entry.
    std::vector<std::vector<std::byte>> GetClipboardEntries();
    void ClipboardCopy();
    void ClipboardPaste();

    void CheckAll(bool checked);
    void AbortInsertItemLoop() { fAbortInsertItemLoop = true; }
    bool InsertItemLoopAborted() const { return fAbortInsertItemLoop; }
    bool IsInInsertItemLoop() const { return fIsInInsertItemLoop; }
    TQuorListViewMultiDeleteInfo MultideleteInfo() const { return fMultideleteInfo; }

    TListviewActionConfig& Config() const { return fView.ActionConfig(); }

private:
    bool PasteAcceptable();
    void InsertAction();
    void DeleteAction();
    void DeleteOne(TQUORBaseListItem* item);
    void SelectAt(int index);
    void SetFavouriteFromMenu(TQUORBaseListItem* item, bool favourite);

    TListviewActionView& fView;
    std::array<bool, kListviewActionCount> fRunning{};
    std::array<TControl*, kListviewActionCount> fButtons{};
    std::array<TMenuItem*, kListviewActionCount> fMenus{};
    bool fAbortInsertItemLoop = false;
    bool fIsInInsertItemLoop = false;
    TQuorListViewMultiDeleteInfo fMultideleteInfo = lmvd_none;
    QString fGotoText;
    uint64_t fLastGotoTick = 0;
};
