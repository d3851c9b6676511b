/*
 * net.h - what the network needs of the game around it, and its session
 * slots.
 *
 * The network knows nothing of the game's screens or states: it reports
 * what happened through NetHooks, set once at start-up by the game, and the
 * game calls the network's functions from its own screens and buttons. Empty
 * hooks do nothing (a test or a tool runs the network alone).
 */
#ifndef RB_NET_H
#define RB_NET_H

#include <stdint.h>

struct NetHooks {
    /* The player's name: join requests and the host's announcements (any thread). */
    const char *(*own_name)(void);
    /* Players-in-game screen: a player-list entry (the number as sent, and the name). */
    void (*player_listed)(int32_t player, const char *name);
    /* The start message arrived: the match begins on this machine. */
    void (*match_started)(void);
    /* The connection to the host ended or failed in the players screen or a
     * match; called once, after which the client reads nothing more. */
    void (*connection_lost)(void);
    /* A host that plays rounds: a round's end sends the round, then the
     * standings entries one by one. */
    void (*round_info)(const struct RoundInfo *info);
    void (*standing)(const struct StandingRecord *rec);
    /* A player's connection ended (any screen). */
    void (*player_left)(int32_t player);
    /* Between rounds: back to the players screen; the names follow. */
    void (*to_lobby)(void);
    /* A join made from the screens ended before the host listed anyone (it
     * had no place): "failed to join %lu" is printed, the join screen
     * should come back. */
    void (*join_refused)(void);
};
extern NetHooks net_hooks;

/* The player's name through net_hooks.own_name ("" without one). */
const char *net_own_name(void);

/* Fills the match's session slots with the network's; call once at start-up. */
void net_install(void);

/* Hosting: the game server, then this machine joins it at 127.0.0.1. */
void net_host_start(void);
/* Closes the lobby socket, every client, the listener and the own connection. */
void net_close(void);
/* Opens the lobby socket on its port. */
void net_lobby_open(void);

/* The version handshake. Feature bits (msg.h): bit 0 rounds and keep-alive,
 * bit 1 map transfer, bit 2 input sequence and prediction. */
/* Host: the bits the client with this player number sent in its hello; 0
 * for a client of the first release, a computer or an unknown number; every
 * bit for the host's own connection. */
uint32_t host_peer_features(int32_t player);
/* Client: the bits of the host's hello; 0 until it came (and for ever with
 * a host of the first release). */
uint32_t client_host_features(void);

#endif
