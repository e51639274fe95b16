/*
 * Supplies the small calculations behind CAD entities: line masks, system fills, packing of the
 * stored head, angles and arcs, dimension texts, visibility, colours and scale codes. Nearly
 * everything works on the records passed in and keeps no state. The exceptions are the fill
 * provider, asked before the built-in fill table, and the point list that a polygon's handle leads
 * to, which is edited in place. Fill queries first ask IsSystemFillType whether an entity's own
 * values count or those of GetSystemFillInfo. Angles pass through GetDirectionAngle, whose y axis
 * points down, so callers with y upwards negate dy.
 */
#include "cad/model/CAD.Routines.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "cad/model/CAD.Math.h"
#include "cad/model/CadHandleTable.h"
#include "foundation/Basics.h"
#include "foundation/DoubleTools.h"

// The position of a mask is its pattern index, so the order must stay: index 3 is the solid line
// that GetPatternIndex falls back to and InitDefaultLineEnt uses.
const uint32_t CadPatternTable[10] = {0x041FFFFF, 0x07070707, 0x0000FFFF, 0xFFFFFFFF, 0x04107FFF,
                                      0x00FFFFFF, 0x44444444, 0xEEEEEEEE, 0x11111111, 0xAAAAAAAA};

uint8_t GetPatternIndex(int32_t mask) {
    if (mask == -1) return 3;
    for (uint8_t i = 0; i < 10; ++i) {
        if (CadPatternTable[i] == uint32_t(mask)) return i;
    }
    ReportError("GetPatternIndex", QStringLiteral("GetCadEnt: unbekanntes Patternmuster:") +
                                       QString::number(uint32_t(mask), 16).toUpper());
    // The report normally ends the operation; when it returns, draw solid.
    return 3;
}

namespace {
void SetFill(TMaterialDarstellung& info, int32_t colour, int32_t fill, float dist) {
    info.Farbe = colour;
    info.Fuellung = fill;
    info.filldist = dist;
}

// Types without a branch, such as 41 or 67, leave info untouched. The valid flag is not set here
// either, so it tells only whether a provider answered.
void BuiltInSystemFill(int32_t t, TMaterialDarstellung& info) {
    if (t == 29)
        SetFill(info, 2, 0, 0);
    else if (t == 30)
        SetFill(info, 11, 0, 0);
    else if (t == 31 || t == 53)
        SetFill(info, 8, 0, 0);
    else if (t == 40)
        SetFill(info, 10, 10, 1.5f);
    else if (t == 32 || (t >= 50 && t <= 52))
        SetFill(info, 10, 7, 1.5f);
    else if (t == 33 || (t >= 63 && t <= 66))
        SetFill(info, 10, 7, 2.5f);
    else if (t == 34 || t == 35 || t == 43 || (t >= 54 && t <= 62))
        SetFill(info, 13, 0, 0);
    else if (t == 36)
        SetFill(info, 11, 3, 5.0f);
    else if (t == 37)
        SetFill(info, 13, 3, 3.0f);
    else if (t == 38)
        SetFill(info, 12, 7, 2.0f);
    else if (t == 39)
        SetFill(info, 14, 18, 15.0f);
    else if (t == 68)
        SetFill(info, 15, 0, 0);
}
}  // namespace

// The record is zeroed first, so a provider that does not know the type can leave valid at 0 and
// the built-in table then fills in. With skipHook only the built-in table is used.
void GetSystemFillInfo(int32_t fillType, bool skipHook, TMaterialDarstellung& info) {
    std::memset(&info, 0, sizeof(info));
    if (!skipHook) {
        if (auto provider = GetSystemFillProvider()) provider(fillType, info);
    }
    if (!info.valid) BuiltInSystemFill(fillType, info);
}

// ---- Initialisers ----------------------------------------------------------------------------

void InitCadRealEnt(tCadRealEnt& ent, uint8_t typ, uint8_t pat, uint8_t col) {
    std::memset(&ent, 0, sizeof(ent));
    ent.typ = typ;
    ent.pat = pat;
    ent.col = col;
}

void InitDefaultLineEnt(tCadRealEnt& ent) { InitCadRealEnt(ent, CAD_LINE, 3, 14); }

void InitCadExtraEnt(tCadExtraEnt& extra) { std::memset(&extra, 0, sizeof(extra)); }

