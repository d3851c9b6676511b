// The map file reader without a window: the compiled fixture map's layers,
// cells, properties and objects; the optional per-layer lists; tile size
// overrides with the isometric row rescale; property look-ups; and damaged
// files, each refused with nothing left allocated.
#include "map.h"
#include "map_builder.h"
#include "torvid.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

// Every allocation of the engine goes through these while a read is
// tracked (the test links with --wrap for malloc, calloc, realloc, free), so
// a refused file can be checked to leave nothing behind.
namespace {
// Addresses handed out while tracking was on and not yet given back. After a read and the matching
// mapFree(), whatever remains here was left behind.
std::set<void *> g_live_set;
std::set<void *> *const g_live = &g_live_set;
// Gate for the recording. It is off except around mapRead() and mapFree(), so allocations made by
// the test's own strings, vectors and streams stay out of the set.
bool g_track;
void note(void *p)
{
    if (g_track && p) {
        // Inserting allocates a tree node. With the flag still set, a node that came through the
        // wrapped malloc would re-enter note() and recurse, so recording pauses for the insert.
        // drop() pauses in the same way for the node it frees.
        g_track = false;
        g_live->insert(p);
        g_track = true;
    }
}
void drop(void *p)
{
    if (g_track && p) {
        g_track = false;
        // Erasing an address that is not in the set does nothing, so a block allocated before
        // tracking began can be freed during it without upsetting the count.
        g_live->erase(p);
        g_track = true;
    }
}
} // namespace

extern "C" {
// With --wrap, the linker sends calls to malloc to __wrap_malloc and resolves __real_malloc to the
// real allocator. These names must stay unmangled, hence the extern "C" block.
void *__real_malloc(size_t n);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t n);
void __real_free(void *p);
void *__wrap_malloc(size_t n)
{
    void *p = __real_malloc(n);
    note(p);
    return p;
}
void *__wrap_calloc(size_t n, size_t size)
{
    void *p = __real_calloc(n, size);
    note(p);
    return p;
}
void *__wrap_realloc(void *p, size_t n)
{
    void *q = __real_realloc(p, n);
    // When realloc fails to get memory it leaves the old block valid, so the old address has to
    // stay recorded.
    if (q) {
        // The old address goes first because realloc may return the same one: noting q and then
        // dropping an equal p would erase a block that is still live.
        drop(p);
        note(q);
    }
    return q;
}
void __wrap_free(void *p)
{
    drop(p);
    __real_free(p);
}
}

