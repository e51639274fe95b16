/*
 * Defines the fixed 120-byte record of one reference and the types around it. TAuxProfileReference
 * holds such a record and offers it through IAuxProfileReference, TAuxProfileRefList puts these
 * objects in order, and tFileAuxProfileReference compares, finds and numbers the raw records in
 * the file. TAuxProfileRefHandler ties object, list and file together for one record size. The
 * byte layout is what they share, so a change to the struct reaches all of them.
 */
#pragma once
// Aux profile references of an article ("KFMAUREF.DAT"): which auxiliary profile is drawn
// and cut with the article, turned, mirrored and offset, numbered by a sort index.

#include "masterdata/articles/st_base.subentryhandlers.h"

// Where an auxiliary profile lies.
enum class THilfsprofilLage : uint8_t { Automatisch, IA, Innen, Aussen };

#pragma pack(push, 1)
// Packed to one byte, so the members follow each other without padding and the struct matches the
// stored record byte for byte. Members may not be reordered or resized: records already in a file
// would then be read at the wrong offsets.
struct TAuxProfileReferenceRec {
    // Article that owns the reference, and the leading part of SearchKey. A key takes 17 bytes,
    // which puts the second key at offset 17 and rotation at 34.
    tStKey kfmKey;
    // Not part of SearchKey: two records with the same article and the same sort index compare
    // equal even when they point to different profiles.
    tStKey kfmReferenceKey;
    // A code, not degrees; TAuxProfileReference::RotationAngle translates 0 to 15.
    uint8_t rotation;
    // Flags are held as whole bytes, and the getters read any value other than 0 as true.
    uint8_t mirrored;
    float xOffset;
    float yOffset;
    float lengthCorrection90;
    float lengthCorrection45;
    float lengthCorrectionTop;
    float lengthCorrectionBottom;
    uint8_t connectionLikeOutside;
    // Starts at offset 61, because the single byte before it shifts everything that follows. Read
    // and write it by value: a plain float pointer to this member would not be aligned.
    float lengthCorrectionPassingProfile;
    float offsetSplit;
    uint8_t dontShowNumberInEE;  // stored inverted
    int16_t sortIndex;           // from 1; 0: not numbered yet
    THilfsprofilLage lage;
    uint8_t UsableBytes[9];  // kept as read
    uint8_t MetalSheet;
    float MetalSheetHeight;
    float MetalSheetStrength;
    // Fills the record from offset 91 up to 120. A new field has to take its bytes from here, with
    // this array shortened by the same amount, so that the size and all earlier offsets stay put.
    uint8_t reserve[29];
};
#pragma pack(pop)
// The same size is handed to the file and to the handler as their record length. These checks stop
// the build when a changed member type or packing would shift the stored data.
static_assert(sizeof(TAuxProfileReferenceRec) == 120);
static_assert(offsetof(TAuxProfileReferenceRec, kfmReferenceKey) == 17);
static_assert(offsetof(TAuxProfileReferenceRec, rotation) == 34);
static_assert(offsetof(TAuxProfileReferenceRec, mirrored) == 35);
static_assert(offsetof(TAuxProfileReferenceRec, xOffset) == 36);
static_assert(offsetof(TAuxProfileReferenceRec, yOffset) == 40);
static_assert(offsetof(TAuxProfileReferenceRec, lengthCorrection90) == 44);
static_assert(offsetof(TAuxProfileReferenceRec, lengthCorrection45) == 48);
static_assert(offsetof(TAuxProfileReferenceRec, lengthCorrectionTop) == 52);
static_assert(offsetof(TAuxProfileReferenceRec, lengthCorrectionBottom) == 56);
static_assert(offsetof(TAuxProfileReferenceRec, connectionLikeOutside) == 60);
static_assert(offsetof(TAuxProfileReferenceRec, lengthCorrectionPassingProfile) == 61);
static_assert(offsetof(TAuxProfileReferenceRec, offsetSplit) == 65);
static_assert(offsetof(TAuxProfileReferenceRec, dontShowNumberInEE) == 69);
static_assert(offsetof(TAuxProfileReferenceRec, sortIndex) == 70);
static_assert(offsetof(TAuxProfileReferenceRec, lage) == 72);
// Nine bytes from 73 lead to MetalSheet at 82, so the array length and the next offset have to
// change together.
static_assert(offsetof(TAuxProfileReferenceRec, UsableBytes) == 73);
static_assert(offsetof(TAuxProfileReferenceRec, MetalSheet) == 82);
static_assert(offsetof(TAuxProfileReferenceRec, MetalSheetHeight) == 83);
static_assert(offsetof(TAuxProfileReferenceRec, MetalSheetStrength) == 87);
static_assert(offsetof(TAuxProfileReferenceRec, reserve) == 91);

