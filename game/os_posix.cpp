/*
 * os_posix.cpp - the game's operating-system services on POSIX systems.
 *
 * The process is replaced with execv, never through a shell, so a player
 * name is only ever an argument. The signal handler stores a flag; the main
 * thread reads it once per frame and quits through the engine, since
 * tv_quit exits the process and must not run inside a handler.
 */
#ifndef _WIN32
#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

static volatile sig_atomic_t g_interrupted = 0;

static void onInterrupt(int) { g_interrupted = 1; }

int os_chdir(const char *dir) { return dir && chdir(dir) == 0 ? 0 : -1; }

char *os_dir_separator(char *path) { return strrchr(path, '/'); }

void os_reexec(const char *path, const char *arg)
{
    if (!path || !*path) {
        errno = ENOENT;
        return;
    }
    const char *slash = strrchr(path, '/');
    /* Nothing runs after a failed execv that could change errno. */
    char *argv[3] = {const_cast<char *>(slash ? slash + 1 : path), const_cast<char *>(arg), nullptr};
    execv(path, argv);
}

const char *os_error_text(void) { return strerror(errno); }

void os_interrupt_install(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

int os_interrupt_pending(void) { return g_interrupted != 0; }
/* A terminal's output is already the program's. */
void os_console_attach(void) {}
#endif
