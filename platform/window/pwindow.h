// Stands in for the system's window service (user32, and the few gdi32 drawing calls the program makes):
// windows of registered classes with a window procedure, a message queue per thread carrying the system's
// message meanings (virtual-key numbers, scan codes, mouse buttons, wheel, activation, size, close),
// keyboard focus, mouse capture, the cursor, key state, keyboard layouts, timers and plain 24-bit drawing
// with a built-in font.
//
// Two back ends: an X11 window when the library was found at build time and $DISPLAY names a display that
// opens, else headless windows that exist only in this process. Both feed the same queues; the test
// control (pwtest.h) posts input into them and reads back what a window shows.
#pragma once

#include "base/core/types.h"

#include <cstdint>

struct PwWindowTag;
using PwWindow = PwWindowTag *; // a window id, never a pointer; stale ids are refused

using PwWindowProc = intptr_t (*)(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);

struct PwPoint {
    i32 x, y;
};
struct PwRect {
    i32 left, top, right, bottom;
};

// One queued message as GetMessage returns it.
struct PwMsg {
    PwWindow window;
    u32 message;
    uintptr_t wParam;
    intptr_t lParam;
    u32 time; // milliseconds of the window service's clock
    PwPoint point;
    char16_t typed[2]; // key-down: the characters the key types, for PwTranslateMessage
};

// Message numbers (the system's own numbering).
constexpr u32 PW_MSG_CREATE = 0x0001;
constexpr u32 PW_MSG_DESTROY = 0x0002;
constexpr u32 PW_MSG_MOVE = 0x0003;
constexpr u32 PW_MSG_SIZE = 0x0005;
constexpr u32 PW_MSG_ACTIVATE = 0x0006;
constexpr u32 PW_MSG_SETFOCUS = 0x0007;
constexpr u32 PW_MSG_KILLFOCUS = 0x0008;
constexpr u32 PW_MSG_PAINT = 0x000F;
constexpr u32 PW_MSG_CLOSE = 0x0010;
constexpr u32 PW_MSG_ERASEBKGND = 0x0014;
constexpr u32 PW_MSG_QUIT = 0x0012;
constexpr u32 PW_MSG_ACTIVATEAPP = 0x001C;
constexpr u32 PW_MSG_SETCURSOR = 0x0020;
constexpr u32 PW_MSG_INPUTLANGCHANGE = 0x0051;
constexpr u32 PW_MSG_DISPLAYCHANGE =
    0x007E; // wParam: bits per pixel; lParam: the screen's width | height << 16
constexpr u32 PW_MSG_NCHITTEST = 0x0084;
constexpr u32 PW_MSG_KEYDOWN = 0x0100;
constexpr u32 PW_MSG_KEYUP = 0x0101;
constexpr u32 PW_MSG_CHAR = 0x0102;
constexpr u32 PW_MSG_SYSKEYDOWN = 0x0104;
constexpr u32 PW_MSG_SYSKEYUP = 0x0105;
constexpr u32 PW_MSG_SYSCHAR = 0x0106;
constexpr u32 PW_MSG_IME_STARTCOMPOSITION = 0x010D;
constexpr u32 PW_MSG_IME_ENDCOMPOSITION = 0x010E;
constexpr u32 PW_MSG_IME_COMPOSITION = 0x010F;
constexpr u32 PW_MSG_SYSCOMMAND = 0x0112;
constexpr u32 PW_MSG_TIMER = 0x0113;
constexpr u32 PW_MSG_MOUSEMOVE = 0x0200;
constexpr u32 PW_MSG_LBUTTONDOWN = 0x0201;
constexpr u32 PW_MSG_LBUTTONUP = 0x0202;
constexpr u32 PW_MSG_LBUTTONDBLCLK = 0x0203;
constexpr u32 PW_MSG_RBUTTONDOWN = 0x0204;
constexpr u32 PW_MSG_RBUTTONUP = 0x0205;
constexpr u32 PW_MSG_RBUTTONDBLCLK = 0x0206;
constexpr u32 PW_MSG_MBUTTONDOWN = 0x0207;
constexpr u32 PW_MSG_MBUTTONUP = 0x0208;
constexpr u32 PW_MSG_MBUTTONDBLCLK = 0x0209;
constexpr u32 PW_MSG_MOUSEWHEEL = 0x020A;
constexpr u32 PW_MSG_XBUTTONDOWN = 0x020B;
constexpr u32 PW_MSG_XBUTTONUP = 0x020C;
constexpr u32 PW_MSG_XBUTTONDBLCLK = 0x020D;
constexpr u32 PW_MSG_CAPTURECHANGED = 0x0215;
constexpr u32 PW_MSG_DEVICECHANGE = 0x0219;
constexpr u32 PW_MSG_IME_SETCONTEXT = 0x0281;
constexpr u32 PW_MSG_IME_NOTIFY = 0x0282;
constexpr u32 PW_MSG_MOUSELEAVE = 0x02A3;
constexpr u32 PW_MSG_APP = 0x8000;

