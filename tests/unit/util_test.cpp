// Utilities: the sine table, the random generator, integer lists, byte
// order, string helpers and the thread wrappers.
//
// Reference values below were computed outside the engine with this Python
// script, which follows the documented steps literally:
//
//   import math, struct
//   f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]
//   tab = [int(f32(math.sin(f32(i * math.pi / 1800.0))) * 65536.0) for i in range(3600)]
//   print(sum(tab), sum(map(abs, tab)), sum((i + 1) * x for i, x in enumerate(tab)))
//   M = 0xffffffff
//   def new(seed):
//       w = [seed & M]
//       for i in range(1, 624):
//           p = w[-1]; w.append(((p ^ ((p << 30) & M)) * 1812433253 + i) & M)
//       return [w, 0]
//   def get(s):
//       w, k = s
//       if k == 0:
//           for i in range(624):
//               y = ((w[i] & 0x80000000) + (w[(i + 1) % 624] & 0x7fffffff)) & M
//               w[i] = ((y << 1) & M) ^ w[(i + 397) % 624] ^ (0x9908b0df if y & 1 else 0)
//       y = w[k]; s[1] = (k + 1) % 624
//       y ^= y >> 11; y ^= (y << 7) & M; y ^= (y << 15) & M; y ^= y >> 18
//       return y
#include "../helpers/test_engine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

TEST(Sine, TableEntriesAndAngleWrapping)
{
    ASSERT_NE(test_engine(), nullptr);
    const struct { int32_t angle, value; } cases[] = {
        {0, 0}, {1, 114}, {7, 800}, {100, 11380}, {333, 35980}, {450, 46340}, {900, 65536},
        {1234, 54712}, {1800, 0}, {2001, -22522}, {2700, -65536}, {2999, -56812}, {3333, -29446},
        {3599, -114}, {3600, 0}, {4500, 65536}, {-1, -114}, {-900, -65536}, {-3600, 0}, {-3601, -114},
        {36000 + 450, 46340}, {-36000 - 900, -65536}};
    for (auto c : cases)
        EXPECT_EQ(tv_util_sin(c.angle), c.value) << c.angle;
    // Extreme angles wrap like any other (and must not overflow).
    EXPECT_EQ(tv_util_sin(INT32_MIN), tv_util_sin(2752));
    EXPECT_EQ(tv_util_sin(INT32_MAX), tv_util_sin(847));

    // The shared reduction into 0-3599 that every reader of the table goes through.
    const struct { int32_t angle, reduced; } reductions[] = {
        {0, 0}, {3599, 3599}, {3600, 0}, {-1, 3599}, {-3600, 0}, {-3601, 3599}, {7250, 50},
        {INT32_MIN, 2752}, {INT32_MIN + 1, 2753}, {INT32_MAX, 847}, {INT32_MAX - 847, 0}};
    for (auto r : reductions)
        EXPECT_EQ(angleReduce(r.angle), r.reduced) << r.angle;

    int64_t sum = 0, abs_sum = 0, weighted = 0;
    for (int32_t i = 0; i < 3600; i++) {
        int64_t v = tv_util_sin(i);
        sum += v;
        abs_sum += v < 0 ? -v : v;
        weighted += (i + 1) * v;
    }
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(abs_sum, 150195599);
    EXPECT_EQ(weighted, -135176034426LL);
}

TEST(Random, StreamsMatchTheReference)
{
    const struct {
        uint32_t seed;
        uint32_t v[9]; // draws 0, 1, 2, 623, 624, 625, 1247, 1248, 1249
    } cases[] = {
        {0, {0x23f814e0, 0xb76fce44, 0xbe0c1778, 0x95d5170b, 0x24d25903, 0x249c7ca2, 0xb872c534, 0x440129ee,
             0xf786ad4d}},
        {5489, {0xb0b40b46, 0x1610c7dc, 0x74e0a133, 0x2b0bef3b, 0x015775ac, 0x9ff15cc6, 0xf0c34349, 0xb8813fef,
                0x6aad532c}},
        {0xdeadbeef, {0xcc7157a3, 0xdb51a570, 0x06df236d, 0x1634ea9d, 0x6061136d, 0x95535a03, 0x5fc097ab,
                      0x2a8c7e22, 0xbb0cff57}},
    };
    const int draws[9] = {0, 1, 2, 623, 624, 625, 1247, 1248, 1249};
    // All three generators run interleaved: each must keep its own state.
    RandomState *r[3];
    for (int k = 0; k < 3; k++)
        ASSERT_NE(r[k] = tv_util_random_new(cases[k].seed), nullptr);
    std::vector<uint32_t> got[3];
    for (int n = 0; n < 1250; n++)
        for (int k = 0; k < 3; k++)
            got[k].push_back(tv_util_random_get(r[k]));
    for (int k = 0; k < 3; k++) {
        for (int d = 0; d < 9; d++)
            EXPECT_EQ(got[k][draws[d]], cases[k].v[d]) << "seed " << cases[k].seed << " draw " << draws[d];
        EXPECT_EQ(tv_util_random_free(r[k]), 0);
    }
}

