// The widget catalogue: entry editing and scrolling, UTF-8 and limits,
// label wrapping, progress bar, slider, checkbox, list box, image view.
// Keys and the mouse go in through the engine's input layer.
#include "ui_test_harness.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace uitest;

namespace {

const auto *g_env = ::testing::AddGlobalTestEnvironment(new Engine);

int g_activated;
void countActivate(UiWidget *, uint32_t, const UiEvent *) { g_activated++; }

class UiWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        g_activated = 0;
    }
    void TearDown() override { reset(); }
};

std::string entryText(UiWidget *e) { return (const char *)e->get_prop(e, UI_ENTRY_TEXT); }

// The byte position of the first shown character: the suffix whose width the surface holds.
int32_t entryView(UiWidget *e)
{
    std::string t = entryText(e);
    int32_t shown = tv_text_surface_pos((TextSurface *)e->get_prop(e, UI_ENTRY_SURFACE));
    for (int32_t v = 0; v <= (int32_t)t.size(); v++)
        if (tv_font_string_w(g_font, t.c_str() + v) == shown)
            return v;
    return -1;
}

int32_t width(const std::string &s, int32_t from = 0) { return tv_font_string_w(g_font, s.c_str() + from); }

TEST_F(UiWidgets, EntryScrollsToShowItsEnd)
{
    UiWidget *e = ui_entry_new(g_font);
    e->resize(e, 10, 10, 100, 24); // room for 96 pixels
    ui_focus_set(e);
    const std::string word = "abcdefghijklmnopqrstuvwxyz";
    for (char c : word) {
        typeKey(nullptr, c, c);
        std::string t = entryText(e);
        int32_t v = entryView(e);
        ASSERT_GE(v, 0);
        EXPECT_LE(width(t, v), 96) << t; // what is shown fits
        if (v > 0) {
            EXPECT_GT(width(t, v - 1), 96) << t; // and the view starts as late as needed
        }
    }
    EXPECT_EQ(entryText(e), word);
    EXPECT_GT(entryView(e), 0);
    // Backspace brings earlier characters back while they fit; a text that fits shows from its start.
    while (!entryText(e).empty()) {
        typeKey(nullptr, 8, 8);
        std::string t = entryText(e);
        int32_t v = entryView(e);
        ASSERT_GE(v, 0);
        if (v > 0) {
            EXPECT_GE(width(t, v - 1), 96) << t;
        }
        if (width(t) < 96) {
            EXPECT_EQ(v, 0) << t;
        }
    }
    ui_widget_destroy(e);
}

TEST_F(UiWidgets, EntryBackspaceRemovesOneWholeCharacter)
{
    struct Case {
        const char *before, *after;
    } cases[] = {
        {"a\xc3\xa9", "a"},           // two-byte character
        {"a\xe2\x82\xac", "a"},       // three-byte character
        {"a\xf0\x9f\x98\x80", "a"},   // four-byte character
        {"\xc3\xa9", ""},
        {"a\xff", "a"},               // a stray byte is one character
        {"ab\x80\x80", "ab\x80"},
        {"a\xe2\x82", "a\xe2"},       // a cut-short character: its bytes one at a time
        {"", ""},
    };
    UiWidget *e = ui_entry_new(g_font);
    e->resize(e, 10, 10, 200, 24);
    ui_focus_set(e);
    for (const Case &c : cases) {
        e->set_prop(e, UI_ENTRY_TEXT, (UiProp)c.before);
        typeKey(nullptr, 8, 8);
        EXPECT_EQ(entryText(e), c.after) << c.before;
    }
    ui_widget_destroy(e);
}

