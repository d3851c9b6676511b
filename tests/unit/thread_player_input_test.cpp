// The button flags between a session thread and the world step: another
// thread presses and holds buttons while the main thread runs host steps.
// Every jump and action press is taken by the player logic exactly once
// (the writer only presses again once the flag was taken, so a lost or
// doubled take would hang or miscount), and ThreadSanitizer watches the
// flags. The world itself stays on the main thread.
#include "../helpers/test_engine.h"
#include "../helpers/test_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace testworld;

TEST(PlayerInputThreads, PressesFromAnotherThreadAreTakenOnce)
{
    ASSERT_NE(test_engine(), nullptr);
    install_fakes();
    TestWorld t({"##########", "#........#", "#........#", "#........#", "#........#", "##########"});
    session_log().connected = 0x3;
    int32_t p = t.player(0, 2, 3);
    t.player(1, 6, 3); /* a second player keeps the match going */
    t.begin();

    const int kPresses = 300;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        PlayerInput &in = player_input[0];
        for (int i = 0; i < kPresses; i++) {
            in.left = (uint8_t)(i % 3 == 0);
            in.right = (uint8_t)(i % 3 == 1);
            while (in.jump.load() || in.action.load())
                std::this_thread::yield();
            (i % 2 ? in.jump : in.action) = 1;
        }
        while (in.jump.load() || in.action.load())
            std::this_thread::yield();
        done = true;
    });
    /* The step loop gives way after each step, so that on a busy machine
     * the writer gets its turns; the bound only stops a hang. */
    int32_t steps = 0;
    while (!done) {
        t.step();
        steps++;
        std::this_thread::yield();
        ASSERT_LT(steps, 20000000) << "a press was never taken";
    }
    writer.join();
    EXPECT_GE(steps, 1);
    EXPECT_EQ(t.obj(p).health, 400);
}

// Numbered inputs from another thread through the player's queue: the world
// step takes them in order, none twice, each press seen by the step that
// takes it; a clear from that thread in the middle drops only what came
// before it. ThreadSanitizer watches the queue.
TEST(PlayerInputThreads, NumberedInputsGoThroughTheQueueInOrder)
{
    ASSERT_NE(test_engine(), nullptr);
    install_fakes();
    TestWorld t({"##########", "#........#", "#........#", "#........#", "#........#", "##########"});
    session_log().connected = 0x3;
    t.player(0, 2, 3);
    t.player(1, 6, 3);
    t.begin();
    PlayerInput &in = player_input[0];
    in.seq.store(0);

    const uint32_t kInputs = 3000;
    std::atomic<bool> done{false}, stop{false};
    std::thread writer([&] {
        const uint8_t none[4] = {0, 0, 0, 0};
        for (uint32_t k = 1; k <= kInputs; k++) {
            const uint8_t press[4] = {(uint8_t)(k % 2), (uint8_t)(1 - k % 2), 0, 0};
            while (player_input_queue(&in, press, none, k, 16) != 0) {
                if (stop.load())
                    return;
                std::this_thread::yield();
            }
            if (k == kInputs / 2)
                player_input_clear(&in);
            if (k % 4 == 0)
                std::this_thread::yield();
        }
        done = true;
    });
    uint32_t last = 0;
    bool ordered = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!done.load() || in.queue_head.load() != in.queue_tail.load()) &&
           std::chrono::steady_clock::now() < deadline) {
        t.step();
        const uint32_t seq = in.seq.load();
        ordered = ordered && seq >= last;
        last = seq;
    }
    stop = true; /* a writer still waiting on a full queue gives up */
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(done.load());
    t.step();
    EXPECT_EQ(in.seq.load(), kInputs);
}
