/*
 * Keeps an article's colour entries in memory as packed 216-byte records and defines how those
 * records are ordered and matched in their data file. An entry wraps one record, and its inline
 * setters change only that copy, so a change reaches the disk only when the record is written
 * separately. The handler joins the parts: it supplies entries for a parent, the list that sorts
 * them, the record size and the article key found in a raw record. The record has no field for the
 * customer's own stock flag; an entry carries a resolver for the customer data instead.
 */
#pragma once
// Colour entries of an article: the element TKfmColorEntry, the list TKfmColorList, the file
// "KFMC112.DAT" (tFileKfmColorEntry, older "KFMCOLS.DAT") and the colour handler.

#include <QStringList>
#include <functional>

#include "masterdata/articles/st_base.subentryhandlers.h"
#include "masterdata/articles/st_main.kfmColorEntriesIF.h"

class TKfmColorEntry : public TRecordSubEntry<TKfmColorEntry, IKfmColorEntry, TKfmColorEntryRec> {
public:
    TKfmColorEntry() = default;

    ISubEntryPtr clone() const override;
    // The other's record and resolver.
    void assign(const ISubEntryPtr& other) override;

    void SetResolver(const ICustomerKfmColorEntryResolverPtr& resolver) override {
        fResolver = resolver;
    }
    // The reference is to the member itself, so it shows a later SetResolver and must not outlive
    // the entry; copy the pointer to keep the resolver longer.
    const ICustomerKfmColorEntryResolverPtr& Resolver() const { return fResolver; }
    TKfmColorEntryKey GetKey() const override { return fRecord.key; }
    // The key, colour, fromAmountId and verbundKennzeichnung make up the file's search key
    // together with the article key. Changing one of them changes where the record belongs in the
    // file, and nothing is re-sorted here.
    void SetKey(const TKfmColorEntryKey& key) override { fRecord.key = key; }
    t1Oberfl GetColor() const override { return fRecord.color; }
    void SetColor(const t1Oberfl& color) override { fRecord.color = color; }
    double GetPrice() const override { return fRecord.price; }
    // The record stores a float, so a double loses precision here: 0.1 reads back as about
    // 0.1000000015. Compare such values with a tolerance; the same holds for the other double
    // setters.
    void SetPrice(double price) override { fRecord.price = float(price); }
    double GetPackingUnit() const override { return fRecord.packingUnit; }
    void SetPackingUnit(double value) override { fRecord.packingUnit = float(value); }
    double GetFromAmount() const override { return fRecord.fromAmount; }
    void SetFromAmount(double value) override { fRecord.fromAmount = float(value); }
    tStKey GetDiscountGroup() const override { return fRecord.discountGroup; }
    void SetDiscountGroup(const tStKey& key) override { fRecord.discountGroup = key; }
    void SetPriceOnRequest(bool value) override { SetOption(kKfmColorOptionPriceOnRequest, value); }
    bool GetPriceOnRequest() const override {
        return fRecord.options & kKfmColorOptionPriceOnRequest;
    }
    // The bit is stored inverted, so a record with options 0 counts as a stock item. With options
    // 1, passing false gives 3 and passing true again gives 1.
    void SetIsStockItem(bool value) override { SetOption(kKfmColorOptionNoStockItem, !value); }
    bool GetIsStockItem() const override { return !(fRecord.options & kKfmColorOptionNoStockItem); }
    void SetIsCustomerStockItem(bool value) override;
    bool GetIsCustomerStockItem() const override;
    // Copies the whole record, including the article key and the reserve bytes, which have no
    // accessor in this class.
    void GetColorEntryRecord(TKfmColorEntryRec& record) const override { record = fRecord; }
    tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const override;
    void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) override;
    int16_t GetFromAmountId() const override { return fRecord.fromAmountId; }
    void SetFromAmountId(int16_t value) override { fRecord.fromAmountId = value; }
    uint8_t GetVerbundKennzeichnung() const override { return fRecord.verbundKennzeichnung; }
    void SetVerbundKennzeichnung(uint8_t value) override { fRecord.verbundKennzeichnung = value; }
    double GetBarLength() const override { return fRecord.barLength; }
    void SetBarLength(double value) override { fRecord.barLength = float(value); }
    QString GetOrderNumber() const override;
    void SetOrderNumber(const QByteArray& value) override { fRecord.OrderNumber = value; }
    TGUID GetGasketGUID() const override { return fRecord.GasketGUID; }
    void SetGasketGUID(const TGUID& value) override { fRecord.GasketGUID = value; }
    TGUID GetBaseBodyGuid() const override { return fRecord.BaseBodyGuid; }
    void SetBaseBodyGuid(const TGUID& value) override { fRecord.BaseBodyGuid = value; }
    double GetWeight() const override { return fRecord.Weight; }
    void SetWeight(double value) override { fRecord.Weight = float(value); }
    bool isSamePrimaries(const IKfmColorEntryPtr& other) const override;
    bool isSameColorType(const IKfmColorEntryPtr& other) const override;
    bool isSameFromAmount(const IKfmColorEntryPtr& other) const override;
    bool isSameFromAmountId(const IKfmColorEntryPtr& other) const override;
    bool isSameVerbundKennzeichnung(const IKfmColorEntryPtr& other) const override;
    bool isSameGasket(const IKfmColorEntryPtr& other) const override;
    bool isSameBaseBody(const IKfmColorEntryPtr& other) const override;
    bool isSameColorConfig(const IKfmColorEntryPtr& other) const override;
    QString AsString() const override;

