/*
 * rootbrawl-sim - plays whole matches of computer players on the game's own
 * back yard with the game's own world code, without a window, as fast as
 * the processor allows, and says who won how often.
 *
 *   rootbrawl-sim [--matches N] [--players 2-4] [--level easy|normal|hard]
 *                 [--levels L1,L2,...] [--seed S] [--places shuffled|map]
 *                 [--max-seconds S] [--detail]
 *
 * --levels gives each player its own level (easy, normal, hard, or random:
 * a player pressing random buttons). With --places shuffled (the default)
 * the start places are dealt out at random in every match, so that wins
 * per character and wins per start place tell different things; with
 * --places map every character starts at its own place on the map.
 * --detail adds a line per player to every match: pulls, throws, hits
 * scored and taken, vegetables eaten, the longest time it stayed in one
 * spot with nothing to do while a plant was ripe, how long it lived.
 *
 * Output, one line per match, then a summary:
 *   match 1: winner Zindle from start place 3, 74.35 s, 23 hits, 5 eaten
 *   summary: ...
 *   wins per character: Vorp 251 (25.1%), ..., no winner 2
 *   wins per start place: 1 240 (24.0%), ...
 *   match length: median 74.35 s, 90th percentile 120.50 s
 * Every match has a seed of its own made from --seed and its number, and
 * the frame time is fixed (16 ms), so the same arguments print the same
 * output on every run.
 */
#include "runner.h"

#include "world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage(void)
{
    fprintf(stderr, "usage: rootbrawl-sim [--matches N] [--players 2-4] [--level easy|normal|hard]\n"
                    "                     [--levels L1,L2,...] [--seed S] [--places shuffled|map] [--max-seconds S]\n");
    return 2;
}

/* A level by name: BOT_* or SIM_RANDOM; -2 when unknown. */
int32_t levelOf(const std::string &s)
{
    for (int32_t l = 0; l < BOT_LEVEL_COUNT; l++) {
        std::string n = bot_level_names[l];
        for (char &ch : n)
            ch = (char)tolower((unsigned char)ch);
        if (s == n)
            return l;
    }
    return s == "random" ? SIM_RANDOM : -2;
}

uint32_t matchSeed(uint32_t seed, uint32_t i)
{
    uint32_t h = seed * 0x9e3779b1u + i * 0x85ebca6bu + 0x165667b1u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return h ? h : 1u;
}

void percent(char *out, size_t size, int32_t n, int32_t of)
{
    const int64_t tenths = of > 0 ? ((int64_t)n * 1000 + of / 2) / of : 0;
    snprintf(out, size, "%d (%d.%d%%)", (int)n, (int)(tenths / 10), (int)(tenths % 10));
}

