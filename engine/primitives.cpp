/*
 * primitives.cpp - batched drawing: tile quads, filled rectangles, line
 * segments (and circle outlines) and points.
 *
 * Needs: the render state of the video module (sx, sy, tint), the tile
 * table of the tilesheet module and the engine's sine table. Runs on the
 * thread that owns the OpenGL context. Limits: a buffer's capacity is fixed
 * at creation; indexes at or past it are ignored.
 *
 * How it works.
 *
 * A buffer is one flat array of vertices in exactly the layout OpenGL reads
 * from a client-side array: tiles as six (x, y, u, v) vertices a quad,
 * rectangles as six (x, y), lines as two, points as one. Writers convert the
 * caller's pixels to device units (x*sx - 1, 1 - y*sy) once, when an element
 * changes; a draw is then a single glDrawArrays over the first n elements,
 * with no arithmetic, copying or allocation, whatever n is. Textured quads
 * take the current colour (the tint) since no colour array is on; the
 * coloured-quad layout adds four colour bytes a vertex and switches the
 * colour array on for its one call. Untextured primitives switch texturing
 * and the texture-coordinate array off for their call only, so the state
 * tv_render_begin set up holds between draws.
 *
 * Rotated tiles turn the corners of a unit square about its centre with the
 * engine's 16.16 sine table, then scale by the tile's device size, so a tile
 * that is not square rotates in tile units.
 */
#include "engine.h"
#include "primitives.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

static_assert(sizeof(PlainQuad) == 96, "plain quad layout");
static_assert(sizeof(ColorQuad) == 120, "coloured quad layout");

static const VideoState &V() { return tv_engine->video; }

static inline float devX(float x) { return x * V().sx - 1.0f; }
static inline float devY(float y) { return 1.0f - y * V().sy; }

/* Pixel back from device units, truncated toward zero. */
static inline int32_t pixX(float dx) { return (int32_t)((dx + 1.0f) / V().sx); }
static inline int32_t pixY(float dy) { return (int32_t)((1.0f - dy) / V().sy); }

static inline uint32_t clampCount(uint32_t n, uint32_t capacity) { return n < capacity ? n : capacity; }

/* Zeroed array of count elements of size bytes; a capacity of 0 still gets a
 * valid (unused) block so that creation only fails when memory is short. */
template <typename T> static T *zeroArray(uint64_t count, size_t size)
{
    if (count > SIZE_MAX / size)
        return nullptr;
    return (T *)calloc(count ? (size_t)count : 1, size);
}

/* ------------------------------------------------------------ quad writers */

void renderQuadEdges(PlainQuad *q, float l, float b, float r, float t)
{
    if (!q)
        return;
    q->v[0].x = l, q->v[0].y = t;
    q->v[1].x = r, q->v[1].y = t;
    q->v[2].x = r, q->v[2].y = b;
    q->v[3].x = r, q->v[3].y = b;
    q->v[4].x = l, q->v[4].y = b;
    q->v[5].x = l, q->v[5].y = t;
}

static void quadCoords(PlainQuad *q, float s0, float t0, float s1, float t1)
{
    q->v[0].u = s0, q->v[0].v = t0;
    q->v[1].u = s1, q->v[1].v = t0;
    q->v[2].u = s1, q->v[2].v = t1;
    q->v[3].u = s1, q->v[3].v = t1;
    q->v[4].u = s0, q->v[4].v = t1;
    q->v[5].u = s0, q->v[5].v = t0;
}

bool renderTileCoordsSet(PlainQuad *q, const Tilesheet *ts, int32_t tile)
{
    if (!q || !ts || tile < 0 || tile >= ts->tile_count)
        return false;
    const TileCoords &t = ts->tiles[tile];
    quadCoords(q, t.s0, t.t0, t.s1, t.t1);
    return true;
}

void renderQuadSet(PlainQuad *q, float left, float bottom, float right, float top, float s0, float t0, float s1,
                   float t1)
{
    if (!q)
        return;
    renderQuadEdges(q, left, bottom, right, top);
    quadCoords(q, s0, t0, s1, t1);
}

