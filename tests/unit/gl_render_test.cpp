// What reaches the screen: the engine opens a real 640 x 480 window (Mesa's
// software OpenGL under Xvfb), draws, and reads the back buffer with
// glReadPixels before any swap. Covers tint, blending, offsets, logic
// operations, the four texture formats, the fade overlay, tile animations
// and every primitive draw.
#include "../helpers/test_engine.h"
#include "primitives.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

using PixelFn = std::function<uint32_t(int x, int y)>; // 0xAABBGGRR

std::vector<uint8_t> rgba(int w, int h, const PixelFn &px)
{
    std::vector<uint8_t> buf((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = px(x, y);
            uint8_t *d = &buf[((size_t)y * w + x) * 4];
            d[0] = p & 0xff, d[1] = (p >> 8) & 0xff, d[2] = (p >> 16) & 0xff, d[3] = p >> 24;
        }
    return buf;
}

std::string writePng(const std::string &name, int w, int h, const PixelFn &px)
{
    std::vector<uint8_t> buf = rgba(w, h, px);
    std::string path = g_dir + "/" + name;
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, buf.data(), w * 4), 0);
    return path;
}

std::string writeText(const std::string &name, const std::string &text)
{
    std::string path = g_dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

/* 0xRRGGBB of window pixel (x, y), y counted from the top. */
uint32_t pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

/* A w x h block of 0xRRGGBB values, rows from the top. */
std::vector<uint32_t> block(int x, int y, int w, int h)
{
    std::vector<uint8_t> raw((size_t)w * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 480 - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    std::vector<uint32_t> out((size_t)w * h);
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++) {
            const uint8_t *p = &raw[((size_t)(h - 1 - r) * w + c) * 4];
            out[(size_t)r * w + c] = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
        }
    return out;
}

int channel(uint32_t c, int shift) { return (int)((c >> shift) & 0xff); }

/* A fresh frame: default render state, cleared to a colour. */
void frame(uint8_t r = 0, uint8_t g = 0, uint8_t b = 0)
{
    tv_render_logic_op(0);
    tv_render_blend_disable();
    tv_render_offset(0, 0);
    tv_render_tint(255, 255, 255, 255);
    tv_render_clearcolor_set(r, g, b);
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_begin();
}

/* A one-tile sheet filled with one RGBA colour. */
Tilesheet *solidSheet(int w, int h, uint32_t colour, int32_t format = TEX_RGBA8888)
{
    Tilesheet *ts = tv_render_tilesheet_new(1, 1, w, h, format);
    std::vector<uint8_t> px = rgba(w, h, [&](int, int) { return colour; });
    tv_render_tilesheet_update(ts, 0, 0, w, h, px.data());
    return ts;
}

void setFrameTime(uint32_t ms)
{
    tv_engine->core.prev_frame_ticks = 1000;
    tv_engine->core.last_frame_ticks = 1000 + ms;
}

} // namespace

