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

// A right-to-left tree list paints its left-to-right layout through a painter mirrored left to
// right. Texts and pictures drawn inside the area while this lives keep their reading: the
// area is flipped back in place. Does nothing on a painter that is not mirrored.
class TUnmirroredArea {
public:
    TUnmirroredArea(QPainter* canvas, const QRect& area);
    ~TUnmirroredArea();
    TUnmirroredArea(const TUnmirroredArea&) = delete;
    TUnmirroredArea& operator=(const TUnmirroredArea&) = delete;

private:
    QPainter* fCanvas;
    bool fFlipped;
};

// The unit-wide glyph sizes.
QPoint TreeListCheckboxSize();
constexpr QPoint kTreeListExpandBtnSize{9, 9};
