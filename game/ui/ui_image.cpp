/*
 * ui_image.cpp - an image view: one picture centred in its rectangle with a
 * border around the rectangle.
 *
 * The picture lives in a tilesheet of one tile: either a fresh one whose
 * sides are the smallest powers of two strictly greater than the image
 * (for pictures the caller uploads itself through UI_IMAGE_SHEET), or one
 * loaded from an image file. It is drawn untinted (white), the border in
 * the current tint.
 *
 * Needs: tilesheets, tile and line buffers, the render tint.
 */
#include "ui_internal.h"

#include <new>

namespace {

struct Image {
    Tilesheet *sheet = nullptr;
    TileBuffer *tiles = nullptr;
    LineBuffer *border = nullptr;
    int32_t iw = 0, ih = 0;
};

Image *imageOf(UiWidget *w) { return (Image *)w->priv; }

void imageResize(UiWidget *w, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    w->x = x;
    w->y = y;
    w->w = width;
    w->h = height;
    Image *im = imageOf(w);
    uiOutline(im->border, x, y, width, height);
    tv_render_tile_move(im->tiles, 0, uiPx((int64_t)x + width / 2 - im->iw / 2),
                        uiPx((int64_t)y + height / 2 - im->ih / 2));
    tv_render_tile_tilesheet_coord_set(im->tiles, 0, 0, 0, im->iw, im->ih);
}

void imageRequestSize(UiWidget *w, int32_t *width, int32_t *height)
{
    *width = imageOf(w)->iw;
    *height = imageOf(w)->ih;
}

void imageRender(UiWidget *w)
{
    Image *im = imageOf(w);
    uint8_t r, g, b, a;
    tv_render_tint_get(&r, &g, &b, &a);
    tv_render_tint(255, 255, 255, 255);
    tv_render_tile_draw(im->tiles, 1);
    tv_render_tint(r, g, b, a);
    tv_render_line_draw(im->border, 4);
}

UiProp imageGetProp(UiWidget *w, int32_t prop)
{
    Image *im = imageOf(w);
    switch (prop) {
    case UI_IMAGE_SHEET: return (UiProp)im->sheet;
    case UI_IMAGE_TILES: return (UiProp)im->tiles;
    case UI_IMAGE_WIDTH: return im->iw;
    case UI_IMAGE_HEIGHT: return im->ih;
    default: return 0;
    }
}

void imageDestroy(UiWidget *w)
{
    if (!w)
        return;
    Image *im = imageOf(w);
    tv_render_tile_free(im->tiles);
    tv_render_tilesheet_free(im->sheet);
    tv_render_line_free(im->border);
    delete im;
    uiWidgetFree(w);
}

/* destroy, set_prop, get_prop, resize, request_size, render */
static const UiWidgetOps kImageOps = {imageDestroy, nullptr, imageGetProp, imageResize, imageRequestSize, imageRender};

UiWidget *imageNew(Tilesheet *sheet, int32_t iw, int32_t ih)
{
    if (!sheet)
        return nullptr;
    Image *im = new (std::nothrow) Image;
    if (!im) {
        tv_render_tilesheet_free(sheet);
        return nullptr;
    }
    im->sheet = sheet;
    im->iw = iw;
    im->ih = ih;
    im->tiles = tv_render_tile_new(1, sheet);
    im->border = tv_render_line_new(4, 1);
    UiWidget *w = (im->tiles && im->border) ? uiWidgetNew(im, true, kImageOps) : nullptr;
    if (!w) {
        tv_render_tile_free(im->tiles);
        tv_render_line_free(im->border);
        tv_render_tilesheet_free(sheet);
        delete im;
        return nullptr;
    }
    return w;
}

/* Smallest power of two strictly greater than v. */
int32_t powerAbove(int32_t v)
{
    int32_t p = 1;
    while (p <= v && p < (1 << 30))
        p <<= 1;
    return p;
}

} // namespace

UiWidget *ui_imageview_new(int32_t iw, int32_t ih, int32_t format)
{
    if (iw < 0 || ih < 0)
        return nullptr;
    return imageNew(tv_render_tilesheet_new(1, 1, powerAbove(iw), powerAbove(ih), format), iw, ih);
}

UiWidget *ui_imageview_load(const char *path, int32_t iw, int32_t ih, int32_t format)
{
    if (iw < 0 || ih < 0)
        return nullptr;
    return imageNew(tv_render_tilesheet_load(path, iw, ih, format), iw, ih);
}
