/*
 * client.cpp - the connection to the host and the client's handlers (see
 * client.h). What each message does is client_message (msg.cpp); here it
 * is fed from the connection and pointed at the screens and the world.
 *
 * The lost-connection box: the toolkit shows a popup only while it serves
 * a pane list. The players-in-game and game-over screens have one, so the
 * box simply shows over them. The match has none and draws the world over
 * whatever the toolkit drew first, so once the connection is lost the
 * match's render handler is wrapped by one that draws the world and then
 * serves the box on top.
 *
 * Liveness. With a host that said hello, this machine sends a keep-alive
 * when it has sent nothing for CLIENT_KEEPALIVE_MS outside the match (the
 * input message goes every frame in it), and a host silent for
 * CLIENT_SILENT_MS is taken as gone: the connection is closed and the box
 * shown. A host of the first release sends nothing outside the match, so
 * there only the match's silence counts.
 *
 * Joining by address or from the list never waits: the connection is
 * started, a "Connecting to ..." box with "Cancel" shows over the screen,
 * and every frame the join's progress is looked at until it is made, fails,
 * is cancelled, or CLIENT_JOIN_WAIT_MS have passed.
 */
#include "client.h"

#include "game.h"
#include "msg.h"
#include "net.h"
#include "screens.h"
#include "server.h"
#include "sockets.h"
#include "ui.h"
#include "world.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

MsgConn g_conn = {NET_NO_SOCKET, nullptr, {}};
InputTracker g_buttons = {};
std::atomic<uint32_t> g_host_features{0}; /* from the host's hello; 0 until it came */
uint32_t g_heard = 0, g_sent = 0;         /* ms: the last message from and to the host */

bool g_lost = false;
UiPane *g_lost_pane = nullptr;
StateHandler g_match_render = nullptr;
UiPaneList g_no_panes = {nullptr, nullptr};

/* The players the host has named, in the order the names came. */
struct RosterLine {
    int32_t player;
    char name[MSG_NAME_SIZE];
};
std::vector<RosterLine> g_roster;

Standings g_standings;         /* as the host last sent them */
uint32_t g_standings_version = 0;

/* A join under way. */
net_sock g_joining = NET_NO_SOCKET;
uint32_t g_join_addr = 0, g_join_since = 0;
UiPane *g_join_pane = nullptr;
char g_join_text[96];

bool hostPlaysRounds(void) { return (g_host_features.load() & NET_FEATURE_ROUNDS) != 0; }

void rosterShow(void)
{
    ui_listbox_clear(screen_widgets.players_list);
    for (const RosterLine &l : g_roster)
        ui_listbox_add(screen_widgets.players_list, l.name);
}

void onPlayer(int32_t player, const char *name)
{
    RosterLine l;
    l.player = player;
    snprintf(l.name, sizeof l.name, "%s", name);
    g_roster.push_back(l);
    ui_listbox_add(screen_widgets.players_list, name);
}

void onPlayerLeft(int32_t player)
{
    bool removed = false;
    for (size_t i = g_roster.size(); i-- > 0;)
        if (g_roster[i].player == player) {
            g_roster.erase(g_roster.begin() + (long)i);
            removed = true;
        }
    if (removed && state_get() == STATE_LOBBY)
        rosterShow();
}

void onStart(int32_t player)
{
    if (game_world)
        game_world->own_player = player;
    g_heard = net_ticks(); /* the match's silence counts from its start */
    printf("Started game as player %i\n", (int)player);
    fflush(stdout);
    state_set(STATE_GAME);
}

void onSound(int32_t n) { world_sound_play(n); }

void onGameOver(int32_t winner, const char *name) { game_over_show(winner, name); }

void onState(const uint8_t *msg, int32_t size)
{
    if (game_world)
        msg_state_apply(msg, size, game_world->objects, game_world->object_count);
}

void onHello(uint32_t features) { g_host_features.store(features); }

