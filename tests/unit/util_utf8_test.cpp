// UTF-8 helpers: one table of first characters, one of whole texts, one of
// code points. Every text is copied into a heap buffer of its exact size, so
// the sanitizer build catches any read past the terminator.
#include "torvid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<char> exact(const std::string &bytes)
{
    return std::vector<char>(bytes.c_str(), bytes.c_str() + bytes.size() + 1);
}

const int32_t ANY = -2; // the value is the implementer's choice; only safety counts

struct FirstChar {
    const char *bytes;
    int32_t valid, length, decoded;
};

const FirstChar kFirst[] = {
    {"", 0, 0, 0},
    {"A", 0, 1, 0x41},
    {"\x7f", 0, 1, 0x7f},
    {"\xc2\x80", 0, 2, 0x80},
    {"\xc3\xa9", 0, 2, 0xe9},
    {"\xdf\xbf", 0, 2, 0x7ff},
    {"\xe2\x82\xac", 0, 3, 0x20ac},
    {"\xef\xbf\xbf", 0, 3, 0xffff},
    {"\xe0\x80\x80", 0, 3, 0},          // overlong forms count as well formed
    {"\xed\xa0\x80", 0, 3, 0xd800},     // so do surrogates
    {"\xf0\x9f\x98\x80", 0, 4, 0x1f600},
    {"\xf4\x8f\xbf\xbf", 0, 4, 0x10ffff},
    {"\xf4\x90\x80\x80", 0, 4, 0xfffd}, // well formed, but beyond U+10FFFF
    {"\xa9", -1, 1, 0xfffd},            // lone continuation byte
    {"\x80z", -1, 1, 0xfffd},
    {"\xbf", -1, 1, 0xfffd},
    {"\xc0\x80", -1, 1, 0},             // C0 and C1 never start a character...
    {"\xc1\xbf", -1, 1, 0x7f},          // ...but decode by the two-byte formula
    {"\xc3\x28", -1, 1, 0xe8},          // lead + ASCII: followers are not checked by decode
    {"\xe2\x28\xa1", -1, 1, 0x2a21},
    {"\xf5\x80\x80\x80", -1, 1, 0xfffd},
    {"\xf8\x88\x80\x80\x80", -1, 1, 0xfffd},
    {"\xff", -1, 1, 0xfffd},
    {"\xc2", -1, 1, ANY},               // sequences cut short by the terminator
    {"\xe2\x82", -1, 1, ANY},
    {"\xf0\x9f\x98", -1, 1, ANY},
    {"\xf0", -1, 1, ANY},
};

TEST(Utf8, FirstCharacter)
{
    for (const FirstChar &c : kFirst) {
        std::vector<char> t = exact(c.bytes);
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(tv_utf8_valid(t.data()), c.valid);
        EXPECT_EQ(tv_utf8_char_length(t.data()), c.length);
        int32_t d = tv_utf8_decode(t.data());
        if (c.decoded != ANY) {
            EXPECT_EQ(d, c.decoded);
        }
    }
}

TEST(Utf8, StartChar)
{
    const struct { int32_t byte, result; } cases[] = {
        {0x00, 0}, {0x41, 0}, {0x7f, 0}, {0x80, -1}, {0xa9, -1}, {0xbf, -1}, {0xc0, 0}, {0xf4, 0}, {0xff, 0}};
    for (auto c : cases)
        EXPECT_EQ(tv_utf8_start_char(c.byte), c.result) << c.byte;
}

struct Text {
    const char *bytes;
    std::vector<int32_t> starts; // byte offset of every character, then the length
};

const Text kTexts[] = {
    {"", {0}},
    {"abc", {0, 1, 2, 3}},
    {"a\x80" "b", {0, 1, 2, 3}},                     // a bad byte is a character of its own
    {"\xc3\xa9t\xc3\xa9", {0, 2, 3, 5}},
    {"\xe2\x82\xacx\xf0\x9f\x98\x80", {0, 3, 4, 8}},
    {"\xc3(\xe2\x82", {0, 1, 2, 3, 4}},              // broken two-byte lead, cut three-byte form
    {"\xf0\x9f\x98", {0, 1, 2, 3}},
    {"\xff\xfe", {0, 1, 2}},
};

TEST(Utf8, WalkingTexts)
{
    for (const Text &c : kTexts) {
        std::vector<char> t = exact(c.bytes);
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        int32_t chars = (int32_t)c.starts.size() - 1;
        EXPECT_EQ(tv_utf8_chars_in_string(t.data()), chars);
        for (int32_t n = 0; n <= chars; n++) {
            EXPECT_EQ(tv_utf8_char_pos(t.data(), n), c.starts[n]) << "n=" << n;
            EXPECT_EQ(tv_utf8_chars_in_string_limited(t.data(), n), c.starts[n]) << "n=" << n;
        }
        EXPECT_EQ(tv_utf8_char_pos(t.data(), chars + 1), -1);
        EXPECT_EQ(tv_utf8_chars_in_string_limited(t.data(), chars + 5), c.starts[chars]);
    }
}

struct Encoded {
    int32_t cp;
    const char *bytes;
};

const Encoded kEncoded[] = {
    {0x00, ""}, {0x41, "A"}, {0x7f, "\x7f"}, {0x80, "\xc2\x80"}, {0xe9, "\xc3\xa9"}, {0x7ff, "\xdf\xbf"},
    {0x800, "\xe0\xa0\x80"}, {0x20ac, "\xe2\x82\xac"}, {0xffff, "\xef\xbf\xbf"},
    {0x10000, "\xf0\x90\x80\x80"}, {0x1f600, "\xf0\x9f\x98\x80"}, {0x10ffff, "\xf4\x8f\xbf\xbf"},
};

TEST(Utf8, EncodeIntoBuffersOfEverySize)
{
    for (const Encoded &c : kEncoded) {
        SCOPED_TRACE(c.cp);
        int32_t n = c.cp == 0 ? 1 : (int32_t)strlen(c.bytes);
        EXPECT_EQ(tv_utf8_encoded_length(c.cp), n);
        for (int32_t size = 0; size <= 4; size++) {
            char buf[6];
            memset(buf, 0x55, sizeof buf);
            int32_t wrote = tv_utf8_encode(c.cp, buf, size);
            if (size < n) {
                EXPECT_EQ(wrote, 0) << "size " << size;
                for (char b : buf)
                    EXPECT_EQ(b, 0x55) << "a too-small buffer stays untouched";
            } else {
                ASSERT_EQ(wrote, n) << "size " << size;
                EXPECT_EQ(0, memcmp(buf, c.cp == 0 ? "\0" : c.bytes, (size_t)n));
                EXPECT_EQ(buf[n], 0x55) << "no terminator is written";
                buf[n] = 0;
                if (c.cp != 0) {
                    EXPECT_EQ(tv_utf8_decode(buf), c.cp);
                }
            }
        }
    }
}

} // namespace
