/*
 * nav.cpp - the navigation graph (see nav.h).
 *
 * Jumps and drops are traced with a ghost: the player's hitbox alone,
 * moved frame by frame by body_move, the match's own movement rule, with
 * the buttons a player would hold: the walking speed while a direction is
 * held, the jump speed on the frame of the jump, gravity always. A ghost
 * has landed when a frame ends with it at rest (vertical speed 0: the
 * physics sets that only when a floor stopped it) on a floor row; under a
 * ceiling the physics turns it back down.
 *
 * From every node the ghost jumps straight up, and to each side holding
 * the direction; each time its middle passes the middle of a new place, a
 * branch lets go there and falls on without a direction (with the speed
 * it has). The same is done walking off an edge. Every landing on a node
 * is an edge, the cheapest one kept per pair of nodes.
 *
 * Places along a row are pitch pixels apart: a tile's width, but at least
 * 16 pixels (a few columns of small tiles), so that the number of nodes
 * and branches follows the map's size in pixels rather than its number of
 * cells. A place fits when every cell the hitbox covers there is free of
 * ceilings and walls and a floor lies under either end of it.
 *
 * Tracing is nearly all of a build, and big maps repeat themselves: the
 * same floor, the same platform row after row. So a trace is replayed for
 * a place whose surroundings, as far as the trace looked at them, are the
 * same as those of a place traced before (see "reuse of traces" below);
 * the graph is the one tracing everything afresh gives (nav_build's reuse
 * false, which the tests and the benchmark hold it to), edge for edge.
 */
#include "nav.h"
#include "match.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

namespace {

const int32_t kMinPitch = 16;        /* px between places, at least */
const int32_t kMinTraceMs = 8;       /* finer frames are traced as this */
const int32_t kMaxFlightMs = 4000;   /* longest jump or fall traced */
const int32_t kJumpExtraMs = 40;     /* a jump costs a little more than its flight */
const uint32_t kAll = TILE_BLOCK_UP | TILE_BLOCK_RIGHT | TILE_BLOCK_DOWN | TILE_BLOCK_LEFT;

int32_t floorDiv(int32_t a, int32_t b)
{
    int32_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0)))
        q--;
    return q;
}

struct Layer {
    const WorldLayer *l;
    uint32_t at(int32_t col, int32_t row) const
    {
        if (col < 0 || row < 0 || col >= l->width || row >= l->height)
            return kAll;
        return l->tiles[(size_t)row * (size_t)l->width + (size_t)col];
    }
    /* True when no cell of columns c0..c1, rows r0..r1 has any of bits. */
    bool clear(int32_t c0, int32_t c1, int32_t r0, int32_t r1, uint32_t bits) const
    {
        for (int32_t r = r0; r <= r1; r++)
            for (int32_t c = c0; c <= c1; c++)
                if (at(c, r) & bits)
                    return false;
        return true;
    }
};

/* The slot (place along a row) of a pixel column. */
int32_t slotOf(const NavGraph &g, int32_t px) { return floorDiv(px, g.pitch); }
/* The hitbox's left edge at a slot: its middle over the slot's middle. */
int32_t slotX(const NavGraph &g, int32_t slot) { return slot * g.pitch + g.pitch / 2 - g.hw / 2; }

int32_t nodeAt(const NavGraph &g, int32_t slot, int32_t row)
{
    if (slot < 0 || row < 0 || slot >= g.slots || row >= g.height)
        return -1;
    return g.place_node[(size_t)row * (size_t)g.slots + (size_t)slot];
}

/* Where a hitbox x .. x + w - 1 with its lowest pixel row at feet - 1 may
 * stand: its row and the slots under its middle and its ends, in the order
 * they are tried; false when its feet are not on a floor's top. */
bool standingAt(const NavGraph &g, int32_t x, int32_t w, int32_t feet, int32_t &row, int32_t slots[3])
{
    if (g.tile_w <= 0 || g.tile_h <= 0 || g.pitch <= 0 || feet % g.tile_h != 0)
        return false;
    row = floorDiv(feet, g.tile_h) - 1;
    slots[0] = slotOf(g, x + w / 2);
    slots[1] = slotOf(g, x);
    slots[2] = slotOf(g, x + w - 1);
    return true;
}

/* The first of slots (shifted by ds) that holds a node in row, or -1. */
int32_t firstNode(const NavGraph &g, const int32_t slots[3], int32_t ds, int32_t row)
{
    for (int32_t k = 0; k < 3; k++) {
        const int32_t n = nodeAt(g, slots[k] + ds, row);
        if (n >= 0)
            return n;
    }
    return -1;
}

struct Tracer {
    const NavGraph &g;
    const WorldLayer *layer;
    BodyBox box;
    uint32_t dt;
    int32_t max_frames;

    Tracer(const NavGraph &graph, const WorldLayer *l)
        : g(graph), layer(l), box{graph.hx, graph.hy, graph.hw, graph.hh}, dt((uint32_t)graph.frame_ms),
          max_frames(kMaxFlightMs / graph.frame_ms + 1)
    {
    }
    /* The hitbox's left edge, lowest row + 1 (px). */
    int32_t left(const BodyState &b) const { return b.x / 1000 + g.hx; }
    int32_t feet(const BodyState &b) const { return b.y / 1000 + g.hy + g.hh; }
    /* One frame holding dir; true when it ended at rest on a floor. */
    bool frame(BodyState &b, int32_t dir) const
    {
        b.vx = dir * PLAYER_WALK_SPEED;
        body_move(layer, box, dt, b);
        return b.vy == 0 && feet(b) % g.tile_h == 0;
    }
    /* The node the ghost rests on, or -1. */
    int32_t landing(const BodyState &b) const { return nav_node_standing(g, left(b), g.hw, feet(b)); }
};

/* The edges of one node as they are found: the cheapest to each node, in
 * the order the nodes were first reached. */
struct Edges {
    std::vector<NavEdge> list;
    std::vector<int32_t> at; /* per node: its edge's index in list, when seen holds the node being gathered */
    std::vector<int32_t> seen;
    explicit Edges(size_t nodes) : at(nodes, 0), seen(nodes, -1) {}
    void clear() { list.clear(); }
};

void addEdge(Edges &out, const NavEdge &e)
{
    if (e.to < 0 || e.to == e.from)
        return;
    if (out.seen[(size_t)e.to] == e.from) {
        NavEdge &o = out.list[(size_t)out.at[(size_t)e.to]];
        if (e.cost_ms < o.cost_ms)
            o = e;
        return;
    }
    out.seen[(size_t)e.to] = e.from;
    out.at[(size_t)e.to] = (int32_t)out.list.size();
    out.list.push_back(e);
}

