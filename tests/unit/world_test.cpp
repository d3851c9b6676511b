// The rules of a match, step by step: small worlds built in code (see
// tests/helpers/test_world.h) driven by world_step with a fixed frame time
// and clock, on a host whose session only records what it is handed.
// Sounds played on this machine are caught before the mixer (see
// world_test.cmake).
#include "../helpers/test_engine.h"
#include "../helpers/test_world.h"
#include "game.h"
#include "wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <set>

using namespace testworld;

namespace {

struct Played {
    Sound *sound;
    int32_t left, right;
};
std::vector<Played> g_played;

} // namespace

extern "C" int32_t __wrap_tv_sound_play(Sound *sound, int32_t, int32_t left, int32_t right, int32_t)
{
    g_played.push_back({sound, left, right});
    return 0;
}

namespace {

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(test_engine(), nullptr);
        game_wire(); /* the game over reaches the state machine as in the game */
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* A closed room of 30 x 10 cells. Players put on row 7 come to rest on
 * the floor (y 240 px); plants put on row 8 rest on it at once. */
const std::vector<std::string> kRoom = {
    "##############################", "#............................#", "#............................#",
    "#............................#", "#............................#", "#............................#",
    "#............................#", "#............................#", "#............................#",
    "##############################",
};
const int32_t kRestPx = 240; /* pixel row of a player resting on the room's floor */
const int32_t kSettle = 100; /* steps until players and plants rest */

class World : public testing::Test {
protected:
    void SetUp() override
    {
        install_fakes();
        frame_ms() = 16;
        now_ms() = 100000;
        g_played.clear();
        srand(1);
    }
};

int32_t soundsIn(int32_t step, int32_t n)
{
    int32_t c = 0;
    for (auto &s : session_log().sounds)
        c += s.first == step && s.second == n;
    return c;
}

int32_t hitboxTop(const WorldObject &o) { return o.y / 1000 + kPlayerHitbox[1]; }

/* Player p takes the ripe plant under it, which turns out a vegetable of
 * the given kind, and waits until the pull is over. */
void pullAndWait(TestWorld &t, int32_t player, int32_t plant, int32_t kind)
{
    t.ripen(plant);
    player_input[t.obj(player).player].action = 1;
    t.step();
    ASSERT_EQ(t.plant_data(plant).state, PLANT_CARRIED);
    t.plant_data(plant).kind = kind;
    t.step((int32_t)(PLAYER_BUSY_MS / frame_ms()) + 1);
}

} // namespace

TEST_F(World, ARestingPlayerHasVy0EveryFrameAndJumpsAbout175Pixels)
{
    for (uint32_t dt : {16u, 10u, 33u, 5u}) {
        SCOPED_TRACE(dt);
        frame_ms() = dt;
        TestWorld t(kRoom);
        int32_t p = t.player(0, 5, 7);
        t.begin();
        t.step(2000 / (int32_t)dt);
        const int32_t rest = t.obj(p).y;
        ASSERT_EQ(rest / 1000, kRestPx);
        for (int i = 0; i < 40; i++) {
            t.step();
            ASSERT_EQ(t.obj(p).vy, 0) << "frame " << i;
            ASSERT_EQ(t.obj(p).y, rest);
        }
        player_input[0].jump = 1;
        t.step();
        EXPECT_EQ(player_input[0].jump.load(), 0);
        EXPECT_EQ(t.obj(p).vy, -600 + (int32_t)dt); /* the jump, then one frame of gravity */
        int32_t top = t.obj(p).y;
        for (int i = 0; i < 400 && t.obj(p).vy != 0; i++) {
            t.step();
            top = std::min(top, t.obj(p).y);
        }
        EXPECT_EQ(t.obj(p).y / 1000, kRestPx);
        t.step();
        EXPECT_EQ(t.obj(p).vy, 0);
        if (dt == 16) {
            EXPECT_NEAR((rest - top) / 1000.0, 175.0, 1.0);
        }
    }
}

