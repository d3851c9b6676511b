/*
 * fs_fixture.h - shared set-up of the file-system and archive tests.
 *
 * Every test binary that includes this runs in a private temporary tree:
 * HOME (APPDATA on Windows) points at <root>/home (so the write directory is
 * <root>/home/.torvid/quokka26, on Windows <root>/home/quokka26, and the
 * user's real one is never touched), the
 * working directory is <root>/cwd, and the data directory is redirected to
 * <root>/data. The engine is started without a window.
 */
#ifndef FS_FIXTURE_H
#define FS_FIXTURE_H

#include <gtest/gtest.h>

#include "engine.h"

#include "../helpers/test_os.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fst {

inline std::string g_root;

#ifdef _WIN32
inline std::string writeDir() { return g_root + "/home/quokka26"; }
#else
inline std::string writeDir() { return g_root + "/home/.torvid/quokka26"; }
#endif
inline std::string dataDir() { return g_root + "/data"; }

struct Env : ::testing::Environment {
    void SetUp() override
    {
        char tmpl[] = "/tmp/tvfs.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        g_root = tmpl;
        for (const char *d : {"/home", "/cwd", "/data"})
            ASSERT_EQ(mkdir((g_root + d).c_str(), 0700), 0);
        setenv("HOME", (g_root + "/home").c_str(), 1);
        setenv("APPDATA", (g_root + "/home").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(chdir((g_root + "/cwd").c_str()), 0);
        ASSERT_NE(tv_init_partial("quokka26"), nullptr);
        free(tv_engine->fs.data_dir);
        tv_engine->fs.data_dir = strdup(dataDir().c_str());
    }
    void TearDown() override
    {
        if (chdir("/") == 0 && !g_root.empty())
            std::filesystem::remove_all(g_root);
    }
};

inline ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new Env);

/* Writes bytes to a system path (relative to the working directory), making parent directories. */
inline void put(const std::string &path, const std::string &bytes)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}

/* The bytes of a system file ("" when missing). */
inline std::string get(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* Everything left in a File, read in small pieces. */
inline std::string slurp(File *f)
{
    std::string out;
    char buf[7];
    for (int32_t n; (n = tv_file_read(buf, sizeof buf, f)) > 0;)
        out.append(buf, (size_t)n);
    return out;
}

/* The content of a file found through the search order ("<null>" when it does not open). */
inline std::string contentOf(const char *name)
{
    File *f = tv_file_open(name, "rb");
    if (!f)
        return "<null>";
    std::string s = slurp(f);
    tv_file_close(f);
    return s;
}

using Members = std::vector<std::pair<std::string, std::string>>;

/* Writes a finished archive of the members to a system path with the engine's writer. */
inline void makeArchive(const std::string &path, const Members &members)
{
    std::string sys = path[0] == '/' ? path : g_root + "/cwd/" + path;
    File *f = tv_file_open(sys.c_str(), "wb");
    ASSERT_NE(f, nullptr) << sys;
    TviWriter *w = tv_file_tvi_write(f, (uint32_t)members.size());
    for (const auto &m : members)
        ASSERT_EQ(tv_file_tvi_write_file(w, m.first.c_str(), m.second.data(), (uint32_t)m.second.size()), 1);
    tv_file_tvi_write_end(w);
    tv_file_close(f);
}

/* Number of mounts in the list. */
inline int mountCount()
{
    int n = 0;
    for (ArchiveMount *m = tv_engine->fs.mounts; m; m = m->next)
        n++;
    return n;
}

/* Unmounts everything (tests leave the list as they found it). */
inline void unmountAll()
{
    while (ArchiveMount *m = tv_engine->fs.mounts)
        tv_fs_unmount(m->file->path);
}

inline uint32_t be32(const std::string &s, size_t at)
{
    const unsigned char *p = (const unsigned char *)s.data() + at;
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

inline std::string beBytes(uint32_t v)
{
    return std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
}

} // namespace fst

#endif
