"""installer.py - the picture beside the Windows installer's welcome and
finish pages: 164 x 314 pixels, the size the installer's Modern UI shows
there, in place of the stock picture.

A scene of the game as it draws it, at its own scale: the four dictators on
the grass of Drubnik's back yard, each carrying his favourite vegetable over
his head (the carrying frame, the plant's vegetable tiles), under the
match's sky with the sun and two clouds. Written to dist/windows/sidebar.bmp
(24-bit BMP, the format the installer reads; no alpha).
"""
import numpy as np
from PIL import Image

import characters
import draw as d
import icons
import plants
import tiles
import yard

W, H = 164, 314
ARMS_UP = 12
VEGETABLES = (plants.carrot, plants.potato, plants.onion, plants.rutabaga)


def picture():
    img = d.canvas(W, H)
    img[..., :3] = yard.SKY
    img[..., 3] = 255
    icons.put(img, tiles.sun(), 96, 14)
    icons.put(img, tiles.cloud(3, 1, 5), -20, 90)
    icons.put(img, tiles.cloud(2, 1, 9), 84, 150)
    ground = H - 40
    for x in range(0, W, tiles.T):
        icons.put(img, tiles.grass_top(31 + x), x, ground)
        icons.put(img, tiles.dirt(57 + x), x, ground + tiles.T)
    for i, who in enumerate(characters.DICTATORS):
        x = 6 + i * 39
        y = ground + 4 - 48             # the feet a little into the grass
        icons.put(img, VEGETABLES[i](), x, y - 27)
        icons.put(img, characters.frames(who)[ARMS_UP], x, y)
    return img


def generate(out):
    Image.fromarray(picture()[..., :3], "RGB").save(out("dist/windows/sidebar.bmp"))
