/*
 * tilemap.cpp - tile maps: a grid of 32-bit tile values drawn with one
 * tilesheet behind a camera, orthogonal or isometric, with attached
 * sprites drawn in depth order.
 *
 * Needs: the render state of the video module (window size, sx, sy, the
 * stored render offset), the sheet's tile table, the quad writers and draw
 * of the primitives module, the sprites' position and sheet, the platform
 * layer's isometric conversions and the image loader. Runs on the thread
 * that owns the OpenGL context. Limits: the visible window is sized from the
 * window at creation and does not follow later size changes; the sheet and
 * the attached sprites are borrowed and must outlive the map.
 *
 * How it works.
 *
 * Only the tiles that can be on screen are turned into quads: a window of
 * (window size / tile size + 2) cells, built into a quad array allocated
 * once at creation. The build puts the window's first cell at the screen's
 * top-left corner; the camera's position inside its tile (the sub-tile
 * offset, 0 .. tile size - 1 pixels) becomes the model-view translation
 * when drawing. Moving the camera within a tile therefore changes only that
 * translation; the quads are rebuilt only when the camera's tile column or
 * row changes (or on tv_tilemap_recalc after values change). An orthogonal
 * map draws all its quads with one call.
 *
 * Isometric maps are diamond grids whose rows are half a row height apart
 * on screen and whose tiles may stand taller than a row. The build walks
 * screen rows from the back (top) to the front: even rows start at the
 * cell at the window's top-left corner, odd rows half a tile to the left
 * and half a row lower, and each step to the right goes one column up and
 * one row back in the map. Each quad stands on its row's baseline and is as
 * tall as the tile's visible (trimmed) height. Attached sprites must be
 * drawn between the rows for depth: they are sorted by y, handed out to the
 * rows in that order (a sprite goes to the first row whose baseline its
 * bottom does not pass), sorted by x within a row, and each row draws its
 * sprites (under the whole camera translation) before its tiles.
 *
 * Cell arithmetic is done in 64 bits, so a camera anywhere in the 32-bit
 * range, however far off the map, only finds no cells to draw.
 */
#include "engine.h"
#include "sprite.h"
#include "tilemap.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

/* Floor division of a by a positive b. */
static inline int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

/* The platform layer's isometric conversions, widened to 64 bits for the
 * build so that cameras far off the map cannot overflow them. */
static void isoOf(int64_t x, int64_t y, int64_t tw, int64_t th, int64_t *i, int64_t *j)
{
    const int64_t hw = tw >> 1, hh = th >> 1, d = 2 * hw * hh;
    *i = d ? (hh * x + hw * y) / d : 0;
    *j = d ? (hw * y - hh * x) / d : 0;
}

static void screenOf(int64_t i, int64_t j, int64_t tw, int64_t th, int64_t *x, int64_t *y)
{
    *x = (tw >> 1) * (i - j);
    *y = (th >> 1) * (i + j);
}

/* The tile to draw for a value, or -1 when the value is not drawn. */
static inline int32_t drawnTile(const TileRenderer *r, uint32_t value)
{
    const uint32_t tile = value & r->mask;
    if (tile >= (uint32_t)r->sheet->tile_count)
        return -1;
    if (r->divisor && tile % r->divisor == 0)
        return -1;
    return (int32_t)tile;
}

/* ------------------------------------------------------------- building */

static void orthoBuild(Tilemap *tm)
{
    TileRenderer *r = tm->renderer;
    const Tilesheet *ts = r->sheet;
    const float TW = ts->tile_dw, TH = ts->tile_dh;
    uint32_t n = 0;
    for (int32_t k = 0; k < r->vis_cols; k++) {
        const int64_t c = r->cam_col + k;
        if (c < 0 || c >= tm->width)
            continue;
        for (int32_t m = 0; m < r->vis_rows; m++) {
            const int64_t row = r->cam_row + m;
            if (row < 0 || row >= tm->height)
                continue;
            const int32_t tile = drawnTile(r, tm->data[row * tm->width + c]);
            if (tile < 0)
                continue;
            PlainQuad *q = &r->quads[n++];
            renderTileCoordsSet(q, ts, tile);
            renderQuadEdges(q, (float)k * TW - 1.0f, 1.0f - (float)(m + 1) * TH, (float)(k + 1) * TW - 1.0f,
                            1.0f - (float)m * TH);
        }
    }
    r->quad_count = n;
}

