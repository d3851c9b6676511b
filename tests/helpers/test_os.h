/*
 * test_os.h - the few POSIX calls the portable tests use (mkdtemp, setenv,
 * chdir, mkdir with a mode), also for the Windows build of the tests, which
 * runs under wine with Unix paths on the current drive.
 */
#ifndef TV_TEST_OS_H
#define TV_TEST_OS_H

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Replaces the trailing XXXXXX of tmpl and creates that directory. */
inline char *mkdtemp(char *tmpl)
{
    size_t n = strlen(tmpl);
    if (n < 6)
        return nullptr;
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        unsigned v = (unsigned)GetTickCount() * 2654435761u ^ (unsigned)_getpid() * 40503u ^ attempt * 97u;
        for (size_t i = n - 6; i < n; i++, v /= 36)
            tmpl[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
        if (_mkdir(tmpl) == 0)
            return tmpl;
    }
    return nullptr;
}
inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && getenv(name))
        return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char *name) { return _putenv_s(name, ""); }
inline int chdir(const char *dir) { return _chdir(dir); }
inline int mkdir(const char *dir, int) { return _mkdir(dir); }
inline int getpid() { return _getpid(); }
typedef int pid_t;
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#endif
