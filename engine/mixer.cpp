/*
 * mixer.cpp - the software mixer: 16 playback channels, a 32-bit
 * accumulator, the output compressor and the master volume.
 *
 * Needs: the platform's audio device, fill callback and mutex (tpw), the
 * sound instances of sound.cpp. Limits: output is fixed at 44100 Hz, 16-bit
 * stereo; 16 simultaneous playbacks; no resampling.
 *
 * How a device buffer is mixed. The platform's audio thread calls mixerMix
 * with the buffer to fill; it holds the mixer's lock for the whole call and
 * works in passes of at most 4096 frames (the size of the accumulator).
 * Every playing channel reads its instance at its byte position: a sound
 * decoded at load is read in place from its pcm, anything else is decoded or
 * rendered into the scratch buffer. Each sample, times the channel's volume
 * and shifted right by 7 (128 is unity), is added to the accumulator; a mono
 * instance feeds both sides. A channel whose instance delivers fewer bytes
 * than the pass has frames has finished: its instance is handed back and its
 * key cleared. (So a sound that fills at least that much of a pass ends one
 * pass later, on an empty read.)
 *
 * The compressor. The accumulator may exceed 16 bits. Its peak gives a target
 * divisor: 1 when the peak fits in 16 bits, else peak / 256 + 1. The gain
 * follows a louder target at once and relaxes towards a quieter one by 1/64
 * of the distance plus one per pass. While the gain is at least 128 every
 * sample is scaled by 128 / gain (which keeps it within +-32767); below that
 * the gain snaps back to 1 and samples pass unscaled, so quiet passages cost
 * nothing. With the compressor off, sums wrap to their low 16 bits. The
 * master volume scales the result last.
 *
 * Threads. tv_sound_play runs without the lock: it claims a free channel with
 * a compare-and-swap (key -1 to -2), fills it and publishes it by storing the
 * key last (release); the audio thread reads the key first (acquire) and
 * skips negative keys. Stopping and unloading take the lock, so an instance
 * is never freed under the mixer's feet. Volumes, master volume and the
 * compressor switch are single atomic words.
 *
 * Signed right shifts are arithmetic on every compiler this builds with.
 */
#include "engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Adds one channel's delivered samples, scaled by its volumes. Mono sources
 * give one sample per frame, stereo ones two. */
template <int Channels>
void accumulate(int32_t *acc, const int16_t *src, int32_t frames, int32_t vl, int32_t vr)
{
    const int32_t lim = 65536; /* beyond this, x * volume could leave 32 bits */
    if (vl >= -lim && vl <= lim && vr >= -lim && vr <= lim) {
        for (int32_t j = 0; j < frames; j++) {
            int32_t l = src[Channels == 1 ? j : 2 * j];
            int32_t r = src[Channels == 1 ? j : 2 * j + 1];
            acc[2 * j] += (l * vl) >> 7;
            acc[2 * j + 1] += (r * vr) >> 7;
        }
        return;
    }
    /* Absurd volumes: 64-bit products, and sums that wrap at 32 bits instead of overflowing. */
    for (int32_t j = 0; j < frames; j++) {
        int64_t l = src[Channels == 1 ? j : 2 * j];
        int64_t r = src[Channels == 1 ? j : 2 * j + 1];
        acc[2 * j] = (int32_t)((uint32_t)acc[2 * j] + (uint32_t)((l * vl) >> 7));
        acc[2 * j + 1] = (int32_t)((uint32_t)acc[2 * j + 1] + (uint32_t)((r * vr) >> 7));
    }
}

