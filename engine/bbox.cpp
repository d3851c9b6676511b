/*
 * bbox.cpp - collision box sets: axis-aligned rectangles under integer keys,
 * answering "which boxes overlap this rectangle".
 *
 * Needs: nothing but the C library. Limits: one set is used from one thread;
 * coordinates are 32-bit and sums such as x + w wrap like 32-bit words.
 *
 * How it works
 * ------------
 * A set is an array of slots. Each slot holds a box (x, y, w, h and the
 * derived right and bottom edges x2, y2), its key (-1 for a free slot) and
 * a slot_id: the slot's position when it was created. Boxes are half-open:
 * (0, 0, 10, 10) covers pixels 0..9 on both axes, so touching boxes do not
 * overlap.
 *
 * Keys come from a running counter that starts at the set's initial
 * capacity, or, once index keys are turned on, are the slot_id of the slot
 * the box went into. A fresh set with index keys therefore hands out 0, 1,
 * 2, ... in order of addition, and the game uses those keys as its object
 * numbers.
 *
 * Queries need the slots in order: by x then y (sort mode 0) or by y (sort
 * mode 1), used slots first. Adding, deleting and moving only mark the set
 * dirty; the next query rebuilds the order with an insertion sort, which
 * costs one pass plus the distance each moved box travels - cheap when a
 * few boxes moved a little since the last query. Resizing does not change
 * the order. A query then picks a start position with a coarse bisection on
 * the boxes' far edges (x2 or y2), and scans from there, stopping at the
 * first box that begins beyond the query's far edge along the sort axis.
 * The bisection is a heuristic, not an exact search: the start is either
 * 0 or a slot whose box ends before the query begins, and boxes before the
 * start are never examined - a box much wider than its neighbours that lies
 * before the start yet reaches into the query is not reported. Results come
 * in slot order and stop at the caller's maximum.
 *
 * The bisection seldom moves far from the front, so on its own a query
 * would walk every box that begins before the query's far edge. The set
 * therefore also keeps the largest width and height in use, and skips
 * (with a binary search on the sorted axis) every box that begins more
 * than that largest extent before the query: such a box ends before the
 * query begins and could not have been reported. The results are exactly
 * those of the plain scan; the skip is off while some box's far edge has
 * wrapped around the 32-bit range.
 *
 * Keys are looked up as if by scanning the slots from the first (the first
 * slot holding a key wins). To keep moves cheap in large sets, a small
 * open-addressing hash maps each key in use to the slot_id holding it, and
 * an array maps each slot_id to its current position; the sort keeps that
 * array up to date. When one key is held by several slots (possible when
 * index keys are turned on after counter keys were handed out) the lookup
 * falls back to the scan, which gives the first of them.
 */
#include "bbox.h"
#include "torvid.h"

#include <cstdlib>
#include <cstring>

