#pragma once
// Records of the vector CAD model. The byte layouts are at once the in-memory model, the entity
// stream and the binary drawing files: every field keeps its offset, width and signedness.
// Pointer fields hold 32-bit handles into the CAD handle table (0 = none).
//
// The variant parts of the entity and extra records are anonymous unions, so fields read as
// in the stored layout (ent.p1, extra.filltype). Members of those unions must be plain
// aggregates, hence the record field types below (tKoordRec, tRecShortString, tGuidRec,
// tVector3DRec): the same bytes as tKoord, ShortString, TGUID and TVector3D, without
// constructors, converting to and from those types.

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

#include "foundation/Basics.h"
#include "foundation/Vector3D.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/ShortString.h"
#include "storage/settings/MaterialDarstellung.h"
#include "storage/settings/fkxml_enums.h"

// A stored Boolean: one byte, 0 = false, any other value = true; the system writes 1.
using ByteBool = uint8_t;

#pragma pack(push, 1)

// tKoord as it lies in a record.
struct tKoordRec {
    double X;
    double Y;
    operator tKoord() const { return tKoord{X, Y}; }
    tKoordRec& operator=(const tKoord& k) {
        X = k.X;
        Y = k.Y;
        return *this;
    }
};
static_assert(sizeof(tKoordRec) == 16);

// string[N] as it lies in a record: a length byte and N bytes.
template <int N>
struct tRecShortString {
    static constexpr int kCapacity = N;
    uint8_t len;
    char data[N];

    int Length() const { return std::min<int>(len, N); }
    bool IsEmpty() const { return Length() == 0; }
    QByteArray Bytes() const { return QByteArray(data, Length()); }
    QByteArrayView View() const { return QByteArrayView(data, Length()); }
    // Keeps the first N bytes; the rest is zero so written records are deterministic.
    void Assign(QByteArrayView bytes) {
        const int n = int(std::min<qsizetype>(bytes.size(), N));
        std::memset(data, 0, N);
        if (n > 0) std::memcpy(data, bytes.data(), n);
        len = uint8_t(n);
    }
    void Clear() { Assign(QByteArrayView()); }
    tRecShortString& operator=(QByteArrayView bytes) {
        Assign(bytes);
        return *this;
    }
    tRecShortString& operator=(const QByteArray& bytes) {
        Assign(QByteArrayView(bytes));
        return *this;
    }
    tRecShortString& operator=(const char* bytes) {
        Assign(QByteArrayView(bytes));
        return *this;
    }
    tRecShortString& operator=(const ShortString<N>& s) {
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&s), sizeof(*this));
        return *this;
    }
    operator ShortString<N>() const {
        ShortString<N> s;
        std::memcpy(static_cast<void*>(&s), static_cast<const void*>(this), sizeof(*this));
        return s;
    }
    bool operator==(QByteArrayView other) const { return View() == other; }
};
static_assert(sizeof(tRecShortString<30>) == 31);

// TGUID as it lies in a record.
struct tGuidRec {
    uint8_t bytes[16];
    operator TGUID() const {
        TGUID g;
        std::memcpy(&g, bytes, 16);
        return g;
    }
    tGuidRec& operator=(const TGUID& g) {
        std::memcpy(bytes, &g, 16);
        return *this;
    }
    bool IsEmpty() const { return IsBufferZero(bytes, 16); }
};
static_assert(sizeof(tGuidRec) == 16);

// TVector3D as it lies in a record: X, Y, Z.
struct tVector3DRec {
    double X;
    double Y;
    double Z;
    operator TVector3D() const { return TVector3D::Create(X, Y, Z); }
};
static_assert(sizeof(tVector3DRec) == 24);

// ---- Enumerations (one byte each) ----------------------------------------------------------

enum TFolienTyp : uint8_t { ft_folie, ft_blech, ft_putz };
// TBemassArt: storage/settings/fkxml_enums.h (the settings store it too).
enum TEEBemTyp : uint8_t { ebt_nix, ebt_sonder, ebt_teilh, ebt_teilb, ebt_gesh, ebt_gesb, ebt_dxl };
enum TTextPosition : uint8_t { _left, _center, _right };
enum TTextPositionV : uint8_t { _bottom, _centerV, _top };
enum TCADSchriftfeld : uint8_t {
    cs_undefined,
    cs_mstbansicht,
    cs_mstbschnitt,
    cs_posnr,
    cs_serie,
    cs_ansicht,
    cs_anzahl,
    cs_cadname,
    cs_cadnamek,
    cs_mstb,
    cs_posfarbe,
    cs_objname,
    cs_angebotsnr,
    cs_auftragsnr,
    cs_freiertext1,
    cs_freiertext2,
    cs_freiertext3,
    cs_freiertext4,
    cs_freiertext5,
    cs_freiertext6,
    cs_bearbeiter,
    cs_name1,
    cs_name2,
    cs_code39,
    cs_code39o,
    cs_ean13,
    cs_ean8,
    cs_25o,
    cs25
};
enum TBereichTyp : uint8_t {
    bereich_nix,
    bereich_barcode,
    bereich_cadfile,
    bereich_bmp,
    bereich_emf,
    bereich_jpg,
    bereich_binaer,
    bereich_png,
    bereich_emfrtf,
    bereich_bmpogl,
    bereich_profskizze,
    bereich_einbauskizze
};
enum TLabelInfo : uint8_t {
    label_GrundProf,
    label_VSPProf,
    label_FlProf,
    label_FlNummer,
    label_GlNummer,
    label_GrundProfNr,
    label_GlMass,
    label_GlMassCm,
    label_GlISprosse,
    label_GrundProfNrSub,
    label_FasTVerb,
    label_GLName,
    label_GlAufbau,
    label_FluegelProf,
    label_FluegelProfNr,
    label_griffhoehe,
    label_Fas_PfostenRiegel,
    label_Fas_Druckleiste,
    label_Fas_Deckel,
    label_Fas_PfostenRiegelNr,
    label_Fas_DruckleisteNr,
    label_Fas_DeckelNr,
    label_Geschoss,
    label_MatPaket,
    label_Segment,
    label_CrossSectionPlan,
    label_Fas_Isolator,
    label_Fas_Unterkonstruktion,
    label_Fas_IsolatorNr,
    label_Fas_UnterkonstruktionNr,
    label_Elevation_Unfinished,
    label_Insertion_Text
};
// Set of TLabelInfo: bit n = value n.
using TLTSet = uint32_t;
inline bool LabelInfoInSet(TLTSet set, int value) {
    return value >= 0 && value < 32 && (set >> value) & 1u;
}

