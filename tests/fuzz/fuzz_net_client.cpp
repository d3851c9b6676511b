// Fuzz target: what a host sends a client, as a byte stream on a real stream
// socket. The first byte picks the screen (players-in-game, match, or the
// game-over screen between rounds) and the number of objects the client's
// world holds (0-63); the rest is the stream. Standings go into a client's
// copy of the table as the game keeps it, which must stay within its bounds.
// The client reads it message by message as its logic handlers do: sounds
// must be 0-6, winners 0-3 or -1, start numbers never negative, and a world
// state may touch only the objects that exist.
// fuzz-game-sources: game/net/msg.cpp game/net/sockets.cpp game/session/standings.cpp
#include "msg.h"
#include "net_stream.h"
#include "sockets.h"
#include "standings.h"
#include "torvid.h"
#include "world.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<WorldObject> *g_objects;

void onPlayer(int32_t, const char *name)
{
    if (strlen(name) > 63)
        abort();
}
void onStart(int32_t p)
{
    if (p < 0)
        abort();
}
void onSound(int32_t n)
{
    if (n < 0 || n > 6)
        abort();
}
void onGameOver(int32_t w, const char *name)
{
    if (w < -1 || w > 3 || strlen(name) > 63)
        abort();
}
void onState(const uint8_t *msg, int32_t size)
{
    msg_state_apply(msg, size, g_objects->data(), (int32_t)g_objects->size());
}

Standings g_table;

void onHello(uint32_t) {}
void onRoundInfo(const RoundInfo *i)
{
    standings_apply_info(&g_table, i->entries, i->round, i->first_to, i->decided ? i->champion : -1);
    if (g_table.count < 0 || g_table.count > STANDINGS_MAX || g_table.champion >= g_table.count)
        abort();
}
void onStanding(const StandingRecord *r)
{
    if (strlen(r->name) > 63)
        abort();
    standings_apply_entry(&g_table, r->index, r->player, r->wins, r->flags & STANDING_COMPUTER, r->flags & STANDING_GONE,
                          r->name);
    int32_t order[STANDINGS_MAX];
    const int32_t n = standings_order(&g_table, order, STANDINGS_MAX);
    char line[160];
    for (int32_t k = 0; k < n; k++)
        standings_line(&g_table, order, k, line, sizeof line);
    standings_title(&g_table, line, sizeof line);
}
void onLeft(int32_t) {}
void onToLobby(void) {}

const ClientSink kSink = {onPlayer, onStart,     onSound,    onGameOver, onState,
                          onHello,  onRoundInfo, onStanding, onLeft,     onToLobby};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    int32_t phase = (data[0] & 3) % 3; // lobby, match, between rounds
    standings_clear(&g_table);
    std::vector<WorldObject> objects((size_t)(data[0] >> 2)); // exactly sized: overruns are caught
    g_objects = &objects;
    static MsgConn conn = {NET_NO_SOCKET, nullptr, {}}; // its lock lives for the whole run
    conn_init(&conn, endedStream(data + 1, size - 1));
    uint8_t msg[MSG_MAX_SIZE];
    for (size_t passes = 0; conn_is_open(&conn); passes++) {
        if (conn_recv(&conn, msg) == NET_OK)
            client_message(phase, msg, msg_size(msg), &kSink);
        if (passes > size + 2)
            abort();
    }
    return 0;
}
