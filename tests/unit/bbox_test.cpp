// Collision box sets: key rules, overlap rules, order of results, the
// lazy rebuild, and a random comparison against a plain model of the rules.
#include "bbox.h"
#include "torvid.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::vector<int32_t> query(BBoxSet *s, int32_t x, int32_t y, int32_t w, int32_t h, int32_t max = 64)
{
    std::vector<int32_t> out((size_t)max + 1, -7);
    int32_t n = tv_bbox_test(s, x, y, w, h, out.data(), max);
    EXPECT_EQ(out[(size_t)max], -7) << "wrote past the maximum";
    out.resize((size_t)(n < 0 ? 0 : n));
    return out;
}

struct SetDeleter {
    void operator()(BBoxSet *s) const { tv_bbox_free(s); }
};
using SetPtr = std::unique_ptr<BBoxSet, SetDeleter>;

TEST(BBox, KeyRules)
{
    struct Case {
        const char *what;
        uint32_t capacity;
        bool index_first;              // index keys before any addition
        std::vector<int32_t> keys;     // expected keys of successive additions
    } cases[] = {
        {"counter starts at the capacity", 1024, false, {1024, 1025, 1026}},
        {"index keys in a fresh set", 1024, true, {0, 1, 2}},
        {"full set of 2 grows: counter", 2, false, {2, 3, 4}},
        {"full set of 2 grows: slot id", 2, true, {0, 1, 2}},
        {"empty set grows from nothing", 0, false, {0, 1}},
    };
    for (const Case &c : cases) {
        SetPtr s(tv_bbox_new(c.capacity));
        ASSERT_TRUE(s) << c.what;
        if (c.index_first)
            tv_bbox_set_indexkey(s.get());
        for (size_t i = 0; i < c.keys.size(); i++)
            EXPECT_EQ(tv_bbox_add(s.get(), (int32_t)(100 - 10 * i), 0, 5, 5), c.keys[i]) << c.what << " #" << i;
        EXPECT_EQ(s->capacity, std::max<uint32_t>(c.capacity, (uint32_t)c.keys.size())) << c.what;
    }

    // Index keys turned on after three counter keys: the next box gets the
    // first free slot's id.
    SetPtr s(tv_bbox_new(1024));
    for (int i = 0; i < 3; i++)
        tv_bbox_add(s.get(), 0, 0, 1, 1);
    tv_bbox_set_indexkey(s.get());
    EXPECT_EQ(tv_bbox_add(s.get(), 0, 0, 1, 1), 3);

    // After clear the counter starts again at the capacity (grown or not).
    SetPtr g(tv_bbox_new(2));
    for (int i = 0; i < 3; i++)
        tv_bbox_add(g.get(), 0, 0, 1, 1);
    tv_bbox_clear(g.get());
    EXPECT_EQ(g->count, 0u);
    EXPECT_EQ(query(g.get(), -100, -100, 1000, 1000).size(), 0u);
    EXPECT_EQ(tv_bbox_add(g.get(), 0, 0, 1, 1), 3);
}

TEST(BBox, RebuildKeepsKeys)
{
    // Added right to left, so the rebuild reverses the slots; every box keeps
    // its key and results come in order of x.
    SetPtr s(tv_bbox_new(8));
    tv_bbox_set_indexkey(s.get());
    for (int32_t i = 0; i < 5; i++)
        ASSERT_EQ(tv_bbox_add(s.get(), 400 - 100 * i, 0, 50, 50), i);
    for (int32_t i = 0; i < 5; i++)
        EXPECT_EQ(query(s.get(), 400 - 100 * i + 10, 10, 1, 1), std::vector<int32_t>{i});
    EXPECT_EQ(query(s.get(), 0, 0, 1000, 10), (std::vector<int32_t>{4, 3, 2, 1, 0}));
    // Moving and deleting by key still find the right boxes after the rebuild.
    tv_bbox_move(s.get(), 4, 1000, 0);
    tv_bbox_delete(s.get(), 2);
    EXPECT_EQ(query(s.get(), 0, 0, 2000, 10), (std::vector<int32_t>{3, 1, 0, 4}));
    EXPECT_EQ(s->count, 4u);
    // A new box takes the first free slot, now the last one but three, and
    // its id: the slot that held key 2.
    int32_t k = tv_bbox_add(s.get(), -50, 0, 10, 10);
    EXPECT_EQ(k, 2);
    EXPECT_EQ(query(s.get(), -100, 0, 3000, 10), (std::vector<int32_t>{k, 3, 1, 0, 4}));
}

