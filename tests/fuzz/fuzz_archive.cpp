// Fuzz target: mounting an archive from arbitrary bytes, then reading every
// member through the File API (reads, seeks, lines, words, compressed
// streams) and looking names up through the search order. Checks that no
// read leaves a member's window.
#include "fs.h"
#include "torvid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static std::string g_path, g_dir;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // An empty working directory: lookups by member name must not find real files.
    char tmpl[] = "/tmp/tvfuzz.XXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    std::string cwd = std::string(tmpl) + "/cwd";
    if (mkdir(cwd.c_str(), 0700) != 0 || chdir(cwd.c_str()) != 0)
        abort();
    g_path = std::string(tmpl) + "/in.tvi";
    g_dir = tmpl;
    atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

static void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static void exercise(File *f, uint32_t size)
{
    char buf[300];
    int64_t total = 0;
    for (int32_t n; (n = tv_file_read(buf, (int32_t)sizeof buf, f)) > 0;)
        total += n;
    check(total == size && tv_file_eof(f) == 1 && tv_file_tell(f) == size);
    check(tv_file_seek(f, (int64_t)size + 1, 0) == (size > 0 ? -1 : 0));
    check(tv_file_seek(f, 0, 0) == 0);
    while (tv_file_gets(buf, 64, f) > 0)
        check(tv_file_tell(f) <= size);
    tv_file_seek(f, size / 2, 0);
    tv_file_whitespace_skip(f);
    check(tv_file_tell(f) <= size);
    int32_t words[8];
    check(tv_file_read_ints(words, 8, f) <= 8);
    tv_file_seek(f, -(int64_t)(size / 3), 2);
    check(tv_file_tell(f) <= size);
    tv_file_seek(f, 0, 0);
    static char out[1 << 16];
    tv_file_read_compressed(f, out, sizeof out);
    check(tv_file_tell(f) >= 0 && tv_file_tell(f) <= size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *w = fopen(g_path.c_str(), "wb");
    if (!w)
        abort();
    fwrite(data, 1, size, w);
    fclose(w);
    if (tv_fs_mount(g_path.c_str()) != 0) {
        check(fsState()->mounts == nullptr);
        return 0;
    }
    ArchiveMount *m = fsState()->mounts;
    for (uint32_t i = 0; i < m->count && i < 64; i++) {
        const ArchiveEntry &e = m->entries[i];
        check(e.offset + e.size <= size);
        File *f = fsArchiveOpenEntry(m, i, "rb");
        check(f != nullptr);
        exercise(f, e.size);
        tv_file_close(f);
        // Lookup by name gives the first entry of that name (names that
        // could reach real files or directories are skipped).
        if (e.name[0] && e.name[0] != '/' && e.name[0] != '.' && !strstr(e.name, "..")) {
            uint32_t first = 0;
            while (strcmp(m->entries[first].name, e.name) != 0)
                first++;
            File *g = tv_file_open(e.name, "rb");
            check(g != nullptr && g->size == m->entries[first].size &&
                  g->start == m->file->start + (int64_t)m->entries[first].offset);
            tv_file_close(g);
        }
    }
    int32_t count = 0;
    tv_file_list_free(tv_file_list("", 0, &count));
    check((uint32_t)count == m->count);
    tv_fs_unmount(g_path.c_str());
    check(fsState()->mounts == nullptr);
    return 0;
}
