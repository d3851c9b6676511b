/*
 * runner.h - whole matches of computer players on the game's own map, run
 * by the game's own world code as fast as the processor allows.
 *
 * The engine starts without a window (the world needs only the map's
 * collision bits, the sprites' hitboxes and the box sets; textures are
 * never drawn) and the map with its sprites is loaded once. Each match
 * then sets the objects up again as a match start does, with the world's
 * clock running on a fixed frame time, rand() seeded from the match's seed
 * (the plants' timers and vegetables come from it), and a session that
 * only records what the world hands it. Every frame the computers think,
 * then world_step runs, exactly as on a hosting machine.
 *
 * Used by tools/sim (rootbrawl-sim), the computer players' tests and the
 * benchmarks. Needs: the game library (match and computer players).
 */
#ifndef RB_SIM_RUNNER_H
#define RB_SIM_RUNNER_H

#include <stdint.h>

#include "bot.h"

/* Players of the simulator's own in place of a level: one that presses
 * random buttons instead of thinking, one that presses nothing, and a
 * model of someone playing for the first time. */
#define SIM_RANDOM (-1)
#define SIM_IDLE (-2)
#define SIM_NEWCOMER (-3) /* someone playing for the first time (newcomer.cpp) */
#define SIM_FIRST_PLAYER SIM_NEWCOMER /* the lowest of them */

struct SimConfig {
    int32_t players = 4;          /* 2-4: players 0 .. players-1 take part */
    int32_t levels[4] = {BOT_NORMAL, BOT_NORMAL, BOT_NORMAL, BOT_NORMAL}; /* BOT_* or SIM_* */
    uint32_t seed = 1;
    bool shuffle_places = true;   /* start places drawn at random, or each character at its own */
    int32_t frame_ms = 16;
    int32_t max_seconds = 900;    /* a match still running then ends without a winner */
    bool quiet = false;           /* standard error closed while a match runs (the world's "win condition") */
};

struct SimResult {
    int32_t winner = -1;          /* player number, -1 none */
    int32_t place[4] = {-1, -1, -1, -1}; /* start place (0-3, the map's order) of each player */
    int64_t length_ms = 0;
    bool timed_out = false;
    int32_t pulls[4] = {0, 0, 0, 0};
    int32_t throws[4] = {0, 0, 0, 0};
    int32_t hits[4] = {0, 0, 0, 0};      /* hits scored, by thrower */
    int32_t hits_taken[4] = {0, 0, 0, 0};
    int32_t eaten[4] = {0, 0, 0, 0};
    int64_t alive_ms[4] = {0, 0, 0, 0}; /* how long each player lived (the whole match for the winner) */
    /* Longest time (ms) a thinking player stayed within 48 px of one spot
     * with nothing in hand and not pulling while a plant was ripe. */
    int64_t stuck_ms[4] = {0, 0, 0, 0};
};

/* Starts the engine without a window (unless the caller already has one
 * running), makes the executable's directory the working directory as the
 * game does, and loads the map (a path from the executable's directory, as
 * match_start_map takes it; null: the back yard); false (with a message)
 * when it cannot. Once loaded, later calls change nothing. */
bool sim_load(bool start_engine, const char *map = nullptr);
/* The traits of the newcomer model (newcomer.cpp). */
const BotLevelTraits &sim_newcomer_traits(void);
/* The name of a SIM_* player on the command line ("random", "idle"), and as the summary shows it. */
const char *sim_player_name(int32_t kind);
const char *sim_player_title(int32_t kind);
/* CPU time spent in the computers' thinking and in the world steps. */
struct SimTiming {
    double think_s = 0, step_s = 0;
    int64_t frames = 0;
};

/* Plays one match; false when the map is not loaded. With timing, adds what it spent. */
bool sim_match(const SimConfig &c, SimResult &out, SimTiming *timing = nullptr);
/* Sets a match up as sim_match does, without playing it. */
void sim_setup(const SimConfig &c);
/* One frame of that match without the computers' thinking: the clock moves on a frame, the world steps. */
void sim_step(void);
/* The world and the team of the last match (for tests and benchmarks). */
GameWorld *sim_world(void);
BotTeam *sim_team(void);
/* The number of start places on the map (player objects). */
int32_t sim_places(void);

#endif
