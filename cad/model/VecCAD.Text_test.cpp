/*
 * Checks how AddText lays characters out as strokes, and as text records when strokes are switched
 * off. A test draws a text through Strokes, which builds a fresh splitter for the call, and
 * compares the result with the same letters drawn plainly, with the font's stroke count or with
 * worked-out coordinates. The order of the entities matters, since several checks pick them by
 * index or from the back. The last test hashes the raw bytes of many results to catch changed
 * bits.
 */
#include "cad/model/VecCAD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cad/model/CAD.Routines.h"
#include "cad/model/VecTextWidth.h"
#include "cad/model/test_SplitFixtures.h"
#include "foundation/test_ErrorReports.h"

namespace {

constexpr double kW = 4, kH = 10;

// x comes before y here, while AddText takes y first; the swap happens in the call below. Colour 7
// and mark 0 are fixed.
std::vector<tCadRealEnt> Strokes(const QString& text, double x = 0, double y = 0, double w = kW,
                                 double h = kH, uint8_t style = 0, uint8_t hAlign = _left,
                                 uint8_t vAlign = _bottom, double angle = 0, uint8_t pat = 1,
                                 char font = 'N') {
    tVecCAD v(QStringLiteral("T"));
    v.SetOptions(true, false, false, false, true, true);
    v.AddText(true, hAlign, 0, 7, pat, style, font, text, vAlign, angle, w, h, y, x);
    return Drain(v);
}

// GetVecFont has to come first: the font pointer read below is used without a check. The count is
// the glyph's own, without underline, ring or join pieces.
int GlyphStrokes(char16_t c, char font = 'N') {
    GetVecFont(VecFontRegistry(), font);
    return VecFontRegistry().VecFonts(font)->StrokeCount[size_t(VecGlyphCode(c))];
}

// Compares want with the stretch of got that begins at from; entities beyond it are not looked at.
// The ASSERT leaves only this helper, and the calling test runs on.
void ExpectSameLines(const std::vector<tCadRealEnt>& got, size_t from,
                     const std::vector<tCadRealEnt>& want) {
    ASSERT_GE(got.size(), from + want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const tCadRealEnt& g = got[from + i];
        EXPECT_EQ(g.typ, want[i].typ);
        EXPECT_NEAR(g.p0.X, want[i].p0.X, 1e-9);
        EXPECT_NEAR(g.p0.Y, want[i].p0.Y, 1e-9);
        EXPECT_NEAR(g.p1.X, want[i].p1.X, 1e-9);
        EXPECT_NEAR(g.p1.Y, want[i].p1.Y, 1e-9);
    }
}

}  // namespace

// Caret markup draws the next character small and raised or lowered; a final caret is drawn.
TEST(StrokeText, CaretMarkup) {
    struct Case {
        const char* text;
        char16_t drawn;
        double scale, raise;
        bool ring;
    };
    const int x = GlyphStrokes(u'x');
    for (const Case& c : {Case{"x^2", u'2', 0.6, 0.4, false}, Case{"x^^2", u'2', 0.6, -0.4, false},
                          Case{"x^R", u'R', 0.45, 0.55, true}, Case{"x^", u'^', 1.0, 0, false}}) {
        SCOPED_TRACE(c.text);
        const auto got = Strokes(QString::fromLatin1(c.text));
        // The marked-up character alone, at the place and size the markup should give it: one
        // width in, after the x. For "x^2" that is (4, 4) with width 2.4 and height 6.
        const auto alone =
            Strokes(QString(QChar(c.drawn)), kW, kH * c.raise, kW * c.scale, kH * c.scale);
        ASSERT_EQ(got.size(), size_t(x) + alone.size() + (c.ring ? 1 : 0));
        size_t from = size_t(x);
        // AddText adds the ring before the small R, so it comes between the strokes of x and R.
        if (c.ring) {
            const tCadRealEnt& ring = got[from++];
            EXPECT_EQ(ring.typ, CAD_CIRCLE);
            EXPECT_NEAR(ring.p0.X, kW + kW * 0.45 / 2.1, 1e-9);
            EXPECT_NEAR(ring.p0.Y, 0.75 * kH, 1e-9);
            EXPECT_NEAR(ring.radius, kW * 0.45 / 1.5, 1e-9);
        }
        ExpectSameLines(got, from, alone);
    }
}

