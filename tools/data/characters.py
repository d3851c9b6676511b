"""characters.py - the four dictators: sprite sheets and sprite files.

Each dictator is drawn by code from a small body plan (leg length, build,
head, hat, facial hair, colours) in a series of poses, facing right; the
left-facing frames are mirror images. A frame is 32 x 48 pixels, feet on
the bottom row. Every character's sheet holds 20 right-facing frames
followed by the same 20 mirrored, 8 per row:

    frames  0-1   standing (breathing)
    frames  2-7   walking cycle
    frames  8-11  pulling a vegetable out of the ground
    frames 12-13  standing with the arms up (carrying)
    frames 14-19  walking with the arms up

The sprite file maps the game's directions 0-9 (standing, walking, pulling,
carrying, carrying while walking; right then left) onto those frames. The
hitbox is the same in every frame of a character, so switching animation
never pushes a body into a wall or a floor. It runs from the crown of the
hat to the feet, 16 pixels wide, and it is everything the rules see of a
body: its height decides where a carried vegetable sits and so where a
throw starts, and how easy the body is to hit. The world steps the players
in their order, so in a close call (two reaching a ripe plant in the same
frame) the lower number comes first, which counts most among skilled
players. Drubnik, player 4, makes up for it by being a pixel shorter than
the other three (16 x 40 against 16 x 41): he throws from a little lower
and is a little harder to hit. A pixel is as fine as a body gets; it is
about as much as the skilled levels lack and a little more than the easy
level needs (tools/sim/balance.py measures it). HITBOXES is what the body
plans give. The four differ in how they are built (legs, torso,
belly, shoulders) and in their hats, which make up the height: Zindle is
short and round under a towering bicorne, Vorp thin under a peaked cap,
Grottle broad under a fur hat, Drubnik caped under a mighty quiff, on legs
a pixel shorter than Vorp's.
"""
import math

import numpy as np

import draw as d

TW, TH = 32, 48
FRAMES = 20
OUTLINE = (34, 22, 36)
SKIN = (242, 192, 152)


class Dictator:
    def __init__(self, **kw):
        self.__dict__.update(kw)


# Body plans. The uniform colour is the player's colour everywhere in the
# game (health bar too); trim is braid, buttons and badges.
DICTATORS = [
    # Vorp: long-legged and thin, officer's peaked cap, black handlebar moustache.
    Dictator(name="vorp", sheet="res/vorp.png", sprite="res/player.spr",
             uniform=(206, 36, 44), trim=(250, 204, 60), trousers=(44, 40, 58), stripe=(226, 60, 60),
             belt=(60, 30, 36), legs=13, torso=13, width=10, belly=0, shoulders=0, head=(11, 12),
             hat="cap", hat_colour=(206, 36, 44), hair=(60, 40, 30), face="handlebar",
             whisker=(40, 30, 30), cape=None, boots=(36, 30, 36)),
    # Zindle: short and round, a towering Napoleonic bicorne, white breeches, a wisp of a moustache.
    Dictator(name="zindle", sheet="res/zindle.png", sprite="res/player2.spr",
             uniform=(44, 92, 214), trim=(250, 220, 90), trousers=(236, 236, 226), stripe=None,
             belt=(240, 240, 232), legs=9, torso=14, width=13, belly=4, shoulders=0, head=(12, 12),
             hat="bicorne", hat_colour=(36, 34, 44), hair=(120, 80, 50), face="tiny",
             whisker=(110, 70, 44), cape=None, boots=(36, 30, 36)),
    # Grottle: broad-shouldered bear of a man, tall fur hat, huge ginger beard.
    Dictator(name="grottle", sheet="res/grottle.png", sprite="res/player3.spr",
             uniform=(56, 150, 52), trim=(132, 88, 44), trousers=(52, 76, 42), stripe=None,
             belt=(100, 64, 34), legs=12, torso=14, width=13, belly=0, shoulders=2, head=(12, 12),
             hat="fur", hat_colour=(214, 206, 196), hair=(170, 84, 36), face="beard",
             whisker=(186, 92, 36), cape=None, boots=(70, 46, 32)),
    # Drubnik: the host, pompadour quiff, dark glasses, pencil moustache, a flowing cape.
    Dictator(name="drubnik", sheet="res/drubnik.png", sprite="res/player4.spr",
             uniform=(146, 52, 176), trim=(252, 214, 64), trousers=(66, 36, 84), stripe=None,
             belt=(50, 30, 60), legs=12, torso=13, width=11, belly=0, shoulders=0, head=(11, 12),
             hat="quiff", hat_colour=(34, 28, 46), hair=(34, 28, 46), face="pencil",
             whisker=(34, 28, 46), cape=(252, 214, 64), boots=(30, 26, 34)),
]


