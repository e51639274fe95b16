// Dimension records split into strokes (kind 201), arcs, circles, arrow heads and stroke texts.
// Sizes are multiples of H, the record's text height taken positive.

#include "cad/model/VecCAD.h"

#include <cmath>
#include <optional>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/VecTextWidth.h"
#include "foundation/DoubleTools.h"

namespace {

// One step above the double nearest pi/2, as the dimensions were always drawn with.
constexpr double kDimsHalfPi = 1.570796326794897;

tKoord Plus(const tKoord& p, const tKoord& d, double f) { return {p.X + f * d.X, p.Y + f * d.Y}; }
tKoord Mid(const tKoord& a, const tKoord& b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }
// Compares each axis on its own with a tolerance of 1e-5, so it accepts a small square around a
// point, not a circle.
bool Same(const tKoord& a, const tKoord& b) {
    return std::fabs(a.X - b.X) < 1e-5 && std::fabs(a.Y - b.Y) < 1e-5;
}

QString DimText(const tCadExtraEnt& x) {
    QString t;
    GetDimensionText(x, t);
    return t;
}

}  // namespace

// Moves P by u along the direction a and by v along the direction a quarter turn further. With a =
// pi/2, u = 1 moves P by (0, 1) and v = 1 moves it by (-1, 0). Callers pass the negated text
// angle, because text angles turn the other way.
void tVecCAD::OffsetInFrame(tKoord& P, double u, double v, double a) {
    const double c = std::cos(a), s = std::sin(a);
    P = tKoord{P.X + u * c - v * s, P.Y + u * s + v * c};
}

void tVecCAD::Stroke(const tCadExtraEnt& x, const tKoord& a, const tKoord& b) {
    AddSimple(CAD_DIMSTROKE, x.pat, x.col, x.mark != 0, a, b);
}

// Draws the mark at one end of a dimension line. Circles use neither angle, arrows use arrowAngle
// and arrowSize, and slashes use sigma. An art without a case of its own draws nothing.
void tVecCAD::EndSymbol(const tCadExtraEnt& x, const tKoord& E, double arrowAngle, double sigma,
                        double arrowSize) {
    const double H = std::fabs(x.bemf_h);
    switch (x.bemart) {
        case bm_Kreise:
            AddCircle(E, x.col, H * x.info.f_radius, x.pat, x.mark != 0);
            break;
        case bm_Pfeile:
            EmitArrow(CAD_DIMSTROKE, x.pat, E.X, E.Y, arrowAngle, arrowSize, x.col, x.mark != 0);
            break;
        case bm_Linien: {
            const double l = x.info.f_schraegelinie * H / 2;
            // Here sigma is measured from the Y axis, so the sine gives X and the cosine Y. The
            // stroke reaches l to both sides of E, which makes its whole length f_schraegelinie *
            // H.
            const tKoord d{std::sin(sigma), std::cos(sigma)};
            Stroke(x, Plus(E, d, -l), Plus(E, d, l));
            break;
        }
        default:
            break;
    }
}

// Draws the main text at P and the tolerances right behind it. A caller that has already split the
// text to measure it passes the fields in given, which saves splitting it again.
void tVecCAD::AddDimText(const tCadExtraEnt& x, const tKoord& P, double W, double Hc, double phi,
                         const tDimTextFields* given) {
    // Holds the fields when none were given; it must outlive the references to main, upper and
    // lower taken below.
    std::optional<tDimTextFields> own;
    const tDimTextFields& fields = given != nullptr ? *given : own.emplace(DimText(x));
    const QString &main = fields.main, &upper = fields.upper, &lower = fields.lower;
    const uint8_t c = x.SonderColText != 0 ? x.SonderColText : x.col;
    const char font = x.bemcharset;
    // The main text's width places the tolerances; a bad letter is reported as ever.
    const double Wm = upper.isEmpty() && IsVecFontLetter(font)
                          ? 0.0
                          : GetStrokeTextWidth(main, x.bemstyle, font, true) * W;
    auto text = [&](const QString& t, const tKoord& at, double w, double h) {
        AddText(false, _left, x.mark, c, x.pat, x.bemstyle, font, t, _bottom, phi, w, h, at.Y,
                at.X);
    };
    text(main, P, W, Hc);
    // An empty upper tolerance ends the drawing here, even when a lower one is present.
    if (upper.isEmpty()) return;
    const double Ht = Hc * x.info.tol_faktor, Wt = W * x.info.tol_faktor;
    tKoord Q = P;
    // Equal tolerances share one text with a plus-minus sign on the base line of the main text.
    if (upper == lower) {
        OffsetInFrame(Q, Wm, 0, -phi);
        text(QChar(0x00B1) + upper, Q, Wt, Ht);
    } else {
        // Lifts the upper tolerance until its top is level with the main text's. With Hc = 2.5 and
        // tol_faktor = 0.5, Ht is 1.25 and the lift is 1.25 too.
        OffsetInFrame(Q, Wm, Hc - Ht, -phi);
        text(QLatin1Char('+') + upper, Q, Wt, Ht);
        // Starts again from P, since Q already carries the upper tolerance's offset; the lower one
        // stands on the base line.
        Q = P;
        OffsetInFrame(Q, Wm, 0, -phi);
        text(QLatin1Char('-') + lower, Q, Wt, Ht);
    }
}

