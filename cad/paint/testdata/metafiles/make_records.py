#!/usr/bin/env python3
"""Writes the record-family pictures of the player tests, record by record from the public
description of EMF and WMF, and (with --png) Inkscape's renderings of them beside them.

    make_records.py [--png]     # in this folder; needs inkscape on PATH for --png

Every picture is 240 x 144 logical units on a reference device of 96 pixels per inch, so that
a unit is a pixel of Inkscape's export at its default 96 dpi.
"""
import struct
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
W, H = 240, 144


def i32(*v):
    return struct.pack("<%di" % len(v), *v)


def u32(*v):
    return struct.pack("<%dI" % len(v), *v)


def i16(*v):
    return struct.pack("<%dh" % len(v), *v)


def u16(*v):
    return struct.pack("<%dH" % len(v), *v)


def rgb(r, g, b):
    return r | g << 8 | b << 16


def pad4(b):
    return b + b"\0" * (-len(b) % 4)


# ---- DIBs -------------------------------------------------------------------------------------

def dib(width, height, pixels, bits=24, palette=None, usage_indices=False):
    """A BITMAPINFO and its bits, bottom-up; pixels[y][x] top row first: (r, g, b[, a]) or, with
    a palette, indices."""
    colours = len(palette) if palette else 0
    head = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 0, 0, colours, 0)
    table = b""
    for c in palette or []:
        table += u16(c) if usage_indices else bytes((c[2], c[1], c[0], 0))
    table = pad4(table)
    rows = b""
    for y in range(height - 1, -1, -1):
        row = b""
        if bits == 1:
            acc = 0
            for x in range(width):
                acc = acc << 1 | pixels[y][x]
                if x % 8 == 7:
                    row += bytes((acc,))
                    acc = 0
            if width % 8:
                row += bytes((acc << (8 - width % 8) & 0xFF,))
        elif bits == 8:
            row = bytes(pixels[y])
        else:
            for p in pixels[y]:
                row += bytes((p[2], p[1], p[0])) if bits == 24 else bytes((p[2], p[1], p[0], p[3]))
        rows += pad4(row)
    return head + table, rows


# ---- EMF --------------------------------------------------------------------------------------

