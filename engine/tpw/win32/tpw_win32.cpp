/*
 * tpw_win32.cpp - the platform layer on the Windows API (32-bit Windows).
 *
 * Needs: user32 (the window and its messages), gdi32 (pixel format, buffer
 * swaps), opengl32 (the WGL context), winmm (wave-out audio), kernel32
 * (clock, threads, mutexes, semaphores). Limits: one window; no joysticks,
 * no audio capture, no key names ("blah"), no window icon of its own.
 *
 * Events: the window procedure runs inside tpw_event_pump (PeekMessage,
 * TranslateMessage, DispatchMessage on the main thread) and turns messages
 * into TPW_EVENT records in the shared event ring (tpw_common.cpp). Windows
 * virtual keys are translated into the SDL 1.2 key numbering through
 * key_map. vk_state remembers which keys are down: a repeated key-down of a
 * held key queues nothing, and the same table is the keyboard state ToAscii
 * reads when key events carry characters.
 *
 * Audio: eight wave-out buffers circulate in a fixed order. Starting the
 * device fills and queues all eight; each time the system's wave-out thread
 * reports one finished, the completion callback refills the next buffer in
 * turn through the fill callback and queues it again. The fill callback
 * therefore runs on that system thread.
 *
 * Clock: the performance counter divided by (frequency / 1000).
 */
#include "tpw_common.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kWaveBuffers = 8;
constexpr LONG kSemaphoreMax = 8192;
const char kClassName[] = "TPW window";

struct Sound {
    HWAVEOUT device = nullptr;
    WAVEHDR headers[kWaveBuffers];
    char *buffers[kWaveBuffers] = {};
    int next = 0;               /* the header the next completion refills */
    void *user = nullptr;
    std::atomic<TPW_SOUND_CALLBACK> fill{nullptr};
};

struct Platform {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    bool class_registered = false;
    uint8_t vk_state[256];
    int32_t key_map[256];
    int32_t modifiers = 0;
    bool unicode = false;
    bool cursor_hide_request = false;
    bool cursor_hidden = false;
    TPW_VIDEOMODE **modes = nullptr;
    Sound sound;
};

Platform g;

static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "pixel format descriptor is 40 bytes");

/* The pixel format asked for: double-buffered RGBA for OpenGL in a window,
 * the given colour depth, 16 accumulation-alpha bits, no depth or stencil. */
PIXELFORMATDESCRIPTOR pixelFormat(int32_t bpp)
{
    PIXELFORMATDESCRIPTOR pfd;
    memset(&pfd, 0, sizeof pfd);
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = (BYTE)bpp;
    pfd.cAccumAlphaBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

void keyMapFill(int32_t *m)
{
    memset(m, 0, 256 * sizeof(int32_t));
    static const int32_t same[] = {8, 9, 12, 13, 27, 32};
    for (int32_t vk : same)
        m[vk] = vk;
    m[16] = 304; m[17] = 306; m[18] = 308; m[20] = 301;
    m[33] = 280; m[34] = 281; m[35] = 279; m[36] = 278;
    m[37] = 276; m[38] = 273; m[39] = 275; m[40] = 274;
    m[45] = 277; m[46] = 127;
    for (int32_t vk = 48; vk <= 57; vk++)
        m[vk] = vk;
    for (int32_t vk = 65; vk <= 90; vk++)
        m[vk] = vk + 32;
    m[91] = 310; m[92] = 309;
    for (int32_t vk = 96; vk <= 105; vk++)
        m[vk] = vk + 160;
    m[106] = 268; m[107] = 270; m[108] = 271; m[109] = 269; m[110] = 266; m[111] = 267;
    for (int32_t vk = 112; vk <= 123; vk++)
        m[vk] = vk + 170;
    m[144] = 300; m[145] = 302;
    m[160] = 304; m[161] = 303; m[162] = 306; m[163] = 305; m[164] = 308; m[165] = 307;
    m[186] = 59; m[191] = 47; m[192] = 96; m[219] = 91; m[220] = 92; m[221] = 93; m[222] = 39; m[226] = 60;
}

/* The modifier bit a virtual key sets while it is down (0: none). */
int32_t modifierBit(WPARAM vk)
{
    switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: return 0x01;
    case VK_RSHIFT: return 0x02;
    case VK_CONTROL: case VK_LCONTROL: return 0x04;
    case VK_RCONTROL: return 0x08;
    case VK_MENU: case VK_LMENU: return 0x10;
    case VK_RMENU: return 0x20;
    case VK_LWIN: return 0x40;
    case VK_RWIN: return 0x80;
    default: return 0;
    }
}

