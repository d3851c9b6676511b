/*
 * world.cpp - a match: setting the world up from the map, the world step,
 * the camera and one frame of the match state.
 *
 * Every map object becomes a WorldObject with a sprite, a box in the box
 * set (key = object index) and the logic its "ai" names. Only the host runs
 * logics and physics; every machine moves the sprites and boxes to the
 * objects' positions, so a client draws what the host's state messages put
 * there. At the end of a host step fewer than two living players end the
 * match; a player counts as alive in the step it dies in, so the test sees
 * a death one step later.
 *
 * The world reads the map's layers through WorldLayer views (tile size and
 * values), built once when the match starts; drawing uses the map itself.
 * A map or sprite file that cannot be loaded leaves the match empty and
 * is reported through the match hooks (the game shows a message naming the
 * file). Escape, the start of a match and the moment before each step are
 * reported there too; the match knows nothing of screens or computers.
 *
 * Needs: the engine (maps, sprites, boxes, sound), the data set's file
 * names, and the session slots (session.h).
 */
#include "data.h"
#include "match.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

GameWorld *game_world;
WorldClock world_clock = {tv_last_frame_time, tv_time_get};
SessionOps session_ops;
MatchHooks match_hooks;
PlayerInput player_input[4];
MatchView match_view;

namespace {

const uint8_t kSkyR = 136, kSkyG = 242, kSkyB = 255;
const int32_t kLoudVolume = 100, kQuietVolume = 50;
/* The game's buttons in the engine's key state: arrows, [a], [s], Escape. */
const KeyState kKeyLeft = TV_KEY_LEFT, kKeyRight = TV_KEY_RIGHT, kKeyJump = TV_KEY_BUTTON(10),
               kKeyAction = TV_KEY_BUTTON(4), kKeyEscape = TV_KEY_BUTTON(9);

/* The file of sound n: the win sounds of players 0-3, then pull, hit, eat. */
const char *soundFile(int32_t n)
{
    if (n < 4)
        return data_win_sounds[n];
    return n == SOUND_UPROOT ? DATA_SFX_UPROOT : n == SOUND_HIT ? DATA_SFX_HIT : DATA_SFX_CRUNCH;
}

/* ------------------------------------------------------------ what the world reads of a map */

int32_t mapLayerCount(const Map *m) { return m ? (int32_t)m->layer_count : 0; }
const MapLayer *mapLayer(const Map *m, int32_t i) { return &m->layers[i]; }
int32_t mapObjectCount(const Map *m) { return m ? (int32_t)m->object_count : 0; }
const MapObject *mapObject(const Map *m, int32_t i) { return &m->objects[i]; }

WorldLayer layerView(const MapLayer *l)
{
    WorldLayer v{};
    v.tile_w = l->tile_width;
    v.tile_h = l->tile_height;
    if (l->tilemap) {
        v.width = l->tilemap->width;
        v.height = l->tilemap->height;
        v.tiles = l->tilemap->data;
    }
    return v;
}

/* ------------------------------------------------------------ a match that cannot start */

bool g_failed;

void fail(const char *file)
{
    char text[512];
    snprintf(text, sizeof text, "Unable to load %s", file ? file : "?");
    fprintf(stderr, "%s\n", text);
    g_failed = true;
    if (match_hooks.failed)
        match_hooks.failed(text);
}

/* ------------------------------------------------------------ object logics by "ai" */

struct LogicName {
    const char *ai;
    ObjectLogic logic;
};
const LogicName kLogics[] = {{"player", player_logic}, {"plant", plant_logic}};

} // namespace

bool match_failed(void) { return g_failed; }

ObjectLogic object_logic_find(const char *ai)
{
    for (const LogicName &l : kLogics)
        if (ai && strcmp(ai, l.ai) == 0)
            return l.logic;
    return nullptr;
}

WorldObject *world_object_at(GameWorld *w, int32_t key)
{
    if (!w->objects || key < 0 || key >= w->object_count)
        return nullptr;
    return &w->objects[key];
}

void world_sound_send(int32_t n)
{
    if (session_ops.sound_send)
        session_ops.sound_send(n);
}

void world_sound_play(int32_t n)
{
    if (!game_world || n < 0 || n >= SOUND_COUNT)
        return;
    int32_t v = n > SOUND_UPROOT ? kQuietVolume : kLoudVolume;
    tv_sound_play(game_world->sounds[n], -1, v, v, 0);
}

void match_setup(void)
{
    if (!game_world)
        game_world = (GameWorld *)calloc(1, sizeof(GameWorld));
    if (game_world)
        game_world->own_object = -1;
}

int32_t world_objects_alloc(GameWorld *w, int32_t n)
{
    w->objects = nullptr;
    w->object_count = 0;
    w->boxes = tv_bbox_new(n > 0 ? (uint32_t)n : 0u);
    tv_bbox_set_indexkey(w->boxes);
    if (n <= 0)
        return 0;
    w->objects = (WorldObject *)calloc((size_t)n, sizeof(WorldObject));
    if (!w->objects)
        return -1;
    w->object_count = n;
    return 0;
}

