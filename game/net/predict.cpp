/*
 * predict.cpp - the own player's prediction and its reconciliation with the
 * host (see predict.h).
 *
 * One frame of the prediction is what one host step does to a player that
 * nobody hits: the jump flag follows presses and releases as the host's
 * does, a player that is not busy is steered by player_steer (walk, stand,
 * jump when resting), and move_object_dt moves it through the tiles of its
 * layer. Busy time counts down first, as the host compares its clock with
 * the end of the pull at the start of each step.
 *
 * Lining up with the host. The host holds each of this machine's numbered
 * inputs for about as long as its frame lasted (session.h), so its body
 * after the step that used input k is the prediction's body after frame k,
 * give or take the lead: how much more time the host's steps have run than
 * the frames of the inputs taken. A lead is already spent of the frames
 * after k, which run again with that much taken off their start; a host
 * behind runs frame k's buttons that much longer first. The result replaces the
 * predicted body; the difference goes into the drawn offset.
 */
#include "predict.h"

#include "match.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

Predictor g_own;
const int32_t kMostPlace = 65535 * 1000 + 999; /* 1/1000 px: the last pixel a state message can name */
const int32_t kMostSpeed = 2 * WORLD_MAX_FALL; /* px/s */

PredictFrame &frameAt(Predictor *p, int32_t age) { return p->frames[(p->newest - age + PREDICT_FRAMES) % PREDICT_FRAMES]; }

/* One frame of the body: buttons f over dt ms. */
void bodyStep(const GameWorld *w, const WorldObject *own, PredictBody *b, const PredictFrame &f, uint32_t dt)
{
    if (f.pressed[BUTTON_JUMP])
        b->jump = 1;
    if (f.released[BUTTON_JUMP])
        b->jump = 0;
    WorldObject o = *own;
    o.x = b->x;
    o.y = b->y;
    o.vx = b->vx;
    o.vy = b->vy;
    o.gravity = 1;
    PlayerSlot s{};
    s.facing = b->facing;
    b->busy_ms = b->busy_ms > dt ? b->busy_ms - dt : 0;
    if (b->busy_ms == 0) {
        const bool jump = b->jump != 0;
        b->jump = 0;
        player_steer(&o, &s, f.down[BUTTON_LEFT] != 0, f.down[BUTTON_RIGHT] != 0, jump);
    }
    /* A frame the host has already spent moves nothing (a move of 0 ms
     * would still nudge a resting body's vertical speed). */
    if (dt > 0)
        move_object_dt(w, &o, dt);
    b->x = o.x;
    b->y = o.y;
    b->vx = o.vx;
    b->vy = o.vy;
    b->facing = s.facing;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

/* The new body now: the change goes into the drawn offset (or is drawn at
 * once when it is a teleport) and is counted when it is more than rounding. */
void settle(Predictor *p, const PredictBody &b)
{
    const int32_t dx = p->body.x - b.x, dy = p->body.y - b.y;
    const int32_t size = larger(abs(dx), abs(dy));
    if (size > PREDICT_CORRECTION_PX * 1000) {
        p->corrections++;
        p->largest = larger(p->largest, size);
    }
    if (size > PREDICT_TELEPORT_PX * 1000) {
        p->off_x = p->off_y = 0;
    } else {
        p->off_x += dx;
        p->off_y += dy;
        const int32_t bound = PREDICT_TELEPORT_PX * 1000;
        p->off_x = p->off_x > bound ? bound : p->off_x < -bound ? -bound : p->off_x;
        p->off_y = p->off_y > bound ? bound : p->off_y < -bound ? -bound : p->off_y;
    }
    p->body = b;
}

/* Runs the frames newer than age again from start. The host's steps had
 * run lead ms more than the frames up to age: that much of the frames after
 * it is spent already; behind (negative), frame age's buttons run that much
 * longer first. */
void replay(Predictor *p, const GameWorld *w, const WorldObject *own, PredictBody start, int32_t age, int32_t lead)
{
    PredictBody b = start;
    uint32_t spent = lead > 0 ? (uint32_t)lead : 0;
    if (lead < 0) {
        PredictFrame more = frameAt(p, age);
        memset(more.pressed, 0, sizeof more.pressed); /* its presses and releases are in the host's body */
        memset(more.released, 0, sizeof more.released);
        bodyStep(w, own, &b, more, (uint32_t)-lead);
    }
    for (int32_t a = age - 1; a >= 0; a--) {
        PredictFrame &f = frameAt(p, a);
        const uint32_t skip = spent < f.dt ? spent : f.dt;
        spent -= skip;
        bodyStep(w, own, &b, f, f.dt - skip);
        f.after = b;
    }
    settle(p, b);
}

/* True when the host's body is where the prediction was within
 * PREDICT_SLIP_FRAMES of the frame it answers, and as busy: the two
 * machines' frames fall differently (the host took the input a little
 * earlier or later than this machine's frame), not a different path. */
bool agrees(Predictor *p, const PredictBody &host, int32_t age)
{
    const int32_t from = age - PREDICT_SLIP_FRAMES < 0 ? 0 : age - PREDICT_SLIP_FRAMES;
    const int32_t to = age + PREDICT_SLIP_FRAMES >= p->count ? p->count - 1 : age + PREDICT_SLIP_FRAMES;
    const PredictBody &mine = frameAt(p, age).after;
    if ((host.busy_ms > 0) != (mine.busy_ms > 0) || host.facing != mine.facing)
        return false;
    /* On the path: within a pixel of the stretch between two kept frames. */
    auto near = [&](const PredictBody &a, const PredictBody &b) {
        return host.x >= std::min(a.x, b.x) - 1000 && host.x <= std::max(a.x, b.x) + 1000 &&
               host.y >= std::min(a.y, b.y) - 1000 && host.y <= std::max(a.y, b.y) + 1000;
    };
    for (int32_t a = from; a <= to; a++) {
        const PredictBody &b = frameAt(p, a).after;
        if (near(b, a + 1 <= to ? frameAt(p, a + 1).after : b))
            return true;
    }
    return false;
}

/* The offset's share of one frame: a quarter of it, at least 0.3 px, at most PREDICT_STEP_PX. */
int32_t shrink(int32_t off)
{
    int32_t m = abs(off) / 4;
    m = m < 300 ? 300 : m > PREDICT_STEP_PX * 1000 ? PREDICT_STEP_PX * 1000 : m;
    if (abs(off) <= m)
        return 0;
    return off > 0 ? off - m : off + m;
}

} // namespace

