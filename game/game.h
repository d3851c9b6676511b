/*
 * game.h - the game's start-up, screen states and shared records.
 *
 * A screen state is a number 0-9; each may have a pane list (drawn and fed
 * with input by the widget toolkit), a logic handler and a render handler.
 * Going back to the menus never happens in place: restart_to_menu
 * re-executes the game's own executable with the player's name.
 */
#ifndef RB_GAME_H
#define RB_GAME_H

#include <stdint.h>

#include "data.h"
#include "torvid.h"

struct UiPaneList;

enum GameState : uint32_t {
    STATE_MENU = 0,
    STATE_NAME = 1,
    STATE_DICTATORS = 2,
    STATE_JOIN_LIST = 3,
    STATE_JOIN_IP = 4,
    STATE_HOST = 5,
    STATE_LOBBY = 6,
    STATE_GAME = 7,
    STATE_GAME_OVER = 8,
    STATE_QUIT = 9,
    STATE_COUNT = 10
};

typedef void (*StateHandler)(void);

/* The three per-state tables; an empty entry means nothing is done. */
extern UiPaneList *state_panes[STATE_COUNT];
extern StateHandler state_logic[STATE_COUNT];
extern StateHandler state_render[STATE_COUNT];

/* Player name: at most 63 bytes plus the terminator. */
#define PLAYER_NAME_MAX 63
extern char player_name[PLAYER_NAME_MAX + 1];

/* Fonts of every screen: 36 and 16 pixels. */
extern Font *big_font;
extern Font *small_font;

/* The current state. */
uint32_t state_get(void);
/* Runs the entry action of s, stores it (STATE_HOST stores STATE_LOBBY) and returns what was stored. */
uint32_t state_set(uint32_t s);
/* Serves one frame of the current state (logic, toolkit, render, logic, present). */
void state_frame(void);
/* Copies a name into player_name, cut to 63 bytes. */
void player_name_set(const char *name);

/* Closes the network and re-executes the game with the player name; returns only on failure. */
void restart_to_menu(const char *name);

/* Entry-action hooks that later subsystems fill in (null: nothing to do). */
struct StateHooks {
    void (*focus_name_entry)(void);
    void (*focus_address_entry)(void);
    void (*clear_player_list)(void);
    void (*host_start)(void);   /* start the game server, join it at 127.0.0.1 */
    void (*match_start)(void);
    void (*network_close)(void); /* lobby socket, clients, listener, game connection */
    void (*set_is_host)(int32_t is_host);
    void (*lobby_open)(void);   /* the UDP lobby socket, opened once at start-up */
    /* Menu buttons that need the network (null: the button does nothing yet). */
    void (*join_selected)(void); /* "Join" on the join list: the selected game */
    void (*join_address)(void);  /* "Join" on the address screen: the typed address */
    void (*start_game)(void);    /* "Start game": the host starts the match */
};
extern StateHooks state_hooks;

/* Start-up: engine, fonts, screens, signals, lobby; then the frame loop. Never returns. */
int game_main(int argc, char **argv);
/* "--version" or "--help" as the first argument: prints the version or the
 * usage and returns 1 (the game then ends with status 0); anything else 0. */
int cmdline_info(const char *arg);

#endif
