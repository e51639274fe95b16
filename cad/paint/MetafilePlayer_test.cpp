#include "cad/paint/MetafilePlayer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstdlib>

#include "cad/paint/CAD.Textures.Renderer.h"
#include "cad/paint/CadPaintModule.h"
#include "cad/paint/Metafile.h"
#include "cad/paint/MetafileCanvas.h"
#include "cad/paint/quorcad.h"
#include "cad/paint/test_EmfWriter.h"
#include "cad/paint/test_PaintFixtures.h"
#include "cad/paint/test_PixelCompare.h"
#include "storage/language/quorresources.h"
#include "testsupport/TestPaths.h"

namespace {

using W = TEmfWriter;

// 100 x 50 mm on a device of 1 pixel per mm: played into 200 x 100 every unit is 2 pixels.
QByteArray ShapesEmf() {
    W w;
    w.Rec(38, W::I32({1, 0, 2, 0, 0x0000FF}));  // CREATEPEN 1: solid, width 2, red
    w.Rec(37, W::I32({1}));                     // SELECTOBJECT
    w.Rec(39, W::I32({2, 0, 0x00FF00, 0}));     // CREATEBRUSHINDIRECT 2: solid green
    w.Rec(37, W::I32({2}));
    w.Rec(43, W::I32({10, 10, 30, 20}));                          // RECTANGLE
    w.Rec(17, W::I32({8}));                                       // MM_ANISOTROPIC
    w.Rec(9, W::I32({100, 100}));                                 // window extent
    w.Rec(11, W::I32({50, 50}));                                  // viewport extent: half
    w.Rec(87, W::I32({0, 0, 0, 0, 2}) + W::I16({0, 0, 100, 0}));  // POLYLINE16
    w.Rec(33, QByteArray());                                      // SAVEDC
    w.Rec(35, W::F32({1, 0, 0, 1, 20, 0}));                       // world: 20 units right
    w.Rec(87, W::I32({0, 0, 0, 0, 2}) + W::I16({0, 0, 0, 40}));
    w.Rec(34, W::I32({-1}));  // RESTOREDC
    w.Rec(87, W::I32({0, 0, 0, 0, 2}) + W::I16({0, 0, 0, 40}));
    w.Rec(200, W::I32({7}));  // unknown
    return w.Finish(10000, 5000);
}

}  // namespace

TEST(MetafilePlayer, ShapesThroughMappingWorldTransformAndSavedStates) {
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 200, 100), ShapesEmf());
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_EQ(r.unknown, std::set<int>{200});
    ASSERT_EQ(c.Calls.size(), 5) << c.Calls;
    EXPECT_EQ(c.Calls[0],
              QStringLiteral("Polygon 4 [20,20 60,20 60,40 20,40] pen=0000FF/4/0 brush=00FF00/0"));
    EXPECT_EQ(c.Calls[1], QStringLiteral("Polyline 2 [0,0 100,0] pen=0000FF/2/0"));
    EXPECT_EQ(c.Calls[2], QStringLiteral("Polyline 2 [20,0 20,40] pen=0000FF/2/0"));
    EXPECT_EQ(c.Calls[3], QStringLiteral("Polyline 2 [0,0 0,40] pen=0000FF/2/0"));
    EXPECT_EQ(c.Calls[4], QStringLiteral("ClearClip"));
}

TEST(MetafilePlayer, TurnedByNinetyDegreesSwapsWidthAndHeight) {
    TRecordingCanvas c;
    // A 200 x 100 picture turned into a 100 x 200 target.
    PlayMetafile(c, QRect(0, 0, 100, 200), ShapesEmf(), 90);
    EXPECT_EQ(
        c.Calls[0],
        QStringLiteral("Polygon 4 [20,180 20,140 40,140 40,180] pen=0000FF/4/0 brush=00FF00/0"));
}

