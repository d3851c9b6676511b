/*
 * physics.cpp - movement of world objects through the tiles of their map
 * layer: gravity, speeds and the four one-way blocking bits of a tile.
 *
 * Positions are integers in thousandths of a pixel and speeds pixels per
 * second, so one frame moves an object by speed x frame time thousandths.
 * That motion is split into sub-steps that never cross more than one pixel
 * boundary on one axis: inside a pixel an object moves freely, and only
 * when its leading edge is about to enter a new tile row or column are the
 * two tiles at the ends of that edge looked at. If either carries the bit
 * that blocks this direction (a floor blocks moving down into it, a ceiling
 * moving up, walls left and right), the rest of the motion along that axis
 * is dropped and the speed on that axis is set (0, or -1 for a ceiling, so
 * that a jump into a ceiling neither allows a new jump nor lands a thrown
 * vegetable). Which axis goes next follows the ratio dx/dy of the whole
 * frame, so a diagonal move takes a stair-stepped path along its line.
 *
 * A resting object is held at vy 0: gravity makes it fall a little each
 * frame, and either the step into the floor is blocked (vy := 0) or, while
 * it is still inside its pixel and it stood at the start of the frame, the
 * standing test puts vy back to 0.
 *
 * A frame time counts for at most kMaxFrameMs (one second): after a stall
 * (a machine that slept, a window dragged for minutes) objects move as far
 * as in one long frame of a second, never further, and the motion of any
 * speed over such a frame stays far inside 32 bits. Ordinary frames, even
 * those of a machine running at a few frames a second, are not touched.
 *
 * The rule itself is body_move: a hitbox, a position, a speed and a frame
 * time through a layer, reading nothing else, so that whatever predicts a
 * motion (the computer players' navigation and their flight predictions)
 * predicts it with exactly the rule the world moves objects by;
 * move_object applies it to a world object with the world clock's frame.
 *
 * Every cell outside the layer blocks in all four directions, so an object
 * can never leave the map even where the map's own tiles leave a gap; tile
 * numbers are floor divisions so that the pixel left of 0 is outside.
 * Objects in a layer the map does not have cannot move at all.
 */
#include "match.h"

namespace {

const uint32_t kAllBlocking = TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT;
/* The longest frame time the physics applies (ms); longer ones count as this. */
const int64_t kMaxFrameMs = 1000;
/* The most motion one frame may ask for on one axis (1/1000 px): a million
 * pixels, beyond any map, and with the pixel remainder still inside 32 bits. */
const int64_t kMaxMotion = 1000000000;

int32_t motion(int64_t speed, int64_t dt)
{
    const int64_t m = speed * dt;
    return (int32_t)(m > kMaxMotion ? kMaxMotion : m < -kMaxMotion ? -kMaxMotion : m);
}

int32_t floorDiv(int32_t a, int32_t b)
{
    int32_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        q--;
    return q;
}

const WorldLayer *layerOf(const GameWorld *w, const WorldObject *o)
{
    if (!w->layers || o->layer < 0 || o->layer >= w->layer_count)
        return nullptr;
    const WorldLayer *l = &w->layers[o->layer];
    if (!l->tiles || l->tile_w <= 0 || l->tile_h <= 0 || l->width <= 0 || l->height <= 0)
        return nullptr;
    return l;
}

/* The tile value at a cell; a cell outside the layer blocks everything. */
uint32_t cell(const WorldLayer *l, int32_t column, int32_t row)
{
    if (!l || column < 0 || row < 0 || column >= l->width || row >= l->height)
        return kAllBlocking;
    return l->tiles[(size_t)row * (size_t)l->width + (size_t)column];
}

/* Motion along one axis: pos and rem are the position and the motion left
 * (1/1000 px), speed the speed on that axis. The leading edge is at
 * lead_pos (moving towards larger values) or lead_neg from the position's
 * pixel; the band c .. c + e is the pixels across the axis that it covers. */
struct Axis {
    const WorldLayer *layer;
    bool vertical;
    int32_t lead_pos, lead_neg;
    int32_t c, e;
};

/* Crosses into the next pixel if the two tiles at the ends of the leading
 * edge let it: a step to the boundary (or a whole pixel from one), or, when
 * blocked, the rest of the motion is dropped and the speed set. */
void axisStep(const Axis &a, int32_t step, uint32_t bit, int32_t edge, int32_t contact, int32_t &pos, int32_t &rem,
              int32_t &speed)
{
    if (rem == 0)
        return;
    const int32_t p = pos / 1000 + edge;
    const int32_t q = rem > 0 ? p + 1 : p - 1;
    if (a.layer) {
        const int32_t ts = a.vertical ? a.layer->tile_h : a.layer->tile_w;
        const int32_t tp = floorDiv(p, ts), tq = floorDiv(q, ts);
        if (tp == tq) {
            pos += step;
            rem -= step;
            return;
        }
        uint32_t t1, t2;
        if (a.vertical) {
            t1 = cell(a.layer, floorDiv(a.c, a.layer->tile_w), tq);
            t2 = cell(a.layer, floorDiv(a.c + a.e, a.layer->tile_w), tq);
        } else {
            t1 = cell(a.layer, tq, floorDiv(a.c, a.layer->tile_h));
            t2 = cell(a.layer, tq, floorDiv(a.c + a.e, a.layer->tile_h));
        }
        if (!((t1 | t2) & bit)) {
            pos += step;
            rem -= step;
            return;
        }
    }
    speed = contact;
    rem = 0;
}

/* One sub-step: all of the rest when it stays inside the current pixel
 * (then true), else one crossing of a pixel boundary. A blocked move up
 * leaves the speed at -1, every other blocked move at 0. */
bool subStep(const Axis &a, int32_t &pos, int32_t &rem, int32_t &speed)
{
    const int32_t f = pos % 1000; /* with the sign of pos */
    if (f + rem >= 0 && f + rem <= 999) {
        pos += rem;
        rem = 0;
        return true;
    }
    if (rem > 0)
        axisStep(a, 1000 - f, a.vertical ? TILE_BLOCK_DOWN : TILE_BLOCK_RIGHT, a.lead_pos, 0, pos, rem, speed);
    else
        axisStep(a, f == 0 ? -1000 : -f, a.vertical ? TILE_BLOCK_UP : TILE_BLOCK_LEFT, a.lead_neg, a.vertical ? -1 : 0,
                 pos, rem, speed);
    return false;
}

} // namespace

