/*
 * Checks what tVecCAD::Split makes of composite records: areas, buffered and multi-line texts,
 * dimensions, foils and block references. A test zeroes a record, sets the fields it needs, calls
 * Split, then empties the splitter with Drain for line-like entities and DrainExtras for text
 * records. One splitter serves several calls in a row, and its options and TextFrameMode stay set
 * until changed. The last tests feed random records through it and compare a drawing's computed
 * box with the box of the split pieces.
 */
#include "cad/model/VecCAD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "cad/model/CAD.CompCad.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "cad/model/cadtext.h"
#include "cad/model/test_SplitFixtures.h"
#include "foundation/test_ErrorReports.h"

namespace {

// Zeroing the whole record leaves handles, angles and scale factors at 0, so a test sets only what
// its kind needs. A block reference, for one, needs its factors set by hand.
tCadExtraEnt SplitExtra(uint8_t typ, uint8_t col = 4) {
    tCadExtraEnt x;
    std::memset(&x, 0, sizeof x);
    x.typ = typ;
    x.col = col;
    return x;
}

tCadRealEnt SplitLine(double x0, double y0, double x1, double y1) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, 3, 1);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    return e;
}

// Height 5 and width 2 with angle 0. Callers turn the result into a multi-line text by overwriting
// typ and adding a named point.
tCadExtraEnt Text(const char* s, double x, double y) {
    tCadExtraEnt t = SplitExtra(EXTRA_TEXT);
    t.txtstr.Assign(QByteArray(s));
    t.txtcharset = 'N';
    t.txtf_h = 5;
    t.txtf_b = 2;
    t.txtp = tKoord{x, y};
    return t;
}

// A buffered text of the given lines; the buffer is freed with the owner.
struct tBuffered {
    tCadExtraEnt e = SplitExtra(EXTRA_BIGTEXT, 250);
    explicit tBuffered(const QString& text, bool leader = false) {
        e.bigpt = 10;
        e.bigsizex = 60;
        e.bigsizey = 30;
        e.bigabst = 1;
        e.txtcharset = 'N';
        e.namedp = tKoord{-50, -50};
        auto b = std::make_unique<tcadtext>(0, 160, leader);
        b->SetText(text);
        // The record keeps only a handle; the object lives in the handle table until the
        // destructor releases it. Copies of e carry the same handle, so they must not outlive this
        // owner.
        e.bigtext = CadHandles::Add(std::move(b));
    }
    ~tBuffered() { CadHandles::Release(e.bigtext); }
};

// Takes in the drained line-like entities only. Text records left in the splitter do not widen the
// box, so callers that want texts measured switch on TextFrameMode first.
void ExtendBy(tCADRealHead& h, tVecCAD& v) {
    for (const tCadRealEnt& e : Drain(v)) tCadArray::ExtendHeadByEnt(h, e);
}

}  // namespace

