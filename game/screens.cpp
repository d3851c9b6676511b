// STUB: replaced by the menu screens.
#include "screens.h"
#include "game.h"
int screens_fonts_load(const char *) { return 0; }
void screens_build(void) {}
