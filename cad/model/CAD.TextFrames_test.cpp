#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cad/model/CAD.TextFrames.h"
#include "cad/model/VecTextWidth.h"

namespace {

tCadExtraEnt TextRecord(uint8_t kind, const QByteArray& text, float h, float w) {
    tCadExtraEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = kind;
    e.txtstr.Assign(text);
    e.txtf_h = h;
    e.txtf_b = w;
    e.txtcharset = 'N';
    return e;
}

TEST(TextFrames, PointSizeToMM) {
    float h = 0, w = 0;
    PointSizeToMM(h, w, 72);
    EXPECT_EQ(h, 16.933332f);
    EXPECT_EQ(w, 14.122399f);
}

struct FrameCase {
    double angle;
    int16_t view;
    bool originAtTop;
    uint8_t hAlign, vAlign;
    double wantAngle;
    tKoord wantPoint;
    float wantHeight;
};

// "abc" in NORMAL, width 2 per character: 6 wide, 5 high, at (10, 20).
TEST(TextFrames, GetTextFrameReadsUpright) {
    const double deg = M_PI / 180;
    const FrameCase cases[] = {
        {0, 0, false, 0, 0, 0, {10, 20}, 5},
        {0, 0, true, 0, 0, 0, {10, 25}, -5},
        // Upside down: the same rectangle read from its opposite corner.
        {M_PI, 0, false, 0, 0, 0, {4, 15}, 5},
        {M_PI, 0, true, 0, 0, 0, {4, 20}, -5},
        // A view turned by 180 turns an unrotated text round.
        {0, 180, false, 0, 0, M_PI, {16, 25}, 5},
        // Alignment is put back: a centred text keeps its centre as the point.
        {M_PI, 0, false, 1, 1, 0, {10, 20}, 5},
        {0, 0, false, 2, 2, 0, {10, 20}, 5},
        // The tolerance edges of the upside-down test at 90 degrees.
        {-(90 + 1e-6) * deg, 0, false, 0, 0, -(90 + 1e-6) * deg, {10, 20}, 5},
        {-(90.0001) * deg, 0, false, 0, 0, (90 - 0.0001) * deg, {5, 26}, 5},
    };
    for (const FrameCase& c : cases) {
        float w = 2, h = 5;
        double angle = c.angle;
        tKoord p{10, 20};
        GetTextFrame(QStringLiteral("abc"), 0, 'N', c.hAlign, c.vAlign, w, h, angle, p,
                     c.originAtTop, false, c.view);
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " view " << c.view);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, c.wantHeight);
        EXPECT_NEAR(std::remainder(angle - c.wantAngle, 2 * M_PI), 0, 1e-9);
        EXPECT_NEAR(p.X, c.wantPoint.X, 1e-4);
        EXPECT_NEAR(p.Y, c.wantPoint.Y, 1e-4);
    }
}

TEST(TextFrames, EmptyTextAndAreaMarker) {
    float w = 3, h = 5;
    double angle = 2.0;
    tKoord p{0, 0};
    GetTextFrame(QString(), 0, 'N', 0, 0, w, h, angle, p, false, false, 0);
    EXPECT_EQ(angle, 0);  // A = B: reads at 0 degrees
    // The no-text marker measures the given width: a 30 x 5 area turned by π.
    w = 30, h = 5, angle = M_PI, p = {0, 0};
    GetTextFrame(NoTextMarker(), 0, 'N', 0, 0, w, h, angle, p, false, false, 0);
    EXPECT_NEAR(p.X, -30, 1e-9);
    EXPECT_NEAR(p.Y, -5, 1e-9);
    w = 2, h = -5;
    AdjustTextForView(w, h, angle = M_PI / 2, false, false, 0);
    EXPECT_NEAR(std::remainder(angle - M_PI / 2, 2 * M_PI), 0, 1e-9);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 5);
}

TEST(TextFrames, TextEntFrame) {
    tKoord P1, P2, P3, P4;
    tCadExtraEnt e = TextRecord(0, "ab\rcdef", 10, 2);
    GetTextEntFrame(e, P1, P2, 0, P3, P4, false);
    EXPECT_DOUBLE_EQ(P2.X - P1.X, 8);   // the wider line
    EXPECT_DOUBLE_EQ(P4.Y - P1.Y, 22);  // 10 + 2 + 10
    // Margins widen above and below; flip turns the height side; alignment moves the anchor.
    e.txtori = _center;
    e.txtoriv = _top;
    e.txtp = tKoord{100, 50};
    GetTextEntFrame(e, P1, P2, 1, P3, P4, true);
    EXPECT_DOUBLE_EQ(P1.X, 96);
    EXPECT_DOUBLE_EQ(P1.Y, 50 - 22 - 1);
    EXPECT_DOUBLE_EQ(P4.Y, P1.Y - 24);
    EXPECT_DOUBLE_EQ(P3.X, 104);
    // A negative width takes the smallest line width.
    e = TextRecord(12, "ab\rcdef", 10, -2);
    GetTextEntFrame(e, P1, P2, 0, P3, P4, false);
    EXPECT_DOUBLE_EQ(P2.X - P1.X, -8);
    // Turned clockwise by 90 degrees: the width side points down.
    e = TextRecord(0, "abc", 10, 2);
    e.txtwinkel = M_PI / 2;
    GetTextEntFrame(e, P1, P2, 0, P3, P4, false);
    EXPECT_NEAR(P2.X, 0, 1e-12);
    EXPECT_NEAR(P2.Y, -6, 1e-12);
    EXPECT_NEAR(P4.X, 10, 1e-12);
}

TEST(TextFrames, AreaFrame) {
    tCadExtraEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = 7;
    e.ber_b = 100;
    e.ber_h = 50;
    e.BerTLIgnore = tKoord{10, 10};
    e.BerBRIgnore = tKoord{20, 20};
    tKoord P1, P2, P3, P4;
    GetAreaFrame(e, P1, P2, 0, P3, P4);
    EXPECT_DOUBLE_EQ(P1.X, 10);
    EXPECT_DOUBLE_EQ(P1.Y, 5);
    EXPECT_DOUBLE_EQ(P2.X, 80);
    EXPECT_DOUBLE_EQ(P2.Y, 5);
    EXPECT_DOUBLE_EQ(P3.X, 80);
    EXPECT_DOUBLE_EQ(P3.Y, 40);
    EXPECT_DOUBLE_EQ(P4.X, 10);
    EXPECT_DOUBLE_EQ(P4.Y, 40);
}

TEST(TextFrames, LineCount) {
    tCadExtraEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = 6;
    e.labeltxt.Assign("A\rB");
    EXPECT_EQ(GetTextLineCount(e), 2);
    e = TextRecord(12, "x\ry\rz", 1, 1);
    EXPECT_EQ(GetTextLineCount(e), 3);
}

}  // namespace
