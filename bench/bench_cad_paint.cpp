// Painting a drawing on a 1920 x 1080 QImage: 100,000 solid lines through the drawing graphic
// (fitting, visibility, pen choice, mapping, GDI line rules) beside QPainter::drawLines of the
// same device lines, computed once beforehand; and 10,000 texts of 20 characters through the
// TrueType text painter (a font and a TextOut per character, markup and stroke widths) beside
// QPainter::drawText of the whole strings at the same places in the same font.
// karvell-libs: cad_paint
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <random>

#include "cad/model/CAD.Routines.h"
#include "cad/paint/quorcad.h"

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

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
