/*
 * tvpack - makes, lists, unpacks and appends Torvid TVI archives.
 *
 *   tvpack create OUT.tvi FILE...        pack files; member names are the given
 *                                        relative paths with "/" separators
 *   tvpack list ARCHIVE                  name, offset in the file, size of every member
 *   tvpack extract ARCHIVE [MEMBER...]   unpack all or the named members into the
 *                                        current directory
 *   tvpack append TARGET ARCHIVE         append a finished archive to another file
 *                                        (a game executable), found there by its trailer
 *
 * Needs: the engine's file system (writer, mounting, member reading), used
 * without starting the engine: paths are taken relative to the current
 * directory. Limits: member names of at most 127 bytes; members below 4 GiB;
 * create holds all input files in memory at once so that nothing is written
 * before every input has been read (the output may be one of the inputs).
 * Extraction refuses names that would land outside the current directory
 * (absolute paths, "..", or a symbolic link on the way) and writes nothing
 * when any selected name is refused.
 */
#include "fs.h"
#include "torvid.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

const char *const kUsage = "usage: tvpack create OUT.tvi FILE...\n"
                           "       tvpack list ARCHIVE\n"
                           "       tvpack extract ARCHIVE [MEMBER...]\n"
                           "       tvpack append TARGET ARCHIVE\n";

int fail(const std::string &message)
{
    fprintf(stderr, "tvpack: %s\n", message.c_str());
    return 1;
}

/* A relative "/" path without "." or empty parts; false (with the reason) when
 * it is absolute or climbs out with "..". */
bool normalize(const std::string &path, std::string &out, std::string &why)
{
    out.clear();
#ifdef _WIN32
    if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) {
        why = "contains \"\\\" or \":\"";
        return false;
    }
#endif
    if (path.empty() || path[0] == '/') {
        why = path.empty() ? "is empty" : "is an absolute path";
        return false;
    }
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(at, slash - at);
        at = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            why = "climbs out with \"..\"";
            return false;
        }
        out += (out.empty() ? "" : "/") + part;
    }
    if (out.empty()) {
        why = "names no file";
        return false;
    }
    return true;
}

/* Reads a whole file found relative to the current directory. */
bool readWhole(const std::string &path, std::string &data, std::string &why)
{
    std::error_code ec;
    if (!stdfs::exists(path, ec)) {
        why = "no such file";
        return false;
    }
    if (!stdfs::is_regular_file(path, ec)) {
        why = "not a regular file";
        return false;
    }
    File *f = tv_file_open(path.c_str(), "rb");
    if (!f) {
        why = "cannot open it";
        return false;
    }
    int64_t size = f->size;
    if (size < 0 || size > (int64_t)UINT32_MAX) {
        tv_file_close(f);
        why = "too large for an archive member (4 GiB at most)";
        return false;
    }
    data.resize((size_t)size);
    for (int64_t done = 0; done < size;) {
        int64_t left = size - done;
        int32_t chunk = left > (1 << 24) ? (1 << 24) : (int32_t)left;
        tv_file_read(&data[(size_t)done], chunk, f);
        done += chunk;
    }
    bool bad = ferror(f->stream) != 0;
    tv_file_close(f);
    if (bad)
        why = "read error";
    return !bad;
}

/* Mounts the archive alone and returns its mount, or null after a message. */
ArchiveMount *mountOnly(const std::string &path)
{
    std::error_code ec;
    if (!stdfs::exists(path, ec)) {
        fail(path + ": no such file");
        return nullptr;
    }
    File *probe = tv_file_open(path.c_str(), "rb");
    if (!probe) {
        fail(path + ": cannot open it");
        return nullptr;
    }
    tv_file_close(probe);
    if (tv_fs_mount(path.c_str()) != 0) {
        fail(path + ": not a TVI archive (or a damaged one)");
        return nullptr;
    }
    return fsState()->mounts;
}

int create(const std::string &out, const std::vector<std::string> &inputs)
{
    std::vector<std::string> names, datas;
    std::set<std::string> seen;
    for (const std::string &in : inputs) {
        std::string name, why;
        if (!normalize(in, name, why))
            return fail(in + ": cannot be a member name: it " + why);
        if (name.size() > 127)
            return fail(in + ": member name is " + std::to_string(name.size()) +
                        " characters long; at most 127 are allowed");
        if (!seen.insert(name).second)
            return fail(in + ": member name \"" + name + "\" is given twice");
        std::string data;
        if (!readWhole(in, data, why))
            return fail(in + ": " + why);
        names.push_back(name);
        datas.push_back(std::move(data));
    }
    File *f = tv_file_open(out.c_str(), "wb");
    if (!f)
        return fail(out + ": cannot create it");
    TviWriter *w = tv_file_tvi_write(f, (uint32_t)names.size());
    bool ok = w != nullptr;
    for (size_t i = 0; ok && i < names.size(); i++)
        ok = tv_file_tvi_write_file(w, names[i].c_str(), datas[i].data(), (uint32_t)datas[i].size()) == 1;
    tv_file_tvi_write_end(w);
    ok = ok && fflush(f->stream) == 0 && !ferror(f->stream);
    tv_file_close(f);
    /* Read it back with the engine's reader. */
    if (!ok || tv_fs_mount(out.c_str()) != 0 || fsState()->mounts->count != names.size())
        return fail(out + ": writing failed (disk full?)");
    return 0;
}

