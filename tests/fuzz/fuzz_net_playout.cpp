// Fuzz target: world states and their line-ups as a host sends them to a
// client during a match, on a real stream socket, into the client's
// play-out buffer. The first byte is the number of objects the client's
// world holds (0-63); the rest is the stream. Every state goes into the
// buffer at a time that moves on by the next byte of the stream (0-255 ms,
// so states come in clumps and after pauses), stamped by the line-up before
// it when there is one; after each the buffer is drawn into exactly as many
// objects as exist, so a state may touch only those.
// fuzz-game-sources: game/net/msg.cpp game/net/sockets.cpp game/net/snapbuf.cpp
#include "msg.h"
#include "net_stream.h"
#include "snapbuf.h"
#include "sockets.h"
#include "world.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    std::vector<WorldObject> objects((size_t)(data[0] & 63)); // exactly sized: overruns are caught
    static SnapBuffer buf;
    snap_reset(&buf);
    static MsgConn conn = {NET_NO_SOCKET, nullptr, {}}; // its lock lives for the whole run
    conn_init(&conn, endedStream(data + 1, size - 1));
    uint8_t msg[MSG_MAX_SIZE];
    uint32_t now = 0xfffff000u; // the clock wraps during a run
    StateInfo info{};
    bool have_info = false;
    size_t step = 1;
    for (size_t passes = 0; conn_is_open(&conn); passes++) {
        if (conn_recv(&conn, msg) == NET_OK) {
            now += data[step++ % size];
            if (msg_type(msg) == MSG_STATE_INFO) {
                have_info = msg_state_info_decode(msg, msg_size(msg), &info) == 0;
            } else if (msg_type(msg) == MSG_STATE) {
                snap_push(&buf, msg, msg_size(msg), have_info, info.host_ms, now);
                have_info = false;
                const int32_t n = (int32_t)objects.size();
                snap_sample(&buf, now, objects.data(), n, n > 0 ? (int32_t)(data[step % size] % n) : -1);
                if (buf.delay_ms < 0 || buf.delay_ms > SNAP_DELAY_MAX_MS)
                    abort();
            }
        }
        if (passes > size + 2)
            abort();
    }
    return 0;
}
