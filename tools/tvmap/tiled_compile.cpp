/*
 * tiled_compile.cpp - turns a Tiled map (tiled.h, from either format) into
 * the compiler's model of a map file, repacking tiles the engine cannot draw
 * from their own tilesets into sheets in the engine's layout.
 *
 * Layers. The layer tree is flattened in drawing order: group offsets add
 * up (the map file keeps a layer's offset as the engine uses it, added to
 * the camera, so a layer Tiled moves right by 4 pixels gets -4), hidden layers (and everything inside a hidden group) are left out,
 * image layers are left out with a warning, and opacity, tint and parallax,
 * which the engine does not draw, are named in a warning each. Infinite maps
 * become finite: every tile layer gets the bounds of the cells used in any
 * of them, and objects move with the tiles. Object layers become the map's
 * objects (position in tiles of layer 0, the integer property "layer" as the
 * number of the tile layer they live in, templates filled in).
 *
 * Tiles. A layer whose tiles the engine draws exactly as Tiled does - one
 * tileset without margin, spacing, transparent colour or offset, tiles of
 * the map's grid size (isometric: its width), no tile 0, no flips, no
 * animations - keeps its tileset image as it is: the cell holds the tile
 * number in that tileset. Any other layer is repacked into a sheet of its
 * own, written beside the map file (<name>_<layer>.png):
 *
 *  - every distinct placement (tileset, tile, flips) is cut from its
 *    picture (margin and spacing honoured, the transparent colour made
 *    transparent), flipped (diagonal flip first, then horizontal, then
 *    vertical) and placed in its cell as Tiled places it: its bottom-left
 *    corner on the cell's, moved by the tileset's offset;
 *  - orthogonal maps: the placed picture is cut along the grid into
 *    pieces of one cell each. A cell can receive pieces of several tiles
 *    (a tall tree reaching into the cell above); each cell keeps its pieces
 *    in Tiled's drawing order, and a layer whose cells hold up to N pieces
 *    becomes N engine layers drawn one after the other, which gives the
 *    same picture. The layer's collision bits and its objects go with the
 *    last of them, so objects are drawn above all of the layer's tiles;
 *  - isometric maps: a tile stands on the bottom corner of its diamond
 *    and may be taller than a row, but must fit the map's tile width; the
 *    sheet's tiles are as tall as the tallest;
 *  - identical pieces share one tile of the sheet; tile 0 stays empty;
 *  - an animated tile (Tiled's frame list) gets a tile of its own showing
 *    its first frame, and an animation in the engine's tile animation file
 *    (<name>_<layer>.anim, frames in <name>_<layer>_frames.png) that
 *    rewrites it with each frame's piece for the frame's duration;
 *  - the collision bits (boolean tile properties block_up, block_right,
 *    block_down, block_left) of the placed tile go into its cell, flipped
 *    or not.
 *
 * Limits: a sheet is at most 4096 x 4096 pixels and holds at most 4094
 * tiles besides tile 0; one placed tile covers at most 16384 cells; a
 * layer's animation frames hold at most 2^24 pixels; overlapping tiles
 * split one Tiled layer into at most 8 engine layers of at most 2^27 cells
 * together, and a map has at most 64 engine layers in all (each is a whole
 * layer of cells in the file and in memory, so a small file of a big layer
 * with stacked tall tiles could otherwise take gigabytes). Staggered and hexagonal maps are refused.
 *
 * The game's rules. The game plays what the compiler writes, so the
 * compiler refuses what the game cannot play: more than 50 objects; a
 * player object ("ai" = "player") whose "player_id" is not 1 to 4, or that
 * repeats another's (two objects would share one player's buttons); an object, or a layer objects live in, further from
 * the origin than the game's positions reach (thousandths of a pixel in 32
 * bits: 2147483 pixels). It warns about what plays wrongly: a player object
 * without a "player_id" (it never plays), a player number 1 to 4 without a
 * player object (that machine has nobody to play), and a
 * player whose sprite (its "sprite" file under the base directory, text or
 * binary) has a hitbox wider than the tiles of its layer, as the world's
 * collision tests only the tiles at a hitbox's two edges and such a player
 * can pass through a one-tile wall between them.
 */
#include "tiled.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace stdfs = std::filesystem;

