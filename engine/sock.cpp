/*
 * sock.cpp - the engine's TCP client connections.
 *
 * sock_connect resolves a host name and connects, either at once (blocking)
 * or in the background with a callback. Background connects wait in a list
 * that sock_step checks once per frame from tv_loop: on Linux a connection
 * is reported once a non-blocking peek stops saying "would block" (the peer
 * sent something, closed, or the connect failed); on Windows after 3001 ms.
 * The list is touched only from the main thread.
 *
 * This is one of the engine's few OS-specific files: BSD sockets on Linux,
 * Winsock 2.0 on Windows.
 */
#include "engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
typedef SOCKET sock_t;
#define SOCK_WOULDBLOCK() (WSAGetLastError() == WSAEWOULDBLOCK)
#define SOCK_CLOSE closesocket
#define SOCK_FLAGS 0
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
typedef int sock_t;
#define SOCK_WOULDBLOCK() (errno == EAGAIN || errno == EWOULDBLOCK)
#define SOCK_CLOSE close
#define SOCK_FLAGS MSG_NOSIGNAL
#endif

struct EngineSocket {
    sock_t fd;
    uint32_t requested; /* ms clock of an asynchronous connect (Windows) */
};

struct PendingConnect {
    EngineSocket *sock;
    SockCallback cb;
    void *user;
    PendingConnect *next;
};

static void setNonBlocking(sock_t fd)
{
#ifdef _WIN32
    u_long on = 1;
    ioctlsocket(fd, FIONBIO, &on);
#else
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
#endif
}

/* Unlinks the pending record of s, if any; returns it (caller frees). */
static PendingConnect *unlinkPending(EngineSocket *s)
{
    for (PendingConnect **pp = &tv_engine->sock.pending; *pp; pp = &(*pp)->next) {
        if ((*pp)->sock == s) {
            PendingConnect *p = *pp;
            *pp = p->next;
            return p;
        }
    }
    return nullptr;
}

int32_t sock_init(void)
{
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0)
        return -1;
    if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 0) {
        WSACleanup();
        return -1;
    }
#endif
    tv_engine->sock.pending = nullptr;
    return 0;
}

EngineSocket *sock_connect(const char *host, int32_t port, SockCallback cb, void *user_data)
{
    sock_t fd = socket(AF_INET, SOCK_STREAM, 0);
    struct hostent *he = host ? gethostbyname(host) : nullptr;
    if (!he || he->h_addrtype != AF_INET || !he->h_addr_list[0]) {
        /* A failed lookup is reported as (-1, null, user data): the user data
         * comes in the socket's slot, which tells this case from a connect
         * that fails later (-1, user data, socket). */
        if (cb)
            cb(-1, nullptr, (EngineSocket *)user_data);
        SOCK_CLOSE(fd);
        return nullptr;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    memcpy(&addr.sin_addr, he->h_addr_list[0], 4);
    EngineSocket *s = (EngineSocket *)malloc(sizeof(EngineSocket));
    if (!s) {
        SOCK_CLOSE(fd);
        return nullptr;
    }
    s->fd = fd;
    s->requested = 0;
    if (cb) {
        setNonBlocking(fd);
        (void)connect(fd, (struct sockaddr *)&addr, sizeof addr);
        s->requested = tv_time_get();
        PendingConnect *p = (PendingConnect *)malloc(sizeof(PendingConnect));
        if (p) {
            *p = PendingConnect{s, cb, user_data, tv_engine->sock.pending};
            tv_engine->sock.pending = p;
        }
        return s;
    }
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        SOCK_CLOSE(fd);
        free(s);
        fprintf(stderr, "libTorvid: Unable to connect to host %s\n", host);
        return nullptr;
    }
    setNonBlocking(fd);
    return s;
}

void sock_step(void)
{
    PendingConnect **pp = &tv_engine->sock.pending;
    while (*pp) {
        PendingConnect *p = *pp;
        int32_t status;
#ifdef _WIN32
        if (tv_time_get() - p->sock->requested < 3001) {
            pp = &p->next;
            continue;
        }
        status = 0;
#else
        char peek[4];
        ssize_t r = recv(p->sock->fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT | MSG_NOSIGNAL);
        if (r < 0 && SOCK_WOULDBLOCK()) {
            pp = &p->next;
            continue;
        }
        status = r >= 0 ? 0 : -1;
#endif
        *pp = p->next;
        SockCallback cb = p->cb;
        void *user = p->user;
        EngineSocket *s = p->sock;
        free(p);
        cb(status, user, s);
    }
}

int32_t sock_recv(EngineSocket *s, void *buf, int32_t size)
{
    if (!s)
        return -1;
    int r = (int)recv(s->fd, (char *)buf, (size_t)size, SOCK_FLAGS);
    if (r >= 0)
        return r;
    if (SOCK_WOULDBLOCK())
        return 0;
    fprintf(stderr, "Socket error; connection died\n");
    sock_close(s);
    return -1;
}

int32_t sock_recv_exact(EngineSocket *s, void *buf, int32_t n)
{
    if (!s)
        return -1;
    int r = (int)recv(s->fd, (char *)buf, (size_t)n, MSG_PEEK | SOCK_FLAGS);
    if (r < 0)
        return SOCK_WOULDBLOCK() ? 0 : -1;
    if (r != n)
        return 0;
    return (int32_t)recv(s->fd, (char *)buf, (size_t)n, SOCK_FLAGS);
}

int32_t sock_send(EngineSocket *s, const void *data, int32_t len)
{
    if (!s)
        return -1;
    return (int32_t)send(s->fd, (const char *)data, (size_t)len, SOCK_FLAGS);
}

int32_t sock_close(EngineSocket *s)
{
    if (!s)
        return 0;
    free(unlinkPending(s));
    SOCK_CLOSE(s->fd);
    free(s);
    return 0;
}

void sock_forget(EngineSocket *s)
{
    if (s)
        free(unlinkPending(s));
}