TEST_F(World, AStallOfMinutesMovesNoFurtherThanTheLongestFrame)
{
    /* A frame time past the physics' bound (1000 ms) counts as the bound:
     * after a machine slept for minutes, a player resting on the floor
     * stays there, a falling one lands, and a walker covers at most 400 px.
     * Frames inside the bound are not touched (the other tests). */
    for (uint32_t dt : {1001u, 600000u, 86400000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dt);
        TestWorld t(kRoom);
        int32_t resting = t.player(0, 5, 7);
        int32_t falling = t.player(1, 20, 1);
        int32_t walker = t.player(2, 10, 7);
        t.begin();
        t.step(kSettle);
        ASSERT_EQ(t.obj(resting).y / 1000, kRestPx);
        t.step(); /* the falling one starts anew from row 1 */
        t.obj(falling).y = 1 * kTile * 1000;
        t.obj(falling).vy = 1;
        const int32_t walker_x = t.obj(walker).x;
        player_input[2].right = 1;
        frame_ms() = dt;
        t.step();
        frame_ms() = 16;
        EXPECT_EQ(t.obj(resting).y / 1000, kRestPx);
        EXPECT_EQ(t.obj(resting).vy, 0);
        EXPECT_EQ(t.obj(falling).y / 1000, kRestPx) << "lands on the floor, not at the ceiling";
        EXPECT_EQ(t.obj(walker).x - walker_x, 400 * 1000);
        t.step();
        EXPECT_EQ(t.obj(falling).vy, 0);
    }
}

TEST_F(World, AFallingPlayerCannotJump)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 5, 1);
    t.begin();
    t.step(3);
    ASSERT_GT(t.obj(p).vy, 0);
    int32_t vy = t.obj(p).vy;
    player_input[0].jump = 1;
    t.step();
    EXPECT_EQ(player_input[0].jump.load(), 0); /* the request is dropped, not kept */
    EXPECT_EQ(t.obj(p).vy, vy + 16);
}

TEST_F(World, WalkingButtonsSetSpeedFacingAndDirection)
{
    const struct {
        uint8_t left, right;
        int32_t vx, facing, direction;
    } cases[] = {
        {1, 0, -400, 0, 3},
        {0, 1, 400, 1, 2},
        {1, 1, -400, 0, 3}, /* left wins */
        {0, 0, 0, 0, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << (int)c.left << (int)c.right);
        TestWorld t(kRoom);
        int32_t p = t.player(0, 10, 7);
        t.begin();
        t.step(kSettle);
        int32_t x = t.obj(p).x;
        player_input[0].left = c.left;
        player_input[0].right = c.right;
        t.step();
        EXPECT_EQ(t.obj(p).vx, c.vx);
        EXPECT_EQ(t.w.slots[0].facing, c.facing);
        EXPECT_EQ(t.obj(p).direction, c.direction);
        EXPECT_EQ(t.obj(p).x - x, c.vx * 16);
    }
}

TEST_F(World, WallsStopTheSpeedAndACeilingLeavesVyAtMinusOne)
{
    /* Walking into the left and right walls. */
    const struct {
        int32_t col;
        bool left;
        int32_t edge; /* the hitbox's outer pixel at the wall */
    } walls[] = {{3, true, 32}, {26, false, 927}};
    for (auto c : walls) {
        TestWorld t(kRoom);
        int32_t p = t.player(0, c.col, 7);
        t.begin();
        (c.left ? player_input[0].left : player_input[0].right) = 1;
        t.step(200);
        const WorldObject &o = t.obj(p);
        EXPECT_EQ(o.vx, 0);
        EXPECT_EQ(c.left ? o.x / 1000 + 8 : o.x / 1000 + 8 + 15, c.edge);
        int32_t x = o.x;
        t.step(5);
        EXPECT_EQ(o.x, x);
    }

    /* Jumping into a low ceiling. */
    TestWorld t({"##########", "#........#", "#........#", "#........#", "##########"});
    int32_t p = t.player(0, 3, 2);
    t.begin();
    t.step(kSettle);
    const int32_t rest = t.obj(p).y;
    ASSERT_EQ(rest / 1000, 80);
    player_input[0].jump = 1;
    bool bumped = false;
    for (int i = 0; i < 100 && !bumped; i++) {
        t.step();
        if (t.obj(p).vy == -1) {
            bumped = true;
            EXPECT_EQ(hitboxTop(t.obj(p)), 32);
        }
    }
    EXPECT_TRUE(bumped);
    t.step();
    EXPECT_GT(t.obj(p).vy, 0); /* and falls back */
    t.step(100);
    EXPECT_EQ(t.obj(p).y / 1000, 80);
    EXPECT_EQ(t.obj(p).vy, 0);
}

