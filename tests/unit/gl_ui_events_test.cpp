// Input routing through ui_events with input fed to the engine's input layer:
// key repeat, every raw key of a frame in the order typed, taps, modifiers, button activation, the
// enabled bit, strict edges, the popup and the message box.
#include "ui_test_harness.h"

#include <algorithm>
#include <map>
#include <string>

using namespace uitest;

namespace {

// Registered during static initialisation, before the tests run. Googletest takes ownership of the
// object, so nothing here deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Engine);

struct Logged {
    int32_t frame;
    uint32_t type;
    uint32_t key, character;
    uint8_t modifiers;
};
std::vector<Logged> g_log;
// Advanced by hand in the tests, next to their calls of frame(), so that each Logged entry can say
// in which frame it arrived.
int32_t g_frame;

// Reads ev->key without a check, so register it with UI_MASK_KEYS and no wider mask. logTypes
// ignores the event and can take any type.
void logKeys(UiWidget *, uint32_t type, const UiEvent *ev)
{
    g_log.push_back(Logged{g_frame, type, ev->key->key, ev->key->character, ev->key->modifiers});
}

std::vector<uint32_t> g_types;
void logTypes(UiWidget *, uint32_t type, const UiEvent *) { g_types.push_back(type); }

int g_activated;
void countActivate(UiWidget *, uint32_t, const UiEvent *) { g_activated++; }

class UiEvents : public ::testing::Test {
protected:
    // The logs and counters are globals shared by the tests, so they are emptied here as well as
    // resetting the engine side through reset().
    void SetUp() override
    {
        reset();
        g_log.clear();
        g_types.clear();
        g_activated = 0;
        g_frame = 0;
    }
    void TearDown() override { reset(); }
};

TEST_F(UiEvents, KeyRepeatAfter24FramesThenEvery3)
{
    // down_frames lists the frames in which a KEY_DOWN must arrive: the press at 0, the first
    // repeat at 24, then one every 3 frames. 39 is the last because the key is released at frame
    // 40, before the repeat due at 42.
    struct Case {
        int32_t key, character;
        std::vector<int32_t> down_frames;
    } cases[] = {
        {120, 'x', {0, 24, 27, 30, 33, 36, 39}},
        {8, 8, {0, 24, 27, 30, 33, 36, 39}}, // backspace
        {8, 0, {0, 24, 27, 30, 33, 36, 39}}, // backspace even without a character
        {276, 0, {0}},                       // an arrow key does not repeat
    };
    for (const Case &c : cases) {
        reset();
        // A plain spacer is enough as a receiver: keys go to whichever widget has the focus, so
        // the handler on it sees them all.
        UiWidget *probe = ui_spacer_new();
        ui_widget_handler_add(probe, logKeys, UI_MASK_KEYS);
        ui_focus_set(probe);
        g_log.clear();
        tv_key_raw_push(c.key, TV_RAWKEY_PRESS, c.character);
        // The press was queued before the loop, so the first pass delivers it as frame 0.
        for (g_frame = 0; g_frame < 40; g_frame++)
            frame();
        // g_frame is 40 when the loop ends, so the release queued here is logged in frame 40, as
        // the KEY_UP check expects.
        tv_key_raw_push(c.key, TV_RAWKEY_RELEASE, 0);
        // Ten more frames after the release: a repeat that kept running would add entries to downs
        // and fail the comparison.
        for (; g_frame < 50; g_frame++)
            frame();
        std::vector<int32_t> downs;
        int ups = 0;
        for (const Logged &l : g_log) {
            if (l.type == UI_EVENT_KEY_DOWN) {
                downs.push_back(l.frame);
                EXPECT_EQ(l.key, (uint32_t)c.key);
                EXPECT_EQ(l.character, (uint32_t)c.character);
            } else if (l.type == UI_EVENT_KEY_UP) {
                ups++;
                EXPECT_EQ(l.frame, 40);
            }
        }
        EXPECT_EQ(downs, c.down_frames) << "key " << c.key;
        EXPECT_EQ(ups, 1);
        ui_widget_destroy(probe);
    }
}

// Keys pressed and released within one frame (fast typing) reach the focus
// in order, each press before its release, and none of them repeats.
TEST_F(UiEvents, KeysTappedWithinAFrameArriveInOrderAndDoNotRepeat)
{
    UiWidget *probe = ui_spacer_new();
    ui_widget_handler_add(probe, logKeys, UI_MASK_KEYS);
    ui_focus_set(probe);
    const std::string typed = "10.77.9.1-x";
    for (char c : typed) {
        tv_key_raw_push(c, TV_RAWKEY_PRESS, c);
        tv_key_raw_push(c, TV_RAWKEY_RELEASE, 0);
    }
    for (g_frame = 0; g_frame < 60; g_frame++)
        frame();
    std::string downs;
    for (size_t i = 0; i < g_log.size(); i++) {
        const Logged &l = g_log[i];
        EXPECT_EQ(l.frame, 0);
        EXPECT_EQ(l.type, i % 2 ? UI_EVENT_KEY_UP : UI_EVENT_KEY_DOWN);
        if (l.type == UI_EVENT_KEY_DOWN)
            downs += (char)l.character;
    }
    EXPECT_EQ(downs, typed);
    ui_widget_destroy(probe);
}

// Every raw key of a frame is routed in that frame, in the order typed;
// without a focus they go to the global handlers. Modifier keys keep their
// bits until released.
TEST_F(UiEvents, RawKeysOfAFrameInOrderAndModifiers)
{
    ui_event_global_add(logKeys, UI_MASK_KEYS);
    for (char c : std::string("abcdefgh"))
        tv_key_raw_push(c, TV_RAWKEY_PRESS, c);
    g_frame = 0;
    frame();
    g_frame = 1;
    frame();
    std::string got;
    for (const Logged &l : g_log) {
        EXPECT_EQ(l.frame, 0);
        got += (char)l.character;
    }
    EXPECT_EQ(got, "abcdefgh");
    for (char c : std::string("abcdefgh"))
        tv_key_raw_push(c, TV_RAWKEY_RELEASE, 0);
    frame();

    struct Step {
        int32_t key, action;
        uint8_t modifiers; // after the step
    } steps[] = {
        {304, TV_RAWKEY_PRESS, 0x04}, {306, TV_RAWKEY_PRESS, 0x05},  {'a', TV_RAWKEY_PRESS, 0x05},
        {309, TV_RAWKEY_PRESS, 0x05}, {304, TV_RAWKEY_RELEASE, 0x01}, {312, TV_RAWKEY_PRESS, 0x81},
        {307, TV_RAWKEY_PRESS, 0xa1}, {306, TV_RAWKEY_RELEASE, 0xa0}, {'a', TV_RAWKEY_RELEASE, 0xa0},
    };
    for (const Step &s : steps) {
        g_log.clear();
        tv_key_raw_push(s.key, s.action, 0);
        frame();
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0].type, s.action == TV_RAWKEY_PRESS ? UI_EVENT_KEY_DOWN : UI_EVENT_KEY_UP);
        EXPECT_EQ(g_log[0].modifiers, s.modifiers) << "key " << s.key;
    }
    // Release what is still held so later frames start clean.
    for (int32_t k : {312, 307}) {
        tv_key_raw_push(k, TV_RAWKEY_RELEASE, 0);
        frame();
    }
    ui_event_global_remove(logKeys, UI_MASK_KEYS);
}

