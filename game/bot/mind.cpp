/*
 * mind.cpp - the computer players' minds (see bot.h).
 *
 * What a computer knows of the others comes from one place, perceive():
 * every few milliseconds the team writes down what a spectator could see
 * of the match (each player's place, speed, health, whether it is pulling
 * or carrying, and every vegetable in flight); a mind sees the entry that
 * is its reaction time old, with the other players shifted by an aim
 * error that changes every second, and a flight only once it has noticed
 * it (its level's chance, rolled once per flight). Choosing plants and
 * players, planning paths, throwing and dodging read that view and
 * nothing else of the others; of itself a mind knows where it is and what
 * it holds, and the plants it sees as they are (they do not move).
 *
 * Each frame, before the world step, a mind decides what its buttons do:
 *  - a vegetable it has seen flying at it (the flight predicted from what
 *    it saw, by the match's own movement rule): if its level dodges, it
 *    tries, on copies of itself moved by the same rule, standing, stepping
 *    either way and jumping (straight or to a side), and takes the first
 *    the predicted flight misses;
 *  - carrying a vegetable (its own favourite is eaten by the rules as soon
 *    as it is pulled): it throws when its level's throwing rule says so
 *    (a copy of the vegetable thrown and moved by the movement rule meets
 *    another player's expected hitbox while that player can be hit; or,
 *    simpler, someone stands level with it within its throwing range);
 *    otherwise it carries it towards the player it chose;
 *  - empty-handed: it goes for a ripe plant (or one about to ripen),
 *    chosen by its level: by eye, by path, or by path while racing the
 *    others to it, and pulls it once its hitbox overlaps the plant.
 * Going somewhere is a search of the navigation graph (nav.h) whenever it
 * picks a goal and at every node it was not expected at; edges are carried
 * out with the buttons a person would press: walk, line up, jump or step
 * off, hold the direction until past the edge's letting-go point, let go.
 * Steering and arrival use the frame time the world steps with, so a
 * computer on a slow machine lines up as well as on a fast one (to within
 * one frame's walk). A computer that makes no progress along its planned
 * path for a while (the path's remaining cost does not fall) is stuck: the
 * edge under way becomes dearer for the rest of the match and it wriggles
 * free. An edge that lands somewhere else is made dearer too.
 *
 * On coarse frames (a frame's walk more than twice the strip of places
 * from which its hitbox overlaps a plant's or a vegetable's) steering to
 * within a frame's walk is not enough: a walk moves a body by whole
 * frame-walks, so from where it is it can stand only on a grid of them,
 * and only a wall that stops it puts it on another (where walking into a
 * wall leaves it is found for every place when the graph is traced). A
 * mind then plans in whole frames: a plant its grid never overlaps is
 * pulled by way of the cheapest wall whose grid does; the place it throws
 * from is chosen among the grid places over every node it can reach soon
 * (on its own grid or a wall's) by throwing copies of its vegetable there
 * at the others as it expects them (seen standing; pulling, and so
 * hittable only in the step the pull ends; on their way to the ripe plant
 * they reach first), replanned every frame; it holds on to a vegetable
 * twice as long before it throws it anyway (a throw not planned so nearly
 * never hits) and does not jump to throw; and no press may carry it into
 * a pit it could not climb out of again.
 *
 * Searches from a node without penalties are kept in a memo of bounded
 * size per graph (least recently used out), so a large map costs a fixed
 * amount of memory. The graphs are traced with the frame time the world
 * steps with at match start, and traced again when the frame time the
 * world keeps stepping with differs much from it.
 *
 * Buttons change as a remote player's would: a press sets a flag once, a
 * release clears it, and jump or action are let go the frame after they
 * were pressed. Every prediction moves local copies with body_move on the
 * world's layers (read through a const world); the mind writes nothing but
 * player_input of its own player numbers.
 */
#include "bot.h"
#include "match.h"
#include "nav.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <new>
#include <unordered_map>
#include <vector>

const char *const bot_level_names[BOT_LEVEL_COUNT] = {"Easy", "Normal", "Hard"};

