// Fuzz target: what a host sends a client about its map, on the client.
// Input: u16 n, then n bytes the client is told about (their size and
// digest make the first announcement), then the host's messages as a
// stream. Announcements and chunks go to the receiver as the client feeds
// them; what it keeps must be exactly what arrived in order, never beyond
// what was announced; a transfer it calls complete must match its digest,
// and its bundle is then checked and its map file read by the engine's
// map reader (without pictures), as the client does before taking it.
// fuzz-game-sources: game/net/msg.cpp game/maps/transfer.cpp game/maps/sha256.cpp game/maps/bundle.cpp
#include "bundle.h"
#include "net_stream.h"
#include "transfer.h"
#include "torvid.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// bundle.cpp opens files as the game does; the fuzz target has no game around it.
char *game_path(const char *relative) { return relative ? strdup(relative) : nullptr; }

namespace {

std::string g_dir;
const uint32_t kMaxAnnounced = 1u << 16; // keeps each run small; the code paths are the same

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void completed(const MapReceiver &r)
{
    uint8_t d[SHA256_SIZE];
    sha256(r.data.data(), r.data.size(), d);
    check(memcmp(d, r.choice.digest, SHA256_SIZE) == 0 && r.data.size() == r.choice.size);
    std::vector<BundleFile> files;
    std::string why;
    if (bundle_parse(r.data.data(), r.data.size(), &files, &why) != 0) {
        check(!why.empty());
        return;
    }
    for (const BundleFile &f : files) {
        check(bundle_name_ok(f.name.data(), f.name.size()) == 1);
        check((uint64_t)f.offset + f.size <= r.data.size());
    }
    const std::string path = g_dir + "/map.tvmz";
    FILE *out = fopen(path.c_str(), "wb");
    check(out != nullptr);
    fwrite(r.data.data() + files[0].offset, 1, files[0].size, out);
    fclose(out);
    if (Map *m = tv_map_load_info(path.c_str()))
        tv_map_unload(m);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/rbfuzzmaprecv.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t n = data[0] | (size_t)data[1] << 8;
    if (n > size - 2)
        return 0;
    MapReceiver r;
    MsgMapChoice first = {};
    first.serial = 1;
    first.size = (uint32_t)n;
    sha256(data + 2, n, first.digest);
    receiver_begin(&r, &first);

    eachMessage(data + 2 + n, size - 2 - n, [&](const uint8_t *msg) {
        const int32_t msize = msg_size(msg);
        if (msg_type(msg) == MSG_MAP_CHOICE) {
            MsgMapChoice c;
            if (msg_map_choice_decode(msg, msize, &c) == 0) {
                check(strlen(c.title) < MSG_NAME_SIZE);
                if (c.size <= kMaxAnnounced)
                    receiver_begin(&r, &c);
            }
            return;
        }
        const size_t before = r.data.size();
        std::vector<uint8_t> kept(r.data);
        const int32_t got = receiver_chunk(&r, msg, msize);
        check(r.data.size() <= r.choice.size);
        if (got == RECV_PROGRESS || got == RECV_COMPLETE) {
            check(r.data.size() > before && (before == 0 || memcmp(r.data.data(), kept.data(), before) == 0));
        } else if (got == RECV_BAD) {
            check(r.state == RECV_FAILED && r.data.empty() && !r.why.empty());
        } else {
            check(r.data.size() == before);
        }
        uint8_t ack[MSG_MAP_ACK_SIZE];
        if (receiver_ack(&r, ack)) {
            uint32_t serial, value;
            check(msg_map_word_decode(ack, msg_size(ack), &serial, &value) == 0 && value == r.data.size());
        }
        if (got == RECV_COMPLETE)
            completed(r);
    });
    return 0;
}