// Simplification and elevation enumerations (scoped: their member names repeat).
enum class TDrawingSimplifierEnum : uint8_t { None, Circulator };
// The declared names of an enumeration, for TEnumGen (Enumerations.Tools.h).
template <class T>
struct TEnumNames;
template <>
struct TEnumNames<TDrawingSimplifierEnum> {
    static constexpr int Count() { return 2; }
    static const char* Name(int i) {
        static const char* const names[] = {"None", "Circulator"};
        return names[i];
    }
};
enum class TSimplificationLevel : uint8_t { Original, One, Two, Three, Four, Five };
enum class TCADElevationViewInformation : uint8_t { Unknown, InnerView, OuterView };
enum class TCADElevationScaleType : uint8_t { CrossSectionScale, UserDefinedScale, OriginalScale };
enum class TCADCrossSectionOrientation : uint8_t { Unknown, Horizontal, Vertical };
enum class TElevationType : uint8_t {
    Window,
    Door,
    Sliding,
    FireProtection,
    Hardware,
    Material,
    CurtainWall,
    Framework,
    ImportFrom3D,
    Text
};

// ---- Entity kinds and constants ------------------------------------------------------------

constexpr uint8_t CAD_LINE = 0;
constexpr uint8_t CAD_CIRCLE = 2;
constexpr uint8_t CAD_ARC = 3;
constexpr uint8_t CAD_DELETED = 6;
constexpr uint8_t CAD_EXTRA = 7;
constexpr uint8_t CAD_END = 10;
constexpr uint8_t CAD_ARC_CENTER = 20;
constexpr uint8_t CAD_VIEWPORT = 99;
constexpr uint8_t CAD_TEXTURES = 100;
constexpr uint8_t CAD_ARROW = 200;
constexpr uint8_t CAD_DIMSTROKE = 201;
constexpr uint8_t CAD_THICKSTROKE = 202;
constexpr uint8_t CAD_TEXTSTROKE = 203;
constexpr uint8_t CAD_BLOCKSTART = 253;
constexpr uint8_t CAD_BLOCKEND = 254;
constexpr uint8_t CAD_STRINGS = 255;

// Extra kinds.
constexpr uint8_t EXTRA_TEXT = 0;
constexpr uint8_t EXTRA_LINDIM = 1;
constexpr uint8_t EXTRA_RADDIM = 2;
constexpr uint8_t EXTRA_ANGDIM = 3;
constexpr uint8_t EXTRA_POLY = 4;
constexpr uint8_t EXTRA_BIGTEXT = 5;
constexpr uint8_t EXTRA_LABEL = 6;
constexpr uint8_t EXTRA_AREA = 7;
constexpr uint8_t EXTRA_DIADIM = 8;
constexpr uint8_t EXTRA_NONE = 9;
constexpr uint8_t EXTRA_BLOCK = 10;
constexpr uint8_t EXTRA_FOIL = 11;
constexpr uint8_t EXTRA_MULTITEXT = 12;
constexpr uint8_t EXTRA_OUTLINE = 13;
constexpr uint8_t EXTRA_SIMPLIFICATION = 14;
constexpr uint8_t EXTRA_ELEVATION = 15;
constexpr uint8_t EXTRA_CROSSSECTION = 16;

// The barbs of an arrow head leave the tip at winkel -/+ this angle (radians) ...
constexpr double kArrowBarbAngle = 0.1309;
// ... and the same angle with all its digits where the arrow polygon is built,
constexpr double kArrowBarbAngleExact = 0.1308996938995747;
// with this length per unit of groesse.
constexpr double kArrowBarbLength = 1.008628961;

constexpr int kCadExtraEntSize = 384;
constexpr int kCadExtraEntOldSize = 334;

// Pen number 1..11 -> palette colour code of a print preset pen.
inline constexpr uint8_t PrnVorColorCodes[11] = {24, 26, 28, 30, 25, 27, 29, 31, 33, 34, 35};

