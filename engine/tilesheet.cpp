// STUB: replaced by the tilesheet module.
#include "engine.h"
void tilesheetCacheInit(void) { tv_engine->tilesheets.count = 0; tv_engine->tilesheets.table = nullptr; }
void renderTilesheetAnimateAll(void) {}
ImageData tv_img_load_raw(const char *) { return ImageData{0, 0, nullptr}; }