TEST_F(UiEvents, GlobalMouseEventsEveryFrameInOrder)
{
    // All mask bits are set, so the handler records every event type and the lists below are
    // complete, not just the mouse types of interest.
    ui_event_global_add(logTypes, 0xffffffffu);
    move(500, 300);
    down(1);
    frame();
    EXPECT_EQ(g_types, (std::vector<uint32_t>{UI_EVENT_MOUSE_DOWN, UI_EVENT_MOUSE_HELD, UI_EVENT_MOUSE_ENTER,
                                              UI_EVENT_BUTTONS, UI_EVENT_MOUSE_STATE}));
    g_types.clear();
    down(3); // a second button goes down while the first is held
    frame();
    // The pointer has not moved since the last frame, yet MOUSE_ENTER is expected again: global
    // handlers get it per frame, not per crossing.
    EXPECT_EQ(g_types, (std::vector<uint32_t>{UI_EVENT_MOUSE_DOWN, UI_EVENT_MOUSE_HELD, UI_EVENT_MOUSE_ENTER,
                                              UI_EVENT_BUTTONS, UI_EVENT_MOUSE_STATE}));
    g_types.clear();
    // Both releases fall in the same frame and give a single MOUSE_UP. With no button left down,
    // MOUSE_HELD disappears from the list.
    up(1);
    up(3);
    frame();
    EXPECT_EQ(g_types,
              (std::vector<uint32_t>{UI_EVENT_MOUSE_UP, UI_EVENT_MOUSE_ENTER, UI_EVENT_BUTTONS, UI_EVENT_MOUSE_STATE}));
    ui_event_global_remove(logTypes, 0xffffffffu);
}

