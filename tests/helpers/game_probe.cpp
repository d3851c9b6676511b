/*
 * game_probe - the game's own start-up (game_main, as in rootbrawl-linux)
 * with a window onto it, for system tests.
 *
 * Linked with tv_loop wrapped: at the end of the first frame it prints what
 * start-up produced, one "key: value" line each (argv, argc, name and its
 * length, state, platform record, working directory, open descriptors),
 * then acts on the environment variable RB_PROBE:
 *   "restart"  set RB_PROBE=report and go back to the menus through
 *              restart_to_menu(player_name), so the re-executed process
 *              reports in turn ("restart failed" if it returns);
 *   "restart-unlinked"  the same after removing its own executable, so that
 *              re-executing fails ("restart failed" and the state if the
 *              game carries on);
 *   "report" (or unset)  quit through tv_quit;
 *   "state:N"  enter state N (screens that need a network to reach) and run on.
 * Any other value runs the game on, for tests that need it alive.
 */
#include "game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

/* Open file descriptors of this process (a restart must not pile them up). */
static int openDescriptors(void)
{
    DIR *d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    int n = 0;
    while (struct dirent *e = readdir(d))
        n += e->d_name[0] != '.';
    closedir(d);
    return n - 1; /* the directory's own descriptor */
}

static int g_argc;
static char **g_argv;

extern "C" void __real_tv_loop(void);

extern "C" void __wrap_tv_loop(void)
{
    static bool reported = false;
    __real_tv_loop();
    if (reported)
        return;
    reported = true;
    printf("argc: %d\n", g_argc);
    for (int i = 0; i < g_argc; i++)
        printf("argv%d: %s\n", i, g_argv[i]);
    printf("name: %s\n", player_name);
    printf("name_length: %zu\n", strlen(player_name));
    printf("state: %u\n", (unsigned)state_get());
    TV_PLATFORM p = tv_platform_get();
    printf("platform: 0x%x %d %d %d\n", (unsigned)p.flags, (int)p.screen_w, (int)p.screen_h, (int)p.fullscreen);
    char cwd[4096];
    printf("cwd: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    printf("fds: %d\n", openDescriptors());
    const char *mode = getenv("RB_PROBE");
    if (mode && (!strcmp(mode, "restart") || !strcmp(mode, "restart-unlinked"))) {
        if (!strcmp(mode, "restart-unlinked")) {
            char *exe = tv_fs_exec_path();
            if (exe)
                unlink(exe);
            free(exe);
        }
        setenv("RB_PROBE", "report", 1);
        printf("restarting\n");
        fflush(stdout);
        restart_to_menu(player_name);
        printf("restart failed\nstate after: %u\n", (unsigned)state_get());
        fflush(stdout);
        tv_quit();
    }
    fflush(stdout);
    if (!mode || !strcmp(mode, "report"))
        tv_quit();
    if (!strncmp(mode, "state:", 6))
        state_set((uint32_t)atoi(mode + 6));
}

int main(int argc, char **argv)
{
    g_argc = argc;
    g_argv = argv;
    return game_main(argc, argv);
}
