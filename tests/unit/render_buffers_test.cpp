// Render state and primitive buffers without a window: the tint round trip,
// the fade state table, the vertex writers (placement, rotation, texture
// coordinates, resizing), pixel read-back and circle outlines. OpenGL calls
// without a context do nothing; gl_render_test checks what reaches the screen.
#include "../helpers/test_engine.h"
#include "primitives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        dir = test_engine_home();
        ASSERT_NE(test_engine(), nullptr);
        renderInit();
    }
    std::string dir;
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* Pretends a window of w x h pixels is open. */
void window(int w, int h)
{
    tv_engine->video.width = w;
    tv_engine->video.height = h;
    tv_engine->video.sx = 2.0f / (float)w;
    tv_engine->video.sy = 2.0f / (float)h;
}

} // namespace

TEST(RenderState, TintRoundTripsEveryByte)
{
    for (int i = 0; i < 256; i++) {
        const uint8_t r = (uint8_t)i, g = (uint8_t)(255 - i), b = (uint8_t)(i * 7), a = (uint8_t)(i ^ 0x5a);
        tv_render_tint(r, g, b, a);
        uint8_t out[4] = {0, 0, 0, 0};
        tv_render_tint_get(&out[0], &out[1], &out[2], &out[3]);
        ASSERT_EQ(out[0], r);
        ASSERT_EQ(out[1], g);
        ASSERT_EQ(out[2], b);
        ASSERT_EQ(out[3], a);
    }
    tv_render_tint_get(nullptr, nullptr, nullptr, nullptr);
    tv_render_tint(255, 255, 255, 255);
}

TEST(RenderState, FadeFollowsItsStateTable)
{
    VideoState &v = tv_engine->video;
    /* Time passes by moving the fade's start back; durations are long so the
     * real milliseconds between two lines do not matter. */
    auto pass = [&](int32_t ms) {
        v.fade_start -= ms;
        renderFadeDraw();
    };
    const float slack = 0.02f;

    ASSERT_EQ(tv_render_fade_status(), FADE_IDLE);
    tv_render_fade_out(10000); /* nothing to fade out */
    EXPECT_EQ(tv_render_fade_status(), FADE_IDLE);
    EXPECT_EQ(v.fade_direction, 0.0f);

    tv_render_fade_in(10000, 0, 0, 255);
    EXPECT_EQ(tv_render_fade_status(), FADE_IN);
    pass(2500);
    EXPECT_NEAR(v.fade_alpha, 0.25f, slack);
    int32_t start = v.fade_start;
    tv_render_fade_in(10000, 255, 0, 0); /* already fading in: not restarted */
    EXPECT_EQ(v.fade_start, start);
    EXPECT_EQ(v.fade_r, 0.0f);
    pass(3000);
    EXPECT_NEAR(v.fade_alpha, 0.55f, slack);

    tv_render_fade_out(10000); /* continues from the opacity reached */
    EXPECT_EQ(tv_render_fade_status(), FADE_OUT);
    renderFadeDraw();
    EXPECT_NEAR(v.fade_alpha, 0.55f, slack);
    pass(3000);
    EXPECT_NEAR(v.fade_alpha, 0.25f, slack);
    tv_render_fade_out(10000); /* already fading out */
    EXPECT_EQ(tv_render_fade_status(), FADE_OUT);

    tv_render_fade_in(10000, 0, 0, 255); /* restarts from clear */
    EXPECT_EQ(tv_render_fade_status(), FADE_IN);
    renderFadeDraw();
    EXPECT_NEAR(v.fade_alpha, 0.0f, slack);
    pass(10000);
    EXPECT_EQ(tv_render_fade_status(), FADE_COVERED);
    EXPECT_EQ(v.fade_alpha, 1.0f);
    EXPECT_EQ(v.fade_direction, 0.0f);
    pass(5000); /* held */
    EXPECT_EQ(v.fade_alpha, 1.0f);
    tv_render_fade_in(10000, 0, 0, 0); /* already covered */
    EXPECT_EQ(tv_render_fade_status(), FADE_COVERED);

    tv_render_fade_out(10000);
    EXPECT_EQ(tv_render_fade_status(), FADE_OUT);
    pass(20000);
    EXPECT_EQ(tv_render_fade_status(), FADE_IDLE);
    EXPECT_EQ(v.fade_alpha, 0.0f);
    EXPECT_EQ(v.fade_direction, 0.0f);

    /* Duration 0 ends with the next frame, whatever the clock says. */
    tv_render_fade_in(0, 1, 2, 3);
    renderFadeDraw();
    EXPECT_EQ(tv_render_fade_status(), FADE_COVERED);
    EXPECT_EQ(v.fade_alpha, 1.0f);
    tv_render_fade_out(0);
    renderFadeDraw();
    EXPECT_EQ(tv_render_fade_status(), FADE_IDLE);
    EXPECT_EQ(v.fade_alpha, 0.0f);
}

