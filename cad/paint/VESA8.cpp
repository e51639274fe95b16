/*
 * Keeps one process-wide drawing surface and clears or fills the canvases attached to it. The
 * state is created on first use and handed out by reference, so later calls see what the host
 * assigned. Sizes come from the attached controls or, without a surface control, from the screen
 * size. ClearDevice paints the first canvas alone, while FillRectAll paints both.
 */
#include "cad/paint/VESA8.h"

#include <algorithm>

#include "foundation/Basics.h"
#include "platform/rtl/SysUtils.h"

TVesa8State& Vesa8() {
    static TVesa8State state;
    return state;
}

void ResetVesa8() {
    TVesa8State& s = Vesa8();
    // The screen size survives the reset; the pointers are dropped without deleting their objects.
    const int w = s.ScreenWidth, h = s.ScreenHeight;
    s = TVesa8State();
    s.ScreenWidth = w;
    s.ScreenHeight = h;
}

void CheckCanvas() {
    const TVesa8State& s = Vesa8();
    for (ICanvas* c : {s.Canvas1, s.Canvas2})
        if (!c)
            ReportError(QStringLiteral("VESA8:CheckCanvas"),
                        QStringLiteral("Kein Canvas zugewiesen."));
}

void GetSurfaceSize(int16_t& width, int16_t& height) {
    const TVesa8State& s = Vesa8();
    int w, h;
    if (s.SurfaceControl) {
        const int fw = s.FormControl ? s.FormControl->ClientWidth() : 0;
        const int fh = s.FormControl ? s.FormControl->ClientHeight() : 0;
        // The larger of surface and form counts, with 50 as the floor: 30 and 40 give 50.
        w = std::max({s.SurfaceControl->ClientWidth(), fw, 50});
        h = std::max({s.SurfaceControl->ClientHeight(), fh, 50});
    } else {
        w = std::max(s.ScreenWidth, 800);
        h = std::max(s.ScreenHeight, 600);
    }
    // Checked before the narrowing casts, which would otherwise turn 40000 into a negative size.
    if (w > 32767 || h > 32767) throw ERangeError(QStringLiteral("Bereichsüberschreitung"));
    width = int16_t(w);
    height = int16_t(h);
}

int16_t GetMaxX() {
    int16_t w, h;
    GetSurfaceSize(w, h);
    return int16_t(w - 1);
}

int16_t GetMaxY() {
    int16_t w, h;
    GetSurfaceSize(w, h);
    return int16_t(h - 1);
}

void ClearDevice() {
    CheckCanvas();
    TVesa8State& s = Vesa8();
    // Without a canvas there is nothing to draw on; the report above has said so.
    if (!s.Canvas1) return;
    if (s.WhiteClear) {
        s.Canvas1->Brush.Color = clWhite;
        s.Canvas1->Brush.Style = bsSolid;
        // GDI's FillRect leaves out the right and bottom edge of (0, 0, maxX, maxY).
        s.Canvas1->FillRect(QRect(0, 0, GetMaxX(), GetMaxY()));
    } else if (s.Background && !s.Background->Empty()) {
        s.Canvas1->DrawImage(QRect(0, 0, s.Background->Width(), s.Background->Height()),
                             s.Background->ToImage());
    }
}

void FillRectAll(const QRect& rect, TColor colour) {
    for (ICanvas* c : {Vesa8().Canvas1, Vesa8().Canvas2}) {
        // A missing canvas is skipped without a report, so one canvas is enough.
        if (!c) continue;
        c->Pen.Color = colour;
        c->Brush.Color = colour;
        c->Brush.Style = bsSolid;
        c->FillRect(rect);
    }
}
