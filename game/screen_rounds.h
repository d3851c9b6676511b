/*
 * screen_rounds.h - the rounds' widgets on two screens: the "First to"
 * choice of the host's players screen, and on the game-over screen the
 * standings with the host's "Next round" and "Players" (or, on a client,
 * that it waits for the host).
 */
#ifndef RB_SCREEN_ROUNDS_H
#define RB_SCREEN_ROUNDS_H

#include "ui.h"

/* Each frame of the players screen (its pane): once hosting, the "First to"
 * choice goes at the right end of row (the computers' level row). */
void screen_rounds_players_update(UiPane *pane, UiWidget *row);
/* The game-over screen: root is its vertical box, winner the winner line
 * and main_menu the button at its bottom; the standings and the host's
 * buttons go in between once a host that plays rounds has sent them. */
void screen_rounds_game_over(UiPane *pane, UiWidget *root, UiWidget *winner, UiWidget *main_menu);
/* Render handler of the game-over screen: keeps the standings shown. */
void screen_rounds_game_over_update(void);

#endif
