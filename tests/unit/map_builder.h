/*
 * map_builder.h - makes map files byte by byte for the map tests: every
 * section from its decompressed words, compressed with zlib, with hooks to
 * damage the header or the sections afterwards.
 */
#ifndef MAP_BUILDER_H
#define MAP_BUILDER_H

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mapb {

const uint32_t kOrthogonal = 0x55555555u, kIsometric = 0x55555566u, kEnd = 0xFFFFFFFFu;

inline std::string be(const std::vector<uint32_t> &words)
{
    std::string out;
    for (uint32_t w : words)
        out += std::string{(char)(w >> 24), (char)(w >> 16), (char)(w >> 8), (char)w};
    return out;
}

inline std::string z(const std::string &raw)
{
    uLongf len = compressBound((uLong)raw.size());
    std::string out(len, '\0');
    compress2((Bytef *)&out[0], &len, (const Bytef *)raw.data(), (uLong)raw.size(), 9);
    out.resize(len);
    return out;
}

struct Layer {
    uint32_t w = 2, h = 2, word2 = 0, offset_y = 0, props = 0, tile_w = 16, tile_h = 16;
    std::vector<uint32_t> cells; // w x h values; all zero when left empty
};

// A whole map file. Strings and references are built with str() and list().
struct MapFile {
    uint32_t kind = kOrthogonal;
    std::string strings;
    std::vector<uint32_t> refs;
    std::vector<uint32_t> objects; // x, y, layer, list per object
    std::vector<Layer> layers;
    uint32_t map_list = 0;
    bool with_ref_lists = false;
    std::vector<std::vector<uint32_t>> ref_lists; // per layer, when with_ref_lists
    // Hooks: change the header words, or the section bytes (compressed) by index:
    // 0 strings, 1 references, 2 objects, 3 layer table, 4.. layers' tiles.
    std::function<void(std::vector<uint32_t> &)> header_hook;
    std::function<void(std::vector<std::string> &)> section_hook;

    uint32_t str(const std::string &s)
    {
        uint32_t at = (uint32_t)strings.size();
        strings += s;
        strings += '\0';
        return at;
    }
    // A property list of (key, value) pairs; its index in the reference table.
    uint32_t list(const std::vector<std::pair<std::string, std::string>> &pairs)
    {
        uint32_t at = (uint32_t)refs.size() / 2;
        for (const auto &kv : pairs) {
            uint32_t k = str(kv.first);
            refs.push_back(k);
            refs.push_back(str(kv.second));
        }
        refs.push_back(kEnd);
        refs.push_back(0);
        return at;
    }

    std::string bytes() const
    {
        std::vector<std::string> sec{z(strings), z(be(refs)), z(be(objects))};
        std::vector<uint32_t> table;
        std::vector<std::string> tiles;
        for (const Layer &l : layers) {
            std::vector<uint32_t> cells = l.cells; // given cells are kept as they are, even too few
            if (cells.empty())
                cells.resize((size_t)l.w * l.h);
            tiles.push_back(z(be(cells)));
            table.insert(table.end(), {l.w, l.h, l.word2, l.offset_y, (uint32_t)tiles.back().size(), l.props,
                                       l.tile_w, l.tile_h});
        }
        sec.push_back(z(be(table)));
        sec.insert(sec.end(), tiles.begin(), tiles.end());
        std::vector<std::string> lists;
        std::vector<uint32_t> pairs;
        if (with_ref_lists)
            for (size_t i = 0; i < layers.size(); i++) {
                std::vector<uint32_t> l = i < ref_lists.size() ? ref_lists[i] : std::vector<uint32_t>{};
                lists.push_back(z(be(l)));
                pairs.insert(pairs.end(), {(uint32_t)l.size(), (uint32_t)lists.back().size()});
            }
        if (section_hook)
            section_hook(sec);
        std::vector<uint32_t> h{0xFF00E00Eu,
                                kind,
                                (uint32_t)strings.size(),
                                (uint32_t)sec[0].size(),
                                (uint32_t)refs.size() * 4,
                                (uint32_t)sec[1].size(),
                                (uint32_t)layers.size(),
                                (uint32_t)sec[3].size(),
                                (uint32_t)objects.size() / 4,
                                (uint32_t)sec[2].size(),
                                0,
                                map_list};
        if (header_hook)
            header_hook(h);
        std::string out = be(h);
        for (const std::string &s : sec)
            out += s;
        if (with_ref_lists) {
            out += be(pairs);
            for (const std::string &s : lists)
                out += s;
        }
        return out;
    }

    void save(const std::string &path) const
    {
        std::string b = bytes();
        FILE *f = fopen(path.c_str(), "wb");
        if (f) {
            fwrite(b.data(), 1, b.size(), f);
            fclose(f);
        }
    }
};

} // namespace mapb

#endif
