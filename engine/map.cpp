/*
 * map.cpp - map files (.tvmz): layers of tile maps with their sheets, the
 * objects placed on the map, and string properties of the map, its layers
 * and its objects.
 *
 * Needs: fs.cpp (File handles, big-endian words), stb_image's zlib decoder
 * for the compressed sections. Limits: a layer holds at most 2^26 tiles;
 * every section must decompress to exactly the length the header gives.
 *
 * The file
 * --------
 * Every number is a 32-bit big-endian word. Twelve header words give the
 * magic, the kind (orthogonal or isometric), the decompressed and compressed
 * lengths of the string table and the reference table, the layer count and
 * the compressed length of the layer table, the object count and the
 * compressed length of the object table, an unused word and the index of
 * the map's own property list. Then come, as zlib streams with no gaps:
 * the string table (NUL-terminated strings addressed by byte offset), the
 * reference table (pairs of string offsets; a key of 0xFFFFFFFF ends a
 * property list, and a list is named by the index of its first pair), the
 * object table (x, y, layer, property list), the layer table (width, height,
 * x offset or isometric row height, y offset, compressed length of its
 * tiles, property list, tile width, tile height), each layer's tile values,
 * and optionally, when the file goes on, a count and compressed length per
 * layer followed by each layer's list of property-list indexes.
 *
 * Reading untrusted files
 * -----------------------
 * The reader checks everything before it uses it: a compressed length must
 * fit in what is left of the file, and a decompressed length may not exceed
 * what deflate can produce from that many bytes (at most 1032 bytes per
 * input byte), so no count in a header can make the reader allocate more
 * than about a thousand times the file's size. Every section must inflate
 * to exactly its announced length. String offsets must lie inside the
 * string table (a guard NUL after the table ends any string), every list
 * index must lie inside the reference table and be followed by a
 * terminator, and tile sizes must be positive. Any fault gives null and
 * frees whatever was built.
 *
 * The reader (mapRead) builds the map's tables and layer records and hands
 * each layer's tile values to a sink, which says where they go: the loader
 * below puts them straight into the layer's tile map, the map tool into its
 * own arrays.
 *
 * Loading
 * -------
 * Each layer's sheet is the image its "tileset" property names, else the
 * map's (a value of "NO SUCH KEY" counts as missing), loaded with the
 * layer's tile size in 16-bit RGBA 5551, trimmed for isometric maps; the
 * "animation" of the same property list is applied when there is one (a
 * failing animation is ignored). Sheets are shared by path, so layers of one
 * image hold one reference each. The layer's tile map masks values to 12
 * bits and never draws tiles 0 and 4095; an orthogonal one starts at the
 * layer's offset, an isometric one (rows word 2 pixels apart) at (0, 0).
 * Moving the map's camera moves every layer's camera to the map camera plus
 * the layer's offset.
 */
#include "map.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint32_t kMagic = 0xFF00E00Eu;
const uint32_t kOrthogonal = 0x55555555u;
const uint32_t kIsometric = 0x55555566u;
const uint32_t kEndOfList = 0xFFFFFFFFu;
const uint64_t kDeflateMaxRatio = 1032;
const uint64_t kMaxLayerCells = (uint64_t)1 << 26;

const char *const kNoSuchKey = "NO SUCH KEY";
const char *const kLayerOutOfBound = "LAYER OUT OF BOUND";

// A word buffer (at least one word, so that empty tables are not null).
uint32_t *allocWords(uint64_t count)
{
    return (uint32_t *)malloc(count ? (size_t)count * 4 : 4);
}

struct FreeWords {
    void operator()(uint32_t *p) const { free(p); }
};
using Words = std::unique_ptr<uint32_t, FreeWords>;

// Reads the sections of one file in order, through one reused input buffer.
struct SectionReader {
    File *f;
    int64_t size = 0;
    char *input = nullptr;
    uint32_t input_size = 0;
    const char *why = nullptr;

    ~SectionReader() { free(input); }

    bool fail(const char *reason)
    {
        why = reason;
        return false;
    }

    int64_t left() const { return size - tv_file_tell(f); }

    // A section of clen compressed bytes can hold length decompressed bytes.
    bool plausible(uint32_t clen, uint64_t length)
    {
        if ((int64_t)clen > left() || clen > INT32_MAX)
            return fail("a section runs past the end of the file");
        if (length > (uint64_t)clen * kDeflateMaxRatio || length > INT32_MAX)
            return fail("a length in the file is larger than its section can hold");
        return true;
    }

