/*
 * tiled_read.cpp - reads a map saved by the Tiled editor in its JSON format
 * (.tmj / .json) into the compiler's model.
 *
 * Tile layers (also inside group layers, whose offsets add up) become map
 * layers in order: size, the tile size of the layer's one tileset, the
 * layer's offsets (an isometric map keeps its row height, the map's tile
 * height, where the x offset would go, so its layers cannot have one), the
 * custom properties, and "tileset" first of all, set to the tileset image's
 * path relative to the base directory unless the layer sets it itself. A
 * cell holds the tile's number in its tileset, or-ed with the collision
 * bits of that tile (the tileset's boolean tile properties block_up,
 * block_right, block_down, block_left). Object layers become map objects:
 * position in tiles of layer 0 (Tiled's pixel position divided by that
 * layer's tile size, rounded down; an isometric map's object positions are
 * divided by its row height, as Tiled keeps them), the integer property
 * "layer" as the layer number (0 without it), the other custom properties
 * as they are. Map properties become the map's properties.
 *
 * Tilesets may be embedded or external JSON files; tile data may be a plain
 * array or base64 text, uncompressed, zlib or gzip. Whatever the engine
 * could not draw as drawn in Tiled is refused with a message that says
 * where: flipped or rotated tiles, tile 0 of a tileset (the engine never
 * draws it), a layer using two tilesets, external XML tilesets, image
 * collections, tilesets with margins or spacing, infinite maps, staggered
 * and hexagonal maps, and maps beyond the file format's limits.
 */
#include "tvmap.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace stdfs = std::filesystem;
using nlohmann::json;

namespace tvmap {

namespace {

// One entry of the map's tileset list, filled by readTileset() and looked up by tilesetOf(). Tile
// numbers inside it count from 0, so a global id minus firstgid gives the tile number.
struct Tileset {
    uint32_t firstgid = 0;
    std::string name;
    std::string image; // relative to the base directory, "/" separators
    uint32_t tile_w = 0, tile_h = 0;
    // 0 means the file did not state a count, which switches off the upper bound check in
    // tileLayer().
    uint32_t tilecount = 0;
    // Holds an entry just for tiles that have at least one bit set; a tile that is missing here
    // has no collision.
    std::map<uint32_t, uint32_t> bits; // tile number -> collision bits
};

// The state of one reading run. readTiled() sets the paths, the orientation and the tile size
// first, then the methods append to tilesets, model and pending_objects. The order matters:
// tileLayer() needs the tilesets and the map's properties, and object() needs the finished layers.
struct Reader {
    std::string file; // the map file, as named on the command line
    // Sources and images named in the map file are resolved against this directory; it is empty
    // for a bare file name, which leaves them relative to the current directory.
    stdfs::path dir;  // its directory
    // Absolute and normalized, because underBase() compares paths by their text alone.
    stdfs::path base;
    bool isometric = false;
    // The grid of the map itself: the tile size for layers that place no tiles and, when
    // isometric, the row height for layers and objects.
    uint32_t map_tile_w = 0, map_tile_h = 0;
    std::vector<Tileset> tilesets;
    MapModel model;

    // Never returns, so callers need no return value or assignment after it, such as for v in
    // base64().
    [[noreturn]] void fail(const std::string &what) const { throw Failure{file + ": " + what}; }

    // Parses without exceptions: a syntax error gives a discarded value, which is reported through
    // fail() like the other errors. A file that parses but whose top level is not an object is
    // refused too.
    json load(const stdfs::path &path, const std::string &what)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            fail("cannot read " + what + " " + path.generic_string());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        json j = json::parse(s, nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            // Looks at the first character that is not blank, so that an XML map or tileset gets a
            // hint on how to save it instead of a plain syntax message.
            size_t first = s.find_first_not_of(" \t\r\n");
            if (first != std::string::npos && s[first] == '<')
                fail(what + " " + path.generic_string() +
                     " is XML; save it in Tiled's JSON format (.tmj / .tsj) or embed the tileset in the map");
            fail(what + " " + path.generic_string() + " is not valid JSON");
        }
        return j;
    }

    // Treats a null value like a missing key, and gives null as well when j is not an object. The
    // pointer points into j, so j must outlive it.
    static const json *field(const json &j, const char *key)
    {
        auto it = j.find(key);
        return it == j.end() || it->is_null() ? nullptr : &*it;
    }

