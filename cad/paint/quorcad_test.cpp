/*
 * Tests the drawing graphic from loading to pixels: each case builds a small drawing with the
 * fixture helpers and checks numbers worked out by hand. Most paint cases draw on a recording
 * canvas, which turns device calls into text lines, so order, coordinates, pens and brushes can be
 * compared as strings. Cases that depend on real pixels paint into a QImage through
 * TQPainterCanvas. Entities go into a tCadArray first and reach the graphic through LoadFromVram,
 * so load filters must be set before that call and switches of painting before Draw. The message
 * dialog hook and the default for reporting read errors are global, so cases that change them put
 * them back.
 */
#include "cad/paint/quorcad.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <cmath>
#include <iostream>
#include <set>

#include "cad/files/ReadCAD.h"
#include "cad/paint/PictureBlobs.h"
#include "cad/paint/test_PaintFixtures.h"
#include "foundation/Basics.h"
#include "foundation/SystemHooks.h"
#include "platform/rtl/RtlExceptions.h"

namespace {

// Millimetres for a pixel length at the screen's 96 dpi and scale 1.
double Mm(double px) { return px * 25.4 / 96.0; }

// A graphic on the drawing, drawn unfitted (drawing units = millimetres at scale 1).
struct TPlain {
    TQuorIMG img;
    // Sets up a graphic whose pixel results can be read off the input. With both factors set to 1
    // by the test, Mm(50) lands on pixel 50, and y grows downwards as on the device because
    // nothing is fitted or flipped.
    explicit TPlain(tCadArray& ca) {
        img.LoadFromVram(&ca);
        // Turns off fitting and the vertical flip; otherwise the expected coordinates would depend
        // on the rectangle and the bounds of the drawing.
        img.NoMoveMir = true;
        // Keeps the background fill out of the recorded calls.
        img.NoBackground = true;
    }
};

// Picks the recorded lines in painting order. Each reads "LineTo x0,y0-x1,y1
// pen=colour/width/style", with the start point included, so a dash can be checked from one
// string.
QStringList LineCalls(const TRecordingCanvas& c) { return c.CallsOf(QStringLiteral("LineTo")); }

}  // namespace

TEST(QuorImgScale, SnapScaleTakesTheNextStandardStep) {
    EXPECT_DOUBLE_EQ(SnapScale(0.1000001), 0.1);
    EXPECT_DOUBLE_EQ(SnapScale(37.8), 50);
    EXPECT_DOUBLE_EQ(SnapScale(75), 75);
    EXPECT_DOUBLE_EQ(SnapScale(0.05), 0.1);
    EXPECT_DOUBLE_EQ(SnapScale(501), 501);
}

TEST(QuorImgScale, EmptyDrawingHasNoSize) {
    TQuorIMG img;
    EXPECT_TRUE(img.Empty());
    EXPECT_EQ(img.Width(), 0);
    EXPECT_DOUBLE_EQ(img.WidthMM(), 0);
    img.FaktX = 1;
    // Without a drawing there is no width to derive a factor from, so the call must leave the
    // factor alone.
    img.SetWidthMM(100);
    EXPECT_DOUBLE_EQ(img.FaktX, 1);
}

TEST(QuorImgScale, RangeFitsTheSmallerFactorAndSnapsToStandardScales) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 4000, 2000);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    EXPECT_DOUBLE_EQ(img.FaktX, 1.0);
    img.SetRangeEx(400, 300, true);
    // 400 pixels are 105.83 mm, which gives 105.83 / 4000 = 0.02646; 300 pixels are 79.375 mm,
    // which gives 79.375 / 2000 = 0.0397. The smaller one wins, so the width limits the fit and
    // both axes share one factor.
    const double expected = std::min(400 * 25.4 / 96 / 4000, 300 * 25.4 / 96 / 2000);
    EXPECT_NEAR(img.FaktX, expected, 1e-12);
    EXPECT_DOUBLE_EQ(img.FaktX, img.FaktY);

    img.NormMasstab = true;
    // Starts the second fit from scale 1, as the first one did.
    img.FaktX = img.FaktY = 1;
    img.SetRangeEx(400, 300, true);
    // Rounding the denominator up makes the picture smaller, so it still fits: 4000 mm at 1 : 50
    // are 80 mm, about 302 of the 400 pixels.
    EXPECT_DOUBLE_EQ(img.FaktX, 0.02);  // 1 : 37.8 becomes 1 : 50
    EXPECT_DOUBLE_EQ(img.Normfakt, 0.02);
}

TEST(QuorImgState, AssignCopiesTheLookButAFixedMargin) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 10, 10);
    TQuorIMG a;
    a.LoadFromVram(&ca);
    a.SetRand(12);
    a.frame = true;
    a.BackColor = clYellow;
    a.FaktX = 3;
    TQuorIMG b;
    b.Assign(a);
    // The margin of 12 set on the source is not taken over; the target ends up with 5.
    EXPECT_EQ(b.RandSize, 5);
    EXPECT_TRUE(b.frame);
    EXPECT_EQ(b.BackColor, clYellow);
    EXPECT_EQ(b.FaktX, 0);  // scale factors are not copied
    // The two graphics must hold separate image objects, so that changing one drawing does not
    // change the other.
    ASSERT_NE(b.Image(), a.Image());
    EXPECT_EQ(b.Image()->CadArray().GetSize(), 1);

    // A bitmap is a TGraphic too, so this call compiles and the wrong type can only be refused at
    // run time.
    TBitmap other;
    EXPECT_THROW(b.Assign(other), EInvalidCast);
}

