#!/usr/bin/env python3
"""Writes the built seeds of three fuzz targets into fuzz/corpus: the coater master files
(coater_master_files), spanned zip archives (spanned_zip) and a folder's variants
(variant_set), each in the input layout its target's comment describes."""
import io
import os
import struct
import zipfile
import zlib

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fuzz', 'corpus')


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


# ---- coater master files: records of 151, 163, 485 and 2094 bytes ----

def short_string(text, size):
    b = text.encode('latin1')
    return bytes([len(b)]) + b + bytes(size - len(b))


def guid_bytes(last):
    return struct.pack('<IHH', 0x8A1B2C3D, 0, 0x4000) + bytes([0x80, 0, 0, 0, 0, 0, 0, last])


def guid_text(last):
    return '{8A1B2C3D-0000-4000-8000-0000000000%02X}' % last


def colour(last, name, group):
    return (short_string(guid_text(last), 80) + short_string(name, 80) +
            short_string('matt', 80) + short_string('P1', 80) + struct.pack('<f', 60.0) +
            bytes([1, 0]) + struct.pack('<I', 0x00FF8040) + guid_bytes(group) + bytes(135))


def group(last, coater):
    return short_string(guid_text(last), 80) + short_string('Metallic', 60) + \
        guid_bytes(coater) + bytes(5)


def coater(last):
    # Stored in lower case: GUID keys compare without regard to case.
    return short_string(guid_text(last).lower(), 80) + short_string('Pulver AG', 20) + \
        short_string('Weg 1', 30) + struct.pack('<ff', 12.5, 3.0) + bytes(10)


def price_class(key):
    return short_string(key, 16) + bytes(2077)


def files(*parts):
    return b''.join(struct.pack('<H', len(p)) + p for p in parts)


def coater_seeds():
    # A colour of a group of a coater, all found again; the second colour's group is missing.
    write('coater_master_files', 'colour_group_coater',
          files(coater(1) + coater(5), group(2, 1),
                colour(3, 'Eisenglimmer', 2) + colour(4, 'Silber', 9),
                price_class('ABC PG1') + price_class('ABC PG2')))
    # Lengths that claim more than the input holds, and a coater record cut short.
    write('coater_master_files', 'cut_short',
          files(coater(1)[:100]) + struct.pack('<H', 5000) + group(2, 1)[:50])
    write('coater_master_files', 'empty', b'')


# ---- spanned zip archives ----

def local_header(name, data, method, packed):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x5A21, zlib.crc32(data),
                       len(packed), len(data), len(name), 0) + name + packed


def central_header(name, data, method, packed, disk, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x5A21,
                       zlib.crc32(data), len(packed), len(data), len(name), 0, 0, disk, 0, 0,
                       offset) + name


def spanned(entries, cuts):
    """The parts: the spanning signature and the entries cut into parts of the sizes given,
    then a last part with the central directory and the end record."""
    stream = b'PK\x07\x08'
    offsets = []
    for name, data, method, packed in entries:
        offsets.append(len(stream))
        stream += local_header(name, data, method, packed)
    starts = [0]
    for c in cuts:
        starts.append(starts[-1] + c)
    assert starts[-1] == len(stream)
    parts = [stream[starts[i]:starts[i + 1]] for i in range(len(cuts))]
    directory = b''
    for (name, data, method, packed), at in zip(entries, offsets):
        disk = max(i for i in range(len(cuts)) if starts[i] <= at)
        directory += central_header(name, data, method, packed, disk, at - starts[disk])
    last = len(cuts)
    end = struct.pack('<IHHHHIIH', 0x06054b50, last, last, len(entries), len(entries),
                      len(directory), 0, 0)
    return parts + [directory + end]


def span_input(parts):
    out = bytes([len(parts) - 2])
    for p in parts[:-1]:
        out += struct.pack('<H', len(p)) + p
    return out + parts[-1]


def spanned_seeds():
    text = b'alpha ' * 20
    beta = b'beta ' * 40
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = deflate.compress(beta) + deflate.flush()
    entries = [(b'a.txt', text, 0, text), (b'dir/b.txt', beta, 8, packed)]
    total = 4 + sum(30 + len(name) + len(p) for name, _, _, p in entries)
    # The data in the first part, the directory in the last.
    write('spanned_zip', 'two_parts', span_input(spanned(entries, [total])))
    # The first entry's data and the second's header split across parts.
    write('spanned_zip', 'three_parts_split_header',
          span_input(spanned(entries, [60, total - 60])))
    # An empty part between the others.
    write('spanned_zip', 'four_parts', span_input(spanned(entries, [100, 0, total - 100])))


# ---- variants: "VARIANTS.INI" and "variants.dat" ----

def variant_input(ini, files=None):
    out = struct.pack('<H', len(ini)) + ini
    if files:
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, 'w') as z:
            for name, data in files:
                z.writestr(name, data)
        out += buffer.getvalue()
    return out


def variant_seeds():
    write('variant_set', 'price_variants',
          variant_input(b'[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\nP1= Preis 1\r\nP2=Preis 2\r\n'
                        b'S3=Sonder\r\nX4=unbekannt\r\nPabc=ohne Nummer\r\n'))
    # A price variant asked for with no variant to point at.
    write('variant_set', 'price_variant_without_variants',
          variant_input(b'[VARS]\r\nPREISVAR=2\r\n[COMMON]\r\n'))
    # An archive with a variant file, a name outside the folder and one of another kind.
    write('variant_set', 'archive',
          variant_input(b'[COMMON]\r\nP1=Preis 1\r\n',
                        [('ps70_p1.dat', bytes(150)), ('../escape.dat', b'x'),
                         ('notes.txt', b'y')]))


if __name__ == '__main__':
    coater_seeds()
    spanned_seeds()
    variant_seeds()
