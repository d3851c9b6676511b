// The text layer without a window: loading and rejecting font files, the
// glyph cache's page packing (pages recorded in memory instead of
// textures), measuring, wrapping, and surface layout. gl_font_draw_test
// checks the pixels.
#include "../helpers/test_engine.h"
#include "font.h"
#include "primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string g_dir;

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        g_dir = test_engine_home();
        ASSERT_EQ(chdir(TV_SRC_DIR), 0);
        ASSERT_NE(test_engine(), nullptr);
        tv_engine->video.sx = 2.0f / 640;
        tv_engine->video.sy = 2.0f / 480;
    }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* Glyph pages kept in memory: every upload is checked against its page. */
struct FakePage {
    int32_t w, h;
    std::vector<uint8_t> px;
    int32_t uploads = 0;
};

Tilesheet *fakeCreate(int32_t w, int32_t h)
{
    auto *p = new FakePage{w, h, std::vector<uint8_t>((size_t)w * h)};
    return reinterpret_cast<Tilesheet *>(p);
}

void fakeUpload(Tilesheet *page, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t *pixels)
{
    auto *p = reinterpret_cast<FakePage *>(page);
    ASSERT_TRUE(x >= 0 && y >= 0 && x + w <= p->w && y + h <= p->h)
        << "upload " << w << "x" << h << " at " << x << "," << y << " into " << p->w << "x" << p->h;
    for (int32_t r = 0; r < h; r++)
        memcpy(&p->px[(size_t)(y + r) * p->w + x], pixels + (size_t)r * w, (size_t)w);
    p->uploads++;
}

void fakeDestroy(Tilesheet *page) { delete reinterpret_cast<FakePage *>(page); }

const FakePage *fake(const GlyphEntry *g) { return reinterpret_cast<const FakePage *>(g->sheet->texture); }

std::vector<uint8_t> fontBytes()
{
    std::vector<uint8_t> v;
    FILE *f = fopen("res/font.ttf", "rb");
    if (!f)
        return v;
    fseek(f, 0, SEEK_END);
    v.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    if (fread(v.data(), 1, v.size(), f) != v.size())
        v.clear();
    fclose(f);
    return v;
}

Font *fromBytes(const std::vector<uint8_t> &bytes, int32_t height = 16, int32_t pw = 256, int32_t ph = 256)
{
    uint8_t *copy = (uint8_t *)malloc(bytes.size() ? bytes.size() : 1);
    if (!bytes.empty())
        memcpy(copy, bytes.data(), bytes.size());
    return fontFromMemory(copy, (int32_t)bytes.size(), height, pw, ph);
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = fontPageOps;
        fontPageOps = {fakeCreate, fakeUpload, fakeDestroy};
        bytes = fontBytes();
        ASSERT_FALSE(bytes.empty()) << "res/font.ttf";
        small = fromBytes(bytes, 16);
        big = fromBytes(bytes, 36);
        ASSERT_TRUE(small && big);
    }
    void TearDown() override
    {
        fontFree(small);
        fontFree(big);
        fontPageOps = saved;
    }
    int32_t adv(Font *f, const char *ch) { return tv_font_glyph_w(f, ch); }
    /* Lines a surface used: line breaks taken plus a last line with text on it. */
    int32_t surfaceLines(const TextSurface *s)
    {
        int32_t breaks = (int32_t)std::lround((s->pen_y - s->line_start_y) / s->line_advance);
        return breaks + (s->line_pos > 0 ? 1 : 0);
    }
    FontPageOps saved;
    std::vector<uint8_t> bytes;
    Font *small = nullptr, *big = nullptr;
};

TEST(FontPow2, Rounding)
{
    const uint32_t cases[][2] = {{0, 1},           {1, 1},           {2, 2},         {3, 4},
                                 {200, 256},       {300, 512},       {256, 256},     {0x80000000u, 0x80000000u},
                                 {0x80000001u, 0}, {0xFFFFFFFFu, 0}};
    for (auto &c : cases)
        EXPECT_EQ(fontPow2(c[0]), c[1]) << c[0];
}