TEST(QuorImgState, FailuresOfUnsupportedOperations) {
    TQuorIMG img;
    EXPECT_THROW(img.LoadFromClipboardFormat(), ENotSupportedException);
    try {
        img.SaveToClipboardFormat();
        // Reached only when nothing was thrown; without it a silent return would pass the test.
        FAIL();
    } catch (const ENotSupportedException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SaveToClipboardFormat"));
    }
    try {
        img.SaveToFile(QStringLiteral("/tmp/x.cad"));
        FAIL();
    } catch (const TFatalException& e) {
        EXPECT_TRUE(
            e.Message().contains(QStringLiteral("Zeichnung speichern nicht implementiert.")));
    }
    // Nothing has been painted with collecting switched on yet, so there is no list to copy.
    EXPECT_EQ(img.GetRefRects(), nullptr);
    img.EnsureLoaded();
    // 40000 lies above 32767, the end of the accepted range.
    EXPECT_THROW(img.SetVerdreh(40000), ERangeError);
}

TEST(QuorImgState, DrawingRoundTripsThroughStreams) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 10, 5);
    AddCircle(ca, 5, 5, 2);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    TMemoryStream stream;
    img.SaveToStream(stream);
    TQuorIMG back;
    // Nothing in this test rewinds the stream between saving and loading, so the load must find
    // the data by itself.
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Image()->CadArray().GetSize(), 2);
    // The line sets the right bound; the circle around (5, 5) with radius 2 only reaches 7.
    EXPECT_NEAR(back.Image()->max().X, 10, 1e-9);

    // Cut short: the user told in a dialog sees what was read; read silently, nothing of it
    // is drawn, for a part would pass for the whole.
    stream.SetPosition(0);
    const QByteArray bytes = stream.ReadAll();
    TMemoryStream cut;
    // Dropping the last 8 bytes damages the end of the data, so the line written first can still
    // be read and the circle cannot.
    cut.WriteBuffer(bytes.constData(), bytes.size() - 8);
    QStringList told;
    // The lambda refers to the local list, so the earlier hook has to be back in place before this
    // test returns.
    const TShowMessageDlgHook previous =
        SetShowMessageDlgHook([&](const QString& text, int, const QString&, bool) {
            told << text;
            return 1;
        });
    TQuorIMG part;
    part.LoadFromStream(cut);
    ASSERT_FALSE(part.Empty());
    EXPECT_EQ(part.Image()->CadArray().GetSize(), 1);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("Die Zeichnung wird nur teilweise angezeigt!")))
        << told[0].toStdString();
    // This default is global; it is switched back on right after the load, or later tests would
    // read silently as well.
    SetDefaultReportReadErrors(false);
    TQuorIMG silent;
    silent.LoadFromStream(cut);
    SetDefaultReportReadErrors(true);
    SetShowMessageDlgHook(previous);
    EXPECT_TRUE(silent.Empty());
    // Still one message: the silent load must not have opened a dialog.
    EXPECT_EQ(told.size(), 1);
}

TEST(QuorImgState, RegistersItsFileFormats) {
    // Making a graphic is enough to register the formats; the test does not call
    // RegisterQuorImgFormats itself.
    TQuorIMG img;
    for (const char* ext : {"CAD", "QCD", "CADBAK"}) {
        EXPECT_EQ(TPicture::FileFormatDescription(QString::fromLatin1(ext)),
                  QStringLiteral("KESTRUNE CAD-Datei"));
        // The registry returns a general graphic, so the cast proves that the extension leads to
        // this class.
        EXPECT_NE(dynamic_cast<TQuorIMG*>(
                      TPicture::CreateGraphicForExtension(QString::fromLatin1(ext)).get()),
                  nullptr);
    }
}

// Loading reorders entities: the input is line, polygon, line, polygon, and the result is both
// polygons followed by the lines. Polygons of both fill markings move forward and keep their own
// order, which the colours 4 and 5 show.
TEST(QuorImgState, GlassPolygonsComeFirstAndSplitLabelsLast) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 10, 0);
    tCadExtraEnt glass = MakePolygon({{0, 0}, {5, 0}, {5, 5}});
    glass.fillralcolvalid = 1;
    glass.fillralcol = 0xF0CAA6;
    AddExtra(ca, glass, 4);
    AddLine(ca, 0, 1, 10, 1);
    tCadExtraEnt tinted = MakePolygon({{0, 0}, {6, 0}, {6, 6}});
    tinted.fillralcolglassvalid = 1;
    AddExtra(ca, tinted, 5);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    tCadArray& out = img.Image()->CadArray();
    ASSERT_EQ(out.GetSize(), 4);
    tCadRealEnt e;
    tCadExtraEnt ex;
    // GetEnt counts from 1, so this is the first entity of the loaded drawing.
    out.GetEnt(1, e, ex);
    EXPECT_EQ(ex.typ, EXTRA_POLY);
    EXPECT_EQ(e.col, 4);
    out.GetEnt(2, e, ex);
    EXPECT_EQ(e.col, 5);
    out.GetEnt(3, e, ex);
    EXPECT_EQ(e.typ, CAD_LINE);
}

TEST(QuorImgState, LayerFilterOfLoading) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 10, 0);
    tCadRealEnt onSeven = PLine(0, 0, 5, 5);
    onSeven.layer = 7;
    ca.AddSimpleEnt(onSeven);
    TQuorIMG img;
    // Must come before LoadFromVram, because the layer set is applied while loading. The line on
    // layer 7 then never enters the graphic's own array, while the source array keeps both lines.
    img.SetLayers(LayerSetOf({0, 1, 2}));
    img.LoadFromVram(&ca);
    EXPECT_EQ(img.Image()->CadArray().GetSize(), 1);
}

