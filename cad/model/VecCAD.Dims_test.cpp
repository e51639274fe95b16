/*
 * Builds dimension records by hand, has tVecCAD split them and compares the entities that come
 * out. SplitDim and OfKind serve the layout tests, which pick strokes, arcs and symbols by their
 * drawing position, so a mere change of order fails them too. Further tests check random angles
 * against geometry, hash every stored byte, repeat layouts after different predecessors and force
 * floating-point errors.
 */
#include "cad/model/VecCAD.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "cad/model/CAD.Routines.h"
#include "cad/model/test_SplitFixtures.h"
#include "foundation/test_CrashReports.h"

namespace {

// Texts are kept as records (their base point is the point drawn from); arrows as one entity.
struct tDimSplit {
    std::vector<tCadRealEnt> ents;
    std::vector<tCadExtraEnt> texts;  // in drawing order
};

tDimSplit SplitDim(const tCadExtraEnt& x, bool originAtTop = false) {
    tVecCAD v(QStringLiteral("T"));
    v.SetOptions(false, false, false, true, true, true);
    v.OriginAtTop = originAtTop;
    v.Split(x, 0, 0, 0, nullptr);
    tDimSplit r{Drain(v), DrainExtras(v)};
    // The text records are drained with the last one first, so they are turned round to match the
    // drawing order.
    std::reverse(r.texts.begin(), r.texts.end());
    return r;
}

// Keeps the order of the entities, which lets the tests refer to a stroke by its index.
std::vector<tCadRealEnt> OfKind(const tDimSplit& s, uint8_t kind) {
    std::vector<tCadRealEnt> out;
    for (const tCadRealEnt& e : s.ents)
        if (e.typ == kind) out.push_back(e);
    return out;
}

// The default tolerance suits values kept as doubles; callers widen it where a value passes
// through a float.
void ExpectAt(const tKoord& p, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(p.X, x, tol);
    EXPECT_NEAR(p.Y, y, tol);
}

tCadExtraEnt Dim(uint8_t kind, const char* text = "10") {
    // Zeroes the whole record, so fields not set here are 0. With f_pfeil_linie = 0, for instance,
    // an end symbol needs just H in the room test.
    tCadExtraEnt x{};
    x.typ = kind;
    x.col = 2;
    x.pat = 1;
    x.bemastr.Assign(QByteArray(text));
    x.bemcharset = 'N';
    x.info.tol_faktor = 0.5;
    x.info.f_radius = 0.2;
    x.info.f_schraegelinie = 1;
    return x;
}

// A horizontal linear dimension from (10, 0) to (0, 0) measuring (10, -5) and (0, -5); its
// line runs along d = (-1, 0), so its texts read upright.
tCadExtraEnt Linear(uint8_t modus, TBemassArt art, double breite, double abstand) {
    tCadExtraEnt x = Dim(EXTRA_LINDIM);
    x.lin1 = tKoord{10, -5};
    x.lin1b = tKoord{10, 0};
    x.lin2 = tKoord{0, -5};
    x.lin2b = tKoord{0, 0};
    x.bemp = tKoord{5, 0};
    x.bemwinkel = -M_PI / 2;
    x.bemf_h = 2.5;
    x.bemf_b = 2;
    x.bemart = art;
    x.modus = modus;
    x.mass_breite = breite;
    x.abstand = abstand;
    x.info.f_pfeil_linie_au = 2;
    return x;
}

}  // namespace

