// Tile maps without a window (the render state of an 800 x 480 window is
// set by hand): the visible window, which cells become quads at which
// screen slots for each camera, the rebuild-only-on-crossing rule, mask and
// invisible divisor, values from an image, coordinate conversions, attached
// sprites, and cameras anywhere in the 32-bit range. gl_tilemap_test checks
// what reaches the screen.
#include "../helpers/test_engine.h"
#include "../helpers/test_files.h"
#include "sprite.h"
#include "tilemap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives the tile map code with no display and reads the result straight from the renderer's quad
// list. One shared sheet has texture coordinates that can be turned back into a tile number, and a
// numbered map holds each cell's own index; together they let a quad tell which cell it shows and
// in which slot. Values written to a map's data reach the quads only through a recalculation or a
// camera move into another tile.
class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        ASSERT_NE(test_engine(), nullptr);
        renderInit();
        VideoState &v = tv_engine->video;
        v.width = 800;
        v.height = 480;
        // Scale from pixels to the 2 units between -1 and 1: x becomes x * sx - 1, so x = 400
        // gives 400 * 0.0025 - 1 = 0. Window y runs downwards and becomes 1 - y * sy.
        v.sx = 2.0f / 800;
        v.sy = 2.0f / 480;
    }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* 64 x 64 tiles of 32 x 32: tile numbers up to 4095. */
Tilesheet *bigSheet()
{
    // Created on first use, so the first call must come from a test, after the environment has set
    // up the engine. Maps only borrow the sheet, and no test may free it.
    static Tilesheet *ts = tv_render_tilesheet_new(64, 64, 32, 32, TEX_RGBA8888);
    return ts;
}

/* Tile number shown by a quad of the big sheet. */
int32_t tileOf(const PlainQuad &q)
{
    const Tilesheet *ts = bigSheet();
    // A row holds 64 tiles, so tile 1 starts one column to the right and tile 64 one row down;
    // their s0 and t0 are the size of one tile in texture units.
    const float ss = ts->tiles[1].s0, st = ts->tiles[64].t0;
    // Rounding absorbs float error. Tile 130 starts at u = 2 * ss and v = 2 * st, which gives 2 *
    // 64 + 2 = 130.
    return (int32_t)std::lround(q.v[0].v / st) * 64 + (int32_t)std::lround(q.v[0].u / ss);
}

/* A map whose cell (c, r) holds 1 + c + r * w, so a quad names its cell. */
Tilemap *numbered(int32_t w, int32_t h)
{
    // Divisor 0 hides no value and the full mask keeps all bits. Numbers have to stay below the
    // sheet's 4096 tiles, or the cell gets no quad; 40 x 30 ends at 1200.
    Tilemap *tm = tv_tilemap_new(0, bigSheet(), 0xFFFFFFFFu, w, h);
    for (int32_t r = 0; r < h; r++)
        for (int32_t c = 0; c < w; c++)
            tm->data[r * w + c] = (uint32_t)(1 + c + r * w);
    tv_tilemap_recalc(tm);
    return tm;
}

struct Slot {
    int32_t k, m, c, r; /* screen slot (column, row) and the map cell it shows */
};

/* Every quad of an orthogonal map as the slot it fills and the cell it shows. */
std::vector<Slot> slots(const Tilemap *tm)
{
    const TileRenderer *r = tm->renderer;
    const float TW = r->sheet->tile_dw, TH = r->sheet->tile_dh;
    std::vector<Slot> out;
    for (uint32_t i = 0; i < r->quad_count; i++) {
        const PlainQuad &q = r->quads[i];
        // Undoes the + 1 of the numbering: on a map 40 wide, tile 42 gives n = 41, which is column
        // 1, row 1.
        const int32_t n = tileOf(q) - 1;
        // The vertices leave out the camera's sub-tile offset, so they fall on whole slots: with
        // TW = 32 * 0.0025 = 0.08, x = -0.84 is slot 0.16 / 0.08 = 2. Vertex 0 is the top left
        // corner, vertex 2 the bottom right.
        out.push_back(Slot{(int32_t)std::lround((q.v[0].x + 1) / TW), (int32_t)std::lround((1 - q.v[0].y) / TH),
                           n % tm->width, n / tm->width});
        EXPECT_NEAR(q.v[2].x - q.v[0].x, TW, 1e-5);
        EXPECT_NEAR(q.v[0].y - q.v[2].y, TH, 1e-5);
    }
    return out;
}

} // namespace