// ---- Pink mode -------------------------------------------------------------------------------

TEST(QuorImgPink, DimensionRuleTable) {
    struct Case {
        bool visible, onlyPink, noPink;
        uint8_t col;
        bool shown;
    };
    // The rows amount to this rule: shown if visible, or if onlyPink is set and the colour is 9,
    // except that noPink hides colour 9 in either case. So noPink wins when both switches are set
    // (rows four and five), and a visible dimension of colour 1 stays shown under onlyPink.
    const Case cases[] = {{true, false, false, 1, true}, {false, false, false, 1, false},
                          {false, true, false, 9, true}, {false, true, true, 9, false},
                          {true, true, true, 9, false},  {true, true, true, 1, true},
                          {false, true, false, 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PinkShowsDimension(c.visible, c.onlyPink, c.noPink, c.col), c.shown)
            << c.visible << c.onlyPink << c.noPink << int(c.col);
}

TEST(QuorImgPink, BoundsOfWhatThePinkFilterShows) {
    tCadArray ca(QStringLiteral("T"));
    tCadRealEnt hidden = PLine(0, 0, 50, 40);
    // Layer 7 is one that pink mode leaves out as long as DontBanEntLayer is off.
    hidden.layer = 7;
    ca.AddSimpleEnt(hidden);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.SetPinkMode(true, false);
    // With its only entity filtered out, the pink header counts nothing and the bounds fall back
    // to (0, 0), although the drawing itself is not empty.
    EXPECT_EQ(int(img.Image()->PinkH().Anzahl), 0);
    EXPECT_EQ(img.Image()->max().X, 0);
    EXPECT_EQ(img.Image()->min().Y, 0);

    // Set before SetPinkMode is called again, so that the bounds are worked out with the layer ban
    // lifted.
    img.SetDontBanEntLayer(true);
    img.SetPinkMode(true, false);
    EXPECT_NEAR(img.Image()->max().X, 50, 1e-9);

    // With both switches off the graphic leaves pink mode and the bounds cover the whole drawing
    // again.
    img.SetPinkMode(false, false);
    EXPECT_FALSE(img.Image()->PinkMode());
    EXPECT_NEAR(img.Image()->max().Y, 40, 1e-9);
}

TEST(QuorImgPink, InitPreviewImgSetsUpAPreview) {
    // Passing null makes a new graphic that belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TQuorIMG> img(InitPreviewImg(nullptr, true));
    EXPECT_EQ(img->RandSize, 5);
    EXPECT_TRUE(img->IsArial);
    EXPECT_FALSE(img->vc.OriginAtTop);
    EXPECT_TRUE(img->CenterCad);
    EXPECT_TRUE(img->OnlyPinkBemass);
    TQuorProfImg prof;
    EXPECT_TRUE(prof.OnlyPinkBemass);
    TQuorStdImg std_;
    EXPECT_TRUE(std_.ShowAllEnts());
}

// ---- Dashes and arcs -------------------------------------------------------------------------

TEST(QuorImgPaint, PatternOneOnAHundredPixelsGivesSixPixelDashes) {
    TQuorIMG img;
    TRecordingCanvas c;
    c.Pen.Width = 0;
    img.DrawPatternLine(c, 0, 0, 100, 0, 1);
    const QStringList lines = LineCalls(c);
    // A dash of 6 pixels and a gap of 6 repeat every 12, so dashes start at 0, 12 and so on up to
    // 96, which makes 9. The last has only 4 pixels left and ends at 100 with the line.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("LineTo 0,0-6,0 pen=000000/0/0"));
    EXPECT_EQ(lines[1], QStringLiteral("LineTo 12,0-18,0 pen=000000/0/0"));
    EXPECT_EQ(lines[8], QStringLiteral("LineTo 96,0-100,0 pen=000000/0/0"));

    // Through the entity painter: the thin pen of 0.01 mm rounds to width 0.
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, Mm(100), 0, 1);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    TRecordingCanvas d;
    plain.img.Draw(d, QRect(0, 0, 200, 100));
    // A line entity must give exactly the dashes of the direct call, which also proves that its
    // pen reached the canvas with width 0.
    EXPECT_EQ(LineCalls(d), lines);
}

TEST(QuorImgPaint, ACancelledDrawStopsAndKeepsItsScale) {
    tCadArray ca(QStringLiteral("T"));
    // The height repeats after 90 lines, so all 3000 stay inside the rectangle of 200 by 100.
    for (int i = 0; i < 3000; ++i) AddLine(ca, 0, Mm(i % 90), Mm(50), Mm(i % 90));
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    TRecordingCanvas whole;
    plain.img.Draw(whole, QRect(0, 0, 200, 100));
    ASSERT_EQ(LineCalls(whole).size(), 3000);
    bool asked = false;
    // Notes that it was asked and answers true in one expression. The question comes every 1024
    // entities, so a drawing of 3000 is large enough to be stopped halfway.
    plain.img.Cancelled = [&] { return asked = true; };
    TRecordingCanvas cut;
    plain.img.Draw(cut, QRect(0, 0, 200, 100));
    EXPECT_TRUE(asked);
    EXPECT_LT(LineCalls(cut).size(), 3000);
    // Draw has to put the scale back on the early way out too, or the next paint would start from
    // a wrong factor.
    EXPECT_DOUBLE_EQ(plain.img.FaktX, 1);
}

