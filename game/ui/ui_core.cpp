/*
 * ui_core.cpp - the toolkit's heart: widget records, event tables, global
 * handlers, focus, key repeat, the popup and one frame of input routing.
 *
 * How a frame works (ui_events). The toolkit reads three things from the
 * engine: the key-state bits, the mouse, and every raw key record that came
 * since the last frame, oldest first (tv_key_raw_take), so keys typed
 * within one frame arrive in the order typed. Modifier keys update a
 * persistent modifier byte. Key presses and releases go to the widget
 * holding the focus; without a focus they go to the global handlers. A key
 * with a character (or backspace) pressed on the focus starts the repeat
 * counter, which advances once a frame: the focus gets the key again on the
 * 24th frame after the press and then on every 3rd frame until the key is
 * released. A press whose release came in the same frame is a tap: the
 * release is routed right after it and ends the repeat before it starts.
 *
 * Mouse events are made by comparing this frame's buttons b with the
 * previous frame's q: a button went down when (q & b) < b, one went up when
 * (q & b) < q. The global handlers hear every mouse event; each pane's root
 * gets a tick every frame and the mouse events while the pointer is strictly
 * inside it (plus enter/leave as it crosses the edge). Boxes pass events on
 * to their children (ui_box.cpp), so a widget only sees the pointer while
 * it is over it.
 *
 * While a popup is set, the screen's panes are drawn but get no input; the
 * popup's pane list is served instead.
 *
 * Event tables may change while they are being sent: a handler removed
 * during a send is only marked (its function cleared) and freed when the
 * outermost send on that table ends, so a send never calls a removed
 * handler and never follows a freed link. The global list works the same
 * way and, in addition, stops the current send after a handler that
 * removed a global handler.
 */
#include "ui_internal.h"

#include <cstdlib>

UiToolkit ui_tk;
const UiEvent ui_no_event = {{nullptr}};

/* ------------------------------------------------------------ handler lists */

static UiHandler *handlerNew(UiHandlerFunc fn, uint32_t mask)
{
    UiHandler *h = (UiHandler *)malloc(sizeof(UiHandler));
    if (h) {
        h->fn = fn;
        h->mask = mask;
        h->next = nullptr;
    }
    return h;
}

static void handlerAppend(UiHandler **list, UiHandler *h)
{
    while (*list)
        list = &(*list)->next;
    *list = h;
}

/* Finds the first live handler with fn whose mask shares a bit with mask. */
static UiHandler **handlerFind(UiHandler **list, UiHandlerFunc fn, uint32_t mask)
{
    for (; *list; list = &(*list)->next)
        if ((*list)->fn && (*list)->fn == fn && ((*list)->mask & mask))
            return list;
    return nullptr;
}

/* Frees every handler marked removed. */
static void handlerSweep(UiHandler **list)
{
    while (*list) {
        if (!(*list)->fn) {
            UiHandler *dead = *list;
            *list = dead->next;
            free(dead);
        } else {
            list = &(*list)->next;
        }
    }
}

static void handlerFreeAll(UiHandler *h)
{
    while (h) {
        UiHandler *next = h->next;
        free(h);
        h = next;
    }
}

static inline bool handlerWants(const UiHandler *h, uint32_t type) { return h->fn && (type & h->mask) == type; }

/* ------------------------------------------------------------ event tables */

static void tableAdd(UiWidget *w, UiHandlerFunc fn, uint32_t mask)
{
    if (!w || !w->events || !fn)
        return;
    if (UiHandler *h = handlerNew(fn, mask))
        handlerAppend(&w->events->handlers, h);
}

static void tableRemove(UiWidget *w, UiHandlerFunc fn, uint32_t mask)
{
    if (!w || !w->events)
        return;
    UiEventTable *t = w->events;
    UiHandler **link = handlerFind(&t->handlers, fn, mask);
    if (!link)
        return;
    if (t->sending > 0) {
        (*link)->fn = nullptr;
        t->removed = 1;
    } else {
        UiHandler *dead = *link;
        *link = dead->next;
        free(dead);
    }
}

static void tableSend(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!w || !w->events)
        return;
    UiEventTable *t = w->events;
    if (!event)
        event = &ui_no_event;
    t->sending++;
    for (UiHandler *h = t->handlers; h; h = h->next)
        if (handlerWants(h, type))
            h->fn(w, type, event);
    if (--t->sending == 0 && t->removed) {
        handlerSweep(&t->handlers);
        t->removed = 0;
    }
}

