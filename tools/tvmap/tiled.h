/*
 * tiled.h - the map compiler's model of a map as the Tiled editor saves it,
 * in either of its formats (JSON .tmj/.tsj, XML .tmx/.tsx): both readers
 * fill the same records, and one compiler turns them into a map file, so
 * the two formats of one map give the same bytes.
 *
 * Files are read through a Files source (the disk, or memory for the fuzz
 * targets); paths are joined lexically ("dir/name", "/" separators).
 */
#ifndef TVMAP_TILED_H
#define TVMAP_TILED_H

#include "tvmap.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tvmap {

// Where the readers get their files from.
struct Files {
    virtual ~Files() = default;
    // The whole file at path; false when it cannot be read.
    virtual bool read(const std::string &path, std::string &bytes) = 0;
};

// Files on the disk.
struct DiskFiles : Files {
    bool read(const std::string &path, std::string &bytes) override;
};

// An RGBA picture, rows from the top, 4 bytes a pixel.
struct Image {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> px;
};

namespace tiled {

// Tile id bits that flip a placed tile (the rest is the global tile id).
const uint32_t kFlipH = 0x80000000u, kFlipV = 0x40000000u, kFlipD = 0x20000000u, kFlipHex = 0x10000000u;
const uint32_t kFlipBits = kFlipH | kFlipV | kFlipD | kFlipHex;
const int kMaxGroupDepth = 64; // group layers inside group layers

struct Property {
    std::string name, value;
};
using Properties = std::vector<Property>;

struct Frame {
    uint32_t tile = 0;     // tile id in the same tileset
    uint32_t duration = 0; // milliseconds
};

struct Tile {
    Properties props;
    std::vector<Frame> animation;
    std::string image;              // image collections: the tile's own picture
    int64_t x = 0, y = 0, w = -1, h = -1; // the part of that picture, -1: all of it
};

struct Tileset {
    std::string where;  // how messages name it
    uint32_t firstgid = 0;
    std::string name;
    std::string image;  // path of the one picture, empty for an image collection
    std::string trans;  // transparent colour "rrggbb", or empty
    int64_t tile_w = 0, tile_h = 0, margin = 0, spacing = 0;
    int64_t offset_x = 0, offset_y = 0; // drawing offset of every tile
    std::map<uint32_t, Tile> tiles;     // tiles with properties, animations or pictures
};

struct Chunk {
    int64_t x = 0, y = 0, w = 0, h = 0;
    std::vector<uint32_t> gids;
};

struct Object {
    std::string where; // how messages name it
    int64_t id = 0;
    std::string name;
    double x = 0, y = 0, w = 0, h = 0;
    bool has_name = false, has_w = false, has_h = false;
    uint32_t gid = 0; // tile objects: their tile, else 0
    Properties props;
    std::string template_path; // the template file it is made from, or empty
};

enum class Kind { Tiles, Objects, Group, Image, Other };

struct Layer {
    std::string where; // how messages name it: layer "group/name"
    Kind kind = Kind::Other;
    std::string type; // as the file names it, for messages
    std::string name;
    bool visible = true;
    double opacity = 1, parallax_x = 1, parallax_y = 1, offset_x = 0, offset_y = 0;
    std::string tint; // empty when none
    Properties props;
    int64_t width = 0, height = 0;
    bool has_data = false;
    std::vector<uint32_t> gids;   // finite maps: width x height tile ids
    std::vector<Chunk> chunks;    // infinite maps
    std::vector<Object> objects;
    std::vector<Layer> layers;    // groups
};

struct Map {
    std::string file; // as named on the command line, for messages
    std::string orientation, render_order;
    int64_t tile_w = 0, tile_h = 0;
    bool infinite = false;
    Properties props;
    std::vector<Tileset> tilesets;
    std::vector<Layer> layers;
};

// Reads a Tiled map in either format (told apart by its first character).
Map read(const std::string &path, Files &files);
// The readers themselves, on the text of the map file at path.
Map readJson(const std::string &path, const std::string &text, Files &files);
Map readXml(const std::string &path, const std::string &text, Files &files);

// An external tileset file (.tsj or .tsx, told apart by its text); where names it in messages.
Tileset externalTileset(const std::string &path, const std::string &bytes, const std::string &where,
                        const std::string &file);
Tileset tilesetJson(const std::string &path, const std::string &bytes, const std::string &where,
                    const std::string &file);
Tileset tilesetXml(const std::string &path, const std::string &bytes, const std::string &where,
                   const std::string &file);

// The object a template file (.tx or .tj) describes.
Object readTemplate(const std::string &path, Files &files, const std::string &file);
Object templateJson(const std::string &path, const std::string &text, const std::string &file);
Object templateXml(const std::string &path, const std::string &text, const std::string &file);
// What an object made from a template leaves out comes from the template.
void applyTemplate(Object &o, const Object &tmpl);

// Shared by the readers: the checks and messages both formats give alike. `file` is the map
// as named on the command line, `where` names the part in messages.
// A map's tileset entry (ts.where naming it): checks its first tile id and, when the entry
// names a source file (relative to the map at map_path), reads the tileset from it; false
// when the entry holds the tileset itself, for the reader to fill in.
bool mapTileset(Tileset &ts, int64_t firstgid, const std::string &source, const std::string &map_path, Files *files,
                const std::string &file);
// A tileset's name (from its picture's file name when it has none), how messages name it,
// its picture's path (relative to the file at path) and its transparent colour without "#".
void tilesetNames(Tileset &ts, const std::string &name, const std::string &image, const std::string &trans,
                  const std::string &path);
// A tile's id in a tileset, which must not be negative.
uint32_t tileId(int64_t id, const std::string &where, const std::string &file);
// One frame of a tile's animation: tile id and duration must not be negative.
Frame animationFrame(int64_t tile, int64_t ms, const std::string &where, const std::string &file);
// A layer's or chunk's size in tiles, at most kMaxCells in all.
void checkSize(int64_t w, int64_t h, const std::string &where, const std::string &file);
// Tile data must give one id a cell.
void checkIds(const std::vector<uint32_t> &ids, size_t cells, const std::string &where, const std::string &file);

// Tile data decoding.
std::string base64(const char *text, size_t n, const std::string &where, const std::string &file);
// Tile ids from base64 text, compressed by method ("", "zlib", "gzip" or "zstd"); compressed data
// must give exactly `cells` ids.
std::vector<uint32_t> base64Ids(const char *text, size_t n, const std::string &method, size_t cells,
                                const std::string &where, const std::string &file);
std::vector<uint32_t> csvIds(const std::string &text, const std::string &where, const std::string &file);
// "dir/name" for a name relative to the directory of the file at `from`.
std::string joinPath(const std::string &from, const std::string &name);
// A whole 32-bit number from text, or false.
bool parseInt(const std::string &text, int64_t &out);
// A number from text, or false.
bool parseNumber(const std::string &text, double &out);

} // namespace tiled

