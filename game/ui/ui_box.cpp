/*
 * ui_box.cpp - the two layout containers, vertical and horizontal boxes.
 *
 * How the box layout works. A box shares its length (height for a vertical
 * box, width for a horizontal one) between its children in two passes.
 * First every fixed child (added without the expand flag) is asked once for
 * the size it wants, across the box's full breadth; each fixed child costs
 * its wanted length plus two spacings. What remains is divided equally
 * (integer division toward zero) between the expanding children. Second,
 * a cursor walks down (or across) the box handing out rectangles in child
 * order:
 *
 *   vertical, cursor = y:      expanding child (x, cursor + s, w, e),      cursor += e
 *                              fixed child     (x, cursor + s, w, h_i),    cursor += h_i + 2s
 *   horizontal, cursor = x + s: expanding child (cursor, y + s, e - s, h - 2s), cursor += e
 *                              fixed child     (cursor, y + s, w_i, h - 2s),  cursor += w_i + 2s
 *
 * So with spacing 4, a vertical box at (10, 10, 200, 100) holding fixed 20,
 * expanding, fixed 30 gives (10,14,200,20), (10,42,200,34), (10,76,200,30).
 * When the fixed children want more than there is, the share becomes
 * negative: the cursor still moves by it (later children move up), but a
 * child is never given a negative size - it gets 0, which widgets ignore.
 *
 * A box's own size request is the sum of its fixed children's lengths and
 * the largest breadth, without any spacing. Boxes also route mouse events
 * and the tick to their children by pointer position (strictly inside), and
 * synthesise enter/leave as the pointer crosses a child's edge.
 *
 * Needs: only the toolkit core. A box never frees its children.
 */
#include "ui_internal.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace {

struct Box {
    UiBoxChild *children = nullptr;
    int32_t count = 0;
    bool vertical = true;
};

Box *boxOf(UiWidget *w) { return (Box *)w->priv; }

/* Asks a fixed child for its size. */
void askChild(UiWidget *c, int32_t &w, int32_t &h)
{
    if (c && c->request_size)
        c->request_size(c, &w, &h);
}

void boxResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Box *b = boxOf(w);
    if (!b->children)
        return;
    const int64_t s = ui_tk.spacing;
    /* One wanted length per child, asked once per layout pass. */
    std::vector<int32_t> want((size_t)b->count, 0);
    int64_t remaining = b->vertical ? (int64_t)height : (int64_t)width;
    int32_t expanding = 0;
    size_t i = 0;
    for (UiBoxChild *n = b->children; n; n = n->next, i++) {
        if (n->expand) {
            expanding++;
            continue;
        }
        int32_t cw = b->vertical ? (int32_t)width : -1;
        int32_t ch = b->vertical ? -1 : (int32_t)height;
        askChild(n->child, cw, ch);
        if (i < want.size())
            want[i] = b->vertical ? ch : cw;
        remaining -= 2 * s + (b->vertical ? ch : cw);
    }
    const int64_t e = expanding ? remaining / expanding : 0;

    i = 0;
    if (b->vertical) {
        int64_t cursor = y;
        for (UiBoxChild *n = b->children; n; n = n->next, i++) {
            UiWidget *c = n->child;
            if (n->expand) {
                if (c)
                    c->resize(c, x, uiSize(cursor + s), width, uiSize(e));
                cursor += e;
            } else {
                int32_t hi = i < want.size() ? want[i] : 0;
                if (c)
                    c->resize(c, x, uiSize(cursor + s), width, uiSize(hi));
                cursor += hi + 2 * s;
            }
        }
    } else {
        int64_t cursor = (int64_t)x + s;
        uint32_t ch = uiSize((int64_t)height - 2 * s);
        for (UiBoxChild *n = b->children; n; n = n->next, i++) {
            UiWidget *c = n->child;
            if (n->expand) {
                if (c)
                    c->resize(c, uiSize(cursor), uiSize(y + s), uiSize(e - s), ch);
                cursor += e;
            } else {
                int32_t wi = i < want.size() ? want[i] : 0;
                if (c)
                    c->resize(c, uiSize(cursor), uiSize(y + s), uiSize(wi), ch);
                cursor += wi + 2 * s;
            }
        }
    }
}

void boxRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    Box *b = boxOf(w);
    int64_t along = 0, across = 0;
    for (UiBoxChild *n = b->children; n; n = n->next) {
        if (n->expand)
            continue;
        int32_t cw = b->vertical ? -1 : *width;
        int32_t ch = b->vertical ? *height : -1;
        askChild(n->child, cw, ch);
        int32_t a = b->vertical ? ch : cw, c = b->vertical ? cw : ch;
        along += a;
        if (c > across)
            across = c;
    }
    *width = (int32_t)(b->vertical ? across : along);
    *height = (int32_t)(b->vertical ? along : across);
}

void boxRender(UiWidget *w)
{
    if (w->w == 0 || w->h == 0)
        return;
    for (UiBoxChild *n = boxOf(w)->children; n && n->child; n = n->next)
        uiRender(n->child);
}

UiProp boxGetProp(UiWidget *w, int32_t prop)
{
    Box *b = boxOf(w);
    switch (prop) {
    case UI_BOX_CHILDREN: return (UiProp)b->children;
    case UI_BOX_COUNT: return b->count;
    default: return 0;
    }
}

void boxDestroy(UiWidget *w)
{
    if (!w)
        return;
    Box *b = boxOf(w);
    for (UiBoxChild *n = b->children; n;) {
        UiBoxChild *next = n->next;
        free(n);
        n = next;
    }
    delete b;
    uiWidgetFree(w);
}

/* Routes a mouse event or the tick to the children by pointer position. */
void boxRoute(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->mouse)
        return;
    const UiMouseEvent &m = *event->mouse;
    const UiMouseEvent &p = ui_tk.prev_mouse;
    for (UiBoxChild *n = boxOf(w)->children; n; n = n->next) {
        UiWidget *c = n->child;
        if (!c || !c->events)
            continue;
        if (uiInside(c, m.x, m.y)) {
            if (type & 0x22cu)
                c->events->send(c, type, event);
            else if (!uiInside(c, p.x, p.y))
                c->events->send(c, UI_EVENT_MOUSE_ENTER, event);
        } else if ((type == UI_EVENT_MOUSE_LEAVE || type == UI_EVENT_UI_TICK) && uiInside(c, p.x, p.y)) {
            c->events->send(c, UI_EVENT_MOUSE_LEAVE, event);
        }
        if (type == UI_EVENT_UI_TICK)
            c->events->send(c, UI_EVENT_UI_TICK, event);
    }
}

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kBoxOps = {boxDestroy, nullptr, boxGetProp, boxResize, boxRequestSize, boxRender};

UiWidget *boxNew(bool vertical)
{
    Box *b = new (std::nothrow) Box;
    if (!b)
        return nullptr;
    b->vertical = vertical;
    UiWidget *w = uiWidgetNew(b, true, kBoxOps);
    if (!w) {
        delete b;
        return nullptr;
    }
    if (!uiHandlerAdd(w, boxRoute, UI_MASK_BOX)) {
        boxDestroy(w);
        return nullptr;
    }
    return w;
}

void boxAdd(UiWidget *w, UiWidget *child, int32_t expand)
{
    if (!w)
        return;
    Box *b = boxOf(w);
    UiBoxChild *node = (UiBoxChild *)malloc(sizeof(UiBoxChild));
    if (!node)
        return;
    node->child = child;
    node->expand = expand;
    node->next = nullptr;
    UiBoxChild **link = &b->children;
    while (*link)
        link = &(*link)->next;
    *link = node;
    b->count++;
    uiRelayout(w);
}

void boxRemove(UiWidget *w, UiWidget *child)
{
    if (!w)
        return;
    Box *b = boxOf(w);
    for (UiBoxChild **link = &b->children; *link; link = &(*link)->next) {
        if ((*link)->child == child) {
            UiBoxChild *dead = *link;
            *link = dead->next;
            free(dead);
            b->count--;
            break;
        }
    }
    uiRelayout(w);
}

} // namespace

UiWidget *ui_vbox_new(void) { return boxNew(true); }
UiWidget *ui_hbox_new(void) { return boxNew(false); }
void ui_vbox_add_child(UiWidget *box, UiWidget *child, int32_t expand) { boxAdd(box, child, expand); }
void ui_hbox_add_child(UiWidget *box, UiWidget *child, int32_t expand) { boxAdd(box, child, expand); }
void ui_vbox_remove_child(UiWidget *box, UiWidget *child) { boxRemove(box, child); }
void ui_hbox_remove_child(UiWidget *box, UiWidget *child) { boxRemove(box, child); }
