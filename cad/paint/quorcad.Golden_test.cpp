// Images of whole drawings painted on a QImage, compared pixel for pixel with PNG goldens in
// testdata/ (looked at when they were made). KARVELL_UPDATE_GOLDENS=1 writes them anew.
#include "cad/paint/quorcad.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "cad/paint/test_PaintFixtures.h"
#include "testsupport/TestPaths.h"

namespace {

QImage RenderGolden(TQuorIMG& img, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TQPainterCanvas canvas(image);
        img.Draw(canvas, QRect(0, 0, w, h));
    }
    // Draw left the address of the local canvas in DrawCanvas. That canvas is gone by now, and a
    // later BlinkTimer would paint on it; with null the tick returns at once.
    img.DrawCanvas = nullptr;
    return image;
}

void ExpectGolden(const QImage& image, const char* name) {
    const QString path = (TestData() + QStringLiteral("/golden_%1.png")).arg(QLatin1String(name));
    // In update mode the picture is written and the function returns without comparing, so such a
    // run proves nothing about the drawing.
    if (std::getenv("KARVELL_UPDATE_GOLDENS")) {
        QDir().mkpath(TestData());
        ASSERT_TRUE(image.save(path, "PNG"));
        return;
    }
    QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << path.toStdString();
    golden = golden.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(golden.size(), image.size());
    // Colours must match exactly, with no tolerance. The mask drops the top byte, which holds no
    // colour in an RGB32 image.
    int differ = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((golden.pixel(x, y) & 0xFFFFFF) != (image.pixel(x, y) & 0xFFFFFF)) ++differ;
    // Saved only on a difference, so that the painted picture can be looked at beside the golden
    // one.
    if (differ) image.save(QStringLiteral("/tmp/actual_%1.png").arg(QLatin1String(name)), "PNG");
    EXPECT_EQ(differ, 0) << name << ": the picture is in /tmp/actual_" << name << ".png";
}

// Fills the fields the dimension tests share; the caller adds the points, the arrow style and the
// measured values.
tCadExtraEnt Dim(uint8_t kind, const char* text) {
    tCadExtraEnt x{};
    x.typ = kind;
    x.pat = 3;
    x.bemastr.Assign(QByteArray(text));
    x.bemcharset = 'N';
    x.info.tol_faktor = 0.5;
    x.info.f_radius = 0.2;
    x.info.f_schraegelinie = 1;
    x.info.f_pfeil_linie_au = 2;
    x.bemf_h = 3.5;
    x.bemf_b = 2.8;
    return x;
}

// Builds a horizontal dimension of the distance x0 to x1 at height y, with its dimension line off
// above it. Linear(0, 0, 60, 10, ...) runs its helper lines from (60, 0) to (60, 10) and from (0,
// 0) to (0, 10), with the text point at (30, 10).
tCadExtraEnt Linear(double x0, double y, double x1, double off, uint8_t modus, TBemassArt art,
                    const char* text) {
    tCadExtraEnt x = Dim(EXTRA_LINDIM, text);
    x.lin1 = tKoord{x1, y};
    x.lin1b = tKoord{x1, y + off};
    x.lin2 = tKoord{x0, y};
    x.lin2b = tKoord{x0, y + off};
    x.bemp = tKoord{(x0 + x1) / 2, y + off};
    x.bemwinkel = -M_PI / 2;
    x.bemart = art;
    x.modus = modus;
    // A distance of 60 gets a text width of 8, which fits between the arrows. A distance of 10
    // gets 14, wider than the distance itself, and so covers the layout for text that does not
    // fit.
    x.mass_breite = std::abs(x1 - x0) > 20 ? 8 : 14;
    x.abstand = std::abs(x1 - x0);
    return x;
}

}  // namespace

