// Message layouts both ways, stream framing, names, the button coding, the
// world-state records, the join list and the client's dispatch: the pure
// protocol code, without sockets.
#include "msg.h"
#include "sockets.h"
#include "world.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>
typedef SOCKET SOCKET_TYPE;
typedef int socklen_t;
#else
#include "../helpers/test_netns.h"
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/wait.h>
#include <unistd.h>
typedef int SOCKET_TYPE;
#endif

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A message held as a value: comparing two of them checks the length as well as the bytes, and
// gtest prints both sides when they differ.
typedef std::vector<uint8_t> Bytes;

// Appends a fixed-width name field to the bytes before it. A shorter name is padded with zeros and
// a longer one is cut at the field's width, so a name of exactly 64 bytes leaves no terminator. An
// 8-byte head gives a 72-byte message, the 4-byte head of an announcement gives 68.
Bytes withName(Bytes head, const std::string &name, size_t field = 64)
{
    Bytes b = head;
    for (size_t i = 0; i < field; i++)
        b.push_back(i < name.size() ? (uint8_t)name[i] : 0);
    return b;
}

TEST(Msg, LayoutsEncodeToTheseBytes)
{
    static const uint8_t none[4] = {0, 0, 0, 0}, pr[4] = {1, 0, 1, 0}, rl[4] = {0, 1, 0, 1};
    const struct {
        const char *what;
        std::function<int32_t(uint8_t *)> encode;
        Bytes bytes;
    } cases[] = {
        {"player", [](uint8_t *b) { return msg_player_encode(b, 3, "Ada"); }, withName({1, 0, 72, 0, 3, 0, 0, 0}, "Ada")},
        {"start", [](uint8_t *b) { return msg_start_encode(b, 0x01020304); }, {2, 0, 8, 0, 4, 3, 2, 1}},
        {"start -1", [](uint8_t *b) { return msg_start_encode(b, -1); }, {2, 0, 8, 0, 0xff, 0xff, 0xff, 0xff}},
        {"sound", [](uint8_t *b) { return msg_sound_encode(b, 0x0206); }, {4, 0, 6, 0, 6, 2}},
        {"input none", [](uint8_t *b) { return msg_input_encode(b, none, none); }, {5, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"input", [](uint8_t *b) { return msg_input_encode(b, pr, rl); }, {5, 0, 12, 0, 1, 0, 1, 0, 0, 1, 0, 1}},
        {"game over", [](uint8_t *b) { return msg_game_over_encode(b, -1, "No-one"); },
         withName({6, 0, 72, 0, 0xff, 0xff, 0xff, 0xff}, "No-one")},
        {"announce", [](uint8_t *b) { return msg_announce_encode(b, "Host"); }, withName({0, 0, 68, 0}, "Host")},
        {"hello", [](uint8_t *b) { return msg_hello_encode(b, 2, 0x80000005u); }, {7, 0, 12, 0, 2, 0, 0, 0, 5, 0, 0, 0x80}},
        {"keep-alive", [](uint8_t *b) { return msg_keepalive_encode(b); }, {8, 0, 4, 0}},
    };
    for (auto &c : cases) {
        uint8_t buf[MSG_MAX_SIZE];
        memset(buf, 0xaa, sizeof buf);
        EXPECT_EQ(c.encode(buf), (int32_t)c.bytes.size()) << c.what;
        EXPECT_EQ(Bytes(buf, buf + c.bytes.size()), c.bytes) << c.what;
    }
}

TEST(Msg, LayoutsDecodeFromTheseBytes)
{
    int32_t n = 0;
    char name[MSG_NAME_SIZE];
    Bytes p = withName({1, 0, 72, 0, 0xfe, 0xff, 0xff, 0xff}, "Zed");
    ASSERT_EQ(msg_player_decode(p.data(), 72, &n, name), 0);
    EXPECT_EQ(n, -2);
    EXPECT_STREQ(name, "Zed");
    Bytes g = withName({6, 0, 72, 0, 2, 0, 0, 0}, "Gro");
    ASSERT_EQ(msg_game_over_decode(g.data(), 72, &n, name), 0);
    EXPECT_EQ(n, 2);
    EXPECT_STREQ(name, "Gro");
    Bytes s = {2, 0, 8, 0, 4, 0, 0, 0};
    ASSERT_EQ(msg_start_decode(s.data(), 8, &n), 0);
    EXPECT_EQ(n, 4);
    Bytes snd = {4, 0, 6, 0, 5, 9}; // the receiver uses the low byte
    ASSERT_EQ(msg_sound_decode(snd.data(), 6, &n), 0);
    EXPECT_EQ(n, 5);
    Bytes in = {5, 0, 12, 0, 1, 0, 0, 1, 0, 1, 0, 0};
    uint8_t pr[4], rl[4];
    ASSERT_EQ(msg_input_decode(in.data(), 12, pr, rl), 0);
    EXPECT_EQ(Bytes(pr, pr + 4), Bytes({1, 0, 0, 1}));
    EXPECT_EQ(Bytes(rl, rl + 4), Bytes({0, 1, 0, 0}));
    EXPECT_EQ(msg_type(in.data()), MSG_INPUT);
    EXPECT_EQ(msg_size(in.data()), 12);
    // A message shorter than its layout is not read.
    EXPECT_EQ(msg_player_decode(p.data(), 71, &n, name), -1);
    EXPECT_EQ(msg_start_decode(s.data(), 7, &n), -1);
    EXPECT_EQ(msg_sound_decode(snd.data(), 5, &n), -1);
    EXPECT_EQ(msg_input_decode(in.data(), 11, pr, rl), -1);
    EXPECT_EQ(msg_game_over_decode(g.data(), 4, &n, name), -1);
    Bytes h = {7, 0, 12, 0, 3, 0, 9, 9, 1, 2, 0, 0}; // the reserved word is not read
    uint16_t version;
    uint32_t features;
    ASSERT_EQ(msg_hello_decode(h.data(), 12, &version, &features), 0);
    EXPECT_EQ(version, 3);
    EXPECT_EQ(features, 0x0201u);
    EXPECT_EQ(msg_hello_decode(h.data(), 11, &version, &features), -1);
}

// The messages of the prediction and the round trip: bytes both ways, and
// too short to read.
TEST(Msg, PredictionMessagesBothWays)
{
    static const uint8_t pr[4] = {1, 0, 1, 0}, rl[4] = {0, 1, 0, 1};
    StateInfo info{};
    info.host_ms = 0x01020304;
    info.input_seq = 0x0a0b0c0d;
    info.lead_ms = -2;
    info.busy_ms = 1000;
    info.x = -2;
    info.y = 0x00030201;
    info.vx = -400;
    info.vy = 600;
    info.facing = 1;
    info.flags = STATE_INFO_JUMP | STATE_INFO_HOLDING;
    const struct {
        const char *what;
        std::function<int32_t(uint8_t *)> encode;
        Bytes bytes;
    } cases[] = {
        {"input seq", [](uint8_t *b) { return msg_input_seq_encode(b, pr, rl, 0x11223344, 17); },
         {24, 0, 20, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0x44, 0x33, 0x22, 0x11, 17, 0, 0, 0}},
        {"state info", [&](uint8_t *b) { return msg_state_info_encode(b, &info); },
         {25, 0, 36, 0, 4, 3, 2, 1, 0x0d, 0x0c, 0x0b, 0x0a, 0xfe, 0xff, 0xe8, 3, 0xfe, 0xff, 0xff, 0xff, 1, 2, 3, 0,
          0x70, 0xfe, 0xff, 0xff, 0x58, 2, 0, 0, 1, 3, 0, 0}},
        {"ping", [](uint8_t *b) { return msg_ping_encode(b, 0xfffffffe, 51); }, {26, 0, 12, 0, 0xfe, 0xff, 0xff, 0xff, 51, 0, 0, 0}},
        {"pong", [](uint8_t *b) { return msg_pong_encode(b, 7); }, {27, 0, 8, 0, 7, 0, 0, 0}},
    };
    for (auto &c : cases) {
        uint8_t buf[MSG_MAX_SIZE];
        memset(buf, 0xaa, sizeof buf);
        EXPECT_EQ(c.encode(buf), (int32_t)c.bytes.size()) << c.what;
        EXPECT_EQ(Bytes(buf, buf + c.bytes.size()), c.bytes) << c.what;
    }
    const Bytes seq = cases[0].bytes, st = cases[1].bytes, ping = cases[2].bytes, pong = cases[3].bytes;
    uint8_t p[4], r[4];
    uint32_t n = 0;
    uint16_t rtt = 0;
    uint16_t ms = 0;
    ASSERT_EQ(msg_input_seq_decode(seq.data(), 20, p, r, &n, &ms), 0);
    EXPECT_EQ(ms, 17);
    EXPECT_EQ(Bytes(p, p + 4), Bytes(pr, pr + 4));
    EXPECT_EQ(Bytes(r, r + 4), Bytes(rl, rl + 4));
    EXPECT_EQ(n, 0x11223344u);
    StateInfo back{};
    ASSERT_EQ(msg_state_info_decode(st.data(), 36, &back), 0);
    EXPECT_EQ(back.host_ms, info.host_ms);
    EXPECT_EQ(back.input_seq, info.input_seq);
    EXPECT_EQ(back.lead_ms, -2);
    EXPECT_EQ(back.busy_ms, info.busy_ms);
    EXPECT_EQ(Bytes({(uint8_t)(back.x == -2), (uint8_t)(back.y == 0x30201), (uint8_t)(back.vx == -400),
                     (uint8_t)(back.vy == 600), back.facing, back.flags}),
              Bytes({1, 1, 1, 1, 1, 3}));
    ASSERT_EQ(msg_ping_decode(ping.data(), 12, &n, &rtt), 0);
    EXPECT_EQ(n, 0xfffffffeu);
    EXPECT_EQ(rtt, 51);
    ASSERT_EQ(msg_pong_decode(pong.data(), 8, &n), 0);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(msg_input_seq_decode(seq.data(), 19, p, r, &n, &ms), -1);
    EXPECT_EQ(msg_state_info_decode(st.data(), 35, &back), -1);
    EXPECT_EQ(msg_ping_decode(ping.data(), 11, &n, &rtt), -1);
    EXPECT_EQ(msg_pong_decode(pong.data(), 7, &n), -1);
}

// Every session socket sends at once (no waiting to bunch small messages):
// connected and accepted, on both builds.
namespace {
// Whether a connected and an accepted loopback socket both send at once; 1, or 0.
int32_t bothSendAtOnce(void)
{
    if (net_startup() != 0)
        return 0;
    net_sock l = tcp_listen(0);
    net_sock c = l == NET_NO_SOCKET ? NET_NO_SOCKET : tcp_connect(loopback_address(), net_local_port(l));
    net_sock a = NET_NO_SOCKET;
    for (int i = 0; i < 100 && c != NET_NO_SOCKET && a == NET_NO_SOCKET; i++) {
        net_wait(&l, 1, 20);
        a = tcp_accept(l);
    }
    int32_t ok = a != NET_NO_SOCKET;
    for (net_sock s : {c, a}) {
        int on = 0;
        socklen_t len = sizeof on;
        ok = ok && getsockopt((SOCKET_TYPE)s, IPPROTO_TCP, TCP_NODELAY, (char *)&on, &len) == 0 && on != 0;
    }
    for (net_sock s : {l, c, a})
        net_sock_close(s);
    return ok;
}
} // namespace

// Every session socket sends at once (no waiting to bunch small messages):
// connected and accepted, on both builds. On Linux in a child process with a
// network namespace of its own.
TEST(Msg, SessionSocketsSendAtOnce)
{
#ifdef _WIN32
    EXPECT_EQ(bothSendAtOnce(), 1);
#else
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        _exit(!test_private_network() ? 2 : bothSendAtOnce() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no network namespace of its own";
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A record is 10 bytes: x and y in whole pixels (thousandths dropped), direction, angle in steps
// of 20, health and maximum health. Positions and healths take two bytes, low byte first;
// direction and angle take one. Three records behind the 4-byte header make 34 bytes.
TEST(Msg, StateRecordsBothWays)
{
    // Zero-initialised, so object 1, which is never filled in, must encode as ten zero bytes.
    WorldObject objs[3] = {};
    objs[0].x = 123999; // 123 px
    objs[0].y = 45000;
    objs[0].direction = 7;
    objs[0].angle = 3599; // 179 after / 20
    objs[0].health = 400;
    objs[0].max_health = 400;
    // 65535 px, the largest position that two bytes hold.
    objs[2].x = 65535000;
    objs[2].health = 1;
    uint8_t buf[MSG_MAX_SIZE];
    ASSERT_EQ(msg_state_encode(buf, objs, 3), 34);
    // The health of 400 is 0x0190, hence 0x90, 1.
    Bytes want = {3, 0, 34, 0, 123, 0, 45, 0, 7, 179, 0x90, 1, 0x90, 1, // object 0
                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // object 1
                  0xff, 0xff, 0, 0, 0, 0, 1, 0, 0, 0};                   // object 2
    EXPECT_EQ(Bytes(buf, buf + 34), want);
    // No objects still make a valid message: the header alone.
    EXPECT_EQ(msg_state_encode(buf, objs, 0), 4);

    // 50 records at most: 4 + 10 * 50 = 504 bytes.
    std::vector<WorldObject> many(60);
    EXPECT_EQ(msg_state_encode(buf, many.data(), 60), 504);

    // Applying: only whole records the message holds, only to existing objects.
    msg_state_encode(buf, objs, 3);
    // The number applied is the smaller of the object count and the whole records in the message.
    // Size 33 has 29 bytes behind the header, so two records fit and the third, one byte short, is
    // left out. Size 3 does not even hold the header.
    const struct {
        int32_t size, objects, applied;
    } cases[] = {{34, 3, 3}, {34, 2, 2}, {34, 5, 3}, {33, 3, 2}, {4, 3, 0}, {3, 3, 0}, {34, 0, 0}};
    for (auto c : cases) {
        // Five slots whatever count the case passes, so a write past that count lands in a slot
        // that is checked below.
        WorldObject got[5];
        for (auto &o : got) {
            o = WorldObject{};
            // A value that none of the records carries, which tells an untouched object from
            // object 1, whose applied health is 0.
            o.health = -5;
        }
        EXPECT_EQ(msg_state_apply(buf, c.size, got, c.objects), c.applied) << c.size << " " << c.objects;
        for (int i = 0; i < 5; i++) {
            bool applied = i < c.applied;
            // Records 0, 1 and 2 carry health 400, 0 and 1; the objects behind the applied ones
            // must keep their -5.
            EXPECT_EQ(got[i].health, applied ? (i == 0 ? 400 : i == 2 ? 1 : 0) : -5) << i;
        }
        if (c.applied > 0) {
            // The trip loses what the record cannot hold: 123999 went out as 123 px and returns as
            // 123000, and the angle 3599 went out as 179 and returns as 179 * 20 = 3580.
            EXPECT_EQ(got[0].x, 123000);
            EXPECT_EQ(got[0].y, 45000);
            EXPECT_EQ(got[0].direction, 7);
            EXPECT_EQ(got[0].angle, 3580);
            EXPECT_EQ(got[0].max_health, 400);
        }
    }
    // Without an object array nothing is applied, even though the count says 3.
    EXPECT_EQ(msg_state_apply(buf, 34, nullptr, 3), 0);
}

// Two bounds end a name besides its zero byte: how many bytes of the field arrived, and how many
// characters the caller accepts.
TEST(Msg, NameFieldsEndAtTheirBounds)
{
    const std::string s63(63, 'a'), s64(64, 'b'), s70(70, 'c');
    const struct {
        std::string field; // 64 bytes of field, zero padded
        // avail is the number of bytes that may be read from the field; max is the number of
        // characters that may be written, not counting the terminator.
        size_t avail, max;
        std::string want;
    } cases[] = {
        {"Ada", 64, 63, "Ada"},
        {s63, 64, 63, s63},
        {s64, 64, 63, std::string(63, 'b')}, // session names without a terminator are cut
        {s64, 64, 64, s64},                  // an announcement's name may fill its field
        {"Ada", 2, 64, "Ad"},                // a short datagram ends the name
        {"", 64, 63, ""},
    };
    for (auto &c : cases) {
        uint8_t field[64] = {};
        // At most 64 bytes are copied, so s64 fills the field and leaves no zero for the reader to
        // stop at.
        memcpy(field, c.field.data(), c.field.size() < 64 ? c.field.size() : 64);
        // Room for the longest case, 64 characters, and the terminator that std::string(out)
        // depends on.
        char out[65];
        msg_name_get(field, c.avail, c.max, out);
        EXPECT_EQ(std::string(out), c.want) << c.field;
    }
    // Writers cut at 63 bytes and zero-fill the rest of the field.
    uint8_t buf[MSG_PLAYER_SIZE];
    // The name starts at byte 8, behind the header and the player number, and its field ends at
    // byte 71, which must stay zero even when the name is too long.
    msg_player_encode(buf, 0, s70.c_str());
    EXPECT_EQ(std::string((char *)buf + 8, 63), std::string(63, 'c'));
    EXPECT_EQ(buf[71], 0);
    // The buffer still holds the 63 letters from the call before, so this also checks that a null
    // name clears the whole field.
    msg_player_encode(buf, 0, nullptr);
    EXPECT_EQ(Bytes(buf + 8, buf + 72), Bytes(64, 0));
}

// The assembler collects a 4-byte header first, takes the size from it and then asks for the rest.
// Sizes from 4 to 512 are accepted: 3 could not cover its own header, and {1, 0, 1, 2} says 0x0201
// = 513, one too many.
TEST(Msg, FramingOfAStream)
{
    const struct {
        Bytes header;
        int32_t result;
    } headers[] = {
        {{1, 0, 0, 0}, MSG_ASM_BAD},  {{1, 0, 3, 0}, MSG_ASM_BAD},       {{1, 0, 1, 2}, MSG_ASM_BAD},
        {{1, 0, 0x0f, 0x27}, MSG_ASM_BAD}, // 9999
        {{9, 0, 4, 0}, MSG_ASM_DONE}, // header only, any type
        {{1, 0, 5, 0}, MSG_ASM_MORE}, {{1, 0, 0, 2}, MSG_ASM_MORE}, // 512
    };
    for (auto &h : headers) {
        // A zeroed assembler is a valid starting state. Each header gets its own, so a bad one
        // cannot affect the next.
        MsgAssembler a = {};
        EXPECT_EQ(msg_asm_want(&a), 4u);
        EXPECT_EQ(msg_asm_feed(&a, h.header.data(), 4), h.result);
    }

    // Two messages fed one byte at a time come out whole, one after the other.
    uint8_t one[MSG_PLAYER_SIZE], two[MSG_SOUND_SIZE];
    msg_player_encode(one, 1, "Bo");
    msg_sound_encode(two, 5);
    // Both messages run together with nothing between them: only the size in each header tells
    // where the first ends.
    Bytes stream(one, one + sizeof one);
    stream.insert(stream.end(), two, two + sizeof two);
    MsgAssembler a = {};
    std::vector<Bytes> got;
    for (uint8_t b : stream) {
        // A want of 0 would mean the assembler could take no further byte; as it is at least 1,
        // feeding a single byte never gives more than was asked for.
        ASSERT_GE(msg_asm_want(&a), 1u);
        // The finished message has to be copied out at once, because the next byte fed begins the
        // following message in the same buffer.
        if (msg_asm_feed(&a, &b, 1) == MSG_ASM_DONE)
            got.push_back(Bytes(a.buf, a.buf + msg_size(a.buf)));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Bytes(one, one + sizeof one));
    EXPECT_EQ(got[1], Bytes(two, two + sizeof two));
    // Finishing a message resets the count, so the assembler is ready for another header without
    // being cleared by the caller.
    EXPECT_EQ(a.have, 0u);
}

// The tracker keeps the buttons of the frame before, and a message carries only what changed
// since. The rows therefore depend on each other and must run in order through one tracker. In the
// fourth row left was already down and gives 0, while right and jump are new and give 1.
TEST(Msg, ButtonsSendPressesAndReleasesAcrossFrames)
{
    // Frames of (left, right, jump, action) held; what each frame's message carries.
    const struct {
        Bytes down, pressed, released;
    } frames[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, // nothing yet: a message of zeros
        {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}, // left goes down
        {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, // held: zeros
        {{1, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
        {{0, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 1, 0}}, // left and jump let go, action down
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{5, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}, // any non-zero is down
    };
    // Zeroed means that no button was down before the first frame.
    InputTracker t = {};
    int i = 0;
    for (auto &f : frames) {
        uint8_t pr[4], rl[4];
        input_track(&t, f.down.data(), pr, rl);
        EXPECT_EQ(Bytes(pr, pr + 4), f.pressed) << "frame " << i;
        EXPECT_EQ(Bytes(rl, rl + 4), f.released) << "frame " << i;
        i++;
    }
}

// The first byte of the address is the lowest byte of the number: 192 + 168 * 256 + 1 * 65536 + 5
// * 16777216 = 83994816. Join list lines begin with this number in decimal.
TEST(Msg, AddressesAsJoinListNumbers)
{
    const uint8_t a[4] = {192, 168, 1, 5};
    EXPECT_EQ(net_addr_from_bytes(a), 83994816u);
    uint8_t b[4];
    net_addr_to_bytes(83994816u, b);
    EXPECT_EQ(Bytes(b, b + 4), Bytes(a, a + 4));
    char line[LOBBY_LINE_MAX];
    lobby_line_format(line, 83994816u, "Host");
    EXPECT_STREQ(line, "83994816: Host's game");

    // Commas stand for dots; numeric addresses need no name service.
    const struct {
        const char *text;
        Bytes addr;
    } cases[] = {
        {"192.168.1.5", {192, 168, 1, 5}},
        {"192,168,1,5", {192, 168, 1, 5}},
        {"10,77.0,3", {10, 77, 0, 3}},
        {"127.0.0.1", {127, 0, 0, 1}},
    };
    for (auto &c : cases)
        EXPECT_EQ(resolve(c.text), net_addr_from_bytes(c.addr.data())) << c.text;
    EXPECT_EQ(loopback_address(), net_addr_from_bytes(cases[3].addr.data()));
}

#ifdef _WIN32
// Under wine this runs in the test session's own network namespace, so a
// socket that listens reaches nothing outside it.
TEST(Msg, SocketsAreNeverInheritedByChildProcesses)
{
    // Winsock has to be started before any socket can be made.
    ASSERT_EQ(net_startup(), 0);
    auto inheritable = [](net_sock s) {
        DWORD flags = 0;
        // If the query failed, flags would stay 0 and read as "not inheritable", so the query
        // itself is checked too.
        EXPECT_TRUE(GetHandleInformation((HANDLE)s, &flags));
        return (flags & HANDLE_FLAG_INHERIT) != 0;
    };
    // Port 0 lets the system choose a free port; the connect below asks the listening socket which
    // one it got.
    net_sock l = tcp_listen(0);
    ASSERT_NE(l, NET_NO_SOCKET);
    net_sock c = tcp_connect(loopback_address(), net_local_port(l));
    ASSERT_NE(c, NET_NO_SOCKET);
    net_sock a = NET_NO_SOCKET;
    // The connection may not be ready to accept at once, so this tries up to 100 times with waits
    // of up to 20 ms, about two seconds, before the assertion below gives up.
    for (int i = 0; i < 100 && a == NET_NO_SOCKET; i++) {
        net_wait(&l, 1, 20);
        a = tcp_accept(l);
    }
    ASSERT_NE(a, NET_NO_SOCKET);
    int32_t step;
    net_sock u = udp_open(0, &step);
    ASSERT_NE(u, NET_NO_SOCKET);
    // Sockets come about in four ways, by listening, connecting, accepting and opening for UDP,
    // and each has to clear the inherit flag for itself.
    EXPECT_FALSE(inheritable(l)) << "listening";
    EXPECT_FALSE(inheritable(c)) << "connected";
    EXPECT_FALSE(inheritable(a)) << "accepted";
    EXPECT_FALSE(inheritable(u)) << "lobby";
    for (net_sock s : {l, c, a, u})
        net_sock_close(s);
}
#endif

struct Lines {
    std::vector<std::string> v;
    std::vector<uint32_t> addr; // kept beside the lines when the list is searched by index
    LobbyList ops(bool indexed = false)
    {
        return {this, [](void *c) { return (int32_t)((Lines *)c)->v.size(); },
                [](void *c, int32_t i) { return ((Lines *)c)->v[i].c_str(); },
                [](void *c, int32_t i, const char *t) { ((Lines *)c)->v[i] = t; },
                [](void *c, const char *t) {
                    ((Lines *)c)->v.push_back(t);
                    ((Lines *)c)->addr.push_back((uint32_t)strtoul(t, nullptr, 10));
                },
                indexed ? +[](void *c, uint32_t a) {
                    auto &l = *(Lines *)c;
                    for (size_t i = 0; i < l.addr.size(); i++)
                        if (l.addr[i] == a)
                            return (int32_t)i;
                    return (int32_t)-1;
                }
                        : (int32_t(*)(void *, uint32_t)) nullptr,
                [](void *c, int32_t i) {
                    auto &l = *(Lines *)c;
                    l.v.erase(l.v.begin() + i);
                    l.addr.erase(l.addr.begin() + i);
                }};
    }
};

// One list lives through all the steps, and each row gives its whole content after that datagram,
// so the order of the rows matters.
TEST(Msg, JoinListLines)
{
    // Builds a full 68-byte datagram, then drops the end. The size field keeps saying 68, so a
    // short datagram has to be recognised by its real length: cut at 6 it holds the header and
    // "Cy", at 2 just the type, at 1 not even that.
    auto dgram = [](uint16_t type, const std::string &name, size_t cut = 68) {
        Bytes d = withName({(uint8_t)(type & 0xff), (uint8_t)(type >> 8), 68, 0}, name);
        d.resize(cut);
        return d;
    };
    const uint32_t A = 83994816u, B = 16777343u; // 192.168.1.5, 127.0.0.1
    const std::string s64(64, 'n');
    const struct {
        Bytes data;
        uint32_t from;
        std::vector<std::string> after;
    } steps[] = {
        {dgram(0, "Ada"), A, {"83994816: Ada's game"}},
        {dgram(0, "Ada again"), A, {"83994816: Ada's game"}}, // listed once, never rewritten
        {dgram(1, "Bob"), B, {"83994816: Ada's game"}},       // not an announcement
        {dgram(0, "Unknown"), B, {"83994816: Ada's game", "16777343: Unknown's game"}},
        {dgram(0, "Bob"), B, {"83994816: Ada's game", "16777343: Bob's game"}}, // "Unknown" is rewritten
        {dgram(0, "Bob"), B, {"83994816: Ada's game", "16777343: Bob's game"}},
        {dgram(0, "Cy", 6), 3u, {"83994816: Ada's game", "16777343: Bob's game", "3: Cy's game"}}, // short
        {dgram(0, "", 1), 4u, {"83994816: Ada's game", "16777343: Bob's game", "3: Cy's game"}},   // no type
        {dgram(0, "", 2), 4u, {"83994816: Ada's game", "16777343: Bob's game", "3: Cy's game", "4: 's game"}},
        {dgram(0, s64), 5u,
         {"83994816: Ada's game", "16777343: Bob's game", "3: Cy's game", "4: 's game", "5: " + s64 + "'s game"}},
    };
    // Both ways of finding a listed game, by callback and by reading the lines, must give the same
    // list after each step.
    for (bool indexed : {false, true}) {
        Lines lines;
        LobbyList ops = lines.ops(indexed);
        for (auto &s : steps) {
            lobby_datagram(s.data.data(), s.data.size(), s.from, &ops);
            EXPECT_EQ(lines.v, s.after) << (indexed ? "indexed" : "searched");
        }
    }
}

// Guards the bound against a flood of announcements, each from a new address.
TEST(Msg, JoinListHoldsAtMostItsGames)
{
    // Announcements from ever new addresses: the list stops at its bound, a
    // listed host that says "Unknown" is still rewritten, and nothing new
    // comes in later.
    for (bool indexed : {false, true}) {
        Lines lines;
        LobbyList ops = lines.ops(indexed);
        auto announce = [&](uint32_t from, const std::string &name) {
            Bytes d = withName({0, 0, 68, 0}, name);
            lobby_datagram(d.data(), d.size(), from, &ops);
        };
        // Takes the first of the places, so one fewer is left for the addresses below.
        announce(3, "Unknown");
        // Twice as many addresses as the list holds. The first LOBBY_GAMES_MAX - 1 of them get in,
        // which makes 100 + LOBBY_GAMES_MAX - 2 the last one listed.
        for (uint32_t a = 100; a < 100 + 2 * LOBBY_GAMES_MAX; a++)
            announce(a, "Spoof");
        ASSERT_EQ(lines.v.size(), (size_t)LOBBY_GAMES_MAX);
        EXPECT_EQ(lines.v.back(), std::to_string(100 + LOBBY_GAMES_MAX - 2) + ": Spoof's game");
        // The bound stops new lines only: a full list still lets this host replace its "Unknown".
        announce(3, "Real");
        EXPECT_EQ(lines.v[0], "3: Real's game");
        announce(7, "Late");
        EXPECT_EQ(lines.v.size(), (size_t)LOBBY_GAMES_MAX);
    }
}

TEST(Msg, JoinListDropsGamesNoLongerHeard)
{
    // A real host announces every 100 ms while the list is full of spoofed
    // games heard once: 3 s after the spoofs stopped only the real host is
    // left, a newcomer gets a line again, and a host that stops is gone 3 s
    // after its last announcement. heard[] stays with its lines throughout.
    for (bool indexed : {false, true}) {
        Lines lines;
        LobbyList ops = lines.ops(indexed);
        uint32_t heard[LOBBY_GAMES_MAX] = {};
        uint32_t now = 0xfffff000u; // the clock wraps during the run
        auto announce = [&](uint32_t from, const std::string &name) {
            Bytes d = withName({0, 0, 68, 0}, name);
            int32_t line = lobby_datagram(d.data(), d.size(), from, &ops);
            if (line >= 0)
                heard[line] = now;
            return line;
        };
        for (uint32_t a = 100; a < 100 + LOBBY_GAMES_MAX; a++)
            announce(a, "Spoof");
        EXPECT_EQ(announce(5, "Real"), -1) << "the list is full";
        EXPECT_EQ(announce(100, "Spoof"), 0) << "a listed host's line";
        const uint32_t spoofs_stopped = now;
        bool real_listed = false;
        for (; now - spoofs_stopped <= LOBBY_GAME_TIMEOUT_MS + 100; now += 100) {
            lobby_expire(&ops, heard, now);
            if (announce(5, "Real") >= 0)
                real_listed = true;
        }
        EXPECT_TRUE(real_listed);
        ASSERT_EQ(lines.v, std::vector<std::string>({"5: Real's game"}));
        EXPECT_EQ(announce(6, "New"), 1);
        const uint32_t real_stopped = now - 100; // its last announcement
        for (; now - real_stopped <= LOBBY_GAME_TIMEOUT_MS + 100; now += 100) {
            lobby_expire(&ops, heard, now);
            if (now - real_stopped <= LOBBY_GAME_TIMEOUT_MS) {
                EXPECT_EQ(lines.v.front(), "5: Real's game") << "gone too early";
            }
            announce(6, "New");
        }
        EXPECT_EQ(lines.v, std::vector<std::string>({"6: New's game"}));
        EXPECT_EQ(announce(6, "New"), 0) << "its line moved up";
    }
}

// Records which callback ran and with what, one string per call.
struct Calls {
    std::vector<std::string> log;
};
// Global because the sink's functions take no context argument and so have nowhere else to write.
Calls g_calls;

TEST(Msg, ClientDispatch)
{
    const ClientSink sink = {
        [](int32_t p, const char *n) { g_calls.log.push_back("player " + std::to_string(p) + " " + n); },
        [](int32_t p) { g_calls.log.push_back("start " + std::to_string(p)); },
        [](int32_t s) { g_calls.log.push_back("sound " + std::to_string(s)); },
        [](int32_t w, const char *n) { g_calls.log.push_back("over " + std::to_string(w) + " " + n); },
        [](const uint8_t *, int32_t size) { g_calls.log.push_back("state " + std::to_string(size)); },
        [](uint32_t f) { g_calls.log.push_back("hello " + std::to_string(f)); },
        [](const RoundInfo *i) {
            g_calls.log.push_back("round " + std::to_string(i->round) + " to " + std::to_string(i->first_to) + " of " +
                                  std::to_string(i->entries) + " champion " + std::to_string(i->decided) + ":" +
                                  std::to_string(i->champion));
        },
        [](const StandingRecord *r) {
            g_calls.log.push_back("standing " + std::to_string(r->index) + " " + r->name + " " + std::to_string(r->wins) +
                                  " p" + std::to_string(r->player) + " f" + std::to_string(r->flags));
        },
        [](int32_t p) { g_calls.log.push_back("left " + std::to_string(p)); },
        [] { g_calls.log.push_back("to lobby"); },
    };
    const RoundInfo info = {3, 5, 2, 1, 1};
    StandingRecord rec = {1, 4, 2, STANDING_COMPUTER | STANDING_GONE, "Computer 1 (Easy)"};
    uint8_t buf[MSG_MAX_SIZE];
    auto msg = [&](int32_t size) { return Bytes(buf, buf + size); };
    const struct {
        Bytes m;
        int32_t in_match;
        const char *want; // "" = ignored
    } cases[] = {
        {msg(msg_player_encode(buf, 2, "Ada")), 0, "player 2 Ada"},
        {msg(msg_player_encode(buf, 2, "Ada")), 2, ""},
        {msg(msg_start_encode(buf, 2)), 2, "start 2"}, // the next round
        {msg(msg_round_info_encode(buf, &info)), 1, "round 3 to 5 of 2 champion 1:1"},
        {msg(msg_round_info_encode(buf, &info)), 2, "round 3 to 5 of 2 champion 1:1"},
        {msg(msg_standing_encode(buf, &rec)), 1, "standing 1 Computer 1 (Easy) 4 p2 f3"},
        {Bytes(buf, buf + 79), 1, ""}, // a standing cut short
        {msg(msg_player_left_encode(buf, 3)), 0, "left 3"},
        {msg(msg_to_lobby_encode(buf)), 2, "to lobby"},
        {msg(msg_to_lobby_encode(buf)), 1, ""}, // only between rounds
        {msg(msg_to_lobby_encode(buf)), 0, ""},
        {msg(msg_sound_encode(buf, 4)), 2, ""},
        {msg(msg_game_over_encode(buf, 1, "Zed")), 2, ""},
        {msg(msg_player_encode(buf, 2, "Ada")), 1, ""},
        {msg(msg_start_encode(buf, 3)), 0, "start 3"},
        {msg(msg_start_encode(buf, 4)), 0, "start 4"}, // a fifth player watches
        {msg(msg_start_encode(buf, -1)), 0, ""},
        {msg(msg_start_encode(buf, 0x7fffffff)), 0, ""},
        {msg(msg_start_encode(buf, 1)), 1, ""},
        {msg(msg_sound_encode(buf, 6)), 1, "sound 6"},
        {msg(msg_sound_encode(buf, 0x0100)), 1, "sound 0"}, // the low byte
        {msg(msg_sound_encode(buf, 7)), 1, ""},
        {msg(msg_sound_encode(buf, 255)), 1, ""},
        {msg(msg_sound_encode(buf, 4)), 0, ""},
        {msg(msg_game_over_encode(buf, 1, "Zed")), 1, "over 1 Zed"},
        {msg(msg_game_over_encode(buf, -1, "No-one")), 1, "over -1 No-one"},
        {msg(msg_game_over_encode(buf, 9, "Far")), 1, "over -1 Far"},
        {msg(msg_game_over_encode(buf, -7, "Neg")), 1, "over -1 Neg"},
        {msg(msg_state_encode(buf, nullptr, 0)), 1, "state 4"},
        {msg(msg_state_encode(buf, nullptr, 0)), 0, ""},
        {msg(msg_hello_encode(buf, 2, 7)), 0, "hello 7"}, // the host's hello, whenever it comes
        {msg(msg_hello_encode(buf, 9, 1)), 1, "hello 1"},
        {Bytes({7, 0, 8, 0, 2, 0, 0, 0}), 0, ""},  // hello cut short
        {msg(msg_keepalive_encode(buf)), 0, ""},
        {Bytes({99, 0, 4, 0}), 1, ""},         // unknown type
        {Bytes({0, 0, 4, 0}), 0, ""},          // the lobby's type on a session
        {Bytes({2, 0, 6, 0, 1, 0}), 0, ""},    // start cut short
        {Bytes({6, 0, 8, 0, 1, 0, 0, 0}), 1, ""}, // game over cut short
        {Bytes({1, 0}), 0, ""},
    };
    for (auto &c : cases) {
        g_calls.log.clear();
        client_message(c.in_match, c.m.data(), (int32_t)c.m.size(), &sink);
        std::string got = g_calls.log.empty() ? "" : g_calls.log[0];
        EXPECT_EQ(got, c.want) << "type " << (int)c.m[0] << " size " << c.m.size();
        EXPECT_LE(g_calls.log.size(), 1u);
    }
}

} // namespace