// The inverted box lets the first point taken in by min and max set all four sides.
void InitCadRealHead(tCADRealHead& head) {
    std::memset(&head, 0, sizeof(head));
    head.Min_X = head.Min_Y = DBL_MAX;
    head.Max_X = head.Max_Y = -DBL_MAX;
}

// Only lines have their coordinates checked; entities of other types pass as they are.
bool IsValidCadRealEnt(const tCadRealEnt& ent) {
    if (ent.typ != CAD_LINE) return true;
    return TDoubleTools::IsANumber(ent.p0.X) && TDoubleTools::IsANumber(ent.p0.Y) &&
           TDoubleTools::IsANumber(ent.p1.X) && TDoubleTools::IsANumber(ent.p1.Y);
}

// ---- The stored head -------------------------------------------------------------------------

void PackCadHead(tCadStoredHead& packed, const tCADRealHead& head, bool withTextures) {
    std::memset(&packed, 0, sizeof(packed));
    if (head.Anzahl == 0) {
        packed.Min_X = packed.Min_Y = INT32_MAX;
        packed.Max_X = packed.Max_Y = -INT32_MAX;
    } else {
        // Coordinates are stored as whole ten-thousandths: 12.34567 becomes 123457 and reads back
        // as 12.3457. That limits them to about ±214748.36.
        const double v[4] = {head.Min_X * 10000, head.Min_Y * 10000, head.Max_X * 10000,
                             head.Max_Y * 10000};
        bool fits = true;
        for (double d : v) fits = fits && std::fabs(d) < 2147483647.0;  // false for NaN
        // If a single side is too large or NaN, the whole box stays zero from the memset, since
        // converting such a value to int32_t would be undefined.
        if (fits) {
            packed.Min_X = int32_t(std::nearbyint(v[0]));
            packed.Min_Y = int32_t(std::nearbyint(v[1]));
            packed.Max_X = int32_t(std::nearbyint(v[2]));
            packed.Max_Y = int32_t(std::nearbyint(v[3]));
        }
    }
    packed.Count = head.Anzahl;
    packed.Version = withTextures ? kCadHeadVersion5 : kCadHeadVersion4;
    packed.Flags = 0;
}

// On false the head is all zero. An empty drawing comes back with sides of ±214748.3647, not the
// ±DBL_MAX of InitCadRealHead, so emptiness is to be read from Anzahl.
bool UnpackCadHead(tCADRealHead& head, const tCadStoredHead& packed) {
    std::memset(&head, 0, sizeof(head));
    if (packed.Version < -255) return false;
    head.Min_X = packed.Min_X / 10000.0;
    head.Min_Y = packed.Min_Y / 10000.0;
    head.Max_X = packed.Max_X / 10000.0;
    head.Max_Y = packed.Max_Y / 10000.0;
    head.Anzahl = packed.Count;
    // A positive version field is a further part of the count, and Version then stays 0; zero or a
    // negative one holds the version negated, so -5 gives 5. The sum is made unsigned because
    // signed overflow would be undefined.
    if (packed.Version > 0)
        head.Anzahl = int32_t(uint32_t(head.Anzahl) + uint32_t(packed.Version));
    else
        head.Version = uint8_t(-packed.Version);
    head.Compressed = IsCompressedHead(packed) ? 1 : 0;
    return true;
}

bool IsCompressedHead(const tCadStoredHead& packed) { return (packed.Flags & 0x1000) != 0; }

// ---- Angles and points -----------------------------------------------------------------------

double Hypot(double a, double b) { return std::sqrt(b * b + a * a); }

namespace {

// Polar angle of (x, y) in degrees [0, 360).
double PolarDegrees(double x, double y) {
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    double a;
    // Dividing the smaller side by the larger keeps the ratio at most 1 and avoids a zero divisor
    // on the axes. Only (0, 0) would give NaN, which GetDirectionAngle catches beforehand.
    if (ax >= ay)
        a = std::atan(ay / ax) * 180.0 / kPi;
    else
        a = 90.0 - std::atan(ax / ay) * 180.0 / kPi;
    // The first-quadrant angle is mirrored into place: (-1, -1) gives 45, then 135, -135 and
    // finally 225.
    if (x < 0) a = 180.0 - a;
    if (y < 0) a = -a;
    if (a < 0) a += 360.0;
    return a;
}
}  // namespace

