/*
 * net.cpp - the network's place in the game (see net.h).
 *
 * Hosting: the game server, then the host joins its own server through
 * 127.0.0.1 like any other player and tells the server which connection is
 * its own (a host that cannot reach itself still runs the server). Going
 * back to the menus closes the lobby socket, every client connection, the
 * listening socket and the own connection, in that order.
 */
#include "net.h"

#include "client.h"
#include "host.h"
#include "lobby.h"
#include "server.h"
#include "session.h"
#include "sockets.h"
#include "view.h"

NetHooks net_hooks;

const char *net_own_name(void)
{
    const char *name = net_hooks.own_name ? net_hooks.own_name() : nullptr;
    return name ? name : "";
}

void net_host_start(void)
{
    server_start();
    if (client_join(loopback_address()) == 0)
        host_own_port_set(client_local_port());
}

void net_close(void)
{
    lobby_close();
    server_close();
    client_close();
}

void net_lobby_open(void) { lobby_open(LOBBY_PORT); }

void net_install(void)
{
    session_ops.client_name = host_client_name;
    session_ops.sound_send = server_sound_send;
    session_ops.game_over_send = server_game_over_send;
    session_ops.frame_done = server_frame_done;
    session_ops.input_send = input_send;
    session_ops.frame_begin = view_frame_begin;
    session_ops.overlay_draw = view_overlay;
}