TEST(QuorImgPaint, ThickPensLengthenTheGaps) {
    TQuorIMG img;
    TRecordingCanvas c;
    c.Pen.Width = 1;  // 1/96 inch is more than 0.005 inch
    img.DrawPatternLine(c, 0, 0, 100, 0, 1);
    // The dash keeps its 6 pixels while the gap grows from 6 to 8, so the second dash runs from 14
    // to 20.
    EXPECT_EQ(LineCalls(c)[1], QStringLiteral("LineTo 14,0-20,0 pen=000000/1/0"));
}

TEST(QuorImgPaint, HugeLinesAreCutToTheDeviceInTheirPhase) {
    TQuorIMG img;
    TRecordingCanvas c;
    c.Pen.Width = 0;
    c.Device = QRect(0, 0, 100, 100);
    // On a printer a pattern unit is 1/150 inch: a line of 2e9 pixels has 1e9 pieces.
    TRecordingCanvas p(600, true);
    p.Pen.Width = 0;
    p.Device = QRect(0, 0, 1000, 1000);
    // Both ends fit a 32-bit int but their distance of 4e9 does not, so the length must not be
    // worked out in int.
    img.DrawPatternLine(p, -2000000000, 10, 2000000000, 10, 1);
    const QStringList lines = LineCalls(p);
    ASSERT_FALSE(lines.isEmpty());
    // The device is 1000 pixels wide and a dash with its gap takes 24, so about 42 dashes are
    // visible. The limit is generous and only has to rule out walking the whole line.
    EXPECT_LT(lines.size(), 5000);
    // Each dash keeps its 3 units of 4 pixels and its place on the whole line (-2e9 + 24 k).
    for (const QString& l : lines) {
        // The second word reads "x0,10-x1,10". Splitting at ",10" leaves "x0" and "-x1", and
        // mid(1) drops the joining hyphen, so a negative x1 keeps its own sign.
        const QStringList xs = l.section(QLatin1Char(' '), 1, 1).split(QStringLiteral(",10"));
        const int x0 = xs[0].toInt(), x1 = xs[1].mid(1).toInt();
        EXPECT_EQ(x1 - x0, 12) << l;
        // 2e9 leaves 8 when divided by 24, so the start at -2e9 corresponds to 16. Adding 24
        // before the second remainder is needed because % gives negative results for a negative
        // x0.
        EXPECT_EQ(((x0 % 24) + 24) % 24, 16) << l;
    }
}

TEST(QuorImgPaint, ArcOfWinkelPointZeroFiveIsALine) {
    // The two values stand on either side of the limit: 0.05 must give no Polyline, 0.06 must give
    // one.
    for (double w : {0.05, 0.06}) {
        tCadArray ca(QStringLiteral("T"));
        AddArc(ca, 0, 0, 10, 0, w);
        TPlain plain(ca);
        plain.img.FaktX = plain.img.FaktY = 1;
        TRecordingCanvas c;
        plain.img.Draw(c, QRect(0, 0, 100, 100));
        EXPECT_EQ(c.CallsOf(QStringLiteral("Polyline")).isEmpty(), w == 0.05) << w;
    }
}

TEST(QuorImgPaint, CircleStepsAtMostFiveDegrees) {
    tCadArray ca(QStringLiteral("T"));
    AddCircle(ca, Mm(100), Mm(100), Mm(50));
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 200, 200));
    const QStringList polys = c.CallsOf(QStringLiteral("Polyline"));
    ASSERT_EQ(polys.size(), 1);
    // 73 points are 72 steps of 5 degrees with the start repeated at the end. The second point is
    // 50 * sin 5 = 4.36 below the first, hence 150,104.
    EXPECT_TRUE(polys[0].startsWith(QStringLiteral("Polyline 73 [150,100 150,104"))) << polys[0];
    // Output to a file uses coarser steps: 25 points are 24 steps of 15 degrees.
    plain.img.ToFile = true;
    TRecordingCanvas f;
    plain.img.Draw(f, QRect(0, 0, 200, 200));
    EXPECT_TRUE(
        f.CallsOf(QStringLiteral("Polyline"))[0].startsWith(QStringLiteral("Polyline 25 ")));
}

TEST(QuorImgPaint, KonturModeEncodesTheIndex) {
    tCadArray ca(QStringLiteral("T"));
    // More than 255 entities are needed so that the index spills into the second colour byte.
    for (int i = 1; i <= 300; ++i) AddLine(ca, 0, Mm(i), Mm(10), Mm(i));
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    plain.img.KonturMode = true;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 400, 400));
    const QStringList lines = LineCalls(c);
    ASSERT_EQ(lines.size(), 300);
    // Index 300 is 0x12C: 2C goes into the lowest byte, 01 into the next, and the top byte is
    // fixed at 64 hex. The index counts from 1, so the first line has 640001.
    EXPECT_TRUE(lines[299].endsWith(QStringLiteral("pen=64012C/0/0"))) << lines[299];  // 44, 1, 100
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("pen=640001/0/0")));
}

