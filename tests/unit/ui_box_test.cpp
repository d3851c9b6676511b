// Box layout arithmetic, box event routing and event tables - no window needed.
#include "ui.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Rect {
    uint32_t x, y, w, h;
    bool operator==(const Rect &o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

Rect rectOf(const UiWidget *w) { return Rect{w->x, w->y, w->w, w->h}; }

// Probes are spacers (fixed size, empty event table) that also record the
// proposals they are asked with and the events they receive.
struct Probe {
    std::vector<std::pair<int32_t, int32_t>> asked;
    std::vector<uint32_t> events;
};
std::map<UiWidget *, Probe> g_probes;

struct Sized {
    int32_t w, h;
};
std::map<UiWidget *, Sized> g_sizes;

void sizedRequest(UiWidget *w, int32_t *width, int32_t *height)
{
    g_probes[w].asked.emplace_back(*width, *height);
    *width = g_sizes[w].w;
    *height = g_sizes[w].h;
}

void recordEvent(UiWidget *w, uint32_t type, const UiEvent *) { g_probes[w].events.push_back(type); }

UiWidget *probe(int32_t w, int32_t h)
{
    UiWidget *p = ui_spacer_sized_new(w, h);
    g_sizes[p] = Sized{w, h};
    p->request_size = sizedRequest;
    ui_widget_handler_add(p, recordEvent, 0xffffffffu);
    return p;
}

class UiBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_init(4);
        g_probes.clear();
        g_sizes.clear();
    }
};

// The worked cases: fixed 20, expanding, fixed 30 in a box at (10, 10, 200, 100).
TEST_F(UiBox, WorkedLayoutCases)
{
    struct Case {
        bool vertical;
        Rect expect[3];
    } cases[] = {
        {true, {{10, 14, 200, 20}, {10, 42, 200, 34}, {10, 76, 200, 30}}},
        {false, {{14, 14, 20, 92}, {42, 14, 130, 92}, {176, 14, 30, 92}}},
    };
    for (const Case &c : cases) {
        UiWidget *box = c.vertical ? ui_vbox_new() : ui_hbox_new();
        UiWidget *a = probe(20, 20), *e = probe(999, 999), *b = probe(30, 30);
        auto add = c.vertical ? ui_vbox_add_child : ui_hbox_add_child;
        add(box, a, 0);
        add(box, e, 1);
        add(box, b, 0);
        box->resize(box, 10, 10, 200, 100);
        EXPECT_EQ(rectOf(a), c.expect[0]) << (c.vertical ? "vbox" : "hbox");
        EXPECT_EQ(rectOf(e), c.expect[1]) << (c.vertical ? "vbox" : "hbox");
        EXPECT_EQ(rectOf(b), c.expect[2]) << (c.vertical ? "vbox" : "hbox");
        // Each fixed child was asked once for that layout, across the box's breadth;
        // the expanding one never.
        ASSERT_FALSE(g_probes[a].asked.empty());
        auto last = g_probes[a].asked.back();
        EXPECT_EQ(last, c.vertical ? std::make_pair(200, -1) : std::make_pair(-1, 100));
        EXPECT_TRUE(g_probes[e].asked.empty());
        for (UiWidget *w : {a, e, b})
            ui_widget_destroy(w);
        ui_widget_destroy(box);
    }
}

TEST_F(UiBox, OnlyExpandingOrOnlyFixed)
{
    UiWidget *box = ui_vbox_new();
    UiWidget *c[3] = {probe(1, 1), probe(1, 1), probe(1, 1)};
    for (UiWidget *w : c)
        ui_vbox_add_child(box, w, 1);
    box->resize(box, 0, 0, 100, 91); // 91 / 3 = 30, truncated
    EXPECT_EQ(rectOf(c[0]), (Rect{0, 4, 100, 30}));
    EXPECT_EQ(rectOf(c[1]), (Rect{0, 34, 100, 30}));
    EXPECT_EQ(rectOf(c[2]), (Rect{0, 64, 100, 30}));

    UiWidget *fixed = ui_hbox_new();
    UiWidget *f[2] = {probe(10, 5), probe(20, 5)};
    for (UiWidget *w : f)
        ui_hbox_add_child(fixed, w, 0);
    fixed->resize(fixed, 0, 0, 300, 40);
    EXPECT_EQ(rectOf(f[0]), (Rect{4, 4, 10, 32}));
    EXPECT_EQ(rectOf(f[1]), (Rect{22, 4, 20, 32})); // the rest stays empty
}

