#pragma once
// The per-variant article files: one 177-byte record per article, in the order and with the
// keys of the article file. The main variant's file "P80.DAT" carries only the deleted flag;
// a price variant's file "P80_P<n>.DAT" carries its own prices, currency, price class, packing
// unit, bar lengths and deductions, with its own colour file "P112P<n>C.DAT" and
// discount-group file "P80_P<n>D.DAT". Older forms of the variant file ("KFMPS…" 150 bytes,
// "PS42…" 469 bytes, "PS72…" 1165 bytes) are converted when the file is opened.

#include <functional>

#include "masterdata/articles/st_main.kfm.h"

#pragma pack(push, 1)
struct tStKfmPS {
    tStKey Nummer;
    tStWaehrKey Waehr;
    uint8_t geloescht;
    uint8_t Version;  // 0: only geloescht is valid
    uint8_t KeineLagerware;
    tStKey Preisklasse;
    float GrundVE;
    float Stablaenge[3];
    tKFMArtikelKennzeichnung ArtikelKennzeichnung;
    tKfm_ME UnitOfMeasure;
    float TotalDeduction;
    float TotalDeductionAnodised;
    uint8_t TotalDeductionAllowNull;
    uint8_t reserve[109];
};
#pragma pack(pop)
static_assert(sizeof(tStKfmPS) == 177);
static_assert(offsetof(tStKfmPS, Waehr) == 17);
static_assert(offsetof(tStKfmPS, geloescht) == 21);
static_assert(offsetof(tStKfmPS, Version) == 22);
static_assert(offsetof(tStKfmPS, KeineLagerware) == 23);
static_assert(offsetof(tStKfmPS, Preisklasse) == 24);
static_assert(offsetof(tStKfmPS, GrundVE) == 41);
static_assert(offsetof(tStKfmPS, Stablaenge) == 45);
static_assert(offsetof(tStKfmPS, ArtikelKennzeichnung) == 57);
static_assert(offsetof(tStKfmPS, UnitOfMeasure) == 58);
static_assert(offsetof(tStKfmPS, TotalDeduction) == 59);
static_assert(offsetof(tStKfmPS, TotalDeductionAnodised) == 63);
static_assert(offsetof(tStKfmPS, TotalDeductionAllowNull) == 67);
static_assert(offsetof(tStKfmPS, reserve) == 68);

// Where the conversion of 1165-byte variant records reads the old record fields.
namespace kfmps71 {
constexpr int32_t kSize = 1165;
constexpr int kNummer = 0, kWaehr = 17, kGeloescht = 109, kPreis1 = 110, kVersion = 150,
              kKeineLagerware = 151, kPreisklasse = 152, kGrundVE = 169, kPreis11 = 173, kVE1 = 453,
              kNichtLager1 = 773, kStablaenge = 853, kPreis81 = 865, kVE81 = 945,
              kNichtLager81 = 1025, kArtikelKennzeichnung = 1045;
// Colour n (1 to 100) of the record: price, packing unit, not-in-stock flag.
float Price(const char* record, int n);
float PackingUnit(const char* record, int n);
bool NotInStock(const char* record, int n);
}  // namespace kfmps71

// The unpacked colour list of an article's old 1307-byte record, which the article file's
// own conversion keeps; installed while those records exist. False: no record of that number.
// Unset: the colours of 1165-byte price variants cannot be converted (reported once).
extern std::function<bool(const tStKey& nummer, QList<t1Oberfl>& colours)> KfmOldRecordColoursHook;

class tKfmVariantEntry;
using IKfmVariantEntry = tKfmVariantEntry;
using IKfmVariantEntryPtr = std::shared_ptr<tKfmVariantEntry>;

class tKfmVariantEntry : public TEntryWithColorList {
public:
    tKfmVariantEntry(TKfmColorEntryHandler* colorHandler,
                     TKfmDiscountGroupHandler* discountGroupHandler);
    explicit tKfmVariantEntry(const tStKfmPS& record) : tKfmVariantEntry(nullptr, nullptr) {
        SetRecord(&record);
    }
    tKfmVariantEntry() : tKfmVariantEntry(nullptr, nullptr) {}

    void SetRecord(const void* record) override;
    void GetRecord(void* record) override;
    IStammEntryPtr clone() override;
    void assign(const IStammEntryPtr& source) override;
    void Clear() override;
    tStKey Getnummer() override { return fPSRecord.Nummer; }
    void Setnummer(const tStKey& key) override;

