#!/usr/bin/env python3
"""Writes a small old drawing library from the stored layouts alone (not from the C++ code),
so that the library code is checked against the format and not against itself.

    python3 make_oldlib.py OUTDIR

OUTDIR/LIB is the library root:
    INHALT/INH0000.DAT   root: directories PLANS (1) and ARCHIV (2), file README (3)
    INHALT/INH0001.DAT   PLANS: directory TIEF (3), files PLAN:A (1, stored with ":"), ZETA (4)
    INHALT/INH0002.DAT   ARCHIV: empty
    INHALT/INH0003.DAT   PLANS\\TIEF: file UNTEN (5)
    S7.DAT               special directory -7: file KOPF (6)
    S1.DAT               special directory -1: file ANGEBOT1 (7)
    dateien/000001.CAD   (lower-case folder) a drawing: one line from (0,0) to (10,5)
    dateien/00000N.CAD   the other data files, a few bytes each
Contents entry (42 bytes): name[36] UTF-8 zero-padded, unused byte, attribute byte, Int32 number.
"""
import os
import struct
import sys

ENTRY = struct.Struct('<36sBBi')
assert ENTRY.size == 42
DIR, FILE = 2, 0


def entry(name, attr, number):
    return ENTRY.pack(name.encode('utf-8'), 0, attr, number)


def drawing_line():
    head = struct.pack('<iiiiiiH', 0, 0, 100000, 50000, 1, -4, 0)
    assert len(head) == 26
    # 52-byte entity: winkel, typ, col, pat, mark, block, layer, frei, ms, p0, p1
    ent = struct.pack('<dBBBBiBBhdddd', 0.0, 0, 1, 0, 0, 0, 0, 0, 0, 0.0, 0.0, 10.0, 5.0)
    assert len(ent) == 52
    return head + ent


def main(out):
    root = os.path.join(out, 'LIB')
    inhalt = os.path.join(root, 'INHALT')
    data = os.path.join(root, 'dateien')
    os.makedirs(inhalt, exist_ok=True)
    os.makedirs(data, exist_ok=True)
    dirs = {
        0: [entry('ARCHIV', DIR, 2), entry('PLANS', DIR, 1), entry('README', FILE, 3)],
        1: [entry('TIEF', DIR, 3), entry('PLAN:A', FILE, 1), entry('ZETA', FILE, 4)],
        2: [],
        3: [entry('UNTEN', FILE, 5)],
    }
    for n, entries in dirs.items():
        with open(os.path.join(inhalt, 'INH%04d.DAT' % n), 'wb') as f:
            f.write(b''.join(entries))
    with open(os.path.join(root, 'S7.DAT'), 'wb') as f:
        f.write(entry('KOPF', FILE, 6))
    with open(os.path.join(root, 'S1.DAT'), 'wb') as f:
        f.write(entry('ANGEBOT1', FILE, 7))
    with open(os.path.join(data, '000001.CAD'), 'wb') as f:
        f.write(drawing_line())
    for n in (3, 4, 5, 6, 7):
        with open(os.path.join(data, '%06d.CAD' % n), 'wb') as f:
            f.write(b'file %d' % n)


if __name__ == '__main__':
    main(sys.argv[1])
