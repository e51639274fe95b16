#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.PolyOutline.h"
#include "cad/model/CadHandleTable.h"
#include "storage/files/OpenArray.h"

namespace {

// An outline point list of (kind, x, y, angle) records.
struct Outline {
    tKoord start;
    std::unique_ptr<tOpenArray> list = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
    Outline(tKoord s, std::initializer_list<std::array<double, 4>> points) : start(s) {
        for (const auto& p : points) Add(uint8_t(p[0]), p[1], p[2], p[3]);
    }
    void Add(uint8_t kind, double x, double y, double angle = 0) {
        unsigned char rec[25];
        rec[0] = kind;
        std::memcpy(rec + 1, &x, 8);
        std::memcpy(rec + 9, &y, 8);
        std::memcpy(rec + 17, &angle, 8);
        list->AddEnt(rec);
    }
};

Outline UnitSquare() {
    return Outline({0, 0}, {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}});
}

TEST(PolyOutline, BoundsOfLinesAndArcs) {
    double x0, y0, x1, y1;
    Outline empty({5, 5}, {});
    PolyOutlineBounds(empty.start, empty.list.get(), x0, y0, x1, y1);
    EXPECT_EQ(x0, 1e30);
    EXPECT_EQ(y1, -1e30);
    // Half circle above the x axis from (1, 0) clockwise... an arc of sweep -π runs
    // counter-clockwise from (1, 0) over (0, 1) to (-1, 0).
    Outline half({1, 0}, {{3, 0, 0, -M_PI}, {0, 1, 0, 0}});
    PolyOutlineBounds(half.start, half.list.get(), x0, y0, x1, y1);
    EXPECT_NEAR(x0, -1, 1e-9);
    EXPECT_NEAR(x1, 1, 1e-9);
    EXPECT_NEAR(y1, 1, 1e-9);
    EXPECT_NEAR(y0, 0, 1e-9);
    const tKoord e = PolyArcEndPoint({0, 0}, {1, 0}, -M_PI);
    EXPECT_NEAR(e.X, -1, 1e-12);
    EXPECT_NEAR(PolyArcEndPoint({0, 0}, {1, 0}, M_PI / 2).Y, -1, 1e-12);  // clockwise
}

TEST(PolyOutline, PointInside) {
    Outline sq = UnitSquare();
    const tKoord ref{-2, -1};
    EXPECT_EQ(PointInPolyOutline(ref, {0.5, 0.5}, sq.start, sq.list.get()), 1);
    EXPECT_EQ(PointInPolyOutline(ref, {2, 0.5}, sq.start, sq.list.get()), -1);
    // Through the vertex (1, 1): undecided.
    EXPECT_EQ(PointInPolyOutline({0, 0.5}, {2, 1.5}, sq.start, sq.list.get()), 0);
    Outline empty({0, 0}, {});
    EXPECT_EQ(PointInPolyOutline(ref, {0.5, 0.5}, empty.start, empty.list.get()), -1);
    // A full circle of one arc record.
    Outline circle({1, 0}, {{3, 0, 0, 2 * M_PI}});
    EXPECT_EQ(CountPolyCrossings({-2, 0.1}, {2, 0.1}, circle.start, -1, circle.list.get()), 2);
    EXPECT_EQ(PointInPolyOutline({-2, 0.1}, {0.2, 0.1}, circle.start, circle.list.get()), 1);
}

TEST(PolyOutline, PointInPolyEnt) {
    tCadExtraEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = 4;
    e.poly = CadHandles::Add(UnitSquare().list);
    EXPECT_EQ(PointInPolyEnt({0.5, 0.5}, e), 1);
    EXPECT_EQ(PointInPolyEnt({2, 0.5}, e), -1);
    EXPECT_EQ(PointInPolyEnt({0.5, 1.0001}, e), -1);
    EXPECT_NE(PointInPolyEnt({1, 0.5}, e), -1);  // on the border: tested against the outline
    ReleaseExtraHandles(e);
    EXPECT_EQ(PointInPolyEnt({0.5, 0.5}, e), -1);  // no outline
}