void renderColorQuadSet(ColorQuad *q, uint8_t r, uint8_t g, uint8_t b, uint8_t a, float left, float bottom,
                        float right, float top, float s0, float t0, float s1, float t1)
{
    if (!q)
        return;
    const float pos[6][4] = {{left, top, s0, t0},     {right, top, s1, t0},    {right, bottom, s1, t1},
                             {right, bottom, s1, t1}, {left, bottom, s0, t1}, {left, top, s0, t0}};
    for (int i = 0; i < 6; i++)
        q->v[i] = ColorVertex{pos[i][0], pos[i][1], pos[i][2], pos[i][3], r, g, b, a};
}

void renderTilePlace(PlainQuad *q, const Tilesheet *ts, int32_t angle, float x, float y)
{
    if (!q || !ts)
        return;
    const float W = ts->tile_dw, H = ts->tile_dh;
    if (!ts->tile_w || !ts->tile_h) {
        renderQuadEdges(q, devX(x), devY(y), devX(x), devY(y));
        return;
    }
    /* Position in tiles: x / w tiles of W device units is x * sx. */
    const float tx = x / (float)ts->tile_w, ty = y / (float)ts->tile_h;
    if (angle == 0) {
        const float l = tx * W - 1.0f, t = 1.0f - ty * H;
        renderQuadEdges(q, l, 1.0f - (ty * H + H), tx * W + W - 1.0f, t);
        return;
    }
    const int32_t a = angleReduce(angle);
    const float s = (float)tv_util_sin(a) / 65536.0f;
    const float c = (float)tv_util_sin(900 - a) / 65536.0f;
    static const float corner[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                       {0.5f, 0.5f},   {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    for (int i = 0; i < 6; i++) {
        const float p = corner[i][0], qy = corner[i][1];
        const float pr = c * p + s * qy, qr = c * qy - s * p;
        q->v[i].x = (pr + tx + 0.5f) * W - 1.0f;
        q->v[i].y = 1.0f - (qr + ty + 0.5f) * H;
    }
}

/* -------------------------------------------------------------- quad draws */

void renderQuadsDraw(const PlainQuad *quads, const Tilesheet *ts, uint32_t n)
{
    if (!quads || !n)
        return;
    glBindTexture(GL_TEXTURE_2D, ts ? ts->texture : 0);
    glVertexPointer(2, GL_FLOAT, sizeof(PlainVertex), &quads->v[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(PlainVertex), &quads->v[0].u);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(6 * n));
}

void renderColorQuadsDraw(const ColorQuad *quads, const Tilesheet *ts, uint32_t n)
{
    if (!quads || !ts || !n)
        return;
    const VideoState &v = V();
    glBindTexture(GL_TEXTURE_2D, ts->texture);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(ColorVertex), &quads->v[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ColorVertex), &quads->v[0].u);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColorVertex), &quads->v[0].r);
    glDrawArrays(GL_TRIANGLES, 0, (GLsizei)(6 * n));
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
}

/* Untextured draw of count vertices of 2 floats. */
static void plainDraw(GLenum mode, const float *v, GLsizei count)
{
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(mode, 0, count);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
}

/* ------------------------------------------------------------ tile buffers */

