// The mixer under two threads: a stand-in audio thread mixes buffers without
// pause while the main thread plays, stops, changes volumes, loads and unloads
// sounds of every kind. Run under ThreadSanitizer (make test-tsan) this must
// report no data race; under AddressSanitizer, no use after free.
#include "sound_test_util.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

int32_t sineFill(void *buffer, int32_t bytes, int32_t position, void *)
{
    int16_t *out = (int16_t *)buffer;
    for (int32_t i = 0; i < bytes / 2; i++) {
        uint32_t k = (uint32_t)(position / 2 + i); /* the position keeps growing while the sound loops */
        out[i] = (int16_t)((int32_t)((k * 97u) % 16000u) - 8000);
    }
    return position < 200000 ? bytes : bytes / 3;
}

} // namespace

TEST(ThreadMixer, PlayAndStopWhileMixing)
{
    startEngine("no-such-driver");
    std::atomic<bool> done{false};
    std::atomic<int32_t> buffers{0};
    std::thread audio([&] {
        std::vector<int16_t> out(2 * 1024);
        while (!done.load()) {
            mixerMix(nullptr, out.data(), 4096);
            buffers++;
            // A device thread waits between buffers; without a pause this one
            // would take the mixer lock back at once and starve the main thread.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    Sound *decoded = tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1);
    Sound *streamed = tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 1, 2);
    Sound *module = tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 1, 2);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(streamed, nullptr);
    ASSERT_NE(module, nullptr);

    uint32_t rng = 1;
    auto next = [&rng](uint32_t n) {
        rng = rng * 1664525 + 1013904223;
        return (rng >> 8) % n;
    };
    std::vector<int32_t> keys;
    int32_t shared = 0;
    for (int i = 0; i < 2000; i++) {
        switch (next(10)) {
        case 0:
        case 1: {
            Sound *cb = tv_sound_callback_load(sineFill, nullptr, 1 + (int32_t)next(2));
            keys.push_back(tv_sound_play(cb, -1, 100, 60, 0));
            tv_sound_unload(cb); // while it plays
            break;
        }
        case 2:
            keys.push_back(tv_sound_play(decoded, -1, 128, 128, 0));
            break;
        case 3:
            keys.push_back(tv_sound_play(next(4) ? streamed : module, -1, 90, 90, 0));
            break;
        case 4: {
            // A decoded sound unloaded while two playbacks share it. Decoding
            // is slow under the sanitizers: a fresh sound every 25th time,
            // the long-lived one otherwise.
            if (shared++ % 25 != 0) {
                keys.push_back(tv_sound_play(decoded, -1, 50, 50, 0));
                break;
            }
            Sound *s = tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1);
            EXPECT_NE(s, nullptr);
            keys.push_back(tv_sound_play(s, -1, 50, 50, 0));
            keys.push_back(tv_sound_play(s, -1, 50, 50, 0));
            tv_sound_unload(s);
            break;
        }
        case 5:
        case 6:
            if (!keys.empty())
                tv_sound_stop(keys[next((uint32_t)keys.size())]);
            break;
        case 7:
            if (!keys.empty())
                tv_sound_playback_volume_set(keys[next((uint32_t)keys.size())], 70, 140);
            break;
        case 8:
            if (!keys.empty())
                (void)tv_sound_playback_status(keys.back());
            tv_sound_master_volume((int32_t)next(160));
            break;
        case 9:
            if (next(2))
                tv_sound_compression_disable();
            else
                tv_sound_compression_enable();
            if (next(20) == 0)
                tv_sound_stop_all();
            break;
        }
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    // Let the audio thread finish some playbacks on its own too.
    int32_t seen = buffers.load();
    while (buffers.load() < seen + 50)
        std::this_thread::yield();
    tv_sound_stop_all();
    done = true;
    audio.join();
    for (const SoundChannel &c : tv_engine->mixer.channels)
        EXPECT_EQ(c.key.load(), -1);
    tv_sound_unload(decoded);
    tv_sound_unload(streamed);
    tv_sound_unload(module);
}
