#pragma once
// Surface colours of profiles: numbered records of the surface-colour master file, RAL colours
// built on demand from the RAL table, and the foil pictures of the resource archive
// "foils.zbp".

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/Basics.h"
#include "masterdata/core/MasterDataTypes.h"
#include "masterdata/suppliers/st_main.suppliers.types.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/Streams.h"

class TQuorGraphic;
class TQuorResourceFileFoilsZbp;

#pragma pack(push, 1)
struct tStSurfaceColor {
    int32_t Nummer;  // 0: no colour
    TSurfaceType SurfaceType;
    uint8_t res5[4];
    TShortString Name;
    uint8_t res265;
    TColor Color;
    uint8_t OrderNumberByte;  // read by the surface order-number rules
    int32_t Resolution;       // of the foil picture, dots per inch
    uint8_t IsRALColor;
    uint8_t res276[40];
};
#pragma pack(pop)
static_assert(sizeof(tStSurfaceColor) == 316);
static_assert(offsetof(tStSurfaceColor, Name) == 9);
static_assert(offsetof(tStSurfaceColor, Color) == 266);
static_assert(offsetof(tStSurfaceColor, OrderNumberByte) == 270);
static_assert(offsetof(tStSurfaceColor, Resolution) == 271);
static_assert(offsetof(tStSurfaceColor, IsRALColor) == 275);

// What the routines need of the surface-colour master file: its dictionary of records by
// number, its search by number, its primary key of a record and a slot for the foils
// archive (made on the first picture request, on the program's "konstant" folder).
class TSurfaceColorFileBase {
public:
    virtual ~TSurfaceColorFileBase();
    // The stored record of the number, or none (no fatal report).
    virtual std::optional<tStSurfaceColor> FindByNumber(int32_t number) = 0;
    virtual QString GetPrimary(const tStSurfaceColor& record) = 0;

    QHash<int32_t, tStSurfaceColor>& ColorDict() { return fColorDict; }
    TQuorResourceFileFoilsZbp& Foils();
    // The folder of "foils.zbp"; the program's "konstant" folder when empty.
    void SetFoilsFolder(const QString& folder) { fFoilsFolder = folder; }

private:
    QHash<int32_t, tStSurfaceColor> fColorDict;
    std::mutex fFoilsLock;
    std::unique_ptr<TQuorResourceFileFoilsZbp> fFoils;
    QString fFoilsFolder;
};

// All 19 bytes zero, the kind, then the text in the ANSI code page cut to 16 bytes.
void InitT1Oberfl(int16_t kind, const QString& text, t1Oberfl& o);
QString BuildFoilImageName(TSurfaceColorFileBase& file, const tStSurfaceColor& record);
// Empty for colour number 0.
QString GetFoilImageName(TSurfaceColorFileBase& file, const tStSurfaceColor& record);
std::unique_ptr<TQuorGraphic> GetFoilGraphic(TSurfaceColorFileBase& file,
                                             const tStSurfaceColor& record);
std::unique_ptr<TMemoryStream> GetFoilGraphicStream(TSurfaceColorFileBase& file,
                                                    const tStSurfaceColor& record);
std::unique_ptr<TQuorGraphic> GetFoilGraphicFromStream(TSurfaceColorFileBase& file,
                                                       const tStSurfaceColor& record,
                                                       TStream* stream);
// The RAL colour of the number as a paint record named "RAL <number>"; false (record
// untouched) when the RAL table has no such colour.
bool BuildRalColorRecord(int32_t ralNumber, tStSurfaceColor& record);
// RAL: built from the table (ERangeError outside 16 bits); otherwise the file's dictionary,
// then its records. The record is cleared first.
bool FindSurfaceColor(TSurfaceColorFileBase& file, int32_t number, bool isRal,
                      tStSurfaceColor& record);

// The program's surface-colour master file; none until its owner installs one (look-ups then
// find only RAL colours). Not owned here.
TSurfaceColorFileBase* GetSurfaceColorFile();
void SetSurfaceColorFile(TSurfaceColorFileBase* file);
