#pragma once
// One row of the framework's list view: caption and sub texts (with their DOS fallbacks),
// fixed-size Info and KeyInfo blocks, a key interface, per-column images, check marks and
// click handlers, colours, and where its preview drawing comes from. The rows live in a
// TQUORBaseListItems collection; the list view is reached only through TQUORListViewHost.
//
// Also here: the process-wide last-values store of the generated edit dialogs and the names of
// the list view actions.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "cad/files/QuorCadZip.Types.h"
#include "masterdata/core/st_base.types.h"
#include "platform/gfx/Graphics.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Classes.h"
#include "ui/lists/ListviewTypes.h"

class QWidget;
class TQUORBaseListItem;
class TQUORBaseListItems;
class tStammFileCadBase;

enum TItemColorStyle {
    ics_Default,
    ics_System,
    ics_Development,
    ics_DontShow,
    ics_Deleted,
    ics_Todo
};
enum TSortType { stColumn, stNone, stUser };
enum TQUORColumnType { ct_Unspecified, ct_Text, ct_Number, ct_Mixed };
enum TQUORColumnFirstSortDir { cs_Unspecified, cs_Up, cs_Down };

// The text colour of each entity style (the master-data files give their entries the same).
TColor EntityStyleColours(TItemColorStyle style);

// A master-data object a row may carry; the master data derives its objects from it.
class TQuorBaseStmObject : public TObject {
public:
    virtual void Assign(const TQuorBaseStmObject& source) = 0;
};

// What a row shows its preview with (the preview panel implements it).
class TQUORPreviewTarget {
public:
    virtual ~TQUORPreviewTarget() = default;
    using TCadTable = std::shared_ptr<std::vector<QStringList>>;
    virtual void SetCadTable(const TCadTable& table) = 0;
    virtual bool HasCadTable() const = 0;
    virtual void SetDontBanEntLayer(bool value) = 0;
    virtual void SetCadAndTextlines(const QString& cadPath, const QString& cadText, int layer) = 0;
    virtual void SetText(const QStringList& lines, bool withCadTable) = 0;
    virtual void LoadFromFileOrZip(const QString& name) = 0;
    virtual void SetNoPreview() = 0;
    virtual void LoadFromCadStreamWithText(TStream& stream, const QString& cadText, int height) = 0;
    // Which parts of the panel are shown.
    virtual void CheckVisible(bool cad, bool memo) = 0;
};

// What the rows and their collection ask of the list view that shows them. Every call is
// made only when the collection has a list view. None of them may read count or GetItem of
// the collection: the view paints from its own row count.
class TQUORListViewHost {
public:
    virtual ~TQUORListViewHost() = default;
    virtual QString Name() const = 0;
    virtual QPoint ItemPosition(TQUORBaseListItem* item) = 0;
    virtual void ItemMakeVisible(TQUORBaseListItem* item, bool partialOK) = 0;
    virtual void ItemUpdate(TQUORBaseListItem* item) = 0;
    virtual void ShowItemPreview(TQUORBaseListItem* item) = 0;
    virtual bool EditItemDlg(TQUORBaseListItem* item, bool insert) = 0;
    virtual void ItemDeleted(TQUORBaseListItem* item) = 0;
    // The row's check mark changed: OnChange (ctState) and, when allowed, OnChangeChecked.
    virtual void ItemCheckedChanged(TQUORBaseListItem* item) = 0;
    virtual bool MultiSelect() const = 0;
    virtual bool HasItemNeedData() const = 0;
    virtual void ItemNeedData(TQUORBaseListItem* item) = 0;
    // The selected rows of a multi-select view, and selecting them again after a sort.
    virtual std::vector<TQUORBaseListItem*> SelectedSave() = 0;
    virtual void SelectedRestore(const std::vector<TQUORBaseListItem*>& rows) = 0;
    virtual void ClearSelection() = 0;
    virtual int ColumnCount() const = 0;
    // The comparison of the column's edit handler when it offers one.
    virtual std::function<int(TQUORBaseListItem*, TQUORBaseListItem*)> ColumnSortCompare(
        int column) = 0;
    virtual int FirstColumnWidth() const = 0;
    virtual int TextHeight() const = 0;
    // In-place editing: the view's form calls abortEdit before its own close handler until
    // the hook is taken away again; the editor is parented, shown and focused.
    virtual void HookFormClose(std::function<void()> abortEdit) = 0;
    virtual void UnhookFormClose() = 0;
    virtual void ShowEditor(QWidget* editor) = 0;
    virtual void FocusView() = 0;
    virtual void SelectItem(TQUORBaseListItem* item) = 0;
};

using TQuorColumnHotspotEvent = std::function<void(TObject* sender, int column)>;
using TQuorListItemCloneKeyInfoEvent = std::function<void(const void* source, void* dest)>;
using TQUORListItemEditBeginEvent =
    std::function<void(TQUORListViewHost* sender, QWidget*& edit, const QRect& r,
                       TQUORBaseListItem* item, int column)>;
