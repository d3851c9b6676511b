/*
 * tiled_write.cpp - writes a map as a Tiled JSON map, so that an existing
 * map file can be opened in Tiled, edited and compiled again: compiling the
 * result gives the same map file.
 *
 * Each distinct (image, tile size) of the layers' "tileset" properties (a
 * layer's own, else the map's) becomes an embedded tileset; its image is
 * looked up under the base directory for its size, and its path in the
 * output is relative to the output's directory. Collision bits become the
 * tiles' block_* properties, so a tile must carry the same bits wherever it
 * is placed. Layer offsets, which the engine adds to the camera, become
 * Tiled's, which move the layer: negated. A layer's "tileset" property, when it is the first and the
 * layer has tiles, is left out (compiling puts it back from the image). Objects go into one object
 * layer after the tile layers, as rectangles of one tile at their tile
 * position, their layer number as the integer property "layer" when it is
 * not 0. What Tiled cannot express is refused: cells with bits other than
 * the tile number and the collision bits, collision bits on empty cells,
 * tile numbers outside the image, isometric layers with differing row
 * heights. The optional per-layer property lists have no place in Tiled and
 * are left out with a warning.
 */
#include "tvmap.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

namespace stdfs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace tvmap {

namespace {

std::string find(const Props &props, const std::string &key)
{
    for (const auto &kv : props)
        if (kv.first == key)
            return kv.second;
    return "";
}

ojson propsJson(const Props &props)
{
    ojson list = ojson::array();
    for (const auto &kv : props)
        list.push_back(ojson{{"name", kv.first}, {"type", "string"}, {"value", kv.second}});
    return list;
}

// Tiled's base64 + zlib tile data: little-endian tile ids.
std::string packedTiles(const std::vector<uint32_t> &gids, const std::string &name)
{
    std::string raw;
    for (uint32_t g : gids)
        raw += std::string{(char)g, (char)(g >> 8), (char)(g >> 16), (char)(g >> 24)};
    uLongf len = compressBound((uLong)raw.size());
    std::string z(len, '\0');
    if (compress2((Bytef *)&z[0], &len, (const Bytef *)raw.data(), (uLong)raw.size(), Z_BEST_COMPRESSION) != Z_OK)
        throw Failure{name + ": cannot compress a layer"};
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < len; i += 3) {
        uint32_t v = (uint32_t)(uint8_t)z[i] << 16 | (i + 1 < len ? (uint32_t)(uint8_t)z[i + 1] << 8 : 0) |
                     (i + 2 < len ? (uint32_t)(uint8_t)z[i + 2] : 0);
        out += digits[v >> 18];
        out += digits[v >> 12 & 63];
        out += i + 1 < len ? digits[v >> 6 & 63] : '=';
        out += i + 2 < len ? digits[v & 63] : '=';
    }
    return out;
}

struct TilesetOut {
    std::string image; // relative to the base directory
    uint32_t tile_w = 0, tile_h = 0;
    uint32_t firstgid = 0, columns = 0, tilecount = 0;
    int image_w = 0, image_h = 0;
    std::map<uint32_t, uint32_t> bits; // tile -> collision bits seen
};

} // namespace