private:
    // Changes only the bits in mask and keeps the others: options 3 with mask 1 switched off gives
    // 2. The casts bring the result back to a byte, since the bit operators work on int.
    void SetOption(uint8_t mask, bool on) {
        fRecord.options = on ? uint8_t(fRecord.options | mask) : uint8_t(fRecord.options & ~mask);
    }
    bool SameKeyText(const IKfmColorEntryPtr& other) const;

    ICustomerKfmColorEntryResolverPtr fResolver;
};

// Makes a colour entry for a parent entry (or none) and attaches it to the parent.
extern std::function<void(const IEntryWithColorListPtr& parent, IKfmColorEntryPtr& entry)>
    CreateKfmColorEntry;

class TKfmColorList : public TKfmSubEntryList<IKfmColorEntry> {
public:
    // By key, colour, then amount (equal within 1e-5).
    void SortEntries() override;
    // AsString of each entry.
    QStringList getEntriesAsStringList() const;
};

class tFileKfmColorEntry : public tFileKfmSubEntry {
public:
    // No older formats given: "KFMCOLS.DAT".
    tFileKfmColorEntry(const QString& path, const std::vector<tStOldFormat>* oldFormats = nullptr,
                       const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, the entry's key, the colour, fromAmountId, the marking.
    TSearchKey SearchKey() const final {
        // The article key has to stay first: the base class deletes an article's records as one
        // run, going on while the key matches. Price, amounts and the gasket and base body GUIDs
        // are not part of the key, so records differing only in those compare as equal.
        return TSearchKey{
            TSearchKey::Text<tStKey>(offsetof(TKfmColorEntryRec, kfmKey)),
            TSearchKey::Text<TKfmColorEntryKey>(offsetof(TKfmColorEntryRec, key)),
            TSearchKey::Oberfl(offsetof(TKfmColorEntryRec, color)),
            TSearchKey::Int<int16_t>(offsetof(TKfmColorEntryRec, fromAmountId)),
            TSearchKey::Int<uint8_t>(offsetof(TKfmColorEntryRec, verbundKennzeichnung))};
    }
    // Comparing through SearchKey keeps the order and the key description from drifting apart; a
    // change to the key fields also changes the order expected of existing files.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetEntStr(const void* record) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
};

class TKfmColorEntryHandler : public TKfmSubEntryHandler<IKfmColorEntry> {
public:
    // The size passed on is that of the packed record, 216 bytes, and has to match the records in
    // the file. The file may be left out and is then null.
    explicit TKfmColorEntryHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmSubEntryHandler(int32_t(sizeof(TKfmColorEntryRec)), aSubEntryFile) {}
    // Through the colour-entry factory.
    IKfmColorEntryPtr CreateSubEntry(const IEntryWithColorListPtr& aMainEntry) override;
    // Returning the derived list makes sorting through the base type use the colour order of
    // TKfmColorList.
    std::unique_ptr<TKfmSubEntryList<IKfmColorEntry>> CreateSubEntryList() override {
        return std::make_unique<TKfmColorList>();
    }
    // The pointer must refer to a complete colour record, as the cast checks nothing.
    tStKey GetKeyOfRecord(const void* record) override {
        return static_cast<const TKfmColorEntryRec*>(record)->kfmKey;
    }

    // Empty until it is assigned from outside; while set, it shares ownership of the resolver.
    ICustomerKfmColorEntryResolverPtr fResolver;
};
