/*
 * states.cpp - the screen-state machine, one frame of the game, and the
 * way back to the menus.
 *
 * Every step of a frame reads the current state anew, so a handler that
 * changes the state makes the rest of the frame serve the new one (a lobby
 * that receives the start message already draws the match that frame).
 */
#include "game.h"
#include "os.h"
#include "screens.h"
#include "ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

UiPaneList *state_panes[STATE_COUNT];
StateHandler state_logic[STATE_COUNT];
StateHandler state_render[STATE_COUNT];
StateHooks state_hooks;
char player_name[PLAYER_NAME_MAX + 1];
Font *big_font;
Font *small_font;

static uint32_t g_state = STATE_NAME;

uint32_t state_get(void) { return g_state; }

void player_name_set(const char *name)
{
    if (!name)
        name = "";
    strncpy(player_name, name, PLAYER_NAME_MAX);
    player_name[PLAYER_NAME_MAX] = 0;
}

static void call(void (*fn)(void))
{
    if (fn)
        fn();
}

uint32_t state_set(uint32_t s)
{
    switch (s) {
    case STATE_MENU:
    case STATE_NAME:
        call(state_hooks.focus_name_entry);
        break;
    case STATE_DICTATORS:
        tv_input_release();
        break;
    case STATE_JOIN_LIST:
        if (state_hooks.set_is_host)
            state_hooks.set_is_host(0);
        break;
    case STATE_JOIN_IP:
        call(state_hooks.focus_address_entry);
        break;
    case STATE_HOST:
        if (state_hooks.set_is_host)
            state_hooks.set_is_host(1);
        call(state_hooks.host_start);
        ui_widget_enable(screen_widgets.start_button, 1); /* only the host may start */
        s = STATE_LOBBY;
        /* hosting continues exactly as entering the lobby */
        [[fallthrough]];
    case STATE_LOBBY:
        call(state_hooks.clear_player_list);
        tv_input_release();
        break;
    case STATE_GAME:
        call(state_hooks.match_start);
        break;
    case STATE_GAME_OVER:
    case STATE_QUIT:
        tv_input_release();
        break;
    default:
        return g_state; /* not a state: nothing changes */
    }
    g_state = s;
    return g_state;
}

static void runLogic(void) { call(state_logic[g_state]); }

void state_frame(void)
{
    if (os_interrupt_pending())
        tv_quit();
    runLogic();
    tv_render_begin();
    tv_render_blend_enable();
    tv_render_tint(20, 20, 20, 255);
    if (state_panes[g_state])
        ui_events(state_panes[g_state], 1);
    tv_render_tint(255, 255, 255, 255);
    call(state_render[g_state]);
    runLogic();
    tv_render_end();
    tv_loop();
}

void restart_to_menu(const char *name)
{
    call(state_hooks.network_close);
    char *exe = tv_fs_exec_path();
    if (!exe)
        return;
    /* A full-screen game may have switched the display's mode; shutting the
     * platform down gives the desktop its mode back before the new process
     * opens its window. A window needs nothing of the kind. */
    const bool fullscreen = tv_platform_get().fullscreen != 0;
    if (fullscreen)
        tv_shutdown();
    /* A name that reads as the full-screen flag would bring full screen back;
     * the restarted game then asks for a name again, in a window. */
    os_reexec(exe, name && strcmp(name, "-fs") != 0 ? name : nullptr);
    /* Only reached when the process could not be replaced. A window carries
     * on where it was; a full-screen game has no display left. */
    if (fullscreen) {
        fprintf(stderr, "Unable to restart %s: %s\n", exe, os_error_text());
        exit(1);
    }
    free(exe);
}

