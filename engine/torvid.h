/*
 * torvid.h - the Torvid engine's public API.
 *
 * Torvid is a small 2D engine: start-up and frame loop, input, utilities,
 * OpenGL 1.1 rendering (tiles, primitives, sprites, text, tile maps), map
 * files, a virtual file system with packed archives, compression, collision
 * boxes, an audio mixer and a small connection list. Everything goes through
 * the platform layer (engine/tpw) for the operating system.
 *
 * Usable from C and C++: plain records and opaque handles, no exceptions.
 * Handles come from a _new or _load call (null on failure) and go back
 * through the matching _free or _unload; null handles are accepted
 * everywhere and give a neutral result. Memory the engine hands out (file
 * lists, blobs, pixels) belongs to the caller and is released with free().
 *
 * Threads: call everything from the thread that started the engine, except
 * the thread/mutex/semaphore wrappers and the sound functions, which are
 * safe from any thread.
 */
#ifndef TORVID_H
#define TORVID_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(TORVID_BUILD)
#define TVAPI __declspec(dllexport)
#else
#define TVAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

#include "tpw/tpw.h"

/* ---------------------------------------------------------------- handles */
typedef struct EngineState EngineState;
typedef struct Tilesheet Tilesheet;
typedef struct TileBuffer TileBuffer;
typedef struct RectBuffer RectBuffer;
typedef struct LineBuffer LineBuffer;
typedef struct PointBuffer PointBuffer;
typedef struct Font Font;
typedef struct TextSurface TextSurface;
typedef struct Sprite Sprite;
typedef struct Tilemap Tilemap;
typedef struct Map Map;
typedef struct File File;
typedef struct BBoxSet BBoxSet;
typedef struct Sound Sound;
typedef struct RandomState RandomState;

/* ------------------------------------------------- start-up and frame loop */
#define TV_PLATFORM_LINUX 0x1u
#define TV_PLATFORM_WINDOWS 0x2u
#define TV_PLATFORM_HANDHELD_A 0x4u
#define TV_PLATFORM_HANDHELD_B 0x8u
#define TV_PLATFORM_BASE 0x100000u
#define TV_PLATFORM_BIG_ENDIAN 0x80000000u

typedef struct TV_PLATFORM {
    uint32_t flags;     /* TV_PLATFORM_* bits of this build */
    int32_t screen_w;   /* 800 x 480 until the window opens, then its size */
    int32_t screen_h;
    int32_t fullscreen; /* 0 until the window opens, then its flag; 0 when the display refused full screen */
} TV_PLATFORM;

/* Creates the engine state and starts every module but video; null on failure. */
TVAPI EngineState *tv_init_partial(const char *dir_name);
/* Opens the window (after tv_init_partial); 0 on success, -1 without a window. */
TVAPI int32_t tv_init_rest(const char *title, int32_t width, int32_t height, int32_t fullscreen, const char *icon);
/* Whole start-up with an 800 x 480 window; null on failure. */
TVAPI EngineState *tv_init(const char *title, const char *dir_name, const char *icon);
/* Whole start-up with a window of the given size; null on failure. */
TVAPI EngineState *tv_init_custom(const char *title, int32_t width, int32_t height, int32_t fullscreen,
                                  const char *dir_name, const char *icon);
/* Ends the frame: fade, animations, present (16 ms pacing), input, clock, sockets. */
TVAPI void tv_loop(void);
/* Shuts the platform down and exits the process with status 0. */
TVAPI void tv_quit(void);
/* Shuts the window and the platform down (a full-screen game gives the desktop
 * its display mode back) without ending the process; only ending or replacing
 * the process may follow. Calls after the first do nothing. */
TVAPI void tv_shutdown(void);
/* Milliseconds of the platform clock. */
TVAPI uint32_t tv_time_get(void);
/* Frames in the last complete second (0 during the first). */
TVAPI int32_t tv_fps(void);
/* Milliseconds between the ends of the last two frames (0 before the first). */
TVAPI uint32_t tv_last_frame_time(void);
/* A copy of the platform description. */
TVAPI TV_PLATFORM tv_platform_get(void);
/* "linux-x86_64" or "win32-i386". */
TVAPI const char *tv_platform_string(void);
/* Null-terminated list of full-screen modes, or null when any size is possible. */
TVAPI TPW_VIDEOMODE **tv_videomode_get(void);
/* The engine state pointer (stable for the life of the process). */
TVAPI EngineState *tv_get_debug_handle(void);

/* ------------------------------------------------------------------ input */
typedef uint32_t KeyState;

#define TV_KEY_LEFT 0x1u
#define TV_KEY_RIGHT 0x2u
#define TV_KEY_UP 0x4u
#define TV_KEY_DOWN 0x8u
#define TV_KEY_BUTTON(n) (1u << (n)) /* logical buttons 4..11 */
#define TV_KEY_MOUSE_LEFT 0x1000u
#define TV_KEY_MOUSE_RIGHT 0x2000u
#define TV_KEY_READ_MASK 0x7ff3fffu

typedef struct KeyMapping {
    int32_t key[12]; /* key codes of slots 1..12, in slot order */
} KeyMapping;

typedef struct MouseState {
    uint16_t x, y;
    int32_t wheel;    /* steps since the last read: -1 per step up, +1 per step down */
    uint32_t buttons; /* bit 0 left, bit 1 right */
} MouseState;

