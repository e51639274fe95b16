#pragma once
// Small routines on single CAD records: the line-pattern table and the system fills.

#include <QString>
#include <bitset>
#include <cstdint>
#include <initializer_list>

#include "cad/model/CAD.Definitions.h"

// The dash mask of each line pattern 0..9 (bit set = drawn).
extern const uint32_t CadPatternTable[10];

// Index 0..9 of a dash mask; -1 (solid) gives 3. An unknown mask is reported through
// ReportError ("GetCadEnt: unbekanntes Patternmuster:") and gives 3 when the report returns.
uint8_t GetPatternIndex(int32_t mask);

// Clears info; unless skipHook asks the installed system-fill provider; when valid is still
// false afterwards, fills the built-in appearance of the types 29..68.
void GetSystemFillInfo(int32_t fillType, bool skipHook, TMaterialDarstellung& info);

// ---- Initialisers ----------------------------------------------------------------------------

// 52 zero bytes, then kind, pattern and colour.
void InitCadRealEnt(tCadRealEnt& ent, uint8_t typ, uint8_t pat, uint8_t col);
// A solid line of colour 14.
void InitDefaultLineEnt(tCadRealEnt& ent);
// 384 zero bytes.
void InitCadExtraEnt(tCadExtraEnt& extra);
// An empty header: minima +MaxDouble, maxima -MaxDouble, the rest 0.
void InitCadRealHead(tCADRealHead& head);
// False only for a line with a coordinate that is not a number.
bool IsValidCadRealEnt(const tCadRealEnt& ent);

// ---- The stored head (26 bytes) --------------------------------------------------------------

#pragma pack(push, 1)
struct tCadStoredHead {
    int32_t Min_X;  // coordinate x 10000
    int32_t Min_Y;
    int32_t Max_X;
    int32_t Max_Y;
    int32_t Count;
    int32_t Version;  // -4, -5 (a texture section follows) or a count to add (version 0)
    uint16_t Flags;   // bit 12: Compressed
};
#pragma pack(pop)
static_assert(sizeof(tCadStoredHead) == 26);

constexpr int32_t kCadHeadVersion4 = -4;
constexpr int32_t kCadHeadVersion5 = -5;

void PackCadHead(tCadStoredHead& packed, const tCADRealHead& head, bool withTextures);
// False for a version word below -255, which no drawing holds: head is then empty.
bool UnpackCadHead(tCADRealHead& head, const tCadStoredHead& packed);
bool IsCompressedHead(const tCadStoredHead& packed);

// ---- Angles and points (radians; positive rotations turn clockwise) --------------------------

constexpr double kDegToRad = 0.0174532925199433;

double Hypot(double a, double b);
// Polar angle of (dx, -dy) in [0, 2 pi); 0 for (0, 0).
double GetDirectionAngle(double dx, double dy);
void SetKoord(tKoord& k, double x, double y);
void RotateKoord(double& x, double& y, double cx, double cy, double c, double s);
double KoordDistance(const tKoord& p, const tKoord& q);
// point turned about centre by -a.
void PolarMoveKoord(const tKoord& centre, const tKoord& point, tKoord& result, double a);
void PolarPoint(const tKoord& centre, tKoord& result, double a, double r);
double RangeParam(double start, double end, double v);
double AngleRangeParam(double start, double end, double a);
// Kind 3 (arc by start point) to kind 20 (arc by centre); other kinds stay.
void ArcToCenterForm(tCadRealEnt& ent);

// ---- Dimension texts -------------------------------------------------------------------------

void ExtractTaggedParts(QString& text, QString& parts, const QString& open, const QString& close);
// bemastr decoded, without its "{mi...}" and "{is...}" parts, which are returned apart.
void SplitDimensionText(const tCadExtraEnt& extra, QString& text, QString& miParts,
                        QString& isParts);
QString GetDimensionMiText(const tCadExtraEnt& extra);
QString GetDimensionIsText(const tCadExtraEnt& extra);
// The remaining text; with NachkommaHoch the decimals are marked raised: 12.50 -> 12^5^0.
void GetDimensionText(const tCadExtraEnt& extra, QString& text);
// The same, and the tagged parts as SplitDimensionText returns them (the record read once).
void GetDimensionText(const tCadExtraEnt& extra, QString& text, QString& miParts, QString& isParts);

// ---- Visibility by layer and kind ------------------------------------------------------------

using tLayerSet = std::bitset<256>;
tLayerSet LayerSetOf(std::initializer_list<int> layers);

bool IsEntShownInLayers(const tCadRealEnt& ent, const tCadExtraEnt& extra, const tLayerSet& layers);
// With the standard layers 0..6.
bool IsEntShown(const tCadRealEnt& ent, const tCadExtraEnt& extra);
bool IsEntShownWithLayer(const tCadRealEnt& ent, const tCadExtraEnt& extra, uint8_t layer);

// ---- Polygon colours and fills ---------------------------------------------------------------

// The system fills 30..40, 43, 50..66 and 68.
bool IsSystemFillType(int32_t fillType);
bool IsPolygonEnt(const tCadRealEnt& ent, const tCadExtraEnt& extra);
double GetSystemFillDistance(const tCadExtraEnt& extra);
int32_t GetSystemFillPattern(const tCadExtraEnt& extra);
uint8_t GetSystemFillColor(const tCadExtraEnt& extra);
bool IsWithoutBorder(const tCadExtraEnt& extra);
uint8_t GetEntColor(const tCadRealEnt& ent, const tCadExtraEnt& extra);
bool GetEntFillRalColor(const tCadRealEnt& ent, const tCadExtraEnt& extra, TColor& colour);
void SetEntColor(tCadRealEnt& ent, tCadExtraEnt& extra, uint8_t col);
// Outline point kinds 11, 13 -> 0 and 12, 14 -> 3 in a polygon's list.
void NormalizePolyPointKinds(const tCadRealEnt& ent, tCadExtraEnt& extra);

// ---- Scale codes -----------------------------------------------------------------------------

int16_t EncodeScaleFactor(double f);
// v is the code / 100.
double DecodeScaleFactor(double v);
