/*
 * Loads rows into a list collection on demand and decides row by row what gets in. Init ties the
 * collection's OnLoad to LoadItems; Load then lets the factory's model and the OnLoad event do the
 * filling, and AddItem stamps an offered row with fGroup before listing it. LoadItemsTo reuses the
 * same path by swapping fItems and fGroup for the length of one load. Until Init has run, fItems
 * is null and Load returns at once.
 */
#include "ui/lists/QuorBaseListSource.h"

#include "platform/rtl/AbstractError.h"

namespace {

std::shared_ptr<IWinListSourceModelFactoryIF>& FactorySlot() {
    static std::shared_ptr<IWinListSourceModelFactoryIF> factory =
        std::make_shared<TWinListSourceModeDummyFactory>();
    return factory;
}

}  // namespace

std::shared_ptr<IWinListSourceModelFactoryIF> WinListSourceModelFactory() { return FactorySlot(); }

void SetWinListSourceModelFactory(std::shared_ptr<IWinListSourceModelFactoryIF> factory) {
    FactorySlot() = std::move(factory);
}

TQuorBaseListSource::TQuorBaseListSource(TComponent* owner)
    : TComponent(owner), fColumns(nullptr) {}

TQuorBaseListSource::~TQuorBaseListSource() {
    // The bound view lets go while the items it shows still exist.
    SendFreeNotifications();
}

std::unique_ptr<TQUORBaseListItems> TQuorBaseListSource::CreateItems() { AbstractErrorProc(); }

void TQuorBaseListSource::Init() {
    fOwnItems = CreateItems();
    fItems = fOwnItems.get();
    fItems->OnLoad = [this](TObject*) { LoadItems(); };
    fItems->SetInfoSize(17);
    ReloadNeeded();
}

void TQuorBaseListSource::InitReference(TComponent* value) {
    // A second call throws even for the component already bound, so DoneReference has to come
    // first.
    if (fReference)
        throw Exception(
            QStringLiteral("Source \"%1\" referenziert bereits auf ein anderes Objekt:%2")
                .arg(Name(), fReference->Name()));
    fReference = value;
    if (value) value->FreeNotification(this);
}

void TQuorBaseListSource::DoneReference(TComponent*) {
    if (fReference) fReference->RemoveFreeNotification(this);
    fReference = nullptr;
}

void TQuorBaseListSource::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fReference) fReference = nullptr;
}

void TQuorBaseListSource::Load() {
    if (!fItems) return;
    fItems->BeginUpdate();
    struct TEnd {
        TQUORBaseListItems* items;
        ~TEnd() { items->EndUpdate(); }
    } end{fItems};
    // Group 0 starts from an empty collection; a non-zero group, as LoadItemsTo can set, adds to
    // the rows already there.
    if (fGroup == 0) fItems->Clear();
    // The factory is asked once per source, on the first load. A null answer is remembered too, so
    // a factory installed later is not consulted.
    if (!fModelAsked) {
        fModelAsked = true;
        if (auto factory = WinListSourceModelFactory())
            fModel = factory->CreateModel(SourceClassName(), this);
    }
    if (fModel) fModel->FillItems();
    if (OnLoad) OnLoad(this);
}

void TQuorBaseListSource::LoadIfNeeded() {
    if (fItems && fItems->LoadNeeded()) LoadItems();
}

void TQuorBaseListSource::ReloadNeeded() {
    if (fItems) fItems->ReLoadNeeded();
}

void TQuorBaseListSource::LoadItemsTo(TQuorBaseListSource* target, int aGroup) {
    if (!target || !target->fItems) return;
    TQUORBaseListItems* own = fItems;
    // TBack undoes the swap even when the load throws.
    fItems = target->fItems;
    fGroup = aGroup;
    struct TBack {
        TQuorBaseListSource* s;
        TQUORBaseListItems* own;
        ~TBack() {
            s->fItems = own;
            s->fGroup = 0;
        }
    } back{this, own};
    LoadItems();
}

bool TQuorBaseListSource::AddItem(TQUORBaseListItem* item) {
    bool valid = true;
    if (OnItemValid) OnItemValid(this, item, valid);
    item->Group = fGroup;
    if (valid) {
        if (OnItemAdd) OnItemAdd(this, item);
        // InList is tested after OnItemAdd, because that handler may already have listed the row.
        if (!item->InList && fItems) fItems->AddInList(item);
        return true;
    }
    if (!item->InList) delete item;
    return false;
}

void TKeyInterfacePool::AddKey(const QByteArray& key, std::shared_ptr<void> iface) {
    if (fKeyToInfoDict.contains(key)) throw EListError(QStringLiteral("Duplicates not allowed"));
    fKeyToInfoDict.insert(key, std::move(iface));
}
