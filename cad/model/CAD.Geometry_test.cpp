/*
 * Pins down the tolerances, edge cases and sign conventions of the plane geometry routines. Fixed
 * cases compare results with figures worked out by hand, while two tests draw seeded random arcs
 * and corners and check geometric identities instead. NaN, infinite and zero-length inputs appear
 * too, where a refusal is expected rather than a garbage point. Each test stands alone and shares
 * only the constants for NaN and infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "cad/model/CAD.Geometry.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PlaneGeometry, SegmentParameters) {
    // The tolerance past either end is 1e-4 and the limit itself still passes: -0.0001 is on the
    // segment, -0.00011 is not.
    EXPECT_TRUE(IsParamOnSegment(-0.0001));
    EXPECT_TRUE(IsParamOnSegment(1.0001));
    EXPECT_FALSE(IsParamOnSegment(-0.00011));
    EXPECT_FALSE(IsParamOnSegment(kNaN));
    EXPECT_FALSE(IsParamAtSegmentEnd(0.0001));
    EXPECT_TRUE(IsParamAtSegmentEnd(0.99995));
    EXPECT_DOUBLE_EQ(GetSegmentParam({0, 5}, {0, 0}, {0, 10}), 0.5);  // vertical: on y
    EXPECT_DOUBLE_EQ(GetSegmentParam({3, 99}, {0, 0}, {6, 1}), 0.5);  // on x, off the line
    // A zero-length segment has no parameter. The result -1 lies far enough outside 0..1 for
    // IsParamOnSegment to reject it.
    EXPECT_EQ(GetSegmentParam({1, 1}, {2, 2}, {2, 2}), -1.0);
    // The box tolerance is a length, not a parameter, and lies between 1e-5 and 1e-4.
    EXPECT_TRUE(IsInSegmentBox({10.00001, 0}, {0, 0}, {10, 0}));
    EXPECT_FALSE(IsInSegmentBox({10.0001, 0}, {0, 0}, {10, 0}));
}

TEST(PlaneGeometry, IntersectLines) {
    tKoord X{};
    ASSERT_TRUE(IntersectLines({0, 0}, {10, 10}, {0, 10}, {10, 0}, false, X));
    EXPECT_NEAR(X.X, 5, 1e-12);
    EXPECT_NEAR(X.Y, 5, 1e-12);
    // Coinciding lines count as a crossing only when the flag is true; the result is then the
    // first point passed in, (1, 3).
    EXPECT_TRUE(IntersectLines({1, 3}, {5, 3}, {7, 3}, {9, 3}, true, X));
    EXPECT_EQ(X.X, 1);
    EXPECT_FALSE(IntersectLines({1, 3}, {5, 3}, {7, 3}, {9, 3}, false, X));
    // The directions (1, 1) and (1, 1.0005) have a cross product of 0.0005, which still counts as
    // parallel.
    EXPECT_FALSE(IntersectLines({0, 0}, {1, 1}, {0, 1}, {1, 2.0005}, false, X));  // parallel
    EXPECT_FALSE(IntersectLines({kNaN, 0}, {1, 1}, {0, 1}, {1, 0}, false, X));
    // An infinite point gives no usable crossing: either none or one that no parameter test
    // accepts.
    if (IntersectLines({kInf, 0}, {1, 1}, {0, 1}, {1, 0}, true, X)) {
        EXPECT_FALSE(IsParamOnSegment(GetSegmentParam(X, {kInf, 0}, {1, 1})));
    }
}

TEST(PlaneGeometry, ProjectExtendOffset) {
    tKoord L1{0, 0};
    // The foot of the perpendicular overwrites the first line point, so L1 is input and output at
    // once.
    ASSERT_TRUE(ProjectKoordOnLine({3, 4}, L1, {10, 0}));
    EXPECT_NEAR(L1.X, 3, 1e-12);
    EXPECT_NEAR(L1.Y, 0, 1e-12);
    tKoord same{1, 1};
    // A base line only 0.001 long is refused, and the point passed by reference keeps its value.
    EXPECT_FALSE(ProjectKoordOnLine({3, 4}, same, {1, 1.001}));
    EXPECT_EQ(same.Y, 1);
    tKoord B{3, 4};
    // B starts at distance 5 from the fixed end, so +5 doubles it to (6, 8). The later -20 turns
    // length 10 into -10, hence (-6, -8).
    ExtendSegment({0, 0}, B, 5);
    EXPECT_NEAR(B.X, 6, 1e-12);
    EXPECT_NEAR(B.Y, 8, 1e-12);
    ExtendSegment({0, 0}, B, -20);  // passes to the other side
    EXPECT_NEAR(B.X, -6, 1e-12);
    // A positive distance shifts to the left of the direction of travel. For (0, 0) to (3, 4) with
    // distance 5 the left normal is (-4, 3), which moves the end to (-1, 7).
    struct {
        tPLine src;
        double dist;
        tPLine dst;
    } cases[] = {
        {{{0, 0}, {0, 10}}, 1, {{-1, 0}, {-1, 10}}}, {{{0, 10}, {0, 0}}, 1, {{1, 10}, {1, 0}}},
        {{{0, 0}, {10, 0}}, 1, {{0, 1}, {10, 1}}},   {{{10, 0}, {0, 0}}, 1, {{10, -1}, {0, -1}}},
        {{{0, 0}, {3, 4}}, 5, {{-4, 3}, {-1, 7}}},   {{{0, 0}, {3, 4}}, 0, {{0, 0}, {3, 4}}},
    };
    for (const auto& c : cases) {
        tPLine dst{};
        OffsetLine(c.src, dst, c.dist);
        EXPECT_NEAR(dst.p0.X, c.dst.p0.X, 1e-12);
        EXPECT_NEAR(dst.p0.Y, c.dst.p0.Y, 1e-12);
        EXPECT_NEAR(dst.p1.X, c.dst.p1.X, 1e-12);
        EXPECT_NEAR(dst.p1.Y, c.dst.p1.Y, 1e-12);
    }
}

TEST(PlaneGeometry, CircleCrossings) {
    tCrossPoint c[2];
    // A tangent line gives two equal crossings, also with a slightly negative discriminant.
    ASSERT_EQ(IntersectCircleLine({0, 0}, {-5, 1}, {5, 1}, c, false, 1), 2);
    EXPECT_NEAR(c[0].X, 0, 1e-9);
    EXPECT_NEAR(c[1].X, 0, 1e-9);
    EXPECT_NEAR(c[0].Angle, M_PI / 2, 1e-9);
    // Discriminant A = u^2 (r^2 - 1) for this line: u = -10.
    EXPECT_EQ(IntersectCircleLine({0, 0}, {-5, 1}, {5, 1}, c, false, std::sqrt(1 - 0.0005 / 100)),
              2);
    // Here the discriminant is 100 * -0.00002 = -0.002 and the line misses, while -0.0005 above
    // still counts as tangent. The limit lies between the two.
    EXPECT_EQ(IntersectCircleLine({0, 0}, {-5, 1}, {5, 1}, c, false, std::sqrt(1 - 0.002 / 100)),
              0);
    // Restricted: only the second crossing lies on the segment and moves to element 0.
    ASSERT_EQ(IntersectCircleLine({0, 0}, {-5, 0}, {0, 0}, c, true, 2), 1);
    // On this segment x = -5 + 5t, so the crossing at -2 has t = 0.6 and the one at +2 has t =
    // 1.4, which is dropped.
    EXPECT_NEAR(c[0].X, -2, 1e-9);
    EXPECT_EQ(IntersectCircleLine({0, 0}, {1, 1}, {1, 1}, c, false, 2), 0);
    EXPECT_EQ(IntersectCircleLine({0, 0}, {kNaN, 1}, {1, 1}, c, false, 2), 0);
    // Steep line solved for y.
    ASSERT_EQ(IntersectCircleLine({0, 0}, {1, -5}, {1, 5}, c, false, 2), 2);
    // The absolute value leaves open which of the two crossings, y = +√3 or -√3, comes first.
    EXPECT_NEAR(std::fabs(c[0].Y), std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(c[0].X, 1, 1e-9);
}

TEST(PlaneGeometry, ArcRangesAndCrossings) {
    double s = 0, e = 0;
    GetArcAngleRange({0, 0}, {0, 1}, s, e, M_PI / 2);  // P is the end
    EXPECT_NEAR(s, 0, 1e-12);
    EXPECT_NEAR(e, M_PI / 2, 1e-12);
    // With a negative sweep the angle of P becomes the start of the range instead of its end, so
    // the range still runs upwards.
    GetArcAngleRange({0, 0}, {1, 0}, s, e, -M_PI / 2);
    EXPECT_NEAR(s, 0, 1e-12);
    GetArcAngleRange({0, 0}, {1, 0}, s, e, M_PI / 2);  // start below 0 gets 2π
    EXPECT_NEAR(s, 1.5 * M_PI, 1e-12);
    EXPECT_NEAR(e, 2 * M_PI, 1e-12);
    double a = 0.1;
    // The angle is passed by reference and shifted by a full turn to meet the range: 0.1 becomes
    // about 6.383, inside 6.0..6.5.
    EXPECT_TRUE(IsAngleInRange(a, 0.05, 6.0, 6.5));
    EXPECT_NEAR(a, 0.1 + 2 * M_PI, 1e-12);
    // The angle is set again because the test changes it, and it does so even when the answer is
    // false.
    a = 3;
    EXPECT_FALSE(IsAngleInRange(a, 0.05, 0, 1));
    EXPECT_NEAR(a, 3 - 2 * M_PI, 1e-12);
    tCrossPoint c[2];
    // Quarter arc in the first quadrant; the horizontal line y = 0.5 crosses it once.
    ASSERT_EQ(IntersectArcLine({0, 0}, {0, 1}, {-5, 0.5}, {5, 0.5}, M_PI / 2, false, c), 1);
    EXPECT_NEAR(c[0].X, std::sqrt(0.75), 1e-9);
    EXPECT_EQ(IntersectArcLineTol({0, 0}, {0, 1}, {-5, 0.5}, {5, 0.5}, M_PI / 2, false, c, 0), 1);
}

TEST(PlaneGeometry, ArcBoundsContainAndTouchTheArc) {
    // A fixed seed makes a failing arc reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ang(-M_PI, 2 * M_PI), sweep(0.01, 2 * M_PI);
    for (int n = 0; n < 200; ++n) {
        const double a1 = ang(rng), a2 = a1 + sweep(rng), r = 3.5;
        const tKoord c{1, -2};
        double minX, minY, maxX, maxY;
        GetArcBounds(c, r, a1, a2, minX, minY, maxX, maxY);
        double sx0 = 1e308, sy0 = 1e308, sx1 = -1e308, sy1 = -1e308;
        // Samples lie at most 2π / 20000 apart, so an extreme point is missed by about 4e-8 at
        // radius 3.5. That is well under the 1e-6 used below.
        for (int k = 0; k <= 20000; ++k) {
            const double t = a1 + (a2 - a1) * k / 20000.0;
            const double x = c.X + r * std::cos(t), y = c.Y + r * std::sin(t);
            ASSERT_TRUE(x >= minX - 1e-9 && x <= maxX + 1e-9 && y >= minY - 1e-9 &&
                        y <= maxY + 1e-9);
            sx0 = std::min(sx0, x), sy0 = std::min(sy0, y);
            sx1 = std::max(sx1, x), sy1 = std::max(sy1, y);
        }
        EXPECT_NEAR(sx0, minX, 1e-6);
        EXPECT_NEAR(sy1, maxY, 1e-6);
        EXPECT_NEAR(sx1, maxX, 1e-6);
        EXPECT_NEAR(sy0, minY, 1e-6);
    }
    // 350° to 370° reaches the axis direction 0 through the +2π test.
    double minX, minY, maxX, maxY;
    GetArcBounds({0, 0}, 2, 6.109, 6.109 + 0.349, minX, minY, maxX, maxY);
    EXPECT_EQ(maxX, 2);
    // The point is the arc's end at angle 0.1, so a sweep of 0.2 covers -0.1..0.1 and includes the
    // direction 0.
    GetArcBoundsByEndPoint({0, 0}, {std::cos(0.1), std::sin(0.1)}, 0.2, minX, minY, maxX, maxY);
    EXPECT_EQ(maxX, 1);
    EXPECT_NEAR(minY, -std::sin(0.1), 1e-12);
    GetArcBoundsByEndPoint({0, 0}, {1, 0}, -M_PI, minX, minY, maxX, maxY);
    EXPECT_NEAR(maxY, 1, 1e-12);
    EXPECT_NEAR(minY, 0, 1e-12);
}

TEST(PlaneGeometry, ShapeBounds) {
    double minX, minY, maxX, maxY;
    GetArrowBounds({0, 0}, 0, 10, minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 0);
    // The product comes to about 10, the arrow's length; the half width in the next check is about
    // 1.32.
    EXPECT_NEAR(maxX, 1.008628961 * 10 * std::cos(0.1309), 1e-9);
    EXPECT_NEAR(maxY, 1.008628961 * 10 * std::sin(0.1309), 1e-9);
    // The rectangle hangs below its anchor: y runs from -5 to 0. Turned by π/2 clockwise, (10, 0)
    // goes to (0, -10) and (0, -5) to (-5, 0).
    GetRotatedRectBounds(0, 0, 10, 5, 0, minX, minY, maxX, maxY);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 10);
    EXPECT_EQ(minY, -5);
    EXPECT_EQ(maxY, 0);
    GetRotatedRectBounds(0, 0, 10, 5, M_PI / 2, minX, minY, maxX, maxY);
    EXPECT_NEAR(minX, -5, 1e-12);
    EXPECT_NEAR(minY, -10, 1e-12);
    tKoord P1, P2, P3, UL;
    // A negative width puts P2 at (-10, 5), so P2 is the upper left corner; with a positive width
    // it is P3.
    GetRectCorners({0, 0}, -10, 5, 0, P1, P2, P3, UL);
    EXPECT_EQ(UL.X, P2.X);
    EXPECT_EQ(UL.Y, P2.Y);
    GetRectCorners({0, 0}, 10, 5, 0, P1, P2, P3, UL);
    EXPECT_EQ(UL.X, P3.X);
    EXPECT_EQ(UL.Y, P3.Y);
    GetRectCorners({0, 0}, 10, 5, M_PI / 2, P1, P2, P3, UL);  // clockwise turn
    EXPECT_NEAR(P1.Y, -10, 1e-12);
    EXPECT_NEAR(P3.X, 5, 1e-12);
}

TEST(PlaneGeometry, JoinAndFillet) {
    tKoord A{2, 0}, B{10, 0}, C{0, 10}, E{0, 3};
    // Both lines meet at (0, 0). The ends nearer to the corner move there, and the second segment
    // is swapped first because its near end was passed as E.
    ASSERT_TRUE(JoinCorner(A, B, C, E, {0, 0}));
    EXPECT_EQ(A.X, 0);
    EXPECT_EQ(C.Y, 0);
    EXPECT_EQ(E.Y, 10);  // reordered: C faces A
    tKoord a{0, 0}, b{10, 0}, c{0, 0}, e{0, 10}, centre, start;
    double sweep = 0;
    // The centre (2, 2) is 2 away from both axes. The segments are trimmed to the tangent points
    // (2, 0) and (0, 2).
    ASSERT_TRUE(FilletCorner(a, b, c, e, {1, 1}, 2, centre, start, sweep));
    EXPECT_NEAR(centre.X, 2, 1e-12);
    EXPECT_NEAR(centre.Y, 2, 1e-12);
    EXPECT_NEAR(a.X, 2, 1e-12);
    EXPECT_NEAR(c.Y, 2, 1e-12);
    EXPECT_NEAR(start.X, 2, 1e-12);
    EXPECT_NEAR(sweep, M_PI / 2, 1e-12);
    tKoord p{0, 0}, q{10, 0}, r{5, 0}, s{20, 0};
    // Two segments on one line have no corner to round.
    EXPECT_FALSE(FilletCorner(p, q, r, s, {0, 0}, 2, centre, start, sweep));
}

// The centre lies at distance r from both lines, the tangent points on the segments.
TEST(PlaneGeometry, FilletIdentities) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-50, 50), rad(0.1, 3);
    int fitted = 0;
    for (int n = 0; n < 500; ++n) {
        const tKoord X{u(rng), u(rng)};
        // Both segments begin at the common point X, so the corner is known and A and C are the
        // ends that get trimmed.
        tKoord A = X, C = X;
        tKoord B{u(rng), u(rng)}, E{u(rng), u(rng)}, centre, start;
        const double r = rad(rng);
        double sweep;
        // A radius too large for the segments is refused; such draws are skipped, not failed.
        if (!FilletCorner(A, B, C, E, X, r, centre, start, sweep)) continue;
        ++fitted;
        // The cross product divided by the line's length gives the perpendicular distance.
        auto lineDist = [](const tKoord& P, const tKoord& L0, const tKoord& L1) {
            const double dx = L1.X - L0.X, dy = L1.Y - L0.Y;
            return std::fabs((P.X - L0.X) * dy - (P.Y - L0.Y) * dx) / std::hypot(dx, dy);
        };
        EXPECT_NEAR(lineDist(centre, X, B), r, 1e-6);
        EXPECT_NEAR(lineDist(centre, X, E), r, 1e-6);
        EXPECT_TRUE(IsInSegmentBox(A, X, B));
        EXPECT_TRUE(IsInSegmentBox(C, X, E));
        EXPECT_NEAR(std::hypot(A.X - centre.X, A.Y - centre.Y), r, 1e-6);
        EXPECT_LE(std::fabs(sweep), M_PI);
    }
    // Guards against an empty pass: if nearly every draw were refused, the checks above would
    // hardly run.
    EXPECT_GT(fitted, 300);
}

TEST(PlaneGeometry, DirectionAngleAndPoints) {
    EXPECT_EQ(DirectionAngleCCW(0, 0), 0);
    EXPECT_NEAR(DirectionAngleCCW(1, 1), M_PI / 4, 1e-12);
    EXPECT_NEAR(DirectionAngleCCW(-1, 1), 3 * M_PI / 4, 1e-12);
    EXPECT_NEAR(DirectionAngleCCW(-1, -1), 5 * M_PI / 4, 1e-12);
    EXPECT_NEAR(DirectionAngleCCW(1, -1), 7 * M_PI / 4, 1e-12);
    EXPECT_NEAR(DirectionAngleCCW(0, -2), 3 * M_PI / 2, 1e-12);
    // The limit of 0.01 is exclusive.
    EXPECT_FALSE(KoordsCoincide({0, 0}, {0.01, 0}));
    EXPECT_TRUE(KoordsCoincide({0, 0}, {0.0099, 0}));
    tKoord A{1, 2}, B{3, 4};
    // The end nearer to the given point becomes A: (3, 4) is 1 away from (3, 3), (1, 2) is √5
    // away.
    OrderSegmentEnds(A, B, {3, 3});
    EXPECT_EQ(A.X, 3);
    OrderSegmentEnds(A, B, {2, 3});  // a tie keeps the order
    EXPECT_EQ(A.X, 3);
}

}  // namespace