void predict_reset(Predictor *p)
{
    const uint32_t seq = p->next_seq ? p->next_seq : 1;
    const uint32_t corrections = p->corrections;
    const int32_t largest = p->largest;
    memset(p, 0, sizeof *p);
    p->next_seq = seq;
    p->corrections = corrections;
    p->largest = largest;
}

void predict_begin(Predictor *p, const PredictBody *from)
{
    predict_reset(p);
    p->active = true;
    p->body = *from;
}

uint32_t predict_input(Predictor *p, const GameWorld *w, const WorldObject *own, const uint8_t down[BUTTON_COUNT],
                       const uint8_t pressed[BUTTON_COUNT], const uint8_t released[BUTTON_COUNT], uint32_t dt)
{
    if (p->next_seq == 0)
        p->next_seq = 1;
    const uint32_t seq = p->next_seq++;
    if (!p->active || !own)
        return seq;
    p->newest = (p->newest + 1) % PREDICT_FRAMES;
    if (p->count < PREDICT_FRAMES)
        p->count++;
    PredictFrame &f = frameAt(p, 0);
    f.seq = seq;
    memcpy(f.down, down, BUTTON_COUNT);
    memcpy(f.pressed, pressed, BUTTON_COUNT);
    memcpy(f.released, released, BUTTON_COUNT);
    f.dt = dt;
    bodyStep(w, own, &p->body, f, dt);
    f.after = p->body;
    return seq;
}