// ---- Records -------------------------------------------------------------------------------

// The drawing header (38 bytes).
struct tCADRealHead {
    double Min_X;
    double Min_Y;
    double Max_X;
    double Max_Y;
    int32_t Anzahl;
    uint8_t Version;
    ByteBool Compressed;
};
static_assert(sizeof(tCADRealHead) == 38);
static_assert(offsetof(tCADRealHead, Anzahl) == 32 && offsetof(tCADRealHead, Version) == 36 &&
              offsetof(tCADRealHead, Compressed) == 37);

// One entity (52 bytes).
struct tCadRealEnt {
    double winkel;
    uint8_t typ;
    uint8_t col;
    uint8_t pat;
    ByteBool mark;
    int32_t block;
    uint8_t layer;
    uint8_t frei;
    int16_t ms;
    tKoordRec p0;
    union {
        tKoordRec p1;      // kinds 0, 3, 201..205 (202: X length, Y width)
        double radius;     // kind 2
        int32_t extraent;  // kind 7: 1-based index into the drawing's extra list
        struct {           // kind 99
            int16_t vpnr;
            uint8_t vpspieg;
            uint8_t vpklasse;
            float vpdelta;
            int32_t info;
            int32_t res;
        };
        double groesse;  // kind 200
        struct {         // kind 20
            double r;
            double winkel2;
        };
        int32_t anzstrings;    // kind 255
        int32_t TextureCount;  // kind 100
    };
};
static_assert(sizeof(tCadRealEnt) == 52);
static_assert(offsetof(tCadRealEnt, typ) == 8 && offsetof(tCadRealEnt, col) == 9 &&
              offsetof(tCadRealEnt, pat) == 10 && offsetof(tCadRealEnt, mark) == 11 &&
              offsetof(tCadRealEnt, block) == 12 && offsetof(tCadRealEnt, layer) == 16 &&
              offsetof(tCadRealEnt, frei) == 17 && offsetof(tCadRealEnt, ms) == 18 &&
              offsetof(tCadRealEnt, p0) == 20 && offsetof(tCadRealEnt, p1) == 36 &&
              offsetof(tCadRealEnt, radius) == 36 && offsetof(tCadRealEnt, extraent) == 36 &&
              offsetof(tCadRealEnt, vpnr) == 36 && offsetof(tCadRealEnt, vpspieg) == 38 &&
              offsetof(tCadRealEnt, vpklasse) == 39 && offsetof(tCadRealEnt, vpdelta) == 40 &&
              offsetof(tCadRealEnt, info) == 44 && offsetof(tCadRealEnt, res) == 48 &&
              offsetof(tCadRealEnt, groesse) == 36 && offsetof(tCadRealEnt, r) == 36 &&
              offsetof(tCadRealEnt, winkel2) == 44 && offsetof(tCadRealEnt, anzstrings) == 36 &&
              offsetof(tCadRealEnt, TextureCount) == 36);

// A straight segment (32 bytes).
struct tPLine {
    tKoordRec p0;
    tKoordRec p1;
};
static_assert(sizeof(tPLine) == 32);

// A segment or an arc (42 bytes).
struct tBLine {
    ByteBool bogen;
    union {
        tPLine l;
        struct {
            tKoordRec mp;
            double r;
            double w0;
            double w1;
        };
    };
    ByteBool swapped;
};
static_assert(sizeof(tBLine) == 42);
static_assert(offsetof(tBLine, l) == 1 && offsetof(tBLine, mp) == 1 && offsetof(tBLine, r) == 17 &&
              offsetof(tBLine, w0) == 25 && offsetof(tBLine, w1) == 33 &&
              offsetof(tBLine, swapped) == 41);

// Dimension style (74 bytes).
struct tBemassInfo {
    ByteBool mass_pfeil_au;
    ByteBool mass_linie_durch;
    float tol_faktor;
    float f_pfeil_linie;
    float f_pfeil_linie_au;
    float _f_mass_abstand;
    float _f_mass_abstand_au;
    float _f_mass_hoehe;
    float _f_mass_hoehe_au;
    float f_radius;
    float f_schraegelinie;
    ByteBool mass_rechts_bei_durch;
    ByteBool not_p1;
    ByteBool not_p3;
    uint8_t free[33];
};
static_assert(sizeof(tBemassInfo) == 74);
static_assert(
    offsetof(tBemassInfo, tol_faktor) == 2 && offsetof(tBemassInfo, f_pfeil_linie) == 6 &&
    offsetof(tBemassInfo, f_pfeil_linie_au) == 10 && offsetof(tBemassInfo, _f_mass_abstand) == 14 &&
    offsetof(tBemassInfo, _f_mass_abstand_au) == 18 && offsetof(tBemassInfo, _f_mass_hoehe) == 22 &&
    offsetof(tBemassInfo, _f_mass_hoehe_au) == 26 && offsetof(tBemassInfo, f_radius) == 30 &&
    offsetof(tBemassInfo, f_schraegelinie) == 34 &&
    offsetof(tBemassInfo, mass_rechts_bei_durch) == 38 && offsetof(tBemassInfo, not_p1) == 39 &&
    offsetof(tBemassInfo, not_p3) == 40 && offsetof(tBemassInfo, free) == 41);

