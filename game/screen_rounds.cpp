/*
 * screen_rounds.cpp - the rounds' widgets (see screen_rounds.h).
 *
 * The players screen: a host chooses "First to" 3, 5 or 10 with tick
 * buttons at the right end of the computers' level row (none ticked: no
 * limit, the default; the ticked one again unticks it); a joining machine
 * shows nothing there. The game-over screen: as long as no standings came (a host of the
 * first release) it is the screen it always was; once they come, a line
 * with the round (or who has won the evening) and the standings list go
 * under the winner line, and the bottom row gets "Next round" and
 * "Players" on the host or "Waiting for the host..." on a client.
 *
 * Needs: the toolkit, the state machine, the rounds and the standings
 * this machine received (rounds.h), the host's features (net.h).
 */
#include "screen_rounds.h"

#include "game.h"
#include "net.h"
#include "rounds.h"
#include "screens.h"
#include "world.h"

#include <cstdio>

namespace {

/* The choices 3, 5 and 10 (first_to_choices 1-3); none ticked is no limit. */
UiWidget *g_first_buttons[FIRST_TO_CHOICES];
UiWidget *g_first_ticks[FIRST_TO_CHOICES];
bool g_first_built = false;
const char *const kFirstNames[FIRST_TO_CHOICES] = {"", "3", "5", "10"};

UiPane *g_over_pane;
UiWidget *g_over_root, *g_over_winner, *g_over_row, *g_over_menu;
UiWidget *g_round_label, *g_standings_list, *g_next, *g_players;
bool g_over_built = false;
uint32_t g_shown_version = 0;
char g_round_text[160];

void firstShow(void)
{
    for (int32_t i = 1; i < FIRST_TO_CHOICES; i++)
        g_first_ticks[i]->set_prop(g_first_ticks[i], UI_CHECKBOX_TICKED, first_to_choices[i] == rounds_first_to());
}

/* A choice ticks it; the ticked one again goes back to no limit. */
void firstButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    for (int32_t i = 1; i < FIRST_TO_CHOICES; i++)
        if (w == g_first_buttons[i])
            rounds_first_to_set(rounds_first_to() == first_to_choices[i] ? 0 : first_to_choices[i]);
    firstShow();
}

UiWidget *tickButton(int32_t i)
{
    g_first_buttons[i] = screens_tick_button(kFirstNames[i], &g_first_ticks[i], firstButtons);
    return g_first_buttons[i];
}

void overButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_next)
        rounds_next();
    else if (w == g_players)
        rounds_players();
}

UiWidget *overButton(const char *text)
{
    UiWidget *b = ui_button_label_new(small_font, text);
    ui_widget_handler_add(b, overButtons, UI_EVENT_ACTIVATE);
    return b;
}

/* The standings' widgets go in once a host that plays rounds sent them,
 * between the winner line and "Main menu", which stays at the bottom. */
void overBuild(void)
{
    g_over_built = true;
    ui_vbox_remove_child(g_over_root, g_over_menu);
    ui_vbox_remove_child(g_over_root, g_over_winner);
    ui_vbox_add_child(g_over_root, g_over_winner, 0);
    g_round_label = ui_label_new(small_font, g_round_text);
    g_standings_list = ui_listbox_new(small_font);
    g_over_row = ui_hbox_new();
    if (game_world && game_world->is_host) {
        g_next = overButton("Next round");
        g_players = overButton("Players");
        ui_hbox_add_child(g_over_row, g_next, 0);
        ui_hbox_add_child(g_over_row, g_players, 0);
    } else {
        ui_hbox_add_child(g_over_row, ui_label_new(small_font, "Waiting for the host..."), 0);
    }
    ui_vbox_add_child(g_over_root, g_round_label, 0);
    ui_vbox_add_child(g_over_root, g_standings_list, 1);
    ui_vbox_add_child(g_over_root, g_over_row, 0);
    ui_vbox_add_child(g_over_root, g_over_menu, 0);
    ui_pane_resize(g_over_pane, g_over_pane->x, g_over_pane->y, g_over_pane->w, g_over_pane->h);
}

} // namespace

void screen_rounds_players_update(UiPane *pane, UiWidget *row)
{
    if (g_first_built || !game_world || !game_world->is_host || !row)
        return;
    g_first_built = true;
    ui_hbox_add_child(row, ui_spacer_new(), 1);
    ui_hbox_add_child(row, ui_label_new(small_font, "First to:"), 0);
    for (int32_t i = 1; i < FIRST_TO_CHOICES; i++)
        ui_hbox_add_child(row, tickButton(i), 0);
    firstShow();
    if (pane) /* the row's new widgets get their places */
        ui_pane_resize(pane, pane->x, pane->y, pane->w, pane->h);
}

void screen_rounds_game_over(UiPane *pane, UiWidget *root, UiWidget *winner, UiWidget *main_menu)
{
    g_over_pane = pane;
    g_over_root = root;
    g_over_winner = winner;
    g_over_menu = main_menu;
    state_render[STATE_GAME_OVER] = screen_rounds_game_over_update;
}

void screen_rounds_game_over_update(void)
{
    uint32_t version;
    const Standings *s = rounds_client_standings(&version);
    if (version == g_shown_version || !(client_host_features() & NET_FEATURE_ROUNDS))
        return;
    g_shown_version = version;
    standings_title(s, g_round_text, sizeof g_round_text);
    if (!g_over_built)
        overBuild(); /* the label takes its height from the text it starts with */
    g_round_label->set_prop(g_round_label, UI_LABEL_TEXT, (UiProp)g_round_text);
    int32_t order[STANDINGS_MAX];
    const int32_t n = standings_order(s, order, STANDINGS_MAX);
    ui_listbox_clear(g_standings_list);
    for (int32_t i = 0; i < n; i++) {
        char line[128];
        standings_line(s, order, i, line, sizeof line);
        ui_listbox_add(g_standings_list, line);
    }
}
