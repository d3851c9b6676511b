// maps_fixture.h - for the map tests (with fs_fixture.h): a player's own
// map in the write directory, the map fixture with everything it names.
#ifndef MAPS_FIXTURE_H
#define MAPS_FIXTURE_H

#include <filesystem>
#include <string>

inline void copyInto(const std::string &from, const std::string &to)
{
    std::filesystem::create_directories(std::filesystem::path(to).parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// maps/small.tvmz ("Small yard") with its sheets, sprites and a preview.
inline void userMap()
{
    const std::string fx = std::string(TV_SRC_DIR) + "/tests/fixtures/maps/", res = std::string(TV_SRC_DIR) + "/res/";
    copyInto(fx + "small.tvmz", fst::writeDir() + "/maps/small.tvmz");
    copyInto(fx + "tiles.png", fst::writeDir() + "/tiles.png");
    copyInto(fx + "deco.png", fst::writeDir() + "/deco.png");
    for (const char *f : {"player.spr", "vorp.png", "plant.spr", "plant.png"})
        copyInto(res + f, fst::writeDir() + "/res/" + f);
    copyInto(fx + "deco.png", fst::writeDir() + "/maps/small.preview.png"); // any picture serves
}

#endif
