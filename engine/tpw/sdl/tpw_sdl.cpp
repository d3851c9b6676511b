/*
 * tpw_sdl.cpp - the platform layer on SDL 1.2 (Linux), with ALSA for
 * audio capture.
 *
 * Events: tpw_event_pump translates SDL's events into TPW_EVENT records and
 * appends them to the shared event ring (tpw_common.cpp).
 *
 * Audio: SDL calls a trampoline on its audio thread, which calls whichever
 * fill callback is current; swapping the callback is a single pointer store.
 *
 * Capture: opened on demand, tried on four device/channel combinations; its
 * handler runs in signal context and only reads and forwards frames.
 */
#include "tpw_common.h"

#include <SDL/SDL.h>
#include <alsa/asoundlib.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null until tpw_window_open succeeds, and null again if a later open fails. SDL owns the surface,
// so nothing here frees it.
SDL_Surface *g_surface = nullptr;
SDL_Surface *g_icon = nullptr;
TPW_SOUND_SPEC g_sound_request;
// Atomic because the engine stores it while SDL's audio thread loads it. The release store paired
// with the acquire load makes data written before a swap visible to the new callback.
std::atomic<TPW_SOUND_CALLBACK> g_sound_cb{nullptr};

// Capture state shared by tpw_capture_open and the signal handler. A non-null pcm marks the device
// as open.
struct Capture {
    snd_pcm_t *pcm = nullptr;
    snd_async_handler_t *handler = nullptr;
    TPW_CAPTURE_CALLBACK cb = nullptr;
    void *user = nullptr;
    int32_t channels = 0;
};
Capture g_capture;

// len counts bytes, not samples. With no callback set the buffer is zeroed, which is silence in
// both signed formats tpw_sound_open can ask for.
void audioTrampoline(void *user, Uint8 *stream, int len)
{
    // Loaded once into a local, so a swap to null between the test and the call cannot matter.
    TPW_SOUND_CALLBACK cb = g_sound_cb.load(std::memory_order_acquire);
    if (cb)
        cb(user, (int16_t *)stream, len);
    else
        memset(stream, 0, (size_t)len);
}

} // namespace

int32_t tpw_init(void)
{
    if (!tpwEventQueueInit())
        return 0;
    /* The engine needs an OpenGL window, which SDL 1.2 gives on Linux only
     * through X11. Without a display SDL would otherwise fall back to its
     * text-mode drivers (libcaca, aalib), which take over the terminal and
     * leave it garbled when start-up then fails. A driver the user chose
     * explicitly is kept. */
    setenv("SDL_VIDEODRIVER", "x11", 0);
    SDL_Init(0xFFFF);
    return 1;
}

void tpw_quit(void) { SDL_Quit(); }

void tpw_event_pump(void)
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Zeroed for each event, so fields that an event type does not use reach the engine as 0.
        TPW_EVENT r = {0, 0, 0, 0};
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            r.type = e.type == SDL_KEYDOWN ? TPW_EVENT_KEYDOWN : TPW_EVENT_KEYUP;
            r.value1 = (int32_t)e.key.keysym.sym;
            // SDL 1.2 fills in the character only on key-down and only while tpw_unicode_enable is
            // on; otherwise this is 0.
            r.value2 = (int32_t)(uint16_t)e.key.keysym.unicode;
            break;
        case SDL_MOUSEMOTION:
            r.type = TPW_EVENT_MOUSEMOVE;
            r.value1 = (int32_t)(uint16_t)e.motion.x;
            r.value2 = (int32_t)(uint16_t)e.motion.y;
            break;
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEBUTTONDOWN:
            r.type = e.type == SDL_MOUSEBUTTONUP ? TPW_EVENT_MOUSEUP : TPW_EVENT_MOUSEDOWN;
            // SDL 1.2 reports wheel steps as buttons 4 and 5, so the number passes through
            // unchanged.
            r.value3 = e.button.button;
            break;
        case SDL_JOYAXISMOTION:
            r.type = TPW_EVENT_JOYAXIS;
            r.value1 = e.jaxis.axis;
            r.value2 = (int32_t)e.jaxis.value;
            r.value3 = e.jaxis.which;
            break;
        case SDL_ACTIVEEVENT:
            r.type = TPW_EVENT_ACTIVE;
            r.value1 = e.active.gain;
            break;
        case SDL_QUIT:
            r.type = TPW_EVENT_QUIT;
            break;
        default:
            // Continues the while loop, not the switch, and so skips the push. A plain break would
            // queue an all-zero record, which reads as TPW_EVENT_KEYDOWN with key 0.
            continue;
        }
        // The result is ignored: when the ring is full the record is lost, but the loop still
        // drains SDL's own queue.
        tpw_event_push(&r);
    }
}

int32_t tpw_key_modifiers(void) { return (int32_t)SDL_GetModState(); }

const char *tpw_key_name(int32_t key) { return SDL_GetKeyName((SDLKey)key); }

void tpw_unicode_enable(int32_t flag) { SDL_EnableUNICODE(flag); }