void predict_host_info(Predictor *p, const GameWorld *w, const WorldObject *own, const StateInfo *info)
{
    if (!p->active || !own || (info->flags & STATE_INFO_NO_PLAYER))
        return;
    p->holding = (info->flags & STATE_INFO_HOLDING) ? 1 : 0;
    /* Only what a world can hold: a place a state message can carry, speeds
     * no rule makes larger (so no motion runs past the integers). */
    auto clamp = [](int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; };
    PredictBody host{};
    host.x = clamp(info->x, 0, kMostPlace);
    host.y = clamp(info->y, 0, kMostPlace);
    host.vx = clamp(info->vx, -kMostSpeed, kMostSpeed);
    host.vy = clamp(info->vy, -kMostSpeed, kMostSpeed);
    host.facing = info->facing;
    host.busy_ms = info->busy_ms;
    host.jump = (info->flags & STATE_INFO_JUMP) ? 1 : 0;
    for (int32_t age = 0; age < p->count; age++)
        if (frameAt(p, age).seq == info->input_seq) {
            if (!agrees(p, host, age))
                replay(p, w, own, host, age, info->lead_ms);
            return;
        }
    /* An input older than every kept frame (or none yet): the host's body as it is. */
    settle(p, host);
}

void predict_host_pixels(Predictor *p, const GameWorld *w, const WorldObject *own, int32_t x_px, int32_t y_px,
                         int32_t direction)
{
    if (!p->active || !own)
        return;
    p->holding = direction >= 6 ? 1 : 0;
    /* While the host shows it pulling, the prediction keeps still too. */
    if ((direction == 4 || direction == 5) && p->body.busy_ms < 50)
        p->body.busy_ms = 50;
    auto off = [&](const PredictBody &b) { return larger(abs(b.x / 1000 - x_px), abs(b.y / 1000 - y_px)); };
    if (off(p->body) <= 1)
        return;
    int32_t best = -1, best_off = INT_MAX;
    for (int32_t age = 0; age < p->count; age++) {
        const int32_t d = off(frameAt(p, age).after);
        if (d <= 1)
            return; /* the host is where this machine was a little while ago */
        if (d < best_off) {
            best_off = d;
            best = age;
        }
    }
    PredictBody start = best >= 0 ? frameAt(p, best).after : p->body;
    start.x = x_px * 1000 + start.x % 1000;
    start.y = y_px * 1000 + start.y % 1000;
    if (direction == 4 || direction == 5)
        start.busy_ms = start.busy_ms < 50 ? 50 : start.busy_ms;
    if (best < 0)
        settle(p, start);
    else
        replay(p, w, own, start, best, 0);
}

void predict_draw(Predictor *p, WorldObject *o)
{
    if (!p->active)
        return;
    o->x = p->body.x + p->off_x;
    o->y = p->body.y + p->off_y;
    o->vx = p->body.vx;
    o->vy = p->body.vy;
    o->direction = player_pose(p->body.busy_ms > 0, p->body.facing, p->body.vx != 0, p->holding != 0);
    p->off_x = shrink(p->off_x);
    p->off_y = shrink(p->off_y);
}

StateInfo state_info_of(const GameWorld *w, int32_t player)
{
    StateInfo info{};
    info.flags = STATE_INFO_NO_PLAYER;
    if (!w || player < 0 || player > 3)
        return info;
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (o.player != player || o.health <= 0 || o.logic != player_logic)
            continue;
        const PlayerSlot &s = w->slots[player];
        const uint32_t now = world_clock.now();
        const uint32_t busy = now < s.busy_until ? s.busy_until - now : 0;
        info.input_seq = s.input_seq;
        info.lead_ms = (int16_t)player_input[player].lead_ms.load();
        info.busy_ms = (uint16_t)(busy > 0xffff ? 0xffff : busy);
        info.x = o.x;
        info.y = o.y;
        info.vx = o.vx;
        info.vy = o.vy;
        info.facing = s.facing ? 1 : 0;
        info.flags = (uint8_t)((player_input[player].jump.load() ? STATE_INFO_JUMP : 0) |
                               (s.held ? STATE_INFO_HOLDING : 0));
        break;
    }
    return info;
}

Predictor *predict_own(void) { return &g_own; }

extern "C" void predict_stats_get(uint32_t *count, int32_t *largest)
{
    *count = g_own.corrections;
    *largest = g_own.largest;
}