    // A negative fallback, the default, makes the key required. A value that is present but wrong
    // fails even when a fallback is given. Negative numbers pass, so callers check the range
    // themselves.
    int64_t integer(const json &j, const char *key, const std::string &where, int64_t fallback = -1) const
    {
        const json *v = field(j, key);
        if (!v) {
            if (fallback >= 0)
                return fallback;
            fail(where + " has no \"" + key + "\"");
        }
        if (!v->is_number())
            fail(where + ": \"" + key + "\" is not a number");
        // Going through double accepts whole numbers written as 32.0 and refuses 32.5; a double
        // holds each 32-bit integer exactly, so nothing is lost.
        double d = v->get<double>();
        if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
            fail(where + ": \"" + key + "\" is not a whole 32-bit number");
        return (int64_t)d;
    }

    // A missing key and a value that is not a string both give the empty string, so callers test
    // for empty instead of handling an error.
    std::string text(const json &j, const char *key) const
    {
        const json *v = field(j, key);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    // A path relative to the base directory, with "/" separators.
    std::string underBase(const stdfs::path &p) const
    {
        // Works on the path text without looking at links on disk. With base /game, the path
        // /game/maps/../img/t.png becomes /game/img/t.png and then img/t.png.
        stdfs::path abs = stdfs::absolute(p).lexically_normal();
        return abs.lexically_relative(base).generic_string();
    }

    // Tiled custom properties as strings, in the order given.
    Props properties(const json &j, const std::string &where) const
    {
        Props out;
        const json *list = field(j, "properties");
        if (!list)
            return out;
        if (!list->is_array())
            fail(where + ": \"properties\" is not a list");
        for (const json &p : *list) {
            std::string name = text(p, "name"), type = p.is_object() ? text(p, "type") : "";
            const json *v = p.is_object() ? field(p, "value") : nullptr;
            if (name.empty())
                fail(where + ": a property without a name");
            std::string value;
            // Tested before the value is converted, since a class value is a nested object and the
            // model's properties are flat pairs of strings.
            if (type == "class" || (v && v->is_object()))
                fail(where + ": property \"" + name + "\" is of a class type, which the map file cannot hold");
            // A property without a value is kept with an empty string, so its name still reaches
            // the model.
            if (!v)
                value = "";
            else if (v->is_string())
                value = v->get<std::string>();
            else if (v->is_boolean())
                value = v->get<bool>() ? "true" : "false";
            else if (v->is_number_integer())
                value = std::to_string(v->get<int64_t>());
            else
                value = v->dump();
            out.emplace_back(name, value);
        }
        return out;
    }

    // Reads one entry of the map's "tilesets" list. For an external tileset the entry itself holds
    // just firstgid and the source, so firstgid is taken from ref and the rest from the loaded
    // file.
    void readTileset(const json &ref, size_t index)
    {
        Tileset ts;
        std::string where = "tileset " + std::to_string(index);
        ts.firstgid = (uint32_t)integer(ref, "firstgid", where);
        json j = ref;
        stdfs::path ts_dir = dir;
        std::string source = text(ref, "source");
        if (!source.empty()) {
            stdfs::path p = dir / source;
            std::string ext = p.extension().string();
            if (ext == ".tsx" || ext == ".xml")
                fail("tileset " + source +
                     " is an external XML tileset; export it as JSON (.tsj) in Tiled or embed it in the map");
            j = load(p, "tileset");
            // An external tileset names its image relative to its own file, not to the map.
            ts_dir = p.parent_path();
            where = "tileset " + source;
        }
        std::string image = text(j, "image");
        ts.name = text(j, "name");
        if (ts.name.empty())
            ts.name = stdfs::path(image).stem().string();
        // From here on messages name the tileset as the user sees it in Tiled; without a name or
        // an image they keep the index or the source.
        if (!ts.name.empty())
            where = "tileset \"" + ts.name + "\"";
        if (image.empty())
            fail(where + " has no single image (image collection tilesets are not supported)");
        ts.image = underBase(ts_dir / image);
        // This is a warning and not a failure: the path, beginning with "..", is still stored and
        // used.
        if (ts.image.rfind("..", 0) == 0)
            fprintf(stderr, "tvmap: %s: warning: %s: image %s lies outside the base directory\n", file.c_str(),
                    where.c_str(), ts.image.c_str());
        ts.tile_w = (uint32_t)integer(j, "tilewidth", where);
        ts.tile_h = (uint32_t)integer(j, "tileheight", where);
        // A negative size has wrapped round to a value above INT32_MAX by now: -1 became
        // 4294967295. The message casts it back so that it shows -1 again.
        if (ts.tile_w == 0 || ts.tile_h == 0 || ts.tile_w > INT32_MAX || ts.tile_h > INT32_MAX)
            fail(where + ": tile size " + std::to_string((int32_t)ts.tile_w) + " x " +
                 std::to_string((int32_t)ts.tile_h) + " is not possible");
        if (integer(j, "margin", where, 0) != 0 || integer(j, "spacing", where, 0) != 0)
            fail(where + " has a margin or spacing; the engine cuts images into tiles without gaps");
        ts.tilecount = (uint32_t)integer(j, "tilecount", where, 0);
        if (const json *tiles = field(j, "tiles")) {
            for (const json &t : *tiles) {
                uint32_t id = (uint32_t)integer(t, "id", where);
                uint32_t bits = 0;
                // properties() turns booleans into "true" or "false", hence the comparison with
                // text. A block_* property set to false adds no bit.
                for (const auto &kv : properties(t, where + " tile " + std::to_string(id)))
                    for (const CollisionBit &c : kCollisionBits)
                        if (kv.first == c.property && kv.second == "true")
                            bits |= c.bit;
                if (bits)
                    ts.bits[id] = bits;
            }
        }
        // Growing the vector may move its elements, so pointers from tilesetOf() hold only once
        // the last tileset is read; readTiled() walks the layers after that.
        tilesets.push_back(ts);
    }

    // The tileset a global tile id belongs to (the one with the largest firstgid not above it).
    const Tileset *tilesetOf(uint32_t gid) const
    {
        // With firstgids 1 and 65, id 64 belongs to the first tileset and id 70 to the second. The
        // result is null when the id lies below each firstgid; whether it lies past the tileset's
        // end is for the caller to check.
        const Tileset *best = nullptr;
        for (const Tileset &ts : tilesets)
            if (ts.firstgid <= gid && (!best || ts.firstgid > best->firstgid))
                best = &ts;
        return best;
    }

    // Returns exactly cells global ids, row by row, or fails; tileLayer() relies on that count
    // when it turns an index into a column and row.
    std::vector<uint32_t> tileData(const json &layer, const std::string &where, size_t cells)
    {
        const json *data = field(layer, "data");
        // Tested before the missing data, since a layer stored in chunks would otherwise get the
        // less helpful message below.
        if (field(layer, "chunks"))
            fail(where + ": infinite maps are not supported (untick Infinite in the map properties)");
        if (!data)
            fail(where + " has no tile data");
        std::vector<uint32_t> gids;
        if (data->is_array()) {
            for (const json &v : *data) {
                // The parser stores non-negative integers as unsigned, so this refuses negative
                // and fractional ids. The range is compared in 64 bits, before the narrowing that
                // would hide an overflow.
                if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFFFFFFu)
                    fail(where + ": a tile id is not a 32-bit number");
                gids.push_back(v.get<uint32_t>());
            }
        } else if (data->is_string()) {
            std::string encoding = text(layer, "encoding"), compression = text(layer, "compression");
            if (encoding != "base64")
                fail(where + ": tile data in encoding \"" + encoding + "\" is not supported");
            std::string bytes = base64(data->get<std::string>(), where);
            // Each cell is four bytes, which fixes the decompressed size in advance; inflateAll()
            // accepts no other length.
            if (compression == "zlib" || compression == "gzip")
                bytes = inflateAll(bytes, cells * 4, where);
            else if (!compression.empty())
                fail(where + ": " + compression + "-compressed tile data is not supported (use zlib, gzip or none)");
            if (bytes.size() % 4 != 0)
                fail(where + ": the tile data is not a whole number of tile ids");
            // Ids are little-endian: the bytes 1, 1, 0, 0 give 257. The uint8_t casts are needed
            // because char may be signed, and a byte above 127 would then fill the higher bits
            // with ones.
            for (size_t i = 0; i + 3 < bytes.size(); i += 4)
                gids.push_back((uint32_t)(uint8_t)bytes[i] | (uint32_t)(uint8_t)bytes[i + 1] << 8 |
                               (uint32_t)(uint8_t)bytes[i + 2] << 16 | (uint32_t)(uint8_t)bytes[i + 3] << 24);
        } else {
            fail(where + ": the tile data is neither a list nor text");
        }
        if (gids.size() != cells)
            fail(where + " has " + std::to_string(gids.size()) + " tile ids for " + std::to_string(cells) + " cells");
        return gids;
    }

