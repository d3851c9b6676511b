/*
 * ui_progress.cpp - a progress bar from 0 to 100 with its percentage.
 *
 * The filled part is drawn with the XOR logic operation over the border and
 * the text, so the text stays readable where the bar covers it. Values
 * outside 0..100 are ignored. Progress bars take no input (no event table).
 *
 * Needs: fonts, text surfaces, line and rectangle buffers, logic operations.
 */
#include "ui_internal.h"

#include <cstdio>
#include <new>

namespace {

struct Progress {
    Font *font = nullptr;
    TextSurface *surface = nullptr;
    LineBuffer *border = nullptr;
    RectBuffer *bar = nullptr;
    int32_t value = 0;
    char text[8] = "0%";
};

Progress *progressOf(UiWidget *w) { return (Progress *)w->priv; }

/* The bar rectangle and the centred text for the current value. */
void progressLayout(UiWidget *w)
{
    Progress *p = progressOf(w);
    uint32_t inner = w->w >= 4 ? w->w - 4 : 0;
    uint32_t len = (uint32_t)((uint64_t)inner * (uint32_t)p->value / 100u);
    tv_render_rect_move(p->bar, 0, uiPx((int64_t)w->x + 2), uiPx((int64_t)w->y + 2),
                        uiPx((int64_t)w->x + 2 + len), uiPx((int64_t)w->y + w->h - 2));
    int32_t tw = 0;
    int32_t th = tv_font_string_geometrics(p->font, p->text, (int32_t)w->w, &tw);
    tv_text_surface_free(p->surface);
    p->surface = tv_text_surface_new(p->font, tv_utf8_chars_in_string(p->text), (int32_t)w->w,
                                     uiPx((int64_t)w->x + w->w / 2 - tw / 2), uiPx((int64_t)w->y + w->h / 2 - th / 2));
    tv_text_surface_string_append(p->surface, p->text);
}

void progressResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    uiOutline(progressOf(w)->border, x, y, width, height);
    progressLayout(w);
}

void progressRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    *width = 68;
    *height = tv_font_glyph_h(progressOf(w)->font) + 4;
}

void progressRender(UiWidget *w)
{
    Progress *p = progressOf(w);
    tv_render_line_draw(p->border, 4);
    tv_render_blend_enable();
    tv_text_surface_draw(p->surface);
    tv_render_blend_disable();
    tv_render_logic_op(5);
    tv_render_rect_draw(p->bar, 1);
    tv_render_logic_op(0);
}

void progressSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    if (prop != UI_PROGRESS_VALUE || value < 0 || value > 100)
        return;
    Progress *p = progressOf(w);
    p->value = (int32_t)value;
    snprintf(p->text, sizeof p->text, "%i%%", p->value);
    progressLayout(w);
}

UiProp progressGetProp(UiWidget *w, int32_t prop)
{
    Progress *p = progressOf(w);
    switch (prop) {
    case UI_PROGRESS_FONT: return (UiProp)p->font;
    case UI_PROGRESS_SURFACE: return (UiProp)p->surface;
    case UI_PROGRESS_VALUE: return p->value;
    case UI_PROGRESS_TEXT: return (UiProp)p->text;
    default: return 0;
    }
}

void progressDestroy(UiWidget *w)
{
    if (!w)
        return;
    Progress *p = progressOf(w);
    tv_text_surface_free(p->surface);
    tv_render_line_free(p->border);
    tv_render_rect_free(p->bar);
    delete p;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kProgressOps = {progressDestroy, progressSetProp, progressGetProp, progressResize, progressRequestSize, progressRender};

UiWidget *ui_progressbar_new(Font *font)
{
    Progress *p = new (std::nothrow) Progress;
    if (!p)
        return nullptr;
    p->font = font;
    p->border = tv_render_line_new(4, 1);
    p->bar = tv_render_rect_new(1);
    UiWidget *w = (p->border && p->bar) ? uiWidgetNew(p, false, kProgressOps) : nullptr;
    if (!w) {
        tv_render_line_free(p->border);
        tv_render_rect_free(p->bar);
        delete p;
        return nullptr;
    }
    return w;
}