namespace tvmap {

namespace {

namespace td = tiled;
using td::Chunk;
using td::Frame;
using td::Kind;
using td::kFlipBits;
using td::kFlipD;
using td::kFlipH;
using td::kFlipHex;
using td::kFlipV;
using td::Property;
using td::Tileset;

const uint32_t kSheetLimit = 4096;      // pixels on a side of a made sheet
const uint64_t kMaxPiecesPerTile = 16384; // cells one placed tile may cover
const uint64_t kMaxFramePixels = 1 << 24;  // pixels of a layer's animation frames
const size_t kMaxSplit = 8;                // engine layers one Tiled layer may become
const uint64_t kMaxSplitCells = 1u << 27;  // cells of all the engine layers one Tiled layer becomes
const size_t kMaxEngineLayers = 64;        // engine layers of a map
const size_t kMaxObjects = 50;             // objects the game's world holds
const int64_t kMaxPixel = INT32_MAX / 1000; // furthest pixel the world's positions reach

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

uint32_t nextPow2(uint32_t v)
{
    uint32_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The last answers for tile ids, one per slot of a small table: a layer
// uses few distinct ids, so most cells are answered without a hash look-up.
// A new table answers 0 for id 0.
struct IdCache {
    uint32_t id[1024] = {}, value[1024] = {};
    bool find(uint32_t raw, uint32_t &v) const
    {
        const uint32_t k = (raw ^ raw >> 10 ^ raw >> 20) & 1023;
        if (id[k] != raw)
            return false;
        v = value[k];
        return true;
    }
    void put(uint32_t raw, uint32_t v)
    {
        const uint32_t k = (raw ^ raw >> 10 ^ raw >> 20) & 1023;
        id[k] = raw;
        value[k] = v;
    }
};

// A tile layer on its way to the map file.
struct Flat {
    const td::Layer *layer;
    int64_t off_x, off_y;
    int64_t width, height;
    std::vector<uint32_t> own;                // chunks laid out, or an empty layer's zeros
    const std::vector<uint32_t> *ids = nullptr; // width x height tile ids: the layer's own, or `own`
};

struct ObjectLayer {
    const td::Layer *layer;
    int64_t off_x, off_y;
};

// One distinct placement of a tile in a layer and where its pieces went.
struct Placement {
    int64_t dx = 0, dy = 0;  // the placed picture's top-left, relative to the cell's top-left
    uint32_t iw = 0, ih = 0; // its size once flipped
    std::vector<std::pair<std::pair<int64_t, int64_t>, uint32_t>> pieces; // (cell offset, sheet tile)
};

struct Compiler {
    const td::Map &m;
    const CompileOptions &opt;
    Files &files;
    Compiled out;
    std::string file;
    stdfs::path base;
    bool iso = false;
    uint32_t grid_w = 0, grid_h = 0;
    std::vector<Flat> tile_layers;
    std::vector<ObjectLayer> object_layers;
    std::vector<int32_t> engine_layer_of; // Tiled tile layer -> the engine layer its objects live in
    int64_t shift_x = 0, shift_y = 0;     // cells an infinite map's tiles moved by
    std::map<std::string, Image> pictures; // path and transparent colour -> picture, loaded once
    std::map<std::string, td::Object> templates;
    std::map<std::string, std::string> written_sheets; // sheet bytes -> path written
    std::vector<std::string> object_where;             // how messages name each of out.model.objects

    Compiler(const td::Map &map, const CompileOptions &o, Files &f)
        : m(map), opt(o), files(f), file(map.file),
          base(stdfs::absolute(o.base.empty() ? "." : o.base).lexically_normal())
    {
    }

    [[noreturn]] void fail(const std::string &what) const { throw Failure{file + ": " + what}; }
    void warn(const std::string &what) { out.warnings.push_back(file + ": warning: " + what); }

    // A path relative to the base directory, with "/" separators.
    std::string underBase(const std::string &p) const
    {
        stdfs::path abs = stdfs::absolute(p).lexically_normal();
        return abs.lexically_relative(base).generic_string();
    }

    std::string relative(const std::string &p, const std::string &where)
    {
        std::string r = underBase(p);
        if (r.rfind("..", 0) == 0 || r.empty())
            warn(where + ": image " + r + " lies outside the base directory");
        return r;
    }

    /* ------------------------------------------------------------ layers */

    void warnLooks(const td::Layer &l)
    {
        if (l.opacity != 1.0)
            warn(l.where + ": opacity " + num(l.opacity) + " is not drawn by the engine (drawn opaque)");
        std::string tint = l.tint;
        if (!tint.empty() && tint != "#ffffff" && tint != "#ffffffff")
            warn(l.where + ": tint " + tint + " is not drawn by the engine");
        if (l.parallax_x != 1.0 || l.parallax_y != 1.0)
            warn(l.where + ": parallax factor " + num(l.parallax_x) + " x " + num(l.parallax_y) +
                 " is not drawn by the engine (it scrolls with the map)");
    }

    void flatten(const std::vector<td::Layer> &layers, int64_t off_x, int64_t off_y)
    {
        for (const td::Layer &l : layers) {
            if (!l.visible) {
                if (l.kind == Kind::Objects && !l.objects.empty())
                    warn(l.where + " is hidden; its " + std::to_string(l.objects.size()) + " objects are left out");
                continue;
            }
            const int64_t x = off_x + std::llround(l.offset_x), y = off_y + std::llround(l.offset_y);
            if (std::fabs(l.offset_x) > 1e12 || std::fabs(l.offset_y) > 1e12 || x <= INT32_MIN || x > INT32_MAX ||
                y <= INT32_MIN || y > INT32_MAX)
                fail(l.where + ": its offset is out of range");
            switch (l.kind) {
            case Kind::Tiles:
                warnLooks(l);
                tile_layers.push_back(Flat{&l, x, y, l.width, l.height, {}, nullptr});
                break;
            case Kind::Objects:
                object_layers.push_back(ObjectLayer{&l, x, y});
                break;
            case Kind::Group:
                warnLooks(l);
                flatten(l.layers, x, y);
                break;
            case Kind::Image:
                warn("image " + l.where + " is left out (the engine draws tile layers only)");
                break;
            default:
                warn(l.where + " (" + l.type + ") is left out");
                break;
            }
        }
    }

    // Lays the chunks of an infinite map out on the bounds of the cells in use.
    void layOut()
    {
        bool chunked = false, any = false;
        int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // used cells, x1/y1 exclusive
        for (const Flat &f : tile_layers) {
            if (f.layer->chunks.empty())
                continue;
            chunked = true;
            for (const Chunk &c : f.layer->chunks)
                for (int64_t i = 0; i < (int64_t)c.gids.size(); i++) {
                    if (!(c.gids[(size_t)i] & ~kFlipBits))
                        continue;
                    const int64_t x = c.x + i % c.w, y = c.y + i / c.w;
                    if (!any) {
                        x0 = x1 = x;
                        y0 = y1 = y;
                        any = true;
                    }
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x + 1);
                    y1 = std::max(y1, y + 1);
                }
        }
        for (Flat &f : tile_layers) {
            if ((uint64_t)f.width * (uint64_t)f.height > opt.max_cells)
                fail(f.layer->where + " is " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                     " tiles; the map format holds at most " + std::to_string(opt.max_cells) + " tiles per layer");
            if (!chunked) {
                if (f.layer->has_data && f.layer->gids.size() == (size_t)(f.width * f.height)) {
                    f.ids = &f.layer->gids;
                } else {
                    f.own.assign((size_t)(f.width * f.height), 0);
                    f.ids = &f.own;
                }
                continue;
            }
            const uint64_t w = (uint64_t)(x1 - x0), h = (uint64_t)(y1 - y0);
            if (w * h > opt.max_cells)
                fail("the tiles of the infinite map span " + std::to_string(w) + " x " + std::to_string(h) +
                     " cells; the map format holds at most " + std::to_string(opt.max_cells) + " tiles per layer");
            f.width = (int64_t)w;
            f.height = (int64_t)h;
            f.own.assign((size_t)(w * h), 0);
            f.ids = &f.own;
            for (const Chunk &c : f.layer->chunks)
                for (int64_t i = 0; i < (int64_t)c.gids.size(); i++) {
                    const int64_t x = c.x + i % c.w - x0, y = c.y + i / c.w - y0;
                    if (x >= 0 && y >= 0 && x < (int64_t)w && y < (int64_t)h && (c.gids[(size_t)i] & ~kFlipBits))
                        f.own[(size_t)(y * (int64_t)w + x)] = c.gids[(size_t)i];
                }
        }
        shift_x = x0;
        shift_y = y0;
    }

    /* ---------------------------------------------------------- tilesets */

    const Tileset *tilesetOf(uint32_t gid) const
    {
        const Tileset *best = nullptr;
        for (const Tileset &ts : m.tilesets)
            if (ts.firstgid <= gid && (!best || ts.firstgid > best->firstgid))
                best = &ts;
        return best;
    }

    static uint32_t collisionBits(const Tileset &ts, uint32_t tile)
    {
        auto t = ts.tiles.find(tile);
        if (t == ts.tiles.end())
            return 0;
        uint32_t bits = 0;
        for (const Property &p : t->second.props)
            for (const CollisionBit &c : kCollisionBits)
                if (p.name == c.property && p.value == "true")
                    bits |= c.bit;
        return bits;
    }

    static const std::vector<Frame> *animationOf(const Tileset &ts, uint32_t tile)
    {
        auto t = ts.tiles.find(tile);
        return t == ts.tiles.end() || t->second.animation.empty() ? nullptr : &t->second.animation;
    }

    const Image &picture(const std::string &path, const std::string &trans, const std::string &where)
    {
        const std::string key = path + "\n" + trans;
        auto it = pictures.find(key);
        if (it != pictures.end())
            return it->second;
        std::string bytes, why;
        Image img;
        if (!files.read(path, bytes))
            fail(where + ": cannot read its image " + path);
        if (!decodeImage(bytes, img, why))
            fail(where + ": its image " + path + " is " + why);
        if (!trans.empty()) {
            unsigned long rgb = 0;
            char *end = nullptr;
            rgb = strtoul(trans.c_str(), &end, 16);
            if (trans.size() != 6 || *end)
                fail(where + ": transparent colour \"" + trans + "\" is not a colour");
            for (size_t i = 0; i < img.px.size(); i += 4)
                if (img.px[i] == (rgb >> 16 & 0xFF) && img.px[i + 1] == (rgb >> 8 & 0xFF) &&
                    img.px[i + 2] == (rgb & 0xFF))
                    img.px[i] = img.px[i + 1] = img.px[i + 2] = img.px[i + 3] = 0;
        }
        return pictures.emplace(key, std::move(img)).first->second;
    }

    // An image tileset's picture and the grid of tiles in it (tilesets may share a picture).
    struct Grid {
        const Image &img;
        uint32_t columns, rows;
    };
    Grid grid(const Tileset &ts)
    {
        const Image &img = picture(ts.image, ts.trans, ts.where);
        auto fit = [](int64_t size, int64_t margin, int64_t spacing, int64_t tile) -> uint32_t {
            return size < margin + tile ? 0 : (uint32_t)((size - margin + spacing) / (tile + spacing));
        };
        return Grid{img, fit(img.w, ts.margin, ts.spacing, ts.tile_w), fit(img.h, ts.margin, ts.spacing, ts.tile_h)};
    }

    // Whether a tile exists in its tileset (the message names the cell).
    void checkTile(const Tileset &ts, uint32_t tile, const std::string &cell)
    {
        if (ts.image.empty()) {
            auto t = ts.tiles.find(tile);
            if (t == ts.tiles.end() || t->second.image.empty())
                fail(cell + ": tile " + std::to_string(tile) + " lies outside tileset \"" + ts.name + "\"");
            return;
        }
        const Grid g = grid(ts);
        if ((uint64_t)tile >= (uint64_t)g.columns * g.rows)
            fail(cell + ": tile " + std::to_string(tile) + " lies outside tileset \"" + ts.name + "\"");
    }

    // The tile's picture as it lies in its tileset.
    Image tileImage(const Tileset &ts, uint32_t tile)
    {
        Image t;
        const Image *src;
        int64_t x, y, w, h;
        if (ts.image.empty()) {
            const td::Tile &info = ts.tiles.at(tile);
            src = &picture(info.image, ts.trans, ts.where);
            x = info.x;
            y = info.y;
            w = info.w < 0 ? (int64_t)src->w : info.w;
            h = info.h < 0 ? (int64_t)src->h : info.h;
            if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > (int64_t)src->w || y + h > (int64_t)src->h)
                fail(ts.where + " tile " + std::to_string(tile) + ": its part of the image lies outside it");
        } else {
            const Grid g = grid(ts);
            src = &g.img;
            x = ts.margin + (int64_t)(tile % g.columns) * (ts.tile_w + ts.spacing);
            y = ts.margin + (int64_t)(tile / g.columns) * (ts.tile_h + ts.spacing);
            w = ts.tile_w;
            h = ts.tile_h;
        }
        t.w = (uint32_t)w;
        t.h = (uint32_t)h;
        t.px.resize((size_t)w * h * 4);
        for (int64_t r = 0; r < h; r++)
            std::copy_n(&src->px[((size_t)(y + r) * src->w + (size_t)x) * 4], (size_t)w * 4, &t.px[(size_t)(r * w) * 4]);
        return t;
    }

