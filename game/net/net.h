/*
 * net.h - wires the network into the game at start-up: the state hooks of
 * the network screens and buttons, the logic handlers of the join list, the
 * players-in-game screen and the match, and the match's session slots.
 */
#ifndef RB_NET_H
#define RB_NET_H

/* Fills the hooks, handlers and session slots; call once after the screens are built. */
void net_install(void);

#include <stdint.h>

/* Peers' feature bits from their hello: bit 0 rounds and keep-alive, bit 1
 * map transfer, bit 2 input sequence. */
#define PEER_FEATURE_ROUNDS 0x1u
#define PEER_FEATURE_MAPS 0x2u
#define PEER_FEATURE_INPUT_SEQ 0x4u
/* Host: the bits the client with this player number sent; 0 for a 1.0.0
 * client, a computer or an unknown number; every bit for the host's own. */
uint32_t host_peer_features(int32_t player);
/* Client: the bits of the host's hello, 0 until it came. */
uint32_t client_host_features(void);

#endif
