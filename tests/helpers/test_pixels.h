/*
 * test_pixels.h - reading the test window's pixels back for the window tests
 * (OpenGL, so Linux test programs only). Reads the back buffer, so call it
 * after drawing and before the frame is presented.
 */
#pragma once

#include <GL/gl.h>

#include <cstdint>

/* 0xRRGGBB of pixel (x, y) of the 640 x 480 test window, y counted from the top. */
inline uint32_t pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}