TEST_F(World, APullWhileWalkingSlidesAt400ForASecondShowingDirection4Or5)
{
    const struct {
        int32_t col;
        bool right;
        int32_t direction;
    } cases[] = {{3, true, 4}, {25, false, 5}};
    for (auto c : cases) {
        TestWorld t(kRoom);
        int32_t p = t.player(0, c.col, 7);
        int32_t v = t.plant(c.col, 8);
        t.begin();
        t.step(kSettle);
        t.ripen(v);
        const int32_t home_x = t.obj(v).x, home_y = t.obj(v).y;
        (c.right ? player_input[0].right : player_input[0].left) = 1;
        player_input[0].action = 1;
        t.step();
        EXPECT_EQ(soundsIn(session_log().step, SOUND_UPROOT), 1);
        t.plant_data(v).kind = 1; /* not player 0's favourite: held, not eaten */
        const uint32_t pulled = now_ms();
        const int32_t x0 = t.obj(p).x;
        player_input[0].right = player_input[0].left = 0; /* let go: the slide goes on */
        while (now_ms() + frame_ms() < pulled + PLAYER_BUSY_MS) {
            t.step();
            ASSERT_EQ(t.obj(p).vx, c.right ? 400 : -400);
            ASSERT_EQ(t.obj(p).direction, c.direction);
            ASSERT_EQ(t.obj(v).x, home_x); /* still coming out of the ground */
            ASSERT_EQ(t.obj(v).y, home_y);
        }
        EXPECT_EQ(std::abs(t.obj(p).x - x0), 400 * (int32_t)(now_ms() - pulled));
        t.step(2);
        EXPECT_EQ(t.obj(p).vx, 0);
        EXPECT_EQ(t.obj(p).direction, (c.right ? 0 : 1) + 6); /* standing with a vegetable */
        EXPECT_EQ(t.obj(v).direction, t.plant_data(v).kind + 3);
    }
}

TEST_F(World, PlantsGrowFromSeedInStepsOf500ThenRipenAfter1400)
{
    std::set<uint32_t> seen;
    for (int seed = 0; seed < 200; seed++) {
        srand((unsigned)seed);
        TestWorld t(kRoom);
        int32_t v = t.plant(5, 8);
        t.begin();
        uint32_t wait = t.plant_data(v).timer - now_ms();
        ASSERT_GE(wait, 3000u);
        ASSERT_LE(wait, 12500u);
        ASSERT_EQ(wait % 500, 0u);
        seen.insert(wait);
        if (seed < 5) {
            /* With 1 ms frames the changes land on the very millisecond. */
            frame_ms() = 1;
            const uint32_t seeded = now_ms();
            t.step((int32_t)wait - 1);
            EXPECT_EQ(t.plant_data(v).state, PLANT_SEED);
            t.step();
            EXPECT_EQ(now_ms(), seeded + wait);
            EXPECT_EQ(t.plant_data(v).state, PLANT_GROWING);
            EXPECT_EQ(t.obj(v).direction, 1);
            t.step((int32_t)PLANT_GROW_MS - 1);
            EXPECT_EQ(t.plant_data(v).state, PLANT_GROWING);
            t.step();
            EXPECT_EQ(t.plant_data(v).state, PLANT_RIPE);
            EXPECT_EQ(t.obj(v).direction, 2);
            frame_ms() = 16;
        }
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST_F(World, OnlyRipePlantsArePulled)
{
    const struct {
        int32_t state;
        bool pulled;
    } cases[] = {{PLANT_SEED, false}, {PLANT_GROWING, false}, {PLANT_RIPE, true}};
    for (auto c : cases) {
        TestWorld t(kRoom);
        t.player(0, 5, 7);
        int32_t v = t.plant(5, 8);
        t.begin();
        t.step(kSettle);
        t.plant_data(v).state = c.state;
        t.plant_data(v).timer = now_ms() + 100000;
        player_input[0].action = 1;
        t.step();
        EXPECT_EQ(player_input[0].action.load(), 0); /* taken either way */
        EXPECT_EQ(t.plant_data(v).state, c.pulled ? PLANT_CARRIED : c.state);
        EXPECT_EQ(t.w.slots[0].held, c.pulled ? &t.obj(v) : nullptr);
        EXPECT_EQ(soundsIn(session_log().step, SOUND_UPROOT), c.pulled ? 1 : 0);
        EXPECT_EQ(t.w.slots[0].busy_until, c.pulled ? now_ms() + PLAYER_BUSY_MS : 0u);
    }
}

TEST_F(World, OneActionPullsEveryRipePlantUnderThePlayerAndHoldsTheLast)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 5, 7);
    int32_t v[3] = {t.plant(5, 8), t.plant(5, 8), t.plant(5, 8)};
    t.begin();
    /* Spread them a little so that the box order (by x) is known: v[2] last. */
    for (int i = 0; i < 3; i++)
        t.obj(v[i]).x = (5 * 32 - 10 + 4 * i) * 1000;
    t.step(kSettle);
    for (int i = 0; i < 3; i++)
        t.ripen(v[i]);
    player_input[0].action = 1;
    t.step();
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(t.plant_data(v[i]).state, PLANT_CARRIED) << i;
    EXPECT_EQ(t.w.slots[0].held, &t.obj(v[2]));
    EXPECT_EQ(soundsIn(session_log().step, SOUND_UPROOT), 3);

    /* Whatever the held one is, the other two sit on the player for good. */
    t.plant_data(v[2]).kind = 1; /* not player 0's: thrown, not eaten */
    t.step(70);
    player_input[0].action = 1;
    t.step();
    EXPECT_EQ(t.plant_data(v[2]).state, PLANT_FLYING);
    t.step(300);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(t.plant_data(v[i]).state, PLANT_CARRIED) << i;
        EXPECT_EQ(t.obj(v[i]).x, t.obj(p).x + 4000) << i;
    }
}

