// Window states the game window needs (style changes, topmost, full screen), monitors and their work
// areas, the cursor clip and cursor images of the window stand-in.
#include "platform/window/pwinternal.h"
#include "platform/window/pwtest.h"

#include <cstring>

namespace {

// Keeps window states, monitor geometry and cursor records in the state shared through PwGlobal,
// which the public calls read and change under PwLock. The helpers named Locked expect the caller
// to hold that lock already. Monitors come from two parallel lists, or from one whole-screen
// rectangle when the lists are empty. The cursor list owns its records, while the shown cursor and
// the class cursors are plain pointers into it. Changes that cause window messages gather them in
// a PwOutbox under the lock and pass it to PwFlush after the lock is released.
PwRect ScreenRectLocked() {
    PwState &st = PwGlobal();
    i32 width = st.screenWidth, height = st.screenHeight;
    if (PwX11Active()) PwX11ScreenSize(&width, &height);
    return {0, 0, width, height};
}

// An empty list counts as one monitor, so loops over the count still visit index 0, for which
// MonitorLocked answers with the screen.
u32 MonitorCountLocked() {
    const u32 count = (u32)PwGlobal().monitors.size();
    return count ? count : 1;
}

// Monitor i's rectangle and work area (monitor handles are index + 1).
void MonitorLocked(u32 index, PwRect *monitor, PwRect *work) {
    // The index isn't checked here: callers keep it below MonitorCountLocked().
    PwState &st = PwGlobal();
    if (st.monitors.empty()) {
        *monitor = *work = ScreenRectLocked();
        return;
    }
    *monitor = st.monitors[index];
    *work = st.workAreas[index];
}

// Area the rectangles share, 0 when they only touch. {0,0,800,600} and {700,500,900,700} share 100
// x 100 = 10000. The subtraction is widened to 64 bits so that far-apart coordinates can't
// overflow.
i64 Overlap(const PwRect &a, const PwRect &b) {
    const i64 w = (i64)std::min(a.right, b.right) - std::max(a.left, b.left);
    const i64 h = (i64)std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a rectangle to another (0 when they touch or overlap).
i64 Distance(const PwRect &a, const PwRect &b) {
    // The gap along one axis, whichever side b lies on: a.right 100 and b.left 130 give 30, and
    // overlapping spans give 0.
    const i64 dx = a.right < b.left ? (i64)b.left - a.right : b.right < a.left ? (i64)a.left - b.right : 0;
    const i64 dy = a.bottom < b.top ? (i64)b.top - a.bottom : b.bottom < a.top ? (i64)a.top - b.bottom : 0;
    return dx * dx + dy * dy;
}

// Compares addresses without dereferencing the handle, so a handle whose record is gone is looked
// up without touching freed memory and gives null.
PwCursorRec *FindCursorLocked(PwCursor cursor) {
    for (auto &c : PwGlobal().cursors)
        if (c.get() == (PwCursorRec *)cursor) return c.get();
    return nullptr;
}

// The handle is the record's own address. It stays valid while the list grows because the vector
// moves the unique_ptrs, not the records.
PwCursor AddCursorLocked(std::unique_ptr<PwCursorRec> rec) {
    PwCursorRec *raw = rec.get();
    PwGlobal().cursors.push_back(std::move(rec));
    return (PwCursor)raw;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 of the row, shifted right by
// 7 - 2 = 5.
bool MaskBit(const u8 *mask, u32 pitch, i32 x, i32 y) {
    return (mask[(size_t)y * pitch + (u32)x / 8] >> (7 - (u32)x % 8)) & 1;
}

bool CursorSizeOk(i32 width, i32 height) {
    return width > 0 && height > 0 && width <= 64 && height <= 64;
}

// Turns edges into position and size. The resulting messages only collect in out, so the caller
// has to flush it after unlocking.
void Configure(PwWindowRec *w, PwOutbox &out, const PwRect &r) {
    PwInjectConfigureLocked(out, w, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

u32 PwSetWindowStyle(PwWindow window, u32 style) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return 0;
    // A result of 0 is ambiguous: the window is unknown, or its style was 0.
    const u32 previous = w->style;
    w->style = style;
    return previous;
}

bool PwSetWindowTopmost(PwWindow window, bool topmost) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return false;
    // Stored first, because PwX11SetWindowState is given nothing but the record.
    w->topmost = topmost;
    if (w->xid) PwX11SetWindowState(w);
    return true;
}

bool PwIsWindowTopmost(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    return w && w->topmost;
}

bool PwSetWindowFullScreen(PwWindow window, bool fullScreen) {
    // Lives outside the locked block so that it can be flushed once the lock is gone.
    PwOutbox out;
    {
        auto lock = PwLock();
        PwWindowRec *w = PwFind(window);
        if (!w) return false;
        // A repeated request must stop here: going on would overwrite restore with the full-screen
        // rectangle and lose the way back.
        if (w->fullScreen == fullScreen) return true;
        if (fullScreen) {
            // Kept as edges, not as a size: x 100 and width 640 give right 740.
            w->restore = {w->x, w->y, w->x + w->width, w->y + w->height};
            w->fullScreen = true;
            // The monitor the window is on, whole.
            u32 best = 0;
            // Starting at -1 lets monitor 0 win even with no overlap, so a window lying off every
            // monitor still gets one. Ties keep the lower index.
            i64 bestOverlap = -1;
            for (u32 i = 0; i < MonitorCountLocked(); ++i) {
                PwRect monitor, work;
                MonitorLocked(i, &monitor, &work);
                const i64 overlap = Overlap(monitor, w->restore);
                if (overlap > bestOverlap) best = i, bestOverlap = overlap;
            }
            PwRect monitor, work;
            MonitorLocked(best, &monitor, &work);
            Configure(w, out, monitor);
        } else {
            // As on entry, the flag changes before Configure and the X11 call, which both receive
            // the record.
            w->fullScreen = false;
            Configure(w, out, w->restore);
        }
        if (w->xid) PwX11SetWindowState(w);
    }
    PwFlush(out);
    return true;
}

bool PwIsWindowFullScreen(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    return w && w->fullScreen;
}

PwWindow PwFindWindowOfClass(const char *className) {
    if (!className) return nullptr;
    auto lock = PwLock();
    PwWindowRec *found = nullptr;
    for (auto &entry : PwGlobal().windows) {
        PwWindowRec *w = entry.second.get();
        // Among several windows of the class the lowest id wins, so the answer doesn't depend on
        // the container's order.
        if (w->className == className && (!found || w->id < found->id)) found = w;
    }
    return found ? PwHandle(found) : nullptr;
}

bool PwSetWindowOwner(PwWindow window, PwWindow owner) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window), *o = owner ? PwFind(owner) : nullptr;
    // A null owner is accepted and clears the link. An owner id that no longer resolves, or the
    // window itself, is refused with nothing changed.
    if (!w || (owner && !o) || o == w) return false;
    w->owner = owner;
    if (w->xid) PwX11SetOwner(w, o);
    return true;
}

PwWindow PwGetWindowOwner(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    // The stored owner is an id that can outlive its window, so it is looked up again and a stale
    // one reads as no owner.
    return w && w->owner && PwFind(w->owner) ? w->owner : nullptr;
}

// ---- monitors

bool PwHasMonitorFunctions() {
    auto lock = PwLock();
    return PwGlobal().monitorFunctions;
}

PwMonitor PwMonitorFromWindow(PwWindow window, u32 flags) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!PwGlobal().monitorFunctions || !w) return 0;
    // A minimized window is judged by the rectangle it will return to.
    const PwRect rect = w->iconic ? w->restore : PwRect{w->x, w->y, w->x + w->width, w->y + w->height};
    // Both hold handles (index + 1), which leaves 0 free to mean none.
    u32 best = 0, nearest = 0;
    // bestOverlap starts at 0, so here a monitor needs real overlap to be chosen, unlike in
    // PwSetWindowFullScreen. A negative nearestDistance means no monitor has been measured yet.
    i64 bestOverlap = 0, nearestDistance = -1;
    for (u32 i = 0; i < MonitorCountLocked(); ++i) {
        PwRect monitor, work;
        MonitorLocked(i, &monitor, &work);
        const i64 overlap = Overlap(monitor, rect);
        if (overlap > bestOverlap) best = i + 1, bestOverlap = overlap;
        const i64 distance = Distance(monitor, rect);
        if (nearestDistance < 0 || distance < nearestDistance) nearest = i + 1, nearestDistance = distance;
    }
    // The flags matter only when no monitor overlaps the window.
    if (best) return best;
    switch (flags) {
    case PW_MONITOR_DEFAULT_PRIMARY: return 1;
    case PW_MONITOR_DEFAULT_NEAREST: return nearest;
    default: return 0;
    }
}

