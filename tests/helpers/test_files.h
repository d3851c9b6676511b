/*
 * test_files.h - writes the small files tests feed the engine: PNG images
 * from a pixel function and files of given bytes.
 *
 * Needs: stb_image_write (part of the stb library the engine links).
 */
#ifndef TV_TEST_FILES_H
#define TV_TEST_FILES_H

#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

/* Pixel of an image as 0xAABBGGRR (r in the low byte). */
using TestPixelFn = std::function<uint32_t(int x, int y)>;

/* RGBA bytes of a w x h image, rows from the top. */
inline std::vector<uint8_t> test_rgba(int w, int h, const TestPixelFn &px)
{
    std::vector<uint8_t> buf((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint32_t p = px(x, y);
            uint8_t *d = &buf[((size_t)y * w + x) * 4];
            d[0] = p & 0xff, d[1] = (p >> 8) & 0xff, d[2] = (p >> 16) & 0xff, d[3] = p >> 24;
        }
    return buf;
}

/* Writes path as a PNG; aborts when it cannot. */
inline void test_write_png(const std::string &path, int w, int h, const TestPixelFn &px)
{
    const std::vector<uint8_t> buf = test_rgba(w, h, px);
    if (!stbi_write_png(path.c_str(), w, h, 4, buf.data(), w * 4))
        abort();
}

/* Writes path with the given bytes; aborts when it cannot. */
inline void test_write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        abort();
    fclose(f);
}

#endif
