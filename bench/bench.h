/*
 * bench.h - what the benchmarks that open a window share: CPU time, and a
 * private HOME with silent audio for the engine's window.
 */
#pragma once

#include "torvid.h"

#include <cstdlib>
#include <ctime>
#include <string>

/* Seconds of CPU time the process has used. */
inline double cpuSeconds() { return (double)std::clock() / CLOCKS_PER_SEC; }

/* A fresh temporary HOME for the engine's settings (removed at the end of its
 * scope) and audio on SDL's dummy driver, so a run leaves nothing behind. */
struct BenchHome {
    char dir[32] = "/tmp/rbbench-XXXXXX";
    bool ok;
    BenchHome() : ok(mkdtemp(dir) != nullptr)
    {
        if (ok) {
            setenv("HOME", dir, 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
        }
    }
    ~BenchHome()
    {
        if (ok)
            std::system((std::string("rm -rf ") + dir).c_str());
    }
};

/* The benchmarks' 640 x 480 window. */
inline bool benchWindowOpen() { return tv_init_custom("rbbench", 640, 480, 0, "rbtest", nullptr) != nullptr; }