namespace {

const int32_t kFree = -1;

// 32-bit wrapping sum (the box edges are 32-bit words).
inline int32_t add32(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}

inline uint32_t hashKey(int32_t key, uint32_t mask)
{
    uint32_t h = (uint32_t)key * 0x9E3779B1u;
    return (h ^ (h >> 15)) & mask;
}

// Index size for a capacity: a power of two of at least twice the capacity
// (so probes stay short), 0 when that is too large.
uint32_t indexSizeFor(uint32_t capacity)
{
    uint64_t size = 16;
    while (size < 2 * (uint64_t)capacity)
        size *= 2;
    return size > 0x40000000u ? 0 : (uint32_t)size;
}

BBoxKeyEntry *newIndex(uint32_t size)
{
    BBoxKeyEntry *index = (BBoxKeyEntry *)malloc(sizeof(BBoxKeyEntry) * size);
    if (index)
        for (uint32_t i = 0; i < size; i++)
            index[i] = BBoxKeyEntry{kFree, 0, 0};
    return index;
}

BBoxKeyEntry *indexFind(BBoxSet *s, int32_t key)
{
    for (uint32_t i = hashKey(key, s->index_mask);; i = (i + 1) & s->index_mask) {
        if (s->index[i].key == key)
            return &s->index[i];
        if (s->index[i].key == kFree)
            return nullptr;
    }
}

void indexInsert(BBoxKeyEntry *index, uint32_t mask, int32_t key, uint32_t slot_id)
{
    uint32_t i = hashKey(key, mask);
    while (index[i].key != kFree && index[i].key != key)
        i = (i + 1) & mask;
    if (index[i].key == key) {
        index[i].count++;
    } else {
        index[i] = BBoxKeyEntry{key, slot_id, 1};
    }
}

// Removes an entry, shifting later entries of its probe run back so that no
// lookup stops early at the hole.
void indexErase(BBoxSet *s, BBoxKeyEntry *e)
{
    uint32_t mask = s->index_mask;
    uint32_t hole = (uint32_t)(e - s->index);
    for (uint32_t i = (hole + 1) & mask; s->index[i].key != kFree; i = (i + 1) & mask) {
        uint32_t home = hashKey(s->index[i].key, mask);
        // The entry may move into the hole when its home is not in (hole, i].
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            s->index[hole] = s->index[i];
            hole = i;
        }
    }
    s->index[hole] = BBoxKeyEntry{kFree, 0, 0};
}

// Position of the first slot in slot order that holds key, or -1.
int64_t slotOf(BBoxSet *s, int32_t key)
{
    if (key == kFree)
        return -1;
    BBoxKeyEntry *e = indexFind(s, key);
    if (!e)
        return -1;
    if (e->count == 1)
        return s->where[e->slot_id];
    for (uint32_t i = 0; i < s->capacity; i++)
        if (s->boxes[i].key == key)
            return i;
    return -1;
}

// The box holding key, or null (also for a null set).
BBoxSlot *boxOf(BBoxSet *s, int32_t key)
{
    const int64_t pos = s ? slotOf(s, key) : -1;
    return pos < 0 ? nullptr : &s->boxes[pos];
}

// Slot A comes after slot B in the order of the sort mode.
inline bool after(const BBoxSlot &a, const BBoxSlot &b, int32_t mode)
{
    if (mode == 0)
        return a.x > b.x || (a.x == b.x && a.y > b.y);
    if (mode == 1)
        return a.y > b.y;
    return false;
}

// Notes a box's extents for the skip of the query scan.
inline void noteExtent(BBoxSet *s, const BBoxSlot &b)
{
    if (b.w > s->max_w)
        s->max_w = b.w;
    if (b.h > s->max_h)
        s->max_h = b.h;
    if ((int64_t)b.x + b.w != b.x2 || (int64_t)b.y + b.h != b.y2)
        s->wrapped = 1;
}

// Insertion sort of the used slots to the front, in order. Each used slot
// moves towards the front past free slots and past slots ordered after it;
// shifting the passed slots back one place at a time is the same as
// swapping whole slots step by step.
void rebuildOrder(BBoxSet *s)
{
    BBoxSlot *b = s->boxes;
    s->max_w = s->max_h = 0;
    s->wrapped = 0;
    for (uint32_t i = 0; i < s->capacity; i++)
        if (b[i].key != kFree)
            noteExtent(s, b[i]);
    for (uint32_t i = 1; i < s->capacity; i++) {
        if (b[i].key == kFree)
            continue;
        uint32_t j = i;
        if (b[j - 1].key != kFree && !after(b[j - 1], b[i], s->sort_mode))
            continue;
        BBoxSlot moving = b[i];
        while (j > 0 && (b[j - 1].key == kFree || after(b[j - 1], moving, s->sort_mode))) {
            b[j] = b[j - 1];
            s->where[b[j].slot_id] = j;
            j--;
        }
        b[j] = moving;
        s->where[moving.slot_id] = j;
    }
    s->dirty = 0;
    s->compact = 1;
}

