// Sprites without a window: the text and binary sprite files (and what they
// must refuse or ignore), the animation clock with its catch-up, direction
// and frame switching, frame entries, hitboxes and rotation of the quad.
// Time is moved by setting the sprite's last tick back; OpenGL calls
// without a context do nothing, gl_tilemap_test checks the pixels.
#include "../helpers/test_engine.h"
#include "../helpers/test_files.h"
#include "sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class EngineEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        test_engine_env(); /* private HOME, dummy audio */
        ASSERT_NE(test_engine(), nullptr);
        renderInit();
        tv_engine->video.sx = 2.0f / 640;
        tv_engine->video.sy = 2.0f / 480;
        /* Sprite files name their sheet relative to the current directory. */
        ASSERT_EQ(chdir(test_engine_home().c_str()), 0);
        /* 4 x 2 tiles of 32 x 48. */
        test_write_png("sheet.png", 128, 96, [](int x, int y) { return 0xff000000u | (uint32_t)(x * 2 + y); });
    }
};

const auto *g_env = ::testing::AddGlobalTestEnvironment(new EngineEnv);

Tilesheet *g_sheet()
{
    static Tilesheet *ts = tv_render_tilesheet_new(4, 2, 32, 48, TEX_RGBA8888);
    return ts;
}

/* The quad shows this tile of the sprite's sheet. */
::testing::AssertionResult shows(const Sprite *s, int32_t tile)
{
    const TileCoords &t = s->sheet->tiles[tile];
    const PlainQuad &q = s->quad;
    if (q.v[0].u == t.s0 && q.v[0].v == t.t0 && q.v[2].u == t.s1 && q.v[2].v == t.t1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "quad does not show tile " << tile;
}

/* A sprite on the shared sheet whose direction d has these durations, frame
 * k showing tile k + 1. */
Sprite *framed(const std::vector<std::vector<int32_t>> &dirs)
{
    Sprite *s = tv_sprite_new(g_sheet());
    for (size_t d = 0; d < dirs.size(); d++)
        for (size_t k = 0; k < dirs[d].size(); k++)
            tv_sprite_frame_entry_set(s, (uint32_t)d, (uint32_t)k, (int32_t)k + 1, dirs[d][k]);
    return s;
}

/* Pretends ms milliseconds passed since the sprite's last update. */
void age(Sprite *s, int32_t ms) { s->last_tick = (int32_t)tpw_ticks() - ms; }

struct Hitbox {
    int32_t x, y, w, h;
};

Hitbox hitbox(Sprite *s)
{
    Hitbox b{-1, -1, -1, -1};
    tv_sprite_hitbox(s, &b.x, &b.y, &b.w, &b.h);
    return b;
}

/* The record image is 4400 bytes plus the sheet reference slot: 8 bytes in
 * files written by 64-bit builds, 4 in those of 32-bit builds. Each build
 * reads both. */
const size_t kSlot64 = 8, kSlot32 = 4;
const size_t kOwnSlot = sizeof(void *);

void put32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (char)(v >> (8 * i));
}
void put16(std::string &b, size_t at, uint16_t v)
{
    b[at] = (char)v;
    b[at + 1] = (char)(v >> 8);
}
void putF(std::string &b, size_t at, float f)
{
    uint32_t w;
    memcpy(&w, &f, 4);
    put32(b, at, w);
}

/* A binary sprite file: magic, then the record image written at the
 * documented offsets (from the byte after the magic), with a sheet
 * reference slot of the given size. */
struct Binary {
    size_t record;
    std::string b;
    explicit Binary(size_t slot = kOwnSlot) : record(4400 + slot), b(4 + record, '\0')
    {
        put32(b, 0, 0x00FF20EF);
        for (int d = 0; d < 32; d++)
            for (int f = 0; f < 8; f++)
                frame(d, f, 50, 0, 0, 0, 32, 48);
        path("sheet.png");
        put32(b, 4 + 4280, 32);
        put32(b, 4 + 4284, 48);
        field(20, 1); /* enabled */
        field(tail(8), 1); /* repeat */
    }
    void field(size_t off, uint32_t v) { put32(b, 4 + off, v); }
    void frame(int d, int f, int32_t dur, int32_t tile, int16_t x, int16_t y, int16_t w, int16_t h)
    {
        const size_t o = 4 + 24 + 132 * (size_t)d + 16 * (size_t)f;
        put32(b, o, (uint32_t)dur);
        put32(b, o + 4, (uint32_t)tile);
        put16(b, o + 8, (uint16_t)x), put16(b, o + 10, (uint16_t)y);
        put16(b, o + 12, (uint16_t)w), put16(b, o + 14, (uint16_t)h);
    }
    void count(int d, uint32_t n) { field(24 + 132 * (size_t)d + 128, n); }
    void path(const std::string &p)
    {
        for (size_t i = 0; i < 32; i++)
            b[4 + 4248 + i] = i < p.size() ? p[i] : '\0';
    }
    /* Offset of the fields after the sheet reference slot. */
    size_t tail(size_t k) const { return record - 16 + k; }
    size_t quad() const { return record - 16 - 96; }
};

