/*
 * projectiles.cpp - reads the projectile tables, text files from the data
 * directory: a list of types (one line of seven integers each: source
 * rectangle x, y, w, h in the picture, horizontal and vertical speed,
 * lifetime) and an n x n damage table.
 *
 * Lines are read into a 2048-byte buffer (a longer line continues as the
 * next one) and split on spaces by the engine; missing numbers stay 0 and
 * extra ones are ignored, so any file fills at most the rows it is given.
 * At most PROJECTILE_MAX types are read, which also bounds the damage table.
 *
 * Needs only the engine's file API, so it is fuzzed on its own.
 */
#include "match.h"

namespace {

const int32_t kLine = 2048;

bool emptyLine(const char *line) { return line[0] == 0 || line[0] == '\n' || (line[0] == '\r' && line[1] == '\n'); }

} // namespace

int32_t projectile_types_read(File *f, ProjectileType *out, int32_t max)
{
    char line[kLine];
    int32_t n = 0;
    while (f && n < max && n < PROJECTILE_MAX && !tv_file_eof(f)) {
        line[0] = 0;
        tv_file_gets(line, kLine, f);
        if (emptyLine(line))
            break;
        int32_t v[7] = {0, 0, 0, 0, 0, 0, 0};
        tv_util_string_to_int_array(line, " ", v, 7);
        out[n++] = ProjectileType{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    }
    return n;
}

void projectile_damage_read(File *f, int32_t *damage, int32_t n)
{
    char line[kLine];
    for (int32_t i = 0; f && i < n && !tv_file_eof(f); i++) {
        line[0] = 0;
        tv_file_gets(line, kLine, f);
        tv_util_string_to_int_array(line, " ", damage + (size_t)i * (size_t)n, n);
    }
}