// Calls AddDimText directly, between BeginPiece and UpdateState, to check which texts arise and
// where each one starts.
TEST(Dimensions, TextWithTolerances) {
    struct Case {
        const char* text;
        std::vector<QString> want;
        std::vector<double> dy;
    };
    const double Hc = 2.5, Ht = Hc * 0.5;
    const QString pm = QString(QChar(0x00B1));
    // The literals are broken after each \x01 because a hex escape would otherwise swallow the
    // digit that follows. The last case has an empty upper field, and its lower tolerance is
    // dropped.
    for (const Case& c : {Case{"10\x01"
                               "0,1\x01"
                               "0,1",
                               {"10", pm + "0,1"},
                               {0, 0}},
                          Case{"10\x01"
                               "0,2\x01"
                               "0,1",
                               {"10", "+0,2", "-0,1"},
                               {0, Hc - Ht, 0}},
                          Case{"10\x01\x01"
                               "0,1",
                               {"10"},
                               {0}}}) {
        SCOPED_TRACE(c.text);
        tCadExtraEnt x = Dim(EXTRA_RADDIM, c.text);
        // Differs from the record's colour 2, so the check for 5 proves that it takes precedence.
        x.SonderColText = 5;
        tVecCAD v(QStringLiteral("T"));
        v.BeginPiece();
        v.AddDimText(x, tKoord{1, 1}, 2, Hc, 0);
        v.UpdateState(0);
        auto texts = DrainExtras(v);
        std::reverse(texts.begin(), texts.end());
        ASSERT_EQ(texts.size(), c.want.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(QString::fromUtf8(texts[i].txtstr.Bytes()), c.want[i]);
            EXPECT_EQ(texts[i].col, 5);
            // The main text starts at 1 and "10" is 2 wide for each unit of width, so at width 2
            // the tolerances start at 1 + 4 = 5.
            ExpectAt(texts[i].txtp, i == 0 ? 1 : 1 + 2 * 2, 1 + c.dy[i]);
            EXPECT_NEAR(texts[i].txtf_h, i == 0 ? Hc : Ht, 1e-6);
        }
    }
}

