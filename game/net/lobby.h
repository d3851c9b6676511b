/*
 * lobby.h - finding hosted games: the UDP lobby socket on port 1338, the
 * announcements a host broadcasts, the join list they fill, and the two ways
 * of joining (a line of the list, or a typed address).
 *
 * Every process opens the lobby socket once at start-up and keeps it until
 * it restarts. Datagrams wait in the system's queue and are read only while
 * the join list is shown, at most one per call of lobby_poll, which never
 * waits. The list holds at most LOBBY_GAMES_MAX games, and each datagram
 * finds its sender's line through an index by address, so announcements
 * from ever new (spoofed) addresses cost the screen little; a game not
 * heard for LOBBY_GAME_TIMEOUT_MS leaves the list, so the list shows the
 * games that are there and spoofed ones cannot hold it. The host's
 * server thread announces; everything else runs on the main thread.
 */
#ifndef RB_LOBBY_H
#define RB_LOBBY_H

#include <stdint.h>

#define LOBBY_PORT 1338

/* Opens the lobby socket (0 at once when open); 0, or -1 after printing why. */
int32_t lobby_open(uint16_t port);
/* Closes the lobby socket. */
void lobby_close(void);
/* Broadcasts one announcement with the name (server thread). */
void lobby_announce(const char *name);
struct UiWidget;

/* Logic of the join list: takes at most one waiting datagram into the list
 * box and takes off the games not heard for LOBBY_GAME_TIMEOUT_MS. */
void lobby_poll(UiWidget *games_list);
/* "Join" on the join list: starts joining the game selected in the list box
 * (client_join_poll finishes it); 0, or -1 when none is selected or the
 * join could not start. */
int32_t lobby_join_selected(UiWidget *games_list);
/* "Join" on the address screen: starts joining the typed address; 0, or -1
 * when the text is empty or the join could not start. */
int32_t lobby_join_address(const char *text);

#endif
