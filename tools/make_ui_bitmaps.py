#!/usr/bin/env python3
"""Draws the UI library's bitmap resources (our own simple glyphs) into ui/forms/bitmaps as
24-bit BMP files (ui/forms/CMakeLists.txt makes them resources). Run again after changing a drawing; the
output is deterministic. Pure Python: no imaging library needed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'ui', 'forms', 'bitmaps')

FUCHSIA = (255, 0, 255)  # transparent colour of bitmaps drawn transparently (bottom-left pixel)
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (128, 128, 128)
BLUE, DARK, GREEN, RED = (0, 102, 204), (64, 64, 64), (0, 140, 60), (192, 0, 0)


class Pic:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.p = [[bg] * w for _ in range(h)]

    def px(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = c

    def rect(self, x0, y0, x1, y1, c, fill=True):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if fill or x in (x0, x1) or y in (y0, y1):
                    self.px(x, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.px(x0, y0, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def poly(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(round(a)), int(round(b)) + 1):
                    self.px(x, y, c)

    def disc(self, cx, cy, r, c, ring=False):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if d <= r * r and (not ring or d >= (r - 1.5) ** 2):
                    self.px(x, y, c)

    def bmp(self):
        row = (self.w * 3 + 3) & ~3
        data = b''
        for y in range(self.h - 1, -1, -1):
            line = b''.join(bytes((b, g, r)) for (r, g, b) in self.p[y])
            data += line + b'\0' * (row - len(line))
        head = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
        info = struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835,
                           0, 0)
        return head + info + data


def arrow(w, h, left, c=DARK, bg=FUCHSIA):
    p = Pic(w, h, bg)
    m = h // 2
    if left:
        p.poly([(2, m), (w // 2, 2), (w // 2, h - 3)], c)
        p.rect(w // 2, m - h // 6, w - 3, m + h // 6, c)
    else:
        p.poly([(w - 3, m), (w // 2 - 1, 2), (w // 2 - 1, h - 3)], c)
        p.rect(2, m - h // 6, w // 2 - 1, m + h // 6, c)
    return p


def box_sign(size, plus, marked=False, bg=WHITE):
    p = Pic(size, size, bg)
    p.rect(0, 0, size - 1, size - 1, BLUE if marked else GREY, fill=False)
    m = size // 2
    p.line(2, m, size - 3, m, BLACK)
    if plus:
        p.line(m, 2, m, size - 3, BLACK)
    return p


def chevron(size, down, marked=False):
    p = Pic(size, size, BLUE if marked else WHITE)
    c = WHITE if marked else DARK
    m = size // 2
    for i in range(2):
        if down:
            p.line(3, m - 3 + i * 3, m, m + i * 3, c)
            p.line(m, m + i * 3, size - 4, m - 3 + i * 3, c)
        else:
            p.line(3, m + 2 - i * 3, m, m - 1 - i * 3, c)
            p.line(m, m - 1 - i * 3, size - 4, m + 2 - i * 3, c)
    return p


def check(size, on):
    p = Pic(size, size, WHITE)
    p.rect(0, 0, size - 1, size - 1, BLACK, fill=False)
    if on:
        for d in range(2):
            p.line(3, size // 2 + d, size // 2 - 1, size - 4 + d, BLACK)
            p.line(size // 2 - 1, size - 4 + d, size - 4, 3 + d, BLACK)
    return p


def glyph(kind, size=16, c=DARK, bg=FUCHSIA):
    p = Pic(size, size, bg)
    s, m = size - 1, size // 2
    if kind == 'help':
        p.disc(m, m, m - 1, BLUE)
        p.rect(m - 1, s - 5, m, s - 4, WHITE)
        p.rect(m - 1, m - 1, m, s - 7, WHITE)
        p.rect(m - 3, 3, m + 2, 4, WHITE)
        p.rect(m + 2, 4, m + 3, m - 1, WHITE)
    elif kind == 'settings':
        p.disc(m, m, m - 2, c)
        for dx, dy in ((0, -1), (0, 1), (-1, 0), (1, 0)):
            p.rect(m + dx * (m - 2) - 1, m + dy * (m - 2) - 1, m + dx * (m - 2) + 1,
                   m + dy * (m - 2) + 1, c)
        p.disc(m, m, 2, bg)
    elif kind == 'undo':
        p.disc(m, m + 1, m - 3, c, ring=True)
        p.rect(0, 0, m, m, bg)
        p.poly([(1, m + 1), (m - 1, 2), (m - 1, m + 1)], c)
    elif kind == 'print':
        p.rect(3, 1, s - 3, 5, WHITE)
        p.rect(3, 1, s - 3, 5, c, fill=False)
        p.rect(1, 6, s - 1, s - 4, c)
        p.rect(3, s - 5, s - 3, s - 1, WHITE)
        p.rect(3, s - 5, s - 3, s - 1, c, fill=False)
    elif kind == 'change':
        p.poly([(1, 4), (m, 1), (m, 7)], BLUE)
        p.rect(m, 3, s - 2, 5, BLUE)
        p.poly([(s - 1, s - 4), (m, s - 1), (m, s - 7)], GREEN)
        p.rect(2, s - 5, m, s - 3, GREEN)
    elif kind == 'dots':
        for i in range(3):
            p.rect(2 + i * (size // 3), m - 1, 3 + i * (size // 3), m, BLACK)
    elif kind in ('popup2', 'popup3'):
        p.poly([(2, m - 2), (s - 2, m - 2), (m, m + 3)], BLACK if kind == 'popup2' else BLUE)
    elif kind in ('split_hor', 'split_ver'):
        for i in range(0, size, 4):
            if kind == 'split_hor':
                p.rect(i, m - 1, i + 1, m, c)
            else:
                p.rect(m - 1, i, m, i + 1, c)
    elif kind == 'ok':
        for d in range(3):
            p.line(2, m + d - 1, m - 2, s - 3 + d - 1, GREEN)
            p.line(m - 2, s - 3 + d - 1, s - 2, 2 + d, GREEN)
    elif kind == 'abort':
        for d in range(3):
            p.line(2 + d, 2, s - 4 + d, s - 2, RED)
            p.line(s - 4 + d, 2, 2 + d, s - 2, RED)
    elif kind == 'new':
        p.rect(3, 1, s - 4, s - 1, WHITE)
        p.rect(3, 1, s - 4, s - 1, c, fill=False)
        p.rect(s - 6, 1, s - 1, 6, GREEN)
    elif kind == 'del':
        p.rect(3, 4, s - 3, s - 1, c, fill=False)
        p.rect(1, 2, s - 1, 3, c)
        for x in range(5, s - 3, 3):
            p.line(x, 6, x, s - 3, c)
    elif kind == 'cut':
        p.line(4, 1, m + 2, s - 5, c)
        p.line(s - 4, 1, m - 2, s - 5, c)
        p.disc(4, s - 3, 2, c, ring=True)
        p.disc(s - 4, s - 3, 2, c, ring=True)
    elif kind == 'copy':
        p.rect(1, 1, m + 2, m + 3, WHITE)
        p.rect(1, 1, m + 2, m + 3, c, fill=False)
        p.rect(m - 2, m - 2, s - 1, s - 1, WHITE)
        p.rect(m - 2, m - 2, s - 1, s - 1, c, fill=False)
    elif kind == 'paste':
        p.rect(2, 2, s - 2, s - 1, (170, 120, 60))
        p.rect(m - 3, 0, m + 3, 3, GREY)
        p.rect(m - 1, m - 1, s - 1, s - 1, WHITE)
        p.rect(m - 1, m - 1, s - 1, s - 1, c, fill=False)
    return p


def logo(w, h, bg):
    p = Pic(w, h, bg)
    p.poly([(4, h - 5), (h // 2, 4), (h - 4, h - 5)], BLUE)
    p.poly([(h // 2, h - 5), (h - 2, 8), (3 * h // 2, h - 5)], GREEN)
    for i in range(4):
        p.rect(3 * h // 2 + 6, 6 + i * (h - 12) // 4, w - 6, 6 + i * (h - 12) // 4 + 1, DARK)
    return p


PICTURES = {
    'QUORLISTBOX_EXPAND_WIN': chevron(13, True),
    'QUORLISTBOX_EXPAND_WIN_MARKED': chevron(13, True, True),
    'QUORLISTBOX_COLLAPSE_WIN': chevron(13, False),
    'QUORLISTBOX_COLLAPSE_WIN_MARKED': chevron(13, False, True),
    'QUORLISTBOX_PLUS': box_sign(9, True),
    'QUORLISTBOX_MINUS': box_sign(9, False),
    'BOTTOMPANEL_HELP': glyph('help', 24),
    'BOTTOMPANEL_SETTINGS': glyph('settings', 24),
    'BOTTOMPANEL_UNDO': glyph('undo', 24),
    'BOTTOMPANEL_LAST': arrow(24, 24, True),
    'BOTTOMPANEL_NEXT': arrow(24, 24, False),
    'BOTTOMPANEL_PRINT': glyph('print', 24),
    'BOTTOMPANEL_SMALLLAST': arrow(16, 16, True),
    'BOTTOMPANEL_SMALLNEXT': arrow(16, 16, False),
    'BOTTOMPANEL_IACHANGE': glyph('change', 24),
    'PFEILLINKS': arrow(16, 16, True, BLUE),
    'PFEILRECHTS': arrow(16, 16, False, BLUE),
    'KESTRUNELOGO': logo(160, 48, WHITE),
    'KESTRUNEBOTTOMLOGO': logo(120, 32, WHITE),
    'PARTNERLOGO': logo(120, 32, (240, 240, 240)),
    'SPLITTER_MOVE_HOR': glyph('split_hor', 16),
    'SPLITTER_MOVE_VER': glyph('split_ver', 16),
    'BTNDOTS': glyph('dots', 12),
    'BTNCHECKPOPUP2': glyph('popup2', 12),
    'BTNCHECKPOPUP3': glyph('popup3', 12),
    'CHECKED': check(13, True),
    'NOTCHECKED': check(13, False),
    'TQUORBASELISTVIEW_OK': glyph('ok', 16),
    'TQUORBASELISTVIEW_ABORT': glyph('abort', 16),
    'LVNAV_NEW': glyph('new', 16),
    'LVNAV_DEL': glyph('del', 16),
    'LVNAV_CUT': glyph('cut', 16),
    'LVNAV_COPY': glyph('copy', 16),
    'LVNAV_PASTE': glyph('paste', 16),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, pic in sorted(PICTURES.items()):
        with open(os.path.join(OUT, name + '.bmp'), 'wb') as f:
            f.write(pic.bmp())


if __name__ == '__main__':
    main()
