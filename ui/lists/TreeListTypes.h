#pragma once
// Small shared types of the tree list: change flags, sets over small enumerations, alignments,
// display codes, font styles, colours, and rectangle helpers with exclusive right and bottom.

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <initializer_list>

#include "platform/vcl/Controls.h"

// What changed in a tree list; the control decides what each flag causes.
enum class TTreeListPart : uint8_t {
    FocusedItem,
    Repaint,
    ControlSize,
    HeaderSize,
    ItemsSize,
    Data,
    Sort,
    Selection
};
using TTreeListParts = TEnumSet<TTreeListPart>;

enum class TTreeMultiSelectStyles : uint8_t { NoControlSelect, NoShiftSelect, SiblingOnly };
using TTreeMultiSelectStyle = TEnumSet<TTreeMultiSelectStyles>;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TDisplayCode { drBounds, drIcon, drLabel, drSelectBounds };

// Font styles, mouse buttons, shift states and the colour constants are the class library's
// (platform/gfx/Graphics.h, platform/vcl/Controls.h, platform/vcl/Keys.h).
// The colour to paint with, including the system colours the list uses.
QColor TreeListColor(TColor color);

// Rectangles with the class library's exclusive right and bottom edges.
inline QRect MakeRect(int left, int top, int right, int bottom) {
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}
inline int RectRight(const QRect& r) { return r.x() + r.width(); }
inline int RectBottom(const QRect& r) { return r.y() + r.height(); }
inline bool RectContains(const QRect& r, QPoint p) {
    return p.x() >= r.x() && p.x() < RectRight(r) && p.y() >= r.y() && p.y() < RectBottom(r);
}
