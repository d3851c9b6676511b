// One frame of a match on screen: the match starts on a small fixture map
// (tests/fixtures/match, made by its make-fixtures.py) in a real window,
// frames run as the state machine runs them, and the back buffer is read
// before it is presented. Keys go in through the engine's input layer as
// the platform would deliver them. The way back to the menus is recorded
// instead of re-executing the test (see gl_match_frame_test.cmake).
#include "../helpers/test_engine.h"
#include "../helpers/test_world.h"
#include "game.h"
#include "match_view.h"
#include "screen_players.h"
#include "screens.h"
#include "ui.h"
#include "wiring.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace testworld;

namespace {

int g_restarts;
std::vector<std::array<uint8_t, 4>> g_inputs;

} // namespace

extern "C" void __wrap__Z15restart_to_menuPKc(const char *) { g_restarts++; }

namespace {

std::string exeDir()
{
    char *exe = tv_fs_exec_path();
    std::string d(exe);
    free(exe);
    return d.substr(0, d.rfind('/'));
}

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(test_engine_window(), nullptr);
        /* Pictures and bars are found from the working directory, the map
         * and its sprite files from the executable's. */
        ASSERT_EQ(chdir((exeDir() + "/match_fixture").c_str()), 0);
        ASSERT_EQ(screens_fonts_load(exeDir().c_str()), 0);
        ui_init(4);
        screens_build();
        match_setup();
        game_wire();
    }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

/* 0xRRGGBB of window pixel (x, y), y from the top. */
uint32_t pixel(int x, int y)
{
    uint8_t p[4] = {0, 0, 0, 0};
    glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

/* Pictures are 5-5-5-1 textures: a channel may come back a few steps off. */
bool near(uint32_t got, uint32_t want)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((got >> s) & 0xff) - (int)((want >> s) & 0xff)) > 8)
            return false;
    return true;
}

const uint32_t kSky = 0x88f2ff, kGround = 0x964b00, kBackground = 0x006400, kPlayer1 = 0x0000ff,
               kPlayer2 = 0xff0000, kPlant = 0xff8000, kRock = 0xff00ff;
uint32_t barFull(int p) { return 0xfa000a | (uint32_t)(50 * p) << 8; }
uint32_t barEmpty(int p) { return 0x0a00fa | (uint32_t)(50 * p) << 8; }

/* One frame of STATE_GAME as the state machine serves it, without the
 * present: the buffer is left to be read. */
void drawFrame()
{
    now_ms() += frame_ms();
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_begin();
    tv_render_blend_enable();
    tv_render_tint(20, 20, 20, 255);
    tv_render_tint(255, 255, 255, 255);
    state_render[STATE_GAME]();
    tv_render_end();
}

/* Presents and pumps the platform's events into the input state. */
void present() { tv_loop(); }

void key(int32_t type, int32_t code)
{
    TPW_EVENT ev{type, code, 0, 0};
    ASSERT_EQ(tpw_event_push(&ev), 1);
}

class MatchFrame : public testing::Test {
protected:
    void SetUp() override
    {
        install_fakes();
        session_ops.input_send = [](const uint8_t down[4]) { g_inputs.push_back({down[0], down[1], down[2], down[3]}); };
        session_log().connected = 0x3;
        frame_ms() = 16;
        g_restarts = 0;
        g_inputs.clear();
        game_world->own_player = 0;
        game_world->is_host = 1;
        match_start_map("match_fixture/frame.tvmz");
        ASSERT_NE(game_world->map, nullptr);
        for (int i = 0; i < 100; i++) { /* everyone comes to rest */
            now_ms() += frame_ms();
            world_step(game_world);
        }
        /* The first frame sets the match's clear colour for the next one. */
        drawFrame();
        present();
    }
    WorldObject &obj(int i) { return game_world->objects[i]; }
};

} // namespace

