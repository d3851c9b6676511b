// Benchmark: compiling a Tiled map with tvmap against a reference that
// reads and writes the same bytes. The map is a 1000 x 1000-tile .tmx as
// Tiled saves it (tile data in base64 + zlib) with two layers over four
// tilesets of 32 x 32 tiles, a tenth of its cells flipped: a level with
// ground, platforms and scattered decoration. Compiling (in this process,
// as "tvmap compile" does it) reads the map, decodes its tile data, repacks
// the tiles into a sheet per layer, and writes the map file and the sheets.
// The reference does the reading and writing alone, with the same
// libraries: it parses the same file with pugixml and inflates its layers
// with zlib into buffers of its own (decoding base64 on the way), then
// compresses with zlib what compiling compresses (the map file's tile
// sections and the sheets' filtered rows, at the compiler's levels) and
// writes files of exactly the bytes compiling wrote. What is left between
// the two is the compiler's own work: its model of the map, repacking the
// tiles, PNG and map file framing. Both run alternately, measured in
// processor time; the figure is the ratio of the medians (compile /
// reference), aimed at 2 or less. A second line splits the reference into
// its reading and its writing.
#include "tiled.h"

#include "bench.h"

#ifndef BENCH_ROUNDS
#define BENCH_ROUNDS 7
#endif

#include <pugixml.hpp>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

const uint32_t kSize = 1000;
const int kRounds = BENCH_ROUNDS;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string base64(const std::string &in)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = (uint32_t)(uint8_t)in[i] << 16 | (i + 1 < in.size() ? (uint32_t)(uint8_t)in[i + 1] << 8 : 0) |
                     (i + 2 < in.size() ? (uint32_t)(uint8_t)in[i + 2] : 0);
        out += digits[v >> 18];
        out += digits[v >> 12 & 63];
        out += i + 1 < in.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? digits[v & 63] : '=';
    }
    return out;
}

// The reference's own base64 decoder: a table and a loop.
size_t unbase64(const char *s, std::vector<uint8_t> &out)
{
    static int8_t table[256];
    static bool ready = false;
    if (!ready) {
        std::fill(table, table + 256, -1);
        const char *d = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; i++)
            table[(uint8_t)d[i]] = (int8_t)i;
        ready = true;
    }
    size_t n = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (; *s; s++) {
        const int v = table[(uint8_t)*s];
        if (v < 0)
            continue;
        acc = acc << 6 | (uint32_t)v;
        if ((bits += 6) >= 8) {
            bits -= 8;
            out[n++] = (uint8_t)(acc >> bits);
        }
    }
    return n;
}

// Cells of a level: ground from row 700 down, platforms, decoration; tiles
// from all four tilesets (firstgid 1, 65, 129, 193, 64 tiles each), a tenth flipped.
std::vector<uint32_t> level(uint32_t seed, bool decoration)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> gids((size_t)kSize * kSize, 0);
    for (uint32_t r = 0; r < kSize; r++)
        for (uint32_t c = 0; c < kSize; c++) {
            uint32_t &g = gids[(size_t)r * kSize + c];
            if (r >= 700)
                g = (r == 700 ? 2 : 66 + rng() % 6);
            else if (r % 40 == 0 && (c / 25) % 3 == 0)
                g = 130 + (c % 25 == 0) + (c % 25 == 24) * 2;
            else if (decoration ? rng() % 9 == 0 : rng() % 31 == 0)
                g = 194 + rng() % 40;
            if (g && rng() % 10 == 0)
                g |= (uint32_t)(1 + rng() % 7) << 29; // one of the seven flips
        }
    return gids;
}

uint32_t be32(const std::string &s, size_t at)
{
    return (uint32_t)(uint8_t)s[at] << 24 | (uint32_t)(uint8_t)s[at + 1] << 16 | (uint32_t)(uint8_t)s[at + 2] << 8 |
           (uint8_t)s[at + 3];
}