// Grows the set by one free slot at the end; false when memory runs out.
bool growByOne(BBoxSet *s)
{
    uint32_t cap = s->capacity;
    if (cap >= 0x7FFFFFFFu)
        return false;
    BBoxKeyEntry *index = nullptr;
    uint32_t size = s->index_mask + 1;
    if (2 * (uint64_t)(cap + 1) > size) {
        size = indexSizeFor(cap + 1);
        if (size == 0 || !(index = newIndex(size)))
            return false;
    }
    BBoxSlot *boxes = (BBoxSlot *)realloc(s->boxes, sizeof(BBoxSlot) * (cap + 1));
    if (!boxes) {
        free(index);
        return false;
    }
    s->boxes = boxes;
    uint32_t *where = (uint32_t *)realloc(s->where, sizeof(uint32_t) * (cap + 1));
    if (!where) {
        free(index);
        return false;
    }
    s->where = where;
    if (index) {
        for (uint32_t i = 0; i <= s->index_mask; i++)
            if (s->index[i].key != kFree) {
                uint32_t j = hashKey(s->index[i].key, size - 1);
                while (index[j].key != kFree)
                    j = (j + 1) & (size - 1);
                index[j] = s->index[i];
            }
        free(s->index);
        s->index = index;
        s->index_mask = size - 1;
    }
    boxes[cap] = BBoxSlot{0, 0, 0, 0, 0, 0, kFree, (int32_t)cap};
    where[cap] = cap;
    s->capacity = cap + 1;
    return true;
}

} // namespace

extern "C" {

BBoxSet *tv_bbox_new(uint32_t capacity)
{
    uint32_t size = indexSizeFor(capacity);
    if (size == 0 || capacity >= 0x7FFFFFFFu || (uint64_t)capacity * sizeof(BBoxSlot) > SIZE_MAX / 2)
        return nullptr;
    BBoxSet *s = (BBoxSet *)calloc(1, sizeof(BBoxSet));
    if (!s)
        return nullptr;
    size_t n = capacity ? capacity : 1;
    s->boxes = (BBoxSlot *)malloc(sizeof(BBoxSlot) * n);
    s->where = (uint32_t *)malloc(sizeof(uint32_t) * n);
    s->index = newIndex(size);
    if (!s->boxes || !s->where || !s->index)
        return tv_bbox_free(s);
    for (uint32_t i = 0; i < capacity; i++) {
        s->boxes[i] = BBoxSlot{0, 0, 0, 0, 0, 0, kFree, (int32_t)i};
        s->where[i] = i;
    }
    s->index_mask = size - 1;
    s->capacity = capacity;
    s->next_key = capacity;
    s->compact = 1;
    return s;
}

BBoxSet *tv_bbox_free(BBoxSet *set)
{
    if (set) {
        free(set->boxes);
        free(set->where);
        free(set->index);
        free(set);
    }
    return nullptr;
}

void tv_bbox_sortmode(BBoxSet *set, int32_t flag)
{
    if (!set)
        return;
    set->sort_mode = flag ? 1 : 0;
    set->dirty = 1;
}

void tv_bbox_set_indexkey(BBoxSet *set)
{
    if (set)
        set->index_keys = 1;
}

int32_t tv_bbox_add(BBoxSet *set, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!set)
        return -1;
    uint32_t pos = set->capacity;
    if (set->compact) {
        pos = set->count;
    } else {
        for (uint32_t i = 0; i < set->capacity; i++)
            if (set->boxes[i].key == kFree) {
                pos = i;
                break;
            }
    }
    if (pos == set->capacity && !growByOne(set))
        return -1;
    BBoxSlot &b = set->boxes[pos];
    int32_t key = set->index_keys ? b.slot_id : (int32_t)set->next_key++;
    b.x = x;
    b.y = y;
    b.w = w;
    b.h = h;
    b.x2 = add32(x, w);
    b.y2 = add32(y, h);
    b.key = key;
    // A key of -1 (the counter after 2^32 additions) would read as a free
    // slot; it is handed out but never found again, like an unknown key.
    if (key != kFree)
        indexInsert(set->index, set->index_mask, key, (uint32_t)b.slot_id);
    set->count++;
    set->dirty = 1;
    return key;
}

