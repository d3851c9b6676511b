/*
 * archive.cpp - TVI archives (mounting, member lookup, the writer) and the
 * bzip2 compression functions (blobs in memory, bare streams inside files).
 *
 * Needs: fs.cpp (File handles and the search order), libbz2.
 * Limits: a mount keeps its directory in memory (152 bytes per entry plus a
 * 4- to 8-byte index slot); member names are at most 127 bytes; member
 * offsets and sizes are 32-bit, so a member's data must start within 4 GiB
 * of the data area. Blobs are limited to 2 GiB uncompressed.
 *
 * How it works
 * ------------
 * A TVI archive is a 12-byte header (two magic words and the entry count N),
 * a directory of N 140-byte entries (128 name bytes, data offset relative to
 * the end of the directory, size, a reserved word) and the members' bytes;
 * every integer is big-endian. An archive may carry an 8-byte trailer (its
 * length L and the first magic word), which is how an archive appended to
 * another file - typically the game's executable - is found again: it starts
 * L + 8 bytes before the end of that file.
 *
 * Mounting opens the archive through the normal search order, finds the
 * header at the start or through the trailer, checks that the directory and
 * every member lie inside the file and that every name ends within its
 * field, and keeps the directory with absolute data offsets. A damaged
 * archive is refused as a whole, so a mount either serves every entry it
 * lists or does not exist.
 *
 * Lookup must give the same answer as a scan of every mount, newest first,
 * taking the first entry of a name in directory order. Each mount therefore
 * gets an open-addressing hash table over its names that keeps only the
 * first entry of each name; a lookup probes the newest mount's table, then
 * the next older one's, comparing the byte-sum checksum before the name.
 * Opening a member opens a fresh stream on the archive's file (through the
 * outer archive when the archive is itself a member), so member handles are
 * independent of each other and of the mount.
 *
 * The writer puts the header at the output's current position, leaves room
 * for N directory entries, appends each member's bytes in call order and
 * fills its directory slot in place; the end call writes the trailer.
 *
 * Blobs are a big-endian uncompressed length followed by one bzip2 stream
 * (block size 900k). Decompression grows its buffer only as output arrives,
 * so a blob claiming an enormous length cannot make it allocate more than
 * about twice what the stream really holds; a blob whose stream does not
 * give exactly its stated length is refused. The stream functions work on
 * the File's window: the reader feeds bzip2 from the member's bytes only and
 * afterwards steps the stream back over the bytes it fetched past the end of
 * the bzip2 stream.
 */
#include "engine.h"

#include <bzlib.h>

#include <cstdlib>
#include <cstring>

namespace {

const uint32_t kMagic1 = 0x83B3661Bu;
const uint32_t kMagic2 = 0xBBA77ABCu;
const int64_t kEntryBytes = 140;

uint32_t readBe32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void writeBe32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

/* Sum of the name's bytes as unsigned values: a cheap first comparison. */
uint32_t nameChecksum(const char *name)
{
    uint32_t sum = 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
        sum += *p;
    return sum;
}

/* FNV-1a: the index's hash, which spreads names better than the checksum. */
uint32_t nameHash(const char *name)
{
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++)
        h = (h ^ *p) * 16777619u;
    return h;
}

void mountFree(ArchiveMount *m)
{
    if (!m)
        return;
    tv_file_close(m->file);
    free(m->entries);
    free(m->index);
    free(m);
}

/* Builds the name index; each name keeps its first entry only. */
bool indexBuild(ArchiveMount *m)
{
    uint32_t slots = 16;
    while (slots < 0x80000000u && slots / 2 < m->count)
        slots *= 2;
    m->index = (uint32_t *)calloc(slots, sizeof(uint32_t));
    if (!m->index)
        return false;
    m->index_mask = slots - 1;
    for (uint32_t i = 0; i < m->count; i++) {
        const ArchiveEntry &e = m->entries[i];
        uint32_t s = nameHash(e.name) & m->index_mask;
        for (;; s = (s + 1) & m->index_mask) {
            uint32_t v = m->index[s];
            if (v == 0) {
                m->index[s] = i + 1;
                break;
            }
            const ArchiveEntry &o = m->entries[v - 1];
            if (o.checksum == e.checksum && strcmp(o.name, e.name) == 0)
                break; /* an earlier entry of this name wins */
        }
    }
    return true;
}

/* Entry number of the first entry called name in m, or -1. */
int64_t indexFind(const ArchiveMount *m, const char *name, uint32_t hash, uint32_t sum)
{
    for (uint32_t s = hash & m->index_mask;; s = (s + 1) & m->index_mask) {
        uint32_t v = m->index[s];
        if (v == 0)
            return -1;
        const ArchiveEntry &e = m->entries[v - 1];
        if (e.checksum == sum && strcmp(e.name, name) == 0)
            return v - 1;
    }
}

