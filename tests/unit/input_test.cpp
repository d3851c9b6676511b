// The input pump: platform records pushed into the event queue, drained by
// inputPoll, read back through the tv_ readers. No window is needed; SDL's
// modifier state is set directly where a test needs modifiers.
#include "../helpers/test_engine.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

class Input : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(test_engine(), nullptr);
        TPW_EVENT drop;
        while (tpw_event_pop(&drop)) {
        }
        SDL_SetModState(KMOD_NONE);
        inputInit();
    }
    void TearDown() override { SDL_SetModState(KMOD_NONE); }

    /* Queues the records and runs one input pump. */
    static void feed(const std::vector<TPW_EVENT> &events)
    {
        for (const TPW_EVENT &e : events)
            ASSERT_TRUE(tpw_event_push(&e));
        inputPoll();
    }
    static TPW_EVENT down(int32_t key, int32_t ch = 0) { return {TPW_EVENT_KEYDOWN, key, ch, 0}; }
    static TPW_EVENT up(int32_t key, int32_t ch = 0) { return {TPW_EVENT_KEYUP, key, ch, 0}; }
    static TPW_EVENT button(int32_t type, int32_t b) { return {type, 0, 0, b}; }
    static TPW_EVENT axis(int32_t a, int32_t v, int32_t joy) { return {TPW_EVENT_JOYAXIS, a, v, joy}; }
};

TEST_F(Input, DefaultMappingSetsAndClearsEachSlotBit)
{
    const struct { int32_t key; uint32_t bit; } slots[] = {
        {273, 0x4}, {274, 0x8}, {276, 0x1}, {275, 0x2}, {115, 0x10}, {119, 0x20},
        {306, 0x40}, {308, 0x80}, {13, 0x100}, {27, 0x200}, {97, 0x400}, {100, 0x800}};
    const KeyMapping m = tv_keymapping_get();
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(m.key[i], slots[i].key) << "slot " << i + 1;
        feed({down(slots[i].key)});
        EXPECT_EQ(tv_keys_get(), slots[i].bit) << "key " << slots[i].key;
        feed({up(slots[i].key)});
        EXPECT_EQ(tv_keys_get(), 0u) << "key " << slots[i].key;
    }
    EXPECT_EQ(tv_keys_zero(), 0u);
}

TEST_F(Input, HeldKeysCombineAndUnmappedKeysOnlyReachTheRawBuffer)
{
    feed({down(97), down(275)});
    EXPECT_EQ(tv_keys_get(), 0x402u);
    feed({down(98), up(98), up(300)}); // 'b' is in no slot; releasing an unheld key is harmless
    EXPECT_EQ(tv_keys_get(), 0x402u);
    RawKey r = tv_key_raw_pop();
    EXPECT_EQ(r.key, 300);
    EXPECT_EQ(r.action, TV_RAWKEY_RELEASE);
    feed({up(97)});
    EXPECT_EQ(tv_keys_get(), 0x2u);
}

TEST_F(Input, KeyMappedTwiceSetsOnlyTheEarlierSlot)
{
    KeyMapping m = tv_keymapping_get();
    m.key[0] = 97;  // slot 1: up
    m.key[10] = 97; // slot 11 keeps a as well
    tv_keymapping_set(m);
    EXPECT_EQ(tv_keymapping_get().key[0], 97);
    feed({down(97)});
    EXPECT_EQ(tv_keys_get(), 0x4u);
    feed({up(97)});
    EXPECT_EQ(tv_keys_get(), 0u);
}

TEST_F(Input, MappingResetRestoresDefaultsAndClearsKeysButNotTheMask)
{
    KeyMapping m = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    tv_keymapping_set(m);
    feed({down(5)});
    EXPECT_EQ(tv_keys_get(), 0x10u);
    tv_keys_set(0x10);
    tv_keymapping_reset();
    EXPECT_EQ(tv_keymapping_get().key[4], 115);
    EXPECT_EQ(tv_keys_get(), 0u);
    EXPECT_EQ(tv_engine->input.mask, 0x10u);
}