TEST_F(World, ACarriedVegetableSitsOnTheCarriersHitbox)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 8, 7);
    int32_t v = t.plant(8, 8);
    t.begin();
    t.step(kSettle);
    pullAndWait(t, p, v, 2);
    t.step();
    /* x: carrier x + (8 + 16/2 - 24/2) px; y: carrier y + (4 - (8 + 24)) px,
     * then the vegetable's own (sinking) speed. */
    EXPECT_EQ(t.obj(v).x, t.obj(p).x + 4000);
    EXPECT_EQ(t.obj(v).y - (t.obj(p).y - 28000), t.obj(v).vy * 16);
    EXPECT_EQ(t.obj(v).direction, 2 + 3);
}

TEST_F(World, ThrowsStartAt600TowardsTheFacingWithGravity)
{
    for (int32_t facing : {0, 1}) {
        TestWorld t(kRoom);
        int32_t p = t.player(0, 14, 7);
        int32_t v = t.plant(14, 8);
        t.begin();
        t.step(kSettle);
        pullAndWait(t, p, v, 3);
        t.w.slots[0].facing = facing;
        t.step();
        const int32_t above_x = t.obj(v).x, above_y = t.obj(v).y;
        player_input[0].action = 1;
        t.step();
        const WorldObject &o = t.obj(v);
        EXPECT_EQ(t.plant_data(v).state, PLANT_FLYING);
        EXPECT_EQ(player_input[0].action.load(), 1); /* kept for the next pull attempt */
        EXPECT_EQ(t.w.slots[0].held, nullptr);
        EXPECT_EQ(o.gravity, 1);
        EXPECT_EQ(o.vx, facing ? 600 : -600);
        EXPECT_EQ(o.vy, -1 + 16);             /* thrown at -1, one frame of gravity */
        EXPECT_EQ(o.x - above_x, o.vx * 16);  /* from above the thrower's head */
        EXPECT_EQ(o.y - above_y, 15 * 16);
        t.step();
        EXPECT_EQ(player_input[0].action.load(), 0);
        EXPECT_EQ(o.angle, plant_flight_angle(o.x - o.vx * 16, o.y - o.vy * 16));
    }
}