TEST(RenderState, OffsetIsStoredAsTheAppliedTranslation)
{
    tv_render_offset(10, 20);
    EXPECT_EQ(tv_engine->video.offset_x, -10);
    EXPECT_EQ(tv_engine->video.offset_y, 20);
    tv_render_offset(0, 0);
}

namespace {

struct V2 {
    float x, y;
};

V2 pos(const PlainQuad &q, int i) { return V2{q.v[i].x, q.v[i].y}; }

} // namespace

TEST(TileBuffer, WritersPlaceAndTextureQuads)
{
    window(1024, 512); /* sx, sy and every value below are exact binary fractions */
    Tilesheet *ts = tv_render_tilesheet_new(4, 4, 32, 32, TEX_RGBA8888);
    TileBuffer *b = tv_render_tile_new(3, ts);
    ASSERT_NE(b, nullptr);
    for (uint32_t i = 0; i < 3; i++)
        for (int k = 0; k < 6; k++)
            ASSERT_TRUE(b->quads[i].v[k].x == 0 && b->quads[i].v[k].y == 0 && b->quads[i].v[k].u == 0);

    tv_render_tile_init(b, 0, 5, 64, 32);
    const PlainQuad &q = b->quads[0];
    const float L = -0.875f, R = -0.8125f, T = 0.875f, B = 0.75f;
    const float want[6][4] = {{L, T, 0.25f, 0.25f}, {R, T, 0.5f, 0.25f}, {R, B, 0.5f, 0.5f},
                              {R, B, 0.5f, 0.5f},   {L, B, 0.25f, 0.5f}, {L, T, 0.25f, 0.25f}};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(q.v[k].x, want[k][0]) << k;
        EXPECT_EQ(q.v[k].y, want[k][1]) << k;
        EXPECT_EQ(q.v[k].u, want[k][2]) << k;
        EXPECT_EQ(q.v[k].v, want[k][3]) << k;
    }

    /* Tile numbers outside the sheet change nothing. */
    for (int32_t bad : {16, -1, 1000}) {
        tv_render_tile_set(b, 0, bad);
        EXPECT_EQ(q.v[0].u, 0.25f);
        EXPECT_EQ(q.v[2].v, 0.5f);
    }

    /* Resizing keeps the top-left corner and the texture coordinates. */
    tv_render_tile_size_set(b, 0, 64, 16);
    EXPECT_EQ(pos(q, 0).x, L);
    EXPECT_EQ(pos(q, 1).x, L + 0.125f);
    EXPECT_EQ(pos(q, 2).y, T - 0.0625f);
    EXPECT_EQ(pos(q, 4).x, L);
    EXPECT_EQ(pos(q, 5).y, T);
    EXPECT_EQ(q.v[2].u, 0.5f);
    tv_render_tile_move(b, 0, 64, 32); /* back to the tile size */
    EXPECT_EQ(pos(q, 2).x, R);
    EXPECT_EQ(pos(q, 2).y, B);

    /* A pixel rectangle of the texture, and the quad sized to it. */
    tv_render_tile_tilesheet_coord_set(b, 0, 16, 32, 48, 8);
    const float want2[6][4] = {
        {L, T, 0.125f, 0.25f}, {L + 0.09375f, T, 0.5f, 0.25f}, {L + 0.09375f, T - 0.03125f, 0.5f, 0.3125f},
        {L + 0.09375f, T - 0.03125f, 0.5f, 0.3125f}, {L, T - 0.03125f, 0.125f, 0.3125f}, {L, T, 0.125f, 0.25f}};
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(q.v[k].x, want2[k][0]) << k;
        EXPECT_EQ(q.v[k].y, want2[k][1]) << k;
        EXPECT_EQ(q.v[k].u, want2[k][2]) << k;
        EXPECT_EQ(q.v[k].v, want2[k][3]) << k;
    }

    tv_render_tile_clear(b, 0);
    for (int k = 0; k < 6; k++)
        EXPECT_TRUE(q.v[k].x == 0 && q.v[k].y == 0 && q.v[k].u == 0 && q.v[k].v == 0);

    /* Indexes at the capacity and null buffers are ignored (ASan watches). */
    tv_render_tile_init(b, 3, 1, 0, 0);
    tv_render_tile_size_set(b, 3, 1, 1);
    tv_render_tile_tilesheet_coord_set(b, 3, 0, 0, 1, 1);
    tv_render_tile_clear(b, UINT32_MAX);
    tv_render_tile_init(nullptr, 0, 1, 0, 0);
    tv_render_tile_tilesheet(nullptr, ts);
    EXPECT_EQ(tv_render_tile_free(b), nullptr);
    EXPECT_EQ(tv_render_tile_free(nullptr), nullptr);

    /* A zero-capacity buffer exists and holds nothing. */
    b = tv_render_tile_new(0, ts);
    ASSERT_NE(b, nullptr);
    tv_render_tile_init(b, 0, 0, 0, 0);
    tv_render_tile_free(b);
    tv_render_tilesheet_free(ts);
}