// The filtered rows a PNG file compresses (its image data inflated), or empty.
std::string pngRows(const std::string &png)
{
    std::string idat;
    uint32_t w = 0, h = 0;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t len = be32(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (type == "IHDR" && len >= 8) {
            w = be32(png, at + 8);
            h = be32(png, at + 12);
        } else if (type == "IDAT") {
            idat += png.substr(at + 8, len);
        }
        at += 12 + (size_t)len;
    }
    std::string rows(((size_t)w * 4 + 1) * h, '\0');
    uLongf len = (uLongf)rows.size();
    if (rows.empty() || uncompress((Bytef *)&rows[0], &len, (const Bytef *)idat.data(), (uLong)idat.size()) != Z_OK ||
        len != rows.size())
        return "";
    return rows;
}

// What compiling compresses with zlib (the few small sections of the map
// file aside), each with its level.
struct Section {
    std::string bytes;
    int level;
    std::vector<uint8_t> out; // room for the compressed bytes
    bool sheet;
};

std::vector<Section> compressed(const tvmap::Compiled &c)
{
    std::vector<Section> all;
    for (const tvmap::Layer &l : c.model.layers) {
        std::string be;
        for (uint32_t v : l.cells)
            be += std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
        all.push_back(Section{be, be.size() > tvmap::kBestUpTo ? tvmap::kFastLevel : Z_BEST_COMPRESSION, {}, false});
    }
    for (const auto &f : c.files)
        if (f.first.size() > 4 && f.first.compare(f.first.size() - 4, 4, ".png") == 0)
            all.push_back(Section{pngRows(f.second), tvmap::kFastLevel, {}, true});
    for (Section &s : all)
        s.out.resize(compressBound((uLong)s.bytes.size()));
    return all;
}

} // namespace

