#pragma once
// The customer's own data of articles ("CustKfm.xml" beside the article file): per article,
// what the customer switched off, renamed, priced or machined differently, and the colours it
// keeps in stock. Entries are grouped under "Supplier" elements by the supplier key of their
// article number. The article entry reads the customer entry of its number once; entries it
// hands out are copies until the article file writes them back.

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "masterdata/articles/KfmRecord.h"
#include "masterdata/articles/st_main.kfmColorEntriesIF.h"
#include "masterdata/core/StammXmlBaseFile.h"

class TCustomerKfmEntry;
using ICustomerKfmEntryPtr = std::shared_ptr<TCustomerKfmEntry>;

// The colours of an article in the customer's stock.
class TCustomerKfmColorEntryList : public std::vector<std::unique_ptr<TCustomerKfmColorEntry>> {
public:
    // Copies of the other list's entries.
    void assign(const TCustomerKfmColorEntryList& other);
    // True when no entry is in stock (also for an empty list).
    bool AreAllEntriesEmpty() const;
};

class TCustomerKfmEntry : public IStammXmlEntry {
public:
    tStKey GetKey() const { return fKey; }
    void SetKey(const tStKey& key) { fKey = key; }
    bool GetInactive() const { return fInactive; }
    void SetInactive(bool v) { fInactive = v; }
    bool GetOverrideDescription() const { return fOverrideDescription; }
    void SetOverrideDescription(bool v) { fOverrideDescription = v; }
    QString GetDescription() const { return fDescription; }
    void SetDescription(const QString& v) { fDescription = v; }
    bool GetUseProfileComposite() const { return fUseProfileComposite; }
    void SetUseProfileComposite(bool v) { fUseProfileComposite = v; }
    uint8_t GetProfileComposite() const { return fProfileComposite; }
    void SetProfileComposite(uint8_t v) { fProfileComposite = v; }
    bool GetOverrideUsableResidualLength() const { return fOverrideUsableResidualLength; }
    void SetOverrideUsableResidualLength(bool v) { fOverrideUsableResidualLength = v; }
    // Without the override: the program-wide default residual length.
    float GetUsableResidualLength() const;
    // Without the override 0 is stored.
    void SetUsableResidualLength(float v);
    // i from 1 to 3; false outside.
    bool GetIgnoreBarLength(int i) const;
    void SetIgnoreBarLength(int i, bool v);
    bool GetIgnoreFoil() const { return fIgnoreFoil; }
    void SetIgnoreFoil(bool v) { fIgnoreFoil = v; }
    bool GetIgnoreInOffer() const { return fIgnoreInOffer; }
    void SetIgnoreInOffer(bool v) { fIgnoreInOffer = v; }
    int16_t GetPBZSawing() const { return fPBZSawing; }
    void SetPBZSawing(int16_t v) { fPBZSawing = v; }
    int16_t GetPBZMachining() const { return fPBZMachining; }
    void SetPBZMachining(int16_t v) { fPBZMachining = v; }
    uint8_t GetProcessingSite() const { return fProcessingSite; }
    void SetProcessingSite(uint8_t v) { fProcessingSite = v; }
    // Stored in the 8-bit code page.
    QString GetProductGroup() const;
    void SetProductGroup(const QString& v);
    uint8_t GetPriceType() const { return fPriceType; }
    void SetPriceType(uint8_t v) { fPriceType = v; }
    bool GetReactivated() const { return fReactivated; }
    void SetReactivated(bool v) { fReactivated = v; }

    // No setting worth storing (the profile-composite switch alone is none).
    bool IsEmpty() const;
    ICustomerKfmEntryPtr cloneEntry() const;
    void assignFrom(const TCustomerKfmEntry& other);
    TCustomerKfmColorEntryList& ColorEntries() { return fColorEntries; }
    TCustomerKfmColorEntryList& GetColorEntries() { return fColorEntries; }
    // The colour entry with equal colour key, colour, from-amount id and composite, or none.
    TCustomerKfmColorEntry* FindColorEntry(const QByteArray& colorKey, const t1Oberfl& color,
                                           int32_t fromAmountId, uint8_t composite);

