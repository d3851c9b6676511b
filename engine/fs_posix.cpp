/*
 * fs_posix.cpp - the file system's operating-system layer for Linux (POSIX).
 *
 * Needs: HOME (or the password database) for the per-user directory,
 * /proc/self/exe for the executable's path. Limits: directory entries whose
 * names begin with "." and entries that are neither directories nor regular
 * files (after following symbolic links) are not listed.
 */
#ifndef _WIN32

#include "fs.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

char *formatted(const char *fmt, const char *a, const char *b)
{
    int n = snprintf(nullptr, 0, fmt, a, b);
    if (n < 0)
        return nullptr;
    char *s = (char *)malloc((size_t)n + 1);
    if (s)
        snprintf(s, (size_t)n + 1, fmt, a, b);
    return s;
}

} // namespace

int32_t fsOsDirsInit(const char *game_id, char **write_dir, char **data_dir)
{
    /* Without HOME, the account's home directory; failing that, the current one. */
    const char *home = getenv("HOME");
    if (!home || !*home) {
        const struct passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : ".";
    }
    char *base = formatted("%s/.torvid", home, "");
    *write_dir = formatted("%s/.torvid/%s", home, game_id);
    *data_dir = formatted("%s/%s", "/usr/share/games", game_id);
    if (!base || !*write_dir || !*data_dir) {
        free(base);
        return -1;
    }
    mkdir(base, 0775);
    mkdir(*write_dir, 0775);
    free(base);
    return 0;
}

int32_t fsOsSeek(FILE *stream, int64_t offset, int32_t whence)
{
    return fseeko(stream, (off_t)offset, whence) == 0 ? 0 : -1;
}

int64_t fsOsTell(FILE *stream)
{
    return (int64_t)ftello(stream);
}

int32_t fsOsTruncate(FILE *stream, int64_t size)
{
    return ftruncate(fileno(stream), (off_t)size) == 0 ? 0 : -1;
}

int32_t fsOsMkdir(const char *path)
{
    return mkdir(path, 0775);
}

void fsOsDirList(const char *dir, void (*add)(void *ctx, const char *name, int32_t is_dir), void *ctx)
{
    DIR *d = opendir(dir);
    if (!d)
        return;
    char full[4096];
    while (const struct dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if ((size_t)snprintf(full, sizeof full, "%s/%s", dir, e->d_name) >= sizeof full)
            continue;
        struct stat st;
        if (stat(full, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            add(ctx, e->d_name, 1);
        else if (S_ISREG(st.st_mode))
            add(ctx, e->d_name, 0);
    }
    closedir(d);
}

char *fsOsExecPath(void)
{
    char *buf = (char *)calloc(2048, 1);
    if (!buf)
        return nullptr;
    ssize_t n = readlink("/proc/self/exe", buf, 2047);
    buf[n > 0 ? n : 0] = 0;
    return buf;
}

#endif
