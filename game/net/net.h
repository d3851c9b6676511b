/*
 * net.h - wires the network into the game at start-up: the state hooks of
 * the network screens and buttons, the logic handlers of the join list, the
 * players-in-game screen and the match, and the match's session slots.
 */
#ifndef RB_NET_H
#define RB_NET_H

/* Fills the hooks, handlers and session slots; call once after the screens are built. */
void net_install(void);

#endif
