/*
 * sprite.cpp - sprites: one animated tile quad with up to 32 directions of
 * up to 8 frames, loaded from text or binary sprite files or built with
 * calls.
 *
 * Needs: the engine's file API (sprite files may come from archives), the
 * tilesheet cache (a loaded sprite holds one reference on its sheet), the
 * quad writers and draw of the primitives module, the platform clock. Runs
 * on the thread that owns the OpenGL context. Limits: 32 directions, 8
 * frames a direction, sheet paths of at most 31 bytes, text lines of at
 * most 511 characters (the rest of a longer line is skipped).
 *
 * How it works.
 *
 * The animation is driven by the wall clock but only advanced when the
 * sprite is drawn (or stopped). Each update takes the time since the last
 * one off the current frame's remaining time; when that goes negative the
 * catch-up loop steps to the following frames, adding each one's duration,
 * until the time is no longer negative. So a sprite that was not drawn for a
 * while lands on the frame it would show had it been drawn every frame. The
 * loop is bounded: it ends when it comes back round to the frame it started
 * from (every frame of the cycle was too short), and a non-repeating
 * animation resting on its last frame adds that frame's duration in one
 * step instead of one loop pass per period.
 *
 * Text sprite files begin with the sheet path and the tile size, read as
 * formatted input that skips white space (line ends too). Then they are
 * read one command character at a time: D starts a direction, H gives the
 * hitbox of the next frame (from the rest of its line), T defines a frame
 * from the duration and tile that follow (formatted input again: a missing
 * tile leaves tile 0), E closes the direction (and consumes nothing more,
 * so the next character starts a new line). Commands past 8 frames or 32
 * directions are ignored. Binary files
 * are a magic word followed by the sprite record's image, read field by
 * field at fixed little-endian offsets; a short file, a frame count above 8
 * or a sheet path without its terminator rejects the file. The image holds
 * a pointer-sized slot, so 64-bit and 32-bit builds write records of
 * different lengths (4408 and 4404 bytes); the length read tells which.
 */
#include "engine.h"
#include "sprite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(SPRITE_OFF_PATH == 4248 && SPRITE_OFF_REF == 4288, "sprite record layout");
static_assert(SPRITE_RECORD_SIZE_64 == 4408 && SPRITE_RECORD_SIZE_32 == 4404, "sprite record sizes");

static inline int32_t clampI32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

static inline int32_t now(void) { return (int32_t)tpw_ticks(); }

static inline SpriteFrame &current(Sprite *s) { return s->dirs[s->direction].frames[s->frame]; }

/* The quad shows the tile of the current frame; positions stay. */
static void shownTileSet(Sprite *s) { renderTileCoordsSet(&s->quad, s->sheet, current(s).tile); }

/* The frame to show after switching to direction d: the same when d has it. */
static uint32_t frameIn(const Sprite *s, uint32_t d) { return s->frame < s->dirs[d].frame_count ? s->frame : 0; }

static void defaultsSet(Sprite *s, int16_t hw, int16_t hh)
{
    memset(s, 0, sizeof *s);
    for (SpriteDirection &d : s->dirs)
        for (SpriteFrame &f : d.frames) {
            f.duration = 50;
            f.hw = hw;
            f.hh = hh;
        }
    s->enabled = 1;
    s->repeat = 1;
}

/* ------------------------------------------------------------- text files */

namespace {

/* Character reader over an engine file with one character of push-back. */
struct TextReader {
    File *f;
    int back = -2;

    int get()
    {
        if (back != -2) {
            int c = back;
            back = -2;
            return c;
        }
        uint8_t b;
        return tv_file_read(&b, 1, f) == 1 ? b : -1;
    }
    void unget(int c) { back = c; }

    /* The rest of the line (without its newline) into buf, at most size - 1
     * characters; anything longer is read and dropped. */
    void rest(char *buf, size_t size)
    {
        size_t n = 0;
        for (int c = get(); c != -1 && c != '\n'; c = get())
            if (n + 1 < size)
                buf[n++] = (char)c;
        buf[n] = 0;
    }

