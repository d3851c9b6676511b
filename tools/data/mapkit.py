"""mapkit.py - what every map of the game shares: its Tiled file, the grid
it is drawn from, and the checks its layout must pass.

A map is written as Tiled JSON (res-src/...tmj) with one embedded tileset
whose tiles carry the boolean properties block_up/right/down/left, two
tile layers (0 "background": scenery, nothing blocks; 1 "ground": what
one walks and stands on, where every object lives) and one object layer.
The map compiler turns it into the .tvmz the game loads.

Grids. A map's ground is a text grid, one character a cell. Every map
module gives a legend: character -> (tile picture, collision bits). Four
characters are common to all of them:
    .   nothing (sky, or the background layer)
    1-4 the feet of player 1-4: the player object stands with its lower
        cell here (a player is a tile and a half tall), on the floor below
    *   a plant, standing on the floor below
The marks are empty cells of the ground layer.
"""
import json

import numpy as np

import characters
import tiles as t

T = 32
PLAYER_H = 48
SKY = (136, 242, 255)  # what the match clears the screen to, behind every map


def prop(name, typ, value):
    return {"name": name, "type": typ, "value": value}


def grid(text, w, h):
    rows = text.splitlines()
    assert len(rows) == h, (len(rows), h)
    for r in rows:
        assert len(r) == w, (len(r), r)
    return rows


def marks(rows):
    """Players (x, y of the object's top-left cell, in id order) and plants (x, y) marked in a grid."""
    players, plants = {}, []
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in "1234":
                players[int(ch)] = (x, y - 1)
            elif ch == "*":
                plants.append((x, y))
    assert sorted(players) == [1, 2, 3, 4], sorted(players)
    return [players[k] for k in (1, 2, 3, 4)], plants


def objects(players, plants):
    out = []
    for i, (x, y) in enumerate(players):
        out.append({"name": characters.DICTATORS[i].name.capitalize(), "ai": "player",
                    "sprite": characters.DICTATORS[i].sprite, "x": x, "y": y, "w": T, "h": PLAYER_H,
                    "player_id": i + 1})
    for x, y in plants:
        out.append({"name": "plant", "ai": "plant", "sprite": "res/plant.spr", "x": x, "y": y, "w": T, "h": T})
    return out


def tmj(ts, layers, objs, w, h, title, name, image, sky, cols, image_rel="../"):
    """The Tiled JSON text: layers is [(name, ids)], objs from objects()."""
    img_rows = (len(ts.tiles) + cols - 1) // cols

    def gids(a):
        return [int(v) + 1 if v else 0 for v in a.flatten()]

    tiles = []
    for i, bits in enumerate(ts.bits):
        if bits:
            tiles.append({"id": i, "properties": [prop("block_" + n, "bool", bool(bits & b)) for n, b in
                                                  (("down", t.DOWN), ("left", t.LEFT), ("right", t.RIGHT),
                                                   ("up", t.UP))]})
    olist = []
    for k, o in enumerate(objs):
        props = [prop("ai", "string", o["ai"]), prop("layer", "int", 1)]
        if "player_id" in o:
            props.append(prop("player_id", "string", str(o["player_id"])))
        props.append(prop("sprite", "string", o["sprite"]))
        olist.append({"id": k + 1, "name": o["name"], "type": o["ai"], "x": o["x"] * T, "y": o["y"] * T,
                      "width": o["w"], "height": o["h"], "rotation": 0, "visible": True, "properties": props})
    lays = [{"id": i + 1, "name": n, "type": "tilelayer", "x": 0, "y": 0, "width": w, "height": h, "opacity": 1,
             "visible": True, "data": gids(a)} for i, (n, a) in enumerate(layers)]
    m = {
        "type": "map", "version": "1.10", "tiledversion": "1.10.2", "orientation": "orthogonal",
        "renderorder": "right-down", "width": w, "height": h, "tilewidth": T, "tileheight": T,
        "infinite": False, "compressionlevel": -1, "backgroundcolor": "#%02x%02x%02x" % sky,
        "nextlayerid": len(layers) + 2, "nextobjectid": len(olist) + 1,
        "properties": [prop("title", "string", title)],
        "tilesets": [{"firstgid": 1, "name": name, "image": image_rel + image,
                      "imagewidth": cols * T, "imageheight": img_rows * T, "tilewidth": T, "tileheight": T,
                      "columns": cols, "tilecount": cols * img_rows, "margin": 0, "spacing": 0, "tiles": tiles}],
        "layers": lays + [{"id": len(layers) + 1, "name": "objects", "type": "objectgroup", "draworder": "index",
                           "x": 0, "y": 0, "opacity": 1, "visible": True, "objects": olist}],
    }
    return dump(m, w, h)


