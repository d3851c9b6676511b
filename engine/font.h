/*
 * font.h - engine-internal view of the text layer (engine/font.cpp).
 *
 * The records of the glyph cache and of text surfaces, the hooks through
 * which glyph pages are created and filled, and a few calls that tests and
 * the font fuzzer use to reach the layer without a window or a file system.
 * Everything here runs on the thread that owns the OpenGL context.
 */
#ifndef TV_FONT_H
#define TV_FONT_H

#include <stdint.h>
#include <memory>
#include <vector>

#include "torvid.h"

struct GlyphSheet;

/* One cached glyph: where its bitmap lies in its page and how it advances. */
struct GlyphEntry {
    float s0, t0, s1, t1; /* texture coordinates of the bitmap */
    int32_t w, h;         /* bitmap size in pixels (0 x 0 for an empty glyph) */
    float top;            /* device units from the baseline up to the glyph's top */
    int32_t advance;      /* pixels, rounded */
    float advance_dev;    /* advance * sx */
    float bearing;        /* left side bearing in device units, not rounded */
    int32_t x0, y0;       /* where the bitmap's top-left pixel lies from the pen on the baseline (y down) */
    int32_t code_point;
    int32_t glyph_index;  /* the font's glyph number (for kerning) */
    int32_t column, row;  /* pixel position of the bitmap in its page */
    GlyphSheet *sheet;
};

/* One glyph-cache page: a one-channel texture filled row by row. */
struct GlyphSheet {
    Tilesheet *texture;
    int32_t row_height;
    int32_t x_cursor, y_cursor;
    int32_t width, height;
    float inv_w, inv_h;
    std::vector<std::unique_ptr<GlyphEntry>> glyphs; /* in creation order */
};

/* A run of consecutive quads whose glyphs share one page. */
struct TextBatch {
    GlyphSheet *sheet;
    uint32_t first; /* index of its first quad in the surface */
    uint32_t count;
};

struct TextSurface {
    std::vector<TextBatch> batches;
    bool has_current;   /* the last batch still takes quads of its page */
    void *quads;        /* PlainQuad[capacity] or ColorQuad[capacity] */
    int32_t coloured;
    uint8_t r, g, b, a; /* colour of the next glyphs (coloured surfaces) */
    Font *font;
    int32_t line_pos;   /* pixels used on the current line */
    uint32_t count, capacity;
    float origin_x, origin_y;
    uint32_t line_length; /* (uint32_t)-1: no wrapping */
    int32_t prev_char, prev_glyph;
    float pen_x, pen_y;
    float line_advance;
    float line_start_x, line_start_y;
    float y_offset;
    int32_t glyph_dir, line_dir;
};

/* How glyph pages are made, filled and released; the defaults use
 * tilesheets of format TEX_ALPHA. Tests swap them to run without OpenGL. */
struct FontPageOps {
    Tilesheet *(*create)(int32_t width, int32_t height);
    void (*upload)(Tilesheet *page, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t *pixels);
    void (*destroy)(Tilesheet *page);
};
extern FontPageOps fontPageOps;

/* A font from a whole file already in memory; takes ownership of data
 * (malloc'ed) in every case. Null when the data is not a usable TrueType
 * font. */
Font *fontFromMemory(uint8_t *data, int32_t size, int32_t height, int32_t sheet_w, int32_t sheet_h);
/* Releases a font, its pages and its file bytes (the API never frees fonts). */
void fontFree(Font *font);
/* The cache entry of a code point, created on first use; null when it cannot be made. */
const GlyphEntry *fontGlyphGet(Font *font, int32_t code_point);
/* Glyph pages so far. */
int32_t fontPageCount(const Font *font);
/* The page size after rounding to powers of two. */
void fontPageSize(const Font *font, int32_t *w, int32_t *h);
/* Ascent, descent (negative) and line gap in pixels; any output may be null. */
void fontMetrics(const Font *font, int32_t *ascent, int32_t *descent, int32_t *line_gap);
/* Kerning of a code-point pair in pixels (unrounded). */
float fontKerning(Font *font, int32_t first, int32_t second);
/* Smallest power of two >= v (1 for 0 and 1); 0 above 2^31. */
uint32_t fontPow2(uint32_t v);

#endif
