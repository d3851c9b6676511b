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
 * failure, with errno telling why. */
void os_reexec(const char *path, const char *arg);
/* Installs the SIGINT handler that only records the request. */
void os_interrupt_install(void);
/* Non-zero once SIGINT has arrived. */
int os_interrupt_pending(void);

#endif
