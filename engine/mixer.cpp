// STUB: replaced by the mixer module.
#include "engine.h"
int32_t mixerInit(void) { return 0; }
