// A shipped map, checked by the game's own tools: the one named by the
// environment variable MAP_CHECK (a path from the executable's directory,
// as the match loads it), else the back yard; the build registers one run
// per map under res/maps/. It keeps the rules a match needs (four players
// numbered 1 to 4, at most 50 objects, a title for the players screen, a
// preview beside it, at least a window's size); every start place and every
// plant can be reached by every character with the computers' navigation,
// and back; and four Normal computers finish a match on it in every one of
// a fixed set of seeds.
#include "../helpers/nav_same.h"
#include "../helpers/test_sim.h"
#include "match.h"
#include "nav.h"
#include "runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

const char *mapPath()
{
    const char *m = getenv("MAP_CHECK");
    return m && *m ? m : "res/fjorp.tvmz";
}

const auto *g_env = ::testing::AddGlobalTestEnvironment(new SimMapEnv(mapPath()));

SimConfig normals(uint32_t seed)
{
    SimConfig c;
    c.players = 4;
    for (int32_t p = 0; p < 4; p++)
        c.levels[p] = BOT_NORMAL;
    c.seed = seed;
    c.max_seconds = 600;
    return c;
}

/* A character of the map's world: its player object and its hitbox in its sprite. */
struct Character {
    const WorldObject *who;
    int32_t hx, hy, hw, hh;
};

std::vector<Character> characters(const GameWorld *w)
{
    std::vector<Character> all;
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].logic == player_logic) {
            Character c{&w->objects[i], 0, 0, 0, 0};
            tv_sprite_hitbox(c.who->sprite, &c.hx, &c.hy, &c.hw, &c.hh);
            all.push_back(c);
        }
    return all;
}

} // namespace

TEST(MapCheck, KeepsTheRulesAMatchNeeds)
{
    SCOPED_TRACE(mapPath());
    sim_setup(normals(1));
    GameWorld *w = sim_world();
    ASSERT_NE(w->map, nullptr);
    EXPECT_LE(w->object_count, 50);
    std::multiset<int32_t> ids;
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].logic == player_logic)
            ids.insert(w->objects[i].player);
    EXPECT_EQ(ids, (std::multiset<int32_t>{0, 1, 2, 3})) << "one player object for each of player_id 1 to 4";
    EXPECT_STRNE(tv_map_prop(w->map->properties, "title"), "NO SUCH KEY") << "the players screen lists it by title";
    const WorldLayer &l0 = w->layers[0];
    EXPECT_GE(l0.width * l0.tile_w, 640);
    EXPECT_GE(l0.height * l0.tile_h, 480);
    std::string preview = mapPath();
    preview = preview.substr(0, preview.size() - strlen(".tvmz")) + ".preview.png";
    EXPECT_TRUE(std::filesystem::exists(preview)) << preview;
}

TEST(MapCheck, EveryStartPlaceAndPlantIsReachableForEveryCharacterAndBack)
{
    SCOPED_TRACE(mapPath());
    sim_setup(normals(1));
    GameWorld *w = sim_world();
    /* Start places are dealt out at random, so every character is tried from every one. */
    for (const Character &c : characters(w)) {
        SCOPED_TRACE(character_names[c.who->player]);
        NavGraph g;
        ASSERT_TRUE(nav_build(g, w->layers[c.who->layer], c.hx, c.hy, c.hw, c.hh));
        std::vector<int32_t> starts, goals; /* goals: the other start places, then every plant */
        for (int32_t j = 0; j < w->object_count; j++) {
            const WorldObject &o = w->objects[j];
            int32_t x, y, ow, oh;
            object_hitbox(&o, &x, &y, &ow, &oh);
            if (o.logic == player_logic) {
                const int32_t n = nav_node_below(g, x + ow / 2, y + oh - 1, 2);
                EXPECT_GE(n, 0) << "start place of object " << j << " stands on no floor";
                starts.push_back(n);
                goals.push_back(n);
            }
        }
        for (int32_t j = 0; j < w->object_count; j++) {
            const WorldObject &o = w->objects[j];
            if (o.logic != plant_logic)
                continue;
            const PlantData *d = (const PlantData *)o.priv;
            const int32_t n = nav_plant_node(g, o); /* where the computers pull it from */
            EXPECT_GE(n, 0) << "plant object " << j << " at (" << d->home_x / 1000 << ", " << d->home_y / 1000
                            << ") has no standing cell a character can pull it from";
            goals.push_back(n);
        }
        for (int32_t s : starts) {
            if (s < 0)
                continue;
            NavSearch from;
            nav_search(g, s, from, nullptr);
            const NavNode &sn = g.nodes[(size_t)s];
            for (int32_t goal : goals) {
                if (goal < 0)
                    continue;
                const NavNode &gn = g.nodes[(size_t)goal];
                EXPECT_GE(from.cost[(size_t)goal], 0) << "cell (" << gn.col << ", " << gn.row << ") from the start at ("
                                                      << sn.col << ", " << sn.row << ")";
                NavSearch back;
                nav_search(g, goal, back, nullptr);
                EXPECT_GE(back.cost[(size_t)s], 0) << "back from cell (" << gn.col << ", " << gn.row << ")";
            }
        }
    }
}

TEST(MapCheck, EveryCharactersGraphIsTheSameReplayedAsTracedAfresh)
{
    SCOPED_TRACE(mapPath());
    sim_setup(normals(1));
    GameWorld *w = sim_world();
    for (const Character &c : characters(w))
        for (int32_t frame_ms : {16, 70}) {
            SCOPED_TRACE(std::string(character_names[c.who->player]) + ", " + std::to_string(frame_ms) + " ms frames");
            const WorldLayer &layer = w->layers[c.who->layer];
            NavGraph replayed, traced;
            ASSERT_TRUE(nav_build(replayed, layer, c.hx, c.hy, c.hw, c.hh, frame_ms, true));
            ASSERT_TRUE(nav_build(traced, layer, c.hx, c.hy, c.hw, c.hh, frame_ms, false));
            EXPECT_EQ(navDifference(replayed, traced), "");
        }
}

TEST(MapCheck, FourNormalComputersFinishAMatchInEverySeed)
{
    SCOPED_TRACE(mapPath());
    for (uint32_t seed = 1; seed <= 8; seed++) {
        SimResult r;
        ASSERT_TRUE(sim_match(normals(seed), r));
        EXPECT_FALSE(r.timed_out) << "seed " << seed;
        // A match ends with a winner, or with the last two (or more) knocked
        // out in the same frame by crossing throws: then no one outlived them.
        int64_t longest = 0;
        for (int32_t p = 0; p < 4; p++)
            longest = std::max(longest, r.alive_ms[p]);
        int32_t last = 0;
        for (int32_t p = 0; p < 4; p++)
            last += r.alive_ms[p] == longest;
        EXPECT_TRUE(r.winner >= 0 || last >= 2) << "seed " << seed << ": no winner, and " << last
                                                << " player(s) lived longest (" << longest << " ms)";
    }
}
