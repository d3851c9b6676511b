// Fuzz target: the map compiler's repacker. The input's bytes describe a
// Tiled map straight in the readers' records (no text to get past): grid,
// orientation and drawing order; tilesets with any tile size, margin,
// spacing, offset, transparent colour, animations, collision properties,
// single pictures or image collections, whose pixels come from the input
// too; tile layers, in groups with offsets, hidden or not, finite or in
// chunks; objects on them. Whatever compiles must hold together: every
// cell names a tile its sheet holds, every animation frame a frame of its
// frame picture and a target tile of the sheet's texture.
// fuzz-tool-sources: tools/tvmap/tiled_data.cpp tools/tvmap/tiled_json.cpp tools/tvmap/tiled_xml.cpp tools/tvmap/tiled_compile.cpp tools/tvmap/tvmz.cpp
// fuzz-libs: -lpugixml -lzstd -lz
#include "../../tools/tvmap/tiled.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

namespace {

struct Bytes {
    const uint8_t *p;
    size_t n, at = 0;
    // Past the end of the input this gives 0, so a short input still describes a whole map: later
    // counts fall to their lower bound and the loops stay finite.
    uint32_t u8() { return at < n ? p[at++] : 0; }
    // One byte is spent per call, so the result never passes 255 even for a larger k; below(0)
    // gives 0 and spends nothing.
    uint32_t below(uint32_t k) { return k ? u8() % k : 0; }
    // Both ends are included: between(-20, 20) draws 0 to 40 from below(41) and shifts it down by
    // 20.
    int32_t between(int32_t lo, int32_t hi) { return lo + (int32_t)below((uint32_t)(hi - lo + 1)); }
};

struct MemoryFiles : tvmap::Files {
    std::map<std::string, std::string> files;
    bool read(const std::string &path, std::string &bytes) override
    {
        auto it = files.find(path);
        // Only pictures that tileset() stored exist here; any other path is reported as
        // unreadable.
        if (it == files.end())
            return false;
        bytes = it->second;
        return true;
    }
};

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A picture of w x h pixels from the input (repeating what is left of it),
// as an uncompressed TGA: quick to make and to decode.
std::string picture(Bytes &b, uint32_t w, uint32_t h)
{
    std::string tga(18, '\0');
    tga[2] = 2; // true colour
    // Width and height are 16-bit with the low byte first, so 300 would be stored as 44, 1.
    tga[12] = (char)w, tga[13] = (char)(w >> 8), tga[14] = (char)h, tga[15] = (char)(h >> 8);
    tga[16] = 32;
    tga[17] = 0x28; // 8 bits of alpha, rows from the top
    const size_t start = b.at;
    // Pixels are read by absolute position modulo the input length, without moving the cursor, so
    // a big picture doesn't use up the bytes the rest of the map needs.
    for (uint32_t i = 0; i < w * h; i++) {
        const uint8_t v = b.n ? b.p[(start + i * 3) % b.n] : 0;
        // Alpha is either 0 or 255; values divisible by 4 are fully transparent.
        const uint8_t a = (v & 3) == 0 ? 0 : 255;
        tga += std::string{(char)(uint8_t)(v * 7), (char)(uint8_t)(v & 1 ? 0 : v), (char)(uint8_t)(v & 0xF0 ? v : 255),
                           (char)a}; // b, g, r, a
    }
    // Moves on a little so the next picture starts from other bytes. This can push the cursor past
    // the end, which u8() tolerates because it compares before reading.
    b.at += 8;
    return tga;
}

tvmap::tiled::Tileset tileset(Bytes &b, MemoryFiles &files, uint32_t index, uint32_t firstgid)
{
    tvmap::tiled::Tileset ts;
    ts.where = "tileset " + std::to_string(index);
    ts.name = "t" + std::to_string(index);
    ts.firstgid = firstgid;
    ts.tile_w = b.between(1, 24);
    ts.tile_h = b.between(1, 24);
    if (b.below(4) == 0) { // an image collection
        for (uint32_t t = 0, n = b.between(1, 4); t < n; t++) {
            tvmap::tiled::Tile tile;
            tile.image = "c" + std::to_string(index) + "_" + std::to_string(t) + ".png";
            files.files[tile.image] = picture(b, (uint32_t)b.between(1, 40), (uint32_t)b.between(1, 40));
            // The part of the picture to use may start at -1, reach past the picture's edge or
            // have no area.
            if (b.below(3) == 0) {
                tile.x = b.between(-1, 8), tile.y = b.between(-1, 8), tile.w = b.between(0, 20),
                tile.h = b.between(0, 20);
            }
            // Ids may repeat, in which case the later picture replaces the earlier one.
            ts.tiles[b.below(6)] = tile;
        }
    } else {
        ts.image = "s" + std::to_string(index) + ".png";
        ts.margin = b.below(4) == 0 ? b.between(0, 3) : 0;
        ts.spacing = b.below(4) == 0 ? b.between(0, 3) : 0;
        files.files[ts.image] = picture(b, (uint32_t)b.between(1, 100), (uint32_t)b.between(1, 80));
    }
    if (b.below(3) == 0)
        ts.trans = b.below(2) ? "ff00ff" : "0000ff";
    if (b.below(4) == 0)
        ts.offset_x = b.between(-20, 20), ts.offset_y = b.between(-20, 20);
    for (uint32_t k = 0, n = b.below(4); k < n; k++) {
        // Ids run to 11 while a collection's pictures stop at 5, so properties and animations can
        // land on a tile that has no picture.
        tvmap::tiled::Tile &tile = ts.tiles[b.below(12)];
        if (b.below(2))
            tile.props.push_back({"block_down", "true"});
        if (b.below(2))
            tile.props.push_back({"block_left", "true"});
        if (b.below(2))
            for (uint32_t f = 0, nf = b.between(1, 4); f < nf; f++)
                tile.animation.push_back({b.below(12), b.below(500)});
    }
    return ts;
}

std::vector<uint32_t> gids(Bytes &b, size_t cells, uint32_t top)
{
    std::vector<uint32_t> ids(cells, 0);
    for (uint32_t &id : ids) {
        const uint32_t v = b.u8();
        if (v % 3 == 0)
            continue;
        // The top four bits are Tiled's flip and rotation flags. With v = 77 and top = 6, 77 >> 2
        // is 19 and 19 % 6 is 1; flags of 8 then give 0x80000001. The id part can be 0 while flags
        // are set.
        id = (v >> 2) % top | (uint32_t)b.below(16) << 28;
    }
    return ids;
}

tvmap::tiled::Layer layer(Bytes &b, uint32_t top, int depth)
{
    tvmap::tiled::Layer l;
    l.name = "l" + std::to_string(b.below(10));
    l.where = "layer \"" + l.name + "\"";
    l.visible = b.below(6) != 0;
    l.offset_x = b.between(-40, 40) * (b.below(2) ? 1 : 0);
    l.offset_y = b.between(-40, 40) * (b.below(2) ? 1 : 0);
    const uint32_t kind = b.below(8);
    // The depth limit ends the recursion: at depth 3 a kind of 0 falls through to a tile layer.
    if (kind == 0 && depth < 3) {
        l.kind = tvmap::tiled::Kind::Group;
        l.type = "group";
        for (uint32_t i = 0, n = b.between(1, 3); i < n; i++)
            l.layers.push_back(layer(b, top, depth + 1));
    } else if (kind == 1) {
        l.kind = tvmap::tiled::Kind::Objects;
        l.type = "objectgroup";
        for (uint32_t i = 0, n = b.between(1, 3); i < n; i++) {
            tvmap::tiled::Object o;
            o.where = "object";
            o.x = b.between(-64, 200), o.y = b.between(-64, 200);
            o.gid = b.below(3) == 0 ? b.below(top) : 0;
            // The height and the flag saying it was given are drawn separately, so each can occur
            // without the other.
            o.h = b.below(40), o.has_h = b.below(2);
            if (b.below(2))
                o.props.push_back({"layer", std::to_string(b.below(4))});
            l.objects.push_back(o);
        }
    } else {
        l.kind = tvmap::tiled::Kind::Tiles;
        l.type = "tilelayer";
        // Either side may be 0, which leaves a finite layer with no cells.
        l.width = b.between(0, 12);
        l.height = b.between(0, 10);
        if (b.below(4) == 0) {
            for (uint32_t i = 0, n = b.between(1, 3); i < n; i++) {
                tvmap::tiled::Chunk c;
                // Chunks may overlap, lie at negative positions and disagree with the layer's own
                // width and height.
                c.x = b.between(-40, 40), c.y = b.between(-40, 40), c.w = b.between(1, 8), c.h = b.between(1, 8);
                c.gids = gids(b, (size_t)(c.w * c.h), top);
                l.chunks.push_back(c);
            }
        } else {
            l.gids = gids(b, (size_t)(l.width * l.height), top);
        }
        l.has_data = true;
    }
    return l;
}

// Everything a compiled layer draws lies in its sheet and animation.
void holdsTogether(const tvmap::Compiled &c)
{
    // The pointers refer to strings inside c.files, so the map is usable only while c lives.
    std::map<std::string, const std::string *> made;
    for (const auto &f : c.files)
        made[f.first] = &f.second;
    for (const tvmap::Layer &l : c.model.layers) {
        std::string sheet, anim;
        for (const auto &kv : l.props) {
            // The first property of a name wins; later duplicates are ignored.
            if (kv.first == "tileset" && sheet.empty())
                sheet = kv.second;
            if (kv.first == "animation" && anim.empty())
                anim = kv.second;
        }
        auto it = made.find("fz/" + sheet);
        if (it == made.end())
            continue; // a tileset as it is
        int w = 0, h = 0, comp = 0;
        check(stbi_info_from_memory((const stbi_uc *)it->second->data(), (int)it->second->size(), &w, &h, &comp));
        // The sheet must be a whole number of tiles each way, or the counts below would round
        // down.
        check(l.tile_w > 0 && l.tile_h > 0 && w % (int)l.tile_w == 0 && h % (int)l.tile_h == 0);
        // A 64 x 48 sheet of 16 x 16 tiles has 4 columns and 3 rows, so cells may name tiles 0 to
        // 11.
        const uint32_t cols = (uint32_t)w / l.tile_w, count = cols * ((uint32_t)h / l.tile_h);
        check(w <= 4096 && h <= 4096);
        // The low 12 bits are the tile; 4095 is refused even on a sheet large enough to hold it,
        // and bits 20 and up must be clear.
        for (uint32_t v : l.cells)
            check((v & 0xFFF) < count && (v & 0xFFF) != 4095 && (v & 0xFFF00000u) == 0);
        if (anim.empty())
            continue;
        auto a = made.find("fz/" + anim);
        check(a != made.end());
        std::istringstream text(*a->second);
        std::string frames_path, line;
        std::getline(text, frames_path);
        auto fr = made.find("fz/" + frames_path);
        check(fr != made.end());
        int fw = 0, fh = 0;
        check(stbi_info_from_memory((const stbi_uc *)fr->second->data(), (int)fr->second->size(), &fw, &fh, &comp));
        // The frame picture is one tile wide, so a frame's number is simply its row.
        check((uint32_t)fw == l.tile_w);
        // Animation targets count tiles across the texture, whose width is the sheet's rounded up
        // to a power of two. A 48-pixel sheet of 16-pixel tiles gets a 64-pixel texture: 4 per row
        // but only 3 columns filled, so target 3 fails while target 4 is column 0 of row 1.
        uint32_t tex_w = 1;
        while (tex_w < (uint32_t)w)
            tex_w <<= 1;
        const uint32_t per_row = tex_w / l.tile_w;
        while (std::getline(text, line))
            if (!line.empty() && line[0] == 'F') {
                unsigned src = 0, target = 0, ms = 0;
                check(sscanf(line.c_str(), "F %u %u %u", &src, &target, &ms) == 3);
                check(src < (uint32_t)fh / l.tile_h);
                check(target % per_row < cols && target / per_row < (uint32_t)h / l.tile_h);
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bytes b{data, size};
    MemoryFiles files;
    tvmap::tiled::Map m;
    m.file = "fz/map.tmx";
    m.orientation = b.below(4) == 0 ? "isometric" : "orthogonal";
    static const char *const orders[] = {"right-down", "right-up", "left-down", "left-up"};
    m.render_order = orders[b.below(4)];
    m.tile_w = b.between(1, 32);
    m.tile_h = b.between(1, 32);
    // Numbering starts at 1 because gid 0 means an empty cell.
    uint32_t firstgid = 1;
    for (uint32_t i = 0, n = b.between(1, 3); i < n; i++) {
        m.tilesets.push_back(tileset(b, files, i, firstgid));
        // The step ignores how many tiles the set really has, so a range can be too short for its
        // set or leave ids that name no tile.
        firstgid += (uint32_t)b.between(1, 16);
    }
    // The bound lies 4 past the next free id, so some cells name tiles after the last range; it is
    // also never 0, which gids() needs for its modulo.
    for (uint32_t i = 0, n = b.between(1, 4); i < n; i++)
        m.layers.push_back(layer(b, firstgid + 4, 0));
    try {
        const tvmap::Compiled c = tvmap::compile(m, tvmap::CompileOptions{"fz/out.tvmz", "fz", 1u << 16}, files);
        holdsTogether(c);
    } catch (const tvmap::Failure &) {
    }
    return 0;
}