// Result in radians, 0 for a zero vector. As dy counts downwards, (0, -1) gives π/2.
double GetDirectionAngle(double dx, double dy) {
    if (dx == 0 && dy == 0) return 0;
    return PolarDegrees(dx, -dy) * kDegToRad;
}

void SetKoord(tKoord& k, double x, double y) {
    k.X = x;
    k.Y = y;
}

// c and s are the cosine and sine of a clockwise turn with y upwards: c = 0, s = 1 takes (1, 0)
// about the origin to (0, -1). Both differences are taken before x is overwritten, as y needs the
// old x.
void RotateKoord(double& x, double& y, double cx, double cy, double c, double s) {
    const double dx = x - cx;
    const double dy = y - cy;
    x = cx + dx * c + dy * s;
    y = cy + dy * c - dx * s;
}

double KoordDistance(const tKoord& p, const tKoord& q) { return Hypot(q.X - p.X, q.Y - p.Y); }

// Positive a turns clockwise with y upwards. The point is read completely before result is
// written, so both may be the same object.
void PolarMoveKoord(const tKoord& centre, const tKoord& point, tKoord& result, double a) {
    const double dx = point.X - centre.X;
    const double dy = point.Y - centre.Y;
    const double r = Hypot(dx, dy);
    const double angle = GetDirectionAngle(dx, -dy) - a;
    result.X = centre.X + r * std::cos(angle);
    result.Y = centre.Y + r * std::sin(angle);
}

void PolarPoint(const tKoord& centre, tKoord& result, double a, double r) {
    result.X = centre.X + r * std::cos(a);
    result.Y = centre.Y + r * std::sin(a);
}

// Not clamped: values outside the range give parameters below 0 or above 1. Ranges shorter than
// 1e-5 answer 0 to avoid dividing by almost nothing.
double RangeParam(double start, double end, double v) {
    if (std::fabs(end - start) < 1e-5) return 0;
    return (v - start) / (end - start);
}

// The same direction can be written a full turn apart, so a, a - 2π and a + 2π are tried and the
// parameter nearest to 0 or 1 is taken. For the range -π/2 to π/2 and a = 3π/2 they give 2, 0 and
// 4; the result is 0.
double AngleRangeParam(double start, double end, double a) {
    const double t0 = RangeParam(start, end, a);
    const double t1 = RangeParam(start, end, a - 2 * kPi);
    const double t2 = RangeParam(start, end, a + 2 * kPi);
    auto score = [](double t) { return std::min(std::fabs(t), std::fabs(t - 1)); };
    const double best = score(t2) < score(t1) ? t2 : t1;
    return score(best) <= score(t0) ? best : t0;
}

// Turns an arc given by centre, start point and clockwise sweep into radius and two
// counter-clockwise angles, with winkel not above winkel2. Other types are left alone.
void ArcToCenterForm(tCadRealEnt& ent) {
    if (ent.typ != CAD_ARC) return;
    const tKoord centre = ent.p0;
    const tKoord start = ent.p1;
    const double r = KoordDistance(centre, start);
    tKoord e;
    PolarMoveKoord(centre, start, e, ent.winkel);
    ent.typ = CAD_ARC_CENTER;
    double s = GetDirectionAngle(start.X - centre.X, centre.Y - start.Y);
    double t = GetDirectionAngle(e.X - centre.X, centre.Y - e.Y);
    const double old = ent.winkel;
    ent.r = r;
    // A clockwise arc runs counter-clockwise from its end to its start, hence the swap. Centre (0,
    // 0), start (1, 0) and sweep π/2 give 0 and 3π/2, swapped 3π/2 and 0; taking a turn off the
    // first leaves -π/2 to 0.
    if (old > 0) std::swap(s, t);
    if (s > t) s -= 2 * kPi;
    ent.winkel = s;
    ent.winkel2 = t;
}

// ---- Dimension texts -------------------------------------------------------------------------