void queue(int32_t type, int32_t v1, int32_t v2, int32_t v3)
{
    TPW_EVENT ev = {type, v1, v2, v3};
    tpw_event_push(&ev);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_MOUSEMOVE: {
        DefWindowProcA(hwnd, msg, wp, lp);
        /* Signed: the pointer is outside the window while captured. */
        queue(TPW_EVENT_MOUSEMOVE, (int16_t)LOWORD(lp), (int16_t)HIWORD(lp), 0);
        return 0;
    }
    case WM_LBUTTONDOWN: queue(TPW_EVENT_MOUSEDOWN, 0, 0, 1); return 0;
    case WM_MBUTTONDOWN: queue(TPW_EVENT_MOUSEDOWN, 0, 0, 2); return 0;
    case WM_RBUTTONDOWN: queue(TPW_EVENT_MOUSEDOWN, 0, 0, 3); return 0;
    case WM_LBUTTONUP: queue(TPW_EVENT_MOUSEUP, 0, 0, 1); return 0;
    case WM_MBUTTONUP: queue(TPW_EVENT_MOUSEUP, 0, 0, 2); return 0;
    case WM_RBUTTONUP: queue(TPW_EVENT_MOUSEUP, 0, 0, 3); return 0;
    case WM_MOUSEWHEEL:
        DefWindowProcA(hwnd, msg, wp, lp);
        /* A step away from the user (positive delta) is reported as button 5. */
        queue(TPW_EVENT_MOUSEDOWN, 0, 0, (int16_t)HIWORD(wp) >= 0 ? 5 : 4);
        return 0;
    case WM_ACTIVATE:
        queue(TPW_EVENT_ACTIVE, HIWORD(wp) == 0 ? 1 : 0, 1, 0);
        return 0;
    case WM_CLOSE:
        /* The window stays; the engine decides when to quit. */
        queue(TPW_EVENT_QUIT, 0, 0, 0);
        return 0;
    case WM_KEYDOWN: {
        if (wp > 255 || !g.key_map[wp])
            break;
        if (g.vk_state[wp])
            return 0; /* auto-repeat of a held key */
        g.modifiers |= modifierBit(wp);
        g.vk_state[wp] = 0xFF;
        int32_t ch = 0;
        if (g.unicode) {
            WORD out[2] = {0, 0};
            if (ToAscii((UINT)wp, (UINT)(HIWORD(lp) & 0xFF), g.vk_state, out, 0) > 0)
                ch = (uint8_t)out[0];
        }
        queue(TPW_EVENT_KEYDOWN, g.key_map[wp], ch, 0);
        return 0;
    }
    case WM_KEYUP:
        if (wp > 255 || !g.key_map[wp])
            break;
        g.vk_state[wp] = 0;
        g.modifiers &= ~modifierBit(wp);
        queue(TPW_EVENT_KEYUP, g.key_map[wp], 0, 0);
        return 0;
    case WM_SYSCOMMAND:
        /* Neither the screen saver nor monitor power-saving starts while the game runs. */
        if ((wp & 0xFFF0) == SC_SCREENSAVE || (wp & 0xFFF0) == SC_MONITORPOWER)
            return 0;
        break;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            if (g.cursor_hide_request && !g.cursor_hidden) {
                ShowCursor(FALSE);
                g.cursor_hidden = true;
            }
        } else if (g.cursor_hidden) {
            ShowCursor(TRUE);
            g.cursor_hidden = false;
        }
        return 1;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

