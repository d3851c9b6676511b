/*
 * input.h - the input section of the engine state: logical buttons mapped
 * to keys, mouse, two joysticks and the raw key buffer. Main thread only.
 */
#ifndef TV_INPUT_H
#define TV_INPUT_H

#include "torvid.h"

struct InputState {
    uint32_t keys;      /* KeyState bits as the events left them */
    uint32_t mask;      /* bits that read as released until released */
    uint32_t tapped;    /* bits that went down and up in the last pump: held until the next */
    uint16_t mouse_x, mouse_y;
    int32_t wheel;
    uint32_t mouse_buttons;
    KeyMapping mapping;
    int32_t axis[4];    /* primary x, y, secondary x, y */
    void *joy[2];       /* primary, secondary handle or null */
    int32_t joy_index[2];
    RawKey raw[TV_RAWKEY_CAPACITY]; /* the records are raw[raw_first .. raw_first + raw_count) */
    int32_t raw_first;              /* index of the oldest record */
    int32_t raw_count;
};

int32_t inputInit(void);
void inputJoystickInit(void);
void inputPoll(void);

#endif