class Pose:
    """Where the limbs are in one frame (x forward, y down, in pixels)."""
    def __init__(self, bob=0, lean=0, feet=((2, 0), (-2, 0)), hands=((1, 10), (-1, 10)), crouch=0,
                 clods=(), cape=0, blink=False):
        self.bob = bob          # the upper body moves down by this much
        self.lean = lean        # head and shoulders move forward by this much
        self.feet = feet        # (x offset from the hip, lift) of the near and far foot
        self.hands = hands      # (dx, dy) of the near and far hand from the shoulder, or "up"
        self.crouch = crouch    # knees bend, hips drop by this much
        self.clods = clods      # soil flying while pulling: (x, y) from the near hand
        self.cape = cape        # cape flutter, 0-2
        self.blink = blink


def walk_poses(arms_up):
    poses = []
    for k in range(6):
        a = 2 * math.pi * k / 6
        stride = 4.5
        near = (stride * math.sin(a), max(0.0, math.cos(a)) * 2.5)
        far = (-stride * math.sin(a), max(0.0, -math.cos(a)) * 2.5)
        swing = -3.5 * math.sin(a)
        hands = "up" if arms_up else ((swing, 9), (-swing, 9))
        bob = 1 if k in (1, 4) else 0
        poses.append(Pose(bob=bob, lean=1, feet=(near, far), hands=hands, cape=1 + (k % 3 == 1)))
    return poses


def all_poses():
    stand = [Pose(), Pose(bob=1, hands=((1, 9), (-1, 9)), blink=True)]
    pull_feet = ((5, 0), (-4, 0))
    pull = [Pose(lean=-1, crouch=4, feet=pull_feet, hands=((10, 11), (9, 12)), clods=()),
            Pose(lean=-3, crouch=3, feet=pull_feet, hands=((8, 9), (7, 10)), clods=((3, 4), (7, -1))),
            Pose(lean=-2, crouch=4, feet=pull_feet, hands=((9, 10), (8, 11)), clods=((5, 3), (9, -4))),
            Pose(lean=-3, crouch=3, feet=pull_feet, hands=((8, 9), (7, 10)), clods=((2, 5), (8, -2)))]
    hold = [Pose(hands="up"), Pose(bob=1, hands="up")]
    return stand + walk_poses(False) + pull + hold + walk_poses(True)


HAT_HEIGHT = {"cap": 6, "bicorne": 9, "fur": 6, "quiff": 6}
HITBOX_W = 16     # even: the mirrored box is the same box; a tile, the maps' column
# What the body plans above give, (x, y, w, h) in a right-facing frame: the
# hitboxes the four's balance was measured with.
HITBOXES = {"vorp": (8, 7, 16, 41), "zindle": (8, 7, 16, 41), "grottle": (8, 7, 16, 41),
            "drubnik": (8, 8, 16, 40)}


def hitbox(c):
    """Same in every frame: the body from the crown of the hat to the feet,
    16 pixels wide."""
    x = 16 - HITBOX_W // 2
    hip = TH - c.legs
    top = hip - c.torso - c.head[1] + 2 - HAT_HEIGHT[c.hat] + 1
    return (x, top, HITBOX_W, TH - top)


