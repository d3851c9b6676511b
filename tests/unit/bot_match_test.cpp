// Computer players in whole matches on the game's own back yard, run by the
// simulator's runner (the game's world step, a fixed frame time, seeded
// randomness): matches end with a winner, every computer pulls, throws and
// hits, none stays stuck while plants are ripe, the levels are ordered,
// the same seed plays the same match, thinking changes nothing in the world
// but the computers' own buttons, and the graph reaches every plant from
// every start place for every character.
#include "../helpers/test_sim.h"
#include "match.h"
#include "nav.h"
#include "runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new SimMapEnv);

SimConfig config(uint32_t seed, std::vector<int32_t> levels)
{
    SimConfig c;
    c.players = (int32_t)levels.size();
    for (size_t p = 0; p < levels.size(); p++)
        c.levels[p] = levels[p];
    c.seed = seed;
    c.max_seconds = 600;
    return c;
}

} // namespace

TEST(BotMatch, FourComputersFinishAMatchAndEachPullsThrowsAndHits)
{
    const std::vector<std::vector<int32_t>> tables = {
        {BOT_NORMAL, BOT_NORMAL, BOT_NORMAL, BOT_NORMAL},
        {BOT_HARD, BOT_EASY, BOT_NORMAL, BOT_HARD},
        {BOT_EASY, BOT_EASY, BOT_EASY, BOT_EASY},
        {BOT_HARD, BOT_HARD, BOT_HARD, BOT_HARD},
    };
    int32_t pulls[4] = {0, 0, 0, 0}, throws[4] = {0, 0, 0, 0}, hits[4] = {0, 0, 0, 0};
    uint32_t seed = 11;
    for (const auto &levels : tables) {
        for (int32_t k = 0; k < 2; k++, seed++) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " levels " << levels[0] << levels[1] << levels[2]
                                            << levels[3]);
            SimResult r;
            ASSERT_TRUE(sim_match(config(seed, levels), r));
            EXPECT_FALSE(r.timed_out);
            EXPECT_GE(r.winner, 0);
            EXPECT_LT(r.length_ms, 8 * 60 * 1000) << "within eight game minutes";
            for (int32_t p = 0; p < 4; p++) {
                pulls[p] += r.pulls[p];
                throws[p] += r.throws[p];
                hits[p] += r.hits[p];
                /* never stuck: a few seconds at most in one spot with nothing to do while a plant is ripe */
                EXPECT_LT(r.stuck_ms[p], 4000) << "player " << p;
            }
        }
    }
    for (int32_t p = 0; p < 4; p++) {
        EXPECT_GT(pulls[p], 0) << "player " << p;
        EXPECT_GT(throws[p], 0) << "player " << p;
        EXPECT_GT(hits[p], 0) << "player " << p;
    }
}

TEST(BotMatch, HardBeatsRandomButtonsAndEasyLosesToHard)
{
    const struct {
        int32_t a, b;    /* levels of players 0 and 1 */
        int32_t a_wins;  /* at least, of 10 */
    } cases[] = {
        {BOT_HARD, SIM_RANDOM, 9},
        {SIM_RANDOM, BOT_HARD, 0},
        {BOT_HARD, BOT_EASY, 7},
        {BOT_EASY, BOT_HARD, 0},
    };
    for (auto c : cases) {
        int32_t a = 0, b = 0;
        for (uint32_t seed = 1; seed <= 10; seed++) {
            SimResult r;
            ASSERT_TRUE(sim_match(config(seed, {c.a, c.b}), r));
            a += r.winner == 0;
            b += r.winner == 1;
        }
        SCOPED_TRACE(testing::Message() << "levels " << c.a << " v " << c.b << ": " << a << " to " << b);
        if (c.a_wins > 0)
            EXPECT_GE(a, c.a_wins);
        else
            EXPECT_GE(b, 7) << "the stronger side, second";
    }
}

TEST(BotMatch, TheSameSeedPlaysTheSameMatch)
{
    for (uint32_t seed : {5u, 6u}) {
        SimResult r1, r2;
        ASSERT_TRUE(sim_match(config(seed, {BOT_EASY, BOT_NORMAL, BOT_HARD, BOT_NORMAL}), r1));
        ASSERT_TRUE(sim_match(config(seed, {BOT_EASY, BOT_NORMAL, BOT_HARD, BOT_NORMAL}), r2));
        EXPECT_EQ(r1.winner, r2.winner);
        EXPECT_EQ(r1.length_ms, r2.length_ms);
        EXPECT_EQ(0, memcmp(r1.place, r2.place, sizeof r1.place));
        EXPECT_EQ(0, memcmp(r1.pulls, r2.pulls, sizeof r1.pulls));
        EXPECT_EQ(0, memcmp(r1.hits, r2.hits, sizeof r1.hits));
    }
}

