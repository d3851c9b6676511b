/*
 * tilemap.h - the renderer behind a Tilemap: the visible window of tile
 * quads, the camera and the attached sprites. Private to the tile map
 * module (tests read it).
 */
#ifndef TV_TILEMAP_H
#define TV_TILEMAP_H

#include "primitives.h"

#include <stdint.h>
#include <vector>

struct TileRenderer {
    int32_t vis_cols, vis_rows; /* the visible window in cells (or iso steps and rows) */
    Tilesheet *sheet;           /* borrowed */
    PlainQuad *quads;           /* vis_cols x vis_rows */
    uint32_t quad_count;        /* written by the last build */
    uint32_t divisor, mask;
    float sub_x, sub_y;         /* device units: the translation used when drawing */
    int64_t cam_col, cam_row;   /* tile position of the last build */
    int32_t cam_x, cam_y;       /* pixels: the last camera */
    int32_t isometric;
    int32_t row_h;              /* pixels; the tile height of orthogonal maps */
    int64_t snap_x, snap_y;     /* isometric: the camera in whole tile steps */
    std::vector<Sprite *> sprites;                /* attached, borrowed */
    std::vector<uint32_t> row_tiles, row_sprites; /* isometric: per visible row */
};

#endif
