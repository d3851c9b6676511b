/*
 * tiled_json.cpp - reads a map saved by the Tiled editor in its JSON format
 * (.tmj / .json) into the records of tiled.h: the map's orientation, grid
 * and properties; tilesets, embedded or external (an external tileset may
 * be JSON or XML, told apart by its text); the layer tree with everything
 * the compiler looks at (visibility, offsets, opacity, tint, parallax);
 * tile data as a plain list or as base64 text, uncompressed, zlib, gzip or
 * zstd, in one block or in the chunks of an infinite map; objects, also
 * those made from templates.
 *
 * Custom property values become text: strings as they are, booleans
 * "true"/"false", whole numbers in decimal, other numbers as JSON writes
 * them; class properties cannot be kept and are refused.
 */
#include "tiled.h"

#include <nlohmann/json.hpp>

#include <cmath>

using nlohmann::json;

namespace tvmap {
namespace tiled {

namespace {

// Turns parsed JSON into the records of tiled.h. The small helpers fetch single fields; tileset,
// layer and object build on them, and layer and layers call each other for nested groups. An error
// leaves by throwing Failure, so no half-read record is returned. A where text is handed down and
// extended on the way, so messages name the exact place.
struct JsonReader {
    std::string file;        // the map, as named on the command line
    Files *files = nullptr;  // where external tilesets come from

    [[noreturn]] void fail(const std::string &what) const { throw Failure{file + ": " + what}; }

    // The false argument makes the parser return a discarded value for bad text instead of
    // throwing its own exception, so errors reach the caller as Failure. Valid JSON that is not an
    // object, such as a list, is refused with the same message.
    json parse(const std::string &text, const std::string &what, const std::string &path) const
    {
        json j = json::parse(text, nullptr, false);
        if (j.is_discarded() || !j.is_object())
            fail(what + " " + path + " is not valid JSON");
        return j;
    }

    // A field that is null counts as missing, and so does a lookup in something that is not an
    // object. The pointer leads into j and is good just as long as j lives.
    static const json *field(const json &j, const char *key)
    {
        if (!j.is_object())
            return nullptr;
        auto it = j.find(key);
        return it == j.end() || it->is_null() ? nullptr : &*it;
    }

    // A negative fallback, the default, means the field is required. A fallback of 0 or more
    // covers a missing field but not a wrong one: text in place of a number still fails. Negative
    // values in the file are accepted, so callers that cannot use them must test for that.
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
        // Read as a double so that 16.0 passes as 16, while 16.5 fails the floor test. A double
        // holds whole numbers of this range exactly.
        double d = v->get<double>();
        if (d != std::floor(d) || std::fabs(d) > 2147483647.0)
            fail(where + ": \"" + key + "\" is not a whole 32-bit number");
        return (int64_t)d;
    }

    // Unlike integer, a value of the wrong type is not an error here but gives the fallback; text
    // and flag act the same way.
    static double number(const json &j, const char *key, double fallback = 0.0)
    {
        const json *v = field(j, key);
        return v && v->is_number() ? v->get<double>() : fallback;
    }

    // Missing and empty look alike in the result. Where the difference matters, as for an object's
    // name, the caller asks field as well.
    static std::string text(const json &j, const char *key)
    {
        const json *v = field(j, key);
        return v && v->is_string() ? v->get<std::string>() : std::string();
    }

    // A tile id with its flip bits: a whole number of 0 to 2^32 - 1.
    static bool gid(const json &v, uint32_t &out)
    {
        // The parser keeps whole numbers without a sign as unsigned, so -1 and 1.0 are both
        // refused. integer would not do here: an id with its top bit set, such as 2147483649, is
        // beyond its limit.
        if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xFFFFFFFFu)
            return false;
        out = v.get<uint32_t>();
        return true;
    }

    static bool flag(const json &j, const char *key, bool fallback)
    {
        const json *v = field(j, key);
        return v && v->is_boolean() ? v->get<bool>() : fallback;
    }