TEST(BBox, Overlaps)
{
    struct Case {
        const char *what;
        int32_t x, y, w, h;
        bool hit;
    } cases[] = {
        {"touching on the right", 10, 0, 5, 5, false},
        {"touching below", 0, 10, 5, 5, false},
        {"touching on the left", -5, 0, 5, 5, false},
        {"one pixel in at the corner", 9, 9, 5, 5, true},
        {"inside", 2, 2, 1, 1, true},
        {"covering", -100, -100, 300, 300, true},
        {"empty query at an inner point", 5, 5, 0, 0, true},
        {"empty query on the far edge", 10, 5, 0, 0, false},
    };
    SetPtr s(tv_bbox_new(4));
    int32_t key = tv_bbox_add(s.get(), 0, 0, 10, 10);
    for (const Case &c : cases)
        EXPECT_EQ(query(s.get(), c.x, c.y, c.w, c.h), c.hit ? std::vector<int32_t>{key} : std::vector<int32_t>{})
            << c.what;
}

TEST(BBox, MaximumAndOrder)
{
    SetPtr s(tv_bbox_new(4));
    int32_t c = tv_bbox_add(s.get(), 20, 0, 30, 30);
    int32_t a = tv_bbox_add(s.get(), 0, 5, 30, 30);
    int32_t b = tv_bbox_add(s.get(), 0, 0, 30, 30);
    EXPECT_EQ(query(s.get(), 25, 25, 1, 1, 2), (std::vector<int32_t>{b, a}));
    EXPECT_EQ(query(s.get(), 25, 25, 1, 1, 3), (std::vector<int32_t>{b, a, c}));
    EXPECT_EQ(query(s.get(), 25, 25, 1, 1, 0).size(), 0u);
    EXPECT_EQ(tv_bbox_test(s.get(), 25, 25, 1, 1, nullptr, 0), 0);

    // Sort mode 1: by y only; equal y keep their slot order.
    tv_bbox_sortmode(s.get(), 5);
    EXPECT_EQ(s->sort_mode, 1);
    tv_bbox_move(s.get(), c, 20, 0);
    tv_bbox_move(s.get(), b, 0, 1);
    tv_bbox_move(s.get(), a, 0, 0);
    // Slots were b, a, c; by y, a and c (both 0) pass b and keep their order.
    EXPECT_EQ(query(s.get(), 25, 25, 1, 1), (std::vector<int32_t>{a, c, b}));
    tv_bbox_sortmode(s.get(), 0);
    EXPECT_EQ(query(s.get(), 25, 25, 1, 1), (std::vector<int32_t>{a, b, c}));
}

TEST(BBox, ResizeWithoutRebuild)
{
    SetPtr s(tv_bbox_new(4));
    int32_t k = tv_bbox_add(s.get(), 0, 0, 10, 10);
    tv_bbox_add(s.get(), 100, 0, 10, 10);
    EXPECT_EQ(query(s.get(), 50, 0, 5, 5).size(), 0u);
    EXPECT_EQ(s->dirty, 0);
    tv_bbox_resize(s.get(), k, 60, 10);
    EXPECT_EQ(s->dirty, 0);
    EXPECT_EQ(query(s.get(), 50, 0, 5, 5), std::vector<int32_t>{k});
    EXPECT_EQ(s->boxes[0].x, 0); // position kept
}

