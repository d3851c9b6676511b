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

/* Connects to the host's game server and sends the join request; 0, or -1
 * after printing "failed to join %lu". Address 0 (what a name that does not
 * resolve gives) is a failed join: connecting to it would reach this
 * machine, and a typing mistake would join one's own hosted game. */
int32_t client_join(uint32_t address);
/* The local port of the connection to the host, or 0. */
uint16_t client_local_port(void);
/* Closes the connection to the host. */
void client_close(void);
/* True once the connection to the host was lost in the players screen or a match. */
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
