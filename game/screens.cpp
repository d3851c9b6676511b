/*
 * screens.cpp - the game's menu screens: main menu, name entry, players in
 * game, join list, address entry, the characters and game over.
 *
 * Every screen is a list of one or two panes of the toolkit, each with the
 * same light background and a vertical box as its root; titles use the
 * 36-pixel font, everything else the 16-pixel one. They are built once at
 * start-up, in a fixed order, and never rebuilt. Each screen has one
 * activation handler for all of its buttons, which tells them apart by the
 * widget it is called for.
 *
 * Buttons that need the network ("Host game", "Join", "Start game") act
 * through state hooks that the network code fills in; while a hook is
 * empty the button is shown and does nothing.
 *
 * The characters screen also shows the four character sprites walking in
 * place; they are loaded once with the screen and drawn by its render
 * handler over the pane.
 *
 * The players screen of a host also has the computer players' controls:
 * "Add computer" and "Remove computer" in the free part of the bottom row,
 * and above it the level the next computer plays at ("Easy", "Normal",
 * "Hard", one ticked). They are put in when the machine hosts (a joining
 * machine never shows them), and each frame they are enabled only while
 * they can act: a free place to add to, a computer that may come off. A
 * computer taken off leaves the list, which is then written anew from the
 * host's player list; until every name the host has sent to its own screen
 * has arrived, nothing is taken off, so no line comes twice.
 *
 * Needs: the toolkit, the state machine (game.h), the fonts, the character
 * sprite files (data.h), the computer players (bot.h).
 */
#include "screens.h"

#include "bot.h"
#include "data.h"
#include "game.h"
#include "match_view.h"
#include "screen_players.h"
#include "screen_maps.h"
#include "screen_rounds.h"
#include "world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

ScreenWidgets screen_widgets;

namespace {

const uint8_t kPaneR = 221, kPaneG = 221, kPaneB = 205;

const char *const kHowToPlay =
    "Four Great Dictators\u2122 meet in Drubnik's back yard. They all have a simple mission; to prove that "
    "their favourite root vegetable is superior to them all. Kill all other players by picking up and "
    "throwing vegetables at them. Eating your favourite vegetable restores your health.\n"
    " * Move using the arrow keys\n"
    " * Jump with [a]\n"
    " * Pick up/throw with [s]\n";

const char *const kCredits = "Code, pixels and questionable politics by //ostbitkrew\n"
                             "No root vegetables were harmed in the making of this game";

struct Dictator {
    const char *name;
    const char *vegetable;
    const char *quote;
};

const Dictator kDictators[4] = {
    {"Vorp", "Favourite vegetable: Carrot", "\"A carrot a day keeps the rebels away!\""},
    {"Zindle", "Favourite vegetable: Potato", "\"Kneel, or be mashed!\""},
    {"Grottle", "Favourite vegetable: Onion", "\"Weep, peasants! The onion commands it!\""},
    {"Drubnik", "Favourite vegetable: Rutabaga", "\"Get off my lawn, you turnips!\""},
};

/* Pane lists of the screens; the main menu's two panes are linked. */
UiPaneList g_menu_howto, g_menu, g_name, g_players, g_join_list, g_join_ip, g_dictators, g_game_over;

/* Buttons, told apart by the screens' handlers. */
struct {
    UiWidget *host, *join, *dictators, *quit_game;
    UiWidget *name_ok, *name_quit;
    UiWidget *players_back, *players_start;
    UiWidget *add_computer, *remove_computer;
    UiWidget *levels[BOT_LEVEL_COUNT];
    UiWidget *list_back, *list_join, *list_enter_ip;
    UiWidget *ip_back, *ip_join;
    UiWidget *dictators_back;
    UiWidget *main_menu;
} g_buttons;

char g_winner_line[160] = "Name won!";

UiPane *pane(uint32_t x, uint32_t y, uint32_t w, uint32_t h, UiWidget *root)
{
    UiPane *p = ui_pane_new(x, y, w, h, root);
    screens_pane_colour(p);
    return p;
}

UiWidget *label(Font *font, const char *text) { return ui_label_new(font, text); }

UiWidget *button(UiWidget **slot, const char *text, UiHandlerFunc handler)
{
    UiWidget *b = ui_button_label_new(small_font, text);
    ui_widget_handler_add(b, handler, UI_EVENT_ACTIVATE);
    *slot = b;
    return b;
}

void callHook(void (*fn)(void))
{
    if (fn)
        fn();
}

void backToMenu(void) { restart_to_menu(player_name); }

/* ------------------------------------------------------------ main menu and name entry */

void menuButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.host) {
        if (state_hooks.host_start) /* hosting needs the game server */
            state_set(STATE_HOST);
    } else if (w == g_buttons.join) {
        state_set(STATE_JOIN_LIST);
    } else if (w == g_buttons.dictators) {
        state_set(STATE_DICTATORS);
    } else if (w == g_buttons.quit_game) {
        tv_quit();
    }
}

void nameButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.name_ok) {
        player_name_set((const char *)screen_widgets.name_entry->get_prop(screen_widgets.name_entry, UI_ENTRY_TEXT));
        state_set(STATE_MENU);
    } else if (w == g_buttons.name_quit) {
        tv_quit();
    }
}

void buildMenuAndName(void)
{
    UiWidget *title = ui_vbox_new();
    ui_vbox_add_child(title, label(big_font, "Rootbrawl"), 1);
    ui_vbox_add_child(title, label(small_font, "//ostbitkrew"), 1);
    ui_vbox_add_child(title, button(&g_buttons.host, "Host game", menuButtons), 0);
    ui_vbox_add_child(title, button(&g_buttons.join, "Join game", menuButtons), 0);
    ui_vbox_add_child(title, button(&g_buttons.dictators, "The Dictators", menuButtons), 0);
    ui_vbox_add_child(title, button(&g_buttons.quit_game, "Quit game", menuButtons), 0);

    UiWidget *howto = ui_vbox_new();
    ui_vbox_add_child(howto, label(big_font, "How to play"), 0);
    ui_vbox_add_child(howto, ui_spacer_sized_new(0, 10), 0);
    ui_vbox_add_child(howto, label(small_font, kHowToPlay), 0);
    ui_vbox_add_child(howto, ui_spacer_new(), 1);
    ui_vbox_add_child(howto, label(small_font, kCredits), 0);

    g_menu.pane = pane(10, 10, 620, 220, title);
    g_menu.next = &g_menu_howto;
    g_menu_howto.pane = pane(10, 240, 620, 230, howto);

    UiWidget *root = ui_vbox_new();
    screen_widgets.name_entry = ui_entry_new(small_font);
    UiWidget *row = ui_hbox_new();
    ui_hbox_add_child(row, button(&g_buttons.name_ok, "OK", nameButtons), 0);
    ui_hbox_add_child(row, button(&g_buttons.name_quit, "Quit", nameButtons), 0);
    ui_vbox_add_child(root, label(big_font, "Enter a name"), 1);
    ui_vbox_add_child(root, screen_widgets.name_entry, 0);
    ui_vbox_add_child(root, row, 0);
    g_name.pane = pane(120, 165, 400, 150, root);

#ifdef _WIN32
    const char *login = getenv("USERNAME");
#else
    const char *login = getenv("LOGNAME");
#endif
    screen_widgets.name_entry->set_prop(screen_widgets.name_entry, UI_ENTRY_TEXT, (UiProp)(login ? login : ""));
}

/* ------------------------------------------------------------ network screens */

void lobbyButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.players_back || w == g_buttons.list_back || w == g_buttons.ip_back)
        backToMenu();
    else if (w == g_buttons.players_start)
        callHook(state_hooks.start_game);
    else if (w == g_buttons.list_join)
        callHook(state_hooks.join_selected);
    else if (w == g_buttons.list_enter_ip)
        state_set(STATE_JOIN_IP);
    else if (w == g_buttons.ip_join)
        callHook(state_hooks.join_address);
}

