// Fuzz target: the projectile tables (res/bullets.lst and res/bullets.dmg),
// text files from the game's data directory. The input is the list file, a
// NUL byte, then the damage file. The list fills at most PROJECTILE_MAX
// types and the damage table is exactly n x n for the n types read: no
// line may write past either, whatever the numbers, lengths or line ends.
// The reader is the game's own source, compiled in here.
#include "../../game/match/projectiles.cpp"

#include "engine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzz-projectiles.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    setenv("HOME", tmpl, 1);
    if (!tv_init_partial("rbfuzz") || chdir(tmpl) != 0)
        abort();
    return 0;
}

static void writeFile(const char *name, const uint8_t *data, size_t size)
{
    FILE *f = fopen(name, "wb");
    if (!f)
        abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *nul = (const uint8_t *)memchr(data, 0, size);
    const size_t list = nul ? (size_t)(nul - data) : size;
    writeFile("in.lst", data, list);
    writeFile("in.dmg", nul ? nul + 1 : data + size, nul ? size - list - 1 : 0);

    std::vector<ProjectileType> types(PROJECTILE_MAX);
    File *f = tv_file_open("in.lst", "rb");
    const int32_t n = projectile_types_read(f, types.data(), PROJECTILE_MAX);
    tv_file_close(f);
    if (n < 0 || n > PROJECTILE_MAX)
        abort();
    if (n > 0) {
        std::vector<int32_t> damage((size_t)n * (size_t)n);
        f = tv_file_open("in.dmg", "rb");
        projectile_damage_read(f, damage.data(), n);
        tv_file_close(f);
    }
    return 0;
}
