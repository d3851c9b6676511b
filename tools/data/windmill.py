"""windmill.py - "Windmill hill": a grassy hill with a mill on its top.

The hill rises in terraces from both ends to the mill in the middle; the
mill's body blocks the way across the top, so one goes round it over its
wooden gallery and its roof. Trees on the slopes hold branches to stand
on, and a hay cart stands at each foot. Who holds the hilltop throws down
the slope, and a throw up the slope meets the terraces' faces. The layout
is mirror-symmetric.

64 x 32 tiles: 0 "background" (clouds, the mill's sails, tree trunks;
the sky is the match's own), 1 "ground".
"""
import numpy as np

import draw as d
import mapkit as mk
import places as p
import tiles as t

NAME = "windmill"
TITLE = "Windmill hill"
W, H = 64, 32
WHITE = (226, 220, 206)

# (first column, last column, row of the grass) of the terraces in the left half
TERRACES = [(1, 5, 27), (6, 9, 25), (10, 13, 23), (14, 17, 21), (18, 21, 19), (22, 31, 17)]


def layout():
    g = mk.Grid(W // 2, H)
    g.walls()
    for x0, x1, top in TERRACES:
        g.box(x0, top, x1, top, "g")
        g.box(x0, top + 1, x1, H - 1, "d")
    g.box(0, 28, 31, 31, "d")
    g.box(28, 8, 31, 16, "M")      # the mill's body
    g.box(28, 7, 31, 7, "R")       # its roof
    g.put(24, 13, "[---")          # the gallery round it
    g.put(25, 9, "[-]")
    g.put(7, 23, "HH")             # the hay cart
    g.put(7, 24, "HH")
    g.put(2, 21, "[--]")           # branches
    g.put(9, 17, "[---]")
    g.put(15, 13, "[---]")
    g.put(3, 26, "1")
    g.put(24, 16, "2")
    for x, y in ((5, 26), (6, 24), (11, 22), (15, 20), (19, 18), (26, 16), (3, 20), (11, 16), (17, 12), (26, 12),
                 (30, 6), (8, 22)):
        g.put(x, y, "*")
    return mk.mirrored(g).rows()


def build():
    rows = layout()
    S, O = t.SOLID, t.ONEWAY
    legend = {
        "X": (t.barrier(), S),
        "g": lambda x, y: (t.grass_top(17 + (x * 7 + 3) % 2), S),
        "d": lambda x, y: (t.dirt(20 + (x * 13 + y * 7) % 3, base=t.DEEP if y > 27 else t.DIRT), S),
        "M": lambda x, y: (p.bricks(WHITE, (170, 164, 150), 90 + (x + y) % 2, course=16, long=24), S),
        "R": (p.tar_roof((120, 110, 104), 91), S),
        "H": (p.timber(92, (200, 170, 80)), S),
        "[": (t.planks("left", 93), O), "-": (t.planks("mid", 93), O), "]": (t.planks("right", 93), O),
    }
    ts = t.Tileset()
    ground = mk.ground_ids(ts, rows, legend)
    mk.check_layout(rows, "Xgd")
    bg = d.canvas(W * 32, H * 32)
    for x, y, w, h, s in ((4, 3, 3, 2, 1), (15, 5, 2, 1, 2), (44, 2, 3, 2, 3), (54, 6, 2, 1, 4), (9, 9, 2, 1, 5),
                          (50, 11, 2, 1, 6)):
        mk.paste(bg, t.cloud(w, h, s), x * 32, y * 32)
    tree = t.tree(50)                                 # a tree behind each branch, both sides
    for x0, top in ((2, 21), (9, 17), (15, 13)):
        mk.paste(bg, tree, (x0 - 1) * 32 + 16, (top - 2) * 32)
        mk.paste(bg, d.flip(tree), (W - x0 - 4) * 32 - 16, (top - 2) * 32)
    sails = p.sail(8, 8, 94)
    mk.paste(bg, sails, 28 * 32, 0)
    ids = ts.stamp(bg)
    back = np.array(ids, np.int64)
    return ts, back, ground, rows