/* ------------------------------------------------------------ computer players (host) */

int32_t g_level = BOT_NORMAL;         /* the level of the next computer */
UiWidget *g_level_ticks[BOT_LEVEL_COUNT];
UiWidget *g_players_row, *g_level_row; /* filled in when hosting */
bool g_host_controls = false;

void levelShow(void)
{
    for (int32_t l = 0; l < BOT_LEVEL_COUNT; l++)
        g_level_ticks[l]->set_prop(g_level_ticks[l], UI_CHECKBOX_TICKED, l == g_level);
}

void computerButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.add_computer) {
        bot_computer_add(g_level);
    } else if (w == g_buttons.remove_computer) {
        if (bot_computer_remove_last() >= 0)
            players_lines_rewrite();
    } else {
        for (int32_t l = 0; l < BOT_LEVEL_COUNT; l++)
            if (w == g_buttons.levels[l])
                g_level = l;
        levelShow();
    }
}

/* A level to choose: a button holding a tick box and the level's name. */
UiWidget *levelButton(int32_t l)
{
    g_buttons.levels[l] = screens_tick_button(bot_level_names[l], &g_level_ticks[l], computerButtons);
    return g_buttons.levels[l];
}

/* Render handler of the players screen: the host's computer controls, put
 * in once it hosts and enabled while they can act. */
void playersUpdate(void)
{
    if (!game_world || !game_world->is_host)
        return;
    if (!g_host_controls) {
        g_host_controls = true;
        ui_hbox_add_child(g_players_row, ui_spacer_new(), 1);
        ui_hbox_add_child(g_players_row, button(&g_buttons.add_computer, "Add computer", computerButtons), 0);
        ui_hbox_add_child(g_players_row, button(&g_buttons.remove_computer, "Remove computer", computerButtons), 0);
        ui_hbox_add_child(g_level_row, label(small_font, "Computer level:"), 0);
        for (int32_t l = 0; l < BOT_LEVEL_COUNT; l++)
            ui_hbox_add_child(g_level_row, levelButton(l), 0);
        levelShow();
        ui_pane_resize(g_players.pane, 10, 10, 620, 460); /* the new row takes its height from the list */
    }
    const int32_t shown = players_line_count();
    char names[8][64];
    const int32_t players = bot_lobby_names(names, 8);
    ui_widget_enable(g_buttons.add_computer, bot_computer_can_add());
    ui_widget_enable(g_buttons.remove_computer, bot_computer_can_remove() && shown == players);
    players_screen_host_update();
    screen_rounds_players_update(g_players.pane, g_level_row);
}

void buildPlayers(void)
{
    UiWidget *root = ui_vbox_new();
    screen_widgets.players_list = ui_listbox_new(small_font);
    UiWidget *row = ui_hbox_new();
    ui_hbox_add_child(row, button(&g_buttons.players_back, "Back", lobbyButtons), 0);
    ui_hbox_add_child(row, button(&g_buttons.players_start, "Start game", lobbyButtons), 0);
    ui_widget_enable(g_buttons.players_start, 0); /* only the host may start */
    screen_widgets.start_button = g_buttons.players_start;
    g_players_row = row;
    g_level_row = ui_hbox_new();
    ui_vbox_add_child(root, label(big_font, "Players in game"), 0);
    ui_vbox_add_child(root, screen_widgets.players_list, 1);
    ui_vbox_add_child(root, screen_maps_new(), 0);
    ui_vbox_add_child(root, g_level_row, 0);
    ui_vbox_add_child(root, row, 0);
    g_players.pane = pane(10, 10, 620, 460, root);
}

/* Render handlers of the join screens: "Join" acts only with a game
 * chosen or an address typed, and looks it. */
void joinListUpdate(void)
{
    UiWidget *l = screen_widgets.games_list;
    ui_widget_enable(g_buttons.list_join, l && l->get_prop(l, UI_LISTBOX_SELECTED) >= 0);
}