    /* Skips white space, as a scanf format ending in a newline does. */
    void skipSpace()
    {
        int c = get();
        while (isSpace(c))
            c = get();
        unget(c);
    }

    /* A word, as scanf's %s reads one: white space (line ends included)
     * skipped, then everything up to the next white space. Returns its
     * length, 0 at the end of the file; buf gets at most size - 1 of its
     * characters. */
    size_t word(char *buf, size_t size)
    {
        skipSpace();
        size_t n = 0;
        int c = get();
        for (; c != -1 && !isSpace(c); c = get(), n++)
            if (n + 1 < size)
                buf[n] = (char)c;
        unget(c);
        buf[n + 1 < size ? n : size - 1] = 0;
        return n;
    }

    /* An integer, as scanf's %i reads one: white space (line ends included)
     * skipped, an optional sign, then hexadecimal digits after 0x, octal
     * ones after 0, decimal ones otherwise. False when no digit comes; the
     * character that ended the number is read next. Values beyond 32 bits
     * are held at the nearest 32-bit one. */
    bool integer(int32_t &out)
    {
        skipSpace();
        int c = get();
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = get();
        }
        uint32_t base = 10;
        bool digits = false;
        if (c == '0') {
            digits = true;
            base = 8;
            c = get();
            if (c == 'x' || c == 'X') {
                base = 16;
                c = get();
            }
        }
        const uint64_t cap = (uint64_t)1 << 32; /* past every 32-bit magnitude */
        uint64_t v = 0;
        for (int d; (d = digitValue(c)) >= 0 && (uint32_t)d < base; c = get()) {
            digits = true;
            v = v * base + (uint32_t)d;
            if (v > cap)
                v = cap;
        }
        unget(c);
        if (!digits)
            return false;
        const int64_t signed_v = negative ? -(int64_t)v : (int64_t)v;
        out = signed_v < INT32_MIN ? INT32_MIN : signed_v > INT32_MAX ? INT32_MAX : (int32_t)signed_v;
        return true;
    }

    static bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
    static int digitValue(int c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
};

} // namespace

enum { LINE_SIZE = 512 };

/* Parses a text sprite file into s; false when it names no usable sheet path. */
static bool textRead(Sprite *s, File *f)
{
    TextReader in{f};
    char line[LINE_SIZE];
    /* The first values are formatted input: the sheet path, the tile width
     * and the tile height, each after any white space, line ends included
     * (a blank first line, or values on lines of their own, still load).
     * Reading stops at the first value that is not there, and the line
     * commands go on from the character that stopped it. */
    const size_t path_len = in.word(s->sheet_path, SPRITE_PATH_SIZE);
    if (path_len == 0 || path_len >= SPRITE_PATH_SIZE)
        return false;
    int32_t tw = 0, th = 0;
    if (in.integer(tw) && in.integer(th))
        in.skipSpace();
    s->tile_w = tw;
    s->tile_h = th;

    uint32_t i = 0, n = 0; /* direction and frame being defined */
    for (int c = in.get(); c != -1; c = in.get()) {
        SpriteDirection *d = i < SPRITE_DIRECTIONS ? &s->dirs[i] : nullptr;
        switch (c) {
        case 'D':
            in.rest(line, sizeof line);
            if (d) {
                n = 0;
                d->frames[0].hx = d->frames[0].hy = 0;
                d->frames[0].hw = (int16_t)tw;
                d->frames[0].hh = (int16_t)th;
            }
            break;
        case 'H': {
            in.rest(line, sizeof line);
            int x, y, w, h;
            if (d && n < SPRITE_FRAMES && sscanf(line, "%i %i %i %i", &x, &y, &w, &h) == 4) {
                SpriteFrame &fr = d->frames[n];
                fr.hx = (int16_t)x, fr.hy = (int16_t)y, fr.hw = (int16_t)w, fr.hh = (int16_t)h;
            }
            break;
        }
        case 'T': {
            /* Duration and tile as formatted input: a value that is not
             * there leaves the frame's own (50 ms, tile 0), and the frame
             * counts all the same. Frames past the eighth are read and
             * dropped. */
            SpriteFrame spare;
            const bool kept = d && n < SPRITE_FRAMES;
            SpriteFrame &fr = kept ? d->frames[n] : spare;
            int32_t v;
            if (in.integer(v)) {
                fr.duration = v;
                if (in.integer(v)) {
                    fr.tile = v;
                    in.skipSpace();
                }
            }
            if (kept) {
                n++;
                if (n < SPRITE_FRAMES) { /* the next frame starts with this hitbox */
                    SpriteFrame &next = d->frames[n], &prev = d->frames[n - 1];
                    next.hx = prev.hx, next.hy = prev.hy, next.hw = prev.hw, next.hh = prev.hh;
                }
            }
            break;
        }
        case 'E':
            if (d) {
                d->frame_count = n;
                i++;
            }
            n = 0;
            break;
        case '\n':
            break;
        default:
            in.rest(line, sizeof line);
            break;
        }
    }
    return true;
}

