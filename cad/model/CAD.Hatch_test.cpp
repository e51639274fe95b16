/*
 * Fills small polygons with hatching and holds the strokes against hand counts, a table of
 * expected values or the geometry library GEOS. A Polygon keeps its outline list in the handle
 * table, and Hatch passes its record to HatchPolyExtra and returns the strokes as a vector. The
 * clipping and circle tests skip that path and hand the outline list and start point straight to
 * the function under test. Oversized fills have to leave the output empty and finish in time, and
 * for bad coordinates it is enough that the calls return.
 */
#include <geos_c.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "cad/model/CAD.Hatch.h"
#include "cad/model/CadHandleTable.h"
#include "storage/files/OpenArray.h"

namespace {

// A polygon extra whose outline list lives in the handle table; freed with the fixture.
struct Polygon {
    tCadExtraEnt e;
    explicit Polygon(const std::vector<tKoord>& pts, int16_t type = 5, double d = 10) {
        // Fields that are not set below must be zero: a stray fillwin, for one, would turn the
        // strokes.
        std::memset(&e, 0, sizeof e);
        e.typ = 4;
        e.col = 7;
        e.mark = 1;
        e.startp = pts.front();
        auto list = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
        // The outline begins at startp, and the list holds the points after it with the start
        // repeated at the end. For kRect k runs 1, 2, 3, 4 and the index 1, 2, 3, 0, which closes
        // the ring.
        for (size_t k = 1; k <= pts.size(); ++k) {
            tPolyPoint p{0, pts[k % pts.size()].X, pts[k % pts.size()].Y, 0};
            list->AddEnt(&p);
        }
        e.anzp = int32_t(pts.size());
        e.poly = CadHandles::Add(std::move(list));
        e.filltype = type;
        e.filldist = d;
    }
    ~Polygon() { ReleaseExtraHandles(e); }
    // A copy would hold the same handle, and both destructors would release it.
    Polygon(const Polygon&) = delete;
    Polygon& operator=(const Polygon&) = delete;
    const tOpenArray* List() const { return CadHandles::Get<tOpenArray>(e.poly); }
};

const std::vector<tKoord> kRect{{0, 0}, {100, 0}, {100, 50}, {0, 50}};

std::vector<tCadRealEnt> Hatch(const tCadExtraEnt& e) {
    tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
    HatchPolyExtra(e, out);
    std::vector<tCadRealEnt> ents(out.GetSize());
    // Entity lists count from 1, the vector from 0.
    for (int i = 1; i <= out.GetSize(); ++i) out.GetEnt(i, &ents[i - 1]);
    return ents;
}

TEST(Hatch, HorizontalLinesOfARectangle) {
    Polygon p(kRect, 5, 10);
    const auto ents = Hatch(p.e);
    ASSERT_EQ(ents.size(), 5u);  // the line through the top edge leaves the rectangle
    for (size_t i = 0; i < ents.size(); ++i) {
        EXPECT_EQ(int(ents[i].typ), 0);
        EXPECT_EQ(int(ents[i].pat), 3);
        EXPECT_EQ(int(ents[i].col), 7);
        EXPECT_EQ(int(ents[i].mark), 1);
        // Stroke i lies at y = 10·i, so the order is checked too. The tolerance leaves room for
        // the 0.01 by which a line close to a vertex is shifted.
        EXPECT_NEAR(double(ents[i].p0.Y), 10.0 * i, 0.011);
        EXPECT_NEAR(std::fabs(double(ents[i].p1.X) - double(ents[i].p0.X)), 100, 1e-9);
    }
}

TEST(Hatch, PatternsAnglesAndOrder) {
    {
        Polygon p(kRect, 1, 10);
        const auto ents = Hatch(p.e);
        ASSERT_GT(ents.size(), 4u);
        // Alternating pattern codes; a line that clips to nothing still takes its turn, so
        // compare the codes with the lines' positions along the family.
        // Rising lines y = x + c, c = -100 + k·10·√2: pattern 3 for even k.
        for (const auto& e : ents) {
            // Solves the line equation for k; rounding absorbs the small shift near corners. A
            // stroke with y - x = -1.005 gives 98.995 / 14.142 = 7, an odd place, so pattern 0 is
            // expected.
            const long k =
                std::lround((double(e.p0.Y) - double(e.p0.X) + 100) / (10 * std::sqrt(2.0)));
            EXPECT_EQ(int(e.pat), k % 2 == 0 ? 3 : 0) << k;
        }
    }
    {
        Polygon p(kRect, 3, 10);
        for (const auto& e : Hatch(p.e)) EXPECT_EQ(int(e.pat), 3);
    }
    {
        Polygon p(kRect, 5, 10);
        p.e.fillwin = M_PI / 2;
        for (const auto& e : Hatch(p.e)) EXPECT_NEAR(double(e.p0.X), double(e.p1.X), 1e-9);
        // Were this angle applied, a stroke 100 long would tilt by 100 · 0.000009 = 0.0009, far
        // above the 1e-9 allowed below.
        p.e.fillwin = 0.000009;  // below the turning threshold
        for (const auto& e : Hatch(p.e)) EXPECT_NEAR(double(e.p0.Y), double(e.p1.Y), 1e-9);
    }
    {
        Polygon p(kRect, 7, 10);
        const auto ents = Hatch(p.e);
        size_t firstFalling = ents.size();
        for (size_t i = 0; i < ents.size(); ++i) {
            const bool rising = (double(ents[i].p1.Y) - double(ents[i].p0.Y)) *
                                    (double(ents[i].p1.X) - double(ents[i].p0.X)) >
                                0;
            if (!rising && firstFalling == ents.size()) firstFalling = i;
            // After the first falling stroke no rising one may follow: the grid is drawn one whole
            // direction after the other.
            if (firstFalling < i) {
                EXPECT_FALSE(rising) << i;
            }
        }
        EXPECT_LT(firstFalling, ents.size());
        EXPECT_GT(firstFalling, 0u);
    }
    {
        // A distance of 0 has to give as many strokes as a distance of 1.
        Polygon zero(kRect, 5, 0), one(kRect, 5, 1);
        EXPECT_EQ(Hatch(zero.e).size(), Hatch(one.e).size());
    }
    for (int16_t t : {0, 11, 29, 45, -11, 100}) {
        Polygon p(kRect, t, 10);
        EXPECT_TRUE(Hatch(p.e).empty()) << t;
    }
}

// Every family on one L-shaped polygon: it draws something, all of it inside the polygon's
// box, and the same polygon hatched twice gives the same strokes.
TEST(Hatch, EveryFamilyIsRepeatable) {
    const std::vector<tKoord> L{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 45}, {0, 45}};
    for (int16_t t : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15,
                      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 44}) {
        Polygon p(L, t, 2);
        const auto a = Hatch(p.e), b = Hatch(p.e);
        ASSERT_FALSE(a.empty()) << t;
        ASSERT_EQ(a.size(), b.size()) << t;
        // Compares whole records, so fields that a stroke does not use must also be filled alike
        // in both runs.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(tCadRealEnt)), 0) << t;
        for (const auto& e : a) {
            EXPECT_TRUE(int(e.typ) == 0 || int(e.typ) == 2) << t;
            EXPECT_GE(double(e.p0.X), -0.02) << t;
            EXPECT_LE(double(e.p0.X), 60.02) << t;
            EXPECT_GE(double(e.p0.Y), -0.02) << t;
            EXPECT_LE(double(e.p0.Y), 45.02) << t;
        }
        const uint8_t want =
            (t == 12 || t == 13 || t == 18 || t == 19 || t == 20 || t == 21 || t == 25 || t == 26)
                ? 5
                : 3;
        // Types 1 and 2 are exempt. Type 1 alternates its codes, so the code of its first stroke
        // depends on how many lines before it were clipped away.
        if (t != 1 && t != 2) {
            EXPECT_EQ(int(a.front().pat), want) << t;
        }
    }
    // The cell rows depend on the polygon: another start point, other offsets.
    Polygon p(L, 27, 2);
    auto moved = L;
    for (auto& k : moved) k.X += 0.5;
    Polygon q(moved, 27, 2);
    const auto a = Hatch(p.e), b = Hatch(q.e);
    // If the cells merely moved along with the polygon, each stroke of p shifted by 0.5 would
    // match its partner in q. One mismatch, or another stroke count, is enough.
    bool differs = a.size() != b.size();
    for (size_t i = 0; !differs && i < a.size(); ++i)
        differs = std::fabs(double(a[i].p0.X) + 0.5 - double(b[i].p0.X)) > 1e-9;
    EXPECT_TRUE(differs);
}