TEST(BBox, UnknownKeysAndNullSets)
{
    SetPtr s(tv_bbox_new(4));
    int32_t k = tv_bbox_add(s.get(), 0, 0, 10, 10);
    // A deleted key, a key never handed out and -1 (the mark of a free slot)
    // change nothing.
    for (int32_t key : {k + 1, -1, 12345}) {
        tv_bbox_delete(s.get(), key);
        tv_bbox_move(s.get(), key, 500, 500);
        tv_bbox_resize(s.get(), key, 1, 1);
    }
    EXPECT_EQ(s->count, 1u);
    EXPECT_EQ(query(s.get(), 5, 5, 1, 1), std::vector<int32_t>{k});
    tv_bbox_delete(s.get(), k);
    tv_bbox_delete(s.get(), k);
    EXPECT_EQ(s->count, 0u);
    EXPECT_EQ(query(s.get(), 5, 5, 1, 1).size(), 0u);

    int32_t out[2];
    EXPECT_EQ(tv_bbox_add(nullptr, 0, 0, 1, 1), -1);
    EXPECT_EQ(tv_bbox_test(nullptr, 0, 0, 1, 1, out, 2), 0);
    EXPECT_EQ(tv_bbox_free(nullptr), nullptr);
    tv_bbox_delete(nullptr, 0);
    tv_bbox_move(nullptr, 0, 0, 0);
    tv_bbox_resize(nullptr, 0, 0, 0);
    tv_bbox_clear(nullptr);
    tv_bbox_sortmode(nullptr, 1);
    tv_bbox_set_indexkey(nullptr);
}

TEST(BBox, DuplicateKeysUseTheFirstSlot)
{
    // Counter keys 2 and 3, then index keys: the grown slot's id is 2 again.
    SetPtr s(tv_bbox_new(2));
    int32_t first = tv_bbox_add(s.get(), 100, 0, 10, 10);
    tv_bbox_add(s.get(), 200, 0, 10, 10);
    tv_bbox_set_indexkey(s.get());
    ASSERT_EQ(tv_bbox_add(s.get(), 0, 0, 10, 10), first);
    // The order puts the new box (x 0) first: moves now reach it.
    EXPECT_EQ(query(s.get(), 0, 0, 300, 10).size(), 3u);
    tv_bbox_move(s.get(), first, 50, 0);
    EXPECT_EQ(s->boxes[0].x, 50);
    EXPECT_EQ(s->boxes[1].x, 100);
    tv_bbox_delete(s.get(), first);
    tv_bbox_move(s.get(), first, 300, 0); // now the box that was at x 100
    EXPECT_EQ(query(s.get(), 0, 0, 1000, 10), (std::vector<int32_t>{3, first}));
}

TEST(BBox, CoarseStartSkipsEarlierBoxes)
{
    // 64 boxes in a row, the first one very wide. A query far to the right
    // starts the scan after it, so the wide box is not reported; a query at
    // the left end scans from the first slot.
    SetPtr s(tv_bbox_new(64));
    tv_bbox_set_indexkey(s.get());
    tv_bbox_add(s.get(), 0, 0, 100000, 10);
    for (int32_t i = 1; i < 64; i++)
        tv_bbox_add(s.get(), i * 100, 0, 10, 10);
    EXPECT_EQ(query(s.get(), 6300, 0, 5, 5), std::vector<int32_t>{63});
    EXPECT_EQ(query(s.get(), 50, 0, 5, 5), std::vector<int32_t>{0});
    EXPECT_EQ(query(s.get(), 100, 0, 5, 5), (std::vector<int32_t>{0, 1}));
}

int32_t w32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

// The rules written out plainly (scanning lookups, slot swaps), to compare
// the set against under random use.
struct Model {
    std::vector<BBoxSlot> b;
    uint32_t count = 0, next_key;
    bool dirty = false, index_keys = false;
    int32_t mode = 0;
    explicit Model(uint32_t n) : next_key(n)
    {
        for (uint32_t i = 0; i < n; i++)
            b.push_back(BBoxSlot{0, 0, 0, 0, 0, 0, -1, (int32_t)i});
    }
    int find(int32_t key)
    {
        for (size_t i = 0; i < b.size(); i++)
            if (key != -1 && b[i].key == key)
                return (int)i;
        return -1;
    }
    int32_t add(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        size_t p = 0;
        while (p < b.size() && b[p].key != -1)
            p++;
        if (p == b.size())
            b.push_back(BBoxSlot{0, 0, 0, 0, 0, 0, -1, (int32_t)b.size()});
        int32_t key = index_keys ? b[p].slot_id : (int32_t)next_key++;
        b[p] = BBoxSlot{x, y, w, h, w32(x, w), w32(y, h), key, b[p].slot_id};
        count++;
        dirty = true;
        return key;
    }
    bool after(const BBoxSlot &a, const BBoxSlot &c) const
    {
        return mode == 0 ? (a.x > c.x || (a.x == c.x && a.y > c.y)) : a.y > c.y;
    }
    std::vector<int32_t> test(int32_t x, int32_t y, int32_t w, int32_t h, int32_t max)
    {
        if (dirty) {
            for (size_t i = 1; i < b.size(); i++)
                for (size_t j = i; j > 0 && b[j].key != -1 && (b[j - 1].key == -1 || after(b[j - 1], b[j])); j--)
                    std::swap(b[j], b[j - 1]);
            dirty = false;
        }
        std::vector<int32_t> out;
        if (count == 0)
            return out;
        auto far = [&](uint32_t i) { return mode == 0 ? b[i].x2 : b[i].y2; };
        int32_t q = mode == 0 ? x : y;
        uint32_t mid = count / 2, step = mid / 2;
        for (; step > 8; step /= 2) {
            if (far(mid + step) > q)
                mid += step;
            else if (q >= far(mid))
                mid -= step;
        }
        uint32_t start = q >= far(mid) ? mid : 0;
        for (uint32_t i = start; i < count; i++) {
            if (mode == 0 ? b[i].x > w32(x, w) : b[i].y > w32(y, h))
                break;
            if (x < b[i].x2 && b[i].x < w32(x, w) && y < b[i].y2 && b[i].y < w32(y, h)) {
                if ((int32_t)out.size() == max)
                    break;
                out.push_back(b[i].key);
            }
        }
        return out;
    }
};

