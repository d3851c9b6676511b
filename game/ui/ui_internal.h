/*
 * ui_internal.h - what the toolkit's sources share: the toolkit state, the
 * widget record helpers and small geometry helpers. Not for the game.
 */
#ifndef RB_UI_INTERNAL_H
#define RB_UI_INTERNAL_H

#include "ui.h"

#include <cstdint>

/* The one toolkit state of the program. */
struct UiToolkit {
    int32_t spacing = 0;
    UiWidget *focus = nullptr;
    UiMouseEvent prev_mouse{};
    UiKeyEvent key{};  /* the current key record; its modifier byte persists */
    UiKeyEvent held{}; /* the key being repeated */
    int32_t repeat = 0;
    UiPaneList popup{};
    UiHandler *global = nullptr;
    int32_t global_sending = 0;
    uint32_t global_changes = 0; /* bumped by every global removal */
    int32_t global_removed = 0;
    int32_t in_events = 0;   /* > 0 while ui_events runs */
    uint32_t blink = 0;      /* entry cursor blink counter */
    int32_t drag = -1;       /* list box knob drag offset; -1 = not dragging */
    UiMouseEvent pointer{};  /* this frame's mouse, for the hover look */
    int32_t inactive = 0;    /* > 0 while panes under a popup are drawn: no hover there */
    int32_t greyed = 0;      /* > 0 while a disabled widget (and what it holds) is drawn */
};
extern UiToolkit ui_tk;

/* The six operation slots of a widget kind; a null slot keeps its default. */
struct UiWidgetOps {
    void (*destroy)(UiWidget *w);
    void (*set_prop)(UiWidget *w, int32_t prop, UiProp value);
    UiProp (*get_prop)(UiWidget *w, int32_t prop);
    void (*resize)(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void (*request_size)(UiWidget *w, int32_t *width, int32_t *height);
    void (*render)(UiWidget *w);
};

/* A new widget record with its kind's slots filled, the enabled bit set
 * and, when with_table, an empty event table; null on failure. */
UiWidget *uiWidgetNew(void *priv, bool with_table, const UiWidgetOps &ops);
/* Frees the table, its handlers and the record (not the private data);
 * drops the focus and the held key if they belonged to the widget. */
void uiWidgetFree(UiWidget *w);
/* Adds a handler; false when it could not be allocated. */
bool uiHandlerAdd(UiWidget *w, UiHandlerFunc fn, uint32_t mask);

/* Defaults for slots a kind does not need. */
void uiNoSetProp(UiWidget *w, int32_t prop, UiProp value);
UiProp uiNoGetProp(UiWidget *w, int32_t prop);
void uiNoRender(UiWidget *w);

/* True when the widget takes input (enabled bit set). */
inline bool uiEnabled(const UiWidget *w) { return w && (w->flags & UI_FLAG_ENABLED); }

/* Strictly inside: x < px < x + w and y < py < y + h. */
inline bool uiInside(const UiWidget *w, uint32_t px, uint32_t py)
{
    return (uint64_t)w->x < px && (uint64_t)px < (uint64_t)w->x + w->w && (uint64_t)w->y < py &&
           (uint64_t)py < (uint64_t)w->y + w->h;
}

/* A size computed in signed arithmetic, given to a child: never below 0. */
inline uint32_t uiSize(int64_t v) { return v < 0 ? 0u : v > 0xffffffffll ? 0xffffffffu : (uint32_t)v; }

/* Pixel coordinate for the engine (computed wide, then narrowed). */
inline int32_t uiPx(int64_t v) { return (int32_t)v; }

/* Draws a widget through its render slot; a disabled one, and everything
 * it holds, in the greyed tint (the current tint mixed half way to white). */
void uiRender(UiWidget *w);

/* While it lives, the tint is the one before it mixed towards white by
 * sixteenths/16 (8: half way, the greyed look); the old tint comes back after. */
struct UiPaleTint {
    uint8_t r, g, b, a;
    explicit UiPaleTint(int32_t sixteenths)
    {
        tv_render_tint_get(&r, &g, &b, &a);
        auto mix = [sixteenths](uint8_t c) { return (uint8_t)((c * (16 - sixteenths) + 255 * sixteenths) / 16); };
        tv_render_tint(mix(r), mix(g), mix(b), a);
    }
    ~UiPaleTint() { tv_render_tint(r, g, b, a); }
    UiPaleTint(const UiPaleTint &) = delete;
    UiPaleTint &operator=(const UiPaleTint &) = delete;
};
#define UI_GREYED_SIXTEENTHS 8

/* True when the pointer is over an enabled widget that is not under a
 * popup: such a widget may show that it would react (hover look). */
bool uiHovered(const UiWidget *w);

/* Writes the outline of (x, y, w, h) into lines 0-3 of a buffer. */
void uiOutline(LineBuffer *lines, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

/* Lays a widget out again in its current rectangle. */
inline void uiRelayout(UiWidget *w) { w->resize(w, w->x, w->y, w->w, w->h); }

/* The toolkit's own event for ACTIVATE sent without data. */
extern const UiEvent ui_no_event;

/* Frees message-box parts whose destruction was deferred during ui_events. */
void uiMessageboxCollect(void);

#endif
