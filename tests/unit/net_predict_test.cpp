// The own player's prediction against the world code (a host world of
// tests/helpers/test_world.h stepped with the same buttons and frame
// times), its line-up with a host that is some frames behind, the drawn
// offset of a correction; and the play-out buffer of world states with
// states that come on time, in clumps and with jumps.
#include "../helpers/test_engine_env.h"
#include "../helpers/test_world.h"
#include "predict.h"
#include "snapbuf.h"
#include "view.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

using namespace testworld;

namespace {

const ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new TestEngineEnv);

// A yard: a floor, a wall on each side, a ledge to jump onto, a ceiling
// block to bump into.
const std::vector<std::string> kYard = {
    "################", //
    "#..............#", //
    "#.......#......#", //
    "#..............#", //
    "#...........===#", //
    "#..............#", //
    "#..............#", //
    "################",
};

struct Buttons {
    uint8_t down[4];
};
// Frame by frame: walk right, jump while walking (and hold the key: one
// jump), walk into the right wall, back left under the block, stand, jump.
std::vector<Buttons> script()
{
    std::vector<Buttons> s;
    auto add = [&](int n, uint8_t l, uint8_t r, uint8_t j) {
        for (int i = 0; i < n; i++)
            s.push_back({{l, r, j, 0}});
    };
    add(10, 0, 0, 0);
    add(30, 0, 1, 0);
    add(40, 0, 1, 1);
    add(60, 0, 1, 0);
    add(5, 1, 1, 0); // both: left wins
    add(40, 1, 0, 0);
    add(3, 1, 0, 1);
    add(50, 1, 0, 0);
    add(30, 0, 0, 0);
    add(2, 0, 0, 1);
    add(60, 0, 0, 0);
    return s;
}
// Frame times that vary the way a real machine's do.
uint32_t frameTime(size_t i) { return (uint32_t[]){16, 17, 16, 16, 33, 16, 17}[i % 7]; }

// The host side of one frame's buttons: a numbered input waits for the
// player's next step; a plain one (seq 0) sets the flags at once.
void hostApply(const uint8_t pressed[4], const uint8_t released[4], uint32_t seq, uint32_t frame_ms = 16)
{
    PlayerInput &in = player_input[0];
    if (seq) {
        ASSERT_EQ(player_input_queue(&in, pressed, released, seq, frame_ms), 0);
        return;
    }
    std::atomic<uint8_t> *f[4] = {&in.left, &in.right, &in.jump, &in.action};
    for (int k = 0; k < 4; k++) {
        if (pressed[k])
            f[k]->store(1);
        if (released[k])
            f[k]->store(0);
    }
}

PredictBody bodyOf(const WorldObject &o)
{
    PredictBody b{};
    b.x = o.x;
    b.y = o.y;
    b.vx = o.vx;
    b.vy = o.vy;
    return b;
}

struct PredictTest : ::testing::Test {
    TestWorld tw{kYard};
    int32_t me = -1;
    Predictor p{};
    InputTracker track{};
    void SetUp() override
    {
        install_fakes();
        session_log().connected = 0x3;
        me = tw.player(0, 2, 5);
        tw.player(1, 12, 5); // stands still: nobody interferes
        tw.begin();
        player_input[0].seq.store(0);
        player_input_clear(&player_input[0]);
        tw.step(); // as a match starts
        predict_reset(&p);
        const PredictBody start = bodyOf(tw.obj(me));
        predict_begin(&p, &start);
    }
    // This machine's frame i: the prediction moves; returns the input's number.
    uint32_t clientFrame(const Buttons &b, uint8_t pressed[4], uint8_t released[4], uint32_t dt)
    {
        input_track(&track, b.down, pressed, released);
        return predict_input(&p, &tw.w, &tw.obj(me), b.down, pressed, released, dt);
    }
};