TEST(TilemapOrthogonal, VisibleWindowOfAn800x480Screen)
{
    Tilemap *tm = numbered(40, 30);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->renderer->vis_cols, 27);
    EXPECT_EQ(tm->renderer->vis_rows, 17);
    const std::vector<Slot> s = slots(tm);
    ASSERT_EQ(s.size(), 27u * 17u);
    for (const Slot &q : s) {
        EXPECT_EQ(q.c, q.k);
        EXPECT_EQ(q.r, q.m);
    }
    EXPECT_EQ(s.front().c, 0);
    EXPECT_EQ(s.back().c, 26);
    EXPECT_EQ(s.back().r, 16);
    tv_tilemap_free(tm);

    /* A map smaller than the window: only its own cells. */
    tm = numbered(3, 2);
    EXPECT_EQ(slots(tm).size(), 6u);
    tv_tilemap_free(tm);
}

TEST(TilemapOrthogonal, CameraMovesAndRebuilds)
{
    Tilemap *tm = numbered(40, 30);
    const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
    struct Case {
        int32_t x, y;
        int32_t col, row; /* the map cell in slot (0, 0) */
        int32_t dx, dy;   /* sub-tile offset in pixels */
    } cases[] = {
        {0, 0, 0, 0, 0, 0},  {40, 0, 1, 0, 8, 0},    {50, 0, 1, 0, 18, 0}, {64, 0, 2, 0, 0, 0},
        {-10, 0, -1, 0, 22, 0}, {0, 40, 0, 1, 0, 8}, {33, -1, 1, -1, 1, 31},
    };
    // The first column is the camera position divided by 32 and rounded down, so the offset stays
    // between 0 and 31: -10 = -1 * 32 + 22, and y = -1 gives row -1 with offset 31.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.x << ", " << c.y);
        tv_tilemap_camera_move(tm, c.x, c.y);
        // A camera moved right shifts the picture left, hence the minus; one moved down shifts it
        // up, which is positive because y grows upwards in the -1 to 1 range.
        EXPECT_FLOAT_EQ(tm->renderer->sub_x, -(float)c.dx * sx);
        EXPECT_FLOAT_EQ(tm->renderer->sub_y, (float)c.dy * sy);
        const std::vector<Slot> s = slots(tm);
        ASSERT_FALSE(s.empty());
        // Cells outside the map have no quad, so with first column -1 the list starts at slot 1
        // and only existing cells are compared.
        for (const Slot &q : s) {
            EXPECT_EQ(q.c, c.col + q.k);
            EXPECT_EQ(q.r, c.row + q.m);
        }
    }
    /* Camera (-10, 0): map column 0 fills slot 1, which the offset puts at window x 32 - 22 = 10. */
    tv_tilemap_camera_move(tm, -10, 0);
    EXPECT_EQ(slots(tm).front().k, 1);
    EXPECT_FLOAT_EQ(tm->renderer->quads[0].v[0].x + tm->renderer->sub_x, 10 * sx - 1);
    tv_tilemap_free(tm);
}

TEST(TilemapOrthogonal, ValuesShowOnlyAfterRecalcOrACrossing)
{
    Tilemap *tm = numbered(40, 30);
    tv_tilemap_camera_move(tm, 40, 0);
    tm->data[1] = 4000; /* cell (1, 0), in slot (0, 0) */
    tv_tilemap_camera_move(tm, 50, 0);
    EXPECT_EQ(tileOf(tm->renderer->quads[0]), 2); /* the old value */
    tv_tilemap_recalc(tm);
    EXPECT_EQ(tileOf(tm->renderer->quads[0]), 4000);
    tm->data[2] = 4001; /* cell (2, 0) */
    // 63 = 32 + 31 is the last position with column 1 in slot 0; 64 crosses into column 2, which
    // rebuilds the quads and makes cell (2, 0) the first.
    tv_tilemap_camera_move(tm, 63, 0);
    EXPECT_NE(tileOf(tm->renderer->quads[0]), 4001);
    tv_tilemap_camera_move(tm, 64, 0);
    EXPECT_EQ(tileOf(tm->renderer->quads[0]), 4001);
    tv_tilemap_free(tm);
}

