/*
 * ui_listbox.cpp - a scrolling list of text lines with one selection.
 *
 * How scrolling works. Each item is as high as its text wrapped to
 * w - 5·spacing. The list starts 2 pixels below the box's top and the view
 * ends 2 pixels above its bottom. The "scroll limit" is the first index
 * from which all remaining items fit in the view (2 + their heights <
 * h - 2); the top index never passes it, so the last page is always full,
 * and scrolling to -1 goes straight there. Layout walks from the first
 * visible item giving each item that fits a text surface; the first item
 * that does not fit (and everything outside the view) has none, which is
 * where drawing stops.
 *
 * The knob column at the right edge shows the visible share of the list: a
 * click above or below the knob scrolls by one item, a press on the knob
 * starts a drag that maps the pointer's travel onto 0..limit. The wheel
 * scrolls anywhere in the box; a left click on an item selects it and
 * sends UI_EVENT_ACTIVATE (the owner reads UI_LISTBOX_SELECTED).
 *
 * Pictures and a second column. A line may carry a picture (tile 0 of a
 * tile buffer the owner lends, with the size the owner gave it; the list
 * moves it to the line's left edge and draws it in white) and a short text
 * of its own at the right edge (the aside). A line with a picture is at
 * least the picture's height + 4 high, with its text centred in that
 * height. The owner may indent every line's text by
 * the same amount, so that lines with and without pictures line up. A
 * note (a greyed text) can stand under the last line where there is room,
 * for saying what the list is waiting for. Lists that use none of this
 * lay out exactly as plain ones.
 *
 * Limits: items are cut to 127 bytes, asides and the note to 63 and 127.
 * Needs: fonts, text surfaces, line, rectangle and tile buffers, logic
 * operations.
 */
#include "ui_internal.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct Item {
    char text[128];
    TextSurface *surface;
    Item *next;
    TileBuffer *picture;    /* borrowed, its tile 0 is drawn; null: none */
    int32_t picture_w, picture_h;
    char aside[64];         /* right-hand column; empty: none */
    TextSurface *aside_surface;
};

struct ListBox {
    Font *font = nullptr;
    Item *items = nullptr;
    Item *first = nullptr; /* first visible item, or none */
    LineBuffer *border = nullptr;
    RectBuffer *knob = nullptr;
    RectBuffer *selection = nullptr;
    int32_t count = 0;
    int32_t top = 0;
    int32_t limit = 0;
    int32_t selected = -1;
    int32_t indent = 0;     /* pixels before every line's text */
    char note[128] = "";    /* greyed text under the last line */
    TextSurface *note_surface = nullptr;
};

ListBox *listOf(UiWidget *w) { return (ListBox *)w->priv; }

void copyText(char *dst, const char *src)
{
    size_t n = src ? strnlen(src, 127) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = 0;
}

/* Width of a line's aside column with its gap, 0 without one. */
int32_t asideWidth(const ListBox *l, const Item *it)
{
    return it->aside[0] ? tv_font_string_w(l->font, it->aside) + 3 * ui_tk.spacing : 0;
}

/* The width a line's text is wrapped to. */
int32_t textWidth(const UiWidget *w, const ListBox *l, const Item *it)
{
    return (int32_t)(w->w - 5u * (uint32_t)ui_tk.spacing) - l->indent - asideWidth(l, it);
}

int32_t textHeight(const UiWidget *w, const ListBox *l, const Item *it)
{
    return tv_font_string_geometrics(l->font, it->text, textWidth(w, l, it), nullptr);
}

int32_t itemHeight(const UiWidget *w, const ListBox *l, const Item *it)
{
    int32_t h = textHeight(w, l, it);
    if (it->picture && it->picture_h + 4 > h)
        h = it->picture_h + 4;
    return h;
}

