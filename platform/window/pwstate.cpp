// Geometry, focus, capture, cursor, key state, timers and the test control of the window stand-in.
#include "platform/window/pwinternal.h"
#include "platform/window/pwtest.h"

#include <cstring>
#include <ctime>
#include <poll.h>
#include <thread>

// Carries out window calls against the shared state: take the lock, turn the handle into a record
// with PwFind, give up if it is stale, then read or change the record. Calls that cause messages
// collect them in an outbox inside an inner block and pass it to PwFlush after the block has
// released the lock. That order matters because a window procedure may call back into these
// functions, and the mutex cannot be locked twice by one thread. With a display active, some calls
// also ask or tell the X11 back end. The test functions at the end feed the same inject functions
// with made-up input.
bool PwGetClientRect(PwWindow window, PwRect *rect) {
    if (!rect) return false;
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    *rect = {0, 0, w->width, w->height};
    return true;
}

// The outer rectangle is the client area itself, as windows have no frame here. A 640 by 480
// window at (100, 50) gives 100, 50, 740, 530.
bool PwGetWindowRect(PwWindow window, PwRect *rect) {
    if (!rect) return false;
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    *rect = {w->x, w->y, w->x + w->width, w->y + w->height};
    return true;
}

bool PwClientToScreen(PwWindow window, PwPoint *point) {
    if (!point) return false;
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    point->x += w->x;
    point->y += w->y;
    return true;
}

bool PwScreenToClient(PwWindow window, PwPoint *point) {
    if (!point) return false;
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    point->x -= w->x;
    point->y -= w->y;
    return true;
}

bool PwAdjustWindowRect(PwRect *rect, u32 style) {
    // With no frame to add, the rectangle is already right and stays unchanged.
    return rect != nullptr;
}

bool PwMoveWindow(PwWindow window, i32 x, i32 y, i32 width, i32 height) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        if (!w) return false;
        // The configure step comes before PwX11Move, which is handed only the record and no
        // coordinates.
        PwInjectConfigureLocked(out, w, x, y, width, height);
        if (w->xid) PwX11Move(w);
    }
    PwFlush(out);
    return true;
}

// The result is whether the window was visible before, not success; a stale handle also gives
// false.
bool PwShowWindow(PwWindow window, i32 command) {
    PwOutbox out;
    bool wasVisible;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        if (!w) return false;
        wasVisible = w->visible;
        switch (command) {
        case PW_SHOW_HIDE: w->visible = false; break;
        case PW_SHOW_MINIMIZE:
            w->visible = true;
            w->iconic = true;
            // A minimised window gives up the focus. The comparison keeps the focus of another
            // window intact.
            if (PwGlobal().focus == window) PwInjectFocusLocked(out, nullptr);
            break;
        // Every other command shows the window, undoes minimising and marks it for repainting.
        default:
            w->visible = true;
            w->iconic = false;
            w->invalid = true;
            break;
        }
        if (w->xid) PwX11Show(w, command);
    }
    PwFlush(out);
    return wasVisible;
}

bool PwIsIconic(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    return w && w->iconic;
}

i32 PwGetSystemMetric(i32 index) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    i32 width = st.screenWidth, height = st.screenHeight;
    // The stored size is the starting value and the one that counts without a display.
    if (PwX11Active()) PwX11ScreenSize(&width, &height);
    switch (index) {
    case PW_SM_CXSCREEN: return width;
    case PW_SM_CYSCREEN: return height;
    default: return 0; // no media-center edition here
    }
}

PwWindow PwGetFocus() {
    auto lock = PwLock();
    return PwGlobal().focus;
}

PwWindow PwSetFocus(PwWindow window) {
    PwOutbox out;
    PwWindow old;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        // Read before the focus change is injected, so that the caller gets the previous window.
        old = st.focus;
        PwWindowRec *w = PwFind(window);
        // Null is a valid request to take the focus away; only a handle that names no window is
        // refused, and then nothing changes.
        if (window && !w) return nullptr;
        PwInjectFocusLocked(out, w);
        if (w && w->xid) PwX11SetFocus(w);
    }
    PwFlush(out);
    return old;
}

