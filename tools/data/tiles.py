"""tiles.py - the tiles of Drubnik's back yard.

Every picture here is drawn by code into a Tileset: single 32 x 32 tiles,
or larger pictures ("stamps": the house's door, the tree, a cloud, the
sheds) that are cut into tiles, identical tiles shared. Each tile carries
its collision bits, which the map compiler writes into every cell that
uses the tile:

    SOLID    blocks from every side (ground, walls, crates, sheds)
    ONEWAY   blocks only moving down into it: a platform one jumps up
             through and lands on
    none     background decoration

Tile 0 stays empty: the engine never draws tile 0 and the game blits it
at the top left of each layer every frame.
"""
import math

import numpy as np

import draw as d

T = 32
UP, RIGHT, DOWN, LEFT = 1, 2, 4, 8
SOLID = UP | RIGHT | DOWN | LEFT
ONEWAY = DOWN
OUTLINE = (40, 30, 34)

GRASS = (86, 178, 62)
DIRT = (146, 100, 60)
DEEP = (112, 76, 48)
STONE = (156, 152, 146)
WOOD = (176, 122, 70)
PLASTER = (238, 214, 178)
SHED_RED = (176, 64, 52)
SHED_GREEN = (70, 130, 96)


class Tileset:
    """Tiles in order of first use; identical (picture, bits) pairs share one id."""
    def __init__(self):
        self.tiles = [d.canvas(T, T)]
        self.bits = [0]
        self.index = {}

    def add(self, img, bits=0):
        key = (img.tobytes(), bits)
        if key not in self.index:
            self.index[key] = len(self.tiles)
            self.tiles.append(img.copy())
            self.bits.append(bits)
        return self.index[key]

    def stamp(self, img, bits=0):
        """Cuts a picture (a whole number of tiles) into tiles; fully
        transparent ones without bits become 0. Returns rows of ids."""
        h, w = img.shape[0] // T, img.shape[1] // T
        out = []
        for r in range(h):
            row = []
            for c in range(w):
                t = img[r * T:(r + 1) * T, c * T:(c + 1) * T]
                b = bits[r][c] if isinstance(bits, list) else bits
                row.append(self.add(t, b) if (t[..., 3].any() or b) else 0)
            out.append(row)
        return out

    def image(self, cols=16):
        return d.sheet(self.tiles, cols, T, T)


def texture(m, base, seed, spread=0.12, dots=None):
    """Per-pixel colour: the base varied by a little noise, plus optional
    specks (threshold, colour)."""
    n = d.noise(m.shape[0], m.shape[1], seed)
    col = np.zeros(m.shape + (3,), np.float64)
    col[...] = base
    col *= (1.0 - spread / 2 + spread * n)[..., None]
    col = np.clip(col, 0, 255).astype(np.uint8)
    if dots:
        thr, c = dots
        col[n > thr] = c
    return col


# ---------------------------------------------------------------- ground

def dirt(seed, base=DIRT, stones=False):
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, base, seed, 0.14, (0.93, d.darker(base, 0.35))))
    if stones:
        rs = np.random.RandomState(seed)
        for _ in range(3):
            x, y = rs.randint(3, 26), rs.randint(3, 26)
            w, h = rs.randint(4, 7), rs.randint(3, 5)
            s = d.ellipse(T, T, (x, y, x + w, y + h))
            d.shaded(img, s, STONE, band=1, line_dark=0.4)
    return img


def grass_top(seed):
    """Dirt with a grass cap."""
    img = dirt(seed)
    rs = np.random.RandomState(seed)
    cap = np.zeros((T, T), bool)
    for x in range(T):
        cap[0:7 + rs.randint(0, 3), x] = True
    d.paint(img, cap, texture(cap, GRASS, seed + 1, 0.15))
    hi = cap & ~d.shift(cap, 0, 1)
    d.paint(img, hi & (d.noise(T, T, seed + 2) > 0.35), d.lighter(GRASS, 0.35))
    d.paint(img, cap & ~d.shift(cap, 0, -1), d.darker(GRASS, 0.3))
    for x in range(1, T - 1, 5):        # darker tufts
        y = 2 + rs.randint(0, 3)
        img[y:y + 2, x, :3] = d.darker(GRASS, 0.2)
    return img