void ExtractTaggedParts(QString& text, QString& parts, const QString& open, const QString& close) {
    for (;;) {
        const qsizetype p = text.indexOf(open);
        if (p < 0) return;  // most texts hold no tag
        const qsizetype q = text.indexOf(close);
        if (q <= p) return;
        const qsizetype from = p + open.size();
        const QString part = q >= from ? text.mid(from, q - from) : QString();
        if (parts.isEmpty() || part.isEmpty())
            parts += part;
        else
            parts += QLatin1Char('+') + part;
        text.remove(p, q + close.size() - p);
    }
}

void SplitDimensionText(const tCadExtraEnt& extra, QString& text, QString& miParts,
                        QString& isParts) {
    text = StoredShortStringToText(extra.bemastr.View());
    miParts.clear();
    isParts.clear();
    if (!text.contains(QLatin1Char('{'))) return;  // most texts hold no tag
    ExtractTaggedParts(text, miParts, QStringLiteral("{mi"), QStringLiteral("}"));
    ExtractTaggedParts(text, isParts, QStringLiteral("{is"), QStringLiteral("}"));
}

QString GetDimensionMiText(const tCadExtraEnt& extra) {
    QString text, mi, is;
    SplitDimensionText(extra, text, mi, is);
    return mi;
}

QString GetDimensionIsText(const tCadExtraEnt& extra) {
    QString text, mi, is;
    SplitDimensionText(extra, text, mi, is);
    return is;
}

void GetDimensionText(const tCadExtraEnt& extra, QString& text) {
    QString mi, is;
    GetDimensionText(extra, text, mi, is);
}

// With NachkommaHoch set, a separator after an ASCII digit is dropped and each ASCII digit
// following it gets a '^' in front: "3,25" becomes "3^2^5".
void GetDimensionText(const tCadExtraEnt& extra, QString& text, QString& miParts,
                      QString& isParts) {
    SplitDimensionText(extra, text, miParts, isParts);
    if (!extra.NachkommaHoch) return;
    // 0-based i walks the positions 2 .. length - 1 of the text.
    qsizetype i = 1;
    // The length is read anew on each pass because the body removes and inserts characters. A
    // separator in the first or last place is never reached.
    while (i < text.size() - 1) {
        const QChar c = text[i];
        if ((c == QLatin1Char(',') || c == QLatin1Char('.')) && text[i - 1].isDigit() &&
            text[i - 1].unicode() < 128) {
            text.remove(i, 1);
            while (i < text.size() && text[i].unicode() < 128 && text[i].isDigit()) {
                text.insert(i, QLatin1Char('^'));
                i += 2;
            }
        } else {
            ++i;
        }
    }
}

// ---- Visibility ------------------------------------------------------------------------------

tLayerSet LayerSetOf(std::initializer_list<int> layers) {
    tLayerSet set;
    for (int l : layers)
        if (l >= 0 && l < 256) set.set(size_t(l));
    return set;
}

bool IsSystemFillType(int32_t t) {
    return (t >= 30 && t <= 40) || t == 43 || (t >= 50 && t <= 66) || t == 68;
}

bool IsPolygonEnt(const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    return ent.typ == CAD_EXTRA && extra.typ == EXTRA_POLY;
}

// Layers 0 to 6 pass whether or not they are in the set; the set decides only from layer 7 on.
// IsEntShownWithLayer with layer 20 therefore accepts layers 0 to 6 as well as 20.
bool IsEntShownInLayers(const tCadRealEnt& ent, const tCadExtraEnt& extra,
                        const tLayerSet& layers) {
    if (ent.layer >= 7 && !layers.test(ent.layer)) return false;
    if (IsPolygonEnt(ent, extra) && (extra.issystem || IsSystemFillType(extra.filltype)))
        return true;
    if (ent.typ == CAD_VIEWPORT) return ent.vpnr == 1;
    if (ent.typ == CAD_EXTRA) {
        switch (extra.typ) {
            case EXTRA_LINDIM:
            case EXTRA_MULTITEXT:
            case EXTRA_BIGTEXT:
            case EXTRA_BLOCK:
                return false;
            case EXTRA_TEXT:
                return extra.txtspiegeln != 0;
            default:
                break;
        }
    }
    return true;
}

bool IsEntShown(const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    static const tLayerSet standard = LayerSetOf({0, 1, 2, 3, 4, 5, 6});
    return IsEntShownInLayers(ent, extra, standard);
}

