// Text on a real OpenGL window (Xvfb + Mesa): glyphs land where the
// measuring functions put them and where stb_truetype's own layout puts
// them, the glyph cache grows a second page when the first is full, and a
// surface draws with one call per page run.
// glDrawArrays is wrapped (see gl_font_draw_test.cmake) to count calls.
#include "../helpers/test_engine.h"
#include "font.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stb_truetype.h> // the reference layout (Debian's libstb holds the code)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// Renders text surfaces into a real window, reads the frame back and compares the lit pixels with
// boxes worked out from the font's measuring functions alone. The environment opens the window
// once before any test, because the fixture's font loading and render setup rely on it. Each test
// then gets two freshly loaded fonts, so page and batch counts don't depend on test order. draw()
// zeroes this counter and returns the pixels, while expected() predicts the boxes, so the counter
// describes the latest draw() only.
static int g_draw_calls = 0;

extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
// The linker's wrap option sends glDrawArrays calls here, and the __real_ name reaches OpenGL
// itself, so counting leaves the picture unchanged.
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    g_draw_calls++;
    __real_glDrawArrays(mode, first, count);
}

namespace {

const int W = 640, H = 480;
std::string g_dir;

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        g_dir = test_engine_home();
        // The fixture loads "res/font.ttf" by relative path, so the working directory must be set
        // before the first test.
        ASSERT_EQ(chdir(TV_SRC_DIR), 0);
        ASSERT_NE(test_engine_window(), nullptr);
    }
};

// Runs during static initialisation, ahead of the tests. GoogleTest owns the environment and
// deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

struct Rect {
    int x0, y0, x1, y1; /* pixels, inclusive-exclusive, y down */
};

/* The frame as RGBA rows from the top. */
struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>((size_t)W * H * 4);
    // glReadPixels delivers the bottom row first, so y is flipped: (0, 0) reads row 479, byte 479
    // * 640 * 4 = 1226240. There is no range check; callers must stay inside the window.
    const uint8_t *at(int x, int y) const { return &px[((size_t)(H - 1 - y) * W + x) * 4]; }
    // Alpha is ignored. This means "ink" only because SetUp makes the clear colour black.
    bool lit(int x, int y) const { return at(x, y)[0] | at(x, y)[1] | at(x, y)[2]; }
    int litIn(const Rect &r) const
    {
        int n = 0;
        // Clipping to the window keeps at() in range for a box that hangs over an edge; a box
        // wholly outside counts 0.
        for (int y = std::max(r.y0, 0); y < std::min(r.y1, H); y++)
            for (int x = std::max(r.x0, 0); x < std::min(r.x1, W); x++)
                n += lit(x, y);
        return n;
    }
};

class GlFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        big = tv_font_load("res/font.ttf", 36, 256, 256);
        small = tv_font_load("res/font.ttf", 16, 256, 256);
        ASSERT_TRUE(big && small);
        tv_render_clearcolor_set(0, 0, 0);
        tv_render_tint(255, 255, 255, 255);
        tv_render_offset(0, 0);
    }
    void TearDown() override
    {
        fontFree(big);
        fontFree(small);
    }
    /* Clears, draws the surfaces and reads the frame back. */
    Frame draw(std::initializer_list<TextSurface *> surfaces)
    {
        glClear(GL_COLOR_BUFFER_BIT);
        tv_render_begin();
        tv_render_blend_enable();
        // Zeroed after tv_render_begin, so the count covers the surfaces and tv_render_end.
        g_draw_calls = 0;
        for (TextSurface *s : surfaces)
            tv_text_surface_draw(s);
        tv_render_end();
        Frame f;
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, f.px.data());
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return f;
    }
    /* Where each character's bitmap should be when text starts at pixel (x, y),
     * computed from the measuring functions only. */
    std::vector<Rect> expected(Font *f, const char *text, int x, int y)
    {
        int32_t asc, desc;
        fontMetrics(f, &asc, &desc, nullptr);
        // Centres the ascent-descent span on the glyph height. With asc 30, desc -8 and height 38
        // the baseline is y + 11 + 19 = y + 30.
        int baseline = y + ((asc + desc) >> 1) + (tv_font_glyph_h(f) >> 1);
        std::vector<Rect> out;
        float pen = (float)x;
        int32_t prev = 0;
        for (const char *p = text; *p; p += tv_utf8_char_length(p)) {
            int32_t cp = tv_utf8_decode(p);
            const GlyphEntry *g = fontGlyphGet(f, cp);
            if (prev)
                pen += fontKerning(f, prev, cp);
            prev = cp;
            // The bearing and top are divided by the video scale to get window pixels, while the
            // bitmap's w and h are used as pixels already.
            float left = pen + g->bearing / tv_engine->video.sx;
            int top = baseline - (int)std::lround(g->top / tv_engine->video.sy);
            // Glyphs without a bitmap, such as a space, get no box but still advance the pen.
            // Rounding outwards covers fractional positions: left 10.4 with w 5 gives 10 to 16.
            if (g->w > 0)
                out.push_back(Rect{(int)std::floor(left), top, (int)std::ceil(left) + g->w, top + g->h});
            pen += (float)tv_font_glyph_w(f, p);
        }
        return out;
    }
    Font *big = nullptr, *small = nullptr;
};

