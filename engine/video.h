/*
 * video.h - window set-up, the fixed OpenGL state and the render state.
 *
 * The engine draws with fixed-function OpenGL 1.1: client arrays, one 2D
 * texture unit, an identity projection and a model-view that holds only a
 * translation. Pixels (0,0 top-left, y down) become device units as
 * x*sx - 1 and 1 - y*sy. Everything here runs on the thread that owns the
 * OpenGL context.
 */
#ifndef TV_VIDEO_H
#define TV_VIDEO_H

#include <stdint.h>

enum { FADE_OUT = -1, FADE_IDLE = 0, FADE_IN = 1, FADE_COVERED = 2 };
enum { TEX_RGBA8888 = 0, TEX_RGBA4444 = 1, TEX_RGBA5551 = 2, TEX_ALPHA = 3 };

struct VideoState {
    float fade_r, fade_g, fade_b;
    float fade_alpha;     /* 0 clear .. 1 opaque */
    float fade_rate;      /* 1 / duration in ms */
    int32_t fade_start;   /* clock reading the fade counts from */
    int32_t fade_elapsed; /* last distance computed by a running fade */
    float fade_direction; /* +1 in, -1 out, 0 none */
    int32_t fade_status;  /* FADE_* */
    float sx, sy;         /* 2 / width, 2 / height */
    int32_t width, height;
    uint32_t frame_mark;  /* clock at the end of the last present */
    int32_t offset_x;     /* minus the x last given to tv_render_offset */
    int32_t offset_y;     /* the y last given to tv_render_offset */
    float tint_r, tint_g, tint_b, tint_a;
    int32_t blending;
};

int32_t renderInit(void);
int32_t videoIconLoad(const char *path);
int32_t videoInit(const char *caption, int32_t width, int32_t height, int32_t fullscreen);
void renderFadeDraw(void);
int32_t videoSwap(void);
void videoDestroy(void);
/* New OpenGL texture of a TEX_* format; pixels may be null. */
uint32_t renderTextureNew(int32_t format, int32_t width, int32_t height, const void *pixels);
void renderTextureFree(uint32_t texture);

#endif