TEST(PolyOutline, CrossingsSortedRestrictedAndShifted) {
    Outline sq = UnitSquare();
    tPolyCrossings buf;
    ASSERT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {-1, 0.5}, {3, 0.5}, buf, false), 2);
    EXPECT_NEAR(double(buf[0].t), 0.25, 1e-12);
    EXPECT_EQ(int(buf[0].edge), 4);
    EXPECT_NEAR(double(buf[1].t), 0.5, 1e-12);
    EXPECT_EQ(int(buf[1].edge), 2);
    // Restricted: the crossing beyond b is gone; unrestricted it stays.
    EXPECT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {-1, 0.5}, {0.5, 0.5}, buf, true), 1);
    EXPECT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {-1, 0.5}, {0.5, 0.5}, buf, false), 2);
    // Through two vertices (the diagonal): answered for the line moved by 0.01.
    ASSERT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {-1, -1}, {2, 2}, buf, false), 2);
    EXPECT_GT(double(buf[1].t) - double(buf[0].t), 0.3);
    // Along the top edge: moved upwards out of the square, no crossing.
    EXPECT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {0, 1}, {1, 1}, buf, false), 0);
    // Along the bottom edge: moved into the square.
    EXPECT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {0, 0}, {1, 0}, buf, false), 2);
    EXPECT_EQ(GetPolyCrossings(sq.start, sq.list.get(), {1, 1}, {1, 1}, buf, false), 0);
}

// Teeth 1 wide and 9 high, 1 apart, on a base 1 high.
Outline Comb(int teeth) {
    Outline comb({0, 0}, {});
    for (int k = 0; k < teeth; ++k) {
        comb.Add(0, 2 * k, 10);
        comb.Add(0, 2 * k + 1, 10);
        comb.Add(0, 2 * k + 1, 1);
        comb.Add(0, 2 * k + 2, 1);
    }
    comb.Add(0, 2 * teeth, 0);
    comb.Add(0, 0, 0);
    return comb;
}

TEST(PolyOutline, ThreeHundredCrossingsOnOneLine) {
    // A comb of 150 teeth: a line through the teeth crosses 300 edges.
    Outline comb = Comb(150);
    tPolyCrossings buf;
    ASSERT_EQ(GetPolyCrossings(comb.start, comb.list.get(), {-1, 5}, {301, 5}, buf, false), 300);
    for (size_t i = 1; i < buf.size(); ++i) EXPECT_LT(double(buf[i - 1].t), double(buf[i].t));
}

TEST(PolyOutline, DegenerateInputAnswers) {
    const double bad[] = {NAN, INFINITY, -INFINITY, 1e300};
    Outline sq = UnitSquare();
    tPolyCrossings buf;
    for (double v : bad) {
        Outline o({v, 0}, {{0, 1, v, 0}, {3, v, 1, 1}, {0, 0, 0, 0}});
        double x0, y0, x1, y1;
        PolyOutlineBounds(o.start, o.list.get(), x0, y0, x1, y1);
        GetPolyCrossings(o.start, o.list.get(), {-1, 0.5}, {3, 0.5}, buf, false);
        PointInPolyOutline({-2, -1}, {0.5, 0.5}, o.start, o.list.get());
        GetPolyCrossings(sq.start, sq.list.get(), {v, 0.5}, {3, v}, buf, true);
    }
}

// A star-shaped polygon: simple by construction.
Outline RandomPolygon(std::mt19937& rng, int n, std::vector<tKoord>& pts) {
    std::uniform_real_distribution<double> r(3, 10), jitter(0.1, 0.9);
    pts.clear();
    for (int k = 0; k < n; ++k) {
        const double a = (k + jitter(rng)) * 2 * M_PI / n, rr = r(rng);
        pts.push_back({rr * std::cos(a), rr * std::sin(a)});
    }
    Outline o(pts[0], {});
    for (int k = 1; k <= n; ++k) o.Add(0, pts[k % n].X, pts[k % n].Y);
    return o;
}

