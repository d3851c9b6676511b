/*
 * tpw_common.cpp - platform services that are the same on every backend:
 * the power-of-two helper and the isometric conversions.
 */
#include "tpw.h"

uint32_t tpw_util_next_pow2(uint32_t v)
{
    if (v > 0x80000000u)
        return 0;
    uint32_t r = 1;
    while (r < v)
        r <<= 1;
    return r;
}

/* hw, hh are half the tile's width and height; every division truncates
 * toward zero. Tiles narrower or lower than 2 pixels have no isometric
 * position: both outputs become 0 rather than dividing by zero. */
void tpw_util_screen_to_iso(int32_t x, int32_t y, int32_t tw, int32_t th, int32_t *i, int32_t *j)
{
    int64_t hw = tw >> 1, hh = th >> 1;
    int64_t d = 2 * hw * hh;
    if (i)
        *i = d ? (int32_t)((hh * x + hw * y) / d) : 0;
    if (j)
        *j = d ? (int32_t)((hw * y - hh * x) / d) : 0;
}

void tpw_util_iso_to_screen(int32_t i, int32_t j, int32_t tw, int32_t th, int32_t *x, int32_t *y)
{
    int32_t hw = tw >> 1, hh = th >> 1;
    if (x)
        *x = hw * (i - j);
    if (y)
        *y = hh * (i + j);
}