/* Nesting depth of archive re-opens on this thread (archives inside archives). */
thread_local int reopenDepth = 0;

/* A fresh stream on the operating-system file under archive a. */
FILE *archiveStream(const File *a)
{
    if (!a->archive_path)
        return fopen(a->path, a->mode);
    /* A member's path is not a system path: go through the archive holding it.
       The depth limit stops a chain of archives that names itself. */
    if (reopenDepth >= 16)
        return nullptr;
    reopenDepth++;
    File *outer = tv_file_open(a->archive_path, "rb");
    reopenDepth--;
    if (!outer)
        return nullptr;
    FILE *s = outer->stream;
    outer->stream = nullptr;
    tv_file_close(outer);
    return s;
}

/* Finds the archive's header: at 0, or through the trailer. Its position or -1. */
int64_t headerFind(File *f, uint32_t header[3])
{
    int64_t len = f->size;
    if (len >= 12 && tv_file_read_ints(header, 3, f) == 3 && header[0] == kMagic1 && header[1] == kMagic2)
        return 0;
    uint32_t trailer[2];
    if (len < 8 || tv_file_seek(f, len - 8, 0) != 0 || tv_file_read_ints(trailer, 2, f) != 2 ||
        trailer[1] != kMagic1)
        return -1;
    int64_t start = (len - 8) - (int32_t)trailer[0];
    if (start <= 0 || start > len - 12 || tv_file_seek(f, start, 0) != 0 ||
        tv_file_read_ints(header, 3, f) != 3 || header[0] != kMagic1 || header[1] != kMagic2)
        return -1;
    return start;
}

/* Reads and checks the directory; false when the archive is damaged. */
bool directoryRead(ArchiveMount *m, int64_t len)
{
    int64_t data_area = m->start + 12 + kEntryBytes * m->count;
    if (data_area > len)
        return false; /* truncated, or a count no file of this size can hold */
    m->entries = (ArchiveEntry *)malloc(((size_t)m->count ? (size_t)m->count : 1) * sizeof(ArchiveEntry));
    if (!m->entries)
        return false;
    uint8_t raw[kEntryBytes];
    for (uint32_t i = 0; i < m->count; i++) {
        ArchiveEntry &e = m->entries[i];
        if (tv_file_read(raw, (int32_t)kEntryBytes, m->file) != kEntryBytes || !memchr(raw, 0, 128))
            return false;
        memcpy(e.name, raw, 128);
        e.offset = (uint64_t)data_area + readBe32(raw + 128);
        e.size = readBe32(raw + 132);
        if (e.offset + e.size > (uint64_t)len)
            return false; /* member data past the end of the file */
        e.checksum = nameChecksum(e.name);
    }
    return true;
}

} // namespace

/* ------------------------------------------------------------- mounts */

int32_t tv_fs_mount(const char *path)
{
    File *f = tv_file_open(path, "rb");
    if (!f)
        return -1;
    ArchiveMount *m = (ArchiveMount *)calloc(1, sizeof(ArchiveMount));
    if (!m) {
        tv_file_close(f);
        return -1;
    }
    m->file = f;
    uint32_t header[3];
    int64_t len = f->size;
    if (len < 0 || (m->start = headerFind(f, header)) < 0 || tv_file_seek(f, m->start + 12, 0) != 0) {
        mountFree(m);
        return -1;
    }
    m->count = header[2];
    if (!directoryRead(m, len) || !indexBuild(m)) {
        mountFree(m);
        return -1;
    }
    FsState *fs = fsState();
    m->next = fs->mounts;
    fs->mounts = m;
    return 0;
}

void tv_fs_unmount(const char *path)
{
    char *sys = tv_util_path_translate(path);
    if (!sys)
        return;
    for (ArchiveMount **link = &fsState()->mounts; *link; link = &(*link)->next) {
        if (strcmp((*link)->file->path, sys) == 0) {
            ArchiveMount *m = *link;
            *link = m->next;
            mountFree(m);
            break;
        }
    }
    free(sys);
}

int32_t tv_fs_mount_self(void)
{
    char *exe = tv_fs_exec_path();
    int32_t r = exe && exe[0] ? tv_fs_mount(exe) : -1;
    free(exe);
    return r;
}

void tv_fs_unmount_self(void)
{
    char *exe = tv_fs_exec_path();
    if (exe && exe[0])
        tv_fs_unmount(exe);
    free(exe);
}