TEST(PlantFlightAngle, FollowsThePositionFromTheDownwardAxis)
{
    /* Against the angle of (x, y) from the downward axis towards the right,
     * in double precision: single precision may leave the result a tenth of
     * a degree short (straight right gives 899), never more. */
    auto exact = [](int32_t x, int32_t y) {
        double a = atan2((double)x, (double)y);
        return (a < 0 ? a + 2 * M_PI : a) * 1800.0 / M_PI;
    };
    const struct {
        int32_t x, y;
        double angle;
    } compass[] = {{0, 5000, 0},       {5000, 0, 900},       {-5000, 0, 2700},
                   {0, -5000, 1800},   {1000, 1000, 450},    {1000, -1000, 1350},
                   {-1000, -1000, 2250}, {-1000, 1000, 3150}};
    for (auto c : compass) {
        EXPECT_NEAR(exact(c.x, c.y), c.angle, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(plant_flight_angle(c.x, c.y), c.angle - 0.5, 0.5 + 1e-6) << c.x << "," << c.y;
    }
    EXPECT_EQ(plant_flight_angle(0, 0), 899); /* x / 0 reads as straight right */
    srand(7);
    for (int i = 0; i < 20000; i++) {
        int32_t x = rand() % 4000000 - 2000000, y = rand() % 4000000 - 2000000;
        const double want = exact(x, y);
        const int32_t got = plant_flight_angle(x, y);
        EXPECT_LE(got, want + 1e-3) << x << "," << y;
        EXPECT_GE(got, want - 1.001) << x << "," << y;
    }
}

TEST_F(World, AVegetableThrownAtAWallDropsThroughItsThrowerAndResetsOnLanding)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 27, 7);
    int32_t v = t.plant(20, 8);
    t.begin();
    t.step(kSettle);
    /* Pull it from afar: put it under the player for one step. */
    const int32_t home_x = t.plant_data(v).home_x, home_y = t.plant_data(v).home_y;
    t.obj(v).x = t.obj(p).x;
    t.step();
    pullAndWait(t, p, v, 1);
    t.w.slots[0].facing = 1;
    t.step();
    player_input[0].action = 1;
    t.step();
    bool stopped = false;
    int32_t landed = 0;
    for (int i = 1; i < 300 && !landed; i++) {
        const int32_t x = t.obj(v).x, vx = t.obj(v).vx;
        t.step();
        if (t.plant_data(v).state == PLANT_FLYING) {
            EXPECT_LE(t.obj(v).x / 1000 + kPlantHitbox[0] + kPlantHitbox[2] - 1, 927);
            if (vx == 0) {
                stopped = true;
                EXPECT_EQ(t.obj(v).x, x); /* straight down from the wall */
            }
        } else {
            landed = i;
        }
    }
    EXPECT_TRUE(stopped);
    ASSERT_GT(landed, 0);
    const WorldObject &o = t.obj(v);
    EXPECT_EQ(t.plant_data(v).state, PLANT_SEED);
    EXPECT_EQ(o.x, home_x);
    EXPECT_EQ(o.y, home_y);
    EXPECT_EQ(o.vx, 0);
    EXPECT_EQ(o.vy, 0);
    EXPECT_EQ(o.gravity, 0);
    EXPECT_EQ(o.direction, 0);
    EXPECT_EQ(o.angle, 0);
    EXPECT_EQ(t.obj(p).health, 400); /* it fell through its thrower */
    for (auto &s : session_log().sounds)
        EXPECT_NE(s.second, SOUND_HIT);
}

namespace {

/* Player 0 at column 5 has thrown plant v, now flying over player 1 at column
 * 12 (object index q) with the given speed; one step later its box is there
 * too, so the next step is the hit. */
struct HitScene {
    TestWorld t{kRoom};
    int32_t p, q, v;
    HitScene(int32_t kind, int32_t health_q, int32_t vy)
    {
        p = t.player(0, 5, 7);
        q = t.player(1, 12, 7);
        v = t.plant(20, 8);
        t.begin();
        t.step(kSettle);
        t.ripen(v);
        plant_pull(&t.obj(v), &t.obj(p));
        plant_throw(&t.obj(v), 1);
        t.plant_data(v).kind = kind;
        t.obj(v).x = t.obj(q).x;
        t.obj(v).y = t.obj(q).y;
        t.obj(v).vy = vy;
        t.obj(q).health = health_q;
        t.step(); /* its box follows */
    }
};

} // namespace

