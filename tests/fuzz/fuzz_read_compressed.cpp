// Fuzz target: tv_file_read_compressed on arbitrary bytes, as a plain file
// and as an archive member followed by more bytes. The first two input bytes
// give the buffer size. The reader must stay inside the member, and on
// success leave the position just past the stream.
#include "fs.h"
#include "torvid.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

static std::string g_plain, g_archive, g_dir;
static char g_out[1 << 16];

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char tmpl[] = "/tmp/tvfuzz.XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0)
        abort();
    g_plain = std::string(tmpl) + "/plain.bz";
    g_archive = std::string(tmpl) + "/in.tvi";
    g_dir = tmpl;
    atexit([] { std::filesystem::remove_all(g_dir); });
    return 0;
}

static void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

static void readTwice(File *f, int32_t len)
{
    int64_t size = f->size;
    if (tv_file_read_compressed(f, g_out, len) == 0) {
        check(tv_file_tell(f) > 0 && tv_file_tell(f) <= size);
        tv_file_read_compressed(f, g_out, len); // a second stream, if any
    } else {
        check(tv_file_tell(f) == 0);
    }
    check(tv_file_tell(f) <= size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int32_t len = data[0] << 8 | data[1];
    data += 2;
    size -= 2;

    FILE *w = fopen(g_plain.c_str(), "wb");
    if (!w)
        abort();
    fwrite(data, 1, size, w);
    fclose(w);
    File *f = tv_file_open(g_plain.c_str(), "rb");
    check(f != nullptr);
    readTwice(f, len);
    tv_file_close(f);

    // The same bytes as a member, with a valid copy of the input right after it.
    File *out = tv_file_open(g_archive.c_str(), "wb");
    TviWriter *tw = tv_file_tvi_write(out, 2);
    tv_file_tvi_write_file(tw, "m", data, (uint32_t)size);
    tv_file_tvi_write_file(tw, "next", data, (uint32_t)size);
    tv_file_tvi_write_end(tw);
    tv_file_close(out);
    check(tv_fs_mount(g_archive.c_str()) == 0);
    f = fsArchiveOpenEntry(fsState()->mounts, 0, "rb");
    check(f != nullptr && f->size == (int64_t)size);
    readTwice(f, len);
    tv_file_close(f);
    tv_fs_unmount(g_archive.c_str());
    return 0;
}
