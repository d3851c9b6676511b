// Shared by the sprite fuzz targets: an engine without a window, a small
// sheet image "s.png" in the current directory (the seeds name it), and a
// run of every sprite operation over a loaded sprite, checking that the
// direction and frame stay inside the record's tables.
#ifndef TV_FUZZ_SPRITE_EXERCISE_H
#define TV_FUZZ_SPRITE_EXERCISE_H

#include "engine.h"
#include "sprite.h"

#include <stb_image_write.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string fuzz_sprite_setup(const char *tag)
{
    std::string tmpl = std::string("/tmp/tvfuzz-") + tag + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        abort();
    const std::string dir = buf.data();
    setenv("HOME", dir.c_str(), 1);
    if (!tv_init_partial("rbfuzz"))
        abort();
    renderInit();
    tv_engine->video.sx = 2.0f / 640;
    tv_engine->video.sy = 2.0f / 480;
    if (chdir(dir.c_str()) != 0)
        abort();
    std::vector<uint8_t> px(64 * 32 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 29);
    if (!stbi_write_png("s.png", 64, 32, 4, px.data(), 64 * 4))
        abort();
    return dir;
}

inline void fuzz_sprite_check(const Sprite *s)
{
    if (s->direction >= SPRITE_DIRECTIONS || s->frame >= SPRITE_FRAMES)
        abort();
    for (const SpriteDirection &d : s->dirs)
        if (d.frame_count > SPRITE_FRAMES)
            abort();
}

/* Pretends ms milliseconds passed since the last update, then draws. */
inline void fuzz_sprite_age_draw(Sprite *s, int32_t ms)
{
    s->last_tick = (int32_t)((uint32_t)tpw_ticks() - (uint32_t)ms);
    tv_sprite_draw(s);
    fuzz_sprite_check(s);
}

inline void fuzz_sprite_exercise(Sprite *s)
{
    fuzz_sprite_check(s);
    static const int32_t ages[] = {0, 1, 49, 50, 250, 100000, INT32_MAX};
    for (int32_t ms : ages)
        fuzz_sprite_age_draw(s, ms);
    tv_sprite_animate_start(s);
    for (int32_t ms : ages)
        fuzz_sprite_age_draw(s, ms);
    static const uint32_t picks[] = {0, 1, 2, 7, 8, 31, 32, 0xFFFFFFFFu};
    for (uint32_t p : picks) {
        tv_sprite_direction_set(s, p);
        fuzz_sprite_age_draw(s, 30);
        tv_sprite_frame_set(s, p);
        tv_sprite_activate(s, p);
        tv_sprite_animate_repeat(s, (int32_t)(p & 1));
        fuzz_sprite_age_draw(s, 1000);
        int32_t x, y, w, h;
        tv_sprite_hitbox(s, &x, &y, &w, &h);
        tv_sprite_hitbox_last(s, &x, &y, &w, &h);
    }
    static const int32_t angles[] = {INT32_MIN, -1, 0, 900, 3599, 3600, INT32_MAX};
    for (int32_t a : angles) {
        tv_sprite_rotate(s, a);
        tv_sprite_move(s, a, a / -2);
    }
    tv_sprite_animate_stop(s);
    fuzz_sprite_check(s);
}

#endif