// Parameter values.
constexpr u32 PW_WA_INACTIVE = 0, PW_WA_ACTIVE = 1;
constexpr u32 PW_SC_KEYMENU = 0xF100, PW_SC_CLOSE = 0xF060, PW_SC_MAXIMIZE = 0xF030;
// PW_MSG_SIZE wParam.
constexpr u32 PW_SIZE_RESTORED = 0, PW_SIZE_MINIMIZED = 1, PW_SIZE_MAXIMIZED = 2;
constexpr intptr_t PW_HT_CLIENT = 1; // PW_MSG_NCHITTEST: the point is in the client area
constexpr u32 PW_DEVICE_ARRIVAL = 0x8000, PW_DEVICE_REMOVE_COMPLETE = 0x8004;
constexpr u32 PW_XBUTTON1 = 1, PW_XBUTTON2 = 2;
constexpr i32 PW_WHEEL_DELTA = 120;
// Key message lParam: repeat count (bits 0-15), scan code (16-23), extended key (24), Alt held (29),
// key was down before (30), key is being released (31).
constexpr u32 PW_KEY_EXTENDED = 1u << 24;
constexpr u32 PW_KEY_ALT = 1u << 29;
constexpr u32 PW_KEY_WAS_DOWN = 1u << 30;
constexpr u32 PW_KEY_UP = 1u << 31;

// Window styles and class styles.
constexpr u32 PW_STYLE_VISIBLE = 0x10000000;
constexpr u32 PW_STYLE_CAPTION = 0x00C00000;
constexpr u32 PW_STYLE_SYSMENU = 0x00080000;
constexpr u32 PW_STYLE_THICKFRAME = 0x00040000;
constexpr u32 PW_STYLE_MINIMIZEBOX = 0x00020000;
constexpr u32 PW_STYLE_MAXIMIZEBOX = 0x00010000;
constexpr u32 PW_STYLE_OVERLAPPEDWINDOW =
    PW_STYLE_CAPTION | PW_STYLE_SYSMENU | PW_STYLE_THICKFRAME | PW_STYLE_MINIMIZEBOX | PW_STYLE_MAXIMIZEBOX;
constexpr u32 PW_STYLE_POPUP = 0x80000000;
constexpr u32 PW_CLASS_DBLCLKS = 0x0008; // the class receives double-click messages

// Virtual-key numbers (the system's public numbering; letters and digits are their ASCII codes).
constexpr u32 PW_VK_LBUTTON = 0x01, PW_VK_RBUTTON = 0x02, PW_VK_MBUTTON = 0x04, PW_VK_XBUTTON1 = 0x05,
              PW_VK_XBUTTON2 = 0x06;
