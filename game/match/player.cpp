/*
 * player.cpp - the player logic: what a dictator does with the buttons its
 * machine sent (eat, walk, jump, pull, throw), the hits it takes, and which
 * picture its sprite shows.
 *
 * Runs on the host only, for living players, before the physics moves them.
 * The buttons are the PlayerInput bytes of the player's number, written by
 * the session threads; jump and action are taken (read and cleared in one
 * atomic exchange) when acted on. For the second after a pull the player is
 * busy: it keeps its speed and cannot eat, jump, pull, throw or be hit.
 *
 * Box queries return box keys, which are object indexes; a key that is not
 * an object is skipped.
 */
#include "match.h"

namespace {

const int32_t kMaxHealth = 400;
const int32_t kPullResults = 6, kHitResults = 16;

bool validPlayer(int32_t p) { return p >= 0 && p <= 3; }

bool isPlant(const WorldObject *o) { return o && o->logic == plant_logic; }

/* Keys of the boxes overlapping the player's hitbox. */
int32_t overlapping(GameWorld *w, const WorldObject *o, int32_t *keys, int32_t max)
{
    int32_t x, y, hw, hh;
    object_hitbox(o, &x, &y, &hw, &hh);
    return tv_bbox_test(w->boxes, x, y, hw, hh, keys, max);
}

void update(GameWorld *w, WorldObject *o)
{
    const int32_t p = o->player;
    PlayerSlot &s = w->slots[p];
    PlayerInput &in = player_input[p];
    /* Which input this step uses (numbered ones from the queue). */
    player_input_take(&in, world_clock.frame_time());
    s.input_seq = in.seq.load();
    if (world_clock.now() >= s.busy_until) {
        if (s.held && plant_kind(s.held) == p) {
            player_eat(w, o, s.held);
            s.held = nullptr;
        }

        player_steer(o, &s, in.left.load() != 0, in.right.load() != 0, in.jump.exchange(0) != 0);

        if (!s.held) {
            if (in.action.exchange(0)) {
                int32_t keys[kPullResults];
                int32_t n = overlapping(w, o, keys, kPullResults);
                for (int32_t i = 0; i < n; i++) {
                    WorldObject *plant = world_object_at(w, keys[i]);
                    if (plant == o || !isPlant(plant) || !plant_pull(plant, o))
                        continue;
                    s.busy_until = world_clock.now() + PLAYER_BUSY_MS;
                    world_sound_send(SOUND_UPROOT);
                    s.held = plant;
                }
            }
        } else if (in.action.load()) {
            /* The flag stays set: the next step that is not busy tries a pull, which clears it. */
            plant_throw(s.held, s.facing);
            s.held = nullptr;
        }

        int32_t keys[kHitResults];
        int32_t n = overlapping(w, o, keys, kHitResults);
        for (int32_t i = 0; i < n; i++) {
            WorldObject *plant = world_object_at(w, keys[i]);
            if (!isPlant(plant) || !plant_is_threat(plant, o))
                continue;
            player_hit(w, o, plant);
            plant_reset(plant);
        }
    }
    o->direction = player_direction(w, o);
}

} // namespace


void player_steer(WorldObject *o, PlayerSlot *s, bool left, bool right, bool jump)
{
    if (left) {
        o->vx = -PLAYER_WALK_SPEED;
        s->facing = 0;
    } else if (right) {
        o->vx = PLAYER_WALK_SPEED;
        s->facing = 1;
    } else {
        o->vx = 0;
    }
    if (jump && o->vy == 0)
        o->vy = -PLAYER_JUMP_SPEED;
}

int32_t player_pose(bool busy, int32_t facing, bool walking, bool holding)
{
    if (busy)
        return facing == 0 ? 5 : 4;
    return (facing == 0 ? 1 : 0) + (walking ? 2 : 0) + (holding ? 6 : 0);
}

int32_t player_direction(const GameWorld *w, const WorldObject *o)
{
    if (!validPlayer(o->player))
        return 0;
    const PlayerSlot &s = w->slots[o->player];
    return player_pose(world_clock.now() < s.busy_until, s.facing, o->vx != 0, s.held != nullptr);
}

void player_logic(GameWorld *w, WorldObject *o, int32_t mode)
{
    switch (mode) {
    case OBJ_INIT: {
        o->max_health = kMaxHealth;
        o->health = kMaxHealth;
        o->gravity = 1;
        if (!validPlayer(o->player)) {
            o->health = 0;
            return;
        }
        PlayerSlot &s = w->slots[o->player];
        s.facing = 0;
        s.held = nullptr;
        s.busy_until = 0;
        s.input_seq = player_input[o->player].seq.load();
        char name[64];
        if (!session_ops.client_name || !session_ops.client_name(o->player, name))
            o->health = 0; /* nobody plays this character */
        break;
    }
    case OBJ_UPDATE:
        if (validPlayer(o->player))
            update(w, o);
        break;
    default:
        break;
    }
}
