#!/usr/bin/python3
"""gen.py - makes the game's data set.

    gen.py OUTDIR [--tvmap TVMAP]

Writes every generated file under OUTDIR (res/, res-src/, docs/map.png,
dist/icons/, dist/windows/sidebar.bmp);
with --tvmap it also compiles res-src/fjorp.tmj into res/fjorp.tvmz and
draws docs/map.png from it with `tvmap render` (the engine's own drawing,
on a private virtual display with Mesa's software OpenGL, tests/xrun, so
any machine draws the same pixels). Runs are deterministic: the same tools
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
import characters  # noqa: E402
import icons     # noqa: E402
import installer  # noqa: E402
import plants    # noqa: E402
import sounds    # noqa: E402
import yard      # noqa: E402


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
    if a.tvmap and a.only in (None, "map"):
        subprocess.run([a.tvmap, "compile", "--base", root, out("res-src/fjorp.tmj"), out("res/fjorp.tvmz")],
                       check=True)
        # The whole map as a match draws it at its start, over the sky colour the match clears to.
        xrun = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "xrun")
        home = tempfile.mkdtemp(prefix="rbdata-")
        try:
            subprocess.run([xrun, os.path.abspath(a.tvmap), "render", "--base", root, out("res/fjorp.tvmz"),
                            out("docs/map.png"), "--background", "%02x%02x%02x" % yard.SKY],
                           check=True, env=dict(os.environ, HOME=home))
        finally:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