TEST(BotMatch, ThinkingChangesNothingButTheComputersOwnButtons)
{
    /* Player 0 is a person (nobody presses anything for it), 1-3 computers. */
    SimConfig c = config(3, {SIM_RANDOM, BOT_EASY, BOT_NORMAL, BOT_HARD});
    sim_setup(c);
    GameWorld *w = sim_world();
    BotTeam *t = sim_team();
    ASSERT_EQ(bot_team_count(t), 3);
    player_input[0].left = 1;
    player_input[0].action = 1;
    std::vector<WorldObject> objects;
    std::vector<PlantData> plants;
    int32_t thrown = 0;
    for (int32_t f = 0; f < 4000; f++) {
        for (int32_t i = 0; i < w->object_count; i++)
            thrown += w->objects[i].logic == plant_logic && ((const PlantData *)w->objects[i].priv)->state == PLANT_FLYING;
        objects.assign(w->objects, w->objects + w->object_count);
        plants.clear();
        for (const WorldObject &o : objects)
            if (o.logic == plant_logic)
                plants.push_back(*(const PlantData *)o.priv);
        PlayerSlot slots[4];
        memcpy(slots, w->slots, sizeof slots);
        bot_team_think(t, w);
        ASSERT_EQ(0, memcmp(objects.data(), w->objects, objects.size() * sizeof(WorldObject))) << "frame " << f;
        ASSERT_EQ(0, memcmp(slots, w->slots, sizeof slots)) << "frame " << f;
        size_t k = 0;
        for (const WorldObject &o : objects) {
            if (o.logic == plant_logic) {
                ASSERT_EQ(0, memcmp(&plants[k++], o.priv, sizeof(PlantData))) << "frame " << f;
            }
        }
        ASSERT_EQ(player_input[0].left.load(), 1);
        ASSERT_EQ(player_input[0].action.load(), f == 0 ? 1 : 0); /* taken by the step, never set again */
        sim_step();
    }
    EXPECT_GT(thrown, 0) << "the frames looked at include flights";
}

TEST(BotMatch, EveryPlantIsReachableFromEveryStartPlaceForEveryCharacter)
{
    sim_setup(config(1, {BOT_NORMAL, BOT_NORMAL, BOT_NORMAL, BOT_NORMAL}));
    GameWorld *w = sim_world();
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &who = w->objects[i];
        if (who.logic != player_logic)
            continue;
        SCOPED_TRACE(character_names[who.player]);
        int32_t hx, hy, hw, hh;
        tv_sprite_hitbox(who.sprite, &hx, &hy, &hw, &hh);
        NavGraph g;
        ASSERT_TRUE(nav_build(g, w->layers[who.layer], hx, hy, hw, hh));
        /* the floor under each start place, and the cell of each plant */
        std::vector<int32_t> starts, plants;
        for (int32_t j = 0; j < w->object_count; j++) {
            const WorldObject &o = w->objects[j];
            int32_t x, y, ww, h;
            object_hitbox(&o, &x, &y, &ww, &h);
            if (o.logic == player_logic) {
                starts.push_back(nav_node_below(g, x + ww / 2, y + h - 1, w->layers[who.layer].height));
            } else if (o.logic == plant_logic) {
                plants.push_back(nav_plant_node(g, o)); /* where the computers pull it from */
            }
        }
        for (int32_t s : starts) {
            ASSERT_GE(s, 0);
            NavSearch from;
            nav_search(g, s, from, nullptr);
            for (size_t k = 0; k < plants.size(); k++) {
                ASSERT_GE(plants[k], 0) << "plant " << k;
                EXPECT_GE(from.cost[(size_t)plants[k]], 0) << "plant " << k << " from node " << s;
                /* and back: no plant is a trap */
                NavSearch back;
                nav_search(g, plants[k], back, nullptr);
                EXPECT_GE(back.cost[(size_t)s], 0) << "back from plant " << k;
            }
        }
    }
}