TEST(GlRender, TintedTilesLandOnTheirPixelsAndOffsetsMoveThem)
{
    frame();
    Tilesheet *ts = solidSheet(32, 32, 0xffffffffu);
    TileBuffer *b = tv_render_tile_new(2, ts);
    tv_render_tile_init(b, 0, 0, 10, 20);
    tv_render_tile_init(b, 1, 0, 100, 50);
    tv_render_tint(255, 0, 0, 255);
    tv_render_tile_draw(b, 1); /* only the first quad */
    struct Probe {
        int x, y;
        uint32_t want;
    };
    const Probe first[] = {{10, 20, 0xff0000}, {41, 51, 0xff0000}, {9, 20, 0},    {42, 20, 0},
                           {10, 19, 0},        {10, 52, 0},        {100, 50, 0}};
    for (const Probe &p : first)
        EXPECT_EQ(pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    tv_render_tile_draw(b, UINT32_MAX); /* all: n past the capacity draws the capacity */
    EXPECT_EQ(pixel(100, 50), 0xff0000u);
    EXPECT_EQ(pixel(131, 81), 0xff0000u);
    EXPECT_EQ(pixel(132, 81), 0u);

    /* Offset (5, 7): pixel (5, 7) of the scene is now the window's top-left. */
    frame();
    tv_render_offset(5, 7);
    tv_render_tint(0, 255, 0, 255);
    tv_render_tile_draw(b, 1);
    const Probe moved[] = {{5, 13, 0x00ff00}, {36, 44, 0x00ff00}, {4, 13, 0}, {5, 12, 0}, {37, 44, 0}, {36, 45, 0}};
    for (const Probe &p : moved)
        EXPECT_EQ(pixel(p.x, p.y), p.want) << p.x << "," << p.y;

    /* state_restore brings the offset, texturing and blending back after foreign GL. */
    tv_render_offset(10, 20);
    tv_render_blend_enable();
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int k = 0; k < 2; k++) {
        tv_render_state_restore();
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        EXPECT_FLOAT_EQ(m[12], -10 * (2.0f / 640));
        EXPECT_FLOAT_EQ(m[13], 20 * (2.0f / 480));
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    tv_render_blend_disable();
    tv_render_state_restore();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    /* Blit: one tile at once, no buffer; a tile outside the sheet draws nothing. */
    frame();
    tv_render_tile_blit(ts, 0, 300, 200);
    tv_render_tile_blit(ts, 1, 400, 200);
    EXPECT_EQ(pixel(300, 200), 0xffffffu);
    EXPECT_EQ(pixel(331, 231), 0xffffffu);
    EXPECT_EQ(pixel(400, 200), 0u);
    tv_render_end();
    tv_render_tile_free(b);
    tv_render_tilesheet_free(ts);
}

TEST(GlRender, BlendingAndVertexColours)
{
    frame(0, 0, 255);
    RectBuffer *r = tv_render_rect_new(1);
    tv_render_rect_move(r, 0, 20, 20, 60, 60);
    tv_render_tint(255, 0, 0, 128);
    tv_render_rect_draw(r, 1);
    EXPECT_EQ(pixel(30, 30), 0xff0000u); /* blending off: alpha ignored */
    tv_render_blend_enable();
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_rect_draw(r, 1);
    uint32_t c = pixel(30, 30);
    EXPECT_NEAR(channel(c, 16), 128, 1);
    EXPECT_EQ(channel(c, 8), 0);
    EXPECT_NEAR(channel(c, 0), 127, 1);
    EXPECT_EQ(pixel(19, 30), 0x0000ffu);

    /* Coloured quads use their vertex colours, then the tint is current again. */
    Tilesheet *ts = solidSheet(8, 8, 0xffffffffu);
    ColorQuad q;
    const float sx = 2.0f / 640, sy = 2.0f / 480;
    renderColorQuadSet(&q, 0, 255, 0, 255, 100 * sx - 1, 1 - 110 * sy, 110 * sx - 1, 1 - 100 * sy, 0, 0, 1, 1);
    tv_render_tint(10, 20, 30, 40);
    renderColorQuadsDraw(&q, ts, 1);
    EXPECT_EQ(pixel(105, 105), 0x00ff00u);
    EXPECT_EQ(pixel(110, 105), 0x0000ffu);
    GLfloat cur[4];
    glGetFloatv(GL_CURRENT_COLOR, cur);
    EXPECT_FLOAT_EQ(cur[0], 10 / 255.0f);
    EXPECT_FLOAT_EQ(cur[3], 40 / 255.0f);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    renderColorQuadsDraw(&q, nullptr, 1); /* no sheet: nothing */
    renderQuadsDraw(nullptr, ts, 1);
    tv_render_end();
    tv_render_rect_free(r);
    tv_render_tilesheet_free(ts);
}

TEST(GlRender, LogicOperations)
{
    struct Case {
        int32_t op;
        GLenum mode;
        uint32_t want; /* destination 0x0FF055, source 0x3C3CFF */
    } cases[] = {
        {1, GL_AND, 0x0C3055},  {2, GL_NAND, 0xF3CFAA}, {3, GL_OR, 0x3FFCFF},   {4, GL_NOR, 0xC00300},
        {5, GL_XOR, 0x33CCAA},  {7, GL_COPY, 0x3C3CFF}, {-2, GL_COPY, 0x3C3CFF},
    };
    RectBuffer *r = tv_render_rect_new(1);
    tv_render_rect_move(r, 0, 0, 0, 64, 64);
    for (const Case &c : cases) {
        frame(0x0F, 0xF0, 0x55);
        tv_render_logic_op(c.op);
        EXPECT_TRUE(glIsEnabled(GL_COLOR_LOGIC_OP));
        GLint mode = 0;
        glGetIntegerv(GL_LOGIC_OP_MODE, &mode);
        EXPECT_EQ((GLenum)mode, c.mode) << c.op;
        tv_render_tint(0x3C, 0x3C, 0xFF, 255);
        tv_render_rect_draw(r, 1);
        EXPECT_EQ(pixel(10, 10), c.want) << "op " << c.op;
    }
    /* XOR with white inverts. */
    frame(0x0F, 0xF0, 0x55);
    tv_render_logic_op(5);
    tv_render_rect_draw(r, 1);
    EXPECT_EQ(pixel(32, 32), 0xF00FAAu);
    tv_render_logic_op(0);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_LOGIC_OP));
    tv_render_end();
    tv_render_rect_free(r);
}

