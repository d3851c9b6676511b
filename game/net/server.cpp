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

#include "game.h"
#include "host.h"
#include "lobby.h"
#include "msg.h"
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
uint32_t g_snap_count = 0;      /* snapshots taken; under g_snap_lock */
int32_t g_snap_host_player = 0; /* the host's own player number when it was taken */

int readerThread(void *)
{
    for (;;) {
        for (ClientNode *n = client_list_head(); n; n = n->next)
            host_poll(n);
        net_sleep_ms(1);
    }
    return 0;
}

void lobbyPass(void)
{
    net_sock l = g_listener.load();
    if (l != NET_NO_SOCKET && readable(l)) {
        net_sock s = tcp_accept(l);
        if (s != NET_NO_SOCKET)
            client_add(s);
    }
    for (ClientNode *n = client_list_head(); n; n = n->next)
        host_poll(n);
    lobby_announce(player_name);
    net_sleep_ms(100);
}

void startPass(void)
{
    uint8_t msg[MSG_START_SIZE];
    for (ClientNode *n = client_list_head(); n; n = n->next) {
        msg_start_encode(msg, n->player);
        host_send(n, msg);
    }
    g_mode.store(SERVER_RUNNING);
    tv_util_thread_new(readerThread, nullptr);
}

void runningPass(uint32_t *sent)
{
    tv_util_semaphore_wait(g_frame_sem);
    uint8_t msg[MSG_MAX_SIZE];
    tv_util_mutex_lock(g_snap_lock);
    bool fresh = g_snap_count != *sent;
    *sent = g_snap_count;
    int32_t host_player = g_snap_host_player;
    if (fresh)
        memcpy(msg, g_snap, msg_size(g_snap));
    tv_util_mutex_unlock(g_snap_lock);
    if (fresh)
        host_send_all(msg, host_player); /* the host draws its own simulation */
}

int serverThread(void *)
{
    uint32_t sent = 0;
    for (;;) {
        switch (g_mode.load()) {
        case SERVER_LOBBY: lobbyPass(); break;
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
    g_mode.compare_exchange_strong(lobby, SERVER_STARTING);
}

int32_t server_mode(void) { return g_mode.load(); }

void server_frame_done(const GameWorld *world)
{
    if (!world || !g_snap_lock)
        return;
    tv_util_mutex_lock(g_snap_lock);
    msg_state_encode(g_snap, world->objects, world->object_count);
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
