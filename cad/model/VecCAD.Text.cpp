// Stroke text layout of the splitter: characters become text strokes (kind 203), bold strokes
// thick strokes (202) with join pieces at the corners, composed letters an extra circle or line.

#include "cad/model/VecCAD.h"

#include <cmath>
#include <cstring>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/VecTextWidth.h"

namespace {

// atan2 gives -pi to pi; adding 2 pi to the negative half turns -pi/2 into 3 pi/2. A zero vector
// gives 0.
double Angle02Pi(double dx, double dy) {
    double a = std::atan2(dy, dx);
    if (a < 0) a += kTwoPi;
    return a;
}

// RotateKoord's arithmetic, term for term (the same doubles), inline for the strokes.
inline void Turn(tKoord& p, double cx, double cy, double c, double s) {
    // A positive angle turns clockwise: with c = 0 and s = 1 the offset (1, 0) becomes (0, -1).
    // Both differences are taken before p is overwritten.
    const double dx = p.X - cx, dy = p.Y - cy;
    p = tKoord{cx + dx * c + dy * s, cy + dy * c - dx * s};
}

// How a composed character is drawn: the base letter, and an optional second letter or mark.
enum class Compose { None, UnderlineA, At, RingA, Ringa, SlashO, Slasho, ae, AE };

Compose ComposeOf(char16_t c) {
    switch (c) {
        case 0x00E0:
            return Compose::UnderlineA;
        case u'@':
            return Compose::At;
        // The forms the DOS letters take when read byte-wise through the Windows code page,
        // and the letters themselves as the DOS translation delivers them.
        case 0x008F:
        case 0x00C5:
            return Compose::RingA;
        case 0x2020:
        case 0x00E5:
            return Compose::Ringa;
        case 0x009D:
        case 0x00D8:
            return Compose::SlashO;
        case 0x203A:
        case 0x00F8:
            return Compose::Slasho;
        case 0x2018:
        case 0x00E6:
            return Compose::ae;
        case 0x2019:
        case 0x00C6:
            return Compose::AE;
        default:
            return Compose::None;
    }
}

}  // namespace

// Prepares one character's strokes, scales and angle, which NextStrokeEnds then uses up stroke by
// stroke. The counters are cleared first, so an early return for a missing font or glyph leaves
// nothing to draw. Height comes before width and y before x.
void tVecCAD::SetChar(char fontLetter, char16_t c, uint8_t style, uint8_t mark, uint8_t colour,
                      uint8_t pattern, double height, double width, double y, double x,
                      double angle) {
    fFontLetter = fontLetter;
    fStrokesLeft = 0;
    fUnderlinePending = 0;
    fGlyphCount = 0;
    tVecFontRegistry& reg = VecFontRegistry();
    // A font once made never changes: the characters of a text look it up once.
    if (fFont == nullptr || fFontOf != fontLetter) {
        if (!GetVecFont(reg, fontLetter)) return;
        fFont = reg.VecFonts(fontLetter);
        fFontOf = fontLetter;
        if (!fFont) return;
    }
    if (c > 255) return;
    fTextCol = colour;
    fTextPat = pattern;
    fTextMark = mark;
    fStyle = style;
    if (c == 0x009D) c = u'O';
    fChar = c;
    const int code = VecGlyphCode(c);
    if (code <= 0 || code > 255) return;
    // Strokes are numbered from 1 in the font's table: first 10 with count 4 means 10 to 13, and
    // 13 must not exceed GetSize.
    fFirstStroke = fNextStroke = fFont->FirstStroke[size_t(code)];
    fStrokesLeft = fGlyphCount = fFont->StrokeCount[size_t(code)];
    // A font array shorter than its table claims draws nothing rather than reading past it.
    if (fFirstStroke < 1 || fFirstStroke + fStrokesLeft - 1 > fFont->GetSize())
        fStrokesLeft = fGlyphCount = 0;
    fUnderlinePending = (style & 4) ? 1 : 0;
    if (fStrokesLeft + fUnderlinePending == 0) return;
    // One sine and cosine per text: its characters share the angle.
    if (std::memcmp(&angle, &fAngle, sizeof angle) != 0) {
        fSin = std::sin(angle);
        fCos = std::cos(angle);
        fAngle = angle;
    }
    fOriginX = x;
    fOriginY = y;
    fScaleX = GetGlyphWidthFactor(reg, fontLetter, c, style) * width / 100.0;
    fScaleY = height / 100.0;
}

