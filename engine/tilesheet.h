/*
 * tilesheet.h - the Tilesheet record, its animations and the tilesheet
 * cache's section of the engine state.
 *
 * A sheet is one OpenGL texture of power-of-two size cut into equal tiles,
 * numbered row by row. Its fields are shared with the engine's other drawing
 * modules (tile buffers, sprites, tile maps, glyph pages), which read the
 * tile table and the device tile size directly; only this module writes them.
 */
#ifndef TV_TILESHEET_H
#define TV_TILESHEET_H

#include <stdint.h>

/* Texture coordinates of one tile, then its visible height in device units
 * (written by isometric loading only). */
struct TileCoords {
    float s0, t0, s1, t1;
    float visible_h;
};

struct TileAnimFrame {
    int32_t source;    /* index into the sheet's frame pixels */
    int32_t target;    /* tile, counted across the texture's width */
    uint32_t duration; /* milliseconds */
};

struct TileAnimation {
    TileAnimFrame *frames; /* first frame in the sheet's frame table */
    int32_t frame_count;
    uint32_t elapsed;      /* milliseconds into the current frame */
    int32_t current;       /* current frame index */
};

struct Tilesheet {
    uint32_t tex_w, tex_h;   /* texture size (powers of two) */
    TileCoords *tiles;       /* tile_count entries */
    int32_t tile_count;
    int32_t tiles_x, tiles_y; /* tiles per row, rows */
    float tile_dw, tile_dh;  /* tile size in device units at creation */
    float sx, sy;            /* pixel-to-device factors at creation */
    uint32_t texture;        /* OpenGL texture name */
    uint32_t tile_w, tile_h; /* tile size in pixels */
    int32_t refs;            /* destroyed when it drops to 0 */
    int32_t cache_index;     /* cache entry, -1 when not cached */
    int32_t format;          /* TEX_* */
    TileAnimation *anims;
    int32_t anim_count;      /* <= 0: no animations */
    uint8_t *frame_pixels;   /* RGBA frames, each tile_w x tile_h contiguous */
    int32_t frame_count;
    int32_t frame_size;      /* pixels per frame */
    TileAnimFrame *anim_frames;
};

struct TilesheetCacheEntry {
    char *path;       /* owned copy */
    Tilesheet *sheet;
    int32_t hash;     /* sum of the path's bytes as signed chars; 0 = free */
};

struct TilesheetCache {
    int32_t count;
    TilesheetCacheEntry *table;
};

/* Empties the cache (start-up). */
void tilesheetCacheInit(void);
/* Advances the animation of every cached sheet that has one (once per frame). */
void renderTilesheetAnimateAll(void);
/* The cache's hash of a path: the sum of its bytes taken as signed chars. */
int32_t tilesheetPathHash(const char *path);
/* Moves an animation on by ms milliseconds; true when its frame changed
 * (the caller then uploads the new frame). */
bool tileAnimationStep(TileAnimation &anim, uint32_t ms);

#endif