    const tStKfmPS& PSRecord() const { return fPSRecord; }
    tStWaehrKey GetWaehr() const { return fPSRecord.Waehr; }
    void SetWaehr(const tStWaehrKey& v) { fPSRecord.Waehr = v; }
    bool GetGeloescht() const { return fPSRecord.geloescht != 0; }
    void SetGeloescht(bool v) { fPSRecord.geloescht = v; }
    uint8_t GetVersion() const { return fPSRecord.Version; }
    void SetVersion(uint8_t v) { fPSRecord.Version = v; }
    // Stored as its negation.
    bool GetIsStockItem() const { return fPSRecord.KeineLagerware == 0; }
    void SetIsStockItem(bool v) { fPSRecord.KeineLagerware = !v; }
    tStKey GetPreisklasse() const { return fPSRecord.Preisklasse; }
    void SetPreisklasse(const tStKey& v) { fPSRecord.Preisklasse = v; }
    float GetGrundVE() const { return fPSRecord.GrundVE; }
    void SetGrundVE(float v) { fPSRecord.GrundVE = v; }
    tKFMArtikelKennzeichnung GetArtikelKennzeichnung() const {
        return fPSRecord.ArtikelKennzeichnung;
    }
    void SetArtikelKennzeichnung(tKFMArtikelKennzeichnung v) { fPSRecord.ArtikelKennzeichnung = v; }
    // Index 1 to 3; 0 outside.
    float GetStablaenge(int i) const;
    void SetStablaenge(int i, float v);
    tKfm_ME GetUnitOfMeasure() const { return fPSRecord.UnitOfMeasure; }
    void SetUnitOfMeasure(tKfm_ME v) { fPSRecord.UnitOfMeasure = v; }
    float GetTotalDeduction() const { return fPSRecord.TotalDeduction; }
    void SetTotalDeduction(float v) { fPSRecord.TotalDeduction = v; }
    float GetTotalDeductionAnodised() const { return fPSRecord.TotalDeductionAnodised; }
    void SetTotalDeductionAnodised(float v) { fPSRecord.TotalDeductionAnodised = v; }
    bool GetTotalDeductionAllowNull() const { return fPSRecord.TotalDeductionAllowNull != 0; }
    void SetTotalDeductionAllowNull(bool v) { fPSRecord.TotalDeductionAllowNull = v; }
    // The colour list becomes copies of the article's colour entries.
    void assignColorsFromKfmEntry(const IEntryWithColorListPtr& source);

private:
    tStKfmPS fPSRecord{};
};

class tFileKfmPS : public tStammFileWithColorFile {
public:
    // ext: empty for the main variant, "_P" + number for a price variant.
    tFileKfmPS(const QString& path, bool withColorFile, const QString& ext);

    static QString FileNameFor(const QString& ext);
    static QString ColorFileNameFor(const QString& ext);
    static QString DiscountGroupFileNameFor(const QString& ext);

    const QString& Ext() const { return fExt; }
    bool IsPreis() const { return fIsPreis; }
    QString fileName() const { return FileNameFor(fExt); }
    QString GetColorFileName() override { return ColorFileNameFor(fExt); }
    QString GetDiscountGroupFileName() override { return DiscountGroupFileNameFor(fExt); }

    using tStammFile::FindEnt;
    using tStammFile::ReadEnt;
    // By the first 16 characters; not found: "Profil \"<number>\"" when notFoundError.
    const tStKfmPS* FindEnt(const tStKey& key, bool notFoundError);
    const tStKfmPS* FindNextPS() { return static_cast<const tStKfmPS*>(FindNextEnt()); }
    IKfmVariantEntryPtr FindStammEntry(const tStKey& key, bool fatalErrorIfNotFound);
    void ReadEnt(int32_t snr, tStKfmPS& v) { tStammFile::ReadEnt(snr, &v); }
    IKfmVariantEntryPtr ReadPSEntry(int32_t index);
    IKfmVariantEntryPtr ReadAndFillPSEntry(int32_t index, IKfmVariantEntryPtr psEntry);
    void BindHandlers(tKfmVariantEntry& entry);
    void PrepareForWriting(const IKfmVariantEntryPtr& psEntry);
    void AddPSEntry(const IKfmVariantEntryPtr& psEntry);
    int32_t SortInPSEntry(const IKfmVariantEntryPtr& psEntry);
    void WritePsEntry(int32_t index, const IKfmVariantEntryPtr& psEntry,
                      TKFMDatachangeStates states = KfmStates({KfmWriteAll}));
    // The record of the entry's number is overwritten; reported when there is none.
    void UpdatePsEntry(const IKfmVariantEntryPtr& psEntry,
                       TKFMDatachangeStates states = KfmStates({KfmWriteAll}));
    void WriteEntWithoutColors(int32_t index, tStKfmPS& v) { tStammFile::WriteEnt(index, &v); }
    // The record with its colours and discount groups; reported when there is none.
    void DeletePS(const tStKey& nummer);

    // Records sort by the number alone.
    TSearchKey SearchKey() const final {
        return TSearchKey::Text<decltype(tStKfmPS::Nummer)>(offsetof(tStKfmPS, Nummer));
    }
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    void GetPrimary(const void* record, TShortString& key) override;
    QString GetEntStr(const void* record) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;

    // Every older form converts straight into the current one (the rules of each form are
    // written for that step), never through the forms between.
    bool DoConvertFormat(const tStOldFormat& source, const tStOldFormat& target,
                         TMasterDataStatus* statusWin, bool aRenameSource) override;
    void ConvertStart(const tStOldFormat& source, const tStOldFormat& target, void*& info) override;
    void ConvertAltNeu(const tStOldFormat& altF, const tStOldFormat& neuF, const void* alt,
                       void* neu, void*& info, int32_t indexInFile) override;
    void ConvertEnd(const tStOldFormat& source, const tStOldFormat& target, void*& info) override;

private:
    void ReportMissing(const QString& what, const tStKey& nummer);
    void Convert71(const char* alt, tStKfmPS& neu, tFileKfm* kfm, int32_t indexInFile);

    QString fExt;
    bool fIsPreis = false;
    bool fOldColoursReported = false;
    std::unique_ptr<tFileKfm> fConvertArticles;  // the article file of a running conversion
};
