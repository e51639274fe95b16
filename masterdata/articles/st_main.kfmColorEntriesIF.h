#pragma once
// The colour-entry record and interface, the composite markings, the customer colour
// resolver and tFileKfmSubEntry, the base of every file of article sub-entries.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "masterdata/articles/SubEntry.h"
#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/core/StammEntry.h"
#include "masterdata/core/st_base.h"
#include "masterdata/core/st_base.subentryhandlers.types.h"

// ---- Files of sub-entries ------------------------------------------------------------------

namespace kfmjournal {
// A journal that is whole under its name (saved under a temporary one and renamed), held open
// and locked on its first byte while its writer works, and removed when it is done.
class TLockedJournal {
public:
    TLockedJournal() = default;
    ~TLockedJournal();
    TLockedJournal(const TLockedJournal&) = delete;
    TLockedJournal& operator=(const TLockedJournal&) = delete;
    bool Begin(const QString& name, const QByteArray& bytes);

private:
    QString fName;
    THandle fHandle = INVALID_HANDLE_VALUE;
};
// A journal whose writer is gone: its handle, locked, with its bytes read (the caller closes
// and removes it); INVALID_HANDLE_VALUE when there is none or its writer is at work.
THandle TakeLeftBehind(const QString& name, QByteArray& bytes);
// True when a journal under the name was left by a writer that is gone.
bool LeftBehind(const QString& name);
// Before a reader opens the file: when its writer left the journal, the file is opened for
// writing and closed again, which redoes it; where it may not be written, it is read as it is.
void RedoBeforeReading(tStammFile& file, const QString& journal);
}  // namespace kfmjournal

// A master-data file of sub-entry records sorted by the owning article's key first.
class tFileKfmSubEntry : public TSubEntryFile {
public:
    tFileKfmSubEntry(const QString& path, const QString& stammName, int32_t recordSize)
        : TSubEntryFile(path, stammName, recordSize) {}
    // The article key stored in a record.
    virtual tStKey GetKfmKey(const void* record);

    // Replaces every record of the article with the given ones (whole records in file order,
    // none: deletes them) as one step: while the records move, a journal beside the file
    // holds the key and the new records, so the next writer to open the file redoes a
    // replacement whose writer died half-way. The file is open for writing.
    void ReplaceArticleRecords(const tStKey& key, const QList<QByteArray>& records);
    // One replacement of an article's records in one file, planned before any is made.
    struct TPlanned {
        tFileKfmSubEntry* file;
        tStKey key;
        QList<QByteArray> records;
    };
    // While a plan is set on this thread, ReplaceArticleRecords notes the replacements that
    // change something there instead of making them (null: made at once).
    static void SetReplacementPlan(std::vector<TPlanned>* plan);
    // Redoes a replacement left over by a writer that died; a reader's Open does too.
    void OpenRW() override;
    void Open() override;
    QString ArticleJournalName() { return GetFileName() + QStringLiteral(".$sj"); }

protected:
    // The main key cut to an article key.
    static tStKey ArticleKey(const TShortString& mainKey) { return tStKey(mainKey.View()); }
    // The fatal find error with text + the decoded key in double quotes, for the key, or
    // for the search record when one is given.
    [[noreturn]] void RaiseNotFound(const QString& text, const TShortString& key,
                                    const void* searchRecord = nullptr);
    // Cleared information with nummer, its length (or the given one), the description
    // and the fields mask.
    static void FillEntInfo(TStEntInfo& info, QByteArrayView nummer, int32_t lengthnummer,
                            const QString& description, uint16_t fields);

private:
    void WriteArticleRecords(const tStKey& key, const QList<QByteArray>& records);
    // From record n on, deletes while the record's key equals the key ignoring case.
    void DeleteArticleRecordsFrom(int32_t n, const tStKey& key);
    void RedoArticleJournal();
};

// ---- Composite markings --------------------------------------------------------------------

