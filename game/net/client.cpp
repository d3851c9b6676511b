/*
 * client.cpp - the connection to the host and the client's handlers (see
 * client.h). What each message does is client_message (msg.cpp); here it
 * is fed from the connection and pointed at the world and, through the
 * network's hooks (net.h), at the game's screens.
 *
 * A lost connection is reported once (NetHooks::connection_lost); from then
 * on the handlers read nothing, and the game shows its box and goes back to
 * the menus.
 */
#include "client.h"

#include "match.h"
#include "msg.h"
#include "net.h"
#include "server.h"
#include "sockets.h"
#include "view.h"
#include "world.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

MsgConn g_conn = {NET_NO_SOCKET, nullptr, {}};
InputTracker g_buttons = {};
std::atomic<uint32_t> g_host_features{0}; /* from the host's hello; 0 until it came */
uint32_t g_empty_at = 0; /* when the connection was last found with nothing complete */

bool g_lost = false;
/* Set when a message ends the screen being read: the start (players
 * screen) or the game over (match); the reading stops there. */
bool g_ended = false;

void onPlayer(int32_t player, const char *name)
{
    if (net_hooks.player_listed)
        net_hooks.player_listed(player, name);
}

void onStart(int32_t player)
{
    if (game_world)
        game_world->own_player = player;
    printf("Started game as player %i\n", (int)player);
    fflush(stdout);
    g_ended = true;
    view_reset();
    if (net_hooks.match_started)
        net_hooks.match_started();
}

void onSound(int32_t n) { world_sound_play(n); }

void onGameOver(int32_t winner, const char *name)
{
    g_ended = true;
    game_over_show(winner, name);
}

/* States go into the play-out buffer; what is drawn is set before each world step. */
void onState(const uint8_t *msg, int32_t size) { view_state(game_world, msg, size, world_clock.now()); }

void onHello(uint32_t features) { g_host_features.store(features); }

const ClientSink kSink = {onPlayer, onStart, onSound, onGameOver, onState, onHello};

/* A host that numbers inputs: the line-up of the next state, the answers to pings. */
bool newHost(void) { return (g_host_features.load() & NET_FEATURE_INPUT_SEQ) != 0; }

/* The messages of the prediction and the round trip; true when msg was one. */
bool viewMessage(int32_t in_match, const uint8_t *msg, int32_t size)
{
    switch (msg_type(msg)) {
    case MSG_STATE_INFO:
        if (in_match)
            view_info(msg, size);
        return true;
    case MSG_PONG:
        view_pong(msg, size, net_ticks(), g_empty_at);
        return true;
    default:
        return false;
    }
}

void lost(void)
{
    if (g_lost)
        return;
    g_lost = true;
    if (net_hooks.connection_lost)
        net_hooks.connection_lost();
}

} // namespace

int32_t (*client_map_message)(const uint8_t *msg, int32_t size) = nullptr;

int32_t client_send(const uint8_t *msg)
{
    const int32_t r = conn_send(&g_conn, msg);
    if (r == NET_LOST)
        lost();
    return r == NET_OK ? 0 : -1;
}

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
    g_host_features.store(0);
    uint8_t msg[MSG_PLAYER_SIZE];
    msg_player_encode(msg, 0, net_own_name());
    conn_send(&g_conn, msg);
    /* A host of the first release ignores the hello and never answers. */
    uint8_t hello[MSG_HELLO_SIZE];
    msg_hello_encode(hello, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    conn_send(&g_conn, hello);
    return 0;
}

uint32_t client_host_features(void) { return g_host_features.load(); }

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

bool client_lost(void) { return g_lost; }

namespace {

/* A ping when one is due, to a host that answers them (the host itself
 * needs none). */
void pingSend(void)
{
    if (!newHost() || (game_world && game_world->is_host))
        return;
    uint8_t ping[MSG_PING_SIZE];
    /* A send that ends the connection is the loss, as for any other message. */
    if (view_ping_due(net_ticks(), ping) && conn_send(&g_conn, ping) == NET_LOST)
        lost();
}

} // namespace

namespace {

/* The waiting messages in order, on the players screen (in_match 0) or in
 * the match (1). Bounded, so a peer that floods the connection cannot hold
 * the frame; a message that ends the screen (the start, the game over) ends
 * the reading (the next screen reads nothing). In the match every state
 * goes into the play-out buffer, which draws by time, so a client that
 * draws fewer frames than the host never falls behind. */
void readMessages(int32_t in_match)
{
    if (g_lost)
        return;
    g_ended = false;
    pingSend();
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && !g_ended; i++) {
        uint8_t msg[MSG_MAX_SIZE];
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_NONE)
            g_empty_at = net_ticks();
        if (r == NET_OK && client_map_message && client_map_message(msg, msg_size(msg)))
            continue;
        if (r == NET_OK && !viewMessage(in_match, msg, msg_size(msg)))
            client_message(in_match, msg, msg_size(msg), &kSink);
        else if (r == NET_LOST)
            lost();
        if (r != NET_OK)
            break;
    }
}

} // namespace

void client_lobby_logic(void) { readMessages(0); }

void client_game_logic(void) { readMessages(1); }

void input_send(const uint8_t down[4])
{
    uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT], msg[MSG_INPUT_SEQ_SIZE];
    input_track(&g_buttons, down, pressed, released);
    /* The prediction moves now; the host learns which input it applied when it numbers them. */
    const uint32_t seq = view_input(game_world, down, pressed, released);
    if (newHost() && game_world && !game_world->is_host)
        msg_input_seq_encode(msg, pressed, released, seq, (uint16_t)world_clock.frame_time());
    else
        msg_input_encode(msg, pressed, released);
    if (conn_send(&g_conn, msg) == NET_LOST)
        lost();
}
