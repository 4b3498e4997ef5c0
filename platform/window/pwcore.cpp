// Windows, queues, focus, capture, cursor, key state and the input every back end feeds in.
#include "platform/window/pwinternal.h"
#include "platform/window/pwtest.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Keeps all window state in one record behind one mutex and moves messages in two stages. The
// injection functions, run with the lock held, update that state and append deliveries to a
// PwOutbox; PwFlush, run without the lock, then queues each one for the window's thread or calls
// the window procedure directly. PeekOnce is the reading end: it runs sent messages itself, then
// offers posted ones, quit, paint and timers in that order. The mutex is not recursive and window
// procedures call back into these functions, so a procedure must not run while it is held.
std::mutex s_lock;
// Made on first use by PwGlobal and kept until the process ends.
PwState *s_state;

// Mouse-key flags of mouse message wParams.
constexpr u32 MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10,
              MK_XBUTTON1 = 0x20, MK_XBUTTON2 = 0x40;
// Both tables are indexed by button number: 0 left, 1 middle, 2 right, 3 and 4 the extra buttons.
// The extra two share one message and are told apart by the high word of wParam.
constexpr u32 BUTTON_VK[5] = {PW_VK_LBUTTON, PW_VK_MBUTTON, PW_VK_RBUTTON, PW_VK_XBUTTON1, PW_VK_XBUTTON2};
constexpr u32 BUTTON_DOWN_MSG[5] = {PW_MSG_LBUTTONDOWN, PW_MSG_MBUTTONDOWN, PW_MSG_RBUTTONDOWN,
                                    PW_MSG_XBUTTONDOWN, PW_MSG_XBUTTONDOWN};
// Pointer travel (pixels each way) within which a second press still counts as a double click.
constexpr i32 DOUBLE_CLICK_SLACK = 2;

// Milliseconds cut to 32 bits wrap after about 49.7 days, so times are compared by the sign of
// their difference, not by size.
u32 RealClock() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

// Finds the calling thread's queue or makes it on first use. Windows keep a plain pointer to it,
// which stays good because the map holds the queue through a unique_ptr and no entry is removed
// here.
PwQueue *MyQueueLocked() {
    PwState &st = PwGlobal();
    auto id = std::this_thread::get_id();
    auto it = st.queues.find(id);
    if (it != st.queues.end()) return it->second.get();
    auto queue = std::make_unique<PwQueue>();
    queue->owner = id;
    queue->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    PwQueue *raw = queue.get();
    st.queues.emplace(id, std::move(queue));
    return raw;
}

void Wake(PwQueue *queue) {
    if (queue->wakeFd < 0) return;
    u64 one = 1;
    // The result is ignored on purpose: a non-blocking eventfd refuses a write when its counter is
    // full, and then it is readable anyway, so the waiting thread wakes all the same.
    if (write(queue->wakeFd, &one, sizeof(one)) < 0) {
    }
}

void Drain(int fd) {
    u64 value;
    // One read takes the whole counter and resets it; the next fails because the descriptor is
    // non-blocking, which ends the loop. Left unread, the descriptor would make every later poll
    // return at once.
    while (fd >= 0 && read(fd, &value, sizeof(value)) > 0) {
    }
}

// Copies the procedure's address under the lock and calls it after the lock is released, since the
// procedure may create, destroy or query windows. A handle that no longer names a window gives 0.
intptr_t CallProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    PwWindowProc proc;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        if (!w) return 0;
        proc = w->proc;
    }
    return proc(window, message, wParam, lParam);
}

u32 MouseKeyFlags() {
    PwState &st = PwGlobal();
    u32 flags = 0;
    if (st.keyDown[PW_VK_LBUTTON]) flags |= MK_LBUTTON;
    if (st.keyDown[PW_VK_RBUTTON]) flags |= MK_RBUTTON;
    if (st.keyDown[PW_VK_MBUTTON]) flags |= MK_MBUTTON;
    if (st.keyDown[PW_VK_XBUTTON1]) flags |= MK_XBUTTON1;
    if (st.keyDown[PW_VK_XBUTTON2]) flags |= MK_XBUTTON2;
    if (st.keyDown[PW_VK_SHIFT]) flags |= MK_SHIFT;
    if (st.keyDown[PW_VK_CONTROL]) flags |= MK_CONTROL;
    return flags;
}

