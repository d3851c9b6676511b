/*
 * tpw_common.cpp - platform services that are the same on every backend:
 * the event ring, the power-of-two helper and the isometric conversions.
 *
 * The event ring holds TPW_EVENT_QUEUE_SIZE slots with a read and a write
 * index; one slot always stays free, so 511 records fit, and a record that
 * finds the ring full is dropped. It is guarded by a platform mutex, though
 * every backend pumps and pops on the main thread.
 */
#include "tpw_common.h"

#include <cstdlib>

namespace {

struct EventQueue {
    void *lock = nullptr;
    TPW_EVENT *slots = nullptr;
    uint32_t read = 0;
    uint32_t write = 0;
};

EventQueue g_queue;

} // namespace

int32_t tpwEventQueueInit(void)
{
    EventQueue &q = g_queue;
    if (!q.slots && !(q.slots = (TPW_EVENT *)calloc(TPW_EVENT_QUEUE_SIZE, sizeof(TPW_EVENT))))
        return 0;
    q.read = q.write = 0;
    if (!q.lock)
        q.lock = tpw_mutex_new();
    return 1;
}

int32_t tpw_event_push(const TPW_EVENT *ev)
{
    EventQueue &q = g_queue;
    if (!q.slots)
        return 0;
    tpw_mutex_lock(q.lock);
    uint32_t next = (q.write + 1) % TPW_EVENT_QUEUE_SIZE;
    int32_t stored = 0;
    if (next != q.read) {
        q.slots[q.write] = *ev;
        q.write = next;
        stored = 1;
    }
    tpw_mutex_unlock(q.lock);
    return stored;
}

int32_t tpw_event_pop(TPW_EVENT *out)
{
    EventQueue &q = g_queue;
    if (!q.slots)
        return 0;
    tpw_mutex_lock(q.lock);
    int32_t taken = 0;
    if (q.read != q.write) {
        *out = q.slots[q.read];
        q.read = (q.read + 1) % TPW_EVENT_QUEUE_SIZE;
        taken = 1;
    }
    tpw_mutex_unlock(q.lock);
    return taken;
}

uint32_t tpw_util_next_pow2(uint32_t v)
{
    if (v > 0x80000000u)
        return 0;
    uint32_t r = 1;
    while (r < v)
        r <<= 1;
    return r;
}

/* hw, hh are half the tile's width and height; every division truncates
 * toward zero. Tiles narrower or lower than 2 pixels have no isometric
 * position: both outputs become 0 rather than dividing by zero. */
void tpw_util_screen_to_iso(int32_t x, int32_t y, int32_t tw, int32_t th, int32_t *i, int32_t *j)
{
    int64_t hw = tw >> 1, hh = th >> 1;
    int64_t d = 2 * hw * hh;
    if (i)
        *i = d ? (int32_t)((hh * x + hw * y) / d) : 0;
    if (j)
        *j = d ? (int32_t)((hw * y - hh * x) / d) : 0;
}

void tpw_util_iso_to_screen(int32_t i, int32_t j, int32_t tw, int32_t th, int32_t *x, int32_t *y)
{
    int32_t hw = tw >> 1, hh = th >> 1;
    if (x)
        *x = hw * (i - j);
    if (y)
        *y = hh * (i + j);
}
