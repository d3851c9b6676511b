/*
 * sound.cpp - loading sounds and making and reading their playback instances.
 *
 * Needs: the engine's files (tv_file_*), stb_vorbis (compiled in here),
 * libmodplug, the mixer's lock. Limits: no resampling (every sound is taken as
 * 44100 Hz); a sound decoded at load may last at most SOUND_MAX_DECODED_SECONDS;
 * a Vorbis decoder may use at most 8 MB and a codebook hold at most 2^20
 * values (real files need far less; larger ones are refused).
 *
 * Three kinds of sound feed the mixer. Ogg Vorbis sounds are decoded with
 * stb_vorbis, either completely at load into pcm or while playing, where every
 * playback gets a fresh decoder of its own. The decoder works on the file's
 * bytes in memory, read through tv_file_read, so a sound inside a mounted
 * archive decodes exactly like a loose file: the File's window is all the
 * decoder ever sees. Before the decoder is trusted with a file, the lengths
 * inside its comment header are checked against the header's own size and the
 * sizes of the setup header's codebooks are bounded (the decoder mishandles
 * absurd ones); the decoder then lives in one memory block of bounded size, so
 * no file can make it allocate without limit or lose memory when it fails.
 * Samples are converted from the decoder's floats here, saturating, since the
 * decoder's own conversion overflows on the wild values of a corrupt stream.
 * A Vorbis sound is always decoded as stereo; a mono sound
 * folds each stereo frame into one sample with the pair mix
 * (s - s * min(|a|, |b|) / 65536 with s = a + b), which adds the two sides and
 * bends the sum softly towards full scale instead of clipping it.
 *
 * Tracker modules go through libmodplug with fixed settings (oversampling,
 * 16 bits, 44100 Hz, linear resampling, full stereo separation, 55 loops,
 * master volume 512). They are rendered at load into pcm (whole seconds of
 * the module plus one more second), or rendered while playing from the file's
 * bytes kept at load. libmodplug keeps its output format and its mixing
 * buffers in global state, so everything that touches it - settings, loading,
 * rendering - runs under the mixer's lock, every read first puts the format
 * back to the module's own channel count (a mono and a stereo module may take
 * turns), and a render at load goes in slices so that the audio thread is
 * never held up for long.
 *
 * Callback sounds ask the application for their samples.
 *
 * Sharing: a sound with pcm is its own playback instance, counted in
 * references; every other playback owns a private instance (references 1)
 * holding its decoder. A record is freed when its last playback ends and no
 * loading handle holds it any more (handle_released). The handles the
 * loaders give out are kept on a list until unloaded, so unloading looks a
 * handle up there and ignores one that is no longer loaded (a second unload)
 * instead of reading a record that may be gone.
 */
#include "engine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <libmodplug/modplug.h>

/* libmodplug keeps its output format (rate, bits, channel count) in global
 * state. ModPlug_SetSettings only stores settings for the next ModPlug_Load,
 * which is what applies them, so a module loaded earlier would otherwise
 * render in whatever format the latest load asked for. The library's C++
 * class applies a format at once through this static member; its own header
 * cannot be included without the library's build configuration, so the one
 * member is declared here (BOOL is bool in the library's Unix build and
 * windows.h's int in its Windows build). */
#ifdef _WIN32
typedef int ModplugBool;
#else
typedef bool ModplugBool;
#endif
class CSoundFile {
public:
    static ModplugBool SetWaveConfig(unsigned int rate, unsigned int bits, unsigned int channels, ModplugBool mmx);
};

/* stb_vorbis is compiled here rather than taken from the system's library, so
 * that its allocations can be bounded (below) and sanitizers and the fuzzer
 * see inside it. Its header declares every entry point extern "C" with no way
 * to make them static, so they are renamed to names of this engine's own and
 * cannot meet another copy of the library in the same program. Its asserts
 * are off: a corrupt file must fail, never abort. */
