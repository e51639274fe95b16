#pragma once
// Small shared types of the tree list: change flags, sets over small enumerations, alignments,
// display codes, font styles, colours, and rectangle helpers with exclusive right and bottom.

#include <QPoint>
#include <QRect>
#include <cstdint>
#include <initializer_list>

#include "platform/vcl/Controls.h"

// A set over an enumeration of at most 32 values (bit n = value n).
template <class E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> values) {
        for (E v : values) fBits |= Bit(v);
    }
    static constexpr TEnumSet FromBits(uint32_t bits) {
        TEnumSet s;
        s.fBits = bits;
        return s;
    }
    constexpr bool Contains(E v) const { return (fBits & Bit(v)) != 0; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr uint32_t Bits() const { return fBits; }
    constexpr TEnumSet& Include(E v) {
        fBits |= Bit(v);
        return *this;
    }
    constexpr TEnumSet& Exclude(E v) {
        fBits &= ~Bit(v);
        return *this;
    }
    constexpr bool Intersects(TEnumSet o) const { return (fBits & o.fBits) != 0; }
    constexpr TEnumSet operator|(TEnumSet o) const { return FromBits(fBits | o.fBits); }
    constexpr TEnumSet operator&(TEnumSet o) const { return FromBits(fBits & o.fBits); }
    constexpr TEnumSet& operator|=(TEnumSet o) {
        fBits |= o.fBits;
        return *this;
    }
    constexpr bool operator==(const TEnumSet&) const = default;

private:
    static constexpr uint32_t Bit(E v) { return uint32_t(1) << unsigned(v); }
    uint32_t fBits = 0;
};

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

enum class TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum class TShiftStateFlag : uint8_t {
    ssShift,
    ssAlt,
    ssCtrl,
    ssLeft,
    ssRight,
    ssMiddle,
    ssDouble
};
using TShiftState = TEnumSet<TShiftStateFlag>;

// Colours of the list beside those of the class library (TColor is 0x00BBGGRR; a high byte of
// 0xFF names a system colour by its index).
constexpr TColor clNone = TColor(0x1FFFFFFF);
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clInactiveCaption = TColor(0xFF000003);
constexpr TColor clHighlight = TColor(0xFF00000D);
constexpr TColor clHighlightText = TColor(0xFF00000E);
constexpr TColor clInactiveCaptionText = TColor(0xFF000013);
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
