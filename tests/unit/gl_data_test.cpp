// The game's data set, read through the engine the way the game reads it:
// the sounds decode as mono 44100 Hz within their lengths and without
// clicks at the ends, the health-bar image has its layout, the projectile
// tables parse, every sprite file has the directions and frames the game
// shows with tiles that exist on its sheet and hitboxes inside the tile,
// and the map holds what the match needs: at most 50 objects, four players
// with ids 1-4, only the player and plant logics, every object on a free
// cell above a floor, and no way out of the map from any object.
#include "data.h"
#include "engine.h"
#include "mixer.h"
#include "sprite.h"
#include "tilesheet.h"
#include "../helpers/test_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The engine finds "res/..." in the current directory: the source tree.
void start()
{
    static bool once = [] {
        if (chdir(TV_SOURCE_DIR) != 0)
            abort();
        test_engine_window();
        return true;
    }();
    (void)once;
}

std::vector<uint8_t> fileBytes(const char *path)
{
    std::vector<uint8_t> out;
    File *f = tv_file_open(path, "rb");
    if (!f)
        return out;
    uint8_t buf[4096];
    int32_t n;
    while ((n = tv_file_read(buf, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    tv_file_close(f);
    return out;
}

// ------------------------------------------------------------------ sounds

TEST(DataSet, SoundsAreMono44100WithinTheirLengths)
{
    start();
    struct Case {
        const char *path;
        double shortest, longest; // seconds
    } cases[] = {
        {"res/sfx/vorp_win.ogg", 1, 3},  {"res/sfx/zindle_win.ogg", 1, 3}, {"res/sfx/grottle_win.ogg", 1, 3},
        {"res/sfx/drubnik_win.ogg", 1, 3}, {"res/sfx/uproot.ogg", 0.1, 1}, {"res/sfx/hit.ogg", 0.1, 1},
        {"res/sfx/crunch.ogg", 0.1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The identification header: first page, first packet.
        std::vector<uint8_t> b = fileBytes(c.path);
        ASSERT_GT(b.size(), 64u);
        ASSERT_EQ(memcmp(b.data(), "OggS", 4), 0);
        size_t p = 27 + b[26];
        ASSERT_LT(p + 16, b.size());
        ASSERT_EQ(memcmp(&b[p], "\x01vorbis", 7), 0);
        EXPECT_EQ(b[p + 11], 1) << "channels";
        uint32_t rate = b[p + 12] | b[p + 13] << 8 | b[p + 14] << 16 | (uint32_t)b[p + 15] << 24;
        EXPECT_EQ(rate, 44100u);

        // Loaded as the match loads it: decoded completely, one channel.
        Sound *s = tv_sound_streamed_load(c.path, 0, 1);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->pcm, nullptr);
        int32_t n = s->pcm_length / 2;
        double seconds = n / 44100.0;
        EXPECT_GE(seconds, c.shortest);
        EXPECT_LE(seconds, c.longest);
        int32_t peak = 0;
        for (int32_t i = 0; i < n; i++)
            peak = std::max(peak, std::abs((int32_t)s->pcm[i]));
        EXPECT_GT(peak, 26000) << "peaks are normalised";
        // No click: both ends start and finish near silence.
        for (int32_t i : {0, 1, n - 2, n - 1})
            EXPECT_LT(std::abs((int32_t)s->pcm[i]), 1000) << "sample " << i;
        tv_sound_unload(s);
    }
}

// ------------------------------------------------------------ health bars

TEST(DataSet, HealthBarsAre256x64InFourRows)
{
    start();
    ImageData img = tv_img_load_raw("res/healthbars.png");
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.width, 256);
    EXPECT_EQ(img.height, 64);
    // Each row's full bar is painted (opaque in the middle), and the four
    // rows' full bars differ in colour.
    std::vector<uint32_t> mids;
    for (int p = 0; p < 4 && img.width == 256 && img.height == 64; p++) {
        for (int x : {64, 192}) {
            const uint8_t *px = img.pixels + 4 * ((16 * p + 8) * 256 + x);
            EXPECT_EQ(px[3], 255) << "player " << p << " x " << x;
        }
        const uint8_t *px = img.pixels + 4 * ((16 * p + 8) * 256 + 64);
        mids.push_back(px[0] << 16 | px[1] << 8 | px[2]);
    }
    std::sort(mids.begin(), mids.end());
    EXPECT_EQ(std::unique(mids.begin(), mids.end()), mids.end());
    free(img.pixels);
}

// ------------------------------------------------------ projectile tables

// Reads the lines of a table file as the match does (up to an empty line).
std::vector<std::string> tableLines(const char *path)
{
    std::vector<std::string> lines;
    File *f = tv_file_open(path, "rb");
    if (!f)
        return lines;
    char buf[2048];
    while (tv_file_gets(buf, sizeof buf, f) > 0 && buf[0] != '\n' && buf[0] != '\r')
        lines.push_back(buf);
    tv_file_close(f);
    return lines;
}

// The integers of one line: exactly `count` of them, separated by spaces.
std::vector<int32_t> lineInts(const std::string &line, int32_t count)
{
    std::vector<int32_t> v(count + 1, INT32_MIN);
    tv_util_string_to_int_array(line.c_str(), " ", v.data(), count + 1);
    EXPECT_NE(v[count - 1], INT32_MIN) << "fewer than " << count << " numbers in: " << line;
    EXPECT_EQ(v[count], INT32_MIN) << "more than " << count << " numbers in: " << line;
    v.resize(count);
    return v;
}

TEST(DataSet, ProjectileTablesParse)
{
    start();
    std::vector<std::string> types = tableLines("res/bullets.lst");
    ASSERT_GE(types.size(), 1u);
    const int32_t n = (int32_t)types.size();
    ImageData img = tv_img_load_raw("res/bullets.png");
    ASSERT_NE(img.pixels, nullptr);
    Tilesheet *sheet = tv_render_tilesheet_load("res/bullets.png", 32, 32, 2);
    EXPECT_NE(sheet, nullptr);
    for (const std::string &line : types) {
        std::vector<int32_t> v = lineInts(line, 7);
        SCOPED_TRACE(line);
        EXPECT_GE(v[0], 0);
        EXPECT_GE(v[1], 0);
        EXPECT_GT(v[2], 0);
        EXPECT_GT(v[3], 0);
        EXPECT_LE(v[0] + v[2], img.width);
        EXPECT_LE(v[1] + v[3], img.height);
        EXPECT_GT(v[6], 0) << "lifetime";
    }
    free(img.pixels);
    tv_render_tilesheet_free(sheet);
    std::vector<std::string> damage = tableLines("res/bullets.dmg");
    ASSERT_EQ((int32_t)damage.size(), n);
    for (const std::string &line : damage)
        lineInts(line, n);
}

// ----------------------------------------------------------------- sprites

// Opaque pixels of one tile of a sheet image, and how many lie in a box.
struct TilePixels {
    int32_t opaque = 0, inside = 0;
};

TilePixels tilePixels(const ImageData &img, int32_t tile, int32_t tw, int32_t th, const SpriteFrame &f)
{
    TilePixels out;
    int32_t cols = img.width / tw;
    int32_t x0 = tile % cols * tw, y0 = tile / cols * th;
    for (int32_t y = 0; y < th; y++)
        for (int32_t x = 0; x < tw; x++) {
            if (img.pixels[4 * ((y0 + y) * img.width + x0 + x) + 3] == 0)
                continue;
            out.opaque++;
            out.inside += x >= f.hx && x < f.hx + f.hw && y >= f.hy && y < f.hy + f.hh;
        }
    return out;
}

// Loads a sprite file as the match does and checks every direction the game
// shows: frames present (walking ones with at least 4), each frame a drawn
// tile of the sheet, with a hitbox inside the tile that holds most of the
// picture but not the whole tile.
void checkSprite(const char *path, uint32_t directions, const std::vector<uint32_t> &walking, bool one_hitbox)
{
    SCOPED_TRACE(path);
    Sprite *s = tv_sprite_load(path, 0, 2);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->sheet, nullptr);
    ImageData img = tv_img_load_raw(s->sheet_path);
    ASSERT_NE(img.pixels, nullptr);
    const int32_t tw = s->tile_w, th = s->tile_h;
    const SpriteFrame &first = s->dirs[0].frames[0];
    for (uint32_t d = 0; d < SPRITE_DIRECTIONS; d++) {
        SCOPED_TRACE("direction " + std::to_string(d));
        const SpriteDirection &dir = s->dirs[d];
        if (d >= directions) {
            EXPECT_EQ(dir.frame_count, 0u) << "a direction the game never shows";
            continue;
        }
        bool walks = std::find(walking.begin(), walking.end(), d) != walking.end();
        EXPECT_GE(dir.frame_count, walks ? 4u : 1u);
        for (uint32_t k = 0; k < dir.frame_count; k++) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const SpriteFrame &f = dir.frames[k];
            EXPECT_GT(f.duration, 0);
            ASSERT_GE(f.tile, 0);
            ASSERT_LT(f.tile, s->sheet->tile_count);
            EXPECT_GE(f.hx, 0);
            EXPECT_GE(f.hy, 0);
            EXPECT_GT(f.hw, 0);
            EXPECT_GT(f.hh, 0);
            EXPECT_LE(f.hx + f.hw, tw);
            EXPECT_LE(f.hy + f.hh, th);
            EXPECT_TRUE(f.hw < tw || f.hh < th) << "the hitbox is the whole tile";
            TilePixels px = tilePixels(img, f.tile, tw, th, f);
            EXPECT_GT(px.opaque, 20) << "tile " << f.tile << " is empty";
            EXPECT_GE(px.inside * 4, px.opaque * 3) << "the hitbox misses the picture";
            if (one_hitbox) {
                EXPECT_EQ(f.hx, first.hx);
                EXPECT_EQ(f.hy, first.hy);
                EXPECT_EQ(f.hw, first.hw);
                EXPECT_EQ(f.hh, first.hh);
            }
        }
    }
    free(img.pixels);
    tv_sprite_free(s);
}

