// Tile maps and sprites on screen: the engine opens a real 640 x 480 window
// (Mesa's software OpenGL under Xvfb), draws, and reads the back buffer
// before any swap. An orthogonal map at two camera positions, a sprite
// stepping through its frames, and an isometric map whose attached sprite
// is drawn between the rows in front of and behind it.
#include "../helpers/test_engine.h"
#include "../helpers/test_files.h"
#include "sprite.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_dir;

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        g_dir = test_engine_home();
        unsetenv("FORCE_32BPP");
        ASSERT_NE(test_engine_window(), nullptr);
    }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* 0xRRGGBB of window pixel (x, y), y counted from the top. */
uint32_t pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

void frame()
{
    tv_render_blend_disable();
    tv_render_offset(0, 0);
    tv_render_tint(255, 255, 255, 255);
    tv_render_clearcolor_set(0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_begin();
}

/* Opaque RGBA (0xAABBGGRR) of a 0xRRGGBB colour. */
uint32_t rgba(uint32_t rgb) { return 0xFF000000u | (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

/* A sheet of solid tiles of w x h in a row, one colour each. */
Tilesheet *coloured(const std::string &name, int w, int h, const std::vector<uint32_t> &colours)
{
    const std::string path = g_dir + "/" + name;
    test_write_png(path, w * (int)colours.size(), h, [&](int x, int) { return rgba(colours[x / w]); });
    return tv_render_tilesheet_load(path.c_str(), w, h, TEX_RGBA8888);
}

const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

} // namespace

TEST(GlTilemap, OrthogonalMapAtTwoCameras)
{
    Tilesheet *ts = coloured("ortho.png", 32, 32, kColours);
    ASSERT_NE(ts, nullptr);
    const int W = 8, H = 6;
    Tilemap *tm = tv_tilemap_new(0, ts, 0xFF, W, H);
    for (int r = 0; r < H; r++)
        for (int c = 0; c < W; c++)
            tm->data[r * W + c] = (uint32_t)((c + r) % 4);
    tv_tilemap_recalc(tm);
    /* The colour world pixel (x, y) should show, black off the map. */
    auto world = [&](int x, int y) -> uint32_t {
        if (x < 0 || y < 0 || x >= W * 32 || y >= H * 32)
            return 0;
        return kColours[(x / 32 + y / 32) % 4];
    };
    const int cams[][2] = {{0, 0}, {40, 8}, {-70, -50}};
    for (const auto &cam : cams) {
        SCOPED_TRACE(testing::Message() << "camera " << cam[0] << ", " << cam[1]);
        frame();
        tv_render_offset(5, 7); /* the map ignores it and puts it back */
        tv_tilemap_camera_move(tm, cam[0], cam[1]);
        tv_tilemap_draw(tm);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_FLOAT_EQ(m[12], -5 * tv_engine->video.sx);
        EXPECT_FLOAT_EQ(m[13], 7 * tv_engine->video.sy);
        tv_render_end();
        int wrong = 0;
        /* Every window pixel 2 pixels inside a tile's edge. */
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3) {
                const int wx = x + cam[0], wy = y + cam[1];
                const int ix = ((wx % 32) + 32) % 32, iy = ((wy % 32) + 32) % 32;
                if (ix < 2 || ix > 29 || iy < 2 || iy > 29)
                    continue;
                if (pixel(x, y) != world(wx, wy) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << pixel(x, y) << " not "
                                  << world(wx, wy);
            }
        EXPECT_EQ(wrong, 0);
    }

    /* An attached sprite stands at its world position under the camera. */
    Tilesheet *dot = coloured("dot.png", 8, 8, {0xFF00FF});
    Sprite *s = tv_sprite_new(dot);
    tv_sprite_move(s, 100, 50);
    tv_tilemap_sprite_add(tm, s);
    frame();
    tv_tilemap_camera_move(tm, 40, 8);
    tv_tilemap_draw(tm);
    tv_render_end();
    EXPECT_EQ(pixel(61, 43), 0xFF00FFu);
    EXPECT_EQ(pixel(66, 48), 0xFF00FFu);
    EXPECT_EQ(pixel(69, 43), world(109, 51));
    tv_tilemap_free(tm);
    tv_sprite_free(s);
    tv_render_tilesheet_free(dot);
    tv_render_tilesheet_free(ts);
}

TEST(GlTilemap, SpriteStepsThroughItsFrames)
{
    Tilesheet *ts = coloured("frames.png", 16, 16, kColours);
    Sprite *s = tv_sprite_new(ts);
    for (uint32_t f = 0; f < 3; f++)
        tv_sprite_frame_entry_set(s, 0, f, (int32_t)f + 1, 100);
    tv_sprite_move(s, 300, 200);
    tv_sprite_animate_start(s);
    /* Milliseconds since the last draw, and the tile that should show. */
    const struct {
        int32_t wait;
        uint32_t colour;
    } steps[] = {{0, 0x00FF00}, {150, 0x0000FF}, {100, 0xFFFFFF}, {100, 0x00FF00}, {220, 0xFFFFFF}};
    for (const auto &st : steps) {
        frame();
        s->last_tick = (int32_t)tpw_ticks() - st.wait;
        tv_sprite_draw(s);
        tv_render_end();
        EXPECT_EQ(pixel(308, 208), st.colour) << "after " << st.wait << " ms";
        EXPECT_EQ(pixel(298, 208), 0u);
    }
    /* Turned a quarter: a 16 x 16 tile covers the same square. */
    tv_sprite_animate_pause(s);
    tv_sprite_rotate(s, 900);
    frame();
    tv_sprite_draw(s);
    tv_render_end();
    EXPECT_EQ(pixel(301, 201), 0xFFFFFFu);
    EXPECT_EQ(pixel(314, 214), 0xFFFFFFu);
    tv_sprite_free(s);
    tv_render_tilesheet_free(ts);
}

TEST(GlTilemap, IsometricSpriteBetweenItsRows)
{
    /* Diamond tiles of 64 x 32 (transparent corners), rows 32 pixels apart:
     * tile 0 red, tile 1 green; cell (c, r) shows tile c % 2. */
    const std::string path = g_dir + "/diamond.png";
    test_write_png(path, 128, 32, [](int x, int y) {
        const float dx = (float)(x % 64) + 0.5f - 32, dy = (float)y + 0.5f - 16;
        if (std::abs(dx) / 32 + std::abs(dy) / 16 > 1)
            return 0u;
        return x < 64 ? 0xFF0000FFu : 0xFF00FF00u;
    });
    Tilesheet *ts = tv_render_tilesheet_isom_load(path.c_str(), 64, 32, TEX_RGBA8888);
    ASSERT_NE(ts, nullptr);
    Tilemap *tm = tv_tilemap_isom_new(0, ts, 0xFF, 6, 6, 32);
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 6; c++)
            tm->data[r * 6 + c] = (uint32_t)(c % 2);
    tv_tilemap_recalc(tm);
    /* A blue 64 x 16 sprite from world (-32, 40) to (32, 56): its feet are
     * inside cell (1, 1), so it goes before that cell's row. */
    Tilesheet *bar = coloured("bar.png", 64, 16, {0x0000FF});
    Sprite *s = tv_sprite_new(bar);
    tv_sprite_move(s, -32, 40);
    tv_tilemap_sprite_add(tm, s);

    /* World (0, 0) at window (288, 64). */
    frame();
    tv_render_blend_enable();
    tv_tilemap_camera_move(tm, -288, -64);
    tv_tilemap_draw(tm);
    tv_render_end();
    auto at = [](int wx, int wy) { return pixel(wx + 288, wy + 64); };
    EXPECT_EQ(at(0, 20), 0xFF0000u);  /* cell (0, 0), no sprite there */
    EXPECT_EQ(at(-28, 41), 0x0000FFu); /* over cell (0, 1), a row behind: the sprite covers it */
    EXPECT_EQ(at(28, 41), 0x0000FFu);  /* over cell (1, 0), a row behind */
    EXPECT_EQ(at(0, 50), 0x00FF00u);   /* cell (1, 1), its own row: drawn over the sprite */
    EXPECT_EQ(at(-28, 55), 0x00FF00u); /* cell (1, 2), a row in front */
    EXPECT_EQ(at(28, 55), 0xFF0000u);  /* cell (2, 1), a row in front */

    /* Detached, the map alone shows there. */
    tv_tilemap_sprite_delete(tm, s);
    frame();
    tv_render_blend_enable();
    tv_tilemap_draw(tm);
    tv_render_end();
    EXPECT_EQ(at(-28, 41), 0xFF0000u);
    EXPECT_EQ(at(28, 41), 0x00FF00u);
    tv_tilemap_free(tm);
    tv_sprite_free(s);
    tv_render_tilesheet_free(bar);
    tv_render_tilesheet_free(ts);
}
