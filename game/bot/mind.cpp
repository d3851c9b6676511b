/*
 * mind.cpp - the computer players' minds (see bot.h).
 *
 * Each frame, before the world step, a mind decides what its buttons do:
 *  - a vegetable flying at it that it has seen for its reaction time: it
 *    tries, on copies of itself moved by the match's own physics, standing,
 *    stepping either way and jumping (straight or to a side), and takes
 *    the first that the predicted flight misses;
 *  - carrying a vegetable (its own favourite is eaten by the rules as soon
 *    as it is pulled): it throws when a copy of the vegetable, thrown
 *    either way and moved by the physics, meets another player's predicted
 *    hitbox while that player can be hit; otherwise it carries it towards
 *    the player it chose;
 *  - empty-handed: it goes for a ripe plant (or one about to ripen),
 *    chosen by its level: by eye, by path, or by path while racing the
 *    others to it; and pulls it once its hitbox overlaps the plant.
 * Going somewhere is a search of the navigation graph (nav.h) whenever it
 * picks a goal and at every node it was not expected at; edges are carried
 * out with the buttons a person would press: walk, line up, jump or step
 * off, hold the direction until over the landing column, let go. An edge
 * that lands somewhere else, or a body that has not moved for a while,
 * makes that edge dearer for the rest of the match.
 *
 * What a computer sees of the other players is as old as its reaction
 * time (a ring of the last frames' positions), shifted by an aim error
 * that changes every second; how busy and how healthy they are, and the
 * plants, it sees as they are. Buttons change as a remote player's would:
 * a press sets a flag once, a release clears it, and jump or action are
 * let go the frame after they were pressed.
 *
 * Every prediction works on copies of objects handed to move_object,
 * which reads the world's layers and moves only the copy; the mind writes
 * nothing but player_input of its own player numbers.
 */
#include "bot.h"
#include "match.h"
#include "nav.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

const char *const bot_level_names[BOT_LEVEL_COUNT] = {"Easy", "Normal", "Hard"};