constexpr u32 PW_VK_BACK = 0x08, PW_VK_TAB = 0x09, PW_VK_CLEAR = 0x0C, PW_VK_RETURN = 0x0D;
constexpr u32 PW_VK_SHIFT = 0x10, PW_VK_CONTROL = 0x11, PW_VK_MENU = 0x12, PW_VK_PAUSE = 0x13;
constexpr u32 PW_VK_CAPITAL = 0x14, PW_VK_KANA = 0x15, PW_VK_KANJI = 0x19, PW_VK_ESCAPE = 0x1B;
constexpr u32 PW_VK_SPACE = 0x20, PW_VK_PRIOR = 0x21, PW_VK_NEXT = 0x22, PW_VK_END = 0x23, PW_VK_HOME = 0x24;
constexpr u32 PW_VK_LEFT = 0x25, PW_VK_UP = 0x26, PW_VK_RIGHT = 0x27, PW_VK_DOWN = 0x28;
constexpr u32 PW_VK_SNAPSHOT = 0x2C, PW_VK_INSERT = 0x2D, PW_VK_DELETE = 0x2E;
constexpr u32 PW_VK_LWIN = 0x5B, PW_VK_RWIN = 0x5C, PW_VK_APPS = 0x5D;
constexpr u32 PW_VK_NUMPAD0 = 0x60, PW_VK_MULTIPLY = 0x6A, PW_VK_ADD = 0x6B, PW_VK_SUBTRACT = 0x6D;
constexpr u32 PW_VK_DECIMAL = 0x6E, PW_VK_DIVIDE = 0x6F, PW_VK_F1 = 0x70, PW_VK_F4 = 0x73, PW_VK_F10 = 0x79;
constexpr u32 PW_VK_F11 = 0x7A, PW_VK_F12 = 0x7B;
constexpr u32 PW_VK_NUMLOCK = 0x90, PW_VK_SCROLL = 0x91;
constexpr u32 PW_VK_OEM_1 = 0xBA, PW_VK_OEM_PLUS = 0xBB, PW_VK_OEM_COMMA = 0xBC, PW_VK_OEM_MINUS = 0xBD;
constexpr u32 PW_VK_OEM_PERIOD = 0xBE, PW_VK_OEM_2 = 0xBF, PW_VK_OEM_3 = 0xC0, PW_VK_OEM_4 = 0xDB;
constexpr u32 PW_VK_OEM_5 = 0xDC, PW_VK_OEM_6 = 0xDD, PW_VK_OEM_7 = 0xDE, PW_VK_OEM_8 = 0xDF;
constexpr u32 PW_VK_OEM_102 = 0xE2, PW_VK_PROCESSKEY = 0xE5;

// Classes and windows. A class registered again under the same name keeps its first registration and the
// call returns false.
struct PwClass {
    const char *name;
    PwWindowProc proc;
    u32 style;  // PW_CLASS_...
    u32 iconId; // resource number of the icon; shown as the window's icon where the back end has one
};
bool PwRegisterClass(const PwClass *windowClass);
// x and y name the window's outer top-left on the screen, width and height its outer size (there is no
// frame: the client area is the whole window). PW_MSG_CREATE reaches the procedure before this returns,
// with lParam pointing at a void * that holds createParam; null when the class is unknown or the
// procedure answered -1.
PwWindow PwCreateWindow(const char *className, const char *title, u32 style, i32 x, i32 y, i32 width,
                        i32 height, void *createParam);
// Sends PW_MSG_DESTROY, releases focus and capture held by the window and forgets it.
bool PwDestroyWindow(PwWindow window);
bool PwIsWindow(PwWindow window);
// The style the window was created with; 0 for an unknown window.
u32 PwGetWindowStyle(PwWindow window);
// Whether windows show on a display (the X11 back end opened $DISPLAY); false when they are headless.
bool PwHasDisplay();
// The default procedure: PW_MSG_CLOSE destroys the window, PW_MSG_PAINT validates it, PW_MSG_SYSCOMMAND
// with PW_SC_CLOSE sends PW_MSG_CLOSE, PW_MSG_SYSCHAR sends PW_MSG_SYSCOMMAND PW_SC_KEYMENU with the
// character in lParam (Alt+Enter reaches the window as that command); everything else gives 0.
intptr_t PwDefWindowProc(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);
intptr_t PwSendMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);
bool PwPostMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam);
void PwPostQuitMessage(i32 exitCode);
uintptr_t PwSetWindowData(PwWindow window, uintptr_t data); // returns the previous value
uintptr_t PwGetWindowData(PwWindow window);
bool PwGetWindowText(PwWindow window, char *dst, u32 bytes); // UTF-8
bool PwSetWindowText(PwWindow window, const char *text);
// Replaces the style (the frame follows at once); returns the previous one, 0 for an unknown window.
u32 PwSetWindowStyle(PwWindow window, u32 style);
// A topmost window stays above the windows that are not.
bool PwSetWindowTopmost(PwWindow window, bool topmost);
bool PwIsWindowTopmost(PwWindow window);
// A full-screen window covers its monitor and has no frame; the display's mode never changes (on X11 the
// window manager's full-screen state). Its size messages carry PW_SIZE_MAXIMIZED. Leaving full screen
// gives the window back the rectangle it had before.
bool PwSetWindowFullScreen(PwWindow window, bool fullScreen);
bool PwIsWindowFullScreen(PwWindow window);
// One of this process's windows of the class, or null.
PwWindow PwFindWindowOfClass(const char *className);
// An owned window stays above its owner (on X11 a transient window of it); null: no owner.
bool PwSetWindowOwner(PwWindow window, PwWindow owner);
PwWindow PwGetWindowOwner(PwWindow window);
// Finds a top-level window whose class name starts with classPrefix and whose title equals title, among
// this process's windows and, with X11, the display's other clients; with activate it is raised and given
// the focus.
bool PwFindWindow(const char *classPrefix, const char *title, bool activate);

