/*
 * test_sim.h - the test environment of tests that play whole matches through
 * the simulator's runner: the engine started once for the process, then a
 * map loaded into the runner (the game's own map unless another is named).
 *
 * Needs: the engine library and tools/sim/runner.cpp linked in.
 * Use: const auto *g_env = ::testing::AddGlobalTestEnvironment(new SimMapEnv);
 */
#ifndef TV_TEST_SIM_H
#define TV_TEST_SIM_H

#include "test_engine.h"
#include "runner.h"

#include <gtest/gtest.h>

class SimMapEnv : public ::testing::Environment {
public:
    /* map: the .tvmz file to load, or nullptr for the back yard. */
    explicit SimMapEnv(const char *map = nullptr) : map_(map) {}
    void SetUp() override
    {
        ASSERT_NE(test_engine(), nullptr);
        ASSERT_TRUE(sim_load(false, map_)) << (map_ ? map_ : "the back yard");
    }

private:
    const char *map_;
};

#endif