namespace {

const BotLevelTraits kTraits[BOT_LEVEL_COUNT] = {
    {450, 40, 50, 0},  /* Easy */
    {250, 16, 85, 1},  /* Normal */
    {110, 4, 100, 2},  /* Hard */
};

const int32_t kHistory = 64;       /* frames of other players' positions remembered */
const int32_t kFlightFrames = 60;  /* how far ahead a flight is predicted */
const int32_t kStuckMs = 1500;     /* not moving for this long away from the goal */
const int32_t kFailPenaltyMs = 4000;
const int32_t kHurt = 200;         /* health at which a computer goes for plants harder */
const int32_t kRepickMs = 500;

enum Button : int32_t { B_LEFT = 0, B_RIGHT = 1, B_JUMP = 2, B_ACTION = 3 };
enum Goal : int32_t { GOAL_NONE = 0, GOAL_PLANT = 1, GOAL_PLAYER = 2, GOAL_WAIT = 3 };

struct Rect {
    int32_t x, y, w, h;
};
bool overlap(const Rect &a, const Rect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
Rect hitbox(const WorldObject &o)
{
    Rect r;
    object_hitbox(&o, &r.x, &r.y, &r.w, &r.h);
    return r;
}

/* move_object reads the world's layers and moves only the object it is given: here always a copy. */
void moveCopy(const GameWorld *w, WorldObject &copy) { move_object(const_cast<GameWorld *>(w), &copy); }

bool isPlant(const WorldObject &o) { return o.logic == plant_logic && o.priv; }
const PlantData &plantData(const WorldObject &o) { return *(const PlantData *)o.priv; }

uint32_t nextRandom(uint32_t &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/* A player as a computer saw it. */
struct Seen {
    int32_t x, y, vx, vy;
    bool valid;
};

/* A flying vegetable's predicted hitboxes, frame 1 on. */
struct Flight {
    int32_t object;
    int32_t carrier;   /* player number of the thrower, -1 unknown */
    int32_t seen;      /* the team frame it was first seen flying */
    std::vector<Rect> path;
};

struct Want {
    bool left = false, right = false, jump = false, action = false;
    void hold(int32_t dir)
    {
        left = dir < 0;
        right = dir > 0;
    }
};

} // namespace

struct Mind {
    int32_t player = -1;
    int32_t level = BOT_NORMAL;
    uint32_t rng = 1;
    uint8_t held[4] = {0, 0, 0, 0};

    int32_t goal = GOAL_NONE;
    int32_t goal_object = -1;
    int32_t goal_node = -1;
    uint32_t next_pick = 0;
    std::vector<int32_t> path;
    size_t step = 0;
    int32_t edge = -1;      /* the edge being carried out */
    bool launched = false;  /* its jump or step off has begun */
    int32_t last_node = -1; /* the last node it stood on */
    std::vector<int32_t> penalty;

    int32_t still_x = 0, still_y = 0;
    uint32_t still_since = 0;
    uint32_t holding_since = 0;
    int32_t held_object = -1;
    int32_t err_x[4] = {0, 0, 0, 0}, err_y[4] = {0, 0, 0, 0};
    uint32_t err_until = 0;
    int32_t dodge_until = -1; /* team frame until which the dodge below is held */
    Want dodge;
    std::vector<int32_t> ignored; /* flights it failed to notice (object indexes) */
    int32_t wiggle_until = -1;
    int32_t wiggle_dir = 0;
    int32_t dodge_object = -1;

    uint32_t rand(uint32_t n) { return n ? nextRandom(rng) % n : 0; }
};

/* The navigation of one hitbox: characters whose hitboxes differ stand,
 * fit and jump differently, so each hitbox has a graph of its own. */
struct Body {
    int32_t hx, hy, hw, hh;
    const uint32_t *layer_tiles = nullptr;
    NavGraph graph;
    bool ok = false;
    std::vector<int32_t> plant_node; /* per object: the node a plant is pulled from, -1 */
    /* searches without penalties from nodes, made when first asked for: the graph never changes */
    std::vector<NavSearch> searches;
};

struct BotTeam {
    const GameWorld *world = nullptr; /* the match it was started on */
    std::vector<Mind> minds;
    std::vector<Body> bodies;
    int32_t body_of[4] = {-1, -1, -1, -1};
    int32_t frame = 0;
    int32_t player_object[4] = {-1, -1, -1, -1};
    Seen history[kHistory][4];
    std::vector<Flight> flights;
    std::vector<int32_t> flight_seen; /* per object: frame first seen flying, -1 */
};

namespace {

int32_t frameMs(void)
{
    uint32_t dt = world_clock.frame_time ? world_clock.frame_time() : 16u;
    return dt < 1 ? 1 : dt > 50 ? 50 : (int32_t)dt;
}

/* ------------------------------------------------------------ buttons */

/* Sets the buttons as a remote player's messages would: a press stores 1
 * once, a release 0; jump and action are let go the frame after a press. */
void apply(Mind &m, const Want &want)
{
    PlayerInput &in = player_input[m.player];
    std::atomic<uint8_t> *flags[4] = {&in.left, &in.right, &in.jump, &in.action};
    bool down[4] = {want.left, want.right, want.jump, want.action};
    for (int k = 0; k < 4; k++) {
        bool d = down[k];
        if ((k == B_JUMP || k == B_ACTION) && d && m.held[k])
            d = false; /* let go first; the press comes next frame */
        if (d != (m.held[k] != 0)) {
            flags[k]->store(d ? 1 : 0);
            m.held[k] = d ? 1 : 0;
        }
    }
}

/* ------------------------------------------------------------ what the mind sees */

int32_t reactionFrames(const Mind &m)
{
    int32_t f = bot_level_traits(m.level).reaction_ms / frameMs();
    return std::min(std::max(f, 0), kHistory - 1);
}

/* Another player as this mind sees it: its reaction time ago, off by the aim error. */
bool seen(const BotTeam &t, const Mind &m, int32_t p, Seen &out)
{
    const int32_t back = std::min(reactionFrames(m), t.frame);
    out = t.history[(t.frame - back) % kHistory][p];
    if (!out.valid)
        return false;
    out.x += m.err_x[p] * 1000;
    out.y += m.err_y[p] * 1000;
    return true;
}

Body *bodyOf(BotTeam &t, int32_t player)
{
    const int32_t b = player >= 0 && player < 4 ? t.body_of[player] : -1;
    return b >= 0 && t.bodies[(size_t)b].ok ? &t.bodies[(size_t)b] : nullptr;
}

int32_t standingNode(const Body &b, const WorldObject &o)
{
    if (o.vy != 0)
        return -1;
    const Rect r = hitbox(o);
    return nav_node_standing(b.graph, r.x, r.w, r.y + r.h);
}

/* The node a player stands on, or the one below it. */
int32_t nodeUnder(const Body &b, const WorldObject &o)
{
    int32_t n = standingNode(b, o);
    if (n >= 0)
        return n;
    const Rect r = hitbox(o);
    return nav_node_below(b.graph, r.x + r.w / 2, r.y + r.h - 1, b.graph.height);
}

const NavSearch &searchFrom(Body &b, int32_t node)
{
    static const NavSearch kEmpty;
    if (node < 0 || (size_t)node >= b.searches.size())
        return kEmpty;
    NavSearch &s = b.searches[(size_t)node];
    if (s.source != node)
        nav_search(b.graph, node, s, nullptr);
    return s;
}

/* ------------------------------------------------------------ predictions */

/* The hitboxes of player p for frames 1..n as this mind expects them: it
 * keeps its horizontal speed (hard) or stands (the others). */
void predictPlayer(const BotTeam &t, const Mind &m, const GameWorld *w, int32_t p, int32_t n, std::vector<Rect> &out)
{
    out.clear();
    Seen s;
    const int32_t i = t.player_object[p];
    if (i < 0 || !seen(t, m, p, s))
        return;
    WorldObject c = w->objects[i];
    c.x = s.x;
    c.y = s.y;
    c.vx = m.level == BOT_HARD ? s.vx : 0;
    c.vy = s.vy;
    for (int32_t k = 0; k < n; k++) {
        moveCopy(w, c);
        out.push_back(hitbox(c));
    }
}

/* Frame (1..) at which a throw of the held vegetable in direction dir meets
 * player p's predicted hitboxes while p can be hit; 0 when it does not. */
int32_t throwHits(const GameWorld *w, const WorldObject &veg, int32_t dir, const std::vector<Rect> &target,
                  uint32_t busy_until)
{
    WorldObject c = veg;
    c.priv = nullptr; /* the throw starts the copy's flight and leaves the plant's record alone */
    plant_throw(&c, dir > 0 ? 1 : 0);
    const uint32_t now = world_clock.now();
    const int32_t dt = frameMs();
    for (int32_t k = 1; k <= (int32_t)target.size(); k++) {
        moveCopy(w, c);
        if (now + (uint32_t)(k * dt) >= busy_until && overlap(hitbox(c), target[(size_t)k - 1]))
            return k;
        if (c.vy == 0)
            break; /* landed: it becomes a seed */
    }
    return 0;
}

/* Would a copy of me, with this control, be clear of the flight for its whole path? */
bool clearOf(const GameWorld *w, const WorldObject &me, const Want &ctl, const Flight &f)
{
    WorldObject c = me;
    for (size_t k = 0; k < f.path.size(); k++) {
        c.vx = ctl.left ? -PLAYER_WALK_SPEED : ctl.right ? PLAYER_WALK_SPEED : 0;
        if (k == 0 && ctl.jump && c.vy == 0)
            c.vy = -PLAYER_JUMP_SPEED;
        moveCopy(w, c);
        if (overlap(hitbox(c), f.path[k]))
            return false;
    }
    return true;
}

/* ------------------------------------------------------------ going somewhere */

void dropPlan(Mind &m)
{
    m.path.clear();
    m.step = 0;
    m.edge = -1;
    m.launched = false;
}

/* A new goal: a new path from the next node on; an edge in the air is finished first. */
void retarget(Mind &m)
{
    m.path.clear();
    m.step = 0;
    if (!m.launched)
        m.edge = -1;
}

void penalise(Mind &m, int32_t edge)
{
    if (edge >= 0 && (size_t)edge < m.penalty.size())
        m.penalty[(size_t)edge] += kFailPenaltyMs;
}

/* Steers the body so that its hitbox's centre comes over column col; true when it is there. */
bool steerTo(const Body &b, const Rect &r, int32_t col, Want &want)
{
    const int32_t target = nav_centre_x(b.graph, col);
    const int32_t d = target - r.x, slack = PLAYER_WALK_SPEED * frameMs() / 2000 + 1;
    if (d > slack)
        want.hold(1);
    else if (d < -slack)
        want.hold(-1);
    else
        want.hold(0);
    return d >= -slack && d <= slack;
}

/* Buttons that take the body along its path towards goal_node. */
void navigate(Body &b, Mind &m, const WorldObject &me, Want &want)
{
    const NavGraph &g = b.graph;
    const Rect r = hitbox(me);
    if (m.goal_node < 0)
        return;
    const int32_t here = standingNode(b, me);
    if (here < 0) {
        /* In the air: carry on with the edge under way. */
        if (m.edge >= 0 && m.launched) {
            const NavEdge &e = g.edges[(size_t)m.edge];
            const int32_t centre = nav_centre_x(g, e.release_col);
            if (e.dir != 0 && (e.dir > 0 ? r.x < centre - 3 : r.x > centre + 3))
                want.hold(e.dir);
            else
                steerTo(b, r, e.release_col, want);
        } else if (m.edge >= 0) {
            /* walked off while walking: aim for the edge's landing column */
            steerTo(b, r, g.nodes[(size_t)g.edges[(size_t)m.edge].to].col, want);
        }
        return;
    }

    /* Standing. Where it is tells how the edge under way went. */
    if (m.edge >= 0) {
        const NavEdge &e = g.edges[(size_t)m.edge];
        if (here == e.to) {
            m.step++;
            m.edge = -1;
            m.launched = false;
        } else if (here != e.from) {
            if (e.kind != NAV_WALK || m.launched)
                penalise(m, m.edge);
            dropPlan(m);
        } else if (m.launched && e.kind == NAV_JUMP && m.held[B_JUMP] == 0) {
            /* back where it jumped from: the jump took it nowhere */
            penalise(m, m.edge);
            dropPlan(m);
        }
    }
    m.last_node = here;
    if (here == m.goal_node) {
        dropPlan(m);
        steerTo(b, r, g.nodes[(size_t)here].col, want);
        return;
    }
    if (m.path.empty() || m.step >= m.path.size() || g.edges[(size_t)m.path[m.step]].from != here) {
        NavSearch s;
        nav_search(g, here, s, &m.penalty);
        nav_path(g, s, m.goal_node, m.path);
        m.step = 0;
        m.edge = -1;
        m.launched = false;
        if (m.path.empty())
            return;
    }
    m.edge = m.path[m.step];
    const NavEdge &e = g.edges[(size_t)m.edge];
    if (e.kind == NAV_WALK || e.kind == NAV_DROP) {
        want.hold(e.dir);
        m.launched = e.kind == NAV_DROP;
        return;
    }
    /* A jump starts from the middle of its column, once. */
    if (m.launched || !steerTo(b, r, g.nodes[(size_t)e.from].col, want))
        return;
    want.hold(e.dir);
    want.jump = true;
    m.launched = true;
}

/* ------------------------------------------------------------ choosing */

/* Picks the plant to go for, or a place to wait. */
void pickPlant(BotTeam &t, Body &b, Mind &m, const GameWorld *w, const WorldObject &me, int32_t here)
{
    const BotLevelTraits &tr = bot_level_traits(m.level);
    const uint32_t now = world_clock.now();
    const NavSearch *mine = here >= 0 ? &searchFrom(b, here) : nullptr;
    const Rect mr = hitbox(me);
    int64_t best = INT64_MAX;
    int32_t pick = -1;
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        const int32_t node = b.plant_node[(size_t)i];
        if (!isPlant(o) || node < 0)
            continue;
        const PlantData &d = plantData(o);
        int64_t wait = 0;
        if (d.state == PLANT_GROWING && tr.choice > 0)
            wait = d.timer > now ? (int64_t)(d.timer - now) : 0;
        else if (d.state != PLANT_RIPE)
            continue;
        if (!mine || mine->cost[(size_t)node] < 0)
            continue; /* nowhere it can get to */
        int64_t score;
        if (tr.choice == 0) {
            /* by eye: the nearest as the crow flies, a little at random */
            const NavNode &n = b.graph.nodes[(size_t)node];
            const int32_t dx = nav_centre_x(b.graph, n.col) - mr.x, dy = (n.row + 1) * b.graph.tile_h - (mr.y + mr.h);
            score = (int64_t)std::abs(dx) + 2 * (int64_t)std::abs(dy);
            score += (int64_t)m.rand((uint32_t)(score / 2 + 1));
        } else {
            const int64_t cost = mine->cost[(size_t)node];
            score = std::max(cost, wait + 150);
            /* A plant someone empty-handed reaches first is not worth the run:
             * normal sees that when the other is a good second earlier, hard
             * down to a fifth of a second, and runs for it anyway when hurt. */
            const int64_t margin = tr.choice == 2 ? 200 : 1000;
            for (int32_t p = 0; p < 4; p++) {
                const int32_t oi = t.player_object[p];
                Body *ob = bodyOf(t, p);
                if (!ob)
                    ob = &b; /* a person: judged on this computer's own graph */
                if (p == m.player || oi < 0 || w->objects[oi].health <= 0 || w->slots[p].held)
                    continue;
                const int32_t on = nodeUnder(*ob, w->objects[oi]), target = ob->plant_node[(size_t)i];
                if (on < 0 || target < 0)
                    continue;
                const NavSearch &s = searchFrom(*ob, on);
                if (s.cost[(size_t)target] >= 0 && s.cost[(size_t)target] + margin < cost)
                    score += tr.choice == 2 && me.health <= kHurt ? 1200 : 3000;
            }
        }
        if (score < best) {
            best = score;
            pick = i;
        }
    }
    if (pick >= 0) {
        m.goal = GOAL_PLANT;
        m.goal_object = pick;
        m.goal_node = b.plant_node[(size_t)pick];
        return;
    }
    /* Nothing to pull: wait by a seed, one of the nearer ones. */
    int32_t cands[3] = {-1, -1, -1};
    int64_t costs[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    for (int32_t i = 0; i < w->object_count; i++) {
        const int32_t node = b.plant_node[(size_t)i];
        if (!isPlant(w->objects[i]) || node < 0 || plantData(w->objects[i]).state == PLANT_CARRIED)
            continue;
        int64_t c = mine && mine->cost[(size_t)node] >= 0 ? mine->cost[(size_t)node] : (mine ? -1 : 0);
        if (c < 0)
            continue;
        for (int k = 0; k < 3; k++)
            if (c < costs[k]) {
                for (int j = 2; j > k; j--) {
                    costs[j] = costs[j - 1];
                    cands[j] = cands[j - 1];
                }
                costs[k] = c;
                cands[k] = i;
                break;
            }
    }
    int32_t n = cands[2] >= 0 ? 3 : cands[1] >= 0 ? 2 : cands[0] >= 0 ? 1 : 0;
    if (n == 0) {
        m.goal = GOAL_NONE;
        m.goal_node = -1;
        return;
    }
    const int32_t i = cands[m.rand((uint32_t)n)];
    m.goal = GOAL_WAIT;
    m.goal_object = i;
    m.goal_node = b.plant_node[(size_t)i];
}

/* Picks the player to carry a vegetable to. */
void pickPlayer(BotTeam &t, Body &b, Mind &m, const GameWorld *w, int32_t here, int32_t kind)
{
    const BotLevelTraits &tr = bot_level_traits(m.level);
    const NavSearch *mine = here >= 0 ? &searchFrom(b, here) : nullptr;
    int64_t best = INT64_MAX;
    int32_t pick = -1, alive[4], n = 0;
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        if (p == m.player || i < 0 || w->objects[i].health <= 0)
            continue;
        alive[n++] = p;
        const int32_t node = nodeUnder(b, w->objects[i]);
        if (!mine || node < 0 || mine->cost[(size_t)node] < 0)
            continue;
        int64_t score = mine->cost[(size_t)node];
        if (tr.choice == 2) {
            if (kind == p)
                score -= 600; /* its own favourite hurts it most */
            if (w->objects[i].health <= 140)
                score -= 500; /* one or two hits from the end */
        }
        if (score < best) {
            best = score;
            pick = p;
        }
    }
    if (tr.choice == 0 && n > 0) {
        /* by eye: one of them, kept while it lives */
        const bool keep = m.goal == GOAL_PLAYER && m.goal_object >= 0 && m.goal_object != m.player &&
                          t.player_object[m.goal_object] >= 0 && w->objects[t.player_object[m.goal_object]].health > 0;
        pick = keep ? m.goal_object : alive[m.rand((uint32_t)n)];
    }
    if (pick < 0 && n > 0)
        pick = alive[0];
    m.goal = pick >= 0 ? GOAL_PLAYER : GOAL_NONE;
    m.goal_object = pick;
    m.goal_node = pick >= 0 ? nodeUnder(b, w->objects[t.player_object[pick]]) : -1;
}

/* ------------------------------------------------------------ one mind, one frame */

bool tryDodge(BotTeam &t, Mind &m, const GameWorld *w, const WorldObject &me, Want &want)
{
    if (m.dodge_until >= t.frame) {
        for (const Flight &f : t.flights)
            if (f.object == m.dodge_object) {
                want = m.dodge;
                return true;
            }
        m.dodge_until = -1; /* it has landed or hit */
    }
    const BotLevelTraits &tr = bot_level_traits(m.level);
    const int32_t react = reactionFrames(m);
    for (const Flight &f : t.flights) {
        if (f.carrier == m.player || t.frame - f.seen < react || f.path.empty())
            continue;
        if (std::find(m.ignored.begin(), m.ignored.end(), f.object) != m.ignored.end())
            continue;
        /* Carrying on as it is: does it get hit? */
        Want now;
        now.left = m.held[B_LEFT] != 0;
        now.right = m.held[B_RIGHT] != 0;
        if (clearOf(w, me, now, f))
            continue;
        if ((int32_t)m.rand(100) >= tr.notice_pct) {
            m.ignored.push_back(f.object);
            continue;
        }
        const bool standing = me.vy == 0;
        Want opts[6];
        int32_t n = 0;
        const int32_t away = w->objects[f.object].vx > 0 ? 1 : -1;
        if (standing) {
            opts[n].jump = true, n++;
            opts[n].jump = true, opts[n].hold(-away), n++;
            opts[n].jump = true, opts[n].hold(away), n++;
        }
        opts[n].hold(-away), n++;
        opts[n].hold(away), n++;
        opts[n++] = Want{};
        for (int32_t k = 0; k < n; k++)
            if (clearOf(w, me, opts[k], f)) {
                m.dodge = opts[k];
                m.dodge.jump = false; /* the press is this frame only */
                m.dodge_until = t.frame + (int32_t)f.path.size();
                m.dodge_object = f.object;
                want = opts[k];
                return true;
            }
    }
    return false;
}

bool tryThrow(BotTeam &t, Mind &m, const GameWorld *w, const WorldObject &me, const WorldObject &veg, Want &want)
{
    const Rect mr = hitbox(me);
    std::vector<Rect> target;
    const int32_t kind = plant_kind(&veg);
    int32_t best = 0, best_dir = 0;
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        if (p == m.player || i < 0 || w->objects[i].health <= 0)
            continue;
        Seen s;
        if (!seen(t, m, p, s))
            continue;
        /* Out of reach: too far to the side, or above the vegetable (it only falls). */
        const Rect o = hitbox(w->objects[i]);
        const int32_t dx = s.x / 1000 - me.x / 1000;
        if (std::abs(dx) > 700 || o.y + o.h < mr.y - 40)
            continue;
        predictPlayer(t, m, w, p, kFlightFrames, target);
        for (int32_t dir = -1; dir <= 1; dir += 2) {
            const int32_t k = throwHits(w, veg, dir, target, w->slots[p].busy_until);
            if (k > 0 && (best == 0 || k < best || (kind == p && m.level == BOT_HARD))) {
                best = k;
                best_dir = dir;
            }
        }
    }
    if (best == 0)
        return false;
    want.hold(best_dir);
    want.action = true;
    return true;
}

void think(BotTeam &t, Mind &m, const GameWorld *w)
{
    Want want;
    const int32_t oi = t.player_object[m.player];
    if (oi < 0 || w->objects[oi].health <= 0) {
        apply(m, want);
        return;
    }
    const WorldObject &me = w->objects[oi];
    const PlayerSlot &slot = w->slots[m.player];
    const uint32_t now = world_clock.now();
    if (now < slot.busy_until) {
        apply(m, want); /* pulling: the buttons do nothing now */
        m.still_since = now;
        return;
    }
    if (now >= m.err_until) {
        const int32_t e = bot_level_traits(m.level).aim_error_px;
        for (int32_t p = 0; p < 4; p++) {
            m.err_x[p] = e ? (int32_t)m.rand((uint32_t)(2 * e + 1)) - e : 0;
            m.err_y[p] = e ? ((int32_t)m.rand((uint32_t)(2 * e + 1)) - e) / 2 : 0;
        }
        m.err_until = now + 1000;
    }

    Body *body = bodyOf(t, m.player);
    if (!body) {
        apply(m, want); /* nowhere it knows how to go */
        return;
    }
    Body &b = *body;
    const Rect mr = hitbox(me);
    const int32_t here = standingNode(b, me);
    /* Stuck: not moving, away from its goal, for a while. */
    if (std::abs(mr.x - m.still_x) > 2 || std::abs(mr.y - m.still_y) > 2 || here == m.goal_node) {
        m.still_x = mr.x;
        m.still_y = mr.y;
        m.still_since = now;
    } else if (now - m.still_since > (uint32_t)kStuckMs) {
        penalise(m, m.edge);
        dropPlan(m);
        m.wiggle_until = t.frame + 20;
        m.wiggle_dir = m.rand(2) ? 1 : -1;
        m.still_since = now;
    }

    if (tryDodge(t, m, w, me, want)) {
        apply(m, want);
        return;
    }
    if (m.wiggle_until >= t.frame) {
        want.hold(m.wiggle_dir);
        want.jump = m.wiggle_until - t.frame == 19;
        apply(m, want);
        return;
    }

    const WorldObject *veg = slot.held;
    if (veg && plant_kind(veg) == m.player)
        veg = nullptr; /* the rules eat it before anything else */
    if (veg) {
        if (m.held_object != veg->index) {
            m.held_object = veg->index;
            m.holding_since = now;
            m.next_pick = 0;
        }
        const int32_t every = m.level == BOT_HARD ? 1 : m.level == BOT_NORMAL ? 2 : 3;
        if (t.frame % every == 0 && tryThrow(t, m, w, me, *veg, want)) {
            apply(m, want);
            return;
        }
        /* Hurt, or carrying for long: throw it anyway and pull another. */
        const uint32_t carried = now - m.holding_since;
        const bool hurt = bot_level_traits(m.level).choice > 0 && me.health <= kHurt;
        if ((hurt && carried > 2500) || carried > 8000) {
            const int32_t oi2 = m.goal == GOAL_PLAYER && m.goal_object >= 0 ? t.player_object[m.goal_object] : -1;
            want.hold(oi2 >= 0 && w->objects[oi2].x < me.x ? -1 : 1);
            want.action = true;
            apply(m, want);
            return;
        }
        if (now >= m.next_pick || m.goal != GOAL_PLAYER) {
            const int32_t old = m.goal_node;
            pickPlayer(t, b, m, w, here >= 0 ? here : m.last_node, plant_kind(veg));
            m.next_pick = now + (uint32_t)kRepickMs;
            if (m.goal_node != old)
                retarget(m);
        }
        navigate(b, m, me, want);
        /* An opponent above and near: jump for a throw from higher up. */
        if (m.level != BOT_EASY && m.goal == GOAL_PLAYER && here >= 0 && m.goal_object >= 0) {
            const WorldObject &o = w->objects[t.player_object[m.goal_object]];
            const Rect orr = hitbox(o);
            if (orr.y + orr.h < mr.y + mr.h - 16 && std::abs(orr.x - mr.x) < 320 && !m.launched)
                want.jump = true;
        }
        apply(m, want);
        return;
    }
    m.held_object = -1;

    /* Empty-handed: a ripe plant under it is pulled at once. */
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (isPlant(o) && plantData(o).state == PLANT_RIPE && overlap(mr, hitbox(o))) {
            want.action = true;
            apply(m, want);
            return;
        }
    }
    bool stale = m.goal == GOAL_NONE || m.goal == GOAL_PLAYER || now >= m.next_pick;
    if (m.goal == GOAL_PLANT && m.goal_object >= 0) {
        const int32_t st = plantData(w->objects[m.goal_object]).state;
        if (st != PLANT_RIPE && st != PLANT_GROWING)
            stale = true;
    }
    if (stale) {
        const int32_t old = m.goal_node;
        pickPlant(t, b, m, w, me, here >= 0 ? here : m.last_node);
        m.next_pick = now + (uint32_t)std::max(kRepickMs, bot_level_traits(m.level).reaction_ms * 2);
        if (m.goal_node != old)
            retarget(m);
    }
    navigate(b, m, me, want);
    apply(m, want);
}