TEST_F(GlFontTest, GlyphsLandWhereMeasured)
{
    const char *text = "Rootbrawl: Hello, World!";
    TextSurface *s = tv_text_surface_new(big, 64, -1, 40, 100);
    ASSERT_EQ(tv_text_surface_string_append(s, text), 0);
    Frame f = draw({s});
    std::vector<Rect> rects = expected(big, text, 40, 100);
    // The surface must count only glyphs with a bitmap: 24 characters here, 22 if the font's two
    // spaces are blank.
    ASSERT_EQ(rects.size(), s->count);
    /* Every glyph shows inside its measured box, and nothing shows outside all boxes. */
    for (const Rect &r : rects)
        EXPECT_GT(f.litIn(r), 0) << r.x0 << "," << r.y0;
    int stray = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (f.lit(x, y)) {
                bool inside = false;
                // One pixel of slack on each side allows for edges smoothed or rounded across the
                // box border.
                for (const Rect &r : rects)
                    inside = inside || (x >= r.x0 - 1 && x < r.x1 + 1 && y >= r.y0 - 1 && y < r.y1 + 1);
                stray += !inside;
            }
    EXPECT_EQ(stray, 0);
    /* The ink ends within the measured width. */
    int right = 0;
    for (const Rect &r : rects)
        right = std::max(right, r.x1);
    EXPECT_LE(right, 40 + tv_font_string_w(big, text) + 2);
    tv_text_surface_free(s);
}

