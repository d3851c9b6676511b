// net_stream.h - for the network fuzz targets: bytes as a stream that has
// ended, the way a peer's connection delivers them before it closes.
#ifndef RB_FUZZ_NET_STREAM_H
#define RB_FUZZ_NET_STREAM_H

#include "msg.h"

#include <cstdlib>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

/* The reading end of a socket pair holding the n bytes; the writing end is closed. */
static inline int endedStream(const uint8_t *data, size_t n)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        abort();
    for (size_t off = 0; off < n;) {
        ssize_t w = write(sv[0], data + off, n - off);
        if (w <= 0)
            abort();
        off += (size_t)w;
    }
    close(sv[0]);
    return sv[1];
}

/* Calls fn(msg) for every whole message the n bytes frame, as a connection
 * assembles them, until the end or a header no stream can skip. Needs msg.h. */
template <typename Fn> static inline void eachMessage(const uint8_t *data, size_t n, Fn fn)
{
    MsgAssembler a;
    msg_asm_reset(&a);
    const uint8_t *p = data, *end = data + n;
    while (p < end) {
        uint32_t want = msg_asm_want(&a);
        uint32_t take = (uint32_t)(end - p) < want ? (uint32_t)(end - p) : want;
        int32_t fed = msg_asm_feed(&a, p, take);
        p += take;
        if (fed == MSG_ASM_BAD)
            return; /* the connection ends here */
        if (fed == MSG_ASM_DONE)
            fn((const uint8_t *)a.buf);
    }
}

#endif
