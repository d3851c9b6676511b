"""yard.py - Drubnik's back yard: the match's map, as a Tiled map.

Writes res-src/fjorp.tmj (Tiled JSON, one embedded tileset whose tiles
carry the boolean properties block_up/right/down/left) and its tileset
picture res/fjorp_tiles.png; the map compiler turns them into
res/fjorp.tvmz; gen.py then draws docs/map.png, the whole map as the
match draws it, with `tvmap render`.

The map is 60 x 30 tiles of 32 pixels in two layers:
  0 "background": the house's facade, the tree, clouds, fence and other
    scenery, drawn as one picture and cut into tiles (identical ones
    shared); no collision.
  1 "ground": what one walks and stands on, from the text grid below;
    every object lives and collides here (object property "layer" 1), so
    it is drawn in front of both layers.
Cells where the sky shows are 0 in both layers: the match clears the
screen to the sky colour.

Rules the layout keeps: the outer ring of cells blocks (walls, ground,
an invisible barrier along the top); standing surfaces step up at most 4
tiles (a jump rises about 175 pixels); thin floating platforms are
one-way (block only from above), so nothing one tile thick can be run
into sideways; every object sits on a free cell above a floor.
"""
import numpy as np

import characters
import draw as d
import mapkit as mk
import tiles as t

W, H = 60, 30
T = 32
SKY = (136, 242, 255)
TILESET_IMAGE = "res/fjorp_tiles.png"

# The ground layer. Legend:
#   X invisible barrier      = grass   # dirt
#   B brick   b brick, top   S stone   s stone, mossy top             C crate
#   [ - ] wooden platform (one-way)    { ~ } stone ledge (one-way)
#   ( o ) raised garden bed             1 2 sheds (drawn as pictures, solid)
GROUND = """\
XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X..........................................................X
X.........................................[--].............X
X..........................................................X
X..........................................................X
X..................................................[----]..X
b.....................................[----]...............X
B{~~~~~~~~}................................................X
B..........................................................X
B...............................................[----].....X
B.....[----]............[----]....[----]...................X
B..........................................................s
B..........................................................S
B..............................................222222......S
B.[---]...........11111..[--]......sss.........222222......S
B.................11111...........sSSS.........222222......S
B.................11111..........sSSSS........C222222......S
B............(oo)C11111.........sSSSSS..(ooo)CC222222......S
============================================================
############################################################
############################################################
"""

# Objects: players (name, x, y in tiles; player_id is the order here) and plants (x, y).
PLAYERS = [("Vorp", 8, 25), ("Zindle", 30, 25), ("Grottle", 39, 25), ("Drubnik", 55, 25)]
PLANTS = [(3, 22), (9, 18), (5, 15), (11, 26), (14, 25), (16, 25), (20, 22), (26, 22), (27, 18),
          (36, 22), (37, 18), (40, 14), (43, 10), (42, 25), (49, 21), (50, 17), (54, 13), (57, 26)]


def ground_grid():
    rows = GROUND.splitlines()
    assert len(rows) == H, len(rows)
    for r in rows:
        assert len(r) == W, (len(r), r)
    return rows


def ground_tiles(ts):
    """Tile ids of the ground layer, from the grid and the shed pictures."""
    rows = ground_grid()
    ids = np.zeros((H, W), np.int64)
    S, O = t.SOLID, t.ONEWAY
    simple = {
        "X": (t.barrier(), S), "b": (t.bricks(5, top=True), S), "B": (t.bricks(5), S),
        "S": (t.stone_block(7), S), "s": (t.stone_block(7, top=True), S), "C": (t.crate(9), S),
        "[": (t.planks("left", 11), O), "-": (t.planks("mid", 11), O), "]": (t.planks("right", 11), O),
        "{": (t.ledge("left", 13), O), "~": (t.ledge("mid", 13), O), "}": (t.ledge("right", 13), O),
        "(": (t.bed("left", 15), S), "o": (t.bed("mid", 15), S), ")": (t.bed("right", 15), S),
    }
    grass = [t.grass_top(17), t.grass_top(18)]
    dirts = [t.dirt(20), t.dirt(21, stones=True), t.dirt(22), t.dirt(23, base=t.DEEP), t.dirt(24, base=t.DEEP, stones=True)]
    for y in range(H):
        for x in range(W):
            ch = rows[y][x]
            if ch in simple:
                img, bits = simple[ch]
                ids[y, x] = ts.add(img, bits)
            elif ch == "=":
                ids[y, x] = ts.add(grass[(x * 7 + 3) % 5 == 0], S)
            elif ch == "#":
                depth = y - 26
                k = (x * 13 + y * 7) % 11
                pick = (0 if k < 6 else 1 if k < 8 else 2) if depth < 2 else (3 if k < 8 else 4)
                ids[y, x] = ts.add(dirts[pick], S)
    # the sheds: the first cell of each run of digits is the picture's top left
    sheds = {"1": (t.shed(5, 4, t.SHED_RED, (120, 110, 104), 30, door_at=1, window_at=(3, 2)), 5, 4),
             "2": (t.shed(6, 5, t.SHED_GREEN, (150, 70, 60), 31, door_at=2, big_door=True,
                          window_at=(4, 1)), 6, 5)}
    done = set()
    for y in range(H):
        for x in range(W):
            ch = rows[y][x]
            if ch in sheds and ch not in done:
                done.add(ch)
                img, w, h = sheds[ch]
                stamp = ts.stamp(img, S)
                for r in range(h):
                    for c in range(w):
                        assert rows[y + r][x + c] == ch, ("shed picture does not match the grid", ch)
                        ids[y + r, x + c] = stamp[r][c]
    return ids