    // Tiled custom properties as text, in the order given.
    Properties properties(const json &j, const std::string &where) const
    {
        Properties out;
        const json *list = field(j, "properties");
        if (!list)
            return out;
        if (!list->is_array())
            fail(where + ": \"properties\" is not a list");
        for (const json &p : *list) {
            std::string name = text(p, "name"), type = text(p, "type");
            const json *v = field(p, "value");
            if (name.empty())
                fail(where + ": a property without a name");
            // Both signs are tested, since a class property may come without a value and an object
            // may come without the type.
            if (type == "class" || (v && v->is_object()))
                fail(where + ": property \"" + name + "\" is of a class type, which the map file cannot hold");
            std::string value;
            // A missing or null value becomes empty text, and the property itself is kept. The
            // last branch writes the value as JSON, so 0.5 becomes "0.5".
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
            out.push_back(Property{name, value});
        }
        return out;
    }

    // The fields of a tileset itself (embedded, or the whole of a .tsj).
    void tilesetFields(const json &j, const std::string &path, Tileset &ts) const
    {
        // First, because it puts the tileset's name into ts.where, which the messages below use.
        tilesetNames(ts, text(j, "name"), text(j, "image"), text(j, "transparentcolor"), path);
        ts.tile_w = integer(j, "tilewidth", ts.where);
        ts.tile_h = integer(j, "tileheight", ts.where);
        ts.margin = integer(j, "margin", ts.where, 0);
        ts.spacing = integer(j, "spacing", ts.where, 0);
        // Offsets may be negative; the 0 applies when x or y is missing.
        if (const json *off = field(j, "tileoffset")) {
            ts.offset_x = integer(*off, "x", ts.where, 0);
            ts.offset_y = integer(*off, "y", ts.where, 0);
        }
        const json *tiles = field(j, "tiles");
        // The tile list is optional: a tileset without one keeps its empty list and is complete at
        // this point.
        if (!tiles)
            return;
        if (!tiles->is_array())
            fail(ts.where + ": \"tiles\" is not a list");
        for (const json &t : *tiles) {
            const uint32_t id = tileId(integer(t, "id", ts.where), ts.where, file);
            const std::string where = ts.where + " tile " + std::to_string(id);
            Tile tile;
            tile.props = properties(t, where);
            if (const json *anim = field(t, "animation")) {
                if (!anim->is_array())
                    fail(where + ": \"animation\" is not a list");
                for (const json &f : *anim) {
                    int64_t tid = integer(f, "tileid", where), ms = integer(f, "duration", where);
                    tile.animation.push_back(animationFrame(tid, ms, where, file));
                }
            }
            std::string img = text(t, "image");
            if (!img.empty()) {
                // path is the file the tileset stands in, so for an external tileset the image is
                // looked for beside that file.
                tile.image = joinPath(path, img);
                tile.x = integer(t, "x", where, 0);
                tile.y = integer(t, "y", where, 0);
                // Taken as a pair: if either is missing, both keep the values a new Tile starts
                // with.
                if (field(t, "width") && field(t, "height")) {
                    tile.w = integer(t, "width", where);
                    tile.h = integer(t, "height", where);
                }
            }
            // A second entry with the same id replaces the first as a whole; the two are not
            // merged.
            ts.tiles[id] = tile;
        }
    }

    Tileset tileset(const json &ref, size_t index, const std::string &map_path) const
    {
        Tileset ts;
        // A number names the tileset until its name or source is known. It counts from 0, as
        // readJson passes the list index.
        ts.where = "tileset " + std::to_string(index);
        const int64_t firstgid = integer(ref, "firstgid", ts.where);
        // True means the external file has filled ts; reading ref as well would then fail on the
        // missing tile size or overwrite what was loaded.
        if (!mapTileset(ts, firstgid, text(ref, "source"), map_path, files, file))
            tilesetFields(ref, map_path, ts);
        return ts;
    }

