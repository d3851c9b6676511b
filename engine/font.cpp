/*
 * font.cpp - TrueType fonts, the glyph cache and text surfaces.
 *
 * Needs: stb_truetype (parsing and rasterising, compiled in here), the file
 * API (whole font files, also from archives), tilesheets (glyph pages), the
 * quad writers and draws of primitives.h and the render state (sx, sy).
 * Limits: left-to-right, right-to-left and top-to-bottom runs only; no
 * shaping, no bidirectional reordering, no font fallback. Fonts are never
 * released by the API; their caches only grow.
 *
 * How it works
 * ------------
 * A Font holds the whole file and one pixel height. Glyphs are rasterised
 * the first time a code point is needed and packed into a chain of glyph
 * pages (alpha textures of the requested size rounded up to powers of two):
 * each page is filled left to right in rows, four empty columns between
 * glyphs (three before the first glyph of a page), a new row starting at
 * column 0 once the row is full, rows stacked with no gap. A glyph goes to the first page of the
 * chain that still has room for it; when none has, a page is appended.
 * Nothing is ever evicted, so an entry's texture coordinates stay valid for
 * the font's life and a surface can keep quads that point into the cache.
 * Lookups go through a direct table for ASCII and a hash map for the rest;
 * kerning answers are kept per glyph pair too, since a GPOS lookup walks
 * every pair-adjustment table of the font (two thirds of the layout time of
 * a paragraph without it).
 *
 * A TextSurface is a fixed array of quads, written when text is appended,
 * never when it is drawn. Its layout state is a pen (device units, relative
 * to the surface's origin) and a line position in whole pixels; wrapping
 * compares the line position plus a glyph's rounded advance with the line
 * length, so measuring (tv_font_string_geometrics) and laying out agree
 * without floating point. Each glyph's quad is put on whole pixels: the
 * pixel the pen is in, plus the offset at which stb_truetype placed the
 * glyph's bitmap (its bitmap box), as stb's own layout does; a quad at a
 * fractional place would have its texels snapped one way or the other and
 * make gaps between letters uneven. Runs of consecutive quads from the same page form
 * batches, and drawing is one texture bind and one draw call per batch.
 *
 * Untrusted font files: stb_truetype trusts every offset in the file. Before
 * a file reaches it, the table directory, the tables it reads (head, hhea,
 * maxp, hmtx, loca, cmap and the chosen cmap subtable) are checked against
 * the file size; kern and GPOS tables that would lead it out of their
 * bounds are switched off (the font then loads without that kerning); glyph
 * numbers from the cmap are clamped to the glyph count; and every glyph
 * outline is walked exactly as stb_truetype will walk it (points, flags,
 * coordinates, composite components with their depth, cycles and transform
 * ranges) before it is measured or rasterised. A glyph that fails keeps its
 * advance but shows nothing. stb_truetype is compiled into this file with
 * its asserts off, so a malformed font can never abort the game.
 */
#include "font.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine.h"
#include "primitives.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_assert(x) ((void)0)
#include <stb_truetype.h>
#pragma GCC diagnostic pop

/* ------------------------------------------------------------- records */

struct Font {
    stbtt_fontinfo info;
    uint8_t *data = nullptr;
    int32_t size = 0;
    std::vector<std::unique_ptr<GlyphSheet>> sheets;
    int32_t height = 0;
    int32_t line_gap = 0, ascent = 0, descent = 0;
    float scale = 0;
    int32_t sheet_w = 0, sheet_h = 0;
    int32_t num_glyphs = 0;
    uint32_t glyf_off = 0, glyf_len = 0, loca_off = 0;
    int32_t loca_long = 0;
    GlyphEntry *ascii[128] = {};
    std::unordered_map<int32_t, GlyphEntry *> others;
    std::unordered_map<uint32_t, int16_t> kerning; /* glyph pair -> font units */
};

static Tilesheet *pageCreate(int32_t w, int32_t h) { return tv_render_tilesheet_new(1, 1, w, h, TV_TEX_ALPHA); }
static void pageUpload(Tilesheet *page, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t *pixels)
{
    tv_render_tilesheet_update(page, x, y, w, h, pixels);
}
static void pageDestroy(Tilesheet *page) { tv_render_tilesheet_free(page); }

FontPageOps fontPageOps = {pageCreate, pageUpload, pageDestroy};

uint32_t fontPow2(uint32_t v)
{
    if (v > 0x80000000u)
        return 0;
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

/* ------------------------------------------------ checking the font file */

static inline uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }
static inline int32_t sbe16(const uint8_t *p) { return (int16_t)(uint16_t)be16(p); }
static inline uint32_t be32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

namespace {

struct Table {
    uint32_t off = 0, len = 0;
    bool present = false, inside = false;
};

/* The first directory entry with the tag, as stb_truetype finds it. */
Table findTable(const uint8_t *d, uint32_t size, const char *tag)
{
    Table t;
    uint32_t n = be16(d + 4);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *e = d + 12 + 16 * i;
        if (memcmp(e, tag, 4) == 0) {
            t.present = true;
            t.off = be32(e + 8);
            t.len = be32(e + 12);
            t.inside = (uint64_t)t.off + t.len <= size;
            break;
        }
    }
    return t;
}

/* Every read of stb_truetype's kern lookup stays inside the table. */
bool kernCheck(const uint8_t *t, uint32_t len)
{
    if (len < 4)
        return false;
    if (be16(t + 2) < 1)
        return true;
    if (len < 10)
        return false;
    if (be16(t + 8) != 1)
        return true;
    if (len < 12)
        return false;
    return 18 + 6 * (uint64_t)be16(t + 10) <= len;
}

