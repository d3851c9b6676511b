/*
 * host.cpp - the host's players, pending connections and computers, and its
 * handling of client messages (see host.h). Called from the server thread
 * (accepts, lobby passes, the start), the reader thread (the match's
 * passes) and the main thread (sounds, game over, computers, the players
 * screen).
 *
 * One re-entrant lock guards the list, the pending places and the lobby
 * flag; it is taken before a connection's own lock, never after it. Nodes
 * taken out of the list go to a free list and are used again, so a
 * player's connection lock is made once per node.
 */
#include "host.h"

#include "net.h"
#include "session.h"
#include "torvid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Pending {
    bool used;
    MsgConn conn;
    uint32_t addr;
    uint16_t port;
    uint32_t since;
};

const uint32_t kLoopback = 0x0100007fu; /* 127.0.0.1 as the join list writes it */

ClientNode *g_head = nullptr; /* newest player first */
ClientNode *g_free = nullptr; /* nodes taken out of the list, for reuse */
Pending g_pending[HOST_PENDING_MAX];
bool g_lobby = true;
bool g_playing = false; /* a round is played: every client is held to the silence rules */
uint16_t g_own_port = 0;
uint32_t g_now = 0;     /* the time of the current pass */
uint32_t g_next_uid = 1;
struct LeftEvent {
    int32_t player;
    uint32_t uid;
    int32_t in_lobby;
};
/* For the main thread, oldest first; a plain array (no destructor that could
 * run under a session thread at exit), the oldest dropped when full. */
const int32_t kLeftMax = 32;
LeftEvent g_left[kLeftMax];
int32_t g_left_count = 0;

/* The list's lock, made on first use (a function-local static is made once
 * even when two threads get there together). */
void *listLock(void)
{
    static void *lock = tv_util_mutex_create();
    return lock;
}