TEST_F(World, HitsCost100ForTheOwnFavourite70OtherwiseNeverBelowZero)
{
    const struct {
        int32_t kind, health, after, hit_sounds;
    } cases[] = {
        {0, 400, 330, 1}, {1, 400, 300, 1}, {2, 30, 0, 2}, {1, 100, 0, 2}, {3, 70, 0, 2}, {1, 101, 1, 1},
    };
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.health);
        HitScene s(c.kind, c.health, -300);
        EXPECT_EQ(s.t.obj(s.q).health, c.health);
        s.t.step();
        const int32_t step = session_log().step;
        EXPECT_EQ(s.t.obj(s.q).health, c.after);
        EXPECT_EQ(soundsIn(step, SOUND_HIT), c.hit_sounds);
        EXPECT_EQ(s.t.plant_data(s.v).state, PLANT_SEED);
        s.t.step();
        EXPECT_EQ(s.t.obj(s.q).health, c.after); /* hit once */
        EXPECT_EQ(s.t.obj(s.p).health, 400);
    }
}

TEST_F(World, AVegetableHitWhileRisingBecomesASeedAtHomeAndStaysThere)
{
    HitScene s(2, 400, -300);
    s.t.step();
    const WorldObject &o = s.t.obj(s.v);
    const int32_t home_x = s.t.plant_data(s.v).home_x, home_y = s.t.plant_data(s.v).home_y;
    EXPECT_EQ(s.t.plant_data(s.v).state, PLANT_SEED);
    for (int i = 0; i < 50; i++) {
        s.t.step();
        ASSERT_EQ(o.x, home_x);
        ASSERT_EQ(o.y, home_y);
    }
}

TEST_F(World, EatingGives40UpToTheMaximumWithOneCrunch)
{
    const struct {
        int32_t health, after;
    } cases[] = {{380, 400}, {200, 240}, {400, 400}};
    for (auto c : cases) {
        TestWorld t(kRoom);
        int32_t p = t.player(2, 5, 7);
        int32_t v = t.plant(5, 8);
        t.begin();
        t.step(kSettle);
        t.ripen(v);
        player_input[2].action = 1;
        t.step();
        ASSERT_EQ(t.w.slots[2].held, &t.obj(v));
        t.plant_data(v).kind = 2;
        t.obj(p).health = c.health;
        int32_t crunches = 0;
        for (int i = 0; i < 80; i++) {
            t.step();
            crunches += soundsIn(session_log().step, SOUND_CRUNCH);
            if (now_ms() < t.w.slots[2].busy_until) {
                ASSERT_EQ(t.obj(p).health, c.health); /* not while pulling */
            }
        }
        EXPECT_EQ(t.obj(p).health, c.after);
        EXPECT_EQ(crunches, 1);
        EXPECT_EQ(t.w.slots[2].held, nullptr);
        EXPECT_EQ(t.plant_data(v).state, PLANT_SEED);
    }
}

TEST_F(World, TheLastTwoDyingInOneStepEndTheMatchForNoOneOneStepLater)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 5, 7);
    int32_t q = t.player(1, 12, 7);
    int32_t a = t.plant(20, 8), b = t.plant(22, 8);
    t.begin();
    t.step(kSettle);
    /* a was thrown by 1 and flies over 0; b the other way round. */
    const int32_t pairs[2][3] = {{a, q, p}, {b, p, q}};
    for (auto &pr : pairs) {
        t.ripen(pr[0]);
        plant_pull(&t.obj(pr[0]), &t.obj(pr[1]));
        plant_throw(&t.obj(pr[0]), 1);
        t.plant_data(pr[0]).kind = 3;
        t.obj(pr[0]).x = t.obj(pr[2]).x;
        t.obj(pr[0]).y = t.obj(pr[2]).y;
        t.obj(pr[0]).vy = -200;
        t.obj(pr[2]).health = 70;
    }
    t.step(); /* the boxes follow */
    t.step();
    EXPECT_EQ(t.obj(p).health, 0);
    EXPECT_EQ(t.obj(q).health, 0);
    EXPECT_TRUE(session_log().overs.empty()); /* both still counted in the step they died */
    t.step();
    ASSERT_EQ(session_log().overs.size(), 1u);
    EXPECT_EQ(session_log().overs[0].first, -1);
    EXPECT_EQ(session_log().overs[0].second, "No-one");
    t.step();
    EXPECT_EQ(session_log().overs.size(), 2u); /* every step until the host leaves the match */

    g_played.clear();
    game_over_show(session_log().overs[0].first, session_log().overs[0].second.c_str());
    EXPECT_TRUE(g_played.empty());
    EXPECT_EQ(state_get(), (uint32_t)STATE_GAME_OVER);
}