/* First visible cell and its screen position, for the build and the sprite rows. */
static void isoOrigin(const TileRenderer *r, int64_t *c0, int64_t *r0, int64_t *px, int64_t *py)
{
    const int64_t tw = r->sheet->tile_w, rh = r->row_h;
    isoOf(r->snap_x - tw, r->snap_y - rh, tw, rh, c0, r0);
    screenOf(*c0, *r0, tw, rh, px, py);
}

static void isoBuild(Tilemap *tm)
{
    TileRenderer *r = tm->renderer;
    const Tilesheet *ts = r->sheet;
    const VideoState &v = tv_engine->video;
    const int64_t tw = ts->tile_w, rh = r->row_h;
    const float TW = (float)tw * v.sx, R = (float)rh * v.sy / 2.0f;
    int64_t c0, r0, px, py, qx, qy;
    isoOrigin(r, &c0, &r0, &px, &py);
    screenOf(c0 - 1, r0, tw, rh, &qx, &qy);
    const float X0 = (float)(px - r->snap_x) * v.sx - 1.0f - TW / 2.0f;
    const float X1 = (float)(qx - r->snap_x) * v.sx - 1.0f - TW / 2.0f;
    const float Y0 = 1.0f - (float)(py - r->snap_y) * v.sy - 2.0f * R;
    uint32_t n = 0;
    for (int32_t i = 0; i < r->vis_rows; i++) {
        const uint32_t row_start = n;
        int64_t c = c0 + i / 2, row = r0 + i / 2 + i % 2;
        float x = (i % 2) ? X1 : X0;
        const float base = Y0 - (float)i * R;
        for (int32_t step = 0; step < r->vis_cols; step++, x += TW, c++, row--) {
            if (c >= tm->width || row < 0)
                break;
            if (c < 0 || row >= tm->height)
                continue;
            const int32_t tile = drawnTile(r, tm->data[row * tm->width + c]);
            if (tile < 0)
                continue;
            PlainQuad *q = &r->quads[n++];
            renderTileCoordsSet(q, ts, tile);
            renderQuadEdges(q, x, base, x + TW, base + ts->tiles[tile].visible_h);
        }
        r->row_tiles[i] = n - row_start;
    }
    r->quad_count = n;
}

static void build(Tilemap *tm)
{
    if (tm->renderer->isometric)
        isoBuild(tm);
    else
        orthoBuild(tm);
}

/* ------------------------------------------------------------- creation */

/* A tile map over values (owned from here on; zeroed when null). */
static Tilemap *tilemapCreate(uint32_t divisor, Tilesheet *ts, uint32_t mask, int32_t w, int32_t h, int32_t row_h,
                              uint32_t *values)
{
    const uint64_t cells = (uint64_t)(w < 0 ? 0 : w) * (uint64_t)(h < 0 ? 0 : h);
    if (!ts || !ts->tile_w || !ts->tile_h || ts->tile_w > INT32_MAX || ts->tile_h > INT32_MAX || w < 0 ||
        h < 0 || row_h < 0 || cells > SIZE_MAX / sizeof(uint32_t)) {
        free(values);
        return nullptr;
    }
    const VideoState &v = tv_engine->video;
    const int32_t W = v.width > 0 ? v.width : 0, H = v.height > 0 ? v.height : 0;
    const int32_t tw = (int32_t)ts->tile_w, th = (int32_t)ts->tile_h;
    int32_t cols, rows;
    if (row_h) {
        cols = W / tw + 4;
        rows = 2 * (th / row_h + H / row_h) + 3;
    } else {
        cols = W / tw + 2;
        rows = H / th + 2;
    }
    const uint64_t quads = (uint64_t)cols * (uint64_t)rows;

    Tilemap *tm = (Tilemap *)calloc(1, sizeof(Tilemap));
    TileRenderer *r = nullptr;
    if (tm && !values)
        values = (uint32_t *)calloc(cells ? (size_t)cells : 1, sizeof(uint32_t));
    if (tm && values && quads <= SIZE_MAX / sizeof(PlainQuad))
        r = new (std::nothrow) TileRenderer();
    if (r)
        r->quads = (PlainQuad *)calloc((size_t)quads, sizeof(PlainQuad));
    if (!r || !r->quads) {
        delete r;
        free(values);
        free(tm);
        return nullptr;
    }
    tm->width = w;
    tm->height = h;
    tm->data = values;
    tm->renderer = r;
    r->vis_cols = cols;
    r->vis_rows = rows;
    r->sheet = ts;
    r->divisor = divisor;
    r->mask = mask;
    r->isometric = row_h ? 1 : 0;
    r->row_h = row_h ? row_h : th;
    r->sprites.reserve(32);
    if (r->isometric) {
        r->row_tiles.assign((size_t)rows, 0);
        r->row_sprites.assign((size_t)rows, 0);
    }
    build(tm); /* camera (0, 0) */
    return tm;
}

