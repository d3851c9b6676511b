// The lobby socket on the main thread: reading it never waits, not even
// when the system reports a datagram that it then drops (one whose UDP
// checksum is wrong, sent here through a raw socket), and a good datagram
// behind it is still read. And no socket the game makes survives into the
// process its restart starts.
//
// Everything runs in a private network namespace with only its loopback,
// made with unshare() before anything else runs; without the right to make
// one the test is skipped, never run outside it. A read that waits would
// hang the test: an alarm ends it with a failure instead.
#include "../helpers/test_netns.h"
#include "lobby.h"
#include "msg.h"
#include "sockets.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const bool g_private = test_private_network();

void onAlarm(int)
{
    const char text[] = "net_lobby_test: FAIL: a read of the lobby socket waited\n";
    ssize_t r = write(2, text, sizeof text - 1);
    (void)r;
    _exit(1);
}

/* One UDP datagram to 127.0.0.1:port from a raw socket, with the checksum given. */
bool sendRawUdp(uint16_t port, const uint8_t *payload, size_t n, uint16_t checksum)
{
    int s = socket(AF_INET, SOCK_RAW, IPPROTO_UDP);
    if (s < 0)
        return false;
    uint8_t packet[8 + MSG_ANNOUNCE_SIZE];
    packet[0] = 0x9c, packet[1] = 0x40; // source port 40000, network order
    packet[2] = (uint8_t)(port >> 8), packet[3] = (uint8_t)port;
    packet[4] = (uint8_t)((8 + n) >> 8), packet[5] = (uint8_t)(8 + n);
    packet[6] = (uint8_t)(checksum >> 8), packet[7] = (uint8_t)checksum;
    memcpy(packet + 8, payload, n);
    sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = sendto(s, packet, 8 + n, 0, (sockaddr *)&to, sizeof to) == (ssize_t)(8 + n);
    close(s);
    return ok;
}

TEST(Lobby, ReadingTheLobbySocketNeverWaits)
{
    if (!g_private)
        GTEST_SKIP() << "no private network namespace (needs CAP_SYS_ADMIN); nothing is sent outside one";
    signal(SIGALRM, onAlarm);
    alarm(20);
    int32_t step;
    net_sock s = udp_open(LOBBY_PORT, &step);
    ASSERT_NE(s, NET_NO_SOCKET);
    uint8_t d[MSG_ANNOUNCE_SIZE];
    uint32_t from;
    EXPECT_EQ(udp_recv(s, d, sizeof d, &from), -1); // nothing waits: nothing is read

    // A datagram whose checksum is wrong, then a good one.
    uint8_t ann[MSG_ANNOUNCE_SIZE];
    msg_announce_encode(ann, "Bad");
    ASSERT_TRUE(sendRawUdp(LOBBY_PORT, ann, sizeof ann, 0x1234)) << "no raw socket";
    for (int i = 0; i < 10; i++)
        udp_recv(s, d, sizeof d, &from); // the bad one is dropped, nothing else waits
    msg_announce_encode(ann, "Good");
    ASSERT_EQ(udp_send(s, loopback_address(), LOBBY_PORT, ann, sizeof ann), (int32_t)sizeof ann);
    int32_t n = -1;
    for (int i = 0; i < 200 && n < 0; i++) {
        net_wait(&s, 1, 10);
        n = udp_recv(s, d, sizeof d, &from);
    }
    ASSERT_EQ(n, (int32_t)sizeof ann);
    char name[MSG_NAME_SIZE + 1];
    msg_name_get(d + 4, MSG_NAME_SIZE, MSG_NAME_SIZE, name);
    EXPECT_STREQ(name, "Good");
    EXPECT_EQ(from, loopback_address());
    net_sock_close(s);

    // The game's own poll of the join list, with the bad datagram waiting.
    ASSERT_EQ(lobby_open(LOBBY_PORT), 0);
    msg_announce_encode(ann, "Bad");
    ASSERT_TRUE(sendRawUdp(LOBBY_PORT, ann, sizeof ann, 0x4321));
    for (int i = 0; i < 10; i++)
        lobby_poll(nullptr);
    lobby_close();
    alarm(0);
}

TEST(Lobby, SocketsCloseOnExec)
{
    if (!g_private)
        GTEST_SKIP() << "no private network namespace (needs CAP_SYS_ADMIN); nothing listens outside one";
    auto inherited = [](net_sock s) { return (fcntl((int)s, F_GETFD) & FD_CLOEXEC) == 0; };
    net_sock l = tcp_listen(0);
    ASSERT_NE(l, NET_NO_SOCKET);
    net_sock c = tcp_connect(loopback_address(), net_local_port(l));
    ASSERT_NE(c, NET_NO_SOCKET);
    net_wait(&l, 1, 1000);
    net_sock a = tcp_accept(l);
    ASSERT_NE(a, NET_NO_SOCKET);
    int32_t step;
    net_sock u = udp_open(0, &step);
    ASSERT_NE(u, NET_NO_SOCKET);
    EXPECT_FALSE(inherited(l)) << "listening";
    EXPECT_FALSE(inherited(c)) << "connected";
    EXPECT_FALSE(inherited(a)) << "accepted";
    EXPECT_FALSE(inherited(u)) << "lobby";
    for (net_sock s : {l, c, a, u})
        net_sock_close(s);
}

} // namespace