/* Releases what tpw_window_open created, in reverse order; safe to repeat. */
void windowShutdown()
{
    ChangeDisplaySettingsA(nullptr, 0);
    ShowCursor(TRUE);
    if (g.gl) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(g.gl);
        g.gl = nullptr;
    }
    if (g.dc) {
        ReleaseDC(g.window, g.dc);
        g.dc = nullptr;
    }
    if (g.window) {
        DestroyWindow(g.window);
        g.window = nullptr;
    }
    if (g.class_registered) {
        UnregisterClassA(kClassName, g.instance);
        g.class_registered = false;
    }
}

void glFailure(const char *message)
{
    windowShutdown();
    fputs(message, stderr);
    MessageBoxA(nullptr,
                "A problem occured while setting up an OpenGL context. Make sure your graphics accelerator "
                "drivers are installed properly.",
                nullptr, MB_OK | MB_ICONERROR);
}

void buildModeList()
{
    DEVMODEA dm;
    memset(&dm, 0, sizeof dm);
    dm.dmSize = sizeof dm;
    DWORD n = 0;
    while (EnumDisplaySettingsA(nullptr, n, &dm))
        n++;
    if (n == 0)
        return;
    /* One block: n + 1 pointers, then the n records. */
    void *block = calloc(1, (n + 1) * sizeof(TPW_VIDEOMODE *) + n * sizeof(TPW_VIDEOMODE));
    if (!block)
        return;
    TPW_VIDEOMODE **list = (TPW_VIDEOMODE **)block;
    TPW_VIDEOMODE *records = (TPW_VIDEOMODE *)(list + n + 1);
    DWORD k = 0;
    for (; k < n && EnumDisplaySettingsA(nullptr, k, &dm); k++) {
        records[k] = TPW_VIDEOMODE{0, 0, (uint16_t)dm.dmPelsWidth, (uint16_t)dm.dmPelsHeight};
        list[k] = &records[k];
    }
    list[k] = nullptr;
    g.modes = list;
}

void CALLBACK waveDone(HWAVEOUT device, UINT msg, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    if (msg != WOM_DONE)
        return;
    Sound &s = g.sound;
    WAVEHDR &h = s.headers[s.next];
    TPW_SOUND_CALLBACK cb = s.fill.load(std::memory_order_acquire);
    if (cb)
        cb(s.user, (int16_t *)h.lpData, (int32_t)h.dwBufferLength);
    else
        memset(h.lpData, 0, h.dwBufferLength);
    waveOutWrite(device, &h, sizeof h);
    s.next = (s.next + 1) % kWaveBuffers;
}

struct ThreadStart {
    TPW_THREAD_FUNC fn;
    void *arg;
};

DWORD WINAPI threadTrampoline(LPVOID p)
{
    ThreadStart start = *(ThreadStart *)p;
    free(p);
    return (DWORD)start.fn(start.arg);
}

LARGE_INTEGER g_frequency;

} // namespace

int32_t tpw_init(void)
{
    /* The C runtime buffers a standard error redirected to a file; messages
     * are meant to appear when they happen. */
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (!tpwEventQueueInit())
        return 0;
    g.instance = GetModuleHandleA(nullptr);
    memset(g.vk_state, 0, sizeof g.vk_state);
    g.modifiers = 0;
    g.unicode = false;
    g.cursor_hide_request = g.cursor_hidden = false;
    QueryPerformanceFrequency(&g_frequency);
    buildModeList();
    keyMapFill(g.key_map);
    return 1;
}

void tpw_quit(void) { windowShutdown(); }

void tpw_event_pump(void)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int32_t tpw_key_modifiers(void) { return g.modifiers; }

const char *tpw_key_name(int32_t) { return "blah"; }

void tpw_unicode_enable(int32_t flag) { g.unicode = flag != 0; }

