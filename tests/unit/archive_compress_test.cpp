// bzip2 blobs (tv_util_compress / tv_util_decompress) and bare bzip2 streams
// inside files (tv_file_write_compressed / tv_file_read_compressed).
#include "fs_fixture.h"

#include <random>

using namespace fst;

namespace {

// Checks two ways of storing bzip2 data: memory blobs that begin with a big-endian word giving the
// plain length, and bare streams written into an open File one after another. The Blob tests go
// through the compress and decompress helpers, which also check return values and output pointers.
// The Stream tests watch the File position, since a successful read must stop right after its
// stream and a failed one must leave the position alone. Fixed seeds make the random bytes the
// same on every run.
std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = (char)(rng() & 0xff);
    return s;
}

// Copies the blob into a string and frees the buffer the library allocated. A valid blob is longer
// than 4 bytes even for empty input, because a stream still follows the length word.
std::string compress(const std::string &data)
{
    void *blob = nullptr;
    int32_t n = tv_util_compress(data.data(), (int32_t)data.size(), &blob);
    EXPECT_GT(n, 4);
    std::string out((const char *)blob, n > 0 ? (size_t)n : 0);
    free(blob);
    return out;
}

/* The decompressed bytes, or "<fail>". */
std::string decompress(const std::string &blob)
{
    void *out = (void *)&blob; // must stay untouched on failure
    int32_t n = tv_util_decompress(blob.data(), (int32_t)blob.size(), &out);
    if (n < 0) {
        // The pointer started as the address of blob, which no allocation can return, so a write
        // to it on the failure path shows here.
        EXPECT_EQ(out, (void *)&blob);
        return "<fail>";
    }
    std::string s((const char *)out, (size_t)n);
    free(out);
    return s;
}

TEST(Blob, RoundTrips)
{
    const std::string inputs[] = {"", "x", randomBytes(1000, 1), std::string(300000, 'r') + randomBytes(5000, 2)};
    for (const std::string &in : inputs) {
        std::string blob = compress(in);
        EXPECT_EQ(be32(blob, 0), in.size());
        EXPECT_EQ(blob.substr(4, 3), "BZh"); // one bzip2 stream, block size 9
        EXPECT_EQ(blob[7], '9');
        EXPECT_EQ(decompress(blob), in) << in.size();
    }
    void *out = nullptr;
    EXPECT_EQ(tv_util_compress(nullptr, 5, &out), -1);
    EXPECT_EQ(tv_util_compress("x", -1, &out), -1);
    EXPECT_EQ(tv_util_compress("x", 1, nullptr), -1);
}

// The good blob unpacks to 20000 bytes, so the stated lengths 19999 and 20001 miss by one in each
// direction: the length word has to match exactly, not just be large enough.
TEST(Blob, DamagedBlobsFail)
{
    const std::string good = compress(randomBytes(20000, 3));
    const std::string body = good.substr(4);
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x55;
    const struct {
        const char *what;
        std::string blob;
    } cases[] = {
        {"shorter than the length word", good.substr(0, 3)},
        {"length word only", good.substr(0, 4)},
        {"stream cut short", good.substr(0, good.size() - 50)},
        {"corrupt stream", flipped},
        {"not bzip2", beBytes(5) + "hello"},
        {"stated length enormous", beBytes(0xFFFFFFFFu) + body},
        {"stated length just below 2 GiB", beBytes(0x7FFFFFFFu) + body},
        {"stated length one short", beBytes(19999) + body},
        {"stated length one long", beBytes(20001) + body},
        {"stated length zero", beBytes(0) + body},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decompress(c.blob), "<fail>") << c.what;

    void *out = nullptr;
    EXPECT_EQ(tv_util_decompress(nullptr, 10, &out), -1);
    // Capturing starts after the table loop, so the text compared comes from a single failed call:
    // one line, printed once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(decompress(flipped), "<fail>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Decompress failed\n");
}

// ------------------------------------------------------------------- streams

class Stream : public ::testing::Test {
protected:
    // Mounts hang on the engine, not on the test object; one left behind would be searched by the
    // next test.
    void TearDown() override { unmountAll(); }
};