/* ---- reuse of traces
 *
 * What a trace finds depends on nothing but its start and the blocking
 * bits of the cells its body_move calls look at, and those all lie within
 * one pixel (two below and right, where the standing test probes) of the
 * hitbox somewhere between the positions it has at the start and at the
 * end of each frame (each axis moves one way within a frame). So a trace
 * records that sweep, per column the lowest and highest row, and is
 * replayed for another start shifted by whole tiles whose swept cells hold
 * the same bits: with positions that stay at or above 0, every division
 * and remainder of the physics shifts by whole tiles too. A shift along a
 * row is a whole number of places, so that the branches let go at the same
 * places.
 *
 * The sweep is a superset of what was looked at (a whole rectangle per
 * frame, a whole run per column): that can only make a replay rarer,
 * never wrong. A trace whose ghost goes left of or above 0, or whose sweep
 * leaves the copy of the layer's cells, is used where it was made and not
 * kept.
 *
 * Two memos. Falls: from a state, holding no direction until the ghost
 * lands, one entry per frame of every fall traced, so that a later fall
 * passing through the same state over the same cells stops there (the
 * branches of jumps from one floor are in the same state at the same
 * frame wherever they let go, as long as nothing stopped them); beside
 * them the ends of main lines that held a direction pressed against a
 * wall without letting go any more, which jumps from along a floor
 * towards that wall share the same way. And traces from nodes (a drop or
 * a jump in one direction): what the main line did (where it let go,
 * where it met a wall in a state the memo knew, where it landed) with its
 * sweep, and the edges the whole trace gave with the sweep of its falls
 * too. A node whose surroundings repeat one seen before costs one
 * comparison of cells; one whose main line repeats but whose falls end
 * elsewhere (a shaft down to a floor further below) costs a look-up per
 * fall. Candidates are found by a hash of the state, or of the cells about
 * the node as far as a flight reaches on the side it goes, and each is
 * checked cell by cell before it is used, the most recently used first.
 * The memos live for one build (a few MB on a dense 400 x 100 map), each
 * kept to a fixed size. A memo that seldom finds anything (a map that
 * hardly repeats itself) is left alone after a few hundred look-ups, so
 * such a map costs about what tracing everything afresh costs. */

const int32_t kPad = 3;        /* cells of border around the layer's copy, blocking everywhere */
const int32_t kMaxTried = 16;  /* candidates compared per look-up, most recently used first */
const int32_t kReachPx = 384;  /* px a jump or drop usually flies sideways before it lands (in the key of a trace) */
const int64_t kShare = 4;                /* a memo must find one in this many of its look-ups... */
const int64_t kFallsGrace = 2048;        /* ...after these many of falls */
const int64_t kTracesGrace = 256;        /* ...and these many of traces (while their falls pay less) */
const int32_t kMaxFalls = 1 << 18;       /* entries of falls kept at most (72 bytes each) */
const int32_t kMaxTraceRuns = 1 << 19;   /* runs of cells of traces kept at most (12 bytes each) */

/* The layer's four blocking bits, a byte per cell, column by column (so
 * that a column's run of cells is one memcmp), with a border. */
struct Cells {
    int32_t w = 0, h = 0, stride = 0, tw = 1, th = 1;
    std::vector<uint8_t> v;
    std::vector<int32_t> col_of, row_of; /* the column of each pixel column and the row of each pixel row, border too */
    void build(const WorldLayer &l)
    {
        static_assert((kAll >> 16) == 0xFu, "the blocking bits are bits 16 to 19");
        w = l.width;
        h = l.height;
        tw = l.tile_w;
        th = l.tile_h;
        stride = h + 2 * kPad;
        v.assign((size_t)(w + 2 * kPad) * (size_t)stride, (uint8_t)0xF);
        for (int32_t c = 0; c < w; c++)
            for (int32_t r = 0; r < h; r++)
                v[(size_t)(c + kPad) * (size_t)stride + (size_t)(r + kPad)] =
                    (uint8_t)((l.tiles[(size_t)r * (size_t)w + (size_t)c] >> 16) & 0xFu);
        col_of.resize((size_t)((w + 2 * kPad) * tw));
        for (size_t i = 0; i < col_of.size(); i++)
            col_of[i] = (int32_t)i / tw - kPad;
        row_of.resize((size_t)((h + 2 * kPad) * th));
        for (size_t i = 0; i < row_of.size(); i++)
            row_of[i] = (int32_t)i / th - kPad;
    }
    /* The column of pixel column px, the row of pixel row py (floor divisions, by table inside the border). */
    int32_t col(int32_t px) const
    {
        const uint32_t i = (uint32_t)(px + kPad * tw);
        return i < col_of.size() ? col_of[i] : floorDiv(px, tw);
    }
    int32_t row(int32_t py) const
    {
        const uint32_t i = (uint32_t)(py + kPad * th);
        return i < row_of.size() ? row_of[i] : floorDiv(py, th);
    }
    bool has(int32_t c, int32_t r0, int32_t r1) const
    {
        return c >= -kPad && c < w + kPad && r0 >= -kPad && r1 < h + kPad && r0 <= r1;
    }
    const uint8_t *at(int32_t c, int32_t r) const
    {
        return &v[(size_t)(c + kPad) * (size_t)stride + (size_t)(r + kPad)];
    }
};

/* Rows r0..r1 of column c. */
struct Run {
    int32_t c, r0, r1;
};