    // Collects six bits per character and puts out a byte as soon as eight are there. For
    // "AQAAAA==", A and Q give 0 and 16, so acc is 16 with 12 bits; shifting out 4 gives the byte
    // 1. Padding and white space are skipped, and leftover bits at the end are dropped.
    std::string base64(const std::string &in, const std::string &where) const
    {
        std::string out;
        uint32_t acc = 0;
        int bits = 0;
        for (char c : in) {
            int v;
            if (c >= 'A' && c <= 'Z')
                v = c - 'A';
            else if (c >= 'a' && c <= 'z')
                v = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                v = c - '0' + 52;
            else if (c == '+')
                v = 62;
            else if (c == '/')
                v = 63;
            else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t')
                continue;
            else
                fail(where + ": the tile data is not valid base64");
            // Old bits fall off the top of acc, which does no harm: fewer than 8 bits are pending
            // before a character is added, so at most 13 matter.
            acc = acc << 6 | (uint32_t)v;
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += (char)(acc >> bits & 0xFF);
            }
        }
        return out;
    }

    std::string inflateAll(const std::string &in, size_t expected, const std::string &where) const
    {
        z_stream zs{};
        if (inflateInit2(&zs, 15 + 32) != Z_OK) // zlib or gzip header
            fail(where + ": cannot start the decompressor");
        // The spare byte exposes a stream that is too long: it either fills the byte, so that got
        // differs from expected, or does not reach its end.
        std::string out(expected + 1, '\0');
        zs.next_in = (Bytef *)in.data();
        zs.avail_in = (uInt)in.size();
        zs.next_out = (Bytef *)&out[0];
        zs.avail_out = (uInt)out.size();
        // Input and output are both complete in memory, so a single call must finish the stream; a
        // result other than Z_STREAM_END means truncated, damaged or oversized data.
        int rc = inflate(&zs, Z_FINISH);
        size_t got = out.size() - zs.avail_out;
        // Frees the decompressor's state before the check below, because fail() throws and would
        // skip it.
        inflateEnd(&zs);
        if (rc != Z_STREAM_END || got != expected)
            fail(where + ": the compressed tile data is damaged or of the wrong length");
        out.resize(got);
        return out;
    }