/* ----------------------------------------------------------- binary files */

static inline uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static inline int32_t le32s(const uint8_t *p) { return (int32_t)le32(p); }
static inline int16_t le16s(const uint8_t *p) { return (int16_t)(uint16_t)(p[0] | p[1] << 8); }
static inline float le32f(const uint8_t *p)
{
    uint32_t w = le32(p);
    float v;
    memcpy(&v, &w, sizeof v);
    return v;
}

/* Reads the record image after the magic; false for a short or damaged one.
 * Its length picks the layout: 4408 bytes or more the 64-bit one, 4404 to
 * 4407 the 32-bit one (anything after the record is ignored). */
static bool binaryRead(Sprite *s, File *f)
{
    uint8_t rec[SPRITE_RECORD_SIZE_64];
    const int32_t got = tv_file_read(rec, (int32_t)sizeof rec, f);
    if (got < SPRITE_RECORD_SIZE_32)
        return false;
    const uint32_t ref_slot = got >= SPRITE_RECORD_SIZE_64 ? 8 : 4;
    const uint8_t *path = rec + SPRITE_OFF_PATH;
    if (!memchr(path, 0, SPRITE_PATH_SIZE))
        return false;
    s->direction = le32(rec + 0);
    s->frame = le32(rec + 4);
    s->time_left = le32s(rec + 8);
    s->last_tick = le32s(rec + 12);
    s->running = le32s(rec + 16);
    s->enabled = le32s(rec + 20);
    for (uint32_t k = 0; k < SPRITE_DIRECTIONS; k++) {
        const uint8_t *dp = rec + SPRITE_OFF_DIRECTIONS + SPRITE_DIRECTION_SIZE * k;
        SpriteDirection &d = s->dirs[k];
        for (uint32_t j = 0; j < SPRITE_FRAMES; j++) {
            const uint8_t *fp = dp + SPRITE_FRAME_SIZE * j;
            SpriteFrame &fr = d.frames[j];
            fr.duration = le32s(fp);
            fr.tile = le32s(fp + 4);
            fr.hx = le16s(fp + 8), fr.hy = le16s(fp + 10), fr.hw = le16s(fp + 12), fr.hh = le16s(fp + 14);
        }
        d.frame_count = le32(dp + SPRITE_FRAMES * SPRITE_FRAME_SIZE);
        if (d.frame_count > SPRITE_FRAMES)
            return false;
    }
    memcpy(s->sheet_path, path, SPRITE_PATH_SIZE);
    s->tile_w = le32s(rec + SPRITE_OFF_TILE_W);
    s->tile_h = le32s(rec + SPRITE_OFF_TILE_H);
    const uint8_t *q = rec + SPRITE_OFF_REF + ref_slot;
    for (int v = 0; v < 6; v++) {
        s->quad.v[v].x = le32f(q + 16 * v);
        s->quad.v[v].y = le32f(q + 16 * v + 4);
        s->quad.v[v].u = le32f(q + 16 * v + 8);
        s->quad.v[v].v = le32f(q + 16 * v + 12);
    }
    const uint8_t *tail = q + 96;
    s->x = le32s(tail);
    s->y = le32s(tail + 4);
    s->repeat = le32s(tail + 8);
    s->angle = le32s(tail + 12);
    return true;
}

