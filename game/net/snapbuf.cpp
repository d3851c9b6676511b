/*
 * snapbuf.cpp - the client's buffer of world states and their play-out
 * (see snapbuf.h).
 *
 * The link's own delay is the smallest transit (arrival minus stamp) of the
 * last SNAP_WINDOW states; differences of the two clocks cancel out in it.
 * A state's lateness is its transit beyond that. The play-out delay asks
 * for the 95th percentile of lateness plus half a host frame, so that
 * nearly always a state newer than the play-out time has come; while the
 * percentile is 2 ms or less the delay is 0 and the newest state is drawn.
 */
#include "snapbuf.h"

#include "world.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const int32_t kOnTimeMs = 2;     /* lateness up to this counts as on time */
const int32_t kMarginMs = 8;     /* half a host frame */
const int32_t kStallMs = 1000;   /* a state this late starts the clocks again */
const int32_t kRiseMs = 2, kFallMs = 1; /* how fast the delay follows, per sample */

const Snap &snapAt(const SnapBuffer *b, int32_t age) { return b->kept[(b->newest - age + SNAP_KEPT) % SNAP_KEPT]; }

int32_t since(uint32_t later, uint32_t earlier) { return (int32_t)(later - earlier); }

void delaysUpdate(SnapBuffer *b)
{
    int32_t n = b->transit_count;
    int32_t link = b->transit[0];
    for (int32_t i = 1; i < n; i++)
        link = std::min(link, b->transit[i]);
    b->link_ms = link;
    int32_t late[SNAP_WINDOW];
    for (int32_t i = 0; i < n; i++) /* clocks may be anything: taken in 64 bits, a lateness beyond a minute is a minute */
        late[i] = (int32_t)std::min((int64_t)b->transit[i] - link, (int64_t)60000);
    const int32_t k = (n * 95) / 100 < n ? (n * 95) / 100 : n - 1;
    std::nth_element(late, late + k, late + n);
    const int32_t p95 = late[k];
    b->target_ms = p95 <= kOnTimeMs ? 0 : std::min(p95 + kMarginMs, (int32_t)SNAP_DELAY_MAX_MS);
}

/* One record's fields into an object, as a state message sets them. */
void recordApply(const uint8_t *r, WorldObject *o)
{
    o->x = (int32_t)get_u16(r) * 1000;
    o->y = (int32_t)get_u16(r + 2) * 1000;
    o->direction = r[4];
    o->angle = (int32_t)r[5] * 20;
    o->health = get_u16(r + 6);
    o->max_health = get_u16(r + 8);
}

int32_t records(const Snap &s) { return (s.size - MSG_HEADER_SIZE) / MSG_STATE_RECORD_SIZE; }

} // namespace

void snap_reset(SnapBuffer *b) { memset(b, 0, sizeof *b); }

void snap_push(SnapBuffer *b, const uint8_t *msg, int32_t size, bool with_stamp, uint32_t stamp, uint32_t now)
{
    if (size < MSG_HEADER_SIZE || size > MSG_MAX_SIZE)
        return;
    if (b->count > 0 && with_stamp != b->host_clock)
        snap_reset(b);
    if (!with_stamp) {
        /* The made-up clock: the first arrival, then the mean spacing. */
        if (b->count == 0) {
            b->gap_x16 = 16 * 16;
            b->made_base = now;
            b->made_x16 = 0;
        } else {
            int32_t gap = since(now, snapAt(b, 0).arrived);
            gap = gap < 0 ? 0 : gap > 100 ? 100 : gap;
            b->gap_x16 += (gap * 16 - b->gap_x16) / 32;
            b->made_x16 += (uint32_t)b->gap_x16;
        }
        stamp = b->made_base + b->made_x16 / 16u;
    }
    if (b->count > 0 && (int64_t)since(now, stamp) - b->link_ms > kStallMs) {
        snap_reset(b); /* a long stall, or a clock that jumped: start again */
        if (!with_stamp) {
            b->gap_x16 = 16 * 16;
            b->made_base = now;
            b->made_x16 = 0;
            stamp = now;
        }
    }
    b->host_clock = with_stamp;
    b->newest = (b->newest + 1) % SNAP_KEPT;
    if (b->count < SNAP_KEPT)
        b->count++;
    Snap &s = b->kept[b->newest];
    s.stamp = stamp;
    s.arrived = now;
    s.size = size;
    memcpy(s.msg, msg, (size_t)size);
    b->transit[b->transit_next] = since(now, stamp);
    b->transit_next = (b->transit_next + 1) % SNAP_WINDOW;
    if (b->transit_count < SNAP_WINDOW)
        b->transit_count++;
    delaysUpdate(b);
    if (b->count == 1)
        b->delay_ms = b->target_ms;
}

const Snap *snap_newest(const SnapBuffer *b) { return b->count > 0 ? &snapAt(b, 0) : nullptr; }

int32_t snap_sample(SnapBuffer *b, uint32_t now, WorldObject *objects, int32_t count, int32_t skip)
{
    if (b->count == 0 || !objects)
        return -1;
    if (b->delay_ms < b->target_ms)
        b->delay_ms += std::min(b->target_ms - b->delay_ms, kRiseMs);
    else if (b->delay_ms > b->target_ms)
        b->delay_ms -= std::min(b->delay_ms - b->target_ms, kFallMs);
    b->last_sample = now;
    const uint32_t play = now - (uint32_t)b->link_ms - (uint32_t)b->delay_ms;

    /* a: the newest state taken at or before the play-out time; n: the one after it. */
    int32_t a = -1;
    for (int32_t age = 0; age < b->count; age++)
        if (since(play, snapAt(b, age).stamp) >= 0) {
            a = age;
            break;
        }
    const Snap *from, *to;
    int32_t t = 0; /* 0..1024 from `from` to `to` */
    if (a < 0) {
        from = to = &snapAt(b, b->count - 1); /* older than every state kept */
    } else if (a == 0) {
        from = to = &snapAt(b, 0);
        if (b->delay_ms > 0)
            b->starved++;
    } else {
        from = &snapAt(b, a);
        to = &snapAt(b, a - 1);
        const int32_t span = since(to->stamp, from->stamp);
        t = span > 0 ? (int32_t)((int64_t)since(play, from->stamp) * 1024 / span) : 1024;
        t = t < 0 ? 0 : t > 1024 ? 1024 : t;
    }

    WorldObject kept{};
    if (skip >= 0 && skip < count)
        kept = objects[skip];
    const Snap &near = t < 512 ? *from : *to;
    msg_state_apply(near.msg, near.size, objects, count);
    const int32_t n = std::min(std::min(records(*from), records(*to)), count);
    for (int32_t i = 0; i < n && from != to; i++) {
        WorldObject fa{}, fb{};
        recordApply(from->msg + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i, &fa);
        recordApply(to->msg + MSG_HEADER_SIZE + MSG_STATE_RECORD_SIZE * i, &fb);
        if (fa.health == 0 || fb.health == 0 || abs(fb.x - fa.x) > SNAP_TELEPORT_PX * 1000 ||
            abs(fb.y - fa.y) > SNAP_TELEPORT_PX * 1000)
            continue;
        objects[i].x = fa.x + (int32_t)((int64_t)(fb.x - fa.x) * t / 1024);
        objects[i].y = fa.y + (int32_t)((int64_t)(fb.y - fa.y) * t / 1024);
    }
    if (skip >= 0 && skip < count)
        objects[skip] = kept;
    return 0;
}
