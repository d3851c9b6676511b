/*
 * tpw_win32.cpp - the platform layer on the Windows API (32-bit Windows).
 *
 * Needs: user32 (the window and its messages), gdi32 (pixel format, buffer
 * swaps), opengl32 (the WGL context), winmm (wave-out audio), kernel32
 * (clock, threads, mutexes, semaphores). Limits: one window; no joysticks,
 * no audio capture, no key names ("blah").
 *
 * Icon: tpw_icon_set makes two icons from the picture it is given, the
 * large one at the picture's size and the small one (title bar, task bar)
 * averaged down to the system's small-icon size; the window class carries
 * both and the window is given both again with WM_SETICON. Without a
 * picture the window has the system's default application icon.
 *
 * Events: the window procedure runs inside tpw_event_pump (PeekMessage,
 * TranslateMessage, DispatchMessage on the main thread) and turns messages
 * into TPW_EVENT records in the shared event ring (tpw_common.cpp). Windows
 * virtual keys are translated into the SDL 1.2 key numbering through
 * key_map, which covers every key of a common keyboard that SDL numbers:
 * letters, digits, the punctuation (OEM) keys, the keypad, F1-F15, the
 * editing and arrow keys, the locks and the modifiers. Windows gives one
 * virtual key for both shifts, both controls and both alts; the scan code
 * (shift) or the extended-key bit (control, alt, the keypad's Enter) tells
 * left from right, as SDL does. Alt and its combinations arrive as system
 * keys; they are translated the same way and then left to the system
 * (Alt+F4 still closes), except Alt and F10 alone, which would put the
 * window into menu mode. key_down remembers which engine keys are down: a
 * repeated key-down of a held key queues nothing. vk_state is the keyboard
 * state ToAscii reads when key events carry characters. When the window
 * loses the keyboard focus (Alt+Tab, a click on another window) the key-ups
 * and button-ups go to whichever window has it then, so the backend queues a
 * release for every key and mouse button it holds down at that moment and
 * clears the modifiers: nothing stays held, and the next press of a key is
 * a press again, not a repeat.
 *
 * Audio: eight wave-out buffers circulate in a fixed order. The device
 * signals an event each time it finishes one; a thread of the backend's own
 * waits for it and refills the finished buffers in ring order through the
 * fill callback, queueing each again. (The system forbids wave-out calls
 * from its completion callback; a thread of our own may make them.) Which
 * buffers are queued is tracked, so starting the device again after a pause
 * queues only those that are not, and a second open frees the buffers and
 * the device of the first before sizing new ones. The fill callback runs on
 * the refill thread.
 *
 * Clock: the performance counter divided by (frequency / 1000).
 */
#include "tpw_common.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWaveBuffers = 8;
constexpr LONG kSemaphoreMax = 8192;
const char kClassName[] = "TPW window";
constexpr int kEngineKeys = 512; /* engine key codes are below this (SDL's last is 322) */

/* The wave-out ring. The refill thread and tpw_sound_pause share the ring
 * state under the critical section; the device writes only the headers'
 * flags. */
struct Sound {
    HWAVEOUT device = nullptr;
    WAVEHDR headers[kWaveBuffers];
    char *buffers[kWaveBuffers] = {};
    bool queued[kWaveBuffers] = {}; /* handed to the device, not yet seen done */
    int next = 0;                   /* the buffer the next refill takes */
    bool playing = false;           /* between tpw_sound_pause(0) and (1) */
    bool stop = false;              /* the refill thread is to end */
    HANDLE done = nullptr;          /* auto-reset: the device finished a buffer, or there is work */
    HANDLE thread = nullptr;
    CRITICAL_SECTION lock;
    bool lock_ready = false;
    void *user = nullptr;
    std::atomic<TPW_SOUND_CALLBACK> fill{nullptr};
};

