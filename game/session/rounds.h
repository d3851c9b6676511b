/*
 * rounds.h - the party stays together: round after round in one process,
 * the standings of the evening, "first to N", and players who leave.
 *
 * On the host: "Start game" (first round, or after the players screen) and
 * "Next round" (from the game-over screen) start a round on every machine
 * with the same connections and player numbers; "Players" takes every
 * machine back to the players screen. At a round's end the host credits the
 * win, marks who has gone, and sends the standings to every machine that
 * plays rounds, before the game-over message. A player whose connection
 * ends during a round has its character played on by a computer at the
 * host's chosen level. Clients of the first release play the round they
 * joined and count as gone at its end.
 *
 * Needs: the host's player list and server (game/net), the computers
 * (game/bot), the standings (standings.h), the state machine. Main thread.
 */
#ifndef RB_ROUNDS_H
#define RB_ROUNDS_H

#include <stdint.h>

#include "standings.h"

/* Hooks the rounds into the state machine and the session; call once after
 * net_install. level gives the level a computer standing in plays at. */
void rounds_install(int32_t (*level)(void));

/* Host buttons. "Start game" on the players screen. */
void rounds_start_game(void);
/* "Next round" on the game-over screen. */
void rounds_next(void);
/* "Players" on the game-over screen. */
void rounds_players(void);
/* "First to N" (0: no limit), chosen on the players screen. */
void rounds_first_to_set(int32_t n);
int32_t rounds_first_to(void);
/* The host's own table (tests, the soak). */
const Standings *rounds_host_standings(void);

#endif
