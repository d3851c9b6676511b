// The mixer, driven buffer by buffer from the test (no audio device is opened):
// sample-exact sums with volumes, the compressor, master volume, channels and
// keys, and sounds released while they play.
#include "sound_test_util.h"

#include <algorithm>
#include <functional>

namespace {

const int32_t F = 1024; // frames per device buffer, as the SDL backend asks

const std::string &startError()
{
    static std::string err = startEngine("no-such-driver");
    return err;
}

// A callback source: deterministic samples indexed by position, a scripted
// byte count per call (after the script: everything asked for), and a record
// of the positions it was called with.
struct Source {
    int32_t amp = 10000;  // samples lie in [-amp, amp]; 0: constant value
    int32_t value = 0;    // the constant when amp is 0
    int32_t seed = 0;
    std::vector<int32_t> script;
    std::vector<int32_t> positions;

    int16_t sample(int32_t index) const
    {
        if (amp == 0)
            return (int16_t)value;
        return (int16_t)((int32_t)(((int64_t)index * 7919 + seed) % (2 * amp + 1)) - amp);
    }
};

int32_t sourceFill(void *buffer, int32_t bytes, int32_t position, void *user)
{
    Source *s = (Source *)user;
    size_t call = s->positions.size();
    s->positions.push_back(position);
    int32_t n = call < s->script.size() ? std::min(s->script[call], bytes) : bytes;
    int16_t *out = (int16_t *)buffer;
    for (int32_t i = 0; i < n / 2; i++)
        out[i] = s->sample(position / 2 + i);
    return n;
}

void resetMixer()
{
    ASSERT_NE(startError().find("libTorvid: Unable to open audio\n"), std::string::npos);
    tv_sound_stop_all();
    tv_sound_master_volume(128);
    tv_sound_compression_disable(); // also returns the compressor's gain to 1
    mixFrames(16);
    tv_sound_compression_enable();
}

// Plays a callback source; the sound record is unloaded at once (the
// playback keeps its own instance).
int32_t playSource(Source &src, int32_t channels, int32_t left, int32_t right)
{
    Sound *s = tv_sound_callback_load(sourceFill, &src, channels);
    EXPECT_NE(s, nullptr);
    int32_t key = tv_sound_play(s, -1, left, right, 0);
    tv_sound_unload(s);
    return key;
}

} // namespace

TEST(SoundMixer, NoDeviceStillStarts)
{
    resetMixer();
    EXPECT_EQ(tv_engine->mixer.device_open, 0);
    EXPECT_NE(tv_engine->mixer.mix_buffer, nullptr);
}

TEST(SoundMixer, TwoChannelsSampleExact)
{
    resetMixer();
    Source mono, stereo;
    mono.amp = 12000, mono.seed = 5;
    stereo.amp = 9000, stereo.seed = 11;
    int32_t km = playSource(mono, 1, 100, 50);
    int32_t ks = playSource(stereo, 2, 128, 200);
    ASSERT_GE(km, 0);
    ASSERT_GE(ks, 0);

    // Second buffer: new volumes apply from the next buffer on.
    struct { int32_t ml, mr, sl, sr; } vol[] = {{100, 50, 128, 200}, {-128, 0, 64, 300}};
    for (int b = 0; b < 2; b++) {
        std::vector<int16_t> out = mixFrames(F);
        for (int32_t j = 0; j < F; j++) {
            int32_t x = mono.sample(b * F + j);
            int32_t l = stereo.sample(2 * (b * F + j)), r = stereo.sample(2 * (b * F + j) + 1);
            ASSERT_EQ(out[2 * j], ((x * vol[b].ml) >> 7) + ((l * vol[b].sl) >> 7)) << "buffer " << b << " frame " << j;
            ASSERT_EQ(out[2 * j + 1], ((x * vol[b].mr) >> 7) + ((r * vol[b].sr) >> 7)) << "buffer " << b << " frame " << j;
        }
        tv_sound_playback_volume_set(km, -128, 0);
        tv_sound_playback_volume_set(ks, 64, 300);
    }
    // Mono sources are asked for 2 bytes a frame, stereo ones for 4.
    EXPECT_EQ(mono.positions, (std::vector<int32_t>{0, 2 * F}));
    EXPECT_EQ(stereo.positions, (std::vector<int32_t>{0, 4 * F}));
}

