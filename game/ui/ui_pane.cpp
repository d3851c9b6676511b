/*
 * ui_pane.cpp - panes: a filled background rectangle with a 2-pixel border
 * around one root widget, laid out one spacing inside the edge.
 *
 * Needs: rectangle and line buffers, the render tint. The root is borrowed:
 * freeing a pane never frees its root.
 */
#include "ui_internal.h"

#include <cstdlib>

UiPane *ui_pane_new(uint32_t x, uint32_t y, uint32_t w, uint32_t h, UiWidget *root)
{
    UiPane *p = (UiPane *)calloc(1, sizeof(UiPane));
    if (!p)
        return nullptr;
    p->border = tv_render_line_new(4, 2);
    p->background = tv_render_rect_new(1);
    if (!p->border || !p->background) {
        ui_pane_free(p);
        return nullptr;
    }
    p->a = 255;
    p->root = root;
    ui_pane_resize(p, x, y, w, h);
    return p;
}

/* The root sits one spacing inside the pane on every side. */
static void paneRootLayout(UiPane *p)
{
    if (!p->root)
        return;
    int64_t s = ui_tk.spacing;
    p->root->resize(p->root, uiSize(p->x + s), uiSize(p->y + s), uiSize((int64_t)p->w - 2 * s),
                    uiSize((int64_t)p->h - 2 * s));
}

void ui_pane_resize(UiPane *p, uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    if (!p)
        return;
    p->x = x;
    p->y = y;
    p->w = w;
    p->h = h;
    int32_t x0 = uiPx(x), y0 = uiPx(y), x1 = uiPx((int64_t)x + w), y1 = uiPx((int64_t)y + h);
    tv_render_rect_move(p->background, 0, x0, y0, x1, y1);
    tv_render_line_move(p->border, 0, x0, y0, x1, y0);
    tv_render_line_move(p->border, 1, x0, y1, x1, y1);
    tv_render_line_move(p->border, 2, x0, y0, x0, y1);
    tv_render_line_move(p->border, 3, x1, y0, x1, y1);
    paneRootLayout(p);
}

void ui_pane_set_root(UiPane *p, UiWidget *root)
{
    if (!p)
        return;
    p->root = root;
    paneRootLayout(p);
}

void ui_pane_render(UiPane *p)
{
    if (!p)
        return;
    uint8_t r, g, b, a;
    tv_render_tint_get(&r, &g, &b, &a);
    tv_render_tint(p->r, p->g, p->b, p->a);
    tv_render_rect_draw(p->background, 1);
    tv_render_tint(r, g, b, a);
    tv_render_line_draw(p->border, 4);
    if (p->root)
        uiRender(p->root);
}

void ui_pane_list_render(UiPaneList *list)
{
    for (; list; list = list->next)
        ui_pane_render(list->pane);
}

void ui_pane_free(UiPane *p)
{
    if (!p)
        return;
    tv_render_line_free(p->border);
    tv_render_rect_free(p->background);
    free(p);
}