typedef struct RawKey {
    int32_t key;       /* key code */
    int32_t action;    /* 1 press, 2 release */
    int32_t character; /* translated character, 0 when none */
} RawKey;

#define TV_RAWKEY_PRESS 1
#define TV_RAWKEY_RELEASE 2
#define TV_RAWKEY_CAPACITY 4096

/* Held logical buttons, mouse buttons and modifiers, less masked keys. */
TVAPI KeyState tv_keys_get(void);
/* A key state with no bit set. */
TVAPI KeyState tv_keys_zero(void);
/* Makes the given keys read as released until each is released. */
TVAPI void tv_keys_set(KeyState keys);
/* Default mapping; clears the key state (the mask stays). */
TVAPI void tv_keymapping_reset(void);
/* Replaces the key mapping. */
TVAPI void tv_keymapping_set(KeyMapping mapping);
/* A copy of the key mapping. */
TVAPI KeyMapping tv_keymapping_get(void);
/* Grabs pointer and keyboard. */
TVAPI void tv_input_grab(void);
/* Releases the grab. */
TVAPI void tv_input_release(void);
/* Mouse position, wheel and buttons; resets the wheel count. */
TVAPI MouseState tv_mouse_get(void);
/* Joystick axes (primary x, y, secondary x, y); any output may be null. */
TVAPI void tv_joystick_get(int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
/* Appends a raw key record unless the buffer holds 4096. */
TVAPI void tv_key_raw_push(int32_t key, int32_t action, int32_t character);
/* Removes and returns the newest raw key record; zeros when empty. */
TVAPI RawKey tv_key_raw_pop(void);
/* Removes and returns the oldest raw key record (the order typed); zeros when empty. */
TVAPI RawKey tv_key_raw_take(void);
/* Number of raw key records in the buffer. */
TVAPI int32_t tv_key_raw_count(void);
/* Empties the raw key buffer. */
TVAPI void tv_key_raw_clear(void);
/* Name of a key code (owned by the platform). */
TVAPI const char *tv_key_name_get(int32_t key);
/* Non-zero: key events carry characters. */
TVAPI void tv_input_unicode(int32_t flag);
/* 1 shows the pointer, 0 hides it. */
TVAPI void tv_cursor_show(int32_t flag);

/* -------------------------------------------------------------- utilities */
/* -1 for a UTF-8 continuation byte, 0 otherwise. */
TVAPI int32_t tv_utf8_start_char(int32_t byte);
/* 0 when the text begins with a well-formed character, -1 otherwise. */
TVAPI int32_t tv_utf8_valid(const char *text);
/* Byte length of the first character (1 for a bad byte, 0 at the end). */
TVAPI int32_t tv_utf8_char_length(const char *text);
/* Code point of the first character (0xFFFD for bad bytes). */
TVAPI int32_t tv_utf8_decode(const char *text);
/* Writes the UTF-8 form of cp; its length, or 0 when the buffer is too small. */
TVAPI int32_t tv_utf8_encode(int32_t cp, char *buffer, int32_t size);
/* Bytes needed for cp: 1..4. */
TVAPI int32_t tv_utf8_encoded_length(int32_t cp);
/* Characters in the text (each bad byte counts as one). */
TVAPI int32_t tv_utf8_chars_in_string(const char *text);
/* Byte length of the first n characters. */
TVAPI int32_t tv_utf8_chars_in_string_limited(const char *text, int32_t n);
/* Byte offset of character n, the end for n = length, -1 past it. */
TVAPI int32_t tv_utf8_char_pos(const char *text, int32_t n);

/* Host order to big-endian and back. */
TVAPI uint32_t tv_util_htonl(uint32_t v);
TVAPI uint32_t tv_util_ntohl(uint32_t v);
/* Converts count 32-bit words in place between big-endian and host order. */
TVAPI void tv_util_endian_convert(void *words, int32_t count);
/* New copy of a "/" path with the platform's separator (caller frees); null on failure. */
TVAPI char *tv_util_path_translate(const char *path);
/* Reads "%i" integers separated by delim into out (at most max); see docs. */
TVAPI int32_t tv_util_string_to_int_array(const char *text, const char *delim, int32_t *out, int32_t max);
/* 16.16 sine of an angle in tenths of a degree. */
TVAPI int32_t tv_util_sin(int32_t angle);
/* Null for null or "NULL", else the text. */
TVAPI const char *tv_str_null(const char *text);
/* Mersenne-Twister-family generator: new (null on failure), next number, free (0). */
TVAPI RandomState *tv_util_random_new(uint32_t seed);
TVAPI uint32_t tv_util_random_get(RandomState *state);
TVAPI int32_t tv_util_random_free(RandomState *state);

/* Threads, re-entrant mutexes and counting semaphores (see tpw.h). */
TVAPI void *tv_util_mutex_create(void);
TVAPI void tv_util_mutex_lock(void *mutex);
TVAPI void tv_util_mutex_unlock(void *mutex);
TVAPI void *tv_util_thread_new(TPW_THREAD_FUNC fn, void *arg);
TVAPI void tv_util_thread_exit(int32_t code);
TVAPI void tv_util_thread_kill(void *thread);
TVAPI void tv_util_thread_kill_self(int32_t code);
TVAPI void *tv_util_semaphore_new(int32_t initial);
TVAPI void tv_util_semaphore_wait(void *sem);
TVAPI void tv_util_semaphore_add(void *sem, int32_t n);
TVAPI void tv_util_semahpore_delete(void *sem);

/* ------------------------------------------------------------ render state */
#define TV_FADE_OUT (-1)
#define TV_FADE_IDLE 0
#define TV_FADE_IN 1
#define TV_FADE_COVERED 2

/* Enables the vertex and texture-coordinate arrays for drawing. */
TVAPI void tv_render_begin(void);
/* Disables them again. */
TVAPI void tv_render_end(void);
/* Turns alpha blending on. */
TVAPI void tv_render_blend_enable(void);
/* Turns alpha blending off. */
TVAPI void tv_render_blend_disable(void);
/* Sets the colour every plain draw is modulated by. */
TVAPI void tv_render_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
/* Reads the tint back; any output may be null. */
TVAPI void tv_render_tint_get(uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a);
/* Colour the frame is cleared to. */
TVAPI void tv_render_clearcolor_set(uint8_t r, uint8_t g, uint8_t b);
/* Scrolls everything drawn afterwards so that pixel (x, y) is at the top-left. */
TVAPI void tv_render_offset(int32_t x, int32_t y);
/* Re-applies the offset, texturing and blending after foreign GL changes. */
TVAPI void tv_render_state_restore(void);
/* Fades a full-screen overlay of the colour in over duration ms. */
TVAPI void tv_render_fade_in(uint32_t duration, uint8_t r, uint8_t g, uint8_t b);
/* Fades the overlay out again over duration ms. */
TVAPI void tv_render_fade_out(uint32_t duration);
/* TV_FADE_* status of the overlay. */
TVAPI int32_t tv_render_fade_status(void);
/* 0 off; 1 and, 2 nand, 3 or, 4 nor, 5 xor, other values copy. */
TVAPI void tv_render_logic_op(int32_t op);

/* ------------------------------------------------------------- tilesheets */
/* Decoded image: RGBA pixels (caller frees), rows from the top. */
typedef struct ImageData {
    int32_t width, height;
    uint8_t *pixels; /* null on failure */
} ImageData;

/* Decodes an image file found through the file system into RGBA. */
TVAPI ImageData tv_img_load_raw(const char *path);
/* Texture formats of tilesheets and glyph pages. */
#define TV_TEX_RGBA8888 0
#define TV_TEX_RGBA4444 1
#define TV_TEX_RGBA5551 2
#define TV_TEX_ALPHA 3

/* Empty sheet of tiles_x x tiles_y tiles of tile_w x tile_h pixels in a TV_TEX_* format; null on failure. */
TVAPI Tilesheet *tv_render_tilesheet_new(int32_t tiles_x, int32_t tiles_y, int32_t tile_w, int32_t tile_h,
                                         int32_t format);
/* Sheet of an image file cut into tile_w x tile_h tiles, shared by path; null on failure. */
TVAPI Tilesheet *tv_render_tilesheet_load(const char *path, int32_t tile_w, int32_t tile_h, int32_t format);
/* As tv_render_tilesheet_load, with each tile trimmed of its transparent top rows. */
TVAPI Tilesheet *tv_render_tilesheet_isom_load(const char *path, int32_t tile_w, int32_t tile_h, int32_t format);
/* Drops one reference; the sheet while references remain, null once destroyed. */
TVAPI Tilesheet *tv_render_tilesheet_free(Tilesheet *sheet);
/* Image width and height covered by tiles, and the tile size; any output may be null. */
TVAPI void tv_render_tilesheet_geometrics(Tilesheet *sheet, int32_t *w, int32_t *h, int32_t *tile_w, int32_t *tile_h);
/* Uploads w x h pixels (RGBA, or one byte each for TV_TEX_ALPHA) at (x, y) of the texture. */
TVAPI void tv_render_tilesheet_update(Tilesheet *sheet, int32_t x, int32_t y, int32_t w, int32_t h,
                                      const void *pixels);
/* 2 selects linear filtering, anything else nearest. */
TVAPI void tv_render_tilesheet_scale_algorithm(Tilesheet *sheet, int32_t algorithm);
/* OpenGL texture name (0 for null); the outputs, which may be null, get the texture size. */
TVAPI uint32_t tv_render_texture_get(Tilesheet *sheet, int32_t *tex_w, int32_t *tex_h);
/* Attaches the tile animations of an animation file (once per sheet); 0, or -1. */
TVAPI int32_t tv_render_tilesheet_animation_apply(Tilesheet *sheet, const char *path);
/* Advances the sheet's animations by the last frame's duration. */
TVAPI void tv_render_tilesheet_animate(Tilesheet *sheet);

/* ------------------------------------------------------ render primitives */
/* Buffers hold elements in device units; positions are pixels. An index at
 * or past the capacity is ignored, and so is a null buffer. Draws take n
 * unsigned: (uint32_t)-1 draws every element. */

/* New buffer of capacity zeroed tile quads on a borrowed sheet; null on failure. */
TVAPI TileBuffer *tv_render_tile_new(uint32_t capacity, Tilesheet *sheet);
/* Frees the buffer (not its sheet); null. */
TVAPI TileBuffer *tv_render_tile_free(TileBuffer *buf);
/* Places quad index with its top-left at (x, y), sized like one tile of the sheet. */
TVAPI void tv_render_tile_move(TileBuffer *buf, uint32_t index, int32_t x, int32_t y);
/* Gives quad index the texture coordinates of a tile; tile numbers past the sheet are ignored. */
TVAPI void tv_render_tile_set(TileBuffer *buf, uint32_t index, int32_t tile);
/* tv_render_tile_set, then tv_render_tile_move. */
TVAPI void tv_render_tile_init(TileBuffer *buf, uint32_t index, int32_t tile, int32_t x, int32_t y);
/* Shows the texture's pixel rectangle (x, y, w, h) in quad index, resized to w x h. */
TVAPI void tv_render_tile_tilesheet_coord_set(TileBuffer *buf, uint32_t index, int32_t x, int32_t y, int32_t w,
                                              int32_t h);
/* Resizes quad index to w x h pixels, keeping its top-left corner and texture coordinates. */
TVAPI void tv_render_tile_size_set(TileBuffer *buf, uint32_t index, int32_t w, int32_t h);
/* Zeroes quad index (it then shows nothing). */
TVAPI void tv_render_tile_clear(TileBuffer *buf, uint32_t index);
/* Draws the first n quads in the current tint, one draw call. */
TVAPI void tv_render_tile_draw(TileBuffer *buf, uint32_t n);
/* Replaces the sheet used by later sets and draws. */
TVAPI void tv_render_tile_tilesheet(TileBuffer *buf, Tilesheet *sheet);
/* Draws one tile of a sheet at (x, y) at once. */
TVAPI void tv_render_tile_blit(Tilesheet *sheet, int32_t tile, int32_t x, int32_t y);

/* New buffer of capacity zeroed filled rectangles; null on failure. */
TVAPI RectBuffer *tv_render_rect_new(uint32_t capacity);
/* Rectangle index from top-left (x1, y1) to bottom-right (x2, y2). */
TVAPI void tv_render_rect_move(RectBuffer *buf, uint32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Reads rectangle index back in pixels; any output may be null. */
TVAPI void tv_render_rect_get(RectBuffer *buf, uint32_t index, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
/* Draws the first n rectangles filled in the current tint. */
TVAPI void tv_render_rect_draw(RectBuffer *buf, uint32_t n);
/* Frees the buffer; 0. */
TVAPI int32_t tv_render_rect_free(RectBuffer *buf);

/* New buffer of capacity zeroed segments drawn width pixels wide; null on failure. */
TVAPI LineBuffer *tv_render_line_new(uint32_t capacity, int32_t width);
/* Segment index from (x1, y1) to (x2, y2). */
TVAPI void tv_render_line_move(LineBuffer *buf, uint32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
/* Reads segment index back in pixels. */
TVAPI void tv_render_line_get(LineBuffer *buf, uint32_t index, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
/* Draws the first n segments in the current tint. */
TVAPI void tv_render_line_draw(LineBuffer *buf, uint32_t n);
/* Frees the buffer; null. */
TVAPI LineBuffer *tv_render_line_free(LineBuffer *buf);
/* Circle outline of segments lines (a line buffer of segments + 1); null on failure. */
TVAPI LineBuffer *tv_render_circle_new(uint32_t segments, int32_t width);
/* Writes the outline centred at (x, y) with radius r. */
TVAPI void tv_render_circle_move(LineBuffer *circle, int32_t x, int32_t y, int32_t r);
/* Draws the whole outline. */
TVAPI void tv_render_circle_draw(LineBuffer *circle);
/* Frees the circle; null. */
TVAPI LineBuffer *tv_render_circle_free(LineBuffer *circle);

/* New buffer of capacity zeroed points drawn size pixels wide; null on failure. */
TVAPI PointBuffer *tv_render_point_new(uint32_t capacity, int32_t size);
/* Point index at (x, y). */
TVAPI void tv_render_point_move(PointBuffer *buf, uint32_t index, int32_t x, int32_t y);
/* Draws the first n points in the current tint. */
TVAPI void tv_render_point_draw(PointBuffer *buf, uint32_t n);
/* Frees the buffer. */
TVAPI void tv_render_point_free(PointBuffer *buf);

/* ---------------------------------------------------------- fonts and text */
/* Loads a TrueType file at a pixel height, glyph pages rounded up to powers of two; null on failure. */
TVAPI Font *tv_font_load(const char *path, int32_t height, int32_t sheet_w, int32_t sheet_h);
/* Advance in pixels of the first character of text (0 when its glyph cannot be made). */
TVAPI int32_t tv_font_glyph_w(Font *font, const char *text);
/* Sum of the advances of every character, spaces and newlines included; no kerning or wrapping. */
TVAPI int32_t tv_font_string_w(Font *font, const char *text);
/* Width up to the first space, newline or end; its byte length goes to bytes (may be null). */
TVAPI int32_t tv_font_word_w(Font *font, const char *text, int32_t *bytes);
/* The font's pixel height; -1 for a null font. */
TVAPI int32_t tv_font_glyph_h(Font *font);
/* Pixel height plus line gap (one line's step); -1 for a null font. */
TVAPI int32_t tv_font_glyph_hs(Font *font);
/* Height of text wrapped to line_length pixels; widest line to width (may be null). */
TVAPI int32_t tv_font_string_geometrics(Font *font, const char *text, int32_t line_length, int32_t *width);
/* As above, the first line starting at the position passed in *width (may be null). */
TVAPI int32_t tv_font_string_geometrics_o(Font *font, const char *text, int32_t line_length, int32_t *width);
/* Where the first character's glyph lies in the cache: height, row, column and its page; unused is not written. */
TVAPI void textGlyphCoords(Font *font, const char *text, int32_t *h, int32_t *y, int32_t *x, int32_t *unused,
                           Tilesheet **sheet);

#define TV_TEXT_LEFT_TO_RIGHT 0 /* glyph directions */
#define TV_TEXT_RIGHT_TO_LEFT 1
#define TV_TEXT_TOP_TO_BOTTOM 2
#define TV_TEXT_LINE_RIGHT 0 /* line directions: what a newline does */
#define TV_TEXT_LINE_LEFT 1
#define TV_TEXT_LINE_DOWN 2

/* New plain text surface of capacity glyphs wrapped at line_length pixels (-1 none) at (x, y); null on failure. */
TVAPI TextSurface *tv_text_surface_new(Font *font, int32_t capacity, int32_t line_length, int32_t x, int32_t y);
/* As tv_text_surface_new, with a colour per glyph (tv_text_surface_color_next). */
TVAPI TextSurface *tv_text_surface_color_new(Font *font, int32_t capacity, int32_t line_length, int32_t x,
                                             int32_t y);
/* Frees the surface; returns null. */
TVAPI TextSurface *tv_text_surface_free(TextSurface *surface);
/* Empties the surface for new text (keeps font, capacity, position and directions). */
TVAPI void tv_text_surface_reset(TextSurface *surface);
/* Lays out the first character of text; its byte length (1 for a null surface). */
TVAPI int32_t tv_text_surface_char_append(TextSurface *surface, const char *text);
/* Lays out text with word wrapping; 0, or the first byte left out when the surface filled up. */
TVAPI int32_t tv_text_surface_string_append(TextSurface *surface, const char *text);
/* Colour (alpha 255) of the following glyphs of a coloured surface. */
TVAPI void tv_text_surface_color_next(TextSurface *surface, uint8_t r, uint8_t g, uint8_t b);
/* Draws the surface: one draw call per glyph page run. */
TVAPI void tv_text_surface_draw(TextSurface *surface);
/* Moves the pen of the following glyphs right by pixels (left when negative). */
TVAPI void tv_text_surface_offset_next_add(TextSurface *surface, int32_t pixels);
/* Puts the pen of the following glyphs at pixels from the line start. */
TVAPI void tv_text_surface_offset_next_set(TextSurface *surface, int32_t pixels);
/* Raises the following glyphs by pixels (negative lowers them). */
TVAPI void tv_text_surface_offset_y(TextSurface *surface, int32_t pixels);
/* Sets the glyph direction and the line direction (TV_TEXT_*) for the following glyphs. */
TVAPI void tv_text_surface_orientation(TextSurface *surface, int32_t glyph_dir, int32_t line_dir);
/* Pixels already used on the current line; 0 for a null surface. */
TVAPI int32_t tv_text_surface_pos(TextSurface *surface);

/* ---------------------------------------------------------------- sprites */
/* A sprite is one animated tile quad: up to 32 directions of up to 8 frames,
 * each frame a tile, a duration (ms) and a hitbox relative to the sprite's
 * top-left corner. Directions above 31 count as 0 where a direction is
 * switched to; setters given a direction above 31 or a frame above 7 do
 * nothing. */
#define TV_SPRITE_DIRECTIONS 32
#define TV_SPRITE_FRAMES 8

/* Loads a text or binary sprite file, its sheet in a TV_TEX_* format, showing direction; null on failure. */
TVAPI Sprite *tv_sprite_load(const char *path, uint32_t direction, int32_t format);
/* Empty sprite on a borrowed sheet (may be null): every frame 50 ms of tile 0, whole-tile hitboxes; null on failure. */
TVAPI Sprite *tv_sprite_new(Tilesheet *sheet);
/* Frees the sprite, releasing its sheet when it loaded it; 0. */
TVAPI int32_t tv_sprite_free(Sprite *sprite);
/* Puts the sprite's unrotated top-left corner at pixel (x, y). */
TVAPI void tv_sprite_move(Sprite *sprite, int32_t x, int32_t y);
/* Turns the sprite by angle tenths of a degree (counter-clockwise) about its centre. */
TVAPI void tv_sprite_rotate(Sprite *sprite, int32_t angle);
/* Switches direction, keeping the time already spent in the current frame. */
TVAPI void tv_sprite_direction_set(Sprite *sprite, uint32_t direction);
/* Switches direction, restarting the frame's clock; turns repeat on. */
TVAPI void tv_sprite_activate(Sprite *sprite, uint32_t direction);
/* Shows a frame of the current direction (0 when past its frames); turns repeat on. */
TVAPI void tv_sprite_frame_set(Sprite *sprite, uint32_t frame);
/* Defines one frame (tile, duration in ms), growing the direction to it; negative durations are ignored. */
TVAPI void tv_sprite_frame_entry_set(Sprite *sprite, uint32_t direction, uint32_t frame, int32_t tile,
                                     int32_t duration);
/* Sets one frame's hitbox (pixels from the sprite's top-left corner). */
TVAPI void tv_sprite_hitbox_set(Sprite *sprite, uint32_t direction, uint32_t frame, int32_t x, int32_t y, int32_t w,
                                int32_t h);
/* Starts the animation clock (nothing when already running). */
TVAPI void tv_sprite_animate_start(Sprite *sprite);
/* Halts the animation; frame and remaining time stay. */
TVAPI void tv_sprite_animate_pause(Sprite *sprite);
/* Halts the animation back on frame 0. */
TVAPI void tv_sprite_animate_stop(Sprite *sprite);
/* Non-zero: the animation wraps to frame 0; 0: it stays on the last frame. */
TVAPI void tv_sprite_animate_repeat(Sprite *sprite, int32_t flag);
/* Advances the animation by the clock, then draws the sprite (one draw call). */
TVAPI void tv_sprite_draw(Sprite *sprite);
/* Current direction (0 for null). */
TVAPI uint32_t tv_sprite_direction_get(Sprite *sprite);
/* Current frame (0 for null). */
TVAPI uint32_t tv_sprite_frame(Sprite *sprite);
/* The sheet's tile width in pixels (0 for null). */
TVAPI int32_t tv_sprite_width(Sprite *sprite);
/* The sheet's tile height in pixels (0 for null). */
TVAPI int32_t tv_sprite_height(Sprite *sprite);
/* Hitbox of the current frame; any output may be null. */
TVAPI void tv_sprite_hitbox(Sprite *sprite, int32_t *x, int32_t *y, int32_t *w, int32_t *h);
/* Hitbox of the frame before the current one (the direction's last frame before frame 0); outputs may be null. */
TVAPI void tv_sprite_hitbox_last(Sprite *sprite, int32_t *x, int32_t *y, int32_t *w, int32_t *h);

/* ------------------------------------------------------------------- maps */
/* A map file (.tvmz) holds layers, each a tile map with its own sheet,
 * objects placed on the map and string properties of the map, of each layer
 * and of each object. The records are read directly; every string belongs to
 * the map and lives until tv_map_unload. Tile values use the low 12 bits as
 * the tile number (0 and 4095 are not drawn); the upper bits are free (the
 * game keeps collision flags 0x10000-0x80000 there). */

/* One (key, value) pair. A property list is a run of pairs ended by a pair
 * whose key is null; the lists of a map are runs of its reference table. */
typedef struct PropertyList {
    const char *key;
    const char *value;
} PropertyList;

typedef struct MapLayer {
    Tilemap *tilemap;               /* owned */
    Tilesheet *tilesheet;           /* one reference owned */
    PropertyList *properties;
    int32_t offset_x, offset_y;     /* pixels added to the map camera (isometric: offset_x is the row height) */
    int32_t tile_width, tile_height; /* the tile size the sheet was loaded with */
    PropertyList **reference_list;  /* optional extra lists (owned array); null when the file has none */
    int32_t reference_count;
} MapLayer;

typedef struct MapObject {
    int32_t x, y; /* tiles of layer 0 */
    int32_t layer;
    PropertyList *properties;
} MapObject;

struct Map {
    MapLayer *layers; /* in file order, drawn in that order */
    uint32_t layer_count;
    MapObject *objects;
    uint32_t object_count;
    PropertyList *properties;      /* the map's own */
    char *string_table;            /* owned: every key and value */
    uint32_t string_table_size;    /* bytes */
    PropertyList *reference_table; /* owned: every property list is a run of it */
    uint32_t reference_table_size; /* pairs */
    int32_t camera_x, camera_y;    /* the last tv_map_camera_move */
    int32_t isometric;             /* 1 for an isometric map file */
};

/* Loads a map file with its layers' sheets and tile maps; null on failure. */
TVAPI Map *tv_map_load(const char *path);
/* As tv_map_load; a tile width or height above 0 replaces every layer's (isometric rows keep their share). */
TVAPI Map *tv_map_load_override(const char *path, int32_t tile_w, int32_t tile_h);
/* Reads a map file's properties, objects and layer records without its
 * pictures (no sheets, no tile maps: those fields stay null), for listing
 * maps and the files they name without a display; null on failure. Freed
 * by tv_map_unload. */
TVAPI Map *tv_map_load_info(const char *path);
/* Frees the map, its tile maps, sheet references and tables; 0. */
TVAPI int32_t tv_map_unload(Map *map);
/* Moves every layer's tile map camera to (x, y) plus the layer's offset. */
TVAPI void tv_map_camera_move(Map *map, int32_t x, int32_t y);
/* Value of the first pair whose key equals key, else the static text "NO SUCH KEY". */
TVAPI const char *tv_map_prop(PropertyList *list, const char *key);
/* "LAYER OUT OF BOUND" unless layer < layer count (unsigned), else tv_map_prop of the layer's list. */
TVAPI const char *tv_map_layer_prop(Map *map, int32_t layer, const char *key);

/* -------------------------------------------------------------- tile maps */
/* A grid of 32-bit tile values drawn with one sheet behind a camera. The
 * tile number is value & mask; it is drawn when it is inside the sheet and,
 * with a non-zero invisible divisor, not a multiple of it. width, height and
 * data are read and written directly; after changing values call
 * tv_tilemap_recalc. The sheet and attached sprites are borrowed. */
struct TileRenderer;
struct Tilemap {
    int32_t width, height;         /* tiles */
    uint32_t *data;                /* width x height values, rows from the top */
    struct TileRenderer *renderer; /* private */
};

/* Orthogonal map of width x height zero values, camera at (0, 0); null on failure. */
TVAPI Tilemap *tv_tilemap_new(uint32_t divisor, Tilesheet *sheet, uint32_t mask, int32_t width, int32_t height);
/* Isometric map whose rows are row_h pixels apart (orthogonal when row_h is 0); null on failure. */
TVAPI Tilemap *tv_tilemap_isom_new(uint32_t divisor, Tilesheet *sheet, uint32_t mask, int32_t width, int32_t height,
                                   int32_t row_h);
/* Orthogonal map of an image's size, each pixel's high nibbles (r | g<<4 | b<<8 | a<<12) as its value; null on failure. */
TVAPI Tilemap *tv_tilemap_load(const char *path, uint32_t divisor, Tilesheet *sheet, uint32_t mask);
/* As tv_tilemap_load, isometric when row_h is not 0. */
TVAPI Tilemap *tv_tilemap_isom_load(const char *path, uint32_t divisor, Tilesheet *sheet, uint32_t mask,
                                    int32_t row_h);
/* Rebuilds the visible tiles after values changed. */
TVAPI void tv_tilemap_recalc(Tilemap *map);
/* Shows world pixel (x, y) at the window's top-left corner. */
TVAPI void tv_tilemap_camera_move(Tilemap *map, int32_t x, int32_t y);
/* Draws the map and its attached sprites (ordered by y); the render offset is put back afterwards. */
TVAPI void tv_tilemap_draw(Tilemap *map);
/* Attaches a sprite drawn with the map; its index, or -1. */
TVAPI int32_t tv_tilemap_sprite_add(Tilemap *map, Sprite *sprite);
/* Detaches a sprite (the last one takes its slot); its former index, or -1 when not attached. */
TVAPI int32_t tv_tilemap_sprite_delete(Tilemap *map, Sprite *sprite);
/* Frees the map (not its sheet or sprites); 0. */
TVAPI int32_t tv_tilemap_free(Tilemap *map);
/* Column and row of the tile under world pixel (x, y); outputs may be null. */
TVAPI void tv_tilemap_screen_to_iso(Tilemap *map, int32_t x, int32_t y, int32_t *column, int32_t *row);
/* World pixel of a tile (orthogonal: the middle of its top edge); outputs may be null. */
TVAPI void tv_tilemap_iso_to_screen(Tilemap *map, int32_t column, int32_t row, int32_t *x, int32_t *y);

/* ------------------------------------------------------------------ files */
/* Opens a file through the search order (write dir, current dir, archives, data dir); null on failure. */
TVAPI File *tv_file_open(const char *path, const char *mode);
/* Closes and frees a file; 0. */
TVAPI int32_t tv_file_close(File *f);
/* Reads up to n bytes, never past the end of the file or member; the clamped count. */
TVAPI int32_t tv_file_read(void *buffer, int32_t n, File *f);
/* Reads count big-endian 32-bit words into host order; words read. */
TVAPI int32_t tv_file_read_ints(void *buffer, int32_t count, File *f);
/* Writes n bytes; bytes written. */
TVAPI int32_t tv_file_write(const void *buffer, int32_t n, File *f);
/* Writes count words big-endian (the buffer is unchanged afterwards); words written. */
TVAPI int32_t tv_file_write_ints(void *buffer, int32_t count, File *f);
/* Reads one line (newline kept) into buffer of size n; the text's length. */
TVAPI int32_t tv_file_gets(char *buffer, int32_t n, File *f);
/* As tv_file_gets with one trailing newline removed; the length before removal. */
TVAPI int32_t tv_file_getln(char *buffer, int32_t n, File *f);
/* Skips spaces and tabs. */
TVAPI void tv_file_whitespace_skip(File *f);
/* Position within the file or member. */
TVAPI int64_t tv_file_tell(File *f);
/* Moves the position (whence 0 start, 1 current, 2 end); 0, or -1 when refused. */
TVAPI int32_t tv_file_seek(File *f, int64_t offset, int32_t whence);
/* 1 at the end of the file or member, else 0. */
TVAPI int32_t tv_file_eof(File *f);
/* New path of the running executable (caller frees), or null. */
TVAPI char *tv_fs_exec_path(void);
/* Cuts a file opened with "w+" or "w+b" to size bytes and moves there. */
TVAPI void tv_file_size_set(File *f, int64_t size);
/* Creates one directory level inside the write directory; 0 on success, nonzero on failure. */
TVAPI int32_t tv_directory_create(const char *name);

/* One name found by tv_file_list; the list runs through next. */
typedef struct FileListEntry {
    char *name;
    unsigned int directory : 1;
    unsigned int file : 1;
    unsigned int writeable : 1;  /* found in the write directory */
    unsigned int in_archive : 1; /* found in a mounted archive */
    struct FileListEntry *next;
} FileListEntry;

/* Lists path in every mount, then selection 1: data and current dir, 2: write dir; null when empty. */
TVAPI FileListEntry *tv_file_list(const char *path, int32_t selection, int32_t *count);
/* Frees a whole list from tv_file_list; 0. */
TVAPI int32_t tv_file_list_free(FileListEntry *list);

/* Mounts a TVI archive (alone or appended to a file), searched newest first; 0 or -1. */
TVAPI int32_t tv_fs_mount(const char *path);
/* Unmounts the newest mount of the archive opened under this path. */
TVAPI void tv_fs_unmount(const char *path);
/* Mounts an archive appended to the running executable; 0 or -1. */
TVAPI int32_t tv_fs_mount_self(void);
/* Unmounts the running executable's archive. */
TVAPI void tv_fs_unmount_self(void);

typedef struct TviWriter TviWriter;
/* Starts a TVI archive of n members at the file's position (null file: counts only); null on failure. */
TVAPI TviWriter *tv_file_tvi_write(File *f, uint32_t n);
/* Adds a member (name cut to 127 bytes); 1, or 0 when refused (null argument, more than n). */
TVAPI int32_t tv_file_tvi_write_file(TviWriter *w, const char *name, const void *data, uint32_t length);
/* Writes the trailer and frees the writer; the file stays open; 0. */
TVAPI int32_t tv_file_tvi_write_end(TviWriter *w);

/* Writes the data as one bare bzip2 stream at the file's position; 0 or -1. */
TVAPI int32_t tv_file_write_compressed(File *f, const void *data, int32_t length);
/* Decodes one bzip2 stream at the file's position; 0 when it ended within length bytes, else -1. */
TVAPI int32_t tv_file_read_compressed(File *f, void *buffer, int32_t length);
/* Compresses into a new blob (big-endian length + bzip2; caller frees); its length or -1. */
TVAPI int32_t tv_util_compress(const void *data, int32_t length, void **out);
/* Expands a blob into a new buffer (caller frees); its length or -1. */
TVAPI int32_t tv_util_decompress(const void *blob, int32_t length, void **out);

/* --------------------------------------------------------- collision boxes */
/* A box set holds rectangles (x, y, w, h; half-open, so touching boxes do not
 * overlap) under integer keys. Keys count up from the initial capacity, or are
 * the slot's id once index keys are on (0, 1, 2 ... in a fresh set). */

/* New set of capacity free slots (grows by one slot when full); null on failure. */
TVAPI BBoxSet *tv_bbox_new(uint32_t capacity);
/* Frees the set; null. */
TVAPI BBoxSet *tv_bbox_free(BBoxSet *set);
/* Nonzero: order and search by y; zero: by x, then y. */
TVAPI void tv_bbox_sortmode(BBoxSet *set, int32_t flag);
/* Boxes added from now on take their slot's id as key. */
TVAPI void tv_bbox_set_indexkey(BBoxSet *set);
/* Adds a box; its key, or -1. */
TVAPI int32_t tv_bbox_add(BBoxSet *set, int32_t x, int32_t y, int32_t w, int32_t h);
/* Removes the box with this key (unknown keys are ignored). */
TVAPI void tv_bbox_delete(BBoxSet *set, int32_t key);
/* Moves a box, keeping its size. */
TVAPI void tv_bbox_move(BBoxSet *set, int32_t key, int32_t x, int32_t y);
/* Resizes a box, keeping its position. */
TVAPI void tv_bbox_resize(BBoxSet *set, int32_t key, int32_t w, int32_t h);
/* Removes every box; keys count from the capacity again. */
TVAPI void tv_bbox_clear(BBoxSet *set);
/* Writes the keys of up to maximum boxes overlapping the rectangle, in the set's order; their number. */
TVAPI int32_t tv_bbox_test(BBoxSet *set, int32_t x, int32_t y, int32_t w, int32_t h, int32_t *out, int32_t maximum);

/* ------------------------------------------------------------------ audio */
/* Output: 44100 Hz, 16-bit, stereo. Volumes: 128 is unity. Keys name playbacks
 * (0 and up, never reused); -1 is no playback. */

/* Sample source of a callback sound: fills buffer with up to bytes bytes of
 * 16-bit samples (interleaved when stereo) from byte position on; returns the
 * bytes written (0 ends the playback). Runs on the audio thread. */
typedef int32_t (*TV_SOUND_CALLBACK)(void *buffer, int32_t bytes, int32_t position, void *user_data);

/* Ogg Vorbis sound (channels 1 or 2); stream 1 decodes while playing, else at load; null on failure. */
TVAPI Sound *tv_sound_streamed_load(const char *name, int32_t stream, int32_t channels);
/* Tracker module (channels 1 or 2); stream 1 renders while playing, else at load; null on failure. */
TVAPI Sound *tv_sound_tracked_load(const char *name, int32_t stream, int32_t channels);
/* Sound whose samples come from callback (channels 1 or 2); null on failure. */
TVAPI Sound *tv_sound_callback_load(TV_SOUND_CALLBACK callback, void *user_data, int32_t channels);
/* Releases a loaded sound; playbacks still running keep what they use until they end.
 * A handle that is no longer loaded (one unloaded already) is ignored. */
TVAPI void tv_sound_unload(Sound *sound);
/* Plays on the first free channel (channel and flags are ignored); the key, or -1. */
TVAPI int32_t tv_sound_play(Sound *sound, int32_t channel, int32_t left, int32_t right, int32_t flags);
/* Stops the playback with this key (nothing when it has ended). */
TVAPI void tv_sound_stop(int32_t key);
/* Stops every playback. */
TVAPI void tv_sound_stop_all(void);
/* 0 while the key is playing, -1 otherwise. */
TVAPI int32_t tv_sound_playback_status(int32_t key);
/* New volumes for a playing key, from the next device buffer on. */
TVAPI void tv_sound_playback_volume_set(int32_t key, int32_t left, int32_t right);
/* Master volume, clamped to 0-128. */
TVAPI void tv_sound_master_volume(int32_t volume);
/* Turns the output compressor on (the default). */
TVAPI void tv_sound_compression_enable(void);
/* Turns the output compressor off: sums beyond 16 bits wrap. */
TVAPI void tv_sound_compression_disable(void);
/* Replaces the mixer as the device's fill callback; null puts the mixer back. */
TVAPI void tv_sound_mix_callback_set(TPW_SOUND_CALLBACK callback);

#ifdef __cplusplus
}
#endif
#endif
