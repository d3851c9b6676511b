// Benchmark: loading a map file of two 1000 x 1000-tile layers with
// tv_map_load (the reader with its checks, stb_image's inflate, the tile
// maps and their first build, one cached sheet), against inflating the
// same file's sections with zlib alone into buffers allocated beforehand.
// The map looks like a game level: sky, a ground band with collision bits,
// platforms and scattered decoration, compressed as the map compiler does
// (zlib, best compression). Both run alternately in one run; the figure is
// the ratio of the medians (load / zlib), aimed at 1.5 or less.
#include "torvid.h"

#include "../tests/unit/map_builder.h"

#include <stb_image_write.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t kSize = 1000;
const int kRounds = 9;

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Cells of a level: ground with collision bits from row 700 down, floating
// platforms, decoration in the sky.
std::vector<uint32_t> level(uint32_t seed, bool decoration)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> cells((size_t)kSize * kSize, 0);
    for (uint32_t r = 0; r < kSize; r++)
        for (uint32_t c = 0; c < kSize; c++) {
            uint32_t &v = cells[(size_t)r * kSize + c];
            if (r >= 700)
                v = (r == 700 ? 1 : 2 + (rng() % 3)) | 0xF0000;
            else if (r % 40 == 0 && (c / 25) % 3 == 0)
                v = 5 | 0x40000;
            else if (decoration && rng() % 23 == 0)
                v = 6 + rng() % 10;
        }
    return cells;
}

// The sections of a map file: (compressed offset, compressed length, decompressed length).
struct Section {
    size_t at, clen, len;
};

std::vector<Section> sectionsOf(const std::string &file)
{
    auto word = [&](size_t at) {
        const uint8_t *p = (const uint8_t *)file.data() + at;
        return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    };
    std::vector<Section> s;
    size_t at = 48;
    auto add = [&](size_t clen, size_t len) {
        s.push_back(Section{at, clen, len});
        at += clen;
    };
    add(word(12), word(8));
    add(word(20), word(16));
    add(word(36), (size_t)word(32) * 16);
    add(word(28), (size_t)word(24) * 32);
    // Tile sections: lengths from the layer table (inflated here once).
    std::vector<uint8_t> table(s[3].len);
    uLongf n = (uLongf)table.size();
    uncompress(table.data(), &n, (const Bytef *)file.data() + s[3].at, (uLong)s[3].clen);
    for (size_t i = 0; i < word(24); i++) {
        auto tw = [&](int k) {
            const uint8_t *p = table.data() + i * 32 + (size_t)k * 4;
            return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        };
        add(tw(4), (size_t)tw(0) * tw(1) * 4);
    }
    return s;
}

} // namespace

int main()
{
    char tmpl[] = "/tmp/tvbenchmap.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;
    setenv("HOME", dir.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!tv_init_custom("bench_map", 640, 480, 0, "quokka26", nullptr)) {
        fprintf(stderr, "bench_map: engine start-up failed (a display is needed)\n");
        return 1;
    }

    // A sheet of 16 x 8 tiles of 32 x 32 pixels, kept loaded so every load finds it cached.
    const std::string image = dir + "/tiles.png";
    std::vector<uint8_t> px(512 * 256 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 7 + i / 2048);
    stbi_write_png(image.c_str(), 512, 256, 4, px.data(), 512 * 4);
    Tilesheet *keep = tv_render_tilesheet_load(image.c_str(), 32, 32, TV_TEX_RGBA5551);

    mapb::MapFile m;
    m.map_list = m.list({{"tileset", image}, {"title", "bench"}});
    for (int i = 0; i < 2; i++) {
        mapb::Layer l;
        l.w = l.h = kSize;
        l.tile_w = l.tile_h = 32;
        l.props = m.list({{"name", i ? "front" : "back"}});
        l.cells = level(7 + (uint32_t)i, i == 0);
        m.layers.push_back(l);
    }
    for (uint32_t i = 0; i < 50; i++)
        m.objects.insert(m.objects.end(), {i * 19, 690, 1, m.list({{"ai", i < 4 ? "player" : "plant"}})});
    const std::string path = dir + "/big.tvmz";
    m.save(path);
    FILE *f = fopen(path.c_str(), "rb");
    std::string file;
    if (f) {
        char buf[65536];
        for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
            file.append(buf, n);
        fclose(f);
    }
    const std::vector<Section> sections = sectionsOf(file);
    std::vector<std::vector<uint8_t>> out;
    for (const Section &s : sections)
        out.emplace_back(s.len ? s.len : 1);

    std::vector<double> load, inflate;
    for (int round = 0; round < kRounds; round++) {
        auto t0 = std::chrono::steady_clock::now();
        Map *map = tv_map_load(path.c_str());
        load.push_back(seconds(t0));
        if (!map || map->layer_count != 2 || map->layers[1].tilemap->data[700 * kSize] != (1 | 0xF0000u)) {
            fprintf(stderr, "bench_map: the map did not load as made\n");
            return 1;
        }
        tv_map_unload(map);

        t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < sections.size(); i++) {
            uLongf n = (uLongf)out[i].size();
            if (sections[i].len &&
                uncompress(out[i].data(), &n, (const Bytef *)file.data() + sections[i].at, (uLong)sections[i].clen) !=
                    Z_OK) {
                fprintf(stderr, "bench_map: zlib failed\n");
                return 1;
            }
        }
        inflate.push_back(seconds(t0));
    }
    const double ml = median(load) * 1000, mz = median(inflate) * 1000;
    printf("bench_map: %u x %u tiles, 2 layers, %zu bytes: tv_map_load %.2f ms, zlib alone %.2f ms, ratio %.2f "
           "(aim <= 1.5)\n",
           kSize, kSize, file.size(), ml, mz, ml / mz);
    tv_render_tilesheet_free(keep);
    std::filesystem::remove_all(dir);
    return 0;
}