// Scales a stroke from the grid to its place; the callers turn it about the character's origin
// afterwards. The 20 units added to x put grid x 0 at 0.8 right of the origin for a scale of 0.04.
inline void tVecCAD::StrokeEnds(const tGlyphStroke& stroke, bool flipY, tKoord& p0,
                                tKoord& p1) const {
    const double ys = flipY ? -fScaleY : fScaleY;
    double x0 = (stroke.x0 + 20) * fScaleX + fOriginX;
    double x1 = (stroke.x1 + 20) * fScaleX + fOriginX;
    if (fStyle & 2) {
        // A quarter of the height: grid y 100 at scale 0.1 shifts x by 2.5. The lean ignores flipY
        // but follows the sign of the x scale.
        const double slant = std::fabs(fScaleY) * (fScaleX < 0 ? -1.0 : 1.0) / 4.0;
        x0 += stroke.y0 * slant;
        x1 += stroke.y1 * slant;
    }
    p0 = tKoord{x0, fOriginY + stroke.y0 * ys};
    p1 = tKoord{x1, fOriginY + stroke.y1 * ys};
}

void tVecCAD::StrokeToLine(const tGlyphStroke& stroke, tCadRealEnt& out, bool flipY) const {
    tKoord p0, p1;
    StrokeEnds(stroke, flipY, p0, p1);
    out.p0 = p0;
    out.p1 = p1;
}

// Fills the notch where two thick strokes meet at an angle. joint is the shared end, other the far
// end of the current stroke, and neighbour the second stroke's number within the glyph, from 1,
// with 0 for none. The piece waits in JoinPiece until GetNextStroke fetches it.
void tVecCAD::AddJoin(const tKoord& joint, const tKoord& other, int neighbour, bool flipY) {
    if (neighbour < 1 || neighbour > fGlyphCount) return;
    tCadRealEnt n{};
    StrokeToLine(fFont->Stroke(fFirstStroke + neighbour - 1), n, flipY);
    tKoord a = n.p0, b = n.p1;
    Turn(a, fOriginX, fOriginY, fCos, fSin);
    Turn(b, fOriginX, fOriginY, fCos, fSin);
    // The neighbour starts at the joint.
    if (KoordDistance(b, joint) < KoordDistance(a, joint)) std::swap(a, b);
    const double a1 = Angle02Pi(other.X - joint.X, other.Y - joint.Y);
    const double a2 = Angle02Pi(b.X - a.X, b.Y - a.Y);
    const double delta = std::fabs(a2 - a1);
    if (std::fabs(delta - kPi) < 1e-5) return;
    double m = (a1 + a2) / 2;
    if (delta < kPi) {
        // Turns the bisector to the outer side of the corner. For a1 = 0 and a2 = pi/2, m goes
        // from pi/4 to 5 pi/4; with delta above pi the mean already points outwards.
        m += kPi;
        if (m > kTwoPi) m -= kTwoPi;
    }
    // Directions to the outer corners of the two stroke ends, each at right angles to its stroke.
    // In the same example b1 = pi and b2 = 3 pi/2; h is half the stroke thickness.
    const double b1 = m + (delta - kPi) / 2, b2 = m - (delta - kPi) / 2;
    const double h = std::fabs(100.0 * fScaleY / 18.0);
    const tKoord P1{joint.X + h * std::cos(b1), joint.Y + h * std::sin(b1)};
    const tKoord P2{joint.X + h * std::cos(b2), joint.Y + h * std::sin(b2)};
    tCadRealEnt piece{};
    piece.typ = CAD_THICKSTROKE;
    piece.pat = 3;
    piece.col = fTextCol;
    piece.p0 = P1;
    piece.winkel = -Angle02Pi(P2.X - P1.X, P2.Y - P1.Y);
    const double len = KoordDistance(P1, P2);
    // Distance from the joint to the line P1-P2, as the height of an isosceles triangle with sides
    // h. max catches a rounding error below zero; the sign then puts the piece on the joint's side
    // of that line.
    double wid = std::sqrt(std::max(0.0, h * h - (len / 2) * (len / 2)));
    if (delta < kPi) wid = -wid;
    piece.p1 = tKoord{len, wid};
    // A stroke makes at most two pieces, one for each end, and GetNextStroke clears both slots
    // before the next stroke, so two are enough.
    if (JoinPiece[0].typ != CAD_THICKSTROKE)
        JoinPiece[0] = piece;
    else
        JoinPiece[1] = piece;
}

