/*
 * bot.cpp - the host's computer players: what ties the minds (mind.cpp) to
 * the host's player list and to the match (see bot.h).
 *
 * A computer is added on the players screen while the lobby is open: the
 * host's player list gives it the next player number and tells every
 * machine its name, "Computer <n> (<level>)". The minds of the host's
 * computers form one team. The game hands the match's start and the moment
 * before each world step to bot_match_started and bot_match_think (through
 * the match hooks, set once at start-up): after the match start (the map
 * and its objects are set up) the team builds its navigation graphs, and
 * every frame of the match it thinks right before the world step. A game
 * without computers never calls into the team.
 *
 * Needs: the host's player list (game/net/host.h). Main thread only.
 */
#include "bot.h"
#include "host.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Computer {
    int32_t player, level;
};

std::vector<Computer> g_computers;
BotTeam *g_team = nullptr;

} // namespace

void bot_match_started(GameWorld *w)
{
    if (g_team && w && w->is_host)
        bot_team_start(g_team, w);
}

void bot_match_think(GameWorld *w)
{
    /* The computers press their buttons, then the match steps the world. */
    if (g_team && w && w->is_host && w->objects)
        bot_team_think(g_team, w);
}

void bot_computer_name(int32_t n, int32_t level, char out[64])
{
    if (level < 0 || level >= BOT_LEVEL_COUNT)
        level = BOT_NORMAL;
    snprintf(out, 64, "Computer %d (%s)", (int)n, bot_level_names[level]);
}

int32_t bot_computer_add(int32_t level)
{
    if (level < 0 || level >= BOT_LEVEL_COUNT)
        level = BOT_NORMAL;
    if (!g_team && !(g_team = bot_team_new()))
        return -1;
    char name[MSG_NAME_SIZE];
    bot_computer_name((int32_t)g_computers.size() + 1, level, name);
    const int32_t player = host_computer_add(name);
    if (player < 0)
        return -1;
    if (player <= 3) {
        const uint32_t seed = tv_time_get() * 2654435761u ^ (uint32_t)(player + 1) * 40503u;
        bot_team_add(g_team, player, level, seed);
    }
    g_computers.push_back(Computer{player, level});
    return player;
}

bool bot_take_over(int32_t player, int32_t level)
{
    if (player < 0 || player > 3 || !game_world || !game_world->is_host)
        return false;
    if (level < 0 || level >= BOT_LEVEL_COUNT)
        level = BOT_NORMAL;
    if (!g_team && !(g_team = bot_team_new()))
        return false;
    const uint32_t seed = tv_time_get() * 2654435761u ^ (uint32_t)(player + 1) * 40503u;
    /* A match set up (its objects exist): the computer goes on from where the
     * character stands; before any match, the match start readies it. */
    if (game_world->objects)
        return bot_team_take_over(g_team, game_world, player, level, seed);
    return bot_team_add(g_team, player, level, seed);
}

int32_t bot_computer_remove_last(void)
{
    const int32_t player = host_computer_remove_last();
    if (player < 0)
        return -1;
    for (size_t i = g_computers.size(); i-- > 0;)
        if (g_computers[i].player == player) {
            g_computers.erase(g_computers.begin() + (long)i);
            break;
        }
    bot_team_remove(g_team, player);
    return player;
}

void bot_take_over_end(int32_t player) { bot_team_remove(g_team, player); }

int32_t bot_computer_count(void) { return (int32_t)g_computers.size(); }

int32_t bot_computer_can_add(void) { return host_computer_can_add(); }

int32_t bot_computer_can_remove(void) { return host_computer_can_remove(); }

int32_t bot_lobby_names(char names[][64], int32_t max)
{
    HostPlayer players[HOST_PLAYERS_MAX];
    const int32_t n = host_players(players, HOST_PLAYERS_MAX);
    int32_t k = 0;
    for (int32_t i = 0; i < n && k < max; i++, k++)
        memcpy(names[k], players[i].name, 64);
    return k;
}