void object_hitbox(const WorldObject *o, int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    int32_t hx = 0, hy = 0, hw = 0, hh = 0;
    tv_sprite_hitbox(o->sprite, &hx, &hy, &hw, &hh);
    *x = o->x / 1000 + hx;
    *y = o->y / 1000 + hy;
    *w = hw;
    *h = hh;
}

const WorldLayer *world_layer_of(const GameWorld *w, const WorldObject *o) { return layerOf(w, o); }

int32_t body_standing(const WorldLayer *l, const BodyBox &box, int32_t x, int32_t y)
{
    if (!l)
        return 1; /* nowhere to fall */
    const int32_t px = x / 1000 + box.x, py = y / 1000 + box.y;
    /* Probe points just outside the lower corners, turned into cells by
     * unsigned division: a point left of or above the map is outside. */
    auto probe = [l](int32_t qx, int32_t qy) {
        uint32_t column = (uint32_t)qx / (uint32_t)l->tile_w, row = (uint32_t)qy / (uint32_t)l->tile_h;
        if (column >= (uint32_t)l->width || row >= (uint32_t)l->height)
            return kAllBlocking;
        return l->tiles[(size_t)column + (size_t)row * (size_t)l->width];
    };
    uint32_t left = probe(px - 1, py + box.h + 1), right = probe(px + box.w + 1, py + box.h + 1);
    return (left & TILE_BLOCK_DOWN) && (right & TILE_BLOCK_DOWN) ? 1 : 0;
}

int32_t object_standing(const GameWorld *w, const WorldObject *o)
{
    BodyBox box;
    tv_sprite_hitbox(o->sprite, &box.x, &box.y, &box.w, &box.h);
    return body_standing(layerOf(w, o), box, o->x, o->y);
}

void body_move(const WorldLayer *l, const BodyBox &box, uint32_t frame_ms, BodyState &b)
{
    const int32_t hx = box.x, hy = box.y;
    const int32_t wi = box.w - 1, he = box.h - 1; /* inclusive extents */
    const int64_t dt = frame_ms > kMaxFrameMs ? kMaxFrameMs : (int64_t)frame_ms;

    int32_t g = b.gravity == 0 ? 0 : b.gravity == 2 ? 2 * WORLD_GRAVITY : WORLD_GRAVITY;
    int32_t vy0 = b.vy;
    int64_t vy = (int64_t)b.vy + dt * g / 1000;
    b.vy = vy > WORLD_MAX_FALL ? WORLD_MAX_FALL : (int32_t)vy;
    if (b.vy == 0 && b.gravity != 0)
        b.vy = 1;
    /* The ratios below are taken in 64 bits: dx * 1000 would not fit in 32. */
    int32_t dy = motion(b.vy, dt);
    if (dy > 999 || dy < 0)
        vy0 = b.vy;
    int32_t dx = motion(b.vx, dt);
    const int64_t r = (int64_t)dx * 1000 / (dy != 0 ? dy : 1);

    while (dx != 0 || dy != 0) {
        if (dx != 0 && (dy == 0 || (int64_t)dx * 1000 / dy > r)) {
            subStep(Axis{l, false, hx + wi, hx, b.y / 1000 + hy, he}, b.x, dx, b.vx);
        } else if (subStep(Axis{l, true, hy + he, hy, b.x / 1000 + hx, wi}, b.y, dy, b.vy)) {
            if (vy0 == 0 && body_standing(l, box, b.x, b.y))
                b.vy = 0;
        }
    }
}

void move_object(GameWorld *w, WorldObject *o) { move_object_dt(w, o, world_clock.frame_time()); }

void move_object_dt(const GameWorld *w, WorldObject *o, uint32_t frame)
{
    BodyBox box;
    tv_sprite_hitbox(o->sprite, &box.x, &box.y, &box.w, &box.h);
    BodyState b{o->x, o->y, o->vx, o->vy, o->gravity};
    body_move(layerOf(w, o), box, frame, b);
    o->x = b.x;
    o->y = b.y;
    o->vx = b.vx;
    o->vy = b.vy;
}