void tv_bbox_delete(BBoxSet *set, int32_t key)
{
    if (!set)
        return;
    int64_t pos = slotOf(set, key);
    if (pos < 0)
        return;
    set->boxes[pos].key = kFree;
    set->count--;
    set->dirty = 1;
    if ((uint64_t)pos != set->count)
        set->compact = 0; // a hole before the last used slot
    BBoxKeyEntry *e = indexFind(set, key);
    if (--e->count == 0) {
        indexErase(set, e);
    } else if (e->count == 1) {
        for (uint32_t i = 0; i < set->capacity; i++)
            if (set->boxes[i].key == key)
                e->slot_id = (uint32_t)set->boxes[i].slot_id;
    }
}

void tv_bbox_move(BBoxSet *set, int32_t key, int32_t x, int32_t y)
{
    if (BBoxSlot *b = boxOf(set, key)) {
        b->x = x;
        b->y = y;
        b->x2 = add32(x, b->w);
        b->y2 = add32(y, b->h);
        set->dirty = 1;
    }
}

void tv_bbox_resize(BBoxSet *set, int32_t key, int32_t w, int32_t h)
{
    if (BBoxSlot *b = boxOf(set, key)) {
        b->w = w;
        b->h = h;
        b->x2 = add32(b->x, w);
        b->y2 = add32(b->y, h);
        noteExtent(set, *b); // the order stays, so the next query may not rebuild
    }
}

void tv_bbox_clear(BBoxSet *set)
{
    if (!set)
        return;
    for (uint32_t i = 0; i < set->capacity; i++)
        set->boxes[i].key = kFree;
    for (uint32_t i = 0; i <= set->index_mask; i++)
        set->index[i] = BBoxKeyEntry{kFree, 0, 0};
    set->count = 0;
    set->next_key = set->capacity;
    set->dirty = 0;
    set->compact = 1;
}

int32_t tv_bbox_test(BBoxSet *set, int32_t x, int32_t y, int32_t w, int32_t h, int32_t *out, int32_t maximum)
{
    if (!set)
        return 0;
    if (set->dirty)
        rebuildOrder(set);
    if (set->count == 0)
        return 0;
    const BBoxSlot *b = set->boxes;
    const int32_t mode = set->sort_mode;
    const int32_t qx2 = add32(x, w), qy2 = add32(y, h);

    // Coarse start: a bisection on the far edges along the sort axis.
    uint32_t start = 0;
    if (mode == 0 || mode == 1) {
        const int32_t q = mode == 0 ? x : y;
        auto far = [&](uint32_t i) { return mode == 0 ? b[i].x2 : b[i].y2; };
        uint32_t mid = set->count / 2, step = mid / 2;
        while (step > 8) {
            if (far(mid + step) > q)
                mid += step;
            else if (q >= far(mid))
                mid -= step;
            step /= 2;
        }
        if (q >= far(mid) && b[mid].key != kFree)
            start = mid;
        // Skip the boxes that begin so far before the query that even the
        // largest extent cannot reach into it.
        if (!set->wrapped) {
            const int64_t reach = (int64_t)q - (mode == 0 ? set->max_w : set->max_h);
            uint32_t lo = start, hi = set->count;
            while (lo < hi) {
                uint32_t m = lo + (hi - lo) / 2;
                if ((mode == 0 ? b[m].x : b[m].y) <= reach)
                    lo = m + 1;
                else
                    hi = m;
            }
            start = lo;
        }
    }

    int32_t written = 0;
    for (uint32_t i = start; i < set->count; i++) {
        const BBoxSlot &s = b[i];
        if ((mode == 0 && s.x > qx2) || (mode == 1 && s.y > qy2))
            break;
        if (x < s.x2 && s.x < qx2 && y < s.y2 && s.y < qy2) {
            if (written >= maximum || !out)
                break;
            out[written++] = s.key;
        }
    }
    return written;
}

} // extern "C"
