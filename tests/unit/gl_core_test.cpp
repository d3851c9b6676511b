// Engine start-up with a real window (Xvfb, Mesa) and the frame clock:
// the platform record before and after the window opens, full screen, the
// 16 ms spacing of presents, the frames-per-second count and the frame time.
// Start-ups other than the main one run in death-test children, one engine
// per process.
#include "../helpers/test_engine.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <pthread.h>
#include <vector>

namespace {
struct DelayMark {
    uint32_t ticks;
};
std::vector<DelayMark> g_marks; // where each frame's pacing ended
DelayMark g_last_sleep{};       // end of the latest sleep
uint64_t g_slept_ms = 0;        // milliseconds asked of the platform
bool g_recording = false;
pthread_t g_main_thread = pthread_self();
int g_icon_calls = 0;
} // namespace

extern "C" {
void __real_tpw_delay(uint32_t ms);
void __real_tpw_swap_buffers(void);
int32_t __real_tpw_icon_set(const uint8_t *rgba, int32_t width, int32_t height);

/* A frame's pacing ends with its last sleep; the next present closes it. */
void __wrap_tpw_delay(uint32_t ms)
{
    __real_tpw_delay(ms);
    if (pthread_equal(pthread_self(), g_main_thread)) {
        g_last_sleep = {tpw_ticks()};
        g_slept_ms += ms;
    }
}

void __wrap_tpw_swap_buffers(void)
{
    if (g_recording && g_last_sleep.ticks)
        g_marks.push_back(g_last_sleep);
    g_last_sleep = {};
    __real_tpw_swap_buffers();
}

int32_t __wrap_tpw_icon_set(const uint8_t *rgba, int32_t width, int32_t height)
{
    g_icon_calls++;
    return __real_tpw_icon_set(rgba, width, height);
}
}

namespace {

const uint32_t kFlags = 0x100001;

/* The main process's engine: partial start-up, then the 640 x 480 window. */
struct MainWindow {
    TV_PLATFORM before{}, after{};
    int32_t rest = -2;
    uint32_t frame_time_before_loop = 99;
    EngineState *e = nullptr;
};

const MainWindow &mainWindow()
{
    static MainWindow w = [] {
        MainWindow m;
        test_engine_env();
        m.e = tv_init_partial("rbtest");
        if (!m.e)
            return m;
        m.before = tv_platform_get();
        m.rest = tv_init_rest("Torvid test", 640, 480, 0, nullptr);
        m.after = tv_platform_get();
        m.frame_time_before_loop = tv_last_frame_time();
        return m;
    }();
    return w;
}

void expectPlatform(const TV_PLATFORM &p, int32_t w, int32_t h, int32_t fs)
{
    EXPECT_EQ(p.flags, kFlags);
    EXPECT_EQ(p.screen_w, w);
    EXPECT_EQ(p.screen_h, h);
    EXPECT_EQ(p.fullscreen, fs);
}

TEST(GlCore, StartUpOpensTheWindowAndRecordsIt)
{
    const MainWindow &w = mainWindow();
    ASSERT_NE(w.e, nullptr);
    expectPlatform(w.before, 800, 480, 0);
    ASSERT_EQ(w.rest, 0);
    expectPlatform(w.after, 640, 480, 0);
    EXPECT_EQ(w.frame_time_before_loop, 0u);
    EXPECT_EQ(tv_fps(), 0);
    EXPECT_EQ(g_icon_calls, 0) << "no icon path, no icon";

    SDL_Surface *s = SDL_GetVideoSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 480);
    EXPECT_TRUE(s->flags & SDL_OPENGL);
    EXPECT_FALSE(s->flags & SDL_FULLSCREEN);
    char *title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    EXPECT_STREQ(title, "Torvid test");

