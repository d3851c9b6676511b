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
 *   tvmap render FILE.tvmz OUT.png [--base DIR] [--background RRGGBB] [--no-objects]
 *        draw the whole map with the engine, as a match draws it (images
 *        found under DIR); transparent where nothing is drawn unless a
 *        background colour is given
 *
 * Needs: the engine (its map file reader and file system without starting
 * it; all of it, with a display, for render), zlib, zstd, pugixml,
 * nlohmann-json, stb_image. Errors name the file and what is wrong and exit
 * with status 1; no output file is written then (each output appears
 * complete, by a rename, or not at all). Warnings (what the engine cannot
 * draw as Tiled does) go to standard error and the map still compiles.
 */
#include "tiled.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

const char *const kUsage =
    "usage: tvmap compile MAP.tmx|MAP.tmj OUT.tvmz [--base DIR]\n"
    "       tvmap dump FILE.tvmz\n"
    "       tvmap export FILE.tvmz OUT.tmj [--base DIR]\n"
    "       tvmap render FILE.tvmz OUT.png [--base DIR] [--background RRGGBB] [--no-objects]\n";

// Writes the whole output beside its final name, then renames it into place.
void writeFile(const std::string &path, const std::string &bytes)
{
    std::string tmp = path + ".tvmap-partial";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        out.close();
        if (!out) {
            std::error_code ec;
            stdfs::remove(tmp, ec);
            throw tvmap::Failure{path + ": cannot write it"};
        }
    }
    std::error_code ec;
    stdfs::rename(tmp, path, ec);
    if (ec) {
        stdfs::remove(tmp, ec);
        throw tvmap::Failure{path + ": cannot write it"};
    }
}

// Writes every file or none: what was written is removed when a later one fails.
void writeAll(const std::vector<std::pair<std::string, std::string>> &files)
{
    size_t done = 0;
    try {
        for (; done < files.size(); done++)
            writeFile(files[done].first, files[done].second);
    } catch (...) {
        for (size_t i = 0; i < done; i++) {
            std::error_code ec;
            stdfs::remove(files[i].first, ec);
        }
        throw;
    }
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
        writeAll(c.files);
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