void tpw_input_grab(int32_t mode)
{
    if (mode == 0)
        SDL_WM_GrabInput(SDL_GRAB_ON);
    else if (mode == 1)
        SDL_WM_GrabInput(SDL_GRAB_OFF);
}

void tpw_cursor_show(int32_t flag) { SDL_ShowCursor(flag); }

int32_t tpw_joystick_count(void) { return SDL_NumJoysticks(); }

const char *tpw_joystick_name(int32_t index) { return SDL_JoystickName(index); }

void *tpw_joystick_open(int32_t index) { return SDL_JoystickOpen(index); }

void tpw_joystick_events(int32_t flag) { SDL_JoystickEventState(flag == 1 ? SDL_ENABLE : SDL_IGNORE); }

int32_t tpw_window_open(const char *caption, int32_t width, int32_t height, int32_t fullscreen, int32_t bpp)
{
    SDL_WM_SetCaption(caption, caption);
    Uint32 flags = SDL_OPENGL | (fullscreen ? SDL_FULLSCREEN : 0);
    g_surface = SDL_SetVideoMode(width, height, bpp, flags);
    return g_surface != nullptr;
}

const char *tpw_window_error(void) { return SDL_GetError(); }

// Reads the flags of the surface SDL returned, not the mode that was requested.
int32_t tpw_window_fullscreen(void) { return g_surface && (g_surface->flags & SDL_FULLSCREEN) ? 1 : 0; }

void tpw_swap_buffers(void) { SDL_GL_SwapBuffers(); }

int32_t tpw_icon_set(const uint8_t *rgba, int32_t width, int32_t height)
{
    /* SDL_WM_SetIcon needs the video subsystem (no display: none, and SDL
     * would follow a null device); the window then fails to open anyway. */
    if (!rgba || width <= 0 || height <= 0 || !SDL_WasInit(SDL_INIT_VIDEO))
        return 1;
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0x000000FF, 0x0000FF00, 0x00FF0000,
                                          0xFF000000);
    if (!s)
        return 1;
    SDL_LockSurface(s);
    for (int32_t y = 0; y < height; y++)
        memcpy((uint8_t *)s->pixels + (size_t)y * s->pitch, rgba + (size_t)y * width * 4, (size_t)width * 4);
    SDL_UnlockSurface(s);
    SDL_WM_SetIcon(s, nullptr);
    if (g_icon)
        SDL_FreeSurface(g_icon);
    g_icon = s; /* kept for the life of the process */
    return 1;
}

TPW_VIDEOMODE **tpw_videomodes(void)
{
    // The cast works only while TPW_VIDEOMODE keeps SDL_Rect's layout. SDL owns the list, so
    // callers must not free it; null and -1 pass straight through.
    return (TPW_VIDEOMODE **)SDL_ListModes(nullptr, SDL_FULLSCREEN | SDL_HWSURFACE);
}

uint32_t tpw_ticks(void) { return SDL_GetTicks(); }

void tpw_delay(uint32_t ms) { SDL_Delay(ms); }

int32_t tpw_sound_open(const TPW_SOUND_SPEC *request)
{
    g_sound_request = *request;
    g_sound_cb.store(request->callback, std::memory_order_release);
    SDL_AudioSpec want;
    memset(&want, 0, sizeof want);
    want.freq = request->frequency;
    want.format = request->format == 1 ? AUDIO_S8 : AUDIO_S16LSB;
    want.channels = (Uint8)request->channels;
    want.samples = (Uint16)request->samples;
    want.callback = audioTrampoline;
    // Fixed when the device opens: tpw_sound_callback_set swaps only the function, so a new
    // callback receives the same user data.
    want.userdata = request->user_data;
    // With no obtained spec, SDL converts to the hardware's format itself, so the callback can
    // rely on the requested one. The device starts paused until tpw_sound_pause(0).
    return SDL_OpenAudio(&want, nullptr);
}

void tpw_sound_callback_set(TPW_SOUND_CALLBACK cb) { g_sound_cb.store(cb, std::memory_order_release); }

void tpw_sound_pause(int32_t mode)
{
    if (mode == 0 || mode == 1)
        SDL_PauseAudio(mode);
}

/* ------------------------------------------------------------- capture */

static void captureHandler(snd_async_handler_t *)
{
    Capture &c = g_capture;
    int16_t buf[512]; /* 1024 bytes: 256 stereo frames */
    snd_pcm_sframes_t avail;
    // Drains everything that is ready, in chunks of at most 256 frames: 600 waiting frames are
    // read as 256, 256 and 88. A negative error code also ends the loop.
    while (c.pcm && (avail = snd_pcm_avail_update(c.pcm)) > 0) {
        snd_pcm_uframes_t want = 256;
        if ((snd_pcm_uframes_t)avail < want)
            want = (snd_pcm_uframes_t)avail;
        snd_pcm_sframes_t got = snd_pcm_readi(c.pcm, buf, want);
        if (got <= 0)
            break;
        if (c.cb)
            c.cb(c.channels, buf, (int32_t)got, c.user);
    }
}

