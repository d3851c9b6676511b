// net_stream.h - for the network fuzz targets: bytes as a stream that has
// ended, the way a peer's connection delivers them before it closes.
#ifndef RB_FUZZ_NET_STREAM_H
#define RB_FUZZ_NET_STREAM_H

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

#endif
