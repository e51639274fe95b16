#pragma once
// fktypes: the two binary technical presets files of one fixed-size record each, the
// company's "TECHVOR.DAT" (1293 bytes) and the global "TVORGLB.DAT" (2382 bytes), and the XML
// tag names of production-station kinds and position-list panels.
//
// Both records are plain little-endian byte images without header, packed without alignment.
// Most fields have no reader in the program; they keep their offsets and defaults so that
// existing files stay readable, and are named after their offset.
//
// Each record is read once into a process-wide copy (defaults when the file is missing or
// unusable) and handed out as a read-only pointer. A call of ReadTechVorGlb with another
// folder makes both files be read again on their next use. The state is guarded by one lock,
// so concurrent first calls read a file once.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/ShortString.h"
#include "storage/files/BufferedFileStream.h"  // EFileAccessError

#pragma pack(push, 1)

// One of the two 116-byte entries of "TECHVOR.DAT" (at 139 and at 255).
struct TTechVorEntry {
    uint8_t v0;
    uint8_t v1;
    ShortString<36> Name1;  // "NORM"
    ShortString<36> Name2;  // "SONDER"
    float v76;
    float v80;
    int16_t v84;
    uint8_t rest86[30];
};
static_assert(sizeof(TTechVorEntry) == 116);
static_assert(offsetof(TTechVorEntry, Name1) == 2 && offsetof(TTechVorEntry, Name2) == 39);
static_assert(offsetof(TTechVorEntry, v76) == 76 && offsetof(TTechVorEntry, v84) == 84);

// "TECHVOR.DAT".
struct TTechVor {
    uint8_t v0;
    uint8_t v1;
    uint8_t v2[4];   // 2..5
    int16_t v6[4];   // 6, 8, 10, 12
    uint8_t v14[7];  // 14..20
    int16_t v21[2];  // 21, 23
    uint8_t v25[9];  // 25..33
    uint8_t gap34[11];
    uint8_t v45;
    uint8_t gap46[47];
    uint8_t v93;
    uint8_t gap94[3];
    uint8_t v97;
    uint8_t gap98[19];
    uint8_t v117;
    uint8_t gap118[21];
    TTechVorEntry Entries[2];  // 139, 255
    float Table371[4][8];      // row r at 371 + 32 (r - 1), column c at + 4 (c - 1)
    int16_t Table499[2][8];
    float v531[4];  // one per row of Table371
    uint8_t gap547[39];
    uint8_t v586[4];  // 586..589
    uint8_t gap590[159];
    int16_t v749;
    uint8_t v751;
    int32_t v752;
    uint8_t gap756[50];
    uint8_t v806;
    uint8_t gap807;
    uint8_t v808[8];  // 808..815
    uint8_t gap816[8];
    uint8_t v824[9];  // 824..832
    uint8_t gap833[9];
    uint8_t v842;
    uint8_t gap843[97];
    uint8_t v940[3];  // 940..942
    float v943;
    float Table947[16];
    float Table1011[16];
    uint8_t gap1075[101];
    uint8_t v1176[8];  // 1176..1183
    uint8_t v1184;
    uint8_t gap1185[2];
    float v1187;
    uint8_t v1191;
    uint8_t gap1192[13];
    uint8_t v1205;
    uint8_t gap1206[13];
    uint8_t v1219;
    uint8_t gap1220[8];
    uint8_t v1228;
    uint8_t gap1229[46];
    uint8_t v1275;
    uint8_t gap1276[2];
    uint8_t v1278;
    // Touch-optimised lists: the framework tree list copies it into its touch option.
    uint8_t TouchOptimizedLists;
    uint8_t gap1280[13];
};
static_assert(sizeof(TTechVor) == 1293);
static_assert(offsetof(TTechVor, v6) == 6 && offsetof(TTechVor, v21) == 21);
static_assert(offsetof(TTechVor, v45) == 45 && offsetof(TTechVor, v93) == 93);
static_assert(offsetof(TTechVor, v97) == 97 && offsetof(TTechVor, v117) == 117);
static_assert(offsetof(TTechVor, Entries) == 139 && offsetof(TTechVor, Table371) == 371);
static_assert(offsetof(TTechVor, Table499) == 499 && offsetof(TTechVor, v531) == 531);
static_assert(offsetof(TTechVor, v586) == 586 && offsetof(TTechVor, v749) == 749);
static_assert(offsetof(TTechVor, v751) == 751 && offsetof(TTechVor, v752) == 752);
static_assert(offsetof(TTechVor, v806) == 806 && offsetof(TTechVor, v808) == 808);
static_assert(offsetof(TTechVor, v824) == 824 && offsetof(TTechVor, v842) == 842);
static_assert(offsetof(TTechVor, v940) == 940 && offsetof(TTechVor, v943) == 943);
static_assert(offsetof(TTechVor, Table947) == 947 && offsetof(TTechVor, Table1011) == 1011);
static_assert(offsetof(TTechVor, v1176) == 1176 && offsetof(TTechVor, v1184) == 1184);
static_assert(offsetof(TTechVor, v1187) == 1187 && offsetof(TTechVor, v1191) == 1191);
static_assert(offsetof(TTechVor, v1205) == 1205 && offsetof(TTechVor, v1219) == 1219);
static_assert(offsetof(TTechVor, v1228) == 1228 && offsetof(TTechVor, v1275) == 1275);
static_assert(offsetof(TTechVor, v1278) == 1278 && offsetof(TTechVor, TouchOptimizedLists) == 1279);

