"""places.py - tile pictures of the maps beyond the back yard: rooftops,
greenhouse, cellar, market and windmill hill.

Like tiles.py, every picture is drawn by code, 32 x 32 pixels (or larger
stamps cut into tiles by the Tileset), from a few parametrised shapes so
that each place gets its own colours: bricks, tar roofs, iron gratings,
glass, shelves, barrels, cobbles, awnings. Backgrounds are built from
tiles that repeat along a row, so that a whole map's scenery cuts into
few distinct tiles.
"""
import math

import numpy as np

import draw as d
from tiles import OUTLINE, T, texture


def flat(colour, seed=0, spread=0.0):
    """A tile of one colour (a sky band, a dark wall), with optional noise."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, colour, seed, spread) if spread else colour)
    return img


def bricks(base, mortar, seed, cap=None, course=8, long=16):
    """A brick wall; cap: a stone colour for a coping along the top."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, mortar)
    for r in range(T // course):
        off = 0 if r % 2 == 0 else long // 2
        for x0 in range(-long + off, T, long):
            b = d.rect(T, T, (x0 + 1, r * course + 1, x0 + long - 1, r * course + course - 1))
            tone = d.mix(base, d.darker(base, 0.5), ((x0 // 4 + r * 5) % 3) / 5)
            d.paint(img, b, texture(b, tone, seed + r, 0.14))
            img[b & ~d.shift(b, 0, 1), :3] = d.lighter(tone, 0.2)
    if cap:
        c = d.rect(T, T, (0, 0, T, 5))
        d.paint(img, c, texture(c, cap, seed, 0.1))
        img[5, :, :3] = d.darker(cap, 0.5)
        img[0, :, :3] = d.lighter(cap, 0.3)
    return img


def tar_roof(base, seed, edge=None):
    """A flat roof seen from the side: tar paper over a parapet; edge 'left'
    or 'right' rounds that end."""
    img = bricks(d.darker(base, 0.1), d.darker(base, 0.4), seed)
    top = d.rect(T, T, (0, 0, T - 1, 9))
    d.paint(img, top, texture(top, (70, 66, 74), seed + 1, 0.2))
    img[0, :, :3] = (120, 116, 128)
    img[9, :, :3] = (40, 36, 44)
    if edge:
        x = 0 if edge == "left" else T - 3
        img[0:T, x:x + 3, :3] = d.darker(base, 0.35)
    return img


def grating(seed, colour=(70, 74, 84)):
    """A one-way iron grating (fire escape landing, catwalk) on the top rows, rails below."""
    img = d.canvas(T, T)
    bar = d.rect(T, T, (0, 0, T - 1, 5))
    d.paint(img, bar, colour)
    for x in range(1, T, 4):
        img[1:5, x, :3] = d.lighter(colour, 0.35)
    img[5, :, :3] = d.darker(colour, 0.4)
    for x in (3, T - 4):
        img[6:14, x, :3] = colour
        img[6:14, x, 3] = 255
    d.outline(img, OUTLINE)
    return img


def ladder_rail(colour=(70, 74, 84)):
    """The railing of a fire escape, behind its landing: background."""
    img = d.canvas(T, T)
    for y in (4, 16):
        img[y:y + 2, :, :3] = colour
        img[y:y + 2, :, 3] = 255
    for x in range(2, T, 10):
        img[4:T, x, :3] = colour
        img[4:T, x, 3] = 255
    return img


def window(frame, glass, lit, seed):
    """A window in a wall tile (the wall drawn separately): lit or dark panes."""
    img = d.canvas(T, T)
    f = d.rect(T, T, (6, 4, T - 7, T - 5))
    d.paint(img, f, frame)
    g = d.rect(T, T, (8, 6, T - 9, T - 7))
    d.paint(img, g, texture(g, lit if (seed % 3) else glass, seed, 0.08))
    img[6:T - 6, T // 2, :3] = frame
    img[T // 2, 8:T - 8, :3] = frame
    return img


def chimney(seed, base=(150, 70, 56)):
    """A brick chimney stack with a dark pot on top (solid: stand on it)."""
    img = bricks(base, (190, 170, 160), seed, cap=(150, 146, 140))
    return img


def tank(w, h, seed):
    """A wooden water tank on legs, w x h tiles (background)."""
    W, H = w * T, h * T
    img = d.canvas(W, H)
    body = d.rect(W, H, (8, 8, W - 9, H - 28))
    col = texture(body, (140, 96, 60), seed, 0.12)
    for x in range(8, W - 8, 6):
        col[:, x] = d.darker((140, 96, 60), 0.3)
    d.paint(img, body, col)
    for y in (16, H - 40):
        img[y:y + 3, 8:W - 8, :3] = (60, 60, 70)
    roof = d.poly(W, H, [(4, 10), (W // 2, 0), (W - 5, 10)])
    d.shaded(img, roof, (90, 70, 60), band=1)
    for x in (12, W - 16):
        img[H - 28:H, x:x + 4, :3] = (60, 60, 70)
        img[H - 28:H, x:x + 4, 3] = 255
    d.outline(img, OUTLINE)
    return img


def moon():
    img = d.canvas(2 * T, 2 * T)
    disc = d.ellipse(2 * T, 2 * T, (12, 12, 51, 51))
    d.shaded(img, disc, (250, 240, 200), light=0.4, dark=0.15, band=3)
    for x, y, r in ((24, 26, 4), (38, 36, 3), (30, 42, 2)):
        d.paint(img, d.ellipse(2 * T, 2 * T, (x - r, y - r, x + r, y + r)) & disc, (226, 214, 176))
    return img


def star(seed):
    img = d.canvas(T, T)
    rs = np.random.RandomState(seed)
    for _ in range(2):
        x, y = rs.randint(2, 30), rs.randint(2, 30)
        img[y, x] = (255, 250, 220, 255)
    return img


def cobbles(seed, base=(130, 124, 120)):
    """Cobbled street or market floor (solid)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, d.darker(base, 0.5))
    rs = np.random.RandomState(seed)
    for r in range(4):
        off = rs.randint(0, 8)
        for x0 in range(-8 + off, T, 10):
            b = d.ellipse(T, T, (x0, r * 8, x0 + 9, r * 8 + 7))
            d.shaded(img, b, d.mix(base, (160, 140, 110), rs.rand() * 0.5), band=1)
    return img


def awning(stripe, seed, kind="mid"):
    """A striped market awning, one-way: one lands on it from above."""
    img = d.canvas(T, T)
    body = d.poly(T, T, [(0, 0), (T, 0), (T, 10), (0, 10)])
    col = np.zeros((T, T, 3), np.uint8)
    for x in range(T):
        col[:, x] = stripe if (x // 8) % 2 == 0 else (246, 240, 226)
    d.paint(img, body, col)
    for x0 in range(0, T, 8):     # scalloped edge
        sc = d.ellipse(T, T, (x0, 6, x0 + 7, 14))
        d.paint(img, sc, stripe if (x0 // 8) % 2 == 0 else (246, 240, 226))
    if kind == "left":
        img[:, 0:2] = 0
    if kind == "right":
        img[:, T - 2:T] = 0
    d.outline(img, OUTLINE)
    return img


def stall_post():
    img = d.canvas(T, T)
    p = d.rect(T, T, (14, 0, 17, T - 1))
    d.shaded(img, p, (120, 84, 54), band=1)
    return img


def produce(seed):
    """A crate of vegetables on a stall counter (background)."""
    img = d.canvas(T, T)
    box = d.rect(T, T, (2, 16, T - 3, T - 1))
    d.shaded(img, box, (176, 122, 70), band=1)
    rs = np.random.RandomState(seed)
    colours = [(230, 120, 40), (200, 170, 100), (230, 220, 200), (170, 110, 170), (90, 170, 60), (220, 60, 50)]
    c = colours[seed % len(colours)]
    for k in range(7):
        x, y = 4 + k * 4 + rs.randint(0, 2), 10 + rs.randint(0, 5)
        d.shaded(img, d.ellipse(T, T, (x - 3, y - 3, x + 3, y + 3)), c, band=1)
    d.outline(img, OUTLINE)
    return img


def barrel(seed):
    """A barrel on its side (solid)."""
    img = d.canvas(T, T)
    m = d.ellipse(T, T, (1, 2, T - 2, T - 1))
    col = texture(m, (132, 86, 48), seed, 0.1)
    for x in range(2, T, 6):
        col[:, x] = d.darker((132, 86, 48), 0.35)
    d.paint(img, m, col)
    for x in (8, T - 9):
        img[2:T, x:x + 2, :3] = (80, 80, 90)
    img[~m] = 0
    d.outline(img, OUTLINE)
    return img


def cellar_wall(seed, base=(86, 78, 74)):
    """Rough stone of the cellar's walls (background or solid)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, d.darker(base, 0.45))
    rs = np.random.RandomState(seed)
    for r in range(3):
        off = rs.randint(0, 10)
        for x0 in range(-12 + off, T, 13):
            b = d.rrect(T, T, (x0, r * 11, x0 + 12, r * 11 + 9), 3)
            d.shaded(img, b, d.mix(base, (120, 110, 100), rs.rand() * 0.6), band=1, dark=0.35)
    return img


def vault(seed, base=(104, 94, 88)):
    """Dressed stone of the cellar's floors and vaults (solid)."""
    img = bricks(base, d.darker(base, 0.5), seed, course=16, long=24)
    return img


def rack(seed):
    """A wine rack: bottle ends in a wooden lattice (background)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, (70, 46, 30))
    for y in range(4, T, 10):
        for x in range(4, T, 10):
            b = d.ellipse(T, T, (x - 3, y - 3, x + 3, y + 3))
            d.paint(img, b, (40, 70, 40) if (x + y + seed) % 3 else (90, 30, 40))
    img[0, :, :3] = (110, 76, 50)
    return img


def lamp():
    """A hanging lamp with its glow (background)."""
    img = d.canvas(T, T)
    glow = d.ellipse(T, T, (2, 6, T - 3, T - 1))
    d.paint(img, glow, (150, 120, 70))
    img[0:10, 15:17] = (40, 36, 40, 255)
    bulb = d.ellipse(T, T, (10, 10, 21, 21))
    d.shaded(img, bulb, (255, 230, 140), band=1)
    return img


def glass(seed, frame=(226, 232, 226)):
    """A greenhouse pane: pale glass in white glazing bars (background)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, texture(m, (176, 226, 222), seed, 0.05))
    refl = d.line(T, T, [(6, 24), (16, 8)], 2)
    d.paint(img, refl, (220, 246, 244))
    img[0:2, :, :3] = frame
    img[:, 0:2, :3] = frame
    return img


def glass_roof(side, seed):
    """The slope of the greenhouse roof: glass above a diagonal, nothing below."""
    img = glass(seed)
    pts = [(0, T), (T, 0), (T, T)] if side == "left" else [(0, 0), (T, T), (0, T)]
    keep = d.poly(T, T, pts)
    img[~keep] = 0
    edge = d.line(T, T, [(0, T - 1), (T - 1, 0)] if side == "left" else [(0, 0), (T - 1, T - 1)], 3)
    d.paint(img, edge, (240, 244, 240))
    return img


def shelf(seed, kind="mid"):
    """A slatted potting shelf, one-way."""
    img = d.canvas(T, T)
    x0 = 2 if kind == "left" else 0
    x1 = T - 3 if kind == "right" else T - 1
    for y in (0, 4):
        b = d.rect(T, T, (x0, y, x1, y + 2))
        d.paint(img, b, texture(b, (196, 160, 110), seed + y, 0.1))
    img[7, x0:x1 + 1, :3] = (120, 90, 60)
    img[7, x0:x1 + 1, 3] = 255
    if kind != "mid":
        x = x0 + 2 if kind == "left" else x1 - 3
        img[8:T, x:x + 2, :3] = (150, 120, 80)
        img[8:T, x:x + 2, 3] = 255
    d.outline(img, OUTLINE)
    return img


def pot(seed):
    """A flower pot with a plant (background)."""
    img = d.canvas(T, T)
    p = d.poly(T, T, [(9, 18), (23, 18), (21, T - 1), (11, T - 1)])
    d.shaded(img, p, (196, 100, 64), band=1)
    rs = np.random.RandomState(seed)
    for k in range(5):
        a = -1.2 + k * 0.6 + rs.rand() * 0.2
        leaf = d.line(T, T, [(16, 18), (16 + 10 * math.sin(a), 18 - 12 * math.cos(a))], 3)
        d.paint(img, leaf, (70, 150 + 10 * k, 60))
    if seed % 2:
        d.paint(img, d.ellipse(T, T, (13, 2, 19, 8)), (240, 90, 120))
    d.outline(img, OUTLINE)
    return img


def tiles_floor(seed, base=(180, 90, 70)):
    """Terracotta floor tiles (solid)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    d.paint(img, m, d.darker(base, 0.5))
    for x0 in (0, 16):
        for y0 in (0, 16):
            b = d.rect(T, T, (x0 + 1, y0 + 1, x0 + 14, y0 + 14))
            d.shaded(img, b, d.mix(base, (200, 120, 90), ((x0 + y0) // 16 + seed) % 2 * 0.4), band=1)
    return img


def planks(seed, base=(176, 122, 70), kind="mid"):
    """A plank floor or gallery, one-way when the map says so."""
    img = d.canvas(T, T)
    x0 = 2 if kind == "left" else 0
    x1 = T - 3 if kind == "right" else T - 1
    b = d.rect(T, T, (x0, 0, x1, 9))
    d.paint(img, b, texture(b, base, seed, 0.12))
    img[0, x0:x1 + 1, :3] = d.lighter(base, 0.35)
    img[5, x0:x1 + 1, :3] = d.darker(base, 0.3)
    img[9, x0:x1 + 1, :3] = d.darker(base, 0.45)
    d.outline(img, OUTLINE)
    return img


def timber(seed, base=(150, 104, 62)):
    """Solid timber (the mill's body, beams)."""
    img = d.canvas(T, T)
    m = np.ones((T, T), bool)
    col = texture(m, base, seed, 0.1)
    for y in range(0, T, 8):
        col[y] = d.darker(base, 0.35)
    d.paint(img, m, col)
    return img


def sail(w, h, seed):
    """The windmill's cap and four sails, a w x h tile picture (background)."""
    W, H = w * T, h * T
    img = d.canvas(W, H)
    cx, cy = W // 2, H // 2
    for k in range(4):
        a = math.pi / 4 + k * math.pi / 2
        ex, ey = cx + (W // 2 - 8) * math.cos(a), cy + (H // 2 - 8) * math.sin(a)
        d.paint(img, d.line(W, H, [(cx, cy), (ex, ey)], 5), (110, 76, 50))
        # the lattice of the sail beside its arm
        px, py = -math.sin(a), math.cos(a)
        pts = [(cx + 20 * math.cos(a), cy + 20 * math.sin(a)), (ex, ey),
               (ex + 22 * px, ey + 22 * py), (cx + 20 * math.cos(a) + 22 * px, cy + 20 * math.sin(a) + 22 * py)]
        sm = d.poly(W, H, pts)
        col = np.zeros((H, W, 3), np.uint8)
        col[...] = (236, 226, 200)
        d.paint(img, sm, col)
    hub = d.ellipse(W, H, (cx - 8, cy - 8, cx + 8, cy + 8))
    d.shaded(img, hub, (90, 70, 60), band=1)
    d.outline(img, OUTLINE)
    return img


def hill_sky(y, h, top=(150, 206, 250), bottom=(236, 230, 196)):
    """A band of an evening or morning sky: one colour a row of tiles."""
    return flat(d.mix(top, bottom, y / max(1, h - 1)))
