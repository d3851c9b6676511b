/*
 * tiled_xml.cpp - reads a map saved by the Tiled editor in its XML format
 * (.tmx, with .tsx tilesets and .tx templates) into the records of tiled.h,
 * the same records the JSON reader fills, with pugixml.
 *
 * Everything the JSON reader takes is taken here too, in the XML spelling:
 * tilesets embedded or external, tile data as CSV, as base64 (uncompressed,
 * zlib, gzip or zstd) or as one <tile> element per cell, in one block or in
 * chunks, the layer tree, objects and their templates. Custom property
 * values are kept as written (multi-line strings are element text); class
 * properties are refused, as by the JSON reader.
 */
#include "tiled.h"

#include <pugixml.hpp>

#include <cstring>

namespace tvmap {
namespace tiled {

namespace {

// Walks a pugixml tree of a Tiled map, tileset or template and fills the shared records from it.
// The three functions at the end each parse their text into a local document and pass its nodes
// down: readXml goes through the tilesets and then the layer tree, which recurses for groups,
// while the other two read a single tileset or object. Any fault leaves as a thrown Failure that
// starts with the map's name, even when the bad text is in a tileset or template, so no
// half-filled record is returned. Each record's "where" text is built before its fields are read,
// because their messages quote it.
struct XmlReader {
    std::string file; // the map, as named on the command line
    Files *files = nullptr;

    // Since this throws, callers go on after it without a return of their own; integer() and
    // number() rely on that to never hand back an unset value.
    [[noreturn]] void fail(const std::string &what) const { throw Failure{file + ": " + what}; }

    void parse(pugi::xml_document &doc, const std::string &text, const std::string &what,
               const std::string &path) const
    {
        // The text is taken as UTF-8 without any detection of its encoding. load_buffer works on a
        // copy, so the document does not depend on the string staying alive. Empty text is an
        // error here too, as it has no root element.
        pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!r)
            fail(what + " " + path + " is not valid XML (" + r.description() + " at byte " +
                 std::to_string(r.offset) + ")");
    }

    // The document's root element, which must be a <tag> (tag also names the file in messages).
    pugi::xml_node root(pugi::xml_document &doc, const std::string &text, const char *tag,
                        const std::string &path) const
    {
        parse(doc, text, tag, path);
        // pugixml returns an empty node when there is no such child, so well-formed XML of another
        // kind, such as a template given as a map, is caught here.
        pugi::xml_node n = doc.child(tag);
        if (!n)
            fail(std::string(tag) + " " + path + " holds no <" + tag + ">");
        return n;
    }

    // A fallback of 0 or more makes the attribute optional. The default of -1 means it is
    // required, so a negative number can't serve as a fallback, although the file itself may hold
    // negative values.
    int64_t integer(const pugi::xml_node &n, const char *key, const std::string &where, int64_t fallback = -1) const
    {
        pugi::xml_attribute a = n.attribute(key);
        if (!a) {
            if (fallback >= 0)
                return fallback;
            fail(where + " has no \"" + key + "\"");
        }
        int64_t v;
        if (!parseInt(a.value(), v))
            fail(where + ": \"" + key + "\" is not a whole 32-bit number");
        return v;
    }

    // Unlike integer(), a missing attribute is never an error here: it gives the fallback, 0
    // unless the caller names another. Text that is present but not a number still fails.
    double number(const pugi::xml_node &n, const char *key, const std::string &where, double fallback = 0.0) const
    {
        pugi::xml_attribute a = n.attribute(key);
        if (!a)
            return fallback;
        double v;
        if (!parseNumber(a.value(), v))
            fail(where + ": \"" + key + "\" is not a number");
        return v;
    }

    // A tile id with its flip bits: a whole number of 0 to 2^32 - 1.
    static bool gid(const pugi::xml_attribute &a, uint32_t &out)
    {
        double d;
        // The range is tested before the cast, because converting a double outside the range of
        // uint32_t is undefined. The last test refuses fractions: 5.5 becomes 5 in the cast and no
        // longer compares equal.
        if (!parseNumber(a.value(), d) || d < 0 || d > 4294967295.0 || d != (double)(uint32_t)d)
            return false;
        out = (uint32_t)d;
        return true;
    }