/* Knob rectangle for the current top and limit. */
void knobRect(const UiWidget *w, const ListBox *l, int64_t &x1, int64_t &y1, int64_t &x2, int64_t &y2)
{
    const int64_t s = ui_tk.spacing, n = l->count;
    const int64_t span = (int64_t)w->h - s;
    int64_t t = n ? span * l->top / n : 0;
    int64_t lim = n ? span * l->limit / n : 0;
    x1 = (int64_t)w->x + w->w - 2 * s - s / 2;
    y1 = (int64_t)w->y + s / 2 + t;
    x2 = (int64_t)w->x + w->w - s;
    y2 = (int64_t)w->y + w->h - s / 2 - lim + t;
}

void listResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    ListBox *l = listOf(w);
    const int64_t s = ui_tk.spacing;
    uiOutline(l->border, x, y, width, height);
    if (!l->first)
        l->first = l->items;
    /* Only items in the view keep a surface; drawing stops at the first without. */
    for (Item *it = l->items; it != l->first && it; it = it->next) {
        it->surface = tv_text_surface_free(it->surface);
        it->aside_surface = tv_text_surface_free(it->aside_surface);
    }
    l->note_surface = tv_text_surface_free(l->note_surface);
    int64_t row = (int64_t)y + 2;
    int32_t index = l->top;
    Item *it = l->first;
    for (; it; it = it->next, index++) {
        it->surface = tv_text_surface_free(it->surface);
        it->aside_surface = tv_text_surface_free(it->aside_surface);
        const int32_t h = itemHeight(w, l, it);
        int64_t bottom = row + h;
        if (bottom > (int64_t)y + height - 2)
            break;
        const int64_t text_row = row + (h - textHeight(w, l, it)) / 2;
        it->surface = tv_text_surface_new(l->font, 128, (int32_t)(width - 4u * (uint32_t)s) - l->indent - asideWidth(l, it),
                                          uiPx(x + s + l->indent), uiPx(text_row));
        tv_text_surface_string_append(it->surface, it->text);
        if (it->aside[0]) {
            const int64_t aw = tv_font_string_w(l->font, it->aside);
            it->aside_surface = tv_text_surface_new(l->font, 64, -1, uiPx((int64_t)x + width - 4 * s - aw),
                                                    uiPx(row + (h - tv_font_glyph_hs(l->font)) / 2));
            tv_text_surface_string_append(it->aside_surface, it->aside);
        }
        if (it->picture) { /* placing a tile gives it the sheet's tile size: the owner's size again */
            tv_render_tile_move(it->picture, 0, uiPx(x + s), uiPx(row + 2));
            tv_render_tile_size_set(it->picture, 0, it->picture_w, it->picture_h);
        }
        if (index == l->selected)
            tv_render_rect_move(l->selection, 0, uiPx(x + s), uiPx(row), uiPx((int64_t)x + width - 3 * s),
                                uiPx(bottom));
        row = bottom;
    }
    const bool all_shown = !it;
    for (; it; it = it->next) {
        it->surface = tv_text_surface_free(it->surface);
        it->aside_surface = tv_text_surface_free(it->aside_surface);
    }
    if (l->note[0] && all_shown) {
        const int32_t nw = (int32_t)(width - 4u * (uint32_t)s) - l->indent;
        const int64_t note_row = row + 2 * s;
        if (nw > 0 && note_row + tv_font_string_geometrics(l->font, l->note, nw, nullptr) <= (int64_t)y + height - 2) {
            l->note_surface = tv_text_surface_new(l->font, 128, nw, uiPx(x + s + l->indent), uiPx(note_row));
            tv_text_surface_string_append(l->note_surface, l->note);
        }
    }
    int64_t x1, y1, x2, y2;
    knobRect(w, l, x1, y1, x2, y2);
    tv_render_rect_move(l->knob, 0, uiPx(x1), uiPx(y1), uiPx(x2), uiPx(y2));
}

void listRequestSize(UiWidget *, int32_t *width, int32_t *height)
{
    *width = 128;
    *height = 64;
}