struct Platform {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC gl = nullptr;
    bool class_registered = false;
    HICON icon_big = nullptr, icon_small = nullptr; /* from tpw_icon_set; kept for the process */
    uint8_t vk_state[256];        /* 0xFF while a virtual key is down: ToAscii's keyboard state */
    int32_t key_map[256];         /* virtual key -> engine key code, 0 untranslated */
    bool key_down[kEngineKeys];   /* engine key codes held down */
    int32_t modifiers = 0;
    bool unicode = false;
    bool cursor_hide_request = false;
    bool cursor_hidden = false;
    TPW_VIDEOMODE **modes = nullptr;
    bool fullscreen = false;    /* the display was switched for the window */
    uint8_t buttons = 0;        /* mouse buttons down: bit 0 left, 1 middle, 2 right */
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
    static const int32_t same[] = {8, 9, 12, 13, 19, 27, 32};
    for (int32_t vk : same)
        m[vk] = vk;
    m[3] = 318;                                            /* break (control + pause) */
    m[16] = 304; m[17] = 306; m[18] = 308; m[20] = 301;
    m[33] = 280; m[34] = 281; m[35] = 279; m[36] = 278;
    m[37] = 276; m[38] = 273; m[39] = 275; m[40] = 274;
    m[44] = 316; m[45] = 277; m[46] = 127;                 /* print screen, insert, delete */
    for (int32_t vk = 48; vk <= 57; vk++)
        m[vk] = vk;
    for (int32_t vk = 65; vk <= 90; vk++)
        m[vk] = vk + 32;
    m[91] = 311; m[92] = 312; m[93] = 319;                 /* the Windows keys, the menu key */
    for (int32_t vk = 96; vk <= 105; vk++)
        m[vk] = vk + 160;
    m[106] = 268; m[107] = 270; m[108] = 271; m[109] = 269; m[110] = 266; m[111] = 267;
    for (int32_t vk = 112; vk <= 126; vk++)                /* F1-F15 */
        m[vk] = vk + 170;
    m[144] = 300; m[145] = 302;
    m[160] = 304; m[161] = 303; m[162] = 306; m[163] = 305; m[164] = 308; m[165] = 307;
    /* The punctuation keys by their US places: ; = , - . / ` [ \ ] ' and
     * the extra key beside left shift on European keyboards. */
    m[186] = 59; m[187] = 61; m[188] = 44; m[189] = 45; m[190] = 46; m[191] = 47; m[192] = 96;
    m[219] = 91; m[220] = 92; m[221] = 93; m[222] = 39; m[226] = 60;
}

/* The engine key code of a key message: key_map, with left and right told
 * apart where Windows gives one virtual key for both (0: untranslated). */
int32_t engineKey(WPARAM vk, LPARAM lp)
{
    if (vk > 255)
        return 0;
    const bool extended = (lp & (1 << 24)) != 0;
    switch (vk) {
    case VK_SHIFT: return ((lp >> 16) & 0xFF) == 0x36 ? 303 : 304; /* 0x36: the right shift's scan code */
    case VK_CONTROL: return extended ? 305 : 306;
    case VK_MENU: return extended ? 307 : 308;
    case VK_RETURN: return extended ? 271 : 13;                  /* the keypad's Enter */
    default: return g.key_map[vk];
    }
}

/* The modifier bit an engine key sets while it is down (0: none). */
int32_t modifierBit(int32_t key)
{
    switch (key) {
    case 304: return 0x01;
    case 303: return 0x02;
    case 306: return 0x04;
    case 305: return 0x08;
    case 308: return 0x10;
    case 307: return 0x20;
    case 311: return 0x40;
    case 312: return 0x80;
    default: return 0;
    }
}

void queue(int32_t type, int32_t v1, int32_t v2, int32_t v3)
{
    TPW_EVENT ev = {type, v1, v2, v3};
    tpw_event_push(&ev);
}

/* Mouse button n (1 left, 2 middle, 3 right) went down or up. */
void button(int32_t n, bool down)
{
    const uint8_t bit = (uint8_t)(1u << (n - 1));
    g.buttons = down ? (uint8_t)(g.buttons | bit) : (uint8_t)(g.buttons & ~bit);
    queue(down ? TPW_EVENT_MOUSEDOWN : TPW_EVENT_MOUSEUP, 0, 0, n);
}

/* The keyboard focus went elsewhere: releases every key and mouse button
 * held down (their ups would reach the other window), once per engine key
 * code, and clears the modifiers. */