TEST_F(UiBox, ZeroSizeIsIgnoredAndEmptyBoxStoresRect)
{
    UiWidget *box = ui_vbox_new();
    box->resize(box, 5, 6, 7, 8);
    EXPECT_EQ(rectOf(box), (Rect{5, 6, 7, 8}));
    UiWidget *a = probe(10, 10);
    ui_vbox_add_child(box, a, 0); // lays out again at once
    EXPECT_EQ(rectOf(a), (Rect{5, 10, 7, 10}));
    box->resize(box, 50, 50, 0, 100);
    box->resize(box, 50, 50, 100, 0);
    EXPECT_EQ(rectOf(box), (Rect{5, 6, 7, 8}));
    EXPECT_EQ(rectOf(a), (Rect{5, 10, 7, 10}));
}

// Fixed children that want more than the box has: the share goes negative,
// later children move up by it, and the expanding child gets no size at all.
TEST_F(UiBox, OverfullBoxNeverHandsOutWrappedSizes)
{
    UiWidget *box = ui_vbox_new();
    UiWidget *a = probe(10, 60), *e = probe(10, 10), *b = probe(10, 60);
    ui_vbox_add_child(box, a, 0);
    ui_vbox_add_child(box, e, 1);
    ui_vbox_add_child(box, b, 0);
    box->resize(box, 0, 0, 50, 100); // remaining = 100 - 68 - 68 = -36
    EXPECT_EQ(rectOf(a), (Rect{0, 4, 50, 60}));
    EXPECT_EQ(e->h, 0u);
    EXPECT_EQ(rectOf(b), (Rect{0, 68 - 36 + 4, 50, 60}));
}

TEST_F(UiBox, RequestSizeSumsFixedChildrenWithoutSpacing)
{
    UiWidget *v = ui_vbox_new(), *h = ui_hbox_new();
    UiWidget *a = probe(30, 10), *b = probe(50, 20), *x = probe(500, 500);
    ui_vbox_add_child(v, a, 0);
    ui_vbox_add_child(v, x, 1);
    ui_vbox_add_child(v, b, 0);
    g_probes.clear();
    int32_t w = 77, hh = 88;
    v->request_size(v, &w, &hh);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(hh, 30);
    EXPECT_EQ(g_probes[a].asked.back(), std::make_pair(-1, 88));
    EXPECT_TRUE(g_probes[x].asked.empty());

    UiWidget *c = probe(30, 10), *d = probe(50, 20);
    ui_hbox_add_child(h, c, 0);
    ui_hbox_add_child(h, d, 0);
    g_probes.clear();
    w = 77, hh = 88;
    h->request_size(h, &w, &hh);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(hh, 20);
    EXPECT_EQ(g_probes[c].asked.back(), std::make_pair(77, -1));

    // A box inside a box is laid out when its parent resizes it.
    ui_vbox_add_child(v, h, 0);
    v->resize(v, 0, 0, 300, 300);
    EXPECT_EQ(h->w, 300u);
    EXPECT_GT(c->w, 0u);
}

