/*
 * tvmap - the map compiler: Tiled maps (JSON or XML) to the engine's .tvmz
 * map files and back, and pictures of map files drawn by the engine.
 *
 *   tvmap compile MAP.tmx|MAP.tmj OUT.tvmz [--base DIR]
 *        compile a Tiled map; image paths in the map file are written
 *        relative to DIR (default: the current directory); sheets the tiles
 *        are repacked into are written beside OUT
 *   tvmap dump FILE.tvmz
 *        print a map file in readable form
 *   tvmap export FILE.tvmz OUT.tmj [--base DIR]
 *        write a map file as a Tiled map; image paths in the map are taken
 *        relative to DIR
 *   tvmap render FILE.tvmz OUT.png [--base DIR] [--background RRGGBB] [--no-objects] [--user GAME]
 *        draw the whole map with the engine, as a match draws it (images
 *        found under DIR); transparent where nothing is drawn unless a
 *        background colour is given; with --user, files are looked for in
 *        the per-user directory of the game GAME first (~/.torvid/GAME), as
 *        that game looks for them, and otherwise in no per-user directory
 *
 * Needs: the engine (its map file reader and file system without starting
 * it; all of it, with a display, for render), zlib, zstd, pugixml,
 * nlohmann-json, stb_image. Errors name the file and what is wrong and exit
 * with status 1; no output file is written then (every output is written to
 * a temporary name first and all are renamed into place once all are
 * written). A compile removes the sheets an earlier compile to the same
 * OUT made that it does not make again (only files the old OUT names and
 * under the names the compiler gives them). Warnings (what the engine cannot
 * draw as Tiled does) go to standard error and the map still compiles.
 */
#include "tiled.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

const char *const kUsage =
    "usage: tvmap compile MAP.tmx|MAP.tmj OUT.tvmz [--base DIR]\n"
    "       tvmap dump FILE.tvmz\n"
    "       tvmap export FILE.tvmz OUT.tmj [--base DIR]\n"
    "       tvmap render FILE.tvmz OUT.png [--base DIR] [--background RRGGBB] [--no-objects] [--user GAME]\n";

const char *const kPartial = ".tvmap-partial";

// Writes bytes to a temporary name beside path; false when it cannot.
bool writeTemp(const std::string &path, const std::string &bytes)
{
    const std::string tmp = path + kPartial;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    out.close();
    if (out)
        return true;
    std::error_code ec;
    stdfs::remove(tmp, ec);
    return false;
}

// Writes every file or none: all of them go to temporary names first, and
// only when every one is written are they renamed into place, so a failure
// leaves what was there before as it was (nothing is overwritten, nothing
// that was there is removed).
void writeAll(const std::vector<std::pair<std::string, std::string>> &files)
{
    size_t written = 0;
    for (; written < files.size(); written++)
        if (!writeTemp(files[written].first, files[written].second))
            break;
    if (written < files.size()) {
        for (size_t i = 0; i < written; i++) {
            std::error_code ec;
            stdfs::remove(files[i].first + kPartial, ec);
        }
        throw tvmap::Failure{files[written].first + ": cannot write it"};
    }
    for (size_t i = 0; i < files.size(); i++) {
        std::error_code ec;
        stdfs::rename(files[i].first + kPartial, files[i].first, ec);
        if (ec) {
            for (size_t k = i; k < files.size(); k++)
                stdfs::remove(files[k].first + kPartial, ec);
            throw tvmap::Failure{files[i].first + ": cannot write it (" + std::to_string(i) + " of " +
                                 std::to_string(files.size()) + " files are in place)"};
        }
    }
}

void writeFile(const std::string &path, const std::string &bytes) { writeAll({{path, bytes}}); }

