#!/usr/bin/env python3
"""Writes drawing streams of header versions 0 to 5 and, beside each, the dump a loader must
give for it. Written from the stored layouts alone (struct tables of the record formats), not
from the C++ reader, so that the two check each other.

    python3 make_streams.py OUTDIR

Dump lines (one per item, in drawing order; nested items get a "> " per level):
    ENT <52-byte entity as held in the drawing, hex>
    EXTRA <384-byte extra as held, hex; pointer fields 1 when an object is attached, else 0>
    LIST <name> <record count> <sha1 of the records>     dependent lists
    TEXT <pages> <name flag 0/1> <sha1 of the pages>
    BLOB <size> <sha1>
    TEXREF <381-byte texture reference, hex>
    XSTR <string>                                        xdata strings
    BLOCK <name> <base point, 16 bytes hex>  (entities of the definition follow with "> ")
    STRING <string>
    TEXTURE <id> <file type> <dpi> <size> <sha1>
"""
import hashlib
import os
import struct
import sys

ENT = struct.Struct('<dBBBBiBBh dd 16s')  # 52 bytes
assert ENT.size == 52
CAD_EXTRA = 7


def ent(typ, p0=(0.0, 0.0), p1=(0.0, 0.0), winkel=0.0, col=1, pat=0, mark=0, block=0,
        layer=0, var=None):
    if var is None:
        var = struct.pack('<dd', *p1)
    return bytearray(ENT.pack(winkel, typ, col, pat, mark, block, layer, 0, 0, p0[0], p0[1], var))


def i32(v):
    return struct.pack('<i', v)


def sha(b):
    return hashlib.sha1(bytes(b)).hexdigest()


def short(s, n):
    b = s.encode('cp1252')[:n]
    return bytes([len(b)]) + b + bytes(n - len(b))


def put(rec, off, fmt, *v):
    struct.pack_into('<' + fmt, rec, off, *v)


def get(rec, off, fmt):
    return struct.unpack_from('<' + fmt, rec, off)[0]


# ---- current 384-byte extra records (offsets of the record tables) ---------------------------

def extra(typ, col=2, pat=1):
    r = bytearray(384)
    r[0] = col
    r[1] = pat
    r[43] = typ
    return r


def point(kind, x, y, a=0.0):
    return struct.pack('<Bddd', kind, x, y, a)


def poly_extra(typ, points, texref=None, filltype=31):
    r = extra(typ)
    put(r, 44, 'dd', points[0][1], points[0][2])
    put(r, 60, 'i', len(points))
    put(r, 68, 'I', 1)
    put(r, 266, 'h', filltype)
    put(r, 268, 'd', 2.5)
    r[289:320] = short('FRAME', 30)
    if texref is not None:
        put(r, 372, 'I', 1)
    pts = b''.join(point(*p) for p in points)
    return r, pts


def texref_rec(tid, mode, angle, tx, ty):
    return short(tid, 255) + struct.pack('<Bddd', mode, angle, tx, ty) + bytes(100)


def text_extra(typ, s, x=1.0, y=2.0):
    r = extra(typ)
    put(r, 44, 'dd', x, y)
    r[60] = ord('N')
    put(r, 61, 'ff', 1.5, 3.0)
    r[69:200] = short(s, 130)
    put(r, 200, 'd', 0.25)
    return r


def dim_extra(typ, lage, lin1bx, lin2bx, astr='100', clean=False):
    r = extra(typ)
    put(r, 44, 'dd', lin1bx, 0.0)
    put(r, 60, 'dd', lin2bx, 10.0)
    put(r, 76, 'dd', 0.0, -5.0)
    put(r, 92, 'dd', 100.0, -5.0)
    put(r, 108, 'dd', 50.0, 3.0)
    put(r, 127, 'f', 1.25)
    r[131] = lage
    put(r, 132, 'd', 0.5)
    r[140:201] = short(astr, 60)
    put(r, 229, 'f', 2.5)
    r[302] = ord('N')
    put(r, 303, 'dd', 3.5, 2.0)
    if not clean:
        put(r, 345, 'ffff', 1, 2, 3, 4)  # cached bounds: zeroed on reading
    return r