// Puts x in the low and y in the high 16 bits, each as a signed word: (-1, 5) becomes 0x0005FFFF.
// The u32 cast keeps the upper half of a 64-bit lParam zero.
intptr_t PackPoint(i32 x, i32 y) {
    return (intptr_t)(u32)(((u32)(u16)x) | ((u32)(u16)y << 16));
}

// Stamps the delivery with the present time and cursor. With post false the message counts as
// sent: PwFlush calls the procedure directly when the window belongs to the flushing thread.
void Queue(PwOutbox &out, PwWindowRec *w, u32 message, uintptr_t wParam, intptr_t lParam, bool post) {
    PwDelivery d{PwHandle(w), message, wParam, lParam, post, {0, 0}, PwNowLocked(), PwGlobal().cursor};
    out.push_back(d);
}

} // namespace

// Where windows overlap, the one with the highest id, so the latest made, wins. Right and bottom
// edges are outside: x 10 with width 5 covers 10 to 14.
PwWindowRec *PwWindowAtLocked(i32 x, i32 y) {
    PwWindowRec *best = nullptr;
    for (auto &entry : PwGlobal().windows) {
        PwWindowRec *w = entry.second.get();
        if (!w->visible || w->iconic) continue;
        if (x >= w->x && y >= w->y && x < w->x + w->width && y < w->y + w->height) {
            if (!best || w->id > best->id) best = w;
        }
    }
    return best;
}

namespace {

// The pointer now lies over `w` (or over none): the window it left gets its leave message.
void SetHoverLocked(PwOutbox &out, PwWindowRec *w) {
    PwState &st = PwGlobal();
    PwWindow handle = w ? PwHandle(w) : nullptr;
    if (st.hover == handle) return;
    if (PwWindowRec *old = PwFind(st.hover)) PwInjectLeaveLocked(out, old);
    st.hover = handle;
}

// Rebuilds the modifiers from the scan codes held down. Each general key is the OR of its two
// sides: with both Shift keys held, releasing one first clears PW_VK_SHIFT in InjectKeyVkLocked,
// and this sets it again.
void UpdateModifierState() {
    PwState &st = PwGlobal();
    st.keyDown[0xA0] = st.scanDown[0x2A];
    st.keyDown[0xA1] = st.scanDown[0x36];
    st.keyDown[0xA2] = st.scanDown[0x1D];
    st.keyDown[0xA3] = st.scanDown[0x1D + 256];
    st.keyDown[0xA4] = st.scanDown[0x38];
    st.keyDown[0xA5] = st.scanDown[0x38 + 256];
    st.keyDown[PW_VK_SHIFT] = st.keyDown[0xA0] | st.keyDown[0xA1];
    st.keyDown[PW_VK_CONTROL] = st.keyDown[0xA2] | st.keyDown[0xA3];
    st.keyDown[PW_VK_MENU] = st.keyDown[0xA4] | st.keyDown[0xA5];
}

// Updates the key tables first, even when no window has the focus, then builds one posted message
// for the focus window. A nonzero forcedVk replaces the layout's choice of virtual key.
void InjectKeyVkLocked(PwOutbox &out, u32 scan, bool extended, bool down, u32 time, const char16_t *chars,
                       u32 forcedVk) {
    PwState &st = PwGlobal();
    scan &= 0xFF;
    u32 index = scan + (extended ? 256 : 0);
    // Must be read before scanDown is overwritten: it is what tells a held key's repeat from a
    // first press.
    bool wasDown = st.scanDown[index] != 0;
    bool numLock = st.keyToggle[PW_VK_NUMLOCK] != 0;
    u32 vk = forcedVk ? forcedVk : PwLayoutKeyVk(st.layout, scan, extended, numLock);
    st.scanDown[index] = down;
    if (vk) {
        // The toggle flips only when the key was up before, so repeats of a held Caps Lock do not
        // switch it back and forth. This test therefore has to come before keyDown is stored.
        if (down && !st.keyDown[vk] && (vk == PW_VK_CAPITAL || vk == PW_VK_NUMLOCK || vk == PW_VK_SCROLL)) {
            st.keyToggle[vk] ^= 1;
        }
        st.keyDown[vk] = down;
    }
    UpdateModifierState();
    PwWindowRec *target = PwFind(st.focus);
    if (!target) return;
    bool alt = st.keyDown[PW_VK_MENU] != 0;
    bool ctrl = st.keyDown[PW_VK_CONTROL] != 0;
    // alt is the state after this event, so when Alt itself is released it is already false; the
    // test on vk still makes that release a system message.
    bool sys = (alt && !ctrl) || vk == PW_VK_F10 || vk == PW_VK_MENU;
    u32 message = down ? (sys ? PW_MSG_SYSKEYDOWN : PW_MSG_KEYDOWN) : (sys ? PW_MSG_SYSKEYUP : PW_MSG_KEYUP);
    // Repeat count 1 sits in the low word and the scan code in bits 16 to 23: a first press of
    // scan 0x1E without Alt gives 0x001E0001.
    u32 lParam = 1 | (scan << 16) | (extended ? PW_KEY_EXTENDED : 0) | (alt ? PW_KEY_ALT : 0);
    if (!down) {
        lParam |= PW_KEY_WAS_DOWN | PW_KEY_UP;
    } else if (wasDown) {
        lParam |= PW_KEY_WAS_DOWN;
    }
    PwDelivery d{PwHandle(target), message, vk ? vk : 0xFF, (intptr_t)lParam, true, {0, 0}, time, st.cursor};
    if (down) {
        if (chars) {
            d.ch[0] = chars[0];
            // The second unit is read only when the first is not zero, so an empty string is
            // enough to say that the key types nothing.
            d.ch[1] = chars[0] ? chars[1] : 0;
        } else {
            char16_t c = PwLayoutKeyChar(st.layout, scan, extended, st.keyDown[PW_VK_SHIFT] != 0,
                                         st.keyToggle[PW_VK_CAPITAL] != 0, numLock);
            if (ctrl && !alt) {
                // Ctrl with a letter types its control character; with other characters nothing.
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    // Keeping the low five bits maps both cases alike: 'c' (0x63) and 'C' (0x43)
                    // both give 3.
                    c = (char16_t)(c & 0x1F);
                } else if (c >= 0x20) {
                    c = 0;
                }
            } else if (ctrl && alt) {
                // This applies to the layout's character alone; a caller that passes chars decides
                // for itself what Ctrl with Alt types.
                c = 0;
            }
            d.ch[0] = c;
        }
    }
    out.push_back(d);
}

} // namespace

