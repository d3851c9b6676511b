/*
 * view.cpp - the match as a machine that does not host draws it (see
 * view.h): states into the buffer, the prediction lined up with each, the
 * objects set before each world step, the round trip in the corner.
 *
 * Order in a frame: the logic handler hands over what arrived (view_info,
 * view_state); the render handler sets the objects (view_frame_begin), steps
 * and draws the world, draws the corner (view_overlay) and sends the
 * buttons, which move the prediction (view_input); the next frame draws it.
 */
#include "view.h"

#include "match.h"
#include "predict.h"
#include "snapbuf.h"
#include "sockets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SnapBuffer g_states;
StateInfo g_info;
bool g_info_fresh = false;

uint32_t g_ping_next = 0;
bool g_ping_started = false;
/* Each answer: when it was read, and when the connection was last found
 * empty before (it came in between), both less the ping's time. */
int32_t g_rtt_high[VIEW_PING_KEPT], g_rtt_low[VIEW_PING_KEPT];
int32_t g_rtt_count = 0, g_rtt_next = 0;

TextSurface *g_corner = nullptr;
Font *g_font = nullptr;
int32_t g_corner_shown = -1;

bool predicting(const GameWorld *w)
{
    return w && !w->is_host && w->own_object >= 0 && w->own_object < w->object_count;
}

/* A vegetable a player carries sits on top of the player's hitbox, centred
 * on it: where it would sit on the player at (x, y). */
void carriedSpot(const WorldObject *veg, const WorldObject *carrier, int32_t x, int32_t y, int32_t *vx, int32_t *vy)
{
    WorldObject at = *carrier;
    at.x = x;
    at.y = y;
    plant_carried_at(&at, veg, vx, vy);
}

/* This machine reads its connection only a few times a frame, and not while
 * it waits for the next frame: an answer is read up to a frame after it
 * came. The round trip is at most the smallest read time, and at least the
 * largest time the connection was last seen empty: the middle of the two
 * (the smallest read time when they disagree, as on a link whose delay
 * moved). */
int32_t rttNow(void)
{
    if (g_rtt_count == 0)
        return -1;
    int32_t high = g_rtt_high[0], low = g_rtt_low[0];
    for (int32_t i = 1; i < g_rtt_count; i++) {
        high = g_rtt_high[i] < high ? g_rtt_high[i] : high;
        low = g_rtt_low[i] > low ? g_rtt_low[i] : low;
    }
    return low <= high ? (low + high + 1) / 2 : high;
}

} // namespace

void view_font_set(Font *font) { g_font = font; }

void view_reset(void)
{
    snap_reset(&g_states);
    predict_reset(predict_own());
    g_info_fresh = false;
}

void view_info(const uint8_t *msg, int32_t size) { g_info_fresh = msg_state_info_decode(msg, size, &g_info) == 0; }

void view_state(GameWorld *w, const uint8_t *msg, int32_t size, uint32_t now)
{
    const bool with_info = g_info_fresh;
    g_info_fresh = false;
    if (!w)
        return;
    snap_push(&g_states, msg, size, with_info, g_info.host_ms, now);
    if (!predicting(w))
        return;
    const int32_t i = w->own_object;
    if (MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * (i + 1) > size)
        return;
    const uint8_t *r = msg + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i;
    const int32_t x = get_u16(r), y = get_u16(r + 2), direction = r[4], health = get_u16(r + 6);
    Predictor *p = predict_own();
    WorldObject *own = &w->objects[i];
    if (health == 0) {
        if (p->active)
            predict_reset(p);
        return;
    }
    if (!p->active) {
        PredictBody b{};
        if (with_info && !(g_info.flags & STATE_INFO_NO_PLAYER)) {
            b.x = g_info.x;
            b.y = g_info.y;
            b.vx = g_info.vx;
            b.vy = g_info.vy;
            b.facing = g_info.facing;
            b.busy_ms = g_info.busy_ms;
        } else {
            b.x = x * 1000;
            b.y = y * 1000;
            b.facing = (direction & 1) ? 0 : 1; /* odd pictures face left */
        }
        predict_begin(p, &b);
        return;
    }
    if (with_info)
        predict_host_info(p, w, own, &g_info);
    else
        predict_host_pixels(p, w, own, x, y, direction);
}