// Buttons on a pane at (0, 0, 400, 200): "one" and "two" stacked in a vertical box.
struct ButtonScreen {
    // Members are initialised in declaration order, so root must stay above screen, which is built
    // from it.
    UiWidget *root = ui_vbox_new();
    UiWidget *one = ui_button_label_new(g_font, "one");
    UiWidget *two = ui_button_label_new(g_font, "two");
    Screen screen{0, 0, 400, 200, root};
    ButtonScreen()
    {
        ui_vbox_add_child(root, one, 0);
        ui_vbox_add_child(root, two, 0);
        // Only "one" counts activations, so g_activated stays 0 when a press or release lands on
        // "two".
        ui_widget_handler_add(one, countActivate, UI_EVENT_ACTIVATE);
    }
    // The widgets are destroyed one by one here, children before the box that holds them.
    ~ButtonScreen()
    {
        ui_widget_destroy(one);
        ui_widget_destroy(two);
        ui_widget_destroy(root);
    }
    // Centres keep the pointer well away from the borders, since a position exactly on an edge
    // counts as outside.
    int32_t cx(UiWidget *w) const { return (int32_t)(w->x + w->w / 2); }
    int32_t cy(UiWidget *w) const { return (int32_t)(w->y + w->h / 2); }
};

TEST_F(UiEvents, ButtonActivatesOnlyOnReleaseOverIt)
{
    ButtonScreen s;
    const int32_t ix = s.cx(s.one), iy = s.cy(s.one); // inside "one"
    const int32_t ox = s.cx(s.two), oy = s.cy(s.two); // inside "two"
    enum Op { MOVE_IN, MOVE_OUT, MOVE_AWAY, LEFT_DOWN, LEFT_UP, RIGHT_DOWN, RIGHT_UP };
    // Leaving the button cancels the press for good, so coming back before the release gives 0.
    // Either mouse button can activate, but pressing both and releasing them one after the other
    // still gives 1, not 2.
    struct Case {
        const char *name;
        std::vector<Op> ops;
        int activations;
    } cases[] = {
        {"click", {MOVE_IN, LEFT_DOWN, LEFT_UP}, 1},
        {"drag off", {MOVE_IN, LEFT_DOWN, MOVE_OUT, LEFT_UP}, 0},
        {"drag off the pane", {MOVE_IN, LEFT_DOWN, MOVE_AWAY, LEFT_UP}, 0},
        {"drag off and back", {MOVE_IN, LEFT_DOWN, MOVE_OUT, MOVE_IN, LEFT_UP}, 0},
        {"press elsewhere", {MOVE_OUT, LEFT_DOWN, MOVE_IN, LEFT_UP}, 0},
        {"right click", {MOVE_IN, RIGHT_DOWN, RIGHT_UP}, 1},
        {"release right while left held", {MOVE_IN, LEFT_DOWN, RIGHT_DOWN, RIGHT_UP, LEFT_UP}, 1},
    };
    // All cases share one screen, so each list of operations must release what it pressed or the
    // next case would start with a button held.
    for (const Case &c : cases) {
        g_activated = 0;
        for (Op op : c.ops) {
            switch (op) {
            case MOVE_IN: move(ix, iy); break;
            case MOVE_OUT: move(ox, oy); break;
            // (700, 400) lies outside the 400 x 200 pane, so no widget of the screen is under the
            // pointer.
            case MOVE_AWAY: move(700, 400); break;
            case LEFT_DOWN: down(1); break;
            case LEFT_UP: up(1); break;
            case RIGHT_DOWN: down(3); break;
            case RIGHT_UP: up(3); break;
            }
            // A frame after each operation keeps the moves, presses and releases from being merged
            // into one round of routing.
            frame(&s.screen.list);
        }
        EXPECT_EQ(g_activated, c.activations) << c.name;
        EXPECT_EQ(s.one->get_prop(s.one, UI_BUTTON_PRESSED), 0) << c.name;
    }
    // A left press took the focus.
    EXPECT_TRUE(ui_focus_get() == s.one || ui_focus_get() == s.two);
}

