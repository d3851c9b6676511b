// The host's client list and message handling over real stream sockets
// (socket pairs: one end is the host's node, the test plays the client on
// the other): the player list each client learns, input flags, and the
// ways a connection ends.
#include "host.h"
#include "msg.h"
#include "session.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct Peer {
    int fd = -1;          // the client's end
    ClientNode *node = nullptr;
};

Peer connectPeer(void)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Peer p;
    p.fd = sv[0];
    p.node = client_add(sv[1]);
    return p;
}

void sendBytes(const Peer &p, const std::vector<uint8_t> &b) { ASSERT_EQ(write(p.fd, b.data(), b.size()), (ssize_t)b.size()); }

void sendJoin(const Peer &p, const char *name)
{
    uint8_t m[MSG_PLAYER_SIZE];
    msg_player_encode(m, 0, name);
    sendBytes(p, std::vector<uint8_t>(m, m + sizeof m));
}

// Every whole message waiting at the client's end, as "number:name" for
// player entries and "type" for others.
std::vector<std::string> received(const Peer &p)
{
    std::vector<std::string> out;
    MsgAssembler a = {};
    for (;;) {
        pollfd pf = {p.fd, POLLIN, 0};
        if (poll(&pf, 1, 50) <= 0)
            return out;
        uint8_t b[MSG_MAX_SIZE];
        ssize_t n = read(p.fd, b, msg_asm_want(&a));
        if (n <= 0)
            return out;
        if (msg_asm_feed(&a, b, (uint32_t)n) != MSG_ASM_DONE)
            continue;
        int32_t player;
        char name[MSG_NAME_SIZE];
        if (msg_player_decode(a.buf, msg_size(a.buf), &player, name) == 0 && msg_type(a.buf) == MSG_PLAYER)
            out.push_back(std::to_string(player) + ":" + name);
        else
            out.push_back(std::to_string(msg_type(a.buf)));
    }
}

void pollAll(int times = 3)
{
    for (int i = 0; i < times; i++)
        for (ClientNode *n = client_list_head(); n; n = n->next)
            host_poll(n);
}

typedef std::vector<std::string> Lines;

TEST(Host, PlayersLearnTheListNewestFirst)
{
    Peer a = connectPeer();
    sendJoin(a, "Ann");
    pollAll();
    const int32_t pa = a.node->player;
    auto num = [&](int k, const char *name) { return std::to_string(pa + k) + ":" + name; };
    EXPECT_EQ(received(a), Lines({num(0, "Ann")}));

    Peer b = connectPeer();
    sendJoin(b, "Bob");
    pollAll();
    EXPECT_EQ(b.node->player, pa + 1);
    EXPECT_EQ(received(b), Lines({num(1, "Bob"), num(0, "Ann")}));
    EXPECT_EQ(received(a), Lines({num(1, "Bob")}));

    Peer c = connectPeer();
    std::string long_name(80, 'x'); // cut to 63 on the way
    sendJoin(c, long_name.c_str());
    pollAll();
    std::string cut(63, 'x');
    EXPECT_EQ(received(c), Lines({num(2, cut.c_str()), num(1, "Bob"), num(0, "Ann")}));
    EXPECT_EQ(received(a), Lines({num(2, cut.c_str())}));
    EXPECT_EQ(received(b), Lines({num(2, cut.c_str())}));

    char name[MSG_NAME_SIZE];
    ASSERT_EQ(host_client_name(pa + 1, name), 1);
    EXPECT_STREQ(name, "Bob");
    EXPECT_EQ(host_client_name(pa + 99, name), 0);

    // Everyone but the given player number, or everyone.
    uint8_t m[MSG_SOUND_SIZE];
    msg_sound_encode(m, 5);
    host_send_all(m, pa + 1);
    EXPECT_EQ(received(a), Lines({"4"}));
    EXPECT_EQ(received(b), Lines({}));
    host_send_all(m, -1);
    EXPECT_EQ(received(b), Lines({"4"}));
    EXPECT_EQ(received(c), Lines({"4", "4"}));
    host_close_all();
    for (Peer *p : {&a, &b, &c})
        close(p->fd);
}