/* ------------------------------------------------------------ widget records */

UiWidget *uiWidgetNew(void *priv, bool with_table, const UiWidgetOps &ops)
{
    UiWidget *w = (UiWidget *)calloc(1, sizeof(UiWidget));
    if (!w)
        return nullptr;
    if (with_table) {
        w->events = (UiEventTable *)calloc(1, sizeof(UiEventTable));
        if (!w->events) {
            free(w);
            return nullptr;
        }
        w->events->add = tableAdd;
        w->events->remove = tableRemove;
        w->events->send = tableSend;
    }
    w->destroy = ops.destroy;
    w->set_prop = ops.set_prop ? ops.set_prop : uiNoSetProp;
    w->get_prop = ops.get_prop ? ops.get_prop : uiNoGetProp;
    w->resize = ops.resize;
    w->request_size = ops.request_size;
    w->render = ops.render ? ops.render : uiNoRender;
    w->priv = priv;
    w->flags = UI_FLAG_ENABLED;
    return w;
}

void uiWidgetFree(UiWidget *w)
{
    if (!w)
        return;
    /* A focus on a freed widget would route the next key into freed memory. */
    if (ui_tk.focus == w) {
        ui_tk.focus = nullptr;
        ui_tk.held = UiKeyEvent{};
        ui_tk.repeat = 0;
    }
    if (w->events) {
        handlerFreeAll(w->events->handlers);
        free(w->events);
    }
    free(w);
}

bool uiHandlerAdd(UiWidget *w, UiHandlerFunc fn, uint32_t mask)
{
    if (!w || !w->events)
        return false;
    UiHandler *h = handlerNew(fn, mask);
    if (!h)
        return false;
    handlerAppend(&w->events->handlers, h);
    return true;
}

void uiNoSetProp(UiWidget *, int32_t, UiProp) {}
UiProp uiNoGetProp(UiWidget *, int32_t) { return 0; }
void uiNoRender(UiWidget *) {}

void uiOutline(LineBuffer *lines, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    int32_t x0 = uiPx(x), y0 = uiPx(y), x1 = uiPx((int64_t)x + w), y1 = uiPx((int64_t)y + h);
    tv_render_line_move(lines, 0, x0, y0, x1, y0);
    tv_render_line_move(lines, 1, x0, y1, x1, y1);
    tv_render_line_move(lines, 2, x0, y0, x0, y1);
    tv_render_line_move(lines, 3, x1, y0, x1, y1);
}

void ui_widget_handler_add(UiWidget *w, UiHandlerFunc fn, uint32_t mask)
{
    if (w && w->events)
        w->events->add(w, fn, mask);
}

void ui_widget_handler_remove(UiWidget *w, UiHandlerFunc fn, uint32_t mask)
{
    if (w && w->events)
        w->events->remove(w, fn, mask);
}

void ui_widget_send(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (w && w->events)
        w->events->send(w, type, event ? event : &ui_no_event);
}

static void flagSet(UiWidget *w, uint8_t flag, int32_t on)
{
    if (!w)
        return;
    if (on)
        w->flags |= flag;
    else
        w->flags &= (uint8_t)~flag;
}

void ui_widget_enable(UiWidget *w, int32_t enabled) { flagSet(w, UI_FLAG_ENABLED, enabled); }

void uiRender(UiWidget *w)
{
    if (!w || !w->render)
        return;
    if ((uiEnabled(w) && !(w->flags & UI_FLAG_GREYED)) || ui_tk.greyed > 0) {
        w->render(w);
        return;
    }
    /* Greyed once, at the outermost disabled widget: what it holds is
     * drawn in the same tint, not paler still. */
    UiPaleTint grey(UI_GREYED_SIXTEENTHS);
    ui_tk.greyed++;
    w->render(w);
    ui_tk.greyed--;
}

bool uiHovered(const UiWidget *w)
{
    return uiEnabled(w) && (ui_tk.greyed == 0 || (w->flags & UI_FLAG_GREYED)) && ui_tk.inactive == 0 && ui_tk.in_events > 0 &&
           uiInside(w, ui_tk.pointer.x, ui_tk.pointer.y);
}

void ui_widget_grey(UiWidget *w, int32_t greyed) { flagSet(w, UI_FLAG_GREYED, greyed); }

void ui_widget_destroy(UiWidget *w)
{
    if (w && w->destroy)
        w->destroy(w);
}

/* ------------------------------------------------------------ global handlers */

