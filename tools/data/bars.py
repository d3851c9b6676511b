"""bars.py - the health bars and the projectile tables.

res/healthbars.png is 256 x 64: for player p a row 16 pixels high at
y = 16p, the full bar at x 0-127 in that dictator's uniform colour and the
empty bar at x 128-255. The match draws the full bar's left part and the
empty bar's right part side by side, so each bar has a complete frame of
its own: the outer ends of the joined bar always show a frame, the cut
between them none.

res/bullets.lst, res/bullets.dmg and res/bullets.png are the projectile
tables the match loads: two small projectile types (a pea and a seed),
each line of the list being the picture's rectangle on the sheet, its
horizontal and vertical speed and its lifetime in milliseconds; the damage
table is one row per type.
"""
import numpy as np

import characters
import draw as d

BW, BH = 128, 16
OUTLINE = (30, 24, 34)


def bar(colour, full):
    img = d.canvas(BW, BH)
    m = d.rrect(BW, BH, (0, 0, BW - 1, BH - 1), 4)
    inner = d.rrect(BW, BH, (1, 1, BW - 2, BH - 2), 3)
    d.paint(img, m, OUTLINE)
    if full:
        col = np.zeros((BH, BW, 3), np.uint8)
        for y in range(BH):
            t = (y - 2) / (BH - 4)
            col[y] = d.lighter(colour, 0.45 * (1 - t * 2.2)) if t < 0.45 else d.darker(colour, 0.35 * (t - 0.45) * 2)
        for x in range(-BH, BW, 12):          # faint diagonal sheen
            for k in range(4):
                for y in range(BH):
                    xx = x + k + (BH - y)
                    if 0 <= xx < BW:
                        col[y, xx] = d.mix(tuple(int(v) for v in col[y, xx]), (255, 255, 255), 0.12)
        d.paint(img, inner, col)
        d.paint(img, inner & ~d.shift(inner, 0, 1), d.lighter(colour, 0.6))
    else:
        col = np.zeros((BH, BW, 3), np.uint8)
        dark = d.mix((70, 62, 78), colour, 0.18)
        for y in range(BH):
            col[y] = d.mix(dark, (36, 30, 42), y / BH)
        d.paint(img, inner, col)
        d.paint(img, inner & ~d.shift(inner, 0, -1), d.lighter(dark, 0.15))
        for x in range(8, BW - 4, 8):          # notches, so the empty part reads as a scale
            img[BH - 5:BH - 2, x, :3] = (90, 82, 98)
    return img


def healthbars():
    rows = []
    for c in characters.DICTATORS:
        rows.append(np.concatenate([bar(c.uniform, True), bar(c.uniform, False)], 1))
    return np.concatenate(rows, 0)


def bullets():
    img = d.canvas(64, 32)
    pea = d.ellipse(64, 32, (1, 1, 9, 9))
    d.shaded(img, pea, (110, 200, 70), light=0.5, band=2)
    seed = d.ellipse(64, 32, (33, 1, 43, 7))
    d.shaded(img, seed, (232, 208, 150), light=0.4, band=1)
    d.outline(img, (30, 40, 24))
    return img


# x y w h (picture on the sheet and box size), horizontal speed, vertical speed, lifetime ms
BULLETS = [(0, 0, 11, 11, 500, 0, 1500), (32, 0, 13, 9, 420, -160, 2000)]
DAMAGE = [[10, 20], [20, 10]]


def generate(out):
    d.save(healthbars(), out("res/healthbars.png"))
    d.save(bullets(), out("res/bullets.png"))
    with open(out("res/bullets.lst"), "w", newline="\n") as f:
        f.write("".join(" ".join(str(v) for v in b) + "\n" for b in BULLETS))
    with open(out("res/bullets.dmg"), "w", newline="\n") as f:
        f.write("".join(" ".join(str(v) for v in row) + "\n" for row in DAMAGE))
