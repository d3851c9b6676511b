/*
 * net_probe - the game (game_main, exactly as rootbrawl-linux runs it) with
 * a report of what a player would see, for the network tests and benchmarks.
 *
 * Linked with tv_loop and tv_keys_get wrapped. After every frame it prints,
 * each only when it changed: "state: N", "players: a|b|c" (the players-in-
 * game list), "games: ..." (the join list), "address: ..." (the typed
 * address), "popup: 0/1", "winner: ..." (on
 * the game-over screen), "roster: NAME=CHARACTER|..." (each players-list
 * line's name with the character beside it, "-" for one who watches),
 * "own: I" (the local player's object index), "view: W T B LINE" (watching
 * 0/1, the object watched, the leave box 0/1, the bottom line), "bars:
 * a|b|c|d" (the texts under the four health bars), "camera: X Y" and,
 * during a match, "obj I X Y" for every living object that moved (pixels,
 * checked every third frame), each line prefixed by the frame number; and
 * "standings: TITLE|LINE|..." (the standings the host sent, as the
 * game-over screen shows them),
 * every 600 frames "fps: N" (frames in the last second) and "frames: MEAN
 * P99 CPU", the mean and 99th percentile of the last 600 frames' times and
 * the process's CPU time per frame over them, all in microseconds.
 *
 * Environment:
 *   RB_NETPROBE_INPUT=random:SEED  random left/right/jump presses, a new set
 *                                  every 10-60 frames (no throwing, so
 *                                  nobody is hurt and a match lasts)
 *   RB_NETPROBE_INPUT=delay        presses right and left in turn and prints
 *                                  "delay: N", the frames from the first frame
 *                                  that saw a press to the first frame that
 *                                  drew its own player elsewhere ("delay:
 *                                  none" after 600 frames without); each key
 *                                  stays down 20 frames after that, and the
 *                                  next press waits until the player has
 *                                  stood still for 30 frames
 *   RB_NETPROBE_INPUT=pace         walks right and left in turn, 40
 *                                  frames each way, without a stop (a
 *                                  remote player moving at constant speed)
 *   RB_NETPROBE_WATCH=1            watches the first other living player:
 *                                  every 600 frames "watch: F S L", of the
 *                                  last F frames of the match S drew it where
 *                                  the frame before had (a stalled picture)
 *                                  and L is the longest run of those; and,
 *                                  where the game corrects a predicted own
 *                                  player, "corrections: N MAX" (so far, the
 *                                  largest in pixels), and "rtt: MS", the
 *                                  round trip to the host it measured
 *   RB_NETPROBE_QUIET=1            no "obj" lines
 *   RB_NETPROBE_END=PATH           on the host: when the file PATH exists
 *                                  during a match, it is removed and every
 *                                  living player but one dies (the first,
 *                                  second, ... in turn, round by round), so
 *                                  a test ends a round when it wants to
 *   RB_NETPROBE_SPAN=N             "frames:" every N frames instead of 600
 *   RB_NETPROBE_SLOW=MS            sleeps MS milliseconds after every frame;
 *                                  beyond the engine's 16 ms between frames
 *                                  that makes a slow machine
 * Keys typed into the window work as usual on top of the injected ones.
 */
#include "rounds.h"
#include "game.h"
#include "match_view.h"
#include "screen_players.h"
#include "screens.h"
#include "ui.h"
#include "world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" void __real_tv_loop(void);
extern "C" KeyState __real_tv_keys_get(void);