inline bool tVecCAD::NextStrokeEnds(bool flipY, tKoord& p0, tKoord& p1, int& prev, int& next) {
    if (fStrokesLeft + fUnderlinePending == 0) return false;
    if (fUnderlinePending == 1) {
        // 20 grid units below the base line and 120 long: with width 4 and height 10 it lies at -2
        // and is 4.8 long. The zeros for prev and next keep bold underlines free of joins.
        const double y = fOriginY + (flipY ? 20.0 : -20.0) * fScaleY;
        p0 = tKoord{fOriginX, y};
        p1 = tKoord{fOriginX + 120.0 * fScaleX, y};
        prev = next = 0;
        fUnderlinePending = 0;
    } else {
        const tGlyphStroke& s = fFont->Stroke(fNextStroke);
        StrokeEnds(s, flipY, p0, p1);
        prev = s.prev;
        next = s.next;
        ++fNextStroke;
        --fStrokesLeft;
    }
    Turn(p0, fOriginX, fOriginY, fCos, fSin);
    Turn(p1, fOriginX, fOriginY, fCos, fSin);
    return true;
}

// Returns join pieces waiting from the last bold stroke, slot 1 before slot 0, one per call, and
// only then the next stroke. With a pattern other than 3 the pieces are cleared without being
// returned. False means that strokes and pieces are used up.
bool tVecCAD::GetNextStroke(tCadRealEnt& out, bool flipY) {
    for (int slot : {1, 0}) {
        if (JoinPiece[slot].typ == CAD_THICKSTROKE) {
            out = JoinPiece[slot];
            JoinPiece[slot].typ = CAD_DELETED;
            if (fTextPat == 3) return true;
        }
    }
    for (;;) {
        int prev, next;
        tKoord p0, p1;
        if (!NextStrokeEnds(flipY, p0, p1, prev, next)) return false;
        std::memset(&out, 0, sizeof(out));
        out.typ = CAD_TEXTSTROKE;
        out.col = fTextCol;
        out.pat = fTextPat;
        out.mark = fTextMark;
        out.p0 = p0;
        out.p1 = p1;
        if (fStyle & 1) {
            const double dx = p1.X - p0.X, dy = p1.Y - p0.Y;
            const double L = std::sqrt(dx * dx + dy * dy);
            // Skips strokes without a length, which have no direction to divide by; written as a
            // negation so that a NaN length is skipped as well.
            if (!(L >= 1e-5)) continue;
            const double t = 100.0 * fScaleY / 9.0;
            out.typ = CAD_THICKSTROKE;
            out.winkel = -Angle02Pi(dx, dy);
            // A thick stroke keeps length and thickness in p1 instead of an end point. p0 moves
            // half the thickness to the left of the stroke's direction, so that the bar lies
            // centred on the stroke: along +x it moves up by t/2.
            out.p1 = tKoord{L, t};
            out.p0 = tKoord{p0.X - dy / L * t / 2, p0.Y + dx / L * t / 2};
            AddJoin(p0, p1, prev, flipY);
            AddJoin(p1, p0, next, flipY);
        }
        return true;
    }
}

