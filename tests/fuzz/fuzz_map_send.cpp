// Fuzz target: what clients answer about the host's map, on the host.
// Input: u16 bundle size (the bundle is made of that many bytes), then a
// stream of messages from one client. After each message the sender is
// pumped as the server thread does. Whatever arrives, the host never has
// more than its window in flight, never acknowledges more than it sent,
// sends the bundle in order with no gap and no chunk above 512 bytes, and
// never sends past its end.
// fuzz-game-sources: game/net/msg.cpp game/maps/transfer.cpp game/maps/sha256.cpp
#include "net_stream.h"
#include "transfer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

struct Sent {
    const std::vector<uint8_t> *bundle;
    uint32_t next; // the offset the next chunk must carry
    uint32_t serial;
};

void onChunk(void *ctx, const uint8_t *msg)
{
    Sent &s = *(Sent *)ctx;
    uint32_t serial, offset, n;
    const uint8_t *bytes;
    check(msg_size(msg) <= MSG_MAX_SIZE);
    check(msg_map_chunk_decode(msg, msg_size(msg), &serial, &offset, &bytes, &n) == 0);
    check(serial == s.serial && offset == s.next && n > 0);
    check((uint64_t)offset + n <= s.bundle->size());
    check(memcmp(bytes, s.bundle->data() + offset, n) == 0);
    s.next = offset + n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    std::vector<uint8_t> bundle((size_t)data[0] << 8 | data[1]);
    for (size_t i = 0; i < bundle.size(); i++)
        bundle[i] = (uint8_t)(i * 31 + 7);
    const uint32_t serial = 1 + data[2] % 3;
    MapSendSlot slot = {};
    slot.serial = serial;
    slot.state = SEND_TOLD;
    Sent sent = {&bundle, 0, serial};

    eachMessage(data + 3, size - 3, [&](const uint8_t *msg) {
        sender_message(&slot, serial, msg, msg_size(msg));
        if (msg_type(msg) == MSG_MAP_NEED && slot.state == SEND_SENDING && slot.sent == 0)
            sent.next = 0; // asked again: the bundle starts over
        sender_pump(&slot, serial, bundle.data(), (uint32_t)bundle.size(), onChunk, &sent);
        check(slot.acked <= slot.sent && slot.sent <= bundle.size());
        check(slot.sent - slot.acked <= MAP_SEND_WINDOW);
        check(sent.next == slot.sent || slot.state != SEND_SENDING);
        const int32_t pct = sender_percent(&slot, (uint32_t)bundle.size());
        check(pct >= 0 && pct <= 100);
    });
    return 0;
}
