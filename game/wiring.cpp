/*
 * wiring.cpp - the hooks of the match, the network and the computers, and
 * the state machine's entries that serve them (see wiring.h).
 *
 * The boxes: the toolkit shows a popup only while it serves a pane list.
 * The players-in-game screen has one, so the lost-connection box simply
 * shows over it. The match has none and draws the world over whatever the
 * toolkit drew first, so the match's render handler here draws the world
 * and then serves the box on top. A match that could not start draws only
 * its message, in the screens' colours.
 */
#include "wiring.h"

#include "screen_maps.h"

#include "bot.h"
#include "client.h"
#include "game.h"
#include "host.h"
#include "lobby.h"
#include "net.h"
#include "rounds.h"
#include "screen_players.h"
#include "screens.h"
#include "server.h"
#include "session.h"
#include "ui.h"
#include "view.h"
#include "world.h"

#include <cstdio>

namespace {

void backToMenu(void) { restart_to_menu(player_name); }

/* ------------------------------------------------------------ a match that cannot start */

UiPaneList g_failure;
char g_failure_text[512]; /* the label keeps the pointer, not a copy */

void failureOk(UiWidget *, uint32_t, const UiEvent *) { backToMenu(); }

void matchFailed(const char *text)
{
    snprintf(g_failure_text, sizeof g_failure_text, "%s", text);
    UiWidget *box = ui_vbox_new();
    UiWidget *label = ui_label_new(small_font, g_failure_text);
    UiWidget *ok = ui_button_label_new(small_font, "OK");
    ui_widget_handler_add(ok, failureOk, UI_EVENT_ACTIVATE);
    ui_vbox_add_child(box, label, 1);
    ui_vbox_add_child(box, ok, 0);
    TV_PLATFORM p = tv_platform_get();
    g_failure.pane = ui_pane_new((uint32_t)(p.screen_w / 2 - 200), (uint32_t)(p.screen_h / 2 - 64), 400, 128, box);
    g_failure.next = nullptr;
    screens_pane_colour(g_failure.pane);
}

/* ------------------------------------------------------------ the lost connection */

UiPane *g_lost_pane = nullptr;
bool g_lost_in_match = false;
UiPaneList g_no_panes = {nullptr, nullptr};

void connectionLost(void)
{
    ui_messagebox(small_font, "Lost connection to the host", "OK");
    g_lost_pane = ui_popup_get();
    screens_pane_colour(g_lost_pane);
    g_lost_in_match = state_get() == STATE_GAME;
}

/* True while the box is up; its "OK" (which hides it) goes back to the menus. */
bool lostPending(void)
{
    if (!client_lost())
        return false;
    if (ui_popup_get() != g_lost_pane)
        backToMenu();
    return true;
}

/* ------------------------------------------------------------ the states the network serves */

/* ------------------------------------------------------------ joining */

UiPane *g_join_pane = nullptr;
bool g_joining = false;
uint32_t g_join_since = 0;
uint32_t g_join_from = STATE_JOIN_LIST; /* the screen the join was made on */
char g_join_text[160];
/* A join made at once on a LAN shows no box; one still under way after this
 * long shows "Connecting to ..." with "Cancel". */
const uint32_t kJoinBoxMs = 200;

void joinShow(const char *to)
{
    snprintf(g_join_text, sizeof g_join_text, "Connecting to %.120s ...", to ? to : "");
    g_joining = true;
    g_join_since = tv_time_get();
    g_join_from = state_get();
    g_join_pane = nullptr;
}

/* Once a frame on the join screens: the join is made (the players screen
 * follows), fails, or the box's "Cancel" gives it up. */
void joinPoll(void)
{
    if (!g_joining)
        return;
    if (g_join_pane && ui_popup_get() != g_join_pane) { /* "Cancel" hid the box */
        client_join_cancel();
        g_joining = false;
        g_join_pane = nullptr;
        return;
    }
    const int32_t r = client_join_poll();
    if (r == CLIENT_JOIN_WAITING) {
        if (!g_join_pane && tv_time_get() - g_join_since >= kJoinBoxMs) {
            ui_messagebox(small_font, g_join_text, "Cancel");
            g_join_pane = ui_popup_get();
            screens_pane_colour(g_join_pane);
        }
        return;
    }
    if (g_join_pane && ui_popup_get() == g_join_pane)
        ui_popup_set(nullptr);
    g_join_pane = nullptr;
    g_joining = false;
    if (r == CLIENT_JOIN_MADE)
        state_set(STATE_LOBBY);
}

void joinListLogic(void)
{
    joinPoll();
    if (state_get() == STATE_JOIN_LIST)
        lobby_poll(screen_widgets.games_list);
}

void lobbyLogic(void)
{
    rounds_host_frame(0);
    if (!lostPending())
        client_lobby_logic();
    screen_maps_frame();
}

/* "Start game": the match starts once every machine holds the chosen map. */
void startGame(void)
{
    if (screen_maps_start_allowed())
        rounds_start_game();
}

void gameLogic(void)
{
    rounds_host_frame(1);
    if (!lostPending())
        client_game_logic();
}

void gameOverLogic(void)
{
    rounds_host_frame(0);
    if (!lostPending())
        client_between_logic();
}

/* A player's connection ended: while the lobby is shown its line goes. */
void playerLeft(int32_t player)
{
    if (state_get() == STATE_LOBBY)
        players_line_remove(player);
}

/* Between rounds the host takes every machine back to the players screen. */
void toLobby(void) { state_set(STATE_LOBBY); }

/* The host had no place for this machine: back to the screen it joined from. */
void joinRefused(void) { state_set(g_join_from); }

void gameRender(void)
{
    if (UiPaneList *failure = match_failure_panes()) { /* drawn like the screens' panes: dark text */
        tv_render_tint(20, 20, 20, 255);
        ui_events(failure, 1);
        tv_render_tint(255, 255, 255, 255);
    } else {
        match_frame();
    }
    if (g_lost_in_match && client_lost()) { /* the box over the match */
        tv_render_offset(0, 0);
        tv_render_tint(20, 20, 20, 255);
        ui_events(&g_no_panes, 1);
        tv_render_tint(255, 255, 255, 255);
    }
}

void joinSelected(void)
{
    UiWidget *lb = screen_widgets.games_list;
    const int32_t selected = lb ? (int32_t)lb->get_prop(lb, UI_LISTBOX_SELECTED) : -1;
    const char *line = selected >= 0 ? ui_listbox_get(lb, selected) : nullptr;
    char to[128];
    snprintf(to, sizeof to, "%s", line ? line : "");
    if (lobby_join_selected(lb) == 0)
        joinShow(to);
}

void joinAddress(void)
{
    UiWidget *e = screen_widgets.address_entry;
    const char *text = e ? (const char *)e->get_prop(e, UI_ENTRY_TEXT) : nullptr;
    char to[128];
    snprintf(to, sizeof to, "%s", text ? text : "");
    if (lobby_join_address(text) == 0)
        joinShow(to);
}

void setIsHost(int32_t is_host)
{
    if (game_world)
        game_world->is_host = (uint8_t)(is_host ? 1 : 0);
}

/* ------------------------------------------------------------ what the layers report */

const char *ownName(void) { return player_name; }

void matchStarted(void) { state_set(STATE_GAME); }

void matchOver(int32_t, const char *line)
{
    screens_winner_set(line);
    state_set(STATE_GAME_OVER);
}

/* The host's players screen: each client's round trip to it, as its machine
 * measured it (none for the host itself, computers, first-release clients). */
const char *roundTrip(int32_t player)
{
    static char text[16];
    const int32_t rtt = game_world && game_world->is_host ? host_client_rtt_ms(player) : -1;
    if (rtt < 0)
        return nullptr;
    snprintf(text, sizeof text, "%d ms", (int)rtt);
    return text;
}

} // namespace