TEST(MetafilePlayer, TextClipPathPicturesAndGradients) {
    W w;
    QByteArray font = W::I32({3, -10, 0, 0, 0, 700}) + QByteArray(8, '\0');
    font += W::Utf16(QStringLiteral("Arial")) + QByteArray(64 - 10, '\0');
    w.Rec(82, font);  // EXTCREATEFONTINDIRECTW 3
    w.Rec(37, W::I32({3}));
    w.Rec(24, W::I32({0x123456}));  // text colour
    w.Rec(18, W::I32({1}));         // transparent
    w.Rec(22, W::I32({24}));        // TA_BASELINE
    // EXTTEXTOUTW: bounds, mode, scales, then the EMRTEXT at offset 36 (from the record start).
    QByteArray text = W::I32({0, 0, 0, 0, 1}) + W::F32({1, 1});
    text += W::I32({10, 20, 2, 76, 0, 0, 0, 0, 0, 0}) + W::Utf16(QStringLiteral("Hi"));
    w.Rec(84, text);
    w.Rec(59, QByteArray());  // BEGINPATH
    w.Rec(43, W::I32({0, 0, 50, 25}));
    w.Rec(60, QByteArray());  // ENDPATH
    w.Rec(67, W::I32({5}));   // SELECTCLIPPATH, RGN_COPY
    // STRETCHDIBITS of a 2 x 2 24-bit DIB into (0, 0, 50, 25).
    QByteArray bmi = W::I32({40, 2, 2}) + W::I16({1, 24}) + W::I32({0, 16, 0, 0, 0, 0});
    QByteArray bits(16, char(0x80));
    QByteArray sd =
        W::I32({0, 0, 50, 25, 0, 0, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 50, 25});
    w.Rec(81, sd + bmi + bits);
    // GRADIENTFILL of one horizontal rectangle.
    QByteArray gf = W::I32({0, 0, 0, 0, 2, 1, 0}) + W::I32({60, 0}) + W::I16({0, 0, 0, 0}) +
                    W::I32({80, 10}) + W::I16({-1, -1, -1, 0}) + W::I32({0, 1});
    w.Rec(118, gf);
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 200, 100), w.Finish(10000, 5000));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    ASSERT_GE(c.Calls.size(), 4) << c.Calls;
    EXPECT_EQ(c.Calls[0],
              QStringLiteral("TextOut 20,40 \"Hi\" font=Arial/-20/0/0/700/0/0 color=123456"));
    EXPECT_EQ(c.Calls[1], QStringLiteral("ClipPath 0,0,100,50"));
    EXPECT_EQ(c.Calls[2], QStringLiteral("DrawImage 0,0,100,50 from 2x2"));
    EXPECT_EQ(c.Calls[3], QStringLiteral("DrawImage 120,0,40,20 from 40x20"));
}

TEST(MetafilePlayer, SmallTextOutWithAndWithoutItsBox) {
    W w;
    QByteArray font = W::I32({3, -10, 0, 0, 0, 400}) + QByteArray(8, '\0');
    font += W::Utf16(QStringLiteral("Arial")) + QByteArray(64 - 10, '\0');
    w.Rec(82, font);
    w.Rec(37, W::I32({3}));
    w.Rec(18, W::I32({1}));   // transparent
    w.Rec(22, W::I32({24}));  // TA_BASELINE
    // Reference, count, options, mode, scales, [box], characters.
    w.Rec(108, W::I32({10, 20, 3, 0x300, 1}) + W::F32({1, 1}) + QByteArray("Abc\0", 4));
    w.Rec(108, W::I32({30, 40, 2, 0, 1}) + W::F32({1, 1}) + W::I32({0, 0, 5, 5}) +
                   W::Utf16(QStringLiteral("\u00e4\u20ac")));
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 200, 100), w.Finish(10000, 5000));
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_TRUE(r.unknown.empty());
    ASSERT_GE(c.Calls.size(), 2) << c.Calls;
    EXPECT_TRUE(c.Calls[0].startsWith(QStringLiteral("TextOut 20,40 \"Abc\""))) << c.Calls[0];
    EXPECT_TRUE(c.Calls[1].startsWith(QStringLiteral("TextOut 60,80 \"\u00e4\u20ac\"")))
        << c.Calls[1];
}

TEST(MetafilePlayer, OldStyleMetafileWithPlaceableHeader) {
    TWmfWriter w;
    w.Rec(0x02FA, W::I16({0, 3, 0}) + W::I32({0x0000FF}));  // pen: solid, width 3, red -> slot 0
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x02FC, W::I16({0}) + W::I32({0xFF0000}) + W::I16({0}));  // brush: blue -> slot 1
    w.Rec(0x012D, W::I16({1}));
    w.Rec(0x041B, W::I16({100, 200, 0, 0}));                // RECTANGLE bottom, right, top, left
    w.Rec(0x01F0, W::I16({0}));                             // DELETEOBJECT 0
    w.Rec(0x02FA, W::I16({0, 1, 0}) + W::I32({0x00FF00}));  // takes slot 0 again
    w.Rec(0x012D, W::I16({0}));
    w.Rec(0x0325, W::I16({2, 0, 0, 1000, 500}));  // POLYLINE
    const QByteArray wmf = w.Finish(1000, 500, 1000);
    TRecordingCanvas c;
    const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 200, 100), wmf);
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    ASSERT_EQ(c.CallsOf(QStringLiteral("Poly")).size(), 2) << c.Calls;
    EXPECT_EQ(c.Calls[0],
              QStringLiteral("Polygon 4 [0,0 40,0 40,20 0,20] pen=0000FF/1/0 brush=FF0000/0"));
    EXPECT_EQ(c.Calls[1], QStringLiteral("Polyline 2 [0,0 200,100] pen=00FF00/0/0"));

    TMemoryStream in(wmf);
    TMetafile m;
    m.LoadFromStream(in);
    EXPECT_FALSE(m.Enhanced());
    EXPECT_EQ(m.Width(), 96);
    EXPECT_EQ(m.Height(), 48);
    TMemoryStream out;
    m.SaveToStream(out);
    EXPECT_EQ(out.Bytes(), wmf);
}

