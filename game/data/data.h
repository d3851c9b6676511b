/*
 * data.h - every data file the game reads, in one place.
 *
 * Paths marked EXEC_DIR are opened through game_path (the executable's
 * directory); the others relative to the working directory, which start-up
 * sets to the executable's directory. All opens go through the engine's
 * file search, so an archive or the per-user directory can override them.
 */
#ifndef RB_DATA_H
#define RB_DATA_H

enum DataBase { DATA_WORKDIR = 0, DATA_EXEC_DIR = 1 };

struct DataFile {
    const char *path;
    DataBase base;
    const char *what;
};

#define DATA_FONT "res/font.ttf"
#define DATA_ICON "res/icon.png"
#define DATA_MAP "res/fjorp.tvmz"
/* The shipped maps besides the back yard: every .tvmz here. */
#define DATA_MAPS_DIR "res/maps"
#define DATA_HEALTHBARS "res/healthbars.png"
#define DATA_BULLETS_LIST "res/bullets.lst"
#define DATA_BULLETS_DAMAGE "res/bullets.dmg"
#define DATA_BULLETS_IMAGE "res/bullets.png"

/* Character sprites of the characters screen, players 1-4. */
extern const char *const data_character_sprites[4];
/* The characters' sheets (tiles of DATA_CHARACTER_TILE_W x _H, tile 0 standing,
 * facing right), players 1-4: the players screen shows a head-and-shoulders
 * part of tile 0. */
extern const char *const data_character_sheets[4];
#define DATA_CHARACTER_TILE_W 32
#define DATA_CHARACTER_TILE_H 48
/* Win sounds of players 0-3. */
extern const char *const data_win_sounds[4];
#define DATA_SFX_UPROOT "res/sfx/uproot.ogg"
#define DATA_SFX_HIT "res/sfx/hit.ogg"
#define DATA_SFX_CRUNCH "res/sfx/crunch.ogg"

/* The whole list (null-terminated), for checks and packaging. */
extern const DataFile data_files[];

/* New string "<executable's directory>/<relative>" (caller frees); null on failure. */
char *game_path(const char *relative);

#endif