/* ------------------------------------------------------------------ life */

Sprite *tv_sprite_load(const char *path, uint32_t direction, int32_t format)
{
    File *f = path ? tv_file_open(path, "rb") : nullptr;
    if (!f) {
        fprintf(stderr, "Unable to open %s\n", path ? path : "(null)");
        return nullptr;
    }
    uint8_t magic[4] = {0, 0, 0, 0};
    const int32_t got = tv_file_read(magic, 4, f);
    Sprite *s = (Sprite *)malloc(sizeof(Sprite));
    if (!s) {
        tv_file_close(f);
        return nullptr;
    }
    defaultsSet(s, 0, 0);
    bool ok;
    if (got == 4 && le32(magic) == SPRITE_MAGIC) {
        ok = binaryRead(s, f);
    } else {
        ok = tv_file_seek(f, 0, 0) == 0 && textRead(s, f);
    }
    tv_file_close(f);
    if (ok)
        s->sheet = tv_render_tilesheet_load(s->sheet_path, s->tile_w, s->tile_h, format);
    if (!s->sheet) {
        free(s);
        return nullptr;
    }
    s->direction = direction < SPRITE_DIRECTIONS ? direction : 0;
    s->frame = s->frame < s->dirs[s->direction].frame_count ? s->frame : 0;
    s->last_tick = now();
    s->repeat = 1;
    shownTileSet(s);
    return s;
}

Sprite *tv_sprite_new(Tilesheet *ts)
{
    Sprite *s = (Sprite *)malloc(sizeof(Sprite));
    if (!s)
        return nullptr;
    defaultsSet(s, ts ? (int16_t)ts->tile_w : 0, ts ? (int16_t)ts->tile_h : 0);
    s->sheet = ts;
    if (ts) {
        s->tile_w = (int32_t)ts->tile_w;
        s->tile_h = (int32_t)ts->tile_h;
    }
    shownTileSet(s);
    return s;
}

int32_t tv_sprite_free(Sprite *s)
{
    if (s) {
        if (s->sheet_path[0])
            tv_render_tilesheet_free(s->sheet);
        free(s);
    }
    return 0;
}

/* ------------------------------------------------------------ placement */

void tv_sprite_move(Sprite *s, int32_t x, int32_t y)
{
    if (!s)
        return;
    s->y = y;
    s->x = x;
    renderTilePlace(&s->quad, s->sheet, angleReduce(s->angle), (float)x, (float)y);
}

void tv_sprite_rotate(Sprite *s, int32_t angle)
{
    if (!s)
        return;
    s->angle = angle;
    tv_sprite_move(s, s->x, s->y);
}

/* ------------------------------------------------------ direction, frame */

void tv_sprite_direction_set(Sprite *s, uint32_t d)
{
    if (!s)
        return;
    if (d >= SPRITE_DIRECTIONS)
        d = 0;
    const int64_t elapsed = (int64_t)current(s).duration - s->time_left;
    s->frame = frameIn(s, d);
    s->direction = d;
    s->time_left = clampI32(current(s).duration - elapsed);
    shownTileSet(s);
}

void tv_sprite_activate(Sprite *s, uint32_t d)
{
    if (!s)
        return;
    if (d >= SPRITE_DIRECTIONS)
        d = 0;
    s->frame = frameIn(s, d);
    s->last_tick = now();
    s->direction = d;
    s->repeat = 1;
    shownTileSet(s);
}

void tv_sprite_frame_set(Sprite *s, uint32_t frame)
{
    if (!s)
        return;
    s->frame = frame < s->dirs[s->direction].frame_count ? frame : 0;
    s->last_tick = now();
    s->repeat = 1;
    shownTileSet(s);
}

