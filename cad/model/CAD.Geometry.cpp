/*
 * Computes plane geometry for the CAD model: crossings of lines, circles and arcs, bounding boxes,
 * corner joins, fillets and offsets. The larger routines are chains of the small ones:
 * IntersectArcLineTol takes the circle crossings and filters them by the arc's angle range, and
 * FilletCorner orders the ends, crosses the lines and projects trial centres. Where an arc is
 * given by centre, point and signed sweep, a positive sweep runs clockwise from that point.
 */
#include "cad/model/CAD.Geometry.h"

#include <algorithm>
#include <cmath>

#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.Routines.h"
#include "foundation/DoubleTools.h"

namespace {

constexpr double kZero = 1e-5;

double Sqr(double v) { return v * v; }

void AddToBox(double x, double y, double& minX, double& minY, double& maxX, double& maxY) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

// The axis points of the circle whose directions fall in [a1, a2] (or shifted by 2π).
void AddAxisPoints(const tKoord& c, double r, double a1, double a2, double& minX, double& minY,
                   double& maxX, double& maxY) {
    static constexpr double kDirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; ++k) {
        const double theta = k * M_PI / 2.0;
        // The directions run from 0 to 3π/2, so the second test catches arcs that pass the +X
        // axis: for 315° to 405°, 0° fails but 360° lies inside. The callers raise a negative
        // first angle by 2π beforehand.
        if ((a1 <= theta && theta <= a2) || (a1 <= theta + kTwoPi && theta + kTwoPi <= a2))
            AddToBox(c.X + r * kDirs[k][0], c.Y + r * kDirs[k][1], minX, minY, maxX, maxY);
    }
}

}  // namespace

// Dividing the smaller component by the larger keeps the quotient at most 1. That gives a
// first-quadrant angle, which the signs then move: (-1, -1) goes from 45° to -135° and, after the
// degree step, to 225°.
double DirectionAngleCCW(double dx, double dy) {
    if (std::fabs(dx) + std::fabs(dy) == 0.0) return 0.0;
    const double ax = std::fabs(dx), ay = std::fabs(dy);
    double a = ax >= ay ? std::atan(ay / ax) : M_PI / 2.0 - std::atan(ax / ay);
    if (dx < 0 && dy < 0)
        a = a - M_PI;
    else if (dx < 0)
        a = M_PI - a;
    else if (dy < 0)
        a = -a;
    double deg = a * 180.0 / M_PI;
    if (deg < 0)
        deg += 360.0;
    else if (deg > 360.0)
        deg -= 360.0;
    return deg * kDegToRad;
}

bool IsParamOnSegment(double t) { return t >= -1e-4 && t <= 1.0001; }

bool IsParamAtSegmentEnd(double t) { return std::fabs(t) < 1e-4 || std::fabs(t - 1.0) < 1e-4; }

// P is not projected, so for a point off the line the answer reflects one coordinate. The -1 for
// coinciding ends fails IsParamOnSegment.
double GetSegmentParam(const tKoord& P, const tKoord& A, const tKoord& B) {
    if (std::fabs(B.X - A.X) >= kZero) return (P.X - A.X) / (B.X - A.X);
    if (std::fabs(B.Y - A.Y) >= kZero) return (P.Y - A.Y) / (B.Y - A.Y);
    return -1.0;
}

tKoord InterpolateKoord(const tKoord& A, const tKoord& B, double t) {
    return {A.X + (B.X - A.X) * t, A.Y + (B.Y - A.Y) * t};
}

bool IsInSegmentBox(const tKoord& P, const tKoord& A, const tKoord& B) {
    return P.X >= std::min(A.X, B.X) - kZero && P.X <= std::max(A.X, B.X) + kZero &&
           P.Y >= std::min(A.Y, B.Y) - kZero && P.Y <= std::max(A.Y, B.Y) + kZero;
}

