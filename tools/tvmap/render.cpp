/*
 * render.cpp - "tvmap render": the whole of a compiled map drawn by the
 * engine itself, as a match draws it, into a PNG of the map's full size.
 *
 * The engine is started as the game starts it (its window, its OpenGL
 * state) with a window of at most 512 x 512 pixels, which only provides the
 * OpenGL context; drawing goes to an offscreen buffer of the window's size
 * (a framebuffer object with an 8-bit RGBA colour buffer), so nothing
 * covering the window on the screen can spoil the picture. The map is loaded
 * with tv_map_load (sheets in the texture format the game uses, animations
 * applied and shown at their first frame) from the base directory, the
 * directory the map's image paths are relative to, as the game loads its map
 * from its own directory. The picture is drawn window by window: for each,
 * every layer's camera moves to that part of the map, and each layer is drawn
 * with tv_tilemap_draw followed by the sprites of its objects (direction 0,
 * first frame, at their start position), as the match draws a frame; the
 * buffer is read back and the rows go to the PNG a band at a time.
 *
 * The picture's size, as Tiled frames a map: the map's rectangle and every
 * layer's, moved by the layer's offset. A layer's rectangle: orthogonal
 * maps, columns x tile width by rows x tile height; isometric maps, the
 * diamond of its cells, (columns + rows) x half a tile wide and (columns +
 * rows) x half a row high, with the cell (0, 0) at the top, half the rows'
 * width from the left. Isometric layers are placed by their y offset only
 * (the map file keeps their row height where an x offset would go).
 *
 * Needs: a display for the window (X11 through the engine's SDL backend; an
 * Xvfb is enough), OpenGL framebuffer objects, the engine's file search for
 * the map's sheets: the base directory, and, only when asked (--user GAME),
 * the per-user directory of that game first, as the game searches it. The
 * engine always has a per-user directory; unasked, it gets an empty one of
 * its own in a temporary directory, removed afterwards, so that nothing in
 * the user's own directories changes the picture. Limits: pictures of at
 * most 65536 pixels on a side.
 */
#define GL_GLEXT_PROTOTYPES 1
#include "tiled.h"

#include "torvid.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

namespace stdfs = std::filesystem;

namespace tvmap {

namespace {

const int32_t kWindow = 512;     // largest window, and the part of the map drawn at a time
const uint64_t kMaxSide = 65536; // largest picture side

struct Drawn {
    Sprite *sprite;
    int32_t layer;
};

// HOME pointed at a temporary directory of its own while the engine starts
// (it takes its per-user directory from HOME then), and that directory
// removed when drawing is done.
struct PrivateHome {
    std::string dir, saved;
    bool had = false;
    PrivateHome()
    {
        char tmpl[] = "/tmp/tvmap-render.XXXXXX";
        if (!mkdtemp(tmpl))
            throw Failure{"cannot make a temporary directory for the engine"};
        dir = tmpl;
        if (const char *h = getenv("HOME"))
            had = true, saved = h;
        setenv("HOME", dir.c_str(), 1);
    }
    void restore()
    {
        if (had)
            setenv("HOME", saved.c_str(), 1);
        else
            unsetenv("HOME");
        had = false;
    }
    ~PrivateHome()
    {
        restore();
        std::error_code ec;
        stdfs::remove_all(dir, ec);
    }
};

} // namespace

std::string render(const std::string &map_path, const RenderOptions &opt)
{
    // The map's size, from the file alone.
    const MapModel model = readTvmz(map_path);
    if (model.layers.empty())
        throw Failure{map_path + ": the map has no layers to draw"};
    // The map's rectangle and every layer's, moved by its offset (the engine adds it to the camera).
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Layer &l : model.layers) {
        int64_t w, h, ox = model.isometric ? 0 : -(int64_t)l.word2, oy = -(int64_t)l.offset_y;
        if (model.isometric) {
            w = ((int64_t)l.width + l.height) * (l.tile_w / 2);
            h = ((int64_t)l.width + l.height) * ((uint32_t)std::max(l.word2, 0) / 2);
        } else {
            w = (int64_t)l.width * l.tile_w;
            h = (int64_t)l.height * l.tile_h;
        }
        x1 = std::max(x1, w);
        y1 = std::max(y1, h);
        x0 = std::min(x0, ox);
        y0 = std::min(y0, oy);
        x1 = std::max(x1, ox + w);
        y1 = std::max(y1, oy + h);
    }
    const uint64_t W = (uint64_t)(x1 - x0), H = (uint64_t)(y1 - y0);
    // Isometric maps: cell (0, 0) stands in the middle of the top edge, half the map's rows from the left.
    const int64_t origin_x = x0 - (model.isometric ? (int64_t)model.layers[0].height * (model.layers[0].tile_w / 2) : 0);
    const int64_t origin_y = y0;
    if (W == 0 || H == 0)
        throw Failure{map_path + ": the map is empty (0 pixels wide or high)"};
    if (W > kMaxSide || H > kMaxSide)
        throw Failure{map_path + ": the map is " + std::to_string(W) + " x " + std::to_string(H) +
                      " pixels; render draws at most " + std::to_string(kMaxSide) + " pixels on a side"};

