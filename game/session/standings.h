/*
 * standings.h - who has won how many rounds tonight: the table every
 * machine shows on the game-over screen, and "first to N".
 *
 * The host keeps the table and sends it to every machine at the end of
 * each round; a client fills its own copy from those messages. An entry is
 * one player as long as it stays: a player who leaves keeps its entry,
 * marked gone, so nobody's wins vanish; a computer standing in for a
 * vanished player is an entry of its own. Entries are known by an id the
 * host gives every player for the whole session (player numbers are used
 * again once freed).
 *
 * Pure data, no sockets and no screens; the unit tests drive it directly.
 */
#ifndef RB_STANDINGS_H
#define RB_STANDINGS_H

#include <stddef.h>
#include <stdint.h>

#define STANDINGS_MAX 32 /* entries; past it the gone entry with the fewest wins makes room */
#define STANDINGS_NAME 64
#define FIRST_TO_CHOICES 4

/* "First to N" choices the host offers: no limit, 3, 5, 10. */
extern const int32_t first_to_choices[FIRST_TO_CHOICES];

struct StandingEntry {
    uint32_t uid;    /* 0 on a client: entries there are known by their index */
    int32_t player;  /* the player number it last played under */
    int32_t wins;
    uint8_t computer, gone;
    char name[STANDINGS_NAME];
};

struct Standings {
    StandingEntry entries[STANDINGS_MAX]; /* in the order they came */
    int32_t count;
    int32_t round;    /* rounds played */
    int32_t first_to; /* 0: no limit */
    int32_t champion; /* the entry that reached first_to, or -1 */
};

/* An empty table: no rounds, no limit, no champion. */
void standings_clear(Standings *s);
/* The entry of uid, made when new (as present); a known one is present
 * again with this number and name. Its index, or -1 when the table is full
 * of present players. */
int32_t standings_enter(Standings *s, uint32_t uid, int32_t player, const char *name, int32_t computer);
/* The entry of uid is marked gone (nothing when unknown). */
void standings_gone(Standings *s, uint32_t uid);
/* Index of the entry of uid, or -1. */
int32_t standings_find(const Standings *s, uint32_t uid);
/* A round has ended: the winner's entry (uid 0 or unknown: no-one) gains a
 * win; the round count goes up; with a limit, the first entry to reach it
 * becomes the champion. Returns the champion or -1. */
int32_t standings_round_end(Standings *s, uint32_t winner_uid);
/* A new evening after a champion: wins and rounds back to 0, gone entries
 * dropped, the limit kept. */
void standings_new_evening(Standings *s);
/* Entry indexes in the order they are shown: most wins first, present
 * before gone, then the order they came; their number. */
int32_t standings_order(const Standings *s, int32_t *out, int32_t max);
/* Shown line of the entry at position pos of that order: "1. Ann - 3 rounds
 * won", equal wins sharing a place, " (gone)" after a gone entry. */
void standings_line(const Standings *s, const int32_t *order, int32_t pos, char *out, size_t size);
/* A client's copy, as the host sends it: the table gets count entries
 * (at most STANDINGS_MAX; new ones empty) and the round, limit and champion
 * (an index outside the table is none). */
void standings_apply_info(Standings *s, int32_t count, int32_t round, int32_t first_to, int32_t champion);
/* One entry of the copy; an index outside the table is ignored. */
void standings_apply_entry(Standings *s, int32_t index, int32_t player, int32_t wins, int32_t computer, int32_t gone,
                           const char *name);
/* The line above the table: "Round 3", "Round 3 - first to 5 wins", or
 * "Ann has won the evening! (first to 5)". */
void standings_title(const Standings *s, char *out, size_t size);

#endif
