/*
 * bundle.h - a map with every file it names, as one run of bytes: what the
 * host sends, what its digest is taken over, and what a client checks,
 * stores and mounts.
 *
 * Layout (little-endian like the session messages): u32 magic "RBMB",
 * u32 file count (1..MAP_BUNDLE_FILES_MAX), then per file: u16 name length
 * (1..MAP_BUNDLE_NAME_MAX), the name, u32 size, the bytes. File 0 is the
 * map; its name is the map's own file name (shown when it has no title).
 * File 1 is the map's preview when it has one (NAME.preview.png for
 * NAME.tvmz). The others carry the name the map or a sprite file uses for them
 * ("tileset" and "animation" of the map and of each layer, "sprite" of each
 * object, the sheet of each sprite file), each once, in the order first
 * named. The whole is at most MAP_BUNDLE_MAX bytes.
 *
 * A name is only ever a name to look a file up by (inside a mounted
 * archive): nothing is written at a path a bundle carries. A received
 * bundle is stored in the per-user directory as maps/got/<digest>.rbmb, and
 * made usable as the archive maps/got/<digest>.tvi whose map is
 * maps/got/<digest>.tvmz (its preview maps/got/<digest>.preview.png); its digest is checked every time before it is used.
 */
#ifndef RB_BUNDLE_H
#define RB_BUNDLE_H

#include "sha256.h"

#include <stdint.h>

#include <string>
#include <vector>

#define MAP_BUNDLE_MAX (8u << 20)
#define MAP_BUNDLE_FILES_MAX 64
#define MAP_BUNDLE_NAME_MAX 127
#define MAP_BUNDLE_MAGIC 0x424d4252u /* "RBMB" */

struct BundleFile {
    std::string name;
    uint32_t offset; /* of the bytes within the bundle */
    uint32_t size;
};

/* 1 when a name is a relative path of plain parts: printable ASCII without
 * spaces, '\\' or ':', no empty part, no part "." or "..", no leading '/'. */
int32_t bundle_name_ok(const char *name, size_t n);
/* Checks the layout and every name (no name twice); 0 and the files, or -1
 * and why. Never reads outside the n bytes. */
int32_t bundle_parse(const uint8_t *data, size_t n, std::vector<BundleFile> *files, std::string *why);
/* The bundle of a map file as the game would load it, with every file it
 * names; 0, or -1 and why (a file that cannot be read, too large, a bad name). */
int32_t bundle_build(const char *map_path, std::vector<uint8_t> *out, std::string *why);
/* The image a sprite file names (text or binary sprite), or "" when it has none. */
std::string bundle_sprite_sheet(const uint8_t *data, size_t n);
/* Reads a whole file as the game opens it (beside the executable first,
 * then the engine's search order); 0, or -1 when missing or above max bytes. */
int32_t bundle_read_file(const char *path, uint32_t max, std::vector<uint8_t> *out);

/* The per-user names of a received bundle (hex of the digest). */
std::string bundle_stored_path(const uint8_t digest[SHA256_SIZE]);  /* maps/got/<hex>.rbmb */
std::string bundle_archive_path(const uint8_t digest[SHA256_SIZE]); /* maps/got/<hex>.tvi */
std::string bundle_map_member(const uint8_t digest[SHA256_SIZE]);   /* maps/got/<hex>.tvmz */

/* Makes a checked bundle usable: writes it to the per-user directory (the
 * stored copy and the archive), mounts the archive and returns the path of
 * its map; "" and why when it cannot (a file of the same name that this
 * machine already has with other content would hide the host's). The
 * bundle's digest must have been checked by the caller. */
std::string bundle_install(const uint8_t *data, size_t n, const uint8_t digest[SHA256_SIZE], std::string *why);
/* A bundle stored by an earlier transfer, read and checked against its
 * digest; 0 and its bytes, or -1 when there is none or it does not match. */
int32_t bundle_stored_load(const uint8_t digest[SHA256_SIZE], std::vector<uint8_t> *out);

#endif