TEST_F(PredictTest, PredictedPathIsTheHostsWhenNobodyInterferes)
{
    std::vector<Buttons> s = script();
    int32_t walked = 0, jumped = 0;
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t pr[4], rl[4];
        const uint32_t dt = frameTime(i);
        const uint32_t seq = clientFrame(s[i], pr, rl, dt);
        hostApply(pr, rl, seq, dt);
        frame_ms() = dt;
        tw.step();
        const WorldObject &o = tw.obj(me);
        ASSERT_EQ(p.body.x, o.x) << "frame " << i;
        ASSERT_EQ(p.body.y, o.y) << "frame " << i;
        ASSERT_EQ(p.body.vx, o.vx) << "frame " << i;
        ASSERT_EQ(p.body.vy, o.vy) << "frame " << i;
        ASSERT_EQ(p.body.facing, tw.w.slots[0].facing) << "frame " << i;
        walked += o.vx != 0;
        jumped += o.vy < -500;
    }
    EXPECT_GT(walked, 100); // the script did walk and jump
    EXPECT_GT(jumped, 3);
    EXPECT_EQ(p.corrections, 0u);
}

// The host's line-ups arrive `late` frames after the frame they answer, and
// the host's steps do not fall one for one on this machine's frames: some
// steps find no new input (they run on the last one), the next then takes
// two. Steady play brings no correction.
TEST_F(PredictTest, LateLineUpsOfAnIrregularHostBringNoCorrection)
{
    std::vector<Buttons> s = script();
    struct Sent {
        uint8_t pr[4], rl[4];
        uint32_t seq;
    };
    std::vector<Sent> sent;
    std::vector<StateInfo> infos;
    const int late = 6;
    size_t applied = 0;
    for (size_t i = 0; i < s.size(); i++) {
        Sent m;
        m.seq = clientFrame(s[i], m.pr, m.rl, 16);
        sent.push_back(m);
        // Host step i: every 20th finds no new input (never one that changes
        // a button: that would be a real difference), the one after takes two.
        const bool starved = i % 20 == 15;
        while (applied < sent.size() - (starved ? 1 : 0)) {
            hostApply(sent[applied].pr, sent[applied].rl, sent[applied].seq);
            applied++;
        }
        frame_ms() = 16;
        tw.step();
        infos.push_back(state_info_of(&tw.w, 0));
        if (i >= (size_t)late)
            predict_host_info(&p, &tw.w, &tw.obj(me), &infos[i - late]);
    }
    EXPECT_EQ(p.corrections, 0u) << "largest " << p.largest;
}

// A client whose frames are longer than the host's steps (17 ms against
// 16): the host holds each input as long as its frame lasted, so its player
// walks as far as the predicted one, and line-ups that come late bring no
// correction, through walks, stops and jumps.
TEST_F(PredictTest, FramesLongerThanTheHostsStepsComeOutEven)
{
    std::vector<Buttons> s = script();
    std::vector<StateInfo> infos;
    uint32_t client_ms = 0, host_ms = 0;
    size_t next = 0;
    const int late = 6;
    frame_ms() = 16;
    while (next < s.size()) {
        // The host steps whenever its clock is behind the client's; the
        // client sends one input a frame.
        if (host_ms + 16 <= client_ms) {
            host_ms += 16;
            tw.step();
            infos.push_back(state_info_of(&tw.w, 0));
            if (infos.size() > (size_t)late)
                predict_host_info(&p, &tw.w, &tw.obj(me), &infos[infos.size() - 1 - late]);
            continue;
        }
        uint8_t pr[4], rl[4];
        const uint32_t seq = clientFrame(s[next++], pr, rl, 17);
        hostApply(pr, rl, seq, 17);
        client_ms += 17;
    }
    tw.step(10);
    EXPECT_LE(abs(tw.obj(me).x - p.body.x), 1000);
    EXPECT_LE(abs(tw.obj(me).y - p.body.y), 1000);
    EXPECT_EQ(p.corrections, 0u) << "largest " << p.largest;
}

