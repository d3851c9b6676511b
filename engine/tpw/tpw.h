/*
 * tpw.h - the platform contract.
 *
 * Every service the engine needs from the operating system is listed here,
 * with the result it gives on failure. Exactly one backend is compiled into
 * an executable: engine/tpw/sdl (Linux, SDL 1.2 + ALSA capture) or
 * engine/tpw/win32 (Windows). Nothing above this layer touches the window
 * system, the audio device, the clock or the system's threads.
 *
 * Threads: everything runs on the main thread except the audio fill callback
 * (called on the platform's audio thread), the capture callback (signal
 * context on Linux) and the thread/mutex/semaphore services, which are meant
 * for use across threads. Mutexes are re-entrant for the thread that holds
 * them.
 */
#ifndef TPW_H
#define TPW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event records handed to the engine's input pump. Key codes use the SDL 1.2
 * key numbering on every backend; mouse buttons 1 left, 2 middle, 3 right,
 * 4 wheel up, 5 wheel down. */
enum {
    TPW_EVENT_KEYDOWN = 0,   /* value1 key code, value2 character (0 if none) */
    TPW_EVENT_KEYUP = 1,     /* value1 key code, value2 character */
    TPW_EVENT_MOUSEMOVE = 2, /* value1 x, value2 y (window pixels) */
    TPW_EVENT_MOUSEUP = 3,   /* value3 button */
    TPW_EVENT_MOUSEDOWN = 4, /* value3 button */
    TPW_EVENT_JOYAXIS = 5,   /* value1 axis, value2 position, value3 joystick */
    TPW_EVENT_ACTIVE = 6,    /* value1 1 gained focus, 0 lost it */
    TPW_EVENT_QUIT = 7
};

typedef struct TPW_EVENT {
    int32_t type;
    int32_t value1;
    int32_t value2;
    int32_t value3;
} TPW_EVENT;

/* Capacity of the event ring; one slot stays free, so 511 records fit. */
#define TPW_EVENT_QUEUE_SIZE 512

/* Fill callback: (user data, buffer of 16-bit samples, length in bytes). */
typedef void (*TPW_SOUND_CALLBACK)(void *user_data, int16_t *buffer, int32_t bytes);

typedef struct TPW_SOUND_SPEC {
    int32_t frequency;  /* samples per second per channel */
    int32_t format;     /* 0 signed 16-bit native order, 1 8-bit */
    int32_t channels;   /* 1 or 2 */
    int32_t samples;    /* device buffer length in sample frames */
    TPW_SOUND_CALLBACK callback;
    void *user_data;
} TPW_SOUND_SPEC;

/* One full-screen mode; the layout of SDL 1.2's SDL_Rect. */
typedef struct TPW_VIDEOMODE {
    int16_t x, y;   /* always 0 */
    uint16_t w, h;
} TPW_VIDEOMODE;

/* Capture callback: (channels, interleaved 16-bit frames, frame count, user data). */
typedef void (*TPW_CAPTURE_CALLBACK)(int32_t channels, int16_t *frames, int32_t count, void *user_data);

typedef int (*TPW_THREAD_FUNC)(void *arg);

/* Brings the platform up; 1 on success, 0 when the event queue cannot be allocated. */
int32_t tpw_init(void);
/* Shuts the platform down (the caller exits right after). */
void tpw_quit(void);

/* Moves every pending window-system event into the queue (full queue: dropped). */
void tpw_event_pump(void);
/* Takes the oldest queued record; 1 if one was taken, 0 (out untouched) if empty. */
int32_t tpw_event_pop(TPW_EVENT *out);
/* Appends one record; 1 if stored, 0 if the queue was full or absent. */
int32_t tpw_event_push(const TPW_EVENT *ev);
/* The backend's modifier bits (SDL: SDLMod). */
int32_t tpw_key_modifiers(void);
/* Name of a key code; owned by the platform, never null. */
const char *tpw_key_name(int32_t key);
/* Non-zero: key events carry translated characters. */
void tpw_unicode_enable(int32_t flag);
/* 0 grabs the pointer and keyboard, 1 releases, anything else does nothing. */
void tpw_input_grab(int32_t mode);
/* 1 shows the pointer, 0 hides it. */
void tpw_cursor_show(int32_t flag);

/* Joysticks: count, name (platform-owned, may be null), open (null on failure). */
int32_t tpw_joystick_count(void);
const char *tpw_joystick_name(int32_t index);
void *tpw_joystick_open(int32_t index);
/* 1 enables joystick events, any other value disables them. */
void tpw_joystick_events(int32_t flag);

/* Opens the one window with a current OpenGL context; non-zero on success, 0 on failure. */
int32_t tpw_window_open(const char *caption, int32_t width, int32_t height, int32_t fullscreen, int32_t bpp);
/* 1 while the open window has the screen in a full-screen display mode, 0
 * for a window (also when full screen was asked for and refused) or none. */
int32_t tpw_window_fullscreen(void);
/* Why the last tpw_window_open failed, as the window system said it (owned
 * by the platform), or null when the backend printed its reason itself. */
const char *tpw_window_error(void);
/* Presents the back buffer. */
void tpw_swap_buffers(void);
/* Window icon from RGBA pixels (row by row, no padding); call before the window opens; 1. */
int32_t tpw_icon_set(const uint8_t *rgba, int32_t width, int32_t height);
/* Null-terminated list of full-screen modes, null, or (TPW_VIDEOMODE **)-1 for "any size". */
TPW_VIDEOMODE **tpw_videomodes(void);

/* Milliseconds since tpw_init. */
uint32_t tpw_ticks(void);
/* Sleeps the calling thread. */
void tpw_delay(uint32_t ms);

/* Opens the audio device; 0 or more on success, negative on failure. */
int32_t tpw_sound_open(const TPW_SOUND_SPEC *request);
/* Replaces the fill callback; takes effect from the next buffer. */
void tpw_sound_callback_set(TPW_SOUND_CALLBACK cb);
/* 0 plays, 1 pauses, anything else does nothing. */
void tpw_sound_pause(int32_t mode);
/* Opens audio capture (Linux only); non-zero when capture is open. */
int32_t tpw_capture_open(TPW_CAPTURE_CALLBACK cb, void *user_data);

/* Re-entrant mutexes (null on failure; null handles are ignored). */
void *tpw_mutex_new(void);
void tpw_mutex_lock(void *mutex);
void tpw_mutex_unlock(void *mutex);

/* Threads: new (null on failure), exit (the thread ends when its function
 * returns), kill another thread, end the whole process with a status. */
void *tpw_thread_new(TPW_THREAD_FUNC fn, void *arg);
void tpw_thread_exit(int32_t code);
void tpw_thread_kill(void *thread);
void tpw_thread_kill_self(int32_t code);

/* Counting semaphores: new (null on failure), wait (no time limit), add n, delete. */
void *tpw_semaphore_new(int32_t initial);
void tpw_semaphore_wait(void *sem);
void tpw_semaphore_add(void *sem, int32_t n);
void tpw_semaphore_delete(void *sem);

/* Smallest power of two >= v (0 and 1 give 1); 0 above 0x80000000. */
uint32_t tpw_util_next_pow2(uint32_t v);
/* Isometric conversions for tiles of tw x th; either output may be null. */
void tpw_util_screen_to_iso(int32_t x, int32_t y, int32_t tw, int32_t th, int32_t *i, int32_t *j);
void tpw_util_iso_to_screen(int32_t i, int32_t j, int32_t tw, int32_t th, int32_t *x, int32_t *y);

#ifdef __cplusplus
}
#endif
#endif
