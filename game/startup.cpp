/*
 * startup.cpp - the game's start-up, in order: engine and window, working
 * directory, fonts, toolkit, screens, interrupt handling, lobby socket,
 * first state; then the frame loop until the process ends.
 */
#include "data.h"
#include "game.h"
#include "world.h"
#include "os.h"
#include "screen_maps.h"
#include "screens.h"
#include "ui.h"
#include "wiring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int game_main(int argc, char **argv)
{
    if (argc > 1 && cmdline_info(argv[1]))
        return 0;
    int fullscreen = argc > 1 && strcmp(argv[1], "-fs") == 0;
    /* The engine first, the window once the executable's directory is known:
     * the window's icon is read from the data set beside the executable. */
    if (!tv_init_partial("quokka26"))
        return 1;
    std::string dir = ".";
    if (char *exe = tv_fs_exec_path()) {
        char *slash = os_dir_separator(exe);
        if (slash == exe)
            dir = "/";
        else if (slash)
            dir.assign(exe, (size_t)(slash - exe));
        free(exe);
    }
    const std::string icon = (dir == "/" ? "" : dir) + "/" DATA_ICON;
    /* Without a window nothing can be shown; the engine has said why. */
    if (tv_init_rest("Rootbrawl ~ //ostbitkrew", 640, 480, fullscreen, icon.c_str()) < 0)
        return 1;
    os_chdir(dir.c_str());
    if (screens_fonts_load(dir.c_str()) < 0) {
        fprintf(stderr, "Unable to load the font %s/%s; the game cannot show its screens\n", dir.c_str(), DATA_FONT);
        return 1;
    }
    match_setup();
    ui_init(4);
    screens_build();
    game_wire();
    os_interrupt_install();
    if (state_hooks.lobby_open)
        state_hooks.lobby_open();
    tv_cursor_show(1);
    tv_render_clearcolor_set(127, 127, 127);
    if (argc > 1) {
        player_name_set(argv[1]);
        state_set(STATE_MENU);
    } else {
        state_set(STATE_NAME);
    }
    while (state_get() != STATE_QUIT)
        state_frame();
    tv_quit();
    return 0;
}
