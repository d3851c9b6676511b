/*
 * os.h - the game's few operating-system services: working directory,
 * re-executing itself, the interrupt signal, directory separators.
 */
#ifndef RB_OS_H
#define RB_OS_H

/* Makes dir the working directory; 0 or -1. */
int os_chdir(const char *dir);
/* The last directory separator in path ("/", and "\\" on Windows), or null. */
char *os_dir_separator(char *path);
/* Replaces the process by path with argv {basename(path), arg}; returns only on
 * failure (os_error_text tells why). */
void os_reexec(const char *path, const char *arg);
/* The system's text for why the last failed os_reexec failed (errno on Linux,
 * the thread's last error on Windows); static storage. */
const char *os_error_text(void);
/* Installs the SIGINT handler that only records the request. */
void os_interrupt_install(void);
/* Non-zero once SIGINT has arrived. */
int os_interrupt_pending(void);
/* Makes standard output reach the console the game was started from when it
 * has nowhere else to go (a Windows GUI program has no console of its own). */
void os_console_attach(void);

#endif
