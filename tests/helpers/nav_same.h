/*
 * nav_same.h - compares two navigation graphs field by field: the layer
 * and hitbox they were built for, every place, every node, every edge in
 * order (from, to, cost, kind, direction, release point) and the areas.
 *
 * Needs: nav.h. Use: EXPECT_EQ(navDifference(a, b), "");
 */
#ifndef TV_NAV_SAME_H
#define TV_NAV_SAME_H

#include "nav.h"

#include <string>

/* The first difference between a and b, in words, or "" when they are the same. */
inline std::string navDifference(const NavGraph &a, const NavGraph &b)
{
    const int32_t ha[] = {a.tile_w, a.tile_h, a.width, a.height, a.hx, a.hy, a.hw, a.hh, a.frame_ms, a.pitch, a.slots};
    const int32_t hb[] = {b.tile_w, b.tile_h, b.width, b.height, b.hx, b.hy, b.hw, b.hh, b.frame_ms, b.pitch, b.slots};
    for (size_t i = 0; i < sizeof ha / sizeof ha[0]; i++)
        if (ha[i] != hb[i])
            return "header field " + std::to_string(i) + ": " + std::to_string(ha[i]) + " vs " + std::to_string(hb[i]);
    if (a.place_node != b.place_node)
        return "places differ";
    if (a.nodes.size() != b.nodes.size())
        return std::to_string(a.nodes.size()) + " vs " + std::to_string(b.nodes.size()) + " nodes";
    for (size_t i = 0; i < a.nodes.size(); i++) {
        const NavNode &x = a.nodes[i], &y = b.nodes[i];
        if (x.col != y.col || x.row != y.row || x.x != y.x || x.first != y.first || x.count != y.count)
            return "node " + std::to_string(i) + " at (" + std::to_string(x.col) + ", " + std::to_string(x.row) +
                   "): " + std::to_string(x.count) + " vs " + std::to_string(y.count) + " edges";
    }
    if (a.edges.size() != b.edges.size())
        return std::to_string(a.edges.size()) + " vs " + std::to_string(b.edges.size()) + " edges";
    for (size_t i = 0; i < a.edges.size(); i++) {
        const NavEdge &x = a.edges[i], &y = b.edges[i];
        if (x.from != y.from || x.to != y.to || x.cost_ms != y.cost_ms || x.kind != y.kind || x.dir != y.dir ||
            x.release_x != y.release_x)
            return "edge " + std::to_string(i) + " from node " + std::to_string(x.from) + ": to " +
                   std::to_string(x.to) + " vs " + std::to_string(y.to) + ", " + std::to_string(x.cost_ms) + " vs " +
                   std::to_string(y.cost_ms) + " ms, kind " + std::to_string(x.kind) + " vs " +
                   std::to_string(y.kind) + ", dir " + std::to_string(x.dir) + " vs " + std::to_string(y.dir) +
                   ", release " + std::to_string(x.release_x) + " vs " + std::to_string(y.release_x);
    }
    if (a.area != b.area || a.area_size != b.area_size)
        return "areas differ";
    return "";
}

#endif