void ui_event_global_add(UiHandlerFunc fn, uint32_t mask)
{
    if (!fn)
        return;
    if (UiHandler *h = handlerNew(fn, mask))
        handlerAppend(&ui_tk.global, h);
}

void ui_event_global_remove(UiHandlerFunc fn, uint32_t mask)
{
    UiHandler **link = handlerFind(&ui_tk.global, fn, mask);
    if (!link)
        return;
    if (ui_tk.global_sending > 0) {
        (*link)->fn = nullptr;
        ui_tk.global_removed = 1;
    } else {
        UiHandler *dead = *link;
        *link = dead->next;
        free(dead);
    }
    ui_tk.global_changes++;
}

void ui_event_global_send(uint32_t type, const UiEvent *event)
{
    if (!event)
        event = &ui_no_event;
    ui_tk.global_sending++;
    for (UiHandler *h = ui_tk.global; h; h = h->next) {
        if (!handlerWants(h, type))
            continue;
        uint32_t before = ui_tk.global_changes;
        h->fn(nullptr, type, event);
        if (ui_tk.global_changes != before)
            break;
    }
    if (--ui_tk.global_sending == 0 && ui_tk.global_removed) {
        handlerSweep(&ui_tk.global);
        ui_tk.global_removed = 0;
    }
}

/* ------------------------------------------------------------ toolkit state */

void ui_init(int32_t spacing)
{
    ui_tk.spacing = spacing;
    ui_tk.focus = nullptr;
    ui_tk.prev_mouse = UiMouseEvent{};
    ui_tk.popup.pane = nullptr;
    ui_tk.popup.next = nullptr;
    tv_input_unicode(1);
}

int32_t ui_spacing(void) { return ui_tk.spacing; }

void ui_focus_set(UiWidget *w) { ui_tk.focus = w; }

UiWidget *ui_focus_get(void) { return ui_tk.focus; }

void ui_popup_set(UiPane *pane) { ui_tk.popup.pane = pane; }

UiPane *ui_popup_get(void) { return ui_tk.popup.pane; }

/* ------------------------------------------------------------ one frame */

static uint8_t modifierBit(int32_t key)
{
    switch (key) {
    case 306: return UI_MOD_LCTRL;
    case 305: return UI_MOD_RCTRL;
    case 304: return UI_MOD_LSHIFT;
    case 303: return UI_MOD_RSHIFT;
    case 308: return UI_MOD_LALT;
    case 307: return UI_MOD_RALT;
    case 311: return UI_MOD_LSUPER;
    case 312: return UI_MOD_RSUPER;
    default: return 0;
    }
}

/* Keys that repeat while held: those with a character, and backspace. */
static inline bool keyRepeats(const UiKeyEvent &k) { return k.character != 0 || k.key == 8; }

static void focusSend(uint32_t type, const UiKeyEvent *k)
{
    UiEvent ev;
    ev.key = k;
    ui_widget_send(ui_tk.focus, type, &ev);
}

/* The repeat of the held key: once a frame, before the frame's keys. */
static void keysRepeat()
{
    if (!ui_tk.focus || !keyRepeats(ui_tk.held))
        return;
    if (ui_tk.repeat > 20 && (ui_tk.repeat - 20) % 3 == 0) {
        UiKeyEvent held = ui_tk.held; /* the handler may change the held key */
        focusSend(UI_EVENT_KEY_DOWN, &held);
    }
    ui_tk.repeat++;
}

/* One raw key record: the modifier byte, the current key event, then the
 * press or release to the focus (or the global handlers). */
static void keysRoute(const RawKey &raw)
{
    if (uint8_t bit = modifierBit(raw.key)) {
        if (raw.action == TV_RAWKEY_PRESS)
            ui_tk.key.modifiers |= bit;
        else
            ui_tk.key.modifiers &= (uint8_t)~bit;
    }
    ui_tk.key.character = (uint32_t)raw.character;
    ui_tk.key.key = (uint32_t)raw.key;

    if (ui_tk.focus) {
        if (raw.action == TV_RAWKEY_PRESS) {
            if (keyRepeats(ui_tk.key)) {
                ui_tk.held = ui_tk.key;
                ui_tk.repeat = 0;
            }
            UiKeyEvent k = ui_tk.key;
            focusSend(UI_EVENT_KEY_DOWN, &k);
        } else if (raw.action == TV_RAWKEY_RELEASE) {
            if (ui_tk.key.key == ui_tk.held.key) {
                ui_tk.held = UiKeyEvent{};
                ui_tk.repeat = 0;
            }
            UiKeyEvent k = ui_tk.key;
            focusSend(UI_EVENT_KEY_UP, &k);
        }
    } else if (raw.action == TV_RAWKEY_PRESS || raw.action == TV_RAWKEY_RELEASE) {
        UiEvent ev;
        ev.key = &ui_tk.key;
        ui_event_global_send(raw.action == TV_RAWKEY_PRESS ? UI_EVENT_KEY_DOWN : UI_EVENT_KEY_UP, &ev);
    }
}

