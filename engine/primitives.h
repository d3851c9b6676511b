/*
 * primitives.h - the quad layouts and quad operations that the engine's
 * drawing modules share (tile buffers, sprites, tile maps, text).
 *
 * A quad is two triangles, six vertices in the order top-left, top-right,
 * bottom-right, bottom-right, bottom-left, top-left. Positions are device
 * units, already converted when written, so drawing is a single call on the
 * array as it stands. The draws expect the state of tv_render_begin (vertex
 * and texture-coordinate arrays on, 2D texturing on) and leave it so.
 */
#ifndef TV_PRIMITIVES_H
#define TV_PRIMITIVES_H

#include <stdint.h>

struct Tilesheet;

struct PlainVertex {
    float x, y, u, v;
};

/* 96 bytes: 6 x (x, y, u, v). */
struct PlainQuad {
    PlainVertex v[6];
};

struct ColorVertex {
    float x, y, u, v;
    uint8_t r, g, b, a;
};

/* 120 bytes: 6 x (x, y, u, v, r, g, b, a). */
struct ColorQuad {
    ColorVertex v[6];
};

/* The buffers behind the public handles; elements are stored in device
 * units exactly as they are drawn. */
struct TileBuffer {
    PlainQuad *quads;
    uint32_t capacity;
    Tilesheet *sheet; /* borrowed */
};

struct RectBuffer {
    float *v; /* 12 floats a rectangle: TL, TR, BR, BR, BL, TL */
    uint32_t capacity;
};

struct LineBuffer {
    float *v; /* 4 floats a line: x1, y1, x2, y2 */
    uint32_t capacity;
    int32_t width;
};

struct PointBuffer {
    float *v; /* 2 floats a point */
    uint32_t capacity;
    int32_t size;
};

/* Writes the six positions of a tile-sized quad whose unrotated top-left is
 * pixel (x, y), turned by angle (tenths of a degree, counter-clockwise)
 * about its centre. Texture coordinates are left alone. */
void renderTilePlace(PlainQuad *quad, const Tilesheet *sheet, int32_t angle, float x, float y);
/* Gives a quad the texture coordinates of a tile of the sheet (TL s0,t0 ..
 * BR s1,t1); false, and the quad unchanged, for a null sheet or a tile
 * number outside the sheet. Tile buffers, sprites and tile maps share it. */
bool renderTileCoordsSet(PlainQuad *quad, const Tilesheet *sheet, int32_t tile);
/* Writes the six positions from device edges; texture coordinates stay. */
void renderQuadEdges(PlainQuad *quad, float left, float bottom, float right, float top);
/* Writes all six vertices from device edges and texture coordinates. */
void renderQuadSet(PlainQuad *quad, float left, float bottom, float right, float top, float s0, float t0, float s1,
                   float t1);
/* As renderQuadSet, and every vertex gets the colour. */
void renderColorQuadSet(ColorQuad *quad, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float left, float bottom,
                        float right, float top, float s0, float t0, float s1, float t1);
/* Draws n quads with the sheet's texture in the current tint; null quads draw nothing. */
void renderQuadsDraw(const PlainQuad *quads, const Tilesheet *sheet, uint32_t n);
/* Draws n quads with their vertex colours, then restores the tint colour. */
void renderColorQuadsDraw(const ColorQuad *quads, const Tilesheet *sheet, uint32_t n);

#endif