std::unique_lock<std::mutex> PwLock() {
    return std::unique_lock<std::mutex>(s_lock);
}

// Call with the lock held: the first call creates the state, with the US layout, and nothing else
// guards that step.
PwState &PwGlobal() {
    if (!s_state) {
        s_state = new PwState;
        s_state->layout = PwLayoutUs();
    }
    return *s_state;
}

// A handle is the window's id cast to a pointer, not an address, so a stale handle is looked up
// and not found instead of being followed. The result is good while the lock is held.
PwWindowRec *PwFind(PwWindow window) {
    if (!window) return nullptr;
    auto &windows = PwGlobal().windows;
    auto it = windows.find((u32)(uintptr_t)window);
    return it == windows.end() ? nullptr : it->second.get();
}

u32 PwNowLocked() {
    PwState &st = PwGlobal();
    return st.clock ? st.clock() : RealClock();
}

// Call without the lock, which is taken anew for each delivery because a procedure run for an
// earlier one may have destroyed a later one's window; such deliveries are dropped. A sent message
// for another thread's window is queued with its sent flag and not waited for.
void PwFlush(PwOutbox &out) {
    for (PwDelivery &d : out) {
        if (d.call) {
            d.call(d.window);
            continue;
        }
        bool callHere = false;
        {
            auto lock = PwLock();
            PwWindowRec *w = PwFind(d.window);
            if (!w) continue;
            if (!d.post && w->queue->owner == std::this_thread::get_id()) {
                callHere = true;
            } else {
                PwQueueEntry e{d.window, d.message, d.wParam, d.lParam,
                               d.time,   d.point,   !d.post,  {d.ch[0], d.ch[1]}};
                w->queue->entries.push_back(e);
                Wake(w->queue);
            }
        }
        if (callHere) CallProc(d.window, d.message, d.wParam, d.lParam);
    }
    out.clear();
}

void PwInjectKeyLocked(PwOutbox &out, u32 scan, bool extended, bool down, u32 time, const char16_t *chars) {
    InjectKeyVkLocked(out, scan, extended, down, time, chars, 0);
}

// For callers that already know the virtual key; a vk of 0 falls back to the layout.
void PwInjectKeyVk(PwOutbox &out, u32 scan, bool extended, bool down, u32 time, u32 vk) {
    InjectKeyVkLocked(out, scan, extended, down, time, nullptr, vk);
}