TEST_F(Input, PressAndReleaseInOnePumpReadAsHeldForOneFrame)
{
    // A touchpad tap or a synthetic click brings both events in one pump; the
    // button must still be seen down for a frame, then up at the next pump.
    const TPW_EVENT lDown = button(TPW_EVENT_MOUSEDOWN, 1), lUp = button(TPW_EVENT_MOUSEUP, 1);
    const TPW_EVENT rDown = button(TPW_EVENT_MOUSEDOWN, 3), rUp = button(TPW_EVENT_MOUSEUP, 3);
    const struct {
        const char *what;
        std::vector<TPW_EVENT> events;
        uint32_t keys, buttons;           // after the pump that brought the events
        uint32_t keys_next, buttons_next; // after the next, empty pump
    } cases[] = {
        {"tap of a", {down(97), up(97)}, 0x400, 0, 0, 0},
        {"click of the left button", {lDown, lUp}, 0x1000, 1, 0, 0},
        {"click of the right button", {rDown, rUp}, 0x2000, 2, 0, 0},
        {"both buttons, right one held", {lDown, rDown, lUp}, 0x3000, 3, 0x2000, 2},
        {"tap of s while right arrow goes down", {down(115), up(115), down(275)}, 0x12, 0, 0x2, 0},
        {"tap then a press that stays", {down(97), up(97), down(97)}, 0x400, 0, 0x400, 0},
        {"two taps", {down(97), up(97), down(97), up(97)}, 0x400, 0, 0, 0},
    };
    for (const auto &c : cases) {
        inputInit();
        feed(c.events);
        EXPECT_EQ(tv_keys_get(), c.keys) << c.what;
        EXPECT_EQ(tv_mouse_get().buttons, c.buttons) << c.what;
        feed({});
        EXPECT_EQ(tv_keys_get(), c.keys_next) << c.what << ", next pump";
        EXPECT_EQ(tv_mouse_get().buttons, c.buttons_next) << c.what << ", next pump";
    }

    // The raw buffer keeps both records, in order.
    inputInit();
    feed({down(97, 97), up(97)});
    const RawKey expect[] = {{97, TV_RAWKEY_RELEASE, 0}, {97, TV_RAWKEY_PRESS, 97}, {0, 0, 0}};
    for (const RawKey &e : expect) {
        RawKey r = tv_key_raw_pop();
        EXPECT_EQ(r.key, e.key);
        EXPECT_EQ(r.action, e.action);
        EXPECT_EQ(r.character, e.character);
    }

    // A key held since an earlier pump is released at once, as before.
    feed({});
    feed({down(97)});
    feed({up(97)});
    EXPECT_EQ(tv_keys_get(), 0u);
}

TEST_F(Input, MaskedKeyReadsReleasedUntilReleased)
{
    feed({down(97)});
    tv_keys_set(0x400);
    EXPECT_EQ(tv_keys_get(), 0u);
    feed({});
    EXPECT_EQ(tv_keys_get(), 0u) << "still held, still masked";
    feed({up(97)});
    feed({down(97)});
    EXPECT_EQ(tv_keys_get(), 0x400u);

    // A mask on a key that is not held is forgotten at the next pump.
    tv_keys_set(0x1);
    feed({});
    feed({down(276)});
    EXPECT_EQ(tv_keys_get(), 0x401u);

    // Bits outside the readable set never enter the mask.
    tv_keys_set(0xffffffffu);
    EXPECT_EQ(tv_engine->input.mask & ~TV_KEY_READ_MASK, 0u);
}