TEST(Hatch, FillsBeyondTheCapAreSkipped) {
    // 1e6 / 0.001 asks for about 1e9 lines, far above kMaxHatchStrokes (1e5).
    Polygon p({{0, 0}, {1e6, 0}, {1e6, 1e6}, {0, 1e6}}, 5, 0.001);
    tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
    tHatchLog log;
    const auto t0 = std::chrono::steady_clock::now();
    HatchPolyExtra(p.e, out, &log);
    for (int16_t t : {10, 14, 16, 24, 27, 28}) {
        p.e.filltype = t;
        HatchPolyExtra(p.e, out, &log);
    }
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_TRUE(log.capReported);
    // The limit covers all seven fills together, so a skipped fill must not cost the time of its
    // strokes.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(Hatch, BadCoordinatesNeverHang) {
    // 1e300 is finite, but its square overflows to infinity, so a check for finite input alone
    // would let it through.
    const double bad[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300};
    for (double v : bad)
        for (int16_t t : {1, 5, 7, 9, 10, 14, 15, 16, 17, 24, 27, 28}) {
            Polygon p({{0, 0}, {v, 0}, {10, v}, {0, 10}}, t, 1);
            tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
            HatchPolyExtra(p.e, out);
            // Bad values pile up: the first call meets v in the corners, the second also as the
            // distance, the third also as the angle.
            p.e.filldist = v;
            HatchPolyExtra(p.e, out);
            p.e.fillwin = v;
            HatchPolyExtra(p.e, out);
        }
}

