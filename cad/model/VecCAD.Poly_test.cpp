/*
 * Runs small polygon records through tVecCAD and checks the simple entities that come out.
 * MakePoly fills a record, SplitPoly or SplitPolyOutline cuts it up, and Drain hands back the
 * result for comparison. Entities are compared by position, so the tests fix the order of output
 * as well as its content. They cover edge patterns, the edge switches, marked points, arcs, a
 * record without points, and hatching that comes after the outline.
 */
#include "cad/model/VecCAD.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cad/model/test_SplitFixtures.h"

namespace {

// One expected line in the order typ, pattern, start, end, so that the tables below can use plain
// brace lists.
struct tSeg {
    uint8_t typ, pat;
    double x0, y0, x1, y1;
};

void ExpectSegs(const std::vector<tCadRealEnt>& got, const std::vector<tSeg>& want) {
    // The sizes must match before the loop indexes both vectors. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].typ, want[i].typ);
        EXPECT_EQ(got[i].pat, want[i].pat);
        EXPECT_NEAR(got[i].p0.X, want[i].x0, 1e-9);
        EXPECT_NEAR(got[i].p0.Y, want[i].y0, 1e-9);
        EXPECT_NEAR(got[i].p1.X, want[i].x1, 1e-9);
        EXPECT_NEAR(got[i].p1.Y, want[i].y1, 1e-9);
    }
}

}  // namespace

