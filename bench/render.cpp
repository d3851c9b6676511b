// Batched tiles against immediate mode: CPU time per frame to rewrite every
// quad of a 10,000-tile buffer and draw it with one call, against the same
// quads sent one by one with glBegin/glEnd, alternating in one run on the
// same window. Each frame ends with glFinish, so the renderer's own work is
// counted on both sides.
//
// Two passes. "full": the quads are rasterised. On Mesa's software renderer
// (the only one on a machine without a GPU) per-triangle set-up and
// rasterisation then cost the same for both paths and hide the difference.
// "submit": every triangle is culled before rasterisation (front and back
// faces), which leaves what a GPU would leave to the CPU: writing the quads
// and handing them to the driver.
#include "bench.h"
#include "engine.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kTiles = 10000;
const int kTile = 8;

struct Spot {
    int32_t x, y, tile;
};


void batched(TileBuffer *b, const std::vector<Spot> &spots)
{
    for (int i = 0; i < kTiles; i++)
        tv_render_tile_init(b, (uint32_t)i, spots[i].tile, spots[i].x, spots[i].y);
    tv_render_tile_draw(b, UINT32_MAX);
    glFinish();
}

void immediate(const Tilesheet *ts, const std::vector<Spot> &spots)
{
    const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
    glBindTexture(GL_TEXTURE_2D, ts->texture);
    for (int i = 0; i < kTiles; i++) {
        const TileCoords &t = ts->tiles[spots[i].tile];
        const float l = spots[i].x * sx - 1, r = l + kTile * sx;
        const float top = 1 - spots[i].y * sy, bottom = top - kTile * sy;
        glBegin(GL_QUADS);
        glTexCoord2f(t.s0, t.t0);
        glVertex2f(l, top);
        glTexCoord2f(t.s1, t.t0);
        glVertex2f(r, top);
        glTexCoord2f(t.s1, t.t1);
        glVertex2f(r, bottom);
        glTexCoord2f(t.s0, t.t1);
        glVertex2f(l, bottom);
        glEnd();
    }
    glFinish();
}

} // namespace

int main()
{
    BenchHome home;
    if (!home.ok)
        return 1;
    if (!benchWindowOpen()) {
        fprintf(stderr, "bench_render: no window\n");
        return 1;
    }
    Tilesheet *ts = tv_render_tilesheet_new(16, 16, kTile, kTile, TEX_RGBA8888);
    std::vector<uint8_t> px(128 * 128 * 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (uint8_t)(i * 37);
    tv_render_tilesheet_update(ts, 0, 0, 128, 128, px.data());
    TileBuffer *b = tv_render_tile_new(kTiles, ts);

    std::vector<Spot> spots(kTiles);
    for (int i = 0; i < kTiles; i++)
        spots[i] = Spot{(i * 7) % (640 - kTile), (i * 13) % (480 - kTile), i % 256};

    tv_render_begin();
    tv_render_blend_enable();
    printf("render: %d tiles of %dx%d on %s, CPU time per frame (process, renderer threads included)\n", kTiles,
           kTile, kTile, (const char *)glGetString(GL_RENDERER));
    for (int pass = 0; pass < 2; pass++) {
        const bool cull = pass == 1;
        if (cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT_AND_BACK);
        }
        for (int w = 0; w < 5; w++) { /* warm-up */
            batched(b, spots);
            immediate(ts, spots);
        }
        const int rounds = 40;
        double cpu_b = 0, cpu_i = 0;
        for (int r = 0; r < rounds; r++) {
            /* Alternate so that both sides see the same machine load. */
            double t0 = cpuSeconds();
            batched(b, spots);
            double t1 = cpuSeconds();
            immediate(ts, spots);
            double t2 = cpuSeconds();
            cpu_b += t1 - t0;
            cpu_i += t2 - t1;
        }
        const double ms_b = cpu_b * 1000 / rounds, ms_i = cpu_i * 1000 / rounds;
        printf("  %-6s batched (rewrite + 1 draw) %8.3f ms, immediate (1 quad a call) %8.3f ms, ratio %6.2f\n",
               cull ? "submit" : "full", ms_b, ms_i, ms_b > 0 ? ms_i / ms_b : 0.0);
        glDisable(GL_CULL_FACE);
    }
    tv_render_end();

    tv_render_tile_free(b);
    tv_render_tilesheet_free(ts);
    return 0;
}
