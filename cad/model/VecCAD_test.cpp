#include "cad/model/VecCAD.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(VecCAD, BuffersOptionsAndArrows) {
    tVecCAD v(QStringLiteral("T"));
    tCadRealEnt e;
    tCadExtraEnt x{};
    EXPECT_FALSE(v.GetNextEnt(e));
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_FALSE(v.PopExtraEnt(x));

    v.SetOptions(false, false, false, false, false, true);
    EXPECT_TRUE(v.KeepMarkedCorners());
    v.SetOptions(false, false, false, false, true, true);
    EXPECT_FALSE(v.KeepMarkedCorners());

    // Arrow of size 10 at angle 0: three lines whose far ends lie at x + 10, y +- 10 tan 7.5.
    v.BeginPiece();
    v.SetBlockNr(42);
    v.SetLayer(3);
    v.EmitArrow(CAD_LINE, 1, 5, 5, 0, 10, 2, true);
    v.UpdateState(7);
    const double h = 10 * std::tan(7.5 * M_PI / 180);
    const double ends[3][4] = {{5, 5, 15, 5 - h}, {5, 5, 15, 5 + h}, {15, 5 - h, 15, 5 + h}};
    for (const auto& end : ends) {
        ASSERT_TRUE(v.GetNextEnt(e));
        EXPECT_NEAR(e.p0.X, end[0], 1e-6);
        EXPECT_NEAR(e.p0.Y, end[1], 1e-6);
        EXPECT_NEAR(e.p1.X, end[2], 1e-6);
        EXPECT_NEAR(e.p1.Y, end[3], 1e-6);
        EXPECT_EQ(int(e.block), 42);
        EXPECT_EQ(e.layer, 3);
        EXPECT_EQ(int(e.ms), 7);
        EXPECT_EQ(e.mark, 1);
    }
    EXPECT_FALSE(v.GetNextEnt(e));

    // Kept arrows are one entity without the mark; the splitter's block and layer win.
    v.SetOptions(false, false, false, true, true, true);
    v.BeginPiece();
    v.EmitArrow(CAD_LINE, 1, 5, 5, 0.5, 10, 2, true);
    v.UpdateState(0);
    ASSERT_TRUE(v.GetNextEnt(e));
    EXPECT_EQ(e.typ, CAD_ARROW);
    EXPECT_EQ(e.mark, 0);
    EXPECT_EQ(double(e.groesse), 10.0);
    EXPECT_FALSE(v.GetNextEnt(e));

    // Records handed back come out last in, first out.
    for (uint8_t t : {1, 2, 3}) {
        x.typ = t;
        v.PushExtraEnt(x);
    }
    EXPECT_FALSE(v.IsEmpty());
    for (uint8_t t : {3, 2, 1}) {
        ASSERT_TRUE(v.PopExtraEnt(x));
        EXPECT_EQ(x.typ, t);
    }
    EXPECT_TRUE(v.IsEmpty());
}