// x and y are relative to w, but a capturing window gets the message in its own coordinates, which
// may be negative: a cursor at 90 over a target at 100 gives -10.
void PwInjectMotionLocked(PwOutbox &out, PwWindowRec *w, i32 x, i32 y, u32 time) {
    PwState &st = PwGlobal();
    st.cursor = {w->x + x, w->y + y};
    SetHoverLocked(out, w);
    PwWindowRec *target = PwFind(st.capture);
    if (!target) target = w;
    PwDelivery d{PwHandle(target),
                 PW_MSG_MOUSEMOVE,
                 MouseKeyFlags(),
                 PackPoint(st.cursor.x - target->x, st.cursor.y - target->y),
                 true,
                 {0, 0},
                 time,
                 st.cursor};
    out.push_back(d);
}

void PwInjectButtonLocked(PwOutbox &out, PwWindowRec *w, u32 button, bool down, i32 x, i32 y, u32 time) {
    PwState &st = PwGlobal();
    if (button >= 5) return;
    st.cursor = {w->x + x, w->y + y};
    PwWindowRec *target = PwFind(st.capture);
    if (!target) target = w;
    i32 cx = st.cursor.x - target->x, cy = st.cursor.y - target->y;
    st.keyDown[BUTTON_VK[button]] = down;
    u32 message = BUTTON_DOWN_MSG[button];
    if (down) {
        // The signed difference keeps the time test right when the clock wraps between the two
        // presses.
        bool dbl = (target->classStyle & PW_CLASS_DBLCLKS) && st.lastPressValid[button] &&
                   st.lastPressWindow[button] == PwHandle(target) &&
                   (i32)(time - st.lastPressTime[button]) <= (i32)PW_DOUBLE_CLICK_MS &&
                   abs(st.lastPressPoint[button].x - st.cursor.x) <= DOUBLE_CLICK_SLACK &&
                   abs(st.lastPressPoint[button].y - st.cursor.y) <= DOUBLE_CLICK_SLACK;
        if (dbl) {
            message += 2;
            // Forgetting the press after a double click makes a quick third press an ordinary one
            // that can start a new pair.
            st.lastPressValid[button] = false;
        } else {
            st.lastPressValid[button] = true;
            st.lastPressTime[button] = time;
            st.lastPressWindow[button] = PwHandle(target);
            st.lastPressPoint[button] = st.cursor;
        }
    } else {
        message += 1;
    }
    // Taken after keyDown was updated, so a press carries its own button's flag and a release does
    // not.
    uintptr_t wParam = MouseKeyFlags();
    if (button >= 3) wParam |= (uintptr_t)(button == 3 ? PW_XBUTTON1 : PW_XBUTTON2) << 16;
    PwDelivery d{PwHandle(target), message, wParam, PackPoint(cx, cy), true, {0, 0}, time, st.cursor};
    out.push_back(d);
}

void PwInjectWheelLocked(PwOutbox &out, PwWindowRec *w, i32 delta, i32 x, i32 y, u32 time) {
    PwState &st = PwGlobal();
    st.cursor = {w->x + x, w->y + y};
    // The wheel turns the window with the keyboard focus; the point is on the screen.
    PwWindowRec *target = PwFind(st.focus);
    if (!target) target = w;
    // The signed turn goes into the high word: -120 is stored as 0xFF88, above the key flags.
    uintptr_t wParam = ((uintptr_t)(u16)(i16)delta << 16) | MouseKeyFlags();
    PwDelivery d{
        PwHandle(target), PW_MSG_MOUSEWHEEL, wParam, PackPoint(st.cursor.x, st.cursor.y), true, {0, 0}, time,
        st.cursor};
    out.push_back(d);
}

void PwInjectLeaveLocked(PwOutbox &out, PwWindowRec *w) {
    PwState &st = PwGlobal();
    if (st.hover == PwHandle(w)) st.hover = nullptr;
    if (!w->trackLeave) return;
    // One request gives one leave message; the window has to ask again before it gets another.
    w->trackLeave = false;
    Queue(out, w, PW_MSG_MOUSELEAVE, 0, 0, true);
}

