#include "cad/model/CAD.Labels.h"

#include <cmath>
#include <cstring>

#include "cad/model/CAD.Math.h"
#include "cad/model/CAD.PolyInfo.h"
#include "cad/model/CAD.Routines.h"
#include "cad/model/CAD.TextFrames.h"
#include "cad/model/CadArray.h"
#include "cad/model/CadHandleTable.h"
#include "cad/model/cadtext.h"
#include "foundation/Basics.h"
#include "foundation/SBasics.h"
#include "platform/rtl/SysUtils.h"

namespace {

void AddPoint(tOpenArray& list, double x, double y) {
    tPolyPoint p{};
    p.X = x;
    p.Y = y;
    list.AddEnt(&p);
}

// Keeps only line `line` of a #13-separated byte text; beyond the last line the last.
QByteArray CutToLine(QByteArray s, int line) {
    int counter = line;
    for (;;) {
        const qsizetype cr = s.indexOf('\r');
        if (cr < 0) break;
        --counter;
        if (counter <= 0) {
            s.truncate(cr);
            break;
        }
        s.remove(0, cr + 1);
    }
    return s;
}

}  // namespace

void GetLabelFrame(const tCadExtraEnt& R, tCadExtraEnt& X, tKoord& P1, tKoord& P2, tKoord& P3,
                   tKoord& P4, int line, bool reverse, bool keepBuffered) {
    double h, w;
    if (R.typ == EXTRA_MULTITEXT) {
        X = R;
        h = X.txtf_h;
        w = X.txtf_b;
    } else if (R.typ == EXTRA_BIGTEXT) {
        X = R;
        // X gets a buffer of its own, so R's stays as it is whatever happens to X's.
        tCadRealEnt e;
        InitCadRealEnt(e, CAD_EXTRA, 0, 0);
        CallCadEntCopyHook(e, X, false);
        float ph = 0, pw = 0;
        PointSizeToMM(ph, pw, X.bigpt);
        // The sign of bigsizey goes into h, so a negative one turns the line offsets below
        // downwards; bigabst scales the size.
        h = SignOf(X.bigsizey) * ph * X.bigabst;
        w = SignOf(X.bigsizex) * pw;
    } else {
        std::memset(&X, 0, sizeof(X));
        X.col = R.col;
        X.pat = R.pat;
        X.mark = R.mark;
        X.typ = EXTRA_TEXT;
        X.txtstr.Assign(R.labeltxt.View());
        X.txtwinkel = R.labelwin;
        float ph = 0, pw = 0;
        PointSizeToMM(ph, pw, R.labelpt);
        X.txtf_h = ph;
        X.txtf_b = pw;
        X.txtcharset = 'P';
        X.txtori = R.labelorih;
        X.txtoriv = R.labeloriv;
        X.txtp = tKoord(R.labelp);
        h = X.txtf_h;
        w = X.txtf_b;
    }
    tcadtext* buffer = X.typ == EXTRA_BIGTEXT ? CadHandles::Get<tcadtext>(X.bigtext) : nullptr;
    if (line >= 1) {
        const int n = X.typ == EXTRA_BIGTEXT ? (buffer ? buffer->GetLineCount() : 0)
                                             : 1 + int(X.txtstr.Bytes().count('\r'));
        const int k = reverse ? n - line + 1 : line;
        double o;
        if (X.typ == EXTRA_BIGTEXT) {
            o = keepBuffered ? (k - 1) * h * 1.5 : 1.5 * h * (n - 3 + k) + 2 * h;
        } else {
            // Offsets in line steps, which become 1.2·h each below. For three lines, bottom gives
            // 2, 1, 0, centre 1, 0, -1 and the default 0, -1, -2.
            switch (X.txtoriv) {
                case _bottom:
                    o = n - k;
                    break;
                case _centerV:
                    o = (n + 1) / 2.0 - k;
                    break;
                default:
                    o = 1 - k;
                    break;
            }
            o *= h * 1.2;
        }
        tKoord p = X.txtp;
        const double a = X.txtwinkel;
        if (std::fabs(a) < 0.00001)
            p.Y += o;
        else
            p = tKoord{p.X + o * -std::sin(-a), p.Y + o * std::cos(-a)};
        X.txtp = p;

        if (X.typ == EXTRA_BIGTEXT && keepBuffered) {
            if (buffer) buffer->SetText(buffer->GetLine(line));
        } else if (X.typ == EXTRA_BIGTEXT) {
            const QString text = buffer ? buffer->GetLine(line) : QString();
            X.typ = EXTRA_TEXT;
            X.txtstr.Assign(text.toUtf8());
            // The sign of h has done its work in the offset; the plain text gets positive sizes.
            X.txtf_h = float(std::fabs(h));
            X.txtf_b = float(std::fabs(w));
            X.bigpt = X.bigsizex = X.bigsizey = 0;
            X.bigmaxchars = 0;
            // This is X's own buffer, not R's, and its line was copied out above.
            CadHandles::Release(X.bigtext);
            X.bigtext = 0;
        } else {
            X.txtstr.Assign(CutToLine(X.txtstr.Bytes(), line));
        }
    }
    X.txtspiegeln = 1;
    GetTextEntFrame(X, P1, P2, h / 5, P3, P4, false);
}

