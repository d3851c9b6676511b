/*
 * tilesheet.cpp - the image loader, tilesheets, the tilesheet cache and
 * tile animations.
 *
 * Needs: the engine's file API (so images and animation files can come from
 * archives), stb_image, the texture calls and sx/sy of the video module, the
 * frame clock for animations. Runs on the thread that owns the OpenGL
 * context. Limits: one texture per sheet, no larger than OpenGL allows; a
 * sheet's animations are applied once and live as long as the sheet.
 *
 * How it works.
 *
 * A sheet is a power-of-two texture holding a grid of equal tiles, numbered
 * row by row. The tile table keeps each tile's texture rectangle (s0, t0,
 * s1, t1), so every draw just copies four floats. Isometric sheets trim each
 * tile at the top: the first pixel row with any non-transparent pixel
 * becomes the tile's top edge, and the visible height goes into the fifth
 * value of the entry for the tile map to stack rows with.
 *
 * The cache shares sheets loaded by path. It is a table grown one entry at a
 * time; an entry holds a copy of the path, the sheet and a cheap hash (the
 * sum of the path's bytes as signed chars). A hash of 0 marks a free entry,
 * so look-ups compare strings only where hashes match, and freed entries are
 * reused first-fit. A sheet remembers its entry and releases it when its
 * last reference goes. A path whose hash happens to be 0 cannot be told from
 * a free entry, so such a sheet is simply not cached.
 *
 * Animations rewrite single tiles of the texture. An animation file names a
 * frame image (one tile per frame, stacked or in a grid) and lists blocks of
 * T (start), F (source frame, target tile, milliseconds) and E (end) lines.
 * The file is read twice: the first pass counts E and F lines so that the
 * frame and animation tables are allocated once, the second fills them.
 * Malformed files (F outside a block, a block without E, E without T) are
 * read without ever writing past those counts. Each frame, every animation
 * adds the frame time to its elapsed time and steps over as many frames as
 * have run out, then uploads only its target tile. Target tiles are placed
 * by the texture's width (texture width div tile width tiles a row), not by
 * the sheet's tiles per row.
 */
#include "engine.h"

#include <GL/gl.h>
#include <stb_image.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef GL_UNPACK_ROW_LENGTH
#define GL_UNPACK_ROW_LENGTH 0x0CF2
#endif

static TilesheetCache &cache() { return tv_engine->tilesheets; }

/* ------------------------------------------------------------ image loader */

static int imgRead(void *user, char *data, int size)
{
    return tv_file_read(data, size, (File *)user);
}

static void imgSkip(void *user, int n)
{
    tv_file_seek((File *)user, n, 1);
}

static int imgEof(void *user)
{
    return tv_file_eof((File *)user);
}

ImageData tv_img_load_raw(const char *path)
{
    ImageData img = {0, 0, nullptr};
    File *f = path ? tv_file_open(path, "rb") : nullptr;
    if (!f) {
        fprintf(stderr, "Unable to load image %s\n", path ? path : "(null)");
        return img;
    }
    stbi_io_callbacks cb = {imgRead, imgSkip, imgEof};
    int w = 0, h = 0, channels = 0;
    stbi_uc *px = stbi_load_from_callbacks(&cb, f, &w, &h, &channels, 4);
    tv_file_close(f);
    if (!px)
        return img;
    img.width = w;
    img.height = h;
    img.pixels = px;
    return img;
}

/* ---------------------------------------------------------------- uploads */

/* Uploads w x h texels from a buffer whose rows are `stride` pixels apart.
 * RGBA sheets take the bytes as they are; alpha sheets take one byte a pixel
 * from `pixels` when `rgba` is false, or the alpha channel of RGBA pixels
 * when it is true (images and animation frames are always RGBA). */
static void sheetUpload(Tilesheet *ts, int32_t x, int32_t y, int32_t w, int32_t h, const void *pixels,
                        int32_t stride, bool rgba)
{
    if (!ts || !ts->texture || w <= 0 || h <= 0 || !pixels)
        return;
    glBindTexture(GL_TEXTURE_2D, ts->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (ts->format == TEX_ALPHA && rgba) {
        std::vector<uint8_t> a((size_t)w * (size_t)h);
        const uint8_t *src = (const uint8_t *)pixels;
        for (int32_t r = 0; r < h; r++)
            for (int32_t c = 0; c < w; c++)
                a[(size_t)r * w + c] = src[((size_t)r * stride + c) * 4 + 3];
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, a.data());
        return;
    }
    if (stride != w)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, ts->format == TEX_ALPHA ? GL_ALPHA : GL_RGBA, GL_UNSIGNED_BYTE,
                    pixels);
    if (stride != w)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void tv_render_tilesheet_update(Tilesheet *ts, int32_t x, int32_t y, int32_t w, int32_t h, const void *pixels)
{
    sheetUpload(ts, x, y, w, h, pixels, w, false);
}

