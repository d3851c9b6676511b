/*
 * plant.cpp - vegetables: the plant logic (seed, growing, ripe, carried,
 * flying), pulling and throwing, and the projectile tables loaded at match
 * start.
 *
 * A plant grows at its home spot: a seed for 3000-12500 ms (rand() picks
 * the step of 500), growing for 1400 ms, then ripe until a player pulls it.
 * Pulling decides the vegetable (rand() mod 4). Once the puller's busy
 * second is over the vegetable sits on top of the puller's hitbox until it
 * is thrown, eaten or its carrier dies. A thrown vegetable flies under
 * gravity (the physics moves it; a wall only stops its horizontal speed)
 * and turns back into a seed at home when it lands (vy 0) or hits a player.
 * Its rotation follows its position, not its speed: the angle of (x, y)
 * computed in single precision.
 *
 * The projectile pool is set up as the match starts and never filled by any
 * rule; a missing table leaves it without types (the tables are read in
 * projectiles.cpp).
 *
 * Runs on the host only, in the world step, before the plant is moved.
 */
#include "data.h"
#include "match.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const int32_t kPlantHealth = 5;
const double kPi = 3.14159265358979323846;

PlantData *data(const WorldObject *o) { return (PlantData *)o->priv; }

uint32_t seedTimer(void) { return (uint32_t)(rand() % 20) * 500u + world_clock.now() + 3000u; }

void update(GameWorld *w, WorldObject *o)
{
    PlantData *d = data(o);
    switch (d->state) {
    case PLANT_SEED:
        if (world_clock.now() >= d->timer) {
            d->state = PLANT_GROWING;
            d->timer = world_clock.now() + PLANT_GROW_MS;
            o->direction = 1;
        }
        break;
    case PLANT_GROWING:
        if (world_clock.now() >= d->timer) {
            d->state = PLANT_RIPE;
            d->timer = 0;
            o->direction = 2;
        }
        break;
    case PLANT_CARRIED: {
        const WorldObject *c = d->carrier;
        if (!c || c->player < 0 || c->player > 3 || world_clock.now() < w->slots[c->player].busy_until)
            break; /* still being pulled out of the ground */
        o->direction = d->kind + 3;
        plant_carried_at(c, o, &o->x, &o->y);
        break;
    }
    case PLANT_FLYING:
        o->angle = plant_flight_angle(o->x, o->y);
        if (o->vy == 0)
            plant_reset(o);
        break;
    default:
        break;
    }
}

} // namespace

void plant_logic(GameWorld *w, WorldObject *o, int32_t mode)
{
    switch (mode) {
    case OBJ_INIT: {
        o->health = kPlantHealth;
        o->max_health = kPlantHealth;
        PlantData *d = (PlantData *)calloc(1, sizeof(PlantData));
        o->priv = d;
        if (d) {
            d->timer = seedTimer();
            d->state = PLANT_SEED;
            d->home_x = o->x;
            d->home_y = o->y;
        } else {
            o->health = 0; /* a plant without its record cannot grow */
        }
        o->direction = 0;
        o->angle = 0;
        break;
    }
    case OBJ_UPDATE:
        if (data(o))
            update(w, o);
        break;
    default:
        break;
    }
}

bool plant_pull(WorldObject *plant, WorldObject *player)
{
    PlantData *d = data(plant);
    if (!d || d->state != PLANT_RIPE)
        return false;
    d->carrier = player;
    d->state = PLANT_CARRIED;
    d->kind = rand() % 4;
    return true;
}

void plant_carried_at(const WorldObject *carrier, const WorldObject *plant, int32_t *x, int32_t *y)
{
    int32_t cx = 0, cy = 0, cw = 0, ch = 0, px = 0, py = 0, pw = 0, ph = 0;
    tv_sprite_hitbox(carrier->sprite, &cx, &cy, &cw, &ch);
    tv_sprite_hitbox(plant->sprite, &px, &py, &pw, &ph);
    *x = carrier->x + (cx + cw / 2 - pw / 2) * 1000;
    *y = carrier->y + (cy - (py + ph)) * 1000;
}

void plant_throw(WorldObject *plant, int32_t facing)
{
    PlantData *d = data(plant);
    plant->gravity = 1;
    plant->vx = facing == 1 ? PLANT_THROW_SPEED : -PLANT_THROW_SPEED;
    plant->vy = -1;
    if (d)
        d->state = PLANT_FLYING;
}

bool plant_is_threat(const WorldObject *plant, const WorldObject *player)
{
    const PlantData *d = data(plant);
    return d && d->state == PLANT_FLYING && d->carrier != player;
}

void plant_reset(WorldObject *plant)
{
    PlantData *d = data(plant);
    if (!d)
        return;
    d->state = PLANT_SEED;
    plant->direction = 0;
    d->timer = seedTimer();
    plant->x = d->home_x;
    plant->y = d->home_y;
    plant->gravity = 0;
    plant->vx = 0;
    plant->vy = 0;
    plant->angle = 0;
}

int32_t plant_kind(const WorldObject *plant)
{
    const PlantData *d = data(plant);
    return d ? d->kind : -1;
}

int32_t plant_flight_angle(int32_t x, int32_t y)
{
    const float fx = (float)x, fy = (float)y;
    float t;
    if (fy != 0.0f)
        t = fx / fy;
    else
        t = fx < 0.0f ? -INFINITY : INFINITY;
    float theta = (float)atan((double)t);
    if (fy < 0.0f)
        theta = (float)((double)theta + kPi);
    else if (theta < 0.0f)
        theta = (float)((double)theta + 2.0 * kPi);
    float a = theta * 1800.0f;
    return (int32_t)((double)a / kPi);
}

void projectiles_setup(ProjectilePool *pool)
{
    memset(pool->items, 0, sizeof pool->items);
    memset(pool->results, 0, sizeof pool->results);
    pool->types = nullptr;
    pool->type_count = 0;
    pool->damage = nullptr;

    if (char *path = game_path(DATA_BULLETS_LIST)) {
        File *f = tv_file_open(path, "rb");
        free(path);
        pool->types = f ? (ProjectileType *)calloc(PROJECTILE_MAX, sizeof(ProjectileType)) : nullptr;
        if (pool->types)
            pool->type_count = projectile_types_read(f, pool->types, PROJECTILE_MAX);
        tv_file_close(f);
    }
    const int32_t n = pool->type_count;
    if (n > 0) {
        pool->damage = (int32_t *)calloc((size_t)n * (size_t)n, sizeof(int32_t));
        char *path = game_path(DATA_BULLETS_DAMAGE);
        File *f = path ? tv_file_open(path, "rb") : nullptr;
        free(path);
        if (f && pool->damage)
            projectile_damage_read(f, pool->damage, n);
        tv_file_close(f);
    }
    if (char *path = game_path(DATA_BULLETS_IMAGE)) {
        pool->sheet = tv_render_tilesheet_load(path, 32, 32, TV_TEX_RGBA5551);
        free(path);
    }
    pool->tiles = tv_render_tile_new(PROJECTILE_MAX, pool->sheet);
    pool->boxes = tv_bbox_new(PROJECTILE_MAX);
}