    // Only "0" and "false" count as off; any other text, even an empty one, is on. The fallback is
    // used just when the attribute is absent.
    static bool flag(const pugi::xml_node &n, const char *key, bool fallback)
    {
        pugi::xml_attribute a = n.attribute(key);
        if (!a)
            return fallback;
        std::string v = a.value();
        return !(v == "0" || v == "false");
    }

    Properties properties(const pugi::xml_node &n, const std::string &where) const
    {
        Properties out;
        // An element without a <properties> child gives an empty node, whose loop runs zero times,
        // so the result is an empty list. Order and repeated names are kept as in the file.
        for (pugi::xml_node p : n.child("properties").children("property")) {
            std::string name = p.attribute("name").value(), type = p.attribute("type").value();
            if (name.empty())
                fail(where + ": a property without a name");
            // Nested <properties> are tested as well as the type, so a class value is refused even
            // where its type attribute says something else.
            if (type == "class" || p.child("properties"))
                fail(where + ": property \"" + name + "\" is of a class type, which the map file cannot hold");
            pugi::xml_attribute v = p.attribute("value");
            // The attribute wins, even when it is empty; the element's text is read only when
            // there is no value attribute. With neither, the value is an empty string.
            out.push_back(Property{name, v ? v.value() : p.text().get()});
        }
        return out;
    }

    // Serves embedded and external tilesets alike. path is the file that holds the element, the
    // map or the .tsx, because image names are relative to it. Without an <image> child the source
    // and trans texts passed on are empty.
    void tilesetFields(const pugi::xml_node &n, const std::string &path, Tileset &ts) const
    {
        pugi::xml_node img = n.child("image");
        tilesetNames(ts, n.attribute("name").value(), img.attribute("source").value(), img.attribute("trans").value(),
                     path);
        ts.tile_w = integer(n, "tilewidth", ts.where);
        ts.tile_h = integer(n, "tileheight", ts.where);
        ts.margin = integer(n, "margin", ts.where, 0);
        ts.spacing = integer(n, "spacing", ts.where, 0);
        if (pugi::xml_node off = n.child("tileoffset")) {
            ts.offset_x = integer(off, "x", ts.where, 0);
            ts.offset_y = integer(off, "y", ts.where, 0);
        }
        for (pugi::xml_node t : n.children("tile")) {
            const uint32_t id = tileId(integer(t, "id", ts.where), ts.where, file);
            const std::string where = ts.where + " tile " + std::to_string(id);
            Tile tile;
            tile.props = properties(t, where);
            // Both lookups work on empty nodes, so a tile without an <animation> gets no frames
            // and needs no test of its own. A frame must have both its tile id and its duration.
            for (pugi::xml_node f : t.child("animation").children("frame")) {
                int64_t tid = integer(f, "tileid", where), ms = integer(f, "duration", where);
                tile.animation.push_back(animationFrame(tid, ms, where, file));
            }
            if (pugi::xml_node ti = t.child("image")) {
                std::string src = ti.attribute("source").value();
                // An <image> without a source leaves the tile's image and rectangle at their
                // defaults.
                if (!src.empty()) {
                    tile.image = joinPath(path, src);
                    tile.x = integer(t, "x", where, 0);
                    tile.y = integer(t, "y", where, 0);
                    // The size is taken only as a pair: with just one of the two attributes, both
                    // w and h keep their defaults.
                    if (t.attribute("width") && t.attribute("height")) {
                        tile.w = integer(t, "width", where);
                        tile.h = integer(t, "height", where);
                    }
                }
            }
            // If two <tile> elements have the same id, the later one replaces the earlier one
            // whole, properties and animation included.
            ts.tiles[id] = tile;
        }
    }

