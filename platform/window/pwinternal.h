// Shared state of the window stand-in's parts (core, drawing, X11 back end). Everything here is guarded
// by PwLock(); window procedures are never called with it held.
#pragma once

#include "platform/window/pwindow.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct PwQueue;

struct PwTimer {
    uintptr_t id;
    u32 period;
    u32 due;
};

struct PwWindowRec {
    u32 id;
    std::string className;
    PwWindowProc proc;
    u32 classStyle;
    std::string title;
    u32 style;
    i32 x, y;          // client origin on the screen
    i32 width, height; // client size
    uintptr_t userData;
    PwQueue *queue;
    bool visible, iconic, invalid, trackLeave;
    std::vector<u8> surface; // what the window shows: 24-bit BGR rows of stride SurfaceStride(width)
    std::vector<PwTimer> timers;
    unsigned long xid; // X11 window, 0 without
    bool topmost, fullScreen;
    PwRect restore; // outer rectangle before full screen
    PwWindow owner;
};

struct PwCursorRec {
    i32 width, height, hotX, hotY;
    std::vector<u32> argb; // alpha 0 where transparent
};

struct PwQueueEntry {
    PwWindow window;
    u32 message;
    uintptr_t wParam;
    intptr_t lParam;
    u32 time;
    PwPoint point;
    bool sent;      // delivered inside Peek/Get to the procedure, never returned
    char16_t ch[2]; // key-down: the characters the key types (for PwTranslateMessage)
};

struct PwQueue {
    std::thread::id owner;
    std::deque<PwQueueEntry> entries;
    bool quit = false;
    i32 quitCode = 0;
    int wakeFd = -1; // eventfd written whenever something is queued
};

struct PwKeyLayout;

struct PwState {
    std::unordered_map<std::string, PwClass> classes;
    std::unordered_map<std::string, std::string> classNames;
    std::unordered_map<u32, std::unique_ptr<PwWindowRec>> windows;
    std::unordered_map<std::thread::id, std::unique_ptr<PwQueue>> queues;
    u32 nextId = 1;
    PwWindow focus = nullptr;
    PwWindow capture = nullptr;
    PwWindow hover = nullptr; // window under the pointer
    PwPoint cursor{0, 0};
    i32 cursorCounter = 0;
    i32 screenWidth = 1024, screenHeight = 768;
    u8 keyDown[256] = {};   // by virtual key, as of the last key input
    u8 keyToggle[256] = {}; // Caps Lock, Num Lock, Scroll Lock
    u8 scanDown[512] = {};  // by scan code, +256 for extended keys
    const PwKeyLayout *layout = nullptr;
    // Double clicks: the last press of each button.
    u32 lastPressTime[5] = {};
    PwWindow lastPressWindow[5] = {};
    PwPoint lastPressPoint[5] = {};
    bool lastPressValid[5] = {};
    u32 (*clock)() = nullptr;
    bool appActive = false;
    // Monitors (screen rectangles and work areas; none set: one of the screen's size).
    std::vector<PwRect> monitors, workAreas;
    bool monitorFunctions = true;
    bool clipOn = false;
    PwRect clip{0, 0, 0, 0};
    std::vector<std::unique_ptr<PwCursorRec>> cursors;
    PwCursorRec *cursorShown = nullptr;
    std::unordered_map<std::string, PwCursorRec *> classCursors;
};

std::unique_lock<std::mutex> PwLock();
PwState &PwGlobal();
PwWindowRec *PwFind(PwWindow window); // lock held; null for a stale id
// The topmost shown window under a screen point (lock held).
PwWindowRec *PwWindowAtLocked(i32 x, i32 y);
inline PwWindow PwHandle(const PwWindowRec *rec) {
    return (PwWindow)(uintptr_t)rec->id;
}
u32 PwNowLocked();
inline u32 PwSurfaceStride(i32 width) {
    return ((u32)width * 3 + 3) & ~3u;
}

// Deliveries collected under the lock and carried out after it is released: procedures run without it.
struct PwDelivery {
    PwWindow window;
    u32 message;
    uintptr_t wParam;
    intptr_t lParam;
    bool post;
    char16_t ch[2];
    u32 time;
    PwPoint point;
    void (*call)(PwWindow window) = nullptr; // instead of a message: called with the window
};
using PwOutbox = std::vector<PwDelivery>;
void PwFlush(PwOutbox &out);

