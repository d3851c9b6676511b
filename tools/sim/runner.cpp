/*
 * runner.cpp - whole matches of computer players (see runner.h).
 *
 * A match is set up as match_start sets one up - every map object becomes
 * a world object through world_object_begin, in index order, then one
 * world step - except that the map and the sprites are loaded only once
 * and the start places may be dealt out at random among the players. What
 * happens in a match is counted from the world between steps: a pull is a
 * slot that starts holding, a throw a vegetable that goes from carried to
 * flying, eating a carried vegetable that turns back into a seed, a hit a
 * player whose health drops (scored for the thrower of a flying vegetable
 * that became a seed in the same step).
 */
#include "runner.h"

#include "data.h"
#include "game.h"
#include "match.h"
#include "os.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

struct Start {
    Sprite *sprite;
    ObjectLogic logic;
    int32_t player, x, y, layer;
};

bool g_loaded = false;
std::vector<Start> g_starts;
std::vector<int32_t> g_places; /* object indexes of the players, in the map's order */
BotTeam *g_team = nullptr;
uint32_t g_now = 0;
uint32_t g_frame_ms = 16;
uint32_t g_connected = 0;
int32_t g_winner = -2; /* -2 while the match runs */

uint32_t clockNow(void) { return g_now; }
uint32_t clockFrame(void) { return g_frame_ms; }

int32_t clientName(int32_t p, char name[64])
{
    if (p < 0 || p > 3 || !(g_connected >> p & 1))
        return 0;
    snprintf(name, 64, "%s", character_names[p]);
    return 1;
}
void gameOver(int32_t winner, const char *) { g_winner = winner; }

uint32_t mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9e3779b1u ^ (b + 0x7f4a7c15u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h ? h : 1u;
}

/* Buttons of a player that presses at random: a new set every 10-60 frames. */
struct RandomPlayer {
    uint32_t rng = 1;
    int32_t next = 0;
    uint8_t down[4] = {0, 0, 0, 0};
    uint32_t rand()
    {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        return rng;
    }
    void frame(int32_t p, int32_t f)
    {
        uint8_t want[4] = {down[0], down[1], 0, 0};
        if (f >= next) {
            const uint32_t r = rand();
            want[0] = (r % 3) == 0;
            want[1] = (r % 3) == 1;
            want[2] = (r >> 4) % 3 == 0;
            want[3] = (r >> 8) % 3 == 0;
            next = f + 10 + (int32_t)(rand() % 51);
        }
        PlayerInput &in = player_input[p];
        std::atomic<uint8_t> *flags[4] = {&in.left, &in.right, &in.jump, &in.action};
        for (int k = 0; k < 4; k++)
            if (want[k] != down[k]) {
                flags[k]->store(want[k]);
                down[k] = want[k];
            }
    }
};

void resetWorld(const SimConfig &c, SimResult &out)
{
    GameWorld *w = game_world;
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].logic == plant_logic)
            free(w->objects[i].priv);
    free(w->objects);
    w->objects = nullptr;
    w->object_count = 0;
    tv_bbox_free(w->boxes);
    w->boxes = nullptr;
    for (int32_t p = 0; p < 4; p++) {
        w->slots[p] = PlayerSlot{};
        player_input[p].left = player_input[p].right = player_input[p].jump = player_input[p].action = 0;
    }

    /* Start places: each character at its own, or dealt out at random. */
    const int32_t n = (int32_t)g_places.size();
    std::vector<int32_t> order((size_t)n);
    for (int32_t i = 0; i < n; i++)
        order[(size_t)i] = i;
    if (c.shuffle_places) {
        uint32_t r = mix(c.seed, 0x51ace5u);
        for (int32_t i = n - 1; i > 0; i--) {
            r = mix(r, (uint32_t)i);
            std::swap(order[(size_t)i], order[r % (uint32_t)(i + 1)]);
        }
    }

    world_objects_alloc(w, (int32_t)g_starts.size());
    for (int32_t i = 0; i < w->object_count; i++) {
        Start s = g_starts[(size_t)i];
        if (s.player >= 0 && s.player < 4) {
            /* the k-th player object of the map starts at place order[k] */
            const int32_t k = (int32_t)(std::find(g_places.begin(), g_places.end(), i) - g_places.begin());
            if (k < n) {
                const Start &place = g_starts[(size_t)g_places[(size_t)order[(size_t)k]]];
                s.x = place.x;
                s.y = place.y;
                out.place[s.player] = order[(size_t)k];
            }
        }
        world_object_begin(w, i, s.sprite, s.logic, s.player, s.x, s.y, s.layer);
    }
    world_step(w);
}