    // IStammXmlEntry
    void ReadElement(QString& strQName, QString& text, const TStringDictionary& oAttributes,
                     int32_t aEbene) override;
    void WriteElement(TQuorEventWriter& writer) override;
    QString GetPrimary() override;
    QString GetPrimaryAlias() override;
    QString GetHersteller() override;
    bool GetVCSRec(tVCSRec&) override { return false; }
    void SetVCSRec(const tVCSRec&) override {}
    QString GetEntStr() override { return GetPrimary(); }
    void GetEntInfo(TStEntInfo& info) override;
    void SetEntInfo(const TStEntInfo&) override {}
    IStammXmlEntryPtr clone() override { return cloneEntry(); }
    void assign(const IStammXmlEntryPtr& srcEntry) override;

private:
    tStKey fKey;
    bool fInactive = false;
    bool fOverrideDescription = false;
    QString fDescription;
    bool fUseProfileComposite = false;
    uint8_t fProfileComposite = 0;
    bool fOverrideUsableResidualLength = false;
    float fUsableResidualLength = 0;
    std::array<bool, 3> fIgnoreBarLength{};
    bool fIgnoreFoil = false;
    bool fIgnoreInOffer = false;
    int16_t fPBZSawing = 0;
    int16_t fPBZMachining = 0;
    uint8_t fProcessingSite = 0;  // a tVerarbeitungsOrt
    QByteArray fProductGroup;
    uint8_t fPriceType = 0;  // a tKalkPreisArt
    bool fReactivated = false;
    TCustomerKfmColorEntryList fColorEntries;
};

class TCustomerKfmXMLFile : public TStammXmlBaseFile {
public:
    // "CustKfm.xml" in the folder (with or without a closing separator).
    explicit TCustomerKfmXMLFile(const QString& path);
    // A document held in a stream (the caller's), as the converter builds it.
    explicit TCustomerKfmXMLFile(TMemoryStream* buffer);
    ~TCustomerKfmXMLFile() override;

    void SetFilterForEntry(const IStammXmlEntryPtr& entry) override;
    bool SupportsVCS() override { return false; }
    QString GetItemName() override;
    QString GetVCSName() override { return QStringLiteral("CustKfm.xml"); }
    QString GetRootElementName() override { return QStringLiteral("CustomerKfm"); }
    QString GetPrimaryElementName() override { return QStringLiteral("Entry"); }
    QString GetPrimaryElementAttributeName() override { return QStringLiteral("Key"); }
    IStammXmlEntryPtr CreateEntry() override { return std::make_shared<TCustomerKfmEntry>(); }
    int32_t GetFilterCount() override { return 1; }
    void FilterAllEntries() { ConfigureFilters(QString()); }
    // Entries of the supplier of the text (its first three characters), all for none.
    void ConfigureFilters(const QString& aSupplier);

    // The article side's calls: a copy of the stored entry or none; writes and deletes are
    // saved at once.
    ICustomerKfmEntryPtr FindCustomerEntry(const tStKey& key);
    void WriteCustomerEntry(const TCustomerKfmEntry& entry);
    void DeleteCustomerEntry(const tStKey& key);
    int32_t Count();
    // Forgets that the file was missing: the next look-up searches the folder again.
    void Rescan() { fMissingAtFolderTime.reset(); }
    // While one lives, a file found missing is looked for once, not again for every article:
    // reading a key of every article of a list, the file is seen if it was there when the
    // reading began.
    class TLookOnce {
    public:
        explicit TLookOnce(TCustomerKfmXMLFile* file) : fFile(file) {
            if (fFile && fFile->fLookOnce++ == 0) fFile->fLooked = false;
        }
        ~TLookOnce() {
            if (fFile) --fFile->fLookOnce;
        }
        TLookOnce(const TLookOnce&) = delete;
        TLookOnce& operator=(const TLookOnce&) = delete;

    private:
        TCustomerKfmXMLFile* fFile;
    };

private:
    // A list asks per row: a file found missing stays missing, without a search of the
    // folder, while the folder keeps the modification time it had then.
    bool KnownMissing();
    std::optional<int64_t> FolderTime() const;
    QString fFolder;
    std::optional<int64_t> fMissingAtFolderTime;
    int fLookOnce = 0;
    // Found missing since the first TLookOnce began.
    bool fLooked = false;
    // Runs body with the file open for writing on the filter of the key's supplier.
    template <typename F>
    void Edit(const tStKey& key, F&& body);
};