// The calling thread's queue. Peek and Get first deliver messages other threads sent to this thread's
// windows, then return posted input; timers and paint requests come when nothing else waits.
bool PwPeekMessage(PwMsg *msg, bool remove);
// Blocks until a message arrives; 0 for PW_MSG_QUIT, else 1.
i32 PwGetMessage(PwMsg *msg);
// Waits at most timeoutMs (-1 without limit) for a message; false when none came.
bool PwWaitMessage(i32 timeoutMs);
// Posts the character message of a key-down (PW_MSG_CHAR, or PW_MSG_SYSCHAR with Alt); true when one was
// made.
bool PwTranslateMessage(const PwMsg *msg);
intptr_t PwDispatchMessage(const PwMsg *msg);

// Geometry.
bool PwGetClientRect(PwWindow window, PwRect *rect);
bool PwGetWindowRect(PwWindow window, PwRect *rect);
bool PwClientToScreen(PwWindow window, PwPoint *point);
bool PwScreenToClient(PwWindow window, PwPoint *point);
bool PwAdjustWindowRect(PwRect *rect, u32 style); // windows have no frame here: the rect stays
bool PwMoveWindow(PwWindow window, i32 x, i32 y, i32 width, i32 height);
constexpr i32 PW_SHOW_NORMAL = 1, PW_SHOW_MINIMIZE = 6, PW_SHOW_RESTORE = 9, PW_SHOW_HIDE = 0;
bool PwShowWindow(PwWindow window, i32 command);
bool PwIsIconic(PwWindow window);
constexpr i32 PW_SM_CXSCREEN = 0, PW_SM_CYSCREEN = 1, PW_SM_MEDIACENTER = 87;
i32 PwGetSystemMetric(i32 index);

// Monitors. The multi-monitor functions may be missing (an old system; the test control withdraws them),
// in which case every call below but PwGetWorkArea answers 0 or false.
using PwMonitor = uintptr_t; // 0: none
constexpr u32 PW_MONITOR_DEFAULT_NULL = 0, PW_MONITOR_DEFAULT_PRIMARY = 1, PW_MONITOR_DEFAULT_NEAREST = 2;
constexpr u32 PW_MONITOR_PRIMARY = 1; // PwMonitorInfo flags
struct PwMonitorInfo {
    PwRect monitor; // screen coordinates
    PwRect work;    // the monitor without the desktop's panels
    u32 flags;
    char device[32];
};
bool PwHasMonitorFunctions();
// The monitor the window overlaps most; without overlap, by the flags: none, the primary or the nearest.
PwMonitor PwMonitorFromWindow(PwWindow window, u32 flags);
bool PwGetMonitorInfo(PwMonitor monitor, PwMonitorInfo *info);
// The primary monitor's work area.
bool PwGetWorkArea(PwRect *rect);

