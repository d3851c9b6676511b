/* map.h - the map file reader (engine-internal; the API is in torvid.h). */
#ifndef TV_MAP_H
#define TV_MAP_H

#include "torvid.h"

/* Receives each layer's tile values while a map file is read. */
struct MapLayerSink {
    /* Called once per layer, in file order, once the layer's record (offsets,
     * tile size, properties) is filled in: where its width x height values
     * go (may be null when there are none), and false to fail the read. */
    virtual bool layerBegin(Map *map, uint32_t index, uint32_t width, uint32_t height, uint32_t **values) = 0;
    /* Called after the values arrived in host order; false fails the read. */
    virtual bool layerEnd(Map *map, uint32_t index) = 0;

protected:
    ~MapLayerSink() = default;
};

/* Reads a map file from the start of an open file. Tile sizes above 0
 * replace the file's (see tv_map_load_override). Null on any fault, with a
 * short reason in *why when why is not null; nothing is left allocated
 * (layers the sink set up are freed by mapFree). */
Map *mapRead(File *f, int32_t tile_w, int32_t tile_h, MapLayerSink &sink, const char **why);
/* Frees a map and everything it owns (tilemaps, sheet references, tables). */
void mapFree(Map *map);

#endif
