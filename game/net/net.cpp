/*
 * net.cpp - the network's place in the game (see net.h).
 *
 * Hosting: the is-host flag, the game server, then the host joins its own
 * server through 127.0.0.1 like any other player and tells the server which
 * connection is its own (a host that cannot reach itself still runs the
 * server). Going back to the
 * menus closes the lobby socket, every client connection, the listening
 * socket and the own connection, in that order.
 */
#include "net.h"

#include "client.h"
#include "game.h"
#include "host.h"
#include "lobby.h"
#include "server.h"
#include "session.h"
#include "sockets.h"
#include "world.h"

namespace {

void setIsHost(int32_t is_host)
{
    if (game_world)
        game_world->is_host = (uint8_t)(is_host ? 1 : 0);
}

void hostStart(void)
{
    server_start();
    if (client_join(loopback_address()) == 0)
        host_own_port_set(client_local_port());
}

void networkClose(void)
{
    lobby_close();
    server_close();
    client_close();
}

void lobbyOpen(void) { lobby_open(LOBBY_PORT); }

/* The join screens look at a join under way once a frame. */
void joinListLogic(void)
{
    client_join_poll();
    if (state_get() == STATE_JOIN_LIST)
        lobby_poll();
}

void joinAddressLogic(void) { client_join_poll(); }

} // namespace

void net_install(void)
{
    state_hooks.set_is_host = setIsHost;
    state_hooks.host_start = hostStart;
    state_hooks.network_close = networkClose;
    state_hooks.lobby_open = lobbyOpen;
    state_hooks.join_selected = lobby_join_selected;
    state_hooks.join_address = lobby_join_address;
    state_hooks.start_game = server_start_match;

    state_logic[STATE_JOIN_LIST] = joinListLogic;
    state_logic[STATE_JOIN_IP] = joinAddressLogic;
    state_logic[STATE_LOBBY] = client_lobby_logic;
    state_logic[STATE_GAME] = client_game_logic;
    state_logic[STATE_GAME_OVER] = client_between_logic;

    session_ops.client_name = host_client_name;
    session_ops.sound_send = server_sound_send;
    session_ops.game_over_send = server_game_over_send;
    session_ops.frame_done = server_frame_done;
    session_ops.input_send = input_send;
}