TEST(Host, InputFlagsFollowPressesAndReleases)
{
    std::vector<Peer> peers;
    // Enough connections that one has a player number above 3.
    while (peers.empty() || peers.back().node->player < 4)
        peers.push_back(connectPeer());
    auto input = [](const Peer &p, std::vector<uint8_t> pr, std::vector<uint8_t> rl) {
        uint8_t m[MSG_INPUT_SIZE];
        msg_input_encode(m, pr.data(), rl.data());
        sendBytes(p, std::vector<uint8_t>(m, m + sizeof m));
        pollAll();
    };
    auto flags = [](int32_t p) {
        PlayerInput &in = player_input[p];
        return std::vector<int>{in.left.load(), in.right.load(), in.jump.load(), in.action.load()};
    };
    Peer *one = nullptr;
    for (auto &p : peers)
        if (p.node->player >= 0 && p.node->player <= 3)
            one = &p;
    ASSERT_NE(one, nullptr);
    int32_t n = one->node->player;
    for (PlayerInput &in : player_input) {
        in.left.store(0);
        in.right.store(0);
        in.jump.store(0);
        in.action.store(0);
    }

    const struct {
        std::vector<uint8_t> pressed, released;
        std::vector<int> after;
    } steps[] = {
        {{1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}, // zeros change nothing
        {{0, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 1}}, // press and release in one message: released
    };
    for (auto &s : steps) {
        input(*one, s.pressed, s.released);
        EXPECT_EQ(flags(n), s.after);
    }
    // A fifth player's input changes nobody's flags.
    std::vector<std::vector<int>> before;
    for (int32_t q = 0; q < 4; q++)
        before.push_back(flags(q));
    input(peers.back(), {1, 1, 1, 1}, {0, 0, 0, 0});
    for (int32_t q = 0; q < 4; q++)
        EXPECT_EQ(flags(q), before[q]);

    // The player leaves: its connection closes, its flags clear, its node stays.
    close(one->fd);
    pollAll();
    EXPECT_EQ(flags(n), std::vector<int>({0, 0, 0, 0}));
    EXPECT_FALSE(conn_is_open(&one->node->conn));
    char name[MSG_NAME_SIZE];
    EXPECT_EQ(host_client_name(n, name), 1);
    host_close_all();
    for (auto &p : peers)
        if (p.fd != one->fd)
            close(p.fd);
}

TEST(Host, BrokenStreamsEndOnlyTheirOwnConnection)
{
    // Each peer sends these bytes; the last one is a well-behaved join.
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        bool stays_open;
    } cases[] = {
        {"size 0", {1, 0, 0, 0}, false},
        {"size 3", {5, 0, 3, 0}, false},
        {"size 9999", {1, 0, 0x0f, 0x27, 1, 2, 3}, false},
        {"cut message, then silence", {1, 0, 72, 0, 0, 0, 0, 0, 'a'}, true},
        {"unknown types", {9, 0, 4, 0, 0xff, 0xff, 6, 0, 1, 2, 0, 0, 8, 0, 1, 2, 3, 4}, true},
        {"a start message from a client", {2, 0, 8, 0, 1, 0, 0, 0}, true},
    };
    std::vector<Peer> bad;
    for (auto &c : cases) {
        bad.push_back(connectPeer());
        sendBytes(bad.back(), c.bytes);
    }
    Peer good = connectPeer();
    sendJoin(good, "Good");
    pollAll(6); // never blocks on the cut message
    for (size_t i = 0; i < bad.size(); i++)
        EXPECT_EQ(conn_is_open(&bad[i].node->conn) != 0, cases[i].stays_open) << cases[i].what;
    // The good client got its list: itself, then every node before it.
    Lines got = received(good);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], std::to_string(good.node->player) + ":Good");
    host_close_all();
    close(good.fd);
    for (auto &p : bad)
        close(p.fd);
}

} // namespace