/* The cells a run of frames may have looked at: a run per column. */
struct Sweep {
    std::vector<Run> runs;
    void clear() { runs.clear(); }
    void add(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
    {
        for (int32_t c = c0; c <= c1; c++) {
            bool found = false;
            for (size_t i = runs.size(); i-- > 0;) /* the latest first: a line moves on column by column */
                if (runs[i].c == c) {
                    runs[i].r0 = std::min(runs[i].r0, r0);
                    runs[i].r1 = std::max(runs[i].r1, r1);
                    found = true;
                    break;
                }
            if (!found)
                runs.push_back(Run{c, r0, r1});
        }
    }
};

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

/* True when runs (recorded) hold the same bits shifted by dc columns and dr rows. */
bool same(const Cells &cells, const Run *runs, int32_t n, int32_t dc, int32_t dr)
{
    for (int32_t i = 0; i < n; i++) {
        const Run &r = runs[i];
        if (!cells.has(r.c + dc, r.r0 + dr, r.r1 + dr))
            return false;
        if (dc == 0 && dr == 0)
            continue;
        if (memcmp(cells.at(r.c, r.r0), cells.at(r.c + dc, r.r0 + dr), (size_t)(r.r1 - r.r0 + 1)) != 0)
            return false;
    }
    return true;
}

/* Hash of the cells of columns c0..c1, rows r0..r1 (all inside the copy). */
uint64_t hashCells(const Cells &cells, uint64_t h, int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    for (int32_t c = c0; c <= c1; c++) {
        const uint8_t *p = cells.at(c, r0);
        uint64_t v = 0;
        for (int32_t r = r0; r <= r1; r++)
            v = v << 4 | p[r - r0]; /* four bits a cell */
        h = mix(h, v);
    }
    return h;
}

/* Chains of entries by hash: the head of each chain, entries linked by next. */
struct Chains {
    std::vector<uint64_t> keys;
    std::vector<int32_t> heads; /* -1: a free slot */
    size_t used = 0;
    int32_t shift = 64; /* 64 less the bits of a slot's number */
    size_t first(uint64_t key) const { return (size_t)((key * 0x9e3779b97f4a7c15ull) >> shift); }
    /* The head of key's chain, or -1. */
    int32_t find(uint64_t key) const
    {
        if (keys.empty())
            return -1;
        const size_t mask = keys.size() - 1;
        for (size_t i = first(key);; i = (i + 1) & mask)
            if (heads[i] < 0 || keys[i] == key)
                return heads[i];
    }
    /* The head of key's chain, to set (-1 when new). */
    int32_t &slot(uint64_t key)
    {
        if ((used + 1) * 2 > keys.size()) {
            std::vector<uint64_t> k(std::max<size_t>(1024, keys.size() * 2));
            std::vector<int32_t> h(k.size(), -1);
            keys.swap(k);
            heads.swap(h);
            shift = 64;
            for (size_t n = keys.size(); n > 1; n >>= 1)
                shift--;
            for (size_t i = 0; i < k.size(); i++)
                if (h[i] >= 0)
                    place(k[i]) = h[i];
        }
        int32_t &head = place(key);
        if (head < 0) {
            keys[(size_t)(&head - heads.data())] = key;
            used++;
        }
        return head;
    }
    /* Entry i of all (after prev in key's chain) to the front of the chain. */
    template <typename T> void toFront(uint64_t key, std::vector<T> &all, int32_t prev, int32_t i)
    {
        if (prev < 0)
            return;
        int32_t &head = slot(key);
        all[(size_t)prev].next = all[(size_t)i].next;
        all[(size_t)i].next = head;
        head = i;
    }
    /* e added to all, at the front of key's chain. */
    template <typename T> void push(uint64_t key, std::vector<T> &all, T e)
    {
        int32_t &head = slot(key);
        e.next = head;
        head = (int32_t)all.size();
        all.push_back(e);
    }
    int32_t &place(uint64_t key)
    {
        const size_t mask = keys.size() - 1;
        size_t i = first(key);
        while (heads[i] >= 0 && keys[i] != key)
            i = (i + 1) & mask;
        keys[i] = key;
        return heads[i];
    }
};

/* The rows of cells a frame from a to b may look at. */
void rowsOf(const Cells &cells, const NavGraph &g, const BodyState &a, const BodyState &b, int32_t &r0, int32_t &r1)
{
    const int32_t t0 = a.y / 1000 + g.hy, t1 = b.y / 1000 + g.hy;
    r0 = cells.row(std::min(t0, t1) - 1);
    r1 = cells.row(std::max(t0, t1) + g.hh + 1);
}

/* The ghost's sweep of one frame from a to b, and whether both stay at or above 0. */
struct Frames {
    const NavGraph &g;
    bool ok = true;          /* every position at or above 0, every cell inside the copy */
    int32_t min_x = INT32_MAX, min_y = INT32_MAX;
    explicit Frames(const NavGraph &graph) : g(graph) {}
    void reset()
    {
        ok = true;
        min_x = min_y = INT32_MAX;
    }
    /* The frame from a to b; r0, r1 the rows it may look at. */
    void add(const Cells &cells, Sweep &s, const BodyState &a, const BodyState &b, int32_t &r0, int32_t &r1)
    {
        rowsOf(cells, g, a, b, r0, r1);
        if (a.x < 0 || a.y < 0 || b.x < 0 || b.y < 0) {
            ok = false;
            return;
        }
        min_x = std::min(min_x, std::min(a.x, b.x));
        min_y = std::min(min_y, std::min(a.y, b.y));
        const int32_t l0 = a.x / 1000 + g.hx, l1 = b.x / 1000 + g.hx;
        const int32_t c0 = cells.col(std::min(l0, l1) - 1), c1 = cells.col(std::max(l0, l1) + g.hw + 1);
        if (!cells.has(c0, r0, r1) || !cells.has(c1, r0, r1)) {
            ok = false;
            return;
        }
        s.add(c0, c1, r0, r1);
    }
};

/* Whether a memo pays: after grace look-ups, at least one in kShare must
 * find what it looks for, else the memo is left alone for the rest of the
 * build (a map that does not repeat itself is traced as without it). */
struct Usefulness {
    int64_t grace, looked = 0, found = 0;
    bool off = false;
    bool poor() const { return looked > grace && found * kShare < looked; }
    bool on()
    {
        off = off || poor();
        return !off;
    }
};

/* Falls already traced, an entry per frame of each: from that frame's
 * state on, holding nothing, where it lands; and the ends of main lines
 * that, pressed against a wall, keep their x while holding a direction
 * and let go nowhere more (jumps from along a floor towards the same wall
 * meet there in the same state). Keeping its x, a ghost looks at a
 * rectangle of cells. */
struct Falls {
    struct Fall {
        int32_t x, y, vy;     /* the state it starts from */
        int32_t dir, passed;  /* the direction held, and the last place passed less the one under the middle */
        int32_t min_y;        /* the least y on the way */
        int32_t c0, c1, r0, r1;
        int32_t land;         /* frames before the one it lands in; -1: none within horizon frames */
        int32_t horizon;
        int32_t land_y;       /* y once landed */
        int32_t next;
        int32_t px, py, tx, ty; /* x and y within their tile (1/1000 px) and the tile */
    };
    /* A frame of a way being kept: the state before it, the rows it may look at, the frames it may still take. */
    struct Step {
        int32_t y, vy, r0, r1, left;
    };
    const Tracer &t;
    const Cells &cells;
    Chains chains;
    std::vector<Fall> all;
    std::vector<Step> steps;
    Usefulness use{kFallsGrace};
    Falls(const Tracer &tracer, const Cells &c) : t(tracer), cells(c) {}

    /* The tile of a position at or above 0 (tx, ty) and where in it (px, py, 1/1000 px). */
    void tileOf(int32_t x, int32_t y, int32_t &px, int32_t &py, int32_t &tx, int32_t &ty) const
    {
        tx = cells.col(x / 1000);
        ty = cells.row(y / 1000);
        px = x - tx * t.g.tile_w * 1000;
        py = y - ty * t.g.tile_h * 1000;
    }