TEST_F(World, OneLivingPlayerWinsAtTheEndOfTheStep)
{
    TestWorld t(kRoom);
    session_log().connected = 0x4; /* only player 2 has a client */
    t.player(0, 5, 7);
    int32_t q = t.player(2, 8, 7);
    t.begin();
    EXPECT_EQ(t.obj(0).health, 0);
    EXPECT_EQ(t.obj(q).health, 400);
    t.step();
    ASSERT_EQ(session_log().overs.size(), 1u);
    EXPECT_EQ(session_log().overs[0].first, 2);
    EXPECT_EQ(session_log().overs[0].second, "Name2");
}

TEST_F(World, NothingLeavesAMapWithOpenEdges)
{
    /* No walls, no ceiling, a hole in the floor. */
    const std::vector<std::string> open = {"..........", "..........", "..........", "..........",
                                           "###....###"};
    const struct {
        const char *what;
        int32_t col, row;
        std::atomic<uint8_t> PlayerInput::*button;
        int32_t (*edge)(const WorldObject &);
        int32_t want;
    } cases[] = {
        {"left", 1, 2, &PlayerInput::left, [](const WorldObject &o) { return o.x / 1000 + 8; }, 0},
        {"right", 8, 2, &PlayerInput::right, [](const WorldObject &o) { return o.x / 1000 + 8 + 15; }, 319},
        {"up", 1, 2, &PlayerInput::jump, [](const WorldObject &o) { return o.y / 1000 + 4; }, 0},
        {"down", 5, 0, nullptr, [](const WorldObject &o) { return o.y / 1000 + 4 + 43; }, 159},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t(open);
        int32_t p = t.player(0, c.col, c.row);
        t.begin();
        t.step(30);
        if (c.button)
            (player_input[0].*c.button) = 1;
        int32_t best = c.edge(t.obj(p));
        for (int i = 0; i < 200; i++) {
            t.step();
            int32_t e = c.edge(t.obj(p));
            best = c.want == 0 ? std::min(best, e) : std::max(best, e);
        }
        EXPECT_EQ(best, c.want);
    }
}

TEST_F(World, BoxesThatAreNoObjectAreSkipped)
{
    TestWorld t(kRoom);
    int32_t p = t.player(0, 5, 7);
    int32_t v = t.plant(5, 8);
    t.begin();
    t.step(kSettle);
    t.ripen(v);
    int32_t stray = tv_bbox_add(t.w.boxes, 150, 230, 60, 60);
    ASSERT_GE(stray, t.w.object_count);
    player_input[0].action = 1;
    t.step();
    EXPECT_EQ(t.w.slots[0].held, &t.obj(v));
    EXPECT_EQ(t.obj(p).health, 400);
}

TEST_F(World, ObjectsThatStartDeadLeaveNoBoxes)
{
    /* Six objects that are dead from the start (two absent players, four
     * with player numbers outside 0-3) lie just left of a ripe plant, under
     * player 0. Their boxes would come first in a pull query of six results
     * and hide the plant. */
    TestWorld t(kRoom);
    session_log().connected = 0x3;
    int32_t p = t.player(0, 5, 7);
    t.player(1, 20, 7);
    int32_t v = t.plant(5, 8);
    std::vector<int32_t> dead;
    for (int32_t number : {2, 3, 4, 5, 6, -1}) {
        t.placed.push_back({player_logic, number, 150 * 1000, 7 * kTile * 1000, false});
        dead.push_back((int32_t)t.placed.size() - 1);
    }
    t.begin();
    t.step(kSettle);
    for (int32_t d : dead)
        ASSERT_EQ(t.obj(d).health, 0);
    int32_t keys[16];
    int32_t n = tv_bbox_test(t.w.boxes, 0, 0, 2000, 2000, keys, 16);
    for (int32_t i = 0; i < n; i++)
        EXPECT_EQ(std::count(dead.begin(), dead.end(), keys[i]), 0) << "box " << keys[i] << " of a dead object";
    EXPECT_EQ(n, 3); /* the two players and the plant */
    t.ripen(v);
    player_input[0].action = 1;
    t.step();
    EXPECT_EQ(t.w.slots[0].held, &t.obj(v));
    EXPECT_EQ(t.obj(p).health, 400);
}

