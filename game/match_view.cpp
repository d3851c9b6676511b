/*
 * match_view.cpp - the match as a player sees it, beyond the world itself.
 *
 * Names under the bars. Each player's health bar (160 pixels apart along
 * the top) has the player's name under it, "CPU" for a computer, cut with
 * "..." to the bars' spacing; a player who is out keeps the name, greyed,
 * so everybody can see who is left. White text on a dark translucent tag
 * reads on any map.
 *
 * Watching. A machine whose character is out (seen alive, now at 0
 * health), or that has no character at all (a player number of 4 or
 * more), watches: the camera follows a living player, at first the one
 * with the most health, and keeps to that one until it is out too; Left
 * and Right pick the previous or next living player. The bottom line says
 * "You are out - watching NAME" (a watcher without a character reads "You
 * are watching NAME"). On a client every player is dead until the first
 * state message, so a character counts as out only once it has been seen
 * alive.
 *
 * Leaving. Escape opens "Leave the match?" with "Leave" and "Stay"; Escape
 * again or Enter leaves too. The match goes on behind the box on every
 * machine: only the local player's own buttons are let go while it is up
 * (the host sees releases), and the box never takes input from the match.
 * The box is the toolkit's popup only while this view serves it, once a
 * frame, so it can never linger over another screen (a game over ends the
 * match state, and the box with it). A message box of someone else's
 * (the lost connection) takes the popup's place and closes this one.
 *
 * Needs: the match's records and view slots (world.h), the toolkit, the
 * fonts and state machine, the roster of names (screen_players.h).
 */
#include "match_view.h"

#include "game.h"
#include "screen_players.h"
#include "ui.h"
#include "world.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const KeyState kLeft = TV_KEY_LEFT, kRight = TV_KEY_RIGHT, kJump = TV_KEY_BUTTON(10), kAction = TV_KEY_BUTTON(4),
               kEnter = TV_KEY_BUTTON(8), kEscape = TV_KEY_BUTTON(9);
const KeyState kOwnButtons = kLeft | kRight | kJump | kAction;
const int32_t kBarStep = 160, kBarNameY = 17, kBarNameW = 148, kTagPad = 3;
const int32_t kBottomMargin = 24;
const char *const kComputer = "CPU";

/* A one-line text on a dark tag (readable over any map), made again only
 * when its text changes. (x, y) is the tag's top-left corner. */
struct Text {
    std::string shown;
    TextSurface *surface = nullptr;
    RectBuffer *tag = nullptr;

    void set(const std::string &t, int32_t x, int32_t y)
    {
        if (surface && t == shown)
            return;
        shown = t;
        surface = tv_text_surface_free(surface);
        if (!tag)
            tag = tv_render_rect_new(1);
        const int32_t width = tv_font_string_w(small_font, t.c_str());
        tv_render_rect_move(tag, 0, x, y, x + width + 2 * kTagPad, y + tv_font_glyph_hs(small_font) + 2);
        surface = tv_text_surface_new(small_font, tv_utf8_chars_in_string(t.c_str()) + 1, -1, x + kTagPad, y + 1);
        tv_text_surface_string_append(surface, t.c_str());
    }
    /* White (or grey, for a player who is out) on the tag. */
    void draw(uint8_t level) const
    {
        if (!surface || shown.empty())
            return;
        tv_render_blend_enable();
        tv_render_tint(0, 0, 0, 170);
        tv_render_rect_draw(tag, 1);
        tv_render_tint(level, level, level, 255);
        tv_text_surface_draw(surface);
        tv_render_tint(255, 255, 255, 255);
    }
};

struct View {
    std::vector<uint8_t> seen_alive; /* per object: had health at some frame */
    int32_t target = -1;
    KeyState prev_keys = 0;
    Text bar_names[4];
    std::string bar_text[4];   /* shown under each bar this frame */
    std::string bar_source[4]; /* the listed name the shown text was made from */
    std::string bar_fitted[4];
    std::string line_source;   /* the bottom line before it was fitted */
    Text line;
    std::string line_text;
    bool watching = false;
} g_view;

/* The leave box. */
struct LeaveBox {
    UiPane *pane = nullptr;
    UiWidget *note = nullptr;
    UiWidget *leave = nullptr, *stay = nullptr;
    bool open = false;
} g_box;
UiPaneList g_none = {nullptr, nullptr};
const char *const kHostNote = "The match ends for everyone";

bool isPlayer(const WorldObject &o) { return o.player >= 0 && o.player <= 3; }
bool alive(const WorldObject &o) { return isPlayer(o) && o.health > 0; }

/* Text cut with "..." until it is narrower than width pixels. */
std::string fitted(const std::string &text, int32_t width)
{
    if (tv_font_string_w(small_font, text.c_str()) < width)
        return text;
    std::string t = text;
    while (!t.empty()) {
        while (!t.empty() && ((unsigned char)t.back() & 0xc0u) == 0x80u)
            t.pop_back(); /* a whole character goes: its continuation bytes, */
        if (!t.empty())
            t.pop_back(); /* then its first byte */
        std::string c = t + "...";
        if (tv_font_string_w(small_font, c.c_str()) < width)
            return c;
    }
    return "...";
}

