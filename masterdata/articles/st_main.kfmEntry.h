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

class tOpenArray;

// A labour hour as the short labour-time record of the calculation (99 bytes).
#pragma pack(push, 1)
struct tStExtZeit {
    uint8_t res0[2];
    int16_t timeIndex;
    float minutesPerPiece;
    float minutesPerMeter;       // articles measured by length
    float minutesPerMeterOther;  // every other kind; read back also as minutes per m²
    int16_t Anzahl;
    uint8_t AbQm1000;
    uint8_t BisQm1000;
    float abLaenge, bisLaenge, abHoehe, bisHoehe;
    int16_t subser;
    ShortString<20> comment;
    float abKg, bisKg;
    uint16_t AbQm10, BisQm10;
    int16_t projectVarValue;
    int16_t projectVarIndex;
    uint8_t res75[8];
    uint8_t verarbeitungsOrt;
    uint8_t res84[15];
};
#pragma pack(pop)
static_assert(sizeof(tStExtZeit) == 99);
static_assert(offsetof(tStExtZeit, comment) == 38);
static_assert(offsetof(tStExtZeit, abKg) == 59);
static_assert(offsetof(tStExtZeit, projectVarIndex) == 73);
static_assert(offsetof(tStExtZeit, verarbeitungsOrt) == 83);

// Set by an embedding program: deleted articles stay deleted even when the customer
// reactivated them. False at start.
extern bool IgnoreCustomerReactivation;

// Part kinds measured by length (their labour hours give minutes per metre).
bool IsLengthMeasuredTeilart(tTeilart kind);

class IKfmEntry;
using IKfmEntryPtr = std::shared_ptr<IKfmEntry>;