bool PwGetMonitorInfo(PwMonitor monitor, PwMonitorInfo *info) {
    auto lock = PwLock();
    // Valid handles run from 1 to the count, so handle 1 works even with an empty list.
    if (!info || !PwGlobal().monitorFunctions || !monitor || monitor > MonitorCountLocked()) return false;
    memset(info, 0, sizeof(*info));
    MonitorLocked((u32)monitor - 1, &info->monitor, &info->work);
    info->flags = monitor == 1 ? PW_MONITOR_PRIMARY : 0;
    snprintf(info->device, sizeof(info->device), "DISPLAY%u", (u32)monitor);
    return true;
}

bool PwGetWorkArea(PwRect *rect) {
    if (!rect) return false;
    // Doesn't ask monitorFunctions, so it still answers when the other monitor calls are
    // withdrawn.
    auto lock = PwLock();
    PwRect monitor;
    MonitorLocked(0, &monitor, rect);
    return true;
}

// ---- cursor clip and images

bool PwClipCursor(const PwRect *rect) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    if (!rect) {
        // The old rectangle stays in st.clip. Readers have to test clipOn first.
        st.clipOn = false;
        return true;
    }
    // An inverted rectangle is refused and the previous clip stays, but an empty one is accepted.
    if (rect->left > rect->right || rect->top > rect->bottom) return false;
    st.clipOn = true;
    st.clip = *rect;
    // The right edge is exclusive: 0 to 800 allows x up to 799. For an empty span such as 10 to 10
    // the max raises the upper bound from 9 to 10, since std::clamp needs its low bound not to
    // exceed the high one.
    st.cursor.x = std::clamp(st.cursor.x, rect->left, std::max(rect->left, rect->right - 1));
    st.cursor.y = std::clamp(st.cursor.y, rect->top, std::max(rect->top, rect->bottom - 1));
    return true;
}