TEST_F(UiBox, RemoveChild)
{
    UiWidget *box = ui_vbox_new();
    UiWidget *a = probe(10, 10), *b = probe(10, 10);
    ui_vbox_add_child(box, a, 0);
    ui_vbox_add_child(box, b, 0);
    ui_vbox_add_child(box, a, 0); // the same child twice
    box->resize(box, 0, 0, 100, 100);
    EXPECT_EQ(box->get_prop(box, UI_BOX_COUNT), 3);
    ui_vbox_remove_child(box, a); // the first node only
    EXPECT_EQ(box->get_prop(box, UI_BOX_COUNT), 2);
    const UiBoxChild *n = (const UiBoxChild *)box->get_prop(box, UI_BOX_CHILDREN);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->child, b);
    EXPECT_EQ(b->y, 4u); // laid out again
    ui_vbox_remove_child(box, probe(1, 1)); // not there: only a new layout
    EXPECT_EQ(box->get_prop(box, UI_BOX_COUNT), 2);
    EXPECT_EQ(box->get_prop(box, 99), 0);
}

// Routing by pointer position, strictly inside; the tick makes enter and leave.
TEST_F(UiBox, RoutingIsStrictlyInside)
{
    UiWidget *box = ui_hbox_new();
    UiWidget *a = probe(20, 10), *b = probe(20, 10);
    ui_hbox_add_child(box, a, 0);
    ui_hbox_add_child(box, b, 0);
    box->resize(box, 0, 0, 200, 40); // a = (4, 4, 20, 32), b = (32, 4, 20, 32)
    struct Case {
        uint32_t x, y;
        bool in_a;
    } cases[] = {{4, 10, false}, {5, 10, true}, {23, 10, true}, {24, 10, false},
                 {10, 4, false}, {10, 5, true}, {10, 35, true}, {10, 36, false}};
    for (const Case &c : cases) {
        g_probes.clear();
        UiMouseEvent m{c.x, c.y, UI_MOUSE_LEFT, 0};
        UiEvent ev;
        ev.mouse = &m;
        ui_widget_send(box, UI_EVENT_MOUSE_DOWN, &ev);
        EXPECT_EQ(g_probes[a].events.size(), c.in_a ? 1u : 0u) << c.x << "," << c.y;
        EXPECT_TRUE(g_probes[b].events.empty());
    }
    // The tick: enter for the child under the pointer (previous position 0, 0 is
    // outside everything), then the tick to every child; mouse events unchanged.
    g_probes.clear();
    UiMouseEvent m{40, 10, 0, 0};
    UiEvent ev;
    ev.mouse = &m;
    ui_widget_send(box, UI_EVENT_UI_TICK, &ev);
    EXPECT_EQ(g_probes[a].events, (std::vector<uint32_t>{UI_EVENT_UI_TICK}));
    EXPECT_EQ(g_probes[b].events, (std::vector<uint32_t>{UI_EVENT_MOUSE_ENTER, UI_EVENT_UI_TICK}));
    // A disabled box routes nothing.
    g_probes.clear();
    ui_widget_enable(box, 0);
    ui_widget_send(box, UI_EVENT_UI_TICK, &ev);
    EXPECT_TRUE(g_probes[b].events.empty());
}

int g_calls[4];
void h2(UiWidget *, uint32_t, const UiEvent *);
void h0(UiWidget *, uint32_t, const UiEvent *) { g_calls[0]++; }
void h1(UiWidget *w, uint32_t, const UiEvent *)
{
    g_calls[1]++;
    ui_widget_handler_remove(w, h2, 0xffffffffu); // a later handler of the same widget
    ui_widget_handler_remove(w, h1, 0xffffffffu); // itself
}
void h2(UiWidget *, uint32_t, const UiEvent *) { g_calls[2]++; }
void h3(UiWidget *, uint32_t, const UiEvent *) { g_calls[3]++; }

