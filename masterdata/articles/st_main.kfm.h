#pragma once
// The article file "KFM114.DAT" (tFileKfm): 708-byte article records sorted by number, with
// the ten files of their sub-entries and the customer's article data, handed out as article
// entries. tStammFileWithColorFile and TStammFileWithColorAndSetFile are the shared bases of
// files whose records have colours, discount groups and set articles.

#include <QSet>
#include <functional>
#include <optional>

#include "masterdata/articles/st_main.kfmConversions.h"
#include "masterdata/articles/st_main.kfmEntry.h"
#include "masterdata/core/st_base.aggregatedstammfile.h"

class TStream;
class TMemoryStream;

// ---- Change states -------------------------------------------------------------------------

enum TKFMDataChangeState : uint8_t {
    KfmWriteAll,
    KFMTechDataChanged,
    KFMDataChanged,
    KFMCadDataChanged,
    KfmColorChanged,
};
using TKFMDatachangeStates = uint8_t;  // bit n for state n
constexpr TKFMDatachangeStates KfmStates(std::initializer_list<TKFMDataChangeState> s) {
    TKFMDatachangeStates r = 0;
    for (TKFMDataChangeState x : s) r = TKFMDatachangeStates(r | (1u << x));
    return r;
}
constexpr bool HasKfmState(TKFMDatachangeStates states, TKFMDataChangeState s) {
    return (states >> s) & 1u;
}

// ---- Bases ---------------------------------------------------------------------------------

class tStammFileWithColorFile : public tAggregatedStammFile {
public:
    // The sub-entry files take their own default names where a name is empty.
    struct TSubFileNames {
        QString colorFile;
        QString discountGroupFile;
        const std::vector<tStOldFormat>* colorOldFormats = nullptr;  // none: the default
    };
    tStammFileWithColorFile(const QString& path, bool withColorFile, int32_t recordSize,
                            const QString& fileName, const TSubFileNames& names);
    tStammFileWithColorFile(const QString& path, bool withColorFile, int32_t recordSize,
                            const QString& fileName)
        : tStammFileWithColorFile(path, withColorFile, recordSize, fileName, TSubFileNames()) {}
    ~tStammFileWithColorFile() override;

    virtual QString GetColorFileName() { return QString(); }
    virtual QString GetDiscountGroupFileName() { return QString(); }
    bool hasColorFile() const { return ColorEntryHandler != nullptr; }
    bool hasDiscountGroupFile() const { return DiscountGroupHandler != nullptr; }
    tFileKfmColorEntry* ColorFile() const { return fColorFile; }
    tFileKfmDiscountGroup* DiscountGroupFile() const { return fDiscountGroupFile; }

    std::unique_ptr<TKfmColorEntryHandler> ColorEntryHandler;
    std::unique_ptr<TKfmDiscountGroupHandler> DiscountGroupHandler;

protected:
    // Adds the file to the group; answers it.
    template <typename F>
    F* AddSubFile(std::unique_ptr<F> file) {
        F* raw = file.get();
        AddAggregatedFile(std::move(file));
        return raw;
    }
    // For destructors: closes the file (a failure is logged), takes it out of the group and
    // frees it.
    void DropSubFile(tStammFile*& file);

    tFileKfmColorEntry* fColorFile = nullptr;
    tFileKfmDiscountGroup* fDiscountGroupFile = nullptr;
};

class TStammFileWithColorAndSetFile : public tStammFileWithColorFile {
public:
    TStammFileWithColorAndSetFile(const QString& path, bool withSetFile, bool withColorFile,
                                  int32_t recordSize, const QString& fileName);
    ~TStammFileWithColorAndSetFile() override;

    virtual QString GetSetFileName() { return QString(); }
    bool HasSetArticleFile() const { return fSetArticleHandler != nullptr; }
    TKfmSetArticlesHandler* SetArticleHandler() const { return fSetArticleHandler.get(); }
    TFileKfmSetArticle* SetArticleFile() const { return fSetArticleFile; }

