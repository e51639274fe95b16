#pragma once
// Painting helpers shared by the column header and the item painters: aligning a rectangle,
// check boxes and radio buttons, the expand button, dotted tree lines and cutting a text to a
// width with a trailing "...".

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include "ui/lists/TreeListTypes.h"

class QPainter;

class TGeneralPaint {
public:
    // Moves aContentRect (created at aRect's top-left corner) without changing its size.
    static void AlignRect(const QRect& aRect, QRect& aContentRect, TAlignment aAlignment,
                          TTextLayout aAlignmentV);
    static void DrawCheckbox(QPainter* canvas, const QRect& rect, bool checked, bool enabled);
    static void DrawRadio(QPainter* canvas, const QRect& rect, bool checked, bool enabled);
    // A framed minus (expanded) or plus (collapsed) in the painter's pen.
    static void DrawExpandBtn(QPainter* canvas, const QRect& rect, bool expanded);
    // Dotted connectors on one pixel grid: even rows on vertical lines, the rectangle's left
    // parity on horizontal ones.
    static void DrawTreeLine(QPainter* canvas, const QRect& rect, bool lineUp, bool lineDown,
                             bool lineRight, TTextLayout alignmentV);
    // The longest prefix of aText that fits aWidth together with "...", or aText when it fits
    // whole; empty when not even one character fits.
    static QString GetPunktPunktText(const QString& aText, const QFont& font, int aWidth);
};

// The unit-wide glyph sizes.
QPoint TreeListCheckboxSize();
constexpr QPoint kTreeListExpandBtnSize{9, 9};
