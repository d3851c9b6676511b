// The match's cost per frame, as shares of the 16 ms a frame may take:
//  - world_step alone, on a host, with 50 objects (4 players running,
//    jumping, pulling and throwing by a fixed pattern, 46 plants growing,
//    flying and landing) on a closed 60 x 30 room;
//  - one whole match frame (the render handler: step, map layers, sprites,
//    health bars) on the game's own map filled up to 50 objects, ending
//    with glFinish so that the software renderer's work is counted;
//  - the same frame with the player's view over it (names under the four
//    bars, the own character out and the "watching" line), in blocks that
//    take turns with blocks of the plain frame, and their ratio.
// Times are process CPU time (the renderer's threads included), so a busy
// machine slows the figures less than it would wall-clock times.
#include "bench.h"
#include "../tests/helpers/test_world.h"
#include "data.h"
#include "game.h"
#include "match_view.h"
#include "screen_players.h"
#include "ui.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace testworld;

namespace {

const double kBudgetUs = 16000.0;


/* The buttons of frame f for player p: runs, jumps and actions out of step. */
void press(int32_t f, int32_t p)
{
    PlayerInput &in = player_input[p];
    const bool right = ((f + 37 * p) / 90) % 2 == 0;
    in.right = right;
    in.left = !right;
    if ((f + 11 * p) % 40 == 0)
        in.jump = 1;
    if ((f + 7 * p) % 25 == 0)
        in.action = 1;
}

/* Nobody dies: health is topped up between the timed steps. */
void keepAlive(GameWorld *w)
{
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].player >= 0 && w->objects[i].health > 0)
            w->objects[i].health = w->objects[i].max_health;
}

void report(const char *what, double seconds, int32_t frames)
{
    const double us = seconds * 1e6 / frames;
    printf("%-52s %9.1f us CPU per frame = %6.2f%% of a 16 ms frame\n", what, us, 100.0 * us / kBudgetUs);
}

double benchStep(int32_t frames)
{
    std::vector<std::string> rows(30, "#" + std::string(58, '.') + "#");
    rows.front() = rows.back() = std::string(60, '#');
    for (int c = 8; c < 52; c++) /* two floors to jump onto */
        rows[23][c] = rows[17][c + (c % 2)] = '=';
    TestWorld t(rows);
    for (int32_t p = 0; p < 4; p++)
        t.player(p, 5 + 14 * p, 26);
    for (int32_t i = 0; i < 46; i++)
        t.plant(2 + (i * 5) % 56, i % 3 == 0 ? 22 : i % 3 == 1 ? 16 : 28);
    t.begin();
    for (int32_t f = 0; f < 200; f++) /* warm up: everyone lands */
        t.step();
    double cpu = 0;
    for (int32_t f = 0; f < frames; f++) {
        for (int32_t p = 0; p < 4; p++)
            press(f, p);
        keepAlive(&t.w);
        now_ms() += frame_ms();
        double t0 = cpuSeconds();
        world_step(&t.w);
        cpu += cpuSeconds() - t0;
    }
    return cpu;
}

/* The game's map with as many plants added as make 50 objects. */
bool fillMap(GameWorld *w)
{
    match_start_map(DATA_MAP);
    if (!w->map || w->object_count == 0)
        return false;
    const int32_t n = w->object_count;
    std::vector<WorldObject> old(w->objects, w->objects + n);
    std::vector<int32_t> plants;
    for (int32_t i = 0; i < n; i++)
        if (old[i].logic == plant_logic)
            plants.push_back(i);
    if (plants.empty())
        return false;
    world_objects_alloc(w, 50);
    for (int32_t i = 0; i < 50; i++) {
        const WorldObject &src = old[i < n ? i : plants[(size_t)i % plants.size()]];
        Sprite *s = src.sprite;
        if (i >= n) {
            const MapObject &mo = w->map->objects[plants[(size_t)i % plants.size()]];
            char *path = game_path(tv_map_prop(mo.properties, "sprite"));
            s = tv_sprite_load(path, 0, TV_TEX_RGBA5551);
            free(path);
            tv_sprite_animate_start(s);
        }
        const PlantData *pd = (const PlantData *)src.priv;
        int32_t x = src.logic == plant_logic && pd ? pd->home_x : src.x;
        int32_t y = src.logic == plant_logic && pd ? pd->home_y : src.y;
        world_object_begin(w, i, s, src.logic, src.player, x, y, src.layer);
    }
    w->own_object = 0;
    for (int32_t i = 0; i < 50; i++)
        if (w->objects[i].player == 0)
            w->own_object = i;
    return true;
}