/* Predicts every flying vegetable's path once per frame for all minds. */
void updateFlights(BotTeam &t, const GameWorld *w)
{
    t.flights.clear();
    if (t.flight_seen.size() != (size_t)w->object_count)
        t.flight_seen.assign((size_t)w->object_count, -1);
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (!isPlant(o) || plantData(o).state != PLANT_FLYING || o.health <= 0) {
            t.flight_seen[(size_t)i] = -1;
            continue;
        }
        if (t.flight_seen[(size_t)i] < 0)
            t.flight_seen[(size_t)i] = t.frame;
        Flight f;
        f.object = i;
        f.seen = t.flight_seen[(size_t)i];
        const WorldObject *c = plantData(o).carrier;
        f.carrier = c ? c->player : -1;
        WorldObject copy = o;
        for (int32_t k = 0; k < kFlightFrames; k++) {
            moveCopy(w, copy);
            f.path.push_back(hitbox(copy));
            if (copy.vy == 0)
                break;
        }
        t.flights.push_back(std::move(f));
    }
    for (Mind &m : t.minds) /* a vegetable that landed may be seen anew when thrown again */
        m.ignored.erase(std::remove_if(m.ignored.begin(), m.ignored.end(),
                                       [&](int32_t i) { return t.flight_seen[(size_t)i] < 0; }),
                        m.ignored.end());
}

} // namespace