TEST_F(UiWidgets, EntryTypingAndLimits)
{
    struct Case {
        int32_t key, character;
        const char *expect; // after typing into "x"
    } cases[] = {
        {'y', 'y', "xy"},
        {233, 0xe9, "x\xc3\xa9"},        // e acute: two bytes
        {0, 0x20ac, "x\xe2\x82\xac"},    // euro sign: three bytes
        {0, 0x1f600, "x\xf0\x9f\x98\x80"},
        {9, 9, "x"},                     // tab
        {13, 13, "x"},                   // return
        {276, 0, "x"},                   // arrow: no character
        {0, 0x110000, "x"},              // not a code point
    };
    UiWidget *e = ui_entry_new(g_font);
    e->resize(e, 10, 10, 200, 24);
    ui_focus_set(e);
    for (const Case &c : cases) {
        e->set_prop(e, UI_ENTRY_TEXT, (UiProp) "x");
        typeKey(nullptr, c.key, c.character);
        EXPECT_EQ(entryText(e), c.expect) << c.character;
    }

    // Set texts are cut to 255 bytes; typing stops once the text is longer than 254.
    std::string long300(300, 'q');
    e->set_prop(e, UI_ENTRY_TEXT, (UiProp)long300.c_str());
    EXPECT_EQ(entryText(e), std::string(255, 'q'));
    typeKey(nullptr, 'z', 'z');
    EXPECT_EQ(entryText(e).size(), 255u);
    std::string t254(254, 'q');
    e->set_prop(e, UI_ENTRY_TEXT, (UiProp)t254.c_str());
    typeKey(nullptr, 0, 0x1f600); // accepted at 254 bytes: 258
    EXPECT_EQ(entryText(e).size(), 258u);
    typeKey(nullptr, 'z', 'z');
    EXPECT_EQ(entryText(e).size(), 258u);
    e->set_prop(e, UI_ENTRY_TEXT, (UiProp) nullptr); // null is an empty text
    EXPECT_EQ(entryText(e), "");
    int32_t w = -1, h = -1;
    e->request_size(e, &w, &h);
    EXPECT_EQ(w, 68);
    EXPECT_EQ(h, tv_font_glyph_h(g_font) + 4);
    ui_widget_destroy(e);
}

// Draws one widget in the given tint over a cleared frame and reads the pixels.
std::vector<uint8_t> drawAlone(UiWidget *w, uint8_t clear, uint8_t tint)
{
    tv_render_clearcolor_set(clear, clear, clear);
    glClearColor(clear / 255.0f, clear / 255.0f, clear / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    tv_render_begin();
    tv_render_tint(tint, tint, tint, 255);
    w->render(w);
    tv_render_end();
    glFinish();
    std::vector<uint8_t> px = readPixels();
    tv_render_clearcolor_set(0, 0, 0);
    tv_render_tint(255, 255, 255, 255);
    return px;
}

TEST_F(UiWidgets, LabelWrapsAndStaysCentred)
{
    const char *text = "one two three four five six seven eight";
    UiWidget *l = ui_label_new(g_font, text);
    int32_t w = 120, h = -1;
    l->request_size(l, &w, &h);
    const int32_t th = tv_font_string_geometrics(g_font, text, 120, nullptr);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, th);
    EXPECT_GE(th, 3 * tv_font_glyph_hs(g_font)); // wrapped
    int32_t nw = -1, nh = -1;
    l->request_size(l, &nw, &nh);
    EXPECT_EQ(nw, tv_font_string_w(g_font, text) + ui_spacing());
    int32_t zw = 50, zh = 0; // a zero height proposal returns nothing
    l->request_size(l, &zw, &zh);
    EXPECT_EQ(zw, 50);
    EXPECT_EQ(zh, 0);

    l->resize(l, 100, 100, 120, 200);
    std::vector<uint8_t> px = drawAlone(l, 255, 0);
    int32_t top = kHeight, bottom = -1, left = kWidth, right = -1;
    for (int32_t y = 0; y < kHeight; y++)
        for (int32_t x = 0; x < kWidth; x++)
            if (pixel(px, x, y)[0] < 128) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "no text drawn";
    EXPECT_GE(top, 200 - th / 2 - 1);
    EXPECT_LE(bottom, 200 + th / 2 + 1);
    EXPECT_GE(bottom - top, th - tv_font_glyph_hs(g_font)); // several lines
    EXPECT_GE(left, 100);
    EXPECT_LE(right, 220);
    ui_widget_destroy(l);
}