// Lays out a linear dimension in a fixed order: extension lines, end symbols, line parts, texts.
// The switch on modus decides the text point T, the line parts L1a-L1b and L2a-L2b, and whether
// full joins them, before any symbol is drawn. Tests address the strokes by their position, so the
// order matters.
void tVecCAD::AddLinearDim(const tCadExtraEnt& x) {
    const tKoord lin1 = x.lin1, lin2 = x.lin2, lin1b = x.lin1b, lin2b = x.lin2b;
    tKoord P1 = lin1b, P2 = lin2b;
    bool s1 = x.info.not_p1 != 0, s2 = x.info.not_p3 != 0;
    // Swaps the line ends together with their suppression flags. The extension lines below keep
    // lin1 and lin2 but test the swapped flags.
    if (x.swap56) {
        std::swap(P1, P2);
        std::swap(s1, s2);
    }
    const double H = std::fabs(x.bemf_h);
    const bool arrows = x.bemart == bm_Pfeile;
    // The length that an end symbol and its piece of line need at each end, used to decide whether
    // the text has room.
    const double A = x.bemart == bm_Ohne ? 0.0 : (1 + x.info.f_pfeil_linie) * H;
    const double G = 0.05 * H;
    const double theta = x.bemwinkel;
    // The angle is measured from the Y axis: bemwinkel = -pi/2 gives the direction (-1, 0).
    const tKoord d{std::sin(theta), std::cos(theta)};
    const double breite = x.mass_breite, abstand = x.abstand;
    const bool durch = x.info.mass_linie_durch != 0;

    tKoord Q1 = lin1b, Q2 = lin2b;
    // Lets the extension lines run H/2 past the dimension line.
    ExtendSegment(lin2, Q2, H / 2);
    ExtendSegment(lin1, Q1, H / 2);
    tKoord S1 = lin1, S2 = lin2;
    const double K = x.AbstandBezugskante;
    if (std::fabs(K) >= 1e-5) {
        const double l1 = KoordDistance(lin1b, lin1), l2 = KoordDistance(lin2b, lin2);
        // Starts the extension line K away from the measured point, unless the line is no longer
        // than K. For a line of length 5, K = 3 leaves a stroke of 2, while K = 6 leaves the whole
        // line. For a positive K the test also keeps the divisor above zero.
        if (l1 > K) S1 = Plus(lin1, tKoord{lin1b.X - lin1.X, lin1b.Y - lin1.Y}, K / l1);
        if (l2 > K) S2 = Plus(lin2, tKoord{lin2b.X - lin2.X, lin2b.Y - lin2.Y}, K / l2);
    }
    if (!s2) Stroke(x, S2, Q2);
    if (!s1) Stroke(x, S1, Q1);
    CheckFpuState();

    tKoord L1a, L1b, L2a, L2b;
    if (arrows) {
        // An arrow takes up the first H from the end, so its line part starts behind it; without
        // arrows the part starts at the end itself.
        L1a = Plus(P1, d, H);
        L1b = Plus(P1, d, H * x.info.f_pfeil_linie_au);
        L2a = Plus(P2, d, -H);
        L2b = Plus(P2, d, -H * x.info.f_pfeil_linie_au);
    } else {
        L1a = P1;
        L1b = Plus(P1, d, H);
        L2a = P2;
        L2b = Plus(P2, d, -H);
    }
    double alpha1 = theta, alpha2 = theta + kPi;
    bool full = false;
    double fac = 1;

    float w = float(x.bemf_b), h = float(x.bemf_h);
    // The quarter turn brings the angle from the Y axis to the X axis: bemwinkel = -pi/2 gives
    // practically 0, an upright text.
    double phi = x.bemwinkel + kDimsHalfPi + x.bemtextverdrehung;
    AdjustTextForView(w, h, phi, OriginAtTop, x.SichtVonLinks != 0, ViewRotation);
    QString text, miText, isText;  // the text measured and drawn, and its tagged parts
    GetDimensionText(x, text, miText, isText);
    const tDimTextFields fields(text);
    const double W =
        GetDimTextWidth(fields, x.bemstyle, x.bemcharset, x.info.tol_faktor) * std::fabs(x.bemf_b);
    tKoord T = x.bemp;
    const tKoord e{W * d.X, W * d.Y};
    if (x.modus != 1) {
        // Makes the part on the text's side reach W from its end, so that it runs along under the
        // text.
        if (x.modus == 0) L1b = Plus(P1, e, 1);
        if (x.modus == 2) L2b = Plus(P2, e, -1);
    }
    const double across = OriginAtTop ? -H / 4 : H / 4;
    switch (x.modus) {
        case 1: {
            // True when the text has no room between the ends. With circles, H = 2.5 and
            // f_pfeil_linie = 0, A is 2.5 and G 0.125; a breite of 5 then needs 10.25, so abstand
            // 10 is too short and 10.3 is enough.
            if (2 * (G + A) + breite >= abstand) {
                T = Mid(P1, P2);
                if (arrows) {
                    L1b = Plus(P1, d, 1.5 * H);
                    L2b = Plus(P2, d, -1.5 * H);
                } else {
                    // Drops both line parts. The extension lines are already drawn and the end
                    // symbols test the record's own flags, so neither is affected.
                    s1 = s2 = true;
                }
            } else {
                const tKoord bemp = x.bemp;
                // Keeps the text at bemp unless it would come too near to one of the ends; then it
                // goes to the middle.
                if (A + G + W / 2 > KoordDistance(P1, bemp) ||
                    A + G + W / 2 > KoordDistance(P2, bemp))
                    T = Mid(P1, P2);
                // Coinciding ends give no direction, so X stands in and the division by zero is
                // avoided.
                tKoord u{1, 0};
                const double len = KoordDistance(P1, P2);
                if (len > 0) u = tKoord{(P2.X - P1.X) / len, (P2.Y - P1.Y) / len};
                L1a = arrows ? Plus(P1, u, H) : P1;
                // Stops 0.525 W from the text's centre, which is half the text and a gap of W/40.
                // With the centre at 5 and W = 4, the parts end at 7.1 and 2.9.
                L1b = Plus(P1, u, KoordDistance(T, P1) - 0.525 * W);
                L2a = arrows ? Plus(P2, u, -H) : P2;
                L2b = Plus(P2, u, -(KoordDistance(T, P2) - 0.525 * W));
                // Turns both arrows round, as the line now lies between them.
                alpha1 = theta + kPi;
                alpha2 = theta;
            }
            if (durch) {
                if (abstand + 0.01 > breite) {
                    full = true;
                    if (!arrows) {
                        // Without arrows both parts shrink to their ends, and the joining stroke
                        // alone covers the whole dimension.
                        L1a = L1b = P1;
                        L2a = L2b = P2;
                    }
                } else {
                    // The text is wider than the dimension: the line is drawn at once from end to
                    // end, and fac = 4 lifts the text from H/4 to H above it.
                    Stroke(x, lin1b, lin2b);
                    fac = 4;
                }
            }
            // Texts are anchored at their bottom, so -H/2 centres the text on the gap in the line.
            // Over a drawn line, or with a tagged part to go below, it stands above instead.
            double v = (durch || !isText.isEmpty()) ? H * fac / 4 : -H / 2;
            if (OriginAtTop) v = -v;
            OffsetInFrame(T, -W / 2, v, -phi);
            break;
        }
        case 0:
            if (x.info.mass_pfeil_au) L1b = Plus(Plus(P1, e, 1.5), d, breite);
            T = Mid(L1a, L1b);
            if (durch) Stroke(x, lin1b, lin2b);
            OffsetInFrame(T, -W / 2, across, -phi);
            break;
        case 2:
            if (x.info.mass_pfeil_au) L2b = Plus(Plus(P2, e, -1.5), d, -breite);
            T = Mid(L2a, L2b);
            if (durch) Stroke(x, lin1b, lin2b);
            OffsetInFrame(T, -W / 2, across, -phi);
            break;
        case 10:
        case 11:
        case 12:
        case 13:
            // These modes leave the text at bemp without any shift; just the line between the
            // parts depends on durch.
            full = durch;
            break;
        default:
            break;
    }

    switch (x.bemart) {
        case bm_Kreise:
            EndSymbol(x, P1, 0, 0, H);
            EndSymbol(x, P2, 0, 0, H);
            break;
        case bm_Pfeile:
            // The subtraction turns an angle from the Y axis into one from the X axis. For
            // bemwinkel = -pi/2 and unturned arrows, P1 gets pi and P2 gets 0.
            if (!x.info.not_p1) EndSymbol(x, P1, kDimsHalfPi - alpha1, 0, H);
            if (!x.info.not_p3) EndSymbol(x, P2, kDimsHalfPi - alpha2, 0, H);
            break;
        case bm_Linien: {
            double sigma = x.bemwinkel + 2.3561944901923453;
            if (OriginAtTop) sigma = -sigma;
            EndSymbol(x, P1, 0, sigma, H);
            EndSymbol(x, P2, 0, sigma, H);
            break;
        }
        default:
            break;
    }

    if (full) {
        Stroke(x, L1a, L1b);
        Stroke(x, L2a, L2b);
        Stroke(x, L1b, L2b);
    } else {
        if (!s1) Stroke(x, L1a, L1b);
        if (!s2) Stroke(x, L2a, L2b);
    }

    AddDimText(x, T, w, h, phi, &fields);
    // Tagged parts take the record's own colour, whereas AddDimText prefers SonderColText when it
    // is set.
    auto tagged = [&](const QString& t, const tKoord& at) {
        AddText(false, _left, x.mark, x.col, x.pat, x.bemstyle, x.bemcharset, t, _bottom, phi, w, h,
                at.Y, at.X);
    };
    double drawnAcross = 0;
    if (!isText.isEmpty()) {
        const double Wi = GetStrokeTextWidth(isText, x.bemstyle, x.bemcharset, true) * w;
        // Offsets count from T, the base point of the main text. With the origin at the bottom and
        // fac = 1, T is H/4 above the line and this text's base 1.25 H below it, so both texts
        // keep H/4 from the line.
        const double vi = OriginAtTop ? H - H * fac / 4 : -(H * fac / 2 + H);
        tKoord at = T;
        OffsetInFrame(at, W / 2 - Wi / 2, vi, -phi);
        tagged(isText, at);
        drawnAcross = vi;
    }
    if (!miText.isEmpty()) {
        const double Wm = GetStrokeTextWidth(miText, x.bemstyle, x.bemcharset, true) * w;
        double vm = durch ? -(H * fac / 2 + H) : -(H + H / 4);
        if (OriginAtTop) vm = durch ? H * fac / 2 + H : H / 4 + H;
        tKoord at = T;
        // Adding drawnAcross puts this text beyond the first tagged one when there is one;
        // otherwise it counts from the main text.
        OffsetInFrame(at, W / 2 - Wm / 2, drawnAcross + vm, -phi);
        tagged(miText, at);
    }
    CheckFpuState();
}

