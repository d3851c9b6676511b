/* fs.h - the file system's section of the engine state. */
#ifndef TV_FS_H
#define TV_FS_H

#include <stdint.h>

struct FsState {
    int32_t ready;
};

/* Sets up the per-user and data directories for a game id; negative on failure. */
int32_t fsInit(const char *game_id);

#endif
