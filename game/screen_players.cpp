/*
 * screen_players.cpp - who is who on the players-in-game screen, and the
 * roster the match view reads names from.
 *
 * Player number p plays character p (0 Vorp, 1 Zindle, 2 Grottle,
 * 3 Drubnik); a number of 4 or more has no character and only watches.
 * Every line of the players list is a player's name with, at its left, the
 * picture of its character (head and shoulders from the same sheet the
 * characters screen walks, standing) and, in a column at its right, the character's
 * name, or "watching" for a number without one. Every machine knows the
 * numbers from the names messages, so host and clients show the same
 * character beside the same name. The lines stay in the order the names
 * arrived; a number that comes again (its first player left the lobby and
 * a newcomer got the freed number) rewrites its line instead of adding a
 * second one for the same character.
 *
 * The roster keeps the same names by number for the match: the names under
 * the health bars and the "watching" line. A computer is listed as
 * "Computer N (Level)" on every machine; a name of exactly that form is
 * taken for a computer's.
 *
 * The host's "Start game" stays pressable while the host is alone (a match
 * of one, won at once), but looks greyed, and the list says why under its
 * lines.
 *
 * Needs: the toolkit, the fonts and state machine (game.h), the screens'
 * widgets, the character sprite files (data.h), the host's player list
 * (host.h), the computers' level names (bot.h).
 */
#include "screen_players.h"

#include "bot.h"
#include "data.h"
#include "game.h"
#include "host.h"
#include "screens.h"
#include "ui.h"
#include "world.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const char *(*players_line_extra)(int32_t player);

namespace {

const char *const kWatching = "watching";
const char *const kAloneHint = "Add a computer or wait for players";
const int32_t kPictureIndent = 40;                           /* a 32-pixel picture and a gap */
const int32_t kPictureW = DATA_CHARACTER_TILE_W, kPictureH = 30; /* head and shoulders of the standing frame */
const int32_t kCharacters = 4;

struct Line {
    int32_t player;
    char name[64];
};
std::vector<Line> g_lines; /* one per list line, in list order */

TileBuffer *g_pictures[kCharacters];
Font *g_medium_font; /* 24 px: winner lines too wide for the big font */

UiWidget *list(void) { return screen_widgets.players_list; }

void copyName(char out[64], const char *name)
{
    snprintf(out, 64, "%s", name ? name : "");
}

/* The right-hand column of a line: the extra figure, then the character. */
void lineShow(int32_t index)
{
    const Line &l = g_lines[(size_t)index];
    const bool plays = l.player >= 0 && l.player < kCharacters;
    char aside[64];
    const char *extra = players_line_extra ? players_line_extra(l.player) : nullptr;
    snprintf(aside, sizeof aside, "%s%s%s", extra ? extra : "", extra ? "   " : "",
             plays ? character_names[l.player] : kWatching);
    ui_listbox_picture_set(list(), index, plays ? g_pictures[l.player] : nullptr, kPictureW, kPictureH);
    ui_listbox_aside_set(list(), index, aside);
}

} // namespace

void players_screen_setup(void)
{
    for (int32_t i = 0; i < kCharacters; i++) {
        Tilesheet *sheet =
            tv_render_tilesheet_load(data_character_sheets[i], DATA_CHARACTER_TILE_W, DATA_CHARACTER_TILE_H, TV_TEX_RGBA8888);
        TileBuffer *b = sheet ? tv_render_tile_new(1, sheet) : nullptr;
        if (b) { /* tile 0 (standing, facing right), its top part only; the list sizes it */
            tv_render_tile_set(b, 0, 0);
            tv_render_tile_tilesheet_coord_set(b, 0, 0, 0, kPictureW, kPictureH);
        }
        g_pictures[i] = b;
    }
    ui_listbox_indent_set(list(), kPictureIndent);
    if (char *path = game_path(DATA_FONT)) {
        g_medium_font = tv_font_load(path, 24, 256, 256);
        free(path);
    }
}

int32_t players_line_count(void) { return (int32_t)g_lines.size(); }

