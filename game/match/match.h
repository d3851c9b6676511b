/*
 * match.h - what the sources of the match share among themselves (and with
 * their tests): the clock the world reads, the step, the physics, the two
 * object logics, the vegetable operations and the health rules.
 *
 * Everything here runs on the main thread. Only the hosting machine runs
 * the logics and the physics; every machine runs the rest of the step.
 */
#ifndef RB_MATCH_H
#define RB_MATCH_H

#include "session.h"
#include "world.h"

/* The two clocks the world reads: the last frame's duration (ms) and the
 * time of day (ms). The game uses the engine's; tests put fixed ones here. */
struct WorldClock {
    uint32_t (*frame_time)(void);
    uint32_t (*now)(void);
};
extern WorldClock world_clock;

/* ------------------------------------------------------------ the world (world.cpp) */

/* match_start with another map file (relative to the executable's directory). */
void match_start_map(const char *map_path);
/* One world step: logics and physics (host), sprites and boxes (all), the win test (host). */
void world_step(GameWorld *w);
/* Points the camera at the own object (or the one match_view names), kept inside layer 0. */
void camera_follow(GameWorld *w);
/* Draws the map layers with their objects, then the health bars. */
void world_draw(GameWorld *w);
/* A fresh object array of n objects and a box set with index keys; 0, or -1 (no objects). */
int32_t world_objects_alloc(GameWorld *w, int32_t n);
/* Sets object i up as a match starts it: position (1/1000 px), layer, speeds,
 * its box (key i), then the logic's OBJ_INIT. Call in index order. */
void world_object_begin(GameWorld *w, int32_t i, Sprite *sprite, ObjectLogic logic, int32_t player, int32_t x,
                        int32_t y, int32_t layer);
/* Where map object i starts a match (1/1000 px): its place on the map in tiles of layer 0. */
void world_object_start(const GameWorld *w, int32_t i, int32_t *x, int32_t *y);
/* The logic registered under an "ai" value: "player", "plant", otherwise none. */
ObjectLogic object_logic_find(const char *ai);
/* The object of a box key, or null when the key is not an object. */
WorldObject *world_object_at(GameWorld *w, int32_t key);
/* The message shown when the map or a sprite could not be loaded (null while there is none). */
struct UiPaneList *match_failure_panes(void);
/* Host gameplay sound: handed to the session, which plays it everywhere. */
void world_sound_send(int32_t n);
/* The sprite's hitbox in pixels, at the object's position (x, y) and size (w, h). */
void object_hitbox(const WorldObject *o, int32_t *x, int32_t *y, int32_t *w, int32_t *h);

/* ------------------------------------------------------------ physics (physics.cpp) */

/* The one movement rule of the match, for world objects and for whatever
 * predicts them (the computers' navigation and flight predictions): a
 * hitbox (x, y, w, h within the sprite) at a position (1/1000 px, the
 * sprite's top-left) with a speed (px/s) and gravity (0, 1, 2), moved over
 * one frame of frame_ms through the tiles of a layer (null: no layer, it
 * cannot move). Reads nothing but its arguments. */
struct BodyBox {
    int32_t x, y, w, h;
};
struct BodyState {
    int32_t x, y, vx, vy, gravity;
};
void body_move(const WorldLayer *layer, const BodyBox &box, uint32_t frame_ms, BodyState &b);
/* 1 when both tiles just outside the lower corners of the hitbox at (x, y) carry TILE_BLOCK_DOWN (1 without a layer). */
int32_t body_standing(const WorldLayer *layer, const BodyBox &box, int32_t x, int32_t y);
/* The layer an object moves in, or null when the map has no such layer or it is empty. */
const WorldLayer *world_layer_of(const GameWorld *w, const WorldObject *o);
/* Moves an object by its speed over one frame (the world clock's frame time): body_move. */
void move_object(GameWorld *w, WorldObject *o);
/* The same over a frame of dt ms (the world's frame time is not read). */
void move_object_dt(const GameWorld *w, WorldObject *o, uint32_t dt);
/* 1 when both tiles just outside the lower corners of its hitbox carry TILE_BLOCK_DOWN. */
int32_t object_standing(const GameWorld *w, const WorldObject *o);

