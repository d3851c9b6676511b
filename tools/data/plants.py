"""plants.py - the plant sprite: a seed mound, a sprout that grows, a ripe
plant, and the four vegetables a pulled plant turns out to be.

Tiles are 32 x 32; the plant stands on the bottom row of its tile, so a
plant placed right above a floor tile sits on the ground. The sheet holds
11 tiles, 8 per row:

    tile 0      seed mound
    tiles 1-4   sprout growing (four stages over the 1.4 s of growth)
    tiles 5-6   ripe plant swaying, the root's shoulder showing
    tiles 7-10  carrot, potato, onion, rutabaga

Each direction's hitbox is the box around what its frames draw. The
vegetables are drawn nearly as wide as the tile and centred on it: a
carried vegetable is placed on its carrier by the width of its hitbox, so a
narrow left margin keeps it centred over the head.
"""
import math

import numpy as np

import draw as d

TW = TH = 32
OUTLINE = (34, 24, 22)
SOIL = (112, 74, 44)
LEAF = (74, 170, 52)
SHEET = "res/plant.png"


def mound(img, w=14, h=5):
    """A heap of dark soil on the bottom rows."""
    m = d.mask(TW, TH, lambda dr: dr.chord((16 - w // 2, TH - 2 * h, 16 + w // 2 - 1, TH + 2), 180, 360, fill=255))
    m &= d.rect(TW, TH, (0, 0, TW, TH - 1))
    d.shaded(img, m, SOIL, band=1)
    speck = (d.noise(TH, TW, 3) > 0.75) & d.erode(m)
    d.paint(img, speck, d.darker(SOIL, 0.3))
    return m


def leaf(img, base, tip, width, colour, line_dark=0.3):
    """A pointed leaf from base to tip."""
    bx, by = base
    tx, ty = tip
    nx, ny = ty - by, bx - tx
    n = math.hypot(nx, ny) or 1.0
    nx, ny = nx / n * width / 2, ny / n * width / 2
    mx, my = (bx + tx) / 2, (by + ty) / 2
    m = d.poly(TW, TH, [(bx, by), (mx + nx, my + ny), (tx, ty), (mx - nx, my - ny)])
    d.shaded(img, m, colour, band=1, line_dark=line_dark)
    vein = d.line(TW, TH, [(bx, by), (mx, my)], 1) & m
    d.paint(img, vein, d.darker(colour, 0.25))


def seed():
    img = d.canvas(TW, TH)
    mound(img, 16, 5)
    d.paint(img, d.rect(TW, TH, (15, 26, 16, 27)), (230, 206, 150))   # the seed peeking out
    d.outline(img, OUTLINE)
    return img


def sprout(stage):
    img = d.canvas(TW, TH)
    h = 4 + stage * 4                   # stem height
    stem = d.line(TW, TH, [(16, TH - 4), (16 + (stage % 2), TH - 4 - h)], 2)
    d.shaded(img, stem, (96, 160, 60), band=1)
    top = TH - 4 - h
    size = 4 + stage * 2
    leaf(img, (16, top + 1), (16 - size, top - size // 2 + 1), 3 + stage // 2, LEAF)
    leaf(img, (17, top + 1), (17 + size, top - size // 2), 3 + stage // 2, d.lighter(LEAF, 0.15))
    if stage >= 2:
        leaf(img, (16, top + 3 + stage), (16 - size + 2, top + stage), 3, d.darker(LEAF, 0.1))
    mound(img, 14, 4)
    d.outline(img, OUTLINE)
    return img


def ripe(sway):
    """A big leafy top with the root's pale shoulder breaking the soil."""
    img = d.canvas(TW, TH)
    base = (16, TH - 7)
    tips = [(-11, 12), (-7, 20), (-2, 24), (4, 23), (9, 19), (12, 11)]
    for k, (dx, up) in enumerate(tips):
        col = [LEAF, d.lighter(LEAF, 0.15), d.darker(LEAF, 0.12)][k % 3]
        leaf(img, (base[0] + dx // 4, base[1]), (base[0] + dx + sway * (2 if k % 2 else -1), base[1] - up), 5, col)
    crown = d.ellipse(TW, TH, (10, TH - 10, 22, TH - 2))
    d.shaded(img, crown, (214, 186, 130), band=2, line_dark=0.3)
    mound(img, 22, 4)
    d.outline(img, OUTLINE)
    return img


def carrot():
    img = d.canvas(TW, TH)
    # leafy fronds at the top right
    for tip, col in (((31, 2), LEAF), ((26, 0), d.lighter(LEAF, 0.15)), ((31, 9), d.darker(LEAF, 0.1))):
        leaf(img, (22, 10), tip, 4, col)
    body = d.poly(TW, TH, [(17, 6), (26, 13), (5, 29), (3, 28)])
    body |= d.ellipse(TW, TH, (16, 5, 26, 15))
    d.shaded(img, body, (246, 128, 28), light=0.35, band=2, line_dark=0.3)
    for k in range(4):                  # growth rings across the root
        t = 0.25 + k * 0.17
        x, y = 21 + (4 - 21) * t, 10 + (28 - 10) * t
        ring = d.line(TW, TH, [(x - 2, y - 3), (x + 1, y + 1)], 1) & d.erode(body)
        d.paint(img, ring, (200, 90, 20))
    d.outline(img, OUTLINE)
    return img


def potato():
    img = d.canvas(TW, TH)
    body = d.ellipse(TW, TH, (3, 9, 28, 27)) | d.ellipse(TW, TH, (12, 7, 27, 22)) | d.ellipse(TW, TH, (3, 12, 17, 28))
    d.shaded(img, body, (200, 156, 92), light=0.3, dark=0.35, band=3)
    speck = (d.noise(TH, TW, 11) > 0.86) & d.erode(body)
    d.paint(img, speck, (160, 116, 64))
    for x, y in ((9, 15), (19, 12), (15, 21), (23, 19), (7, 22)):   # eyes
        img[y, x, :3] = (96, 62, 36)
        img[y, x + 1, :3] = (130, 90, 52)
    d.outline(img, OUTLINE)
    return img


def onion():
    img = d.canvas(TW, TH)
    # papery teardrop bulb, pointed at the top, a tuft of roots below
    body = d.ellipse(TW, TH, (5, 10, 26, 29)) | d.poly(TW, TH, [(9, 13), (15, 2), (17, 2), (22, 13)])
    for x in (12, 15, 18):
        r = d.line(TW, TH, [(15, 28), (x, 31)], 1)
        d.paint(img, r, (220, 200, 160))
    d.shaded(img, body, (224, 160, 60), light=0.4, dark=0.35, band=2)
    for x0, x1 in ((11, 9), (15, 15), (20, 22)):   # stripes running from the tip
        s = d.line(TW, TH, [(16, 4), (x0, 16), (x1, 26)], 1) & d.erode(body)
        d.paint(img, s, (180, 110, 40))
    d.paint(img, d.rect(TW, TH, (15, 0, 16, 2)), (120, 170, 70))
    d.outline(img, OUTLINE)
    return img


def rutabaga():
    img = d.canvas(TW, TH)
    for tip, col in (((10, 0), LEAF), ((16, -1), d.lighter(LEAF, 0.15)), ((22, 1), d.darker(LEAF, 0.1))):
        leaf(img, (16, 9), tip, 4, col)
    body = d.ellipse(TW, TH, (3, 7, 28, 29))
    tail = d.line(TW, TH, [(15, 28), (14, 31)], 1)
    d.paint(img, tail, (200, 180, 120))
    col = d.tones(body, (236, 214, 130), 0.35, 0.3, 3)
    top = d.tones(body, (150, 64, 150), 0.3, 0.3, 3)
    wave = np.zeros_like(body)
    for x in range(TW):                 # purple shoulders above a wavy line
        y = int(16 + 2 * math.sin(x * 0.7))
        wave[:y, x] = True
    col[wave] = top[wave]
    d.paint(img, body, col)
    for x, y in ((9, 20), (20, 24), (14, 26)):
        img[y, x:x + 2, :3] = (196, 170, 96)
    d.outline(img, OUTLINE)
    return img


def tiles():
    return [seed()] + [sprout(s) for s in range(4)] + [ripe(-1), ripe(1)] + [carrot(), potato(), onion(), rutabaga()]


# direction: frames as (ms, tile)
DIRECTIONS = [
    [(1000, 0)],                                  # seed
    [(360, 1), (360, 2), (360, 3), (360, 4)],     # growing
    [(450, 5), (450, 6)],                         # ripe
    [(1000, 7)],                                  # carrot
    [(1000, 8)],                                  # potato
    [(1000, 9)],                                  # onion
    [(1000, 10)],                                 # rutabaga
]


def hitbox(pictures):
    """The box around everything drawn in a direction's frames."""
    a = np.zeros((TH, TW), bool)
    for p in pictures:
        a |= p[..., 3] > 0
    ys, xs = np.nonzero(a)
    return (int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))


def sprite_text(pictures):
    names = ["seed", "growing", "ripe", "carrot", "potato", "onion", "rutabaga"]
    lines = ["%s %d %d" % (SHEET, TW, TH)]
    for name, fr in zip(names, DIRECTIONS):
        lines.append("D " + name)
        lines.append("H %d %d %d %d" % hitbox([pictures[tile] for _, tile in fr]))
        lines += ["T %d %d" % f for f in fr]
        lines.append("E")
    return "\n".join(lines) + "\n"


def generate(out):
    pictures = tiles()
    d.save(d.sheet(pictures, 8, TW, TH), out(SHEET))
    with open(out("res/plant.spr"), "w", newline="\n") as f:
        f.write(sprite_text(pictures))