// Draws a leader along the ray at angle beta with the text centred on it. Bit 128 of flagge puts
// the leader inside the circle. An inside diameter has a symbol at both ends and a line between
// them; an outside one is drawn like a radius.
void tVecCAD::AddRadiusDim(const tCadExtraEnt& x) {
    const tKoord centre = x.bemp, E = x.lin1;
    const double R = x.bemradius, beta = x.bemwinkel;
    const tKoord cs{std::cos(beta), std::sin(beta)};
    const double H = std::fabs(x.bemf_h);
    const bool diameter = x.typ == EXTRA_DIADIM;
    const bool inside = (x.flagge & 128) != 0;
    const double k = inside ? -1.0 : 1.0;
    const bool arrows = x.bemart == bm_Pfeile;
    const bool twoEnds = diameter && inside;

    double r = R;
    if (arrows) r += k * H;
    tKoord A = Plus(centre, cs, twoEnds ? -r : r);
    // Without arrows, H is added after A is fixed, so the leader starts on the circle but ends
    // where it would with arrows. With R = 10, H = 2 and mass_breite = 6 outside, A is at 10 or,
    // with arrows, at 12, and B at 19.
    if (!arrows) r += k * H;
    r += k * (H / 2 + x.mass_breite);
    tKoord B = Plus(centre, cs, r);
    const tKoord opposite = Plus(centre, cs, -R);

    switch (x.bemart) {
        case bm_Pfeile:
            if (inside) {
                EndSymbol(x, E, beta + kPi, 0, H);
                // The opposite arrow keeps the angle of the first and is told apart by its
                // negative size.
                if (diameter) EndSymbol(x, opposite, beta + kPi, 0, -H);
            } else {
                EndSymbol(x, E, beta, 0, H);
            }
            break;
        case bm_Kreise:
        case bm_Linien: {
            const double sigma = 0.4712388980384691 - beta;
            EndSymbol(x, E, 0, sigma, H);
            if (twoEnds) EndSymbol(x, opposite, 0, sigma, H);
            break;
        }
        default:
            break;
    }
    CheckFpuState();
    // Replaces the leader computed above by the line across the circle, shortened by H at each end
    // when arrows stand there.
    if (twoEnds) {
        if (arrows) {
            A = Plus(centre, cs, -(R - H));
            B = Plus(centre, cs, R - H);
        } else {
            A = opposite;
            B = E;
        }
    }
    Stroke(x, A, B);

    float w = float(x.bemf_b), h = float(x.bemf_h);
    double phi = kTwoPi - beta;
    AdjustTextForView(w, h, phi, OriginAtTop, x.SichtVonLinks != 0, ViewRotation);
    tKoord T = Mid(A, B);
    const tDimTextFields fields(DimText(x));
    // Uses the width after the view adjustment, the same w the text is drawn with, so the shift by
    // half the text matches it.
    const double u = -GetDimTextWidth(fields, x.bemstyle, x.bemcharset, x.info.tol_faktor) * w / 2;
    const double v = OriginAtTop ? -std::fabs(h) / 4 : std::fabs(h) / 4;
    OffsetInFrame(T, u, v, -phi);
    AddDimText(x, T, w, h, phi, &fields);
    CheckFpuState();
}