int main()
{
    // Memory freed in one round stays with the process for the next, for both sides: the figure is
    // then the work itself, not how often the system hands out fresh pages (first touches of new
    // memory cost more than the rest of the work on virtual machines).
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    char tmpl[] = "/tmp/tvbenchtvmap.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const std::string dir = tmpl;

    // Four tilesets of 8 x 8 tiles of 32 x 32 pixels, each tile its own picture.
    for (int t = 0; t < 4; t++) {
        tvmap::Image img;
        img.w = img.h = 256;
        for (uint32_t y = 0; y < img.h; y++)
            for (uint32_t x = 0; x < img.w; x++) {
                const uint32_t tile = y / 32 * 8 + x / 32, u = x % 32, v = y % 32;
                const bool hole = t == 3 && (u + v) % 11 == 0;
                img.px.insert(img.px.end(), {(uint8_t)(tile * 4 + u * 3), (uint8_t)(t * 60 + v * 2),
                                             (uint8_t)((u < 4 && v < 2) ? 255 : tile * 9), (uint8_t)(hole ? 0 : 255)});
            }
        std::ofstream(dir + "/ts" + std::to_string(t) + ".png", std::ios::binary) << tvmap::encodePng(img);
    }
    std::string tmx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                      "renderorder=\"right-down\" width=\"1000\" height=\"1000\" tilewidth=\"32\" tileheight=\"32\" "
                      "infinite=\"0\">\n";
    for (int t = 0; t < 4; t++)
        tmx += " <tileset firstgid=\"" + std::to_string(1 + 64 * t) + "\" name=\"ts" + std::to_string(t) +
               "\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"64\" columns=\"8\">\n  <image source=\"ts" +
               std::to_string(t) + ".png\" width=\"256\" height=\"256\"/>\n" +
               (t == 1 ? "  <tile id=\"1\"><properties><property name=\"block_down\" type=\"bool\" value=\"true\"/>"
                         "</properties></tile>\n"
                       : "") +
               " </tileset>\n";
    for (int l = 0; l < 2; l++) {
        const std::vector<uint32_t> gids = level(7 + (uint32_t)l, l == 1);
        std::string raw;
        for (uint32_t g : gids)
            raw += std::string{(char)g, (char)(g >> 8), (char)(g >> 16), (char)(g >> 24)};
        uLongf len = compressBound((uLong)raw.size());
        std::string z(len, '\0');
        compress2((Bytef *)&z[0], &len, (const Bytef *)raw.data(), (uLong)raw.size(), Z_DEFAULT_COMPRESSION);
        z.resize(len);
        tmx += " <layer id=\"" + std::to_string(l + 1) + "\" name=\"" + (l ? "front" : "back") +
               "\" width=\"1000\" height=\"1000\">\n  <data encoding=\"base64\" compression=\"zlib\">\n   " +
               base64(z) + "\n  </data>\n </layer>\n";
    }
    tmx += "</map>\n";
    const std::string path = dir + "/big.tmx", out = dir + "/big.tvmz";
    std::ofstream(path, std::ios::binary) << tmx;

    std::vector<double> compile, reference, packing, reading, writing;
    std::vector<Section> sections;
    std::vector<std::pair<std::string, std::string>> output;
    const std::string refDir = dir + "/reference";
    std::filesystem::create_directory(refDir);
    size_t written = 0;
    for (int round = 0; round < kRounds; round++) {
        double t0 = cpuSeconds();
        try {
            tvmap::DiskFiles disk;
            tvmap::Compiled c = tvmap::compile(tvmap::tiled::read(path, disk), tvmap::CompileOptions{out, dir}, disk);
            const double t1 = cpuSeconds();
            c.files.emplace_back(out, tvmap::writeTvmz(c.model, path));
            packing.push_back(cpuSeconds() - t1);
            written = 0;
            for (const auto &f : c.files) {
                std::ofstream(f.first, std::ios::binary) << f.second;
                written += f.second.size();
            }
            if (c.model.layers.size() != 2 || c.model.layers[0].cells[700 * kSize] == 0) {
                fprintf(stderr, "bench_tvmap: the map did not compile as made\n");
                return 1;
            }
            if (round == 0) {
                sections = compressed(c);
                output = c.files; // the bytes the reference writes too
            }
        } catch (const tvmap::Failure &f) {
            fprintf(stderr, "bench_tvmap: %s\n", f.message.c_str());
            return 1;
        }
        compile.push_back(cpuSeconds() - t0);

        t0 = cpuSeconds();
        pugi::xml_document doc;
        if (!doc.load_file(path.c_str())) {
            fprintf(stderr, "bench_tvmap: pugixml cannot read the map\n");
            return 1;
        }
        for (pugi::xml_node layer : doc.child("map").children("layer")) {
            // Each layer's data into buffers of its own, as any reader keeps them.
            const char *text = layer.child("data").child_value();
            std::vector<uint8_t> bytes(strlen(text) / 4 * 3 + 3), cells((size_t)kSize * kSize * 4);
            const size_t n = unbase64(text, bytes);
            uLongf len = (uLongf)cells.size();
            if (uncompress(cells.data(), &len, bytes.data(), (uLong)n) != Z_OK || len != cells.size()) {
                fprintf(stderr, "bench_tvmap: zlib cannot inflate a layer\n");
                return 1;
            }
        }
        const double t_read = cpuSeconds();
        for (Section &sec : sections) {
            uLongf len = (uLongf)sec.out.size();
            if (sec.bytes.empty() || compress2(sec.out.data(), &len, (const Bytef *)sec.bytes.data(),
                                               (uLong)sec.bytes.size(), sec.level) != Z_OK) {
                fprintf(stderr, "bench_tvmap: zlib cannot compress the output again\n");
                return 1;
            }
        }
        for (const auto &f : output)
            std::ofstream(refDir + "/" + std::filesystem::path(f.first).filename().string(), std::ios::binary)
                << f.second;
        const double t_end = cpuSeconds();
        reading.push_back(t_read - t0);
        writing.push_back(t_end - t_read);
        reference.push_back(t_end - t0);
    }
    const double mc = median(compile) * 1000, mr = median(reference) * 1000, mp = median(packing) * 1000;
    printf("bench_tvmap: %u x %u tiles, 2 layers, 4 tilesets, %zu bytes of .tmx -> %zu bytes written: "
           "compile %.1f ms (of which the map file's sections %.1f ms), the reference reading and writing the "
           "same bytes %.1f ms, ratio %.2f (aim <= 2)\n",
           kSize, kSize, tmx.size(), written, mc, mp, mr, mc / mr);
    size_t sheets = 0;
    for (const Section &sec : sections)
        sheets += sec.sheet;
    printf("bench_tvmap: the reference's reading (pugixml, base64, zlib inflating) %.1f ms, its writing (zlib "
           "compressing %zu tile sections and %zu sheets, %zu files written) %.1f ms\n",
           median(reading) * 1000, sections.size() - sheets, sheets, output.size(), median(writing) * 1000);
    std::filesystem::remove_all(dir);
    return 0;
}