TEST_F(FontTest, LoadsMetricsAndRoundsPages)
{
    Font *f = fromBytes(bytes, 36, 200, 300);
    ASSERT_NE(f, nullptr);
    int32_t w, h, asc, desc, gap;
    fontPageSize(f, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 512);
    fontMetrics(f, &asc, &desc, &gap);
    EXPECT_GT(asc, 0);
    EXPECT_LT(desc, 0);
    EXPECT_LE(asc - desc, 37); /* the pixel height spans ascent to descent, truncated */
    EXPECT_GE(asc - desc, 35);
    EXPECT_EQ(tv_font_glyph_h(f), 36);
    EXPECT_EQ(tv_font_glyph_hs(f), 36 + gap);
    EXPECT_EQ(fontPageCount(f), 0); /* pages come with the first glyph */
    fontFree(f);
}

TEST_F(FontTest, RejectsWhatIsNotAUsableFont)
{
    auto patched = [&](size_t at, std::vector<uint8_t> with) {
        std::vector<uint8_t> b = bytes;
        memcpy(&b[at], with.data(), with.size());
        return b;
    };
    /* Directory entry of a required table, found by tag. */
    auto entry = [&](const char *tag) {
        size_t n = bytes[4] << 8 | bytes[5];
        for (size_t i = 0; i < n; i++)
            if (memcmp(&bytes[12 + 16 * i], tag, 4) == 0)
                return 12 + 16 * i;
        return (size_t)0;
    };
    ASSERT_NE(entry("glyf"), 0u);
    size_t maxp = entry("maxp");
    uint32_t maxp_off = bytes[maxp + 8] << 24 | bytes[maxp + 9] << 16 | bytes[maxp + 10] << 8 | bytes[maxp + 11];
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(std::begin("not a font at all"), std::end("not a font at all"))},
        {"header only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12)},
        {"cut in the directory", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)},
        {"cut in the tables", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
        {"unknown version", patched(0, {'w', 'O', 'F', 'F'})},
        {"collection header", patched(0, {'t', 't', 'c', 'f'})},
        {"table count past the end", patched(4, {0xFF, 0xFF})},
        {"glyf offset past the end", patched(entry("glyf") + 8, {0x7F, 0xFF, 0xFF, 0xF0})},
        {"cmap length past the end", patched(entry("cmap") + 12, {0x7F, 0xFF, 0xFF, 0xF0})},
        {"no loca", patched(entry("loca"), {'x', 'x', 'x', 'x'})},
        {"no glyphs", patched(maxp_off + 4, {0, 0})},
    };
    for (auto &c : cases) {
        Font *f = fromBytes(c.data);
        EXPECT_EQ(f, nullptr) << c.what;
        fontFree(f);
    }
}

TEST_F(FontTest, LoadThroughFilesReportsMissingFiles)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_font_load("res/no-such-font.ttf", 16, 256, 256), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to open file res/no-such-font.ttf\n"), std::string::npos) << err;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_font_load("res/font.LICENSE", 16, 256, 256), nullptr); /* a file, but no font: silent */
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Font *f = tv_font_load("res/font.ttf", 16, 256, 256);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tv_font_string_w(f, "Rootbrawl"), tv_font_string_w(small, "Rootbrawl"));
    fontFree(f);
}

