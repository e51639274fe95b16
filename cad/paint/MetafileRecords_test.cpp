// The record families of real metafiles: the pictures of testdata/metafiles written by
// make_records.py from the format's description, each played onto the recording canvas (the
// exact calls), onto an image (the pixels the records mean) and beside Inkscape's rendering of
// the same file where Inkscape plays the records; and the metafile canvas written and read back.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPaintEngine>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

#include "cad/paint/MetafileCanvas.h"
#include "cad/paint/MetafilePlayer.h"
#include "cad/paint/test_EmfWriter.h"
#include "cad/paint/test_PaintFixtures.h"
#include "cad/paint/test_PixelCompare.h"
#include "testsupport/TestPaths.h"

namespace {

using W = TEmfWriter;

QByteArray Picture(const QString& name) {
    QFile f(TestData() + QStringLiteral("/metafiles/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every picture is 240 x 144 units, one unit a pixel of Inkscape's export.
const QRect kPage(0, 0, 240, 144);

QStringList Calls(const QString& name) {
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, kPage, Picture(name));
    EXPECT_TRUE(r.error.isEmpty()) << name << ": " << r.error;
    EXPECT_TRUE(r.unknown.empty()) << name;
    return c.Calls;
}

QImage Pixels(const QString& name) {
    QImage img(kPage.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TQPainterCanvas c(img);
        const TMetafilePlayResult r = PlayMetafile(c, kPage, Picture(name));
        EXPECT_TRUE(r.error.isEmpty()) << name << ": " << r.error;
    }
    if (std::getenv("KARVELL_DUMP_METAFILES"))
        img.save(QStringLiteral("/tmp/ours_") + name + ".png");
    return img;
}

// A picture played onto a white image of the size, with no error and every record known.
QImage Played(const QByteArray& picture, const QSize& size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TQPainterCanvas c(img);
        const TMetafilePlayResult r = PlayMetafile(c, img.rect(), picture);
        EXPECT_TRUE(r.error.isEmpty()) << r.error;
        EXPECT_TRUE(r.unknown.empty());
    }
    return img;
}

QString Hex(QRgb c) {
    return QString::number(c & 0xFFFFFF, 16).rightJustified(6, QLatin1Char('0'));
}

struct tPixel {
    int x, y;
    QRgb colour;
    const char* what;
};
void ExpectPixels(const QImage& img, std::initializer_list<tPixel> pixels, int tolerance = 2) {
    for (const tPixel& p : pixels) {
        const QRgb got = img.pixel(p.x, p.y);
        const bool near = std::abs(qRed(got) - qRed(p.colour)) <= tolerance &&
                          std::abs(qGreen(got) - qGreen(p.colour)) <= tolerance &&
                          std::abs(qBlue(got) - qBlue(p.colour)) <= tolerance;
        EXPECT_TRUE(near) << p.what << " at " << p.x << "," << p.y << ": " << Hex(got)
                          << " instead of " << Hex(p.colour);
    }
}

// The share of the rectangle's pixels of the colour.
double Share(const QImage& img, const QRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return double(n) / (r.width() * r.height());
}

QImage Inkscape(const QString& stem, const QString& kind = QStringLiteral("emf")) {
    return QImage(TestData() + QStringLiteral("/metafiles/%1_%2.ink.png").arg(stem, kind))
        .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---- Bitmaps -----------------------------------------------------------------------------

TEST(MetafileRecords, BitmapsBlendKeyMaskAndTurnOntoThePage) {
    const QImage img = Pixels(QStringLiteral("bitmaps.emf"));
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    ExpectPixels(
        img, {
                 // Per-pixel alpha: opaque red on the left, the band showing through on the right.
                 {11, 20, qRgb(255, 0, 0), "opaque end of the alpha ramp"},
                 {68, 20, blue, "clear end of the alpha ramp"},
                 {11, 5, qRgb(255, 0, 0), "the ramp above the band"},
                 {68, 5, white, "the clear ramp above the band"},
                 // Constant alpha 128: green half over blue, half over the page.
                 {110, 20, qRgb(0, 128, 127), "green at half over the band"},
                 {110, 6, qRgb(127, 255, 127), "green at half over the page"},
                 // The colour key leaves the page, the yellow square shows.
                 {162, 6, white, "keyed corner above the band"},
                 {162, 20, blue, "keyed corner over the band"},
                 {192, 28, qRgb(255, 255, 0), "the square inside the key"},
                 // The mask's lower-left triangle copies black, the rest keeps the page.
                 {22, 100, qRgb(0, 0, 0), "under the mask"},
                 {50, 72, white, "outside the mask"},
                 // The parallelogram: the source's top-left quarter (red) at the first corner, its
                 // top-right (green) towards the second, its bottom-left (blue) towards the third.
                 {104, 64, qRgb(255, 0, 0), "parallelogram's first corner"},
                 {144, 88, qRgb(0, 160, 0), "parallelogram's second quarter"},
                 {104, 112, qRgb(0, 0, 255), "parallelogram's third quarter"},
                 {90, 70, white, "outside the parallelogram"},
                 // SRCINVERT: yellow xor blue is white.
                 {191, 81, white, "yellow xor blue"},
                 {185, 81, blue, "beside the inverted blit"},
             });
    const QStringList calls = {
        QStringLiteral(R"(Polygon 4 [10,10 230,10 230,40 10,40] pen=000000/0/5 brush=FF0000/0)"),
        // The ramp of 16 x 8 over 60 x 42, the constant blend and the keyed picture:
        // alpha pictures are drawn as they are.
        QStringLiteral(R"(DrawImage 10,4,60,42 from 16x8)"),
        QStringLiteral(R"(DrawImage 90,4,50,42 from 8x8)"),
        QStringLiteral(R"(DrawImage 160,4,64,48 from 8x8)"),
        // MASKBLT keeps the page where the mask is clear: it reads the page first.
        QStringLiteral(R"(CopyImage 20,70,32,32)"),
        QStringLiteral(R"(DrawImage 20,70,32,32 from 32x32)"),
        // PLGBLT: the bounding box of the parallelogram (100,60) (164,76) (84,124).
        QStringLiteral(R"(DrawImage 84,60,80,80 from 80x80)"),
        QStringLiteral(
            R"(Polygon 4 [180,64 230,64 230,130 180,130] pen=000000/0/5 brush=FF0000/0)"),
        // SRCINVERT reads the page.
        QStringLiteral(R"(CopyImage 190,80,4,4)"),
        QStringLiteral(R"(DrawImage 190,80,4,4 from 4x4)"), QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("bitmaps.emf")), calls);
    // Inkscape 1.2 leaves out alpha blends, colour keys, parallelograms and raster operations
    // and ignores the mask: the rest of the page is compared.
    const QImage theirs = Inkscape(QStringLiteral("bitmaps"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs,
                        {QRect(70, 10, 20, 30), QRect(140, 10, 20, 30), QRect(170, 132, 70, 12),
                         QRect(0, 56, 8, 88), QRect(196, 64, 34, 66)},
                        40),
              0.01);
}

TEST(MetafileRecords, OldStyleBlitsCropAndCombineWithThePage) {
    // A 2 x 2 source (blue, green over red, cyan): its bottom-right pixel stretched, the whole
    // with SRCAND at 30, 0, and SETDIBTODEV of the whole at 40, 0.
    const auto dib = [](uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
        // Bottom-up rows of 24-bit pixels, each row padded to 4 bytes.
        QByteArray b = TEmfWriter::I32({40, 2, 2, 0x00180001, 0, 0, 0, 0, 0, 0});
        const auto px = [&](uint32_t c) {
            b.append(char(c & 0xFF)), b.append(char((c >> 8) & 0xFF)), b.append(char(c >> 16));
        };
        px(bl), px(br), b.append(2, '\0');
        px(tl), px(tr), b.append(2, '\0');
        return b;
    };
    TWmfWriter w;
    const QByteArray pic = dib(0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF);
    // DIBSTRETCHBLT: rop, srcH, srcW, srcY, srcX, destH, destW, destY, destX (reversed).
    w.Rec(0x0B41,
          TEmfWriter::I32({0x00CC0020}) + TEmfWriter::I16({1, 1, 0, 1, 20, 20, 0, 0}) + pic);
    // DIBBITBLT with SRCAND of the whole picture at 30, 0.
    w.Rec(0x0940, TEmfWriter::I32({0x008800C6}) + TEmfWriter::I16({0, 0, 2, 2, 0, 30}) + pic);
    // SETDIBTODEV: usage, scans, start, srcY, srcX, height, width, destY, destX.
    w.Rec(0x0D33, TEmfWriter::I16({0, 2, 0, 0, 0, 2, 2, 0, 40}) + pic);
    const QImage img = Played(w.Finish(60, 20, 60), QSize(60, 20));
    ExpectPixels(img, {
                          {5, 5, qRgb(0, 255, 255), "the bottom-right source pixel stretched"},
                          {30, 0, qRgb(0, 0, 255), "SRCAND of blue over white"},
                          {40, 1, qRgb(255, 0, 0), "SETDIBTODEV's bottom-left pixel"},
                          {41, 0, qRgb(0, 255, 0), "SETDIBTODEV's top-right pixel"},
                      });
}

TEST(MetafileRecords, ParallelogramBlitsThroughTheirMask) {
    // A red 4 x 4 source onto the square of 4 over a blue page, through a mask whose top-left
    // quarter is set: the rest keeps the page.
    QByteArray source = W::I32({40, 4, 4, 0x00180001, 0, 0, 0, 0, 0, 0});
    for (int i = 0; i < 16; ++i) source += QByteArray("\0\0\xff", 3);
    QByteArray mask = W::I32({40, 4, 4, 0x00010001, 0, 0, 0, 0, 2, 0, 0, 0xFFFFFF});
    for (const char row : {'\0', '\0', '\xc0', '\xc0'})
        mask += QByteArray(1, row) + QByteArray(3, '\0');
    W e;
    e.Rec(37, W::I32({int32_t(0x80000008)}));  // NULL_PEN
    e.Rec(39, W::I32({1, 0, 0xFF0000, 0}));
    e.Rec(37, W::I32({1}));
    e.Rec(43, W::I32({0, 0, 4, 4}));
    e.Rec(79, W::I32({0, 0, 3, 3, 0, 0, 4, 0, 0, 4, 0, 0, 4, 4}) + W::F32({1, 0, 0, 1, 0, 0}) +
                  W::I32({0, 0, 140, 40, 180, 48, 0, 0, 0, 228, 48, 276, 16}) + source + mask);
    const QImage img = Played(e.Finish(400, 400), QSize(4, 4));
    ExpectPixels(img, {
                          {0, 0, qRgb(255, 0, 0), "under the mask's set bits"},
                          {1, 1, qRgb(255, 0, 0), "the set quarter's far corner"},
                          {3, 0, qRgb(0, 0, 255), "the page where the mask is clear"},
                          {0, 3, qRgb(0, 0, 255), "the page below"},
                      });
}

TEST(MetafileRecords, OldStyleDeviceBitmapsOfKnownDepths) {
    TWmfWriter w;
    w.Rec(0x0209, W::I32({0x0000FF}));  // text colour red
    w.Rec(0x0201, W::I32({0xFF0000}));  // background blue
    // BITBLT of a monochrome bitmap of 8 x 2, rows of two bytes: the left half set on top, the
    // right half below.
    w.Rec(0x0922, W::I32({0x00CC0020}) + W::I16({0, 0, 2, 8, 0, 0}) + W::I16({0, 8, 2, 2}) +
                      QByteArray("\x01\x01\xf0\0\x0f\0", 6));
    // STRETCHBLT of a 24-bit bitmap of green and yellow over 10 .. 20.
    w.Rec(0x0B23, W::I32({0x00CC0020}) + W::I16({1, 2, 0, 0, 2, 10, 0, 10}) + W::I16({0, 2, 1, 6}) +
                      QByteArray("\x01\x18\0\xff\0\0\xff\xff", 8));
    // The plain form: PATCOPY with the selected brush.
    w.Rec(0x02FC, W::I16({0}) + W::I32({0x00FF00}) + W::I16({0}));
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x0922, W::I32({0x00F00021}) + W::I16({0, 0, 0, 2, 4, 2, 0}));
    const QByteArray pic = w.Finish(20, 4, 20);
    const QImage img = Played(pic, QSize(20, 4));
    ExpectPixels(img, {
                          {0, 0, qRgb(0, 0, 255), "set bits in the background colour"},
                          {5, 0, qRgb(255, 0, 0), "clear bits in the text colour"},
                          {0, 1, qRgb(255, 0, 0), "the second row's clear bits"},
                          {6, 1, qRgb(0, 0, 255), "the second row's set bits"},
                          {12, 1, qRgb(0, 255, 0), "the 24-bit picture's first pixel"},
                          {18, 1, qRgb(255, 255, 0), "its second"},
                          {1, 3, qRgb(0, 255, 0), "PATCOPY"},
                      });
    TRecordingCanvas c;
    PlayMetafile(c, QRect(0, 0, 20, 4), pic);
    EXPECT_TRUE(c.Calls.contains(QStringLiteral("FillRect 0,2,4,2 brush=00FF00/0"))) << c.Calls;
}

// ---- Arcs ----------------------------------------------------------------------------------

TEST(MetafileRecords, ArcDirectionRoundedCornersAndPolyDraw) {
    const QStringList calls = Calls(QStringLiteral("arcs.emf"));
    const QStringList lines = calls.filter(QRegularExpression(QStringLiteral("^Poly")));
    ASSERT_GE(lines.size(), 7) << calls;
    const auto points = [](const QString& call) {
        std::vector<QPoint> pts;
        const QString inside = call.section(QLatin1Char('['), 1).section(QLatin1Char(']'), 0, 0);
        for (const QString& p : inside.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            pts.emplace_back(p.section(QLatin1Char(','), 0, 0).toInt(),
                             p.section(QLatin1Char(','), 1).toInt());
        return pts;
    };
    // The same arc counter-clockwise (over the top) and clockwise (under the bottom).
    const std::vector<QPoint> ccw = points(lines[0]), cw = points(lines[1]);
    EXPECT_EQ(ccw.front(), QPoint(70, 40));
    EXPECT_EQ(ccw.back(), QPoint(10, 40));
    EXPECT_EQ(ccw[ccw.size() / 2], QPoint(40, 10));
    EXPECT_EQ(cw.front(), QPoint(70, 40));
    EXPECT_EQ(cw[cw.size() / 2], QPoint(40, 70));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("pen=0000FF/2/0"))) << lines[1];
    // The clockwise pie runs three quarters from the right through the bottom to the top and
    // closes at the centre.
    const std::vector<QPoint> pie = points(lines[2]);
    EXPECT_EQ(pie.back(), QPoint(110, 40));
    EXPECT_EQ(pie[pie.size() / 3], QPoint(110, 70));
    // The chord, counter-clockwise again: the upper half.
    const std::vector<QPoint> chord = points(lines[3]);
    EXPECT_EQ(chord[chord.size() / 2], QPoint(190, 10));
    // Rounded corners: no point in the corner of the box, the straight sides reached.
    const std::vector<QPoint> rr = points(lines[4]);
    EXPECT_EQ(std::count(rr.begin(), rr.end(), QPoint(10, 80)), 0);
    EXPECT_EQ(std::count(rr.begin(), rr.end(), QPoint(90, 90)), 1);
    EXPECT_EQ(std::count(rr.begin(), rr.end(), QPoint(75, 80)), 1);
    // POLYDRAW: moved to its first point, a Bézier to (140, 130), closed back to the start.
    const std::vector<QPoint> pd = points(lines[5]);
    EXPECT_EQ(pd.front(), QPoint(100, 90));
    EXPECT_EQ(pd.back(), QPoint(100, 90));
    EXPECT_EQ(std::count(pd.begin(), pd.end(), QPoint(140, 130)), 1);
    // POLYDRAW16 from the current position.
    EXPECT_EQ(lines[6], QStringLiteral("Polyline 4 [170,90 230,90 170,134 230,134] pen=0000FF/2/0"))
        << calls;
    const QStringList all = {// The whole list, every point of the flattened arcs in device pixels.
                             QStringLiteral(
                                 R"(Polyline 37 [70,40 70,37 70,35 69,32 68,30 67,27 66,25 65,23 63,21 61,19 59,17 57,15 55,14 53,13 50,12 48,11 45,10 43,10 40,10 37,10 35,10 32,11 30,12 27,13 25,14 23,15 21,17 19,19 17,21 15,23 14,25 13,27 12,30 11,32 10,35 10,37 10,40] pen=000000/2/0)"),
                             QStringLiteral(
                                 R"(Polyline 37 [70,40 70,43 70,45 69,48 68,50 67,53 66,55 65,57 63,59 61,61 59,63 57,65 55,66 53,67 50,68 48,69 45,70 43,70 40,70 37,70 35,70 32,69 30,68 27,67 25,66 23,65 21,63 19,61 17,59 15,57 14,55 13,53 12,50 11,48 10,45 10,43 10,40] pen=0000FF/2/0)"),
                             QStringLiteral(
                                 R"(Polygon 56 [140,40 140,43 140,45 139,48 138,50 137,53 136,55 135,57 133,59 131,61 129,63 127,65 125,66 123,67 120,68 118,69 115,70 113,70 110,70 107,70 105,70 102,69 100,68 97,67 95,66 93,65 91,63 89,61 87,59 85,57 84,55 83,53 82,50 81,48 80,45 80,43 80,40 80,37 80,35 81,32 82,30 83,27 84,25 85,23 87,21 89,19 91,17 93,15 95,14 97,13 100,12 102,11 105,10 107,10 110,10 110,40] pen=0000FF/2/0 brush=00A000/0)"),
                             QStringLiteral(
                                 R"(Polygon 37 [230,40 230,37 229,35 229,32 228,30 226,27 225,25 223,23 221,21 218,19 216,17 213,15 210,14 207,13 204,12 200,11 197,10 193,10 190,10 186,10 183,10 180,11 176,12 173,13 170,14 167,15 164,17 162,19 159,21 157,23 155,25 154,27 152,30 151,32 151,35 150,37 150,40] pen=0000FF/2/0 brush=00A000/0)"),
                             QStringLiteral(
                                 R"(Polygon 76 [90,90 90,89 90,88 89,87 89,87 89,86 88,85 87,84 86,84 86,83 85,82 84,82 82,81 81,81 80,81 79,80 78,80 76,80 75,80 25,80 24,80 22,80 21,80 20,81 19,81 17,81 16,82 15,82 14,83 14,84 13,84 12,85 11,86 11,87 11,87 10,88 10,89 10,90 10,124 10,125 10,126 11,127 11,127 11,128 12,129 13,130 14,130 14,131 15,132 16,132 17,133 19,133 20,133 21,134 22,134 24,134 25,134 75,134 76,134 78,134 79,134 80,133 81,133 82,133 84,132 85,132 86,131 86,130 87,130 88,129 89,128 89,127 89,127 90,126 90,125 90,124] pen=0000FF/2/0 brush=FF0000/0)"),
                             QStringLiteral(
                                 R"(Polyline 20 [100,90 140,90 142,92 143,94 145,97 146,99 146,102 147,104 147,107 147,110 147,113 147,116 146,118 146,121 145,123 143,126 142,128 140,130 100,130 100,90] pen=0000FF/2/0)"),
                             QStringLiteral(
                                 R"(Polyline 4 [170,90 230,90 170,134 230,134] pen=0000FF/2/0)"),
                             QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(calls, all);

    const QImage img = Pixels(QStringLiteral("arcs.emf"));
    ExpectPixels(img,
                 {
                     {12, 81, qRgb(255, 255, 255), "the rounded corner left open"},
                     {50, 107, qRgb(0, 0, 255), "inside the rounded box"},
                     {120, 25, qRgb(255, 255, 255), "the quarter the clockwise pie leaves out"},
                     {95, 40, qRgb(0, 160, 0), "the clockwise pie"},
                     {190, 55, qRgb(255, 255, 255), "below the chord"},
                 });
    // Inkscape plays all but POLYDRAW.
    const QImage theirs = Inkscape(QStringLiteral("arcs"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(0, 0, 240, 80), QRect(0, 80, 96, 64)}, 40), 0.01);
}