/* Coverage table: in bounds; *max_index = the largest index it can yield (-1: none). */
bool coverageCheck(const uint8_t *t, uint32_t len, uint32_t c, int64_t *max_index, int64_t *budget)
{
    *max_index = -1;
    if ((uint64_t)c + 2 > len)
        return false;
    uint32_t format = be16(t + c);
    if (format != 1 && format != 2)
        return true;
    if ((uint64_t)c + 4 > len)
        return false;
    uint32_t n = be16(t + c + 2);
    if (format == 1) {
        if ((uint64_t)c + 4 + 2 * (uint64_t)n > len)
            return false;
        *max_index = (int64_t)n - 1;
        return true;
    }
    if ((uint64_t)c + 4 + 6 * (uint64_t)n > len)
        return false;
    *budget -= n;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *r = t + c + 4 + 6 * i;
        uint32_t start = be16(r), end = be16(r + 2), first = be16(r + 4);
        if (end >= start && (int64_t)first + (end - start) > *max_index)
            *max_index = (int64_t)first + (end - start);
    }
    return true;
}

bool classDefCheck(const uint8_t *t, uint32_t len, uint32_t c)
{
    if ((uint64_t)c + 2 > len)
        return false;
    uint32_t format = be16(t + c);
    if (format == 1)
        return (uint64_t)c + 6 <= len && (uint64_t)c + 6 + 2 * (uint64_t)be16(t + c + 4) <= len;
    if (format == 2)
        return (uint64_t)c + 4 <= len && (uint64_t)c + 4 + 6 * (uint64_t)be16(t + c + 2) <= len;
    return true;
}

/* Every read of stb_truetype's pair-kerning lookup in GPOS stays inside the
 * table, whatever glyph pair is asked for. Bounded work. */
bool gposCheck(const uint8_t *t, uint32_t len)
{
    if (len < 4)
        return false;
    if (be16(t) != 1 || be16(t + 2) != 0)
        return true;
    if (len < 10)
        return false;
    int64_t budget = 1 << 22;
    uint32_t list = be16(t + 8);
    if ((uint64_t)list + 2 > len)
        return false;
    uint32_t lookups = be16(t + list);
    if ((uint64_t)list + 2 + 2 * (uint64_t)lookups > len)
        return false;
    for (uint32_t i = 0; i < lookups; i++) {
        uint32_t lt = list + be16(t + list + 2 + 2 * i);
        if ((uint64_t)lt + 6 > len)
            return false;
        if (be16(t + lt) != 2)
            continue;
        uint32_t subs = be16(t + lt + 4);
        if ((uint64_t)lt + 6 + 2 * (uint64_t)subs > len)
            return false;
        for (uint32_t k = 0; k < subs; k++) {
            if (--budget < 0)
                return false;
            uint32_t st = lt + be16(t + lt + 6 + 2 * k);
            if ((uint64_t)st + 4 > len)
                return false;
            int64_t max_cov;
            if (!coverageCheck(t, len, st + be16(t + st + 2), &max_cov, &budget))
                return false;
            if (max_cov < 0)
                continue;
            uint32_t format = be16(t + st);
            if (format != 1 && format != 2)
                continue;
            if ((uint64_t)st + 8 > len)
                return false;
            if (be16(t + st + 4) != 4 || be16(t + st + 6) != 0)
                continue;
            if (format == 1) {
                if ((uint64_t)st + 10 + 2 * ((uint64_t)max_cov + 1) > len)
                    return false;
                uint32_t sets = be16(t + st + 8);
                budget -= max_cov + 1;
                if (budget < 0)
                    return false;
                for (int64_t ci = 0; ci <= max_cov; ci++) {
                    uint32_t pv = st + be16(t + st + 10 + 2 * ci);
                    if ((uint64_t)pv + 2 > len)
                        return false;
                    if (ci < sets && (uint64_t)pv + 2 + 4 * (uint64_t)be16(t + pv) > len)
                        return false;
                }
            } else {
                if ((uint64_t)st + 16 > len)
                    return false;
                if (!classDefCheck(t, len, st + be16(t + st + 8)) || !classDefCheck(t, len, st + be16(t + st + 10)))
                    return false;
                if ((uint64_t)st + 16 + 2 * (uint64_t)be16(t + st + 12) * be16(t + st + 14) > len)
                    return false;
            }
        }
    }
    return true;
}

/* The cmap subtable stb_truetype chose: a format it reads, in bounds. */
bool cmapSubtableCheck(const uint8_t *d, const Table &cmap, uint32_t im)
{
    uint64_t end = (uint64_t)cmap.off + cmap.len;
    if (im < cmap.off || (uint64_t)im + 4 > end)
        return false;
    switch (be16(d + im)) {
    case 0: {
        uint32_t bytes = be16(d + im + 2);
        return bytes <= 6 || (uint64_t)im + bytes <= end;
    }
    case 6:
        return (uint64_t)im + 10 <= end && (uint64_t)im + 10 + 2 * (uint64_t)be16(d + im + 8) <= end;
    case 4: {
        if ((uint64_t)im + 14 > end)
            return false;
        uint32_t segs = be16(d + im + 6) >> 1;
        uint32_t range = be16(d + im + 8) >> 1;
        uint32_t shift = be16(d + im + 12) >> 1;
        if (segs == 0 || (uint64_t)im + 16 + 8 * (uint64_t)segs > end)
            return false;
        /* The binary search ends on segment <= shift + max(range, 1) - 1. */
        if (shift + (range ? range : 1) > segs)
            return false;
        for (uint32_t i = 0; i < segs; i++) {
            uint32_t last = be16(d + im + 14 + 2 * i);
            uint32_t start = be16(d + im + 16 + 2 * segs + 2 * i);
            uint32_t ro_at = im + 16 + 6 * segs + 2 * i;
            uint32_t ro = be16(d + ro_at);
            if (ro && start <= last && (uint64_t)ro_at + ro + 2 * (uint64_t)(last - start) + 2 > end)
                return false;
        }
        return true;
    }
    case 12:
    case 13:
        return (uint64_t)im + 16 <= end && (uint64_t)im + 16 + 12 * (uint64_t)be32(d + im + 12) <= end;
    default:
        return false;
    }
}

