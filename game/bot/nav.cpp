/*
 * nav.cpp - the navigation graph (see nav.h).
 *
 * Jumps and drops are traced with a ghost: the player's hitbox alone,
 * moved frame by frame (16 ms) with the walking speed, the jump speed and
 * gravity. Each frame's motion is split in two halves per axis, and a move
 * that carries the hitbox's leading edge into a new tile row or column
 * looks at the tiles at both ends of that edge, as the physics does: the
 * direction's blocking bit stops it there (on a floor the ghost has
 * landed, under a ceiling it starts falling). The ghost jumps a little
 * lower than a player can, so that a jump in the graph still works when a
 * frame takes a millisecond more or less.
 *
 * From every node the ghost jumps straight up, and to each side holding
 * the direction; each time its centre passes over the centre of a new
 * column, a branch lets go there and falls straight (with the speed it
 * has). The same is done walking off an edge without jumping. Every
 * landing on a node is an edge, the cheapest one kept per pair of nodes.
 */
#include "nav.h"
#include "match.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace {

const int32_t kFrameMs = 16;
const int32_t kGhostJumpSpeed = PLAYER_JUMP_SPEED - 10; /* px/s */
const int32_t kMaxFrames = 240;      /* longest jump or fall traced */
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
};

/* The traced hitbox: top-left corner in 1/1000 px, vertical speed px/s. */
struct Ghost {
    int32_t x, y, vy;
};

/* log2 of a power of two, or -1. */
int32_t shiftOf(int32_t n)
{
    for (int32_t s = 0; s < 30; s++)
        if (n == (1 << s))
            return s;
    return -1;
}

struct Tracer {
    const NavGraph &g;
    Layer layer;
    int32_t shift_w, shift_h; /* tiles are usually a power of two wide: a shift, not a division */

    Tracer(const NavGraph &graph, const Layer &l)
        : g(graph), layer(l), shift_w(shiftOf(graph.tile_w)), shift_h(shiftOf(graph.tile_h))
    {
    }
    int32_t colOf(int32_t px) const { return shift_w >= 0 ? px >> shift_w : floorDiv(px, g.tile_w); }
    int32_t rowOf(int32_t px) const { return shift_h >= 0 ? px >> shift_h : floorDiv(px, g.tile_h); }

    /* Moves along x; false when a wall stopped it. */
    bool moveX(Ghost &b, int32_t d) const
    {
        if (d == 0)
            return true;
        const int32_t top = rowOf(b.y / 1000), bottom = rowOf(b.y / 1000 + g.hh - 1);
        if (d > 0) {
            const int32_t c0 = colOf(b.x / 1000 + g.hw - 1), c1 = colOf((b.x + d) / 1000 + g.hw - 1);
            for (int32_t c = c0 + 1; c <= c1; c++)
                if ((layer.at(c, top) | layer.at(c, bottom)) & TILE_BLOCK_RIGHT) {
                    b.x = (c * g.tile_w - g.hw) * 1000 + 999;
                    return false;
                }
        } else {
            const int32_t c0 = colOf(b.x / 1000), c1 = colOf((b.x + d) / 1000);
            for (int32_t c = c0 - 1; c >= c1; c--)
                if ((layer.at(c, top) | layer.at(c, bottom)) & TILE_BLOCK_LEFT) {
                    b.x = (c + 1) * g.tile_w * 1000;
                    return false;
                }
        }
        b.x += d;
        return true;
    }

    /* Moves along y; 1 landed on a floor, -1 under a ceiling, 0 free. */
    int32_t moveY(Ghost &b, int32_t d) const
    {
        if (d == 0)
            return 0;
        const int32_t left = colOf(b.x / 1000), right = colOf(b.x / 1000 + g.hw - 1);
        if (d > 0) {
            const int32_t r0 = rowOf(b.y / 1000 + g.hh - 1), r1 = rowOf((b.y + d) / 1000 + g.hh - 1);
            for (int32_t r = r0 + 1; r <= r1; r++)
                if ((layer.at(left, r) | layer.at(right, r)) & TILE_BLOCK_DOWN) {
                    b.y = (r * g.tile_h - g.hh) * 1000;
                    return 1;
                }
        } else {
            const int32_t r0 = rowOf(b.y / 1000), r1 = rowOf((b.y + d) / 1000);
            for (int32_t r = r0 - 1; r >= r1; r--)
                if ((layer.at(left, r) | layer.at(right, r)) & TILE_BLOCK_UP) {
                    b.y = (r + 1) * g.tile_h * 1000;
                    return -1;
                }
        }
        b.y += d;
        return 0;
    }