Sprite *loadText(const std::string &name, const std::string &text, uint32_t direction = 0)
{
    test_write_file(name, text);
    return tv_sprite_load(name.c_str(), direction, TEX_RGBA8888);
}

Sprite *loadBinary(const std::string &name, const std::string &bytes, uint32_t direction = 0)
{
    test_write_file(name, bytes);
    return tv_sprite_load(name.c_str(), direction, TEX_RGBA8888);
}

} // namespace

TEST(SpriteText, TwoDirectionsWithHitboxes)
{
    Sprite *s = loadText("walk.spr", "sheet.png 32 48\n"
                                     "D\nT 100 0\nT 100 1\nE\n"
                                     "D\nH 4 0 24 48\nT 200 2\nE\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dirs[0].frame_count, 2u);
    EXPECT_EQ(s->dirs[1].frame_count, 1u);
    EXPECT_EQ(s->dirs[2].frame_count, 0u);
    struct Case {
        uint32_t dir, frame;
        int32_t duration, tile;
        Hitbox box;
    } cases[] = {
        {0, 0, 100, 0, {0, 0, 32, 48}},
        {0, 1, 100, 1, {0, 0, 32, 48}},
        {1, 0, 200, 2, {4, 0, 24, 48}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.dir << " frame " << c.frame);
        tv_sprite_activate(s, c.dir);
        tv_sprite_frame_set(s, c.frame);
        EXPECT_EQ(s->dirs[c.dir].frames[c.frame].duration, c.duration);
        EXPECT_EQ(s->dirs[c.dir].frames[c.frame].tile, c.tile);
        EXPECT_TRUE(shows(s, c.tile));
        const Hitbox b = hitbox(s);
        EXPECT_EQ(b.x, c.box.x);
        EXPECT_EQ(b.y, c.box.y);
        EXPECT_EQ(b.w, c.box.w);
        EXPECT_EQ(b.h, c.box.h);
    }
    EXPECT_EQ(tv_sprite_width(s), 32);
    EXPECT_EQ(tv_sprite_height(s), 48);
    /* Loaded sprites: stopped, enabled, repeating, on the asked direction. */
    EXPECT_EQ(s->running, 0);
    EXPECT_EQ(s->enabled, 1);
    EXPECT_EQ(s->repeat, 1);
    tv_sprite_free(s);

    s = loadText("walk.spr", "sheet.png 32 48\nD\nT 100 0\nE\nD\nT 200 5\nE\n", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(tv_sprite_direction_get(s), 1u);
    EXPECT_TRUE(shows(s, 5));
    tv_sprite_free(s);
    s = loadText("walk.spr", "sheet.png 32 48\nD\nT 100 0\nE\n", 32); /* past 31: direction 0 */
    EXPECT_EQ(tv_sprite_direction_get(s), 0u);
    tv_sprite_free(s);
}

TEST(SpriteText, FirstValuesSkipWhiteSpaceAndTLinesNeedNoTile)
{
    /* The sheet path and tile size are read as formatted input that skips
     * any white space, line ends included; a T line without its tile still
     * defines the frame, whose tile stays 0 (and without a duration too,
     * which stays 50 ms). */
    struct Frame {
        int32_t duration, tile;
    };
    const struct Case {
        const char *what, *text;
        std::vector<std::vector<Frame>> dirs;
    } cases[] = {
        {"blank first line", "\nsheet.png 32 48\nD\nT 100 1\nE\n", {{{100, 1}}}},
        {"path and sizes on lines of their own", "sheet.png\n32\n  48\n\nD\nT 100 1\nE\n", {{{100, 1}}}},
        {"blank lines and tabs first, CR LF line ends", "\r\n\t\r\n sheet.png\t32 48\r\nD\r\nT 90 2\r\nE\r\n",
         {{{90, 2}}}},
        {"T line without its tile", "sheet.png 32 48\nD\nT 100\nT 200 3\nE\nD\nT 70\nE\n",
         {{{100, 0}, {200, 3}}, {{70, 0}}}},
        {"T line without values", "sheet.png 32 48\nD\nT\nE\n", {{{50, 0}}}},
        {"hexadecimal and octal numbers", "sheet.png 0x20 060\nD\nT 0x64 010\nE\n", {{{100, 8}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Sprite *s = loadText("ws.spr", c.text);
        if (!s) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_STREQ(s->sheet_path, "sheet.png");
        EXPECT_EQ(s->tile_w, 32);
        EXPECT_EQ(s->tile_h, 48);
        for (size_t d = 0; d < c.dirs.size(); d++) {
            EXPECT_EQ(s->dirs[d].frame_count, c.dirs[d].size()) << "direction " << d;
            for (size_t k = 0; k < c.dirs[d].size() && k < s->dirs[d].frame_count; k++) {
                EXPECT_EQ(s->dirs[d].frames[k].duration, c.dirs[d][k].duration) << d << "/" << k;
                EXPECT_EQ(s->dirs[d].frames[k].tile, c.dirs[d][k].tile) << d << "/" << k;
                EXPECT_EQ(s->dirs[d].frames[k].hw, 32) << d << "/" << k;
                EXPECT_EQ(s->dirs[d].frames[k].hh, 48) << d << "/" << k;
            }
        }
        EXPECT_EQ(s->dirs[c.dirs.size()].frame_count, 0u);
        tv_sprite_free(s);
    }
}

TEST(SpriteText, OversizedOrBrokenFilesStayInsideTheRecord)
{
    std::string ten = "sheet.png 32 48\nD\n";
    for (int i = 0; i < 10; i++)
        ten += "T " + std::to_string(10 + i) + " " + std::to_string(i % 8) + "\n";
    ten += "E\n";
    std::string forty = "sheet.png 32 48\n";
    for (int i = 0; i < 40; i++)
        forty += "D\nT " + std::to_string(100 + i) + " 1\nE\n";
    /* A 600-character comment whose tail holds an E must not close the direction. */
    const std::string longLine = "sheet.png 32 48\nD\nT 100 3\n#" + std::string(540, 'a') + "E" +
                                 std::string(60, 'b') + "\nT 100 4\nE\n";

    Sprite *s = loadText("ten.spr", ten);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dirs[0].frame_count, 8u);
    EXPECT_EQ(s->dirs[0].frames[7].duration, 17);
    EXPECT_EQ(s->dirs[1].frame_count, 0u);
    tv_sprite_free(s);

    s = loadText("forty.spr", forty);
    ASSERT_NE(s, nullptr);
    for (int d = 0; d < 32; d++)
        EXPECT_EQ(s->dirs[d].frames[0].duration, 100 + d);
    tv_sprite_free(s);

    s = loadText("long.spr", longLine);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dirs[0].frame_count, 2u);
    EXPECT_EQ(s->dirs[0].frames[1].tile, 4);
    tv_sprite_free(s);

    const char *refused[] = {
        "",                                             /* no first line */
        "abcdefghijklmnopqrstuvwxyz012345 32 48\nD\nE\n", /* sheet path of 32 characters */
        "nosuch.png 32 48\nD\nT 100 0\nE\n",            /* sheet image missing */
        "sheet.png 0 48\n",                             /* no tile size */
    };
    for (const char *text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(loadText("bad.spr", text), nullptr);
    }
}

TEST(SpriteLoad, MissingFileIsReported)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_sprite_load("nowhere.spr", 0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open nowhere.spr\n");
    EXPECT_EQ(tv_sprite_load(nullptr, 0, 0), nullptr);
}

TEST(SpriteBinary, RecordIsReadFieldByFieldInEitherLayout)
{
    /* The length after the magic picks the layout: 4404 to 4407 bytes the
     * 32-bit one, 4408 or more the 64-bit one; bytes after the record are
     * ignored. */
    const struct {
        size_t slot, extra;
    } layouts[] = {{kSlot64, 0}, {kSlot32, 0}, {kSlot32, 3}, {kSlot64, 5}};
    for (const auto &l : layouts) {
        SCOPED_TRACE(testing::Message() << "slot " << l.slot << ", " << l.extra << " bytes after the record");
        Binary f(l.slot);
        f.field(0, 3);             /* direction: replaced by the loader's argument */
        f.field(4, 1);             /* frame: kept, below direction 1's count */
        f.field(8, 77);            /* time left */
        f.field(16, 1);            /* running */
        f.field(20, 0);            /* enabled */
        f.frame(1, 0, 120, 6, 1, 2, 3, 4);
        f.frame(1, 1, 130, 7, 5, 6, 7, 8);
        f.count(1, 2);
        /* The sheet reference slot holds whatever the writer's pointer was. */
        for (size_t k = 0; k < l.slot; k++)
            f.b[4 + 4288 + k] = (char)0xA5;
        for (int v = 0; v < 6; v++) {
            putF(f.b, 4 + f.quad() + 16 * v, 0.25f * (float)v);
            putF(f.b, 4 + f.quad() + 16 * v + 4, -0.5f);
        }
        f.field(f.tail(0), 11);
        f.field(f.tail(4), 22);
        f.field(f.tail(8), 0); /* repeat: the loader turns it on */
        f.field(f.tail(12), 450);
        f.b.append(l.extra, '\x7f');
        Sprite *s = loadBinary("bin.spr", f.b, 1);
        if (!s) {
            ADD_FAILURE() << "refused";
            continue;
        }
        EXPECT_EQ(s->direction, 1u);
        EXPECT_EQ(s->frame, 1u);
        EXPECT_EQ(s->time_left, 77);
        EXPECT_EQ(s->running, 1);
        EXPECT_EQ(s->enabled, 0);
        EXPECT_EQ(s->repeat, 1);
        EXPECT_EQ(s->x, 11);
        EXPECT_EQ(s->y, 22);
        EXPECT_EQ(s->angle, 450);
        EXPECT_STREQ(s->sheet_path, "sheet.png");
        EXPECT_EQ(s->tile_w, 32);
        EXPECT_EQ(s->tile_h, 48);
        for (int v = 0; v < 6; v++) {
            EXPECT_EQ(s->quad.v[v].x, 0.25f * (float)v);
            EXPECT_EQ(s->quad.v[v].y, -0.5f);
        }
        EXPECT_TRUE(shows(s, 7));
        const Hitbox b = hitbox(s);
        EXPECT_EQ(b.x, 5);
        EXPECT_EQ(b.h, 8);
        EXPECT_EQ(s->dirs[1].frames[0].duration, 120);
        tv_sprite_free(s);
    }
}

TEST(SpriteBinary, DamagedRecordsAreRefusedOrClamped)
{
    struct Case {
        const char *what;
        std::function<void(Binary &)> damage;
        bool loads;
    } cases[] = {
        {"one byte shorter than the 32-bit record", [](Binary &f) { f.b.resize(4 + 4403); }, false},
        {"magic only", [](Binary &f) { f.b.resize(4); }, false},
        {"frame count 9", [](Binary &f) { f.count(5, 9); }, false},
        {"frame count 0xFFFFFFFF", [](Binary &f) { f.count(31, 0xFFFFFFFFu); }, false},
        {"path without terminator", [](Binary &f) { f.path(std::string(32, 'a')); }, false},
        {"direction and frame out of range", [](Binary &f) { f.field(0, 99), f.field(4, 7), f.count(0, 2); }, true},
        {"tiles outside the sheet", [](Binary &f) { f.frame(0, 0, 10, -5, 0, 0, 1, 1), f.frame(0, 1, 10, 1 << 30, 0, 0, 1, 1), f.count(0, 2); }, true},
        {"running with absurd times", [](Binary &f) {
             f.field(16, 1), f.field(8, 0x80000000u), f.field(f.tail(8), 0);
             f.frame(0, 0, -7, 0, 0, 0, 1, 1), f.frame(0, 1, 0, 1, 0, 0, 1, 1), f.count(0, 2);
         }, true},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Binary f;
        c.damage(f);
        Sprite *s = loadBinary("damaged.spr", f.b, 0);
        EXPECT_EQ(s != nullptr, c.loads);
        if (!s)
            continue;
        EXPECT_EQ(s->direction, 0u);
        EXPECT_LT(s->frame, 8u);
        for (int i = 0; i < 3; i++) {
            age(s, 100000);
            tv_sprite_draw(s);
            EXPECT_LT(s->frame, 8u);
        }
        tv_sprite_free(s);
    }
}

TEST(SpriteAnimation, CatchUpAfterAnAbsence)
{
    struct Case {
        std::vector<int32_t> durations;
        int32_t repeat, elapsed;
        uint32_t frame;
        int32_t left;
    } cases[] = {
        {{100, 100}, 1, 250, 0, 50},         /* 0 -> 1 -> 0 */
        {{100, 100}, 0, 250, 1, 50},         /* stays on the last frame */
        {{100, 100}, 1, 60, 0, 40},          /* still the first frame */
        {{100, 100, 100}, 1, 250, 2, 50},    /* 0 -> 1 -> 2 */
        {{100, 100}, 1, 450, 0, -150},       /* a whole cycle was too short: stops where it began */
        {{100, 100}, 0, 3600050, 1, 50},     /* an hour away without repeat */
        {{100, 0}, 0, 250, 1, -150},         /* resting on a last frame of 0 ms */
        {{0, 0}, 1, 10, 0, -10},             /* frames of 0 ms do not loop for ever */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "elapsed " << c.elapsed << " repeat " << c.repeat);
        Sprite *s = framed({c.durations});
        tv_sprite_animate_repeat(s, c.repeat);
        tv_sprite_animate_start(s);
        EXPECT_EQ(s->time_left, c.durations[0]);
        age(s, c.elapsed);
        tv_sprite_draw(s);
        EXPECT_EQ(tv_sprite_frame(s), c.frame);
        EXPECT_NEAR(s->time_left, c.left, 5);
        EXPECT_TRUE(shows(s, (int32_t)c.frame + 1));
        tv_sprite_free(s);
    }
}

TEST(SpriteAnimation, StartPauseStop)
{
    Sprite *s = framed({{100, 100, 100}});
    tv_sprite_draw(s); /* not running: nothing moves */
    EXPECT_EQ(tv_sprite_frame(s), 0u);
    tv_sprite_animate_start(s);
    age(s, 150);
    tv_sprite_draw(s);
    EXPECT_EQ(tv_sprite_frame(s), 1u);
    const int32_t left = s->time_left;
    tv_sprite_animate_start(s); /* already running: the clock is not restarted */
    EXPECT_EQ(s->time_left, left);
    tv_sprite_animate_pause(s);
    age(s, 1000);
    tv_sprite_draw(s);
    EXPECT_EQ(tv_sprite_frame(s), 1u);
    EXPECT_EQ(s->time_left, left);
    tv_sprite_animate_start(s);
    tv_sprite_animate_stop(s);
    EXPECT_EQ(tv_sprite_frame(s), 0u);
    EXPECT_EQ(s->running, 0);
    EXPECT_TRUE(shows(s, 1));
    s->enabled = 0; /* disabled sprites never advance */
    tv_sprite_animate_start(s);
    age(s, 1000);
    tv_sprite_draw(s);
    EXPECT_EQ(tv_sprite_frame(s), 0u);
    tv_sprite_free(s);
}

TEST(SpriteDirection, SwitchingKeepsOrRestartsTheFrame)
{
    /* Direction 0: three frames, direction 1: two, direction 2: three. */
    Sprite *s = framed({{100, 100, 100}, {60, 60}, {300, 300, 300}});
    struct Case {
        uint32_t from_frame, to;
        int32_t time_left;
        uint32_t frame;
        int32_t new_left;
    } cases[] = {
        {2, 1, 30, 0, -10},  /* frame 2 is past direction 1: frame 0, 70 ms already spent */
        {1, 2, 30, 1, 230},  /* direction 2 has frame 1: kept */
        {1, 99, 30, 1, 30},  /* past 31: direction 0 */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to);
        tv_sprite_activate(s, 0);
        tv_sprite_frame_set(s, c.from_frame);
        s->time_left = c.time_left;
        const int32_t tick = s->last_tick = 12345;
        tv_sprite_direction_set(s, c.to);
        EXPECT_EQ(tv_sprite_direction_get(s), c.to < 32 ? c.to : 0u);
        EXPECT_EQ(tv_sprite_frame(s), c.frame);
        EXPECT_EQ(s->time_left, c.new_left);
        EXPECT_EQ(s->last_tick, tick);
        EXPECT_TRUE(shows(s, (int32_t)c.frame + 1));
    }
    /* activate: the frame clock restarts, repeat comes back on, time left stays. */
    tv_sprite_frame_set(s, 2);
    tv_sprite_animate_repeat(s, 0);
    s->time_left = 42;
    s->last_tick = 1;
    const uint32_t before = tpw_ticks();
    tv_sprite_activate(s, 1);
    const uint32_t after = tpw_ticks();
    EXPECT_EQ(tv_sprite_frame(s), 0u);
    EXPECT_EQ(s->repeat, 1);
    EXPECT_EQ(s->time_left, 42);
    /* the clock read during the call (a busy machine may take long over it) */
    EXPECT_LE((uint32_t)s->last_tick - before, after - before);
    /* frame_set: a frame equal to the count shows frame 0. */
    tv_sprite_frame_set(s, 1);
    EXPECT_EQ(tv_sprite_frame(s), 1u);
    tv_sprite_frame_set(s, 2);
    EXPECT_EQ(tv_sprite_frame(s), 0u);
    tv_sprite_free(s);
}

TEST(SpriteFrames, EntriesAndHitboxes)
{
    Sprite *s = tv_sprite_new(g_sheet());
    tv_sprite_frame_entry_set(s, 0, 3, 7, 80);
    EXPECT_EQ(s->dirs[0].frame_count, 4u);
    for (int f = 0; f < 3; f++) {
        EXPECT_EQ(s->dirs[0].frames[f].duration, 50);
        EXPECT_EQ(s->dirs[0].frames[f].tile, 0);
    }
    EXPECT_EQ(s->dirs[0].frames[3].duration, 80);
    EXPECT_EQ(s->dirs[0].frames[3].tile, 7);
    tv_sprite_frame_entry_set(s, 0, 1, 2, 90); /* inside: the count stays */
    EXPECT_EQ(s->dirs[0].frame_count, 4u);
    /* Ignored: negative duration, direction 32, frame 8. */
    tv_sprite_frame_entry_set(s, 0, 5, 1, -1);
    tv_sprite_frame_entry_set(s, 32, 0, 1, 10);
    tv_sprite_frame_entry_set(s, 1, 8, 1, 10);
    EXPECT_EQ(s->dirs[0].frame_count, 4u);
    EXPECT_EQ(s->dirs[1].frame_count, 0u);

    /* New sprites: every hitbox is the whole tile. */
    Hitbox b = hitbox(s);
    EXPECT_EQ(b.w, 32);
    EXPECT_EQ(b.h, 48);
    tv_sprite_hitbox_set(s, 0, 0, 1, 2, 3, 4);
    tv_sprite_hitbox_set(s, 0, 3, 5, 6, 7, 8);
    tv_sprite_hitbox_set(s, 0, 8, 9, 9, 9, 9); /* ignored */
    tv_sprite_hitbox_set(s, 40, 0, 9, 9, 9, 9);
    tv_sprite_hitbox(s, nullptr, nullptr, nullptr, nullptr);
    b = hitbox(s);
    EXPECT_EQ(b.x, 1);
    EXPECT_EQ(b.h, 4);
    /* The frame before frame 0 is the direction's last. */
    Hitbox last{0, 0, 0, 0};
    tv_sprite_hitbox_last(s, &last.x, &last.y, &last.w, &last.h);
    EXPECT_EQ(last.x, 5);
    EXPECT_EQ(last.h, 8);
    tv_sprite_frame_set(s, 1);
    tv_sprite_hitbox_last(s, &last.x, &last.y, &last.w, &last.h);
    EXPECT_EQ(last.x, 1);
    tv_sprite_free(s);
}

TEST(SpriteQuad, MoveAndRotate)
{
    Sprite *s = tv_sprite_new(g_sheet());
    tv_sprite_move(s, 10, 20);
    const PlainQuad flat = s->quad;
    const float sx = tv_engine->video.sx, sy = tv_engine->video.sy;
    EXPECT_FLOAT_EQ(flat.v[0].x, 10 * sx - 1);
    EXPECT_FLOAT_EQ(flat.v[0].y, 1 - 20 * sy);
    EXPECT_FLOAT_EQ(flat.v[2].x, 42 * sx - 1);
    EXPECT_FLOAT_EQ(flat.v[2].y, 1 - 68 * sy);

    /* A quarter turn counter-clockwise: each corner goes where the one
     * before it (going round counter-clockwise) was - TL to BL's place,
     * TR to TL's, BR to TR's, BL to BR's. */
    tv_sprite_rotate(s, 900);
    const int from[6] = {4, 0, 1, 1, 2, 4};
    for (int v = 0; v < 6; v++) {
        EXPECT_NEAR(s->quad.v[v].x, flat.v[from[v]].x, 1e-5) << "vertex " << v;
        EXPECT_NEAR(s->quad.v[v].y, flat.v[from[v]].y, 1e-5) << "vertex " << v;
    }
    tv_sprite_move(s, 10, 20); /* keeps the angle */
    EXPECT_NEAR(s->quad.v[0].x, flat.v[4].x, 1e-5);
    const PlainQuad quarter = s->quad;

    /* Any angle in the 32-bit range turns like its remainder modulo 3600. */
    const int32_t same[][2] = {{900 + 3600 * 5, 900}, {900 - 3600 * 7, 900}, {INT32_MAX, 847},
                               {INT32_MIN, 2752},     {INT32_MIN + 1, 2753}, {3600, 0}};
    for (const auto &p : same) {
        tv_sprite_rotate(s, p[1]);
        const PlainQuad want = s->quad;
        tv_sprite_rotate(s, p[0]);
        EXPECT_EQ(memcmp(&want, &s->quad, sizeof want), 0) << "angle " << p[0];
        EXPECT_EQ(s->angle, p[0]);
    }
    tv_sprite_rotate(s, 900);
    EXPECT_EQ(memcmp(&quarter, &s->quad, sizeof quarter), 0);
    tv_sprite_free(s);
}

TEST(SpriteLife, BorrowedSheetOutlivesTheSprite)
{
    Tilesheet *ts = tv_render_tilesheet_load("sheet.png", 32, 48, TEX_RGBA8888);
    ASSERT_NE(ts, nullptr);
    const int32_t refs = ts->refs;
    Sprite *s = tv_sprite_new(ts);
    EXPECT_EQ(tv_sprite_free(s), 0);
    EXPECT_EQ(ts->refs, refs);
    /* A loaded sprite holds a reference of its own and gives it back. */
    s = loadText("one.spr", "sheet.png 32 48\nD\nT 100 0\nE\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sheet, ts);
    EXPECT_EQ(ts->refs, refs + 1);
    tv_sprite_free(s);
    EXPECT_EQ(ts->refs, refs);
    EXPECT_EQ(tv_render_tilesheet_free(ts), nullptr);

    /* Null sprites and sprites without a sheet are harmless everywhere. */
    Sprite *bare = tv_sprite_new(nullptr);
    ASSERT_NE(bare, nullptr);
    for (Sprite *p : {(Sprite *)nullptr, bare}) {
        tv_sprite_move(p, 1, 2);
        tv_sprite_rotate(p, 3);
        tv_sprite_direction_set(p, 1);
        tv_sprite_activate(p, 1);
        tv_sprite_frame_set(p, 1);
        tv_sprite_frame_entry_set(p, 0, 0, 1, 1);
        tv_sprite_hitbox_set(p, 0, 0, 1, 1, 1, 1);
        tv_sprite_animate_start(p);
        tv_sprite_animate_repeat(p, 0);
        tv_sprite_draw(p);
        tv_sprite_animate_pause(p);
        tv_sprite_animate_stop(p);
        tv_sprite_hitbox(p, nullptr, nullptr, nullptr, nullptr);
        tv_sprite_hitbox_last(p, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(tv_sprite_width(p), 0);
        EXPECT_EQ(tv_sprite_height(p), 0);
    }
    EXPECT_EQ(tv_sprite_frame(nullptr), 0u);
    EXPECT_EQ(tv_sprite_direction_get(nullptr), 0u);
    EXPECT_EQ(tv_sprite_free(bare), 0);
    EXPECT_EQ(tv_sprite_free(nullptr), 0);
}
