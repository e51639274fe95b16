// Painting a drawing on a 1920 x 1080 QImage: 100,000 solid lines through the drawing graphic
// (fitting, visibility, pen choice, mapping, GDI line rules) beside QPainter::drawLines of the
// same device lines, computed once beforehand; and 10,000 texts of 20 characters through the
// TrueType text painter (a font and a TextOut per character, markup and stroke widths) beside
// QPainter::drawText of the whole strings at the same places in the same font. A metafile of
// 2,000 texts in glyph indices, their fonts in turn of 17 faces (as pictures of programs that
// record glyphs hold them, and as fuzzed pictures do), played onto a 640 x 480 image in turn
// with a plain player of the same records that draws the glyphs by their indices.
// karvell-libs: cad_paint
#include <benchmark/benchmark.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtEndian>
#include <cstdlib>
#include <map>
#include <random>

#include "BenchSize.h"
#include "InTurn.h"
#include "cad/model/CAD.Routines.h"
#include "cad/paint/MetafilePlayer.h"
#include "cad/paint/quorcad.h"
#include "cad/paint/test_EmfWriter.h"

namespace {

constexpr int kW = 1920, kH = 1080;

std::unique_ptr<TQuorIMG> LinesDrawing(int n) {
    tCadArray ca(QStringLiteral("BENCH"));
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 5000), d(-60, 60);
    for (int i = 0; i < n; ++i) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_LINE, 3, uint8_t(i % 16));
        const double x0 = x(rng), y0 = x(rng) * 0.56;
        e.p0 = tKoord{x0, y0};
        e.p1 = tKoord{x0 + d(rng), y0 + d(rng)};
        ca.AddSimpleEnt(e);
    }
    auto img = std::make_unique<TQuorIMG>();
    img->LoadFromVram(&ca);
    return img;
}

void BM_PaintLines_Ours(benchmark::State& state) {
    auto img = LinesDrawing(100000);
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        TQPainterCanvas canvas(image);
        img->Draw(canvas, QRect(0, 0, kW, kH));
        img->DrawCanvas = nullptr;
    }
    state.counters["entities"] = 100000;
}
BENCHMARK(BM_PaintLines_Ours)->Unit(benchmark::kMillisecond);

void BM_PaintLines_QPainterDrawLines(benchmark::State& state) {
    auto img = LinesDrawing(100000);
    TRecordingCanvas rec;
    img->Draw(rec, QRect(0, 0, kW, kH));
    img->DrawCanvas = nullptr;
    std::vector<QLine> lines;
    for (const QString& c : rec.CallsOf(QStringLiteral("LineTo"))) {
        const QStringList pts = c.section(QLatin1Char(' '), 1, 1).split(QLatin1Char('-'));
        const QStringList a = pts[0].split(QLatin1Char(',')), b = pts[1].split(QLatin1Char(','));
        lines.emplace_back(a[0].toInt(), a[1].toInt(), b[0].toInt(), b[1].toInt());
    }
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        QPen pen(Qt::black);
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLines(lines.data(), int(lines.size()));
    }
    state.counters["entities"] = double(lines.size());
}
BENCHMARK(BM_PaintLines_QPainterDrawLines)->Unit(benchmark::kMillisecond);

std::unique_ptr<TQuorIMG> TextsDrawing(int n) {
    tCadArray ca(QStringLiteral("BENCH"));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, 480), y(0, 270);
    for (int i = 0; i < n; ++i) {
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_EXTRA, 3, 0);
        tCadExtraEnt ex{};
        ex.typ = EXTRA_TEXT;
        ex.txtp = tKoord{x(rng), y(rng)};
        ex.txtcharset = 'P';
        ex.txtf_h = 2.5f;
        ex.txtf_b = 2.0f;
        ex.txtstr = QByteArray("Fensterflugel") + QByteArray::number(1000000 + i);
        ca.AddEnt(e, ex);
    }
    auto img = std::make_unique<TQuorIMG>();
    img->LoadFromVram(&ca);
    img->NoMoveMir = true;
    img->FaktX = img->FaktY = 1;
    return img;
}

void BM_PaintTexts_Ours(benchmark::State& state) {
    auto img = TextsDrawing(10000);
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        TQPainterCanvas canvas(image);
        img->Draw(canvas, QRect(0, 0, kW, kH));
        img->DrawCanvas = nullptr;
    }
    state.counters["texts"] = 10000;
}
BENCHMARK(BM_PaintTexts_Ours)->Unit(benchmark::kMillisecond);

void BM_PaintTexts_QPainterDrawText(benchmark::State& state) {
    auto img = TextsDrawing(10000);
    TRecordingCanvas rec;
    img->Draw(rec, QRect(0, 0, kW, kH));
    img->DrawCanvas = nullptr;
    // The first character's place of every text, and the text itself.
    std::vector<std::pair<QPoint, QString>> texts;
    tCadArray& ca = img->Image()->CadArray();
    const QStringList outs = rec.CallsOf(QStringLiteral("TextOut"));
    const int perText = int(outs.size() / ca.GetSize());
    tCadRealEnt e;
    tCadExtraEnt ex;
    for (int i = 1; i <= ca.GetSize(); ++i) {
        ca.GetEnt(i, e, ex);
        const QStringList xy =
            outs[(i - 1) * perText].section(QLatin1Char(' '), 1, 1).split(QLatin1Char(','));
        texts.emplace_back(QPoint(xy[0].toInt(), xy[1].toInt()),
                           QString::fromLatin1(ex.txtstr.Bytes()));
    }
    TCanvasFont cf;
    cf.Face = QStringLiteral("ARIAL");
    cf.Height = int(std::lround(2.5 * 96 / 25.4 * 1.5));
    cf.Width = int(std::lround(2.0 * 96 / 25.4 * 0.797));
    const QFont font = CanvasFontToQFont(cf);
    QImage image(kW, kH, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        p.setFont(font);
        p.setPen(Qt::black);
        for (const auto& [pt, s] : texts) p.drawText(pt, s);
    }
    state.counters["texts"] = double(texts.size());
}
BENCHMARK(BM_PaintTexts_QPainterDrawText)->Unit(benchmark::kMillisecond);