/* ---------------------------------------------------------- sheet creation */

Tilesheet *tv_render_tilesheet_new(int32_t tiles_x, int32_t tiles_y, int32_t tile_w, int32_t tile_h, int32_t format)
{
    if (tiles_x < 0 || tiles_y < 0 || tile_w <= 0 || tile_h <= 0)
        return nullptr;
    int64_t count = (int64_t)tiles_x * tiles_y;
    uint64_t span_w = (uint64_t)tiles_x * (uint32_t)tile_w, span_h = (uint64_t)tiles_y * (uint32_t)tile_h;
    if (count > INT32_MAX || span_w > 0x80000000u || span_h > 0x80000000u)
        return nullptr;
    Tilesheet *ts = (Tilesheet *)calloc(1, sizeof(Tilesheet));
    if (!ts)
        return nullptr;
    ts->tex_w = tpw_util_next_pow2((uint32_t)span_w);
    ts->tex_h = tpw_util_next_pow2((uint32_t)span_h);

    int32_t tex_format = format;
    bool force32 = true;
#ifndef _WIN32
    force32 = getenv("FORCE_32BPP") != nullptr;
#endif
    if (force32 && format != TEX_ALPHA)
        tex_format = format = TEX_RGBA8888;
    ts->format = format;
    if (tex_format >= TEX_RGBA8888 && tex_format <= TEX_ALPHA)
        ts->texture = renderTextureNew(tex_format, (int32_t)ts->tex_w, (int32_t)ts->tex_h, nullptr);

    ts->tiles = (TileCoords *)calloc(count > 0 ? (size_t)count : 1, sizeof(TileCoords));
    if (!ts->tiles) {
        if (ts->texture)
            renderTextureFree(ts->texture);
        free(ts);
        return nullptr;
    }
    const VideoState &v = tv_engine->video;
    ts->tile_count = (int32_t)count;
    ts->tiles_x = tiles_x;
    ts->tiles_y = tiles_y;
    ts->tile_w = (uint32_t)tile_w;
    ts->tile_h = (uint32_t)tile_h;
    ts->tile_dw = (float)tile_w * v.sx;
    ts->tile_dh = (float)tile_h * v.sy;
    ts->sx = v.sx;
    ts->sy = v.sy;
    ts->refs = 1;
    ts->cache_index = -1;
    ts->anim_count = 0;

    /* Tile n: column n mod tiles_x, row n div tiles_x; each edge is index x step. */
    const float step_s = 1.0f / (float)ts->tex_w * (float)tile_w;
    const float step_t = 1.0f / (float)ts->tex_h * (float)tile_h;
    for (int32_t n = 0; n < ts->tile_count; n++) {
        TileCoords &t = ts->tiles[n];
        t.s0 = (float)(n % tiles_x) * step_s;
        t.s1 = t.s0 + step_s;
        t.t0 = (float)(n / tiles_x) * step_t;
        t.t1 = t.t0 + step_t;
        t.visible_h = 0;
    }
    return ts;
}

/* ------------------------------------------------------------------ cache */

int32_t tilesheetPathHash(const char *path)
{
    int32_t h = 0;
    for (const char *p = path; *p; p++)
        h += (signed char)*p;
    return h;
}

void tilesheetCacheInit(void)
{
    cache().count = 0;
    cache().table = nullptr;
}

static Tilesheet *cacheFind(const char *path, int32_t hash)
{
    TilesheetCache &c = cache();
    for (int32_t i = 0; i < c.count; i++) {
        const TilesheetCacheEntry &e = c.table[i];
        if (e.hash == hash && e.path && e.sheet && strcmp(e.path, path) == 0)
            return e.sheet;
    }
    return nullptr;
}

