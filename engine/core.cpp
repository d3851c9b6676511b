/*
 * core.cpp - engine start-up, the frame loop, the frame clock and tv_quit.
 *
 * Start-up order matters: platform, utilities, input, mixer (audio plays
 * from here on, before any window), connection list, file system, and only
 * then - in tv_init_rest - the window with its OpenGL context. The
 * application then alternates drawing and tv_loop until tv_quit.
 */
#include "engine.h"

#include <cstdio>
#include <cstdlib>
#include <new>

EngineState *tv_engine = nullptr;

static void coreClockReset(CoreState &c)
{
    uint32_t now = tpw_ticks();
    c.last_frame_ticks = c.prev_frame_ticks = now;
    c.current_second = (int32_t)(now / 1000);
}

EngineState *tv_init_partial(const char *dir_name)
{
    EngineState *e = new (std::nothrow) EngineState();
    if (!e) {
        fprintf(stderr, "libTorvid: Error: Unable to malloc(%i)\n", (int)sizeof(EngineState));
        return nullptr;
    }
    tv_engine = e;
    tpw_init();
    e->core.platform = TV_PLATFORM{TV_BUILD_FLAGS, 800, 480, 0};
    e->core.frames_this_second = 0;
    e->core.fps = 0;
    coreClockReset(e->core);
    /* The OpenGL colour follows once a context exists (videoInit). */
    e->video.tint_r = e->video.tint_g = e->video.tint_b = e->video.tint_a = 1.0f;
    sineTableInit();
    if (inputInit() < 0 || mixerInit() < 0 || sock_init() < 0) {
        delete e;
        tv_engine = nullptr;
        return nullptr;
    }
    if (fsInit(dir_name) < 0)
        return nullptr;
    return e;
}

int32_t tv_init_rest(const char *title, int32_t width, int32_t height, int32_t fullscreen, const char *icon)
{
    if (!tv_engine)
        return -1;
    videoIconLoad(icon);
    renderInit();
    tpw_cursor_show(0);
    coreClockReset(tv_engine->core);
    int32_t r = videoInit(title, width, height, fullscreen);
    TV_PLATFORM &p = tv_engine->core.platform;
    p.flags = TV_BUILD_FLAGS;
    if (r >= 0) {
        p.screen_w = tv_engine->video.width;
        p.screen_h = tv_engine->video.height;
    }
    return r;
}

EngineState *tv_init(const char *title, const char *dir_name, const char *icon)
{
    EngineState *e = tv_init_partial(dir_name);
    if (!e)
        return nullptr;
    e->core.platform = TV_PLATFORM{TV_BUILD_FLAGS, 800, 480, 0};
    return tv_init_rest(title, 800, 480, 0, icon) >= 0 ? e : nullptr;
}

EngineState *tv_init_custom(const char *title, int32_t width, int32_t height, int32_t fullscreen,
                            const char *dir_name, const char *icon)
{
    EngineState *e = tv_init_partial(dir_name);
    if (!e)
        return nullptr;
    return tv_init_rest(title, width, height, fullscreen, icon) >= 0 ? e : nullptr;
}

void tv_loop(void)
{
    CoreState &c = tv_engine->core;
    int32_t s = (int32_t)(tpw_ticks() / 1000);
    if (s == c.current_second) {
        c.frames_this_second++;
    } else {
        c.fps = c.frames_this_second;
        c.current_second = s;
        c.frames_this_second = 1;
    }
    renderFadeDraw();
    renderTilesheetAnimateAll();
    videoSwap();
    inputPoll();
    c.prev_frame_ticks = c.last_frame_ticks;
    c.last_frame_ticks = tpw_ticks();
    sock_step();
}

void tv_shutdown(void)
{
    /* Once only: a process replaced by a new one may still quit through tv_quit. */
    static bool down = false;
    if (down)
        return;
    down = true;
    videoDestroy();
    tpw_quit();
}

void tv_quit(void)
{
    tv_shutdown();
    exit(0);
}

uint32_t tv_time_get(void) { return tpw_ticks(); }

int32_t tv_fps(void) { return tv_engine ? tv_engine->core.fps : 0; }

uint32_t tv_last_frame_time(void)
{
    return tv_engine ? tv_engine->core.last_frame_ticks - tv_engine->core.prev_frame_ticks : 0;
}

TV_PLATFORM tv_platform_get(void)
{
    if (!tv_engine)
        return TV_PLATFORM{TV_BUILD_FLAGS, 800, 480, 0};
    return tv_engine->core.platform;
}

const char *tv_platform_string(void)
{
#ifdef _WIN32
    return "win32-i386";
#else
    return "linux-x86_64";
#endif
}

TPW_VIDEOMODE **tv_videomode_get(void)
{
    TPW_VIDEOMODE **modes = tpw_videomodes();
    return modes == (TPW_VIDEOMODE **)-1 ? nullptr : modes;
}

EngineState *tv_get_debug_handle(void) { return tv_engine; }