TEST_F(Input, ModifiersFollowThePlatformEachPump)
{
    const struct { SDLMod mod; uint32_t keys; } cases[] = {
        {KMOD_LSHIFT, 0x10000},
        {KMOD_RSHIFT, 0x20000},
        {(SDLMod)(KMOD_LSHIFT | KMOD_RCTRL), 0x810000},
        {KMOD_LALT, 0x1000000},
        {KMOD_LMETA, 0x4000000},
        {KMOD_RMETA, 0},               // bit 27: never reported
        {KMOD_NUM, 0},                 // bit 28
        {KMOD_CAPS, 0},                // bit 29
        {(SDLMod)(KMOD_MODE | KMOD_RALT), 0x2000000},
    };
    for (auto c : cases) {
        SDL_SetModState(c.mod);
        feed({});
        EXPECT_EQ(tv_keys_get(), c.keys) << "mod " << c.mod;
        SDL_SetModState(KMOD_NONE);
        feed({});
        EXPECT_EQ(tv_keys_get(), 0u);
    }
    // Held shift with a mapped key; the modifier can be masked like a key.
    SDL_SetModState(KMOD_LSHIFT);
    feed({down(276)});
    EXPECT_EQ(tv_keys_get(), 0x10001u);
    tv_keys_set(0x10000);
    EXPECT_EQ(tv_keys_get(), 0x1u);
    SDL_SetModState(KMOD_NONE);
    feed({});
    SDL_SetModState(KMOD_LSHIFT);
    feed({});
    EXPECT_EQ(tv_keys_get(), 0x10001u);
}

