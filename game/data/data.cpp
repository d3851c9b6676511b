/* data.cpp - the list of data files the game reads, and where the ones
 * beside the executable are. */
#include "data.h"

#include "torvid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *const data_character_sprites[4] = {"res/player.spr", "res/player2.spr", "res/player3.spr",
                                               "res/player4.spr"};

const char *const data_character_sheets[4] = {"res/vorp.png", "res/zindle.png", "res/grottle.png", "res/drubnik.png"};

const char *const data_win_sounds[4] = {"res/sfx/vorp_win.ogg", "res/sfx/zindle_win.ogg",
                                        "res/sfx/grottle_win.ogg", "res/sfx/drubnik_win.ogg"};

const DataFile data_files[] = {
    {DATA_FONT, DATA_EXEC_DIR, "TrueType font of every screen (36 and 16 px)"},
    {DATA_ICON, DATA_EXEC_DIR, "the window's icon, 32 x 32"},
    {"res/player.spr", DATA_WORKDIR, "Vorp on the characters screen"},
    {"res/player2.spr", DATA_WORKDIR, "Zindle on the characters screen"},
    {"res/player3.spr", DATA_WORKDIR, "Grottle on the characters screen"},
    {"res/player4.spr", DATA_WORKDIR, "Drubnik on the characters screen"},
    {"res/vorp.png", DATA_WORKDIR, "Vorp's sheet (his picture on the players screen)"},
    {"res/zindle.png", DATA_WORKDIR, "Zindle's sheet (his picture on the players screen)"},
    {"res/grottle.png", DATA_WORKDIR, "Grottle's sheet (his picture on the players screen)"},
    {"res/drubnik.png", DATA_WORKDIR, "Drubnik's sheet (his picture on the players screen)"},
    {DATA_MAP, DATA_EXEC_DIR, "the match's map"},
    {DATA_HEALTHBARS, DATA_WORKDIR, "health bars, 256 x 64"},
    {DATA_BULLETS_LIST, DATA_EXEC_DIR, "projectile list"},
    {DATA_BULLETS_DAMAGE, DATA_EXEC_DIR, "projectile damage table"},
    {DATA_BULLETS_IMAGE, DATA_EXEC_DIR, "projectile image"},
    {"res/sfx/vorp_win.ogg", DATA_WORKDIR, "player 1 wins"},
    {"res/sfx/zindle_win.ogg", DATA_WORKDIR, "player 2 wins"},
    {"res/sfx/grottle_win.ogg", DATA_WORKDIR, "player 3 wins"},
    {"res/sfx/drubnik_win.ogg", DATA_WORKDIR, "player 4 wins"},
    {DATA_SFX_UPROOT, DATA_WORKDIR, "a plant is pulled"},
    {DATA_SFX_HIT, DATA_WORKDIR, "a vegetable hits"},
    {DATA_SFX_CRUNCH, DATA_WORKDIR, "a vegetable is eaten"},
    {nullptr, DATA_WORKDIR, nullptr},
};

char *game_path(const char *relative)
{
    char *exe = tv_fs_exec_path();
    if (!exe)
        return nullptr;
    /* The last directory separator: "/", and "\\" too on Windows. */
    char *slash = strrchr(exe, '/');
#ifdef _WIN32
    if (char *back = strrchr(exe, '\\'))
        slash = back > slash ? back : slash;
#endif
    const char *dir = ".";
    if (slash == exe)
        dir = "/";
    else if (slash) {
        *slash = 0;
        dir = exe;
    }
    size_t n = strlen(dir) + 1 + strlen(relative ? relative : "") + 1;
    char *out = (char *)malloc(n);
    if (out)
        snprintf(out, n, "%s/%s", dir, relative ? relative : "");
    free(exe);
    return out;
}