const BotLevelTraits &bot_level_traits(int32_t level)
{
    return kTraits[level < 0 ? 0 : level >= BOT_LEVEL_COUNT ? BOT_LEVEL_COUNT - 1 : level];
}

BotTeam *bot_team_new(void) { return new (std::nothrow) BotTeam(); }

void bot_team_free(BotTeam *t) { delete t; }

bool bot_team_add(BotTeam *t, int32_t player, int32_t level, uint32_t seed)
{
    if (!t || player < 0 || player > 3)
        return false;
    for (const Mind &m : t->minds)
        if (m.player == player)
            return false;
    Mind m;
    m.player = player;
    m.level = level < 0 ? 0 : level >= BOT_LEVEL_COUNT ? BOT_LEVEL_COUNT - 1 : level;
    m.rng = seed ? seed : 0x9e3779b9u;
    t->minds.push_back(m);
    return true;
}

bool bot_team_remove(BotTeam *t, int32_t player)
{
    if (!t)
        return false;
    for (size_t i = 0; i < t->minds.size(); i++)
        if (t->minds[i].player == player) {
            t->minds.erase(t->minds.begin() + (long)i);
            return true;
        }
    return false;
}

int32_t bot_team_count(const BotTeam *t) { return t ? (int32_t)t->minds.size() : 0; }

