"""market.py - "The vegetable market": a town square on two levels.

Stalls stand on the cobbles under striped awnings (one lands on an awning
from above and jumps up through it from below); crates and balconies lead
up to the long gallery that runs round the square, and above that the
roof beams and the market's sign. The gallery is broken over the stairs
on both sides, so the two levels are joined only there; a throw along the
gallery crosses the whole square. The layout is mirror-symmetric.

60 x 30 tiles: 0 "background" (house fronts, the arcade under the
gallery, produce on the counters; the sky above the roofs is the match's
own), 1 "ground".
"""
import numpy as np

import mapkit as mk
import places as p
import tiles as t

NAME = "market"
TITLE = "The vegetable market"
W, H = 60, 30
STRIPES = [(200, 50, 50), (50, 120, 200), (60, 150, 70), (220, 170, 40)]


def layout():
    g = mk.Grid(W // 2, H)
    g.walls()
    g.box(0, 26, 29, 29, "S")
    g.put(3, 22, "<~~~>")
    g.put(15, 22, "<~~~>")
    g.put(4, 25, "KKK")
    g.put(16, 25, "KKK")
    g.put(10, 25, "CC")
    g.put(10, 24, "C")
    g.put(8, 18, "[---]")
    g.put(22, 18, "[----]")
    g.put(1, 14, "----------]")
    g.put(17, 14, "[------------")
    g.put(5, 10, "[----]")
    g.put(21, 10, "[--------")
    g.put(13, 6, "{~~~}")
    g.put(2, 25, "1")
    g.put(20, 13, "2")
    for x, y in ((8, 25), (13, 25), (21, 25), (27, 25), (5, 21), (17, 21), (10, 17), (24, 17), (3, 13), (9, 13),
                 (25, 13), (7, 9), (28, 9), (15, 5)):
        g.put(x, y, "*")
    return mk.mirrored(g).rows()


def build():
    rows = layout()
    S, O = t.SOLID, t.ONEWAY
    stall = lambda x, kind: (p.awning(STRIPES[(x // 15) % 4], 70 + x // 15, kind), O)
    legend = {
        "X": (t.barrier(), S),
        "S": lambda x, y: (p.cobbles(71 + x % 3) if y == 26 else t.dirt(23, base=t.DEEP), S),
        "<": lambda x, y: stall(x, "left"), "~": lambda x, y: stall(x, "mid"), ">": lambda x, y: stall(x, "right"),
        "K": (p.timber(72, (120, 84, 54)), S),
        "C": (t.crate(9), S),
        "[": (t.planks("left", 73), O), "-": (t.planks("mid", 73), O), "]": (t.planks("right", 73), O),
        "{": (t.ledge("left", 74), O), "}": (t.ledge("right", 74), O),
    }
    legend["~"] = lambda x, y: stall(x, "mid") if y == 22 else (t.ledge("mid", 74), O)
    ts = t.Tileset()
    ground = mk.ground_ids(ts, rows, legend)
    mk.check_layout(rows, "XS")
    back = np.zeros((H, W), np.int64)
    fronts = [t.plaster(75), t.plaster(76), t.plaster(77)]
    colours = [(238, 214, 178), (214, 226, 200), (240, 200, 190)]
    arcade = p.flat((120, 96, 80), 78, 0.06)
    beam = p.flat((100, 74, 54), 79, 0.08)
    rail = t.railing()
    window = t.window(80)
    for y in range(5, 26):
        for x in range(W):
            if rows[y][x] in "SKC":
                continue
            house = (x // 10) % 3
            img = fronts[house].copy()
            tint = np.array(colours[house], np.float64) / np.array(t.PLASTER, np.float64)
            img[..., :3] = np.clip(img[..., :3] * tint, 0, 255).astype(np.uint8)
            if y == 5:
                img = beam.copy()
            elif y >= 15:
                img = arcade.copy()
                if x % 6 == 0:
                    mk.paste(img, p.stall_post(), 0, 0)
            elif y in (6, 7, 11, 12) and x % 5 in (1, 2):
                q = window[(y - 6) % 5 % 2 * 32:(y - 6) % 5 % 2 * 32 + 32, (x % 5 - 1) * 32:(x % 5) * 32]
                mk.paste(img, q, 0, 0)
            if y == 13 and rows[y + 1][x] in "[-]":
                mk.paste(img, rail, 0, 0)
            if y == 24 and rows[y + 1][x] == "K":
                mk.paste(img, p.produce(x), 0, 0)
            back[y, x] = ts.add(img)
    return ts, back, ground, rows



