// The computer players' cost, each against its reference measured in the
// same run:
//  - thinking: three computers (Easy, Normal, Hard) and a player pressing
//    random buttons in whole matches on the back yard; the CPU time of the
//    computers' thinking per frame as a share of the 16 ms frame (aim: at
//    most 1%), beside it the world step of the same frames, and the
//    thinking per frame at 250 ms frames against the 16 ms figure;
//  - the navigation graph of the back yard, built as a match starts, for
//    the largest character: time per build against the 10 ms aim, and a
//    match start of four computers (a graph per character);
//  - the navigation graph of the largest shipped map (most cells) for each
//    character, against the 10 ms aim;
//  - the graph as built (replaying traces of surroundings seen before)
//    against the reference build tracing every jump and drop afresh, both
//    in this run, alternately: the back yard, the largest shipped map, and
//    dense maps of 200 x 100 and 400 x 100 cells (one-way floors every 4
//    rows with gaps), each against the 10 ms aim too;
//  - the memo of path searches on a 400 x 100 map with four computers: its
//    peak memory against its budget, and what a search kept from every
//    node would take;
//  - the simulator: game seconds played per CPU second by rootbrawl-sim's
//    runner with four Normal computers (aim: at least 200 times real time);
//  - the reference of the match start: the back yard's map file loaded
//    cold (its sheets not in the tilesheet cache), as a fresh process
//    loads it at match start.
// No window: the match world runs without one (see tools/sim/runner.h).
#include "bench.h"
#include "../tests/helpers/test_world.h"
#include "data.h"
#include "engine.h"
#include "game.h"
#include "match.h"
#include "nav.h"
#include "runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

/* The graph of a layer for a hitbox as built and as the reference builds
 * it (every trace afresh), alternately, reps builds of each (at least one
 * of the reference): CPU ms per build, the ratio and the share of the aim. */
