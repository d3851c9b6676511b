// Sound loading: Ogg Vorbis decoded at load and while playing (also from inside
// an archive), tracker modules rendered at load and while playing, and bad
// input of every kind giving null without a crash.
#include "sound_test_util.h"

#include <algorithm>
#include <cstring>

namespace {

const int32_t F = 1024;
const int32_t kToneFrames = 11025; // the 0.25 s fixtures

void start()
{
    static std::string err = startEngine("no-such-driver");
    tv_sound_stop_all();
    tv_sound_master_volume(128);
    tv_sound_compression_enable();
}

// Plays a sound alone at unity volume and collects what the mixer makes of
// it until the playback ends (at most max_buffers); mono playbacks come back
// as their left side.
std::vector<int16_t> playToEnd(Sound *s, int32_t channels, int max_buffers)
{
    std::vector<int16_t> got;
    int32_t key = tv_sound_play(s, -1, 128, 128, 0);
    EXPECT_GE(key, 0);
    for (int b = 0; b < max_buffers && tv_sound_playback_status(key) == 0; b++) {
        std::vector<int16_t> out = mixFrames(F);
        if (channels == 2) {
            got.insert(got.end(), out.begin(), out.end());
        } else {
            for (int32_t j = 0; j < F; j++) {
                EXPECT_EQ(out[2 * j], out[2 * j + 1]);
                got.push_back(out[2 * j]);
            }
        }
    }
    tv_sound_stop(key);
    return got;
}

// The reference pair mix of two samples into one, saturating at 16 bits.
int16_t pairMix(int32_t a, int32_t b)
{
    int32_t s = a + b, m = std::min(std::abs(a), std::abs(b));
    int32_t r = s - ((s * m) >> 16);
    return (int16_t)std::clamp(r, -32768, 32767);
}

int32_t signChanges(const std::vector<int16_t> &pcm, int32_t stride, int32_t offset)
{
    int32_t n = 0;
    for (size_t i = offset + stride; i < pcm.size(); i += stride)
        n += (pcm[i - stride] < 0) != (pcm[i] < 0);
    return n;
}

void putBE(std::vector<uint8_t> &v, uint32_t w)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((uint8_t)(w >> s));
}

} // namespace

TEST(SoundLoader, PairMixReference)
{
    // Worked values of the pair mix, and saturation where two full-scale samples would wrap.
    EXPECT_EQ(pairMix(30000, 30000), 32535);
    EXPECT_EQ(pairMix(1000, -1000), 0);
    EXPECT_EQ(pairMix(-30000, -30000), -32534); // the shift rounds down
    EXPECT_EQ(pairMix(32767, 32767), 32767);
}

TEST(SoundLoader, VorbisDecodedAtLoad)
{
    start();
    Sound *st = tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 0, 2);
    Sound *mono = tv_sound_streamed_load(audioFixture("tone_stereo.ogg").c_str(), 0, 1);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(st->kind, SOUND_STREAMED);
    EXPECT_EQ(st->path, nullptr);
    EXPECT_EQ(st->references.load(), 0);
    EXPECT_EQ(st->pcm_length, kToneFrames * 4);
    EXPECT_EQ(mono->pcm_length, kToneFrames * 2);

    // Left is 440 Hz and right 660 Hz at half scale: not swapped, not silent.
    std::vector<int16_t> s = pcmOf(st), m = pcmOf(mono);
    EXPECT_NEAR(signChanges(s, 2, 0), 2 * 440 / 4, 4);
    EXPECT_NEAR(signChanges(s, 2, 1), 2 * 660 / 4, 4);
    int16_t peak = *std::max_element(s.begin(), s.end());
    EXPECT_NEAR(peak, 16384, 800);

    // Mono folds every stereo frame with the pair mix.
    for (int32_t i = 0; i < kToneFrames; i++)
        ASSERT_EQ(m[i], pairMix(s[2 * i], s[2 * i + 1])) << i;
    tv_sound_unload(st);
    tv_sound_unload(mono);
}