// The translated display text; "unbekannt" for values without one.
void GetVerbundKennzeichnungText(uint8_t marking, QString& text);

// ---- Colour-entry record -------------------------------------------------------------------

using TKfmColorEntryKey = ShortString<50>;

enum : uint8_t {
    kKfmColorOptionPriceOnRequest = 1,
    kKfmColorOptionNoStockItem = 2,
};

#pragma pack(push, 1)
struct TKfmColorEntryRec {
    tStKey kfmKey;
    TKfmColorEntryKey key;
    t1Oberfl color;
    float price;
    uint8_t options;
    float packingUnit;
    float fromAmount;
    tStKey discountGroup;
    tKFMArtikelKennzeichnung artikelKennzeichnung;
    int16_t fromAmountId;
    uint8_t verbundKennzeichnung;  // a TVerbundKennzeichnung, kept as read
    float barLength;
    ShortString<40> OrderNumber;
    TGUID GasketGUID;
    TGUID BaseBodyGuid;
    float Weight;
    uint8_t reserve[14];
};
#pragma pack(pop)
static_assert(sizeof(TKfmColorEntryRec) == 216);
static_assert(offsetof(TKfmColorEntryRec, key) == 17);
static_assert(offsetof(TKfmColorEntryRec, color) == 68);
static_assert(offsetof(TKfmColorEntryRec, price) == 87);
static_assert(offsetof(TKfmColorEntryRec, options) == 91);
static_assert(offsetof(TKfmColorEntryRec, packingUnit) == 92);
static_assert(offsetof(TKfmColorEntryRec, fromAmount) == 96);
static_assert(offsetof(TKfmColorEntryRec, discountGroup) == 100);
static_assert(offsetof(TKfmColorEntryRec, artikelKennzeichnung) == 117);
static_assert(offsetof(TKfmColorEntryRec, fromAmountId) == 118);
static_assert(offsetof(TKfmColorEntryRec, verbundKennzeichnung) == 120);
static_assert(offsetof(TKfmColorEntryRec, barLength) == 121);
static_assert(offsetof(TKfmColorEntryRec, OrderNumber) == 125);
static_assert(offsetof(TKfmColorEntryRec, GasketGUID) == 166);
static_assert(offsetof(TKfmColorEntryRec, BaseBodyGuid) == 182);
static_assert(offsetof(TKfmColorEntryRec, Weight) == 198);
static_assert(offsetof(TKfmColorEntryRec, reserve) == 202);

// ---- Customer colour data ------------------------------------------------------------------

// The customer's data of one colour entry: which colour entry it belongs to and whether the
// customer keeps it in stock.
class TCustomerKfmColorEntry {
public:
    virtual ~TCustomerKfmColorEntry() = default;
    virtual bool GetIsStockItem() const { return fIsStockItem; }
    virtual void SetIsStockItem(bool value) { fIsStockItem = value; }

    QByteArray ColorKey;
    t1Oberfl Color{};
    int32_t FromAmountId = 0;
    uint8_t ProfileComposite = 0;  // a TVerbundKennzeichnung

private:
    bool fIsStockItem = false;
};

// Finds (or makes) the customer data of a colour entry; implemented by the article entry.
class ICustomerKfmColorEntryResolver {
public:
    static constexpr TGUID IID{
        0x1D6BDFB3, 0x6487, 0x48B5, {0xAD, 0xCC, 0x45, 0x61, 0x70, 0xE3, 0x02, 0x2D}};
    virtual ~ICustomerKfmColorEntryResolver() = default;
    virtual TCustomerKfmColorEntry* FindCustomerColorEntry(const QByteArray& colorKey,
                                                           const t1Oberfl& color,
                                                           int32_t fromAmountId,
                                                           uint8_t composite) = 0;
    virtual TCustomerKfmColorEntry* FindOrCreateCustomerColorEntry(const QByteArray& colorKey,
                                                                   const t1Oberfl& color,
                                                                   int32_t fromAmountId,
                                                                   uint8_t composite) = 0;
};
using ICustomerKfmColorEntryResolverPtr = std::shared_ptr<ICustomerKfmColorEntryResolver>;