namespace {

using mapb::MapFile;

// Keeps each layer's values in the test's own arrays.
struct VectorSink : MapLayerSink {
    // One buffer per accepted layer, owned by the sink and filled by the reader through the
    // pointer from layerBegin(). When the outer vector grows, the inner ones are moved and their
    // storage stays put, so pointers handed out earlier remain valid. A sink used for a second
    // read keeps the first read's buffers and appends after them.
    std::vector<std::vector<uint32_t>> values;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    int refuse_at = -1; // layer index whose set-up fails
    int ends = 0;
    bool layerBegin(Map *, uint32_t index, uint32_t width, uint32_t height, uint32_t **out) override
    {
        if ((int)index == refuse_at)
            return false;
        // The cast makes the product 64 bits wide where size_t is. The extra element means even a
        // layer of no area gets real storage, and it makes a 6 x 4 layer's buffer 25 long, so
        // comparisons must stop at 24.
        values.emplace_back((size_t)width * height + 1);
        sizes.emplace_back(width, height);
        *out = values.back().data();
        return true;
    }
    // The count starts at 0 and is raised before the comparison, so the result is true and the
    // layer is accepted.
    bool layerEnd(Map *, uint32_t) override { return ++ends > 0; }
};

std::string tempPath(const char *name)
{
    // Made on the first call and shared by later ones, so saving under a name used before
    // overwrites that file.
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp writes the generated name over the X's, so the template must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/tvmapfile.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    return dir + "/" + name;
}

// Reads a map file, tracking the allocations the read makes.
Map *readMap(const std::string &path, VectorSink &sink, const char **why = nullptr, int32_t tw = -1,
             int32_t th = -1)
{
    File *f = tv_file_open(path.c_str(), "rb");
    // An ASSERT here would not compile, since those macros return without a value and this
    // function returns a Map.
    EXPECT_NE(f, nullptr) << path;
    // Forgets what an earlier read left. The file is opened before tracking starts and closed
    // after it stops, so only allocations made inside mapRead() are recorded.
    g_live->clear();
    g_track = true;
    Map *map = mapRead(f, tw, th, sink, why);
    g_track = false;
    tv_file_close(f);
    return map;
}

// Frees a map from readMap (or nothing): how many of the read's allocations are still live.
size_t freeMap(Map *map)
{
    // Tracking has to be on again for the frees to take addresses off the set. Call this before
    // the next readMap(), which clears the set. After a refused read the map is null, and the
    // result is what the failed read itself left.
    g_track = true;
    mapFree(map);
    g_track = false;
    return g_live->size();
}

// A valid map: one 2 x 2 layer, one object, properties everywhere.
MapFile baseMap()
{
    MapFile m;
    // Each list takes one reference entry per pair plus a terminator. This one fills entries 0 to
    // 2, the layer's list starts at 3 and the object's at 5, giving 7 entries in all. The damage
    // cases depend on this layout, so lists added by a test should come after these.
    m.map_list = m.list({{"tileset", "t.png"}, {"title", "base"}});
    uint32_t layer_list = m.list({{"name", "ground"}});
    uint32_t object_list = m.list({{"ai", "player"}});
    m.objects = {1, 2, 0, object_list};
    mapb::Layer l;
    l.props = layer_list;
    l.cells = {1, 2, 3, 0x40004};
    m.layers = {l};
    return m;
}

TEST(MapFile, CompiledFixture)
{
    VectorSink sink;
    Map *map = readMap(TV_MAP_FIXTURES "/small.tvmz", sink);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->isometric, 0);
    ASSERT_EQ(map->layer_count, 2u);
    EXPECT_STREQ(tv_map_prop(map->properties, "title"), "Small yard");
    EXPECT_STREQ(tv_map_prop(map->properties, "music"), "res/sfx/none.ogg");

    // Layer 0: walls (tile 2, blocking left and right) and a floor row
    // (tile 1, blocking up and down); layer 1: tile 1 of the deco sheet twice.
    const uint32_t W = 2 | 0x20000 | 0x80000, F = 1 | 0x10000 | 0x40000, D = 1;
    // Cells run row by row, 6 to a row: three rows with a wall at each end, then a full floor row.
    // W comes to 0xA0002 and F to 0x50001, the tile number in the low bits and the blocking flags
    // above it.
    const std::vector<uint32_t> ground{W, 0, 0, 0, 0, W, W, 0, 0, 0, 0, W, W, 0, 0, 0, 0, W, F, F, F, F, F, F};
    std::vector<uint32_t> deco(24, 0);
    // Cell 14 is 2 * 6 + 2, so the two deco tiles sit in row 2 at columns 2 and 3.
    deco[14] = deco[15] = D;
    ASSERT_EQ(sink.values.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(sink.values[0].begin(), sink.values[0].begin() + 24), ground);
    EXPECT_EQ(std::vector<uint32_t>(sink.values[1].begin(), sink.values[1].begin() + 24), deco);
    struct {
        int32_t tw, th, ox, oy;
        const char *tileset, *other_key, *other_value;
    } layers[] = {{16, 16, 0, 0, "tiles.png", "kind", "solid"}, {16, 16, -4, 2, "deco.png", "parallax", "0.5"}};
    for (uint32_t i = 0; i < 2; i++) {
        const MapLayer &l = map->layers[i];
        EXPECT_EQ(sink.sizes[i], std::make_pair(6u, 4u));
        EXPECT_EQ(l.tile_width, layers[i].tw);
        EXPECT_EQ(l.tile_height, layers[i].th);
        EXPECT_EQ(l.offset_x, layers[i].ox);
        EXPECT_EQ(l.offset_y, layers[i].oy);
        EXPECT_STREQ(tv_map_layer_prop(map, (int32_t)i, "tileset"), layers[i].tileset);
        EXPECT_STREQ(tv_map_layer_prop(map, (int32_t)i, layers[i].other_key), layers[i].other_value);
        EXPECT_EQ(l.reference_list, nullptr);
        EXPECT_EQ(l.reference_count, 0);
    }

