/*
 * ui_slider.cpp - a slider with a fixed number of steps.
 *
 * The track runs across the slider with one tick per step, c = (w - 4) /
 * (steps - 1) pixels apart; the knob sits on the tick of the current value.
 * Holding a button over the slider moves the knob to the step nearest the
 * pointer (the number of step midpoints left of it); releasing, or leaving
 * while a button is held, sends UI_EVENT_ACTIVATE.
 *
 * A slider with fewer than 2 steps has no distance between ticks: it is
 * laid out with c = 0 (all ticks and the knob at the left end) and its
 * value stays 0. Negative step counts count as 0.
 *
 * Needs: line and rectangle buffers. The line buffer keeps the capacity of
 * the steps given at creation; with more steps set later only the lines
 * that fit are drawn.
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Slider {
    LineBuffer *lines = nullptr; /* track and ticks */
    RectBuffer *knob = nullptr;
    int32_t value = 0;
    int32_t steps = 0;
};

Slider *sliderOf(UiWidget *w) { return (Slider *)w->priv; }

/* Distance between ticks; 0 for fewer than 2 steps. */
uint32_t tickDistance(const UiWidget *w, const Slider *s)
{
    if (s->steps < 2)
        return 0;
    return (w->w - 4u) / (uint32_t)(s->steps - 1);
}

int32_t clampValue(int32_t v, int32_t steps)
{
    if (v >= steps)
        v = steps - 1;
    return v < 0 ? 0 : v;
}

void sliderResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Slider *s = sliderOf(w);
    uint32_t c = tickDistance(w, s);
    int64_t mid = (int64_t)y + height / 2;
    tv_render_line_move(s->lines, 0, uiPx((int64_t)x + 2), uiPx(mid), uiPx((int64_t)x + width - 2), uiPx(mid));
    for (int32_t i = 0; i < s->steps; i++) {
        int32_t tx = uiPx((int64_t)x + (int64_t)i * c + 2);
        tv_render_line_move(s->lines, (uint32_t)i + 1, tx, uiPx(mid - 2), tx, uiPx(mid + 2));
    }
    int64_t kx = (int64_t)x + (int64_t)c * s->value;
    tv_render_rect_move(s->knob, 0, uiPx(kx), uiPx(mid - 4), uiPx(kx + 4), uiPx(mid + 4));
}

void sliderRequestSize(UiWidget *, int32_t *width, int32_t *height)
{
    *width = 64;
    *height = 8;
}

void sliderRender(UiWidget *w)
{
    Slider *s = sliderOf(w);
    tv_render_line_draw(s->lines, (uint32_t)s->steps + 1);
    tv_render_rect_draw(s->knob, 1);
}

void sliderHeld(UiWidget *w, uint32_t, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->mouse)
        return;
    Slider *s = sliderOf(w);
    int64_t c = tickDistance(w, s);
    int32_t v = 0;
    for (int32_t i = 0; i < s->steps; i++)
        if ((int64_t)w->x + c / 2 + c * i + 2 < (int64_t)event->mouse->x)
            v++;
    s->value = clampValue(v, s->steps);
    uiRelayout(w);
}

/* Release, or leaving with a button held, ends a change. Works even when disabled. */
void sliderRelease(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (type == UI_EVENT_MOUSE_UP || (type == UI_EVENT_MOUSE_LEAVE && event->mouse && event->mouse->buttons))
        w->events->send(w, UI_EVENT_ACTIVATE, &ui_no_event);
}

void sliderSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    Slider *s = sliderOf(w);
    if (prop == UI_SLIDER_VALUE) {
        s->value = clampValue(value > INT32_MAX ? INT32_MAX : (int32_t)value, s->steps);
    } else if (prop == UI_SLIDER_STEPS) {
        s->steps = value < 0 ? 0 : value > INT32_MAX - 1 ? INT32_MAX - 1 : (int32_t)value;
        s->value = clampValue(s->value, s->steps);
    } else {
        return;
    }
    uiRelayout(w);
}

UiProp sliderGetProp(UiWidget *w, int32_t prop)
{
    Slider *s = sliderOf(w);
    switch (prop) {
    case UI_SLIDER_VALUE: return s->value;
    case UI_SLIDER_STEPS: return s->steps;
    default: return 0;
    }
}

void sliderDestroy(UiWidget *w)
{
    if (!w)
        return;
    Slider *s = sliderOf(w);
    tv_render_line_free(s->lines);
    tv_render_rect_free(s->knob);
    delete s;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kSliderOps = {sliderDestroy, sliderSetProp, sliderGetProp, sliderResize, sliderRequestSize, sliderRender};

UiWidget *ui_slider_new(int32_t steps)
{
    Slider *s = new (std::nothrow) Slider;
    if (!s)
        return nullptr;
    s->steps = steps < 0 ? 0 : steps;
    s->lines = tv_render_line_new((uint32_t)s->steps + 1, 1);
    s->knob = tv_render_rect_new(1);
    UiWidget *w = (s->lines && s->knob) ? uiWidgetNew(s, true, kSliderOps) : nullptr;
    if (!w) {
        tv_render_line_free(s->lines);
        tv_render_rect_free(s->knob);
        delete s;
        return nullptr;
    }
    if (!uiHandlerAdd(w, sliderHeld, UI_EVENT_MOUSE_HELD) ||
        !uiHandlerAdd(w, sliderRelease, UI_EVENT_MOUSE_UP | UI_EVENT_MOUSE_LEAVE)) {
        sliderDestroy(w);
        return nullptr;
    }
    return w;
}