    // The first set-article record of the member article, or none.
    IKfmSetArticlePtr ReadKfmSetArticle(const tStKey& articleKey);
    // For a set article of part kind taZubehoerStk; none otherwise.
    IKfmSetArticlePtr ReadKfmEntryAsSetArticle(const IKfmEntryReadonlyPtr& entry);
    std::unique_ptr<QList<tStKey>> ReadAllSetKeysForSetArticle(const IKfmSetArticlePtr& setArticle);
    std::unique_ptr<QList<tStKey>> ReadAllSetKeysForSetArticleKey(const tStKey& key);
    std::unique_ptr<QList<IKfmSetArticlePtr>> ReadAllSetArticlesForSetKey(const tStKey& setKey);
    void SaveSetArticles(const IEntryWithColorListAndSetArticlesPtr& entry);
    void SortInSetArticles(const IEntryWithColorListAndSetArticlesPtr& entry);
    void AddSetArticles(const IEntryWithColorListAndSetArticlesPtr& entry);

protected:
    std::unique_ptr<TKfmSetArticlesHandler> fSetArticleHandler;
    TFileKfmSetArticle* fSetArticleFile = nullptr;
};

// ---- The CAD archive beside the file -------------------------------------------------------

// What the article drawings need of the zipped CAD archive of a master-data file (sub index
// -1: the record's main drawing). File GUIDs are the archive's 32-digit texts.
class IKfmCadArchive {
public:
    virtual ~IKfmCadArchive() = default;
    virtual QString Name() = 0;
    // Empty when the key has no entry.
    virtual QString GetEntryFileGuid(const QByteArray& key, int32_t subIndex) = 0;
    // None when the key has no entry.
    virtual std::unique_ptr<TStream> GetEntryStream(const QByteArray& key, int32_t subIndex) = 0;
    virtual void RemoveEntry(const QByteArray& key, int32_t subIndex) = 0;
    // An empty file GUID gets a new one.
    virtual void AddEntry(const QByteArray& key, int32_t subIndex, const QString& fileGuid,
                          TStream& stream) = 0;
    // Writes the archive.
    virtual void Close() = 0;
    // -1 when the archive has no such file.
    virtual int64_t GetFileGuidTimestamp(const QString& fileGuid, const TShortString& supplier) = 0;
};
// Replaces the file's own archive (tests); unset: the ".QCZ" archive beside the file.
extern std::function<IKfmCadArchive*(tStammFile& file, bool createIfNotExists)> KfmCadArchiveHook;

// ---- The article file ----------------------------------------------------------------------

class tFileKfm : public TStammFileWithColorAndSetFile {
public:
    // "KFM114.DAT" in the folder, with every sub-entry file and the customer file.
    explicit tFileKfm(const QString& path);
    static std::unique_ptr<tFileKfm> CreateWithoutCostumerKfm(const QString& path);
    ~tFileKfm() override;

    virtual QString GetAuxProfileRefFileName() { return QString(); }
    virtual QString GetLabourHourFileName() { return QString(); }
    virtual QString GetRemarkPartFileName() { return QString(); }
    virtual QString GetSubArticleFileName() { return QString(); }
    virtual QString GetPtPaInfoFileName() { return QString(); }
    virtual QString GetBaseBodyReplacementFileName() { return QString(); }
    virtual QString GetPlaceholderReplacementFileName() { return QString(); }

    bool CustomerKfmEnabled() const { return fCustomerKfmXMLFile != nullptr; }
    void SetCustomerKfmEnabled(bool value);
    TCustomerKfmXMLFile* CustomerKfmXMLFile() const { return fCustomerKfmXMLFile.get(); }
    TKfmBaseBodyReplacementHandler* BaseBodyReplacementHandler() const {
        return fBaseBodyReplacementHandler.get();
    }
    TKfmPlaceholderReplacementHandler* PlaceholderReplacementHandler() const {
        return fPlaceholderReplacementHandler.get();
    }
    // The ten sub-entry files that exist, in their creation order.
    std::vector<tFileKfmSubEntry*> SubEntryFiles() const;

