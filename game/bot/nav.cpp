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
 */
#include "nav.h"
#include "match.h"

#include <algorithm>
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

void addEdge(std::vector<NavEdge> &out, const NavEdge &e)
{
    if (e.to < 0 || e.to == e.from)
        return;
    for (NavEdge &o : out)
        if (o.to == e.to) {
            if (e.cost_ms < o.cost_ms)
                o = e;
            return;
        }
    out.push_back(e);
}

/* Lets go at once: falls on from b (frames so far) without a direction until it lands. */
void release(const Tracer &t, BodyState b, int32_t frames, const NavEdge &base, std::vector<NavEdge> &out)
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

/* Holds dir from b, branching each time the middle passes a new place's
 * middle once airborne; start_row is the row it stood in (a drop lands
 * elsewhere; a jump may come back to it). */
void trace(const Tracer &t, BodyState b, int32_t dir, bool jump, const NavEdge &base, std::vector<NavEdge> &out)
{
    const NavGraph &g = t.g;
    const int32_t start_feet = t.feet(b);
    int32_t passed = slotOf(g, t.left(b) + g.hw / 2); /* the last slot whose middle the ghost's middle passed */
    bool airborne = jump;
    for (int32_t f = 0; f < t.max_frames; f++) {
        const bool rest = t.frame(b, dir);
        if (t.feet(b) != start_feet)
            airborne = true; /* a body at the very edge may not rest for a frame or two before it falls */
        if (rest && airborne) {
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
            release(t, b, f + 1, base, out);
        }
    }
}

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
    if (g.tile_w <= 0 || g.tile_h <= 0 || g.pitch <= 0 || feet % g.tile_h != 0)
        return -1;
    const int32_t row = floorDiv(feet, g.tile_h) - 1;
    const int32_t slots[3] = {slotOf(g, x + w / 2), slotOf(g, x), slotOf(g, x + w - 1)};
    for (int32_t s : slots) {
        const int32_t n = nodeAt(g, s, row);
        if (n >= 0)
            return n;
    }
    return -1;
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
    std::vector<int32_t> order, stack, next((size_t)n, 0);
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
                const int32_t to = g.edges[(size_t)(nv.first + next[(size_t)v]++)].to;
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
    for (const NavEdge &e : g.edges)
        rfirst[(size_t)e.to + 1]++;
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

bool nav_build(NavGraph &g, const WorldLayer &layer, int32_t hx, int32_t hy, int32_t hw, int32_t hh, int32_t frame_ms)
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
    std::vector<NavEdge> out;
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
            else if (open)
                /* off the edge: walking on until it falls, letting go on the way down or never */
                trace(t, start, dir, false, NavEdge{n, -1, 0, NAV_DROP, (int8_t)dir, node.x}, out);
        }
        /* Jumps: straight up, and holding either direction. */
        for (int32_t dir = -1; dir <= 1; dir++) {
            BodyState b = start;
            b.vy = -PLAYER_JUMP_SPEED;
            trace(t, b, dir, true, NavEdge{n, -1, kJumpExtraMs, NAV_JUMP, (int8_t)dir, NAV_HOLD}, out);
        }
        node.first = (int32_t)g.edges.size();
        node.count = (int32_t)out.size();
        g.edges.insert(g.edges.end(), out.begin(), out.end());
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
