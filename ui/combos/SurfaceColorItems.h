#pragma once
// The entries of a surface-colour list (t1Oberfl) over a framework tree list: the standard
// colours of a list type, a supplier's and an article's colours with their sub-colours, all
// RAL colours, coater colours and the none, always and as-project entries; the 25-byte key
// info of each entry with a hash index over it, the sort rule, and the exchange of the
// selected colour with a caller's variable. The surface-colour combo adds the widget side;
// this part needs nothing but the tree list, so it also serves lists without a combo.

#include <QByteArray>
#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "masterdata/articles/KfmRecord.h"
#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/suppliers/st_main.supplierIF.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "ui/forms/winbasics.h"
#include "ui/lists/QuorTreeListview.h"

class TCoaterColorSelections;

enum tTypOberList {
    otObflBeschlag,
    otObflProfile,
    otObflOhneEloxal,
    otObflNix,
    otObflProfileOhne2Farb,
    otObflFixedHardwareColorList,
    otObflLaminationDecor,
    otObflLamination
};

using TIsColorValidForListEvent = std::function<bool(const t1Oberfl& aColor)>;
using TIsSubColorAvailableFunc = std::function<bool(const ISupplierSubColorPtr& aSubColor)>;

// One colour added to the list, in the order of adding.
class TQuorColor {
public:
    TQuorColor(const QString& aName, const t1Oberfl& aValues, const QString& aDescription)
        : fName(aName), fDescription(aDescription), fValues(aValues) {}
    const QString& Name() const { return fName; }
    const QString& Description() const { return fDescription; }
    const t1Oberfl& Values() const { return fValues; }

private:
    QString fName;
    QString fDescription;
    t1Oberfl fValues;
};

#pragma pack(push, 1)
// The key info of an entry. The colour is normalised: for kinds 18 and 19 the GUID, for the
// others the text key; every byte the kind does not use is 0.
struct TOberComboKeyInfo {
    t1Oberfl Color;
    tStHerstKey Herst;
    uint8_t AlleRal;    // added by the all-RAL list
    uint8_t TextEntry;  // the user types the colour's text
};
#pragma pack(pop)
static_assert(sizeof(TOberComboKeyInfo) == 25);
static_assert(offsetof(TOberComboKeyInfo, Herst) == 19);
static_assert(offsetof(TOberComboKeyInfo, AlleRal) == 23);
static_assert(offsetof(TOberComboKeyInfo, TextEntry) == 24);
constexpr int kOberComboKeyInfoSize = 25;

// The colour with the bytes its kind does not use cleared.
t1Oberfl NormalizedOberfl(const t1Oberfl& o);
// UTF-8 of the text cut to at most 16 bytes at the last whole character.
QByteArray Utf8TextKey(const QString& text);
// The text key of a reference (its stored text, decoded).
QString TextKeyOf(const t1Oberfl& o);
// A reference of the kind with a text key (UTF-8, whole characters, at most 16 bytes).
t1Oberfl MakeOberfl(int16_t kind, const QString& textKey = QString());

class TSurfaceColorItems {
public:
    explicit TSurfaceColorItems(TQuorTreeListview* aTree);
    virtual ~TSurfaceColorItems();
    TSurfaceColorItems(const TSurfaceColorItems&) = delete;
    TSurfaceColorItems& operator=(const TSurfaceColorItems&) = delete;

    TQuorTreeListview* ColorTree() const { return fColorTree; }
    // The entries, loaded first when a reload is pending.
    TTreeListItemsRootBase* LoadedColorItems() const;