TEST_F(UiWidgets, ProgressBarValueAndBarLength)
{
    UiWidget *p = ui_progressbar_new(g_font);
    EXPECT_EQ(std::string((const char *)p->get_prop(p, UI_PROGRESS_TEXT)), "0%");
    p->resize(p, 100, 100, 104, 40);
    for (UiProp v : {50, 101, -1})
        p->set_prop(p, UI_PROGRESS_VALUE, v);
    EXPECT_EQ(p->get_prop(p, UI_PROGRESS_VALUE), 50);
    EXPECT_EQ(std::string((const char *)p->get_prop(p, UI_PROGRESS_TEXT)), "50%");
    // White on black: the XOR'd bar is white. Row 104 lies above the text.
    std::vector<uint8_t> px = drawAlone(p, 0, 255);
    int lit = 0;
    for (int32_t x = 101; x < 200; x++) // between the borders
        lit += pixel(px, x, 104)[0] > 128;
    EXPECT_EQ(lit, 50);
    EXPECT_GT(pixel(px, 102, 104)[0], 128);
    EXPECT_GT(pixel(px, 151, 104)[0], 128);
    EXPECT_LT(pixel(px, 152, 104)[0], 128);
    ui_widget_destroy(p);
}

TEST_F(UiWidgets, SliderStepsFollowThePointer)
{
    UiWidget *s = ui_slider_new(5);
    ui_widget_handler_add(s, countActivate, UI_EVENT_ACTIVATE);
    s->resize(s, 100, 100, 68, 16); // c = 16: ticks at 102, 118, 134, 150, 166; midpoints 110, 126, ...
    struct Case {
        uint32_t px;
        int32_t value;
    } cases[] = {{100, 0}, {110, 0}, {111, 1}, {126, 1}, {127, 2}, {158, 3}, {159, 4}, {400, 4}};
    for (const Case &c : cases) {
        UiMouseEvent m{c.px, 108, UI_MOUSE_LEFT, 0};
        UiEvent ev;
        ev.mouse = &m;
        ui_widget_send(s, UI_EVENT_MOUSE_HELD, &ev);
        EXPECT_EQ(s->get_prop(s, UI_SLIDER_VALUE), c.value) << c.px;
    }
    UiMouseEvent held{0, 0, UI_MOUSE_LEFT, 0}, none{0, 0, 0, 0};
    UiEvent eh, en;
    eh.mouse = &held;
    en.mouse = &none;
    ui_widget_send(s, UI_EVENT_MOUSE_LEAVE, &en); // leaving with no button: nothing
    EXPECT_EQ(g_activated, 0);
    ui_widget_send(s, UI_EVENT_MOUSE_LEAVE, &eh);
    ui_widget_enable(s, 0);
    ui_widget_send(s, UI_EVENT_MOUSE_UP, &en); // the release handler ignores the enabled bit
    EXPECT_EQ(g_activated, 2);
    ui_widget_send(s, UI_EVENT_MOUSE_HELD, &eh); // the held handler does not
    EXPECT_EQ(s->get_prop(s, UI_SLIDER_VALUE), 4);

    s->set_prop(s, UI_SLIDER_VALUE, 9);
    EXPECT_EQ(s->get_prop(s, UI_SLIDER_VALUE), 4);
    s->set_prop(s, UI_SLIDER_STEPS, 3);
    EXPECT_EQ(s->get_prop(s, UI_SLIDER_VALUE), 2);
    ui_widget_destroy(s);

    // Fewer than two steps: no distance between ticks, the value stays 0.
    for (int32_t steps : {1, 0, -3}) {
        UiWidget *t = ui_slider_new(steps);
        ASSERT_NE(t, nullptr);
        t->resize(t, 10, 10, 68, 16);
        t->set_prop(t, UI_SLIDER_VALUE, 3);
        UiMouseEvent m{70, 18, UI_MOUSE_LEFT, 0};
        UiEvent ev;
        ev.mouse = &m;
        ui_widget_send(t, UI_EVENT_MOUSE_HELD, &ev);
        EXPECT_EQ(t->get_prop(t, UI_SLIDER_VALUE), 0) << steps;
        drawAlone(t, 0, 255);
        ui_widget_destroy(t);
    }
}