    /* The columns and the key of the way on from b; false when it cannot be shared. */
    bool keyOf(const BodyState &b, int32_t dir, int32_t passed, uint64_t &key, int32_t &c0, int32_t &c1) const
    {
        const NavGraph &g = t.g;
        if (b.x < 0 || b.y < 0)
            return false;
        const int32_t left = t.left(b), top_px = b.y / 1000 + g.hy;
        c0 = cells.col(left - 1);
        c1 = cells.col(left + g.hw + 1);
        const int32_t r0 = cells.row(top_px - 1), r1 = cells.row(top_px + g.hh + 1) + 1;
        if (!cells.has(c0, r0, r1) || !cells.has(c1, r0, r1))
            return false;
        int32_t px = 0, py = 0, tx = 0, ty = 0;
        tileOf(b.x, b.y, px, py, tx, ty);
        key = mix(mix(mix(mix(mix(0x5a17u, (uint32_t)px), (uint32_t)py), (uint32_t)b.vy), (uint32_t)dir),
                  (uint32_t)passed);
        key = hashCells(cells, key, c0, c1, r0, r1);
        return true;
    }

    /* The way on from b (frames so far) holding dir, if known: 1 when it
     * lands after j more frames with y land_y, 0 when not in time, -1 not
     * known (sweep gets the cells it may look at). */
    int32_t look(const BodyState &b, int32_t frames, int32_t dir, int32_t passed, int32_t &j, int32_t &land_y,
                 Sweep &sweep, int32_t &min_y)
    {
        const NavGraph &g = t.g;
        const int32_t left = t.max_frames - frames; /* frames it may still take */
        uint64_t key = 0;
        int32_t c0 = 0, c1 = 0;
        if (!use.on() || !keyOf(b, dir, passed, key, c0, c1))
            return -1;
        use.looked++;
        const int32_t th = g.tile_h * 1000, step = g.pitch / g.tile_w;
        int32_t px = 0, py = 0, tx = 0, ty = 0;
        tileOf(b.x, b.y, px, py, tx, ty);
        int32_t prev = -1, tried = 0;
        for (int32_t i = chains.find(key); i >= 0 && tried < kMaxTried; prev = i, i = all[(size_t)i].next, tried++) {
            const Fall &f = all[(size_t)i];
            if (f.px != px || f.py != py || f.vy != b.vy || f.dir != dir || f.passed != passed)
                continue;
            const int32_t dc = tx - f.tx, dr = ty - f.ty;
            if (f.min_y + dr * th < 0 || (f.land < 0 && left > f.horizon) || (dir != 0 && dc % step != 0))
                continue;
            bool match = true;
            for (int32_t c = f.c0; c <= f.c1 && match; c++) {
                const Run r{c, f.r0, f.r1};
                match = same(cells, &r, 1, dc, dr);
            }
            if (!match)
                continue;
            chains.toFront(key, all, prev, i);
            use.found++;
            sweep.add(f.c0 + dc, f.c1 + dc, f.r0 + dr, f.r1 + dr);
            min_y = std::min(min_y, f.min_y + dr * th);
            j = f.land;
            land_y = f.land_y + dr * th;
            return j >= 0 && j < left ? 1 : 0;
        }
        return -1;
    }

    /* Lets go at b (frames so far): true when it lands, after j more
     * frames, with y land_y; ok false when what it looked at is not known
     * (sweep gets the cells it may have looked at, min_y its least y). */
    bool find(const BodyState &b, int32_t frames, int32_t &j, int32_t &land_y, Sweep &sweep, bool &ok, int32_t &min_y)
    {
        const int32_t left = t.max_frames - frames;
        if (left <= 0)
            return false;
        const int32_t known = look(b, frames, 0, 0, j, land_y, sweep, min_y);
        if (known >= 0)
            return known == 1;
        /* traced now, an entry kept for every frame (unless the memo does not pay here) */
        const NavGraph &g = t.g;
        steps.clear();
        BodyState s = b;
        bool landed = false, kept = use.on() && b.x >= 0 && b.y >= 0;
        for (j = 0; j < left && !landed; j++) {
            const BodyState a = s;
            landed = t.frame(s, 0);
            kept = kept && s.y >= 0;
            Step st{a.y, a.vy, 0, 0, left - j};
            rowsOf(cells, g, a, s, st.r0, st.r1);
            steps.push_back(st);
        }
        if (landed) {
            j--;
            land_y = s.y;
        }
        const int32_t l = t.left(b);
        const int32_t c0 = floorDiv(l - 1, g.tile_w), c1 = floorDiv(l + g.hw + 1, g.tile_w);
        int32_t r0 = INT32_MAX, r1 = INT32_MIN;
        for (const Step &st : steps) {
            r0 = std::min(r0, st.r0);
            r1 = std::max(r1, st.r1);
        }
        sweep.add(c0, c1, r0, r1);
        if (!kept || !cells.has(c0, r0, r1) || !cells.has(c1, r0, r1)) {
            ok = false;
            return landed;
        }
        int32_t least = s.y;
        for (const Step &st : steps)
            least = std::min(least, st.y);
        min_y = std::min(min_y, least);
        keep(b.x, 0, 0, landed, s.y, c0, c1);
        return landed;
    }