struct Box {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1; /* x1 < x0: no points */
    void add(int32_t x, int32_t y)
    {
        if (x1 < x0) {
            x0 = x1 = x;
            y0 = y1 = y;
            return;
        }
        x0 = x < x0 ? x : x0;
        x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0;
        y1 = y > y1 ? y : y1;
    }
};

enum { GLYPH_MAX_DEPTH = 8 };

} // namespace

/* Byte range [*g, *end) of a glyph's outline in the file; false when loca
 * points outside glyf. An empty range means no outline. */
static bool glyphRange(const Font *f, int32_t index, uint32_t *g, uint32_t *end)
{
    const uint8_t *loca = f->data + f->loca_off;
    uint32_t a, b;
    if (f->loca_long) {
        a = be32(loca + 4 * index);
        b = be32(loca + 4 * index + 4);
    } else {
        a = be16(loca + 2 * index) * 2;
        b = be16(loca + 2 * index + 2) * 2;
    }
    if (a > b || b > f->glyf_len)
        return false;
    *g = f->glyf_off + a;
    *end = f->glyf_off + b;
    return true;
}

/* Walks a glyph outline as stb_truetype reads it; false when any read would
 * leave the glyph's bytes or the shape would misbehave (see the file header).
 * The points' bounding box (after composite transforms) goes to box. */
static bool glyphCheck(const Font *f, int32_t index, int depth, int64_t *budget, Box *box)
{
    if (index < 0 || index >= f->num_glyphs)
        return true; /* stb_truetype gives such glyphs no outline */
    uint32_t g, end;
    if (!glyphRange(f, index, &g, &end))
        return false;
    if (g == end)
        return true;
    uint32_t len = end - g;
    if (len < 10)
        return false;
    const uint8_t *p = f->data + g;
    int32_t contours = sbe16(p);
    if (contours > 0) {
        uint64_t at = 10 + 2 * (uint64_t)contours;
        if (at + 2 > len)
            return false;
        uint32_t n = 1 + be16(p + at - 2);
        at += 2 + be16(p + at);
        *budget -= n;
        if (*budget < 0)
            return false;
        std::vector<uint8_t> flags(n);
        uint32_t repeat = 0;
        uint8_t fl = 0;
        for (uint32_t i = 0; i < n; i++) {
            if (repeat == 0) {
                if (at >= len)
                    return false;
                fl = p[at++];
                if (fl & 8) {
                    if (at >= len)
                        return false;
                    repeat = p[at++];
                }
            } else {
                repeat--;
            }
            flags[i] = fl;
        }
        std::vector<int16_t> xs(n), ys(n);
        for (int axis = 0; axis < 2; axis++) {
            uint8_t shortbit = axis ? 4 : 2, samebit = axis ? 32 : 16;
            int32_t v = 0;
            std::vector<int16_t> &out = axis ? ys : xs;
            for (uint32_t i = 0; i < n; i++) {
                if (flags[i] & shortbit) {
                    if (at + 1 > len)
                        return false;
                    int32_t dv = p[at++];
                    v += (flags[i] & samebit) ? dv : -dv;
                } else if (!(flags[i] & samebit)) {
                    if (at + 2 > len)
                        return false;
                    v += (int16_t)(uint16_t)be16(p + at);
                    at += 2;
                }
                out[i] = (int16_t)v;
            }
        }
        /* Line and move vertices carry (0, 0) as their control point. */
        box->add(0, 0);
        for (uint32_t i = 0; i < n; i++)
            box->add(xs[i], ys[i]);
        /* Contour starts: an off-curve start looks at the next point. */
        uint32_t next_move = 0;
        int32_t j = 0;
        for (uint32_t i = 0; i < n; i++) {
            if (next_move != i)
                continue;
            if (!(flags[i] & 1)) {
                if (i + 1 >= n)
                    return false;
                if (flags[i + 1] & 1)
                    i++;
            }
            if (j >= contours)
                return false;
            next_move = 1 + be16(p + 10 + 2 * j);
            j++;
        }
        return true;
    }
    if (contours == 0)
        return true;
    /* Composite: components with their own transforms. */
    if (depth >= GLYPH_MAX_DEPTH)
        return false;
    uint64_t at = 10;
    for (;;) {
        if (--*budget < 0)
            return false;
        if (at + 4 > len)
            return false;
        uint32_t fl = be16(p + at), child = be16(p + at + 2);
        at += 4;
        if (!(fl & 2))
            return false; /* point matching: stb_truetype cannot place it */
        double m[6] = {1, 0, 0, 1, 0, 0};
        if (fl & 1) {
            if (at + 4 > len)
                return false;
            m[4] = sbe16(p + at);
            m[5] = sbe16(p + at + 2);
            at += 4;
        } else {
            if (at + 2 > len)
                return false;
            m[4] = (int8_t)p[at];
            m[5] = (int8_t)p[at + 1];
            at += 2;
        }
        if (fl & 8) {
            if (at + 2 > len)
                return false;
            m[0] = m[3] = sbe16(p + at) / 16384.0f;
            at += 2;
        } else if (fl & 0x40) {
            if (at + 4 > len)
                return false;
            m[0] = sbe16(p + at) / 16384.0f;
            m[3] = sbe16(p + at + 2) / 16384.0f;
            at += 4;
        } else if (fl & 0x80) {
            if (at + 8 > len)
                return false;
            for (int k = 0; k < 4; k++)
                m[k] = sbe16(p + at + 2 * k) / 16384.0f;
            at += 8;
        }
        Box cb;
        if (!glyphCheck(f, (int32_t)child, depth + 1, budget, &cb))
            return false;
        if (cb.x1 >= cb.x0) {
            /* The transformed points must still fit stb_truetype's 16-bit vertices. */
            double sm = std::sqrt(m[0] * m[0] + m[1] * m[1]), sn = std::sqrt(m[2] * m[2] + m[3] * m[3]);
            for (int k = 0; k < 4; k++) {
                double x = (k & 1) ? cb.x1 : cb.x0, y = (k & 2) ? cb.y1 : cb.y0;
                double tx = sm * (m[0] * x + m[2] * y + m[4]), ty = sn * (m[1] * x + m[3] * y + m[5]);
                if (std::fabs(tx) > 32000 || std::fabs(ty) > 32000)
                    return false;
                box->add((int32_t)tx, (int32_t)ty);
            }
        }
        if (!(fl & 0x20))
            return true;
    }
}

