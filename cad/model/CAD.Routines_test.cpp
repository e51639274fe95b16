/*
 * Runs the CAD record routines on small hand-built records and compares the results with fixed
 * values, from dash masks and stored heads to visibility, colours and scale codes. Rounding is the
 * exception: its expected values come from a Pascal program run during the test. The fill
 * provider, the barcode ratio hook and the handle table are state outside the single test, so a
 * test that installs or adds something there takes it out again before it ends.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/barcode.h"
#include "cad/model/test_Pascal.h"
#include "foundation/Basics.h"
#include "foundation/test_ErrorReports.h"
#include "testsupport/RequireTool.h"
#include "testsupport/TestPaths.h"

TEST(CadRoutines, PatternIndexOfEveryMaskAndSolid) {
    for (uint8_t i = 0; i < 10; ++i) EXPECT_EQ(GetPatternIndex(int32_t(CadPatternTable[i])), i);
    // Index 3 is also the fallback for an unknown mask, so the result alone does not tell a solid
    // line from an unknown one.
    EXPECT_EQ(GetPatternIndex(-1), 3);
    EXPECT_EQ(GetPatternIndex(0x00FFFFFF), 5);
    EXPECT_EQ(GetPatternIndex(int32_t(0xAAAAAAAA)), 9);
}

TEST(CadRoutines, UnknownPatternIsReported) {
    TErrorReports reports;
    // The mask is reported in hexadecimal and the call still returns, so both the report and the
    // fallback index can be checked.
    EXPECT_EQ(GetPatternIndex(0x12345678), 3);
    EXPECT_EQ(reports.LastText(), "GetCadEnt: unbekanntes Patternmuster:12345678");
}

TEST(CadRoutines, SystemFillBuiltInTableAndProvider) {
    struct Case {
        int32_t type;
        int32_t colour;
        int32_t fill;
        float dist;
    };
    // 28 and 69 lie just outside the range with a built-in appearance and 41 is a gap inside it,
    // so these three expect zeros.
    const Case cases[] = {{28, 0, 0, 0},     {29, 2, 0, 0},     {31, 8, 0, 0},  {40, 10, 10, 1.5f},
                          {51, 10, 7, 1.5f}, {64, 10, 7, 2.5f}, {43, 13, 0, 0}, {39, 14, 18, 15.0f},
                          {41, 0, 0, 0},     {68, 15, 0, 0},    {69, 0, 0, 0}};
    TMaterialDarstellung info;
    for (const auto& c : cases) {
        // info is reused from case to case, so a call that did not clear it would fail at 69,
        // which follows the colour 15 of fill 68.
        GetSystemFillInfo(c.type, false, info);
        EXPECT_EQ(int32_t{info.Farbe}, c.colour) << c.type;
        EXPECT_EQ(int32_t{info.Fuellung}, c.fill) << c.type;
        EXPECT_FLOAT_EQ(float{info.filldist}, c.dist) << c.type;
        EXPECT_FALSE(bool{info.valid});
    }
    // This provider answers for fill 30 alone. Other types keep valid false, which is the signal
    // to fall back on the built-in table.
    SetSystemFillProvider([](int32_t t, TMaterialDarstellung& i) {
        if (t == 30) {
            i.valid = true;
            i.Farbe = 99;
        }
    });
    GetSystemFillInfo(30, false, info);
    EXPECT_TRUE(bool{info.valid});
    EXPECT_EQ(int32_t{info.Farbe}, 99);
    GetSystemFillInfo(30, true, info);  // skipping the provider gives the table
    EXPECT_EQ(int32_t{info.Farbe}, 11);
    GetSystemFillInfo(31, false, info);  // provider left it invalid
    EXPECT_EQ(int32_t{info.Farbe}, 8);
    // The provider outlives the test unless it is removed, and would change the colour of fill 30
    // for tests that run later in the same process.
    SetSystemFillProvider(nullptr);
}

TEST(CadRoutines, BarcodeTakesRatioFromHook) {
    EXPECT_DOUBLE_EQ(TBarcode().FRatio, 2.0);
    SetBarcodeRatioHook([] { return 2.5; });
    // The ratio is fetched while the object is built: the hook is gone again before the checks,
    // yet b keeps 2.5.
    TBarcode b;
    SetBarcodeRatioHook(nullptr);
    EXPECT_DOUBLE_EQ(b.FRatio, 2.5);
    EXPECT_EQ(b.FTyp, bcCodeEAN13);
    EXPECT_EQ(b.FModul, 1);
}

namespace {
constexpr double kPi = 3.14159265358979323846;

tCADRealHead HeadWith(double minX, double minY, double maxX, double maxY, int32_t count) {
    tCADRealHead h{};
    h.Min_X = minX;
    h.Min_Y = minY;
    h.Max_X = maxX;
    h.Max_Y = maxY;
    h.Anzahl = count;
    return h;
}
}  // namespace

TEST(CadRoutines, Initialisers) {
    tCadRealEnt e;
    // Filling the record with a nonzero byte first shows that the initialiser really clears the
    // fields it is not given, such as winkel and extraent.
    std::memset(&e, 0xAB, sizeof(e));
    InitCadRealEnt(e, 7, 3, 12);
    // The unary plus makes a temporary, which gtest can bind by reference even when the field sits
    // in a packed record, and it turns small integers into int so that a failure prints numbers.
    EXPECT_EQ(+e.typ, 7);
    EXPECT_EQ(+e.pat, 3);
    EXPECT_EQ(+e.col, 12);
    EXPECT_EQ(+e.winkel, 0);
    EXPECT_EQ(+e.extraent, 0);
    InitDefaultLineEnt(e);
    EXPECT_EQ(+e.typ, 0);
    EXPECT_EQ(+e.col, 14);
    EXPECT_EQ(+e.pat, 3);
    tCADRealHead h;
    InitCadRealHead(h);
    // The bounds start inverted, so the first point taken in by minimum and maximum replaces both
    // sides.
    EXPECT_EQ(+h.Min_X, DBL_MAX);
    EXPECT_EQ(+h.Max_Y, -DBL_MAX);
    EXPECT_EQ(+h.Anzahl, 0);
    EXPECT_TRUE(IsValidCadRealEnt(e));
    e.p1.Y = std::nan("");
    EXPECT_FALSE(IsValidCadRealEnt(e));
    // The same NaN stays in p1, but coordinates are checked for lines alone, so changing the kind
    // makes the record valid.
    e.typ = CAD_CIRCLE;
    EXPECT_TRUE(IsValidCadRealEnt(e));
}

TEST(CadRoutines, PackCadHeadBoundsAndVersions) {
    tCadStoredHead p;
    // With a count of 0 the given bounds 1 to 4 are ignored and inverted integer limits are
    // stored. The maxima are 0x80000001, that is -2147483647, the exact negative of the minima.
    PackCadHead(p, HeadWith(1, 2, 3, 4, 0), false);
    EXPECT_EQ(+p.Min_X, 0x7FFFFFFF);
    EXPECT_EQ(+p.Min_Y, 0x7FFFFFFF);
    EXPECT_EQ(uint32_t(p.Max_X), 0x80000001u);
    EXPECT_EQ(uint32_t(p.Max_Y), 0x80000001u);
    EXPECT_EQ(+p.Version, -4);
    // 214748.4 x 10000 = 2147484000 is above the int32 limit 2147483647. One bound that does not
    // fit sets the four bounds to 0, while the count and the version are still stored.
    PackCadHead(p, HeadWith(-1, -2, 214748.4, 4, 3), true);
    EXPECT_EQ(+p.Min_X, 0);
    EXPECT_EQ(+p.Min_Y, 0);
    EXPECT_EQ(+p.Max_X, 0);
    EXPECT_EQ(+p.Max_Y, 0);
    EXPECT_EQ(+p.Count, 3);
    EXPECT_EQ(+p.Version, -5);
    EXPECT_EQ(+p.Flags, 0);
    PackCadHead(p, HeadWith(-1.5, 2.25, 10, std::nan(""), 1), false);
    EXPECT_EQ(+p.Min_X, 0);  // a NaN does not fit either
    PackCadHead(p, HeadWith(-1.5, 2.25, 10, 20, 1), false);
    EXPECT_EQ(+p.Min_X, -15000);
    EXPECT_EQ(+p.Min_Y, 22500);
    EXPECT_EQ(+p.Max_Y, 200000);
}

TEST(CadRoutines, UnpackCadHead) {
    // A version word of 0 or more is an extra count: 10 + 7 = 17 entities and version 0. Negative
    // words hold the version with its sign turned and leave the count alone.
    tCadStoredHead p{10000, -20000, 30000, 40000, 10, 7, 0};
    tCADRealHead h;
    ASSERT_TRUE(UnpackCadHead(h, p));
    EXPECT_EQ(+h.Anzahl, 17);
    EXPECT_EQ(+h.Version, 0);
    EXPECT_DOUBLE_EQ(+h.Min_X, 1);
    EXPECT_DOUBLE_EQ(+h.Min_Y, -2);
    EXPECT_DOUBLE_EQ(+h.Max_Y, 4);
    p.Version = -5;
    p.Flags = 0x1000;
    ASSERT_TRUE(UnpackCadHead(h, p));
    EXPECT_EQ(+h.Version, 5);
    EXPECT_EQ(+h.Anzahl, 10);
    EXPECT_EQ(+h.Compressed, 1);
    // -255 is the last word taken as a version. One below it the call fails and the count reads 0,
    // and INT32_MIN, which has no positive counterpart in 32 bits, must fail in the same way.
    p.Version = -255;
    ASSERT_TRUE(UnpackCadHead(h, p));
    EXPECT_EQ(+h.Version, 255);
    p.Version = -256;
    EXPECT_FALSE(UnpackCadHead(h, p));
    EXPECT_EQ(+h.Anzahl, 0);
    p.Version = INT32_MIN;
    EXPECT_FALSE(UnpackCadHead(h, p));
}

// Free Pascal in Delphi mode computes the expected Round and Single results.
TEST(CadRoutines, RoundingMatchesPascal) {
    REQUIRE_TOOL(compiler, "fpc");
    const QByteArrayList lines = RunPascal(compiler, TestData() + QStringLiteral("/rounding.pas"));
    // The values must stand in the order in which rounding.pas prints its lines, as results are
    // paired by index. Several fall on or near a tie, such as 0.00005 x 10000 = 0.5, where
    // rounding rules differ.
    const double inputs[] = {0.00005,        0.00015,      0.00025, -0.00005,    -0.00015, -0.00025,
                             1.23456789,     -98765.43215, 0.5,     1.5,         2.5,      0.125,
                             0.333333333333, 123.455,      0.015,   214748.36465};
    // This has to be fatal, because the loop indexes lines by the number of inputs.
    ASSERT_EQ(lines.size(), qsizetype(std::size(inputs)));
    for (size_t i = 0; i < std::size(inputs); ++i) {
        const QList<QByteArray> f = lines[qsizetype(i)].split(' ');
        ASSERT_EQ(f.size(), 4);
        const double x = inputs[i];
        tCadStoredHead p;
        PackCadHead(p, HeadWith(x, 0, 0, 0, 1), false);
        EXPECT_EQ(+p.Min_X, f[1].toLongLong()) << x;
        const long long sc = f[2].toLongLong();
        // Pascal prints the plain rounded code, so the limit is applied here: a code beyond 32000
        // in either direction is expected as 0.
        EXPECT_EQ(EncodeScaleFactor(x), (sc > 32000 || sc < -32000) ? 0 : sc) << x;
        const float s = float(x);
        uint32_t bits;
        // Comparing the bit patterns, which Pascal prints in hexadecimal, catches a difference in
        // the last bit that a comparison with tolerance would hide.
        std::memcpy(&bits, &s, 4);
        EXPECT_EQ(bits, f[3].toUInt(nullptr, 16)) << x;
    }
}

TEST(CadRoutines, AnglesAndArcs) {
    // The y difference is negated before the angle is taken, so (0, 1) gives 3 pi / 2 and (1, -1)
    // gives pi / 4. Such angles grow clockwise when y points up, which matches the sense of the
    // rotations below.
    EXPECT_NEAR(GetDirectionAngle(0, 1), 3 * kPi / 2, 1e-12);
    EXPECT_EQ(GetDirectionAngle(1, 0), 0);
    EXPECT_EQ(GetDirectionAngle(0, 0), 0);
    EXPECT_NEAR(GetDirectionAngle(-1, 0), kPi, 1e-12);
    EXPECT_NEAR(GetDirectionAngle(1, -1), kPi / 4, 1e-12);
    EXPECT_NEAR(GetDirectionAngle(-1, -1), 3 * kPi / 4, 1e-12);

    tKoord r;
    PolarMoveKoord(tKoord{1, 1}, tKoord{2, 1}, r, kPi / 2);  // clockwise quarter turn
    EXPECT_NEAR(+r.X, 1, 1e-12);
    EXPECT_NEAR(+r.Y, 0, 1e-12);
    double x = 2, y = 1;
    // RotateKoord takes the cosine and sine ready-made, so a caller can turn many points with one
    // evaluation. It must agree with PolarMoveKoord on the same quarter turn, (2, 1) to (1, 0).
    RotateKoord(x, y, 1, 1, std::cos(kPi / 2), std::sin(kPi / 2));
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);

    tCadRealEnt e;
    InitCadRealEnt(e, CAD_ARC, 3, 1);
    e.p0 = tKoord{0, 0};
    e.p1 = tKoord{1, 0};
    e.winkel = kPi / 2;
    // The conversion works in place. The two points are 1 apart, which becomes r, and the quarter
    // turn becomes the pair of angles -pi / 2 and 0.
    ArcToCenterForm(e);
    EXPECT_EQ(+e.typ, CAD_ARC_CENTER);
    EXPECT_NEAR(+e.winkel, -kPi / 2, 1e-12);
    EXPECT_NEAR(+e.winkel2, 0, 1e-12);
    EXPECT_NEAR(+e.r, 1, 1e-12);
    e.typ = CAD_LINE;
    e.winkel = 5;
    ArcToCenterForm(e);  // other kinds stay
    EXPECT_EQ(+e.winkel, 5);

    // A range of almost no length gives 0; dividing would give 4 / 0.000001, about 4000000.
    EXPECT_EQ(RangeParam(1, 1.000001, 5), 0);
    EXPECT_DOUBLE_EQ(RangeParam(0, 4, 1), 0.25);
    // An angle just below the start wraps to the range end side.
    EXPECT_NEAR(AngleRangeParam(0, kPi, 2 * kPi - 0.1), -0.1 / kPi, 1e-12);
    EXPECT_NEAR(AngleRangeParam(0, kPi, kPi / 2), 0.5, 1e-12);
}

TEST(CadRoutines, DimensionTextParts) {
    struct Case {
        const char* stored;
        bool raised;
        const char* text;
        const char* mi;
        const char* is;
    };
    // Tagged parts of one sort are joined with "+", and an empty one adds nothing, so
    // {mia}{mib}{mi} gives a+b. A tag without its closing brace stays in the text, and so does one
    // with a stray closing brace before it. Raising needs a digit on both sides of the separator:
    // "1,25" becomes 1^2^5, while "a.5" and "7." stay as they are.
    const Case cases[] = {
        {"{mi0,1}12.5{is0,2}", true, "12^5", "0,1", "0,2"},
        {"12.50", true, "12^5^0", "", ""},
        {"12.50", false, "12.50", "", ""},
        {"a.5 1,25 x", true, "a.5 1^2^5 x", "", ""},
        {"7.", true, "7.", "", ""},
        {"{mia}{mib}{mi}x{isc", false, "x{isc", "a+b", ""},
        {"}{mi1}", false, "}{mi1}", "", ""},
    };
    for (const auto& c : cases) {
        tCadExtraEnt e{};
        e.typ = EXTRA_LINDIM;
        e.bemastr = QByteArray(c.stored);
        e.NachkommaHoch = c.raised;
        QString text;
        GetDimensionText(e, text);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.stored;
        EXPECT_EQ(GetDimensionMiText(e), QString::fromLatin1(c.mi)) << c.stored;
        EXPECT_EQ(GetDimensionIsText(e), QString::fromLatin1(c.is)) << c.stored;
    }
}

TEST(CadRoutines, VisibilityByLayerAndKind) {
    struct Case {
        uint8_t typ;
        uint8_t extraTyp;
        uint8_t layer;
        int16_t filltype;
        bool issystem;
        bool spiegeln;
        int16_t vpnr;
        bool shown;
    };
    // The layer 8 passed in adds to the standard layers 0..6, so lines on 6 and 8 show and one on
    // 7 does not. A layer that is off hides the record whatever its kind. On a visible layer the
    // kind can still hide it: a plain text is hidden but a mirrored one shows, and viewport 1
    // shows but 2 does not.
    const Case cases[] = {
        {CAD_EXTRA, EXTRA_LINDIM, 2, 0, false, false, 0, false},
        {CAD_EXTRA, EXTRA_DIADIM, 2, 0, false, false, 0, true},
        {CAD_EXTRA, EXTRA_MULTITEXT, 0, 0, false, false, 0, false},
        {CAD_EXTRA, EXTRA_BIGTEXT, 0, 0, false, false, 0, false},
        {CAD_EXTRA, EXTRA_BLOCK, 0, 0, false, false, 0, false},
        {CAD_EXTRA, EXTRA_TEXT, 0, 0, false, false, 0, false},
        {CAD_EXTRA, EXTRA_TEXT, 0, 0, false, true, 0, true},
        {CAD_EXTRA, EXTRA_POLY, 9, 36, false, false, 0, false},  // layer first
        {CAD_EXTRA, EXTRA_POLY, 8, 36, false, false, 0, true},
        {CAD_EXTRA, EXTRA_POLY, 3, 1, true, false, 0, true},
        {CAD_VIEWPORT, 0, 0, 0, false, false, 1, true},
        {CAD_VIEWPORT, 0, 0, 0, false, false, 2, false},
        {CAD_LINE, 0, 6, 0, false, false, 0, true},
        {CAD_LINE, 0, 7, 0, false, false, 0, false},
        {CAD_LINE, 0, 8, 0, false, false, 0, true},
    };
    const tLayerSet layers = LayerSetOf({8});
    for (const auto& c : cases) {
        tCadRealEnt e;
        InitCadRealEnt(e, c.typ, 3, 1);
        e.layer = c.layer;
        if (c.typ == CAD_VIEWPORT) e.vpnr = c.vpnr;
        tCadExtraEnt x{};
        x.typ = c.typ == CAD_EXTRA ? c.extraTyp : EXTRA_NONE;
        if (x.typ == EXTRA_POLY) {
            x.filltype = c.filltype;
            x.issystem = c.issystem;
        } else if (x.typ == EXTRA_TEXT) {
            x.txtspiegeln = c.spiegeln;
        }
        EXPECT_EQ(IsEntShownInLayers(e, x, layers), c.shown)
            << int(c.typ) << "/" << int(c.extraTyp) << " layer " << int(c.layer);
    }
    tCadRealEnt e;
    InitDefaultLineEnt(e);
    e.layer = 12;
    tCadExtraEnt x{};
    EXPECT_FALSE(IsEntShown(e, x));
    // Layer 12 is outside the standard set, so the line shows only when that layer is named.
    EXPECT_TRUE(IsEntShownWithLayer(e, x, 12));
}

TEST(CadRoutines, PolygonColoursAndFills) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, 3, 5);
    tCadExtraEnt x{};
    x.typ = EXTRA_POLY;
    x.col = 5;
    x.filltype = 3;
    x.filldist = 2;
    x.ohnerand = 1;
    EXPECT_EQ(GetEntColor(e, x), 5);
    // Fill 3 is an ordinary fill, so pattern, distance and border flag come from the record
    // itself.
    EXPECT_EQ(GetSystemFillPattern(x), 3);
    EXPECT_DOUBLE_EQ(GetSystemFillDistance(x), 2);
    EXPECT_TRUE(IsWithoutBorder(x));
    x.filltype = 29;
    // The colour lookup reads the built-in table, which starts at 29, while the distance follows
    // the set of system fills, which starts at 30. Fill 29 therefore has a table colour but keeps
    // the record's own distance.
    EXPECT_EQ(GetSystemFillColor(x), 2);
    EXPECT_DOUBLE_EQ(GetSystemFillDistance(x), 2);  // 29 is not in the set
    x.filltype = 36;
    EXPECT_EQ(GetSystemFillColor(x), 11);
    EXPECT_EQ(GetSystemFillPattern(x), 3);
    EXPECT_DOUBLE_EQ(GetSystemFillDistance(x), 10);
    // ohnerand is still 1 here: a system fill is drawn with its border whatever the flag says.
    EXPECT_FALSE(IsWithoutBorder(x));
    x.filltype = 30;  // a system fill without hatch
    EXPECT_DOUBLE_EQ(GetSystemFillDistance(x), 0);
    // The colour goes into both records and systemcolset is raised, so GetEntColor then returns 77
    // for a system fill.
    SetEntColor(e, x, 77);
    EXPECT_EQ(+e.col, 77);
    EXPECT_EQ(+x.col, 77);
    EXPECT_TRUE(+x.systemcolset);
    EXPECT_EQ(GetEntColor(e, x), 77);
    TColor c = 1;
    EXPECT_FALSE(GetEntFillRalColor(e, x, c));
    // On failure the output is set to 0, so the 1 put in beforehand does not survive.
    EXPECT_EQ(c, 0u);
    x.fillralcolvalid = 1;
    x.fillralcol = 0x00ABCDEF;
    EXPECT_TRUE(GetEntFillRalColor(e, x, c));
    EXPECT_EQ(c, 0x00ABCDEFu);

    tCadExtraEnt b{};
    b.typ = EXTRA_BLOCK;
    // A block keeps its colour in a field of its own with a valid flag, not in the polygon's col.
    SetEntColor(e, b, 9);
    EXPECT_TRUE(+b.blockcolvalid);
    EXPECT_EQ(+b.blockcol, 9);

    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("POLY"));
    for (uint8_t k : {0, 3, 5, 11, 12, 13, 14}) {
        tPolyPoint p{k, 1, 2, 0};
        list->AddEnt(&p);
    }
    // The handle table takes ownership of the list and the record holds just the handle, so the
    // list is reached through Get and freed by Release.
    x.poly = CadHandles::Add(std::move(list));
    NormalizePolyPointKinds(e, x);
    const uint8_t expected[] = {0, 3, 5, 0, 3, 0, 3};
    tOpenArray* l = CadHandles::Get<tOpenArray>(x.poly);
    // Entries of the list count from 1, the expected values from 0.
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(static_cast<tPolyPoint*>(l->GetEntPtr(i))->kind, expected[i - 1]) << i;
    CadHandles::Release(x.poly);
}

TEST(CadRoutines, ScaleCodes) {
    struct Case {
        double f;
        int16_t code;
    };
    // Factors from 1 up are stored times 100, smaller ones as the negative reciprocal times 100:
    // 0.5 gives -200. Codes beyond 32000 in size become 0, as for 0.003, which would need -33333.
    // By the same rule -1 gives 100, so its sign is lost. 1.005 x 100 lies just below 100.5 in
    // binary and rounds to 100.
    const Case cases[] = {{1, 100},     {2.5, 250},  {0.5, -200},        {0.125, -800},
                          {320, 32000}, {320.01, 0}, {0.003125, -32000}, {0.003, 0},
                          {0, 0},       {-1, 100},   {std::nan(""), 0},  {1.005, 100}};
    for (const auto& c : cases) EXPECT_EQ(EncodeScaleFactor(c.f), c.code) << c.f;
    // Code 0, which also stands for a factor that could not be stored, decodes to 1, and so does a
    // value very close to 0. Negative values are turned back by the reciprocal: -2 gives 0.5.
    EXPECT_EQ(DecodeScaleFactor(0), 1);
    EXPECT_EQ(DecodeScaleFactor(2.5), 2.5);
    EXPECT_EQ(DecodeScaleFactor(-2), 0.5);
    EXPECT_EQ(DecodeScaleFactor(0.000001), 1);
}