TEST(Split, AreasBuffersAndMultiLineTexts) {
    tVecCAD v(QStringLiteral("T"));
    // An area: its frame as four lines of pattern 6.
    tCadExtraEnt area = SplitExtra(EXTRA_AREA);
    area.ber_b = 100;
    area.ber_h = 50;
    v.Split(area, 0, 0, 0, nullptr);
    const auto sides = Drain(v);
    ASSERT_EQ(sides.size(), 4u);
    for (const auto& s : sides) {
        EXPECT_EQ(s.typ, CAD_LINE);
        EXPECT_EQ(s.pat, 6);
    }
    // A buffered text of three lines: three text records, returned last line first, each one
    // line step lower.
    {
        tBuffered b(QStringLiteral("one\ntwo\nthree"));
        v.Split(b.e, 0, 0, 0, nullptr);
        EXPECT_TRUE(Drain(v).empty());
        const auto lines = DrainExtras(v);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].txtstr.Bytes(), QByteArray("three"));
        EXPECT_EQ(lines[2].txtstr.Bytes(), QByteArray("one"));
        EXPECT_EQ(lines[2].typ, EXTRA_TEXT);
        EXPECT_EQ(+lines[2].bigtext, 0u);
        EXPECT_LT(double(lines[0].txtp.Y), double(lines[1].txtp.Y));
        // In frame mode its rectangle; the frame colour stays within the palette.
        v.TextFrameMode = true;
        v.Split(b.e, 0, 0, 0, nullptr);
        const auto frame = Drain(v);
        ASSERT_EQ(frame.size(), 4u);
        EXPECT_EQ(frame[0].col, 255);
        EXPECT_EQ(frame[0].pat, 6);
        v.TextFrameMode = false;
    }
    // With the leader flag two lines to the named point follow the lines.
    {
        tBuffered b(QStringLiteral("x"), true);
        v.Split(b.e, 0, 0, 0, nullptr);
        const auto leader = Drain(v);
        ASSERT_EQ(leader.size(), 2u);
        EXPECT_NEAR(leader[0].p1.X, -50, 1e-9);
    }
    // A multi-line text: its lines as texts, then the two leader lines.
    {
        tCadExtraEnt m = Text("ab\rcd", 0, 0);
        m.typ = EXTRA_MULTITEXT;
        m.namedp = tKoord{-30, 0};
        // The first option turns texts into strokes, so the two text lines arrive through Drain
        // together with the leader lines.
        v.SetOptions(true, false, false, false, true, true);
        v.Split(m, 0, 0, 0, nullptr);
        const auto got = Drain(v);
        // More than two entities are needed here: size() is unsigned, and size() - 2 would wrap
        // round for a shorter result.
        ASSERT_GT(got.size(), 2u);
        EXPECT_EQ(got[got.size() - 2].typ, CAD_LINE);
        EXPECT_NEAR(got[got.size() - 2].p1.X, -30, 1e-9);
        EXPECT_EQ(got.back().typ, CAD_LINE);
        for (size_t i = 0; i + 2 < got.size(); ++i) EXPECT_EQ(got[i].typ, CAD_TEXTSTROKE);
    }
}

TEST(Split, StateBlocksLayersAndUnknownKinds) {
    tVecCAD v(QStringLiteral("T"));
    v.SetOptions(true, false, false, false, true, true);
    const tCadExtraEnt t = Text("AB", 0, 0);
    // The arguments after the record are ms, block and layer in that order, and the pieces have to
    // carry all three.
    v.Split(t, 0, 9, 4, nullptr);
    for (const auto& e : Drain(v)) {
        EXPECT_EQ(int(e.ms), 0);
        EXPECT_EQ(int(e.block), 9);
        EXPECT_EQ(e.layer, 4);
    }
    v.Split(t, -12, 0, 0, nullptr);
    for (const auto& e : Drain(v)) EXPECT_EQ(int(e.ms), -12);
    for (int kind : {9, 14, 15, 16, 17, 100, 255}) {
        v.Split(SplitExtra(uint8_t(kind)), 0, 0, 0, nullptr);
        EXPECT_TRUE(v.IsEmpty()) << kind;
    }
    // A block reference needs the composite that resolves it.
    TErrorReports reports;
    tCadExtraEnt ref = SplitExtra(EXTRA_BLOCK);
    ref.blockbez = "B";
    // With a null composite the name cannot be looked up: the call reports the block name as its
    // text and leaves the splitter empty.
    v.Split(ref, 0, 0, 0, nullptr);
    EXPECT_EQ(reports.LastProc(), QStringLiteral("VecCAD::Split Blockref, aber cc=nil"));
    EXPECT_EQ(reports.LastText(), QStringLiteral("B"));
    EXPECT_TRUE(v.IsEmpty());
}