def draw_head(img, c, x0, y0, p, seed):
    """The head with its face, hair and hat; (x0, y0) is the top left of the skull."""
    W, H = TW, TH
    hw, hh = c.head
    x1, y1 = x0 + hw - 1, y0 + hh - 1
    head = d.ellipse(W, H, (x0, y0, x1, y1)) | d.rrect(W, H, (x0 + 1, y0 + 3, x1, y1), 3)
    ny = y0 + 6                                  # nose row
    nose = d.ellipse(W, H, (x1 - 1, ny - 1, x1 + 2, ny + 2))
    d.shaded(img, head | nose, SKIN, band=2, line_dark=0.35)
    d.paint(img, nose & ~d.shift(nose, -1, 0) & ~d.shift(nose, 0, -1), d.mix(SKIN, (220, 90, 80), 0.35))
    ex, ey = x1 - 3, y0 + 4                      # eye: top pixel
    # ear and hair at the back of the head
    hair = head & d.rect(W, H, (x0, y0, x0 + 2, y0 + 5))
    d.paint(img, hair, c.hair)
    ear = d.rect(W, H, (x0 + 4, ny - 1, x0 + 5, ny + 1))
    d.paint(img, ear, d.darker(SKIN, 0.25))
    img[ny, x0 + 5, :3] = d.darker(SKIN, 0.5)
    # eye, brow, mouth
    if c.face == "pencil":
        pass                                     # dark glasses, drawn over the hair below
    elif p.blink:
        img[ey + 1, ex - 1:ex + 1, :3] = (60, 30, 30)
    else:
        img[ey, ex, :3] = (30, 20, 30)
        img[ey + 1, ex, :3] = (30, 20, 30)
        img[ey:ey + 2, ex - 1, :3] = (252, 252, 252)
    if c.face != "pencil":
        brow = (ex - 2, ey - 2, ex + 1, ey - 2) if c.face != "beard" else (ex - 3, ey - 2, ex + 1, ey - 1)
        d.paint(img, d.rect(W, H, brow), c.whisker if c.face != "tiny" else c.hair)
    my = ny + 3
    img[my, x1 - 2:x1, :3] = (150, 50, 56)
    # facial hair
    if c.face == "handlebar":                    # bushy, curling up at both tips
        m = d.rect(W, H, (x1 - 4, ny + 2, x1 + 1, ny + 3)) | d.rect(W, H, (x1 - 3, ny + 1, x1 + 1, ny + 1))
        m |= d.rect(W, H, (x1 + 2, ny + 1, x1 + 2, ny + 2)) | d.rect(W, H, (x1 + 3, ny, x1 + 3, ny))
        m |= d.rect(W, H, (x1 - 5, ny + 1, x1 - 5, ny + 2)) | d.rect(W, H, (x1 - 6, ny, x1 - 6, ny))
        d.paint(img, m, c.whisker)
        img[ny + 2, x1 - 2:x1, :3] = d.lighter(c.whisker, 0.3)
    elif c.face == "tiny":                       # a wisp under the nose and on the chin
        d.paint(img, d.rect(W, H, (x1 - 2, ny + 2, x1, ny + 2)), c.whisker)
        d.paint(img, d.rect(W, H, (x1 - 3, y1, x1 - 2, y1 + 1)), c.whisker)
        d.paint(img, d.rect(W, H, (x0 + 4, y0 + 3, x0 + 5, ny - 2)), c.hair)   # sideburn
    elif c.face == "pencil":
        d.paint(img, d.rect(W, H, (x1 - 3, ny + 2, x1 + 1, ny + 2)), c.whisker)
    elif c.face == "beard":                      # from ear to well below the chin
        b = d.ellipse(W, H, (x0 + 3, ny - 1, x1 + 2, y1 + 5)) & ~d.rect(W, H, (0, 0, W, ny))
        b |= d.rect(W, H, (x0 + 6, y0 + 4, x0 + 7, ny + 2)) | d.rect(W, H, (x1 - 5, ny + 1, x1 + 1, ny + 2))
        col = d.tones(b, c.whisker, 0.25, 0.3, 1)
        curls = (d.noise(H, W, seed) > 0.7) & b & d.erode(b)
        col[curls] = d.darker(c.whisker, 0.3)
        d.shaded(img, b, c.whisker, band=1, line_dark=0.25)
        d.paint(img, curls, d.darker(c.whisker, 0.3))
        img[ny + 3, x1 - 2:x1, :3] = (130, 40, 40)
    # hats
    hc = c.hat_colour
    if c.hat == "cap":        # officer's peaked cap: crown tipped forward, black band and visor
        crown = d.poly(W, H, [(x0 - 1, y0 + 2), (x1 + 1, y0 + 2), (x1 + 3, y0 - 4), (x0, y0 - 5)])
        crown |= d.ellipse(W, H, (x0 - 1, y0 - 6, x1 + 3, y0 - 2))
        d.shaded(img, crown, hc, band=1, line_dark=0.3)
        band = crown & d.rect(W, H, (0, y0 + 1, W, y0 + 2))
        d.paint(img, band, (36, 30, 40))
        visor = d.poly(W, H, [(x1 - 2, y0 + 2), (x1 + 4, y0 + 4), (x1 + 4, y0 + 5), (x1 - 2, y0 + 3)])
        d.paint(img, visor, (36, 30, 40))
        d.paint(img, d.rect(W, H, (x1 - 1, y0 - 3, x1, y0 - 2)), c.trim)
        img[y0 - 2, x1, :3] = d.lighter(c.trim, 0.5)
    elif c.hat == "bicorne":  # worn side-on: a wide black half-moon edged with gold, a cockade
        m = d.mask(W, H, lambda dr: dr.chord((x0 - 5, y0 - 9, x1 + 5, y0 + 9), 180, 360, fill=255))
        d.shaded(img, m, hc, band=1, line_dark=0.3)
        edge = m & ~d.shift(m, 0, 1)
        d.paint(img, edge, c.trim)
        cx = (x0 + x1) // 2
        d.paint(img, d.ellipse(W, H, (cx - 1, y0 - 3, cx + 2, y0)), (230, 50, 50))
        img[y0 - 2, cx:cx + 2, :3] = (240, 240, 240)
    elif c.hat == "fur":      # tall papakha of grey-white fur with a green crown
        m = d.rrect(W, H, (x0 - 2, y0 - 6, x1 + 2, y0 + 3), 2)
        d.shaded(img, m, hc, light=0.2, line_dark=0.3)
        tex = (d.noise(H, W, seed + 50) > 0.6) & d.erode(m)
        d.paint(img, tex, d.darker(hc, 0.18))
        d.paint(img, d.rect(W, H, (x0 + 1, y0 - 6, x1 - 1, y0 - 5)) & m, (70, 160, 64))
        d.paint(img, d.rect(W, H, (x0 + 1, y0 - 5, x1 - 1, y0 - 5)) & m, (50, 120, 46))
    elif c.hat == "quiff":    # a mighty black pompadour sweeping forward over the glasses
        m = d.ellipse(W, H, (x0 - 1, y0 - 6, x1 + 4, y0 + 4))
        m |= d.ellipse(W, H, (x0 - 1, y0 - 3, x0 + 6, y0 + 9))
        m &= ~d.rect(W, H, (x1 - 3, y0 + 3, W, H))
        d.shaded(img, m, hc, light=0.5, band=1, line_dark=0.3)
        shine = (d.rect(W, H, (x0 + 2, y0 - 5, x0 + 6, y0 - 5)) | d.rect(W, H, (x1 - 1, y0 - 3, x1 + 1, y0 - 3))) & m
        d.paint(img, shine, (150, 140, 200))
    if c.face == "pencil":                       # dark glasses with a glint, over the hair
        d.paint(img, d.rect(W, H, (ex - 2, ey, ex + 1, ey + 1)), (20, 18, 28))
        d.paint(img, d.rect(W, H, (ex - 6, ey, ex - 3, ey)), (20, 18, 28))
        img[ey, ex, :3] = (150, 220, 255)