struct Locked {
    Locked() { tv_util_mutex_lock(listLock()); }
    ~Locked() { tv_util_mutex_unlock(listLock()); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

void inputClear(int32_t player)
{
    if (player < 0 || player >= HOST_PLACES)
        return;
    player_input_clear(&player_input[player]);
}

void nameOf(ClientNode *n, char out[MSG_NAME_SIZE])
{
    tv_util_mutex_lock(n->conn.lock);
    memcpy(out, n->name, MSG_NAME_SIZE);
    tv_util_mutex_unlock(n->conn.lock);
}

/* Sets and clears a player's flags; a numbered input (seq not 0) waits in
 * the player's queue for its step instead. */
void inputApply(int32_t player, const uint8_t pressed[BUTTON_COUNT], const uint8_t released[BUTTON_COUNT],
                uint32_t seq, uint32_t frame_ms)
{
    if (player < 0 || player >= HOST_PLACES) /* players beyond the fourth have no character */
        return;
    PlayerInput &in = player_input[player];
    if (seq) { /* numbered: held by the player's steps as long as its frame lasted (session.h) */
        player_input_queue(&in, pressed, released, seq, frame_ms);
        return;
    }
    std::atomic<uint8_t> *flags[BUTTON_COUNT] = {&in.left, &in.right, &in.jump, &in.action};
    for (int k = 0; k < BUTTON_COUNT; k++) {
        if (pressed[k])
            flags[k]->store(1);
        if (released[k])
            flags[k]->store(0);
    }
}

int32_t playerCount(void)
{
    int32_t n = 0;
    for (ClientNode *p = g_head; p; p = p->next)
        n++;
    return n;
}

/* The player with this number, or null. */
ClientNode *find(int32_t player)
{
    for (ClientNode *n = g_head; n; n = n->next)
        if (n->player == player)
            return n;
    return nullptr;
}

/* The lowest number no player holds. */
int32_t freeNumber(void)
{
    int32_t number = 0;
    while (find(number))
        number++;
    return number;
}

/* A node for a new player (its lock made once), or null when out of memory. */
ClientNode *nodeNew(void)
{
    ClientNode *n = g_free;
    if (n) {
        g_free = n->next;
    } else {
        n = (ClientNode *)calloc(1, sizeof(ClientNode));
        if (!n)
            return nullptr;
        n->conn.sock = NET_NO_SOCKET;
    }
    void *lock = n->conn.lock;
    memset(n, 0, sizeof *n);
    n->conn.lock = lock;
    n->rtt_ms = RTT_UNKNOWN;
    conn_init(&n->conn, NET_NO_SOCKET);
    n->uid = g_next_uid++;
    n->heard = n->sent = g_now;
    return n;
}

/* The names go round: the newcomer learns every player, itself first (it is
 * the head); every other player learns the newcomer. */
void namesSend(ClientNode *newcomer)
{
    char name[MSG_NAME_SIZE];
    nameOf(newcomer, name);
    uint8_t to_newcomer[MSG_PLAYER_SIZE], to_other[MSG_PLAYER_SIZE];
    msg_player_encode(to_other, newcomer->player, name);
    for (ClientNode *n = g_head; n; n = n->next) {
        char other[MSG_NAME_SIZE];
        nameOf(n, other);
        msg_player_encode(to_newcomer, n->player, other);
        host_send(newcomer, to_newcomer);
        if (n != newcomer)
            host_send(n, to_other);
    }
}

/* A player joins with a node already filled in but for its number. */
void playerJoin(ClientNode *n)
{
    n->player = freeNumber();
    n->next = g_head;
    g_head = n;
    namesSend(n);
}

/* The host's own connection: from 127.0.0.1 at the port it was told. */
bool ownConnection(uint32_t addr, uint16_t port) { return addr == kLoopback && g_own_port != 0 && port == g_own_port; }

/* Players joined from this address (computers have none). */
int32_t playersFrom(uint32_t addr)
{
    int32_t n = 0;
    for (ClientNode *p = g_head; p; p = p->next)
        if (!p->computer && p->addr == addr && conn_is_open(&p->conn))
            n++;
    return n;
}

/* A pending connection's join request: it becomes a player, or is closed
 * when every player place is taken or its address has its share. */
void pendingJoin(Pending &p, const char name[MSG_NAME_SIZE])
{
    bool room = playerCount() < HOST_PLAYERS_MAX && playersFrom(p.addr) < HOST_PLAYERS_PER_ADDRESS;
    ClientNode *n = room ? nodeNew() : nullptr;
    if (!n) {
        conn_close(&p.conn);
        p.used = false;
        return;
    }
    tv_util_mutex_lock(p.conn.lock);
    net_sock s = p.conn.sock;
    p.conn.sock = NET_NO_SOCKET; /* the socket moves to the player */
    tv_util_mutex_unlock(p.conn.lock);
    p.used = false;
    conn_init(&n->conn, s);
    memcpy(n->name, name, MSG_NAME_SIZE);
    n->addr = p.addr;
    n->port = p.port;
    n->own = ownConnection(p.addr, p.port);
    playerJoin(n);
}

/* A connection that ended: reported once, queued for the main thread, and
 * every client that speaks the newer messages is told. */
void leftNote(ClientNode *n)
{
    if (n->computer || n->left || conn_is_open(&n->conn))
        return;
    n->left = 1;
    inputClear(n->player);
    printf("Player %i left\n", (int)n->player);
    fflush(stdout);
    if (g_left_count == kLeftMax) {
        memmove(&g_left[0], &g_left[1], sizeof g_left[0] * (kLeftMax - 1));
        g_left_count--;
    }
    g_left[g_left_count++] = LeftEvent{n->player, n->uid, g_lobby ? 1 : 0};
    uint8_t msg[MSG_PLAYER_LEFT_SIZE];
    msg_player_left_encode(msg, n->player);
    for (ClientNode *o = g_head; o; o = o->next)
        if (o != n && !o->computer && o->hello)
            host_send(o, msg);
}

/* The silence rules and the keep-alive of one player (see host.h). */
void silenceCheck(ClientNode *n, uint32_t now)
{
    if (n->computer || !conn_is_open(&n->conn))
        return;
    if (n->hello) {
        tv_util_mutex_lock(n->conn.lock);
        const bool due = now - n->sent >= HOST_KEEPALIVE_MS;
        tv_util_mutex_unlock(n->conn.lock);
        if (due) {
            uint8_t msg[MSG_KEEPALIVE_SIZE];
            msg_keepalive_encode(msg);
            host_send(n, msg);
        }
    }
    if (!n->hello && !g_playing)
        return; /* the first release says nothing outside the match */
    const uint32_t silent = now - n->heard;
    if (silent > HOST_SILENT_MS && !n->own) {
        fprintf(stderr, "Player %i silent for %u ms\n", (int)n->player, (unsigned)silent);
        conn_close(&n->conn);
        inputClear(n->player);
    } else if (silent > HOST_QUIET_MS && !n->quiet) {
        n->quiet = 1;
        tv_util_mutex_lock(n->conn.lock);
        inputClear(n->player);
        tv_util_mutex_unlock(n->conn.lock);
    }
}

void pendingPoll(Pending &p, uint32_t now)
{
    uint8_t msg[MSG_MAX_SIZE];
    int32_t r = conn_recv(&p.conn, msg);
    if (r == NET_OK && msg_type(msg) == MSG_PLAYER) {
        int32_t unused;
        char name[MSG_NAME_SIZE];
        if (msg_player_decode(msg, msg_size(msg), &unused, name) == 0) {
            pendingJoin(p, name);
            return;
        }
    }
    /* Anything else waits; the time counts from the accept. */
    if (r == NET_LOST || !conn_is_open(&p.conn) || now - p.since > HOST_JOIN_WAIT_MS) {
        conn_close(&p.conn);
        p.used = false;
    }
}

void pendingCloseAll(void)
{
    for (Pending &p : g_pending) {
        if (p.used)
            conn_close(&p.conn);
        p.used = false;
    }
}

/* In the lobby, players whose connection ended leave the list; their
 * numbers are free again. */
void sweep(void)
{
    for (ClientNode **link = &g_head; *link;) {
        ClientNode *n = *link;
        if (!n->computer && !conn_is_open(&n->conn)) {
            *link = n->next;
            n->next = g_free;
            g_free = n;
        } else {
            link = &n->next;
        }
    }
}

/* True when no connection but the host's own is open. */
bool aloneWithComputers(void)
{
    for (ClientNode *n = g_head; n; n = n->next)
        if (!n->computer && !n->own && conn_is_open(&n->conn))
            return false;
    return true;
}

/* The computer added last, or null. */
ClientNode *lastComputer(void)
{
    for (ClientNode *n = g_head; n; n = n->next)
        if (n->computer)
            return n;
    return nullptr;
}

/* A client's hello: it is marked as speaking the newer messages and gets
 * the host's hello back, once; a repeated hello changes nothing. */
void helloTake(ClientNode *from, const uint8_t *msg, int32_t size)
{
    uint16_t version;
    uint32_t features;
    if (from->computer || from->hello || msg_hello_decode(msg, size, &version, &features) != 0)
        return;
    Locked held;
    from->features = features;
    from->hello = 1;
    uint8_t answer[MSG_HELLO_SIZE];
    msg_hello_encode(answer, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    host_send(from, answer);
}

} // namespace

HostMapHooks host_map_hooks = {nullptr, nullptr};

void host_each_player(void (*fn)(ClientNode *n, void *ctx), void *ctx)
{
    Locked held;
    for (ClientNode *n = g_head; n; n = n->next)
        fn(n, ctx);
}

int32_t host_accept(net_sock s, uint32_t addr, uint16_t port, uint32_t now)
{
    Locked held;
    Pending *place = nullptr;
    int32_t same = 0;
    for (Pending &p : g_pending) {
        if (!p.used)
            place = place ? place : &p;
        else if (p.addr == addr)
            same++;
    }
    if (!g_lobby || !place || same >= HOST_PENDING_PER_ADDRESS) {
        net_sock_close(s);
        return 0;
    }
    conn_init(&place->conn, s);
    place->used = true;
    place->addr = addr;
    place->port = port;
    place->since = now;
    return 1;
}

void host_poll_all(uint32_t now)
{
    Locked held;
    g_now = now;
    for (Pending &p : g_pending) {
        if (!p.used)
            continue;
        if (g_lobby)
            pendingPoll(p, now);
        else {
            conn_close(&p.conn);
            p.used = false;
        }
    }
    for (ClientNode *n = g_head; n; n = n->next) {
        host_poll(n);
        silenceCheck(n, now);
    }
    for (ClientNode *n = g_head; n; n = n->next)
        leftNote(n);
    if (g_lobby)
        sweep();
    if (host_map_hooks.pump)
        host_map_hooks.pump();
}

int32_t host_sockets(net_sock *out, int32_t max)
{
    Locked held;
    int32_t n = 0;
    auto take = [&](MsgConn &c) {
        tv_util_mutex_lock(c.lock);
        if (n < max && c.sock != NET_NO_SOCKET)
            out[n++] = c.sock;
        tv_util_mutex_unlock(c.lock);
    };
    for (Pending &p : g_pending)
        if (p.used)
            take(p.conn);
    for (ClientNode *c = g_head; c; c = c->next)
        take(c->conn);
    return n;
}

void host_send(ClientNode *node, const uint8_t *msg)
{
    tv_util_mutex_lock(node->conn.lock);
    const int32_t r = conn_send(&node->conn, msg);
    if (r == NET_OK)
        node->sent = g_now;
    tv_util_mutex_unlock(node->conn.lock);
    if (r == NET_LOST)
        inputClear(node->player);
}

void host_send_all(const uint8_t *msg, int32_t except)
{
    Locked held;
    /* A player silent for a second gets no world states: they would only
     * fill its connection while its link is down, and the next state after
     * it comes back replaces them all. */
    const bool state = msg_type(msg) == MSG_STATE;
    for (ClientNode *n = g_head; n; n = n->next)
        if (!n->computer && (except < 0 || n->player != except) && !(state && n->quiet))
            host_send(n, msg);
}

void host_send_state(const uint8_t *state, const uint8_t infos[4][MSG_STATE_INFO_SIZE], int32_t except)
{
    Locked held;
    uint8_t none[MSG_STATE_INFO_SIZE];
    StateInfo watcher{};
    watcher.flags = STATE_INFO_NO_PLAYER;
    msg_state_info_encode(none, &watcher);
    for (ClientNode *n = g_head; n; n = n->next) {
        /* A player silent for a second gets no world states (see host_send_all). */
        if (n->computer || (except >= 0 && n->player == except) || n->quiet)
            continue;
        if (host_peer_features(n->player) & NET_FEATURE_INPUT_SEQ)
            host_send(n, n->player >= 0 && n->player < HOST_PLACES ? infos[n->player] : none);
        host_send(n, state);
    }
}

int32_t host_client_rtt_ms(int32_t player)
{
    Locked held;
    ClientNode *n = find(player);
    if (!n || n->computer || n->own)
        return -1;
    tv_util_mutex_lock(n->conn.lock);
    int32_t rtt = n->rtt_ms == RTT_UNKNOWN ? -1 : n->rtt_ms;
    tv_util_mutex_unlock(n->conn.lock);
    return rtt;
}

void host_start_send(void)
{
    Locked held;
    uint8_t msg[MSG_START_SIZE];
    for (ClientNode *n = g_head; n; n = n->next) {
        if (n->computer)
            continue;
        msg_start_encode(msg, n->player);
        host_send(n, msg);
    }
}

namespace {

/* A ping from a machine that numbers its inputs: answered at once, its
 * measured round trip kept for the players screen. */
void pingAnswer(ClientNode *from, const uint8_t *msg, int32_t size)
{
    uint32_t token;
    uint16_t rtt;
    if (msg_ping_decode(msg, size, &token, &rtt) != 0 || !(host_peer_features(from->player) & NET_FEATURE_INPUT_SEQ))
        return;
    uint8_t pong[MSG_PONG_SIZE];
    msg_pong_encode(pong, token);
    host_send(from, pong);
    tv_util_mutex_lock(from->conn.lock);
    from->rtt_ms = rtt;
    tv_util_mutex_unlock(from->conn.lock);
}

} // namespace

void host_message(ClientNode *from, const uint8_t *msg, int32_t size)
{
    if (size < MSG_HEADER_SIZE)
        return;
    const uint16_t type = msg_type(msg);
    if (type == MSG_HELLO) {
        helloTake(from, msg, size);
        return;
    }
    if (type >= MSG_MAP_CHOICE && type <= MSG_MAP_CHOICE + 7) {
        if (host_map_hooks.message)
            host_map_hooks.message(from, msg, size);
        return;
    }
    if (type == MSG_PING) {
        pingAnswer(from, msg, size);
        return;
    }
    /* A player's name is taken once, from the join request that made it a
     * player; later join requests, like every other type, are ignored. */
    uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT];
    uint32_t seq = 0;
    uint16_t frame_ms = 0;
    if (type == MSG_INPUT) {
        if (msg_input_decode(msg, size, pressed, released) != 0)
            return;
    } else if (type == MSG_INPUT_SEQ) {
        if (msg_input_seq_decode(msg, size, pressed, released, &seq, &frame_ms) != 0)
            return;
    } else {
        return;
    }
    /* Under the connection's lock, and only while it is open: a connection
     * that ends clears the flags after closing under the same lock, so a
     * press read before the end can never be applied after it. */
    tv_util_mutex_lock(from->conn.lock);
    if (from->conn.sock != NET_NO_SOCKET)
        inputApply(from->player, pressed, released, seq, frame_ms > 1000 ? 1000 : frame_ms);
    tv_util_mutex_unlock(from->conn.lock);
}

void host_poll(ClientNode *node)
{
    uint8_t msg[MSG_MAX_SIZE];
    int32_t r = conn_recv(&node->conn, msg);
    if (r == NET_OK) {
        node->heard = g_now;
        node->quiet = 0;
        host_message(node, msg, msg_size(msg));
    }
    else if (r == NET_LOST)
        inputClear(node->player);
}

int32_t host_client_name(int32_t player, char name[MSG_NAME_SIZE])
{
    Locked held;
    ClientNode *n = find(player);
    if (n)
        nameOf(n, name);
    return n ? 1 : 0;
}

ClientNode *host_node(int32_t player)
{
    Locked held;
    return find(player);
}

void host_lobby_end(void)
{
    Locked held;
    g_lobby = false;
    pendingCloseAll();
}

int32_t host_lobby_open(void)
{
    Locked held;
    return g_lobby ? 1 : 0;
}

void host_own_port_set(uint16_t port)
{
    Locked held;
    g_own_port = port;
    for (ClientNode *n = g_head; n; n = n->next)
        n->own = !n->computer && ownConnection(n->addr, n->port);
}

namespace {
/* Room for one more computer; called with the lock held. */
bool computerRoom() { return g_lobby && freeNumber() < HOST_PLACES && playerCount() < HOST_PLAYERS_MAX; }
} // namespace

int32_t host_computer_add(const char name[MSG_NAME_SIZE])
{
    Locked held;
    if (!computerRoom())
        return -1;
    ClientNode *n = nodeNew();
    if (!n)
        return -1;
    n->computer = 1;
    if (name) /* the text up to its end or 63 bytes; the rest of the field stays zero */
        memcpy(n->name, name, strnlen(name, MSG_NAME_SIZE - 1));
    playerJoin(n);
    return n->player;
}

int32_t host_computer_can_add(void)
{
    Locked held;
    return computerRoom() ? 1 : 0;
}

int32_t host_computer_can_remove(void)
{
    Locked held;
    return g_lobby && lastComputer() && aloneWithComputers() ? 1 : 0;
}

int32_t host_computer_remove_last(void)
{
    Locked held;
    ClientNode *c = lastComputer();
    if (!g_lobby || !c || !aloneWithComputers())
        return -1;
    inputClear(c->player);
    for (ClientNode **link = &g_head; *link; link = &(*link)->next) {
        if (*link == c) {
            *link = c->next;
            break;
        }
    }
    c->next = g_free;
    g_free = c;
    return c->player;
}

int32_t host_is_computer(int32_t player)
{
    Locked held;
    ClientNode *n = find(player);
    return n && n->computer ? 1 : 0;
}

int32_t host_players(HostPlayer *out, int32_t max)
{
    Locked held;
    int32_t count = playerCount();
    int32_t skip = count > max ? count - max : 0; /* the newest beyond max are left out */
    int32_t i = count - skip;
    int32_t taken = 0;
    for (ClientNode *n = g_head; n; n = n->next) {
        if (skip > 0) {
            skip--;
            continue;
        }
        HostPlayer &p = out[--i];
        p.player = n->player;
        nameOf(n, p.name);
        p.computer = n->computer;
        p.gone = (!n->computer && !conn_is_open(&n->conn)) || n->stand_in;
        p.hello = n->computer || n->own || n->hello;
        p.uid = n->uid;
        taken++;
    }
    return taken;
}

uint32_t host_peer_features(int32_t player)
{
    Locked held;
    ClientNode *n = find(player);
    if (!n || n->computer)
        return 0;
    if (n->own)
        return 0xffffffffu;
    return n->hello ? n->features : 0;
}

void host_round_playing(int32_t playing)
{
    Locked held;
    g_playing = playing != 0;
    /* Nobody is silent for the time the last round took to end. */
    for (ClientNode *n = g_head; n; n = n->next) {
        n->heard = g_now;
        n->quiet = 0;
    }
}

int32_t host_left_take(int32_t *player, uint32_t *uid, int32_t *in_lobby)
{
    Locked held;
    if (g_left_count == 0)
        return 0;
    *player = g_left[0].player;
    *uid = g_left[0].uid;
    *in_lobby = g_left[0].in_lobby;
    memmove(&g_left[0], &g_left[1], sizeof g_left[0] * (size_t)(g_left_count - 1));
    g_left_count--;
    return 1;
}

int32_t host_stand_in(int32_t player)
{
    Locked held;
    ClientNode *n = find(player);
    if (!n || n->computer || conn_is_open(&n->conn))
        return -1;
    char name[MSG_NAME_SIZE];
    nameOf(n, name);
    tv_util_mutex_lock(n->conn.lock);
    snprintf(n->name, MSG_NAME_SIZE, "%.50s (computer)", name);
    tv_util_mutex_unlock(n->conn.lock);
    n->computer = 1;
    n->stand_in = 1;
    n->uid = g_next_uid++;
    return 0;
}

void host_sweep_gone(void)
{
    Locked held;
    for (ClientNode **link = &g_head; *link;) {
        ClientNode *n = *link;
        if (n->stand_in || (!n->computer && !conn_is_open(&n->conn))) {
            inputClear(n->player);
            *link = n->next;
            n->next = g_free;
            g_free = n;
        } else {
            link = &n->next;
        }
    }
}

void host_drop_first_release(void)
{
    Locked held;
    for (ClientNode *n = g_head; n; n = n->next)
        if (!n->computer && !n->own && !n->hello && conn_close(&n->conn))
            leftNote(n);
    host_sweep_gone();
}

void host_lobby_reopen(void)
{
    Locked held;
    g_lobby = true;
    g_playing = false;
}

void host_send_hello_all(const uint8_t *msg)
{
    Locked held;
    for (ClientNode *n = g_head; n; n = n->next)
        if (!n->computer && (n->hello || n->own))
            host_send(n, msg);
}

void host_names_resend(void)
{
    Locked held;
    /* Oldest first: every screen lists the players in the order they came,
     * as the host's own did when they joined. */
    std::vector<ClientNode *> order;
    for (ClientNode *n = g_head; n; n = n->next)
        order.insert(order.begin(), n);
    for (ClientNode *to : order) {
        if (to->computer)
            continue;
        for (ClientNode *n : order) {
            char name[MSG_NAME_SIZE];
            nameOf(n, name);
            uint8_t msg[MSG_PLAYER_SIZE];
            msg_player_encode(msg, n->player, name);
            host_send(to, msg);
        }
    }
}

void host_close_all(void)
{
    Locked held;
    pendingCloseAll();
    for (ClientNode *n = g_head; n; n = n->next)
        conn_close(&n->conn);
}

void host_reset(void)
{
    Locked held;
    host_close_all();
    while (ClientNode *n = g_head) {
        inputClear(n->player);
        g_head = n->next;
        n->next = g_free;
        g_free = n;
    }
    g_lobby = true;
    g_playing = false;
    g_own_port = 0;
    g_now = 0;
    g_left_count = 0;
}