PwWindow PwSetCapture(PwWindow window) {
    PwOutbox out;
    PwWindow old;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        PwWindowRec *w = PwFind(window);
        // Null is refused here as well as a stale handle; PwReleaseCapture is the way to end a
        // capture.
        if (!w) return nullptr;
        old = st.capture;
        st.capture = window;
        // The old window is told only if it still exists and really loses the capture, so
        // capturing the same window again sends nothing. The message carries the new window in
        // lParam.
        if (PwWindowRec *previous = PwFind(old); previous && old != window) {
            out.push_back(
                {old, PW_MSG_CAPTURECHANGED, 0, (intptr_t)window, false, {0, 0}, PwNowLocked(), st.cursor});
        }
        if (w->xid) PwX11Capture(w);
    }
    PwFlush(out);
    return old;
}

bool PwReleaseCapture() {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        PwWindow old = st.capture;
        // Cleared before the message goes out, so a procedure that asks for the capture while
        // handling it no longer finds the old window.
        st.capture = nullptr;
        PwX11Capture(nullptr);
        if (PwFind(old)) {
            out.push_back({old, PW_MSG_CAPTURECHANGED, 0, 0, false, {0, 0}, PwNowLocked(), st.cursor});
        }
    }
    PwFlush(out);
    return true;
}

PwWindow PwGetCapture() {
    auto lock = PwLock();
    return PwGlobal().capture;
}

bool PwTrackMouseLeave(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    w->trackLeave = true;
    return true;
}

bool PwGetCursorPos(PwPoint *point) {
    if (!point) return false;
    auto lock = PwLock();
    // The display knows the pointer's true place; the stored position is the fallback when there
    // is no display or the query fails.
    if (PwX11Active() && PwX11QueryPointer(point)) return true;
    *point = PwGlobal().cursor;
    return true;
}

bool PwSetCursorPos(i32 x, i32 y) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        i32 width = st.screenWidth, height = st.screenHeight;
        if (PwX11Active()) PwX11ScreenSize(&width, &height);
        // Kept on the screen: with a width of 1024, 2000 becomes 1023 and -5 becomes 0.
        x = std::max(0, std::min(x, width - 1));
        y = std::max(0, std::min(y, height - 1));
        if (PwX11Active()) {
            // The display reports the move back as pointer motion.
            PwX11WarpPointer(x, y);
            // Stored at once, because the motion event arrives only when the display's events are
            // next read.
            st.cursor = {x, y};
        } else if (st.cursor.x != x || st.cursor.y != y) {
            // A window with the capture gets the motion even when the new position lies outside
            // it; otherwise the window under the point does.
            PwWindowRec *target = PwFind(st.capture);
            if (!target) target = PwWindowAtLocked(x, y);
            if (target) {
                // Motion is injected in client coordinates: screen x 130 over a window at x 100
                // becomes 30.
                PwInjectMotionLocked(out, target, x - target->x, y - target->y, PwNowLocked());
            } else {
                st.cursor = {x, y};
            }
        }
    }
    PwFlush(out);
    return true;
}

i32 PwShowCursor(bool show) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    // A counter and not a switch: two calls to hide take it from 0 to -2, and two calls to show
    // are needed to get back.
    st.cursorCounter += show ? 1 : -1;
    if (PwX11Active()) PwX11UpdateCursor();
    return st.cursorCounter;
}

u16 PwGetAsyncKeyState(u32 vk) {
    if (vk >= 256) return 0;
    auto lock = PwLock();
    bool held;
    // Asks for the key's state at this moment, unlike PwGetKeyState, which reports the last key
    // input. The stored state is used when the display cannot tell.
    if (PwX11Active() && PwX11KeyHeld(vk, &held)) return held ? 0x8000 : 0;
    return PwGlobal().keyDown[vk] ? 0x8000 : 0;
}

u16 PwGetKeyState(u32 vk) {
    if (vk >= 256) return 0;
    auto lock = PwLock();
    PwState &st = PwGlobal();
    // The top bit means held and the lowest bit means toggled on: Caps Lock held down while on
    // gives 0x8001.
    return (u16)((st.keyDown[vk] ? 0x8000 : 0) | (st.keyToggle[vk] ? 1 : 0));
}

void PwSendKeyInput(u32 vk, bool up) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        u32 scan = PwLayoutMap(st.layout, vk & 0xFF, PW_MAP_VK_TO_VSC);
        // The virtual key is passed along with the scan code because the scan code alone can be
        // ambiguous: Home maps to 0x47, which would read as digit 7 of the pad with Num Lock on.
        PwInjectKeyVk(out, scan, false, !up, PwNowLocked(), vk & 0xFF);
    }
    PwFlush(out);
}