void GetLabelPoly(const tCadExtraEnt& L, tCadExtraEnt& Y) {
    tCadExtraEnt text;
    tKoord P1, P2, P3, P4;
    GetLabelFrame(L, text, P1, P2, P3, P4, 0, false, true);
    // Only the corners are needed from here on.
    if (text.typ == EXTRA_BIGTEXT && text.bigtext != 0) CadHandles::Release(text.bigtext);
    std::memset(&Y, 0, sizeof(Y));
    Y.col = 19;
    Y.typ = EXTRA_POLY;
    Y.mark = L.mark;
    auto owned = std::make_unique<tOpenArray>(int(sizeof(tPolyPoint)), QStringLiteral("LABELPOLY"));
    tOpenArray& list = *owned;
    // The reference stays valid after the move, because the list itself stays where it is on the
    // heap.
    Y.poly = CadHandles::Add(std::move(owned));

    const double xmin = std::min(P1.X, P3.X), xmax = std::max(P1.X, P3.X);
    const double ymin = std::min(P1.Y, P3.Y), ymax = std::max(P1.Y, P3.Y);
    const double W = xmax - xmin, H = ymax - ymin;
    const double cx = xmin + W / 2, cy = ymin + H / 2;
    bool first = true;
    // The first point becomes startp and the others go into the list. The closing copy of the
    // start makes up for it, so six calls end with anzp = 6.
    auto point = [&](double x, double y) {
        if (first) {
            Y.startp = tKoord{x, y};
            first = false;
        } else {
            AddPoint(list, x, y);
        }
    };
    auto ring = [&](double r) {
        // 24 steps of 15°; j = 24 would repeat the first point.
        for (int j = 0; j <= 23; ++j)
            point(cx + r * std::cos(2 * kPi * j / 24), cy + r * std::sin(2 * kPi * j / 24));
    };
    auto half = [&](double x, double y, double r, double from) {
        for (int j = 0; j <= 12; ++j)
            point(x + r * std::cos(kPi * j / 12 + from), y + r * std::sin(kPi * j / 12 + from));
    };
    int32_t number = 0;
    switch (L.labelart) {
        case label_FlNummer:
            point(xmin, ymin);
            point(xmax, ymin);
            point(xmax + W / 2, cy);
            point(xmax, ymax);
            point(xmin, ymax);
            point(xmin - W / 2, cy);
            break;
        case label_GlNummer:
            // A number gets a circle through the box corners (W = 6, H = 8: radius 5). Other texts
            // get two half circles at the ends of the longer side, with a radius of 9/16 of the
            // shorter one, a little over half. The second half starts on the side where the first
            // one ends, so the joining edges do not cross.
            if (TryTextToInt(StoredShortStringToText(L.labeltxt.View()), number)) {
                ring(std::sqrt(W * W + H * H) / 2);
            } else if (std::fabs(H) >= std::fabs(W)) {
                const double r = std::fabs(W) * 9 / 16;
                half(cx, ymax, r, 0);
                half(cx, ymin, r, kPi);
            } else {
                const double r = std::fabs(H) * 9 / 16;
                half(xmax, cy, r, -kPi / 2);
                half(xmin, cy, r, kPi / 2);
            }
            break;
        case label_CrossSectionPlan:
            ring(std::sqrt(W * W + H * H) / 3);
            break;
        default: {
            // Pushes each corner outwards by K along both axes of the turned text. At angle 0, P1
            // moves by (-K, -K) and P3 by (K, K).
            const double K = L.labelpt / 20, a = L.labelwin;
            const double c = std::cos(a), s = std::sin(a);
            point(P1.X + K * (-c - s), P1.Y + K * (s - c));
            point(P2.X + K * (c - s), P2.Y + K * (-s - c));
            point(P3.X + K * (c + s), P3.Y + K * (c - s));
            point(P4.X + K * (s - c), P4.Y + K * (s + c));
            break;
        }
    }
    const tKoord start = Y.startp;
    AddPoint(list, start.X, start.Y);
    Y.anzp = list.GetSize();
}

std::unique_ptr<tCadArray> LabelToEnts(const tCadExtraEnt& R, int layer, bool withPoly,
                                       bool buildPolyInfo, bool reverse, bool keepBuffered) {
    // The layer is stored in one byte, where 256 would wrap to 0.
    if (layer < 0 || layer > 255)
        throw ERangeError(QStringLiteral("LabelToEnts: layer %1 out of range").arg(layer));
    auto D = std::make_unique<tCadArray>(QStringLiteral("LABELENTS"));
    tCadRealEnt E;
    InitCadRealEnt(E, CAD_EXTRA, R.pat, R.col);
    E.layer = uint8_t(layer);
    // The polygon goes in first and so becomes entity 1, ahead of the texts.
    if (withPoly) {
        tCadExtraEnt Y;
        GetLabelPoly(R, Y);
        if (buildPolyInfo) BuildPolyInfo(Y, true);
        tCadRealEnt e = E;
        D->AddEnt(e, Y);
    }
    const int lines = GetTextLineCount(R);
    for (int line = 1; line <= lines; ++line) {
        tCadExtraEnt X;
        tKoord P1, P2, P3, P4;
        GetLabelFrame(R, X, P1, P2, P3, P4, line, reverse, keepBuffered);
        tCadRealEnt e = E;
        // X's handles go into the drawing with the record; nothing here releases them.
        D->AddEnt(e, X);
    }
    return D;
}

bool LabelBounds(const tCadArray&, const tCadRealEnt& ent, const tCadExtraEnt& extra,
                 tCADRealHead& head) {
    tCadExtraEnt text;
    tKoord P[4];
    GetLabelFrame(extra, text, P[0], P[1], P[2], P[3], 0, false, true);
    bool extended = false;
    tCadRealEnt side;
    InitCadRealEnt(side, CAD_LINE, ent.pat, ent.col);
    for (int i = 0; i < 4; ++i) {
        side.p0 = P[i];
        side.p1 = P[(i + 1) % 4];
        // The call comes before the flag is set, so all four sides are applied even after one has
        // extended the head.
        if (tCadArray::ExtendHeadByEnt(head, side)) extended = true;
    }
    return extended;
}