TEST(GlRender, TextureFormatsAndTransparency)
{
    struct Case {
        int32_t format;
        GLint filter;
    } cases[] = {{TEX_RGBA8888, GL_LINEAR}, {TEX_RGBA4444, GL_NEAREST}, {TEX_RGBA5551, GL_NEAREST},
                 {TEX_ALPHA, GL_NEAREST}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        GLuint tex = renderTextureNew(c.format, 16, 8, nullptr);
        ASSERT_NE(tex, 0u);
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, tex);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
        EXPECT_EQ(v, c.filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
        EXPECT_EQ(v, c.filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
        EXPECT_EQ(v, 0x812F /* clamp to edge */);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
        EXPECT_EQ(v, GL_REPEAT);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &v);
        EXPECT_EQ(v, 16);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
        if (c.format == TEX_ALPHA) {
            EXPECT_EQ(v, GL_ALPHA);
        }
        renderTextureFree(tex);
    }

    /* A sheet of two 8 x 8 tiles, opaque green and fully transparent white,
     * blended over red: the transparent tile shows the background. */
    std::string path = writePng("halves.png", 16, 8, [](int x, int) { return x < 8 ? 0xff00ff00u : 0x00ffffffu; });
    for (int32_t format : {TEX_RGBA5551, TEX_RGBA4444, TEX_RGBA8888}) {
        SCOPED_TRACE(format);
        Tilesheet *ts = tv_render_tilesheet_load(path.c_str(), 8, 8, format);
        ASSERT_NE(ts, nullptr);
        frame(255, 0, 0);
        tv_render_blend_enable();
        TileBuffer *b = tv_render_tile_new(2, ts);
        tv_render_tile_init(b, 0, 0, 200, 200);
        tv_render_tile_init(b, 1, 1, 208, 200);
        tv_render_tile_draw(b, 2);
        for (int y = 200; y < 208; y++)
            for (int x = 200; x < 216; x++)
                ASSERT_EQ(pixel(x, y), x < 208 ? 0x00ff00u : 0xff0000u) << x << "," << y;
        tv_render_tile_free(b);
        EXPECT_EQ(tv_render_tilesheet_free(ts), nullptr);
    }

    /* Alpha sheets take one byte a pixel and show the tint. */
    frame();
    tv_render_blend_enable();
    Tilesheet *ts = tv_render_tilesheet_new(1, 1, 4, 4, TEX_ALPHA);
    std::vector<uint8_t> a(16, 0);
    for (int i = 0; i < 8; i++)
        a[i] = 255; /* top two rows opaque */
    tv_render_tilesheet_update(ts, 0, 0, 4, 4, a.data());
    tv_render_tint(0, 0, 255, 255);
    tv_render_tile_blit(ts, 0, 50, 50);
    EXPECT_EQ(pixel(51, 51), 0x0000ffu);
    EXPECT_EQ(pixel(51, 52), 0u);
    tv_render_tilesheet_free(ts);

    /* The scale algorithm switches filtering. */
    ts = tv_render_tilesheet_new(1, 1, 4, 4, TEX_RGBA8888);
    for (int32_t alg : {2, 1, 0, 2}) {
        tv_render_tilesheet_scale_algorithm(ts, alg);
        GLint v = 0;
        glBindTexture(GL_TEXTURE_2D, ts->texture);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
        EXPECT_EQ(v, alg == 2 ? GL_LINEAR : GL_NEAREST);
    }
    tv_render_tilesheet_free(ts);
    tv_render_end();
}

