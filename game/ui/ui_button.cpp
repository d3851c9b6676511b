/*
 * ui_button.cpp - a push button around one child widget (usually a label).
 *
 * A click activates on release over the button: a press marks it pressed,
 * a release while pressed sends UI_EVENT_ACTIVATE to its own handlers, and
 * leaving it cancels. Return, keypad enter and space only show the pressed
 * look; keys never activate. A left click takes the keyboard focus.
 *
 * While the pointer is over an enabled button its face is lit (a pale
 * rectangle inside the frame), so a player sees what a click would press;
 * a disabled button is drawn greyed by whoever draws it (uiRender) and is
 * never lit.
 *
 * Needs: line buffers. The button owns (and destroys) its child only when
 * it made the child itself (ui_button_label_new).
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Button {
    UiWidget *child = nullptr;
    int32_t pressed = 0;
    LineBuffer *outline = nullptr; /* 8 lines: outer and inner frame */
    LineBuffer *look = nullptr;    /* 4 lines: the pressed look */
    RectBuffer *face = nullptr;    /* 1 rectangle: the lit face under the pointer */
    // True only while child is the label made by ui_button_label_new; replacing the child clears
    // it, so a child supplied by the caller is not destroyed with the button.
    bool owns_child = false;
};

Button *buttonOf(UiWidget *w) { return (Button *)w->priv; }

/* The child sits one spacing and the 2-pixel frame inside the button. */
void childRect(const UiWidget *w, uint32_t &x, uint32_t &y, uint32_t &cw, uint32_t &ch)
{
    // With spacing 4, a button at (10, 10, 60, 30) gives its child (16, 16, 48, 18). In 64 bits a
    // button smaller than its own frame yields a negative size, which uiSize turns into 0.
    int64_t s = ui_tk.spacing;
    x = uiSize(w->x + s + 2);
    y = uiSize(w->y + s + 2);
    cw = uiSize((int64_t)w->w - 2 * s - 4);
    ch = uiSize((int64_t)w->h - 2 * s - 4);
}

void buttonResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Button *b = buttonOf(w);
    if (b->child) {
        uint32_t cx, cy, cw, ch;
        childRect(w, cx, cy, cw, ch);
        b->child->resize(b->child, cx, cy, cw, ch);
    }
    const int64_t X = x, Y = y, W = width, H = height;
    LineBuffer *o = b->outline;
    tv_render_line_move(o, 0, uiPx(X), uiPx(Y), uiPx(X + W - 1), uiPx(Y));
    tv_render_line_move(o, 1, uiPx(X), uiPx(Y + H), uiPx(X + W - 1), uiPx(Y + H));
    tv_render_line_move(o, 2, uiPx(X), uiPx(Y + 1), uiPx(X), uiPx(Y + H));
    tv_render_line_move(o, 3, uiPx(X + W), uiPx(Y + 1), uiPx(X + W), uiPx(Y + H));
    tv_render_line_move(o, 4, uiPx(X + 2), uiPx(Y + 2), uiPx(X + W - 3), uiPx(Y + 2));
    tv_render_line_move(o, 5, uiPx(X + 2), uiPx(Y + H - 2), uiPx(X + W - 3), uiPx(Y + H - 2));
    tv_render_line_move(o, 6, uiPx(X + 2), uiPx(Y + 3), uiPx(X + 2), uiPx(Y + H - 2));
    tv_render_line_move(o, 7, uiPx(X + W - 2), uiPx(Y + 3), uiPx(X + W - 2), uiPx(Y + H - 2));
    tv_render_rect_move(b->face, 0, uiPx(X + 3), uiPx(Y + 3), uiPx(X + W - 2), uiPx(Y + H - 2));
    LineBuffer *p = b->look;
    tv_render_line_move(p, 0, uiPx(X), uiPx(Y + 1), uiPx(X + W - 1), uiPx(Y + 1));
    tv_render_line_move(p, 1, uiPx(X), uiPx(Y + H - 1), uiPx(X + W - 1), uiPx(Y + H - 1));
    tv_render_line_move(p, 2, uiPx(X + 1), uiPx(Y), uiPx(X + 1), uiPx(Y + H - 1));
    tv_render_line_move(p, 3, uiPx(X + W - 1), uiPx(Y), uiPx(X + W - 1), uiPx(Y + H - 1));
}

void buttonRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    Button *b = buttonOf(w);
    if (b->child && b->child->request_size) {
        b->child->request_size(b->child, width, height);
    } else {
        *width = 0;
        *height = 0;
    }
    // This is 4 pixels more than childRect takes off. With spacing 4, a child wanting 40 x 10
    // makes a button of 56 x 26, and at that size the child receives 44 x 14.
    int32_t extra = 2 * ui_tk.spacing + 8;
    *width += extra;
    *height += extra;
}

void buttonRender(UiWidget *w)
{
    Button *b = buttonOf(w);
    if (uiHovered(w) && !b->pressed) {
        UiPaleTint lit(15);
        tv_render_rect_draw(b->face, 1);
    }
    if (b->child)
        uiRender(b->child);
    tv_render_line_draw(b->outline, 8);
    if (b->pressed)
        tv_render_line_draw(b->look, 4);
}