void world_object_begin(GameWorld *w, int32_t i, Sprite *sprite, ObjectLogic logic, int32_t player, int32_t x,
                        int32_t y, int32_t layer)
{
    WorldObject &o = w->objects[i];
    memset(&o, 0, sizeof o);
    tv_sprite_direction_set(sprite, 0);
    o.index = i;
    o.sprite = sprite;
    o.logic = logic;
    o.player = player;
    o.x = x;
    o.y = y;
    o.layer = layer;
    o.vy = 1;
    int32_t bx, by, bw, bh;
    object_hitbox(&o, &bx, &by, &bw, &bh);
    tv_bbox_add(w->boxes, bx, by, bw, bh);
    /* No logic sets the health of an object without one: it stays out of the world. */
    if (logic)
        logic(w, &o, OBJ_INIT);
}

void world_object_start(const GameWorld *w, int32_t i, int32_t *x, int32_t *y)
{
    const MapObject *mo = mapObject(w->map, i);
    const int32_t tw = w->layer_count > 0 ? w->layers[0].tile_w : 0;
    const int32_t th = w->layer_count > 0 ? w->layers[0].tile_h : 0;
    *x = (int32_t)((int64_t)tw * mo->x * 1000);
    *y = (int32_t)((int64_t)th * mo->y * 1000);
}

/* What the last match set up, released before the next one starts in the
 * same process, so round after round takes no more memory. The sounds and
 * the health bars are kept and used again. */
void worldRelease(GameWorld *w)
{
    for (int32_t i = 0; i < w->object_count; i++) {
        tv_sprite_free(w->objects[i].sprite);
        free(w->objects[i].priv);
    }
    free(w->objects);
    w->objects = nullptr;
    w->object_count = 0;
    w->boxes = tv_bbox_free(w->boxes);
    free(w->layers);
    w->layers = nullptr;
    w->layer_count = 0;
    tv_map_unload(w->map);
    w->map = nullptr;
    ProjectilePool &pool = w->projectiles;
    free(pool.types);
    free(pool.damage);
    pool.types = nullptr;
    pool.damage = nullptr;
    pool.type_count = 0;
    pool.tiles = tv_render_tile_free(pool.tiles);
    tv_render_tilesheet_free(pool.sheet); /* the cache keeps it while others hold it */
    pool.sheet = nullptr;
    pool.boxes = tv_bbox_free(pool.boxes);
}

const char *(*match_map_path)(void) = nullptr;

void match_start(void) { match_start_map(match_map_path ? match_map_path() : DATA_MAP); }

void match_start_map(const char *map_path)
{
    GameWorld *w = game_world;
    if (!w)
        return;
    g_failed = false;
    worldRelease(w);
    char *path = game_path(map_path);
    w->map = path ? tv_map_load(path) : nullptr;
    free(path);
    if (!w->map) /* a per-user or received map: the engine's search finds it */
        w->map = tv_map_load(map_path);
    w->own_object = -1;
    w->camera_x = w->camera_y = 0;
    w->objects = nullptr;
    w->object_count = 0;
    w->layers = nullptr;
    w->layer_count = 0;
    if (!w->map) {
        fail(map_path);
        return;
    }
    projectiles_setup(&w->projectiles);

    const int32_t layers = mapLayerCount(w->map);
    w->layers = (WorldLayer *)calloc(layers > 0 ? (size_t)layers : 1u, sizeof(WorldLayer));
    if (w->layers) {
        w->layer_count = layers;
        for (int32_t i = 0; i < layers; i++)
            w->layers[i] = layerView(mapLayer(w->map, i));
    }

    const int32_t n = mapObjectCount(w->map);
    world_objects_alloc(w, n);
    for (int32_t i = 0; i < w->object_count; i++) {
        const char *file = tv_map_prop(mapObject(w->map, i)->properties, "sprite");
        char *full = game_path(file);
        Sprite *s = full ? tv_sprite_load(full, 0, TV_TEX_RGBA5551) : nullptr;
        free(full);
        if (!s) /* one that comes with a per-user or received map */
            s = tv_sprite_load(file, 0, TV_TEX_RGBA5551);
        if (!s) {
            w->object_count = 0;
            fail(file);
            return;
        }
        tv_sprite_animate_start(s);
        w->objects[i].sprite = s;
    }
    for (int32_t i = 0; i < w->object_count; i++) {
        const MapObject *mo = mapObject(w->map, i);
        ObjectLogic logic = object_logic_find(tv_map_prop(mo->properties, "ai"));
        int32_t player = atoi(tv_map_prop(mo->properties, "player_id")) - 1;
        int32_t x, y;
        world_object_start(w, i, &x, &y);
        world_object_begin(w, i, w->objects[i].sprite, logic, player, x, y, mo->layer);
    }

    world_step(w);

    healthbars_setup(w);
    for (int32_t i = 0; i < SOUND_COUNT; i++)
        if (!w->sounds[i])
            w->sounds[i] = tv_sound_streamed_load(soundFile(i), 0, 1);

    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].player == w->own_player && w->own_player >= 0) {
            w->own_object = i;
            break;
        }
    if (match_hooks.started)
        match_hooks.started(w);
    if (match_view.start)
        match_view.start(w);
}

