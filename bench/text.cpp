// Text: the engine's glyph-cache surfaces against SDL_ttf, on the game's own
// strings (the how-to-play paragraph wrapped to its pane, and every menu
// label and title), at the same pixel heights, alternating in one run on the
// same window. CPU time of the whole process (Mesa's renderer threads
// included) per pass over all strings.
//
// Three comparisons:
// - "layout": text to drawable form. Engine: reset and append each string
//   (glyphs come from the cache). SDL_ttf: TTF_RenderUTF8_Blended of each
//   line (it has no wrapping; it gets the lines the engine wrapped, which
//   spares it the wrapping work).
// - "frame": what a screen whose texts change every frame costs: the layout
//   above, then drawing. Engine: one draw call per surface. SDL_ttf: upload
//   each rendered line as a texture and draw it as one quad. glFinish ends
//   each pass so the renderer's work is counted.
// - "cold": opening the font at both sizes and laying everything out once,
//   from an empty cache (engine) or a freshly opened font (SDL_ttf).
#include "bench.h"
#include "engine.h"
#include "font.h"

#include <GL/gl.h>
#include <SDL/SDL_ttf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

namespace {


const char *const kHowTo =
    "Four Great Dictators\xE2\x84\xA2 meet in Drubnik's back yard. They all have a simple mission; to prove "
    "that their favourite root vegetable is superior to them all. Kill all other players by picking up and "
    "throwing vegetables at them. Eating your favourite vegetable restores your health.\n * Move using the "
    "arrow keys\n * Jump with [a]\n * Pick up/throw with [s]\n";

struct Label {
    const char *text;
    bool big;
    int width; /* wrapping width in pixels, -1 none */
    int x, y;
};

const Label kLabels[] = {
    {"Rootbrawl", true, -1, 240, 20},
    {"//ostbitkrew", false, -1, 270, 70},
    {"Host game", false, -1, 280, 100},
    {"Join game", false, -1, 280, 125},
    {"The Dictators", false, -1, 270, 150},
    {"Quit game", false, -1, 280, 175},
    {"How to play", true, -1, 230, 245},
    {kHowTo, false, 600, 20, 290},
    {"Enter a name", true, -1, 200, 20},
    {"OK", false, -1, 200, 60},
    {"Quit", false, -1, 240, 60},
    {"Players in game", true, -1, 180, 20},
    {"Back", false, -1, 20, 440},
    {"Start game", false, -1, 80, 440},
    {"Join", false, -1, 180, 440},
    {"Enter IP", false, -1, 240, 440},
    {"Enter IP address\nThe numpad comma (,) can be used instead of a dot (.)", false, 600, 20, 60},
    {"Vorp", true, -1, 60, 100},
    {"Zindle", true, -1, 360, 100},
    {"Grottle", true, -1, 60, 280},
    {"Drubnik", true, -1, 360, 280},
    {"Favourite vegetable: Carrot", false, -1, 60, 140},
    {"Favourite vegetable: Potato", false, -1, 360, 140},
    {"Favourite vegetable: Onion", false, -1, 60, 320},
    {"Favourite vegetable: Rutabaga", false, -1, 360, 320},
};
const int kCount = (int)(sizeof kLabels / sizeof kLabels[0]);

/* One SDL_ttf line: its text, font and place. */
struct Line {
    std::string text;
    TTF_Font *font;
    int x, y;
    GLuint texture;
};

/* Splits a label into the lines a surface puts it on (the engine's wrapping),
 * so SDL_ttf renders exactly the same lines. */
std::vector<std::string> wrapLike(Font *f, const char *text, int width)
{
    std::vector<std::string> lines;
    TextSurface *s = tv_text_surface_new(f, tv_utf8_chars_in_string(text) + 1, width, 0, 0);
    std::string cur;
    float y = s->pen_y;
    for (const char *p = text; *p;) {
        int32_t n = tv_text_surface_char_append(s, p);
        if (s->pen_y != y) { /* the character began a new line */
            lines.push_back(cur);
            cur.clear();
            y = s->pen_y;
        }
        if (*p != '\n' && !(cur.empty() && *p == ' '))
            cur.append(p, (size_t)n);
        p += n;
    }
    if (!cur.empty())
        lines.push_back(cur);
    tv_text_surface_free(s);
    return lines;
}

/* The SDL_ttf point size that sets a long reference line as wide as the
 * engine's font does (line heights are rounded differently by the two). */
int pointSizeFor(Font *f)
{
    const char *ref = "Favourite vegetable: Rutabaga. The Dictators";
    const int target = tv_font_string_w(f, ref);
    int best = 12, best_err = 1 << 30;
    for (int pt = 6; pt <= 64; pt++) {
        TTF_Font *font = TTF_OpenFont("res/font.ttf", pt);
        int w = 0, h = 0;
        if (!font)
            continue;
        TTF_SizeUTF8(font, ref, &w, &h);
        TTF_CloseFont(font);
        if (std::abs(w - target) < best_err)
            best = pt, best_err = std::abs(w - target);
    }
    return best;
}

struct Engine {
    Font *big, *small;
    std::vector<TextSurface *> surfaces;
    void layout()
    {
        for (int i = 0; i < kCount; i++) {
            tv_text_surface_reset(surfaces[i]);
            tv_text_surface_string_append(surfaces[i], kLabels[i].text);
        }
    }
    void draw()
    {
        for (TextSurface *s : surfaces)
            tv_text_surface_draw(s);
    }
};

struct Ttf {
    TTF_Font *big, *small;
    std::vector<Line> lines;
    std::vector<SDL_Surface *> rendered;
    void layout()
    {
        for (size_t i = 0; i < lines.size(); i++) {
            SDL_Color white = {255, 255, 255, 0};
            rendered[i] = TTF_RenderUTF8_Blended(lines[i].font, lines[i].text.c_str(), white);
        }
    }
    void freeRendered()
    {
        for (SDL_Surface *&s : rendered) {
            SDL_FreeSurface(s);
            s = nullptr;
        }
    }
    void uploadAndDraw()
    {
        const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
        for (size_t i = 0; i < lines.size(); i++) {
            SDL_Surface *s = rendered[i];
            if (!s)
                continue;
            glBindTexture(GL_TEXTURE_2D, lines[i].texture);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, s->pitch / 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_BGRA, GL_UNSIGNED_BYTE, s->pixels);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            const float l = lines[i].x * sx - 1, r = l + s->w * sx;
            const float t = 1 - lines[i].y * sy, b = t - s->h * sy;
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0), glVertex2f(l, t);
            glTexCoord2f(1, 0), glVertex2f(r, t);
            glTexCoord2f(1, 1), glVertex2f(r, b);
            glTexCoord2f(0, 1), glVertex2f(l, b);
            glEnd();
        }
    }
};

