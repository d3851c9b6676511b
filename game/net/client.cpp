/*
 * client.cpp - the connection to the host and the client's handlers (see
 * client.h). What each message does is client_message (msg.cpp); here it
 * is fed from the connection and pointed at the world and, through the
 * network's hooks (net.h), at the game's screens.
 *
 * A lost connection is reported once (NetHooks::connection_lost); from then
 * on the handlers read nothing, and the game shows its box and goes back to
 * the menus.
 *
 * Liveness. With a host that said hello, this machine sends a keep-alive
 * when it has sent nothing for CLIENT_KEEPALIVE_MS outside the match (the
 * input message goes every frame in it), and a host silent for
 * CLIENT_SILENT_MS is taken as gone: the connection is closed and reported
 * lost. A host of the first release sends nothing outside the match, so
 * there only the match's silence counts.
 *
 * Joining from the screens never waits: client_join_begin starts the
 * connection and client_join_poll, once a frame, finishes it, reports it
 * failed, or gives up after CLIENT_JOIN_WAIT_MS.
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
uint32_t g_heard = 0, g_sent = 0; /* ms: the last message from and to the host */

bool g_lost = false;
/* Set when a message ends the screen being read: a start, the game over,
 * the way back to the players screen; the reading stops there. */
bool g_ended = false;

/* A join under way. */
net_sock g_joining = NET_NO_SOCKET;
uint32_t g_join_addr = 0, g_join_since = 0;
/* A join from the screens whose connection the host has not yet answered
 * with the players list: if it ends now, the host refused it (its places
 * were taken), and that is a failed join, not a lost session. */
bool g_unanswered = false;

bool hostPlaysRounds(void) { return (g_host_features.load() & NET_FEATURE_ROUNDS) != 0; }

void onPlayer(int32_t player, const char *name)
{
    g_unanswered = false;
    if (net_hooks.player_listed)
        net_hooks.player_listed(player, name);
}

void onStart(int32_t player)
{
    if (game_world)
        game_world->own_player = player;
    g_heard = net_ticks(); /* the match's silence counts from its start */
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

void onRoundInfo(const RoundInfo *info)
{
    if (net_hooks.round_info)
        net_hooks.round_info(info);
}

void onStanding(const StandingRecord *rec)
{
    if (net_hooks.standing)
        net_hooks.standing(rec);
}

void onPlayerLeft(int32_t player)
{
    if (net_hooks.player_left)
        net_hooks.player_left(player);
}

void onToLobby(void)
{
    g_ended = true;
    if (net_hooks.to_lobby)
        net_hooks.to_lobby();
}

const ClientSink kSink = {onPlayer, onStart,     onSound,    onGameOver,   onState,
                          onHello,  onRoundInfo, onStanding, onPlayerLeft, onToLobby};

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

void lost(void);

/* A ping when one is due, to a host that answers them (the host itself
 * needs none). A send that ends the connection is the loss, as for any
 * other message. */
void pingSend(void)
{
    if (!newHost() || (game_world && game_world->is_host))
        return;
    uint8_t ping[MSG_PING_SIZE];
    if (view_ping_due(net_ticks(), ping) && conn_send(&g_conn, ping) == NET_LOST)
        lost();
}

void joinFailed(uint32_t address)
{
    fprintf(stderr, "failed to join %lu\n", (unsigned long)address);
    fflush(stderr);
}

void lost(void)
{
    if (g_lost)
        return;
    if (g_unanswered && net_hooks.join_refused) {
        g_unanswered = false;
        conn_close(&g_conn);
        joinFailed(g_join_addr);
        g_ended = true;
        net_hooks.join_refused();
        return;
    }
    g_lost = true;
    if (net_hooks.connection_lost)
        net_hooks.connection_lost();
}

/* The keep-alive and the host's silence (see the top of the file). */
void liveness(bool in_match)
{
    if (!conn_is_open(&g_conn))
        return;
    const uint32_t now = net_ticks();
    const bool rounds = hostPlaysRounds();
    if (rounds && !in_match && now - g_sent >= CLIENT_KEEPALIVE_MS) {
        uint8_t msg[MSG_KEEPALIVE_SIZE];
        msg_keepalive_encode(msg);
        conn_send(&g_conn, msg);
        g_sent = now;
    }
    if ((rounds || in_match) && now - g_heard > CLIENT_SILENT_MS) {
        conn_close(&g_conn);
        lost();
    }
}

/* Reads the waiting messages in order, up to the bound, until one ends the
 * screen; a whole message counts as word from the host. */
void readMessages(int32_t phase)
{
    g_ended = false;
    pingSend();
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && !g_ended; i++) {
        uint8_t msg[MSG_MAX_SIZE];
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_NONE)
            g_empty_at = net_ticks();
        if (r == NET_OK) {
            g_heard = net_ticks();
            if (!(client_map_message && client_map_message(msg, msg_size(msg))) &&
                !viewMessage(phase == CLIENT_MATCH, msg, msg_size(msg)))
                client_message(phase, msg, msg_size(msg), &kSink);
        } else if (r == NET_LOST) {
            lost();
        }
        if (r != NET_OK)
            break;
    }
}

