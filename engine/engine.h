/*
 * engine.h - the engine's single global record and what every module shares.
 *
 * EngineState is created once by tv_init_partial and never freed. Each
 * module owns one section of it, declared in the module's own header; a
 * module touches other sections only through their functions, except the
 * graphics modules, which read the render state (sx, sy, offset, tint)
 * directly.
 */
#ifndef TV_ENGINE_H
#define TV_ENGINE_H

#include "torvid.h"
#include "fs.h"
#include "input.h"
#include "mixer.h"
#include "sock.h"
#include "tilesheet.h"
#include "util.h"
#include "video.h"

/* The frame clock and the platform description. */
struct CoreState {
    int32_t frames_this_second;
    int32_t fps;
    int32_t current_second;
    uint32_t last_frame_ticks;
    uint32_t prev_frame_ticks;
    TV_PLATFORM platform;
};

struct EngineState {
    CoreState core;
    VideoState video;
    TilesheetCache tilesheets;
    InputState input;
    int32_t sine[3600]; /* 16.16 sine per tenth of a degree */
    MixerState mixer;
    FsState fs;
    SockState sock;
};

/* The one engine state; null before tv_init_partial. */
extern EngineState *tv_engine;

/* Flags of this build. */
#ifdef _WIN32
#define TV_BUILD_FLAGS (TV_PLATFORM_BASE | TV_PLATFORM_WINDOWS)
#else
#define TV_BUILD_FLAGS (TV_PLATFORM_BASE | TV_PLATFORM_LINUX)
#endif

#endif