void releaseAll()
{
    memset(g.vk_state, 0, sizeof g.vk_state);
    for (int32_t key = 0; key < kEngineKeys; key++) {
        if (g.key_down[key]) {
            g.key_down[key] = false;
            queue(TPW_EVENT_KEYUP, key, 0, 0);
        }
    }
    g.modifiers = 0;
    for (int32_t n = 1; n <= 3; n++)
        if (g.buttons & (1u << (n - 1)))
            button(n, false);
}

/* A key message: queues the engine's key-down or key-up record (none for
 * an auto-repeat of a held key). False when the key is not translated. */
bool keyMessage(WPARAM vk, LPARAM lp, bool down)
{
    const int32_t key = engineKey(vk, lp);
    if (key <= 0 || key >= kEngineKeys)
        return false;
    if (!down) {
        g.key_down[key] = false;
        g.vk_state[vk] = 0;
        g.modifiers &= ~modifierBit(key);
        queue(TPW_EVENT_KEYUP, key, 0, 0);
        return true;
    }
    g.vk_state[vk] = 0xFF;
    if (g.key_down[key])
        return true; /* auto-repeat of a held key */
    g.key_down[key] = true;
    g.modifiers |= modifierBit(key);
    int32_t ch = 0;
    if (g.unicode && vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        ch = '0' + (int32_t)(vk - VK_NUMPAD0); /* these come only while Num Lock is on */
    } else if (g.unicode) {
        /* The held keys from vk_state; the lock keys' toggles (bit 0) from the system. */
        BYTE state[256];
        memcpy(state, g.vk_state, sizeof state);
        state[VK_CAPITAL] = (BYTE)(GetKeyState(VK_CAPITAL) & 1);
        state[VK_NUMLOCK] = (BYTE)(GetKeyState(VK_NUMLOCK) & 1);
        WORD out[2] = {0, 0};
        if (ToAscii((UINT)vk, (UINT)(HIWORD(lp) & 0xFF), state, out, 0) > 0)
            ch = (uint8_t)out[0];
    }
    queue(TPW_EVENT_KEYDOWN, key, ch, 0);
    return true;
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
    case WM_LBUTTONDOWN: button(1, true); return 0;
    case WM_MBUTTONDOWN: button(2, true); return 0;
    case WM_RBUTTONDOWN: button(3, true); return 0;
    case WM_LBUTTONUP: button(1, false); return 0;
    case WM_MBUTTONUP: button(2, false); return 0;
    case WM_RBUTTONUP: button(3, false); return 0;
    case WM_MOUSEWHEEL:
        DefWindowProcA(hwnd, msg, wp, lp);
        /* A step away from the user (positive delta) is reported as button 5. */
        queue(TPW_EVENT_MOUSEDOWN, 0, 0, (int16_t)HIWORD(wp) >= 0 ? 5 : 4);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE)
            releaseAll();
        queue(TPW_EVENT_ACTIVE, HIWORD(wp) == 0 ? 1 : 0, 1, 0);
        return 0;
    case WM_KILLFOCUS:
        releaseAll();
        break;
    case WM_CLOSE:
        /* The window stays; the engine decides when to quit. */
        queue(TPW_EVENT_QUIT, 0, 0, 0);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (!keyMessage(wp, lp, msg == WM_KEYDOWN))
            break;
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        /* Alt, and keys pressed with it. The system still sees them
         * (Alt+F4 closes), except Alt and F10 on their own: they would
         * open the window's menu and swallow the next key. */
        keyMessage(wp, lp, msg == WM_SYSKEYDOWN);
        if (wp == VK_MENU || wp == VK_F10)
            return 0;
        break;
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
    g.fullscreen = false;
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

/* Refills, in ring order from the next one, every buffer the device is
 * done with or never had, and queues it again; stops at the first buffer
 * still playing. Holds the ring's lock. */