TEST(DataSet, SpriteFilesHaveWhatTheGameShows)
{
    start();
    // Players: standing, walking, pulling, carrying, carrying while walking,
    // each facing right and left; one hitbox throughout, so changing
    // animation never moves the body into a wall.
    for (const char *path : {"res/player.spr", "res/player2.spr", "res/player3.spr", "res/player4.spr"})
        checkSprite(path, 10, {2, 3, 8, 9}, true);
    // The plant: seed, growing, ripe, carrot, potato, onion, rutabaga.
    checkSprite("res/plant.spr", 7, {}, false);
}

// -------------------------------------------------------------------- map

const uint32_t kBlockUp = 0x10000, kBlockRight = 0x20000, kBlockDown = 0x40000, kBlockLeft = 0x80000;
const uint32_t kBlockAny = kBlockUp | kBlockRight | kBlockDown | kBlockLeft;

// Cells reached from a start cell, stepping to a neighbour only when that
// cell does not block movement in that direction; false when a step would
// leave the map.
bool enclosed(const Tilemap *t, int32_t col, int32_t row, std::string &why)
{
    std::vector<char> seen((size_t)t->width * t->height, 0);
    std::vector<std::pair<int32_t, int32_t>> todo{{col, row}};
    seen[(size_t)row * t->width + col] = 1;
    const struct {
        int32_t dx, dy;
        uint32_t bit;
        const char *name;
    } steps[] = {{1, 0, kBlockRight, "right"}, {-1, 0, kBlockLeft, "left"}, {0, 1, kBlockDown, "down"},
                 {0, -1, kBlockUp, "up"}};
    while (!todo.empty()) {
        auto [c, r] = todo.back();
        todo.pop_back();
        for (const auto &s : steps) {
            int32_t nc = c + s.dx, nr = r + s.dy;
            if (nc < 0 || nr < 0 || nc >= t->width || nr >= t->height) {
                why = "leaves the map going " + std::string(s.name) + " from cell (" + std::to_string(c) + ", " +
                      std::to_string(r) + ")";
                return false;
            }
            size_t i = (size_t)nr * t->width + nc;
            if (seen[i] || (t->data[i] & s.bit))
                continue;
            seen[i] = 1;
            todo.push_back({nc, nr});
        }
    }
    return true;
}

