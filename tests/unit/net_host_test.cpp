// The host's players and connections over real stream sockets (socket
// pairs: one end is the host's connection, the test plays the client on the
// other): the player list each client learns, the places pending
// connections and players may hold, input flags, computers, and the ways a
// connection ends. Time is given to the host's passes, not waited for.
#include "host.h"
#include "msg.h"
#include "session.h"
#include "world.h"

#include <gtest/gtest.h>

#include <deque>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t kLoopback = 0x0100007fu; // 127.0.0.1
const uint16_t kOwnPort = 40000;

uint32_t addrOf(int machine) { return 0x0000000au | (uint32_t)machine << 24; } // 10.0.0.machine

struct Peer {
    int fd = -1;     // the client's end
    bool kept = false; // the host kept the connection
};

Peer connectPeer(uint32_t addr = addrOf(9), uint16_t port = 50000, uint32_t now = 0)
{
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    Peer p;
    p.fd = sv[0];
    p.kept = host_accept(sv[1], addr, port, now) == 1;
    return p;
}

void sendBytes(const Peer &p, const std::vector<uint8_t> &b) { ASSERT_EQ(write(p.fd, b.data(), b.size()), (ssize_t)b.size()); }

void sendJoin(const Peer &p, const char *name)
{
    uint8_t m[MSG_PLAYER_SIZE];
    msg_player_encode(m, 0, name);
    sendBytes(p, std::vector<uint8_t>(m, m + sizeof m));
}

void pollAll(uint32_t now = 0, int times = 3)
{
    for (int i = 0; i < times; i++)
        host_poll_all(now);
}

// A peer that connected and joined; its player number (or -1).
Peer joined(const char *name, uint32_t addr = addrOf(9), uint16_t port = 50000)
{
    Peer p = connectPeer(addr, port);
    sendJoin(p, name);
    pollAll();
    return p;
}

int32_t numberOf(const char *name)
{
    for (int32_t n = 0; n < 16; n++) {
        char got[MSG_NAME_SIZE];
        if (host_client_name(n, got) && std::string(got) == name)
            return n;
    }
    return -1;
}