/* ------------------------------------------------------------ players (player.cpp) */

void player_logic(GameWorld *w, WorldObject *o, int32_t mode);
/* Sprite direction of a player (0-9) from its slot and speed. */
int32_t player_direction(const GameWorld *w, const WorldObject *o);
/* Sprite direction from what it shows: pulling, facing (0 left), walking, holding. */
int32_t player_pose(bool busy, int32_t facing, bool walking, bool holding);
/* What the held buttons do to a player that is not busy: walk (left wins),
 * stand, and jump when asked and resting (vy 0). Sets the speeds and facing. */
void player_steer(WorldObject *o, PlayerSlot *s, bool left, bool right, bool jump);

/* ------------------------------------------------------------ vegetables (plant.cpp) */

/* Private record of a plant object. */
struct PlantData {
    int32_t home_x, home_y; /* 1/1000 px: where every new seed starts */
    int32_t state;          /* PLANT_* */
    uint32_t timer;         /* ms: end of the seed or growing state */
    int32_t kind;           /* 0-3, chosen when pulled */
    WorldObject *carrier;   /* the player who pulled it (also the thrower) */
};
enum PlantState : int32_t { PLANT_SEED = 0, PLANT_GROWING = 1, PLANT_RIPE = 2, PLANT_CARRIED = 3, PLANT_FLYING = 4 };

#define PLANT_GROW_MS 1400u
#define PLAYER_BUSY_MS 1000u

/* How fast things move: a walking player, a jump as it starts (px/s), gravity
 * (px/s^2; double for objects with gravity 2) and the fastest fall (px/s). */
#define PLAYER_WALK_SPEED 400
#define PLAYER_JUMP_SPEED 600
#define WORLD_GRAVITY 1000
#define WORLD_MAX_FALL 4000
/* A thrown vegetable's speed sideways as its flight starts (px/s). */
#define PLANT_THROW_SPEED 600

void plant_logic(GameWorld *w, WorldObject *o, int32_t mode);
/* A ripe plant becomes carried by the player with a random kind; false otherwise. */
bool plant_pull(WorldObject *plant, WorldObject *player);
/* Where a carried vegetable is held (1/1000 px): centred on top of its carrier's hitbox. */
void plant_carried_at(const WorldObject *carrier, const WorldObject *plant, int32_t *x, int32_t *y);
/* Starts the flight of a carried vegetable to the right (facing 1) or left (0). */
void plant_throw(WorldObject *plant, int32_t facing);
/* True when the plant is flying and was not thrown by this player. */
bool plant_is_threat(const WorldObject *plant, const WorldObject *player);
/* A new seed at home, with a new growth timer. */
void plant_reset(WorldObject *plant);
int32_t plant_kind(const WorldObject *plant);
/* Rotation (tenths of a degree) of a flying vegetable at (x, y) thousandths of a pixel. */
int32_t plant_flight_angle(int32_t x, int32_t y);
/* Loads the projectile tables and sets up the empty pool. */
void projectiles_setup(ProjectilePool *pool);
/* Reads the projectile types, one line of seven integers each, until the end
 * of the file or an empty line; at most max. Their number. */
int32_t projectile_types_read(File *f, ProjectileType *out, int32_t max);
/* Reads n lines of n integers: row i of the damage table damage[i * n + type]. */
void projectile_damage_read(File *f, int32_t *damage, int32_t n);

/* ------------------------------------------------------------ health (health.cpp) */

/* The player eats the vegetable it holds: the vegetable is reset, 40 health back. */
void player_eat(GameWorld *w, WorldObject *player, WorldObject *vegetable);
/* A flying vegetable hits the player: 100 (own favourite) or 70 off, never below 0. */
void player_hit(GameWorld *w, WorldObject *player, WorldObject *vegetable);
/* Host: sends the game over for a winner (-1 or any number outside 0-3: no-one). */
void game_over_send(int32_t winner);
/* The winner line: "<name> (<character>) has won!". */
void game_over_line(int32_t winner, const char *name, char *out, size_t size);
void healthbars_setup(GameWorld *w);
void healthbars_draw(GameWorld *w);
/* Width of the full part of a health bar of 128 pixels. */
int32_t healthbar_fill(int32_t health, int32_t max_health);

#endif