TEST_F(World, AClientOnlyMovesSpritesAndBoxesToTheObjects)
{
    TestWorld t(kRoom);
    t.w.is_host = 0;
    session_log().connected = 0x1;
    int32_t p = t.player(0, 5, 7);
    int32_t q = t.player(1, 12, 7);
    t.begin();
    t.obj(q).health = 0; /* not yet revived by a state message */
    t.obj(p).vx = 400;
    t.obj(p).x = 300000; /* as a state message put it */
    t.obj(p).y = 100000;
    t.step(3);
    EXPECT_EQ(t.obj(p).x, 300000);
    EXPECT_EQ(t.obj(p).y, 100000);
    int32_t keys[4];
    int32_t n = tv_bbox_test(t.w.boxes, 300 + 8, 100 + 4, 16, 44, keys, 4);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(keys[0], p);
    EXPECT_TRUE(session_log().overs.empty());
    EXPECT_TRUE(session_log().sounds.empty());
}

TEST(Health, BarFillIsTruncatedShareOf128)
{
    const struct {
        int32_t h, m, fill;
    } cases[] = {{200, 400, 64}, {1, 400, 0}, {400, 400, 128}, {399, 400, 127}, {0, 400, 0}, {5, 0, 0}, {3, 5, 76}};
    for (auto c : cases)
        EXPECT_EQ(healthbar_fill(c.h, c.m), c.fill) << c.h << "/" << c.m;
}

TEST(Health, WinnerLines)
{
    const struct {
        int32_t winner;
        const char *name, *line;
    } cases[] = {
        {0, "Alice", "Alice (Vorp) has won!"},   {1, "Bob", "Bob (Zindle) has won!"},
        {2, "Carol", "Carol (Grottle) has won!"}, {3, "Dave", "Dave (Drubnik) has won!"},
        {-1, "No-one", "No-one ( - ) has won!"},  {7, "Mallory", "No-one ( - ) has won!"},
        {-5, nullptr, "No-one ( - ) has won!"},
        // A name with brackets of its own shares them with the character.
        {1, "Computer 1 (Hard)", "Computer 1 (Zindle, Hard) has won!"},
        {3, "Eve (the second)", "Eve (Drubnik, the second) has won!"},
        {2, "Odd ()", "Odd () (Grottle) has won!"},
        {0, "(Alone)", "(Alone) (Vorp) has won!"},
    };
    for (auto c : cases) {
        char line[160];
        game_over_line(c.winner, c.name, line, sizeof line);
        EXPECT_STREQ(line, c.line);
    }
}

TEST_F(World, GameOverNamesTheWinnersClientOrNoOne)
{
    session_log().connected = 0x1;
    const struct {
        int32_t winner;
        const char *name;
    } cases[] = {{0, "Name0"}, {2, "No-one"}, {-1, "No-one"}, {9, "No-one"}};
    for (auto c : cases) {
        session_log().overs.clear();
        game_over_send(c.winner);
        ASSERT_EQ(session_log().overs.size(), 1u);
        EXPECT_EQ(session_log().overs[0].first, c.winner);
        EXPECT_EQ(session_log().overs[0].second, c.name);
    }
    session_ops = SessionOps{}; /* nobody connected, nothing to send to */
    game_over_send(0);
}

TEST_F(World, SoundsPlayAt100Or50AndWinnersHearTheirTune)
{
    TestWorld t(kRoom);
    for (int32_t i = 0; i < SOUND_COUNT; i++)
        t.w.sounds[i] = (Sound *)(uintptr_t)(0x1000 + i);
    const struct {
        int32_t n;
        int32_t volume; /* 0: not played */
    } cases[] = {{0, 100}, {3, 100}, {4, 100}, {5, 50}, {6, 50}, {7, 0}, {-1, 0}, {255, 0}};
    for (auto c : cases) {
        g_played.clear();
        world_sound_play(c.n);
        if (c.volume == 0) {
            EXPECT_TRUE(g_played.empty()) << c.n;
            continue;
        }
        ASSERT_EQ(g_played.size(), 1u) << c.n;
        EXPECT_EQ(g_played[0].sound, t.w.sounds[c.n]);
        EXPECT_EQ(g_played[0].left, c.volume);
        EXPECT_EQ(g_played[0].right, c.volume);
    }
    g_played.clear();
    game_over_show(2, "Carol");
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(g_played[0].sound, t.w.sounds[2]);
    EXPECT_EQ(g_played[0].left, 100);
}