TEST(StrokeText, AlignmentAngleUnderlineItalic) {
    // Right-aligned: a 4-character NORMAL text starts 4 widths left of the point.
    ExpectSameLines(Strokes(QStringLiteral("ABCD"), 0, 0, kW, kH, 0, _right), 0,
                    Strokes(QStringLiteral("ABCD"), -4 * kW));
    // Top-aligned: one height down.
    ExpectSameLines(Strokes(QStringLiteral("A"), 0, 0, kW, kH, 0, _left, _top), 0,
                    Strokes(QStringLiteral("A"), 0, -kH));
    // At pi/2 the text runs towards -y.
    const auto turned = Strokes(QStringLiteral("__"), 0, 0, kW, kH, 0, _left, _bottom, M_PI / 2);
    ASSERT_EQ(turned.size(), 2u);
    // The second character is one width, 4, further down; the tolerance lets the strict comparison
    // accept exactly 4.
    EXPECT_LT(double(turned[1].p0.Y), double(turned[0].p0.Y) - kW + 1e-9);
    EXPECT_NEAR(turned[1].p0.X, turned[0].p0.X, 1e-9);

    // An underlined space draws nothing; an underlined letter one stroke more, at -20 of the
    // grid from 0 to 120.
    EXPECT_TRUE(Strokes(QStringLiteral(" "), 0, 0, kW, kH, 4).empty());
    const auto under = Strokes(QStringLiteral("a"), 0, 0, kW, kH, 4);
    ASSERT_EQ(under.size(), size_t(GlyphStrokes(u'a')) + 1);
    EXPECT_NEAR(under[0].p0.Y, -0.2 * kH, 1e-9);
    EXPECT_NEAR(under[0].p1.X - under[0].p0.X, 1.2 * kW, 1e-9);
    // Italic slants by a quarter of the height.
    const auto plain = Strokes(QStringLiteral("!"));
    const auto italic = Strokes(QStringLiteral("!"), 0, 0, kW, kH, 2);
    // With equal counts the entities pair up by index, and the p1 of a pair differs in X by a
    // quarter of its height above the base line.
    ASSERT_EQ(plain.size(), italic.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR(italic[i].p1.X - plain[i].p1.X, plain[i].p1.Y / 4, 1e-9);
    // No font: reported, nothing drawn, and the splitter ends done.
    TErrorReports reports;
    tVecCAD v(QStringLiteral("T"));
    v.SetOptions(true, false, false, false, true, true);
    v.AddText(true, _left, 0, 1, 1, 0, 'Q', QStringLiteral("A"), _bottom, 0, 1, 1, 0, 0);
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_GE(reports.Count(), 1);
}

TEST(StrokeText, BoldJoinsOnlyWithPattern3) {
    const int n = GlyphStrokes(u'A');
    // Both patterns draw the same strokes, but only 3 lets GetNextStroke return the join pieces,
    // so bold5 has exactly one entity per stroke and bold3 has more.
    const auto bold3 = Strokes(QStringLiteral("A"), 0, 0, kW, kH, 1, _left, _bottom, 0, 3);
    const auto bold5 = Strokes(QStringLiteral("A"), 0, 0, kW, kH, 1, _left, _bottom, 0, 5);
    for (const auto& e : bold3) EXPECT_EQ(e.typ, CAD_THICKSTROKE);
    ASSERT_EQ(bold5.size(), size_t(n));
    EXPECT_GT(bold3.size(), size_t(n));
    // Thickness 100 * scale / 9, length the stroke's ("A" starts with (0, 0)-(0, 83)).
    EXPECT_NEAR(bold5[0].p1.Y, kH / 9, 1e-9);
    EXPECT_NEAR(bold5[0].p1.X, 0.83 * kH, 1e-9);
    // Zero-length strokes of bold text are left out ("!" of SCHOEN has three).
    const auto dot = Strokes(QStringLiteral("!"), 0, 0, kW, kH, 1, _left, _bottom, 0, 5, 'S');
    EXPECT_EQ(dot.size(), size_t(GlyphStrokes(u'!', 'S')) - 3);
}

TEST(StrokeText, ComposedCharacters) {
    struct Case {
        char16_t c;
        std::vector<char16_t> letters;
        uint8_t extra;  // kind of the added entity, 255 none
    };
    const std::vector<Case> cases = {
        {0x2020, {u'a'}, CAD_CIRCLE}, {0x00E5, {u'a'}, CAD_CIRCLE}, {0x008F, {u'A'}, CAD_CIRCLE},
        {0x00C5, {u'A'}, CAD_CIRCLE}, {0x009D, {u'O'}, CAD_LINE},   {0x00D8, {u'O'}, CAD_LINE},
        {0x203A, {u'o'}, CAD_LINE},   {0x00F8, {u'o'}, CAD_LINE},   {0x2018, {u'a', u'e'}, 255},
        {0x00E6, {u'a', u'e'}, 255},  {0x2019, {u'A', u'E'}, 255},  {0x00C6, {u'A', u'E'}, 255},
        {u'@', {u'a'}, CAD_CIRCLE},   {0x00E0, {u'a'}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.c));
        size_t want = c.extra == 255 ? 0 : 1;
        for (char16_t l : c.letters) want += size_t(GlyphStrokes(l));
        // 0x00E0 is drawn as an underlined a, which costs one stroke.
        if (c.c == 0x00E0) ++want;  // underlined
        const auto got = Strokes(QString(QChar(c.c)));
        ASSERT_EQ(got.size(), want);
        if (c.extra != 255) {
            // AddText draws the letter before the circle or line, so the added entity is the last.
            EXPECT_EQ(got.back().typ, c.extra);
        }
    }
    // The composed letters take the real letter's place: a ring over the small a.
    const auto ring = Strokes(QString(QChar(0x00E5)));
    EXPECT_NEAR(ring.back().p0.X, 0.45 * kW, 1e-9);
    EXPECT_NEAR(ring.back().p0.Y, 0.9 * kH, 1e-9);
    EXPECT_NEAR(ring.back().radius, kW / 7, 1e-9);
}

