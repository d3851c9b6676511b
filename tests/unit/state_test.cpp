// The screen-state machine: entry actions of state_set and the order of one
// frame, with fake handlers in the tables and recording stand-ins for the
// engine calls a frame makes (see state_test.cmake).
#include "game.h"
#include "os.h"
#include "screens.h"
#include "ui.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string g_log;
// Entries are joined by one space with none in front of the first, so a log compared with "" means
// that nothing was called.
void say(const std::string &s) { g_log += g_log.empty() ? s : " " + s; }
UiPaneList g_fake_panes[STATE_COUNT]; // only their addresses matter to the stand-in
} // namespace

extern "C" {
// C linkage keeps these symbol names exactly as written, which the linker's wrap option needs to
// send calls of tv_loop and the others here.
void __wrap_tv_loop(void) { say("loop"); }
void __wrap_tv_render_begin(void) { say("begin"); }
void __wrap_tv_render_end(void) { say("end"); }
void __wrap_tv_render_blend_enable(void) { say("blend"); }
void __wrap_tv_render_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    say("tint" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," + std::to_string(a));
}
void __wrap_tpw_input_grab(int32_t mode) { say(mode == 1 ? "release" : "grab"); }
void __wrap__Z9ui_eventsP10UiPaneListi(UiPaneList *panes, int32_t draw)
{
    // The subtraction gives the index only for pointers into g_fake_panes: &g_fake_panes[2] with
    // draw set logs "panes2d".
    say("panes" + std::to_string(panes - g_fake_panes) + (draw ? "d" : ""));
}
}

