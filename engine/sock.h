/*
 * sock.h - the engine's small TCP client: connect by host name, optionally
 * without blocking and with a completion callback fired from the frame loop.
 * The pending list is touched only from the main thread.
 */
#ifndef TV_SOCK_H
#define TV_SOCK_H

#include <stdint.h>

struct EngineSocket;
struct PendingConnect;
/* Called as (0 or -1, user data, socket) when a background connect ends; a
 * host name that cannot be resolved calls it at once as (-1, null, user data),
 * with the user data in the socket's place. */
typedef void (*SockCallback)(int32_t status, void *user_data, EngineSocket *sock);

struct SockState {
    PendingConnect *pending; /* newest first */
};

int32_t sock_init(void);
void sock_step(void);
EngineSocket *sock_connect(const char *host, int32_t port, SockCallback cb, void *user_data);
int32_t sock_recv(EngineSocket *s, void *buf, int32_t size);
int32_t sock_recv_exact(EngineSocket *s, void *buf, int32_t n);
int32_t sock_send(EngineSocket *s, const void *data, int32_t len);
int32_t sock_close(EngineSocket *s);
void sock_forget(EngineSocket *s);

#endif