    // Tiled's flips: the diagonal flip (x and y swapped) first, then horizontal, then vertical.
    static Image flipped(const Image &in, uint32_t flips)
    {
        if (!(flips & (kFlipH | kFlipV | kFlipD)))
            return in;
        const bool d = flips & kFlipD, h = flips & kFlipH, v = flips & kFlipV;
        Image o;
        o.w = d ? in.h : in.w;
        o.h = d ? in.w : in.h;
        o.px.resize(in.px.size());
        for (uint32_t y = 0; y < o.h; y++)
            for (uint32_t x = 0; x < o.w; x++) {
                uint32_t sx = h ? o.w - 1 - x : x, sy = v ? o.h - 1 - y : y; // in the swapped picture
                if (d)
                    std::swap(sx, sy);
                memcpy(&o.px[((size_t)y * o.w + x) * 4], &in.px[((size_t)sy * in.w + sx) * 4], 4);
            }
        return o;
    }

    /* ------------------------------------------------------------- layers */

    // A layer the engine draws as Tiled does, from the tileset's own image.
    bool fits(const Flat &f, const Tileset *&used)
    {
        used = nullptr;
        IdCache seen; // ids already found fitting (0 is never asked)
        uint32_t v;
        for (uint32_t raw : *f.ids) {
            const uint32_t gid = raw & ~kFlipBits;
            if (!gid || seen.find(raw, v))
                continue;
            seen.put(raw, 1);
            const Tileset *ts = tilesetOf(gid);
            if (!ts || (used && ts != used) || (raw & (kFlipH | kFlipV | kFlipD)))
                return false;
            used = ts;
            const uint32_t tile = gid - ts->firstgid;
            if (tile == 0 || tile > kLastTile || animationOf(*ts, tile))
                return false;
        }
        if (!used)
            return true;
        return !used->image.empty() && used->margin == 0 && used->spacing == 0 && used->trans.empty() &&
               used->offset_x == 0 && used->offset_y == 0 && used->tile_w == grid_w &&
               (iso || used->tile_h == grid_h);
    }

