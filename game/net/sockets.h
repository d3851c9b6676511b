/*
 * sockets.h - the game's socket helpers (BSD sockets on Linux, Winsock 2.0
 * on Windows) and the message connection both session sides use.
 *
 * A MsgConn is one TCP connection carrying session messages. Every use of
 * its socket - sending, receiving, closing - happens under the connection's
 * own lock, so messages sent from several threads never interleave and a
 * socket is never closed under a thread that is using it. Sockets are
 * non-blocking once connected: reads are polled, and a send that the peer's
 * buffers cannot take at once (the peer has stopped reading for seconds)
 * ends the connection instead of stalling the sender. A connection ends on
 * end of stream, on an error, and on a header whose size is below 4 or above
 * 512 (such a message cannot be skipped); its socket is then closed and the
 * end reported once.
 *
 * Every socket is made so that no child process inherits it (close-on-exec
 * on Linux, not inheritable on Windows), also one a thread opens while the
 * game restarts itself. Readiness is asked with poll() on Linux; Winsock's
 * select takes a counted array, filled only up to its size.
 *
 * Limits: IPv4 only; names are looked up with the blocking resolver.
 * tcp_connect blocks until it succeeds or fails; tcp_connect_start and
 * tcp_connect_check make a connection without ever waiting.
 */
#ifndef RB_SOCKETS_H
#define RB_SOCKETS_H

#include <stdint.h>

#include "msg.h"

typedef intptr_t net_sock;
#define NET_NO_SOCKET ((net_sock)-1)

/* Once per process: Winsock 2.0 on Windows, broken pipes ignored on Linux. 0, or -1 without sockets. */
int32_t net_startup(void);

/* Listening TCP socket on all addresses (backlog 2), or -1 after printing
 * why. Linux sets reuse-address, so a new game can listen while connections
 * of the last one linger; Windows sets no address option, since its default
 * bind already refuses a port another socket listens on. */
net_sock tcp_listen(uint16_t port);
/* The next waiting connection, or -1. */
net_sock tcp_accept(net_sock listener);
/* The same, with the peer's address and port (either may be null). */
net_sock tcp_accept_from(net_sock listener, uint32_t *addr, uint16_t *port);
/* A connected TCP socket, or -1. */
net_sock tcp_connect(uint32_t addr, uint16_t port);
/* Starts connecting without waiting: a socket whose connection is under
 * way (see tcp_connect_check), or -1 when it could not even start. */
net_sock tcp_connect_start(uint32_t addr, uint16_t port);
/* A connection under way: 1 made, 0 still waiting, -1 failed. Never waits. */
int32_t tcp_connect_check(net_sock s);
/* The local port of a socket, or 0. */
uint16_t net_local_port(net_sock s);
/* Non-zero when data or the end of the stream is waiting (zero-timeout poll). */
int32_t readable(net_sock s);
/* Waits until one of n sockets (NET_NO_SOCKET entries are skipped) is
 * readable or timeout_ms have passed; non-zero when one is. Any number of
 * sockets, whatever their handle values. */
int32_t net_wait(const net_sock *socks, int32_t n, uint32_t timeout_ms);
void net_sock_close(net_sock s);
/* Milliseconds of a monotonic clock (wraps after 49 days; compare differences). */
uint32_t net_ticks(void);
/* The address of "127.0.0.1". */
uint32_t loopback_address(void);
/* The first address of a host name or dotted address, ',' read as '.'; 0 when unknown. */
uint32_t resolve(const char *text);
void net_sleep_ms(uint32_t ms);

/* Non-blocking UDP socket with broadcast and reuse-address: NET_NO_SOCKET
 * with *step 0 when it cannot be created, 1 when it cannot be bound. */
net_sock udp_open(uint16_t port, int32_t *step);
/* One datagram to addr:port; bytes sent or -1. */
int32_t udp_send(net_sock s, uint32_t addr, uint16_t port, const uint8_t *data, int32_t n);
/* One waiting datagram (cut to cap bytes) and its sender; bytes, or -1
 * when none is waiting (never waits: a datagram that the system reported
 * and then dropped, such as one with a bad checksum, reads as none). */
int32_t udp_recv(net_sock s, uint8_t *buf, int32_t cap, uint32_t *from);

/* Results of the connection calls. */
enum { NET_OK = 0, NET_NONE = -1, NET_LOST = -2 };

struct MsgConn {
    net_sock sock;  /* NET_NO_SOCKET once closed; under lock */
    void *lock;     /* re-entrant */
    MsgAssembler rx; /* the message being received; used by one reading thread at a time */
};
/* Takes over a connected socket (or NET_NO_SOCKET). */
void conn_init(MsgConn *c, net_sock s);
/* Sends a whole message (size from its header): NET_OK; NET_NONE when
 * already closed; NET_LOST when this send ended the connection. */
int32_t conn_send(MsgConn *c, const uint8_t *msg);
/* Reads what is waiting towards the next message: NET_OK with a whole
 * message in out; NET_NONE when none is complete (or closed already);
 * NET_LOST when the connection ended now. */
int32_t conn_recv(MsgConn *c, uint8_t out[MSG_MAX_SIZE]);
/* Closes the socket; 1 when it was open. */
int32_t conn_close(MsgConn *c);
/* Non-zero while the socket is open. */
int32_t conn_is_open(MsgConn *c);

#endif