// The host made the player busy (a pull) where this machine walked on: the
// prediction is corrected, and the drawn player glides there a few pixels a
// frame; a difference beyond the teleport bound is drawn at once.
TEST_F(PredictTest, CorrectionsAreDrawnSmoothlyTeleportsAtOnce)
{
    uint8_t pr[4], rl[4];
    for (int i = 0; i < 20; i++)
        clientFrame({{0, 1, 0, 0}}, pr, rl, 16); // predicted: walked right 20 frames
    StateInfo host = state_info_of(&tw.w, 0);   // the host: stood still, busy
    host.input_seq = p.frames[p.newest].seq;
    host.busy_ms = 1000;
    predict_host_info(&p, &tw.w, &tw.obj(me), &host);
    EXPECT_EQ(p.corrections, 1u);
    EXPECT_EQ(p.body.x, host.x);
    WorldObject drawn = tw.obj(me);
    int32_t last = p.body.x + p.off_x, frames = 0;
    for (; frames < 40 && (p.off_x != 0 || frames == 0); frames++) {
        predict_draw(&p, &drawn);
        EXPECT_LE(abs(drawn.x - last), PREDICT_STEP_PX * 1000) << "frame " << frames;
        EXPECT_EQ(drawn.direction, 5); // pulling, facing left as the host says
        last = drawn.x;
        clientFrame({{0, 1, 0, 0}}, pr, rl, 16); // busy: the buttons do nothing
    }
    EXPECT_EQ(p.off_x, 0);
    EXPECT_LT(frames, 40);
    EXPECT_EQ(p.body.x, host.x);

    host.x += 300 * 1000; // far away: a teleport
    host.input_seq = p.frames[p.newest].seq;
    predict_host_info(&p, &tw.w, &tw.obj(me), &host);
    predict_draw(&p, &drawn);
    EXPECT_EQ(drawn.x, host.x);
    EXPECT_EQ(p.corrections, 2u);
}

// Numbered inputs that the link delivers in clumps are taken one per host
// step: a button held for n frames of the client walks about n steps. A clump
// larger than the backlog is caught up at once; a connection that ends
// empties the queue and stands the player still.
TEST_F(PredictTest, NumberedInputsAreTakenOnePerStep)
{
    std::vector<Buttons> s;
    for (int i = 0; i < 30; i++)
        s.push_back({{0, (uint8_t)(i >= 3 && i < 13), 0, 0}}); // right held 10 frames
    std::vector<std::vector<uint8_t>> sent;
    int32_t walking = 0;
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t pr[4], rl[4];
        const uint32_t seq = clientFrame(s[i], pr, rl, 16);
        sent.push_back({pr[0], pr[1], pr[2], pr[3], rl[0], rl[1], rl[2], rl[3], (uint8_t)seq});
        if (i % 3 == 2) // a clump of three every third frame
            for (size_t k = i - 2; k <= i; k++)
                hostApply(&sent[k][0], &sent[k][4], sent[k][8]);
        tw.step();
        walking += tw.obj(me).vx != 0;
    }
    EXPECT_NEAR(walking, 10, 1); // steps that found none are made up by steps that take two
    const int32_t x = tw.obj(me).x;
    const uint8_t right[4] = {0, 1, 0, 0}, none[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < 10; k++)
        hostApply(k == 0 ? right : none, none, 100 + k);
    tw.step(); // ten waiting: all but the backlog at once
    EXPECT_EQ(player_input[0].seq.load(), 100u + 10 - 1 - INPUT_BACKLOG); // numbers 100-109: the backlog is left
    player_input_clear(&player_input[0]);
    tw.step(3);
    EXPECT_EQ(player_input[0].right.load(), 0);
    EXPECT_EQ(tw.obj(me).vx, 0);
    EXPECT_LE(tw.obj(me).x - x, 2 * 6400); // the step that took the press, and no more
}

// A line-up that no world can hold (a host gone wrong) is kept to places a
// state can name and speeds no rule makes, so nothing runs past the integers.
TEST_F(PredictTest, LineUpsBeyondAnyWorldAreBounded)
{
    uint8_t pr[4], rl[4];
    for (int i = 0; i < 10; i++)
        clientFrame({{0, 1, 1, 0}}, pr, rl, 1000);
    StateInfo wild{};
    wild.x = INT32_MAX;
    wild.y = INT32_MIN;
    wild.vx = INT32_MAX;
    wild.vy = INT32_MIN;
    wild.input_seq = p.frames[(p.newest + PREDICT_FRAMES - 9) % PREDICT_FRAMES].seq;
    predict_host_info(&p, &tw.w, &tw.obj(me), &wild);
    EXPECT_LE(p.body.x, (65535 + kTile) * 1000); // at most a tile on, as the physics moves inside one
    EXPECT_GE(p.body.y, 0);
    WorldObject drawn = tw.obj(me);
    predict_draw(&p, &drawn);
    EXPECT_EQ(drawn.x, p.body.x);
}