void onRoundInfo(const RoundInfo *info)
{
    const int32_t n = info->entries < 0 ? 0 : info->entries > STANDINGS_MAX ? STANDINGS_MAX : info->entries;
    for (int32_t i = g_standings.count; i < n; i++)
        memset(&g_standings.entries[i], 0, sizeof g_standings.entries[i]);
    g_standings.count = n;
    g_standings.round = info->round;
    g_standings.first_to = info->first_to;
    g_standings.champion = info->decided && info->champion >= 0 && info->champion < n ? info->champion : -1;
    g_standings_version++;
}

void onStanding(const StandingRecord *rec)
{
    if (rec->index < 0 || rec->index >= g_standings.count)
        return;
    StandingEntry &e = g_standings.entries[rec->index];
    e.player = rec->player;
    e.wins = rec->wins;
    e.computer = (rec->flags & STANDING_COMPUTER) ? 1 : 0;
    e.gone = (rec->flags & STANDING_GONE) ? 1 : 0;
    snprintf(e.name, sizeof e.name, "%s", rec->name);
    g_standings_version++;
}

void onToLobby(void)
{
    g_roster.clear();
    state_set(STATE_LOBBY); /* empties the players list; the names follow */
}

const ClientSink kSink = {onPlayer, onStart,     onSound,      onGameOver, onState,
                          onHello,  onRoundInfo, onStanding, onPlayerLeft, onToLobby};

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

void paneColours(UiPane *p)
{
    if (p) {
        p->r = 221;
        p->g = 221;
        p->b = 205;
    }
}

void lostShow(void)
{
    if (g_lost)
        return;
    g_lost = true;
    ui_messagebox(small_font, "Lost connection to the host", "OK");
    g_lost_pane = ui_popup_get();
    paneColours(g_lost_pane);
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

/* The keep-alive and the host's silence (see the top of the file). */
void liveness(void)
{
    if (!conn_is_open(&g_conn))
        return;
    const uint32_t now = net_ticks();
    const bool rounds = hostPlaysRounds();
    const bool in_match = state_get() == STATE_GAME;
    if (rounds && !in_match && now - g_sent >= CLIENT_KEEPALIVE_MS) {
        uint8_t msg[MSG_KEEPALIVE_SIZE];
        msg_keepalive_encode(msg);
        conn_send(&g_conn, msg);
        g_sent = now;
    }
    if ((rounds || in_match) && now - g_heard > CLIENT_SILENT_MS) {
        conn_close(&g_conn);
        lostShow();
    }
}

/* Reads the waiting messages in order, up to the bound, while the state
 * stays what it was; a whole message counts as word from the host. */
void readMessages(int32_t phase, uint32_t state)
{
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && state_get() == state; i++) {
        uint8_t msg[MSG_MAX_SIZE];
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_OK) {
            g_heard = net_ticks();
            client_message(phase, msg, msg_size(msg), &kSink);
        } else if (r == NET_LOST) {
            lostShow();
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
    g_roster.clear();
    g_heard = g_sent = net_ticks();
    uint8_t msg[MSG_PLAYER_SIZE];
    msg_player_encode(msg, 0, player_name);
    conn_send(&g_conn, msg);
    /* A host of the first release ignores the hello and never answers. */
    uint8_t hello[MSG_HELLO_SIZE];
    msg_hello_encode(hello, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    conn_send(&g_conn, hello);
}

void joinFailed(uint32_t address)
{
    fprintf(stderr, "failed to join %lu\n", (unsigned long)address);
    fflush(stderr);
}

void joinEnd(void)
{
    if (g_joining != NET_NO_SOCKET)
        net_sock_close(g_joining);
    g_joining = NET_NO_SOCKET;
    if (g_join_pane && ui_popup_get() == g_join_pane)
        ui_popup_set(nullptr);
    g_join_pane = nullptr;
}

} // namespace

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
    if (g_joining != NET_NO_SOCKET)
        return 0; /* one join at a time; the box is up */
    net_sock s = address != 0 ? tcp_connect_start(address, SESSION_PORT) : NET_NO_SOCKET;
    if (s == NET_NO_SOCKET) {
        joinFailed(address);
        return -1;
    }
    g_joining = s;
    g_join_addr = address;
    g_join_since = net_ticks();
    uint8_t b[4];
    net_addr_to_bytes(address, b);
    snprintf(g_join_text, sizeof g_join_text, "Connecting to %u.%u.%u.%u ...", b[0], b[1], b[2], b[3]);
    ui_messagebox(small_font, g_join_text, "Cancel");
    g_join_pane = ui_popup_get();
    paneColours(g_join_pane);
    return 0;
}

