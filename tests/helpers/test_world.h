/*
 * test_world.h - small match worlds built in code for tests and benchmarks:
 * a tile grid drawn as text, players and plants placed on its cells, a
 * fixed frame time and clock, and a session that records what the world
 * sends instead of sending it.
 *
 * Grid characters: '#' blocks from every side, '=' is a floor only (it can
 * be jumped through from below and walked through sideways), '.' is empty.
 * Tiles are 32 x 32 pixels. Players have the hitbox (8, 4, 16, 44) (a
 * 32 x 48 picture), plants (4, 8, 24, 24) (32 x 32). An object placed on a
 * cell has its sprite's top-left corner at the cell's corner.
 *
 * The sprites have no sheet: the world only reads their hitboxes and
 * directions, so no window is needed.
 *
 * Needs: a started engine (the clock, the box sets).
 */
#ifndef RB_TEST_WORLD_H
#define RB_TEST_WORLD_H

#include "match.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testworld {

const int32_t kTile = 32;
const int32_t kPlayerHitbox[4] = {8, 4, 16, 44};
const int32_t kPlantHitbox[4] = {4, 8, 24, 24};

/* The clock the world reads while a test runs. */
inline uint32_t &now_ms()
{
    static uint32_t t = 100000;
    return t;
}
inline uint32_t &frame_ms()
{
    static uint32_t t = 16;
    return t;
}

/* What the world handed to the session, by step number. */
struct SessionLog {
    int32_t step = 0;
    uint32_t connected = 0xf; /* bit p: player p has a client */
    std::vector<std::pair<int32_t, int32_t>> sounds;      /* (step, sound) */
    std::vector<std::pair<int32_t, std::string>> overs;   /* (winner, name) */
    std::vector<int32_t> over_steps;
    int32_t frames_done = 0;
};
inline SessionLog &session_log()
{
    static SessionLog log;
    return log;
}

inline void install_fakes(void)
{
    world_clock.frame_time = [] { return frame_ms(); };
    world_clock.now = [] { return now_ms(); };
    session_ops.client_name = [](int32_t p, char name[64]) -> int32_t {
        if (p < 0 || p > 3 || !(session_log().connected >> p & 1))
            return 0;
        snprintf(name, 64, "Name%d", (int)p);
        return 1;
    };
    session_ops.sound_send = [](int32_t n) { session_log().sounds.push_back({session_log().step, n}); };
    session_ops.game_over_send = [](int32_t winner, const char *name) {
        session_log().overs.push_back({winner, name});
        session_log().over_steps.push_back(session_log().step);
    };
    session_ops.frame_done = [](const GameWorld *) { session_log().frames_done++; };
    session_ops.input_send = nullptr;
}

/* Makes w a hosting machine's world of one layer, the one game_world points
 * to, with no button held and an empty session log. */
inline void host_world(GameWorld &w, WorldLayer &layer)
{
    w.layers = &layer;
    w.layer_count = 1;
    w.is_host = 1;
    w.own_object = -1;
    for (int i = 0; i < 4; i++)
        player_input[i].left = player_input[i].right = player_input[i].jump = player_input[i].action = 0;
    session_log() = SessionLog{};
    game_world = &w;
}

/* The cells of a dense layer of cols x rows: one-way floors every 4 rows,
 * with gaps lined up, inside a solid border (tile 1 wherever something
 * blocks): many places that repeat one another. */
inline std::vector<uint32_t> denseCells(int32_t cols, int32_t rows)
{
    std::vector<uint32_t> cells((size_t)cols * (size_t)rows, 0u);
    const uint32_t solid = TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT | 1u;
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < cols; c++) {
            const bool edge = r == 0 || c == 0 || c == cols - 1 || r == rows - 1;
            if (edge)
                cells[(size_t)r * (size_t)cols + (size_t)c] = solid;
            else if (r % 4 == 0 && (c / 7) % 5 != 0)
                cells[(size_t)r * (size_t)cols + (size_t)c] = TILE_BLOCK_DOWN | 1u; /* one-way floors with gaps */
        }
    return cells;
}

/* A sprite whose ten directions show the one tile with the same hitbox. */
inline Sprite *sprite(const int32_t hb[4])
{
    Sprite *s = tv_sprite_new(nullptr);
    for (uint32_t d = 0; d < 10; d++) {
        tv_sprite_frame_entry_set(s, d, 0, 0, 100);
        tv_sprite_hitbox_set(s, d, 0, hb[0], hb[1], hb[2], hb[3]);
    }
    return s;
}

struct TestWorld {
    GameWorld w;
    std::vector<uint32_t> tiles;
    WorldLayer layer;

    /* An object as placed, before begin() creates it. */
    struct Placed {
        ObjectLogic logic;
        int32_t player, x, y;
        bool plant;
    };
    std::vector<Placed> placed;
    GameWorld *previous; /* game_world points here while this world lives */

    explicit TestWorld(const std::vector<std::string> &rows) : previous(game_world)
    {
        memset(&w, 0, sizeof w);
        layer = WorldLayer{kTile, kTile, rows.empty() ? 0 : (int32_t)rows[0].size(), (int32_t)rows.size(), nullptr};
        for (const std::string &r : rows)
            for (char c : r)
                tiles.push_back(c == '#'   ? (TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT | 1u)
                                : c == '=' ? (TILE_BLOCK_DOWN | 1u)
                                           : 0u);
        layer.tiles = tiles.data();
        host_world(w, layer);
    }
    ~TestWorld() { game_world = previous; }
    TestWorld(const TestWorld &) = delete;
    TestWorld &operator=(const TestWorld &) = delete;

    /* Adds a player (number p) or a plant on a cell; its object index. */
    int32_t player(int32_t p, int32_t col, int32_t row)
    {
        placed.push_back({player_logic, p, col * kTile * 1000, row * kTile * 1000, false});
        return (int32_t)placed.size() - 1;
    }
    int32_t plant(int32_t col, int32_t row)
    {
        placed.push_back({plant_logic, -1, col * kTile * 1000, row * kTile * 1000, true});
        return (int32_t)placed.size() - 1;
    }

    /* Creates the objects as a match start does, without its first step. */
    void begin()
    {
        world_objects_alloc(&w, (int32_t)placed.size());
        for (size_t i = 0; i < placed.size(); i++) {
            const Placed &s = placed[i];
            Sprite *spr = sprite(s.plant ? kPlantHitbox : kPlayerHitbox);
            world_object_begin(&w, (int32_t)i, spr, s.logic, s.player, s.x, s.y, 0);
        }
    }

    WorldObject &obj(int32_t i) { return w.objects[i]; }
    PlantData &plant_data(int32_t i) { return *(PlantData *)w.objects[i].priv; }

    /* One frame: the clock advances by the frame time, then the world steps. */
    void step(int32_t n = 1)
    {
        for (int32_t i = 0; i < n; i++) {
            now_ms() += frame_ms();
            session_log().step++;
            world_step(&w);
        }
    }

    /* A plant made ripe now. */
    void ripen(int32_t i)
    {
        plant_data(i).state = PLANT_RIPE;
        plant_data(i).timer = 0;
        obj(i).direction = 2;
    }
};

} // namespace testworld

#endif
