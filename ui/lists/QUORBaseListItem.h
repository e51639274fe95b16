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
#include <new>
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

// The sub texts of a row: a list of texts that tells its row when it changes. A row's two lists
// (texts and DOS texts) always have one length; texts beyond what was stored read empty.
class TListItemTexts {
public:
    TListItemTexts(const TListItemTexts&) = delete;
    TListItemTexts& operator=(const TListItemTexts&) = delete;

    int Count() const;
    // Raise std::out_of_range outside 0..Count-1.
    const QString& Strings(int i) const;
    const QString& operator[](int i) const { return Strings(i); }
    void SetStrings(int i, const QString& s);
    int Add(const QString& s);
    void Delete(int i);
    void Clear();
    void Assign(const QStringList& list);
    QStringList ToStringList() const;

private:
    friend class TQUORBaseListItem;
    struct Pair;
    explicit TListItemTexts(Pair* pair) : fPair(pair) {}
    // The lists of a row that has no sub texts.
    static const Pair& None();
    void Changed();
    void SetLength(int n);

    std::vector<QString> fItems;  // no longer than Count
    Pair* fPair;
};

// A row's two lists of sub texts.
struct TListItemTexts::Pair {
    explicit Pair(TQUORBaseListItem* r) : texts(this), dos(this), row(r) {}
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
    TListItemTexts texts, dos;
    TQUORBaseListItem* row;
    int count = 0;  // of both lists
    int updating = 0;
};

class TQUORBaseListItem : public TObject {
public:
    TQUORBaseListItem(TQUORBaseListItems* owner, int infoSize, int keyInfoSize);
    TQUORBaseListItem(const TQUORBaseListItem&) = delete;
    TQUORBaseListItem& operator=(const TQUORBaseListItem&) = delete;
    ~TQUORBaseListItem() override;

    // Rows are made by their collection, in its row store (TRowStore): a million rows are a few
    // dozen allocations, and a list of the rows in the order they were made keeps no pointers.
    static void* operator new(std::size_t size, TQUORBaseListItems& owner);
    static void* operator new(std::size_t size) = delete;
    // Gives the row's slot back to its collection's store.
    static void operator delete(TQUORBaseListItem* p, std::destroying_delete_t) noexcept;
    // A row whose constructor raised.
    static void operator delete(void* p, TQUORBaseListItems& owner) noexcept;

    // ---- Texts
    const QString& Text() const { return fBody ? fBody->text : NoText(); }
    void SetText(const QString& v);
    const QString& Caption() const { return Text(); }
    void SetCaption(const QString& v) { SetText(v); }
    const QString& TextDos() const;
    void SetTextDos(const QString& v);
    const QString& CaptionDos() const { return TextDos(); }
    void SetCaptionDos(const QString& v) { SetTextDos(v); }
    const QString& RightText() const;
    void SetRightText(const QString& v);
    TListItemTexts& SubItems();
    const TListItemTexts& SubItems() const;
    TListItemTexts& SubItemsDos();
    const TListItemTexts& SubItemsDos() const;
    TStringList& TextPreview();
    int ColCount() const { return SubItems().Count(); }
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
    int InfoSize() const { return fBody && fBody->blocks ? fBody->blocks->infoSize : 0; }
    int KeyInfoSize() const { return fBody && fBody->blocks ? fBody->blocks->keyInfoSize : 0; }
    const uint8_t* Info() const;
    const uint8_t* KeyInfo() const;
    void GetInfo(void* e) const;
    void SetInfo(const void* e);
    void GetKeyInfo(void* e) const;
    void SetkeyInfo(const void* e);
    virtual void CloneKeyInfo(const void* source, void* dest) const;
    void SetKeyInterface(std::shared_ptr<void> iface);
    const std::shared_ptr<void>& GetKeyInterface() const;

    // ---- Article references ("K:" and the number)
    TStringList& Refs();
    void AddKfmRef(const QString& nummer);
    bool IsKfmRef(int index) const;
    QString GetKfmRef(int index) const;

    // ---- Colours and styles
    TItemColorStyle ColorStyle() const {
        return fBody ? TItemColorStyle(fBody->colorStyle) : ics_Default;
    }
    void SetColorStyle(TItemColorStyle v);
    TEntStyle GetEntStyle() const;
    void SetEntStyle(const TEntStyle& style);
    TColor Color() const { return fBody ? fBody->color : clBlack; }
    void SetColor(TColor v);
    TFontStyles FontStyle() const { return TFontStyles::FromBits(fBody ? fBody->fontStyle : 0); }
    void SetFontStyle(TFontStyles v);
    bool ParentStyles() const { return FParentStyles; }
    void SetParentStyles(bool v) { FParentStyles = v; }
    bool ParentBkgColor() const { return FParentBkgColor; }
    TColor BkgColor() const;
    void SetBkgColor(TColor v);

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

    TObject* InfoObject() const;
    void SetInfoObject(TObject* o);
    TQuorBaseStmObject* StmObject() const;
    void SetStmObject(TQuorBaseStmObject* o);
    const TQUORPreviewTarget::TCadTable& CadTable() const;
    void SetCadTable(TQUORPreviewTarget::TCadTable t);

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