    // -- records
    using tStammFile::FindEnt;
    using tStammFile::WriteEnt;
    // The record of the key (cut to 16 bytes), or none; fatal: "Profil \"<number>\"".
    tStKfm* FindEnt(const tStKey& key, bool fatal);
    // Lock check and revision update only with KFMDataChanged in the states.
    void WriteEnt(int32_t n, void* record, TKFMDatachangeStates states);
    // Records sort by the article number alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(tStKfm::Nummer)>(offsetof(tStKfm, Nummer));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetPrimaryAlias(const void* record) override;
    QString GetEntStr(const void* record) override;
    tStammFileTypeEnum GetStammFileType() override { return sft_Kfm; }
    // A stored article has a number and a known part kind.
    bool RecordPlausible(const void* record) override;
    QString GetItemName() override;
    QString GetVCSName() override;
    bool GetVCSRec(const void* record, tVCSRec& vcs) override;
    void SetVCSRec(void* record, const tVCSRec& vcs) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    // The answers GetEntInfo's fields give, without making its texts: an article record is
    // deleted or not, and carries no hidden, development or system mark.
    bool GetEntGeloescht(const void* record) override;
    bool GetEntStyle(const void* record, TEntStyle& style) override;
    bool SupportsVCS() override { return true; }

    // -- entries
    IStammEntryPtr ReadStammEntry(int32_t index) override;
    IKfmEntryPtr ReadKfmEntry(int32_t index);
    void ReadAndFillKfmEntry(int32_t index, const std::shared_ptr<TKfmEntry>& entry);
    IKfmEntryPtr findStammEntry(const tStKey& key, bool fatal);
    bool findAndFillStammEntry(const tStKey& key, const std::shared_ptr<TKfmEntry>& entry,
                               bool fatal);
    IKfmEntryPtr FindNextEntry();
    // Clears the reference when there is no further record.
    void FindAndFillNextEntry(std::shared_ptr<TKfmEntry>& entry);
    void BindSubEntryHandlers(TKfmEntry& entry);

    void WriteStammEntry(int32_t index, const IStammEntryPtr& entry) override;
    void WriteKfmEntry(int32_t index, const IKfmEntryPtr& entry);
    void WriteStammEntryForDataChangeState(int32_t index, const IStammEntryPtr& entry,
                                           TKFMDatachangeStates states);
    void WriteKfmEntry(int32_t index, const IKfmEntryPtr& entry, TKFMDatachangeStates states);
    int32_t SortInStammEntry(const IStammEntryPtr& entry) override;
    int32_t SortInKfmEntry(const IKfmEntryPtr& entry);
    void AddStammEntry(const IStammEntryPtr& entry) override;
    void AddKfmEntry(const IKfmEntryPtr& entry);
    void DeleteStammEntry(int32_t index) override;
    void CheckHalbschalenAnzahl(const IKfmEntryPtr& entry);
    // Saving or deleting an article changes its record and its records in the sub-entry
    // files as one step: "<file>.$ai" holds the record before and after and every planned
    // replacement until all are made; the next writer or reader redoes what a dead one left.
    QString ArticleIntentName() { return GetFileName() + QStringLiteral(".$ai"); }
    void OpenRW() override;
    void Open() override;

    // -- keys of article numbers
    TShortString GetHash(const QString& herst, const QString& ss);
    TShortString FindEntHash(const QString& herst, const QByteArray& ssAnsi);

