// Fuzz target: binary sprite files. The input is the record image after the
// magic word, which the target puts in front; seeds are whole records naming
// the sheet image "s.png" that the set-up writes. Short records, frame
// counts past 8, paths without a terminator and any values in the fields
// must be refused or handled without leaving the record's tables, and
// loaded sprites go on to run every sprite operation. There is no window;
// OpenGL calls without a context do nothing.
#include "sprite_exercise.h"

static std::string g_dir;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = fuzz_sprite_setup("sprite-binary");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *f = fopen("in.spr", "wb");
    if (!f)
        abort();
    static const uint8_t magic[4] = {0xEF, 0x20, 0xFF, 0x00};
    fwrite(magic, 1, 4, f);
    fwrite(data, 1, size, f);
    fclose(f);
    if (Sprite *s = tv_sprite_load("in.spr", data && size ? data[0] : 0, TEX_RGBA8888)) {
        fuzz_sprite_exercise(s);
        tv_sprite_free(s);
    }
    return 0;
}
