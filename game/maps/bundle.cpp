/*
 * bundle.cpp - building, checking, storing and mounting map bundles (see
 * bundle.h). Needs the engine's files, map reader (without pictures) and
 * archive writer; the game's game_path. Reads no file bigger than what is
 * left of MAP_BUNDLE_MAX.
 */
#include "bundle.h"

#include "data.h"
#include "torvid.h"

#include <cstdlib>
#include <cstring>

namespace {

void putU16(std::vector<uint8_t> &v, uint32_t x)
{
    v.push_back((uint8_t)x);
    v.push_back((uint8_t)(x >> 8));
}

void putU32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back((uint8_t)(x >> (8 * i)));
}

uint32_t getU32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

bool missing(const char *v) { return !v || !*v || strcmp(v, "NO SUCH KEY") == 0; }

/* Reads an open file whole (at most max bytes). */
int32_t readAll(File *f, uint32_t max, std::vector<uint8_t> *out)
{
    if (!f)
        return -1;
    out->clear();
    if (tv_file_seek(f, 0, 2) != 0) {
        tv_file_close(f);
        return -1;
    }
    const int64_t size = tv_file_tell(f);
    if (size < 0 || (uint64_t)size > max || tv_file_seek(f, 0, 0) != 0) {
        tv_file_close(f);
        return -1;
    }
    out->resize((size_t)size);
    const int32_t got = size ? tv_file_read(out->data(), (int32_t)size, f) : 0;
    tv_file_close(f);
    return got == (int32_t)size ? 0 : -1;
}

std::string hex(const uint8_t digest[SHA256_SIZE])
{
    char h[2 * SHA256_SIZE + 1];
    sha256_hex(digest, SHA256_SIZE, h);
    return h;
}

const char *baseName(const char *path)
{
    const char *b = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            b = p + 1;
    return b;
}

/* What a map names, each once, in the order first named. */
struct Names {
    std::vector<std::string> list;
    void add(const char *v)
    {
        if (missing(v))
            return;
        for (const std::string &s : list)
            if (s == v)
                return;
        list.push_back(v);
    }
};

/* NAME.preview.png for NAME.tvmz, else "". */
std::string previewOf(const std::string &map)
{
    const size_t n = map.size();
    return n > 5 && map.compare(n - 5, 5, ".tvmz") == 0 ? map.substr(0, n - 5) + ".preview.png" : "";
}

/* File 1 of a bundle is the map's preview when it carries the map's name. */
bool isPreview(const std::vector<BundleFile> &files, size_t i)
{
    return i == 1 && files.size() > 1 && files[1].name == previewOf(files[0].name);
}

} // namespace

int32_t bundle_name_ok(const char *name, size_t n)
{
    if (n == 0 || n > MAP_BUNDLE_NAME_MAX || name[0] == '/')
        return 0;
    size_t part = 0; /* start of the current part */
    for (size_t i = 0; i <= n; i++) {
        const char c = i < n ? name[i] : '/';
        if (c == '/') {
            const size_t len = i - part;
            if (len == 0 || (len == 1 && name[part] == '.') || (len == 2 && name[part] == '.' && name[part + 1] == '.'))
                return 0;
            part = i + 1;
        } else if ((unsigned char)c <= ' ' || (unsigned char)c >= 127 || c == '\\' || c == ':') {
            return 0;
        }
    }
    return 1;
}

int32_t bundle_parse(const uint8_t *data, size_t n, std::vector<BundleFile> *files, std::string *why)
{
    files->clear();
    auto fail = [&](const char *reason) {
        if (why)
            *why = reason;
        files->clear();
        return -1;
    };
    if (n > MAP_BUNDLE_MAX)
        return fail("it is larger than 8 MiB");
    if (n < 8 || getU32(data) != MAP_BUNDLE_MAGIC)
        return fail("it is not a map bundle");
    const uint32_t count = getU32(data + 4);
    if (count < 1 || count > MAP_BUNDLE_FILES_MAX)
        return fail("it names too many files or none");
    size_t at = 8;
    for (uint32_t i = 0; i < count; i++) {
        if (n - at < 2)
            return fail("it ends inside a file name");
        const uint32_t len = (uint32_t)data[at] | (uint32_t)data[at + 1] << 8;
        at += 2;
        if (len > n - at || n - at - len < 4)
            return fail("it ends inside a file name");
        const char *name = (const char *)data + at;
        if (!bundle_name_ok(name, len))
            return fail("a file name is not a plain relative name");
        BundleFile f;
        f.name.assign(name, len);
        at += len;
        f.size = getU32(data + at);
        at += 4;
        if (f.size > n - at)
            return fail("a file runs past its end");
        f.offset = (uint32_t)at;
        at += f.size;
        for (const BundleFile &g : *files)
            if (g.name == f.name)
                return fail("a file name comes twice");
        files->push_back(f);
    }
    if (at != n)
        return fail("bytes follow its last file");
    return 0;
}

