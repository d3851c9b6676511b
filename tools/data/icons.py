"""icons.py - the game's icon, from the characters' and the plants' art.

Vorp holds a carrot over his head, as a player carries a vegetable in the
match: the head and raised hands of his arms-up frame as the game draws
it, and the carrot drawn anew at 23 pixels resting on his right hand, on
a 32 x 32 picture with a pixel of margin all round (the picture must not
touch the edges: desktops put icons side by side). The sizes desktops ask
for are made from it:

    16          the carrot alone, drawn at 15 pixels: a face does not read
                at 16, the orange root and green leaves do
    24, 48      the picture enlarged three times, then shrunk by 4 and by 2
    32          the picture itself
    64-256      enlarged 2, 4 and 8 times (square pixels, no blur)

Written to dist/icons/hicolor/NxN/apps/rootbrawl.png (the freedesktop icon
theme's layout, installed as it is), dist/icons/rootbrawl.ico (every size
in one file, for the Windows executable and its installer) and
res/icon.png (the 32 x 32 picture: the game's window icon).
"""
import math

import numpy as np
from PIL import Image

import characters
import draw as d
import plants

SIZES = (16, 24, 32, 48, 64, 128, 256)
ARMS_UP = 12          # Vorp's frame: standing with the arms up (carrying)


def put(dst, src, x, y):
    """Draws the opaque pixels of src onto dst with its top left at (x, y);
    what falls outside dst is cut off."""
    h, w = dst.shape[:2]
    sy0, sx0 = max(0, -y), max(0, -x)
    sy1, sx1 = min(src.shape[0], h - y), min(src.shape[1], w - x)
    part = src[sy0:sy1, sx0:sx1]
    region = dst[y + sy0:y + sy1, x + sx0:x + sx1]
    region[part[..., 3] > 0] = part[part[..., 3] > 0]


def carrot(n, ox, oy, size):
    """The carrot of plants.carrot on an n x n picture, drawn anew in a box
    of size pixels at (ox, oy) (the leaves, the root, its outline)."""
    k = size / 32.0
    at = lambda pts: [(ox + x * k, oy + y * k) for x, y in pts]
    img = d.canvas(n, n)
    for (tx, ty), col in (((31, 2), plants.LEAF), ((26, 0), d.lighter(plants.LEAF, 0.15)),
                          ((31, 9), d.darker(plants.LEAF, 0.1))):
        bx, by = 22, 10                 # the leaves spring from the root's top
        nx, ny = ty - by, bx - tx
        w = 2.5 / math.hypot(nx, ny)
        mx, my = (bx + tx) / 2, (by + ty) / 2
        leaf = d.poly(n, n, at([(bx, by), (mx + nx * w, my + ny * w), (tx, ty), (mx - nx * w, my - ny * w)]))
        d.shaded(img, leaf, col, band=1, line_dark=0.3)
    (x0, y0), (x1, y1) = at([(16, 4), (27, 15)])
    body = d.poly(n, n, at([(17, 5), (27, 13), (5, 29), (2, 27)])) | d.ellipse(n, n, (x0, y0, x1, y1))
    d.shaded(img, body, (246, 128, 28), light=0.35, band=max(1, round(2 * k)), line_dark=0.3)
    d.outline(img, plants.OUTLINE)
    return img


def picture():
    img = d.canvas(32, 32)
    put(img, carrot(32, 8, 1, 23), 0, 0)
    frame = characters.frames(characters.DICTATORS[0])[ARMS_UP]
    # The head and the raised hands: 21 rows from the frame's first drawn row,
    # wherever the character's art puts it, so the chin is never cut off.
    top = int(np.nonzero((frame[..., 3] > 0).any(axis=1))[0][0])
    put(img, frame[top:top + 21, 5:28], 2, 10)
    return img


def sized(img, n):
    """The picture at n x n pixels."""
    base = Image.fromarray(img, "RGBA")
    if n == 16:
        return Image.fromarray(carrot(16, 0.5, 0.5, 15), "RGBA")
    if n % 32 == 0:
        k = n // 32
        return Image.fromarray(d.scale(img, k), "RGBA") if k > 1 else base
    return Image.fromarray(d.scale(img, 3), "RGBA").resize((n, n), Image.BOX)


def generate(out):
    img = picture()
    img[img[..., 3] == 0] = 0
    icons = [sized(img, n) for n in SIZES]
    for n, icon in zip(SIZES, icons):
        d.save(np.array(icon), out("dist/icons/hicolor/%dx%d/apps/rootbrawl.png" % (n, n)))
    d.save(img, out("res/icon.png"))
    icons[-1].save(out("dist/icons/rootbrawl.ico"), format="ICO", sizes=[(n, n) for n in SIZES],
                   append_images=icons[:-1])