    // off_x and off_y are the summed offsets of the enclosing groups. The new layer's index in
    // model.layers is the number that an object's "layer" property refers to.
    void tileLayer(const json &j, const std::string &where, int64_t off_x, int64_t off_y)
    {
        Layer l;
        int64_t w = integer(j, "width", where), h = integer(j, "height", where);
        // Checked before tileData() sizes buffers from the product. Both factors are below 2^31,
        // so the 64-bit product cannot overflow. A size of 0 passes, and the cell loop, which
        // divides by the width, then does not run.
        if (w < 0 || h < 0 || (uint64_t)w * (uint64_t)h > kMaxCells)
            fail(where + " is " + std::to_string(w) + " x " + std::to_string(h) +
                 " tiles; the map format holds at most " + std::to_string(kMaxCells) + " tiles per layer");
        l.width = (uint32_t)w;
        l.height = (uint32_t)h;
        std::vector<uint32_t> gids = tileData(j, where, (size_t)(w * h));
        const Tileset *used = nullptr;
        l.cells.resize(gids.size());
        for (size_t i = 0; i < gids.size(); i++) {
            uint32_t gid = gids[i];
            // Id 0 is Tiled's empty cell; the cell keeps the 0 that resize() gave it.
            if (gid == 0)
                continue;
            std::string cell = where + " cell (" + std::to_string(i % l.width) + ", " + std::to_string(i / l.width) + ")";
            // Must come before tilesetOf(): with a high bit set the id is huge, as 0x80000005 is
            // 2147483653, and it would be matched to the tileset with the largest firstgid.
            if (gid & 0xF0000000u)
                fail(cell + ": tile id " + std::to_string(gid) +
                     " uses Tiled's flip bits; the engine cannot draw flipped or rotated tiles");
            const Tileset *ts = tilesetOf(gid);
            if (!ts)
                fail(cell + ": tile id " + std::to_string(gid) + " belongs to no tileset");
            if (used && used != ts)
                fail(where + " uses tiles of more than one tileset (\"" + used->name + "\" and \"" + ts->name +
                     "\"); a layer is drawn with one tileset");
            used = ts;
            // With firstgid 65, id 70 is tile 5, and id 65 is tile 0, which is refused next.
            uint32_t tile = gid - ts->firstgid;
            if (tile == 0)
                fail(cell + ": tile 0 of tileset \"" + ts->name +
                     "\" is placed, but the engine never draws tile 0; leave it unused");
            if (tile > kLastTile)
                fail(cell + ": tile " + std::to_string(tile) + " of tileset \"" + ts->name +
                     "\" is beyond the map format's limit of " + std::to_string(kLastTile) + " tiles per tileset");
            if (ts->tilecount && tile >= ts->tilecount)
                fail(cell + ": tile " + std::to_string(tile) + " lies outside tileset \"" + ts->name + "\"");
            auto bits = ts->bits.find(tile);
            // The tile number was limited to kLastTile above, and the collision bits are or-ed on
            // top of it.
            l.cells[i] = tile | (bits == ts->bits.end() ? 0 : bits->second);
        }
        off_x += std::llround(number(j, "offsetx"));
        off_y += std::llround(number(j, "offsety"));
        // Checked in 64 bits, before the casts to int32_t below.
        if (off_x < INT32_MIN || off_x > INT32_MAX || off_y < INT32_MIN || off_y > INT32_MAX)
            fail(where + ": its offset is out of range");
        // The sum with the groups' offsets counts here, so an x offset on an enclosing group is
        // refused too unless the layer's own cancels it.
        if (isometric && off_x != 0)
            fail(where + ": isometric layers cannot have an x offset (the map file keeps the row height there)");
        l.word2 = isometric ? (int32_t)map_tile_h : (int32_t)off_x;
        l.offset_y = (int32_t)off_y;
        // A layer without tiles has no tileset to take a size from, so the map's grid stands in.
        l.tile_w = used ? used->tile_w : map_tile_w;
        l.tile_h = used ? used->tile_h : map_tile_h;
        Props custom = properties(j, where);
        bool own = false;
        // A "tileset" the layer sets itself wins, wherever it stands in the list, and no second
        // one is added.
        for (const auto &kv : custom)
            own = own || kv.first == "tileset";
        // Goes in ahead of the custom properties; writeTiled() relies on this place when it leaves
        // out a leading "tileset" of a layer with tiles.
        if (used && !own)
            l.props.emplace_back("tileset", used->image);
        // A layer without tiles gives no image to derive the property from, so the layer or the
        // map must name one.
        if (!used && !own && !hasMapTileset())
            fail(where + " uses no tileset, and neither it nor the map has a \"tileset\" property");
        l.props.insert(l.props.end(), custom.begin(), custom.end());
        model.layers.push_back(l);
    }

