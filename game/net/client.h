/*
 * client.h - every machine's side of the session: its one connection to
 * the host (the host joins its own server too), the logic handlers of the
 * players-in-game screen and of the match, and the per-frame input message.
 *
 * Main thread only. When the connection to the host ends or fails in the
 * players-in-game screen or during a match, NetHooks::connection_lost is
 * called once (the game shows "Lost connection to the host"), and the
 * handlers read nothing more.
 */
#ifndef RB_CLIENT_H
#define RB_CLIENT_H

#include <stdint.h>

#define CLIENT_KEEPALIVE_MS 250  /* outside the match, with a host that said hello */
#define CLIENT_SILENT_MS 8000    /* a host silent this long is gone */
#define CLIENT_JOIN_WAIT_MS 5000 /* a join not made by then has failed */

/* Connects to the host's game server and sends the join request; 0, or -1
 * after printing "failed to join %lu". Address 0 (what a name that does not
 * resolve gives) is a failed join: connecting to it would reach this
 * machine, and a typing mistake would join one's own hosted game. */
int32_t client_join(uint32_t address);
/* Starts joining without waiting (client_join_poll finishes it): 0, or -1
 * after printing "failed to join %lu" when it cannot even start. */
int32_t client_join_begin(uint32_t address);
enum { CLIENT_JOIN_IDLE = 0, CLIENT_JOIN_WAITING = 1, CLIENT_JOIN_MADE = 2, CLIENT_JOIN_FAILED = 3 };
/* Once a frame while joining: MADE once the connection is made (the join
 * request has gone), FAILED after printing "failed to join %lu" when it was
 * refused or not made within CLIENT_JOIN_WAIT_MS, WAITING meanwhile. */
int32_t client_join_poll(void);
/* Gives a join under way up (nothing is printed). */
void client_join_cancel(void);
/* Logic handler of the game-over screen: with a host that plays rounds,
 * the standings, the next round's start and the way back to the players
 * screen; with a host of the first release, nothing (as it always was). */
void client_between_logic(void);
/* The local port of the connection to the host, or 0. */
uint16_t client_local_port(void);
/* Closes the connection to the host. */
void client_close(void);
/* True once the connection to the host was lost (or fell silent) in the
 * players screen, a match or between rounds. */
bool client_lost(void);
/* Most messages a logic handler takes in one call. */
#define CLIENT_MESSAGES_PER_CALL 256
/* Logic handler of the players-in-game screen: the waiting messages in
 * order, up to the bound, until one starts the match. */
void client_lobby_logic(void);
/* Logic handler of the match: the waiting messages in order, up to the
 * bound, until one ends the match. Of each run of world states only the
 * newest is applied (before the message that follows the run): a client
 * that draws fewer frames than the host never falls further behind. */
void client_game_logic(void);
/* Sends this frame's presses and releases of the four game buttons
 * (left, right, jump, action; non-zero = down), also when nothing changed. */
void input_send(const uint8_t down[4]);

/* Map-transfer messages (types 16-23) from the host go here first in the
 * players screen and the match; 1 when taken (filled by the map module). */
extern int32_t (*client_map_message)(const uint8_t *msg, int32_t size);
/* Sends one message to the host; 0, or -1 when the connection is closed or ended. */
int32_t client_send(const uint8_t *msg);

#endif