// A host that does not number inputs: only its pixel positions, a few
// frames late. Where the prediction has been agrees; a host that is
// elsewhere moves the prediction there.
TEST_F(PredictTest, PixelPositionsOfALateHost)
{
    std::vector<Buttons> s = script();
    std::vector<std::pair<int32_t, int32_t>> host;
    const int late = 5;
    for (size_t i = 0; i < s.size(); i++) {
        uint8_t pr[4], rl[4];
        const uint32_t seq = clientFrame(s[i], pr, rl, 16);
        hostApply(pr, rl, 0);
        (void)seq;
        frame_ms() = 16;
        tw.step();
        host.push_back({tw.obj(me).x / 1000, tw.obj(me).y / 1000});
        if (i >= (size_t)late)
            predict_host_pixels(&p, &tw.w, &tw.obj(me), host[i - late].first, host[i - late].second,
                                tw.obj(me).direction);
    }
    EXPECT_EQ(p.corrections, 0u) << "largest " << p.largest;
    const int32_t x = p.body.x / 1000;
    predict_host_pixels(&p, &tw.w, &tw.obj(me), x - 30, p.body.y / 1000, 0);
    EXPECT_EQ(p.body.x / 1000, x - 30);
    EXPECT_EQ(p.corrections, 1u);
}

// The round trip: pings four times a second; an answer read a frame late
// (the machine was waiting for its next frame) counts as coming between the
// last look at an empty connection and its reading.
TEST(RoundTrip, AnswersReadLateCountFromWhenTheyCame)
{
    view_reset();
    uint8_t ping[MSG_PING_SIZE];
    ASSERT_EQ(view_ping_due(1000, ping), 1);
    EXPECT_EQ(view_ping_due(1100, ping), 0);
    uint32_t token;
    uint16_t last;
    // Link round trip 20 ms: read at 12 or 28 ms after the ping, last empty at 12.
    const struct {
        uint32_t sent, empty, read;
    } answers[] = {{1250, 1262, 1278}, {1500, 1506, 1522}, {1750, 1766, 1771}};
    for (auto &a : answers) {
        ASSERT_EQ(view_ping_due(a.sent, ping), 1);
        ASSERT_EQ(msg_ping_decode(ping, MSG_PING_SIZE, &token, &last), 0);
        uint8_t pong[MSG_PONG_SIZE];
        msg_pong_encode(pong, token);
        view_pong(pong, MSG_PONG_SIZE, a.read, a.empty);
    }
    EXPECT_NEAR(client_round_trip_ms(), 20, 2);
    ASSERT_EQ(view_ping_due(2000, ping), 1);
    ASSERT_EQ(msg_ping_decode(ping, MSG_PING_SIZE, &token, &last), 0);
    EXPECT_NEAR(last, 20, 2); // the host learns it with the next ping
    // An answer to no ping of this machine's (a token from the future) is dropped.
    uint8_t stray[MSG_PONG_SIZE];
    msg_pong_encode(stray, 5000);
    view_pong(stray, MSG_PONG_SIZE, 2010, 2000);
    EXPECT_NEAR(client_round_trip_ms(), 20, 2);
}

// ------------------------------------------------------------ the play-out buffer

// A state of one object at pixel x (alive), and of a second one at x2.
std::vector<uint8_t> stateAt(int32_t x, int32_t x2 = 50, uint16_t health2 = 400)
{
    WorldObject o[2] = {};
    o[0].x = x * 1000;
    o[0].y = 100 * 1000;
    o[0].health = o[0].max_health = 400;
    o[1].x = x2 * 1000;
    o[1].y = 100 * 1000;
    o[1].health = health2;
    o[1].max_health = 400;
    std::vector<uint8_t> m(MSG_MAX_SIZE);
    m.resize((size_t)msg_state_encode(m.data(), o, 2));
    return m;
}

struct Arrival {
    uint32_t stamp, at;
};

// A host taking a state every 16 ms of an object walking 6 px a frame; the
// client draws a frame every 16 ms, phase shifted. Returns the drawn x of
// every frame after the first second.
std::vector<int32_t> playOut(bool host_clock, const std::vector<Arrival> &arrivals, SnapBuffer *b)
{
    snap_reset(b);
    std::vector<int32_t> drawn;
    size_t next = 0;
    const uint32_t end = arrivals.back().at;
    for (uint32_t now = 1005; now < end; now += 16) {
        while (next < arrivals.size() && arrivals[next].at <= now) {
            std::vector<uint8_t> m = stateAt(100 + (int32_t)next * 6);
            snap_push(b, m.data(), (int32_t)m.size(), host_clock, arrivals[next].stamp, arrivals[next].at);
            next++;
        }
        WorldObject o[2] = {};
        if (snap_sample(b, now, o, 2, -1) == 0 && now > 2000)
            drawn.push_back(o[0].x);
    }
    return drawn;
}

