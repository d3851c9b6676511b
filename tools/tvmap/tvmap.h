/*
 * tvmap.h - the map compiler's model of a map file, shared by its parts:
 * the Tiled compiler (compile, tiled.h), the Tiled writer (export), the
 * .tvmz writer and reader (the reader is the engine's own) and render.
 */
#ifndef TVMAP_H
#define TVMAP_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tvmap {

using Props = std::vector<std::pair<std::string, std::string>>;

// Collision bits of a cell and the tile properties they come from.
struct CollisionBit {
    uint32_t bit;
    const char *property;
};
const CollisionBit kCollisionBits[4] = {
    {0x10000u, "block_up"}, {0x20000u, "block_right"}, {0x40000u, "block_down"}, {0x80000u, "block_left"}};
const uint32_t kTileMask = 0xFFFu;    // tile number bits of a cell
const uint32_t kLastTile = 4094;      // 4095 is the engine's invisible divisor
const uint64_t kMaxCells = 1u << 26;  // tiles per layer the engine reads

// zlib levels of what the compiler writes: the map file's sections up to
// kBestUpTo bytes get its best compression; larger ones (big layers) and
// the made sheets its fastest, as its best searches tile data for matches
// so long that compiling a map of a million cells would take many seconds.
const uint32_t kBestUpTo = 64 * 1024;
const int kFastLevel = 1;

struct Layer {
    uint32_t width = 0, height = 0;
    int32_t word2 = 0;    // x offset, or an isometric map's row height
    int32_t offset_y = 0;
    uint32_t tile_w = 0, tile_h = 0;
    Props props;
    std::vector<uint32_t> cells; // width x height, rows from the top
    std::vector<Props> refs;     // the optional per-layer property lists
};

struct Object {
    int32_t x = 0, y = 0, layer = 0;
    Props props;
};

struct MapModel {
    bool isometric = false;
    Props props;
    std::vector<Layer> layers;
    std::vector<Object> objects;
};

// What went wrong, already naming the file; main prints it and exits 1.
struct Failure {
    std::string message;
};

// Writes the Tiled JSON text of a map to be saved at out_path; images are found under base.
std::string writeTiled(const MapModel &map, const std::string &out_path, const std::string &base);
// The bytes of a .tvmz file.
std::string writeTvmz(const MapModel &map, const std::string &name);
// Reads a .tvmz file with the engine's reader.
MapModel readTvmz(const std::string &path);
// The readable form of a map for "tvmap dump".
std::string dumpText(const MapModel &map, const std::string &name);

} // namespace tvmap

#endif
