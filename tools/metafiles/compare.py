#!/usr/bin/env python3
"""The comparison set of the metafile player: SVG files this system ships, written as EMF and WMF
by Inkscape, each rendered three ways at one scale (the SVG itself 960 pixels wide unless asked
otherwise, Inkscape's reading of the metafile and the player's, both at the same pixels per inch
over the metafile's own frame) and compared with the SVG's rendering: the share of pixels that have no pixel of the
other picture within 2 pixels (each channel within 40), the mean of both directions; once with a
mix of two such pixels matching too (a smoothed edge mixes the colours on its sides, which a
picture painted without smoothing, as GDI paints, has side by side) and once without.

    compare.py OUT [--player PROGRAM] [--width PIXELS] [--only NAME...]

OUT keeps what it made (the exports are made once); PROGRAM is karvell_play_metafile of a build
tree (cmake --build build/test --target karvell_play_metafile). Prints one line per file and
picture kind, for each measure Inkscape's figure against the SVG's, ours and "ok" when ours is
within 2 points of Inkscape's; then ours against Inkscape's reading (with mixes).
"""
import argparse
import os
import struct
import subprocess
import sys

# Icons, diagrams, tablet layouts and Inkscape's examples: markers, dashes, patterns, hatches,
# tessellations, text on paths, stick figures.
SET = [
    "inkscape/examples/markers.svg",
    "inkscape/examples/text-on-path.svg",
    "inkscape/examples/tesselation-P3.svg",
    "inkscape/examples/art-nouveau-P3.svg",
    "inkscape/examples/eastern-motive-P4G.svg",
    "inkscape/examples/live-path-effects-gears.svg",
    "inkscape/examples/live-path-effects-curvestitch.svg",
    "inkscape/examples/live-path-effects-pathalongpath.svg",
    "inkscape/examples/flowsample.svg",
    "inkscape/examples/i18n.svg",
    "inkscape/examples/glass.svg",
    "inkscape/examples/rope-3D.svg",
    "inkscape/examples/tiger.svgz",
    "inkscape/examples/stars.svgz",
    "inkscape/paint/hatches.svg",
    "inkscape/paint/patterns.svg",
    "inkscape/markers/markers.svg",
    "inkscape/symbols/FlowSymbols.svg",
    "inkscape/symbols/LogicSymbols.svg",
    "inkscape/symbols/AigaSymbols.svg",
    "inkscape/templates/A4leaflet-3fold-Roll.svg",
    "inkscape/branding/tux.svg",
    "libwacom/layouts/cintiq-22hd.svg",
    "libwacom/layouts/intuos-pro-2-m.svg",
    "libwacom/layouts/ek-remote.svg",
    "inkscape/icons/Tango/scalable/actions/show-grid.svg",
    "inkscape/icons/Tango/scalable/actions/edit-select-all.svg",
    "inkscape/icons/Tango/scalable/actions/path-offset-dynamic.svg",
    "inkscape/icons/Tango/scalable/actions/show-bounding-box.svg",
    "icons/hicolor/scalable/apps/org.inkscape.Inkscape.svg",
]
WIDTH = 960


def Stem(rel):
    """The file's name, with its folder's in front where two files of the set share it."""
    name = os.path.splitext(os.path.basename(rel))[0]
    twins = [r for r in SET if os.path.splitext(os.path.basename(r))[0] == name]
    return name if twins[0] == rel else "%s-%s" % (os.path.basename(os.path.dirname(rel)), name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=600)


def png(source, out, *size):
    if not os.path.exists(out):
        run("inkscape", source, "--export-type=png", "--export-filename=" + out,
            "--export-background=white", "--export-background-opacity=1", *size)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def frame_inches(picture):
    """The metafile's frame: EMF's in 0.01 mm, WMF's placeable box in its units per inch."""
    with open(picture, "rb") as f:
        d = f.read(40)
    if picture.endswith(".emf"):
        l, t, r, b = struct.unpack_from("<4i", d, 24)
        return (r - l + 1) / 2540.0, (b - t + 1) / 2540.0
    l, t, r, b, inch = struct.unpack_from("<5h", d, 6)
    return abs(r - l) / inch, abs(b - t) / inch


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--player", default="build/test/tools/metafiles/karvell_play_metafile")
    ap.add_argument("--width", type=int, default=WIDTH, help="of the SVG's rendering")
    ap.add_argument("--only", nargs="*")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    # Per kind: files as close as Inkscape's reading with mixes matching, without, and all.
    close = {"emf": [0, 0, 0], "wmf": [0, 0, 0]}
    print("%-34s %s  %-17s %-17s %s" % ("file", "kind", "with mixes", "without",
                                         "ours to Inkscape's"))
    for rel in SET:
        source = os.path.join("/usr/share", rel)
        stem = Stem(rel)
        if not os.path.exists(source) or (a.only and stem not in a.only):
            continue
        base = os.path.join(a.out, stem)
        # The page at 96 pixels per inch gives the scale at which it is as wide as asked.
        png(source, base + ".page.png", "--export-dpi=96")
        dpi = 96.0 * a.width / png_size(base + ".page.png")[0]
        png(source, base + ".svg.png", "--export-dpi=%.4f" % dpi)
        for kind in ("emf", "wmf"):
            picture = "%s.%s" % (base, kind)
            if not os.path.exists(picture):
                run("inkscape", source, "--export-type=" + kind, "--export-filename=" + picture)
            wi, hi = frame_inches(picture)
            size = (max(1, round(wi * dpi)), max(1, round(hi * dpi)))
            png(picture, "%s.%s.ink.png" % (base, kind), "--export-width=%d" % size[0],
                "--export-height=%d" % size[1])
            ours = "%s.%s.ours.png" % (base, kind)
            played = subprocess.run([a.player, "play", picture, str(size[0]), str(size[1]), ours],
                                    capture_output=True, text=True, timeout=600)
            close[kind][2] += 1
            if played.returncode != 0:
                print("%-34s %s  crashed (%d): %s" % (stem, kind, played.returncode,
                                                      played.stderr.strip()[-200:]))
                continue
            f = [float(v) for v in subprocess.run(
                [a.player, "compare", base + ".svg.png", "%s.%s.ink.png" % (base, kind), ours],
                capture_output=True, text=True, check=True).stdout.split()]
            ok = [f[1] <= f[0] + 2, f[3] <= f[2] + 2]
            close[kind][0] += ok[0]
            close[kind][1] += ok[1]
            print("%-34s %s  %5.2f %5.2f %-4s  %5.2f %5.2f %-4s  %5.2f%s" %
                  (stem, kind, f[0], f[1], "ok" if ok[0] else "FAR", f[2], f[3],
                   "ok" if ok[1] else "FAR", f[4],
                   ("  " + played.stdout.strip()) if played.stdout.strip() else ""))
            sys.stdout.flush()
    for kind, (mixed, plain, total) in close.items():
        print("%s: as close as Inkscape's reading: %d of %d with mixes, %d without" %
              (kind, mixed, total, plain))


if __name__ == "__main__":
    main()
