/*
 * sound.cpp - loading sounds and making and reading their playback instances.
 *
 * Needs: the engine's files (tv_file_*), stb_vorbis, libmodplug, the mixer's
 * lock. Limits: no resampling (every sound is taken as 44100 Hz); a sound
 * decoded at load may last at most SOUND_MAX_DECODED_SECONDS.
 *
 * Three kinds of sound feed the mixer. Ogg Vorbis sounds are decoded with
 * stb_vorbis, either completely at load into pcm or while playing, where every
 * playback gets a fresh decoder of its own. The decoder works on the file's
 * bytes in memory, read through tv_file_read, so a sound inside a mounted
 * archive decodes exactly like a loose file: the File's window is all the
 * decoder ever sees. Before the decoder is trusted with a file, the lengths
 * inside its comment header are checked against the header's own size (the
 * decoder mishandles absurd ones). A Vorbis sound is always decoded as stereo; a mono sound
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
 * rendering - runs under the mixer's lock, and a render at load goes in
 * slices so that the audio thread is never held up for long.
 *
 * Callback sounds ask the application for their samples.
 *
 * Sharing: a sound with pcm is its own playback instance, counted in
 * references; every other playback owns a private instance (references 1)
 * holding its decoder. A record is freed when its last playback ends and no
 * loading handle holds it any more (handle_released).
 */
#include "engine.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <libmodplug/modplug.h>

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

/* Reassembles the second packet from the first Ogg pages and checks it. */
bool vorbisHeadersSane(const uint8_t *data, int32_t length)
{
    std::vector<uint8_t> packet;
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
            if (packets == 1)
                packet.insert(packet.end(), data + body, data + body + n);
            body += n;
            if (n < 255 && ++packets == 2)
                return vorbisCommentPacketSane(packet);
        }
        pos = body;
    }
    return false;
}

/* A Vorbis playback instance: the file's bytes and a decoder on them. */
Sound *vorbisInstanceNew(const char *path, int32_t channels)
{
    int32_t length = 0;
    uint8_t *data = fileReadAll(path, &length);
    if (!data)
        return nullptr;
    int error = 0;
    stb_vorbis *v = vorbisHeadersSane(data, length) ? stb_vorbis_open_memory(data, length, &error, nullptr)
                                                    : nullptr;
    Sound *s = v ? soundNew(SOUND_STREAMED, channels) : nullptr;
    if (!s) {
        if (v)
            stb_vorbis_close(v);
        free(data);
        return nullptr;
    }
    s->decoder = v;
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

/* Decodes up to bytes bytes: interleaved stereo, or pair-mixed mono. */
int32_t vorbisRead(stb_vorbis *v, int32_t channels, int16_t *out, int32_t bytes)
{
    if (channels == 2) {
        int32_t want = bytes / 4, got = 0;
        while (got < want) {
            int n = stb_vorbis_get_samples_short_interleaved(v, 2, out + 2 * got, 2 * (want - got));
            if (n <= 0)
                break;
            got += n;
        }
        return got * 4;
    }
    int32_t want = bytes / 2, got = 0;
    short frames[512];
    while (got < want) {
        int32_t ask = want - got < 256 ? want - got : 256;
        int n = stb_vorbis_get_samples_short_interleaved(v, 2, frames, 2 * ask);
        if (n <= 0)
            break;
        for (int i = 0; i < n; i++)
            out[got + i] = pairMix(frames[2 * i], frames[2 * i + 1]);
        got += n;
    }
    return got * 2;
}

/* Sets libmodplug up for the engine's output with the given channel count.
 * Lock held. */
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
    if (tv_engine)
        tv_engine->mixer.modplug_channels = channels;
}

ModPlugFile *moduleOpen(const uint8_t *data, int32_t length, int32_t channels)
{
    void *lock = audioLock();
    tpw_mutex_lock(lock);
    modplugSetup(channels);
    ModPlugFile *m = ModPlug_Load(data, length);
    tpw_mutex_unlock(lock);
    if (m)
        ModPlug_SetMasterVolume(m, 512);
    return m;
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
        if (tv_engine && tv_engine->mixer.modplug_channels != s->channels)
            modplugSetup(s->channels);
        int n = ModPlug_Read(m, pcm + done, ask);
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
        return s;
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
    return s;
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
        return s;
    if (!moduleRender(s)) {
        soundFree(s);
        return nullptr;
    }
    free(s->module_data);
    s->module_data = nullptr;
    s->module_length = 0;
    return s;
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
    return s;
}

void tv_sound_unload(Sound *sound)
{
    if (!sound)
        return;
    void *lock = audioLock();
    tpw_mutex_lock(lock);
    if (!sound->handle_released) {
        sound->handle_released = true;
        if (sound->references.load(std::memory_order_acquire) <= 0)
            soundFree(sound);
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
        if (tv_engine->mixer.modplug_channels != s->channels)
            modplugSetup(s->channels);
        got = ModPlug_Read((ModPlugFile *)s->decoder, buf, n);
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
    free(s->stream_data);
    delete s;
}
