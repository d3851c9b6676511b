// The File API on plain files and archive members, the search order, the
// directories and listing.
#include "fs_fixture.h"

#include <algorithm>

using namespace fst;

namespace {

// ---------------------------------------------------------------- search order

TEST(FsSearch, PlacesAreTriedInOrder)
{
    put(writeDir() + "/s1.txt", "write");
    put("s1.txt", "cwd");
    put("s2.txt", "cwd");
    makeArchive("order.tvi", {{"s1.txt", "arch"}, {"s2.txt", "arch"}, {"s3.txt", "arch"}, {"s4.txt", "arch"},
                               {"c:drive", "arch"}});
    put(dataDir() + "/s4.txt", "data");
    put(dataDir() + "/s5.txt", "data");
    ASSERT_EQ(tv_fs_mount("order.tvi"), 0);

    const struct {
        const char *name, *expect;
    } cases[] = {
        {"s1.txt", "write"}, // write dir beats the current dir and the archive
        {"s2.txt", "cwd"},   // current dir beats the archive
        {"s3.txt", "arch"},  // archive only
        {"s4.txt", "arch"},  // archive beats the data dir
        {"s5.txt", "data"},  // data dir last
        {"c:drive", "arch"}, // a drive-letter path that is not a file is still searched for
        {"S3.TXT", "<null>"}, // member names are case-sensitive
        {"s6.txt", "<null>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(contentOf(c.name), c.expect) << c.name;
    unmountAll();
    EXPECT_EQ(contentOf("s3.txt"), "<null>");
}

// Not on Windows: it keeps a file that is open (the mount holds it) from
// being removed, so the case cannot arise there.
#ifndef _WIN32
TEST(FsSearch, AMemberThatCannotBeOpenedLeavesTheSearchToTheDataDir)
{
    makeArchive("gone.tvi", {{"g1.txt", "arch"}, {"g2.txt", "arch"}});
    put(dataDir() + "/g1.txt", "data");
    ASSERT_EQ(tv_fs_mount("gone.tvi"), 0);
    EXPECT_EQ(contentOf("g1.txt"), "arch");
    // The archive's file disappears: its members are still listed but no
    // longer open, so the data directory answers.
    std::filesystem::remove("gone.tvi");
    EXPECT_EQ(contentOf("g1.txt"), "data");
    EXPECT_EQ(contentOf("g2.txt"), "<null>");
    unmountAll();
}
#endif

TEST(FsSearch, WritingGoesOnlyToTheWriteDir)
{
    File *f = tv_file_open("out.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tv_file_write("hello", 5, f), 5);
    tv_file_close(f);
    EXPECT_EQ(get(writeDir() + "/out.txt"), "hello");
    EXPECT_FALSE(std::filesystem::exists("out.txt"));

    // The current directory has "sub", the write directory has not: no fallback.
    std::filesystem::create_directory("sub");
    EXPECT_EQ(tv_file_open("sub/x.txt", "wb"), nullptr);
    EXPECT_EQ(tv_file_open("sub/x.txt", "ab"), nullptr);
    EXPECT_FALSE(std::filesystem::exists("sub/x.txt"));

    // Absolute paths are taken as given; over-long paths are refused.
    std::string abs = g_root + "/abs.txt";
    put(abs, "abs");
    EXPECT_EQ(contentOf(abs.c_str()), "abs");
    EXPECT_EQ(tv_file_open(std::string(2100, 'x').c_str(), "rb"), nullptr);
    EXPECT_EQ(tv_file_open(nullptr, "rb"), nullptr);
    EXPECT_EQ(tv_file_open("out.txt", nullptr), nullptr);
}

// ------------------------------------------- reading: plain files and members

// The same content opened as a plain file or as a member between two others,
// so that any read outside the member's window shows.
class FsRead : public ::testing::TestWithParam<bool> {
protected:
    File *open(const std::string &content)
    {
        static int serial = 0;
        std::string name = "r" + std::to_string(++serial) + ".bin";
        if (GetParam()) {
            makeArchive(name + ".tvi", {{"before", "BBBB"}, {name, content}, {"after", "AAAA\nZ  "}});
            EXPECT_EQ(tv_fs_mount((name + ".tvi").c_str()), 0);
        } else {
            put(name, content);
        }
        File *f = tv_file_open(name.c_str(), "rb");
        EXPECT_NE(f, nullptr);
        return f;
    }
    void TearDown() override { unmountAll(); }
};

TEST_P(FsRead, ReadsAreClampedToTheEnd)
{
    File *f = open("0123456789");
    char buf[100];
    EXPECT_EQ(tv_file_eof(f), 0);
    EXPECT_EQ(tv_file_read(buf, 100, f), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(tv_file_eof(f), 1);
    EXPECT_EQ(tv_file_read(buf, 100, f), 0);
    EXPECT_EQ(tv_file_read(buf, -5, f), 0);
    EXPECT_EQ(tv_file_tell(f), 10);
    tv_file_close(f);
}

TEST_P(FsRead, Seeks)
{
    File *f = open("0123456789");
    const struct {
        int64_t offset;
        int32_t whence, result;
        int64_t pos_after;
    } steps[] = {
        {4, 0, 0, 4},    {3, 1, 0, 7},   {-2, 1, 0, 5},  {10, 0, 0, 10}, // exactly the end is fine
        {11, 0, -1, 10}, {1, 1, -1, 10}, {-1, 0, -1, 10}, {-3, 2, 0, 7},  {1, 2, -1, 7},
        {-11, 2, -1, 7}, {0, 2, 0, 10},  {0, 0, 0, 0},   {2, 9, -1, 0},  {INT64_MAX, 1, -1, 0},
        {INT64_MIN, 2, -1, 0},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(tv_file_seek(f, s.offset, s.whence), s.result) << s.offset << "," << s.whence;
        EXPECT_EQ(tv_file_tell(f), s.pos_after) << s.offset << "," << s.whence;
    }
    // The stream follows the position: a read after a refused seek continues where it was.
    ASSERT_EQ(tv_file_seek(f, 6, 0), 0);
    EXPECT_EQ(tv_file_seek(f, 20, 0), -1);
    EXPECT_EQ(slurp(f), "6789");
    tv_file_close(f);
}

TEST_P(FsRead, Lines)
{
    File *f = open("ab\ncd");
    char buf[64];
    EXPECT_EQ(tv_file_gets(buf, sizeof buf, f), 3);
    EXPECT_STREQ(buf, "ab\n");
    EXPECT_EQ(tv_file_gets(buf, sizeof buf, f), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_EQ(tv_file_eof(f), 1);
    EXPECT_EQ(tv_file_gets(buf, sizeof buf, f), 0);
    EXPECT_STREQ(buf, "");
    tv_file_close(f);

    f = open("ab\nlonger line\n");
    EXPECT_EQ(tv_file_getln(buf, sizeof buf, f), 3);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(tv_file_getln(buf, 5, f), 4); // a small buffer takes the line in pieces
    EXPECT_STREQ(buf, "long");
    strcpy(buf, "keep");
    EXPECT_EQ(tv_file_getln(buf, 0, f), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(tv_file_getln(buf, sizeof buf, f), 8);
    EXPECT_STREQ(buf, "er line");
    EXPECT_EQ(tv_file_eof(f), 1);
    tv_file_close(f);
}

TEST_P(FsRead, WhitespaceSkip)
{
    File *f = open("  \tX  ");
    tv_file_whitespace_skip(f);
    EXPECT_EQ(tv_file_tell(f), 3);
    char c = 0;
    EXPECT_EQ(tv_file_read(&c, 1, f), 1);
    EXPECT_EQ(c, 'X');
    tv_file_whitespace_skip(f); // trailing blanks: the last one stays unread
    EXPECT_EQ(tv_file_tell(f), 5);
    EXPECT_EQ(tv_file_eof(f), 0);
    tv_file_whitespace_skip(f); // nothing blank to skip: the position stays
    EXPECT_EQ(tv_file_tell(f), 5);
    EXPECT_EQ(slurp(f), " ");
    tv_file_close(f);
}

TEST_P(FsRead, BigEndianInts)
{
    File *f = open(std::string("\x00\x00\x01\x02\xff\xff\xff\xfe\x12\x34\x56", 11));
    int32_t w[3] = {0, 0, 0};
    EXPECT_EQ(tv_file_read_ints(w, 3, f), 2); // the third word is incomplete
    EXPECT_EQ(w[0], 258);
    EXPECT_EQ(w[1], -2);
    EXPECT_EQ(tv_file_eof(f), 1);
    tv_file_close(f);
}

TEST_P(FsRead, ImageDecoderReadsTheFile)
{
    // A 2 x 1 binary PPM: the image loader reads through tv_file_read/seek/eof.
    File *f = open(std::string("P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff", 17));
    std::string name = f->path;
    tv_file_close(f);
    ImageData img = tv_img_load_raw(name.c_str());
    ASSERT_NE(img.pixels, nullptr);
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 1);
    const uint8_t expect[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(memcmp(img.pixels, expect, 8), 0);
    free(img.pixels);
}

INSTANTIATE_TEST_SUITE_P(PlainAndMember, FsRead, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Member" : "Plain"; });

// --------------------------------------------------------------------- writing

TEST(FsWrite, IntsSizeAndTruncation)
{
    File *f = tv_file_open("ints.bin", "w+b");
    ASSERT_NE(f, nullptr);
    int32_t w[2] = {258, -2};
    EXPECT_EQ(tv_file_write_ints(w, 2, f), 2);
    EXPECT_EQ(w[0], 258); // the caller's words are unchanged
    EXPECT_EQ(w[1], -2);
    EXPECT_EQ(tv_file_tell(f), 8);
    EXPECT_EQ(tv_file_seek(f, 1000, 0), 0); // size unknown: any position that is not negative
    EXPECT_EQ(tv_file_seek(f, -1, 0), -1);
    tv_file_size_set(f, 6);
    EXPECT_EQ(tv_file_tell(f), 6);
    EXPECT_EQ(tv_file_write("!", 1, f), 1);
    tv_file_close(f);
    EXPECT_EQ(get(writeDir() + "/ints.bin"), std::string("\x00\x00\x01\x02\xff\xff!", 7));

    // Only "w+" handles can be cut.
    f = tv_file_open("ints.bin", "ab");
    tv_file_size_set(f, 0);
    tv_file_close(f);
    EXPECT_EQ(get(writeDir() + "/ints.bin").size(), 7u);
}

TEST(FsWrite, NullHandlesAreNeutral)
{
    char buf[4] = "abc";
    int32_t w = 1;
    EXPECT_EQ(tv_file_read(buf, 4, nullptr), 0);
    EXPECT_EQ(tv_file_read_ints(&w, 1, nullptr), 0);
    EXPECT_EQ(tv_file_write(buf, 4, nullptr), 0);
    EXPECT_EQ(tv_file_write_ints(&w, 1, nullptr), 0);
    EXPECT_EQ(tv_file_gets(buf, 4, nullptr), 0);
    EXPECT_EQ(tv_file_getln(buf, 4, nullptr), 0);
    EXPECT_EQ(tv_file_tell(nullptr), 0);
    EXPECT_EQ(tv_file_seek(nullptr, 5, 0), 0);
    EXPECT_EQ(tv_file_eof(nullptr), 1); // loops "while not at the end" terminate
    EXPECT_EQ(tv_file_close(nullptr), 0);
    tv_file_whitespace_skip(nullptr);
    tv_file_size_set(nullptr, 0);
    EXPECT_STREQ(buf, "abc");
}

// ---------------------------------------------------------------- directories

TEST(FsDirectory, CreateOneLevelInTheWriteDir)
{
    EXPECT_EQ(tv_directory_create("made"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(writeDir() + "/made"));
    EXPECT_NE(tv_directory_create("made"), 0);
    EXPECT_NE(tv_directory_create("no/such/levels"), 0);
    std::string longName(256 - writeDir().size() - 1, 'd'); // joined: 257 bytes with the terminator
    EXPECT_NE(tv_directory_create(longName.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(writeDir() + "/" + longName));
    File *f = tv_file_open("made/x.txt", "wb");
    EXPECT_NE(f, nullptr);
    tv_file_close(f);
}

TEST(FsDirectory, ListAcrossPlaces)
{
    makeArchive("list.tvi", {{"res/a/x.png", "1"}, {"res/a/y.png", "2"}, {"res/b.png", "3"}});
    ASSERT_EQ(tv_fs_mount("list.tvi"), 0);
    put("res/c.txt", "c");
    put("res/.hidden", "h");
    std::filesystem::create_directories("res/cdir");
    put(dataDir() + "/res/d.txt", "d");
    put(writeDir() + "/res/w.txt", "w");

    auto listed = [](int32_t selection) {
        int32_t count = -1;
        FileListEntry *list = tv_file_list("res", selection, &count);
        std::vector<std::string> out;
        for (FileListEntry *e = list; e; e = e->next)
            out.push_back(e->name + std::string(":") + (e->directory ? "d" : "") + (e->file ? "f" : "") +
                          (e->writeable ? "w" : "") + (e->in_archive ? "a" : ""));
        EXPECT_EQ(count, (int32_t)out.size());
        EXPECT_EQ(tv_file_list_free(list), 0);
        // Directory order is the system's: sort what came from directories.
        if (out.size() > 3)
            std::sort(out.begin(), out.end() - 3);
        return out;
    };
    // The archive part comes last (entries are put at the front), in reverse directory order.
    EXPECT_EQ(listed(0), (std::vector<std::string>{"b.png:fa", "a:da", "a:da"}));
#ifdef _WIN32
    // Windows lists every entry of a directory, "." and ".." and dot-files included.
    EXPECT_EQ(listed(1), (std::vector<std::string>{"..:d", "..:d", ".:d", ".:d", ".hidden:f", "c.txt:f", "cdir:d",
                                                   "d.txt:f", "b.png:fa", "a:da", "a:da"}));
    EXPECT_EQ(listed(2), (std::vector<std::string>{"..:dw", ".:dw", "w.txt:fw", "b.png:fa", "a:da", "a:da"}));
#else
    EXPECT_EQ(listed(1), (std::vector<std::string>{"c.txt:f", "cdir:d", "d.txt:f", "b.png:fa", "a:da", "a:da"}));
    EXPECT_EQ(listed(2), (std::vector<std::string>{"w.txt:fw", "b.png:fa", "a:da", "a:da"}));
#endif
    unmountAll();
    int32_t count = -1;
    EXPECT_EQ(tv_file_list("nothing-here", 3, &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(FsDirectory, ExecPath)
{
    char *p = tv_fs_exec_path();
    ASSERT_NE(p, nullptr);
#ifdef _WIN32
    EXPECT_EQ(p[1], ':') << p; // a drive letter; the module path uses backslashes
    EXPECT_EQ(strchr(p, '/'), nullptr) << p;
#else
    EXPECT_EQ(p[0], '/');
#endif
    EXPECT_NE(strstr(p, "fs_file_test"), nullptr);
    free(p);
    EXPECT_EQ(tv_fs_mount_self(), -1); // no archive appended to the test binary
    tv_fs_unmount_self();
    EXPECT_EQ(mountCount(), 0);
}

} // namespace