namespace {

/* Everything that tells the levels apart (see BotLevelTraits). */
const BotLevelTraits kTraits[BOT_LEVEL_COUNT] = {
    /* react aim notice dodge every rule range lead choice margin fav hurt jump give_up pause wander */
    {250, 30, 0, 0, 60, BOT_THROW_AIMED, 330, 1, 1, 1000, 0, 0, 0, 9000, 3000, 4200},   /* Easy */
    {250, 16, 65, 1, 33, BOT_THROW_AIMED, 700, 1, 1, 1000, 0, 200, 1, 8000, 0, 0},   /* Normal */
    {100, 3, 100, 1, 16, BOT_THROW_AIMED, 700, 1, 2, 200, 1, 200, 1, 8000, 0, 0},      /* Hard */
};

const int32_t kSampleMs = 8;        /* how often the team writes down what can be seen */
const int32_t kSamples = 256;       /* entries kept: over two seconds */
const int32_t kFlightMs = 1000;     /* how far ahead a flight or a target is predicted */
const int32_t kStuckMs = 1500;      /* no progress along the path for this long */
const int32_t kFailPenaltyMs = 4000;
const int32_t kRepickMs = 500;
const int32_t kWiggleMs = 320;
const int32_t kRetraceEveryMs = 3000; /* at most this often the graphs follow a changed frame time */
const size_t kMemoBytes = BOT_MEMO_BUDGET;

enum Button : int32_t { B_LEFT = 0, B_RIGHT = 1, B_JUMP = 2, B_ACTION = 3 };
enum Goal : int32_t { GOAL_NONE = 0, GOAL_PLANT = 1, GOAL_PLAYER = 2, GOAL_WAIT = 3, GOAL_WANDER = 4 };

struct Rect {
    int32_t x, y, w, h;
};
bool overlap(const Rect &a, const Rect &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
BodyBox boxOf(const WorldObject &o)
{
    BodyBox b{0, 0, 0, 0};
    tv_sprite_hitbox(o.sprite, &b.x, &b.y, &b.w, &b.h);
    return b;
}
Rect rectAt(const BodyBox &b, int32_t x, int32_t y) { return Rect{x / 1000 + b.x, y / 1000 + b.y, b.w, b.h}; }
Rect hitbox(const WorldObject &o) { return rectAt(boxOf(o), o.x, o.y); }

bool isPlant(const WorldObject &o) { return o.logic == plant_logic && o.priv; }
const PlantData &plantData(const WorldObject &o) { return *(const PlantData *)o.priv; }

uint32_t nextRandom(uint32_t &s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

/* The frame time the world steps with (ms), as the physics counts it. */
int32_t frameMs(void)
{
    const uint32_t dt = world_clock.frame_time ? world_clock.frame_time() : 16u;
    return dt < 1 ? 1 : dt > 1000 ? 1000 : (int32_t)dt;
}

/* True on coarse frames: when one frame's walk is more than twice the
 * strip of left edges from which a hitbox w1 wide overlaps one w2 wide.
 * Walking then steps over places to pull and throw from, and where a body
 * can stand is a grid of frame-walks, realigned only where a wall stops
 * it; below that, lining up by steering finds a place within a step or
 * two. */
bool coarseFrames(int32_t w1, int32_t w2)
{
    return PLAYER_WALK_SPEED * frameMs() / 1000 > 2 * (w1 + w2 - 1);
}

/* ------------------------------------------------------------ what can be seen */

/* A player as a spectator sees it. */
struct SeenPlayer {
    bool valid;
    int32_t x, y, vx, vy; /* the object's place (1/1000 px) and speed */
    int32_t health;
    uint32_t busy_until;  /* pulling until then: it cannot be hit */
    bool holding;
};
/* A vegetable in flight as a spectator sees it. */
struct SeenFlight {
    int32_t object;
    int32_t carrier; /* player number of the thrower, -1 unknown */
    BodyState at;
};
struct Sample {
    uint32_t time = 0;
    bool used = false;
    SeenPlayer players[4];
    std::vector<SeenFlight> flights;
};

/* A flight in a mind's view: its predicted hitboxes, now (0) and after each frame to come. */
struct Flight {
    int32_t object, carrier;
    int32_t vx;
    std::vector<Rect> path;
};

/* What a mind knows of the others this frame. */
struct View {
    uint32_t age = 0;       /* how old the sample is (ms) */
    SeenPlayer players[4];  /* the others as it sees them (aim error included); its own slot unused */
    std::vector<Flight> flights;
};

struct Want {
    bool left = false, right = false, jump = false, action = false;
    void hold(int32_t dir)
    {
        left = dir < 0;
        right = dir > 0;
    }
};

/* Searches without penalties from nodes, the least recently used dropped past a budget. */
struct Memo {
    std::list<NavSearch> items; /* most recently used first */
    std::unordered_map<int32_t, std::list<NavSearch>::iterator> index;
    size_t bytes = 0, peak = 0;
    void clear()
    {
        items.clear();
        index.clear();
        bytes = 0;
    }
};

} // namespace

struct Mind {
    int32_t player = -1;
    int32_t level = BOT_NORMAL;
    BotLevelTraits traits{};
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
    bool let_go = false;    /* past the edge's letting-go point */
    int32_t last_node = -1; /* the last node it stood on */
    std::vector<int32_t> penalty;

    int64_t best_left = INT64_MAX; /* the least path cost left seen since progress was last reset */
    uint32_t progress_at = 0;
    uint32_t holding_since = 0;
    int32_t held_object = -1;
    uint32_t next_throw_look = 0;
    int32_t spot_node = -1, spot_x = 0; /* on coarse frames: the place it throws from */
    uint32_t spot_until = 0;
    int32_t align_dir = 0, align_x = 0; /* on its way to a wall that puts it on the grid it needs */
    uint32_t pause_until = 0; /* after a throw it looks around this long */
    int32_t err_x[4] = {0, 0, 0, 0}, err_y[4] = {0, 0, 0, 0};
    uint32_t err_until = 0;
    uint32_t dodge_until = 0;
    Want dodge;
    int32_t dodge_object = -1;
    std::vector<int32_t> noticed, ignored; /* flights (object indexes) it rolled for */
    uint32_t wiggle_until = 0;
    uint32_t unpullable_until[64] = {}; /* per object: a plant it could not line up with */
    bool wiggle_jumped = false;
    int32_t wiggle_dir = 0;

    uint32_t rand(uint32_t n) { return n ? nextRandom(rng) % n : 0; }
};

/* A place where a wall stops a body walking along its floor: standing at
 * node and walking dir, the hitbox's left edge comes to rest at x, whatever
 * frame-walk grid it was on before. */
struct WallSpot {
    int32_t node, dir, x;
};

/* The navigation of one hitbox: characters whose hitboxes differ stand,
 * fit and jump differently, so each hitbox has a graph of its own. */
struct Body {
    BodyBox box{0, 0, 0, 0};
    const WorldLayer *layer = nullptr;
    NavGraph graph;
    bool ok = false;
    std::vector<int32_t> plant_node; /* per object: the node a plant is pulled from, -1 */
    std::vector<WallSpot> walls;     /* where walking into a wall stops it */
    int32_t plant_w = 0;             /* the widest plant's hitbox */
    Memo memo;
};

struct BotTeam {
    const GameWorld *world = nullptr; /* the match it was started on */
    std::vector<Mind> minds;
    std::vector<Body> bodies;
    int32_t body_of[4] = {-1, -1, -1, -1};
    int32_t player_object[4] = {-1, -1, -1, -1};
    std::vector<Sample> samples; /* a ring of kSamples */
    int32_t newest = -1;
    int32_t avg_frame_x16 = 16 * 16; /* the frame time the world keeps stepping with, 1/16 ms */
    uint32_t retraced_at = 0;
    size_t memo_peak = 0;
};

namespace {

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

/* ------------------------------------------------------------ perception */

/* Writes down what can be seen now, every kSampleMs of game time. */
void observe(BotTeam &t, const GameWorld *w)
{
    const uint32_t now = world_clock.now();
    if (t.newest >= 0 && now - t.samples[(size_t)t.newest].time < (uint32_t)kSampleMs)
        return;
    t.newest = (t.newest + 1) % kSamples;
    Sample &s = t.samples[(size_t)t.newest];
    s.time = now;
    s.used = true;
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        SeenPlayer &sp = s.players[p];
        sp.valid = i >= 0 && i < w->object_count && w->objects[i].health > 0;
        if (!sp.valid)
            continue;
        const WorldObject &o = w->objects[i];
        sp.x = o.x;
        sp.y = o.y;
        sp.vx = o.vx;
        sp.vy = o.vy;
        sp.health = o.health;
        sp.busy_until = w->slots[p].busy_until;
        sp.holding = w->slots[p].held != nullptr;
    }
    s.flights.clear();
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (!isPlant(o) || plantData(o).state != PLANT_FLYING || o.health <= 0)
            continue;
        const WorldObject *c = plantData(o).carrier;
        s.flights.push_back(SeenFlight{i, c ? c->player : -1, BodyState{o.x, o.y, o.vx, o.vy, o.gravity}});
    }
}

/* The newest sample at least ms old (the oldest kept when none is that old). */
const Sample *sampleAged(const BotTeam &t, uint32_t ms)
{
    if (t.newest < 0)
        return nullptr;
    const uint32_t now = world_clock.now();
    const Sample *best = nullptr;
    for (int32_t k = 0; k < kSamples; k++) {
        const Sample &s = t.samples[(size_t)((t.newest - k + kSamples) % kSamples)];
        if (!s.used)
            break;
        best = &s;
        if (now - s.time >= ms)
            break;
        if (k > 0 && s.time > t.samples[(size_t)((t.newest - k + 1 + kSamples) % kSamples)].time)
            break; /* older than the ring holds */
    }
    return best;
}

/* The one way a mind learns about the others: the sample its reaction time old, its aim error, its notice. */
void perceive(const BotTeam &t, Mind &m, const GameWorld *w, View &v)
{
    v.flights.clear();
    const Sample *s = sampleAged(t, (uint32_t)m.traits.reaction_ms);
    for (int32_t p = 0; p < 4; p++)
        v.players[p].valid = false;
    if (!s)
        return;
    const uint32_t now = world_clock.now();
    v.age = now - s->time;
    for (int32_t p = 0; p < 4; p++) {
        if (p == m.player)
            continue;
        v.players[p] = s->players[p];
        v.players[p].x += m.err_x[p] * 1000;
        v.players[p].y += m.err_y[p] * 1000;
    }
    /* Flights: each noticed or not once; a noticed one is predicted from
     * where it was seen, on to now and a second beyond. */
    const int32_t dt = frameMs();
    const int32_t skip = (int32_t)(v.age / (uint32_t)dt), ahead = std::max(1, kFlightMs / dt);
    for (const SeenFlight &f : s->flights) {
        if (f.carrier == m.player)
            continue;
        if (std::find(m.ignored.begin(), m.ignored.end(), f.object) != m.ignored.end())
            continue;
        if (std::find(m.noticed.begin(), m.noticed.end(), f.object) == m.noticed.end()) {
            if ((int32_t)m.rand(100) >= m.traits.notice_pct) {
                m.ignored.push_back(f.object);
                continue;
            }
            m.noticed.push_back(f.object);
        }
        const WorldObject &o = w->objects[f.object];
        const WorldLayer *layer = world_layer_of(w, &o);
        const BodyBox box = boxOf(o);
        Flight fl{f.object, f.carrier, f.at.vx, {}};
        BodyState b = f.at;
        bool landed = false;
        for (int32_t k = 0; k < skip && !landed; k++) {
            body_move(layer, box, (uint32_t)dt, b);
            landed = b.vy == 0; /* landed: it became a seed */
        }
        if (!landed)
            fl.path.push_back(rectAt(box, b.x, b.y));
        for (int32_t k = 0; k < ahead && !landed; k++) {
            body_move(layer, box, (uint32_t)dt, b);
            fl.path.push_back(rectAt(box, b.x, b.y));
            landed = b.vy == 0;
        }
        if (fl.path.size() > 1)
            v.flights.push_back(std::move(fl));
    }
    /* A flight no longer seen may be a new one next time the object flies. */
    auto gone = [&](int32_t i) {
        for (const SeenFlight &f : s->flights)
            if (f.object == i)
                return false;
        return true;
    };
    m.noticed.erase(std::remove_if(m.noticed.begin(), m.noticed.end(), gone), m.noticed.end());
    m.ignored.erase(std::remove_if(m.ignored.begin(), m.ignored.end(), gone), m.ignored.end());
}

/* ------------------------------------------------------------ graphs and searches */

Body *bodyOf(BotTeam &t, int32_t player)
{
    const int32_t b = player >= 0 && player < 4 ? t.body_of[player] : -1;
    return b >= 0 && t.bodies[(size_t)b].ok ? &t.bodies[(size_t)b] : nullptr;
}

/* The node a body at (x, y) stands on (vy 0), or -1. */
int32_t standingAt(const Body &b, int32_t x, int32_t y, int32_t vy)
{
    if (vy != 0)
        return -1;
    const Rect r = rectAt(b.box, x, y);
    return nav_node_standing(b.graph, r.x, r.w, r.y + r.h);
}

const NavSearch &searchFrom(BotTeam &t, Body &b, int32_t node)
{
    static const NavSearch kEmpty;
    if (node < 0 || (size_t)node >= b.graph.nodes.size())
        return kEmpty;
    Memo &memo = b.memo;
    auto it = memo.index.find(node);
    if (it != memo.index.end()) {
        memo.items.splice(memo.items.begin(), memo.items, it->second);
        return memo.items.front();
    }
    const size_t each = nav_search_bytes(b.graph);
    while (!memo.items.empty() && memo.bytes + each > kMemoBytes) {
        memo.index.erase(memo.items.back().source);
        memo.items.pop_back();
        memo.bytes -= each;
    }
    memo.items.emplace_front();
    nav_search(b.graph, node, memo.items.front(), nullptr);
    memo.index[node] = memo.items.begin();
    memo.bytes += each;
    memo.peak = std::max(memo.peak, memo.bytes);
    t.memo_peak = std::max(t.memo_peak, memo.bytes);
    return memo.items.front();
}

/* Traces a body's graph (again) for a frame time; plans built on the old one are dropped. */
void trace(Body &k, const GameWorld *w, int32_t frame_ms)
{
    k.memo.clear();
    k.ok = nav_build(k.graph, *k.layer, k.box.x, k.box.y, k.box.w, k.box.h, frame_ms);
    k.plant_node.assign((size_t)w->object_count, -1);
    if (!k.ok)
        return;
    k.plant_w = 0;
    for (int32_t j = 0; j < w->object_count; j++) {
        k.plant_node[(size_t)j] = nav_plant_node(k.graph, w->objects[j]);
        if (isPlant(w->objects[j]))
            k.plant_w = std::max(k.plant_w, boxOf(w->objects[j]).w);
    }
    /* Wall spots: from every place, one frame's walk either way that a
     * wall cuts short without leaving the floor. */
    k.walls.clear();
    const NavGraph &g = k.graph;
    for (int32_t n = 0; n < (int32_t)g.nodes.size(); n++)
        for (int32_t dir = -1; dir <= 1; dir += 2) {
            const NavNode &nd = g.nodes[(size_t)n];
            BodyState b{(nd.x - k.box.x) * 1000, ((nd.row + 1) * g.tile_h - k.box.h - k.box.y) * 1000,
                        dir * PLAYER_WALK_SPEED, 0, 1};
            body_move(k.layer, k.box, (uint32_t)frame_ms, b);
            const int32_t x = b.x / 1000 + k.box.x, to = standingAt(k, b.x, b.y, b.vy);
            if (to < 0 || std::abs(x - nd.x) >= PLAYER_WALK_SPEED * frame_ms / 1000)
                continue;
            bool known = false;
            for (const WallSpot &o : k.walls)
                known |= o.x == x && o.dir == dir && g.nodes[(size_t)o.node].row == g.nodes[(size_t)to].row;
            if (!known)
                k.walls.push_back(WallSpot{to, dir, x});
        }
}

/* ------------------------------------------------------------ predictions */

/* The hitboxes of player p now (0) and for the next n frames as this mind
 * expects them from what it saw: walking on (if its level leads) or standing. */
void predictPlayer(const Mind &m, const View &v, const GameWorld *w, const BotTeam &t, int32_t p, int32_t n,
                   std::vector<Rect> &out)
{
    out.clear();
    const SeenPlayer &s = v.players[p];
    const int32_t i = t.player_object[p];
    if (i < 0 || !s.valid)
        return;
    const WorldObject &o = w->objects[i];
    const WorldLayer *layer = world_layer_of(w, &o);
    const BodyBox box = boxOf(o);
    const int32_t dt = frameMs();
    BodyState b{s.x, s.y, m.traits.lead_target ? s.vx : 0, s.vy, o.gravity};
    /* what it saw is v.age old: a leading mind moves it on to now first */
    const int32_t skip = m.traits.lead_target ? (int32_t)(v.age / (uint32_t)dt) : 0;
    for (int32_t k = 0; k < skip; k++)
        body_move(layer, box, (uint32_t)dt, b);
    out.push_back(rectAt(box, b.x, b.y));
    for (int32_t k = 0; k < n; k++) {
        if (s.vy != 0 || b.vy != 0 || m.traits.lead_target)
            body_move(layer, box, (uint32_t)dt, b); /* one standing still stays put */
        out.push_back(rectAt(box, b.x, b.y));
    }
}

/* The world step tests a player's hitbox as it was before its own move
 * against a vegetable's box as it was after the vegetable's last move:
 * this step's when the vegetable comes earlier in the object order. So in
 * step s (1 = the coming one) a body that moves from step 1 on is where
 * moves(s) = s - 1 of its moves put it, and a vegetable that moves from
 * step first on is where s - first + (it comes before the body ? 1 : 0)
 * of its moves put it. */
int32_t vegetableMoves(int32_t s, int32_t first, bool veg_first) { return s - first + (veg_first ? 1 : 0); }

/* Step (1..) in which a throw of the held vegetable in direction dir meets
 * the target's expected hitboxes (target[k]: after k more frames, 0 now)
 * while the target can be hit; 0 when it does not. The throw's first step
 * runs at start (0: now); steps from trust_until on are not counted (where
 * the target is then is not known). */
int32_t throwHits(const GameWorld *w, const WorldObject &me, const WorldObject &veg, int32_t dir,
                  const std::vector<Rect> &target, int32_t target_index, uint32_t busy_until,
                  uint32_t start = 0, uint32_t trust_until = UINT32_MAX)
{
    const WorldLayer *layer = world_layer_of(w, &veg);
    const BodyBox box = boxOf(veg);
    BodyState b{veg.x, veg.y, dir > 0 ? PLANT_THROW_SPEED : -PLANT_THROW_SPEED, -1, 1}; /* as plant_throw starts a flight */
    const bool before_me = veg.index < me.index;
    if (before_me) /* it is set on top of its carrier, as it stands now, before the carrier throws it */
        plant_carried_at(&me, &veg, &b.x, &b.y);
    const int32_t first = before_me ? 2 : 1; /* the step of its first move in flight */
    const bool veg_first = veg.index < target_index;
    const uint32_t now = start ? start : world_clock.now();
    const int32_t dt = frameMs();
    int32_t moved = 0;
    bool landed = false;
    /* (On fine frames where it comes down is next to where it was.) */
    const bool coarse = target.empty() || coarseFrames(box.w, target[0].w);
    for (int32_t s = 1; s < (int32_t)target.size(); s++) {
        const int32_t want = vegetableMoves(s, first, veg_first);
        while (moved < want) {
            if (landed)
                return 0; /* it became a seed */
            body_move(layer, box, (uint32_t)dt, b);
            moved++;
            /* Landed: its next update makes it a seed; a target tested
             * before that update still meets it where it came down. */
            landed = b.vy == 0;
            if (landed && (veg_first || !coarse))
                return 0;
        }
        const uint32_t when = now + (uint32_t)((s - 1) * dt);
        if (want >= 0 && when >= busy_until && when < trust_until && overlap(rectAt(box, b.x, b.y), target[(size_t)s - 1]))
            return s;
    }
    return 0;
}

/* Would a copy of me, with this control, be clear of the flight for its whole path? */
bool clearOf(const GameWorld *w, const WorldObject &me, const Want &ctl, const Flight &f)
{
    const WorldLayer *layer = world_layer_of(w, &me);
    const BodyBox box = boxOf(me);
    BodyState b{me.x, me.y, 0, me.vy, me.gravity};
    const int32_t dt = frameMs();
    const bool veg_first = f.object < me.index;
    for (int32_t s = 1; s < (int32_t)f.path.size(); s++) {
        /* the test of step s sees me after s - 1 moves and the vegetable after s or s - 1 more */
        if (overlap(rectAt(box, b.x, b.y), f.path[(size_t)(veg_first ? s : s - 1)]))
            return false;
        b.vx = ctl.left ? -PLAYER_WALK_SPEED : ctl.right ? PLAYER_WALK_SPEED : 0;
        if (s == 1 && ctl.jump && b.vy == 0)
            b.vy = -PLAYER_JUMP_SPEED;
        body_move(layer, box, (uint32_t)dt, b);
    }
    return true;
}

/* ------------------------------------------------------------ going somewhere */

void resetProgress(Mind &m)
{
    m.best_left = INT64_MAX;
    m.progress_at = world_clock.now();
}

void dropPlan(Mind &m)
{
    m.path.clear();
    m.step = 0;
    m.edge = -1;
    m.launched = false;
    m.let_go = false;
}

/* A new goal: a new path from the next node on; an edge in the air is finished first. */
void retarget(Mind &m)
{
    m.path.clear();
    m.step = 0;
    if (!m.launched) {
        m.edge = -1;
        m.let_go = false;
    }
    m.best_left = INT64_MAX; /* measured anew towards the new goal; the time of the last progress stays */
}

void penalise(Mind &m, int32_t edge)
{
    if (edge >= 0 && (size_t)edge < m.penalty.size())
        m.penalty[(size_t)edge] += kFailPenaltyMs;
}

/* Steers the hitbox's left edge to x; true when it is there to within a frame's walk. */
bool steerTo(const Rect &r, int32_t x, Want &want)
{
    const int32_t d = x - r.x, slack = PLAYER_WALK_SPEED * frameMs() / 2000 + 1;
    if (d > slack)
        want.hold(1);
    else if (d < -slack)
        want.hold(-1);
    else
        want.hold(0);
    return d >= -slack && d <= slack;
}

/* Walking moves a body by whole frames' walks, so from r it reaches only
 * x + k * step (until a wall realigns it; on a slow machine a step is wider
 * than the window in which two hitboxes overlap). The nearest such left
 * edge at which r overlaps the plant's hitbox, or false when none does. */
bool pullX(const Rect &r, const Rect &plant, int32_t &x)
{
    const int32_t step = std::max(1, PLAYER_WALK_SPEED * frameMs() / 1000);
    const int32_t lo = plant.x - r.w + 1, hi = plant.x + plant.w - 1; /* left edges that overlap */
    int32_t best = INT32_MAX;
    for (int32_t k = -(int32_t)(4096 / step) - 1; k <= 4096 / step + 1; k++) {
        const int32_t c = r.x + k * step;
        if (c >= lo && c <= hi && std::abs(c - r.x) < std::abs(best - r.x))
            best = c;
        if (c > hi)
            break;
    }
    if (best == INT32_MAX)
        return false;
    x = best;
    return true;
}


/* The path's cost left (ms) from where the body is: the edges still ahead
 * and the way to the next node. Progress is this falling. */
int64_t pathLeft(const Body &b, const Mind &m, const Rect &r)
{
    const NavGraph &g = b.graph;
    if (m.goal_node < 0)
        return INT64_MAX;
    int32_t target = m.goal_node;
    int64_t left = 0;
    if (m.edge >= 0)
        target = g.edges[(size_t)m.edge].to;
    for (size_t k = m.step + (m.edge >= 0 ? 1 : 0); k < m.path.size(); k++)
        left += g.edges[(size_t)m.path[k]].cost_ms;
    const NavNode &n = g.nodes[(size_t)target];
    const int64_t dx = std::abs(n.x - r.x), dy = std::abs((n.row + 1) * g.tile_h - (r.y + r.h));
    return left + (dx + dy) * 1000 / PLAYER_WALK_SPEED;
}

/* Buttons that take the body along its path towards goal_node. */
void navigate(Body &b, Mind &m, const WorldObject &me, Want &want)
{
    const NavGraph &g = b.graph;
    const Rect r = hitbox(me);
    if (m.goal_node < 0)
        return;
    const int32_t here = standingAt(b, me.x, me.y, me.vy);
    if (here < 0) {
        /* In the air: hold the edge's direction until its letting-go point, then nothing. */
        if (m.edge >= 0 && m.launched) {
            const NavEdge &e = g.edges[(size_t)m.edge];
            if (e.release_x != NAV_HOLD && (e.dir > 0 ? r.x >= e.release_x : r.x <= e.release_x))
                m.let_go = true;
            if (!m.let_go)
                want.hold(e.dir);
        }
        return;
    }

    /* Standing. A frame's walk may be wider than a place: a node counts as
     * reached on its row to within half a frame's walk, and a walk as done
     * once the body is there or past it. */
    const int32_t slack = PLAYER_WALK_SPEED * frameMs() / 2000 + 1;
    const int32_t row = g.nodes[(size_t)here].row;
    auto at = [&](int32_t node) {
        const NavNode &n = g.nodes[(size_t)node];
        return here == node || (n.row == row && std::abs(r.x - n.x) <= slack);
    };
    if (m.edge >= 0) {
        const NavEdge &e = g.edges[(size_t)m.edge];
        const NavNode &to = g.nodes[(size_t)e.to];
        const bool walked = e.kind == NAV_WALK && to.row == row && (e.dir > 0 ? r.x >= to.x - slack : r.x <= to.x + slack);
        if (at(e.to) || walked) {
            m.step++;
            m.edge = -1;
            m.launched = false;
            m.let_go = false;
        } else if (e.kind == NAV_WALK && row == g.nodes[(size_t)e.from].row) {
            /* still on its way along the floor */
        } else if (!at(e.from)) {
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
    if (at(m.goal_node)) {
        dropPlan(m);
        steerTo(r, g.nodes[(size_t)m.goal_node].x, want);
        return;
    }
    if (m.path.empty() || m.step >= m.path.size() || !at(g.edges[(size_t)m.path[m.step]].from)) {
        if (m.edge >= 0 && g.edges[(size_t)m.edge].kind == NAV_WALK && m.step < m.path.size() &&
            m.path[m.step] == m.edge) {
            /* walking on between two places */
        } else {
            NavSearch s;
            nav_search(g, here, s, &m.penalty);
            nav_path(g, s, m.goal_node, m.path);
            m.step = 0;
            m.edge = -1;
            m.launched = false;
            m.let_go = false;
            if (m.path.empty())
                return;
        }
    }
    m.edge = m.path[m.step];
    const NavEdge &e = g.edges[(size_t)m.edge];
    if (e.kind == NAV_WALK) {
        /* walk on; stop over the place only where the path turns or ends */
        const bool on = m.step + 1 < m.path.size() && g.edges[(size_t)m.path[m.step + 1]].kind == NAV_WALK &&
                        g.edges[(size_t)m.path[m.step + 1]].dir == e.dir;
        if (on)
            want.hold(e.dir);
        else
            steerTo(r, g.nodes[(size_t)e.to].x, want);
        return;
    }
    /* A jump or a step off starts from the node's own place, once; a step off walks on until it falls. */
    if (m.launched) {
        if (e.kind == NAV_DROP)
            want.hold(e.dir);
        return;
    }
    if (!steerTo(r, g.nodes[(size_t)e.from].x, want))
        return;
    want.hold(e.dir);
    want.jump = e.kind == NAV_JUMP;
    m.launched = true;
}

/* ------------------------------------------------------------ choosing */

/* The node another player stands on (or above), as seen, on the chooser's graph. */
int32_t seenNode(const Body &b, const SeenPlayer &s, const WorldObject &o)
{
    if (!s.valid)
        return -1;
    const Rect r = rectAt(boxOf(o), s.x, s.y);
    if (s.vy == 0) {
        const int32_t n = nav_node_standing(b.graph, r.x, r.w, r.y + r.h);
        if (n >= 0)
            return n;
    }
    return nav_node_below(b.graph, r.x + r.w / 2, r.y + r.h - 1, b.graph.height);
}

/* On coarse frames, a plant its grid never overlaps is pulled by way of a
 * wall that puts it on a grid that does: the wall spot with the cheapest
 * way there and on to the plant's node (ms, in cost), or null. */
const WallSpot *realignFor(BotTeam &t, Body &b, int32_t here, int32_t node, const Rect &mr, const Rect &plant,
                           int64_t &cost)
{
    const WallSpot *best = nullptr;
    cost = INT64_MAX;
    if (here < 0)
        return nullptr;
    for (const WallSpot &ws : b.walls) {
        int32_t px;
        const int32_t c1 = searchFrom(t, b, here).cost[(size_t)ws.node];
        if (c1 < 0 || c1 >= cost || !nav_may_go(b.graph, here, ws.node) ||
            !pullX(Rect{ws.x, mr.y, mr.w, mr.h}, plant, px))
            continue;
        const int32_t c2 = searchFrom(t, b, ws.node).cost[(size_t)node];
        if (c2 < 0 || !nav_may_go(b.graph, ws.node, node))
            continue;
        const int64_t c = (int64_t)c1 + c2 + frameMs();
        if (c < cost) {
            cost = c;
            best = &ws;
        }
    }
    return best;
}

/* Picks the plant to go for, or a place to wait. */
void pickPlant(BotTeam &t, Body &b, Mind &m, const View &v, const GameWorld *w, const WorldObject &me, int32_t here)
{
    const BotLevelTraits &tr = m.traits;
    const uint32_t now = world_clock.now();
    const NavSearch *mine = nullptr;
    const Rect mr = hitbox(me);
    int64_t best = INT64_MAX;
    int32_t pick = -1;
    const WallSpot *pick_via = nullptr;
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
        int32_t px;
        if (now < m.unpullable_until[(size_t)std::min(i, 63)])
            continue;
        const WallSpot *via = nullptr;
        int64_t via_cost = 0;
        if (!pullX(mr, hitbox(o), px)) {
            /* its walk never overlaps that plant from here; on coarse frames a wall may mend that */
            if (!coarseFrames(b.box.w, hitbox(o).w) || !(via = realignFor(t, b, here, node, mr, hitbox(o), via_cost)))
                continue;
        }
        mine = here >= 0 ? &searchFrom(t, b, here) : nullptr; /* the others' searches may have pushed it out */
        if (!mine || mine->cost[(size_t)node] < 0 || !nav_may_go(b.graph, here, node))
            continue; /* nowhere it can get to, or a pit it would not get out of */
        int64_t score;
        if (tr.choice == 0) {
            /* by eye: the nearest as the crow flies (by way of the wall), a little at random */
            const NavNode &n = b.graph.nodes[(size_t)node];
            const int32_t fx = via ? via->x : mr.x, ff = via ? (b.graph.nodes[(size_t)via->node].row + 1) * b.graph.tile_h : mr.y + mr.h;
            const int32_t dx = n.x - fx, dy = (n.row + 1) * b.graph.tile_h - ff;
            score = (int64_t)std::abs(dx) + 2 * (int64_t)std::abs(dy);
            if (via)
                score += (int64_t)std::abs(via->x - mr.x) + 2 * (int64_t)std::abs(ff - (mr.y + mr.h));
            score += (int64_t)m.rand((uint32_t)(score / 2 + 1));
        } else {
            const int64_t cost = via ? via_cost : mine->cost[(size_t)node];
            score = std::max(cost, wait + 150);
            /* A plant someone empty-handed reaches first is not worth the run
             * (by its level's margin), unless it is hurt. */
            for (int32_t p = 0; p < 4; p++) {
                const int32_t oi = t.player_object[p];
                const SeenPlayer &s = v.players[p];
                if (p == m.player || oi < 0 || !s.valid || s.holding)
                    continue;
                const int32_t on = seenNode(b, s, w->objects[oi]);
                if (on < 0)
                    continue;
                const NavSearch &theirs = searchFrom(t, b, on);
                if (theirs.cost[(size_t)node] >= 0 && theirs.cost[(size_t)node] + tr.race_margin_ms < cost)
                    score += tr.hurt_health > 0 && me.health <= tr.hurt_health ? 1200 : 3000;
            }
        }
        if (score < best) {
            best = score;
            pick = i;
            pick_via = via;
        }
    }
    m.align_dir = 0;
    if (pick >= 0) {
        m.goal = GOAL_PLANT;
        m.goal_object = pick;
        m.goal_node = b.plant_node[(size_t)pick];
        if (pick_via) {
            /* first to the wall, then on the grid it gives to the plant */
            m.goal_node = pick_via->node;
            m.align_dir = pick_via->dir;
            m.align_x = pick_via->x;
        }
        return;
    }
    /* Nothing to pull: wait by a seed, one of the nearer ones. */
    mine = here >= 0 ? &searchFrom(t, b, here) : nullptr;
    int32_t cands[3] = {-1, -1, -1};
    int64_t costs[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    for (int32_t i = 0; i < w->object_count; i++) {
        const int32_t node = b.plant_node[(size_t)i];
        if (!isPlant(w->objects[i]) || node < 0 || plantData(w->objects[i]).state == PLANT_CARRIED)
            continue;
        int64_t c = mine && mine->cost[(size_t)node] >= 0 ? mine->cost[(size_t)node] : (mine ? -1 : 0);
        if (c < 0 || (mine && !nav_may_go(b.graph, here, node)))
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
void pickPlayer(BotTeam &t, Body &b, Mind &m, const View &v, const GameWorld *w, int32_t here, int32_t kind)
{
    const BotLevelTraits &tr = m.traits;
    const NavSearch *mine = here >= 0 ? &searchFrom(t, b, here) : nullptr;
    int64_t best = INT64_MAX;
    int32_t pick = -1, alive[4], n = 0, node_of[4] = {-1, -1, -1, -1};
    /* Those in its own area (or where it may go) first; a pit only when everyone left is down one. */
    bool any_open = false;
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        if (p == m.player || i < 0 || !v.players[p].valid)
            continue;
        node_of[p] = seenNode(b, v.players[p], w->objects[i]);
        any_open |= node_of[p] >= 0 && nav_may_go(b.graph, here, node_of[p]);
    }
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        if (p == m.player || i < 0 || !v.players[p].valid)
            continue;
        const int32_t node = node_of[p];
        if (any_open && (node < 0 || !nav_may_go(b.graph, here, node)))
            continue;
        alive[n++] = p;
        if (!mine || node < 0 || mine->cost[(size_t)node] < 0)
            continue;
        int64_t score = mine->cost[(size_t)node];
        if (tr.favourite_first) {
            if (kind == p)
                score -= 600; /* its own favourite hurts it most */
            if (v.players[p].health <= 140)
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
                          v.players[m.goal_object].valid;
        pick = keep ? m.goal_object : alive[m.rand((uint32_t)n)];
    }
    if (pick < 0 && n > 0)
        pick = alive[0];
    m.goal = pick >= 0 ? GOAL_PLAYER : GOAL_NONE;
    m.goal_object = pick;
    m.goal_node = pick >= 0 ? node_of[pick] : -1;
    if (m.goal_node >= 0 && here >= 0 && !nav_may_go(b.graph, here, m.goal_node) && any_open) {
        /* down in a pit it would not get out of: the nearest place of its own area, to throw from */
        const NavNode &to = b.graph.nodes[(size_t)m.goal_node];
        int64_t near = INT64_MAX;
        int32_t best_node = -1;
        for (int32_t k = 0; k < (int32_t)b.graph.nodes.size(); k++) {
            const NavNode &c = b.graph.nodes[(size_t)k];
            if (b.graph.area[(size_t)k] != b.graph.area[(size_t)here])
                continue;
            const int64_t d = std::abs(c.x - to.x) + 2 * (int64_t)std::abs(c.row - to.row) * b.graph.tile_h;
            if (d < near) {
                near = d;
                best_node = k;
            }
        }
        m.goal_node = best_node;
    }
}

/* ------------------------------------------------------------ one mind, one frame */

bool tryDodge(Mind &m, const View &v, const GameWorld *w, const WorldObject &me, Want &want)
{
    const uint32_t now = world_clock.now();
    if (now < m.dodge_until) {
        for (const Flight &f : v.flights)
            if (f.object == m.dodge_object) {
                want = m.dodge;
                return true;
            }
    }
    m.dodge_until = 0;
    if (!m.traits.dodge)
        return false;
    for (const Flight &f : v.flights) {
        /* Carrying on as it is: does it get hit? */
        Want as_is;
        as_is.left = m.held[B_LEFT] != 0;
        as_is.right = m.held[B_RIGHT] != 0;
        if (clearOf(w, me, as_is, f))
            continue;
        const bool standing = me.vy == 0;
        Want opts[6];
        int32_t n = 0;
        const int32_t away = f.vx > 0 ? 1 : -1;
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
                m.dodge_until = now + (uint32_t)((f.path.size() - 1) * (size_t)frameMs());
                m.dodge_object = f.object;
                want = opts[k];
                return true;
            }
    }
    return false;
}

/* Its level's throwing rule; true (and the buttons) when it throws now. */
bool tryThrow(BotTeam &t, Mind &m, const View &v, const GameWorld *w, const WorldObject &me, const WorldObject &veg,
              Want &want)
{
    const Rect mr = hitbox(me);
    std::vector<Rect> target;
    const int32_t kind = plant_kind(&veg);
    const bool coarse = coarseFrames(mr.w, boxOf(veg).w);
    int32_t best = 0, best_dir = 0;
    const int32_t frames = std::max(1, kFlightMs / frameMs());
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        const SeenPlayer &s = v.players[p];
        if (p == m.player || i < 0 || !s.valid)
            continue;
        const Rect o = rectAt(boxOf(w->objects[i]), s.x, s.y);
        const int32_t dx = (o.x + o.w / 2) - (mr.x + mr.w / 2);
        if (std::abs(dx) > m.traits.throw_range_px)
            continue;
        if (m.traits.throw_rule == BOT_THROW_LEVEL) {
            /* someone level with it (the bodies' feet within a quarter of its height) */
            if (std::abs((o.y + o.h) - (mr.y + mr.h)) <= mr.h / 4 && world_clock.now() >= s.busy_until) {
                best_dir = dx > 0 ? 1 : -1;
                best = 1;
                break;
            }
            continue;
        }
        /* Out of reach: above the vegetable (it only falls). */
        if (o.y + o.h < mr.y - 40)
            continue;
        predictPlayer(m, v, w, t, p, frames, target);
        /* On coarse frames one pulling stands still until its pull is over
         * and is hit only in the step it ends; after that it walks off. */
        const uint32_t trust = coarse && s.busy_until > world_clock.now() ? s.busy_until + (uint32_t)frameMs() : UINT32_MAX;
        for (int32_t dir = -1; dir <= 1; dir += 2) {
            const int32_t k = throwHits(w, me, veg, dir, target, i, s.busy_until, 0, trust);
            if (k > 0 && (best == 0 || k < best || (kind == p && m.traits.favourite_first))) {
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

/* On a slow machine a walk moves a body by a wide step and a vegetable
 * flies far between two frames, so throws hit only from a few spacings
 * that walking rarely happens upon. Looks along its floor, a frame's walk
 * at a time, for the nearest place from which its level's throw at the
 * chosen player would hit (as the target is expected to be by the time
 * it gets there); the hitbox's left edge there, or false. */
bool throwSpot(BotTeam &t, Body &b, Mind &m, const View &v, const GameWorld *w, const WorldObject &me,
               const WorldObject &veg, int32_t &spot)
{
    const int32_t p = m.goal_object;
    if (m.goal != GOAL_PLAYER || p < 0 || p > 3 || t.player_object[p] < 0 || !v.players[p].valid ||
        m.traits.throw_rule != BOT_THROW_AIMED)
        return false;
    const int32_t dt = frameMs(), step = PLAYER_WALK_SPEED * dt / 1000;
    const int32_t frames = std::max(1, kFlightMs / dt), reach = 8;
    std::vector<Rect> target, later;
    predictPlayer(m, v, w, t, p, frames + reach, target);
    if (target.empty())
        return false;
    const Rect mr = hitbox(me);
    for (int32_t k = 1; k <= reach; k++)
        for (int32_t side = -1; side <= 1; side += 2) {
            const int32_t dx = side * k * step;
            WorldObject at = me, carried = veg;
            at.x += dx * 1000;
            carried.x += dx * 1000;
            if (standingAt(b, at.x, at.y, 0) < 0)
                continue; /* no floor there */
            later.assign(target.begin() + k, target.end());
            for (int32_t dir = -1; dir <= 1; dir += 2)
                if (throwHits(w, at, carried, dir, later, t.player_object[p], v.players[p].busy_until) > 0) {
                    spot = mr.x + dx;
                    return true;
                }
        }
    return false;
}

/* A copy of me standing at node n with the hitbox's left edge at x; here
 * is the node me stands on (-1: none), whose row keeps me's own y. */
WorldObject standingCopy(const Body &b, const WorldObject &me, int32_t here, int32_t n, int32_t x)
{
    const NavGraph &g = b.graph;
    const Rect mr = hitbox(me);
    WorldObject at = me;
    at.x = me.x + (x - mr.x) * 1000;
    if (here < 0 || g.nodes[(size_t)n].row != g.nodes[(size_t)here].row)
        at.y = ((g.nodes[(size_t)n].row + 1) * g.tile_h - b.box.h - b.box.y) * 1000;
    at.vx = 0;
    at.vy = 0;
    return at;
}

/* On coarse frames: the place to throw from, planned in whole frames. A
 * body keeps its alignment on the frame-walk grid wherever it goes along
 * the graph, and walking into a wall puts it on the wall's grid; so the
 * places it can stand on are, row by row, its own left edge plus whole
 * frame-walks, or a wall spot's. For every such place on a node it can get
 * to, the held vegetable is thrown there (a copy, moved by the match's
 * physics, either way) at every opponent seen standing still (as it is
 * expected to stand when the thrower gets there); the cheapest place from
 * which a throw meets one is kept, with the wall spot to go by (null: its
 * own grid). False when there is none. */
struct ThrowPlan {
    int32_t node = -1, x = 0, target = -1;
    const WallSpot *via = nullptr;
};
bool throwPlan(BotTeam &t, Body &b, Mind &m, const View &v, const GameWorld *w, const WorldObject &me,
               const WorldObject &veg, int32_t here, ThrowPlan &plan)
{
    if (m.traits.throw_rule != BOT_THROW_AIMED || here < 0)
        return false;
    const NavGraph &g = b.graph;
    const int32_t dt = frameMs(), step = PLAYER_WALK_SPEED * dt / 1000;
    const int32_t flight = std::max(1, kFlightMs / dt), most = 8000;
    const uint32_t now = world_clock.now();
    const Rect mr = hitbox(me);
    /* The grids it can be on: its own, and each wall spot's it can get to soon. */
    struct Grid {
        int32_t base, extra;
        const WallSpot *via;
        std::vector<int32_t> cost;
    };
    std::vector<Grid> grids;
    grids.push_back(Grid{mr.x, 0, nullptr, searchFrom(t, b, here).cost});
    for (const WallSpot &ws : b.walls) {
        const int32_t c1 = grids[0].cost[(size_t)ws.node];
        if (c1 < 0 || c1 > most / 2 || !nav_may_go(g, here, ws.node) || ws.x % step == mr.x % step)
            continue;
        grids.push_back(Grid{ws.x, c1 + dt, &ws, searchFrom(t, b, ws.node).cost});
    }
    /* Where the others are expected: one seen standing stays (one pulling
     * until its pull ends); one empty-handed and on its way is expected at
     * the ripe plant it reaches first, where its own grid lets it pull
     * (waiting there for it is worth less than a target in sight). */
    struct Expect {
        int32_t player, object;
        uint32_t busy_until;
        int64_t bonus;
        std::vector<Rect> track;
    };
    std::vector<Expect> expects;
    const int32_t horizon = most / dt + 2 + flight;
    for (int32_t p = 0; p < 4; p++) {
        const int32_t i = t.player_object[p];
        const SeenPlayer &s = v.players[p];
        if (p == m.player || i < 0 || !s.valid)
            continue;
        if (s.vx == 0 && s.vy == 0) {
            const bool busy = s.busy_until > now;
            expects.push_back(Expect{p, i, busy ? s.busy_until : 0, busy ? 2000 : 0, {}});
            predictPlayer(m, v, w, t, p, horizon, expects.back().track);
            continue;
        }
        if (s.holding || m.traits.choice == 0)
            continue;
        const Rect o = rectAt(boxOf(w->objects[i]), s.x, s.y);
        const int32_t on = seenNode(b, s, w->objects[i]);
        if (on < 0)
            continue;
        int32_t first = -1, first_cost = INT32_MAX;
        for (int32_t j = 0; j < w->object_count; j++) {
            const int32_t pn = b.plant_node[(size_t)j];
            if (!isPlant(w->objects[j]) || pn < 0 || plantData(w->objects[j]).state != PLANT_RIPE)
                continue;
            const int32_t c = searchFrom(t, b, on).cost[(size_t)pn];
            if (c >= 0 && c < first_cost) {
                first_cost = c;
                first = j;
            }
        }
        int32_t px;
        if (first < 0 || !pullX(o, hitbox(w->objects[first]), px))
            continue;
        const int32_t feet = (g.nodes[(size_t)b.plant_node[(size_t)first]].row + 1) * g.tile_h;
        expects.push_back(Expect{p, i, 0, 0, std::vector<Rect>((size_t)horizon + 1, Rect{px, feet - o.h, o.w, o.h})});
    }
    int64_t best = INT64_MAX;
    std::vector<Rect> later;
    for (const Expect &e : expects) {
        const Rect &o = e.track[0];
        for (const Grid &gr : grids)
            for (int32_t n = 0; n < (int32_t)g.nodes.size(); n++) {
                const int32_t c = gr.cost[(size_t)n];
                const int64_t cost = (int64_t)c + gr.extra;
                const NavNode &nd = g.nodes[(size_t)n];
                if (c < 0 || cost - e.bonus >= best || cost > most || !nav_may_go(g, here, n))
                    continue;
                const int32_t feet = (nd.row + 1) * g.tile_h;
                if (feet - mr.h > o.y + o.h || std::abs(nd.x - o.x) > m.traits.throw_range_px)
                    continue; /* below the target (a vegetable only falls), or out of range */
                /* the place on the grid over this node */
                const int32_t x = gr.base + (int32_t)std::lround((double)(nd.x - gr.base) / step) * step;
                if (nav_node_standing(g, x, mr.w, feet) != n)
                    continue;
                const WorldObject at = standingCopy(b, me, here, n, x);
                WorldObject carried = veg;
                plant_carried_at(&at, &veg, &carried.x, &carried.y);
                const int32_t frames = (int32_t)(cost / dt) + 1;
                if (e.track.size() <= (size_t)frames + 1)
                    continue;
                later.assign(e.track.begin() + frames, e.track.begin() + std::min(e.track.size(), (size_t)(frames + flight + 1)));
                const uint32_t start = now + (uint32_t)(frames * dt);
                const uint32_t trust = e.busy_until ? e.busy_until + (uint32_t)dt : UINT32_MAX;
                for (int32_t dir = -1; dir <= 1; dir += 2)
                    if (throwHits(w, at, carried, dir, later, e.object, e.busy_until, start, trust) > 0 &&
                        cost - e.bonus < best) {
                        best = cost - e.bonus;
                        plan = ThrowPlan{n, x, e.player, gr.via};
                    }
            }
    }
    return best != INT64_MAX;
}

/* On its way to a wall spot (align_dir set): once on its row and near,
 * it walks into the wall; stopped there, on its new grid, it goes on to
 * next. */
void realign(const Body &b, Mind &m, int32_t here, const Rect &mr, int32_t next, Want &want)
{
    if (m.align_dir == 0 || here < 0)
        return;
    if (mr.x == m.align_x) {
        m.align_dir = 0;
        m.goal_node = next;
        retarget(m);
    } else if (b.graph.nodes[(size_t)here].row == b.graph.nodes[(size_t)m.goal_node].row &&
               std::abs(mr.x - m.align_x) <= PLAYER_WALK_SPEED * frameMs() / 1000) {
        want.hold(m.align_dir);
    }
}

/* Not getting anywhere along its path for a while: the edge under way is
 * made dearer and it wriggles free (a few steps one way, with a jump). */
bool checkStuck(Body &b, Mind &m, const WorldObject &me, const Rect &r)
{
    const uint32_t now = world_clock.now();
    if (m.goal_node < 0 || standingAt(b, me.x, me.y, me.vy) == m.goal_node) {
        resetProgress(m);
        return false;
    }
    const int64_t left = pathLeft(b, m, r);
    if (left < m.best_left) {
        if (m.best_left != INT64_MAX && left < m.best_left - 4)
            m.progress_at = now;
        m.best_left = left;
    }
    const uint32_t limit = (uint32_t)std::max(kStuckMs, 4 * frameMs());
    if (now - m.progress_at <= limit)
        return false;
    penalise(m, m.edge);
    dropPlan(m);
    m.wiggle_until = now + (uint32_t)std::max(kWiggleMs, 3 * frameMs());
    m.wiggle_jumped = false;
    m.wiggle_dir = m.rand(2) ? 1 : -1;
    resetProgress(m);
    return true;
}

/* Where a copy of me comes to stand when this frame's buttons are pressed
 * and then let go: the node it lands on, or -1 (none, or still in the air
 * after a few seconds). */
int32_t landingOf(const Body &b, const Mind &m, const GameWorld *w, const WorldObject &me, const Want &want)
{
    const WorldLayer *layer = world_layer_of(w, &me);
    const int32_t dt = frameMs();
    BodyState s{me.x, me.y, want.left ? -PLAYER_WALK_SPEED : want.right ? PLAYER_WALK_SPEED : 0, me.vy, me.gravity};
    if (want.jump && !m.held[B_JUMP] && s.vy == 0)
        s.vy = -PLAYER_JUMP_SPEED;
    body_move(layer, b.box, (uint32_t)dt, s);
    s.vx = 0;
    for (int32_t k = 0; k < 4000 / dt + 2 && standingAt(b, s.x, s.y, s.vy) < 0; k++)
        body_move(layer, b.box, (uint32_t)dt, s);
    return standingAt(b, s.x, s.y, s.vy);
}

/* Sets the buttons, but never so that it drops or jumps into a pit it
 * could not leave again (where a slow frame makes jumps too low to climb
 * out): a walk or a jump sideways that would end there is made a stand
 * (or a straight jump) instead. Only on coarse frames, where a single
 * frame's press carries a body a long way. */
void act(BotTeam &t, Mind &m, const GameWorld *w, Want want)
{
    const Body *b = bodyOf(t, m.player);
    const int32_t oi = t.player_object[m.player];
    if (b && oi >= 0 && b->graph.area_size.size() > 1 && coarseFrames(b->box.w, b->plant_w) &&
        (want.left || want.right || want.jump)) {
        const WorldObject &me = w->objects[oi];
        const int32_t here = standingAt(*b, me.x, me.y, me.vy), from = here >= 0 ? here : m.last_node;
        auto trapped = [&](const Want &c) {
            const int32_t to = landingOf(*b, m, w, me, c);
            return from >= 0 && to >= 0 && !nav_may_go(b->graph, from, to);
        };
        if (trapped(want)) {
            want.hold(0);
            if (trapped(want))
                want = Want{};
        }
    }
    apply(m, want);
}

void think(BotTeam &t, Mind &m, const GameWorld *w)
{
    Want want;
    const int32_t oi = t.player_object[m.player];
    if (oi < 0 || w->objects[oi].health <= 0) {
        act(t, m, w, want);
        return;
    }
    const WorldObject &me = w->objects[oi];
    const PlayerSlot &slot = w->slots[m.player];
    const uint32_t now = world_clock.now();
    if (now < slot.busy_until) {
        act(t, m, w, want); /* pulling: the buttons do nothing now */
        resetProgress(m);
        return;
    }
    if (now >= m.err_until) {
        const int32_t e = m.traits.aim_error_px;
        for (int32_t p = 0; p < 4; p++) {
            m.err_x[p] = e ? (int32_t)m.rand((uint32_t)(2 * e + 1)) - e : 0;
            m.err_y[p] = e ? ((int32_t)m.rand((uint32_t)(2 * e + 1)) - e) / 2 : 0;
        }
        m.err_until = now + 1000;
    }
    View v;
    perceive(t, m, w, v);

    Body *body = bodyOf(t, m.player);
    if (!body) {
        act(t, m, w, want); /* nowhere it knows how to go */
        return;
    }
    Body &b = *body;
    const Rect mr = hitbox(me);
    const int32_t here = standingAt(b, me.x, me.y, me.vy);

    if (tryDodge(m, v, w, me, want)) {
        resetProgress(m);
        act(t, m, w, want);
        return;
    }
    if (now < m.wiggle_until) {
        want.hold(m.wiggle_dir);
        want.jump = !m.wiggle_jumped;
        m.wiggle_jumped = true;
        act(t, m, w, want);
        return;
    }
    checkStuck(b, m, me, mr);

    const WorldObject *veg = slot.held;
    if (veg && plant_kind(veg) == m.player)
        veg = nullptr; /* the rules eat it before anything else */
    if (veg) {
        if (m.held_object != veg->index) {
            m.held_object = veg->index;
            m.holding_since = now;
            m.next_pick = 0;
        }
        if (now >= m.next_throw_look) {
            m.next_throw_look = now + (uint32_t)m.traits.throw_every_ms;
            if (tryThrow(t, m, v, w, me, *veg, want)) {
                m.pause_until = now + (uint32_t)(m.traits.pause_ms + m.traits.wander_ms);
                act(t, m, w, want);
                return;
            }
        }
        int32_t spot;
        const bool coarse = coarseFrames(b.box.w, boxOf(*veg).w);
        if (coarse) {
            if (here >= 0 && now >= m.spot_until) {
                ThrowPlan plan;
                m.spot_until = now + (uint32_t)frameMs(); /* a pull seen ending is a matter of a frame or two */
                const bool found = throwPlan(t, b, m, v, w, me, *veg, here, plan);
                m.spot_node = found ? plan.node : -1;
                m.spot_x = plan.x;
                m.align_dir = plan.via ? plan.via->dir : 0;
                m.align_x = plan.via ? plan.via->x : 0;
                const int32_t goal = plan.via ? plan.via->node : plan.node;
                if (found && (m.goal != GOAL_PLAYER || m.goal_node != goal)) {
                    m.goal = GOAL_PLAYER;
                    m.goal_object = plan.target;
                    m.goal_node = goal;
                    m.next_pick = now + (uint32_t)kRepickMs;
                    retarget(m);
                }
            }
            if (m.spot_node >= 0) {
                navigate(b, m, me, want);
                if (m.align_dir != 0)
                    realign(b, m, here, mr, m.spot_node, want);
                else if (here == m.spot_node)
                    steerTo(mr, m.spot_x, want);
                act(t, m, w, want);
                return;
            }
        } else if (frameMs() >= 40 && here >= 0 && throwSpot(t, b, m, v, w, me, *veg, spot)) {
            steerTo(mr, spot, want);
            act(t, m, w, want);
            return;
        }
        /* Hurt, or carrying for long: throw it anyway and pull another. On
         * coarse frames such a throw nearly never hits, and the plan above
         * finds a throw that does sooner or later: it holds on twice as
         * long, hurt or not. */
        const uint32_t carried = now - m.holding_since;
        const bool hurt = m.traits.hurt_health > 0 && me.health <= m.traits.hurt_health;
        if ((!coarse && hurt && carried > 2500) || carried > (uint32_t)m.traits.give_up_ms * (coarse ? 2u : 1u)) {
            const int32_t gp = m.goal == GOAL_PLAYER ? m.goal_object : -1;
            want.hold(gp >= 0 && v.players[gp].valid && v.players[gp].x < me.x ? -1 : 1);
            want.action = true;
            m.pause_until = now + (uint32_t)(m.traits.pause_ms + m.traits.wander_ms);
            act(t, m, w, want);
            return;
        }
        if (now >= m.next_pick || m.goal != GOAL_PLAYER) {
            const int32_t old = m.goal_node;
            pickPlayer(t, b, m, v, w, here >= 0 ? here : m.last_node, plant_kind(veg));
            m.next_pick = now + (uint32_t)kRepickMs;
            if (m.goal_node != old)
                retarget(m);
        }
        navigate(b, m, me, want);
        /* An opponent above and near: jump for a throw from higher up. (Not
         * on coarse frames: a jump rises little there, and the thrower in
         * the air cannot take up a planned place to throw from.) */
        if (m.traits.jump_to_throw && !coarse && m.goal == GOAL_PLAYER && here >= 0 && m.goal_object >= 0 &&
            v.players[m.goal_object].valid) {
            const SeenPlayer &s = v.players[m.goal_object];
            const Rect orr = rectAt(boxOf(w->objects[t.player_object[m.goal_object]]), s.x, s.y);
            if (orr.y + orr.h < mr.y + mr.h - 16 && std::abs(orr.x - mr.x) < 320 && !m.launched)
                want.jump = true;
        }
        act(t, m, w, want);
        return;
    }
    m.held_object = -1;
    if (now + (uint32_t)m.traits.wander_ms < m.pause_until) {
        act(t, m, w, want); /* looking where the throw went */
        resetProgress(m);
        return;
    }
    if (now < m.pause_until) {
        /* then dawdling: wandering from place to place, not going for plants */
        if (m.goal != GOAL_WANDER || (here >= 0 && here == m.goal_node) || m.goal_node < 0) {
            const int32_t from = here >= 0 ? here : m.last_node;
            const int32_t n = (int32_t)b.graph.nodes.size();
            const NavSearch *mine = from >= 0 ? &searchFrom(t, b, from) : nullptr;
            m.goal = GOAL_WANDER;
            m.goal_node = -1;
            for (int32_t k = 0; k < 16 && mine && n > 0; k++) {
                const int32_t c = (int32_t)m.rand((uint32_t)n);
                if (c != from && mine->cost[(size_t)c] >= 0 && nav_may_go(b.graph, from, c)) {
                    m.goal_node = c;
                    break;
                }
            }
            retarget(m);
        }
        navigate(b, m, me, want);
        act(t, m, w, want);
        return;
    }
    if (m.goal == GOAL_WANDER)
        m.goal = GOAL_NONE;

    /* Empty-handed: a ripe plant under it is pulled at once. */
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (isPlant(o) && plantData(o).state == PLANT_RIPE && overlap(mr, hitbox(o))) {
            want.action = true;
            act(t, m, w, want);
            return;
        }
    }
    bool stale = m.goal == GOAL_NONE || m.goal == GOAL_PLAYER || m.goal == GOAL_WANDER || now >= m.next_pick;
    if (m.goal == GOAL_PLANT && m.goal_object >= 0) {
        const int32_t st = plantData(w->objects[m.goal_object]).state;
        if (st != PLANT_RIPE && st != PLANT_GROWING)
            stale = true;
    }
    if (stale) {
        const int32_t old = m.goal_node;
        pickPlant(t, b, m, v, w, me, here >= 0 ? here : m.last_node);
        m.next_pick = now + (uint32_t)std::max(kRepickMs, m.traits.reaction_ms * 2);
        if (m.goal_node != old)
            retarget(m);
    }
    navigate(b, m, me, want);
    if (m.goal == GOAL_PLANT && m.align_dir != 0)
        realign(b, m, here, mr, b.plant_node[(size_t)m.goal_object], want); /* by way of a wall */
    else if (m.goal == GOAL_PLANT && here >= 0 && here == m.goal_node) {
        /* there: line up with the plant itself, to within what a frame's walk allows */
        int32_t px;
        if (pullX(mr, hitbox(w->objects[m.goal_object]), px)) {
            steerTo(mr, px, want);
        } else {
            m.unpullable_until[(size_t)std::min(m.goal_object, 63)] = now + 5000;
            m.next_pick = now;
        }
    }
    act(t, m, w, want);
}

/* The graph of player p's hitbox on its layer: one already made for the
 * same hitbox and tiles is shared. (How soon someone else reaches a plant
 * is judged on the judge's own graph.) */
void bodyFor(BotTeam &t, const GameWorld *w, int32_t p)
{
    t.body_of[p] = -1;
    const int32_t i = t.player_object[p];
    if (i < 0 || w->objects[i].health <= 0 || !w->layers)
        return;
    const WorldObject &o = w->objects[i];
    const WorldLayer *layer = world_layer_of(w, &o);
    if (!layer)
        return;
    const BodyBox box = boxOf(o);
    for (size_t b = 0; b < t.bodies.size(); b++) {
        const Body &k = t.bodies[b];
        if (k.box.x == box.x && k.box.y == box.y && k.box.w == box.w && k.box.h == box.h && k.layer == layer) {
            t.body_of[p] = (int32_t)b;
            return;
        }
    }
    t.bodies.emplace_back();
    Body &k = t.bodies.back();
    k.box = box;
    k.layer = layer;
    trace(k, w, t.avg_frame_x16 / 16);
    t.body_of[p] = (int32_t)t.bodies.size() - 1;
}

/* A mind as a match begins for it: only its player, level, traits and random state stay. */
void ready(BotTeam &t, Mind &m)
{
    const uint32_t rng = m.rng;
    const int32_t player = m.player, level = m.level;
    const BotLevelTraits traits = m.traits;
    m = Mind{};
    m.player = player;
    m.level = level;
    m.traits = traits;
    m.rng = rng;
    const Body *b = bodyOf(t, player);
    m.penalty.assign(b ? b->graph.edges.size() : 0, 0);
    resetProgress(m);
    PlayerInput &in = player_input[player];
    in.left = in.right = in.jump = in.action = 0; /* nothing held as it begins */
}

/* The world has kept stepping with a frame time far from the one the graphs were traced with: trace them again. */
void followFrameTime(BotTeam &t, const GameWorld *w)
{
    const int32_t dt = frameMs();
    t.avg_frame_x16 += (dt * 16 - t.avg_frame_x16) / 8;
    const uint32_t now = world_clock.now();
    if (t.bodies.empty() || now - t.retraced_at < (uint32_t)kRetraceEveryMs)
        return;
    const int32_t avg = t.avg_frame_x16 / 16, traced = t.bodies[0].graph.frame_ms;
    if (std::abs(avg - traced) * 4 < std::max(traced, avg) || std::abs(avg - traced) < 4)
        return;
    t.retraced_at = now;
    for (Body &k : t.bodies)
        trace(k, w, avg);
    for (Mind &m : t.minds) {
        const Body *b = bodyOf(t, m.player);
        m.penalty.assign(b ? b->graph.edges.size() : 0, 0);
        dropPlan(m);
        resetProgress(m);
    }
}

} // namespace

const BotLevelTraits &bot_level_traits(int32_t level)
{
    return kTraits[level < 0 ? 0 : level >= BOT_LEVEL_COUNT ? BOT_LEVEL_COUNT - 1 : level];
}

BotTeam *bot_team_new(void) { return new (std::nothrow) BotTeam(); }

void bot_team_free(BotTeam *t) { delete t; }

bool bot_team_add_traits(BotTeam *t, int32_t player, const BotLevelTraits &traits, int32_t level, uint32_t seed)
{
    if (!t || player < 0 || player > 3)
        return false;
    for (const Mind &m : t->minds)
        if (m.player == player)
            return false;
    Mind m;
    m.player = player;
    m.level = level < 0 ? 0 : level >= BOT_LEVEL_COUNT ? BOT_LEVEL_COUNT - 1 : level;
    m.traits = traits;
    m.rng = seed ? seed : 0x9e3779b9u;
    t->minds.push_back(m);
    return true;
}

bool bot_team_add(BotTeam *t, int32_t player, int32_t level, uint32_t seed)
{
    return bot_team_add_traits(t, player, bot_level_traits(level), level, seed);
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

size_t bot_team_memo_bytes(const BotTeam *t, size_t *peak)
{
    size_t now = 0;
    if (t)
        for (const Body &b : t->bodies)
            now = std::max(now, b.memo.bytes);
    if (peak)
        *peak = t ? t->memo_peak : 0;
    return now;
}

void bot_team_start(BotTeam *t, const GameWorld *w)
{
    if (!t || !w)
        return;
    t->world = w;
    t->samples.assign((size_t)kSamples, Sample{});
    t->newest = -1;
    t->bodies.clear();
    t->avg_frame_x16 = frameMs() * 16;
    t->retraced_at = world_clock.now();
    t->memo_peak = 0;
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
    if (t->world != w)
        bot_team_start(t, w);
    followFrameTime(*t, w);
    observe(*t, w);
    for (Mind &m : t->minds)
        think(*t, m, w);
}
