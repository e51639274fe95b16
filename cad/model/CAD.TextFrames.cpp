/*
 * Computes the frames around texts and areas: corner points, line counts, and the size, angle and
 * anchor that keep a text readable in a turned view. GetTextFrame and AdjustTextForView share one
 * path, which measures the text, builds its rectangle, turns it and flips it if it would read
 * upside down. The record-based frames instead add turned side vectors to the record's anchor.
 * Stored angles are radians and run clockwise, while directions inside the calculation are degrees
 * and run counterclockwise, hence the changes of sign.
 */
#include "cad/model/CAD.TextFrames.h"

#include <cmath>
#include <cstring>

#include "cad/model/CAD.Geometry.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/VecTextWidth.h"
#include "cad/model/cadtext.h"
#include "foundation/DoubleTools.h"
#include "platform/rtl/AnsiCodePage.h"

namespace {

// Direction of from→to in degrees, in (-180, 180] raised by 360 below -0.00001.
double DirectionDegrees(const tKoord& from, const tKoord& to) {
    const double dx = to.X - from.X, dy = to.Y - from.Y;
    if (dx == 0.0 && dy == 0.0) return 0.0;
    double f = std::atan2(dy, dx) * 180.0 / M_PI;
    // Rounding noise just below 0 is left alone, so a level direction reads as about 0 and not as
    // 360.
    if (f < -0.00001) f += 360.0;
    return f;
}

void Turn(tKoord& p, const tKoord& centre, double angle) {
    RotateKoord(p.X, p.Y, centre.X, centre.Y, std::cos(angle), std::sin(angle));
}

int CountReturns(const QString& s) { return static_cast<int>(s.count(QChar(13))); }

// The width side, height side and margin vector of a record turned by angle a.
void Sides(double w, double h, double margin, double a, tKoord& wx, tKoord& hy, tKoord& m) {
    // An unturned record skips the sine and cosine, so its sides stay exactly parallel to the
    // axes.
    if (std::fabs(a) < 0.00001) {
        wx = {w, 0};
        hy = {0, h};
        m = {0, margin};
        return;
    }
    // The angle is negated because stored angles run clockwise. With a = pi / 2, w = 2 and h = 1
    // the width side becomes (0, -2) and the height side (1, 0).
    const double c = std::cos(-a), s = std::sin(-a);
    wx = {w * c, w * s};
    hy = {-h * s, h * c};
    m = {-margin * s, margin * c};
}

tKoord Add(const tKoord& a, const tKoord& b, double f = 1.0) {
    return {a.X + f * b.X, a.Y + f * b.Y};
}

}  // namespace

void PointSizeToMM(float& height, float& width, double size) {
    // A size of 12 gives 12 / 1.5 / 72 x 25.4, about 2.82 mm. The width, about 2.35 mm, is taken
    // from the height after its rounding to float, so the order matters to the last digit.
    height = static_cast<float>(size / 1.5 / 72.0 * 25.39999999);
    width = static_cast<float>(static_cast<double>(height) * 0.834);
}

namespace {
// The text of a kind 5 record lives in the handle table and the record holds its handle. Other
// kinds give null, so callers test the result before use.
tcadtext* TextBuffer(const tCadExtraEnt& extra) {
    return extra.typ == 5 ? CadHandles::Get<tcadtext>(extra.bigtext) : nullptr;
}
double Sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
}  // namespace

bool IsBigTextEnt(const tCadExtraEnt& extra) {
    const tcadtext* buffer = TextBuffer(extra);
    return buffer != nullptr && buffer->NameFlag();
}

void UpdateBigTextFrame(tCadExtraEnt& extra) {
    tKoord p1, p2, p3, upperLeft;
    // The corners must be worked out from the old sizes and angle, before these are overwritten
    // below. The anchor then moves to the upper left corner, which fits the positive width and
    // negative height set next.
    GetRectCorners(extra.txtp, extra.bigsizex, extra.bigsizey, extra.txtwinkel, p1, p2, p3,
                   upperLeft);
    extra.txtp = upperLeft;
    tcadtext* buffer = TextBuffer(extra);
    extra.biglines = buffer != nullptr ? buffer->GetLineCount() : 0;
    extra.bigsizex = std::fabs(extra.bigsizex);
    float h = 0, w = 0;
    PointSizeToMM(h, w, extra.bigpt);
    // The factor 1.5 is the line advance and undoes the division in PointSizeToMM. Four lines of
    // 12 points with bigabst 1 give about -16.9; the minus makes the frame run down from the
    // anchor. Without a buffer the height is 0.
    extra.bigsizey = -extra.biglines * double(h) * double(extra.bigabst) * 1.5;
}

int GetTextLineCount(const tCadExtraEnt& extra) {
    if (extra.typ == 5) {
        tcadtext* buffer = TextBuffer(extra);
        return buffer != nullptr ? buffer->GetLineCount() : 0;
    }
    // Lines are separated by carriage returns, so a text without one counts as a single line.
    if (extra.typ == 12) return 1 + CountReturns(StoredShortStringToText(extra.txtstr.View()));
    return 1 + CountReturns(StoredShortStringToText(extra.labeltxt.View()));
}