UiPaneList *match_failure_panes(void) { return match_failed() && g_failure.pane ? &g_failure : nullptr; }

void game_wire(void)
{
    match_hooks.failed = matchFailed;
    match_hooks.over = matchOver;
    match_hooks.leave = backToMenu;
    match_hooks.started = bot_match_started;
    match_hooks.before_step = bot_match_think;

    net_hooks.own_name = ownName;
    net_hooks.player_listed = players_line_add;
    net_hooks.match_started = matchStarted;
    net_hooks.connection_lost = connectionLost;
    net_hooks.round_info = rounds_round_info;
    net_hooks.standing = rounds_standing;
    net_hooks.player_left = playerLeft;
    net_hooks.to_lobby = toLobby;
    net_hooks.join_refused = joinRefused;
    net_install();
    view_font_set(small_font);
    players_line_extra = roundTrip;
    rounds_install(screens_computer_level);
    session_ops.game_over_send = rounds_game_over_send;

    state_hooks.match_start = match_start;
    state_hooks.set_is_host = setIsHost;
    state_hooks.host_start = net_host_start;
    state_hooks.network_close = net_close;
    state_hooks.lobby_open = net_lobby_open;
    state_hooks.join_selected = joinSelected;
    state_hooks.join_address = joinAddress;
    state_hooks.start_game = startGame;

    state_logic[STATE_JOIN_LIST] = joinListLogic;
    state_logic[STATE_JOIN_IP] = joinPoll;
    state_logic[STATE_LOBBY] = lobbyLogic;
    state_logic[STATE_GAME] = gameLogic;
    state_logic[STATE_GAME_OVER] = gameOverLogic;
    state_render[STATE_GAME] = gameRender;
    screen_maps_install();
}