// The sentence laid out by stb_truetype itself, as its own samples do: the
// pen in floating-point pixels, each glyph's bitmap at the pen's whole pixel
// plus its bitmap box, kerning as stb gives it; the pen steps by the
// engine's rounded advance (the width measuring and wrapping rest on).
// Every glyph's left edge in the engine's frame - the horizontal shift at
// which the frame best matches stb's bitmap of that glyph - is within 1 px
// of stb's, and in fact on it.
TEST_F(GlFontTest, GlyphsStandWhereStbTruetypeLaysThemOut)
{
    FILE *file = fopen("res/font.ttf", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<unsigned char> ttf(1 << 22);
    ttf.resize(fread(ttf.data(), 1, ttf.size(), file));
    fclose(file);
    stbtt_fontinfo info;
    ASSERT_TRUE(stbtt_InitFont(&info, ttf.data(), 0));

    const char *text = "The onion commands it! The peasants: \"Vorp, Zindle, Grottle, Drubnik\" (AV, To, Wa)";
    const int x = 13, y = 90;
    for (Font *f : {small, big}) {
        const int size = tv_font_glyph_h(f);
        SCOPED_TRACE(testing::Message() << size << " px");
        TextSurface *s = tv_text_surface_new(f, 128, -1, x, y);
        ASSERT_EQ(tv_text_surface_string_append(s, text), 0);
        Frame frame = draw({s});
        tv_text_surface_free(s);

        const float scale = stbtt_ScaleForPixelHeight(&info, (float)size);
        int32_t asc, desc;
        fontMetrics(f, &asc, &desc, nullptr);
        const int baseline = y + ((asc + desc) >> 1) + (size >> 1);
        float pen = (float)x;
        int prev = 0, glyphs = 0, off_by_one = 0;
        for (const char *p = text; *p; p++) {
            const int cp = (unsigned char)*p;
            if (prev)
                pen += scale * (float)stbtt_GetCodepointKernAdvance(&info, prev, cp);
            prev = cp;
            int x0, y0, x1, y1, advance, lsb;
            stbtt_GetCodepointBitmapBox(&info, cp, scale, scale, &x0, &y0, &x1, &y1);
            stbtt_GetCodepointHMetrics(&info, cp, &advance, &lsb);
            const int left = (int)std::floor(pen) + x0, top = baseline + y0, w = x1 - x0, h = y1 - y0;
            pen += (float)std::lround((float)advance * scale);
            if (w <= 0 || h <= 0 || left + w + 3 > W)
                continue;
            std::vector<unsigned char> bm((size_t)w * h);
            stbtt_MakeCodepointBitmap(&info, bm.data(), w, h, w, scale, scale, cp);
            /* The shift of the frame against stb's bitmap with the least difference. */
            long best = -1;
            int best_d = 99;
            for (int d = -3; d <= 3; d++) {
                long diff = 0;
                for (int gy = 0; gy < h; gy++)
                    for (int gx = 0; gx < w; gx++)
                        diff += std::abs((int)frame.at(left + gx + d, top + gy)[1] - (int)bm[(size_t)gy * w + gx]);
                if (best < 0 || diff < best)
                    best = diff, best_d = d;
            }
            glyphs++;
            EXPECT_LE(std::abs(best_d), 1) << "'" << (char)cp << "' at " << left << ": its left edge is off by " << best_d;
            off_by_one += best_d != 0;
        }
        EXPECT_GT(glyphs, 25);
        EXPECT_EQ(off_by_one, 0);
    }
}

TEST_F(GlFontTest, WrappedParagraphStaysInItsMeasuredBox)
{
    const char *text = "Four Great Dictators\xE2\x84\xA2 meet in Drubnik's back yard. They all have a simple "
                       "mission; to prove that their favourite root vegetable is superior to them all. Kill "
                       "all other players by picking up and throwing vegetables at them. Eating your "
                       "favourite vegetable restores your health.\n * Move using the arrow keys\n * Jump "
                       "with [a]\n * Pick up/throw with [s]\n";
    const int x = 20, y = 200, width = 600;
    int32_t widest = 0;
    int32_t height = tv_font_string_geometrics(small, text, width, &widest);
    ASSERT_GT(height, 0);
    // The capacity is in characters, not bytes: the trademark sign takes three bytes but one
    // place.
    TextSurface *s = tv_text_surface_new(small, tv_utf8_chars_in_string(text), width, x, y);
    ASSERT_EQ(tv_text_surface_string_append(s, text), 0);
    Frame f = draw({s});
    // Starts inside out so the first lit pixel sets all four edges. A blank frame would pass the
    // four bounds checks below; the last-line check catches it, as y1 stays -1.
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int py = 0; py < H; py++)
        for (int px = 0; px < W; px++)
            if (f.lit(px, py)) {
                x0 = std::min(x0, px), x1 = std::max(x1, px);
                y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
    EXPECT_GE(x0, x);
    EXPECT_LT(x1, x + widest + 1);
    EXPECT_GE(y0, y);
    EXPECT_LT(y1, y + height + 2); /* descenders of the last line may reach past its step */
    EXPECT_GT(y1, y + height - tv_font_glyph_hs(small)); /* the last line is drawn */
    EXPECT_EQ(g_draw_calls, 1); /* all on one page */
    tv_text_surface_free(s);
}

TEST_F(GlFontTest, SecondPageWhenTheFirstIsFull)
{
    /* Many distinct glyphs at 36 pixels overflow one 256 x 256 page. */
    std::string all;
    char buf[4];
    // 94 characters here and 192 from the next loop make 286, within the surface's 512. To share
    // one page they would have to average under 229 pixels each (65536 / 286).
    for (int32_t cp = 0x21; cp < 0x7F; cp++)
        all.append(buf, (size_t)tv_utf8_encode(cp, buf, 4));
    for (int32_t cp = 0xC0; cp < 0x180; cp++)
        all.append(buf, (size_t)tv_utf8_encode(cp, buf, 4));
    TextSurface *s = tv_text_surface_new(big, 512, -1, 0, 0);
    ASSERT_EQ(tv_text_surface_string_append(s, all.c_str()), 0);
    ASSERT_GE(fontPageCount(big), 2);

    /* One draw call per run of glyphs from the same page. */
    draw({s});
    EXPECT_EQ(g_draw_calls, (int)s->batches.size());
    EXPECT_GE(s->batches.size(), 2u);

    /* A glyph from the second page shows where it is measured. */
    const GlyphEntry *first = fontGlyphGet(big, 'A');
    const GlyphEntry *late = nullptr;
    // Searches from the last characters appended, the likeliest to be on a later page. The range
    // also guarantees the two-byte encoding asserted below.
    for (int32_t cp = 0x17F; cp >= 0xC0 && !late; cp--) {
        const GlyphEntry *g = fontGlyphGet(big, cp);
        if (g->sheet != first->sheet && g->w > 0)
            late = g;
    }
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(tv_utf8_encode(late->code_point, buf, 4), 2);
    std::string mixed = std::string("A") + std::string(buf, 2) + "A";
    TextSurface *m = tv_text_surface_new(big, 8, -1, 200, 200);
    tv_text_surface_string_append(m, mixed.c_str());
    // Batches follow text order and are not merged by page: first page, other page, first page
    // makes three.
    EXPECT_EQ(m->batches.size(), 3u);
    Frame f = draw({m});
    EXPECT_EQ(g_draw_calls, 3);
    std::vector<Rect> rects = expected(big, mixed.c_str(), 200, 200);
    ASSERT_EQ(rects.size(), 3u);
    for (const Rect &r : rects)
        EXPECT_GT(f.litIn(r), 0);

    /* The page texture holds the bitmap where textGlyphCoords says. */
    int32_t gh = 0, gy = 0, gx = 0;
    Tilesheet *page = nullptr;
    textGlyphCoords(big, buf, &gh, &gy, &gx, nullptr, &page);
    EXPECT_EQ(page, late->sheet->texture);
    int32_t tw = 0, th = 0;
    GLuint tex = tv_render_texture_get(page, &tw, &th);
    ASSERT_EQ(tw, 256);
    std::vector<uint8_t> alpha((size_t)tw * th);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Alpha rows are one byte per pixel, so rows must be packed without padding to match the y *
    // tw + x indexing below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha.data());
    int ink = 0;
    for (int y = gy; y < gy + gh; y++)
        for (int x = gx; x < gx + late->w; x++)
            ink += alpha[(size_t)y * tw + x] != 0;
    EXPECT_GT(ink, 0);
    tv_text_surface_free(m);
    tv_text_surface_free(s);
}

TEST_F(GlFontTest, ColoursAndTint)
{
    TextSurface *plain = tv_text_surface_new(big, 8, -1, 50, 50);
    TextSurface *coloured = tv_text_surface_color_new(big, 8, -1, 50, 150);
    tv_text_surface_string_append(plain, "H");
    // Must precede the append, since the colour applies to the characters that follow.
    tv_text_surface_color_next(coloured, 255, 0, 0);
    tv_text_surface_string_append(coloured, "H");
    // The plain surface takes this green, the coloured one keeps its own red. The coloured one is
    // drawn last, so the tint read afterwards shows whether it was restored.
    tv_render_tint(0, 255, 0, 255);
    Frame f = draw({plain, coloured});
    uint8_t r, g, b, a;
    tv_render_tint_get(&r, &g, &b, &a);
    EXPECT_EQ(r, 0); /* the coloured draw put the tint back */
    EXPECT_EQ(g, 255);
    int green = 0, red = 0, other = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (f.lit(x, y)) {
                const uint8_t *p = f.at(x, y);
                // Row 120 separates the two surfaces, which start at y 50 and 150. A pixel mixing
                // channels, or in the wrong half, counts as other.
                if (y < 120 && p[1] && !p[0] && !p[2])
                    green++;
                else if (y >= 120 && p[0] && !p[1] && !p[2])
                    red++;
                else
                    other++;
            }
    EXPECT_GT(green, 50);
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
    tv_text_surface_free(plain);
    tv_text_surface_free(coloured);
}

} // namespace
