/*
 * Checks edge records, scans and zones on outlines worked out by hand, then on random ones.
 * InfoPolygon makes the extra and owns its lists; a test runs BuildPolyInfo on its record, after
 * which Info() returns the list unpacked and Zones() picks out the rectangles. Expected values are
 * in the flipped system, so a drawing height of 5 appears as -5. The random polygons are judged in
 * two ways: GEOS confirms that zones lie inside the outline and apart from each other, and the
 * hatcher must give equal results with and without them.
 */
#include <geos_c.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "cad/model/CAD.Hatch.h"
#include "cad/model/CAD.PolyInfo.h"
#include "cad/model/CadHandleTable.h"
#include "storage/files/OpenArray.h"

namespace {

// A POLYINFO record unpacked, so that test macros may bind to its fields.
struct Info {
    int kind;
    double minX, maxX, minY, maxY, X0, Y0, X1, Y1, dXdY;
};

// One outline record in drawing coordinates. For an arc kind, x and y are the centre and angle is
// the sweep; the arc starts where the previous record ended.
struct Pt {
    uint8_t kind;
    double x, y, angle;
};

// A polygon extra with the start point and outline records given; frees its lists.
struct InfoPolygon {
    tCadExtraEnt e;
    InfoPolygon(tKoord start, const std::vector<Pt>& pts) {
        // Leaves every handle at 0, so a test can tell whether BuildPolyInfo has set pinfo.
        std::memset(&e, 0, sizeof e);
        e.typ = EXTRA_POLY;
        e.startp = start;
        // The record size has to equal sizeof(tPolyPoint), one byte and three doubles, or
        // BuildPolyInfo takes the list for unusable and stops early.
        auto list = std::make_unique<tOpenArray>(25, QStringLiteral("POLY"));
        for (const Pt& p : pts) {
            tPolyPoint r{p.kind, p.x, p.y, p.angle};
            list->AddEnt(&r);
        }
        e.anzp = int32_t(pts.size());
        e.poly = CadHandles::Add(std::move(list));
    }
    // Closed straight outline through the points, starting at the first.
    explicit InfoPolygon(const std::vector<tKoord>& pts)
        : InfoPolygon(pts.front(), Straight(pts)) {}
    ~InfoPolygon() { ReleaseExtraHandles(e); }
    InfoPolygon(const InfoPolygon&) = delete;
    InfoPolygon& operator=(const InfoPolygon&) = delete;

