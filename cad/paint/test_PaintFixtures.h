/*
 * Fills CAD records field by field and hands them to a tCadArray, so that a test can state a
 * drawing in a few calls. Plain shapes go in through AddSimpleEnt as one tCadRealEnt; polygons,
 * texts and picture areas are first made as a tCadExtraEnt and then paired with a CAD_EXTRA record
 * by AddExtra. Point lists and picture bytes are handed to CadHandles, and the record keeps the
 * handle. The stream operators and PrintTo let GoogleTest show Qt strings as readable text.
 */
#pragma once
// Small drawings for the painter tests, built in memory: lines, arcs, circles, polygons with
// their point lists, texts and picture areas (the drawing owns what the records name).

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>

#include "cad/model/CAD.Definitions.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"

inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
inline std::ostream& operator<<(std::ostream& os, const QStringList& l) {
    return os << l.join(QLatin1Char('\n')).toStdString();
}
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
// GoogleTest prefers PrintTo to operator<< for the values of a failed check; the bar adds no line
// breaks to its report.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << l.join(QLatin1Char('|')).toStdString();
}

inline tCadRealEnt PLine(double x0, double y0, double x1, double y1, uint8_t pat = 3,
                         uint8_t col = 0) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_LINE, pat, col);
    e.p0 = tKoord{x0, y0};
    e.p1 = tKoord{x1, y1};
    return e;
}

inline void AddLine(tCadArray& ca, double x0, double y0, double x1, double y1, uint8_t pat = 3,
                    uint8_t col = 0) {
    ca.AddSimpleEnt(PLine(x0, y0, x1, y1, pat, col));
}

inline void AddCircle(tCadArray& ca, double x, double y, double r, uint8_t pat = 3) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_CIRCLE, pat, 0);
    e.p0 = tKoord{x, y};
    e.radius = r;
    ca.AddSimpleEnt(e);
}

// An arc from its centre, start point and swept angle (radians).
inline void AddArc(tCadArray& ca, double cx, double cy, double sx, double sy, double swept,
                   uint8_t pat = 3) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_ARC, pat, 0);
    e.p0 = tKoord{cx, cy};
    e.p1 = tKoord{sx, sy};
    e.winkel = swept;
    ca.AddSimpleEnt(e);
}

inline void InitExtra(tCadExtraEnt& ex, uint8_t typ) {
    // Clears the whole record first, so fields a maker does not set are zero; typ has to be set
    // after this.
    std::memset(&ex, 0, sizeof(ex));
    ex.typ = typ;
}

// A closed polygon; the list holds the corners after the start and the start again.
inline tCadExtraEnt MakePolygon(std::initializer_list<tKoord> pts, uint8_t col = 4) {
    tCadExtraEnt ex;
    InitExtra(ex, EXTRA_POLY);
    ex.col = col;
    auto list = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("POLY"));
    const tKoord* first = pts.begin();
    // The start is read without a check, so pts needs at least one point.
    ex.startp = *first;
    for (const tKoord* p = first + 1; p != pts.end(); ++p) {
        tPolyPoint r{};
        r.X = p->X;
        r.Y = p->Y;
        list->AddEnt(&r);
    }
    tPolyPoint close{};
    close.X = first->X;
    close.Y = first->Y;
    list->AddEnt(&close);
    // Counts the start in startp as well as the list: a triangle has 3 records in the list (two
    // corners and the closing start) and anzp 4.
    ex.anzp = int32_t(pts.size()) + 1;
    // Ownership of the list moves to the handle table here, so all points must have been added
    // before.
    ex.poly = CadHandles::Add(std::move(list));
    return ex;
}

inline void AddExtra(tCadArray& ca, tCadExtraEnt ex, uint8_t col, uint8_t layer = 0,
                     uint8_t pat = 3) {
    tCadRealEnt e;
    InitCadRealEnt(e, CAD_EXTRA, pat, col);
    e.layer = layer;
    // Overrides the colour the maker chose, such as MakePolygon's default 4, so that record and
    // extra agree.
    ex.col = col;
    ca.AddEnt(e, ex);
}

inline tCadExtraEnt MakeText(const char* text, double x, double y, double h, char charset = 'P',
                             double angle = 0) {
    tCadExtraEnt ex;
    InitExtra(ex, EXTRA_TEXT);
    ex.txtp = tKoord{x, y};
    ex.txtcharset = charset;
    ex.txtf_h = float(h);
    // Derived from the height at four fifths: h 10 gives 8.
    ex.txtf_b = float(h * 0.8);
    ex.txtstr = text;
    ex.txtwinkel = angle;
    return ex;
}

inline QByteArray EncodeImage(const QImage& image, const char* format) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An area of the kind holding the picture bytes, at (x, y) of size w x h.
inline tCadExtraEnt MakeArea(uint8_t bertyp, const QByteArray& bytes, double x, double y, double w,
                             double h, double angle = 0) {
    tCadExtraEnt ex;
    InitExtra(ex, EXTRA_AREA);
    ex.bertyp = TBereichTyp(bertyp);
    ex.berp = tKoord{x, y};
    ex.ber_b = float(w);
    ex.ber_h = float(h);
    ex.berwinkel = angle;
    ex.berblob = CadHandles::Add(std::make_unique<TMemoryStream>(bytes));
    ex.berblobsize = int32_t(bytes.size());
    return ex;
}