TileBuffer *tv_render_tile_new(uint32_t capacity, Tilesheet *ts)
{
    TileBuffer *b = (TileBuffer *)calloc(1, sizeof(TileBuffer));
    if (!b)
        return nullptr;
    b->quads = zeroArray<PlainQuad>(capacity, sizeof(PlainQuad));
    if (!b->quads) {
        free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->sheet = ts;
    return b;
}

TileBuffer *tv_render_tile_free(TileBuffer *b)
{
    if (b) {
        free(b->quads);
        free(b);
    }
    return nullptr;
}

static PlainQuad *tileAt(TileBuffer *b, uint32_t index)
{
    return b && index < b->capacity ? &b->quads[index] : nullptr;
}

void tv_render_tile_move(TileBuffer *b, uint32_t index, int32_t x, int32_t y)
{
    if (PlainQuad *q = tileAt(b, index))
        renderTilePlace(q, b->sheet, 0, (float)x, (float)y);
}

void tv_render_tile_set(TileBuffer *b, uint32_t index, int32_t tile)
{
    if (PlainQuad *q = tileAt(b, index))
        renderTileCoordsSet(q, b->sheet, tile);
}

void tv_render_tile_init(TileBuffer *b, uint32_t index, int32_t tile, int32_t x, int32_t y)
{
    tv_render_tile_set(b, index, tile);
    tv_render_tile_move(b, index, x, y);
}

/* Resizes a quad to w x h pixels about its top-left corner. */
static void quadResize(PlainQuad *q, int32_t w, int32_t h)
{
    const float X = q->v[0].x, Y = q->v[0].y;
    const float R = X + (float)w * V().sx, B = Y - (float)h * V().sy;
    renderQuadEdges(q, X, B, R, Y);
}

void tv_render_tile_tilesheet_coord_set(TileBuffer *b, uint32_t index, int32_t x, int32_t y, int32_t w, int32_t h)
{
    PlainQuad *q = tileAt(b, index);
    if (!q || !b->sheet || !b->sheet->tex_w || !b->sheet->tex_h)
        return;
    const float ks = 1.0f / (float)b->sheet->tex_w, kt = 1.0f / (float)b->sheet->tex_h;
    const float s0 = (float)x * ks, t0 = (float)y * kt;
    quadCoords(q, s0, t0, s0 + (float)w * ks, t0 + (float)h * kt);
    quadResize(q, w, h);
}

void tv_render_tile_size_set(TileBuffer *b, uint32_t index, int32_t w, int32_t h)
{
    if (PlainQuad *q = tileAt(b, index))
        quadResize(q, w, h);
}

void tv_render_tile_clear(TileBuffer *b, uint32_t index)
{
    if (PlainQuad *q = tileAt(b, index))
        memset(q, 0, sizeof *q);
}

void tv_render_tile_draw(TileBuffer *b, uint32_t n)
{
    if (b)
        renderQuadsDraw(b->quads, b->sheet, clampCount(n, b->capacity));
}

void tv_render_tile_tilesheet(TileBuffer *b, Tilesheet *ts)
{
    if (b)
        b->sheet = ts;
}

void tv_render_tile_blit(Tilesheet *ts, int32_t tile, int32_t x, int32_t y)
{
    PlainQuad q;
    if (!renderTileCoordsSet(&q, ts, tile))
        return;
    renderTilePlace(&q, ts, 0, (float)x, (float)y);
    renderQuadsDraw(&q, ts, 1);
}

/* ------------------------------------------------------- rectangle buffers */

RectBuffer *tv_render_rect_new(uint32_t capacity)
{
    RectBuffer *b = (RectBuffer *)calloc(1, sizeof(RectBuffer));
    if (!b)
        return nullptr;
    b->v = zeroArray<float>((uint64_t)capacity * 12, sizeof(float));
    if (!b->v) {
        free(b);
        return nullptr;
    }
    b->capacity = capacity;
    return b;
}

void tv_render_rect_move(RectBuffer *b, uint32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!b || index >= b->capacity)
        return;
    const float l = devX((float)x1), t = devY((float)y1), r = devX((float)x2), bo = devY((float)y2);
    const float v[12] = {l, t, r, t, r, bo, r, bo, l, bo, l, t};
    memcpy(b->v + (size_t)index * 12, v, sizeof v);
}

void tv_render_rect_get(RectBuffer *b, uint32_t index, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    if (!b || index >= b->capacity)
        return;
    const float *v = b->v + (size_t)index * 12;
    if (x1) *x1 = pixX(v[0]);
    if (y1) *y1 = pixY(v[1]);
    if (x2) *x2 = pixX(v[2]);
    if (y2) *y2 = pixY(v[5]);
}

void tv_render_rect_draw(RectBuffer *b, uint32_t n)
{
    if (!b || !(n = clampCount(n, b->capacity)))
        return;
    plainDraw(GL_TRIANGLES, b->v, (GLsizei)(6 * n));
}

int32_t tv_render_rect_free(RectBuffer *b)
{
    if (b) {
        free(b->v);
        free(b);
    }
    return 0;
}

/* ------------------------------------------------------------ line buffers */

