// The platform layer: the shared helpers (next power of two, isometric
// conversions) and the SDL backend's event ring, event translation, audio
// trampoline, joystick switch, clock and semaphores. SDL runs with its dummy
// video and audio drivers, so no display or sound card is needed.
#include "tpw.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

// Checks the helper arithmetic on its own, then the SDL-backed parts after one start with dummy
// drivers. Events take two steps: the test fills SDL's queue, a pump translates it into the
// engine's own queue, and pops read that. The fixture's tests share this second queue, so it is
// emptied before each of them. The audio case counts callback calls made on SDL's audio thread and
// waits for them with a time limit.
class Tpw : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The static keeps the start to one per process and remembers its result, even if the
        // suite is set up again. SDL reads the driver variables as it starts, so they have to be
        // set before tpw_init.
        static bool started = [] {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            return tpw_init() == 1;
        }();
        ASSERT_TRUE(started);
    }
    void SetUp() override { drain(); }
    // Empties the engine's queue and returns how many records were left, so it can also prove that
    // nothing more arrived. Events still waiting in SDL's own queue are not touched.
    static int drain()
    {
        TPW_EVENT e;
        int n = 0;
        while (tpw_event_pop(&e))
            n++;
        return n;
    }
};

TEST(TpwUtil, NextPow2)
{
    // 0 gives 1, and above 0x80000000 no 32-bit power of two is left, so the result is 0; a caller
    // must be ready for that.
    const struct { uint32_t v, r; } cases[] = {
        {0, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}, {1024, 1024},
        {0x7fffffffu, 0x80000000u}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}, {0xffffffffu, 0}};
    for (auto c : cases)
        EXPECT_EQ(tpw_util_next_pow2(c.v), c.r) << c.v;
}

TEST(TpwUtil, IsometricConversions)
{
    // The numbers follow i = (x / hw + y / hh) / 2 and j = (y / hh - x / hw) / 2, with hw and hh
    // half the tile size: (0, 48) gives 0 and 3, so both are 3 / 2 = 1. An odd width of 65 has the
    // half 32.
    const struct { int32_t x, y, tw, th, i, j; } toIso[] = {
        {64, 32, 64, 32, 2, 0},
        {0, 48, 64, 32, 1, 1},
        {100, 50, 64, 32, 3, 0},
        {-64, 0, 64, 32, -1, 1},
        {-10, 0, 64, 32, 0, 0},  // divisions truncate toward zero, not down
        {64, 32, 65, 33, 2, 0},  // odd sizes: half width and height are shifted
    };
    for (auto c : toIso) {
        int32_t i = 99, j = 99;
        tpw_util_screen_to_iso(c.x, c.y, c.tw, c.th, &i, &j);
        EXPECT_EQ(i, c.i) << c.x << "," << c.y;
        EXPECT_EQ(j, c.j) << c.x << "," << c.y;
    }
    const struct { int32_t i, j, tw, th, x, y; } toScreen[] = {
        {2, 0, 64, 32, 64, 32}, {1, 3, 64, 32, -64, 64}, {0, 0, 64, 32, 0, 0}, {-2, -1, 65, 33, -32, -48}};
    for (auto c : toScreen) {
        int32_t x = 99, y = 99;
        tpw_util_iso_to_screen(c.i, c.j, c.tw, c.th, &x, &y);
        EXPECT_EQ(x, c.x) << c.i << "," << c.j;
        EXPECT_EQ(y, c.y) << c.i << "," << c.j;
    }
    int32_t only = 0;
    // Either output may be null. The first call stores j = 0 and the second i = 2, so the 2
    // expected below comes from the second.
    tpw_util_screen_to_iso(64, 32, 64, 32, nullptr, &only);
    tpw_util_screen_to_iso(64, 32, 64, 32, &only, nullptr);
    EXPECT_EQ(only, 2);
    tpw_util_iso_to_screen(2, 0, 64, 32, nullptr, nullptr);
    tpw_util_screen_to_iso(5, 5, 1, 0, &only, &only); // degenerate tiles must not trap
}