TEST_F(UiWidgets, CheckboxTogglesOnLeftClickAndKeys)
{
    UiWidget *c = ui_checkbox_new();
    ui_widget_handler_add(c, countActivate, UI_EVENT_ACTIVATE);
    c->resize(c, 10, 10, 20, 20);
    UiMouseEvent left{20, 20, UI_MOUSE_LEFT, 0}, right{20, 20, UI_MOUSE_RIGHT, 0};
    UiEvent el, er;
    el.mouse = &left;
    er.mouse = &right;
    ui_widget_send(c, UI_EVENT_MOUSE_DOWN, &el);
    EXPECT_EQ(c->get_prop(c, UI_CHECKBOX_TICKED), 1);
    EXPECT_EQ(ui_focus_get(), c);
    ui_widget_send(c, UI_EVENT_MOUSE_DOWN, &er);
    EXPECT_EQ(c->get_prop(c, UI_CHECKBOX_TICKED), 1);
    typeKey(nullptr, 32, ' ');
    EXPECT_EQ(c->get_prop(c, UI_CHECKBOX_TICKED), 0);
    typeKey(nullptr, 'q', 'q');
    EXPECT_EQ(c->get_prop(c, UI_CHECKBOX_TICKED), 0);
    EXPECT_EQ(g_activated, 2);
    ui_widget_enable(c, 0);
    typeKey(nullptr, 13, '\r');
    EXPECT_EQ(c->get_prop(c, UI_CHECKBOX_TICKED), 0);
    ui_widget_destroy(c);
}

// A list box as the only, expanding child of a pane's root: (4, 8, 292, 200) in a
// pane at (0, 0, 300, 208), whose root ends at y = 204.
struct ListScreen {
    UiWidget *root = ui_vbox_new();
    UiWidget *list = ui_listbox_new(g_font);
    Screen screen{0, 0, 300, 208, root};
    int32_t item_h = 0;
    ListScreen(int n)
    {
        ui_vbox_add_child(root, list, 1);
        ui_widget_handler_add(list, countActivate, UI_EVENT_ACTIVATE);
        for (int i = 0; i < n; i++)
            ui_listbox_add(list, ("item " + std::to_string(i)).c_str());
        item_h = tv_font_string_geometrics(g_font, "item 0", (int32_t)list->w - 5 * ui_spacing(), nullptr);
    }
    ~ListScreen()
    {
        ui_widget_destroy(list);
        ui_widget_destroy(root);
    }
    int32_t top() { return (int32_t)list->get_prop(list, UI_LISTBOX_TOP); }
    // The first index from which the remaining items fit the view.
    int32_t expectedLimit(int n)
    {
        for (int i = 0; i < n; i++)
            if (2 + (n - i) * item_h < (int32_t)list->h - 2)
                return i;
        return n - 1;
    }
    int32_t knobColumn() { return (int32_t)(list->x + list->w - 2 * ui_spacing()); }
    void wheel(int steps)
    {
        move((int32_t)(list->x + 20), (int32_t)(list->y + 20));
        for (int i = 0; i < std::abs(steps); i++)
            down(steps > 0 ? 5 : 4);
        frame(&screen.list);
    }
    void click(int32_t x, int32_t y)
    {
        move(x, y);
        frame(&screen.list);
        down(1);
        frame(&screen.list);
        up(1);
        frame(&screen.list);
    }
};

TEST_F(UiWidgets, ListBoxScrollLimitWheelAndKnob)
{
    const int n = 20;
    ListScreen s(n);
    ASSERT_EQ(s.list->h, 200u);
    const int32_t limit = s.expectedLimit(n);
    ASSERT_GT(limit, 2);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_COUNT), n);
    EXPECT_EQ(s.top(), 0);

    ui_listbox_scroll(s.list, -1);
    EXPECT_EQ(s.top(), limit);
    ui_listbox_scroll(s.list, 3);
    EXPECT_EQ(s.top(), 3);
    ui_listbox_scroll(s.list, 1000);
    EXPECT_EQ(s.top(), limit);

    ui_listbox_scroll(s.list, 0);
    s.wheel(3);
    EXPECT_EQ(s.top(), 3);
    s.wheel(100); // past the limit stops there
    EXPECT_EQ(s.top(), limit);
    s.wheel(-2);
    EXPECT_EQ(s.top(), limit - 2);
    s.wheel(-100);
    EXPECT_EQ(s.top(), 0);

    // Clicks in the knob column above and below the knob move by one.
    ui_listbox_scroll(s.list, 1);
    s.click(s.knobColumn(), (int32_t)s.list->y + 1);
    EXPECT_EQ(s.top(), 0);
    s.click(s.knobColumn(), (int32_t)(s.list->y + s.list->h - 6)); // inside the root too
    EXPECT_EQ(s.top(), 1);

    // Dragging the knob to the bottom scrolls to the limit, back up to 0.
    ui_listbox_scroll(s.list, 0);
    const int32_t kx = s.knobColumn();
    move(kx, (int32_t)s.list->y + 4);
    frame(&s.screen.list);
    down(1);
    frame(&s.screen.list);
    move(kx, (int32_t)(s.list->y + s.list->h - 5));
    frame(&s.screen.list);
    EXPECT_EQ(s.top(), limit);
    move(kx, (int32_t)s.list->y + 1);
    frame(&s.screen.list);
    EXPECT_EQ(s.top(), 0);
    up(1);
    frame(&s.screen.list);
    EXPECT_EQ(g_activated, 0);
}