// Draws an angular dimension around the vertex C with its arc through bemp. The legs' directions
// give the arc's ends, and bit 0 of flagge together with reflex decides whether the arrows lie
// inside the arc or outside it with tails of their own.
void tVecCAD::AddAngularDim(const tCadExtraEnt& x) {
    const tKoord C = x.lin1, bemp = x.bemp, leg1 = x.lin1b, leg2 = x.lin2;
    if (Same(C, bemp) || Same(C, leg1) || Same(C, leg2)) return;
    const double H = std::fabs(x.bemf_h);
    const double Rr = KoordDistance(bemp, C);
    // The arcsine below needs H / Rr of at most 1. Written with a negation, the test also turns
    // away a NaN. With H = 2, a radius of 1.9 draws nothing.
    if (!(H / Rr <= 1)) return;
    // Moves a leg's point along its ray to the arc's radius; the Same tests above keep the
    // distance l from being zero.
    auto onRay = [&](const tKoord& p) {
        const double l = KoordDistance(p, C);
        return tKoord{C.X + Rr * (p.X - C.X) / l, C.Y + Rr * (p.Y - C.Y) / l};
    };
    tKoord E1 = onRay(leg1), E2 = onRay(leg2);
    const bool reflex = x.bemwinkel > kPi;
    const bool bit0 = (x.flagge & 1) != 0;
    const bool outer = bit0 == reflex;
    // The angle that an arrow of length H takes up on the arc.
    const double q = std::asin(H / Rr);
    const double a1 = bit0 ? x.bemwin1 + kDimsHalfPi : x.bemwin1 - kDimsHalfPi;
    const double a2 = bit0 ? x.bemwin2 - kDimsHalfPi : x.bemwin2 + kDimsHalfPi;
    const bool checked = !reflex && !outer;
    if (checked) CheckFpuState();
    double phib = std::atan2(bemp.Y - C.Y, bemp.X - C.X);
    if (phib < 0) phib += kTwoPi;
    // Gives the shortest signed turn from bemp to a leg, across the jump at 2 pi too: win = 0.1
    // and phib = 6.2 give -6.1, which becomes about 0.18.
    auto legDelta = [&](double win) {
        const double delta = win - phib;
        double di = delta;
        if (std::fabs(delta + kTwoPi) < std::fabs(di)) di = delta + kTwoPi;
        if (std::fabs(delta - kTwoPi) < std::fabs(di)) di = delta - kTwoPi;
        return di;
    };
    double d1 = legDelta(x.bemwin1), d2 = legDelta(x.bemwin2);

    EndSymbol(x, E1, a1, 0.4712388980384691 - a1, H);
    EndSymbol(x, E2, a2, 0.4712388980384691 - a2, H);

    tKoord X1 = E1, X2 = E2;
    ExtendSegment(C, X1, H / 2);
    ExtendSegment(C, X2, H / 2);
    // Short ticks take precedence over IsArcMass when both are set. With Rr = 20 and H = 2, a tick
    // runs from 21 to 19.
    if (x.OhneCenterLines) {
        tKoord Y1 = E1, Y2 = E2;
        ExtendSegment(C, Y1, -H / 2);
        ExtendSegment(C, Y2, -H / 2);
        Stroke(x, X1, Y1);
        Stroke(x, X2, Y2);
    } else if (x.IsArcMass) {
        Stroke(x, leg1, X1);
        Stroke(x, leg2, X2);
    } else {
        Stroke(x, X1, C);
        Stroke(x, X2, C);
    }

    const tKoord tail1{H * std::cos(a1), H * std::sin(a1)};
    const bool innerArrows = !outer && x.bemart == bm_Pfeile;
    tKoord start = innerArrows ? Plus(E1, tail1, 1) : E1;
    double sweep;
    // The sign of the sweep leads from leg 1 to leg 2, and inner arrows shorten it by q at each
    // end. For a right angle with H / Rr = 0.1 the sweep is 0.2003 - 1.5708 = -1.3705.
    if (reflex)
        sweep = innerArrows ? x.bemwinkel - 2 * q : x.bemwinkel;
    else
        sweep = innerArrows ? 2 * q - x.bemwinkel : -x.bemwinkel;
    AddArc(x.col, x.pat, C, start, sweep, x.mark != 0);
    if (checked) CheckFpuState();

    if (outer) {
        // Lengthens the tail of the leg nearer to bemp so that it carries the text. With leg 2 at
        // 90 degrees, bemp at 110 and q near 5.7, the tail starts near 95.7 and turns about 14.3
        // plus half the text's angle, so it ends half a text beyond bemp.
        const double q2 = q - std::atan(x.mass_breite / (2 * Rr));
        E1 = Plus(E1, tail1, 1);
        E2 = Plus(E2, tKoord{H * std::cos(a2), H * std::sin(a2)}, 1);
        const double tail = std::atan(H / Rr);
        if (std::fabs(d1) < std::fabs(d2)) {
            d1 = d1 > 0 ? d1 - q2 : d1 + q2;
            AddArc(x.col, x.pat, C, E1, d1, x.mark != 0);
            // The far arrow gets a short tail of about its own length, turned the opposite way.
            AddArc(x.col, x.pat, C, E2, -SignOf(d1) * tail, x.mark != 0);
        } else {
            d2 = d2 > 0 ? d2 - q2 : d2 + q2;
            AddArc(x.col, x.pat, C, E2, d2, x.mark != 0);
            AddArc(x.col, x.pat, C, E1, -SignOf(d2) * tail, x.mark != 0);
        }
    }

    tKoord T{C.X + Rr * std::cos(phib), C.Y + Rr * std::sin(phib)};
    float w = float(x.bemf_b), h = float(x.bemf_h);
    // The text follows the tangent of the arc at bemp.
    double psi = -phib - kDimsHalfPi;
    AdjustTextForView(w, h, psi, OriginAtTop, x.SichtVonLinks != 0, ViewRotation);
    const tDimTextFields fields(DimText(x));
    const double u = -GetDimTextWidth(fields, x.bemstyle, x.bemcharset, x.info.tol_faktor) * w / 2;
    const double v = OriginAtTop ? -std::fabs(h) / 4 : std::fabs(h) / 4;
    OffsetInFrame(T, u, v, -psi);
    AddDimText(x, T, w, h, psi, &fields);
}
