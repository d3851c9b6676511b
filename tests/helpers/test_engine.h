/*
 * test_engine.h - starts the engine once per test process, the way a test
 * wants it: a private HOME in a temporary directory (removed at exit), the
 * dummy audio driver, and a window only when asked for.
 *
 * Needs: the engine library; a display for test_engine_window (tests named
 * gl_* run under tests/xrun). Limits: one engine per process - a test that
 * needs another start-up runs it in a death-test child.
 */
#ifndef TV_TEST_ENGINE_H
#define TV_TEST_ENGINE_H

#include "engine.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include "test_os.h"

inline std::string &test_engine_home()
{
    static std::string home;
    return home;
}

/* Private HOME (APPDATA on Windows) and dummy audio; call before the engine starts. */
inline void test_engine_env(void)
{
    if (!test_engine_home().empty())
        return;
    char tmpl[] = "/tmp/tvtest-XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    test_engine_home() = tmpl;
    setenv("HOME", tmpl, 1);
    setenv("APPDATA", tmpl, 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static pid_t owner = getpid();
    atexit([] {
        /* A forked death-test child exits too; only the creator cleans up. */
        if (getpid() != owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(test_engine_home(), ec);
    });
}

/* The engine without a window (tv_init_partial), started on first use. */
inline EngineState *test_engine(void)
{
    static EngineState *e = [] {
        test_engine_env();
        return tv_init_partial("rbtest");
    }();
    return e;
}

/* The engine with a 640 x 480 window, started on first use. */
inline EngineState *test_engine_window(void)
{
    static EngineState *e = [] {
        test_engine_env();
        return tv_init_custom("Torvid test", 640, 480, 0, "rbtest", nullptr);
    }();
    return e;
}

#endif