/* The listed name of a player number, else its character's name. */
std::string playerName(int32_t p)
{
    char name[64];
    if (roster_name(p, name))
        return name;
    return p >= 0 && p <= 3 ? character_names[p] : "";
}

/* The living player with the most health (the first such in object order), or -1. */
int32_t leader(const GameWorld *w)
{
    int32_t best = -1;
    for (int32_t i = 0; i < w->object_count; i++)
        if (alive(w->objects[i]) && (best < 0 || w->objects[i].health > w->objects[best].health))
            best = i;
    return best;
}

/* The next living player after (step 1) or before (step -1) object from, round the list. */
int32_t nextAlive(const GameWorld *w, int32_t from, int32_t step)
{
    const int32_t n = w->object_count;
    for (int32_t k = 1; k <= n; k++) {
        const int32_t i = ((from + step * k) % n + n) % n;
        if (alive(w->objects[i]))
            return i;
    }
    return -1;
}

int32_t livingCount(const GameWorld *w)
{
    int32_t n = 0;
    for (int32_t i = 0; i < w->object_count; i++)
        n += alive(w->objects[i]) ? 1 : 0;
    return n;
}

void noteSeen(const GameWorld *w)
{
    g_view.seen_alive.resize((size_t)(w->object_count > 0 ? w->object_count : 0), 0);
    for (int32_t i = 0; i < w->object_count; i++)
        if (w->objects[i].health > 0)
            g_view.seen_alive[(size_t)i] = 1;
}

bool seenAlive(int32_t i) { return i >= 0 && (size_t)i < g_view.seen_alive.size() && g_view.seen_alive[(size_t)i]; }

/* Out (seen alive, now dead) or without a character of its own. */
bool watchingNow(const GameWorld *w)
{
    const int32_t own = w->own_object;
    if (own < 0 || own >= w->object_count)
        return true;
    return seenAlive(own) && w->objects[own].health == 0;
}

/* ------------------------------------------------------------ the leave box */

void boxClose(void)
{
    g_box.open = false;
    if (ui_popup_get() == g_box.pane)
        ui_popup_set(nullptr);
}

/* The match's own way out (back to the menus), as Escape used to take at once. */
void leaveNow(void)
{
    if (match_hooks.leave)
        match_hooks.leave();
    else
        restart_to_menu(player_name);
}

void boxButtons(UiWidget *b, uint32_t, const UiEvent *)
{
    if (b == g_box.leave)
        leaveNow();
    else if (b == g_box.stay)
        boxClose();
}

UiWidget *boxButton(UiWidget **slot, const char *text)
{
    UiWidget *b = ui_button_label_new(small_font, text);
    ui_widget_handler_add(b, boxButtons, UI_EVENT_ACTIVATE);
    *slot = b;
    return b;
}

void boxBuild(void)
{
    UiWidget *root = ui_vbox_new();
    UiWidget *row = ui_hbox_new();
    g_box.note = ui_label_new(small_font, "");
    ui_hbox_add_child(row, ui_spacer_new(), 1);
    ui_hbox_add_child(row, boxButton(&g_box.leave, "Leave"), 0);
    ui_hbox_add_child(row, ui_spacer_sized_new(16, 0), 0);
    ui_hbox_add_child(row, boxButton(&g_box.stay, "Stay"), 0);
    ui_hbox_add_child(row, ui_spacer_new(), 1);
    ui_vbox_add_child(root, ui_label_new(big_font, "Leave the match?"), 1);
    ui_vbox_add_child(root, g_box.note, 0);
    ui_vbox_add_child(root, row, 0);
    const TV_PLATFORM p = tv_platform_get();
    const uint32_t w = 340, h = 150;
    g_box.pane = ui_pane_new((uint32_t)(p.screen_w / 2) - w / 2, (uint32_t)(p.screen_h / 2) - h / 2, w, h, root);
    if (g_box.pane) { /* the colours of the game's screens */
        g_box.pane->r = 221;
        g_box.pane->g = 221;
        g_box.pane->b = 205;
    }
}

void boxOpen(const GameWorld *w)
{
    if (!g_box.pane)
        boxBuild();
    if (!g_box.pane || (ui_popup_get() && ui_popup_get() != g_box.pane))
        return; /* another box is up */
    g_box.note->set_prop(g_box.note, UI_LABEL_TEXT, (UiProp)(w->is_host ? kHostNote : " "));
    UiPane *p = g_box.pane;
    ui_pane_resize(p, p->x, p->y, p->w, p->h);
    ui_focus_set(nullptr);  /* Escape and Enter are the box's, not a hidden widget's */
    tv_key_raw_clear();     /* keys typed during the match are not the box's */
    g_box.open = true;
}

