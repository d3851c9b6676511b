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
    int32_t fullscreen; /* 0 until the window opens, then its flag */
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
/* (tilesheet section: tilesheets, animation) */

/* ------------------------------------------------------ render primitives */
/* (primitives section: tile, rect, line, circle, point buffers) */

/* ---------------------------------------------------------- fonts and text */
/* (font section) */

/* ---------------------------------------------------------------- sprites */
/* (sprite section) */

/* ------------------------------------------------------------------- maps */
/* (map section) */

/* -------------------------------------------------------------- tile maps */
/* (tilemap section) */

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
/* (file section: virtual file system, archives, compression) */

/* --------------------------------------------------------- collision boxes */
/* (bbox section) */

/* ------------------------------------------------------------------ audio */
/* (audio section) */

#ifdef __cplusplus
}
#endif
#endif
