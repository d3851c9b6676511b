/*
 * ui_label.cpp - a text wrapped to the label's width and centred in both
 * directions.
 *
 * Needs: fonts and text surfaces. The label keeps the caller's text
 * pointer (not a copy) and the caller's font; both must outlive it. After
 * changing the text in place, set it again (UI_LABEL_TEXT) to re-lay it.
 * Labels take no input (no event table).
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Label {
    Font *font = nullptr;
    TextSurface *surface = nullptr;
    const char *text = "";
};

Label *labelOf(UiWidget *w) { return (Label *)w->priv; }

void labelResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Label *l = labelOf(w);
    int32_t tw = 0;
    int32_t th = tv_font_string_geometrics(l->font, l->text, (int32_t)width, &tw);
    tv_text_surface_free(l->surface);
    l->surface = tv_text_surface_new(l->font, tv_utf8_chars_in_string(l->text), (int32_t)width,
                                     uiPx((int64_t)x + width / 2 - tw / 2), uiPx((int64_t)y + height / 2 - th / 2));
    tv_text_surface_string_append(l->surface, l->text);
}

void labelRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    Label *l = labelOf(w);
    int32_t used = *width;
    if (used == -1)
        used = tv_font_string_w(l->font, l->text) + ui_tk.spacing;
    if (used == 0 || *height == 0)
        return;
    int32_t tw = 0;
    *height = tv_font_string_geometrics(l->font, l->text, used, &tw);
    if (*width == -1)
        *width = tw + ui_tk.spacing;
}

void labelRender(UiWidget *w)
{
    tv_render_blend_enable();
    tv_text_surface_draw(labelOf(w)->surface);
    tv_render_blend_disable();
}

void labelSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    Label *l = labelOf(w);
    if (prop == UI_LABEL_FONT) {
        l->font = (Font *)value;
    } else if (prop == UI_LABEL_TEXT) {
        l->text = value ? (const char *)value : "";
        uiRelayout(w);
    }
}

UiProp labelGetProp(UiWidget *w, int32_t prop)
{
    Label *l = labelOf(w);
    switch (prop) {
    case UI_LABEL_FONT: return (UiProp)l->font;
    case UI_LABEL_SURFACE: return (UiProp)l->surface;
    case UI_LABEL_TEXT: return (UiProp)l->text;
    default: return 0;
    }
}

void labelDestroy(UiWidget *w)
{
    if (!w)
        return;
    Label *l = labelOf(w);
    tv_text_surface_free(l->surface);
    delete l;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kLabelOps = {labelDestroy, labelSetProp, labelGetProp, labelResize, labelRequestSize, labelRender};

UiWidget *ui_label_new(Font *font, const char *text)
{
    Label *l = new (std::nothrow) Label;
    if (!l)
        return nullptr;
    l->font = font;
    l->text = text ? text : "";
    UiWidget *w = uiWidgetNew(l, false, kLabelOps);
    if (!w) {
        delete l;
        return nullptr;
    }
    return w;
}
