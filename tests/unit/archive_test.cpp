// TVI archives: the writer's byte layout, mounting alone and appended,
// lookup order, member handles, and damaged archives.
#include "fs_fixture.h"

using namespace fst;

namespace {

// Builds small TVI archives, mounts them and looks members up by name, checking both the bytes the
// writer makes and what mounting accepts. An archive is a 12-byte header, 140 bytes per directory
// entry, the member data packed in order, and an 8-byte trailer holding the length before it and
// the first magic again. Mounts form one list in the engine that the tests share, so TearDown
// empties it; a leftover mount would change the next test's lookups and counts.
class Archive : public ::testing::Test {
protected:
    void TearDown() override { unmountAll(); }
};

// Builds an expected directory entry: the name padded with zeros to 128 bytes, then offset, size
// and a zero word, 140 bytes in all. The offset counts from the start of the member data, so the
// first member has 0 and the one after "abc" has 3.
std::string entry(const std::string &name, uint32_t offset, uint32_t size)
{
    std::string e = name;
    e.resize(128, '\0');
    return e + beBytes(offset) + beBytes(size) + beBytes(0);
}

TEST_F(Archive, WriterLayoutAndTrailer)
{
    makeArchive("two.tvi", {{"a.txt", "abc"}, {"b/c.bin", "12345"}});
    std::string expect = beBytes(0x83B3661B) + beBytes(0xBBA77ABC) + beBytes(2) + entry("a.txt", 0, 3) +
                         entry("b/c.bin", 3, 5) + "abc12345" + beBytes(300) + beBytes(0x83B3661B);
    std::string got = get("two.tvi");
    // 12 + 2 * 140 + 8 data bytes = 300, the length stored in the trailer; the trailer's own 8
    // bytes make 308.
    ASSERT_EQ(got.size(), 308u);
    EXPECT_EQ(got, expect);

    // Appended to a 1000-byte file, it is found through the trailer at 1000.
    put("host.bin", std::string(1000, 'h') + got);
    ASSERT_EQ(tv_fs_mount("host.bin"), 0);
    EXPECT_EQ(tv_engine->fs.mounts->start, 1000);
    EXPECT_EQ(contentOf("a.txt"), "abc");
    EXPECT_EQ(contentOf("b/c.bin"), "12345");
}

TEST_F(Archive, WriterEdges)
{
    std::string longName(200, 'n');
    // The full path matters: a bare name opened for writing goes to the write directory instead.
    File *f = tv_file_open((g_root + "/cwd/edges.tvi").c_str(), "wb");
    TviWriter *w = tv_file_tvi_write(f, 3);
    EXPECT_EQ(tv_file_tvi_write_file(w, longName.c_str(), "L", 1), 1);
    EXPECT_EQ(tv_file_tvi_write_file(w, nullptr, "x", 1), 0);
    EXPECT_EQ(tv_file_tvi_write_file(w, "x", nullptr, 1), 0);
    EXPECT_EQ(tv_file_tvi_write_file(nullptr, "x", "x", 1), 0);
    EXPECT_EQ(tv_file_tvi_write_file(w, "empty", "", 0), 1);
    tv_file_tvi_write_end(w); // one slot left unused: a zero entry
    tv_file_close(f);
    ASSERT_EQ(tv_fs_mount("edges.tvi"), 0);
    EXPECT_EQ(contentOf(longName.substr(0, 127).c_str()), "L"); // stored as its first 127 characters
    EXPECT_EQ(contentOf(longName.c_str()), "<null>");
    EXPECT_EQ(contentOf("empty"), "");
    // The count is the 3 declared when the writer was started, not the 2 members written.
    EXPECT_EQ(tv_engine->fs.mounts->count, 3u);

    // More members than declared would overwrite member data: refused.
    f = tv_file_open((g_root + "/cwd/full.tvi").c_str(), "wb");
    w = tv_file_tvi_write(f, 1);
    EXPECT_EQ(tv_file_tvi_write_file(w, "one", "1111", 4), 1);
    EXPECT_EQ(tv_file_tvi_write_file(w, "two", "2222", 4), 0);
    tv_file_tvi_write_end(w);
    tv_file_close(f);
    ASSERT_EQ(tv_fs_mount("full.tvi"), 0);
    EXPECT_EQ(contentOf("one"), "1111");

    // Without a file the writer only counts.
    w = tv_file_tvi_write(nullptr, 1);
    EXPECT_EQ(tv_file_tvi_write_file(w, "x", "x", 1), 1);
    EXPECT_EQ(tv_file_tvi_write_end(w), 0);
    EXPECT_EQ(tv_file_tvi_write_end(nullptr), 0);
}

TEST_F(Archive, LookupOrderAndUnmount)
{
    makeArchive("old.tvi", {{"x", "old"}, {"o", "only-old"}});
    makeArchive("mid.tvi", {{"x", "mid"}, {"m", "first"}, {"m", "second"}});
    makeArchive("new.tvi", {{"x", "new"}});
    // Mounted oldest first, so lookups go through new, mid and old in that order.
    for (const char *a : {"old.tvi", "mid.tvi", "new.tvi"})
        ASSERT_EQ(tv_fs_mount(a), 0);
    EXPECT_EQ(contentOf("x"), "new"); // newest mount first
    EXPECT_EQ(contentOf("m"), "first"); // first entry in directory order

    tv_fs_unmount("no-such.tvi");
    EXPECT_EQ(mountCount(), 3);
    tv_fs_unmount("old.tvi"); // the oldest: the others stay searchable
    EXPECT_EQ(mountCount(), 2);
    EXPECT_EQ(contentOf("o"), "<null>");
    EXPECT_EQ(contentOf("x"), "new");
    tv_fs_unmount("new.tvi");
    EXPECT_EQ(contentOf("x"), "mid");

    // The same archive mounted twice is two mounts.
    ASSERT_EQ(tv_fs_mount("new.tvi"), 0);
    ASSERT_EQ(tv_fs_mount("new.tvi"), 0);
    // One unmount removes one of the two mounts, so x still comes from new.tvi until the second
    // call.
    tv_fs_unmount("new.tvi");
    EXPECT_EQ(contentOf("x"), "new");
    tv_fs_unmount("new.tvi");
    EXPECT_EQ(contentOf("x"), "mid");

    // An archive found in the write directory is unmounted by its full path only.
    makeArchive(writeDir() + "/wd.tvi", {{"w", "wd"}});
    ASSERT_EQ(tv_fs_mount("wd.tvi"), 0);
    tv_fs_unmount("wd.tvi");
    EXPECT_EQ(contentOf("w"), "wd");
    tv_fs_unmount((writeDir() + "/wd.tvi").c_str());
    EXPECT_EQ(contentOf("w"), "<null>");
}

// p and p2 are the same member opened twice, and each handle keeps its own position: after 3 bytes
// are read through p, it has 5 left while p2 still has all 8.
TEST_F(Archive, MemberHandlesAreIndependent)
{
    makeArchive("ind.tvi", {{"p", "pppppppp"}, {"q", "qqqqqqqq"}});
    ASSERT_EQ(tv_fs_mount("ind.tvi"), 0);
    File *p = tv_file_open("p", "rb");
    File *q = tv_file_open("q", "rb");
    File *p2 = tv_file_open("p", "rb");
    ASSERT_TRUE(p && q && p2);
    EXPECT_STREQ(p->path, "p");
    EXPECT_STREQ(p->archive_path, "ind.tvi"); // the archive was found in the current directory
    char a[3], b[3];
    EXPECT_EQ(tv_file_read(a, 3, p), 3);
    EXPECT_EQ(tv_file_read(b, 3, q), 3);
    EXPECT_EQ(std::string(a, 3) + std::string(b, 3), "pppqqq");
    tv_fs_unmount("ind.tvi"); // open members keep working
    EXPECT_EQ(slurp(p), "ppppp");
    EXPECT_EQ(slurp(q), "qqqqq");
    EXPECT_EQ(slurp(p2), "pppppppp");
    for (File *f : {p, q, p2})
        tv_file_close(f);
}

TEST_F(Archive, ArchiveInsideAnArchive)
{
    makeArchive("inner.tvi", {{"deep.txt", "deep"}});
    makeArchive("outer.tvi", {{"pad", std::string(333, 'p')}, {"inner.tvi", get("inner.tvi")}});
    // With the loose file gone, the mount can only find the copy inside outer.tvi, which starts
    // there at byte 12 + 2 * 140 + 333 = 625.
    std::filesystem::remove("inner.tvi");
    ASSERT_EQ(tv_fs_mount("outer.tvi"), 0);
    ASSERT_EQ(tv_fs_mount("inner.tvi"), 0); // found as a member of outer.tvi
    EXPECT_EQ(contentOf("deep.txt"), "deep");
    tv_fs_unmount("inner.tvi");
    EXPECT_EQ(contentOf("deep.txt"), "<null>");
}

TEST_F(Archive, DamagedArchivesAreRefused)
{
    makeArchive("good.tvi", {{"a.txt", "abc"}, {"b/c.bin", "12345"}});
    const std::string good = get("good.tvi");
    auto patched = [&](size_t at, const std::string &bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    // This is 152, so the entry's offset word is at 280 and its size word at 284. The member count
    // is at 8 and the trailer's length at 300.
    const size_t entry1 = 12 + 140; // second directory entry
    // The 50 filler bytes move the header away from byte 0, so those cases depend on the trailer.
    // It then starts at 350, and 350 - 299 = 51 misses the real header at 50 by one byte. In the
    // last case 50 - 10 = 40 lands inside the filler.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"plain text", "this is not an archive at all"},
        {"header only", good.substr(0, 12)},
        {"directory cut short", good.substr(0, 200)},
        {"member data cut short", good.substr(0, 297)},
        {"count in the billions", patched(8, beBytes(0xFFFFFFF0u))},
        {"count one too many", patched(8, beBytes(3))},
        {"offset past the end", patched(entry1 + 128, beBytes(0xFFFFFF00u))},
        {"size past the end", patched(entry1 + 132, beBytes(14))}, // 295 + 14 > 308
        {"size in the gigabytes", patched(entry1 + 132, beBytes(0xFFFFFFFFu))},
        {"name without its zero", patched(entry1, std::string(128, 'n'))},
        {"first magic wrong", patched(0, "XXXX")},
        {"second magic wrong", patched(4, "XXXX")},
        {"trailer length too big", std::string(50, 'x') + patched(300, beBytes(5000))},
        {"trailer length negative", std::string(50, 'x') + patched(300, beBytes(0xFFFFFF00u))},
        {"trailer points at nothing", std::string(50, 'x') + patched(300, beBytes(299))},
        {"trailer but no header", std::string(50, 'x') + beBytes(10) + beBytes(0x83B3661Bu)},
    };
    for (const auto &c : cases) {
        put("bad.tvi", c.bytes);
        EXPECT_EQ(tv_fs_mount("bad.tvi"), -1) << c.what;
        // A refused archive must also leave nothing in the mount list.
        EXPECT_EQ(mountCount(), 0) << c.what;
    }
    // Sanity: the good archive and one with a valid trailer after 50 bytes do mount.
    put("ok.tvi", std::string(50, 'x') + good);
    EXPECT_EQ(tv_fs_mount("good.tvi"), 0);
    EXPECT_EQ(tv_fs_mount("ok.tvi"), 0);
    // ok.tvi is the newest mount, so this content is read through its trailer, with the archive
    // starting at byte 50.
    EXPECT_EQ(contentOf("b/c.bin"), "12345");
}

TEST_F(Archive, ManyMembersAllFound)
{
    Members members;
    for (int i = 0; i < 3000; i++)
        members.push_back({"dir" + std::to_string(i % 7) + "/m" + std::to_string(i), std::to_string(i * 31)});
    makeArchive("many.tvi", members);
    ASSERT_EQ(tv_fs_mount("many.tvi"), 0);
    // Samples every 37th member; for i = 37 the name is dir2/m37 and the content 1147.
    for (int i = 0; i < 3000; i += 37)
        EXPECT_EQ(contentOf(members[i].first.c_str()), members[i].second);
    // 1 % 7 is 1, so m1 exists only under dir1: the whole path has to match, not just its last
    // part. The name after it has 127 characters, the most an entry can store.
    EXPECT_EQ(contentOf("dir0/m1"), "<null>");
    EXPECT_EQ(contentOf(std::string(127, 'z').c_str()), "<null>");
}

} // namespace
