// Fuzz target: the sound loaders on arbitrary bytes. Each input is loaded as
// an Ogg Vorbis sound (mono decoded at load, stereo decoded while playing)
// and as a tracker module (rendered while playing, and at load when the
// module is short), and whatever loads is played and mixed for a few device
// buffers. Checks the loaders' promises: a decoded sound's length matches its
// channel count, and the mixer's output buffer is filled.
#include "engine.h"

#include <libmodplug/modplug.h>

#include <cstdio>
#include <cstdlib>
#include <string>

static std::string g_path;

// Every input allocates and frees whole decoded sounds; a small quarantine
// keeps the fuzzer's memory flat over long runs.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzzsound.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    setenv("HOME", tmpl, 1);
    // No device: the target mixes by itself, with no audio thread beside it.
    setenv("SDL_AUDIODRIVER", "none", 1);
    if (!tv_init_partial("fuzzsound"))
        abort();
    g_path = std::string(tmpl) + "/input";
    return 0;
}

static void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static void playAndMix(Sound *s)
{
    if (!s)
        return;
    int32_t key = tv_sound_play(s, -1, 128, 128, 0);
    int16_t out[2 * 1024];
    for (int b = 0; b < 6; b++) {
        out[2 * 1024 - 1] = 0x5555;
        mixerMix(nullptr, out, sizeof out);
        check(out[2 * 1024 - 1] != 0x5555 || tv_engine->mixer.master_volume.load() != 128);
    }
    tv_sound_stop(key);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *w = fopen(g_path.c_str(), "wb");
    if (!w)
        abort();
    fwrite(data, 1, size, w);
    fclose(w);

    // Vorbis: mono decoded at load, stereo decoded while playing (the two
    // readers).
    Sound *s = tv_sound_streamed_load(g_path.c_str(), 0, 1);
    if (s)
        check(s->pcm && s->pcm_length > 0 && s->pcm_length % 2 == 0);
    playAndMix(s);
    tv_sound_unload(s);
    s = tv_sound_streamed_load(g_path.c_str(), 1, 2);
    check(s != nullptr);
    playAndMix(s);
    tv_sound_unload(s);

    Sound *m = tv_sound_tracked_load(g_path.c_str(), 1, 2);
    if (!m)
        return 0;
    playAndMix(m);
    tv_sound_unload(m);
    // Rendering at load is only tried for short modules: long ones would cost
    // seconds per input (the loader's own limit is minutes).
    ModPlugFile *probe = ModPlug_Load(data, (int)size);
    int32_t ms = probe ? ModPlug_GetLength(probe) : -1;
    if (probe)
        ModPlug_Unload(probe);
    if (ms >= 0 && ms <= 10000) {
        m = tv_sound_tracked_load(g_path.c_str(), 0, 1);
        if (m)
            check(m->pcm_length == ((ms / 1000) * 44100 + 44100) << 1);
        playAndMix(m);
        tv_sound_unload(m);
    }
    return 0;
}
