// Computers in seeded whole matches on the back yard, through the
// simulator's runner: they finish matches at any frame time a slow machine
// may step with, keep fighting at quarter-second frames, and the levels
// mean what they say to someone new to the game (the simulator's newcomer
// model) and to someone who does nothing.
#include "../helpers/test_sim.h"
#include "runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new SimMapEnv);

SimConfig config(uint32_t seed, std::vector<int32_t> levels, int32_t frame_ms = 16)
{
    SimConfig c;
    c.players = (int32_t)levels.size();
    for (size_t p = 0; p < levels.size(); p++)
        c.levels[p] = levels[p];
    c.seed = seed;
    c.frame_ms = frame_ms;
    c.max_seconds = 900;
    c.quiet = true;
    return c;
}

} // namespace

TEST(BotSim, FourComputersFinishAMatchAtEveryFrameTimeOfASlowMachine)
{
    /* A frame of 70 ms makes every jump lower (one pit of the back yard
     * cannot be left); of 100 ms a walk moves 40 px and a throw 60 px a frame.
     * At 250 ms throws hit from a few spacings only and matches last about
     * four times as long in game seconds (median near ten minutes), so
     * those get an hour of game time (14400 frames, a quarter of the frames
     * 900 s take at 16 ms). */
    for (int32_t frame : {16, 33, 50, 70, 100, 250}) {
        for (uint32_t seed : {3u, 4u}) {
            SCOPED_TRACE(testing::Message() << frame << " ms frames, seed " << seed);
            SimConfig c = config(seed, {BOT_NORMAL, BOT_HARD, BOT_EASY, BOT_NORMAL}, frame);
            if (frame >= 250)
                c.max_seconds = 3600;
            SimResult r;
            ASSERT_TRUE(sim_match(c, r));
            EXPECT_FALSE(r.timed_out);
            EXPECT_GE(r.winner, 0);
        }
    }
}

TEST(BotSim, FourComputersKeepFightingAtQuarterSecondFrames)
{
    /* At 250 ms a walk moves 100 px and a throw 150 px a frame, and one pit
     * of the back yard cannot be left: nobody but one who starts down
     * there goes without pulling, and throws keep landing until someone wins. */
    for (uint32_t seed : {3u, 4u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        SimResult r;
        ASSERT_TRUE(sim_match(config(seed, {BOT_NORMAL, BOT_HARD, BOT_EASY, BOT_NORMAL}, 250), r));
        int32_t idle = 0, hits = 0;
        for (int32_t p = 0; p < 4; p++) {
            idle += r.pulls[p] == 0;
            hits += r.hits[p];
        }
        EXPECT_LE(idle, 1);
        /* a match that ends with a winner fought to its end; one that runs
         * to the time limit must still see throws land */
        EXPECT_TRUE(r.winner >= 0 || hits >= 25) << hits << " hits in " << r.length_ms / 1000 << " s, no winner";
    }
}

TEST(BotSim, MostMatchesOfFourComputersEndAtQuarterSecondFrames)
{
    /* There throws hit only from a few spacings: a computer that holds on
     * for a throw that hits, instead of throwing anyway, wears the others
     * down faster than eating its favourites heals them. */
    int32_t ended = 0;
    for (uint32_t seed = 1; seed <= 10; seed++) {
        SimResult r;
        ASSERT_TRUE(sim_match(config(seed, {BOT_NORMAL, BOT_HARD, BOT_EASY, BOT_NORMAL}, 250), r));
        ended += r.winner >= 0;
    }
    EXPECT_GE(ended, 7) << ended << " of 10 matches ended with a winner";
}

TEST(BotSim, EasyIsForNewcomersAndHardIsNot)
{
    /* The newcomer model (slow, never dodges, throws when level with
     * someone) against one computer, on either side; an idle player's
     * time alive against one Easy. */
    const int32_t n = 12;
    int32_t newcomer_easy = 0, newcomer_hard = 0;
    std::vector<int64_t> idle_alive;
    for (int32_t k = 0; k < n; k++) {
        const uint32_t seed = 100u + (uint32_t)k;
        const bool first = k % 2 == 0;
        SimResult r;
        ASSERT_TRUE(sim_match(config(seed, first ? std::vector<int32_t>{SIM_NEWCOMER, BOT_EASY}
                                                 : std::vector<int32_t>{BOT_EASY, SIM_NEWCOMER}),
                              r));
        newcomer_easy += r.winner == (first ? 0 : 1);
        ASSERT_TRUE(sim_match(config(seed, first ? std::vector<int32_t>{SIM_NEWCOMER, BOT_HARD}
                                                 : std::vector<int32_t>{BOT_HARD, SIM_NEWCOMER}),
                              r));
        newcomer_hard += r.winner == (first ? 0 : 1);
        ASSERT_TRUE(sim_match(config(seed, {SIM_IDLE, BOT_EASY}), r));
        idle_alive.push_back(r.alive_ms[0]);
    }
    EXPECT_GE(newcomer_easy * 10, n * 4) << "a newcomer beats Easy in at least 40%: " << newcomer_easy << " of " << n;
    EXPECT_LE(newcomer_hard * 10, n * 1) << "and Hard in at most 10%: " << newcomer_hard << " of " << n;
    std::sort(idle_alive.begin(), idle_alive.end());
    EXPECT_GE(idle_alive[idle_alive.size() / 2], 75000) << "an idle player lasts a while against Easy";
}

TEST(BotSim, EachLevelBeatsTheOneBelowOneOnOne)
{
    const struct {
        int32_t strong, weak;
    } pairs[] = {{BOT_HARD, BOT_NORMAL}, {BOT_NORMAL, BOT_EASY}};
    for (auto pr : pairs) {
        int32_t strong = 0, n = 0;
        for (uint32_t seed = 1; seed <= 10; seed++, n++) {
            const bool first = seed % 2 == 0;
            SimResult r;
            ASSERT_TRUE(sim_match(config(seed, first ? std::vector<int32_t>{pr.strong, pr.weak}
                                                     : std::vector<int32_t>{pr.weak, pr.strong}),
                                  r));
            strong += r.winner == (first ? 0 : 1);
        }
        EXPECT_GE(strong, 7) << bot_level_names[pr.strong] << " against " << bot_level_names[pr.weak];
    }
}