TEST(QuorImgGolden, MixedDrawing) {
    tCadArray ca(QStringLiteral("T"));
    for (int pat = 0; pat <= 9; ++pat) AddLine(ca, 5, 5 + pat * 6, 95, 5 + pat * 6, uint8_t(pat));
    AddCircle(ca, 130, 30, 22);
    AddCircle(ca, 130, 30, 12, 1);
    AddArc(ca, 180, 30, 200, 30, 2.5);
    AddArc(ca, 180, 30, 190, 30, -1.5, 6);
    tCadRealEnt thick;
    InitCadRealEnt(thick, CAD_THICKSTROKE, 3, 0);
    thick.p0 = tKoord{110, 95};
    // For a thick stroke p1 is not a point: it holds the length 60 and the thickness 4.
    thick.p1 = tKoord{60, 4};
    thick.winkel = 0.3;
    ca.AddSimpleEnt(thick);
    tCadRealEnt arrow;
    InitCadRealEnt(arrow, CAD_ARROW, 3, 0);
    arrow.p0 = tKoord{200, 100};
    arrow.winkel = M_PI;
    arrow.groesse = 8;
    ca.AddSimpleEnt(arrow);
    AddExtra(ca, MakePolygon({{10, 70}, {60, 70}, {60, 110}, {35, 125}, {10, 110}}), 8);
    AddExtra(ca, MakeText("Karvell A^2", 70, 120, 6), 0);
    AddExtra(ca, MakeText("x^^3 Fenster", 70, 108, 5, 'N'), 0);
    AddExtra(ca, MakeText("schräg", 150, 60, 5, 'P', -0.5), 0);
    tCadExtraEnt right = MakeText("rechts", 220, 125, 4);
    right.txtori = _right;
    right.txtoriv = _top;
    AddExtra(ca, right, 0);
    // One quarter of the picture has another colour, so a mirrored or wrongly turned picture
    // differs from the golden one.
    QImage pic(16, 8, QImage::Format_RGB32);
    pic.fill(QColor(200, 40, 40));
    {
        QPainter p(&pic);
        p.fillRect(0, 0, 8, 4, QColor(40, 40, 200));
    }
    AddExtra(ca, MakeArea(bereich_png, EncodeImage(pic, "PNG"), 160, 75, 40, 20), 0);
    AddExtra(ca, MakeArea(bereich_bmp, EncodeImage(pic, "BMP"), 205, 75, 20, 40, M_PI / 2), 0);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.DrawPolys = true;
    img.frame = true;
    // A margin of 4 leaves 472 by 252 of the 480 by 260 pixels for the drawing, while the frame
    // goes round the full rectangle.
    img.SetRand(4);
    ExpectGolden(RenderGolden(img, 480, 260), "mixed");
}

TEST(QuorImgGolden, FillFamilies) {
    tCadArray ca(QStringLiteral("T"));
    const auto square = [](double x, double y) {
        return MakePolygon({{x, y}, {x + 40, y}, {x + 40, y + 40}, {x, y + 40}});
    };
    AddExtra(ca, square(0, 0), 8);  // plain: black at 100 %
    tCadExtraEnt white = square(50, 0);
    AddExtra(ca, white, 19);  // colour 19: white, painted in the last pass with its outline
    tCadExtraEnt ral = square(100, 0);
    ral.fillralcolvalid = 1;
    ral.fillralcol = RGB(30, 140, 60);
    AddExtra(ca, ral, 8);
    tCadExtraEnt gradient = square(150, 0);
    gradient.verlauf = 1;
    gradient.verlaufStartCol = RGB(255, 220, 0);
    gradient.fillralcol = RGB(0, 60, 200);
    AddExtra(ca, gradient, 8);
    tCadExtraEnt hatch = square(0, 50);
    hatch.filltype = 1;
    hatch.filldist = 4;
    hatch.fillwin = 45;
    AddExtra(ca, hatch, 8);
    tCadExtraEnt cross = square(50, 50);
    cross.filltype = 3;
    cross.filldist = 5;
    AddExtra(ca, cross, 8);
    tCadExtraEnt grey = square(100, 50);
    grey.replacewithcol = 1;
    AddExtra(ca, grey, 8);
    // Textures: tiled unturned and at 30 degrees, and one stretched image.
    QImage tex(20, 10, QImage::Format_RGB32);
    // Two opposite quarters are overpainted in different colours, which makes the tile borders and
    // the 30 degree turn visible.
    tex.fill(QColor(150, 90, 40));
    {
        QPainter p(&tex);
        p.fillRect(0, 0, 10, 5, QColor(230, 200, 150));
        p.fillRect(10, 5, 10, 5, QColor(90, 50, 20));
    }
    ca.Textures().AddTexture(
        std::make_shared<TCADTexture>(ShortString<255>("wood"), kTexturePng, int16_t(96),
                                      std::make_unique<TMemoryStream>(EncodeImage(tex, "PNG"))));
    int k = 0;
    for (auto [mode, angle] :
         {std::pair{kTextureTiled, 0.0}, {kTextureTiled, 30.0}, {kTextureSingle, 0.0}}) {
        // The three textured squares land at (150, 50), (0, 100) and (50, 100), the places the
        // squares above left free.
        tCadExtraEnt t = square(k == 0 ? 150 : k == 1 ? 0 : 50, k == 0 ? 50 : 100);
        // The entity holds only a handle; the reference object itself is owned by the handle
        // table.
        t.TextureReference = CadHandles::Add(std::make_unique<TCADTextureReference>(
            ShortString<255>("wood"), mode, angle, tKoord{0, 0}));
        AddExtra(ca, t, 8);
        ++k;
    }
    TQuorIMG img;
    img.LoadFromVram(&ca);
    img.DrawPolys = true;
    // A grey background keeps the white square of colour 19 apart from its surroundings.
    img.BackColor = RGB(235, 235, 235);
    ExpectGolden(RenderGolden(img, 400, 300), "fills");
}

