/*
 * ui_spacer.cpp - an invisible widget that only asks for a size: fixed
 * ones keep a gap, expanding ones push their neighbours apart.
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Spacer {
    int32_t w = 0, h = 0;
};

void spacerResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
}

void spacerRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    const Spacer *s = (const Spacer *)w->priv;
    *width = s->w;
    *height = s->h;
}

void spacerDestroy(UiWidget *w)
{
    if (!w)
        return;
    delete (Spacer *)w->priv;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kSpacerOps = {spacerDestroy, nullptr, nullptr, spacerResize, spacerRequestSize, nullptr};

UiWidget *ui_spacer_sized_new(int32_t width, int32_t height)
{
    Spacer *s = new (std::nothrow) Spacer;
    if (!s)
        return nullptr;
    s->w = width;
    s->h = height;
    UiWidget *w = uiWidgetNew(s, true, kSpacerOps);
    if (!w) {
        delete s;
        return nullptr;
    }
    return w;
}

UiWidget *ui_spacer_new(void) { return ui_spacer_sized_new(0, 0); }