TEST(MetafilePlayer, SizesThatLieGiveAClearError) {
    QByteArray emf = ShapesEmf();
    // The second record claims more bytes than the picture has.
    const int32_t huge = 1 << 30;
    std::memcpy(emf.data() + 108 + 4, &huge, 4);
    TMetafileHeaderInfo info;
    QString error;
    EXPECT_FALSE(CheckMetafile(emf, info, error));
    EXPECT_TRUE(error.contains(QStringLiteral("claims"))) << error;
    TMemoryStream in(emf);
    TMetafile m;
    EXPECT_THROW(m.LoadFromStream(in), EInvalidGraphic);
    // A point count beyond the record reads nothing and says so.
    W w;
    w.Rec(87, W::I32({0, 0, 0, 0, 1000000}) + W::I16({0, 0, 1, 1}));
    TRecordingCanvas c;
    EXPECT_TRUE(PlayMetafile(c, QRect(0, 0, 10, 10), w.Finish(1000, 1000))
                    .error.contains(QStringLiteral("record 87 ")));
    EXPECT_TRUE(c.CallsOf(QStringLiteral("Polyline")).isEmpty());
}

TEST(MetafilePlayer, MetafileAreasOfDrawingsPaintThroughThePlayer) {
    tCadArray ca(QStringLiteral("T"));
    AddExtra(ca, MakeArea(bereich_emf, ShapesEmf(), 0, 0, 100 * 25.4 / 96, 50 * 25.4 / 96), 0);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.NoMoveMir = true;
    img.NoBackground = true;
    img.FaktX = img.FaktY = 1;
    TRecordingCanvas c;
    img.Draw(c, QRect(0, 0, 300, 300));
    const QStringList polys = c.CallsOf(QStringLiteral("Polygon"));
    ASSERT_EQ(polys.size(), 1) << c.Calls;
    EXPECT_TRUE(polys[0].startsWith(QStringLiteral("Polygon 4 [10,10 30,10 30,20 10,20]")))
        << polys[0];
}

// A turned metafile area shows the turned copy: at 90 degrees the picture's top-left corner
// goes to the top-right of the area, and the area's sides swap.
TEST(MetafilePlayer, TurnedMetafileAreasOfDrawingsPaintTheTurnedCopy) {
    W w;
    w.Rec(39, W::I32({1, 0, 0xFF0000, 0}));  // blue
    w.Rec(37, W::I32({1}));
    w.Rec(43, W::I32({0, 0, 100, 50}));
    w.Rec(39, W::I32({2, 0, 0x0000FF, 0}));  // red, in the top-left corner
    w.Rec(37, W::I32({2}));
    w.Rec(43, W::I32({0, 0, 20, 10}));
    const QByteArray pic = w.Finish(10000, 5000);
    const double mm = 25.4 / 96;
    for (const double turn : {M_PI / 2, -M_PI / 2, 3 * M_PI / 2}) {
        SCOPED_TRACE(turn);
        tCadArray ca(QStringLiteral("T"));
        AddExtra(ca, MakeArea(bereich_emf, pic, 150 * mm, 150 * mm, 100 * mm, 50 * mm, turn), 0);
        TQuorIMG img;
        img.LoadFromVram(&ca);
        img.NoMoveMir = true;
        img.NoBackground = true;
        img.FaktX = img.FaktY = 1;
        QImage page(300, 300, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            TQPainterCanvas c(page);
            img.Draw(c, page.rect());
        }
        QRect painted, red;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb p = page.pixel(x, y);
                if (p == qRgb(255, 255, 255)) continue;
                painted |= QRect(x, y, 1, 1);
                if (qRed(p) > 200 && qBlue(p) < 50) red |= QRect(x, y, 1, 1);
            }
        const auto text = [](const QRect& r) {
            return QStringLiteral("%1,%2 %3x%4")
                .arg(r.x())
                .arg(r.y())
                .arg(r.width())
                .arg(r.height());
        };
        SCOPED_TRACE(text(painted) + QStringLiteral(" red ") + text(red));
        EXPECT_NEAR(painted.width(), 50, 2);
        EXPECT_NEAR(painted.height(), 100, 2);
        ASSERT_FALSE(red.isEmpty());
        EXPECT_NEAR(red.width(), 10, 2);
        EXPECT_NEAR(red.height(), 20, 2);
        // 90 degrees (and -270) to the top-right, 270 (and -90) to the bottom-left.
        const bool ninety = turn > 0 && turn < M_PI;
        EXPECT_NEAR(ninety ? red.right() : red.left(), ninety ? painted.right() : painted.left(),
                    1);
        EXPECT_NEAR(ninety ? red.top() : red.bottom(), ninety ? painted.top() : painted.bottom(),
                    1);
    }
}