bool IntersectLines(const tKoord& A, const tKoord& B, const tKoord& C, const tKoord& D,
                    bool checkAxisOverlap, tKoord& X) {
    const double d1x = B.X - A.X, d1y = B.Y - A.Y, d2x = D.X - C.X, d2y = D.Y - C.Y;
    if (checkAxisOverlap) {
        if ((std::fabs(d1x) < kZero && std::fabs(d2x) < kZero && std::fabs(A.X - C.X) < kZero) ||
            (std::fabs(d1y) < kZero && std::fabs(d2y) < kZero && std::fabs(A.Y - C.Y) < kZero)) {
            X = A;
            return true;
        }
    }
    const double den = d1x * d2y - d1y * d2x;
    // den is not scaled by the lengths, so short segments count as parallel sooner than long ones
    // at the same angle.
    if (!(std::fabs(den) > 0.001)) return false;
    // For (0, 0)→(1, 1) and (0, 2)→(2, 0), den = -4, m1 = 0 and m2 = 4, which gives the crossing
    // (1, 1).
    const double m1 = A.Y * B.X - B.Y * A.X, m2 = C.Y * D.X - D.Y * C.X;
    X.X = (m1 * d2x - m2 * d1x) / den;
    X.Y = (m1 * d2y - m2 * d1y) / den;
    return true;
}

bool ProjectKoordOnLine(const tKoord& P, tKoord& L1, const tKoord& L2) {
    const double dx = L2.X - L1.X, dy = L2.Y - L1.Y;
    const double len2 = dx * dx + dy * dy;
    // The limit applies to the squared length, so lines shorter than about 0.0032 count as
    // degenerate.
    if (!(len2 >= kZero)) return false;
    const double t = ((P.X - L1.X) * dx + (P.Y - L1.Y) * dy) / len2;
    L1 = {L1.X + dx * t, L1.Y + dy * t};
    return true;
}

// A negative delta shortens, and one below -len carries B past A. With A (0, 0), B (3, 4) and
// delta 5 the factor is 2 and B becomes (6, 8).
void ExtendSegment(const tKoord& A, tKoord& B, double delta) {
    if (std::fabs(B.X - A.X) < kZero && std::fabs(B.Y - A.Y) < kZero) return;
    const double len = std::hypot(B.X - A.X, B.Y - A.Y);
    const double f = (len + delta) / len;
    B = {A.X + (B.X - A.X) * f, A.Y + (B.Y - A.Y) * f};
}

void OffsetLine(const tPLine& src, tPLine& dst, double dist) {
    dst = src;
    if (dist == 0.0) return;
    // Copies, so that the steps below still read the original ends when src and dst are the same
    // object.
    const tKoord p0 = src.p0;
    const tKoord p1 = src.p1;
    if (std::fabs(p0.X - p1.X) < kZero) {
        const double d = p1.Y < p0.Y ? -dist : dist;
        dst.p0.X -= d;
        dst.p1.X -= d;
        return;
    }
    if (std::fabs(p0.Y - p1.Y) < kZero) {
        const double d = p1.X < p0.X ? -dist : dist;
        dst.p0.Y += d;
        dst.p1.Y += d;
        return;
    }
    // (nx, ny) is the direction turned left by 90°. For (0, 0)→(3, 4) and dist 5 it is (-4, 3)
    // with length 5, so both ends move by (-4, 3). A line shorter than 0.001 stays as copied.
    const double nx = -(p1.Y - p0.Y), ny = p1.X - p0.X;
    const double len = std::hypot(nx, ny);
    if (!(len >= 0.001)) return;
    const double fx = nx * dist / len, fy = ny * dist / len;
    dst.p0 = tKoord{p0.X + fx, p0.Y + fy};
    dst.p1 = tKoord{p1.X + fx, p1.Y + fy};
    CheckFpuState();
}

