// Map files loaded with their sheets and tile maps in a real window (Mesa's
// software OpenGL under Xvfb): the compiled Tiled fixture drawn at two map
// cameras, tile size overrides, isometric maps, two layers sharing a sheet,
// the map's "tileset" and "animation" as the fallback, and loads that fail
// after some layers were built, which must release every sheet they took.
#include "../helpers/test_engine.h"
#include "../helpers/test_files.h"
#include "map_builder.h"
#include "tilemap.h"
#include "tilesheet.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_dir;

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env();
        g_dir = test_engine_home();
        unsetenv("FORCE_32BPP");
        ASSERT_NE(test_engine_window(), nullptr);
    }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

// Window pixel (x, y) from the top-left as 0xRRGGBB.
uint32_t pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

// The colour within the precision of a 5-bit channel.
bool near(uint32_t got, uint32_t want)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int a = (int)(got >> shift & 0xFF), b = (int)(want >> shift & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

void drawMap(Map *map)
{
    tv_render_blend_disable();
    tv_render_offset(0, 0);
    tv_render_tint(255, 255, 255, 255);
    tv_render_clearcolor_set(0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_begin();
    for (uint32_t i = 0; i < map->layer_count; i++)
        tv_tilemap_draw(map->layers[i].tilemap);
    tv_render_end();
}

// A sheet image of w x h tiles in a row, each a solid colour (0 = transparent).
std::string sheetImage(const std::string &name, int w, int h, const std::vector<uint32_t> &rgb, int clear_top = 0)
{
    std::string path = g_dir + "/" + name;
    test_write_png(path, w * (int)rgb.size(), h, [&](int x, int y) {
        uint32_t c = rgb[(size_t)(x / w)];
        if (!c || y < clear_top)
            return 0u;
        return 0xFF000000u | (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    });
    return path;
}

// True when the path's sheet is no longer loaded: loading it again with
// another tile size gives that size (a cached sheet keeps its first one).
bool sheetReleased(const std::string &path)
{
    Tilesheet *ts = tv_render_tilesheet_load(path.c_str(), 3, 3, TV_TEX_RGBA8888);
    bool fresh = ts && ts->tile_w == 3;
    tv_render_tilesheet_free(ts);
    return fresh;
}

// A map of layers over images, each 2 x 2 tiles of 16 x 16.
mapb::MapFile layersOver(const std::vector<std::vector<std::pair<std::string, std::string>>> &layer_props,
                         const std::vector<std::pair<std::string, std::string>> &map_props = {})
{
    mapb::MapFile m;
    m.map_list = m.list(map_props);
    for (const auto &props : layer_props) {
        mapb::Layer l;
        l.props = m.list(props);
        l.cells = {1, 0, 0, 1};
        m.layers.push_back(l);
    }
    return m;
}

Map *loadBuilt(const mapb::MapFile &m, const char *name, int32_t tw = -1, int32_t th = -1)
{
    const std::string path = g_dir + "/" + name;
    m.save(path);
    return tw < 0 && th < 0 ? tv_map_load(path.c_str()) : tv_map_load_override(path.c_str(), tw, th);
}

TEST(GlMap, CompiledFixtureDrawsAtTwoCameras)
{
    // The map names its images relative to its own directory.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(TV_MAP_FIXTURES), 0);
    Map *map = tv_map_load("small.tvmz");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->layer_count, 2u);
    for (uint32_t i = 0; i < 2; i++) {
        const MapLayer &l = map->layers[i];
        ASSERT_NE(l.tilemap, nullptr);
        EXPECT_EQ(l.tilemap->width, 6);
        EXPECT_EQ(l.tilemap->height, 4);
        ASSERT_NE(l.tilesheet, nullptr);
        EXPECT_EQ(l.tilesheet->format, TV_TEX_RGBA5551);
        EXPECT_EQ(l.tilesheet->tile_w, 16u);
        EXPECT_EQ(l.tilemap->renderer->isometric, 0);
    }
    EXPECT_NE(map->layers[0].tilesheet, map->layers[1].tilesheet);
    EXPECT_EQ(map->layers[0].tilemap->data[0], 2u | 0x20000u | 0x80000u); // wall: blocks left and right
    EXPECT_EQ(map->layers[0].tilemap->data[18], 1u | 0x10000u | 0x40000u); // floor: blocks up and down
    EXPECT_STREQ(tv_map_prop(map->objects[0].properties, "player_id"), "1");

    // Tile n of tiles.png is (30n, 255 - 30n, 100); deco tile 1 is white.
    const uint32_t wall = 0x3CC364, floor = 0x1EE164, white = 0xFFFFFF;
    struct {
        int32_t cam_x, cam_y;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {0, 0, 8, 8, wall},     {0, 0, 40, 8, 0},   {0, 0, 8, 56, floor},  {0, 0, 88, 56, floor},
        // deco (2..3, 2) moved 4 pixels right and 2 up (its camera offset is (-4, 2))
        {0, 0, 40, 36, white},  {0, 0, 66, 36, white}, {0, 0, 34, 36, 0},  {0, 0, 70, 36, 0},
        {16, 8, 8, 8, 0},       {16, 8, 66, 8, wall},  {16, 8, 8, 44, floor},
        {16, 8, 22, 28, white}, {16, 8, 18, 28, 0},
    };
    for (int pass = 0; pass < 2; pass++) {
        const int32_t cx = pass ? 16 : 0, cy = pass ? 8 : 0;
        if (pass)
            tv_map_camera_move(map, cx, cy);
        EXPECT_EQ(map->camera_x, cx);
        EXPECT_EQ(map->camera_y, cy);
        EXPECT_EQ(map->layers[1].tilemap->renderer->cam_x, cx - 4);
        EXPECT_EQ(map->layers[1].tilemap->renderer->cam_y, cy + 2);
        drawMap(map);
        for (const auto &c : cases) {
            if (c.cam_x != cx || c.cam_y != cy)
                continue;
            EXPECT_TRUE(near(pixel(c.x, c.y), c.colour))
                << "camera " << cx << ", " << cy << " pixel " << c.x << ", " << c.y << ": " << std::hex
                << pixel(c.x, c.y) << " not " << c.colour;
        }
    }
    EXPECT_EQ(tv_map_unload(map), 0);
    EXPECT_TRUE(sheetReleased("tiles.png"));
    EXPECT_TRUE(sheetReleased("deco.png"));

    // Overridden tile width: every layer's sheet is cut 8 pixels wide.
    map = tv_map_load_override("small.tvmz", 8, -1);
    ASSERT_NE(map, nullptr);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(map->layers[i].tile_width, 8);
        EXPECT_EQ(map->layers[i].tile_height, 16);
        EXPECT_EQ(map->layers[i].tilesheet->tile_w, 8u);
        EXPECT_EQ(map->layers[i].tilesheet->tile_h, 16u);
    }
    tv_map_unload(map);
    EXPECT_EQ(tv_map_unload(nullptr), 0);
    tv_map_camera_move(nullptr, 1, 1);
    ASSERT_EQ(chdir(cwd), 0);
}

TEST(GlMap, TwoLayersShareOneSheet)
{
    const std::string img = sheetImage("shared.png", 16, 16, {0, 0xFF0000});
    Map *map = loadBuilt(layersOver({{{"tileset", img}}, {{"tileset", img}}}), "shared.tvmz");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->layers[0].tilesheet, map->layers[1].tilesheet);
    EXPECT_EQ(map->layers[0].tilesheet->refs, 2);
    tv_map_unload(map);
    EXPECT_TRUE(sheetReleased(img));
}