// A gradient polygon drawn onto a metafile canvas writes the reduced bitmap of rich-text
// metafiles when the drawing asks for it, else the gradient at full size.
TEST(MetafilePlayer, GradientPolygonsWriteTheRichTextFormWhenAsked) {
    const double mm = 25.4 / 96;
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich);
        tCadArray ca(QStringLiteral("T"));
        tCadExtraEnt poly = MakePolygon(
            {{10 * mm, 10 * mm}, {130 * mm, 10 * mm}, {130 * mm, 70 * mm}, {10 * mm, 70 * mm}});
        poly.verlauf = 1;
        poly.verlaufStartCol = RGB(255, 220, 0);
        poly.fillralcol = RGB(0, 60, 200);
        AddExtra(ca, poly, 8);
        TQuorIMG img;
        img.LoadFromVram(&ca);
        img.NoMoveMir = true;
        img.NoBackground = true;
        img.FaktX = img.FaktY = 1;
        img.DrawPolys = true;
        img.SetUseRTFCompatibleGradient(rich);
        TMetafileCanvas meta(QSize(200, 100));
        img.Draw(meta, QRect(0, 0, 200, 100));
        TRecordingCanvas played;
        PlayMetafile(played, QRect(0, 0, 200, 100), meta.Bytes());
        const QStringList images = played.CallsOf(QStringLiteral("DrawImage"));
        ASSERT_EQ(images.size(), 1) << played.Calls;
        EXPECT_TRUE(images[0].endsWith(rich ? QStringLiteral(" from 10x5")
                                            : QStringLiteral(" from 122x62")))
            << images[0];
    }
}

TEST(MetafilePlayer, PictureArchivesDecodeMetafilesOnceThePaintingLibraryStarted) {
    StartCadPaint();
    TMemoryStream s(ShapesEmf());
    auto g = TQuorResourceFileBase::GetGraphicFromStream(QStringLiteral("Logo.emf"), &s);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GraphicClassName(), QStringLiteral("TMetafile"));
    EXPECT_TRUE(g->CanDecode());
    EXPECT_EQ(g->Image().size(), QSize(378, 189));  // 100 x 50 mm at 96 dpi
    EXPECT_EQ(g->Data(), ShapesEmf());
    TMemoryStream junk(QByteArray("no metafile"));
    EXPECT_FALSE(
        TQuorResourceFileBase::GetGraphicFromStream(QStringLiteral("Foil.N"), &junk)->CanDecode());
    // Textures of file kind 2 paint through the player.
    TCADTextureRenderer r;
    TCADTextureReference ref(ShortString<255>("logo"), kTextureSingle, 0, tKoord{0, 0});
    auto tex =
        std::make_shared<TCADTexture>(ShortString<255>("logo"), kTextureMetafile, int16_t(96),
                                      std::make_unique<TMemoryStream>(ShapesEmf()));
    TRecordingCanvas c;
    r.Draw(c, QRect(0, 0, 40, 20), QRect(0, 0, 100, 100),
           TCADTextureRenderInfo::Init(&ref, tex, 1));
    EXPECT_EQ(c.Calls, QStringList{QStringLiteral("DrawImage 0,0,40,20 from 378x189")});
    StopCadPaint();
}

// ---- Pictures written by Inkscape ---------------------------------------------------------------

