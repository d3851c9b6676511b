// A computer's mind in small worlds built in code and moved by the real
// world step: taking over a character in the middle of a match.
#include "../helpers/test_engine.h"
#include "../helpers/test_world.h"
#include "bot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testworld;

namespace {

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(test_engine(), nullptr); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

class BotMind : public testing::Test {
protected:
    void SetUp() override
    {
        install_fakes();
        frame_ms() = 16;
        now_ms() = 100000;
        srand(1);
    }
};

/* A floor of 26 cells with a wall at each end. */
const std::vector<std::string> kFloor = {
    "##########################",
    "#........................#",
    "#........................#",
    "#........................#",
    "#........................#",
    "#........................#",
    "##########################",
};

} // namespace

TEST_F(BotMind, AComputerTakesOverACharacterMidMatchWhereItIs)
{
    /* Player 1 left with left held; after three seconds a computer plays it. */
    for (bool team_started : {false, true}) {
        SCOPED_TRACE(team_started ? "a team already thinking for player 0" : "no computers until then");
        TestWorld t(kFloor);
        t.player(0, 20, 4);
        const int32_t gone = t.player(1, 12, 4);
        const int32_t plants[2] = {t.plant(3, 5), t.plant(23, 5)}; /* one near each */
        t.begin();
        for (int32_t p : plants)
            t.plant_data(p).timer = now_ms() + 3600000; /* seeds until they are made ripe below */
        BotTeam *team = bot_team_new();
        if (team_started) {
            ASSERT_TRUE(bot_team_add(team, 0, BOT_EASY, 5));
            bot_team_start(team, &t.w);
        }
        player_input[1].left = 1;
        for (int32_t f = 0; f < 3 * 62; f++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        t.obj(gone).health = 260; /* as the match left it */
        const int32_t x = t.obj(gone).x;
        EXPECT_LT(x, 12 * kTile * 1000) << "it walked left while its player held the key";
        ASSERT_TRUE(bot_team_take_over(team, &t.w, 1, BOT_HARD, 9));
        EXPECT_FALSE(bot_team_take_over(team, &t.w, 1, BOT_HARD, 9)) << "already a computer";
        EXPECT_EQ(player_input[1].left.load(), 0) << "the key the person held is let go";
        EXPECT_EQ(t.obj(gone).x, x);
        EXPECT_EQ(t.obj(gone).health, 260);
        for (int32_t p : plants)
            t.ripen(p);
        for (int32_t f = 0; f < 10 * 62 && !t.w.slots[1].held; f++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        EXPECT_NE(t.w.slots[1].held, nullptr) << "the computer went for a ripe plant and pulled it";
        bot_team_free(team);
    }
}
