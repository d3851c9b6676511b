/*
 * ui_entry.cpp - a one-line text entry.
 *
 * How it edits. Text is only appended at the end and deleted from the end;
 * the cursor always stands after the last visible character. When the text
 * is wider than the entry (w - 4 pixels), a view start - the byte position
 * of the first shown character - moves forward one character at a time
 * until the text from it fits, so the end of the text stays in view.
 * Backspace removes the last whole UTF-8 character and lets earlier
 * characters scroll back into view while they fit.
 *
 * Limits: a character is accepted while the text is at most 254 bytes long
 * (so a typed text reaches at most 258 bytes); text set through
 * UI_ENTRY_TEXT is cut to 255 bytes. Characters below 32 (tab, return) are
 * ignored, and so are values that are not Unicode code points. A byte that
 * is not part of a well-formed character (pasted text may hold such bytes)
 * counts as one character: backspace removes just that byte.
 *
 * Needs: fonts, text surfaces, line buffers, the UTF-8 helpers.
 */
#include "ui_internal.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kTypedLimit = 254; /* longer texts refuse typing */
constexpr int32_t kSetLimit = 255;   /* texts set as a property are cut here */

struct Entry {
    Font *font = nullptr;
    TextSurface *surface = nullptr;
    int32_t length = 0; /* bytes */
    int32_t view = 0;   /* byte position of the first shown character */
    LineBuffer *border = nullptr;
    LineBuffer *cursor = nullptr;
    char text[kTypedLimit + 4 + 1 + 1] = {}; /* 258 bytes typed, the terminator, one spare */
};

Entry *entryOf(UiWidget *w) { return (Entry *)w->priv; }

/* Room for text: w - 4, in the widget's unsigned arithmetic. */
uint32_t room(const UiWidget *w) { return w->w - 4u; }

bool widerThanRoom(UiWidget *w, const char *text)
{
    return (uint32_t)tv_font_string_w(entryOf(w)->font, text) > room(w);
}

/* Moves the view forward, one character at a time, until the rest fits. */
void viewForward(UiWidget *w)
{
    Entry *e = entryOf(w);
    while (e->view < e->length && widerThanRoom(w, e->text + e->view))
        e->view += tv_utf8_char_length(e->text + e->view);
}

/* Start of the character that ends right before pos. */
int32_t charBefore(const Entry *e, int32_t pos)
{
    if (pos <= 0)
        return 0;
    int32_t start = pos - 1;
    /* A well-formed character is at most 4 bytes: look back over up to 3 continuation bytes. */
    int32_t lead = start;
    while (lead > 0 && pos - lead < 4 && tv_utf8_start_char((uint8_t)e->text[lead]) != 0)
        lead--;
    if (tv_utf8_valid(e->text + lead) == 0 && lead + tv_utf8_char_length(e->text + lead) == pos)
        return lead;
    return start; /* a stray byte is a character of its own */
}

/* Resets the surface to the text from the view start and moves the cursor after it. */
void entryRedraw(UiWidget *w)
{
    Entry *e = entryOf(w);
    tv_text_surface_reset(e->surface);
    tv_text_surface_string_append(e->surface, e->text + e->view);
    int32_t cx = uiPx((int64_t)w->x + tv_font_string_w(e->font, e->text + e->view) + 3);
    tv_render_line_move(e->cursor, 0, cx, uiPx((int64_t)w->y + 2), cx, uiPx((int64_t)w->y + w->h - 2));
}

void entryBackspace(UiWidget *w)
{
    Entry *e = entryOf(w);
    if (e->length == 0)
        return;
    e->length = charBefore(e, e->length);
    e->text[e->length] = 0;
    if (e->view > e->length)
        e->view = e->length;
    int32_t first = tv_utf8_char_length(e->text);
    if (e->view > first) {
        while (e->view > 0) {
            int32_t prev = charBefore(e, e->view);
            if ((uint32_t)tv_font_string_w(e->font, e->text + prev) >= room(w))
                break;
            e->view = prev;
        }
    } else if (e->view == first) {
        e->view = 0;
    }
}

