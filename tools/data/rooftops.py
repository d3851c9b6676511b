"""rooftops.py - "Rooftops": flat roofs over a street at night.

Four buildings stand over a cobbled street, the middle two taller; narrow
alleys fall between them all the way down to the street, and the only
ways back up are the fire escapes, iron landings one jumps up through and
lands on, on alternate walls. An iron catwalk joins the two tall roofs.
A throw that misses sails out over the alleys; a player who misses a jump
has a long climb. The layout is mirror-symmetric, so no start place is
nearer the plants than another.

64 x 32 tiles: 0 "background" (the night sky, the moon, distant houses,
the fire escapes' railings), 1 "ground" (everything that blocks, and the
objects).
"""
import numpy as np

import draw as d
import mapkit as mk
import places as p
import tiles as t

NAME = "rooftops"
TITLE = "Rooftops"
W, H = 64, 32
RED, GREY = (150, 64, 52), (112, 110, 120)


def layout():
    g = mk.Grid(W // 2, H)
    g.walls()
    g.box(0, 29, 31, 31, "S")
    # building A (cols 1-12, roof row 12) and B (17-28, roof row 9)
    g.box(1, 12, 12, 12, "r")
    g.box(1, 13, 12, 28, "R")
    g.box(17, 9, 28, 9, "g")
    g.box(17, 10, 28, 28, "G")
    # chimneys
    g.box(6, 10, 6, 11, "C")
    g.box(23, 7, 23, 8, "C")
    # fire escapes in the alley between A and B (cols 13-16), alternate walls
    for y in (26, 22, 18, 14):
        g.put(13, y, "==")
    for y in (24, 20, 16, 12):
        g.put(15, y, "==")
    # and on B's side of the middle alley (cols 29-34)
    for y in (25, 21, 17, 13):
        g.put(29, y, "==")
    # the catwalk between the tall roofs
    g.put(25, 5, "=======")
    # players and plants
    g.put(3, 11, "1")
    g.put(20, 8, "2")
    for x, y in ((2, 11), (10, 11), (18, 8), (26, 8), (30, 4), (13, 25), (16, 19), (30, 16), (14, 28),
                 (31, 28), (8, 11), (5, 11), (24, 8)):
        g.put(x, y, "*")
    full = mk.mirrored(g)
    return full.rows()


def building(base, x, y, seed):
    """A wall cell of a building: bricks with a window every third column and row."""
    wall = p.bricks(base, d.darker(base, 0.45), seed + (x + y) % 2)
    if x % 3 == 1 and y % 3 == 0:
        mk.paste(wall, p.window((60, 50, 50), (40, 50, 80), (250, 220, 120), x * 7 + y), 0, 0)
    return wall


def build():
    rows = layout()
    S = t.SOLID
    legend = {
        "X": (t.barrier(), S),
        "S": lambda x, y: (p.cobbles(1 + x % 3) if y == 29 else p.flat((60, 56, 60), 2, 0.1), S),
        "r": lambda x, y: (p.tar_roof(RED, 3, "left" if x in (1, 51) else "right" if x in (12, 62) else None), S),
        "g": lambda x, y: (p.tar_roof(GREY, 4, "left" if x in (17, 35) else "right" if x in (28, 46) else None), S),
        "R": lambda x, y: (building(RED, x, y, 10), S),
        "G": lambda x, y: (building(GREY, x, y, 20), S),
        "C": (p.chimney(5), S),
        "=": (p.grating(6), t.ONEWAY),
    }
    ts = t.Tileset()
    ground = mk.ground_ids(ts, rows, legend)
    mk.check_layout(rows, "XSrgRGC")
    back = np.zeros((H, W), np.int64)
    night = [p.hill_sky(y, 29, (24, 28, 70), (110, 70, 110)) for y in range(29)]
    far = p.bricks((60, 54, 74), (44, 40, 56), 30)
    lit = far.copy()
    mk.paste(lit, p.window((40, 36, 50), (30, 30, 50), (230, 200, 110), 1), 0, 0)
    rail = p.ladder_rail()
    stars = [p.star(k) for k in range(4)]
    for y in range(0, 29):
        for x in range(0, W):
            if rows[y][x] not in ".1234*=X":
                continue
            if y >= 16:          # distant houses at the end of the alleys
                img = (lit if (x * 5 + y * 3) % 7 == 0 else far).copy()
            else:
                img = night[y].copy()
                if (x * 11 + y * 17) % 13 == 0:
                    mk.paste(img, stars[(x + y) % 4], 0, 0)
            if rows[y][x] == "=" or (y + 1 < H and rows[y + 1][x] == "="):
                mk.paste(img, rail, 0, 0)
            back[y, x] = ts.add(img)
    for r in range(2):
        for c in range(2):
            back[2 + r, 44 + c] = ts.add(_over(night[2 + r], moon_tile(r, c)))
    tank = p.tank(3, 3, 7)
    tk = [[tank[r * 32:(r + 1) * 32, c * 32:(c + 1) * 32] for c in range(3)] for r in range(3)]
    for (x0, y0) in ((8, 9), (53, 9)):
        for r in range(3):
            for c in range(3):
                if rows[y0 + r][x0 + c] in ".1234*":
                    back[y0 + r, x0 + c] = ts.add(_over(night[y0 + r], tk[r][c]))
    return ts, back, ground, rows


def moon_tile(r, c):
    m = p.moon()
    return m[r * 32:(r + 1) * 32, c * 32:(c + 1) * 32]


def _over(base, top):
    img = base.copy()
    mk.paste(img, top, 0, 0)
    return img

