/*
 * tpw_probe.cpp - the Win32 platform layer on its own, for backend.sh to
 * drive with xdotool: it asks for full screen at 416 x 312, a mode no
 * display offers (so the switch is refused and a window opens), turns
 * character translation on, and prints every event record as
 * "ev TYPE VALUE1 VALUE2 VALUE3", one line each, as it arrives. On a quit
 * record it also says whether its window is still there, then shuts the
 * platform down and ends with "probe: done". Whenever the modifier bits
 * change it prints "mods N".
 */
#include "tpw.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY); /* plain "\n" line ends for the script */
    if (!tpw_init())
        return 1;
    printf("key_name 97 %s\n", tpw_key_name(97));
    printf("joysticks %d\n", (int)tpw_joystick_count());
    if (!tpw_window_open("TPW probe", 416, 312, 1, 16))
        return 1;
    tpw_unicode_enable(1);
    printf("probe: ready\n");
    int32_t mods = 0;
    for (;;) {
        tpw_event_pump();
        if (tpw_key_modifiers() != mods)
            printf("mods %d\n", (int)(mods = tpw_key_modifiers()));
        TPW_EVENT e;
        while (tpw_event_pop(&e)) {
            if (e.type == TPW_EVENT_MOUSEMOVE)
                continue; /* the pointer's path is of no interest here */
            printf("ev %d %d %d %d\n", (int)e.type, (int)e.value1, (int)e.value2, (int)e.value3);
            if (e.type == TPW_EVENT_QUIT) {
                HWND w = FindWindowA("TPW window", "TPW probe");
                printf("window after quit: %s\n", w && IsWindowVisible(w) ? "open" : "gone");
                tpw_quit();
                printf("probe: done\n");
                return 0;
            }
        }
        tpw_delay(10);
    }
}