TEST(GlRender, FadeOverlayCoversAndClears)
{
    VideoState &v = tv_engine->video;
    auto pass = [&](int32_t ms) { v.fade_start -= ms; };
    frame(255, 255, 255);
    tv_render_end();
    renderFadeDraw(); /* idle: nothing drawn */
    EXPECT_EQ(pixel(320, 240), 0xffffffu);

    tv_render_fade_in(10000, 0, 0, 255);
    pass(5000);
    renderFadeDraw();
    uint32_t c = pixel(320, 240);
    EXPECT_NEAR(channel(c, 16), 127, 4);
    EXPECT_EQ(channel(c, 0), 255);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); /* blending flag 0: switched off again */
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat cur[4];
    glGetFloatv(GL_CURRENT_COLOR, cur);
    EXPECT_EQ(cur[0], 1.0f); /* back to the tint */

    pass(10000);
    glClear(GL_COLOR_BUFFER_BIT);
    renderFadeDraw();
    EXPECT_EQ(tv_render_fade_status(), FADE_COVERED);
    EXPECT_EQ(pixel(0, 0), 0x0000ffu);
    EXPECT_EQ(pixel(639, 479), 0x0000ffu);
    glClear(GL_COLOR_BUFFER_BIT);
    renderFadeDraw(); /* held opaque every frame */
    EXPECT_EQ(pixel(320, 240), 0x0000ffu);

    tv_render_fade_out(10000);
    EXPECT_EQ(tv_render_fade_status(), FADE_OUT);
    pass(20000);
    glClear(GL_COLOR_BUFFER_BIT);
    renderFadeDraw(); /* ends: drawn once more with alpha 0 */
    EXPECT_EQ(tv_render_fade_status(), FADE_IDLE);
    EXPECT_EQ(pixel(320, 240), 0xffffffu);
}

TEST(GlRender, TileAnimationRewritesExactlyItsTargetTile)
{
    /* 3 x 2 tiles of 8 x 8 in a 32 x 16 texture: the texture has room for 4
     * tiles a row, and animation targets count across that width. */
    Tilesheet *ts = tv_render_tilesheet_new(3, 2, 8, 8, TEX_RGBA8888);
    ASSERT_EQ(ts->tex_w, 32u);
    std::vector<uint8_t> base = rgba(32, 16, [](int x, int y) { return 0xff000000u | (uint32_t)(y / 8 * 4 + x / 8) * 0x1f1f1f; });
    tv_render_tilesheet_update(ts, 0, 0, 32, 16, base.data());
    std::string strip = writePng("frames.png", 8, 16, [](int, int y) { return y < 8 ? 0xffff00ffu : 0xffffff00u; });
    std::string file = writeText("frames.txt", strip + "\nT\nF 0 4 100\nF 1 4 100\nE\n");
    ASSERT_EQ(tv_render_tilesheet_animation_apply(ts, file.c_str()), 0);

    TileBuffer *b = tv_render_tile_new(1, ts);
    auto show = [&]() {
        frame();
        tv_render_tile_tilesheet_coord_set(b, 0, 0, 0, 32, 16); /* the whole texture, 1:1 */
        tv_render_tile_draw(b, 1);
        return block(0, 0, 32, 16);
    };
    tv_render_tile_move(b, 0, 0, 0);
    std::vector<uint32_t> before = show();
    for (uint32_t ms : {40u, 59u}) { /* 99 ms: still the first frame, nothing uploaded */
        setFrameTime(ms);
        tv_render_tilesheet_animate(ts);
    }
    EXPECT_EQ(show(), before);
    for (int step = 0; step < 2; step++) {
        setFrameTime(step == 0 ? 2 : 100); /* 101 ms: the second frame; 201 ms: the first again */
        tv_render_tilesheet_animate(ts);
        std::vector<uint32_t> after = show();
        const uint32_t want = step == 0 ? 0x00ffffu : 0xff00ffu;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 32; x++) {
                const bool target = x < 8 && y >= 8; /* texture column 0, row 1 */
                ASSERT_EQ(after[y * 32 + x], target ? want : before[y * 32 + x]) << x << "," << y;
            }
    }
    tv_render_tile_free(b);
    tv_render_tilesheet_free(ts);

    /* Cached sheets are animated by the frame loop's pass over the cache. */
    std::string sheet = writePng("two.png", 16, 8, [](int, int) { return 0xff000000u; });
    std::string anim = writeText("two.txt", strip + "\nT\nF 1 1 50\nF 0 1 50\nE\n");
    ts = tv_render_tilesheet_load(sheet.c_str(), 8, 8, TEX_RGBA8888);
    ASSERT_EQ(tv_render_tilesheet_animation_apply(ts, anim.c_str()), 0);
    setFrameTime(50);
    renderTilesheetAnimateAll();
    frame();
    tv_render_tile_blit(ts, 0, 0, 0);
    tv_render_tile_blit(ts, 1, 8, 0);
    EXPECT_EQ(pixel(3, 3), 0u);
    EXPECT_EQ(pixel(11, 3), 0xff00ffu);
    tv_render_end();
    tv_render_tilesheet_free(ts);
}

