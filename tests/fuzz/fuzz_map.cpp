// Fuzz target: the map file reader on arbitrary bytes, with the file's own
// tile sizes and with overrides (the isometric row rescale). Every layer's
// values go into an array of exactly its size; every property list of an
// accepted map is walked to its end and every string read in full, so a
// pointer outside the string table or a list without its end shows up.
#include "map.h"
#include "torvid.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

static std::string g_path, g_dir;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzzmap.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    g_path = g_dir + "/in.tvmz";
    atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

static void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

namespace {

struct ExactSink : MapLayerSink {
    std::vector<std::vector<uint32_t>> values;
    bool layerBegin(Map *, uint32_t index, uint32_t width, uint32_t height, uint32_t **out) override
    {
        check(index == values.size());
        values.emplace_back((size_t)width * height);
        *out = values.back().data();
        return true;
    }
    bool layerEnd(Map *, uint32_t) override { return true; }
};

size_t walk(const PropertyList *list)
{
    size_t n = 0;
    for (; list->key; list++)
        n += strlen(list->key) + strlen(list->value);
    return n;
}

void readOnce(int32_t tw, int32_t th)
{
    File *f = tv_file_open(g_path.c_str(), "rb");
    check(f != nullptr);
    ExactSink sink;
    const char *why = nullptr;
    Map *map = mapRead(f, tw, th, sink, &why);
    tv_file_close(f);
    if (!map) {
        check(why != nullptr);
        return;
    }
    check(sink.values.size() == map->layer_count);
    size_t total = walk(map->properties);
    for (uint32_t i = 0; i < map->object_count; i++)
        total += walk(map->objects[i].properties);
    for (uint32_t i = 0; i < map->layer_count; i++) {
        const MapLayer &l = map->layers[i];
        check(l.tile_width > 0 && l.tile_height > 0);
        total += walk(l.properties);
        for (int32_t k = 0; k < l.reference_count; k++)
            total += walk(l.reference_list[k]);
        tv_map_prop(l.properties, "tileset");
    }
    check(strcmp(tv_map_layer_prop(map, (int32_t)map->layer_count, "tileset"), "LAYER OUT OF BOUND") == 0);
    tv_map_layer_prop(map, 0, "animation");
    check(total < ((size_t)1 << 40));
    mapFree(map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *w = fopen(g_path.c_str(), "wb");
    if (!w)
        abort();
    fwrite(data, 1, size, w);
    fclose(w);
    readOnce(-1, -1);
    readOnce(24, 16);
    return 0;
}