// The files an earlier compile to out made beside it that this one does not
// make again: the sheets, animation files and frame pictures that the map
// file now at out names (paths relative to base) and that carry the names
// the compiler gives them, <stem>_<k>.png, <stem>_<k>.anim and
// <stem>_<k>_frames.png beside out. Files the map does not name, or under
// other names, were not made by the compiler and are left alone.
std::vector<std::string> staleSheets(const std::string &out, const std::string &base,
                                     const std::vector<std::pair<std::string, std::string>> &now)
{
    std::vector<std::string> stale;
    std::error_code ec;
    if (!stdfs::is_regular_file(out, ec))
        return stale;
    tvmap::MapModel old;
    try {
        old = tvmap::readTvmz(out);
    } catch (const tvmap::Failure &) {
        return stale; // not a map file the compiler wrote: nothing of it is touched
    }
    const stdfs::path outp = stdfs::absolute(out).lexically_normal();
    const std::string stem = outp.stem().string() + "_";
    const stdfs::path dir = outp.parent_path();
    auto made = [&](const stdfs::path &p) {
        if (p.parent_path() != dir)
            return false;
        const std::string name = p.filename().string();
        if (name.compare(0, stem.size(), stem) != 0)
            return false;
        size_t i = stem.size(), digits = 0;
        while (i < name.size() && isdigit((unsigned char)name[i]))
            i++, digits++;
        const std::string rest = name.substr(i);
        return digits > 0 && (rest == ".png" || rest == ".anim" || rest == "_frames.png");
    };
    std::set<stdfs::path> keep;
    for (const auto &f : now)
        keep.insert(stdfs::absolute(f.first).lexically_normal());
    std::set<stdfs::path> named;
    for (const tvmap::Layer &l : old.layers)
        for (const auto &kv : l.props)
            if (kv.first == "tileset" || kv.first == "animation") {
                const stdfs::path p = (stdfs::absolute(base) / kv.second).lexically_normal();
                named.insert(p);
                if (kv.first == "animation" && made(p)) { // its first line names its frame picture
                    std::ifstream in(p);
                    std::string frames;
                    if (std::getline(in, frames) && !frames.empty())
                        named.insert((stdfs::absolute(base) / frames).lexically_normal());
                }
            }
    for (const stdfs::path &p : named)
        if (made(p) && !keep.count(p) && stdfs::is_regular_file(p, ec))
            stale.push_back(p.string());
    return stale;
}

int run(const std::vector<std::string> &args)
{
    std::vector<std::string> plain;
    std::string base = ".";
    tvmap::RenderOptions ropt;
    bool render_opts = false;
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "--base") {
            if (i + 1 == args.size())
                throw tvmap::Failure{"--base needs a directory"};
            base = args[++i];
        } else if (args[i] == "--background") {
            unsigned r, g, b;
            char extra;
            if (i + 1 == args.size() || sscanf(args[i + 1].c_str(), "%2x%2x%2x%c", &r, &g, &b, &extra) != 3 ||
                args[i + 1].size() != 6)
                throw tvmap::Failure{"--background needs a colour RRGGBB (hexadecimal)"};
            i++;
            ropt.background = true;
            ropt.bg[0] = (uint8_t)r, ropt.bg[1] = (uint8_t)g, ropt.bg[2] = (uint8_t)b;
            render_opts = true;
        } else if (args[i] == "--user") {
            if (i + 1 == args.size() || args[i + 1].empty() || args[i + 1].find('/') != std::string::npos ||
                args[i + 1].find('\\') != std::string::npos || args[i + 1] == "." || args[i + 1] == "..")
                throw tvmap::Failure{"--user needs a game id (the name of a per-user directory, e.g. quokka26)"};
            ropt.user = args[++i];
            render_opts = true;
        } else if (args[i] == "--no-objects") {
            ropt.objects = false;
            render_opts = true;
        } else {
            plain.push_back(args[i]);
        }
    }
    const std::string cmd = args.empty() ? "" : args[0];
    if (render_opts && cmd != "render") {
        fputs(kUsage, stderr);
        return 2;
    }
    if (cmd == "compile" && plain.size() == 2) {
        tvmap::DiskFiles disk;
        tvmap::Compiled c;
        try {
            c = tvmap::compile(tvmap::tiled::read(plain[0], disk), tvmap::CompileOptions{plain[1], base}, disk);
        } catch (const nlohmann::json::exception &e) {
            throw tvmap::Failure{plain[0] + ": not a Tiled map as expected: " + e.what()};
        }
        c.files.emplace_back(plain[1], tvmap::writeTvmz(c.model, plain[0]));
        const std::vector<std::string> stale = staleSheets(plain[1], base, c.files);
        writeAll(c.files);
        for (const std::string &p : stale) {
            std::error_code ec;
            stdfs::remove(p, ec);
        }
        for (const std::string &w : c.warnings)
            fprintf(stderr, "tvmap: %s\n", w.c_str());
        return 0;
    }
    if (cmd == "render" && plain.size() == 2) {
        ropt.base = base;
        const std::string out = stdfs::absolute(plain[1]).string(); // render enters the base directory
        writeFile(out, tvmap::render(plain[0], ropt));
        return 0;
    }
    if (cmd == "dump" && plain.size() == 1 && base == ".") {
        std::string text = tvmap::dumpText(tvmap::readTvmz(plain[0]), plain[0]);
        fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    if (cmd == "export" && plain.size() == 2) {
        writeFile(plain[1], tvmap::writeTiled(tvmap::readTvmz(plain[0]), plain[1], base));
        return 0;
    }
    fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return run(args);
    } catch (const tvmap::Failure &f) {
        fprintf(stderr, "tvmap: %s\n", f.message.c_str());
    } catch (const std::exception &e) {
        fprintf(stderr, "tvmap: %s\n", e.what());
    }
    return 1;
}