int IntersectCircleLine(const tKoord& centre, const tKoord& P1, const tKoord& P2,
                        tCrossPoint* crossings, bool restrictToSegment, double radius) {
    if (std::fabs(P1.X - P2.X) < kZero && std::fabs(P1.Y - P2.Y) < kZero) return 0;
    const double cx = centre.X, cy = centre.Y, r2 = radius * radius;
    const double u = P1.X - P2.X, w = P1.Y - P2.Y, v = P1.X * P2.Y - P2.X * P1.Y;
    const double D = u * u + w * w;
    // A equals r2 · D - (v + w · cx - u · cy)², which is negative when the line misses the circle.
    // For centre (0, 0), radius 5 and the line (-10, 3)→(10, 3), A = 10000 - 3600 = 6400 and the
    // crossings are (-4, 3) and (4, 3).
    double A = w * (w * (r2 - cx * cx) - 2.0 * cx * v) - v * v +
               u * (2.0 * cy * (v + w * cx) + u * (r2 - cy * cy));
    if (!(A >= -0.001)) return 0;
    if (std::fabs(D) < kZero || (std::fabs(u) < kZero && std::fabs(w) < kZero)) return 0;
    if (A < 0) A = 0;
    const double root = std::sqrt(A);
    tCrossPoint& c1 = crossings[0];
    tCrossPoint& c2 = crossings[1];
    // Solving first for the coordinate with the larger extent keeps the division by w or u away
    // from zero.
    if (std::fabs(u) <= std::fabs(w)) {
        const double y0 = (cy * w * w + u * (v + w * cx)) / D, s = w * root / D;
        c1.Y = y0 + s;
        c2.Y = y0 - s;
        c1.X = (u * c1.Y - v) / w;
        c2.X = (u * c2.Y - v) / w;
    } else {
        const double x0 = (cx * u * u + w * (u * cy - v)) / D, s = u * root / D;
        c1.X = x0 + s;
        c2.X = x0 - s;
        c1.Y = (v + w * c1.X) / u;
        c2.Y = (v + w * c2.X) / u;
    }
    c1.Angle = DirectionAngleCCW(c1.X - cx, c1.Y - cy);
    c2.Angle = DirectionAngleCCW(c2.X - cx, c2.Y - cy);
    if (!restrictToSegment) return 2;
    const bool in1 = IsInSegmentBox({c1.X, c1.Y}, P1, P2);
    const bool in2 = IsInSegmentBox({c2.X, c2.Y}, P1, P2);
    // A single valid crossing must stand in crossings[0], because the returned count covers the
    // leading elements.
    if (!in1 && in2) {
        const double spare = c1.Spare;
        c1 = c2;
        c1.Spare = spare;
    }
    return int(in1) + int(in2);
}

// endAngle may exceed 2π. With P at 30° a sweep of +90° gives 300° to 390°, and -90° gives 30° to
// 120°.
void GetArcAngleRange(const tKoord& centre, const tKoord& P, double& startAngle, double& endAngle,
                      double sweep) {
    const double a0 = DirectionAngleCCW(P.X - centre.X, P.Y - centre.Y);
    startAngle = sweep >= 0 ? a0 - sweep : a0;
    if (startAngle < 0) startAngle += kTwoPi;
    endAngle = startAngle + std::fabs(sweep);
}

// The retries by a full turn are needed because ranges can reach past 2π: for 300° to 390° a
// crossing at 10° fails, 370° passes, and angle stays at 370°.
bool IsAngleInRange(double& angle, double tol, double startAngle, double endAngle) {
    auto in = [&](double a) { return startAngle - tol < a && a < endAngle + tol; };
    if (in(angle)) return true;
    const double original = angle;
    angle = original + kTwoPi;
    if (in(angle)) return true;
    angle = original - kTwoPi;
    return in(angle);
}

int IntersectArcLineTol(const tKoord& centre, const tKoord& arcPoint, const tKoord& A,
                        const tKoord& B, double sweep, bool restrictToSegment,
                        tCrossPoint* crossings, double slack) {
    double start = 0, end = 0;
    GetArcAngleRange(centre, arcPoint, start, end, sweep);
    const double r = std::hypot(arcPoint.X - centre.X, arcPoint.Y - centre.Y);
    const int n = IntersectCircleLine(centre, A, B, crossings, restrictToSegment, r);
    bool keep[2] = {false, false};
    for (int i = 0; i < n; ++i) keep[i] = IsAngleInRange(crossings[i].Angle, slack, start, end);
    if (!keep[0] && keep[1]) crossings[0] = crossings[1];
    return int(keep[0]) + int(keep[1]);
}