#define STB_VORBIS_NO_PUSHDATA_API
#define STB_VORBIS_NO_STDIO
#define stb_vorbis_close tvOggClose
#define stb_vorbis_decode_memory tvOggDecodeMemory
#define stb_vorbis_get_comment tvOggGetComment
#define stb_vorbis_get_error tvOggGetError
#define stb_vorbis_get_file_offset tvOggGetFileOffset
#define stb_vorbis_get_frame_float tvOggGetFrameFloat
#define stb_vorbis_get_frame_short tvOggGetFrameShort
#define stb_vorbis_get_frame_short_interleaved tvOggGetFrameShortInterleaved
#define stb_vorbis_get_info tvOggGetInfo
#define stb_vorbis_get_sample_offset tvOggGetSampleOffset
#define stb_vorbis_get_samples_float tvOggGetSamplesFloat
#define stb_vorbis_get_samples_float_interleaved tvOggGetSamplesFloatInterleaved
#define stb_vorbis_get_samples_short tvOggGetSamplesShort
#define stb_vorbis_get_samples_short_interleaved tvOggGetSamplesShortInterleaved
#define stb_vorbis_open_memory tvOggOpenMemory
#define stb_vorbis_seek tvOggSeek
#define stb_vorbis_seek_frame tvOggSeekFrame
#define stb_vorbis_seek_start tvOggSeekStart
#define stb_vorbis_stream_length_in_samples tvOggStreamLengthInSamples
#define stb_vorbis_stream_length_in_seconds tvOggStreamLengthInSeconds
#ifndef NDEBUG
#define NDEBUG
#define TV_SOUND_NDEBUG_SET
#endif
#include <stb_vorbis.h>
#undef L /* stb_vorbis's speaker positions, too short to leave defined */
#undef C
#undef R
#ifdef TV_SOUND_NDEBUG_SET
#undef NDEBUG
#undef TV_SOUND_NDEBUG_SET
#include <assert.h>
#endif

