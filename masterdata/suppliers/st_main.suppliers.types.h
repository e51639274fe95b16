#pragma once
// The value types of the supplier model: the enumerations stored as one byte (written to XML
// as their ordinal), their display texts, the system-group record, the supplier-key rules and
// the thread-safe translated-text cache of the supplier tools.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

#include "foundation/SyncBarrier.h"
#include "masterdata/core/st_base.types.h"

enum class TArticleNumberDisplayOption : uint8_t {
    AccessoriesWithColorNumber,
    EverythingWithMainNumber,
    EverythingWithColorNumber
};
enum class TMaterialGroupsDescription : uint8_t { Material, Verbund, Ohne };
enum class TBody : uint8_t {
    Without,
    White,
    Creme,
    Brown,
    OchreClay,
    Beige,
    Caramel,
    Grey,
    Recyclate,
    MulticolouredArbitrary,
    Black,
    SpecialRecipe
};
enum class TBodyDecorPossibilities : uint8_t {
    All,
    OutsideOrTwoSided,
    OnlyTwoSided,
    OnlyOneSided,
    OnlyWithout
};
enum class TGasket : uint8_t { Without, Black, Grey, Brown, Cremewhite, White, BrushSeal, Ocker };
enum class TDecorSide : uint8_t { Without, Inside, Outside, Both };
enum class TSurfaceType : uint8_t { Without, Foil, Paint };
enum class TReinforcementProfileLengthReference : uint8_t { OutsideView, Rebate };
enum class TUseOrderNumberReplacement : uint8_t { em_none, em_ForAll, em_OnlyOvu };
enum class TIsIndependentState : uint8_t { notFound, isTrue, isFalse };
enum class TNumberOfSelections : uint8_t { ns_SingleSelection, ns_MultiSelection };

// Translated display texts; empty for any other value (SurfaceStructureText also for 0).
QString BodyText(TBody value);
QString GasketText(TGasket value);
QString SurfaceStructureText(int32_t value);

#pragma pack(push, 1)
// Whether one or several attributes of a system group may be chosen.
struct TSupplierSystem {
    int16_t SystemID = 0;
    TNumberOfSelections NumberOfSelections = TNumberOfSelections::ns_SingleSelection;
    int16_t LevelID = 0;
};
#pragma pack(pop)

// The supplier-independent key: three bytes 0xFF, shown as "HUD".
const tStHerstKey& IndependentSupplierKey();
bool IsIndependentSupplierKey(const tStHerstKey& key);
// The key as text: "HUD" for the independent key, else the stored bytes decoded.
QString SupplierKeyForDisplay(const tStHerstKey& key);
// False for an empty key and for keys whose first up to 3 bytes are, byte for byte, "CON",
// "PRN", "AUX", "NUL" or "HUD" (names the file system or the independent key reserve).
bool IsSupplierKeyValid(const tStHerstKey& key);

// Text key (8-bit) to UTF-8 text; any thread may use it.
class TTranslatedTextCache {
public:
    void StoreText(const QByteArray& key, const QString& text);
    bool TryGetText(const QByteArray& key, QString& text);
    void Clear();

private:
    TCriticalSection fLock;
    QHash<QByteArray, QByteArray> fTexts;
};