// ---- Figures in paths -----------------------------------------------------------------------

TEST(MetafileRecords, AMoveInAPathBeginsAFigure) {
    const QImage img = Pixels(QStringLiteral("paths.emf"));
    const QRgb green = qRgb(0, 160, 0), blue = qRgb(0, 0, 200), white = qRgb(255, 255, 255),
               black = qRgb(0, 0, 0);
    ExpectPixels(img, {
                          {60, 30, green, "inside the triangle"},
                          {180, 40, green, "inside the square"},
                          {120, 40, white, "between the two figures"},
                          {120, 16, white, "no line joins the figures"},
                          {20, 40, white, "the triangle ends where it began"},
                          {140, 40, black, "the square's own left side"},
                          {60, 84, blue, "the outer contour, filled alternately"},
                          {60, 106, white, "the inner contour's hole, alternate"},
                          {180, 84, blue, "the outer contour, filled by winding"},
                          {180, 106, white, "the inner contour's hole, winding"},
                          {120, 106, white, "between the rings"},
                      });
    const QImage theirs = Inkscape(QStringLiteral("paths"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {img.rect()}, 40), 0.01);
}

// ---- Under a mapping mode and a world transform --------------------------------------------

TEST(MetafileRecords, NewRecordsFollowTheMappingModeAndTheWorldTransform) {
    // MM_ANISOTROPIC halves y, the world doubles and turns clockwise: a logical (x, y) lands at
    // (240 - 2y, x). Regions of FILLRGN turn with the page, those of EXTSELECTCLIPRGN are device
    // pixels already; the clockwise pie stays clockwise (the turn keeps the orientation); the
    // pattern keeps the device's grid; the text turns, stands twice as high as it is wide and
    // steps by its advances along the turned baseline; the blend and the parallelogram land
    // where the transform puts their corners.
    const QStringList expected = {
        QStringLiteral(R"(FillRect 8,4,32,26 brush=0000FF/0)"),
        QStringLiteral(R"(ClipPath 50,4,50,56)"),
        QStringLiteral(R"(Polygon 4 [104,0 104,64 46,64 46,0] pen=000000/0/5 brush=808080/0)"),
        QStringLiteral(R"(ClearClip)"),
        QStringLiteral(
            R"(Polygon 20 [140,4 143,4 145,4 148,5 150,6 153,7 155,8 157,9 159,11 161,13 163,15 165,17 166,19 167,21 168,24 169,26 170,29 170,31 170,34 140,34] pen=000000/0/5 brush=00A000/0)"),
        QStringLiteral(
            R"(Polygon 76 [226,64 227,64 228,64 229,64 229,63 230,63 231,63 232,62 232,62 233,61 234,60 234,60 235,59 235,58 235,57 236,57 236,56 236,55 236,54 236,14 236,13 236,12 236,11 235,11 235,10 235,9 234,8 234,8 233,7 232,6 232,6 231,5 230,5 229,5 229,4 228,4 227,4 226,4 190,4 189,4 188,4 187,4 187,5 186,5 185,5 184,6 184,6 183,7 182,8 182,8 181,9 181,10 181,11 180,11 180,12 180,13 180,14 180,54 180,55 180,56 180,57 181,57 181,58 181,59 182,60 182,60 183,61 184,62 184,62 185,63 186,63 187,63 187,64 188,64 189,64 190,64] pen=000000/0/5 brush=FF0000/0)"),
        QStringLiteral(R"(ClipPath 8,80,48,56)"),
        QStringLiteral(R"(DrawImage 8,80,49,57 from 49x57)"),
        QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(FillRect 76,76,74,64 brush=00DCFF/0)"),
        QStringLiteral(R"(TextOut 90,80 "T" font=Arial/-28/8/-900/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 90,94 "u" font=Arial/-28/8/-900/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 90,108 "r" font=Arial/-28/8/-900/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 90,122 "n" font=Arial/-28/8/-900/400/0/0 color=800000)"),
        QStringLiteral(
            R"(Polygon 4 [200,90 200,100 150,100 150,90] pen=000000/0/5 brush=FF0000/0)"),
        QStringLiteral(R"(DrawImage 160,76,36,36 from 36x36)"),
        QStringLiteral(R"(DrawImage 196,80,40,64 from 40x64)"),
        QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("transformed.emf")), expected);

    const QImage img = Pixels(QStringLiteral("transformed.emf"));
    ExpectPixels(img, {
                          {10, 6, qRgb(255, 0, 0), "the filled region"},
                          {60, 40, qRgb(255, 255, 255), "between the clip rectangles"},
                          {90, 50, qRgb(128, 128, 128), "the second clip rectangle"},
                          {160, 15, qRgb(0, 160, 0), "the pie's quarter"},
                          {120, 30, qRgb(255, 255, 255), "the quarters the pie leaves out"},
                          {181, 5, qRgb(255, 255, 255), "the rounded corner"},
                          {200, 30, qRgb(0, 0, 255), "inside the rounded box"},
                          {8, 80, qRgb(255, 0, 0), "the pattern from the device's origin"},
                          {12, 84, qRgb(255, 0, 0), "the pattern's diagonal quarter"},
                          {12, 80, qRgb(255, 255, 255), "the pattern's next quarter"},
                          {140, 130, qRgb(255, 220, 0), "the opaque box"},
                          // The ramp runs down the page: opaque at the top, at half.
                          {178, 77, qRgb(255, 127, 127), "the ramp's opaque end at half"},
                          {178, 111, qRgb(255, 255, 255), "the ramp's clear end"},
                          {178, 91, qRgb(76, 0, 179), "the ramp at half over the band"},
                          {205, 82, qRgb(255, 0, 0), "the parallelogram's first corner"},
                          {230, 92, qRgb(0, 160, 0), "towards its second corner"},
                          {200, 130, qRgb(0, 0, 255), "towards its third corner"},
                      });
    // Inkscape plays the world transform and the mapping mode but not the regions, the blits,
    // the advances or the opaque box, and turns the pattern with the page (GDI keeps brushes on
    // the device's grid): the pie and the rounded box are compared.
    const QImage theirs = Inkscape(QStringLiteral("transformed"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(108, 2, 64, 64), QRect(178, 2, 60, 64)}, 40), 0.01);
}

// ---- Regions -------------------------------------------------------------------------------