TEST(Split, BlockReferenceContents) {
    // Counted before the inner scope opens and compared after it closes, when the drawing and its
    // block are destroyed. A handle added and not released would make the numbers differ.
    const size_t handles = CadHandles::Count();
    {
        tCompCad d(QStringLiteral("D"));
        auto def = std::make_unique<tCompCad>(QStringLiteral("B"));
        tCadRealEnt l = SplitLine(0, 0, 10, 0);
        def->AddEnt(l, SplitExtra(EXTRA_NONE));
        tCadRealEnt bad = SplitLine(std::nan(""), 0, 1, 1);
        def->AddEnt(bad, SplitExtra(EXTRA_NONE));
        tCadRealEnt te;
        InitCadRealEnt(te, CAD_EXTRA, 3, 1);
        def->AddEnt(te, Text("T", 1, 1));
        d.AddBlock(QStringLiteral("B"), tKoord{0, 0}, AddCompCadHandle(std::move(def)));
        tCadExtraEnt ref = SplitExtra(EXTRA_BLOCK);
        ref.blockbez = "B";
        ref.blockins = tKoord{100, 0};
        ref.blockfakx = ref.blockfaky = 1;
        tVecCAD v(QStringLiteral("T"));
        v.Split(ref, 0, 0, 0, &d);
        const auto lines = Drain(v);
        ASSERT_EQ(lines.size(), 1u);  // the line with a coordinate that is no number is left out
        EXPECT_NEAR(lines[0].p0.X, 100, 1e-9);
        const auto texts = DrainExtras(v);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].typ, EXTRA_TEXT);
        EXPECT_NEAR(texts[0].txtp.X, 101, 1e-9);
    }
    EXPECT_EQ(CadHandles::Count(), handles);
}

// Records of every kind with arbitrary field values split into simple kinds only, and never
// hang or crash on numbers that are huge or not numbers at all.
TEST(Split, AnyRecordSplitsIntoSimpleKinds) {
    std::mt19937 rng(23023);
    const double specials[] = {0, 1, -1, 1e300, -1e300, 1e-300, std::nan(""), INFINITY, 2.5};
    tVecCAD v(QStringLiteral("T"));
    tCompCad empty(QStringLiteral("E"));
    TErrorReports reports;  // unknown fonts and blocks are reported, not raised
    for (int round = 0; round < 3000; ++round) {
        tCadExtraEnt x;
        auto* bytes = reinterpret_cast<uint8_t*>(&x);
        for (size_t i = 0; i < sizeof x; ++i) bytes[i] = uint8_t(rng());
        // Kinds 0 to 17 in turn, so 3000 rounds reach each at least 166 times. Set after the
        // random fill, which would overwrite it.
        x.typ = uint8_t(round % 18);
        // Doubles of the variant part take telling values now and then.
        for (int off = 44; off + 8 <= int(sizeof x); off += 8)
            if (rng() % 3 == 0) std::memcpy(bytes + off, &specials[rng() % 9], 8);
        // Handles go back to 0 after both random fills: a random number could name a foreign
        // object or none at all.
        for (const int off : ExtraHandleOffsets(x)) std::memset(bytes + off, 0, 4);
        if (x.typ == EXTRA_TEXT || x.typ == EXTRA_MULTITEXT) x.txtcharset = "NPS"[rng() % 3];
        if (x.typ <= 3 || x.typ == 8) x.bemcharset = "NPS"[rng() % 3];
        v.SetOptions(rng() % 2, rng() % 2, rng() % 2, rng() % 2, rng() % 2, rng() % 2);
        v.TextFrameMode = rng() % 2;
        // An empty composite sends block references down the path of a name that is not found,
        // unlike the null composite tested above.
        v.Split(x, 0, 0, 0, &empty);
        for (const tCadRealEnt& e : Drain(v))
            EXPECT_TRUE(e.typ == CAD_LINE || e.typ == CAD_CIRCLE || e.typ == CAD_ARC ||
                        (e.typ >= CAD_ARROW && e.typ <= CAD_TEXTSTROKE))
                << int(x.typ) << " gave " << int(e.typ);
        DrainExtras(v);
    }
}