    /* Keeps an entry for each of steps (the frames of one way holding dir
     * at x, the last landing at y land_y when landed). */
    void keep(int32_t x, int32_t dir, int32_t passed, bool landed, int32_t land_y, int32_t c0, int32_t c1)
    {
        if (!use.on() || all.size() + steps.size() > (size_t)kMaxFalls)
            return;
        const int32_t n = (int32_t)steps.size();
        int32_t r0 = INT32_MAX, r1 = INT32_MIN, min_y = land_y;
        for (int32_t i = n - 1; i >= 0; i--) {
            const Step &st = steps[(size_t)i];
            r0 = std::min(r0, st.r0);
            r1 = std::max(r1, st.r1);
            min_y = std::min(min_y, st.y);
            if (!cells.has(c0, r0, r1) || !cells.has(c1, r0, r1))
                continue;
            const BodyState s{x, st.y, 0, st.vy, 1};
            uint64_t key = 0;
            int32_t k0 = 0, k1 = 0;
            if (!keyOf(s, dir, passed, key, k0, k1))
                continue;
            Fall f{x, st.y, st.vy, dir, passed, min_y, c0, c1, r0, r1, landed ? n - 1 - i : -1, st.left,
                   landed ? land_y : 0, -1, 0, 0, 0, 0};
            tileOf(x, st.y, f.px, f.py, f.tx, f.ty);
            chains.push(key, all, f);
        }
    }
};

/* Lets go at once: falls on from b (frames so far) without a direction until it lands. */
void release(const Tracer &t, BodyState b, int32_t frames, const NavEdge &base, Edges &out)
{
    const int32_t at = t.left(b);
    for (; frames < t.max_frames; frames++)
        if (t.frame(b, 0)) {
            NavEdge e = base;
            e.to = t.landing(b);
            e.cost_ms += (frames + 1) * t.g.frame_ms;
            e.release_x = at;
            addEdge(out, e);
            return;
        }
}

/* What the main line of a trace did, for the memo: its sweep, where it
 * let go (the state after that frame and the frames so far) and where it
 * landed (frames: the frame it landed in). */
enum { kLetGo, kLanded, kPressed };
struct Event {
    BodyState b;
    int32_t frames;
    int32_t what;   /* kLetGo, kLanded, or kPressed: against a wall in a state whose way on the memo knew */
    int32_t passed; /* kPressed: the last place passed less the one under the middle */
};
struct LineStep { /* a frame of the main line: the state before it, the rows it may look at, the place passed */
    BodyState before;
    int32_t r0, r1, passed;
    bool airborne, moved;
};
struct Recording {
    Frames frames;
    Sweep sweep;
    std::vector<Event> events;
    Falls *falls; /* where ways on from a wall are looked up */
    std::vector<LineStep> line;
    bool joined = false; /* its end was a way already known */
    Sweep scratch;
    Recording(const NavGraph &g, Falls *f) : frames(g), falls(f) {}
    void reset()
    {
        frames.reset();
        sweep.clear();
        events.clear();
        line.clear();
        joined = false;
    }
};

/* Holds dir from b, branching each time the middle passes a new place's
 * middle once airborne (from a jump's start, or once its feet leave the
 * height they started at); it lands at the first rest after that (a drop
 * lands elsewhere; a jump may come back to the row it stood in). With
 * rec, the edges are not made but what the main line did is kept (its
 * sweep over the cells of rec's memo of falls). */
void trace(const Tracer &t, BodyState b, int32_t dir, bool jump, const NavEdge &base, Edges &out,
           Recording *rec = nullptr)
{
    const NavGraph &g = t.g;
    const int32_t start_feet = t.feet(b);
    int32_t passed = slotOf(g, t.left(b) + g.hw / 2); /* the last slot whose middle the ghost's middle passed */
    bool airborne = jump;
    for (int32_t f = 0; f < t.max_frames; f++) {
        if (rec && airborne && dir != 0 && f > 0 && !rec->line.back().moved) {
            /* pressed against a wall: perhaps the way on is known */
            int32_t j = 0, land_y = 0, min_y = 0;
            const int32_t rel = passed - slotOf(g, t.left(b) + g.hw / 2);
            rec->scratch.clear();
            if (rec->falls->look(b, f, dir, rel, j, land_y, rec->scratch, min_y) >= 0) {
                rec->joined = true;
                rec->events.push_back(Event{b, f, kPressed, rel});
                return;
            }
        }
        const BodyState before = b;
        const bool rest = t.frame(b, dir);
        if (rec) {
            int32_t r0 = 0, r1 = 0;
            rec->frames.add(rec->falls->cells, rec->sweep, before, b, r0, r1);
            rec->line.push_back(LineStep{before, r0, r1, passed, airborne, before.x != b.x});
        }
        if (t.feet(b) != start_feet)
            airborne = true; /* a body at the very edge may not rest for a frame or two before it falls */
        if (rest && airborne) {
            if (rec) {
                rec->events.push_back(Event{b, f, kLanded, 0});
                return;
            }
            NavEdge e = base;
            e.to = t.landing(b);
            e.cost_ms += (f + 1) * g.frame_ms;
            e.release_x = NAV_HOLD;
            addEdge(out, e);
            return;
        }
        if (!airborne) {
            /* still walking on its own floor: a drop that never falls is no edge */
            if (std::abs(t.left(b) - base.release_x) > 2 * g.pitch + g.hw)
                return;
            continue;
        }
        const int32_t mid = t.left(b) + g.hw / 2;
        while (dir != 0) {
            const int32_t next = passed + dir, centre = next * g.pitch + g.pitch / 2;
            if (dir > 0 ? mid < centre : mid > centre)
                break;
            passed = next;
            if (rec)
                rec->events.push_back(Event{b, f + 1, kLetGo, 0});
            else
                release(t, b, f + 1, base, out);
        }
    }
}

/* Traces from nodes: a drop or a jump in one direction (kind 0..4) and
 * what it gave, in the coordinates of the node it was traced from. */
struct Traces {
    struct Cand { /* an edge the trace gave: where it landed (row, slots as standingAt gives them), ms beyond its base, release_x */
        int32_t row, slots[3], cost, release_x;
    };
    struct Entry {
        int32_t kind, slot, row;
        int32_t min_x, min_y_main, min_y_all;
        int32_t main_first, main_count; /* runs of the main line */
        int32_t all_first, all_count;   /* runs of the main line and its falls */
        int32_t ev_first, ev_count;
        int32_t cand_first, cand_count;
        int32_t next;
    };
    const Tracer &t;
    const Cells &cells;
    Falls &falls;
    Chains chains;
    std::vector<Entry> all;
    std::vector<Run> runs;
    std::vector<Event> events;
    std::vector<Cand> cands;
    Recording rec;
    Sweep sweep;
    std::vector<Cand> got;
    Usefulness use{kTracesGrace};
    Traces(const Tracer &tracer, const Cells &c, Falls &f) : t(tracer), cells(c), falls(f), rec(tracer.g, &f) {}

    /* Keeps the end of a main line just traced that held dir pressed
     * against a wall without letting go any more, for the lines after it. */
    void keepEnd(const Recording &rec, int32_t dir)
    {
        const NavGraph &g = t.g;
        const std::vector<LineStep> &line = rec.line; /* line[f] is frame f */
        if (line.empty() || dir == 0 || rec.joined || !rec.frames.ok)
            return;
        const int32_t last = (int32_t)line.size() - 1;
        int32_t after = 0; /* the first frame after the last let-go */
        for (const Event &ev : rec.events)
            if (ev.what == kLetGo)
                after = std::max(after, ev.frames);
        auto at = [&](int32_t f) -> const LineStep & { return line[(size_t)f]; };
        const LineStep &end = at(last);
        int32_t from = last + 1;
        while (from - 1 >= after && at(from - 1).airborne && !at(from - 1).moved && at(from - 1).passed == end.passed)
            from--;
        if (from > last)
            return;
        const bool landed = !rec.events.empty() && rec.events.back().what == kLanded && rec.events.back().frames == last;
        falls.steps.clear();
        for (int32_t f = from; f <= last; f++) {
            const LineStep &st = at(f);
            falls.steps.push_back(Falls::Step{st.before.y, st.before.vy, st.r0, st.r1, t.max_frames - f});
        }
        const int32_t x = end.before.x, l = x / 1000 + g.hx;
        falls.keep(x, dir, end.passed - slotOf(g, l + g.hw / 2), landed, landed ? rec.events.back().b.y : 0,
                   floorDiv(l - 1, g.tile_w), floorDiv(l + g.hw + 1, g.tile_w));
    }

