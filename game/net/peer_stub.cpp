/*
 * peer_stub.cpp - what each peer said it speaks, until the version
 * handshake tells: every peer counts as one of the first release.
 */
#include "net.h"

uint32_t host_peer_features(int32_t) { return 0; }
uint32_t client_host_features(void) { return 0; }
