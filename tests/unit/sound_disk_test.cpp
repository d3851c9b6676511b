// End to end through SDL's disk audio driver: the engine opens the device at
// start-up, SDL's own audio thread runs the mixer, and the raw file SDL writes
// (16-bit little-endian, interleaved stereo, 44100 Hz as asked) holds a played
// sound bit for bit. Also: an application fill callback replaces the mixer
// and null puts the mixer back.
#include "sound_test_util.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<int32_t> g_marker_calls{0};

// Fills every frame with the marker (1111, -2222).
void markerFill(void *, int16_t *buffer, int32_t bytes)
{
    for (int32_t i = 0; i + 1 < bytes / 2; i += 2) {
        buffer[i] = 1111;
        buffer[i + 1] = -2222;
    }
    g_marker_calls++;
}

template <typename Pred> bool waitFor(Pred done, int ms)
{
    for (int t = 0; t < ms && !done(); t += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t> &raw)
{
    std::vector<int16_t> s(raw.size() / 2);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = (int16_t)(raw[2 * i] | raw[2 * i + 1] << 8); // little-endian on disk
    return s;
}

} // namespace

TEST(SoundDisk, PlayedSoundReachesTheDevice)
{
    std::string out = tempDir() + "/out.raw";
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "3", 1); // 3 ms per 23 ms buffer: about 7x real time
    std::string err = startEngine("disk");
    EXPECT_EQ(err.find("Unable to open audio"), std::string::npos) << err;
    ASSERT_EQ(tv_engine->mixer.device_open, 1);

    // An application callback owns the device until null gives it back.
    tv_sound_mix_callback_set(markerFill);
    ASSERT_TRUE(waitFor([] { return g_marker_calls >= 4; }, 5000));
    tv_sound_mix_callback_set(nullptr);
    int32_t calls = g_marker_calls;

    Sound *s = tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 0, 2);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> pcm = pcmOf(s);
    int32_t key = tv_sound_play(s, -1, 128, 128, 0);
    ASSERT_GE(key, 0);
    ASSERT_TRUE(waitFor([&] { return tv_sound_playback_status(key) == -1; }, 5000));
    EXPECT_LE(g_marker_calls - calls, 1); // at most one buffer was already under way

    // The file is written through a buffered stream: wait until the sound and
    // some silence after it are on disk.
    std::vector<int16_t> disk;
    auto tone_at = [&]() -> size_t {
        auto it = std::search(disk.begin(), disk.end(), pcm.begin(), pcm.begin() + 64);
        return it == disk.end() ? std::string::npos : (size_t)(it - disk.begin());
    };
    ASSERT_TRUE(waitFor([&] {
        disk = samplesOf(readAll(out));
        size_t at = tone_at();
        return at != std::string::npos && disk.size() >= at + pcm.size() + 4096;
    }, 5000));
    tpw_sound_pause(1);

    // Marker frames, then the mixer's output: silence, the sound bit for bit
    // at the same rate and channel order, silence.
    size_t at = tone_at();
    ASSERT_EQ(at % 2, 0u);
    auto marker = std::find(disk.begin(), disk.end(), (int16_t)1111);
    ASSERT_NE(marker, disk.end());
    size_t mk = marker - disk.begin();
    EXPECT_LT(mk, at);
    for (size_t i = mk; i < mk + 2048; i += 2)
        ASSERT_TRUE(disk[i] == 1111 && disk[i + 1] == -2222) << i;
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), disk.begin() + at));
    EXPECT_TRUE(std::all_of(disk.begin() + at + pcm.size(), disk.begin() + at + pcm.size() + 4096,
                            [](int16_t v) { return v == 0; }));
    size_t last_marker = disk.rend() - std::find(disk.rbegin(), disk.rend(), (int16_t)-2222);
    EXPECT_TRUE(std::all_of(disk.begin() + last_marker, disk.begin() + at, [](int16_t v) { return v == 0; }));
    tv_sound_unload(s);
}
