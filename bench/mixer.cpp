/*
 * bench/mixer.cpp - CPU time of the engine's mixer against SDL_mixer 1.2.
 *
 * Both mix 60 seconds of output (2584 buffers of 1024 stereo frames at
 * 44100 Hz) from 16 busy channels of the same decoded sounds, into memory:
 * no audio device is involved. To get SDL_mixer's fill callback without a
 * device, this program defines SDL_OpenAudio itself: SDL_mixer (and the
 * engine's platform layer) hand their callback to it and believe the device
 * open; the benchmark then calls each callback directly.
 *
 * Scenarios: 8 stereo music channels plus 8 mono effect channels (how the
 * game sounds: its effects are mono), and 16 stereo channels. SDL_mixer
 * needs its chunks in the device format, so it gets the mono sound widened
 * to stereo. Channels that end are restarted between buffers (the engine)
 * or loop (SDL_mixer), so all 16 are busy all the time. The sums are loud
 * enough to keep the engine's compressor working. Each side runs five times,
 * alternating; the best time of each is compared.
 *
 * Usage: bench_mixer [fixture directory] (default: tests/fixtures/audio of
 * the source tree).
 */
#include "engine.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Captured {
    void (*callback)(void *, Uint8 *, int) = nullptr;
    void *user = nullptr;
};
Captured g_opened[2];
int g_open_count = 0;

const int kFrames = 1024;
const int kBuffers = 60 * 44100 / kFrames + 1;

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

struct Scenario {
    const char *name;
    int mono_channels; // the rest are stereo
};

uint64_t g_sink = 0; // keeps the output observable

double runEngine(const Scenario &sc, Sound *music, Sound *effect)
{
    tv_sound_stop_all();
    std::vector<int32_t> keys(16, -1);
    std::vector<int16_t> out(2 * kFrames);
    double t0 = cpuSeconds();
    for (int b = 0; b < kBuffers; b++) {
        for (int c = 0; c < 16; c++)
            if (tv_sound_playback_status(keys[c]) < 0)
                keys[c] = tv_sound_play(c < sc.mono_channels ? effect : music, -1, 100, 100, 0);
        g_opened[0].callback(g_opened[0].user, (Uint8 *)out.data(), 4 * kFrames);
        g_sink += (uint16_t)out[b % (2 * kFrames)];
    }
    return cpuSeconds() - t0;
}

double runSdlMixer(const Scenario &sc, Mix_Chunk *music, Mix_Chunk *effect)
{
    Mix_HaltChannel(-1);
    for (int c = 0; c < 16; c++)
        Mix_PlayChannel(c, c < sc.mono_channels ? effect : music, -1);
    std::vector<int16_t> out(2 * kFrames);
    double t0 = cpuSeconds();
    for (int b = 0; b < kBuffers; b++) {
        g_opened[1].callback(g_opened[1].user, (Uint8 *)out.data(), 4 * kFrames);
        g_sink += (uint16_t)out[b % (2 * kFrames)];
    }
    return cpuSeconds() - t0;
}

} // namespace

/* Stands in for SDL's device: records the fill callback and accepts the format. */
extern "C" int SDL_OpenAudio(SDL_AudioSpec *desired, SDL_AudioSpec *obtained)
{
    if (g_open_count >= 2)
        return -1;
    g_opened[g_open_count].callback = desired->callback;
    g_opened[g_open_count].user = desired->userdata;
    g_open_count++;
    if (obtained) {
        *obtained = *desired;
        obtained->silence = 0;
        obtained->size = (Uint32)desired->samples * desired->channels * 2;
    }
    return 0;
}

extern "C" void SDL_CloseAudio(void) {}

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : TV_AUDIO_FIXTURES;
    /* No window is involved: started without a display, the engine brings up
     * no video or event machinery that could disturb SDL_mixer's side (with
     * a display, SDL_mixer's channels stayed silent here). */
    unsetenv("DISPLAY");
    char tmpl[] = "/tmp/tv_bench_XXXXXX";
    if (mkdtemp(tmpl))
        setenv("HOME", tmpl, 1);
    if (!tv_init_partial("rbbench") || g_open_count != 1) {
        fprintf(stderr, "bench_mixer: engine start-up failed\n");
        return 1;
    }
    if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, kFrames) < 0 || g_open_count != 2) {
        fprintf(stderr, "bench_mixer: SDL_mixer start-up failed: %s\n", Mix_GetError());
        return 1;
    }
    Mix_AllocateChannels(16);
    Mix_Volume(-1, 100);

    Sound *music = tv_sound_streamed_load((dir + "/music.ogg").c_str(), 0, 2);
    Sound *effect = tv_sound_streamed_load((dir + "/tone_mono.ogg").c_str(), 0, 1);
    if (!music || !effect) {
        fprintf(stderr, "bench_mixer: cannot load the sounds from %s\n", dir.c_str());
        return 1;
    }
    // The same decoded samples for SDL_mixer; the mono effect widened to stereo.
    std::vector<int16_t> wide(2 * (effect->pcm_length / 2));
    for (size_t i = 0; i < wide.size() / 2; i++)
        wide[2 * i] = wide[2 * i + 1] = effect->pcm[i];
    Mix_Chunk *mix_music = Mix_QuickLoad_RAW((Uint8 *)music->pcm, (Uint32)music->pcm_length);
    Mix_Chunk *mix_effect = Mix_QuickLoad_RAW((Uint8 *)wide.data(), (Uint32)(wide.size() * 2));
    if (!mix_music || !mix_effect) {
        fprintf(stderr, "bench_mixer: SDL_mixer refused the chunks: %s\n", Mix_GetError());
        return 1;
    }

    const Scenario scenarios[] = {{"8 stereo + 8 mono channels", 8}, {"16 stereo channels", 0}};
    printf("mixer: CPU time to mix 60 s of 16 busy channels into memory (best of 5)\n");
    for (const Scenario &sc : scenarios) {
        double engine = 1e9, sdl = 1e9;
        for (int round = 0; round < 5; round++) {
            engine = std::min(engine, runEngine(sc, music, effect));
            sdl = std::min(sdl, runSdlMixer(sc, mix_music, mix_effect));
        }
        printf("  %-28s engine %7.1f ms   SDL_mixer %7.1f ms   ratio %.2fx (target <= 1.0x)\n", sc.name,
               engine * 1e3, sdl * 1e3, engine / sdl);
        printf("  %-28s (engine compressor gain at the end: %d)\n", "", (int)tv_engine->mixer.gain);
    }
    printf("  (checksum %llu)\n", (unsigned long long)g_sink);
    tv_sound_stop_all();
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
    return 0;
}
