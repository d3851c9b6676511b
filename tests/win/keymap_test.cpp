// The Win32 backend's key translation, message by message: every key of a
// common keyboard that SDL 1.2 numbers reaches the engine with the code the
// Linux build gives it (SDL's own key symbols are the reference) and, with
// character translation on, its character; held keys repeat nothing, the
// modifier bits follow left and right keys apart.
#include "tpw.h"

#include <SDL_keysym.h> // the Linux build's key numbering: names only, no SDL code

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

HWND g_window;

class Keys : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(tpw_init(), 1);
        ASSERT_EQ(tpw_window_open("Key probe", 64, 64, 0, 16), 1);
        g_window = FindWindowA("TPW window", "Key probe");
        ASSERT_NE(g_window, nullptr);
        tpw_unicode_enable(1);
    }
    void SetUp() override { drain(); }
    static std::vector<TPW_EVENT> drain()
    {
        std::vector<TPW_EVENT> out;
        tpw_event_pump();
        TPW_EVENT e;
        while (tpw_event_pop(&e))
            if (e.type == TPW_EVENT_KEYDOWN || e.type == TPW_EVENT_KEYUP)
                out.push_back(e);
        return out;
    }
};

struct Key {
    UINT vk;
    int32_t code; // SDL key symbol
    int32_t character; // -1: not checked (depends on the keyboard layout)
    bool extended = false;
    UINT scan = 0; // 0: the layout's scan code for vk
};

LPARAM keyData(const Key &k, bool up, bool repeat = false)
{
    UINT scan = k.scan ? k.scan : MapVirtualKeyA(k.vk, 0 /* MAPVK_VK_TO_VSC */);
    LPARAM lp = 1 | (LPARAM)(scan & 0xFF) << 16;
    if (k.extended)
        lp |= 1 << 24;
    if (up || repeat)
        lp |= 1 << 30;
    if (up)
        lp |= (LPARAM)1u << 31;
    return lp;
}

// Alt and F10 come as system keys, as Windows sends them.
void send(const Key &k, bool up, bool repeat = false)
{
    const bool sys = k.vk == VK_MENU || k.vk == VK_F10;
    UINT msg = sys ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
    SendMessageA(g_window, msg, k.vk, keyData(k, up, repeat));
}

TEST_F(Keys, EveryKeyHasTheLinuxCodeAndItsCharacter)
{
    std::vector<Key> keys = {
        {VK_BACK, SDLK_BACKSPACE, 8}, {VK_TAB, SDLK_TAB, 9}, {VK_RETURN, SDLK_RETURN, 13},
        {VK_ESCAPE, SDLK_ESCAPE, 27}, {VK_SPACE, SDLK_SPACE, ' '}, {VK_CLEAR, SDLK_CLEAR, -1},
        {VK_PAUSE, SDLK_PAUSE, -1},
        {VK_OEM_1, SDLK_SEMICOLON, ';'}, {VK_OEM_PLUS, SDLK_EQUALS, '='}, {VK_OEM_COMMA, SDLK_COMMA, ','},
        {VK_OEM_MINUS, SDLK_MINUS, '-'}, {VK_OEM_PERIOD, SDLK_PERIOD, '.'}, {VK_OEM_2, SDLK_SLASH, '/'},
        {VK_OEM_3, SDLK_BACKQUOTE, '`'}, {VK_OEM_4, SDLK_LEFTBRACKET, '['}, {VK_OEM_5, SDLK_BACKSLASH, '\\'},
        {VK_OEM_6, SDLK_RIGHTBRACKET, ']'}, {VK_OEM_7, SDLK_QUOTE, '\''}, {VK_OEM_102, SDLK_LESS, -1},
        {VK_MULTIPLY, SDLK_KP_MULTIPLY, '*'}, {VK_ADD, SDLK_KP_PLUS, '+'}, {VK_SUBTRACT, SDLK_KP_MINUS, '-'},
        {VK_DECIMAL, SDLK_KP_PERIOD, '.'}, {VK_DIVIDE, SDLK_KP_DIVIDE, '/', true},
        {VK_RETURN, SDLK_KP_ENTER, 13, true},
        {VK_UP, SDLK_UP, 0, true}, {VK_DOWN, SDLK_DOWN, 0, true}, {VK_LEFT, SDLK_LEFT, 0, true},
        {VK_RIGHT, SDLK_RIGHT, 0, true}, {VK_HOME, SDLK_HOME, 0, true}, {VK_END, SDLK_END, 0, true},
        {VK_PRIOR, SDLK_PAGEUP, 0, true}, {VK_NEXT, SDLK_PAGEDOWN, 0, true},
        {VK_INSERT, SDLK_INSERT, 0, true}, {VK_DELETE, SDLK_DELETE, -1, true},
        {VK_SNAPSHOT, SDLK_PRINT, -1, true}, {VK_APPS, SDLK_MENU, 0, true},
        {VK_CAPITAL, SDLK_CAPSLOCK, 0}, {VK_NUMLOCK, SDLK_NUMLOCK, 0, true}, {VK_SCROLL, SDLK_SCROLLOCK, 0},
        {VK_SHIFT, SDLK_LSHIFT, 0, false, 0x2a}, {VK_SHIFT, SDLK_RSHIFT, 0, false, 0x36},
        {VK_CONTROL, SDLK_LCTRL, 0}, {VK_CONTROL, SDLK_RCTRL, 0, true},
        {VK_MENU, SDLK_LALT, -1}, {VK_MENU, SDLK_RALT, -1, true},
        {VK_LWIN, SDLK_LSUPER, 0, true}, {VK_RWIN, SDLK_RSUPER, 0, true},
    };
    for (UINT i = 0; i < 26; i++)
        keys.push_back({'A' + i, (int32_t)(SDLK_a + i), (int32_t)('a' + i)});
    for (UINT i = 0; i < 10; i++) {
        keys.push_back({'0' + i, (int32_t)(SDLK_0 + i), (int32_t)('0' + i)});
        keys.push_back({VK_NUMPAD0 + i, (int32_t)(SDLK_KP0 + i), (int32_t)('0' + i)});
    }
    for (UINT i = 0; i < 15; i++)
        keys.push_back({VK_F1 + i, (int32_t)(SDLK_F1 + i), 0});
    for (const Key &k : keys) {
        SCOPED_TRACE(testing::Message() << "virtual key " << k.vk << ", SDL key " << k.code);
        send(k, false);
        send(k, false, true); // the keyboard's auto-repeat: no second record
        send(k, true);
        std::vector<TPW_EVENT> ev = drain();
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].type, TPW_EVENT_KEYDOWN);
        EXPECT_EQ(ev[0].value1, k.code);
        if (k.character >= 0) {
            EXPECT_EQ(ev[0].value2, k.character);
        }
        EXPECT_EQ(ev[1].type, TPW_EVENT_KEYUP);
        EXPECT_EQ(ev[1].value1, k.code);
        EXPECT_EQ(tpw_key_modifiers(), 0);
    }
}

