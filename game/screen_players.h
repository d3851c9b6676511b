/*
 * screen_players.h - who is who: the lines of the players-in-game list
 * (each player's name beside the picture and name of the character its
 * player number plays), the roster of names by player number that the
 * match view reads, and the winner line's fit on the game-over screen.
 *
 * Main thread only.
 */
#ifndef RB_SCREEN_PLAYERS_H
#define RB_SCREEN_PLAYERS_H

#include <stddef.h>
#include <stdint.h>

struct UiWidget;

/* Start-up, after the fonts: the four character pictures, the list's indent,
 * the 24-pixel font for long winner lines. */
void players_screen_setup(void);
/* A player-list entry: the line of that number gets the name (a number that
 * comes again belongs to a new player: its line is rewritten), else a new line. */
void players_line_add(int32_t player, const char *name);
/* Empties the list and the roster (entering the players screen). */
void players_lines_clear(void);
/* The line of that number goes; the others stay in their order. */
void players_line_remove(int32_t player);
/* The host's own list written anew from its players, in the order they joined. */
void players_lines_rewrite(void);
/* Each frame of the players screen on the host: the "Start game" look and its hint. */
void players_screen_host_update(void);
/* Lines listed now. */
int32_t players_line_count(void);
/* The player number of line index, or -1 past the end. */
int32_t players_line_player(int32_t index);

/* An optional figure per line (a round trip, say), drawn between the name and
 * the character; null, or a function that returns null, shows none. */
extern const char *(*players_line_extra)(int32_t player);

/* 1 and the name (64 bytes) when a player of this number is listed, else 0. */
int32_t roster_name(int32_t player, char name[64]);
/* The level (0-2) of a name a computer gets ("Computer N (Level)"), or -1. */
int32_t roster_computer_level(const char *name);

/* Puts a winner line into the game-over label in the largest font that holds
 * it on one line (36, then 24 pixels), shortening the name only when even the
 * smaller font does not; the shown text goes to out. */
void players_winner_fit(UiWidget *label, const char *line, char *out, size_t size);

#endif
