// Benchmark: a collision box set under game-like use - every frame a tenth
// of the boxes move a few pixels and as many player-sized queries are made -
// against a brute-force reference that keeps the boxes in a plain array
// indexed by key and tests every box for every query. Both replay the same
// frames in alternating rounds in one run; the figure per size is the ratio
// of the medians (brute force / box set, above 1 means the set is faster).
// The main figure is 10,000 boxes with 1,000 moving and 1,000 queries per
// frame; the smaller sizes show from where on the set is ahead.
#include "torvid.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Box {
    int32_t x, y, w, h;
};
struct Move {
    int32_t key, x, y;
};
struct Query {
    int32_t x, y, w, h;
};
struct Frame {
    std::vector<Move> moves;
    std::vector<Query> queries;
};

const int kRounds = 7;
const int kMaxHits = 16;
volatile int32_t sink; // keeps the reference's results alive

// Boxes of 8-40 pixels spread over a square world with about one box per
// 100 x 100 pixels; each frame moves n/10 of them by up to 8 pixels and asks
// n/10 queries of 32 x 48 pixels.
void makeScene(int n, std::vector<Box> &boxes, std::vector<Frame> &frames)
{
    std::mt19937 rng((uint32_t)n);
    int32_t world = 100;
    while ((int64_t)world * world < (int64_t)n * 10000)
        world += 100;
    auto r = [&](int32_t k) { return (int32_t)(rng() % (uint32_t)k); };
    boxes.clear();
    for (int i = 0; i < n; i++)
        boxes.push_back(Box{r(world), r(world), 8 + r(33), 8 + r(33)});
    std::vector<Box> now = boxes;
    // Small sets replay more frames so that every round takes a measurable time.
    frames.assign((size_t)(20 * std::max(1, 2000 / n)), Frame{});
    int per = std::max(1, n / 10);
    for (Frame &f : frames) {
        for (int k = 0; k < per; k++) {
            int32_t key = r(n);
            Box &b = now[(size_t)key];
            b.x = std::clamp(b.x + r(17) - 8, 0, world);
            b.y = std::clamp(b.y + r(17) - 8, 0, world);
            f.moves.push_back(Move{key, b.x, b.y});
        }
        for (int k = 0; k < per; k++)
            f.queries.push_back(Query{r(world), r(world), 32, 48});
    }
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double runSet(const std::vector<Box> &boxes, const std::vector<Frame> &frames, long &hits)
{
    BBoxSet *s = tv_bbox_new((uint32_t)boxes.size());
    tv_bbox_set_indexkey(s);
    for (const Box &b : boxes)
        tv_bbox_add(s, b.x, b.y, b.w, b.h);
    int32_t out[kMaxHits];
    tv_bbox_test(s, 0, 0, 1, 1, out, kMaxHits); // the first ordering is set-up, not a frame
    hits = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const Frame &f : frames) {
        for (const Move &m : f.moves)
            tv_bbox_move(s, m.key, m.x, m.y);
        for (const Query &q : f.queries)
            hits += tv_bbox_test(s, q.x, q.y, q.w, q.h, out, kMaxHits);
    }
    double t = seconds(t0);
    tv_bbox_free(s);
    return t;
}

double runBrute(const std::vector<Box> &start, const std::vector<Frame> &frames, long &hits)
{
    std::vector<Box> boxes = start;
    int32_t out[kMaxHits];
    hits = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const Frame &f : frames) {
        for (const Move &m : f.moves) {
            boxes[(size_t)m.key].x = m.x;
            boxes[(size_t)m.key].y = m.y;
        }
        for (const Query &q : f.queries) {
            int n = 0;
            for (size_t i = 0; i < boxes.size() && n < kMaxHits; i++) {
                const Box &b = boxes[i];
                if (q.x < b.x + b.w && b.x < q.x + q.w && q.y < b.y + b.h && b.y < q.y + q.h)
                    out[n++] = (int32_t)i;
            }
            hits += n;
            sink += n ? out[0] : 0;
        }
    }
    return seconds(t0);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    std::printf("bench_bbox: per frame n/10 boxes move and n/10 queries; ratio = brute force / box set\n");
    for (int n : {100, 200, 300, 500, 1000, 3000, 10000}) {
        std::vector<Box> boxes;
        std::vector<Frame> frames;
        makeScene(n, boxes, frames);
        std::vector<double> set, brute;
        long setHits = 0, bruteHits = 0;
        for (int round = 0; round < kRounds; round++) {
            set.push_back(runSet(boxes, frames, setHits));
            brute.push_back(runBrute(boxes, frames, bruteHits));
        }
        double ms = median(set) * 1000 / (double)frames.size(), mb = median(brute) * 1000 / (double)frames.size();
        std::printf("  %5d boxes: set %8.3f ms/frame, brute force %8.3f ms/frame, ratio %6.2f (hits %ld / %ld)\n",
                    n, ms, mb, mb / ms, setHits, bruteHits);
    }
    return 0;
}
