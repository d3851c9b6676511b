// Fuzz target: the map compiler's Tiled readers (XML .tmx with .tsx
// tilesets and .tx templates; JSON alike) and everything compiling does
// after them, on arbitrary text. The input is up to three files separated
// by lines "@@": the map ("map.tmx"), then what any tileset source or
// template names ("ext.tsx" and "tmpl.tx", whatever the extension asked
// for); every other path is a small picture of 64 x 48 pixels. A compiled
// map must write and read back through the engine's own map reader with the
// same tiles and properties.
// fuzz-tool-sources: tools/tvmap/tiled_data.cpp tools/tvmap/tiled_json.cpp tools/tvmap/tiled_xml.cpp tools/tvmap/tiled_compile.cpp tools/tvmap/tvmz.cpp
// fuzz-libs: -lpugixml -lzstd -lz
#include "../../tools/tvmap/tiled.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string g_png, g_dir;

struct MemoryFiles : tvmap::Files {
    std::string map, tileset, tmpl;
    bool read(const std::string &path, std::string &bytes) override
    {
        const std::string ext = path.size() > 3 ? path.substr(path.size() - 3) : path;
        if (path == "fz/map.tmx")
            bytes = map;
        else if (ext == "tsx" || ext == "tsj")
            bytes = tileset;
        else if (ext == ".tx" || ext == ".tj")
            bytes = tmpl;
        else if (path.find("missing") != std::string::npos)
            return false;
        else
            bytes = g_png;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzztiled.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    atexit([] { std::filesystem::remove_all(g_dir); });
    tvmap::Image img;
    img.w = 64;
    img.h = 48;
    for (uint32_t i = 0; i < img.w * img.h; i++) {
        const uint8_t v = (uint8_t)(i * 37), a = (i % 7 == 0) ? 0 : 255;
        img.px.insert(img.px.end(), {v, (uint8_t)(i / 64 * 5), (uint8_t)(i % 3 == 0 ? 255 : v / 2), a});
    }
    g_png = tvmap::encodePng(img);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in((const char *)data, size);
    MemoryFiles files;
    std::string *part[3] = {&files.map, &files.tileset, &files.tmpl};
    size_t at = 0;
    for (int k = 0; k < 3; k++) {
        size_t end = k < 2 ? in.find("\n@@\n", at) : std::string::npos;
        *part[k] = in.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos)
            break;
        at = end + 4;
    }
    tvmap::CompileOptions opt{"fz/out.tvmz", "fz", 1u << 16};
    tvmap::Compiled c;
    std::string bytes;
    try {
        c = tvmap::compile(tvmap::tiled::read("fz/map.tmx", files), opt, files);
        bytes = tvmap::writeTvmz(c.model, "map");
    } catch (const tvmap::Failure &) {
        return 0;
    } catch (const nlohmann::json::exception &) {
        return 0;
    }
    const std::string path = g_dir + "/out.tvmz";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
        abort();
    tvmap::MapModel back;
    try {
        back = tvmap::readTvmz(path);
    } catch (const tvmap::Failure &) {
        __builtin_trap(); // the engine cannot read what the compiler wrote
    }
    if (back.layers.size() != c.model.layers.size() || back.objects.size() != c.model.objects.size())
        __builtin_trap();
    for (size_t i = 0; i < back.layers.size(); i++)
        if (back.layers[i].cells != c.model.layers[i].cells || back.layers[i].props != c.model.layers[i].props)
            __builtin_trap();
    return 0;
}