TEST_F(UiWidgets, ListBoxSelectionAndItems)
{
    ListScreen s(5);
    // Click the middle of the third visible line.
    s.click((int32_t)s.list->x + 30, (int32_t)s.list->y + 2 + 2 * s.item_h + s.item_h / 2);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 2);
    EXPECT_EQ(g_activated, 1);
    // Below the last item: no line there, nothing changes.
    s.click((int32_t)s.list->x + 30, (int32_t)(s.list->y + s.list->h - 10));
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 2);
    EXPECT_EQ(g_activated, 1);

    for (UiProp bad : {5, -2, 100})
        s.list->set_prop(s.list, UI_LISTBOX_SELECTED, bad);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 2);
    s.list->set_prop(s.list, UI_LISTBOX_SELECTED, -1);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), -1);

    EXPECT_STREQ(ui_listbox_get(s.list, 1), "item 1");
    EXPECT_STREQ(ui_listbox_get(s.list, 99), "item 4"); // past the end: the last
    EXPECT_EQ(ui_listbox_index_of(s.list, "item 3"), 3);
    EXPECT_EQ(ui_listbox_index_of(s.list, "item"), -1);
    std::string long200(200, 'w');
    ui_listbox_set(s.list, 99, long200.c_str());
    EXPECT_EQ(std::string(ui_listbox_get(s.list, 4)), std::string(127, 'w'));
    ui_listbox_add(s.list, long200.c_str());
    EXPECT_EQ(strlen(ui_listbox_get(s.list, 5)), 127u);

    // Removing lines: the selection stays on its line, or goes with it; a
    // removed first visible line leaves a list that still draws and clicks.
    s.list->set_prop(s.list, UI_LISTBOX_SELECTED, 3);
    ui_listbox_remove(s.list, 1);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_COUNT), 5);
    EXPECT_STREQ(ui_listbox_get(s.list, 1), "item 2");
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 2);
    ui_listbox_remove(s.list, 2);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), -1);
    for (int32_t bad : {-1, 3, 99})
        ui_listbox_remove(s.list, bad);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_COUNT), 3);
    ui_listbox_remove(s.list, 0);
    frame(&s.screen.list);
    s.click((int32_t)s.list->x + 30, (int32_t)s.list->y + 2 + s.item_h / 2);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 0);
    EXPECT_STREQ(ui_listbox_get(s.list, 0), "item 2");
    EXPECT_EQ(g_activated, 2);

    ui_listbox_clear(s.list);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_COUNT), 0);
    EXPECT_EQ(s.top(), 0);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), -1);
    EXPECT_EQ(ui_listbox_get(s.list, 0), nullptr);
    ui_listbox_scroll(s.list, -1); // empty: nothing
    s.click((int32_t)s.list->x + 30, (int32_t)s.list->y + 10);
    EXPECT_EQ(g_activated, 2);
    frame(&s.screen.list); // draws an empty list
}

