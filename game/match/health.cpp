/*
 * health.cpp - the rules that decide a match: eating, hits, the game-over
 * message and its winner line, and the health bars along the top of the
 * screen. The winner line goes to the game's screens through the match
 * hooks (MatchHooks::over).
 *
 * Players start with 400 health. Eating the own favourite vegetable gives
 * 40 back (never above the maximum); a hit by a vegetable another player
 * threw costs 100 when it is the hit player's own favourite and 70
 * otherwise, never going below 0. At 0 the player is dead: the world step
 * stops simulating and drawing it, and its bar disappears.
 *
 * The bars are drawn on every machine from the health its objects hold (the
 * host's own, or the values of the last state message): for player p a
 * 128 x 16 bar at (160p, 0), its full part (int)(h / m * 128) pixels wide
 * from the picture's left half and the rest from its right half.
 *
 * Winner numbers outside 0-3 (none, or a bad message) read as "No-one"
 * with the character " - " and play no sound. A winner's name that ends in
 * brackets (a computer's "Computer 1 (Hard)") shares them with the
 * character: "Computer 1 (Zindle, Hard) has won!".
 */
#include "data.h"
#include "match.h"

#include <cstdio>
#include <cstring>

const char *const character_names[4] = {"Vorp", "Zindle", "Grottle", "Drubnik"};

namespace {

const int32_t kEatHealth = 40;
const int32_t kOwnHit = 100, kOtherHit = 70;
const int32_t kBarW = 128, kBarH = 16, kBarStep = 160;
const char *const kNoOne = "No-one";
const char *const kNoCharacter = " - ";

bool validPlayer(int32_t p) { return p >= 0 && p <= 3; }

} // namespace

void player_eat(GameWorld *, WorldObject *player, WorldObject *vegetable)
{
    plant_reset(vegetable);
    world_sound_send(SOUND_CRUNCH);
    player->health += kEatHealth;
    if (player->health > player->max_health)
        player->health = player->max_health;
}

void player_hit(GameWorld *, WorldObject *player, WorldObject *vegetable)
{
    player->health -= plant_kind(vegetable) == player->player ? kOwnHit : kOtherHit;
    if (player->health < 0)
        player->health = 0;
    world_sound_send(SOUND_HIT);
    if (player->health == 0)
        world_sound_send(SOUND_HIT);
}

void game_over_send(int32_t winner)
{
    char name[64];
    memset(name, 0, sizeof name);
    if (!validPlayer(winner) || !session_ops.client_name || !session_ops.client_name(winner, name))
        snprintf(name, sizeof name, "%s", kNoOne);
    name[sizeof name - 1] = 0;
    if (session_ops.game_over_send)
        session_ops.game_over_send(winner, name);
}

void game_over_line(int32_t winner, const char *name, char *out, size_t size)
{
    char shown[64];
    if (!validPlayer(winner) || !name)
        name = kNoOne;
    snprintf(shown, sizeof shown, "%s", name); /* a name is at most 63 bytes */
    const char *character = validPlayer(winner) ? character_names[winner] : kNoCharacter;
    /* A name that ends in brackets of its own (a computer's level: "Computer 2
     * (Normal)") takes the character into them, so no brackets come twice. */
    const size_t n = strlen(shown);
    char *open = n > 0 && shown[n - 1] == ')' ? strrchr(shown, '(') : nullptr;
    if (validPlayer(winner) && open && open > shown && open[-1] == ' ' && open + 2 < shown + n) {
        shown[n - 1] = 0;
        open[-1] = 0;
        snprintf(out, size, "%s (%s, %s) has won!", shown, character, open + 1);
        return;
    }
    snprintf(out, size, "%s (%s) has won!", shown, character);
}

void game_over_show(int32_t winner, const char *name)
{
    char line[160];
    game_over_line(winner, name, line, sizeof line);
    if (validPlayer(winner))
        world_sound_play(winner);
    if (match_hooks.over)
        match_hooks.over(winner, line);
}

int32_t healthbar_fill(int32_t health, int32_t max_health)
{
    if (max_health == 0)
        return 0;
    return (int32_t)((float)health / (float)max_health * (float)kBarW);
}

void healthbars_setup(GameWorld *w)
{
    if (!w->healthbar_sheet)
        w->healthbar_sheet = tv_render_tilesheet_load(DATA_HEALTHBARS, kBarW, kBarH, TV_TEX_RGBA5551);
    for (int32_t p = 0; p < 4; p++) {
        if (!w->healthbars[p])
            w->healthbars[p] = tv_render_tile_new(2, w->healthbar_sheet);
        w->shown_health[p] = 0;
    }
}

void healthbars_draw(GameWorld *w)
{
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        const int32_t p = o.player;
        if (!validPlayer(p))
            continue;
        const int32_t fill = healthbar_fill(o.health, o.max_health);
        TileBuffer *b = w->healthbars[p];
        tv_render_tile_set(b, 0, 2 * p);
        tv_render_tile_move(b, 0, kBarStep * p, 0);
        tv_render_tile_size_set(b, 0, fill, kBarH);
        tv_render_tile_tilesheet_coord_set(b, 0, 0, kBarH * p, fill, kBarH);
        tv_render_tile_set(b, 1, 2 * p + 1);
        tv_render_tile_move(b, 1, kBarStep * p + fill, 0);
        tv_render_tile_size_set(b, 1, kBarW - fill, kBarH);
        tv_render_tile_tilesheet_coord_set(b, 1, fill + kBarW, kBarH * p, kBarW - fill, kBarH);
        w->shown_health[p] = o.health;
    }
    tv_render_offset(0, 0);
    for (int32_t p = 0; p < 4; p++)
        if (w->shown_health[p] != 0)
            tv_render_tile_draw(w->healthbars[p], 2);
}