LineBuffer *tv_render_line_new(uint32_t capacity, int32_t width)
{
    LineBuffer *b = (LineBuffer *)calloc(1, sizeof(LineBuffer));
    if (!b)
        return nullptr;
    b->v = zeroArray<float>((uint64_t)capacity * 4, sizeof(float));
    if (!b->v) {
        free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->width = width;
    return b;
}

void tv_render_line_move(LineBuffer *b, uint32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!b || index >= b->capacity)
        return;
    float *v = b->v + (size_t)index * 4;
    v[0] = devX((float)x1);
    v[1] = devY((float)y1);
    v[2] = devX((float)x2);
    v[3] = devY((float)y2);
}

void tv_render_line_get(LineBuffer *b, uint32_t index, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    if (!b || index >= b->capacity)
        return;
    const float *v = b->v + (size_t)index * 4;
    if (x1) *x1 = pixX(v[0]);
    if (y1) *y1 = pixY(v[1]);
    if (x2) *x2 = pixX(v[2]);
    if (y2) *y2 = pixY(v[3]);
}

void tv_render_line_draw(LineBuffer *b, uint32_t n)
{
    if (!b || !(n = clampCount(n, b->capacity)))
        return;
    glLineWidth((GLfloat)b->width);
    plainDraw(GL_LINES, b->v, (GLsizei)(2 * n));
}

LineBuffer *tv_render_line_free(LineBuffer *b)
{
    if (b) {
        free(b->v);
        free(b);
    }
    return nullptr;
}

LineBuffer *tv_render_circle_new(uint32_t segments, int32_t width)
{
    if (segments == UINT32_MAX)
        return nullptr;
    return tv_render_line_new(segments + 1, width);
}

/* r x a 16.16 sine, kept to 32 bits as the fixed-point product is, then >> 16. */
static inline int32_t fixMul(int32_t r, int32_t s)
{
    return (int32_t)(uint32_t)((int64_t)r * s) >> 16;
}

void tv_render_circle_move(LineBuffer *c, int32_t x, int32_t y, int32_t r)
{
    if (!c || c->capacity < 2)
        return; /* no segments: no step to take */
    const uint32_t step = 3600u / (c->capacity - 1);
    uint32_t a = 0, b, index = 0;
    /* Stopping at the capacity drops exactly the lines that would not be
     * stored, and ends the walk when the step is 0 (more than 3600 segments). */
    do {
        b = a + step;
        tv_render_line_move(c, index++, x + fixMul(r, tv_util_sin(900 - (int32_t)a)),
                            y + fixMul(r, tv_util_sin((int32_t)a)), x + fixMul(r, tv_util_sin(900 - (int32_t)b)),
                            y + fixMul(r, tv_util_sin((int32_t)b)));
        a = b;
    } while (b <= 3600 && index < c->capacity);
}

void tv_render_circle_draw(LineBuffer *c)
{
    if (c)
        tv_render_line_draw(c, c->capacity);
}

LineBuffer *tv_render_circle_free(LineBuffer *c) { return tv_render_line_free(c); }

/* ----------------------------------------------------------- point buffers */

PointBuffer *tv_render_point_new(uint32_t capacity, int32_t size)
{
    PointBuffer *b = (PointBuffer *)calloc(1, sizeof(PointBuffer));
    if (!b)
        return nullptr;
    b->v = zeroArray<float>((uint64_t)capacity * 2, sizeof(float));
    if (!b->v) {
        free(b);
        return nullptr;
    }
    b->capacity = capacity;
    b->size = size;
    return b;
}

void tv_render_point_move(PointBuffer *b, uint32_t index, int32_t x, int32_t y)
{
    if (!b || index >= b->capacity)
        return;
    b->v[(size_t)index * 2] = devX((float)x);
    b->v[(size_t)index * 2 + 1] = devY((float)y);
}

void tv_render_point_draw(PointBuffer *b, uint32_t n)
{
    if (!b || !(n = clampCount(n, b->capacity)))
        return;
    glPointSize((GLfloat)b->size);
    plainDraw(GL_POINTS, b->v, (GLsizei)n);
}

void tv_render_point_free(PointBuffer *b)
{
    if (b) {
        free(b->v);
        free(b);
    }
}
