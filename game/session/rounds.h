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
 * Every machine keeps the standings its host last sent (rounds_round_info,
 * rounds_standing, fed by the network's hooks) for its game-over screen.
 *
 * Needs: the host's player list and server (game/net), the computers
 * (game/bot), the standings (standings.h). It knows no screen or state:
 * the game calls rounds_host_frame and the buttons' functions. Main thread.
 */
#ifndef RB_ROUNDS_H
#define RB_ROUNDS_H

#include <stdint.h>

#include "msg.h"
#include "standings.h"

/* Readies the rounds; once at start-up. level gives the level a computer
 * standing in plays at. */
void rounds_install(int32_t (*level)(void));
/* The match's game-over slot on the host (session_ops.game_over_send, set by
 * the game's wiring): called every step until the host's own screen has the
 * game over; the first of a round writes the round down and sends the
 * standings, then every call sends the game over as the server does. */
void rounds_game_over_send(int32_t winner, const char *name);
/* Host, once a frame on the players, match and game-over screens: players
 * who left; during a match (in_match) a computer plays on for each. */
void rounds_host_frame(int32_t in_match);
/* Every machine: the standings as they come from the host. */
void rounds_round_info(const RoundInfo *info);
void rounds_standing(const StandingRecord *rec);
/* The standings the host last sent, and a number that changes with them. */
const Standings *rounds_client_standings(uint32_t *version);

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
