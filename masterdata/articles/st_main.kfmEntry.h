#pragma once
// TKfmEntry: an article in memory: its 708-byte record and, read from the sub-entry files of
// the article file it came from when first needed, its colours (or aux profile references
// or sub-articles), discount groups, set articles, labour hours, remark, PT/PA information,
// base-body and placeholder replacements, and the customer's data of the article.
//
// Entries are made with MakeKfmEntry (they hand themselves to the handlers).

#include <QHash>

#include "masterdata/articles/KfmAuxProfileReferences.h"
#include "masterdata/articles/KfmCustomer.h"
#include "masterdata/articles/KfmLabourHours.h"
#include "masterdata/articles/KfmRemarkParts.h"
#include "masterdata/articles/KfmReplacements.h"
#include "masterdata/articles/st_main.kfmEntryWithColorList.h"

class tFileKfm;
class TSupplierXMLFile;  // the supplier file; not read by the entry yet

enum class tCustomerSearchState : uint8_t { notResolved, Resolved };

class IKfmEntry;
using IKfmEntryPtr = std::shared_ptr<IKfmEntry>;

// What the article file and the readers of articles ask of an article entry.
class IKfmEntryReadonly : public virtual IEntryWithColorListAndSetArticles {
public:
    static constexpr TGUID IID{
        0x2E5B7A40, 0x83C6, 0x4D19, {0x9F, 0x21, 0x6A, 0xB3, 0x0C, 0x58, 0xE7, 0x14}};
    virtual const tStKfm& kfmRecord() const = 0;
    virtual tTeilart GetTeilart() const = 0;
    virtual bool GetIsSetArticle() const = 0;
    virtual int32_t GetCADNR() const = 0;
    virtual QString GetRemark() = 0;
    virtual IKfmPtPaInfoPtr GetPtPaInfo() = 0;
    virtual ICustomerKfmEntryPtr GetCustomerEntry() = 0;
    virtual TCustomerKfmXMLFile* CustomerKfmFile() const = 0;
    virtual tCustomerSearchState CustomerSearchState() const = 0;
    virtual IKfmEntryPtr cloneAsKfmEntry() = 0;
};
using IKfmEntryReadonlyPtr = std::shared_ptr<IKfmEntryReadonly>;

class IKfmEntry : public virtual IKfmEntryReadonly {
public:
    static constexpr TGUID IID{
        0x61C4F0D8, 0x2B7E, 0x4A95, {0x8D, 0x03, 0xE2, 0x47, 0x9B, 0x1A, 0x5C, 0x6F}};
    virtual void SetVCSRecCAD(const tVCSRec& vcs) = 0;
    virtual void SetRemark(const QString& remark) = 0;
    virtual void SaveKfmReferencesToFile() = 0;
    virtual void AddKfmReferencesToFile() = 0;
    virtual void SortKfmReferencesIntoFile() = 0;
    virtual void DeleteKfmReferencesFromFile() = 0;
    virtual void SaveKfmSubArticlesToFile() = 0;
    virtual void AddKfmSubArticlesToFile() = 0;
    virtual void SortKfmSubArticlesIntoFile() = 0;
    virtual void DeleteKfmSubArticlesFromFile() = 0;
    virtual void SaveLabourHoursToFile() = 0;
    virtual void AddLabourHoursToFile() = 0;
    virtual void SortLabourHoursIntoFile() = 0;
    virtual void DeleteLabourHoursFromFile() = 0;
    virtual void SaveRemarkPartsToFile() = 0;
    virtual void AddRemarkPartsToFile() = 0;
    virtual void SortRemarkPartsIntoFile() = 0;
    virtual void DeleteRemarkPartsFromFile() = 0;
    virtual void SavePtPaInfoToFile() = 0;
    virtual void AddPtPaInfoToFile() = 0;
    virtual void SortPtPaInfoIntoFile() = 0;
    virtual void DeletePtPaInfoFromFile() = 0;
    virtual void SaveBaseBodyReplacementsToFile() = 0;
    virtual void AddBaseBodyReplacementsToFile() = 0;
    virtual void SortBaseBodyReplacementsIntoFile() = 0;
    virtual void DeleteBaseBodyReplacementsFromFile() = 0;
    virtual void SavePlaceholderReplacementsToFile() = 0;
    virtual void AddPlaceholderReplacementsToFile() = 0;
    virtual void SortPlaceholderReplacementsIntoFile() = 0;
    virtual void DeletePlaceholderReplacementsFromFile() = 0;
    // Counts of shells, webs and isolators follow their keys.
    virtual void NormaliseShellCounts() = 0;
};

