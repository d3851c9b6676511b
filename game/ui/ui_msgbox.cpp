/*
 * ui_msgbox.cpp - the modal message box: a 256 x 128 pane centred on the
 * screen holding a text and one button, shown as the toolkit's popup.
 *
 * Its button hides the popup; the widgets stay until the next message box
 * replaces them. A message box may well be shown from a handler that runs
 * inside ui_events - even from a handler on the current message box's own
 * button - so the parts it replaces are only freed once the frame's routing
 * has finished with them (at the end of ui_events).
 *
 * Needs: the screen size from the engine (tv_platform_get). The pane keeps
 * the pane's default background; the owner may colour it through
 * ui_popup_get.
 */
#include "ui_internal.h"

namespace {

struct MessageBox {
    UiWidget *label = nullptr;
    UiWidget *button = nullptr;
    UiWidget *box = nullptr;
    UiPane *pane = nullptr;
};

MessageBox g_current; /* the message box shown last */
MessageBox g_retired; /* replaced during ui_events, freed when it ends */

void messageboxFree(MessageBox &m)
{
    ui_widget_destroy(m.label);
    ui_widget_destroy(m.button);
    ui_widget_destroy(m.box);
    ui_pane_free(m.pane);
    m = MessageBox{};
}

} // namespace

void uiMessageboxCollect(void) { messageboxFree(g_retired); }

void ui_messagebox_close(UiWidget *, uint32_t, const UiEvent *) { ui_popup_set(nullptr); }

void ui_messagebox(Font *font, const char *text, const char *button_text)
{
    /* The popup must never point at a pane that is about to go. */
    if (g_current.pane && ui_tk.popup.pane == g_current.pane)
        ui_popup_set(nullptr);
    if (ui_tk.in_events > 0 && !g_retired.pane)
        g_retired = g_current; /* may still be on the call stack: free it after the frame */
    else
        messageboxFree(g_current); /* not routed this frame: free it now */
    g_current = MessageBox{};

    MessageBox m;
    m.label = ui_label_new(font, text);
    m.button = ui_button_label_new(font, button_text ? button_text : "Ok");
    m.box = ui_vbox_new();
    if (!m.label || !m.button || !m.box) {
        messageboxFree(m);
        return;
    }
    ui_widget_handler_add(m.button, ui_messagebox_close, UI_EVENT_ACTIVATE);
    TV_PLATFORM p = tv_platform_get();
    m.pane = ui_pane_new(uiSize((int64_t)p.screen_w / 2 - 128), uiSize((int64_t)p.screen_h / 2 - 64), 256, 128, m.box);
    if (!m.pane) {
        messageboxFree(m);
        return;
    }
    ui_popup_set(m.pane);
    ui_vbox_add_child(m.box, m.label, 1);
    ui_vbox_add_child(m.box, m.button, 0);
    g_current = m;
}
