#pragma once
// Coater colours. The coater master records (coaters, colour groups, coater colours, each
// keyed by a GUID) and, over them, the colour selections of projects: a selection is the GUID
// of a coater-colour record plus extra values, stored under a GUID of its own, which surface
// references of kinds 18 and 19 carry. Every selection set registers itself in one
// process-wide registry that resolves selection GUIDs and caches the master records; one
// re-entrant lock guards the registry, its caches and every set.
//
// XML form of a set: root "CoaterColors"; per colour "TCoaterColor" with children "ID" and
// "Color" (attribute "Value": the GUID with braces) and, with extras, "Extras" holding one
// "TCoaterColorExtra" per extra (attribute "StrValue", child "Id" with "Value").

#include <QByteArray>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/Basics.h"
#include "masterdata/core/MasterDataTypes.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

class TQuorXMLNode;

// ---- master records ------------------------------------------------------------------------

enum tOberTyp : uint8_t { ot_Pulverbeschichtet, ot_Lackiert, ot_foliert, ot_anodisiert };

#pragma pack(push, 1)
struct tStOberflaechenFarbe {
    ShortString<80> GUID;
    ShortString<80> Bezeichnung;
    ShortString<80> Glanzgrad;
    ShortString<80> PulverID;
    float Dicke;  // micrometres
    uint8_t Bezug;
    tOberTyp Typ;
    TColor RGB;
    TGUID FGrpGUID;
    uint8_t Inaktiv;
    uint8_t res[134];

    // Thickness ("60.0 µm"), gloss and powder id joined with ", ".
    QString GetDetailsAsString() const;
    // The RAL number named in Bezeichnung ("RAL 9016" gives "9016").
    bool GetRALColor(QString& aRALColor) const;
};
struct tStOberflaechenFarbgruppe {
    ShortString<80> GUID;
    ShortString<60> Name;
    TGUID BeschichterGUID;
    uint8_t Inaktiv;
    uint8_t res[4];
};
struct tStOberflaechenBeschichter {
    ShortString<80> GUID;
    ShortString<20> Kurzname;
    ShortString<30> Adresse;
    float EndabzugInternal;
    float EndabzugEloxalInternal;
    uint8_t Inaktiv;
    uint8_t res[9];

    float GetEndAbzug() const { return EndabzugInternal; }
    void SetEndabzug(float value) { EndabzugInternal = value; }
    float GetEndAbzugEloxal() const { return EndabzugEloxalInternal; }
    void SetEndabzugEloxal(float value) { EndabzugEloxalInternal = value; }
};
#pragma pack(pop)
static_assert(sizeof(tStOberflaechenFarbe) == 485);
static_assert(sizeof(tStOberflaechenFarbgruppe) == 163);
static_assert(sizeof(tStOberflaechenBeschichter) == 151);

// The coater master files' find by GUID; installed with those files. Unset: no record.
struct TCoaterMasterFiles {
    std::function<std::optional<tStOberflaechenFarbe>(const TGUID&)> FindColor;
    std::function<std::optional<tStOberflaechenFarbgruppe>(const TGUID&)> FindGroup;
    std::function<std::optional<tStOberflaechenBeschichter>(const TGUID&)> FindCoater;
    // The coater-colour file's records numbered from 1: their count (0 when the file does not
    // exist) and record n.
    std::function<int()> ColorCount;
    std::function<std::optional<tStOberflaechenFarbe>(int n)> ReadColor;
};
extern TCoaterMasterFiles CoaterMasterFiles;
// The coater-colour file's record count; 0 when it does not exist.
int CoaterColorFileSize();
// Record n (from 1) of the coater-colour file; false (record cleared) when there is none.
bool ReadOberflFarbeEnt(int n, tStOberflaechenFarbe& record);

// The reserved ids of the extras of a lamination colour: the extra holding a colour in the
// key form "<code>;<text>", and the four that name its sub-colour of a supplier (decor inside
// and outside by surface rule, body and gasket rule GUIDs).
extern const TGUID kCoaterExtraKeyFormId;
extern const TGUID kCoaterExtraDecorInsideId;
extern const TGUID kCoaterExtraDecorOutsideId;
extern const TGUID kCoaterExtraBodyId;
extern const TGUID kCoaterExtraGasketId;

// ---- selections ----------------------------------------------------------------------------

class TCoaterColorExtra {
public:
    TCoaterColorExtra() = default;
    TCoaterColorExtra(const TGUID& id, const TGUID& value);
    TCoaterColorExtra(const TGUID& id, const QString& value) : fValue(value), fId(id) {}
    const TGUID& Id() const { return fId; }
    void SetId(const TGUID& id) { fId = id; }
    const QString& StrValue() const { return fValue; }
    void SetStrValue(const QString& v) { fValue = v; }
    // The empty GUID for an empty value; EConvertError for a value that is no GUID.
    TGUID AsGuidValue() const;
    int32_t AsIntValue() const;
    std::unique_ptr<TCoaterColorExtra> Clone() const;

private:
    QString fValue;
    TGUID fId{};
};

class TCoaterColorExtras : public std::vector<std::unique_ptr<TCoaterColorExtra>> {
public:
    void Assign(const TCoaterColorExtras* aValue);
    // Independent of the extras' order.
    bool Equal(const TCoaterColorExtras* aValue) const;
    TCoaterColorExtra* GetById(const TGUID& aId) const;
    bool Contains(const TGUID& aId) const { return GetById(aId) != nullptr; }
    // Every value followed by ",".
    QString SaveToCommaString() const;
    // Appends an extra with the empty id per non-empty item (read as a GUID).
    void ReadFromCommaString(const QString& aCommaString);
};