    /* One frame with the horizontal speed vx; true when it landed. */
    bool frame(Ghost &b, int32_t vx) const
    {
        b.vy = std::min(b.vy + WORLD_GRAVITY * kFrameMs / 1000, WORLD_MAX_FALL);
        if (b.vy == 0)
            b.vy = 1;
        const int32_t dx = vx * kFrameMs, dy = b.vy * kFrameMs;
        int32_t y;
        if (dx == 0) {
            y = moveY(b, dy); /* straight up or down: one move does */
        } else {
            bool xFree = moveX(b, dx / 2);
            y = moveY(b, dy / 2);
            if (y == 0) {
                if (xFree)
                    moveX(b, dx - dx / 2);
                y = moveY(b, dy - dy / 2);
            }
        }
        if (y == 1) {
            b.vy = 0;
            return true;
        }
        if (y == -1)
            b.vy = -1;
        return false;
    }

    /* The node the ghost stands on after landing, or -1. */
    int32_t landing(const Ghost &b) const
    {
        return nav_node_standing(g, b.x / 1000, g.hw, b.y / 1000 + g.hh);
    }

    int32_t centreCol(const Ghost &b) const { return colOf(b.x / 1000 + g.hw / 2); }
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

/* Lets go over column col: falls straight from b until it lands; the edge, or none. */
void release(const Tracer &t, Ghost b, int32_t frames, int32_t col, const NavEdge &base, std::vector<NavEdge> &out)
{
    b.x = nav_centre_x(t.g, col) * 1000;
    for (; frames < kMaxFrames; frames++) {
        if (t.frame(b, 0)) {
            NavEdge e = base;
            e.to = t.landing(b);
            e.cost_ms += (frames + 1) * kFrameMs;
            e.release_col = (int16_t)col;
            addEdge(out, e);
            return;
        }
    }
}

/* Holds dir from b (0 frames so far), branching at every column centre passed; kind and start cost in base. */
void trace(const Tracer &t, Ghost b, int32_t dir, const NavEdge &base, std::vector<NavEdge> &out)
{
    const int32_t half = t.g.tile_w / 2;
    int32_t passed = t.centreCol(b); /* the last column whose centre the ghost has passed */
    for (int32_t f = 0; f < kMaxFrames; f++) {
        const bool landed = t.frame(b, dir * PLAYER_WALK_SPEED);
        /* Columns whose centre was crossed this frame: a branch lets go there. */
        const int32_t c = b.x / 1000 + t.g.hw / 2;
        while (dir != 0) {
            const int32_t next = passed + dir, centre = next * t.g.tile_w + half;
            if (dir > 0 ? c < centre : c > centre)
                break;
            passed = next;
            if (!landed)
                release(t, b, f + 1, next, base, out);
        }
        if (landed) {
            NavEdge e = base;
            e.to = t.landing(b);
            e.cost_ms += (f + 1) * kFrameMs;
            e.release_col = (int16_t)(e.to >= 0 ? t.g.nodes[(size_t)e.to].col : 0);
            addEdge(out, e);
            return;
        }
    }
}

} // namespace

int32_t nav_node(const NavGraph &g, int32_t col, int32_t row)
{
    if (col < 0 || row < 0 || col >= g.width || row >= g.height)
        return -1;
    return g.cell_node[(size_t)row * (size_t)g.width + (size_t)col];
}

int32_t nav_centre_x(const NavGraph &g, int32_t col) { return col * g.tile_w + (g.tile_w - g.hw) / 2; }

int32_t nav_node_standing(const NavGraph &g, int32_t x, int32_t w, int32_t feet)
{
    if (g.tile_w <= 0 || g.tile_h <= 0 || feet % g.tile_h != 0)
        return -1;
    const int32_t row = floorDiv(feet, g.tile_h) - 1;
    const int32_t cols[3] = {floorDiv(x + w / 2, g.tile_w), floorDiv(x, g.tile_w), floorDiv(x + w - 1, g.tile_w)};
    for (int32_t c : cols) {
        int32_t n = nav_node(g, c, row);
        if (n >= 0)
            return n;
    }
    return -1;
}