bool IsEntShownWithLayer(const tCadRealEnt& ent, const tCadExtraEnt& extra, uint8_t layer) {
    return IsEntShownInLayers(ent, extra, LayerSetOf({layer}));
}

// ---- Polygon colours and fills ---------------------------------------------------------------

double GetSystemFillDistance(const tCadExtraEnt& extra) {
    if (!IsSystemFillType(extra.filltype)) return extra.filldist;
    TMaterialDarstellung info;
    GetSystemFillInfo(extra.filltype, false, info);
    return extra.filldist * double(info.filldist);
}

int32_t GetSystemFillPattern(const tCadExtraEnt& extra) {
    if (!IsSystemFillType(extra.filltype)) return extra.filltype;
    TMaterialDarstellung info;
    GetSystemFillInfo(extra.filltype, false, info);
    return info.Fuellung;
}

// Type 29 is no system fill for IsSystemFillType, yet takes its colour from the fill info and
// ignores systemcol. For real system fills a colour set by SetEntColor comes first.
uint8_t GetSystemFillColor(const tCadExtraEnt& extra) {
    const int32_t t = extra.filltype;
    if (t != 29 && !IsSystemFillType(t)) return extra.col;
    if (t != 29 && extra.systemcolset) return extra.systemcol;
    TMaterialDarstellung info;
    GetSystemFillInfo(t, false, info);
    return uint8_t(info.Farbe);
}

bool IsWithoutBorder(const tCadExtraEnt& extra) {
    return IsSystemFillType(extra.filltype) ? false : extra.ohnerand != 0;
}

uint8_t GetEntColor(const tCadRealEnt& ent, const tCadExtraEnt& extra) {
    return IsPolygonEnt(ent, extra) ? GetSystemFillColor(extra) : ent.col;
}

bool GetEntFillRalColor(const tCadRealEnt& ent, const tCadExtraEnt& extra, TColor& colour) {
    if (IsPolygonEnt(ent, extra) && extra.fillralcolvalid) {
        colour = extra.fillralcol;
        return true;
    }
    colour = 0;
    return false;
}

// The colour is also written where system fills and blocks keep their own; otherwise
// GetSystemFillColor would go on returning the table's colour for a system-filled polygon.
void SetEntColor(tCadRealEnt& ent, tCadExtraEnt& extra, uint8_t col) {
    ent.col = col;
    if (ent.typ != CAD_EXTRA) return;
    extra.col = col;
    if (extra.typ == EXTRA_POLY && IsSystemFillType(extra.filltype)) {
        extra.systemcolset = 1;
        extra.systemcol = col;
    } else if (extra.typ == EXTRA_BLOCK) {
        extra.blockcolvalid = 1;
        extra.blockcol = col;
    }
}

// Rewrites the stored list itself, so everything sharing the handle sees the change. Straight
// kinds 11 and 13 become 0, arc kinds 12 and 14 become 3. The record size is checked because the
// kind is taken from the first byte of each record.
void NormalizePolyPointKinds(const tCadRealEnt& ent, tCadExtraEnt& extra) {
    if (!IsPolygonEnt(ent, extra)) return;
    tOpenArray* list = CadHandles::Get<tOpenArray>(extra.poly);
    if (!list || list->GetRecSize() != int(sizeof(tPolyPoint))) return;
    for (int i = 1; i <= list->GetSize(); ++i) {
        auto* kind = static_cast<uint8_t*>(list->GetEntPtr(i));
        if (*kind == 11 || *kind == 13)
            *kind = 0;
        else if (*kind == 12 || *kind == 14)
            *kind = 3;
    }
}

// ---- Scale codes -----------------------------------------------------------------------------

int16_t EncodeScaleFactor(double f) {
    const double v = f < 1 ? -100.0 / f : f * 100.0;
    // Written as a negated test so that NaN also ends at 0, as do a factor of 0 and those beyond
    // 320 or below 1/320.
    if (!(v <= 32000 && v >= -32000)) return 0;
    return int16_t(std::nearbyint(v));
}

// Undoes EncodeScaleFactor on the code divided by 100: -2 gives 0.5 and 2.5 stays. A code of 0,
// which stands for a factor that could not be stored, reads as 1.
double DecodeScaleFactor(double v) {
    if (std::fabs(v) < 1e-5) return 1;
    if (v < 0) return -1 / v;
    return v;
}
