// A real engine window for toolkit tests: input goes in through the engine's
// input layer (platform events, raw keys) and comes out of ui_events.
#ifndef UI_TEST_HARNESS_H
#define UI_TEST_HARNESS_H

#include "ui.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

namespace uitest {

// 1024 x 512: pixel coordinates read back exactly (2 / size is a power of two).
constexpr int32_t kWidth = 1024, kHeight = 512;

inline Font *g_font = nullptr;

class Engine : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_NE(tv_init_custom("ui test", kWidth, kHeight, 0, "quokka26", nullptr), nullptr);
        g_font = tv_font_load(UI_TEST_FONT, 16, 256, 256);
        ASSERT_NE(g_font, nullptr) << UI_TEST_FONT;
        ui_init(4);
    }
};

inline void push(int32_t type, int32_t v1, int32_t v2, int32_t v3)
{
    TPW_EVENT ev{type, v1, v2, v3};
    ASSERT_EQ(tpw_event_push(&ev), 1);
}
inline void move(int32_t x, int32_t y) { push(TPW_EVENT_MOUSEMOVE, x, y, 0); }
inline void down(int32_t button = 1) { push(TPW_EVENT_MOUSEDOWN, 0, 0, button); }
inline void up(int32_t button = 1) { push(TPW_EVENT_MOUSEUP, 0, 0, button); }

// One game frame: the engine drains the queued input, then the toolkit routes and draws.
inline void frame(UiPaneList *panes = nullptr)
{
    tv_loop();
    tv_render_begin();
    ui_events(panes, 1);
    tv_render_end();
}

// A key pressed on one frame and released on the next.
inline void typeKey(UiPaneList *panes, int32_t key, int32_t character)
{
    tv_key_raw_push(key, TV_RAWKEY_PRESS, character);
    frame(panes);
    tv_key_raw_push(key, TV_RAWKEY_RELEASE, 0);
    frame(panes);
}

// Releases the mouse, empties the key buffer and starts the toolkit afresh.
inline void reset()
{
    up(1);
    up(3);
    move(1, 1);
    tv_loop();
    tv_key_raw_clear();
    ui_init(4);
    ui_events(nullptr, 0); // the previous mouse record catches up with the engine
}

// A one-pane screen around root.
struct Screen {
    UiPane *pane;
    UiPaneList list;
    Screen(uint32_t x, uint32_t y, uint32_t w, uint32_t h, UiWidget *root)
        : pane(ui_pane_new(x, y, w, h, root)), list{pane, nullptr}
    {
    }
    ~Screen() { ui_pane_free(pane); }
};

// The window's pixels, top row first, RGB.
inline std::vector<uint8_t> readPixels()
{
    std::vector<uint8_t> px((size_t)kWidth * kHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> flipped(px.size());
    for (int32_t y = 0; y < kHeight; y++)
        std::copy_n(&px[(size_t)(kHeight - 1 - y) * kWidth * 3], kWidth * 3, &flipped[(size_t)y * kWidth * 3]);
    return flipped;
}
inline const uint8_t *pixel(const std::vector<uint8_t> &px, int32_t x, int32_t y)
{
    return &px[((size_t)y * kWidth + x) * 3];
}

} // namespace uitest

#endif