TEST_F(MatchFrame, MapLayersSpritesAndBarsLandAtTheCamera)
{
    GameWorld *w = game_world;
    ASSERT_EQ(w->object_count, 4);
    EXPECT_EQ(w->own_object, 0);
    /* Player 1 rests on the floor at (960, 560): the camera centres it and
     * stops at the map's right and bottom edges (1280 x 640). */
    EXPECT_EQ(obj(0).x / 1000, 960);
    EXPECT_EQ(obj(0).y / 1000, 560);
    obj(0).health = 200;
    obj(1).health = 1;
    drawFrame();
    EXPECT_EQ(w->camera_x, 640);
    EXPECT_EQ(w->camera_y, 160);

    const struct {
        int x, y;
        uint32_t colour;
        const char *what;
    } probes[] = {
        {400, 200, kSky, "sky: the match's clear colour"},
        {100, 460, kGround, "floor (row 19) below the camera"},
        {620, 300, kGround, "right wall (column 39)"},
        {607, 300, kSky, "left of the right wall"},
        {256, 96, kBackground, "background block, top-left"},
        {319, 159, kBackground, "background block, bottom-right"},
        {320, 160, kSky, "past the background block"},
        {320, 400, kPlayer1, "player 1, top-left"},
        {351, 447, kPlayer1, "player 1, bottom-right"},
        {319, 420, kSky, "left of player 1"},
        {160, 400, kPlayer2, "player 2"},
        {0, 416, kPlant, "the plant's seed"},
        {31, 447, kPlant, "the plant, bottom-right"},
        {600, 430, kSky, "an object without a logic is not drawn"},
        /* bar 0: 200 of 400 is 64 full and 64 empty pixels */
        {0, 0, barFull(0), "bar 0 full part, left"},
        {63, 15, barFull(0), "bar 0 full part, right"},
        {64, 0, barEmpty(0), "bar 0 empty part, left"},
        {127, 15, barEmpty(0), "bar 0 empty part, right"},
        {128, 8, kSky, "right of bar 0"},
        {10, 16, kSky, "below bar 0"},
        /* bar 1: health 1 truncates to a full part of width 0 */
        {160, 8, barEmpty(1), "bar 1 starts empty"},
        {287, 8, barEmpty(1), "bar 1 empty to its end"},
        {288, 8, kSky, "right of bar 1"},
        {330, 8, kSky, "no bar for player 3, who has no client"},
    };
    for (auto &p : probes)
        EXPECT_PRED2(near, pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y << ": " << std::hex
                                                      << pixel(p.x, p.y);
    present();

    /* A dead player: neither its sprite nor its bar. */
    obj(1).health = 0;
    drawFrame();
    EXPECT_PRED2(near, pixel(160, 400), kSky);
    EXPECT_PRED2(near, pixel(160, 8), kSky);
    EXPECT_PRED2(near, pixel(0, 0), barFull(0));
    present();
}

TEST_F(MatchFrame, TheHostSignalsEachStepAndEveryMachineSendsItsButtons)
{
    const int32_t frames = session_log().frames_done;
    drawFrame();
    present();
    EXPECT_EQ(session_log().frames_done, frames + 1);
    game_world->is_host = 0;
    drawFrame();
    present();
    EXPECT_EQ(session_log().frames_done, frames + 1); /* only the host has a sender to wake */

    const struct {
        int32_t code;
        std::array<uint8_t, 4> down; /* left, right, jump, action */
    } keys[] = {{276, {1, 0, 0, 0}}, {275, {0, 1, 0, 0}}, {97, {0, 0, 1, 0}}, {115, {0, 0, 0, 1}}};
    for (auto &k : keys) {
        g_inputs.clear();
        key(TPW_EVENT_KEYDOWN, k.code);
        present();
        drawFrame();
        key(TPW_EVENT_KEYUP, k.code);
        present();
        drawFrame();
        ASSERT_EQ(g_inputs.size(), 2u);
        EXPECT_EQ(g_inputs[0], k.down) << k.code;
        EXPECT_EQ(g_inputs[1], (std::array<uint8_t, 4>{0, 0, 0, 0})) << k.code;
    }
    /* Escape asks first: the box opens, the held arrow is let go (the match
     * goes on and the host sees a release), and Escape again leaves. */
    EXPECT_EQ(g_restarts, 0);
    key(TPW_EVENT_KEYDOWN, 276);
    present();
    drawFrame();
    g_inputs.clear();
    key(TPW_EVENT_KEYDOWN, 27);
    present();
    drawFrame();
    EXPECT_EQ(g_restarts, 0);
    EXPECT_EQ(match_view_state().leave_box, 1);
    ASSERT_EQ(g_inputs.size(), 1u);
    EXPECT_EQ(g_inputs[0], (std::array<uint8_t, 4>{0, 0, 0, 0})); /* left let go */
    key(TPW_EVENT_KEYUP, 27);
    present();
    drawFrame();
    EXPECT_EQ(g_restarts, 0);
    key(TPW_EVENT_KEYDOWN, 27);
    present();
    drawFrame();
    EXPECT_EQ(g_restarts, 1); /* Escape again: back to the menus */
    key(TPW_EVENT_KEYUP, 27);
    key(TPW_EVENT_KEYUP, 276);
    present();
}

TEST_F(MatchFrame, TheGameOverScreenNamesTheWinnerAndTheCharacter)
{
    const struct {
        int32_t winner;
        const char *name, *line;
    } cases[] = {
        {1, "Zed", "Zed (Zindle) has won!"},
        {-1, "No-one", "No-one ( - ) has won!"},
        {2, "Computer 3 (Normal)", "Computer 3 (Grottle, Normal) has won!"},
        /* 63 wide letters: no font holds the whole name on one line; it is cut */
        {3, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "... (Drubnik) has won!"},
    };
    for (auto &c : cases) {
        game_over_show(c.winner, c.name);
        EXPECT_EQ(state_get(), (uint32_t)STATE_GAME_OVER);
        UiWidget *label = screen_widgets.winner_label;
        const std::string text = (const char *)label->get_prop(label, UI_LABEL_TEXT);
        if (c.name[0] == 'W') {
            EXPECT_EQ(text.rfind("WWWW", 0), 0u) << text;
            EXPECT_EQ(text.substr(text.size() - strlen(c.line)), c.line) << text;
        } else {
            EXPECT_EQ(text, c.line);
        }
        /* One line in the label's width, in the big font when it holds it. */
        Font *font = (Font *)label->get_prop(label, UI_LABEL_FONT);
        EXPECT_LE(tv_font_string_geometrics(font, text.c_str(), (int32_t)label->w, nullptr), tv_font_glyph_hs(font))
            << text;
        if (tv_font_string_geometrics(big_font, text.c_str(), (int32_t)label->w, nullptr) <= tv_font_glyph_hs(big_font))
            EXPECT_EQ(font, big_font) << text;
        else
            EXPECT_LT(tv_font_glyph_h(font), tv_font_glyph_h(big_font)) << text;
        /* On screen: the pane, its title and the winner line. */
        glClear(GL_COLOR_BUFFER_BIT);
        tv_render_begin();
        tv_render_tint(20, 20, 20, 255); /* as a frame draws the panes */
        ui_events(state_panes[STATE_GAME_OVER], 1);
        tv_render_end();
        EXPECT_PRED2(near, pixel(320, 235), 0xddddcd);
        int dark = 0;
        for (int y = label->y; y < (int)(label->y + label->h); y++)
            for (int x = label->x; x < (int)(label->x + label->w); x++)
                dark += pixel(x, y) < 0x404040;
        EXPECT_GT(dark, 100) << c.line;
        present();
    }
}

/* The players list by number: a number that comes again is a new player in a
 * freed place and rewrites its line; the names the match view reads follow. */
TEST_F(MatchFrame, PlayerLinesGoByNumber)
{
    players_lines_clear();
    for (auto e : {std::make_pair(1, "Ann"), {0, "Host"}, {4, "Eve"}, {1, "Bob"}})
        players_line_add(e.first, e.second);
    UiWidget *list = screen_widgets.players_list;
    ASSERT_EQ(players_line_count(), 3);
    EXPECT_EQ(list->get_prop(list, UI_LISTBOX_COUNT), 3);
    const struct {
        const char *text;
        int32_t player;
    } lines[] = {{"Bob", 1}, {"Host", 0}, {"Eve", 4}};
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_STREQ(ui_listbox_get(list, i), lines[i].text);
        EXPECT_EQ(players_line_player(i), lines[i].player);
    }
    char name[64];
    ASSERT_EQ(roster_name(1, name), 1);
    EXPECT_STREQ(name, "Bob");
    EXPECT_EQ(roster_name(2, name), 0);
    for (auto c : {std::make_pair("Computer 2 (Hard)", 2), {"Computer 1 (Easy)", 0}, {"Computer 2 (Hard) ", -1},
                   {"Computer (Hard)", -1}, {"Ann", -1}})
        EXPECT_EQ(roster_computer_level(c.first), c.second) << c.first;
    players_lines_clear();
    EXPECT_EQ(roster_name(0, name), 0);
}