TEST(TilemapOrthogonal, MaskDivisorAndShortSheets)
{
    Tilesheet *small = tv_render_tilesheet_new(2, 1, 32, 32, TEX_RGBA8888);
    struct Case {
        uint32_t divisor, mask;
        Tilesheet *sheet;
        uint32_t value;
        int32_t tile; /* -1: not drawn */
    } cases[] = {
        {4095, 4095, bigSheet(), 0, -1},        {4095, 4095, bigSheet(), 4095, -1},
        {4095, 4095, bigSheet(), 8192, -1},     {4095, 4095, bigSheet(), 4096 + 5, 5},
        {4095, 4095, bigSheet(), 0xFFFF0007, 7}, {0, 4095, bigSheet(), 0, 0},
        {3, 0xFF, bigSheet(), 0x106, -1},       {3, 0xFF, bigSheet(), 0x107, 7},
        {0, 0xFFFFFFFF, small, 1, 1},           {0, 0xFFFFFFFF, small, 2, -1},
        {0, 0xFFFFFFFF, small, 0xFFFFFFFF, -1},
    };
    // The value is masked first; a result that the divisor divides evenly is hidden, and a tile
    // number past the end of the sheet gives no quad either. 0x106 under mask 0xFF is 6, a
    // multiple of 3 and not drawn, while 0x107 is 7 and drawn. The small sheet has only tiles 0
    // and 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " divisor " << c.divisor);
        Tilemap *tm = tv_tilemap_new(c.divisor, c.sheet, c.mask, 1, 1);
        tm->data[0] = c.value;
        tv_tilemap_recalc(tm);
        ASSERT_EQ(tm->renderer->quad_count, c.tile < 0 ? 0u : 1u);
        if (c.tile >= 0 && c.sheet == bigSheet()) {
            EXPECT_EQ(tileOf(tm->renderer->quads[0]), c.tile);
        }
        tv_tilemap_free(tm);
    }
    tv_render_tilesheet_free(small);
}

TEST(TilemapLoad, ImagePixelsBecomeValues)
{
    const std::string path = test_engine_home() + "/values.png";
    test_write_png(path, 2, 1, [](int x, int) { return x ? 0xFF10'00FFu : 0x7856'3412u; });
    Tilemap *tm = tv_tilemap_load(path.c_str(), 0, bigSheet(), 0xFFFF);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->width, 2);
    EXPECT_EQ(tm->height, 1);
    // Each 8-bit channel gives its upper four bits: 0x78, 0x56, 0x34 and 0x12 become 7, 5, 3 and
    // 1.
    EXPECT_EQ(tm->data[0], 0x7531u);
    EXPECT_EQ(tm->data[1], 0xF10Fu);
    EXPECT_EQ(tm->renderer->quad_count, 0u); /* both past the sheet's 4096 tiles */
    tv_tilemap_free(tm);
    tm = tv_tilemap_isom_load(path.c_str(), 0, bigSheet(), 0xFFF, 16);
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->renderer->isometric, 1);
    tv_tilemap_free(tm);
    EXPECT_EQ(tv_tilemap_load("missing.png", 0, bigSheet(), 0xFFF), nullptr);
    EXPECT_EQ(tv_tilemap_load(path.c_str(), 0, nullptr, 0xFFF), nullptr);
}

