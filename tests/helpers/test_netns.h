/*
 * test_netns.h - moves the calling process into a network namespace of its
 * own, with only its loopback (up), for tests and benchmarks that listen,
 * connect or broadcast: nothing they send can leave the process's own
 * loopback.
 *
 * Needs: Linux and the right to make a namespace (root or CAP_SYS_ADMIN).
 * Limits: call it before any thread starts, and before any socket is made
 * that should live in the namespace (a global initialiser does both).
 */
#ifndef TV_TEST_NETNS_H
#define TV_TEST_NETNS_H

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

/* A network namespace with only its loopback, up; false when not allowed
 * (the caller then skips, never runs outside one). */
inline bool test_private_network(void)
{
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

#endif