// Goes through the layouts of a linear dimension with H = 2.5. The first two strokes are the
// extension lines, so the line parts begin at index 2.
TEST(Dimensions, LinearLayouts) {
    const double H = 2.5, W = 4;  // "10" in NORMAL at width 2
    // No room, small circles: no line part, text centred on the middle, H/2 below.
    {
        // The room needed is 2 (0.125 + 2.5) + 5 = 10.25, so a distance of 10 is just too short,
        // and 10.3 further down is just enough.
        const auto s = SplitDim(Linear(1, bm_Kreise, 5, 10));
        const auto strokes = OfKind(s, CAD_DIMSTROKE);
        ASSERT_EQ(strokes.size(), 2u);
        ExpectAt(strokes[0].p0, 0, -5);  // the extension line at lin2 first
        ExpectAt(strokes[0].p1, 0, H / 2);
        ExpectAt(strokes[1].p1, 10, H / 2);
        const auto circles = OfKind(s, CAD_CIRCLE);
        ASSERT_EQ(circles.size(), 2u);
        EXPECT_NEAR(circles[0].radius, 0.5, 1e-6);  // f_radius is a Single
        ASSERT_EQ(s.texts.size(), 1u);
        // The text's left end is at 5 - 2 = 3, and its bottom 1.25 below the line, which centres
        // it there.
        ExpectAt(s.texts[0].txtp, 5 - W / 2, -H / 2);
        // Room (2 (G + A) + 5 < 10.3) but no arrows: parts from the ends to 0.525 W off the text.
        const auto r = SplitDim(Linear(1, bm_Kreise, 5, 10.3));
        const auto parts = OfKind(r, CAD_DIMSTROKE);
        ASSERT_EQ(parts.size(), 4u);
        ExpectAt(parts[2].p0, 10, 0);
        // The gap's edges are at 5 + 2.1 = 7.1 and 5 - 2.1 = 2.9.
        ExpectAt(parts[2].p1, 5 + 0.525 * W, 0);
        ExpectAt(parts[3].p1, 5 - 0.525 * W, 0);
    }
    // No room, arrows: barbs inwards-out, parts from H to 1.5 H.
    {
        const auto s = SplitDim(Linear(1, bm_Pfeile, 5, 10));
        const auto arrows = OfKind(s, CAD_ARROW);
        ASSERT_EQ(arrows.size(), 2u);
        ExpectAt(arrows[0].p0, 10, 0);
        // The line runs towards smaller X, so a cosine of -1 means the arrow's angle follows +d.
        EXPECT_NEAR(std::cos(arrows[0].winkel), -1, 1e-9);  // towards +d
        EXPECT_NEAR(std::cos(arrows[1].winkel), 1, 1e-9);
        const auto parts = OfKind(s, CAD_DIMSTROKE);
        ASSERT_EQ(parts.size(), 4u);
        ExpectAt(parts[2].p0, 10 - H, 0);
        ExpectAt(parts[2].p1, 10 - 1.5 * H, 0);
        ExpectAt(parts[3].p0, H, 0);
        ExpectAt(parts[3].p1, 1.5 * H, 0);
    }
    // Room with arrows: arrows turn outwards.
    {
        const auto s = SplitDim(Linear(1, bm_Pfeile, 5, 10.3));
        const auto arrows = OfKind(s, CAD_ARROW);
        ASSERT_EQ(arrows.size(), 2u);
        EXPECT_NEAR(std::cos(arrows[0].winkel), 1, 1e-9);
        const auto parts = OfKind(s, CAD_DIMSTROKE);
        ExpectAt(parts[2].p0, 10 - H, 0);
        ExpectAt(parts[2].p1, 5 + 0.525 * W, 0);
    }
    // The line drawn through for a text wider than the dimension: the text stands H above it.
    {
        // A text of 12 on a distance of 10 makes the line one stroke between the ends and lifts
        // the text by the full H.
        tCadExtraEnt x = Linear(1, bm_Kreise, 12, 10);
        x.info.mass_linie_durch = 1;
        const auto s = SplitDim(x);
        const auto strokes = OfKind(s, CAD_DIMSTROKE);
        ASSERT_EQ(strokes.size(), 3u);
        ExpectAt(strokes[2].p0, 10, 0);
        ExpectAt(strokes[2].p1, 0, 0);
        ExpectAt(s.texts[0].txtp, 5 - W / 2, H);
        // Origin at top puts it below.
        ExpectAt(SplitDim(x, true).texts[0].txtp, 5 - W / 2, -H, 1e-6);
    }
    // Text beyond P1, beyond P2, and the unmoved layouts.
    {
        const auto s0 = SplitDim(Linear(0, bm_Pfeile, 5, 10));
        // The part runs from 7.5 to 6 with its middle at 6.75; half the text to the left gives
        // 4.75.
        ExpectAt(s0.texts[0].txtp, (10 - H + 10 - W) / 2 - W / 2, H / 4);
        const auto s2 = SplitDim(Linear(2, bm_Pfeile, 5, 10));
        // The mirrored case: the part runs from 2.5 to 4, its middle is 3.25, and the text starts
        // at 1.25.
        ExpectAt(s2.texts[0].txtp, (H + W) / 2 - W / 2, H / 4);
        // 5 has no case of its own in the switch, while 10 and 13 do; with mass_linie_durch at 0
        // they must all leave the text at bemp.
        for (uint8_t m : {5, 10, 13}) {
            SCOPED_TRACE(int(m));
            const auto s = SplitDim(Linear(m, bm_Pfeile, 5, 10));
            ExpectAt(s.texts[0].txtp, 5, 0);
            const auto parts = OfKind(s, CAD_DIMSTROKE);
            ASSERT_EQ(parts.size(), 4u);
            ExpectAt(parts[2].p1, 10 - 2 * H, 0);  // f_pfeil_linie_au = 2
        }
    }
}

TEST(Dimensions, LinearSuppressionsAndExtensionGaps) {
    tCadExtraEnt x = Linear(5, bm_Pfeile, 5, 10);
    // The swap moves the flag of not_p1 to the other line part, while the arrow at P1 still obeys
    // not_p1 itself.
    x.swap56 = 1;
    x.info.not_p1 = 1;
    const auto s = SplitDim(x);
    // Left out: the extension line at lin2, the part at the lin1b end, the arrow at lin2b.
    const auto strokes = OfKind(s, CAD_DIMSTROKE);
    ASSERT_EQ(strokes.size(), 2u);
    ExpectAt(strokes[0].p0, 10, -5);
    // P1 is now at (0, 0), and its part starts H along d = (-1, 0), hence -2.5.
    ExpectAt(strokes[1].p0, -2.5, 0);  // the line part at lin2b, which is P1 now
    const auto arrows = OfKind(s, CAD_ARROW);
    ASSERT_EQ(arrows.size(), 1u);
    ExpectAt(arrows[0].p0, 10, 0);

    struct Gap {
        float k;
        double y;
    };
    // The extension line is 5 long. A gap of 1e-6 is below the threshold and ignored, 3 moves the
    // start from -5 to -2, and 6 exceeds the length and is ignored as well.
    for (const Gap g : {Gap{1e-6f, -5}, Gap{3, -2}, Gap{6, -5}}) {
        tCadExtraEnt y = Linear(5, bm_Ohne, 5, 10);
        y.AbstandBezugskante = g.k;
        // Index 1 is the extension line at lin1, because the one at lin2 is drawn first.
        ExpectAt(OfKind(SplitDim(y), CAD_DIMSTROKE)[1].p0, 10, g.y, 1e-6);
    }
}