TEST_F(Input, RawKeysPopNewestFirstWithTheirCharacters)
{
    feed({down(304), down(104, 72), up(104, 0)});
    const RawKey expect[] = {{104, 2, 0}, {104, 1, 72}, {304, 1, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const RawKey &e : expect) {
        RawKey r = tv_key_raw_pop();
        EXPECT_EQ(r.key, e.key);
        EXPECT_EQ(r.action, e.action);
        EXPECT_EQ(r.character, e.character);
    }
    feed({down(97), down(98)});
    tv_key_raw_clear();
    EXPECT_EQ(tv_key_raw_pop().key, 0);
}

// tv_key_raw_take reads the same buffer from the other end: the order
// typed. Mixed with pops, each end gives what is left there.
TEST_F(Input, RawKeysTakeOldestFirst)
{
    feed({down(97, 97), up(97, 0), down(98, 98), up(98, 0)});
    EXPECT_EQ(tv_key_raw_count(), 4);
    const RawKey taken = tv_key_raw_take();
    EXPECT_EQ(taken.key, 97);
    EXPECT_EQ(taken.action, TV_RAWKEY_PRESS);
    EXPECT_EQ(taken.character, 97);
    EXPECT_EQ(tv_key_raw_pop().key, 98); // the newest: b's release
    const int32_t rest[][2] = {{97, TV_RAWKEY_RELEASE}, {98, TV_RAWKEY_PRESS}, {0, 0}};
    for (const auto &e : rest) {
        RawKey r = tv_key_raw_take();
        EXPECT_EQ(r.key, e[0]);
        EXPECT_EQ(r.action, e[1]);
    }
    EXPECT_EQ(tv_key_raw_count(), 0);
    // Taking while the buffer fills keeps all 4096 places usable.
    for (int32_t round = 0; round < 3; round++) {
        for (int32_t i = 0; i < TV_RAWKEY_CAPACITY - 1; i++)
            tv_key_raw_push(i, 1, 0);
        EXPECT_EQ(tv_key_raw_take().key, 0);
        tv_key_raw_push(-1, 1, 0);
        tv_key_raw_push(-2, 1, 0);
        ASSERT_EQ(tv_key_raw_count(), TV_RAWKEY_CAPACITY);
        tv_key_raw_push(-3, 1, 0); // full: dropped
        EXPECT_EQ(tv_key_raw_pop().key, -2);
        EXPECT_EQ(tv_key_raw_take().key, 1);
        tv_key_raw_clear();
    }
}

TEST_F(Input, RawBufferHolds4096AndDropsTheRest)
{
    for (int32_t i = 0; i < TV_RAWKEY_CAPACITY + 3; i++)
        tv_key_raw_push(i, 1, i);
    feed({down(97)}); // a full buffer still lets the key state change
    EXPECT_EQ(tv_keys_get(), 0x400u);
    for (int32_t i = TV_RAWKEY_CAPACITY - 1; i >= 0; i--) {
        RawKey r = tv_key_raw_pop();
        ASSERT_EQ(r.key, i);
        ASSERT_EQ(r.character, i);
    }
    EXPECT_EQ(tv_key_raw_pop().action, 0);
}

TEST_F(Input, MousePositionButtonsAndWheel)
{
    feed({{TPW_EVENT_MOUSEMOVE, 10, 20, 0}, {TPW_EVENT_MOUSEMOVE, 639, 479, 0}});
    MouseState m = tv_mouse_get();
    EXPECT_EQ(m.x, 639);
    EXPECT_EQ(m.y, 479);
    EXPECT_EQ(m.buttons, 0u);

    feed({button(TPW_EVENT_MOUSEDOWN, 1)});
    EXPECT_EQ(tv_keys_get(), 0x1000u);
    feed({button(TPW_EVENT_MOUSEDOWN, 3), button(TPW_EVENT_MOUSEDOWN, 2)});
    EXPECT_EQ(tv_keys_get(), 0x3000u);
    EXPECT_EQ(tv_mouse_get().buttons, 3u);
    feed({button(TPW_EVENT_MOUSEUP, 2), button(TPW_EVENT_MOUSEUP, 1)}); // middle changes nothing
    EXPECT_EQ(tv_keys_get(), 0x2000u);
    EXPECT_EQ(tv_mouse_get().buttons, 2u);
    feed({button(TPW_EVENT_MOUSEUP, 3), button(TPW_EVENT_MOUSEUP, 4), button(TPW_EVENT_MOUSEUP, 5)});
    EXPECT_EQ(tv_keys_get(), 0u);
    EXPECT_EQ(tv_mouse_get().buttons, 0u);

    feed({button(TPW_EVENT_MOUSEDOWN, 5)});
    EXPECT_EQ(tv_mouse_get().wheel, 1);
    EXPECT_EQ(tv_mouse_get().wheel, 0);
    feed({button(TPW_EVENT_MOUSEDOWN, 4), button(TPW_EVENT_MOUSEDOWN, 4)});
    feed({button(TPW_EVENT_MOUSEDOWN, 5)});
    EXPECT_EQ(tv_mouse_get().wheel, -1);
    EXPECT_EQ(tv_keys_get(), 0u) << "wheel steps are not buttons";
}

TEST_F(Input, JoystickAxesGoToTheStickThatSentThem)
{
    int32_t x1 = 9, y1 = 9, x2 = 9, y2 = 9;
    tv_joystick_get(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1 | y1 | x2 | y2, 0);
    tv_engine->input.joy_index[0] = 0;
    tv_engine->input.joy_index[1] = 1;
    feed({axis(0, 100, 0), axis(1, -5, 0), axis(0, 300, 1), axis(3, -32768, 1)});
    tv_joystick_get(&x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, -5);
    EXPECT_EQ(x2, 300);
    EXPECT_EQ(y2, -32768);
    feed({axis(2, 7, 0), axis(0, 32767, 5)}); // any other axis is y; any other stick is the secondary
    tv_joystick_get(&x1, &y1, &x2, nullptr);
    EXPECT_EQ(y1, 7);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(x2, 32767);
    tv_joystick_get(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Input, FocusAndUnknownRecordsAreIgnored)
{
    feed({{TPW_EVENT_ACTIVE, 0, 0, 0}, {TPW_EVENT_ACTIVE, 1, 0, 0}, {42, 97, 1, 1}});
    EXPECT_EQ(tv_keys_get(), 0u);
    EXPECT_EQ(tv_key_raw_pop().key, 0);
    MouseState m = tv_mouse_get();
    EXPECT_EQ(m.x + m.y + m.wheel + (int)m.buttons, 0);
}

void pumpAQuitRecord()
{
    test_engine();
    TPW_EVENT q = {TPW_EVENT_QUIT, 0, 0, 0};
    tpw_event_push(&q);
    inputPoll();
    exit(3);
}

TEST(InputDeath, QuitRecordEndsTheProcessWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(pumpAQuitRecord(), testing::ExitedWithCode(0), "");
}

} // namespace
