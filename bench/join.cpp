// The join screen's cost per frame while announcements of ever new hosts
// arrive, against the same screen without them: the game's own screens,
// lobby socket and state loop in a window, and datagrams sent to its lobby
// port from a new loopback address each (127.1.0.0 on), two a frame (as
// many as the screen reads a frame), 10,000 in all unless a count is given.
// Times are process CPU time per frame (the software renderer's threads
// included) and the wall-clock frame time (at least 16 ms by the engine).
// A third span draws the list as it ended with nothing arriving, which
// tells the cost of the datagrams from that of drawing more lines.
//
// Runs in a private network namespace made with unshare() (needs root):
// nothing is sent outside it.
#include "../tests/helpers/test_netns.h"
#include "bench.h"
#include "game.h"
#include "lobby.h"
#include "msg.h"
#include "net.h"
#include "wiring.h"
#include "screens.h"
#include "sockets.h"
#include "ui.h"
#include "world.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

double wallUs(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

/* One announcement from 127.1.0.0 + i to the lobby port. */
void announceFrom(uint32_t i)
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return;
    sockaddr_in from;
    memset(&from, 0, sizeof from);
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f010000u + i);
    sockaddr_in to = from;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(LOBBY_PORT);
    uint8_t d[MSG_ANNOUNCE_SIZE];
    msg_announce_encode(d, ("Spoof " + std::to_string(i)).c_str());
    if (bind(s, (sockaddr *)&from, sizeof from) == 0)
        sendto(s, d, sizeof d, 0, (sockaddr *)&to, sizeof to);
    close(s);
}

struct Span {
    std::vector<double> cpu_us, wall_us;
    void add(double cpu, double wall)
    {
        cpu_us.push_back(cpu);
        wall_us.push_back(wall);
    }
    static double mean(const std::vector<double> &v)
    {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0 : s / v.size();
    }
    static double p99(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, (size_t)(v.size() * 0.99))];
    }
};

/* One frame of the screen, timed. */
void frame(Span &span)
{
    double c0 = cpuSeconds(), w0 = wallUs();
    state_frame();
    span.add((cpuSeconds() - c0) * 1e6, wallUs() - w0);
}

} // namespace

int main(int argc, char **argv)
{
    const uint32_t count = argc > 1 ? (uint32_t)strtoul(argv[1], nullptr, 10) : 10000u;
    if (!test_private_network()) {
        printf("join: skipped (no private network namespace: needs root)\n");
        return 0;
    }
    BenchHome home;
    if (!benchWindowOpen()) {
        fprintf(stderr, "join: no window\n");
        return 1;
    }
    std::string dir = ".";
    if (char *exe = tv_fs_exec_path()) {
        std::string p = exe;
        dir = p.substr(0, p.rfind('/'));
        free(exe);
    }
    if (screens_fonts_load(dir.c_str()) < 0) {
        fprintf(stderr, "join: no font in %s/res\n", dir.c_str());
        return 1;
    }
    match_setup();
    ui_init(4);
    screens_build();
    game_wire();
    if (lobby_open(LOBBY_PORT) < 0)
        return 1;
    player_name_set("Bench");
    state_set(STATE_JOIN_LIST);

    for (int i = 0; i < 60; i++) { /* warm up */
        Span s;
        frame(s);
    }
    Span quiet, busy, after;
    for (uint32_t i = 0; i < 1000; i++)
        frame(quiet);
    for (uint32_t i = 0; i < count; i += 2) {
        announceFrom(i);
        if (i + 1 < count)
            announceFrom(i + 1);
        frame(busy);
    }
    for (int i = 0; i < 10; i++) /* what is still waiting */
        frame(busy);
    for (uint32_t i = 0; i < 1000; i++) /* the same list, nothing arriving */
        frame(after);
    UiWidget *lb = screen_widgets.games_list;
    const int32_t lines = (int32_t)lb->get_prop(lb, UI_LISTBOX_COUNT);

    const double qc = Span::mean(quiet.cpu_us), bc = Span::mean(busy.cpu_us);
    printf("join: %u distinct announcements, two a frame; the list ends with %d games\n", count, lines);
    printf("join: CPU per frame, mean / p99 (us): without %.0f / %.0f, while they arrive %.0f / %.0f: %.2fx\n", qc,
           Span::p99(quiet.cpu_us), bc, Span::p99(busy.cpu_us), qc > 0 ? bc / qc : 0.0);
    printf("join: CPU per frame with the list as it ended and nothing arriving: %.0f / %.0f (us): %.2fx\n",
           Span::mean(after.cpu_us), Span::p99(after.cpu_us), qc > 0 ? Span::mean(after.cpu_us) / qc : 0.0);
    printf("join: frame time, mean / p99 (ms): without %.2f / %.2f, while they arrive %.2f / %.2f: %.2fx\n",
           Span::mean(quiet.wall_us) / 1000, Span::p99(quiet.wall_us) / 1000, Span::mean(busy.wall_us) / 1000,
           Span::p99(busy.wall_us) / 1000, Span::mean(busy.wall_us) / Span::mean(quiet.wall_us));
    lobby_close();
    tv_quit();
    return 0;
}