void tVecCAD::DrawChar(char fontLetter, char16_t c, uint8_t style, uint8_t mark, uint8_t colour,
                       uint8_t pattern, double height, double width, double y, double x,
                       double angle) {
    SetChar(fontLetter, c, style, mark, colour, pattern, height, width, y, x, angle);
    // Also leaves out the underline: an underlined space has no glyph strokes and draws nothing.
    if (fGlyphCount == 0) return;
    if (!(fStyle & 1) && JoinPiece[0].typ != CAD_THICKSTROKE &&
        JoinPiece[1].typ != CAD_THICKSTROKE) {
        // Thin strokes have no join pieces: each is written once, in its place in the buffer.
        const int n = fStrokesLeft + fUnderlinePending;
        TQuorList& store = fEntBuffer->Store();
        store.AddUndefined(n);
        unsigned char* const* places = store.Records() + (store.Count() - n);
        for (int k = 0; k < n; ++k) {
            int prev, next;
            tKoord p0, p1;
            NextStrokeEnds(false, p0, p1, prev, next);
            tCadRealEnt& e = *reinterpret_cast<tCadRealEnt*>(places[k]);
            // The new records come uncleared, so the fields are written one by one, frei and ms
            // included.
            e.winkel = 0;
            e.typ = CAD_TEXTSTROKE;
            e.col = fTextCol;
            e.pat = fTextPat;
            e.mark = fTextMark;
            e.block = fBlockNr;
            e.layer = fLayer;
            e.frei = 0;
            e.ms = 0;
            e.p0 = p0;
            e.p1 = p1;
        }
        return;
    }
    tCadRealEnt e;
    while (GetNextStroke(e, false)) Append(e);
}