    /* The edges of the trace of kind from node (start b; dir, jump and base as trace takes them). */
    void run(int32_t kind, const NavNode &node, const BodyState &b, int32_t dir, bool jump, const NavEdge &base,
             Edges &out)
    {
        const NavGraph &g = t.g;
        const int32_t slot = slotOf(g, node.x + g.hw / 2), feet = (node.row + 1) * g.tile_h;
        const int32_t c0 = floorDiv(node.x, g.tile_w) - 1, c1 = floorDiv(node.x + g.hw - 1, g.tile_w) + 1;
        const int32_t r0 = floorDiv(feet - g.hh, g.tile_h) - 1, r1 = node.row + 2;
        /* Traces that seldom repeat still pay while their falls do (which
         * are looked up through them). */
        use.off = use.off || (use.poor() && falls.use.found * 2 < falls.use.looked);
        if (use.off || !cells.has(c0, r0, r1) || !cells.has(c1, r0, r1)) {
            trace(t, b, dir, jump, base, out);
            return;
        }
        use.looked++;
        /* The key: the cells about the node, and on the side it goes those as far as a flight usually reaches. */
        const int32_t reach = (kReachPx + g.tile_w - 1) / g.tile_w;
        const int32_t k0 = dir < 0 ? std::max(c0 - reach, -kPad) : c0, k1 = dir > 0 ? std::min(c1 + reach, cells.w + kPad - 1) : c1;
        const uint64_t key = hashCells(cells, mix(0x7ac3u, (uint32_t)kind), k0, k1, r0, r1);
        const int32_t step = g.pitch / g.tile_w;
        int32_t prev = -1, tried = 0, partial = -1;
        for (int32_t i = chains.find(key); i >= 0 && tried < kMaxTried; prev = i, i = all[(size_t)i].next, tried++) {
            const Entry &e = all[(size_t)i];
            const int32_t ds = slot - e.slot, dr = node.row - e.row;
            if (e.kind != kind || e.min_x + ds * g.pitch * 1000 < 0)
                continue;
            if (e.min_y_all + dr * g.tile_h * 1000 >= 0 &&
                same(cells, &runs[(size_t)e.all_first], e.all_count, ds * step, dr)) {
                use.found++;
                for (int32_t k = 0; k < e.cand_count; k++)
                    emit(out, base, cands[(size_t)(e.cand_first + k)], ds, dr);
                chains.toFront(key, all, prev, i);
                return;
            }
            if (partial < 0 && e.min_y_main + dr * g.tile_h * 1000 >= 0 &&
                same(cells, &runs[(size_t)e.main_first], e.main_count, ds * step, dr))
                partial = i;
        }
        /* The main line: again as before, or traced now; then its falls
         * and its ways on from a wall, each from the memo of falls. Where
         * the memo does not know a way on from a wall a line replayed met,
         * the line is traced now; where it does not know one a line just
         * traced met (it had it a moment ago: it could only have been lost
         * to a clash of hashes), the trace is made without the memo. */
        bool ok = false;
        int32_t min_y_all = 0;
        rec.reset();
        if (partial >= 0) {
            const Entry &e = all[(size_t)partial];
            const int32_t ds = slot - e.slot, dr = node.row - e.row, dc = ds * step;
            const int32_t dx = ds * g.pitch * 1000, dy = dr * g.tile_h * 1000;
            for (int32_t k = 0; k < e.main_count; k++) {
                const Run &r = runs[(size_t)(e.main_first + k)];
                rec.sweep.runs.push_back(Run{r.c + dc, r.r0 + dr, r.r1 + dr});
            }
            for (int32_t k = 0; k < e.ev_count; k++) {
                Event ev = events[(size_t)(e.ev_first + k)];
                ev.b.x += dx;
                ev.b.y += dy;
                rec.events.push_back(ev);
            }
            rec.frames.min_x = e.min_x + dx;
            rec.frames.min_y = e.min_y_main + dy;
            use.found++;
            if (!resolve(ok, min_y_all, dir)) {
                partial = -1;
                rec.reset();
            }
        }
        if (partial < 0) {
            trace(t, b, dir, jump, base, out, &rec);
            keepEnd(rec, dir);
            if (!resolve(ok, min_y_all, dir)) {
                trace(t, b, dir, jump, base, out);
                return;
            }
        }
        for (const Cand &c : got)
            emit(out, base, c, 0, 0);
        if (!ok || runs.size() > (size_t)kMaxTraceRuns)
            return;
        Entry e{kind, slot, node.row, rec.frames.min_x, rec.frames.min_y, min_y_all, 0, 0, 0, 0, 0, 0, 0, 0, -1};
        e.main_first = (int32_t)runs.size();
        e.main_count = (int32_t)rec.sweep.runs.size();
        runs.insert(runs.end(), rec.sweep.runs.begin(), rec.sweep.runs.end());
        e.all_first = (int32_t)runs.size();
        e.all_count = (int32_t)sweep.runs.size();
        runs.insert(runs.end(), sweep.runs.begin(), sweep.runs.end());
        e.ev_first = (int32_t)events.size();
        e.ev_count = (int32_t)rec.events.size();
        events.insert(events.end(), rec.events.begin(), rec.events.end());
        e.cand_first = (int32_t)cands.size();
        e.cand_count = (int32_t)got.size();
        cands.insert(cands.end(), got.begin(), got.end());
        chains.push(key, all, e);
    }

