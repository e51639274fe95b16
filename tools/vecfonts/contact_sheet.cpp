// Draws every glyph of the stroke fonts NORMAL and SCHOEN into one PNG, each beside the
// character it stands for, so that a person can check the drawings:
//   karvell_vecfont_sheet out.png
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "cad/model/VecText.h"

namespace {

constexpr int kCell = 92;  // pixels per glyph cell
constexpr int kColumns = 16;
constexpr double kScale = 0.55;  // pixels per grid unit

// The character a glyph stands for, in a system font beside it.
QString CharOf(int code) {
    // Below 128 the code equals the Unicode value. Above that it does not: 0x84 is ä here but a
    // control character in Unicode, hence the table.
    if (code < 128) return QString(QChar(code));
    switch (code) {
        case 0x81:
            return QStringLiteral("ü");
        case 0x84:
            return QStringLiteral("ä");
        case 0x8E:
            return QStringLiteral("Ä");
        case 0x94:
            return QStringLiteral("ö");
        case 0x99:
            return QStringLiteral("Ö");
        case 0x9A:
            return QStringLiteral("Ü");
        case 0xE1:
            return QStringLiteral("ß");
        case 0xE6:
            return QStringLiteral("µ");
        case 0xED:
            return QStringLiteral("Ø");
        case 0xF1:
            return QStringLiteral("±");
        case 0xF8:
            return QStringLiteral("°");
        case 0xFC:
            return QStringLiteral("³");
        case 0xFD:
            return QStringLiteral("²");
        default:
            // Marks a glyph that has strokes but no entry above, so that it stands out on the
            // sheet.
            return QStringLiteral("?");
    }
}

void DrawFont(QPainter& p, const tVecText& font, int top, const QString& title) {
    p.setPen(Qt::black);
    p.drawText(8, top + 18, title);
    int n = 0;
    for (int code = 0; code < 256; ++code) {
        // Codes without strokes take no cell, so n and not the code sets the position: the 17th
        // glyph drawn has n = 16 and opens the second row.
        if (font.StrokeCount[code] == 0) continue;
        const int cx = 8 + (n % kColumns) * kCell;
        const int cy = top + 28 + (n / kColumns) * kCell;
        ++n;
        p.setPen(QColor(200, 200, 200));
        p.drawRect(cx, cy, kCell - 4, kCell - 4);
        p.setPen(QColor(0, 0, 160));
        p.drawText(cx + 3, cy + 14, CharOf(code));
        // Baseline and cell bounds of the grid, the glyph in black.
        const double ox = cx + 30, oy = cy + 68;
        p.setPen(QColor(255, 200, 200));
        p.drawLine(QPointF(ox, oy), QPointF(ox + 50 * kScale, oy));
        p.setPen(QPen(Qt::black, 1.6));
        for (int i = 0; i < font.StrokeCount[code]; ++i) {
            const tGlyphStroke& s = font.Stroke(font.FirstStroke[code] + i);
            // Grid y grows upwards and image y downwards, hence the minus: a point at y0 = 100
            // lies 55 pixels above the baseline.
            const QPointF a(ox + s.x0 * kScale, oy - s.y0 * kScale);
            const QPointF b(ox + s.x1 * kScale, oy - s.y1 * kScale);
            // A stroke whose ends coincide is a dot and is drawn as a small circle instead of a
            // line without length.
            if (a == b)
                p.drawEllipse(a, 0.8, 0.8);
            else
                p.drawLine(a, b);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is constructed, as that is when Qt picks its
    // platform plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: karvell_vecfont_sheet out.png\n");
        return 2;
    }
    // Both fonts are loaded up front because DrawFont is handed dereferenced registry pointers
    // below.
    GetVecFont(VecFontRegistry(), 'N');
    GetVecFont(VecFontRegistry(), 'S');
    // Rounded up: (106 + 15) / 16 = 7 rows, so each font gets a band of 36 + 7 * 92 = 680 pixels.
    // A font with more than 112 drawn glyphs would run out of its band.
    const int rows = (106 + kColumns - 1) / kColumns;
    const int fontHeight = 36 + rows * kCell;
    QImage image(16 + kColumns * kCell, 2 * fontHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
    DrawFont(p, *VecFontRegistry().VecFonts('N'), 0, QStringLiteral("NORMAL (and PROP)"));
    DrawFont(p, *VecFontRegistry().VecFonts('S'), fontHeight, QStringLiteral("SCHOEN"));
    // Painting ends before the image is saved.
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