    // -- conversion
    void ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info) override;
    void ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) override;
    // The step's converter ends here, so that the customer data it writes is there whenever
    // the converted file is.
    void ConvertBeforeCommit(const tStOldFormat& source, const tStOldFormat& target,
                             void*& info) override;
    // The steps whose fields move (1307 <-> 707, 732 <-> 708) go through their converter.
    void ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                       void* neu, void*& info, int32_t indexInFile) override;
    static constexpr int32_t kKfm60RecordSize = 1307;
    // While a "KFM60.DAT" is converted: the supplier file of the article file's folder, for the
    // converter; none otherwise.
    TSupplierXMLFile* ConversionSupplierFile() const { return fConversionSupplierFile.get(); }

    // -- drawings
    bool IsVCSCad() const { return fIsVCSCad; }
    void SetVCSCadMode(bool value) { fIsVCSCad = value; }
    QString FindCAD(const QByteArray& key);
    QString FindCAD(const tStKfm* record);
    std::unique_ptr<TStream> FindCadStream(const QByteArray& key);
    std::unique_ptr<TStream> FindCadStream(const IKfmEntryReadonlyPtr& entry);
    std::unique_ptr<TStream> FindCadStream(const tStKfm* record);
    std::unique_ptr<TStream> SearchCadStream(const ICadSearchInfoPtr& info) override;
    void UpdateCadStream(const ICadSearchInfoPtr& info, TMemoryStream* stream) override;
    bool ReplaceCadStream(const tStKfm& record, TStream& stream);
    bool ReplaceCadStream(const IKfmEntryReadonlyPtr& entry, TStream& stream);
    int64_t GetCadFileAge(const IKfmEntryReadonlyPtr& entry);
    bool UpdateCADREvision(const tStKey& stammprof, bool newrec);
    bool UpdateCADREvision(tStKfm& kfmRec, bool newrec);
    // The archive beside the file; none when it does not exist and is not to be created.
    IKfmCadArchive* CadArchive(bool createIfNotExists = false);

private:
    using TPlan = std::vector<tFileKfmSubEntry::TPlanned>;
    // Writes the intent, then the record (none: deletes it), then the planned replacements.
    void CommitArticle(int32_t index, const tStKfm* record, const TPlan& plan,
                       const std::function<void()>& writeRecord);
    void RedoArticleIntent();
    void DeleteSubEntries(const IKfmEntryPtr& entry);

protected:
    // fileName "KFMCAD.DAT" without sub-entry files, older formats or customer file.
    tFileKfm(const QString& path, const QString& fileName, bool withSubEntries);
    void InitKfmFile(bool withSubEntries);
    // Loads every kind and binds the entry to this file, when the file has its colour,
    // discount-group and aux-profile-reference files.
    void PrepareEntryForWrite(const IKfmEntryPtr& entry);
    void WriteCustomerData(const IKfmEntryPtr& entry);
    TKfmEntry& EntryObject(const IKfmEntryPtr& entry);

public:
    std::unique_ptr<TAuxProfileRefHandler> AuxProfileRefHandler;
    std::unique_ptr<TKfmLabourHoursHandler> LabourHoursHandler;
    std::unique_ptr<TKfmRemarkPartsHandler> RemarkPartsHandler;
    std::unique_ptr<TKfmSubArticlesHandler> SubArticlesHandler;
    std::unique_ptr<TKfmPtPaInfoHandler> PtPaInfoHandler;

protected:
    std::unique_ptr<TKfmBaseBodyReplacementHandler> fBaseBodyReplacementHandler;
    std::unique_ptr<TKfmPlaceholderReplacementHandler> fPlaceholderReplacementHandler;
    std::unique_ptr<TCustomerKfmXMLFile> fCustomerKfmXMLFile;
    bool fIsVCSCad = false;
    std::unique_ptr<IKfmCadArchive> fQczArchive;  // over the archive of the file's handler
    std::unique_ptr<TSupplierXMLFile> fConversionSupplierFile;
    std::unique_ptr<IStammfileConverter> fKfmConverter;
    const void* fConvertingRecord = nullptr;  // the old record the converter has in hand
    // While 1307-byte records convert: the colour and aux-reference files, open for writing,
    // that receive the colour areas, and the records already there.
    std::vector<tStammFile*> fColourAreaFiles;
    QSet<QByteArray> fColourAreaIdentities;
    void StartColourAreaMove();
    void MoveColourArea(const tStKfm71& record);
    void EndColourAreaMove();
    // While the oldest records convert: the colour extensions installed before.
    std::optional<TOldSupplierColourExt> fColourExtBeforeConversion;
};