    // Reads clen compressed bytes and inflates them into exactly length bytes at out.
    bool section(uint32_t clen, void *out, uint64_t length)
    {
        if (!plausible(clen, length))
            return false;
        if (clen > input_size) {
            char *grown = (char *)realloc(input, clen);
            if (!grown)
                return fail("out of memory");
            input = grown;
            input_size = clen;
        }
        if (tv_file_read(input, (int32_t)clen, f) != (int32_t)clen)
            return fail("the file cannot be read");
        if (length == 0)
            return true;
        int got = stbi_zlib_decode_buffer((char *)out, (int)length, input, (int)clen);
        if (got < 0)
            return fail("a section does not decompress");
        if ((uint64_t)got != length)
            return fail("a section decompresses short");
        return true;
    }

    // Reads a section of count words and converts them to host order.
    bool words(uint32_t clen, uint32_t *out, uint64_t count)
    {
        if (!section(clen, out, count * 4))
            return false;
        tv_util_endian_convert(out, (int32_t)count);
        return true;
    }

    // A section of count words in a new buffer; null (with the reason) on failure.
    Words table(uint32_t clen, uint64_t count)
    {
        if (!plausible(clen, count * 4))
            return nullptr;
        Words w(allocWords(count));
        if (!w)
            fail("out of memory");
        else if (!words(clen, w.get(), count))
            w.reset();
        return w;
    }
};

// The property lists of a map: their run starts, checked against the table.
struct Lists {
    Map *map;
    int64_t last_end = -1; // index of the last terminator

    // The list starting at index, or null when there is no such list.
    PropertyList *at(uint32_t index) const
    {
        if ((int64_t)index > last_end)
            return nullptr; // past the table, or no terminator follows
        return &map->reference_table[index];
    }
};

// A property counts as missing when absent or when its value is the text
// of a missing key.
bool missing(const char *value)
{
    return strcmp(value, kNoSuchKey) == 0;
}

// 32-bit wrapping sum (a camera plus a layer offset).
inline int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// The loader's sink: each layer gets its sheet and its tile map, and the
// layer's values go straight into the tile map.
struct LoaderSink : MapLayerSink {
    bool layerBegin(Map *map, uint32_t index, uint32_t width, uint32_t height, uint32_t **values) override
    {
        MapLayer &layer = map->layers[index];
        // The sheet named by the layer, else by the map, with the animation
        // of the same list.
        PropertyList *from = layer.properties;
        const char *path = tv_map_prop(from, "tileset");
        if (missing(path)) {
            from = map->properties;
            path = tv_map_prop(from, "tileset");
            if (missing(path))
                return false;
        }
        layer.tilesheet = map->isometric
                              ? tv_render_tilesheet_isom_load(path, layer.tile_width, layer.tile_height,
                                                              TV_TEX_RGBA5551)
                              : tv_render_tilesheet_load(path, layer.tile_width, layer.tile_height, TV_TEX_RGBA5551);
        if (!layer.tilesheet)
            return false;
        const char *animation = tv_map_prop(from, "animation");
        if (!missing(animation))
            tv_render_tilesheet_animation_apply(layer.tilesheet, animation); // a failure leaves it unanimated
        if (map->isometric) {
            layer.tilemap = tv_tilemap_isom_new(4095, layer.tilesheet, 4095, (int32_t)width, (int32_t)height,
                                                layer.offset_x);
            if (!layer.tilemap)
                return false;
            tv_tilemap_camera_move(layer.tilemap, 0, 0);
        } else {
            layer.tilemap = tv_tilemap_new(4095, layer.tilesheet, 4095, (int32_t)width, (int32_t)height);
            if (!layer.tilemap)
                return false;
            tv_tilemap_camera_move(layer.tilemap, add32(layer.offset_x, map->camera_x),
                                   add32(layer.offset_y, map->camera_y));
        }
        *values = layer.tilemap->data;
        return true;
    }

    bool layerEnd(Map *map, uint32_t index) override
    {
        tv_tilemap_recalc(map->layers[index].tilemap);
        return true;
    }
};

// The reader's sink for tv_map_load_info: tile values go to one scratch
// buffer and are dropped; no sheet and no tile map is made.
struct InfoSink : MapLayerSink {
    std::vector<uint32_t> scratch;
    bool layerBegin(Map *, uint32_t, uint32_t width, uint32_t height, uint32_t **values) override
    {
        const uint64_t cells = (uint64_t)width * height;
        if (cells > kMaxLayerCells)
            return false;
        if (scratch.size() < cells)
            scratch.resize((size_t)cells);
        *values = scratch.data();
        return true;
    }
    bool layerEnd(Map *, uint32_t) override { return true; }
};

