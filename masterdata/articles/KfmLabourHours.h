/*
 * Defines the packed labour-time record and the classes that carry it between file and program.
 * The interface exposes the record's values one by one; TKfmLabourHour implements it directly on
 * the record, so a setter changes the record's own bytes. The file class compares and finds
 * records through SearchKey, built from the article key and the time index. The handler ties
 * interface, entry, list and file together and passes on the record size. Field offsets are fixed
 * by assertions, since records are handled as raw bytes.
 */
#pragma once
// Labour hours of an article ("KFMLH110.DAT", older "KFMLH.DAT"): working minutes per piece,
// metre and square metre for one kind of labour, within ranges of size, weight and area.

#include "masterdata/articles/st_base.subentryhandlers.h"

// Stored as a single byte in the record, so the numbers count: vo_undefiniert is 0 and
// vo_baustelle is 10. Inserting or reordering a value would change the meaning of records already
// stored; a new one belongs at the end.
enum tVerarbeitungsOrt : uint8_t {
    vo_undefiniert,
    vo_werkstattprof,
    vo_baustelleprof,
    vo_werkstattzub,
    vo_baustellezub,
    vo_werkstatt1,
    vo_werkstatt2,
    vo_werkstatt3,
    vo_werkstatt4,
    vo_werkstatt5,
    vo_baustelle,
};

#pragma pack(push, 1)
// Byte image of a stored record, packed so that no padding appears: kfmKey takes 17 bytes and
// timeIndex follows at 17, unaligned. Changing a field's size or place breaks existing files
// unless a conversion is added.
struct TKfmLabourHourRec {
    tStKey kfmKey;
    // Second part of the search key. It has 32 bits here, but ExportToShortLabourTime accepts only
    // values from -32768 to 32767.
    int32_t timeIndex;
    // Stored in single precision while the accessors use double, so setting 0.1 reads back as
    // about 0.1000000015.
    float minutesPerPiece;
    float minutesPerMeter;
    int32_t Anzahl;
    float minutesPerQM;
    float abLaenge;
    float bisLaenge;
    float abHoehe;
    float bisHoehe;
    float abKg;
    float bisKg;
    int16_t subser;
    // Takes 21 bytes, offsets 63 to 83. A converted older record fills just the first 16 of them
    // and leaves the rest zero.
    TString20 comment;
    uint16_t AbQm10;
    uint8_t AbQm1000;
    uint16_t BisQm10;
    uint8_t BisQm1000;
    int16_t projectVarIndex;
    int16_t projectVarValue;
    tVerarbeitungsOrt verarbeitungsOrt;
    // Fills the record up to 195 bytes. A new field can take the front of this array if res
    // shrinks by the same size, which keeps the offsets of the fields before it.
    uint8_t res[100];
};
#pragma pack(pop)
// These checks stop the build when an edit shifts a field. With one more byte before Anzahl, for
// instance, its offset would be 30 instead of 29.
static_assert(sizeof(TKfmLabourHourRec) == 195);
static_assert(offsetof(TKfmLabourHourRec, timeIndex) == 17);
static_assert(offsetof(TKfmLabourHourRec, minutesPerPiece) == 21);
static_assert(offsetof(TKfmLabourHourRec, minutesPerMeter) == 25);
static_assert(offsetof(TKfmLabourHourRec, Anzahl) == 29);
static_assert(offsetof(TKfmLabourHourRec, minutesPerQM) == 33);
static_assert(offsetof(TKfmLabourHourRec, abLaenge) == 37);
static_assert(offsetof(TKfmLabourHourRec, bisLaenge) == 41);
static_assert(offsetof(TKfmLabourHourRec, abHoehe) == 45);
static_assert(offsetof(TKfmLabourHourRec, bisHoehe) == 49);
static_assert(offsetof(TKfmLabourHourRec, abKg) == 53);
static_assert(offsetof(TKfmLabourHourRec, bisKg) == 57);
static_assert(offsetof(TKfmLabourHourRec, subser) == 61);
static_assert(offsetof(TKfmLabourHourRec, comment) == 63);
static_assert(offsetof(TKfmLabourHourRec, AbQm10) == 84);
static_assert(offsetof(TKfmLabourHourRec, AbQm1000) == 86);
static_assert(offsetof(TKfmLabourHourRec, BisQm10) == 87);
static_assert(offsetof(TKfmLabourHourRec, BisQm1000) == 89);
static_assert(offsetof(TKfmLabourHourRec, projectVarIndex) == 90);
static_assert(offsetof(TKfmLabourHourRec, projectVarValue) == 92);
static_assert(offsetof(TKfmLabourHourRec, verarbeitungsOrt) == 94);
static_assert(offsetof(TKfmLabourHourRec, res) == 95);