double frames(GameWorld *w, int32_t n);

double benchFrame(int32_t n, int32_t *objects)
{
    GameWorld *w = game_world;
    w->own_player = 0;
    w->is_host = 1;
    if (!fillMap(w))
        return -1;
    *objects = w->object_count;
    for (int32_t f = 0; f < 100; f++) {
        now_ms() += frame_ms();
        world_step(w);
    }
    return frames(w, n);
}

/* The plain frame and the frame with the view, in alternating blocks of a
 * tenth each: both see the same machine load. */
void benchView(int32_t n, double *plain, double *view)
{
    GameWorld *w = game_world;
    const char *names[4] = {"Ada", "Computer 1 (Hard)", "Somebody With A Rather Long Name", "Computer 3 (Hard)"};
    for (int32_t p = 0; p < 4; p++)
        players_line_add(p, names[p]);
    *plain = *view = 0;
    for (int32_t block = 0; block < 10; block++) {
        match_view = MatchView{};
        *plain += frames(w, n / 10);
        match_view_install();
        frames(w, 1); /* the view sees the own character alive once */
        w->objects[w->own_object].health = 0; /* then out: the view follows another */
        *view += frames(w, n / 10);
        w->objects[w->own_object].health = w->objects[w->own_object].max_health;
    }
    match_view = MatchView{};
}

double frames(GameWorld *w, int32_t n)
{
    double cpu = 0;
    for (int32_t f = 0; f < n; f++) {
        for (int32_t p = 0; p < 4; p++)
            press(f, p);
        keepAlive(w);
        now_ms() += frame_ms();
        glClear(GL_COLOR_BUFFER_BIT);
        double t0 = cpuSeconds();
        tv_render_begin();
        tv_render_blend_enable();
        match_frame();
        tv_render_end();
        glFinish();
        cpu += cpuSeconds() - t0;
        if (f % 50 == 49)
            tv_loop(); /* present now and then, as a real window must */
    }
    return cpu;
}

} // namespace

int main()
{
    BenchHome home;
    if (!home.ok)
        return 1;
    if (!benchWindowOpen()) {
        fprintf(stderr, "bench_match: no window\n");
        return 1;
    }
    /* The game's data is found as the game finds it: from its directory. */
    if (char *exe = tv_fs_exec_path()) {
        std::string dir(exe);
        free(exe);
        if (chdir(dir.substr(0, dir.rfind('/')).c_str()) != 0)
            fprintf(stderr, "bench_match: cannot enter the executable's directory\n");
    }
    match_setup();
    install_fakes();
    session_ops.sound_send = nullptr; /* nothing to record here */
    session_ops.game_over_send = nullptr;
    frame_ms() = 16;

    const int32_t steps = 20000, frames = 600;
    report("world_step, 50 objects", benchStep(steps), steps);
    int32_t objects = 0;
    double cpu = benchFrame(frames, &objects);
    if (cpu < 0) {
        fprintf(stderr, "bench_match: the game's map (%s) did not load\n", DATA_MAP);
        return 1;
    }
    char what[96];
    snprintf(what, sizeof what, "match frame (step, map, sprites, bars), %d objects", (int)objects);
    report(what, cpu, frames);

    /* The view needs the screens' font. */
    if (char *font = game_path(DATA_FONT)) {
        small_font = tv_font_load(font, 16, 256, 256);
        big_font = tv_font_load(font, 36, 256, 256);
        free(font);
    }
    ui_init(4);
    double plain = 0, view = 0;
    benchView(frames, &plain, &view);
    report("  taking turns: plain frame", plain, frames);
    report("  taking turns: with the view (names, watching)", view, frames);
    printf("%-52s %9.3f\n", "  view / plain", plain > 0 ? view / plain : 0.0);
    return 0;
}