// Ignore table of a polygon (160 bytes): ten pairs of Doubles (from, to).
struct tPolyIgnore {
    struct Entry {
        double von;
        double bis;
    } e[10];
};
static_assert(sizeof(tPolyIgnore) == 160);

// Outline point record (25 bytes) of the lists poly and finfo.
struct tPolyPoint {
    uint8_t kind;
    double X;
    double Y;
    double winkel;
};
static_assert(sizeof(tPolyPoint) == 25 && offsetof(tPolyPoint, X) == 1 &&
              offsetof(tPolyPoint, Y) == 9 && offsetof(tPolyPoint, winkel) == 17);

// ---- Simplification and elevation records --------------------------------------------------

// Version of the drawing simplifier (10 bytes).
struct TSimplifierVersion {
    double Version;
    ByteBool IsPreliminary;
    TDrawingSimplifierEnum SimplifierType;

    // "1.5 (preliminary) :: Circulator": the version in the user's number format.
    QString ToString() const;
    bool IsValid() const;
    bool Equals(const TSimplifierVersion& aOther) const;
};
static_assert(sizeof(TSimplifierVersion) == 10);

// The parameters the simplifier ran with; a record without fields.
struct TSimplificationParametersVersion {};

// Simplification status of a drawing (12 bytes).
struct TDrawingStatusInformation {
    TSimplifierVersion SimplifiedWithVersion;
    // SimplifiedWithParameters (TSimplificationParametersVersion) occupies no bytes.
    ByteBool IsOk;
    ByteBool EnforceManualSimplification;
};
static_assert(sizeof(TDrawingStatusInformation) == 12 &&
              offsetof(TDrawingStatusInformation, IsOk) == 10);

// Cutting line of a cross section (48 bytes).
struct TCrossSectionCuttingLine {
    tVector3DRec fStartPosition;
    tVector3DRec fEndPosition;

    static TCrossSectionCuttingLine Create(double aStartX, double aStartY, double aEndX,
                                           double aEndY);
    static TCrossSectionCuttingLine Create(const TVector3D& aStart, const TVector3D& aEnd);
    static TCrossSectionCuttingLine Empty();
    static constexpr int GetSize() { return 48; }
    // Length in the X-Y plane.
    double LineLength() const;
    // X and Y of both points equal within the program-wide tolerance; Z is not compared.
    friend bool operator==(const TCrossSectionCuttingLine& a, const TCrossSectionCuttingLine& b);
};
static_assert(sizeof(TCrossSectionCuttingLine) == 48);

KARVELL_DECLARE_EXCEPTION(EElevationError, Exception);
KARVELL_DECLARE_EXCEPTION(EInvalidElevationEntityError, EElevationError);

// Head of an elevation view of a position (200 bytes).
struct TCADElevationEntity {
    tGuidRec fGUID;
    tGuidRec fElevationGUID;
    tGuidRec fVersionGUID;
    tRecShortString<60> fName;
    tRecShortString<60> fSystem;
    uint32_t fElements;  // list handle
    TCADElevationViewInformation fViewInformation;
    ByteBool fElevationDeleted;
    ByteBool fAutoReload;
    ByteBool fShowDimensionings;
    ByteBool fElevationFinished;
    tGuidRec fProjectGUID;
    float fScale;
    TElevationType fSystemType;

    // With aRaiseInvalidTypeException an invalid record raises EInvalidElevationEntityError.
    bool IsValid(bool aRaiseInvalidTypeException) const;
    static constexpr int GetSize() { return 200; }
};
static_assert(sizeof(TCADElevationEntity) == 200);
static_assert(offsetof(TCADElevationEntity, fName) == 48 &&
              offsetof(TCADElevationEntity, fSystem) == 109 &&
              offsetof(TCADElevationEntity, fElements) == 170 &&
              offsetof(TCADElevationEntity, fViewInformation) == 174 &&
              offsetof(TCADElevationEntity, fElevationFinished) == 178 &&
              offsetof(TCADElevationEntity, fProjectGUID) == 179 &&
              offsetof(TCADElevationEntity, fScale) == 195 &&
              offsetof(TCADElevationEntity, fSystemType) == 199);

// Head of a cross-section view of a position (214 bytes).
struct TCADElevationCrossSectionEntity {
    tGuidRec fGUID;
    tGuidRec fElevationGUID;
    tGuidRec fVersionGUID;
    tGuidRec fElevationEntityGUID;
    uint32_t fElements;  // list handle
    TCADCrossSectionOrientation fOrientation;
    ByteBool fAutoReload;
    ByteBool fShowDimensionings;
    ByteBool fIsConnectedWithElevationEntity;
    ByteBool fElevationDeleted;
    ByteBool fRecoverable;
    TCrossSectionCuttingLine fCuttingLine;
    TCADElevationViewInformation fViewInformation;
    ByteBool fIsSplitGlassSizeView;
    TCADElevationScaleType fScaleType;
    double fScaleRatio;
    tRecShortString<60> fElevationName;
    tGuidRec fProjectGUID;
    float fCuttingLineScale;