std::string writeTiled(const MapModel &map, const std::string &out_path, const std::string &base_dir)
{
    const std::string name = out_path;
    auto fail = [&](const std::string &what) { throw Failure{name + ": " + what}; };
    const stdfs::path base = stdfs::absolute(base_dir.empty() ? "." : base_dir).lexically_normal();
    const stdfs::path out_dir = stdfs::absolute(out_path).lexically_normal().parent_path();

    uint32_t tw = 32, th = 32; // the map grid: layer 0's tiles (row height when isometric)
    if (!map.layers.empty()) {
        tw = map.layers[0].tile_w;
        th = map.isometric ? (uint32_t)map.layers[0].word2 : map.layers[0].tile_h;
    }

    // Tilesets, in order of first use.
    std::vector<TilesetOut> sets;
    std::vector<size_t> set_of_layer;
    uint32_t next_gid = 1;
    for (size_t i = 0; i < map.layers.size(); i++) {
        const Layer &l = map.layers[i];
        std::string where = "layer " + std::to_string(i);
        if (map.isometric && (uint32_t)l.word2 != th)
            fail(where + " has row height " + std::to_string(l.word2) + " where layer 0 has " +
                 std::to_string(th) + "; a Tiled map has one");
        std::string image = find(l.props, "tileset");
        if (image.empty())
            image = find(map.props, "tileset");
        if (image.empty())
            fail(where + " has no \"tileset\" property and the map has none");
        size_t k = 0;
        while (k < sets.size() && std::tie(sets[k].image, sets[k].tile_w, sets[k].tile_h) !=
                                      std::tie(image, l.tile_w, l.tile_h))
            k++;
        if (k == sets.size()) {
            TilesetOut ts;
            ts.image = image;
            ts.tile_w = l.tile_w;
            ts.tile_h = l.tile_h;
            int comp = 0;
            std::string file = (base / image).string();
            if (!stbi_info(file.c_str(), &ts.image_w, &ts.image_h, &comp))
                fail("cannot read the tileset image " + file + " to learn its size");
            ts.columns = ts.tile_w ? (uint32_t)ts.image_w / ts.tile_w : 0;
            ts.tilecount = ts.columns * (ts.tile_h ? (uint32_t)ts.image_h / ts.tile_h : 0);
            ts.firstgid = next_gid;
            next_gid += ts.tilecount ? ts.tilecount : 1;
            sets.push_back(ts);
        }
        set_of_layer.push_back(k);
        TilesetOut &ts = sets[k];
        for (size_t c = 0; c < l.cells.size(); c++) {
            const uint32_t v = l.cells[c], tile = v & kTileMask, bits = v & ~kTileMask;
            std::string cell = where + " cell (" + std::to_string(c % l.width) + ", " + std::to_string(c / l.width) + ")";
            if (bits & ~0xF0000u)
                fail(cell + " holds bits " + std::to_string(bits & ~0xF0000u) + " that Tiled cannot keep");
            if (tile == 0) {
                if (bits)
                    fail(cell + " is empty but has collision bits; Tiled keeps them per tile");
                continue;
            }
            if (tile > kLastTile || tile >= ts.tilecount)
                fail(cell + ": tile " + std::to_string(tile) + " lies outside " + image);
            auto seen = ts.bits.emplace(tile, bits);
            if (seen.first->second != bits)
                fail(cell + ": tile " + std::to_string(tile) + " of " + image +
                     " has different collision bits in different cells; Tiled keeps them per tile");
        }
    }

    ojson tilesets = ojson::array();
    for (const TilesetOut &ts : sets) {
        ojson tiles = ojson::array();
        for (const auto &tb : ts.bits) {
            ojson props = ojson::array();
            for (const CollisionBit &c : kCollisionBits)
                if (tb.second & c.bit)
                    props.push_back(ojson{{"name", c.property}, {"type", "bool"}, {"value", true}});
            if (!props.empty())
                tiles.push_back(ojson{{"id", tb.first}, {"properties", props}});
        }
        ojson j{{"firstgid", ts.firstgid},
                {"name", stdfs::path(ts.image).stem().string()},
                {"image", (base / ts.image).lexically_normal().lexically_relative(out_dir).generic_string()},
                {"imagewidth", ts.image_w},
                {"imageheight", ts.image_h},
                {"tilewidth", ts.tile_w},
                {"tileheight", ts.tile_h},
                {"tilecount", ts.tilecount},
                {"columns", ts.columns},
                {"margin", 0},
                {"spacing", 0}};
        if (!tiles.empty())
            j["tiles"] = tiles;
        tilesets.push_back(j);
    }

    ojson layers = ojson::array();
    uint32_t width = 0, height = 0;
    for (size_t i = 0; i < map.layers.size(); i++) {
        const Layer &l = map.layers[i];
        const TilesetOut &ts = sets[set_of_layer[i]];
        width = std::max(width, l.width);
        height = std::max(height, l.height);
        std::vector<uint32_t> gids;
        for (uint32_t v : l.cells)
            gids.push_back((v & kTileMask) ? ts.firstgid + (v & kTileMask) : 0);
        // Compiling derives a leading "tileset" from the image of the tiles
        // used; a layer without tiles keeps its own.
        Props props = l.props;
        bool drawn = false;
        for (uint32_t v : l.cells)
            drawn = drawn || (v & kTileMask) != 0;
        if (drawn && !props.empty() && props[0].first == "tileset")
            props.erase(props.begin());
        ojson j{{"id", i + 1},          {"name", "layer " + std::to_string(i)},
                {"type", "tilelayer"},  {"x", 0},
                {"y", 0},               {"width", l.width},
                {"height", l.height},   {"opacity", 1},
                {"visible", true},      {"offsetx", map.isometric ? 0 : -(int64_t)l.word2},
                {"offsety", -(int64_t)l.offset_y}, {"encoding", "base64"},
                {"compression", "zlib"}, {"data", packedTiles(gids, name)}};
        if (!props.empty())
            j["properties"] = propsJson(props);
        layers.push_back(j);
        if (!l.refs.empty())
            fprintf(stderr, "tvmap: %s: warning: layer %zu's %zu reference lists are left out\n", name.c_str(), i,
                    l.refs.size());
    }
    if (!map.objects.empty()) {
        ojson objects = ojson::array();
        const int64_t ux = map.isometric ? th : tw, uy = th;
        for (size_t i = 0; i < map.objects.size(); i++) {
            const Object &o = map.objects[i];
            ojson props = propsJson(o.props);
            if (o.layer != 0)
                props.push_back(ojson{{"name", "layer"}, {"type", "int"}, {"value", o.layer}});
            ojson j{{"id", i + 1}, {"name", ""},           {"type", ""},        {"x", o.x * ux},
                    {"y", o.y * uy}, {"width", ux},        {"height", uy},      {"rotation", 0},
                    {"visible", true}};
            if (!props.empty())
                j["properties"] = props;
            objects.push_back(j);
        }
        layers.push_back(ojson{{"id", map.layers.size() + 1},
                               {"name", "objects"},
                               {"type", "objectgroup"},
                               {"draworder", "index"},
                               {"x", 0},
                               {"y", 0},
                               {"opacity", 1},
                               {"visible", true},
                               {"objects", objects}});
    }

    ojson j{{"type", "map"},
            {"version", "1.10"},
            {"orientation", map.isometric ? "isometric" : "orthogonal"},
            {"renderorder", "right-down"},
            {"width", width},
            {"height", height},
            {"tilewidth", tw},
            {"tileheight", th},
            {"infinite", false},
            {"nextlayerid", layers.size() + 1},
            {"nextobjectid", map.objects.size() + 1},
            {"layers", layers},
            {"tilesets", tilesets}};
    if (!map.props.empty())
        j["properties"] = propsJson(map.props);
    return j.dump(1) + "\n";
}

} // namespace tvmap