class Emf:
    def __init__(self):
        self.body = b""
        self.count = 0
        self.handles = 1

    def rec(self, kind, payload=b""):
        payload = pad4(payload)
        self.body += u32(kind, 8 + len(payload)) + payload
        self.count += 1

    def obj(self):
        self.handles += 1
        return self.handles - 1

    def pen(self, colour, width=1, style=0):
        h = self.obj()
        self.rec(38, u32(h, style) + i32(width, 0) + u32(colour))
        self.rec(37, u32(h))
        return h

    def brush(self, colour, style=0, hatch=0):
        h = self.obj()
        self.rec(39, u32(h, style, colour, hatch))
        self.rec(37, u32(h))
        return h

    def quarters_brush(self):
        """A DIB pattern brush of 8 x 8, red and white quarters, selected."""
        px = [[(255, 0, 0) if (x < 4) == (y < 4) else (255, 255, 255) for x in range(8)]
              for y in range(8)]
        bmi, bits = dib(8, 8, px, 24)
        h = self.obj()
        self.rec(94, u32(h, 0, 32, len(bmi), 32 + len(bmi), len(bits)) + bmi + bits)
        self.rec(37, u32(h))

    def font(self, face, height, weight=400):
        """An EXTCREATEFONTINDIRECTW of the face, selected."""
        h = self.obj()
        name = face.encode("utf-16-le").ljust(64, b"\0")
        logfont = i32(height, 0, 0, 0, weight) + bytes(8) + name
        self.rec(82, u32(h) + logfont + b"\0" * (320 - len(logfont)))
        self.rec(37, u32(h))

    def stock(self, n):
        self.rec(37, u32(0x80000000 | n))

    def rect(self, l, t, r, b):
        self.rec(43, i32(l, t, r, b))

    def finish(self, name):
        self.rec(14, u32(0, 16, 20))
        frame = (0, 0, W * 2540 // 96, H * 2540 // 96)
        total = 108 + len(self.body)
        header = u32(1, 108) + i32(0, 0, W - 1, H - 1) + i32(*frame)
        header += u32(0x464D4520, 0x10000, total, self.count + 1) + u16(self.handles, 0)
        header += u32(0, 0, 0) + i32(960, 960, 254, 254) + u32(0, 0, 0) + i32(254000, 254000)
        (HERE / name).write_bytes(header + self.body)


def blt_source(bmi, bits, offset):
    """offBmi, cbBmi, offBits, cbBits of a source placed at offset."""
    return u32(offset, len(bmi), offset + len(bmi), len(bits))


IDENTITY = struct.pack("<6f", 1, 0, 0, 1, 0, 0)
# A red ramp of premultiplied alpha, opaque on the left, clear on the right.
RAMP = [[(255 * (15 - x) // 15, 0, 0, 255 * (15 - x) // 15) for x in range(16)] for _ in range(8)]
# Quarters of red (top left), green, blue and yellow.
FOUR = [[(255, 0, 0) if x < 4 and y < 4 else (0, 160, 0) if y < 4 else (0, 0, 255) if x < 4
         else (255, 200, 0) for x in range(8)] for y in range(8)]


def bitmaps():
    e = Emf()
    e.stock(8)  # NULL_PEN
    e.brush(rgb(0, 0, 255))
    e.rect(10, 10, 230, 40)  # blue band under the blended pictures
    # ALPHABLEND, per-pixel premultiplied alpha: red, opaque on the left, clear on the right.
    bmi, bits = dib(16, 8, RAMP, 32)
    fixed = i32(0, 0, 0, 0, 10, 4, 60, 42) + bytes((0, 0, 255, 1)) + i32(0, 0) + IDENTITY
    fixed += u32(0, 0) + blt_source(bmi, bits, 108) + i32(16, 8)
    e.rec(114, fixed + bmi + bits)
    # ALPHABLEND, constant alpha 128 of an opaque green picture.
    px = [[(0, 255, 0)] * 8 for _ in range(8)]
    bmi, bits = dib(8, 8, px, 24)
    fixed = i32(0, 0, 0, 0, 90, 4, 50, 42) + bytes((0, 0, 128, 0)) + i32(0, 0) + IDENTITY
    fixed += u32(0, 0) + blt_source(bmi, bits, 108) + i32(8, 8)
    e.rec(114, fixed + bmi + bits)
    # TRANSPARENTBLT: magenta is the key, a yellow square inside shows.
    px = [[(255, 255, 0) if 2 <= x < 6 and 2 <= y < 6 else (255, 0, 255) for x in range(8)]
          for y in range(8)]
    bmi, bits = dib(8, 8, px, 24)
    fixed = i32(0, 0, 0, 0, 160, 4, 64, 48) + u32(rgb(255, 0, 255)) + i32(0, 0) + IDENTITY
    fixed += u32(0, 0) + blt_source(bmi, bits, 108) + i32(8, 8)
    e.rec(116, fixed + bmi + bits)
    # MASKBLT: a black picture of 32 x 32 copied where the mask's lower-left triangle is set,
    # the page kept elsewhere (foreground SRCCOPY, background the destination).
    px = [[(0, 0, 0)] * 32 for _ in range(32)]
    bmi, bits = dib(32, 32, px, 24)
    mask = [[1 if x <= y else 0 for x in range(32)] for y in range(32)]
    mbmi, mbits = dib(32, 32, mask, 1, palette=[(0, 0, 0), (255, 255, 255)])
    start = 8 + 120
    fixed = i32(0, 0, 0, 0, 20, 70, 32, 32) + u32(0xAACC0020) + i32(0, 0) + IDENTITY + u32(0, 0)
    fixed += blt_source(bmi, bits, start) + i32(0, 0) + u32(0)
    fixed += blt_source(mbmi, mbits, start + len(bmi) + len(bits))
    assert 8 + len(fixed) == start
    e.rec(78, fixed + bmi + bits + mbmi + mbits)
    # PLGBLT: a four-colour picture onto a parallelogram, no mask.
    bmi, bits = dib(8, 8, FOUR, 24)
    start = 8 + 132
    fixed = i32(0, 0, 0, 0, 100, 60, 164, 76, 84, 124) + i32(0, 0, 8, 8) + IDENTITY + u32(0, 0)
    fixed += blt_source(bmi, bits, start) + i32(0, 0) + u32(0, 0, 0, 0, 0)
    assert 8 + len(fixed) == start
    e.rec(79, fixed + bmi + bits)
    # BITBLT with SRCINVERT over the blue band's twin: colours xor with the page.
    e.brush(rgb(0, 0, 255))
    e.rect(180, 64, 230, 130)
    px = [[(255, 255, 0)] * 4 for _ in range(4)]
    bmi, bits = dib(4, 4, px, 24)
    fixed = i32(0, 0, 0, 0, 190, 80, 4, 4) + u32(0x00660046) + i32(0, 0) + IDENTITY + u32(0, 0)
    fixed += blt_source(bmi, bits, 100)
    e.rec(76, fixed + bmi + bits)
    e.finish("bitmaps.emf")


def region(*rects):
    """A RGNDATA of rectangles."""
    l = min(r[0] for r in rects)
    t = min(r[1] for r in rects)
    rr = max(r[2] for r in rects)
    b = max(r[3] for r in rects)
    data = u32(32, 1, len(rects), 16 * len(rects)) + i32(l, t, rr, b)
    for r in rects:
        data += i32(*r)
    return data


def arcs():
    e = Emf()
    e.pen(rgb(0, 0, 0), 2)
    e.stock(5)  # NULL_BRUSH
    # The same arc both ways: counter-clockwise (the default) the upper half, clockwise the lower.
    e.rec(45, i32(10, 10, 70, 70, 70, 40, 10, 40))
    e.rec(57, u32(2))  # AD_CLOCKWISE
    e.pen(rgb(255, 0, 0), 2)
    e.rec(45, i32(10, 10, 70, 70, 70, 40, 10, 40))
    e.brush(rgb(0, 160, 0))
    e.rec(47, i32(80, 10, 140, 70, 140, 40, 110, 10))  # PIE, clockwise: three quarters
    e.rec(57, u32(1))
    e.rec(46, i32(150, 10, 230, 70, 230, 40, 150, 40))  # CHORD, counter-clockwise: upper half
    e.brush(rgb(0, 0, 255))
    e.rec(44, i32(10, 80, 90, 134, 30, 20))  # ROUNDRECT with 30 x 20 corners
    # POLYDRAW: move, line, Bézier, line and close.
    pts = [(100, 90), (140, 90), (150, 100), (150, 120), (140, 130), (100, 130)]
    types = bytes((6, 2, 4, 4, 4, 2 | 1))
    e.rec(56, i32(0, 0, 0, 0, len(pts)) + b"".join(i32(*p) for p in pts) + types)
    # POLYDRAW16 from the current position, left open.
    e.rec(27, i32(170, 90))  # MOVETOEX
    pts = [(230, 90), (170, 134), (230, 134)]
    e.rec(92, i32(0, 0, 0, 0, len(pts)) + b"".join(i16(*p) for p in pts) + bytes((2, 2, 2)))
    e.finish("arcs.emf")


def paths():
    """Figures in paths: a move inside a path begins a figure, the *To records go on from the
    current position. Two figures stroked and filled, and two glyph-like rings (an outer and an
    inner contour), filled alternate and winding."""
    e = Emf()
    e.pen(rgb(0, 0, 0), 2)
    e.brush(rgb(0, 160, 0))
    e.rec(59)  # BEGINPATH
    e.rec(27, i32(20, 16))  # MOVETOEX
    e.rec(54, i32(100, 16))  # LINETO
    e.rec(54, i32(60, 66))
    e.rec(61)  # CLOSEFIGURE
    e.rec(27, i32(140, 16))
    pts = [(220, 16), (220, 66), (140, 66)]
    e.rec(89, i32(0, 0, 0, 0, len(pts)) + b"".join(i16(*p) for p in pts))  # POLYLINETO16
    e.rec(61)
    e.rec(60)  # ENDPATH
    e.rec(63, i32(20, 16, 220, 66))  # STROKEANDFILLPATH

    def ring(cx, cy, r, down, left):
        """A circle of four Bezier quarters from its rightmost (or leftmost) point, first up the
        page (or, with down, first down it: the other sense)."""
        k = round(r * 0.5523)
        up = [(cx + r, cy - k), (cx + k, cy - r), (cx, cy - r),
              (cx - k, cy - r), (cx - r, cy - k), (cx - r, cy),
              (cx - r, cy + k), (cx - k, cy + r), (cx, cy + r),
              (cx + k, cy + r), (cx + r, cy + k), (cx + r, cy)]
        if left:  # the same quarters from the leftmost point
            up = up[6:] + up[:6]
        start = up[-1]
        pts = up
        if down:  # the quarters backwards, each with its controls exchanged
            ends = [start] + up[2::3]
            pts = []
            for q in range(3, -1, -1):
                pts += [up[3 * q + 1], up[3 * q], ends[q]]
        e.rec(27, i32(*start))
        e.rec(88, i32(0, 0, 0, 0, len(pts)) + b"".join(i16(*p) for p in pts))  # POLYBEZIERTO16
        e.rec(61)

    e.stock(8)  # NULL_PEN
    e.brush(rgb(0, 0, 200))
    for mode, cx in ((1, 60), (2, 180)):  # ALTERNATE, WINDING
        e.rec(19, u32(mode))  # SETPOLYFILLMODE
        e.rec(59)
        ring(cx, 106, 30, False, False)
        ring(cx, 106, 14, mode == 2, True)  # the inner contour begins far from the outer's end
        e.rec(60)
        e.rec(62, i32(cx - 30, 76, cx + 30, 136))  # FILLPATH
    e.finish("paths.emf")


def regions():
    e = Emf()
    e.stock(8)
    e.brush(rgb(255, 200, 0))
    e.rect(4, 4, 236, 140)  # the page, yellow
    # A clip of two rectangles (device units); a grey fill shows it.
    e.rec(75, u32(len(region((10, 10, 50, 50), (60, 20, 100, 60))), 5) +
          region((10, 10, 50, 50), (60, 20, 100, 60)))
    e.rec(26, i32(0, 4))  # OFFSETCLIPRGN: 4 down
    e.rec(29, i32(20, 20, 30, 30))  # EXCLUDECLIPRECT: a hole
    e.brush(rgb(128, 128, 128))
    e.rect(0, 0, 120, 80)
    e.rec(75, u32(0, 5))  # the clip goes
    # The other combinations, one cell of 60 x 40 each: a rectangle copied, a second one across
    # it combined by XOR, AND, OR and DIFF, and the cell filled dark blue.
    e.brush(rgb(0, 0, 128))
    for mode, (x, y) in ((3, (120, 0)), (1, (180, 0)), (2, (120, 40)), (4, (180, 40))):
        first = region((x + 4, y + 4, x + 36, y + 28))
        second = region((x + 20, y + 14, x + 56, y + 36))
        e.rec(75, u32(len(first), 5) + first)
        e.rec(75, u32(len(second), mode) + second)
        e.rect(x, y, x + 60, y + 40)
    e.rec(75, u32(0, 5))
    # FILLRGN with its own brush, FRAMERGN 3 x 2 wide, PAINTRGN with the selected brush, and
    # INVERTRGN over the page.
    red = e.obj()
    e.rec(39, u32(red, 0, rgb(255, 0, 0), 0))
    r = region((10, 90, 50, 130))
    e.rec(71, i32(10, 90, 50, 130) + u32(len(r), red) + r)
    r = region((60, 90, 100, 130), (80, 110, 120, 138))
    e.rec(72, i32(60, 90, 120, 138) + u32(len(r), red) + i32(3, 2) + r)
    e.brush(rgb(0, 128, 0))
    r = region((130, 90, 170, 130))
    e.rec(74, i32(130, 90, 170, 130) + u32(len(r)) + r)
    r = region((180, 90, 230, 130))
    e.rec(73, i32(180, 90, 230, 130) + u32(len(r)) + r)
    e.finish("regions.emf")


def brushes():
    e = Emf()
    e.stock(8)
    # A DIB pattern brush of 8 x 8: red and white quarters.
    e.quarters_brush()
    e.rect(8, 8, 72, 72)
    # A monochrome brush: its clear bits in the text colour, its set bits in the background.
    e.rec(24, u32(rgb(0, 0, 255)))  # text colour
    e.rec(25, u32(rgb(255, 255, 0)))  # background colour
    mono = [[1 if (x + y) % 4 < 2 else 0 for x in range(8)] for y in range(8)]
    bmi, bits = dib(8, 8, mono, 1, palette=[(0, 0, 0), (255, 255, 255)])
    h = e.obj()
    e.rec(93, u32(h, 0, 32, len(bmi), 32 + len(bmi), len(bits)) + bmi + bits)
    e.rec(37, u32(h))
    e.rect(80, 8, 144, 72)
    # Hatches: opaque background (grey), then transparent over the page.
    e.rec(25, u32(rgb(200, 200, 200)))
    for k in range(6):
        e.brush(rgb(0, 0, 0), 2, k)
        x = 152 + (k % 3) * 28
        y = 8 + (k // 3) * 34
        if k == 3:
            e.rec(18, u32(1))  # TRANSPARENT
        e.rect(x, y, x + 24, y + 30)
    e.rec(18, u32(2))
    # A palette and an 8-bit picture whose table indexes it (DIB_PAL_COLORS).
    pal = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)]
    h = e.obj()
    e.rec(49, u32(h) + u16(0x300, len(pal)) + b"".join(bytes((r, g, b, 0)) for r, g, b in pal))
    e.rec(48, u32(h))
    e.rec(52)
    px = [[(x // 2 + y // 4) % 4 for x in range(8)] for y in range(8)]
    bmi, bits = dib(8, 8, px, 8, palette=[0, 1, 2, 3], usage_indices=True)
    fixed = i32(0, 0, 0, 0, 8, 80, 0, 0, 8, 8) + u32(72 + 8, len(bmi), 80 + len(bmi), len(bits))
    fixed += u32(1, 0x00CC0020) + i32(64, 56)
    e.rec(81, fixed + bmi + bits)
    e.finish("brushes.emf")


def text(justified=False):
    e = Emf()
    e.font("Arial", -20)
    e.rec(22, u32(24))  # TA_BASELINE
    e.rec(18, u32(1))   # TRANSPARENT
    e.rec(24, u32(rgb(0, 0, 128)))

    def emrtext(x, y, s, opts=0, rect=(0, 0, 0, 0), dx=None, ansi=False, base=0):
        """An EMRTEXT whose string (and advances) start at base in the record."""
        chars = s.encode("cp1252") if ansi else s.encode("utf-16-le")
        off_dx = base + len(pad4(chars)) if dx else 0
        head = i32(x, y) + u32(len(s), base, opts) + i32(*rect) + u32(off_dx)
        tail = pad4(chars) + (i32(*dx) if dx else b"")
        return head, tail

    def exttext(kind, x, y, s, **kw):
        head, tail = emrtext(x, y, s, base=76, **kw)
        e.rec(kind, i32(0, 0, 0, 0) + u32(1) + struct.pack("<2f", 1, 1) + head + tail)

    exttext(84, 10, 30, "Wide", dx=[30, 30, 30, 30])
    e.rec(25, u32(rgb(255, 220, 0)))
    exttext(84, 140, 30, "Opaque", opts=2, rect=(136, 10, 230, 38))
    exttext(84, 10, 66, "Clipped text", opts=4, rect=(10, 46, 70, 72))
    exttext(83, 140, 66, "Ansi \u20ac", ansi=True)
    # POLYTEXTOUTW: two texts in one record.
    h1, t1 = emrtext(10, 100, "One", base=40 + 80)
    h2, t2 = emrtext(70, 100, "Two", base=40 + 80 + len(t1))
    e.rec(97, i32(0, 0, 0, 0) + u32(1) + struct.pack("<2f", 1, 1) + u32(2) + h1 + h2 + t1 + t2)
    if justified:
        # 40 units spread over the two breaks (a record Inkscape does not open).
        e.rec(120, i32(40, 2))
        exttext(84, 120, 100, "a b c")
        e.rec(120, i32(0, 0))
    # A bitmap face takes the nearest outline face.
    e.font("MS Sans Serif", -16, 700)
    exttext(84, 10, 132, "Sans Serif")
    e.finish("justified.emf" if justified else "texts.emf")


def transformed():
    """The new records under MM_ANISOTROPIC (a window twice the viewport's height) and a world
    transform that doubles and turns clockwise by 90 degrees: a logical (x, y) lands on the
    device at (240 - 2y, x)."""
    e = Emf()
    e.rec(17, u32(8))  # MM_ANISOTROPIC
    e.rec(9, i32(240, 288))  # SETWINDOWEXTEX
    e.rec(11, i32(240, 144))  # SETVIEWPORTEXTEX: y halved
    e.rec(10, i32(10, 0))  # SETWINDOWORGEX
    e.rec(35, struct.pack("<6f", 1, 0, 0, 1, 250, 0))  # SETWORLDTRANSFORM: 250 right
    # MODIFYWORLDTRANSFORM, left-multiplied: doubled and turned before the move.
    e.rec(36, struct.pack("<6f", 0, 2, -2, 0, 0, 0) + u32(2))
    e.stock(8)  # NULL_PEN
    # FILLRGN (logical units) with its own brush: the device's 8..40 x 4..30.
    red = e.obj()
    e.rec(39, u32(red, 0, rgb(255, 0, 0), 0))
    r = region((4, 100, 30, 116))
    e.rec(71, i32(4, 100, 30, 116) + u32(len(r), red) + r)
    # EXTSELECTCLIPRGN (device units): two rectangles clip a grey fill of 46..104 x 0..64.
    clip = region((50, 4, 80, 30), (70, 34, 100, 60))
    e.rec(75, u32(len(clip), 5) + clip)
    e.brush(rgb(128, 128, 128))
    e.rect(0, 68, 64, 97)
    e.rec(75, u32(0, 5))
    # A clockwise PIE from the top to the right: a quarter of the circle 110..170 x 4..64.
    e.brush(rgb(0, 160, 0))
    e.rec(57, u32(2))
    e.rec(47, i32(4, 35, 64, 65, 4, 50, 34, 35))  # from the device's top to its right
    e.rec(57, u32(1))
    # ROUNDRECT of 180..236 x 4..64 with corners of 20 x 20 device pixels.
    e.brush(rgb(0, 0, 255))
    e.rec(44, i32(4, 2, 64, 30, 20, 10))
    # A DIB pattern brush (red and white quarters) over 8..56 x 80..136: device-aligned.
    e.quarters_brush()
    e.rect(80, 92, 136, 116)
    # ETO_OPAQUE text with advances, turned with the page.
    e.font("Arial", -14)
    e.rec(22, u32(24))  # TA_BASELINE
    e.rec(24, u32(rgb(0, 0, 128)))
    e.rec(25, u32(rgb(255, 220, 0)))
    s = "Turn"
    chars = s.encode("utf-16-le")
    head = i32(80, 75) + u32(len(s), 76, 2) + i32(76, 45, 140, 82) + u32(76 + len(chars))
    e.rec(84, i32(0, 0, 0, 0) + u32(2) + struct.pack("<2f", 1, 1) + head + chars +
          i32(14, 14, 14, 14))
    # A blue band under an ALPHABLEND of per-pixel and constant alpha together (a red ramp at
    # half): the device's 160..196 x 76..112.
    e.brush(rgb(0, 0, 255))
    e.rect(90, 20, 100, 45)
    bmi, bits = dib(16, 8, RAMP, 32)
    fixed = i32(0, 0, 0, 0, 76, 22, 36, 18) + bytes((0, 0, 128, 1)) + i32(0, 0) + IDENTITY
    fixed += u32(0, 0) + blt_source(bmi, bits, 108) + i32(16, 8)
    e.rec(114, fixed + bmi + bits)
    # PLGBLT of the four-colour picture onto device corners (204, 80), (236, 88), (196, 136).
    bmi, bits = dib(8, 8, FOUR, 24)
    start = 8 + 132
    fixed = i32(0, 0, 0, 0, 80, 18, 88, 2, 136, 22) + i32(0, 0, 8, 8) + IDENTITY + u32(0, 0)
    fixed += blt_source(bmi, bits, start) + i32(0, 0) + u32(0, 0, 0, 0, 0)
    e.rec(79, fixed + bmi + bits)
    e.finish("transformed.emf")


# ---- WMF --------------------------------------------------------------------------------------

class Wmf:
    """An old-style metafile with the placeable header: one unit a pixel at 96 per inch."""

    def __init__(self):
        self.body = b""
        self.objects = 0
        self.largest = 3
        self.rec(0x020B, i16(0, 0))  # SETWINDOWORG (y, x)
        self.rec(0x020C, i16(H, W))  # SETWINDOWEXT (y, x)

    def rec(self, fn, params=b""):
        if len(params) % 2:
            params += b"\0"
        words = 3 + len(params) // 2
        self.body += u32(words) + u16(fn) + params
        self.largest = max(self.largest, words)

    def obj(self, fn, params):
        """A record that makes an object; objects take the lowest free slot (none is freed)."""
        self.rec(fn, params)
        self.objects += 1
        return self.objects - 1

    def select(self, h):
        self.rec(0x012D, u16(h))

    def brush(self, colour, style=0, hatch=0):
        h = self.obj(0x02FC, u16(style) + u32(colour) + u16(hatch))
        self.select(h)
        return h

    def pen(self, colour, width=1, style=0):
        self.select(self.obj(0x02FA, u16(style) + i16(width, 0) + u32(colour)))

    def font(self, face, height, weight=400):
        name = face.encode("cp1252").ljust(32, b"\0")
        self.select(self.obj(0x02FB, i16(height, 0, 0, 0, weight) + bytes(8) + name))

    def region(self, *rects):
        """A CREATEREGION of rectangles, one scan each (they must not share rows)."""
        scans = b""
        for l, t, r, b in sorted(rects, key=lambda q: q[1]):
            scans += u16(2, t, b, l, r, 2)
        l = min(q[0] for q in rects)
        t = min(q[1] for q in rects)
        r = max(q[2] for q in rects)
        b = max(q[3] for q in rects)
        head = u16(0) + i16(6) + u32(0) + i16(22 + len(scans), len(rects), 1) + i16(l, t, r, b)
        return self.obj(0x06FF, head + scans)

    def rect(self, l, t, r, b):
        self.rec(0x041B, i16(b, r, t, l))

    def finish(self, name):
        self.rec(0x0000)
        # Inkscape takes the box as inclusive: the last unit is its last pixel.
        placeable = u32(0x9AC6CDD7) + i16(0, 0, 0, W - 1, H - 1) + u16(96) + u32(0)
        check = 0
        for (v,) in struct.iter_unpack("<H", placeable):
            check ^= v
        placeable += u16(check)
        header = u16(1, 9, 0x300) + u32(9 + len(self.body) // 2) + u16(self.objects)
        header += u32(self.largest) + u16(0)
        (HERE / name).write_bytes(placeable + header + self.body)


def wmf_records():
    """The old-style forms: rounded rectangles, pattern brushes, palettes with pictures that
    index them, region objects framed, painted and clipping (moved and with a hole), and texts
    with advances, opaque and clipped rectangles, justification and a bitmap face."""
    w = Wmf()
    w.pen(0, 0, 5)  # PS_NULL
    w.brush(rgb(0, 0, 255))
    w.rec(0x061C, i16(16, 24, 60, 64, 4, 4))  # ROUNDRECT: corner height, width, b, r, t, l
    # DIBCREATEPATTERNBRUSH of the red and white quarters, the page's grid.
    px = [[(255, 0, 0) if (x < 4) == (y < 4) else (255, 255, 255) for x in range(8)]
          for y in range(8)]
    bmi, bits = dib(8, 8, px, 24)
    w.select(w.obj(0x0142, u16(5, 0) + bmi + bits))
    w.rect(72, 8, 128, 64)
    # A palette and two pictures whose tables index it: STRETCHDIB and SETDIBTODEV.
    pal = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)]
    h = w.obj(0x00F7, u16(0x300, len(pal)) + b"".join(bytes((r, g, b, 0)) for r, g, b in pal))
    w.rec(0x0234, u16(h))  # SELECTPALETTE
    w.rec(0x0035)  # REALIZEPALETTE
    px = [[(x // 2 + y // 4) % 4 for x in range(8)] for y in range(8)]
    bmi, bits = dib(8, 8, px, 8, palette=[0, 1, 2, 3], usage_indices=True)
    w.rec(0x0F43, u32(0x00CC0020) + u16(1) + i16(8, 8, 0, 0, 32, 48, 8, 136) + bmi + bits)
    w.rec(0x0D33, u16(1, 8, 0) + i16(0, 0, 8, 8, 8, 196) + bmi + bits)
    # Regions: framed 3 x 2 in red, painted in the selected green brush.
    red = w.obj(0x02FC, u16(0) + u32(rgb(255, 0, 0)) + u16(0))
    frame = w.region((8, 76, 40, 100), (24, 100, 56, 124))
    w.rec(0x0429, u16(frame, red) + i16(2, 3))  # FRAMEREGION: region, brush, height, width
    w.brush(rgb(0, 128, 0))
    w.rec(0x012B, u16(w.region((8, 128, 56, 140))))  # PAINTREGION
    # A clip region moved 4 right with a hole excluded; a grey fill shows it.
    w.rec(0x001E)  # SAVEDC
    w.rec(0x012C, u16(w.region((64, 76, 104, 136))))  # SELECTCLIPREGION
    w.rec(0x0220, i16(0, 4))  # OFFSETCLIPRGN: y, x
    w.rec(0x0415, i16(110, 90, 100, 80))  # EXCLUDECLIPRECT: b, r, t, l
    w.brush(rgb(128, 128, 128))
    w.rect(60, 72, 116, 140)
    w.rec(0x0127, i16(-1))  # RESTOREDC: the clip goes
    # Texts: advances, an opaque and a clipped rectangle, a bitmap face.
    w.font("Arial", -16)
    w.rec(0x012E, u16(24))  # TA_BASELINE
    w.rec(0x0102, u16(1))  # TRANSPARENT
    w.rec(0x0209, u32(rgb(0, 0, 128)))
    w.rec(0x0201, u32(rgb(255, 220, 0)))

    def exttext(x, y, s, opts=0, rect=None, dx=None):
        chars = s.encode("cp1252")
        params = i16(y, x, len(s)) + u16(opts) + (i16(*rect) if rect else b"")
        params += chars + (b"\0" if len(chars) % 2 else b"") + (i16(*dx) if dx else b"")
        w.rec(0x0A32, params)

    exttext(132, 62, "Wide", dx=[24, 24, 24, 24])
    exttext(132, 82, "Opaque", opts=2, rect=(128, 66, 236, 86))
    exttext(132, 102, "Clipped text", opts=4, rect=(132, 88, 178, 106))
    w.rec(0x020A, u16(2, 30))  # SETTEXTJUSTIFICATION: breaks, extra
    exttext(132, 120, "a b c")
    w.rec(0x020A, u16(0, 0))
    w.font("MS Sans Serif", -14, 700)
    exttext(132, 138, "Sans Serif")
    w.finish("records.wmf")


def main():
    bitmaps()
    arcs()
    paths()
    regions()
    brushes()
    text()
    text(justified=True)
    transformed()
    wmf_records()
    if "--png" in sys.argv:
        # Inkscape's own pictures keep their renderings; it does not open justified.emf.
        for pic in sorted(HERE.glob("*.emf")) + [HERE / "records.wmf"]:
            if pic.stem in ("shapes", "gradient", "image", "text", "justified"):
                continue
            out = HERE / ("%s_%s.ink.png" % (pic.stem, pic.suffix[1:]))
            subprocess.run(["inkscape", "--export-type=png", "--export-background=white",
                            "--export-background-opacity=1", "--export-filename=" + str(out),
                            str(pic)], check=True, capture_output=True)


if __name__ == "__main__":
    main()