    // ---- the list's switches (the combo requests a reload when they change) ----
    tTypOberList TypOberList() const { return FTypOberList; }
    bool AlleRal() const { return fAlleRal; }
    const QString& Hersteller() const { return FHersteller; }
    // The combo's setters request a reload and find the selected colour again.
    virtual void SetHersteller(const QString& v) { FHersteller = v; }
    virtual void SetShowHerstellerFarben(bool v) { FShowHerstellerFarben = v; }
    const tStKey& ArtNummer() const { return FArtNummer; }
    bool ShowHerstellerFarben() const { return FShowHerstellerFarben; }
    bool ShowHerstellerSubFarben() const { return FShowHerstellerSubFarben; }
    bool ShowOnlyHerstellerFarben() const { return FShowOnlyHerstellerFarben; }
    void SetShowOnlyHerstellerFarben(bool v) { FShowOnlyHerstellerFarben = v; }
    bool OhneVorgabe() const { return fOhneVorgabe; }
    bool WieProjekt() const { return fWieProjekt; }
    const QString& OhneText() const { return fOhneText; }
    bool Immer() const { return fImmer; }
    bool Roh() const { return fRoh; }
    bool WithColorNumber() const { return fWithColorNumber; }
    void SetWithColorNumber(bool v) { fWithColorNumber = v; }
    bool ShowInactiveSupplierColors() const { return fShowInactiveSupplierColors; }
    void SetShowInactiveSupplierColors(bool v) { fShowInactiveSupplierColors = v; }
    bool DontBanHardwareSubColors() const { return fDontBanHardwareSubColors; }
    void SetDontBanHardwareSubColors(bool v) { fDontBanHardwareSubColors = v; }
    bool DontBanProfileSubColors() const { return fDontBanProfileSubColors; }
    void SetDontBanProfileSubColors(bool v) { fDontBanProfileSubColors = v; }
    bool PreventMainColorSelectable() const { return fPreventMainColorSelectable; }
    void SetPreventMainColorSelectable(bool v) { fPreventMainColorSelectable = v; }
    bool OnlyGasketOfLamination() const { return fOnlyGasketsOfLamination; }
    void SetOnlyGasketOfLamination(bool v) { fOnlyGasketsOfLamination = v; }
    bool DefaultGroupExpandedState() const { return fDefaultGroupExpandedState; }
    void SetDefaultGroupExpandedState(bool v) { fDefaultGroupExpandedState = v; }
    // The caller's coater-colour selections (not owned); a change forgets the stored one.
    TCoaterColorSelections* CoaterColorSelections() const { return fCoaterColorSelections; }
    void SetCoaterColorSelections(TCoaterColorSelections* v);
    TIsColorValidForListEvent OnIsColorValidForList;

    // ---- entries ----
    TTreeListItemBase* AddOberfl(
        const t1Oberfl& o, bool MitSubcols = true,
        const TIsSubColorAvailableFunc& aIsSubColorAvailableFunc = nullptr);
    // Adds one colour under the supplier key of OberHerst; the entry, the existing one, or
    // none when the colour is vetoed, restricted, banned or missing.
    TTreeListItemBase* AddOberflHerst(const t1Oberfl& o, const QString& OberHerst, bool MitSubcols,
                                      const TIsSubColorAvailableFunc& aIsSubColorAvailableFunc);
    // The colour with the caption under Hersteller, without checks and sub-colours.
    TTreeListItemBase* AddOberfl(const t1Oberfl& o, const QString& text);
    void AddTypOberList(tTypOberList ATypOberList);
    void LoadAlleRAL();
    void LoadCoaterColors();
    // The entry holding the colour (normalised) and supplier key; none when there is none.
    TTreeListItemBase* FindKey(const t1Oberfl& o, const QString& herst);
    TTreeListItemBase* FindKeyInItems(TTreeListItemsBase* aItems, const t1Oberfl& o,
                                      const QString& herst);
    // Finds (or adds, where the list allows it) the colour after a reload and selects it.
    TTreeListItemBase* ReFindKey(const t1Oberfl& k, const QString& kh);
    void SelectFirstColor(bool aIgnoreWieProjekt);
    // Entries less group entries.
    int ColorCount() const;
    bool SameItemsAs(TSurfaceColorItems& oc);
    const std::vector<std::unique_ptr<TQuorColor>>& ColorList() const { return fColorList; }
    TTreeListItemBase* ItemWieProjekt() const { return fItemWieProjekt; }
    // The entry of the empty colour with an empty supplier key.
    TTreeListItemBase* ItemOhne();

