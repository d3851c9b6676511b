// The computer players' navigation on small maps built in code ('#' blocks
// from every side, '=' is a one-way platform, '.' is empty; 32-pixel
// tiles): which platforms the graph reaches and how, and then a computer
// in a world of its own, moved by the real world step, walking, jumping and
// dropping to a ripe plant and pulling it.
#include "../helpers/nav_same.h"
#include "../helpers/test_engine_env.h"
#include "../helpers/test_world.h"
#include "bot.h"
#include "nav.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testworld;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new TestEngineEnv);

/* A layer from rows of text, as test_world.h draws them. */
struct Grid {
    std::vector<uint32_t> tiles;
    WorldLayer layer;
    explicit Grid(const std::vector<std::string> &rows)
    {
        for (const std::string &r : rows)
            for (char c : r)
                tiles.push_back(c == '#'   ? (TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT)
                                : c == '=' ? TILE_BLOCK_DOWN
                                           : 0u);
        layer = WorldLayer{kTile, kTile, (int32_t)rows[0].size(), (int32_t)rows.size(), tiles.data()};
    }
};

NavGraph build(const Grid &g)
{
    NavGraph n;
    EXPECT_TRUE(nav_build(n, g.layer, kPlayerHitbox[0], kPlayerHitbox[1], kPlayerHitbox[2], kPlayerHitbox[3]));
    return n;
}

/* True when the graph has a path from cell a to cell b (both standing cells). */
bool reaches(const NavGraph &n, int32_t ac, int32_t ar, int32_t bc, int32_t br)
{
    const int32_t a = nav_node(n, ac, ar), b = nav_node(n, bc, br);
    EXPECT_GE(a, 0) << "no standing cell at " << ac << "," << ar;
    EXPECT_GE(b, 0) << "no standing cell at " << bc << "," << br;
    NavSearch s;
    nav_search(n, a, s, nullptr);
    return a >= 0 && b >= 0 && s.cost[(size_t)b] >= 0;
}

/* Above a floor (standing row 10): a one-way platform 128 px up (within a
 * jump), a solid block 96 px up, and a one-way platform 256 px up that no
 * jump reaches, from the floor or from anything near it. */
const std::vector<std::string> kYard = {
    "##########################",
    "#........................#",
    "#........................#",
    "#....................===.#", /* row 3: out of reach */
    "#........................#",
    "#........................#",
    "#........................#",
    "#..===...................#", /* row 7: one-way, 128 px up */
    "#.......###..............#", /* row 8: solid, 96 px up */
    "#........................#",
    "#........................#",
    "##########################",
};

} // namespace

TEST(BotNav, StandingCellsAreOnFloorsWhereTheBodyFits)
{
    Grid g(kYard);
    NavGraph n = build(g);
    /* The floor row, the platforms' and the block's tops; nothing in the air or inside the block. */
    EXPECT_GE(nav_node(n, 1, 10), 0);
    EXPECT_GE(nav_node(n, 4, 6), 0);
    EXPECT_GE(nav_node(n, 9, 7), 0);
    EXPECT_GE(nav_node(n, 22, 2), 0);
    EXPECT_EQ(nav_node(n, 4, 8), -1);
    EXPECT_EQ(nav_node(n, 9, 8), -1);
    /* A player resting on the floor in column 5 stands on that cell. */
    const int32_t x = 5 * kTile + 8, feet = 11 * kTile;
    EXPECT_EQ(nav_node_standing(n, x, kPlayerHitbox[2], feet), nav_node(n, 5, 10));
    EXPECT_EQ(nav_node_standing(n, x, kPlayerHitbox[2], feet - 3), -1); /* in the air */
}

TEST(BotNav, PlatformsWithinAJumpAreReachedAndHigherOnesAreNot)
{
    Grid g(kYard);
    NavGraph n = build(g);
    const struct {
        const char *what;
        int32_t ac, ar, bc, br;
        bool reached;
    } cases[] = {
        {"one-way platform 128 px up", 1, 10, 4, 6, true},
        {"down from it", 4, 6, 24, 10, true},
        {"solid block 96 px up, from the side", 1, 10, 9, 7, true},
        {"one-way platform 256 px up", 1, 10, 22, 2, false},
        {"nor from the block (160 px up, 352 px away)", 9, 7, 22, 2, false},
        {"down from the high platform", 22, 2, 1, 10, true},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reaches(n, c.ac, c.ar, c.bc, c.br), c.reached);
    }
}

