/*
 * fs.h - the file system's section of the engine state and what fs.cpp,
 * archive.cpp and the OS-specific file layer (fs_posix.cpp, fs_win32.cpp)
 * share.
 *
 * A File is a window (start, size) onto an operating-system stream with its
 * own position; plain files have start 0, archive members start at their
 * data inside the archive. Mounted archives form a list, newest first, each
 * with its directory in memory and a hash index over the member names.
 *
 * Without a started engine (tools such as tvpack, fuzz targets) the file
 * functions use a module-local state: the write directory is ".", there is
 * no data directory, and archives can still be mounted.
 */
#ifndef TV_FS_H
#define TV_FS_H

#include <stdint.h>
#include <stdio.h>

/* The handle behind File *: a window onto an operating-system stream. */
struct File {
    FILE *stream;       /* kept at start + pos */
    char *path;         /* translated path opened; for a member the name asked for */
    char *mode;         /* copy of the open mode */
    char *archive_path; /* for a member: the archive File's path; else null */
    int64_t start;      /* offset of byte 0 within stream */
    int64_t pos;        /* position relative to start */
    int64_t size;       /* length; -1 when unknown (writing modes) */
};

/* One directory entry of a mounted archive. */
struct ArchiveEntry {
    char name[128];    /* NUL-terminated member name */
    uint64_t offset;   /* absolute offset of the data within the archive File */
    uint32_t size;     /* member length */
    uint32_t checksum; /* sum of the name's bytes */
};

/* One mounted archive. */
struct ArchiveMount {
    ArchiveMount *next;     /* next older mount */
    File *file;             /* the archive's own File, open while mounted */
    ArchiveEntry *entries;  /* count entries in directory order */
    int64_t start;          /* position of the header within file */
    uint32_t count;
    uint32_t *index;        /* open-addressing table of entry numbers + 1 (0 = free) */
    uint32_t index_mask;    /* table size - 1 (a power of two) */
};

struct FsState {
    char *game_id;
    char *write_dir;       /* per-user directory; null before fsInit */
    char *data_dir;        /* read-only data directory; null when there is none */
    ArchiveMount *mounts;  /* newest first */
};

/* Sets up the per-user and data directories for a game id; negative on failure. */
int32_t fsInit(const char *game_id);

/* The file-system state in use: the engine's, or the stand-alone one. */
FsState *fsState(void);

/* New File on an open stream (strings are copied; path may be taken over
 * when own_path is set); null on allocation failure, the stream is then closed. */
File *fsFileNew(FILE *stream, char *path, int own_path, const char *mode, const char *archive_path,
                int64_t start, int64_t size);

/* Search step of the mounted archives: opens the first member called path,
 * newest mount first; null when there is none or it cannot be opened. */
File *fsArchiveOpen(const char *path, const char *mode);

/* Opens entry i of a mount as a member File (used by tools to read a given archive). */
File *fsArchiveOpenEntry(ArchiveMount *m, uint32_t i, const char *mode);

/* ---- the operating-system layer (fs_posix.cpp / fs_win32.cpp) */

/* Fills write_dir and data_dir (malloc'd) for the game id, creating write_dir; -1 on failure. */
int32_t fsOsDirsInit(const char *game_id, char **write_dir, char **data_dir);
/* 64-bit stream positioning; 0 / the position, or -1. */
int32_t fsOsSeek(FILE *stream, int64_t offset, int32_t whence);
int64_t fsOsTell(FILE *stream);
/* Cuts the stream's file to size bytes; 0 or -1. */
int32_t fsOsTruncate(FILE *stream, int64_t size);
/* Creates one directory level (path already translated); the system's result. */
int32_t fsOsMkdir(const char *path);
/* Calls add(ctx, name, is_directory) for every listable entry of a directory ("/" path). */
void fsOsDirList(const char *dir, void (*add)(void *ctx, const char *name, int32_t is_dir), void *ctx);
/* New 2048-byte buffer holding the executable's path (empty when unknown), or null. */
char *fsOsExecPath(void);

#endif
