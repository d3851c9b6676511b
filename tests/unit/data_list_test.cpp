// The one list of data files: its entries are sound, and no game source
// outside the list names a file under res/ in a string of its own (so every
// data file the game opens comes from the list).
#include "data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

/* The string literals of a C or C++ source, comments and character literals skipped. */
std::vector<std::string> stringLiterals(const std::string &src)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < src.size(); i++) {
        if (src.compare(i, 2, "//") == 0) {
            i = src.find('\n', i);
            if (i == std::string::npos)
                break;
        } else if (src.compare(i, 2, "/*") == 0) {
            i = src.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i++;
        } else if (src[i] == '"' || src[i] == '\'') {
            const char quote = src[i];
            std::string text;
            for (i++; i < src.size() && src[i] != quote; i++) {
                if (src[i] == '\\' && i + 1 < src.size())
                    text += src[i++];
                text += src[i];
            }
            if (quote == '"')
                out.push_back(text);
        }
    }
    return out;
}

TEST(DataList, EntriesAreUniqueRelativePathsUnderRes)
{
    std::set<std::string> seen;
    for (const DataFile *d = data_files; d->path; d++) {
        const std::string p = d->path;
        EXPECT_EQ(p.rfind("res/", 0), 0u) << p;
        EXPECT_EQ(p.find(".."), std::string::npos) << p;
        EXPECT_TRUE(seen.insert(p).second) << p << " listed twice";
        EXPECT_NE(d->what, nullptr) << p;
    }
    for (const char *p : {DATA_FONT, DATA_ICON, DATA_MAP, DATA_HEALTHBARS, DATA_BULLETS_LIST, DATA_BULLETS_DAMAGE,
                          DATA_BULLETS_IMAGE, DATA_SFX_UPROOT, DATA_SFX_HIT, DATA_SFX_CRUNCH, data_character_sprites[0],
                          data_character_sprites[3], data_win_sounds[0], data_win_sounds[3]})
        EXPECT_TRUE(seen.count(p)) << p << " is not in the list";
}

TEST(DataList, NoGameSourceNamesADataFileOfItsOwn)
{
    const fs::path game = fs::path(RB_SOURCE_DIR) / "game";
    int files = 0;
    for (const auto &e : fs::recursive_directory_iterator(game)) {
        const fs::path &p = e.path();
        if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
            continue;
        if (p.parent_path() == game / "data" && p.stem() == "data")
            continue;
        files++;
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        for (const std::string &s : stringLiterals(ss.str()))
            EXPECT_EQ(s.find("res/"), std::string::npos)
                << p.lexically_relative(RB_SOURCE_DIR) << " names \"" << s << "\"; take it from the data list";
    }
    EXPECT_GT(files, 5) << "the game's sources were not found under " << game;
}

} // namespace