namespace {

const KeyState kLeft = 1u << 0, kRight = 1u << 1, kJump = 1u << 10;

uint32_t g_frame = 0;
KeyState g_injected = 0;
enum { INPUT_NONE, INPUT_RANDOM, INPUT_DELAY, INPUT_PACE } g_mode = INPUT_NONE;
uint32_t g_rand = 1;
uint32_t g_next_change = 0;
bool g_quiet = false;
bool g_watch = false;
uint32_t g_slow_ms = 0;

uint32_t lastState = 0xffffffffu;
std::string lastPlayers = "?", lastGames = "?", lastWinner = "?", lastAddress = "?", lastRoster = "?";
std::string lastView = "?", lastBars = "?", lastCamera = "?";
int lastPopup = -1, lastOwn = -2;
std::vector<std::pair<int32_t, int32_t>> lastPos;

// Delay measurement: the drawn position of the own player.
StateHandler g_match_render = nullptr;
bool g_have_drawn = false;
int32_t g_drawn_x = 0, g_drawn_y = 0;
enum { DELAY_IDLE, DELAY_WAITING, DELAY_HOLDING } g_delay = DELAY_IDLE;
uint32_t g_press_frame = 0, g_since = 0, g_presses = 0;
int32_t g_press_x = 0, g_press_y = 0, g_last_x = 0, g_last_y = 0;

uint32_t rnd(void)
{
    g_rand = g_rand * 1103515245u + 12345u;
    return g_rand >> 8;
}

std::string lines(UiWidget *lb)
{
    if (!lb)
        return "";
    std::string s;
    int32_t n = (int32_t)lb->get_prop(lb, UI_LISTBOX_COUNT);
    for (int32_t i = 0; i < n; i++) {
        const char *t = ui_listbox_get(lb, i);
        s += (i ? "|" : "") + std::string(t ? t : "");
    }
    return s;
}

void probeRender(void)
{
    if (g_match_render)
        g_match_render();
    GameWorld *w = game_world;
    if (w && w->own_object >= 0 && w->own_object < w->object_count) {
        g_drawn_x = w->objects[w->own_object].x / 1000;
        g_drawn_y = w->objects[w->own_object].y / 1000;
        g_have_drawn = true;
    }
}

// The watched remote player: its drawn x in the last frame, the stalls.
int32_t g_watch_obj = -1, g_watch_x = 0;
uint32_t g_watch_frames = 0, g_watch_stalled = 0, g_watch_run = 0, g_watch_longest = 0;

void watchFrame(void)
{
    GameWorld *w = game_world;
    if (!g_watch || !w || state_get() != STATE_GAME)
        return;
    if (g_watch_obj < 0) {
        for (int32_t i = 0; i < w->object_count; i++)
            if (i != w->own_object && w->objects[i].player >= 0 && w->objects[i].health > 0) {
                g_watch_obj = i;
                g_watch_x = w->objects[i].x / 1000;
                break;
            }
        return;
    }
    const WorldObject &o = w->objects[g_watch_obj];
    int32_t x = o.x / 1000;
    g_watch_frames++;
    if (x == g_watch_x) {
        g_watch_stalled++;
        if (++g_watch_run > g_watch_longest)
            g_watch_longest = g_watch_run;
    } else {
        g_watch_run = 0;
    }
    g_watch_x = x;
}

} // namespace

/* Present where the game predicts its own player: corrections so far and
 * the largest (1/1000 px). */
extern "C" __attribute__((weak)) void predict_stats_get(uint32_t *count, int32_t *largest);
/* Present where the game measures its round trip to the host: ms, or -1. */
extern "C" __attribute__((weak)) int32_t client_round_trip_ms(void);