    bool IsValid(bool aRaiseInvalidTypeException) const;
    static constexpr int GetSize() { return 214; }
};
static_assert(sizeof(TCADElevationCrossSectionEntity) == 214);
static_assert(offsetof(TCADElevationCrossSectionEntity, fElements) == 64 &&
              offsetof(TCADElevationCrossSectionEntity, fOrientation) == 68 &&
              offsetof(TCADElevationCrossSectionEntity, fRecoverable) == 73 &&
              offsetof(TCADElevationCrossSectionEntity, fCuttingLine) == 74 &&
              offsetof(TCADElevationCrossSectionEntity, fViewInformation) == 122 &&
              offsetof(TCADElevationCrossSectionEntity, fScaleType) == 124 &&
              offsetof(TCADElevationCrossSectionEntity, fScaleRatio) == 125 &&
              offsetof(TCADElevationCrossSectionEntity, fElevationName) == 133 &&
              offsetof(TCADElevationCrossSectionEntity, fProjectGUID) == 194 &&
              offsetof(TCADElevationCrossSectionEntity, fCuttingLineScale) == 210);

// A record of size bytes fits into the extra record; else it is reported under procName (the
// size as its text) and the answer is false. The modules' start checks both entity records.
bool CheckElevationRecordSize(const QString& procName, int size);
void RegisterElevationModules();

// ---- The extra record ----------------------------------------------------------------------

// The extra record of a kind-7 entity (384 bytes); the variant part from byte 44 by typ.
struct tCadExtraEnt {
    uint8_t col;
    uint8_t pat;
    ByteBool mark;
    ByteBool SichtVonLinks;
    ByteBool bh_locked;
    int32_t namingid;
    uint8_t res[34];
    uint8_t typ;
    union {
        struct {  // polygon: kinds 4, 13
            tKoordRec startp;
            int32_t anzp;
            uint32_t pinfo;  // polygon-info list handle; not stored
            uint32_t poly;   // outline point list handle (tPolyPoint records)
            int16_t anzign;
            tPolyIgnore ignore;
            double minx;
            double miny;
            double maxx;
            double maxy;
            int16_t filltype;
            double filldist;
            ByteBool ohnerand;
            uint32_t fillents;  // list handle; not stored
            double fillwin;
            tRecShortString<30> framename;
            tRecShortString<30> refinfo;
            ByteBool systemcolset;
            uint8_t systemcol;
            ByteBool issystem;
            TColor fillralcol;
            ByteBool fillralcolvalid;
            ByteBool verlauf;
            TColor verlaufStartCol;
            TColor fillralcolglass;
            ByteBool fillralcolglassvalid;
            uint8_t replacewithcol;
            int16_t spacerType;
            uint32_t TextureReference;  // TCADTextureReference handle
            uint8_t res2[8];
        };
        struct {  // label: kind 6
            tKoordRec labelp;
            tRecShortString<60> labeltxt;
            double labelpt;
            double labelwin;
            TLabelInfo labelart;
            ByteBool kasten;
            TTextPosition labelorih;
            TTextPositionV labeloriv;
            tBLine labelline;
            int32_t LabelAnzeigen;
        };
        struct {  // dimension: kinds 1, 2, 3, 8
            tKoordRec lin1b;
            tKoordRec lin2b;
            tKoordRec lin1;
            tKoordRec lin2;
            tKoordRec bemp;
            uint8_t dummy[3];
            float ortho_win;
            uint8_t bemlage;
            double bemwinkel;
            tRecShortString<60> bemastr;
            uint8_t modus;
            uint8_t flagge;
            double mass_orgbreite;
            double mass_breite;
            double abstand;
            tBemassInfo info;
            ByteBool swap56;
            char bemcharset;
            double bemf_h;
            double bemf_b;
            double bemwin1;
            double bemwin2;
            double bemradius;
            TBemassArt bemart;
            uint8_t bemstyle;
            float mminx;
            float mminy;
            float mmaxx;
            float mmaxy;
            ByteBool NachkommaHoch;
            TEEBemTyp eebemtyp;
            int16_t eebemnr;
            uint8_t SonderColText;
            ByteBool OhneCenterLines;
            ByteBool IsArcMass;
            float AbstandBezugskante;
            float bemtextverdrehung;
            int32_t bemanzeigen;
            ByteBool considerbemanzeigen;
        };
        struct {  // text: kinds 0, 5, 12
            tKoordRec txtp;
            char txtcharset;
            float txtf_b;
            float txtf_h;
            tRecShortString<130> txtstr;
            double txtwinkel;
            TTextPosition txtori;
            uint8_t txtstyle;
            double bigpt;
            double bigsizex;
            double bigsizey;
            uint32_t bigtext;  // tcadtext handle (kind 5)
            int16_t bigmaxchars;
            int32_t biglines;
            int32_t bigbufsize;
            float bigabst;
            ByteBool txtspiegeln;
            uint8_t pscharset;
            TTextPositionV txtoriv;
            ByteBool txtbox;
            int32_t txtspacing;
            tKoordRec namedp;
            int32_t namedent;
            int32_t namedid;
            int32_t NameAnzeigen;
            TCADSchriftfeld Schriftfeld;
            tGuidRec nameguid;
        };
        struct {  // area: kind 7
            tKoordRec berp;
            ByteBool berspiegeln;
            TBereichTyp bertyp;
            float ber_b;
            float ber_h;
            tRecShortString<100> berstr;
            double berwinkel;
            uint32_t berblob;  // TMemoryStream handle
            int32_t berblobsize;
            int32_t BerNameAnzeigen;
            tKoordRec BerTLIgnore;
            tKoordRec BerBRIgnore;
        };
        struct {  // block reference: kind 10
            tKoordRec blockins;
            tRecShortString<50> blockbez;
            double blockdreh;
            double blockfakx;
            double blockfaky;
            uint8_t blockcol;
            ByteBool blockcolvalid;
            uint32_t xdataents;     // tCadArray handle
            uint32_t xdatalongs;    // tLongArray handle
            uint32_t xdatadoubs;    // tDoubArray handle
            uint32_t xdatabools;    // tBoolArray handle
            uint32_t xdatastrings;  // tStringArray handle
            uint32_t xdatastreams;  // tCadStreamList handle; not stored
            uint32_t xdata;         // list handle of 66-byte block variables
            float blockminx;
            float blockminy;
            float blockmaxx;
            float blockmaxy;
            tRecShortString<50> blockbezdisp;
            tRecShortString<16> blockkey;
        };
        struct {  // foil: kind 11
            int16_t anzf;
            uint32_t finfo;  // foil point list handle (tPolyPoint records)
            tKoordRec fstart;
            double folie_winkel;
            double folie_abstand;
            double folie_radius;
            double folie_schraff;
            TFolienTyp FolienTyp;
            double folie_zoom;
        };
        struct {  // kind 14
            TDrawingStatusInformation SimplificationInfo;
        };
        struct {  // kind 15
            TCADElevationEntity Elevation;
        };
        struct {  // kind 16
            TCADElevationCrossSectionEntity CrossSection;
        };
        uint8_t maxsize[340];
    };
};
static_assert(sizeof(tCadExtraEnt) == kCadExtraEntSize);
static_assert(offsetof(tCadExtraEnt, SichtVonLinks) == 3 &&
              offsetof(tCadExtraEnt, bh_locked) == 4 && offsetof(tCadExtraEnt, namingid) == 5 &&
              offsetof(tCadExtraEnt, res) == 9 && offsetof(tCadExtraEnt, typ) == 43 &&
              offsetof(tCadExtraEnt, maxsize) == 44);
