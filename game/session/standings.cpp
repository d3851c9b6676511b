/*
 * standings.cpp - the table of rounds won (see standings.h).
 */
#include "standings.h"

#include <cstdio>
#include <cstring>

const int32_t first_to_choices[FIRST_TO_CHOICES] = {0, 3, 5, 10};

namespace {

void nameCopy(char out[STANDINGS_NAME], const char *name)
{
    memset(out, 0, STANDINGS_NAME);
    if (name)
        memcpy(out, name, strnlen(name, STANDINGS_NAME - 1));
}

/* Makes room by dropping the gone entry with the fewest wins (the oldest of
 * those); false when every entry is present. */
bool makeRoom(Standings *s)
{
    int32_t drop = -1;
    for (int32_t i = 0; i < s->count; i++)
        if (s->entries[i].gone && (drop < 0 || s->entries[i].wins < s->entries[drop].wins))
            drop = i;
    if (drop < 0)
        return false;
    memmove(&s->entries[drop], &s->entries[drop + 1], (size_t)(s->count - drop - 1) * sizeof(StandingEntry));
    s->count--;
    if (s->champion == drop)
        s->champion = -1;
    else if (s->champion > drop)
        s->champion--;
    return true;
}

/* a is shown before b. */
bool before(const StandingEntry &a, int32_t ia, const StandingEntry &b, int32_t ib)
{
    if (a.wins != b.wins)
        return a.wins > b.wins;
    if (a.gone != b.gone)
        return !a.gone;
    return ia < ib;
}

} // namespace

void standings_clear(Standings *s)
{
    memset(s, 0, sizeof *s);
    s->champion = -1;
}

int32_t standings_find(const Standings *s, uint32_t uid)
{
    for (int32_t i = 0; i < s->count; i++)
        if (s->entries[i].uid == uid)
            return i;
    return -1;
}

int32_t standings_enter(Standings *s, uint32_t uid, int32_t player, const char *name, int32_t computer)
{
    int32_t i = standings_find(s, uid);
    if (i < 0) {
        if (s->count >= STANDINGS_MAX && !makeRoom(s))
            return -1;
        i = s->count++;
        memset(&s->entries[i], 0, sizeof s->entries[i]);
        s->entries[i].uid = uid;
    }
    StandingEntry &e = s->entries[i];
    e.player = player;
    e.computer = computer ? 1 : 0;
    e.gone = 0;
    nameCopy(e.name, name);
    return i;
}

void standings_gone(Standings *s, uint32_t uid)
{
    const int32_t i = standings_find(s, uid);
    if (i >= 0)
        s->entries[i].gone = 1;
}

int32_t standings_round_end(Standings *s, uint32_t winner_uid)
{
    s->round++;
    const int32_t w = winner_uid ? standings_find(s, winner_uid) : -1;
    if (w >= 0) {
        s->entries[w].wins++;
        if (s->champion < 0 && s->first_to > 0 && s->entries[w].wins >= s->first_to)
            s->champion = w;
    }
    return s->champion;
}

void standings_new_evening(Standings *s)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < s->count; i++) {
        if (s->entries[i].gone)
            continue;
        s->entries[kept] = s->entries[i];
        s->entries[kept].wins = 0;
        kept++;
    }
    s->count = kept;
    s->round = 0;
    s->champion = -1;
}

int32_t standings_order(const Standings *s, int32_t *out, int32_t max)
{
    int32_t n = 0;
    for (int32_t i = 0; i < s->count && n < max; i++) {
        /* insertion: the table is small */
        int32_t at = n++;
        while (at > 0 && before(s->entries[i], i, s->entries[out[at - 1]], out[at - 1])) {
            out[at] = out[at - 1];
            at--;
        }
        out[at] = i;
    }
    return n;
}

void standings_line(const Standings *s, const int32_t *order, int32_t pos, char *out, size_t size)
{
    const StandingEntry &e = s->entries[order[pos]];
    int32_t place = pos;
    while (place > 0 && s->entries[order[place - 1]].wins == e.wins)
        place--;
    snprintf(out, size, "%d. %s - %d round%s won%s", (int)(place + 1), e.name, (int)e.wins, e.wins == 1 ? "" : "s",
             e.gone ? " (gone)" : "");
}

void standings_title(const Standings *s, char *out, size_t size)
{
    if (s->champion >= 0 && s->champion < s->count)
        snprintf(out, size, "%s has won the evening! (first to %d)", s->entries[s->champion].name, (int)s->first_to);
    else if (s->first_to > 0)
        snprintf(out, size, "Round %d - first to %d wins", (int)s->round, (int)s->first_to);
    else
        snprintf(out, size, "Round %d", (int)s->round);
}

void standings_apply_info(Standings *s, int32_t count, int32_t round, int32_t first_to, int32_t champion)
{
    const int32_t n = count < 0 ? 0 : count > STANDINGS_MAX ? STANDINGS_MAX : count;
    for (int32_t i = s->count; i < n; i++)
        memset(&s->entries[i], 0, sizeof s->entries[i]);
    s->count = n;
    s->round = round;
    s->first_to = first_to;
    s->champion = champion >= 0 && champion < n ? champion : -1;
}

void standings_apply_entry(Standings *s, int32_t index, int32_t player, int32_t wins, int32_t computer, int32_t gone,
                           const char *name)
{
    if (index < 0 || index >= s->count)
        return;
    StandingEntry &e = s->entries[index];
    e.player = player;
    e.wins = wins;
    e.computer = computer ? 1 : 0;
    e.gone = gone ? 1 : 0;
    nameCopy(e.name, name);
}