int32_t players_line_player(int32_t index)
{
    return index >= 0 && index < (int32_t)g_lines.size() ? g_lines[(size_t)index].player : -1;
}

void players_line_add(int32_t player, const char *name)
{
    UiWidget *lb = list();
    for (size_t i = 0; i < g_lines.size(); i++)
        if (g_lines[i].player == player) {
            copyName(g_lines[i].name, name);
            ui_listbox_set(lb, (int32_t)i, g_lines[i].name);
            lineShow((int32_t)i);
            return;
        }
    Line l{};
    l.player = player;
    copyName(l.name, name);
    g_lines.push_back(l);
    if (!lb) /* no screens (a tool, a benchmark): the roster alone */
        return;
    ui_listbox_add(lb, l.name);
    if ((int32_t)lb->get_prop(lb, UI_LISTBOX_COUNT) == (int32_t)g_lines.size())
        lineShow((int32_t)g_lines.size() - 1);
    else /* the list could not take the line */
        g_lines.pop_back();
}

void players_lines_clear(void)
{
    g_lines.clear();
    ui_listbox_clear(list());
}

void players_line_remove(int32_t player)
{
    std::vector<Line> keep;
    for (const Line &l : g_lines)
        if (l.player != player)
            keep.push_back(l);
    players_lines_clear();
    for (const Line &l : keep)
        players_line_add(l.player, l.name);
}

void players_lines_rewrite(void)
{
    HostPlayer players[HOST_PLAYERS_MAX];
    const int32_t n = host_players(players, HOST_PLAYERS_MAX);
    players_lines_clear();
    for (int32_t i = 0; i < n; i++)
        players_line_add(players[i].player, players[i].name);
}

void players_screen_host_update(void)
{
    HostPlayer players[HOST_PLAYERS_MAX];
    const bool alone = host_players(players, HOST_PLAYERS_MAX) <= 1;
    ui_widget_grey(screen_widgets.start_button, alone);
    ui_listbox_note_set(list(), alone ? kAloneHint : nullptr);
    if (players_line_extra) /* figures change while the screen is up */
        for (int32_t i = 0; i < (int32_t)g_lines.size(); i++)
            lineShow(i);
}

int32_t roster_name(int32_t player, char name[64])
{
    for (const Line &l : g_lines)
        if (l.player == player) {
            memcpy(name, l.name, 64);
            return 1;
        }
    return 0;
}

int32_t roster_computer_level(const char *name)
{
    if (!name)
        return -1;
    for (int32_t level = 0; level < BOT_LEVEL_COUNT; level++)
        for (int32_t n = 1; n <= HOST_PLAYERS_MAX; n++) {
            char form[64];
            bot_computer_name(n, level, form);
            if (strcmp(form, name) == 0)
                return level;
        }
    return -1;
}

namespace {

bool oneLine(Font *font, const char *text, int32_t width)
{
    return tv_font_string_geometrics(font, text, width, nullptr) <= tv_font_glyph_hs(font);
}

} // namespace

void players_winner_fit(UiWidget *label, const char *line, char *out, size_t size)
{
    if (!line)
        line = "";
    snprintf(out, size, "%s", line);
    if (!label)
        return;
    const int32_t width = label->w ? (int32_t)label->w : 612;
    Font *font = big_font;
    if (!oneLine(font, out, width) && g_medium_font) {
        font = g_medium_font;
        /* Still too wide: the name (everything before the character's
         * brackets) loses characters from its end, marked by "...". */
        const char *tail = strrchr(line, '(');
        if (tail && tail > line && tail[-1] == ' ') {
            tail--;
            size_t keep = (size_t)(tail - line);
            while (!oneLine(font, out, width) && keep > 0) {
                keep--;
                while (keep > 0 && ((unsigned char)line[keep] & 0xc0u) == 0x80u)
                    keep--; /* never cut inside a character */
                snprintf(out, size, "%.*s...%s", (int)keep, line, tail);
            }
        }
    }
    label->set_prop(label, UI_LABEL_FONT, (UiProp)font);
    label->set_prop(label, UI_LABEL_TEXT, (UiProp)out);
}