void PwInjectFocusLocked(PwOutbox &out, PwWindowRec *w) {
    PwState &st = PwGlobal();
    PwWindow handle = w ? PwHandle(w) : nullptr;
    // Repeated reports of the same focus stop here, so the messages below go out only on a real
    // change. The old window hears of its loss before the new one hears of its gain.
    if (st.focus == handle) return;
    PwWindowRec *old = PwFind(st.focus);
    st.focus = handle;
    if (old) {
        Queue(out, old, PW_MSG_KILLFOCUS, (uintptr_t)handle, 0, false);
        Queue(out, old, PW_MSG_ACTIVATE, PW_WA_INACTIVE, (intptr_t)handle, false);
    }
    // PW_MSG_ACTIVATEAPP goes to every window, but only when focus leaves the program's windows or
    // comes back to them; a move from one window to another leaves appActive alone.
    if (!w && st.appActive) {
        st.appActive = false;
        for (auto &entry : st.windows) Queue(out, entry.second.get(), PW_MSG_ACTIVATEAPP, 0, 0, false);
    }
    if (w && !st.appActive) {
        st.appActive = true;
        for (auto &entry : st.windows) Queue(out, entry.second.get(), PW_MSG_ACTIVATEAPP, 1, 0, false);
    }
    if (w) {
        Queue(out, w, PW_MSG_ACTIVATE, PW_WA_ACTIVE, (intptr_t)(old ? PwHandle(old) : nullptr), false);
        Queue(out, w, PW_MSG_SETFOCUS, (uintptr_t)(old ? PwHandle(old) : nullptr), 0, false);
    }
    // Keys held when the focus moves are not seen released by the new owner; forget them.
    if (!w) {
        memset(st.scanDown, 0, sizeof(st.scanDown));
        for (u32 vk = 0; vk < 256; ++vk) st.keyDown[vk] = 0;
    }
}

void PwInjectConfigureLocked(PwOutbox &out, PwWindowRec *w, i32 x, i32 y, i32 width, i32 height) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (x != w->x || y != w->y) {
        w->x = x;
        w->y = y;
        Queue(out, w, PW_MSG_MOVE, 0, PackPoint(x, y), false);
    }
    if (width != w->width || height != w->height) {
        std::vector<u8> surface(PwSurfaceStride(width) * (size_t)height, 0);
        u32 rows = (u32)std::min(height, w->height);
        size_t rowBytes = std::min(PwSurfaceStride(width), PwSurfaceStride(w->width));
        for (u32 r = 0; r < rows; ++r) {
            // Old and new rows can differ in stride, so the shared top-left part is copied row by
            // row. Going from 50 to 60 rows copies 50 and leaves the last 10 zero.
            memcpy(surface.data() + r * PwSurfaceStride(width),
                   w->surface.data() + r * PwSurfaceStride(w->width), rowBytes);
        }
        w->surface.swap(surface);
        w->width = width;
        w->height = height;
        w->invalid = true;
        Queue(out, w, PW_MSG_SIZE, w->fullScreen ? PW_SIZE_MAXIMIZED : PW_SIZE_RESTORED,
              PackPoint(width, height), false);
    }
}

void PwInjectCloseLocked(PwOutbox &out, PwWindowRec *w) {
    // Nothing is destroyed here: the window's procedure decides, and PwDefWindowProc answers by
    // destroying the window.
    Queue(out, w, PW_MSG_CLOSE, 0, 0, false);
}

// ---- classes and windows

bool PwRegisterClass(const PwClass *windowClass) {
    if (!windowClass || !windowClass->name || !windowClass->proc) return false;
    auto lock = PwLock();
    auto &classes = PwGlobal().classes;
    std::string name = windowClass->name;
    if (classes.count(name)) return false;
    classes.emplace(name, *windowClass);
    PwGlobal().classNames[name] = name;
    // The stored class is pointed at the state's own copy of the name, so the caller's string need
    // not outlive this call.
    classes[name].name = PwGlobal().classNames[name].c_str();
    return true;
}

