/*
 * input.cpp - logical buttons, mouse, joysticks and raw keys.
 *
 * Once per frame inputPoll drains the platform's event queue into the input
 * section of the engine state. Everything here runs on the main thread and
 * allocates nothing.
 *
 * A button that goes down and comes up again within one pump (a touchpad
 * tap, a click sent by automation, a very quick key) would never be seen
 * held by a game that reads the state once a frame. Such a release is held
 * back: the button reads as held for that frame and is released at the start
 * of the next pump. The raw key buffer gets both records as they came.
 */
#include "engine.h"

#include <cstring>

static InputState &I() { return tv_engine->input; }

static const KeyMapping kDefaultMapping = {{273, 274, 276, 275, 115, 119, 306, 308, 13, 27, 97, 100}};
/* KeyState bit for each mapping slot (slots 1-4 are up, down, left, right). */
static const uint32_t kSlotBit[12] = {0x4, 0x8, 0x1, 0x2, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};

static uint32_t slotBitForKey(int32_t key)
{
    const KeyMapping &m = I().mapping;
    for (int i = 0; i < 12; i++)
        if (m.key[i] == key)
            return kSlotBit[i];
    return 0;
}

int32_t inputInit(void)
{
    InputState &in = I();
    in.mouse_buttons = 0;
    in.keys = 0;
    in.mask = 0;
    in.tapped = 0;
    in.raw_first = in.raw_count = 0;
    in.wheel = 0;
    in.mouse_x = in.mouse_y = 0;
    in.mapping = kDefaultMapping;
    inputJoystickInit();
    return 0;
}

void inputJoystickInit(void)
{
    InputState &in = I();
    in.joy[0] = in.joy[1] = nullptr;
    in.joy_index[0] = in.joy_index[1] = -1;
    for (int32_t &a : in.axis)
        a = 0;
    uint32_t flags = tv_engine->core.platform.flags;
    int32_t n = tpw_joystick_count();
    if (!(flags & (TV_PLATFORM_HANDHELD_A | TV_PLATFORM_HANDHELD_B))) {
        for (int32_t i = 0; i < n && i < 2; i++) {
            in.joy[i] = tpw_joystick_open(i);
            in.joy_index[i] = i;
        }
    } else {
        /* Handhelds name their sticks; pick the known ones. */
        const char *primary = (flags & TV_PLATFORM_HANDHELD_A) ? "nub0" : "analog joystick";
        for (int32_t i = 0; i < n; i++) {
            const char *name = tpw_joystick_name(i);
            if (!name)
                continue;
            int slot = !strcmp(name, primary) ? 0 : !strcmp(name, "nub1") ? 1 : -1;
            if (slot < 0)
                continue;
            in.joy[slot] = tpw_joystick_open(i);
            in.joy_index[slot] = i;
        }
    }
    if (in.joy[0] || in.joy[1])
        tpw_joystick_events(1);
}

/* The buffer is a window raw[first, first + count) of the array: pops take
 * from its end, takes from its start. An append that finds the end of the
 * array used moves the window back to index 0 first (rare: takes usually
 * empty the buffer, which puts the window back at 0). */
static void rawAppend(int32_t key, int32_t action, int32_t character)
{
    InputState &in = I();
    if (in.raw_count >= TV_RAWKEY_CAPACITY)
        return;
    if (in.raw_first + in.raw_count >= TV_RAWKEY_CAPACITY) {
        memmove(in.raw, in.raw + in.raw_first, (size_t)in.raw_count * sizeof(RawKey));
        in.raw_first = 0;
    }
    in.raw[in.raw_first + in.raw_count++] = RawKey{key, action, character};
}

/* Clears KeyState bits, and the mouse button bits that go with bits 12 and 13. */
static void release(uint32_t bits)
{
    InputState &in = I();
    in.keys &= ~bits;
    if (bits & TV_KEY_MOUSE_LEFT)
        in.mouse_buttons &= ~1u;
    if (bits & TV_KEY_MOUSE_RIGHT)
        in.mouse_buttons &= ~2u;
}