void refill(Sound &s)
{
    for (int k = 0; k < kWaveBuffers && s.playing; k++) {
        WAVEHDR &h = s.headers[s.next];
        const DWORD flags = *(volatile DWORD *)&h.dwFlags;
        if (s.queued[s.next] && !(flags & WHDR_DONE))
            break;
        TPW_SOUND_CALLBACK cb = s.fill.load(std::memory_order_acquire);
        if (cb)
            cb(s.user, (int16_t *)h.lpData, (int32_t)h.dwBufferLength);
        else
            memset(h.lpData, 0, h.dwBufferLength);
        s.queued[s.next] = waveOutWrite(s.device, &h, sizeof h) == MMSYSERR_NOERROR;
        s.next = (s.next + 1) % kWaveBuffers;
    }
}

/* The refill thread: wakes on every signal of the device (or of
 * tpw_sound_pause) and refills what is done. */
DWORD WINAPI refillThread(LPVOID)
{
    Sound &s = g.sound;
    for (;;) {
        WaitForSingleObject(s.done, INFINITE);
        EnterCriticalSection(&s.lock);
        if (s.stop) {
            LeaveCriticalSection(&s.lock);
            return 0;
        }
        refill(s);
        LeaveCriticalSection(&s.lock);
    }
}

/* Ends what a tpw_sound_open set up: the refill thread, the device (every
 * buffer back from it), the headers and the buffers. */
