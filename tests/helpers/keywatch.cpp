/*
 * keywatch - a window that reports the engine's input state, for tests that
 * drive it from outside (xdotool under Xvfb).
 *
 * Opens "Torvid keywatch" (640 x 480) through the engine, turns character
 * translation on, and after every frame prints one line per change:
 *   keys 0x<KeyState>          when tv_keys_get changes
 *   raw <key> <action> <char>  every raw key record, in arrival order
 *   mouse <x> <y> <buttons> <wheel>  when the mouse state changes
 * It prints "ready" after the first frame and ends like any engine program:
 * a quit event from the window system (SIGTERM or SIGINT through SDL) ends
 * it with status 0.
 */
#include "torvid.h"

#include <cstdio>
#include <vector>

int main(void)
{
    if (!tv_init_custom("Torvid keywatch", 640, 480, 0, "rbtest", nullptr))
        return 1;
    tv_input_unicode(1);
    tv_cursor_show(1);
    KeyState last_keys = 0;
    MouseState last_mouse = {0, 0, 0, 0};
    bool first = true;
    for (;;) {
        tv_loop();
        if (first) {
            printf("ready\n");
            first = false;
        }
        KeyState k = tv_keys_get();
        if (k != last_keys)
            printf("keys 0x%x\n", (unsigned)k);
        last_keys = k;
        std::vector<RawKey> raw; // popped newest first; printed oldest first
        for (RawKey r = tv_key_raw_pop(); r.action; r = tv_key_raw_pop())
            raw.push_back(r);
        for (auto r = raw.rbegin(); r != raw.rend(); ++r)
            printf("raw %d %d %d\n", (int)r->key, (int)r->action, (int)r->character);
        MouseState m = tv_mouse_get();
        if (m.x != last_mouse.x || m.y != last_mouse.y || m.buttons != last_mouse.buttons || m.wheel)
            printf("mouse %u %u %u %d\n", (unsigned)m.x, (unsigned)m.y, (unsigned)m.buttons, (int)m.wheel);
        last_mouse = m;
        fflush(stdout);
    }
}
