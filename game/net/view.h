/*
 * view.h - how a machine that does not host draws the match: the other
 * objects from the buffer of received states (snapbuf.h), its own player
 * from the prediction (predict.h), a vegetable it carries on top of the
 * predicted player, and the round trip to the host in the top right corner
 * once it is above VIEW_RTT_SHOWN_MS. The host draws its own simulation and
 * uses none of this.
 *
 * The round trip is measured with pings to a host whose hello carries the
 * prediction feature, four a second from the players-in-game screen on,
 * over the last few answers (see rttNow in view.cpp for how the wait for
 * this machine's next frame is taken out). Each ping also tells the host
 * the figure, for its players screen.
 *
 * Main thread only.
 */
#ifndef RB_VIEW_H
#define RB_VIEW_H

#include <stdint.h>

#include "msg.h"
#include "torvid.h"

struct GameWorld;

#define VIEW_RTT_SHOWN_MS 30  /* the corner figure shows from above this */
#define VIEW_PING_EVERY_MS 250
#define VIEW_PING_KEPT 8      /* answers the figure is the smallest of */

/* The font of the corner figure (none: no figure). */
void view_font_set(Font *font);
/* Forgets every state, the prediction and the round trip (a new match). */
void view_reset(void);
/* A MSG_STATE_INFO: it goes with the state that follows it. */
void view_info(const uint8_t *msg, int32_t size);
/* A MSG_STATE that arrived at now (ms): into the buffer, and the
 * prediction lined up with it. */
void view_state(GameWorld *w, const uint8_t *msg, int32_t size, uint32_t now);
/* Before the world step of each frame: the objects set to what is drawn. */
void view_frame_begin(GameWorld *w);
/* This frame's buttons: the prediction moves by them; returns the input's number. */
uint32_t view_input(GameWorld *w, const uint8_t down[BUTTON_COUNT], const uint8_t pressed[BUTTON_COUNT],
                    const uint8_t released[BUTTON_COUNT]);
/* After the world is drawn: the corner figure. */
void view_overlay(GameWorld *w);

/* The next ping when one is due at now: 1 and the message, else 0. */
int32_t view_ping_due(uint32_t now, uint8_t out[MSG_PING_SIZE]);
/* A MSG_PONG read at now; the connection was last found empty at empty. */
void view_pong(const uint8_t *msg, int32_t size, uint32_t now, uint32_t empty);
/* The round trip to the host (ms), or -1 while unknown. */
extern "C" int32_t client_round_trip_ms(void);

#endif
