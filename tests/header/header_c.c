/* Compiles the public header as plain C99. */
#include "torvid.h"
int torvid_header_compiles_as_c(void) { return (int)sizeof(TV_PLATFORM); }