namespace {

// The text's width factor as it reads in an 8-bit record (the marker of no text: 1).
double FrameTextFactor(const QString& text, uint8_t style, char fontLetter) {
    // The text is cut to 255 characters and passed through the ANSI code page and back, so
    // characters that an 8-bit record cannot hold are measured as they would read after storing.
    const QString t = ShortStringToText(TextToAnsiBytes(text.left(255)), false, false);
    const double factor = GetStrokeTextWidth(t, style, fontLetter, true);  // reports a bad font
    return t == NoTextMarker() ? 1.0 : factor;
}

// The frame of a text factor cells wide and lines high (GetTextFrame past the measuring).
void FrameOfMeasuredText(double factor, int lines, uint8_t hAlign, uint8_t vAlign, float& width,
                         float& height, double& angle, tKoord& point, bool originAtTop,
                         int16_t viewRotation) {
    const double w = factor * width;
    const int n = lines;
    // Neighbouring lines are a fifth of the height apart: three lines of height 5 give 2 x 1 + 15
    // = 17.
    const double H = height / 5.0 * (n - 1) + n * static_cast<double>(height);

    // The incoming anchor stays the pivot of the turns, while point is overwritten below.
    const tKoord origin = point;
    tKoord A = point;
    if (hAlign == 1) A.X -= w / 2;
    if (hAlign == 2) A.X -= w;
    if (vAlign == 1) A.Y -= H / 2;
    if (vAlign == 2) A.Y -= H;
    tKoord B = Add(A, {w, 0}), C = Add(B, {0, H}), D = Add(A, {0, H});
    for (tKoord* p : {&A, &B, &C, &D}) Turn(*p, origin, angle);

    double F = DirectionDegrees(A, B);
    // The reading direction is judged relative to the turned view and brought back into 0 to 360
    // first.
    double d = F - viewRotation;
    if (TDoubleTools::LessThan(d, 0)) d += 360;
    if (TDoubleTools::GreaterThan(d, 360)) d -= 360;
    auto between = [](double v, double lo, double hi) {
        return TDoubleTools::GreaterThan(v, lo) && TDoubleTools::LessThan(v, hi);
    };
    // A text pointing to the left in the view is turned round by swapping the ends of both long
    // sides: a direction of 180 becomes 0. Exactly 90 and 270 are outside the range, so vertical
    // text stays as it is.
    if (between(d, 90, 270) || between(d, 450, 630) || between(d, -270, -90)) {
        std::swap(A, B);
        std::swap(C, D);
        F = DirectionDegrees(A, B);
    }
    double e = DirectionDegrees(A, D) - F;
    if (e < -0.00001) e += 360;
    // The angle from baseline to height side is 90 in the normal case. After a swap it is 270, and
    // then A and D have changed places as upper and lower corner.
    const bool upright = std::fabs(e - 90) < 0.00001;
    if (originAtTop) {
        point = upright ? D : A;
        height = -std::fabs(height);
    } else {
        point = upright ? A : D;
        height = std::fabs(height);
    }
    angle = -F * 0.0174532925199433;
    width = std::fabs(width);
    if (hAlign != 0 || vAlign != 0) {
        // point is a corner now, but the caller expects the alignment point. The shift runs along
        // the text's own axes, so the point is turned back about the origin, shifted, and turned
        // again.
        Turn(point, origin, -angle);
        if (hAlign == 1) point.X += std::fabs(w) / 2;
        if (hAlign == 2) point.X += std::fabs(w);
        if (vAlign == 1) point.Y += height / 2.0;
        if (vAlign == 2) point.Y += height;
        Turn(point, origin, angle);
    }
}

}  // namespace

// width, height, angle and point are both input and output: the cell size and anchor go in, and
// the adjusted values come back in their place.
void GetTextFrame(const QString& text, uint8_t style, char fontLetter, uint8_t hAlign,
                  uint8_t vAlign, float& width, float& height, double& angle, tKoord& point,
                  bool originAtTop, bool /*viewFromLeft*/, int16_t viewRotation) {
    FrameOfMeasuredText(FrameTextFactor(text, style, fontLetter), 1 + CountReturns(text), hAlign,
                        vAlign, width, height, angle, point, originAtTop, viewRotation);
}

namespace {

// Finite and far from overflow and underflow: working such a value out raises no flag but
// precision loss.
bool Ordinary(double v) { return v == 0 || (std::fabs(v) > 1e-30 && std::fabs(v) < 1e30); }

}  // namespace

