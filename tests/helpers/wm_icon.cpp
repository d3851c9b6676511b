/*
 * wm_icon - the icon a window gives the window manager, as a picture.
 *
 *   wm_icon WINDOW SIZE OUT.pam
 *
 * Looks for an icon of SIZE x SIZE pixels in the window's _NET_WM_ICON
 * property (ARGB words, what wine's driver sets), then in the pixmap and
 * mask of its WM_HINTS (what SDL 1.2 sets), and writes the first found as a
 * PAM picture with alpha (pixels outside the mask are transparent). Prints
 * "sizes: ..." with every icon size found; status 1 when none has SIZE.
 * Needs a 24-bit display (the pixmap's pixels are read as 8-8-8).
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

static bool writePam(const char *path, int n, const std::vector<unsigned char> &rgba)
{
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", n, n);
    fwrite(rgba.data(), 1, rgba.size(), f);
    return fclose(f) == 0;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: wm_icon WINDOW SIZE OUT.pam\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "wm_icon: no display\n");
        return 2;
    }
    const Window w = (Window)strtoul(argv[1], nullptr, 0);
    const int want = atoi(argv[2]);
    std::vector<unsigned char> found;
    printf("sizes:");

    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom net_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
    if (XGetWindowProperty(dpy, w, net_icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const unsigned long *v = (const unsigned long *)data; /* 32-bit items come as longs */
        for (unsigned long i = 0; i + 2 <= count;) {
            const unsigned long iw = v[i], ih = v[i + 1];
            if (iw == 0 || ih == 0 || iw * ih > count - i - 2)
                break;
            printf(" %lux%lu", iw, ih);
            if ((int)iw == want && (int)ih == want && found.empty()) {
                for (unsigned long p = 0; p < iw * ih; p++) {
                    const unsigned long argb = v[i + 2 + p];
                    found.push_back((unsigned char)(argb >> 16));
                    found.push_back((unsigned char)(argb >> 8));
                    found.push_back((unsigned char)argb);
                    found.push_back((unsigned char)(argb >> 24));
                }
            }
            i += 2 + iw * ih;
        }
    }
    if (data)
        XFree(data);

    if (XWMHints *h = XGetWMHints(dpy, w)) {
        if (h->flags & IconPixmapHint) {
            Window root;
            int x, y;
            unsigned int iw = 0, ih = 0, border, depth;
            XGetGeometry(dpy, h->icon_pixmap, &root, &x, &y, &iw, &ih, &border, &depth);
            printf(" %ux%u(pixmap)", iw, ih);
            if ((int)iw == want && (int)ih == want && found.empty()) {
                XImage *img = XGetImage(dpy, h->icon_pixmap, 0, 0, iw, ih, AllPlanes, ZPixmap);
                XImage *mask = (h->flags & IconMaskHint)
                                   ? XGetImage(dpy, h->icon_mask, 0, 0, iw, ih, 1, XYPixmap)
                                   : nullptr;
                for (unsigned int py = 0; img && py < ih; py++) {
                    for (unsigned int px = 0; px < iw; px++) {
                        const unsigned long p = XGetPixel(img, (int)px, (int)py);
                        found.push_back((unsigned char)(p >> 16));
                        found.push_back((unsigned char)(p >> 8));
                        found.push_back((unsigned char)p);
                        found.push_back(!mask || XGetPixel(mask, (int)px, (int)py) ? 255 : 0);
                    }
                }
                if (img)
                    XDestroyImage(img);
                if (mask)
                    XDestroyImage(mask);
            }
        }
        XFree(h);
    }
    printf("\n");
    XCloseDisplay(dpy);
    if (found.empty())
        return 1;
    return writePam(argv[3], want, found) ? 0 : 2;
}
