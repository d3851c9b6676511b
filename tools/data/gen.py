#!/usr/bin/python3
"""gen.py - makes the game's data set.

    gen.py OUTDIR [--tvmap TVMAP]

Writes every generated file under OUTDIR (res/, res-src/, docs/map.png,
docs/maps/, dist/icons/, dist/windows/sidebar.bmp);
with --tvmap it also compiles the back yard res-src/fjorp.tmj into
res/fjorp.tvmz and every other map res-src/maps/NAME.tmj into
res/maps/NAME.tvmz, and draws each with `tvmap render` (the engine's own
drawing, on a private virtual display with Mesa's software OpenGL,
tests/xrun, so any machine draws the same pixels): docs/map.png and
docs/maps/NAME.png to look at, and the previews the players screen shows,
res/fjorp.preview.png and res/maps/NAME.preview.png. Runs are deterministic: the same tools
give the same bytes, which a test checks against the committed files.
Needs Python 3 with Pillow and NumPy, oggenc (vorbis-tools), and for the
picture Xvfb.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import bars      # noqa: E402
import cellar    # noqa: E402
import characters  # noqa: E402
import greenhouse  # noqa: E402
import icons     # noqa: E402
import installer  # noqa: E402
import mapkit    # noqa: E402
import market    # noqa: E402
import plants    # noqa: E402
import rooftops  # noqa: E402
import sounds    # noqa: E402
import windmill  # noqa: E402
import yard      # noqa: E402

from PIL import Image  # noqa: E402

# The maps beyond the back yard, in the order the game lists them.
MAPS = [rooftops, greenhouse, cellar, market, windmill]
PREVIEW = (160, 120)


def preview(full, path):
    """The players screen's small picture of a map: the whole map scaled to
    fit PREVIEW, centred on a transparent ground."""
    img = Image.open(full).convert("RGBA")
    k = min(PREVIEW[0] / img.width, PREVIEW[1] / img.height)
    small = img.resize((max(1, round(img.width * k)), max(1, round(img.height * k))), Image.LANCZOS)
    out = Image.new("RGBA", PREVIEW, (0, 0, 0, 0))
    out.paste(small, ((PREVIEW[0] - small.width) // 2, (PREVIEW[1] - small.height) // 2))
    out.save(path, optimize=False, compress_level=9)


def half(full, path):
    """A map's picture for the documentation, at half size."""
    img = Image.open(full).convert("RGB")
    img.resize((img.width // 2, img.height // 2), Image.LANCZOS).save(path, optimize=False, compress_level=9)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    ap.add_argument("outdir")
    ap.add_argument("--tvmap", help="the map compiler; without it the map is not compiled")
    ap.add_argument("--only", choices=["pictures", "sounds", "map"], help="make only this part")
    a = ap.parse_args()
    root = os.path.abspath(a.outdir)

    def out(rel):
        p = os.path.join(root, rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        return p

    if a.only in (None, "pictures"):
        characters.generate(out)
        plants.generate(out)
        bars.generate(out)
        icons.generate(out)
        installer.generate(out)
    if a.only in (None, "map", "pictures"):
        yard.generate(out)
    if a.only in (None, "sounds"):
        sounds.generate(out)
    if a.only in (None, "map", "pictures"):
        for m in MAPS:
            mapkit.generate(m, out)
    if a.tvmap and a.only in (None, "map"):
        tvmap = os.path.abspath(a.tvmap)
        xrun = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "xrun")
        home = tempfile.mkdtemp(prefix="rbdata-")
        sky = "%02x%02x%02x" % yard.SKY

        def compile_and_draw(src, dst, picture, small, doc_half):
            subprocess.run([tvmap, "compile", "--base", root, out(src), out(dst)], check=True)
            # The whole map as a match draws it at its start, over the sky colour the match clears to.
            full = os.path.join(home, "full.png")
            subprocess.run([xrun, tvmap, "render", "--base", root, out(dst), full, "--background", sky],
                           check=True, env=dict(os.environ, HOME=home))
            if doc_half:
                half(full, out(picture))
            else:
                shutil.copyfile(full, out(picture))
            preview(full, out(small))

        try:
            compile_and_draw("res-src/fjorp.tmj", "res/fjorp.tvmz", "docs/map.png", "res/fjorp.preview.png", False)
            for m in MAPS:
                compile_and_draw("res-src/maps/%s.tmj" % m.NAME, "res/maps/%s.tvmz" % m.NAME,
                                 "docs/maps/%s.png" % m.NAME, "res/maps/%s.preview.png" % m.NAME, True)
        finally:
            shutil.rmtree(home, ignore_errors=True)

if __name__ == "__main__":
    main()
