/*
 * mixer.h - the audio mixer's section of the engine state, the Sound record
 * and the mixer's internal operations (shared by mixer.cpp and sound.cpp).
 */
#ifndef TV_MIXER_H
#define TV_MIXER_H

#include "torvid.h"

#include <atomic>
#include <stdint.h>

#define SOUND_STREAMED 1 /* Ogg Vorbis */
#define SOUND_TRACKED 2  /* tracker module */
#define SOUND_CALLBACK 3 /* application callback */

#define MIXER_CHANNELS 16
#define MIXER_RATE 44100
#define MIXER_BUFFER_FRAMES 4096 /* the largest device request mixed in one pass */

/* Longest sound decoded completely at load; a longer one (or a file claiming a
 * longer length) fails to load instead of allocating without bound. Sounds this
 * long should be played streamed. */
#define SOUND_MAX_DECODED_SECONDS 600

/* A loaded sound, and also one playback instance of it. Sounds with pcm are
 * shared by their playbacks (references counts them); every other playback
 * owns an instance of its own with references 1. */
struct Sound {
    int32_t kind;                 /* SOUND_STREAMED, SOUND_TRACKED or SOUND_CALLBACK */
    char *path;                   /* Vorbis decoded while playing: file reopened per playback */
    void *decoder;                /* instance: stb_vorbis or ModPlugFile */
    int16_t *pcm;                 /* fully decoded samples, or null */
    int32_t pcm_length;           /* in bytes */
    TV_SOUND_CALLBACK callback;   /* kind 3 */
    void *user_data;              /* kind 3 */
    uint8_t *module_data;         /* module decoded while playing: the file's bytes */
    int32_t module_length;
    std::atomic<int32_t> references; /* playbacks sharing this record */
    int32_t channels;             /* 1 or 2; frames << channels = bytes */
    uint8_t *stream_data;         /* Vorbis instance: the compressed file the decoder reads */
    void *decoder_memory;         /* Vorbis instance: the block all of the decoder lives in */
    bool handle_released;         /* no loading handle holds it: unloaded, or a playback's own */
    Sound *next_loaded;           /* next on the mixer's list of loaded handles */
};

/* One of the 16 playback channels. key is written last by tv_sound_play
 * (release) and read first by the audio thread (acquire), so a channel with a
 * key is complete; -1 free, -2 claimed by a play in progress. */
struct SoundChannel {
    std::atomic<int32_t> volume_left;  /* 128 is unity, not clamped */
    std::atomic<int32_t> volume_right;
    int32_t position;                  /* bytes the instance delivered so far */
    std::atomic<int32_t> key;
    Sound *instance;
};

struct MixerState {
    void *audio_lock;      /* TPW mutex (re-entrant): the mix, stop, unload, libmodplug */
    int32_t *mix_buffer;   /* 8192 accumulators (4096 stereo frames) */
    int16_t *decode_buffer; /* 8192 samples of scratch for decoding instances */
    SoundChannel channels[MIXER_CHANNELS];
    std::atomic<int32_t> next_key;
    int32_t gain;          /* compressor divisor state; audio thread only */
    std::atomic<int32_t> compression;
    std::atomic<int32_t> master_volume;
    int32_t device_open;   /* 1 when the platform accepted the device */
    int32_t modplug_channels; /* channel count libmodplug renders in, 0 none yet */
    int32_t modplug_load_channels; /* channel count of its last load (counts its reads) */
    Sound *loaded;         /* handles given out by the loaders and not yet unloaded (lock held) */
};

/* Creates the mixer and opens the audio device; negative only when buffers cannot be allocated. */
int32_t mixerInit(void);
/* The platform's fill callback: mixes len bytes of 16-bit stereo into buffer. */
void mixerMix(void *user_data, int16_t *buffer, int32_t len);

/* Makes a playback instance of a loaded sound (the sound itself when it has
 * pcm, with one more reference); null when it cannot be made. */
Sound *soundInstanceNew(Sound *sound);
/* Hands back one playback's instance; frees what nothing uses any longer.
 * Call with audio_lock held. */
void soundInstanceRelease(Sound *instance);
/* Reads up to n bytes of an instance at position into out (or points *out at
 * a loaded sound's pcm); the bytes delivered. Audio thread, lock held. */
int32_t soundInstanceRead(Sound *instance, int32_t position, int16_t **out, int32_t n);
/* Frees a record and everything it owns (lock held when a channel may use it). */
void soundFree(Sound *sound);

#endif