    // Decodes one block of cells, either a whole layer or one chunk. The encoding and compression
    // are passed in because they stand on <data>, not on its chunks. Each of the three encodings
    // ends in the same checkIds call against the expected number of cells.
    std::vector<uint32_t> data(const pugi::xml_node &d, const std::string &encoding, const std::string &compression,
                               const std::string &where, size_t cells) const
    {
        std::vector<uint32_t> ids;
        if (encoding.empty()) {
            if (!compression.empty())
                fail(where + ": compressed tile data needs the base64 encoding");
            for (pugi::xml_node t : d.children("tile")) {
                // Stops at the first surplus element, so the list never grows past the declared
                // size.
                if (ids.size() == cells)
                    fail(where + " has more tile ids than cells");
                // A <tile> without a gid is an empty cell and still takes its place as 0; skipping
                // it would shift all the cells after it.
                uint32_t v = 0;
                pugi::xml_attribute g = t.attribute("gid");
                if (g && !gid(g, v))
                    fail(where + ": a tile id is not a 32-bit number");
                ids.push_back(v);
            }
        } else if (encoding == "csv") {
            if (!compression.empty())
                fail(where + ": compressed tile data needs the base64 encoding");
            ids = csvIds(d.child_value(), where, file);
        } else if (encoding == "base64") {
            // The pointer goes straight into the document's memory, which saves copying a long
            // text into a string first.
            const char *t = d.child_value();
            ids = base64Ids(t, strlen(t), compression, cells, where, file);
        } else {
            fail(where + ": tile data in encoding \"" + encoding + "\" is not supported");
        }
        checkIds(ids, cells, where, file);
        return ids;
    }

    // Callers multiply the two numbers into a cell count, so the check has to come before that.
    // Both attributes are required.
    void size(const pugi::xml_node &n, const std::string &where, int64_t &w, int64_t &h) const
    {
        w = integer(n, "width", where);
        h = integer(n, "height", where);
        checkSize(w, h, where, file);
    }

    Object object(const pugi::xml_node &o, const std::string &layer_where, const std::string &map_path) const
    {
        Object ob;
        // The id is optional: an object without one reads as 0 and is called "object 0" in
        // messages.
        ob.id = integer(o, "id", layer_where, 0);
        ob.where = layer_where + " object " + std::to_string(ob.id);
        // The has_ flags keep an absent attribute apart from one that is empty or 0, which the
        // plain values can't show.
        ob.has_name = (bool)o.attribute("name");
        ob.name = o.attribute("name").value();
        if (!ob.name.empty())
            ob.where += " (\"" + ob.name + "\")";
        ob.x = number(o, "x", ob.where);
        ob.y = number(o, "y", ob.where);
        ob.has_w = (bool)o.attribute("width");
        ob.has_h = (bool)o.attribute("height");
        ob.w = number(o, "width", ob.where);
        ob.h = number(o, "height", ob.where);
        if (pugi::xml_attribute g = o.attribute("gid"))
            if (!gid(g, ob.gid))
                fail(ob.where + ": \"gid\" is not a 32-bit number");
        ob.props = properties(o, ob.where);
        std::string tmpl = o.attribute("template").value();
        // The template is only noted here, not loaded. Its path is relative to the file that holds
        // the object.
        if (!tmpl.empty())
            ob.template_path = joinPath(map_path, tmpl);
        return ob;
    }

    Layer layer(const pugi::xml_node &n, const std::string &prefix, const std::string &map_path, int depth) const
    {
        Layer l;
        const std::string tag = n.name();
        // The XML element "layer" is called "tilelayer" in the JSON format; the other three names
        // are the same in both.
        l.type = tag == "layer" ? "tilelayer" : tag;
        l.name = n.attribute("name").value();
        // The prefix holds the names of the enclosing groups, so layer "b" in group "a" is
        // reported as layer "a/b".
        l.where = "layer \"" + prefix + l.name + "\"";
        l.visible = flag(n, "visible", true);
        // Opacity and parallax are factors and default to 1; the offsets are distances and default
        // to 0.
        l.opacity = number(n, "opacity", l.where, 1.0);
        l.parallax_x = number(n, "parallaxx", l.where, 1.0);
        l.parallax_y = number(n, "parallaxy", l.where, 1.0);
        l.offset_x = number(n, "offsetx", l.where);
        l.offset_y = number(n, "offsety", l.where);
        l.tint = n.attribute("tintcolor").value();
        l.props = properties(n, l.where);
        if (tag == "layer") {
            l.kind = Kind::Tiles;
            size(n, l.where, l.width, l.height);
            pugi::xml_node d = n.child("data");
            if (d) {
                const std::string enc = d.attribute("encoding").value(), comp = d.attribute("compression").value();
                // One chunk is enough to have the data read as chunks. Each chunk has its own
                // position and size, and its cell count comes from that size and not from the
                // layer's.
                if (d.child("chunk")) {
                    for (pugi::xml_node c : d.children("chunk")) {
                        Chunk ch;
                        ch.x = integer(c, "x", l.where);
                        ch.y = integer(c, "y", l.where);
                        std::string where =
                            l.where + " chunk (" + std::to_string(ch.x) + ", " + std::to_string(ch.y) + ")";
                        size(c, where, ch.w, ch.h);
                        ch.gids = data(c, enc, comp, where, (size_t)(ch.w * ch.h));
                        l.chunks.push_back(std::move(ch));
                    }
                } else {
                    l.gids = data(d, enc, comp, l.where, (size_t)(l.width * l.height));
                }
                l.has_data = true;
            }
        } else if (tag == "objectgroup") {
            l.kind = Kind::Objects;
            for (pugi::xml_node o : n.children("object"))
                l.objects.push_back(object(o, l.where, map_path));
        } else if (tag == "group") {
            l.kind = Kind::Group;
            // Limits the recursion between layer() and layers(). Top-level groups have depth 0, so
            // with a limit of 2 the groups at depths 0 and 1 would pass and one at depth 2 would
            // fail.
            if (depth >= kMaxGroupDepth)
                fail(l.where + ": groups nested deeper than " + std::to_string(kMaxGroupDepth));
            l.layers = layers(n, prefix + l.name + "/", map_path, depth + 1);
        } else if (tag == "imagelayer") {
            l.kind = Kind::Image;
        }
        return l;
    }