TEST(TileBuffer, RotationTurnsCornersCounterClockwise)
{
    window(1024, 512);
    Tilesheet *ts = tv_render_tilesheet_new(1, 1, 32, 32, TEX_RGBA8888);
    PlainQuad flat{}, turned{};
    renderTilePlace(&flat, ts, 0, 100, 60);
    /* Which unrotated vertex each rotated vertex lands on (TL TR BR BR BL TL). */
    struct Case {
        int32_t angle;
        int at[6];
    } cases[] = {
        {900, {4, 0, 1, 1, 2, 4}},  {1800, {2, 4, 0, 0, 1, 2}}, {2700, {1, 2, 4, 4, 0, 1}},
        {-900, {1, 2, 4, 4, 0, 1}}, {3600, {0, 1, 2, 2, 4, 0}},
    };
    for (const Case &c : cases)
        for (int k = 0; k < 6; k++) {
            renderTilePlace(&turned, ts, c.angle, 100, 60);
            EXPECT_NEAR(turned.v[k].x, flat.v[c.at[k]].x, 1e-5) << c.angle << " vertex " << k;
            EXPECT_NEAR(turned.v[k].y, flat.v[c.at[k]].y, 1e-5) << c.angle << " vertex " << k;
        }
    /* 45 degrees: the top-left corner moves to the middle of the left side,
     * half a diagonal out from the centre. */
    renderTilePlace(&turned, ts, 450, 100, 60);
    const float cx = (116 * 2.0f / 1024) - 1, cy = 1 - 76 * 2.0f / 512;
    EXPECT_NEAR(turned.v[0].x, cx - 16 * 1.41421356f * 2.0f / 1024, 1e-4);
    EXPECT_NEAR(turned.v[0].y, cy, 1e-4);
    tv_render_tilesheet_free(ts);
}