namespace {

QByteArray ReadFile(const QString& name) {
    QFile f(TestData() + QStringLiteral("/metafiles/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Our picture in the size of Inkscape's rendering of the same file.
QImage PlayLikeInkscape(const QString& file, const QImage& theirs) {
    QImage ours(theirs.size(), QImage::Format_RGB32);
    ours.fill(Qt::white);
    {
        TQPainterCanvas canvas(ours);
        const TMetafilePlayResult r = PlayMetafile(canvas, ours.rect(), ReadFile(file));
        EXPECT_TRUE(r.error.isEmpty()) << file << ": " << r.error;
    }
    return ours;
}

}  // namespace

TEST(MetafileInkscape, ShapesGradientsAndImagesLookAsInkscapeDrawsThem) {
    // Compared at full size, pixel for pixel: Inkscape smooths edges and the stretched picture,
    // the player paints aliased as GDI does, so an edge may move by a pixel and a smoothed
    // edge's colour lies between the two it parts.
    for (const char* name : {"shapes", "gradient", "image"}) {
        for (const char* ext : {"emf", "wmf"}) {
            const QString file =
                QStringLiteral("%1.%2").arg(QLatin1String(name), QLatin1String(ext));
            const QImage theirs =
                QImage(TestData() + QStringLiteral("/metafiles/%1_%2.ink.png")
                                        .arg(QLatin1String(name), QLatin1String(ext)))
                    .convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(theirs.isNull()) << file;
            const QImage ours = PlayLikeInkscape(file, theirs);
            if (std::getenv("KARVELL_DUMP_METAFILES"))
                ours.save(QStringLiteral("/tmp/ours_%1_%2.png")
                              .arg(QLatin1String(name), QLatin1String(ext)));
            // The picture of 8 x 6 is stretched by 20: Inkscape smooths it over half its pixels.
            const int reach = QLatin1String(name) == QLatin1String("image") ? 10 : 1;
            EXPECT_LT(Unmatched(ours, theirs, {ours.rect()}, 40, reach), 0.01) << file;
            // What is painted covers the same box, to the pixel.
            const auto painted = [](const QImage& img) {
                QRect box;
                for (int y = 0; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        if (qGray(img.pixel(x, y)) < 250) box |= QRect(x, y, 1, 1);
                return box;
            };
            const QRect a = painted(ours), b = painted(theirs);
            EXPECT_LE((a.topLeft() - b.topLeft()).manhattanLength(), 2) << file;
            EXPECT_LE((a.bottomRight() - b.bottomRight()).manhattanLength(), 2) << file;
        }
    }
}

TEST(MetafileInkscape, TextWrittenAsCurvesFillsInTheTextColour) {
    // Inkscape writes text as outlines; texts in fonts are tested with the pictures above.
    for (const char* ext : {"wmf", "emf"}) {
        const QString file = QStringLiteral("text.%1").arg(QLatin1String(ext));
        TRecordingCanvas c;
        const TMetafilePlayResult r = PlayMetafile(c, QRect(0, 0, 200, 60), ReadFile(file));
        EXPECT_TRUE(r.error.isEmpty()) << r.error;
        EXPECT_TRUE(r.unknown.empty()) << file;
        int filled = 0;
        for (const QString& call : c.Calls)
            if (call.startsWith(QStringLiteral("Poly")) &&
                call.endsWith(QStringLiteral("brush=800000/0")))
                ++filled;
        EXPECT_GE(filled, 9) << file
                             << c.Calls.join(QLatin1Char('\n'))
                                    .left(2000)
                                    .toStdString();  // "Karvell 12": nine glyphs
    }
}

TEST(MetafileInkscape, GlyphOutlinesKeepTheHolesOfTheirInnerContours) {
    // "aeB8" as Inkscape writes text: each glyph a path whose inner contours a move begins;
    // drawn from the outer contour's start they cut seams and wedges into the glyphs.
    const QImage theirs =
        QImage(TestData() + QStringLiteral("/metafiles/glyphs_emf.ink.png"))
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(theirs.isNull());
    const QImage ours = PlayLikeInkscape(QStringLiteral("glyphs.emf"), theirs);
    if (std::getenv("KARVELL_DUMP_METAFILES")) ours.save(QStringLiteral("/tmp/ours_glyphs.png"));
    // Compared where the glyphs are.
    QRect box;
    for (int y = 0; y < theirs.height(); ++y)
        for (int x = 0; x < theirs.width(); ++x)
            if (qGray(theirs.pixel(x, y)) < 250) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LT(Unmatched(ours, theirs, {box}, 40), 0.001);
}

TEST(MetafileInkscape, LoadAndSaveGiveTheSameBytes) {
    for (const char* name : {"shapes.emf", "shapes.wmf", "text.emf", "image.wmf"}) {
        const QByteArray bytes = ReadFile(QLatin1String(name));
        TMemoryStream in(bytes);
        TMetafile m;
        m.LoadFromStream(in);
        TMemoryStream out;
        m.SaveToStream(out);
        EXPECT_EQ(out.Bytes(), bytes) << name;
    }
}