    /* What the main line in rec gave (got), the sweep of all it looked at,
     * whether that is known (ok) and its least y; false when the memo does
     * not know the way on from a wall the line was pressed against. */
    bool resolve(bool &ok, int32_t &min_y, int32_t dir)
    {
        const NavGraph &g = t.g;
        ok = rec.frames.ok;
        sweep.runs = rec.sweep.runs;
        min_y = rec.frames.min_y;
        got.clear();
        for (const Event &ev : rec.events) {
            int32_t j = 0, land_y = 0;
            if (ev.what == kLanded) {
                got.push_back(cand(t.left(ev.b), t.feet(ev.b), (ev.frames + 1) * g.frame_ms, NAV_HOLD));
            } else if (ev.what == kLetGo) {
                if (falls.find(ev.b, ev.frames, j, land_y, sweep, ok, min_y)) {
                    BodyState l = ev.b;
                    l.y = land_y;
                    got.push_back(cand(t.left(ev.b), t.feet(l), (ev.frames + j + 1) * g.frame_ms, t.left(ev.b)));
                }
            } else {
                const int32_t known = falls.look(ev.b, ev.frames, dir, ev.passed, j, land_y, sweep, min_y);
                if (known == 1) {
                    BodyState l = ev.b;
                    l.y = land_y;
                    got.push_back(cand(t.left(ev.b), t.feet(l), (ev.frames + j + 1) * g.frame_ms, NAV_HOLD));
                } else if (known < 0) {
                    return false;
                }
            }
        }
        return true;
    }

    /* The edge of a ghost landed with its hitbox's left edge at left and its feet at feet. */
    Cand cand(int32_t left, int32_t feet, int32_t cost, int32_t release_x) const
    {
        Cand c{INT32_MIN, {0, 0, 0}, cost, release_x};
        if (!standingAt(t.g, left, t.g.hw, feet, c.row, c.slots))
            c.row = INT32_MIN;
        return c;
    }
    /* Adds the edge of c shifted by ds places and dr rows. */
    void emit(Edges &out, const NavEdge &base, const Cand &c, int32_t ds, int32_t dr) const
    {
        NavEdge e = base;
        e.to = c.row == INT32_MIN ? -1 : firstNode(t.g, c.slots, ds, c.row + dr);
        e.cost_ms += c.cost;
        e.release_x = c.release_x == NAV_HOLD ? NAV_HOLD : c.release_x + ds * t.g.pitch;
        addEdge(out, e);
    }
};

} // namespace

int32_t nav_node(const NavGraph &g, int32_t col, int32_t row)
{
    if (g.pitch <= 0)
        return -1;
    return nodeAt(g, slotOf(g, col * g.tile_w + g.tile_w / 2), row);
}

int32_t nav_centre_x(const NavGraph &g, int32_t col)
{
    if (g.pitch <= 0)
        return col * g.tile_w + (g.tile_w - g.hw) / 2;
    return slotX(g, slotOf(g, col * g.tile_w + g.tile_w / 2));
}

int32_t nav_node_standing(const NavGraph &g, int32_t x, int32_t w, int32_t feet)
{
    int32_t row = 0, slots[3];
    return standingAt(g, x, w, feet, row, slots) ? firstNode(g, slots, 0, row) : -1;
}

int32_t nav_node_below(const NavGraph &g, int32_t x, int32_t y, int32_t rows)
{
    if (g.tile_w <= 0 || g.tile_h <= 0 || g.pitch <= 0)
        return -1;
    const int32_t slot = slotOf(g, x), row = floorDiv(y, g.tile_h);
    for (int32_t k = 0; k <= rows; k++) {
        const int32_t n = nodeAt(g, slot, row + k);
        if (n >= 0)
            return n;
    }
    return -1;
}

namespace {

/* The areas (strongly connected sets) of the graph, by two depth-first passes (Kosaraju), without recursion. */
void areas(NavGraph &g)
{
    const int32_t n = (int32_t)g.nodes.size();
    std::vector<int32_t> order, stack, next((size_t)n, 0), to_of(g.edges.size());
    for (size_t i = 0; i < g.edges.size(); i++) /* the targets alone: a walk over them stays in the cache */
        to_of[i] = g.edges[i].to;
    std::vector<uint8_t> seen((size_t)n, 0);
    order.reserve((size_t)n);
    for (int32_t s = 0; s < n; s++) {
        if (seen[(size_t)s])
            continue;
        seen[(size_t)s] = 1;
        stack.push_back(s);
        while (!stack.empty()) {
            const int32_t v = stack.back();
            const NavNode &nv = g.nodes[(size_t)v];
            if (next[(size_t)v] < nv.count) {
                const int32_t to = to_of[(size_t)(nv.first + next[(size_t)v]++)];
                if (!seen[(size_t)to]) {
                    seen[(size_t)to] = 1;
                    stack.push_back(to);
                }
            } else {
                order.push_back(v);
                stack.pop_back();
            }
        }
    }
    /* the reversed graph */
    std::vector<int32_t> rfirst((size_t)n + 1, 0), rto(g.edges.size());
    for (const int32_t to : to_of)
        rfirst[(size_t)to + 1]++;
    for (int32_t v = 0; v < n; v++)
        rfirst[(size_t)v + 1] += rfirst[(size_t)v];
    std::vector<int32_t> fill(rfirst.begin(), rfirst.end() - 1);
    for (const NavEdge &e : g.edges)
        rto[(size_t)fill[(size_t)e.to]++] = e.from;
    g.area.assign((size_t)n, -1);
    g.area_size.clear();
    for (int32_t k = n - 1; k >= 0; k--) {
        const int32_t s = order[(size_t)k];
        if (g.area[(size_t)s] >= 0)
            continue;
        const int32_t a = (int32_t)g.area_size.size();
        g.area_size.push_back(0);
        stack.push_back(s);
        g.area[(size_t)s] = a;
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            g.area_size[(size_t)a]++;
            for (int32_t i = rfirst[(size_t)v]; i < rfirst[(size_t)v + 1]; i++) {
                const int32_t u = rto[(size_t)i];
                if (g.area[(size_t)u] < 0) {
                    g.area[(size_t)u] = a;
                    stack.push_back(u);
                }
            }
        }
    }
}

} // namespace

