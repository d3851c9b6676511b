/*
 * video.cpp - the window, the fixed OpenGL state, the render state and the
 * fade overlay.
 *
 * Needs: the platform layer (window, swap, clock) and the image loader for
 * the icon. Everything here runs on the thread that owns the OpenGL context;
 * nothing is locked. Limits: one window, fixed-function OpenGL 1.1 only.
 *
 * How it works.
 *
 * OpenGL is put into one fixed state at start-up (2D texturing on, identity
 * projection, a model-view that only ever holds the scroll offset, alpha
 * blending function set but blending off) and every drawing module relies
 * on it. The few things callers change - tint, offset, blending - are kept
 * here as well, so that temporary changes (colour arrays, the fade overlay,
 * foreign GL code) can be undone with tv_render_state_restore.
 *
 * The fade overlay is a full-screen quad drawn after the frame. Its opacity
 * is not accumulated frame by frame but recomputed from the clock: a
 * fade-in gives alpha = dt / duration, a fade-out 1 - dt / duration, with dt
 * counted from a start time. A fade-out that interrupts a fade-in moves its
 * start time back so that it continues from the opacity reached. When the
 * fade-in ends the overlay stays opaque (FADE_COVERED) until a fade-out; when
 * the fade-out ends the overlay is gone and no GL call is made any more.
 */
#include "engine.h"

#include <GL/gl.h>
#include <cstdlib>
#include <cstdio>

static VideoState &V() { return tv_engine->video; }

int32_t renderInit(void)
{
    VideoState &v = V();
    tilesheetCacheInit();
    v.fade_direction = 0;
    v.fade_status = FADE_IDLE;
    v.fade_alpha = 0;
    v.fade_start = 0;
    v.fade_elapsed = 0;
    v.blending = 0;
    return 0;
}

int32_t videoIconLoad(const char *path)
{
    if (!path)
        return 0;
    ImageData img = tv_img_load_raw(path);
    if (!img.pixels)
        return -1;
    tpw_icon_set(img.pixels, img.width, img.height);
    free(img.pixels);
    return 0;
}

int32_t videoInit(const char *caption, int32_t width, int32_t height, int32_t fullscreen)
{
    if (!tpw_window_open(caption, width, height, fullscreen, 16)) {
        fprintf(stderr, "videoInit(): Fatal error: Unable to open a window\n");
        const char *why = tpw_window_error();
        if (why && *why)
            fprintf(stderr, "videoInit(): %s\n", why);
        return -1;
    }
    VideoState &v = V();
    v.width = width;
    v.height = height;
    v.offset_x = v.offset_y = 0;
    v.sx = 2.0f / (float)width;
    v.sy = 2.0f / (float)height;
    v.frame_mark = tpw_ticks();
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    /* The mode in use: a display that refuses full screen leaves a window. */
    tv_engine->core.platform.fullscreen = tpw_window_fullscreen() ? fullscreen : 0;
    v.tint_r = v.tint_g = v.tint_b = v.tint_a = 1.0f;
    glColor4f(1, 1, 1, 1);
    return 0;
}

int32_t videoSwap(void)
{
    VideoState &v = V();
    tpw_swap_buffers();
    glClear(GL_COLOR_BUFFER_BIT);
    /* Hold presents at least 16 ms apart, counted from the end of the last
     * one. SDL 1.2 counts ticks on the wall clock: a sleep can end a
     * millisecond short of that clock, so the wait is topped up; and a wait
     * of more than one frame can only mean the clock stepped back, so it is
     * cut to 16 ms instead of stalling the game. */
    const uint32_t due = v.frame_mark + 16;
    int32_t wait = (int32_t)(due - tpw_ticks());
    tpw_delay(wait > 0 ? (uint32_t)(wait > 16 ? 16 : wait) : 0);
    while ((wait = (int32_t)(due - tpw_ticks())) > 0 && wait <= 16)
        tpw_delay(1);
    v.frame_mark = tpw_ticks();
    return 0;
}

void videoDestroy(void) {}

uint32_t renderTextureNew(int32_t format, int32_t width, int32_t height, const void *pixels)
{
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    GLint filter = format == TEX_RGBA8888 ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
#ifndef _WIN32
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 0x812F /* GL_CLAMP_TO_EDGE */);
#endif
    switch (format) {
    case TEX_RGBA4444:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, 0x8033 /* 4_4_4_4 */, pixels);
        break;
    case TEX_RGBA5551:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, 0x8034 /* 5_5_5_1 */, pixels);
        break;
    case TEX_ALPHA:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels);
        break;
    default:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        break;
    }
    return tex;
}

void renderTextureFree(uint32_t texture)
{
    GLuint t = texture;
    glDeleteTextures(1, &t);
}

