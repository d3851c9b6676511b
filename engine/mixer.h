/* mixer.h - the audio mixer's section of the engine state. */
#ifndef TV_MIXER_H
#define TV_MIXER_H

#include <stdint.h>

struct MixerState {
    void *audio_lock;
};

/* Creates the mixer and opens the audio device; negative only when buffers cannot be allocated. */
int32_t mixerInit(void);

#endif