// "TVORGLB.DAT".
struct TTechVorGlb {
    uint8_t gap0[113];
    // When set, the service menu opens with Shift+F11 only; when clear, with F11 alone.
    uint8_t ServiceMenuShiftF11;
    uint8_t gap114;
    uint8_t v115[2];  // 115, 116
    uint8_t v117;
    uint8_t v118[3];  // 118..120
    uint8_t gap121[123];
    char Drive244;
    uint8_t gap245[129];
    char Drive374;
    uint8_t gap375[129];
    char Drive504;
    uint8_t gap505[1512];
    // Global inch mode: lengths in inches when the user settings leave the choice open.
    uint8_t InchMode;
    uint8_t gap2018[89];
    uint8_t v2107[3];  // 2107..2109
    uint8_t gap2110[272];
};
static_assert(sizeof(TTechVorGlb) == 2382);
static_assert(offsetof(TTechVorGlb, ServiceMenuShiftF11) == 113);
static_assert(offsetof(TTechVorGlb, v115) == 115 && offsetof(TTechVorGlb, v118) == 118);
static_assert(offsetof(TTechVorGlb, Drive244) == 244 && offsetof(TTechVorGlb, Drive374) == 374);
static_assert(offsetof(TTechVorGlb, Drive504) == 504 && offsetof(TTechVorGlb, InchMode) == 2017);
static_assert(offsetof(TTechVorGlb, v2107) == 2107);

#pragma pack(pop)

constexpr int32_t TechVorSize = int32_t(sizeof(TTechVor));
constexpr int32_t TechVorGlbSize = int32_t(sizeof(TTechVorGlb));

// The process-wide "TECHVOR.DAT" record, read (without error reports) on first use.
const TTechVor* GetTechVor();
// The process-wide "TVORGLB.DAT" record, read from the preferences folder on first use;
// EFileAccessError from ReadTechVorGlb reaches the caller, and the next call tries again.
const TTechVorGlb* GetTechVorGlb();

// True when "TECHVOR.DAT" of exactly 1293 bytes was read from the company preferences folder;
// else the record gets the defaults. No company (number 0) counts as not read. A failed read
// is tried once: later calls give the defaults without touching the disk.
bool ReadTechVor(TTechVor& record, bool reportErrors);
// True when "TVORGLB.DAT" was read from the folder (empty: the preferences folder) through
// the settings resource provider; a shorter file leaves the rest 0, bytes beyond 2382 are
// ignored. A missing or unreadable file raises EFileAccessError, except in the setup program
// or with QczServiceSwitch on, where it gives the defaults.
bool ReadTechVorGlb(TTechVorGlb& record, const QString& path);

void SetTechVorDefaults(TTechVor& record);
void SetTechVorGlbDefaults(TTechVorGlb& record);

// The XML tag of a production-station kind (0..15); another kind is reported through
// ReportError and leaves the name unchanged.
void Pbzkl_GetXmlTagname(uint8_t kind, QString& name);

enum TPoslistType : uint8_t {
    pt_adress,
    pt_documents,
    pt_cncconfig,
    pt_restfixverbund,
    pt_position,
    pt_umlagepos,
    pt_pospreview,
    pt_projecttext,
    pt_recyclebin,
    __pt_projectglas,
    __pt_projectpan,
    __pt_projectprofile,
    pt_positioninfo,
    __pt_glasmacros,
    pt_projectimage,
    pt_projectentries,
    pt_fillingcolours,
    pt_ProcessingPoint,
    pt_installationplace,
    pt_wallconnections,
};

// Thermal calculation settings, held in the user settings.
struct TWinIso2DGraphicSettings {
    bool CreateIsothermals, CreateMaterialfields, CreateTemperaturefields, CreateHeatflowfields;
    void SetDefaults() {
        CreateIsothermals = CreateMaterialfields = CreateTemperaturefields = CreateHeatflowfields =
            true;
    }
};
struct TWinIso2DTemperatureSettings {
    int32_t Outside, Inside;  // degrees Celsius
    void SetDefaults() {
        Outside = -5;
        Inside = 20;
    }
};
struct TWinIso2DUValueSettings {
    bool TakeOverUfValue;
    void SetDefaults() { TakeOverUfValue = true; }
};
struct TWinIso2DSettings {
    TWinIso2DGraphicSettings Graphics;
    TWinIso2DTemperatureSettings Temperatures;
    TWinIso2DUValueSettings UValue;
    void SetDefaults() {
        Graphics.SetDefaults();
        Temperatures.SetDefaults();
        UValue.SetDefaults();
    }
};

// The XML tag of a position-list panel; a value above 19 leaves the name unchanged.
void GetPosListTypeTagName(uint8_t type, QString& name);

// The module's end: forgets the folder last given for "TVORGLB.DAT".
void FkTypesEnd();