TEST(SoundLoader, VorbisStreamedMatchesDecoded)
{
    start();
    for (const char *name : {"tone_mono.ogg", "tone_stereo.ogg"}) {
        for (int32_t channels : {1, 2}) {
            SCOPED_TRACE(std::string(name) + " channels " + std::to_string(channels));
            Sound *whole = tv_sound_streamed_load(audioFixture(name).c_str(), 0, channels);
            Sound *streamed = tv_sound_streamed_load(audioFixture(name).c_str(), 1, channels);
            ASSERT_NE(whole, nullptr);
            ASSERT_NE(streamed, nullptr);
            EXPECT_EQ(streamed->pcm, nullptr);
            EXPECT_STREQ(streamed->path, audioFixture(name).c_str());
            std::vector<int16_t> pcm = pcmOf(whole);
            // 11025 frames: ten full buffers, then 785 frames (3140 bytes
            // stereo, 1570 mono: not fewer than 1024), so an empty 12th ends it.
            std::vector<int16_t> got = playToEnd(streamed, channels, 100);
            ASSERT_EQ(got.size(), (size_t)12 * F * channels);
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin()));
            EXPECT_TRUE(std::all_of(got.begin() + pcm.size(), got.end(), [](int16_t v) { return v == 0; }));
            // Decoded and streamed sounds end in the same buffer.
            EXPECT_EQ(playToEnd(whole, channels, 100), got);
            tv_sound_unload(whole);
            tv_sound_unload(streamed);
        }
    }
}

TEST(SoundLoader, VorbisInsideArchive)
{
    // An archive whose member tone.ogg is followed by another Ogg stream: the
    // decoder must see only the member's own bytes.
    start();
    std::vector<uint8_t> a = readAll(audioFixture("tone_mono.ogg")), b = readAll(audioFixture("tone_stereo.ogg"));
    const char *names[] = {"snd/pad.bin", "snd/tone.ogg", "snd/next.ogg"};
    std::vector<uint8_t> pad(333, 0xAB);
    const std::vector<uint8_t> *data[] = {&pad, &a, &b};
    std::vector<uint8_t> tvi;
    putBE(tvi, 0x83B3661B);
    putBE(tvi, 0xBBA77ABC);
    putBE(tvi, 3);
    uint32_t offset = 0;
    for (int i = 0; i < 3; i++) {
        char name[128] = {0};
        strcpy(name, names[i]);
        tvi.insert(tvi.end(), name, name + 128);
        putBE(tvi, offset);
        putBE(tvi, (uint32_t)data[i]->size());
        putBE(tvi, 0);
        offset += (uint32_t)data[i]->size();
    }
    for (auto *d : data)
        tvi.insert(tvi.end(), d->begin(), d->end());
    std::string path = tempDir() + "/sounds.tvi";
    writeAll(path, tvi.data(), tvi.size());
    ASSERT_EQ(tv_fs_mount(path.c_str()), 0);

    Sound *loose = tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, 1);
    Sound *packed = tv_sound_streamed_load("snd/tone.ogg", 0, 1);
    Sound *streamed = tv_sound_streamed_load("snd/tone.ogg", 1, 1);
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(packed, nullptr);
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(pcmOf(packed), pcmOf(loose));
    std::vector<int16_t> got = playToEnd(streamed, 1, 100);
    std::vector<int16_t> pcm = pcmOf(loose);
    ASSERT_EQ(got.size(), (size_t)12 * F);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin()));
    tv_fs_unmount(path.c_str());
    for (Sound *s : {loose, packed, streamed})
        tv_sound_unload(s);
}

TEST(SoundLoader, ModuleRenderedAndStreamed)
{
    start();
    // libmodplug reports the 2.5 s module as 3000 ms (whole seconds, rounded):
    // three seconds plus the extra one, shifted by the channel count.
    for (int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        Sound *whole = tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 0, channels);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(whole->kind, SOUND_TRACKED);
        EXPECT_EQ(whole->pcm_length, (3 * 44100 + 44100) << channels);
        EXPECT_EQ(whole->module_data, nullptr);
        std::vector<int16_t> pcm = pcmOf(whole);
        EXPECT_GT(std::count_if(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; }), (long)pcm.size() / 4);

        Sound *streamed = tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 1, channels);
        ASSERT_NE(streamed, nullptr);
        EXPECT_EQ(streamed->pcm, nullptr);
        EXPECT_NE(streamed->module_data, nullptr);
        // Rendered while playing, the module gives the same samples and ends
        // with its song (2.6 s); the render at load holds silence from there.
        std::vector<int16_t> got = playToEnd(streamed, channels, 1000);
        EXPECT_NEAR((double)got.size() / channels / 44100, 2.6, 0.05);
        ASSERT_LT(got.size(), pcm.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
        EXPECT_TRUE(std::all_of(pcm.begin() + got.size(), pcm.end(), [](int16_t v) { return v == 0; }));
        tv_sound_unload(whole);
        tv_sound_unload(streamed);
    }
}