// A family of parallel lines asked of one outline one after another (a hatch) gets, line for
// line, the crossings a fresh search gets: the same parameters to the bit, edges and order.
// Outlines: random stars, a comb whose teeth run along the lines, a grid of vertices the lines
// run through (retries), edges a hair off the lines' direction, arcs, and a few coordinates
// far from the others.
TEST(PolyOutline, LineAfterLineAsAFreshSearch) {
    std::mt19937 rng(7);
    std::vector<Outline> outlines;
    std::vector<tKoord> pts;
    for (int k = 0; k < 12; ++k) outlines.push_back(RandomPolygon(rng, 5 + 17 * k, pts));
    outlines.push_back(Comb(40));
    Outline steps({0, 0}, {});  // a staircase with a vertex on every unit diagonal
    for (int k = 0; k < 20; ++k) {
        steps.Add(0, k + 1, k);
        steps.Add(0, k + 1, k + 1);
    }
    steps.Add(0, 0, 20);
    steps.Add(0, 0, 0);
    outlines.push_back(std::move(steps));
    outlines.push_back(Outline({0, 0}, {{0, 10, 1e-9}, {0, 10, 5}, {0, 0, 5 + 1e-7}, {0, 0, 0}}));
    outlines.push_back(
        Outline({-5, 0}, {{0, 5, 0}, {3, 0, 0, -M_PI}, {0, -5, 0}, {12, -2, 0, M_PI / 2}}));
    outlines.push_back(Outline(
        {0, 0}, {{0, 1e6, 0}, {0, 1e6, 3}, {0, 2, 3}, {0, 2, 1e6}, {0, 0, 1e6}, {0, 0, 0}}));
    struct Family {
        tKoord dir;
        double step;
    };
    const Family families[] = {{{1, 0}, 0.25},           {{0, 1}, 0.5},
                               {{1, 1}, std::sqrt(0.5)}, {{1, -1}, std::sqrt(0.5)},
                               {{1, 1e-8}, 0.3},         {{0.3, 0.7}, 0.37}};
    int crossings = 0, lines = 0;
    for (const Outline& o : outlines)
        for (const Family& f : families)
            for (bool restrict : {false, true}) {
                const tPolyOutlineEdges edges(o.start, o.list.get());
                const double len = std::hypot(f.dir.X, f.dir.Y);
                const tKoord n{-f.dir.Y / len, f.dir.X / len};
                // Started whole steps below the origin: some lines meet vertices.
                const double back = std::round(30 / f.step) * f.step;
                tKoord a{-30 * f.dir.X - back * n.X, -30 * f.dir.Y - back * n.Y};
                tKoord b{a.X + 60 * f.dir.X, a.Y + 60 * f.dir.Y};
                if (restrict) b = {a.X + 35 * f.dir.X, a.Y + 35 * f.dir.Y};
                for (int k = 0; k < 240; ++k, ++lines) {
                    tPolyCrossings ours, fresh;
                    edges.Crossings(a, b, ours, restrict);
                    GetPolyCrossings(o.start, o.list.get(), a, b, fresh, restrict);
                    ASSERT_EQ(ours.size(), fresh.size()) << k;
                    if (!ours.empty()) {
                        EXPECT_EQ(std::memcmp(ours.data(), fresh.data(),
                                              ours.size() * sizeof(tPolyCrossing)),
                                  0)
                            << k;
                    }
                    crossings += int(ours.size());
                    // Stepped as a hatch steps its lines, with the rounding that brings.
                    a = {a.X + f.step * n.X, a.Y + f.step * n.Y};
                    b = {b.X + f.step * n.X, b.Y + f.step * n.Y};
                }
            }
    EXPECT_GT(crossings, lines);
}