// The pieces ClipSegmentToPoly keeps add up to what GEOS finds of the segment in the polygon.
TEST(Hatch, ClippingAgreesWithGeos) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-12, 12), r(3, 10), jitter(0.1, 0.9);
    for (int poly = 0; poly < 30; ++poly) {
        const int n = 5 + poly;
        std::vector<tKoord> pts;
        for (int k = 0; k < n; ++k) {
            // Each corner stays inside its own sector of 2π / n, so the angles rise and the
            // outline cannot cross itself, whatever the radii. With n = 5, corner 0 lies between
            // 7.2° and 64.8° and corner 1 between 79.2° and 136.8°.
            const double a = (k + jitter(rng)) * 2 * M_PI / n, rr = r(rng);
            pts.push_back({rr * std::cos(a), rr * std::sin(a)});
        }
        Polygon p(pts);
        // GEOS wants a closed ring, hence n + 1 points with the first one repeated through k % n.
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
        for (int k = 0; k <= n; ++k) GEOSCoordSeq_setXY_r(h, seq, k, pts[k % n].X, pts[k % n].Y);
        // The ring takes over seq and the polygon takes over the ring, so destroying g frees all
        // three.
        GEOSGeometry* g =
            GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
        for (int k = 0; k < 50; ++k) {
            const tKoord a{u(rng), u(rng)}, b{u(rng), u(rng)};
            // A line within 0.02 of a vertex is searched shifted by 0.01: not comparable.
            bool nearVertex = false;
            for (const tKoord& v : pts) {
                const double dx = b.X - a.X, dy = b.Y - a.Y;
                // Position along the segment of the point nearest to v; the clamp keeps it between
                // a (0) and b (1).
                const double t = std::clamp(
                    ((v.X - a.X) * dx + (v.Y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                nearVertex |= std::hypot(a.X + t * dx - v.X, a.Y + t * dy - v.Y) < 0.02;
            }
            if (nearVertex) continue;
            tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
            // restrict limits the search to the segment, as in GEOS, and the angle 0 leaves the
            // pieces unturned.
            ClipSegmentToPoly(p.List(), p.e.startp, a, b, out, true, 0, 1, 3, 0);
            double ours = 0;
            for (int i = 1; i <= out.GetSize(); ++i) {
                tCadRealEnt e;
                out.GetEnt(i, &e);
                ours +=
                    std::hypot(double(e.p1.X) - double(e.p0.X), double(e.p1.Y) - double(e.p0.Y));
            }
            GEOSCoordSequence* ls = GEOSCoordSeq_create_r(h, 2, 2);
            GEOSCoordSeq_setXY_r(h, ls, 0, a.X, a.Y);
            GEOSCoordSeq_setXY_r(h, ls, 1, b.X, b.Y);
            GEOSGeometry* line = GEOSGeom_createLineString_r(h, ls);
            GEOSGeometry* cut = GEOSIntersection_r(h, line, g);
            double theirs = 0;
            // The cut may consist of several pieces or none; the length is their sum, or 0.
            GEOSLength_r(h, cut, &theirs);
            EXPECT_NEAR(ours, theirs, 1e-6) << poly << " " << k;
            GEOSGeom_destroy_r(h, cut);
            GEOSGeom_destroy_r(h, line);
        }
        GEOSGeom_destroy_r(h, g);
    }
    GEOS_finish_r(h);
}

TEST(Hatch, CircleOnlyWhenUncrossed) {
    Polygon p(kRect);
    tOpenArray out(sizeof(tCadRealEnt), QStringLiteral("ENTS"));
    EXPECT_EQ(EmitCircleIfUncrossed(p.List(), p.e.startp, {50, 25}, out, 0, 1, 3, 0, 5), 0);
    EXPECT_EQ(out.GetSize(), 1);
    // Radius 5 around (99, 25) gives the square 94..104 by 20..30. Its rising diagonal meets the
    // edge x = 100 at y = 26, the falling one at y = 24, so the circle is refused and the list
    // keeps its single entry.
    EXPECT_GT(EmitCircleIfUncrossed(p.List(), p.e.startp, {99, 25}, out, 0, 1, 3, 0, 5), 0);
    EXPECT_EQ(out.GetSize(), 1);
}

}  // namespace

// Every family on one L-shaped polygon (d = 2): the number of strokes and the first one.
// The lines of the horizontal, vertical and grid families are counted by hand (y 0..44 and
// x 2..60, the line along the left edge leaving the outline); a diagonal line through a corner
// answers a short piece from the shifted search.
TEST(Hatch, StrokeTablePerFamily) {
    struct Row {
        int type;
        size_t count;
        int typ;
        double x0, y0, x1, y1;  // circles: x1 holds the radius
    };
    // With distance 2 there are 44 / 2 + 1 = 23 horizontal and 58 / 2 + 1 = 30 vertical lines, so
    // 53 for their grid; the diagonal grid has 38 + 37 = 75. In the short corner pieces 0.0071 is
    // 0.01 / √2, the part of the shift along each axis. Type 27 starts with a dot, so its two ends
    // are equal.
    const Row rows[] = {
        {1, 38, 0, 59.9929, -0.0071, 60.0071, 0.0071},
        {2, 37, 0, 59.5442, 20.0000, 60.0000, 19.5442},
        {3, 38, 0, 59.9929, -0.0071, 60.0071, 0.0071},
        {4, 37, 0, 59.5442, 20.0000, 60.0000, 19.5442},
        {5, 23, 0, 0.0000, 0.0000, 60.0000, 0.0000},
        {6, 30, 0, 2.0000, 0.0000, 2.0000, 45.0000},
        {7, 75, 0, 59.9929, -0.0071, 60.0071, 0.0071},
        {8, 53, 0, 0.0000, 0.0000, 60.0000, 0.0000},
        {9, 27, 0, 0.0032, 0.0011, 5.4000, 1.8000},
        {10, 205, 0, 13.5974, 16.3480, 12.6014, 17.5340},
        {12, 38, 0, 59.9929, -0.0071, 60.0071, 0.0071},
        {13, 37, 0, 59.5442, 20.0000, 60.0000, 19.5442},
        {14, 88, 0, 53.6862, 20.0000, 60.0000, 19.0000},
        {15, 185, 0, 26.9128, 20.0000, 27.6489, 19.2639},
        {16, 66, 0, 0.0000, 0.0000, 16.0000, 0.0000},
        {17, 7, 0, 0.0098, 0.0490, 8.9996, 44.9980},
        {18, 23, 0, 0.0000, 0.0000, 60.0000, 0.0000},
        {19, 30, 0, 2.0000, 0.0000, 2.0000, 45.0000},
        {20, 75, 0, 59.9929, -0.0071, 60.0071, 0.0071},
        {21, 53, 0, 0.0000, 0.0000, 60.0000, 0.0000},
        {22, 16, 0, 0.0095, 0.0285, 2.4000, 7.2000},
        {23, 27, 0, 0.0032, 0.0011, 5.4000, 1.8000},
        {24, 47, 2, 12.3699, 14.0640, 0.6000, 0.0000},
        {25, 27, 0, 0.0032, 0.0011, 5.4000, 1.8000},
        {26, 7, 0, 0.0098, 0.0490, 8.9996, 44.9980},
        {27, 398, 0, 1.8714, 2.0000, 1.8714, 2.0000},
        {28, 77, 0, 8.3549, 8.0000, 6.3549, 11.4641},
        {44, 7, 0, 0.0098, 0.0490, 8.9996, 44.9980},
    };
    const std::vector<tKoord> L{{0, 0}, {60, 0}, {60, 20}, {20, 20}, {20, 45}, {0, 45}};
    for (const Row& r : rows) {
        Polygon p(L, int16_t(r.type), 2);
        const auto a = Hatch(p.e);
        ASSERT_EQ(a.size(), r.count) << r.type;
        const tCadRealEnt& f = a.front();
        EXPECT_EQ(int(f.typ), r.typ) << r.type;
        EXPECT_NEAR(double(f.p0.X), r.x0, 1e-4) << r.type;
        EXPECT_NEAR(double(f.p0.Y), r.y0, 1e-4) << r.type;
        if (f.typ == CAD_CIRCLE) {
            EXPECT_NEAR(double(f.radius), r.x1, 1e-4) << r.type;
        } else {
            EXPECT_NEAR(double(f.p1.X), r.x1, 1e-4) << r.type;
            EXPECT_NEAR(double(f.p1.Y), r.y1, 1e-4) << r.type;
        }
    }
}