void report(const char *what, double ms_engine, double ms_ttf)
{
    printf("  %-7s engine %9.4f ms   SDL_ttf %9.4f ms   ratio (SDL_ttf / engine) %7.2f\n", what, ms_engine, ms_ttf,
           ms_engine > 0 ? ms_ttf / ms_engine : 0.0);
}

} // namespace

int main()
{
    BenchHome home;
    if (!home.ok)
        return 1;
    if (chdir(TV_SRC_DIR) != 0 || !benchWindowOpen() || TTF_Init() != 0) {
        fprintf(stderr, "bench_text: no window, no SDL_ttf or no source directory\n");
        return 1;
    }

    /* The lines SDL_ttf gets: each label split where a surface breaks it. */
    Engine e{tv_font_load("res/font.ttf", 36, 256, 256), tv_font_load("res/font.ttf", 16, 256, 256), {}};
    if (!e.big || !e.small) {
        fprintf(stderr, "bench_text: res/font.ttf not loaded\n");
        return 1;
    }
    const int pt_big = pointSizeFor(e.big), pt_small = pointSizeFor(e.small);
    struct Split {
        std::string text;
        bool big;
        int x, y;
    };
    std::vector<Split> split;
    for (int i = 0; i < kCount; i++) {
        Font *f = kLabels[i].big ? e.big : e.small;
        int row = 0;
        for (const std::string &l : wrapLike(f, kLabels[i].text, kLabels[i].width))
            split.push_back(Split{l, kLabels[i].big, kLabels[i].x, kLabels[i].y + row++ * tv_font_glyph_hs(f)});
    }

    /* Cold start, a few times each, alternating. */
    double cold_e = 0, cold_t = 0;
    const int cold_rounds = 5;
    for (int r = 0; r < cold_rounds; r++) {
        double t0 = cpuSeconds();
        Font *big = tv_font_load("res/font.ttf", 36, 256, 256), *small = tv_font_load("res/font.ttf", 16, 256, 256);
        std::vector<TextSurface *> surfaces;
        for (int i = 0; i < kCount; i++) {
            surfaces.push_back(tv_text_surface_new(kLabels[i].big ? big : small,
                                                   tv_utf8_chars_in_string(kLabels[i].text), kLabels[i].width,
                                                   kLabels[i].x, kLabels[i].y));
            tv_text_surface_string_append(surfaces.back(), kLabels[i].text);
        }
        double t1 = cpuSeconds();
        TTF_Font *tbig = TTF_OpenFont("res/font.ttf", pt_big), *tsmall = TTF_OpenFont("res/font.ttf", pt_small);
        for (const Split &l : split) {
            SDL_Color white = {255, 255, 255, 0};
            SDL_FreeSurface(TTF_RenderUTF8_Blended(l.big ? tbig : tsmall, l.text.c_str(), white));
        }
        double t2 = cpuSeconds();
        cold_e += t1 - t0;
        cold_t += t2 - t1;
        for (TextSurface *s : surfaces)
            tv_text_surface_free(s);
        fontFree(big);
        fontFree(small);
        TTF_CloseFont(tbig);
        TTF_CloseFont(tsmall);
    }

    /* Warm state for the repeated passes. */
    Ttf t{TTF_OpenFont("res/font.ttf", pt_big), TTF_OpenFont("res/font.ttf", pt_small), {}, {}};
    for (int i = 0; i < kCount; i++)
        e.surfaces.push_back(tv_text_surface_new(kLabels[i].big ? e.big : e.small,
                                                 tv_utf8_chars_in_string(kLabels[i].text), kLabels[i].width,
                                                 kLabels[i].x, kLabels[i].y));
    for (const Split &l : split) {
        GLuint tex;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        t.lines.push_back(Line{l.text, l.big ? t.big : t.small, l.x, l.y, tex});
    }
    const int glyph_lines = (int)split.size();
    t.rendered.resize(t.lines.size());
    int chars = 0;
    for (int i = 0; i < kCount; i++)
        chars += tv_utf8_chars_in_string(kLabels[i].text);

    printf("text: %d strings, %d lines, %d characters (36 and 16 pixels; SDL_ttf at %d and %d pt) on %s\n", kCount,
           glyph_lines, chars, pt_big, pt_small, (const char *)glGetString(GL_RENDERER));
    printf("  per pass over all strings, CPU time of the process\n");
    report("cold", cold_e * 1000 / cold_rounds, cold_t * 1000 / cold_rounds);

    /* Layout only. */
    for (int w = 0; w < 20; w++) {
        e.layout();
        t.layout();
        t.freeRendered();
    }
    double le = 0, lt = 0;
    int rounds = 0;
    while (rounds < 2000 && (rounds < 50 || le + lt < 3.0)) {
        double t0 = cpuSeconds();
        e.layout();
        double t1 = cpuSeconds();
        t.layout();
        double t2 = cpuSeconds();
        t.freeRendered();
        le += t1 - t0;
        lt += t2 - t1;
        rounds++;
    }
    report("layout", le * 1000 / rounds, lt * 1000 / rounds);

    /* Layout and drawing. */
    tv_render_begin();
    tv_render_blend_enable();
    tv_render_tint(255, 255, 255, 255);
    double fe = 0, ft = 0;
    rounds = 0;
    while (rounds < 1000 && (rounds < 30 || fe + ft < 6.0)) {
        double t0 = cpuSeconds();
        glClear(GL_COLOR_BUFFER_BIT);
        e.layout();
        e.draw();
        glFinish();
        double t1 = cpuSeconds();
        glClear(GL_COLOR_BUFFER_BIT);
        t.layout();
        t.uploadAndDraw();
        glFinish();
        double t2 = cpuSeconds();
        t.freeRendered();
        fe += t1 - t0;
        ft += t2 - t1;
        rounds++;
    }
    tv_render_end();
    report("frame", fe * 1000 / rounds, ft * 1000 / rounds);

    for (const Line &l : t.lines)
        glDeleteTextures(1, &l.texture);
    for (TextSurface *s : e.surfaces)
        tv_text_surface_free(s);
    TTF_CloseFont(t.big);
    TTF_CloseFont(t.small);
    TTF_Quit();
    return 0;
}
