#include "ui/lists/QUORBaseListItem.h"

#include <QCoreApplication>
#include <QHash>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "cad/files/StammFileCadBase.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "ui/lists/QUORBaseListItems.h"

TColor EntityStyleColours(TItemColorStyle style) {
    switch (style) {
        case ics_Default:
            return clBlack;
        case ics_System:
            return clTeal;
        case ics_Development:
            return clRed;
        case ics_DontShow:
            return clGray;
        case ics_Deleted:
            return clSilver;
        case ics_Todo:
            return clRed;
    }
    return clBlack;
}

// ---- Sub texts ---------------------------------------------------------------------------------

void TListItemTexts::SetStrings(int i, const QString& s) {
    fItems.at(size_t(i)) = s;
    Changed();
}

int TListItemTexts::Add(const QString& s) {
    fItems.push_back(s);
    Changed();
    return Count() - 1;
}

void TListItemTexts::Delete(int i) {
    if (i < 0 || i >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    fItems.erase(fItems.begin() + i);
    Changed();
}

void TListItemTexts::Clear() {
    if (fItems.empty()) return;
    fItems.clear();
    Changed();
}

void TListItemTexts::Assign(const QStringList& list) {
    fItems.assign(list.begin(), list.end());
    Changed();
}

// ---- Row ---------------------------------------------------------------------------------------

TQUORBaseListItem::TQUORBaseListItem(TQUORBaseListItems* owner, int infoSize, int keyInfoSize)
    : CadSearchRec(std::make_shared<TCadSearchInfo>()),
      FOwner(owner),
      FInfoSize(infoSize),
      FKeyInfoSize(keyInfoSize) {
    if (infoSize > 0) FInfo = QByteArray(infoSize, '\0');
    if (keyInfoSize > 0) FKeyInfo = QByteArray(keyInfoSize, '\0');
    FSubItems.fOnChange = [this] { SubItemsChanged(); };
    FSubItemsDos.fOnChange = [this] { SubItemsChanged(); };
}

TQUORBaseListItem::~TQUORBaseListItem() {
    if (TQUORListViewHost* v = View()) v->ItemDeleted(this);
    if (FEditing) {
        // Ends without OnEditEnd.
        FEditing = false;
        if (View()) View()->UnhookFormClose();
        FreeEditor();
    }
    if (OwnsObject) delete FInfoObject;
    if (FOwner && FOwner->OwnsObjects) delete FStmObject;
}

TQUORListViewHost* TQUORBaseListItem::View() const { return FOwner ? FOwner->Owner() : nullptr; }

void TQUORBaseListItem::ReportChange() {
    if (!InUpdate && FOwner) FOwner->ItemChanged(this);
}

void TQUORBaseListItem::SetText(const QString& v) {
    FText = v;
    ReportChange();
}

void TQUORBaseListItem::SetTextDos(const QString& v) {
    FTextDos = v;
    ReportChange();
}

void TQUORBaseListItem::SetRightText(const QString& v) {
    FRightText = v;
    ReportChange();
}

void TQUORBaseListItem::SubItemsChanged() {
    // The two lists always have one length, so that a DOS text stands beside each text.
    auto& a = FSubItems.fItems;
    auto& b = FSubItemsDos.fItems;
    if (a.size() < b.size()) a.resize(b.size());
    if (b.size() < a.size()) b.resize(a.size());
    ReportChange();
    if (FImageIndex.size() < a.size() + 1) FImageIndex.resize(a.size() + 1, -1);
}

void TQUORBaseListItem::SetColCount(int n) {
    n = std::max(n, 0);
    ++FSubItems.fUpdating;
    FSubItems.fItems.resize(size_t(n));
    if (FSubItemsDos.Count() != n) FSubItemsDos.fItems.assign(size_t(n), QString());
    --FSubItems.fUpdating;
    SubItemsChanged();
}

QString TQUORBaseListItem::GetCol(int index) const {
    if (index == 0) return FText.isEmpty() ? FTextDos : FText;
    const int i = index - 1;
    if (i < 0 || i >= FSubItems.Count()) return QString();
    const QString& s = FSubItems[i];
    if (!s.isEmpty() || i >= FSubItemsDos.Count()) return s;
    return FSubItemsDos[i];
}

void TQUORBaseListItem::SetColumnChecked(int index, bool value) {
    if (index < 0) return;
    if (FColumnChecked.size() < size_t(index) + 1) FColumnChecked.resize(size_t(index) + 1, 0);
    FColumnChecked[size_t(index)] = value ? 1 : 2;
    if (!InUpdate) Update();
}

uint8_t TQUORBaseListItem::GetColumnCheckedByte(int index) const {
    return index >= 0 && size_t(index) < FColumnChecked.size() ? FColumnChecked[size_t(index)] : 0;
}

void TQUORBaseListItem::SetImageindex(int index, int value) {
    if (index < 0) return;
    if (FImageIndex.size() < size_t(index) + 1) FImageIndex.resize(size_t(index) + 1, -1);
    FImageIndex[size_t(index)] = value;
}

int TQUORBaseListItem::GetImageIndex(int index) const {
    return index >= 0 && size_t(index) < FImageIndex.size() ? FImageIndex[size_t(index)] : -1;
}

void TQUORBaseListItem::SetOnColumnHotspot(int index, TQuorColumnHotspotEvent value) {
    if (index < 0) return;
    if (FOnColumnHotspot.size() < size_t(index) + 1) FOnColumnHotspot.resize(size_t(index) + 1);
    FOnColumnHotspot[size_t(index)] = std::move(value);
}

TQuorColumnHotspotEvent TQUORBaseListItem::GetOnColumnHotspot(int index) const {
    return index >= 0 && size_t(index) < FOnColumnHotspot.size() ? FOnColumnHotspot[size_t(index)]
                                                                 : nullptr;
}

// ---- Blocks ------------------------------------------------------------------------------------

void TQUORBaseListItem::GetInfo(void* e) const {
    if (FInfoSize <= 0) {
        ReportError(QStringLiteral("TQUORBaseListItem.GetInfo: Keine Info-Size definiert"),
                    QStringLiteral("Listview:") + (View() ? View()->Name() : QString()));
        return;
    }
    std::memcpy(e, FInfo.constData(), size_t(FInfoSize));
}

void TQUORBaseListItem::SetInfo(const void* e) {
    if (FInfoSize <= 0) {
        ReportError(QStringLiteral("TQUORBaseListItem.SetInfo: Keine Info-Size definiert"),
                    QStringLiteral("Listview:") + (View() ? View()->Name() : QString()));
        return;
    }
    std::memcpy(FInfo.data(), e, size_t(FInfoSize));
    ReportChange();
}

void TQUORBaseListItem::CloneKeyInfo(const void* source, void* dest) const {
    if (OnCloneKeyInfo)
        OnCloneKeyInfo(source, dest);
    else if (FKeyInfoSize > 0)
        std::memcpy(dest, source, size_t(FKeyInfoSize));
}

void TQUORBaseListItem::GetKeyInfo(void* e) const {
    if (FKeyInfoSize > 0) CloneKeyInfo(FKeyInfo.constData(), e);
}

void TQUORBaseListItem::SetkeyInfo(const void* e) {
    if (FKeyInfoSize > 0) CloneKeyInfo(e, FKeyInfo.data());
    if (FOwner) FOwner->SetLastupdateTime(Now());
    Update();
    if (OnCangeKeyInfo) OnCangeKeyInfo(this);
}

// ---- References and styles ------------------------------------------------------------------

void TQUORBaseListItem::AddKfmRef(const QString& nummer) {
    const QString s = QStringLiteral("K:") + nummer.left(18);
    if (FRefs.IndexOf(s) < 0) FRefs.Add(s);
}

bool TQUORBaseListItem::IsKfmRef(int index) const {
    return PadRightText(FRefs[index], 2).left(2) == QLatin1String("K:");
}

QString TQUORBaseListItem::GetKfmRef(int index) const { return FRefs[index].mid(2, 16); }

void TQUORBaseListItem::SetColorStyle(TItemColorStyle v) {
    if (v == FColorStyle) return;
    FColorStyle = v;
    FParentStyles = v == ics_Default;
    FColor = EntityStyleColours(v);
}

TEntStyle TQUORBaseListItem::GetEntStyle() const {
    TEntStyle s;
    s.Color = int32_t(FColor);
    s.FontStyle = uint8_t(FFontStyle.Bits());
    return s;
}

void TQUORBaseListItem::SetEntStyle(const TEntStyle& style) {
    FColor = TColor(style.Color);
    FFontStyle = TFontStyles::FromBits(style.FontStyle);
    FParentStyles = false;
}

// ---- State -------------------------------------------------------------------------------------

void TQUORBaseListItem::SetVisible(bool v) {
    if (!FOwner) {
        FVisible = v;
        return;
    }
    if (FOwner->ClearedForFilter()) {
        FVisible = v;
        if (v)
            FOwner->InsertIntoVisibleFast(this);
        else if (FFavourite)
            FOwner->DeleteFromFavourite(this);
        return;
    }
    if (v == FVisible) return;
    FVisible = v;
    if (v) {
        FOwner->InsertIntoVisible(this);
    } else {
        if (Selected()) SetSelected(false);
        FOwner->DeleteFromVisible(this);
    }
}

bool TQUORBaseListItem::Selected() const {
    bool sel = false;
    if (FOwner && FOwner->OnIsItemSelected)
        FOwner->OnIsItemSelected(FOwner, const_cast<TQUORBaseListItem*>(this), sel);
    return sel;
}

void TQUORBaseListItem::SetSelected(bool v) {
    if (!FOwner) return;
    if (v && FOwner->OnSelectItem) FOwner->OnSelectItem(FOwner, this);
    if (!v && FOwner->OnUnSelectItem) FOwner->OnUnSelectItem(FOwner, this);
}

void TQUORBaseListItem::SetChecked(bool v) {
    if (v == FChecked) return;
    FChecked = v;
    if (InUpdate) return;
    if (TQUORListViewHost* view = View()) {
        view->ItemUpdate(this);
        view->ItemCheckedChanged(this);
    }
}

void TQUORBaseListItem::SetHardSelected(bool v) {
    if (v == FHardSelected) return;
    FHardSelected = v;
    Update();
}

void TQUORBaseListItem::SetFavourite(bool v) {
    if (v == FFavourite) return;
    FFavourite = v;
    if (!FOwner) return;
    if (v)
        FOwner->AddToFavourites(this);
    else
        FOwner->RemoveFromFavourites(this);
}

int TQUORBaseListItem::Index() const {
    return FOwner ? FOwner->IndexOf(const_cast<TQUORBaseListItem*>(this)) : -1;
}

QPoint TQUORBaseListItem::POsition() const {
    TQUORListViewHost* v = View();
    return v ? v->ItemPosition(const_cast<TQUORBaseListItem*>(this)) : QPoint(0, 0);
}

QRect TQUORBaseListItem::ItemRect() const {
    TQUORListViewHost* v = View();
    if (!v) return QRect();
    const QPoint p = POsition();
    return QRect(QPoint(p.x(), p.y()),
                 QPoint(p.x() + v->FirstColumnWidth(), p.y() + v->TextHeight()) - QPoint(1, 1));
}

void TQUORBaseListItem::SetInfoObject(TObject* o) {
    if (OwnsObject && o != FInfoObject) delete FInfoObject;
    FInfoObject = o;
}

void TQUORBaseListItem::SetStmObject(TQuorBaseStmObject* o) {
    if (FOwner && FOwner->OwnsObjects && o != FStmObject) delete FStmObject;
    FStmObject = o;
}

// ---- Editing and the view ------------------------------------------------------------------

void TQUORBaseListItem::Update() {
    if (TQUORListViewHost* v = View()) v->ItemUpdate(this);
}

void TQUORBaseListItem::UpdatePreview() {
    if (TQUORListViewHost* v = View()) v->ShowItemPreview(this);
}

void TQUORBaseListItem::MakeVisible(bool partialOK) {
    if (TQUORListViewHost* v = View()) v->ItemMakeVisible(this, partialOK);
}

void TQUORBaseListItem::FreeEditor() {
    if (FEdit) {
        FEdit->setParent(nullptr);
        delete FEdit;
        FEdit = nullptr;
    }
}

void TQUORBaseListItem::BeginEdit() {
    TQUORListViewHost* view = View();
    if (FEditing || !view || !OnEditBegin) return;
    MakeVisible(false);
    FEditing = true;
    view->HookFormClose([this] { EndEdit(true); });
    OnEditBegin(view, FEdit, ItemRect(), this, 0);
    if (!FEdit) {
        EndEdit(true);
        return;
    }
    SetSelected(true);
    Update();
    view->ShowEditor(FEdit);
}

void TQUORBaseListItem::EndEdit(bool abort) {
    if (!FEditing) return;
    FEditing = false;
    TQUORListViewHost* view = View();
    if (view) view->UnhookFormClose();
    if (FEdit) FEdit->setParent(nullptr);
    bool deleteItem = false;
    if (OnEditEnd) OnEditEnd(view, FEdit, this, abort, 0, deleteItem);
    FreeEditor();
    if (deleteItem && FOwner) {
        FOwner->Delete(this);  // frees this row
    } else {
        SetSelected(true);
        Update();
    }
    if (view) view->FocusView();
}

bool TQUORBaseListItem::EditAlt() {
    QCoreApplication::processEvents();
    BeginEdit();
    while (FEditing) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

bool TQUORBaseListItem::EditDialog() {
    TQUORListViewHost* v = View();
    return v ? v->EditItemDlg(this, false) : false;
}

void TQUORBaseListItem::DrawToPreview(TQUORPreviewTarget& p) {
    p.SetCadTable(FCadTable);
    p.SetDontBanEntLayer(CadSearchRec && CadSearchRec->GetDontBanPreviewLayer());
    if (!CadPath.isEmpty()) {
        p.SetCadAndTextlines(CadPath, CadText, CadLayer);
        return;
    }
    const bool searchable =
        StammfileForCad && CadSearchRec && CadSearchRec->GetSearchType() != csrst_undefined;
    const bool callback = CadSearchRec && CadSearchRec->GetResolveDrawingCallback();
    if (!searchable && !callback) {
        if (FTextPreview.Count() > 0) {
            QStringList lines;
            for (int i = 0; i < FTextPreview.Count(); ++i) lines << FTextPreview[i];
            p.SetText(lines, false);
            if (p.HasCadTable()) p.CheckVisible(true, true);
        } else if (!Preview.isEmpty()) {
            p.LoadFromFileOrZip(Preview);
        } else {
            p.SetNoPreview();
        }
        return;
    }
    std::unique_ptr<TStream> stream;
    if (searchable)
        stream = StammfileForCad->SearchCadStream(CadSearchRec);
    else
        stream = CadSearchRec->GetResolveDrawingCallback()(CadSearchRec, this);
    if (stream)
        p.LoadFromCadStreamWithText(*stream, CadText, 0);
    else if (!CadText.isEmpty())
        p.SetText(QStringList{CadText}, p.HasCadTable());
    else if (p.HasCadTable())
        p.CheckVisible(true, false);
}

void TQUORBaseListItem::Assign(const TQUORBaseListItem* s) {
    if (!s || s == this) return;
    OnCloneKeyInfo = s->OnCloneKeyInfo;
    OnEditBegin = s->OnEditBegin;
    OnEditEnd = s->OnEditEnd;
    Data = s->Data;
    FInfoObject = s->FInfoObject;
    Infotext = s->Infotext;
    Tag = s->Tag;
    IsHeadLine = s->IsHeadLine;
    FullRow = s->FullRow;
    FVisible = s->FVisible;
    IsEmpty = s->IsEmpty;
    FInfoSize = s->FInfoSize;
    FKeyInfoSize = s->FKeyInfoSize;
    CadPath = s->CadPath;
    CadLayer = s->CadLayer;
    StammfileForCad = s->StammfileForCad;
    Preview = s->Preview;
    FText = s->FText;
    FRightText = s->FRightText;
    FTextDos = s->FTextDos;
    FFontStyle = s->FFontStyle;
    FColor = s->FColor;
    FParentStyles = s->FParentStyles;
    FParentBkgColor = s->FParentBkgColor;
    Invalid = s->Invalid;
    FChecked = s->FChecked;
    FTextPreview.Assign(s->FTextPreview);
    FSubItems.fItems = s->FSubItems.fItems;
    FSubItemsDos.fItems = s->FSubItemsDos.fItems;
    {
        // A copy taking its row's values is no change of its own to report.
        const bool inUpdate = InUpdate;
        InUpdate = true;
        SubItemsChanged();
        InUpdate = inUpdate;
    }
    FOnlyFavourite = false;
    FInfo = FInfoSize > 0 ? s->FInfo : QByteArray();
    FKeyInfo = FKeyInfoSize > 0 ? QByteArray(FKeyInfoSize, '\0') : QByteArray();
    if (FKeyInfoSize > 0) CloneKeyInfo(s->FKeyInfo.constData(), FKeyInfo.data());
    CadSearchRec = s->CadSearchRec ? s->CadSearchRec->Clone() : std::make_shared<TCadSearchInfo>();
    // A row without an object of its own keeps none: it has nothing to take the values into.
    if (s->FStmObject) {
        if (FStmObject) FStmObject->Assign(*s->FStmObject);
    } else {
        FStmObject = nullptr;
    }
}

// ---- Last-values store ---------------------------------------------------------------------

namespace {

QHash<QString, QByteArray>& LastStore() {
    static QHash<QString, QByteArray> store;
    return store;
}

bool LastStoreKey(const QString& form, const QString& control, QString& key) {
    if (form.isEmpty() || control.isEmpty()) return false;
    key = form + QLatin1Char('.') + control;
    return true;
}

}  // namespace

void* SetLastStore(const QString& form, const QString& control, int size, const void* values) {
    QString key;
    if (!LastStoreKey(form, control, key) || size <= 0) return nullptr;
    auto& store = LastStore();
    auto it = store.find(key);
    if (it == store.end()) it = store.insert(key, QByteArray(size, '\0'));
    // The block keeps the size of its first store.
    std::memcpy(it->data(), values, size_t(std::min<qsizetype>(size, it->size())));
    return it->data();
}

void* GetLastStore(const QString& form, const QString& control, int size) {
    QString key;
    if (!LastStoreKey(form, control, key) || size <= 0) return nullptr;
    auto& store = LastStore();
    auto it = store.find(key);
    // A block smaller than the caller's record would be read past its end.
    if (it == store.end() || it->size() < size) return nullptr;
    return it->data();
}

void DeleteLastStore(const QString& form, const QString& control) {
    QString key;
    if (LastStoreKey(form, control, key)) LastStore().remove(key);
}

void ClearAllLastStores() { LastStore().clear(); }

QString GetListviewActionName(TBaseListviewActions action) {
    static const char* const names[] = {"Insert",       "Edit",          "Delete",        "Copy",
                                        "CutClipboard", "CopyClipboard", "PasteClipboard"};
    const int i = int(action);
    return i >= 0 && i < 7 ? QString::fromLatin1(names[i]) : QString();
}