// Builds one drawing from a spread of composite records, lets CalcHead compute its box, then
// splits the same records and unites the boxes of the pieces. Both ways must agree, first for the
// whole drawing and then record by record.
TEST(Split, BoundsOfEverySplitKind) {
    tCompCad d(QStringLiteral("D"));
    d.SetOriginAtTop(false);
    tCadRealEnt ent;
    InitCadRealEnt(ent, CAD_EXTRA, 3, 1);
    std::vector<tCadExtraEnt> split;  // the records the splitter boxes

    tCadExtraEnt lin = SplitExtra(EXTRA_LINDIM);
    lin.lin1 = tKoord{10, -5};
    lin.lin1b = tKoord{10, 0};
    lin.lin2 = tKoord{0, -5};
    lin.lin2b = tKoord{0, 0};
    lin.bemwinkel = -M_PI / 2;
    lin.bemf_h = 2.5;
    lin.bemf_b = 2;
    lin.bemart = bm_Pfeile;
    lin.modus = 1;
    lin.abstand = 10;
    lin.bemcharset = 'N';
    lin.bemastr = "10";
    split.push_back(lin);
    tCadExtraEnt rad = SplitExtra(EXTRA_RADDIM);
    rad.bemp = tKoord{-100, 0};
    rad.bemradius = 10;
    rad.lin1 = tKoord{-90, 0};
    rad.bemf_h = 2;
    rad.bemf_b = 1.5;
    rad.mass_breite = 6;
    rad.bemcharset = 'N';
    rad.bemastr = "R10";
    split.push_back(rad);
    tCadExtraEnt ang = SplitExtra(EXTRA_ANGDIM);
    ang.lin1 = tKoord{0, 100};
    ang.lin1b = tKoord{30, 100};
    ang.lin2 = tKoord{0, 130};
    ang.bemwin2 = ang.bemwinkel = M_PI / 2;
    // This point lies 20 away from lin1 at 45 degrees, halfway through the right angle: about
    // (14.14, 114.14).
    ang.bemp = tKoord{20 * M_SQRT1_2, 100 + 20 * M_SQRT1_2};
    ang.bemf_h = 2;
    ang.bemf_b = 1;
    ang.bemcharset = 'N';
    ang.bemastr = "90";
    split.push_back(ang);
    tOwnedExtra poly, outline, foil, plaster;
    MakePoly(poly, {200, 0}, {{0, 220, 0, 0}, {0, 220, 30, 0}, {0, 200, 0, 0}});
    poly.e.filltype = 5;
    poly.e.filldist = 2;
    split.push_back(poly.e);
    MakePoly(outline, {0, -200}, {{12, 0, -210, M_PI}, {0, 0, -200, 0}}, EXTRA_OUTLINE);
    split.push_back(outline.e);
    // The two differ only in FolienTyp and place. Their paths begin at x = 300 and x = 400 and
    // reach 20 further, which keeps them apart.
    for (tOwnedExtra* f : {&foil, &plaster}) {
        f->e.typ = EXTRA_FOIL;
        f->e.fstart = tKoord{f == &foil ? 300.0 : 400.0, 50};
        f->e.finfo =
            MakePointList({{0, f->e.fstart.X + 20, 50, 0}, {0, f->e.fstart.X + 20, 80, 0}});
        f->e.folie_winkel = 1;
        f->e.folie_abstand = 2;
        f->e.folie_radius = 1;
        f->e.folie_schraff = 1;
        f->e.FolienTyp = f == &foil ? ft_folie : ft_putz;
        f->e.folie_zoom = 1;
        split.push_back(f->e);
    }
    tBuffered buffered(QStringLiteral("a\nb"));
    buffered.e.txtp = tKoord{-300, -300};
    // The copy shares its handle with buffered, as the copies above do with their tOwnedExtra. The
    // owners live to the end of the test, so the handles stay valid for the later splits.
    split.push_back(buffered.e);
    tCadExtraEnt multi = Text("ab\rcd", 500, 500);
    multi.typ = EXTRA_MULTITEXT;
    multi.namedp = tKoord{520, 600};
    split.push_back(multi);
    for (const tCadExtraEnt& x : split) {
        tCadRealEnt e = ent;
        // The hook works on a copy because x keeps its own handles and is split again below.
        tCadExtraEnt copy = x;
        CallCadEntCopyHook(e, copy, false);  // the drawing owns its lists
        d.AddEnt(e, copy);
    }
    // A block reference, boxed through its resolved block.
    auto def = std::make_unique<tCompCad>(QStringLiteral("B"));
    tCadRealEnt l = SplitLine(0, 0, 10, 5);
    def->AddEnt(l, SplitExtra(EXTRA_NONE));
    d.AddBlock(QStringLiteral("B"), tKoord{0, 0}, AddCompCadHandle(std::move(def)));
    // Not put into split: those records are split with a null composite, which cannot resolve a
    // name. Its box is added to want by hand instead.
    tCadExtraEnt ref = SplitExtra(EXTRA_BLOCK);
    ref.blockbez = "B";
    ref.blockins = tKoord{1000, 1000};
    ref.blockfakx = ref.blockfaky = 1;
    tCadRealEnt re = ent;
    d.AddEnt(re, ref);

    d.CalcHead();
    const tCADRealHead got = *d.GetHeadPtr();
    EXPECT_EQ(+got.Anzahl, int(split.size()) + 1);

    // Every record split on its own, as a printer sees it, into one box.
    tCADRealHead want{};
    // An inside-out box: the first entity replaces all four limits.
    want.Min_X = want.Min_Y = 1e308;
    want.Max_X = want.Max_Y = -1e308;
    tVecCAD v(QStringLiteral("W"));
    v.SetOptions(false, false, false, false, true, true);
    // Texts are not turned into strokes here, so without frame mode they would come out as records
    // that ExtendBy does not see.
    v.TextFrameMode = true;
    for (const tCadExtraEnt& x : split) {
        v.Split(x, 0, 0, 0, nullptr);
        ExtendBy(want, v);
    }
    // The block's line from (0, 0) to (10, 5), moved by the insertion point (1000, 1000).
    tCadArray::ExtendHeadByEnt(want, SplitLine(1000, 1000, 1010, 1005));
    EXPECT_NEAR(got.Min_X, want.Min_X, 1e-9);
    EXPECT_NEAR(got.Min_Y, want.Min_Y, 1e-9);
    EXPECT_NEAR(got.Max_X, want.Max_X, 1e-9);
    EXPECT_NEAR(got.Max_Y, want.Max_Y, 1e-9);
    // Fixed numbers catch the case where both sides are wrong in the same way; the block reference
    // reaches furthest right and up.
    EXPECT_NEAR(got.Max_X, 1010, 1e-9);
    EXPECT_NEAR(got.Max_Y, 1005, 1e-9);

    // Each kind on its own: the box of the drawing is the box of the record's pieces.
    for (size_t i = 0; i < split.size(); ++i) {
        SCOPED_TRACE(int(split[i].typ));
        tCadArray one(QStringLiteral("ONE"));
        tCadRealEnt e = ent;
        tCadExtraEnt copy = split[i];
        CallCadEntCopyHook(e, copy, false);
        one.AddEnt(e, copy);
        one.CalcHead();
        tCADRealHead w{};
        w.Min_X = w.Min_Y = 1e308;
        w.Max_X = w.Max_Y = -1e308;
        v.Split(split[i], 0, 0, 0, nullptr);
        ExtendBy(w, v);
        EXPECT_EQ(+one.GetHeadPtr()->Anzahl, 1);
        EXPECT_NEAR(one.GetHeadPtr()->Min_X, w.Min_X, 1e-9);
        EXPECT_NEAR(one.GetHeadPtr()->Max_Y, w.Max_Y, 1e-9);
    }
}