def pages_for(lines):
    words = []
    for line in lines:
        words.append(len(line))
        words.extend(ord(c) for c in line)
    words.append(32767)
    while len(words) % 512:
        words.append(0)
    return struct.pack('<%dH' % len(words), *words)


# ---- what a loader must hold after reading --------------------------------------------------

HANDLES = {4: [64, 68, 277, 372], 13: [64, 68, 277, 372], 5: [234], 7: [179],
           10: [137, 141, 145, 149, 153, 157, 161], 11: [46], 0: [234], 12: [234]}


def after_load(r, attached):
    """The record as the drawing holds it, with its pointer fields as presence flags."""
    r = bytearray(r)
    typ = r[43]
    if typ in (1, 2, 3, 8):
        if not 1 <= r[131] <= 3:
            put(r, 127, 'f', 0.0)
            r[131] = 2 if abs(get(r, 44, 'd') - get(r, 60, 'd')) < 1e-5 else 1
        put(r, 345, 'ffff', 0, 0, 0, 0)
    if typ == 4:
        put(r, 234, 'dddd', 0, 0, 0, 0)
    if typ == 10:
        put(r, 165, 'ffff', 0, 0, 0, 0)
    for off in HANDLES.get(typ, []):
        put(r, off, 'I', 1 if off in attached else 0)
    return r


class Drawing:
    """Stream bytes and the expected dump, built side by side."""

    def __init__(self, version, compressed=False):
        self.version = version
        self.compressed = compressed
        self.body = bytearray()
        self.dump = []
        self.extras = 0

    # Entity records in the version's layout.
    def ent_bytes(self, e):
        if self.version >= 2:
            return bytes(e)
        winkel, typ, col, pat, mark, block, _, _, _, x0, y0, var = ENT.unpack(bytes(e))
        x1, y1 = struct.unpack('<dd', var)
        if typ == 99:
            x1i, y1i = struct.unpack_from('<h', var)[0], 0
        else:
            x1i, y1i = round(x1 * 10000), round(y1 * 10000)
        w = winkel
        if self.version == 0 and typ == 200:
            w = 1.570796326794897 - winkel
        flags = (pat & 7) | (typ << 3) | ((col & 15) << 11) | (0x8000 if mark else 0)
        packed = struct.pack('<iiiiiHi', round(x0 * 10000), round(y0 * 10000), x1i, y1i,
                             round(w * 1000000), flags, block)
        if not self.compressed:
            return packed
        mask = 0
        stored = bytearray()
        for k in range(26):
            if packed[k] == 0:
                mask |= 1 << (26 - k)
            else:
                stored.append(packed[k])
        return struct.pack('<i', mask) + bytes(stored)

    # The entity as the loader gives it.
    def loaded_ent(self, e):
        e = bytearray(e)
        if self.version >= 2:
            if e[10] > 10:
                e[10] = 3
            return e
        winkel, typ, col, pat, mark, block, _, _, _, x0, y0, var = ENT.unpack(bytes(e))
        r = bytearray(52)
        r[8], r[9], r[10], r[11] = typ, col & 15, pat & 7, 1 if mark else 0
        put(r, 12, 'i', block)
        put(r, 0, 'd', round(winkel * 1000000) / 1000000.0)
        if typ == 200 and self.version == 0:
            w = round((1.570796326794897 - winkel) * 1000000)
            put(r, 0, 'd', 1.570796326794897 - w / 1000000.0)
        if typ not in (6, 7):
            put(r, 20, 'dd', round(x0 * 10000) / 10000.0, round(y0 * 10000) / 10000.0)
            x1, y1 = struct.unpack('<dd', var)
            if typ == 99:
                put(r, 36, 'h', struct.unpack_from('<h', var)[0])
            else:
                put(r, 36, 'dd', round(x1 * 10000) / 10000.0, round(y1 * 10000) / 10000.0)
        return r

    # Extra records in the version's layout.
    def extra_bytes(self, x):
        if self.version >= 4:
            return bytes(x)
        old = bytearray(334)
        old[0:4] = x[0:4][:3] + bytes([x[43]])
        old[4:334] = x[44:374]
        if self.version == 3:
            return bytes(old)
        if self.version in (1, 2):
            return bytes(old[:306])
        # version 0: the dimension style held Doubles, the tail lay 40 bytes lower.
        o = bytearray(old[:300])
        if x[43] in (1, 2, 3):
            put(o, 189, 'd', get(x, 229, 'f'))
            put(o, 197, 'd', get(x, 233, 'f'))
            put(o, 205, 'd', get(x, 237, 'f'))
            o[245] = x[301]
            o[246:264] = x[302:320]
            if x[43] == 3:
                o[264:280] = x[320:336]
            if x[43] == 2:
                o[280:288] = x[336:344]
            o[288] = x[344]
            o[289] = x[345]
        return bytes(o)

    def loaded_extra(self, x):
        """The 384-byte record of the loader from the stored one."""
        if self.version >= 4:
            return bytearray(x)
        stored = self.extra_bytes(x)
        r = bytearray(384)
        r[0], r[1], r[2], r[43] = stored[0], stored[1], stored[2], stored[3]
        r[44:44 + len(stored) - 4] = stored[4:]
        if self.version == 0 and stored[3] in (1, 2, 3):
            typ = stored[3]
            for f, t in ((189, 229), (197, 233), (205, 237)):
                put(r, t, 'f', get(stored, f, 'd'))
            put(r, 257, 'f', 0.16666667)
            put(r, 261, 'f', 0.16666667)
            r[301] = stored[245]
            r[302:320] = stored[246:264]
            if typ == 3:
                r[320:336] = stored[264:280]
            if typ == 2:
                r[336:344] = stored[280:288]
            r[344] = stored[288]
            r[345] = stored[289]
        return r

    def add(self, e, x=None, deps=b'', attached=(), dump_extra=None, prefix=''):
        if x is not None and self.version >= 2:
            put(e, 36, 'i', self.extras + 1)  # written as the index it has in the drawing
        self.body += self.ent_bytes(e)
        le = self.loaded_ent(e)
        if x is not None:
            self.extras += 1
            put(le, 36, 'i', self.extras)
        self.dump.append(prefix + 'ENT ' + bytes(le).hex())
        if x is not None:
            self.body += self.extra_bytes(x)
            self.body += deps
            lx = after_load(self.loaded_extra(x), attached)
            self.dump.append(prefix + 'EXTRA ' + bytes(lx).hex())
            if dump_extra:
                self.dump.extend(prefix + d for d in dump_extra)

    def file_bytes(self, textures=False):
        if self.version == 0:
            word = 0
        else:
            word = -self.version
        head = struct.pack('<iiiiiiH', 0, 0, 10000, 10000, 1, word,
                           0x1000 if self.compressed else 0)
        return head + bytes(self.body)