void soundClose(Sound &s)
{
    if (s.thread) {
        EnterCriticalSection(&s.lock);
        s.stop = true;
        LeaveCriticalSection(&s.lock);
        SetEvent(s.done);
        WaitForSingleObject(s.thread, INFINITE);
        CloseHandle(s.thread);
        s.thread = nullptr;
        s.stop = false;
    }
    if (s.device) {
        waveOutReset(s.device);
        for (WAVEHDR &h : s.headers)
            if (h.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(s.device, &h, sizeof h);
        waveOutClose(s.device);
        s.device = nullptr;
    }
    for (int i = 0; i < kWaveBuffers; i++) {
        free(s.buffers[i]);
        s.buffers[i] = nullptr;
        s.queued[i] = false;
    }
    s.next = 0;
    s.playing = false;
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
    memset(g.key_down, 0, sizeof g.key_down);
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
    WNDCLASSEXA wc;
    memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = g.instance;
    wc.hIcon = g.icon_big ? g.icon_big : LoadIcon(nullptr, IDI_APPLICATION);
    wc.hIconSm = g.icon_small; /* null: the system makes one from hIcon */
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc)) {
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
    g.fullscreen = fullscreen != 0;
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
    if (g.icon_big) {
        SendMessageA(g.window, WM_SETICON, ICON_BIG, (LPARAM)g.icon_big);
        SendMessageA(g.window, WM_SETICON, ICON_SMALL, (LPARAM)g.icon_small);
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

/* Every failing step of tpw_window_open prints its own reason. */
const char *tpw_window_error(void) { return nullptr; }

int32_t tpw_window_fullscreen(void) { return g.window && g.fullscreen ? 1 : 0; }

void tpw_swap_buffers(void) { SwapBuffers(g.dc); }

/* An icon of w x h pixels from RGBA pixels (row by row); null on failure.
 * The colour bitmap carries the alpha; the mask is empty. */
static HICON iconFromRgba(const uint8_t *rgba, int32_t w, int32_t h)
{
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; /* top-down rows */
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr);
    HICON icon = nullptr;
    if (colour && mask && bits) {
        uint8_t *out = (uint8_t *)bits;
        for (int32_t i = 0; i < w * h; i++) { /* BGRA */
            out[4 * i + 0] = rgba[4 * i + 2];
            out[4 * i + 1] = rgba[4 * i + 1];
            out[4 * i + 2] = rgba[4 * i + 0];
            out[4 * i + 3] = rgba[4 * i + 3];
        }
        GdiFlush();
        ICONINFO ii;
        memset(&ii, 0, sizeof ii);
        ii.fIcon = TRUE;
        ii.hbmMask = mask;
        ii.hbmColor = colour;
        icon = CreateIconIndirect(&ii);
    }
    if (colour)
        DeleteObject(colour);
    if (mask)
        DeleteObject(mask);
    return icon;
}

/* The picture averaged down to n x n pixels (each output pixel the mean of
 * the source pixels it covers, colours weighted by their alpha). */
static std::vector<uint8_t> shrink(const uint8_t *rgba, int32_t w, int32_t h, int32_t n)
{
    std::vector<uint8_t> out((size_t)n * n * 4, 0);
    for (int32_t y = 0; y < n; y++) {
        for (int32_t x = 0; x < n; x++) {
            const int32_t x0 = x * w / n, x1 = std::max(x0 + 1, (x + 1) * w / n);
            const int32_t y0 = y * h / n, y1 = std::max(y0 + 1, (y + 1) * h / n);
            uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
            for (int32_t sy = y0; sy < y1; sy++) {
                for (int32_t sx = x0; sx < x1; sx++) {
                    const uint8_t *p = rgba + 4 * ((size_t)sy * w + sx);
                    for (int c = 0; c < 3; c++)
                        sum[c] += (uint32_t)p[c] * p[3];
                    sum[3] += p[3];
                    count++;
                }
            }
            uint8_t *q = &out[4 * ((size_t)y * n + x)];
            for (int c = 0; c < 3; c++)
                q[c] = sum[3] ? (uint8_t)(sum[c] / sum[3]) : 0;
            q[3] = (uint8_t)(sum[3] / count);
        }
    }
    return out;
}

int32_t tpw_icon_set(const uint8_t *rgba, int32_t width, int32_t height)
{
    if (!rgba || width <= 0 || height <= 0 || width > 1024 || height > 1024)
        return 1;
    HICON big = iconFromRgba(rgba, width, height);
    const int32_t n = std::max(1, GetSystemMetrics(SM_CXSMICON));
    HICON small = nullptr;
    if (width == n && height == n) {
        small = iconFromRgba(rgba, width, height);
    } else {
        std::vector<uint8_t> s = shrink(rgba, width, height, n);
        small = iconFromRgba(s.data(), n, n);
    }
    if (!big || !small) {
        if (big)
            DestroyIcon(big);
        if (small)
            DestroyIcon(small);
        return 1;
    }
    if (g.window) {
        SendMessageA(g.window, WM_SETICON, ICON_BIG, (LPARAM)big);
        SendMessageA(g.window, WM_SETICON, ICON_SMALL, (LPARAM)small);
    }
    if (g.icon_big)
        DestroyIcon(g.icon_big);
    if (g.icon_small)
        DestroyIcon(g.icon_small);
    g.icon_big = big;
    g.icon_small = small;
    return 1;
}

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
    if (!s.lock_ready) {
        InitializeCriticalSection(&s.lock);
        s.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        s.lock_ready = true;
    }
    /* A device opened before goes, with its buffers: they were sized for
     * its request, not this one. */
    soundClose(s);
    if (!s.done)
        return -1;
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
        if (!(s.buffers[i] = (char *)calloc(1, length))) {
            soundClose(s);
            return -1;
        }
    }
    ResetEvent(s.done);
    if (waveOutOpen(&s.device, WAVE_MAPPER, &wf, (DWORD_PTR)s.done, 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        s.device = nullptr;
        soundClose(s);
        return -1;
    }
    for (int i = 0; i < kWaveBuffers; i++) {
        WAVEHDR &h = s.headers[i];
        memset(&h, 0, sizeof h);
        h.lpData = s.buffers[i];
        h.dwBufferLength = length;
        waveOutPrepareHeader(s.device, &h, sizeof h);
    }
    waveOutPause(s.device);
    if (!(s.thread = CreateThread(nullptr, 0, refillThread, nullptr, 0, nullptr))) {
        soundClose(s);
        return -1;
    }
    return 0;
}

void tpw_sound_callback_set(TPW_SOUND_CALLBACK cb) { g.sound.fill.store(cb, std::memory_order_release); }

/* 0 restarts the device; the refill thread then fills and queues, in ring
 * order, every buffer that is not queued (all eight the first time). 1
 * pauses it; buffers it finishes meanwhile are refilled on the next start. */
void tpw_sound_pause(int32_t mode)
{
    Sound &s = g.sound;
    if (!s.device || (mode != 0 && mode != 1))
        return;
    EnterCriticalSection(&s.lock);
    s.playing = mode == 0;
    LeaveCriticalSection(&s.lock);
    if (mode == 0) {
        waveOutRestart(s.device);
        SetEvent(s.done);
    } else {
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