TEST(SoundLoader, ModulesOfEitherChannelCountKeepTheirOwnFormat)
{
    // A streamed module plays in its own format while a module with the other
    // channel count is rendered at load and another streams beside it (at
    // volume 0, so the output is the tested module alone).
    start();
    const std::string mod = audioFixture("tiny.mod");
    for (int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const int32_t other = 3 - channels;
        Sound *whole = tv_sound_tracked_load(mod.c_str(), 0, channels);
        Sound *streamed = tv_sound_tracked_load(mod.c_str(), 1, channels);
        Sound *beside = tv_sound_tracked_load(mod.c_str(), 1, other);
        ASSERT_TRUE(whole && streamed && beside);
        std::vector<int16_t> pcm = pcmOf(whole);

        int32_t key = tv_sound_play(streamed, -1, 128, 128, 0);
        ASSERT_GE(key, 0);
        std::vector<int16_t> got;
        for (int b = 0; b < 1000 && tv_sound_playback_status(key) == 0; b++) {
            if (b == 3) {
                Sound *rendered = tv_sound_tracked_load(mod.c_str(), 0, other);
                ASSERT_NE(rendered, nullptr);
                tv_sound_unload(rendered);
            }
            if (b == 5) {
                ASSERT_GE(tv_sound_play(beside, -1, 0, 0, 0), 0);
            }
            std::vector<int16_t> out = mixFrames(F);
            for (int32_t j = 0; j < F; j++) {
                got.push_back(out[2 * j]);
                if (channels == 2)
                    got.push_back(out[2 * j + 1]);
            }
        }
        tv_sound_stop_all();
        // Same length as on its own (the song's 2.6 s) and the same samples.
        EXPECT_NEAR((double)got.size() / channels / 44100, 2.6, 0.05);
        ASSERT_LT(got.size(), pcm.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
        for (Sound *s : {whole, streamed, beside})
            tv_sound_unload(s);
    }
}

TEST(SoundLoader, BadInputGivesNull)
{
    start();
    std::vector<uint8_t> ogg = readAll(audioFixture("tone_mono.ogg"));
    std::vector<uint8_t> mod = readAll(audioFixture("tiny.mod"));
    std::vector<uint8_t> text(3000);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = "The quick brown fox jumps over the lazy dog.\n"[i % 45];
    std::vector<uint8_t> noise(3000);
    uint32_t x = 12345;
    for (uint8_t &c : noise)
        c = (uint8_t)((x = x * 1103515245 + 12345) >> 16);
    std::vector<uint8_t> bad_magic = ogg;
    bad_magic[0] = 'X';
    // The comment header: vendor length, vendor, comment count. An absurd
    // count makes stb_vorbis itself crash unless the loader refuses the file.
    size_t ch = std::search(ogg.begin(), ogg.end(), "\3vorbis", "\3vorbis" + 7) - ogg.begin();
    ASSERT_LT(ch, ogg.size());
    size_t count_at = ch + 11 + (ogg[ch + 7] | ogg[ch + 8] << 8);
    std::vector<uint8_t> bad_count = ogg, bad_vendor = ogg;
    for (int i = 0; i < 4; i++) {
        bad_count[count_at + i] = i == 3 ? 0x7F : 0xFF;
        bad_vendor[ch + 7 + i] = 0xFF;
    }

    // The setup header's first codebook rewritten to 2^18 entries of 65535
    // dimensions with a value table: entries x dimensions overflows the int
    // stb_vorbis sizes that table with, and the table comes out far too small.
    size_t setup = std::search(ogg.begin(), ogg.end(), "\5vorbis", "\5vorbis" + 7) - ogg.begin();
    ASSERT_LT(setup + 40, ogg.size());
    std::vector<uint8_t> huge_book = ogg;
    size_t bit = (setup + 11) * 8; // past the packet type, "vorbis", the book count, the book's sync
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; i++, bit++) {
            uint8_t &b = huge_book[bit >> 3];
            b = (uint8_t)((b & ~(1u << (bit & 7))) | ((v >> i & 1u) << (bit & 7)));
        }
    };
    // dimensions, entries, ordered, first length 18, one run of every entry
    // (a complete code), lookup type 2, minimum, delta, value bits, sequence flag
    for (auto f : {std::pair<uint32_t, int>{0xFFFF, 16}, {1 << 18, 24}, {1, 1}, {17, 5}, {1 << 18, 19}, {2, 4},
                   {0, 32}, {0, 32}, {0, 4}, {0, 1}})
        put(f.first, f.second);

    enum { VORBIS, MODULE } loaders[] = {VORBIS, MODULE};
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool vorbis_null, module_null;
    } cases[] = {
        {"empty file", {}, true, true},
        {"text", text, true, true},
        {"noise", noise, true, true},
        {"ogg cut in its headers", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 100), true, true},
        {"ogg without its capture pattern", bad_magic, true, true},
        {"ogg with 2^31 - 1 comments", bad_count, true, true},
        {"ogg with a vendor string of 4 GB", bad_vendor, true, true},
        {"ogg with a codebook of 2^34 values", huge_book, true, true},
        {"module header only", std::vector<uint8_t>(mod.begin(), mod.begin() + 1084), true, true},
        {"module cut in its pattern", std::vector<uint8_t>(mod.begin(), mod.begin() + 1500), true, true},
        {"module of absurd length", readAll(audioFixture("long.mod")), true, true},
        {"a module", mod, true, false},
        {"an ogg", ogg, false, true},
    };
    std::string dir = tempDir();
    for (const Case &c : cases) {
        std::string path = dir + "/input.bin";
        writeAll(path, c.bytes.data(), c.bytes.size());
        for (auto loader : loaders) {
            Sound *s = loader == VORBIS ? tv_sound_streamed_load(path.c_str(), 0, 2)
                                        : tv_sound_tracked_load(path.c_str(), 0, 2);
            EXPECT_EQ(s == nullptr, loader == VORBIS ? c.vorbis_null : c.module_null)
                << c.what << (loader == VORBIS ? " as Vorbis" : " as module");
            tv_sound_unload(s);
        }
        // Streamed, a bad Ogg file loads (it is only opened to play) and then cannot play.
        if (c.vorbis_null) {
            Sound *s = tv_sound_streamed_load(path.c_str(), 1, 1);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(tv_sound_play(s, -1, 128, 128, 0), -1) << c.what;
            tv_sound_unload(s);
        }
    }
    // Missing files, null names, channel counts other than 1 and 2, no callback.
    std::string missing = dir + "/missing.ogg";
    EXPECT_EQ(tv_sound_streamed_load(missing.c_str(), 0, 1), nullptr);
    EXPECT_EQ(tv_sound_tracked_load(missing.c_str(), 1, 1), nullptr);
    EXPECT_EQ(tv_sound_streamed_load(nullptr, 1, 1), nullptr);
    EXPECT_EQ(tv_sound_tracked_load(nullptr, 0, 1), nullptr);
    for (int32_t ch : {0, 3, -1}) {
        EXPECT_EQ(tv_sound_streamed_load(audioFixture("tone_mono.ogg").c_str(), 0, ch), nullptr);
        EXPECT_EQ(tv_sound_tracked_load(audioFixture("tiny.mod").c_str(), 1, ch), nullptr);
        EXPECT_EQ(tv_sound_callback_load([](void *, int32_t, int32_t, void *) { return 0; }, nullptr, ch), nullptr);
    }
    EXPECT_EQ(tv_sound_callback_load(nullptr, nullptr, 1), nullptr);
    tv_sound_unload(nullptr);

    // The absurdly long module still plays when rendered as it goes.
    Sound *s = tv_sound_tracked_load(audioFixture("long.mod").c_str(), 1, 2);
    ASSERT_NE(s, nullptr);
    int32_t key = tv_sound_play(s, -1, 128, 128, 0);
    EXPECT_GE(key, 0);
    mixFrames(F);
    EXPECT_EQ(tv_sound_playback_status(key), 0);
    tv_sound_stop(key);
    tv_sound_unload(s);
}