    // The fixed OpenGL state every drawing module relies on.
    GLint vp[4], src, dst, mode;
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0] + vp[1], 0);
    EXPECT_EQ(vp[2], 640);
    EXPECT_EQ(vp[3], 480);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat proj[16], model[16], colour[4];
    glGetFloatv(GL_PROJECTION_MATRIX, proj);
    glGetFloatv(GL_MODELVIEW_MATRIX, model);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(proj[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(model[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0f);
}

TEST(GlCore, FrameClockPacingAndFrameCount)
{
    EngineState *e = mainWindow().e;
    ASSERT_NE(e, nullptr);
    const CoreState &c = e->core;

    // Run frames until the clock's second has changed twice. Until the first
    // change tv_fps is 0; at each change it becomes the number of frames
    // counted in the second that just ended.
    int32_t second = c.current_second, counted = c.frames_this_second, changes = 0, last_fps = tv_fps();
    int frames = 0;
    uint64_t frame_time_sum = 0;
    g_marks.clear();
    g_recording = true;
    while (changes < 2 && frames < 400) {
        tv_loop();
        frames++;
        if (frames >= 2)
            frame_time_sum += tv_last_frame_time();
        if (c.current_second != second) {
            EXPECT_EQ(tv_fps(), counted) << "frame " << frames;
            last_fps = tv_fps();
            second = c.current_second;
            counted = 1;
            changes++;
        } else {
            counted++;
            EXPECT_EQ(tv_fps(), last_fps) << "frame " << frames;
        }
    }
    g_recording = false;
    g_marks.push_back(g_last_sleep);
    EXPECT_EQ(changes, 2);
    EXPECT_GT(last_fps, 0);

    // Every present ends at least 16 ms after the previous one on the
    // engine's clock.
    ASSERT_GE((int)g_marks.size(), frames);
    for (size_t i = 1; i < g_marks.size(); i++)
        EXPECT_GE(g_marks[i].ticks - g_marks[i - 1].ticks, 16u) << "present " << i;
    // The frame times from the second frame on add up to at least the pacing.
    EXPECT_GE(frame_time_sum, 16u * (uint64_t)(frames - 2));
}

TEST(GlCore, ClockSteppingBackCostsOneFrameNotAStall)
{
    EngineState *e = mainWindow().e;
    ASSERT_NE(e, nullptr);
    // SDL's clock follows the wall clock; make it look as if it went back a minute.
    e->video.frame_mark = tpw_ticks() + 60000;
    g_slept_ms = 0;
    tv_loop();
    EXPECT_LE(g_slept_ms, 16u);
    EXPECT_LE(e->video.frame_mark, tpw_ticks());
    g_slept_ms = 0;
    tv_loop(); // and the next frame is paced normally again
    EXPECT_LE(g_slept_ms, 16u);
}

TEST(GlCore, PresentClearsTheNextFrame)
{
    ASSERT_NE(mainWindow().e, nullptr);
    tv_render_clearcolor_set(127, 64, 3);
    tv_loop();
    tv_loop(); // the first frame after the colour change is cleared to it
    unsigned char px[4] = {};
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 127);
    EXPECT_EQ(px[1], 64);
    EXPECT_EQ(px[2], 3);
}

TEST(GlCore, VideoModesAreNullOrATerminatedList)
{
    ASSERT_NE(mainWindow().e, nullptr);
    TPW_VIDEOMODE **modes = tv_videomode_get();
    if (!modes)
        return;
    int n = 0;
    for (; modes[n] && n < 1000; n++) {
        EXPECT_EQ(modes[n]->x, 0);
        EXPECT_EQ(modes[n]->y, 0);
        EXPECT_GT(modes[n]->w, 0);
        EXPECT_GT(modes[n]->h, 0);
    }
    EXPECT_LT(n, 1000);
}

/* Child of a death test: a fresh start-up; exits 0 when it checks out. */
void startUpChild(bool whole, int32_t w, int32_t h, int32_t fs)
{
    test_engine_env();
    EngineState *e = whole ? tv_init("Torvid test", "rbtest", nullptr)
                           : tv_init_custom("Torvid test", w, h, fs, "rbtest", nullptr);
    if (!e) {
        fprintf(stderr, "start-up failed\n");
        exit(1);
    }
    TV_PLATFORM p = tv_platform_get();
    SDL_Surface *s = SDL_GetVideoSurface();
    bool full = s && (s->flags & SDL_FULLSCREEN);
    if (p.flags != kFlags || p.screen_w != w || p.screen_h != h || p.fullscreen != fs || !s || s->w != w ||
        s->h != h || full != (fs != 0)) {
        fprintf(stderr, "platform %x %d x %d fs %d; surface %d x %d full %d\n", p.flags, p.screen_w, p.screen_h,
                p.fullscreen, s ? s->w : -1, s ? s->h : -1, (int)full);
        exit(1);
    }
    tv_loop();
    exit(0);
}

TEST(GlCoreStartUps, WindowSizesAndFullScreen)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startUpChild(true, 800, 480, 0), testing::ExitedWithCode(0), "") << "tv_init";
    EXPECT_EXIT(startUpChild(false, 640, 480, 1), testing::ExitedWithCode(0), "") << "full screen";
    EXPECT_EXIT(startUpChild(false, 640, 480, 2), testing::ExitedWithCode(0), "") << "any non-zero flag";
}

} // namespace