int32_t bot_team_player(const BotTeam *t, int32_t i)
{
    if (!t || i < 0 || (size_t)i >= t->minds.size())
        return -1;
    return t->minds[(size_t)i].player;
}

int32_t bot_team_graph_size(BotTeam *t, int32_t player, int32_t *edges)
{
    Body *b = t ? bodyOf(*t, player) : nullptr;
    if (edges)
        *edges = b ? (int32_t)b->graph.edges.size() : 0;
    return b ? (int32_t)b->graph.nodes.size() : 0;
}

namespace {

/* The graph of player p's hitbox on its layer: one already built for the
 * same hitbox and tiles is shared. (How soon someone else reaches a plant
 * is judged on the judge's own graph.) */
void bodyFor(BotTeam &t, const GameWorld *w, int32_t p)
{
    t.body_of[p] = -1;
    const int32_t i = t.player_object[p];
    if (i < 0 || w->objects[i].health <= 0 || !w->layers)
        return;
    const WorldObject &o = w->objects[i];
    if (o.layer < 0 || o.layer >= w->layer_count)
        return;
    const WorldLayer *layer = &w->layers[o.layer];
    int32_t hx = 0, hy = 0, hw = 0, hh = 0;
    tv_sprite_hitbox(o.sprite, &hx, &hy, &hw, &hh);
    for (size_t b = 0; b < t.bodies.size(); b++) {
        const Body &k = t.bodies[b];
        if (k.hx == hx && k.hy == hy && k.hw == hw && k.hh == hh && k.layer_tiles == layer->tiles &&
            k.graph.width == layer->width && k.graph.height == layer->height && k.graph.tile_w == layer->tile_w &&
            k.graph.tile_h == layer->tile_h) {
            t.body_of[p] = (int32_t)b;
            return;
        }
    }
    Body k;
    k.hx = hx, k.hy = hy, k.hw = hw, k.hh = hh;
    k.layer_tiles = layer->tiles;
    k.ok = nav_build(k.graph, *layer, hx, hy, hw, hh);
    k.plant_node.assign((size_t)w->object_count, -1);
    k.searches.assign(k.ok ? k.graph.nodes.size() : 0, NavSearch{});
    if (k.ok)
        for (int32_t j = 0; j < w->object_count; j++) {
            const WorldObject &o2 = w->objects[j];
            if (!isPlant(o2))
                continue;
            /* Plants grow at home: the standing cell their lower half is in. */
            WorldObject home = o2;
            home.x = plantData(o2).home_x;
            home.y = plantData(o2).home_y;
            const Rect r = hitbox(home);
            k.plant_node[(size_t)j] = nav_node_below(k.graph, r.x + r.w / 2, r.y + r.h - 1, 2);
        }
    t.body_of[p] = (int32_t)t.bodies.size();
    t.bodies.push_back(std::move(k));
}

/* A mind as a match begins for it: only its player, level and random state stay. */
void ready(BotTeam &t, Mind &m)
{
    const uint32_t rng = m.rng;
    const int32_t player = m.player, level = m.level;
    m = Mind{};
    m.player = player;
    m.level = level;
    m.rng = rng;
    const Body *b = bodyOf(t, player);
    m.penalty.assign(b ? b->graph.edges.size() : 0, 0);
    m.still_since = world_clock.now();
    PlayerInput &in = player_input[player];
    in.left = in.right = in.jump = in.action = 0; /* nothing held as it begins */
}

} // namespace