void tpw_input_grab(int32_t mode)
{
    if (mode == 0)
        SetCapture(g.window);
    else if (mode == 1)
        ReleaseCapture();
}

void tpw_cursor_show(int32_t flag) { g.cursor_hide_request = !flag; }

int32_t tpw_joystick_count(void) { return 0; }

const char *tpw_joystick_name(int32_t) { return "Blah"; }

void *tpw_joystick_open(int32_t) { return nullptr; }

void tpw_joystick_events(int32_t) {}

int32_t tpw_window_open(const char *caption, int32_t width, int32_t height, int32_t fullscreen, int32_t bpp)
{
    PIXELFORMATDESCRIPTOR pfd = pixelFormat(bpp);
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = g.instance;
    wc.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassA(&wc)) {
        fputs("Failed to register a window class\n", stderr);
        return 0;
    }
    g.class_registered = true;

    if (fullscreen) {
        DEVMODEA dm;
        memset(&dm, 0, sizeof dm);
        dm.dmSize = sizeof dm;
        dm.dmPelsWidth = (DWORD)width;
        dm.dmPelsHeight = (DWORD)height;
        dm.dmBitsPerPel = (DWORD)bpp;
        dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        if (ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
            fputs("WARNING: Unable to enter fullscreen, will run in a window..\n", stderr);
            fullscreen = 0;
        }
    }
    DWORD style, exstyle;
    if (fullscreen) {
        style = WS_POPUP;
        exstyle = WS_EX_APPWINDOW;
    } else {
        style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        exstyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    }
    style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

    RECT r = {0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exstyle);
    g.window = CreateWindowExA(exstyle, kClassName, caption, style, 0, 0, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, g.instance, nullptr);
    if (!g.window) {
        windowShutdown();
        fputs("Unable to create a window\n", stderr);
        return 0;
    }

    if (!(g.dc = GetDC(g.window))) {
        glFailure("Unable to get a OpenGL device context\n");
        return 0;
    }
    int format = ChoosePixelFormat(g.dc, &pfd);
    if (!format) {
        glFailure("The requested pixel format is not available\n");
        return 0;
    }
    if (!SetPixelFormat(g.dc, format, &pfd)) {
        glFailure("Unable to set the requested pixel format\n");
        return 0;
    }
    if (!(g.gl = wglCreateContext(g.dc))) {
        glFailure("Unable to create an OpenGL context\n");
        return 0;
    }
    if (!wglMakeCurrent(g.dc, g.gl)) {
        glFailure("Unable to activate the OpenGL context\n");
        return 0;
    }

    if (!fullscreen) {
        int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
        SetWindowPos(g.window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    ShowWindow(g.window, SW_SHOW);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    SetForegroundWindow(g.window);
    SetFocus(g.window);
    return 1;
}

void tpw_swap_buffers(void) { SwapBuffers(g.dc); }

int32_t tpw_icon_set(const uint8_t *, int32_t, int32_t) { return 1; }

TPW_VIDEOMODE **tpw_videomodes(void) { return g.modes; }

/* Milliseconds from the performance counter: the count divided by the
 * counts per millisecond (frequency / 1000, never 0), both unsigned 64-bit and
 * truncating. The counter runs from the machine's start, not the game's; only
 * differences matter to the engine, and the low 32 bits wrap every 49.7 days. */
uint32_t tpw_ticks(void)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t per_ms = (uint64_t)g_frequency.QuadPart / 1000;
    if (per_ms == 0)
        per_ms = 1;
    return (uint32_t)((uint64_t)now.QuadPart / per_ms);
}

void tpw_delay(uint32_t ms) { Sleep(ms); }

