/*
 * ui_checkbox.cpp - an 8 x 8 tick box centred in its rectangle.
 *
 * A left click (which also takes the keyboard focus) or return, keypad
 * enter or space toggles it and sends UI_EVENT_ACTIVATE.
 *
 * Needs: line buffers.
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Checkbox {
    // Kept at 0 or 1 by both the toggle and the property setter.
    int32_t ticked = 0;
    LineBuffer *box = nullptr;   /* 4 lines */
    LineBuffer *cross = nullptr; /* 2 lines */
};

Checkbox *checkboxOf(UiWidget *w) { return (Checkbox *)w->priv; }

void checkboxResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Checkbox *c = checkboxOf(w);
    // The square keeps its size whatever the rectangle: (10, 10, 21, 20) has its centre at (20,
    // 20), since 21 / 2 is 10, and the box runs from 16 to 24 both ways. In a rectangle narrower
    // than 8 it sticks out on both sides.
    int32_t l = uiPx((int64_t)x + width / 2 - 4), t = uiPx((int64_t)y + height / 2 - 4);
    int32_t r = uiPx((int64_t)x + width / 2 + 4), b = uiPx((int64_t)y + height / 2 + 4);
    tv_render_line_move(c->box, 0, l, t, r, t);
    tv_render_line_move(c->box, 1, l, b, r, b);
    tv_render_line_move(c->box, 2, l, t, l, b);
    tv_render_line_move(c->box, 3, r, t, r, b);
    tv_render_line_move(c->cross, 0, l, t, r, b);
    tv_render_line_move(c->cross, 1, r, t, l, b);
}

void checkboxRequestSize(UiWidget *, int32_t *width, int32_t *height)
{
    *width = 8;
    *height = 8;
}

void checkboxRender(UiWidget *w)
{
    Checkbox *c = checkboxOf(w);
    tv_render_line_draw(c->box, 4);
    if (c->ticked)
        tv_render_line_draw(c->cross, 2);
}

void checkboxToggle(UiWidget *w)
{
    Checkbox *c = checkboxOf(w);
    // The state flips before the send, so a handler reading UI_CHECKBOX_TICKED sees the new value.
    // The event carries a null pointer, so handlers must not read mouse data from it.
    c->ticked = !c->ticked;
    w->events->send(w, UI_EVENT_ACTIVATE, &ui_no_event);
}

void checkboxMouse(UiWidget *w, uint32_t, const UiEvent *event)
{
    // The type needs no test because the handler is registered for UI_EVENT_MOUSE_DOWN alone. The
    // toggle therefore happens on the press, and not while right is held as well.
    if (!uiEnabled(w) || !event->mouse || event->mouse->buttons != UI_MOUSE_LEFT)
        return;
    ui_tk.focus = w;
    checkboxToggle(w);
}

void checkboxKeys(UiWidget *w, uint32_t type, const UiEvent *event)
{
    // The key mask lets releases through too; without this test one keystroke would toggle twice.
    if (!uiEnabled(w) || type != UI_EVENT_KEY_DOWN || !event->key)
        return;
    uint32_t k = event->key->key;
    if (k == 13 || k == 271 || k == 32)
        checkboxToggle(w);
}

void checkboxSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    // Setting the property sends no UI_EVENT_ACTIVATE, so a handler may correct the tick without
    // calling itself again.
    if (prop == UI_CHECKBOX_TICKED)
        checkboxOf(w)->ticked = value != 0;
}

UiProp checkboxGetProp(UiWidget *w, int32_t prop)
{
    Checkbox *c = checkboxOf(w);
    switch (prop) {
    case UI_CHECKBOX_TICKED: return c->ticked;
    case UI_CHECKBOX_BOX: return (UiProp)c->box;
    case UI_CHECKBOX_CROSS: return (UiProp)c->cross;
    default: return 0;
    }
}

void checkboxDestroy(UiWidget *w)
{
    if (!w)
        return;
    Checkbox *c = checkboxOf(w);
    tv_render_line_free(c->box);
    tv_render_line_free(c->cross);
    delete c;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kCheckboxOps = {checkboxDestroy, checkboxSetProp, checkboxGetProp, checkboxResize, checkboxRequestSize, checkboxRender};

UiWidget *ui_checkbox_new(void)
{
    Checkbox *c = new (std::nothrow) Checkbox;
    if (!c)
        return nullptr;
    c->box = tv_render_line_new(4, 1);
    c->cross = tv_render_line_new(2, 1);
    UiWidget *w = (c->box && c->cross) ? uiWidgetNew(c, true, kCheckboxOps) : nullptr;
    if (!w) {
        tv_render_line_free(c->box);
        tv_render_line_free(c->cross);
        delete c;
        return nullptr;
    }
    if (!uiHandlerAdd(w, checkboxMouse, UI_EVENT_MOUSE_DOWN) || !uiHandlerAdd(w, checkboxKeys, UI_MASK_KEYS)) {
        // From here on the widget owns both buffers, so one destroy call releases everything,
        // including a mouse handler already added.
        checkboxDestroy(w);
        return nullptr;
    }
    return w;
}