TEST(PolyOutline, EdgePatternsAndSwitches) {
    // secondKind is the kind of the second point and so affects only the edge from (10,0) to
    // (10,10). The other three edges have kind 0 and act as a control.
    struct Case {
        const char* name;
        uint8_t pat;
        bool outline, runEdges, ohnerand, forced;
        uint8_t secondKind;
        std::vector<tSeg> want;
    };
    // A stored pattern 0 becomes 3 on a bordered polygon, which lets kind 8 show as 7 and kind 13
    // as 2. In the forced case the pattern is 8, so kind 11 has no effect on its edge.
    const std::vector<Case> cases = {
        {"border",
         0,
         true,
         true,
         false,
         false,
         0,
         {{0, 3, 0, 0, 10, 0}, {0, 3, 10, 0, 10, 10}, {0, 3, 10, 10, 0, 10}, {0, 3, 0, 10, 0, 0}}},
        {"record pattern",
         5,
         true,
         true,
         false,
         false,
         0,
         {{0, 5, 0, 0, 10, 0}, {0, 5, 10, 0, 10, 10}, {0, 5, 10, 10, 0, 10}, {0, 5, 0, 10, 0, 0}}},
        {"kind 8 edge",
         0,
         true,
         true,
         false,
         false,
         8,
         {{0, 3, 0, 0, 10, 0}, {0, 7, 10, 0, 10, 10}, {0, 3, 10, 10, 0, 10}, {0, 3, 0, 10, 0, 0}}},
        {"kind 13 edge",
         0,
         true,
         true,
         false,
         false,
         13,
         {{0, 3, 0, 0, 10, 0}, {0, 2, 10, 0, 10, 10}, {0, 3, 10, 10, 0, 10}, {0, 3, 0, 10, 0, 0}}},
        {"no border", 0, true, true, true, false, 0, {}},
        {"forced",
         0,
         true,
         true,
         true,
         true,
         11,
         {{0, 8, 0, 0, 10, 0}, {0, 8, 10, 0, 10, 10}, {0, 8, 10, 10, 0, 10}, {0, 8, 0, 10, 0, 0}}},
        {"no edges", 0, false, false, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tOwnedExtra p;
        // The start point is not in the list: four points give four edges, the last leading back
        // to (0,0).
        MakePoly(p, {0, 0},
                 {{0, 10, 0, 0}, {c.secondKind, 10, 10, 0}, {0, 0, 10, 0}, {0, 0, 0, 0}});
        p.e.pat = c.pat;
        p.e.ohnerand = c.ohnerand;
        tVecCAD v(QStringLiteral("T"));
        v.SetOptions(false, false, false, false, c.outline, c.runEdges);
        v.SplitPoly(p.e, c.forced, false, true);
        ExpectSegs(Drain(v), c.want);
    }
}

TEST(PolyOutline, MarkedPointsRunsArcsAndEmptyLists) {
    // The blocks below share this splitter, so options set in one stay in force until the next
    // SetOptions call.
    tVecCAD v(QStringLiteral("T"));
    // Default switches: the edge before a marked point is drawn twice as long, the edges at
    // the marked point are left out; a zero-length edge draws nothing.
    {
        tOwnedExtra p;
        // The point (10,0) before the marked one moves out to (20,0). The edge from (10,10) to
        // (0,10) follows the marked point and is dropped, and the repeated (0,10) has no length.
        MakePoly(p, {0, 0},
                 {{0, 10, 0, 0}, {5, 10, 10, 0}, {0, 0, 10, 0}, {0, 0, 10, 0}, {0, 0, 0, 0}});
        v.SplitPoly(p.e, false, false, true);
        ExpectSegs(Drain(v), {{0, 3, 0, 0, 20, 0}, {0, 3, 0, 10, 0, 0}});
    }
    // Only run edges: the edges between a marked point and the marked point back at the run
    // start are drawn, nothing else; marked corners are kept.
    {
        tOwnedExtra p;
        // The run opens with the pen at (10,0) and closes when the fourth point returns there.
        // Only the edge from (10,10) to (0,10) lies between the two marked points.
        MakePoly(p, {0, 0},
                 {{0, 10, 0, 0}, {5, 10, 10, 0}, {0, 0, 10, 0}, {5, 10, 0, 0}, {0, 0, 0, 0}});
        v.SetOptions(false, false, false, false, false, true);
        v.SplitPoly(p.e, false, false, true);
        ExpectSegs(Drain(v), {{0, 3, 10, 10, 0, 10}});
        // All switches on: the marked points draw lines of pattern 6 themselves.
        v.SetOptions(false, false, true, false, true, true);
        v.SplitPoly(p.e, false, false, true);
        ExpectSegs(Drain(v), {{0, 3, 0, 0, 10, 0},
                              {0, 6, 10, 0, 10, 10},
                              {0, 3, 10, 10, 0, 10},
                              {0, 6, 0, 10, 10, 0},
                              {0, 3, 10, 0, 0, 0}});
    }
    // Arcs go straight into the buffer: centre, start, swept angle; the walk goes on from the
    // turned point.
    {
        tOwnedExtra p;
        // The pen starts at (10,0) and turns a quarter about the origin to (0,-10), where the
        // following line must begin.
        MakePoly(p, {10, 0}, {{12, 0, 0, M_PI / 2}, {0, 10, 0, 0}}, EXTRA_OUTLINE);
        p.e.pat = 4;
        v.SetOptions(false, false, false, false, true, true);
        v.SplitPolyOutline(p.e, 9, 2, 1);
        const auto got = Drain(v);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].typ, CAD_ARC);
        // Kind 12 gives the arc pattern 0 although the record holds 4; the straight edge does take
        // the 4.
        EXPECT_EQ(got[0].pat, 0);
        EXPECT_DOUBLE_EQ(double(got[0].winkel), M_PI / 2);
        EXPECT_EQ(got[1].pat, 4);
        EXPECT_NEAR(got[1].p0.X, 0, 1e-9);
        EXPECT_NEAR(got[1].p0.Y, -10, 1e-9);
        EXPECT_EQ(int(got[1].ms), 9);
        EXPECT_EQ(int(got[1].block), 2);
    }
    // No point list: done at once.
    tCadExtraEnt none{};
    none.typ = EXTRA_POLY;
    // Even with every flag on nothing is produced, because the point list is looked up before any
    // outline or hatching.
    v.SplitPoly(none, true, true, true);
    EXPECT_TRUE(v.IsEmpty());
}

TEST(PolyOutline, FillFollowsTheOutline) {
    tOwnedExtra p;
    MakePoly(p, {0, 0}, {{0, 100, 0, 0}, {0, 100, 50, 0}, {0, 0, 50, 0}, {0, 0, 0, 0}});
    p.e.filltype = 5;
    p.e.filldist = 10;
    tVecCAD v(QStringLiteral("T"));
    v.SplitPoly(p.e, false, true, true);
    const auto got = Drain(v);
    // The rectangle has four edges, so anything beyond four entities comes from the hatching,
    // whose start points must stay within X 0 to 100.
    ASSERT_GT(got.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].pat, 3);
    for (size_t i = 4; i < got.size(); ++i) {
        EXPECT_GE(double(got[i].p0.X), -1e-9);
        EXPECT_LE(double(got[i].p0.X), 100 + 1e-9);
    }
}