TEST(MetafileRecords, RegionsClipFillFrameInvertAndPaint) {
    const QImage img = Pixels(QStringLiteral("regions.emf"));
    const QRgb yellow = qRgb(255, 200, 0), grey = qRgb(128, 128, 128), navy = qRgb(0, 0, 128);
    ExpectPixels(
        img, {
                 // Two rectangles moved 4 down, a hole excluded.
                 {12, 15, grey, "first clip rectangle"},
                 {12, 12, yellow, "above the moved clip"},
                 {55, 30, yellow, "between the clip rectangles"},
                 {98, 62, grey, "second clip rectangle, moved"},
                 {25, 25, yellow, "the excluded hole"},
                 {5, 100, yellow, "outside every clip"},
                 // Fill with its own brush, frame 3 by 2, paint with the selected brush, invert.
                 {30, 110, qRgb(255, 0, 0), "FILLRGN"},
                 {61, 110, qRgb(255, 0, 0), "frame's left side"},
                 {70, 91, qRgb(255, 0, 0), "frame's top"},
                 {70, 110, yellow, "inside the frame"},
                 {118, 136, qRgb(255, 0, 0), "frame round the second rectangle"},
                 {150, 110, qRgb(0, 128, 0), "PAINTRGN"},
                 {200, 110, qRgb(0, 55, 255), "INVERTRGN of the page"},
             });
    // The clip of a rectangle combined with a second one across it, in cells of 60 x 40.
    const struct {
        const char* mode;
        int x, y;
        bool firstOnly, secondOnly, both;
    } modes[] = {
        {"XOR", 120, 0, true, true, false},
        {"AND", 180, 0, false, false, true},
        {"OR", 120, 40, true, true, true},
        {"DIFF", 180, 40, true, false, false},
    };
    for (const auto& m : modes) {
        const auto at = [&](int dx, int dy, bool in) {
            EXPECT_EQ(img.pixel(m.x + dx, m.y + dy), in ? navy : yellow)
                << m.mode << " at " << m.x + dx << "," << m.y + dy;
        };
        at(8, 8, m.firstOnly);
        at(50, 32, m.secondOnly);
        at(28, 20, m.both);
        at(50, 8, false);
    }
    const QStringList calls = {
        QStringLiteral(R"(Polygon 4 [4,4 236,4 236,140 4,140] pen=000000/0/5 brush=00C8FF/0)"),
        // The clip of two rectangles, moved 4 down, with the hole excluded (the recording
        // canvas logs a clip by its bounds).
        QStringLiteral(R"(ClipPath 10,10,90,50)"), QStringLiteral(R"(ClipPath 10,14,90,50)"),
        QStringLiteral(R"(ClipPath 10,14,90,50)"),
        QStringLiteral(R"(Polygon 4 [0,0 120,0 120,80 0,80] pen=000000/0/5 brush=808080/0)"),
        QStringLiteral(R"(ClearClip)"),
        // A rectangle combined with a second: XOR, AND, OR, DIFF.
        QStringLiteral(R"(ClipPath 124,4,32,24)"), QStringLiteral(R"(ClipPath 124,4,52,32)"),
        QStringLiteral(R"(Polygon 4 [120,0 180,0 180,40 120,40] pen=000000/0/5 brush=800000/0)"),
        QStringLiteral(R"(ClipPath 184,4,32,24)"), QStringLiteral(R"(ClipPath 200,14,16,14)"),
        QStringLiteral(R"(Polygon 4 [180,0 240,0 240,40 180,40] pen=000000/0/5 brush=800000/0)"),
        QStringLiteral(R"(ClipPath 124,44,32,24)"), QStringLiteral(R"(ClipPath 124,44,52,32)"),
        QStringLiteral(R"(Polygon 4 [120,40 180,40 180,80 120,80] pen=000000/0/5 brush=800000/0)"),
        QStringLiteral(R"(ClipPath 184,44,32,24)"), QStringLiteral(R"(ClipPath 184,44,32,24)"),
        QStringLiteral(R"(Polygon 4 [180,40 240,40 240,80 180,80] pen=000000/0/5 brush=800000/0)"),
        QStringLiteral(R"(ClearClip)"),
        // FILLRGN in its own brush; the frame of two rectangles 3 x 2 wide, filled as the
        // rectangles of the region less the region eroded by the stroke.
        QStringLiteral(R"(FillRect 10,90,40,40 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 60,90,40,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 60,92,3,18 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 97,92,3,18 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 60,110,3,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 100,110,20,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 60,112,3,16 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 117,112,3,16 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 60,128,20,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 117,128,3,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 80,130,3,6 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 117,130,3,6 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 80,136,40,2 brush=0000FF/0)"),
        // PAINTRGN in the selected brush; INVERTRGN.
        QStringLiteral(R"(FillRect 130,90,40,40 brush=008000/0)"),
        QStringLiteral(R"(InvertRect 180,90,50,40)"), QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("regions.emf")), calls);
    // Inkscape plays none of the region records but excludes the clip rectangle: the hole in
    // the grey fill is compared.
    const QImage theirs = Inkscape(QStringLiteral("regions"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(16, 16, 18, 18)}, 40), 0.01);
}

TEST(MetafileRecords, CountsAndSizesThatLieAreAClearErrorAndTheRestPlays) {
    // A BITMAPINFOHEADER of width x rows pixels at bits per pixel with colours table entries.
    const auto bmi = [](int rows, int bits, int colours, int width = 8) {
        return W::I32({40, width, rows}) + W::I16({1, int16_t(bits)}) +
               W::I32({0, 0, 0, 0, colours, 0});
    };
    const QByteArray good = bmi(8, 24, 0), liar = bmi(1000, 24, 0);
    const int rows8 = 8 * 24;  // the bits of 8 rows of 8 pixels at 24 bits
    const auto bits = [](int n) { return QByteArray(n, '\x7f'); };
    const int32_t cb = int32_t(good.size());
    const QByteArray identity = W::F32({1, 0, 0, 1, 0, 0});
    // STRETCHDIBITS of the header and cbBits bytes of bits.
    const auto stretch = [&](const QByteArray& header, int cbBits) {
        return W::I32({0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 80, int32_t(header.size()),
                       80 + int32_t(header.size()), cbBits, 0, 0x00CC0020, 8, 8}) +
               header + bits(cbBits);
    };
    // ALPHABLEND (opaque) or TRANSPARENTBLT of an 8 x 8 source at 108.
    const auto blend = [&](uint32_t type, const QByteArray& header) {
        return W::I32({0, 0, 8, 8, 0, 0, 8, 8, type == 114 ? 0x00FF0000 : 0, 0, 0}) + identity +
               W::I32(
                   {0, 0, 108, int32_t(header.size()), 108 + int32_t(header.size()), rows8, 8, 8}) +
               header + bits(rows8);
    };
    // MASKBLT of a good source at 128 through the mask header's picture at 360.
    const auto maskblt = [&](const QByteArray& mask) {
        return W::I32({0, 0, 8, 8, 0, 0, 8, 8, int32_t(0xAACC0020), 0, 0}) + identity +
               W::I32({0, 0, 128, cb, 128 + cb, rows8, 0, 0, 0, 360, int32_t(mask.size()),
                       360 + int32_t(mask.size()), 32}) +
               good + bits(rows8) + mask + bits(32);
    };
    // PLGBLT onto the square of 8, the source at 140.
    const auto plgblt = [&](const QByteArray& header) {
        return W::I32({0, 0, 8, 8, 0, 0, 8, 0, 0, 8, 0, 0, 8, 8}) + identity +
               W::I32({0, 0, 140, int32_t(header.size()), 140 + int32_t(header.size()), rows8, 0, 0,
                       0, 0, 0, 0, 0}) +
               header + bits(rows8);
    };
    // CREATEDIBPATTERNBRUSHPT or CREATEMONOBRUSH of object 1, the picture at 32.
    const auto brush = [&](const QByteArray& header, int cbBits) {
        return W::I32({1, 0, 32, int32_t(header.size()), 32 + int32_t(header.size()), cbBits}) +
               header + bits(cbBits);
    };
    // RGNDATA of 1000 rectangles holding one.
    const QByteArray region = W::I32({32, 1, 1000, 16000, 0, 0, 10, 10, 0, 0, 10, 10});
    const struct {
        const char* what;
        uint32_t type;
        QByteArray payload;
    } cases[] = {
        {"region of 1000 rectangles holding one", 75, W::I32({48, 5}) + region},
        {"filled region of 1000 rectangles", 71,
         W::I32({0, 0, 10, 10, 48, 1 | int32_t(0x80000000)}) + region},
        {"framed region of 1000 rectangles", 72,
         W::I32({0, 0, 10, 10, 48, int32_t(0x80000000), 1, 1}) + region},
        {"inverted region of 1000 rectangles", 73, W::I32({0, 0, 10, 10, 48}) + region},
        {"painted region of 1000 rectangles", 74, W::I32({0, 0, 10, 10, 48}) + region},
        {"picture of 1000 rows with bits for 8", 81, stretch(liar, rows8)},
        {"colour table of 200 entries in a header of none", 81, stretch(bmi(8, 8, 200), 64)},
        {"picture of no width", 81, stretch(bmi(8, 24, 0, 0), rows8)},
        {"picture of no height", 81, stretch(bmi(0, 24, 0), rows8)},
        {"picture higher than any", 81, stretch(bmi(20000, 24, 0), rows8)},
        {"picture wider than any", 81, stretch(bmi(8, 24, 0, 20000), rows8)},
        {"blended picture of 1000 rows", 114, blend(114, liar)},
        {"keyed picture of 1000 rows", 116, blend(116, liar)},
        {"mask of 1000 rows", 78, maskblt(bmi(1000, 1, 0))},
        {"parallelogram's picture of 1000 rows", 79, plgblt(liar)},
        {"pattern brush of 1000 rows", 94, brush(liar, rows8)},
        {"monochrome brush of 1000 rows", 93, brush(bmi(1000, 1, 0), 32)},
        {"text of 5000 characters holding two", 84,
         W::I32({0, 0, 0, 0, 1, 0, 0, 0, 0, 5000, 76, 0, 0, 0, 0, 0, 0}) +
             W::Utf16(QStringLiteral("ab"))},
    };
    const auto check = [](const char* what, int type, const QByteArray& picture) {
        TRecordingCanvas rec;
        const TMetafilePlayResult r = PlayMetafile(rec, QRect(0, 0, 10, 10), picture);
        EXPECT_TRUE(r.error.contains(QStringLiteral("record %1 ").arg(type)))
            << what << ": " << r.error;
        // The lying record paints nothing; the rectangle after it still plays, unclipped.
        EXPECT_EQ(rec.Calls.size(), 2) << what << rec.Calls;
        EXPECT_EQ(rec.CallsOf(QStringLiteral("Polygon")).size(), 1) << what;
    };
    for (const auto& c : cases) {
        W w;
        w.Rec(c.type, c.payload);
        w.Rec(43, W::I32({0, 0, 5, 5}));
        check(c.what, int(c.type), w.Finish(1000, 1000));
    }
    // The old-style forms: a region of five scans holding one, a pattern brush and a stretched
    // picture of 1000 rows.
    const struct {
        const char* what;
        uint16_t fn;
        QByteArray params;
    } old[] = {
        {"region of five scans", 0x06FF,
         W::I16({0, 6}) + W::I32({0}) + W::I16({38, 5, 10, 1, 2, 9, 6, 4, 2, 6, 1, 4, 6, 9, 4})},
        {"pattern brush of 1000 rows", 0x0142, W::I16({5, 0}) + liar + bits(rows8)},
        {"stretched picture of 1000 rows", 0x0F43,
         W::I32({0x00CC0020}) + W::I16({0, 8, 8, 0, 0, 8, 8, 0, 0}) + liar + bits(rows8)},
    };
    for (const auto& c : old) {
        TWmfWriter w;
        w.Rec(c.fn, c.params);
        w.Rec(0x041B, W::I16({5, 5, 0, 0}));
        check(c.what, c.fn, w.Finish(10, 10, 10));
    }
}

TEST(MetafileRecords, OldStyleRegionObjectsFillInvertAndClip) {
    TWmfWriter w;
    w.Rec(0x02FC, TEmfWriter::I16({0}) + TEmfWriter::I32({0x0000FF}) + TEmfWriter::I16({0}));
    // A region of one scan from 2 to 6 with two runs, 1 .. 4 and 6 .. 9.
    w.Rec(0x06FF, TEmfWriter::I16({0, 6}) + TEmfWriter::I32({0}) +
                      TEmfWriter::I16({38, 1, 10, 1, 2, 9, 6, 4, 2, 6, 1, 4, 6, 9, 4}));
    w.Rec(0x0228, TEmfWriter::I16({1, 0}));  // FILLREGION: region, brush
    w.Rec(0x012A, TEmfWriter::I16({1}));     // INVERTREGION
    w.Rec(0x012C, TEmfWriter::I16({1}));     // SELECTCLIPREGION
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 10, 10), w.Finish(10, 10, 10));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    EXPECT_EQ(
        c.Calls,
        QStringList({QStringLiteral("FillRect 1,2,3,4 brush=0000FF/0"),
                     QStringLiteral("FillRect 6,2,3,4 brush=0000FF/0"),
                     QStringLiteral("InvertRect 1,2,3,4"), QStringLiteral("InvertRect 6,2,3,4"),
                     QStringLiteral("ClipPath 1,2,8,4"), QStringLiteral("ClearClip")}));
}

TEST(MetafileRecords, OldStyleFormsOfTheNewFamilies) {
    TRecordingCanvas measure;
    TCanvasFont f;
    f.Face = QStringLiteral("Arial");
    f.Height = -16;
    measure.SetFont(f);
    const int a = measure.TextExtent(QStringLiteral("a")).width(),
              b = measure.TextExtent(QStringLiteral("b")).width(),
              space = measure.TextExtent(QStringLiteral(" ")).width();
    ASSERT_EQ(132 + a + space + 15, 159);
    ASSERT_EQ(159 + b + space + 15, 186);
    const QStringList expected = {
        // ROUNDRECT, corners of 24 x 16.
        QStringLiteral(
            R"(Polygon 76 [64,12 64,11 64,11 64,10 63,9 63,9 62,8 62,7 61,7 60,6 60,6 59,5 58,5 57,5 56,4 55,4 54,4 53,4 52,4 16,4 15,4 14,4 13,4 12,4 11,5 10,5 9,5 8,6 8,6 7,7 6,7 6,8 5,9 5,9 4,10 4,11 4,11 4,12 4,52 4,53 4,53 4,54 5,55 5,55 6,56 6,57 7,57 8,58 8,58 9,59 10,59 11,59 12,60 13,60 14,60 15,60 16,60 52,60 53,60 54,60 55,60 56,60 57,59 58,59 59,59 60,58 60,58 61,57 62,57 62,56 63,55 63,55 64,54 64,53 64,53 64,52] pen=000000/0/5 brush=FF0000/0)"),
        // DIBCREATEPATTERNBRUSH from the page's grid.
        QStringLiteral(R"(ClipPath 72,8,56,56)"),
        QStringLiteral(R"(DrawImage 72,8,57,57 from 57x57)"), QStringLiteral(R"(ClearClip)"),
        // STRETCHDIB and SETDIBTODEV of a picture that indexes the selected palette.
        QStringLiteral(R"(DrawImage 136,8,48,32 from 8x8)"),
        QStringLiteral(R"(DrawImage 196,8,8,8 from 8x8)"),
        // FRAMEREGION 3 x 2 wide in its brush, PAINTREGION in the selected one.
        QStringLiteral(R"(FillRect 8,76,32,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 8,78,3,20 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 37,78,3,20 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 8,98,16,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 37,98,3,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 24,100,3,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 40,100,16,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 24,102,3,20 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 53,102,3,20 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 24,122,32,2 brush=0000FF/0)"),
        QStringLiteral(R"(FillRect 8,128,48,12 brush=008000/0)"),
        // SELECTCLIPREGION, OFFSETCLIPRGN 4 right, EXCLUDECLIPRECT; RESTOREDC drops the clip.
        QStringLiteral(R"(ClipPath 64,76,40,60)"), QStringLiteral(R"(ClipPath 68,76,40,60)"),
        QStringLiteral(R"(ClipPath 68,76,40,60)"),
        QStringLiteral(R"(Polygon 4 [60,72 116,72 116,140 60,140] pen=000000/0/5 brush=808080/0)"),
        QStringLiteral(R"(ClearClip)"),
        // EXTTEXTOUT with advances, ETO_OPAQUE, ETO_CLIPPED; SETTEXTJUSTIFICATION spreads 30
        // over the two breaks; the bitmap face takes Arial.
        QStringLiteral(R"(TextOut 132,62 "W" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 156,62 "i" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 180,62 "d" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 204,62 "e" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(FillRect 128,66,108,20 brush=00DCFF/0)"),
        QStringLiteral(R"(TextOut 132,82 "Opaque" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(ClipPath 132,88,46,18)"),
        QStringLiteral(R"(TextOut 132,102 "Clipped text" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(TextOut 132,120 "a" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 159,120 "b" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 186,120 "c" font=Arial/-16/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 132,138 "Sans Serif" font=Arial/-14/0/0/700/0/0 color=800000)"),
        QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("records.wmf")), expected);

    const QImage img = Pixels(QStringLiteral("records.wmf"));
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), grey = qRgb(128, 128, 128);
    ExpectPixels(img, {
                          {5, 5, white, "the rounded corner"},
                          {30, 30, qRgb(0, 0, 255), "inside the rounded box"},
                          {72, 8, red, "the pattern from the page's origin"},
                          {76, 8, white, "the pattern's next quarter"},
                          {137, 9, red, "palette index 0"},
                          {150, 9, qRgb(0, 255, 0), "palette index 1"},
                          {196, 8, red, "palette index 0 set to the device"},
                          {9, 80, red, "the frame's left side"},
                          {20, 90, white, "inside the frame"},
                          {30, 130, qRgb(0, 128, 0), "the painted region"},
                          {66, 80, white, "left of the moved clip"},
                          {106, 80, grey, "the clip moved right"},
                          {85, 105, white, "the excluded hole"},
                          {130, 70, qRgb(255, 220, 0), "the opaque box"},
                      });
    // Inkscape plays the rounded box, the pattern and the excluded rectangle, but no region,
    // palette index, advance, opaque or clipped box or justification, and draws the bitmap face
    // in a face of its own.
    const QImage theirs = Inkscape(QStringLiteral("records"), QStringLiteral("wmf"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(0, 0, 68, 64), QRect(76, 96, 18, 18)}, 40), 0.01);
    EXPECT_LT(Unmatched(img, theirs, {QRect(72, 8, 56, 56)}, 40), 0.01);
}

