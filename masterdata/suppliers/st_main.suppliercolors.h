#pragma once
// Supplier colours: one packed colour record (tHerstCol) with names, codes, screen colour,
// price unit and flags, plus its sub-colours. TSupplierColor adds prices and the price
// variants in which it is valid and lives in "supplier.xml"; TCustomerSuppliercolor is a
// colour a customer defined for a supplier, kept in "custcols.xml" (grouped by supplier) and
// loaded per supplier into a TCustomerSupplierColorList.

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/NotAssignableNodes.h"
#include "masterdata/core/StammXmlBaseFile.h"
#include "masterdata/core/StammXmlFilter.h"
#include "masterdata/core/st_base.types.h"
#include "masterdata/suppliers/st_main.suppliercolors.SubColors.h"

enum tColNrTyp : uint8_t {
    ct_nix,
    ct_zweif,
    ct_eloxal,
    ct_ral,
    ct_ralinfo,
    ct_info,
    ct_zweifkalk,
    ct_nurbeschlag,
    ct_nurbeschlag_info,
    ct_holz,
    ct_holzralinfo,
    ct_nurprofil_eloxal,
    ct_nurprofil_ral,
    ct_nurprofil_ralinfo,
    ct_nurprofil_info,
    ct_profilksweiss,
    ct_nurprofil_eloxalinfo,
    ct_inaktiv,
    ct_zuschlagkg
};
enum tColNrPreisTyp : uint8_t { ct_lfm, ct_qm, ct_qmhalbschalen, ct_kg, ct_qmsicht };
enum class tColorFolierung : uint8_t { ohne, innen, aussen, beidseitig };
enum class TSupplierColorCoatingProcess : uint8_t { Undefined, RollThenCoat, CoatThenRoll };

#pragma pack(push, 1)
struct TStHerstColRuestkosten {
    float Preis;
    int16_t MinStangen;
};
struct TStHerstColPreis {
    float MinBestellpreis;
    TStHerstColRuestkosten Ruestkosten[10];  // index 1 to 10
};
struct tHerstCol {
    int32_t colnr;
    ShortString<30> bezkurz;
    ShortString<30> bez;
    bool res;
    uint8_t typ;
    int16_t codeS;
    int16_t codei;
    int16_t codei2;
    int16_t codea;
    ShortString<15> ext;
    TStHerstColPreis preise;
    int32_t colrgb;
    bool colrgbvalid;
    t1Oberfl oberfl;
    uint8_t preistyp;
    uint64_t preisvars;
    int16_t Farbgruppe;
    bool IsActive;
    bool NameReplacementActive;
    ShortString<10> bez2;
    bool SubColsWithoutClass;
    uint8_t ColorFolierung;
    uint8_t SupplierColorCoatingProcess;
};
#pragma pack(pop)
static_assert(sizeof(TStHerstColPreis) == 64);
static_assert(sizeof(tHerstCol) == 207);

// Minimum prices and every entry's price within 1e-5, bar counts equal.
bool SamePrices(const TStHerstColPreis& a, const TStHerstColPreis& b);

class TCustomerSuppliercolor;
class TSupplierColor;
using ICustomerSupplierColor = TCustomerSuppliercolor;
using ISupplierColor = TSupplierColor;
using ICustomerSupplierColorPtr = std::shared_ptr<TCustomerSuppliercolor>;
using ISupplierColorPtr = std::shared_ptr<TSupplierColor>;

class TCustomerSuppliercolor : public IStammXmlEntry {
public:
    TCustomerSuppliercolor();
    ~TCustomerSuppliercolor() override;

    // ---- IStammXmlEntry ----
    void ReadElement(QString& strQName, QString& text, const TStringDictionary& oAttributes,
                     int32_t aEbene) override;
    void WriteElement(TQuorEventWriter& writer) override;
    // Supplier key, ";" and the colour number in five digits: ABC;00042.
    QString GetPrimary() override;
    QString GetPrimaryAlias() override { return GetPrimary(); }
    QString GetHersteller() override;
    bool GetVCSRec(tVCSRec&) override { return false; }
    void SetVCSRec(const tVCSRec&) override {}
    QString GetEntStr() override { return GetPrimaryAlias(); }
    void GetEntInfo(TStEntInfo&) override {}
    void SetEntInfo(const TStEntInfo&) override {}
    IStammXmlEntryPtr clone() override;
    void assign(const IStammXmlEntryPtr& srcEntry) override;