void listRender(UiWidget *w)
{
    ListBox *l = listOf(w);
    tv_render_line_draw(l->border, 4);
    if (l->first) {
        int32_t index = l->top;
        tv_render_blend_enable();
        for (Item *it = l->first; it && it->surface; it = it->next, index++) {
            tv_text_surface_draw(it->surface);
            tv_text_surface_draw(it->aside_surface);
        }
        if (l->note_surface) {
            UiPaleTint grey(UI_GREYED_SIXTEENTHS);
            tv_text_surface_draw(l->note_surface);
        }
        uint8_t r, g, b, a;
        tv_render_tint_get(&r, &g, &b, &a);
        tv_render_tint(255, 255, 255, 255); /* pictures in their own colours */
        for (Item *it = l->first; it && it->surface; it = it->next)
            if (it->picture)
                tv_render_tile_draw(it->picture, 1);
        tv_render_tint(r, g, b, a);
        tv_render_blend_disable();
        if (l->selected >= l->top && l->selected < index) {
            tv_render_logic_op(5);
            tv_render_rect_draw(l->selection, 1);
            tv_render_logic_op(0);
        }
    }
    tv_render_rect_draw(l->knob, 1);
}

void listScroll(UiWidget *w, int32_t top)
{
    ListBox *l = listOf(w);
    if (l->count == 0 || w->w == 0 || w->h == 0)
        return;
    /* suffix[i] = the heights of items i..end; an item fits the view from i when 2 + suffix[i] < h - 2. */
    std::vector<Item *> items;
    std::vector<int64_t> suffix;
    items.reserve((size_t)l->count);
    for (Item *it = l->items; it; it = it->next)
        items.push_back(it);
    suffix.assign(items.size() + 1, 0);
    for (size_t i = items.size(); i-- > 0;)
        suffix[i] = suffix[i + 1] + itemHeight(w, l, items[i]);
    const int64_t view = (int64_t)w->h - 2;
    auto fits = [&](size_t i) { return 2 + suffix[i] < view; };

    size_t n = items.size(), i = 0;
    while (i < n && !((top >= 0 && i >= (size_t)top) || fits(i)))
        i++;
    if (i == n) /* not even the last item fits: show the last one */
        i = n - 1;
    size_t limit = i;
    while (limit < n && !fits(limit))
        limit++;
    if (limit == n)
        limit = n - 1;
    l->first = items[i];
    l->top = (int32_t)i;
    l->limit = (int32_t)limit;
    uiRelayout(w);
}

void listMouse(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->mouse)
        return;
    ListBox *l = listOf(w);
    const UiMouseEvent &m = *event->mouse;
    const int64_t s = ui_tk.spacing;
    const int64_t px = m.x, py = m.y;

    if (type == UI_EVENT_MOUSE_WHEEL) {
        int64_t top = (int64_t)l->top + m.wheel;
        listScroll(w, top < 0 ? 0 : top > INT32_MAX ? INT32_MAX : (int32_t)top);
        return;
    }
    bool in_column = (int64_t)w->x + w->w - 3 * s <= px && px < (int64_t)w->x + w->w - s;
    int64_t kx1, ky1, kx2, ky2;
    knobRect(w, l, kx1, ky1, kx2, ky2);
    if (in_column) {
        if (type == UI_EVENT_MOUSE_DOWN) {
            if (py < ky1) {
                ui_tk.drag = -1;
                listScroll(w, l->top > 0 ? l->top - 1 : 0);
            } else if (py >= ky2) {
                ui_tk.drag = -1;
                listScroll(w, l->top + 1);
            } else {
                ui_tk.drag = (int32_t)(py - ky1);
            }
        } else if (type == UI_EVENT_MOUSE_HELD && (m.buttons & UI_MOUSE_LEFT) && ui_tk.drag >= 0) {
            int64_t d = py - ((int64_t)w->y + s / 2) - ui_tk.drag;
            int64_t room = ((int64_t)w->h - s) - (ky2 - ky1);
            int64_t top = room ? (d > 0 ? d : 0) * l->limit / room : 0;
            listScroll(w, top < 0 ? 0 : top > INT32_MAX ? INT32_MAX : (int32_t)top);
        }
        return;
    }
    if (type == UI_EVENT_MOUSE_DOWN && (m.buttons & UI_MOUSE_LEFT)) {
        int64_t row = (int64_t)w->y + 2;
        int32_t index = l->top;
        for (Item *it = l->first; it && row < (int64_t)w->y + w->h; it = it->next, index++) {
            int64_t h = itemHeight(w, l, it);
            if (row < py && py < row + h) {
                l->selected = index;
                uiRelayout(w);
                w->events->send(w, UI_EVENT_ACTIVATE, &ui_no_event);
                return;
            }
            row += h;
        }
    }
}