    // j is the layer, which holds encoding and compression, and d the data itself, which for an
    // infinite map sits in a chunk. cells must come from sizes that have passed size, because it
    // decides how much memory compressed data may fill.
    std::vector<uint32_t> data(const json &j, const json &d, const std::string &where, size_t cells) const
    {
        std::vector<uint32_t> ids;
        if (d.is_array()) {
            ids.reserve(d.size());
            for (const json &v : d) {
                uint32_t id;
                if (!gid(v, id))
                    fail(where + ": a tile id is not a 32-bit number");
                ids.push_back(id);
            }
        } else if (d.is_string()) {
            std::string encoding = text(j, "encoding");
            if (encoding != "base64")
                fail(where + ": tile data in encoding \"" + encoding + "\" is not supported");
            // A reference to the text inside the JSON value, which avoids copying what can be a
            // very long string.
            const std::string &t = d.get_ref<const std::string &>();
            ids = base64Ids(t.data(), t.size(), text(j, "compression"), cells, where, file);
        } else {
            fail(where + ": the tile data is neither a list nor text");
        }
        // Runs for lists and base64 alike, so whatever is returned has exactly one id per cell.
        checkIds(ids, cells, where, file);
        return ids;
    }

    void size(const json &j, const std::string &where, int64_t &w, int64_t &h) const
    {
        w = integer(j, "width", where);
        h = integer(j, "height", where);
        checkSize(w, h, where, file);
    }

    // map_path is the file the object stands in: the map, or the template when called from
    // templateJson. The template named by the object is not read here, just its resolved path is
    // stored.
    Object object(const json &o, const std::string &layer_where, const std::string &map_path) const
    {
        Object ob;
        ob.id = integer(o, "id", layer_where, 0);
        // Extended step by step, so a later message can read: layer "doors" object 7 ("exit"). An
        // object without an id is shown as 0.
        ob.where = layer_where + " object " + std::to_string(ob.id);
        // Records that the field is there, even if empty, so applyTemplate can tell an object that
        // clears its name from one that leaves it to the template. Width and height are treated
        // alike below.
        ob.has_name = field(o, "name") != nullptr;
        ob.name = text(o, "name");
        if (!ob.name.empty())
            ob.where += " (\"" + ob.name + "\")";
        ob.x = number(o, "x");
        ob.y = number(o, "y");
        ob.has_w = field(o, "width") != nullptr;
        ob.has_h = field(o, "height") != nullptr;
        ob.w = number(o, "width");
        ob.h = number(o, "height");
        if (const json *g = field(o, "gid"))
            if (!gid(*g, ob.gid))
                fail(ob.where + ": \"gid\" is not a 32-bit number");
        ob.props = properties(o, ob.where);
        std::string tmpl = text(o, "template");
        if (!tmpl.empty())
            ob.template_path = joinPath(map_path, tmpl);
        return ob;
    }

    // prefix holds the names of the enclosing groups, so a layer "ground" in the group "outside"
    // appears in messages as "outside/ground". The common fields are read first, then those of the
    // type. An unknown type is no error here: the layer comes back with its type text and the kind
    // it started with.
    Layer layer(const json &j, const std::string &prefix, const std::string &map_path, int depth) const
    {
        Layer l;
        l.type = text(j, "type");
        l.name = text(j, "name");
        l.where = "layer \"" + prefix + l.name + "\"";
        l.visible = flag(j, "visible", true);
        l.opacity = number(j, "opacity", 1.0);
        l.parallax_x = number(j, "parallaxx", 1.0);
        l.parallax_y = number(j, "parallaxy", 1.0);
        l.offset_x = number(j, "offsetx");
        l.offset_y = number(j, "offsety");
        l.tint = text(j, "tintcolor");
        l.props = properties(j, l.where);
        if (l.type == "tilelayer") {
            l.kind = Kind::Tiles;
            // Must come before the tile data: it limits width and height, so their product below
            // is a sound cell count.
            size(j, l.where, l.width, l.height);
            // Chunks take precedence: if both are present, the layer's own data is not read.
            if (const json *chunks = field(j, "chunks")) {
                if (!chunks->is_array())
                    fail(l.where + ": \"chunks\" is not a list");
                for (const json &c : *chunks) {
                    Chunk ch;
                    // Chunk positions may be negative, as an infinite map can grow to the left and
                    // upwards.
                    ch.x = integer(c, "x", l.where);
                    ch.y = integer(c, "y", l.where);
                    std::string where = l.where + " chunk (" + std::to_string(ch.x) + ", " + std::to_string(ch.y) + ")";
                    size(c, where, ch.w, ch.h);
                    const json *d = field(c, "data");
                    if (!d)
                        fail(where + " has no tile data");
                    // Counted from the chunk's own size, not the layer's, but with the layer's
                    // encoding and compression.
                    ch.gids = data(j, *d, where, (size_t)(ch.w * ch.h));
                    l.chunks.push_back(std::move(ch));
                }
                // Set even for an empty list of chunks, so an infinite layer without tiles differs
                // from one whose data is missing.
                l.has_data = true;
            } else if (const json *d = field(j, "data")) {
                l.gids = data(j, *d, l.where, (size_t)(l.width * l.height));
                l.has_data = true;
            }
        } else if (l.type == "objectgroup") {
            l.kind = Kind::Objects;
            if (const json *objects = field(j, "objects")) {
                if (!objects->is_array())
                    fail(l.where + ": \"objects\" is not a list");
                for (const json &o : *objects)
                    l.objects.push_back(object(o, l.where, map_path));
            }
        } else if (l.type == "group") {
            l.kind = Kind::Group;
            // Top-level layers have depth 0 and each group adds 1. The limit bounds the recursion
            // through layers, so a file with extreme nesting gives a message instead of exhausting
            // the stack.
            if (depth >= kMaxGroupDepth)
                fail(l.where + ": groups nested deeper than " + std::to_string(kMaxGroupDepth));
            if (const json *inner = field(j, "layers"))
                l.layers = layers(*inner, prefix + l.name + "/", map_path, depth + 1);
        } else if (l.type == "imagelayer") {
            l.kind = Kind::Image;
        }
        return l;
    }