/* Mixes one pass of frames (at most MIXER_BUFFER_FRAMES) into out. */
void mixPass(MixerState &m, int16_t *out, int32_t frames)
{
    int32_t *acc = m.mix_buffer;
    const int32_t samples = 2 * frames;
    memset(acc, 0, (size_t)samples * sizeof *acc);

    for (SoundChannel &c : m.channels) {
        if (c.key.load(std::memory_order_acquire) < 0)
            continue;
        Sound *inst = c.instance;
        int32_t vl = c.volume_left.load(std::memory_order_relaxed);
        int32_t vr = c.volume_right.load(std::memory_order_relaxed);
        int16_t *src = nullptr;
        int32_t got;
        if (inst->channels == 1) {
            got = soundInstanceRead(inst, c.position, &src, 2 * frames);
            accumulate<1>(acc, src, got / 2, vl, vr);
        } else {
            got = soundInstanceRead(inst, c.position, &src, 4 * frames);
            accumulate<2>(acc, src, got / 4, vl, vr);
        }
        c.position = (int32_t)((uint32_t)c.position + (uint32_t)got);
        if (got < frames) {
            soundInstanceRelease(inst);
            c.instance = nullptr;
            c.key.store(-1, std::memory_order_release);
        }
    }

    const bool compression = m.compression.load(std::memory_order_relaxed) != 0;
    uint32_t peak = 0;
    if (compression) {
        for (int32_t i = 0; i < samples; i++) {
            uint32_t a = acc[i] < 0 ? 0u - (uint32_t)acc[i] : (uint32_t)acc[i];
            peak = a > peak ? a : peak;
        }
        int32_t target = peak <= 32767 ? 1 : (int32_t)(peak >> 8) + 1;
        if (target > m.gain) {
            m.gain = target;
        } else if (target < m.gain) {
            int32_t g = m.gain + ((target - m.gain) >> 6) - 1;
            m.gain = g > target ? g : target;
        }
    }
    if (compression && m.gain >= 128) {
        const int32_t gain = m.gain;
        /* 128 * acc fits 32 bits while the peak is below 2^24: the usual case. */
        if (peak < (1u << 24))
            for (int32_t i = 0; i < samples; i++)
                out[i] = (int16_t)((acc[i] * 128) / gain);
        else
            for (int32_t i = 0; i < samples; i++)
                out[i] = (int16_t)(((int64_t)acc[i] * 128) / gain);
    } else {
        m.gain = 1;
        for (int32_t i = 0; i < samples; i++)
            out[i] = (int16_t)acc[i];
    }

    int32_t mv = m.master_volume.load(std::memory_order_relaxed);
    if (mv != 128)
        for (int32_t i = 0; i < samples; i++)
            out[i] = (int16_t)((out[i] * mv) >> 7);
}

/* The channel playing key, or null. */
SoundChannel *channelFind(int32_t key)
{
    if (!tv_engine || key < 0)
        return nullptr;
    for (SoundChannel &c : tv_engine->mixer.channels)
        if (c.key.load(std::memory_order_acquire) == key)
            return &c;
    return nullptr;
}

/* Ends a channel's playback. Lock held. */
void channelStop(SoundChannel &c)
{
    soundInstanceRelease(c.instance);
    c.instance = nullptr;
    c.key.store(-1, std::memory_order_release);
}

} // namespace

int32_t mixerInit(void)
{
    MixerState &m = tv_engine->mixer;
    m.audio_lock = tpw_mutex_new();
    m.mix_buffer = (int32_t *)calloc(2 * MIXER_BUFFER_FRAMES, sizeof(int32_t));
    m.decode_buffer = (int16_t *)calloc(2 * MIXER_BUFFER_FRAMES, sizeof(int16_t));
    if (!m.audio_lock || !m.mix_buffer || !m.decode_buffer) {
        fprintf(stderr, "libTorvid: Unable to malloc(%i)\n", 4096);
        free(m.mix_buffer);
        free(m.decode_buffer);
        m.mix_buffer = nullptr;
        m.decode_buffer = nullptr;
        return -1;
    }
    for (SoundChannel &c : m.channels) {
        c.volume_left.store(128, std::memory_order_relaxed);
        c.volume_right.store(128, std::memory_order_relaxed);
        c.position = 0;
        c.instance = nullptr;
        c.key.store(-1, std::memory_order_relaxed);
    }
    m.next_key.store(0, std::memory_order_relaxed);
    m.gain = 1;
    m.compression.store(1, std::memory_order_relaxed);
    m.master_volume.store(128, std::memory_order_relaxed);
    m.modplug_channels = 0;
    m.modplug_load_channels = 0;
    m.loaded = nullptr;

    TPW_SOUND_SPEC request = {MIXER_RATE, 0, 2, 1024, mixerMix, nullptr};
    m.device_open = tpw_sound_open(&request) >= 0;
    if (!m.device_open)
        fprintf(stderr, "libTorvid: Unable to open audio\n");
    else
        tpw_sound_pause(0);
    return 0;
}

