/*
 * util.cpp - UTF-8 helpers, the 16.16 sine table, a Mersenne-Twister-family
 * generator, byte order, path translation, string helpers and the thread
 * wrappers.
 *
 * UTF-8 rule used everywhere: a well-formed character is one byte 00-7F, a
 * lead C2-DF plus one continuation byte (80-BF), E0-EF plus two, or F0-F4
 * plus three. Any other byte is a character of its own, so a walk over bad
 * text never stops and never reads past the terminator.
 */
#include "engine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

/* ------------------------------------------------------------------ UTF-8 */

static inline bool isCont(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

/* Length of the well-formed character at s, or 0 when it is not one. */
static int32_t wellFormedLength(const uint8_t *s)
{
    uint8_t b = s[0];
    int32_t n;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4;
    else
        return 0;
    for (int32_t i = 1; i < n; i++)
        if (!isCont(s[i])) /* the terminator is not a continuation byte, so this stops there */
            return 0;
    return n;
}

int32_t tv_utf8_start_char(int32_t byte) { return (byte >= 0x80 && byte <= 0xBF) ? -1 : 0; }

int32_t tv_utf8_valid(const char *text)
{
    if (!text)
        return -1;
    return wellFormedLength((const uint8_t *)text) ? 0 : -1;
}

int32_t tv_utf8_char_length(const char *text)
{
    if (!text || !*text)
        return 0;
    int32_t n = wellFormedLength((const uint8_t *)text);
    return n ? n : 1;
}

int32_t tv_utf8_decode(const char *text)
{
    if (!text)
        return 0xFFFD;
    const uint8_t *s = (const uint8_t *)text;
    uint8_t b0 = s[0];
    if (isCont(b0) || b0 >= 0xF8)
        return 0xFFFD;
    if (b0 < 0x80)
        return b0;
    int32_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    /* A sequence cut short by the terminator decodes as U+FFFD. */
    for (int32_t i = 1; i < n; i++)
        if (s[i] == 0)
            return 0xFFFD;
    int32_t cp;
    if (n == 2)
        cp = ((b0 & 0x1F) << 6) + (s[1] & 0x3F);
    else if (n == 3)
        cp = ((b0 & 0x0F) << 12) + ((s[1] & 0x3F) << 6) + (s[2] & 0x3F);
    else
        cp = ((b0 & 0x07) << 18) + ((s[1] & 0x3F) << 12) + ((s[2] & 0x3F) << 6) + (s[3] & 0x3F);
    return cp >= 0x110000 ? 0xFFFD : cp;
}

int32_t tv_utf8_encoded_length(int32_t cp)
{
    uint32_t c = (uint32_t)cp;
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

int32_t tv_utf8_encode(int32_t cp, char *buffer, int32_t size)
{
    int32_t n = tv_utf8_encoded_length(cp);
    if (!buffer || size < n)
        return 0;
    uint32_t c = (uint32_t)cp;
    uint8_t *b = (uint8_t *)buffer;
    switch (n) {
    case 1: b[0] = (uint8_t)c; break;
    case 2: b[0] = (uint8_t)(0xC0 | c >> 6); b[1] = (uint8_t)(0x80 | (c & 0x3F)); break;
    case 3:
        b[0] = (uint8_t)(0xE0 | c >> 12);
        b[1] = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        b[2] = (uint8_t)(0x80 | (c & 0x3F));
        break;
    default:
        b[0] = (uint8_t)(0xF0 | c >> 18);
        b[1] = (uint8_t)(0x80 | (c >> 12 & 0x3F));
        b[2] = (uint8_t)(0x80 | (c >> 6 & 0x3F));
        b[3] = (uint8_t)(0x80 | (c & 0x3F));
        break;
    }
    return n;
}

int32_t tv_utf8_chars_in_string(const char *text)
{
    if (!text)
        return 0;
    int32_t count = 0;
    for (int32_t n; (n = tv_utf8_char_length(text)) > 0; text += n)
        count++;
    return count;
}

int32_t tv_utf8_chars_in_string_limited(const char *text, int32_t n)
{
    if (!text)
        return 0;
    int32_t bytes = 0;
    for (int32_t i = 0, len; i < n && (len = tv_utf8_char_length(text + bytes)) > 0; i++)
        bytes += len;
    return bytes;
}

int32_t tv_utf8_char_pos(const char *text, int32_t n)
{
    if (!text || n < 0)
        return -1;
    int32_t pos = 0;
    for (int32_t i = 0; i < n; i++) {
        int32_t len = tv_utf8_char_length(text + pos);
        if (len == 0)
            return -1;
        pos += len;
    }
    return pos;
}

/* ------------------------------------------------------------------- sine */

void sineTableInit(void)
{
    srand((unsigned)time(nullptr));
    for (int i = 0; i < 3600; i++) {
        float angle = (float)(i * M_PI / 1800.0);
        tv_engine->sine[i] = (int32_t)(sinf(angle) * 65536.0f);
    }
}

int32_t angleReduce(int32_t angle)
{
    int32_t r = angle % 3600; /* never overflows, even for INT32_MIN */
    return r < 0 ? r + 3600 : r;
}

int32_t tv_util_sin(int32_t a) { return tv_engine->sine[angleReduce(a)]; }

/* ------------------------------------------------------------ byte order */

static inline uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

static inline bool hostBigEndian(void)
{
    const uint16_t probe = 1;
    return *(const uint8_t *)&probe == 0;
}

uint32_t tv_util_htonl(uint32_t v) { return hostBigEndian() ? v : swap32(v); }

uint32_t tv_util_ntohl(uint32_t v) { return hostBigEndian() ? v : swap32(v); }

void tv_util_endian_convert(void *words, int32_t count)
{
    if (!words || count <= 0 || (tv_platform_get().flags & TV_PLATFORM_BIG_ENDIAN))
        return;
    uint8_t *p = (uint8_t *)words;
    for (int32_t i = 0; i < count; i++, p += 4) {
        uint32_t w;
        memcpy(&w, p, 4);
        w = swap32(w);
        memcpy(p, &w, 4);
    }
}

/* ---------------------------------------------------------------- strings */

char *tv_util_path_translate(const char *path)
{
    if (!path)
        return nullptr;
    char *copy = strdup(path);
    if (!copy)
        return nullptr;
#ifdef _WIN32
    for (char *c = copy; *c; c++)
        if (*c == '/')
            *c = '\\';
#endif
    return copy;
}

int32_t tv_util_string_to_int_array(const char *text, const char *delim, int32_t *out, int32_t max)
{
    if (!text || !out)
        return 0;
    int32_t i = 0;
    const char *p = text;
    while (i < max) {
        int v;
        if (sscanf(p, "%i", &v) == 1)
            out[i] = (int32_t)v;
        /* An empty (or missing) delimiter is never found: it could not move
         * the reading on, so the first value is the only one. */
        const char *d = delim && *delim ? strstr(p, delim) : nullptr;
        if (!d)
            break;
        i++;
        p = d + strlen(delim);
    }
    return i;
}

const char *tv_str_null(const char *text)
{
    if (!text || strcmp(text, "NULL") == 0)
        return nullptr;
    return text;
}

/* ----------------------------------------------------------------- random */

/* The generator's steps differ from the textbook Mersenne Twister on
 * purpose: seeding shifts left by 30, regeneration shifts y left by 1, and
 * the tempering's left shifts carry no masks. Streams must match exactly. */
struct RandomState {
    uint32_t mt[624];
    uint32_t index;
};
static_assert(sizeof(RandomState) == 2500, "RandomState is 2500 bytes");

RandomState *tv_util_random_new(uint32_t seed)
{
    RandomState *r = (RandomState *)malloc(sizeof(RandomState));
    if (!r)
        return nullptr;
    r->mt[0] = seed;
    for (uint32_t i = 1; i < 624; i++)
        r->mt[i] = (r->mt[i - 1] ^ (r->mt[i - 1] << 30)) * 1812433253u + i;
    r->index = 0;
    return r;
}

uint32_t tv_util_random_get(RandomState *r)
{
    if (!r)
        return 0;
    if (r->index == 0) {
        for (uint32_t i = 0; i < 624; i++) {
            uint32_t y = (r->mt[i] & 0x80000000u) + (r->mt[(i + 1) % 624] & 0x7fffffffu);
            r->mt[i] = (y << 1) ^ r->mt[(i + 397) % 624];
            if (y & 1)
                r->mt[i] ^= 0x9908b0dfu;
        }
    }
    uint32_t y = r->mt[r->index];
    r->index = (r->index + 1) % 624;
    y ^= y >> 11;
    y ^= y << 7;
    y ^= y << 15;
    y ^= y >> 18;
    return y;
}

int32_t tv_util_random_free(RandomState *r)
{
    free(r);
    return 0;
}

/* --------------------------------------------------------------- threads */

void *tv_util_mutex_create(void) { return tpw_mutex_new(); }
void tv_util_mutex_lock(void *m) { tpw_mutex_lock(m); }
void tv_util_mutex_unlock(void *m) { tpw_mutex_unlock(m); }
void *tv_util_thread_new(TPW_THREAD_FUNC fn, void *arg) { return tpw_thread_new(fn, arg); }
void tv_util_thread_exit(int32_t code) { tpw_thread_exit(code); }
void tv_util_thread_kill(void *thread) { tpw_thread_kill(thread); }
void tv_util_thread_kill_self(int32_t code) { tpw_thread_kill_self(code); }
void *tv_util_semaphore_new(int32_t initial) { return tpw_semaphore_new(initial); }
void tv_util_semaphore_wait(void *sem) { tpw_semaphore_wait(sem); }
void tv_util_semaphore_add(void *sem, int32_t n) { tpw_semaphore_add(sem, n); }
void tv_util_semahpore_delete(void *sem) { tpw_semaphore_delete(sem); }