    // Keeps the order of the file. One bad layer ends the whole read, because the exception passes
    // through here.
    std::vector<Layer> layers(const json &list, const std::string &prefix, const std::string &map_path,
                              int depth) const
    {
        if (!list.is_array())
            fail("\"layers\" is not a list");
        std::vector<Layer> out;
        for (const json &j : list)
            out.push_back(layer(j, prefix, map_path, depth));
        return out;
    }
};

} // namespace

Tileset tilesetJson(const std::string &path, const std::string &bytes, const std::string &where,
                    const std::string &file)
{
    // files stays null, which is enough: tilesetFields opens no other file. Messages start with
    // file, while path serves to resolve image names.
    JsonReader r{file};
    json j = r.parse(bytes, "tileset", path);
    Tileset ts;
    // Used in messages until tilesetFields finds a name, and kept if there is none.
    ts.where = where;
    r.tilesetFields(j, path, ts);
    return ts;
}

Object templateJson(const std::string &path, const std::string &text, const std::string &file)
{
    JsonReader r{file};
    json j = r.parse(text, "template", path);
    // The template's object is wrapped in an outer record, and the fields beside it are not looked
    // at.
    const json *o = JsonReader::field(j, "object");
    if (!o || !o->is_object())
        r.fail("template " + path + " holds no object");
    // path is passed where a map's path is expected, so names inside the template are resolved
    // against the template's folder.
    return r.object(*o, "template " + path, path);
}

// Reads the header fields, then tilesets, then layers. Tilesets and layers may be missing and
// leave empty lists, but the tile size is required. Objects keep just the path of their template.
Map readJson(const std::string &path, const std::string &text, Files &files)
{
    JsonReader r{path, &files};
    json j = r.parse(text, "map", path);
    Map m;
    m.file = path;
    // Missing text fields come out empty and are not judged here.
    m.orientation = r.text(j, "orientation");
    m.render_order = r.text(j, "renderorder");
    m.infinite = r.flag(j, "infinite", false);
    m.tile_w = r.integer(j, "tilewidth", "the map");
    m.tile_h = r.integer(j, "tileheight", "the map");
    m.props = r.properties(j, "the map");
    if (const json *ts = JsonReader::field(j, "tilesets")) {
        if (!ts->is_array())
            r.fail("\"tilesets\" is not a list");
        // List order is kept, and the index goes into messages about tilesets that have no name
        // yet.
        for (size_t i = 0; i < ts->size(); i++)
            m.tilesets.push_back(r.tileset((*ts)[i], i, path));
    }
    if (const json *layers = JsonReader::field(j, "layers"))
        m.layers = r.layers(*layers, "", path, 0);
    return m;
}

} // namespace tiled
} // namespace tvmap