void world_step(GameWorld *w)
{
    int32_t alive = 0, last = -1;
    for (int32_t j = 0; j < w->object_count; j++) {
        WorldObject &o = w->objects[j];
        if (o.health == 0) {
            /* Objects dead from the start (absent players, plants without
             * their record) got a box like every object, so that box keys
             * stay object numbers; it goes now, as a dying object's does.
             * Deleting a box that is gone already changes nothing. */
            tv_bbox_delete(w->boxes, j);
            continue;
        }
        if (w->is_host) {
            if (o.player >= 0) {
                alive++;
                last = o.player;
            }
            if (o.logic)
                o.logic(w, &o, OBJ_UPDATE);
            move_object(w, &o);
        }
        if ((uint32_t)o.direction != tv_sprite_direction_get(o.sprite))
            tv_sprite_direction_set(o.sprite, (uint32_t)o.direction);
        tv_sprite_move(o.sprite, o.x / 1000, o.y / 1000);
        int32_t bx, by, bw, bh;
        object_hitbox(&o, &bx, &by, &bw, &bh);
        tv_sprite_rotate(o.sprite, o.angle);
        tv_bbox_move(w->boxes, j, bx, by);
        tv_bbox_resize(w->boxes, j, bw, bh);
        if (o.health < 1) {
            tv_bbox_delete(w->boxes, j);
            if (o.logic)
                o.logic(w, &o, OBJ_REMOVE);
        }
    }
    if (w->is_host && alive < 2) {
        fprintf(stderr, "win condition\n");
        game_over_send(last);
    }
}

void camera_follow(GameWorld *w)
{
    const int32_t target = match_view.camera_object ? match_view.camera_object(w) : w->own_object;
    if (target < 0 || target >= w->object_count)
        return;
    const WorldObject &o = w->objects[target];
    const TV_PLATFORM p = tv_platform_get();
    int32_t mw = 0, mh = 0;
    if (w->layer_count > 0) {
        mw = w->layers[0].width * w->layers[0].tile_w;
        mh = w->layers[0].height * w->layers[0].tile_h;
    }
    int32_t cx = o.x / 1000 - p.screen_w / 2;
    if ((uint32_t)mw < (uint32_t)(cx + p.screen_w))
        cx = mw - p.screen_w;
    int32_t cy = o.y / 1000 - p.screen_h / 2;
    if ((uint32_t)mh < (uint32_t)(cy + p.screen_h))
        cy = mh - p.screen_h;
    w->camera_x = cx > 0 ? cx : 0;
    w->camera_y = cy > 0 ? cy : 0;
}

void world_draw(GameWorld *w)
{
    const int32_t layers = mapLayerCount(w->map);
    for (int32_t i = 0; i < layers; i++) {
        const MapLayer *l = mapLayer(w->map, i);
        tv_render_offset(0, 0);
        tv_render_tint(255, 255, 255, 255);
        tv_render_tile_blit(l->tilesheet, 0, 0, 1);
        tv_tilemap_draw(l->tilemap);
        tv_render_offset(w->camera_x, w->camera_y);
        for (int32_t j = 0; j < w->object_count; j++) {
            const WorldObject &o = w->objects[j];
            if (o.layer == i && o.health != 0)
                tv_sprite_draw(o.sprite);
        }
    }
    healthbars_draw(w);
}

void match_frame(void)
{
    GameWorld *w = game_world;
    if (!w)
        return;
    if (g_failed) /* nothing to step or draw: the game shows why */
        return;
    tv_render_clearcolor_set(kSkyR, kSkyG, kSkyB);
    tv_render_tint(255, 255, 255, 255);
    if (session_ops.frame_begin)
        session_ops.frame_begin(w);
    if (match_hooks.before_step)
        match_hooks.before_step(w);
    world_step(w);
    if (w->is_host && session_ops.frame_done)
        session_ops.frame_done(w);
    camera_follow(w);
    tv_map_camera_move(w->map, w->camera_x, w->camera_y);
    world_draw(w);
    if (match_view.overlay)
        match_view.overlay(w);
    if (session_ops.overlay_draw)
        session_ops.overlay_draw(w);

    const KeyState k = match_view.keys ? match_view.keys(w, tv_keys_get()) : tv_keys_get();
    const uint8_t down[4] = {(uint8_t)(k & kKeyLeft ? 1 : 0), (uint8_t)(k & kKeyRight ? 1 : 0),
                             (uint8_t)(k & kKeyJump ? 1 : 0), (uint8_t)(k & kKeyAction ? 1 : 0)};
    if (k & kKeyEscape && match_hooks.leave)
        match_hooks.leave();
    if (session_ops.input_send)
        session_ops.input_send(down);
}