int32_t client_join_poll(void)
{
    if (g_joining == NET_NO_SOCKET)
        return CLIENT_JOIN_IDLE;
    if (ui_popup_get() != g_join_pane) { /* "Cancel" hid the box */
        joinEnd();
        return CLIENT_JOIN_FAILED;
    }
    const int32_t r = tcp_connect_check(g_joining);
    if (r > 0) {
        net_sock s = g_joining;
        g_joining = NET_NO_SOCKET;
        joinEnd();
        connected(s);
        state_set(STATE_LOBBY);
        return CLIENT_JOIN_MADE;
    }
    if (r < 0 || net_ticks() - g_join_since > CLIENT_JOIN_WAIT_MS) {
        joinFailed(g_join_addr);
        joinEnd();
        return CLIENT_JOIN_FAILED;
    }
    return CLIENT_JOIN_WAITING;
}

uint32_t client_host_features(void) { return g_host_features.load(); }

void client_close(void)
{
    joinEnd();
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

const Standings *client_standings(uint32_t *version)
{
    if (version)
        *version = g_standings_version;
    return &g_standings;
}

void client_lobby_logic(void)
{
    if (lostPending())
        return;
    liveness();
    /* Bounded, so a peer that floods the connection cannot hold the frame. */
    readMessages(CLIENT_LOBBY, STATE_LOBBY);
}

void client_between_logic(void)
{
    /* A host of the first release ends the session here, as it always did. */
    if (!hostPlaysRounds() || lostPending())
        return;
    liveness();
    readMessages(CLIENT_BETWEEN, STATE_GAME_OVER);
}

void client_game_logic(void)
{
    if (lostPending())
        return;
    liveness();
    uint8_t msg[MSG_MAX_SIZE], state[MSG_MAX_SIZE];
    bool have_state = false;
    /* Bounded, so a peer that floods the connection cannot hold the frame;
     * a game over ends the reading (the next screen reads on only with a
     * host that plays rounds). */
    for (int i = 0; i < CLIENT_MESSAGES_PER_CALL && state_get() == STATE_GAME; i++) {
        int32_t r = conn_recv(&g_conn, msg);
        if (r == NET_OK)
            g_heard = net_ticks();
        if (r == NET_OK && msg_type(msg) == MSG_STATE) {
            memcpy(state, msg, msg_size(msg));
            have_state = true;
            continue;
        }
        if (have_state) /* states come before whatever followed them */
            client_message(CLIENT_MATCH, state, msg_size(state), &kSink);
        have_state = false;
        if (r == NET_OK)
            client_message(CLIENT_MATCH, msg, msg_size(msg), &kSink);
        else if (r == NET_LOST)
            lostShow();
        if (r != NET_OK)
            break;
    }
    if (have_state && state_get() == STATE_GAME)
        client_message(CLIENT_MATCH, state, msg_size(state), &kSink);
}

void input_send(const uint8_t down[4])
{
    uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT], msg[MSG_INPUT_SIZE];
    input_track(&g_buttons, down, pressed, released);
    msg_input_encode(msg, pressed, released);
    const int32_t r = conn_send(&g_conn, msg);
    g_sent = net_ticks();
    if (r == NET_LOST && (state_get() == STATE_LOBBY || state_get() == STATE_GAME))
        lostShow();
}