// The older record: the first 79 bytes of the current one.
constexpr int32_t kKfmLabourHourRec110Size = 79;
// The short labour-time record of the export.
constexpr int32_t kShortLabourTimeRecSize = 99;

class IKfmLabourHour : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x2241D910, 0x088F, 0x4FE1, {0x90, 0x7A, 0x2E, 0xAC, 0x7D, 0xD9, 0x9C, 0x6B}};
    virtual int32_t GetTimeIndex() const = 0;
    virtual void SetTimeIndex(int32_t value) = 0;
    virtual double GetMinutesPerPiece() const = 0;
    virtual void SetMinutesPerPiece(double value) = 0;
    virtual double GetMinutesPerMeter() const = 0;
    virtual void SetMinutesPerMeter(double value) = 0;
    // "timeIndex/minutesPerPiece/minutesPerMeter", 3 decimals, the user's separator.
    virtual QString ToString() const = 0;
    // Into a buffer of 99 bytes: zeros, the time index (16-bit) at 2, the minutes at 4 and 8.
    virtual void ExportToShortLabourTime(void* buffer) const = 0;
    virtual int32_t GetAnzahl() const = 0;
    virtual void SetAnzahl(int32_t value) = 0;
    virtual double GetMinutesPerQM() const = 0;
    virtual void SetMinutesPerQM(double value) = 0;
    virtual double GetAbLaenge() const = 0;
    virtual void SetAbLaenge(double value) = 0;
    virtual double GetBisLaenge() const = 0;
    virtual void SetBisLaenge(double value) = 0;
    virtual double GetAbHoehe() const = 0;
    virtual void SetAbHoehe(double value) = 0;
    virtual double GetBisHoehe() const = 0;
    virtual void SetBisHoehe(double value) = 0;
    virtual double GetAbKg() const = 0;
    virtual void SetAbKg(double value) = 0;
    virtual double GetBisKg() const = 0;
    virtual void SetBisKg(double value) = 0;
    virtual int16_t GetSubser() const = 0;
    virtual void SetSubser(int16_t value) = 0;
    virtual QString GetComment() const = 0;
    // At most 20 bytes of the system code page.
    virtual void SetComment(const QString& value) = 0;
    virtual uint16_t GetAbQm10() const = 0;
    virtual void SetAbQm10(uint16_t value) = 0;
    virtual uint8_t GetAbQm1000() const = 0;
    virtual void SetAbQm1000(uint8_t value) = 0;
    virtual uint16_t GetBisQm10() const = 0;
    virtual void SetBisQm10(uint16_t value) = 0;
    virtual uint8_t GetBisQm1000() const = 0;
    virtual void SetBisQm1000(uint8_t value) = 0;
    virtual int16_t GetProjectVarIndex() const = 0;
    virtual void SetProjectVarIndex(int16_t value) = 0;
    virtual int16_t GetProjectVarValue() const = 0;
    virtual void SetProjectVarValue(int16_t value) = 0;
    virtual tVerarbeitungsOrt GetVerarbeitungsOrt() const = 0;
    virtual void SetVerarbeitungsOrt(tVerarbeitungsOrt value) = 0;
};
using IKfmLabourHourPtr = std::shared_ptr<IKfmLabourHour>;

// Generates a getter and setter pair over one float field; the setter rounds the double to single
// precision. Both macros are undefined after the class.
#define KARVELL_LH_FLOAT(Name, field)                           \
    double Get##Name() const override { return fRecord.field; } \
    void Set##Name(double value) override { fRecord.field = float(value); }