static bool glyphSafe(const Font *f, int32_t index)
{
    int64_t budget = 1 << 20; /* points and components stb_truetype may build */
    Box box;
    return glyphCheck(f, index, 0, &budget, &box);
}

/* ------------------------------------------------------------- loading */

Font *fontFromMemory(uint8_t *data, int32_t size, int32_t height, int32_t sheet_w, int32_t sheet_h)
{
    if (!data || size < 12) {
        free(data);
        return nullptr;
    }
    Font *f = new (std::nothrow) Font();
    if (!f) {
        free(data);
        return nullptr;
    }
    f->data = data;
    f->size = size;
    const uint8_t *d = data;
    uint32_t usize = (uint32_t)size;
    uint32_t version = be32(d);
    bool ok = (version == 0x00010000u || version == 0x74727565u /* "true" */) &&
              12 + 16 * (uint64_t)be16(d + 4) <= usize;
    Table cmap, head, hhea, hmtx, loca, glyf, maxp, kern, gpos;
    if (ok) {
        cmap = findTable(d, usize, "cmap");
        head = findTable(d, usize, "head");
        hhea = findTable(d, usize, "hhea");
        hmtx = findTable(d, usize, "hmtx");
        loca = findTable(d, usize, "loca");
        glyf = findTable(d, usize, "glyf");
        maxp = findTable(d, usize, "maxp");
        kern = findTable(d, usize, "kern");
        gpos = findTable(d, usize, "GPOS");
        for (const Table *t : {&cmap, &head, &hhea, &hmtx, &loca, &glyf, &maxp})
            ok = ok && t->present && t->inside;
    }
    ok = ok && head.len >= 54 && hhea.len >= 36 && maxp.len >= 6 && cmap.len >= 4;
    if (ok) {
        f->num_glyphs = (int32_t)be16(d + maxp.off + 4);
        f->loca_long = (int32_t)be16(d + head.off + 50);
        uint32_t hmetrics = be16(d + hhea.off + 34);
        uint64_t need_hmtx = 4 * (uint64_t)hmetrics;
        if ((uint32_t)f->num_glyphs > hmetrics)
            need_hmtx += 2 * (uint64_t)(f->num_glyphs - hmetrics);
        ok = f->num_glyphs > 0 && f->loca_long <= 1 && hmetrics > 0 && hmtx.len >= need_hmtx &&
             loca.len >= ((uint64_t)f->num_glyphs + 1) * (f->loca_long ? 4 : 2) &&
             4 + 8 * (uint64_t)be16(d + cmap.off + 2) <= cmap.len &&
             sbe16(d + hhea.off + 4) - sbe16(d + hhea.off + 6) > 0;
    }
    ok = ok && stbtt_InitFont(&f->info, data, 0) && f->info.glyf && !f->info.cff.size &&
         cmapSubtableCheck(d, cmap, (uint32_t)f->info.index_map);
    if (!ok) {
        fontFree(f);
        return nullptr;
    }
    /* Kerning tables stb_truetype would read past: kerning off, font kept. */
    if (f->info.kern && !(kern.inside && kernCheck(d + kern.off, kern.len)))
        f->info.kern = 0;
    if (f->info.gpos && !(gpos.inside && gposCheck(d + gpos.off, gpos.len)))
        f->info.gpos = 0;
    f->glyf_off = glyf.off;
    f->glyf_len = glyf.len;
    f->loca_off = loca.off;

    f->height = height;
    f->sheet_w = (int32_t)fontPow2((uint32_t)sheet_w);
    f->sheet_h = (int32_t)fontPow2((uint32_t)sheet_h);
    f->scale = stbtt_ScaleForPixelHeight(&f->info, (float)height);
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&f->info, &ascent, &descent, &gap);
    f->ascent = (int32_t)(ascent * f->scale);
    f->descent = (int32_t)(descent * f->scale);
    f->line_gap = (int32_t)(gap * f->scale);
    return f;
}

Font *tv_font_load(const char *path, int32_t height, int32_t sheet_w, int32_t sheet_h)
{
    File *file = path ? tv_file_open(path, "rb") : nullptr;
    if (!file) {
        fprintf(stderr, "Unable to open file %s\n", path ? path : "(null)");
        return nullptr;
    }
    tv_file_seek(file, 0, 2);
    int64_t size = tv_file_tell(file);
    tv_file_seek(file, 0, 0);
    uint8_t *data = (size > 0 && size <= INT32_MAX) ? (uint8_t *)malloc((size_t)size) : nullptr;
    if (!data || tv_file_read(data, (int32_t)size, file) != (int32_t)size) {
        free(data);
        tv_file_close(file);
        return nullptr;
    }
    tv_file_close(file);
    return fontFromMemory(data, (int32_t)size, height, sheet_w, sheet_h);
}

void fontFree(Font *font)
{
    if (!font)
        return;
    for (auto &sheet : font->sheets)
        if (sheet->texture)
            fontPageOps.destroy(sheet->texture);
    free(font->data);
    delete font;
}

int32_t fontPageCount(const Font *font) { return font ? (int32_t)font->sheets.size() : 0; }

void fontPageSize(const Font *font, int32_t *w, int32_t *h)
{
    if (w)
        *w = font ? font->sheet_w : 0;
    if (h)
        *h = font ? font->sheet_h : 0;
}