namespace {

/* Bytes of one render slice at load: about 90 ms of stereo. */
const int32_t kRenderSlice = 16384;

void *audioLock() { return tv_engine ? tv_engine->mixer.audio_lock : nullptr; }

Sound *soundNew(int32_t kind, int32_t channels)
{
    Sound *s = new (std::nothrow) Sound();
    if (!s)
        return nullptr;
    s->kind = kind;
    s->channels = channels;
    s->references.store(0, std::memory_order_relaxed);
    return s;
}

/* Puts a new loading handle on the list of loaded sounds and returns it. */
Sound *soundLoaded(Sound *s)
{
    void *lock = audioLock();
    tpw_mutex_lock(lock);
    s->next_loaded = tv_engine->mixer.loaded;
    tv_engine->mixer.loaded = s;
    tpw_mutex_unlock(lock);
    return s;
}

char *stringCopy(const char *text)
{
    size_t n = strlen(text) + 1;
    char *c = (char *)malloc(n);
    if (c)
        memcpy(c, text, n);
    return c;
}

/* The whole file (or archive member) in a new buffer; null when it cannot be
 * opened, is empty or does not fit an int32_t length. */
uint8_t *fileReadAll(const char *name, int32_t *length)
{
    File *f = tv_file_open(name, "rb");
    if (!f)
        return nullptr;
    int64_t size = -1;
    if (tv_file_seek(f, 0, 2) == 0)
        size = tv_file_tell(f);
    uint8_t *data = nullptr;
    if (size > 0 && size <= INT32_MAX && tv_file_seek(f, 0, 0) == 0) {
        /* Zeroed: a stream that delivers less than its measured size leaves zeros. */
        data = (uint8_t *)calloc((size_t)size, 1);
        if (data)
            tv_file_read(data, (int32_t)size, f);
    }
    tv_file_close(f);
    if (data)
        *length = (int32_t)size;
    return data;
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The comment header (the stream's second packet) holds a vendor string and
 * a list of comments, each with a 32-bit length. stb_vorbis trusts those
 * lengths and, when one is absurd, fails half-way and then frees pointers it
 * never set. Every length must fit in what is left of the packet. */
bool vorbisCommentPacketSane(const std::vector<uint8_t> &p)
{
    if (p.size() < 7 || p[0] != 3 || memcmp(&p[1], "vorbis", 6) != 0)
        return false;
    size_t at = 7;
    auto take = [&](uint32_t *v) {
        if (p.size() - at < 4)
            return false;
        *v = le32(&p[at]);
        at += 4;
        return true;
    };
    uint32_t n = 0, count = 0;
    if (!take(&n) || n > p.size() - at)
        return false;
    at += n;
    if (!take(&count) || count > (p.size() - at) / 4)
        return false;
    for (uint32_t i = 0; i < count; i++) {
        if (!take(&n) || n > p.size() - at)
            return false;
        at += n;
    }
    return true;
}

/* Reads a packet's bits the way Vorbis packs them: least significant first. */
struct PacketBits {
    const std::vector<uint8_t> &p;
    size_t bit = 0;
    bool ok = true;
    uint32_t take(int n)
    {
        uint32_t v = 0;
        if ((uint64_t)bit + (uint64_t)n > (uint64_t)p.size() * 8) {
            ok = false;
            return 0;
        }
        for (int i = 0; i < n; i++, bit++)
            v |= (uint32_t)(p[bit >> 3] >> (bit & 7) & 1) << i;
        return v;
    }
};

/* The setup header (third packet) opens with the codebooks. stb_vorbis sizes
 * a codebook's value table from entries x dimensions in int arithmetic: a
 * crafted book overflows it and the table is allocated too small. Every book
 * is walked exactly as stb_vorbis reads it and must hold at most
 * kMaxCodebookValues values; a packet that ends inside the books is refused
 * too (stb_vorbis would fail on it anyway). */
const uint64_t kMaxCodebookValues = 1 << 20;

/* base to the power exp, saturating just above 2^32. */
uint64_t powerSaturated(uint64_t base, uint32_t exp)
{
    if (base <= 1)
        return exp == 0 ? 1 : base;
    uint64_t v = 1;
    for (uint32_t i = 0; i < exp; i++) {
        v *= base;
        if (v > (uint64_t)1 << 32)
            return ((uint64_t)1 << 32) + 1;
    }
    return v;
}

/* A lookup-1 book holds r values per dimension, r the largest with
 * r^dimensions <= entries. stb_vorbis finds r in float arithmetic and
 * converts (r + 1)^dimensions to int, which is undefined once that no longer
 * fits (a book with many dimensions): such a book is refused. */
bool lookup1Sane(uint32_t entries, uint32_t dimensions)
{
    uint32_t lo = 0, hi = entries; /* the largest r with r^dimensions <= entries */
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo + 1) / 2;
        if (powerSaturated(mid, dimensions) <= entries)
            lo = mid;
        else
            hi = mid - 1;
    }
    return powerSaturated((uint64_t)lo + 2, dimensions) < (uint64_t)1 << 31;
}

bool vorbisSetupPacketSane(const std::vector<uint8_t> &p)
{
    if (p.size() < 7 || p[0] != 5 || memcmp(&p[1], "vorbis", 6) != 0)
        return false;
    PacketBits r{p};
    r.bit = 7 * 8;
    uint32_t books = r.take(8) + 1;
    for (uint32_t b = 0; b < books && r.ok; b++) {
        if (r.take(24) != 0x564342)
            return false;
        uint32_t dimensions = r.take(16), entries = r.take(24);
        if (!r.ok || (dimensions == 0 && entries != 0) || (uint64_t)entries * dimensions > kMaxCodebookValues)
            return false;
        if (r.take(1)) { /* ordered: runs of entries per length */
            uint32_t at = 0, length = r.take(5) + 1;
            while (at < entries && r.ok) {
                uint32_t n = r.take(ilog((int)(entries - at)));
                if (length >= 32 || n > entries - at)
                    return false;
                at += n;
                length++;
            }
        } else {
            bool sparse = r.take(1) != 0;
            for (uint32_t i = 0; i < entries && r.ok; i++)
                if (!sparse || r.take(1))
                    r.take(5);
        }
        uint32_t lookup = r.take(4);
        if (lookup > 2)
            return false;
        if (lookup > 0) {
            r.take(32);
            r.take(32);
            uint32_t value_bits = r.take(4) + 1;
            r.take(1);
            if (lookup == 1 && !lookup1Sane(entries, dimensions))
                return false;
            int64_t values = lookup == 1 ? lookup1_values((int)entries, (int)dimensions)
                                         : (int64_t)entries * dimensions;
            if (values <= 0 || (uint64_t)values * value_bits > (uint64_t)p.size() * 8)
                return false;
            r.bit += (size_t)values * value_bits;
            if (r.bit > p.size() * 8)
                return false;
        }
    }
    return r.ok;
}

/* Reassembles the comment and setup packets from the first Ogg pages and
 * checks both. */
bool vorbisHeadersSane(const uint8_t *data, int32_t length)
{
    std::vector<uint8_t> packet[2];
    int32_t packets = 0;
    size_t pos = 0, len = (size_t)length;
    while (len - pos >= 27) {
        const uint8_t *page = data + pos;
        if (memcmp(page, "OggS", 4) != 0)
            return false;
        size_t segments = page[26], body = pos + 27 + segments;
        if (body > len)
            return false;
        for (size_t i = 0; i < segments; i++) {
            size_t n = page[27 + i];
            if (n > len - body)
                return false;
            if (packets == 1 || packets == 2)
                packet[packets - 1].insert(packet[packets - 1].end(), data + body, data + body + n);
            body += n;
            if (n < 255 && ++packets == 3)
                return vorbisCommentPacketSane(packet[0]) && vorbisSetupPacketSane(packet[1]);
        }
        pos = body;
    }
    return false;
}

/* stb_vorbis takes all its memory, tables and per-frame scratch alike, from
 * one block it is given, and fails cleanly when the block is too small: a
 * decoder never holds more than kDecoderMemoryMax, and a failed open leaves
 * nothing behind (stb_vorbis on its own heap loses its scratch then). Usual
 * files need about 200 KB; a block four times larger is tried only when a
 * smaller one ran out. */
const int32_t kDecoderMemoryFirst = 256 << 10;
const int32_t kDecoderMemoryMax = 8 << 20;

stb_vorbis *vorbisOpen(const uint8_t *data, int32_t length, void **memory)
{
    *memory = nullptr;
    if (!vorbisHeadersSane(data, length))
        return nullptr;
    for (int32_t size = kDecoderMemoryFirst;; size = size < kDecoderMemoryMax / 4 ? size * 4 : kDecoderMemoryMax) {
        stb_vorbis_alloc block = {(char *)malloc((size_t)size), size};
        if (!block.alloc_buffer)
            return nullptr;
        int error = 0;
        stb_vorbis *v = stb_vorbis_open_memory(data, length, &error, &block);
        if (v) {
            *memory = block.alloc_buffer;
            return v;
        }
        free(block.alloc_buffer);
        if (error != VORBIS_outofmem || size == kDecoderMemoryMax)
            return nullptr;
    }
}

/* A Vorbis playback instance: the file's bytes and a decoder on them. */
Sound *vorbisInstanceNew(const char *path, int32_t channels)
{
    int32_t length = 0;
    uint8_t *data = fileReadAll(path, &length);
    if (!data)
        return nullptr;
    void *memory = nullptr;
    stb_vorbis *v = vorbisOpen(data, length, &memory);
    Sound *s = v ? soundNew(SOUND_STREAMED, channels) : nullptr;
    if (!s) {
        if (v)
            stb_vorbis_close(v);
        free(memory);
        free(data);
        return nullptr;
    }
    s->decoder = v;
    s->decoder_memory = memory;
    s->stream_data = data;
    s->references.store(1, std::memory_order_relaxed);
    s->handle_released = true;
    return s;
}

int16_t pairMix(int32_t a, int32_t b)
{
    int32_t s = a + b;
    int32_t m = a < 0 ? -a : a;
    int32_t mb = b < 0 ? -b : b;
    if (mb < m)
        m = mb;
    /* |s| <= 65536 and m <= 32768: the product fits in 32 bits. The result
     * only leaves 16 bits for two samples near full scale of the same sign;
     * it saturates there rather than wrapping into a click of the opposite sign. */
    int32_t r = s - ((s * m) >> 16);
    return (int16_t)(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

/* One decoded value as a 16-bit sample, rounded and saturated. stb_vorbis's
 * own conversion to shorts overflows an int on the huge values a corrupt
 * stream can decode to; this one saturates first (NaN included) and then
 * rounds exactly as stb_vorbis does: adding 1.5 x 2^8 leaves 2^-15 as the
 * float's last mantissa bit, so the low bits are the sample rounded to nearest. */
int16_t sampleFromFloat(float x)
{
    if (!(x > -1.0f))
        return -32768;
    if (!(x < 32767.0f / 32768.0f))
        return 32767;
    float t = x + 384.0f;
    int32_t bits;
    memcpy(&bits, &t, sizeof bits);
    return (int16_t)(bits - ((135 << 23) + (1 << 22))); /* minus the bits of 384.0f */
}

/* frames stereo frames from the decoder's channels at offset, folded to two
 * the way stb_vorbis does it: up to six channels by speaker position, more by
 * taking the first two. */
void vorbisStereo(int16_t *out, int32_t data_c, float **data, int32_t offset, int32_t frames)
{
    if (data_c != 2 && data_c <= 6) {
        for (int32_t i = 0; i < frames; i++) {
            float l = 0, r = 0;
            for (int32_t j = 0; j < data_c; j++) {
                int32_t m = channel_position[data_c][j];
                if (m & PLAYBACK_LEFT)
                    l += data[j][offset + i];
                if (m & PLAYBACK_RIGHT)
                    r += data[j][offset + i];
            }
            out[2 * i] = sampleFromFloat(l);
            out[2 * i + 1] = sampleFromFloat(r);
        }
        return;
    }
    for (int32_t i = 0; i < frames; i++) {
        out[2 * i] = sampleFromFloat(data[0][offset + i]);
        out[2 * i + 1] = sampleFromFloat(data[1][offset + i]);
    }
}

/* Up to frames stereo frames, decoding packets as needed; the frames made.
 * A packet may decode to nothing in mid-stream: the end is two such packets
 * with no frames between them. */
int32_t vorbisFrames(stb_vorbis *v, int16_t *out, int32_t frames)
{
    int32_t n = 0, since_empty = 0;
    while (n < frames) {
        int32_t k = v->channel_buffer_end - v->channel_buffer_start;
        if (k > frames - n)
            k = frames - n;
        if (k > 0) {
            vorbisStereo(out + 2 * n, v->channels, v->channel_buffers, v->channel_buffer_start, k);
            n += k;
            since_empty += k;
            v->channel_buffer_start += k;
        }
        float **outputs;
        /* A corrupt packet can leave the overlap with the next one negative;
         * stb_vorbis then decodes nothing more (after an undefined shift): the
         * stream ends there. */
        if (n == frames || v->previous_length < 0)
            break;
        if (!stb_vorbis_get_frame_float(v, nullptr, &outputs)) {
            if (since_empty == 0)
                break;
            since_empty = 0;
        }
    }
    return n;
}

/* Decodes up to bytes bytes: interleaved stereo, or pair-mixed mono. */
int32_t vorbisRead(stb_vorbis *v, int32_t channels, int16_t *out, int32_t bytes)
{
    if (channels == 2)
        return vorbisFrames(v, out, bytes / 4) * 4;
    int32_t want = bytes / 2, got = 0;
    int16_t frames[512];
    while (got < want) {
        int32_t ask = want - got < 256 ? want - got : 256;
        int32_t n = vorbisFrames(v, frames, ask);
        if (n <= 0)
            break;
        for (int32_t i = 0; i < n; i++)
            out[got + i] = pairMix(frames[2 * i], frames[2 * i + 1]);
        got += n;
    }
    return got * 2;
}

/* Settings for the next module load, with the given channel count. Lock held. */
void modplugSetup(int32_t channels)
{
    ModPlug_Settings s;
    ModPlug_GetSettings(&s);
    s.mFlags = MODPLUG_ENABLE_OVERSAMPLING;
    s.mChannels = channels;
    s.mBits = 16;
    s.mFrequency = MIXER_RATE;
    s.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    s.mStereoSeparation = 256;
    s.mLoopCount = 55;
    ModPlug_SetSettings(&s);
}

/* Makes libmodplug render in the given channel count from now on, modules
 * already loaded included. Lock held. */
void modplugFormat(int32_t channels)
{
    MixerState &mx = tv_engine->mixer;
    if (mx.modplug_channels == channels)
        return;
    CSoundFile::SetWaveConfig(MIXER_RATE, 16, (unsigned int)channels, false);
    mx.modplug_channels = channels;
}

ModPlugFile *moduleOpen(const uint8_t *data, int32_t length, int32_t channels)
{
    void *lock = audioLock();
    tpw_mutex_lock(lock);
    modplugSetup(channels);
    ModPlugFile *m = ModPlug_Load(data, length);
    /* Every load, even one that fails, applies the settings' format. */
    tv_engine->mixer.modplug_channels = channels;
    tv_engine->mixer.modplug_load_channels = channels;
    tpw_mutex_unlock(lock);
    if (m)
        ModPlug_SetMasterVolume(m, 512);
    return m;
}

/* Renders up to bytes of a module in its own channel count; the bytes
 * rendered. ModPlug_Read renders in the current format but counts what it
 * returns in frames of the last load's format, so the count is converted.
 * Lock held. */
int32_t moduleRead(ModPlugFile *m, void *buffer, int32_t bytes, int32_t channels)
{
    modplugFormat(channels);
    int32_t n = ModPlug_Read(m, buffer, bytes);
    int32_t load_frame = 2 * tv_engine->mixer.modplug_load_channels;
    if (n <= 0 || load_frame <= 0)
        return 0;
    return n / load_frame * 2 * channels;
}

/* Renders a module into pcm: whole seconds of its length plus one second. */
bool moduleRender(Sound *s)
{
    ModPlugFile *m = moduleOpen(s->module_data, s->module_length, s->channels);
    if (!m)
        return false;
    int32_t ms = ModPlug_GetLength(m);
    if (ms < 0 || ms / 1000 > SOUND_MAX_DECODED_SECONDS) {
        void *lock = audioLock();
        tpw_mutex_lock(lock);
        ModPlug_Unload(m);
        tpw_mutex_unlock(lock);
        return false;
    }
    int32_t length = ((ms / 1000) * MIXER_RATE + MIXER_RATE) << s->channels;
    uint8_t *pcm = (uint8_t *)calloc((size_t)length, 1);
    void *lock = audioLock();
    for (int32_t done = 0; pcm && done < length;) {
        int32_t ask = length - done < kRenderSlice ? length - done : kRenderSlice;
        tpw_mutex_lock(lock);
        int32_t n = moduleRead(m, pcm + done, ask, s->channels);
        tpw_mutex_unlock(lock);
        if (n <= 0)
            break;
        done += n < ask ? n : ask;
    }
    tpw_mutex_lock(lock);
    ModPlug_Unload(m);
    tpw_mutex_unlock(lock);
    if (!pcm)
        return false;
    s->pcm = (int16_t *)pcm;
    s->pcm_length = length;
    return true;
}

} // namespace

/* ------------------------------------------------------------------ loaders */

Sound *tv_sound_streamed_load(const char *name, int32_t stream, int32_t channels)
{
    if (!name || (channels != 1 && channels != 2))
        return nullptr;
    Sound *s = soundNew(SOUND_STREAMED, channels);
    if (!s)
        return nullptr;
    s->path = stringCopy(name);
    if (!s->path) {
        soundFree(s);
        return nullptr;
    }
    if (stream == 1)
        return soundLoaded(s);
    /* Decode it all now with a decoder made as for a playback. */
    Sound *tmp = vorbisInstanceNew(name, channels);
    if (!tmp) {
        soundFree(s);
        return nullptr;
    }
    stb_vorbis *v = (stb_vorbis *)tmp->decoder;
    uint32_t frames = stb_vorbis_stream_length_in_samples(v);
    if (frames == 0 || frames > (uint32_t)SOUND_MAX_DECODED_SECONDS * MIXER_RATE) {
        soundFree(tmp);
        soundFree(s);
        return nullptr;
    }
    int32_t length = (int32_t)frames << channels;
    s->pcm = (int16_t *)calloc((size_t)length, 1);
    if (s->pcm) {
        s->pcm_length = length;
        vorbisRead(v, channels, s->pcm, length);
    }
    soundFree(tmp);
    free(s->path);
    s->path = nullptr;
    if (!s->pcm) {
        soundFree(s);
        return nullptr;
    }
    return soundLoaded(s);
}

Sound *tv_sound_tracked_load(const char *name, int32_t stream, int32_t channels)
{
    if (!name || (channels != 1 && channels != 2))
        return nullptr;
    int32_t length = 0;
    uint8_t *data = fileReadAll(name, &length);
    if (!data)
        return nullptr;
    Sound *s = soundNew(SOUND_TRACKED, channels);
    if (!s) {
        free(data);
        return nullptr;
    }
    s->module_data = data;
    s->module_length = length;
    if (stream == 1)
        return soundLoaded(s);
    if (!moduleRender(s)) {
        soundFree(s);
        return nullptr;
    }
    free(s->module_data);
    s->module_data = nullptr;
    s->module_length = 0;
    return soundLoaded(s);
}

Sound *tv_sound_callback_load(TV_SOUND_CALLBACK callback, void *user_data, int32_t channels)
{
    if (!callback || (channels != 1 && channels != 2))
        return nullptr;
    Sound *s = soundNew(SOUND_CALLBACK, channels);
    if (!s)
        return nullptr;
    s->callback = callback;
    s->user_data = user_data;
    return soundLoaded(s);
}

void tv_sound_unload(Sound *sound)
{
    if (!sound)
        return;
    void *lock = audioLock();
    tpw_mutex_lock(lock);
    /* Only the list is read until the handle is found on it: a handle
     * unloaded before may point at freed memory. */
    for (Sound **pp = &tv_engine->mixer.loaded; *pp; pp = &(*pp)->next_loaded) {
        if (*pp != sound)
            continue;
        *pp = sound->next_loaded;
        sound->handle_released = true;
        if (sound->references.load(std::memory_order_acquire) <= 0)
            soundFree(sound);
        break;
    }
    tpw_mutex_unlock(lock);
}

/* ---------------------------------------------------------------- instances */

Sound *soundInstanceNew(Sound *sound)
{
    if (sound->pcm) {
        sound->references.fetch_add(1, std::memory_order_acq_rel);
        return sound;
    }
    switch (sound->kind) {
    case SOUND_STREAMED:
        return sound->path ? vorbisInstanceNew(sound->path, sound->channels) : nullptr;
    case SOUND_TRACKED: {
        if (!sound->module_data)
            return nullptr;
        ModPlugFile *m = moduleOpen(sound->module_data, sound->module_length, sound->channels);
        Sound *s = m ? soundNew(SOUND_TRACKED, sound->channels) : nullptr;
        if (!s) {
            if (m) {
                void *lock = audioLock();
                tpw_mutex_lock(lock);
                ModPlug_Unload(m);
                tpw_mutex_unlock(lock);
            }
            return nullptr;
        }
        s->decoder = m;
        s->references.store(1, std::memory_order_relaxed);
        s->handle_released = true;
        return s;
    }
    case SOUND_CALLBACK: {
        Sound *s = soundNew(SOUND_CALLBACK, sound->channels);
        if (!s)
            return nullptr;
        s->callback = sound->callback;
        s->user_data = sound->user_data;
        s->references.store(1, std::memory_order_relaxed);
        s->handle_released = true;
        return s;
    }
    }
    return nullptr;
}

void soundInstanceRelease(Sound *instance)
{
    if (!instance)
        return;
    if (instance->references.fetch_sub(1, std::memory_order_acq_rel) <= 1 && instance->handle_released)
        soundFree(instance);
}

int32_t soundInstanceRead(Sound *s, int32_t position, int16_t **out, int32_t n)
{
    if (s->pcm) {
        if (position < 0 || position >= s->pcm_length)
            return 0;
        *out = (int16_t *)((uint8_t *)s->pcm + position);
        return n < s->pcm_length - position ? n : s->pcm_length - position;
    }
    int16_t *buf = tv_engine->mixer.decode_buffer;
    *out = buf;
    int32_t got = 0;
    switch (s->kind) {
    case SOUND_STREAMED:
        got = s->decoder ? vorbisRead((stb_vorbis *)s->decoder, s->channels, buf, n) : 0;
        break;
    case SOUND_TRACKED:
        if (!s->decoder)
            return 0;
        got = moduleRead((ModPlugFile *)s->decoder, buf, n, s->channels);
        break;
    case SOUND_CALLBACK:
        got = s->callback(buf, n, position, s->user_data);
        break;
    }
    /* Never trust a source to stay inside the request. */
    return got < 0 ? 0 : got > n ? n : got;
}

void soundFree(Sound *s)
{
    if (!s)
        return;
    if (s->decoder) {
        if (s->kind == SOUND_STREAMED)
            stb_vorbis_close((stb_vorbis *)s->decoder);
        else if (s->kind == SOUND_TRACKED)
            ModPlug_Unload((ModPlugFile *)s->decoder);
    }
    free(s->path);
    free(s->pcm);
    free(s->module_data);
    free(s->decoder_memory); /* after the decoder that lived in it */
    free(s->stream_data);
    delete s;
}