TEST(MetafileRecords, RasterOperationsOfPensAndFillsPaletteIndicesAndWindowMoves) {
    // Enhanced: a red page, then squares of 10 through XOR, NOP, BLACK and NOT, and one in a
    // palette index.
    W e;
    e.Rec(37, W::I32({int32_t(0x80000008)}));  // NULL_PEN
    e.Rec(39, W::I32({1, 0, 0x0000FF, 0}));
    e.Rec(37, W::I32({1}));
    e.Rec(43, W::I32({0, 0, 50, 10}));
    e.Rec(39, W::I32({2, 0, 0xFF0000, 0}));  // blue
    e.Rec(37, W::I32({2}));
    int x = 0;
    for (const int rop : {7, 11, 1, 6}) {
        e.Rec(20, W::I32({rop}));  // SETROP2
        e.Rec(43, W::I32({x, 0, x + 10, 10}));
        x += 10;
    }
    e.Rec(20, W::I32({13}));
    e.Rec(49, W::I32({3}) + W::I16({0x300, 2}) + W::I32({0, 0x00FF00}));  // black, green
    e.Rec(48, W::I32({3}));
    e.Rec(39, W::I32({4, 0, 0x01000001, 0}));  // PALETTEINDEX(1)
    e.Rec(37, W::I32({4}));
    e.Rec(43, W::I32({40, 0, 50, 10}));
    const QImage img = Played(e.Finish(5000, 1000), QSize(50, 10));
    ExpectPixels(img, {
                          {5, 5, qRgb(255, 0, 255), "blue XOR red"},
                          {15, 5, qRgb(255, 0, 0), "NOP keeps the page"},
                          {25, 5, qRgb(0, 0, 0), "BLACK"},
                          {35, 5, qRgb(0, 255, 255), "NOT of red"},
                          {45, 5, qRgb(0, 255, 0), "the palette's entry 1"},
                      });
    // The operations that read the page draw the shape aside, with room for the pen, and lay
    // it over the page; NOP draws nothing, BLACK draws black.
    TRecordingCanvas rec;
    PlayMetafile(rec, img.rect(), e.Finish(5000, 1000));
    EXPECT_EQ(rec.Calls.mid(1, 6),
              QStringList({QStringLiteral("CopyImage 0,0,13,13"),
                           QStringLiteral("DrawImage 0,0,13,13 from 13x13"),
                           QStringLiteral("Polygon 4 [20,0 30,0 30,10 20,10] pen=000000/0/5 "
                                          "brush=000000/0"),
                           QStringLiteral("CopyImage 28,0,15,13"),
                           QStringLiteral("DrawImage 28,0,15,13 from 15x13"),
                           QStringLiteral("Polygon 4 [40,0 50,0 50,10 40,10] pen=000000/0/5 "
                                          "brush=00FF00/0")}));

    // Old-style: the window moved 10 right, then its width halved; a palette whose entry is set
    // after it is selected; XOR over the white page.
    TWmfWriter w;
    w.Rec(0x02FA, W::I16({5, 0, 0}) + W::I32({0}));  // a null pen: object 0
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x02FC, W::I16({0}) + W::I32({0x0000FF}) + W::I16({0}));  // red: object 1
    w.Rec(0x012D, W::I16({1}));
    w.Rec(0x020C, W::I16({10, 40}));  // SETWINDOWEXT (y, x)
    w.Rec(0x020F, W::I16({0, 10}));   // OFFSETWINDOWORG (y, x)
    w.Rec(0x041B, W::I16({10, 20, 0, 10}));
    w.Rec(0x0410, W::I16({1, 1, 2, 1}));  // SCALEWINDOWEXT: x by 1/2
    w.Rec(0x041B, W::I16({10, 20, 0, 15}));
    w.Rec(0x00F7, W::I16({0x300, 1}) + W::I32({0xFF0000}));  // blue: object 2
    w.Rec(0x0234, W::I16({2}));
    w.Rec(0x0037, W::I16({0, 1}) + W::I32({0x00FF00}));  // SETPALENTRIES: entry 0 green
    w.Rec(0x02FC, W::I16({0}) + W::I32({0x01000000}) + W::I16({0}));  // object 3
    w.Rec(0x012D, W::I16({3}));
    w.Rec(0x041B, W::I16({10, 25, 0, 20}));
    w.Rec(0x0104, W::I16({7}));  // SETROP2: XOR
    w.Rec(0x012D, W::I16({1}));
    w.Rec(0x041B, W::I16({10, 30, 0, 25}));
    const QImage old = Played(w.Finish(40, 10, 40), QSize(40, 10));
    ExpectPixels(old, {
                          {5, 5, qRgb(255, 0, 0), "at the moved window's origin"},
                          {15, 5, qRgb(255, 0, 0), "in the halved window"},
                          {25, 5, qRgb(0, 255, 0), "the entry set after the selection"},
                          {35, 5, qRgb(0, 255, 255), "red XOR white"},
                      });
}

TEST(MetafileRecords, BlitSourcesThroughTheirTransformAndCharacterExtra) {
    // A 4 x 4 source of quarters: red, green over blue, yellow; bottom-up rows.
    QByteArray source = W::I32({40, 4, 4, 0x00180001, 0, 0, 0, 0, 0, 0});
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t c =
                y < 2 ? (x < 2 ? 0xFF0000 : 0x00FF00) : (x < 2 ? 0x0000FF : 0xFFFF00);
            source.append(char(c & 0xFF)), source.append(char((c >> 8) & 0xFF)),
                source.append(char(c >> 16));
        }
    // STRETCHBLT of the source's unit (1, 0) at a source scale of 2: its pixels 2 .. 4, 0 .. 2.
    W e;
    e.Rec(77, W::I32({0, 0, 10, 10, 0, 0, 10, 10, 0x00CC0020, 1, 0}) + W::F32({2, 0, 0, 2, 0, 0}) +
                  W::I32({0, 0, 108, 40, 148, 48, 1, 1}) + source);
    ExpectPixels(Played(e.Finish(1000, 1000), QSize(10, 10)),
                 {{5, 5, qRgb(0, 255, 0), "the source's top-right quarter"}});

    // SETTEXTCHAREXTRA: 5 units after each character of a text without advances.
    TWmfWriter w;
    w.Rec(0x0108, W::I16({5}));
    w.Rec(0x0A32, W::I16({20, 0, 2, 0}) + QByteArray("ab"));
    TRecordingCanvas c;
    PlayMetafile(c, QRect(0, 0, 100, 100), w.Finish(100, 100, 96));
    TRecordingCanvas measure;
    TCanvasFont f;
    f.Face = QStringLiteral("Arial");
    f.Height = -12;
    measure.SetFont(f);
    const QStringList texts = c.CallsOf(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 2) << c.Calls;
    EXPECT_TRUE(texts[1].startsWith(
        QStringLiteral("TextOut %1,").arg(measure.TextExtent(QStringLiteral("a")).width() + 5)))
        << texts[1];
}

TEST(MetafileRecords, OldStylePatternBlitsPixelsAndPaletteChanges) {
    TWmfWriter w;
    w.Rec(0x02FC, W::I16({0}) + W::I32({0xFF0000}) + W::I16({0}));  // blue
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x061D, W::I32({0x00F00021}) + W::I16({5, 4, 3, 2}));  // PATBLT: PATCOPY
    w.Rec(0x061D, W::I32({0x00550009}) + W::I16({2, 2, 0, 0}));  // DSTINVERT
    w.Rec(0x041F, W::I32({0x0000FF}) + W::I16({8, 7}));          // SETPIXEL: red
    w.Rec(0x00F7, W::I16({0x300, 1}) + W::I32({0xFF0000}));      // a palette of blue
    w.Rec(0x0234, W::I16({1}));
    w.Rec(0x0139, W::I16({3}));                            // RESIZEPALETTE: 3, black added
    w.Rec(0x0436, W::I16({1, 1}) + W::I32({0x00FF00}));    // ANIMATEPALETTE: entry 1 green
    w.Rec(0x041F, W::I32({0x01000001}) + W::I16({1, 1}));  // PALETTEINDEX(1)
    w.Rec(0x041F, W::I32({0x01000002}) + W::I16({1, 2}));  // the entry added
    w.Rec(0x041F, W::I32({0x01000000}) + W::I16({1, 3}));
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 10, 10), w.Finish(10, 10, 10));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    EXPECT_EQ(c.Calls, QStringList({QStringLiteral("FillRect 2,3,4,5 brush=FF0000/0"),
                                    QStringLiteral("InvertRect 0,0,2,2"),
                                    QStringLiteral("FillRect 7,8,1,1 brush=0000FF/0"),
                                    QStringLiteral("FillRect 1,1,1,1 brush=00FF00/0"),
                                    QStringLiteral("FillRect 2,1,1,1 brush=000000/0"),
                                    QStringLiteral("FillRect 3,1,1,1 brush=FF0000/0"),
                                    QStringLiteral("ClearClip")}));
}

TEST(MetafileRecords, MetaRegionsHoldTheClipAndPatternsStartAtTheBrushOrigin) {
    const auto fill = [](W& e, int r, int b) {
        e.Rec(37, W::I32({int32_t(0x80000008)}));  // NULL_PEN
        e.Rec(43, W::I32({0, 0, r, b}));
    };
    // The clip 0 .. 20 made the meta region; a clip of 10 .. 40 copied after it paints within
    // both.
    W meta;
    meta.Rec(30, W::I32({0, 0, 20, 10}));  // INTERSECTCLIPRECT
    meta.Rec(28, {});                      // SETMETARGN
    meta.Rec(75, W::I32({48, 5, 32, 1, 1, 16, 10, 0, 40, 10, 10, 0, 40, 10}));
    meta.Rec(39, W::I32({1, 0, 0x0000FF, 0}));
    meta.Rec(37, W::I32({1}));
    fill(meta, 40, 10);
    const QImage img = Played(meta.Finish(4000, 1000), QSize(40, 10));
    ExpectPixels(img, {
                          {5, 5, qRgb(255, 255, 255), "in the meta region, outside the clip"},
                          {15, 5, qRgb(255, 0, 0), "in both"},
                          {25, 5, qRgb(255, 255, 255), "in the clip, outside the meta region"},
                      });
    // A pattern of red and white quarters from the brush origin 4 to the right.
    QByteArray dib = W::I32({40, 8, 8, 0x00180001, 0, 0, 0, 0, 0, 0});
    for (int y = 7; y >= 0; --y)
        for (int x = 0; x < 8; ++x)
            dib.append((x < 4) == (y < 4) ? QByteArray("\0\0\xff", 3)
                                          : QByteArray("\xff\xff\xff", 3));
    W org;
    org.Rec(13, W::I32({4, 0}));  // SETBRUSHORGEX
    org.Rec(94, W::I32({1, 0, 32, 40, 72, 192}) + dib);
    org.Rec(37, W::I32({1}));
    fill(org, 16, 8);
    QImage tiles(16, 8, QImage::Format_RGB32);
    tiles.fill(Qt::black);
    {
        TQPainterCanvas c(tiles);
        EXPECT_TRUE(PlayMetafile(c, tiles.rect(), org.Finish(1600, 800)).error.isEmpty());
    }
    ExpectPixels(tiles, {
                            {0, 0, qRgb(255, 255, 255), "before the origin: the tile's right half"},
                            {4, 0, qRgb(255, 0, 0), "the tile's first pixel at the origin"},
                            {8, 4, qRgb(255, 0, 0), "the tile's bottom-right quarter"},
                        });
}

