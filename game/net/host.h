/*
 * host.h - the host's players and connections, and its handling of their
 * messages.
 *
 * Places. An accepted connection first waits for its join request as a
 * pending connection: it has no player number and learns nothing. At most
 * HOST_PENDING_MAX wait at once and at most HOST_PENDING_PER_ADDRESS from
 * one address; a connection past either bound is closed at once, and one
 * that has not sent its join request within HOST_JOIN_WAIT_MS is closed, so
 * silent connections cannot hold the places. Its join request, read only
 * while the lobby is open, makes it a player: it takes the lowest player
 * number no other player holds (the host's own connection, which joins
 * first, is 0), goes to the head of the players list (newest first) and the
 * names go round (the newcomer learns every player, itself first; every
 * other player learns the newcomer). Later join requests of a player, and
 * every join request once the lobby is over, are ignored. At most
 * HOST_PLAYERS_MAX players exist at once (the four with a character and a
 * few who only watch); a join request beyond that closes its connection,
 * and so does one from an address that already has HOST_PLAYERS_PER_ADDRESS
 * players (room for a machine with several local players, but one machine
 * cannot fill every place; computers have no address and do not count).
 * While the lobby is open, a player whose connection ended leaves the list
 * and frees its number; once the match starts the list is fixed, and a
 * player who leaves keeps its number and name (it stands still).
 *
 * Computers are players without a connection, added and taken off on the
 * host while the lobby is open. A computer takes the next number as a
 * joining client would, and every player learns its name through the
 * ordinary names message, the host's own connection included; sends to a
 * computer do nothing and it gets no start message. A names message only
 * ever adds a line on a client, so a computer that another machine has
 * been told about cannot be taken off: only the computer added last can be,
 * and only while no connection but the host's own is open (every other
 * machine that was told has left, and the lists they showed went with
 * them). The host's own players screen is then rebuilt from host_players.
 *
 * Threads: the server thread (accepting, the lobby passes, the start), the
 * reader thread (the match's passes), the main thread (sounds, the game
 * over, computers, the players screen). Everything here takes the list's
 * lock, a re-entrant one held for a whole walk; a connection's socket and a
 * player's name are used under the connection's own lock inside it, so a
 * send never interleaves with another and a socket is never closed under a
 * thread that uses it.
 *
 * When a connection ends (end of stream, error, a send its peer cannot
 * take) its socket is closed, nothing more is sent to it, and its player's
 * input flags are cleared under its lock, so the player stands still;
 * input read before the end is never applied after it.
 *
 * Silence. A connection on which no whole message has come for
 * HOST_QUIET_MS has its player's buttons let go (the character stands
 * still until the player presses again); one silent for HOST_SILENT_MS is
 * closed. A client of the first release sends nothing outside the match,
 * so it is held to this only while a round is played (host_round_playing);
 * a client that said hello always, since it sends a keep-alive there. The
 * host's own connection is never closed for silence. Every client that
 * said hello hears at least every HOST_KEEPALIVE_MS: a keep-alive when
 * nothing else went to it.
 *
 * Leaving. A player whose connection ended prints "Player %i left" once
 * and is queued for the main thread (host_left_take); every client that
 * said hello is told (MSG_PLAYER_LEFT), so its players list loses the
 * line while the lobby is open.
 */
#ifndef RB_HOST_H
#define RB_HOST_H

#include <stdint.h>

#include "sockets.h"

#define HOST_PLACES 4              /* players with a character: numbers 0-3 */
#define HOST_PLAYERS_MAX 8         /* players at once, connections and computers */
#define HOST_PENDING_MAX 4         /* connections waiting for their join request */
#define HOST_PENDING_PER_ADDRESS 2 /* of those, from one address */
#define HOST_PLAYERS_PER_ADDRESS 4 /* joined players from one address (computers do not count) */
#define HOST_JOIN_WAIT_MS 5000     /* how long a connection may wait before its join request */
#define HOST_QUIET_MS 1000         /* silent this long: the player's buttons are let go */
#define HOST_SILENT_MS 8000        /* silent this long: the connection is closed */
#define HOST_KEEPALIVE_MS 250      /* a peer that said hello hears something at least this often */

struct ClientNode {
    int32_t player;           /* fixed while the node is in the list */
    MsgConn conn;             /* NET_NO_SOCKET for a computer */
    char name[MSG_NAME_SIZE]; /* under conn.lock */
    uint8_t computer;         /* a player without a connection */
    uint8_t own;              /* the host's own connection */
    uint32_t addr;            /* the peer's address and port */
    uint16_t port;
    uint16_t rtt_ms;  /* the round trip its machine last measured, RTT_UNKNOWN until then; under conn.lock */
    uint8_t hello;     /* its hello came: it speaks the messages beyond the first release's */
    uint32_t features; /* the feature bits of its hello */
    uint32_t heard;    /* when its last whole message came (ms) */
    uint32_t sent;     /* when the last message went to it (ms); under conn.lock */
    uint8_t quiet;     /* silent past HOST_QUIET_MS: its buttons were let go */
    uint8_t left;      /* its leaving was reported */
    uint8_t stand_in;  /* a computer playing on for a player whose connection ended */
    uint32_t uid;      /* unique for the whole session: who this is in the standings */
    ClientNode *next; /* the next older player */
};

/* A newly accepted connection from addr:port at time now (ms): kept as a
 * pending connection (1), or closed at once when the lobby is over or its
 * places are taken (0). */
int32_t host_accept(net_sock s, uint32_t addr, uint16_t port, uint32_t now);
/* One pass at time now (ms): reads one message from every pending
 * connection (a join request makes it a player) and every player; closes
 * pending connections that ended or waited too long; in the lobby, takes
 * out players whose connection ended. */
