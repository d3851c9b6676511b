// Fuzz target: lobby datagrams, which anyone on the network may send to
// port 1338. The first byte picks the sender among four addresses (bits 0-1),
// whether the join list is already one line short of full (bit 2) and
// whether lines are found through an index by address or by reading them
// (bit 3); the rest is one datagram (cut at 68 bytes as the socket read cuts
// it). The list starts with a line saying "Unknown"; each host must stay
// listed once, the list never passes its bound, and no name may be read
// beyond the datagram.
// fuzz-game-sources: game/net/msg.cpp
#include "msg.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

int32_t count(void *) { return (int32_t)g_lines.size(); }
const char *get(void *, int32_t i) { return g_lines.at((size_t)i).c_str(); }
void set(void *, int32_t i, const char *t) { g_lines.at((size_t)i) = t; }
void add(void *, const char *t) { g_lines.push_back(t); }
int32_t find(void *, uint32_t addr)
{
    for (size_t i = 0; i < g_lines.size(); i++)
        if (strtoul(g_lines[i].c_str(), nullptr, 10) == addr)
            return (int32_t)i;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t senders[4] = {83994816u, 16777343u, 0u, 0xffffffffu};
    g_lines.assign({"16777343: Unknown's game", "7: Someone's game"});
    if (data[0] & 4)
        while (g_lines.size() < LOBBY_GAMES_MAX - 1)
            g_lines.push_back(std::to_string(1000 + g_lines.size()) + ": Filler's game");
    const size_t before = g_lines.size();
    LobbyList list = {nullptr, count, get, set, add, (data[0] & 8) ? find : nullptr, nullptr};
    uint32_t from = senders[data[0] & 3];
    size_t n = size - 1 > MSG_ANNOUNCE_SIZE ? MSG_ANNOUNCE_SIZE : size - 1;
    // The datagram in a buffer of exactly its size, so a read past it is caught.
    std::vector<uint8_t> d(data + 1, data + 1 + n);
    lobby_datagram(d.data(), d.size(), from, &list);
    lobby_datagram(d.data(), d.size(), from, &list); // the same again adds nothing
    if (g_lines.size() > before + 1 || g_lines.size() > LOBBY_GAMES_MAX)
        abort();
    for (auto &l : g_lines)
        if (l.size() >= LOBBY_LINE_MAX)
            abort();
    return 0;
}