    std::string cellName(const Flat &f, size_t i) const
    {
        return f.layer->where + " cell (" + std::to_string((int64_t)i % f.width) + ", " +
               std::to_string((int64_t)i / f.width) + ")";
    }

    // The props of a layer: "tileset" (and "animation") first unless it sets its own, then its custom ones.
    Props layerProps(const Flat &f, const std::string &tileset, const std::string &animation, bool made)
    {
        Props props, custom;
        bool own = false;
        for (const Property &p : f.layer->props) {
            if (made && (p.name == "tileset" || (p.name == "animation" && !animation.empty()))) {
                warn(f.layer->where + ": its own \"" + p.name + "\" property is replaced by the repacked sheet's");
                continue;
            }
            own = own || p.name == "tileset";
            custom.emplace_back(p.name, p.value);
        }
        if (!tileset.empty() && !own) {
            props.emplace_back("tileset", tileset);
            if (!animation.empty())
                props.emplace_back("animation", animation);
        }
        props.insert(props.end(), custom.begin(), custom.end());
        return props;
    }

    // Whether a property list sets "tileset".
    static bool namesTileset(const td::Properties &props)
    {
        for (const Property &p : props)
            if (p.name == "tileset")
                return true;
        return false;
    }

    Layer engineLayer(const Flat &f, uint32_t tile_w, uint32_t tile_h)
    {
        Layer l;
        l.width = (uint32_t)f.width;
        l.height = (uint32_t)f.height;
        if (iso && f.off_x != 0)
            fail(f.layer->where + ": isometric layers cannot have an x offset (the map file keeps the row height there)");
        // The engine adds a layer's offset to its camera: Tiled's offset, which moves the layer, negated.
        l.word2 = iso ? (int32_t)grid_h : (int32_t)-f.off_x;
        l.offset_y = (int32_t)-f.off_y;
        l.tile_w = tile_w;
        l.tile_h = tile_h;
        return l;
    }

    void keepLayer(const Flat &f, const Tileset *used)
    {
        Layer l = engineLayer(f, used ? (uint32_t)used->tile_w : grid_w, used ? (uint32_t)used->tile_h : grid_h);
        const std::vector<uint32_t> &ids = *f.ids;
        l.cells.resize(ids.size());
        std::vector<int64_t> value(kLastTile + 1, -1); // tile -> its cell value, once checked
        for (size_t i = 0; i < ids.size(); i++) {
            const uint32_t gid = ids[i] & ~kFlipBits;
            if (!gid)
                continue;
            const uint32_t tile = gid - used->firstgid; // 1 to kLastTile: the layer fits
            if (value[tile] < 0) {
                checkTile(*used, tile, cellName(f, i));
                value[tile] = tile | collisionBits(*used, tile);
            }
            l.cells[i] = (uint32_t)value[tile];
        }
        std::string image = used ? relative(used->image, used->where) : "";
        if (!used && !namesTileset(f.layer->props) && !namesTileset(m.props))
            fail(f.layer->where + " uses no tileset, and neither it nor the map has a \"tileset\" property");
        l.props = layerProps(f, image, "", false);
        engine_layer_of.push_back((int32_t)out.model.layers.size());
        out.model.layers.push_back(std::move(l));
    }

    /* ----------------------------------------------------------- repacking */

    struct Sheet {
        uint32_t tw = 0, th = 0, max_tiles = 0;
        std::vector<std::string> tiles{std::string()}; // tile 0 stays empty
        std::unordered_map<std::string, uint32_t> index; // still pictures -> tile
        struct Anim {
            uint32_t tile;
            std::vector<std::pair<uint32_t, uint32_t>> frames; // frame picture, duration
        };
        std::vector<Anim> anims;
        std::vector<std::string> frames; // frame pictures
    };

    // Adds a piece to the sheet: its tile (shared by identical still pieces), or 0 when it is empty.
    uint32_t addTile(Sheet &s, std::string px, bool animated, const std::string &where)
    {
        bool empty = true;
        for (size_t i = 3; i < px.size() && empty; i += 4)
            empty = px[i] == 0;
        if (empty && !animated)
            return 0;
        if (!animated) {
            auto it = s.index.find(px);
            if (it != s.index.end())
                return it->second;
        }
        if (s.tiles.size() > s.max_tiles)
            fail(where + " needs more than " + std::to_string(s.max_tiles) +
                 " different tiles once repacked; a sheet holds at most " + std::to_string(s.max_tiles));
        const uint32_t t = (uint32_t)s.tiles.size();
        if (!animated)
            s.index.emplace(px, t);
        s.tiles.push_back(std::move(px));
        return t;
    }