    // ---- colour ----
    virtual void ReadColorElement(const QString& qName, const QString& text, int32_t level,
                                  const TStringDictionary& attributes);
    virtual void WriteChildElements(TQuorEventWriter& writer);
    virtual void ReadColorAttribute(const QString& name, const QString& value);
    virtual void WriteColorAttributes(TAttributeNameValueList& attributes);
    virtual void AssignColor(const TCustomerSuppliercolor& source);

    int32_t GetColorNumber() const { return fHerstColRecord.colnr; }
    // Also sets the surface reference to this colour kind; ERangeError beyond 16 bits.
    void SetColorNumber(int32_t v);
    QString GetShortDescription() const;
    void SetShortDescription(const QString& v);
    // bez and bez2 joined (40 bytes).
    QString GetDescription() const;
    void SetDescription(const QString& v);
    uint8_t GetColorType() const { return fHerstColRecord.typ; }
    void SetColorType(uint8_t v) { fHerstColRecord.typ = v; }
    int16_t GetCodeS() const { return fHerstColRecord.codeS; }
    void SetCodeS(int16_t v) { fHerstColRecord.codeS = v; }
    int16_t GetCodeI() const { return fHerstColRecord.codei; }
    void SetCodeI(int16_t v) { fHerstColRecord.codei = v; }
    int16_t GetCodeI2() const { return fHerstColRecord.codei2; }
    void SetCodeI2(int16_t v) { fHerstColRecord.codei2 = v; }
    int16_t GetCodeA() const { return fHerstColRecord.codea; }
    void SetCodeA(int16_t v) { fHerstColRecord.codea = v; }
    QString GetExtension() const;
    void SetExtension(const QString& v);
    int32_t GetRGB() const { return fHerstColRecord.colrgb; }
    void SetRGB(int32_t v) { fHerstColRecord.colrgb = v; }
    bool GetRGBValid() const { return fHerstColRecord.colrgbvalid; }
    void SetRGBValid(bool v) { fHerstColRecord.colrgbvalid = v; }
    t1Oberfl GetOberfl() const { return fHerstColRecord.oberfl; }
    uint8_t GetPriceType() const { return fHerstColRecord.preistyp; }
    void SetPriceType(uint8_t v) { fHerstColRecord.preistyp = v; }
    const tHerstCol& GetRecord() const { return fHerstColRecord; }
    const tStHerstKey& GetSupplierKey() const { return fSupplierKey; }
    void SetSupplierKey(const tStHerstKey& k) { fSupplierKey = k; }
    TSupplierSubColorList& GetSubColorList() { return fSubColorList; }
    QString GetSubColorNames() const { return fSubColorList.toString(); }
    bool HasSubColors() const { return fSubColorList.Count() > 0; }
    bool Equals(const TCustomerSuppliercolor* other) const;
    ISupplierSubColorPtr AddSubColorFromElement(const QString& qName,
                                                const TStringDictionary& attributes);
    int16_t GetColorGroup() const { return fHerstColRecord.Farbgruppe; }
    void SetColorGroup(int16_t v) { fHerstColRecord.Farbgruppe = v; }
    bool GetIsActive() const { return fHerstColRecord.IsActive; }
    void SetIsActive(bool v) { fHerstColRecord.IsActive = v; }
    bool GetSubColsWithoutClass() const { return fHerstColRecord.SubColsWithoutClass; }
    void SetSubColsWithoutClass(bool v) { fHerstColRecord.SubColsWithoutClass = v; }
    uint8_t GetColorFolierung() const { return fHerstColRecord.ColorFolierung; }
    void SetColorFolierung(uint8_t v) { fHerstColRecord.ColorFolierung = v; }
    uint8_t GetSupplierColorCoatingProcess() const {
        return fHerstColRecord.SupplierColorCoatingProcess;
    }
    void SetSupplierColorCoatingProcess(uint8_t v) {
        fHerstColRecord.SupplierColorCoatingProcess = v;
    }
    // What an assign leaves out: the attributes no field took, also of the sub-colours (by
    // position).
    void CopyKeptContentFrom(const TCustomerSuppliercolor& o);
    // A clone with the kept content: a copy handed out for editing loses nothing on saving.
    ICustomerSupplierColorPtr CloneForEditing();
    bool IsColorCombination() const { return GetColorNumber() >= 1000 && GetColorNumber() <= 1500; }

    // The grouping element the colour was read under (its supplier in "custcols.xml").
    const QString& FileGroup() const { return fFileGroup; }
    void SetFileGroup(const QString& g) { fFileGroup = g; }

protected:
    virtual std::shared_ptr<TCustomerSuppliercolor> NewOfSameClass() const;

