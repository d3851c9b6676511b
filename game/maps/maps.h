/*
 * maps.h - which maps this machine has, which one the match is played on,
 * and how the host's choice reaches every machine.
 *
 * The catalogue, in this order: the back yard (DATA_MAP, the default), the
 * player's own maps in the per-user directory, maps/NAME.tvmz (with the
 * sheets it names beside it, named by the map as maps/...), then the
 * shipped maps (every .tvmz in DATA_MAPS_DIR). A map's name is its "title" property,
 * else its file name; its preview is NAME.preview.png beside it.
 *
 * The choice: on the host, choosing a map makes its bundle (bundle.h) and
 * announces its digest to every client that speaks the map transfer, and
 * to every client that joins later as soon as it has said so. A client
 * plays its own copy when it has one with the same digest (shipped,
 * per-user, or received earlier), else it asks for the bundle and receives
 * it; a received map is checked against the digest, stored under the
 * per-user directory by its digest and loaded through the engine's map
 * reader before it is taken, and refused with a line when any of that
 * fails. The host's "Start game" waits until every client holds the map.
 *
 * A 1.0.0 client cannot receive a map and always plays the back yard: while
 * one is in, the start of any other map is refused with a line naming it.
 *
 * Threads: the choice, the catalogue and the screen calls are the main
 * thread's; the host's sending side runs on the server or reader thread
 * (through the host's map hooks) under this module's own lock, which is
 * taken after the host list's lock, never before it.
 */
#ifndef RB_MAPS_H
#define RB_MAPS_H

#include "data.h"

#include <stddef.h>
#include <stdint.h>

#define MAPS_MAX 64
#define MAPS_DEFAULT DATA_MAP /* the back yard */

struct MapInfo {
    char path[256];    /* as the game opens it: under the data directory or "maps/x.tvmz" (per-user) */
    char title[64];    /* the "title" property, else the file name */
    char preview[256]; /* the preview picture's path ("" when there is none) */
    uint8_t user;      /* from the per-user directory */
};

/* Reads the catalogue again; the number of maps (the back yard is always 0). */
int32_t maps_scan(void);
int32_t maps_count(void);
/* Map i of the catalogue, or null. */
const MapInfo *maps_get(int32_t i);

/* The map file every machine loads for the match (default the back yard). */
const char *map_chosen_path(void);
/* The chosen map's name. */
const char *map_chosen_title(void);

/* Host: chooses map i for the coming match: its bundle is made ready on
 * a thread of its own and published by maps_frame (a choice that cannot be
 * sent is printed and shown there, and the choice stays as it was). -1 for
 * an index outside the catalogue. */
int32_t maps_host_choose(int32_t index);
/* Host, every frame of the players screen (main thread): publishes a choice made ready. */
void maps_frame(void);
/* Host: 1 while a choice is being made ready. */
int32_t maps_host_preparing(void);
/* Host: the catalogue index of the current choice (the last click). */
int32_t maps_host_chosen_index(void);
/* Host: 1 when every client holds the chosen map; else 0 and a line
 * naming who is still receiving or cannot play it. */
int32_t maps_start_check(char *why, size_t n);

/* The line the players screen shows under the map list: the choice, the
 * progress of a transfer, who is still receiving, or why a map was refused. */
void maps_status_line(char *out, size_t n);

/* Shows (and prints) a line on the players screen in place of the status,
 * until the next choice: "Start game" refused, for instance. */
void maps_refusal_show(const char *line);

/* Hooks the map messages into the host and the client and makes the match
 * load the chosen map. Once, after the network is installed. */
void maps_install(void);

#endif