TEST_F(FontTest, GlyphsPackIntoRowsAndPages)
{
    /* 64 x 64 pages at 36 pixels hold only a few glyphs each. */
    Font *f = fromBytes(bytes, 36, 64, 64);
    ASSERT_NE(f, nullptr);
    const GlyphEntry *a = fontGlyphGet(f, 'a');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->column, 3); /* the first glyph on a fresh page */
    EXPECT_EQ(a->row, 0);
    const GlyphEntry *b = fontGlyphGet(f, 'b');
    ASSERT_NE(b, nullptr);
    if (b->sheet == a->sheet && b->row == a->row) {
        EXPECT_EQ(b->column, a->column + a->w + 4); /* 4 pixels apart in a row */
    }
    EXPECT_EQ(fontGlyphGet(f, 'a'), a); /* cached, not made again */

    /* Fill pages until the chain grows; follow each page's cursor. */
    std::vector<const GlyphEntry *> made;
    for (int32_t cp = 'A'; cp <= 'Z'; cp++)
        made.push_back(fontGlyphGet(f, cp));
    EXPECT_GE(fontPageCount(f), 2);
    bool row_break = false;
    for (size_t i = 1; i < made.size(); i++) {
        const GlyphEntry *p = made[i - 1], *g = made[i];
        ASSERT_NE(g, nullptr);
        EXPECT_LE(g->column + g->w, g->sheet->width);
        EXPECT_LT(g->row + g->h, g->sheet->height);
        if (g->sheet == p->sheet && g->row > p->row) {
            EXPECT_EQ(g->column, 0); /* a row break starts at the left edge */
            row_break = true;
        }
        /* Texture coordinates point at the glyph's pixels. */
        EXPECT_FLOAT_EQ(g->s0, g->column / (float)g->sheet->width);
        EXPECT_FLOAT_EQ(g->t1 - g->t0, g->h / (float)g->sheet->height);
    }
    EXPECT_TRUE(row_break);
    /* Rows are stacked with no gap: a row starts below the tallest glyph of the one above. */
    for (const GlyphEntry *m : made) {
        int32_t row = 0, tallest = 0;
        for (const auto &g : m->sheet->glyphs) {
            if (g->row != row) {
                EXPECT_EQ(g->row, row + tallest);
                row = g->row;
                tallest = 0;
            }
            tallest = std::max(tallest, g->h);
        }
    }
    /* Each bitmap landed where its entry says: ink inside, the gap columns clear. */
    for (const GlyphEntry *g : made) {
        const FakePage *pg = fake(g);
        int ink = 0;
        for (int32_t y = g->row; y < g->row + g->h; y++)
            for (int32_t x = g->column; x < g->column + g->w; x++)
                ink += pg->px[(size_t)y * pg->w + x] != 0;
        EXPECT_GT(ink, 0) << (char)g->code_point;
        for (int32_t y = g->row; g->column >= 3 && y < g->row + g->h; y++)
            EXPECT_EQ(pg->px[(size_t)y * pg->w + g->column - 1], 0) << (char)g->code_point;
    }
    /* A glyph larger than a whole page keeps its advance but has no bitmap. */
    Font *tiny = fromBytes(bytes, 36, 8, 8);
    const GlyphEntry *w = fontGlyphGet(tiny, 'W');
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->w, 0);
    EXPECT_EQ(w->advance, fontGlyphGet(big, 'W')->advance);
    fontFree(tiny);
    fontFree(f);
}

TEST_F(FontTest, SpacesAreEmptyGlyphsOnTheFirstPage)
{
    const GlyphEntry *sp = fontGlyphGet(small, ' ');
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->w, 0);
    EXPECT_EQ(sp->h, 0);
    EXPECT_GT(sp->advance, 0);
    EXPECT_EQ(fontPageCount(small), 1);
}