    std::vector<Layer> layers(const pugi::xml_node &parent, const std::string &prefix, const std::string &map_path,
                              int depth) const
    {
        std::vector<Layer> out;
        // Visits the children of every name and filters them, because a separate loop for each
        // element name would lose the order in which layers of different kinds follow one another.
        for (pugi::xml_node n : parent.children()) {
            const std::string tag = n.name();
            if (tag == "layer" || tag == "objectgroup" || tag == "group" || tag == "imagelayer")
                out.push_back(layer(n, prefix, map_path, depth));
        }
        return out;
    }
};

} // namespace

// path is the tileset's own file and the base for its images, whereas file is the map that
// messages begin with.
Tileset tilesetXml(const std::string &path, const std::string &bytes, const std::string &where,
                   const std::string &file)
{
    XmlReader r{file};
    pugi::xml_document doc;
    pugi::xml_node n = r.root(doc, bytes, "tileset", path);
    Tileset ts;
    ts.where = where;
    r.tilesetFields(n, path, ts);
    return ts;
}

Object templateXml(const std::string &path, const std::string &text, const std::string &file)
{
    XmlReader r{file};
    pugi::xml_document doc;
    r.parse(doc, text, "template", path);
    // A missing <template> gives an empty node whose child is empty too, so one test covers both
    // cases.
    pugi::xml_node o = doc.child("template").child("object");
    if (!o)
        r.fail("template " + path + " holds no object");
    return r.object(o, "template " + path, path);
}

// The path serves three ends: it begins the messages, is stored in the map, and is the base for
// relative names of embedded tilesets and objects.
Map readXml(const std::string &path, const std::string &text, Files &files)
{
    XmlReader r{path, &files};
    pugi::xml_document doc;
    pugi::xml_node n = r.root(doc, text, "map", path);
    Map m;
    m.file = path;
    m.orientation = n.attribute("orientation").value();
    m.render_order = n.attribute("renderorder").value();
    m.infinite = XmlReader::flag(n, "infinite", false);
    m.tile_w = r.integer(n, "tilewidth", "the map");
    m.tile_h = r.integer(n, "tileheight", "the map");
    m.props = r.properties(n, "the map");
    size_t index = 0;
    for (pugi::xml_node t : n.children("tileset")) {
        Tileset ts;
        ts.where = "tileset " + std::to_string(index++);
        const int64_t firstgid = r.integer(t, "firstgid", ts.where);
        // When mapTileset returns false, the fields are read from this element itself, with the
        // map's path as the base for its images.
        if (!mapTileset(ts, firstgid, t.attribute("source").value(), path, &files, path))
            r.tilesetFields(t, path, ts);
        m.tilesets.push_back(std::move(ts));
    }
    // The top level starts with an empty prefix and depth 0; groups extend both as they recurse.
    m.layers = r.layers(n, "", path, 0);
    return m;
}

} // namespace tiled
} // namespace tvmap