void listSetProp(UiWidget *w, int32_t prop, UiProp value)
{
    ListBox *l = listOf(w);
    if (prop == UI_LISTBOX_FONT) {
        l->font = (Font *)value;
    } else if (prop == UI_LISTBOX_SELECTED && value >= -1 && value < l->count) {
        l->selected = (int32_t)value;
        uiRelayout(w);
    }
}

UiProp listGetProp(UiWidget *w, int32_t prop)
{
    ListBox *l = listOf(w);
    switch (prop) {
    case UI_LISTBOX_FONT: return (UiProp)l->font;
    case UI_LISTBOX_COUNT: return l->count;
    case UI_LISTBOX_TOP: return l->top;
    case UI_LISTBOX_SELECTED: return l->selected;
    default: return 0;
    }
}

void freeItems(ListBox *l)
{
    for (Item *it = l->items; it;) {
        Item *next = it->next;
        tv_text_surface_free(it->surface);
        tv_text_surface_free(it->aside_surface);
        free(it);
        it = next;
    }
    l->items = l->first = nullptr;
}

void listDestroy(UiWidget *w)
{
    if (!w)
        return;
    ListBox *l = listOf(w);
    freeItems(l);
    tv_text_surface_free(l->note_surface);
    tv_render_line_free(l->border);
    tv_render_rect_free(l->knob);
    tv_render_rect_free(l->selection);
    delete l;
    uiWidgetFree(w);
}

