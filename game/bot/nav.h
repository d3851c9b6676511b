/*
 * nav.h - the computer players' navigation graph: where a dictator can
 * stand on a map layer and how it gets from one such place to another.
 *
 * A node is a standing place: the player's hitbox resting on a floor (a
 * tile that blocks moving down into it, under either end of the hitbox, as
 * the physics lands a body) without overlapping anything that blocks from
 * above or sideways. Places lie along each row at a fixed pitch: one per
 * column on tiles of 16 pixels or more, one every few columns on smaller
 * ones; a hitbox wider than a tile spans several columns, and the place
 * is known by the column under the middle of the hitbox. Edges are the
 * three ways of moving a player has with its buttons: walking to the next
 * place of the same floor, jumping (straight up, or holding a direction
 * until the hitbox has passed a given x, then letting go) and walking off
 * an edge to drop (again optionally letting go of the direction early).
 *
 * Jumps and drops are traced frame by frame with the match's own movement
 * rule (body_move) at the frame time the graph is built for, so they
 * respect the jump height that frame time gives, one-way platforms (passed
 * from below, landed on from above), ceilings and walls exactly as a
 * player moving with those buttons would. A trace is replayed rather than
 * made again for a place whose surroundings, as far as the trace looked at
 * them, repeat those of a place traced before: the same graph, built
 * within a few milliseconds even on big maps that repeat themselves.
 *
 * The graph is built at match start from the layer's collision bits, the
 * player sprite's hitbox and the frame time (again when the frame time
 * changes much) and never changes otherwise. Searches give every node's
 * cost in milliseconds from one node; a per-edge penalty lets a computer
 * avoid an edge it failed on.
 *
 * Needs: the match's records (WorldLayer, tile bits), speeds and body_move.
 * Plain data, no engine calls; any thread, but one graph is not shared
 * between threads while it is built.
 */
#ifndef RB_NAV_H
#define RB_NAV_H

#include <stdint.h>

#include <vector>

#include "world.h"

enum NavKind : int8_t { NAV_WALK = 0, NAV_JUMP = 1, NAV_DROP = 2 };

struct NavEdge {
    int32_t from, to;  /* node indexes */
    int32_t cost_ms;   /* expected game time it takes */
    int8_t kind;       /* NAV_* */
    int8_t dir;        /* -1 left, 0 none, +1 right: held from the start */
    int32_t release_x; /* dir is let go once the hitbox's left edge (px) has passed this; NAV_HOLD: never */
};
#define NAV_HOLD INT32_MAX

struct NavNode {
    int32_t col, row;     /* the column under the hitbox's middle and the row it stands in (its floor is row + 1) */
    int32_t x;            /* the hitbox's left edge (px) when it stands here */
    int32_t first, count; /* its edges: edges[first .. first + count) */
};

struct NavGraph {
    int32_t tile_w = 0, tile_h = 0, width = 0, height = 0; /* the layer, in px and cells */
    int32_t hx = 0, hy = 0, hw = 0, hh = 0;                /* the player's hitbox in its sprite */
    int32_t frame_ms = 16;                                 /* the frame time jumps and drops were traced with */
    int32_t pitch = 0, slots = 0;                          /* px between places on a row, places per row */
    std::vector<int32_t> place_node;                       /* slots x height: node index or -1 */
    std::vector<NavNode> nodes;
    std::vector<NavEdge> edges; /* grouped by from, in node order */
    /* Areas: nodes that can all reach one another share an area; where a
     * slower frame makes jumps lower, a pit one can drop into but not get
     * out of is an area of its own. */
    std::vector<int32_t> area;      /* per node */
    std::vector<int32_t> area_size; /* nodes per area */
};

/* The result of one search: cost (ms, -1 unreachable) and the edge that reached each node. */
struct NavSearch {
    int32_t source = -1;
    std::vector<int32_t> cost;
    std::vector<int32_t> via;
};

/* Builds the graph for a layer, a player hitbox (x, y, w, h within the
 * sprite) and a frame time (ms; at least 8 is traced); false (and an empty
 * graph) when the layer has no tiles or the hitbox is empty. reuse false
 * traces every jump and drop afresh instead of replaying a trace of the
 * same surroundings: the same graph, slower (the reference it is checked
 * and measured against). */
bool nav_build(NavGraph &g, const WorldLayer &layer, int32_t hx, int32_t hy, int32_t hw, int32_t hh,
               int32_t frame_ms = 16, bool reuse = true);
/* The node standing in cell (col, row) (the place whose middle is over that column), or -1. */
int32_t nav_node(const NavGraph &g, int32_t col, int32_t row);
/* The node a plant is pulled from: the standing cell the lowest pixel row of
 * its hitbox is in (or the one below it) when the plant is at home; -1 for
 * an object that is no plant or a plant with no such cell. The computers
 * go to plants by this. */
int32_t nav_plant_node(const NavGraph &g, const WorldObject &plant);
/* The node of a player whose hitbox spans x .. x + w - 1 (px) with its
 * lowest pixel row at feet - 1, or -1 when it does not stand on one. */
int32_t nav_node_standing(const NavGraph &g, int32_t x, int32_t w, int32_t feet);
/* The first node at or below pixel (x, y) whose place holds x, within rows rows, or -1. */
int32_t nav_node_below(const NavGraph &g, int32_t x, int32_t y, int32_t rows);
/* x (px) of the hitbox's left edge standing at the place over column col. */
int32_t nav_centre_x(const NavGraph &g, int32_t col);
/* Costs from one node to every node; penalty (per edge, ms; may be null or short) is added to edges' costs. */
void nav_search(const NavGraph &g, int32_t from, NavSearch &out, const std::vector<int32_t> *penalty);
/* The edges of the cheapest path from the search's source to goal, in order; empty when unreachable or equal. */
void nav_path(const NavGraph &g, const NavSearch &s, int32_t goal, std::vector<int32_t> &edges);
/* True when a body standing at from may go for to without being trapped:
 * the same area, or one with more places (leaving a pit, never entering one). */
bool nav_may_go(const NavGraph &g, int32_t from, int32_t to);
/* Bytes a search of this graph keeps. */
size_t nav_search_bytes(const NavGraph &g);

#endif