Tilemap *tv_tilemap_new(uint32_t divisor, Tilesheet *ts, uint32_t mask, int32_t w, int32_t h)
{
    return tilemapCreate(divisor, ts, mask, w, h, 0, nullptr);
}

Tilemap *tv_tilemap_isom_new(uint32_t divisor, Tilesheet *ts, uint32_t mask, int32_t w, int32_t h, int32_t row_h)
{
    return tilemapCreate(divisor, ts, mask, w, h, row_h, nullptr);
}

Tilemap *tv_tilemap_isom_load(const char *path, uint32_t divisor, Tilesheet *ts, uint32_t mask, int32_t row_h)
{
    ImageData img = tv_img_load_raw(path);
    if (!img.pixels)
        return nullptr;
    /* Each RGBA pixel becomes its value in place: the high nibble of every
     * channel, r lowest. */
    const size_t count = (size_t)img.width * (size_t)img.height;
    uint32_t *values = (uint32_t *)(void *)img.pixels;
    for (size_t i = 0; i < count; i++) {
        const uint8_t *p = img.pixels + i * 4;
        const uint32_t value = (uint32_t)(p[0] >> 4) | (uint32_t)(p[1] >> 4) << 4 | (uint32_t)(p[2] >> 4) << 8 |
                               (uint32_t)(p[3] >> 4) << 12;
        memcpy(&values[i], &value, sizeof value);
    }
    Tilemap *tm = tilemapCreate(divisor, ts, mask, img.width, img.height, row_h, values);
    if (tm)
        tv_tilemap_recalc(tm);
    return tm;
}

Tilemap *tv_tilemap_load(const char *path, uint32_t divisor, Tilesheet *ts, uint32_t mask)
{
    return tv_tilemap_isom_load(path, divisor, ts, mask, 0);
}

int32_t tv_tilemap_free(Tilemap *tm)
{
    if (tm) {
        if (tm->renderer)
            free(tm->renderer->quads);
        delete tm->renderer;
        free(tm->data);
        free(tm);
    }
    return 0;
}

/* ---------------------------------------------------------------- camera */

void tv_tilemap_recalc(Tilemap *tm)
{
    if (tm && tm->renderer)
        build(tm);
}

void tv_tilemap_camera_move(Tilemap *tm, int32_t x, int32_t y)
{
    if (!tm || !tm->renderer)
        return;
    TileRenderer *r = tm->renderer;
    const VideoState &v = tv_engine->video;
    const int64_t tw = r->sheet->tile_w, rh = r->row_h;
    const int64_t col = floorDiv(x, tw), row = floorDiv(y, rh);
    const int64_t dx = x - tw * col, dy = y - rh * row;
    r->sub_x = -(float)dx * v.sx;
    r->sub_y = (float)dy * v.sy;
    r->cam_x = x;
    r->cam_y = y;
    if (col == r->cam_col && row == r->cam_row)
        return;
    r->cam_col = col;
    r->cam_row = row;
    r->snap_x = tw * col;
    r->snap_y = rh * row;
    build(tm);
}

/* --------------------------------------------------------------- sprites */

int32_t tv_tilemap_sprite_add(Tilemap *tm, Sprite *s)
{
    if (!tm || !tm->renderer || !s)
        return -1;
    std::vector<Sprite *> &v = tm->renderer->sprites;
    if (v.size() >= INT32_MAX)
        return -1;
    try {
        v.push_back(s);
    } catch (...) { /* no memory: nothing changes */
        return -1;
    }
    return (int32_t)(v.size() - 1);
}

int32_t tv_tilemap_sprite_delete(Tilemap *tm, Sprite *s)
{
    if (!tm || !tm->renderer)
        return -1;
    std::vector<Sprite *> &v = tm->renderer->sprites;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == s) {
            v[i] = v.back();
            v.pop_back();
            return (int32_t)i;
        }
    return -1;
}