PwWindow PwCreateWindow(const char *className, const char *title, u32 style, i32 x, i32 y, i32 width,
                        i32 height, void *createParam) {
    PwWindow handle;
    PwWindowProc proc;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        auto it = st.classes.find(className ? className : "");
        if (it == st.classes.end()) return nullptr;
        auto rec = std::make_unique<PwWindowRec>();
        rec->id = st.nextId++;
        rec->className = it->first;
        rec->proc = it->second.proc;
        rec->classStyle = it->second.style;
        rec->title = title ? title : "";
        rec->style = style;
        rec->x = x;
        rec->y = y;
        rec->width = width < 0 ? 0 : width;
        rec->height = height < 0 ? 0 : height;
        rec->userData = 0;
        // The window belongs to the creating thread for good: its messages, paints and timers are
        // found through that thread's queue.
        rec->queue = MyQueueLocked();
        rec->visible = (style & PW_STYLE_VISIBLE) != 0;
        rec->iconic = false;
        rec->invalid = rec->visible;
        rec->trackLeave = false;
        rec->surface.assign(PwSurfaceStride(rec->width) * (size_t)rec->height, 0);
        rec->xid = 0;
        rec->topmost = rec->fullScreen = false;
        rec->owner = nullptr;
        rec->restore = {x, y, x + rec->width, y + rec->height};
        if (PwX11EnsureOpen()) PwX11CreateWindow(rec.get());
        handle = PwHandle(rec.get());
        proc = rec->proc;
        st.windows.emplace(rec->id, std::move(rec));
    }
    // The create message carries the address of this local, so the procedure reads createParam
    // through one more pointer, and only while the call lasts.
    void *param = createParam;
    if (proc(handle, PW_MSG_CREATE, 0, (intptr_t)&param) == -1) {
        PwDestroyWindow(handle);
        return nullptr;
    }
    PwOutbox out;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(handle);
        // The create handler ran without the lock and may have destroyed the window, so the record
        // is looked up again.
        if (!w) return nullptr;
        Queue(out, w, PW_MSG_SIZE, 0, PackPoint(w->width, w->height), false);
        Queue(out, w, PW_MSG_MOVE, 0, PackPoint(w->x, w->y), false);
        if (w->visible) {
            PwInjectFocusLocked(out, w);
            if (w->xid) PwX11SetFocus(w);
        }
    }
    PwFlush(out);
    // The size, move and focus handlers may also have destroyed it, and the caller must not get a
    // dead handle.
    return PwIsWindow(handle) ? handle : nullptr;
}

bool PwDestroyWindow(PwWindow window) {
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        if (!PwFind(window)) return false;
        // Focus, capture and hover are dropped before the destroy handler runs, so input injected
        // meanwhile is not aimed at the dying window.
        if (st.focus == window) st.focus = nullptr;
        if (st.capture == window) {
            st.capture = nullptr;
            PwX11Capture(nullptr);
        }
        if (st.hover == window) st.hover = nullptr;
    }
    CallProc(window, PW_MSG_DESTROY, 0, 0);
    auto lock = PwLock();
    PwState &st = PwGlobal();
    PwWindowRec *w = PwFind(window);
    if (!w) return true;
    if (w->xid) PwX11DestroyWindow(w);
    auto &entries = w->queue->entries;
    // Messages still waiting for the window go with it, so the loop does not hand out messages for
    // a handle that no longer exists.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->window == window ? entries.erase(it) : it + 1;
    st.windows.erase(w->id);
    if (st.windows.empty()) st.appActive = false;
    return true;
}

bool PwIsWindow(PwWindow window) {
    auto lock = PwLock();
    return PwFind(window) != nullptr;
}

u32 PwGetWindowStyle(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    return w ? w->style : 0;
}

bool PwHasDisplay() {
    auto lock = PwLock();
    return PwX11EnsureOpen();
}

intptr_t PwDefWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
    case PW_MSG_CLOSE: PwDestroyWindow(window); return 0;
    case PW_MSG_PAINT: {
        auto lock = PwLock();
        // A window that stays invalid is offered a paint message again at every peek that finds
        // nothing more urgent, so a procedure that handles painting itself must get this flag
        // cleared too.
        if (PwWindowRec *w = PwFind(window)) w->invalid = false;
        return 0;
    }
    case PW_MSG_SYSCOMMAND:
        // The low four bits of the command are masked off before the comparison.
        if ((wParam & 0xFFF0) == PW_SC_CLOSE) PwSendMessage(window, PW_MSG_CLOSE, 0, 0);
        return 0;
    case PW_MSG_SYSCHAR: PwSendMessage(window, PW_MSG_SYSCOMMAND, PW_SC_KEYMENU, (intptr_t)wParam); return 0;
    default: return 0;
    }
}

intptr_t PwSendMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    return CallProc(window, message, wParam, lParam);
}

bool PwPostMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    PwQueueEntry e{window, message, wParam, lParam, PwNowLocked(), PwGlobal().cursor, false, {0, 0}};
    w->queue->entries.push_back(e);
    Wake(w->queue);
    return true;
}