// The difference of the counts, else the pairs sorted by id compared by id, then value.
int32_t CompareExtras(const TCoaterColorExtras& a, const TCoaterColorExtras& b);
// The 16 bytes in memory order: the difference of the first unequal pair.
int32_t CompareGuidBytes(const TGUID& a, const TGUID& b);

class TCoaterColor {
public:
    TCoaterColor();
    const TGUID& ID() const { return fID; }
    void SetID(const TGUID& id) { fID = id; }
    const TGUID& Color() const { return fColor; }
    void SetColor(const TGUID& c) { fColor = c; }
    TCoaterColorExtras& Extras() { return fExtras; }
    const TCoaterColorExtras& Extras() const { return fExtras; }
    void SetExtras(const TCoaterColorExtras& e) { fExtras.Assign(&e); }
    // Colour and extras; not the ID.
    void Assign(const TCoaterColor& other);

private:
    TGUID fID;
    TGUID fColor{};
    TCoaterColorExtras fExtras;
};

class TCoaterColorSelections {
public:
    // Registers itself when the registry exists.
    TCoaterColorSelections();
    ~TCoaterColorSelections();
    TCoaterColorSelections(const TCoaterColorSelections&) = delete;
    TCoaterColorSelections& operator=(const TCoaterColorSelections&) = delete;

    int Count() const;
    TCoaterColor* Get(int index) const;
    TCoaterColor* NewColor();
    // The ID of the colour with that record and equal extras, made when missing.
    TGUID StoreColor(const TGUID& aColorID, const TCoaterColorExtras& aExtras);
    // The ID of the first colour with equal extras; the empty GUID when none.
    TGUID GetColorByExtras(const TCoaterColorExtras& aExtras) const;
    bool TryGetValue(const TGUID& aID, TCoaterColor*& aColor) const;
    // The reference with its selection stored in this set (kinds 18 and 19); unchanged when
    // the selection is not found in aColorSelections (none: the registry).
    t1Oberfl CopyColor(const t1Oberfl& aColor, const TCoaterColorSelections* aColorSelections);
    void Assign(const TCoaterColorSelections& aValue);
    void Append(const TCoaterColorSelections& aSource);
    std::unique_ptr<TCoaterColorSelections> Clone() const;
    void Clear();

    void LoadFromXMLNode(TQuorXMLNode* aNode, bool aClear);
    // False when the stream holds no readable document (nothing changes then).
    bool LoadFromStream(TStream& aStream);
    void SaveToXMLNode(TQuorXMLNode* aNode, bool aClear) const;
    void SaveToStream(TStream& aStream) const;

private:
    void AddCopy(const TCoaterColor& c);
    std::vector<std::unique_ptr<TCoaterColor>> fList;
    QHash<QByteArray, TCoaterColor*> fSearchDict;
};

// The registry of every selection set, with the caches of resolved selections and master
// records.
class TCoaterColorSelectionList {
public:
    void Add(TCoaterColorSelections* aSelections);
    void Remove(TCoaterColorSelections* aSelections);
    int Count() const { return int(fList.size()); }
    TCoaterColorSelections* Get(int index) const { return fList.at(size_t(index)); }
    bool Find(const TGUID& aId, TCoaterColor*& aColor);
    // A selection id is first resolved to its colour; misses are cached too.
    const tStOberflaechenFarbe* FindBeschichterFarbe(const TGUID& aId);
    const tStOberflaechenBeschichter* FindBeschichter(const TGUID& aId);
    const tStOberflaechenFarbgruppe* FindBeschichterGroup(const TGUID& aId);
    void ClearBeschichterFarbeCache();
    // Drops the selection ids of a colour being removed.
    void Forget(const TGUID& aId) { fCache.remove(KeyOf(aId)); }

    static QByteArray KeyOf(const TGUID& g) {
        return QByteArray(reinterpret_cast<const char*>(&g), sizeof g);
    }

private:
    std::vector<TCoaterColorSelections*> fList;
    QHash<QByteArray, TCoaterColor*> fCache;
    QHash<QByteArray, std::shared_ptr<tStOberflaechenFarbe>> fColorCache;
    QHash<QByteArray, std::shared_ptr<tStOberflaechenBeschichter>> fCoaterCache;
    QHash<QByteArray, std::shared_ptr<tStOberflaechenFarbgruppe>> fGroupCache;
};

class TCoaterColorAccess {
public:
    // Once per process; later calls do nothing.
    static void InitializeResources();
    // Frees the registry (the sets stay, unregistered).
    static void FinalizeResources();
    static bool Initialized();
    static std::unique_ptr<TCoaterColorSelections> CreateFlattenedCoaterColorSelection();
    static int32_t CompareColor(const TGUID& aColor1, const TGUID& aColor2);
    static int32_t CompareLaminationColor(const TGUID& aColor1, const TGUID& aColor2);
    static const tStOberflaechenFarbe* CoaterColorFromID(const TGUID& aID);
    static TCoaterColor* LaminationColorFromID(const QString& aSupplier, const TGUID& aID);
    static bool CoaterColorGroupIDFromColorID(const TGUID& aID, TGUID& aGroup);
    static const tStOberflaechenBeschichter* CoaterColorHerstFromColorID(const TGUID& aID);
    static const tStOberflaechenFarbgruppe* CoaterColorGroupFromGroupId(const TGUID& aID);
    static const tStOberflaechenBeschichter* CoaterColorBeschichterFromId(const TGUID& aID);
    static bool IsCoaterColorAnodisiert(const TGUID& aID);
    static void ClearBeschichterFarbeCache();
};