// The box of a centred text lies centred on its anchor, within the asymmetry of the glyph
// cell (strokes cover 0.2 .. 0.7 of a cell, descenders reach below the base line).
TEST(StrokeText, CentredTextsAreCentredOnTheAnchor) {
    std::mt19937 rng(2323);
    const QString alphabet = QStringLiteral("ABCDEFGHKLMNOPRSTUVWXYZ0123456789");
    std::uniform_real_distribution<double> ang(-M_PI, M_PI), pos(-1000, 1000);
    for (int round = 0; round < 40; ++round) {
        QString text;
        // The bound is drawn anew on each pass, which gives 1 to 12 characters: the first pass
        // succeeds for any draw, so the text is not empty.
        for (int i = 0; i < 1 + int(rng() % 12); ++i)
            text += alphabet[qsizetype(rng() % alphabet.size())];
        const double a = ang(rng), x = pos(rng), y = pos(rng);
        const auto got = Strokes(text, x, y, kW, kH, 0, _center, _centerV, a);
        double minU = 1e30, maxU = -1e30, minV = 1e30, maxV = -1e30;
        for (const auto& e : got)
            for (const tKoord p : {tKoord(e.p0), tKoord(e.p1)}) {
                // Back into the text's own frame (a positive angle turns clockwise).
                const double dx = p.X - x, dy = p.Y - y;
                // Undoes Turn: its x' = dx c + dy s and y' = dy c - dx s are solved for the
                // original offsets.
                const double u = dx * std::cos(a) - dy * std::sin(a);
                const double v = dx * std::sin(a) + dy * std::cos(a);
                minU = std::min(minU, u);
                maxU = std::max(maxU, u);
                minV = std::min(minV, v);
                maxV = std::max(maxV, v);
            }
        SCOPED_TRACE(text.toStdString());
        // Strokes reach from 0.2 in the first cell to 0.7 in the last. For N cells the middle is
        // (0.2 + N - 0.3) / 2 = N / 2 - 0.05, so 0.05 of a width left of the anchor.
        EXPECT_NEAR((minU + maxU) / 2, -0.05 * kW, 0.25 * kW);
        EXPECT_NEAR((minV + maxV) / 2, 0, 0.01 * kH);
    }
}

TEST(StrokeText, KeptTextsAndFrames) {
    tVecCAD v(QStringLiteral("T"));
    v.SetOptions(false, false, false, false, true, true);
    // y comes before x: the point is (50, 100). Right and top alignment move it by 2 * 4 and 10,
    // to (42, 90).
    v.AddText(true, _right, 1, 7, 2, 0, 'N', QStringLiteral("AB"), _top, 0, kW, kH, 100, 50);
    EXPECT_TRUE(Drain(v).empty());
    auto kept = DrainExtras(v);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].typ, EXTRA_TEXT);
    EXPECT_EQ(kept[0].txtstr.Bytes(), QByteArray("AB"));
    EXPECT_NEAR(kept[0].txtp.X, 50 - 2 * kW, 1e-9);
    EXPECT_NEAR(kept[0].txtp.Y, 100 - kH, 1e-9);
    EXPECT_EQ(kept[0].txtori, _left);
    EXPECT_EQ(kept[0].txtspiegeln, 1);
    // Centred: the point moves to the middle of the base line.
    v.SetOptions(false, true, false, false, true, true);
    v.AddText(true, _left, 1, 7, 2, 0, 'N', QStringLiteral("AB"), _bottom, M_PI / 2, kW, kH, 0, 0);
    kept = DrainExtras(v);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].txtori, _center);
    // Half of the length 8 along a base line that points down at pi/2: (0, -4).
    EXPECT_NEAR(kept[0].txtp.X, 0, 1e-9);
    EXPECT_NEAR(kept[0].txtp.Y, -kW, 1e-9);
    // Frame mode: three sides of the frame, no record.
    v.SetOptions(false, false, false, false, true, true);
    v.TextFrameMode = true;
    v.AddText(true, _left, 0, 7, 2, 0, 'N', QStringLiteral("AB"), _bottom, 0, kW, kH, 0, 0);
    const auto frame = Drain(v);
    EXPECT_TRUE(DrainExtras(v).empty());
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_NEAR(frame[0].p1.X, 2 * kW, 1e-9);
}