static void cacheEnter(Tilesheet *ts, const char *path, int32_t hash)
{
    TilesheetCache &c = cache();
    if (hash == 0)
        return; /* would read as a free entry */
    int32_t slot = -1;
    for (int32_t i = 0; i < c.count; i++)
        if (c.table[i].hash == 0) {
            slot = i;
            break;
        }
    if (slot < 0) {
        TilesheetCacheEntry *t =
            (TilesheetCacheEntry *)realloc(c.table, sizeof(TilesheetCacheEntry) * (size_t)(c.count + 1));
        if (!t)
            return;
        c.table = t;
        slot = c.count++;
        c.table[slot] = TilesheetCacheEntry{nullptr, nullptr, 0};
    }
    size_t len = strlen(path);
    char *copy = (char *)malloc(len + 1);
    if (!copy)
        return;
    memcpy(copy, path, len + 1);
    c.table[slot] = TilesheetCacheEntry{copy, ts, hash};
    ts->cache_index = slot;
}

static void cacheRelease(Tilesheet *ts)
{
    TilesheetCache &c = cache();
    int32_t i = ts->cache_index;
    if (i < 0 || i >= c.count || c.table[i].sheet != ts)
        return;
    free(c.table[i].path);
    c.table[i] = TilesheetCacheEntry{nullptr, nullptr, 0};
    ts->cache_index = -1;
}

/* ----------------------------------------------------------------- loading */

/* Index of the first pixel row of a tile holding a non-zero alpha, or h when none. */
static uint32_t firstOpaqueRow(const uint8_t *px, int32_t stride, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h)
{
    for (uint32_t k = 0; k < h; k++) {
        const uint8_t *row = px + ((size_t)(y0 + k) * (size_t)stride + x0) * 4;
        for (uint32_t c = 0; c < w; c++)
            if (row[c * 4 + 3])
                return k;
    }
    return h;
}

static Tilesheet *sheetLoad(const char *path, int32_t tile_w, int32_t tile_h, int32_t format, bool isometric)
{
    int32_t hash = 0;
    if (path) {
        hash = tilesheetPathHash(path);
        if (Tilesheet *hit = cacheFind(path, hash)) {
            hit->refs++;
            return hit;
        }
    }
    /* No sheet can have such tiles: decline before decoding anything. */
    if (tile_w <= 0 || tile_h <= 0)
        return nullptr;
    ImageData img = tv_img_load_raw(path);
    if (!img.pixels)
        return nullptr;
    Tilesheet *ts = tv_render_tilesheet_new(img.width / tile_w, img.height / tile_h, tile_w, tile_h, format);
    if (!ts) {
        free(img.pixels);
        return nullptr;
    }
    if (img.width && img.height) {
        /* An image wider or taller than the texture (a partial tile beyond a
         * power of two) is cut to the texture; the whole tiles always fit. */
        int32_t w = img.width < (int32_t)ts->tex_w ? img.width : (int32_t)ts->tex_w;
        int32_t h = img.height < (int32_t)ts->tex_h ? img.height : (int32_t)ts->tex_h;
        sheetUpload(ts, 0, 0, w, h, img.pixels, img.width, true);
    }
    if (isometric) {
        const uint32_t tw = ts->tile_w, th = ts->tile_h;
        for (int32_t n = 0; n < ts->tile_count; n++) {
            uint32_t col = (uint32_t)(n % ts->tiles_x), row = (uint32_t)(n / ts->tiles_x);
            uint32_t k = firstOpaqueRow(img.pixels, img.width, col * tw, row * th, tw, th);
            uint32_t visible = th - k;
            TileCoords &t = ts->tiles[n];
            t.t0 = (float)((row + 1) * th - visible) / (float)ts->tex_h;
            t.t1 = t.t0 + (float)visible / (float)ts->tex_h;
            t.visible_h = (float)visible * ts->sy;
        }
    }
    free(img.pixels);
    if (path)
        cacheEnter(ts, path, hash);
    return ts;
}

Tilesheet *tv_render_tilesheet_load(const char *path, int32_t tile_w, int32_t tile_h, int32_t format)
{
    return sheetLoad(path, tile_w, tile_h, format, false);
}

Tilesheet *tv_render_tilesheet_isom_load(const char *path, int32_t tile_w, int32_t tile_h, int32_t format)
{
    return sheetLoad(path, tile_w, tile_h, format, true);
}

static void animationsFree(Tilesheet *ts)
{
    free(ts->anims);
    free(ts->anim_frames);
    free(ts->frame_pixels);
    ts->anims = nullptr;
    ts->anim_frames = nullptr;
    ts->frame_pixels = nullptr;
    ts->anim_count = 0;
    ts->frame_count = 0;
}