using TQUORListItemEditEndEvent =
    std::function<void(TQUORListViewHost* sender, QWidget*& edit, TQUORBaseListItem* item,
                       bool abort, int column, bool& deleteItem)>;
using TItemNotifyCallback = std::function<void(TQUORBaseListItem* item)>;

// The sub texts of a row: a list of texts that tells its row when it changes.
class TListItemTexts {
public:
    int Count() const { return int(fItems.size()); }
    const QString& Strings(int i) const { return fItems.at(size_t(i)); }
    const QString& operator[](int i) const { return fItems[size_t(i)]; }
    void SetStrings(int i, const QString& s);
    int Add(const QString& s);
    void Delete(int i);
    void Clear();
    void Assign(const QStringList& list);
    QStringList ToStringList() const { return QStringList(fItems.begin(), fItems.end()); }

private:
    friend class TQUORBaseListItem;
    void Changed() {
        if (fOnChange && fUpdating == 0) fOnChange();
    }
    std::vector<QString> fItems;
    std::function<void()> fOnChange;
    int fUpdating = 0;
};

class TQUORBaseListItem : public TObject {
public:
    TQUORBaseListItem(TQUORBaseListItems* owner, int infoSize, int keyInfoSize);
    TQUORBaseListItem(const TQUORBaseListItem&) = delete;
    TQUORBaseListItem& operator=(const TQUORBaseListItem&) = delete;
    ~TQUORBaseListItem() override;

    // ---- Texts
    const QString& Text() const { return FText; }
    void SetText(const QString& v);
    const QString& Caption() const { return FText; }
    void SetCaption(const QString& v) { SetText(v); }
    const QString& TextDos() const { return FTextDos; }
    void SetTextDos(const QString& v);
    const QString& CaptionDos() const { return FTextDos; }
    void SetCaptionDos(const QString& v) { SetTextDos(v); }
    const QString& RightText() const { return FRightText; }
    void SetRightText(const QString& v);
    TListItemTexts& SubItems() { return FSubItems; }
    const TListItemTexts& SubItems() const { return FSubItems; }
    TListItemTexts& SubItemsDos() { return FSubItemsDos; }
    const TListItemTexts& SubItemsDos() const { return FSubItemsDos; }
    TStringList& TextPreview() { return FTextPreview; }
    int ColCount() const { return FSubItems.Count(); }
    void SetColCount(int n);
    // Column 0 is the caption; DOS texts stand in for empty ones; beyond the texts "".
    virtual QString GetCol(int index) const;

    // ---- Per column
    void SetColumnChecked(int index, bool value);
    bool GetColumnChecked(int index) const { return GetColumnCheckedByte(index) == 1; }
    uint8_t GetColumnCheckedByte(int index) const;
    void SetImageindex(int index, int value);
    int GetImageIndex(int index) const;
    void SetOnColumnHotspot(int index, TQuorColumnHotspotEvent value);
    TQuorColumnHotspotEvent GetOnColumnHotspot(int index) const;

    // ---- Blocks and keys
    int InfoSize() const { return FInfoSize; }
    int KeyInfoSize() const { return FKeyInfoSize; }
    const uint8_t* Info() const { return reinterpret_cast<const uint8_t*>(FInfo.constData()); }
    const uint8_t* KeyInfo() const {
        return reinterpret_cast<const uint8_t*>(FKeyInfo.constData());
    }
    void GetInfo(void* e) const;
    void SetInfo(const void* e);
    void GetKeyInfo(void* e) const;
    void SetkeyInfo(const void* e);
    virtual void CloneKeyInfo(const void* source, void* dest) const;
    void SetKeyInterface(std::shared_ptr<void> iface) { fInterfacePtr = std::move(iface); }
    const std::shared_ptr<void>& GetKeyInterface() const { return fInterfacePtr; }

    // ---- Article references ("K:" and the number)
    TStringList& Refs() { return FRefs; }
    void AddKfmRef(const QString& nummer);
    bool IsKfmRef(int index) const;
    QString GetKfmRef(int index) const;

