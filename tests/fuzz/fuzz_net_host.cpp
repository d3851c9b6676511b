// Fuzz target: what a client sends the host, as a byte stream on a real
// stream socket. The first byte picks which of five connected players sends
// (the fifth has no character); the rest is written to that player's
// connection, which then ends. The host reads it the way its threads do,
// one message per pass, until it closes the connection: messages may be
// cut, have any size or type, and must not block the host, be read beyond
// their bytes, or set input flags of a player other than the sender's.
// fuzz-game-sources: game/net/msg.cpp game/net/sockets.cpp game/net/host.cpp
#include "host.h"
#include "net_stream.h"
#include "session.h"

#include <cstdlib>

PlayerInput player_input[4];

namespace {

ClientNode *g_nodes[5];

uint8_t flagsOf(int32_t p)
{
    const PlayerInput &in = player_input[p];
    return (uint8_t)(in.left.load() | in.right.load() << 1 | in.jump.load() << 2 | in.action.load() << 3);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    net_startup();
    for (int i = 0; i < 5; i++)
        g_nodes[4 - i] = client_add(NET_NO_SOCKET); /* players 0-4 */
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    ClientNode *node = g_nodes[data[0] % 5];
    if (!node)
        abort();
    conn_init(&node->conn, endedStream(data + 1, size - 1));
    uint8_t before[4];
    for (int p = 0; p < 4; p++)
        before[p] = flagsOf(p);
    size_t passes = 0;
    while (conn_is_open(&node->conn)) {
        host_poll(node);
        if (++passes > size + 2) /* each pass takes at least one byte or ends the stream */
            abort();
    }
    for (int p = 0; p < 4; p++) {
        if (p == node->player && flagsOf(p) != 0) /* an ended connection leaves its player standing */
            abort();
        if (p != node->player && flagsOf(p) != before[p])
            abort();
    }
    return 0;
}
