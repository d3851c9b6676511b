/*
 * fs.cpp - the virtual file system: the File handle, the search order,
 * the two directories, directory creation and listing.
 *
 * Needs: the OS file layer (fs_posix.cpp / fs_win32.cpp) for directories,
 * 64-bit seeking and truncation; archive.cpp for the mounted archives;
 * tv_util_path_translate and tv_util_endian_convert.
 * Limits: paths are at most 2048 bytes once joined with a search directory;
 * directory names for tv_directory_create at most 256 bytes once joined;
 * nothing here locks (mounts must not change while another thread opens).
 *
 * How it works
 * ------------
 * Every File, plain or archive member, is a window onto one stdio stream:
 * `start` is where the file's byte 0 lies in the stream, `size` its length
 * (-1 when unknown, which is the case for every file opened for writing) and
 * `pos` the position inside the window. The stream is always kept at
 * start + pos, so a read is one fread of the request clamped to the window
 * and never needs a seek. Each member handle owns its own stream on the
 * archive file, so members of one archive read independently.
 *
 * Opening searches, in order: an absolute "/" path as given; the per-user
 * write directory; a drive-letter path as given; then, for reading only,
 * the current directory, the mounted archives (newest mount first; inside a
 * mount, the first entry of that name in directory order) and the read-only
 * data directory. Writing a relative path therefore only ever lands in the
 * write directory. Paths use "/" inside the engine and are translated to
 * the system's separator only when handed to the system.
 *
 * Comparisons of positions against `size` are unsigned when reading (a size
 * of -1 never limits a read) and signed when seeking (a size of 0 or -1
 * never limits a seek).
 */
#include "engine.h"

#include <cstdlib>
#include <cstring>

namespace {

/* Used when no engine has been started (command-line tools, fuzz targets). */
char standaloneWriteDir[] = ".";
FsState standaloneFs = {nullptr, standaloneWriteDir, nullptr, nullptr};

/* Mode strings that may write: any "w", "a" or "+". */
bool modeWrites(const char *mode)
{
    return strpbrk(mode, "wa+") != nullptr;
}

/* Joins dir and name with "/", translates, and tries to open; a new File or null. */
File *openJoined(const char *dir, const char *name, const char *mode)
{
    char joined[2048];
    if (dir) {
        if ((size_t)snprintf(joined, sizeof joined, "%s/%s", dir, name) >= sizeof joined)
            return nullptr;
        name = joined;
    }
    char *sys = tv_util_path_translate(name);
    if (!sys)
        return nullptr;
    FILE *s = fopen(sys, mode);
    if (!s) {
        free(sys);
        return nullptr;
    }
    int64_t size = -1;
    if (!modeWrites(mode) && fsOsSeek(s, 0, SEEK_END) == 0) {
        size = fsOsTell(s);
        fsOsSeek(s, 0, SEEK_SET);
    }
    return fsFileNew(s, sys, 1, mode, nullptr, 0, size);
}

/* Moves the stream to start + target and records the position. */
int32_t seekTo(File *f, int64_t target)
{
    if (target > INT64_MAX - f->start || fsOsSeek(f->stream, f->start + target, SEEK_SET) != 0)
        return -1;
    f->pos = target;
    return 0;
}

/* Bytes a read may take from pos: the rest of the window, unbounded for size -1. */
int64_t windowLeft(const File *f)
{
    if (f->size < 0)
        return INT64_MAX;
    return f->pos >= f->size ? 0 : f->size - f->pos;
}

} // namespace

FsState *fsState(void)
{
    return tv_engine ? &tv_engine->fs : &standaloneFs;
}

int32_t fsInit(const char *game_id)
{
    FsState &fs = tv_engine->fs;
    fs.mounts = nullptr;
    fs.game_id = strdup(game_id ? game_id : "");
    if (!fs.game_id || fsOsDirsInit(fs.game_id, &fs.write_dir, &fs.data_dir) < 0)
        return -1;
    return 0;
}

File *fsFileNew(FILE *stream, char *path, int own_path, const char *mode, const char *archive_path,
                int64_t start, int64_t size)
{
    File *f = (File *)calloc(1, sizeof(File));
    char *p = own_path ? path : strdup(path);
    char *m = strdup(mode);
    char *a = archive_path ? strdup(archive_path) : nullptr;
    if (!f || !p || !m || (archive_path && !a)) {
        free(f);
        free(p);
        free(m);
        free(a);
        fclose(stream);
        return nullptr;
    }
    f->stream = stream;
    f->path = p;
    f->mode = m;
    f->archive_path = a;
    f->start = start;
    f->pos = 0;
    f->size = size;
    if (start != 0 && fsOsSeek(stream, start, SEEK_SET) != 0) {
        tv_file_close(f);
        return nullptr;
    }
    return f;
}