TEST(MetafileRecords, FloodFillsUpToABorderOrOverASurface) {
    // A blue frame, filled red inside up to the blue, then the white round it green.
    W e;
    e.Rec(38, W::I32({1, 0, 1, 0, 0xFF0000}));
    e.Rec(37, W::I32({1}));
    e.Rec(37, W::I32({int32_t(0x80000005)}));  // NULL_BRUSH
    e.Rec(43, W::I32({4, 4, 16, 16}));
    e.Rec(39, W::I32({2, 0, 0x0000FF, 0}));
    e.Rec(37, W::I32({2}));
    e.Rec(53, W::I32({10, 10, 0xFF0000, 0}));  // EXTFLOODFILL, FLOODFILLBORDER
    e.Rec(39, W::I32({3, 0, 0x00FF00, 0}));
    e.Rec(37, W::I32({3}));
    e.Rec(53, W::I32({0, 0, 0xFFFFFF, 1}));  // FLOODFILLSURFACE
    const QImage img = Played(e.Finish(2000, 2000), QSize(20, 20));
    ExpectPixels(img, {
                          {10, 10, qRgb(255, 0, 0), "inside the border"},
                          {4, 10, qRgb(0, 0, 255), "the border"},
                          {1, 1, qRgb(0, 255, 0), "the white surface round it"},
                          {19, 19, qRgb(0, 255, 0), "the surface's far corner"},
                      });
    // The old-style FLOODFILL fills up to the colour too.
    TWmfWriter w;
    w.Rec(0x02FA, W::I16({0, 1, 0}) + W::I32({0xFF0000}));
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x02FC, W::I16({1}) + W::I32({0}) + W::I16({0}));  // BS_NULL
    w.Rec(0x012D, W::I16({1}));
    w.Rec(0x041B, W::I16({16, 16, 4, 4}));
    w.Rec(0x02FC, W::I16({0}) + W::I32({0x0000FF}) + W::I16({0}));
    w.Rec(0x012D, W::I16({2}));
    w.Rec(0x0419, W::I32({0xFF0000}) + W::I16({10, 10}));
    const QImage old = Played(w.Finish(20, 20, 20), QSize(20, 20));
    ExpectPixels(old, {
                          {10, 10, qRgb(255, 0, 0), "inside the border"},
                          {1, 1, qRgb(255, 255, 255), "outside it"},
                      });
}

TEST(MetafileRecords, AFaceTallerThanAnyPictureIsDrawnAtTheTallestAPictureCanShow) {
    // A metafile found by fuzzing asks for a cell of 65,296 pixels, three wide: Qt would cache
    // each glyph whole, gigabytes for a few letters.
    TCanvasFont f;
    f.Face = QStringLiteral("Arial");
    f.Width = 3;
    for (const int height : {65296, -65296, 16384, -20000}) {
        f.Height = height;
        EXPECT_LE(CanvasFontToQFont(f).pixelSize(), 16384) << height;
    }
    f.Height = -16000;
    EXPECT_EQ(CanvasFontToQFont(f).pixelSize(), 16000);
}

TEST(MetafileRecords, GlyphIndicesAreReadThroughTheFacesCharacterMap) {
    // The glyphs of the text in the font file that stands for the face here (in its weight and
    // slant: Carlito's italic numbers its euro sign apart from its upright), as a program on a
    // system with the same files records them.
    struct tCase {
        const char* face;
        int weight;
        bool italic;
        QString text;
    };
    for (const tCase& k : {tCase{"Arial", 400, false, QStringLiteral("Abc")},
                           tCase{"Calibri", 400, true, QStringLiteral("Ab\u20AC")},
                           tCase{"Calibri", 700, true, QStringLiteral("\u20ACc")}}) {
        TCanvasFont f;
        f.Face = QLatin1String(k.face);
        f.Height = -20;
        f.Weight = k.weight;
        f.Italic = k.italic;
        const QList<quint32> glyphs =
            QRawFont::fromFont(CanvasFontToQFont(f)).glyphIndexesForString(k.text);
        ASSERT_EQ(glyphs.size(), k.text.size());
        QByteArray string;
        for (const quint32 g : glyphs) string += W::I16({int16_t(g)});
        W w;
        QByteArray font = W::I32({1, -20, 0, 0, 0, k.weight}) + QByteArray(1, char(k.italic)) +
                          QByteArray(7, '\0') + W::Utf16(QLatin1String(k.face));
        w.Rec(82, font + QByteArray(324 - font.size(), '\0'));  // EXTCREATEFONTINDIRECTW
        w.Rec(37, W::I32({1}));
        w.Rec(22, W::I32({24}));  // TA_BASELINE
        w.Rec(84, W::I32({0, 0, 0, 0, 1}) + W::F32({1, 1}) +
                      W::I32({10, 30, int32_t(glyphs.size()), 76, 0x10, 0, 0, -1, -1, 0}) + string);
        TRecordingCanvas c;
        const TMetafilePlayResult r =
            PlayMetafile(c, QRect(0, 0, 100, 100), w.Finish(10000, 10000));
        EXPECT_TRUE(r.error.isEmpty()) << r.error;
        const QStringList texts = c.CallsOf(QStringLiteral("TextOut"));
        ASSERT_EQ(texts.size(), 1) << c.Calls;
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("TextOut 10,30 \"%1\"").arg(k.text)))
            << k.face << " " << texts[0];
    }
}

// ---- Brushes and palettes ------------------------------------------------------------------

TEST(MetafileRecords, PatternMonochromeAndHatchBrushesAndPaletteIndices) {
    const QImage img = Pixels(QStringLiteral("brushes.emf"));
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255), grey = qRgb(200, 200, 200);
    ExpectPixels(
        img, {
                 // The 8 x 8 pattern from the picture's origin: red where both halves agree.
                 {8, 8, red, "pattern (0, 0)"},
                 {12, 8, white, "pattern (4, 0)"},
                 {12, 12, red, "pattern (4, 4)"},
                 {71, 71, red, "pattern (7, 7)"},
                 // Monochrome: set bits in the background colour, clear ones in the text colour.
                 {80, 8, qRgb(255, 255, 0), "set bit"},
                 {82, 8, qRgb(0, 0, 255), "clear bit"},
                 // The palette's entries through the picture's indices.
                 {10, 82, red, "index 0"},
                 {28, 82, qRgb(0, 255, 0), "index 1"},
                 {44, 82, qRgb(0, 0, 255), "index 2"},
                 // GDI's hatch bits on the device's grid from the brush origin: the horizontal
                 // line in the fifth row of eight, the vertical in the fifth column, the
                 // diagonals through the rows' first and last pixels.
                 {160, 12, qRgb(0, 0, 0), "horizontal hatch line"},
                 {160, 13, grey, "opaque background under the horizontal hatch"},
                 {188, 10, qRgb(0, 0, 0), "vertical hatch line"},
                 {189, 10, grey, "beside the vertical hatch line"},
                 {209, 9, qRgb(0, 0, 0), "forward diagonal"},
                 {209, 8, grey, "beside the forward diagonal"},
                 {159, 48, qRgb(0, 0, 0), "backward diagonal"},
                 {158, 48, white, "the page beside a transparent hatch"},
             });
    const QStringList calls = {
        // The DIB pattern and the monochrome brush: their tiles drawn through the shape.
        QStringLiteral(R"(ClipPath 8,8,64,64)"),
        QStringLiteral(R"(DrawImage 8,8,65,65 from 65x65)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 80,8,64,64)"),
        QStringLiteral(R"(DrawImage 80,8,65,65 from 65x65)"), QStringLiteral(R"(ClearClip)"),
        // Hatches: their eight-pixel tiles (opaque ones with the background behind the lines).
        QStringLiteral(R"(ClipPath 152,8,24,30)"),
        QStringLiteral(R"(DrawImage 152,8,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 180,8,24,30)"),
        QStringLiteral(R"(DrawImage 180,8,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 208,8,24,30)"),
        QStringLiteral(R"(DrawImage 208,8,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 152,42,24,30)"),
        QStringLiteral(R"(DrawImage 152,42,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 180,42,24,30)"),
        QStringLiteral(R"(DrawImage 180,42,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(ClipPath 208,42,24,30)"),
        QStringLiteral(R"(DrawImage 208,42,25,31 from 25x31)"), QStringLiteral(R"(ClearClip)"),
        // The palette-indexed picture.
        QStringLiteral(R"(DrawImage 8,80,64,56 from 8x8)"), QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("brushes.emf")), calls);
    // Hatches: the opaque ones on the background colour, the transparent ones on the page.
    EXPECT_GT(Share(img, QRect(153, 9, 22, 28), grey), 0.6);
    EXPECT_GT(Share(img, QRect(153, 43, 22, 28), white), 0.6);
    EXPECT_LT(Share(img, QRect(153, 43, 22, 28), white), 0.95);
    // Inkscape draws the pattern and monochrome brushes, no palette, and hatches of its own
    // (grey lines 6 pixels apart, without a background), which are not compared.
    const QImage theirs = Inkscape(QStringLiteral("brushes"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(8, 8, 64, 64)}, 40), 0.01);
    // Its stripes of two pixels are blended: the monochrome brush at a looser tolerance.
    EXPECT_LT(Unmatched(img, theirs, {QRect(80, 8, 64, 64)}, 90), 0.05);
}

// ---- Text ----------------------------------------------------------------------------------

TEST(MetafileRecords, TextAdvancesOpaqueClippedAnsiPolyAndBitmapFaces) {
    const QStringList calls = Calls(QStringLiteral("texts.emf"));
    const QStringList texts = calls.filter(QRegularExpression(QStringLiteral("^TextOut")));
    const auto at = [&](const char* text) {
        for (const QString& t : texts)
            if (t.contains(QStringLiteral("\"%1\"").arg(QString::fromUtf8(text))))
                return t.section(QLatin1Char(' '), 1, 1);
        return QString();
    };
    // Advances of 30 units.
    EXPECT_EQ(at("W"), QStringLiteral("10,30"));
    EXPECT_EQ(at("i"), QStringLiteral("40,30"));
    EXPECT_EQ(at("e"), QStringLiteral("100,30"));
    // ETO_OPAQUE fills its rectangle in the background colour first.
    const int opaque =
        int(calls.indexOf(QRegularExpression(QStringLiteral("TextOut 140,30 \"Opaque\".*"))));
    ASSERT_GT(opaque, 0) << calls;
    EXPECT_EQ(calls[opaque - 1], QStringLiteral("FillRect 136,10,94,28 brush=00DCFF/0"));
    // ETO_CLIPPED: the text inside its rectangle, the clip gone after it.
    const int clipped =
        int(calls.indexOf(QRegularExpression(QStringLiteral("TextOut 10,66 \"Clipped text\".*"))));
    ASSERT_GT(clipped, 0) << calls;
    EXPECT_EQ(calls[clipped - 1], QStringLiteral("ClipPath 10,46,60,26"));
    EXPECT_EQ(calls[clipped + 1], QStringLiteral("ClearClip"));
    // 8-bit text in the western code page; both texts of one POLYTEXTOUTW.
    EXPECT_EQ(at("Ansi €"), QStringLiteral("140,66"));
    EXPECT_EQ(at("One"), QStringLiteral("10,100"));
    EXPECT_EQ(at("Two"), QStringLiteral("70,100"));
    // "MS Sans Serif" is a bitmap face: Arial stands in.
    EXPECT_TRUE(texts.last().contains(QStringLiteral("font=Arial/-16/0/0/700"))) << texts.last();
    const QStringList all = {
        // The whole list: advances, the opaque box, the clip, the code page, both texts
        // of POLYTEXTOUTW and the stand-in face.
        QStringLiteral(R"(TextOut 10,30 "W" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 40,30 "i" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 70,30 "d" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 100,30 "e" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(FillRect 136,10,94,28 brush=00DCFF/0)"),
        QStringLiteral(R"(TextOut 140,30 "Opaque" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(ClipPath 10,46,60,26)"),
        QStringLiteral(R"(TextOut 10,66 "Clipped text" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(ClearClip)"),
        QStringLiteral(R"(TextOut 140,66 "Ansi €" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 10,100 "One" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 70,100 "Two" font=Arial/-20/0/0/400/0/0 color=800000)"),
        QStringLiteral(R"(TextOut 10,132 "Sans Serif" font=Arial/-16/0/0/700/0/0 color=800000)"),
        QStringLiteral(R"(ClearClip)")};
    EXPECT_EQ(Calls(QStringLiteral("texts.emf")), all);

    // Inkscape ignores advances, opaque and clipped rectangles and POLYTEXTOUTW; the texts it
    // plays as they stand are compared (fonts rendered smoothed there: a loose tolerance).
    const QImage img = Pixels(QStringLiteral("texts.emf"));
    const QImage theirs = Inkscape(QStringLiteral("texts"));
    ASSERT_EQ(theirs.size(), img.size());
    EXPECT_LT(Unmatched(img, theirs, {QRect(136, 50, 100, 24), QRect(0, 114, 120, 26)}, 120), 0.08);
}

TEST(MetafileRecords, PolyTextOutOfEightBitTexts) {
    // POLYTEXTOUTA: two EMRTEXTs, then their strings of one byte a character.
    W w;
    w.Rec(22, W::I32({24}));  // TA_BASELINE
    w.Rec(96, W::I32({0, 0, 0, 0, 1}) + W::F32({1, 1}) + W::I32({2}) +
                  W::I32({10, 20, 2, 120, 0, 0, 0, -1, -1, 0}) +
                  W::I32({50, 20, 3, 124, 0, 0, 0, -1, -1, 0}) + QByteArray("Hi\0\0Yo\x80", 7));
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 100, 100), w.Finish(10000, 10000));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    const QStringList texts = c.CallsOf(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 2) << c.Calls;
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("TextOut 10,20 \"Hi\""))) << texts[0];
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("TextOut 50,20 \"Yo\u20ac\""))) << texts[1];
}

TEST(MetafileRecords, JustificationSpreadsItsExtraOverTheBreaks) {
    TRecordingCanvas c;
    const QByteArray pic = Picture(QStringLiteral("justified.emf"));
    ASSERT_TRUE(PlayMetafile(c, kPage, pic).error.isEmpty());
    const QStringList t = c.CallsOf(QStringLiteral("TextOut"));
    const auto x = [&](const char* s) {
        for (const QString& call : t)
            if (call.contains(QStringLiteral("\"%1\"").arg(QLatin1String(s))))
                return call.section(QLatin1Char(' '), 1, 1).section(QLatin1Char(','), 0, 0).toInt();
        return -1;
    };
    TRecordingCanvas measure;
    TCanvasFont f;
    f.Face = QStringLiteral("Arial");
    f.Height = -20;
    measure.SetFont(f);
    const int a = measure.TextExtent(QStringLiteral("a")).width(),
              space = measure.TextExtent(QStringLiteral(" ")).width(),
              b = measure.TextExtent(QStringLiteral("b")).width();
    EXPECT_EQ(x("a"), 120);
    EXPECT_EQ(x("b"), 120 + a + space + 20);
    EXPECT_EQ(x("c"), 120 + a + space + 20 + b + space + 20);
    // Reset to no extra, the next text is one run again.
    EXPECT_EQ(t.filter(QStringLiteral("\"Sans Serif\"")).size(), 1);
}

// ---- The metafile canvas -------------------------------------------------------------------

