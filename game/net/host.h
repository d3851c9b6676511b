/*
 * host.h - the host's list of connected players and its handling of their
 * messages.
 *
 * One ClientNode per accepted connection. Nodes are put at the head of the
 * list and never removed or freed, so the list runs from the newest to the
 * oldest connection and any thread may walk it without a lock once it has
 * loaded the head (published with a release store after the node is filled
 * in). A node's name is written when its join request arrives and read
 * when lists and the game over are sent: both under the connection's lock.
 *
 * When a connection ends (end of stream, error, a send its peer cannot
 * take) the node's socket is closed, nothing more is sent to it, and that
 * player's input flags are cleared, so the player stands still while the
 * match goes on. The node stays in the list.
 */
#ifndef RB_HOST_H
#define RB_HOST_H

#include <stdint.h>

#include "sockets.h"

struct ClientNode {
    int32_t player;
    MsgConn conn;
    char name[MSG_NAME_SIZE]; /* empty until the join request; under conn.lock */
    ClientNode *next;         /* the next older node; fixed once published */
};

/* The newest node, or null (acquire load). */
ClientNode *client_list_head(void);
/* A new node for an accepted socket with the next player number, put at the
 * head of the list; null when out of memory (the socket is closed). */
ClientNode *client_add(net_sock s);

/* Handles one whole message from a node: a join request names it and sends
 * the player list around, an input message sets and clears its player's
 * flags; anything else is ignored. */
void host_message(ClientNode *from, const uint8_t *msg, int32_t size);
/* Reads from one node and handles a message if one is complete. */
void host_poll(ClientNode *node);
/* Sends to one node; a send that ends the connection clears its player's input. */
void host_send(ClientNode *node, const uint8_t *msg);
/* Sends to every node; with except >= 0, not to nodes of that player number. */
void host_send_all(const uint8_t *msg, int32_t except);
/* 1 and the name when a node has this player number, else 0. */
int32_t host_client_name(int32_t player, char name[MSG_NAME_SIZE]);
/* Closes every node's connection (the nodes stay). */
void host_close_all(void);

#endif