/* Every raw key of this frame in the order typed. A frame without keys
 * still clears the current key event's code and character. */
static void keysFrame()
{
    keysRepeat();
    if (tv_key_raw_count() == 0) {
        keysRoute(RawKey{0, 0, 0});
        return;
    }
    /* Keys a handler pushes while routing wait for the next frame. */
    for (int32_t n = tv_key_raw_count(); n > 0; n--)
        keysRoute(tv_key_raw_take());
}

/* The button transitions between the previous frame (q) and this one (b). */
struct MouseChange {
    bool down, up, held;
};

static MouseChange mouseChange(uint8_t q, uint8_t b)
{
    return MouseChange{(uint8_t)(q & b) < b, (uint8_t)(q & b) < q, b != 0};
}

static bool paneRootInside(const UiWidget *root, const UiMouseEvent &m)
{
    return uiInside(root, m.x, m.y);
}

static void paneRoute(UiPane *pane, const UiMouseEvent &m, const MouseChange &c)
{
    UiWidget *root = pane->root;
    UiEvent ev;
    ev.mouse = &m;
    root->events->send(root, UI_EVENT_UI_TICK, &ev);
    const UiMouseEvent &p = ui_tk.prev_mouse;
    if (paneRootInside(root, m)) {
        if (!paneRootInside(root, p))
            root->events->send(root, UI_EVENT_MOUSE_ENTER, &ev);
        if (c.down)
            root->events->send(root, UI_EVENT_MOUSE_DOWN, &ev);
        if (c.up)
            root->events->send(root, UI_EVENT_MOUSE_UP, &ev);
        if (c.held)
            root->events->send(root, UI_EVENT_MOUSE_HELD, &ev);
        if (m.wheel != 0)
            root->events->send(root, UI_EVENT_MOUSE_WHEEL, &ev);
    } else if (paneRootInside(root, p)) {
        root->events->send(root, UI_EVENT_MOUSE_LEAVE, &ev);
    }
}

void ui_events(UiPaneList *panes, int32_t draw)
{
    ui_tk.in_events++;
    UiPaneList *list = panes;
    if (ui_tk.popup.pane) {
        ui_tk.inactive++; /* the screen under a popup takes no input: nothing on it hovers */
        ui_pane_list_render(panes);
        ui_tk.inactive--;
        list = &ui_tk.popup;
    }

    KeyState keys = tv_keys_get();
    MouseState ms = tv_mouse_get();
    keysFrame();

    UiMouseEvent m;
    m.x = ms.x;
    m.y = ms.y;
    m.buttons = (uint8_t)(((ms.buttons & 1u) ? UI_MOUSE_LEFT : 0u) | ((ms.buttons & 2u) ? UI_MOUSE_RIGHT : 0u));
    m.wheel = ms.wheel;
    ui_tk.pointer = m;
    MouseChange c = mouseChange(ui_tk.prev_mouse.buttons, m.buttons);
    UiEvent ev;
    ev.mouse = &m;
    if (c.down)
        ui_event_global_send(UI_EVENT_MOUSE_DOWN, &ev);
    if (c.up)
        ui_event_global_send(UI_EVENT_MOUSE_UP, &ev);
    if (c.held)
        ui_event_global_send(UI_EVENT_MOUSE_HELD, &ev);
    ui_event_global_send(UI_EVENT_MOUSE_ENTER, &ev);

    for (UiPaneList *node = list; node; node = node->next) {
        UiPane *pane = node->pane; /* a handler may replace the popup's pane */
        if (!pane)
            continue;
        if (pane->root && pane->root->events)
            paneRoute(pane, m, c);
        if (draw)
            ui_pane_render(pane);
    }

    UiEvent kev;
    kev.buttons = &keys;
    ui_event_global_send(UI_EVENT_BUTTONS, &kev);
    ui_event_global_send(UI_EVENT_MOUSE_STATE, &ev);
    ui_tk.prev_mouse = m;

    if (--ui_tk.in_events == 0)
        uiMessageboxCollect();
}