namespace {

// A scene of every call the canvas records.
void PaintScene(ICanvas& c) {
    c.Pen.Color = RGB(200, 0, 0);
    c.Pen.Width = 2;
    c.MoveTo(10, 10);
    c.LineTo(100, 10);
    c.Polyline({{10, 20}, {50, 40}, {90, 20}});
    c.Brush.Color = RGB(0, 160, 0);
    c.Polygon({{110, 10}, {150, 10}, {130, 40}});
    c.Pen.Style = psClear;
    c.Brush.Color = RGB(0, 0, 200);
    c.PolyPolygon({{{160, 10}, {230, 10}, {230, 60}, {160, 60}}, {{180, 20}, {210, 20}, {195, 50}}},
                  false);
    c.Pen.Style = psDash;
    c.Pen.Width = 1;
    c.Brush.Style = bsCross;
    c.Ellipse(10, 50, 70, 90);
    c.Brush.Style = bsSolid;
    c.Brush.Color = RGB(255, 200, 0);
    c.FillRect(QRect(80, 50, 40, 30));
    c.Brush.Color = clBlack;
    c.FrameRect(QRect(80, 50, 40, 30));
    QPainterPath clip;
    clip.addRect(QRectF(130, 70, 60, 30));
    c.SetClipPath(clip);
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 255));
    image.setPixelColor(0, 0, Qt::red);
    c.DrawImage(QRect(120, 66, 80, 40), image);
    c.ClearClip();
    QImage glass(2, 2, QImage::Format_ARGB32);
    glass.fill(QColor(255, 0, 0, 128));
    c.DrawImage(QRect(200, 70, 30, 30), glass);
    TCanvasFont f;
    f.Face = QStringLiteral("Arial");
    f.Height = -18;
    f.Weight = 700;
    c.SetFont(f);
    c.TextColor = RGB(0, 0, 128);
    c.TextOut(10, 130, QStringLiteral("Metafile"));
    c.InvertRect(QRect(120, 110, 40, 20));
}

}  // namespace

TEST(MetafileCanvas, WrittenPicturesPlayBackToTheSameCalls) {
    TRecordingCanvas direct;
    PaintScene(direct);
    TMetafileCanvas meta(kPage.size());
    PaintScene(meta);
    const QByteArray emf = meta.Bytes();
    if (std::getenv("KARVELL_DUMP_METAFILES")) {
        QFile out(QStringLiteral("/tmp/canvas.emf"));
        if (out.open(QIODevice::WriteOnly)) out.write(emf);
    }
    TMetafileHeaderInfo info;
    QString error;
    ASSERT_TRUE(CheckMetafile(emf, info, error)) << error;
    EXPECT_NEAR(info.widthHiMetric, 240 * 2540 / 96, 1);
    TRecordingCanvas played;
    const TMetafilePlayResult r = PlayMetafile(played, kPage, emf);
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    QStringList calls = played.Calls;
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.takeLast(), QStringLiteral("ClearClip"));  // the player's own, at the end
    // All but the dashed and hatched ellipse come back as they were drawn; that one as GDI
    // draws it: the hatch's tile inside it, then the dashes as runs of one pixel.
    const qsizetype e = direct.Calls.indexOf(QRegularExpression(QStringLiteral("Ellipse .*")));
    ASSERT_GE(e, 0);
    const QStringList after = direct.Calls.mid(e + 1);
    ASSERT_GT(calls.size(), e + after.size() + 3);
    EXPECT_EQ(calls.mid(0, e), direct.Calls.mid(0, e));
    EXPECT_EQ(calls.mid(calls.size() - after.size()), after);
    const QStringList ellipse = calls.mid(e, calls.size() - after.size() - e);
    EXPECT_TRUE(ellipse[0].startsWith(QStringLiteral("ClipPath 10,50,"))) << ellipse[0];
    EXPECT_TRUE(ellipse[1].startsWith(QStringLiteral("DrawImage "))) << ellipse[1];
    EXPECT_EQ(ellipse[2], QStringLiteral("ClearClip"));
    const QStringList dashes = ellipse.mid(3);
    EXPECT_GE(dashes.size(), 6);
    for (const QString& d : dashes)
        EXPECT_TRUE(d.startsWith(QStringLiteral("LineTo ")) &&
                    d.endsWith(QStringLiteral("pen=0000C8/0/0")))
            << d;
    // The committed copy is what the canvas writes, so that Inkscape's rendering of it holds.
    EXPECT_EQ(emf, Picture(QStringLiteral("canvas.emf")));
}

TEST(MetafileCanvas, InkscapeShowsWhatThePlayerPlays) {
    QImage ours(kPage.size(), QImage::Format_RGB32);
    ours.fill(Qt::white);
    {
        TQPainterCanvas c(ours);
        PlayMetafile(c, kPage, Picture(QStringLiteral("canvas.emf")));
    }
    if (std::getenv("KARVELL_DUMP_METAFILES"))
        ours.save(QStringLiteral("/tmp/ours_canvas.emf.png"));
    const QImage theirs = Inkscape(QStringLiteral("canvas"));
    ASSERT_EQ(theirs.size(), ours.size());
    // Lines, polygons, the filled and the inverted rectangle are compared. Inkscape smooths the
    // stretched picture and leaves out the alpha blend and the framed region; the dashed pen and
    // the hatch are patterned differently and text is smoothed: those areas are left out.
    EXPECT_LT(Unmatched(ours, theirs,
                        {QRect(0, 0, 240, 46), QRect(82, 52, 36, 26), QRect(122, 112, 36, 16)}, 40),
              0.02);
}