File *fsArchiveOpenEntry(ArchiveMount *m, uint32_t i, const char *mode)
{
    if (!m || i >= m->count || !mode)
        return nullptr;
    const ArchiveEntry &e = m->entries[i];
    FILE *s = archiveStream(m->file);
    if (!s)
        return nullptr;
    return fsFileNew(s, (char *)e.name, 0, mode, m->file->path, m->file->start + (int64_t)e.offset,
                     e.size);
}

File *fsArchiveOpen(const char *path, const char *mode)
{
    FsState *fs = fsState();
    if (!fs->mounts || strlen(path) > 127)
        return nullptr;
    uint32_t hash = nameHash(path), sum = nameChecksum(path);
    for (ArchiveMount *m = fs->mounts; m; m = m->next) {
        int64_t i = indexFind(m, path, hash, sum);
        if (i >= 0)
            return fsArchiveOpenEntry(m, (uint32_t)i, mode);
    }
    return nullptr;
}

/* ------------------------------------------------------------- writer */

struct TviWriter {
    File *file;
    uint32_t n;        /* declared entry count */
    uint32_t written;  /* entries written so far */
    int64_t data_pos;  /* where the next member's bytes go */
    int64_t data_start;
};

TviWriter *tv_file_tvi_write(File *f, uint32_t n)
{
    TviWriter *w = (TviWriter *)calloc(1, sizeof(TviWriter));
    if (!w)
        return nullptr;
    w->file = f;
    w->n = n;
    int64_t p = 0;
    if (f) {
        p = tv_file_tell(f);
        uint32_t header[3] = {kMagic1, kMagic2, n};
        tv_file_write_ints(header, 3, f);
    }
    w->data_start = w->data_pos = p + 12 + kEntryBytes * n;
    return w;
}

int32_t tv_file_tvi_write_file(TviWriter *w, const char *name, const void *data, uint32_t length)
{
    if (!w || !name || !data)
        return 0;
    /* The directory has room for n entries, and offsets are 32-bit: refuse
       rather than overwrite member data or store a wrapped offset. */
    int64_t rel = w->data_pos - w->data_start;
    if (w->written >= w->n || rel > (int64_t)UINT32_MAX)
        return 0;
    uint8_t entry[kEntryBytes] = {0};
    size_t len = strlen(name);
    memcpy(entry, name, len > 127 ? 127 : len);
    writeBe32(entry + 128, (uint32_t)rel);
    writeBe32(entry + 132, length);
    File *f = w->file;
    if (f) {
        tv_file_seek(f, (w->data_start - kEntryBytes * w->n) + kEntryBytes * w->written, 0);
        tv_file_write(entry, (int32_t)kEntryBytes, f);
        tv_file_seek(f, w->data_pos, 0);
        const uint8_t *p = (const uint8_t *)data;
        for (uint32_t left = length; left > 0;) {
            int32_t chunk = left > (1u << 30) ? (1 << 30) : (int32_t)left;
            tv_file_write(p, chunk, f);
            p += chunk;
            left -= (uint32_t)chunk;
        }
        w->data_pos = tv_file_tell(f);
    } else {
        w->data_pos += length;
    }
    w->written++;
    return 1;
}

int32_t tv_file_tvi_write_end(TviWriter *w)
{
    if (!w)
        return 0;
    if (w->file) {
        uint32_t trailer[2] = {(uint32_t)w->data_pos, kMagic1};
        tv_file_seek(w->file, w->data_pos, 0);
        tv_file_write_ints(trailer, 2, w->file);
    }
    free(w);
    return 0;
}

/* --------------------------------------------------------- compression */

int32_t tv_util_compress(const void *data, int32_t length, void **out)
{
    if (!out || length < 0 || (!data && length > 0))
        return -1;
    /* bzip2's worst case for this input, after the 4-byte length word. */
    unsigned int cap = (unsigned int)length + (unsigned int)length / 100 + 600;
    uint8_t *buf = (uint8_t *)malloc((size_t)cap + 4);
    if (!buf)
        return -1;
    char empty = 0;
    int r = BZ2_bzBuffToBuffCompress((char *)buf + 4, &cap, data ? (char *)data : &empty,
                                     (unsigned int)length, 9, 0, 0);
    if (r != BZ_OK || cap > (unsigned int)INT32_MAX - 4) {
        free(buf);
        return -1;
    }
    if (uint8_t *smaller = (uint8_t *)realloc(buf, (size_t)cap + 4))
        buf = smaller;
    writeBe32(buf, (uint32_t)length);
    *out = buf;
    return (int32_t)cap + 4;
}

