/*
 * host.cpp - the host's client list and its handling of client messages
 * (see host.h). Called from the server thread (before the match), the
 * reader thread (during it) and the main thread (sounds, game over).
 */
#include "host.h"

#include "session.h"
#include "torvid.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<ClientNode *> g_head{nullptr};
int32_t g_next_player = 0; /* touched only by the accepting thread */

void inputClear(int32_t player)
{
    if (player < 0 || player > 3)
        return;
    PlayerInput &in = player_input[player];
    in.left.store(0);
    in.right.store(0);
    in.jump.store(0);
    in.action.store(0);
}

void nameOf(ClientNode *n, char out[MSG_NAME_SIZE])
{
    tv_util_mutex_lock(n->conn.lock);
    memcpy(out, n->name, MSG_NAME_SIZE);
    tv_util_mutex_unlock(n->conn.lock);
}

void inputApply(int32_t player, const uint8_t pressed[BUTTON_COUNT], const uint8_t released[BUTTON_COUNT])
{
    if (player < 0 || player > 3) /* players beyond the fourth have no character */
        return;
    PlayerInput &in = player_input[player];
    std::atomic<uint8_t> *flags[BUTTON_COUNT] = {&in.left, &in.right, &in.jump, &in.action};
    for (int k = 0; k < BUTTON_COUNT; k++) {
        if (pressed[k])
            flags[k]->store(1);
        if (released[k])
            flags[k]->store(0);
    }
}

} // namespace

ClientNode *client_list_head(void) { return g_head.load(std::memory_order_acquire); }

ClientNode *client_add(net_sock s)
{
    ClientNode *n = (ClientNode *)calloc(1, sizeof(ClientNode));
    if (!n) {
        net_sock_close(s);
        return nullptr;
    }
    n->player = g_next_player++;
    conn_init(&n->conn, s);
    n->next = g_head.load(std::memory_order_relaxed);
    g_head.store(n, std::memory_order_release);
    return n;
}

void host_send(ClientNode *node, const uint8_t *msg)
{
    if (conn_send(&node->conn, msg) == NET_LOST)
        inputClear(node->player);
}

void host_send_all(const uint8_t *msg, int32_t except)
{
    for (ClientNode *n = client_list_head(); n; n = n->next)
        if (except < 0 || n->player != except)
            host_send(n, msg);
}

void host_message(ClientNode *from, const uint8_t *msg, int32_t size)
{
    if (size < MSG_HEADER_SIZE)
        return;
    switch (msg_type(msg)) {
    case MSG_PLAYER: {
        int32_t unused;
        char name[MSG_NAME_SIZE];
        if (msg_player_decode(msg, size, &unused, name) < 0)
            return;
        tv_util_mutex_lock(from->conn.lock);
        memcpy(from->name, name, MSG_NAME_SIZE);
        tv_util_mutex_unlock(from->conn.lock);
        /* The newcomer learns every player, itself first; the others learn the newcomer. */
        uint8_t to_newcomer[MSG_PLAYER_SIZE], to_other[MSG_PLAYER_SIZE];
        msg_player_encode(to_other, from->player, name);
        for (ClientNode *n = client_list_head(); n; n = n->next) {
            char other[MSG_NAME_SIZE];
            nameOf(n, other);
            msg_player_encode(to_newcomer, n->player, other);
            host_send(from, to_newcomer);
            if (n != from)
                host_send(n, to_other);
        }
        break;
    }
    case MSG_INPUT: {
        uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT];
        if (msg_input_decode(msg, size, pressed, released) == 0)
            inputApply(from->player, pressed, released);
        break;
    }
    default:
        break;
    }
}

void host_poll(ClientNode *node)
{
    uint8_t msg[MSG_MAX_SIZE];
    int32_t r = conn_recv(&node->conn, msg);
    if (r == NET_OK)
        host_message(node, msg, msg_size(msg));
    else if (r == NET_LOST)
        inputClear(node->player);
}

int32_t host_client_name(int32_t player, char name[MSG_NAME_SIZE])
{
    for (ClientNode *n = client_list_head(); n; n = n->next) {
        if (n->player == player) {
            nameOf(n, name);
            return 1;
        }
    }
    return 0;
}

void host_close_all(void)
{
    for (ClientNode *n = client_list_head(); n; n = n->next)
        conn_close(&n->conn);
}