namespace {

void watchReport(void)
{
    if (!g_watch || g_frame % 600 != 0 || state_get() != STATE_GAME)
        return;
    printf("%u watch: %u %u %u\n", g_frame, g_watch_frames, g_watch_stalled, g_watch_longest);
    g_watch_frames = g_watch_stalled = g_watch_longest = 0;
    if (predict_stats_get) {
        uint32_t n = 0;
        int32_t largest = 0;
        predict_stats_get(&n, &largest);
        printf("%u corrections: %u %d\n", g_frame, n, (int)((largest + 999) / 1000));
    }
    if (client_round_trip_ms)
        printf("%u rtt: %d\n", g_frame, (int)client_round_trip_ms());
}

void injectNext(void)
{
    if (g_mode == INPUT_PACE && state_get() == STATE_GAME) {
        g_injected = (g_frame / 40) % 2 ? kLeft : kRight;
        return;
    }
    if (g_mode == INPUT_RANDOM && g_frame >= g_next_change) {
        g_injected = 0;
        uint32_t r = rnd();
        if (r & 1)
            g_injected |= (r & 2) ? kLeft : kRight;
        if ((r & 12) == 12)
            g_injected |= kJump;
        g_next_change = g_frame + 10 + rnd() % 50;
    }
}

/* The delay measurement, after every frame: press, wait for the drawn own
 * player to move, hold a little, let go, wait until it stands still. */
void delayStep(void)
{
    if (g_mode != INPUT_DELAY || !g_have_drawn || state_get() != STATE_GAME)
        return;
    bool moved = g_drawn_x != g_last_x || g_drawn_y != g_last_y;
    g_last_x = g_drawn_x;
    g_last_y = g_drawn_y;
    switch (g_delay) {
    case DELAY_IDLE:
        g_since = moved ? 0 : g_since + 1;
        if (g_since >= 30) {
            g_injected = (g_presses++ & 1) ? kLeft : kRight;
            g_press_frame = g_frame + 1; /* the next frame is the first to see it */
            g_press_x = g_drawn_x;
            g_press_y = g_drawn_y;
            g_delay = DELAY_WAITING;
        }
        break;
    case DELAY_WAITING:
        if (g_drawn_x != g_press_x || g_drawn_y != g_press_y) {
            printf("%u delay: %u\n", g_frame, g_frame - g_press_frame);
            g_delay = DELAY_HOLDING;
            g_since = 0;
        } else if (g_frame - g_press_frame > 600) {
            printf("%u delay: none\n", g_frame);
            g_injected = 0;
            g_delay = DELAY_IDLE;
            g_since = 0;
        }
        break;
    case DELAY_HOLDING:
        if (++g_since >= 20) {
            g_injected = 0;
            g_delay = DELAY_IDLE;
            g_since = 0;
        }
        break;
    }
}

/* Frame times (wall clock, between the ends of two frames) and CPU time,
 * reported every g_span frames. */
std::vector<double> g_frame_us;
uint32_t g_span = 600;
double g_last_end = 0, g_cpu_mark = 0;

double nowUs(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

void frameTimes(void)
{
    double end = nowUs();
    if (g_last_end > 0)
        g_frame_us.push_back(end - g_last_end);
    g_last_end = end;
    if (g_frame % g_span != 0 || g_frame_us.empty())
        return;
    double cpu = (double)clock() * 1e6 / CLOCKS_PER_SEC;
    std::vector<double> v = g_frame_us;
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v)
        sum += x;
    size_t p99 = std::min(v.size() - 1, (size_t)(v.size() * 0.99));
    printf("%u frames: %.0f %.0f %.0f\n", g_frame, sum / v.size(), v[p99], (cpu - g_cpu_mark) / v.size());
    g_cpu_mark = cpu;
    g_frame_us.clear();
}

const char *g_end_file = nullptr;
uint32_t g_rounds_ended = 0;

/* The host ends the round: all living players but one die. */
void endRound(void)
{
    GameWorld *w = game_world;
    if (!g_end_file || !w || !w->is_host || state_get() != STATE_GAME || access(g_end_file, F_OK) != 0)
        return;
    unlink(g_end_file);
    std::vector<int32_t> alive;
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].player >= 0 && w->objects[i].health > 0)
            alive.push_back(i);
    if (alive.empty())
        return;
    const size_t keep = g_rounds_ended++ % alive.size();
    for (size_t k = 0; k < alive.size(); k++)
        if (k != keep)
            w->objects[alive[k]].health = 0;
}

std::string lastStandings;

void reportStandings(void)
{
    uint32_t version;
    const Standings *s = rounds_client_standings(&version);
    if (s->count == 0)
        return;
    char line[160];
    standings_title(s, line, sizeof line);
    std::string t = line;
    int32_t order[STANDINGS_MAX];
    const int32_t n = standings_order(s, order, STANDINGS_MAX);
    for (int32_t i = 0; i < n; i++) {
        standings_line(s, order, i, line, sizeof line);
        t += std::string("|") + line;
    }
    if (t != lastStandings) {
        printf("%u standings: %s\n", g_frame, t.c_str());
        lastStandings = t;
    }
}

