/*
 * server.h - the host's game server: the listening socket, the server
 * thread and the reader thread.
 *
 * Threads and what they touch:
 * - server thread (from server_start until the process ends). Lobby mode:
 *   waits for connections and messages, takes every waiting connection
 *   (within the bounds of host.h), reads the connections' messages, and
 *   announces the game on the lobby socket every 100 ms. Starting: sends
 *   every connected player its start message, starts the reader thread,
 *   switches to running. Running: waits for the main thread to
 *   finish a world step, then sends that step's state to every client but
 *   the host's own.
 * - reader thread (from the start of the match): reads every client's
 *   messages every millisecond and sets the players' input flags.
 * - main thread: presses "Start game" (which closes the lobby at once), adds
 *   and takes off computers, takes the state snapshot after each world step
 *   (server_frame_done), sends sounds and the game over.
 * The mode is an atomic word; the snapshot is a finished MSG_STATE under its
 * own lock; sends on one client go through that client's connection lock.
 */
#ifndef RB_SERVER_H
#define RB_SERVER_H

#include <stdint.h>

struct GameWorld;

enum ServerMode : int32_t { SERVER_LOBBY = 0, SERVER_STARTING = 1, SERVER_RUNNING = 2 };

#define SESSION_PORT 1339

/* Listens on the session port and starts the server thread. When the port
 * cannot be listened on, prints why and ends the process with status 1. */
void server_start(void);
/* "Start game": the lobby becomes the match (only once, only from the
 * lobby); no join or computer change is taken after it. */
void server_start_match(void);
/* Between rounds (from running): every connected player gets its start
 * message again and the next round runs. */
void server_next_round(void);
/* Between rounds (from running): the lobby opens again - joins, computer
 * changes, announcements - until the next server_start_match. */
void server_to_lobby(void);
/* The current mode. */
int32_t server_mode(void);
/* After a host world step: snapshot the objects into the next state message and wake the server thread. */
void server_frame_done(const GameWorld *world);
/* Sends a sound number to every client, the host's own included. */
void server_sound_send(int32_t n);
/* Sends the game over to every client, the host's own included. */
void server_game_over_send(int32_t winner, const char *name);
/* Closes every client connection, then the listening socket. */
void server_close(void);

#endif