TEST(SnapBuffer, StatesOnTimeAreDrawnAsTheyCome)
{
    std::vector<Arrival> a;
    for (uint32_t i = 0; i < 300; i++)
        a.push_back({50000 + i * 16, 1000 + i * 16 + (i % 3 == 0 ? 1 : 0)}); // host clock elsewhere
    SnapBuffer b;
    std::vector<int32_t> drawn = playOut(true, a, &b);
    EXPECT_EQ(b.delay_ms, 0);
    ASSERT_FALSE(drawn.empty());
    for (size_t i = 1; i < drawn.size(); i++)
        ASSERT_EQ(drawn[i] - drawn[i - 1], 6000) << "frame " << i; // the newest state, every frame
}

// States in clumps of three every 48 ms, or late by up to 40 ms at random
// (in order, as a stream delivers them): the drawn object still moves on
// every frame, by steps near its speed, with the host's clock and without.
TEST(SnapBuffer, ClumpedAndJitteredStatesGiveEvenMotion)
{
    for (int kind = 0; kind < 2; kind++) {
        std::vector<Arrival> a;
        uint32_t last = 0;
        srand(7);
        for (uint32_t i = 0; i < 300; i++) {
            uint32_t at = kind == 0 ? 1000 + (i / 3) * 48 + 47 : 1000 + i * 16 + (uint32_t)(rand() % 41);
            at = at < last ? last : at;
            last = at;
            a.push_back({70000 + i * 16, at});
        }
        for (bool host_clock : {true, false}) {
            SnapBuffer b;
            std::vector<int32_t> drawn = playOut(host_clock, a, &b);
            ASSERT_GT(drawn.size(), 100u);
            EXPECT_GT(b.delay_ms, 0);
            EXPECT_LE(b.delay_ms, 80);
            int32_t stalls = 0;
            for (size_t i = 1; i < drawn.size(); i++) {
                const int32_t step = drawn[i] - drawn[i - 1];
                stalls += step == 0;
                EXPECT_GE(step, 0);
                EXPECT_LE(step, 12000) << "frame " << i << " kind " << kind << " host clock " << host_clock;
            }
            EXPECT_LE(stalls, (int32_t)drawn.size() / 50) << "kind " << kind << " host clock " << host_clock;
        }
    }
}

// No interpolation across a jump beyond the teleport bound or into death;
// a stall of the host starts the clocks again.
TEST(SnapBuffer, JumpsDeathsAndStalls)
{
    SnapBuffer b;
    snap_reset(&b);
    // Late states so that the play-out delay is on.
    for (uint32_t i = 0; i < 40; i++) {
        std::vector<uint8_t> m = stateAt(100, i < 30 ? 50 : 50 + 300, i < 35 ? 400 : 0);
        snap_push(&b, m.data(), (int32_t)m.size(), true, i * 16, 1000 + i * 16 + (i % 2) * 30);
    }
    WorldObject o[2] = {};
    for (uint32_t now = 1000 + 28 * 16; now < 1000 + 40 * 16; now += 4) {
        ASSERT_EQ(snap_sample(&b, now, o, 2, -1), 0);
        EXPECT_TRUE(o[1].x == 50000 || o[1].x == 350000) << o[1].x; // never in between
    }
    // A state after a second of silence is drawn at once.
    std::vector<uint8_t> m = stateAt(400);
    snap_push(&b, m.data(), (int32_t)m.size(), true, 40 * 16 + 3000, 1000 + 40 * 16 + 3000);
    ASSERT_EQ(snap_sample(&b, 1000 + 40 * 16 + 3000, o, 2, -1), 0);
    EXPECT_EQ(o[0].x, 400000);
    // The object passed over keeps its own fields.
    WorldObject keep[2] = {};
    keep[1].x = 1234;
    snap_sample(&b, 1000 + 40 * 16 + 3000, keep, 2, 1);
    EXPECT_EQ(keep[1].x, 1234);
}

} // namespace
