/*
 * client.cpp - the connection to the host and the client's handlers (see
 * client.h). What each message does is client_message (msg.cpp); here it
 * is fed from the connection and pointed at the screens and the world.
 *
 * The lost-connection box: the toolkit shows a popup only while it serves
 * a pane list. The players-in-game screen has one, so the box simply shows
 * over it. The match has none and draws the world over whatever the toolkit
 * drew first, so once the connection is lost the match's render handler is
 * wrapped by one that draws the world and then serves the box on top.
 */
#include "client.h"

#include "game.h"
#include "match.h"
#include "msg.h"
#include "screens.h"
#include "server.h"
#include "net.h"
#include "sockets.h"
#include "ui.h"
#include "view.h"
#include "world.h"

#include <cstdio>
#include <cstring>

namespace {

MsgConn g_conn = {NET_NO_SOCKET, nullptr, {}};
InputTracker g_buttons = {};

bool g_lost = false;
UiPane *g_lost_pane = nullptr;
StateHandler g_match_render = nullptr;
UiPaneList g_no_panes = {nullptr, nullptr};

void onPlayer(const char *name) { ui_listbox_add(screen_widgets.players_list, name); }

void onStart(int32_t player)
{
    if (game_world)
        game_world->own_player = player;
    printf("Started game as player %i\n", (int)player);
    fflush(stdout);
    view_reset();
    state_set(STATE_GAME);
}

void onSound(int32_t n) { world_sound_play(n); }

void onGameOver(int32_t winner, const char *name) { game_over_show(winner, name); }

/* States go into the play-out buffer; what is drawn is set before each world step. */
void onState(const uint8_t *msg, int32_t size) { view_state(game_world, msg, size, world_clock.now()); }

/* A host that numbers inputs: the line-up of the next state, the answers to pings. */
bool newHost(void) { return (client_host_features() & NET_FEATURE_INPUT_SEQ) != 0; }

/* The messages of the prediction and the round trip; true when msg was one. */
bool viewMessage(int32_t in_match, const uint8_t *msg, int32_t size)
{
    switch (msg_type(msg)) {
    case MSG_STATE_INFO:
        if (in_match)
            view_info(msg, size);
        return true;
    case MSG_PONG:
        view_pong(msg, size, net_ticks());
        return true;
    default:
        return false;
    }
}

/* A ping when one is due, to a host that answers them (the host itself
 * needs none). */
void pingSend(void)
{
    if (!newHost() || (game_world && game_world->is_host))
        return;
    uint8_t ping[MSG_PING_SIZE];
    if (view_ping_due(net_ticks(), ping))
        conn_send(&g_conn, ping);
}

const ClientSink kSink = {onPlayer, onStart, onSound, onGameOver, onState};

/* The match drawn as usual, then the box over it. */
void lostRender(void)
{
    if (g_match_render)
        g_match_render();
    tv_render_offset(0, 0);
    tv_render_tint(20, 20, 20, 255);
    ui_events(&g_no_panes, 1);
    tv_render_tint(255, 255, 255, 255);
}

void lostShow(void)
{
    if (g_lost)
        return;
    g_lost = true;
    ui_messagebox(small_font, "Lost connection to the host", "OK");
    g_lost_pane = ui_popup_get();
    if (g_lost_pane) {
        g_lost_pane->r = 221;
        g_lost_pane->g = 221;
        g_lost_pane->b = 205;
    }
    if (state_get() == STATE_GAME) {
        g_match_render = state_render[STATE_GAME];
        state_render[STATE_GAME] = lostRender;
    }
}

/* True while the box is up; its "OK" (which hides it) goes back to the menus. */
bool lostPending(void)
{
    if (!g_lost)
        return false;
    if (ui_popup_get() != g_lost_pane)
        restart_to_menu(player_name);
    return true;
}

} // namespace

int32_t client_join(uint32_t address)
{
    net_startup();
    net_sock s = address != 0 ? tcp_connect(address, SESSION_PORT) : NET_NO_SOCKET;
    if (s == NET_NO_SOCKET) {
        fprintf(stderr, "failed to join %lu\n", (unsigned long)address);
        return -1;
    }
    conn_close(&g_conn); /* a second join replaces the first connection */
    conn_init(&g_conn, s);
    uint8_t msg[MSG_PLAYER_SIZE];
    msg_player_encode(msg, 0, player_name);
    conn_send(&g_conn, msg);
    return 0;
}

void client_close(void) { conn_close(&g_conn); }

uint16_t client_local_port(void)
{
    if (!g_conn.lock)
        return 0;
    tv_util_mutex_lock(g_conn.lock);
    uint16_t port = net_local_port(g_conn.sock);
    tv_util_mutex_unlock(g_conn.lock);
    return port;
}

void client_lobby_logic(void)
{
    if (lostPending())
        return;
    pingSend();
    /* Bounded, so a peer that floods the connection cannot hold the frame. */
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && state_get() == STATE_LOBBY; i++) {
        uint8_t msg[MSG_MAX_SIZE];
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_OK && !viewMessage(0, msg, msg_size(msg)))
            client_message(0, msg, msg_size(msg), &kSink);
        else if (r == NET_LOST)
            lostShow();
        if (r != NET_OK)
            break;
    }
}

void client_game_logic(void)
{
    if (lostPending())
        return;
    pingSend();
    /* Bounded, so a peer that floods the connection cannot hold the frame;
     * a game over ends the reading (the next screen reads nothing). Every
     * state goes into the play-out buffer, which draws by time, so a client
     * that draws fewer frames than the host never falls behind. */
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && state_get() == STATE_GAME; i++) {
        uint8_t msg[MSG_MAX_SIZE];
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_OK && !viewMessage(1, msg, msg_size(msg)))
            client_message(1, msg, msg_size(msg), &kSink);
        else if (r == NET_LOST)
            lostShow();
        if (r != NET_OK)
            break;
    }
}

void input_send(const uint8_t down[4])
{
    uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT], msg[MSG_INPUT_SEQ_SIZE];
    input_track(&g_buttons, down, pressed, released);
    /* The prediction moves now; the host learns which input it applied when it numbers them. */
    const uint32_t seq = view_input(game_world, down, pressed, released);
    if (newHost() && game_world && !game_world->is_host)
        msg_input_seq_encode(msg, pressed, released, seq);
    else
        msg_input_encode(msg, pressed, released);
    if (conn_send(&g_conn, msg) == NET_LOST && (state_get() == STATE_LOBBY || state_get() == STATE_GAME))
        lostShow();
}