/* Appends a typed character; false when it changes nothing. */
bool entryType(UiWidget *w, uint32_t character)
{
    Entry *e = entryOf(w);
    if (character < 32 || character > 0x10ffff)
        return false;
    char buf[4];
    int32_t n = tv_utf8_encode((int32_t)character, buf, (int32_t)sizeof buf);
    if (n <= 0)
        return false;
    memcpy(e->text + e->length, buf, (size_t)n);
    e->length += n;
    e->text[e->length] = 0;
    viewForward(w);
    return true;
}

void entryKeys(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || type != UI_EVENT_KEY_DOWN || !event->key)
        return;
    Entry *e = entryOf(w);
    const UiKeyEvent &k = *event->key;
    if (k.key == 8) {
        if (e->length == 0)
            return;
        entryBackspace(w);
    } else {
        if (e->length > kTypedLimit || k.character == 0)
            return;
        entryType(w, k.character);
    }
    entryRedraw(w);
}

void entryMouse(UiWidget *w, uint32_t type, const UiEvent *event)
{
    if (!uiEnabled(w) || !event->mouse)
        return;
    if (type == UI_EVENT_MOUSE_DOWN && event->mouse->buttons == UI_MOUSE_LEFT)
        ui_tk.focus = w;
}

void entrySetText(UiWidget *w, const char *text)
{
    Entry *e = entryOf(w);
    if (!text)
        text = "";
    size_t n = strnlen(text, (size_t)kSetLimit);
    memcpy(e->text, text, n);
    e->text[n] = 0;
    e->length = (int32_t)n;
    e->view = 0;
    viewForward(w);
    entryRedraw(w);
}

void entryResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return;
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Entry *e = entryOf(w);
    uiOutline(e->border, x, y, width, height);
    tv_text_surface_free(e->surface);
    e->surface = tv_text_surface_new(e->font, 256, (int32_t)width, uiPx((int64_t)x + 2),
                                     uiPx((int64_t)y + height / 2 - tv_font_glyph_h(e->font) / 2));
    entryRedraw(w);
}

void entryRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    *width = 68;
    *height = tv_font_glyph_h(entryOf(w)->font) + 4;
}

void entryRender(UiWidget *w)
{
    Entry *e = entryOf(w);
    tv_render_line_draw(e->border, 4);
    tv_render_blend_enable();
    tv_text_surface_draw(e->surface);
    tv_render_blend_disable();
    if (ui_tk.focus == w) {
        /* Shown for 30 frames, hidden for 31. */
        if (ui_tk.blink > 60)
            ui_tk.blink = 0;
        else if (ui_tk.blink > 30)
            tv_render_line_draw(e->cursor, 1);
        ui_tk.blink++;
    }
}

void entrySetProp(UiWidget *w, int32_t prop, UiProp value)
{
    if (prop == UI_ENTRY_TEXT)
        entrySetText(w, (const char *)value);
}

UiProp entryGetProp(UiWidget *w, int32_t prop)
{
    Entry *e = entryOf(w);
    switch (prop) {
    case UI_ENTRY_FONT: return (UiProp)e->font;
    case UI_ENTRY_SURFACE: return (UiProp)e->surface;
    case UI_ENTRY_TEXT: return (UiProp)e->text;
    default: return 0;
    }
}

void entryDestroy(UiWidget *w)
{
    if (!w)
        return;
    Entry *e = entryOf(w);
    tv_text_surface_free(e->surface);
    tv_render_line_free(e->border);
    tv_render_line_free(e->cursor);
    delete e;
    uiWidgetFree(w);
}

} // namespace

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kEntryOps = {entryDestroy, entrySetProp, entryGetProp, entryResize, entryRequestSize, entryRender};

UiWidget *ui_entry_new(Font *font)
{
    Entry *e = new (std::nothrow) Entry;
    if (!e)
        return nullptr;
    e->font = font;
    e->border = tv_render_line_new(4, 1);
    e->cursor = tv_render_line_new(1, 1);
    UiWidget *w = (e->border && e->cursor) ? uiWidgetNew(e, true, kEntryOps) : nullptr;
    if (!w) {
        tv_render_line_free(e->border);
        tv_render_line_free(e->cursor);
        delete e;
        return nullptr;
    }
    if (!uiHandlerAdd(w, entryMouse, UI_MASK_MOUSE) || !uiHandlerAdd(w, entryKeys, UI_MASK_KEYS)) {
        entryDestroy(w);
        return nullptr;
    }
    return w;
}