void fontMetrics(const Font *font, int32_t *ascent, int32_t *descent, int32_t *line_gap)
{
    if (ascent)
        *ascent = font ? font->ascent : 0;
    if (descent)
        *descent = font ? font->descent : 0;
    if (line_gap)
        *line_gap = font ? font->line_gap : 0;
}

/* ---------------------------------------------------------- glyph cache */

static int32_t glyphIndex(const Font *f, int32_t cp)
{
    int32_t index = stbtt_FindGlyphIndex(&f->info, cp);
    return (index < 0 || index >= f->num_glyphs) ? 0 : index;
}

static GlyphEntry *glyphFind(const Font *f, int32_t cp)
{
    if (cp >= 0 && cp < 128)
        return f->ascii[cp];
    auto it = f->others.find(cp);
    return it == f->others.end() ? nullptr : it->second;
}

/* Would a w x h bitmap fit the page where placement would put it? */
static bool pageFits(const GlyphSheet *s, int32_t w, int32_t h)
{
    if (s->x_cursor + w + 2 < s->width)
        return s->y_cursor + h < s->height;
    return s->y_cursor + s->row_height + h < s->height;
}

static GlyphEntry *glyphCreate(Font *f, int32_t cp)
{
    int32_t index = glyphIndex(f, cp);
    bool safe = glyphSafe(f, index);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (safe)
        stbtt_GetGlyphBitmapBox(&f->info, index, f->scale, f->scale, &x0, &y0, &x1, &y1);
    int32_t w = x1 - x0, h = y1 - y0;
    /* A bitmap no empty page could hold is dropped: the glyph keeps its
     * advance and shows nothing. */
    bool empty = !safe || w <= 0 || h <= 0 || w > f->sheet_w || h >= f->sheet_h;
    if (empty)
        w = h = 0;

    GlyphSheet *page = nullptr;
    if (empty) {
        if (!f->sheets.empty())
            page = f->sheets.front().get();
    } else {
        for (auto &s : f->sheets)
            if (pageFits(s.get(), w, h)) {
                page = s.get();
                break;
            }
    }
    if (!page) {
        std::unique_ptr<GlyphSheet> s(new (std::nothrow) GlyphSheet());
        if (!s)
            return nullptr;
        try {
            f->sheets.reserve(f->sheets.size() + 1);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        s->texture = fontPageOps.create(f->sheet_w, f->sheet_h);
        if (!s->texture)
            return nullptr;
        s->width = f->sheet_w;
        s->height = f->sheet_h;
        s->inv_w = 1.0f / (float)s->width;
        s->inv_h = 1.0f / (float)s->height;
        page = s.get();
        f->sheets.push_back(std::move(s));
    }

    std::unique_ptr<GlyphEntry> e(new (std::nothrow) GlyphEntry());
    if (!e)
        return nullptr;
    uint8_t *bitmap = nullptr;
    int bw = 0, bh = 0;
    if (!empty) {
        bitmap = stbtt_GetGlyphBitmap(&f->info, f->scale, f->scale, index, &bw, &bh, nullptr, nullptr);
        if (!bitmap)
            return nullptr;
    }
    try {
        page->glyphs.reserve(page->glyphs.size() + 1);
        if (cp < 0 || cp >= 128)
            f->others.emplace(cp, e.get());
    } catch (const std::bad_alloc &) {
        stbtt_FreeBitmap(bitmap, nullptr);
        return nullptr;
    }

    /* Place it: 3 pixels after the previous glyph, or at the start of a new row. */
    int32_t column;
    if (page->x_cursor + w + 2 < page->width) {
        column = page->x_cursor + 3;
    } else {
        page->y_cursor += page->row_height;
        page->row_height = 0;
        column = 0;
    }
    if (h > page->row_height)
        page->row_height = h;
    page->x_cursor = column + w + 1;
    if (bitmap) {
        if (bw == w && bh == h)
            fontPageOps.upload(page->texture, column, page->y_cursor, w, h, bitmap);
        stbtt_FreeBitmap(bitmap, nullptr);
    }

    const VideoState &v = tv_engine->video;
    int bx0 = 0, by0 = 0, bx1 = 0, by1 = 0, advance = 0, bearing = 0;
    if (safe)
        stbtt_GetGlyphBox(&f->info, index, &bx0, &by0, &bx1, &by1);
    stbtt_GetGlyphHMetrics(&f->info, index, &advance, &bearing);
    e->w = w;
    e->h = h;
    e->column = column;
    e->row = page->y_cursor;
    e->s0 = (float)column * page->inv_w;
    e->t0 = (float)page->y_cursor * page->inv_h;
    e->s1 = e->s0 + (float)w * page->inv_w;
    e->t1 = e->t0 + (float)h * page->inv_h;
    e->top = (float)(int32_t)((float)by1 * f->scale) * v.sy;
    e->advance = (int32_t)std::lround((float)advance * f->scale);
    e->advance_dev = (float)e->advance * v.sx;
    e->bearing = (float)bearing * f->scale * v.sx;
    e->x0 = x0;
    e->y0 = y0;
    e->code_point = cp;
    e->glyph_index = index;
    e->sheet = page;
    GlyphEntry *raw = e.get();
    page->glyphs.push_back(std::move(e));
    if (cp >= 0 && cp < 128)
        f->ascii[cp] = raw;
    return raw;
}

static GlyphEntry *glyphGet(Font *f, int32_t cp)
{
    GlyphEntry *e = glyphFind(f, cp);
    return e ? e : glyphCreate(f, cp);
}

const GlyphEntry *fontGlyphGet(Font *font, int32_t code_point) { return font ? glyphGet(font, code_point) : nullptr; }

/* Kerning of a glyph pair in font units. Looking a pair up in GPOS walks
 * every pair-adjustment lookup of the font, so answers are kept. */
static int32_t kernPair(Font *f, int32_t first, int32_t second)
{
    if (!f->info.kern && !f->info.gpos)
        return 0;
    uint32_t key = (uint32_t)first << 16 | (uint32_t)second; /* glyph numbers are 16-bit */
    auto it = f->kerning.find(key);
    if (it != f->kerning.end())
        return it->second;
    int32_t k = stbtt_GetGlyphKernAdvance(&f->info, first, second);
    try {
        f->kerning.emplace(key, (int16_t)k);
    } catch (const std::bad_alloc &) {
    }
    return k;
}

float fontKerning(Font *font, int32_t first, int32_t second)
{
    if (!font)
        return 0;
    return (float)kernPair(font, glyphIndex(font, first), glyphIndex(font, second)) * font->scale;
}

/* ------------------------------------------------------------ measuring */

/* Code point of the character at s and its byte length (0 at the end). A
 * byte that does not start a well-formed character is one character, U+FFFD. */
static int32_t charAt(const char *s, int32_t *len)
{
    *len = tv_utf8_char_length(s);
    if (*len == 0)
        return 0;
    return tv_utf8_valid(s) == 0 ? tv_utf8_decode(s) : 0xFFFD;
}

static int32_t advanceOf(Font *f, int32_t cp)
{
    const GlyphEntry *g = glyphGet(f, cp);
    return g ? g->advance : 0;
}

int32_t tv_font_glyph_w(Font *font, const char *text)
{
    if (!font || !text || !*text)
        return 0;
    int32_t len;
    return advanceOf(font, charAt(text, &len));
}

int32_t tv_font_string_w(Font *font, const char *text)
{
    if (!font || !text)
        return 0;
    int32_t w = 0, len;
    for (int32_t cp = charAt(text, &len); len > 0; text += len, cp = charAt(text, &len))
        w += advanceOf(font, cp);
    return w;
}

/* Width and byte length of the word at text (up to a space, newline or end). */
static int32_t wordWidth(Font *f, const char *text, int32_t *bytes)
{
    int32_t w = 0, n = 0, len;
    for (int32_t cp = charAt(text, &len); len > 0 && cp != ' ' && cp != '\n'; cp = charAt(text + n, &len)) {
        w += advanceOf(f, cp);
        n += len;
    }
    if (bytes)
        *bytes = n;
    return w;
}

int32_t tv_font_word_w(Font *font, const char *text, int32_t *bytes)
{
    if (bytes)
        *bytes = 0;
    if (!font || !text)
        return 0;
    return wordWidth(font, text, bytes);
}

int32_t tv_font_glyph_h(Font *font) { return font ? font->height : -1; }

int32_t tv_font_glyph_hs(Font *font) { return font ? font->height + font->line_gap : -1; }

/* Lines and widest line of text wrapped at line_length, the first line
 * starting at start, by the rules a surface lays text out with: a word joins
 * the line while the line stays shorter than the line length, a word that
 * does not fit starts the next line, and a word too long for a whole line
 * is broken between characters, each piece taking characters while the line
 * stays shorter than the line length. A character wider than a whole line
 * stands alone on its line; when it opens a line that nothing broke, the
 * line before it is left empty, as on a surface. A negative line length
 * never wraps, like a surface's (uint32_t)-1. */
static int32_t measure(Font *f, const char *text, int32_t line_length, int32_t start, int32_t *width)
{
    const int64_t limit = line_length < 0 ? (int64_t)UINT32_MAX : line_length;
    int64_t cur = start, widest = 0, lines = 0;
    bool used = false;  /* the current line took characters (of any width) */
    bool broken = false; /* the current word was broken between characters */
    const char *p = text;
    int32_t len;
    auto endLine = [&]() {
        if (cur > widest)
            widest = cur;
        lines++;
        cur = 0;
        used = false;
    };
    auto giveUp = [&]() {
        if (width)
            *width = 0;
        return 0;
    };
    for (;;) {
        int32_t cp = charAt(p, &len);
        if (len == 0 || cp == '\n') {
            broken = false;
            if (cur > 0 || len > 0)
                endLine(); /* a newline also ends an empty line */
            else if (used)
                return giveUp(); /* the text ends on a line of zero-width characters */
            if (len == 0)
                break;
            p += len;
            continue;
        }
        int32_t bytes;
        int64_t word = wordWidth(f, p, &bytes);
        if (cur + word < limit) {
            cur += word;
            p += bytes;
            used = used || bytes > 0;
        } else if (cur > 0) {
            endLine();
            continue; /* the word tries the next line */
        } else {
            int32_t taken = 0;
            while (taken < bytes) {
                int32_t n;
                int64_t adv = advanceOf(f, charAt(p + taken, &n));
                if (cur + adv >= limit) {
                    if (taken > 0)
                        break;
                    if (!broken)
                        endLine();
                }
                cur += adv;
                taken += n;
            }
            p += taken;
            used = used || taken > 0;
            broken = taken < bytes;
            if (broken)
                continue; /* the rest goes on the next line */
        }
        broken = false;
        cp = charAt(p, &len);
        if (cp == ' ') {
            int64_t space = advanceOf(f, ' ');
            p += len;
            if (cur + space >= limit) {
                int32_t after = charAt(p, &len);
                if (cur == 0 && after != '\n')
                    return giveUp(); /* a space wider than the whole line */
                endLine();
                if (after == '\n')
                    p += len;
            } else {
                cur += space;
                used = true;
            }
        }
    }
    if (width)
        *width = (int32_t)widest;
    return (int32_t)(lines * (f->height + f->line_gap));
}

int32_t tv_font_string_geometrics(Font *font, const char *text, int32_t line_length, int32_t *width)
{
    if (width)
        *width = 0;
    if (!font || !text)
        return 0;
    return measure(font, text, line_length, 0, width);
}

int32_t tv_font_string_geometrics_o(Font *font, const char *text, int32_t line_length, int32_t *width)
{
    int32_t start = width ? *width : 0;
    if (width)
        *width = 0;
    if (!font || !text)
        return 0;
    return measure(font, text, line_length, start, width);
}

void textGlyphCoords(Font *font, const char *text, int32_t *h, int32_t *y, int32_t *x, int32_t *unused,
                     Tilesheet **sheet)
{
    (void)unused;
    if (!font || !text || !*text)
        return;
    int32_t len;
    const GlyphEntry *g = glyphGet(font, charAt(text, &len));
    if (!g)
        return;
    float pw = (float)g->sheet->width, ph = (float)g->sheet->height;
    if (h)
        *h = (int32_t)((g->t1 - g->t0) * ph + 0.4f);
    if (y)
        *y = (int32_t)(g->t0 * ph + 0.4f);
    if (x)
        *x = (int32_t)(g->s0 * pw + 0.4f);
    if (sheet)
        *sheet = g->sheet->texture;
}

/* --------------------------------------------------------- text surfaces */

static TextSurface *surfaceNew(Font *font, int32_t capacity, int32_t line_length, int32_t x, int32_t y,
                               int32_t coloured)
{
    if (!font || capacity < 0)
        return nullptr;
    size_t quad = coloured ? sizeof(ColorQuad) : sizeof(PlainQuad);
    TextSurface *s = new (std::nothrow) TextSurface();
    void *quads = s ? calloc(capacity > 0 ? (size_t)capacity : 1, quad) : nullptr;
    if (!quads) {
        delete s;
        fprintf(stderr, "Unable to malloc, probably out of RAM\n");
        return nullptr;
    }
    const VideoState &v = tv_engine->video;
    /* Lines are laid out around the middle of the line length; any negative
     * length is "no wrapping" and has no middle. */
    uint32_t half = line_length < 0 ? 0 : (uint32_t)line_length >> 1;
    s->quads = quads;
    s->coloured = coloured;
    s->r = s->g = s->b = s->a = 255;
    s->font = font;
    s->capacity = (uint32_t)capacity;
    s->line_length = (uint32_t)line_length;
    s->origin_x = (float)((double)x + half) * v.sx - 1.0f;
    s->origin_y = 1.0f - (float)(y + ((font->ascent + font->descent) >> 1)) * v.sy;
    s->line_start_x = -(float)half * v.sx;
    s->line_start_y = -(float)(font->height >> 1) * v.sy;
    s->pen_x = s->line_start_x;
    s->pen_y = s->line_start_y;
    s->line_advance = -(float)(font->height + font->line_gap) * v.sy;
    s->glyph_dir = TV_TEXT_LEFT_TO_RIGHT;
    s->line_dir = TV_TEXT_LINE_DOWN;
    return s;
}

TextSurface *tv_text_surface_new(Font *font, int32_t capacity, int32_t line_length, int32_t x, int32_t y)
{
    return surfaceNew(font, capacity, line_length, x, y, 0);
}

TextSurface *tv_text_surface_color_new(Font *font, int32_t capacity, int32_t line_length, int32_t x, int32_t y)
{
    return surfaceNew(font, capacity, line_length, x, y, 1);
}

TextSurface *tv_text_surface_free(TextSurface *s)
{
    if (s) {
        free(s->quads);
        delete s;
    }
    return nullptr;
}

void tv_text_surface_reset(TextSurface *s)
{
    if (!s)
        return;
    s->batches.clear();
    s->has_current = false;
    s->count = 0;
    s->line_pos = 0;
    s->prev_char = 0;
    s->prev_glyph = 0;
    s->y_offset = 0;
    s->pen_x = s->line_start_x;
    s->pen_y = s->line_start_y;
    s->r = s->g = s->b = s->a = 255;
}

static void surfaceNewline(TextSurface *s)
{
    const VideoState &v = tv_engine->video;
    switch (s->line_dir) {
    case TV_TEXT_LINE_RIGHT:
        s->pen_y = s->line_start_y;
        s->pen_x += (float)s->font->height * v.sx;
        break;
    case TV_TEXT_LINE_LEFT:
        s->pen_y = s->line_start_y;
        s->pen_x -= (float)s->font->height * v.sx;
        break;
    default:
        s->pen_x = s->line_start_x;
        s->pen_y += s->line_advance;
        break;
    }
    s->line_pos = 0;
}

/* The whole number at or below x (no library call: this runs per glyph). */
static inline float wholeBelow(float x)
{
    int32_t i = (int32_t)x;
    return (float)(x < (float)i ? i - 1 : i);
}

/* Lays out one code point: the core of both append calls. */
static void surfaceAppend(TextSurface *s, int32_t cp)
{
    if (s->count >= s->capacity)
        return;
    if (cp == '\n') {
        surfaceNewline(s);
        return;
    }
    Font *f = s->font;
    const GlyphEntry *g = glyphGet(f, cp);
    if (!g)
        return;
    const VideoState &v = tv_engine->video;
    if (cp == '\t') {
        int32_t tab = 8 * advanceOf(f, ' ');
        if (tab <= 0)
            return;
        s->line_pos += tab - s->line_pos % tab;
        if (s->glyph_dir == TV_TEXT_LEFT_TO_RIGHT)
            s->pen_x = s->line_start_x + (float)s->line_pos * v.sx;
        else if (s->glyph_dir == TV_TEXT_RIGHT_TO_LEFT)
            s->pen_x = s->line_start_x - (float)s->line_pos * v.sx;
        return;
    }
    if (s->glyph_dir == TV_TEXT_LEFT_TO_RIGHT && s->prev_char != 0)
        s->pen_x += (float)kernPair(f, s->prev_glyph, g->glyph_index) * f->scale * v.sx;

    int32_t step = s->glyph_dir == TV_TEXT_TOP_TO_BOTTOM ? f->height : g->advance;
    if ((uint32_t)(s->line_pos + step) < s->line_length) {
        s->line_pos += step;
    } else {
        surfaceNewline(s);
        if (cp == ' ')
            return; /* a space at a line break is dropped */
        s->line_pos = step;
    }

    /* The quad covers whole pixels: the pen's pixel (the pen itself keeps
     * the fractions kerning gives) plus the offset of the glyph's bitmap as
     * stb_truetype rasterised it, so every bitmap pixel lands on one screen
     * pixel and two letters stand as far apart wherever they are. */
    const float pen_col = wholeBelow(s->pen_x / v.sx + 1.0f / 64);
    const float base_row = wholeBelow((s->pen_y + s->y_offset) / v.sy + 0.5f); /* rows up from the origin */
    float left, right, top;
    switch (s->glyph_dir) {
    case TV_TEXT_RIGHT_TO_LEFT:
        right = (pen_col - (float)g->x0) * v.sx;
        left = right - (float)g->w * v.sx;
        top = (base_row - (float)g->y0) * v.sy;
        s->pen_x -= g->advance_dev;
        break;
    case TV_TEXT_TOP_TO_BOTTOM:
        right = pen_col * v.sx;
        left = right - (float)g->w * v.sx;
        top = base_row * v.sy;
        s->pen_y -= (float)f->height * v.sy;
        break;
    default:
        left = (pen_col + (float)g->x0) * v.sx;
        right = left + (float)g->w * v.sx;
        top = (base_row - (float)g->y0) * v.sy;
        s->pen_x += g->advance_dev;
        break;
    }
    s->prev_char = cp;
    s->prev_glyph = g->glyph_index;
    if (cp == ' ')
        return; /* advances, stores nothing */

    float bottom = top - (float)g->h * v.sy;
    if (s->coloured)
        renderColorQuadSet((ColorQuad *)s->quads + s->count, s->r, s->g, s->b, s->a, left, bottom, right, top, g->s0,
                           g->t0, g->s1, g->t1);
    else
        renderQuadSet((PlainQuad *)s->quads + s->count, left, bottom, right, top, g->s0, g->t0, g->s1, g->t1);
    if (s->has_current && s->batches.back().sheet == g->sheet) {
        s->batches.back().count++;
    } else {
        try {
            s->batches.push_back(TextBatch{g->sheet, s->count, 1});
        } catch (const std::bad_alloc &) {
            s->has_current = false;
            return;
        }
        s->has_current = true;
    }
    s->count++;
}

int32_t tv_text_surface_char_append(TextSurface *s, const char *text)
{
    if (!s)
        return 1;
    if (!text)
        return 0;
    int32_t len;
    int32_t cp = charAt(text, &len);
    if (len > 0)
        surfaceAppend(s, cp);
    return len;
}

int32_t tv_text_surface_string_append(TextSurface *s, const char *text)
{
    if (!s || !text)
        return 0;
    bool word_start = true;
    int32_t len;
    for (const char *p = text; *p; p += len) {
        if (s->count >= s->capacity)
            return (uint8_t)*p;
        int32_t cp = charAt(p, &len);
        if (cp == ' ' || cp == '\n') {
            surfaceAppend(s, cp);
            word_start = true;
            continue;
        }
        if (word_start && s->line_pos != 0) {
            int32_t word = wordWidth(s->font, p, nullptr);
            if ((uint32_t)(s->line_pos + word) >= s->line_length)
                surfaceNewline(s);
        }
        surfaceAppend(s, cp);
        word_start = false;
    }
    return 0;
}

void tv_text_surface_color_next(TextSurface *s, uint8_t r, uint8_t g, uint8_t b)
{
    if (!s)
        return;
    s->r = r;
    s->g = g;
    s->b = b;
    s->a = 255;
}

void tv_text_surface_draw(TextSurface *s)
{
    if (!s || s->batches.empty())
        return;
    glTranslatef(s->origin_x, s->origin_y, 0);
    for (const TextBatch &b : s->batches) {
        if (s->coloured)
            renderColorQuadsDraw((const ColorQuad *)s->quads + b.first, b.sheet->texture, b.count);
        else
            renderQuadsDraw((const PlainQuad *)s->quads + b.first, b.sheet->texture, b.count);
    }
    glTranslatef(-s->origin_x, -s->origin_y, 0);
}

void tv_text_surface_offset_next_add(TextSurface *s, int32_t pixels)
{
    if (s)
        s->pen_x += (float)pixels * tv_engine->video.sx;
}

void tv_text_surface_offset_next_set(TextSurface *s, int32_t pixels)
{
    if (!s)
        return;
    const VideoState &v = tv_engine->video;
    switch (s->glyph_dir) {
    case TV_TEXT_RIGHT_TO_LEFT:
        s->pen_x = s->line_start_x - (float)pixels * v.sx;
        break;
    case TV_TEXT_TOP_TO_BOTTOM: /* down the column from its start */
        s->pen_y = s->line_start_y - (float)pixels * v.sy;
        break;
    default:
        s->pen_x = s->line_start_x + (float)pixels * v.sx;
        break;
    }
}

void tv_text_surface_offset_y(TextSurface *s, int32_t pixels)
{
    if (s)
        s->y_offset = (float)pixels * tv_engine->video.sy;
}

void tv_text_surface_orientation(TextSurface *s, int32_t glyph_dir, int32_t line_dir)
{
    if (!s)
        return;
    /* Unsupported values leave the direction as it was. */
    if (glyph_dir >= TV_TEXT_LEFT_TO_RIGHT && glyph_dir <= TV_TEXT_TOP_TO_BOTTOM)
        s->glyph_dir = glyph_dir;
    if (line_dir >= TV_TEXT_LINE_RIGHT && line_dir <= TV_TEXT_LINE_DOWN)
        s->line_dir = line_dir;
}

int32_t tv_text_surface_pos(TextSurface *s) { return s ? s->line_pos : 0; }