// Every whole message waiting at the client's end, as "number:name" for
// player entries and "type" for others; "closed" once the host closed it.
std::vector<std::string> received(const Peer &p)
{
    std::vector<std::string> out;
    MsgAssembler a = {};
    for (;;) {
        pollfd pf = {p.fd, POLLIN, 0};
        if (poll(&pf, 1, 20) <= 0)
            return out;
        uint8_t b[MSG_MAX_SIZE];
        ssize_t n = read(p.fd, b, msg_asm_want(&a));
        if (n <= 0) {
            out.push_back("closed");
            return out;
        }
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

bool closedByHost(const Peer &p)
{
    std::vector<std::string> got = received(p);
    return !got.empty() && got.back() == "closed";
}

std::vector<int> flags(int32_t p)
{
    PlayerInput &in = player_input[p];
    return std::vector<int>{in.left.load(), in.right.load(), in.jump.load(), in.action.load()};
}

void sendInput(const Peer &p, std::vector<uint8_t> pr, std::vector<uint8_t> rl)
{
    uint8_t m[MSG_INPUT_SIZE];
    msg_input_encode(m, pr.data(), rl.data());
    sendBytes(p, std::vector<uint8_t>(m, m + sizeof m));
}

typedef std::vector<std::string> Lines;

struct HostTest : ::testing::Test {
    std::deque<Peer> peers; // references stay valid as it grows
    void SetUp() override { host_reset(); }
    void TearDown() override
    {
        host_reset();
        for (Peer &p : peers)
            close(p.fd);
    }
    Peer &keep(Peer p)
    {
        peers.push_back(p);
        return peers.back();
    }
};

TEST_F(HostTest, PlayersLearnTheListNewestFirst)
{
    Peer &a = keep(joined("Ann"));
    EXPECT_EQ(numberOf("Ann"), 0);
    EXPECT_EQ(received(a), Lines({"0:Ann"}));

    Peer &b = keep(joined("Bob"));
    EXPECT_EQ(numberOf("Bob"), 1);
    EXPECT_EQ(received(b), Lines({"1:Bob", "0:Ann"}));
    EXPECT_EQ(received(a), Lines({"1:Bob"}));

    std::string long_name(80, 'x'); // cut to 63 on the way
    Peer &c = keep(joined(long_name.c_str()));
    std::string cut = "2:" + std::string(63, 'x');
    EXPECT_EQ(received(c), Lines({cut, "1:Bob", "0:Ann"}));
    EXPECT_EQ(received(a), Lines({cut}));
    EXPECT_EQ(received(b), Lines({cut}));

    char name[MSG_NAME_SIZE];
    ASSERT_EQ(host_client_name(1, name), 1);
    EXPECT_STREQ(name, "Bob");
    EXPECT_EQ(host_client_name(99, name), 0);

    // Everyone but the given player number, or everyone.
    uint8_t m[MSG_SOUND_SIZE];
    msg_sound_encode(m, 5);
    host_send_all(m, 1);
    EXPECT_EQ(received(a), Lines({"4"}));
    EXPECT_EQ(received(b), Lines({}));
    host_send_all(m, -1);
    EXPECT_EQ(received(a), Lines({"4"}));
    EXPECT_EQ(received(b), Lines({"4"}));
    EXPECT_EQ(received(c), Lines({"4", "4"}));

    // A name is taken once: a second join request, in the lobby or in the
    // match, changes no name and sends nobody anything.
    sendJoin(b, "Bobby");
    pollAll();
    host_lobby_end();
    sendJoin(c, "Cy");
    pollAll();
    ASSERT_EQ(host_client_name(1, name), 1);
    EXPECT_STREQ(name, "Bob");
    for (Peer *p : {&a, &b, &c})
        EXPECT_EQ(received(*p), Lines({}));

    // The start: every player its own number, newest first.
    host_start_send();
    EXPECT_EQ(received(a), Lines({"2"}));
    EXPECT_EQ(received(c), Lines({"2"}));
}

// The version handshake: a client's hello right after its join request is
// answered with the host's; the host tells its players' features apart.
TEST_F(HostTest, HelloMarksTheClientsThatSpeakTheNewerMessages)
{
    host_own_port_set(kOwnPort);
    Peer &own = keep(joined("Host", kLoopback, kOwnPort));
    Peer &old = keep(joined("Old")); // the first release: no hello
    Peer &now = keep(connectPeer(addrOf(7), 50001));
    sendJoin(now, "New");
    uint8_t h[MSG_HELLO_SIZE];
    msg_hello_encode(h, NET_PROTOCOL_VERSION, 0x5u);
    sendBytes(now, std::vector<uint8_t>(h, h + sizeof h)); // in the same pass as its join request
    pollAll();
    sendBytes(now, std::vector<uint8_t>(h, h + sizeof h)); // a second hello is not answered again
    pollAll();
    received(own);
    received(old);
    EXPECT_EQ(received(now), Lines({"2:New", "1:Old", "0:Host", "7"}));
    EXPECT_EQ(host_peer_features(0), 0xffffffffu); // the host's own connection
    EXPECT_EQ(host_peer_features(1), 0u);
    EXPECT_EQ(host_peer_features(2), 0x5u);
    EXPECT_EQ(host_peer_features(3), 0u);
    EXPECT_EQ(host_peer_features(-1), 0u);
    ASSERT_EQ(host_computer_add("Computer 1 (Easy)"), 3);
    EXPECT_EQ(host_peer_features(3), 0u);
}

// Silence: a second lets the buttons go, eight close the connection; a
// client of the first release is held to it only while a round is played.
// Whoever leaves is reported once, and a computer can play on for it.
TEST_F(HostTest, SilentPlayersStandStillThenLeave)
{
    Peer &old = keep(joined("Old"));
    Peer &now = keep(connectPeer(addrOf(7), 50001));
    sendJoin(now, "New");
    uint8_t h[MSG_HELLO_SIZE];
    msg_hello_encode(h, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    sendBytes(now, std::vector<uint8_t>(h, h + sizeof h));
    pollAll(0);
    received(old);
    received(now);
    host_lobby_end();
    sendInput(old, {1, 0, 0, 0}, {0, 0, 0, 0});
    sendInput(now, {0, 1, 0, 0}, {0, 0, 0, 0});
    pollAll(0);
    EXPECT_EQ(flags(0), std::vector<int>({1, 0, 0, 0}));
    EXPECT_EQ(flags(1), std::vector<int>({0, 1, 0, 0}));

    pollAll(1000);
    EXPECT_EQ(flags(1), std::vector<int>({0, 1, 0, 0})); // not yet past the second
    pollAll(1001);
    EXPECT_EQ(flags(1), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(flags(0), std::vector<int>({1, 0, 0, 0})); // the first release, between rounds
    Lines heard = received(now);
    EXPECT_FALSE(heard.empty());
    for (const std::string &m : heard)
        EXPECT_EQ(m, "8"); // keep-alives only
    EXPECT_TRUE(received(old).empty());

    int32_t player, in_lobby;
    uint32_t uid;
    EXPECT_EQ(host_left_take(&player, &uid, &in_lobby), 0);
    pollAll(8000);
    EXPECT_FALSE(closedByHost(now));
    pollAll(8001);
    EXPECT_TRUE(closedByHost(now));
    ASSERT_EQ(host_left_take(&player, &uid, &in_lobby), 1);
    EXPECT_EQ(player, 1);
    EXPECT_EQ(in_lobby, 0);
    EXPECT_EQ(host_left_take(&player, &uid, &in_lobby), 0); // reported once
    EXPECT_EQ(received(old), Lines({}));                     // the first release is not told

    // A round is played: now the first release's silence counts too.
    host_round_playing(1);
    pollAll(9001);
    EXPECT_EQ(flags(0), std::vector<int>({1, 0, 0, 0}));
    pollAll(9002);
    EXPECT_EQ(flags(0), std::vector<int>({0, 0, 0, 0}));
    pollAll(16002);
    EXPECT_TRUE(closedByHost(old));
    ASSERT_EQ(host_left_take(&player, &uid, &in_lobby), 1);
    EXPECT_EQ(player, 0);

    // A computer plays on for New; between rounds both leave the list.
    EXPECT_EQ(host_stand_in(1), 0);
    EXPECT_EQ(host_stand_in(1), -1);
    char name[MSG_NAME_SIZE];
    ASSERT_EQ(host_client_name(1, name), 1);
    EXPECT_STREQ(name, "New (computer)");
    EXPECT_EQ(host_is_computer(1), 1);
    host_sweep_gone();
    EXPECT_EQ(host_client_name(0, name), 0);
    EXPECT_EQ(host_client_name(1, name), 0);
}

TEST_F(HostTest, PlacesOfPendingConnectionsAndPlayers)
{
    // The host's own connection joins first and is player 0.
    host_own_port_set(kOwnPort);
    Peer &own = keep(joined("Host", kLoopback, kOwnPort));
    EXPECT_EQ(numberOf("Host"), 0);
    EXPECT_TRUE(host_node(0)->own);

    // A hog's silent connections: two from one address are kept, the next
    // are closed at once; they never take a number.
    Peer &hog1 = keep(connectPeer(addrOf(66), 1, 0));
    Peer &hog2 = keep(connectPeer(addrOf(66), 2, 0));
    Peer &hog3 = keep(connectPeer(addrOf(66), 3, 0));
    EXPECT_TRUE(hog1.kept && hog2.kept);
    EXPECT_FALSE(hog3.kept);
    EXPECT_TRUE(closedByHost(hog3));
    pollAll(10);
    EXPECT_EQ(received(hog1), Lines({})); // pending connections learn nothing

    // Two more from other addresses fill the pending places; a fifth waits in vain.
    Peer &x = keep(connectPeer(addrOf(7), 1, 100));
    Peer &y = keep(connectPeer(addrOf(8), 1, 100));
    Peer &z = keep(connectPeer(addrOf(5), 1, 100));
    EXPECT_TRUE(x.kept && y.kept);
    EXPECT_FALSE(z.kept);

    // A real client joins among them and takes the next number.
    sendJoin(x, "Xia");
    pollAll(200);
    EXPECT_EQ(numberOf("Xia"), 1);
    EXPECT_EQ(received(x), Lines({"1:Xia", "0:Host"}));

    // Silent connections are closed once they have waited too long, time
    // counted from the accept whatever they send meanwhile.
    sendBytes(y, {9, 0, 4, 0});
    pollAll(HOST_JOIN_WAIT_MS);
    EXPECT_EQ(received(hog1), Lines({}));
    pollAll(HOST_JOIN_WAIT_MS + 1);
    EXPECT_TRUE(closedByHost(hog1));
    EXPECT_TRUE(closedByHost(hog2));
    pollAll(HOST_JOIN_WAIT_MS + 101);
    EXPECT_TRUE(closedByHost(y));

    // A player who leaves the lobby frees its number for the next.
    Peer &w = keep(joined("Wu", addrOf(10)));
    EXPECT_EQ(numberOf("Wu"), 2);
    close(x.fd);
    x.fd = -1;
    pollAll(7000);
    EXPECT_EQ(numberOf("Xia"), -1);
    Peer &v = keep(joined("Vi", addrOf(11)));
    EXPECT_EQ(numberOf("Vi"), 1);
    EXPECT_EQ(received(v), Lines({"1:Vi", "2:Wu", "0:Host"}));

    // Players beyond the four with a character watch; past HOST_PLAYERS_MAX
    // a join request closes its connection.
    std::vector<Peer *> more;
    for (int i = 0; i < HOST_PLAYERS_MAX; i++) {
        std::string name = "P" + std::to_string(i);
        more.push_back(&keep(joined(name.c_str(), addrOf(20 + i))));
    }
    EXPECT_EQ(numberOf("P0"), 3);
    EXPECT_EQ(numberOf("P1"), 4);
    const std::string last = "P" + std::to_string(HOST_PLAYERS_MAX - 4); // the eighth player
    EXPECT_EQ(numberOf(last.c_str()), HOST_PLAYERS_MAX - 1);
    for (int i = HOST_PLAYERS_MAX - 3; i < HOST_PLAYERS_MAX; i++)
        EXPECT_TRUE(closedByHost(*more[(size_t)i])) << i;

    // The lobby ends: pending connections close, new ones are closed at once.
    Peer &late1 = keep(connectPeer(addrOf(40), 1, 8000));
    EXPECT_TRUE(late1.kept);
    host_lobby_end();
    EXPECT_TRUE(closedByHost(late1));
    Peer &late2 = keep(connectPeer(addrOf(41), 1, 8000));
    EXPECT_FALSE(late2.kept);
    (void)own;
    (void)w;
}

TEST_F(HostTest, OneAddressHoldsAtMostFourPlayers)
{
    // The host's own connection and two computers (which have no address
    // and do not count), then further players from 127.0.0.1 one at a time
    // (two may wait at once): the fifth from that address is closed although
    // places are left; another machine still joins.
    host_own_port_set(kOwnPort);
    keep(joined("Host", kLoopback, kOwnPort));
    EXPECT_EQ(host_computer_add("Computer (Easy)"), 1);
    EXPECT_EQ(host_computer_add("Computer (Hard)"), 2);
    struct Join {
        const char *name;
        uint32_t addr;
        bool gets_number;
    };
    const Join joins[] = {
        {"Lo1", kLoopback, true}, {"Lo2", kLoopback, true}, {"Lo3", kLoopback, true},
        {"Lo4", kLoopback, false}, {"Other", addrOf(67), true},
    };
    uint16_t port = 1;
    for (const Join &j : joins) {
        Peer &p = keep(joined(j.name, j.addr, port++));
        EXPECT_EQ(numberOf(j.name) >= 0, j.gets_number) << j.name;
        EXPECT_EQ(closedByHost(p), !j.gets_number) << j.name;
    }

    // One who leaves makes room for one more from that address.
    close(peers[1].fd); // Lo1
    peers[1].fd = -1;
    pollAll();
    EXPECT_EQ(numberOf("Lo1"), -1);
    keep(joined("Lo5", kLoopback, port++));
    EXPECT_GE(numberOf("Lo5"), 0);
}

TEST_F(HostTest, InputFlagsFollowPressesAndReleases)
{
    for (PlayerInput &in : player_input) {
        in.left.store(0);
        in.right.store(0);
        in.jump.store(0);
        in.action.store(0);
    }
    std::vector<Peer *> ps;
    for (int i = 0; i < 5; i++) // the fifth has no character
        ps.push_back(&keep(joined(("P" + std::to_string(i)).c_str(), addrOf(30 + i))));
    host_lobby_end();
    Peer &one = *ps[2];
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
        sendInput(one, s.pressed, s.released);
        pollAll();
        EXPECT_EQ(flags(2), s.after);
    }
    // A fifth player's input changes nobody's flags.
    std::vector<std::vector<int>> before;
    for (int32_t q = 0; q < 4; q++)
        before.push_back(flags(q));
    sendInput(*ps[4], {1, 1, 1, 1}, {0, 0, 0, 0});
    pollAll();
    for (int32_t q = 0; q < 4; q++)
        EXPECT_EQ(flags(q), before[q]);

    // The player leaves during the match: its connection closes, its flags
    // clear, it keeps its number and name.
    close(one.fd);
    one.fd = -1;
    pollAll();
    EXPECT_EQ(flags(2), std::vector<int>({0, 0, 0, 0}));
    EXPECT_FALSE(conn_is_open(&host_node(2)->conn));
    EXPECT_EQ(numberOf("P2"), 2);

    // A press read just before its connection ended is not applied after the
    // end: the reader has the message, a failed send (the peer has gone)
    // closes the connection and clears the flags, then the message is handled.
    Peer &three = *ps[3];
    ClientNode *node = host_node(3);
    uint8_t press[MSG_INPUT_SIZE];
    const uint8_t right[4] = {0, 1, 0, 0}, none[4] = {0, 0, 0, 0};
    msg_input_encode(press, right, none);
    close(three.fd);
    three.fd = -1;
    uint8_t sound[MSG_SOUND_SIZE];
    msg_sound_encode(sound, 1);
    host_send(node, sound);
    EXPECT_FALSE(conn_is_open(&node->conn));
    host_message(node, press, MSG_INPUT_SIZE);
    EXPECT_EQ(flags(3), std::vector<int>({0, 0, 0, 0}));
}

TEST_F(HostTest, BrokenStreamsEndOnlyTheirOwnConnection)
{
    // Each player sends these bytes during the match after joining; the
    // first player is a well-behaved one.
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
    Peer &good = keep(joined("Good", addrOf(60)));
    std::vector<Peer *> bad;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        bad.push_back(&keep(joined(("B" + std::to_string(i)).c_str(), addrOf(50 + (int)i))));
    const int32_t good_number = numberOf("Good");
    host_lobby_end();
    for (size_t i = 0; i < bad.size(); i++)
        sendBytes(*bad[i], cases[i].bytes);
    sendInput(good, {0, 0, 0, 1}, {0, 0, 0, 0});
    pollAll(0, 6); // never blocks on the cut message
    for (size_t i = 0; i < bad.size(); i++)
        EXPECT_EQ(conn_is_open(&host_node(numberOf(("B" + std::to_string(i)).c_str()))->conn) != 0, cases[i].stays_open)
            << cases[i].what;
    EXPECT_EQ(flags(good_number)[BUTTON_ACTION], 1);
    player_input[good_number].action.store(0);
}

TEST_F(HostTest, ComputersArePlayersWithoutAConnection)
{
    host_own_port_set(kOwnPort);
    Peer &own = keep(joined("Host", kLoopback, kOwnPort));
    received(own);

    // A computer takes the next number; the host's own connection learns its name.
    char cpu[MSG_NAME_SIZE] = "Computer (Normal)";
    EXPECT_EQ(host_computer_add(cpu), 1);
    EXPECT_EQ(received(own), Lines({"1:Computer (Normal)"}));
    EXPECT_EQ(host_is_computer(1), 1);
    EXPECT_EQ(host_is_computer(0), 0);
    char name[MSG_NAME_SIZE];
    ASSERT_EQ(host_client_name(1, name), 1);
    EXPECT_STREQ(name, "Computer (Normal)");

    // Alone with computers, the last one comes off and its number is free again.
    EXPECT_EQ(host_computer_add("Computer (Hard)"), 2);
    EXPECT_EQ(host_computer_can_remove(), 1);
    EXPECT_EQ(host_computer_remove_last(), 2);
    EXPECT_EQ(host_is_computer(2), 0);
    EXPECT_EQ(host_computer_add("Computer (Easy)"), 2);
    received(own);

    // A client joining learns the computers; sends to computers do nothing.
    Peer &ann = keep(joined("Ann", addrOf(2)));
    EXPECT_EQ(numberOf("Ann"), 3);
    EXPECT_EQ(received(ann), Lines({"3:Ann", "2:Computer (Easy)", "1:Computer (Normal)", "0:Host"}));
    EXPECT_EQ(received(own), Lines({"3:Ann"}));
    uint8_t m[MSG_SOUND_SIZE];
    msg_sound_encode(m, 2);
    host_send_all(m, -1);
    EXPECT_EQ(received(ann), Lines({"4"}));

    // Ann has been told about them: none comes off while she is connected.
    EXPECT_EQ(host_computer_can_remove(), 0);
    EXPECT_EQ(host_computer_remove_last(), -1);
    EXPECT_EQ(host_is_computer(2), 1);

    // Four places are taken: no computer is added; a client still joins to watch.
    EXPECT_EQ(host_computer_add("Computer (Hard)"), -1);
    Peer &bob = keep(joined("Bob", addrOf(3)));
    EXPECT_EQ(numberOf("Bob"), 4);
    received(ann);

    // Both leave: the computers are nobody else's to see, and come off again.
    close(ann.fd);
    close(bob.fd);
    ann.fd = bob.fd = -1;
    pollAll();
    EXPECT_EQ(host_computer_remove_last(), 2);

    // The host's screen lists the players in the order they joined.
    HostPlayer list[8];
    ASSERT_EQ(host_players(list, 8), 2);
    EXPECT_STREQ(list[0].name, "Host");
    EXPECT_EQ(list[0].computer, 0);
    EXPECT_STREQ(list[1].name, "Computer (Normal)");
    EXPECT_EQ(list[1].computer, 1);
    EXPECT_EQ(list[1].player, 1);

    // The start skips computers; after it nothing changes.
    Peer &cy = keep(joined("Cy", addrOf(4)));
    EXPECT_EQ(numberOf("Cy"), 2);
    host_lobby_end();
    EXPECT_EQ(host_computer_add("Computer (Easy)"), -1);
    EXPECT_EQ(host_computer_remove_last(), -1);
    received(own);
    received(cy);
    host_start_send();
    EXPECT_EQ(received(own), Lines({"2"}));
    EXPECT_EQ(received(cy), Lines({"2"}));
    ASSERT_EQ(host_client_name(1, name), 1);
    EXPECT_STREQ(name, "Computer (Normal)");
}

} // namespace

namespace {

// Numbered inputs set the flags at the player's step and record their number; a
// client that did not say it numbers inputs gets no answer to a ping and no
// line-up before a state, only the state.
TEST_F(HostTest, NumberedInputsPingsAndLineUps)
{
    Peer &one = keep(joined("One", addrOf(41)));
    host_lobby_end();
    const int32_t p = numberOf("One");
    ASSERT_GE(p, 0);
    received(one);
    player_input[p].seq.store(0);
    uint8_t m[MSG_INPUT_SEQ_SIZE];
    const uint8_t right[4] = {0, 1, 0, 0}, none[4] = {0, 0, 0, 0};
    msg_input_seq_encode(m, right, none, 77, 16);
    sendBytes(one, std::vector<uint8_t>(m, m + sizeof m));
    pollAll();
    EXPECT_EQ(flags(p), std::vector<int>({0, 0, 0, 0})); // it waits for the player's step
    player_input_take(&player_input[p], 16);
    EXPECT_EQ(flags(p), std::vector<int>({0, 1, 0, 0}));
    EXPECT_EQ(player_input[p].seq.load(), 77u);
    // A plain input afterwards leaves the number as it was.
    sendInput(one, {0, 0, 0, 0}, {0, 1, 0, 0});
    pollAll();
    EXPECT_EQ(flags(p), std::vector<int>({0, 0, 0, 0}));
    EXPECT_EQ(player_input[p].seq.load(), 77u);

    uint8_t ping[MSG_PING_SIZE];
    msg_ping_encode(ping, 1234, 40);
    sendBytes(one, std::vector<uint8_t>(ping, ping + sizeof ping));
    pollAll();
    EXPECT_EQ(received(one), Lines());
    EXPECT_EQ(host_client_rtt_ms(p), -1);

    uint8_t state[MSG_MAX_SIZE], infos[4][MSG_STATE_INFO_SIZE];
    WorldObject o{};
    msg_state_encode(state, &o, 1);
    StateInfo info{};
    for (auto &i : infos)
        msg_state_info_encode(i, &info);
    host_send_state(state, infos, -1);
    EXPECT_EQ(received(one), Lines({"3"}));

    // Once it said hello with the feature: pings are answered and kept, and
    // each state comes after its line-up.
    uint8_t hello[MSG_HELLO_SIZE];
    msg_hello_encode(hello, NET_PROTOCOL_VERSION, NET_FEATURE_INPUT_SEQ);
    sendBytes(one, std::vector<uint8_t>(hello, hello + sizeof hello));
    pollAll();
    received(one); // the host's own hello
    sendBytes(one, std::vector<uint8_t>(ping, ping + sizeof ping));
    pollAll();
    EXPECT_EQ(received(one), Lines({"27"}));
    EXPECT_EQ(host_client_rtt_ms(p), 40);
    host_send_state(state, infos, -1);
    EXPECT_EQ(received(one), Lines({"25", "3"}));
}

} // namespace
