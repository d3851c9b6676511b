/*
 * test_engine_env.h - a GoogleTest environment that starts the engine
 * without a window before a test program's first test, for tests that use
 * the engine's records but draw nothing:
 *
 *     const auto *g_env = ::testing::AddGlobalTestEnvironment(new TestEngineEnv);
 */
#ifndef TV_TEST_ENGINE_ENV_H
#define TV_TEST_ENGINE_ENV_H

#include "test_engine.h"

#include <gtest/gtest.h>

class TestEngineEnv : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_NE(test_engine(), nullptr); }
};

#endif