int IntersectArcLine(const tKoord& centre, const tKoord& arcPoint, const tKoord& A, const tKoord& B,
                     double sweep, bool restrictToSegment, tCrossPoint* crossings) {
    return IntersectArcLineTol(centre, arcPoint, A, B, sweep, restrictToSegment, crossings, 0.05);
}

void GetArcBounds(const tKoord& centre, double radius, double angle1, double angle2, double& minX,
                  double& minY, double& maxX, double& maxY) {
    // The box starts inverted so that the first point added sets all four sides.
    minX = minY = 1e308;
    maxX = maxY = -1e308;
    if (angle1 < 0) {
        angle1 += kTwoPi;
        angle2 += kTwoPi;
    }
    AddToBox(centre.X + radius * std::cos(angle1), centre.Y + radius * std::sin(angle1), minX, minY,
             maxX, maxY);
    AddToBox(centre.X + radius * std::cos(angle2), centre.Y + radius * std::sin(angle2), minX, minY,
             maxX, maxY);
    AddAxisPoints(centre, radius, angle1, angle2, minX, minY, maxX, maxY);
}

void GetArcBoundsByEndPoint(const tKoord& centre, const tKoord& P, double sweep, double& minX,
                            double& minY, double& maxX, double& maxY) {
    minX = minY = 1e308;
    maxX = maxY = -1e308;
    const double r = std::hypot(P.X - centre.X, P.Y - centre.Y);
    const double t = DirectionAngleCCW(P.X - centre.X, P.Y - centre.Y);
    double a1 = sweep >= 0 ? t - sweep : t;
    double a2 = sweep >= 0 ? t : t - sweep;
    if (a1 < 0) {
        a1 += kTwoPi;
        a2 += kTwoPi;
    }
    AddToBox(P.X, P.Y, minX, minY, maxX, maxY);
    AddToBox(centre.X + r * std::cos(t - sweep), centre.Y + r * std::sin(t - sweep), minX, minY,
             maxX, maxY);
    AddAxisPoints(centre, r, a1, a2, minX, minY, maxX, maxY);
}

void GetArrowBounds(const tKoord& tip, double angle, double size, double& minX, double& minY,
                    double& maxX, double& maxY) {
    minX = maxX = tip.X;
    minY = maxY = tip.Y;
    // The factor is 1 / cos(0.1309): the barbs are longer than size by this much so that their
    // reach along the axis equals size.
    const double len = 1.008628961 * size;
    for (double a : {angle - 0.1309, angle + 0.1309})
        AddToBox(tip.X + len * std::cos(a), tip.Y + len * std::sin(a), minX, minY, maxX, maxY);
}

// The sides are the vectors (W·c, -W·s) and (-H·s, -H·c). The other corners are sums of these, so
// negative parts add up to the minimum and positive ones to the maximum.
void GetRotatedRectBounds(double X0, double Y0, double W, double H, double angle, double& minX,
                          double& minY, double& maxX, double& maxY) {
    const double c = std::cos(angle), s = std::sin(angle);
    minX = maxX = X0;
    minY = maxY = Y0;
    // Each component goes to the side its sign points to.
    for (double dx : {W * c, -H * s}) (dx < 0 ? minX : maxX) += dx;
    for (double dy : {-W * s, -H * c}) (dy < 0 ? minY : maxY) += dy;
}

void GetRectCorners(const tKoord& origin, double W, double H, double angle, tKoord& P1, tKoord& P2,
                    tKoord& P3, tKoord& upperLeft) {
    tKoord wv{W, 0}, hv{0, H};
    if (!(std::fabs(angle) < kZero)) {
        wv = {W * std::cos(angle), -W * std::sin(angle)};
        hv = {H * std::sin(angle), H * std::cos(angle)};
    }
    P1 = {origin.X + wv.X, origin.Y + wv.Y};
    P2 = {P1.X + hv.X, P1.Y + hv.Y};
    P3 = {origin.X + hv.X, origin.Y + hv.Y};
    upperLeft = origin;
    // Negative sizes are allowed: origin (10, 10), W = -4 and H = 2 at angle 0 give the upper left
    // corner (6, 12).
    if (W <= 0) upperLeft = {upperLeft.X + wv.X, upperLeft.Y + wv.Y};
    if (H > 0) upperLeft = {upperLeft.X + hv.X, upperLeft.Y + hv.Y};
}