def stone_block(seed, top=False):
    """Grey dressed stone in two courses, optionally with moss on top."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, STONE, seed, 0.12))
    for y0, off in ((0, 0), (16, 12)):
        for x0 in range(-32 + off, T, 24):
            blk = d.rect(T, T, (x0 + 1, y0 + 1, x0 + 22, y0 + 14))
            img[blk & ~d.shift(blk, 1, 1), :3] = d.lighter(STONE, 0.3)
            img[blk & ~d.shift(blk, -1, -1), :3] = d.darker(STONE, 0.3)
        img[y0 + 15, :, :3] = d.darker(STONE, 0.55)
        for x0 in range(-32 + off, T, 24):
            if 0 <= x0 + 23 < T:
                img[y0:y0 + 16, x0 + 23, :3] = d.darker(STONE, 0.55)
    if top:
        moss = np.zeros((T, T), bool)
        rs = np.random.RandomState(seed)
        for x in range(T):
            moss[0:2 + rs.randint(0, 3), x] = True
        d.paint(img, moss, texture(moss, (100, 160, 70), seed + 3, 0.2))
    return img


def bricks(seed, top=False):
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    mortar = (200, 190, 176)
    d.paint(img, m, mortar)
    base = (168, 74, 56)
    for r in range(4):
        off = 0 if r % 2 == 0 else 8
        for x0 in range(-16 + off, T, 16):
            b = d.rect(T, T, (x0 + 1, r * 8 + 1, x0 + 15, r * 8 + 7))
            d.paint(img, b, texture(b, d.mix(base, (120, 50, 40), ((x0 + r * 5) % 3) / 4), seed + r, 0.15))
            img[b & ~d.shift(b, 0, 1), :3] = d.lighter(base, 0.2)
    if top:
        cap = d.rect(T, T, (0, 0, T, 5))
        d.paint(img, cap, texture(cap, STONE, seed, 0.1))
        img[5, :, :3] = d.darker(STONE, 0.5)
        img[0, :, :3] = d.lighter(STONE, 0.3)
    return img


# ---------------------------------------------------------------- platforms and props

def slab(kind, inset, h, base, seed):
    """The top h rows of a one-way platform tile: a slab of the base colour
    running across the tile, drawn short by inset pixels at a 'left' or
    'right' end. Returns the picture and the slab's first and last column."""
    img = d.canvas(T, T)
    x0 = inset if kind == "left" else 0
    x1 = T - 1 - inset if kind == "right" else T - 1
    m = d.rect(T, T, (x0, 0, x1, h - 1))
    d.paint(img, m, texture(m, base, seed, 0.12))
    img[h - 1, x0:x1 + 1, :3] = d.darker(base, 0.45)
    return img, x0, x1


def planks(kind, seed):
    """A one-way wooden platform on the top 9 rows: 'left', 'mid', 'right'."""
    img, x0, x1 = slab(kind, 2, 9, WOOD, seed)
    grain = (d.noise(T, T, seed + 1) > 0.8) & d.rect(T, T, (x0, 1, x1, 7))
    d.paint(img, grain, d.darker(WOOD, 0.15))
    img[0, x0:x1 + 1, :3] = d.lighter(WOOD, 0.35)
    img[4, x0:x1 + 1, :3] = d.darker(WOOD, 0.3)
    for x in (x0 + 3, x1 - 3):
        img[2, x, :3] = (60, 56, 60)
        img[6, x, :3] = (60, 56, 60)
    if kind != "mid":   # a bracket under the end
        bx = x0 + 4 if kind == "left" else x1 - 4
        br = d.poly(T, T, [(bx - 3, 9), (bx + 3, 9), (bx, 16)])
        d.shaded(img, br, d.darker(WOOD, 0.2), band=1)
    d.outline(img, OUTLINE)
    return img