void view_frame_begin(GameWorld *w)
{
    if (!w || w->is_host || snap_sample(&g_states, world_clock.now(), w->objects, w->object_count, -1) != 0)
        return;
    if (!predicting(w))
        return;
    Predictor *p = predict_own();
    WorldObject &own = w->objects[w->own_object];
    /* The own player's health is the newest the host sent, not the played-out one. */
    const Snap *s = snap_newest(&g_states);
    const int32_t i = w->own_object;
    if (s && MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * (i + 1) <= s->size)
        own.health = get_u16(s->msg + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i + 6);
    if (!p->active || own.health == 0)
        return;
    const int32_t host_x = own.x, host_y = own.y;
    predict_draw(p, &own);
    /* A vegetable on the host's picture of this player rides on the predicted one. */
    for (int32_t j = 0; j < w->object_count; j++) {
        WorldObject &v = w->objects[j];
        if (j == i || v.logic != plant_logic || v.direction < 3 || v.direction > 6 || v.health == 0)
            continue;
        int32_t sx, sy;
        carriedSpot(&v, &own, host_x, host_y, &sx, &sy);
        if (abs(v.x - sx) <= 1000 && abs(v.y - sy) <= 1000) {
            v.x += own.x - host_x;
            v.y += own.y - host_y;
        }
    }
}

uint32_t view_input(GameWorld *w, const uint8_t down[BUTTON_COUNT], const uint8_t pressed[BUTTON_COUNT],
                    const uint8_t released[BUTTON_COUNT])
{
    Predictor *p = predict_own();
    const WorldObject *own = predicting(w) ? &w->objects[w->own_object] : nullptr;
    return predict_input(p, w, own, down, pressed, released, world_clock.frame_time());
}

void view_overlay(GameWorld *w)
{
    if (!w || w->is_host)
        return;
    const int32_t rtt = rttNow();
    if (rtt <= VIEW_RTT_SHOWN_MS || !g_font)
        return;
    if (rtt != g_corner_shown || !g_corner) {
        char text[32];
        snprintf(text, sizeof text, "Ping %d ms", (int)rtt);
        const TV_PLATFORM pf = tv_platform_get();
        const int32_t width = tv_font_string_w(g_font, text);
        tv_text_surface_free(g_corner);
        g_corner = tv_text_surface_new(g_font, 32, -1, pf.screen_w - width - 8, 40);
        tv_text_surface_string_append(g_corner, text);
        g_corner_shown = rtt;
    }
    tv_render_offset(0, 0);
    if (rtt > 150)
        tv_render_tint(200, 30, 30, 255);
    else
        tv_render_tint(30, 30, 30, 255);
    tv_text_surface_draw(g_corner);
    tv_render_tint(255, 255, 255, 255);
}

int32_t view_ping_due(uint32_t now, uint8_t out[MSG_PING_SIZE])
{
    if (g_ping_started && (int32_t)(now - g_ping_next) < 0)
        return 0;
    g_ping_started = true;
    g_ping_next = now + VIEW_PING_EVERY_MS;
    const int32_t rtt = rttNow();
    msg_ping_encode(out, now, rtt < 0 || rtt >= (int32_t)RTT_UNKNOWN ? (uint16_t)RTT_UNKNOWN : (uint16_t)rtt);
    return 1;
}

void view_pong(const uint8_t *msg, int32_t size, uint32_t now, uint32_t empty)
{
    uint32_t token;
    if (msg_pong_decode(msg, size, &token) != 0)
        return;
    const int32_t rtt = (int32_t)(now - token);
    if (rtt < 0 || rtt > 60000)
        return; /* not a ping of this machine's */
    const int32_t low = (int32_t)(empty - token);
    g_rtt_high[g_rtt_next] = rtt;
    g_rtt_low[g_rtt_next] = low < 0 ? 0 : low > rtt ? rtt : low;
    g_rtt_next = (g_rtt_next + 1) % VIEW_PING_KEPT;
    if (g_rtt_count < VIEW_PING_KEPT)
        g_rtt_count++;
}

extern "C" int32_t client_round_trip_ms(void) { return rttNow(); }