void inputPoll(void)
{
    InputState &in = I();
    TPW_EVENT ev;
    /* Releases held back by the last pump happen now. */
    release(in.tapped);
    in.tapped = 0;
    uint32_t pressed = 0; /* bits that went down during this pump */
    /* Marks bits as down; a release of them later in this pump is held back. */
    auto press = [&](uint32_t bits) {
        in.keys |= bits;
        pressed |= bits;
        in.tapped &= ~bits;
    };
    auto unpress = [&](uint32_t bits) {
        in.tapped |= bits & pressed;
        release(bits & ~pressed);
    };
    tpw_event_pump();
    while (tpw_event_pop(&ev)) {
        switch (ev.type) {
        case TPW_EVENT_KEYDOWN:
            press(slotBitForKey(ev.value1));
            rawAppend(ev.value1, TV_RAWKEY_PRESS, ev.value2);
            break;
        case TPW_EVENT_KEYUP:
            unpress(slotBitForKey(ev.value1));
            rawAppend(ev.value1, TV_RAWKEY_RELEASE, ev.value2);
            break;
        case TPW_EVENT_MOUSEMOVE:
            in.mouse_x = (uint16_t)ev.value1;
            in.mouse_y = (uint16_t)ev.value2;
            break;
        case TPW_EVENT_MOUSEDOWN:
            switch (ev.value3) {
            case 1: press(TV_KEY_MOUSE_LEFT); in.mouse_buttons |= 1; break;
            case 3: press(TV_KEY_MOUSE_RIGHT); in.mouse_buttons |= 2; break;
            case 4: in.wheel -= 1; break;
            case 5: in.wheel += 1; break;
            default: break;
            }
            break;
        case TPW_EVENT_MOUSEUP:
            if (ev.value3 == 1)
                unpress(TV_KEY_MOUSE_LEFT);
            else if (ev.value3 == 3)
                unpress(TV_KEY_MOUSE_RIGHT);
            break;
        case TPW_EVENT_JOYAXIS: {
            int base = ev.value3 == in.joy_index[0] ? 0 : 2;
            in.axis[base + (ev.value1 == 0 ? 0 : 1)] = ev.value2;
            break;
        }
        case TPW_EVENT_QUIT:
            tv_quit();
            break;
        default:
            break;
        }
    }
    in.mask &= in.keys;
    in.keys = (in.keys & 0xffffu) | ((uint32_t)tpw_key_modifiers() << 16);
}

KeyState tv_keys_get(void) { return (I().keys & ~I().mask) & TV_KEY_READ_MASK; }

KeyState tv_keys_zero(void) { return 0; }

void tv_keys_set(KeyState keys) { I().mask |= keys & TV_KEY_READ_MASK; }

void tv_keymapping_reset(void)
{
    I().mapping = kDefaultMapping;
    I().keys = 0;
}

void tv_keymapping_set(KeyMapping mapping) { I().mapping = mapping; }

KeyMapping tv_keymapping_get(void) { return I().mapping; }

void tv_input_grab(void) { tpw_input_grab(0); }

void tv_input_release(void) { tpw_input_grab(1); }

MouseState tv_mouse_get(void)
{
    InputState &in = I();
    MouseState m{in.mouse_x, in.mouse_y, in.wheel, in.mouse_buttons};
    in.wheel = 0;
    return m;
}

void tv_joystick_get(int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2)
{
    const InputState &in = I();
    if (x1) *x1 = in.axis[0];
    if (y1) *y1 = in.axis[1];
    if (x2) *x2 = in.axis[2];
    if (y2) *y2 = in.axis[3];
}

void tv_key_raw_push(int32_t key, int32_t action, int32_t character) { rawAppend(key, action, character); }

RawKey tv_key_raw_pop(void)
{
    InputState &in = I();
    if (in.raw_count <= 0)
        return RawKey{0, 0, 0};
    RawKey r = in.raw[in.raw_first + --in.raw_count];
    if (in.raw_count == 0)
        in.raw_first = 0;
    return r;
}

RawKey tv_key_raw_take(void)
{
    InputState &in = I();
    if (in.raw_count <= 0)
        return RawKey{0, 0, 0};
    RawKey r = in.raw[in.raw_first];
    in.raw_count--;
    in.raw_first = in.raw_count ? in.raw_first + 1 : 0;
    return r;
}

int32_t tv_key_raw_count(void) { return I().raw_count; }

void tv_key_raw_clear(void) { I().raw_first = I().raw_count = 0; }

const char *tv_key_name_get(int32_t key) { return tpw_key_name(key); }

void tv_input_unicode(int32_t flag) { tpw_unicode_enable(flag); }

void tv_cursor_show(int32_t flag) { tpw_cursor_show(flag); }
