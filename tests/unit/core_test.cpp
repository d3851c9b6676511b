// Engine start-up without a display: the platform record, the clock rules
// before the first frame, the failure of the window and tv_quit.
#include "../helpers/test_engine.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Checks how the engine starts, fails and quits when no window can be opened. The first two tests
// call it in the test process and read its platform record and captured stderr. The other two end
// the process they run in, so each case gets a child process, judged by exit status and stderr
// text. DISPLAY is removed before any of them, as the expected window failures rest on it.
class Core : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Each child starts the test binary afresh up to the death test, rather than carrying on
        // from a bare fork of a process that may have threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        unsetenv("DISPLAY"); // these tests are about life without a window
    }
};

TEST_F(Core, PartialStartUpGivesThePlatformRecordAndAStableHandle)
{
    EngineState *e = test_engine();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(tv_get_debug_handle(), e);
    EXPECT_EQ(tv_get_debug_handle(), tv_get_debug_handle());
    TV_PLATFORM p = tv_platform_get();
    EXPECT_EQ(p.flags, 0x100001u);
    EXPECT_EQ(p.screen_w, 800);
    EXPECT_EQ(p.screen_h, 480);
    EXPECT_EQ(p.fullscreen, 0);
    EXPECT_STREQ(tv_platform_string(), "linux-x86_64");
    EXPECT_EQ(tv_last_frame_time(), 0u);
    EXPECT_EQ(tv_fps(), 0);
    // Two tick readings bracket the engine's clock, so the check needs no exact time.
    uint32_t a = tpw_ticks(), t = tv_time_get(), b = tpw_ticks();
    EXPECT_LE(a, t);
    EXPECT_LE(t, b);
}

TEST_F(Core, WindowFailureReportsAndKeepsTheRecord)
{
    ASSERT_NE(test_engine(), nullptr);
    testing::internal::CaptureStderr();
    int32_t r = tv_init_rest("Torvid test", 640, 480, 1, nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, -1);
    // The fixed line, then the window system's reason on a line of its own.
    const std::string line = "videoInit(): Fatal error: Unable to open a window\nvideoInit(): ";
    size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_GT(err.find('\n', at + line.size()), at + line.size()) << "an empty reason: " << err;
    TV_PLATFORM p = tv_platform_get();
    EXPECT_EQ(p.flags, 0x100001u);
    EXPECT_EQ(p.screen_w, 800);
    EXPECT_EQ(p.screen_h, 480);
    EXPECT_EQ(p.fullscreen, 0);
}

TEST_F(Core, CombinedStartUpsGiveNullWithoutAWindow)
{
    // The child turns a null result into status 0 and a handle into 1.
    EXPECT_EXIT(
        {
            test_engine_env();
            exit(tv_init("Torvid test", "rbtest", nullptr) == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Unable to open a window");
    EXPECT_EXIT(
        {
            test_engine_env();
            exit(tv_init_custom("Torvid test", 640, 480, 0, "rbtest", nullptr) == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Unable to open a window");
}

TEST_F(Core, QuitExitsWithStatusZero)
{
    // Status 3 can appear only if tv_quit returns.
    EXPECT_EXIT(
        {
            test_engine();
            tv_quit();
            exit(3);
        },
        testing::ExitedWithCode(0), "");
    // Shutting down leaves the process running; a later quit still ends it with 0.
    EXPECT_EXIT(
        {
            test_engine();
            tv_shutdown();
            tv_shutdown();
            fprintf(stderr, "still running\n");
            tv_quit();
            exit(3);
        },
        testing::ExitedWithCode(0), "still running");
}

} // namespace
