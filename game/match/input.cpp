/*
 * input.cpp - the buttons between the session and the step: the session
 * threads queue numbered inputs and clear the flags of a connection that
 * ended; the host's step takes them, each held about as long as its frame
 * lasted (see PlayerInput in session.h). One writer and one reader: the
 * entries are written before the tail is published and read after it is
 * seen; the head is the reader's alone. Nothing here needs the world, so
 * the network's tests and fuzz targets link it alone.
 */
#include "session.h"

#include <cstring>

namespace {

void flagsSet(PlayerInput *in, const uint8_t pressed[4], const uint8_t released[4])
{
    std::atomic<uint8_t> *flags[4] = {&in->left, &in->right, &in->jump, &in->action};
    for (int k = 0; k < 4; k++) {
        if (pressed[k])
            flags[k]->store(1);
        if (released[k])
            flags[k]->store(0);
    }
}

} // namespace

int32_t player_input_queue(PlayerInput *in, const uint8_t pressed[4], const uint8_t released[4], uint32_t seq,
                           uint32_t frame_ms)
{
    const uint32_t tail = in->queue_tail.load(std::memory_order_relaxed);
    if (tail - in->queue_head.load(std::memory_order_acquire) >= INPUT_QUEUE)
        return -1;
    QueuedInput &q = in->queue[tail % INPUT_QUEUE];
    memcpy(q.pressed, pressed, 4);
    memcpy(q.released, released, 4);
    q.seq = seq;
    q.frame_ms = frame_ms;
    in->queue_tail.store(tail + 1, std::memory_order_release);
    return 0;
}

void player_input_clear(PlayerInput *in)
{
    in->drop_to.store(in->queue_tail.load());
    in->drop.store(1);
    in->left.store(0);
    in->right.store(0);
    in->jump.store(0);
    in->action.store(0);
}

void player_input_take(PlayerInput *in, uint32_t step_ms)
{
    uint32_t head = in->queue_head.load(std::memory_order_relaxed);
    const uint32_t tail = in->queue_tail.load(std::memory_order_acquire);
    if (in->drop.exchange(0)) { /* the connection ended: nothing queued before counts */
        const uint32_t to = in->drop_to.load();
        if ((int32_t)(to - head) > 0 && (int32_t)(tail - to) >= 0)
            head = to;
        uint8_t none[4] = {0, 0, 0, 0}, all[4] = {1, 1, 1, 1};
        flagsSet(in, none, all);
        in->lead_ms.store(0, std::memory_order_relaxed);
    }
    int32_t lead = in->lead_ms.load(std::memory_order_relaxed) + (int32_t)step_ms;
    for (; head != tail; head++) {
        const QueuedInput &q = in->queue[head % INPUT_QUEUE];
        if (tail - head <= INPUT_BACKLOG && lead < (int32_t)(q.frame_ms + 1) / 2)
            break;
        flagsSet(in, q.pressed, q.released);
        in->seq.store(q.seq);
        lead -= (int32_t)q.frame_ms;
    }
    lead = lead > INPUT_LEAD_MOST_MS ? INPUT_LEAD_MOST_MS : lead < -INPUT_LEAD_MOST_MS ? -INPUT_LEAD_MOST_MS : lead;
    in->lead_ms.store(lead, std::memory_order_relaxed);
    in->queue_head.store(head, std::memory_order_release);
}