void joinAddressUpdate(void)
{
    UiWidget *e = screen_widgets.address_entry;
    const char *text = e ? (const char *)e->get_prop(e, UI_ENTRY_TEXT) : nullptr;
    ui_widget_enable(g_buttons.ip_join, text && text[0]);
}

void buildJoin(void)
{
    UiWidget *root = ui_vbox_new();
    screen_widgets.games_list = ui_listbox_new(small_font);
    UiWidget *row = ui_hbox_new();
    ui_hbox_add_child(row, button(&g_buttons.list_back, "Back", lobbyButtons), 0);
    ui_hbox_add_child(row, button(&g_buttons.list_join, "Join", lobbyButtons), 0);
    ui_hbox_add_child(row, ui_spacer_new(), 1);
    ui_hbox_add_child(row, button(&g_buttons.list_enter_ip, "Enter IP", lobbyButtons), 0);
    ui_vbox_add_child(root, label(big_font, "Join game"), 0);
    ui_vbox_add_child(root, screen_widgets.games_list, 1);
    ui_vbox_add_child(root, row, 0);
    g_join_list.pane = pane(10, 10, 620, 460, root);

    root = ui_vbox_new();
    screen_widgets.address_entry = ui_entry_new(small_font);
    row = ui_hbox_new();
    ui_hbox_add_child(row, button(&g_buttons.ip_back, "Back", lobbyButtons), 0);
    ui_hbox_add_child(row, button(&g_buttons.ip_join, "Join", lobbyButtons), 0);
    ui_vbox_add_child(root, label(small_font, "Enter IP address\nThe numpad comma (,) can be used instead of a dot (.)"),
                      1);
    ui_vbox_add_child(root, screen_widgets.address_entry, 0);
    ui_vbox_add_child(root, row, 0);
    g_join_ip.pane = pane(10, 40, 620, 200, root);
}

/* ------------------------------------------------------------ the characters */

void dictatorsButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.dictators_back)
        state_set(STATE_MENU);
}

UiWidget *dictatorColumn(const Dictator &d)
{
    UiWidget *col = ui_vbox_new();
    ui_vbox_add_child(col, label(big_font, d.name), 0);
    ui_vbox_add_child(col, label(small_font, d.vegetable), 0);
    ui_vbox_add_child(col, label(small_font, d.quote), 0);
    return col;
}

/* The four characters walking in place below their names, each pair
 * facing each other: the left column walks right (direction 2), the right
 * column left (direction 3). */
struct DictatorSprite {
    uint32_t direction;
    int32_t x, y;
};
const DictatorSprite kDictatorSprites[4] = {{2, 160, 180}, {3, 460, 180}, {2, 160, 360}, {3, 460, 360}};
Sprite *g_dictator_sprites[4];

void dictatorsSpritesLoad(void)
{
    for (int i = 0; i < 4; i++) {
        const DictatorSprite &d = kDictatorSprites[i];
        Sprite *s = tv_sprite_load(data_character_sprites[i], d.direction, 0);
        tv_sprite_move(s, d.x, d.y);
        tv_sprite_activate(s, d.direction);
        tv_sprite_animate_start(s);
        g_dictator_sprites[i] = s;
    }
}

void buildDictators(void)
{
    UiWidget *root = ui_vbox_new();
    UiWidget *top = ui_hbox_new(), *bottom = ui_hbox_new(), *row = ui_hbox_new();
    ui_hbox_add_child(top, dictatorColumn(kDictators[0]), 1);
    ui_hbox_add_child(top, dictatorColumn(kDictators[1]), 1);
    ui_hbox_add_child(bottom, dictatorColumn(kDictators[2]), 1);
    ui_hbox_add_child(bottom, dictatorColumn(kDictators[3]), 1);
    ui_hbox_add_child(row, button(&g_buttons.dictators_back, "Back", dictatorsButtons), 0);
    ui_vbox_add_child(root, label(big_font, "The Dictators"), 0);
    ui_vbox_add_child(root, top, 1);
    ui_vbox_add_child(root, bottom, 1);
    ui_vbox_add_child(root, row, 0);
    g_dictators.pane = pane(10, 10, 620, 460, root);
    dictatorsSpritesLoad();
}