TEST(Dimensions, RadiusAndDiameter) {
    struct Case {
        uint8_t kind, flagge;
        TBemassArt art;
        // The X values where the leader starts and ends; the angle is 0, so Y stays 0 throughout.
        double ax, bx;
        std::vector<tKoord> symbols;
    };
    // In the first row the leader starts behind the arrow at 10 + 2 = 12 and ends at 12 + 1 + 6 =
    // 19. Inside, the same steps run backwards: 8 and then 1. An inside diameter ignores the
    // text's width and spans the circle.
    const std::vector<Case> cases = {
        {EXTRA_RADDIM, 0, bm_Pfeile, 12, 19, {{10, 0}}},
        {EXTRA_RADDIM, 128, bm_Pfeile, 8, 1, {{10, 0}}},
        {EXTRA_DIADIM, 128, bm_Pfeile, -8, 8, {{10, 0}, {-10, 0}}},
        {EXTRA_DIADIM, 0, bm_Pfeile, 12, 19, {{10, 0}}},
        {EXTRA_DIADIM, 128, bm_Kreise, -10, 10, {{10, 0}, {-10, 0}}},
        {EXTRA_RADDIM, 0, bm_Kreise, 10, 19, {{10, 0}}},
        {EXTRA_RADDIM, 128, bm_Kreise, 10, 1, {{10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind) * 1000 + c.flagge + int(c.art));
        tCadExtraEnt x = Dim(c.kind);
        x.bemradius = 10;
        x.lin1 = tKoord{10, 0};
        x.bemf_h = 2;
        x.bemf_b = 1.5;
        x.mass_breite = 6;
        x.bemart = c.art;
        x.flagge = c.flagge;
        const auto s = SplitDim(x);
        const auto leader = OfKind(s, CAD_DIMSTROKE);
        ASSERT_EQ(leader.size(), 1u);
        ExpectAt(leader[0].p0, c.ax, 0);
        ExpectAt(leader[0].p1, c.bx, 0);
        const auto symbols = OfKind(s, c.art == bm_Pfeile ? CAD_ARROW : CAD_CIRCLE);
        ASSERT_EQ(symbols.size(), c.symbols.size());
        for (size_t i = 0; i < symbols.size(); ++i) ExpectAt(symbols[i].p0, c.symbols[i].X, 0);
        if (c.art == bm_Pfeile) {
            // Inside arrows are turned by pi against outside ones.
            EXPECT_NEAR(std::cos(symbols[0].winkel), c.flagge ? -1 : 1, 1e-9);
            if (symbols.size() == 2) {
                // Both arrows of a diameter share one angle, so the negative size is what
                // distinguishes the second.
                EXPECT_NEAR(symbols[1].groesse, -2, 1e-9);
            }
        }
        // The text is centred on the leader, a quarter of its height off it.
        ASSERT_EQ(s.texts.size(), 1u);
        // The text "10" is 3 wide at width 1.5, so it starts 1.5 before the leader's middle, and a
        // quarter of the height 2 is 0.5.
        ExpectAt(s.texts[0].txtp, (c.ax + c.bx) / 2 - 1.5, 0.5, 1e-6);
    }
}

TEST(Dimensions, AngularLayouts) {
    // A right angle at the origin, with legs along X and Y and bemp at 45 degrees on the radius
    // rr. The legs' points lie at 30, so the ends on the arc have to be computed and are not
    // simply the given points.
    auto angular = [](uint8_t flagge, double rr = 20) {
        tCadExtraEnt x = Dim(EXTRA_ANGDIM);
        x.lin1 = tKoord{0, 0};
        x.lin1b = tKoord{30, 0};
        x.lin2 = tKoord{0, 30};
        x.bemwin1 = 0;
        x.bemwin2 = M_PI / 2;
        x.bemwinkel = M_PI / 2;
        x.bemp = tKoord{rr * std::cos(M_PI / 4), rr * std::sin(M_PI / 4)};
        x.bemf_h = 2;
        x.bemf_b = 1;
        x.bemart = bm_Pfeile;
        x.flagge = flagge;
        return x;
    };
    // The angle of an arrow of length 2 on the radius 20.
    const double q = std::asin(0.1);
    {
        // With bit 0 set and an angle below pi, the arrows lie inside the arc.
        const auto s = SplitDim(angular(1));
        const auto arrows = OfKind(s, CAD_ARROW);
        ASSERT_EQ(arrows.size(), 2u);
        ExpectAt(arrows[0].p0, 20, 0);
        EXPECT_NEAR(arrows[0].winkel, M_PI / 2, 1e-9);
        ExpectAt(arrows[1].p0, 0, 20);
        EXPECT_NEAR(arrows[1].winkel, 0, 1e-9);
        const auto arcs = OfKind(s, CAD_ARC);
        ASSERT_EQ(arcs.size(), 1u);
        // The arc starts at the arrow's tail, 2 along the tangent from (20, 0).
        ExpectAt(arcs[0].p1, 20, 2);
        EXPECT_NEAR(arcs[0].winkel, 2 * q - M_PI / 2, 1e-9);
        tKoord end;
        PolarMoveKoord(arcs[0].p0, arcs[0].p1, end, arcs[0].winkel);
        // The tail lies on the tangent and not on the circle, so the arc's radius is about 20.1
        // and its end falls near X = 2.02; hence the wide tolerance.
        ExpectAt(end, 2.0, 20.0, 0.03);
        EXPECT_EQ(OfKind(s, CAD_DIMSTROKE).size(), 2u);  // the legs
    }
    {
        // With bit 0 clear the arrows turn outwards, the main arc keeps its full sweep, and two
        // tails follow it.
        const auto s = SplitDim(angular(0));
        const auto arrows = OfKind(s, CAD_ARROW);
        EXPECT_NEAR(arrows[0].winkel, -M_PI / 2, 1e-9);
        EXPECT_NEAR(arrows[1].winkel, M_PI, 1e-9);
        const auto arcs = OfKind(s, CAD_ARC);
        ASSERT_EQ(arcs.size(), 3u);
        ExpectAt(arcs[0].p1, 20, 0);
        EXPECT_NEAR(arcs[0].winkel, -M_PI / 2, 1e-9);
        // bemp is equally far from both legs up to rounding; the expected arcs are those of the
        // branch that lengthens the tail at leg 2.
        ExpectAt(arcs[1].p1, -2, 20);
        EXPECT_NEAR(arcs[1].winkel, M_PI / 4 - q, 1e-9);  // mass_breite 0
        ExpectAt(arcs[2].p1, 20, -2);
        EXPECT_NEAR(arcs[2].winkel, -std::atan(0.1), 1e-9);
        // The text reads along the tangent at bemp, centred on it, moved towards the vertex.
        ASSERT_EQ(s.texts.size(), 1u);
    }
    // Degenerate: the arc radius below H, bemp on the vertex.
    EXPECT_TRUE(SplitDim(angular(1, 1.9)).ents.empty());
    EXPECT_TRUE(SplitDim(angular(1, 0)).ents.empty());
    // Ticks instead of legs; extension strokes of an arc-length dimension.
    {
        tCadExtraEnt x = angular(1);
        x.OhneCenterLines = 1;
        const auto ticks = OfKind(SplitDim(x), CAD_DIMSTROKE);
        ASSERT_EQ(ticks.size(), 2u);
        // The tick reaches H/2 = 1 to either side of the radius 20.
        ExpectAt(ticks[0].p0, 21, 0);
        ExpectAt(ticks[0].p1, 19, 0);
        x.OhneCenterLines = 0;
        x.IsArcMass = 1;
        const auto ext = OfKind(SplitDim(x), CAD_DIMSTROKE);
        // The stroke runs from the leg's own point at 30 to 1 beyond the arc.
        ExpectAt(ext[0].p0, 30, 0);
        ExpectAt(ext[0].p1, 21, 0);
    }
}

// Without arrows the main arc runs from leg 1 to leg 2 at the radius of bemp, in every layout.
TEST(Dimensions, AngularArcEndsOnTheRadius) {
    // The fixed seed makes a failing case come up again on the next run.
    std::mt19937 rng(2330);
    // Sweeps keep 0.2 away from zero and from a full turn, and radii start at 3, above the text
    // height 2, so that no case is rejected as degenerate.
    std::uniform_real_distribution<double> angle(0, 2 * M_PI), sweep(0.2, 2 * M_PI - 0.2),
        radius(3, 500), pos(-100, 100);
    for (int i = 0; i < 300; ++i) {
        tCadExtraEnt x = Dim(EXTRA_ANGDIM);
        const tKoord C{pos(rng), pos(rng)};
        const double w1 = angle(rng), a = sweep(rng), rr = radius(rng), b = angle(rng);
        // Above pi the second leg lies in the other direction, which matches the sign that
        // AddAngularDim gives its sweep.
        const double w2 = a > M_PI ? w1 - a : w1 + a;
        x.lin1 = C;
        // The legs' points lie at 7 and 9, mostly off the arc's radius, so the projection onto it
        // is tested too.
        x.lin1b = tKoord{C.X + 7 * std::cos(w1), C.Y + 7 * std::sin(w1)};
        x.lin2 = tKoord{C.X + 9 * std::cos(w2), C.Y + 9 * std::sin(w2)};
        x.bemwin1 = w1;
        x.bemwin2 = w2;
        x.bemwinkel = a;
        x.bemp = tKoord{C.X + rr * std::cos(b), C.Y + rr * std::sin(b)};
        x.bemf_h = 2;
        // Neither art shortens the arc for arrows, so its ends must lie exactly on the legs.
        x.bemart = TBemassArt(rng() % 2 ? bm_Kreise : bm_Linien);
        x.flagge = uint8_t(rng() % 2);
        const auto arcs = OfKind(SplitDim(x), CAD_ARC);
        ASSERT_FALSE(arcs.empty());
        tKoord end;
        PolarMoveKoord(arcs[0].p0, arcs[0].p1, end, arcs[0].winkel);
        // The tolerance grows with the radius, which runs up to 500.
        EXPECT_NEAR(KoordDistance(arcs[0].p1, C), rr, 1e-6 * rr);
        EXPECT_NEAR(end.X, C.X + rr * std::cos(w2), 1e-6 * rr);
        EXPECT_NEAR(end.Y, C.Y + rr * std::sin(w2), 1e-6 * rr);
    }
}

// Dimensions of every kind split to strokes and to text records, hashed byte for byte: tagged
// parts, tolerances, fractions, raised decimals, every text style and view, so the layout may be
// made faster only where every stored byte stays the same.
TEST(Dimensions, RecordBytesStayTheSame) {
    // Eleven texts against four kinds: the two counts share no factor, so every pairing occurs
    // within 44 rounds, and 440 rounds go through them ten times.
    const char* const texts[] = {"12,5",
                                 "1/2",
                                 "3 1/4\x01+0,1",
                                 "{mi5}{is7}20",
                                 "x{mi}y{mi3}",
                                 "7\x01"
                                 "0,1\x01"
                                 "0,1",
                                 "\xe0"
                                 "25{is2}",
                                 "^2 ^^3 ^R",
                                 "8,25\x01"
                                 "0,1\x01"
                                 "0,2",
                                 "",
                                 "{is}{mi}4,0"};
    const uint8_t kinds[] = {EXTRA_LINDIM, EXTRA_RADDIM, EXTRA_DIADIM, EXTRA_ANGDIM};
    const uint8_t modes[] = {0, 1, 2, 10};
    uint64_t hash = 1469598103934665603ull;
    size_t records = 0;
    // Each step depends on the hash so far, so a changed order of records alters the result as
    // much as a changed byte. Whole structs are read, padding included, so their unused bytes must
    // be the same in each run as well.
    auto add = [&](const void* p, size_t size) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
        ++records;
    };
    for (int i = 0; i < 440; ++i) {
        tCadExtraEnt x = Dim(kinds[i % 4], texts[i % 11]);
        // The fields below change with different periods, so that one record seldom repeats the
        // combination of another.
        const double a = -M_PI / 2 + (i % 7) * 0.45, l = 4 + (i % 13) * 2.7;
        x.lin1 = tKoord{l, double(i % 3) - 5};
        x.lin1b = tKoord{l, 0.5 * (i % 5)};
        x.lin2 = tKoord{0, -5};
        x.lin2b = tKoord{0, 0};
        x.bemp = tKoord{l / 2 + i % 4, double(3 + i % 6)};
        x.bemwinkel = x.typ == EXTRA_ANGDIM ? 0.3 + (i % 9) * 0.6 : a;
        x.bemwin1 = (i % 5) * 0.4;
        x.bemwin2 = x.bemwin1 + x.bemwinkel;
        x.bemradius = 3 + i % 8;
        x.flagge = uint8_t((i % 3 == 0 ? 128 : 0) | (i / 4) % 2);
        // Every tenth height is negative, which exercises the places that take its absolute value.
        x.bemf_h = i % 10 == 0 ? -2.5 : 2.5;
        x.bemf_b = 1.5 + (i % 3) * 0.5;
        x.bemart = TBemassArt(i % 4);
        x.bemstyle = uint8_t((i / 3) % 16);
        x.bemcharset = "NPS"[(i / 2) % 3];
        x.modus = modes[(i / 5) % 4];
        x.abstand = (i % 6) * 3.0;
        x.mass_breite = 1 + i % 7;
        x.swap56 = (i / 7) % 2;
        x.NachkommaHoch = (i / 11) % 2;
        x.SonderColText = uint8_t(i % 5 == 0 ? 9 : 0);
        x.OhneCenterLines = (i / 13) % 2;
        x.IsArcMass = (i / 17) % 2;
        x.AbstandBezugskante = float((i % 4) * 0.75);
        x.bemtextverdrehung = float((i % 3) * 0.2);
        x.SichtVonLinks = (i / 19) % 2;
        x.info.mass_linie_durch = (i / 2) % 2;
        x.info.mass_pfeil_au = (i / 23) % 2;
        x.info.f_pfeil_linie = 0.5f;
        x.info.f_pfeil_linie_au = 2;
        x.info.not_p1 = i % 29 == 0;
        x.info.not_p3 = i % 31 == 0;
        tVecCAD v(QStringLiteral("D"));
        v.SetOptions(i % 8 != 0, i % 16 == 8, false, i % 9 == 0, true, true);
        v.OriginAtTop = (i / 3) % 2;
        v.ViewRotation = int16_t((i % 4) * 90);
        v.Split(x, 0, 0, 0, nullptr);
        for (const tCadRealEnt& e : Drain(v)) add(&e, sizeof e);
        for (const tCadExtraEnt& t : DrainExtras(v)) add(&t, sizeof t);
    }
    // The count tells a lost or added record from one whose bytes alone changed. An intended
    // change of the layout has to renew the expected hash, and the count too if the number of
    // records moves.
    EXPECT_EQ(records, 13385u);
    EXPECT_EQ(hash, 416938015104559821ull);
}

