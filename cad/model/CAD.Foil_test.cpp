/*
 * Tests the conversion of arrow heads and foil strips into plain entities by feeding small
 * hand-made records to PfeilToPoly and tFoilBuilder and measuring the result. The foil tests fill
 * a record through MakeFoil, run BuildFoil and read the entities back, partly by position, so they
 * pin the order of generation as well as the coordinates. BuildArea is called after BuildFoil on
 * the same builder because it works on the entities already in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "cad/model/CAD.Foil.h"
#include "cad/model/CAD.PolyOutline.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/test_SplitFixtures.h"

namespace {

// Copies the list into a vector so that the tests can index from 0; GetEnt itself counts from 1.
std::vector<tCadRealEnt> All(const tOpenArray& list) {
    std::vector<tCadRealEnt> out(size_t(list.GetSize()));
    for (int i = 1; i <= list.GetSize(); ++i) list.GetEnt(i, &out[size_t(i - 1)]);
    return out;
}

// Fills a foil record whose path begins at (0, 0). points holds the segment ends without that
// start, so one point makes one segment and two make a single corner.
void MakeFoil(tOwnedExtra& f, std::initializer_list<tTestPoint> points, double width, double radius,
              double stripe, TFolienTyp kind) {
    f.e.typ = EXTRA_FOIL;
    f.e.col = 9;
    f.e.fstart = tKoord{0, 0};
    f.e.finfo = MakePointList(points);
    f.e.anzf = int16_t(points.size());
    f.e.folie_winkel = 1;
    f.e.folie_abstand = width;
    f.e.folie_radius = radius;
    f.e.folie_schraff = stripe;
    f.e.FolienTyp = kind;
}

}  // namespace

TEST(Arrows, TriangleOfAnArrowHead) {
    tCadRealEnt arrow{};
    arrow.typ = CAD_ARROW;
    arrow.col = 5;
    arrow.groesse = 10;
    tCadRealEnt ent;
    tCadExtraEnt poly;
    PfeilToPoly(arrow, ent, poly);
    EXPECT_EQ(ent.typ, CAD_EXTRA);
    EXPECT_EQ(ent.pat, 3);
    EXPECT_EQ(ent.col, 5);
    EXPECT_EQ(poly.typ, EXTRA_POLY);
    const tOpenArray* list = CadHandles::Get<tOpenArray>(poly.poly);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 3);
    // The barbs come first and the tip last. At angle 0 and size 10 the barbs lie at x = 10 and y
    // = ±10 · tan(0.1309) ≈ ±1.3165.
    const double want[3][2] = {{10, -1.3165}, {10, 1.3165}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        uint8_t kind;
        tKoord p;
        double a;
        GetPolyPoint(*list, i + 1, kind, p, a);
        EXPECT_EQ(kind, 0);
        EXPECT_NEAR(p.X, want[i][0], 5e-5);
        EXPECT_NEAR(p.Y, want[i][1], 5e-5);
    }
    CadHandles::Release(poly.poly);

    // Every barb reaches exactly the size along the arrow's axis, whatever size and angle.
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> size(0.01, 1000), angle(-10, 10);
    for (int i = 0; i < 200; ++i) {
        const double s = size(rng), a = angle(rng);
        double dx1, dy1, dx2, dy2;
        GetArrowBarbs(s, a, dx1, dy1, dx2, dy2);
        // The dot product with the unit axis is the barb's reach along the arrow; the tolerance is
        // scaled by s because rounding errors grow with the size.
        EXPECT_NEAR(dx1 * std::cos(a) + dy1 * std::sin(a), s, s * 1e-9);
        EXPECT_NEAR(dx2 * std::cos(a) + dy2 * std::sin(a), s, s * 1e-9);
    }
}

TEST(Foils, StripesEveryTwoStripeWidths) {
    struct Case {
        double length;
        std::vector<double> at;
        double lastWidth;
    };
    // Stripe width 1 gives a step of 2. At length 9 the last stripe, from 8 to 9, just fits; at
    // 8.5 it is cut to 8.5 - 8 = 0.5.
    for (const Case& c : {Case{10, {0, 2, 4, 6, 8}, 1}, Case{9, {0, 2, 4, 6, 8}, 1},
                          Case{8.5, {0, 2, 4, 6, 8}, 0.5}}) {
        SCOPED_TRACE(c.length);
        tOwnedExtra f;
        MakeFoil(f, {{0, c.length, 0, 0}}, 1, 0.5, 1, ft_folie);
        tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
        tFoilBuilder b(&out);
        b.BuildFoil(f.e);
        const auto got = All(out);
        // Stripes, start line, one line of each side, end line.
        ASSERT_EQ(got.size(), c.at.size() + 4);
        for (size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(got[i].typ, CAD_THICKSTROKE);
            // For a thick stroke p0 is the position on the path, while p1 carries sizes and not a
            // point: X across the strip, Y along it.
            EXPECT_NEAR(got[i].p0.X, c.at[i], 1e-9);
            EXPECT_NEAR(got[i].p1.X, 1, 1e-9);  // across the strip
            EXPECT_NEAR(got[i].p1.Y, i + 1 == c.at.size() ? c.lastWidth : 1, 1e-9);
            EXPECT_EQ(got[i].col, 9);
        }
        const size_t s = c.at.size();
        EXPECT_NEAR(got[s].p1.Y, 1, 1e-9);  // start line to the left side
        EXPECT_NEAR(got[s + 1].p1.X, c.length, 1e-9);
        EXPECT_NEAR(got[s + 2].p0.Y, 1, 1e-9);
        EXPECT_NEAR(got[s + 3].p1.X, c.length, 1e-9);  // end line back to the path
    }
}

TEST(Foils, CornersSidesAndEmptyPaths) {
    // A right-angled left turn, strip on the left: the path is the outer line and gets r + t,
    // the inner line r, both about one centre.
    {
        tOwnedExtra f;
        MakeFoil(f, {{0, 10, 0, 0}, {0, 10, 10, 0}}, 1, 2, 1, ft_blech);
        tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
        tFoilBuilder b(&out);
        b.BuildFoil(f.e);
        std::vector<tCadRealEnt> arcs;
        for (const tCadRealEnt& e : All(out))
            if (e.typ == CAD_ARC) arcs.push_back(e);
        // The path sides meet at (10, 0) and the inner sides at (9, 1). Radii 3 and 2 put both
        // centres at (7, 3).
        ASSERT_EQ(arcs.size(), 2u);
        const tKoord c0 = arcs[0].p0, c1 = arcs[1].p0;
        EXPECT_NEAR(c0.X, c1.X, 1e-9);
        EXPECT_NEAR(c0.Y, c1.Y, 1e-9);
        EXPECT_NEAR(KoordDistance(c0, arcs[0].p1), 3, 1e-9);
        EXPECT_NEAR(KoordDistance(c1, arcs[1].p1), 2, 1e-9);
    }
    // A point with angle -1 puts its segment on the other side.
    {
        tOwnedExtra f;
        MakeFoil(f, {{0, 10, 0, -1}}, 1, 0, 1, ft_blech);
        tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
        tFoilBuilder b(&out);
        b.BuildFoil(f.e);
        const auto got = All(out);
        ASSERT_EQ(got.size(), 4u);
        // The path itself lies on y = 0, so a minimum of -1 has to come from the far side of the
        // strip.
        double minY = 0;
        for (const tCadRealEnt& e : got) minY = std::min({minY, double(e.p0.Y), double(e.p1.Y)});
        EXPECT_NEAR(minY, -1, 1e-9);
    }
    // Nothing to follow: nothing made, no area.
    {
        tOwnedExtra f;
        MakeFoil(f, {}, 1, 0, 1, ft_putz);
        tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
        tFoilBuilder b(&out);
        b.BuildFoil(f.e);
        EXPECT_EQ(out.GetSize(), 0);
        tCadExtraEnt y{};
        EXPECT_FALSE(b.BuildArea(y));
        EXPECT_EQ(y.poly, 0u);
    }
    // Sizes that are not numbers or far out of scale end.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // v serves as width, radius and stripe at once. The bound below allows the stripe cap for both
    // segments plus 20 for lines and arcs, so a loop that ignored the cap would fail here.
    for (double v : {nan, 1e-300, 1e300, -1e300}) {
        tOwnedExtra f;
        MakeFoil(f, {{0, 10, 0, 0}, {0, 10, 1e300, 0}}, v, v, v, ft_folie);
        tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
        tFoilBuilder b(&out);
        b.BuildFoil(f.e);
        EXPECT_LE(out.GetSize(), 2 * kMaxFoilStripes + 20);
    }
}

TEST(Foils, PlasterAreaWalk) {
    // An L-shaped plaster strip: the area walks both sides into one closed outline that holds
    // the inside of the strip and nothing outside it.
    tOwnedExtra f;
    MakeFoil(f, {{0, 10, 0, 0}, {0, 10, 10, 0}}, 1, 0.5, 1, ft_putz);
    tOpenArray out(int(sizeof(tCadRealEnt)), QStringLiteral("OUT"));
    tFoilBuilder b(&out);
    b.BuildFoil(f.e);
    // No stripes may appear for ft_putz, since BuildArea takes its outline from these same
    // entities.
    for (const tCadRealEnt& e : All(out)) EXPECT_NE(e.typ, CAD_THICKSTROKE);
    tOwnedExtra area;
    ASSERT_TRUE(b.BuildArea(area.e));
    EXPECT_EQ(area.e.typ, EXTRA_POLY);
    EXPECT_EQ(area.e.filltype, 10);
    const tOpenArray* list = CadHandles::Get<tOpenArray>(area.e.poly);
    ASSERT_NE(list, nullptr);
    uint8_t kind;
    tKoord last;
    double a;
    GetPolyPoint(*list, list->GetSize(), kind, last, a);
    const tKoord start = area.e.startp;
    EXPECT_NEAR(last.X, start.X, 1e-9);
    EXPECT_NEAR(last.Y, start.Y, 1e-9);
    // The strip covers y 0 to 1 along the first leg and x 9 to 10 along the second. (5, 5) lies in
    // the open angle between the legs and (5, -0.5) beyond the path side, so both must be outside.
    EXPECT_EQ(PointInPolyEnt(tKoord{5, 0.5}, area.e), 1);
    EXPECT_EQ(PointInPolyEnt(tKoord{9.5, 5}, area.e), 1);
    EXPECT_EQ(PointInPolyEnt(tKoord{5, 5}, area.e), -1);
    EXPECT_EQ(PointInPolyEnt(tKoord{5, -0.5}, area.e), -1);
}
