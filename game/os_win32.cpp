/*
 * os_win32.cpp - the game's operating-system services on Windows.
 *
 * Windows cannot replace a running process's image, so returning to the
 * menus starts the executable anew (CreateProcess, no shell, the standard
 * handles passed on) and ends this process through tv_quit (status 0): the
 * OpenGL context and the window go first, as on every other way out, since
 * a driver's threads may not survive a bare ExitProcess. The argument is
 * quoted by the rules the C runtime uses to split a command line, so a
 * player name with spaces, quotes or backslashes arrives as one argument.
 * Ctrl+C arrives on a thread of its own: the handler only stores a flag,
 * which the main thread reads once per frame.
 */
#ifdef _WIN32
#include "os.h"
#include "torvid.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static volatile LONG g_interrupted = 0;
/* Why the last os_reexec failed (the thread's last error, kept before anything can change it). */
static DWORD g_error = 0;

static BOOL WINAPI onConsoleEvent(DWORD kind)
{
    if (kind != CTRL_C_EVENT)
        return FALSE;
    InterlockedExchange(&g_interrupted, 1);
    return TRUE;
}

/* Appends arg as one argument of a command line. */
static void appendQuoted(std::string &line, const char *arg)
{
    line += '"';
    size_t slashes = 0;
    for (const char *p = arg; *p; p++) {
        if (*p == '\\') {
            slashes++;
            continue;
        }
        /* Backslashes before a quote are doubled, and the quote escaped. */
        line.append(*p == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        line += *p;
    }
    line.append(slashes * 2, '\\'); /* before the closing quote */
    line += '"';
}

int os_chdir(const char *dir) { return dir && SetCurrentDirectoryA(dir) ? 0 : -1; }

char *os_dir_separator(char *path)
{
    char *a = strrchr(path, '/'), *b = strrchr(path, '\\');
    return a > b ? a : b;
}

void os_reexec(const char *path, const char *arg)
{
    if (!path || !*path) {
        g_error = ERROR_FILE_NOT_FOUND;
        return;
    }
    const char *base = os_dir_separator(const_cast<char *>(path));
    base = base ? base + 1 : path;
    std::string line;
    appendQuoted(line, base);
    if (arg) {
        line += ' ';
        appendQuoted(line, arg);
    }
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(path, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        g_error = GetLastError();
        return;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    tv_quit();
}

const char *os_error_text(void)
{
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, g_error, 0, text,
                             sizeof text, nullptr);
    if (n == 0)
        snprintf(text, sizeof text, "system error %lu", (unsigned long)g_error);
    /* the system's texts end with a line break */
    for (size_t len = strlen(text); len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r' || text[len - 1] == ' ');)
        text[--len] = 0;
    return text;
}

void os_interrupt_install(void) { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

int os_interrupt_pending(void) { return g_interrupted != 0; }
void os_console_attach(void)
{
    /* Redirected output (a pipe, a file) is left as it is. */
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *f = nullptr;
        f = freopen("CONOUT$", "w", stdout);
        (void)f;
    }
}

#endif