TEST(QuorImgGolden, DimensionLayouts) {
    tCadArray ca(QStringLiteral("T"));
    AddExtra(ca, Linear(0, 0, 60, 10, 1, bm_Pfeile, "60"), 1);
    AddExtra(ca, Linear(80, 0, 90, 10, 1, bm_Pfeile, "10"), 1);
    AddExtra(ca, Linear(110, 0, 170, 10, 1, bm_Kreise, "60"), 1);
    AddExtra(ca, Linear(0, 30, 60, 10, 1, bm_Linien, "60"), 1);
    AddExtra(ca, Linear(80, 30, 140, 10, 1, bm_Ohne, "60"), 1);
    // Radius and diameter dimensions are each drawn with flagge 0 and 128, round circles of the
    // same radius 15, so the layouts can be compared side by side.
    for (auto [kind, flagge, x] : {std::tuple{EXTRA_RADDIM, 0, 20.0},
                                   {EXTRA_RADDIM, 128, 70.0},
                                   {EXTRA_DIADIM, 128, 120.0},
                                   {EXTRA_DIADIM, 0, 170.0}}) {
        AddCircle(ca, x, 80, 15);
        tCadExtraEnt d = Dim(uint8_t(kind), kind == EXTRA_RADDIM ? "R15" : "30");
        d.bemradius = 15;
        d.bemp = tKoord{x, 80};
        d.lin1 = tKoord{x + 15, 80};
        d.mass_breite = 8;
        d.bemart = bm_Pfeile;
        d.flagge = uint8_t(flagge);
        AddExtra(ca, d, 1);
    }
    tCadExtraEnt a = Dim(EXTRA_ANGDIM, "90");
    a.lin1 = tKoord{200, 0};
    a.lin1b = tKoord{230, 0};
    a.lin2 = tKoord{200, 30};
    a.bemwin1 = 0;
    a.bemwin2 = M_PI / 2;
    a.bemwinkel = M_PI / 2;
    // The text point lies on the bisector of the right angle at distance 20 from its corner (200,
    // 0), at about (214.1, 14.1).
    a.bemp = tKoord{200 + 20 * std::cos(M_PI / 4), 20 * std::sin(M_PI / 4)};
    a.bemart = bm_Pfeile;
    a.flagge = 1;
    AddExtra(ca, a, 1);
    TQuorIMG img;
    img.LoadFromVram(&ca);
    ExpectGolden(RenderGolden(img, 480, 220), "dims");
}