bool PwGetClipCursor(PwRect *rect) {
    if (!rect) return false;
    auto lock = PwLock();
    PwState &st = PwGlobal();
    *rect = st.clipOn ? st.clip : ScreenRectLocked();
    return true;
}

PwCursor PwCreateCursor(i32 width, i32 height, i32 hotX, i32 hotY, const u8 *andMask, const u8 *xorMask,
                        u32 pitch) {
    // Each mask row must hold a bit for every pixel: width 10 needs a pitch of at least 2.
    if (!CursorSizeOk(width, height) || !andMask || !xorMask || pitch * 8 < (u32)width) return nullptr;
    auto rec = std::make_unique<PwCursorRec>(PwCursorRec{width, height, hotX, hotY, {}});
    rec->argb.resize((size_t)width * height);
    for (i32 y = 0; y < height; ++y) {
        for (i32 x = 0; x < width; ++x) {
            const bool a = MaskBit(andMask, pitch, x, y), o = MaskBit(xorMask, pitch, x, y);
            // and 1 xor 0: transparent; and 0: black or white; and 1 xor 1 (inverting) shows as black.
            rec->argb[(size_t)y * width + x] = a && !o ? 0 : !a && o ? 0xFFFFFFFF : 0xFF000000;
        }
    }
    // The pixels are built without the lock, as nobody else can reach the record until it joins
    // the list.
    auto lock = PwLock();
    return AddCursorLocked(std::move(rec));
}

PwCursor PwCreateColorCursor(i32 width, i32 height, i32 hotX, i32 hotY, const u8 *mask, u32 maskPitch,
                             const void *color, u32 bitsPerPixel) {
    if (!CursorSizeOk(width, height) || !mask || !color || maskPitch * 8 < (u32)width ||
        (bitsPerPixel != 32 && bitsPerPixel != 16))
        return nullptr;
    auto rec = std::make_unique<PwCursorRec>(PwCursorRec{width, height, hotX, hotY, {}});
    rec->argb.resize((size_t)width * height);
    for (i32 y = 0; y < height; ++y) {
        for (i32 x = 0; x < width; ++x) {
            u32 c;
            if (bitsPerPixel == 32) {
                // The unused top byte is dropped so that it can't leak into the alpha set below.
                c = ((const u32 *)color)[(size_t)y * width + x] & 0xFFFFFF;
            } else {
                const u16 p = ((const u16 *)color)[(size_t)y * width + x];
                const u32 r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
                // Repeating the top bits in the low ones stretches each channel to the full 8-bit
                // range: red 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                c = ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
            }
            rec->argb[(size_t)y * width + x] = MaskBit(mask, maskPitch, x, y) ? 0 : 0xFF000000 | c;
        }
    }
    auto lock = PwLock();
    return AddCursorLocked(std::move(rec));
}