    // ---- the selected colour ----
    // Zero without a selection. A coater colour is stored in CoaterColorSelections once per
    // selected entry; the GUID it answers stays until the selection changes.
    t1Oberfl Key();
    void SetKey(const t1Oberfl& v);
    QString KeyHerst() const;
    void UpdateVar(const tStHerstKey& herst, t1Oberfl& v, tUpdateDir dir);
    void UpdateVar(t1Oberfl& v, tUpdateDir dir);
    t1Oberfl UpdateColor(const t1Oberfl& aValue, tUpdateDir aDirection);

    // The key info of an entry (zero for none).
    static TOberComboKeyInfo ItemKeyInfo(TTreeListItemBase* item);
    static bool IsTextEntry(TTreeListItemBase* item) { return ItemKeyInfo(item).TextEntry != 0; }
    bool IsGroupItem(TTreeListItemBase* item) const;
    // Stores new key info and keeps the index in step.
    void StoreKeyInfo(TTreeListItemBase* item, const TOberComboKeyInfo& info);
    // Refills an entry with a changed colour (typing into a text entry).
    void RefillItem(TTreeListItemBase* item, const t1Oberfl& o);

    // The column captions and visibility of the list type.
    void ApplyTypOberListColumns();
    TTreeListColumn* Column(int index) const;
    int ColumnColorIndex() const { return fColumnColorIndex; }
    int ColumnDescriptionIndex() const { return fColumnDescriptionIndex; }

    // The list of the current switches (the loading steps after the inherited ones).
    void LoadColorItems();
    // Sorts the entries unless the tree list sorts by a column.
    void SortColorItems();
    // Brackets adding: column widths and sorting wait for the outermost end.
    void BeginColorUpdate();
    void EndColorUpdate();

protected:
    // What the combo adds: selecting an entry, the reload request, and whether the list sits
    // on a form (columns are only measured there).
    virtual void SelectColorItem(TTreeListItemBase* item);
    virtual void RequestColorReload() {}
    virtual bool ColumnsMeasurable() const { return false; }
    virtual QFont MeasureFont() const;
    // Called by the combo when the tree list frees an entry and when the selection changes.
    void ColorItemDeleting(TTreeListItemBase* item);
    void ColorSelectionChanged() { fStoredSelectionItem = nullptr; }

    // Setters without the combo's reload requests.
    void StoreTypOberList(tTypOberList v) { FTypOberList = v; }
    void StoreAlleRal(bool v) { fAlleRal = v; }
    void StoreHersteller(const QString& v) { FHersteller = v; }
    void ClearColorList() { fColorList.clear(); }
    void StoreArtNummer(const tStKey& v) { FArtNummer = v; }
    void StoreShowHerstellerFarben(bool v) { FShowHerstellerFarben = v; }
    void StoreShowHerstellerSubFarben(bool v) { FShowHerstellerSubFarben = v; }
    void StoreOhneVorgabe(bool v) { fOhneVorgabe = v; }
    void StoreWieProjekt(bool v) { fWieProjekt = v; }
    void StoreOhneText(const QString& v) { fOhneText = v; }
    void StoreImmer(bool v) { fImmer = v; }
    void StoreRoh(bool v) { fRoh = v; }
    tStKfmRestrictionsList& HerstRestrictionsList() { return fHerstRestrictionsList; }
    bool IsCoaterColorInactive(const TGUID& g) const {
        return fInactiveCoaterColors.contains(Key16(g));
    }