void setup(const SimConfig &c, SimResult &out, RandomPlayer randoms[4])
{
    g_frame_ms = (uint32_t)(c.frame_ms > 0 ? c.frame_ms : 16);
    g_now = 100000;
    g_winner = -2;
    g_connected = 0;
    for (int32_t p = 0; p < c.players && p < 4; p++)
        g_connected |= 1u << p;
    srand(c.seed);
    resetWorld(c, out);
    if (!g_team)
        g_team = bot_team_new();
    while (bot_team_count(g_team) > 0)
        bot_team_remove(g_team, bot_team_player(g_team, 0));
    for (int32_t p = 0; p < c.players && p < 4; p++) {
        if (c.levels[p] == SIM_RANDOM)
            randoms[p].rng = mix(c.seed, 100u + (uint32_t)p);
        else if (c.levels[p] == SIM_NEWCOMER)
            bot_team_add_traits(g_team, p, sim_newcomer_traits(), BOT_EASY, mix(c.seed, (uint32_t)p + 1u));
        else if (c.levels[p] >= 0)
            bot_team_add(g_team, p, c.levels[p], mix(c.seed, (uint32_t)p + 1u));
    }
    bot_team_start(g_team, game_world);
}

double cpuSeconds(void) { return (double)std::clock() / CLOCKS_PER_SEC; }

/* One frame: the clock, the buttons, the step. */
void frame(const SimConfig &c, RandomPlayer randoms[4], int32_t f, SimTiming *timing)
{
    g_now += g_frame_ms;
    for (int32_t p = 0; p < c.players && p < 4; p++)
        if (c.levels[p] == SIM_RANDOM)
            randoms[p].frame(p, f);
    if (!timing) {
        bot_team_think(g_team, game_world);
        world_step(game_world);
        return;
    }
    const double t0 = cpuSeconds();
    bot_team_think(g_team, game_world);
    const double t1 = cpuSeconds();
    world_step(game_world);
    timing->think_s += t1 - t0;
    timing->step_s += cpuSeconds() - t1;
    timing->frames++;
}

/* What a step did, from the world before and after it. */
struct Before {
    WorldObject *held[4];
    int32_t health[4];
    std::vector<int32_t> state;
    std::vector<int32_t> carrier;
};

void look(const GameWorld *w, Before &b, const int32_t players[4])
{
    for (int32_t p = 0; p < 4; p++) {
        b.held[p] = w->slots[p].held;
        b.health[p] = players[p] >= 0 ? w->objects[players[p]].health : 0;
    }
    b.state.resize((size_t)w->object_count);
    b.carrier.resize((size_t)w->object_count);
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        const PlantData *d = o.logic == plant_logic ? (const PlantData *)o.priv : nullptr;
        b.state[(size_t)i] = d ? d->state : -1;
        b.carrier[(size_t)i] = d && d->carrier ? d->carrier->player : -1;
    }
}

void count(const GameWorld *w, const Before &b, const int32_t players[4], SimResult &out)
{
    int32_t landed[64], nl = 0;
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (o.logic != plant_logic || !o.priv)
            continue;
        const int32_t now = ((const PlantData *)o.priv)->state, was = b.state[(size_t)i], by = b.carrier[(size_t)i];
        if (by < 0 || by > 3)
            continue;
        if (was == PLANT_CARRIED && now == PLANT_FLYING)
            out.throws[by]++;
        if (was == PLANT_CARRIED && now == PLANT_SEED)
            out.eaten[by]++;
        if (was == PLANT_FLYING && now == PLANT_SEED && nl < 64)
            landed[nl++] = by;
    }
    for (int32_t p = 0; p < 4; p++) {
        if (!b.held[p] && w->slots[p].held)
            out.pulls[p]++;
        if (players[p] >= 0 && w->objects[players[p]].health < b.health[p]) {
            out.hits_taken[p]++;
            for (int32_t k = 0; k < nl; k++)
                if (landed[k] >= 0 && landed[k] != p) {
                    out.hits[landed[k]]++;
                    landed[k] = -1;
                    break;
                }
        }
    }
}

/* Tracks how long each thinking player has stayed in one small patch of
 * the map (within 48 px of where it was) while it had nothing in hand,
 * was not pulling and a plant was ripe. */
struct Stillness {
    int32_t x[4], y[4];
    uint32_t since[4];
};
const int32_t kPatch = 48;