static_assert(
    offsetof(tCadExtraEnt, startp) == 44 && offsetof(tCadExtraEnt, anzp) == 60 &&
    offsetof(tCadExtraEnt, pinfo) == 64 && offsetof(tCadExtraEnt, poly) == 68 &&
    offsetof(tCadExtraEnt, anzign) == 72 && offsetof(tCadExtraEnt, ignore) == 74 &&
    offsetof(tCadExtraEnt, minx) == 234 && offsetof(tCadExtraEnt, miny) == 242 &&
    offsetof(tCadExtraEnt, maxx) == 250 && offsetof(tCadExtraEnt, maxy) == 258 &&
    offsetof(tCadExtraEnt, filltype) == 266 && offsetof(tCadExtraEnt, filldist) == 268 &&
    offsetof(tCadExtraEnt, ohnerand) == 276 && offsetof(tCadExtraEnt, fillents) == 277 &&
    offsetof(tCadExtraEnt, fillwin) == 281 && offsetof(tCadExtraEnt, framename) == 289 &&
    offsetof(tCadExtraEnt, refinfo) == 320 && offsetof(tCadExtraEnt, systemcolset) == 351 &&
    offsetof(tCadExtraEnt, systemcol) == 352 && offsetof(tCadExtraEnt, issystem) == 353 &&
    offsetof(tCadExtraEnt, fillralcol) == 354 && offsetof(tCadExtraEnt, fillralcolvalid) == 358 &&
    offsetof(tCadExtraEnt, verlauf) == 359 && offsetof(tCadExtraEnt, verlaufStartCol) == 360 &&
    offsetof(tCadExtraEnt, fillralcolglass) == 364 &&
    offsetof(tCadExtraEnt, fillralcolglassvalid) == 368 &&
    offsetof(tCadExtraEnt, replacewithcol) == 369 && offsetof(tCadExtraEnt, spacerType) == 370 &&
    offsetof(tCadExtraEnt, TextureReference) == 372 && offsetof(tCadExtraEnt, res2) == 376);
static_assert(offsetof(tCadExtraEnt, labelp) == 44 && offsetof(tCadExtraEnt, labeltxt) == 60 &&
              offsetof(tCadExtraEnt, labelpt) == 121 && offsetof(tCadExtraEnt, labelwin) == 129 &&
              offsetof(tCadExtraEnt, labelart) == 137 && offsetof(tCadExtraEnt, kasten) == 138 &&
              offsetof(tCadExtraEnt, labelorih) == 139 &&
              offsetof(tCadExtraEnt, labeloriv) == 140 &&
              offsetof(tCadExtraEnt, labelline) == 141 &&
              offsetof(tCadExtraEnt, LabelAnzeigen) == 183);