TEST(GlMap, MapTilesetAndAnimationAreTheFallback)
{
    const std::string a = sheetImage("a.png", 16, 16, {0, 0x00FF00}), b = sheetImage("b.png", 16, 16, {0, 0xFF});
    const std::string strip = sheetImage("frames.png", 16, 16, {0xFFFFFF, 0xFF00FF});
    const std::string anim = g_dir + "/a.anim";
    FILE *f = fopen(anim.c_str(), "w");
    fprintf(f, "%s\nT\nF 0 1 100\nF 1 1 100\nE\n", strip.c_str());
    fclose(f);
    // Layer 0 names nothing, layer 1 names "NO SUCH KEY" (missing too): both
    // take the map's sheet with its animation; layer 2 has its own sheet and
    // an animation file that does not exist, which is ignored.
    Map *map = loadBuilt(layersOver({{{"name", "x"}},
                                     {{"tileset", "NO SUCH KEY"}},
                                     {{"tileset", b}, {"animation", g_dir + "/none.anim"}}},
                                    {{"tileset", a}, {"animation", anim}}),
                         "fallback.tvmz");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->layers[0].tilesheet, map->layers[1].tilesheet);
    EXPECT_EQ(map->layers[0].tilesheet->anim_count, 1);
    EXPECT_NE(map->layers[2].tilesheet, map->layers[0].tilesheet);
    EXPECT_LE(map->layers[2].tilesheet->anim_count, 0);
    tv_map_unload(map);
    EXPECT_TRUE(sheetReleased(a));
    EXPECT_TRUE(sheetReleased(b));
}