// The drawing-only twin "KFMCAD.DAT": the same records, no sub-entries, no older formats, no
// customer file; its version data is always the drawing's.
class TFileKfmCad : public tFileKfm {
public:
    explicit TFileKfmCad(const QString& path);
    static std::unique_ptr<TFileKfmCad> CreateAsKFMCAD(const QString& path) {
        return std::make_unique<TFileKfmCad>(path);
    }
    void ReInitAsKfmCAD() { SetStammName(QStringLiteral("KFMCAD.DAT")); }
    void CheckOldFormats() override {}
    bool DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                         TMasterDataStatus* statusWin, bool aRenameSource) override;
    bool GetVCSRec(const void* record, tVCSRec& vcs) override;
    void SetVCSRec(void* record, const tVCSRec& vcs) override;
    QString GetVCSName() override { return VCSNameKfmCad; }
    QString GetItemName() override;
    tStammFileTypeEnum GetStammFileType() override { return sft_KfmCad; }
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    // Its entry information marks nothing deleted.
    bool GetEntGeloescht(const void*) override { return false; }
};

// The first colour of articles read in the order of their file, as an entry's colour list
// gives it (`Getcolscount` > 0, `GetColorEntry(1)`), without making entries. The colour file
// holds the colours in the order of the article numbers, so each article's are looked for
// where the last one's ended; where that does not tell (the first article, one out of order, a
// file out of order), the colour file is searched as the entry would search it.
class TKfmFirstColours {
public:
    explicit TKfmFirstColours(tFileKfm& file);
    // The first colour record of the article; none where its colour list holds none (no colour
    // file, no colour record, an aux article or aux profile, whose list holds other kinds). A
    // read error is raised; the next article starts afresh.
    const TKfmColorEntryRec* Of(const tStKfm& article);

private:
    // Where the walk cannot tell: the search.
    const TKfmColorEntryRec* Search(const tStKey& key);
    // fAt holds the first colour of key: the walk moves past its others.
    void PassColoursOf(const tStKey& key);
    void ReadNext();

    tFileKfmSubEntry* fColours = nullptr;
    bool fMade = false;
    int32_t fCount = 0;
    // The record the next article's colours are looked for at (0: unknown), the key of the
    // record before it (when it is not the first), and the record itself once read.
    int32_t fNext = 0;
    tStKey fBefore;
    bool fAtRead = false;
    TKfmColorEntryRec fAt{};
    TKfmColorEntryRec fFound{};
};

// ---- Process-wide article file, rules and hooks --------------------------------------------

// The article file the program works with; none until the start-up assigns it.
tFileKfm* GetKfmFile();
void SetKfmFile(tFileKfm* file);

// What the article rules need of the supplier file; installed by the supplier module. Without
// it no supplier is known.
struct TKfmSupplierLookup {
    // The supplier's CurrentPriceVariant, or none when no such supplier exists.
    std::function<std::optional<int32_t>(const QString& supplierKey)> CurrentPriceVariant;
    std::function<int32_t()> SupplierCount;
};
extern TKfmSupplierLookup KfmSupplierLookup;

// The article-number rules of supplier "VIJ": price variant 4 (drop zeros) and 3 ("-10").
bool IsSpecialSupplierMode4(const QString& supplierKey);
bool IsSpecialSupplierMode3(const QString& supplierKey);
bool HasSeveralSuppliers();
void CreateKfmSetArticle(const IEntryWithColorListAndSetArticlesPtr& parent,
                         IKfmSetArticlePtr& setArticle);

// The drawing of an article of the process-wide article file, for the drawing side's hook.
std::unique_ptr<TStream> FindArticleCadStreamInKfmFile(const TShortString& articleNumber);
// Installs the rules, the set-article factory and the drawing side's article-drawing hook;
// the end removes them.
void KfmImplStart();
void KfmImplEnd();
void RegisterKfmImplModule();