TEST_F(UiBox, MasksSelectTypesWithEveryBit)
{
    struct Case {
        uint32_t mask, type;
        bool called;
    } cases[] = {
        {UI_MASK_MOUSE, UI_EVENT_MOUSE_DOWN, true},  {UI_MASK_MOUSE, UI_EVENT_ACTIVATE, false},
        {UI_MASK_MOUSE, UI_EVENT_UI_TICK, false},    {UI_MASK_BOX, UI_EVENT_UI_TICK, true},
        {UI_MASK_BOX, UI_EVENT_MOUSE_WHEEL, true},   {UI_MASK_KEYS, UI_EVENT_KEY_UP, true},
        {UI_MASK_KEYS, UI_EVENT_MOUSE_ENTER, false}, {UI_EVENT_ACTIVATE, UI_EVENT_ACTIVATE, true},
        {UI_EVENT_ACTIVATE, UI_EVENT_UI_TICK, false}, {0x206, UI_EVENT_MOUSE_LEAVE, true},
        {0x206, UI_EVENT_MOUSE_DOWN, false},
    };
    for (const Case &c : cases) {
        UiWidget *w = ui_spacer_new();
        g_calls[0] = 0;
        ui_widget_handler_add(w, h0, c.mask);
        ui_widget_send(w, c.type, nullptr);
        EXPECT_EQ(g_calls[0], c.called ? 1 : 0) << std::hex << c.mask << " " << c.type;
        ui_widget_destroy(w);
    }
}

TEST_F(UiBox, WidgetHandlersRemovedDuringSendAreNotCalled)
{
    UiWidget *w = ui_spacer_new();
    std::fill(std::begin(g_calls), std::end(g_calls), 0);
    ui_widget_handler_add(w, h0, 0xffff);
    ui_widget_handler_add(w, h1, 0xffff);
    ui_widget_handler_add(w, h2, 0xffff);
    ui_widget_handler_add(w, h3, 0xffff);
    ui_widget_send(w, UI_EVENT_ACTIVATE, nullptr);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 1);
    EXPECT_EQ(g_calls[2], 0); // removed before its turn
    EXPECT_EQ(g_calls[3], 1); // the send goes on with the rest
    ui_widget_send(w, UI_EVENT_ACTIVATE, nullptr);
    EXPECT_EQ(g_calls[0], 2);
    EXPECT_EQ(g_calls[1], 1);
    EXPECT_EQ(g_calls[3], 2);
    // remove takes the first handler with the function whose mask shares a bit.
    ui_widget_handler_add(w, h2, 0x100);
    ui_widget_handler_add(w, h2, 0x200);
    ui_widget_handler_remove(w, h2, 0x200);
    g_calls[2] = 0;
    ui_widget_send(w, 0x100, nullptr);
    EXPECT_EQ(g_calls[2], 1);
    ui_widget_destroy(w);
}

std::vector<int> g_order;
void g0(UiWidget *w, uint32_t, const UiEvent *)
{
    EXPECT_EQ(w, nullptr);
    g_order.push_back(0);
}
void g1(UiWidget *, uint32_t, const UiEvent *)
{
    g_order.push_back(1);
    ui_event_global_remove(g0, 0xffffffffu);
}
void g2(UiWidget *, uint32_t, const UiEvent *) { g_order.push_back(2); }

TEST_F(UiBox, GlobalRemovalStopsTheCurrentSend)
{
    ui_event_global_add(g0, UI_MASK_MOUSE);
    ui_event_global_add(g2, UI_EVENT_KEY_DOWN);
    ui_event_global_add(g1, UI_MASK_MOUSE);
    ui_event_global_add(g2, UI_MASK_MOUSE);
    ui_event_global_send(UI_EVENT_MOUSE_UP, nullptr);
    EXPECT_EQ(g_order, (std::vector<int>{0, 1})); // stopped after the handler that removed one
    g_order.clear();
    ui_event_global_send(UI_EVENT_MOUSE_UP, nullptr);
    EXPECT_EQ(g_order, (std::vector<int>{1, 2}));
    g_order.clear();
    ui_event_global_remove(g1, 0x001); // shares bit 0x1 with g1's mask 0x2ff
    ui_event_global_remove(g2, 0xffffffffu);       // the first g2 (keyboard)
    ui_event_global_remove(g2, 0xffffffffu);
    ui_event_global_send(UI_EVENT_MOUSE_UP, nullptr);
    EXPECT_TRUE(g_order.empty());
}

} // namespace