// Focus, capture and the cursor (screen coordinates).
PwWindow PwGetFocus();
PwWindow PwSetFocus(PwWindow window); // returns the window that had it
PwWindow PwSetCapture(PwWindow window);
bool PwReleaseCapture();
PwWindow PwGetCapture();
bool PwTrackMouseLeave(PwWindow window); // one PW_MSG_MOUSELEAVE when the pointer leaves the window
bool PwGetCursorPos(PwPoint *point);
bool PwSetCursorPos(i32 x, i32 y);
i32 PwShowCursor(bool show); // the display counter: the cursor shows while it is 0 or more
// Keeps the pointer inside the rectangle (null: anywhere); returns false without a change.
bool PwClipCursor(const PwRect *rect);
// The rectangle the pointer is kept in: the screen when not clipped.
bool PwGetClipCursor(PwRect *rect);
// Cursor images. A monochrome cursor: per pixel one bit of the and-mask and one of the xor-mask (most
// significant bit first, rows of pitch bytes): and 1, xor 0 is transparent. A colour cursor: a mask with
// 1 for a transparent pixel and the colour image, 32-bit 0xXXRRGGBB or 16-bit RGB 565 rows of
// width x bytes-per-pixel bytes.
struct PwCursorRec;
using PwCursor = PwCursorRec *;
PwCursor PwCreateCursor(i32 width, i32 height, i32 hotX, i32 hotY, const u8 *andMask, const u8 *xorMask,
                        u32 pitch);
PwCursor PwCreateColorCursor(i32 width, i32 height, i32 hotX, i32 hotY, const u8 *mask, u32 maskPitch,
                             const void *color, u32 bitsPerPixel);
// A destroyed cursor stops being shown and stops being any class's cursor; stale cursors are refused.
bool PwDestroyCursor(PwCursor cursor);
// The cursor shown over this process's windows (null: the system's arrow); returns the previous one.
PwCursor PwSetCursor(PwCursor cursor);
PwCursor PwGetCursor();
// The cursor a window class shows; returns the previous one.
PwCursor PwSetClassCursor(PwWindow window, PwCursor cursor);

// Key state by virtual key: bit 15 set while held; PwGetKeyState adds the toggle in bit 0 (Caps Lock,
// Num Lock). PwGetAsyncKeyState reads the keyboard now, PwGetKeyState as of the last key input.
u16 PwGetAsyncKeyState(u32 vk);
u16 PwGetKeyState(u32 vk);
// Synthesises one key transition of a virtual key, as if typed (its scan code from the current layout).
void PwSendKeyInput(u32 vk, bool up);

// Keyboard layouts, named by their 8-digit identifiers ("00000409" US English, "0000040C" French,
// "00000407" German); null for a layout this service does not know.
struct PwLayoutTag;
using PwLayout = PwLayoutTag *;
PwLayout PwLoadKeyboardLayout(const char *id);
PwLayout PwGetKeyboardLayout(); // the user's current layout
constexpr u32 PW_MAP_VK_TO_VSC = 0, PW_MAP_VSC_TO_VK = 1, PW_MAP_VK_TO_CHAR = 2;
constexpr u32 PW_CHAR_DEAD = 0x80000000; // a VK_TO_CHAR result with this bit is a dead key
// The mapping on one layout (null: the current one); 0 when there is none. Scan codes are the 8-bit codes
// of the PC keyboard, without the extended prefix. Characters are UTF-16 units, letters in capitals.
u32 PwMapVirtualKey(u32 code, u32 mapType, PwLayout layout);

// Timers of a window: PW_MSG_TIMER with wParam = id every period once the queue is otherwise idle.
bool PwSetTimer(PwWindow window, uintptr_t id, u32 periodMs);
bool PwKillTimer(PwWindow window, uintptr_t id);
// The window service's millisecond clock (message times, timers, double clicks).
u32 PwGetTickCount();
constexpr u32 PW_DOUBLE_CLICK_MS = 500;

// Drawing. Bitmaps are 24-bit, top-down, blue-green-red, rows padded to 4 bytes.
struct PwDcRec;
struct PwBitmapRec;
struct PwFontRec;
using PwDc = PwDcRec *;
using PwBitmap = PwBitmapRec *;
using PwFont = PwFontRec *;
using PwColor = u32; // 0x00BBGGRR
inline PwColor PwRgb(u8 r, u8 g, u8 b) {
    return (u32)r | ((u32)g << 8) | ((u32)b << 16);
}
constexpr i32 PW_COLOR_BTNFACE = 15;
PwColor PwGetSysColor(i32 index);