/* The connection is made: it becomes the connection to the host, and the
 * join request and the hello go out. */
void connected(net_sock s)
{
    conn_close(&g_conn); /* a second join replaces the first connection */
    conn_init(&g_conn, s);
    g_host_features.store(0);
    g_heard = g_sent = net_ticks();
    g_unanswered = false;
    uint8_t msg[MSG_PLAYER_SIZE];
    msg_player_encode(msg, 0, net_own_name());
    conn_send(&g_conn, msg);
    /* A host of the first release ignores the hello and never answers. */
    uint8_t hello[MSG_HELLO_SIZE];
    msg_hello_encode(hello, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    conn_send(&g_conn, hello);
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
        joinFailed(address);
        return -1;
    }
    connected(s);
    return 0;
}

int32_t client_join_begin(uint32_t address)
{
    net_startup();
    client_join_cancel(); /* one join at a time */
    net_sock s = address != 0 ? tcp_connect_start(address, SESSION_PORT) : NET_NO_SOCKET;
    if (s == NET_NO_SOCKET) {
        joinFailed(address);
        return -1;
    }
    g_joining = s;
    g_join_addr = address;
    g_join_since = net_ticks();
    return 0;
}

int32_t client_join_poll(void)
{
    if (g_joining == NET_NO_SOCKET)
        return CLIENT_JOIN_IDLE;
    const int32_t r = tcp_connect_check(g_joining);
    if (r > 0) {
        net_sock s = g_joining;
        g_joining = NET_NO_SOCKET;
        connected(s);
        g_unanswered = true;
        return CLIENT_JOIN_MADE;
    }
    if (r < 0 || net_ticks() - g_join_since > CLIENT_JOIN_WAIT_MS) {
        joinFailed(g_join_addr);
        client_join_cancel();
        return CLIENT_JOIN_FAILED;
    }
    return CLIENT_JOIN_WAITING;
}

void client_join_cancel(void)
{
    if (g_joining != NET_NO_SOCKET)
        net_sock_close(g_joining);
    g_joining = NET_NO_SOCKET;
}

uint32_t client_host_features(void) { return g_host_features.load(); }

void client_close(void)
{
    client_join_cancel();
    conn_close(&g_conn);
}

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

void client_lobby_logic(void)
{
    if (g_lost)
        return;
    liveness(false);
    /* Bounded, so a peer that floods the connection cannot hold the frame. */
    readMessages(CLIENT_LOBBY);
}

void client_between_logic(void)
{
    /* A host of the first release ends the session here, as it always did. */
    if (g_lost || !hostPlaysRounds())
        return;
    liveness(false);
    readMessages(CLIENT_BETWEEN);
}

void client_game_logic(void)
{
    if (g_lost)
        return;
    liveness(true);
    /* Bounded, so a peer that floods the connection cannot hold the frame;
     * a game over ends the reading (the next screen reads on only with a
     * host that plays rounds). Every state goes into the play-out buffer,
     * which draws by time, so a client that draws fewer frames than the
     * host never falls behind. */
    readMessages(CLIENT_MATCH);
}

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
    const int32_t r = conn_send(&g_conn, msg);
    g_sent = net_ticks();
    if (r == NET_LOST)
        lost();
}
