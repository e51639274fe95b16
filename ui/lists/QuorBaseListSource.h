#pragma once
// The list source: the non-visual component that owns a list view's collection and column
// definitions, loads the rows on demand (an override of Load, the OnLoad event, or a model a
// program-wide factory makes), vets each offered row, and is bound to one component at a time.
// Also the model factory interfaces and the key-interface pool.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "platform/vcl/Classes.h"
#include "ui/lists/QUORBaseListItems.h"
#include "ui/lists/QuorListColumns.h"

class TQuorBaseListSource;
class TImageList;
class TPopupMenu;

using TItemNotifyEvent = std::function<void(TObject* sender, TQUORBaseListItem* item)>;
using TItemValidEvent = std::function<void(TObject* sender, TQUORBaseListItem* item, bool& valid)>;
using TComboGetItemTextEvent =
    std::function<void(TObject* sender, TQUORBaseListItem* item, QString& text)>;
using TOnNeedPreviewEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                               TQUORPreviewTarget* preview, bool& handled)>;
using TItemFindCadEvent = std::function<void(TObject* sender, TQUORBaseListItem* item,
                                             bool& isAuxProfil, const ICadSearchInfoPtr& rec)>;

// The model a factory makes for a source; FillItems runs on every load.
class IWinlistSrcModel {
public:
    static constexpr const char* GUID = "{0BCA7F1F-33AE-42FC-9664-DC171E921AEA}";
    virtual ~IWinlistSrcModel() = default;
    virtual void Init() {}
    virtual void FillItems() = 0;
};

class IWinListSourceModelFactoryIF {
public:
    static constexpr const char* GUID = "{3846763C-BD88-482D-9308-465EAF68B4A4}";
    virtual ~IWinListSourceModelFactoryIF() = default;
    virtual std::shared_ptr<IWinlistSrcModel> CreateModel(const char* sourceClass,
                                                          TQuorBaseListSource* source) = 0;
};

// The system's factory: it makes no model.
class TWinListSourceModeDummyFactory : public IWinListSourceModelFactoryIF {
public:
    std::shared_ptr<IWinlistSrcModel> CreateModel(const char*, TQuorBaseListSource*) override {
        return nullptr;
    }
};

// The program-wide factory; the dummy one until a module installs its own.
std::shared_ptr<IWinListSourceModelFactoryIF> WinListSourceModelFactory();
void SetWinListSourceModelFactory(std::shared_ptr<IWinListSourceModelFactoryIF> factory);

class TQuorBaseListSource : public TComponent {
public:
    explicit TQuorBaseListSource(TComponent* owner);
    ~TQuorBaseListSource() override;

    // Makes the collection; a descendant's job. Run by Init, which a descendant's constructor
    // calls once its own fields are set up.
    virtual std::unique_ptr<TQUORBaseListItems> CreateItems();
    void Init();

    void InitReference(TComponent* value);
    void DoneReference(TComponent* value);
    TComponent* Reference() const { return fReference; }
    virtual void InitForComponent(TComponent*) {}
    virtual void DoneForComponent(TComponent*) {}

    virtual void Load();
    virtual void LoadItems() { Load(); }
    void LoadIfNeeded();
    virtual void ReloadNeeded();
    // Loads this source's rows into the target's collection, each with the group.
    virtual void LoadItemsTo(TQuorBaseListSource* target, int aGroup);
    // Offers a row: answers whether it was accepted; a refused row not yet listed is freed.
    virtual bool AddItem(TQUORBaseListItem* item);
    virtual int CustomComparer(TQUORBaseListItem*, TQUORBaseListItem*) { return 0; }
    virtual void ListviewAutoPopup(TObject*, TQUORBaseListItem*, TPopupMenu*) {}
    virtual bool GetIsReadonly() const { return fReadOnly; }

    TQUORBaseListItems* Items() const { return fItems; }
    TQuorListColumns& Columns() { return fColumns; }
    bool IsReadonly() const { return GetIsReadonly(); }
    void SetIsReadonly(bool v) { fReadOnly = v; }
    const std::shared_ptr<IWinlistSrcModel>& Model() const { return fModel; }
    int Group() const { return fGroup; }

    bool PreviewShowAllEnts = false;
    bool ShowComboColumnHeaders = false;
    bool SortColumnClick = false;
    bool AutoPreview = false;
    bool UseCustomComparer = false;
    TImageList* ImageList = nullptr;
    TNotifyEvent OnLoad;
    TItemNotifyEvent OnItemAdd;
    TItemValidEvent OnItemValid;
    TComboGetItemTextEvent OnComboGetItemText;
    TOnNeedPreviewEvent OnNeedPreview;
    TItemFindCadEvent OnItemFindCad;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    virtual const char* SourceClassName() const { return "TQuorBaseListSource"; }

private:
    TQuorListColumns fColumns;
    std::unique_ptr<TQUORBaseListItems> fOwnItems;
    TQUORBaseListItems* fItems = nullptr;
    TComponent* fReference = nullptr;
    int fGroup = 0;
    bool fReadOnly = false;
    bool fModelAsked = false;
    std::shared_ptr<IWinlistSrcModel> fModel;
};

// Interfaces under 8-bit keys, for callers of a collection; released with the pool.
class TKeyInterfacePool : public TComponent {
public:
    explicit TKeyInterfacePool(TComponent* owner = nullptr) : TComponent(owner) {}
    // A key in use raises EListError.
    void AddKey(const QByteArray& key, std::shared_ptr<void> iface);
    std::shared_ptr<void> GetKey(const QByteArray& key) const { return fKeyToInfoDict.value(key); }

private:
    QHash<QByteArray, std::shared_ptr<void>> fKeyToInfoDict;
};