int32_t tpw_sound_open(const TPW_SOUND_SPEC *request)
{
    Sound &s = g.sound;
    s.user = request->user_data;
    s.fill.store(request->callback, std::memory_order_release);
    WORD bytes_per_sample = request->format == 1 ? 1 : 2;
    WAVEFORMATEX wf;
    memset(&wf, 0, sizeof wf);
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = (WORD)request->channels;
    wf.nSamplesPerSec = (DWORD)request->frequency;
    wf.wBitsPerSample = (WORD)(bytes_per_sample * 8);
    wf.nBlockAlign = (WORD)(request->channels * bytes_per_sample);
    wf.nAvgBytesPerSec = wf.nSamplesPerSec * wf.nBlockAlign;

    /* Each buffer holds `samples` samples, not frames: 512 stereo frames for
     * the engine's 1024-sample request. */
    DWORD length = (DWORD)request->samples * bytes_per_sample;
    for (int i = 0; i < kWaveBuffers; i++) {
        if (!s.buffers[i] && !(s.buffers[i] = (char *)calloc(1, length)))
            return -1;
    }
    if (waveOutOpen(&s.device, WAVE_MAPPER, &wf, (DWORD_PTR)waveDone, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        s.device = nullptr;
        return -1;
    }
    for (int i = 0; i < kWaveBuffers; i++) {
        WAVEHDR &h = s.headers[i];
        memset(&h, 0, sizeof h);
        h.lpData = s.buffers[i];
        h.dwBufferLength = length;
        waveOutPrepareHeader(s.device, &h, sizeof h);
    }
    s.next = 0;
    waveOutPause(s.device);
    return 0;
}

void tpw_sound_callback_set(TPW_SOUND_CALLBACK cb) { g.sound.fill.store(cb, std::memory_order_release); }

void tpw_sound_pause(int32_t mode)
{
    Sound &s = g.sound;
    if (!s.device)
        return;
    if (mode == 0) {
        waveOutRestart(s.device);
        TPW_SOUND_CALLBACK cb = s.fill.load(std::memory_order_acquire);
        for (int i = 0; i < kWaveBuffers; i++) {
            WAVEHDR &h = s.headers[i];
            if (cb)
                cb(s.user, (int16_t *)h.lpData, (int32_t)h.dwBufferLength);
            waveOutWrite(s.device, &h, sizeof h);
        }
    } else if (mode == 1) {
        waveOutPause(s.device);
    }
}

/* Audio capture is a Linux-only service. */
int32_t tpw_capture_open(TPW_CAPTURE_CALLBACK, void *) { return 0; }

/* ------------------------------------------------ threads and locking */

void *tpw_mutex_new(void) { return CreateMutexA(nullptr, FALSE, nullptr); }

void tpw_mutex_lock(void *m)
{
    if (m)
        WaitForSingleObject((HANDLE)m, INFINITE);
}

void tpw_mutex_unlock(void *m)
{
    if (m)
        ReleaseMutex((HANDLE)m);
}

void *tpw_thread_new(TPW_THREAD_FUNC fn, void *arg)
{
    ThreadStart *start = (ThreadStart *)malloc(sizeof(ThreadStart));
    if (!start)
        return nullptr;
    *start = ThreadStart{fn, arg};
    HANDLE h = CreateThread(nullptr, 0, threadTrampoline, start, 0, nullptr);
    if (!h)
        free(start);
    return h;
}

void tpw_thread_exit(int32_t code) { ExitThread((DWORD)code); }

void tpw_thread_kill(void *thread)
{
    if (thread)
        TerminateThread((HANDLE)thread, (DWORD)-127);
}

void tpw_thread_kill_self(int32_t code) { ExitProcess((UINT)code); }

void *tpw_semaphore_new(int32_t initial)
{
    return CreateSemaphoreA(nullptr, initial < 0 ? 0 : initial, kSemaphoreMax, nullptr);
}

void tpw_semaphore_wait(void *sem)
{
    if (sem)
        WaitForSingleObject((HANDLE)sem, INFINITE);
}

void tpw_semaphore_add(void *sem, int32_t n)
{
    if (sem && n > 0)
        ReleaseSemaphore((HANDLE)sem, n, nullptr);
}

void tpw_semaphore_delete(void *sem)
{
    if (sem)
        CloseHandle((HANDLE)sem);
}