TEST(DataSet, MapHoldsWhatTheMatchNeeds)
{
    start();
    Map *m = tv_map_load("res/fjorp.tvmz");
    ASSERT_NE(m, nullptr);
    ASSERT_GE(m->layer_count, 1u);
    EXPECT_LE(m->object_count, 50u);
    const MapLayer &l0 = m->layers[0];
    for (uint32_t i = 0; i < m->layer_count; i++) {
        EXPECT_STRNE(tv_map_prop(m->layers[i].properties, "tileset"), "NO SUCH KEY") << "layer " << i;
        EXPECT_EQ(m->layers[i].tilemap->width, l0.tilemap->width);
        EXPECT_EQ(m->layers[i].tilemap->height, l0.tilemap->height);
    }
    int32_t players[4] = {0, 0, 0, 0}, plants = 0;
    for (uint32_t k = 0; k < m->object_count; k++) {
        const MapObject &o = m->objects[k];
        std::string ai = tv_map_prop(o.properties, "ai"), sprite = tv_map_prop(o.properties, "sprite");
        SCOPED_TRACE("object " + std::to_string(k) + " (" + ai + ") at (" + std::to_string(o.x) + ", " +
                     std::to_string(o.y) + ")");
        ASSERT_TRUE(ai == "player" || ai == "plant");
        if (ai == "player") {
            int32_t id = atoi(tv_map_prop(o.properties, "player_id"));
            ASSERT_TRUE(id >= 1 && id <= 4) << "player_id " << id;
            players[id - 1]++;
            EXPECT_EQ(sprite, data_character_sprites[id - 1]) << "player " << id << " is not its own character";
        } else {
            plants++;
            EXPECT_STREQ(tv_map_prop(o.properties, "player_id"), "NO SUCH KEY");
        }
        ASSERT_LT((uint32_t)o.layer, m->layer_count);
        const MapLayer &l = m->layers[o.layer];
        const Tilemap *t = l.tilemap;

        // Where the match puts it: its sprite's top left on the cell, its
        // body the sprite's hitbox.
        Sprite *s = tv_sprite_load(sprite.c_str(), 0, 2);
        ASSERT_NE(s, nullptr) << sprite;
        int32_t hx, hy, hw, hh;
        tv_sprite_hitbox(s, &hx, &hy, &hw, &hh);
        tv_sprite_free(s);
        int32_t x = l0.tile_width * o.x + hx, y = l0.tile_height * o.y + hy;
        int32_t c0 = x / l.tile_width, c1 = (x + hw - 1) / l.tile_width;
        int32_t r0 = y / l.tile_height, r1 = (y + hh - 1) / l.tile_height;
        ASSERT_TRUE(c0 >= 0 && r0 >= 0 && c1 < t->width && r1 < t->height) << "outside the map";
        for (int32_t r = r0; r <= r1; r++)
            for (int32_t c = c0; c <= c1; c++)
                EXPECT_EQ(t->data[r * t->width + c] & kBlockAny, 0u) << "in a blocking cell (" << c << ", " << r << ")";
        // Below it, in each column it covers, the first cell that blocks
        // anything is a floor.
        for (int32_t c = c0; c <= c1; c++) {
            int32_t r = r1 + 1;
            while (r < t->height && !(t->data[r * t->width + c] & kBlockAny))
                r++;
            ASSERT_LT(r, t->height) << "nothing below in column " << c;
            EXPECT_TRUE(t->data[r * t->width + c] & kBlockDown) << "no floor below in column " << c;
        }
        std::string why;
        EXPECT_TRUE(enclosed(t, c0, r0, why)) << why;
    }
    for (int32_t p = 0; p < 4; p++)
        EXPECT_EQ(players[p], 1) << "player_id " << p + 1;
    EXPECT_GE(plants, 10);
    EXPECT_LE(plants, 20);
    tv_map_unload(m);
}

} // namespace