    struct {
        int32_t x, y, layer;
        const char *ai, *sprite, *player_id;
    } objects[] = {{1, 2, 0, "player", "res/player.spr", "1"},
                   {3, 2, 1, "plant", "res/plant.spr", "NO SUCH KEY"},
                   {4, 2, 0, "NO SUCH KEY", "NO SUCH KEY", "NO SUCH KEY"}};
    ASSERT_EQ(map->object_count, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        const MapObject &o = map->objects[i];
        EXPECT_EQ(o.x, objects[i].x) << i;
        EXPECT_EQ(o.y, objects[i].y) << i;
        EXPECT_EQ(o.layer, objects[i].layer) << i;
        EXPECT_STREQ(tv_map_prop(o.properties, "ai"), objects[i].ai) << i;
        EXPECT_STREQ(tv_map_prop(o.properties, "sprite"), objects[i].sprite) << i;
        EXPECT_STREQ(tv_map_prop(o.properties, "player_id"), objects[i].player_id) << i;
    }
    // Shows that the third object does have a property list: its three "NO SUCH KEY" results above
    // come from keys missing in that list, not from a missing list.
    EXPECT_STREQ(tv_map_prop(map->objects[2].properties, "flag"), "true");
    mapFree(map);
}

TEST(MapFile, PropertyLookups)
{
    VectorSink sink;
    MapFile m = baseMap();
    m.save(tempPath("props.tvmz"));
    Map *map = readMap(tempPath("props.tvmz"), sink);
    ASSERT_NE(map, nullptr);
    struct {
        int32_t layer;
        const char *key, *value;
    } cases[] = {
        {0, "name", "ground"},
        {0, "nothing", "NO SUCH KEY"},
        {0, "Name", "NO SUCH KEY"}, // keys compare byte by byte
        {1, "name", "LAYER OUT OF BOUND"},
        {-1, "name", "LAYER OUT OF BOUND"},
        {INT32_MIN, "name", "LAYER OUT OF BOUND"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(tv_map_layer_prop(map, c.layer, c.key), c.value) << c.layer << " " << c.key;
    // A null map, list or key gives the same fallback text as a failed look-up, so callers get a
    // string they can compare or print.
    EXPECT_STREQ(tv_map_layer_prop(nullptr, 0, "name"), "LAYER OUT OF BOUND");
    EXPECT_STREQ(tv_map_prop(nullptr, "name"), "NO SUCH KEY");
    EXPECT_STREQ(tv_map_prop(map->properties, nullptr), "NO SUCH KEY");
    EXPECT_STREQ(tv_map_prop(map->properties, "title"), "base");
    EXPECT_EQ(map->objects[0].x, 1);
    EXPECT_EQ(map->objects[0].y, 2);
    EXPECT_EQ(sink.values[0][3], 0x40004u);
    EXPECT_EQ(freeMap(map), 0u);
}

TEST(MapFile, OptionalReferenceLists)
{
    // Two layers: the first with lists [list b, list a], the second with none.
    MapFile m = baseMap();
    // These follow the 7 entries of baseMap(), so a is 7 and b is 9. Naming b first in the layer's
    // lists checks that the file's order is kept, not the table's.
    uint32_t a = m.list({{"k", "a"}}), b = m.list({{"k", "b"}});
    m.layers.push_back(m.layers[0]);
    m.with_ref_lists = true;
    m.ref_lists = {{b, a}, {}};
    m.save(tempPath("lists.tvmz"));
    VectorSink sink;
    Map *map = readMap(tempPath("lists.tvmz"), sink);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->layers[0].reference_count, 2);
    EXPECT_STREQ(tv_map_prop(map->layers[0].reference_list[0], "k"), "b");
    EXPECT_STREQ(tv_map_prop(map->layers[0].reference_list[1], "k"), "a");
    EXPECT_EQ(map->layers[1].reference_count, 0);
    EXPECT_EQ(freeMap(map), 0u);

    // The same map ending right after the last layer's tiles: no lists.
    m.with_ref_lists = false;
    m.save(tempPath("nolists.tvmz"));
    // ref_lists is still filled in, but bytes() ignores it once the flag is off. The sink is
    // reused, so this read's cells land after the first read's; only the map is checked here.
    map = readMap(tempPath("nolists.tvmz"), sink);
    ASSERT_NE(map, nullptr);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(map->layers[i].reference_count, 0);
        EXPECT_EQ(map->layers[i].reference_list, nullptr);
    }
    EXPECT_EQ(freeMap(map), 0u);
}