// Adds a text as a kept record, as its frame lines, or as strokes character by character. W is the
// length in character widths, so width * W is the real length. The start is shifted for the
// alignment in the unturned text, then turned about (x, y).
void tVecCAD::AddText(bool clearFirst, uint8_t hAlign, uint8_t mark, uint8_t colour,
                      uint8_t pattern, uint8_t style, char fontLetter, const QString& text,
                      uint8_t vAlign, double angle, double width, double height, double y,
                      double x) {
    if (clearFirst) BeginPiece();
    const double sn = std::sin(angle), cs = std::cos(angle);
    // Strokes from the left need no width (a bad letter is reported by measuring, as ever).
    const bool measure =
        !fStrokeTexts || hAlign == _center || hAlign == _right || !IsVecFontLetter(fontLetter);
    const double W = measure ? GetStrokeTextWidth(text, style, fontLetter, true) : 0.0;

    if (!fStrokeTexts) {
        tCadExtraEnt t;
        std::memset(&t, 0, sizeof(t));
        t.typ = EXTRA_TEXT;
        t.txtstr.Assign(text.toUtf8());
        t.col = colour;
        t.pat = pattern;
        t.mark = mark;
        t.txtstyle = style;
        t.txtcharset = fontLetter;
        t.txtf_h = float(height);
        t.txtf_b = float(width);
        t.txtwinkel = angle;
        t.txtspiegeln = 1;
        double px = x, py = y;
        if (hAlign == _center) px -= width * W / 2;
        if (hAlign == _right) px -= width * W;
        if (vAlign == _centerV) py -= height / 2;
        if (vAlign == _top) py -= height;
        RotateKoord(px, py, x, y, cs, sn);
        t.txtori = _left;
        if (fCentreTexts) {
            // Moves half the length along the base line, which runs downwards for an angle of
            // pi/2: a length of 8 then moves the point by (0, -4).
            px += width * W / 2 * cs;
            py -= width * W / 2 * sn;
            t.txtori = _center;
        }
        t.txtp = tKoord{px, py};
        if (TextFrameMode) {
            tKoord A, B, C, D;
            GetTextEntFrame(t, A, B, 0, C, D, false);
            AddSimple(CAD_LINE, pattern, colour, false, A, B);
            AddSimple(CAD_LINE, pattern, colour, false, B, C);
            AddSimple(CAD_LINE, pattern, colour, false, C, D);
        } else {
            PushExtraEnt(t);
        }
        UpdateState(0);
        return;
    }

    tVecFontRegistry& reg = VecFontRegistry();
    if (!GetVecFont(reg, fontLetter)) {
        UpdateState(0);
        return;
    }
    // The characters share the text's sine and cosine.
    fSin = sn;
    fCos = cs;
    fAngle = angle;
    double x0 = x, y0 = y;
    if (hAlign == _center) x0 -= width * W / 2;
    if (hAlign == _right) x0 -= width * W;
    if (vAlign == _centerV) y0 -= height / 2;
    if (vAlign == _top) y0 -= height;

    auto turned = [&](double px, double py) {
        tKoord p{px, py};
        Turn(p, x, y, cs, sn);
        return p;
    };
    auto circle = [&](double px, double py, double r) {
        AddCircle(turned(px, py), colour, r, pattern, mark != 0);
    };
    auto line = [&](double ax, double ay, double bx, double by) {
        AddSimple(CAD_LINE, pattern, colour, mark != 0, turned(ax, ay), turned(bx, by));
    };
    // Only the origin is turned about the text's point; DrawChar turns the strokes about that
    // origin by the same angle, which together equals one turn of the whole text.
    auto glyph = [&](char16_t g, double px, double py, double s, uint8_t st) {
        const tKoord p = turned(px, py);
        DrawChar(fontLetter, g, st, mark, colour, pattern, height * s, width * s, p.Y, p.X, angle);
    };

    const int n = int(text.size());
    double s = 1.0, r = 0.0;
    for (int i = 0; i < n;) {
        char16_t c = text[i].unicode();
        // A caret at the very end is no markup and is drawn. One caret raises the next character
        // by 0.4 of the height at size 0.6, two lower it by the same amount.
        if (c == u'^' && i < n - 1) {
            s = 0.6;
            r = 0.4 * height;
            c = text[++i].unicode();
            if (c == u'R') {
                s = 0.45;
                r = 0.55 * height;
                const char16_t after = i + 1 < n ? text[i + 1].unicode() : 0;
                const double w = GetGlyphWidthFactor(reg, fontLetter, after, style) * width * 0.45;
                // The ring sits round the small R, measured from the base line.
                circle(x0 + w / 2.1, y0 + 0.75 * height, w / 1.5);
            } else if (c == u'^' && i < n - 1) {
                r = -0.4 * height;
                c = text[++i].unicode();
                if (c == u'^') {
                    s = 1.0;
                    r = 0.0;
                    // i stays on the third caret, which is read again as a fresh start: in "^^^2"
                    // it raises the 2, and at the end of the text it is drawn.
                    continue;
                }
            }
        }
        const double px = x0, py = y0 + r;
        const double w = width, h = height;
        switch (ComposeOf(c)) {
            case Compose::UnderlineA:
                glyph(u'a', px, py, s, uint8_t(style | 4));
                break;
            case Compose::At:
                glyph(u'a', px + 0.3 * w * s, py + 0.2 * h * s, s * 0.5, style);
                circle(px + 0.5 * w * s, py + 0.4 * h * s, w * s / 2.3);
                break;
            case Compose::RingA:
                glyph(u'A', px, py, s, style);
                circle(px + 0.55 * w * s, py + 1.2 * h * s, w * s / 7);
                break;
            case Compose::Ringa:
                glyph(u'a', px, py, s, style);
                circle(px + 0.45 * w * s, py + 0.9 * h * s, w * s / 7);
                break;
            case Compose::SlashO:
                glyph(u'O', px, py, s, style);
                line(px + w / 4, py, px + w, py + h);
                break;
            case Compose::Slasho:
                glyph(u'o', px, py, s, style);
                line(px, py, px + 3 * w / 4, py + 3 * h / 4);
                break;
            case Compose::ae:
                glyph(u'a', px, py, s, style);
                glyph(u'e', px + w / 2, py, s, style);
                break;
            case Compose::AE:
                glyph(u'A', px, py, s, style);
                glyph(u'E', px + w / 2, py, s, style);
                break;
            case Compose::None:
                glyph(c, px, py, s, style);
                break;
        }
        const double adv = c == u'@' ? 1.0 : s;
        // i stands on the drawn character by now, past its carets. The width is that of the
        // character in the text, not of the letters composing it, and shrinks with s: "x^2" at
        // width 4 advances by 4 + 2.4.
        x0 += GetGlyphWidthFactor(reg, fontLetter, text[i].unicode(), style) * width * adv;
        s = 1.0;
        r = 0.0;
        ++i;
    }
    UpdateState(0);
}