def ledge(kind, seed):
    """A one-way stone slab (the roof terrace's edge)."""
    base = (196, 188, 176)
    img, x0, x1 = slab(kind, 1, 10, base, seed)
    img[0:2, x0:x1 + 1, :3] = (220, 214, 204)
    for x in range(x0 + 7, x1, 16):
        img[2:9, x, :3] = d.darker(base, 0.3)
    d.outline(img, OUTLINE)
    return img


def crate(seed):
    img = d.canvas(T, T)
    m = d.rect(T, T, (1, 1, T - 2, T - 2))
    col = texture(m, (196, 142, 80), seed, 0.12)
    d.paint(img, m, col)
    dark = d.darker((196, 142, 80), 0.4)
    frame = m & ~d.rect(T, T, (5, 5, T - 6, T - 6))
    d.paint(img, frame, texture(frame, (170, 116, 62), seed + 1, 0.1))
    brace = d.line(T, T, [(5, T - 7), (T - 7, 5)], 4) & ~frame
    d.paint(img, brace, (170, 116, 62))
    for y in (9, 15, 21):
        img[y, 5:T - 5, :3] = dark
    img[4, 4:T - 4, :3] = dark
    img[T - 5, 4:T - 4, :3] = dark
    for x, y in ((3, 3), (T - 4, 3), (3, T - 4), (T - 4, T - 4)):
        img[y, x, :3] = (70, 66, 70)
    d.outline(img, OUTLINE)
    return img