TEST_F(Tpw, QueueHolds511RecordsInOrderAndDropsTheNewest)
{
    for (int round = 0; round < 2; round++) { // the second round starts mid-ring
        // value2 carries the round, so a record left over from the first round would show up in
        // the second.
        for (int32_t i = 0; i < 511; i++) {
            TPW_EVENT e = {TPW_EVENT_KEYDOWN, i, round, 0};
            ASSERT_EQ(tpw_event_push(&e), 1) << i;
        }
        TPW_EVENT extra = {TPW_EVENT_QUIT, 0, 0, 0};
        EXPECT_EQ(tpw_event_push(&extra), 0);
        for (int32_t i = 0; i < 511; i++) {
            TPW_EVENT e;
            ASSERT_EQ(tpw_event_pop(&e), 1);
            ASSERT_EQ(e.value1, i);
            ASSERT_EQ(e.value2, round);
        }
        TPW_EVENT untouched = {11, 22, 33, 44};
        EXPECT_EQ(tpw_event_pop(&untouched), 0);
        EXPECT_EQ(untouched.type, 11);
        EXPECT_EQ(untouched.value3, 44);
        for (int32_t i = 0; i < 300; i++) { // move the indices along
            TPW_EVENT e = {0, 0, 0, 0};
            tpw_event_push(&e);
            tpw_event_pop(&e);
        }
    }
}

SDL_Event sdlKey(Uint8 type, SDLKey sym, Uint16 unicode)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = unicode;
    return e;
}

TEST_F(Tpw, PumpTranslatesSdlEventsInArrivalOrder)
{
    std::vector<SDL_Event> in;
    std::vector<TPW_EVENT> want;
    in.push_back(sdlKey(SDL_KEYDOWN, SDLK_a, 'a'));
    want.push_back({0, 97, 97, 0});
    in.push_back(sdlKey(SDL_KEYDOWN, SDLK_h, 0xffff)); // characters are zero-extended
    want.push_back({0, 104, 0xffff, 0});
    in.push_back(sdlKey(SDL_KEYUP, SDLK_LSHIFT, 0));
    want.push_back({1, 304, 0, 0});
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 40000; // unsigned 16-bit positions stay positive
    e.motion.y = 479;
    in.push_back(e);
    want.push_back({2, 40000, 479, 0});
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = 4;
    // This position is not passed on: a button record carries only the button number, in value3,
    // which is why value1 is 0 in the expected record.
    e.button.x = 5;
    in.push_back(e);
    want.push_back({4, 0, 0, 4});
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = 1;
    in.push_back(e);
    want.push_back({3, 0, 0, 1});
    e = SDL_Event{};
    e.type = SDL_JOYAXISMOTION;
    e.jaxis.which = 1;
    e.jaxis.axis = 3;
    e.jaxis.value = -32768;
    in.push_back(e);
    want.push_back({5, 3, -32768, 1});
    e = SDL_Event{};
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = 1;
    e.active.state = SDL_APPINPUTFOCUS;
    in.push_back(e);
    want.push_back({6, 1, 0, 0});
    // Kinds the engine has no record for are not queued.
    for (Uint8 t : {SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_JOYHATMOTION, SDL_JOYBALLMOTION, SDL_VIDEORESIZE,
                    SDL_VIDEOEXPOSE, SDL_USEREVENT}) {
        e = SDL_Event{};
        e.type = t;
        in.push_back(e);
    }
    // Placed behind the ignored kinds, the quit shows that the pump carries on past events it
    // drops.
    e = SDL_Event{};
    e.type = SDL_QUIT;
    in.push_back(e);
    want.push_back({7, 0, 0, 0});

    for (SDL_Event &s : in)
        ASSERT_EQ(SDL_PushEvent(&s), 0);
    tpw_event_pump();
    for (const TPW_EVENT &w : want) {
        TPW_EVENT got;
        ASSERT_EQ(tpw_event_pop(&got), 1) << "expected type " << w.type;
        EXPECT_EQ(got.type, w.type);
        EXPECT_EQ(got.value1, w.value1) << "type " << w.type;
        EXPECT_EQ(got.value2, w.value2) << "type " << w.type;
        if (w.type == 3 || w.type == 4 || w.type == 5) {
            EXPECT_EQ(got.value3, w.value3) << "type " << w.type;
        }
    }
    EXPECT_EQ(drain(), 0);
}

TEST_F(Tpw, PumpIntoAFullQueueKeepsTheEarlierRecords)
{
    for (int32_t i = 0; i < 500; i++) {
        TPW_EVENT r = {TPW_EVENT_MOUSEMOVE, i, 0, 0};
        ASSERT_EQ(tpw_event_push(&r), 1);
    }
    for (int i = 0; i < 20; i++) {
        SDL_Event k = sdlKey(SDL_KEYDOWN, (SDLKey)(SDLK_a + i), 0);
        ASSERT_EQ(SDL_PushEvent(&k), 0);
    }
    tpw_event_pump();
    TPW_EVENT got;
    for (int32_t i = 0; i < 500; i++) {
        ASSERT_EQ(tpw_event_pop(&got), 1);
        ASSERT_EQ(got.value1, i);
    }
    // Only 511 - 500 = 11 of the 20 keys fit; the last 9 never get into this queue, and the
    // earlier records are not overwritten.
    for (int32_t i = 0; i < 11; i++) {
        ASSERT_EQ(tpw_event_pop(&got), 1);
        EXPECT_EQ(got.value1, SDLK_a + i);
    }
    EXPECT_EQ(tpw_event_pop(&got), 0);
}

