/*
 * snapbuf.h - the world states a client has received, drawn a little late
 * so that states that come in clumps or late still give even motion.
 *
 * Each state carries the time the host took it: the host's clock where the
 * host sends it (MSG_STATE_INFO), otherwise a clock made up here from the
 * states' mean spacing. The smallest recent difference between arrival and
 * that time is the link's own delay; how much later than that a state came
 * is its lateness. The picture is drawn at "now minus the link's delay minus
 * the play-out delay", interpolated between the two states around it. The
 * play-out delay follows the lateness of the last two seconds of states (a
 * high percentile, plus half a host frame), and is nothing while states come
 * on time, as on a quiet cable: then the newest state is drawn as it comes.
 * It changes by at most a millisecond or two a frame, so motion never jumps.
 *
 * Positions are interpolated between two states in which the object lives
 * and moved less than SNAP_TELEPORT_PX; everything else (picture, health,
 * angle, and a move beyond that) is taken from the nearer state.
 *
 * Pure: times are passed in (ms, any clock that wraps at 32 bits).
 */
#ifndef RB_SNAPBUF_H
#define RB_SNAPBUF_H

#include <stdint.h>

#include "msg.h"

struct WorldObject;

#define SNAP_KEPT 32          /* states kept: half a second at the host's rate */
#define SNAP_WINDOW 120       /* states the delays are judged over: about two seconds */
#define SNAP_TELEPORT_PX 100  /* a move beyond this between two states is not interpolated */
#define SNAP_DELAY_MAX_MS 250 /* the longest play-out delay */

struct Snap {
    uint32_t stamp;   /* when the host took it, on the stamp clock */
    uint32_t arrived; /* when it came, on this machine's clock */
    int32_t size;
    uint8_t msg[MSG_MAX_SIZE];
};

struct SnapBuffer {
    Snap kept[SNAP_KEPT];
    int32_t newest, count;
    int32_t transit[SNAP_WINDOW]; /* arrived - stamp of the last states */
    int32_t transit_count, transit_next;
    int32_t link_ms;   /* the smallest of those: the link's own delay */
    int32_t target_ms; /* play-out delay the lateness asks for */
    int32_t delay_ms;  /* play-out delay now, following the target */
    uint32_t last_sample;
    bool host_clock;   /* stamps are the host's clock */
    int32_t gap_x16;   /* made-up clock: mean spacing of arrivals, 1/16 ms */
    uint32_t made_base; /* made-up clock: its start, and the newest stamp after it (1/16 ms) */
    uint32_t made_x16;
    uint32_t starved;  /* samples drawn past the newest state while the delay was on */
};

void snap_reset(SnapBuffer *b);
/* A state arrived at now; with_stamp: the host took it at stamp (host clock). */
void snap_push(SnapBuffer *b, const uint8_t *msg, int32_t size, bool with_stamp, uint32_t stamp, uint32_t now);
/* Writes the state at the play-out time for now into the objects (the
 * fields a state carries), all but object skip (-1: none). Returns 0, or -1
 * with nothing written while no state has come. */
int32_t snap_sample(SnapBuffer *b, uint32_t now, WorldObject *objects, int32_t count, int32_t skip);
/* The newest state, or null. */
const Snap *snap_newest(const SnapBuffer *b);

#endif