// Access to one reference without exposing the record layout. Measures pass through here as double
// although the record holds float, so a value read back can differ slightly from the value that
// was set.
class IAuxProfileReference : public IKFmSubEntry {
public:
    static constexpr TGUID IID{
        0x252E2E49, 0xD98F, 0x4E6D, {0xBB, 0xB5, 0xE3, 0x4C, 0xED, 0xF8, 0xDE, 0xDB}};
    virtual int16_t GetSortIndex() const = 0;
    virtual void SetSortIndex(int16_t value) = 0;
    virtual bool GetConnectionLikeOutside() const = 0;
    virtual bool GetMirrored() const = 0;
    virtual tStKey GetKfmReferenceKey() const = 0;
    virtual double GetLengthCorrection45() const = 0;
    virtual double GetLengthCorrection90() const = 0;
    virtual double GetLengthCorrectionBottom() const = 0;
    virtual double GetLengthCorrectionPassingProfile() const = 0;
    virtual double GetLengthCorrectionTop() const = 0;
    virtual double GetOffsetSplit() const = 0;
    virtual uint8_t GetRotation() const = 0;
    virtual bool GetShowNumberInEE() const = 0;
    virtual double GetXOffset() const = 0;
    virtual double GetYOffset() const = 0;
    virtual THilfsprofilLage GetLage() const = 0;
    virtual bool GetMetalSheet() const = 0;
    virtual double GetMetalSheetHeight() const = 0;
    virtual double GetMetalSheetStrength() const = 0;
    virtual void SetConnectionLikeOutside(bool value) = 0;
    virtual void SetMirrored(bool value) = 0;
    virtual void SetKfmReferenceKey(const tStKey& value) = 0;
    virtual void SetLengthCorrection45(double value) = 0;
    virtual void SetLengthCorrection90(double value) = 0;
    virtual void SetLengthCorrectionBottom(double value) = 0;
    virtual void SetLengthCorrectionPassingProfile(double value) = 0;
    virtual void SetLengthCorrectionTop(double value) = 0;
    virtual void SetOffsetSplit(double value) = 0;
    virtual void SetRotation(uint8_t value) = 0;
    virtual void SetShowNumberInEE(bool value) = 0;
    virtual void SetXOffset(double value) = 0;
    virtual void SetYOffset(double value) = 0;
    virtual void SetLage(THilfsprofilLage value) = 0;
    virtual void SetMetalSheet(bool value) = 0;
    virtual void SetMetalSheetHeight(double value) = 0;
    virtual void SetMetalSheetStrength(double value) = 0;
    // Copies the whole record out, so later setter calls do not alter the caller's copy.
    virtual void GetAuxProfileReferenceRecord(TAuxProfileReferenceRec& record) const = 0;
    virtual bool GetIsSquareAngle() const = 0;
    virtual float GetRotationAngle() const = 0;
};
using IAuxProfileReferencePtr = std::shared_ptr<IAuxProfileReference>;

// Each getter and setter works directly on fRecord, the record held in memory; a setter by itself
// writes nothing to the file.
class TAuxProfileReference
    : public TRecordSubEntry<TAuxProfileReference, IAuxProfileReference, TAuxProfileReferenceRec> {
public:
    // Codes 0 to 3 are the square angles.
    static bool isSquareAngle(uint8_t rotation) { return rotation < 4; }
    // Degrees of a rotation code; 0 above 15.
    static float RotationAngle(uint8_t rotation);

    int16_t GetSortIndex() const override { return fRecord.sortIndex; }
    // Takes the value as given. Setting 0 marks the reference as unnumbered, and SetallSortIndexes
    // assigns a number to such a record once it is stored in the file.
    void SetSortIndex(int16_t value) override { fRecord.sortIndex = value; }
    bool GetConnectionLikeOutside() const override { return fRecord.connectionLikeOutside; }
    bool GetMirrored() const override { return fRecord.mirrored; }
    tStKey GetKfmReferenceKey() const override { return fRecord.kfmReferenceKey; }
    double GetLengthCorrection45() const override { return fRecord.lengthCorrection45; }
    double GetLengthCorrection90() const override { return fRecord.lengthCorrection90; }
    double GetLengthCorrectionBottom() const override { return fRecord.lengthCorrectionBottom; }
    double GetLengthCorrectionPassingProfile() const override {
        return fRecord.lengthCorrectionPassingProfile;
    }
    double GetLengthCorrectionTop() const override { return fRecord.lengthCorrectionTop; }
    double GetOffsetSplit() const override { return fRecord.offsetSplit; }
    uint8_t GetRotation() const override { return fRecord.rotation; }
    // Turns the inverted byte around: in a record filled with zeros the number is shown.
    bool GetShowNumberInEE() const override { return !fRecord.dontShowNumberInEE; }
    double GetXOffset() const override { return fRecord.xOffset; }
    double GetYOffset() const override { return fRecord.yOffset; }
    THilfsprofilLage GetLage() const override { return fRecord.lage; }
    bool GetMetalSheet() const override { return fRecord.MetalSheet; }
    double GetMetalSheetHeight() const override { return fRecord.MetalSheetHeight; }
    double GetMetalSheetStrength() const override { return fRecord.MetalSheetStrength; }
    void SetConnectionLikeOutside(bool value) override { fRecord.connectionLikeOutside = value; }
    void SetMirrored(bool value) override { fRecord.mirrored = value; }
    void SetKfmReferenceKey(const tStKey& value) override { fRecord.kfmReferenceKey = value; }
    // Narrowed to the stored float, as in the other measure setters: 0.1 comes back as roughly
    // 0.1000000015. Compare such values with a tolerance, not for equality.
    void SetLengthCorrection45(double value) override { fRecord.lengthCorrection45 = float(value); }
    void SetLengthCorrection90(double value) override { fRecord.lengthCorrection90 = float(value); }
    void SetLengthCorrectionBottom(double value) override {
        fRecord.lengthCorrectionBottom = float(value);
    }
    void SetLengthCorrectionPassingProfile(double value) override {
        fRecord.lengthCorrectionPassingProfile = float(value);
    }
    void SetLengthCorrectionTop(double value) override {
        fRecord.lengthCorrectionTop = float(value);
    }
    void SetOffsetSplit(double value) override { fRecord.offsetSplit = float(value); }
    // The code is not checked here. One above 15 is kept as it is, counts as not square and yields
    // an angle of 0.
    void SetRotation(uint8_t value) override { fRecord.rotation = value; }
    void SetShowNumberInEE(bool value) override { fRecord.dontShowNumberInEE = !value; }
    void SetXOffset(double value) override { fRecord.xOffset = float(value); }
    void SetYOffset(double value) override { fRecord.yOffset = float(value); }
    void SetLage(THilfsprofilLage value) override { fRecord.lage = value; }
    void SetMetalSheet(bool value) override { fRecord.MetalSheet = value; }
    void SetMetalSheetHeight(double value) override { fRecord.MetalSheetHeight = float(value); }
    void SetMetalSheetStrength(double value) override { fRecord.MetalSheetStrength = float(value); }
    // Includes UsableBytes and reserve, so bytes without an accessor survive when a record is
    // taken out and stored again.
    void GetAuxProfileReferenceRecord(TAuxProfileReferenceRec& record) const override {
        record = fRecord;
    }
    // Decides by code, not by degrees: code 3 (270 degrees) is square, code 4 (45 degrees) is not.
    bool GetIsSquareAngle() const override { return isSquareAngle(fRecord.rotation); }
    float GetRotationAngle() const override { return RotationAngle(fRecord.rotation); }
};