static_assert(offsetof(tCadExtraEnt, lin1b) == 44 && offsetof(tCadExtraEnt, lin2b) == 60 &&
              offsetof(tCadExtraEnt, lin1) == 76 && offsetof(tCadExtraEnt, lin2) == 92 &&
              offsetof(tCadExtraEnt, bemp) == 108 && offsetof(tCadExtraEnt, dummy) == 124 &&
              offsetof(tCadExtraEnt, ortho_win) == 127 && offsetof(tCadExtraEnt, bemlage) == 131 &&
              offsetof(tCadExtraEnt, bemwinkel) == 132 && offsetof(tCadExtraEnt, bemastr) == 140 &&
              offsetof(tCadExtraEnt, modus) == 201 && offsetof(tCadExtraEnt, flagge) == 202 &&
              offsetof(tCadExtraEnt, mass_orgbreite) == 203 &&
              offsetof(tCadExtraEnt, mass_breite) == 211 &&
              offsetof(tCadExtraEnt, abstand) == 219 && offsetof(tCadExtraEnt, info) == 227 &&
              offsetof(tCadExtraEnt, swap56) == 301 && offsetof(tCadExtraEnt, bemcharset) == 302 &&
              offsetof(tCadExtraEnt, bemf_h) == 303 && offsetof(tCadExtraEnt, bemf_b) == 311 &&
              offsetof(tCadExtraEnt, bemwin1) == 319 && offsetof(tCadExtraEnt, bemwin2) == 327 &&
              offsetof(tCadExtraEnt, bemradius) == 335 && offsetof(tCadExtraEnt, bemart) == 343 &&
              offsetof(tCadExtraEnt, bemstyle) == 344 && offsetof(tCadExtraEnt, mminx) == 345 &&
              offsetof(tCadExtraEnt, mminy) == 349 && offsetof(tCadExtraEnt, mmaxx) == 353 &&
              offsetof(tCadExtraEnt, mmaxy) == 357 &&
              offsetof(tCadExtraEnt, NachkommaHoch) == 361 &&
              offsetof(tCadExtraEnt, eebemtyp) == 362 && offsetof(tCadExtraEnt, eebemnr) == 363 &&
              offsetof(tCadExtraEnt, SonderColText) == 365 &&
              offsetof(tCadExtraEnt, OhneCenterLines) == 366 &&
              offsetof(tCadExtraEnt, IsArcMass) == 367 &&
              offsetof(tCadExtraEnt, AbstandBezugskante) == 368 &&
              offsetof(tCadExtraEnt, bemtextverdrehung) == 372 &&
              offsetof(tCadExtraEnt, bemanzeigen) == 376 &&
              offsetof(tCadExtraEnt, considerbemanzeigen) == 380);
static_assert(offsetof(tCadExtraEnt, txtp) == 44 && offsetof(tCadExtraEnt, txtcharset) == 60 &&
              offsetof(tCadExtraEnt, txtf_b) == 61 && offsetof(tCadExtraEnt, txtf_h) == 65 &&
              offsetof(tCadExtraEnt, txtstr) == 69 && offsetof(tCadExtraEnt, txtwinkel) == 200 &&
              offsetof(tCadExtraEnt, txtori) == 208 && offsetof(tCadExtraEnt, txtstyle) == 209 &&
              offsetof(tCadExtraEnt, bigpt) == 210 && offsetof(tCadExtraEnt, bigsizex) == 218 &&
              offsetof(tCadExtraEnt, bigsizey) == 226 && offsetof(tCadExtraEnt, bigtext) == 234 &&
              offsetof(tCadExtraEnt, bigmaxchars) == 238 &&
              offsetof(tCadExtraEnt, biglines) == 240 &&
              offsetof(tCadExtraEnt, bigbufsize) == 244 && offsetof(tCadExtraEnt, bigabst) == 248 &&
              offsetof(tCadExtraEnt, txtspiegeln) == 252 &&
              offsetof(tCadExtraEnt, pscharset) == 253 && offsetof(tCadExtraEnt, txtoriv) == 254 &&
              offsetof(tCadExtraEnt, txtbox) == 255 && offsetof(tCadExtraEnt, txtspacing) == 256 &&
              offsetof(tCadExtraEnt, namedp) == 260 && offsetof(tCadExtraEnt, namedent) == 276 &&
              offsetof(tCadExtraEnt, namedid) == 280 &&
              offsetof(tCadExtraEnt, NameAnzeigen) == 284 &&
              offsetof(tCadExtraEnt, Schriftfeld) == 288 &&
              offsetof(tCadExtraEnt, nameguid) == 289);
static_assert(offsetof(tCadExtraEnt, berp) == 44 && offsetof(tCadExtraEnt, berspiegeln) == 60 &&
              offsetof(tCadExtraEnt, bertyp) == 61 && offsetof(tCadExtraEnt, ber_b) == 62 &&
              offsetof(tCadExtraEnt, ber_h) == 66 && offsetof(tCadExtraEnt, berstr) == 70 &&
              offsetof(tCadExtraEnt, berwinkel) == 171 && offsetof(tCadExtraEnt, berblob) == 179 &&
              offsetof(tCadExtraEnt, berblobsize) == 183 &&
              offsetof(tCadExtraEnt, BerNameAnzeigen) == 187 &&
              offsetof(tCadExtraEnt, BerTLIgnore) == 191 &&
              offsetof(tCadExtraEnt, BerBRIgnore) == 207);