PwLayout PwLoadKeyboardLayout(const char *id) {
    // Only looks the layout up and does not make it current. An unknown id gives null.
    return (PwLayout)PwLayoutFind(id);
}

PwLayout PwGetKeyboardLayout() {
    auto lock = PwLock();
    return (PwLayout)PwGlobal().layout;
}

u32 PwMapVirtualKey(u32 code, u32 mapType, PwLayout layout) {
    const PwKeyLayout *keys = (const PwKeyLayout *)layout;
    // Null means the current layout. The lock covers only the reading of the pointer, which is
    // enough because layouts are never freed.
    if (!keys) {
        auto lock = PwLock();
        keys = PwGlobal().layout;
    }
    return PwLayoutMap(keys, code, mapType);
}

bool PwSetTimer(PwWindow window, uintptr_t id, u32 periodMs) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    u32 due = PwNowLocked() + periodMs;
    // An id names one timer per window, so setting it again changes the period and restarts the
    // wait instead of adding a second timer.
    for (PwTimer &t : w->timers) {
        if (t.id == id) {
            t.period = periodMs;
            t.due = due;
            return true;
        }
    }
    w->timers.push_back({id, periodMs, due});
    return true;
}

bool PwKillTimer(PwWindow window, uintptr_t id) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    for (size_t i = 0; i < w->timers.size(); ++i) {
        if (w->timers[i].id == id) {
            w->timers.erase(w->timers.begin() + (long)i);
            return true;
        }
    }
    return false;
}

u32 PwGetTickCount() {
    auto lock = PwLock();
    return PwNowLocked();
}

// ---- test control

void PwTestReset() {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    // Windows and the focus are left as they are; only input state, screen setup and the clock go
    // back to their defaults.
    memset(st.keyDown, 0, sizeof(st.keyDown));
    memset(st.keyToggle, 0, sizeof(st.keyToggle));
    memset(st.scanDown, 0, sizeof(st.scanDown));
    memset(st.lastPressValid, 0, sizeof(st.lastPressValid));
    st.layout = PwLayoutUs();
    st.screenWidth = 1024;
    st.screenHeight = 768;
    st.cursor = {0, 0};
    st.cursorCounter = 0;
    st.clock = nullptr;
    st.capture = nullptr;
    st.monitors.clear();
    st.workAreas.clear();
    st.monitorFunctions = true;
    st.clipOn = false;
    // A quit posted on this thread (the last shown window destroyed) is not a later test's to see.
    auto queue = st.queues.find(std::this_thread::get_id());
    if (queue != st.queues.end()) queue->second->quit = false;
}

bool PwTestResetBackend() {
    auto lock = PwLock();
    // The back end may be closed only when no window exists, so this refuses instead of destroying
    // any.
    if (!PwGlobal().windows.empty()) return false;
    PwX11Close();
    return true;
}

bool PwTestIsX11() {
    auto lock = PwLock();
    return PwX11Active();
}

bool PwTestWaitShown(PwWindow window, i32 timeoutMs) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        PwOutbox out;
        bool shown;
        int fd;
        {
            auto lock = PwLock();
            PwWindowRec *w = PwFind(window);
            if (!w) return false;
            // Without a display, or for a window without an X11 counterpart, there is nothing to
            // wait for.
            if (!PwX11Active() || !w->xid) return true;
            PwX11Drain(out);
            // Copied out while the lock is held, since the record may be gone once it is released.
            shown = PwX11IsMapped(w);
            fd = PwX11Fd();
        }
        // Runs before either return below, so messages read from the display are delivered even
        // when the wait ends here.
        PwFlush(out);
        if (shown) return true;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still comes out right: from 1.9 s to 2.1 s is
        // 1000 - 800 = 200 ms.
        i64 elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        // Tested after the events are read, so a timeout of 0 still looks once.
        if (elapsed >= timeoutMs) return false;
        pollfd p{fd, POLLIN, 0};
        // Wakes on display input but sleeps at most 50 ms, so the time limit and the window's
        // existence are checked again even if nothing arrives.
        poll(&p, 1, 50);
    }
}

void PwTestSetClock(u32 (*clock)()) {
    auto lock = PwLock();
    PwGlobal().clock = clock;
}

