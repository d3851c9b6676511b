/*
 * tvmz.cpp - the map compiler's .tvmz side: writing a map file (zlib's
 * compressor, at its best for sections up to 64 KiB and its fastest for
 * larger ones; the same map always gives the same bytes), reading one back
 * through the engine's own reader, and the text form that "tvmap dump"
 * prints.
 *
 * Layout written: the string table holds every distinct key and value once,
 * in order of first use; the reference table holds the map's property list,
 * then each layer's, then each object's, then the entries of the optional
 * per-layer lists, each run ended by its own terminator. The optional last
 * section is written only when some layer has such lists.
 */
#include "tvmap.h"

#include "map.h"
#include "torvid.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

namespace tvmap {

namespace {

// Converts a MapModel to the bytes of a map file, back again, and to readable text. Writing
// gathers before it packs: all property lists go into one shared Tables object, and only when the
// last is in are the sections deflated, because the header in front needs their sizes. Reading
// leaves the decoding to mapRead, which puts cells into the model through ModelSink, and then
// copies the remaining fields before the engine's map is freed. Problems in writing or reading are
// thrown as Failure.
const uint32_t kMagic = 0xFF00E00Eu, kOrthogonal = 0x55555555u, kIsometric = 0x55555566u;

// Shifting puts the highest byte first whatever the host's byte order: 0x12345678 is written as 12
// 34 56 78.
void putWord(std::string &out, uint32_t v)
{
    const char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    out.append(b, 4);
}

// A zlib stream of the bytes (as they are), or of the words (big-endian), converted a block at a time.
std::string deflateBytes(const uint8_t *bytes, const std::vector<uint32_t> *words, size_t size,
                         const std::string &name)
{
    // Zeroing selects zlib's default allocator and leaves avail_in at 0, which makes the first
    // turn of the loop load input.
    z_stream zs{};
    // A section of exactly 65536 bytes still gets the best compression; one of 65537 gets the fast
    // level.
    if (deflateInit(&zs, size > kBestUpTo ? kFastLevel : Z_BEST_COMPRESSION) != Z_OK)
        throw Failure{name + ": cannot compress a section"};
    std::string out;
    // The block size is a multiple of 4, and so is the size of any word input, so a word is never
    // split between two blocks.
    uint8_t in[65536], buf[65536];
    size_t at = 0; // bytes given so far
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // New input is loaded only after zlib has used up the last block, since it still reads
        // from that memory until then. With a size of 0 nothing is loaded, and the loop just
        // produces a valid empty stream.
        if (zs.avail_in == 0 && at < size) {
            const size_t n = std::min(sizeof in, size - at);
            if (words) {
                for (size_t k = 0; k < n; k += 4) {
                    // at + k is a byte position; byte 65536, the start of the second block, is
                    // word 16384.
                    const uint32_t v = (*words)[(at + k) / 4];
                    in[k] = (uint8_t)(v >> 24), in[k + 1] = (uint8_t)(v >> 16), in[k + 2] = (uint8_t)(v >> 8),
                    in[k + 3] = (uint8_t)v;
                }
                zs.next_in = in;
            } else {
                // Bytes are compressed in place without a copy. The cast drops const only to suit
                // the type of zlib's field.
                zs.next_in = (Bytef *)bytes + at;
            }
            zs.avail_in = (uInt)n;
            at += n;
        }
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        // Once the last block has been handed over, at stays equal to size, so Z_FINISH is
        // repeated on each turn until the stream ends, as zlib requires.
        rc = deflate(&zs, at == size ? Z_FINISH : Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible this time, and the next turn offers
        // a fresh output buffer, so it does not end the loop.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&zs);
            throw Failure{name + ": cannot compress a section"};
        }
        out.append((const char *)buf, sizeof buf - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

std::string deflateBytes(const std::string &data, const std::string &name)
{
    return deflateBytes((const uint8_t *)data.data(), nullptr, data.size(), name);
}

std::string deflateWords(const std::vector<uint32_t> &words, const std::string &name)
{
    return deflateBytes(nullptr, &words, words.size() * 4, name);
}

// Collects the texts and property lists of the whole map. name is held by reference and used in
// messages, so the caller's string must outlive this object.
struct Tables {
    std::string strings;
    std::map<std::string, uint32_t> offsets;
    std::vector<uint32_t> refs;
    const std::string &name;

    // Returns the byte offset of the text, adding it only if it is new. After "a" and "bc" the
    // table holds 5 bytes with offsets 0 and 2, and a second "a" gives 0 again.
    uint32_t str(const std::string &s)
    {
        // A NUL ends each text in the table, so one inside a text would cut it short for a reader.
        if (s.find('\0') != std::string::npos)
            throw Failure{name + ": the text \"" + s.c_str() + "...\" holds a NUL character"};
        auto it = offsets.find(s);
        if (it != offsets.end())
            return it->second;
        if (strings.size() + s.size() + 1 > INT32_MAX)
            throw Failure{name + ": the map's texts exceed the format's 2 GiB string table"};
        uint32_t at = (uint32_t)strings.size();
        strings += s;
        strings += '\0';
        offsets.emplace(s, at);
        return at;
    }

    // Returns where the list starts, counted in pairs and not in words. A list of two properties
    // takes three pairs with its terminator, so if it starts at 0 the next one starts at 3.
    uint32_t list(const Props &props)
    {
        uint32_t at = (uint32_t)(refs.size() / 2);
        for (const auto &kv : props) {
            uint32_t k = str(kv.first);
            refs.push_back(k);
            refs.push_back(str(kv.second));
        }
        // The end mark can't be mistaken for a key, as str() keeps offsets below INT32_MAX. An
        // empty list consists of this pair alone.
        refs.push_back(0xFFFFFFFFu);
        refs.push_back(0);
        return at;
    }
};

// The tool's sink: each layer's values go into the model.
struct ModelSink : MapLayerSink {
    MapModel &model;
    explicit ModelSink(MapModel &m) : model(m) {}
    bool layerBegin(Map *, uint32_t index, uint32_t width, uint32_t height, uint32_t **values) override
    {
        // Layers must arrive in rising order of index, since resizing to index + 1 would drop any
        // that lie beyond it.
        model.layers.resize(index + 1);
        Layer &l = model.layers[index];
        l.width = width;
        l.height = height;
        // The reader gets a pointer to this storage and writes the cells directly into it, which
        // is why layerEnd has nothing left to do. The cast makes the product a size_t before it
        // can wrap at 32 bits.
        l.cells.assign((size_t)width * height, 0);
        *values = l.cells.data();
        return true;
    }
    bool layerEnd(Map *, uint32_t) override { return true; }
};

// The engine's list ends at an entry with a null key; a null list gives an empty result. Keys and
// values are copied into strings.
Props propsOf(const PropertyList *list)
{
    Props p;
    for (; list && list->key; list++)
        p.emplace_back(list->key, list->value);
    return p;
}

} // namespace

std::string writeTvmz(const MapModel &map, const std::string &name)
{
    Tables t{{}, {}, {}, name};
    // As the first list added, the map's own always starts at 0. The order of the list() calls
    // from here on fixes the layout of the reference table.
    const uint32_t map_list = t.list(map.props);
    std::vector<uint32_t> layer_table, object_table;
    for (const Layer &l : map.layers) {
        // The product is formed in 64 bits, because 65536 x 65536 would wrap to 0 in 32 and pass.
        // A layer of 8192 x 8192 is exactly at the limit and accepted. A cell count that does not
        // match the size is refused as well.
        if ((uint64_t)l.width * l.height > kMaxCells || l.cells.size() != (size_t)l.width * l.height)
            throw Failure{name + ": a layer of " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                          " tiles exceeds the format's " + std::to_string(kMaxCells) + " tiles per layer"};
        // Eight words for each layer. The fifth is a placeholder for the compressed size of its
        // cells, which is not known yet.
        layer_table.insert(layer_table.end(), {l.width, l.height, (uint32_t)l.word2, (uint32_t)l.offset_y, 0,
                                               t.list(l.props), l.tile_w, l.tile_h});
    }
    for (const Object &o : map.objects)
        object_table.insert(object_table.end(),
                            {(uint32_t)o.x, (uint32_t)o.y, (uint32_t)o.layer, t.list(o.props)});
    std::vector<std::vector<uint32_t>> ref_lists;
    bool any_refs = false;
    // A second pass over the layers, so that these lists come after those of the objects. Every
    // layer gets an entry, if only an empty one, to keep ref_lists in step with the layers.
    for (const Layer &l : map.layers) {
        ref_lists.emplace_back();
        for (const Props &p : l.refs)
            ref_lists.back().push_back(t.list(p));
        any_refs = any_refs || !l.refs.empty();
    }
    // Has to come before the counts are narrowed to the header's 32-bit words.
    if (t.refs.size() * 4 > INT32_MAX || map.layers.size() > 0xFFFFFFFu || map.objects.size() > 0xFFFFFFFu)
        throw Failure{name + ": the map has more properties, layers or objects than the format holds"};

    const std::string strings = deflateBytes(t.strings, name);
    const std::string refs = deflateWords(t.refs, name);
    const std::string objects = deflateWords(object_table, name);
    std::vector<std::string> tiles;
    for (size_t i = 0; i < map.layers.size(); i++) {
        tiles.push_back(deflateWords(map.layers[i].cells, name));
        // Fills in the placeholder: for layer 2 that is word 20. The layer table may be compressed
        // only after this loop.
        layer_table[i * 8 + 4] = (uint32_t)tiles.back().size();
    }
    const std::string layers = deflateWords(layer_table, name);

    std::string out;
    // Twelve words, 48 bytes. Strings and references give their plain size and then the compressed
    // one; layers and objects give a count in place of the plain size.
    for (uint32_t w : {kMagic, map.isometric ? kIsometric : kOrthogonal, (uint32_t)t.strings.size(),
                       (uint32_t)strings.size(), (uint32_t)(t.refs.size() * 4), (uint32_t)refs.size(),
                       (uint32_t)map.layers.size(), (uint32_t)layers.size(), (uint32_t)map.objects.size(),
                       (uint32_t)objects.size(), 0u, map_list})
        putWord(out, w);
    // The objects section goes before the layers section, although the header names layers first.
    out += strings + refs + objects + layers;
    for (const std::string &s : tiles)
        out += s;
    // The count and compressed size of every layer's list come first, then all the streams
    // together. A layer without lists has a count of 0 but still gets the stream of an empty
    // section.
    if (any_refs) {
        std::vector<std::string> packed;
        for (const auto &list : ref_lists) {
            packed.push_back(deflateWords(list, name));
            putWord(out, (uint32_t)list.size());
            putWord(out, (uint32_t)packed.back().size());
        }
        for (const std::string &s : packed)
            out += s;
    }
    return out;
}

MapModel readTvmz(const std::string &path)
{
    MapModel model;
    ModelSink sink(model);
    const char *why = nullptr;
    File *f = tv_file_open(path.c_str(), "rb");
    if (!f)
        throw Failure{path + ": cannot open it"};
    Map *map = mapRead(f, -1, -1, sink, &why);
    // Closed before the result is looked at, so that the file is closed on failure too.
    tv_file_close(f);
    if (!map)
        throw Failure{path + ": not a readable map file: " + (why ? why : "unknown fault")};
    model.isometric = map->isometric != 0;
    model.props = propsOf(map->properties);
    for (uint32_t i = 0; i < map->layer_count; i++) {
        const MapLayer &ml = map->layers[i];
        // This entry was made by the sink during mapRead, with its size and cells already set;
        // only the remaining fields are added here.
        Layer &l = model.layers[i];
        l.word2 = ml.offset_x;
        l.offset_y = ml.offset_y;
        l.tile_w = (uint32_t)ml.tile_width;
        l.tile_h = (uint32_t)ml.tile_height;
        l.props = propsOf(ml.properties);
        for (int32_t k = 0; k < ml.reference_count; k++)
            l.refs.push_back(propsOf(ml.reference_list[k]));
    }
    for (uint32_t i = 0; i < map->object_count; i++) {
        const MapObject &mo = map->objects[i];
        model.objects.push_back(Object{mo.x, mo.y, mo.layer, propsOf(mo.properties)});
    }
    // The model shares no text with the map, because propsOf has made copies, so it stays valid
    // after this.
    mapFree(map);
    return model;
}

std::string dumpText(const MapModel &map, const std::string &name)
{
    std::ostringstream o;
    auto props = [&](const Props &p, const char *indent) {
        for (const auto &kv : p)
            o << indent << kv.first << " = " << kv.second << "\n";
    };
    o << name << ": " << (map.isometric ? "isometric" : "orthogonal") << " map, " << map.layers.size()
      << " layers, " << map.objects.size() << " objects\n";
    o << "map properties:\n";
    props(map.props, "  ");
    for (size_t i = 0; i < map.layers.size(); i++) {
        const Layer &l = map.layers[i];
        o << "layer " << i << ": " << l.width << " x " << l.height << " tiles of " << l.tile_w << " x " << l.tile_h
          << ", " << (map.isometric ? "row height " : "offset x ") << l.word2 << ", offset y " << l.offset_y
          << "\n";
        o << "  properties:\n";
        props(l.props, "    ");
        o << "  collision cells:";
        // The bits are counted one by one, so a cell can add to several totals: 0x30005 counts for
        // both block_up and block_right.
        for (const CollisionBit &c : kCollisionBits) {
            size_t n = 0;
            for (uint32_t v : l.cells)
                n += (v & c.bit) != 0;
            o << " " << c.property << " " << n;
        }
        o << "\n";
        std::set<uint32_t> tiles;
        size_t drawn = 0;
        for (uint32_t v : l.cells)
            if (v & kTileMask) {
                drawn++;
                tiles.insert(v & kTileMask);
            }
        o << "  tiles: " << drawn << " cells drawn, " << tiles.size() << " different\n";
        for (size_t k = 0; k < l.refs.size(); k++) {
            o << "  reference list " << k << ":\n";
            props(l.refs[k], "    ");
        }
    }
    for (size_t i = 0; i < map.objects.size(); i++) {
        const Object &ob = map.objects[i];
        o << "object " << i << ": tile (" << ob.x << ", " << ob.y << "), layer " << ob.layer << "\n";
        props(ob.props, "  ");
    }
    return o.str();
}

} // namespace tvmap