// Faces a picture may name; several resolve to one font file here.
const char* const kFaces[17] = {
    "Arial",          "Times New Roman", "Courier New",  "Calibri",  "Segoe UI", "Tahoma",
    "Verdana",        "Georgia",         "Trebuchet MS", "Garamond", "Century",  "Book Antiqua",
    "Lucida Console", "Franklin Gothic", "Palatino",     "Consolas", "Candara"};

QFont GlyphFace(const QString& face, int height) {
    QFont f(face);
    f.setPixelSize(height);
    return f;
}

// EXTCREATEFONTINDIRECTW of the face at the height (pixels of em), selected, and EXTTEXTOUTW of
// the text's glyph indices in that face at x, y.
QByteArray GlyphTextsPicture(int texts) {
    TEmfWriter w;
    w.Rec(22, TEmfWriter::I32({24}));  // TA_BASELINE
    w.Rec(18, TEmfWriter::I32({1}));   // TRANSPARENT
    for (int i = 0; i < texts; ++i) {
        const QString face = QLatin1String(kFaces[i % 17]);
        const int height = 12 + i % 5;
        QByteArray font = TEmfWriter::I32({1, -height, 0, 0, 0, 400}) + QByteArray(8, '\0');
        font += TEmfWriter::Utf16(face);
        font += QByteArray(324 - font.size(), '\0');  // the rest of the LOGFONTW and its names
        w.Rec(82, font);
        w.Rec(37, TEmfWriter::I32({1}));
        const QList<quint32> glyphs =
            QRawFont::fromFont(GlyphFace(face, height))
                .glyphIndexesForString(QStringLiteral("Fenster %1").arg(i));
        QByteArray string;
        for (const quint32 g : glyphs) string += TEmfWriter::I16({int16_t(g)});
        const int x = i * 37 % 600, y = 12 + i * 13 % 460;
        w.Rec(84, TEmfWriter::I32({0, 0, -1, -1, 1}) + TEmfWriter::F32({1, 1}) +
                      TEmfWriter::I32({x, y, int32_t(glyphs.size()), 76, 0x10, 0, 0, -1, -1, 0}) +
                      string);
    }
    return w.Finish(64000, 48000);
}

// The plain player: the records walked, the font's face and height kept, each text's glyphs
// drawn by their indices in the face's raw font (one per face and height).
void PlayGlyphTexts(QImage& image, const QByteArray& picture) {
    QPainter p(&image);
    p.setPen(Qt::black);
    std::map<std::pair<QString, int>, QRawFont> raws;
    const auto* d = reinterpret_cast<const uchar*>(picture.constData());
    QString face;
    int height = 12;
    for (qsizetype off = 0; off + 8 <= picture.size();) {
        const uint32_t type = qFromLittleEndian<uint32_t>(d + off);
        const uint32_t size = qFromLittleEndian<uint32_t>(d + off + 4);
        if (size < 8 || off + size > picture.size()) break;
        const uchar* r = d + off;
        if (type == 82) {
            height = std::abs(qFromLittleEndian<int32_t>(r + 12));
            face = QString::fromUtf16(reinterpret_cast<const char16_t*>(r + 40));
        } else if (type == 84) {
            const int x = qFromLittleEndian<int32_t>(r + 36),
                      y = qFromLittleEndian<int32_t>(r + 40);
            const uint32_t n = qFromLittleEndian<uint32_t>(r + 44),
                           at = qFromLittleEndian<uint32_t>(r + 48);
            QList<quint32> glyphs;
            for (uint32_t i = 0; i < n; ++i) glyphs << qFromLittleEndian<uint16_t>(r + at + 2 * i);
            auto it = raws.find({face, height});
            if (it == raws.end())
                it = raws.emplace(std::make_pair(face, height),
                                  QRawFont::fromFont(GlyphFace(face, height)))
                         .first;
            QList<QPointF> positions;
            QPointF pos;
            for (const QPointF& a : it->second.advancesForGlyphIndexes(glyphs)) {
                positions << pos;
                pos += a;
            }
            QGlyphRun run;
            run.setRawFont(it->second);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            p.drawGlyphRun(QPointF(x, y), run);
        }
        off += size;
    }
}

void BM_MetafileGlyphTextsInTurn(benchmark::State& state) {
    const int texts = benchsize::Size(2000, 100);
    const QByteArray picture = GlyphTextsPicture(texts);
    QImage ours(640, 480, QImage::Format_RGB32), peer(640, 480, QImage::Format_RGB32);
    inturn::Run(
        state,
        [&] {
            ours.fill(Qt::white);
            TQPainterCanvas canvas(ours);
            PlayMetafile(canvas, ours.rect(), picture);
        },
        [&] {
            peer.fill(Qt::white);
            PlayGlyphTexts(peer, picture);
        },
        1e6, "ms");
    state.counters["texts"] = texts;
}
BENCHMARK(BM_MetafileGlyphTextsInTurn)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(benchsize::Iterations(20));

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