def bed(kind, seed):
    """A raised garden bed: plank sides, dark soil on top."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, (150, 104, 62), seed, 0.1))
    for y in (10, 21):
        img[y, :, :3] = d.darker(WOOD, 0.45)
    img[0:6, :, :3] = texture(np.ones((6, T), bool), (92, 62, 40), seed + 1, 0.3)
    img[6, :, :3] = d.darker(WOOD, 0.2)
    img[7, :, :3] = d.lighter(WOOD, 0.3)
    if kind in ("left", "right"):
        x = 0 if kind == "left" else T - 4
        img[0:T, x:x + 4, :3] = d.darker(WOOD, 0.15)
        img[0:T, x + (3 if kind == "left" else 0), :3] = d.darker(WOOD, 0.45)
    return img


def shed(w, h, paint, roof, seed, door_at=1, window_at=None, big_door=False):
    """A shed as a solid block of w x h tiles: a roof row, then plank walls
    with a door and maybe a window."""
    W, H = w * T, h * T
    img = d.canvas(W, H)
    walls = d.rect(W, H, (2, T, W - 3, H - 1))
    col = texture(walls, paint, seed, 0.1)
    for x in range(2, W - 2, 8):        # vertical boards
        col[:, x] = d.darker(paint, 0.35)
        col[:, x + 1] = d.lighter(paint, 0.15)
    d.paint(img, walls, col)
    img[T:T + 3, :, :] = 0
    d.paint(img, d.rect(W, H, (2, T, W - 3, T + 2)), d.darker(paint, 0.5))
    if big_door:
        dm = d.rect(W, H, (door_at * T + 4, T + 12, door_at * T + 2 * T - 5, H - 1))
        d.paint(img, dm, texture(dm, d.darker(paint, 0.25), seed + 2, 0.1))
        x = door_at * T + T - 1
        img[T + 12:H, x, :3] = d.darker(paint, 0.6)
        for y in range(T + 18, H, 10):
            img[y, door_at * T + 4:door_at * T + 2 * T - 4, :3] = d.darker(paint, 0.45)
        xb = d.line(W, H, [(door_at * T + 6, T + 14), (door_at * T + 2 * T - 7, H - 2)], 2) & dm
        d.paint(img, xb, d.darker(paint, 0.45))
    else:
        dm = d.rect(W, H, (door_at * T + 5, H - 2 * T + 6, door_at * T + T - 6, H - 1))
        d.paint(img, dm, texture(dm, d.darker(paint, 0.25), seed + 2, 0.1))
        img[H - 2 * T + 6:H, door_at * T + 5, :3] = d.darker(paint, 0.6)
        img[H - T - 2:H - T, door_at * T + T - 10, :3] = (240, 210, 80)    # handle
    if window_at is not None:
        wx, wy = window_at
        win = d.rect(W, H, (wx * T + 6, wy * T + 6, wx * T + T - 7, wy * T + T - 9))
        d.paint(img, win, (120, 196, 230))
        d.paint(img, win & ~d.shift(win, 2, 2), (200, 240, 255))
        img[wy * T + 6:wy * T + T - 8, wx * T + T // 2 - 1, :3] = (90, 60, 40)
        img[wy * T + T // 2 - 2, wx * T + 6:wx * T + T - 6, :3] = (90, 60, 40)
        fr = d.dilate(win, True) & ~win
        d.paint(img, fr, (240, 236, 220))
    # roof: shingles on the first row, slightly overhanging the walls
    rm = d.rect(W, H, (0, 6, W - 1, T + 2))
    col = texture(rm, roof, seed + 3, 0.12)
    for y in range(8, T + 2, 6):
        col[y] = d.darker(roof, 0.35)
        off = (y // 6) % 2 * 5
        for x in range(off, W, 10):
            col[y:y + 6, x] = d.darker(roof, 0.25)
    d.paint(img, rm, col)
    img[6:8, 0:W, :3] = d.lighter(roof, 0.3)
    # the roof's first 6 rows are empty sky; fill them so the top is flat
    top = d.rect(W, H, (0, 0, W - 1, 5))
    d.paint(img, top, texture(top, d.darker(roof, 0.1), seed + 4, 0.1))
    img[0, :, :3] = d.lighter(roof, 0.3)
    img[5, :, :3] = d.darker(roof, 0.4)
    d.outline(img, OUTLINE)
    img[:, 0, 3] = np.maximum(img[:, 0, 3], 0)
    return img


# ---------------------------------------------------------------- background

def plaster(seed, beam=None):
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, PLASTER, seed, 0.08, (0.96, d.darker(PLASTER, 0.15))))
    if beam == "floor":
        img[T - 6:T, :, :3] = texture(np.ones((6, T), bool), (120, 80, 50), seed, 0.15)
        img[T - 6, :, :3] = d.lighter((120, 80, 50), 0.2)
    if beam == "base":
        img[T - 12:T, :, :3] = texture(np.ones((12, T), bool), STONE, seed, 0.15)
        img[T - 12, :, :3] = d.darker(STONE, 0.4)
    return img


def window(seed):
    """A 2 x 2 window with green shutters, on plaster."""
    img = np.concatenate([np.concatenate([plaster(seed + i * 2 + j) for j in range(2)], 1) for i in range(2)], 0)
    W = H = 2 * T
    sh = (60, 140, 90)
    for x0 in (4, W - 14):
        s = d.rect(W, H, (x0, 8, x0 + 9, H - 10))
        d.shaded(img, s, sh, band=1)
        for y in range(11, H - 11, 4):
            img[y, x0 + 1:x0 + 9, :3] = d.darker(sh, 0.35)
    g = d.rect(W, H, (15, 8, W - 16, H - 10))
    d.paint(img, g, (90, 150, 200))
    d.paint(img, g & ~d.shift(g, 3, 3), (170, 220, 250))
    refl = d.line(W, H, [(20, 30), (28, 16)], 2) & g
    d.paint(img, refl, (210, 240, 255))
    img[8:H - 10, W // 2, :3] = (250, 248, 240)
    img[30, 15:W - 15, :3] = (250, 248, 240)
    fr = d.dilate(g) & ~g & d.rect(W, H, (14, 7, W - 15, H - 9))
    d.paint(img, fr, (250, 248, 240))
    sill = d.rect(W, H, (12, H - 10, W - 13, H - 7))
    d.shaded(img, sill, (220, 210, 196), band=1)
    pot = d.rect(W, H, (17, H - 14, W - 18, H - 11))
    d.paint(img, pot, (190, 90, 60))
    for x in range(18, W - 18, 3):
        img[H - 16:H - 14, x, :3] = (220, 60, 90) if x % 2 else (250, 200, 60)
    return img


def door(seed):
    """A 2 x 3 arched front door with a step."""
    img = np.concatenate([np.concatenate([plaster(seed + i * 2 + j, "base" if i == 2 else None)
                                          for j in range(2)], 1) for i in range(3)], 0)
    W, H = 2 * T, 3 * T
    arch = d.ellipse(W, H, (8, 8, W - 9, 40)) | d.rect(W, H, (8, 24, W - 9, H - 5))
    d.paint(img, d.dilate(d.dilate(arch)) & ~arch, (200, 190, 176))
    wood = (110, 60, 40)
    d.paint(img, arch, texture(arch, wood, seed, 0.12))
    img[8:H - 5, W // 2, :3] = d.darker(wood, 0.5)
    for x in (16, W - 17):
        img[30:H - 8, x, :3] = d.darker(wood, 0.3)
    d.paint(img, d.ellipse(W, H, (W // 2 + 3, 56, W // 2 + 6, 59)), (240, 200, 70))
    d.paint(img, d.ellipse(W, H, (W // 2 - 7, 56, W // 2 - 4, 59)), (240, 200, 70))
    step = d.rect(W, H, (4, H - 5, W - 5, H - 1))
    d.shaded(img, step, STONE, band=1)
    return img


def parapet(seed):
    """Crenellations along the roof terrace."""
    img = d.canvas(T, T)
    m = d.rect(T, T, (0, 18, T - 1, T - 1)) | d.rect(T, T, (4, 8, 13, 18)) | d.rect(T, T, (20, 8, 29, 18))
    d.paint(img, m, texture(m, PLASTER, seed, 0.08))
    img[m & ~d.shift(m, 0, 1), :3] = d.lighter(PLASTER, 0.3)
    img[m & ~d.shift(m, -1, 0), :3] = d.darker(PLASTER, 0.2)
    d.outline(img, OUTLINE)
    return img


def railing():
    img = d.canvas(T, T)
    iron = (50, 46, 60)
    img[8:10, :, :3] = iron
    img[8:10, :, 3] = 255
    for x in range(2, T, 6):
        img[10:T, x, :3] = iron
        img[10:T, x, 3] = 255
        img[14, x - 1:x + 2, :3] = iron
        img[14, max(0, x - 1):x + 2, 3] = 255
    img[8, :, :3] = (110, 104, 130)
    return img


def flagpole(kind):
    img = d.canvas(T, T)
    pole = d.rect(T, T, (6, 0, 7, T - 1))
    if kind == "top":
        pole = d.rect(T, T, (6, 6, 7, T - 1))
        d.shaded(img, d.ellipse(T, T, (4, 1, 9, 6)), (240, 200, 70), band=1)
    d.paint(img, pole, (200, 200, 206))
    img[:, 7, :3] = (140, 140, 150)
    return img


def flag(seed):
    """Drubnik's banner: purple with a golden rutabaga."""
    W, H = 3 * T, T
    img = d.canvas(W, H)
    pts = []
    for x in range(0, W - 8, 2):
        pts.append((x + 8, 3 + 2 * math.sin(x * 0.12)))
    top = pts
    bot = [(x, y + 22) for x, y in reversed(pts)]
    m = d.poly(W, H, top + bot)
    m &= d.rect(W, H, (8, 0, W - 1, H - 1))
    d.shaded(img, m, (146, 52, 176), band=2)
    stripe = m & d.rect(W, H, (0, 12, W, 15))
    d.paint(img, stripe, (252, 214, 64))
    emb = d.ellipse(W, H, (30, 7, 41, 19))
    d.shaded(img, emb, (252, 214, 64), band=1)
    d.paint(img, d.rect(W, H, (35, 3, 36, 7)), (90, 190, 70))
    d.outline(img, OUTLINE)
    img[:, 0:8] = 0
    return img


