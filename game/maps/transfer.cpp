/*
 * transfer.cpp - the receiver and the sender of a map transfer (see
 * transfer.h). Every offset and length from a message is checked against
 * what was announced before a byte is copied.
 */
#include "transfer.h"

#include <cstring>

void receiver_begin(MapReceiver *r, const MsgMapChoice *c)
{
    r->choice = *c;
    r->state = RECV_RECEIVING;
    r->data.clear();
    r->data.reserve(c->size);
    r->acked = 0;
    r->why.clear();
}

int32_t receiver_chunk(MapReceiver *r, const uint8_t *msg, int32_t size)
{
    uint32_t serial, offset, n;
    const uint8_t *bytes;
    if (msg_map_chunk_decode(msg, size, &serial, &offset, &bytes, &n) != 0)
        return RECV_NOTHING;
    if (r->state != RECV_RECEIVING || serial != r->choice.serial)
        return RECV_NOTHING; /* of an earlier choice, or after the end */
    auto bad = [&](const char *why) {
        r->state = RECV_FAILED;
        r->why = why;
        r->data.clear();
        r->data.shrink_to_fit();
        return RECV_BAD;
    };
    const uint32_t have = (uint32_t)r->data.size();
    if (offset != have || n == 0)
        return bad("a piece of it came out of order");
    if (n > r->choice.size - have)
        return bad("more of it came than the host announced");
    r->data.insert(r->data.end(), bytes, bytes + n);
    if (r->data.size() < r->choice.size)
        return RECV_PROGRESS;
    uint8_t got[SHA256_SIZE];
    sha256(r->data.data(), r->data.size(), got);
    if (memcmp(got, r->choice.digest, SHA256_SIZE) != 0)
        return bad("what arrived does not match the map the host announced");
    r->state = RECV_DONE;
    return RECV_COMPLETE;
}

int32_t receiver_ack(MapReceiver *r, uint8_t out[MSG_MAP_ACK_SIZE])
{
    const uint32_t have = (uint32_t)r->data.size();
    if (r->state != RECV_RECEIVING && r->state != RECV_DONE)
        return 0;
    if (have == r->acked || (have - r->acked < MAP_ACK_EVERY && have < r->choice.size))
        return 0;
    r->acked = have;
    msg_map_word_encode(out, MSG_MAP_ACK, r->choice.serial, have);
    return 1;
}

int32_t receiver_percent(const MapReceiver *r)
{
    if (r->choice.size == 0)
        return r->state == RECV_DONE ? 100 : 0;
    return (int32_t)((uint64_t)r->data.size() * 100 / r->choice.size);
}

void sender_message(MapSendSlot *s, uint32_t serial, const uint8_t *msg, int32_t size)
{
    uint32_t got_serial, value;
    if (msg_map_word_decode(msg, size, &got_serial, &value) != 0 || got_serial != serial || s->serial != serial)
        return;
    switch (msg_type(msg)) {
    case MSG_MAP_NEED: /* also a client that asks again starts from the beginning */
        s->state = SEND_SENDING;
        s->sent = s->acked = 0;
        break;
    case MSG_MAP_ACK:
        if (s->state == SEND_SENDING && value > s->acked)
            s->acked = value < s->sent ? value : s->sent;
        break;
    case MSG_MAP_READY:
        s->result = value;
        s->state = value == MAP_READY_OK ? SEND_READY : SEND_FAILED;
        break;
    default: break;
    }
}

int32_t sender_pump(MapSendSlot *s, uint32_t serial, const uint8_t *bundle, uint32_t size,
                    void (*send)(void *ctx, const uint8_t *msg), void *ctx)
{
    if (s->state != SEND_SENDING || s->serial != serial)
        return 0;
    int32_t chunks = 0;
    uint8_t msg[MSG_MAX_SIZE];
    for (;;) {
        uint32_t n = size - s->sent;
        if (n > MSG_MAP_CHUNK_MAX)
            n = MSG_MAP_CHUNK_MAX;
        if (n == 0 || s->sent - s->acked + n > MAP_SEND_WINDOW)
            break;
        msg_map_chunk_encode(msg, serial, s->sent, bundle + s->sent, n);
        s->sent += n;
        send(ctx, msg);
        chunks++;
    }
    return chunks;
}

int32_t sender_percent(const MapSendSlot *s, uint32_t size)
{
    if (s->state == SEND_READY)
        return 100;
    return size ? (int32_t)((uint64_t)s->acked * 100 / size) : 0;
}