TEST(GlMap, IsometricMaps)
{
    // Tiles 16 x 16 whose top 4 rows are clear; rows 8 pixels apart; the
    // layer's y offset 5.
    const std::string img = sheetImage("iso.png", 16, 16, {0, 0xFF0000, 0x00FF00}, 4);
    mapb::MapFile m = layersOver({{{"tileset", img}}});
    m.kind = mapb::kIsometric;
    m.layers[0].word2 = 8;
    m.layers[0].offset_y = 5;
    struct {
        int32_t tw, th;
        int32_t tile_h, row;
    } cases[] = {{-1, -1, 16, 8}, {-1, 8, 8, 4}, {8, -1, 16, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "override " << c.tw << " x " << c.th);
        Map *map = loadBuilt(m, "iso.tvmz", c.tw, c.th);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->isometric, 1);
        const MapLayer &l = map->layers[0];
        const TileRenderer *r = l.tilemap->renderer;
        EXPECT_EQ(r->isometric, 1);
        EXPECT_EQ(r->row_h, c.row);
        EXPECT_EQ(l.tile_height, c.tile_h);
        EXPECT_EQ(r->cam_x, 0); // an isometric layer starts at camera (0, 0)
        EXPECT_EQ(r->cam_y, 0);
        // Trimmed: the first coloured tile shows only its lower rows.
        const int32_t coloured = 16 / (c.tw > 0 ? c.tw : 16);
        ASSERT_GT(l.tilesheet->tile_count, coloured);
        EXPECT_FLOAT_EQ(l.tilesheet->tiles[coloured].visible_h, (float)(c.tile_h - 4) * tv_engine->video.sy);
        tv_map_camera_move(map, 10, 20);
        EXPECT_EQ(r->cam_x, 10 + c.row);
        EXPECT_EQ(r->cam_y, 25);
        tv_map_unload(map);
        EXPECT_TRUE(sheetReleased(img));
    }
}

TEST(GlMap, FailedLoadsReleaseEverything)
{
    const std::string img = sheetImage("fail.png", 16, 16, {0, 0xFF0000});
    auto brokenSecondLayer = [&] {
        mapb::MapFile m = layersOver({{{"tileset", img}}, {{"tileset", img}}});
        m.section_hook = [](std::vector<std::string> &s) { s[5] = std::string(s[5].size(), '\x07'); };
        return m;
    };
    auto negativeRows = [&] {
        mapb::MapFile m = layersOver({{{"tileset", img}}, {{"tileset", img}}});
        m.kind = mapb::kIsometric;
        m.layers[0].word2 = 8;
        m.layers[1].word2 = 0xFFFFFFF0u;
        return m;
    };
    struct {
        const char *what;
        mapb::MapFile map;
    } cases[] = {
        {"no tileset anywhere", layersOver({{{"name", "x"}}}, {{"animation", "x.anim"}})},
        {"an image that cannot be loaded", layersOver({{{"tileset", img}}, {{"tileset", g_dir + "/none.png"}}})},
        {"second layer's tiles damaged", brokenSecondLayer()},
        {"a tile map that cannot be made", negativeRows()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(loadBuilt(c.map, "fail.tvmz"), nullptr) << c.what;
        EXPECT_TRUE(sheetReleased(img)) << c.what;
    }
    EXPECT_EQ(tv_map_load(nullptr), nullptr);
    EXPECT_EQ(tv_map_load((g_dir + "/no such map.tvmz").c_str()), nullptr);
}

} // namespace