def tree(seed):
    """A broad tree: canopy 5 tiles wide over a trunk, 8 tiles high."""
    W, H = 5 * T, 8 * T
    img = d.canvas(W, H)
    trunk = d.poly(W, H, [(68, 96), (92, 96), (94, H - 8), (100, H - 1), (60, H - 1), (66, H - 8)])
    col = texture(trunk, (120, 82, 54), seed, 0.15)
    for x in range(64, 98, 5):
        col[:, x] = d.darker((120, 82, 54), 0.3)
    d.paint(img, trunk, col)
    img[trunk & ~d.shift(trunk, -3, 0), :3] = d.darker((120, 82, 54), 0.35)
    branch = d.line(W, H, [(80, 130), (110, 96)], 6) | d.line(W, H, [(78, 140), (50, 104)], 5)
    d.shaded(img, branch, (120, 82, 54), band=1)
    rs = np.random.RandomState(seed)
    blobs = [(80, 56, 44), (46, 76, 34), (114, 76, 36), (60, 34, 30), (102, 34, 30), (80, 96, 34),
             (30, 104, 24), (130, 104, 24)]
    canopy = np.zeros((H, W), bool)
    for cx, cy, r in blobs:
        canopy |= d.ellipse(W, H, (cx - r, cy - r, cx + r, cy + r))
    base = (70, 150, 60)
    col = np.zeros((H, W, 3), np.uint8)
    col[...] = base
    for cx, cy, r in blobs:       # each blob lit from the top left
        b = d.ellipse(W, H, (cx - r, cy - r, cx + r, cy + r))
        inner = d.ellipse(W, H, (cx - r + 4, cy - r + 2, cx + r - 10, cy + r - 12))
        col[b] = d.darker(base, 0.25)
        col[inner & b] = base
        col[d.ellipse(W, H, (cx - r + 8, cy - r + 5, cx - 2, cy - 4)) & b] = d.lighter(base, 0.25)
    leaves = (d.noise(H, W, seed + 1) > 0.85) & canopy
    col[leaves] = d.darker(base, 0.4)
    d.paint(img, canopy, col)
    for _ in range(9):            # a few apples
        x, y = rs.randint(30, 130), rs.randint(40, 120)
        if canopy[y, x] and canopy[y + 3, x + 3]:
            a = d.ellipse(W, H, (x, y, x + 4, y + 4))
            d.shaded(img, a, (220, 50, 40), band=1)
    d.outline(img, OUTLINE)
    return img


