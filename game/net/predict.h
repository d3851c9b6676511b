/*
 * predict.h - the own player drawn at once on a machine that does not host:
 * a prediction that runs the match's own player movement (player_steer,
 * move_object_dt) on this machine's buttons as they are pressed, and is
 * lined up with the host's state as that arrives.
 *
 * The host stays authoritative: it alone pulls, throws, hits and decides
 * health; the prediction only walks, jumps and falls, and keeps still while
 * the host says the player is pulling. Each frame's buttons, frame time and
 * the predicted body after it are kept for about two seconds. When the host
 * says which input its step used (MSG_STATE_INFO: its exact body, and how
 * far its steps ran ahead of that input's frames) and that body lies on the
 * predicted path within a frame or two of that input (the two machines'
 * frames fall a little differently: not a different path), nothing
 * changes; otherwise the body is taken from the host and the later frames
 * run again on it. A host that does not number inputs sends only pixel
 * positions: a kept frame the host's position matches counts as agreed, and
 * when none does the body is moved to the host's position at the nearest
 * kept frame and the later frames run again.
 *
 * A change of the predicted body that this brings is not drawn at once: the
 * drawn position keeps an offset that shrinks over a few frames, at most a
 * few pixels a frame; a change beyond PREDICT_TELEPORT_PX is drawn at once.
 *
 * Pure: no sockets, no clock of its own (times and frame lengths are passed
 * in); main thread only.
 */
#ifndef RB_PREDICT_H
#define RB_PREDICT_H

#include <stdint.h>

#include "msg.h"

struct GameWorld;
struct WorldObject;

#define PREDICT_FRAMES 128        /* frames kept: about two seconds */
#define PREDICT_TELEPORT_PX 64    /* a correction beyond this is drawn at once */
#define PREDICT_STEP_PX 4         /* the most the drawn offset shrinks in a frame */
#define PREDICT_CORRECTION_PX 2   /* a change of more than this counts as a correction */
#define PREDICT_SLIP_FRAMES 2     /* the host's body this many frames early or late still agrees */

/* What the prediction moves: the host's own record of a player, in short. */
struct PredictBody {
    int32_t x, y;   /* 1/1000 px */
    int32_t vx, vy; /* px/s */
    int32_t facing; /* 0 left, 1 right */
    uint32_t busy_ms; /* pulling: neither walks nor jumps */
    uint8_t jump;     /* a jump asked for and not yet taken */
};

struct PredictFrame {
    uint32_t seq;
    uint8_t down[BUTTON_COUNT];
    uint8_t pressed[BUTTON_COUNT], released[BUTTON_COUNT];
    uint32_t dt;
    PredictBody after;
};

struct Predictor {
    bool active;         /* following a living own player */
    PredictBody body;    /* now */
    uint8_t holding;     /* the host says it holds a vegetable */
    PredictFrame frames[PREDICT_FRAMES];
    int32_t newest, count;
    uint32_t next_seq;   /* the number the next input gets */
    int32_t off_x, off_y; /* drawn minus predicted, 1/1000 px */
    uint32_t corrections;
    int32_t largest;     /* 1/1000 px */
};

void predict_reset(Predictor *p);
/* Starts following the own player from the host's body. */
void predict_begin(Predictor *p, const PredictBody *from);
/* One frame of this machine's buttons: their number (what MSG_INPUT_SEQ
 * carries), and the body moved by them over dt ms. own is the own player's
 * object (its sprite and layer; nothing in it is changed). */
uint32_t predict_input(Predictor *p, const GameWorld *w, const WorldObject *own, const uint8_t down[BUTTON_COUNT],
                       const uint8_t pressed[BUTTON_COUNT], const uint8_t released[BUTTON_COUNT], uint32_t dt);
/* The host's exact body after the step that used input info->input_seq. */
void predict_host_info(Predictor *p, const GameWorld *w, const WorldObject *own, const StateInfo *info);
/* The host's pixel position and picture of the player (a host that does not number inputs). */
void predict_host_pixels(Predictor *p, const GameWorld *w, const WorldObject *own, int32_t x_px, int32_t y_px,
                         int32_t direction);
/* Where to draw the own player this frame: position and picture into o;
 * the drawn offset shrinks by one frame's share. */
void predict_draw(Predictor *p, WorldObject *o);
/* The host's body of player p in a world it simulates (what MSG_STATE_INFO sends). */
StateInfo state_info_of(const GameWorld *w, int32_t player);

/* Corrections so far and the largest (1/1000 px), of the game's own
 * prediction (the benchmarks read them). */
extern "C" void predict_stats_get(uint32_t *count, int32_t *largest);
/* The game's own predictor. */
Predictor *predict_own(void);

#endif