namespace {

// Each test starts with logging hooks, empty tables and an empty log. The current state is not
// reset, so a test that depends on it has to call state_set first.
class States : public testing::Test {
protected:
    void SetUp() override
    {
        saved_hooks = state_hooks;
        state_hooks.focus_name_entry = [] { say("focus_name"); };
        state_hooks.focus_address_entry = [] { say("focus_address"); };
        state_hooks.clear_player_list = [] { say("clear_list"); };
        state_hooks.host_start = [] { say("host_start"); };
        state_hooks.match_start = [] { say("match_start"); };
        state_hooks.set_is_host = [](int32_t h) { say("is_host=" + std::to_string(h)); };
        for (uint32_t i = 0; i < STATE_COUNT; i++) {
            saved_panes[i] = state_panes[i];
            saved_logic[i] = state_logic[i];
            saved_render[i] = state_render[i];
            state_panes[i] = nullptr;
            state_logic[i] = nullptr;
            state_render[i] = nullptr;
        }
        g_log.clear();
    }
    // The hooks and tables are globals shared by the whole program, so they are put back even when
    // a test has failed.
    void TearDown() override
    {
        state_hooks = saved_hooks;
        for (uint32_t i = 0; i < STATE_COUNT; i++) {
            state_panes[i] = saved_panes[i];
            state_logic[i] = saved_logic[i];
            state_render[i] = saved_render[i];
        }
    }
    StateHooks saved_hooks;
    UiPaneList *saved_panes[STATE_COUNT];
    StateHandler saved_logic[STATE_COUNT], saved_render[STATE_COUNT];
};

// The rows build on each other: the invalid states at the end expect 9 because STATE_QUIT was
// entered just before. STATE_HOST runs its own actions, then those of the lobby, and is stored as
// 6.
TEST_F(States, EntryActions)
{
    const struct {
        uint32_t enter, stored;
        const char *log;
    } cases[] = {
        {STATE_MENU, 0, "focus_name"},
        {STATE_NAME, 1, "focus_name"},
        {STATE_DICTATORS, 2, "release"},
        {STATE_JOIN_LIST, 3, "is_host=0"},
        {STATE_JOIN_IP, 4, "focus_address"},
        {STATE_HOST, 6, "is_host=1 host_start clear_list release"},
        {STATE_LOBBY, 6, "clear_list release"},
        {STATE_GAME, 7, "match_start"},
        {STATE_GAME_OVER, 8, "release"},
        {STATE_QUIT, 9, "release"},
        {STATE_QUIT, 9, "release"}, // entering the current state runs its action again
        {STATE_COUNT, 9, ""},       // not a state: nothing runs, nothing changes
        {0xffffffffu, 9, ""},
    };
    for (auto c : cases) {
        g_log.clear();
        EXPECT_EQ(state_set(c.enter), c.stored) << c.enter;
        EXPECT_EQ(state_get(), c.stored) << c.enter;
        EXPECT_EQ(g_log, c.log) << c.enter;
    }
}

TEST_F(States, EntryActionsWithoutHooksStillStoreTheState)
{
    // All hooks are empty now, so state_set has to skip them and still store the state.
    state_hooks = StateHooks{};
    for (uint32_t s = 0; s < STATE_COUNT; s++)
        EXPECT_EQ(state_set(s), s == STATE_HOST ? (uint32_t)STATE_LOBBY : s);
}

TEST_F(States, HostingEnablesStartGameWhateverTheServerDoes)
{
    UiWidget start = {};
    screen_widgets.start_button = &start;
    for (bool hook : {true, false}) {
        start.flags = 0;
        // The unary plus turns the lambda into a function pointer, so that both arms of the
        // conditional have a common type.
        state_hooks.host_start = hook ? +[] { say("host_start"); } : nullptr;
        state_set(STATE_HOST);
        EXPECT_TRUE(start.flags & UI_FLAG_ENABLED) << hook;
        state_set(STATE_LOBBY); // joining a game leaves it as it is
        state_set(STATE_JOIN_LIST);
        // Cleared by hand so that a lobby entered without hosting can be seen not to set the flag.
        start.flags = 0;
        state_set(STATE_LOBBY);
        EXPECT_FALSE(start.flags & UI_FLAG_ENABLED) << hook;
    }
    // The widget lives on this test's stack, so the global pointer must not outlast it.
    screen_widgets.start_button = nullptr;
}

TEST_F(States, FrameOrder)
{
    state_set(STATE_DICTATORS);
    g_log.clear();
    state_panes[2] = &g_fake_panes[2];
    state_logic[2] = [] { say("logic2"); };
    state_render[2] = [] { say("render2"); };
    state_frame();
    // The state's logic runs twice, before drawing begins and after render. The panes are drawn
    // under a dark tint, which goes back to full white before the render handler.
    EXPECT_EQ(g_log, "logic2 begin blend tint20,20,20,255 panes2d tint255,255,255,255 render2 logic2 end loop");

    g_log.clear();
    state_set(STATE_MENU); // no panes, no handlers: only the frame's frame
    // Drops the focus_name that entering the menu has just logged.
    g_log.clear();
    state_frame();
    EXPECT_EQ(g_log, "begin blend tint20,20,20,255 tint255,255,255,255 end loop");
}

TEST_F(States, HandlerThatChangesTheStateHandsTheRestOfTheFrameOn)
{
    state_set(STATE_LOBBY);
    // The game state has no panes, so a frame still using the lobby's would show up as panes6d in
    // the log.
    state_panes[STATE_LOBBY] = &g_fake_panes[6];
    state_logic[STATE_LOBBY] = [] {
        say("logic6");
        state_set(STATE_GAME); // the start message arrived
    };
    state_render[STATE_LOBBY] = [] { say("render6"); };
    state_logic[STATE_GAME] = [] { say("logic7"); };
    state_render[STATE_GAME] = [] { say("render7"); };
    g_log.clear();
    state_frame();
    EXPECT_EQ(g_log,
              "logic6 match_start begin blend tint20,20,20,255 tint255,255,255,255 render7 logic7 end loop");
    EXPECT_EQ(state_get(), (uint32_t)STATE_GAME);
}

TEST_F(States, InterruptQuitsAtTheNextFrameWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. Exit code 2 means the signal was not recorded and 3 that
    // state_frame returned, so 0 can only come from inside state_frame.
    EXPECT_EXIT(
        {
            os_interrupt_install();
            raise(SIGINT); // only recorded: the process lives on until the frame
            if (!os_interrupt_pending())
                exit(2);
            state_frame();
            exit(3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PlayerName, CutTo63Bytes)
{
    const std::string s63(63, 'n'), s100 = std::string(63, 'x') + std::string(37, 'y');
    const struct { const char *in; std::string out; } cases[] = {
        {"", ""}, {"Vorp", "Vorp"}, {"-fs", "-fs"}, {s63.c_str(), s63}, {s100.c_str(), std::string(63, 'x')},
        {nullptr, ""}};
    for (auto &c : cases) {
        // A name set beforehand shows that empty and null input really clear it rather than leave
        // it alone.
        player_name_set("previous");
        player_name_set(c.in);
        EXPECT_EQ(std::string(player_name), c.out);
    }
}

TEST(GamePath, JoinsTheExecutablesDirectory)
{
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // readlink writes no terminator, which is why one byte of the buffer was held back.
    exe[n] = 0;
    // Keeps the characters before the last slash: "/a/b/test" gives "/a/b".
    std::string dir(exe, std::string(exe).rfind('/'));
    char *p = game_path("res/fjorp.tvmz");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p), dir + "/res/fjorp.tvmz");
    // The returned path belongs to the caller.
    free(p);
}

} // namespace
