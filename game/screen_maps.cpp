/*
 * screen_maps.cpp - the map row of the players screen (see screen_maps.h).
 *
 * Layout: a horizontal box of the label "Map:", the list (expanding) and a
 * 160 x 120 preview, with the status line under it. Previews are loaded
 * once per map when first shown and swapped into the box; a map without
 * one shows an empty frame. The row is filled on the first frame it is
 * shown: a host lists its catalogue, a joining machine the host's choice.
 */
#include "screen_maps.h"

#include "game.h"
#include "maps.h"
#include "screens.h"
#include "world.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

const int32_t kPreviewW = 160, kPreviewH = 120;

UiWidget *g_row = nullptr, *g_list = nullptr, *g_status = nullptr, *g_shown = nullptr, *g_blank = nullptr;
UiWidget *g_previews[MAPS_MAX];
bool g_filled = false, g_host = false;
char g_status_text[256] = "";
char g_client_title[64] = "";

void previewShow(UiWidget *w)
{
    if (!w || w == g_shown)
        return;
    ui_hbox_remove_child(g_row, g_shown);
    ui_hbox_add_child(g_row, w, 0);
    g_shown = w;
}

/* The preview of catalogue map i, loaded on first use. */
UiWidget *previewOf(int32_t i)
{
    const MapInfo *m = maps_get(i);
    if (!m || !m->preview[0])
        return g_blank;
    if (!g_previews[i])
        g_previews[i] = ui_imageview_load(m->preview, kPreviewW, kPreviewH, 0);
    return g_previews[i] ? g_previews[i] : g_blank;
}

/* The preview of a received map (inside its archive), loaded once. */
UiWidget *receivedPreview(void)
{
    static std::map<std::string, UiWidget *> loaded; /* a process sees few maps */
    std::string path = map_chosen_path();
    if (path.size() > 5)
        path = path.substr(0, path.size() - 5) + ".preview.png";
    auto it = loaded.find(path);
    if (it == loaded.end()) {
        UiWidget *image = nullptr;
        if (File *f = tv_file_open(path.c_str(), "rb")) {
            tv_file_close(f);
            image = ui_imageview_load(path.c_str(), kPreviewW, kPreviewH, 0);
        }
        it = loaded.emplace(path, image).first;
    }
    return it->second ? it->second : g_blank;
}

/* The catalogue index of the chosen map, or -1 (a received map). */
int32_t chosenIndex(void)
{
    for (int32_t i = 0; i < maps_count(); i++)
        if (strcmp(maps_get(i)->path, map_chosen_path()) == 0)
            return i;
    return -1;
}

void onList(UiWidget *w, uint32_t, const UiEvent *)
{
    if (!g_host)
        return;
    const int32_t i = (int32_t)w->get_prop(w, UI_LISTBOX_SELECTED);
    if (i < 0 || i == maps_host_chosen_index())
        return;
    maps_host_choose(i);
}

void fill(void)
{
    g_filled = true;
    g_host = game_world && game_world->is_host;
    ui_listbox_clear(g_list);
    if (g_host) {
        maps_scan();
        for (int32_t i = 0; i < maps_count(); i++)
            ui_listbox_add(g_list, maps_get(i)->title);
        g_list->set_prop(g_list, UI_LISTBOX_SELECTED, maps_host_chosen_index());
    } else {
        ui_widget_enable(g_list, 0); /* the host chooses */
    }
}

void update(void)
{
    if (!g_row)
        return;
    if (!g_filled)
        fill();
    if (!g_host && strcmp(g_client_title, map_chosen_title()) != 0) {
        snprintf(g_client_title, sizeof g_client_title, "%s", map_chosen_title());
        ui_listbox_clear(g_list);
        ui_listbox_add(g_list, g_client_title);
    }
    if (g_host && g_list->get_prop(g_list, UI_LISTBOX_SELECTED) != maps_host_chosen_index())
        g_list->set_prop(g_list, UI_LISTBOX_SELECTED, maps_host_chosen_index()); /* a map that cannot be sent */
    const int32_t chosen = chosenIndex();
    previewShow(chosen >= 0 ? previewOf(chosen) : receivedPreview());
    char line[256];
    maps_status_line(line, sizeof line);
    if (strcmp(line, g_status_text) != 0) {
        snprintf(g_status_text, sizeof g_status_text, "%s", line);
        g_status->set_prop(g_status, UI_LABEL_TEXT, (UiProp)g_status_text);
    }
}

} // namespace

bool screen_maps_start_allowed(void)
{
    char why[256];
    if (maps_start_check(why, sizeof why))
        return true;
    maps_refusal_show(why);
    return false;
}

void screen_maps_frame(void)
{
    maps_frame();
    if (state_get() == STATE_LOBBY)
        update();
}

UiWidget *screen_maps_new(void)
{
    UiWidget *column = ui_vbox_new();
    g_row = ui_hbox_new();
    g_list = ui_listbox_new(small_font);
    ui_widget_handler_add(g_list, onList, UI_EVENT_ACTIVATE);
    g_blank = ui_imageview_new(kPreviewW, kPreviewH, 0);
    ui_hbox_add_child(g_row, ui_label_new(small_font, "Map:"), 0);
    ui_hbox_add_child(g_row, g_list, 1);
    ui_hbox_add_child(g_row, g_blank, 0);
    g_shown = g_blank;
    snprintf(g_status_text, sizeof g_status_text, "Map: Drubnik's back yard");
    g_status = ui_label_new(small_font, g_status_text);
    ui_vbox_add_child(column, g_row, 0);
    ui_vbox_add_child(column, g_status, 0);
    return column;
}

void screen_maps_install(void) { maps_install(); }
