/*
 * startup_ref.c - the reference for bench_startup: the least an SDL 1.2 +
 * OpenGL program does to show a frame in the game's window (same caption,
 * 640 x 480, 16 bits per pixel), and the least a restart costs (re-executing
 * itself and doing it again).
 *
 * Reports to the descriptor named by BENCH_FD, one line each:
 *   "F <ns>"  when the first frame has been presented (after the swap)
 *   "R <ns>"  right before re-executing itself
 * with CLOCK_MONOTONIC nanoseconds. Run without "--again" it presents,
 * re-executes itself with "--again", presents again and exits.
 */
#define _POSIX_C_SOURCE 200809L
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static void report(char tag)
{
    const char *fd = getenv("BENCH_FD");
    struct timespec ts;
    char line[64];
    int n;
    if (!fd)
        return;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    n = snprintf(line, sizeof line, "%c %lld\n", tag, (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    if (write(atoi(fd), line, (size_t)n) != n)
        exit(3);
}

int main(int argc, char **argv)
{
    int again = argc > 1 && strcmp(argv[1], "--again") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        return 1;
    SDL_WM_SetCaption("Rootbrawl ~ //ostbitkrew", "Rootbrawl ~ //ostbitkrew");
    if (!SDL_SetVideoMode(640, 480, 16, SDL_OPENGL))
        return 1;
    /* Like the engine's first frame, nothing is drawn before the first
     * present (a first draw call would add the renderer's warm-up to the
     * reference only). */
    glViewport(0, 0, 640, 480);
    SDL_GL_SwapBuffers();
    report('F');
    if (!again) {
        char *args[] = {argv[0], "--again", NULL};
        report('R');
        execv("/proc/self/exe", args);
        return 2;
    }
    SDL_Quit();
    return 0;
}