void PwPostQuitMessage(i32 exitCode) {
    auto lock = PwLock();
    PwQueue *queue = MyQueueLocked();
    // Quit is a flag and not a queue entry, so messages already posted to this thread are handed
    // out before it.
    queue->quit = true;
    queue->quitCode = exitCode;
    Wake(queue);
}

uintptr_t PwSetWindowData(PwWindow window, uintptr_t data) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return 0;
    uintptr_t old = w->userData;
    w->userData = data;
    // A result of 0 can mean no such window or that no data was set before.
    return old;
}

uintptr_t PwGetWindowData(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    return w ? w->userData : 0;
}

bool PwGetWindowText(PwWindow window, char *dst, u32 bytes) {
    if (!dst || !bytes) return false;
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    dst[0] = 0;
    if (!w) return false;
    // With the 3-byte title "aé" and room for 3 bytes, n starts at 2, inside the é; the loop steps
    // back to 1 and the result is "a".
    size_t n = std::min<size_t>(w->title.size(), bytes - 1);
    // Never cut inside a character.
    while (n > 0 && n < w->title.size() && ((u8)w->title[n] & 0xC0) == 0x80) --n;
    memcpy(dst, w->title.data(), n);
    dst[n] = 0;
    return true;
}

bool PwSetWindowText(PwWindow window, const char *text) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    w->title = text ? text : "";
    if (w->xid) PwX11SetTitle(w);
    return true;
}

bool PwFindWindow(const char *classPrefix, const char *title, bool activate) {
    if (!classPrefix || !title) return false;
    PwOutbox out;
    bool found = false;
    {
        auto lock = PwLock();
        size_t prefix = strlen(classPrefix);
        for (auto &entry : PwGlobal().windows) {
            PwWindowRec *w = entry.second.get();
            // The class needs to match only at its start, the title in full; an empty prefix fits
            // every class.
            if (w->className.compare(0, prefix, classPrefix) != 0 || w->title != title) continue;
            found = true;
            if (activate) {
                w->visible = true;
                w->iconic = false;
                PwInjectFocusLocked(out, w);
                if (w->xid) {
                    PwX11Show(w, PW_SHOW_RESTORE);
                    PwX11SetFocus(w);
                }
            }
            break;
        }
        if (!found && PwX11EnsureOpen()) found = PwX11FindWindow(classPrefix, title, activate);
    }
    PwFlush(out);
    return found;
}

// ---- queues