void bot_team_start(BotTeam *t, const GameWorld *w)
{
    if (!t || !w)
        return;
    t->world = w;
    t->frame = 0;
    t->flights.clear();
    t->flight_seen.clear();
    t->bodies.clear();
    memset(t->history, 0, sizeof t->history);
    for (int32_t p = 0; p < 4; p++) {
        t->player_object[p] = -1;
        t->body_of[p] = -1;
    }
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (o.logic == player_logic && o.player >= 0 && o.player <= 3 && t->player_object[o.player] < 0)
            t->player_object[o.player] = i;
    }
    /* Graphs only for the hitboxes among the computers: nobody to think, nothing to build. */
    for (const Mind &m : t->minds)
        bodyFor(*t, w, m.player);
    for (Mind &m : t->minds)
        ready(*t, m);
}

bool bot_team_take_over(BotTeam *t, const GameWorld *w, int32_t player, int32_t level, uint32_t seed)
{
    if (!t || !w || !bot_team_add(t, player, level, seed))
        return false;
    if (t->world != w) {
        /* Not started on this match (it had no computers as it began): start it now. */
        bot_team_start(t, w);
        return true;
    }
    bodyFor(*t, w, player);
    for (Mind &m : t->minds)
        if (m.player == player)
            ready(*t, m);
    return true;
}

void bot_team_think(BotTeam *t, const GameWorld *w)
{
    if (!t || !w || t->minds.empty())
        return;
    Seen *row = t->history[t->frame % kHistory];
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t->player_object[p];
        row[p].valid = i >= 0 && i < w->object_count && w->objects[i].health > 0;
        if (row[p].valid) {
            const WorldObject &o = w->objects[i];
            row[p].x = o.x;
            row[p].y = o.y;
            row[p].vx = o.vx;
            row[p].vy = o.vy;
        }
    }
    updateFlights(*t, w);
    for (Mind &m : t->minds)
        think(*t, m, w);
    t->frame++;
}