/* ------------------------------------------------------------ opening */

File *tv_file_open(const char *path, const char *mode)
{
    if (!path || !mode)
        return nullptr;
    const FsState *fs = fsState();
    size_t len = strlen(path);
    if ((fs->data_dir && strlen(fs->data_dir) + len + 2 > 2048) ||
        (fs->write_dir && strlen(fs->write_dir) + len + 2 > 2048))
        return nullptr;
    if (path[0] == '/')
        return openJoined(nullptr, path, mode);
    File *f = fs->write_dir ? openJoined(fs->write_dir, path, mode) : nullptr;
    if (f)
        return f;
    /* A drive-letter path is tried as given; the search then goes on. */
    bool drive = path[0] && path[1] == ':';
    if (drive && (f = openJoined(nullptr, path, mode)))
        return f;
    if (modeWrites(mode))
        return nullptr;
    if (!drive && (f = openJoined(nullptr, path, mode)))
        return f;
    /* A member that is listed but cannot be opened (its archive's file is
     * gone, say) leaves the search to the data directory. */
    if ((f = fsArchiveOpen(path, mode)))
        return f;
    return fs->data_dir ? openJoined(fs->data_dir, path, mode) : nullptr;
}

int32_t tv_file_close(File *f)
{
    if (!f)
        return 0;
    if (f->stream)
        fclose(f->stream);
    free(f->path);
    free(f->mode);
    free(f->archive_path);
    free(f);
    return 0;
}

/* ------------------------------------------------------------ reading */

int32_t tv_file_read(void *buffer, int32_t n, File *f)
{
    if (!f || !buffer || n <= 0)
        return 0;
    int64_t left = windowLeft(f);
    if (n > left)
        n = (int32_t)left;
    if (n <= 0)
        return 0;
    f->pos += n;
    /* A short read by the stream is not reported: the window says how much there is. */
    (void)fread(buffer, 1, (size_t)n, f->stream);
    return n;
}

int32_t tv_file_read_ints(void *buffer, int32_t count, File *f)
{
    if (!f || count <= 0 || count > INT32_MAX / 4)
        return 0;
    int32_t words = tv_file_read(buffer, count * 4, f) / 4;
    tv_util_endian_convert(buffer, words);
    return words;
}

