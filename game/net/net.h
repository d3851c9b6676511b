/*
 * net.h - wires the network into the game at start-up: the state hooks of
 * the network screens and buttons, the logic handlers of the join list, the
 * players-in-game screen and the match, and the match's session slots.
 */
#ifndef RB_NET_H
#define RB_NET_H

#include <stdint.h>

/* Fills the hooks, handlers and session slots; call once after the screens are built. */
void net_install(void);

/* The version handshake. Feature bits (msg.h): bit 0 rounds and keep-alive,
 * bit 1 map transfer, bit 2 input sequence and prediction. */
/* Host: the bits the client with this player number sent in its hello; 0
 * for a client of the first release, a computer or an unknown number; every
 * bit for the host's own connection. */
uint32_t host_peer_features(int32_t player);
/* Client: the bits of the host's hello; 0 until it came (and for ever with
 * a host of the first release). */
uint32_t client_host_features(void);

#endif