TEST_F(Tpw, KeyNamesAndJoystickSwitch)
{
    EXPECT_STREQ(tpw_key_name(97), "a");
    EXPECT_STREQ(tpw_key_name(273), "up");
    EXPECT_STREQ(tpw_key_name(13), "return");
    EXPECT_STREQ(tpw_key_name(304), "left shift");
    // Only 1 switches joystick events on, while 0 and 2 both switch them off. The order makes each
    // call change the state left by the one before.
    const struct { int32_t flag, state; } cases[] = {{1, SDL_ENABLE}, {2, SDL_IGNORE}, {1, SDL_ENABLE}, {0, SDL_IGNORE}};
    for (auto c : cases) {
        tpw_joystick_events(c.flag);
        EXPECT_EQ(SDL_JoystickEventState(SDL_QUERY), c.state) << "flag " << c.flag;
    }
}

// Atomic because SDL's audio thread counts while the test thread reads. Wrong arguments are only
// counted in the callbacks and judged later on the test thread.
struct AudioProbe {
    std::atomic<int> first{0}, second{0}, bad{0};
};
AudioProbe g_audio;
int g_user_tag;

void fillFirst(void *user, int16_t *buf, int32_t bytes)
{
    g_audio.first++;
    // 1024 frames * 2 channels * 2 bytes per sample = 4096 bytes, the size that follows from the
    // request.
    if (user != &g_user_tag || bytes != 4096 || !buf)
        g_audio.bad++;
    for (int32_t i = 0; i < bytes / 2; i++)
        buf[i] = 0;
}

void fillSecond(void *user, int16_t *buf, int32_t bytes)
{
    g_audio.second++;
    if (user != &g_user_tag || bytes != 4096)
        g_audio.bad++;
    for (int32_t i = 0; i < bytes / 2; i++)
        buf[i] = 0;
}

bool waitFor(const std::atomic<int> &n, int atLeast)
{
    for (int i = 0; i < 400 && n.load() < atLeast; i++) // bounded: 4 s at most
        SDL_Delay(10);
    return n.load() >= atLeast;
}

TEST_F(Tpw, AudioTrampolineCallsTheCurrentCallbackAndPauseIgnoresOtherModes)
{
    TPW_SOUND_SPEC request = {44100, 0, 2, 1024, fillFirst, &g_user_tag};
    ASSERT_GE(tpw_sound_open(&request), 0);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED) << "opened paused";
    tpw_sound_pause(2);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    tpw_sound_pause(0);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    tpw_sound_pause(-1);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    ASSERT_TRUE(waitFor(g_audio.first, 2));
    tpw_sound_callback_set(fillSecond);
    ASSERT_TRUE(waitFor(g_audio.second, 2));
    // By now fillSecond has run twice, and the device makes its callbacks one after another, so no
    // fillFirst call can still be under way. Two more fillSecond calls then give a wrong one time
    // to show.
    int before = g_audio.first.load();
    ASSERT_TRUE(waitFor(g_audio.second, 4));
    EXPECT_EQ(g_audio.first.load(), before) << "the replaced callback is no longer called";
    EXPECT_EQ(g_audio.bad.load(), 0) << "user data and buffer length pass through";
    tpw_sound_pause(1);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
}

TEST_F(Tpw, ClockDelayAndSemaphores)
{
    uint32_t t0 = tpw_ticks();
    tpw_delay(20);
    EXPECT_GE(tpw_ticks() - t0, 20u);

    void *sem = tpw_semaphore_new(2);
    ASSERT_NE(sem, nullptr);
    tpw_semaphore_add(sem, 3);
    tpw_semaphore_add(sem, 0);
    EXPECT_EQ(SDL_SemValue((SDL_sem *)sem), 5u);
    // The count is 2 + 3 + 0 = 5, so the wait takes one and returns at once; at 0 it would block
    // the test.
    tpw_semaphore_wait(sem);
    EXPECT_EQ(SDL_SemValue((SDL_sem *)sem), 4u);
    tpw_semaphore_delete(sem);

    void *m = tpw_mutex_new();
    ASSERT_NE(m, nullptr);
    tpw_mutex_lock(m);
    // A lock that is not re-entrant would hang the test here. Each lock needs its own unlock,
    // hence the two below.
    tpw_mutex_lock(m); // re-entrant for the holder
    tpw_mutex_unlock(m);
    tpw_mutex_unlock(m);
    tpw_mutex_lock(nullptr);
    tpw_mutex_unlock(nullptr);
}

} // namespace