// Input as the back ends report it (lock held). The key goes to the focus window; chars may be null to
// take the typed characters from the current layout.
void PwInjectKeyLocked(PwOutbox &out, u32 scan, bool extended, bool down, u32 time, const char16_t *chars);
// A key whose virtual key is given (synthesised input).
void PwInjectKeyVk(PwOutbox &out, u32 scan, bool extended, bool down, u32 time, u32 vk);
void PwInjectMotionLocked(PwOutbox &out, PwWindowRec *w, i32 x, i32 y, u32 time);
void PwInjectButtonLocked(PwOutbox &out, PwWindowRec *w, u32 button, bool down, i32 x, i32 y, u32 time);
void PwInjectWheelLocked(PwOutbox &out, PwWindowRec *w, i32 delta, i32 x, i32 y, u32 time);
void PwInjectLeaveLocked(PwOutbox &out, PwWindowRec *w);
void PwInjectFocusLocked(PwOutbox &out, PwWindowRec *w);
void PwInjectConfigureLocked(PwOutbox &out, PwWindowRec *w, i32 x, i32 y, i32 width, i32 height);
void PwInjectCloseLocked(PwOutbox &out, PwWindowRec *w);

// Keyboard layouts (pwkeys.cpp).
const PwKeyLayout *PwLayoutFind(const char *id);
const PwKeyLayout *PwLayoutUs();
// The virtual key of a scan code on a layout as key messages carry it (numeric pad by Num Lock).
u32 PwLayoutKeyVk(const PwKeyLayout *layout, u32 scan, bool extended, bool numLock);
// The characters a key types with the given modifier state; 0 when none.
char16_t PwLayoutKeyChar(const PwKeyLayout *layout, u32 scan, bool extended, bool shift, bool caps,
                         bool numLock);
u32 PwLayoutMap(const PwKeyLayout *layout, u32 code, u32 mapType);
// A layout built by the X11 back end from the display's keymap: entries for scan codes 0 to 127.
struct PwLayoutKeyDef {
    u8 vk;
    char16_t normal, shifted;
    bool normalDead, shiftedDead, letter;
};
const PwKeyLayout *PwLayoutFromKeys(const PwLayoutKeyDef *keys);
const PwLayoutKeyDef *PwLayoutKeys(const PwKeyLayout *layout);

// X11 back end (pwx11.cpp, or stubs without X11). All calls with the lock held.
bool PwX11Active();
void PwX11SetWindowState(PwWindowRec *w); // topmost and full screen
void PwX11SetOwner(PwWindowRec *w, PwWindowRec *owner);
void PwX11SetCursorImage(PwCursorRec *cursor); // null: the system's arrow
bool PwX11EnsureOpen(); // opens the display named by $DISPLAY once; false: stay headless
void PwX11Close();      // only when no window exists
bool PwX11CreateWindow(PwWindowRec *w);
void PwX11DestroyWindow(PwWindowRec *w);
void PwX11SetTitle(PwWindowRec *w);
void PwX11Show(PwWindowRec *w, i32 command);
void PwX11Move(PwWindowRec *w);
void PwX11Present(PwWindowRec *w, i32 x, i32 y, i32 width, i32 height);
void PwX11SetFocus(PwWindowRec *w);
void PwX11Capture(PwWindowRec *w); // null releases
void PwX11WarpPointer(i32 x, i32 y);
bool PwX11QueryPointer(PwPoint *point);
void PwX11UpdateCursor();
int PwX11Fd();
bool PwX11IsMapped(PwWindowRec *w);    // -1 without a display
void PwX11Drain(PwOutbox &out);        // reads every pending event into the queues
bool PwX11KeyHeld(u32 vk, bool *held); // false when it cannot tell
bool PwX11ScreenSize(i32 *width, i32 *height);
bool PwX11FindWindow(const char *classPrefix, const char *title, bool activate);
bool PwX11SelectionOwn(const std::string &utf8);
bool PwX11SelectionRead(std::string *utf8, i32 timeoutMs);
