/*
 * sockets.cpp - the game's socket helpers and message connections (see
 * sockets.h). One of the game's few OS-specific files: BSD sockets on
 * Linux, Winsock 2.0 on Windows.
 *
 * Receiving keeps a half-read message in the connection and reads only the
 * bytes still missing from it, so a peer that sends part of a message and
 * then falls silent never blocks the reader (which on the host serves every
 * other player too).
 */
#include "sockets.h"

#include "torvid.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef SOCKET os_sock;
typedef int socklen_t;
#define SEND_FLAGS 0
static int wouldBlock(void) { return WSAGetLastError() == WSAEWOULDBLOCK; }
static int interrupted(void) { return WSAGetLastError() == WSAEINTR; }
#else
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>
typedef int os_sock;
/* A send to a peer that has gone must fail, not raise SIGPIPE. */
#define SEND_FLAGS MSG_NOSIGNAL
static int wouldBlock(void) { return errno == EAGAIN || errno == EWOULDBLOCK; }
static int interrupted(void) { return errno == EINTR; }
#endif

static os_sock osSock(net_sock s) { return (os_sock)s; }

/* The handle of a socket the system made, or NET_NO_SOCKET when it failed.
 * No socket survives into the process that returning to the menus starts,
 * even one a thread opened while the others were being closed: Linux closes
 * it on exec, and Windows does not let the new process inherit it (the
 * restart passes handles on for the standard streams). */
static net_sock fromOs(os_sock s)
{
#ifdef _WIN32
    if (s == INVALID_SOCKET)
        return NET_NO_SOCKET;
    SetHandleInformation((HANDLE)s, HANDLE_FLAG_INHERIT, 0);
    return (net_sock)s;
#else
    if (s < 0)
        return NET_NO_SOCKET;
    fcntl(s, F_SETFD, FD_CLOEXEC);
    return (net_sock)s;
#endif
}

static int32_t closeSock(net_sock s)
{
#ifdef _WIN32
    return closesocket(osSock(s));
#else
    return close(osSock(s));
#endif
}

int32_t net_startup(void)
{
    static std::atomic<int32_t> state{0}; /* 0 not tried, 1 ready, -1 failed */
    if (state.load() != 0)
        return state.load() > 0 ? 0 : -1;
#ifdef _WIN32
    WSADATA data;
    int32_t ok = WSAStartup(MAKEWORD(2, 0), &data) == 0 && data.wVersion == MAKEWORD(2, 0);
    state.store(ok ? 1 : -1);
#else
    signal(SIGPIPE, SIG_IGN);
    state.store(1);
#endif
    return state.load() > 0 ? 0 : -1;
}

static void setNonBlocking(net_sock s)
{
#ifdef _WIN32
    u_long on = 1;
    ioctlsocket(osSock(s), FIONBIO, &on);
#else
    fcntl(osSock(s), F_SETFL, fcntl(osSock(s), F_GETFL, 0) | O_NONBLOCK);
#endif
}

/* Room for seconds of messages to a peer whose link has dropped for a
 * moment (a Wi-Fi outage): a send that finds the buffer full ends the
 * connection, so it must hold what goes out until the silence rules notice
 * (the host stops sending world states to a silent player after a second).
 * The system may cap the size. */
static void sendRoom(net_sock s)
{
    int size = 256 * 1024;
    setsockopt(osSock(s), SOL_SOCKET, SO_SNDBUF, (const char *)&size, sizeof size);
}

/* Send coalescing off on every session socket: input and state messages
 * are small and go out every frame, and waiting for the peer's
 * acknowledgement before sending the next one bunches them into clumps
 * a round trip apart. The bytes on the wire are the same. */
