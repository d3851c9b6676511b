/*
 * cmdline.cpp - the two informational arguments, "--version" and "--help".
 * They are answered before the engine starts (no window, no sound device),
 * on both builds. Every other first argument is left to start-up: "-fs"
 * and the player name. So a player cannot be called "--version" or
 * "--help"; any other name, one starting with "-" included, still works.
 */
#include "game.h"
#include "os.h"

#include <cstdio>
#include <cstring>

#ifndef ROOTBRAWL_VERSION
#error "ROOTBRAWL_VERSION (the project's version) is set by the build"
#endif

/* The manual page's synopsis, and what each form does. */
static const char kUsage[] =
    "Usage: rootbrawl [-fs]\n"
    "       rootbrawl name\n"
    "       rootbrawl --version | --help\n"
    "Rootbrawl, a party game for up to four players on a local network.\n"
    "  -fs        open full screen (also taken as the player name)\n"
    "  name       start at the main menu with this player name\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

int cmdline_info(const char *arg)
{
    const bool version = strcmp(arg, "--version") == 0;
    if (!version && strcmp(arg, "--help") != 0)
        return 0;
    os_console_attach();
    if (version)
        fputs("Rootbrawl " ROOTBRAWL_VERSION "\n"
              "Copyright 2026 ostbitkrew\n"
              "Free software under the zlib licence; it comes with no warranty.\n",
              stdout);
    else
        fputs(kUsage, stdout);
    fflush(stdout);
    return 1;
}