/* Serves the box for one frame: shown over the match, the only thing that takes clicks. */
void boxServe(void)
{
    if (!g_box.open)
        return;
    if (ui_popup_get() && ui_popup_get() != g_box.pane) { /* someone else's box replaced it */
        g_box.open = false;
        return;
    }
    ui_popup_set(g_box.pane);
    tv_render_offset(0, 0);
    tv_render_tint(20, 20, 20, 255);
    ui_events(&g_none, 1);
    tv_render_tint(255, 255, 255, 255);
    if (ui_popup_get() == g_box.pane)
        ui_popup_set(nullptr);
}

/* ------------------------------------------------------------ the slots */

void viewStart(GameWorld *)
{
    g_view.seen_alive.clear();
    g_view.target = -1;
    g_view.prev_keys = 0;
    g_view.watching = false;
    g_view.line_text.clear();
    g_box.open = false;
}

int32_t cameraObject(const GameWorld *w)
{
    noteSeen(w);
    g_view.watching = watchingNow(w);
    if (!g_view.watching) {
        g_view.target = -1;
        return w->own_object;
    }
    if (g_view.target < 0 || g_view.target >= w->object_count || !alive(w->objects[g_view.target]))
        g_view.target = leader(w);
    return g_view.target;
}

KeyState viewKeys(const GameWorld *w, KeyState held)
{
    const KeyState pressed = held & ~g_view.prev_keys;
    g_view.prev_keys = held;
    if (g_box.open) {
        if (pressed & (kEscape | kEnter))
            leaveNow();
        return held & ~(kOwnButtons | kEscape);
    }
    if (pressed & kEscape) {
        boxOpen(w);
        return held & ~(kOwnButtons | kEscape);
    }
    if (g_view.watching && g_view.target >= 0 && (pressed & (kLeft | kRight)) && !(pressed & kLeft & kRight)) {
        const int32_t next = nextAlive(w, g_view.target, (pressed & kRight) ? 1 : -1);
        if (next >= 0)
            g_view.target = next;
    }
    return held & ~kEscape; /* Escape is the box's: the match never leaves at once */
}

void barNamesDraw(const GameWorld *w)
{
    for (int32_t p = 0; p < 4; p++)
        g_view.bar_text[p].clear();
    for (int32_t i = 0; i < w->object_count; i++) {
        const WorldObject &o = w->objects[i];
        if (!isPlayer(o) || !seenAlive(i))
            continue;
        char name[64];
        if (!roster_name(o.player, name))
            continue;
        const int32_t p = o.player;
        if (g_view.bar_source[p] != name || g_view.bar_fitted[p].empty()) { /* measured once per name */
            g_view.bar_source[p] = name;
            g_view.bar_fitted[p] = roster_computer_level(name) >= 0 ? kComputer : fitted(name, kBarNameW);
        }
        const std::string &shown = g_view.bar_fitted[p];
        g_view.bar_text[p] = shown;
        Text &t = g_view.bar_names[o.player];
        t.set(shown, kBarStep * o.player, kBarNameY);
        t.draw(o.health > 0 ? 255 : 150);
    }
}

void bottomLineDraw(const GameWorld *w)
{
    g_view.line_text.clear();
    if (!g_view.watching || g_view.target < 0)
        return;
    const WorldObject &t = w->objects[g_view.target];
    const bool had_character = w->own_object >= 0 && w->own_object < w->object_count;
    std::string line = (had_character ? "You are out - watching " : "You are watching ") + playerName(t.player);
    if (livingCount(w) > 1)
        line += "   (Left/Right: switch)";
    const TV_PLATFORM p = tv_platform_get();
    if (line != g_view.line_source || g_view.line.shown.empty()) { /* measured once per text */
        g_view.line_source = line;
        const std::string shown = fitted(line, p.screen_w - 16);
        const int32_t width = tv_font_string_w(small_font, shown.c_str());
        g_view.line.set(shown, p.screen_w / 2 - width / 2 - kTagPad, p.screen_h - kBottomMargin);
    }
    g_view.line_text = g_view.line.shown;
    g_view.line.draw(255);
}

void overlay(GameWorld *w)
{
    tv_render_offset(0, 0);
    barNamesDraw(w);
    bottomLineDraw(w);
    boxServe();
    tv_render_offset(0, 0);
}

} // namespace

void match_view_install(void)
{
    match_view.camera_object = cameraObject;
    match_view.overlay = overlay;
    match_view.keys = viewKeys;
    match_view.start = viewStart;
}

MatchViewState match_view_state(void)
{
    MatchViewState s;
    s.watching = g_view.watching ? 1 : 0;
    s.target = g_view.watching ? g_view.target : -1;
    s.leave_box = g_box.open ? 1 : 0;
    s.line = g_view.line_text.c_str();
    return s;
}

const char *match_view_bar_name(int32_t p) { return p >= 0 && p <= 3 ? g_view.bar_text[p].c_str() : ""; }