std::string bundle_sprite_sheet(const uint8_t *data, size_t n)
{
    const size_t kBinaryPath = 4 + 6 * 4 + 32 * 132; /* magic, six words, 32 directions */
    if (n >= 4 && getU32(data) == 0x00FF20EFu) {
        if (n < kBinaryPath + 32)
            return "";
        const char *p = (const char *)data + kBinaryPath;
        return std::string(p, strnlen(p, 31));
    }
    size_t i = 0;
    while (i < n && i < 31 && (unsigned char)data[i] > ' ')
        i++;
    return std::string((const char *)data, i);
}

int32_t bundle_read_file(const char *path, uint32_t max, std::vector<uint8_t> *out)
{
    if (!path || !*path)
        return -1;
    /* As the game opens the map and its sprites: beside the executable,
     * then the engine's search (per-user directory, mounted archives). */
    char *full = game_path(path);
    File *f = full ? tv_file_open(full, "rb") : nullptr;
    free(full);
    if (!f)
        f = tv_file_open(path, "rb");
    return readAll(f, max, out);
}

int32_t bundle_build(const char *map_path, std::vector<uint8_t> *out, std::string *why)
{
    auto fail = [&](const std::string &reason) {
        if (why)
            *why = reason;
        out->clear();
        return -1;
    };
    std::vector<uint8_t> map_bytes;
    if (bundle_read_file(map_path, MAP_BUNDLE_MAX, &map_bytes) != 0)
        return fail(std::string(map_path) + ": cannot be read or is larger than 8 MiB");
    char *full = game_path(map_path);
    Map *map = full ? tv_map_load_info(full) : nullptr;
    free(full);
    if (!map)
        map = tv_map_load_info(map_path);
    if (!map)
        return fail(std::string(map_path) + ": not a map file the game can read");
    Names names, sprites;
    names.add(tv_map_prop(map->properties, "tileset"));
    names.add(tv_map_prop(map->properties, "animation"));
    for (uint32_t i = 0; i < map->layer_count; i++) {
        names.add(tv_map_prop(map->layers[i].properties, "tileset"));
        names.add(tv_map_prop(map->layers[i].properties, "animation"));
    }
    for (uint32_t i = 0; i < map->object_count; i++)
        sprites.add(tv_map_prop(map->objects[i].properties, "sprite"));
    tv_map_unload(map);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    files.push_back({baseName(map_path), std::move(map_bytes)});
    size_t total = 8 + 6 + files[0].first.size() + files[0].second.size();
    /* The preview beside the map goes along, so a client shows it too. */
    std::vector<uint8_t> preview;
    const std::string preview_path = previewOf(map_path);
    if (!preview_path.empty() && bundle_read_file(preview_path.c_str(), MAP_BUNDLE_MAX - (uint32_t)total, &preview) == 0) {
        files.push_back({previewOf(files[0].first), std::move(preview)});
        total += 6 + files[1].first.size() + files[1].second.size();
    }
    auto take = [&](const std::string &name) -> int32_t {
        for (auto &f : files)
            if (f.first == name)
                return 0;
        if (!bundle_name_ok(name.c_str(), name.size()))
            return fail(name + ": a name the map uses is not a plain relative name"), -1;
        std::vector<uint8_t> bytes;
        const size_t left = MAP_BUNDLE_MAX > total ? MAP_BUNDLE_MAX - total : 0;
        if (bundle_read_file(name.c_str(), (uint32_t)left, &bytes) != 0)
            return fail(name + ": cannot be read, or the map with its files is larger than 8 MiB"), -1;
        total += 6 + name.size() + bytes.size();
        if (files.size() >= MAP_BUNDLE_FILES_MAX)
            return fail(std::string(map_path) + ": names too many files"), -1;
        files.push_back({name, std::move(bytes)});
        return 0;
    };
    for (const std::string &n : names.list)
        if (take(n) != 0)
            return -1;
    for (const std::string &s : sprites.list) {
        if (take(s) != 0)
            return -1;
        std::string sheet;
        for (auto &f : files)
            if (f.first == s)
                sheet = bundle_sprite_sheet(f.second.data(), f.second.size());
        if (!sheet.empty() && take(sheet) != 0)
            return -1;
    }
    if (total > MAP_BUNDLE_MAX)
        return fail(std::string(map_path) + ": the map with its files is larger than 8 MiB");
    out->clear();
    out->reserve(total);
    putU32(*out, MAP_BUNDLE_MAGIC);
    putU32(*out, (uint32_t)files.size());
    for (auto &f : files) {
        putU16(*out, (uint32_t)f.first.size());
        out->insert(out->end(), f.first.begin(), f.first.end());
        putU32(*out, (uint32_t)f.second.size());
        out->insert(out->end(), f.second.begin(), f.second.end());
    }
    return 0;
}