Tilesheet *tv_render_tilesheet_free(Tilesheet *ts)
{
    if (!ts)
        return nullptr;
    if (--ts->refs > 0)
        return ts;
    if (ts->texture)
        renderTextureFree(ts->texture);
    cacheRelease(ts);
    animationsFree(ts);
    free(ts->tiles);
    free(ts);
    return nullptr;
}

/* ------------------------------------------------------------- properties */

void tv_render_tilesheet_geometrics(Tilesheet *ts, int32_t *w, int32_t *h, int32_t *tile_w, int32_t *tile_h)
{
    if (!ts)
        return;
    if (w) *w = (int32_t)ts->tile_w * ts->tiles_x;
    if (h) *h = (int32_t)ts->tile_h * ts->tiles_y;
    if (tile_w) *tile_w = (int32_t)ts->tile_w;
    if (tile_h) *tile_h = (int32_t)ts->tile_h;
}

void tv_render_tilesheet_scale_algorithm(Tilesheet *ts, int32_t algorithm)
{
    if (!ts)
        return;
    GLint filter = algorithm == 2 ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, ts->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

uint32_t tv_render_texture_get(Tilesheet *ts, int32_t *tex_w, int32_t *tex_h)
{
    if (tex_w) *tex_w = ts ? (int32_t)ts->tex_w : 0;
    if (tex_h) *tex_h = ts ? (int32_t)ts->tex_h : 0;
    return ts ? ts->texture : 0;
}

/* ------------------------------------------------------------- animations */

/* Reads one whole line; a line longer than the buffer is cut and its rest
 * skipped, so that every line is judged by its own first character. */
static int32_t animLine(File *f, char *buf, int32_t size)
{
    int32_t len = tv_file_gets(buf, size, f);
    if (len > 0 && buf[len - 1] != '\n') {
        char rest[128];
        int32_t n;
        while ((n = tv_file_gets(rest, (int32_t)sizeof rest, f)) > 0 && rest[n - 1] != '\n') {
        }
    }
    return len;
}

/* Cuts the frame image into contiguous tile_w x tile_h blocks. A strip one
 * tile wide already is that layout and is kept as it is. */
static uint8_t *animFrames(ImageData &img, uint32_t tw, uint32_t th, int32_t *count)
{
    if ((uint32_t)img.width == tw) {
        *count = (int32_t)((uint32_t)img.height / th);
        uint8_t *px = img.pixels;
        img.pixels = nullptr;
        return px;
    }
    uint32_t cols = (uint32_t)img.width / tw, rows = (uint32_t)img.height / th;
    size_t frame_bytes = (size_t)tw * th * 4;
    uint8_t *px = (uint8_t *)malloc(cols && rows ? frame_bytes * cols * rows : 1);
    if (!px)
        return nullptr;
    for (uint32_t r = 0; r < rows; r++)
        for (uint32_t c = 0; c < cols; c++) {
            uint8_t *dst = px + frame_bytes * (r * cols + c);
            for (uint32_t y = 0; y < th; y++)
                memcpy(dst + (size_t)y * tw * 4, img.pixels + (((size_t)(r * th + y) * img.width) + c * tw) * 4,
                       (size_t)tw * 4);
        }
    *count = (int32_t)(cols * rows);
    free(img.pixels);
    img.pixels = nullptr;
    return px;
}

int32_t tv_render_tilesheet_animation_apply(Tilesheet *ts, const char *path)
{
    if (!ts || ts->anim_count > 0 || !ts->tile_w || !ts->tile_h)
        return -1;
    File *f = tv_file_open(path, "rb");
    if (!f)
        return -1;
    char line[512];
    int32_t len = animLine(f, line, (int32_t)sizeof line);
    if (len > 0 && line[len - 1] == '\n')
        line[len - 1] = 0;
    int64_t body = tv_file_tell(f);
    ImageData img = tv_img_load_raw(line);
    if (!img.pixels) {
        tv_file_close(f);
        return -1;
    }
    int32_t frame_count = 0;
    uint8_t *frames = animFrames(img, ts->tile_w, ts->tile_h, &frame_count);
    free(img.pixels);
    if (!frames) {
        tv_file_close(f);
        return -1;
    }

    /* First pass: how many animations (E) and frames (F). */
    int32_t n_anims = 0, n_frames = 0;
    while (animLine(f, line, (int32_t)sizeof line) > 0) {
        if (line[0] == 'E')
            n_anims++;
        else if (line[0] == 'F')
            n_frames++;
    }
    tv_file_seek(f, body, 0);
    TileAnimFrame *fr = (TileAnimFrame *)calloc(n_frames > 0 ? (size_t)n_frames : 1, sizeof(TileAnimFrame));
    TileAnimation *an = (TileAnimation *)calloc(n_anims > 0 ? (size_t)n_anims : 1, sizeof(TileAnimation));
    if (!fr || !an) {
        free(fr);
        free(an);
        free(frames);
        tv_file_close(f);
        return -1;
    }
    animationsFree(ts); /* tables of an earlier file that held no animation */
    ts->frame_pixels = frames;
    ts->frame_count = frame_count;
    ts->frame_size = (int32_t)(ts->tile_w * ts->tile_h);
    ts->anim_frames = fr;
    ts->anims = an;

    /* Second pass: fill the tables, never past the counts of the first. */
    int32_t ai = 0, fi = 0;
    TileAnimation *cur = nullptr;
    while (animLine(f, line, (int32_t)sizeof line) > 0) {
        if (line[0] == 'T') {
            cur = ai < n_anims ? &an[ai] : nullptr;
            if (cur) {
                cur->frames = fr + fi;
                cur->frame_count = 0;
                cur->elapsed = 0;
                cur->current = 0;
            }
        } else if (line[0] == 'F') {
            int src = 0, target = 0, ms = 0;
            if (cur && fi < n_frames && sscanf(line + 1, "%i %i %i", &src, &target, &ms) == 3) {
                fr[fi++] = TileAnimFrame{src, target, (uint32_t)ms};
                cur->frame_count++;
            }
        } else if (line[0] == 'E') {
            if (cur) {
                ai++;
                cur = nullptr;
            }
        }
    }
    ts->anim_count = ai;
    tv_file_close(f);
    return 0;
}

/* Moves an animation on by ms; true when it reached another frame. Frames of
 * 0 ms are stepped over; an animation whose frames all last 0 ms stands. */
bool tileAnimationStep(TileAnimation &a, uint32_t ms)
{
    if (a.frame_count <= 0 || !a.frames)
        return false;
    a.elapsed += ms;
    if (a.current < 0 || a.current >= a.frame_count)
        a.current = 0;
    if (a.elapsed < a.frames[a.current].duration)
        return false;
    uint64_t cycle = 0;
    for (int32_t i = 0; i < a.frame_count; i++)
        cycle += a.frames[i].duration;
    if (cycle == 0)
        return false;
    /* A whole cycle brings the animation back to the same frame. */
    if (a.elapsed >= cycle)
        a.elapsed = (uint32_t)(a.elapsed % cycle);
    while (a.elapsed >= a.frames[a.current].duration) {
        a.elapsed -= a.frames[a.current].duration;
        a.current = a.current + 1 < a.frame_count ? a.current + 1 : 0;
    }
    return true;
}

void tv_render_tilesheet_animate(Tilesheet *ts)
{
    if (!ts || ts->anim_count <= 0 || !ts->anims)
        return;
    const uint32_t ms = tv_last_frame_time();
    const uint32_t tw = ts->tile_w, th = ts->tile_h;
    for (int32_t i = 0; i < ts->anim_count; i++) {
        TileAnimation &a = ts->anims[i];
        if (!tileAnimationStep(a, ms) || !tw || !th)
            continue;
        const TileAnimFrame &fr = a.frames[a.current];
        const uint32_t per_row = ts->tex_w / tw;
        if (fr.source < 0 || fr.source >= ts->frame_count || fr.target < 0 || per_row == 0)
            continue;
        const uint32_t col = (uint32_t)fr.target % per_row, row = (uint32_t)fr.target / per_row;
        if ((uint64_t)row * th + th > ts->tex_h)
            continue; /* target beyond the texture */
        sheetUpload(ts, (int32_t)(col * tw), (int32_t)(row * th), (int32_t)tw, (int32_t)th,
                    ts->frame_pixels + (size_t)fr.source * ts->frame_size * 4, (int32_t)tw, true);
    }
}

void renderTilesheetAnimateAll(void)
{
    TilesheetCache &c = cache();
    for (int32_t i = 0; i < c.count; i++) {
        Tilesheet *ts = c.table[i].sheet;
        if (c.table[i].hash != 0 && ts && ts->anim_count > 0)
            tv_render_tilesheet_animate(ts);
    }
}