/* Stable insertion sort of sprites[from, to) by a key. */
template <typename Key> static void insertionSort(std::vector<Sprite *> &v, size_t from, size_t to, Key key)
{
    for (size_t i = from + 1; i < to; i++) {
        Sprite *s = v[i];
        size_t j = i;
        while (j > from && key(v[j - 1]) > key(s)) {
            v[j] = v[j - 1];
            j--;
        }
        v[j] = s;
    }
}

/* Hands the y-sorted sprites out to the visible rows (see the header). */
static void spriteRowsAssign(TileRenderer *r)
{
    const int64_t rh = r->row_h, th = r->sheet->tile_h;
    int64_t c0, r0, px, py;
    isoOrigin(r, &c0, &r0, &px, &py);
    const int64_t base = py + rh;
    size_t next = 0;
    for (int32_t i = 0; i < r->vis_rows; i++) {
        const int64_t g = base + (rh * i) / 2;
        const size_t first = next;
        while (next < r->sprites.size()) {
            const Sprite *s = r->sprites[next];
            const int64_t b = (int64_t)(s->sheet ? s->sheet->tile_h : 0) + s->y;
            if (!(b < 0 || (b <= g + rh + 1 - th && b <= g + 1)))
                break;
            next++;
        }
        r->row_sprites[i] = (uint32_t)(next - first);
        insertionSort(r->sprites, first, next, [](const Sprite *s) { return s->x; });
    }
}

/* ---------------------------------------------------------------- drawing */

static void translate(float x, float y)
{
    glLoadIdentity();
    glTranslatef(x, y, 0);
}

void tv_tilemap_draw(Tilemap *tm)
{
    if (!tm || !tm->renderer)
        return;
    TileRenderer *r = tm->renderer;
    const VideoState &v = tv_engine->video;
    std::vector<Sprite *> &sprites = r->sprites;
    insertionSort(sprites, 0, sprites.size(), [](const Sprite *s) { return s->y; });
    const float cam_x = -(float)r->cam_x * v.sx, cam_y = (float)r->cam_y * v.sy;

    translate(r->sub_x, r->sub_y);
    if (!r->isometric || sprites.empty()) {
        renderQuadsDraw(r->quads, r->sheet, r->quad_count);
        if (!r->isometric && !sprites.empty()) {
            /* Sprites stand at world positions: the whole camera applies. */
            translate(cam_x, cam_y);
            for (Sprite *s : sprites)
                tv_sprite_draw(s);
        }
    } else {
        spriteRowsAssign(r);
        uint32_t quad = 0;
        size_t sprite = 0;
        for (int32_t i = 0; i < r->vis_rows; i++) {
            if (r->row_sprites[i]) {
                translate(cam_x, cam_y);
                for (uint32_t k = 0; k < r->row_sprites[i]; k++)
                    tv_sprite_draw(sprites[sprite++]);
                translate(r->sub_x, r->sub_y);
            }
            if (r->row_tiles[i])
                renderQuadsDraw(r->quads + quad, r->sheet, r->row_tiles[i]);
            quad += r->row_tiles[i];
        }
    }
    translate((float)v.offset_x * v.sx, (float)v.offset_y * v.sy);
}

/* ------------------------------------------------------------ conversion */

void tv_tilemap_screen_to_iso(Tilemap *tm, int32_t x, int32_t y, int32_t *col, int32_t *row)
{
    if (!tm || !tm->renderer)
        return;
    const TileRenderer *r = tm->renderer;
    const int32_t tw = (int32_t)r->sheet->tile_w;
    if (r->isometric) {
        tpw_util_screen_to_iso(x, y, tw, r->row_h, col, row);
        return;
    }
    if (col) *col = (int32_t)((uint32_t)x / (uint32_t)tw);
    if (row) *row = (int32_t)((uint32_t)y / r->sheet->tile_h);
}

void tv_tilemap_iso_to_screen(Tilemap *tm, int32_t col, int32_t row, int32_t *x, int32_t *y)
{
    if (!tm || !tm->renderer)
        return;
    const TileRenderer *r = tm->renderer;
    const int32_t tw = (int32_t)r->sheet->tile_w, th = (int32_t)r->sheet->tile_h;
    if (r->isometric) {
        tpw_util_iso_to_screen(col, row, tw, r->row_h, x, y);
        return;
    }
    if (x) *x = (int32_t)((uint32_t)col * (uint32_t)tw + (uint32_t)(tw / 2));
    if (y) *y = (int32_t)((uint32_t)row * (uint32_t)th);
}