std::string bundle_stored_path(const uint8_t digest[SHA256_SIZE]) { return "maps/got/" + hex(digest) + ".rbmb"; }
std::string bundle_archive_path(const uint8_t digest[SHA256_SIZE]) { return "maps/got/" + hex(digest) + ".tvi"; }
std::string bundle_map_member(const uint8_t digest[SHA256_SIZE]) { return "maps/got/" + hex(digest) + ".tvmz"; }

namespace {

/* Writes bytes to a per-user file, whole or not at all (a partial file is cut to nothing). */
bool writeUserFile(const std::string &path, const void *data, size_t n)
{
    File *f = tv_file_open(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = n == 0 || tv_file_write(data, (int32_t)n, f) == (int32_t)n;
    tv_file_close(f);
    if (!ok) {
        if (File *g = tv_file_open(path.c_str(), "wb"))
            tv_file_close(g);
    }
    return ok;
}

} // namespace

std::string bundle_install(const uint8_t *data, size_t n, const uint8_t digest[SHA256_SIZE], std::string *why)
{
    auto fail = [&](const std::string &reason) {
        if (why)
            *why = reason;
        return std::string();
    };
    std::vector<BundleFile> files;
    std::string reason;
    if (bundle_parse(data, n, &files, &reason) != 0)
        return fail(reason);
    /* A file of the same name found on this machine comes before a mounted
     * archive; with other content it would hide the host's. */
    for (size_t i = 1; i < files.size(); i++) {
        if (isPreview(files, i))
            continue; /* stored under the bundle's own name */
        std::vector<uint8_t> own;
        if (bundle_read_file(files[i].name.c_str(), MAP_BUNDLE_MAX, &own) != 0)
            continue;
        if (own.size() != files[i].size || memcmp(own.data(), data + files[i].offset, own.size()) != 0)
            return fail("this machine's own file " + files[i].name + " differs from the host's");
    }
    const std::string stored = bundle_stored_path(digest), archive = bundle_archive_path(digest);
    const std::string member = bundle_map_member(digest);
    /* Mounted already in this process (the map was played before): it stays
     * open, and Windows cannot write a file that is open. */
    static std::vector<std::string> mounted;
    for (const std::string &m : mounted)
        if (m == archive)
            return member;
    tv_directory_create("maps");
    tv_directory_create("maps/got");
    if (!writeUserFile(stored, data, n))
        return fail("cannot write " + stored + " in the per-user directory");
    File *f = tv_file_open(archive.c_str(), "wb");
    TviWriter *w = f ? tv_file_tvi_write(f, (uint32_t)files.size()) : nullptr;
    bool ok = w != nullptr;
    for (size_t i = 0; ok && i < files.size(); i++)
        ok = tv_file_tvi_write_file(w,
                                    i == 0             ? member.c_str()
                                    : isPreview(files, i) ? previewOf(member).c_str()
                                                          : files[i].name.c_str(),
                                    data + files[i].offset, files[i].size) == 1;
    if (w)
        tv_file_tvi_write_end(w);
    if (f)
        tv_file_close(f);
    if (!ok)
        return fail("cannot write " + archive + " in the per-user directory");
    if (tv_fs_mount(archive.c_str()) != 0)
        return fail("cannot open " + archive);
    mounted.push_back(archive);
    return member;
}

int32_t bundle_stored_load(const uint8_t digest[SHA256_SIZE], std::vector<uint8_t> *out)
{
    File *f = tv_file_open(bundle_stored_path(digest).c_str(), "rb");
    if (!f || readAll(f, MAP_BUNDLE_MAX, out) != 0)
        return -1;
    uint8_t got[SHA256_SIZE];
    sha256(out->data(), out->size(), got);
    if (memcmp(got, digest, SHA256_SIZE) != 0) {
        out->clear();
        return -1;
    }
    return 0;
}
