/*
 * Draws the small parts of list rows straight onto a QPainter and works out where rectangles and
 * shortened texts go. Check boxes and radio buttons share one helper that asks the application
 * style, with a hand-drawn frame when there is none. Right and bottom edges are exclusive for
 * boxes and alignment, while tree lines run through to the edge coordinate. Helpers that change
 * pen, brush or transform save the painter first and restore it.
 */
#include "ui/lists/GeneralPaint.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {

// Vertical lines dot the even rows and horizontal ones the columns with leftParity, so pieces
// drawn separately join without a break in the pattern. Masking with 1 also gives 0 or 1 for
// negative coordinates, where % 2 could give -1.
void DrawDottedLine(QPainter* canvas, int x1, int y1, int x2, int y2, int leftParity) {
    if (x1 == x2) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            if ((y & 1) == 0) canvas->drawPoint(x1, y);
    } else {
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
            if ((x & 1) == leftParity) canvas->drawPoint(x, y1);
    }
}

void DrawIndicator(QPainter* canvas, const QRect& rect, bool checked, bool enabled,
                   QStyle::PrimitiveElement element) {
    QStyleOptionButton opt;
    opt.rect = rect;
    opt.state = (checked ? QStyle::State_On : QStyle::State_Off);
    if (enabled) opt.state |= QStyle::State_Enabled;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::style()->drawPrimitive(element, &opt, canvas);
        return;
    }
    // Without a style: a plain frame with a cross when checked.
    canvas->save();
    canvas->setPen(enabled ? Qt::black : Qt::gray);
    canvas->setBrush(Qt::white);
    // With a one-pixel pen drawRect covers one pixel more than its width and height, hence the -1.
    canvas->drawRect(rect.adjusted(0, 0, -1, -1));
    if (checked) {
        canvas->drawLine(rect.left() + 3, rect.top() + 3, rect.right() - 3, rect.bottom() - 3);
        canvas->drawLine(rect.left() + 3, rect.bottom() - 3, rect.right() - 3, rect.top() + 3);
    }
    canvas->restore();
}

}  // namespace

// Measured once and kept for the process: a later style change is not followed, and a first call
// without a QApplication settles on 13 by 13.
QPoint TreeListCheckboxSize() {
    static const QPoint size = [] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyle* s = QApplication::style();
            const int w = s->pixelMetric(QStyle::PM_IndicatorWidth);
            const int h = s->pixelMetric(QStyle::PM_IndicatorHeight);
            if (w > 0 && h > 0) return QPoint(w, h);
        }
        return QPoint(13, 13);
    }();
    return size;
}

void TGeneralPaint::AlignRect(const QRect& aRect, QRect& aContentRect, TAlignment aAlignment,
                              TTextLayout aAlignmentV) {
    switch (aAlignment) {
        case taLeftJustify:
            aContentRect.moveLeft(aRect.left());
            break;
        case taRightJustify:
            aContentRect.moveLeft(RectRight(aRect) - aContentRect.width());
            break;
        case taCenter:
            // Shifts by half the spare room from where the rectangle is now, so it centres only if
            // that is aRect's left edge.
            aContentRect.translate((aRect.width() - aContentRect.width()) / 2, 0);
            break;
    }
    switch (aAlignmentV) {
        case tlTop:
            aContentRect.moveTop(aRect.top());
            break;
        case tlBottom:
            aContentRect.moveTop(RectBottom(aRect) - aContentRect.height());
            break;
        case tlCenter:
            aContentRect.translate(0, (aRect.height() - aContentRect.height()) / 2);
            break;
    }
}

void TGeneralPaint::DrawCheckbox(QPainter* canvas, const QRect& rect, bool checked, bool enabled) {
    DrawIndicator(canvas, rect, checked, enabled, QStyle::PE_IndicatorCheckBox);
}

void TGeneralPaint::DrawRadio(QPainter* canvas, const QRect& rect, bool checked, bool enabled) {
    DrawIndicator(canvas, rect, checked, enabled, QStyle::PE_IndicatorRadioButton);
}

void TGeneralPaint::DrawExpandBtn(QPainter* canvas, const QRect& rect, bool expanded) {
    const int l = rect.left(), t = rect.top(), r = RectRight(rect), b = RectBottom(rect);
    QPen pen = canvas->pen();
    pen.setStyle(Qt::SolidLine);
    pen.setWidth(0);
    canvas->save();
    canvas->setPen(pen);
    canvas->setBrush(Qt::NoBrush);
    canvas->drawRect(l, t, r - 1 - l, b - 1 - t);
    const int y = (t + b) / 2;
    if (r - 3 >= l + 2) canvas->drawLine(l + 2, y, r - 3, y);
    if (!expanded) {
        const int x = (l + r) / 2;
        if (b - 3 >= t + 2) canvas->drawLine(x, t + 2, x, b - 3);
    }
    canvas->restore();
}

void TGeneralPaint::DrawTreeLine(QPainter* canvas, const QRect& rect, bool lineUp, bool lineDown,
                                 bool lineRight, TTextLayout alignmentV) {
    const int top = rect.top(), bottom = RectBottom(rect), left = rect.left();
    int y = alignmentV == tlTop ? top : alignmentV == tlBottom ? bottom : (top + bottom) / 2;
    // Moves the connector to an even row so its first dot falls on a dot of the vertical line. Row
    // 5 becomes 4 with top alignment and 6 otherwise.
    if (y & 1) y += alignmentV == tlTop ? -1 : 1;
    const int parity = left & 1;
    if (lineUp) DrawDottedLine(canvas, left, top, left, y, parity);
    if (lineDown) DrawDottedLine(canvas, left, y, left, bottom, parity);
    if (lineRight) DrawDottedLine(canvas, left, y, RectRight(rect), y, parity);
}

QString TGeneralPaint::GetPunktPunktText(const QString& aText, const QFont& font, int aWidth) {
    if (aText.isEmpty()) return QString();
    const QString dots = QStringLiteral("...");
    QTextLayout layout(aText + dots, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return QString();
    }
    // Wide enough to keep text and dots on one line, so cursorToX can measure prefixes of the
    // whole string.
    line.setLineWidth(1e9);
    layout.endLayout();
    const int n = int(aText.size());
    const auto extent = [&](int count) { return int(std::ceil(line.cursorToX(count))); };
    const int textWidth = extent(n);
    if (textWidth <= aWidth) return aText;
    const int e = extent(n + int(dots.size())) - textWidth;
    for (int i = n - 1; i >= 0; --i) {
        if (extent(i + 1) <= aWidth - e) return aText.left(i) + dots;
    }
    return QString();
}

TUnmirroredArea::TUnmirroredArea(QPainter* canvas, const QRect& area)
    : fCanvas(canvas), fFlipped(canvas && canvas->worldTransform().m11() < 0) {
    if (!fFlipped) return;
    fCanvas->save();
    // Maps x to 2 * left + width - x: with left 10 and width 100, 10 goes to 110 and 110 to 10, so
    // the area stays in place while its content is flipped.
    fCanvas->translate(2 * area.left() + area.width(), 0);
    fCanvas->scale(-1, 1);
}

TUnmirroredArea::~TUnmirroredArea() {
    // Also undoes pen, brush or clip changes made meanwhile, though only on a mirrored painter.
    // Saves made inside must have been restored by now.
    if (fFlipped) fCanvas->restore();
}