void host_poll_all(uint32_t now);
/* Up to max sockets of the pending connections and players, for waiting on
 * them all (a socket may be closed by the time the wait looks at it). */
int32_t host_sockets(net_sock *out, int32_t max);
/* Handles one whole message from a player: input sets and clears its
 * player's flags while its connection is open (a numbered input also
 * records its number); from a machine that numbers its inputs, a ping is
 * answered at once and its round trip kept; anything else is ignored. */
void host_message(ClientNode *from, const uint8_t *msg, int32_t size);
/* Reads from one player and handles a message if one is complete. */
void host_poll(ClientNode *node);
/* Sends to one player; a send that ends the connection clears its player's input. */
void host_send(ClientNode *node, const uint8_t *msg);
/* Sends to every player; with except >= 0, not to players of that number. */
void host_send_all(const uint8_t *msg, int32_t except);
/* Sends a world state to every player but those of number except: to a
 * player whose machine numbers its inputs, first that player's line of
 * infos (MSG_STATE_INFO for players 0-3; one saying "no player" beyond). */
void host_send_state(const uint8_t *state, const uint8_t infos[4][MSG_STATE_INFO_SIZE], int32_t except);
/* The round trip (ms) the machine of this player measured to the host, or
 * -1 (unknown, a computer, the host's own connection, a first-release client). */
int32_t host_client_rtt_ms(int32_t player);
/* Sends every connected player its start message, newest first. */
void host_start_send(void);
/* 1 and the name when a player has this number, else 0. */
int32_t host_client_name(int32_t player, char name[MSG_NAME_SIZE]);
/* The player with this number, or null (tests; the pointer stays valid
 * only as long as the player stays in the list). */
ClientNode *host_node(int32_t player);

/* The lobby is over ("Start game"): no more joins or computer changes, and
 * every pending connection is closed. */
void host_lobby_end(void);
/* 1 while the lobby is open. */
int32_t host_lobby_open(void);
/* The host's own connection is the one from 127.0.0.1 at this port. */
void host_own_port_set(uint16_t port);

/* Adds a computer while the server is in its lobby mode: a player without a
 * connection that takes the next player number exactly as a joining client
 * would, and whose name every node learns through the ordinary names
 * message (MSG_PLAYER), the host's own connection included. Returns its
 * player number, or -1 when four places are taken or the lobby is over. */
int32_t host_computer_add(const char name[MSG_NAME_SIZE]);
/* 1 when host_computer_add would add a computer now. */
int32_t host_computer_can_add(void);
/* Takes off the computer added last, if the lobby is still open and no
 * connection but the host's own is open (see above); returns its number or -1. */
int32_t host_computer_remove_last(void);
/* 1 when host_computer_remove_last would take a computer off now. */
int32_t host_computer_can_remove(void);
/* 1 when this player number belongs to a computer. */
int32_t host_is_computer(int32_t player);

/* One player as the host's players screen lists it. */
struct HostPlayer {
    int32_t player;
    char name[MSG_NAME_SIZE];
    uint8_t computer;
    uint8_t gone;     /* its connection ended, or a computer stands in for it */
    uint8_t hello;    /* its client speaks the newer messages (computers: 1) */
    uint32_t uid;
};
/* Up to max players in the order they joined (oldest first, as the names
 * arrived on the host's own screen); returns how many. */
int32_t host_players(HostPlayer *out, int32_t max);

/* Feature bits the client of this player number sent in its hello: 0 for
 * a client of the first release, a computer or an unknown number; every
 * bit for the host's own connection. */
uint32_t host_peer_features(int32_t player);

/* While a round is played, clients of the first release are held to the
 * silence rules too. */
void host_round_playing(int32_t playing);
/* The next player whose connection ended since the last call: 1 with its
 * number, its session id and whether the lobby was open, or 0 when none is
 * waiting. */
int32_t host_left_take(int32_t *player, uint32_t *uid, int32_t *in_lobby);
/* Main thread, during a match: a computer plays on for a player that left;
 * the player is renamed to say so ("NAME (computer)") and counts as a new
 * entry in the standings. 0, or -1 when that player is not one that left. */
int32_t host_stand_in(int32_t player);
/* Between rounds: players whose connection ended and computers standing in
 * for them leave the list (their numbers are free again). */
void host_sweep_gone(void);
/* Every connection of a client of the first release is closed (they went
 * back to their menus at the round's end); their players leave the list. */
void host_drop_first_release(void);
/* The lobby opens again between rounds: joins and computer changes are
 * taken until the next host_lobby_end. */
void host_lobby_reopen(void);
/* Sends to every player whose client said hello (the host's own included). */
void host_send_hello_all(const uint8_t *msg);
/* Every player the full list again, oldest first (the players screen
 * between rounds). */
void host_names_resend(void);
/* ------------------------------------------------------------ map transfer hooks */
/* Filled by the map module: message gets every map-transfer message a
 * player sends (types 16-23), pump runs at the end of every pass over the
 * connections (lobby and match alike), with the list's lock held. */
struct HostMapHooks {
    void (*message)(ClientNode *from, const uint8_t *msg, int32_t size);
    void (*pump)(void);
};
extern HostMapHooks host_map_hooks;
/* Calls fn for every player, newest first, with the list's lock held. */
void host_each_player(void (*fn)(ClientNode *n, void *ctx), void *ctx);

/* Closes every connection, pending ones included (the players stay). */
void host_close_all(void);
/* Closes everything, forgets every player and opens the lobby again (tests). */
void host_reset(void);

#endif