    // The first point is left to startp, and the index wraps round so that the last record leads
    // back to it. Four points thus give four records, the fourth being the closing edge.
    static std::vector<Pt> Straight(const std::vector<tKoord>& pts) {
        std::vector<Pt> out;
        for (size_t k = 1; k <= pts.size(); ++k)
            out.push_back({0, pts[k % pts.size()].X, pts[k % pts.size()].Y, 0});
        return out;
    }
    // An unresolved handle and an empty list both give an empty result, so a test that cares about
    // the difference must look at pinfo itself. The type is written ::Info because the method's
    // name hides it.
    std::vector<::Info> Info() const {
        std::vector<::Info> out;
        const tOpenArray* list = CadHandles::Get<tOpenArray>(e.pinfo);
        if (list == nullptr) return out;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions can only be used in
        // functions returning void.
        EXPECT_EQ(list->GetRecSize(), 73);
        EXPECT_EQ(list->GetName(), QStringLiteral("POLYINFO"));
        for (int n = 1; n <= list->GetSize(); ++n) {
            tPolyInfoRec r;
            list->GetEnt(n, &r);
            out.push_back({r.kind, r.minX, r.maxX, r.minY, r.maxY, r.X0, r.Y0, r.X1, r.Y1, r.dXdY});
        }
        return out;
    }
};

struct Box {
    double x0, y0, x1, y1;
};

// Keeps the list's order, in which zones stand as they were made. The heights remain y', with y0
// the smaller.
std::vector<Box> Zones(const std::vector<Info>& info) {
    std::vector<Box> out;
    for (const auto& r : info)
        if (r.kind == kPolyInfoZone) out.push_back({r.X0, r.Y0, r.X1, r.Y1});
    return out;
}

void ExpectBox(const Box& b, double x0, double y0, double x1, double y1) {
    EXPECT_NEAR(b.x0, x0, 1e-12);
    EXPECT_NEAR(b.y0, y0, 1e-12);
    EXPECT_NEAR(b.x1, x1, 1e-12);
    EXPECT_NEAR(b.y1, y1, 1e-12);
}

const std::vector<tKoord> kInfoRect{{0, 0}, {10, 0}, {10, 5}, {0, 5}};
// Two arms, x 0 to 4 and 6 to 10, on a base 2 high. Flipped, the base covers -2 to 0 and the arms
// -5 to -2.
const std::vector<tKoord> kU{{0, 0}, {10, 0}, {10, 5}, {6, 5}, {6, 2}, {4, 2}, {4, 5}, {0, 5}};

TEST(PolyInfo, RectangleEdgesAndBox) {
    InfoPolygon p(kInfoRect);
    BuildPolyInfo(p.e, false);
    const auto info = p.Info();
    ASSERT_EQ(info.size(), 2u);  // the horizontal sides give no record
    EXPECT_EQ(int(info[0].kind), 0);
    EXPECT_EQ(info[0].X0, 10);
    EXPECT_EQ(info[0].Y0, -5);
    EXPECT_EQ(info[0].Y1, 0);
    EXPECT_EQ(info[0].dXdY, 0);
    EXPECT_EQ(info[1].minX, 0);
    EXPECT_EQ(double(p.e.minx), 0);
    EXPECT_EQ(double(p.e.miny), -5);
    EXPECT_EQ(double(p.e.maxx), 10);
    EXPECT_EQ(double(p.e.maxy), 0);

    tPolyCrossings scan;
    const tOpenArray& list = *CadHandles::Get<tOpenArray>(p.e.pinfo);
    ASSERT_EQ(ScanPolyInfo(list, scan, -2.5), 2);
    EXPECT_EQ(double(scan[0].t), 0);
    // Record 1 is the right side, which the outline reaches first, but the scan sorts by x and so
    // puts record 2 in front.
    EXPECT_EQ(int(scan[0].edge), 2);
    EXPECT_EQ(double(scan[1].t), 10);
    EXPECT_EQ(ScanPolyInfo(list, scan, 0.5), 0);
    EXPECT_EQ(ScanPolyInfo(list, scan, 0), 2);  // ends count
}

TEST(PolyInfo, SlantedEdgeScanAndEqualCrossings) {
    // Triangle: the apex is crossed by both edges at one x; the later record comes first.
    InfoPolygon p({{0, 0}, {10, 0}, {5, 10}});
    BuildPolyInfo(p.e, false);
    const auto info = p.Info();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_NEAR(info[0].dXdY, 0.5, 1e-15);  // (5 - 10) / (-10 - 0)
    tPolyCrossings scan;
    const tOpenArray& list = *CadHandles::Get<tOpenArray>(p.e.pinfo);
    ASSERT_EQ(ScanPolyInfo(list, scan, -5), 2);
    EXPECT_NEAR(double(scan[0].t), 2.5, 1e-12);
    EXPECT_NEAR(double(scan[1].t), 7.5, 1e-12);
    ASSERT_EQ(ScanPolyInfo(list, scan, -10), 2);
    EXPECT_EQ(int(scan[0].edge), 2);
    EXPECT_EQ(int(scan[1].edge), 1);
}

TEST(PolyInfo, RectangleZone) {
    InfoPolygon p(kInfoRect);
    BuildPolyInfo(p.e, true);
    const auto info = p.Info();
    // The zone takes the full height of both sides, which are then used up and deleted, leaving
    // the zone as the only record.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(int(info[0].kind), 9);
    ExpectBox(Zones(info)[0], 0, -5, 10, 0);
    ASSERT_EQ(int(p.e.anzign), 1);
    const tPolyIgnore ignore = p.e.ignore;
    EXPECT_EQ(double(ignore.e[0].von), -5);
    EXPECT_EQ(double(ignore.e[0].bis), 0);
}

TEST(PolyInfo, UShapeZonesInOrder) {
    InfoPolygon p(kU);
    BuildPolyInfo(p.e, true);
    const auto info = p.Info();
    ASSERT_EQ(info.size(), 3u);  // no edge is left
    const auto z = Zones(info);
    ASSERT_EQ(z.size(), 3u);
    // The right side, x = 10, comes first in the list and pairs with x = 6 at crossings 3 and 4.
    // Its remainder from -2 to 0 then pairs with the left side across the whole base, and what is
    // left of the left side pairs with x = 4.
    ExpectBox(z[0], 6, -5, 10, -2);
    ExpectBox(z[1], 0, -2, 10, 0);
    ExpectBox(z[2], 0, -5, 4, -2);
    ASSERT_EQ(int(p.e.anzign), 2);  // the right arm's zone is covered by the left arm's edge
    const tPolyIgnore ignore = p.e.ignore;
    EXPECT_EQ(double(ignore.e[0].von), -2);
    EXPECT_EQ(double(ignore.e[0].bis), 0);
    EXPECT_EQ(double(ignore.e[1].von), -5);
    EXPECT_EQ(double(ignore.e[1].bis), -2);
}

TEST(PolyInfo, NotchEdgesAdjacentAtEvenPositionFormNoZone) {
    // The edges of the notch (x 4 and 6) come first; they bound the gap between the arms.
    InfoPolygon p({{6, 5}, {6, 2}, {4, 2}, {4, 5}, {0, 5}, {0, 0}, {10, 0}, {10, 5}});
    BuildPolyInfo(p.e, true);
    const auto z = Zones(p.Info());
    ASSERT_FALSE(z.empty());
    // At y' = -3.5 the crossings are 0, 4, 6 and 10, so the notch edges hold positions 2 and 3. No
    // box may contain the point (5, -3.5) between them.
    for (const Box& b : z) EXPECT_FALSE(b.x0 < 5 && 5 < b.x1 && b.y0 < -3.5 && -3.5 < b.y1);
}

TEST(PolyInfo, FullCircleArc) {
    // One arc record about (0, 0) from (5, 0) through the whole turn.
    InfoPolygon p({5, 0}, {{3, 0, 0, -2 * M_PI}});
    BuildPolyInfo(p.e, true);
    const auto info = p.Info();
    // Zones were asked for, but an arc is never a vertical edge, so its record stays untouched.
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(int(info[0].kind), 3);
    EXPECT_GE(info[0].X1, 0);
    EXPECT_LT(info[0].X1, 2 * M_PI);
    // The start angle 0 less the flipped sweep of 2π is negative and is lifted back to 0, so the
    // range runs from 0 to 2π instead of collapsing.
    EXPECT_NEAR(info[0].Y1 - info[0].X1, 2 * M_PI, 1e-12);
    EXPECT_NEAR(info[0].dXdY, 5, 1e-12);
    EXPECT_NEAR(double(p.e.minx), -5, 1e-9);
    EXPECT_NEAR(double(p.e.maxy), 5, 1e-9);
    tPolyCrossings scan;
    const tOpenArray& list = *CadHandles::Get<tOpenArray>(p.e.pinfo);
    ASSERT_EQ(ScanPolyInfo(list, scan, 3), 2);
    EXPECT_NEAR(double(scan[0].t), -4, 1e-12);
    EXPECT_NEAR(double(scan[1].t), 4, 1e-12);
}

TEST(PolyInfo, HalfCircleScanKeepsItsSide) {
    // Arc from (5, 0) about the origin to (-5, 0) through the upper half (y > 0), then the
    // diameter back. Flipped, the arc lies at y' < 0.
    InfoPolygon p({5, 0}, {{3, 0, 0, -M_PI}, {0, 5, 0, 0}});
    BuildPolyInfo(p.e, false);
    const tOpenArray& list = *CadHandles::Get<tOpenArray>(p.e.pinfo);
    tPolyCrossings scan;
    // Both crossings belong to the arc, at x = -4 and 4; the diameter is horizontal and has no
    // record.
    EXPECT_EQ(ScanPolyInfo(list, scan, -3), 2);
    EXPECT_EQ(ScanPolyInfo(list, scan, 3), 0);
    EXPECT_NEAR(double(p.e.miny), -5, 1e-9);
    EXPECT_NEAR(double(p.e.maxy), 0, 1e-9);
}

TEST(PolyInfo, EmptyOutlineLeavesTheRecord) {
    InfoPolygon p({1, 2}, {});
    // Marker values: a build that went past the empty outline would overwrite the box and set
    // anzign to 0.
    p.e.minx = 7;
    p.e.anzign = 3;
    BuildPolyInfo(p.e, true);
    ASSERT_NE(p.e.pinfo, 0u);
    EXPECT_TRUE(p.Info().empty());
    EXPECT_EQ(double(p.e.minx), 7);
    EXPECT_EQ(int(p.e.anzign), 3);
}

TEST(PolyInfo, MoreThanTenZonesKeepTenIgnorePairs) {
    // A staircase: each step is a zone of its own height range.
    std::vector<tKoord> pts{{0, 0}, {13, 0}};
    // Step k contributes a vertical edge at x = 14 - k from height k - 1 to k. Each of the twelve
    // can pair with the left side at x = 0, which loses one unit of height per zone.
    for (int k = 1; k <= 12; ++k) {
        pts.push_back({14.0 - k, double(k)});
        pts.push_back({13.0 - k, double(k)});
    }
    // The last step's inner corner (1, 12) gives way to (0, 12), so that the top edge runs through
    // to the left side.
    pts.pop_back();
    pts.push_back({0, 12});
    InfoPolygon p(pts);
    BuildPolyInfo(p.e, true);
    EXPECT_GT(Zones(p.Info()).size(), 10u);
    EXPECT_EQ(int(p.e.anzign), 10);
}

TEST(PolyInfo, BadNumbersEnd) {
    const double nan = std::nan(""), inf = INFINITY;
    // Nothing is asserted about the result; the test passes when building and scanning come to an
    // end with each of these values.
    for (double bad : {nan, inf, -inf, 1e308}) {
        InfoPolygon p({{0, 0}, {bad, 0}, {bad, bad}, {0, 10}, {3, 10}, {3, 4}});
        BuildPolyInfo(p.e, true);
        tPolyCrossings scan;
        ScanPolyInfo(*CadHandles::Get<tOpenArray>(p.e.pinfo), scan, bad);
    }
}

// ---- Oracle: random rectilinear polygons ---------------------------------------------------

GEOSGeometry* InfoGeosPolygon(GEOSContextHandle_t h, const std::vector<tKoord>& pts) {
    // GEOS wants a closed ring, hence one point more than the outline has, the first repeated at
    // the end.
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, pts.size() + 1, 2);
    for (size_t k = 0; k <= pts.size(); ++k)
        GEOSCoordSeq_setXY_r(h, seq, k, pts[k % pts.size()].X, pts[k % pts.size()].Y);
    // The ring takes over the sequence and the polygon takes over the ring, so callers destroy
    // only the polygon.
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

// Bars over x with random bottoms and tops: a simple polygon of vertical and horizontal edges.
std::vector<tKoord> RandomBars(std::mt19937& rng, int bars) {
    // Heights of at least 1 put every bottom at -1 or lower and every top at 1 or higher, so
    // neighbouring bars always share the strip between and the outline cannot cross itself.
    std::uniform_int_distribution<int> width(1, 4), height(1, 8);
    std::vector<double> xs{0};
    std::vector<double> lows, highs;
    for (int k = 0; k < bars; ++k) {
        xs.push_back(xs.back() + width(rng));
        lows.push_back(-height(rng));
        highs.push_back(height(rng));
    }
    std::vector<tKoord> pts;
    // Bottoms run left to right and tops come back right to left. Equal neighbouring heights
    // repeat a point, and BuildEdges drops the resulting edge of no length like a horizontal one.
    for (int k = 0; k < bars; ++k) {
        pts.push_back({xs[k], lows[k]});
        pts.push_back({xs[k + 1], lows[k]});
    }
    for (int k = bars - 1; k >= 0; --k) {
        pts.push_back({xs[k + 1], highs[k]});
        pts.push_back({xs[k], highs[k]});
    }
    return pts;
}

TEST(PolyInfo, ZonesLieInsideAndApartAgainstGeos) {
    GEOSContextHandle_t h = GEOS_init_r();
    std::mt19937 rng(19);
    int zonesSeen = 0;
    for (int round = 0; round < 60; ++round) {
        // The rounds go through 2 to 10 bars, with new random sizes each time.
        const auto pts = RandomBars(rng, 2 + round % 9);
        InfoPolygon p(pts);
        BuildPolyInfo(p.e, true);
        const auto zones = Zones(p.Info());
        zonesSeen += int(zones.size());
        GEOSGeometry* g = InfoGeosPolygon(h, pts);
        std::vector<GEOSGeometry*> boxes;
        for (const Box& z : zones) {
            // Back to drawing coordinates, shrunk a little off the shared borders.
            const double e = 1e-7;
            // Negating swaps the ends: a zone from y' = -5 to -2 covers drawing heights 2 to 5, so
            // -y1 is its bottom.
            boxes.push_back(InfoGeosPolygon(h, {{z.x0 + e, -z.y1 + e},
                                                {z.x1 - e, -z.y1 + e},
                                                {z.x1 - e, -z.y0 - e},
                                                {z.x0 + e, -z.y0 - e}}));
            EXPECT_EQ(GEOSContains_r(h, g, boxes.back()), 1) << round;
        }
        for (size_t a = 0; a < boxes.size(); ++a)
            for (size_t b = a + 1; b < boxes.size(); ++b)
                EXPECT_EQ(GEOSIntersects_r(h, boxes[a], boxes[b]), 0) << round;
        for (GEOSGeometry* b : boxes) GEOSGeom_destroy_r(h, b);
        GEOSGeom_destroy_r(h, g);
    }
    // Without zones the loops above would check nothing and still pass.
    EXPECT_GT(zonesSeen, 100);
    GEOS_finish_r(h);
}

// The hatcher draws a stroke inside a zone unclipped: zones must not change what it draws.
TEST(PolyInfo, HatchIsTheSameWithZones) {
    std::mt19937 rng(7);
    for (int type : {3, 5, 6, 7, 10, 24, 27, 28}) {
        InfoPolygon plain(RandomBars(rng, 6));
        plain.e.filltype = int16_t(type);
        // Off the integer grid of the outline: a dot on the outline may go either way.
        plain.e.filldist = 1.37;
        // A plain copy of the record: both extras refer to the same outline list, and only pinfo
        // will differ.
        tCadExtraEnt zoned = plain.e;
        BuildPolyInfo(zoned, true);
        tOpenArray a(sizeof(tCadRealEnt), QStringLiteral("A")), b(sizeof(tCadRealEnt), "B");
        HatchPolyExtra(plain.e, a);
        HatchPolyExtra(zoned, b);
        // Only the list made for the copy is released here. The shared outline belongs to plain,
        // whose destructor frees it.
        CadHandles::Release(zoned.pinfo);
        ASSERT_EQ(a.GetSize(), b.GetSize()) << type;
        // Two empty results would compare equal, so each fill type must really draw something.
        ASSERT_GT(a.GetSize(), 0) << type;
        // Entities are compared index by index, so zones may not change the drawing order either.
        for (int n = 1; n <= a.GetSize(); ++n) {
            tCadRealEnt x, y;
            a.GetEnt(n, &x);
            b.GetEnt(n, &y);
            EXPECT_EQ(int(x.typ), int(y.typ));
            EXPECT_NEAR(double(x.p0.X), double(y.p0.X), 1e-9) << type << " " << n;
            EXPECT_NEAR(double(x.p0.Y), double(y.p0.Y), 1e-9) << type << " " << n;
        }
    }
}

}  // namespace