// ---- Colour-entry interface ----------------------------------------------------------------

class IKfmColorEntry;
using IKfmColorEntryPtr = std::shared_ptr<IKfmColorEntry>;

class IKfmColorEntry : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x0F302097, 0x8BB8, 0x408D, {0x98, 0x5E, 0xD1, 0x08, 0x0C, 0xA0, 0xBB, 0x30}};
    virtual void SetResolver(const ICustomerKfmColorEntryResolverPtr& resolver) = 0;
    virtual TKfmColorEntryKey GetKey() const = 0;
    virtual void SetKey(const TKfmColorEntryKey& key) = 0;
    virtual t1Oberfl GetColor() const = 0;
    virtual void SetColor(const t1Oberfl& color) = 0;
    virtual double GetPrice() const = 0;
    virtual void SetPrice(double price) = 0;
    virtual double GetPackingUnit() const = 0;
    virtual void SetPackingUnit(double value) = 0;
    virtual double GetFromAmount() const = 0;
    virtual void SetFromAmount(double value) = 0;
    virtual tStKey GetDiscountGroup() const = 0;
    virtual void SetDiscountGroup(const tStKey& key) = 0;
    virtual void SetPriceOnRequest(bool value) = 0;
    virtual bool GetPriceOnRequest() const = 0;
    virtual void SetIsStockItem(bool value) = 0;
    virtual bool GetIsStockItem() const = 0;
    virtual void SetIsCustomerStockItem(bool value) = 0;
    virtual bool GetIsCustomerStockItem() const = 0;
    virtual void GetColorEntryRecord(TKfmColorEntryRec& record) const = 0;
    virtual tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const = 0;
    virtual void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value) = 0;
    virtual int16_t GetFromAmountId() const = 0;
    virtual void SetFromAmountId(int16_t value) = 0;
    virtual uint8_t GetVerbundKennzeichnung() const = 0;
    virtual void SetVerbundKennzeichnung(uint8_t value) = 0;
    virtual double GetBarLength() const = 0;
    virtual void SetBarLength(double value) = 0;
    virtual QString GetOrderNumber() const = 0;
    // At most 40 bytes.
    virtual void SetOrderNumber(const QByteArray& value) = 0;
    virtual TGUID GetGasketGUID() const = 0;
    virtual void SetGasketGUID(const TGUID& value) = 0;
    virtual TGUID GetBaseBodyGuid() const = 0;
    virtual void SetBaseBodyGuid(const TGUID& value) = 0;
    virtual double GetWeight() const = 0;
    virtual void SetWeight(double value) = 0;
    virtual bool isSamePrimaries(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameColorType(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameFromAmount(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameFromAmountId(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameVerbundKennzeichnung(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameGasket(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameBaseBody(const IKfmColorEntryPtr& other) const = 0;
    virtual bool isSameColorConfig(const IKfmColorEntryPtr& other) const = 0;
    virtual QString AsString() const = 0;
};

// ---- The main entry ------------------------------------------------------------------------

class IKfmDiscountGroup;
using IKfmDiscountGroupPtr = std::shared_ptr<IKfmDiscountGroup>;
class IKfmSetArticle;
using IKfmSetArticlePtr = std::shared_ptr<IKfmSetArticle>;
class TKfmSetArticleList;
class IEntryWithColorList;
using IEntryWithColorListPtr = std::shared_ptr<IEntryWithColorList>;

// Walks an entry's colour entries from 1 to colscount.
class TColorEntryEnumerator {
public:
    explicit TColorEntryEnumerator(IEntryWithColorListPtr entry)
        : fEntryWithColorList(std::move(entry)) {}
    bool MoveNext();
    IKfmColorEntryPtr GetCurrent();

private:
    IEntryWithColorListPtr fEntryWithColorList;
    int32_t fCurrentIndex = 0;
};

// An entry with colour entries and additional discount groups, loaded from their files when
// first needed. Indexes of colours and discount groups count from 1.
class IEntryWithColorList : public virtual IStammEntry {
public:
    static constexpr TGUID IID{
        0x78F95180, 0x04F5, 0x4CBE, {0xA5, 0x62, 0xE4, 0xAE, 0xEF, 0x6A, 0xAE, 0x31}};
    virtual void SaveColorsToFile() = 0;
    virtual void AddColorsToFile() = 0;
    virtual void SortColorsInToFile() = 0;
    virtual void DeleteColorsFromFile() = 0;
    virtual void AddColor(const IKfmColorEntryPtr& colorEntry, bool determineNewFromAmountId) = 0;
    virtual IKfmColorEntryPtr AddColor() = 0;
    virtual void AddColorToExisting(const IKfmColorEntryPtr& colorEntry,
                                    bool determineNewFromAmountId) = 0;
    virtual IKfmColorEntryPtr AddColorToExisting() = 0;
    virtual void AssignColors(const IEntryWithColorListPtr& source) = 0;
    virtual IKfmColorEntryPtr AddStandardColorEntry() = 0;
    virtual void AddOrSetColor(const IKfmColorEntryPtr& colorEntry) = 0;
    virtual void DeleteCol(int32_t index) = 0;
    virtual void ClearColorList() = 0;
    virtual void ClearDiscountGroupList() = 0;
    virtual QStringList getColorListAsStringList() = 0;
    virtual bool isColorListEmpty() = 0;
    virtual bool hasColor(const t1Oberfl& color) = 0;
    virtual int32_t getIndexOfColor(const t1Oberfl& color, uint8_t marking, const TGUID& gasket,
                                    const TGUID& baseBody) = 0;
    virtual int32_t getIndexOfColor(const t1Oberfl& color, uint8_t marking) = 0;
    virtual IKfmColorEntryPtr FindColorEntry(const t1Oberfl& color, uint8_t marking) = 0;
    virtual IKfmColorEntryPtr FindColorEntry(const IKfmColorEntryPtr& colorEntry) = 0;
    virtual IKfmColorEntryPtr FindColorEntryByColorConfig(const IKfmColorEntryPtr& colorEntry) = 0;
    virtual void SortColorEntries() = 0;
    virtual void getColorKey(const t1Oberfl& color, uint8_t marking, TKfmColorEntryKey& key,
                             const TGUID& gasket, const TGUID& baseBody) = 0;
    virtual void getColorKey(const t1Oberfl& color, uint8_t marking, TKfmColorEntryKey& key) = 0;
    virtual void getColorKey(int32_t index, TKfmColorEntryKey& key) = 0;
    virtual double getPriceForColor(const t1Oberfl& color, uint8_t marking, bool& colorExists) = 0;
    virtual uint8_t getVerbundKennzeichnungForColorIndex(int32_t index) = 0;
    virtual TGUID getGasketGuidForColorIndex(int32_t index) = 0;
    virtual TGUID getBaseBodyGuidForColorIndex(int32_t index) = 0;
    virtual bool areAllPricesZero() = 0;
    virtual void LoadColorsFromFile() = 0;
    virtual std::unique_ptr<TColorEntryEnumerator> GetEnumerator() = 0;
    virtual IKfmColorEntryPtr GetColorEntry(int32_t index) = 0;
    virtual int32_t Getcolscount() = 0;
    virtual bool isSingleCol() = 0;
    virtual void SaveDiscountGroupsToFile() = 0;
    virtual void AddDiscountGroupsToFile() = 0;
    virtual void SortDiscountGroupsIntoFile() = 0;
    virtual void DeleteDiscountGroupsFromFile() = 0;
    virtual void AddAdditionalDiscountGroup(const IKfmDiscountGroupPtr& group) = 0;
    virtual IKfmDiscountGroupPtr AddAdditionalDiscountGroup() = 0;
    virtual void DeleteAdditionalDiscountGroup(int32_t index) = 0;
    virtual int32_t GetIndexOfAdditionalDiscountGroup(const tStKey& key) = 0;
    virtual bool hasAdditionalDiscountGroup(const tStKey& key) = 0;
    virtual IKfmDiscountGroupPtr getAdditionalDiscountGroupByKey(const tStKey& key) = 0;
    virtual IKfmDiscountGroupPtr GetAdditionalDiscountGroup(int32_t index) = 0;
    virtual void SetAdditionalDiscountGroup(int32_t index, const IKfmDiscountGroupPtr& group) = 0;
    virtual int32_t GetAdditionalDiscountGroupCount() = 0;
    virtual tFileKfmSubEntry* GetDiscountGroupFile() = 0;
    virtual void SetDiscountGroupFile(tFileKfmSubEntry* file) = 0;
    virtual void EnsureSubEntriesAreLoaded() = 0;
    // The article key of the entry.
    virtual tStKey Getnummer() = 0;
    virtual void Setnummer(const tStKey& key) = 0;
    virtual bool colorsEqual(const IEntryWithColorListPtr& other) = 0;
    virtual bool hasAllcolorsFromList(const QList<t1Oberfl>& colors, QString& missingColors) = 0;
    // colors[0..highestIndex].
    virtual bool hasAllcolorsFromArray(const t1Oberfl* colors, int32_t highestIndex,
                                       QString& missingColors) = 0;
    // Called for every colour entry that joins the entry's colour list.
    virtual void AttachColorEntry(const IKfmColorEntryPtr& colorEntry) = 0;
};

// An entry with colours that also holds set articles (indexes from 0).
class IEntryWithColorListAndSetArticles : public virtual IEntryWithColorList {
public:
    static constexpr TGUID IID{
        0xAC6BA4D5, 0x3B6E, 0x4DE8, {0x91, 0x81, 0x0C, 0x04, 0x24, 0x3C, 0x52, 0xFC}};
    virtual void SaveSetArticlesToFile() = 0;
    virtual void AddSetArticlesToFile() = 0;
    virtual void SortSetArticlesIntoFile() = 0;
    virtual void DeleteSetArticlesFromFile() = 0;
    virtual void AddSetArticle(const IKfmSetArticlePtr& setArticle) = 0;
    virtual IKfmSetArticlePtr AddSetArticle() = 0;
    virtual void AssignSetArticlesFrom(
        const std::shared_ptr<IEntryWithColorListAndSetArticles>& source) = 0;
    virtual void AddOrSetSetArticle(const IKfmSetArticlePtr& setArticle) = 0;
    virtual void DeleteSetArticleAt(int32_t index) = 0;
    virtual void ClearSetArticles() = 0;
    virtual void SortSetArticles() = 0;
    virtual void LoadSetArticlesFromFile() = 0;
    virtual IKfmSetArticlePtr GetSetArticleEntry(int32_t index) = 0;
    virtual TKfmSetArticleList& GetSetArticles() = 0;
    virtual int32_t GetIndexOfSetArticle(const IKfmSetArticlePtr& setArticle) = 0;
    virtual int32_t GetIndexOfSetArticle(const tStKey& setArticleKey) = 0;
    virtual bool HasSetArticle(const IKfmSetArticlePtr& setArticle) = 0;
    virtual bool HasSetArticle(const tStKey& setArticleKey) = 0;
    virtual int32_t GetSetArticlesCount() = 0;
    virtual bool AreSetArticlesEqualWith(
        const std::shared_ptr<IEntryWithColorListAndSetArticles>& other) = 0;
    // Without loading.
    virtual bool GetHasSetArticles() = 0;
};
using IEntryWithColorListAndSetArticlesPtr = std::shared_ptr<IEntryWithColorListAndSetArticles>;