// Lines with a picture (a 32 x 48 tile of a character's sheet) stand picture + 4 high:
// clicks, the scroll limit and what fits all go by those heights; the aside
// column stands at the right edge, the note under the last line.
TEST_F(UiWidgets, ListBoxLinesWithPicturesAsidesAndANote)
{
    Tilesheet *sheet = tv_render_tilesheet_load(UI_TEST_SOURCE "/res/vorp.png", 32, 48, 0);
    ASSERT_NE(sheet, nullptr);
    TileBuffer *picture = tv_render_tile_new(1, sheet);
    tv_render_tile_set(picture, 0, 0);
    const int32_t tall = 48 + 4;
    ListScreen s(6);
    s.screen.pane->r = 221;
    s.screen.pane->g = 221;
    s.screen.pane->b = 205;
    ui_listbox_indent_set(s.list, 40);
    for (int32_t i = 1; i < 6; i++)
        ui_listbox_picture_set(s.list, i, picture, 32, 48);
    ui_listbox_aside_set(s.list, 0, "Vorp");
    const int32_t y0 = (int32_t)s.list->y + 2;
    // Line 0 is as high as its text, line 1 as its picture.
    s.click((int32_t)s.list->x + 60, y0 + s.item_h + tall - 3);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 1);
    s.click((int32_t)s.list->x + 60, y0 + s.item_h + tall + 3);
    EXPECT_EQ(s.list->get_prop(s.list, UI_LISTBOX_SELECTED), 2);
    // The view holds the last lines that fit by their own heights.
    int32_t limit = 5;
    for (int32_t i = 5, used = 0; i >= 0 && 2 + used + (i ? tall : s.item_h) < (int32_t)s.list->h - 2; i--) {
        used += i ? tall : s.item_h;
        limit = i;
    }
    ui_listbox_scroll(s.list, -1);
    EXPECT_EQ(s.top(), limit);
    ui_listbox_scroll(s.list, 0);

    // Drawn in the screens' colours: the aside's dark text at the right edge.
    auto drawn = [&]() {
        tv_loop();
        tv_render_begin();
        tv_render_tint(20, 20, 20, 255);
        ui_events(&s.screen.list, 1);
        std::vector<uint8_t> px = readPixels();
        tv_render_end();
        return px;
    };
    auto darkest = [](const std::vector<uint8_t> &px, int32_t x0, int32_t y, int32_t w, int32_t h) {
        int d = 255;
        for (int32_t yy = y; yy < y + h; yy++)
            for (int32_t xx = x0; xx < x0 + w; xx++)
                d = std::min(d, (int)pixel(px, xx, yy)[1]);
        return d;
    };
    const int32_t right = (int32_t)(s.list->x + s.list->w) - 3 * ui_spacing();
    const int32_t aw = tv_font_string_w(g_font, "Vorp");
    std::vector<uint8_t> px = drawn();
    EXPECT_LT(darkest(px, right - aw - 12, y0, aw + 8, s.item_h), 80) << "the aside";
    EXPECT_GT(darkest(px, (int32_t)s.list->x + 44 + width("item 0") + 8, y0, 60, s.item_h), 200)
        << "nothing between the text and the aside";
    // A note under a short list: greyed, under the last line.
    ui_listbox_clear(s.list);
    ui_listbox_add(s.list, "item 0");
    ui_listbox_note_set(s.list, "waiting");
    px = drawn();
    const int32_t note = darkest(px, (int32_t)s.list->x + 44, y0 + s.item_h, 100, s.item_h + 2 * ui_spacing());
    EXPECT_GT(note, 100) << "the note is greyed";
    EXPECT_LT(note, 180) << "the note is drawn";
    ui_listbox_note_set(s.list, nullptr);
    ui_listbox_indent_set(s.list, 0);
    tv_render_tile_free(picture);
    tv_render_tilesheet_free(sheet);
}

TEST_F(UiWidgets, ImageViewSizes)
{
    UiWidget *im = ui_imageview_new(100, 64, 0);
    ASSERT_NE(im, nullptr);
    int32_t w = -1, h = -1;
    im->request_size(im, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 64);
    int32_t sw = 0, sh = 0;
    tv_render_tilesheet_geometrics((Tilesheet *)im->get_prop(im, UI_IMAGE_SHEET), &sw, &sh, nullptr, nullptr);
    EXPECT_EQ(sw, 128); // powers of two strictly greater than the image
    EXPECT_EQ(sh, 128);
    im->resize(im, 10, 10, 200, 100);
    drawAlone(im, 0, 255);
    ui_widget_destroy(im);
    EXPECT_EQ(ui_imageview_load("no/such/image.png", 10, 10, 0), nullptr);
}

} // namespace