/* Milliseconds as seconds with two decimals. */
std::string seconds(int64_t ms)
{
    char b[32];
    snprintf(b, sizeof b, "%lld.%02lld", (long long)(ms / 1000), (long long)(ms % 1000 / 10));
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    int32_t matches = 1000;
    SimConfig c;
    std::string level_text = "normal", places = "shuffled";
    bool detail = false;
    std::vector<int32_t> levels;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--detail") {
            detail = true;
            continue;
        }
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return usage();
        if (a == "--matches")
            matches = atoi(v);
        else if (a == "--players")
            c.players = atoi(v);
        else if (a == "--level")
            level_text = v;
        else if (a == "--levels") {
            std::string s = v;
            for (size_t p = 0; p <= s.size();) {
                size_t q = s.find(',', p);
                if (q == std::string::npos)
                    q = s.size();
                levels.push_back(levelOf(s.substr(p, q - p)));
                p = q + 1;
            }
        } else if (a == "--seed")
            c.seed = (uint32_t)strtoul(v, nullptr, 10);
        else if (a == "--places")
            places = v;
        else if (a == "--max-seconds")
            c.max_seconds = atoi(v);
        else
            return usage();
        i++;
    }
    const int32_t level = levelOf(level_text);
    if (matches < 1 || c.players < 2 || c.players > 4 || level < 0 || (places != "shuffled" && places != "map") ||
        c.max_seconds < 1)
        return usage();
    for (int32_t p = 0; p < 4; p++)
        c.levels[p] = p < (int32_t)levels.size() ? levels[(size_t)p] : level;
    for (int32_t p = 0; p < c.players; p++)
        if (c.levels[p] == -2)
            return usage();
    c.shuffle_places = places == "shuffled";
    c.quiet = true;

    if (!sim_load(true))
        return 1;
    if (sim_places() < c.players) {
        fprintf(stderr, "The map has only %d start places\n", (int)sim_places());
        return 1;
    }

    std::vector<int64_t> lengths;
    int32_t by_character[4] = {0, 0, 0, 0}, by_place[4] = {0, 0, 0, 0}, none = 0;
    const uint32_t base = c.seed;
    for (int32_t i = 0; i < matches; i++) {
        c.seed = matchSeed(base, (uint32_t)i);
        SimResult r;
        sim_match(c, r);
        int32_t hits = 0, eaten = 0;
        for (int32_t p = 0; p < 4; p++) {
            hits += r.hits_taken[p];
            eaten += r.eaten[p];
        }
        lengths.push_back(r.length_ms);
        if (r.winner >= 0 && r.winner < 4) {
            by_character[r.winner]++;
            if (r.place[r.winner] >= 0)
                by_place[r.place[r.winner]]++;
            printf("match %d: winner %s from start place %d, %s s, %d hits, %d eaten\n", (int)i + 1,
                   character_names[r.winner], (int)r.place[r.winner] + 1, seconds(r.length_ms).c_str(), (int)hits,
                   (int)eaten);
        } else {
            none++;
            printf("match %d: no winner%s, %s s, %d hits, %d eaten\n", (int)i + 1, r.timed_out ? " (time up)" : "",
                   seconds(r.length_ms).c_str(), (int)hits, (int)eaten);
        }
        if (detail)
            for (int32_t p = 0; p < c.players; p++)
                printf("  %s: %d pulls, %d throws, %d hits, %d hit, %d eaten, %s s at most in one spot, alive %s s\n",
                       character_names[p], (int)r.pulls[p], (int)r.throws[p], (int)r.hits[p], (int)r.hits_taken[p],
                       (int)r.eaten[p], seconds(r.stuck_ms[p]).c_str(), seconds(r.alive_ms[p]).c_str());
    }

    std::string lv;
    for (int32_t p = 0; p < c.players; p++)
        lv += std::string(p ? "," : "") + (c.levels[p] == SIM_RANDOM ? "Random" : bot_level_names[c.levels[p]]);
    printf("summary: %d matches of %d players (%s), seed %u, start places %s\n", (int)matches, (int)c.players,
           lv.c_str(), base, places.c_str());
    char b[64];
    printf("wins per character:");
    for (int32_t p = 0; p < c.players; p++) {
        percent(b, sizeof b, by_character[p], matches);
        printf("%s %s %s", p ? "," : "", character_names[p], b);
    }
    printf(", no winner %d\n", (int)none);
    printf("wins per start place:");
    for (int32_t k = 0; k < sim_places() && k < 4; k++) {
        percent(b, sizeof b, by_place[k], matches);
        printf("%s %d %s", k ? "," : "", (int)k + 1, b);
    }
    printf("\n");
    std::sort(lengths.begin(), lengths.end());
    auto rank = [&](int32_t pct) { /* nearest rank */
        size_t k = (size_t)(((int64_t)pct * (int64_t)lengths.size() + 99) / 100);
        return lengths[k > 0 ? k - 1 : 0];
    };
    printf("match length: median %s s, 90th percentile %s s\n", seconds(rank(50)).c_str(), seconds(rank(90)).c_str());
    fflush(stdout);
    tv_quit();
    return 0;
}