void tv_render_begin(void)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void tv_render_end(void)
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void tv_render_blend_enable(void)
{
    V().blending = 1;
    glEnable(GL_BLEND);
}

void tv_render_blend_disable(void)
{
    V().blending = 0;
    glDisable(GL_BLEND);
}

void tv_render_tint(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    VideoState &v = V();
    v.tint_r = r / 255.0f;
    v.tint_g = g / 255.0f;
    v.tint_b = b / 255.0f;
    v.tint_a = a / 255.0f;
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
}

void tv_render_tint_get(uint8_t *r, uint8_t *g, uint8_t *b, uint8_t *a)
{
    const VideoState &v = V();
    if (r) *r = (uint8_t)(int)(v.tint_r * 255.0f);
    if (g) *g = (uint8_t)(int)(v.tint_g * 255.0f);
    if (b) *b = (uint8_t)(int)(v.tint_b * 255.0f);
    if (a) *a = (uint8_t)(int)(v.tint_a * 255.0f);
}

void tv_render_clearcolor_set(uint8_t r, uint8_t g, uint8_t b)
{
    const float k = 1.0f / 255.0f;
    glClearColor(r * k, g * k, b * k, 0);
}

static void applyOffset(void)
{
    const VideoState &v = V();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef((float)v.offset_x * v.sx, (float)v.offset_y * v.sy, 0);
}

void tv_render_offset(int32_t x, int32_t y)
{
    V().offset_x = -x;
    V().offset_y = y;
    applyOffset();
}

void tv_render_state_restore(void)
{
    applyOffset();
    glEnable(GL_TEXTURE_2D);
    if (V().blending)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

void tv_render_fade_in(uint32_t duration, uint8_t r, uint8_t g, uint8_t b)
{
    VideoState &v = V();
    if (v.fade_direction == 1.0f || v.fade_alpha == 1.0f)
        return;
    v.fade_r = r / 255.0f;
    v.fade_g = g / 255.0f;
    v.fade_b = b / 255.0f;
    v.fade_direction = 1.0f;
    v.fade_rate = 1.0f / (float)duration;
    v.fade_start = (int32_t)tpw_ticks();
    v.fade_status = FADE_IN;
}

void tv_render_fade_out(uint32_t duration)
{
    VideoState &v = V();
    if (v.fade_direction == -1.0f || v.fade_alpha == 0.0f)
        return;
    v.fade_direction = -1.0f;
    /* Start so that the opacity continues from elapsed / duration. */
    v.fade_start = (int32_t)(tpw_ticks() + (uint32_t)v.fade_elapsed - duration);
    v.fade_status = FADE_OUT;
    v.fade_rate = 1.0f / (float)duration;
}

int32_t tv_render_fade_status(void) { return V().fade_status; }

void renderFadeDraw(void)
{
    VideoState &v = V();
    if (v.fade_alpha == 0.0f && v.fade_status == FADE_IDLE)
        return;
    /* At least 1 ms, so that a fade of duration 0 (an infinite rate) ends at
     * once instead of computing 0 x infinity. */
    int32_t dt = (int32_t)(tpw_ticks() - (uint32_t)v.fade_start);
    if (dt < 1)
        dt = 1;
    if (v.fade_direction != 0.0f) {
        v.fade_elapsed = dt;
        v.fade_alpha = (float)dt * (v.fade_rate * v.fade_direction);
        if (v.fade_direction < 0)
            v.fade_alpha += 1.0f;
    }
    if (v.fade_alpha < 0 && v.fade_direction < 0) {
        v.fade_direction = 0;
        v.fade_status = FADE_IDLE;
        v.fade_alpha = 0;
    } else if (v.fade_alpha >= 1.0f && v.fade_direction > 0) {
        v.fade_alpha = 1.0f;
        v.fade_direction = 0;
        v.fade_status = FADE_COVERED;
    }
    static const GLfloat quad[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    if (!v.blending)
        glEnable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(v.fade_r, v.fade_g, v.fade_b, v.fade_alpha);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, quad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4f(v.tint_r, v.tint_g, v.tint_b, v.tint_a);
    if (!v.blending)
        glDisable(GL_BLEND);
}

void tv_render_logic_op(int32_t op)
{
    if (op == 0) {
        glDisable(GL_COLOR_LOGIC_OP);
        return;
    }
    GLenum mode;
    switch (op) {
    case 1: mode = GL_AND; break;
    case 2: mode = GL_NAND; break;
    case 3: mode = GL_OR; break;
    case 4: mode = GL_NOR; break;
    case 5: mode = GL_XOR; break;
    default: mode = GL_COPY; break;
    }
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(mode);
}