bool PwDestroyCursor(PwCursor cursor) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    PwCursorRec *rec = FindCursorLocked(cursor);
    if (!rec) return false;
    // The plain pointers to the record, here and in classCursors, must be cleared before the erase
    // below frees it.
    if (st.cursorShown == rec) {
        st.cursorShown = nullptr;
        PwX11SetCursorImage(nullptr);
    }
    for (auto &entry : st.classCursors)
        if (entry.second == rec) entry.second = nullptr;
    for (auto it = st.cursors.begin(); it != st.cursors.end(); ++it) {
        if (it->get() == rec) {
            st.cursors.erase(it);
            // The erase invalidates the iterator, so the loop must end here.
            break;
        }
    }
    return true;
}

PwCursor PwSetCursor(PwCursor cursor) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    PwCursorRec *previous = st.cursorShown;
    PwCursorRec *rec = FindCursorLocked(cursor);
    // Null is a valid request and shows no image of ours. An unknown cursor changes nothing, yet
    // the shown one is still returned.
    if (cursor && !rec) return (PwCursor)previous;
    st.cursorShown = rec;
    if (rec != previous) PwX11SetCursorImage(rec);
    return (PwCursor)previous;
}

PwCursor PwGetCursor() {
    auto lock = PwLock();
    return (PwCursor)PwGlobal().cursorShown;
}

PwCursor PwSetClassCursor(PwWindow window, PwCursor cursor) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return nullptr;
    // Keyed by class name, so the change applies to all windows of the class. The first use
    // inserts a null entry, which makes the previous cursor null.
    PwCursorRec *&slot = PwGlobal().classCursors[w->className];
    PwCursorRec *previous = slot;
    slot = FindCursorLocked(cursor);
    return (PwCursor)previous;
}

// ---- test control

void PwTestSetMonitors(const PwRect *monitors, const PwRect *workAreas, u32 count) {
    auto lock = PwLock();
    PwState &st = PwGlobal();
    // A null array counts as zero entries, and an empty monitor list brings back the single-screen
    // fallback.
    st.monitors.assign(monitors, monitors + (monitors ? count : 0));
    st.workAreas.assign(workAreas, workAreas + (workAreas ? count : 0));
    // MonitorLocked indexes both lists with one number, so they must be equally long. Without
    // matching work areas, each monitor is its own work area.
    if (st.workAreas.size() != st.monitors.size()) st.workAreas = st.monitors;
}

void PwTestSetMonitorFunctions(bool present) {
    auto lock = PwLock();
    PwGlobal().monitorFunctions = present;
}

void PwTestDisplayChange(i32 width, i32 height, u32 bitsPerPixel) {
    PwOutbox out;
    {
        auto lock = PwLock();
        PwState &st = PwGlobal();
        st.screenWidth = width;
        st.screenHeight = height;
        // Width goes in the low 16 bits and height in the high ones: 1024 x 768 gives 0x03000400.
        // The u32 step keeps a large height from being sign-extended.
        const intptr_t size = (intptr_t)(u32)(((u32)(u16)width) | ((u32)(u16)height << 16));
        for (auto &entry : st.windows) {
            PwDelivery d{PwHandle(entry.second.get()),
                         PW_MSG_DISPLAYCHANGE,
                         bitsPerPixel,
                         size,
                         false,
                         {0, 0},
                         PwNowLocked(),
                         st.cursor};
            out.push_back(d);
        }
    }
    PwFlush(out);
}

bool PwTestReadCursor(PwCursor cursor, i32 *width, i32 *height, i32 *hotX, i32 *hotY, u32 *pixels) {
    auto lock = PwLock();
    PwCursorRec *rec = FindCursorLocked(cursor);
    if (!rec) return false;
    *width = rec->width;
    *height = rec->height;
    *hotX = rec->hotX;
    *hotY = rec->hotY;
    // pixels may be null to ask for the size first. Otherwise it needs room for width x height
    // values.
    if (pixels) memcpy(pixels, rec->argb.data(), rec->argb.size() * sizeof(u32));
    return true;
}

PwCursor PwTestGetClassCursor(PwWindow window) {
    auto lock = PwLock();
    PwWindowRec *w = PwFind(window);
    if (!w) return nullptr;
    // Uses find rather than [], so that reading doesn't add an entry for the class.
    auto it = PwGlobal().classCursors.find(w->className);
    return it == PwGlobal().classCursors.end() ? nullptr : (PwCursor)it->second;
}
