// Fuzz target: text sprite files, which come from the game's data directory
// or an archive. The input is the whole file; seeds name the sheet image
// "s.png" that the set-up writes, so inputs that load go on to run every
// sprite operation: no table may be read or written outside its bounds and
// no animation step may loop without end. There is no window; OpenGL calls
// without a context do nothing.
#include "sprite_exercise.h"

static std::string g_dir;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = fuzz_sprite_setup("sprite-text");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* Binary files are the other target's. */
    if (size >= 4 && data[0] == 0xEF && data[1] == 0x20 && data[2] == 0xFF && data[3] == 0x00)
        return 0;
    FILE *f = fopen("in.spr", "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
    if (Sprite *s = tv_sprite_load("in.spr", 0, TEX_RGBA8888)) {
        fuzz_sprite_exercise(s);
        tv_sprite_free(s);
    }
    return 0;
}
