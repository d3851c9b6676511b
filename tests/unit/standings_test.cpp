// The standings of an evening: entries as players come and go, the order
// and places shown (ties share a place, gone entries after present ones
// with as many wins), "first to N" and the new evening after it, and a
// table that fills up.
#include "standings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> shown(const Standings &s)
{
    int32_t order[STANDINGS_MAX];
    const int32_t n = standings_order(&s, order, STANDINGS_MAX);
    std::vector<std::string> out;
    char line[160];
    standings_title(&s, line, sizeof line);
    out.push_back(line);
    for (int32_t i = 0; i < n; i++) {
        standings_line(&s, order, i, line, sizeof line);
        out.push_back(line);
    }
    return out;
}

typedef std::vector<std::string> Lines;

TEST(Standings, TiesGoneAndComeBack)
{
    Standings s;
    standings_clear(&s);
    standings_enter(&s, 1, 0, "Host", 0);
    standings_enter(&s, 2, 1, "Ann", 0);
    standings_enter(&s, 3, 2, "Computer 1 (Easy)", 1);
    EXPECT_EQ(shown(s), Lines({"Round 0", "1. Host - 0 rounds won", "1. Ann - 0 rounds won",
                               "1. Computer 1 (Easy) - 0 rounds won"}));
    standings_round_end(&s, 2);
    standings_round_end(&s, 3);
    standings_round_end(&s, 0); // nobody won
    standings_round_end(&s, 99); // not in the table: nobody
    EXPECT_EQ(shown(s), Lines({"Round 4", "1. Ann - 1 round won", "1. Computer 1 (Easy) - 1 round won",
                               "3. Host - 0 rounds won"}));
    // Ann leaves: she keeps her win and is shown after those with as many.
    standings_gone(&s, 2);
    standings_round_end(&s, 1);
    EXPECT_EQ(shown(s), Lines({"Round 5", "1. Host - 1 round won", "1. Computer 1 (Easy) - 1 round won",
                               "1. Ann - 1 round won (gone)"}));
    // Coming back under another number keeps the entry; a computer standing
    // in is an entry of its own.
    EXPECT_EQ(standings_enter(&s, 2, 3, "Ann", 0), 1);
    EXPECT_EQ(s.entries[1].player, 3);
    EXPECT_EQ(s.entries[1].gone, 0);
    EXPECT_EQ(standings_enter(&s, 7, 1, "Ann (computer)", 1), 3);
    EXPECT_EQ(s.count, 4);
    standings_gone(&s, 12345); // unknown: nothing
    EXPECT_EQ(s.count, 4);
}

TEST(Standings, FirstToNDecidesTheEveningAndANewOneBegins)
{
    const struct {
        int32_t first_to;
        std::vector<uint32_t> winners;
        int32_t champion; // entry index, -1 none
        const char *title;
    } cases[] = {
        {0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, -1, "Round 11"},
        {3, {1, 2, 2}, -1, "Round 3 - first to 3 wins"},
        {3, {1, 2, 2, 1, 2}, 1, "Bob has won the evening! (first to 3)"},
        {3, {2, 2, 2, 1, 1, 1}, 1, "Bob has won the evening! (first to 3)"}, // the first to get there stays
    };
    for (const auto &c : cases) {
        Standings s;
        standings_clear(&s);
        s.first_to = c.first_to;
        standings_enter(&s, 1, 0, "Ann", 0);
        standings_enter(&s, 2, 1, "Bob", 0);
        for (uint32_t w : c.winners)
            standings_round_end(&s, w);
        EXPECT_EQ(s.champion, c.champion) << c.title;
        EXPECT_EQ(shown(s)[0], c.title);
    }
    Standings s;
    standings_clear(&s);
    s.first_to = 1;
    standings_enter(&s, 1, 0, "Ann", 0);
    standings_enter(&s, 2, 1, "Bob", 0);
    standings_gone(&s, 1);
    EXPECT_EQ(standings_round_end(&s, 1), 0); // a gone player's win still counts
    standings_new_evening(&s);
    EXPECT_EQ(shown(s), Lines({"Round 0 - first to 1 wins", "1. Bob - 0 rounds won"}));
    EXPECT_EQ(s.champion, -1);
}

TEST(Standings, AFullTableMakesRoomFromTheGone)
{
    Standings s;
    standings_clear(&s);
    for (uint32_t uid = 1; uid <= STANDINGS_MAX; uid++)
        ASSERT_GE(standings_enter(&s, uid, 0, ("P" + std::to_string(uid)).c_str(), 0), 0);
    EXPECT_EQ(standings_enter(&s, 100, 0, "Late", 0), -1); // everyone is still here
    standings_round_end(&s, 3);
    standings_gone(&s, 3);
    standings_gone(&s, 5);
    const int32_t at = standings_enter(&s, 100, 0, "Late", 0);
    ASSERT_GE(at, 0);
    EXPECT_EQ(standings_find(&s, 5), -1); // the gone entry with no win made room
    EXPECT_GE(standings_find(&s, 3), 0);  // the gone winner stays
    EXPECT_EQ(s.count, STANDINGS_MAX);
    // A name longer than the field is cut.
    const std::string long_name(100, 'n');
    const int32_t i = standings_enter(&s, 3, 0, long_name.c_str(), 0);
    EXPECT_EQ(std::string(s.entries[i].name), long_name.substr(0, STANDINGS_NAME - 1));
}

} // namespace
