/*
 * bot.h - computer players: minds that play a match through the same four
 * button flags a remote player's messages set, and the host's list of them.
 *
 * A BotTeam holds the computers of one match: the navigation graph of the
 * map (built when the match starts), what the computers have seen in the
 * last frames, and one mind per computer. Once per frame, before the world
 * step, each mind reads the world as it is on the host and presses or
 * lets go of left, right, jump and action in player_input of its player
 * number; it never moves an object or changes anything else. Levels
 * differ in how late a computer sees what happens, how far off its aim is
 * and how well it chooses what to go for; every computer obeys the rules
 * of the match exactly as a person does.
 *
 * On the host the players screen adds and takes off computers
 * (bot_computer_add, bot_computer_remove_last); they take player numbers
 * from the session's player list like joining clients and play in the
 * match that follows. The simulator and the tests drive a BotTeam of
 * their own with bot_team_start and bot_team_think.
 *
 * Needs: the match (world records, physics for predicting flights and
 * moves), the navigation graph (nav.h); the host's player list and the
 * state machine's hooks for the host's part. Main thread only.
 */
#ifndef RB_BOT_H
#define RB_BOT_H

#include <stdint.h>

#include "world.h"

enum BotLevel : int32_t { BOT_EASY = 0, BOT_NORMAL = 1, BOT_HARD = 2, BOT_LEVEL_COUNT = 3 };

/* "Easy", "Normal", "Hard". */
extern const char *const bot_level_names[BOT_LEVEL_COUNT];

/* What tells the levels apart. */
struct BotLevelTraits {
    int32_t reaction_ms;  /* how old what it sees is, and how long a flying vegetable goes unseen */
    int32_t aim_error_px; /* how far off it may see where another player is */
    int32_t notice_pct;   /* the chance it notices a vegetable flying at it at all */
    int32_t choice;       /* 0 plants by eye; 1 by path, leaving those another reaches well before it;
                           * 2 the same by a fifth of a second, opponents chosen by health and
                           * favourite vegetable, running for plants when hurt */
};
const BotLevelTraits &bot_level_traits(int32_t level);

struct BotTeam;

/* An empty team; null when out of memory. */
BotTeam *bot_team_new(void);
void bot_team_free(BotTeam *t);
/* A computer plays player number player (0-3) at a level; its random choices follow seed. False when not added. */
bool bot_team_add(BotTeam *t, int32_t player, int32_t level, uint32_t seed);
/* Takes the computer of a player number off; false when there is none. */
bool bot_team_remove(BotTeam *t, int32_t player);
/* The number of computers. */
int32_t bot_team_count(const BotTeam *t);
/* The player number of computer i in the order added, or -1. */
int32_t bot_team_player(const BotTeam *t, int32_t i);
/* Match start: builds the navigation graph of the players' map layer and readies every mind. */
void bot_team_start(BotTeam *t, const GameWorld *w);
/* Mid-match: a computer at a level takes over player number player's character
 * where it is (health, place, what it holds), from the next frame on; false when
 * that player is not 0-3 or already a computer. Also before the match starts. */
bool bot_team_take_over(BotTeam *t, const GameWorld *w, int32_t player, int32_t level, uint32_t seed);
/* One frame, before the world step: every computer reads the world and sets its buttons. */
void bot_team_think(BotTeam *t, const GameWorld *w);
/* Nodes (and edges) of the navigation graph player number player moves by (0 without one). */
int32_t bot_team_graph_size(BotTeam *t, int32_t player, int32_t *edges);

/* ------------------------------------------------------------ the host's computers */

/* The match was set up: the host's team builds its graphs (nothing without computers). */
void bot_match_started(GameWorld *w);
/* Right before a world step on the host: every computer sets its buttons (nothing without computers). */
void bot_match_think(GameWorld *w);

/* Adds a computer at a level to the host's player list ("Computer N (Level)"); its player number, or -1 when no place is free. */
int32_t bot_computer_add(int32_t level);
/* Takes the computer added last off again; its player number, or -1. */
int32_t bot_computer_remove_last(void);
/* How many computers the host has. */
int32_t bot_computer_count(void);
/* 1 while the lobby is open and one of the four places is free. */
int32_t bot_computer_can_add(void);
/* 1 when the computer added last can be taken off now: the lobby is open and no
 * other machine has been told about it (none but the host's own is connected). */
int32_t bot_computer_can_remove(void);
/* The names of the host's players in the order its own players screen lists
 * them (for rebuilding that list when a computer is taken off); how many. */
int32_t bot_lobby_names(char names[][64], int32_t max);
/* The name a computer is listed under: "Computer <n> (<level>)". */
void bot_computer_name(int32_t n, int32_t level, char out[64]);
/* The host hands player number player's character (a person who left) to a
 * computer at a level: in a running match from the next frame on, where the
 * character is; before a match, from its start. It stays a computer in the
 * rounds that follow. It is not one of the computers added on the players
 * screen (bot_computer_count, bot_computer_remove_last leave it alone), and
 * the host's player list is not changed. False when player is not 0-3, is
 * already played by a computer, or this machine is not hosting. */
bool bot_take_over(int32_t player, int32_t level);
/* Between rounds: the computer that took over player number player stops
 * (the player left for good and its number is free again). */
void bot_take_over_end(int32_t player);

#endif
