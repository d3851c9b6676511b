/* tilesheet.h - the tilesheet cache's section of the engine state. */
#ifndef TV_TILESHEET_H
#define TV_TILESHEET_H

#include <stdint.h>

struct TilesheetCache {
    int32_t count;
    void *table;
};

/* Empties the cache (start-up). */
void tilesheetCacheInit(void);
/* Advances the animation of every cached sheet that has one (once per frame). */
void renderTilesheetAnimateAll(void);

#endif
