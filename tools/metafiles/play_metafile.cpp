// The metafile player from the command line, for the comparison set of compare.py:
//   karvell_play_metafile play PICTURE WIDTH HEIGHT OUT.png   (plays onto white; prints what the
//                                                              player skipped or found wrong)
//   karvell_play_metafile compare REFERENCE.png THEIRS.png OURS.png
//        (the shares of unmatched pixels of theirs and ours against the reference, in %, with
//        mixes of two neighbouring colours matching and then without them; then of ours
//        against theirs, with mixes)
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cad/paint/MetafilePlayer.h"

namespace {

// True when the colour lies within the tolerance of a colour of the picture near (x, y), or (with
// mixes) of a mix of two of them: a smoothed edge mixes the colours on its two sides, which a
// picture painted without smoothing has side by side.
bool Near(const QImage& img, int x, int y, QRgb c, int tolerance, int reach, bool mixes) {
    QRgb seen[25];
    int n = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            if (!img.rect().contains(x + dx, y + dy) || n == 25) continue;
            const QRgb q = img.pixel(x + dx, y + dy);
            if (std::abs(qRed(c) - qRed(q)) <= tolerance &&
                std::abs(qGreen(c) - qGreen(q)) <= tolerance &&
                std::abs(qBlue(c) - qBlue(q)) <= tolerance)
                return true;
            seen[n++] = q;
        }
    if (!mixes) return false;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            // The nearest point of the segment between the two colours.
            const double a[3] = {double(qRed(seen[i])), double(qGreen(seen[i])),
                                 double(qBlue(seen[i]))};
            const double d[3] = {qRed(seen[j]) - a[0], qGreen(seen[j]) - a[1],
                                 qBlue(seen[j]) - a[2]};
            const double p[3] = {qRed(c) - a[0], qGreen(c) - a[1], qBlue(c) - a[2]};
            const double len = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            const double t =
                len > 0 ? std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / len, 0.0, 1.0)
                        : 0.0;
            bool close = true;
            for (int k = 0; k < 3 && close; ++k) close = std::abs(p[k] - t * d[k]) <= tolerance;
            if (close) return true;
        }
    return false;
}

// The share of a's pixels that b does not have near them.
double Unmatched(const QImage& a, const QImage& b, bool mixes) {
    int bad = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) bad += !Near(b, x, y, a.pixel(x, y), 40, 2, mixes);
    return double(bad) / (double(a.width()) * a.height());
}

// The mean of both directions: what one picture paints that the other has not near it.
// Pictures of frames a little apart are compared on white of the larger size.
double Apart(const QImage& a, const QImage& b, bool mixes) {
    const QSize size = a.size().expandedTo(b.size());
    const auto padded = [&](const QImage& img) {
        QImage out(size, QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter(&out).drawImage(0, 0, img);
        return out;
    };
    const QImage x = padded(a), y = padded(b);
    return 50.0 * (Unmatched(x, y, mixes) + Unmatched(y, x, mixes));
}

int Play(const char* file, int w, int h, const char* out) {
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    TMetafilePlayResult r;
    {
        TQPainterCanvas c(img);
        r = PlayMetafile(c, img.rect(), f.readAll());
    }
    if (!r.error.isEmpty()) std::printf("error: %s ", qPrintable(r.error));
    if (!r.unknown.empty()) {
        std::printf("skipped:");
        for (int t : r.unknown) std::printf(" %d", t);
    }
    std::printf("\n");
    return img.save(QString::fromLocal8Bit(out)) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (what == QLatin1String("play") && argc == 6)
        return Play(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
    if (what == QLatin1String("compare") && argc == 5) {
        const QImage ref(QString::fromLocal8Bit(argv[2]));
        const QImage theirs(QString::fromLocal8Bit(argv[3])), ours(QString::fromLocal8Bit(argv[4]));
        if (ref.isNull() || theirs.isNull() || ours.isNull()) return 2;
        // Mixes of neighbours counted as matches, then without them; then ours against theirs.
        std::printf("%.2f %.2f %.2f %.2f %.2f\n", Apart(ref, theirs, true),
                    Apart(ref, ours, true), Apart(ref, theirs, false), Apart(ref, ours, false),
                    Apart(theirs, ours, true));
        return 0;
    }
    std::fprintf(stderr,
                 "karvell_play_metafile play PICTURE W H OUT.png | compare REF THEIRS OURS\n");
    return 2;
}