/* The item chosen by index: past the end (or the list's end) gives the last. */
Item *itemAt(ListBox *l, int32_t index)
{
    Item *it = l->items;
    for (int32_t i = 0; it && it->next && i < index; i++)
        it = it->next;
    return it;
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kListboxOps = {listDestroy, listSetProp, listGetProp, listResize, listRequestSize, listRender};

UiWidget *ui_listbox_new(Font *font)
{
    ListBox *l = new (std::nothrow) ListBox;
    if (!l)
        return nullptr;
    l->font = font;
    l->border = tv_render_line_new(4, 1);
    l->knob = tv_render_rect_new(1);
    l->selection = tv_render_rect_new(1);
    UiWidget *w = (l->border && l->knob && l->selection) ? uiWidgetNew(l, true, kListboxOps) : nullptr;
    if (!w) {
        tv_render_line_free(l->border);
        tv_render_rect_free(l->knob);
        tv_render_rect_free(l->selection);
        delete l;
        return nullptr;
    }
    if (!uiHandlerAdd(w, listMouse, UI_MASK_MOUSE)) {
        listDestroy(w);
        return nullptr;
    }
    return w;
}

void ui_listbox_add(UiWidget *lb, const char *text)
{
    if (!lb)
        return;
    ListBox *l = listOf(lb);
    Item *it = (Item *)malloc(sizeof(Item));
    if (!it)
        return;
    copyText(it->text, text);
    it->surface = nullptr;
    it->next = nullptr;
    it->picture = nullptr;
    it->picture_w = it->picture_h = 0;
    it->aside[0] = 0;
    it->aside_surface = nullptr;
    Item **link = &l->items;
    while (*link)
        link = &(*link)->next;
    *link = it;
    l->count++;
    listScroll(lb, l->top);
}

void ui_listbox_clear(UiWidget *lb)
{
    if (!lb)
        return;
    ListBox *l = listOf(lb);
    freeItems(l);
    l->count = l->top = l->limit = 0;
    l->selected = -1;
    uiRelayout(lb);
}

void ui_listbox_remove(UiWidget *lb, int32_t index)
{
    if (!lb || index < 0)
        return;
    ListBox *l = listOf(lb);
    Item **link = &l->items;
    for (int32_t i = 0; *link && i < index; i++)
        link = &(*link)->next;
    Item *it = *link;
    if (!it)
        return;
    *link = it->next;
    tv_text_surface_free(it->surface);
    free(it);
    l->count--;
    if (l->selected == index)
        l->selected = -1;
    else if (l->selected > index)
        l->selected--;
    /* The first visible item may be gone: the view starts again from the
     * top (what layout assumes without a first item), then scrolls back. */
    int32_t top = l->top < l->count ? l->top : l->count - 1;
    l->first = nullptr;
    l->top = l->limit = 0;
    if (top > 0)
        listScroll(lb, top);
    else
        uiRelayout(lb);
}

const char *ui_listbox_get(UiWidget *lb, int32_t index)
{
    if (!lb)
        return nullptr;
    Item *it = itemAt(listOf(lb), index);
    return it ? it->text : nullptr;
}

void ui_listbox_set(UiWidget *lb, int32_t index, const char *text)
{
    if (!lb)
        return;
    Item *it = itemAt(listOf(lb), index);
    if (!it)
        return;
    copyText(it->text, text);
    uiRelayout(lb);
}

int32_t ui_listbox_index_of(UiWidget *lb, const char *text)
{
    if (!lb || !text)
        return -1;
    int32_t i = 0;
    for (Item *it = listOf(lb)->items; it; it = it->next, i++)
        if (strcmp(it->text, text) == 0)
            return i;
    return -1;
}

void ui_listbox_scroll(UiWidget *lb, int32_t top)
{
    if (lb)
        listScroll(lb, top);
}

void ui_listbox_picture_set(UiWidget *lb, int32_t index, TileBuffer *picture, int32_t width, int32_t height)
{
    if (!lb)
        return;
    Item *it = itemAt(listOf(lb), index);
    if (!it || (it->picture == picture && it->picture_w == width && it->picture_h == height))
        return;
    const bool sized = picture && width > 0 && height > 0;
    it->picture = sized ? picture : nullptr;
    it->picture_w = sized ? width : 0;
    it->picture_h = sized ? height : 0;
    listScroll(lb, listOf(lb)->top); /* the line's height may have changed */
}

void ui_listbox_aside_set(UiWidget *lb, int32_t index, const char *text)
{
    if (!lb)
        return;
    Item *it = itemAt(listOf(lb), index);
    if (!it)
        return;
    size_t n = text ? strnlen(text, sizeof it->aside - 1) : 0;
    if (n == strlen(it->aside) && memcmp(it->aside, text ? text : "", n) == 0)
        return;
    if (n)
        memcpy(it->aside, text, n);
    it->aside[n] = 0;
    listScroll(lb, listOf(lb)->top);
}

void ui_listbox_indent_set(UiWidget *lb, int32_t pixels)
{
    if (!lb || pixels < 0 || listOf(lb)->indent == pixels)
        return;
    listOf(lb)->indent = pixels;
    listScroll(lb, listOf(lb)->top);
    uiRelayout(lb);
}

void ui_listbox_note_set(UiWidget *lb, const char *text)
{
    if (!lb)
        return;
    ListBox *l = listOf(lb);
    if (strcmp(l->note, text ? text : "") == 0)
        return;
    copyText(l->note, text);
    uiRelayout(lb);
}