    tHerstCol fHerstColRecord{};
    tStHerstKey fSupplierKey;
    TSupplierSubColorList fSubColorList;
    tNotAssignableNodes fNotAssignableNodes{QStringLiteral("Color")};
    QString fFileGroup;
};

class TSupplierColor : public TCustomerSuppliercolor {
public:
    void WriteChildElements(TQuorEventWriter& writer) override;
    void ReadColorAttribute(const QString& name, const QString& value) override;
    void WriteColorAttributes(TAttributeNameValueList& attributes) override;

    uint64_t GetValidPriceVariants() const { return fHerstColRecord.preisvars; }
    void SetValidPriceVariants(uint64_t v) { fHerstColRecord.preisvars = v; }
    const TStHerstColPreis& GetPrices() const { return fHerstColRecord.preise; }
    void SetPrices(const TStHerstColPreis& v) { fHerstColRecord.preise = v; }
    // "Prices" and "SetupCosts" of "supplier.xml".
    void ReadPriceElement(const QString& qName, const TStringDictionary& attributes);
    bool IsValidInPriceVariant(int32_t varNumber) const;
    bool HasValidSetupCosts() const;
    // Index 1 to 10.
    bool IsPriceValid(int priceIndex) const;

protected:
    std::shared_ptr<TCustomerSuppliercolor> NewOfSameClass() const override;
};

// "custcols.xml" in the customer master-data folder: root "SupplierColors", one group
// "Supplier" (attribute "Name") per supplier, entries "Color" keyed by "ColorNumber".
class TXmlFileCustomerSupplierColor : public TStammXmlBaseFile {
public:
    TXmlFileCustomerSupplierColor();
    explicit TXmlFileCustomerSupplierColor(const QString& fileName);
    // A document held in a stream (the caller's).
    explicit TXmlFileCustomerSupplierColor(TMemoryStream* buffer);
    ~TXmlFileCustomerSupplierColor() override;

    static QString getStdFilePath();
    static void CreateDefaultInstance();
    static void DestroyDefaultInstance();
    static TXmlFileCustomerSupplierColor* DefaultInstance();

    void SetFilterForEntry(const IStammXmlEntryPtr& entry) override;
    void ApplyLastFilter(const IFilterSelectorPtr& selector,
                         const IStammXmlEntryPtr& entry) override;
    QString GetRootElementName() override { return QStringLiteral("SupplierColors"); }
    QString GetPrimaryElementName() override { return QStringLiteral("Color"); }
    QString GetPrimaryElementAttributeName() override { return QStringLiteral("ColorNumber"); }
    IStammXmlEntryPtr CreateEntry() override;
    int32_t GetFilterCount() override { return 1; }
    QString BuildFilterKey(const IFilterSelectorPtr& selector, const QString& key) override;
    void FilterBySupplier(const tStHerstKey& key);

    // Copies of the supplier's colours in file order. The file is read once and kept per
    // supplier until it changes on disk or is written through this object.
    std::vector<ICustomerSupplierColorPtr> ColorsOfSupplier(const tStHerstKey& key);
    // Writes the supplier's colours: replaced, added, and those missing from the list
    // deleted.
    void SaveColorsOfSupplier(const tStHerstKey& key,
                              const std::vector<ICustomerSupplierColorPtr>& colors);

private:
    void InitFile();
    void BuildCache();
    bool CacheIsCurrent() const;

    IFilterSelectorPtr fAllSuppliers;
    QHash<QString, std::vector<ICustomerSupplierColorPtr>> fBySupplier;
    bool fCacheValid = false;
    int64_t fCacheSize = -1;
    int64_t fCacheTime = -1;
};

class TCustomerSupplierColorList {
public:
    explicit TCustomerSupplierColorList(const tStHerstKey& key = tStHerstKey());

    void LoadFromStammFile();
    void SaveToStammFile();
    ICustomerSupplierColorPtr findColor(int32_t colorNumber) const;
    const tStHerstKey& supplierKey() const { return fSupplierKey; }
    // Reloads when the key differs from the one held.
    void SetSupplierKey(const tStHerstKey& key);

    int Count() const { return int(fItems.size()); }
    const ICustomerSupplierColorPtr& operator[](int i) const { return fItems.at(size_t(i)); }
    void Add(const ICustomerSupplierColorPtr& c) { fItems.push_back(c); }
    void Delete(int i) { fItems.erase(fItems.begin() + i); }
    void Clear() { fItems.clear(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    tStHerstKey fSupplierKey;
    std::vector<ICustomerSupplierColorPtr> fItems;
};
