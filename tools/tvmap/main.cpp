/*
 * tvmap - the map compiler: Tiled JSON maps to the engine's .tvmz map files and back.
 *
 *   tvmap compile MAP.tmj OUT.tvmz [--base DIR]   compile a Tiled map; tileset image paths
 *                                                 are written relative to DIR (default: the
 *                                                 current directory)
 *   tvmap dump FILE.tvmz                          print a map file in readable form
 *   tvmap export FILE.tvmz OUT.tmj [--base DIR]   write a map file as a Tiled map; image
 *                                                 paths in the map are taken relative to DIR
 *
 * Needs: the engine's map file reader and file system (used without starting
 * the engine), zlib, nlohmann-json, stb_image (image sizes for export).
 * Errors name the file and what is wrong and exit with status 1; no output
 * file is written then (the output appears complete, by a rename, or not
 * at all).
 */
#include "tvmap.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;

namespace {

const char *const kUsage = "usage: tvmap compile MAP.tmj OUT.tvmz [--base DIR]\n"
                           "       tvmap dump FILE.tvmz\n"
                           "       tvmap export FILE.tvmz OUT.tmj [--base DIR]\n";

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

int run(const std::vector<std::string> &args)
{
    std::vector<std::string> plain;
    std::string base = ".";
    for (size_t i = 1; i < args.size(); i++) {
        if (args[i] == "--base") {
            if (i + 1 == args.size())
                throw tvmap::Failure{"--base needs a directory"};
            base = args[++i];
        } else {
            plain.push_back(args[i]);
        }
    }
    const std::string cmd = args.empty() ? "" : args[0];
    if (cmd == "compile" && plain.size() == 2) {
        tvmap::MapModel map;
        try {
            map = tvmap::readTiled(plain[0], base);
        } catch (const nlohmann::json::exception &e) {
            throw tvmap::Failure{plain[0] + ": not a Tiled map as expected: " + e.what()};
        }
        writeFile(plain[1], tvmap::writeTvmz(map, plain[0]));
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