    int fColumnColorIndex = 0;
    int fColumnOrderNumberIndex = 1;
    int fColumnDescriptionIndex = 2;
    int fColumnColorGroupIndex = 3;

private:
    static QByteArray Key16(const TGUID& g);
    static QByteArray IndexKey(const t1Oberfl& normalized, const tStHerstKey& herst);
    TTreeListItemBase* AddChecked(const t1Oberfl& o, const QString& herst);
    void FillColorItem(const t1Oberfl& aColor, const QString& aCaption, TTreeListItemBase* item,
                       QString aSupplierText);
    t1Oberfl ResolveCoaterColor(const t1Oberfl& o) const;
    bool IsSupplierColorAllowed(const ICustomerSupplierColorPtr& c) const;
    bool IsSubColorAllowed(const ICustomerSupplierColorPtr& c, const ISupplierSubColorPtr& s) const;
    void AddSupplierColors(const ISupplierPtr& supplier, const ICustomerSupplierColorPtr& c,
                           int16_t kind, const QString& herst);
    bool IsBaseEntry(TTreeListItemBase* item) const;
    TTreeListItemBase* AddTopLevelEntry();
    void WidenColumns(TTreeListItemBase* item);
    void ApplyColumnWidths();
    void DeleteAllRalEntries(TTreeListItemsBase* list);
    static tStHerstKey HerstKeyOf(const QString& text);

    TQuorTreeListview* fColorTree;
    bool fAlleRal = false;
    tTypOberList FTypOberList = otObflBeschlag;
    bool fDefaultGroupExpandedState = false;
    bool FShowHerstellerFarben = false;
    bool FShowHerstellerSubFarben = false;
    bool FShowOnlyHerstellerFarben = false;
    tStKey FArtNummer;
    QString FHersteller;
    bool fWieProjekt = false;
    bool fOhneVorgabe = false;
    QString fOhneText;
    bool fRoh = false;
    bool fImmer = false;
    bool fOnlyGasketsOfLamination = false;
    std::map<QByteArray, TTreeListItemBase*> fGroupsHerst;
    std::map<TTreeListItemBase*, QByteArray> fGroupsHerstRev;
    std::map<QByteArray, TTreeListItemBase*> fGroupsCoater;
    std::map<TTreeListItemBase*, QByteArray> fGroupsCoaterRev;
    std::map<QByteArray, TTreeListItemBase*> fGroupsHerstLamination;
    std::map<TTreeListItemBase*, QByteArray> fGroupsHerstLaminationRev;
    TTreeListItemBase* fGroupRal = nullptr;
    TTreeListItemBase* fGroupOther = nullptr;
    bool fShowInactiveSupplierColors = true;
    TCoaterColorSelections* fCoaterColorSelections = nullptr;
    bool fDontBanHardwareSubColors = false;
    bool fDontBanProfileSubColors = false;
    tStKfmRestrictionsList fHerstRestrictionsList;
    std::vector<std::unique_ptr<TQuorColor>> fColorList;
    TTreeListItemBase* fItemWieProjekt = nullptr;
    QHash<QByteArray, bool> fInactiveCoaterColors;
    bool fWithColorNumber = false;
    bool fPreventMainColorSelectable = false;

    // Colour and supplier key (23 bytes) to the entries holding them, first added first.
    QHash<QByteArray, std::vector<TTreeListItemBase*>> fKeyIndex;
    QHash<TTreeListItemBase*, QByteArray> fIndexOfItem;
    // The order of adding of the top-level entries: the later one stands first among equals.
    QHash<TTreeListItemBase*, uint64_t> fItemSeq;
    uint64_t fAddSeq = 0;
    int fColorUpdateCount = 0;
    bool fAddingCoaterRecords = false;
    std::vector<int> fPendingWidths;
    std::optional<QFontMetrics> fMetrics;  // while columns are measured in an update
    // The coater-colour selection stored for the selected entry.
    TTreeListItemBase* fStoredSelectionItem = nullptr;
    TGUID fStoredSelectionSource{};
    TGUID fStoredSelectionGuid{};
};