TEST(QuorImgPaint, ThreePassesPicturesPolygonsThenTheRest) {
    tCadArray ca(QStringLiteral("T"));
    // The entities are stored in the reverse of the expected painting order, so storage order
    // alone cannot pass the test.
    AddLine(ca, 0, 0, Mm(50), Mm(50));
    AddExtra(ca, MakePolygon({{0, 0}, {Mm(40), 0}, {Mm(40), Mm(40)}}), 8);
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::red);
    AddExtra(ca, MakeArea(bereich_png, EncodeImage(pic, "PNG"), 0, 0, Mm(20), Mm(20)), 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    plain.img.DrawPolys = true;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 100, 100));
    const int image = int(c.Calls.indexOf(c.CallsOf(QStringLiteral("DrawImage")).value(0)));
    const int polygon = int(c.Calls.indexOf(c.CallsOf(QStringLiteral("Polygon")).value(0)));
    const int line = int(c.Calls.indexOf(QStringLiteral("LineTo 0,0-50,50 pen=000000/0/0")));
    // A call that was not recorded has the index -1. Only the picture needs this check; a missing
    // polygon or line fails the comparisons below.
    ASSERT_GE(image, 0);
    EXPECT_LT(image, polygon);
    EXPECT_LT(polygon, line);
    // The source has 4 x 4 pixels but the canvas is handed 20 x 20, so the picture is scaled to
    // its target before the call.
    EXPECT_EQ(c.CallsOf(QStringLiteral("DrawImage"))[0],
              QStringLiteral("DrawImage 0,0,20,20 from 20x20"));
}

// Showing a drawing only reads it: closing it afterwards need not read its records back.
TEST(QuorImgPaint, PaintingAndHitTestsLeaveTheDrawingsQuickFree) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, Mm(50), Mm(50));
    tCadExtraEnt framed = MakePolygon({{0, 0}, {Mm(40), 0}, {Mm(40), Mm(40)}});
    framed.framename = "Fluegel";
    AddExtra(ca, framed, 8);
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::red);
    AddExtra(ca, MakeArea(bereich_png, EncodeImage(pic, "PNG"), 0, 0, Mm(20), Mm(20)), 0);
    TPlain plain(ca);
    // A const reference, so the checks themselves cannot touch the array's state.
    const tCadArray& shown = plain.img.Image()->CadArray();
    ASSERT_TRUE(shown.OwnedKnown());
    plain.img.FaktX = plain.img.FaktY = 1;
    plain.img.DrawPolys = true;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 100, 100));
    EXPECT_FALSE(c.CallsOf(QStringLiteral("Polygon")).isEmpty());
    EXPECT_TRUE(plain.img.IsRasterImage());
    QString frame, ref;
    // The answer does not matter here; the call is made only because the hit test walks the
    // entities.
    plain.img.Screen2RefEnts(10, 90, frame, ref);
    EXPECT_TRUE(shown.OwnedKnown());
}

// A bad barcode is told once for the drawing shown, not on every paint; a good one is bars.
TEST(QuorImgPaint, BarcodeFaultsAreToldOncePerDrawing) {
    QStringList shown;
    auto previous = SetShowMessageDlgHook([&](const QString& text, int, const QString&, bool) {
        shown << text;
        return 1;
    });
    tCadArray ca(QStringLiteral("T"));
    tCadExtraEnt bad = MakeArea(bereich_barcode, QByteArray(), 0, 0, Mm(40), Mm(10));
    // The x is not a digit, which leads to the message expected at the end.
    bad.berstr = "EAN13:12x";
    AddExtra(ca, bad, 0);
    tCadExtraEnt good = MakeArea(bereich_barcode, QByteArray(), 0, Mm(20), Mm(40), Mm(10));
    // Twelve digits are enough, as the thirteenth of an EAN-13 is a check digit that follows from
    // them.
    good.berstr = "EAN13:123456789012";
    AddExtra(ca, good, 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    for (int pass = 0; pass < 3; ++pass) {
        TRecordingCanvas c;
        plain.img.Draw(c, QRect(0, 0, 100, 100));
        // An EAN-13 has 2 bars at each edge, 2 in the middle and 2 for each of its 12 coded
        // digits: 6 + 24 = 30. The canvas is new in each pass, so the count belongs to one paint,
        // and the bad code adds no bars.
        EXPECT_EQ(c.CallsOf(QStringLiteral("Polygon")).size(), 30) << pass;  // EAN-13 bars
    }
    SetShowMessageDlgHook(previous);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Barcode must be numeric")});
}

TEST(QuorImgPaint, PolygonFillColours) {
    // Colour code 8 is pen 1 of a print preset.
    struct Case {
        const char* name;
        int mode;  // 0 none, 1 plot definitions with 40 %, 2 preset with 40 %, 3 colour 19
        const char* brush;
    };
    // Brushes print as blue, green, red. At 40 % black becomes 255 * 0.6 = 153 = 99 hex. The
    // preset colour (100, 150, 200) moves towards white: 255 - 0.4 * 155 = 193 (C1), 255 - 0.4 *
    // 105 = 213 (D5) and 255 - 0.4 * 55 = 233 (E9).
    const Case cases[] = {{"black at 100 %", 0, "brush=000000/0"},
                          {"grey of the plot fill", 1, "brush=999999/0"},
                          {"preset colour lightened", 2, "brush=E9D5C1/0"},
                          {"white for colour 19", 3, "brush=FFFFFF/0"}};
    for (const Case& k : cases) {
        tCadArray ca(QStringLiteral("T"));
        AddExtra(ca, MakePolygon({{0, 0}, {Mm(40), 0}, {Mm(40), Mm(40)}}), k.mode == 3 ? 19 : 8);
        TPlain plain(ca);
        plain.img.FaktX = plain.img.FaktY = 1;
        plain.img.DrawPolys = true;
        if (k.mode == 1) {
            tPlotDefs pd{};
            // The same pen has index 0 in the plot definitions but index 1 in the arrays of the
            // print preset below.
            pd.fillint[0] = 40;
            plain.img.SetPlotDefs(pd);
        } else if (k.mode == 2) {
            tStPrnVor pv;
            InitDefaultPrnVor(true, pv);
            pv.FarbePoly[1] = RGB(100, 150, 200);
            pv.fillintPoly[1] = 40;
            plain.img.SetPrnVor(pv);
        }
        TRecordingCanvas c;
        if (k.mode == 3) {
            // Colour 19 polygons are filled in the third pass.
            plain.img.Draw(c, QRect(0, 0, 100, 100));
        } else {
            plain.img.Draw(c, QRect(0, 0, 100, 100));
        }
        const QStringList polys = c.CallsOf(QStringLiteral("Polygon"));
        ASSERT_FALSE(polys.isEmpty()) << k.name;
        EXPECT_TRUE(polys[0].endsWith(QString::fromLatin1(k.brush))) << k.name << " " << polys[0];
    }
}

TEST(QuorImgPaint, FittingCentringAndMargin) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 1000, 500);
    // Not TPlain, because fitting, flip and background are what is tested here.
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.SetRand(5);
    img.CenterCad = true;
    TRecordingCanvas c;
    img.Draw(c, QRect(0, 0, 300, 200));
    // R is 290 x 190: the width fills 289 pixels.
    const double sy = 96 * (289 * 25.4 / 96 / 1000) / 25.4;
    // The scale is 0.289 pixels per mm, so the height takes 144.5 of 189 pixels and 44.5 remain.
    // Whether that rounds to 44 or 45, the integer division by 2 gives 22.
    EXPECT_EQ(img.CenterOffY, int(std::nearbyint(189 - 500 * sy)) / 2);
    // The width is the limiting side and leaves nothing to share out.
    EXPECT_EQ(img.CenterOffX, 0);
    EXPECT_EQ(img.FaktX, 1.0);  // put back after the paint
    // The background covers the whole rectangle including the margin, and comes before everything
    // else.
    EXPECT_EQ(c.Calls[0], QStringLiteral("FillRect 0,0,300,200 brush=FFFFFF/0"));
    const QStringList lines = LineCalls(c);
    ASSERT_EQ(lines.size(), 1);
    // The point (0, 0) is at the bottom left: y is margin 5 + offset 22 + height 145 = 172, and x
    // runs from 5 to 5 + 289 = 294.
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("LineTo 5,%1-294,").arg(5 + img.CenterOffY + 145)))
        << lines[0];
}