/* ------------------------------------------------------------ game over */

void gameOverButtons(UiWidget *w, uint32_t, const UiEvent *)
{
    if (w == g_buttons.main_menu)
        backToMenu();
}

void buildGameOver(void)
{
    UiWidget *root = ui_vbox_new();
    screen_widgets.winner_label = label(big_font, g_winner_line);
    ui_vbox_add_child(root, label(big_font, "Game Over"), 0);
    ui_vbox_add_child(root, screen_widgets.winner_label, 1);
    ui_vbox_add_child(root, button(&g_buttons.main_menu, "Main menu", gameOverButtons), 0);
    g_game_over.pane = pane(10, 10, 620, 460, root);
    screen_rounds_game_over(g_game_over.pane, root, screen_widgets.winner_label, g_buttons.main_menu);
}

void menuRender(void) {}

void focusName(void) { ui_focus_set(screen_widgets.name_entry); }
void focusAddress(void) { ui_focus_set(screen_widgets.address_entry); }
void clearPlayers(void) { players_lines_clear(); }

} // namespace

int screens_fonts_load(const char *exec_dir)
{
    std::string path = std::string(exec_dir ? exec_dir : ".") + "/" + DATA_FONT;
    big_font = tv_font_load(path.c_str(), 36, 256, 256);
    small_font = tv_font_load(path.c_str(), 16, 256, 256);
    return big_font && small_font ? 0 : -1;
}

void screens_build(void)
{
    buildMenuAndName();
    buildPlayers();
    buildJoin();
    buildDictators();
    buildGameOver();
    players_screen_setup();
    match_view_install();

    state_panes[STATE_MENU] = &g_menu;
    state_panes[STATE_NAME] = &g_name;
    state_panes[STATE_DICTATORS] = &g_dictators;
    state_panes[STATE_JOIN_LIST] = &g_join_list;
    state_panes[STATE_JOIN_IP] = &g_join_ip;
    state_panes[STATE_LOBBY] = &g_players;
    state_panes[STATE_GAME_OVER] = &g_game_over;
    state_render[STATE_MENU] = menuRender;
    state_render[STATE_DICTATORS] = screens_dictators_draw;
    state_render[STATE_LOBBY] = playersUpdate;
    state_render[STATE_JOIN_LIST] = joinListUpdate;
    state_render[STATE_JOIN_IP] = joinAddressUpdate;

    state_hooks.focus_name_entry = focusName;
    state_hooks.focus_address_entry = focusAddress;
    state_hooks.clear_player_list = clearPlayers;
}

UiWidget *screens_tick_button(const char *text, UiWidget **tick, UiHandlerFunc handler)
{
    UiWidget *inside = ui_hbox_new();
    *tick = ui_checkbox_new();
    /* The button takes the clicks: a widget it holds gets no events. */
    ui_hbox_add_child(inside, *tick, 0);
    ui_hbox_add_child(inside, label(small_font, text), 0);
    ui_hbox_add_child(inside, ui_spacer_sized_new(6, 0), 0); /* room for the label's last letter */
    UiWidget *b = ui_button_new(inside);
    ui_widget_handler_add(b, handler, UI_EVENT_ACTIVATE);
    return b;
}

void screens_pane_colour(UiPane *p)
{
    if (p) {
        p->r = kPaneR;
        p->g = kPaneG;
        p->b = kPaneB;
    }
}

int32_t screens_computer_level(void) { return g_level; }

void screens_winner_set(const char *line)
{
    players_winner_fit(screen_widgets.winner_label, line, g_winner_line, sizeof g_winner_line);
}

/* Draws the four walking characters over the characters screen. */
void screens_dictators_draw(void)
{
    tv_render_blend_enable();
    for (Sprite *s : g_dictator_sprites)
        tv_sprite_draw(s);
}
