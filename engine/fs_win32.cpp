/*
 * fs_win32.cpp - the file system's operating-system layer for Windows.
 *
 * Needs: kernel32 (directories, module path, file ends), shlwapi
 * (SHGetValueA for the data directory), APPDATA for the per-user directory.
 * Limits: lists every directory entry, "." and ".." included; the data
 * directory is the registry value "path" under
 * HKEY_LOCAL_MACHINE\SOFTWARE\libtorvid\<game id> or, without it, the
 * executable's directory. Paths arrive with "/" and are translated here.
 */
#ifdef _WIN32

#include "fs.h"

#include <windows.h>
#include <io.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs snprintf twice: the first pass only measures, the second fills a block of that length plus
// the terminator. "%s/%s" with "." and "demo" measures 6 and allocates 7. The caller frees the
// result; null means formatting or allocation failed.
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

void backslashes(char *p)
{
    for (; *p; p++)
        if (*p == '/')
            *p = '\\';
}

} // namespace

int32_t fsOsDirsInit(const char *game_id, char **write_dir, char **data_dir)
{
    const char *appdata = getenv("APPDATA");
    *write_dir = formatted("%s/%s", appdata ? appdata : ".", game_id);
    char key[512];
    snprintf(key, sizeof key, "SOFTWARE\\libtorvid\\%s", game_id);
    char value[256];
    DWORD type = 0, size = sizeof value;
    // A value longer than the buffer makes this call fail too, so it also falls back to the
    // executable's directory.
    if (SHGetValueA(HKEY_LOCAL_MACHINE, key, "path", &type, value, &size) == ERROR_SUCCESS) {
        value[sizeof value - 1] = 0;
        *data_dir = strdup(value);
    } else {
        char exe[2048];
        DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
        // A truncated path returns n equal to the buffer size, so the index is clamped to 2047; a
        // failed call returns 0 and leaves an empty string.
        exe[n < sizeof exe ? n : sizeof exe - 1] = 0;
        if (char *cut = strrchr(exe, '\\'))
            *cut = 0;
        *data_dir = strdup(exe);
    }
    if (!*write_dir || !*data_dir)
        return -1;
    // Only a copy gets backslashes; *write_dir keeps "/" because callers join names to it with "/"
    // and translate afterwards.
    char *sys = strdup(*write_dir);
    if (!sys)
        return -1;
    backslashes(sys);
    // The result is ignored, since the call also fails when the directory already exists, as on
    // every later start.
    CreateDirectoryA(sys, nullptr);
    free(sys);
    return 0;
}

int32_t fsOsSeek(FILE *stream, int64_t offset, int32_t whence)
{
    return _fseeki64(stream, offset, whence) == 0 ? 0 : -1;
}

int64_t fsOsTell(FILE *stream)
{
    return _ftelli64(stream);
}

int32_t fsOsTruncate(FILE *stream, int64_t size)
{
    // Buffered bytes must reach the file before the cut, or a later flush could write them after
    // it.
    fflush(stream);
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(stream));
    LARGE_INTEGER at;
    at.QuadPart = size;
    // SetEndOfFile cuts at the handle's current pointer, so the pointer has to be moved first.
    if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, at, nullptr, FILE_BEGIN) || !SetEndOfFile(h))
        return -1;
    return 0;
}

int32_t fsOsMkdir(const char *path)
{
    return CreateDirectoryA(path, nullptr) ? 0 : -1;
}

void fsOsDirList(const char *dir, void (*add)(void *ctx, const char *name, int32_t is_dir), void *ctx)
{
    char *pattern = formatted("%s\\*", dir, "");
    if (!pattern)
        return;
    backslashes(pattern);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    free(pattern);
    if (h == INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileA has already filled fd, so the body runs before the first FindNextFileA.
    do {
        for (char *p = fd.cFileName; *p; p++)
            if (*p == '\\')
                *p = '/';
        add(ctx, fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

char *fsOsExecPath(void)
{
    char *buf = (char *)calloc(2048, 1);
    if (!buf)
        return nullptr;
    DWORD n = GetModuleFileNameA(nullptr, buf, 2048);
    buf[n < 2048 ? n : 2047] = 0;
    return buf;
}

#endif