void PwTestSetScreenSize(i32 width, i32 height) {
    auto lock = PwLock();
    // Changes only the stored size and tells no window; with a display active, the display's size
    // is used instead.
    PwGlobal().screenWidth = width;
    PwGlobal().screenHeight = height;
}

bool PwTestSetKeyboardLayout(const char *id) {
    const PwKeyLayout *layout = PwLayoutFind(id);
    // An unknown or null id leaves the current layout in place.
    if (!layout) return false;
    auto lock = PwLock();
    PwGlobal().layout = layout;
    return true;
}

void PwTestKey(u32 scan, bool extended, bool down) {
    PwOutbox out;
    {
        auto lock = PwLock();
        // The null makes the typed characters come from the current layout, so tests can check
        // layouts through this call.
        PwInjectKeyLocked(out, scan, extended, down, PwNowLocked(), nullptr);
    }
    PwFlush(out);
}

// Body shared by the test input functions. It expects a parameter named window, evaluates the call
// with the lock held and with out and w in scope, and returns from the enclosing function for a
// stale handle. The last line has no semicolon, so the user of the macro supplies it.
#define PW_TEST_WINDOW_INPUT(call)                                                                           \
    PwOutbox out;                                                                                            \
    {                                                                                                        \
        auto lock = PwLock();                                                                                \
        PwWindowRec *w = PwFind(window);                                                                     \
        if (!w) return;                                                                                      \
        call;                                                                                                \
    }                                                                                                        \
    PwFlush(out)

void PwTestMouseMove(PwWindow window, i32 x, i32 y) {
    PW_TEST_WINDOW_INPUT(PwInjectMotionLocked(out, w, x, y, PwNowLocked()));
}
void PwTestMouseButton(PwWindow window, u32 button, bool down, i32 x, i32 y) {
    PW_TEST_WINDOW_INPUT(PwInjectButtonLocked(out, w, button, down, x, y, PwNowLocked()));
}
void PwTestWheel(PwWindow window, i32 delta, i32 x, i32 y) {
    PW_TEST_WINDOW_INPUT(PwInjectWheelLocked(out, w, delta, x, y, PwNowLocked()));
}
void PwTestMouseLeave(PwWindow window) {
    PW_TEST_WINDOW_INPUT(PwInjectLeaveLocked(out, w));
}
void PwTestResize(PwWindow window, i32 width, i32 height) {
    // Keeps the position and changes only the size; PwTestMove does the reverse.
    PW_TEST_WINDOW_INPUT(PwInjectConfigureLocked(out, w, w->x, w->y, width, height));
}
void PwTestMove(PwWindow window, i32 x, i32 y) {
    PW_TEST_WINDOW_INPUT(PwInjectConfigureLocked(out, w, x, y, w->width, w->height));
}
void PwTestClose(PwWindow window) {
    PW_TEST_WINDOW_INPUT(PwInjectCloseLocked(out, w));
}

void PwTestFocus(PwWindow window) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        // The shared macro does not fit here because null is allowed and takes the focus away.
        if (window && !w) return;
        PwInjectFocusLocked(out, w);
    }
    PwFlush(out);
}

void PwTestDeviceChange(bool arrival) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        // Goes to all windows, shown or not, and is marked as posted, unlike the capture messages
        // above.
        for (auto &entry : st.windows) {
            out.push_back({PwHandle(entry.second.get()),
                           PW_MSG_DEVICECHANGE,
                           arrival ? PW_DEVICE_ARRIVAL : PW_DEVICE_REMOVE_COMPLETE,
                           0,
                           true,
                           {0, 0},
                           PwNowLocked(),
                           st.cursor});
        }
    }
    PwFlush(out);
}

bool PwTestReadPixel(PwWindow window, i32 x, i32 y, PwColor *color) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w || !color || x < 0 || y < 0 || x >= w->width || y >= w->height) return false;
    // Rows are padded to a multiple of 4 bytes: at width 5 a row takes 16 bytes, not 15, so pixel
    // (2, 1) starts at 16 + 6 = 22. The bytes are blue, green, red, hence the reversed order
    // below. This reads the stored surface, not the display.
    const u8 *p = w->surface.data() + (size_t)y * PwSurfaceStride(w->width) + (size_t)x * 3;
    *color = PwRgb(p[2], p[1], p[0]);
    return true;
}

i32 PwTestGetCursorCounter() {
    auto lock = PwLock();
    return PwGlobal().cursorCounter;
}