// What the article file and the readers of articles ask of an article entry.
class IKfmEntryReadonly : public virtual IEntryWithColorListAndSetArticles {
public:
    static constexpr TGUID IID{
        0x9A425A9E, 0x79BA, 0x4AB2, {0xA7, 0x66, 0xD1, 0xE9, 0x3F, 0xC5, 0x3D, 0x8D}};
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
        0xE4F0BADF, 0x63C8, 0x4846, {0xAC, 0xB0, 0xFC, 0x79, 0x77, 0x76, 0x42, 0x0C}};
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

    // ---- Derived values (st_main.kfmEntryValues.cpp) ----
    bool isAuxiliaryArticle() const { return GetTeilart() == tTeilart::taHilfsartikel; }
    bool isAuxiliaryProfile() const { return GetTeilart() == tTeilart::taHilfsprofil; }
    bool isCoatableArticle() const;
    bool GetkeineOberfl() const;
    bool isDummyArticle() const;
    bool isEconomicArticle() const;
    bool isInternalArticle() const { return fKfmRecord.Flag & 1; }
    bool GetIsSet() const;
    bool GetIsHashcodeNumber() const;
    bool GetIsPaarEffective() const;
    bool GetIsLagerware() const { return !fKfmRecord.KeineLagerware; }
    void SetIsLagerware(bool value) { fKfmRecord.KeineLagerware = !value; }
    tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const;
    void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung value);
    // A deleted article that the customer reactivated is not deleted.
    bool Getgeloescht();
    void SetReactivated(bool value);
    // Values kept in the customer data: readers answer false, 0 or empty without a customer
    // entry (the residual length: the program's default); writers create the entry.
    float GetUsableResidualLength();
    void SetUsableResidualLength(bool override, float value);
    bool GetReactivated();
    bool GetInactive();
    void SetInactive(bool value);
    int16_t GetPBZSawing();
    void SetPBZSawing(int16_t value);
    int16_t GetPBZMachining();
    void SetPBZMachining(int16_t value);
    uint8_t GetProcessingSite();
    void SetProcessingSite(uint8_t value);
    int32_t GetPriceType();
    void SetPriceType(uint8_t value);
    bool GetUseProfileComposite();
    void SetUseProfileComposite(bool value);
    // At most 6 characters.
    QString GetProductGroup();
    void SetProductGroup(const QString& value);
    bool GetIgnoreFoil();
    void SetIgnoreFoil(bool value);
    bool GetIgnoreBarLength(int32_t index);
    void SetIgnoreBarLength(int32_t index, bool value);
    bool GetIgnoreInOffer();
    void SetIgnoreInOffer(bool value);
    bool GetOverrideDescription();
    void SetOverrideDescription(bool value);
    // The customer's description when it overrides the record's.
    TShortString GetBezeichnungLang();
    // The description, an aux profile's made of its references' (each article once on a
    // chain, so references in a cycle end).
    static QString GetRecordDescription(const std::shared_ptr<TKfmEntry>& entry, bool translate);
    QString GetDescription();
    // Writes the number into the record: the file's key for it (a hash code for a number the
    // key cannot hold, the number then in NummerAlias).
    static void SetRecordNumber(tStKfm& record, const QString& number, tFileKfm* file,
                                const QString& supplierKey);
    QString getDisplayableNumber() const;
    QString getDisplayableNumberWithoutSupplierKey() const;
    // The supplier's short name, a blank and the number without its supplier key.
    QString getDisplayableNumberWithSupplierName() const;
    // As the article lists show it: the shown aux references (the first in full, the rest
    // without their supplier key), else the number with the supplier's name when there are
    // several suppliers, else without the supplier key.
    QString getDisplayableNumberEE();
    // The colour entry's own key when it has one, else the article's number.
    QString getDisplayableNumberForColorIndex(int32_t colorIndex);
    // Note articles: their remark; else the translated description; an aux profile with one
    // reference: the referenced article's.
    QString GetDescriptionForEE();
    QString GetDescriptionForPrint();
    // The displayable number of an article key: a special article number without its
    // marker, else the number of the process-wide file's record, else the key decoded.
    static QString GetRecordNumber(const tStKey& key);
    tStKey getDiscountgroupKeyForColorIndex(int32_t colorIndex);
    double getBarLengthForColorIndex(int32_t barLengthIndex, int32_t colorIndex);
    // The index (from 1) of the colour of the kind with the largest from-amount not above
    // stk; 0 when none.
    int32_t GetColNrForAmount(int16_t oberflArt, double stk);
    bool hasVerbundKennzeichnung();
    // A colour of the same type, composite marking, from-amount and gasket.
    bool HasColorEntryLike(const IKfmColorEntryPtr& entry);
    bool MaterialEqualsVerbundKennzeichung(uint8_t verbundKennzeichnung) const;
    int32_t MaterialCount();
    // index 1 to 3; ERangeError otherwise.
    double GetoptiStablaenge(int32_t index) const;
    int32_t GetoptiStablaengeCount() const;
    QList<double> GetAllBarLengthList() const;
    // The record's value, or for an aux profile with one reference whose own value is zero,
    // the referenced profile's.
    double GetIxWertEffective();
    double GetIyWertEffective();
    double GetWxWertEffective();
    double GetWyWertEffective();
    double GetkleinBEffective();
    bool GetkleinBgueltigEffective();
    // Webs 1 to 4 (Steg 1, 2 and steg34 1, 2); a key is stored with at most 16 characters.
    tStKey GetSteg(int32_t index) const;
    void SetSteg(int32_t index, const tStKey& key);
    // The record splits, or else the PT/PA information does.
    bool GetZweifarbigEffective();
    // From the PT/PA skins when they split, else from the record when it splits, else none.
    tStKey GetSchaleInnen();
    tStKey GetSchaleAussen();
    tStKey GetSchaleMitte();
    int32_t GetSchaleInnenAnzahl();
    int32_t GetSchaleAussenAnzahl();
    int32_t GetSchaleMitteAnzahl();
    // 5 when PT/PA splits, else 4.
    int32_t GetIsolatorCount();
    // A PT composite uses the slot's second web key, every other marking the first.
    tStKey GetIsolatorKey(int32_t index, uint8_t verbundKennzeichnung);
    int32_t GetIsolatorAnzahl(int32_t index);
    bool HasShellKeys();
    bool HasIsolatorKeys();
    // km_PTSteg (8), km_PASteg (7) or km_undefiniert (0).
    static uint8_t GetMaterialForVerbundKennzeichnung(uint8_t verbundKennzeichnung);
    // The first base-body replacement of the body, or none.
    IKfmBaseBodyReplacementPtr GetReplacementForBody(const TGUID& aId);
    std::unique_ptr<tOpenArray> GetLabourHoursAsTStExtZeitOpenArray();
    void FillStExtZeitOpenArray(tOpenArray& aZeitArray);
    void SetLabourHoursFromTStExtZeitOpenArray(const tOpenArray& aZeitArray);
    // Copies of the other entry's labour hours under this entry's number.
    void CloneLabourHours(const std::shared_ptr<TKfmEntry>& aFromKfmEntry);
    // Writes the number into the record with the process-wide file; a changed key renumbers
    // the sub-entries.
    void setDisplayableNumber(const QString& value, const QString& supplierKey);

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
    // The referenced profile of an aux profile with exactly one reference, or none.
    std::shared_ptr<TKfmEntry> SingleReferencedProfile();
    double EffectiveValue(float own, float tStKfm::*field);
    bool PtPaSplits();
    bool RecordSplits() const { return fKfmRecord.zweifarbigaufteilung != 0; }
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