TEST(MapFile, TileSizeOverrides)
{
    struct {
        const char *what;
        uint32_t kind;
        int32_t w, h;                 // override
        // The row height scales by new height over file height, here 12 * 48 / 24 = 24. For 16
        // over 24 the 16.16 ratio is 43690, and 43690 * 12 = 524280 falls just short of 8 * 65536,
        // so the result is 7 and not 8. An override of 0 or -1 keeps the file's size.
        int32_t tile_w, tile_h, row; // expected tile size and word 2 (offset x / row height)
    } cases[] = {
        {"file sizes", mapb::kOrthogonal, -1, -1, 32, 24, 12},
        {"width only", mapb::kOrthogonal, 16, -1, 16, 24, 12},
        {"orthogonal keeps its x offset", mapb::kOrthogonal, -1, 48, 32, 48, 12},
        {"isometric: row keeps its share", mapb::kIsometric, -1, 48, 32, 48, 24},
        {"isometric: 16 of 24, rounded down in 16.16", mapb::kIsometric, 0, 16, 32, 16, 7},
        {"isometric without height override", mapb::kIsometric, 8, 0, 8, 24, 12},
    };
    for (const auto &c : cases) {
        MapFile m = baseMap();
        m.kind = c.kind;
        m.layers[0].tile_w = 32;
        m.layers[0].tile_h = 24;
        m.layers[0].word2 = 12;
        m.save(tempPath("override.tvmz"));
        VectorSink sink;
        Map *map = readMap(tempPath("override.tvmz"), sink, nullptr, c.w, c.h);
        ASSERT_NE(map, nullptr) << c.what;
        EXPECT_EQ(map->isometric, c.kind == mapb::kIsometric ? 1 : 0) << c.what;
        EXPECT_EQ(map->layers[0].tile_width, c.tile_w) << c.what;
        EXPECT_EQ(map->layers[0].tile_height, c.tile_h) << c.what;
        // Word 2 arrives in offset_x for both map kinds; only an isometric map with a height
        // override has it rescaled.
        EXPECT_EQ(map->layers[0].offset_x, c.row) << c.what;
        EXPECT_EQ(freeMap(map), 0u);
    }
}