PwBitmap PwCreateBitmap(i32 width, i32 height, u8 **bits);
void PwDeleteBitmap(PwBitmap bitmap);
// height < 0: character height, > 0: cell height (both give a font whose lines are |height| pixels);
// weight 400 normal, 700 bold. The built-in font has one face; the face name is kept only.
PwFont PwCreateFont(i32 height, i32 weight, bool underline, const char *face);
PwFont PwGetStockFont(); // the default interface font
void PwDeleteFont(PwFont font);
// Window drawing targets: Begin/EndPaint while handling PW_MSG_PAINT (validates the window), GetDc/ReleaseDc
// otherwise. Drawing on a window target changes what the window shows.
PwDc PwBeginPaint(PwWindow window);
void PwEndPaint(PwWindow window, PwDc dc);
PwDc PwGetDc(PwWindow window);
void PwReleaseDc(PwWindow window, PwDc dc);
PwDc PwCreateMemoryDc();
void PwDeleteDc(PwDc dc);
PwBitmap PwSelectBitmap(PwDc dc, PwBitmap bitmap);
PwFont PwSelectFont(PwDc dc, PwFont font);
void PwSetTextColor(PwDc dc, PwColor color);
constexpr u32 PW_TA_LEFT = 0, PW_TA_RIGHT = 2, PW_TA_CENTER = 6, PW_TA_TOP = 0, PW_TA_BOTTOM = 8;
void PwSetTextAlign(PwDc dc, u32 align);
// Text is UTF-8 (length in bytes); the background stays (transparent drawing). clip may be null.
bool PwTextOut(PwDc dc, i32 x, i32 y, const PwRect *clip, const char *text, u32 bytes);
// How many bytes of text fit in maxWidth pixels (never a part of a character) and the whole text's width.
bool PwGetTextExtent(PwDc dc, const char *text, u32 bytes, i32 maxWidth, u32 *fitBytes, i32 *width);
i32 PwGetFontHeight(PwFont font);
bool PwBitBlt(PwDc dst, i32 x, i32 y, i32 width, i32 height, PwDc src, i32 srcX, i32 srcY);
void PwInvalidate(PwWindow window);

// The text selection shared with other programs (the X11 CLIPBOARD selection); there only while the X11
// back end has a display. Used by the clipboard stand-in.
bool PwSelectionAvailable();
// This process offers the text (UTF-8, bytes long) to other programs until another one takes the selection.
bool PwSelectionOwn(const char *utf8, u32 bytes);
// The selection's text (UTF-8) from whichever program offers it, waiting at most timeoutMs, handed to proc,
// which copies what it keeps; false (proc not called) when there is none.
using PwSelectionTextProc = void (*)(void *context, const char *utf8, u32 bytes);
bool PwSelectionRead(PwSelectionTextProc proc, void *context, i32 timeoutMs);

// The desktop's X input method (X11 back end only). The input-method stand-in registers a sink; while a
// window takes its typing through the input method, the back end reports what the input method draws as
// the composition (its preedit text, per-character feedback and caret) and the text it commits. The
// record functions run with the window service's lock held and must only record; after each of them
// deliver runs once, without the lock, on the thread that read the display, in the order of the records.
constexpr u32 PW_IME_FEEDBACK_REVERSE = 1, PW_IME_FEEDBACK_UNDERLINE = 2, PW_IME_FEEDBACK_HIGHLIGHT = 4;
struct PwImeSink {
    void (*start)(PwWindow window);
    // The whole composition after a change: text (chars UTF-16 units, feedback one per unit) and the
    // caret within it.
    void (*draw)(PwWindow window, const char16_t *text, const u32 *feedback, u32 chars, u32 caret);
    void (*done)(PwWindow window);
    void (*commit)(PwWindow window, const char16_t *text, u32 chars);
    void (*deliver)(PwWindow window);
};
void PwImeSetSink(const PwImeSink *sink); // null: no reports
// Turns typing through the desktop's input method on or off for the window. The input method is opened
// the first time it is wanted, when $XMODIFIERS names one ("@im=NAME", not "none") and the locale's
// text is UTF-8. True when the window now types through it.
bool PwImeActivate(PwWindow window, bool on);
// Ends the window's composition at the input method; with commit its text is committed, else dropped.
void PwImeReset(PwWindow window, bool commit);
// The language id (system numbering) of the open input method's locale; 0 while none is open.
u32 PwImeLanguage();
