// Fuzz target: tilesheet animation files, which come from the game's data
// directory or an archive. The first input byte picks the frame image (a
// strip one tile wide, a grid, an image smaller than a tile) and the sheet's
// grid; the rest is the file's body after its image line. The animations are
// applied to a sheet and stepped with frame times of 0 to 10 s: no table may
// be read or written outside its bounds, and no step may loop without end.
// There is no window; OpenGL calls without a context do nothing.
#include "engine.h"

#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_dir;
std::string g_images[3];

std::string writePng(const char *name, int w, int h)
{
    std::vector<uint8_t> px((size_t)w * h * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 31);
    std::string path = g_dir + "/" + name;
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4))
        abort();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzz-anim.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    g_dir = tmpl;
    setenv("HOME", tmpl, 1);
    if (!tv_init_partial("rbfuzz"))
        abort();
    renderInit();
    tv_engine->video.sx = 2.0f / 640;
    tv_engine->video.sy = 2.0f / 480;
    g_images[0] = writePng("strip.png", 8, 40);
    g_images[1] = writePng("grid.png", 24, 16);
    g_images[2] = writePng("tiny.png", 3, 5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t sel = data[0];
    std::string text = g_images[sel % 3] + "\n";
    text.append((const char *)data + 1, size - 1);
    const std::string path = g_dir + "/anim.txt";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);

    /* Sheets of 1 x 1 to 4 x 4 tiles of 8 x 8: targets past them are common. */
    Tilesheet *ts = tv_render_tilesheet_new(1 + (sel >> 2) % 4, 1 + (sel >> 4) % 4, 8, 8, TEX_RGBA8888);
    if (!ts)
        abort();
    if (tv_render_tilesheet_animation_apply(ts, path.c_str()) == 0) {
        static const uint32_t times[] = {0, 1, 16, 99, 100, 250, 10000};
        for (uint32_t ms : times) {
            tv_engine->core.prev_frame_ticks = 0;
            tv_engine->core.last_frame_ticks = ms;
            tv_render_tilesheet_animate(ts);
        }
        for (int32_t i = 0; i < ts->anim_count; i++) {
            const TileAnimation &a = ts->anims[i];
            if (a.frame_count > 0 && (a.current < 0 || a.current >= a.frame_count))
                abort();
        }
    }
    if (tv_render_tilesheet_free(ts) != nullptr)
        abort();
    return 0;
}