    // ---- Fields few rows set: each reads its default until set (an empty text, an unassigned
    // event, null, 0).
    const QString& DisplayCaption() const;
    void SetDisplayCaption(const QString& v);
    const QString& CadPath() const;
    void SetCadPath(const QString& v);
    const QString& CadText() const;
    void SetCadText(const QString& v);
    const QString& Preview() const;
    void SetPreview(const QString& v);
    const QString& Infotext() const;
    void SetInfotext(const QString& v);
    const QString& Value() const;
    void SetValue(const QString& v);
    const QString& Hint() const;
    void SetHint(const QString& v);
    const TQuorListItemCloneKeyInfoEvent& OnCloneKeyInfo() const;
    void SetOnCloneKeyInfo(TQuorListItemCloneKeyInfoEvent v);
    const TQUORListItemEditBeginEvent& OnEditBegin() const;
    void SetOnEditBegin(TQUORListItemEditBeginEvent v);
    const TQUORListItemEditEndEvent& OnEditEnd() const;
    void SetOnEditEnd(TQUORListItemEditEndEvent v);
    const TItemNotifyCallback& OnCangeKeyInfo() const;
    void SetOnCangeKeyInfo(TItemNotifyCallback v);
    // The master-data file whose drawing archive holds the row's drawing.
    tStammFileCadBase* StammfileForCad() const;
    void SetStammfileForCad(tStammFileCadBase* v);
    int CadLayer() const;
    void SetCadLayer(int v);
    TQUORBaseListItem* Parent() const;
    void SetParent(TQUORBaseListItem* v);
    // The search key of the row's drawing: a row starts with a fresh one, made when first asked
    // for; PeekCadSearchRec answers null for a fresh one (whose answers are all defaults).
    const ICadSearchInfoPtr& CadSearchRec() const;
    void SetCadSearchRec(ICadSearchInfoPtr v);
    ICadSearchInfo* PeekCadSearchRec() const;

private:
    friend class TQUORBaseListItems;
    friend class TListItemTexts;
    struct Blocks {
        int infoSize;
        int keyInfoSize;
        uint8_t* Info() { return reinterpret_cast<uint8_t*>(this + 1); }
        uint8_t* KeyInfo() { return Info() + std::max(infoSize, 0); }
    };
    struct BlocksFree {
        void operator()(Blocks* b) const;
    };
    struct Rare;
    // All a row has beyond its plain fields (the caption, the sub texts, the blocks, the colour
    // and font, the rare part), made when the first of them is set: a long list's rows that are
    // only tagged when added get theirs when first painted, and until then each reads its
    // default. The sub texts are part of it, and it comes from the heap like the texts it holds,
    // which then mostly lie beside it: a sort or a filter reads them for every row.
    struct Body {
        explicit Body(TQUORBaseListItem* row);
        ~Body();
        Body(const Body&) = delete;
        Body& operator=(const Body&) = delete;

        QString text;
        TListItemTexts::Pair texts;
        std::unique_ptr<Blocks, BlocksFree> blocks;  // Info then KeyInfo
        std::unique_ptr<Rare> rare;
        TColor color = clBlack;
        uint8_t colorStyle = ics_Default;
        uint8_t fontStyle = 0;
    };
    static const QString& NoText();
    TQUORListViewHost* View() const;
    void ReportChange();
    void SubItemsChanged();
    void FreeEditor();
    void MakeBlocks(int infoSize, int keyInfoSize);
    Body& BodyFields();
    Rare* RarePart() const { return fBody ? fBody->rare.get() : nullptr; }
    TListItemTexts::Pair* TextsPart() const { return fBody ? &fBody->texts : nullptr; }
    Blocks* BlocksPart() const { return fBody ? fBody->blocks.get() : nullptr; }
    TListItemTexts::Pair& Texts();
    Rare& RareFields();

    TQUORBaseListItems* FOwner;
    std::unique_ptr<Body> fBody;

public:
    // Plain fields.
    void* Data = nullptr;
    int Group = 0;
    int Tag = 0;
    int Tag2 = 0;

    bool IsMultiSelectPlaceholder : 1 = false;
    bool InUpdate : 1 = false;
    bool Temporary : 1 = false;
    bool InList : 1 = false;
    bool Invalid : 1 = false;
    bool Highlighted : 1 = false;
    bool CanEdit : 1 = false;
    bool IsHeadLine : 1 = false;
    bool FullRow : 1 = false;
    bool IsEmpty : 1 = false;
    bool BitIsNegative : 1 = false;
    bool AllowUnCheck : 1 = true;
    bool OwnsObject : 1 = false;

private:
    bool FParentStyles : 1 = true;
    bool FParentBkgColor : 1 = true;
    bool FVisible : 1 = true;
    bool FChecked : 1 = false;
    bool FHardSelected : 1 = false;
    bool FFavourite : 1 = false;
    bool FOnlyFavourite : 1 = false;
    bool FChanged : 1 = false;
    bool FEditing : 1 = false;

public:
    uint8_t BitIndex = 0;
};

// The last values of the generated edit dialogs, by form name "." control name. Each block
// remembers its size: asking for more than was stored answers none.
void* SetLastStore(const QString& form, const QString& control, int size, const void* values);
void* GetLastStore(const QString& form, const QString& control, int size);
void DeleteLastStore(const QString& form, const QString& control);
void ClearAllLastStores();

// "Insert", "Edit", "Delete", "Copy", "CutClipboard", "CopyClipboard", "PasteClipboard".
QString GetListviewActionName(TBaseListviewActions action);