TEST(TileBuffer, AnglesFromTheWholeRangeTurnLikeTheirReduction)
{
    window(1024, 512);
    Tilesheet *ts = tv_render_tilesheet_new(1, 1, 32, 16, TEX_RGBA8888);
    /* Angles whose cosine (the sine of 900 - a) used to overflow, and others turned from 0-3599. */
    const int32_t angles[] = {INT32_MIN, INT32_MIN + 100, INT32_MIN + 900, INT32_MIN + 901, INT32_MAX,
                              INT32_MAX - 899, -7201, 7200 + 450, -2147480000};
    for (int32_t a : angles) {
        const int32_t reduced = (int32_t)(((int64_t)a % 3600 + 3600) % 3600);
        ASSERT_NE(reduced, 0) << a; /* angle 0 takes the unrotated path */
        PlainQuad turned{}, plain{};
        renderTilePlace(&turned, ts, a, 100, 60);
        renderTilePlace(&plain, ts, reduced, 100, 60);
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(turned.v[k].x, plain.v[k].x) << a << " vertex " << k;
            EXPECT_EQ(turned.v[k].y, plain.v[k].y) << a << " vertex " << k;
        }
    }
    tv_render_tilesheet_free(ts);
}

TEST(RectBuffer, ReadBackIsExactWhenTheFactorsArePowersOfTwo)
{
    window(1024, 512);
    RectBuffer *b = tv_render_rect_new(2);
    for (int32_t x = 0; x <= 1024; x++) {
        const int32_t y = x / 2;
        tv_render_rect_move(b, 1, x, y, 1024 - x, 512 - y);
        int32_t x1, y1, x2, y2;
        tv_render_rect_get(b, 1, &x1, &y1, &x2, &y2);
        ASSERT_EQ(x1, x);
        ASSERT_EQ(y1, y);
        ASSERT_EQ(x2, 1024 - x);
        ASSERT_EQ(y2, 512 - y);
    }
    /* In an 800-pixel window some columns come back one low, x = 1 among them. */
    window(800, 600);
    int32_t low = 0;
    for (int32_t x = 0; x <= 800; x++) {
        tv_render_rect_move(b, 0, x, 0, 0, 0);
        int32_t got = -7;
        tv_render_rect_get(b, 0, &got, nullptr, nullptr, nullptr);
        ASSERT_TRUE(got == x || got == x - 1) << x;
        low += got != x;
        if (x == 1) {
            EXPECT_EQ(got, 0);
        }
    }
    EXPECT_GT(low, 50);
    EXPECT_LT(low, 200);

    /* Past the capacity nothing is written or read. */
    int32_t keep = 99;
    tv_render_rect_move(b, 2, 1, 1, 2, 2);
    tv_render_rect_get(b, 2, &keep, &keep, &keep, &keep);
    tv_render_rect_get(nullptr, 0, &keep, &keep, &keep, &keep);
    EXPECT_EQ(keep, 99);
    EXPECT_EQ(tv_render_rect_free(b), 0);
    EXPECT_EQ(tv_render_rect_free(nullptr), 0);
}