// Writes streams of 7000, 50000 and 0 bytes and then four plain bytes, and reads them back in
// order without seeking, so each read depends on the previous one having stopped in the right
// place.
TEST_F(Stream, BackToBackStreamsAndTheRewind)
{
    const std::string one = randomBytes(7000, 4), two = std::string(50000, 'z');
    File *f = tv_file_open("streams.bin", "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(tv_file_write_compressed(f, one.data(), (int32_t)one.size()), 0);
    int64_t end1 = tv_file_tell(f);
    ASSERT_EQ(tv_file_write_compressed(f, two.data(), (int32_t)two.size()), 0);
    int64_t end2 = tv_file_tell(f);
    ASSERT_EQ(tv_file_write_compressed(f, nullptr, 0), 0); // an empty stream
    EXPECT_EQ(tv_file_write("TAIL", 4, f), 4);
    tv_file_close(f);
    EXPECT_GT(end1, 0);
    EXPECT_EQ((int64_t)get(writeDir() + "/streams.bin").size(), end2 + 14 + 4); // empty stream: 14 bytes

    f = tv_file_open("streams.bin", "rb");
    std::string buf(60000, '\0');
    // The buffer has room for 60000 bytes and the stream holds 7000, so this read finishes at the
    // end of the stream, not at a full buffer.
    ASSERT_EQ(tv_file_read_compressed(f, &buf[0], 60000), 0);
    EXPECT_EQ(buf.substr(0, one.size()), one);
    EXPECT_EQ(tv_file_tell(f), end1); // bytes read past the stream were given back
    ASSERT_EQ(tv_file_read_compressed(f, &buf[0], (int32_t)two.size()), 0); // exactly the size
    EXPECT_EQ(buf.substr(0, two.size()), two);
    EXPECT_EQ(tv_file_tell(f), end2);
    ASSERT_EQ(tv_file_read_compressed(f, nullptr, 0), 0);
    EXPECT_EQ(slurp(f), "TAIL");
    EXPECT_EQ(tv_file_read_compressed(f, &buf[0], 10), -1); // nothing left
    tv_file_close(f);
}

TEST_F(Stream, BufferOneByteShortFails)
{
    const std::string data = randomBytes(3000, 5);
    File *f = tv_file_open("short.bin", "w+b"); // size unknown: the stream's end limits
    ASSERT_EQ(tv_file_write_compressed(f, data.data(), (int32_t)data.size()), 0);
    ASSERT_EQ(tv_file_seek(f, 0, 0), 0);
    std::string buf(data.size(), '\0');
    EXPECT_EQ(tv_file_read_compressed(f, &buf[0], (int32_t)data.size() - 1), -1);
    EXPECT_EQ(tv_file_tell(f), 0);
    // The failure left the File where it was, so the stream can be read again.
    ASSERT_EQ(tv_file_read_compressed(f, &buf[0], (int32_t)data.size()), 0);
    EXPECT_EQ(buf, data);
    tv_file_close(f);

    EXPECT_EQ(tv_file_write_compressed(nullptr, "x", 1), -1);
    EXPECT_EQ(tv_file_read_compressed(nullptr, &buf[0], 1), -1);
}

TEST_F(Stream, MembersKeepToTheirWindow)
{
    const std::string data = randomBytes(4000, 6);
    File *f = tv_file_open("whole.bz", "wb");
    tv_file_write_compressed(f, data.data(), (int32_t)data.size());
    tv_file_close(f);
    const std::string stream = get(writeDir() + "/whole.bz");
    // Members are packed without gaps, so the bytes after head are the rest of its stream. A
    // reader that ran past the member's end would decode everything and succeed; the expected -1
    // shows that it stops there.
    const size_t half = stream.size() / 2;
    // The stream split over two adjacent members, and whole before a third.
    makeArchive("split.tvi", {{"head", stream.substr(0, half)},
                              {"rest", stream.substr(half)},
                              {"whole", stream},
                              {"next", "NEXT"}});
    ASSERT_EQ(tv_fs_mount("split.tvi"), 0);
    std::string buf(data.size(), '\0');
    f = tv_file_open("head", "rb");
    EXPECT_EQ(tv_file_read_compressed(f, &buf[0], (int32_t)buf.size()), -1);
    EXPECT_EQ(tv_file_tell(f), 0);
    tv_file_close(f);
    f = tv_file_open("whole", "rb");
    ASSERT_EQ(tv_file_read_compressed(f, &buf[0], (int32_t)buf.size()), 0);
    EXPECT_EQ(buf, data);
    // NEXT follows directly in the archive, yet the position ends at the member's own size and end
    // of file is reported.
    EXPECT_EQ(tv_file_tell(f), (int64_t)stream.size());
    EXPECT_EQ(tv_file_eof(f), 1);
    tv_file_close(f);
}

} // namespace