TEST(Strings, StringToIntArray)
{
    const int32_t U = 0x5a5a5a5a; // an output the call leaves alone
    const struct {
        const char *text, *delim;
        int32_t max, result;
        std::vector<int32_t> out; // the first entries of the output afterwards
    } cases[] = {
        {"1 2 3", " ", 8, 2, {1, 2, 3, U}},
        {"1 2 3", " ", 2, 2, {1, 2, U}},
        {"7", ",", 4, 0, {7, U}},
        {"7", "", 4, 0, {7, U}},       // an empty delimiter is never found after the value
        {" 8,9", nullptr, 4, 0, {8, U}}, // neither is a missing one
        {"1 2 3 ", " ", 8, 3, {1, 2, 3, U}},
        {"0x10,010,-5,+3", ",", 8, 3, {16, 8, -5, 3, U}},
        {"  42 ,x, 9", ",", 8, 2, {42, U, 9, U}},
        {"5,,6", ",", 8, 2, {5, U, 6, U}},
        {"1::2::3", "::", 8, 2, {1, 2, 3, U}},
        {"", ",", 4, 0, {U}},
        {"1 2", " ", 0, 0, {U}},
    };
    for (const auto &c : cases) {
        int32_t out[8];
        for (int32_t &o : out)
            o = U;
        EXPECT_EQ(tv_util_string_to_int_array(c.text, c.delim, out, c.max), c.result) << c.text;
        for (size_t i = 0; i < c.out.size(); i++)
            EXPECT_EQ(out[i], c.out[i]) << '"' << c.text << "\" out[" << i << "]";
    }
}

TEST(Strings, StrNullAndPathTranslate)
{
    const char *same[] = {"NULLX", "null", "NUL", "", " NULL"};
    for (const char *s : same)
        EXPECT_EQ(tv_str_null(s), s);
    std::string word = "NULL";
    EXPECT_EQ(tv_str_null(word.c_str()), nullptr);
    EXPECT_EQ(tv_str_null(nullptr), nullptr);

    const char *path = "res/sfx/hit.ogg";
    char *t = tv_util_path_translate(path);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, path) << "a new copy";
#ifdef _WIN32
    EXPECT_STREQ(t, "res\\sfx\\hit.ogg");
#else
    EXPECT_STREQ(t, "res/sfx/hit.ogg");
#endif
    free(t);
    EXPECT_EQ(tv_util_path_translate(nullptr), nullptr);
}

TEST(ByteOrder, SwapsOnLittleEndianUnlessMarkedBigEndian)
{
    ASSERT_NE(test_engine(), nullptr);
    EXPECT_EQ(tv_util_htonl(0x01020304u), 0x04030201u);
    EXPECT_EQ(tv_util_ntohl(0x04030201u), 0x01020304u);
    unsigned char bytes[12] = {0, 0, 1, 2, 0xff, 0xfe, 0, 1, 9, 9, 9, 9};
    tv_util_endian_convert(bytes, 2);
    uint32_t w[3];
    memcpy(w, bytes, sizeof w);
    EXPECT_EQ(w[0], 0x102u);
    EXPECT_EQ(w[1], 0xfffe0001u);
    EXPECT_EQ(bytes[8], 9) << "only count words change";
    for (int32_t count : {0, -3})
        tv_util_endian_convert(bytes, count);
    memcpy(w, bytes, sizeof w);
    EXPECT_EQ(w[0], 0x102u);

    tv_engine->core.platform.flags |= TV_PLATFORM_BIG_ENDIAN;
    tv_util_endian_convert(bytes, 1);
    tv_engine->core.platform.flags &= ~TV_PLATFORM_BIG_ENDIAN;
    memcpy(w, bytes, sizeof w);
    EXPECT_EQ(w[0], 0x102u);
}

struct Handshake {
    void *go, *done;
    int rounds;
};

int worker(void *arg)
{
    Handshake *h = (Handshake *)arg;
    for (int i = 0; i < 3; i++)
        tv_util_semaphore_wait(h->go);
    h->rounds = 3;
    tv_util_semaphore_add(h->done, 1);
    tv_util_thread_exit(0);
    return 0;
}

TEST(Threads, WrappersPassThrough)
{
    ASSERT_NE(test_engine(), nullptr);
    Handshake h = {tv_util_semaphore_new(0), tv_util_semaphore_new(0), 0};
    ASSERT_NE(h.go, nullptr);
    ASSERT_NE(tv_util_thread_new(worker, &h), nullptr);
    tv_util_semaphore_add(h.go, 2);
    tv_util_semaphore_add(h.go, 1);
    tv_util_semaphore_wait(h.done);
    EXPECT_EQ(h.rounds, 3);
    void *m = tv_util_mutex_create();
    ASSERT_NE(m, nullptr);
    tv_util_mutex_lock(m);
    tv_util_mutex_lock(m);
    tv_util_mutex_unlock(m);
    tv_util_mutex_unlock(m);
    tv_util_semahpore_delete(h.go);
    tv_util_semahpore_delete(h.done);
}

TEST(ThreadsDeath, KillSelfEndsTheProcessWithTheCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(tv_util_thread_kill_self(7), testing::ExitedWithCode(7), "");
}

} // namespace
