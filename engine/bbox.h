/* bbox.h - the collision box set's record (engine-internal; the API is in torvid.h). */
#ifndef TV_BBOX_H
#define TV_BBOX_H

#include <stdint.h>

/* One box slot. key is -1 while the slot is free; slot_id travels with the
 * slot's contents when the order is rebuilt. */
struct BBoxSlot {
    int32_t x, y, w, h, x2, y2;
    int32_t key;
    int32_t slot_id;
};

/* Key index entry: which slot (by slot_id) holds a key, and how many do. */
struct BBoxKeyEntry {
    int32_t key; /* -1: empty */
    uint32_t slot_id;
    uint32_t count;
};

struct BBoxSet {
    BBoxSlot *boxes;
    uint32_t capacity;
    uint32_t count;
    int32_t dirty;
    uint32_t next_key;
    int32_t sort_mode;
    int32_t index_keys;
    /* Lookup aids, not part of the box model: */
    int32_t compact;      /* used slots are exactly positions 0 .. count - 1 */
    uint32_t *where;      /* current position of each slot_id */
    BBoxKeyEntry *index;  /* open-addressing hash of the keys in use */
    uint32_t index_mask;  /* index size - 1 (a power of two) */
    int32_t max_w, max_h; /* at least the widest width and tallest height in use */
    int32_t wrapped;      /* some box's x + w or y + h left the 32-bit range */
};

#endif