void watchStill(const SimConfig &c, const GameWorld *w, const int32_t players[4], Stillness &s, SimResult &out)
{
    bool ripe = false;
    for (int32_t i = 0; i < w->object_count && !ripe; i++) {
        const WorldObject &o = w->objects[i];
        ripe = o.logic == plant_logic && o.priv && ((const PlantData *)o.priv)->state == PLANT_RIPE;
    }
    for (int32_t p = 0; p < c.players && p < 4; p++) {
        const int32_t i = players[p];
        if (i < 0 || c.levels[p] == SIM_RANDOM || c.levels[p] == SIM_IDLE)
            continue;
        const WorldObject &o = w->objects[i];
        const bool idle = o.health > 0 && ripe && !w->slots[p].held && g_now >= w->slots[p].busy_until;
        if (!idle || std::abs(o.x / 1000 - s.x[p]) > kPatch || std::abs(o.y / 1000 - s.y[p]) > kPatch) {
            s.x[p] = o.x / 1000;
            s.y[p] = o.y / 1000;
            s.since[p] = g_now;
        }
        out.stuck_ms[p] = std::max(out.stuck_ms[p], (int64_t)(g_now - s.since[p]));
    }
}

} // namespace

const char *sim_player_name(int32_t kind)
{
    return kind == SIM_RANDOM ? "random" : kind == SIM_IDLE ? "idle" : kind == SIM_NEWCOMER ? "newcomer" : "?";
}
const char *sim_player_title(int32_t kind)
{
    return kind == SIM_RANDOM ? "Random" : kind == SIM_IDLE ? "Idle" : kind == SIM_NEWCOMER ? "Newcomer" : "?";
}

bool sim_load(bool start_engine, const char *map)
{
    if (!map)
        map = DATA_MAP;
    if (g_loaded)
        return true;
    if (!getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1); /* a simulation plays no sound */
    if (start_engine && !tv_init_partial("quokka26")) {
        fprintf(stderr, "Unable to start the engine\n");
        return false;
    }
    /* As the game's start-up does: the data beside the executable is found
     * from its directory (the map names its tileset relative to it). */
    if (char *exe = tv_fs_exec_path()) {
        char *slash = os_dir_separator(exe);
        if (slash == exe) {
            os_chdir("/");
        } else if (slash) {
            *slash = 0;
            os_chdir(exe);
        }
        free(exe);
    }
    if (!game_world)
        match_setup();
    GameWorld *w = game_world;
    if (!w)
        return false;
    world_clock.now = clockNow;
    world_clock.frame_time = clockFrame;
    session_ops = SessionOps{};
    session_ops.client_name = clientName;
    session_ops.game_over_send = gameOver;
    w->is_host = 1;
    w->own_player = 0;
    g_connected = 0xf;
    match_start_map(map);
    if (!w->map || w->object_count == 0) {
        fprintf(stderr, "Unable to load the map %s\n", map);
        return false;
    }
    g_starts.clear();
    g_places.clear();
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        Start s{o.sprite, o.logic, o.player, 0, 0, o.layer};
        world_object_start(w, i, &s.x, &s.y);
        g_starts.push_back(s);
        if (o.logic == player_logic && o.player >= 0 && o.player < 4)
            g_places.push_back(i);
    }
    g_loaded = true;
    return true;
}

bool sim_match(const SimConfig &c, SimResult &out, SimTiming *timing)
{
    out = SimResult{};
    if (!g_loaded)
        return false;
    RandomPlayer randoms[4];
    setup(c, out, randoms);
    GameWorld *w = game_world;
    int32_t players[4] = {-1, -1, -1, -1};
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].logic == player_logic && w->objects[i].player >= 0 && w->objects[i].player < 4)
            players[w->objects[i].player] = i;
    Before before;
    Stillness still{};
    for (int32_t p = 0; p < 4; p++)
        still.since[p] = g_now;
    const uint32_t start = g_now;
    const int64_t limit = (int64_t)c.max_seconds * 1000;
    /* The world says "win condition" on standard error as a match ends:
     * a quiet run sends that line nowhere. */
    int saved = -1, null = -1;
    if (c.quiet) {
        fflush(stderr);
        saved = dup(2);
        null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
    }
    for (int32_t f = 0; g_winner == -2; f++) {
        if ((int64_t)(g_now - start) >= limit) {
            out.timed_out = true;
            break;
        }
        look(w, before, players);
        frame(c, randoms, f, timing);
        count(w, before, players, out);
        for (int32_t p = 0; p < 4; p++)
            if (players[p] >= 0 && before.health[p] > 0 && w->objects[players[p]].health > 0)
                out.alive_ms[p] = (int64_t)(g_now - start);
        watchStill(c, w, players, still, out);
    }
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (null >= 0)
        close(null);
    out.winner = g_winner >= 0 ? g_winner : -1;
    out.length_ms = (int64_t)(g_now - start);
    return true;
}

void sim_setup(const SimConfig &c)
{
    if (!g_loaded)
        return;
    SimResult out;
    RandomPlayer randoms[4];
    setup(c, out, randoms);
}

void sim_step(void)
{
    g_now += g_frame_ms;
    world_step(game_world);
}

GameWorld *sim_world(void) { return game_world; }
BotTeam *sim_team(void) { return g_team; }
int32_t sim_places(void) { return (int32_t)g_places.size(); }