TEST(QuorImgPaint, TextsInTrueTypeFonts) {
    tCadArray ca(QStringLiteral("T"));
    AddExtra(ca, MakeText("A^2", Mm(10), Mm(50), Mm(20)), 0);
    tCadExtraEnt courier = MakeText("^^3x", Mm(10), Mm(20), Mm(20), 'N');
    courier.txtstyle = 1;
    AddExtra(ca, courier, 0);
    // Far below one pixel high, so it must give no TextOut. The four calls expected are "A", "2",
    // "3" and "x".
    AddExtra(ca, MakeText("tiny", 0, 0, 0.0001), 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 200, 200));
    const QStringList texts = c.CallsOf(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 4);
    // Height 20 px: cell 30, average width Round(16 * 0.797) = 13; bold is printed only.
    EXPECT_EQ(texts[0],
              QStringLiteral("TextOut 10,50 \"A\" font=ARIAL/30/13/0/400/0/0 color=000000"));
    // The raised 2: 0.6 of the size, 0.4 of the height up (down the device without the flip).
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("TextOut 29,58 \"2\" font=ARIAL/18/8/")))
        << texts[1];
    // Two carets lower the 3 by 0.4 of the height.
    EXPECT_TRUE(
        texts[2].startsWith(QStringLiteral("TextOut 10,12 \"3\" font=COURIER NEW/18/8/0/400")))
        << texts[2];
    EXPECT_TRUE(
        texts[3].startsWith(QStringLiteral("TextOut 20,20 \"x\" font=COURIER NEW/30/13/0/400")))
        << texts[3];

    plain.img.toPrinter = true;
    TRecordingCanvas p(96, true);
    plain.img.Draw(p, QRect(0, 0, 200, 200));
    // Index 2 is the Courier "3", which had weight 400 on the screen and gets 700 on the printer.
    EXPECT_TRUE(p.CallsOf(QStringLiteral("TextOut"))[2].contains(QStringLiteral("/700/0/0")));
}

TEST(QuorImgPaint, ATextBeyondTheDeviceRangeIsLeftOutAlone) {
    tCadArray ca(QStringLiteral("T"));
    // 1e15 mm is far outside the 32-bit range of device coordinates. Only this text may be
    // dropped; the line after it must still be painted.
    AddExtra(ca, MakeText("far", 1e15, 0, 5), 0);
    AddLine(ca, 0, 0, Mm(10), 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 100, 100));
    EXPECT_TRUE(c.CallsOf(QStringLiteral("TextOut")).isEmpty());
    EXPECT_EQ(LineCalls(c).size(), 1);
}

TEST(QuorImgPaint, ExtraKindsWithoutPainterAreLoggedNotShown) {
    TQuorIMG img;
    bool shown = false;
    auto old = SetShowMessageDlgHook([&](const QString&, int, const QString&, bool) {
        shown = true;
        return 1;
    });
    tCadArray ca(QStringLiteral("T"));
    tCadExtraEnt foil;
    // No painter handles this kind. The fault may be logged but must not open a dialog, since a
    // paint can repeat many times.
    InitExtra(foil, EXTRA_NONE);
    AddExtra(ca, foil, 0);
    img.LoadFromVram(&ca);
    img.DrawPolys = true;
    TRecordingCanvas c;
    img.Draw(c, QRect(0, 0, 50, 50));
    SetShowMessageDlgHook(old);
    EXPECT_FALSE(shown);
}

