// Tile map scrolling against a tile buffer rewritten every frame: CPU time
// per frame to scroll a 1000 x 1000-tile orthogonal map diagonally for 600
// frames (camera move + draw: quads rebuilt only when the camera crosses a
// tile, one draw call), against writing the same visible tiles as one quad
// per tile into a TileBuffer and drawing it, every frame. Both sides run
// alternately (whole scrolls) in one run on the same window; each frame ends
// with glFinish, so the renderer's own work is counted on both sides.
//
// Three passes. "full": the quads are rasterised; on Mesa's software
// renderer rasterisation costs the same for both sides and hides the
// difference. "submit": every triangle is culled, which leaves what a GPU
// would leave to the CPU - building the quads and handing them to the
// driver (Mesa still transforms every vertex on the CPU, the same for both
// sides). "prepare": no drawing at all, only the engine's own work of
// getting the quads ready for the frame.
#include "bench.h"
#include "engine.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kMap = 1000;
const int kTile = 32;
const int kFrames = 600;


/* Camera of frame f: diagonal, 3 pixels right and 2 down a frame. */
int32_t camX(int f) { return 1000 + 3 * f; }
int32_t camY(int f) { return 1000 + 2 * f; }

void scrolled(Tilemap *tm, int f, bool draw)
{
    tv_tilemap_camera_move(tm, camX(f), camY(f));
    if (draw) {
        tv_tilemap_draw(tm);
        glFinish();
    }
}

/* The reference: every visible cell written as a quad of the buffer, then one draw. */
void rewritten(TileBuffer *b, const Tilemap *tm, int cols, int rows, int f, bool draw)
{
    const int32_t x = camX(f), y = camY(f);
    const int32_t c0 = x / kTile, r0 = y / kTile, dx = x % kTile, dy = y % kTile;
    uint32_t n = 0;
    for (int k = 0; k < cols; k++)
        for (int m = 0; m < rows; m++) {
            const int32_t c = c0 + k, r = r0 + m;
            if (c >= kMap || r >= kMap)
                continue;
            const uint32_t v = tm->data[r * kMap + c] & 0xFF;
            if (v == 0)
                continue;
            tv_render_tile_init(b, n++, (int32_t)v, k * kTile - dx, m * kTile - dy);
        }
    if (draw) {
        tv_render_tile_draw(b, n);
        glFinish();
    }
}

} // namespace

int main()
{
    BenchHome home;
    if (!home.ok)
        return 1;
    if (!benchWindowOpen()) {
        fprintf(stderr, "bench_tilemap: no window\n");
        return 1;
    }
    Tilesheet *ts = tv_render_tilesheet_new(16, 16, kTile, kTile, TEX_RGBA8888);
    std::vector<uint8_t> px(512 * 512 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 37);
    tv_render_tilesheet_update(ts, 0, 0, 512, 512, px.data());

    Tilemap *tm = tv_tilemap_new(0, ts, 0xFF, kMap, kMap);
    for (int i = 0; i < kMap * kMap; i++)
        tm->data[i] = (uint32_t)(1 + (i * 7 + i / kMap) % 255);
    tv_tilemap_recalc(tm);
    const int cols = 640 / kTile + 2, rows = 480 / kTile + 2;
    TileBuffer *b = tv_render_tile_new((uint32_t)(cols * rows), ts);

    tv_render_begin();
    printf("tilemap: %dx%d map of %dx%d tiles, %d frames scrolled diagonally on %s, CPU time per frame;\n"
           "  tile map: camera move (rebuild on crossing) + 1 draw; tile buffer: every visible tile rewritten + 1 draw\n",
           kMap, kMap, kTile, kTile, kFrames, (const char *)glGetString(GL_RENDERER));
    static const char *const names[] = {"full", "submit", "prepare"};
    for (int pass = 0; pass < 3; pass++) {
        const bool cull = pass == 1, draw = pass < 2;
        if (cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT_AND_BACK);
        }
        for (int f = 0; f < 10; f++) { /* warm-up */
            scrolled(tm, f, draw);
            rewritten(b, tm, cols, rows, f, draw);
        }
        /* Whole scrolls of 600 frames, alternating between the sides so
         * that both see the same machine load; the cheap pass takes more
         * rounds, so the clock reads stay far below what they measure. */
        const int rounds = draw ? 2 : 50;
        double cpu_m = 0, cpu_b = 0;
        for (int r = 0; r < rounds; r++) {
            const double t0 = cpuSeconds();
            for (int f = 0; f < kFrames; f++)
                scrolled(tm, f, draw);
            const double t1 = cpuSeconds();
            for (int f = 0; f < kFrames; f++)
                rewritten(b, tm, cols, rows, f, draw);
            const double t2 = cpuSeconds();
            cpu_m += t1 - t0;
            cpu_b += t2 - t1;
        }
        const double ms_m = cpu_m * 1000 / (kFrames * rounds), ms_b = cpu_b * 1000 / (kFrames * rounds);
        printf("  %-7s tile map %8.4f ms, tile buffer %8.4f ms, ratio %6.2f\n",
               names[pass], ms_m, ms_b, ms_m > 0 ? ms_b / ms_m : 0.0);
        glDisable(GL_CULL_FACE);
    }
    tv_render_end();

    tv_render_tile_free(b);
    tv_tilemap_free(tm);
    tv_render_tilesheet_free(ts);
    return 0;
}
