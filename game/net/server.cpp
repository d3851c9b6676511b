/*
 * server.cpp - the host's game server (see server.h for its threads).
 *
 * The state snapshot: after each world step the main thread writes the
 * finished MSG_STATE into one buffer under a lock, counts it, and posts the
 * frame semaphore once. The server thread wakes once per post, copies the
 * buffer under the lock and sends the copy; a wake-up that finds no newer
 * snapshot than the one it sent last sends nothing, so a server thread that
 * fell behind catches up at once instead of sending old states.
 */
#include "server.h"

#include "net.h"
#include "host.h"
#include "lobby.h"
#include "msg.h"
#include "predict.h"
#include "sockets.h"
#include "world.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int32_t> g_mode{SERVER_LOBBY};
std::atomic<net_sock> g_listener{NET_NO_SOCKET};
void *g_frame_sem = nullptr;

void *g_snap_lock = nullptr;
uint8_t g_snap[MSG_MAX_SIZE];
uint8_t g_snap_info[4][MSG_STATE_INFO_SIZE]; /* each player's line up of its prediction */
uint32_t g_snap_count = 0;      /* snapshots taken; under g_snap_lock */
int32_t g_snap_host_player = 0; /* the host's own player number when it was taken */

std::atomic<bool> g_reader_started{false};

/* Reads while a round runs (and on the game-over screen after it); in the
 * lobby between rounds the server thread reads. */
int readerThread(void *)
{
    for (;;) {
        if (g_mode.load() == SERVER_RUNNING)
            host_poll_all(net_ticks());
        net_sleep_ms(1);
    }
    return 0;
}

/* One lobby pass: waits until a connection or a message is waiting or the
 * next announcement is due, takes every waiting connection (those past the
 * bounds are closed at once, see host.h), reads one message from every
 * connection, announces every 100 ms. The short sleep bounds how often a
 * peer that sends without pause can make the thread pass. */
void lobbyPass(uint32_t *next_announce)
{
    net_sock socks[1 + HOST_PENDING_MAX + HOST_PLAYERS_MAX];
    int32_t n = 0;
    net_sock l = g_listener.load();
    socks[n++] = l;
    n += host_sockets(socks + n, HOST_PENDING_MAX + HOST_PLAYERS_MAX);
    uint32_t now = net_ticks();
    int32_t wait = (int32_t)(*next_announce - now);
    if (wait > 0)
        net_wait(socks, n, (uint32_t)(wait > 100 ? 100 : wait));
    now = net_ticks();
    for (int i = 0; i < 64 && l != NET_NO_SOCKET && readable(l); i++) {
        uint32_t addr;
        uint16_t port;
        net_sock s = tcp_accept_from(l, &addr, &port);
        if (s == NET_NO_SOCKET)
            break;
        host_accept(s, addr, port, now);
    }
    host_poll_all(now);
    if ((int32_t)(now - *next_announce) >= 0) {
        lobby_announce(net_own_name());
        *next_announce = now + 100;
    }
    net_sleep_ms(1);
}

void startPass(void)
{
    host_start_send();
    g_mode.store(SERVER_RUNNING);
    if (!g_reader_started.exchange(true))
        tv_util_thread_new(readerThread, nullptr);
}

void runningPass(uint32_t *sent)
{
    tv_util_semaphore_wait(g_frame_sem);
    uint8_t msg[MSG_MAX_SIZE];
    uint8_t info[4][MSG_STATE_INFO_SIZE];
    tv_util_mutex_lock(g_snap_lock);
    bool fresh = g_snap_count != *sent;
    *sent = g_snap_count;
    int32_t host_player = g_snap_host_player;
    if (fresh) {
        memcpy(msg, g_snap, msg_size(g_snap));
        memcpy(info, g_snap_info, sizeof info);
    }
    tv_util_mutex_unlock(g_snap_lock);
    if (fresh)
        host_send_state(msg, info, host_player); /* the host draws its own simulation */
}

int serverThread(void *)
{
    uint32_t sent = 0;
    uint32_t next_announce = net_ticks();
    for (;;) {
        switch (g_mode.load()) {
        case SERVER_LOBBY: lobbyPass(&next_announce); break;
        case SERVER_STARTING: startPass(); break;
        default: runningPass(&sent); break;
        }
    }
    return 0;
}

} // namespace

void server_start(void)
{
    net_startup();
    g_frame_sem = tv_util_semaphore_new(0);
    g_snap_lock = tv_util_mutex_create();
    g_mode.store(SERVER_LOBBY);
    net_sock l = tcp_listen(SESSION_PORT);
    if (l == NET_NO_SOCKET) {
        fprintf(stderr, "Server failed to open listening socket\n");
        exit(1);
    }
    g_listener.store(l);
    tv_util_thread_new(serverThread, nullptr);
}

void server_start_match(void)
{
    int32_t lobby = SERVER_LOBBY;
    /* The lobby closes at the press: a computer or a join can no longer
     * come in between it and the start messages. */
    if (g_mode.compare_exchange_strong(lobby, SERVER_STARTING))
        host_lobby_end();
}

void server_next_round(void)
{
    int32_t running = SERVER_RUNNING;
    /* The server thread waits for a frame: the post wakes it to see the mode. */
    if (g_mode.compare_exchange_strong(running, SERVER_STARTING))
        tv_util_semaphore_add(g_frame_sem, 1);
}

void server_to_lobby(void)
{
    int32_t running = SERVER_RUNNING;
    if (g_mode.compare_exchange_strong(running, SERVER_LOBBY)) {
        host_lobby_reopen();
        tv_util_semaphore_add(g_frame_sem, 1);
    }
}

int32_t server_mode(void) { return g_mode.load(); }

void server_frame_done(const GameWorld *world)
{
    if (!world || !g_snap_lock)
        return;
    const uint32_t now = net_ticks();
    tv_util_mutex_lock(g_snap_lock);
    msg_state_encode(g_snap, world->objects, world->object_count);
    for (int32_t p = 0; p < 4; p++) {
        StateInfo info = state_info_of(world, p);
        info.host_ms = now;
        msg_state_info_encode(g_snap_info[p], &info);
    }
    g_snap_host_player = world->own_player;
    g_snap_count++;
    tv_util_mutex_unlock(g_snap_lock);
    tv_util_semaphore_add(g_frame_sem, 1);
}

void server_sound_send(int32_t n)
{
    uint8_t msg[MSG_SOUND_SIZE];
    msg_sound_encode(msg, (uint16_t)n);
    host_send_all(msg, -1);
}

void server_game_over_send(int32_t winner, const char *name)
{
    uint8_t msg[MSG_GAME_OVER_SIZE];
    msg_game_over_encode(msg, winner, name);
    host_send_all(msg, -1);
}

void server_close(void)
{
    host_close_all();
    net_sock_close(g_listener.exchange(NET_NO_SOCKET));
}
