/*
 * data_probe.cpp - starts the engine without a window under the game's
 * directory name and says whether a file the search order must find is
 * there ("found: <first line>" or "missing"). The Windows tests name a data
 * directory in the registry and check that the engine reads from it.
 *   data_probe NAME
 */
#include "torvid.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2 || !tv_init_partial("quokka26"))
        return 2;
    File *f = tv_file_open(argv[1], "rb");
    if (!f) {
        printf("missing\n");
        return 0;
    }
    char line[128] = {0};
    int32_t n = tv_file_read(line, (int32_t)sizeof line - 1, f);
    tv_file_close(f);
    line[n > 0 ? n : 0] = 0;
    printf("found: %s\n", line);
    return 0;
}