// For integer and enum fields; Type should equal the field's type, as a wider integer would be
// narrowed by the assignment.
#define KARVELL_LH_VALUE(Name, field, Type)                   \
    Type Get##Name() const override { return fRecord.field; } \
    void Set##Name(Type value) override { fRecord.field = value; }

class TKfmLabourHour : public TRecordSubEntry<TKfmLabourHour, IKfmLabourHour, TKfmLabourHourRec> {
public:
    // Only from another TKfmLabourHour.
    void assign(const ISubEntryPtr& other) override {
        // Copies the whole record, so kfmKey and res come along with the visible values. The cast
        // names the concrete class because the interface gives no access to the record.
        fRecord = SubEntryCast<TKfmLabourHour>(other)->fRecord;
    }
    // Equal time index and minutes within 1e-5; nothing else takes part.
    bool equals(const ISubEntryPtr& other) const override;
    QString ToString() const override;
    void ExportToShortLabourTime(void* buffer) const override;
    QString GetComment() const override;
    void SetComment(const QString& value) override;

    KARVELL_LH_VALUE(TimeIndex, timeIndex, int32_t)
    KARVELL_LH_FLOAT(MinutesPerPiece, minutesPerPiece)
    KARVELL_LH_FLOAT(MinutesPerMeter, minutesPerMeter)
    KARVELL_LH_VALUE(Anzahl, Anzahl, int32_t)
    KARVELL_LH_FLOAT(MinutesPerQM, minutesPerQM)
    KARVELL_LH_FLOAT(AbLaenge, abLaenge)
    KARVELL_LH_FLOAT(BisLaenge, bisLaenge)
    KARVELL_LH_FLOAT(AbHoehe, abHoehe)
    KARVELL_LH_FLOAT(BisHoehe, bisHoehe)
    KARVELL_LH_FLOAT(AbKg, abKg)
    KARVELL_LH_FLOAT(BisKg, bisKg)
    KARVELL_LH_VALUE(Subser, subser, int16_t)
    KARVELL_LH_VALUE(AbQm10, AbQm10, uint16_t)
    KARVELL_LH_VALUE(AbQm1000, AbQm1000, uint8_t)
    KARVELL_LH_VALUE(BisQm10, BisQm10, uint16_t)
    KARVELL_LH_VALUE(BisQm1000, BisQm1000, uint8_t)
    KARVELL_LH_VALUE(ProjectVarIndex, projectVarIndex, int16_t)
    KARVELL_LH_VALUE(ProjectVarValue, projectVarValue, int16_t)
    KARVELL_LH_VALUE(VerarbeitungsOrt, verarbeitungsOrt, tVerarbeitungsOrt)
};
#undef KARVELL_LH_FLOAT
#undef KARVELL_LH_VALUE

class TKfmLabourHourList : public TKfmSubEntryList<IKfmLabourHour> {
public:
    // Ascending timeIndex; a difference beyond 32 bits is an overflow error.
    void SortEntries() override;
};

class TFileKfmLabourHour : public tFileKfmSubEntry {
public:
    explicit TFileKfmLabourHour(const QString& path, const QString& fileName = QString());
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, then the time's index, a search's 0 matching every index.
    TSearchKey SearchKey() const final {
        // With a search for A100 and 0, the record A100 with 5 matches; a search for A100 and 7
        // does not match it.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TKfmLabourHourRec, kfmKey)),
                          TSearchKey::Int<int32_t>(offsetof(TKfmLabourHourRec, timeIndex),
                                                   TSearchField::sfZeroMatches)};
    }
    // Compares the key alone: two records with the same article and index are equal even when
    // their minutes differ.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
    // An older 79-byte record as a current one: its bytes first, zeros behind.
    static void ConvertOldRecord(const void* oldRecord, TKfmLabourHourRec& record);
};

class TKfmLabourHoursHandler
    : public TKfmRecordSubEntryHandler<IKfmLabourHour, TKfmLabourHour, TKfmLabourHourList> {
public:
    // Passes on 195 as the record size; without an argument the handler starts with no file.
    explicit TKfmLabourHoursHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TKfmLabourHourRec)), aSubEntryFile) {}
};
