"""icons.py - the game's icon, from the characters' and the plants' art.

Vorp holds a carrot over his head, as a player carries a vegetable in the
match: his arms-up frame and the carrot tile, both as the game draws them,
on a 32 x 32 picture. The sizes desktops ask for are made from it:

    16          halved (2 x 2 pixel averages)
    24, 48      enlarged three times, then shrunk by 4 and by 2
    32          the picture itself
    64-256      enlarged 2, 4 and 8 times (square pixels, no blur)

Written to dist/icons/hicolor/NxN/apps/rootbrawl.png (the freedesktop icon
theme's layout, installed as it is) and dist/icons/rootbrawl.ico (every
size in one file, for the Windows executable and its installer).
"""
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


def picture():
    img = d.canvas(32, 32)
    put(img, characters.frames(characters.DICTATORS[0])[ARMS_UP], 0, 12)
    put(img, plants.carrot(), 0, -5)
    return img


def sized(img, n):
    """The picture at n x n pixels."""
    base = Image.fromarray(img, "RGBA")
    if n % 32 == 0:
        k = n // 32
        return Image.fromarray(d.scale(img, k), "RGBA") if k > 1 else base
    big = Image.fromarray(d.scale(img, 3), "RGBA") if n in (24, 48) else base
    return big.resize((n, n), Image.BOX)


def generate(out):
    img = picture()
    img[img[..., 3] == 0] = 0
    icons = [sized(img, n) for n in SIZES]
    for n, icon in zip(SIZES, icons):
        d.save(np.array(icon), out("dist/icons/hicolor/%dx%d/apps/rootbrawl.png" % (n, n)))
    icons[-1].save(out("dist/icons/rootbrawl.ico"), format="ICO", sizes=[(n, n) for n in SIZES],
                   append_images=icons[:-1])