TEST(SoundMixer, DecodedMonoVorbisWithVolumes)
{
    resetMixer();
    Sound *s = tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> pcm = pcmOf(s);
    ASSERT_GT(pcm.size(), (size_t)F);
    ASSERT_GE(tv_sound_play(s, -1, 100, 50, 0), 0);
    std::vector<int16_t> out = mixFrames(F);
    for (int32_t j = 0; j < F; j++) {
        ASSERT_EQ(out[2 * j], (pcm[j] * 100) >> 7) << j;
        ASSERT_EQ(out[2 * j + 1], (pcm[j] * 50) >> 7) << j;
    }
    tv_sound_stop_all();
    tv_sound_unload(s);
}

TEST(SoundMixer, CompressorClampsAndRecovers)
{
    resetMixer();
    Source a, b;
    a.amp = b.amp = 0;
    a.value = b.value = 32767;
    int32_t ka = playSource(a, 2, 128, 128);
    int32_t kb = playSource(b, 2, 128, 128);

    // Two full-scale channels: peak 65534, gain 256, 32767 * 2 * 128 / 256.
    std::vector<int16_t> out = mixFrames(F);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 32767; }));
    EXPECT_EQ(tv_engine->mixer.gain, 256);

    // Quiet buffers: the gain relaxes 251, 246, 241, ... and the 29th buffer
    // brings it below 128, so that buffer is copied unscaled.
    a.value = b.value = 8000;
    const int32_t expect_first[] = {16000 * 128 / 251, 16000 * 128 / 246, 16000 * 128 / 241};
    int16_t prev = 0;
    for (int n = 1; n <= 30; n++) {
        out = mixFrames(F);
        if (n <= 3) {
            EXPECT_EQ(out[0], expect_first[n - 1]) << "quiet buffer " << n;
        }
        if (n <= 28) {
            EXPECT_LT(out[0], 16000) << "quiet buffer " << n;
            EXPECT_GT(out[0], prev) << "quiet buffer " << n;
        } else {
            EXPECT_EQ(out[0], 16000) << "quiet buffer " << n;
            EXPECT_EQ(tv_engine->mixer.gain, 1);
        }
        EXPECT_EQ(out[0], out[2 * F - 1]);
        prev = out[0];
    }

    // Loud and negative: clamped to -32767.
    a.value = b.value = -32767;
    out = mixFrames(F);
    EXPECT_EQ(out[5], -32767);

    // A volume far beyond unity: the sum leaves 24 bits and is still brought
    // back to full scale (1000 * 2^22 / 128 = 32768000, gain 128001).
    a.value = 1000;
    tv_sound_playback_volume_set(ka, 1 << 22, 1 << 22);
    tv_sound_playback_volume_set(kb, 0, 0);
    out = mixFrames(F);
    EXPECT_EQ(tv_engine->mixer.gain, 128001);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t v) { return v == 32767; }));

    // Compressor off: the same sum wraps to its low 16 bits.
    tv_sound_compression_disable();
    tv_sound_playback_volume_set(ka, 128, 128);
    tv_sound_playback_volume_set(kb, 128, 128);
    a.value = b.value = 32767;
    out = mixFrames(F);
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(tv_engine->mixer.gain, 1);
}