TEST(BBox, AgreesWithThePlainRules)
{
    std::mt19937 rng(7);
    auto r = [&](int n) { return (int32_t)(rng() % (uint32_t)n); };
    for (int round = 0; round < 60; round++) {
        uint32_t cap = (uint32_t)r(80);
        SetPtr s(tv_bbox_new(cap));
        Model m(cap);
        std::vector<int32_t> keys;
        for (int op = 0; op < 600; op++) {
            int kind = r(100);
            int32_t key = keys.empty() || r(10) == 0 ? r(200) - 1 : keys[(size_t)r((int)keys.size())];
            if (kind < 30) {
                int32_t x = r(1000), y = r(1000), w = 1 + r(r(8) == 0 ? 400 : 40), h = 1 + r(40);
                int32_t k = tv_bbox_add(s.get(), x, y, w, h);
                ASSERT_EQ(k, m.add(x, y, w, h));
                keys.push_back(k);
            } else if (kind < 40) {
                tv_bbox_delete(s.get(), key);
                int p = m.find(key);
                if (p >= 0) {
                    m.b[(size_t)p].key = -1;
                    m.count--;
                    m.dirty = true;
                }
            } else if (kind < 70) {
                int32_t x = r(1000), y = r(1000);
                tv_bbox_move(s.get(), key, x, y);
                int p = m.find(key);
                if (p >= 0) {
                    BBoxSlot &b = m.b[(size_t)p];
                    b = BBoxSlot{x, y, b.w, b.h, w32(x, b.w), w32(y, b.h), b.key, b.slot_id};
                    m.dirty = true;
                }
            } else if (kind < 75) {
                // Now and then a box whose far edge wraps around.
                int32_t w = r(50) == 0 ? 0x7FFFFF00 : 1 + r(60), h = 1 + r(60);
                tv_bbox_resize(s.get(), key, w, h);
                int p = m.find(key);
                if (p >= 0) {
                    BBoxSlot &b = m.b[(size_t)p];
                    b = BBoxSlot{b.x, b.y, w, h, w32(b.x, w), w32(b.y, h), b.key, b.slot_id};
                }
            } else if (kind < 76) {
                tv_bbox_clear(s.get());
                for (BBoxSlot &b : m.b)
                    b.key = -1;
                m.count = 0;
                m.next_key = (uint32_t)m.b.size();
                m.dirty = false;
                keys.clear();
            } else if (kind < 77) {
                tv_bbox_set_indexkey(s.get());
                m.index_keys = true;
            } else if (kind < 78) {
                int32_t mode = r(2);
                tv_bbox_sortmode(s.get(), mode);
                m.mode = mode;
                m.dirty = true;
            } else {
                int32_t x = r(1100) - 50, y = r(1100) - 50, w = r(300), h = r(300), max = r(12);
                ASSERT_EQ(query(s.get(), x, y, w, h, max), m.test(x, y, w, h, max)) << "round " << round;
            }
            ASSERT_EQ(s->count, m.count);
        }
    }
}

} // namespace