TEST(TilemapCoordinates, Conversions)
{
    Tilemap *tm = tv_tilemap_new(0, bigSheet(), 0xFFF, 4, 4);
    int32_t a = 0, b = 0;
    tv_tilemap_screen_to_iso(tm, 100, 40, &a, &b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 1);
    // On the way back x is the middle of the cell, 3 * 32 + 16 = 112, but y is its top edge, 1 *
    // 32 = 32, so the two conversions are not exact inverses.
    tv_tilemap_iso_to_screen(tm, 3, 1, &a, &b);
    EXPECT_EQ(a, 112);
    EXPECT_EQ(b, 32);
    tv_tilemap_screen_to_iso(tm, -1, 0, &a, nullptr); /* unsigned division */
    EXPECT_EQ(a, (int32_t)(0xFFFFFFFFu / 32));
    tv_tilemap_free(tm);

    tm = tv_tilemap_isom_new(0, bigSheet(), 0xFFF, 4, 4, 16);
    int32_t px = 0, py = 0;
    // An isometric map must agree with the shared helpers when they get the tile width 32 and the
    // row height 16, not the tile height of 32.
    tv_tilemap_iso_to_screen(tm, 3, 1, &a, &b);
    tpw_util_iso_to_screen(3, 1, 32, 16, &px, &py);
    EXPECT_EQ(a, px);
    EXPECT_EQ(b, py);
    tv_tilemap_screen_to_iso(tm, 100, 40, &a, &b);
    tpw_util_screen_to_iso(100, 40, 32, 16, &px, &py);
    EXPECT_EQ(a, px);
    EXPECT_EQ(b, py);
    tv_tilemap_free(tm);
}

TEST(TilemapIsometric, WindowAndFirstCell)
{
    /* One 64 x 32 tile, opaque in its lower 24 rows. */
    const std::string path = test_engine_home() + "/iso.png";
    test_write_png(path, 64, 32, [](int, int y) { return y >= 8 ? 0xFF00FF00u : 0u; });
    Tilesheet *ts = tv_render_tilesheet_isom_load(path.c_str(), 64, 32, TEX_RGBA8888);
    ASSERT_NE(ts, nullptr);
    Tilemap *tm = tv_tilemap_isom_new(0, ts, 0xFF, 3, 3, 16);
    ASSERT_NE(tm, nullptr);
    // With integer division this is 12 + 4 = 16 columns, and below 2 * (2 + 30) + 3 = 67 rows.
    EXPECT_EQ(tm->renderer->vis_cols, 800 / 64 + 4);
    EXPECT_EQ(tm->renderer->vis_rows, 2 * (32 / 16 + 480 / 16) + 3);
    /* Camera (0, 0): cell (0, 0) is the first quad, half a tile left of the
     * window's edge, standing on y = 16 and as tall as its visible 24 rows. */
    const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
    ASSERT_EQ(tm->renderer->quad_count, 9u);
    const PlainQuad &q = tm->renderer->quads[0];
    EXPECT_FLOAT_EQ(q.v[0].x, -32 * sx - 1);
    EXPECT_FLOAT_EQ(q.v[2].x, 32 * sx - 1);
    EXPECT_FLOAT_EQ(q.v[2].y, 1 - 16 * sy);
    EXPECT_FLOAT_EQ(q.v[0].y, 1 - 16 * sy + 24 * sy);
    uint32_t total = 0;
    for (uint32_t n : tm->renderer->row_tiles)
        total += n;
    EXPECT_EQ(total, 9u);
    tv_tilemap_free(tm);
    /* Row height 0: an orthogonal map. */
    tm = tv_tilemap_isom_new(0, ts, 0xFF, 3, 3, 0);
    EXPECT_EQ(tm->renderer->isometric, 0);
    tv_tilemap_free(tm);
    tv_render_tilesheet_free(ts);
}

TEST(TilemapSprites, AttachAndDelete)
{
    Tilemap *tm = tv_tilemap_new(0, bigSheet(), 0xFFF, 4, 4);
    Sprite *s[4];
    for (Sprite *&p : s)
        p = tv_sprite_new(bigSheet());
    EXPECT_EQ(tv_tilemap_sprite_add(tm, s[0]), 0);
    EXPECT_EQ(tv_tilemap_sprite_add(tm, s[1]), 1);
    EXPECT_EQ(tv_tilemap_sprite_add(tm, s[2]), 2);
    EXPECT_EQ(tv_tilemap_sprite_add(tm, nullptr), -1);
    EXPECT_EQ(tv_tilemap_sprite_add(nullptr, s[3]), -1);
    EXPECT_EQ(tv_tilemap_sprite_delete(tm, s[3]), -1);
    // Removal moves the last sprite into the gap: sprites 0, 1, 2 become 2, 1, so an index
    // returned by an earlier add can go stale.
    EXPECT_EQ(tv_tilemap_sprite_delete(tm, s[0]), 0);
    EXPECT_EQ(tm->renderer->sprites[0], s[2]);
    EXPECT_EQ(tv_tilemap_sprite_delete(tm, s[2]), 0);
    EXPECT_EQ(tv_tilemap_sprite_delete(tm, s[1]), 0);
    EXPECT_EQ(tv_tilemap_sprite_delete(tm, s[1]), -1);
    /* Many sprites: the array grows. */
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(tv_tilemap_sprite_add(tm, s[i % 4]), i);
    // The map borrows its sprites, here the same four attached 25 times each, so they are still
    // there to be freed one by one afterwards.
    tv_tilemap_free(tm);
    for (Sprite *p : s)
        tv_sprite_free(p);
}

