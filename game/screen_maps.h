/*
 * screen_maps.h - the map row of the players screen: the list of maps
 * (the host clicks one to choose it; a joining machine sees the host's
 * choice), the chosen map's preview, and a line with the choice, the
 * progress of a transfer or what stops the start.
 */
#ifndef RB_SCREEN_MAPS_H
#define RB_SCREEN_MAPS_H

#include "ui.h"

/* The row, for the players screen's box (once). */
UiWidget *screen_maps_new(void);
/* Installs the map module (maps_install); once, at the end of the wiring. */
void screen_maps_install(void);
/* "Start game" on the host: true once every machine holds the chosen map;
 * otherwise shows what stops the start and returns false. */
bool screen_maps_start_allowed(void);
/* Every frame of the players screen, after the client's messages: the row
 * follows the choice and the transfers. */
void screen_maps_frame(void);

#endif
