"""greenhouse.py - "The greenhouse": tiers of potting shelves under glass.

A glasshouse full of slatted shelves, one above the other: one jumps up
through a shelf and lands on it, and cannot drop back down through it, so
the way down is off a shelf's end. A long potting bench stands in the
middle. Plants grow on every tier; a throw along a shelf meets nothing,
one from below is stopped by nothing either, so every tier can be hit from
the one under it. The layout is mirror-symmetric.

56 x 30 tiles: 0 "background" (glass panes, the roof, pots on the
shelves), 1 "ground".
"""
import numpy as np

import mapkit as mk
import places as p
import tiles as t

NAME = "greenhouse"
TITLE = "The greenhouse"
W, H = 56, 30


def layout():
    g = mk.Grid(W // 2, H)
    g.walls()
    g.box(0, 27, 27, 27, "F")
    g.box(0, 28, 27, 29, "f")
    g.box(21, 23, 27, 23, "b")     # the potting bench, across the middle
    g.box(21, 24, 27, 26, "B")
    g.box(1, 25, 2, 26, "W")        # a water butt
    for y, x0, x1 in ((23, 5, 10), (19, 1, 5), (19, 12, 17), (15, 6, 12), (15, 19, 24), (11, 1, 6),
                      (11, 13, 18), (7, 8, 14), (7, 21, 27)):
        g.put(x0, y, "[" + "-" * (x1 - x0 - 1) + ("]" if x1 < 27 else "-"))
    g.put(3, 26, "1")
    g.put(21, 14, "2")
    for x, y in ((9, 26), (16, 26), (7, 22), (2, 18), (15, 18), (9, 14), (3, 10), (16, 10), (11, 6), (25, 6),
                 (23, 22)):
        g.put(x, y, "*")
    return mk.mirrored(g).rows()


def build():
    rows = layout()
    S, O = t.SOLID, t.ONEWAY
    legend = {
        "X": (t.barrier(), S),
        "F": lambda x, y: (p.tiles_floor(x % 2), S),
        "f": lambda x, y: (t.dirt(20 + (x * 3 + y) % 3), S),
        "b": (p.planks(40, (150, 104, 62)), S),
        "B": lambda x, y: (p.timber(41 + y % 2), S),
        "W": (t.crate(9), S),
        "[": (p.shelf(50, "left"), O), "-": (p.shelf(50), O), "]": (p.shelf(50, "right"), O),
    }
    ts = t.Tileset()
    ground = mk.ground_ids(ts, rows, legend)
    mk.check_layout(rows, "XFfbBW")
    back = np.zeros((H, W), np.int64)
    panes = [p.glass(k) for k in range(3)]
    # the roof: a row of small glass gables, ridge and furrow, over the sky
    slope = {"left": p.glass_roof("left", 1), "right": p.glass_roof("right", 2)}
    ridge = {(1, 1): "left", (1, 2): "right", (2, 0): "left", (2, 3): "right"}
    pots = [p.pot(k) for k in range(4)]
    for y in range(0, 27):
        for x in range(W):
            if rows[y][x] in "BW":
                continue
            if y < 3:
                side = ridge.get((y, x % 4))
                if y == 0 or (y == 1 and not side):
                    continue
                img = (slope[side] if side else panes[x % 3]).copy()
            else:
                img = panes[(x + 2 * y) % 3].copy()
            if y + 1 < H and rows[y + 1][x] in "[-]" and rows[y][x] == "." and (x * 7 + y) % 3 == 0:
                mk.paste(img, pots[(x + y) % 4], 0, 0)
            back[y, x] = ts.add(img)
    return ts, back, ground, rows

