#pragma once
// Plane geometry under the CAD model: segment parameters, line / circle / arc crossings, arc
// and shape bounds, corner joins and fillets, segment offsets. Free functions on values: no
// state, no allocation, no exceptions; degenerate input answers "no result" (false, 0, -1 or
// an output left unchanged). NaN and infinities compare false and fall into those branches.
//
// Angles are radians, counter-clockwise from +X, unless a routine says otherwise.
// Tolerances: a parameter is on a segment in [-1e-4, 1.0001]; magnitudes below 1e-5 are zero;
// lines are parallel when their cross product is at most 0.001; points coincide below 0.01.

#include "cad/model/CAD.Definitions.h"

// One crossing of a line with a circle; Spare is left untouched.
struct tCrossPoint {
    double X = 0;
    double Y = 0;
    double Angle = 0;  // direction angle of the point about the circle's centre
    double Spare = 0;
};

// The counter-clockwise direction angle of (dx, dy) in [0, 2π]; 0 for a zero vector.
double DirectionAngleCCW(double dx, double dy);

bool IsParamOnSegment(double t);
bool IsParamAtSegmentEnd(double t);
// The parameter of P on the line A→B, measured on x, else on y; -1 when A and B coincide.
double GetSegmentParam(const tKoord& P, const tKoord& A, const tKoord& B);
tKoord InterpolateKoord(const tKoord& A, const tKoord& B, double t);
// P lies in the box of A and B widened by 1e-5 (inclusive).
bool IsInSegmentBox(const tKoord& P, const tKoord& A, const tKoord& B);
// The crossing of the infinite lines A→B and C→D; with checkAxisOverlap two vertical (or two
// horizontal) lines on the same coordinate meet in A.
bool IntersectLines(const tKoord& A, const tKoord& B, const tKoord& C, const tKoord& D,
                    bool checkAxisOverlap, tKoord& X);
// L1 := the foot of P on the line L1→L2; false (unchanged) for a degenerate line.
bool ProjectKoordOnLine(const tKoord& P, tKoord& L1, const tKoord& L2);
// Makes A–B delta longer at B.
void ExtendSegment(const tKoord& A, tKoord& B, double delta);
// Src moved to the left of its direction by dist (negative: to the right).
void OffsetLine(const tPLine& src, tPLine& dst, double dist);

// Crossings (0..2) of the line P1→P2 with the circle; crossings must hold two elements.
int IntersectCircleLine(const tKoord& centre, const tKoord& P1, const tKoord& P2,
                        tCrossPoint* crossings, bool restrictToSegment, double radius);
// The range of the arc about centre with P at one end sweeping the signed angle sweep.
void GetArcAngleRange(const tKoord& centre, const tKoord& P, double& startAngle, double& endAngle,
                      double sweep);
// Start - tol < angle < end + tol, trying angle, angle + 2π, angle - 2π; angle keeps the last
// value tried.
bool IsAngleInRange(double& angle, double tol, double startAngle, double endAngle);
int IntersectArcLine(const tKoord& centre, const tKoord& arcPoint, const tKoord& A, const tKoord& B,
                     double sweep, bool restrictToSegment, tCrossPoint* crossings);
int IntersectArcLineTol(const tKoord& centre, const tKoord& arcPoint, const tKoord& A,
                        const tKoord& B, double sweep, bool restrictToSegment,
                        tCrossPoint* crossings, double slack);
// Box of the arc from angle1 to angle2 (counter-clockwise).
void GetArcBounds(const tKoord& centre, double radius, double angle1, double angle2, double& minX,
                  double& minY, double& maxX, double& maxY);
// Box of the arc about centre that ends at P and sweeps sweep.
void GetArcBoundsByEndPoint(const tKoord& centre, const tKoord& P, double sweep, double& minX,
                            double& minY, double& maxX, double& maxY);

void GetArrowBounds(const tKoord& tip, double angle, double size, double& minX, double& minY,
                    double& maxX, double& maxY);
void GetRotatedRectBounds(double X0, double Y0, double W, double H, double angle, double& minX,
                          double& minY, double& maxX, double& maxY);
void GetRectCorners(const tKoord& origin, double W, double H, double angle, tKoord& P1, tKoord& P2,
                    tKoord& P3, tKoord& upperLeft);

// Swaps A and B when P is farther from A than from B.
void OrderSegmentEnds(tKoord& A, tKoord& B, const tKoord& P);
// Moves the facing ends of A–B and C–E to the crossing of their lines; D hints the corner.
bool JoinCorner(tKoord& A, tKoord& B, tKoord& C, tKoord& E, const tKoord& D);
// Rounds the corner of A–B and C–E with an arc of the radius; a positive sweep runs clockwise
// from startPoint.
bool FilletCorner(tKoord& A, tKoord& B, tKoord& C, tKoord& E, const tKoord& D, double radius,
                  tKoord& centre, tKoord& startPoint, double& sweep);

void SwapKoord(tKoord& P, tKoord& Q);
bool KoordsWithin(const tKoord& P, const tKoord& Q, double dist);
bool KoordsCoincide(const tKoord& P, const tKoord& Q);