def kind7(block=0, layer=0):
    e = ent(CAD_EXTRA, var=i32(0) + bytes(12), block=block, layer=layer)
    return e


def common(d):
    """Entities every version can hold."""
    d.add(ent(0, (1.5, -2.25), (10.0, 20.0), col=3, pat=2, block=4))
    d.add(ent(2, (10.0, 20.0), var=struct.pack('<dd', 5.0, 0.0), col=5))
    d.add(ent(3, (0.0, 0.0), (5.0, 0.0), winkel=0.785398))
    d.add(ent(200, (3.0, 4.0), var=struct.pack('<dd', 2.5, 0.0), winkel=0.5, mark=1))
    d.add(ent(99, (7.0, 8.0), var=struct.pack('<hBBfii', 1, 0, 0, 0.0, 0, 0), col=0))
    d.add(ent(0, (0.0, 0.0), (0.0, 0.0), col=0, pat=0))  # all zero: a full presence mask


def polygon(d, typ=4, tex=None, prefix=''):
    pts = [(0, 0.0, 0.0), (0, 10.0, 0.0), (3, 10.0, 5.0, 1.5707963), (0, 0.0, 10.0)]
    x, raw = poly_extra(typ, pts, texref=tex)
    deps = raw
    dump = ['LIST POLY %d %s' % (len(pts), sha(raw))]
    attached = [68]
    if tex is not None:
        ref = texref_rec(*tex)
        deps += ref
        dump.append('TEXREF ' + ref.hex())
        attached.append(372)
    d.add(kind7(), x, deps, attached, dump, prefix)


