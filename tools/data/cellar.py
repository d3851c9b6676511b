"""cellar.py - "The wine cellar": low vaulted passages under a house.

Passages three tiles high, one above the other, joined by iron grates in
their floors (one jumps up through a grate and stands on it) and by open
hatches (one drops through); barrels stand in the way. The ceilings are so
low that a jump meets them at once: nobody jumps over a throw here, one
ducks out of the passage. In the middle a tall vault holds the wine racks,
one-way shelves one can stand on. The layout is mirror-symmetric.

60 x 30 tiles: 0 "background" (the rough stone of the walls, racks,
lamps), 1 "ground".
"""
import numpy as np

import mapkit as mk
import places as p
import tiles as t

NAME = "cellar"
TITLE = "The wine cellar"
W, H = 60, 30


def layout():
    g = mk.Grid(W // 2, H, "V")
    # passages: (first row, last row, first column, last column); the half's last column (29) meets its mirror
    for y0, y1, x0, x1 in ((2, 4, 1, 29), (6, 8, 1, 29), (10, 12, 1, 13), (22, 24, 1, 29), (14, 20, 1, 9),
                           (10, 20, 18, 29)):
        g.box(x0, y0, x1, y1, ".")
    g.box(10, 14, 17, 20, "V")       # the pillar between the side room and the vault
    g.box(14, 10, 17, 12, ".")      # the passage into the vault
    # hatches (open) and grates (one-way) in the floors
    g.put(12, 5, "..")
    g.put(4, 5, "==")
    g.put(24, 5, "==")
    g.put(7, 9, "..")
    g.put(16, 9, "==")
    g.box(14, 9, 17, 9, ".")
    g.put(14, 9, "==")
    g.put(3, 13, "==")
    g.put(7, 13, "..")
    g.put(5, 21, "==")
    g.put(8, 21, "..")
    g.put(20, 21, "==")
    g.put(26, 21, "..")
    # wine racks in the vault, one-way shelves
    g.put(19, 17, "[------")
    g.put(22, 13, "[---")
    g.put(2, 17, "[---]")
    # barrels
    g.put(9, 4, "O")
    g.put(17, 8, "O")
    g.put(1, 24, "OO")
    g.put(14, 24, "O")
    g.put(1, 20, "O")
    g.box(0, 0, 29, 1, "V")
    g.box(0, 0, 0, H - 1, "V")
    g.box(0, 26, 29, 29, "V")
    g.put(3, 24, "1")
    g.put(20, 4, "2")
    for x, y in ((6, 4), (14, 4), (27, 4), (3, 8), (11, 8), (24, 8), (6, 12), (4, 16), (7, 20), (23, 16), (25, 12),
                 (20, 20), (10, 24), (18, 24), (28, 24)):
        g.put(x, y, "*")
    full = mk.mirrored(g)
    return full.rows()


def build():
    rows = layout()
    S, O = t.SOLID, t.ONEWAY
    legend = {
        "V": lambda x, y: (p.vault(60 + (x + y) % 2), S),
        "O": (p.barrel(61), S),
        "=": (p.grating(62, (96, 90, 84)), O),
        "[": (t.planks("left", 63), O), "-": (t.planks("mid", 63), O), "]": (t.planks("right", 63), O),
    }
    ts = t.Tileset()
    ground = mk.ground_ids(ts, rows, legend)
    mk.check_layout(rows, "V")
    back = np.zeros((H, W), np.int64)
    walls = [p.cellar_wall(k) for k in range(3)]
    racks = [p.rack(k) for k in range(3)]
    lamp = p.lamp()
    for y in range(H):
        for x in range(W):
            ch = rows[y][x]
            if ch == "V":
                continue
            img = walls[(x * 5 + y * 3) % 3].copy()
            if 18 <= x <= 41 and 10 <= y <= 20:
                img = racks[(x + y) % 3].copy()
            if ch in ".1234*" and y > 0 and rows[y - 1][x] == "V" and x % 8 == 4:
                mk.paste(img, lamp, 0, 0)
            back[y, x] = ts.add(img)
    return ts, back, ground, rows