void mixerMix(void *, int16_t *buffer, int32_t len)
{
    if (!tv_engine || !buffer || len <= 0)
        return;
    MixerState &m = tv_engine->mixer;
    tpw_mutex_lock(m.audio_lock);
    /* A device asking for more than the accumulator holds is served in passes. */
    int32_t frames = len / 4;
    int16_t *out = buffer;
    while (frames > 0) {
        int32_t f = frames < MIXER_BUFFER_FRAMES ? frames : MIXER_BUFFER_FRAMES;
        mixPass(m, out, f);
        out += 2 * f;
        frames -= f;
    }
    tpw_mutex_unlock(m.audio_lock);
    /* A partial frame at the end (never asked for in practice) stays silent. */
    memset((uint8_t *)buffer + (len & ~3), 0, (size_t)(len & 3));
}

int32_t tv_sound_play(Sound *sound, int32_t, int32_t left, int32_t right, int32_t)
{
    if (!sound || !tv_engine || !tv_engine->mixer.mix_buffer)
        return -1;
    MixerState &m = tv_engine->mixer;
    SoundChannel *c = nullptr;
    for (SoundChannel &ch : m.channels) {
        int32_t free_key = -1;
        if (ch.key.compare_exchange_strong(free_key, -2, std::memory_order_acq_rel)) {
            c = &ch;
            break;
        }
    }
    if (!c)
        return -1;
    c->volume_left.store(left, std::memory_order_relaxed);
    c->volume_right.store(right, std::memory_order_relaxed);
    c->position = 0;
    Sound *inst = soundInstanceNew(sound);
    if (!inst) {
        c->key.store(-1, std::memory_order_release);
        return -1;
    }
    c->instance = inst;
    int32_t key = m.next_key.fetch_add(1, std::memory_order_relaxed) & INT32_MAX;
    c->key.store(key, std::memory_order_release);
    return key;
}

void tv_sound_stop(int32_t key)
{
    if (key < 0 || !tv_engine)
        return;
    tpw_mutex_lock(tv_engine->mixer.audio_lock);
    if (SoundChannel *c = channelFind(key))
        channelStop(*c);
    tpw_mutex_unlock(tv_engine->mixer.audio_lock);
}

void tv_sound_stop_all(void)
{
    if (!tv_engine)
        return;
    tpw_mutex_lock(tv_engine->mixer.audio_lock);
    for (SoundChannel &c : tv_engine->mixer.channels)
        if (c.key.load(std::memory_order_acquire) >= 0)
            channelStop(c);
    tpw_mutex_unlock(tv_engine->mixer.audio_lock);
}

int32_t tv_sound_playback_status(int32_t key) { return channelFind(key) ? 0 : -1; }

void tv_sound_playback_volume_set(int32_t key, int32_t left, int32_t right)
{
    if (SoundChannel *c = channelFind(key)) {
        c->volume_left.store(left, std::memory_order_relaxed);
        c->volume_right.store(right, std::memory_order_relaxed);
    }
}

void tv_sound_master_volume(int32_t volume)
{
    if (tv_engine)
        tv_engine->mixer.master_volume.store(volume < 0 ? 0 : volume > 128 ? 128 : volume,
                                             std::memory_order_relaxed);
}

void tv_sound_compression_enable(void)
{
    if (tv_engine)
        tv_engine->mixer.compression.store(1, std::memory_order_relaxed);
}

void tv_sound_compression_disable(void)
{
    if (tv_engine)
        tv_engine->mixer.compression.store(0, std::memory_order_relaxed);
}

void tv_sound_mix_callback_set(TPW_SOUND_CALLBACK callback)
{
    tpw_sound_callback_set(callback ? callback : mixerMix);
}