class TKfmEntry : public TEntryWithColorListAndSetArticles,
                  public virtual IKfmEntry,
                  public ICustomerKfmColorEntryResolver {
public:
    // An all-zero record bound to the handlers of the process-wide article file (every kind
    // switched off without one); no supplier file means the process-wide one.
    explicit TKfmEntry(TSupplierXMLFile* fileHersteller = nullptr);
    ~TKfmEntry() override;

    // With the record.
    static std::shared_ptr<TKfmEntry> Create(const tStKfm& record);
    // With the record of the number in the process-wide article file; all zero when none.
    static std::shared_ptr<TKfmEntry> Create(const tStKey& nummer);
    static std::shared_ptr<TKfmEntry> Create() { return std::make_shared<TKfmEntry>(); }
    // Both variables end with clones of each other's entries.
    static void SwapKfmEntries(IKfmEntryPtr& kfm1, IKfmEntryPtr& kfm2);

    // IStammEntry
    void SetRecord(const void* record) override;
    void GetRecord(void* record) override;
    IStammEntryPtr clone() override;
    void assign(const IStammEntryPtr& source) override;
    void Clear() override;
    bool equals(const IStammEntryPtr& other) override;
    void SetVCSRec(const tVCSRec& vcs) override { fKfmRecord.VCS = vcs; }
    bool GetVCSRec(tVCSRec& vcs) override;

    // Record
    tStKey Getnummer() override { return fKfmRecord.Nummer; }
    void Setnummer(const tStKey& key) override;
    void SetSubEntryKeys(const tStKey& key) override;
    const tStKfm& kfmRecord() const override { return fKfmRecord; }
    tStKfm& MutableRecord() { return fKfmRecord; }
    tTeilart GetTeilart() const override;
    bool GetIsSetArticle() const override;
    int32_t GetCADNR() const override { return fKfmRecord.CADNR; }
    void SetVCSRecCAD(const tVCSRec& vcs) override { fKfmRecord.VCScad = vcs; }
    IKfmEntryPtr cloneAsKfmEntry() override;

    // Lazy loading
    void LoadStaleSubEntries(int32_t kind) override;
    void LoadColors() override;
    void LoadSubArticles();
    void LoadAuxProfileRefs();
    void LoadLabourHours();
    void LoadRemarkParts();
    void LoadPtPaInfo();
    void LoadBaseBodyReplacements();
    void LoadPlaceholderReplacements();
    void AttachColorEntry(const IKfmColorEntryPtr& colorEntry) override;

    // Remark
    QString GetRemark() override;
    void SetRemark(const QString& remark) override;
    // The remark in pieces of at most 50 UTF-8 bytes, numbered from 0.
    std::unique_ptr<TKfmRemarkPartsList> SplitRemarkIntoParts();

    // PT/PA
    IKfmPtPaInfoPtr GetPtPaInfo() override;
    // The PT/PA information as the only element, or an empty list when it is empty.
    std::unique_ptr<TKfmPtPaInfoList> PreparePtPaInfoListForHandler();
    void NormaliseShellCounts() override;

    // Element lists (indexes from 1)
    void AddKfmReference(const IAuxProfileReferencePtr& e);
    IAuxProfileReferencePtr AddKfmReference();
    void ClearKfmReferenceList();
    int32_t GetKfmReferenceCount();
    IAuxProfileReferencePtr GetKfmReference(int32_t index);
    void AddKfmSubArticle(const IKfmSubArticlePtr& e);
    IKfmSubArticlePtr AddKfmSubArticle();
    void ClearSubArticleList();
    int32_t GetKfmSubArticleCount();
    IKfmSubArticlePtr GetKfmSubArticle(int32_t index);
    void AddLabourHour(const IKfmLabourHourPtr& e);
    IKfmLabourHourPtr AddLabourHour();
    void clearLabourHours();
    TKfmLabourHourList& LabourHourList();
    int32_t GetLabourHourCount() { return int32_t(LabourHourList().size()); }
    void AddBaseBodyReplacement(const IKfmBaseBodyReplacementPtr& e);
    IKfmBaseBodyReplacementPtr AddBaseBodyReplacement();
    void ClearBaseBodyReplacementList();
    int32_t GetBaseBodyReplacementCount();
    IKfmBaseBodyReplacementPtr GetBaseBodyReplacement(int32_t index);
    void AddPlaceholderReplacement(const IKfmPlaceholderReplacementPtr& e);
    IKfmPlaceholderReplacementPtr AddPlaceholderReplacement();
    void ClearPlaceholderReplacementList();
    int32_t GetPlaceholderReplacementCount();
    IKfmPlaceholderReplacementPtr GetPlaceholderReplacement(int32_t index);
    // The first replacement of the GUID, or none.
    IKfmPlaceholderReplacementPtr FindPlaceholderReplacement(const TGUID& guid);

    // Sub-entry files
    void SaveKfmReferencesToFile() override;
    void AddKfmReferencesToFile() override;
    void SortKfmReferencesIntoFile() override;
    void DeleteKfmReferencesFromFile() override;
    void SaveKfmSubArticlesToFile() override;
    void AddKfmSubArticlesToFile() override;
    void SortKfmSubArticlesIntoFile() override;
    void DeleteKfmSubArticlesFromFile() override;
    void SaveLabourHoursToFile() override;
    void AddLabourHoursToFile() override;
    void SortLabourHoursIntoFile() override;
    void DeleteLabourHoursFromFile() override;
    void SaveRemarkPartsToFile() override;
    void AddRemarkPartsToFile() override;
    void SortRemarkPartsIntoFile() override;
    void DeleteRemarkPartsFromFile() override;
    void SavePtPaInfoToFile() override;
    void AddPtPaInfoToFile() override;
    void SortPtPaInfoIntoFile() override;
    void DeletePtPaInfoFromFile() override;
    void SaveBaseBodyReplacementsToFile() override;
    void AddBaseBodyReplacementsToFile() override;
    void SortBaseBodyReplacementsIntoFile() override;
    void DeleteBaseBodyReplacementsFromFile() override;
    void SavePlaceholderReplacementsToFile() override;
    void AddPlaceholderReplacementsToFile() override;
    void SortPlaceholderReplacementsIntoFile() override;
    void DeletePlaceholderReplacementsFromFile() override;

    // Customer data
    void TryToResolveCustomerData();
    void TryToResolveCustomerDataAndCreateIfNotExists();
    void CreateCustomerEntry();
    ICustomerKfmEntryPtr GetCustomerEntry() override;
    TCustomerKfmXMLFile* CustomerKfmFile() const override { return fCustomerKfmFile; }
    void SetCustomerKfmFile(TCustomerKfmXMLFile* f) { fCustomerKfmFile = f; }
    tCustomerSearchState CustomerSearchState() const override { return fCustomerSearchState; }
    TCustomerKfmColorEntry* FindCustomerColorEntry(const QByteArray& colorKey,
                                                   const t1Oberfl& color, int32_t fromAmountId,
                                                   uint8_t composite) override;
    TCustomerKfmColorEntry* FindOrCreateCustomerColorEntry(const QByteArray& colorKey,
                                                           const t1Oberfl& color,
                                                           int32_t fromAmountId,
                                                           uint8_t composite) override;

    // Handlers (the article file binds them)
    TAuxProfileRefHandler* fAuxProfileRefHandler = nullptr;
    TKfmLabourHoursHandler* fLabourHoursHandler = nullptr;
    TKfmRemarkPartsHandler* fRemarkPartsHandler = nullptr;
    TKfmSubArticlesHandler* fSubArticlesHandler = nullptr;
    TKfmPtPaInfoHandler* fPtPaInfoHandler = nullptr;
    TKfmBaseBodyReplacementHandler* fBaseBodyReplacementHandler = nullptr;
    TKfmPlaceholderReplacementHandler* fPlaceholderReplacementHandler = nullptr;

    bool LabourHoursDeprecated() const { return fLabourHoursDeprecated; }
    bool RemarkPartsDeprecated() const { return fRemarkPartsDeprecated; }
    bool PtPaInfoDeprecated() const { return fPtPaInfoDeprecated; }
    bool BaseBodyReplacementDeprecated() const { return fBaseBodyReplacementDeprecated; }
    bool PlaceholderReplacementDeprecated() const { return fPlaceholderReplacementDeprecated; }

private:
    std::shared_ptr<TKfmEntry> SelfEntry() {
        return std::static_pointer_cast<TKfmEntry>(shared_from_this());
    }
    std::shared_ptr<IKfmEntry> SelfKfm() { return SelfEntry(); }
    void MigrateInlineLabourTimes();
    void ResetPtPaInfo();
    void JoinRemarkParts(const TKfmRemarkPartsList& list);

    // Hands the colour entries a weak way back to this entry.
    ICustomerKfmColorEntryResolverPtr Resolver();

    tStKfm fKfmRecord;
    ICustomerKfmColorEntryResolverPtr fResolver;
    TSupplierXMLFile* ffilehersteller = nullptr;
    TAuxProfileRefList fAuxProfileRefList;
    TKfmLabourHourList fLabourHourList;
    bool fLabourHoursDeprecated = false;
    bool fRemarkPartsDeprecated = false;
    bool fPtPaInfoDeprecated = true;
    IKfmPtPaInfoPtr fPtPaInfo;
    TKfmBaseBodyReplacementList fBaseBodyReplacementList;
    bool fBaseBodyReplacementDeprecated = true;
    TKfmPlaceholderReplacementList fPlaceholderReplacementList;
    QHash<QByteArray, IKfmPlaceholderReplacementPtr> fPlaceholderReplacementDict;
    bool fPlaceholderReplacementDictValid = true;
    bool fPlaceholderReplacementDeprecated = true;
    TKfmSubArticleList fSubArticlesList;
    QString fRemark;
    ICustomerKfmEntryPtr fCustomerEntry;
    tCustomerSearchState fCustomerSearchState = tCustomerSearchState::notResolved;
    TCustomerKfmXMLFile* fCustomerKfmFile = nullptr;
};

inline std::shared_ptr<TKfmEntry> MakeKfmEntry() { return std::make_shared<TKfmEntry>(); }