void buttonMouse(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->mouse)
        return;
    Button *b = buttonOf(w);
    uint8_t buttons = event->mouse->buttons;
    switch (type) {
    case UI_EVENT_MOUSE_DOWN:
        // The focus moves only when left is the sole button down, whereas either button marks the
        // widget pressed.
        if (buttons == UI_MOUSE_LEFT)
            ui_tk.focus = w;
        if (buttons)
            b->pressed = 1;
        break;
    case UI_EVENT_MOUSE_UP:
        // A release also arrives when right is let go while left stays down; the button then
        // remains pressed and waits for the left one.
        if (buttons & UI_MOUSE_LEFT)
            break;
        if (b->pressed) {
            b->pressed = 0; /* before the send: a handler may hide or replace the button */
            UiEvent ev;
            // ui_events replaces prev_mouse only after the panes have been served, so during a
            // release it still shows the previous frame, with the released button's bit set.
            ev.mouse = &ui_tk.prev_mouse;
            w->events->send(w, UI_EVENT_ACTIVATE, &ev);
        }
        break;
    case UI_EVENT_MOUSE_LEAVE:
        // Returning with the mouse button still held does not press again, because enter and held
        // events end in the default case.
        b->pressed = 0;
        break;
    default:
        break;
    }
}

void buttonKeys(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->key)
        return;
    uint32_t k = event->key->key;
    if (k != 13 && k != 271 && k != 32)
        return;
    if (type == UI_EVENT_KEY_DOWN)
        buttonOf(w)->pressed = 1;
    else if (type == UI_EVENT_KEY_UP)
        buttonOf(w)->pressed = 0;
}

void buttonSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    Button *b = buttonOf(w);
    if (prop == UI_BUTTON_PRESSED) {
        b->pressed = (int32_t)value;
    } else if (prop == UI_BUTTON_CHILD) {
        UiWidget *old = b->child;
        UiWidget *child = (UiWidget *)value;
        // Without this check, setting an owned label a second time would destroy it below while
        // the button still points at it.
        if (old == child)
            return;
        uint32_t cx, cy, cw, ch;
        if (old) {
            // The replacement takes over the old child's rectangle, so it is in place at once
            // without a new layout of the button.
            cx = old->x;
            cy = old->y;
            cw = old->w;
            ch = old->h;
        } else {
            childRect(w, cx, cy, cw, ch);
        }
        b->child = child;
        if (child)
            child->resize(child, cx, cy, cw, ch);
        // The old label goes last, after its rectangle has been copied and b->child no longer
        // refers to it. The new child stays the caller's.
        if (b->owns_child) {
            ui_widget_destroy(old);
            b->owns_child = false;
        }
    }
}

UiProp buttonGetProp(UiWidget *w, int32_t prop)
{
    Button *b = buttonOf(w);
    switch (prop) {
    case UI_BUTTON_CHILD: return (UiProp)b->child;
    case UI_BUTTON_PRESSED: return b->pressed;
    case UI_BUTTON_OUTLINE: return (UiProp)b->outline;
    case UI_BUTTON_PRESSED_LINES: return (UiProp)b->look;
    default: return 0;
    }
}

void buttonDestroy(UiWidget *w)
{
    if (!w)
        return;
    Button *b = buttonOf(w);
    tv_render_line_free(b->outline);
    tv_render_line_free(b->look);
    tv_render_rect_free(b->face);
    if (b->owns_child)
        ui_widget_destroy(b->child);
    delete b;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kButtonOps = {buttonDestroy, buttonSetProp, buttonGetProp, buttonResize, buttonRequestSize, buttonRender};

UiWidget *ui_button_new(UiWidget *child)
{
    Button *b = new (std::nothrow) Button;
    if (!b)
        return nullptr;
    b->child = child;
    b->outline = tv_render_line_new(8, 1);
    b->look = tv_render_line_new(4, 1);
    b->face = tv_render_rect_new(1);
    UiWidget *w = (b->outline && b->look && b->face) ? uiWidgetNew(b, true, kButtonOps) : nullptr;
    if (!w) {
        tv_render_line_free(b->outline);
        tv_render_line_free(b->look);
        tv_render_rect_free(b->face);
        delete b;
        return nullptr;
    }
    if (!uiHandlerAdd(w, buttonMouse, UI_MASK_MOUSE) || !uiHandlerAdd(w, buttonKeys, UI_MASK_KEYS)) {
        b->child = nullptr;
        buttonDestroy(w);
        return nullptr;
    }
    return w;
}

UiWidget *ui_button_label_new(Font *font, const char *text)
{
    UiWidget *label = ui_label_new(font, text);
    if (!label)
        return nullptr;
    UiWidget *w = ui_button_new(label);
    if (!w) {
        ui_widget_destroy(label);
        return nullptr;
    }
    buttonOf(w)->owns_child = true;
    return w;
}