int32_t tv_util_decompress(const void *blob, int32_t length, void **out)
{
    if (!blob || length < 4 || !out)
        return -1;
    const uint8_t *in = (const uint8_t *)blob;
    uint32_t stated = readBe32(in);
    bz_stream s;
    memset(&s, 0, sizeof s);
    if (stated > (uint32_t)INT32_MAX || BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) {
        fprintf(stderr, "Decompress failed\n");
        return -1;
    }
    /* Start small for large claims and grow as output arrives. */
    size_t cap = stated;
    if (cap > (1u << 20)) {
        size_t guess = (size_t)(length - 4) * 8;
        cap = guess < (1u << 20) ? (1u << 20) : guess < stated ? guess : stated;
    }
    uint8_t *buf = (uint8_t *)malloc(cap ? cap : 1);
    s.next_in = (char *)in + 4;
    s.avail_in = (unsigned int)(length - 4);
    size_t produced = 0;
    bool ok = false;
    while (buf) {
        if (produced == cap) {
            if (cap == stated) {
                /* Full: the stream must end here, with nothing more to give. */
                char probe;
                s.next_out = &probe;
                s.avail_out = 1;
                ok = BZ2_bzDecompress(&s) == BZ_STREAM_END && s.avail_out == 1;
                break;
            }
            size_t grown = cap * 2 < stated ? cap * 2 : stated;
            uint8_t *bigger = (uint8_t *)realloc(buf, grown);
            if (!bigger)
                break;
            buf = bigger;
            cap = grown;
        }
        s.next_out = (char *)buf + produced;
        s.avail_out = (unsigned int)(cap - produced);
        unsigned int in_before = s.avail_in;
        int r = BZ2_bzDecompress(&s);
        size_t now = cap - s.avail_out;
        bool progress = now != produced || s.avail_in != in_before;
        produced = now;
        if (r == BZ_STREAM_END) {
            ok = produced == stated;
            break;
        }
        if (r != BZ_OK || !progress)
            break;
    }
    BZ2_bzDecompressEnd(&s);
    if (!ok) {
        fprintf(stderr, "Decompress failed\n");
        free(buf);
        return -1;
    }
    *out = buf;
    return (int32_t)stated;
}

int32_t tv_file_write_compressed(File *f, const void *data, int32_t length)
{
    if (!f || length < 0 || (!data && length > 0))
        return -1;
    bz_stream s;
    memset(&s, 0, sizeof s);
    if (BZ2_bzCompressInit(&s, 9, 0, 0) != BZ_OK)
        return -1;
    char empty = 0;
    s.next_in = data ? (char *)data : &empty;
    s.avail_in = (unsigned int)length;
    char out[16384];
    int r;
    do {
        s.next_out = out;
        s.avail_out = sizeof out;
        r = BZ2_bzCompress(&s, BZ_FINISH);
        if (r != BZ_FINISH_OK && r != BZ_STREAM_END)
            break;
        fwrite(out, 1, sizeof out - s.avail_out, f->stream);
    } while (r != BZ_STREAM_END);
    BZ2_bzCompressEnd(&s);
    f->pos = fsOsTell(f->stream) - f->start;
    return r == BZ_STREAM_END ? 0 : -1;
}

int32_t tv_file_read_compressed(File *f, void *buffer, int32_t length)
{
    if (!f || length < 0 || (!buffer && length > 0))
        return -1;
    bz_stream s;
    memset(&s, 0, sizeof s);
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK)
        return -1;
    /* Feed bzip2 from the File's window only. */
    int64_t left = f->size < 0 ? INT64_MAX : f->pos >= f->size ? 0 : f->size - f->pos;
    int64_t fetched = 0;
    char in[5000], empty;
    s.next_out = buffer ? (char *)buffer : &empty;
    s.avail_out = (unsigned int)length;
    bool ended = false;
    for (;;) {
        if (s.avail_in == 0 && left > 0) {
            size_t got = fread(in, 1, left < (int64_t)sizeof in ? (size_t)left : sizeof in, f->stream);
            left -= (int64_t)got;
            fetched += (int64_t)got;
            s.next_in = in;
            s.avail_in = (unsigned int)got;
        }
        unsigned int in_before = s.avail_in, out_before = s.avail_out;
        int r = BZ2_bzDecompress(&s);
        if (r == BZ_STREAM_END) {
            ended = true;
            break;
        }
        /* An error, or no progress: out of input, or output that does not fit. */
        if (r != BZ_OK || (s.avail_in == in_before && s.avail_out == out_before))
            break;
    }
    int64_t unused = ended ? (int64_t)s.avail_in : fetched;
    BZ2_bzDecompressEnd(&s);
    /* Give back what was fetched past the stream's end (everything on failure,
       which leaves the File where it was). */
    int64_t pos = f->pos + fetched - unused;
    fsOsSeek(f->stream, f->start + pos, SEEK_SET);
    f->pos = pos;
    return ended ? 0 : -1;
}