    // Reads model.props, so readTiled() must fill them before it walks the layers. The name alone
    // counts, even with an empty value.
    bool hasMapTileset() const
    {
        for (const auto &kv : model.props)
            if (kv.first == "tileset")
                return true;
        return false;
    }

    // More lenient than integer(): a missing key or a value that is not a number counts as 0,
    // which suits optional offsets and positions.
    static double number(const json &j, const char *key)
    {
        const json *v = field(j, key);
        return v && v->is_number() ? v->get<double>() : 0.0;
    }

    // Objects wait until all tile layers are known (positions use layer 0).
    std::vector<std::pair<json, std::string>> pending_objects;

    // Goes depth first, so tile layers inside groups get their numbers in the order in which they
    // are listed. The prefix builds names such as "outer/inner" for messages.
    void walkLayers(const json &layers, const std::string &prefix, int64_t off_x, int64_t off_y)
    {
        if (!layers.is_array())
            fail("\"layers\" is not a list");
        for (const json &j : layers) {
            std::string type = text(j, "type"), name = text(j, "name");
            std::string where = "layer \"" + prefix + name + "\"";
            if (type == "tilelayer") {
                tileLayer(j, where, off_x, off_y);
            } else if (type == "objectgroup") {
                if (const json *objects = field(j, "objects"))
                    for (const json &o : *objects)
                        pending_objects.emplace_back(o, where);
            } else if (type == "group") {
                if (const json *inner = field(j, "layers"))
                    walkLayers(*inner, prefix + name + "/", off_x + std::llround(number(j, "offsetx")),
                               off_y + std::llround(number(j, "offsety")));
            } else {
                // Other layer types, such as image layers, get no layer number, so the tile layers
                // after them move up.
                fprintf(stderr, "tvmap: %s: warning: %s (%s) is left out\n", file.c_str(), where.c_str(),
                        type.c_str());
            }
        }
    }