int list(const std::string &archive)
{
    ArchiveMount *m = mountOnly(archive);
    if (!m)
        return 1;
    for (uint32_t i = 0; i < m->count; i++) {
        const ArchiveEntry &e = m->entries[i];
        printf("%s\t%llu\t%lu\n", e.name, (unsigned long long)(m->file->start + (int64_t)e.offset),
               (unsigned long)e.size);
    }
    return 0;
}

/* True when writing to path (relative) would follow a symbolic link. */
bool throughLink(const std::string &path)
{
    std::error_code ec;
    stdfs::path walked;
    for (const stdfs::path &part : stdfs::path(path)) {
        walked /= part;
        if (stdfs::is_symlink(stdfs::symlink_status(walked, ec)))
            return true;
    }
    return false;
}

bool copyMember(ArchiveMount *m, uint32_t i, const std::string &target, std::string &why)
{
    std::error_code ec;
    stdfs::path parent = stdfs::path(target).parent_path();
    if (!parent.empty() && (stdfs::create_directories(parent, ec), ec)) {
        why = "cannot create directory " + parent.string();
        return false;
    }
    File *in = fsArchiveOpenEntry(m, i, "rb");
    File *out = in ? tv_file_open(target.c_str(), "wb") : nullptr;
    if (!in || !out) {
        tv_file_close(in);
        why = in ? "cannot create it" : "cannot read the member";
        return false;
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (int32_t n; ok && (n = tv_file_read(buf.data(), (int32_t)buf.size(), in)) > 0;)
        ok = tv_file_write(buf.data(), n, out) == n;
    ok = ok && !ferror(in->stream) && fflush(out->stream) == 0;
    tv_file_close(in);
    tv_file_close(out);
    if (!ok)
        why = "write error";
    return ok;
}

int extract(const std::string &archive, const std::vector<std::string> &wanted)
{
    ArchiveMount *m = mountOnly(archive);
    if (!m)
        return 1;
    /* Choose the members (the first entry of a name, as lookups do) and check
       every target before writing anything. */
    std::vector<std::pair<uint32_t, std::string>> todo;
    std::set<std::string> chosen, asked(wanted.begin(), wanted.end());
    int bad = 0;
    for (uint32_t i = 0; i < m->count; i++) {
        std::string name = m->entries[i].name, target, why;
        if ((!asked.empty() && !asked.count(name)) || chosen.count(name))
            continue;
        chosen.insert(name);
        if (!normalize(name, target, why))
            bad += fail("member \"" + name + "\" refused: it " + why);
        else if (throughLink(target))
            bad += fail("member \"" + name + "\" refused: it would be written through a symbolic link");
        else
            todo.push_back({i, target});
    }
    for (const std::string &w : wanted)
        if (!chosen.count(w))
            bad += fail(archive + ": no member \"" + w + "\"");
    if (bad)
        return fail("nothing extracted");
    for (const auto &t : todo) {
        std::string why;
        if (!copyMember(m, t.first, t.second, why))
            return fail(t.second + ": " + why);
    }
    return 0;
}

int append(const std::string &target, const std::string &archive)
{
    ArchiveMount *m = mountOnly(archive);
    if (!m)
        return 1;
    /* Only a whole archive file with its trailer can be found again at the end
       of another file. */
    File *a = m->file;
    uint32_t trailer[2] = {0, 0};
    bool whole = m->start == 0 && a->size >= 8 && tv_file_seek(a, a->size - 8, 0) == 0 &&
                 tv_file_read_ints(trailer, 2, a) == 2 && trailer[1] == 0x83B3661Bu &&
                 (int64_t)trailer[0] == a->size - 8;
    if (!whole)
        return fail(archive + ": not a stand-alone archive with a trailer (make it with tvpack create)");
    std::error_code ec;
    if (!stdfs::is_regular_file(target, ec))
        return fail(target + ": no such file");
    if (stdfs::equivalent(target, archive, ec))
        return fail(target + ": cannot append an archive to itself");
    File *t = tv_file_open(target.c_str(), "rb");
    if (!t)
        return fail(target + ": cannot open it");
    int64_t offset = t->size;
    tv_file_close(t);
    File *in = tv_file_open(archive.c_str(), "rb");
    File *out = in ? tv_file_open(target.c_str(), "ab") : nullptr;
    if (!in || !out) {
        tv_file_close(in);
        return fail(target + ": cannot write to it");
    }
    std::vector<char> buf(1 << 16);
    bool ok = true;
    for (int32_t n; ok && (n = tv_file_read(buf.data(), (int32_t)buf.size(), in)) > 0;)
        ok = tv_file_write(buf.data(), n, out) == n;
    ok = ok && fflush(out->stream) == 0;
    tv_file_close(in);
    tv_file_close(out);
    if (!ok)
        return fail(target + ": write error");
    if (tv_fs_mount(target.c_str()) != 0 || fsState()->mounts->start != offset)
        return fail(target + ": the appended archive cannot be found again");
    printf("%s: archive appended at offset %lld\n", target.c_str(), (long long)offset);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return fprintf(stderr, "%s", kUsage), 2;
    const std::string cmd = args[0];
    if (cmd == "create" && args.size() >= 3)
        return create(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (cmd == "list" && args.size() == 2)
        return list(args[1]);
    if (cmd == "extract" && args.size() >= 2)
        return extract(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (cmd == "append" && args.size() == 3)
        return append(args[1], args[2]);
    fprintf(stderr, "%s", kUsage);
    return 2;
}