    // ---- Colours and styles
    TItemColorStyle ColorStyle() const { return FColorStyle; }
    void SetColorStyle(TItemColorStyle v);
    TEntStyle GetEntStyle() const;
    void SetEntStyle(const TEntStyle& style);
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { FColor = v; }
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles v) { FFontStyle = v; }
    bool ParentStyles() const { return FParentStyles; }
    void SetParentStyles(bool v) { FParentStyles = v; }
    bool ParentBkgColor() const { return FParentBkgColor; }
    TColor BkgColor() const { return FBkgColor; }
    void SetBkgColor(TColor v) {
        FBkgColor = v;
        FParentBkgColor = false;
    }

    // ---- State
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    bool Selected() const;
    void SetSelected(bool v);
    bool Focused() const { return Selected(); }
    void SetFocused(bool v) { SetSelected(v); }
    bool Checked() const { return FChecked; }
    void SetChecked(bool v);
    bool HardSelected() const { return FHardSelected; }
    void SetHardSelected(bool v);
    bool Favourite() const { return FFavourite; }
    void SetFavourite(bool v);
    bool OnlyFavourite() const { return FOnlyFavourite; }
    void SetOnlyFavourite(bool v) {
        FOnlyFavourite = v;
        if (v) FFavourite = true;
    }
    bool Changed() const { return FChanged; }
    void SetChanged(bool v) { FChanged = v; }
    bool Editing() const { return FEditing; }
    TQUORBaseListItems* Owner() const { return FOwner; }
    int Index() const;
    QRect ItemRect() const;
    QPoint POsition() const;
    QPoint OwnPOsition() const { return POsition(); }

    TObject* InfoObject() const { return FInfoObject; }
    void SetInfoObject(TObject* o);
    TQuorBaseStmObject* StmObject() const { return FStmObject; }
    void SetStmObject(TQuorBaseStmObject* o);
    const TQUORPreviewTarget::TCadTable& CadTable() const { return FCadTable; }
    void SetCadTable(TQUORPreviewTarget::TCadTable t) { FCadTable = std::move(t); }
    ICadSearchInfoPtr CadSearchRec;

    // ---- Editing and the list view
    void BeginEdit();
    void EndEdit(bool abort);
    bool EditAlt();
    bool EditDialog();
    void Update();
    void UpdatePreview();
    void MakeVisible(bool partialOK);
    void DrawToPreview(TQUORPreviewTarget& p);
    // Copies another row (see the field list in the source); a null source is ignored.
    void Assign(const TQUORBaseListItem* source);

    // Plain fields.
    bool IsMultiSelectPlaceholder = false;
    bool InUpdate = false;
    bool Temporary = false;
    bool InList = false;
    QString DisplayCaption;
    QString CadPath;
    int CadLayer = 0;
    QString CadText;
    // The master-data file whose drawing archive holds the row's drawing.
    tStammFileCadBase* StammfileForCad = nullptr;
    QString Preview;
    int Group = 0;
    QString Infotext;
    bool Invalid = false;
    bool Highlighted = false;
    QString Value;
    bool CanEdit = false;
    bool IsHeadLine = false;
    bool FullRow = false;
    bool IsEmpty = false;
    int Tag = 0;
    int Tag2 = 0;
    uint8_t BitIndex = 0;
    bool BitIsNegative = false;
    void* Data = nullptr;
    QString Hint;
    TQUORBaseListItem* Parent = nullptr;
    bool AllowUnCheck = true;
    bool OwnsObject = false;
    TQuorListItemCloneKeyInfoEvent OnCloneKeyInfo;
    TQUORListItemEditBeginEvent OnEditBegin;
    TQUORListItemEditEndEvent OnEditEnd;
    TItemNotifyCallback OnCangeKeyInfo;

private:
    friend class TQUORBaseListItems;
    TQUORListViewHost* View() const;
    void ReportChange();
    void SubItemsChanged();
    void FreeEditor();

    TQUORBaseListItems* FOwner;
    int FInfoSize;
    int FKeyInfoSize;
    QByteArray FInfo;
    QByteArray FKeyInfo;
    std::shared_ptr<void> fInterfacePtr;
    QString FText, FTextDos, FRightText;
    TListItemTexts FSubItems, FSubItemsDos;
    TStringList FTextPreview;
    TStringList FRefs;
    TQUORPreviewTarget::TCadTable FCadTable;
    TColor FColor = clBlack;
    TItemColorStyle FColorStyle = ics_Default;
    TFontStyles FFontStyle;
    bool FParentStyles = true;
    bool FParentBkgColor = true;
    TColor FBkgColor = clWhite;
    bool FVisible = true;
    bool FChecked = false;
    bool FHardSelected = false;
    bool FFavourite = false;
    bool FOnlyFavourite = false;
    bool FChanged = false;
    bool FEditing = false;
    TObject* FInfoObject = nullptr;
    TQuorBaseStmObject* FStmObject = nullptr;
    std::vector<int> FImageIndex;
    std::vector<uint8_t> FColumnChecked;
    std::vector<TQuorColumnHotspotEvent> FOnColumnHotspot;
    QWidget* FEdit = nullptr;
};

// The last values of the generated edit dialogs, by form name "." control name. Each block
// remembers its size: asking for more than was stored answers none.
void* SetLastStore(const QString& form, const QString& control, int size, const void* values);
void* GetLastStore(const QString& form, const QString& control, int size);
void DeleteLastStore(const QString& form, const QString& control);
void ClearAllLastStores();

// "Insert", "Edit", "Delete", "Copy", "CutClipboard", "CopyClipboard", "PasteClipboard".
QString GetListviewActionName(TBaseListviewActions action);