TEST(SoundMixer, MasterVolume)
{
    struct { int32_t set; int32_t stored; } cases[] = {{128, 128}, {64, 64}, {1, 1}, {200, 128}, {-5, 0}};
    for (auto &c : cases) {
        resetMixer();
        tv_sound_master_volume(c.set);
        EXPECT_EQ(tv_engine->mixer.master_volume.load(), c.stored) << c.set;
        Source s;
        s.amp = 0;
        s.value = -10001;
        playSource(s, 1, 128, 128);
        std::vector<int16_t> out = mixFrames(F);
        EXPECT_EQ(out[0], (-10001 * c.stored) >> 7) << c.set;
        EXPECT_EQ(out[2 * F - 1], (-10001 * c.stored) >> 7) << c.set;
    }
}

TEST(SoundMixer, ChannelEndsOnShortDelivery)
{
    // A playback ends in the first buffer whose delivery is below F bytes; the
    // part delivered is still mixed.
    struct Case {
        int32_t channels;
        std::vector<int32_t> script;
        int32_t ends_after; // buffers mixed when the key reads -1
    } cases[] = {
        {2, {4 * F, 1500, 0}, 3}, // 1500 >= F: one more buffer, which is empty
        {2, {4 * F, 1000}, 2},
        {2, {0}, 1},
        {1, {2 * F, 1024, 600}, 3},
    };
    for (const Case &c : cases) {
        resetMixer();
        Source src;
        src.amp = 0;
        src.value = 1234;
        src.script = c.script;
        int32_t key = playSource(src, c.channels, 128, 128);
        ASSERT_GE(key, 0);
        std::vector<int32_t> positions{0};
        for (int32_t b = 1; b <= c.ends_after; b++) {
            std::vector<int16_t> out = mixFrames(F);
            int32_t delivered = b - 1 < (int32_t)c.script.size() ? c.script[b - 1] : (c.channels == 1 ? 2 : 4) * F;
            int32_t frames = delivered / (2 * c.channels);
            // The first frame past the delivery is silent, the last one delivered is not.
            if (frames < F) {
                EXPECT_EQ(out[2 * frames], 0) << "buffer " << b;
            }
            if (frames > 0) {
                EXPECT_NE(out[2 * frames - 2], 0) << "buffer " << b;
            }
            EXPECT_EQ(tv_sound_playback_status(key), b == c.ends_after ? -1 : 0) << "buffer " << b;
            if (b < c.ends_after)
                positions.push_back(positions.back() + delivered);
        }
        EXPECT_EQ(src.positions, positions);
        mixFrames(F);
        EXPECT_EQ(src.positions.size(), positions.size()); // never called again
    }
}

TEST(SoundMixer, KeysAndChannels)
{
    resetMixer();
    EXPECT_EQ(tv_sound_playback_status(-1), -1);
    tv_sound_stop(-1);

    std::vector<Source> src(17);
    std::vector<int32_t> keys;
    for (int i = 0; i < 16; i++)
        keys.push_back(playSource(src[i], 2, 1, 1));
    for (int i = 1; i < 16; i++)
        EXPECT_EQ(keys[i], keys[i - 1] + 1);
    EXPECT_EQ(playSource(src[16], 2, 1, 1), -1); // all 16 busy
    for (int32_t k : keys)
        EXPECT_EQ(tv_sound_playback_status(k), 0);

    // Stopping frees the channel; a stopped key stays stopped and a new key
    // on the same channel is not touched by stopping the old one again.
    tv_sound_stop(keys[3]);
    EXPECT_EQ(tv_sound_playback_status(keys[3]), -1);
    int32_t k = playSource(src[16], 2, 1, 1);
    EXPECT_EQ(k, keys[15] + 1);
    tv_sound_stop(keys[3]);
    EXPECT_EQ(tv_sound_playback_status(k), 0);
    EXPECT_EQ(tv_engine->mixer.channels[3].key.load(), k); // lowest free channel

    // A playback that cannot start leaves its channel free and uses no key.
    std::string dir = tempDir();
    std::string copy = dir + "/gone.ogg";
    std::vector<uint8_t> ogg = readAll(audioFixture("tone_mono.ogg"));
    writeAll(copy, ogg.data(), ogg.size());
    Sound *streamed = tv_sound_streamed_load(copy.c_str(), 1, 1);
    ASSERT_NE(streamed, nullptr);
    remove(copy.c_str());
    tv_sound_stop(keys[0]);
    EXPECT_EQ(tv_sound_play(streamed, -1, 128, 128, 0), -1);
    EXPECT_EQ(tv_engine->mixer.channels[0].key.load(), -1);
    EXPECT_EQ(playSource(src[0], 2, 1, 1), k + 1);
    tv_sound_unload(streamed);

    tv_sound_stop_all();
    for (const SoundChannel &c : tv_engine->mixer.channels)
        EXPECT_EQ(c.key.load(), -1);
    EXPECT_EQ(tv_sound_play(nullptr, -1, 128, 128, 0), -1);
}