// Shift gives the shifted characters of the punctuation keys, and each
// modifier key its own bit while it is down.
TEST_F(Keys, ModifiersLeftAndRightAndShiftedCharacters)
{
    const Key lshift{VK_SHIFT, SDLK_LSHIFT, 0, false, 0x2a}, rshift{VK_SHIFT, SDLK_RSHIFT, 0, false, 0x36};
    send(rshift, false);
    EXPECT_EQ(tpw_key_modifiers(), 0x02);
    const struct { UINT vk; int32_t code, character; } shifted[] = {
        {VK_OEM_PERIOD, SDLK_PERIOD, '>'}, {VK_OEM_MINUS, SDLK_MINUS, '_'}, {'A', SDLK_a, 'A'}, {'1', SDLK_1, '!'}};
    for (const auto &s : shifted) {
        send({s.vk, s.code, s.character}, false);
        send({s.vk, s.code, s.character}, true);
    }
    send(rshift, true);
    std::vector<TPW_EVENT> ev = drain();
    ASSERT_EQ(ev.size(), 10u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(ev[1 + 2 * i].value1, shifted[i].code);
        EXPECT_EQ(ev[1 + 2 * i].value2, shifted[i].character);
    }
    const struct { Key key; int32_t bit; } mods[] = {
        {lshift, 0x01}, {rshift, 0x02}, {{VK_CONTROL, SDLK_LCTRL, 0}, 0x04},
        {{VK_CONTROL, SDLK_RCTRL, 0, true}, 0x08}, {{VK_MENU, SDLK_LALT, 0}, 0x10},
        {{VK_MENU, SDLK_RALT, 0, true}, 0x20}, {{VK_LWIN, SDLK_LSUPER, 0, true}, 0x40},
        {{VK_RWIN, SDLK_RSUPER, 0, true}, 0x80}};
    int32_t all = 0;
    for (const auto &m : mods) {
        send(m.key, false);
        all |= m.bit;
        EXPECT_EQ(tpw_key_modifiers(), all) << "SDL key " << m.key.code;
    }
    for (const auto &m : mods) {
        send(m.key, true);
        all &= ~m.bit;
        EXPECT_EQ(tpw_key_modifiers(), all) << "SDL key " << m.key.code;
    }
    drain();
}

} // namespace
