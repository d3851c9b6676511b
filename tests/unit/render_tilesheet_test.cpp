// Tilesheets without a window: texture sizes and tile tables, the image
// loader, the path cache, isometric trimming, animation files and the
// animation step. OpenGL calls without a context do nothing, so only the
// CPU-side tables are checked here; gl_render_test checks the pixels.
#include "../helpers/test_engine.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stays blank until EngineEnv::SetUp fills it in, so writePng and writeText may be called from
// test bodies but not from static initialisers.
std::string g_dir;

// GoogleTest runs SetUp once, before the first test of the program. A fatal failure in it, such as
// no engine, keeps the tests from running at all, so they use tv_engine without checking it.
class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        g_dir = test_engine_home();
        // A value inherited from the shell would change the formats that sheets record.
        // Force32bppFormats, the one test that sets the variable, clears it again at its end.
        unsetenv("FORCE_32BPP");
        ASSERT_NE(test_engine(), nullptr);
        renderInit();
        /* The sizes a 640 x 480 window would give. */
        tv_engine->video.sx = 2.0f / 640;
        // A tile's size on screen is its pixel size times these two factors, so a tile 32 pixels
        // wide has a tile_dw of 32 * 2 / 640 = 0.1. They have to be in place before a sheet is
        // made, because the tests compare the stored products.
        tv_engine->video.sy = 2.0f / 480;
    }
};

// The initialiser runs before main, which is early enough to register. GoogleTest takes ownership
// of the object and deletes it, so nothing here may do so.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

using PixelFn = std::function<uint32_t(int x, int y)>; // 0xAABBGGRR

// Asks px for each pixel, row by row from the top, and returns the full path of the file. An
// existing file of that name is replaced, which the cache test relies on to change an image behind
// the same path. A failed write is recorded as a test failure but the path is still returned.
std::string writePng(const std::string &name, int w, int h, const PixelFn &px)
{
    std::vector<uint8_t> buf((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint32_t p = px(x, y);
            uint8_t *d = &buf[((size_t)y * w + x) * 4];
            // Shifts take the bytes out lowest first, so the file does not depend on the byte
            // order of the machine: 0x10203000 is stored as red 0x00, green 0x30, blue 0x20, alpha
            // 0x10.
            d[0] = p & 0xff, d[1] = (p >> 8) & 0xff, d[2] = (p >> 16) & 0xff, d[3] = p >> 24;
        }
    std::string path = g_dir + "/" + name;
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, buf.data(), w * 4), 0);
    return path;
}

// Binary mode keeps the line ends exactly as given, and an older file of the same name is cut to
// nothing first, so one name can serve a whole table of cases.
std::string writeText(const std::string &name, const std::string &text)
{
    std::string path = g_dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
}

// For sheets where only the image size matters.
uint32_t opaque(int, int) { return 0xff808080u; }

// Slots stay in the table after their sheets are gone, so count says nothing about use and every
// slot is looked at. A slot is free only with a hash of 0 and no sheet. A table without slots
// counts as empty too.
bool cacheEmpty()
{
    const TilesheetCache &c = tv_engine->tilesheets;
    for (int32_t i = 0; i < c.count; i++)
        if (c.table[i].hash != 0 || c.table[i].sheet)
            return false;
    return true;
}

} // namespace