TEST(MetafileCanvas, InkscapeOpensAFreshlyWrittenPicture) {
    // Inkscape runs here only under CI (it is slow to start); there it must be installed.
    if (qEnvironmentVariable("CI") != QLatin1String("true"))
        GTEST_SKIP() << "Inkscape is run under CI=true";
    const QString inkscape = QStandardPaths::findExecutable(QStringLiteral("inkscape"));
    ASSERT_FALSE(inkscape.isEmpty()) << "inkscape is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TMetafileCanvas meta(kPage.size());
    PaintScene(meta);
    QFile f(dir.filePath(QStringLiteral("scene.emf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(meta.Bytes());
    f.close();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(inkscape,
            {QStringLiteral("--export-type=png"), QStringLiteral("--export-background=white"),
             QStringLiteral("--export-background-opacity=1"),
             QStringLiteral("--export-filename=") + dir.filePath(QStringLiteral("scene.png")),
             f.fileName()});
    ASSERT_TRUE(p.waitForFinished(120000)) << p.readAll().toStdString();
    const QImage theirs =
        QImage(dir.filePath(QStringLiteral("scene.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(theirs.isNull()) << p.readAll().toStdString();
    EXPECT_EQ(theirs, Inkscape(QStringLiteral("canvas")));
}

TEST(MetafileCanvas, RichTextGradientsAreReducedBitmapsOthersFull) {
    for (const bool rich : {false, true}) {
        TMetafileCanvas meta(QSize(120, 60));
        GradientFillRect(meta, QRect(0, 0, 120, 60), clBlack, clRed, 1, rich);
        TRecordingCanvas played;
        PlayMetafile(played, QRect(0, 0, 120, 60), meta.Bytes());
        // Reduced by 12 for rich text, else pixel for pixel.
        EXPECT_EQ(played.Calls.first(), rich ? QStringLiteral("DrawImage 0,0,120,60 from 10x5")
                                             : QStringLiteral("DrawImage 0,0,120,60 from 120x60"));
        QImage img(120, 60, QImage::Format_RGB32);
        {
            TQPainterCanvas c(img);
            PlayMetafile(c, img.rect(), meta.Bytes());
        }
        // Top to bottom from black to red, smooth either way.
        EXPECT_LT(qRed(img.pixel(60, 2)), 40) << rich;
        EXPECT_GT(qRed(img.pixel(60, 57)), 215) << rich;
        EXPECT_EQ(qRed(img.pixel(10, 30)), qRed(img.pixel(110, 30))) << rich;
    }
    // Kind 0 paints nothing.
    TMetafileCanvas meta(QSize(10, 10));
    GradientFillRect(meta, QRect(0, 0, 10, 10), clBlack, clRed, 0, true);
    TRecordingCanvas played;
    PlayMetafile(played, QRect(0, 0, 10, 10), meta.Bytes());
    EXPECT_TRUE(played.CallsOf(QStringLiteral("DrawImage")).isEmpty());
}

TEST(MetafileCanvas, TurnedCopiesSwapTheirSidesAndMoveTheShapes) {
    W w;
    w.Rec(39, W::I32({1, 0, 0x0000FF, 0}));
    w.Rec(37, W::I32({1}));
    w.Rec(43, W::I32({0, 0, 20, 10}));  // the top-left corner of a 100 x 50 picture
    const QByteArray original = w.Finish(10000, 5000);
    const QByteArray turned = RotateMetafile(original, QSize(100, 50), 90);
    TMetafileHeaderInfo info;
    QString error;
    ASSERT_TRUE(CheckMetafile(turned, info, error)) << error;
    EXPECT_NEAR(info.widthHiMetric, 50 * 2540 / 96, 1);
    EXPECT_NEAR(info.heightHiMetric, 100 * 2540 / 96, 1);
    TRecordingCanvas direct, again;
    PlayMetafile(direct, QRect(0, 0, 50, 100), original, -90);
    PlayMetafile(again, QRect(0, 0, 50, 100), turned);
    EXPECT_EQ(again.CallsOf(QStringLiteral("Polygon")), direct.CallsOf(QStringLiteral("Polygon")));
    // Clockwise on the page: the top-left corner goes to the top-right.
    QImage img(50, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TQPainterCanvas c(img);
        PlayMetafile(c, img.rect(), turned);
    }
    EXPECT_EQ(img.pixel(46, 3), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(3, 95), qRgb(255, 255, 255));
    // No turn: the picture as it was.
    EXPECT_EQ(RotateMetafile(original, QSize(100, 50), 0), original);
}

TEST(MetafileCanvas, TurnedCopiesKeepRasterOperationsThatReadThePage) {
    // A sprite of 10 x 10 over a blue page: its mask ANDed (black inside 2 .. 8, white round
    // it), then its picture XORed (red inside, black round it).
    const auto picture = [](QRgb inside, QRgb outside) {
        QByteArray b = W::I32({40, 10, 10, 0x00180001, 0, 0, 0, 0, 0, 0});
        for (int y = 9; y >= 0; --y) {
            for (int x = 0; x < 10; ++x) {
                const QRgb c = x >= 2 && x < 8 && y >= 2 && y < 8 ? inside : outside;
                b.append(char(qBlue(c))), b.append(char(qGreen(c))), b.append(char(qRed(c)));
            }
            b.append(2, '\0');
        }
        return b;
    };
    const auto bitblt = [](W& w, uint32_t rop, const QByteArray& dib) {
        w.Rec(76, W::I32({10, 10, 19, 19, 10, 10, 10, 10, int32_t(rop), 0, 0}) +
                      W::F32({1, 0, 0, 1, 0, 0}) + W::I32({0, 0, 100, 40, 140, 320}) + dib);
    };
    W w;
    w.Rec(37, W::I32({int32_t(0x80000008)}));  // NULL_PEN
    w.Rec(39, W::I32({1, 0, 0xFF0000, 0}));
    w.Rec(37, W::I32({1}));
    w.Rec(43, W::I32({0, 0, 100, 50}));
    bitblt(w, 0x008800C6, picture(qRgb(0, 0, 0), qRgb(255, 255, 255)));  // SRCAND
    bitblt(w, 0x00660046, picture(qRgb(255, 0, 0), qRgb(0, 0, 0)));      // SRCINVERT
    const QByteArray original = w.Finish(10000, 5000);
    const QByteArray turned = RotateMetafile(original, QSize(100, 50), 90);
    // The copy holds the operations; played, they read the page it is played onto.
    TRecordingCanvas rec;
    PlayMetafile(rec, QRect(0, 0, 50, 100), turned);
    EXPECT_EQ(rec.CallsOf(QStringLiteral("CopyImage")),
              QStringList({QStringLiteral("CopyImage 30,10,10,10"),
                           QStringLiteral("CopyImage 30,10,10,10")}));
    const QImage ours = Played(turned, QSize(50, 100));
    QImage direct(50, 100, QImage::Format_RGB32);
    direct.fill(Qt::white);
    {
        TQPainterCanvas c(direct);
        PlayMetafile(c, direct.rect(), original, -90);
    }
    ExpectPixels(ours, {
                           {35, 15, qRgb(255, 0, 0), "the sprite, turned"},
                           {39, 11, qRgb(0, 0, 255), "the page round the sprite"},
                           {5, 5, qRgb(0, 0, 255), "the page"},
                       });
    EXPECT_EQ(ours, direct);
}

TEST(MetafileRecords, PixelsScaledExtentsAndPathsFlattenedWidenedAndAborted) {
    W w;
    w.Rec(15, W::I32({7, 8, 0x0000FF}));  // SETPIXELV: red at 7, 8
    // A path flattened before it is filled keeps its figure.
    w.Rec(59, {});
    w.Rec(27, W::I32({10, 10}));
    w.Rec(54, W::I32({40, 10}));
    w.Rec(54, W::I32({40, 30}));
    w.Rec(61, {});
    w.Rec(60, {});
    w.Rec(65, {});
    w.Rec(62, W::I32({0, 0, 100, 100}));
    // A line widened by its 10 units wide pen fills as a band around it, with round ends.
    w.Rec(38, W::I32({1, 0, 10, 0, 0x00FF00}));
    w.Rec(37, W::I32({1}));
    w.Rec(59, {});
    w.Rec(27, W::I32({10, 50}));
    w.Rec(54, W::I32({90, 50}));
    w.Rec(60, {});
    w.Rec(66, {});
    w.Rec(62, W::I32({0, 0, 100, 100}));
    // An aborted path fills nothing.
    w.Rec(59, {});
    w.Rec(27, W::I32({0, 0}));
    w.Rec(54, W::I32({50, 50}));
    w.Rec(54, W::I32({0, 50}));
    w.Rec(68, {});
    w.Rec(62, W::I32({0, 0, 100, 100}));
    // Scaled extents: the viewport halved, the window doubled.
    w.Rec(17, W::I32({8}));
    w.Rec(9, W::I32({100, 100}));
    w.Rec(11, W::I32({100, 100}));
    w.Rec(31, W::I32({1, 2, 1, 2}));
    w.Rec(43, W::I32({0, 0, 100, 100}));
    w.Rec(32, W::I32({2, 1, 2, 1}));
    w.Rec(43, W::I32({0, 0, 100, 100}));
    w.Rec(58, W::I32({4}));  // SETMITERLIMIT
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 100, 100), w.Finish(10000, 10000));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    const QStringList pixels = c.CallsOf(QStringLiteral("FillRect"));
    ASSERT_EQ(pixels.size(), 1) << c.Calls;
    EXPECT_TRUE(pixels[0].startsWith(QStringLiteral("FillRect 7,8,1,1 brush=0000FF"))) << pixels[0];
    const QStringList polys = c.CallsOf(QStringLiteral("Polygon"));
    ASSERT_EQ(polys.size(), 4) << c.Calls;
    EXPECT_TRUE(polys[0].contains(QStringLiteral("[10,10 40,10 40,30"))) << polys[0];
    QPolygon band;
    for (const QString& p : polys[1]
                                .section(QLatin1Char('['), 1)
                                .section(QLatin1Char(']'), 0, 0)
                                .split(QLatin1Char(' '))) {
        band << QPoint(p.section(QLatin1Char(','), 0, 0).toInt(),
                       p.section(QLatin1Char(','), 1, 1).toInt());
    }
    EXPECT_EQ(band.boundingRect(), QRect(QPoint(5, 45), QPoint(95, 55))) << polys[1];
    EXPECT_TRUE(polys[2].contains(QStringLiteral("[0,0 50,0 50,50 0,50]"))) << polys[2];
    EXPECT_TRUE(polys[3].contains(QStringLiteral("[0,0 25,0 25,25 0,25]"))) << polys[3];
}

// ---- Pens, brushes and paths as GDI draws them ---------------------------------------------

namespace {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// A 24-bit DIB of the rows (top first, colours as COLORREF): its header and its bits.
std::pair<QByteArray, QByteArray> Dib24(const std::vector<std::vector<uint32_t>>& rows) {
    const int w = int(rows[0].size()), h = int(rows.size());
    QByteArray bits;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row;
        for (const uint32_t c : rows[size_t(y)])
            row.append(char(c >> 16)), row.append(char(c >> 8)), row.append(char(c));
        while (row.size() % 4) row.append('\0');
        bits += row;
    }
    return {W::I32({40, w, h, 0x00180001, 0, 0, 0, 0, 0, 0}), bits};
}

// EXTCREATEPEN: style, width, colour, the pen's brush and the user style's entries, with the
// brush's DIB after them.
void ExtPen(W& w, int index, uint32_t style, int width, uint32_t colour, uint32_t brushStyle = 0,
            uint32_t hatch = 0, std::vector<int32_t> entries = {},
            const std::pair<QByteArray, QByteArray>& dib = {}) {
    QByteArray styles;
    for (const int32_t e : entries) styles += W::I32({e});
    const int32_t bmi = dib.first.isEmpty() ? 0 : 52 + int32_t(styles.size());
    w.Rec(95,
          W::I32({index, bmi, int32_t(dib.first.size()), bmi ? bmi + int32_t(dib.first.size()) : 0,
                  int32_t(dib.second.size()), int32_t(style), width, int32_t(brushStyle),
                  int32_t(colour), int32_t(hatch), int32_t(entries.size())}) +
              styles + dib.first + dib.second);
    w.Rec(37, W::I32({index}));
}
void OldPen(W& w, int index, uint32_t style, int width, uint32_t colour) {
    w.Rec(38, W::I32({index, int32_t(style), width, 0, int32_t(colour)}));
    w.Rec(37, W::I32({index}));
}
void Line(W& w, int x0, int y0, int x1, int y1) {
    w.Rec(27, W::I32({x0, y0}));  // MOVETOEX
    w.Rec(54, W::I32({x1, y1}));  // LINETO
}
void Polyline16(W& w, std::initializer_list<int16_t> xy) {
    w.Rec(87, W::I32({0, 0, -1, -1, int32_t(xy.size() / 2)}) + W::I16(xy));
}

}  // namespace

TEST(MetafileStrokes, CosmeticStylesCountPixelsAndPaintTheirGapsWhenOpaque) {
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), white = qRgb(255, 255, 255);
    W w;
    w.Rec(18, W::I32({1}));    // SETBKMODE TRANSPARENT
    OldPen(w, 1, 1, 0, kRed);  // CREATEPEN PS_DASH: 18 pixels on, 6 off
    Line(w, 0, 2, 60, 2);
    OldPen(w, 2, 2, 0, kRed);  // PS_DOT: 3 on, 3 off
    Line(w, 0, 6, 60, 6);
    w.Rec(18, W::I32({2}));  // OPAQUE: the gaps in the background colour
    w.Rec(25, W::I32({int32_t(kGreen)}));
    OldPen(w, 3, 3, 0, kRed);  // PS_DASHDOT: 9, 6, 3, 6
    Line(w, 0, 10, 60, 10);
    ExtPen(w, 4, 7, 1, kRed, 0, 0, {2, 5});  // cosmetic PS_USERSTYLE: 2 on, 5 off
    Line(w, 0, 14, 60, 14);
    ExtPen(w, 5, 8, 1, kRed);  // cosmetic PS_ALTERNATE: every other pixel
    Line(w, 0, 18, 60, 18);
    OldPen(w, 6, 1, 3, kRed);  // a dashed old-style pen wider than a pixel draws solid
    Line(w, 0, 24, 60, 24);
    // A diagonal counts the pixels it steps: the dash of 18 covers 18 columns.
    OldPen(w, 7, 1, 0, kRed);
    w.Rec(18, W::I32({1}));
    Line(w, 70, 0, 100, 30);
    // A line from far off the page keeps its phase: 2,000,000 pixels before x = 0 it is 8
    // pixels into a dash there.
    Line(w, -2000000, 28, 60, 28);
    const QImage img = Played(w.Finish(11000, 3000), QSize(110, 30));
    ExpectPixels(img, {
                          {0, 2, red, "dash"},
                          {17, 2, red, "the dash's last pixel"},
                          {18, 2, white, "the gap"},
                          {23, 2, white, "the gap's last pixel"},
                          {24, 2, red, "the next dash"},
                          {2, 6, red, "dot"},
                          {3, 6, white, "after the dot"},
                          {6, 6, red, "the next dot"},
                          {8, 10, red, "dash of dash-dot"},
                          {9, 10, green, "opaque gap"},
                          {15, 10, red, "dot of dash-dot"},
                          {18, 10, green, "second opaque gap"},
                          {24, 10, red, "dash again"},
                          {1, 14, red, "user style's dash"},
                          {2, 14, green, "user style's gap"},
                          {6, 14, green, "its last gap pixel"},
                          {7, 14, red, "its next dash"},
                          {0, 18, red, "alternate on"},
                          {1, 18, green, "alternate off"},
                          {2, 18, red, "alternate on again"},
                          {20, 24, red, "wide old-style pen, solid"},
                          {20, 23, red, "its width"},
                          {87, 17, red, "diagonal dash"},
                          {88, 18, white, "diagonal gap"},
                          {9, 28, red, "the far line's dash ends"},
                          {10, 28, white, "its gap"},
                          {15, 28, white, "its gap's end"},
                          {16, 28, red, "its next dash"},
                      });
}

TEST(MetafileStrokes, GeometricPensDashByTheirWidthAndEndAndJoinAsTheirStyleSays) {
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    W w;
    w.Rec(18, W::I32({1}));
    ExtPen(w, 1, 0x10201, 4, kRed);  // PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT: 3 widths, 1 off
    Line(w, 10, 10, 90, 10);
    // From a million pixels off the page: only what reaches it is stroked, in the phase the
    // length before gives (3 into a dash at x = 0).
    Line(w, -1000003, 30, 90, 30);
    ExtPen(w, 2, 0x10207, 2, kRed, 0, 0, {6, 4});  // PS_USERSTYLE in logical units
    Line(w, 10, 20, 90, 20);
    ExtPen(w, 3, 0x10200, 6, kRed);  // flat ends
    Line(w, 20, 40, 40, 40);
    ExtPen(w, 4, 0x10100, 6, kRed);  // square ends
    Line(w, 20, 50, 40, 50);
    ExtPen(w, 5, 0x10000, 6, kRed);  // round ends
    Line(w, 20, 60, 40, 60);
    ExtPen(w, 6, 0x12200, 10, kRed);  // mitred corner
    Polyline16(w, {10, 80, 40, 80, 40, 110});
    ExtPen(w, 7, 0x11200, 10, kRed);  // bevelled corner
    Polyline16(w, {60, 80, 90, 80, 90, 110});
    OldPen(w, 8, 6, 10, kRed);                  // PS_INSIDEFRAME: the frame's stroke inside its box
    w.Rec(37, W::I32({int32_t(0x80000005u)}));  // NULL_BRUSH
    w.Rec(43, W::I32({60, 20, 100, 60}));       // RECTANGLE
    const QImage img = Played(w.Finish(12000, 12000), QSize(120, 120));
    ExpectPixels(img, {
                          {10, 10, red, "dash from the start"},
                          {21, 10, red, "the dash's end: three widths"},
                          {22, 10, white, "the gap: one width"},
                          {25, 10, white, "the gap's end"},
                          {26, 10, red, "the next dash"},
                          {15, 8, red, "the dash's top row"},
                          {15, 12, white, "below its width"},
                          {9, 10, white, "before a flat start"},
                          {8, 30, red, "the far line's dash"},
                          {9, 30, white, "its gap"},
                          {12, 30, white, "its gap's end"},
                          {13, 30, red, "its next dash"},
                          {15, 20, red, "user style's dash"},
                          {16, 20, white, "user style's gap"},
                          {20, 20, red, "its next dash"},
                          {19, 40, white, "flat start"},
                          {39, 40, red, "flat end's last pixel"},
                          {40, 40, white, "past a flat end"},
                          {17, 50, red, "square start: half the width out"},
                          {42, 50, red, "square end"},
                          {16, 50, white, "past the square"},
                          {17, 60, red, "round start on its axis"},
                          {17, 57, white, "round start's corner"},
                          {44, 76, red, "mitred corner"},
                          {94, 76, white, "bevelled corner"},
                          {91, 78, red, "inside the bevel"},
                          {58, 40, white, "outside the inside frame"},
                          {68, 40, red, "the inside frame's inner edge"},
                          {71, 40, white, "inside the inside frame"},
                      });
}

TEST(MetafileStrokes, WideStrokesDashInWholePixelsSoThatAFittingPatternEndsWithItsFigure) {
    // A dotted pen of 25 units on a frame of 500, ten periods, at 4.8 pixels a unit: its width
    // and dashes are whole pixels as the figure's corners are, so the last gap ends at the start
    // and no sliver of a dash lies across it there.
    const QRgb blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    W w;
    w.Rec(18, W::I32({1}));
    w.Rec(37, W::I32({int32_t(0x80000005u)}));  // NULL_BRUSH
    ExtPen(w, 1, 0x10202, 25, kBlue);           // PS_GEOMETRIC | PS_DOT | PS_ENDCAP_FLAT
    w.Rec(86, W::I32({0, 0, -1, -1, 4}) + W::I16({50, 25, 150, 25, 150, 175, 50, 175}));
    const QImage img = Played(w.Finish(19900, 19900), QSize(955, 955));
    ExpectPixels(img, {
                          {250, 120, blue, "the first dot at the start"},
                          {200, 120, white, "before the start, where the last gap ends"},
                          {200, 150, white, "the left edge's last gap"},
                          {200, 300, blue, "the left edge's last dot"},
                      });
}

TEST(MetafileStrokes, TheMiterLimitBevelsSharpJoins) {
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // Joins of 22.6 degrees: the miter is 5.1 times the width.
    W w;
    ExtPen(w, 1, 0x12200, 10, kRed);
    w.Rec(58, W::I32({4}));  // SETMITERLIMIT as a whole number, as Inkscape writes it
    Polyline16(w, {5, 25, 55, 15, 5, 5});
    w.Rec(58, W::F32({10.0f}));  // as a float, as GDI writes it
    Polyline16(w, {5, 55, 55, 45, 5, 35});
    const QImage img = Played(w.Finish(10000, 6000), QSize(100, 60));
    ExpectPixels(img, {
                          {66, 15, white, "bevelled beyond the limit of 4"},
                          {55, 15, red, "the bevel's inside"},
                          {66, 45, red, "mitred within the limit of 10"},
                      });
}

TEST(MetafileStrokes, GeometricPensPaintWithTheirOwnHatchOrPattern) {
    const QRgb blue = qRgb(0, 0, 255), green = qRgb(0, 255, 0), red = qRgb(255, 0, 0),
               white = qRgb(255, 255, 255);
    W w;
    w.Rec(18, W::I32({1}));
    ExtPen(w, 1, 0x10200, 8, kBlue, 2, 1);  // BS_HATCHED, HS_VERTICAL
    Line(w, 0, 6, 64, 6);
    w.Rec(18, W::I32({2}));
    w.Rec(25, W::I32({int32_t(kGreen)}));
    Line(w, 0, 18, 64, 18);
    ExtPen(w, 2, 0x10200, 8, 0, 6, 0, {},  // BS_DIBPATTERNPT of 2 x 2, DIB_RGB_COLORS
           Dib24({{kRed, kGreen}, {kGreen, kRed}}));
    Line(w, 0, 30, 64, 30);
    const QImage img = Played(w.Finish(6400, 4000), QSize(64, 40));
    ExpectPixels(img, {
                          {4, 6, blue, "hatch line inside the stroke"},
                          {12, 6, blue, "the next hatch line"},
                          {5, 6, white, "between the lines, transparent"},
                          {4, 1, white, "outside the stroke"},
                          {4, 18, blue, "hatch line"},
                          {5, 18, green, "between the lines, opaque"},
                          {0, 26, red, "pattern (0, 0)"},
                          {1, 26, green, "pattern (1, 0)"},
                          {1, 27, red, "pattern (1, 1)"},
                      });
}

TEST(MetafileStrokes, HatchesAndPatternsLieOnTheDevicesPixelsFromTheBrushOriginAndOldOnesPlay) {
    // The picture played at 4 pixels from the left and twice its size: the brush origin (3, 0)
    // counts from the device's corner, and the hatch's eight pixels and the pattern's two stay
    // the device's, as GDI keeps a brush.
    const QRgb black = qRgb(0, 0, 0), grey = qRgb(200, 200, 200), red = qRgb(255, 0, 0),
               blue = qRgb(0, 0, 255);
    W w;
    w.Rec(37, W::I32({int32_t(0x80000008u)}));  // NULL_PEN
    w.Rec(25, W::I32({0xC8C8C8}));
    w.Rec(13, W::I32({3, 0}));        // SETBRUSHORGEX
    w.Rec(39, W::I32({1, 2, 0, 1}));  // HS_VERTICAL in black
    w.Rec(37, W::I32({1}));
    w.Rec(43, W::I32({0, 0, 20, 10}));
    const auto [bmi, bits] = Dib24({{kRed, kBlue}, {kBlue, kRed}});
    w.Rec(94,
          W::I32({2, 0, 32, int32_t(bmi.size()), 32 + int32_t(bmi.size()), int32_t(bits.size())}) +
              bmi + bits);  // CREATEDIBPATTERNBRUSHPT
    w.Rec(37, W::I32({2}));
    w.Rec(43, W::I32({24, 0, 40, 10}));
    QImage img(100, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TQPainterCanvas c(img);
        EXPECT_TRUE(PlayMetafile(c, QRect(4, 0, 80, 20), w.Finish(4000, 1000)).error.isEmpty());
    }
    ExpectPixels(img, {
                          {15, 5, black, "a hatch line, 4 past the origin and 8 on"},
                          {23, 5, black, "the next one"},
                          {14, 5, grey, "beside it"},
                          {19, 5, grey, "between the lines"},
                          {53, 0, red, "the pattern's (0, 0), an even number of pixels on"},
                          {54, 0, blue, "its (1, 0) the next pixel"},
                          {53, 1, blue, "its (0, 1)"},
                          {54, 1, red, "its (1, 1)"},
                      });
    // WMF pattern brushes: a DIB one of BS_PATTERN plays its picture's colours, and one of a
    // monochrome device bitmap its clear bits in the text colour, set ones in the background.
    TWmfWriter m;
    m.Rec(0x02FA, TEmfWriter::I16({5, 0, 0}) + TEmfWriter::I32({0}));  // a null pen
    m.Rec(0x012D, TEmfWriter::I16({0}));
    m.Rec(0x0142, TEmfWriter::I16({3, 0}) + bmi + bits);  // DIBCREATEPATTERNBRUSH
    m.Rec(0x012D, TEmfWriter::I16({1}));
    m.Rec(0x041B, TEmfWriter::I16({10, 10, 0, 0}));    // RECTANGLE
    m.Rec(0x0209, TEmfWriter::I32({int32_t(kRed)}));   // SETTEXTCOLOR
    m.Rec(0x0201, TEmfWriter::I32({int32_t(kBlue)}));  // SETBKCOLOR
    // CREATEPATTERNBRUSH: the device bitmap's header (8 x 2, 2 bytes a row, 1 bit), a pointer,
    // 18 reserved bytes, the bits.
    m.Rec(0x01F9, TEmfWriter::I16({0, 8, 2, 2}) + QByteArray("\x01\x01", 2) + QByteArray(22, '\0') +
                      QByteArray("\xF0\x00\x0F\x00", 4));
    m.Rec(0x012D, TEmfWriter::I16({2}));
    m.Rec(0x041B, TEmfWriter::I16({20, 20, 10, 10}));
    const QImage old = Played(m.Finish(20, 20, 20), QSize(20, 20));
    ExpectPixels(old, {
                          {0, 0, red, "the DIB pattern's top left"},
                          {1, 0, blue, "its top right"},
                          {0, 1, blue, "its bottom left"},
                          {12, 12, red, "a clear bit"},
                          {16, 12, blue, "a set bit"},
                          {12, 13, blue, "a set bit of the second row"},
                          {16, 13, red, "a clear bit of the second row"},
                      });
}

TEST(MetafilePaths, StrokesKeepOpenFiguresOpenAndJoinClosedOnesWhereTheyStart) {
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), white = qRgb(255, 255, 255);
    W w;
    w.Rec(39, W::I32({1, 0, int32_t(kBlue), 0}));
    w.Rec(37, W::I32({1}));
    OldPen(w, 2, 0, 0, kRed);
    const auto figure = [&](int x, int y, bool close) {
        w.Rec(59, {});  // BEGINPATH
        w.Rec(27, W::I32({x, y}));
        w.Rec(54, W::I32({x + 40, y}));
        w.Rec(54, W::I32({x + 40, y + 40}));
        if (close) w.Rec(61, {});  // CLOSEFIGURE
        w.Rec(60, {});             // ENDPATH
    };
    figure(10, 10, false);
    w.Rec(64, W::I32({0, 0, -1, -1}));  // STROKEPATH: open stays open
    figure(60, 10, false);
    w.Rec(63, W::I32({0, 0, -1, -1}));  // STROKEANDFILLPATH: closed, stroked and filled
    figure(10, 60, false);
    w.Rec(62, W::I32({0, 0, -1, -1}));  // FILLPATH: filled only
    // After CLOSEFIGURE a line goes on from where the figure ended, not from its start.
    w.Rec(59, {});
    w.Rec(27, W::I32({60, 60}));
    w.Rec(54, W::I32({100, 60}));
    w.Rec(54, W::I32({100, 90}));
    w.Rec(61, {});
    w.Rec(54, W::I32({70, 100}));
    w.Rec(60, {});
    w.Rec(64, W::I32({0, 0, -1, -1}));
    // A closed figure is joined at its start: its corner mitred, where an open one's flat ends
    // leave a notch.
    ExtPen(w, 3, 0x12200, 8, kRed);
    figure(130, 20, true);
    w.Rec(64, W::I32({0, 0, -1, -1}));
    figure(130, 70, false);
    w.Rec(64, W::I32({0, 0, -1, -1}));
    const QImage img = Played(w.Finish(18000, 12000), QSize(180, 120));
    ExpectPixels(img, {
                          {30, 10, red, "stroked open figure"},
                          {30, 30, white, "its missing closing line"},
                          {80, 30, red, "the closing line of the stroked and filled figure"},
                          {95, 20, blue, "its fill"},
                          {45, 70, blue, "the filled figure"},
                          {80, 75, red, "closing line"},
                          {85, 95, red, "the line after the close, from the figure's end"},
                          {65, 80, white, "not from the figure's start"},
                          {127, 17, red, "mitred corner where the closed figure starts"},
                          {127, 67, white, "notch where the open figure starts"},
                      });
    EXPECT_EQ(Share(img, QRect(10, 60, 41, 41), red), 0.0) << "the filled figure has no outline";
}

TEST(MetafilePaths, TheFillModeFillsTheMiddleOfAFigureThatCrossesItself) {
    // A five-pointed star drawn in one stroke: its middle is wound round twice, filled only in
    // WINDING mode; alike as a polygon and as the one figure of a path.
    const std::initializer_list<int16_t> star = {50, 5, 77, 90, 5, 37, 95, 37, 23, 90};
    for (const bool path : {false, true})
        for (const int mode : {1, 2}) {  // ALTERNATE, WINDING
            W w;
            w.Rec(19, W::I32({mode}));                  // SETPOLYFILLMODE
            w.Rec(37, W::I32({int32_t(0x80000004u)}));  // BLACK_BRUSH
            w.Rec(37, W::I32({int32_t(0x80000008u)}));  // NULL_PEN
            if (path) w.Rec(59, {});
            w.Rec(86, W::I32({0, 0, -1, -1, 5}) + W::I16(star));  // POLYGON16
            if (path) {
                w.Rec(60, {});
                w.Rec(62, W::I32({0, 0, -1, -1}));  // FILLPATH
            }
            const QImage img = Played(w.Finish(10000, 10000), QSize(100, 100));
            EXPECT_EQ(img.pixel(50, 50), mode == 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                << (path ? "path, mode " : "polygon, mode ") << mode;
            EXPECT_EQ(img.pixel(50, 20), qRgb(0, 0, 0)) << "a point";
        }
}

TEST(MetafilePaths, TextInAPathBracketAddsItsOutlinesAndPaintsNothing) {
    W w;
    QByteArray font = W::I32({1, -60, 0, 0, 0, 700}) + QByteArray(8, '\0');
    font += W::Utf16(QStringLiteral("Arial")) + QByteArray(64 - 10, '\0');
    w.Rec(82, font);  // EXTCREATEFONTINDIRECTW
    w.Rec(37, W::I32({1}));
    w.Rec(22, W::I32({24}));  // TA_BASELINE
    w.Rec(59, {});            // BEGINPATH
    // EXTTEXTOUTW of "I" with its baseline at (10, 60).
    w.Rec(84, W::I32({0, 0, 0, 0, 1}) + W::F32({1, 1}) +
                  W::I32({10, 60, 1, 76, 0, 0, 0, -1, -1, 0}) + W::Utf16(QStringLiteral("I")));
    w.Rec(60, {});
    w.Rec(39, W::I32({2, 0, int32_t(kRed), 0}));
    w.Rec(37, W::I32({2}));
    w.Rec(37, W::I32({int32_t(0x80000008u)}));
    w.Rec(62, W::I32({0, 0, -1, -1}));  // FILLPATH: the glyph in the brush
    const QByteArray picture = w.Finish(4000, 7000);
    TRecordingCanvas c;
    PlayMetafile(c, QRect(0, 0, 40, 70), picture);
    EXPECT_TRUE(c.CallsOf(QStringLiteral("TextOut")).isEmpty()) << c.Calls;
    const QImage img = Played(picture, QSize(40, 70));
    // The stem of the bold "I": from the baseline up to the cap height, a few pixels wide.
    ExpectPixels(img, {
                          {16, 55, qRgb(255, 0, 0), "the stem's foot"},
                          {16, 25, qRgb(255, 0, 0), "the stem's top"},
                          {16, 62, qRgb(255, 255, 255), "below the baseline"},
                      });
}

TEST(MetafilePaths, ClipPathsCombineWithTheClipByTheirMode) {
    // The clip (0, 0)-(50, 50) with the path (25, 25)-(75, 75), then all filled black.
    struct tCase {
        uint32_t mode;
        bool clipOnly, both, pathOnly;
    };
    for (const tCase& k :
         {tCase{1, false, true, false}, tCase{2, true, true, true}, tCase{3, true, false, true},
          tCase{4, true, false, false}, tCase{5, false, true, true}}) {
        W w;
        w.Rec(30, W::I32({0, 0, 50, 50}));  // INTERSECTCLIPRECT
        w.Rec(59, {});
        w.Rec(43, W::I32({25, 25, 75, 75}));
        w.Rec(60, {});
        w.Rec(67, W::I32({int32_t(k.mode)}));  // SELECTCLIPPATH
        w.Rec(37, W::I32({int32_t(0x80000004u)}));
        w.Rec(37, W::I32({int32_t(0x80000008u)}));
        w.Rec(43, W::I32({0, 0, 101, 101}));
        const QImage img = Played(w.Finish(10000, 10000), QSize(100, 100));
        const auto at = [&](int x, int y) { return img.pixel(x, y) == qRgb(0, 0, 0); };
        EXPECT_EQ(at(10, 10), k.clipOnly) << k.mode;
        EXPECT_EQ(at(40, 40), k.both) << k.mode;
        EXPECT_EQ(at(60, 60), k.pathOnly) << k.mode;
        EXPECT_FALSE(at(60, 10)) << k.mode;
    }
}

TEST(MetafileText, FacesTooTallForTheGlyphCacheAreFilledFromTheirOutlines) {
    // A cell of 65,296 pixels, turned: Qt would have rasterised each glyph whole into its
    // cache, gigabytes and half a minute for one letter. The face is cut to the tallest a
    // picture can show and its outline filled, clipped to the page.
    QImage img(100, 100, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TQPainterCanvas c(img);
        TCanvasFont f;
        f.Face = QStringLiteral("Arial");
        f.Height = -4000;
        f.Escapement = 900;  // the baseline upwards: the letter lies on its side, its top left
        c.SetFont(f);
        c.TextColor = clBlack;
        // The stem of "I" lies from x = 2800 leftwards (its height, 0.69 of the em), and
        // between its side bearings (0.09 and 0.19 of the em) above y = 420.
        c.TextOut(2800, 420, QStringLiteral("I"));
        f.Height = 65296;
        f.Escapement = 0;
        c.SetFont(f);
        c.TextOut(0, 0, QStringLiteral("W"));
    }
    ExpectPixels(img, {
                          {80, 10, qRgb(0, 0, 0), "the turned stem"},
                          {5, 10, qRgb(255, 255, 255), "beyond its top"},
                          {80, 90, qRgb(255, 255, 255), "beside it"},
                      });
}

namespace {

// A paint device whose engine keeps only what reaches it: the pixel sizes of the texts handed
// to it as text (which a raster engine renders through its glyph cache) and the count of paths.
class tSpyEngine : public QPaintEngine {
public:
    std::vector<int> textSizes;
    int paths = 0;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawPath(const QPainterPath&) override { ++paths; }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
        textSizes.push_back(item.font().pixelSize());
    }
    Type type() const override { return User; }
};
class tSpyDevice : public QPaintDevice {
public:
    mutable tSpyEngine engine;
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return 64;
            case PdmHeight:
                return 48;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatioScaled:
                return int(devicePixelRatioFScale());
            default:
                return 1;
        }
    }
};

}  // namespace

TEST(MetafileText, FacesTooTallForTheGlyphCacheNeverReachItAsText) {
    // The metafile fuzzing found: a face of 65,296 pixels, turned, for characters no face here
    // holds. Qt rendered each as a box of the face's size, 2 GiB. Such faces reach the paint
    // engine as their outlines, small ones as text.
    QFile file(SharedTestData() + QStringLiteral("/fuzz-found/metafile/glyph-size-2gib.emf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray picture = file.readAll().mid(1);  // after the fuzz target's selector byte
    tSpyDevice device;
    {
        QPainter painter(&device);
        TQPainterCanvas c(painter, 96);
        PlayMetafile(c, QRect(0, 0, 64, 48), picture);
        TCanvasFont f;
        f.Face = QStringLiteral("Arial");
        f.Height = -20;
        c.SetFont(f);
        c.TextOut(0, 20, QStringLiteral("small"));
    }
    ASSERT_FALSE(device.engine.textSizes.empty());
    for (const int size : device.engine.textSizes) EXPECT_LE(size, 256);
    EXPECT_GT(device.engine.paths, 0) << "the tall face's outlines";
}