static_assert(
    offsetof(tCadExtraEnt, blockins) == 44 && offsetof(tCadExtraEnt, blockbez) == 60 &&
    offsetof(tCadExtraEnt, blockdreh) == 111 && offsetof(tCadExtraEnt, blockfakx) == 119 &&
    offsetof(tCadExtraEnt, blockfaky) == 127 && offsetof(tCadExtraEnt, blockcol) == 135 &&
    offsetof(tCadExtraEnt, blockcolvalid) == 136 && offsetof(tCadExtraEnt, xdataents) == 137 &&
    offsetof(tCadExtraEnt, xdatalongs) == 141 && offsetof(tCadExtraEnt, xdatadoubs) == 145 &&
    offsetof(tCadExtraEnt, xdatabools) == 149 && offsetof(tCadExtraEnt, xdatastrings) == 153 &&
    offsetof(tCadExtraEnt, xdatastreams) == 157 && offsetof(tCadExtraEnt, xdata) == 161 &&
    offsetof(tCadExtraEnt, blockminx) == 165 && offsetof(tCadExtraEnt, blockminy) == 169 &&
    offsetof(tCadExtraEnt, blockmaxx) == 173 && offsetof(tCadExtraEnt, blockmaxy) == 177 &&
    offsetof(tCadExtraEnt, blockbezdisp) == 181 && offsetof(tCadExtraEnt, blockkey) == 232);
static_assert(offsetof(tCadExtraEnt, anzf) == 44 && offsetof(tCadExtraEnt, finfo) == 46 &&
              offsetof(tCadExtraEnt, fstart) == 50 && offsetof(tCadExtraEnt, folie_winkel) == 66 &&
              offsetof(tCadExtraEnt, folie_abstand) == 74 &&
              offsetof(tCadExtraEnt, folie_radius) == 82 &&
              offsetof(tCadExtraEnt, folie_schraff) == 90 &&
              offsetof(tCadExtraEnt, FolienTyp) == 98 && offsetof(tCadExtraEnt, folie_zoom) == 99);
static_assert(offsetof(tCadExtraEnt, SimplificationInfo) == 44 &&
              offsetof(tCadExtraEnt, Elevation) == 44 &&
              offsetof(tCadExtraEnt, CrossSection) == 44);
static_assert(std::is_trivially_copyable_v<tCadExtraEnt> &&
              std::is_trivially_copyable_v<tCadRealEnt>);

// The extra record of layout versions 3 and below (334 bytes).
struct tCadExtraEntOld {
    uint8_t col;
    uint8_t pat;
    ByteBool mark;
    uint8_t typ;
    uint8_t variant[330];
};
static_assert(sizeof(tCadExtraEntOld) == kCadExtraEntOldSize);

#pragma pack(pop)

// Record offset of the element list handle of an elevation (kind 15) or cross-section
// (kind 16) extra; 0 for other kinds.
inline int ElevationElementsOffset(const tCadExtraEnt& extra) {
    if (extra.typ == EXTRA_ELEVATION) return 44 + offsetof(TCADElevationEntity, fElements);
    if (extra.typ == EXTRA_CROSSSECTION)
        return 44 + offsetof(TCADElevationCrossSectionEntity, fElements);
    return 0;
}

// ---- Header helpers ------------------------------------------------------------------------

// result := b with the smaller minima and larger maxima of a (a NaN in a replaces minima only).
void UnionCadRealHead(const tCADRealHead& a, const tCADRealHead& b, tCADRealHead& result);
double CadRealHeadWidth(const tCADRealHead& h);
double CadRealHeadHeight(const tCADRealHead& h);

// Fills the 384-byte record from a stored one of the given layout version: versions 4 and up
// take the 384 bytes as they are; older ones hold the 334-byte layout.
void ConvertExtraRecord(tCadExtraEnt& dst, const void* src, int version);

// ---- Process-wide hooks --------------------------------------------------------------------

// The system-fill hook: answers the appearance of a system fill type from the settings; it
// sets valid when the entry applies. Empty until InstallCadSettingsHooks (CadSettingsHooks.h)
// installs it.
using TSystemFillProvider = std::function<void(int32_t fillType, TMaterialDarstellung& info)>;
void SetSystemFillProvider(TSystemFillProvider provider);
TSystemFillProvider GetSystemFillProvider();

// The entity copy hook: called for an entity copied from one drawing into another, after the
// copy was taken and before it is appended, so that the objects its extra record points to
// are duplicated. The entity release hook: called before an entity is removed, so that they
// are freed. Both are installed by default (CadHandleTable.h: deep copies into new handles,
// and release of every handle); a null hook is skipped.
using TCadEntCopyHook = void (*)(tCadRealEnt& ent, tCadExtraEnt& extra, bool deep);
using TCadEntReleaseHook = void (*)(tCadRealEnt& ent, tCadExtraEnt& extra);
void SetCadEntCopyHook(TCadEntCopyHook hook);
void SetCadEntReleaseHook(TCadEntReleaseHook hook);
TCadEntCopyHook GetCadEntCopyHook();
TCadEntReleaseHook GetCadEntReleaseHook();
// Call the installed hook, if any.
void CallCadEntCopyHook(tCadRealEnt& ent, tCadExtraEnt& extra, bool deep);
void CallCadEntReleaseHook(tCadRealEnt& ent, tCadExtraEnt& extra);
