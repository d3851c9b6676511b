/*
 * rootbrawl-sim - plays whole matches of computer players on one of the
 * game's maps with the game's own world code, without a window, as fast
 * as the processor allows, and says who won how often.
 *
 * The options are listed by --help (kUsage below). Every match has a seed
 * of its own made from --seed and its number, and the frame time is fixed
 * (16 ms unless --frame-ms says otherwise), so the same arguments print
 * the same output on every run.
 *
 * Output, one line per match, then a summary (scripts read these lines:
 * keep their form):
 *   match 1: winner Zindle from start place 3, 74.35 s, 23 hits, 5 eaten
 *   summary: 1000 matches of 4 players (Normal,Normal,Normal,Normal), seed 1, start places shuffled
 *   wins per character: Vorp 251 (25.1%), ..., no winner 2
 *   wins per start place: 1 240 (24.0%), ...
 *   match length: median 74.35 s, 90th percentile 120.50 s
 */
#include "runner.h"

#include "os.h"
#include "world.h"

#include <climits>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: rootbrawl-sim [--matches N] [--players 2-4] [--level LEVEL] [--levels L1,L2,...]\n"
    "                     [--seed S] [--places shuffled|map] [--max-seconds S] [--frame-ms N]\n"
    "                     [--map PATH] [--detail] [--help]\n"
    "\n"
    "Plays whole matches of computer players with the game's own world code, without a\n"
    "window, and prints one line per match and a summary of who won how often.\n"
    "\n"
    "  --matches N        matches to play (default 1000)\n"
    "  --players 2-4      players taking part, players 1..N of the map (default 4, or as\n"
    "                     many as --levels names)\n"
    "  --level LEVEL      the level of every player: easy, normal or hard (default normal)\n"
    "  --levels L1,L2,... a level per player, as many as there are players; besides the\n"
    "                     three levels: random (presses random buttons), idle\n"
    "                     (presses nothing) and newcomer (plays as someone new to the\n"
    "                     game: slow, never dodges, throws when level with someone)\n"
    "  --seed S           the seed of the first match; each match has its own (default 1)\n"
    "  --places shuffled|map\n"
    "                     deal the start places out at random in every match (default),\n"
    "                     or start every character at its own place on the map\n"
    "  --max-seconds S    a match still running after S game seconds ends without a\n"
    "                     winner (default 900)\n"
    "  --frame-ms N       the fixed frame time the world steps with, 1-1000 ms (default 16)\n"
    "  --map PATH         a compiled map (.tvmz) instead of the back yard; the sprites and\n"
    "                     sheets it names are found beside the executable, as the game\n"
    "                     finds them\n"
    "  --detail           a line per player after every match: pulls, throws, hits scored,\n"
    "                     hits taken, vegetables eaten, the longest time it stayed in one\n"
    "                     spot with nothing to do while a plant was ripe, how long it lived\n"
    "  --help             this text\n"
    "\n"
    "The same arguments print the same output on every run.\n";

int usage(void)
{
    fputs(kUsage, stderr);
    return 2;
}

const int32_t kUnknown = -100;