int32_t nav_node_below(const NavGraph &g, int32_t x, int32_t y, int32_t rows)
{
    if (g.tile_w <= 0 || g.tile_h <= 0)
        return -1;
    const int32_t col = floorDiv(x, g.tile_w), row = floorDiv(y, g.tile_h);
    for (int32_t k = 0; k <= rows; k++) {
        int32_t n = nav_node(g, col, row + k);
        if (n >= 0)
            return n;
    }
    return -1;
}

bool nav_build(NavGraph &g, const WorldLayer &layer, int32_t hx, int32_t hy, int32_t hw, int32_t hh)
{
    g = NavGraph{};
    if (!layer.tiles || layer.tile_w <= 0 || layer.tile_h <= 0 || layer.width <= 0 || layer.height <= 0 || hw <= 0 ||
        hh <= 0 || hw > layer.tile_w)
        return false;
    g.tile_w = layer.tile_w;
    g.tile_h = layer.tile_h;
    g.width = layer.width;
    g.height = layer.height;
    g.hx = hx;
    g.hy = hy;
    g.hw = hw;
    g.hh = hh;
    g.cell_node.assign((size_t)g.width * (size_t)g.height, -1);
    const Layer L{&layer};

    /* Standing cells: a floor below, and room for the body in the column. */
    for (int32_t row = 0; row + 1 < g.height; row++)
        for (int32_t col = 0; col < g.width; col++) {
            if (!(L.at(col, row + 1) & TILE_BLOCK_DOWN))
                continue;
            const int32_t top = floorDiv((row + 1) * g.tile_h - hh, g.tile_h);
            bool fits = true;
            for (int32_t r = top; r <= row && fits; r++)
                fits = !(L.at(col, r) & (TILE_BLOCK_UP | TILE_BLOCK_LEFT | TILE_BLOCK_RIGHT));
            if (!fits)
                continue;
            g.cell_node[(size_t)row * (size_t)g.width + (size_t)col] = (int32_t)g.nodes.size();
            g.nodes.push_back(NavNode{col, row, 0, 0});
        }

    const Tracer t(g, L);
    const int32_t walkMs = g.tile_w * 1000 / PLAYER_WALK_SPEED;
    std::vector<NavEdge> out;
    for (int32_t n = 0; n < (int32_t)g.nodes.size(); n++) {
        NavNode &node = g.nodes[(size_t)n];
        out.clear();
        const Ghost start{nav_centre_x(g, node.col) * 1000, ((node.row + 1) * g.tile_h - hh) * 1000, 0};
        const int32_t top = floorDiv((node.row + 1) * g.tile_h - hh, g.tile_h);
        for (int32_t dir = -1; dir <= 1; dir += 2) {
            /* Into the next column: a wall at either end of the body stops it. */
            const uint32_t wall = dir > 0 ? TILE_BLOCK_RIGHT : TILE_BLOCK_LEFT;
            const bool open = !((L.at(node.col + dir, top) | L.at(node.col + dir, node.row)) & wall);
            const int32_t next = nav_node(g, node.col + dir, node.row);
            if (open && next >= 0) {
                addEdge(out, NavEdge{n, next, walkMs, NAV_WALK, (int8_t)dir, (int16_t)(node.col + dir)});
            } else if (open) {
                /* Off the edge: let go at once over the next column, or hold on while falling. */
                Ghost off = start;
                off.x = nav_centre_x(g, node.col + dir) * 1000;
                const NavEdge base{n, -1, walkMs, NAV_DROP, (int8_t)dir, 0};
                release(t, off, 0, node.col + dir, base, out);
                trace(t, off, dir, base, out);
            }
        }
        /* Jumps: straight up, and holding either direction. */
        for (int32_t dir = -1; dir <= 1; dir++) {
            Ghost b = start;
            b.vy = -kGhostJumpSpeed;
            trace(t, b, dir, NavEdge{n, -1, kJumpExtraMs, NAV_JUMP, (int8_t)dir, (int16_t)node.col}, out);
        }
        node.first = (int32_t)g.edges.size();
        node.count = (int32_t)out.size();
        g.edges.insert(g.edges.end(), out.begin(), out.end());
    }
    return true;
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