def background():
    """The scenery as one picture of the whole map; rows are counted up
    from the grass row G."""
    bg = d.canvas(W * T, H * T)
    P = lambda img, cx, cy: mk.paste(bg, img, cx * T, cy * T)
    rows = ground_grid()
    G = rows.index("=" * W)
    # sky: sun and clouds
    P(t.sun(), 46, 2)
    for x, y, w, h, s in ((4, 3, 3, 2, 1), (15, 6, 2, 1, 2), (23, 2, 3, 2, 3), (33, 5, 2, 1, 4),
                          (39, 2, 3, 2, 5), (52, 6, 2, 1, 6), (55, 1, 3, 2, 7), (28, 9, 2, 1, 8)):
        P(t.cloud(w, h, s), x, y)
    # hedge along the back of the right side, fence along the middle
    for x in range(52, 59):
        P(t.hedge(True, 40), x, G - 3)
        P(t.hedge(False, 41), x, G - 2)
        P(t.hedge(False, 41), x, G - 1)
    for x in range(11, 53):
        if rows[G - 1][x] == ".":
            P(t.fence(post=(x % 4 == 0)), x, G - 1)
    # the tree behind the lawn, the washing line, flowers
    P(t.tree(50), 23, G - 8)
    P(t.laundry(60), 28, G - 3)
    for x, s in ((12, 1), (30, 2), (38, 3), (56, 4), (53, 2)):
        P(t.flowers(s), x, G - 1)
    # posts under the wooden platforms, down to what they stand on
    for y in range(H):
        for x in range(W):
            if rows[y][x] in "[]":
                P(t.post(), x, y)                  # behind the plank, from its top
                yy = y + 1
                while yy < H and rows[yy][x] == ".":
                    P(t.post(), x, yy)
                    yy += 1
    # the house: a flat-roofed villa of two storeys, terrace and flag on top
    for y in range(G - 10, G):
        for x in range(0, 11):
            P(t.plaster(70, "base" if y == G - 1 else "floor" if y == G - 6 else None), x, y)
    for x in range(1, 11):
        P(t.parapet(71), x, G - 12)
        P(t.plaster(70, "floor"), x, G - 11)
    P(t.window(72), 1, G - 10)
    P(t.window(72), 4, G - 10)
    P(t.window(72), 7, G - 5)
    P(t.door(74), 3, G - 3)
    for x in range(2, 7):
        P(t.railing(), x, G - 5)
    for x in range(6, 12):
        P(t.railing(), x, G - 9)
    P(t.flagpole("top"), 8, G - 17)
    for y in range(G - 16, G - 12):
        P(t.flagpole("mid"), 8, y)
    P(t.flag(75), 8, G - 17)
    return bg


def build():
    """The tileset and both layers' tile ids."""
    ts = t.Tileset()
    ground = ground_tiles(ts)
    stamp = ts.stamp(background())
    back = np.array(stamp, np.int64)
    return ts, back, ground


def objects():
    out = []
    for i, (name, x, y) in enumerate(PLAYERS):
        out.append({"name": name, "ai": "player", "sprite": characters.DICTATORS[i].sprite,
                    "x": x, "y": y, "w": 32, "h": 48, "player_id": i + 1})
    for x, y in PLANTS:
        out.append({"name": "plant", "ai": "plant", "sprite": "res/plant.spr", "x": x, "y": y, "w": 32, "h": 32})
    return out


def generate(out, cols=16):
    ts, back, ground = build()
    d.save(ts.image(cols), out(TILESET_IMAGE))
    with open(out("res-src/fjorp.tmj"), "w", newline="\n") as f:
        f.write(mk.tmj(ts, [("background", back), ("ground", ground)], objects(), W, H, "Drubnik's back yard",
                       "fjorp", TILESET_IMAGE, SKY, cols))
    return len(ts.tiles)