GEOSGeometry* GeosPolygon(GEOSContextHandle_t h, const std::vector<tKoord>& pts) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, pts.size() + 1, 2);
    for (size_t k = 0; k <= pts.size(); ++k)
        GEOSCoordSeq_setXY_r(h, seq, k, pts[k % pts.size()].X, pts[k % pts.size()].Y);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

GEOSGeometry* GeosLine(GEOSContextHandle_t h, tKoord a, tKoord b) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, 2, 2);
    GEOSCoordSeq_setXY_r(h, seq, 0, a.X, a.Y);
    GEOSCoordSeq_setXY_r(h, seq, 1, b.X, b.Y);
    return GEOSGeom_createLineString_r(h, seq);
}

class GeosOracle : public ::testing::Test {
protected:
    void SetUp() override { h = GEOS_init_r(); }
    void TearDown() override { GEOS_finish_r(h); }
    GEOSContextHandle_t h = nullptr;
};

TEST_F(GeosOracle, PointInPolygonAgreesAwayFromTheBoundary) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> u(-11, 11);
    int compared = 0;
    for (int poly = 0; poly < 40; ++poly) {
        std::vector<tKoord> pts;
        Outline o = RandomPolygon(rng, 5 + poly % 20, pts);
        GEOSGeometry* g = GeosPolygon(h, pts);
        GEOSGeometry* boundary = GEOSBoundary_r(h, g);
        double x0, y0, x1, y1;
        PolyOutlineBounds(o.start, o.list.get(), x0, y0, x1, y1);
        for (int k = 0; k < 200; ++k) {
            const tKoord p{u(rng), u(rng)};
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(h, p.X, p.Y);
            double dist = 0;
            GEOSDistance_r(h, pt, boundary, &dist);
            const int8_t ours = PointInPolyOutline({x0 - 2, y0 - 1}, p, o.start, o.list.get());
            if (dist > 1e-3 && ours != 0) {
                EXPECT_EQ(ours == 1, GEOSContains_r(h, g, pt) == 1) << p.X << " " << p.Y;
                ++compared;
            }
            GEOSGeom_destroy_r(h, pt);
        }
        GEOSGeom_destroy_r(h, boundary);
        GEOSGeom_destroy_r(h, g);
    }
    EXPECT_GT(compared, 7000);
}

// The inside pieces between paired crossings cover what GEOS finds of the line in the polygon.
TEST_F(GeosOracle, PairedCrossingsCoverTheIntersection) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-12, 12);
    for (int poly = 0; poly < 40; ++poly) {
        std::vector<tKoord> pts;
        Outline o = RandomPolygon(rng, 5 + poly % 30, pts);
        GEOSGeometry* g = GeosPolygon(h, pts);
        for (int k = 0; k < 50; ++k) {
            const tKoord a{u(rng), u(rng)}, b{u(rng), u(rng)};
            tPolyCrossings buf;
            const int n = GetPolyCrossings(o.start, o.list.get(), a, b, buf, true);
            // Ends of the segment inside the polygon become ends of the inside pieces.
            std::vector<double> t;
            for (const auto& c : buf) t.push_back(double(c.t));
            if (PointInPolyOutline({-30, -29}, a, o.start, o.list.get()) == 1)
                t.insert(t.begin(), 0.0);
            if (PointInPolyOutline({-30, -29}, b, o.start, o.list.get()) == 1) t.push_back(1.0);
            ASSERT_EQ(t.size() % 2, 0u) << n;
            double ours = 0;
            for (size_t i = 0; i + 1 < t.size(); i += 2)
                ours += (t[i + 1] - t[i]) * std::hypot(b.X - a.X, b.Y - a.Y);
            GEOSGeometry* line = GeosLine(h, a, b);
            GEOSGeometry* cut = GEOSIntersection_r(h, line, g);
            double theirs = 0;
            GEOSLength_r(h, cut, &theirs);
            EXPECT_NEAR(ours, theirs, 1e-6);
            GEOSGeom_destroy_r(h, cut);
            GEOSGeom_destroy_r(h, line);
        }
        GEOSGeom_destroy_r(h, g);
    }
}

}  // namespace