// Dimensions of one size and angle share their view fitting: each laid out right after its
// twin, or after one that differs in a single respect, gives the bytes it gives after a
// dimension turned otherwise.
TEST(Dimensions, LaidOutAlikeWhateverCameBefore) {
    struct tCase {
        tCadExtraEnt x;
        bool top;
        int16_t rotation;
    };
    std::vector<tCase> cases;
    // Three kinds, three angles, two origins and two rotations give 36 cases.
    for (uint8_t kind : {EXTRA_LINDIM, EXTRA_RADDIM, EXTRA_ANGDIM})
        for (double angle : {-M_PI / 2, 2.5, 1e-40})
            for (bool top : {false, true})
                for (int16_t rotation : {0, 90}) {
                    tCadExtraEnt x = Linear(1, bm_Linien, 1, 10);
                    x.typ = kind;
                    x.bemwinkel = angle;
                    x.bemwin2 = 1;
                    x.bemradius = 4;
                    x.bemp = tKoord{3, 4};
                    x.bemf_h = 2.5;
                    x.bemf_b = 1;
                    cases.push_back({x, top, rotation});
                }
    // Creates a new tVecCAD for each call, so whatever one layout passes on to the next must be
    // kept outside that object.
    auto bytes = [](const tCase& c) {
        tVecCAD v(QStringLiteral("D"));
        v.SetOptions(true, false, false, false, true, true);
        v.OriginAtTop = c.top;
        v.ViewRotation = c.rotation;
        v.Split(c.x, 0, 0, 0, nullptr);
        QByteArray out;
        for (const tCadRealEnt& e : Drain(v))
            out.append(reinterpret_cast<const char*>(&e), sizeof e);
        return out;
    };
    // Its angle 0.7 occurs in none of the cases nor in their changed forms, so it can stand
    // between two layouts as a neutral predecessor.
    tCase other{Linear(0, bm_Pfeile, 1, 10), false, 180};
    other.x.bemwinkel = 0.7;
    auto afterOther = [&](const tCase& c) {
        // Run for its effect on shared state alone; the result is dropped.
        bytes(other);
        return bytes(c);
    };
    // The first entry changes nothing and makes the twin; each of the others alters a single input
    // of the view fitting.
    const std::function<void(tCase&)> otherwise[] = {
        [](tCase&) {},
        [](tCase& c) { c.top = !c.top; },
        [](tCase& c) { c.rotation = int16_t(c.rotation + 90); },
        [](tCase& c) { c.x.bemf_h += 1; },
        [](tCase& c) { c.x.bemf_b += 0.5; },
        [](tCase& c) { c.x.bemwinkel += 1; }};
    for (size_t i = 0; i < cases.size(); ++i) {
        const QByteArray expected = afterOther(cases[i]);
        // Guards against comparing two empty results, which would pass without testing anything.
        ASSERT_FALSE(expected.isEmpty());
        for (const auto& change : otherwise) {
            tCase before = cases[i];
            change(before);
            const QByteArray expectedBefore = afterOther(before);
            // Lays out the changed record, the case and the changed record again, so both orders
            // of the pair are checked against the results taken after the neutral one.
            bytes(before);
            EXPECT_EQ(bytes(cases[i]), expected) << i;
            EXPECT_EQ(bytes(before), expectedBefore) << i;
        }
    }
}