// Makes one attempt with one device and channel count. Any failure jumps to the shared exit, which
// undoes the partial set-up so the next attempt can start over.
static bool captureTry(const char *device, int32_t channels)
{
    Capture &c = g_capture;
    snd_pcm_hw_params_t *hw = nullptr;
    // Names the operation in progress, so the single message at fail can say which one went wrong.
    const char *step = "Unable to open audio device";
    unsigned int rate = 44100;
    // Non-blocking, so a read in the signal handler returns at once instead of stalling the
    // interrupted thread.
    int err = snd_pcm_open(&c.pcm, device, SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0) {
        c.pcm = nullptr;
        goto fail;
    }
    step = "Unable to alloc audio hardware parameter structure";
    if ((err = snd_pcm_hw_params_malloc(&hw)) < 0)
        goto fail;
    step = "Unable to get default hardware parameters";
    if ((err = snd_pcm_hw_params_any(c.pcm, hw)) < 0)
        goto fail;
    step = "Unable to set capture access type";
    if ((err = snd_pcm_hw_params_set_access(c.pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        goto fail;
    step = "Unable to set capture sample format";
    if ((err = snd_pcm_hw_params_set_format(c.pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        goto fail;
    step = "Unable to set capture sample rate";
    if ((err = snd_pcm_hw_params_set_rate_near(c.pcm, hw, &rate, nullptr)) < 0)
        goto fail;
    step = "Unable to set capture sample channels";
    if ((err = snd_pcm_hw_params_set_channels(c.pcm, hw, (unsigned)channels)) < 0)
        goto fail;
    step = "Unable to apply capture hardware parameters";
    if ((err = snd_pcm_hw_params(c.pcm, hw)) < 0)
        goto fail;
    snd_pcm_hw_params_free(hw);
    // Cleared so that a later jump to fail does not free the structure twice.
    hw = nullptr;
    step = "Unable to prepare capture hardware for use";
    if ((err = snd_pcm_prepare(c.pcm)) < 0)
        goto fail;
    // Set before the handler is registered, since the handler passes it to the callback.
    c.channels = channels;
    step = "Unable to register capture handler";
    if ((err = snd_async_add_pcm_handler(&c.handler, c.pcm, captureHandler, nullptr)) < 0)
        goto fail;
    step = "Unable to start capture";
    if ((err = snd_pcm_start(c.pcm)) < 0)
        goto fail;
    return true;
fail:
    fprintf(stderr, "Capture hardware failed to open: %s: %s\n", step, snd_strerror(err));
    if (hw)
        snd_pcm_hw_params_free(hw);
    if (c.pcm)
        snd_pcm_close(c.pcm);
    c.pcm = nullptr;
    c.handler = nullptr;
    return false;
}

int32_t tpw_capture_open(TPW_CAPTURE_CALLBACK cb, void *user_data)
{
    // Stored before the open check, so a call while capture is running redirects it to the new
    // callback. On a first open they are in place before the handler can run.
    g_capture.cb = cb;
    g_capture.user = user_data;
    if (g_capture.pcm)
        return 1;
    static const struct { const char *dev; int32_t ch; } attempts[] = {
        {"default:0", 2}, {"default:0", 1}, {"hw:0,0", 2}, {"hw:0,0", 1}};
    // Stereo is tried before mono on each device, and the first success wins. Each failed attempt
    // prints its own line to stderr.
    for (const auto &a : attempts)
        if (captureTry(a.dev, a.ch))
            return 1;
    return 0;
}

/* ------------------------------------------------ threads and locking */

void *tpw_mutex_new(void) { return SDL_CreateMutex(); }

void tpw_mutex_lock(void *m)
{
    if (m)
        SDL_mutexP((SDL_mutex *)m);
}

void tpw_mutex_unlock(void *m)
{
    if (m)
        SDL_mutexV((SDL_mutex *)m);
}

void *tpw_thread_new(TPW_THREAD_FUNC fn, void *arg) { return SDL_CreateThread(fn, arg); }

// Does nothing, so the caller keeps running after it and must return from its thread function to
// end the thread.
void tpw_thread_exit(int32_t) {}

void tpw_thread_kill(void *thread)
{
    if (thread)
        SDL_KillThread((SDL_Thread *)thread);
}

void tpw_thread_kill_self(int32_t code) { exit(code); }

// A negative count is raised to 0, because the unsigned cast would turn -1 into 4294967295.
void *tpw_semaphore_new(int32_t initial) { return SDL_CreateSemaphore((Uint32)(initial < 0 ? 0 : initial)); }

void tpw_semaphore_wait(void *sem)
{
    if (sem)
        SDL_SemWait((SDL_sem *)sem);
}

void tpw_semaphore_add(void *sem, int32_t n)
{
    if (!sem)
        return;
    // SDL posts one unit at a time, so waiters may wake before the loop ends. Zero or negative n
    // posts nothing.
    for (int32_t i = 0; i < n; i++)
        SDL_SemPost((SDL_sem *)sem);
}

// No thread may still be waiting on the semaphore when it is destroyed.
void tpw_semaphore_delete(void *sem)
{
    if (sem)
        SDL_DestroySemaphore((SDL_sem *)sem);
}