TEST_F(UiEvents, DisabledButtonAndKeysNeverActivate)
{
    ButtonScreen s;
    ui_widget_enable(s.one, 0);
    // The pointer arrives in a frame of its own, so the press that follows meets a button it is
    // already over.
    move(s.cx(s.one), s.cy(s.one));
    frame(&s.screen.list);
    down(1);
    frame(&s.screen.list);
    EXPECT_EQ(s.one->get_prop(s.one, UI_BUTTON_PRESSED), 0);
    EXPECT_EQ(ui_focus_get(), nullptr);
    up(1);
    frame(&s.screen.list);
    EXPECT_EQ(g_activated, 0);

    // Enabled and focused: return shows the pressed look while held, space too; no activation.
    ui_widget_enable(s.one, 1);
    // Set by hand because the click on the disabled button left the focus empty, and keys would
    // not reach the button without it.
    ui_focus_set(s.one);
    for (int32_t key : {13, 271, 32}) {
        tv_key_raw_push(key, TV_RAWKEY_PRESS, key == 32 ? ' ' : '\r');
        frame(&s.screen.list);
        EXPECT_EQ(s.one->get_prop(s.one, UI_BUTTON_PRESSED), 1) << key;
        tv_key_raw_push(key, TV_RAWKEY_RELEASE, 0);
        frame(&s.screen.list);
        EXPECT_EQ(s.one->get_prop(s.one, UI_BUTTON_PRESSED), 0) << key;
    }
    EXPECT_EQ(g_activated, 0);
}

// What a player sees of a button: dark text, a lit face under the pointer
// while it can act; greyed text and no lit face when disabled; greyed text
// but a lit face when only greyed (it still acts). Drawn as the game draws
// its panes: dark tint on the screens' light background.
TEST_F(UiEvents, ButtonLooksLitDisabledAndGreyed)
{
    ButtonScreen s;
    s.screen.pane->r = 221;
    s.screen.pane->g = 221;
    s.screen.pane->b = 205;
    UiWidget *label = (UiWidget *)s.one->get_prop(s.one, UI_BUTTON_CHILD);
    const struct {
        const char *name;
        int32_t enabled, greyed, over;
        int lo, hi; /* the label's darkest grey */
        bool lit;
    } cases[] = {
        {"enabled", 1, 0, 0, 0, 70, false},
        {"enabled under the pointer", 1, 0, 1, 0, 70, true},
        {"disabled under the pointer", 0, 0, 1, 110, 170, false},
        {"greyed under the pointer", 1, 1, 1, 110, 170, true},
    };
    for (const auto &c : cases) {
        ui_widget_enable(s.one, c.enabled);
        ui_widget_grey(s.one, c.greyed);
        move(c.over ? s.cx(s.one) : 700, c.over ? s.cy(s.one) : 400);
        tv_loop();
        tv_render_begin();
        tv_render_tint(20, 20, 20, 255);
        ui_events(&s.screen.list, 1);
        const std::vector<uint8_t> px = readPixels();
        tv_render_end();
        int darkest = 255;
        for (uint32_t y = label->y; y < label->y + label->h; y++)
            for (uint32_t x = label->x; x < label->x + label->w; x++)
                darkest = std::min(darkest, (int)pixel(px, (int32_t)x, (int32_t)y)[1]);
        EXPECT_GE(darkest, c.lo) << c.name;
        EXPECT_LE(darkest, c.hi) << c.name;
        const uint8_t *face = pixel(px, (int32_t)s.one->x + 6, (int32_t)s.one->y + 6);
        EXPECT_EQ(face[1] > 230, c.lit) << c.name << ": face " << (int)face[0] << "," << (int)face[1] << ","
                                        << (int)face[2];
    }
    ui_widget_grey(s.one, 0);
    ui_widget_enable(s.one, 1);
}

// The pane root sees the pointer only strictly inside its rectangle.
TEST_F(UiEvents, PointerOnAnEdgeIsOutside)
{
    UiWidget *root = ui_vbox_new();
    Screen screen(100, 100, 200, 100, root); // root at (104, 104, 192, 92)
    ui_widget_handler_add(root, logTypes, UI_EVENT_MOUSE_ENTER | UI_EVENT_MOUSE_LEAVE);
    // The root spans x 104 to 296 (104 + 192) and y 104 to 196 (104 + 92), and both ends are
    // outside. Each step starts from where the last one left the pointer: 295 expects no event
    // because 105 was already inside. Reordering the steps changes the expected lists.
    struct Step {
        int32_t x, y;
        std::vector<uint32_t> expect;
    } steps[] = {
        {104, 150, {}},
        {105, 150, {UI_EVENT_MOUSE_ENTER}},
        {295, 150, {}},
        {296, 150, {UI_EVENT_MOUSE_LEAVE}},
        {200, 105, {UI_EVENT_MOUSE_ENTER}},
        {200, 104, {UI_EVENT_MOUSE_LEAVE}},
        {200, 195, {UI_EVENT_MOUSE_ENTER}},
        {200, 196, {UI_EVENT_MOUSE_LEAVE}},
    };
    for (const Step &s : steps) {
        g_types.clear();
        move(s.x, s.y);
        frame(&screen.list);
        EXPECT_EQ(g_types, s.expect) << s.x << "," << s.y;
    }
    ui_widget_destroy(root);
}

