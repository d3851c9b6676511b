/*
 * transfer.h - the two ends of a map transfer as plain state machines fed
 * whole messages: a client's receiver and the host's sender for one client.
 * No sockets and no files here; the fuzz targets and the tests drive them
 * over raw bytes.
 *
 * Flow control: the host keeps at most MAP_SEND_WINDOW bytes sent but not
 * acknowledged per client, and sends at most that much per pass, so a
 * slow client never fills the host's socket buffers (a send that would
 * wait ends the connection) and one transfer takes a bounded share of the
 * server thread. A client acknowledges every MAP_ACK_EVERY bytes and at the end.
 */
#ifndef RB_TRANSFER_H
#define RB_TRANSFER_H

#include "msg.h"
#include "sha256.h"

#include <stdint.h>

#include <string>
#include <vector>

#define MAP_SEND_WINDOW (64u * 1024u)
#define MAP_ACK_EVERY (16u * 1024u)

/* ------------------------------------------------------------ client side */

enum { RECV_IDLE = 0, RECV_RECEIVING = 1, RECV_DONE = 2, RECV_FAILED = 3 };
/* What one chunk did. */
enum { RECV_NOTHING = 0, RECV_PROGRESS = 1, RECV_COMPLETE = 2, RECV_BAD = -1 };

struct MapReceiver {
    MsgMapChoice choice = {};
    int32_t state = RECV_IDLE;
    std::vector<uint8_t> data; /* what arrived, in order */
    uint32_t acked = 0;        /* bytes told to the host */
    std::string why;           /* RECV_FAILED: what was wrong */
};

/* Starts receiving a choice (its size checked by the caller). */
void receiver_begin(MapReceiver *r, const MsgMapChoice *c);
/* One chunk message: NOTHING (not for the current transfer), PROGRESS,
 * COMPLETE (every byte arrived and matches the digest), or BAD (out of
 * order, more than announced, or a digest that does not match; the
 * receiver is then failed and why says what). */
int32_t receiver_chunk(MapReceiver *r, const uint8_t *msg, int32_t size);
/* 1 when an acknowledgement is due (fills out, MSG_MAP_ACK_SIZE bytes). */
int32_t receiver_ack(MapReceiver *r, uint8_t out[MSG_MAP_ACK_SIZE]);
/* Percent received, 0-100. */
int32_t receiver_percent(const MapReceiver *r);

/* ------------------------------------------------------------ host side */

enum {
    SEND_UNTOLD = 0,  /* the current choice is not announced to it yet */
    SEND_TOLD = 1,    /* announced; no answer yet */
    SEND_SENDING = 2, /* it asked for the map */
    SEND_READY = 3,   /* it holds the map */
    SEND_FAILED = 4,  /* it cannot use the map (result says why) */
    SEND_OLD = 5      /* a peer without the map-transfer feature */
};

struct MapSendSlot {
    const void *node; /* which connection (compared only) */
    int32_t player;
    uint32_t serial; /* of the choice it was told */
    int32_t state;
    uint32_t sent, acked;
    uint32_t result; /* MAP_READY_... of a failed answer */
    uint8_t seen;    /* found in the last pass */
};

/* One answer from the client (NEED, ACK, READY) about the current choice
 * (answers about another serial are ignored). */
void sender_message(MapSendSlot *s, uint32_t serial, const uint8_t *msg, int32_t size);
/* Sends what the window allows of the bundle: calls send for each chunk,
 * at most MAP_SEND_WINDOW bytes in flight; returns how many chunks. */
int32_t sender_pump(MapSendSlot *s, uint32_t serial, const uint8_t *bundle, uint32_t size,
                    void (*send)(void *ctx, const uint8_t *msg), void *ctx);
/* Percent acknowledged, 0-100. */
int32_t sender_percent(const MapSendSlot *s, uint32_t size);

#endif