def dump(m, w, h):
    """JSON with each layer's tile data one map row per line."""
    text = json.dumps(m, indent=1, ensure_ascii=False)
    for lay in m["layers"]:
        if "data" in lay:
            flat = json.dumps(lay["data"], indent=1)
            rows = [", ".join(str(v) for v in lay["data"][r * w:(r + 1) * w]) for r in range(h)]
            pretty = "[\n   " + ",\n   ".join(rows) + "\n  ]"
            flat_indented = flat.replace("\n", "\n   ")
            assert flat_indented in text
            text = text.replace(flat_indented, pretty, 1)
    json.loads(text)
    return text + "\n"


def paste(dst, src, x, y):
    """Puts the opaque pixels of src onto dst at (x, y), clipped."""
    h, w = src.shape[:2]
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(dst.shape[1], x + w), min(dst.shape[0], y + h)
    if x0 >= x1 or y0 >= y1:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    m = s[..., 3] > 0
    dst[y0:y1, x0:x1][m] = s[m]


def ground_ids(ts, rows, legend):
    """Tile ids of a ground grid. legend: char -> (picture, bits), or a
    function (x, y) -> (picture, bits) for cells that vary."""
    h, w = len(rows), len(rows[0])
    ids = np.zeros((h, w), np.int64)
    for y in range(h):
        for x in range(w):
            ch = rows[y][x]
            if ch in legend:
                v = legend[ch]
                img, bits = v(x, y) if callable(v) else v
                ids[y, x] = ts.add(img, bits)
            else:
                assert ch in ".1234*", ("no legend for", ch)
    return ids


def check_layout(rows, blocking):
    """What every map keeps: the outer ring blocks, marks stand on a floor
    in free cells."""
    h, w = len(rows), len(rows[0])
    for x in range(w):
        assert rows[0][x] in blocking and rows[h - 1][x] in blocking, ("open edge at column", x)
    for y in range(h):
        assert rows[y][0] in blocking and rows[y][w - 1] in blocking, ("open edge at row", y)
    free = lambda x, y: rows[y][x] in ".1234*"
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            if ch in "1234":
                assert free(x, y - 1) and rows[y + 1][x] not in ".1234*", ("player mark not on a floor", ch, x, y)
            elif ch == "*":
                assert rows[y + 1][x] not in ".1234*", ("plant not on a floor", x, y)


class Grid:
    """A ground grid drawn with a few operations, then read as rows."""
    def __init__(self, w, h, fill="."):
        self.w, self.h = w, h
        self.c = [[fill] * w for _ in range(h)]

    def box(self, x0, y0, x1, y1, ch):
        """Fills columns x0..x1 and rows y0..y1 (inclusive)."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.c[y][x] = ch

    def put(self, x, y, text):
        """Writes text across from (x, y)."""
        for k, ch in enumerate(text):
            self.c[y][x + k] = ch

    def walls(self, ch="X"):
        """The ceiling (top row) and the outer wall (left column) of a map's
        left half; mirrored() gives the other wall, each map its own floor."""
        self.box(0, 0, self.w - 1, 0, ch)
        self.box(0, 0, 0, self.h - 1, ch)

    def rows(self):
        return ["".join(r) for r in self.c]


MIRROR = {"1": "4", "2": "3", "3": "2", "4": "1", "[": "]", "]": "[", "(": ")", ")": "(", "{": "}", "}": "{",
          "<": ">", ">": "<"}


def mirrored(half):
    """A whole grid from its left half: the right half is its mirror image,
    players 1, 2 facing 4, 3, left and right ends swapped."""
    g = Grid(half.w * 2, half.h)
    for y in range(half.h):
        for x in range(half.w):
            ch = half.c[y][x]
            g.c[y][x] = ch
            g.c[y][g.w - 1 - x] = MIRROR.get(ch, ch)
    return g


def generate(module, out, cols=16):
    """Writes res/maps/NAME_tiles.png and res-src/maps/NAME.tmj for a map
    module (NAME, TITLE, build() giving the tileset, both layers' ids and
    the ground rows its objects are marked in)."""
    import draw as d
    ts, back, ground, rows = module.build()
    players, plants = marks(rows)
    image = "res/maps/%s_tiles.png" % module.NAME
    d.save(ts.image(cols), out(image))
    h, w = back.shape
    with open(out("res-src/maps/%s.tmj" % module.NAME), "w", newline="\n") as f:
        f.write(tmj(ts, [("background", back), ("ground", ground)], objects(players, plants), w, h, module.TITLE,
                    module.NAME, image, SKY, cols, image_rel="../../"))
