// The host's threads through a whole short match: the real game server
// (server thread, reader thread) in a private network namespace of its own,
// four client connections played by the test (the host's own first, as
// hosting makes it), and the main thread doing what the match does each
// frame: write the objects, take the snapshot, read and clear input flags,
// send sounds and, at the end, the game over. Run under ThreadSanitizer too.
//
// The namespace is made with unshare() before anything else runs, so the
// listening port and every packet stay inside this process's own loopback;
// without the right to make one the test is skipped, never run outside.
#include "../helpers/test_netns.h"
#include "host.h"
#include "msg.h"
#include "server.h"
#include "session.h"
#include "sockets.h"
#include "world.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Before main: the test's threads and sockets all live in the new namespace.
const bool g_private = test_private_network();

struct Client {
    MsgConn conn = {NET_NO_SOCKET, nullptr, {}};
    int32_t player = -1;
    std::vector<std::string> names;
    int states = 0, torn = 0, sounds = 0, game_over = 0;
    bool open = true;
};

/* Reads everything waiting for a client. */
void drain(Client &c)
{
    uint8_t m[MSG_MAX_SIZE];
    for (;;) {
        int32_t r = conn_recv(&c.conn, m);
        if (r != NET_OK)
            return;
        int32_t n;
        char name[MSG_NAME_SIZE];
        int32_t size = msg_size(m);
        switch (msg_type(m)) {
        case MSG_PLAYER:
            if (msg_player_decode(m, size, &n, name) == 0)
                c.names.push_back(name);
            break;
        case MSG_START:
            msg_start_decode(m, size, &c.player);
            break;
        case MSG_STATE: {
            c.states++;
            // Every object of one frame has the same position: a record that
            // differs from the first was taken in the middle of a step.
            int32_t records = (size - 4) / 10;
            for (int32_t i = 1; i < records; i++)
                if (get_u16(m + 4 + 10 * i) != get_u16(m + 4))
                    c.torn++;
            break;
        }
        case MSG_SOUND: c.sounds++; break;
        case MSG_GAME_OVER: c.game_over++; break;
        default: break;
        }
    }
}

void sendInput(Client &c, std::vector<uint8_t> pressed, std::vector<uint8_t> released)
{
    uint8_t m[MSG_INPUT_SIZE];
    msg_input_encode(m, pressed.data(), released.data());
    conn_send(&c.conn, m);
}

