/*
 * input.cpp - the buttons between the session and the step: the session
 * threads queue numbered inputs and clear the flags of a connection that
 * ended; the host's step takes them one per step (see PlayerInput in
 * session.h). Nothing here needs the world, so the network's tests and
 * fuzz targets link it alone.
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

int32_t player_input_queue(PlayerInput *in, const uint8_t pressed[4], const uint8_t released[4], uint32_t seq)
{
    const uint32_t tail = in->queue_tail.load(std::memory_order_relaxed);
    if (tail - in->queue_head.load(std::memory_order_acquire) >= INPUT_QUEUE)
        return -1;
    QueuedInput &q = in->queue[tail % INPUT_QUEUE];
    memcpy(q.pressed, pressed, 4);
    memcpy(q.released, released, 4);
    q.seq = seq;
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

void player_input_take(PlayerInput *in)
{
    uint32_t head = in->queue_head.load(std::memory_order_relaxed);
    const uint32_t tail = in->queue_tail.load(std::memory_order_acquire);
    if (in->drop.exchange(0)) { /* the connection ended: nothing queued before counts */
        const uint32_t to = in->drop_to.load();
        if ((int32_t)(to - head) > 0 && (int32_t)(tail - to) >= 0)
            head = to;
        uint8_t none[4] = {0, 0, 0, 0}, all[4] = {1, 1, 1, 1};
        flagsSet(in, none, all);
    }
    const uint32_t waiting = tail - head;
    uint32_t take = waiting == 0 ? 0 : waiting > INPUT_BACKLOG ? waiting - INPUT_BACKLOG + 1 : 1;
    /* A step that found none ran one more step on the last buttons than that
     * machine had frames: the next that finds two waiting takes both, so a
     * button is held for as many steps as it was held frames. */
    uint32_t owed = in->owed.load(std::memory_order_relaxed);
    if (waiting == 0)
        owed = owed < INPUT_OWED_MOST ? owed + 1 : owed;
    else if (take == 1 && waiting >= 2 && owed > 0) {
        take = 2;
        owed--;
    }
    in->owed.store(owed, std::memory_order_relaxed);
    for (uint32_t i = 0; i < take; i++, head++) {
        const QueuedInput &q = in->queue[head % INPUT_QUEUE];
        flagsSet(in, q.pressed, q.released);
        in->seq.store(q.seq);
    }
    in->queue_head.store(head, std::memory_order_release);
}