TEST_F(FontTest, MeasuresStringsAndWords)
{
    int32_t sum = 0;
    for (const char *c : {"H", "e", "l", "l", "o", " ", "W", "\n"})
        sum += adv(small, c);
    EXPECT_EQ(tv_font_string_w(small, "Hello W\n"), sum);
    int32_t bytes_out = -1;
    EXPECT_EQ(tv_font_word_w(small, "Hello World", &bytes_out), tv_font_string_w(small, "Hello"));
    EXPECT_EQ(bytes_out, 5);
    EXPECT_EQ(tv_font_word_w(small, "ab\ncd", &bytes_out), tv_font_string_w(small, "ab"));
    EXPECT_EQ(bytes_out, 2);
    EXPECT_EQ(tv_font_word_w(small, "\xC3\xA9t\xC3\xA9 x", &bytes_out), tv_font_string_w(small, "\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(bytes_out, 5);

    /* Null handles and texts give neutral results. */
    EXPECT_EQ(tv_font_glyph_h(nullptr), -1);
    EXPECT_EQ(tv_font_glyph_hs(nullptr), -1);
    EXPECT_EQ(tv_font_string_w(nullptr, "abc"), 0);
    EXPECT_EQ(tv_font_glyph_w(small, ""), 0);
    bytes_out = 7;
    EXPECT_EQ(tv_font_word_w(nullptr, "abc", &bytes_out), 0);
    EXPECT_EQ(bytes_out, 0);
    int32_t w = 7;
    EXPECT_EQ(tv_font_string_geometrics(nullptr, "abc", 100, &w), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(tv_text_surface_pos(nullptr), 0);
}

TEST_F(FontTest, InvalidUtf8CountsByteByByte)
{
    /* Exactly sized buffers: a read past the terminator is an ASan error. */
    auto exact = [](const char *s) { return std::vector<char>(s, s + strlen(s) + 1); };
    int32_t bad = adv(small, "\xEF\xBF\xBD"); /* U+FFFD */
    struct Case {
        const char *text, *good;
        int32_t bad_chars;
    } cases[] = {
        {"a\xC3(b", "a(b", 1},         /* a lead byte followed by ASCII */
        {"ab\xE2\x82", "ab", 2},        /* a sequence cut by the end */
        {"\x80\xBF", "", 2},            /* lone continuation bytes */
        {"x\xF5\x80\x80\x80", "x", 4},  /* a lead that is never valid */
        {"\xC0\xAF", "", 2},            /* an overlong lead */
        {"\xF0\x9F\x98", "", 3},        /* a four-byte sequence cut short */
    };
    for (auto &c : cases) {
        auto text = exact(c.text);
        EXPECT_EQ(tv_font_string_w(small, text.data()), tv_font_string_w(small, c.good) + c.bad_chars * bad)
            << c.text;
        EXPECT_EQ(tv_utf8_chars_in_string(text.data()), (int32_t)strlen(c.good) + c.bad_chars);
        TextSurface *s = tv_text_surface_new(small, 16, -1, 0, 0);
        EXPECT_EQ(tv_text_surface_string_append(s, text.data()), 0);
        EXPECT_EQ(tv_text_surface_pos(s), tv_font_string_w(small, text.data()));
        int32_t width = 0;
        tv_font_string_geometrics(small, text.data(), 1000, &width);
        EXPECT_EQ(width, tv_font_string_w(small, text.data()));
        tv_text_surface_free(s);
    }
}

TEST_F(FontTest, GeometricsCountsLines)
{
    const int32_t hs = tv_font_glyph_hs(small), abc = tv_font_string_w(small, "abc");
    struct Case {
        const char *text;
        int32_t lines, width;
    } cases[] = {
        {"abc", 1, abc},
        {"abc\n", 1, abc},
        {"abc\n\n", 2, abc},
        {"\n", 1, 0},
        {"", 0, 0},
        {"abc ", 1, abc + adv(small, " ")}, /* a space that fits counts */
        {"abc\ndef", 2, std::max(abc, tv_font_string_w(small, "def"))},
    };
    for (auto &c : cases) {
        int32_t w = -1;
        EXPECT_EQ(tv_font_string_geometrics(small, c.text, 1000, &w), c.lines * hs) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
    }
    EXPECT_EQ(tv_font_string_geometrics(small, "abc", 1000, nullptr), hs);

    /* A first line already begun: start 50, a word that does not fit after it. */
    int32_t ab = tv_font_string_w(small, "ab");
    int32_t w = 50;
    EXPECT_EQ(tv_font_string_geometrics_o(small, "ab", 50 + ab, &w), 2 * hs);
    EXPECT_EQ(w, 50);
    w = 50;
    EXPECT_EQ(tv_font_string_geometrics_o(small, "ab", 51 + ab, &w), hs);
    EXPECT_EQ(w, 50 + ab);

    /* Words wrap whole; a word reaching the line length goes down. */
    int32_t sp = adv(small, " ");
    EXPECT_EQ(tv_font_string_geometrics(small, "ab ab", ab + sp + ab + 1, &w), hs);
    EXPECT_EQ(tv_font_string_geometrics(small, "ab ab", ab + sp + ab, &w), 2 * hs);
    EXPECT_EQ(w, ab + sp); /* the space that fitted stays in the first line */
    /* A space reaching the line length ends the line and is not carried. */
    EXPECT_EQ(tv_font_string_geometrics(small, "ab ab", ab + sp, &w), 2 * hs);
    EXPECT_EQ(w, ab);
    /* A word longer than the line is broken between characters. */
    EXPECT_EQ(tv_font_string_geometrics(small, "aaaaaaaaaa", 5 * adv(small, "a") + 1, &w), 2 * hs);
    EXPECT_EQ(w, 5 * adv(small, "a"));
    /* No wrapping at all with a negative line length. */
    EXPECT_EQ(tv_font_string_geometrics(small, "a b c d e f g h i j k", -1, &w), hs);
}

TEST_F(FontTest, GeometricsAgreesWithSurfaces)
{
    /* Whatever the width, a label measured first and laid out afterwards uses
     * the same number of lines. */
    const char *texts[] = {
        "Four Great Dictators\xE2\x84\xA2 meet in Drubnik's back yard. They all have a simple mission; to "
        "prove that their favourite root vegetable is superior to them all. Kill all other players by "
        "picking up and throwing vegetables at them. Eating your favourite vegetable restores your "
        "health.\n * Move using the arrow keys\n * Jump with [a]\n * Pick up/throw with [s]",
        "Enter IP address\nThe numpad comma (,) can be used instead of a dot (.)",
        "supercalifragilisticexpialidocious words  with  doubled  spaces and\n\nblank lines",
        "WWWW mmm iii W",
    };
    for (Font *f : {small, big})
        for (const char *t : texts)
            for (int32_t width : {8, 20, 37, 50, 64, 100, 157, 200, 333, 620, 2000}) {
                int32_t w;
                int32_t h = tv_font_string_geometrics(f, t, width, &w);
                TextSurface *s = tv_text_surface_new(f, 1000, width, 0, 0);
                ASSERT_EQ(tv_text_surface_string_append(s, t), 0);
                if (h > 0) { /* 0: measuring gave up (a space wider than the line) */
                    EXPECT_EQ(h / tv_font_glyph_hs(f), surfaceLines(s)) << "width " << width << ": " << t;
                } else {
                    EXPECT_LE(width, adv(f, " "));
                }
                /* No line is wider than the width, but for a character alone on one. */
                int32_t widest_char = 0;
                for (const char *p = t; *p; p += tv_utf8_char_length(p))
                    widest_char = std::max(widest_char, adv(f, p));
                EXPECT_LE(w, std::max(width, widest_char));
                tv_text_surface_free(s);
            }
}

TEST_F(FontTest, SurfaceAppendsAndFills)
{
    TextSurface *s = tv_text_surface_new(small, 3, -1, 0, 0);
    ASSERT_NE(s, nullptr);
    /* a, b, space, c fill three quads; d is the first left out. */
    EXPECT_EQ(tv_text_surface_string_append(s, "ab cd"), 'd');
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(tv_text_surface_pos(s), tv_font_string_w(small, "ab c"));
    EXPECT_EQ(tv_text_surface_char_append(s, "x"), 1); /* ignored: full */
    EXPECT_EQ(s->count, 3u);
    EXPECT_EQ(tv_text_surface_char_append(s, "\xC3\xA9"), 2);
    EXPECT_EQ(tv_text_surface_char_append(nullptr, "\xC3\xA9"), 1);
    EXPECT_EQ(tv_text_surface_free(s), nullptr);
    EXPECT_EQ(tv_text_surface_free(nullptr), nullptr);
    EXPECT_EQ(tv_text_surface_new(nullptr, 3, -1, 0, 0), nullptr);
    /* A capacity of zero holds nothing but still advances over spaces. */
    s = tv_text_surface_new(small, 0, -1, 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tv_text_surface_string_append(s, "a"), 'a');
    tv_text_surface_free(s);
}

TEST_F(FontTest, SurfaceTabsWrapsAndOffsets)
{
    const int32_t sp = adv(small, " "), a = adv(small, "a"), tab = 8 * sp;
    TextSurface *s = tv_text_surface_new(small, 64, -1, 0, 0);
    struct Step {
        const char *text;
        int32_t pos;
    } steps[] = {
        {"\t", tab}, {"\t", 2 * tab}, {"a", 2 * tab + a}, {"\t", 3 * tab}, {"\n", 0}, {"\t", tab},
    };
    for (auto &st : steps) {
        tv_text_surface_char_append(s, st.text);
        EXPECT_EQ(tv_text_surface_pos(s), st.pos) << (int)st.text[0];
    }
    EXPECT_EQ(s->count, 1u); /* only the a stored a quad */
    tv_text_surface_free(s);

    /* Line length L: the character whose advance would reach L starts a new line. */
    const int32_t L = 10 * a + a / 2;
    s = tv_text_surface_new(small, 64, L, 0, 0);
    for (int i = 0; i < 10; i++)
        tv_text_surface_char_append(s, "a");
    EXPECT_EQ(tv_text_surface_pos(s), 10 * a);
    float y0 = s->pen_y;
    tv_text_surface_char_append(s, "a");
    EXPECT_EQ(tv_text_surface_pos(s), a);
    EXPECT_FLOAT_EQ(s->pen_y, y0 + s->line_advance);
    /* A space that would reach L ends the line and is dropped. */
    tv_text_surface_reset(s);
    for (int i = 0; i < 10; i++)
        tv_text_surface_char_append(s, "a");
    tv_text_surface_char_append(s, " ");
    EXPECT_EQ(tv_text_surface_pos(s), 10 * a + sp < L ? 10 * a + sp : 0);
    tv_text_surface_free(s);

    /* No wrapping at all with -1. */
    s = tv_text_surface_new(small, 512, -1, 0, 0);
    std::string line(400, 'a');
    tv_text_surface_string_append(s, line.c_str());
    EXPECT_FLOAT_EQ(s->pen_y, s->line_start_y);
    EXPECT_EQ(tv_text_surface_pos(s), 400 * a);

    /* Offsets move the pen but not the line position. */
    tv_text_surface_reset(s);
    tv_text_surface_char_append(s, "a");
    float x = s->pen_x;
    tv_text_surface_offset_next_add(s, 10);
    EXPECT_FLOAT_EQ(s->pen_x, x + 10 * tv_engine->video.sx);
    tv_text_surface_offset_next_set(s, 5);
    EXPECT_FLOAT_EQ(s->pen_x, s->line_start_x + 5 * tv_engine->video.sx);
    EXPECT_EQ(tv_text_surface_pos(s), a);
    tv_text_surface_offset_y(s, 4);
    tv_text_surface_char_append(s, "a");
    const PlainQuad &q = ((const PlainQuad *)s->quads)[1];
    const GlyphEntry *ga = fontGlyphGet(small, 'a');
    EXPECT_NEAR(q.v[0].y, s->line_start_y + (float)(4 - ga->y0) * tv_engine->video.sy, 1e-6);
    tv_text_surface_free(s);
}

TEST_F(FontTest, StringAppendMovesWordsWhole)
{
    const int32_t ab = tv_font_string_w(small, "ab"), sp = adv(small, " ");
    struct Case {
        const char *text;
        int32_t line_length;
        int32_t lines;
    } cases[] = {
        {"ab ab", ab + sp + ab + 1, 1},
        {"ab ab", ab + sp + ab, 2},        /* the second word would reach L */
        {"abababababab", ab * 2 + 1, 3},  /* first on its line: broken instead */
        {"ab\nab", 1000, 2},
    };
    for (auto &c : cases) {
        TextSurface *s = tv_text_surface_new(small, 64, c.line_length, 0, 0);
        tv_text_surface_string_append(s, c.text);
        EXPECT_EQ(surfaceLines(s), c.lines) << c.text << " / " << c.line_length;
        tv_text_surface_free(s);
    }
    /* A character wider than the line breaks the line before it and stands alone. */
    TextSurface *s = tv_text_surface_new(big, 64, adv(big, "W") - 1, 0, 0);
    tv_text_surface_string_append(s, "WW");
    EXPECT_EQ(surfaceLines(s), 3); /* an empty line, then one W per line */
    tv_text_surface_free(s);
}

TEST_F(FontTest, SurfaceGeometryAndDirections)
{
    const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
    int32_t asc, desc;
    fontMetrics(big, &asc, &desc, nullptr);
    TextSurface *s = tv_text_surface_new(big, 8, 200, 40, 60);
    /* Lines begin at pixel column x; the first baseline about one ascent below y. */
    EXPECT_NEAR((s->origin_x + s->line_start_x + 1) / sx, 40, 1e-3);
    EXPECT_NEAR((1 - (s->origin_y + s->line_start_y)) / sy, 60 + ((asc + desc) >> 1) + (36 >> 1), 1e-3);
    tv_text_surface_char_append(s, "H");
    const GlyphEntry *h = fontGlyphGet(big, 'H');
    const PlainQuad &q = ((const PlainQuad *)s->quads)[0];
    /* The quad stands on whole pixels: the bitmap's own offset from the pen. */
    EXPECT_NEAR(q.v[0].x, s->line_start_x + (float)h->x0 * sx, 1e-6);
    EXPECT_FLOAT_EQ(q.v[1].x - q.v[0].x, h->w * sx);
    EXPECT_FLOAT_EQ(q.v[0].y - q.v[2].y, h->h * sy);
    EXPECT_FLOAT_EQ(q.v[0].u, h->s0);
    EXPECT_FLOAT_EQ(q.v[2].v, h->t1);
    tv_text_surface_free(s);

    /* Right to left runs leftwards; top to bottom runs down by the height. */
    s = tv_text_surface_new(big, 8, -1, 300, 100);
    tv_text_surface_orientation(s, TV_TEXT_RIGHT_TO_LEFT, TV_TEXT_LINE_DOWN);
    tv_text_surface_char_append(s, "H");
    EXPECT_FLOAT_EQ(s->pen_x, s->line_start_x - h->advance_dev);
    EXPECT_LT(((const PlainQuad *)s->quads)[0].v[1].x, s->line_start_x + 1e-6f);
    tv_text_surface_reset(s);
    tv_text_surface_orientation(s, TV_TEXT_TOP_TO_BOTTOM, TV_TEXT_LINE_RIGHT);
    tv_text_surface_char_append(s, "H");
    tv_text_surface_char_append(s, "H");
    EXPECT_FLOAT_EQ(s->pen_y, s->line_start_y - 2 * 36 * sy);
    EXPECT_EQ(tv_text_surface_pos(s), 72);
    tv_text_surface_char_append(s, "\n");
    EXPECT_FLOAT_EQ(s->pen_x, s->line_start_x + 36 * sx);
    EXPECT_FLOAT_EQ(s->pen_y, s->line_start_y);
    /* Unsupported directions change nothing; reset keeps the directions. */
    tv_text_surface_orientation(s, 7, -3);
    EXPECT_EQ(s->glyph_dir, TV_TEXT_TOP_TO_BOTTOM);
    tv_text_surface_reset(s);
    EXPECT_EQ(s->glyph_dir, TV_TEXT_TOP_TO_BOTTOM);
    EXPECT_EQ(s->line_dir, TV_TEXT_LINE_RIGHT);
    tv_text_surface_free(s);
}

TEST_F(FontTest, ColouredSurfaceCarriesColoursUntilReset)
{
    TextSurface *s = tv_text_surface_color_new(small, 8, -1, 0, 0);
    tv_text_surface_char_append(s, "a");
    tv_text_surface_color_next(s, 200, 10, 20);
    tv_text_surface_char_append(s, "b");
    const ColorQuad *q = (const ColorQuad *)s->quads;
    EXPECT_EQ(q[0].v[3].r, 255);
    EXPECT_EQ(q[1].v[5].r, 200);
    EXPECT_EQ(q[1].v[5].g, 10);
    EXPECT_EQ(q[1].v[5].b, 20);
    EXPECT_EQ(q[1].v[5].a, 255);
    tv_text_surface_reset(s);
    EXPECT_EQ(s->count, 0u);
    tv_text_surface_char_append(s, "c");
    EXPECT_EQ(q[0].v[0].g, 255);
    tv_text_surface_free(s);
}

TEST_F(FontTest, BatchesFollowPages)
{
    /* Small pages: a text whose glyphs fall on several pages. */
    Font *f = fromBytes(bytes, 36, 64, 64);
    const char *text = "ABCDEFGH ABCD";
    TextSurface *s = tv_text_surface_new(f, 32, -1, 0, 0);
    tv_text_surface_string_append(s, text);
    ASSERT_GE(fontPageCount(f), 2);
    size_t runs = 0;
    const GlyphSheet *prev = nullptr;
    for (const char *p = text; *p; p++)
        if (*p != ' ') {
            const GlyphSheet *pg = fontGlyphGet(f, *p)->sheet;
            runs += pg != prev;
            prev = pg;
        }
    EXPECT_EQ(s->batches.size(), runs);
    uint32_t total = 0;
    for (const TextBatch &b : s->batches) {
        EXPECT_EQ(b.first, total);
        total += b.count;
    }
    EXPECT_EQ(total, s->count);
    tv_text_surface_reset(s);
    EXPECT_TRUE(s->batches.empty());
    tv_text_surface_free(s);
    fontFree(f);
}

TEST_F(FontTest, GlyphCoordsDescribeTheCacheEntry)
{
    int32_t h = -1, y = -1, x = -1, untouched = 1234;
    Tilesheet *sheet = nullptr;
    textGlyphCoords(big, "g", &h, &y, &x, &untouched, &sheet);
    const GlyphEntry *g = fontGlyphGet(big, 'g');
    EXPECT_EQ(h, g->h);
    EXPECT_EQ(y, g->row);
    EXPECT_EQ(x, g->column);
    EXPECT_EQ(untouched, 1234);
    EXPECT_EQ(sheet, g->sheet->texture);
    textGlyphCoords(nullptr, "g", &h, &y, &x, nullptr, &sheet); /* nothing written, no crash */
    textGlyphCoords(big, "", &h, &y, &x, nullptr, &sheet);
}

} // namespace
