/*
 * nav.h - the computer players' navigation graph: where a dictator can
 * stand on a map layer and how it gets from one such place to another.
 *
 * A node is a standing cell: a cell whose lower neighbour blocks moving
 * down into it (a floor or a one-way platform) and where the player's
 * hitbox fits without overlapping anything that blocks sideways or from
 * below. Edges are the three ways of moving a player has with its buttons:
 * walking to the next cell of the same floor, jumping (straight up, or
 * holding a direction until the hitbox is over a given column, then
 * letting go) and walking off an edge to drop (again optionally holding
 * the direction for a while). Jumps and drops are traced frame by frame
 * through the tiles' blocking bits with the match's jump speed, gravity
 * and walking speed, so they respect the jump height, one-way platforms
 * (passed from below, landed on from above), ceilings and walls.
 *
 * The graph is built once at match start from the layer's collision bits
 * and the player sprite's hitbox and never changes (tiles never change
 * during a match). Searches give every node's cost in milliseconds from
 * one node; a per-edge penalty lets a computer avoid an edge it failed on.
 *
 * Needs: the match's records (WorldLayer, tile bits) and speeds. Plain
 * data, no engine calls; any thread, but one graph is not shared between
 * threads while it is built.
 */
#ifndef RB_NAV_H
#define RB_NAV_H

#include <stdint.h>

#include <vector>

#include "world.h"

enum NavKind : int8_t { NAV_WALK = 0, NAV_JUMP = 1, NAV_DROP = 2 };

struct NavEdge {
    int32_t from, to;    /* node indexes */
    int32_t cost_ms;     /* expected game time it takes */
    int8_t kind;         /* NAV_* */
    int8_t dir;          /* -1 left, 0 none, +1 right: held from the start */
    int16_t release_col; /* the column over whose centre the hitbox lets go of dir */
};

struct NavNode {
    int32_t col, row;    /* the cell the player stands in (its floor is row + 1) */
    int32_t first, count; /* its edges: edges[first .. first + count) */
};

struct NavGraph {
    int32_t tile_w = 0, tile_h = 0, width = 0, height = 0; /* the layer, in px and cells */
    int32_t hx = 0, hy = 0, hw = 0, hh = 0;                /* the player's hitbox in its sprite */
    std::vector<int32_t> cell_node;                        /* width x height: node index or -1 */
    std::vector<NavNode> nodes;
    std::vector<NavEdge> edges; /* grouped by from, in node order */
};

/* The result of one search: cost (ms, -1 unreachable) and the edge that reached each node. */
struct NavSearch {
    int32_t source = -1;
    std::vector<int32_t> cost;
    std::vector<int32_t> via;
};

/* Builds the graph for a layer and a player hitbox (x, y, w, h within the
 * sprite); false (and an empty graph) when the layer has no tiles. */
bool nav_build(NavGraph &g, const WorldLayer &layer, int32_t hx, int32_t hy, int32_t hw, int32_t hh);
/* The node standing in cell (col, row), or -1. */
int32_t nav_node(const NavGraph &g, int32_t col, int32_t row);
/* The node a plant is pulled from: the standing cell the lowest pixel row of
 * its hitbox is in (or the one below it) when the plant is at home; -1 for
 * an object that is no plant or a plant with no such cell. The computers
 * go to plants by this. */
int32_t nav_plant_node(const NavGraph &g, const WorldObject &plant);
/* The node of a player whose hitbox spans x .. x + w - 1 (px) with its
 * lowest pixel row at feet - 1, or -1 when it does not stand on one. */
int32_t nav_node_standing(const NavGraph &g, int32_t x, int32_t w, int32_t feet);
/* The first node at or below pixel (x, y) in x's column within rows rows, or -1. */
int32_t nav_node_below(const NavGraph &g, int32_t x, int32_t y, int32_t rows);
/* x (px) of the hitbox's left edge when it is centred in column col. */
int32_t nav_centre_x(const NavGraph &g, int32_t col);
/* Costs from one node to every node; penalty (per edge, ms; may be null or short) is added to edges' costs. */
void nav_search(const NavGraph &g, int32_t from, NavSearch &out, const std::vector<int32_t> *penalty);
/* The edges of the cheapest path from the search's source to goal, in order; empty when unreachable or equal. */
void nav_path(const NavGraph &g, const NavSearch &s, int32_t goal, std::vector<int32_t> &edges);

#endif