/* A level by name: BOT_*, or one of the simulator's own players (SIM_*); kUnknown. */
int32_t levelOf(const std::string &s)
{
    for (int32_t l = 0; l < BOT_LEVEL_COUNT; l++) {
        std::string n = bot_level_names[l];
        for (char &ch : n)
            ch = (char)tolower((unsigned char)ch);
        if (s == n)
            return l;
    }
    for (int32_t k = SIM_FIRST_PLAYER; k < 0; k++)
        if (s == sim_player_name(k))
            return k;
    return kUnknown;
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

/* "1 match", "2 matches". */
std::string count(int64_t n, const char *one, const char *many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/* A path the game's map loader finds from the executable's directory:
 * absolute paths climb to the root first. Empty when the file is not there. */
std::string mapFromExecutable(const char *arg)
{
    char *abs = realpath(arg, nullptr); /* the simulator is built for the build machine only */
    if (!abs)
        return std::string();
    std::string out;
    if (char *exe = tv_fs_exec_path()) {
        char *slash = os_dir_separator(exe);
        if (slash)
            *slash = 0;
        for (const char *c = exe; *c; c++)
            if (*c == '/')
                out += "../";
        free(exe);
    }
    const char *a = abs;
    while (*a == '/')
        a++;
    out += a;
    free(abs);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    int32_t matches = 1000;
    SimConfig c;
    std::string level_text = "normal", places = "shuffled", map_arg;
    bool detail = false, players_given = false;
    std::vector<int32_t> levels;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--detail") {
            detail = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return usage();
        if (a == "--matches")
            matches = atoi(v);
        else if (a == "--players") {
            c.players = atoi(v);
            players_given = true;
        } else if (a == "--level")
            level_text = v;
        else if (a == "--levels") {
            levels.clear();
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
        else if (a == "--frame-ms")
            c.frame_ms = atoi(v);
        else if (a == "--map")
            map_arg = v;
        else
            return usage();
        i++;
    }
    const int32_t level = levelOf(level_text);
    if (!levels.empty() && !players_given)
        c.players = (int32_t)levels.size();
    if (matches < 1 || c.players < 2 || c.players > 4 || level < 0 || (places != "shuffled" && places != "map") ||
        c.max_seconds < 1 || c.frame_ms < 1 || c.frame_ms > 1000)
        return usage();
    if (!levels.empty() && (int32_t)levels.size() != c.players) {
        fprintf(stderr, "rootbrawl-sim: --levels names %s, --players asks for %d\n",
                count((int64_t)levels.size(), "level", "levels").c_str(), (int)c.players);
        return 2;
    }
    for (size_t p = 0; p < levels.size(); p++)
        if (levels[p] == kUnknown) {
            fprintf(stderr, "rootbrawl-sim: --levels: level %d is not one of easy, normal, hard, random, idle, newcomer\n",
                    (int)p + 1);
            return 2;
        }
    for (int32_t p = 0; p < 4; p++)
        c.levels[p] = p < (int32_t)levels.size() ? levels[(size_t)p] : level;
    c.shuffle_places = places == "shuffled";
    c.quiet = true;

    std::string map;
    if (!map_arg.empty()) {
        map = mapFromExecutable(map_arg.c_str());
        if (map.empty()) {
            fprintf(stderr, "rootbrawl-sim: Unable to open %s\n", map_arg.c_str());
            return 1;
        }
    }
    if (!sim_load(true, map.empty() ? nullptr : map.c_str()))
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
        const std::string tail = seconds(r.length_ms) + " s, " + count(hits, "hit", "hits") + ", " +
                                 std::to_string(eaten) + " eaten";
        if (r.winner >= 0 && r.winner < 4) {
            by_character[r.winner]++;
            if (r.place[r.winner] >= 0)
                by_place[r.place[r.winner]]++;
            printf("match %d: winner %s from start place %d, %s\n", (int)i + 1, character_names[r.winner],
                   (int)r.place[r.winner] + 1, tail.c_str());
        } else {
            none++;
            printf("match %d: no winner%s, %s\n", (int)i + 1, r.timed_out ? " (time up)" : "", tail.c_str());
        }
        if (detail)
            for (int32_t p = 0; p < c.players; p++)
                printf("  %s: %s, %s, %s scored, %s taken, %d eaten, %s s at most in one spot, alive %s s\n",
                       character_names[p], count(r.pulls[p], "pull", "pulls").c_str(),
                       count(r.throws[p], "throw", "throws").c_str(), count(r.hits[p], "hit", "hits").c_str(),
                       count(r.hits_taken[p], "hit", "hits").c_str(), (int)r.eaten[p], seconds(r.stuck_ms[p]).c_str(),
                       seconds(r.alive_ms[p]).c_str());
    }

    std::string lv;
    for (int32_t p = 0; p < c.players; p++)
        lv += std::string(p ? "," : "") +
              (c.levels[p] < 0 ? sim_player_title(c.levels[p]) : bot_level_names[c.levels[p]]);
    printf("summary: %s of %d players (%s), seed %u, start places %s", count(matches, "match", "matches").c_str(),
           (int)c.players, lv.c_str(), base, places.c_str());
    if (c.frame_ms != 16)
        printf(", frame %d ms", (int)c.frame_ms);
    if (!map_arg.empty())
        printf(", map %s", map_arg.c_str());
    printf("\n");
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