def foil(d):
    x = extra(11)
    pts = [(0, 0.0, 0.0), (0, 50.0, 0.0), (0, 50.0, 2.0)]
    raw = b''.join(point(*p) for p in pts)
    put(x, 44, 'h', len(pts))
    put(x, 46, 'I', 1)
    put(x, 50, 'dd', 1.0, 1.0)
    put(x, 66, 'dddd', 0.1, 2.0, 3.0, 0.5)
    x[98] = 1
    d.add(kind7(), x, raw, [46], ['LIST FOLIE %d %s' % (len(pts), sha(raw))])


def bigtext(d, txtstr):
    x = text_extra(5, txtstr)
    pages = pages_for(['Erste Zeile', 'Zweite'])
    put(x, 234, 'I', 1)
    put(x, 238, 'h', 40)
    put(x, 240, 'i', len(pages) // 1024)
    name = 'isname' in txtstr.lower()
    d.add(kind7(), x, pages, [234], ['TEXT %d %d %s' % (len(pages) // 1024, 1 if name else 0,
                                                          sha(pages))])
    if name:  # the loader empties the stored name marker
        line = d.dump[-2]
        rec = bytearray.fromhex(line.split(' ', 1)[1])
        rec[69:200] = bytes(131)
        d.dump[-2] = 'EXTRA ' + rec.hex()


def area(d, blob):
    x = extra(7)
    put(x, 44, 'dd', 5.0, 6.0)
    x[61] = 6
    put(x, 62, 'ff', 20.0, 10.0)
    x[70:171] = short('data.bin', 100)
    if blob is not None:
        put(x, 179, 'I', 1)
        put(x, 183, 'i', len(blob))
        d.add(kind7(), x, blob, [179], ['BLOB %d %s' % (len(blob), sha(blob))])
    else:
        d.add(kind7(), x)


def label(d):
    x = extra(6)
    put(x, 44, 'dd', 3.0, 3.0)
    x[60:121] = short('Etikett\rzwei', 60)
    put(x, 121, 'dd', 10.0, 0.0)
    put(x, 183, 'i', 1)
    d.add(kind7(), x)


def blockref(d, clean=False):
    """A block reference with nested entities and values of every kind."""
    x = extra(10)
    put(x, 44, 'dd', 100.0, 50.0)
    x[60:111] = short('Griff', 50)
    put(x, 111, 'ddd', 0.0, 1.0, 1.0)
    if not clean:
        put(x, 165, 'ffff', 9, 9, 9, 9)
    longs = [7, -1]
    doubs = [0.5]
    bools = [1, 0, 1]
    strings = ['Höhe', '']
    xdata = [bytes([i]) * 66 for i in (1, 2)]
    put(x, 137, 'IIIIIII', 2, len(longs), len(doubs), len(bools), len(strings), 0, len(xdata))
    # The nested entities, written in the version's layout too.
    sub = Drawing(d.version, d.compressed)
    sub.add(ent(0, (1.0, 1.0), (2.0, 2.0)), prefix='> ')
    tx = text_extra(0, 'Innen')
    sub.add(kind7(), tx, prefix='> ')
    deps = bytes(sub.body)
    deps += b''.join(struct.pack('<i', v) for v in longs)
    deps += b''.join(struct.pack('<d', v) for v in doubs)
    deps += bytes(bools)
    deps += b''.join(bytes([len(s.encode('cp1252'))]) + s.encode('cp1252') for s in strings)
    deps += b''.join(xdata)
    dump = list(sub.dump)
    dump.append('LIST XDATALONGS %d %s' % (len(longs), sha(b''.join(struct.pack('<i', v) for v in longs))))
    dump.append('LIST XDATADOUBS %d %s' % (len(doubs), sha(b''.join(struct.pack('<d', v) for v in doubs))))
    dump.append('LIST XDATABOOLS %d %s' % (len(bools), sha(bytes(bools))))
    dump.extend('XSTR ' + s for s in strings)
    dump.append('LIST XDATA %d %s' % (len(xdata), sha(b''.join(xdata))))
    d.add(kind7(), x, deps, [137, 141, 145, 149, 153, 161], dump)
    if clean:
        return
    # Counts of value lists without nested entities or XDATA records are not followed by data.
    y = extra(10)
    y[60:111] = short('Leer', 50)
    put(y, 141, 'I', 3)
    d.add(kind7(), y)


def dims(d):
    d.add(kind7(), dim_extra(1, 0, 5.0, 5.0))
    d.add(kind7(), dim_extra(2, 3, 0.0, 8.0))
    d.add(kind7(), dim_extra(3, 1, 0.0, 8.0))


def strings_and_textures(d, strings, textures):
    if strings:
        d.body += ent(255, var=i32(len(strings)) + bytes(12), col=0)
        for s in strings:
            b = s.encode('cp1252')
            d.body += bytes([len(b)]) + b + bytes(255 - len(b))
            d.dump.append('STRING ' + s)
    if textures:
        d.body += ent(100, var=i32(len(textures)) + bytes(12), col=0)
        for tid, ftype, dpi, data in textures:
            d.body += short(tid, 255) + struct.pack('<Bhq', ftype, dpi, len(data)) + bytes(100)
            d.body += data
        for tid, ftype, dpi, data in sorted(textures, key=lambda t: t[0].encode('cp1252')):
            d.dump.append('TEXTURE %s %d %d %d %s' % (tid, ftype, dpi, len(data), sha(data)))


def block_definition(d, name, base, build):
    d.body += ent(253, col=0)
    d.body += short(name, 50) + struct.pack('<dd', *base) + bytes(4) + bytes(200)
    sub = Drawing(5)
    build(sub)
    d.body += sub.body
    d.body += ent(254, col=0)
    d.dump.append('BLOCK %s %s' % (name, struct.pack('<dd', *base).hex()))
    d.dump.extend('> ' + line for line in sub.dump)


def main(out):
    os.makedirs(out, exist_ok=True)
    drawings = {}

    d = Drawing(0, compressed=True)
    common(d)
    dims(d)
    polygon(d)
    drawings['v0c'] = (d, False)

    d = Drawing(1)
    common(d)
    d.add(kind7(), text_extra(0, 'Text eins'))
    foil(d)
    polygon(d, typ=13)
    drawings['v1'] = (d, False)

    d = Drawing(2)
    common(d)
    d.add(ent(0, (0.0, 0.0), (1.0, 1.0), pat=14))  # a pattern above 10 reads as 3
    polygon(d)
    bigtext(d, 'ISNAME')
    dims(d)
    strings_and_textures(d, ['Zwei', 'Größe'], [])
    drawings['v2'] = (d, False)

    d = Drawing(3)
    common(d)
    area(d, bytes(range(256)) * 3)
    area(d, None)
    label(d)
    d.add(kind7(), text_extra(12, 'A\rB'))
    drawings['v3'] = (d, False)

    d = Drawing(4)
    common(d)
    dims(d)
    blockref(d)
    foil(d)
    drawings['v4'] = (d, False)

    d = Drawing(5)

    def block_body(sub):
        sub.add(ent(0, (0.0, 0.0), (4.0, 0.0)))
        sub.add(ent(2, (2.0, 2.0), var=struct.pack('<dd', 1.0, 0.0)))
    block_definition(d, 'Tür', (1.0, 2.0), block_body)
    block_definition(d, '*O1', (0.0, 0.0), lambda sub: sub.add(ent(0, (1.0, 1.0), (2.0, 3.0))))
    d.add(ent(0, (0.0, 0.0), (100.0, 50.0), col=7, pat=4, block=12))
    d.add(ent(2, (10.0, 20.0), var=struct.pack('<dd', 5.0, 0.0), col=5))
    d.add(kind7(), dim_extra(1, 2, 0.0, 8.0, clean=True))
    polygon(d, tex=('Holz', 1, 30.0, 1.0, 2.0))
    polygon(d, tex=('Holz', 2, 0.0, 0.0, 0.0))
    bigtext(d, 'IsName')
    area(d, bytes(range(200)))
    blockref(d, clean=True)
    foil(d)
    strings_and_textures(d, ['eins', 'Maß'], [('Holz', 4, 96, b'\x89PNG-bytes' * 5)])
    drawings['v5'] = (d, True)

    for name, (dr, textures) in drawings.items():
        with open(os.path.join(out, 'stream_%s.cad' % name), 'wb') as f:
            f.write(dr.file_bytes(textures))
        with open(os.path.join(out, 'stream_%s.dump' % name), 'w', encoding='utf-8') as f:
            f.write('\n'.join(dr.dump) + '\n')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