// Rescales an isometric row height for a tile height override: the row
// keeps its share of the tile's height (16.16 fixed point).
int32_t rescaleRow(int32_t new_h, uint32_t file_h, uint32_t row)
{
    uint32_t share = ((uint32_t)new_h << 16) / file_h;
    return (int32_t)(share * row) >> 16;
}

} // namespace

Map *mapRead(File *f, int32_t tile_w, int32_t tile_h, MapLayerSink &sink, const char **why)
{
    SectionReader r{f};
    auto give = [&](Map *map, const char *reason) -> Map * {
        if (why)
            *why = reason ? reason : r.why;
        mapFree(map);
        return nullptr;
    };
    if (!f)
        return give(nullptr, "the file cannot be opened");
    if (tv_file_seek(f, 0, 2) != 0)
        return give(nullptr, "the file cannot be read");
    r.size = tv_file_tell(f);
    uint32_t h[12];
    if (tv_file_seek(f, 0, 0) != 0 || tv_file_read_ints(h, 12, f) != 12)
        return give(nullptr, "the file is shorter than its header");
    if (h[0] != kMagic)
        return give(nullptr, "not a map file (wrong magic)");
    if (h[1] != kOrthogonal && h[1] != kIsometric)
        return give(nullptr, "unknown map kind");

    Map *map = (Map *)calloc(1, sizeof(Map));
    if (!map)
        return give(nullptr, "out of memory");
    map->isometric = h[1] == kIsometric ? 1 : 0;

    // String table, with a guard NUL after it.
    const uint32_t str_len = h[2];
    if (!r.plausible(h[3], str_len))
        return give(map, nullptr);
    if (!(map->string_table = (char *)malloc((size_t)str_len + 1)))
        return give(map, "out of memory");
    map->string_table[str_len] = 0;
    map->string_table_size = str_len;
    if (!r.section(h[3], map->string_table, str_len))
        return give(map, nullptr);

    // Reference table: pairs of string offsets.
    if (h[4] % 8 != 0)
        return give(map, "the reference table's length is not a whole number of pairs");
    const uint32_t ref_count = h[4] / 8;
    Words refs = r.table(h[5], (uint64_t)ref_count * 2);
    if (!refs)
        return give(map, nullptr);
    if (!(map->reference_table = (PropertyList *)malloc(sizeof(PropertyList) * (ref_count ? ref_count : 1))))
        return give(map, "out of memory");
    Lists lists{map};
    for (uint32_t i = 0; i < ref_count; i++) {
        const uint32_t key = refs.get()[2 * i], value = refs.get()[2 * i + 1];
        if (key == kEndOfList) {
            map->reference_table[i] = PropertyList{nullptr, nullptr};
            lists.last_end = i;
        } else if (key >= str_len || value >= str_len) {
            return give(map, "a string offset lies past the string table");
        } else {
            map->reference_table[i] = PropertyList{map->string_table + key, map->string_table + value};
        }
    }
    map->reference_table_size = ref_count;
    if (!(map->properties = lists.at(h[11])))
        return give(map, "the map's property list is not in the reference table");

    // Objects: x, y, layer, property list.
    const uint32_t object_count = h[8];
    Words objects = r.table(h[9], (uint64_t)object_count * 4);
    if (!objects)
        return give(map, nullptr);
    if (!(map->objects = (MapObject *)calloc(object_count ? object_count : 1, sizeof(MapObject))))
        return give(map, "out of memory");
    for (uint32_t i = 0; i < object_count; i++) {
        const uint32_t *w = objects.get() + 4 * i;
        MapObject &o = map->objects[i];
        o.x = (int32_t)w[0];
        o.y = (int32_t)w[1];
        o.layer = (int32_t)w[2];
        if (!(o.properties = lists.at(w[3])))
            return give(map, "an object's property list is not in the reference table");
    }
    map->object_count = object_count;

    // Layer table, then each layer's tiles.
    const uint32_t layer_count = h[6];
    Words table = r.table(h[7], (uint64_t)layer_count * 8);
    if (!table)
        return give(map, nullptr);
    if (!(map->layers = (MapLayer *)calloc(layer_count ? layer_count : 1, sizeof(MapLayer))))
        return give(map, "out of memory");
    for (uint32_t i = 0; i < layer_count; i++) {
        const uint32_t *w = table.get() + 8 * i;
        MapLayer &layer = map->layers[i];
        map->layer_count = i + 1; // from here on mapFree releases this layer
        const uint64_t cells = (uint64_t)w[0] * w[1];
        if (w[0] > INT32_MAX || w[1] > INT32_MAX || cells > kMaxLayerCells)
            return give(map, "a layer is too large");
        if (w[6] == 0 || w[7] == 0 || w[6] > INT32_MAX || w[7] > INT32_MAX)
            return give(map, "a layer's tile size is 0 or out of range");
        layer.tile_width = tile_w > 0 ? tile_w : (int32_t)w[6];
        layer.tile_height = tile_h > 0 ? tile_h : (int32_t)w[7];
        layer.offset_x = map->isometric && tile_h > 0 ? rescaleRow(tile_h, w[7], w[2]) : (int32_t)w[2];
        layer.offset_y = (int32_t)w[3];
        if (!(layer.properties = lists.at(w[5])))
            return give(map, "a layer's property list is not in the reference table");
        if (!r.plausible(w[4], cells * 4))
            return give(map, nullptr);
        uint32_t *values = nullptr;
        if (!sink.layerBegin(map, i, w[0], w[1], &values) || (cells && !values))
            return give(map, "a layer cannot be set up");
        if (!r.words(w[4], values, cells))
            return give(map, nullptr);
        if (!sink.layerEnd(map, i))
            return give(map, "a layer cannot be set up");
    }

    // Optional: per layer a count and compressed length, then the lists.
    if (r.left() > 0 && layer_count > 0) {
        if ((uint64_t)layer_count * 8 > (uint64_t)r.left() || layer_count > INT32_MAX / 2)
            return give(map, "the reference lists run past the end of the file");
        Words pairs(allocWords((uint64_t)layer_count * 2));
        if (!pairs)
            return give(map, "out of memory");
        if (tv_file_read_ints(pairs.get(), (int32_t)(layer_count * 2), f) != (int32_t)(layer_count * 2))
            return give(map, "the file cannot be read");
        for (uint32_t i = 0; i < layer_count; i++) {
            const uint32_t n = pairs.get()[2 * i];
            MapLayer &layer = map->layers[i];
            Words indexes = r.table(pairs.get()[2 * i + 1], n);
            if (!indexes)
                return give(map, nullptr);
            if (!(layer.reference_list = (PropertyList **)calloc(n ? n : 1, sizeof(PropertyList *))))
                return give(map, "out of memory");
            for (uint32_t k = 0; k < n; k++)
                if (!(layer.reference_list[k] = lists.at(indexes.get()[k])))
                    return give(map, "a layer's reference list names a list that is not in the reference table");
            layer.reference_count = (int32_t)n;
        }
    }
    return map;
}