// The records of a spread of texts and dimensions, hashed byte for byte: the splitter's
// arithmetic may be rearranged for speed only where every stored double stays the same.
TEST(StrokeText, RecordBytesStayTheSame) {
    // Bytes are mixed in one at a time, so their order counts as well as their values; the
    // unsigned product wraps at 64 bits by definition.
    uint64_t hash = 1469598103934665603ull;
    size_t records = 0;
    auto add = [&](tVecCAD& v) {
        for (const tCadRealEnt& e : Drain(v)) {
            // The whole record goes in, unset fields included, so the splitter has to leave no
            // byte undefined.
            const auto* b = reinterpret_cast<const unsigned char*>(&e);
            for (size_t i = 0; i < sizeof e; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
            ++records;
        }
    };
    const QString texts[] = {QStringLiteral("Profil 4711"), QStringLiteral("x^2 ^^i^^ ^R"),
                             QString::fromUtf8("Grüße @ ÅåØøæÆ à")};
    // 3 fonts, 5 styles, 4 angles, 2 patterns and 3 texts make 360 calls. Style 7 is bold, italic
    // and underlined together, and pattern 3 brings in the join pieces.
    for (char font : {'N', 'P', 'S'})
        for (uint8_t style : {0, 1, 2, 4, 7})
            for (double angle : {0.0, 0.3, -2.1, M_PI / 2})
                for (uint8_t pat : {1, 3})
                    for (const QString& t : texts) {
                        tVecCAD v(QStringLiteral("T"));
                        v.SetOptions(true, false, false, false, true, true);
                        // Alignment and size are taken from the loop variables, which spreads them
                        // without more loops; the height 5 - angle stays positive, from about 3.4
                        // to 7.1.
                        v.AddText(true, uint8_t(style % 3), 1, 7, pat, style, font, t,
                                  uint8_t(style % 4), angle, 2.5 + style, 5 - angle, 3.25, -7.5);
                        add(v);
                    }
    for (int i = 0; i < 24; ++i) {
        tCadExtraEnt x;
        std::memset(&x, 0, sizeof x);
        x.typ = EXTRA_LINDIM;
        const double y = i * 0.7, l = 10 + i * 3.3;
        x.lin1 = tKoord{l, y - 5};
        x.lin1b = tKoord{l, y};
        x.lin2 = tKoord{0, y - 5};
        x.lin2b = tKoord{0, y};
        x.bemp = tKoord{l / 2, y};
        x.bemwinkel = -M_PI / 2 + i * 0.1;
        x.bemf_h = 2.5;
        x.bemf_b = 2;
        x.bemart = TBemassArt(i % 3);
        x.modus = uint8_t(i % 3);
        x.abstand = l;
        x.mass_breite = 6;
        x.bemcharset = "NPS"[i % 3];
        x.bemstyle = uint8_t(i % 4);
        x.info.tol_faktor = 0.7f;
        x.info.f_radius = 0.2f;
        x.info.f_schraegelinie = 1;
        // Even records carry two more fields, each after a \x01 separator. The literal is broken
        // after \x01 because the hex escape would otherwise swallow the digit 0 that follows.
        x.bemastr.Assign(QByteArray::number(l, 'f', 1) + (i % 2 == 0 ? "\x01"
                                                                       "0,1\x01"
                                                                       "0,2"
                                                                     : ""));
        tVecCAD v(QStringLiteral("D"));
        v.SetOptions(true, false, false, false, true, true);
        v.Split(x, 0, 0, 0, nullptr);
        add(v);
    }
    // The count tells a missing or extra entity apart from a changed value. A deliberate change to
    // the layout needs both numbers taken afresh.
    EXPECT_EQ(records, 34387u);
    EXPECT_EQ(hash, 9289857373063759564ull);
}