void OrderSegmentEnds(tKoord& A, tKoord& B, const tKoord& P) {
    if (Sqr(P.X - A.X) + Sqr(P.Y - A.Y) > Sqr(P.X - B.X) + Sqr(P.Y - B.Y)) SwapKoord(A, B);
}

namespace {
// The hint picks an end of the first segment, the second is ordered towards it, and the last step
// corrects a misleading hint: for (0, 0)–(10, 0), (10, 1)–(10, 9) and hint (1, 1), A ends up at
// (10, 0).
void OrderCorner(tKoord& A, tKoord& B, tKoord& C, tKoord& E, const tKoord& D) {
    OrderSegmentEnds(A, B, D);
    OrderSegmentEnds(C, E, A);
    OrderSegmentEnds(A, B, C);
}
}  // namespace

// When the result is false, A and B, or C and E, may still come back exchanged.
bool JoinCorner(tKoord& A, tKoord& B, tKoord& C, tKoord& E, const tKoord& D) {
    OrderCorner(A, B, C, E, D);
    tKoord X;
    if (!IntersectLines(A, B, C, E, true, X)) return false;
    A = X;
    C = X;
    return true;
}

bool FilletCorner(tKoord& A, tKoord& B, tKoord& C, tKoord& E, const tKoord& D, double radius,
                  tKoord& centre, tKoord& startPoint, double& sweep) {
    OrderCorner(A, B, C, E, D);
    tKoord X;
    if (!IntersectLines(A, B, C, E, false, X)) return false;
    // From here on a false result leaves A and C on the crossing, as a sharp corner.
    A = X;
    C = X;
    const double d1x = B.X - X.X, d1y = B.Y - X.Y, d2x = E.X - X.X, d2y = E.Y - X.Y;
    const double g = d1x * d2y - d1y * d2x;
    if (!(std::fabs(g) >= kZero)) return false;
    // Moving by k1 along d2 gives distance radius from the first line, and k2 along d1 does so for
    // the second; the four sign pairs are thus the candidate centres, one per sector.
    const double k1 = radius * std::hypot(d1x, d1y) / g;
    const double k2 = radius * std::hypot(d2x, d2y) / g;
    static constexpr int kSigns[4][2] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    for (const auto& s : kSigns) {
        const tKoord K{X.X + s[0] * k1 * d2x + s[1] * k2 * d1x,
                       X.Y + s[0] * k1 * d2y + s[1] * k2 * d1y};
        tKoord T1 = X, T2 = X;
        if (!ProjectKoordOnLine(K, T1, B) || !ProjectKoordOnLine(K, T2, E)) return false;
        // The fitting centre has both feet on the segments. For crossing (0, 0), ends (10, 0) and
        // (0, 10) and radius 2, (-2, 2) fails and (2, 2) gives (2, 0) and (0, 2); radius 12 fits
        // nowhere.
        if (!IsInSegmentBox(T1, X, B) || !IsInSegmentBox(T2, X, E)) continue;
        A = T1;
        C = T2;
        centre = K;
        startPoint = T1;
        sweep =
            DirectionAngleCCW(T1.X - K.X, T1.Y - K.Y) - DirectionAngleCCW(T2.X - K.X, T2.Y - K.Y);
        // Keeps the arc on the short way round; the example above gives 270° - 180° = 90°,
        // clockwise.
        if (sweep > M_PI)
            sweep -= kTwoPi;
        else if (sweep < -M_PI)
            sweep += kTwoPi;
        return true;
    }
    return false;
}

void SwapKoord(tKoord& P, tKoord& Q) { std::swap(P, Q); }

// The comparison is strict, so a dist of 0 matches nothing, not even equal points.
bool KoordsWithin(const tKoord& P, const tKoord& Q, double dist) {
    return std::hypot(P.X - Q.X, P.Y - Q.Y) < dist;
}

bool KoordsCoincide(const tKoord& P, const tKoord& Q) { return KoordsWithin(P, Q, 0.01); }