TEST(MapFile, DamagedFilesAreRefused)
{
    using Hook = std::function<void(MapFile &)>;
    auto header = [](int word, uint32_t value) -> Hook {
        // Both lambdas capture by copy because the hook runs later, inside bytes(), when the
        // arguments of header() are gone. It replaces one finished header word and leaves the
        // sections as they were.
        return [=](MapFile &m) { m.header_hook = [=](std::vector<uint32_t> &h) { h[(size_t)word] = value; }; };
    };
    struct Case {
        const char *what;
        Hook damage;
        size_t cut = 0;       // bytes cut off the end
        std::string tail = ""; // bytes appended
    } cases[] = {
        {"wrong magic", header(0, 0xFF00E00F)},
        {"unknown map kind", header(1, 0x55555556)},
        {"string table longer than its section can hold", header(2, 0x7FFFFFF0)},
        {"string table compressed length past the file", header(3, 0x10000000)},
        {"reference table not whole pairs", header(4, 8 * 3 + 4)},
        {"absurd layer count", header(6, 0xFFFFFFFF)},
        {"absurd object count", header(8, 0x10000000)},
        {"string table decompresses short", [](MapFile &m) {
             // The base map's strings take 47 bytes, so the header now promises 63 while the
             // intact section still decompresses to 47.
             m.header_hook = [n = (uint32_t)m.strings.size()](std::vector<uint32_t> &h) { h[2] = n + 16; };
         }},
        {"section does not decompress", [](MapFile &m) {
             m.section_hook = [](std::vector<std::string> &s) {
                 // The first two bytes, the zlib header, are kept and the length does not change,
                 // so the sizes in the file still agree and the failure has to come from the
                 // compressed data.
                 for (size_t i = 2; i < s[1].size(); i++)
                     s[1][i] = (char)0xFF;
             };
         }},
        {"string offset past the table", [](MapFile &m) { m.refs[1] = (uint32_t)m.strings.size(); }},
        {"map list past the reference table", [](MapFile &m) { m.map_list = 99; }},
        {"list without its terminator", [](MapFile &m) { m.refs.resize(m.refs.size() - 2); }},
        {"object list index out of range", [](MapFile &m) { m.objects[3] = 1000; }},
        {"layer list index out of range", [](MapFile &m) { m.layers[0].props = 0x80000000u; }},
        {"tile width 0", [](MapFile &m) { m.layers[0].tile_w = 0; }},
        {"tile height 0", [](MapFile &m) { m.layers[0].tile_h = 0; }},
        {"tile size past 31 bits", [](MapFile &m) { m.layers[0].tile_w = 0x80000000u; }},
        {"layer of 2^27 tiles", [](MapFile &m) { m.layers[0].w = 1u << 14, m.layers[0].h = 1u << 13, m.layers[0].cells = {0}; }},
        {"layer tiles decompress short", [](MapFile &m) { m.layers[0].cells = {1, 2, 3}; }},
        {"file cut inside the header", nullptr, 0, ""},
        {"file cut inside the last layer", nullptr, 3},
        {"reference list names a list past the table",
         [](MapFile &m) {
             m.with_ref_lists = true;
             // List 0 is valid, so the reader gets past one good entry before it meets 999, far
             // beyond the 7 entries of the table.
             m.ref_lists = {{0, 999}};
         }},
        {"reference list cut short", [](MapFile &m) { m.with_ref_lists = true, m.ref_lists = {{0}}; }, 4},
        {"a few stray bytes after the last layer", nullptr, 0, "abc"},
    };
    for (const Case &c : cases) {
        MapFile m = baseMap();
        // A case given nullptr holds an empty std::function, and calling that would throw.
        if (c.damage)
            c.damage(m);
        std::string bytes = m.bytes();
        // The header is 12 words, 48 bytes, so 40 bytes leave it two words short. The case is
        // picked out by its text, so rewording the entry in the table means changing this
        // comparison too.
        if (std::string(c.what) == "file cut inside the header")
            bytes.resize(40);
        bytes.resize(bytes.size() - c.cut);
        bytes += c.tail;
        std::string path = tempPath("bad.tvmz");
        // Written by hand instead of with save(), because the cut and the tail apply to the
        // finished bytes.
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        VectorSink sink;
        const char *why = nullptr;
        Map *map = readMap(path, sink, &why);
        EXPECT_EQ(map, nullptr) << c.what;
        EXPECT_NE(why, nullptr) << c.what;
        EXPECT_EQ(freeMap(map), 0u) << c.what;
    }

    // A layer the sink cannot set up fails the read, after the first layer was built.
    MapFile m = baseMap();
    m.layers.push_back(m.layers[0]);
    m.save(tempPath("two.tvmz"));
    VectorSink sink;
    // Layer 0 is accepted and gets its buffer, then layerBegin() returns false for layer 1, so the
    // reader has to give up a partly built map. No reason pointer is passed this time.
    sink.refuse_at = 1;
    EXPECT_EQ(readMap(tempPath("two.tvmz"), sink), nullptr);
    EXPECT_EQ(freeMap(nullptr), 0u);
}

} // namespace