TEST(GlRender, UntexturedPrimitives)
{
    frame();
    tv_render_tint(255, 255, 0, 255);
    RectBuffer *r = tv_render_rect_new(2);
    tv_render_rect_move(r, 0, 300, 100, 340, 120);
    tv_render_rect_move(r, 1, 400, 100, 410, 110);
    tv_render_rect_draw(r, 0);
    EXPECT_EQ(pixel(310, 110), 0u);
    tv_render_rect_draw(r, 1);
    int lit = 0;
    for (uint32_t c : block(290, 90, 60, 40))
        lit += c == 0xffff00u;
    EXPECT_EQ(lit, 40 * 20);
    EXPECT_EQ(pixel(405, 105), 0u);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    /* Points of 4 pixels cover 4 x 4; -1 draws every point. */
    PointBuffer *p = tv_render_point_new(2, 4);
    tv_render_point_move(p, 0, 100, 300);
    tv_render_point_move(p, 1, 200, 300);
    tv_render_point_draw(p, UINT32_MAX);
    for (int x : {100, 200}) {
        lit = 0;
        for (uint32_t c : block(x - 5, 295, 10, 10))
            lit += c == 0xffff00u;
        EXPECT_EQ(lit, 16) << x;
    }

    /* A 3-pixel line across, and a circle outline that leaves its centre clear. */
    LineBuffer *l = tv_render_line_new(1, 3);
    tv_render_line_move(l, 0, 50, 400, 150, 400);
    tv_render_line_draw(l, 1);
    lit = 0;
    for (uint32_t c : block(100, 395, 1, 10))
        lit += c == 0xffff00u;
    EXPECT_EQ(lit, 3);
    LineBuffer *circle = tv_render_circle_new(32, 1);
    tv_render_circle_move(circle, 500, 300, 40);
    tv_render_circle_draw(circle);
    EXPECT_EQ(pixel(500, 300), 0u);
    lit = 0;
    for (uint32_t c : block(536, 295, 8, 10))
        lit += c == 0xffff00u;
    EXPECT_GT(lit, 0);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

    /* Null buffers draw nothing and do not crash. */
    tv_render_rect_draw(nullptr, 1);
    tv_render_line_draw(nullptr, 1);
    tv_render_point_draw(nullptr, 1);
    tv_render_circle_draw(nullptr);
    tv_render_tile_draw(nullptr, 1);
    tv_render_end();
    tv_render_rect_free(r);
    tv_render_point_free(p);
    tv_render_line_free(l);
    tv_render_circle_free(circle);
}

TEST(GlRender, IconAndFramePacing)
{
    std::string icon = writePng("icon.png", 16, 16, [](int, int) { return 0xff0000ffu; });
    EXPECT_EQ(videoIconLoad(nullptr), 0);
    EXPECT_EQ(videoIconLoad(icon.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(videoIconLoad((g_dir + "/none.png").c_str()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load image " + g_dir + "/none.png\n");

    /* Presents are held at least 16 ms apart, counted between their ends. */
    videoSwap();
    uint32_t first = tv_engine->video.frame_mark;
    videoSwap();
    EXPECT_GE(tv_engine->video.frame_mark - first, 16u);
}