// What compiling gives: the map, the files to write beside it (repacked
// sheets, animation files, their frame pictures) and the warnings.
struct Compiled {
    MapModel model;
    std::vector<std::pair<std::string, std::string>> files; // path to write, bytes
    std::vector<std::string> warnings;
};

struct CompileOptions {
    std::string out;  // the .tvmz path; made files go beside it
    std::string base; // directory that image paths in the map file are relative to
    uint64_t max_cells = kMaxCells; // tiles per layer an infinite map may span
};

// Turns a Tiled map into the engine's map: tiles the engine can draw as they
// are keep their tileset; the others are repacked into sheets of its own.
Compiled compile(const tiled::Map &map, const CompileOptions &options, Files &files);

// Image files: decoding (any format stb_image reads) and PNG encoding.
bool decodeImage(const std::string &bytes, Image &out, std::string &why);
// A PNG file, each row with the filter that suits it best; level is zlib's, 1 (fastest) to 9 (smallest).
std::string encodePng(const Image &img, int level = 9);
// PNG written a band of rows at a time.
struct PngStream {
    PngStream(uint32_t w, uint32_t h, int level = 9);
    ~PngStream();
    PngStream(const PngStream &) = delete;
    PngStream &operator=(const PngStream &) = delete;
    // Adds rows of w RGBA pixels; after the last row bytes() is the whole file.
    void rows(const uint8_t *px, uint32_t count);
    const std::string &bytes() const { return out_; }

private:
    void chunk(const char *type, const std::string &data);
    uint32_t w_, h_, done_ = 0;
    std::string out_, idat_;
    std::vector<uint8_t> prev_; // the last row given, which the next row's filter looks up to
    struct Deflater;
    std::unique_ptr<Deflater> z_;
};

// tvmap render: the PNG of a map file drawn by the engine (see render.cpp).
struct RenderOptions {
    std::string base = ".";
    bool objects = true;
    bool background = false;
    uint8_t bg[3] = {0, 0, 0};
    std::string user; // a game id whose per-user directory is searched first; empty: none
};
std::string render(const std::string &map_path, const RenderOptions &options);

} // namespace tvmap

#endif