// A floating-point error met while a dimension is laid out is reported by the dimension's own
// checks, and none is left pending for the work that follows.
TEST(Dimensions, FloatingPointErrorsAreCheckedByEachGenerator) {
    const TCrashReports crashReports;
    // The largest finite double: adding it to itself already overflows.
    const double huge = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        tCadExtraEnt x;
    };
    std::vector<Case> cases;
    {
        tCadExtraEnt x = Linear(1, bm_Pfeile, 5, 30);
        // The ends lie at plus and minus the largest double, so the difference of their X values
        // overflows when the distance is computed.
        x.lin1 = tKoord{huge, -5};
        x.lin1b = tKoord{huge, 0};
        x.lin2 = tKoord{-huge, -5};
        x.lin2b = tKoord{-huge, 0};
        x.bemp = tKoord{0, 0};
        cases.push_back({"linear", x});
    }
    {
        tCadExtraEnt x = Dim(EXTRA_RADDIM);
        x.bemradius = huge;
        x.lin1 = tKoord{10, 0};
        x.bemf_h = 2;
        x.bemf_b = 1.5;
        // Radius and text width are both huge, so the leader's end overflows to infinity; at angle
        // 0 its product with a sine of 0 is invalid as well.
        x.mass_breite = huge;
        x.bemart = bm_Linien;
        cases.push_back({"radius", x});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what earlier work left behind, so that the flags read below stem from this split
        // alone.
        std::feclearexcept(FE_ALL_EXCEPT);
        TCrashReports::reports.clear();
        SplitDim(c.x);
        // Asks for the three serious errors and leaves out the inexact flag, which ordinary
        // rounding raises all the time.
        const int pending = std::fetestexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO);
        EXPECT_EQ(pending, 0);
        // Shows that the error really occurred and was reported, since cleared flags alone would
        // also fit a layout that met none.
        EXPECT_FALSE(TCrashReports::reports.isEmpty());
    }
}
