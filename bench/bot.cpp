// The computer players' cost, each against its reference measured in the
// same run:
//  - thinking: three computers (Easy, Normal, Hard) and a player pressing
//    random buttons in whole matches on the back yard; the CPU time of the
//    computers' thinking per frame as a share of the 16 ms frame (aim: at
//    most 1%), and beside it the world step of the same frames;
//  - the navigation graph of the back yard, built as a match starts, for
//    the largest character: time per build against the 10 ms aim, and a
//    match start of four computers (a graph per character);
//  - the simulator: game seconds played per CPU second by rootbrawl-sim's
//    runner with four Normal computers (aim: at least 200 times real time);
//  - the reference of the match start: the back yard's map file loaded
//    cold (its sheets not in the tilesheet cache), as a fresh process
//    loads it at match start.
// No window: the match world runs without one (see tools/sim/runner.h).
#include "bench.h"
#include "data.h"
#include "engine.h"
#include "game.h"
#include "match.h"
#include "nav.h"
#include "runner.h"

#include <cstdio>
#include <cstdlib>

/* Sheets in the engine's tilesheet cache now. */
static int32_t cachedSheets(void)
{
    const TilesheetCache &c = tv_engine->tilesheets;
    int32_t n = 0;
    for (int32_t i = 0; i < c.count; i++)
        n += c.table && c.table[i].hash != 0;
    return n;
}

int main()
{
    BenchHome home;
    if (!sim_load(true))
        return 1;

    /* ---- thinking */
    SimConfig c;
    c.quiet = true;
    c.levels[0] = BOT_EASY;
    c.levels[1] = BOT_NORMAL;
    c.levels[2] = BOT_HARD;
    c.levels[3] = SIM_RANDOM;
    SimTiming timing;
    for (uint32_t seed = 1; timing.frames < 60000; seed++) {
        c.seed = seed;
        SimResult r;
        sim_match(c, r, &timing);
    }
    const double think_us = timing.think_s * 1e6 / (double)timing.frames;
    const double step_us = timing.step_s * 1e6 / (double)timing.frames;
    printf("%-56s %8.1f us CPU per frame = %5.2f%% of a 16 ms frame (aim <= 1%%)\n",
           "three computers thinking (Easy, Normal, Hard)", think_us, 100.0 * think_us / 16000.0);
    printf("%-56s %8.1f us CPU per frame (thinking / step = %.2f)\n", "the world step of the same frames", step_us,
           step_us > 0 ? think_us / step_us : 0.0);

    /* ---- the navigation graph */
    GameWorld *w = sim_world();
    int32_t hx = 0, hy = 0, hw = 0, hh = 0, layer = -1, best = 0;
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (o.logic != player_logic)
            continue;
        int32_t x, y, ww, h;
        tv_sprite_hitbox(o.sprite, &x, &y, &ww, &h);
        if (ww * h > best) {
            best = ww * h;
            hx = x, hy = y, hw = ww, hh = h, layer = o.layer;
        }
    }
    if (layer < 0 || layer >= w->layer_count)
        return 1;
    NavGraph g;
    const int32_t builds = 200;
    double t0 = cpuSeconds();
    for (int32_t i = 0; i < builds; i++)
        nav_build(g, w->layers[layer], hx, hy, hw, hh);
    const double build_ms = (cpuSeconds() - t0) * 1e3 / builds;
    /* A whole start: a fresh team builds a graph for each character's hitbox. */
    SimConfig four;
    sim_setup(four);
    t0 = cpuSeconds();
    for (int32_t i = 0; i < 50; i++) {
        BotTeam *t = bot_team_new();
        for (int32_t p = 0; p < 4; p++)
            bot_team_add(t, p, BOT_NORMAL, 1u + (uint32_t)p);
        bot_team_start(t, w);
        bot_team_free(t);
    }
    const double start_ms = (cpuSeconds() - t0) * 1e3 / 50;
    printf("%-56s %8.3f ms CPU = %5.1f%% of the 10 ms aim (%zu nodes, %zu edges)\n",
           "navigation graph of the back yard, one character", build_ms, 10.0 * build_ms, g.nodes.size(), g.edges.size());
    printf("%-56s %8.3f ms CPU = %5.1f%% of the 10 ms aim\n", "match start of four computers (a graph per character)",
           start_ms, 10.0 * start_ms);

    /* ---- the simulator */
    SimConfig s;
    s.quiet = true;
    double game_ms = 0;
    t0 = cpuSeconds();
    for (uint32_t seed = 1; seed <= 40; seed++) {
        s.seed = seed;
        SimResult r;
        sim_match(s, r);
        game_ms += (double)r.length_ms;
    }
    const double cpu = cpuSeconds() - t0;
    printf("%-56s %8.0f x real time (aim >= 200x; %.0f game s in %.2f s CPU)\n",
           "simulator, four Normal computers", game_ms / 1000.0 / cpu, game_ms / 1000.0, cpu);

    /* ---- the reference: the map file a match start loads, cold as a fresh
     * process loads it. The simulator's world lets go of its map first, so
     * the map's sheets leave the tilesheet cache; each load is timed from an
     * empty cache and unloaded (untimed) after. */
    tv_map_unload(w->map);
    w->map = nullptr;
    const int32_t cached = cachedSheets();
    const int32_t loads = 10;
    char *path = game_path(DATA_MAP);
    double load_s = 0;
    for (int32_t i = 0; i < loads; i++) {
        if (cachedSheets() != cached) {
            fprintf(stderr, "the map's sheets stayed in the cache\n");
            return 1;
        }
        t0 = cpuSeconds();
        Map *m = tv_map_load(path);
        load_s += cpuSeconds() - t0;
        if (!m || cachedSheets() == cached) {
            fprintf(stderr, "the map did not load its sheets\n");
            return 1;
        }
        tv_map_unload(m);
    }
    free(path);
    const double load_ms = load_s * 1e3 / loads;
    printf("%-56s %8.3f ms CPU (start / map = %.2f)\n", "the back yard's map file loaded cold at match start",
           load_ms, load_ms > 0 ? start_ms / load_ms : 0.0);
    return 0;
}
