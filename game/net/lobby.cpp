/*
 * lobby.cpp - the lobby socket, announcements, the join list and the two
 * joins (see lobby.h). The list logic itself is lobby_datagram (msg.cpp);
 * here it is fed from the socket and pointed at the join list's list box,
 * which the game's screen hands in.
 */
#include "lobby.h"

#include "client.h"
#include "msg.h"
#include "sockets.h"
#include "torvid.h"
#include "ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

std::atomic<net_sock> g_lobby{NET_NO_SOCKET};
uint32_t g_broadcast = 0; /* set before any announcing thread exists */

/* The line of each listed host by its address (main thread), so that an
 * announcement finds its line without reading the list box's lines; and
 * when each line's game was last heard, line by line. */
std::unordered_map<uint32_t, int32_t> g_lines;
uint32_t g_heard[LOBBY_GAMES_MAX];

int32_t listCount(void *ctx) { return (int32_t)((UiWidget *)ctx)->get_prop((UiWidget *)ctx, UI_LISTBOX_COUNT); }
const char *listGet(void *ctx, int32_t i) { return ui_listbox_get((UiWidget *)ctx, i); }
void listSet(void *ctx, int32_t i, const char *text) { ui_listbox_set((UiWidget *)ctx, i, text); }
void listAdd(void *ctx, const char *text)
{
    g_lines[(uint32_t)strtoul(text, nullptr, 10)] = listCount(ctx);
    ui_listbox_add((UiWidget *)ctx, text);
}
int32_t listFind(void *, uint32_t addr)
{
    auto it = g_lines.find(addr);
    return it == g_lines.end() ? -1 : it->second;
}
void listRemove(void *ctx, int32_t index)
{
    for (auto it = g_lines.begin(); it != g_lines.end();) {
        if (it->second == index) {
            it = g_lines.erase(it);
            continue;
        }
        if (it->second > index)
            it->second--;
        ++it;
    }
    ui_listbox_remove((UiWidget *)ctx, index);
}

} // namespace

int32_t lobby_open(uint16_t port)
{
    if (g_lobby.load() != NET_NO_SOCKET)
        return 0;
    if (net_startup() < 0)
        return -1;
    int32_t step;
    net_sock s = udp_open(port, &step);
    if (s == NET_NO_SOCKET) {
        printf(step == 0 ? "failed to open lobby socket\n" : "failed to bind lobby socket\n");
        fflush(stdout);
        return -1;
    }
    g_broadcast = resolve("255.255.255.255");
    g_lobby.store(s);
    return 0;
}

void lobby_close(void) { net_sock_close(g_lobby.exchange(NET_NO_SOCKET)); }

void lobby_announce(const char *name)
{
    uint8_t d[MSG_ANNOUNCE_SIZE];
    msg_announce_encode(d, name);
    udp_send(g_lobby.load(), g_broadcast, LOBBY_PORT, d, MSG_ANNOUNCE_SIZE);
}

void lobby_poll(UiWidget *games_list)
{
    const uint32_t now = tv_time_get();
    LobbyList list = {games_list, listCount, listGet, listSet, listAdd, listFind, listRemove};
    net_sock s = g_lobby.load();
    if (readable(s)) {
        uint8_t d[MSG_ANNOUNCE_SIZE];
        uint32_t from = 0;
        int32_t n = udp_recv(s, d, sizeof d, &from);
        int32_t line = n >= 0 && games_list ? lobby_datagram(d, (size_t)n, from, &list) : -1;
        if (line >= 0 && line < LOBBY_GAMES_MAX)
            g_heard[line] = now;
    }
    /* Games that stopped announcing (or never were) leave the list. */
    if (games_list)
        lobby_expire(&list, g_heard, now);
}

int32_t lobby_join_selected(UiWidget *games_list)
{
    UiWidget *lb = games_list;
    if (!lb)
        return -1;
    int32_t selected = (int32_t)lb->get_prop(lb, UI_LISTBOX_SELECTED);
    const char *line = selected >= 0 ? ui_listbox_get(lb, selected) : nullptr;
    if (!line)
        return -1;
    return client_join_begin((uint32_t)strtoul(line, nullptr, 10));
}

int32_t lobby_join_address(const char *text)
{
    if (!text || !*text)
        return -1;
    return client_join_begin(resolve(text));
}
