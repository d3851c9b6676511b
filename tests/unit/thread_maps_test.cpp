// The map choice and transfer across the host's threads: a thread plays the
// server thread (passes over the connections, which answer clients and pump
// the transfer) while the main thread chooses maps one after another (each
// made ready on a thread of its own), publishes them, asks whether the
// match may start and builds the status line; a client on a socket pair asks
// for every map it is told about and acknowledges what arrives. Run under
// ThreadSanitizer too.
#include "fs_fixture.h"
#include "maps_fixture.h"

#include "host.h"
#include "maps.h"
#include "transfer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

TEST(ThreadMaps, ChoicesWhileTheServerThreadSends)
{
    userMap();
    host_reset();
    maps_install();
    maps_scan();
    int32_t small = -1;
    for (int32_t i = 0; i < maps_count(); i++)
        if (strcmp(maps_get(i)->path, "maps/small.tvmz") == 0)
            small = i;
    ASSERT_GE(small, 0);
    const int32_t other = small == 0 ? (maps_count() > 1 ? 1 : 0) : 0;

    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(host_accept(sv[1], 0x0900000au, 50001, 0), 1);
    uint8_t m[MSG_MAX_SIZE];
    msg_player_encode(m, 0, "Ann");
    ASSERT_EQ(write(sv[0], m, MSG_PLAYER_SIZE), MSG_PLAYER_SIZE);
    msg_hello_encode(m, NET_PROTOCOL_VERSION, NET_FEATURES_OWN);
    ASSERT_EQ(write(sv[0], m, MSG_HELLO_SIZE), MSG_HELLO_SIZE);

    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop.load()) {
            host_poll_all(0);
            usleep(200);
        }
    });

    MsgAssembler rx = {};
    MapReceiver r;
    int choices = 0, completes = 0;
    for (int round = 0; round < 40; round++) {
        maps_host_choose(round % 2 ? small : other);
        for (int f = 0; f < 20; f++) { // frames of the players screen
            maps_frame();
            char line[256];
            maps_status_line(line, sizeof line);
            maps_start_check(line, sizeof line);
            pollfd pf = {sv[0], POLLIN, 0};
            while (poll(&pf, 1, 0) > 0 && (pf.revents & POLLIN)) {
                uint8_t b[MSG_MAX_SIZE];
                ssize_t n = read(sv[0], b, msg_asm_want(&rx));
                ASSERT_GT(n, 0);
                if (msg_asm_feed(&rx, b, (uint32_t)n) != MSG_ASM_DONE)
                    continue;
                MsgMapChoice c;
                if (msg_map_choice_decode(rx.buf, msg_size(rx.buf), &c) == 0) {
                    choices++;
                    receiver_begin(&r, &c);
                    msg_map_word_encode(m, MSG_MAP_NEED, c.serial, 0);
                    ASSERT_EQ(write(sv[0], m, MSG_MAP_NEED_SIZE), MSG_MAP_NEED_SIZE);
                } else if (msg_type(rx.buf) == MSG_MAP_CHUNK) {
                    ASSERT_NE(receiver_chunk(&r, rx.buf, msg_size(rx.buf)), RECV_BAD) << r.why;
                    if (r.state == RECV_DONE) {
                        completes++;
                        msg_map_word_encode(m, MSG_MAP_READY, r.choice.serial, MAP_READY_OK);
                        ASSERT_EQ(write(sv[0], m, MSG_MAP_READY_SIZE), MSG_MAP_READY_SIZE);
                    }
                }
                uint8_t ack[MSG_MAP_ACK_SIZE];
                if (receiver_ack(&r, ack)) {
                    ASSERT_EQ(write(sv[0], ack, MSG_MAP_ACK_SIZE), MSG_MAP_ACK_SIZE);
                }
            }
            usleep(500);
        }
    }
    stop.store(true);
    server.join();
    EXPECT_GT(choices, 10);
    EXPECT_GT(completes, 5);
    close(sv[0]);
    host_reset();
}