TEST(SoundMixer, UnloadWhilePlaying)
{
    // Every kind of sound, unloaded while two playbacks of it run: they play
    // on to their end (or are stopped) and everything is freed once (ASan).
    resetMixer();
    Sound *sounds[] = {
        tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1),
        tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 1, 2),
        tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 1, 2),
    };
    std::vector<int32_t> keys;
    for (Sound *s : sounds) {
        ASSERT_NE(s, nullptr);
        keys.push_back(tv_sound_play(s, -1, 64, 64, 0));
        keys.push_back(tv_sound_play(s, -1, 64, 64, 0));
        tv_sound_unload(s);
    }
    for (int32_t k : keys)
        EXPECT_GE(k, 0);
    for (int b = 0; b < 20; b++)
        mixFrames(F);
    EXPECT_EQ(tv_sound_playback_status(keys[0]), -1); // 0.25 s: finished
    EXPECT_EQ(tv_sound_playback_status(keys[2]), -1);
    EXPECT_EQ(tv_sound_playback_status(keys[4]), 0); // the module plays on
    tv_sound_stop(keys[4]);
    tv_sound_stop_all();
    mixFrames(F);
}

TEST(SoundMixer, SecondUnloadIsIgnored)
{
    // Every kind of sound unloaded twice, idle and while it plays; a playback
    // that outlives its handle ends normally. Use after free shows under ASan.
    resetMixer();
    Source src;
    const std::function<Sound *()> loads[] = {
        [] { return tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1); },
        [] { return tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 1, 2); },
        [] { return tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 0, 1); },
        [] { return tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 1, 2); },
        [&] { return tv_sound_callback_load(sourceFill, &src, 2); },
    };
    for (size_t i = 0; i < sizeof loads / sizeof loads[0]; i++) {
        SCOPED_TRACE(i);
        Sound *idle = loads[i]();
        ASSERT_NE(idle, nullptr);
        tv_sound_unload(idle);
        tv_sound_unload(idle);

        Sound *busy = loads[i]();
        ASSERT_NE(busy, nullptr);
        int32_t key = tv_sound_play(busy, -1, 64, 64, 0);
        EXPECT_GE(key, 0);
        tv_sound_unload(busy);
        tv_sound_unload(busy);
        mixFrames(F);
        EXPECT_EQ(tv_sound_playback_status(key), 0) << "plays on without its handle";
        tv_sound_unload(busy);
        tv_sound_stop(key);
        tv_sound_unload(busy);
    }
}

TEST(SoundMixer, OddDeviceRequests)
{
    // Requests larger than the accumulator are mixed in passes; a trailing
    // partial frame is silence.
    resetMixer();
    Source s;
    s.amp = 0;
    s.value = 1000;
    playSource(s, 2, 128, 128);
    const int32_t frames = 5000;
    std::vector<int16_t> out(2 * frames + 2, 0x5555);
    mixerMix(nullptr, out.data(), 4 * frames + 2);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 2 * frames, [](int16_t v) { return v == 1000; }));
    EXPECT_EQ(out[2 * frames], 0);
    EXPECT_EQ(out[2 * frames + 1], 0x5555);
}
