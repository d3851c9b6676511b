/*
 * wiring.h - where the layers meet: the game fills the hooks of the match,
 * the network and the computers, and the state machine's entries for the
 * network's screens, once at start-up.
 *
 * The layers below (match, net, bot) never call the screens or the state
 * machine; what they report arrives here, and this file turns it into
 * screens, states and boxes: a match that cannot start shows a message
 * naming the file, a lost connection shows "Lost connection to the host",
 * and the "OK" of either goes back to the menus.
 */
#ifndef RB_WIRING_H
#define RB_WIRING_H

struct UiPaneList;

/* Fills every hook, handler and session slot; call once after screens_build. */
void game_wire(void);
/* The message of a match that could not start, or null while none is shown. */
UiPaneList *match_failure_panes(void);

#endif