def cloud(w, h, seed):
    W, H = w * T, h * T
    img = d.canvas(W, H)
    rs = np.random.RandomState(seed)
    m = d.rrect(W, H, (6, H - 22, W - 7, H - 4), 9)
    for k in range(w + 1):
        cx = 16 + k * (W - 32) / max(1, w)
        r = rs.randint(10, 16) if h > 1 else rs.randint(6, 10)
        cy = H - 18 - (rs.randint(0, 12) if h > 1 else 0)
        m |= d.ellipse(W, H, (cx - r, cy - r, cx + r, cy + r))
    col = np.zeros((H, W, 3), np.uint8)
    col[...] = (255, 255, 255)
    sh = m & ~d.shift(m, 0, -4) | (m & d.rect(W, H, (0, H - 8, W, H)))
    col[sh] = (200, 226, 240)
    d.paint(img, m, col)
    ring = d.dilate(m) & ~m
    d.paint(img, ring, (150, 200, 226))
    return img


def sun():
    W = H = 2 * T
    img = d.canvas(W, H)
    for k in range(12):
        a = k * math.pi / 6
        p = d.line(W, H, [(32 + 18 * math.cos(a), 32 + 18 * math.sin(a)),
                          (32 + 29 * math.cos(a), 32 + 29 * math.sin(a))], 3)
        d.paint(img, p, (255, 214, 90))
    disc = d.ellipse(W, H, (14, 14, 49, 49))
    d.shaded(img, disc, (255, 226, 90), light=0.5, dark=0.12, band=3)
    return img


def fence(post):
    """A white picket fence one tile high."""
    img = d.canvas(T, T)
    white = (246, 244, 236)
    img[12:15, :, :3] = d.darker(white, 0.2)
    img[24:27, :, :3] = d.darker(white, 0.2)
    img[12:15, :, 3] = 255
    img[24:27, :, 3] = 255
    for x0 in range(1, T, 8):
        p = d.poly(T, T, [(x0, 6), (x0 + 2, 3), (x0 + 4, 6), (x0 + 4, T - 1), (x0, T - 1)])
        d.shaded(img, p, white, band=1, light=0.0)
    if post:
        p = d.rect(T, T, (12, 0, 19, T - 1))
        d.shaded(img, p, d.darker(white, 0.1), band=2, light=0.0)
        img[0, 12:20, :3] = d.darker(white, 0.3)
    d.outline(img, (90, 96, 110))
    return img