void mapFree(Map *map)
{
    if (!map)
        return;
    for (uint32_t i = 0; i < map->layer_count; i++) {
        MapLayer &layer = map->layers[i];
        tv_tilemap_free(layer.tilemap);
        tv_render_tilesheet_free(layer.tilesheet);
        free(layer.reference_list);
    }
    free(map->layers);
    free(map->objects);
    free(map->reference_table);
    free(map->string_table);
    free(map);
}

extern "C" {

Map *tv_map_load_override(const char *path, int32_t tile_w, int32_t tile_h)
{
    File *f = tv_file_open(path, "rb");
    if (!f)
        return nullptr;
    LoaderSink sink;
    Map *map = mapRead(f, tile_w, tile_h, sink, nullptr);
    tv_file_close(f);
    return map;
}

Map *tv_map_load_info(const char *path)
{
    File *f = tv_file_open(path, "rb");
    if (!f)
        return nullptr;
    InfoSink sink;
    Map *map = mapRead(f, -1, -1, sink, nullptr);
    tv_file_close(f);
    return map;
}

Map *tv_map_load(const char *path)
{
    return tv_map_load_override(path, -1, -1);
}

int32_t tv_map_unload(Map *map)
{
    mapFree(map);
    return 0;
}

void tv_map_camera_move(Map *map, int32_t x, int32_t y)
{
    if (!map)
        return;
    map->camera_x = x;
    map->camera_y = y;
    for (uint32_t i = 0; i < map->layer_count; i++) {
        const MapLayer &layer = map->layers[i];
        tv_tilemap_camera_move(layer.tilemap, add32(x, layer.offset_x), add32(y, layer.offset_y));
    }
}

const char *tv_map_prop(PropertyList *list, const char *key)
{
    if (!list || !key)
        return kNoSuchKey;
    for (; list->key; list++)
        if (strcmp(list->key, key) == 0)
            return list->value;
    return kNoSuchKey;
}

const char *tv_map_layer_prop(Map *map, int32_t layer, const char *key)
{
    if (!map || (uint32_t)layer >= map->layer_count)
        return kLayerOutOfBound;
    return tv_map_prop(map->layers[layer].properties, key);
}

} // extern "C"
