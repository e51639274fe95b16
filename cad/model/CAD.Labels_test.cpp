/*
 * Checks where the lines of a label are placed, which frame polygon each kind of label gets, and
 * how texts are split into a drawing. Label builds a record at (100, 50) with angle 0, and
 * LabelHeight gives the text height that the expected offsets are measured in. The last test also
 * compares the number of live handles before and after, so a buffer or list that is not released
 * shows up.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cad/model/CAD.Labels.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/cadtext.h"
#include "platform/rtl/SysUtils.h"

namespace {

tCadExtraEnt Label(const char* text, uint8_t oriv, uint8_t art = 0) {
    tCadExtraEnt l{};
    l.typ = EXTRA_LABEL;
    l.col = 3;
    l.labeltxt.Assign(QByteArray(text));
    l.labelpt = 12;
    l.labelp = tKoord{100, 50};
    l.labeloriv = TTextPositionV(oriv);
    l.labelart = TLabelInfo(art);
    return l;
}

double LabelHeight() {
    float h = 0, w = 0;
    // Must be the same point size that Label sets in labelpt.
    PointSizeToMM(h, w, 12);
    return h;
}

}  // namespace

TEST(Labels, LinePlacesByVerticalAlignment) {
    const double h = LabelHeight();
    struct Case {
        uint8_t oriv;
        bool reverse;
        double dy[3];
    };
    // dy counts in text heights, at 1.2 per line step. The values 0, 1 and 2 stand for bottom,
    // centre and top: bottom gives (3 - 1) · 1.2 = 2.4 for the first of three lines.
    for (const Case& c : {Case{0, false, {2.4, 1.2, 0}}, Case{2, false, {0, -1.2, -2.4}},
                          Case{1, false, {1.2, 0, -1.2}}, Case{0, true, {0, 1.2, 2.4}}}) {
        SCOPED_TRACE(int(c.oriv) * 10 + c.reverse);
        const tCadExtraEnt l = Label("one\rtwo\rthree", c.oriv);
        const char* lines[3] = {"one", "two", "three"};
        for (int line = 1; line <= 3; ++line) {
            tCadExtraEnt x;
            tKoord P1, P2, P3, P4;
            GetLabelFrame(l, x, P1, P2, P3, P4, line, c.reverse, true);
            EXPECT_EQ(x.typ, EXTRA_TEXT);
            // The text follows the line number even with reverse; only the place is mirrored.
            EXPECT_EQ(x.txtstr.Bytes(), QByteArray(lines[line - 1]));
            EXPECT_NEAR(x.txtp.X, 100, 1e-9);
            EXPECT_NEAR(x.txtp.Y, 50 + c.dy[line - 1] * h, 1e-4);
            EXPECT_EQ(x.txtcharset, 'P');
            EXPECT_EQ(x.txtspiegeln, 1);
        }
    }
    // A line beyond the last keeps the last.
    tCadExtraEnt x;
    tKoord P1, P2, P3, P4;
    GetLabelFrame(Label("a\rb", 0), x, P1, P2, P3, P4, 5, false, true);
    EXPECT_EQ(x.txtstr.Bytes(), QByteArray("b"));
}

TEST(Labels, FramePolygonShapes) {
    struct Case {
        const char* text;
        uint8_t art;
        int points;
    };
    // Points per shape: a hexagon has 6, a circle 24, two half circles 2 · 13 = 26 and the plain
    // frame 4. "12" reads as a number and "A1" does not, which decides between the circle and the
    // half circles.
    for (const Case& c : {Case{"12", label_FlNummer, 6}, Case{"12", label_GlNummer, 24},
                          Case{"A1", label_GlNummer, 26}, Case{"A1", label_CrossSectionPlan, 24},
                          Case{"A1", 0, 4}}) {
        SCOPED_TRACE(int(c.art) * 100 + c.points);
        tCadExtraEnt y;
        const tCadExtraEnt l = Label(c.text, 0, c.art);
        GetLabelPoly(l, y);
        EXPECT_EQ(y.typ, EXTRA_POLY);
        EXPECT_EQ(y.col, 19);
        tOpenArray* list = CadHandles::Get<tOpenArray>(y.poly);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetSize(), c.points);
        // Closed: the last point is the start point.
        tPolyPoint last;
        list->GetEnt(list->GetSize(), &last);
        EXPECT_DOUBLE_EQ(last.X, double(y.startp.X));
        EXPECT_DOUBLE_EQ(last.Y, double(y.startp.Y));
        // The polygon was never put into a drawing, so the test has to release its list.
        CadHandles::Release(y.poly);
    }
    // The plain frame grows by labelpt / 20 at every corner.
    tCadExtraEnt x, y;
    tKoord P1, P2, P3, P4;
    const tCadExtraEnt l = Label("A1", 0, 0);
    GetLabelFrame(l, x, P1, P2, P3, P4, 0, false, true);
    GetLabelPoly(l, y);
    // 12 / 20 = 0.6, and P1 is the lower left corner, so both coordinates shrink.
    EXPECT_NEAR(y.startp.X, P1.X - 0.6, 1e-9);
    EXPECT_NEAR(y.startp.Y, P1.Y - 0.6, 1e-9);
    CadHandles::Release(y.poly);
}

TEST(Labels, LabelToEntsAndBufferedTexts) {
    // Taken before any list or buffer exists. The drawings live in inner blocks and are gone when
    // the count is compared at the end.
    const size_t handles = CadHandles::Count();
    {
        auto d = LabelToEnts(Label("only", 0), 7, false, false, false, true);
        ASSERT_EQ(d->GetSize(), 1);
        EXPECT_EQ(d->PeekEnt(1)->layer, 7);
        auto p = LabelToEnts(Label("a\rb", 0), 0, true, true, false, true);
        // One polygon and two lines of text.
        ASSERT_EQ(p->GetSize(), 3);
        tCadRealEnt e;
        tCadExtraEnt first;
        p->GetEnt(1, e, first);
        EXPECT_EQ(first.typ, EXTRA_POLY);
        // The unary plus hands the macro a plain value instead of a reference to the record's
        // field.
        EXPECT_NE(+first.pinfo, 0u);  // polygon info asked for
        EXPECT_THROW(LabelToEnts(Label("x", 0), 256, false, false, false, true), ERangeError);
        EXPECT_THROW(LabelToEnts(Label("x", 0), -1, false, false, false, true), ERangeError);
    }
    // A buffered text: lines split out as plain texts, the record's buffer untouched.
    {
        tCadExtraEnt b{};
        b.typ = EXTRA_BIGTEXT;
        b.bigpt = 10;
        b.bigsizex = 50;
        // The negative size makes the line height negative inside GetLabelFrame; the check of
        // txtf_h below shows that the plain text still gets a positive one.
        b.bigsizey = -20;
        b.bigabst = 1;
        b.txtcharset = 'N';
        auto buffer = std::make_unique<tcadtext>(0, 160, false);
        buffer->SetText(QStringLiteral("first\nsecond"));
        // The handle table takes over the buffer next; raw is kept only to look into it later.
        tcadtext* raw = buffer.get();
        b.bigtext = CadHandles::Add(std::move(buffer));
        auto d = LabelToEnts(b, 0, false, false, false, false);
        ASSERT_EQ(d->GetSize(), 2);
        tCadRealEnt e;
        tCadExtraEnt x;
        d->GetEnt(2, e, x);
        EXPECT_EQ(x.typ, EXTRA_TEXT);
        EXPECT_EQ(+x.bigtext, 0u);
        EXPECT_EQ(x.txtstr.Bytes(), QByteArray("second"));
        EXPECT_GT(double(x.txtf_h), 0);
        EXPECT_EQ(raw->GetLineCount(), 2);
        // Kept buffered: each line has a buffer of its own holding that line.
        auto k = LabelToEnts(b, 0, false, false, false, true);
        k->GetEnt(1, e, x);
        ASSERT_EQ(x.typ, EXTRA_BIGTEXT);
        // The record was cut down to "first", so sharing b's handle would have lost the second
        // line, which is checked through raw.
        ASSERT_NE(+x.bigtext, +b.bigtext);
        EXPECT_EQ(CadHandles::Get<tcadtext>(x.bigtext)->GetLine(1), QStringLiteral("first"));
        EXPECT_EQ(raw->GetLine(2), QStringLiteral("second"));
        // The test added this buffer and releases it itself; the two drawings hold none of it.
        CadHandles::Release(b.bigtext);
    }
    EXPECT_EQ(CadHandles::Count(), handles);
}
