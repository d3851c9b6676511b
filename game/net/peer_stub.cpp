/* peer_stub.cpp - peers' features until the hello exchange exists: every peer is taken as this build. */
#include "net.h"
uint32_t host_peer_features(int32_t) { return 0xffffffffu; }
uint32_t client_host_features(void) { return 0xffffffffu; }
