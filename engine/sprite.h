/*
 * sprite.h - the Sprite record, shared by the sprite module and the tile
 * map (which sorts attached sprites by position and reads their sheet's
 * tile height).
 *
 * The field order is the order of the binary sprite file, which stores the
 * record image little-endian; the reader goes field by field at the offsets
 * below, never by copying the record, and reads the images of 64-bit and
 * 32-bit builds alike.
 */
#ifndef TV_SPRITE_H
#define TV_SPRITE_H

#include "primitives.h"

#include <stddef.h>
#include <stdint.h>

enum {
    SPRITE_DIRECTIONS = 32,
    SPRITE_FRAMES = 8,
    SPRITE_PATH_SIZE = 32,
    SPRITE_MAGIC = 0x00FF20EF, /* bytes EF 20 FF 00 */
};

/* Offsets in the record image (after the magic). */
enum {
    SPRITE_OFF_DIRECTIONS = 24,
    SPRITE_DIRECTION_SIZE = 132,
    SPRITE_FRAME_SIZE = 16,
    SPRITE_OFF_PATH = 24 + SPRITE_DIRECTIONS * 132, /* 4248 */
    SPRITE_OFF_TILE_W = SPRITE_OFF_PATH + SPRITE_PATH_SIZE,
    SPRITE_OFF_TILE_H = SPRITE_OFF_TILE_W + 4,
    SPRITE_OFF_REF = SPRITE_OFF_TILE_H + 4, /* 4288 */
};
/* The sheet reference slot holds a pointer of the build that wrote the
 * file: 8 bytes from 64-bit builds, 4 from 32-bit ones. The fields after it
 * (quad, x, y, repeat, angle: 112 bytes) shift with it, so a record image is
 * 4408 bytes in the one layout and 4404 in the other. */
enum {
    SPRITE_RECORD_SIZE_64 = SPRITE_OFF_REF + 8 + 96 + 16, /* 4408 */
    SPRITE_RECORD_SIZE_32 = SPRITE_OFF_REF + 4 + 96 + 16, /* 4404 */
};

struct SpriteFrame {
    int32_t duration; /* ms */
    int32_t tile;
    int16_t hx, hy, hw, hh; /* hitbox from the sprite's top-left corner */
};

struct SpriteDirection {
    SpriteFrame frames[SPRITE_FRAMES];
    uint32_t frame_count; /* at most SPRITE_FRAMES */
};

struct Sprite {
    uint32_t direction; /* always below SPRITE_DIRECTIONS */
    uint32_t frame;     /* always below SPRITE_FRAMES */
    int32_t time_left;  /* ms the current frame still shows */
    int32_t last_tick;  /* clock at the last animation update */
    int32_t running;
    int32_t enabled;
    SpriteDirection dirs[SPRITE_DIRECTIONS];
    char sheet_path[SPRITE_PATH_SIZE]; /* empty: the sheet is borrowed */
    int32_t tile_w, tile_h;
    Tilesheet *sheet;
    PlainQuad quad;
    int32_t x, y;
    int32_t repeat;
    int32_t angle; /* tenths of a degree, as given */
};

#endif