TEST_F(MatchFrame, AMapThatCannotBeLoadedIsNamedAndOkGoesBack)
{
    match_start_map("match_fixture/missing.tvmz");
    EXPECT_EQ(game_world->object_count, 0);
    UiPaneList *panes = match_failure_panes();
    ASSERT_NE(panes, nullptr);
    UiWidget *box = panes->pane->root;
    UiBoxChild *children = (UiBoxChild *)box->get_prop(box, UI_BOX_CHILDREN);
    ASSERT_TRUE(children && children->next);
    UiWidget *label = children->child, *ok = children->next->child;
    EXPECT_STREQ((const char *)label->get_prop(label, UI_LABEL_TEXT), "Unable to load match_fixture/missing.tvmz");

    /* The message is drawn by the match's render handler, in the screens' colours. */
    drawFrame();
    EXPECT_PRED2(near, pixel(panes->pane->x + 3, panes->pane->y + 3), 0xddddcd);
    int dark = 0;
    for (uint32_t y = label->y; y < label->y + label->h; y++)
        for (uint32_t x = label->x; x < label->x + label->w; x++)
            dark += pixel((int)x, (int)y) < 0x404040;
    EXPECT_GT(dark, 50);
    present();

    /* A click on "OK" goes back to the menus. */
    TPW_EVENT move{TPW_EVENT_MOUSEMOVE, (int32_t)(ok->x + ok->w / 2), (int32_t)(ok->y + ok->h / 2), 0};
    TPW_EVENT down{TPW_EVENT_MOUSEDOWN, 0, 0, 1}, up{TPW_EVENT_MOUSEUP, 0, 0, 1};
    for (TPW_EVENT *ev : {&move, &down, &up}) {
        ASSERT_EQ(tpw_event_push(ev), 1);
        for (int i = 0; i < 3; i++) {
            present();
            drawFrame();
        }
    }
    present();
    EXPECT_EQ(g_restarts, 1);
}