TEST(LineBuffer, CircleOutline)
{
    window(1024, 512);
    LineBuffer *c = tv_render_circle_new(8, 1);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->capacity, 9u);
    tv_render_circle_move(c, 100, 100, 50);
    struct Line {
        int32_t x1, y1, x2, y2;
    } lines[9];
    for (uint32_t i = 0; i < 9; i++)
        tv_render_line_get(c, i, &lines[i].x1, &lines[i].y1, &lines[i].x2, &lines[i].y2);
    /* Step 450: from (150, 100) clockwise on screen, y growing downwards. */
    EXPECT_EQ(lines[0].x1, 150);
    EXPECT_EQ(lines[0].y1, 100);
    EXPECT_EQ(lines[0].x2, 135);
    EXPECT_EQ(lines[0].y2, 135);
    EXPECT_EQ(lines[2].x1, 100);
    EXPECT_EQ(lines[2].y1, 150);
    EXPECT_EQ(lines[4].x1, 50);
    EXPECT_EQ(lines[4].y1, 100);
    EXPECT_EQ(lines[6].x1, 100);
    EXPECT_EQ(lines[6].y1, 50);
    for (int i = 0; i < 8; i++) { /* a closed outline */
        EXPECT_EQ(lines[i].x2, lines[i + 1].x1) << i;
        EXPECT_EQ(lines[i].y2, lines[i + 1].y1) << i;
    }
    EXPECT_EQ(memcmp(&lines[8], &lines[0], sizeof(Line)), 0); /* the ninth repeats the first */
    tv_render_circle_free(c);

    /* No segments: nothing to divide by; more than 3600: the step is 0 and the
     * walk still ends at the capacity. */
    for (uint32_t segments : {0u, 5000u}) {
        c = tv_render_circle_new(segments, 1);
        ASSERT_NE(c, nullptr);
        tv_render_circle_move(c, 10, 10, 5);
        tv_render_circle_free(c);
    }
    EXPECT_EQ(tv_render_circle_new(UINT32_MAX, 1), nullptr);

    /* Plain lines: written and read back; past the capacity ignored. */
    LineBuffer *l = tv_render_line_new(1, 3);
    tv_render_line_move(l, 0, 5, 6, 700, 400);
    tv_render_line_move(l, 1, 1, 1, 1, 1);
    int32_t v[4] = {0, 0, 0, 0};
    tv_render_line_get(l, 0, &v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(v[0], 5);
    EXPECT_EQ(v[1], 6);
    EXPECT_EQ(v[2], 700);
    EXPECT_EQ(v[3], 400);
    EXPECT_EQ(tv_render_line_free(l), nullptr);

    PointBuffer *p = tv_render_point_new(1, 2);
    tv_render_point_move(p, 0, 512, 256);
    tv_render_point_move(p, 1, 0, 0);
    EXPECT_EQ(p->v[0], 0.0f);
    EXPECT_EQ(p->v[1], 0.0f);
    tv_render_point_free(p);
    tv_render_point_free(nullptr);
}

TEST(QuadWriters, ExplicitEdgesAndColours)
{
    PlainQuad q;
    renderQuadSet(&q, -1, -0.5f, 0.5f, 1, 0.1f, 0.2f, 0.3f, 0.4f);
    const float want[6][4] = {{-1, 1, 0.1f, 0.2f},       {0.5f, 1, 0.3f, 0.2f},  {0.5f, -0.5f, 0.3f, 0.4f},
                              {0.5f, -0.5f, 0.3f, 0.4f}, {-1, -0.5f, 0.1f, 0.4f}, {-1, 1, 0.1f, 0.2f}};
    ColorQuad cq;
    renderColorQuadSet(&cq, 1, 2, 3, 4, -1, -0.5f, 0.5f, 1, 0.1f, 0.2f, 0.3f, 0.4f);
    for (int k = 0; k < 6; k++) {
        EXPECT_EQ(q.v[k].x, want[k][0]) << k;
        EXPECT_EQ(q.v[k].y, want[k][1]) << k;
        EXPECT_EQ(q.v[k].u, want[k][2]) << k;
        EXPECT_EQ(q.v[k].v, want[k][3]) << k;
        EXPECT_EQ(cq.v[k].x, want[k][0]) << k;
        EXPECT_EQ(cq.v[k].v, want[k][3]) << k;
        EXPECT_TRUE(cq.v[k].r == 1 && cq.v[k].g == 2 && cq.v[k].b == 3 && cq.v[k].a == 4) << k;
    }
    EXPECT_EQ(sizeof(PlainQuad), 96u);
    EXPECT_EQ(sizeof(ColorQuad), 120u);
}
