/*
 * lobby.cpp - the lobby socket, announcements, the join list and the two
 * joins (see lobby.h). The list logic itself is lobby_datagram (msg.cpp);
 * here it is fed from the socket and pointed at the screen's list box.
 */
#include "lobby.h"

#include "client.h"
#include "game.h"
#include "msg.h"
#include "screens.h"
#include "sockets.h"
#include "ui.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

std::atomic<net_sock> g_lobby{NET_NO_SOCKET};
uint32_t g_broadcast = 0; /* set before any announcing thread exists */

/* The line of each listed host by its address (main thread), so that an
 * announcement finds its line without reading the list box's lines. */
std::unordered_map<uint32_t, int32_t> g_lines;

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

/* The players screen follows once the connection is made (client_join_poll). */
void joined(uint32_t address) { client_join_begin(address); }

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

void lobby_poll(void)
{
    net_sock s = g_lobby.load();
    if (!readable(s))
        return;
    uint8_t d[MSG_ANNOUNCE_SIZE];
    uint32_t from = 0;
    int32_t n = udp_recv(s, d, sizeof d, &from);
    if (n < 0 || !screen_widgets.games_list)
        return;
    LobbyList list = {screen_widgets.games_list, listCount, listGet, listSet, listAdd, listFind};
    lobby_datagram(d, (size_t)n, from, &list);
}

void lobby_join_selected(void)
{
    UiWidget *lb = screen_widgets.games_list;
    if (!lb)
        return;
    int32_t selected = (int32_t)lb->get_prop(lb, UI_LISTBOX_SELECTED);
    const char *line = selected >= 0 ? ui_listbox_get(lb, selected) : nullptr;
    if (!line)
        return;
    joined((uint32_t)strtoul(line, nullptr, 10));
}

void lobby_join_address(void)
{
    UiWidget *e = screen_widgets.address_entry;
    const char *text = e ? (const char *)e->get_prop(e, UI_ENTRY_TEXT) : nullptr;
    if (!text || !*text)
        return;
    joined(resolve(text));
}
