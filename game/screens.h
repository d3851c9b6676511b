/*
 * screens.h - fonts and the menu screens, built once at start-up and kept
 * for the life of the process; the state machine shows them by handing
 * their pane lists to the toolkit.
 */
#ifndef RB_SCREENS_H
#define RB_SCREENS_H

#include "ui.h"

/* Loads big_font and small_font from the data list's font (DATA_FONT) in dir; 0, or -1 when it is unusable. */
int screens_fonts_load(const char *exec_dir);
/* Builds every screen in order, fills the state pane table and the screen hooks. */
void screens_build(void);

/* Widgets that other parts of the game fill or read (null before screens_build). */
struct ScreenWidgets {
    UiWidget *name_entry;    /* name screen: the player's name */
    UiWidget *address_entry; /* address screen: the host's address */
    UiWidget *players_list;  /* players in game: one line per player */
    UiWidget *start_button;  /* players in game: "Start game", disabled until hosting */
    UiWidget *games_list;    /* join list: one line per announced game */
    UiWidget *winner_label;  /* game over: the winner line */
};
extern ScreenWidgets screen_widgets;

/* A button holding a tick box and a label, as the players screen's choices
 * are drawn; *tick gets the box (ticked or not by the caller), handler the
 * button's activation. */
UiWidget *screens_tick_button(const char *text, UiWidget **tick, UiHandlerFunc handler);
/* Gives a pane (or a popup) the screens' light background; null is ignored. */
void screens_pane_colour(UiPane *p);
/* The level the host chose for the next computer (bot.h levels). */
int32_t screens_computer_level(void);
/* Copies a new winner line into the game-over screen. */
void screens_winner_set(const char *line);
/* Render handler of the characters screen: draws the four characters (none yet). */
void screens_dictators_draw(void);

#endif