def frame(c, p, seed):
    img = d.canvas(TW, TH)
    W, H = TW, TH
    hx = 15                                  # hip centre
    hy = TH - c.legs + p.crouch              # hip joint (top of the legs)
    top = hy - c.torso + p.bob               # shoulder line
    sx = hx + p.lean                         # shoulder x (torso centre)
    hw, hh = c.head
    head_y = top - hh + 2
    head_x = sx - hw // 2 + 1

    def leg(foot, near):
        fx, lift = foot
        fx = hx + fx
        fy = TH - 4 - lift
        knee = ((hx + fx) / 2 + 1 + p.crouch * 0.8, (hy + fy) / 2 - lift * 0.4)
        col = c.trousers if near else d.darker(c.trousers, 0.25)
        m = d.line(W, H, [(hx + (1 if near else -1), hy), knee, (fx, fy)], 4 if c.legs > 10 else 5)
        d.shaded(img, m, col, band=1, line_dark=0.3)
        if c.stripe and near:
            s = m & ~d.shift(m, -1, 0) & d.rect(W, H, (0, hy + 1, W, fy - 1))
            d.paint(img, s, c.stripe)
        boot = d.rrect(W, H, (fx - 2, fy - 1, fx + 3, fy + 3), 1)
        d.shaded(img, boot, c.boots if near else d.darker(c.boots, 0.2), band=1, line_dark=0.3)

    def arm(hand, near, sleeve=True, fist=True):
        shoulder = (sx + (0 if near else -2), top + 2)
        if hand == "up":
            hand_pt = (sx + (5 if near else -4), hitbox(c)[1] - 1 + p.bob)
            elbow = (shoulder[0] + (8 if near else -5), (shoulder[1] + hand_pt[1]) / 2 + 1)
        else:
            hand_pt = (shoulder[0] + hand[0], shoulder[1] + hand[1])
            elbow = ((shoulder[0] + hand_pt[0]) / 2 - 1, (shoulder[1] + hand_pt[1]) / 2)
        if sleeve:
            col = c.uniform if near else d.darker(c.uniform, 0.3)
            m = d.line(W, H, [shoulder, elbow, hand_pt], 4 if c.shoulders else 3)
            d.shaded(img, m, col, band=1, line_dark=0.35)
        if fist:
            x, y = hand_pt
            hm = d.ellipse(W, H, (x - 1.5, y - 1.5, x + 1.5, y + 1.5))
            d.shaded(img, hm, SKIN if near else d.darker(SKIN, 0.2), band=1, line_dark=0.3)

    if c.cape:                               # cape behind everything, lining showing at its edge
        fl = p.cape
        pts = [(sx - 3, top), (sx + 1, top), (sx - 1 - fl, hy + 4),
               (sx - 7 - fl * 2, hy + 3 - fl), (sx - 6, top + 3)]
        m = d.poly(W, H, pts)
        d.shaded(img, m, d.darker(c.uniform, 0.15), band=1)
        d.paint(img, m & ~d.shift(m, 2, 0), c.cape)

    hands = ("up", "up") if p.hands == "up" else p.hands
    arm(hands[1], False, fist=hands[1] != "up")
    leg(p.feet[1], False)
    leg(p.feet[0], True)

    # torso: wider at the shoulders for broad builds, a belly for round ones
    tw = c.width
    tx0 = sx - tw // 2
    tb = hy + 2
    mid = (top + tb) // 2
    pts = [(tx0 - c.shoulders, top), (tx0 + tw - 1 + c.shoulders, top),
           (tx0 + tw - 1 + c.belly, mid + 1), (tx0 + tw - 1 - p.lean, tb),
           (tx0 - p.lean, tb), (tx0 - c.belly // 2, mid)]
    torso = d.poly(W, H, pts) | d.rrect(W, H, (tx0 - c.shoulders, top, tx0 + tw - 1 + c.shoulders, top + 5), 2)
    if c.belly:
        torso |= d.ellipse(W, H, (tx0 - 1, top + 2, tx0 + tw + c.belly, tb))
    d.shaded(img, torso, c.uniform, band=2, line_dark=0.35)
    belt_y = tb - 3
    belt = torso & d.rect(W, H, (0, belt_y, W, belt_y + 1))
    d.paint(img, belt, c.belt)
    xs = np.nonzero(belt[belt_y])[0]
    if len(xs):
        img[belt_y:belt_y + 2, xs[-1] - 2:xs[-1], :3] = c.trim
    # a row of buttons down the front
    for by in range(top + 3, belt_y - 1, 3):
        xs = np.nonzero(torso[by])[0]
        if len(xs):
            img[by, xs[-1] - 2, :3] = c.trim
    collar = d.rect(W, H, (sx - 2, top, sx + 3, top + 1)) & torso
    d.paint(img, collar, d.darker(c.uniform, 0.3))
    if c.name == "vorp":                     # gold epaulette
        d.paint(img, d.rect(W, H, (sx - 3, top, sx + 1, top + 1)) & torso, c.trim)
    if c.name == "grottle":                  # bandolier with cartridges
        band = d.line(W, H, [(tx0 - c.shoulders + 1, top), (tx0 + tw + c.shoulders - 2, belt_y)], 2) & torso
        d.paint(img, band, c.trim)
        for y in range(top + 1, belt_y, 2):
            xs = np.nonzero(band[y])[0]
            if len(xs):
                img[y, xs[0], :3] = (220, 200, 130)
    if c.name == "drubnik":                  # golden sash
        sash = d.line(W, H, [(tx0, top + 1), (tx0 + tw - 1, belt_y - 1)], 2) & torso
        d.paint(img, sash, c.cape)
    if c.name == "zindle":                   # medals
        img[top + 4:top + 6, sx - 1, :3] = (236, 60, 60)
        img[top + 4:top + 6, sx + 1, :3] = c.trim

    up = hands[0] == "up"
    if up:                                   # raised arms go up behind the head
        arm(hands[0], True, fist=False)
    draw_head(img, c, head_x, head_y, p, seed)
    if up:
        arm(hands[1], False, sleeve=False)
    arm(hands[0], True, sleeve=not up)

    for cx, cy in p.clods:                   # soil flying while pulling
        x = int(sx + hands[0][0] + cx)
        y = int(top + 2 + hands[0][1] + cy)
        if 0 <= x < W - 2 and 0 <= y < H - 1:
            img[y:y + 2, x:x + 2, :3] = (112, 74, 44)
            img[y, x, :3] = (150, 104, 64)
            img[y:y + 2, x:x + 2, 3] = 255

    d.outline(img, OUTLINE)
    return img


def frames(c):
    out = [frame(c, p, 7 + i) for i, p in enumerate(all_poses())]
    assert len(out) == FRAMES
    return out + [d.flip(f) for f in out]


# direction -> (first frame, frame count, milliseconds per frame), right-facing
ANIMS = [(0, 2, 520), (2, 6, 85), (8, 4, 125), (12, 2, 520), (14, 6, 85)]


def sprite_text(c):
    x, y, w, h = hitbox(c)
    xl = TW - x - w
    lines = ["%s %d %d" % (c.sheet, TW, TH)]
    names = ["standing", "walking", "pulling", "carrying", "carrying, walking"]
    for k, (first, count, ms) in enumerate(ANIMS):
        for side, hx, off in (("right", x, 0), ("left", xl, FRAMES)):
            lines.append("D %s %s" % (names[k], side))
            lines.append("H %d %d %d %d" % (hx, y, w, h))
            for f in range(count):
                lines.append("T %d %d" % (ms, off + first + f))
            lines.append("E")
    return "\n".join(lines) + "\n"


def generate(out):
    for c in DICTATORS:
        assert hitbox(c) == HITBOXES[c.name], "%s: the body plan gives the hitbox %s" % (c.name, hitbox(c))
    for i, c in enumerate(DICTATORS):
        d.save(d.sheet(frames(c), 8, TW, TH), out(c.sheet))
        with open(out(c.sprite), "w", newline="\n") as f:
            f.write(sprite_text(c))