void tv_sprite_frame_entry_set(Sprite *s, uint32_t d, uint32_t frame, int32_t tile, int32_t duration)
{
    if (!s || d >= SPRITE_DIRECTIONS || frame >= SPRITE_FRAMES || duration < 0)
        return;
    SpriteDirection &dir = s->dirs[d];
    if (dir.frame_count <= frame)
        dir.frame_count = frame + 1;
    dir.frames[frame].tile = tile;
    dir.frames[frame].duration = duration;
}

void tv_sprite_hitbox_set(Sprite *s, uint32_t d, uint32_t frame, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!s || d >= SPRITE_DIRECTIONS || frame >= SPRITE_FRAMES)
        return;
    SpriteFrame &f = s->dirs[d].frames[frame];
    f.hx = (int16_t)x, f.hy = (int16_t)y, f.hw = (int16_t)w, f.hh = (int16_t)h;
}

/* ------------------------------------------------------------- animation */

/* Advances the animation by the clock (see the header comment). */
static void animationUpdate(Sprite *s)
{
    if (!s->enabled || !s->running)
        return;
    const int32_t t_now = now();
    /* Clock readings wrap; their difference in 32 bits stays right. */
    int64_t t = (int32_t)((uint32_t)s->last_tick + (uint32_t)s->time_left - (uint32_t)t_now);
    s->last_tick = t_now;
    if (t < 0) {
        const SpriteDirection &d = s->dirs[s->direction];
        const uint32_t start = s->frame;
        uint32_t cur = start;
        for (;;) {
            uint32_t next = cur + 1;
            bool resting = false; /* no repeat: the last frame stays */
            if (next >= d.frame_count) {
                if (s->repeat)
                    next = 0;
                else
                    next = cur, resting = true;
            }
            cur = next;
            const int32_t dur = d.frames[cur].duration;
            t += dur;
            if (t >= 0 || cur == start)
                break;
            if (resting) {
                if (dur > 0) /* as many of its periods as the time still owed needs */
                    t += (int64_t)dur * ((-t + dur - 1) / dur);
                break;
            }
        }
        s->frame = cur;
    }
    s->time_left = clampI32(t);
    shownTileSet(s);
}

void tv_sprite_animate_start(Sprite *s)
{
    if (!s || s->running == 1)
        return;
    s->running = 1;
    s->last_tick = now();
    s->time_left = current(s).duration;
}

void tv_sprite_animate_pause(Sprite *s)
{
    if (s)
        s->running = 0;
}

void tv_sprite_animate_stop(Sprite *s)
{
    if (!s)
        return;
    s->frame = 0;
    s->last_tick = now();
    animationUpdate(s);
    s->running = 0;
}

void tv_sprite_animate_repeat(Sprite *s, int32_t flag)
{
    if (s)
        s->repeat = flag ? 1 : 0;
}

void tv_sprite_draw(Sprite *s)
{
    if (!s)
        return;
    animationUpdate(s);
    if (s->sheet)
        renderQuadsDraw(&s->quad, s->sheet, 1);
}

/* ---------------------------------------------------------------- queries */

uint32_t tv_sprite_direction_get(Sprite *s) { return s ? s->direction : 0; }

uint32_t tv_sprite_frame(Sprite *s) { return s ? s->frame : 0; }

int32_t tv_sprite_width(Sprite *s) { return s && s->sheet ? (int32_t)s->sheet->tile_w : 0; }

int32_t tv_sprite_height(Sprite *s) { return s && s->sheet ? (int32_t)s->sheet->tile_h : 0; }

static void hitboxOut(const SpriteFrame &f, int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    if (x) *x = f.hx;
    if (y) *y = f.hy;
    if (w) *w = f.hw;
    if (h) *h = f.hh;
}

void tv_sprite_hitbox(Sprite *s, int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    if (s)
        hitboxOut(current(s), x, y, w, h);
}

void tv_sprite_hitbox_last(Sprite *s, int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    if (!s)
        return;
    const SpriteDirection &d = s->dirs[s->direction];
    /* Before frame 0 comes the direction's last frame, as in a repeating cycle. */
    uint32_t f = s->frame ? s->frame - 1 : (d.frame_count ? d.frame_count - 1 : 0);
    hitboxOut(d.frames[f], x, y, w, h);
}