namespace {

// One step of Peek: true with msg filled when a message is there.
bool PeekOnce(PwMsg *msg, bool remove) {
    for (;;) {
        PwOutbox out;
        {
            auto lock = PwLock();
            if (PwX11Active()) PwX11Drain(out);
        }
        PwFlush(out);
        PwQueueEntry sent{};
        bool haveSent = false;
        {
            auto lock = PwLock();
            PwState &st = PwGlobal();
            PwQueue *queue = MyQueueLocked();
            // Emptied in the same locked step that looks through the queue, so no wake-up for a
            // message added later is lost.
            Drain(queue->wakeFd);
            for (auto it = queue->entries.begin(); it != queue->entries.end(); ++it) {
                // Sent messages overtake posted ones, even those queued earlier, and are run here
                // rather than returned, also when remove is false.
                if (it->sent) {
                    sent = *it;
                    queue->entries.erase(it);
                    haveSent = true;
                    break;
                }
            }
            if (!haveSent) {
                if (!queue->entries.empty()) {
                    const PwQueueEntry &e = queue->entries.front();
                    *msg = {e.window, e.message, e.wParam, e.lParam, e.time, e.point, {e.ch[0], e.ch[1]}};
                    if (remove) queue->entries.pop_front();
                    return true;
                }
                if (queue->quit) {
                    *msg = {nullptr,   PW_MSG_QUIT, (uintptr_t)queue->quitCode, 0, PwNowLocked(),
                            st.cursor, {0, 0}};
                    if (remove) queue->quit = false;
                    return true;
                }
                u32 now = PwNowLocked();
                // Paint is made up from the invalid flag only when nothing is queued, and remove
                // does not clear that flag.
                for (auto &entry : st.windows) {
                    PwWindowRec *w = entry.second.get();
                    if (w->queue != queue || !w->invalid || !w->visible) continue;
                    *msg = {PwHandle(w), PW_MSG_PAINT, 0, 0, now, st.cursor, {0, 0}};
                    return true;
                }
                for (auto &entry : st.windows) {
                    PwWindowRec *w = entry.second.get();
                    if (w->queue != queue) continue;
                    for (PwTimer &t : w->timers) {
                        if ((i32)(now - t.due) < 0) continue;
                        *msg = {PwHandle(w), PW_MSG_TIMER, t.id, 0, now, st.cursor, {0, 0}};
                        // Counted from now and not from the old due time, so missed periods are
                        // skipped: a 100 ms timer noticed 350 ms late gives one message, not four.
                        if (remove) t.due = now + t.period;
                        return true;
                    }
                }
                return false;
            }
        }
        // Called after the lock is released. The search then starts over, because the handler may
        // have posted messages or destroyed windows.
        CallProc(sent.window, sent.message, sent.wParam, sent.lParam);
    }
}

// Milliseconds until the next timer of this thread's windows is due; -1 without timers.
i32 NextTimerWaitLocked(PwQueue *queue) {
    PwState &st = PwGlobal();
    u32 now = PwNowLocked();
    i32 best = -1;
    for (auto &entry : st.windows) {
        PwWindowRec *w = entry.second.get();
        if (w->queue != queue) continue;
        for (PwTimer &t : w->timers) {
            i32 left = (i32)(t.due - now);
            // An overdue timer counts as 0, because a negative wait means no timer.
            if (left < 0) left = 0;
            if (best < 0 || left < best) best = left;
        }
    }
    return best;
}

void WaitForInput(i32 timeoutMs) {
    int wakeFd, xFd;
    {
        auto lock = PwLock();
        PwQueue *queue = MyQueueLocked();
        wakeFd = queue->wakeFd;
        xFd = PwX11Active() ? PwX11Fd() : -1;
        i32 timer = NextTimerWaitLocked(queue);
        // The shorter wait wins: a timer due in 40 ms cuts an endless wait or one of 100 ms to 40,
        // but leaves one of 10 alone.
        if (timer >= 0 && (timeoutMs < 0 || timer < timeoutMs)) timeoutMs = timer;
    }
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {xFd, POLLIN, 0}};
    // Timeouts, interruptions and errors all just return; the callers peek again and decide
    // whether to wait further.
    if (poll(fds, xFd >= 0 ? 2 : 1, timeoutMs) < 0 && errno != EINTR) {
    }
}

} // namespace

bool PwPeekMessage(PwMsg *msg, bool remove) {
    if (!msg) return false;
    return PeekOnce(msg, remove);
}

i32 PwGetMessage(PwMsg *msg) {
    if (!msg) return -1;
    while (!PeekOnce(msg, true)) WaitForInput(-1);
    // Quit gives 0, so a loop that runs while the result is positive ends on quit and on a null
    // msg alike.
    return msg->message == PW_MSG_QUIT ? 0 : 1;
}

bool PwWaitMessage(i32 timeoutMs) {
    // The limit is measured on the real clock even when a replacement clock is set, so it runs out
    // in any case. A limit of 0 peeks once; a negative one waits without end.
    u32 start = RealClock();
    PwMsg msg;
    for (;;) {
        if (PeekOnce(&msg, false)) return true;
        i32 left = -1;
        if (timeoutMs >= 0) {
            left = timeoutMs - (i32)(RealClock() - start);
            if (left <= 0) return false;
        }
        WaitForInput(left);
    }
}

bool PwTranslateMessage(const PwMsg *msg) {
    if (!msg || (msg->message != PW_MSG_KEYDOWN && msg->message != PW_MSG_SYSKEYDOWN) || !msg->typed[0]) {
        return false;
    }
    auto lock = PwLock();
    PwWindowRec *w = PwFind(msg->window);
    if (!w) return false;
    u32 message = msg->message == PW_MSG_KEYDOWN ? PW_MSG_CHAR : PW_MSG_SYSCHAR;
    // The characters come next, before anything queued after the key.
    for (int i = msg->typed[1] ? 1 : 0; i >= 0; --i) {
        PwQueueEntry e{msg->window, message,    msg->typed[i], msg->lParam,
                       msg->time,   msg->point, false,         {0, 0}};
        // The loop starts with the second unit, so pushing each to the front leaves typed[0] ahead
        // of typed[1].
        w->queue->entries.push_front(e);
    }
    Wake(w->queue);
    return true;
}

intptr_t PwDispatchMessage(const PwMsg *msg) {
    // Messages without a window, such as quit, have no procedure to run and give 0.
    if (!msg || !msg->window) return 0;
    return CallProc(msg->window, msg->message, msg->wParam, msg->lParam);
}