static void noDelay(net_sock s)
{
#ifdef _WIN32
    BOOL on = TRUE;
    setsockopt(osSock(s), IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
#else
    int on = 1;
    setsockopt(osSock(s), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
#endif
}

static void fillAddr(sockaddr_in *sa, uint32_t addr, uint16_t port)
{
    memset(sa, 0, sizeof *sa);
    sa->sin_family = AF_INET;
    sa->sin_port = htons(port);
    uint8_t b[4];
    net_addr_to_bytes(addr, b);
    memcpy(&sa->sin_addr, b, 4); /* the address field holds the four bytes in network order */
}

static uint32_t addrOf(const sockaddr_in *sa)
{
    uint8_t b[4];
    memcpy(b, &sa->sin_addr, 4);
    return net_addr_from_bytes(b);
}

static int setFlag(net_sock s, int level, int name)
{
    int on = 1;
    return setsockopt(osSock(s), level, name, (const char *)&on, sizeof on);
}

net_sock tcp_listen(uint16_t port)
{
    net_sock s = fromOs(socket(AF_INET, SOCK_STREAM, 0));
    if (s == NET_NO_SOCKET) {
        printf("socket");
        fflush(stdout);
        return NET_NO_SOCKET;
    }
#ifndef _WIN32
    /* Windows sets nothing: reuse-address there would let a second server
     * take a port that is already listened on, and exclusive use refuses a
     * new bind while connections of the last game linger, so hosting again
     * soon after going back would fail. Its default refuses only a port
     * another socket listens on. */
    setFlag(s, SOL_SOCKET, SO_REUSEADDR);
#endif
    sockaddr_in sa;
    fillAddr(&sa, 0, port);
    if (bind(osSock(s), (sockaddr *)&sa, sizeof sa) != 0) {
        printf("bind\n");
        fflush(stdout);
        closeSock(s);
        return NET_NO_SOCKET;
    }
    if (listen(osSock(s), 2) != 0) {
        printf("listen\n");
        fflush(stdout);
        closeSock(s);
        return NET_NO_SOCKET;
    }
    return s;
}

net_sock tcp_accept_from(net_sock listener, uint32_t *addr, uint16_t *port)
{
    if (addr)
        *addr = 0;
    if (port)
        *port = 0;
    if (listener == NET_NO_SOCKET)
        return NET_NO_SOCKET;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    net_sock s = fromOs(accept(osSock(listener), (sockaddr *)&sa, &len));
    if (s == NET_NO_SOCKET)
        return s;
    noDelay(s);
    sendRoom(s);
    if (sa.sin_family == AF_INET) {
        if (addr)
            *addr = addrOf(&sa);
        if (port)
            *port = ntohs(sa.sin_port);
    }
    return s;
}

net_sock tcp_accept(net_sock listener) { return tcp_accept_from(listener, nullptr, nullptr); }

uint16_t net_local_port(net_sock s)
{
    if (s == NET_NO_SOCKET)
        return 0;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    if (getsockname(osSock(s), (sockaddr *)&sa, &len) != 0 || sa.sin_family != AF_INET)
        return 0;
    return ntohs(sa.sin_port);
}

net_sock tcp_connect(uint32_t addr, uint16_t port)
{
    net_sock s = fromOs(socket(AF_INET, SOCK_STREAM, 0));
    if (s == NET_NO_SOCKET)
        return NET_NO_SOCKET;
    sockaddr_in sa;
    fillAddr(&sa, addr, port);
    sendRoom(s);
    if (connect(osSock(s), (sockaddr *)&sa, sizeof sa) != 0) {
        closeSock(s);
        return NET_NO_SOCKET;
    }
    noDelay(s);
    return s;
}

net_sock tcp_connect_start(uint32_t addr, uint16_t port)
{
    net_sock s = fromOs(socket(AF_INET, SOCK_STREAM, 0));
    if (s == NET_NO_SOCKET)
        return NET_NO_SOCKET;
    setNonBlocking(s);
    sendRoom(s);
    sockaddr_in sa;
    fillAddr(&sa, addr, port);
    if (connect(osSock(s), (sockaddr *)&sa, sizeof sa) != 0) {
#ifdef _WIN32
        const bool pending = WSAGetLastError() == WSAEWOULDBLOCK;
#else
        const bool pending = errno == EINPROGRESS || errno == EINTR;
#endif
        if (!pending) {
            closeSock(s);
            return NET_NO_SOCKET;
        }
    }
    noDelay(s);
    return s;
}

int32_t tcp_connect_check(net_sock s)
{
    if (s == NET_NO_SOCKET)
        return -1;
#ifdef _WIN32
    /* Winsock reports a finished connect as writable, a failed one in the exception set. */
    fd_set wr, ex;
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    FD_SET(osSock(s), &wr);
    FD_SET(osSock(s), &ex);
    timeval tv = {0, 0};
    if (select(0, nullptr, &wr, &ex, &tv) <= 0)
        return 0;
    if (FD_ISSET(osSock(s), &ex))
        return -1;
#else
    pollfd pf = {osSock(s), POLLOUT, 0};
    if (poll(&pf, 1, 0) <= 0)
        return 0;
#endif
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(osSock(s), SOL_SOCKET, SO_ERROR, (char *)&err, &len) != 0 || err != 0)
        return -1;
    return 1;
}

int32_t net_wait(const net_sock *socks, int32_t n, uint32_t timeout_ms)
{
#ifdef _WIN32
    /* Winsock's fd_set is a counted array of handles, not a bit set: it is
     * filled only up to its size, whatever the handles' values. */
    fd_set set;
    FD_ZERO(&set);
    for (int32_t i = 0; i < n && set.fd_count < FD_SETSIZE; i++)
        if (socks[i] != NET_NO_SOCKET)
            set.fd_array[set.fd_count++] = osSock(socks[i]);
    if (set.fd_count == 0) {
        if (timeout_ms)
            Sleep(timeout_ms);
        return 0;
    }
    timeval tv = {(long)(timeout_ms / 1000), (long)(timeout_ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) > 0;
#else
    /* poll takes descriptors of any value; select's bit set ends at FD_SETSIZE. */
    pollfd one[1];
    std::vector<pollfd> many;
    pollfd *fds = one;
    if (n > 1) {
        many.resize((size_t)n);
        fds = many.data();
    }
    nfds_t count = 0;
    for (int32_t i = 0; i < n; i++) {
        if (socks[i] == NET_NO_SOCKET)
            continue;
        fds[count].fd = osSock(socks[i]);
        fds[count].events = POLLIN;
        fds[count].revents = 0;
        count++;
    }
    int r;
    do {
        r = poll(fds, count, (int)timeout_ms);
    } while (r < 0 && errno == EINTR && timeout_ms == 0);
    return r > 0;
#endif
}

int32_t readable(net_sock s)
{
    if (s == NET_NO_SOCKET)
        return 0;
    return net_wait(&s, 1, 0);
}

uint32_t net_ticks(void)
{
#ifdef _WIN32
    return (uint32_t)GetTickCount();
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
#endif
}

void net_sock_close(net_sock s)
{
    if (s != NET_NO_SOCKET)
        closeSock(s);
}

static uint32_t lookup(const char *name)
{
    if (net_startup() < 0)
        return 0;
    hostent *h = gethostbyname(name);
    if (!h || h->h_addrtype != AF_INET || h->h_length != 4 || !h->h_addr_list || !h->h_addr_list[0])
        return 0;
    return net_addr_from_bytes((const uint8_t *)h->h_addr_list[0]);
}

uint32_t loopback_address(void) { return lookup("127.0.0.1"); }

uint32_t resolve(const char *text)
{
    char name[256];
    snprintf(name, sizeof name, "%s", text ? text : "");
    for (char *p = name; *p; p++)
        if (*p == ',')
            *p = '.';
    return lookup(name);
}

void net_sleep_ms(uint32_t ms)
{
#ifdef _WIN32
    Sleep(ms);
#else
    usleep((useconds_t)ms * 1000);
#endif
}

/* ------------------------------------------------------------ UDP */

net_sock udp_open(uint16_t port, int32_t *step)
{
    *step = 0;
    net_sock s = fromOs(socket(AF_INET, SOCK_DGRAM, 0));
    if (s == NET_NO_SOCKET)
        return NET_NO_SOCKET;
    setFlag(s, SOL_SOCKET, SO_BROADCAST);
    setFlag(s, SOL_SOCKET, SO_REUSEADDR);
    sockaddr_in sa;
    fillAddr(&sa, 0, port);
    if (bind(osSock(s), (sockaddr *)&sa, sizeof sa) != 0) {
        *step = 1;
        closeSock(s);
        return NET_NO_SOCKET;
    }
    /* Being reported readable does not promise a datagram: one whose
     * checksum fails is dropped only when read, and a blocking read would
     * then wait for the next one on the main thread. */
    setNonBlocking(s);
    return s;
}

int32_t udp_send(net_sock s, uint32_t addr, uint16_t port, const uint8_t *data, int32_t n)
{
    if (s == NET_NO_SOCKET)
        return -1;
    sockaddr_in sa;
    fillAddr(&sa, addr, port);
    return (int32_t)sendto(osSock(s), (const char *)data, n, 0, (sockaddr *)&sa, sizeof sa);
}

int32_t udp_recv(net_sock s, uint8_t *buf, int32_t cap, uint32_t *from)
{
    if (s == NET_NO_SOCKET)
        return -1;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    socklen_t len = sizeof sa;
    int32_t n;
    do {
        n = (int32_t)recvfrom(osSock(s), (char *)buf, cap, 0, (sockaddr *)&sa, &len);
    } while (n < 0 && interrupted());
#ifdef _WIN32
    /* Windows reports a datagram longer than the buffer as an error; its first cap bytes arrived. */
    if (n < 0 && WSAGetLastError() == WSAEMSGSIZE)
        n = cap;
#endif
    if (n < 0)
        return -1;
    *from = addrOf(&sa);
    return n;
}

/* ------------------------------------------------------------ message connections */

void conn_init(MsgConn *c, net_sock s)
{
    if (!c->lock)
        c->lock = tv_util_mutex_create();
    msg_asm_reset(&c->rx);
    if (s != NET_NO_SOCKET)
        setNonBlocking(s);
    tv_util_mutex_lock(c->lock);
    c->sock = s;
    tv_util_mutex_unlock(c->lock);
}

int32_t conn_is_open(MsgConn *c)
{
    tv_util_mutex_lock(c->lock);
    int32_t open = c->sock != NET_NO_SOCKET;
    tv_util_mutex_unlock(c->lock);
    return open;
}

int32_t conn_close(MsgConn *c)
{
    tv_util_mutex_lock(c->lock);
    int32_t was = c->sock != NET_NO_SOCKET;
    if (was)
        closeSock(c->sock);
    c->sock = NET_NO_SOCKET;
    tv_util_mutex_unlock(c->lock);
    return was;
}

int32_t conn_send(MsgConn *c, const uint8_t *msg)
{
    int32_t size = msg_size(msg);
    int32_t result = NET_OK;
    tv_util_mutex_lock(c->lock);
    if (c->sock == NET_NO_SOCKET) {
        result = NET_NONE;
    } else {
        int32_t sent = 0;
        while (sent < size) {
            int32_t n = (int32_t)send(osSock(c->sock), (const char *)msg + sent, size - sent, SEND_FLAGS);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && interrupted()) {
                continue;
            } else {
                /* Gone, failed, or so far behind that its buffers are full:
                 * a message cannot be left half sent, so the connection ends. */
                closeSock(c->sock);
                c->sock = NET_NO_SOCKET;
                result = NET_LOST;
                break;
            }
        }
    }
    tv_util_mutex_unlock(c->lock);
    return result;
}

int32_t conn_recv(MsgConn *c, uint8_t out[MSG_MAX_SIZE])
{
    int32_t result = NET_NONE;
    tv_util_mutex_lock(c->lock);
    while (c->sock != NET_NO_SOCKET && readable(c->sock)) {
        uint8_t chunk[MSG_MAX_SIZE];
        uint32_t want = msg_asm_want(&c->rx);
        int32_t n = (int32_t)recv(osSock(c->sock), (char *)chunk, (int)want, 0);
        if (n < 0 && (wouldBlock() || interrupted()))
            break;
        int32_t fed = n > 0 ? msg_asm_feed(&c->rx, chunk, (uint32_t)n) : MSG_ASM_BAD;
        if (fed == MSG_ASM_BAD) { /* end of stream, error, or a size that cannot be skipped */
            closeSock(c->sock);
            c->sock = NET_NO_SOCKET;
            msg_asm_reset(&c->rx);
            result = NET_LOST;
            break;
        }
        if (fed == MSG_ASM_DONE) {
            memcpy(out, c->rx.buf, msg_size(c->rx.buf));
            result = NET_OK;
            break;
        }
    }
    tv_util_mutex_unlock(c->lock);
    return result;
}