def hedge(top, seed):
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    if top:
        rs = np.random.RandomState(seed)
        for x in range(T):
            y = int(8 + 3 * math.sin(x * 0.4 + 1) + rs.randint(0, 2))
            m[:y, x] = False
    base = (52, 120, 54)
    col = texture(m, base, seed, 0.2, (0.8, d.lighter(base, 0.2)))
    dark = d.noise(T, T, seed + 9) > 0.85
    col[dark] = d.darker(base, 0.35)
    d.paint(img, m, col)
    if top:
        d.paint(img, m & ~d.shift(m, 0, 2), d.lighter(base, 0.3))
        ring = d.dilate(m) & ~m
        d.paint(img, ring, d.darker(base, 0.55))
    return img


def post():
    """A wooden post holding up a platform."""
    img = d.canvas(T, T)
    p = d.rect(T, T, (13, 0, 18, T - 1))
    d.shaded(img, p, d.darker(WOOD, 0.15), band=2)
    img[:, 12, :3] = OUTLINE
    img[:, 19, :3] = OUTLINE
    img[:, 12, 3] = 255
    img[:, 19, 3] = 255
    return img


def flowers(seed):
    img = d.canvas(T, T)
    rs = np.random.RandomState(seed)
    for k in range(5):
        x = 3 + k * 6 + rs.randint(0, 3)
        h = 8 + rs.randint(0, 8)
        img[T - h:T, x, :3] = (60, 140, 50)
        img[T - h:T, x, 3] = 255
        c = [(240, 70, 90), (250, 210, 60), (250, 250, 250), (180, 110, 240)][(k + seed) % 4]
        fl = d.ellipse(T, T, (x - 2, T - h - 3, x + 2, T - h + 1))
        d.paint(img, fl, c)
        img[T - h - 1, x, :3] = (250, 230, 120)
    lv = d.ellipse(T, T, (0, T - 5, T - 1, T + 3))
    d.paint(img, lv, (70, 150, 56))
    d.outline(img, OUTLINE)
    img[T - 1, :, :] = np.where(img[T - 1, :, 3:4] > 0, img[T - 1, :, :], 0)
    return img


def laundry(seed):
    """A washing line between two T-posts, the four dictators' shirts on it."""
    W, H = 5 * T, 3 * T
    img = d.canvas(W, H)
    for x in (6, W - 9):
        d.shaded(img, d.rect(W, H, (x, 8, x + 3, H - 1)), (150, 150, 156), band=1)
        d.shaded(img, d.rect(W, H, (x - 6, 8, x + 9, 10)), (150, 150, 156), band=1)
    sag = [(x, 12 + 8 * math.sin(math.pi * (x - 6) / (W - 12))) for x in range(6, W - 5, 2)]
    ln = d.line(W, H, sag, 1)
    d.paint(img, ln, (230, 230, 230))
    shirts = [(26, (206, 36, 44)), (56, (44, 92, 214)), (88, (56, 150, 52)), (118, (146, 52, 176))]
    for x, c in shirts:
        y = int(12 + 8 * math.sin(math.pi * (x - 6) / (W - 12)))
        s = d.poly(W, H, [(x - 9, y), (x + 9, y), (x + 13, y + 6), (x + 9, y + 9), (x + 8, y + 22),
                          (x - 8, y + 22), (x - 9, y + 9), (x - 13, y + 6)])
        d.shaded(img, s, c, band=2)
        img[y:y + 3, x - 2:x + 3, :3] = d.darker(c, 0.4)
        img[y - 1:y + 2, x - 7, :3] = (200, 170, 120)
        img[y - 1:y + 2, x + 7, :3] = (200, 170, 120)
        img[y - 1:y + 2, x - 7, 3] = 255
        img[y - 1:y + 2, x + 7, 3] = 255
    d.outline(img, OUTLINE)
    return img


def barrier():
    """Invisible and solid: closes the map above the walls."""
    return d.canvas(T, T)
