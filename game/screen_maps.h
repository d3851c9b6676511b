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
/* Installs the map module (maps_install), makes "Start game" wait for
 * every machine to hold the chosen map, and keeps the row up to date every
 * frame of the players screen; once, at the end of the wiring. */
void screen_maps_install(void);

#endif