TEST(ThreadNet, HostWithThreeClientsThroughAShortMatch)
{
    if (!g_private)
        GTEST_SKIP() << "no private network namespace (needs CAP_SYS_ADMIN); nothing is hosted outside one";
    ASSERT_EQ(net_startup(), 0);
    server_start();
    std::vector<Client> clients(4);
    const char *names[4] = {"Host", "Ann", "Bob", "Cy"};
    for (int i = 0; i < 4; i++) {
        net_sock s = tcp_connect(loopback_address(), SESSION_PORT);
        ASSERT_NE(s, NET_NO_SOCKET);
        conn_init(&clients[i].conn, s);
        uint8_t m[MSG_PLAYER_SIZE];
        msg_player_encode(m, 0, names[i]);
        conn_send(&clients[i].conn, m);
        // Each joins before the next connects, so the numbers follow this order.
        for (int t = 0; t < 300 && clients[i].names.empty(); t++) {
            drain(clients[i]);
            net_sleep_ms(5);
        }
        ASSERT_FALSE(clients[i].names.empty()) << names[i];
        EXPECT_EQ(clients[i].names[0], names[i]); // each learns itself first
        if (i > 0)
            continue;
        // Alone with its own connection, the host adds and takes off
        // computers on the main thread while the server thread passes.
        host_own_port_set(net_local_port(clients[0].conn.sock));
        for (int k = 0; k < 200; k++) {
            EXPECT_EQ(host_computer_add("Cpu"), 1);
            HostPlayer list[HOST_PLAYERS_MAX];
            EXPECT_EQ(host_players(list, HOST_PLAYERS_MAX), 2);
            EXPECT_EQ(host_computer_remove_last(), 1);
            if (k % 20 == 0)
                net_sleep_ms(1);
            drain(clients[0]);
        }
    }
    for (int t = 0; t < 100; t++) {
        for (auto &c : clients)
            drain(c);
        net_sleep_ms(5);
    }
    std::vector<std::string> people;
    for (auto &n : clients[0].names)
        if (n != "Cpu")
            people.push_back(n);
    EXPECT_EQ(people, std::vector<std::string>({"Host", "Ann", "Bob", "Cy"}));
    EXPECT_EQ(clients[0].names.size(), 4u + 200u); // every computer was told to the host's own screen
    EXPECT_EQ(host_computer_add("Cpu"), -1);      // four places are taken
    EXPECT_EQ(clients[3].names, std::vector<std::string>({"Cy", "Bob", "Ann", "Host"}));

    server_start_match();
    server_start_match(); // a second press changes nothing
    for (int t = 0; t < 300; t++) {
        bool all = true;
        for (auto &c : clients) {
            drain(c);
            all = all && c.player >= 0;
        }
        if (all)
            break;
        net_sleep_ms(5);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(clients[i].player, i);
    EXPECT_EQ(server_mode(), SERVER_RUNNING);

    // The match: 10 objects, all moved to the frame's position in each step.
    static WorldObject objects[10];
    GameWorld *world = new GameWorld();
    world->objects = objects;
    world->object_count = 10;
    world->own_player = 0;
    int right_seen = 0, right_cleared = 0, jumps = 0;
    for (int frame = 1; frame <= 150; frame++) {
        for (auto &o : objects) {
            o.x = frame * 1000;
            o.health = 400;
            o.max_health = 400;
        }
        server_frame_done(world);
        if (frame % 25 == 0)
            server_sound_send(5);
        // Ann holds right from frame 10 to 60 and jumps at 30; Bob leaves at 80.
        for (int i = 0; i < 4; i++) {
            std::vector<uint8_t> pressed(4, 0), released(4, 0);
            if (i == 1 && frame == 10)
                pressed[BUTTON_RIGHT] = 1;
            if (i == 1 && frame == 60)
                released[BUTTON_RIGHT] = 1;
            if (i == 1 && frame == 30)
                pressed[BUTTON_JUMP] = 1;
            if (clients[i].open)
                sendInput(clients[i], pressed, released);
        }
        if (frame == 80) {
            conn_close(&clients[2].conn);
            clients[2].open = false;
        }
        // What the player logic does with the flags.
        if (player_input[1].right.load())
            right_seen++;
        else if (right_seen)
            right_cleared++;
        if (player_input[1].jump.exchange(0))
            jumps++;
        for (auto &c : clients)
            if (c.open)
                drain(c);
        net_sleep_ms(16);
    }
    server_game_over_send(1, "Ann");
    for (int t = 0; t < 100; t++) {
        for (auto &c : clients)
            if (c.open)
                drain(c);
        net_sleep_ms(5);
    }
    EXPECT_GT(right_seen, 20);
    EXPECT_GT(right_cleared, 20);
    EXPECT_EQ(jumps, 1);
    for (int i = 0; i < 4; i++) {
        Client &c = clients[i];
        EXPECT_EQ(c.torn, 0) << i;
        if (i == 0)
            EXPECT_EQ(c.states, 0); // the host draws its own simulation
        else
            EXPECT_GT(c.states, i == 2 ? 40 : 100) << i;
        if (c.open) {
            EXPECT_EQ(c.sounds, 6) << i;
            EXPECT_EQ(c.game_over, 1) << i;
        }
    }
    char name[MSG_NAME_SIZE];
    EXPECT_EQ(host_client_name(2, name), 1); // a player who left stays listed
    EXPECT_STREQ(name, "Bob");
    server_close();
    for (auto &c : clients)
        conn_close(&c.conn);
    delete world;
}

} // namespace