int32_t tv_file_gets(char *buffer, int32_t n, File *f)
{
    if (!f || !buffer || n <= 0)
        return 0;
    int64_t limit = windowLeft(f);
    if (limit > n - 1)
        limit = n - 1;
    int32_t stored = 0;
    while (stored < limit) {
        int c = getc(f->stream);
        if (c == EOF)
            break;
        buffer[stored++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[stored] = 0;
    f->pos += stored;
    /* Nothing left to take: jump to the end so that tv_file_eof reports it. */
    if (stored == 0 && f->size >= 0 && f->pos != f->size)
        seekTo(f, f->size);
    return stored;
}

int32_t tv_file_getln(char *buffer, int32_t n, File *f)
{
    int32_t len = tv_file_gets(buffer, n, f);
    if (len > 0 && buffer[len - 1] == '\n')
        buffer[len - 1] = 0;
    return len;
}

void tv_file_whitespace_skip(File *f)
{
    if (!f)
        return;
    for (;;) {
        int c = EOF;
        if (f->pos != f->size)
            c = getc(f->stream);
        f->pos++;
        if (f->pos == f->size || (f->size == -1 && feof(f->stream)) || (c != ' ' && c != '\t'))
            break;
    }
    /* Step back over the byte that ended the run. */
    int64_t back = f->pos - 1;
    if (back < 0 || (f->size > 0 && back > f->size) || seekTo(f, back) != 0)
        fsOsSeek(f->stream, f->start + f->pos, SEEK_SET);
}

/* ------------------------------------------------------------ writing */

int32_t tv_file_write(const void *buffer, int32_t n, File *f)
{
    if (!f || !buffer || n <= 0)
        return 0;
    f->pos += n;
    return (int32_t)fwrite(buffer, 1, (size_t)n, f->stream);
}

int32_t tv_file_write_ints(void *buffer, int32_t count, File *f)
{
    if (!f || !buffer || count <= 0 || count > INT32_MAX / 4)
        return 0;
    tv_util_endian_convert(buffer, count);
    int32_t written = tv_file_write(buffer, count * 4, f);
    tv_util_endian_convert(buffer, count);
    return written / 4;
}

void tv_file_size_set(File *f, int64_t size)
{
    if (!f || !strchr(f->mode, 'w') || !strchr(f->mode, '+') || size < 0)
        return;
    fflush(f->stream);
    if (seekTo(f, size) == 0)
        fsOsTruncate(f->stream, f->start + size);
}

/* ------------------------------------------------------------ position */

int64_t tv_file_tell(File *f)
{
    return f ? f->pos : 0;
}

int32_t tv_file_eof(File *f)
{
    /* A missing file reads as empty, so loops over tv_file_eof end. */
    if (!f)
        return 1;
    if (f->size == -1)
        return feof(f->stream) ? 1 : 0;
    /* Past the end is the end too (a 0-byte file may be sought beyond). */
    return f->pos >= f->size ? 1 : 0;
}

int32_t tv_file_seek(File *f, int64_t offset, int32_t whence)
{
    if (!f)
        return 0;
    int64_t base;
    switch (whence) {
    case 0:
    case 1:
        base = whence == 0 ? 0 : f->pos;
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 ||
            (f->size > 0 && base + offset > f->size))
            return -1;
        return seekTo(f, base + offset);
    case 2: {
        if ((offset > 0 && f->size > INT64_MAX - offset) || (offset < 0 && f->size < INT64_MIN - offset))
            return -1;
        int64_t target = f->size + offset;
        if ((f->size > 0 && target > f->size) || (target < 0 && f->size != -1))
            return -1;
        if (f->archive_path)
            return seekTo(f, target);
        if (fsOsSeek(f->stream, offset, SEEK_END) != 0)
            return -1;
        f->pos = fsOsTell(f->stream) - f->start;
        return 0;
    }
    default:
        return -1;
    }
}

/* -------------------------------------------------------- directories */

int32_t tv_directory_create(const char *name)
{
    const FsState *fs = fsState();
    if (!name || !fs->write_dir)
        return -1;
    size_t len = strlen(name) + strlen(fs->write_dir) + 2;
    if (len > 256)
        return (int32_t)len;
    char joined[2048];
    if ((size_t)snprintf(joined, sizeof joined, "%s/%s", fs->write_dir, name) >= sizeof joined)
        return -1;
    char *sys = tv_util_path_translate(joined);
    if (!sys)
        return -1;
    int32_t r = fsOsMkdir(sys);
    free(sys);
    return r;
}

namespace {

struct ListBuilder {
    FileListEntry *head = nullptr;
    int32_t count = 0;
    uint32_t extra = 0; /* flags added to every entry (writeable) */
    bool failed = false;
};

void listPush(ListBuilder &b, const char *name, size_t len, bool dir, bool archive)
{
    FileListEntry *e = (FileListEntry *)calloc(1, sizeof(FileListEntry));
    char *copy = (char *)malloc(len + 1);
    if (!e || !copy) {
        free(e);
        free(copy);
        b.failed = true;
        return;
    }
    memcpy(copy, name, len);
    copy[len] = 0;
    e->name = copy;
    e->directory = dir;
    e->file = !dir;
    e->writeable = b.extra ? 1 : 0;
    e->in_archive = archive;
    e->next = b.head;
    b.head = e;
    b.count++;
}

void listAddDirEntry(void *ctx, const char *name, int32_t is_dir)
{
    listPush(*(ListBuilder *)ctx, name, strlen(name), is_dir != 0, false);
}

void listDirectory(ListBuilder &b, const char *dir, const char *path)
{
    char joined[2048];
    if (dir) {
        if ((size_t)snprintf(joined, sizeof joined, "%s/%s", dir, path) >= sizeof joined)
            return;
        path = joined;
    }
    fsOsDirList(path, listAddDirEntry, &b);
}

} // namespace

FileListEntry *tv_file_list(const char *path, int32_t selection, int32_t *count)
{
    if (count)
        *count = 0;
    if (!path)
        return nullptr;
    const FsState *fs = fsState();
    ListBuilder b;
    size_t plen = strlen(path);
    for (const ArchiveMount *m = fs->mounts; m; m = m->next) {
        for (uint32_t i = 0; i < m->count; i++) {
            const char *name = m->entries[i].name;
            if (strncmp(name, path, plen) != 0)
                continue;
            const char *rest = name + plen;
            while (*rest == '/')
                rest++;
            const char *slash = strchr(rest, '/');
            if (slash)
                listPush(b, rest, (size_t)(slash - rest), true, true);
            else
                listPush(b, rest, strlen(rest), false, true);
        }
    }
    if (selection & 1) {
        if (fs->data_dir)
            listDirectory(b, fs->data_dir, path);
        listDirectory(b, nullptr, path);
    }
    if ((selection & 2) && fs->write_dir) {
        b.extra = 1;
        listDirectory(b, fs->write_dir, path);
    }
    if (count)
        *count = b.count;
    return b.head;
}

int32_t tv_file_list_free(FileListEntry *list)
{
    while (list) {
        FileListEntry *next = list->next;
        free(list->name);
        free(list);
        list = next;
    }
    return 0;
}

/* -------------------------------------------------------- executable */

char *tv_fs_exec_path(void)
{
    return fsOsExecPath();
}
