/*
 * tiled_data.cpp - what both Tiled readers share: reading files, telling the
 * two formats apart, what they check alike with the same messages (tileset
 * entries and names, tile ids, animation frames, layer sizes), decoding tile
 * data (CSV, base64; zlib, gzip or zstd), paths relative to the file that
 * names them, numbers from text; and the map compiler's pictures: decoding
 * any image stb_image reads, and writing PNG files (zlib at its best
 * compression, each row with the filter that suits it best, so the same
 * picture always gives the same bytes).
 *
 * Limits: an image may be at most 16384 pixels on a side and 2^26 pixels in
 * all; tile data must decompress to exactly the announced size.
 */
#include "tiled.h"

#include <stb_image.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>

namespace stdfs = std::filesystem;

namespace tvmap {

// Opens in binary mode so no platform translates line ends, which would corrupt images and
// compressed data. If the file cannot be opened, bytes keeps its old content; after a read error
// it holds what was read so far, so the result must be tested before bytes is used.
bool DiskFiles::read(const std::string &path, std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    char buf[65536];
    size_t n;
    // The size found by seeking is just a hint for reserve. The loop below reads until fread
    // returns 0, so a stream that cannot seek, or reports a wrong size, is still read to its end.
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        if (size > 0)
            bytes.reserve((size_t)size);
        rewind(f);
    }
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    // fread returns 0 both at the end and on an error, and ferror tells the two apart. It has to
    // be asked before fclose ends the stream.
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

namespace tiled {

namespace {

// Puts the file name in front of the message and throws Failure. The checks below rely on it not
// returning: the code after them takes the tested condition as met.
[[noreturn]] void fail(const std::string &file, const std::string &what) { throw Failure{file + ": " + what}; }

// XML starts with '<' after white space and a byte order mark; anything else is taken for JSON.
bool isXml(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // Empty or blank text gives npos and so counts as JSON, where the JSON parser then refuses it.
    return first != std::string::npos && text[first] == '<';
}

} // namespace

Map read(const std::string &path, Files &files)
{
    std::string text;
    if (!files.read(path, text))
        fail(path, "cannot read the map");
    if (isXml(text))
        return readXml(path, text, files);
    return readJson(path, text, files);
}

// path is the template being read, while file is the one named in front of the error messages.
// JSON and XML templates can be mixed freely, since the text decides and not the extension.
Object readTemplate(const std::string &path, Files &files, const std::string &file)
{
    std::string text;
    if (!files.read(path, text))
        fail(file, "cannot read template " + path);
    if (isXml(text))
        return templateXml(path, text, file);
    return templateJson(path, text, file);
}

// path is the tileset's own file, so image names inside it are resolved against its folder and not
// the map's. where names the tileset in messages until its own name is known.
Tileset externalTileset(const std::string &path, const std::string &bytes, const std::string &where,
                        const std::string &file)
{
    if (isXml(bytes))
        return tilesetXml(path, bytes, where, file);
    return tilesetJson(path, bytes, where, file);
}

// Returns true if the tileset came from an external file and ts is already filled. On false the
// caller still has to read the embedded fields itself, as JsonReader::tileset does. A null files
// is accepted as long as source is empty.
bool mapTileset(Tileset &ts, int64_t firstgid, const std::string &source, const std::string &map_path, Files *files,
                const std::string &file)
{
    if (firstgid < 1)
        fail(file, ts.where + ": \"firstgid\" must be 1 or more");
    if (!source.empty()) {
        const std::string path = joinPath(map_path, source);
        std::string bytes;
        if (!files || !files->read(path, bytes))
            fail(file, "cannot read tileset " + path);
        ts = externalTileset(path, bytes, "tileset " + source, file);
    }
    // Set after the external tileset is loaded, because that assignment replaces the whole of ts
    // and would wipe an earlier value. The check for 1 or more comes first, so 0 stays free to
    // mean "no tile".
    ts.firstgid = (uint32_t)firstgid;
    return !source.empty();
}

// Call this before reading other fields of the tileset: it changes ts.where from a number or file
// name to the tileset's name, which later messages use.
void tilesetNames(Tileset &ts, const std::string &name, const std::string &image, const std::string &trans,
                  const std::string &path)
{
    // Without a name the image's file name serves: "img/walls.png" gives "walls.png". With no
    // slash, find_last_of returns npos, and npos + 1 wraps to 0, so the whole text is taken.
    ts.name = name.empty() ? image.substr(image.find_last_of('/') + 1) : name;
    if (!ts.name.empty())
        ts.where = "tileset \"" + ts.name + "\"";
    if (!image.empty())
        ts.image = joinPath(path, image);
    // A leading '#' is dropped, so "#ff00ff" and "ff00ff" both end up as "ff00ff".
    ts.trans = !trans.empty() && trans[0] == '#' ? trans.substr(1) : trans;
}

// The test for a negative id must come before the cast, which would turn -1 into 4294967295.
uint32_t tileId(int64_t id, const std::string &where, const std::string &file)
{
    if (id < 0)
        fail(file, where + ": a tile id is negative");
    return (uint32_t)id;
}

Frame animationFrame(int64_t tile, int64_t ms, const std::string &where, const std::string &file)
{
    if (tile < 0 || ms < 0)
        fail(file, where + ": an animation frame has a negative tile or duration");
    return Frame{(uint32_t)tile, (uint32_t)ms};
}

void checkSize(int64_t w, int64_t h, const std::string &where, const std::string &file)
{
    // Negative sides are refused first, since as unsigned numbers they would look huge. The
    // product is taken in 64 bits: two sides of 2147483647 stay below 2^62. A side of 0 passes and
    // gives a layer of no cells.
    if (w < 0 || h < 0 || (uint64_t)w * (uint64_t)h > kMaxCells)
        fail(file, where + " is " + std::to_string(w) + " x " + std::to_string(h) +
                       " tiles; the map format holds at most " + std::to_string(kMaxCells) + " tiles per layer");
}

// Lists and uncompressed base64 set their own length, so this comparison is what ties the number
// of ids to the layer or chunk size.
void checkIds(const std::vector<uint32_t> &ids, size_t cells, const std::string &where, const std::string &file)
{
    if (ids.size() != cells)
        fail(file, where + " has " + std::to_string(ids.size()) + " tile ids for " + std::to_string(cells) + " cells");
}

// The object's own values win and the template fills the gaps. The has_ flags are needed because
// an empty name or a width of 0 can be a deliberate override, which the value alone would not
// show. Id and position are left as the object has them.
void applyTemplate(Object &o, const Object &t)
{
    if (!o.has_name) {
        o.name = t.name;
        o.has_name = t.has_name;
    }
    if (!o.has_w) {
        o.w = t.w;
        o.has_w = t.has_w;
    }
    if (!o.has_h) {
        o.h = t.h;
        o.has_h = t.has_h;
    }
    // 0 stands for no tile, so gid needs no flag of its own.
    if (!o.gid)
        o.gid = t.gid;
    // The template's properties in its order, with the object's values; then the object's own.
    Properties merged = t.props;
    // With a=1, b=2 in the template and b=5, c=3 in the object, the result is a=1, b=5, c=3. If
    // the object names a property twice, the later value wins, because the first one is already in
    // merged by then.
    for (const Property &p : o.props) {
        bool replaced = false;
        for (Property &m : merged)
            if (m.name == p.name) {
                m.value = p.value;
                replaced = true;
            }
        if (!replaced)
            merged.push_back(p);
    }
    o.props = merged;
}

// Collects 6 bits per digit and emits a byte whenever 8 are there. "TW" is 19 and 22: 19 << 6 | 22
// is 1238 in 12 bits, and 1238 >> 4 gives 77, 'M', with 4 bits left for the next byte. Bits left
// over at the end are dropped, and missing '=' padding is accepted.
std::string base64(const char *in, size_t n, const std::string &where, const std::string &file)
{
    static int8_t value[256];
    static bool ready = false;
    if (!ready) {
        const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // -1 marks characters that are not allowed. The cast to uint8_t on each lookup keeps bytes
        // above 127 from becoming negative indexes.
        for (int i = 0; i < 256; i++)
            value[i] = -1;
        for (int i = 0; i < 64; i++)
            value[(uint8_t)digits[i]] = (int8_t)i;
        value[(uint8_t)' '] = value[(uint8_t)'\n'] = value[(uint8_t)'\r'] = value[(uint8_t)'\t'] = -2; // skipped
        value[(uint8_t)'='] = -3;                                                                     // the end
        ready = true;
    }
    // An upper bound, cut to the real length at the end: 7 digits reserve 6 bytes and yield 5.
    // White space makes the result shorter still.
    std::string out(n / 4 * 3 + 3, '\0');
    size_t o = 0;
    uint32_t acc = 0;
    int bits = 0;
    bool ended = false;
    for (size_t i = 0; i < n; i++) {
        const int v = value[(uint8_t)in[i]];
        if (v == -2)
            continue;
        // After the first '=' more of them and white space may follow, but another digit is an
        // error.
        if (v == -3) {
            ended = true;
            continue;
        }
        if (v < 0 || ended)
            fail(file, where + ": the tile data is not valid base64");
        // Old bits run off the top of acc without harm, since at most the low 12 bits are still
        // needed here.
        acc = acc << 6 | (uint32_t)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[o++] = (char)(acc >> bits & 0xFF);
        }
    }
    out.resize(o);
    return out;
}

// An empty method means uncompressed. Then the ids are counted from the data itself and the caller
// compares the count with cells; for compressed data the buffer is sized from cells beforehand, so
// damaged or oversized input cannot make it grow.
std::vector<uint32_t> base64Ids(const char *text, size_t n, const std::string &method, size_t cells,
                                const std::string &where, const std::string &file)
{
    const std::string in = base64(text, n, where, file);
    std::vector<uint32_t> ids;
    if (method.empty()) {
        if (in.size() % 4 != 0)
            fail(file, where + ": the tile data is not a whole number of tile ids");
        ids.resize(in.size() / 4);
    } else {
        ids.resize(cells);
    }
    uint8_t *out = (uint8_t *)ids.data();
    const size_t expected = ids.size() * 4;
    size_t got = 0;
    bool ok = false;
    if (method.empty()) {
        memcpy(out, in.data(), in.size());
        got = in.size();
        ok = true;
    } else if (method == "zlib" || method == "gzip") {
        z_stream zs{};
        // Adding 32 to the window size of 15 makes zlib detect the header, so one path serves both
        // names, whichever of the two formats the data is really in.
        if (inflateInit2(&zs, 15 + 32) != Z_OK) // a zlib or a gzip header
            fail(file, where + ": cannot start the decompressor");
        zs.next_in = (Bytef *)in.data();
        zs.avail_in = (uInt)in.size();
        zs.next_out = out;
        zs.avail_out = (uInt)expected;
        // Z_FINISH asks for the whole stream in one call. If the data needs more room than the
        // cells give, the result is not Z_STREAM_END and the data is refused; if it ends early,
        // got is less than expected.
        int rc = inflate(&zs, Z_FINISH);
        got = expected - zs.avail_out;
        inflateEnd(&zs);
        ok = rc == Z_STREAM_END;
    } else if (method == "zstd") {
        size_t rc = ZSTD_decompress(out, expected, in.data(), in.size());
        ok = !ZSTD_isError(rc);
        got = ok ? rc : 0;
    } else {
        fail(file, where + ": " + method + "-compressed tile data is not supported (zlib, gzip, zstd or none)");
    }
    if (!ok || got != expected)
        fail(file, where + ": the compressed tile data is damaged or of the wrong length");
    // Each id is rebuilt from its own four bytes, which gives the right number on any byte order.
    // Bytes 01 00 00 80 become 0x80000001.
    for (uint32_t &v : ids) { // little-endian in the file
        const uint8_t *b = (const uint8_t *)&v;
        v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    }
    return ids;
}

// Numbers are separated by one comma, with white space allowed around them. A comma after the last
// number is accepted, so "1,2," gives two ids; "1,,2" and "1 2" are refused. Empty text gives an
// empty list, which the caller has to compare with the cell count.
std::vector<uint32_t> csvIds(const std::string &text, const std::string &where, const std::string &file)
{
    std::vector<uint32_t> ids;
    // A digit and a comma per id is the shortest form, so half the text length is enough room,
    // give or take the last id.
    ids.reserve(text.size() / 2);
    const char *p = text.data(), *end = p + text.size();
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (true) {
        while (p < end && space(*p))
            p++;
        if (p == end)
            break;
        uint64_t v = 0;
        const char *start = p;
        // Stops as soon as v passes 32 bits, so a long run of digits cannot overflow the 64-bit
        // sum: 4294967295 passes and 4294967296 fails below.
        while (p < end && *p >= '0' && *p <= '9' && v <= 0xFFFFFFFFu)
            v = v * 10 + (uint64_t)(*p++ - '0');
        if (p == start || v > 0xFFFFFFFFu)
            fail(file, where + ": a tile id in the CSV tile data is not a 32-bit number");
        ids.push_back((uint32_t)v);
        while (p < end && space(*p))
            p++;
        if (p < end && *p != ',')
            fail(file, where + ": the CSV tile data holds something other than numbers and commas");
        if (p < end)
            p++;
    }
    return ids;
}

// from is the file that holds the name, not a folder; its last part is dropped. "maps/a.tmj" with
// "../tiles/b.png" gives "tiles/b.png". The work is on the text alone, so the file need not exist.
// generic_string gives forward slashes, which tilesetNames looks for.
std::string joinPath(const std::string &from, const std::string &name)
{
    stdfs::path n(name);
    if (n.is_absolute())
        return n.lexically_normal().generic_string();
    return (stdfs::path(from).parent_path() / n).lexically_normal().generic_string();
}

// Goes through parseNumber, so "16.0" and "1e3" count as the whole numbers 16 and 1000, while
// "1.5" fails. On failure out is left alone.
bool parseInt(const std::string &text, int64_t &out)
{
    double d;
    if (!parseNumber(text, d) || d != std::floor(d) || std::fabs(d) > 2147483647.0)
        return false;
    out = (int64_t)d;
    return true;
}

// White space may follow the number, but other text after it makes it fail, so "12px" is refused.
// Infinity and NaN, which strtod accepts as words, are refused too.
bool parseNumber(const std::string &text, double &out)
{
    if (text.empty() || text.size() > 64)
        return false;
    char buf[80];
    // The limit of 64 characters above keeps the text and its closing zero inside the 80 bytes.
    memcpy(buf, text.c_str(), text.size() + 1);
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older ERANGE would otherwise
    // reject a good number.
    errno = 0;
    double d = strtod(buf, &end);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        end++;
    if (end == buf || *end || errno == ERANGE || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

} // namespace tiled

// Always gives 4 bytes per pixel, RGBA, whatever the source holds. On failure why gets the reason
// and out keeps its old content.
bool decodeImage(const std::string &bytes, Image &out, std::string &why)
{
    int w = 0, h = 0, comp = 0;
    // stb_image takes the length as an int, hence the size test. stbi_info reads the dimensions
    // without decoding the pixels, so an oversized image is refused before memory is taken for it.
    if (bytes.size() > INT32_MAX ||
        !stbi_info_from_memory((const stbi_uc *)bytes.data(), (int)bytes.size(), &w, &h, &comp)) {
        why = "not an image the map compiler can read";
        return false;
    }
    // Both limits matter: 16384 x 16384 is 2^28 pixels and fails the second, while 8192 x 8192 is
    // exactly 2^26 and passes. The product is taken in 64 bits.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || (int64_t)w * h > (1 << 26)) {
        why = "larger than 16384 pixels on a side or 2^26 pixels in all";
        return false;
    }
    stbi_uc *px = stbi_load_from_memory((const stbi_uc *)bytes.data(), (int)bytes.size(), &w, &h, &comp, 4);
    if (!px) {
        why = "a damaged image";
        return false;
    }
    out.w = (uint32_t)w;
    out.h = (uint32_t)h;
    out.px.assign(px, px + (size_t)w * h * 4);
    stbi_image_free(px);
    return true;
}

// Zeroed at the start because deflateInit reads the allocator fields, and null there selects
// zlib's own.
struct PngStream::Deflater {
    z_stream zs{};
};

namespace {

// PNG stores its numbers with the high byte first: 258 becomes 00 00 01 02.
void putBE(std::string &s, uint32_t v)
{
    const char b[4] = {(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
    s.append(b, 4);
}

// a is left, b above, c above-left. The guess a + b - c is never formed; its distances to the
// three reduce to the differences here. For 10, 20, 12 they are 8, 2 and 6, so b is chosen. Equal
// distances must go to a, then b, as decoders undo the filter in that order.
inline uint8_t paeth(int16_t a, int16_t b, int16_t c)
{
    const int16_t pa = (int16_t)std::abs(b - c), pb = (int16_t)std::abs(a - c), pc = (int16_t)std::abs(a + b - 2 * c);
    return (uint8_t)(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The row filters, each but for the row's first pixel (which has no left
// neighbour): o[k] is the filtered byte at k + 4, cur[k] its left neighbour,
// up[k + 4] the byte above it and up[k] the one above-left. The loops go
// through blocks of kBlock bytes with fixed-length inner loops, which the
// compiler turns into vector code even at -O2.
const size_t kBlock = 16;

// Differences wrap modulo 256, which the decoder reverses: 3 - 5 is stored as 254. The second loop
// takes the bytes left after the last whole block.
void filterSub(uint8_t *__restrict o, const uint8_t *__restrict cur, size_t n)
{
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = i; k < i + kBlock; k++)
            o[k] = (uint8_t)(cur[k + 4] - cur[k]);
    for (; i < n; i++)
        o[i] = (uint8_t)(cur[i + 4] - cur[i]);
}

void filterUp(uint8_t *__restrict o, const uint8_t *__restrict cur, const uint8_t *__restrict up, size_t n)
{
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = i; k < i + kBlock; k++)
            o[k] = (uint8_t)(cur[k + 4] - up[k + 4]);
    for (; i < n; i++)
        o[i] = (uint8_t)(cur[i + 4] - up[i + 4]);
}

void filterAverage(uint8_t *__restrict o, const uint8_t *__restrict cur, const uint8_t *__restrict up, size_t n)
{
    size_t i = 0;
    // The sum is formed as an int, so it does not wrap: 200 and 101 give 301, halved and rounded
    // down to 150, as PNG requires.
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = i; k < i + kBlock; k++)
            o[k] = (uint8_t)(cur[k + 4] - ((cur[k] + up[k + 4]) >> 1));
    for (; i < n; i++)
        o[i] = (uint8_t)(cur[i + 4] - ((cur[i] + up[i + 4]) >> 1));
}

void filterPaeth(uint8_t *__restrict o, const uint8_t *__restrict cur, const uint8_t *__restrict up, size_t n)
{
    size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (size_t k = i; k < i + kBlock; k++)
            o[k] = (uint8_t)(cur[k + 4] - paeth(cur[k], up[k + 4], up[k]));
    for (; i < n; i++)
        o[i] = (uint8_t)(cur[i + 4] - paeth(cur[i], up[i + 4], up[i]));
}

// The sum of the bytes read as signed numbers, without their signs: kBlock
// running sums of 16 bits each, emptied before they can overflow.
uint64_t absSum(const uint8_t *__restrict o, size_t n)
{
    uint64_t total = 0;
    size_t i = 0;
    const size_t whole = n - n % kBlock;
    while (i < whole) {
        uint16_t acc[kBlock] = {};
        const size_t end = std::min(whole, i + 256 * kBlock); // 256 x 128 fits in 16 bits
        for (; i < end; i += kBlock)
            for (size_t k = 0; k < kBlock; k++) {
                // -128 has no positive counterpart in 8 bits, but -v is computed as an int and the
                // 128 fits in uint8_t.
                const int8_t v = (int8_t)o[i + k];
                acc[k] = (uint16_t)(acc[k] + (uint8_t)(v < 0 ? -v : v));
            }
        for (size_t k = 0; k < kBlock; k++)
            total += acc[k];
    }
    for (; i < n; i++) {
        const int8_t v = (int8_t)o[i];
        total += (uint8_t)(v < 0 ? -v : v);
    }
    return total;
}

} // namespace

// The signature and the IHDR chunk must come first in a PNG, so both are written before a row is
// accepted. The picture's size is thereby fixed from the start.
PngStream::PngStream(uint32_t w, uint32_t h, int level) : w_(w), h_(h), z_(new Deflater)
{
    out_.assign("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    putBE(ihdr, w);
    putBE(ihdr, h);
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, filters, no interlace
    chunk("IHDR", ihdr);
    if (deflateInit(&z_->zs, level) != Z_OK)
        throw Failure{"cannot start the PNG compressor"};
}

PngStream::~PngStream() { deflateEnd(&z_->zs); }

// The length counts the data alone, while the checksum covers type and data. The inner crc32 call
// does the type and its result seeds the outer one. For empty data, as in IEND, that seed comes
// back unchanged.
void PngStream::chunk(const char *type, const std::string &data)
{
    putBE(out_, (uint32_t)data.size());
    out_.append(type, 4);
    out_ += data;
    const uLong crc = crc32(crc32(0, (const Bytef *)type, 4), (const Bytef *)data.data(), (uInt)data.size());
    putBE(out_, (uint32_t)crc);
}

// Takes the next count rows of RGBA pixels and may be called repeatedly with successive bands.
// done_ counts the rows so far and prev_ keeps the last one, so filters work across calls as
// within one. Rows beyond the picture's height are ignored.
void PngStream::rows(const uint8_t *px, uint32_t count)
{
    const size_t stride = (size_t)w_ * 4, n = stride > 4 ? stride - 4 : 0, first = stride - n;
    // The five filtered forms of a row, one after the other, each with its filter's number first.
    std::vector<uint8_t> lines(5 * (stride + 1)), zero(done_ == 0 ? stride : 0);
    for (uint32_t r = 0; r < count && done_ < h_; r++, done_++) {
        const uint8_t *cur = px + r * stride;
        // The row above comes from the same band, or from prev_ for a band's first row, and is
        // null just for the picture's first row.
        const uint8_t *up = r > 0 ? cur - stride : done_ > 0 ? prev_.data() : nullptr;
        const uint8_t *above = up ? up : zero.data(); // the first row's average filter looks up at zeros
        uint8_t *line[5];
        for (uint8_t f = 0; f < 5; f++) {
            // After this step line[f] points at the filtered bytes, one past the filter's number,
            // which is why best steps back by one below.
            line[f] = &lines[f * (stride + 1)];
            *line[f]++ = f;
        }
        memcpy(line[0], cur, stride);
        // A missing left neighbour counts as 0, so average becomes half the byte above, and
        // paeth(0, b, 0) gives b.
        for (size_t i = 0; i < first; i++) { // no pixel to the left: "sub" is "none", Paeth is "up"
            line[1][i] = cur[i];
            line[2][i] = line[4][i] = (uint8_t)(cur[i] - above[i]);
            line[3][i] = (uint8_t)(cur[i] - above[i] / 2);
        }
        filterSub(line[1] + first, cur, n);
        filterUp(line[2] + first, cur, above, n);
        filterAverage(line[3] + first, cur, above, n);
        filterPaeth(line[4] + first, cur, above, n);
        // Each row takes the filter whose bytes, read as signed, sum smallest (the first of equals);
        // with no row above, "up" is "none" and Paeth is "sub".
        uint64_t best_sum = UINT64_MAX;
        const uint8_t *best = nullptr;
        for (uint8_t f = 0; f < 5; f++) {
            if (!up && (f == 2 || f == 4))
                continue;
            const uint64_t sum = absSum(line[f], stride);
            if (sum < best_sum) {
                best_sum = sum;
                best = line[f] - 1;
            }
        }
        z_->zs.next_in = (Bytef *)best;
        z_->zs.avail_in = (uInt)(stride + 1);
        // Worked out before the loop header advances done_, so it is true for the picture's final
        // row.
        const bool last = done_ + 1 == h_;
        int rc;
        // A full output buffer means more may be waiting, so the loop goes on. It must not end
        // before the input is used up, since the next row overwrites lines. The final row goes on
        // until zlib reports the end of the stream.
        do {
            uint8_t buf[65536];
            z_->zs.next_out = buf;
            z_->zs.avail_out = sizeof buf;
            rc = deflate(&z_->zs, last ? Z_FINISH : Z_NO_FLUSH);
            idat_.append((const char *)buf, sizeof buf - z_->zs.avail_out);
        } while (z_->zs.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    // A copy, because the caller may reuse its buffer before the next band.
    if (count > 0)
        prev_.assign(px + (size_t)(count - 1) * stride, px + (size_t)count * stride);
    // The compressed data is held back and written as one IDAT chunk, so the bytes form a whole
    // PNG once the last row is in. Clearing idat_ keeps a further call from adding the closing
    // chunks again.
    if (done_ == h_ && !idat_.empty()) {
        chunk("IDAT", idat_);
        idat_.clear();
        chunk("IEND", "");
    }
}

// img.px must hold w * h * 4 bytes, as decodeImage leaves it.
std::string encodePng(const Image &img, int level)
{
    PngStream png(img.w, img.h, level);
    png.rows(img.px.data(), img.h);
    return png.bytes();
}

} // namespace tvmap
