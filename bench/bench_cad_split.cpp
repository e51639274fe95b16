// Splitting 10,000 linear dimensions and 100,000 stroke characters into simple entities, each
// beside a plain peer doing the same work: texts laid out character by character from the same
// stroke fonts, every stroke end scaled and turned by the text's angle into a 52-byte record
// appended to a vector and read back; dimensions as their extension lines, the dimension line
// in two pieces, end symbols (arrow barbs by cos and sin) and their number and tolerance texts
// laid out the same way: measured, centred and turned to read upright. The bare append loop
// (the floor any splitter pays for handing its pieces out) stays beside them.
//
// karvell-libs: cad_model
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "BenchSize.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/VecCAD.h"
#include "cad/model/VecText.h"

namespace {

const int kDims = benchsize::Size(10000, 200);
const int kTexts = benchsize::Size(10000, 200);  // of 10 characters each

std::vector<tCadExtraEnt> MakeDims() {
    std::vector<tCadExtraEnt> dims(kDims);
    for (int i = 0; i < kDims; ++i) {
        tCadExtraEnt& x = dims[size_t(i)];
        std::memset(&x, 0, sizeof x);
        x.typ = EXTRA_LINDIM;
        const double y = i * 0.5, l = 10 + i % 90;
        x.lin1 = tKoord{l, y - 5};
        x.lin1b = tKoord{l, y};
        x.lin2 = tKoord{0, y - 5};
        x.lin2b = tKoord{0, y};
        x.bemp = tKoord{l / 2, y};
        x.bemwinkel = -M_PI / 2;
        x.bemf_h = 2.5;
        x.bemf_b = 2;
        x.bemart = TBemassArt(i % 3);
        x.modus = uint8_t(i % 3);
        x.abstand = l;
        x.mass_breite = 6;
        x.bemcharset = 'P';
        x.info.tol_faktor = 0.7f;
        x.info.f_radius = 0.2f;
        x.info.f_schraegelinie = 1;
        x.bemastr.Assign(QByteArray::number(int(l)) + (i % 4 == 0 ? "\x01"
                                                                    "0,1\x01"
                                                                    "0,2"
                                                                  : ""));
    }
    return dims;
}

tCadExtraEnt MakeText(int i) {
    tCadExtraEnt t;
    std::memset(&t, 0, sizeof t);
    t.typ = EXTRA_TEXT;
    t.txtstr.Assign(QByteArray("Profil ") + QByteArray::number(100 + i % 900));
    t.txtcharset = 'N';
    t.txtf_h = 5;
    t.txtf_b = 2.5;
    t.txtwinkel = (i % 8) * 0.3;
    t.txtp = tKoord{double(i % 100), double(i / 100)};
    return t;
}

int64_t gDimEnts = 0, gTextEnts = 0;

void BM_SplitLinearDims(benchmark::State& state) {
    const auto dims = MakeDims();
    tVecCAD v(QStringLiteral("BENCH"));
    v.SetOptions(true, false, false, false, true, true);
    for (auto _ : state) {
        int64_t n = 0;
        tCadRealEnt e;
        for (const tCadExtraEnt& x : dims) {
            v.Split(x, 0, 0, 0, nullptr);
            while (v.GetNextEnt(e)) ++n;
        }
        gDimEnts = n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = double(gDimEnts);
}

void BM_SplitStrokeCharacters(benchmark::State& state) {
    std::vector<tCadExtraEnt> texts;
    for (int i = 0; i < kTexts; ++i) texts.push_back(MakeText(i));
    tVecCAD v(QStringLiteral("BENCH"));
    v.SetOptions(true, false, false, false, true, true);
    for (auto _ : state) {
        int64_t n = 0;
        tCadRealEnt e;
        for (const tCadExtraEnt& x : texts) {
            v.Split(x, 0, 0, 0, nullptr);
            while (v.GetNextEnt(e)) ++n;
        }
        gTextEnts = n;
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = double(gTextEnts);
}

// The peer: the same number of 52-byte records appended to a plain vector and read back, in
// the same pieces.
void EmitRecords(benchmark::State& state, int64_t total, int pieces) {
    std::vector<tCadRealEnt> list;
    tCadRealEnt e;
    std::memset(&e, 0, sizeof e);
    const int64_t per = total / pieces;
    for (auto _ : state) {
        int64_t n = 0;
        for (int p = 0; p < pieces; ++p) {
            list.clear();
            for (int64_t k = 0; k < per; ++k) {
                e.p0.X = double(k);
                list.push_back(e);
            }
            tCadRealEnt out;
            for (const tCadRealEnt& r : list) {
                out = r;
                benchmark::DoNotOptimize(out);
                ++n;
            }
        }
        benchmark::DoNotOptimize(n);
    }
}

// The plain peer's text: each character's strokes from the font, scaled into its cell, slanted
// for italics, turned about the text's point by the angle (one cos and sin per text).
void PeerText(std::vector<tCadRealEnt>& out, const QString& text, char letter, double x, double y,
              double angle, double width, double height, uint8_t col) {
    tVecFontRegistry& reg = VecFontRegistry();
    if (!GetVecFont(reg, letter)) return;
    const tVecText& font = *reg.VecFonts(letter);
    const double c = std::cos(angle), s = std::sin(angle), sy = height / 100.0;
    double cx = x;
    for (const QChar ch : text) {
        const int code = VecGlyphCode(ch.unicode());
        const double f = GetGlyphWidthFactor(reg, letter, ch.unicode(), 0);
        const double sx = f * width / 100.0;
        if (code > 0 && code < 256) {
            const int first = font.FirstStroke[size_t(code)];
            for (int k = 0; k < font.StrokeCount[size_t(code)]; ++k) {
                const tGlyphStroke& g = font.Stroke(first + k);
                const double x0 = cx - x + (g.x0 + 20) * sx, y0 = g.y0 * sy;
                const double x1 = cx - x + (g.x1 + 20) * sx, y1 = g.y1 * sy;
                tCadRealEnt e;
                std::memset(&e, 0, sizeof e);
                e.typ = CAD_TEXTSTROKE;
                e.col = col;
                e.p0 = tKoord{x + x0 * c + y0 * s, y + y0 * c - x0 * s};
                e.p1 = tKoord{x + x1 * c + y1 * s, y + y1 * c - x1 * s};
                out.push_back(e);
            }
        }
        cx += f * width;
    }
}

// A text's width in cells: the sum of its characters' width factors.
double PeerWidth(const QString& text, char letter) {
    tVecFontRegistry& reg = VecFontRegistry();
    double w = 0;
    for (const QChar ch : text) w += GetGlyphWidthFactor(reg, letter, ch.unicode(), 0);
    return w;
}

void PeerLine(std::vector<tCadRealEnt>& out, const tKoord& a, const tKoord& b) {
    tCadRealEnt e;
    std::memset(&e, 0, sizeof e);
    e.typ = CAD_DIMSTROKE;
    e.p0 = a;
    e.p1 = b;
    out.push_back(e);
}

int64_t ReadBack(const std::vector<tCadRealEnt>& list) {
    tCadRealEnt out;
    for (const tCadRealEnt& r : list) {
        out = r;
        benchmark::DoNotOptimize(out);
    }
    return int64_t(list.size());
}

// Lays each record out into a cleared list and reads the list back.
template <class Lay>
void PeerRun(benchmark::State& state, const std::vector<tCadExtraEnt>& records, Lay lay) {
    std::vector<tCadRealEnt> list;
    int64_t n = 0;
    for (auto _ : state) {
        n = 0;
        for (const tCadExtraEnt& x : records) {
            list.clear();
            lay(list, x);
            n += ReadBack(list);
        }
        benchmark::DoNotOptimize(n);
    }
    state.counters["entities"] = double(n);
}

void BM_PeerLayoutTexts(benchmark::State& state) {
    std::vector<tCadExtraEnt> texts;
    for (int i = 0; i < kTexts; ++i) texts.push_back(MakeText(i));
    PeerRun(state, texts, [](std::vector<tCadRealEnt>& list, const tCadExtraEnt& t) {
        PeerText(list, QString::fromLatin1(t.txtstr.Bytes()), t.txtcharset, t.txtp.X, t.txtp.Y,
                 t.txtwinkel, t.txtf_b, t.txtf_h, t.col);
    });
}

void BM_PeerLayoutDims(benchmark::State& state) {
    PeerRun(state, MakeDims(), [](std::vector<tCadRealEnt>& list, const tCadExtraEnt& x) {
        const double H = x.bemf_h;
        // Extension lines, each drawn on by half the text height.
        for (const auto& [from, to] : {std::pair{x.lin1, x.lin1b}, std::pair{x.lin2, x.lin2b}}) {
            const double dx = to.X - from.X, dy = to.Y - from.Y, l = std::hypot(dx, dy);
            PeerLine(list, from, {to.X + dx / l * H / 2, to.Y + dy / l * H / 2});
        }
        // The dimension line in two pieces, one from each end.
        const tKoord mid{(x.lin1b.X + x.lin2b.X) / 2, (x.lin1b.Y + x.lin2b.Y) / 2};
        PeerLine(list, x.lin1b, mid);
        PeerLine(list, mid, x.lin2b);
        // End symbols: arrows of three strokes, ticks of one.
        const double dir = std::atan2(x.lin2b.Y - x.lin1b.Y, x.lin2b.X - x.lin1b.X);
        for (const auto& [tip, a] : {std::pair{x.lin1b, dir}, std::pair{x.lin2b, dir + M_PI}}) {
            if (x.bemart == bm_Pfeile) {
                const tKoord p{tip.X + H * std::cos(a - 0.13), tip.Y + H * std::sin(a - 0.13)};
                const tKoord q{tip.X + H * std::cos(a + 0.13), tip.Y + H * std::sin(a + 0.13)};
                PeerLine(list, tip, p);
                PeerLine(list, tip, q);
                PeerLine(list, p, q);
            } else if (x.bemart != bm_Ohne) {
                PeerLine(list, {tip.X - H / 2, tip.Y - H / 2}, {tip.X + H / 2, tip.Y + H / 2});
            }
        }
        // The number centred on its point and turned to read upright, and tolerances after it
        // in fields of their own.
        const QStringList fields = QString::fromLatin1(x.bemastr.Bytes()).split(QChar(1));
        double a = std::remainder(x.bemwinkel + M_PI / 2, 2 * M_PI);
        if (a > M_PI / 2 || a <= -M_PI / 2) a = std::remainder(a + M_PI, 2 * M_PI);
        const double f = x.info.tol_faktor;
        double tol = 0;
        if (fields.size() == 3)
            tol = std::max(PeerWidth(fields[1], x.bemcharset), PeerWidth(fields[2], x.bemcharset));
        const double wm = PeerWidth(fields[0], x.bemcharset) * x.bemf_b;
        const double wt = (tol + 1) * f * x.bemf_b;  // with the sign's cell
        const double c = std::cos(a), s = std::sin(a), x0 = -(wm + wt) / 2;
        const tKoord at{x.bemp.X + x0 * c, x.bemp.Y - x0 * s};
        PeerText(list, fields[0], x.bemcharset, at.X, at.Y, a, x.bemf_b, H, x.col);
        if (fields.size() == 3) {
            const tKoord up{at.X + wm * c + H * (1 - f) * s, at.Y - wm * s + H * (1 - f) * c};
            const tKoord down{at.X + wm * c, at.Y - wm * s};
            PeerText(list, QLatin1Char('+') + fields[1], x.bemcharset, up.X, up.Y, a, x.bemf_b * f,
                     H * f, x.col);
            PeerText(list, QLatin1Char('-') + fields[2], x.bemcharset, down.X, down.Y, a,
                     x.bemf_b * f, H * f, x.col);
        }
    });
}

void BM_PeerRecordsLikeDims(benchmark::State& state) {
    EmitRecords(state, gDimEnts > 0 ? gDimEnts : 200000, kDims);
}
void BM_PeerRecordsLikeTexts(benchmark::State& state) {
    EmitRecords(state, gTextEnts > 0 ? gTextEnts : 600000, kTexts);
}

}  // namespace

BENCHMARK(BM_SplitLinearDims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLayoutDims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRecordsLikeDims)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitStrokeCharacters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLayoutTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerRecordsLikeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
