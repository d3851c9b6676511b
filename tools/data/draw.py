"""draw.py - small pixel-art toolkit shared by the picture generators.

Pictures are RGBA numpy arrays (height x width x 4, uint8). Shapes are drawn
as hard-edged masks with Pillow (no anti-aliasing: the game loads most
pictures with one bit of alpha), then coloured with three-tone shading
(a light rim towards the top left, a shadow band towards the bottom right)
and closed with dark outlines. Everything is deterministic: random texture
comes from numpy RandomState generators with fixed seeds.
"""
import math

import numpy as np
from PIL import Image, ImageDraw


def canvas(w, h):
    """A transparent picture of w x h pixels."""
    return np.zeros((h, w, 4), np.uint8)


def mask(w, h, fn):
    """Runs fn(ImageDraw) on an empty w x h mask and returns it as booleans."""
    img = Image.new("L", (w, h), 0)
    fn(ImageDraw.Draw(img))
    return np.array(img) > 127


def ellipse(w, h, box):
    return mask(w, h, lambda d: d.ellipse(box, fill=255))


def poly(w, h, pts):
    return mask(w, h, lambda d: d.polygon([tuple(p) for p in pts], fill=255))


def rect(w, h, box):
    x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
    m = np.zeros((h, w), bool)
    m[max(0, y0):max(0, y1 + 1), max(0, x0):max(0, x1 + 1)] = True
    return m


def rrect(w, h, box, r):
    return mask(w, h, lambda d: d.rounded_rectangle(box, r, fill=255))


def line(w, h, pts, width):
    """A thick polyline with round joints and ends."""
    def fn(d):
        p = [tuple(q) for q in pts]
        d.line(p, fill=255, width=width, joint="curve")
        r = (width - 1) / 2.0
        for x, y in (p[0], p[-1]):
            d.ellipse((x - r, y - r, x + r, y + r), fill=255)
    return mask(w, h, fn)


def shift(m, dx, dy):
    """The mask moved by (dx, dy); what moves in from outside is empty."""
    h, w = m.shape
    out = np.zeros_like(m)
    ys0, ys1 = max(0, -dy), min(h, h - dy)
    xs0, xs1 = max(0, -dx), min(w, w - dx)
    if ys0 < ys1 and xs0 < xs1:
        out[ys0 + dy:ys1 + dy, xs0 + dx:xs1 + dx] = m[ys0:ys1, xs0:xs1]
    return out


def dilate(m, diag=False):
    out = m | shift(m, 1, 0) | shift(m, -1, 0) | shift(m, 0, 1) | shift(m, 0, -1)
    if diag:
        out |= shift(m, 1, 1) | shift(m, -1, 1) | shift(m, 1, -1) | shift(m, -1, -1)
    return out


def erode(m):
    return m & shift(m, 1, 0) & shift(m, -1, 0) & shift(m, 0, 1) & shift(m, 0, -1)


def mix(c1, c2, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


def lighter(c, t=0.35):
    """A highlight tone: towards a warm white."""
    return mix(c, (255, 250, 225), t)


def darker(c, t=0.35):
    """A shadow tone: darker and towards a cool purple, as painters shade."""
    return mix(c, (40, 20, 70), t)


def tones(m, base, light=0.3, dark=0.3, band=2):
    """Per-pixel colours of a shaded shape: highlight on the top-left rim,
    shadow in a band along the bottom-right edge."""
    h, w = m.shape
    col = np.zeros((h, w, 3), np.uint8)
    col[...] = base
    hi = m & (~shift(m, 1, 0) | ~shift(m, 0, 1))
    sh = np.zeros_like(m)
    for k in range(1, band + 1):
        sh |= m & (~shift(m, -k, 0) | ~shift(m, 0, -k))
    col[sh] = darker(base, dark)
    col[hi & ~sh] = lighter(base, light)
    return col


def paint(img, m, colour):
    """Puts colour (an RGB triple or a per-pixel RGB array) on the mask."""
    if isinstance(colour, np.ndarray):
        img[m, :3] = colour[m]
    else:
        img[m, :3] = colour
    img[m, 3] = 255


def shaded(img, m, base, light=0.3, dark=0.3, band=2, line_dark=None):
    """Paints a shaded shape; with line_dark, the pixels of earlier shapes
    that touch it are darkened by that much, so overlapping parts read
    as separate."""
    if line_dark is not None:
        ring = dilate(m) & ~m & (img[..., 3] > 0)
        img[ring, :3] = (img[ring, :3] * (1.0 - line_dark)).astype(np.uint8)
    paint(img, m, tones(m, base, light, dark, band))


def outline(img, colour=(34, 22, 36), diag=False):
    """A one-pixel outline around everything opaque."""
    a = img[..., 3] > 0
    ring = dilate(a, diag) & ~a
    img[ring, :3] = colour
    img[ring, 3] = 255


def flip(img):
    return img[:, ::-1].copy()


def noise(h, w, seed):
    return np.random.RandomState(seed).rand(h, w)


def save(img, path):
    """Saves a picture as an 8-bit RGBA PNG (pixels with alpha 0 are made
    black, so identical pictures always give identical files)."""
    img = img.copy()
    img[img[..., 3] == 0] = 0
    Image.fromarray(img, "RGBA").save(path, optimize=False, compress_level=9)


def sheet(tiles, cols, tw, th):
    """Packs equal tiles into a sheet, row by row, cols tiles per row."""
    rows = (len(tiles) + cols - 1) // cols
    out = canvas(cols * tw, rows * th)
    for i, t in enumerate(tiles):
        x, y = (i % cols) * tw, (i // cols) * th
        out[y:y + th, x:x + tw] = t
    return out


def scale(img, k):
    """Nearest-neighbour enlargement, for looking at pixels."""
    return img.repeat(k, 0).repeat(k, 1)