static void graphAgainstReference(const char *what, const WorldLayer &l, int32_t hx, int32_t hy, int32_t hw,
                                  int32_t hh, int32_t reps, int32_t ref_reps)
{
    NavGraph g, r;
    double built = 0, traced = 0;
    for (int32_t i = 0; i < reps; i++) {
        double t0 = cpuSeconds();
        nav_build(g, l, hx, hy, hw, hh, 16, true);
        built += cpuSeconds() - t0;
        if (i < ref_reps) {
            t0 = cpuSeconds();
            nav_build(r, l, hx, hy, hw, hh, 16, false);
            traced += cpuSeconds() - t0;
        }
    }
    const double ms = built * 1e3 / reps, ref_ms = traced * 1e3 / ref_reps;
    printf("%-56s %8.3f ms CPU = %5.1f%% of the 10 ms aim; traced afresh %.2f ms (%.1f x; %zu nodes, %zu edges%s)\n",
           what, ms, 10.0 * ms, ref_ms, ms > 0 ? ref_ms / ms : 0.0, g.nodes.size(), g.edges.size(),
           g.edges.size() == r.edges.size() ? "" : ", edge counts differ");
}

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
    /* The same on quarter-second frames, where the minds plan in whole frames. */
    SimTiming slow;
    c.frame_ms = 250;
    for (uint32_t seed = 1; slow.frames < 20000; seed++) {
        c.seed = seed;
        SimResult r;
        sim_match(c, r, &slow);
    }
    c.frame_ms = 16;
    const double slow_us = slow.think_s * 1e6 / (double)slow.frames;
    printf("%-56s %8.1f us CPU per frame = %5.2f%% of a 250 ms frame (%.1f x a 16 ms frame's)\n",
           "the same at 250 ms frames", slow_us, 100.0 * slow_us / 250000.0, think_us > 0 ? slow_us / think_us : 0.0);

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
    graphAgainstReference("graph of the back yard, as built / traced afresh", w->layers[layer], hx, hy, hw, hh, 50, 50);

    /* ---- the navigation graph of the largest shipped map, per character */
    const char *maps[] = {DATA_MAP, "res/maps/rooftops.tvmz", "res/maps/greenhouse.tvmz", "res/maps/cellar.tvmz",
                          "res/maps/market.tvmz", "res/maps/windmill.tvmz"};
    const char *largest = nullptr;
    int64_t largest_cells = 0;
    WorldLayer big{};
    Map *big_map = nullptr;
    for (const char *m : maps) {
        char *path = game_path(m);
        Map *map = path ? tv_map_load(path) : nullptr; /* the largest is kept while its graphs are built */
        free(path);
        if (!map)
            continue;
        int32_t layer = 0;
        for (uint32_t i = 0; i < map->object_count; i++)
            if (strcmp(tv_map_prop(map->objects[i].properties, "ai"), "player") == 0)
                layer = (int32_t)map->objects[i].layer;
        if (layer < 0 || (uint32_t)layer >= map->layer_count || !map->layers[layer].tilemap)
            continue;
        const MapLayer &l = map->layers[layer];
        const int64_t cells = (int64_t)l.tilemap->width * l.tilemap->height;
        if (cells > largest_cells) {
            largest_cells = cells;
            largest = m;
            big = WorldLayer{(int32_t)l.tile_width, (int32_t)l.tile_height, (int32_t)l.tilemap->width,
                             (int32_t)l.tilemap->height, l.tilemap->data};
            tv_map_unload(big_map);
            big_map = map;
        } else {
            tv_map_unload(map);
        }
    }
    if (!largest)
        return 1;
    const char *sprites[4] = {"res/player.spr", "res/player2.spr", "res/player3.spr", "res/player4.spr"};
    for (int32_t p = 0; p < 4; p++) {
        char *path = game_path(sprites[p]);
        Sprite *spr = path ? tv_sprite_load(path, 0, TV_TEX_RGBA5551) : nullptr;
        free(path);
        int32_t hx = 0, hy = 0, hw = 0, hh = 0;
        tv_sprite_hitbox(spr, &hx, &hy, &hw, &hh);
        NavGraph g;
        const int32_t builds = 20;
        const double t0 = cpuSeconds();
        for (int32_t i = 0; i < builds; i++)
            nav_build(g, big, hx, hy, hw, hh, 16);
        const double ms = (cpuSeconds() - t0) * 1e3 / builds;
        char what[96];
        snprintf(what, sizeof what, "graph of %s (%dx%d), %s", largest, (int)big.width, (int)big.height,
                 character_names[p]);
        printf("%-56s %8.3f ms CPU = %5.1f%% of the 10 ms aim (%zu nodes, %zu edges)\n", what, ms, 10.0 * ms,
               g.nodes.size(), g.edges.size());
        snprintf(what, sizeof what, "  the same, as built / traced afresh, %s", character_names[p]);
        graphAgainstReference(what, big, hx, hy, hw, hh, 20, 20);
        tv_sprite_free(spr);
    }
    tv_map_unload(big_map);

    /* ---- the graphs of dense maps, as built and traced afresh (the hitbox of the memo's computers below) */
    for (int32_t cols : {200, 400}) {
        std::vector<uint32_t> cells = testworld::denseCells(cols, 100);
        const WorldLayer layer{32, 32, cols, 100, cells.data()};
        char what[96];
        snprintf(what, sizeof what, "graph of a dense %d x 100 map, as built / traced afresh", (int)cols);
        graphAgainstReference(what, layer, 8, 7, 16, 41, 10, 2);
    }

    /* ---- the memo of path searches on a 400 x 100 map */
    {
        const int32_t cols = 400, rows = 100, tile = 32;
        std::vector<uint32_t> cells = testworld::denseCells(cols, rows);
        GameWorld *saved = game_world;
        GameWorld gw;
        memset(&gw, 0, sizeof gw);
        WorldLayer layer{tile, tile, cols, rows, cells.data()};
        gw.layers = &layer;
        gw.layer_count = 1;
        gw.is_host = 1;
        game_world = &gw;
        Sprite *body = tv_sprite_new(nullptr), *plant = tv_sprite_new(nullptr);
        for (uint32_t d = 0; d < 10; d++) {
            tv_sprite_frame_entry_set(body, d, 0, 0, 100);
            tv_sprite_hitbox_set(body, d, 0, 8, 7, 16, 41);
            tv_sprite_frame_entry_set(plant, d, 0, 0, 100);
            tv_sprite_hitbox_set(plant, d, 0, 4, 8, 24, 24);
        }
        const int32_t n = 4 + 24;
        world_objects_alloc(&gw, n);
        for (int32_t i = 0; i < n; i++) {
            if (i < 4)
                world_object_begin(&gw, i, body, player_logic, i, (20 + i * 90) * tile * 1000,
                                   (95 - 20 * i) * tile * 1000, 0);
            else
                world_object_begin(&gw, i, plant, plant_logic, -1, (10 + (i - 4) * 16) * tile * 1000,
                                   (3 + 4 * (i - 4)) * tile * 1000, 0);
        }
        BotTeam *t = bot_team_new();
        for (int32_t p = 0; p < 4; p++)
            bot_team_add(t, p, BOT_HARD, 7u + (uint32_t)p);
        const double t0 = cpuSeconds();
        bot_team_start(t, &gw);
        const double start_ms = (cpuSeconds() - t0) * 1e3;
        int32_t edges = 0;
        const int32_t nodes = bot_team_graph_size(t, 0, &edges);
        const double t1 = cpuSeconds();
        for (int32_t f = 0; f < 4000; f++) { /* a minute of play: the searches fill the memo */
            bot_team_think(t, &gw);
            sim_step();
        }
        const double think_us = (cpuSeconds() - t1) * 1e6 / 4000;
        size_t peak = 0;
        bot_team_memo_bytes(t, &peak);
        const double all = (double)nodes * (double)nodes * 8.0; /* a search kept from every node */
        printf("%-56s %8.2f MB peak = %5.1f%% of its %.0f MB budget (a search from every node: %.0f MB)\n",
               "search memo, 400 x 100 map, four Hard computers", (double)peak / 1048576.0,
               100.0 * (double)peak / (double)BOT_MEMO_BUDGET, (double)BOT_MEMO_BUDGET / 1048576.0, all / 1048576.0);
        printf("%-56s %8.1f ms CPU (%d nodes, %d edges; then %.0f us CPU per frame thinking)\n",
               "its match start (one graph, all four share the hitbox)", start_ms, (int)nodes, (int)edges, think_us);
        bot_team_free(t);
        game_world = saved;
    }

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
