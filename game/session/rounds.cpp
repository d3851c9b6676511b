/*
 * rounds.cpp - rounds, standings and leaving players on the host (see
 * rounds.h).
 *
 * A round begins with bookkeeping on the main thread (everyone playing now
 * gets a standings entry, nothing stays held, the silence rules hold every
 * client) and then the server's start messages. It ends at the first
 * game-over the world step sends: the win is credited once per round, the
 * players who left or speak only the first release's messages are marked
 * gone, and the table goes out (round info, then one entry each) ahead of
 * the game-over message. Between rounds the gone players leave the host's
 * list, and a computer standing in for one is taken off.
 *
 * After a champion (someone reached "first to N") the next round starts a
 * new evening: wins and the round count go back to zero.
 */
#include "rounds.h"

#include "bot.h"
#include "host.h"
#include "server.h"
#include "session.h"
#include "world.h"

#include <cstring>

namespace {

Standings g_table;
bool g_recorded = true; /* the running round's end is written down */
int32_t g_first_to = 0;
int32_t (*g_level)(void) = nullptr;
Standings g_seen; /* what the host last sent */
uint32_t g_seen_version = 0;

bool hosting(void) { return game_world && game_world->is_host; }

/* Everyone on the host's list now, in the order they joined. */
int32_t players(HostPlayer *out) { return host_players(out, HOST_PLAYERS_MAX); }

void standingsSend(void)
{
    RoundInfo info;
    info.round = g_table.round;
    info.first_to = g_table.first_to;
    info.entries = g_table.count;
    info.decided = g_table.champion >= 0;
    info.champion = g_table.champion;
    uint8_t msg[MSG_STANDING_SIZE];
    msg_round_info_encode(msg, &info);
    host_send_hello_all(msg);
    for (int32_t i = 0; i < g_table.count; i++) {
        const StandingEntry &e = g_table.entries[i];
        StandingRecord rec;
        rec.index = i;
        rec.wins = e.wins;
        rec.player = e.player;
        rec.flags = (uint8_t)((e.computer ? STANDING_COMPUTER : 0) | (e.gone ? STANDING_GONE : 0));
        memcpy(rec.name, e.name, sizeof rec.name);
        msg_standing_encode(msg, &rec);
        host_send_hello_all(msg);
    }
}

/* Between rounds: who has gone leaves the list; computers standing in for
 * them are taken off. */
void partyTidy(void)
{
    host_drop_first_release();
    HostPlayer p[HOST_PLAYERS_MAX];
    const int32_t n = players(p);
    for (int32_t i = 0; i < n; i++)
        if (p[i].computer && p[i].gone)
            bot_take_over_end(p[i].player);
    host_sweep_gone();
}

void roundBegin(void)
{
    if (g_table.champion >= 0)
        standings_new_evening(&g_table);
    g_table.first_to = g_first_to;
    HostPlayer p[HOST_PLAYERS_MAX];
    const int32_t n = players(p);
    for (int32_t i = 0; i < n; i++)
        standings_enter(&g_table, p[i].uid, p[i].player, p[i].name, p[i].computer);
    for (PlayerInput &in : player_input)
        in.left = in.right = in.jump = in.action = 0;
    g_recorded = false;
    host_round_playing(1);
}

} // namespace

void rounds_game_over_send(int32_t winner, const char *name)
{
    if (!g_recorded) {
        g_recorded = true;
        host_round_playing(0);
        HostPlayer p[HOST_PLAYERS_MAX];
        const int32_t n = players(p);
        uint32_t winner_uid = 0;
        for (int32_t i = 0; i < n; i++) {
            standings_enter(&g_table, p[i].uid, p[i].player, p[i].name, p[i].computer);
            if (p[i].gone || !p[i].hello)
                standings_gone(&g_table, p[i].uid);
            if (winner >= 0 && p[i].player == winner)
                winner_uid = p[i].uid;
        }
        standings_round_end(&g_table, winner_uid);
        standingsSend();
    }
    server_game_over_send(winner, name);
}

void rounds_host_frame(int32_t in_match)
{
    if (!hosting())
        return;
    int32_t player, in_lobby;
    uint32_t uid;
    while (host_left_take(&player, &uid, &in_lobby)) {
        if (!in_lobby && !g_recorded && in_match && player >= 0 && player <= 3 && host_stand_in(player) == 0)
            bot_take_over(player, g_level ? g_level() : BOT_NORMAL);
        else
            standings_gone(&g_table, uid);
    }
}

void rounds_round_info(const RoundInfo *info)
{
    standings_apply_info(&g_seen, info->entries, info->round, info->first_to, info->decided ? info->champion : -1);
    g_seen_version++;
}

void rounds_standing(const StandingRecord *rec)
{
    standings_apply_entry(&g_seen, rec->index, rec->player, rec->wins, rec->flags & STANDING_COMPUTER,
                          rec->flags & STANDING_GONE, rec->name);
    g_seen_version++;
}

const Standings *rounds_client_standings(uint32_t *version)
{
    if (version)
        *version = g_seen_version;
    return &g_seen;
}

void rounds_install(int32_t (*level)(void))
{
    standings_clear(&g_table);
    standings_clear(&g_seen);
    g_level = level;
}

void rounds_start_game(void)
{
    if (!hosting() || server_mode() != SERVER_LOBBY)
        return;
    roundBegin();
    server_start_match();
}

void rounds_next(void)
{
    if (!hosting() || server_mode() != SERVER_RUNNING || !g_recorded)
        return;
    partyTidy();
    roundBegin();
    server_next_round();
}

void rounds_players(void)
{
    if (!hosting() || server_mode() != SERVER_RUNNING || !g_recorded)
        return;
    partyTidy();
    uint8_t msg[MSG_TO_LOBBY_SIZE];
    msg_to_lobby_encode(msg);
    host_send_hello_all(msg);
    host_names_resend();
    server_to_lobby();
}

void rounds_first_to_set(int32_t n) { g_first_to = n < 0 ? 0 : n; }

int32_t rounds_first_to(void) { return g_first_to; }

const Standings *rounds_host_standings(void) { return &g_table; }