TEST(BotNav, AOneWayPlatformIsJumpedThroughFromBelowASolidBlockIsNot)
{
    Grid g(kYard);
    NavGraph n = build(g);
    auto straightUp = [&](int32_t col, int32_t row, int32_t to_col, int32_t to_row) {
        const int32_t a = nav_node(n, col, row), b = nav_node(n, to_col, to_row);
        for (const NavEdge &e : n.edges)
            if (e.from == a && e.to == b && e.kind == NAV_JUMP && e.dir == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(straightUp(4, 10, 4, 6)) << "a straight jump from under the one-way platform lands on it";
    EXPECT_FALSE(straightUp(9, 10, 9, 7)) << "a straight jump under the solid block meets its ceiling";
    /* Walking off the platform is a drop; walking along the floor is a walk. */
    bool drop = false, walk = false;
    for (const NavEdge &e : n.edges) {
        drop |= e.from == nav_node(n, 5, 6) && e.kind == NAV_DROP && n.nodes[(size_t)e.to].row == 10;
        walk |= e.from == nav_node(n, 1, 10) && e.to == nav_node(n, 2, 10) && e.kind == NAV_WALK;
    }
    EXPECT_TRUE(drop);
    EXPECT_TRUE(walk);
}

/* A room of 10 rows (standing row 8) with a wall in column 8 whose top is
 * at row wall_top and room above it up to the ceiling: a wall of 6 tiles
 * (192 px) is higher than a jump (600 px/s against 1000 px/s^2 gives
 * 180 px), so only the navigation's jump height keeps the far side apart;
 * the hitbox (44 px) would pass through the two free rows above it. */
std::vector<std::string> wallRoom(int32_t wall_top)
{
    std::vector<std::string> rows(10, "#................#");
    rows.front() = rows.back() = std::string(18, '#');
    for (int32_t r = wall_top; r < 9; r++)
        rows[(size_t)r][8] = '#';
    return rows;
}

TEST(BotNav, AWallTooHighToJumpDividesTheMap)
{
    const struct {
        int32_t wall_top; /* first row of the wall */
        bool reached;
    } cases[] = {{3, false}, {4, true}, {7, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.wall_top);
        Grid g(wallRoom(c.wall_top));
        NavGraph n = build(g);
        EXPECT_EQ(reaches(n, 2, 8, 14, 8), c.reached);
        EXPECT_EQ(reaches(n, 14, 8, 2, 8), c.reached);
    }
}

/* Layers of tiles of 8 to 64 px made in code: a pattern of platforms,
 * one-way platforms, blocks and pits repeated along the rows and down the
 * columns, with a few cells changed here and there (so that many places
 * have the same surroundings and some nearly the same), and the dense map
 * of the benchmark (one-way floors every 4 rows, gaps lined up). The graph
 * built replaying traces of the same surroundings must be the graph built
 * tracing every one afresh, node for node and edge for edge in order. */
namespace {

struct Made {
    int32_t tile;
    std::vector<uint32_t> tiles;
    WorldLayer layer;
};

/* noise: one cell in noise is changed (2: a map that hardly repeats itself). */
Made patterned(int32_t tile, int32_t cols, int32_t rows, uint32_t seed, uint32_t noise = 50)
{
    const uint32_t solid = TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT;
    uint32_t r = seed;
    auto rnd = [&r](uint32_t n) {
        r = r * 1103515245u + 12345u;
        return (r >> 16) % n;
    };
    const int32_t pw = 9 + (int32_t)rnd(8), ph = 5 + (int32_t)rnd(4); /* the pattern's size in cells */
    std::vector<uint32_t> pattern((size_t)(pw * ph), 0u);
    for (uint32_t &c : pattern) {
        const uint32_t k = rnd(20);
        c = k < 3 ? TILE_BLOCK_DOWN : k == 3 ? solid : k == 4 ? TILE_BLOCK_LEFT | TILE_BLOCK_DOWN : 0u;
    }
    for (int32_t c = 0; c < pw; c++) /* a floor along the pattern's foot, with a gap */
        if (c < pw - 3)
            pattern[(size_t)((ph - 1) * pw + c)] |= TILE_BLOCK_DOWN;
    Made m{tile, std::vector<uint32_t>((size_t)(cols * rows), 0u), {}};
    for (int32_t y = 0; y < rows; y++)
        for (int32_t x = 0; x < cols; x++) {
            uint32_t v = pattern[(size_t)((y % ph) * pw + x % pw)];
            if (rnd(noise) == 0)
                v = rnd(2) ? TILE_BLOCK_DOWN : 0u;
            if (y == 0 || x == 0 || y == rows - 1 || x == cols - 1)
                v = solid;
            m.tiles[(size_t)(y * cols + x)] = v | (uint32_t)(x & 0xff); /* tile numbers the physics ignores */
        }
    m.layer = WorldLayer{tile, tile, cols, rows, m.tiles.data()};
    return m;
}

Made dense(int32_t tile, int32_t cols, int32_t rows)
{
    Made m{tile, denseCells(cols, rows), {}};
    m.layer = WorldLayer{tile, tile, cols, rows, m.tiles.data()};
    return m;
}

} // namespace

TEST(BotNav, ReplayedTracesGiveTheGraphOfTracingEveryOne)
{
    const struct {
        const char *what;
        Made map;
    } maps[] = {
        {"8 px tiles", patterned(8, 90, 70, 1)},    {"16 px tiles", patterned(16, 60, 40, 2)},
        {"32 px tiles", patterned(32, 40, 24, 3)},  {"64 px tiles", patterned(64, 24, 14, 4)},
        {"32 px, another", patterned(32, 48, 30, 5)}, {"dense, 32 px", dense(32, 90, 40)},
        {"dense, 16 px", dense(16, 90, 40)},       {"16 px, hardly repeating", patterned(16, 64, 40, 6, 2)},
    };
    const int32_t boxes[][4] = {{8, 4, 16, 44}, {0, 0, 30, 30}, {3, 9, 10, 20}};
    for (const auto &m : maps)
        for (const auto &box : boxes)
            for (int32_t frame_ms : {16, 33, 70}) {
                SCOPED_TRACE(std::string(m.what) + ", hitbox " + std::to_string(box[2]) + " x " +
                             std::to_string(box[3]) + ", " + std::to_string(frame_ms) + " ms frames");
                NavGraph replayed, traced;
                ASSERT_TRUE(nav_build(replayed, m.map.layer, box[0], box[1], box[2], box[3], frame_ms, true));
                ASSERT_TRUE(nav_build(traced, m.map.layer, box[0], box[1], box[2], box[3], frame_ms, false));
                EXPECT_GT(traced.edges.size(), traced.nodes.size());
                EXPECT_EQ(navDifference(replayed, traced), "");
            }
}

// ---- a computer in a world of its own

namespace {

class BotWorld : public testing::Test {
protected:
    void SetUp() override
    {
        install_fakes();
        frame_ms() = 16;
        now_ms() = 100000;
        srand(1);
    }
};

} // namespace

TEST_F(BotWorld, AComputerGoesToARipePlantAnywhereItCanReachAndPullsIt)
{
    const struct {
        const char *what;
        int32_t col, row; /* the plant's cell */
        bool pulled;
    } cases[] = {
        {"on the floor, far", 22, 10, true},
        {"on the one-way platform", 4, 6, true},
        {"on the solid block", 9, 7, true},
        {"on the platform out of reach", 22, 2, false},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld t(kYard);
        const int32_t me = t.player(0, 2, 9);
        t.player(1, 24, 9); /* someone to play against, who stands still */
        const int32_t plant = t.plant(c.col, c.row);
        t.begin();
        t.step(60);
        t.ripen(plant);
        BotTeam *team = bot_team_new();
        ASSERT_TRUE(bot_team_add(team, 0, BOT_HARD, 7));
        bot_team_start(team, &t.w);
        int32_t frames = 0;
        for (; frames < 20 * 62 && t.plant_data(plant).state == PLANT_RIPE; frames++) {
            bot_team_think(team, &t.w);
            t.step();
        }
        EXPECT_EQ(t.plant_data(plant).state != PLANT_RIPE, c.pulled) << "after " << frames << " frames";
        if (c.pulled) {
            EXPECT_EQ(t.plant_data(plant).carrier, &t.obj(me));
        }
        bot_team_free(team);
    }
}

TEST_F(BotWorld, AComputerOverAWallTooHighStaysOnItsSide)
{
    /* The only ripe plant is over the wall: the computer must not try the
     * jump (physics alone would stop it), so it never leaves the floor
     * beside the wall. */
    TestWorld t(wallRoom(3));
    const int32_t me = t.player(0, 2, 7);
    t.player(1, 15, 7);
    const int32_t far_plant = t.plant(12, 8), near_plant = t.plant(5, 8);
    t.begin();
    t.step(60);
    t.ripen(far_plant);
    t.plant_data(near_plant).timer = now_ms() + 3600000; /* a seed for now */
    BotTeam *team = bot_team_new();
    bot_team_add(team, 0, BOT_NORMAL, 3);
    bot_team_start(team, &t.w);
    const int32_t floor_y = t.obj(me).y;
    for (int32_t f = 0; f < 10 * 62; f++) {
        bot_team_think(team, &t.w);
        t.step();
        ASSERT_LT(t.obj(me).x / 1000, 8 * kTile) << "frame " << f;
        const bool beside_wall = t.obj(me).x / 1000 >= 6 * kTile;
        ASSERT_FALSE(beside_wall && t.obj(me).y < floor_y) << "a jump at the wall, frame " << f;
    }
    EXPECT_EQ(t.plant_data(far_plant).state, PLANT_RIPE);
    /* A plant on its own side is taken at once. */
    t.ripen(near_plant);
    for (int32_t f = 0; f < 5 * 62 && t.plant_data(near_plant).state == PLANT_RIPE; f++) {
        bot_team_think(team, &t.w);
        t.step();
    }
    EXPECT_NE(t.plant_data(near_plant).state, PLANT_RIPE);
    bot_team_free(team);
}
