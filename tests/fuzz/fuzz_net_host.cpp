// Fuzz target: what a client sends the host, as a byte stream on a real
// stream socket that then ends. The first byte picks the moment:
// - even: the lobby. The bytes come from a new connection, which waits as a
//   pending connection, may join with a join request and go on as a player.
//   However cut or sized the messages, it becomes at most one player, under
//   a name of at most 63 bytes, and once its stream has ended nothing of it
//   remains: no connection, no player, no input.
// - odd: the match. Five players have joined (the fifth has no character);
//   the bytes come from one of them (the byte's next bits pick which). Its
//   messages must not block the host, be read beyond their bytes, change
//   any name (a join request in the match is ignored) or set input flags of
//   a player other than the sender's; once its stream ends its player
//   stands still.
// fuzz-game-sources: game/net/msg.cpp game/net/sockets.cpp game/net/host.cpp game/match/input.cpp
#include "host.h"
#include "net_stream.h"
#include "session.h"

#include <cstdlib>
#include <cstring>
#include <string>

PlayerInput player_input[4];

namespace {

bool g_match_ready = false;
const uint32_t kPeer = 0x0a00000au;

uint8_t flagsOf(int32_t p)
{
    const PlayerInput &in = player_input[p];
    return (uint8_t)(in.left.load() | in.right.load() << 1 | in.jump.load() << 2 | in.action.load() << 3);
}

void clearFlags(void)
{
    for (PlayerInput &in : player_input) {
        in.left.store(0);
        in.right.store(0);
        in.jump.store(0);
        in.action.store(0);
    }
}

std::string nameOf(int32_t p)
{
    char name[MSG_NAME_SIZE];
    return host_client_name(p, name) ? std::string(name) : std::string("-");
}

/* Five players joined through real connections, then the match; their
 * connections are closed (in the match a player stays), and each input
 * gives one of them a stream of its own. */
void matchReady(void)
{
    if (g_match_ready)
        return;
    host_reset();
    clearFlags();
    int clients[5];
    for (int i = 0; i < 5; i++) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
            abort();
        uint8_t join[MSG_PLAYER_SIZE];
        char name[8] = "P0";
        name[1] = (char)('0' + i);
        msg_player_encode(join, 0, name);
        if (write(sv[0], join, sizeof join) != (ssize_t)sizeof join)
            abort();
        clients[i] = sv[0];
        if (host_accept(sv[1], kPeer + (uint32_t)i, 1, 0) != 1)
            abort();
        host_poll_all(0);
        if (nameOf(i) != name)
            abort();
    }
    host_lobby_end();
    host_close_all();
    for (int c : clients)
        close(c);
    clearFlags();
    g_match_ready = true;
}

void lobby(const uint8_t *data, size_t size)
{
    g_match_ready = false;
    host_reset();
    clearFlags();
    if (host_accept(endedStream(data, size), kPeer, 1, 0) != 1)
        abort();
    net_sock socks[HOST_PENDING_MAX + HOST_PLAYERS_MAX];
    size_t passes = 0;
    while (host_sockets(socks, HOST_PENDING_MAX + HOST_PLAYERS_MAX) > 0) {
        host_poll_all(0);
        std::string n1 = nameOf(1), n0 = nameOf(0);
        if (n1 != "-" || n0.size() > 63) /* one player at most, its name cut to 63 */
            abort();
        if (++passes > size + 2) /* each pass takes at least one byte or ends the stream */
            abort();
    }
    if (nameOf(0) != "-" || flagsOf(0) != 0)
        abort();
}

void match(uint8_t who, const uint8_t *data, size_t size)
{
    matchReady();
    ClientNode *node = host_node(who % 5);
    if (!node)
        abort();
    conn_init(&node->conn, endedStream(data, size));
    uint8_t before[4];
    for (int p = 0; p < 4; p++)
        before[p] = flagsOf(p);
    size_t passes = 0;
    while (conn_is_open(&node->conn)) {
        host_poll_all(0);
        if (++passes > size + 2)
            abort();
    }
    for (int p = 0; p < 5; p++) {
        char expected[8] = "P0";
        expected[1] = (char)('0' + p);
        if (nameOf(p) != expected)
            abort();
    }
    for (int p = 0; p < 4; p++) {
        if (p == node->player && flagsOf(p) != 0) /* an ended connection leaves its player standing */
            abort();
        if (p != node->player && flagsOf(p) != before[p])
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    net_startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    if (data[0] & 1)
        match((uint8_t)(data[0] >> 1), data + 1, size - 1);
    else
        lobby(data + 1, size - 1);
    return 0;
}
