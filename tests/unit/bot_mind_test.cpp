// A computer's mind in worlds built in code and moved by the real world
// step: taking over a character in the middle of a match, moving and
// throwing on maps of every common tile size (hitboxes wider than a tile
// included), lining up by a wall on quarter-second frames, seeing an
// opponent only its reaction time late, and a memo of path searches that
// stays within its budget on a large map.
#include "../helpers/test_engine_env.h"
#include "../helpers/test_world.h"
#include "bot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace testworld;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new TestEngineEnv);

class BotMind : public testing::Test {
protected:
    void SetUp() override
    {
        install_fakes();
        frame_ms() = 16;
        now_ms() = 100000;
        srand(1);
    }
};

/* A floor of 26 cells with a wall at each end. */
const std::vector<std::string> kFloor = {
    "##########################",
    "#........................#",
    "#........................#",
    "#........................#",
    "#........................#",
    "#........................#",
    "##########################",
};

} // namespace

TEST_F(BotMind, AComputerTakesOverACharacterMidMatchWhereItIs)
{
    /* Player 1 left with left held; after three seconds a computer plays it. */
    for (bool team_started : {false, true}) {
        SCOPED_TRACE(team_started ? "a team already thinking for player 0" : "no computers until then");
        TestWorld t(kFloor);
        t.player(0, 20, 4);
        const int32_t gone = t.player(1, 12, 4);
        const int32_t plants[2] = {t.plant(3, 5), t.plant(23, 5)}; /* one near each */
        t.begin();
        for (int32_t p : plants)
            t.plant_data(p).timer = now_ms() + 3600000; /* seeds until they are made ripe below */
        BotTeam *team = bot_team_new();
        if (team_started) {
            ASSERT_TRUE(bot_team_add(team, 0, BOT_EASY, 5));
            bot_team_start(team, &t.w);
        }
        player_input[1].left = 1;
        for (int32_t f = 0; f < 3 * 62; f++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        t.obj(gone).health = 260; /* as the match left it */
        const int32_t x = t.obj(gone).x;
        EXPECT_LT(x, 12 * kTile * 1000) << "it walked left while its player held the key";
        ASSERT_TRUE(bot_team_take_over(team, &t.w, 1, BOT_HARD, 9));
        EXPECT_FALSE(bot_team_take_over(team, &t.w, 1, BOT_HARD, 9)) << "already a computer";
        EXPECT_EQ(player_input[1].left.load(), 0) << "the key the person held is let go";
        EXPECT_EQ(t.obj(gone).x, x);
        EXPECT_EQ(t.obj(gone).health, 260);
        for (int32_t p : plants)
            t.ripen(p);
        for (int32_t f = 0; f < 10 * 62 && !t.w.slots[1].held; f++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        EXPECT_NE(t.w.slots[1].held, nullptr) << "the computer went for a ripe plant and pulled it";
        bot_team_free(team);
    }
}

namespace {

/* A world of its own tile size: a walled box of w x h px with a floor, a
 * one-way platform 96 px above it and objects placed by pixel. */
struct SizedWorld {
    GameWorld w;
    std::vector<uint32_t> tiles;
    WorldLayer layer;
    GameWorld *previous;
    struct Placed {
        ObjectLogic logic;
        int32_t player, x, y;
        const int32_t *hitbox;
    };
    std::vector<Placed> placed;

    SizedWorld(int32_t tile, int32_t width_px, int32_t height_px, bool platform, int32_t wall_px = -1)
        : previous(game_world)
    {
        memset(&w, 0, sizeof w);
        const int32_t cols = width_px / tile, rows = height_px / tile;
        const uint32_t solid = TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT | 1u;
        tiles.assign((size_t)cols * (size_t)rows, 0u);
        for (int32_t r = 0; r < rows; r++)
            for (int32_t c = 0; c < cols; c++)
                if (r == 0 || r == rows - 1 || c == 0 || c == cols - 1 || (wall_px >= 0 && c == wall_px / tile))
                    tiles[(size_t)r * (size_t)cols + (size_t)c] = solid;
        const int32_t prow = rows - 1 - (96 + tile - 1) / tile;
        for (int32_t c = 256 / tile; platform && c < 384 / tile; c++)
            tiles[(size_t)prow * (size_t)cols + (size_t)c] = TILE_BLOCK_DOWN | 1u;
        layer = WorldLayer{tile, tile, cols, rows, tiles.data()};
        host_world(w, layer);
    }
    ~SizedWorld() { game_world = previous; }
    SizedWorld(const SizedWorld &) = delete;
    SizedWorld &operator=(const SizedWorld &) = delete;

    int32_t floorTop() const { return (layer.height - 1) * layer.tile_h; }
    int32_t platformTop() const { return (layer.height - 1 - (96 + layer.tile_h - 1) / layer.tile_h) * layer.tile_h; }
    /* A player of a 32 x 48 picture standing on the floor at x (px). */
    int32_t player(int32_t p, int32_t x, const int32_t *hitbox)
    {
        placed.push_back({player_logic, p, x * 1000, (floorTop() - 48) * 1000, hitbox});
        return (int32_t)placed.size() - 1;
    }
    /* A plant of a 32 x 32 picture resting on a floor whose top is at feet (px). */
    int32_t plant(int32_t x, int32_t feet)
    {
        placed.push_back({plant_logic, -1, x * 1000, (feet - 32) * 1000, kPlantHitbox});
        return (int32_t)placed.size() - 1;
    }
    void begin()
    {
        world_objects_alloc(&w, (int32_t)placed.size());
        for (size_t i = 0; i < placed.size(); i++)
            world_object_begin(&w, (int32_t)i, sprite(placed[i].hitbox), placed[i].logic, placed[i].player, placed[i].x,
                               placed[i].y, 0);
    }
    PlantData &plant_data(int32_t i) { return *(PlantData *)w.objects[i].priv; }
    void step()
    {
        now_ms() += frame_ms();
        session_log().step++;
        world_step(&w);
    }
};

/* The characters' hitbox, and a wider one (a body wider than a tile of 8 or 16 px either way). */
const int32_t kCharacter[4] = {8, 7, 16, 41};
const int32_t kWide[4] = {4, 11, 24, 37};

} // namespace

TEST_F(BotMind, OnEveryTileSizeAComputerReachesAPlantAndThrows)
{
    for (int32_t tile : {8, 16, 32, 64}) {
        for (const int32_t *hb : {kCharacter, kWide}) {
            SCOPED_TRACE(testing::Message() << tile << " px tiles, hitbox " << hb[2] << "x" << hb[3]);
            SizedWorld t(tile, 640, 320, true);
            const int32_t me = t.player(0, 64, hb);
            t.player(1, 520, hb); /* someone to throw at, who stands still */
            const int32_t plant = t.plant(304, t.platformTop());
            t.begin();
            t.plant_data(plant).timer = now_ms() + 3600000;
            t.step();
            t.plant_data(plant).state = PLANT_RIPE;
            BotTeam *team = bot_team_new();
            ASSERT_TRUE(bot_team_add(team, 0, BOT_HARD, 11));
            bot_team_start(team, &t.w);
            EXPECT_GT(bot_team_graph_size(team, 0, nullptr), 0);
            bool pulled = false, thrown = false;
            for (int32_t f = 0; f < 30 * 62 && !thrown; f++) {
                bot_team_think(team, &t.w);
                t.step();
                PlantData &d = t.plant_data(plant);
                if (d.state == PLANT_CARRIED && d.carrier == &t.w.objects[me]) {
                    pulled = true;
                    d.kind = 1; /* not its own favourite, which the rules would eat at once */
                }
                thrown |= pulled && d.state == PLANT_FLYING;
            }
            EXPECT_TRUE(pulled) << "it got up onto the platform and pulled the plant";
            EXPECT_TRUE(thrown) << "and threw the vegetable";
            bot_team_free(team);
        }
    }
}

TEST_F(BotMind, OnQuarterSecondFramesAComputerLinesUpByAWallAndHitsSomeoneStandingStill)
{
    /* A walk moves 100 px a frame: from where it starts, its hitbox never
     * overlaps the plant at a frame's end; walking into the right wall
     * puts it on a grid that does. Then it has to find a place from which
     * a throw meets the other player at a frame's end. */
    frame_ms() = 250;
    TestWorld t(kFloor);
    const int32_t me = t.player(0, 12, 4);
    const int32_t other = t.player(1, 20, 4);
    const int32_t plant = t.plant(5, 5);
    t.begin();
    t.ripen(plant);
    BotTeam *team = bot_team_new();
    ASSERT_TRUE(bot_team_add(team, 0, BOT_HARD, 5));
    bot_team_start(team, &t.w);
    bool pulled = false, hit = false;
    for (int32_t f = 0; f < 4 * 60 && !hit; f++) {
        bot_team_think(team, &t.w);
        t.step();
        PlantData &d = t.plant_data(plant);
        if (!pulled && d.state == PLANT_CARRIED && d.carrier == &t.w.objects[me]) {
            pulled = true;
            d.kind = 1; /* not its own favourite */
        }
        hit = t.obj(other).health < t.obj(other).max_health;
    }
    EXPECT_TRUE(pulled) << "it pulled the plant its first grid missed";
    EXPECT_TRUE(hit) << "and hit the one standing still within a minute";
    bot_team_free(team);
}

TEST_F(BotMind, AComputerSeesAnOpponentWhoJumpedToItOnlyItsReactionTimeLate)
{
    /* A computer carries a vegetable; the only other player stands far off
     * on the platform, then is moved (by the world, between two frames)
     * right in front of it: it throws no sooner than its reaction time. */
    for (int32_t level : {BOT_EASY, BOT_NORMAL, BOT_HARD}) {
        SCOPED_TRACE(bot_level_names[level]);
        SizedWorld t(32, 1024, 320, false, 416);
        const int32_t me = t.player(0, 64, kCharacter);
        const int32_t other = t.player(1, 900, kCharacter);
        const int32_t plant = t.plant(64 - 8, t.floorTop());
        t.begin();
        t.step();
        t.plant_data(plant).state = PLANT_RIPE;
        BotTeam *team = bot_team_new();
        ASSERT_TRUE(bot_team_add(team, 0, level, 21));
        bot_team_start(team, &t.w);
        for (int32_t f = 0; f < 200 && t.plant_data(plant).state != PLANT_CARRIED; f++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        ASSERT_EQ(t.plant_data(plant).state, PLANT_CARRIED);
        t.plant_data(plant).kind = 1;
        /* While the pull ends and a little beyond: nobody within reach. */
        for (int32_t f = 0; f < 90; f++) {
            bot_team_think(team, &t.w);
            t.step();
            ASSERT_EQ(t.plant_data(plant).state, PLANT_CARRIED) << "no throw at someone out of reach";
        }
        /* Teleported onto the floor, 150 px in front of it. */
        const WorldObject &m = t.w.objects[me];
        t.w.objects[other].x = m.x + 150 * 1000;
        t.w.objects[other].y = m.y;
        t.w.objects[other].vy = 0;
        const uint32_t moved = now_ms();
        uint32_t pressed = 0;
        for (int32_t f = 0; f < 200 && !pressed; f++) {
            t.w.objects[other].x = m.x + 150 * 1000; /* keep it there, whatever the computer does */
            bot_team_think(team, &t.w);
            if (player_input[0].action.load())
                pressed = now_ms();
            t.step();
        }
        ASSERT_NE(pressed, 0u) << "it threw in the end";
        EXPECT_GE(pressed - moved, (uint32_t)bot_level_traits(level).reaction_ms);
        EXPECT_LE(pressed - moved, (uint32_t)bot_level_traits(level).reaction_ms + 400);
        bot_team_free(team);
    }
}

TEST_F(BotMind, TheSearchMemoStaysWithinItsBudgetOnALargeMap)
{
    /* 400 x 100 cells of 32 px: floors every fourth row, with gaps, so that
     * there are thousands of places; four computers play for a while. */
    const int32_t cols = 400, rows = 100, tile = 32;
    std::vector<std::string> grid((size_t)rows, std::string((size_t)cols, '.'));
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < cols; c++)
            if (r == 0 || c == 0 || c == cols - 1 || r == rows - 1 || (r % 4 == 0 && (c / 7) % 5 != 0))
                grid[(size_t)r][(size_t)c] = r % 4 == 0 && r != 0 && r != rows - 1 && c != 0 && c != cols - 1 ? '=' : '#';
    TestWorld t(grid);
    for (int32_t p = 0; p < 4; p++)
        t.player(p, 20 + p * 90, 95 - 4 * p * 5);
    for (int32_t k = 0; k < 24; k++)
        t.plant(10 + k * 16, 3 + 4 * (k % 24));
    t.begin();
    BotTeam *team = bot_team_new();
    for (int32_t p = 0; p < 4; p++)
        ASSERT_TRUE(bot_team_add(team, p, p == 0 ? BOT_EASY : BOT_HARD, 31u + (uint32_t)p));
    bot_team_start(team, &t.w);
    EXPECT_GT(bot_team_graph_size(team, 0, nullptr), 5000);
    for (int32_t f = 0; f < 3000; f++) {
        bot_team_think(team, &t.w);
        t.step();
    }
    size_t peak = 0;
    bot_team_memo_bytes(team, &peak);
    EXPECT_GT(peak, (size_t)0);
    EXPECT_LE(peak, BOT_MEMO_BUDGET) << "peak " << peak;
    RecordProperty("memo_peak", (int)peak);
    bot_team_free(team);
    (void)tile;
}
