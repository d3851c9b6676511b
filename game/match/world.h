/*
 * world.h - the records of a match: the world, its objects, the players'
 * slots, and the functions other parts of the game call into the match.
 *
 * Positions are thousandths of a pixel, speeds pixels per second, times
 * milliseconds of tv_time_get. Only the hosting machine simulates; the
 * others copy the host's state messages into their objects and draw.
 * Everything here belongs to the main thread, except what the session
 * interface (session.h) says about input flags and the snapshot.
 */
#ifndef RB_WORLD_H
#define RB_WORLD_H

#include <stdint.h>

#include "torvid.h"

/* Modes an object logic is called with. */
enum ObjMode : int32_t { OBJ_INIT = 0, OBJ_UPDATE = 1, OBJ_REMOVE = 3 };

/* Collision bits in a tile value (the low bits are the picture). */
#define TILE_BLOCK_UP 0x10000u
#define TILE_BLOCK_RIGHT 0x20000u
#define TILE_BLOCK_DOWN 0x40000u
#define TILE_BLOCK_LEFT 0x80000u

/* Sound numbers: 0-3 the win sounds of players 0-3, then pull, hit, eat. */
enum GameSound : int32_t { SOUND_UPROOT = 4, SOUND_HIT = 5, SOUND_CRUNCH = 6, SOUND_COUNT = 7 };

struct GameWorld;
struct WorldObject;
typedef void (*ObjectLogic)(GameWorld *world, WorldObject *object, int32_t mode);

struct WorldObject {
    int32_t index;  /* position in the array = map object number = box key */
    Sprite *sprite;
    int32_t x, y;   /* top-left of the sprite, 1/1000 px */
    int32_t layer;  /* map layer it lives and collides in */
    int32_t direction;
    int32_t vx, vy; /* px/s, positive y is down */
    int32_t gravity; /* 0 none, 1 normal, 2 double */
    int32_t health, max_health; /* health 0: dead, neither simulated nor drawn */
    int32_t angle;  /* tenths of a degree */
    ObjectLogic logic;
    void *priv;     /* the logic's own record */
    int32_t player; /* "player_id" minus 1 (atoi): 0-3 for players, -1 without the property */
};

struct PlayerSlot {
    int32_t facing;      /* 0 left, 1 right */
    uint32_t busy_until; /* ms */
    WorldObject *held;
    /* Host: the number of the input the last step used: what the player's
     * machine needs to line its prediction up with the step. */
    uint32_t input_seq;
};

/* The projectile pool set up at match start (no rule of the game fills it). */
#define PROJECTILE_MAX 1024
struct Projectile {
    int32_t x, y;   /* 1/1000 px */
    int32_t vx, vy; /* px/s */
    int32_t owner;  /* object index */
    int32_t type;
    int32_t life;   /* ms left */
};
struct ProjectileType {
    int32_t sx, sy, w, h; /* source rectangle in the image; w, h also the box size */
    int32_t vx, vy;       /* px/s */
    int32_t life;         /* ms */
};
struct ProjectilePool {
    Projectile items[PROJECTILE_MAX];
    ProjectileType *types; /* type_count entries */
    int32_t type_count;
    int32_t *damage;       /* type_count x type_count */
    Tilesheet *sheet;
    TileBuffer *tiles;
    BBoxSet *boxes;
    int32_t results[PROJECTILE_MAX];
};

/* What the physics reads of one map layer: its tile size and tile values.
 * Filled from the map at match start; the values belong to the map. */
struct WorldLayer {
    int32_t tile_w, tile_h;  /* px */
    int32_t width, height;   /* tiles */
    const uint32_t *tiles;   /* width x height values, row by row from the top */
};

struct GameWorld {
    int32_t own_player; /* 0-3, from the start message */
    uint8_t is_host;
    WorldObject *objects;
    int32_t object_count;
    BBoxSet *boxes;     /* one box per object, key = object index */
    Map *map;
    ProjectilePool projectiles;
    Tilesheet *healthbar_sheet;
    TileBuffer *healthbars[4];
    int32_t shown_health[4];
    PlayerSlot slots[4];
    Sound *sounds[SOUND_COUNT];
    int32_t camera_x, camera_y; /* px */
    int32_t own_object;         /* -1 when no object is the local player's */
    WorldLayer *layers;         /* one per map layer, layer_count of them */
    int32_t layer_count;
};

/* The one world, allocated at start-up. */
extern GameWorld *game_world;

/* Character names of players 0-3 ("Vorp", "Zindle", "Grottle", "Drubnik"). */
extern const char *const character_names[4];

/* What the game shows over a match and which keys the match acts on; the
 * game's view fills these at start-up. Empty slots: the camera on the own
 * object, nothing drawn over the world, the keys as they are. */
struct MatchView {
    /* The object the camera follows this frame (-1: it stays where it is). */
    int32_t (*camera_object)(const GameWorld *w);
    /* Drawn over the world and its health bars, every frame. */
    void (*overlay)(GameWorld *w);
    /* The keys held now, as the match should see them (it moves the own
     * player by left, right, jump and action and leaves on Escape). */
    KeyState (*keys)(const GameWorld *w, KeyState held);
    /* A match has just been set up (its objects are new). */
    void (*start)(GameWorld *w);
};
extern MatchView match_view;

/* What the match tells the game around it (its screens, the computers).
 * Set once at start-up; an empty slot does nothing. The match itself never
 * calls the screens or the state machine: it reports through these. */
struct MatchHooks {
    /* A map or sprite file could not be loaded: text is "Unable to load FILE"
     * (the match stays empty until the next start). */
    void (*failed)(const char *text);
    /* The game over arrived: winner 0-3 or -1, and the line that names the winner. */
    void (*over)(int32_t winner, const char *line);
    /* Escape was pressed in a match. */
    void (*leave)(void);
    /* A match was set up: the map is loaded and its objects placed. */
    void (*started)(GameWorld *world);
    /* Every frame of a match, right before the world step. */
    void (*before_step)(GameWorld *world);
};
extern MatchHooks match_hooks;

/* Start-up: allocates game_world. */
void match_setup(void);
/* True when the last match start failed (see MatchHooks::failed). */
bool match_failed(void);
/* Starts a match on the map (entry action of STATE_GAME). */
void match_start(void);
/* The map match_start loads (null: the back yard, DATA_MAP); the map
 * module points it at the map the host chose. */
extern const char *(*match_map_path)(void);
/* Render handler of STATE_GAME: one frame of a match. */
void match_frame(void);
/* Plays sound n (0-6) on this machine; other numbers are ignored. */
void world_sound_play(int32_t n);
/* The game over on this machine: plays the winner's sound and reports the
 * winner line through MatchHooks::over (winner -1: no-one). */
void game_over_show(int32_t winner, const char *name);

#endif