TEST(QuorImgPaint, InvertedMarkerFrameAndCross) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, Mm(50), Mm(50));
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    // The marker is given in drawing units and recorded as left, top, width and height: 10 wide
    // from 10 to 20, 20 high from 10 to 30.
    plain.img.SetInvRect(tKoord{Mm(10), Mm(10)}, tKoord{Mm(20), Mm(30)});
    plain.img.frame = true;
    plain.img.cross = true;
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 100, 80));
    EXPECT_EQ(c.CallsOf(QStringLiteral("InvertRect")),
              QStringList{QStringLiteral("InvertRect 10,10,10,20")});
    EXPECT_EQ(c.CallsOf(QStringLiteral("FrameRect")),
              QStringList{QStringLiteral("FrameRect 0,0,100,80 brush=000000/1")});
    EXPECT_TRUE(LineCalls(c).contains(QStringLiteral("LineTo 100,0-0,80 pen=000000/0/0")));
}

TEST(QuorImgPaint, ReferenceRectanglesOfStrokeTexts) {
    tCadArray ca(QStringLiteral("T"));
    AddExtra(ca, MakeText("AB", Mm(10), Mm(10), Mm(10), 'N'), 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    plain.img.vc.SetOptions(true, false, false, true, true, true);
    // Without TrueType the letters are drawn as strokes, so they show up as LineTo and not as
    // TextOut.
    plain.img.IsArial = false;
    // Has to come before Draw, because the boxes are collected while painting.
    plain.img.GrepRefRects();
    TRecordingCanvas c;
    plain.img.Draw(c, QRect(0, 0, 100, 100));
    std::unique_ptr<tOpenArray> rects = plain.img.GetRefRects();
    ASSERT_NE(rects, nullptr);
    ASSERT_EQ(rects->GetSize(), 1);
    tRefRect r;
    rects->GetEnt(1, &r);
    EXPECT_EQ(r.name.Bytes(), QByteArray("AB"));
    // The limits are loose on purpose: the box starts near the anchor at 10 and two letters must
    // reach past 20, whatever the exact stroke widths.
    EXPECT_LE(int(r.x1), 14);
    EXPECT_GT(int(r.x2), 20);
    // Collecting boxes does not replace painting.
    EXPECT_FALSE(LineCalls(c).isEmpty());
}

// ---- Blinking --------------------------------------------------------------------------------

TEST(QuorImgBlink, TheTickerAlternatesHighlightAndPicture) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 20, 20);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    auto ticker = std::make_unique<TManualTicker>();
    // SetTicker takes ownership, so this plain pointer stays valid only as long as the graphic
    // keeps the ticker.
    TManualTicker* t = ticker.get();
    img.SetTicker(std::move(ticker));
    EXPECT_EQ(t->Interval(), 300);

    tBLine zero{};
    zero.bogen = 1;
    img.BlinkBLine(zero);
    EXPECT_FALSE(t->Enabled());  // a zero radius adds nothing

    QImage screen(120, 120, QImage::Format_RGB32);
    screen.fill(Qt::white);
    TQPainterCanvas canvas(screen);
    // Blinking paints on the canvas of the last Draw, so a Draw is needed first and the canvas has
    // to stay alive while the ticks run.
    img.Draw(canvas, QRect(0, 0, 120, 120));
    img.BlinkLine(0, 0, 20, 0);
    EXPECT_TRUE(t->Enabled());
    // The first highlight appears at once, without waiting for a tick.
    EXPECT_TRUE(img.BlinkShown());
    EXPECT_EQ(canvas.Pen.Color, clRed);
    t->Tick();
    EXPECT_FALSE(img.BlinkShown());
    t->Tick();
    EXPECT_TRUE(img.BlinkShown());
    // Empties the list while the highlight is still visible. The ticker therefore keeps running
    // for one more tick to restore the picture, and only the tick after that finds nothing to do
    // and stops it.
    img.BlinkClearAll();
    t->Tick();  // restores
    t->Tick();  // nothing left: stops
    EXPECT_FALSE(t->Enabled());
}

// ---- Images of a real canvas -----------------------------------------------------------------

namespace {

// Paints into a new white image. The inner block ends the canvas before the image is returned,
// because the canvas may hold gathered lines until it goes.
QImage Render(TQuorIMG& img, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TQPainterCanvas canvas(image);
        img.Draw(canvas, QRect(0, 0, w, h));
    }
    // The canvas no longer exists, so the graphic must not keep a pointer to it for later
    // blinking.
    img.DrawCanvas = nullptr;
    return image;
}

int ColourCount(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return int(colours.size());
}

}  // namespace

TEST(QuorImgImage, KonturModeImageHasOneColourPerEntityAndTheBackground) {
    tCadArray ca(QStringLiteral("T"));
    for (int i = 0; i < 40; ++i) AddLine(ca, i * 3, 0, i * 3 + 2, 50);
    AddCircle(ca, 60, 80, 15);
    AddArc(ca, 20, 80, 30, 80, 2.0);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.KonturMode = true;
    const QImage image = Render(img, 300, 260);
    // 40 lines, the circle and the arc make 42, and white is one more. The count holds only if
    // edges are not smoothed, as blended pixels would add colours.
    EXPECT_EQ(ColourCount(image), 42 + 1);
}

TEST(QuorImgImage, LinesLeaveOutTheirEndPixel) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, Mm(2), 0, Mm(10), 0);
    TPlain plain(ca);
    plain.img.FaktX = plain.img.FaktY = 1;
    const QImage image = Render(plain.img, 20, 4);
    EXPECT_EQ(image.pixel(2, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(9, 0), qRgb(0, 0, 0));
    // The line from 2 to 10 covers pixels 2 to 9, as GDI's LineTo does, so joined lines do not
    // paint their shared point twice.
    EXPECT_EQ(image.pixel(10, 0), qRgb(255, 255, 255));
}