TEST(TilemapCamera, FarOutsideTheMapDrawsNothing)
{
    const std::string path = test_engine_home() + "/far.png";
    test_write_png(path, 64, 32, [](int, int) { return 0xFFFFFFFFu; });
    Tilesheet *iso = tv_render_tilesheet_isom_load(path.c_str(), 64, 32, TEX_RGBA8888);
    Sprite *sp = tv_sprite_new(iso);
    // INT32_MAX plus a window width, or INT32_MIN negated, does not fit in 32 bits, so these
    // cameras catch arithmetic that wraps round and lands back on the map.
    const int32_t cams[][2] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX},
                               {INT32_MAX, INT32_MIN}, {-100000, 0},           {0, 1 << 30},
                               {-5000, -5000}};
    for (int kind = 0; kind < 2; kind++) {
        Tilemap *tm = kind ? tv_tilemap_isom_new(0, iso, 0xFF, 40, 30, 16) : numbered(40, 30);
        ASSERT_NE(tm, nullptr);
        tv_tilemap_sprite_add(tm, sp);
        for (const auto &c : cams) {
            SCOPED_TRACE(testing::Message() << (kind ? "isometric" : "orthogonal") << " camera " << c[0] << ", "
                                            << c[1]);
            tv_tilemap_camera_move(tm, c[0], c[1]);
            EXPECT_EQ(tm->renderer->quad_count, 0u);
            tv_tilemap_draw(tm);
        }
        // Coming back to the origin shows that the extreme positions leave nothing behind that
        // stops later drawing.
        tv_tilemap_camera_move(tm, 0, 0);
        EXPECT_GT(tm->renderer->quad_count, 0u);
        tv_tilemap_free(tm);
    }
    tv_sprite_free(sp);
    tv_render_tilesheet_free(iso);
}

TEST(TilemapLife, RefusedAndNull)
{
    Tilesheet *zero = tv_render_tilesheet_new(1, 1, 0, 32, TEX_RGBA8888);
    EXPECT_EQ(tv_tilemap_new(0, nullptr, 0xFFF, 4, 4), nullptr);
    EXPECT_EQ(tv_tilemap_new(0, zero, 0xFFF, 4, 4), nullptr);
    EXPECT_EQ(tv_tilemap_new(0, bigSheet(), 0xFFF, -1, 4), nullptr);
    EXPECT_EQ(tv_tilemap_isom_new(0, bigSheet(), 0xFFF, 4, 4, -16), nullptr);
    tv_render_tilesheet_free(zero);
    // Negative sizes are refused, but 0 x 0 gives a real map without quads, which can be drawn and
    // freed like another.
    Tilemap *empty = tv_tilemap_new(0, bigSheet(), 0xFFF, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->renderer->quad_count, 0u);
    tv_tilemap_draw(empty);
    tv_tilemap_free(empty);
    tv_tilemap_recalc(nullptr);
    tv_tilemap_camera_move(nullptr, 1, 1);
    tv_tilemap_draw(nullptr);
    tv_tilemap_screen_to_iso(nullptr, 1, 1, nullptr, nullptr);
    tv_tilemap_iso_to_screen(nullptr, 1, 1, nullptr, nullptr);
    EXPECT_EQ(tv_tilemap_sprite_delete(nullptr, nullptr), -1);
    EXPECT_EQ(tv_tilemap_free(nullptr), 0);
}
