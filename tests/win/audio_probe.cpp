/*
 * audio_probe.cpp - the Win32 wave-out ring on its own, for audio.sh (which
 * gives it a wave-out device that plays into nothing). Its fill callback
 * notes which buffer it is handed, on which thread, and whether the buffer
 * really is as long as it is said to be (the C runtime's block size), and
 * only then writes the whole buffer. It checks:
 *  - the buffers are filled in one fixed order of eight, round and round,
 *    across pauses and restarts (a restart queues only what is not queued,
 *    in that order);
 *  - every fill runs on one thread that is neither the caller of the sound
 *    operations nor the system's completion callback;
 *  - a second open with four times the samples gets buffers of the new size.
 * Prints "audio: ok", or "audio: FAIL: ..." lines and ends with status 1;
 * "audio: no device" (status 2) when the device cannot be opened.
 */
#include "tpw.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Fill {
    const void *buffer;
    DWORD thread;
    int32_t bytes;
    size_t block;
};

std::mutex g_lock;
std::vector<Fill> g_fills;
std::atomic<int> g_count{0};
int g_failures = 0;

void fail(const char *what)
{
    printf("audio: FAIL: %s\n", what);
    g_failures++;
}

void onFill(void *, int16_t *buffer, int32_t bytes)
{
    const size_t block = _msize(buffer);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_fills.push_back(Fill{buffer, GetCurrentThreadId(), bytes, block});
    }
    if (block >= (size_t)bytes)
        memset(buffer, 0, (size_t)bytes);
    g_count.fetch_add(1);
}

/* Waits (10 s at most) until n fills in all have been made. */
bool waitFills(int n)
{
    for (int i = 0; i < 1000 && g_count.load() < n; i++)
        Sleep(10);
    return g_count.load() >= n;
}

std::vector<Fill> fills()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_fills;
}

/* The fills from index `from` on go round one fixed order of eight
 * distinct buffers, each of at least `bytes` bytes. */
void checkRing(size_t from, int32_t bytes, const char *when)
{
    const std::vector<Fill> f = fills();
    char what[160];
    if (f.size() < from + 16) {
        snprintf(what, sizeof what, "%s: only %u fills", when, (unsigned)(f.size() - from));
        fail(what);
        return;
    }
    for (size_t i = from; i < f.size(); i++) {
        if (f[i].bytes != bytes || f[i].block < (size_t)f[i].bytes) {
            snprintf(what, sizeof what, "%s: fill %u is said to hold %d bytes (asked for %d) in a block of %u",
                     when, (unsigned)(i - from), (int)f[i].bytes, (int)bytes, (unsigned)f[i].block);
            fail(what);
            return;
        }
    }
    for (size_t i = from; i < from + 8; i++)
        for (size_t j = i + 1; j < from + 8; j++)
            if (f[i].buffer == f[j].buffer) {
                snprintf(what, sizeof what, "%s: fills %u and %u share a buffer within one round", when,
                         (unsigned)(i - from), (unsigned)(j - from));
                fail(what);
                return;
            }
    for (size_t i = from + 8; i < f.size(); i++)
        if (f[i].buffer != f[i - 8].buffer) {
            snprintf(what, sizeof what, "%s: fill %u is not the buffer of eight fills before", when,
                     (unsigned)(i - from));
            fail(what);
            return;
        }
}

} // namespace

int main()
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);
    if (!tpw_init())
        return 1;
    const DWORD self = GetCurrentThreadId();
    TPW_SOUND_SPEC request = {22050, 0, 2, 256, onFill, nullptr};
    if (tpw_sound_open(&request) < 0) {
        printf("audio: no device\n");
        return 2;
    }
    Sleep(100);
    if (g_count.load() != 0)
        fail("fills before the device was started");
    /* Started, paused and started again a few times: the ring keeps its order. */
    tpw_sound_pause(0);
    if (!waitFills(24))
        fail("the device does not ask for buffers");
    for (int round = 0; round < 4; round++) {
        tpw_sound_pause(1);
        Sleep(150);
        const int n = g_count.load();
        tpw_sound_pause(0);
        if (!waitFills(n + 12))
            fail("no fills after a restart");
    }
    tpw_sound_pause(2); /* nothing */
    checkRing(0, 512, "first open");

    /* One thread fills, and it is not this one. */
    {
        const std::vector<Fill> f = fills();
        for (const Fill &x : f)
            if (x.thread == self) {
                fail("a buffer was filled on the thread that started the device");
                break;
            }
        for (const Fill &x : f)
            if (x.thread != f[0].thread) {
                fail("buffers were filled on more than one thread");
                break;
            }
    }

    /* Opened again with four times the samples: buffers of the new size. */
    tpw_sound_pause(1);
    const size_t before = fills().size();
    request.samples = 1024;
    if (tpw_sound_open(&request) < 0) {
        fail("the second open failed");
    } else {
        const int n = g_count.load();
        tpw_sound_pause(0);
        if (!waitFills(n + 24))
            fail("no fills after the second open");
        tpw_sound_pause(1);
        Sleep(100);
        checkRing(before, 2048, "second open");
    }
    if (g_failures)
        return 1;
    printf("audio: ok (%d fills)\n", g_count.load());
    return 0;
}