bool nav_build(NavGraph &g, const WorldLayer &layer, int32_t hx, int32_t hy, int32_t hw, int32_t hh, int32_t frame_ms,
               bool reuse)
{
    g = NavGraph{};
    if (!layer.tiles || layer.tile_w <= 0 || layer.tile_h <= 0 || layer.width <= 0 || layer.height <= 0 || hw <= 0 ||
        hh <= 0)
        return false;
    g.tile_w = layer.tile_w;
    g.tile_h = layer.tile_h;
    g.width = layer.width;
    g.height = layer.height;
    g.hx = hx;
    g.hy = hy;
    g.hw = hw;
    g.hh = hh;
    g.frame_ms = std::min(std::max(frame_ms, kMinTraceMs), 1000);
    g.pitch = g.tile_w * std::max(1, (kMinPitch + g.tile_w - 1) / g.tile_w);
    g.slots = (g.width * g.tile_w + g.pitch - 1) / g.pitch;
    g.place_node.assign((size_t)g.slots * (size_t)g.height, -1);
    const Layer L{&layer};
    const int32_t map_w = g.width * g.tile_w;

    /* Standing places: inside the map, a floor under either end, and room for the body. */
    for (int32_t row = 0; row + 1 < g.height; row++) {
        const int32_t feet = (row + 1) * g.tile_h, top = floorDiv(feet - hh, g.tile_h);
        if (feet - hh < 0)
            continue;
        for (int32_t s = 0; s < g.slots; s++) {
            const int32_t x = slotX(g, s);
            if (x < 0 || x + hw > map_w)
                continue;
            const int32_t c0 = floorDiv(x, g.tile_w), c1 = floorDiv(x + hw - 1, g.tile_w);
            if (!((L.at(c0, row + 1) | L.at(c1, row + 1)) & TILE_BLOCK_DOWN))
                continue;
            if (!L.clear(c0, c1, top, row, TILE_BLOCK_UP | TILE_BLOCK_LEFT | TILE_BLOCK_RIGHT))
                continue;
            g.place_node[(size_t)row * (size_t)g.slots + (size_t)s] = (int32_t)g.nodes.size();
            g.nodes.push_back(NavNode{floorDiv(x + hw / 2, g.tile_w), row, x, 0, 0});
        }
    }

    const Tracer t(g, &layer);
    const int32_t walkMs = g.pitch * 1000 / PLAYER_WALK_SPEED;
    Edges out(g.nodes.size());
    Cells cells;
    if (reuse)
        cells.build(layer);
    Falls falls(t, cells);
    Traces traces(t, cells, falls);
    for (int32_t n = 0; n < (int32_t)g.nodes.size(); n++) {
        NavNode &node = g.nodes[(size_t)n];
        out.clear();
        const int32_t feet = (node.row + 1) * g.tile_h, top = floorDiv(feet - hh, g.tile_h);
        /* At rest on its floor: the last thousandth of its lowest pixel. */
        const BodyState start{(node.x - hx) * 1000, (feet - hh - hy) * 1000 + 999, 0, 0, 1};
        const int32_t slot = slotOf(g, node.x + hw / 2);
        for (int32_t dir = -1; dir <= 1; dir += 2) {
            /* Into the next place: nothing that blocks sideways in the way. */
            const int32_t nx = slotX(g, slot + dir);
            const int32_t a = std::min(node.x, nx), b = std::max(node.x, nx) + hw - 1;
            const bool open = a >= 0 && b < map_w &&
                              L.clear(floorDiv(a, g.tile_w), floorDiv(b, g.tile_w), top, node.row,
                                      TILE_BLOCK_UP | TILE_BLOCK_LEFT | TILE_BLOCK_RIGHT);
            const int32_t next = nodeAt(g, slot + dir, node.row);
            if (open && next >= 0)
                addEdge(out, NavEdge{n, next, walkMs, NAV_WALK, (int8_t)dir, NAV_HOLD});
            else if (open) {
                /* off the edge: walking on until it falls, letting go on the way down or never */
                const NavEdge base{n, -1, 0, NAV_DROP, (int8_t)dir, node.x};
                if (reuse)
                    traces.run(dir < 0 ? 0 : 1, node, start, dir, false, base, out);
                else
                    trace(t, start, dir, false, base, out);
            }
        }
        /* Jumps: straight up, and holding either direction. */
        for (int32_t dir = -1; dir <= 1; dir++) {
            BodyState b = start;
            b.vy = -PLAYER_JUMP_SPEED;
            const NavEdge base{n, -1, kJumpExtraMs, NAV_JUMP, (int8_t)dir, NAV_HOLD};
            if (reuse)
                traces.run(3 + dir, node, b, dir, true, base, out);
            else
                trace(t, b, dir, true, base, out);
        }
        node.first = (int32_t)g.edges.size();
        node.count = (int32_t)out.list.size();
        g.edges.insert(g.edges.end(), out.list.begin(), out.list.end());
    }
    areas(g);
    return true;
}

bool nav_may_go(const NavGraph &g, int32_t from, int32_t to)
{
    if (from < 0 || to < 0 || (size_t)from >= g.area.size() || (size_t)to >= g.area.size())
        return from < 0 && to >= 0; /* from nowhere known: anywhere */
    const int32_t a = g.area[(size_t)from], b = g.area[(size_t)to];
    return a == b || g.area_size[(size_t)a] < g.area_size[(size_t)b];
}

void nav_search(const NavGraph &g, int32_t from, NavSearch &out, const std::vector<int32_t> *penalty)
{
    const size_t n = g.nodes.size();
    out.source = from;
    out.cost.assign(n, -1);
    out.via.assign(n, -1);
    if (from < 0 || (size_t)from >= n)
        return;
    typedef std::pair<int32_t, int32_t> Item; /* cost, node */
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    out.cost[(size_t)from] = 0;
    open.push({0, from});
    while (!open.empty()) {
        const Item top = open.top();
        open.pop();
        if (top.first != out.cost[(size_t)top.second])
            continue;
        const NavNode &node = g.nodes[(size_t)top.second];
        for (int32_t i = node.first; i < node.first + node.count; i++) {
            const NavEdge &e = g.edges[(size_t)i];
            int32_t c = top.first + e.cost_ms;
            if (penalty && (size_t)i < penalty->size())
                c += (*penalty)[(size_t)i];
            int32_t &old = out.cost[(size_t)e.to];
            if (old < 0 || c < old) {
                old = c;
                out.via[(size_t)e.to] = i;
                open.push({c, e.to});
            }
        }
    }
}

int32_t nav_plant_node(const NavGraph &g, const WorldObject &plant)
{
    if (plant.logic != plant_logic || !plant.priv)
        return -1;
    /* Plants grow at home: the standing cell their lower half is in. */
    WorldObject home = plant;
    home.x = ((const PlantData *)plant.priv)->home_x;
    home.y = ((const PlantData *)plant.priv)->home_y;
    int32_t x, y, w, h;
    object_hitbox(&home, &x, &y, &w, &h);
    return nav_node_below(g, x + w / 2, y + h - 1, 2);
}

void nav_path(const NavGraph &g, const NavSearch &s, int32_t goal, std::vector<int32_t> &edges)
{
    edges.clear();
    if (goal < 0 || (size_t)goal >= s.cost.size() || s.cost[(size_t)goal] < 0)
        return;
    for (int32_t at = goal; at != s.source;) {
        const int32_t e = s.via[(size_t)at];
        if (e < 0 || edges.size() > g.nodes.size())
            break;
        edges.push_back(e);
        at = g.edges[(size_t)e].from;
    }
    std::reverse(edges.begin(), edges.end());
}

size_t nav_search_bytes(const NavGraph &g) { return g.nodes.size() * 2 * sizeof(int32_t) + sizeof(NavSearch); }