    const std::string map_abs = stdfs::absolute(map_path).lexically_normal().string();
    const std::string base_abs = stdfs::absolute(opt.base).lexically_normal().string();
    if (chdir(base_abs.c_str()) != 0)
        throw Failure{opt.base + ": cannot enter the base directory"};
    setenv("SDL_AUDIODRIVER", "dummy", 1); // a map makes no sound
    const int32_t cw = (int32_t)std::min<uint64_t>(W, kWindow), ch = (int32_t)std::min<uint64_t>(H, kWindow);
    std::unique_ptr<PrivateHome> home;
    if (opt.user.empty())
        home.reset(new PrivateHome());
    const bool up = tv_init_custom("tvmap render", cw, ch, 0, opt.user.empty() ? "tvmap" : opt.user.c_str(), nullptr);
    if (home)
        home->restore();
    if (!up)
        throw Failure{map_path + ": cannot open the engine's window for drawing (no display?)"};

    GLuint fbo = 0, colour = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, cw, ch);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        tv_shutdown();
        throw Failure{map_path + ": the OpenGL driver cannot draw offscreen (no framebuffer objects)"};
    }
    glViewport(0, 0, cw, ch);

    Map *map = tv_map_load(map_abs.c_str());
    if (!map) {
        tv_shutdown();
        throw Failure{map_path + ": the engine cannot load it (is a sheet missing under " + opt.base + "?)"};
    }

    std::vector<Drawn> drawn;
    std::map<std::string, bool> missing;
    if (opt.objects) {
        for (uint32_t i = 0; i < map->object_count; i++) {
            const MapObject &o = map->objects[i];
            const char *path = tv_map_prop(o.properties, "sprite");
            if (!strcmp(path, "NO SUCH KEY"))
                continue;
            Sprite *s = tv_sprite_load(path, 0, TV_TEX_RGBA5551);
            if (!s) {
                if (!missing[path])
                    fprintf(stderr, "tvmap: %s: warning: sprite %s cannot be loaded; its objects are not drawn\n",
                            map_path.c_str(), path);
                missing[path] = true;
                continue;
            }
            tv_sprite_direction_set(s, 0);
            tv_sprite_move(s, map->layers[0].tile_width * o.x, map->layers[0].tile_height * o.y);
            drawn.push_back(Drawn{s, o.layer});
        }
    }

    PngStream png((uint32_t)W, (uint32_t)H);
    std::vector<uint8_t> band((size_t)W * ch * 4), shot((size_t)cw * ch * 4);
    for (uint64_t by = 0; by < H; by += (uint64_t)ch) {
        const uint32_t bh = (uint32_t)std::min<uint64_t>((uint64_t)ch, H - by);
        for (uint64_t bx = 0; bx < W; bx += (uint64_t)cw) {
            const uint32_t bw = (uint32_t)std::min<uint64_t>((uint64_t)cw, W - bx);
            const int32_t cx = (int32_t)((int64_t)bx + origin_x), cy = (int32_t)((int64_t)by + origin_y);
            if (opt.background)
                glClearColor(opt.bg[0] / 255.0f, opt.bg[1] / 255.0f, opt.bg[2] / 255.0f, 1.0f);
            else
                glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            tv_render_begin();
            tv_render_blend_enable();
            for (uint32_t i = 0; i < map->layer_count; i++) {
                const MapLayer &l = map->layers[i];
                tv_tilemap_camera_move(l.tilemap, map->isometric ? cx : cx + l.offset_x, cy + l.offset_y);
                tv_render_offset(0, 0);
                tv_render_tint(255, 255, 255, 255);
                tv_tilemap_draw(l.tilemap);
                tv_render_offset(cx, cy);
                for (const Drawn &d : drawn)
                    if (d.layer == (int32_t)i)
                        tv_sprite_draw(d.sprite);
            }
            tv_render_end();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
            for (uint32_t y = 0; y < bh; y++) // the buffer's rows count from the bottom
                memcpy(&band[((size_t)y * W + bx) * 4], &shot[(size_t)(ch - 1 - (int32_t)y) * cw * 4], (size_t)bw * 4);
        }
        png.rows(band.data(), bh);
    }

    for (const Drawn &d : drawn)
        tv_sprite_free(d.sprite);
    tv_map_unload(map);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &fbo);
    tv_shutdown();
    return png.bytes();
}

} // namespace tvmap