// Sorts the objects in memory only. The order of the records in the file comes from
// tFileAuxProfileReference::SearchKey.
class TAuxProfileRefList : public TKfmSubEntryList<IAuxProfileReference> {
public:
    // Ascending sortIndex.
    void SortEntries() override;
};

// Supplies the comparison, the key texts and the numbering for the raw records. The methods taking
// a void pointer cast it straight to TAuxProfileReferenceRec, so callers must pass a pointer to a
// complete record of that type.
class tFileAuxProfileReference : public tFileKfmSubEntry {
public:
    // An empty fileName selects KFMAUREF.DAT in the given path.
    explicit tFileAuxProfileReference(const QString& path, const QString& fileName = QString());
    // Returns the match for an article whatever its index. Without a match the result is null, or
    // an error is raised when fatalErrorIfNotFound is set.
    void* FindFirstEnt(const TShortString& mainKey, bool fatalErrorIfNotFound) override;
    // The article key, then the sort index, a search's 0 matching every index.
    TSearchKey SearchKey() const final {
        // The article key has to come first: it keeps the records of one article together, which
        // SetallSortIndexes needs to count per article.
        return TSearchKey{TSearchKey::Text<tStKey>(offsetof(TAuxProfileReferenceRec, kfmKey)),
                          TSearchKey::Int<int16_t>(offsetof(TAuxProfileReferenceRec, sortIndex),
                                                   TSearchField::sfZeroMatches)};
    }
    // Compares through SearchKey, so that both follow one definition of the order; a change to the
    // key is made there alone.
    int32_t Gleich(const void* a, const void* b) final { return SearchKey().Compare(a, b); }
    tStKey GetKfmKey(const void* record) override;
    QString GetEntStr(const void* record) override;
    void GetPrimary(const void* record, TShortString& key) override;
    void GetEntInfo(const void* record, TStEntInfo& info) override;
    QString GetItemName() override;
    // Numbers the references without a sort index (1, 2, ... per article, counting every
    // record of the article); true when one changed, and then the file is sorted. Opens the
    // file for writing and closes it.
    bool SetallSortIndexes();
};

class TAuxProfileRefHandler
    : public TKfmRecordSubEntryHandler<IAuxProfileReference, TAuxProfileReference,
                                       TAuxProfileRefList> {
public:
    // The file may be left out and is then passed on as null. The record size has to be that of
    // TAuxProfileReferenceRec, because the handler is bound to that record's object type.
    explicit TAuxProfileRefHandler(tFileKfmSubEntry* aSubEntryFile = nullptr)
        : TKfmRecordSubEntryHandler(int32_t(sizeof(TAuxProfileReferenceRec)), aSubEntryFile) {}
};