    // Runs after walkLayers(), because it reads the size of layer 0 and checks "layer" against the
    // number of tile layers.
    void object(const json &o, const std::string &layer_where)
    {
        std::string where = layer_where + " object " + std::to_string(integer(o, "id", layer_where, 0));
        std::string name = text(o, "name");
        if (!name.empty())
            where += " (\"" + name + "\")";
        double x = number(o, "x"), y = number(o, "y");
        double ux, uy;
        if (isometric) {
            ux = uy = map_tile_h;
        } else {
            ux = model.layers.empty() ? map_tile_w : model.layers[0].tile_w;
            uy = model.layers.empty() ? map_tile_h : model.layers[0].tile_h;
            // An object 32 high with y 96 has its top at 64, which is row 2 for tiles 32 high;
            // without the subtraction it would land in row 3.
            if (field(o, "gid"))
                y -= number(o, "height"); // tile objects stand on their bottom edge
        }
        Object ob;
        // The small addition absorbs rounding noise: 95.99999999 / 32 falls just short of 3 and
        // still gives tile 3, while 95.9 gives 2. floor() rounds negative positions down, so -8 /
        // 32 gives -1.
        double tx = std::floor(x / ux + 1e-6), ty = std::floor(y / uy + 1e-6);
        // Checked while still double, since casting a value that int32_t cannot hold is undefined.
        if (std::fabs(tx) > 2147483647.0 || std::fabs(ty) > 2147483647.0)
            fail(where + ": its position is out of range");
        ob.x = (int32_t)tx;
        ob.y = (int32_t)ty;
        for (auto &kv : properties(o, where)) {
            // "layer" becomes a field of the object and is not repeated among its properties.
            if (kv.first != "layer") {
                ob.props.push_back(kv);
                continue;
            }
            char *end = nullptr;
            long v = strtol(kv.second.c_str(), &end, 10);
            // The value is text by now, so an integer 2 and a string "2" both work, while "2x"
            // leaves *end set and is refused. The empty string needs its own test, because
            // strtol() gives 0 for it with *end at the terminator.
            if (kv.second.empty() || *end || v < 0 || (size_t)v >= model.layers.size())
                fail(where + ": its \"layer\" (" + kv.second + ") is not a tile layer of the map (0 to " +
                     std::to_string((long)model.layers.size() - 1) + ")");
            ob.layer = (int32_t)v;
        }
        model.objects.push_back(ob);
    }
};

} // namespace

// Reads the map in the order its parts depend on each other: orientation and tile size, map
// properties, tilesets, layers, objects. An empty base means the current directory. Errors leave
// as a thrown Failure.
MapModel readTiled(const std::string &path, const std::string &base)
{
    Reader r;
    r.file = path;
    r.dir = stdfs::path(path).parent_path();
    r.base = stdfs::absolute(base.empty() ? "." : base).lexically_normal();
    json j = r.load(path, "map");
    std::string orientation = r.text(j, "orientation");
    // A missing orientation reads as the empty string and is refused here as well.
    if (orientation != "orthogonal" && orientation != "isometric")
        r.fail("orientation \"" + orientation + "\" is not supported (orthogonal or isometric)");
    r.isometric = orientation == "isometric";
    if (const json *inf = Reader::field(j, "infinite"); inf && inf->is_boolean() && inf->get<bool>())
        r.fail("infinite maps are not supported (untick Infinite in the map properties)");
    r.map_tile_w = (uint32_t)r.integer(j, "tilewidth", "the map");
    r.map_tile_h = (uint32_t)r.integer(j, "tileheight", "the map");
    // As with tilesets, a negative size has wrapped round to a value above INT32_MAX and is caught
    // here.
    if (r.map_tile_w == 0 || r.map_tile_h == 0 || r.map_tile_w > INT32_MAX || r.map_tile_h > INT32_MAX)
        r.fail("the map's tile size is not possible");
    r.model.isometric = r.isometric;
    // Has to precede walkLayers(), since hasMapTileset() looks at these properties for layers
    // without tiles.
    r.model.props = r.properties(j, "the map");
    if (const json *ts = Reader::field(j, "tilesets"))
        for (size_t i = 0; i < ts->size(); i++)
            r.readTileset((*ts)[i], i);
    if (const json *layers = Reader::field(j, "layers"))
        r.walkLayers(*layers, "", 0, 0);
    // By now the tile layers of all groups are in the model, so an object may refer to a layer
    // that comes after its own object layer.
    for (const auto &o : r.pending_objects)
        r.object(o.first, o.second);
    return r.model;
}

} // namespace tvmap