void AdjustTextForView(float& width, float& height, double& angle, bool originAtTop,
                       bool /*viewFromLeft*/, int16_t viewRotation) {
    // Every dimension asks this: "Test" is measured once (the fonts never change).
    static const double kTest = FrameTextFactor(QStringLiteral("Test"), 0, 'P');
    // The dimensions of a drawing mostly share their text size and angle, so the thread keeps
    // its last answer. Only ordinary values are kept, whose working out would raise no flag;
    // what an earlier calculation left is still reported here.
    struct Answer {
        float inW, inH;
        double inAngle;
        bool top;
        int16_t rotation;
        float w, h;
        double angle;
    };
    thread_local Answer last;
    thread_local bool kept = false;
    // Values are compared bit by bit, so 0.0 and -0.0 count as different inputs and the answer is
    // worked out anew.
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (kept && same(last.inW, width) && same(last.inH, height) && same(last.inAngle, angle) &&
        last.top == originAtTop && last.rotation == viewRotation) {
        CheckFpuState();
        width = last.w;
        height = last.h;
        angle = last.angle;
        return;
    }
    // The inputs are copied first, because the next call overwrites width, height and angle.
    const Answer in{width, height, angle, originAtTop, viewRotation, 0, 0, 0};
    tKoord point{0, 0};
    FrameOfMeasuredText(kTest, 1, 0, 0, width, height, angle, point, originAtTop, viewRotation);
    // An input that is not ordinary also discards the answer kept before, so the following call
    // calculates again.
    kept =
        Ordinary(in.inW) && Ordinary(in.inH) && Ordinary(in.inAngle) && std::fabs(in.inAngle) < 1e6;
    if (kept) last = Answer{in.inW, in.inH, in.inAngle, in.top, in.rotation, width, height, angle};
}

void GetTextEntFrame(const tCadExtraEnt& extra, tKoord& P1, tKoord& P2, double margin, tKoord& P3,
                     tKoord& P4, bool flip) {
    const double dir = flip ? -1.0 : 1.0;
    QString text;
    double h, w, between;
    if (extra.typ == 5) {
        tcadtext* buffer = TextBuffer(extra);
        // The buffer ends its lines in CR LF: the LF is no character of the next line.
        if (buffer != nullptr)
            text = buffer->GetText().replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        float ph = 0, pw = 0;
        PointSizeToMM(ph, pw, extra.bigpt);
        // The signs of the stored sizes give the direction: a negative bigsizey, as
        // UpdateBigTextFrame leaves it, makes the lines run downwards.
        h = Sign(extra.bigsizey) * ph * extra.bigabst;
        w = Sign(extra.bigsizex) * pw;
        between = h / 2.0;
    } else {
        text = StoredShortStringToText(extra.txtstr.View());
        h = extra.txtf_h;
        w = extra.txtf_b;
        between = h / 5.0;
    }
    // An empty text still gives one empty line, so the frame keeps the height of one line.
    const QStringList lines = text.split(QChar(13));
    double W = 0, T = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double lw = GetStrokeTextWidth(lines[i], extra.txtstyle, extra.txtcharset, true) * w;
        if (i == 0)
            W = lw;
        else
            W = w > 0 ? std::max(W, lw) : std::min(W, lw);
        T += h;
        if (i + 1 < lines.size()) T += between;  // the line ended in a carriage return
    }
    tKoord wx, hy, m;
    Sides(W, T, margin, extra.txtwinkel, wx, hy, m);
    P1 = extra.txtp;
    // Alignment shifts are skipped for kind 5, whose anchor is already a corner of the frame.
    if (extra.typ != 5 && extra.txtori == 1) P1 = Add(P1, wx, -0.5);
    if (extra.typ != 5) {
        if (extra.txtori == 2) P1 = Add(P1, wx, -1.0);
        if (extra.txtoriv == 1) P1 = Add(P1, hy, -0.5);
        if (extra.txtoriv == 2) P1 = Add(P1, hy, -1.0);
    }
    // The margin widens the frame across the lines, not along them. Unflipped, with a height of 10
    // and a margin of 1, P1 moves back by 1 and the side grows to 12, which leaves 1 on each side.
    P1 = Add(P1, m, -1.0);
    hy = Add(hy, m, 2.0);
    P2 = Add(P1, wx);
    P3 = Add(P2, hy, dir);
    P4 = Add(P1, hy, dir);
}

void GetAreaFrame(const tCadExtraEnt& extra, tKoord& P1, tKoord& P2, double margin, tKoord& P3,
                  tKoord& P4) {
    const tKoord tl = extra.BerTLIgnore, br = extra.BerBRIgnore;
    const double b = extra.ber_b, h = extra.ber_h;
    // The ignored borders are percentages of the area. With a width of 200, 10 on the left and 5
    // on the right, 170 remains and P1 starts 20 further in.
    const double wi = b * (100 - tl.X - br.X) / 100, hi = h * (100 - tl.Y - br.Y) / 100;
    tKoord wx, hy, m;
    Sides(wi, hi, margin, extra.berwinkel, wx, hy, m);
    const tKoord p = extra.berp;
    P1 = Add({p.X + std::fabs(b) / 100 * tl.X, p.Y + std::fabs(h) / 100 * tl.Y}, m, -1.0);
    hy = Add(hy, m, 2.0);
    P2 = Add(P1, wx);
    P3 = Add(P2, hy);
    P4 = Add(P1, hy);
}