TEST(QuorImgState, RasterPicturesAndReferencesOfFrames) {
    tCadArray ca(QStringLiteral("T"));
    tCadExtraEnt framed = MakePolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    framed.framename = "Fluegel";
    framed.refinfo = "Pos 1";
    AddExtra(ca, framed, 4);
    // Extends the bounds to 20 by 20, so there is room outside the polygon and the top edge is y =
    // 20.
    AddLine(ca, 0, 0, 20, 20);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    EXPECT_FALSE(img.IsRasterImage());
    img.FaktX = img.FaktY = 1;
    QString frame, ref;
    // 5 mm right of the left edge and 15 mm below the top (y = 20 - 15 = 5): inside.
    ASSERT_TRUE(img.Screen2RefEnts(int(std::lround(5 * 96 / 25.4)),
                                   int(std::lround(15 * 96 / 25.4)), frame, ref));
    EXPECT_EQ(frame, QStringLiteral("Fluegel"));
    EXPECT_EQ(ref, QStringLiteral("Pos 1"));
    // 15 mm to the right and 2 pixels below the top is inside the drawing but outside the polygon.
    // A miss must also clear the name left from the hit before.
    EXPECT_FALSE(img.Screen2RefEnts(int(std::lround(15 * 96 / 25.4)), 2, frame, ref));
    EXPECT_TRUE(frame.isEmpty());

    QImage pic(2, 2, QImage::Format_RGB32);
    pic.fill(Qt::red);
    AddExtra(ca, MakeArea(bereich_jpg, EncodeImage(pic, "JPG"), 0, 0, 5, 5), 0);
    // The graphic has its own array, so the added picture only counts after loading again.
    img.LoadFromVram(&ca);
    EXPECT_TRUE(img.IsRasterImage());
}

TEST(QuorImgPaint, ZoomPutsThePointInTheMiddle) {
    tCadArray ca(QStringLiteral("T"));
    AddLine(ca, 0, 0, 100, 50);
    AddLine(ca, 40, 20, 40.5, 20);  // the point to zoom to, at (40, 20)
    TQuorIMG from;
    from.LoadFromVram(&ca);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.ZoomFrom(from, QRect(0, 0, 200, 100), 40);
    EXPECT_TRUE(img.zoominfo.valid);
    EXPECT_DOUBLE_EQ(from.FaktX, 1.0);  // put back
    // The zoom keeps the fitted scale of "from" and centres x = 40 and the middle height 25.
    img.zoominfo.ypos = 20;
    TRecordingCanvas c;
    img.Draw(c, QRect(0, 0, 400, 300));
    const QStringList lines = c.CallsOf(QStringLiteral("LineTo"));
    ASSERT_EQ(lines.size(), 2);
    // The middle of 400 by 300 is 200,150, where the second line starts at (40, 20).
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("LineTo 200,150-"))) << lines[1];
}

// Lines are gathered into runs, yet every line keeps its pen and its place among the other
// drawing calls, and nothing is left undrawn when the canvas goes.
TEST(QPainterCanvas, GatheredLinesKeepTheirPensAndOrder) {
    QImage image(40, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TQPainterCanvas c(image);
        c.Pen.Width = 1;
        c.Pen.Style = psSolid;
        c.Pen.Color = clRed;
        c.MoveTo(0, 2);
        c.LineTo(40, 2);
        // A new colour must not recolour the red line that is still being gathered.
        c.Pen.Color = clBlue;
        c.MoveTo(0, 4);
        c.LineTo(40, 4);
        // A fill over the first half of both lines comes after them.
        c.Brush.Color = clLime;
        c.Brush.Style = bsSolid;
        c.FillRect(QRect(0, 0, 20, 10));
        // Right of the fill, which covers x from 0 to 19, both lines keep their own colours; at x
        // = 10 the fill lies on top.
        EXPECT_EQ(c.Pixel(30, 2), clRed);
        EXPECT_EQ(c.Pixel(30, 4), clBlue);
        EXPECT_EQ(c.Pixel(10, 2), clLime);
        c.MoveTo(0, 6);
        c.LineTo(40, 6);  // held until the canvas goes
    }
    // This line was drawn after the fill and therefore lies over it. It was still held back when
    // the canvas went, so finding it shows that the rest is painted at the end.
    EXPECT_EQ(QColorToColor(image.pixelColor(10, 6)), clBlue);
    EXPECT_EQ(QColorToColor(image.pixelColor(10, 4)), clLime);
}

// A PNG chunk that claims more bytes than the picture holds is a damaged picture, told before
// the decoder sets the claimed size aside; a whole PNG passes.
TEST(PictureBlobs, PngChunksLongerThanThePictureAreRejectedBeforeDecoding) {
    QImage pic(6, 4, QImage::Format_RGB32);
    pic.fill(Qt::red);
    const QByteArray good = EncodeImage(pic, "PNG");
    EXPECT_NO_THROW(CheckPictureBlobSize(good));
    QByteArray lying = good;
    // The first chunk (IHDR) says 2 GB.
    lying[8] = char(0x7F);
    EXPECT_THROW(CheckPictureBlobSize(lying), EInvalidGraphic);
    TMemoryStream stream(lying);
    // The loader has to refuse it as well, so its callers need not run the size check themselves.
    EXPECT_THROW(LoadPictureBlob(TPictureKind::Png, stream), EInvalidGraphic);
}