    // The picture of one cell's piece of a placed picture (cell offset cx, cy). Its transparent
    // pixels are all zero, so that pieces which look the same are the same bytes.
    std::string piece(const Image &img, int64_t dx, int64_t dy, int64_t cx, int64_t cy, uint32_t tw, uint32_t th) const
    {
        std::string px((size_t)tw * th * 4, '\0');
        const int64_t sx0 = cx * (int64_t)tw - dx; // the picture's column at the piece's left edge
        const int64_t x0 = std::max<int64_t>(0, -sx0), x1 = std::min<int64_t>(tw, (int64_t)img.w - sx0);
        if (x0 >= x1)
            return px;
        for (uint32_t y = 0; y < th; y++) {
            const int64_t sy = cy * (int64_t)th + y - dy;
            if (sy >= 0 && sy < (int64_t)img.h)
                memcpy(&px[((size_t)y * tw + (size_t)x0) * 4], &img.px[((size_t)sy * img.w + (size_t)(sx0 + x0)) * 4],
                       (size_t)(x1 - x0) * 4);
        }
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i + 3] == 0)
                px[i] = px[i + 1] = px[i + 2] = 0;
        return px;
    }

    void repackLayer(const Flat &f, size_t tiled_index)
    {
        const td::Layer &src = *f.layer;
        // The distinct placements (a tile id with its flips), in the order first met.
        const std::vector<uint32_t> &ids = *f.ids;
        const uint32_t kept = ~kFlipHex; // the 120-degree turn is for hexagonal maps only
        std::unordered_map<uint32_t, uint32_t> index_of; // tile id with flips -> placement + 1
        IdCache cache;                                   // the same, for the last ids asked
        std::vector<std::tuple<const Tileset *, uint32_t, uint32_t>> order;
        std::vector<uint32_t> bits_of;
        std::vector<uint32_t> of_cell(ids.size()); // each cell's placement + 1, 0 for an empty cell
        for (size_t i = 0; i < ids.size(); i++) {
            const uint32_t raw = ids[i] & kept, gid = raw & ~kFlipBits;
            uint32_t &number = of_cell[i];
            if (cache.find(raw, number)) // most cells, the empty ones too
                continue;
            if (!gid) {
                cache.put(raw, 0);
                continue;
            }
            auto it = index_of.find(raw);
            if (it != index_of.end()) {
                number = it->second;
                cache.put(raw, number);
                continue;
            }
            number = (uint32_t)order.size() + 1;
            cache.put(raw, number);
            index_of.emplace(raw, number);
            const Tileset *ts = tilesetOf(gid);
            if (!ts)
                fail(cellName(f, i) + ": tile id " + std::to_string(gid) + " belongs to no tileset");
            const uint32_t tile = gid - ts->firstgid;
            checkTile(*ts, tile, cellName(f, i));
            if (const std::vector<Frame> *anim = animationOf(*ts, tile))
                for (const Frame &fr : *anim)
                    checkTile(*ts, fr.tile, ts->where + " tile " + std::to_string(tile) + " animation");
            order.emplace_back(ts, tile, raw & (kFlipH | kFlipV | kFlipD));
            bits_of.push_back(collisionBits(*ts, tile));
        }
        std::vector<Placement> placements(order.size());

        // The sheet's tile size: the grid; isometric sheets as tall as the tallest placed tile.
        Sheet s;
        s.tw = grid_w;
        s.th = grid_h;
        std::map<std::pair<const Tileset *, uint32_t>, Image> images;
        auto imageOf = [&](const Tileset *ts, uint32_t tile) -> const Image & {
            auto it = images.find({ts, tile});
            if (it == images.end())
                it = images.emplace(std::make_pair(ts, tile), tileImage(*ts, tile)).first;
            return it->second;
        };
        auto framesOf = [&](const Tileset *ts, uint32_t tile) {
            std::vector<Frame> frames;
            if (const std::vector<Frame> *anim = animationOf(*ts, tile))
                frames = *anim;
            else
                frames.push_back(Frame{tile, 0});
            return frames;
        };
        if (iso) {
            uint32_t tallest = 1;
            for (const auto &key : order) {
                const Tileset *ts = std::get<0>(key);
                for (const Frame &fr : framesOf(ts, std::get<1>(key))) {
                    const Image &raw = imageOf(ts, fr.tile);
                    const bool d = std::get<2>(key) & kFlipD;
                    const int64_t w = d ? raw.h : raw.w, h = d ? raw.w : raw.h;
                    if (ts->offset_x < 0 || ts->offset_x + w > (int64_t)grid_w || ts->offset_y > 0)
                        fail(src.where + ": tile " + std::to_string(fr.tile) + " of tileset \"" + ts->name + "\" is " +
                             std::to_string(w) + " pixels wide (offset " + std::to_string(ts->offset_x) + ", " +
                             std::to_string(ts->offset_y) + "); the engine's isometric layout draws a tile within "
                             "the map's tile width of " + std::to_string(grid_w) + " pixels, standing on its cell");
                    tallest = (uint32_t)std::max<int64_t>(tallest, h - ts->offset_y);
                }
            }
            s.th = tallest;
        }
        if (s.tw > kSheetLimit || s.th > kSheetLimit)
            fail(src.where + ": its tiles of " + std::to_string(s.tw) + " x " + std::to_string(s.th) +
                 " pixels are larger than the sheet limit of " + std::to_string(kSheetLimit) + " pixels");
        s.max_tiles = (uint32_t)std::min<uint64_t>(
            kLastTile, (uint64_t)(kSheetLimit / s.tw) * (kSheetLimit / s.th) - 1);
        if (s.max_tiles == 0)
            fail(src.where + ": its tiles of " + std::to_string(s.tw) + " x " + std::to_string(s.th) +
                 " pixels leave no room in a sheet of the sheet limit of " + std::to_string(kSheetLimit) + " pixels");

        // Pieces of every placement, in sheet tiles.
        for (size_t pi = 0; pi < order.size(); pi++) {
            const Tileset *ts = std::get<0>(order[pi]);
            const uint32_t tile = std::get<1>(order[pi]), flips = std::get<2>(order[pi]);
            Placement &p = placements[pi];
            const std::vector<Frame> frames = framesOf(ts, tile);
            const bool animated = animationOf(*ts, tile) != nullptr;
            struct Placed {
                Image img;
                int64_t dx, dy;
            };
            std::vector<Placed> placed;
            int64_t cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
            for (size_t k = 0; k < frames.size(); k++) {
                // Its bottom-left corner on the cell's, moved by the tileset's offset.
                Placed pl{flipped(imageOf(ts, frames[k].tile), flips), 0, 0};
                pl.dx = ts->offset_x;
                pl.dy = (int64_t)s.th - (int64_t)pl.img.h + ts->offset_y;
                const int64_t a = floorDiv(pl.dx, s.tw), b = floorDiv(pl.dy, s.th);
                const int64_t c = floorDiv(pl.dx + (int64_t)pl.img.w - 1, s.tw);
                const int64_t d = floorDiv(pl.dy + (int64_t)pl.img.h - 1, s.th);
                if (k == 0) {
                    cx0 = a, cy0 = b, cx1 = c, cy1 = d;
                    p.dx = pl.dx, p.dy = pl.dy, p.iw = pl.img.w, p.ih = pl.img.h;
                }
                cx0 = std::min(cx0, a), cy0 = std::min(cy0, b), cx1 = std::max(cx1, c), cy1 = std::max(cy1, d);
                placed.push_back(std::move(pl));
            }
            if ((uint64_t)(cx1 - cx0 + 1) * (uint64_t)(cy1 - cy0 + 1) > kMaxPiecesPerTile)
                fail(src.where + ": tile " + std::to_string(tile) + " of tileset \"" + ts->name +
                     "\" covers more than " + std::to_string(kMaxPiecesPerTile) + " cells of the map's grid");
            for (int64_t cy = cy0; cy <= cy1; cy++)
                for (int64_t cx = cx0; cx <= cx1; cx++) {
                    std::vector<std::string> pics;
                    bool any = false;
                    for (const Placed &pl : placed) {
                        pics.push_back(piece(pl.img, pl.dx, pl.dy, cx, cy, s.tw, s.th));
                        for (size_t i = 3; i < pics.back().size() && !any; i += 4)
                            any = pics.back()[i] != 0;
                    }
                    if (!any)
                        continue;
                    const uint32_t t = addTile(s, pics[0], animated, src.where);
                    if (!t)
                        continue;
                    p.pieces.push_back({{cx, cy}, t});
                    if (animated) {
                        if ((s.frames.size() + pics.size()) * s.tw * s.th > kMaxFramePixels)
                            fail(src.where + ": its animations have more frames than a frame picture of " +
                                 std::to_string(kMaxFramePixels) + " pixels holds");
                        Sheet::Anim a{t, {}};
                        for (size_t k = 0; k < pics.size(); k++) {
                            a.frames.push_back({(uint32_t)s.frames.size(), frames[k].duration});
                            s.frames.push_back(std::move(pics[k]));
                        }
                        s.anims.push_back(std::move(a));
                    }
                }
        }

        // Cells: each keeps its pieces in Tiled's drawing order (most cells hold one, or none).
        const int64_t W = f.width, H = f.height;
        // first: each cell's first piece with the cell's collision bits (moved to the last layer when there are more)
        std::vector<uint32_t> first;
        std::unordered_map<size_t, std::vector<uint32_t>> more; // the pieces after a cell's first
        size_t depth = 1;
        bool own_cells = true; // every placement lies in its own cell (one piece at offset 0, or none)
        for (const Placement &p : placements)
            own_cells = own_cells && (p.pieces.empty() || (p.pieces.size() == 1 && p.pieces[0].first.first == 0 &&
                                                           p.pieces[0].first.second == 0));
        if (own_cells) {
            // The common case: no cell receives another's pieces, so the order does not matter and
            // each cell's value follows from its placement alone.
            std::vector<uint32_t> value(placements.size() + 1, 0);
            for (size_t k = 0; k < placements.size(); k++)
                value[k + 1] = bits_of[k] | (placements[k].pieces.empty() ? 0 : placements[k].pieces[0].second);
            first = std::move(of_cell);
            for (uint32_t &v : first)
                v = value[v];
        } else {
            first.assign((size_t)(W * H), 0);
            // Each engine layer is a whole layer of cells: a big layer may split less often.
            const size_t split = (size_t)std::min<uint64_t>(kMaxSplit, std::max<uint64_t>(1, kMaxSplitCells / (uint64_t)(W * H)));
            const std::string &ro = m.render_order;
            const bool up = !iso && (ro == "right-up" || ro == "left-up"),
                       left = !iso && (ro == "left-down" || ro == "left-up");
            for (int64_t ry = 0; ry < H; ry++)
                for (int64_t rx = 0; rx < W; rx++) {
                    const int64_t r = up ? H - 1 - ry : ry, c = left ? W - 1 - rx : rx;
                    const size_t i = (size_t)(r * W + c);
                    if (!of_cell[i])
                        continue;
                    const uint32_t pi = of_cell[i] - 1;
                    first[i] |= bits_of[pi];
                    const Placement &p = placements[pi];
                    if (p.pieces.size() == 1 && p.pieces[0].first == std::make_pair<int64_t, int64_t>(0, 0) &&
                        !(first[i] & kTileMask)) {
                        first[i] |= p.pieces[0].second; // one piece, in its own cell
                        continue;
                    }
                    for (const auto &pc : p.pieces) {
                        const int64_t x = c + pc.first.first, y = r + pc.first.second;
                        if (x < 0 || y < 0 || x >= W || y >= H)
                            continue;
                        const size_t at = (size_t)(y * W + x);
                        if (!(first[at] & kTileMask)) {
                            first[at] |= pc.second;
                        } else {
                            std::vector<uint32_t> &st = more[at];
                            if (st.size() + 1 >= split)
                                fail(f.layer->where + ": its tiles overlap " + std::to_string(split + 1) +
                                     " deep at cell (" + std::to_string(x) + ", " + std::to_string(y) +
                                     "); it would become more than " + std::to_string(split) +
                                     " engine layers of " + std::to_string(W) + " x " + std::to_string(H) +
                                     " cells (spread the tall tiles over layers of their own)");
                            st.push_back(pc.second);
                            depth = std::max(depth, st.size() + 1);
                        }
                    }
                }
        }

        if (out.model.layers.size() + depth > kMaxEngineLayers)
            fail(f.layer->where + ": the map would have more than " + std::to_string(kMaxEngineLayers) +
                 " engine layers with it");

        // The sheet, its animations, and the layers that draw it.
        const uint32_t n = (uint32_t)s.tiles.size();
        uint32_t cols = 1;
        while ((uint64_t)cols * cols < n && (cols * 2) * s.tw <= kSheetLimit)
            cols *= 2;
        uint32_t rows = (n + cols - 1) / cols;
        if (rows * s.th > kSheetLimit) {
            cols = kSheetLimit / s.tw;
            rows = (n + cols - 1) / cols;
        }
        // The sheet goes to its PNG a row of tiles at a time.
        PngStream sheet(cols * s.tw, rows * s.th, kFastLevel);
        std::vector<uint8_t> band((size_t)cols * s.tw * s.th * 4);
        for (uint32_t row = 0; row < rows; row++) {
            std::fill(band.begin(), band.end(), 0);
            for (uint32_t k = 0; k < cols; k++) {
                const uint32_t t = row * cols + k;
                if (t == 0 || t >= n)
                    continue;
                for (uint32_t y = 0; y < s.th; y++)
                    memcpy(&band[((size_t)y * cols * s.tw + (size_t)k * s.tw) * 4], &s.tiles[t][(size_t)y * s.tw * 4],
                           (size_t)s.tw * 4);
            }
            sheet.rows(band.data(), s.th);
        }
        const std::string png = sheet.bytes();
        const stdfs::path outp(opt.out);
        const std::string stem = (outp.parent_path() / outp.stem()).generic_string() + "_" + std::to_string(tiled_index);
        std::string sheet_path, anim_path;
        auto seen = s.anims.empty() ? written_sheets.find(png) : written_sheets.end();
        if (seen != written_sheets.end()) {
            sheet_path = seen->second;
        } else {
            sheet_path = stem + ".png";
            out.files.emplace_back(sheet_path, png);
            if (s.anims.empty())
                written_sheets.emplace(png, sheet_path);
        }
        if (!s.anims.empty()) {
            Image strip;
            strip.w = s.tw;
            strip.h = (uint32_t)(s.frames.size() * s.th);
            for (const std::string &fr : s.frames)
                strip.px.insert(strip.px.end(), fr.begin(), fr.end());
            const std::string frames_path = stem + "_frames.png";
            out.files.emplace_back(frames_path, encodePng(strip, kFastLevel));
            // Target tiles count across the texture's power-of-two width.
            const uint32_t per_row = nextPow2(cols * s.tw) / s.tw;
            std::string text = relative(frames_path, src.where) + "\n";
            for (const Sheet::Anim &a : s.anims) {
                const uint32_t target = (a.tile / cols) * per_row + a.tile % cols;
                text += "T\n";
                for (const auto &fr : a.frames)
                    text += "F " + std::to_string(fr.first) + " " + std::to_string(target) + " " +
                            std::to_string(fr.second) + "\n";
                text += "E\n";
            }
            anim_path = stem + ".anim";
            out.files.emplace_back(anim_path, text);
        }
        const Props props = layerProps(f, relative(sheet_path, src.where),
                                       anim_path.empty() ? "" : relative(anim_path, src.where), true);
        std::vector<Layer> made(depth);
        for (size_t d = 0; d < depth; d++) {
            made[d] = engineLayer(f, s.tw, s.th);
            made[d].props = props;
            if (d > 0)
                made[d].cells.assign((size_t)(W * H), 0);
        }
        made[0].cells = std::move(first);
        for (const auto &mp : more)
            for (size_t k = 0; k < mp.second.size(); k++)
                made[k + 1].cells[mp.first] = mp.second[k];
        if (depth > 1) // the collision bits go with the last layer
            for (size_t i = 0; i < made[0].cells.size(); i++) {
                made[depth - 1].cells[i] |= made[0].cells[i] & ~kTileMask;
                made[0].cells[i] &= kTileMask;
            }
        for (Layer &l : made)
            out.model.layers.push_back(std::move(l));
        engine_layer_of.push_back((int32_t)out.model.layers.size() - 1);
    }

    /* ------------------------------------------------------------- objects */

    void object(const td::Object &in, const ObjectLayer &ol)
    {
        td::Object o = in;
        if (!o.template_path.empty()) {
            auto it = templates.find(o.template_path);
            if (it == templates.end())
                it = templates.emplace(o.template_path, td::readTemplate(o.template_path, files, file)).first;
            td::applyTemplate(o, it->second);
        }
        double x = o.x, y = o.y;
        double ux, uy;
        if (iso) {
            ux = uy = (double)grid_h;
            x -= (double)shift_x * grid_h;
            y -= (double)shift_y * grid_h;
        } else {
            ux = out.model.layers.empty() ? grid_w : out.model.layers[0].tile_w;
            uy = out.model.layers.empty() ? grid_h : out.model.layers[0].tile_h;
            x += (double)ol.off_x - (double)shift_x * grid_w;
            y += (double)ol.off_y - (double)shift_y * grid_h;
            if (o.gid) { // tile objects stand on their bottom edge
                double h = o.h;
                if (!o.has_h)
                    if (const Tileset *ts = tilesetOf(o.gid & ~kFlipBits))
                        h = (double)ts->tile_h;
                y -= h;
            }
        }
        Object ob;
        double tx = std::floor(x / ux + 1e-6), ty = std::floor(y / uy + 1e-6);
        if (!(std::fabs(tx) <= 2147483647.0) || !(std::fabs(ty) <= 2147483647.0))
            fail(o.where + ": its position is out of range");
        ob.x = (int32_t)tx;
        ob.y = (int32_t)ty;
        for (const Property &p : o.props) {
            if (p.name != "layer") {
                ob.props.emplace_back(p.name, p.value);
                continue;
            }
            char *end = nullptr;
            long v = strtol(p.value.c_str(), &end, 10);
            if (p.value.empty() || *end || v < 0 || (size_t)v >= engine_layer_of.size())
                fail(o.where + ": its \"layer\" (" + p.value + ") is not a tile layer of the map (0 to " +
                     std::to_string((long)engine_layer_of.size() - 1) + ")");
            ob.layer = engine_layer_of[(size_t)v];
        }
        out.model.objects.push_back(std::move(ob));
        object_where.push_back(o.where);
    }

    /* ------------------------------------------------------ the game's rules */

    // The widest hitbox of any frame in a sprite file (text or binary), or -1 when it cannot be read.
    int32_t widestHitbox(const std::string &path)
    {
        std::string bytes;
        if (!files.read(path, bytes))
            return -1;
        int32_t widest = -1;
        const uint8_t magic[4] = {0xEF, 0x20, 0xFF, 0x00};
        if (bytes.size() >= 4 && !memcmp(bytes.data(), magic, 4)) {
            // Binary: 32 directions of 8 frames (16 bytes: duration, tile, hx, hy, hw, hh) and a frame count.
            const size_t dirs = 4 + 24, dir_size = 132, frame_size = 16;
            for (size_t d = 0; d < 32; d++) {
                const size_t at = dirs + d * dir_size;
                if (at + dir_size > bytes.size())
                    break;
                const uint8_t *p = (const uint8_t *)bytes.data() + at;
                const uint32_t count = std::min<uint32_t>(8, (uint32_t)(p[128] | p[129] << 8 | p[130] << 16 | (uint32_t)p[131] << 24));
                for (uint32_t k = 0; k < count; k++)
                    widest = std::max(widest, (int32_t)(int16_t)(uint16_t)(p[k * frame_size + 12] | p[k * frame_size + 13] << 8));
            }
            return widest;
        }
        // Text: "H x y w h" lines.
        size_t at = 0;
        while (at < bytes.size()) {
            size_t end = bytes.find('\n', at);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(at, end - at);
            long x, y, w, h;
            if (line.size() > 1 && line[0] == 'H' && sscanf(line.c_str() + 1, "%ld %ld %ld %ld", &x, &y, &w, &h) == 4)
                widest = std::max(widest, (int32_t)std::min<long>(w, INT32_MAX));
            at = end + 1;
        }
        return widest;
    }

    static const std::string *prop(const Props &props, const char *key)
    {
        for (const auto &kv : props)
            if (kv.first == key)
                return &kv.second;
        return nullptr;
    }

    void gameRules()
    {
        const std::vector<Object> &objs = out.model.objects;
        if (objs.size() > kMaxObjects)
            fail("it has " + std::to_string(objs.size()) + " objects; the game's world holds at most " +
                 std::to_string(kMaxObjects));
        std::map<long, size_t> player_of;
        for (size_t i = 0; i < objs.size(); i++) {
            const Object &o = objs[i];
            const std::string &where = object_where[i];
            if (!out.model.layers.empty()) {
                const Layer &l0 = out.model.layers[0];
                const int64_t px = (int64_t)o.x * l0.tile_w, py = (int64_t)o.y * l0.tile_h;
                if (px > kMaxPixel || px < -kMaxPixel || py > kMaxPixel || py < -kMaxPixel)
                    fail(where + ": its position (" + std::to_string(px) + ", " + std::to_string(py) +
                         " pixels) lies beyond what the game's positions reach (" + std::to_string(kMaxPixel) +
                         " pixels)");
                const Layer &l = out.model.layers[(size_t)o.layer];
                if ((int64_t)l.width * l.tile_w - (int64_t)l.word2 > kMaxPixel ||
                    (int64_t)l.height * l.tile_h - (int64_t)l.offset_y > kMaxPixel)
                    fail(where + ": its layer is " + std::to_string((int64_t)l.width * l.tile_w) + " x " +
                         std::to_string((int64_t)l.height * l.tile_h) + " pixels; the game's positions reach " +
                         std::to_string(kMaxPixel) + " pixels");
            }
            const std::string *ai = prop(o.props, "ai");
            if (!ai || *ai != "player")
                continue;
            const std::string *id = prop(o.props, "player_id");
            if (!id) {
                warn(where + ": a player without a \"player_id\" never plays");
                continue;
            }
            const long n = atol(id->c_str()); // read as the game reads it
            if (n < 1 || n > 4)
                fail(where + ": a player's \"player_id\" must be 1 to 4 (it is \"" + *id + "\")");
            if (player_of.count(n))
                fail(where + ": player_id " + std::to_string(n) + " is taken by " + object_where[player_of[n]] +
                     " already");
            player_of[n] = i;
            const std::string *sprite = prop(o.props, "sprite");
            if (sprite && !out.model.layers.empty()) {
                const int32_t wide = widestHitbox((base / *sprite).generic_string());
                const uint32_t tw = out.model.layers[(size_t)o.layer].tile_w;
                if (wide > (int32_t)tw)
                    warn(where + ": the hitbox of its sprite " + *sprite + " is " + std::to_string(wide) +
                         " pixels wide, wider than the " + std::to_string(tw) +
                         "-pixel tiles of its layer: it can pass through a wall one tile thick");
            }
        }
        if (!player_of.empty())
            for (long n = 1; n <= 4; n++)
                if (!player_of.count(n))
                    warn("no player object has player_id " + std::to_string(n) +
                         ": the machine playing number " + std::to_string(n) + " has nobody to play");
    }

    /* ---------------------------------------------------------------- all */

    void run()
    {
        if (m.orientation != "orthogonal" && m.orientation != "isometric")
            fail("orientation \"" + m.orientation + "\" is not supported (orthogonal or isometric)");
        iso = m.orientation == "isometric";
        if (m.tile_w <= 0 || m.tile_h <= 0 || m.tile_w > INT32_MAX || m.tile_h > INT32_MAX)
            fail("the map's tile size is not possible");
        grid_w = (uint32_t)m.tile_w;
        grid_h = (uint32_t)m.tile_h;
        for (const Tileset &ts : m.tilesets)
            if (ts.tile_w <= 0 || ts.tile_h <= 0 || ts.margin < 0 || ts.spacing < 0)
                fail(ts.where + ": tile size " + std::to_string(ts.tile_w) + " x " + std::to_string(ts.tile_h) +
                     (ts.margin < 0 || ts.spacing < 0 ? " with a negative margin or spacing" : "") +
                     " is not possible");
        out.model.isometric = iso;
        for (const Property &p : m.props)
            out.model.props.emplace_back(p.name, p.value);
        flatten(m.layers, 0, 0);
        layOut();
        for (size_t k = 0; k < tile_layers.size(); k++) {
            const Flat &f = tile_layers[k];
            const Tileset *used = nullptr;
            if (fits(f, used))
                keepLayer(f, used);
            else
                repackLayer(f, k);
        }
        for (const ObjectLayer &ol : object_layers)
            for (const td::Object &o : ol.layer->objects)
                object(o, ol);
        gameRules();
    }
};

} // namespace

Compiled compile(const tiled::Map &map, const CompileOptions &options, Files &files)
{
    Compiler c(map, options, files);
    c.run();
    return std::move(c.out);
}

} // namespace tvmap