// The message box's root is a box whose second child is the button. Gives null when there is no
// popup, no root or fewer than two children, so callers assert on the result before using it.
UiWidget *popupButton()
{
    UiPane *p = ui_popup_get();
    if (!p || !p->root)
        return nullptr;
    const UiBoxChild *n = (const UiBoxChild *)p->root->get_prop(p->root, UI_BOX_CHILDREN);
    return n && n->next ? n->next->child : nullptr;
}

// Move, press and release each get their own frame, as a real click would. A null list runs the
// frames without any screen panes, leaving just the popup.
void clickAt(UiPaneList *list, int32_t x, int32_t y)
{
    move(x, y);
    frame(list);
    down(1);
    frame(list);
    up(1);
    frame(list);
}

TEST_F(UiEvents, PopupBlocksTheScreenUntilItsButton)
{
    ButtonScreen s;
    ui_messagebox(g_font, "First", nullptr);
    UiPane *first = ui_popup_get();
    ASSERT_NE(first, nullptr);
    // A 256 x 128 box centred in the window starts half its size, 128 and 64, before the middle.
    EXPECT_EQ(first->x, (uint32_t)(kWidth / 2 - 128));
    EXPECT_EQ(first->y, (uint32_t)(kHeight / 2 - 64));
    EXPECT_EQ(first->w, 256u);
    EXPECT_EQ(first->h, 128u);

    ui_messagebox(g_font, "Second", "Close"); // replaces the first
    ASSERT_NE(ui_popup_get(), nullptr);
    // Looked up after the second call, because the button must belong to the box that is now
    // shown.
    UiWidget *close = popupButton();
    ASSERT_NE(close, nullptr);

    clickAt(&s.screen.list, s.cx(s.one), s.cy(s.one));
    EXPECT_EQ(g_activated, 0); // the screen stays visible but gets no input
    EXPECT_NE(ui_popup_get(), nullptr);

    clickAt(&s.screen.list, (int32_t)(close->x + close->w / 2), (int32_t)(close->y + close->h / 2));
    EXPECT_EQ(ui_popup_get(), nullptr);

    // The same click that did nothing under the popup now activates "one", which shows that the
    // popup was what blocked it.
    clickAt(&s.screen.list, s.cx(s.one), s.cy(s.one));
    EXPECT_EQ(g_activated, 1);
}

// A handler on the message box's own button shows the next message box: the
// old parts must stay usable until the frame's routing is over.
void showAnother(UiWidget *, uint32_t, const UiEvent *) { ui_messagebox(g_font, "Again", nullptr); }

TEST_F(UiEvents, MessageBoxReplacedFromItsOwnButton)
{
    ui_messagebox(g_font, "Once", nullptr);
    UiWidget *ok = popupButton();
    ASSERT_NE(ok, nullptr);
    ui_widget_handler_add(ok, showAnother, UI_EVENT_ACTIVATE);
    UiPane *before = ui_popup_get();
    // The coordinates are worked out before clickAt runs, so ok is not read again once its box has
    // been replaced.
    clickAt(nullptr, (int32_t)(ok->x + ok->w / 2), (int32_t)(ok->y + ok->h / 2));
    UiPane *after = ui_popup_get();
    ASSERT_NE(after, nullptr);
    // Compares addresses without looking into the old pane. They can be relied on to differ only
    // if the old pane still exists when the new one is allocated.
    EXPECT_NE(after, before);
    // Takes down the box the handler opened, which nothing has clicked away.
    ui_popup_set(nullptr);
}

TEST_F(UiEvents, DestroyedFocusTakesNoKeys)
{
    UiWidget *entry = ui_entry_new(g_font);
    ui_focus_set(entry);
    // Destroying the focused widget must also clear the focus, otherwise the key typed below would
    // be routed through a dangling pointer.
    ui_widget_destroy(entry);
    EXPECT_EQ(ui_focus_get(), nullptr);
    typeKey(nullptr, 'a', 'a'); // must not reach freed memory
}

} // namespace