TEST(ImageLoader, DecodesReportsAndFails)
{
    // The low byte is x * 16 + y, different for each of the six pixels, so swapped rows and
    // columns would show: pixel (2, 1) ends in 0x21. An alpha of 0x10 proves that this channel is
    // decoded and not filled in.
    std::string path = writePng("img.png", 3, 2, [](int x, int y) { return (uint32_t)(0x10203000u + x * 16 + y); });
    ImageData img = tv_img_load_raw(path.c_str());
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    for (int i = 0; i < 6; i++) {
        const uint8_t *p = img.pixels + i * 4;
        // The cast keeps the top byte's shift unsigned; as an int, an alpha of 0x80 or more would
        // not fit.
        uint32_t word = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
        // Index 4 is x = 1, y = 1, so the word expected there is 0x10203011.
        EXPECT_EQ(word, 0x10203000u + (i % 3) * 16 + i / 3) << i;
    }
    // The pixels belong to the caller, who releases them with free.
    free(img.pixels);

    std::string missing = g_dir + "/missing.png";
    testing::internal::CaptureStderr();
    img = tv_img_load_raw(missing.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load image " + missing + "\n");
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);

    // A file that can be opened but not decoded fails without a message, unlike a missing one.
    // Callers can tell failure only by the null pixels.
    std::string junk = writeText("junk.png", "this is not an image at all");
    testing::internal::CaptureStderr();
    img = tv_img_load_raw(junk.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(img.pixels, nullptr);
    EXPECT_EQ(img.width, 0);

    testing::internal::CaptureStderr();
    img = tv_img_load_raw(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load image (null)\n");
    EXPECT_EQ(img.pixels, nullptr);
}

TEST(Tilesheet, TextureSizeAndTileTable)
{
    // Each texture side is the sheet's side rounded up to a power of two: 5 tiles of 13 pixels are
    // 65 wide and need 128, while 64 stays 64. A sheet of no tiles is valid and gets a 1 x 1
    // texture.
    struct Case {
        int32_t nx, ny, tw, th, format;
        uint32_t tex_w, tex_h;
    } cases[] = {
        {1, 1, 300, 20, TEX_ALPHA, 512, 32}, {3, 2, 32, 32, TEX_RGBA5551, 128, 64},
        {4, 4, 16, 16, TEX_RGBA8888, 64, 64}, {5, 1, 13, 7, TEX_RGBA4444, 128, 8},
        {1, 1, 1, 1, TEX_RGBA8888, 1, 1},     {0, 0, 32, 32, TEX_RGBA8888, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << "x" << c.ny << " tiles of " << c.tw << "x" << c.th);
        Tilesheet *ts = tv_render_tilesheet_new(c.nx, c.ny, c.tw, c.th, c.format);
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(ts->tex_w, c.tex_w);
        EXPECT_EQ(ts->tex_h, c.tex_h);
        EXPECT_EQ(ts->tile_count, c.nx * c.ny);
        EXPECT_EQ(ts->format, c.format);
        // One reference from the start, so the single free below destroys the sheet and gives
        // null.
        EXPECT_EQ(ts->refs, 1);
        // A sheet made directly has no slot in the path cache.
        EXPECT_EQ(ts->cache_index, -1);
        EXPECT_FLOAT_EQ(ts->tile_dw, c.tw * (2.0f / 640));
        EXPECT_FLOAT_EQ(ts->tile_dh, c.th * (2.0f / 480));
        // Tiles are numbered left to right, then down. In the 3 x 2 sheet tile 4 is column 1, row
        // 1, so s0 is 32 / 128 = 0.25 and t0 is 32 / 64 = 0.5. With no tiles the body never runs,
        // so the division by nx = 0 is not reached.
        for (int32_t n = 0; n < ts->tile_count; n++) {
            const TileCoords &t = ts->tiles[n];
            EXPECT_FLOAT_EQ(t.s0, (float)(n % c.nx * c.tw) / c.tex_w) << n;
            EXPECT_FLOAT_EQ(t.s1, (float)((n % c.nx + 1) * c.tw) / c.tex_w) << n;
            EXPECT_FLOAT_EQ(t.t0, (float)(n / c.nx * c.th) / c.tex_h) << n;
            EXPECT_FLOAT_EQ(t.t1, (float)((n / c.nx + 1) * c.th) / c.tex_h) << n;
        }
        // Starting from -1 shows that each of the four outputs is really written. The size
        // reported is the area the tiles cover, 300 x 20 in the first case, and not the 512 x 32
        // texture.
        int32_t w = -1, h = -1, tw = -1, th = -1;
        tv_render_tilesheet_geometrics(ts, &w, &h, &tw, &th);
        EXPECT_EQ(w, c.nx * c.tw);
        EXPECT_EQ(h, c.ny * c.th);
        EXPECT_EQ(tw, c.tw);
        EXPECT_EQ(th, c.th);
        int32_t texw = 0, texh = 0;
        tv_render_texture_get(ts, &texw, &texh);
        EXPECT_EQ((uint32_t)texw, c.tex_w);
        EXPECT_EQ((uint32_t)texh, c.tex_h);
        EXPECT_EQ(tv_render_tilesheet_free(ts), nullptr);
    }
    /* The worked case exactly: one 300 x 20 alpha tile in a 512 x 32 texture. */
    Tilesheet *ts = tv_render_tilesheet_new(1, 1, 300, 20, TEX_ALPHA);
    // Exact comparison is right here: both divisors are powers of two, so the quotients have no
    // rounding error.
    EXPECT_EQ(ts->tiles[0].s1, 300.0f / 512);
    EXPECT_EQ(ts->tiles[0].t1, 20.0f / 32);
    tv_render_tilesheet_free(ts);

    /* Null sheets and nonsense sizes. */
    int32_t texw = 7, texh = 7, w = 7;
    // For a null sheet the texture query sets both sizes to 0, whereas the geometrics call below
    // leaves its output alone. That call also accepts null for outputs the caller does not want.
    EXPECT_EQ(tv_render_texture_get(nullptr, &texw, &texh), 0u);
    EXPECT_EQ(texw, 0);
    EXPECT_EQ(texh, 0);
    tv_render_tilesheet_geometrics(nullptr, &w, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, 7);
    // A negative tile count or a tile side of 0 or less gives null. Zero tiles are fine as long as
    // the tile size is positive, which is why only the last entry's 0 x 0 tile size makes it fail.
    const struct { int32_t nx, ny, tw, th; } nonsense[] = {
        {-1, 1, 8, 8}, {1, -1, 8, 8}, {1, 1, 8, -8}, {1, 1, -8, 8}, {1, 1, 0, 8}, {1, 1, 8, 0}, {0, 0, 0, 0}};
    for (auto n : nonsense)
        EXPECT_EQ(tv_render_tilesheet_new(n.nx, n.ny, n.tw, n.th, 0), nullptr)
            << n.nx << "x" << n.ny << " tiles of " << n.tw << "x" << n.th;
    EXPECT_EQ(tv_render_tilesheet_free(nullptr), nullptr);
}

TEST(Tilesheet, Force32bppFormats)
{
    // Without the variable the format is recorded as asked, even the unlisted 9. With it, 1, 2 and
    // 9 are recorded as 0 while 0 and 3 stay.
    struct Case {
        bool force;
        int32_t asked, recorded;
    } cases[] = {
        {false, 0, 0}, {false, 1, 1}, {false, 2, 2}, {false, 3, 3}, {false, 9, 9},
        {true, 0, 0},  {true, 1, 0},  {true, 2, 0},  {true, 3, 3},  {true, 9, 0},
    };
    // The variable changes between sheets of one process, so it has to be read each time a sheet
    // is made. A value remembered from the first call would fail the forced half of the table.
    for (const Case &c : cases) {
        if (c.force)
            setenv("FORCE_32BPP", "", 1);
        else
            unsetenv("FORCE_32BPP");
        Tilesheet *ts = tv_render_tilesheet_new(1, 1, 8, 8, c.asked);
        ASSERT_NE(ts, nullptr);
        EXPECT_EQ(ts->format, c.recorded) << "forced " << c.force << " format " << c.asked;
        tv_render_tilesheet_free(ts);
    }
    // Later tests expect their formats to be recorded unchanged.
    unsetenv("FORCE_32BPP");
}

// 100 / 32 gives 3 columns, and the 4 pixels left over on the right belong to no tile.
TEST(Tilesheet, LoadCutsWholeTiles)
{
    std::string path = writePng("100x64.png", 100, 64, opaque);
    Tilesheet *ts = tv_render_tilesheet_load(path.c_str(), 32, 32, TEX_RGBA5551);
    ASSERT_NE(ts, nullptr);
    EXPECT_EQ(ts->tiles_x, 3);
    EXPECT_EQ(ts->tiles_y, 2);
    EXPECT_EQ(ts->tile_count, 6);
    EXPECT_EQ(ts->tex_w, 128u);
    EXPECT_EQ(ts->tex_h, 64u);
    EXPECT_EQ(tv_render_tilesheet_free(ts), nullptr);

    EXPECT_EQ(tv_render_tilesheet_load(path.c_str(), 0, 32, 0), nullptr);
    /* A tile size of 0 or less is declined before the image is looked at. */
    const std::string nope = g_dir + "/nope.png";
    // The file does not exist, so any attempt to open it would print a message. Silence therefore
    // proves that the size check comes first, in both loaders.
    testing::internal::CaptureStderr();
    for (auto [w, h] : {std::pair{0, 32}, std::pair{32, 0}, std::pair{-32, 32}}) {
        EXPECT_EQ(tv_render_tilesheet_load(nope.c_str(), w, h, 0), nullptr);
        EXPECT_EQ(tv_render_tilesheet_isom_load(nope.c_str(), w, h, 0), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The same path with a usable tile size does reach the loader and prints.
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_render_tilesheet_load((g_dir + "/nope.png").c_str(), 32, 32, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load image " + g_dir + "/nope.png\n");
    // Neither the failed loads nor the freed sheet may leave a slot taken.
    EXPECT_TRUE(cacheEmpty());
}

TEST(TilesheetCache, SharesByPathAndReleases)
{
    // The slot numbers checked below hold only if the earlier tests gave back all their sheets.
    ASSERT_TRUE(cacheEmpty());
    std::string a = writePng("a.png", 96, 64, opaque);
    Tilesheet *s1 = tv_render_tilesheet_load(a.c_str(), 32, 32, TEX_RGBA5551);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->cache_index, 0);
    EXPECT_EQ(tv_engine->tilesheets.table[0].hash, tilesheetPathHash(a.c_str()));
    /* The same path again, another tile size, and trimmed: the first sheet. */
    EXPECT_EQ(tv_render_tilesheet_load(a.c_str(), 32, 32, TEX_RGBA5551), s1);
    EXPECT_EQ(tv_render_tilesheet_load(a.c_str(), 16, 16, TEX_RGBA8888), s1);
    EXPECT_EQ(tv_render_tilesheet_isom_load(a.c_str(), 32, 32, TEX_RGBA5551), s1);
    // One reference for each of the four loads. The path alone is the key, so the tile size,
    // format and trimming of the first load stay in force whatever later callers ask for.
    EXPECT_EQ(s1->refs, 4);
    EXPECT_EQ(s1->tile_w, 32u);
    EXPECT_EQ(s1->format, TEX_RGBA5551);
    EXPECT_EQ(s1->tiles[0].t0, 0.0f);
    // Free returns the sheet while others still hold it and null once it is destroyed, so three
    // calls give s1 back and the fourth ends it.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(tv_render_tilesheet_free(s1), s1);
    EXPECT_EQ(tv_render_tilesheet_free(s1), nullptr);
    EXPECT_TRUE(cacheEmpty());

    /* Destroyed: a third load decodes the file again (now 64 pixels wide). */
    writePng("a.png", 64, 64, opaque);
    Tilesheet *s2 = tv_render_tilesheet_load(a.c_str(), 32, 32, TEX_RGBA5551);
    ASSERT_NE(s2, nullptr);
    // 64 / 32 gives 2 columns; a sheet kept from before would still have 3.
    EXPECT_EQ(s2->tiles_x, 2);

    /* Free entries are reused first-fit; the table only grows when full. */
    std::string b = writePng("b.png", 32, 32, opaque), c = writePng("c.png", 32, 32, opaque);
    std::string d = writePng("d.png", 32, 32, opaque);
    Tilesheet *sb = tv_render_tilesheet_load(b.c_str(), 32, 32, 0);
    Tilesheet *sc = tv_render_tilesheet_load(c.c_str(), 32, 32, 0);
    EXPECT_EQ(s2->cache_index, 0);
    EXPECT_EQ(sb->cache_index, 1);
    EXPECT_EQ(sc->cache_index, 2);
    // Taken while slots 0 to 2 are in use. Giving back b opens slot 1, and d must land there
    // without the table growing.
    int32_t count = tv_engine->tilesheets.count;
    EXPECT_EQ(tv_render_tilesheet_free(sb), nullptr);
    Tilesheet *sd = tv_render_tilesheet_load(d.c_str(), 32, 32, 0);
    EXPECT_EQ(sd->cache_index, 1);
    EXPECT_EQ(tv_engine->tilesheets.count, count);
    // This second reference to c is dropped by the next line, so the loop after it finds each of
    // the three sheets with one reference left.
    EXPECT_EQ(tv_render_tilesheet_load(c.c_str(), 8, 8, 0), sc);
    tv_render_tilesheet_free(sc);
    for (Tilesheet *s : {s2, sc, sd})
        EXPECT_EQ(tv_render_tilesheet_free(s), nullptr);
    EXPECT_TRUE(cacheEmpty());
}

// A hash of 0 marks a free slot, so a path that sums to 0 cannot be entered. It still loads, but
// each load gives a sheet of its own.
TEST(TilesheetCache, PathHashingToZeroIsNotCached)
{
    EXPECT_EQ(tilesheetPathHash("ab"), 'a' + 'b');
    // The hash adds the characters as signed values, so 0xff counts as -1 and the sum is 97 - 1 =
    // 96.
    EXPECT_EQ(tilesheetPathHash("a\xff"), 'a' - 1);
    /* A file name of high bytes that brings the whole path's sum to 0. */
    std::string base = g_dir + "/";
    // The amount the file name has to add. If the directory sums to 1000, need is -1000: seven
    // bytes of 0x80 at -128 each leave -104, which becomes the last byte. The loop stops between
    // -128 and -1, so that byte fits a signed char and can be neither a slash nor the terminating
    // zero.
    int32_t need = -tilesheetPathHash(base.c_str());
    std::string name;
    while (need < -128) {
        name += (char)0x80;
        need += 128;
    }
    name += (char)(signed char)need;
    ASSERT_EQ(tilesheetPathHash((base + name).c_str()), 0);
    std::string path = writePng(name, 32, 32, opaque);
    Tilesheet *s1 = tv_render_tilesheet_load(path.c_str(), 32, 32, 0);
    Tilesheet *s2 = tv_render_tilesheet_load(path.c_str(), 32, 32, 0);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s2, nullptr);
    EXPECT_NE(s1, s2);
    EXPECT_EQ(s1->cache_index, -1);
    EXPECT_EQ(tv_render_tilesheet_free(s1), nullptr);
    EXPECT_EQ(tv_render_tilesheet_free(s2), nullptr);
    EXPECT_TRUE(cacheEmpty());
}

TEST(Tilesheet, IsometricTrimming)
{
    /* 3 x 2 tiles of 32 x 32; per tile: the first row with a non-zero alpha. */
    const int first_row[6] = {10, 32, 0, 20, 0, 31};
    std::string path = writePng("isom.png", 96, 64, [&](int x, int y) -> uint32_t {
        // Pixel (40, 50) lies in tile 50 / 32 * 3 + 40 / 32 = 4, at row 18 of it.
        int tile = y / 32 * 3 + x / 32, row = y % 32;
        // An alpha of 1 in the last column must be enough, so the whole row has to be searched and
        // any alpha above 0 counts. The rows below 20 are clear again, yet they stay part of the
        // visible 12.
        if (tile == 3) /* one faint pixel in the last column decides */
            return row == 20 && x % 32 == 31 ? 0x01ffffffu : 0x00ffffffu;
        // Clear pixels keep a colour, so a test on anything but alpha would see them as filled.
        return row >= first_row[tile] ? 0xff00ff00u : 0x00ff00ffu;
    });
    Tilesheet *ts = tv_render_tilesheet_isom_load(path.c_str(), 32, 32, TEX_RGBA8888);
    ASSERT_NE(ts, nullptr);
    // The expected coordinates below divide by 64, so a different texture height would make them
    // meaningless.
    ASSERT_EQ(ts->tex_h, 64u);
    const float sy = 2.0f / 480;
    for (int n = 0; n < 6; n++) {
        SCOPED_TRACE(n);
        int visible = 32 - first_row[n];
        int row = n / 3;
        const TileCoords &t = ts->tiles[n];
        // Only the top edge moves; the bottom stays at the tile's lower border. Tile 3 keeps 12
        // rows: its visible_h is 12 * 2 / 480 = 0.05 and its t0 is (64 - 12) / 64 = 0.8125, with
        // t1 still 1.
        EXPECT_FLOAT_EQ(t.visible_h, visible * sy);
        EXPECT_FLOAT_EQ(t.t0, (float)((row + 1) * 32 - visible) / 64);
        EXPECT_FLOAT_EQ(t.t1, (float)((row + 1) * 32) / 64);
        EXPECT_FLOAT_EQ(t.s0, (float)(n % 3) * 0.25f);
        EXPECT_FLOAT_EQ(t.s1, (float)(n % 3 + 1) * 0.25f);
    }
    /* The worked case: 10 clear rows of 32 give 22 visible, t0 10 rows down. */
    EXPECT_FLOAT_EQ(ts->tiles[0].visible_h, 22 * sy);
    EXPECT_FLOAT_EQ(ts->tiles[0].t0, 10.0f / 64);
    // A tile with nothing to show keeps no height, and its t0 and t1 coincide at 0.5.
    EXPECT_EQ(ts->tiles[1].visible_h, 0.0f);
    tv_render_tilesheet_free(ts);
}

TEST(TileAnimation, StepAdvancesByElapsedTime)
{
    // Here elapsed is the time already spent in the current frame and ms is the time to add. From
    // frame 0, 250 ms use up two frames of 100 and leave 50 in frame 2. Reaching a duration
    // exactly moves on: 60 + 40 gives frame 1 with 0 elapsed.
    struct Case {
        std::vector<uint32_t> durations;
        int32_t current;
        uint32_t elapsed, ms;
        int32_t want_current;
        uint32_t want_elapsed;
        // True when at least one frame was passed, even if the animation comes back to where it
        // was. For {30, 50, 20}, 2000 ms are 20 full cycles of 100, so frame 1 at 40 ms stays as
        // it is but still counts as changed.
        bool changed;
    } cases[] = {
        {{100, 100, 100}, 0, 0, 250, 2, 50, true}, /* the 250 ms worked case */
        {{100, 100, 100}, 0, 0, 99, 0, 99, false},
        {{100, 100, 100}, 0, 60, 40, 1, 0, true},
        {{100, 100, 100}, 2, 0, 100, 0, 0, true},      /* wraps to the first frame */
        {{100, 100}, 1, 0, 1000000, 1, 0, true},       /* many cycles at once */
        {{30, 50, 20}, 1, 40, 2000, 1, 40, true},
        {{0, 100}, 0, 0, 0, 1, 0, true},               /* 0 ms frames are passed over */
        {{0, 0, 0}, 1, 0, 5000, 1, 5000, false},       /* all 0 ms: stands, never spins */
        {{}, 0, 0, 100, 0, 100, false},                /* no frames at all */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "frames " << c.durations.size() << " ms " << c.ms);
        std::vector<TileAnimFrame> frames;
        for (uint32_t d : c.durations)
            frames.push_back(TileAnimFrame{0, 0, d});
        // The animation borrows the vector's storage, so frames must neither grow nor go away
        // while it is in use.
        TileAnimation a{frames.data(), (int32_t)frames.size(), c.elapsed, c.current};
        EXPECT_EQ(tileAnimationStep(a, c.ms), c.changed);
        EXPECT_EQ(a.current, c.want_current);
        // With no frames only the result and the current index are fixed; the time left is not
        // checked.
        if (!c.durations.empty()) {
            EXPECT_EQ(a.elapsed, c.want_elapsed);
        }
    }
}

namespace {

/* A 32 x 16 sheet of 8 x 8 tiles, 4 by 2, with an animation file of text. */
struct AnimCase {
    const char *name;
    std::string body; /* everything after the image line */
    // What applying the file returns. A file without a single complete animation is still a
    // success, 0.
    int32_t result;
    int32_t anims;
    // Needs at least as many entries as anims, since the test indexes it by animation.
    std::vector<int32_t> frames_per_anim;
};

} // namespace

TEST(TileAnimation, ApplyReadsWellFormedAndMalformedFiles)
{
    /* Three stacked 8 x 8 frames: frame k is filled with k + 1. */
    std::string strip = writePng("strip.png", 8, 24, [](int, int y) { return 0xff000000u | (uint32_t)(y / 8 + 1); });
    // The first line of an animation file names the image that holds the frames; the cases supply
    // what follows.
    const std::string head = strip + "\n";
    // T opens a block, F adds a frame to it and only E makes it an animation, so an unclosed block
    // is dropped and a second T starts over. The letter has to come first on its line. Frame
    // numbers outside the tables are kept, not refused. In the overlong case the F stands right
    // after 511 characters, where a reader taking 511 at a time would mistake it for a new line.
    const AnimCase cases[] = {
        {"two animations", "T\nF 0 1 100\nF 1 1 100\nE\n\nT one\nF 2 5 50\nE\n", 0, 2, {2, 1}},
        {"comments and blanks", "# note\n\nT\nx F 9 9 9\nF 0 0 10\nE\n", 0, 1, {1}},
        {"F before T", "F 0 1 100\nT\nF 0 1 100\nE\n", 0, 1, {1}},
        {"T without E", "T\nF 0 1 100\n", 0, 0, {}},
        {"E without T", "E\nT\nF 0 0 10\nE\n", 0, 1, {1}},
        {"T block after the last E", "T\nF 0 1 100\nE\nT\nF 1 2 100\n", 0, 1, {1}},
        {"T twice", "T\nF 0 1 100\nT\nF 1 2 100\nE\n", 0, 1, {1}},
        {"all frames 0 ms", "T\nF 0 0 0\nF 1 0 0\nE\n", 0, 1, {2}},
        {"out of range indexes", "T\nF 7 99999 100\nF -1 -5 100\nF 0 8 100\nE\n", 0, 1, {3}},
        {"unparsable frame", "T\nF 1 2\nF 0 0 10\nE\n", 0, 1, {1}},
        {"hex and octal", "T\nF 0x1 010 0x10\nE\n", 0, 1, {1}},
        /* The tail of an overlong line is not a line of its own. */
        {"overlong line", "T\nF 0 1 100\n" + std::string(511, 'x') + "F 1 1 100\nE\n", 0, 1, {1}},
        {"no body", "", 0, 0, {}},
    };
    for (const AnimCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = writeText("anim.txt", head + c.body);
        Tilesheet *ts = tv_render_tilesheet_new(4, 2, 8, 8, TEX_RGBA8888);
        ASSERT_EQ(tv_render_tilesheet_animation_apply(ts, file.c_str()), c.result);
        // Has to stop the test on a mismatch, because the loop below indexes anims up to this
        // count.
        ASSERT_EQ(ts->anim_count, c.anims);
        // The 8 x 24 strip is cut into three frames whatever the text says, even when no animation
        // comes of it.
        EXPECT_EQ(ts->frame_count, 3);
        for (int32_t i = 0; i < c.anims; i++)
            EXPECT_EQ(ts->anims[i].frame_count, c.frames_per_anim[i]) << i;
        /* Stepping never hangs and never reads outside the tables (ASan). */
        tv_engine->core.prev_frame_ticks = 0;
        // The two ticks stay 70 apart for all twenty calls, and the cases include 0 ms durations
        // and frame numbers far outside the sheet.
        tv_engine->core.last_frame_ticks = 70;
        for (int k = 0; k < 20; k++)
            tv_render_tilesheet_animate(ts);
        // A sheet that already has animations refuses another file. One that got none may be given
        // a file again.
        EXPECT_EQ(tv_render_tilesheet_animation_apply(ts, file.c_str()), c.anims > 0 ? -1 : 0);
        tv_render_tilesheet_free(ts);
    }

    /* The frame numbers of the worked cases. */
    std::string file = writeText("anim.txt", head + "T\nF 0x1 010 0x10\nF 2 3 250\nE\n");
    Tilesheet *ts = tv_render_tilesheet_new(4, 2, 8, 8, TEX_RGBA8888);
    ASSERT_EQ(tv_render_tilesheet_animation_apply(ts, file.c_str()), 0);
    const TileAnimFrame *f = ts->anims[0].frames;
    // Numbers follow the C prefixes: 0x1 is 1, 010 is octal and gives 8, and 0x10 is 16. The order
    // is source, target, duration.
    EXPECT_EQ(f[0].source, 1);
    EXPECT_EQ(f[0].target, 8);
    EXPECT_EQ(f[0].duration, 16u);
    EXPECT_EQ(f[1].source, 2);
    EXPECT_EQ(f[1].target, 3);
    EXPECT_EQ(f[1].duration, 250u);
    // Counted in pixels, 8 * 8. A pixel takes four bytes, so frame 2 begins at byte 2 * 64 * 4 =
    // 512.
    EXPECT_EQ(ts->frame_size, 64);
    /* A strip one tile wide keeps its pixels: frame k is rows 8k..8k+7. */
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(ts->frame_pixels[k * 64 * 4], k + 1);
    tv_render_tilesheet_free(ts);
}

// Frames side by side share image rows, so they must be rearranged until each frame's 64 pixels
// lie together. The top left pixel of frame 1 is at byte 32 of the image but at byte 256 of
// frame_pixels.
TEST(TileAnimation, GridFramesAndFailures)
{
    /* A 16 x 24 grid of 8 x 8 frames, numbered left to right, top to bottom. */
    std::string grid =
        writePng("grid.png", 16, 24, [](int x, int y) { return 0xff000000u | (uint32_t)(y / 8 * 2 + x / 8 + 1); });
    std::string file = writeText("grid.txt", grid + "\nT\nF 5 0 10\nE\n");
    Tilesheet *ts = tv_render_tilesheet_new(4, 2, 8, 8, TEX_RGBA8888);
    ASSERT_EQ(tv_render_tilesheet_animation_apply(ts, file.c_str()), 0);
    ASSERT_EQ(ts->frame_count, 6);
    for (int k = 0; k < 6; k++)
        for (int p = 0; p < 64; p++)
            ASSERT_EQ(ts->frame_pixels[(k * 64 + p) * 4], k + 1) << "frame " << k << " pixel " << p;
    tv_render_tilesheet_free(ts);

    /* Failures leave the sheet as it was. */
    ts = tv_render_tilesheet_new(4, 2, 8, 8, TEX_RGBA8888);
    std::string no_image = writeText("noimg.txt", g_dir + "/absent.png\nT\nF 0 0 10\nE\n");
    // Captured only to keep the test log quiet; the text itself is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_render_tilesheet_animation_apply(ts, no_image.c_str()), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tv_render_tilesheet_animation_apply(ts, (g_dir + "/absent.txt").c_str()), -1);
    EXPECT_EQ(tv_render_tilesheet_animation_apply(nullptr, file.c_str()), -1);
    // Checked after all the failed attempts, so none of them may have left a partial result
    // behind.
    EXPECT_EQ(ts->anim_count, 0);
    EXPECT_EQ(ts->frame_pixels, nullptr);
    tv_render_tilesheet_animate(nullptr);
    tv_render_tilesheet_free(ts);
}