void report(void)
{
    endRound();
    reportStandings();
    uint32_t st = state_get();
    if (g_frame % 600 == 0)
        printf("%u fps: %d\n", g_frame, (int)tv_fps());
    frameTimes();
    if (st != lastState) {
        printf("%u state: %u\n", g_frame, st);
        lastState = st;
    }
    std::string p = lines(screen_widgets.players_list);
    if (p != lastPlayers) {
        printf("%u players: %s\n", g_frame, p.c_str());
        lastPlayers = p;
    }
    std::string r;
    for (int32_t i = 0; i < players_line_count(); i++) {
        const int32_t n = players_line_player(i);
        r += (i ? "|" : "") + std::string(ui_listbox_get(screen_widgets.players_list, i)) + "=" +
             (n >= 0 && n <= 3 ? character_names[n] : "-");
    }
    if (r != lastRoster) {
        printf("%u roster: %s\n", g_frame, r.c_str());
        lastRoster = r;
    }
    std::string g = lines(screen_widgets.games_list);
    if (g != lastGames) {
        printf("%u games: %s\n", g_frame, g.c_str());
        lastGames = g;
    }
    if (UiWidget *e = screen_widgets.address_entry) {
        const char *t = (const char *)e->get_prop(e, UI_ENTRY_TEXT);
        std::string a = t ? t : "";
        if (a != lastAddress) {
            printf("%u address: %s\n", g_frame, a.c_str());
            lastAddress = a;
        }
    }
    int popup = ui_popup_get() != nullptr;
    if (popup != lastPopup) {
        printf("%u popup: %d\n", g_frame, popup);
        lastPopup = popup;
    }
    if (st == STATE_GAME_OVER && screen_widgets.winner_label) {
        UiWidget *l = screen_widgets.winner_label;
        const char *t = (const char *)l->get_prop(l, UI_LABEL_TEXT);
        std::string wl = t ? t : "";
        if (wl != lastWinner) {
            printf("%u winner: %s\n", g_frame, wl.c_str());
            lastWinner = wl;
        }
    }
    GameWorld *w = game_world;
    if (st == STATE_GAME && w) {
        if (state_render[STATE_GAME] != probeRender && !g_match_render) {
            g_match_render = state_render[STATE_GAME];
            state_render[STATE_GAME] = probeRender;
        }
        const MatchViewState v = match_view_state();
        const std::string view = std::to_string(v.watching) + " " + std::to_string(v.target) + " " +
                                 std::to_string(v.leave_box) + " " + v.line;
        if (view != lastView) {
            printf("%u view: %s\n", g_frame, view.c_str());
            lastView = view;
        }
        std::string bars;
        for (int32_t p = 0; p < 4; p++)
            bars += (p ? "|" : "") + std::string(match_view_bar_name(p));
        if (bars != lastBars) {
            printf("%u bars: %s\n", g_frame, bars.c_str());
            lastBars = bars;
        }
        const std::string cam = std::to_string(w->camera_x) + " " + std::to_string(w->camera_y);
        if (!g_quiet && cam != lastCamera) {
            printf("%u camera: %s\n", g_frame, cam.c_str());
            lastCamera = cam;
        }
        if (w->own_object != lastOwn) {
            printf("%u own: %d\n", g_frame, (int)w->own_object);
            lastOwn = w->own_object;
        }
        if (!g_quiet && g_frame % 3 == 0) {
            lastPos.resize((size_t)(w->object_count > 0 ? w->object_count : 0), {-1, -1});
            for (int32_t i = 0; i < w->object_count; i++) {
                const WorldObject &o = w->objects[i];
                std::pair<int32_t, int32_t> pos(o.x / 1000, o.y / 1000);
                if (o.health != 0 && pos != lastPos[(size_t)i]) {
                    printf("%u obj %d %d %d\n", g_frame, (int)i, (int)pos.first, (int)pos.second);
                    lastPos[(size_t)i] = pos;
                }
            }
        }
    }
}

} // namespace

extern "C" KeyState __wrap_tv_keys_get(void) { return __real_tv_keys_get() | g_injected; }

extern "C" void __wrap_tv_loop(void)
{
    __real_tv_loop();
    if (g_slow_ms)
        usleep(g_slow_ms * 1000);
    g_frame++;
    watchFrame();
    report();
    watchReport();
    injectNext();
    delayStep();
    fflush(stdout);
}

int main(int argc, char **argv)
{
    const char *in = getenv("RB_NETPROBE_INPUT");
    if (in && !strncmp(in, "random", 6)) {
        g_mode = INPUT_RANDOM;
        g_rand = in[6] == ':' ? (uint32_t)strtoul(in + 7, nullptr, 10) : 1u;
    } else if (in && !strcmp(in, "delay")) {
        g_mode = INPUT_DELAY;
    } else if (in && !strcmp(in, "pace")) {
        g_mode = INPUT_PACE;
    }
    g_watch = getenv("RB_NETPROBE_WATCH") != nullptr;
    g_quiet = getenv("RB_NETPROBE_QUIET") != nullptr;
    g_end_file = getenv("RB_NETPROBE_END");
    if (const char *span = getenv("RB_NETPROBE_SPAN"))
        g_span = (uint32_t)atoi(span) > 0 ? (uint32_t)atoi(span) : 600;
    if (const char *slow = getenv("RB_NETPROBE_SLOW"))
        g_slow_ms = (uint32_t)strtoul(slow, nullptr, 10);
    return game_main(argc, argv);
}
