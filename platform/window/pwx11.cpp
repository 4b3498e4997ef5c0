// The X11 back end: real windows on the display named by $DISPLAY. Key events become PC scan codes (the
// display's key codes are the kernel's input codes + 8), so keys keep their physical positions whatever
// the user's layout; the layout itself is read from the display's keymap.
#include "platform/window/pwinternal.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace {

struct XWin {
    u32 id;
    bool mapped;
    bool pendingFocus;
};

Display *s_display;
bool s_tried;
Window s_root;
Window s_helper; // unmapped window that owns the selection
Cursor s_invisible;
Atom s_wmProtocols, s_wmDelete, s_clipboard, s_utf8, s_targets, s_textPlain, s_property, s_netWmName,
    s_netActive, s_incr;
std::unordered_map<Window, XWin> s_windows;
std::string s_selectionText;
bool s_selectionOwned;

int IgnoreErrors(Display *, XErrorEvent *) {
    return 0;
}

u32 MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u32)((u64)ts.tv_sec * 1000 + (u64)ts.tv_nsec / 1000000);
}

// The PC scan code of a display key code; false for keys the PC keyboard does not have.
bool ScanFromKeycode(u32 keycode, u32 *scan, bool *extended) {
    if (keycode < 8) return false;
    u32 code = keycode - 8;
    *extended = false;
    switch (code) {
    case 69:
        *scan = 0x45;
        *extended = true;
        return true;                    // Num Lock
    case 85: *scan = 0x29; return true; // Zenkaku/Hankaku
    case 89: *scan = 0x73; return true;
    case 92: *scan = 0x79; return true;
    case 93: *scan = 0x70; return true;
    case 94: *scan = 0x7B; return true;
    case 96:
        *scan = 0x1C;
        *extended = true;
        return true; // numeric-pad Enter
    case 97:
        *scan = 0x1D;
        *extended = true;
        return true; // right Ctrl
    case 98:
        *scan = 0x35;
        *extended = true;
        return true; // numeric-pad divide
    case 99:
        *scan = 0x37;
        *extended = true;
        return true; // Print Screen
    case 100:
        *scan = 0x38;
        *extended = true;
        return true; // right Alt
    case 102:
        *scan = 0x47;
        *extended = true;
        return true;
    case 103:
        *scan = 0x48;
        *extended = true;
        return true;
    case 104:
        *scan = 0x49;
        *extended = true;
        return true;
    case 105:
        *scan = 0x4B;
        *extended = true;
        return true;
    case 106:
        *scan = 0x4D;
        *extended = true;
        return true;
    case 107:
        *scan = 0x4F;
        *extended = true;
        return true;
    case 108:
        *scan = 0x50;
        *extended = true;
        return true;
    case 109:
        *scan = 0x51;
        *extended = true;
        return true;
    case 110:
        *scan = 0x52;
        *extended = true;
        return true;
    case 111:
        *scan = 0x53;
        *extended = true;
        return true;
    case 119: *scan = 0x45; return true; // Pause
    case 122: *scan = 0x72; return true; // Hangul
    case 123: *scan = 0x71; return true; // Hanja
    case 124: *scan = 0x7D; return true;
    case 125:
        *scan = 0x5B;
        *extended = true;
        return true;
    case 126:
        *scan = 0x5C;
        *extended = true;
        return true;
    case 127:
        *scan = 0x5D;
        *extended = true;
        return true;
    default: break;
    }
    if (code >= 1 && code <= 88 && code != 84) {
        *scan = code;
        return true;
    }
    return false;
}

// The character of a key symbol (Latin-1 and the Unicode symbols of the basic plane); dead keys give
// their spacing form with *dead set.
char16_t KeysymChar(KeySym sym, bool *dead) {
    *dead = false;
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return (char16_t)sym;
    if ((sym & 0xFF000000) == 0x01000000 && (sym & 0xFFFFFF) <= 0xFFFF) return (char16_t)(sym & 0xFFFF);
    const struct {
        KeySym sym;
        char16_t ch;
    } deadKeys[] = {{0xFE50, '`'},  {0xFE51, 0xB4}, {0xFE52, '^'},  {0xFE53, '~'},
                    {0xFE54, 0xAF}, {0xFE57, 0xA8}, {0xFE58, 0xB0}, {0xFE5B, 0xB8}};
    for (auto &d : deadKeys) {
        if (d.sym == sym) {
            *dead = true;
            return d.ch;
        }
    }
    switch (sym) {
    case 0xFF08: return 0x08;
    case 0xFF09: return 0x09;
    case 0xFF0D:
    case 0xFF8D: return '\r';
    case 0xFF1B: return 0x1B;
    default: return 0;
    }
}

u8 VkForChar(char16_t c, char16_t shifted, u8 usVk) {
    if (c >= 'a' && c <= 'z') return (u8)(c - 32);
    if (c >= 'A' && c <= 'Z') return (u8)c;
    if (c >= '0' && c <= '9') return (u8)c;
    switch (c) {
    case ';': return PW_VK_OEM_1;
    case '=': return PW_VK_OEM_PLUS;
    case ',': return PW_VK_OEM_COMMA;
    case '-': return PW_VK_OEM_MINUS;
    case '.': return PW_VK_OEM_PERIOD;
    case '/': return PW_VK_OEM_2;
    case '`': return PW_VK_OEM_3;
    case '[': return PW_VK_OEM_4;
    case '\\': return PW_VK_OEM_5;
    case ']': return PW_VK_OEM_6;
    case '\'': return PW_VK_OEM_7;
    default: break;
    }
    if (shifted >= '0' && shifted <= '9') return (u8)shifted;
    return usVk;
}

// The user's layout from the display's keymap; keys without a character keep the US assignment.
void LoadLayout() {
    PwLayoutKeyDef keys[128];
    memcpy(keys, PwLayoutKeys(PwLayoutUs()), sizeof(keys));
    for (u32 scan = 1; scan < 0x59; ++scan) {
        if (scan >= 0x47 && scan <= 0x53) continue; // the numeric pad is the same everywhere
        PwLayoutKeyDef &key = keys[scan];
        if (!key.normal || key.normal < 0x20) continue;
        KeySym normalSym = XkbKeycodeToKeysym(s_display, (KeyCode)(scan + 8), 0, 0);
        KeySym shiftedSym = XkbKeycodeToKeysym(s_display, (KeyCode)(scan + 8), 0, 1);
        if (normalSym == NoSymbol) continue;
        bool normalDead, shiftedDead;
        char16_t normal = KeysymChar(normalSym, &normalDead);
        char16_t shifted = shiftedSym == NoSymbol ? normal : KeysymChar(shiftedSym, &shiftedDead);
        if (shiftedSym == NoSymbol) shiftedDead = normalDead;
        if (!normal) continue;
        key.normal = normal;
        key.shifted = shifted;
        key.normalDead = normalDead;
        key.shiftedDead = shiftedDead;
        key.letter = normal != shifted && !normalDead && !shiftedDead &&
                     ((normal >= 'a' && normal <= 'z' && shifted == normal - 32) ||
                      (normal >= 0xE0 && normal <= 0xFE && normal != 0xF7 && shifted == normal - 32));
        key.vk = VkForChar(normal, shifted, key.vk);
    }
    PwGlobal().layout = PwLayoutFromKeys(keys);
}

XWin *Lookup(Window xid) {
    auto it = s_windows.find(xid);
    return it == s_windows.end() ? nullptr : &it->second;
}

PwWindowRec *RecOf(Window xid) {
    XWin *x = Lookup(xid);
    return x ? PwFind((PwWindow)(uintptr_t)x->id) : nullptr;
}

void FocusNow(Window xid) {
    XSetInputFocus(s_display, xid, RevertToParent, CurrentTime);
    XFlush(s_display);
}

void AnswerSelectionRequest(const XSelectionRequestEvent &request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    Atom property = request.property == None ? request.target : request.property;
    reply.property = None;
    if (s_selectionOwned && request.selection == s_clipboard) {
        if (request.target == s_targets) {
            Atom targets[4] = {s_targets, s_utf8, XA_STRING, s_textPlain};
            XChangeProperty(s_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)targets, 4);
            reply.property = property;
        } else if (request.target == s_utf8 || request.target == XA_STRING || request.target == s_textPlain) {
            XChangeProperty(s_display, request.requestor, property, request.target, 8, PropModeReplace,
                            (const unsigned char *)s_selectionText.data(), (int)s_selectionText.size());
            reply.property = property;
        }
    }
    XSendEvent(s_display, request.requestor, False, 0, (XEvent *)&reply);
    XFlush(s_display);
}

void HandleEvent(PwOutbox &out, XEvent &e) {
    PwState &st = PwGlobal();
    if (e.type == SelectionRequest) {
        AnswerSelectionRequest(e.xselectionrequest);
        return;
    }
    if (e.type == SelectionClear) {
        if (e.xselectionclear.selection == s_clipboard) s_selectionOwned = false;
        return;
    }
    if (e.type == MappingNotify) {
        XRefreshKeyboardMapping(&e.xmapping);
        if (e.xmapping.request == MappingKeyboard) LoadLayout();
        return;
    }
    PwWindowRec *w = RecOf(e.xany.window);
    if (!w) return;
    XWin *x = Lookup(e.xany.window);
    switch (e.type) {
    case KeyPress:
    case KeyRelease: {
        u32 scan;
        bool extended;
        if (!ScanFromKeycode(e.xkey.keycode, &scan, &extended)) return;
        if (st.focus != PwHandle(w)) PwInjectFocusLocked(out, w);
        st.keyToggle[PW_VK_CAPITAL] = (e.xkey.state & LockMask) ? 1 : 0;
        st.keyToggle[PW_VK_NUMLOCK] = (e.xkey.state & Mod2Mask) ? 1 : 0;
        char16_t chars[2] = {0, 0};
        if (e.type == KeyPress) {
            char buffer[8];
            KeySym sym = NoSymbol;
            int n = XLookupString(&e.xkey, buffer, sizeof(buffer), &sym, nullptr);
            bool dead;
            if (n == 1) {
                chars[0] = (char16_t)(u8)buffer[0];
            } else if (sym != NoSymbol) {
                chars[0] = KeysymChar(sym, &dead);
                if (dead) chars[0] = 0;
            }
            if (chars[0] == 0x7F) chars[0] = 0;
        }
        PwInjectKeyLocked(out, scan, extended, e.type == KeyPress, (u32)e.xkey.time, chars);
        return;
    }
    case ButtonPress:
    case ButtonRelease: {
        u32 b = e.xbutton.button;
        bool down = e.type == ButtonPress;
        if (b == 4 || b == 5) {
            if (down)
                PwInjectWheelLocked(out, w, b == 4 ? PW_WHEEL_DELTA : -PW_WHEEL_DELTA, e.xbutton.x,
                                    e.xbutton.y, (u32)e.xbutton.time);
            return;
        }
        const int map[10] = {-1, 0, 1, 2, -1, -1, -1, -1, 3, 4};
        if (b >= 10 || map[b] < 0) return;
        PwInjectButtonLocked(out, w, (u32)map[b], down, e.xbutton.x, e.xbutton.y, (u32)e.xbutton.time);
        return;
    }
    case MotionNotify: PwInjectMotionLocked(out, w, e.xmotion.x, e.xmotion.y, (u32)e.xmotion.time); return;
    case LeaveNotify:
        if (e.xcrossing.mode == NotifyNormal) PwInjectLeaveLocked(out, w);
        return;
    case FocusIn:
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) return;
        PwInjectFocusLocked(out, w);
        return;
    case FocusOut: {
        if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab || e.xfocus.detail == NotifyInferior)
            return;
        // Focus passing to another of this process's windows is one change, not a deactivation.
        XEvent next;
        if (XCheckTypedEvent(s_display, FocusIn, &next)) {
            if (PwWindowRec *to = RecOf(next.xany.window)) {
                PwInjectFocusLocked(out, to);
                return;
            }
        }
        if (st.focus == PwHandle(w)) PwInjectFocusLocked(out, nullptr);
        return;
    }
    case ConfigureNotify: {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(s_display, e.xconfigure.window, s_root, 0, 0, &rx, &ry, &child);
        PwInjectConfigureLocked(out, w, rx, ry, e.xconfigure.width, e.xconfigure.height);
        return;
    }
    case Expose:
        if (e.xexpose.count == 0) PwX11Present(w, 0, 0, w->width, w->height);
        return;
    case MapNotify:
        x->mapped = true;
        if (x->pendingFocus) {
            x->pendingFocus = false;
            FocusNow(e.xany.window);
        }
        PwX11Present(w, 0, 0, w->width, w->height);
        return;
    case UnmapNotify: x->mapped = false; return;
    case ClientMessage:
        if (e.xclient.message_type == s_wmProtocols && (Atom)e.xclient.data.l[0] == s_wmDelete) {
            PwInjectCloseLocked(out, w);
        }
        return;
    default: return;
    }
}

} // namespace

bool PwX11Active() {
    return s_display != nullptr;
}

bool PwX11EnsureOpen() {
    if (s_display) return true;
    if (s_tried) return false;
    s_tried = true;
    const char *name = getenv("DISPLAY");
    if (!name || !*name) return false;
    static bool threadsReady = XInitThreads() != 0;
    (void)threadsReady;
    s_display = XOpenDisplay(name);
    if (!s_display) return false;
    XSetErrorHandler(IgnoreErrors);
    s_root = DefaultRootWindow(s_display);
    s_wmProtocols = XInternAtom(s_display, "WM_PROTOCOLS", False);
    s_wmDelete = XInternAtom(s_display, "WM_DELETE_WINDOW", False);
    s_clipboard = XInternAtom(s_display, "CLIPBOARD", False);
    s_utf8 = XInternAtom(s_display, "UTF8_STRING", False);
    s_targets = XInternAtom(s_display, "TARGETS", False);
    s_textPlain = XInternAtom(s_display, "text/plain;charset=utf-8", False);
    s_property = XInternAtom(s_display, "TARNHOLLOW_SELECTION", False);
    s_netWmName = XInternAtom(s_display, "_NET_WM_NAME", False);
    s_netActive = XInternAtom(s_display, "_NET_ACTIVE_WINDOW", False);
    s_incr = XInternAtom(s_display, "INCR", False);
    Bool detectable;
    XkbSetDetectableAutoRepeat(s_display, True, &detectable);
    s_helper = XCreateSimpleWindow(s_display, s_root, 0, 0, 1, 1, 0, 0, 0);
    char empty[1] = {0};
    Pixmap blank = XCreateBitmapFromData(s_display, s_root, empty, 1, 1);
    XColor black{};
    s_invisible = XCreatePixmapCursor(s_display, blank, blank, &black, &black, 0, 0);
    XFreePixmap(s_display, blank);
    LoadLayout();
    XFlush(s_display);
    return true;
}

void PwX11Close() {
    if (s_display) {
        XFreeCursor(s_display, s_invisible);
        XDestroyWindow(s_display, s_helper);
        XCloseDisplay(s_display);
    }
    s_display = nullptr;
    s_tried = false;
    s_windows.clear();
    s_selectionOwned = false;
    s_selectionText.clear();
    PwGlobal().layout = PwLayoutUs();
}

bool PwX11CreateWindow(PwWindowRec *w) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            StructureNotifyMask | ExposureMask;
    attributes.background_pixel = BlackPixel(s_display, DefaultScreen(s_display));
    Window xid = XCreateWindow(s_display, s_root, w->x, w->y, (unsigned)std::max(1, w->width),
                               (unsigned)std::max(1, w->height), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    if (!xid) return false;
    XSetWMProtocols(s_display, xid, &s_wmDelete, 1);
    XClassHint hint;
    hint.res_name = const_cast<char *>(w->className.c_str());
    hint.res_class = const_cast<char *>(w->className.c_str());
    XSetClassHint(s_display, xid, &hint);
    XSizeHints size{};
    size.flags = PPosition | PSize | USPosition;
    size.x = w->x;
    size.y = w->y;
    size.width = w->width;
    size.height = w->height;
    XSetWMNormalHints(s_display, xid, &size);
    w->xid = xid;
    s_windows[xid] = {w->id, false, false};
    PwX11SetTitle(w);
    if (PwGlobal().cursorCounter < 0) XDefineCursor(s_display, xid, s_invisible);
    if (w->visible) {
        XMapRaised(s_display, xid);
        s_windows[xid].pendingFocus = true;
    }
    XFlush(s_display);
    return true;
}

void PwX11DestroyWindow(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    XDestroyWindow(s_display, w->xid);
    s_windows.erase(w->xid);
    w->xid = 0;
    XFlush(s_display);
}

void PwX11SetTitle(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    XStoreName(s_display, w->xid, w->title.c_str());
    XChangeProperty(s_display, w->xid, s_netWmName, s_utf8, 8, PropModeReplace,
                    (const unsigned char *)w->title.data(), (int)w->title.size());
    XFlush(s_display);
}

void PwX11Show(PwWindowRec *w, i32 command) {
    if (!s_display || !w->xid) return;
    if (command == PW_SHOW_HIDE) {
        XUnmapWindow(s_display, w->xid);
    } else if (command == PW_SHOW_MINIMIZE) {
        XIconifyWindow(s_display, w->xid, DefaultScreen(s_display));
    } else {
        XMapRaised(s_display, w->xid);
    }
    XFlush(s_display);
}

void PwX11Move(PwWindowRec *w) {
    if (!s_display || !w->xid) return;
    XMoveResizeWindow(s_display, w->xid, w->x, w->y, (unsigned)std::max(1, w->width),
                      (unsigned)std::max(1, w->height));
    XFlush(s_display);
}

void PwX11Present(PwWindowRec *w, i32 x, i32 y, i32 width, i32 height) {
    if (!s_display || !w->xid || width <= 0 || height <= 0) return;
    XWin *xw = Lookup(w->xid);
    if (!xw || !xw->mapped) return;
    int screen = DefaultScreen(s_display);
    int depth = DefaultDepth(s_display, screen);
    if (depth != 24 && depth != 32) return;
    auto *data = (char *)malloc((size_t)width * (size_t)height * 4);
    if (!data) return;
    XImage *image = XCreateImage(s_display, DefaultVisual(s_display, screen), (unsigned)depth, ZPixmap, 0,
                                 data, (unsigned)width, (unsigned)height, 32, 0);
    if (!image) {
        free(data);
        return;
    }
    u32 stride = PwSurfaceStride(w->width);
    for (i32 row = 0; row < height; ++row) {
        const u8 *src = w->surface.data() + (size_t)(y + row) * stride + (size_t)x * 3;
        for (i32 col = 0; col < width; ++col, src += 3) {
            XPutPixel(image, col, row, ((unsigned long)src[2] << 16) | ((unsigned long)src[1] << 8) | src[0]);
        }
    }
    XPutImage(s_display, w->xid, DefaultGC(s_display, screen), image, 0, 0, x, y, (unsigned)width,
              (unsigned)height);
    XDestroyImage(image);
    XFlush(s_display);
}

void PwX11SetFocus(PwWindowRec *w) {
    if (!s_display || !w || !w->xid) return;
    XWin *x = Lookup(w->xid);
    if (!x) return;
    if (x->mapped) {
        FocusNow(w->xid);
    } else {
        x->pendingFocus = true;
    }
}

void PwX11Capture(PwWindowRec *w) {
    if (!s_display) return;
    if (w && w->xid) {
        XGrabPointer(s_display, w->xid, True,
                     ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                         LeaveWindowMask,
                     GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
    } else {
        XUngrabPointer(s_display, CurrentTime);
    }
    XFlush(s_display);
}

void PwX11WarpPointer(i32 x, i32 y) {
    if (!s_display) return;
    // Warping onto the pointer's own position would only echo a motion event back.
    PwPoint now;
    if (PwX11QueryPointer(&now) && now.x == x && now.y == y) return;
    XWarpPointer(s_display, None, s_root, 0, 0, 0, 0, x, y);
    XFlush(s_display);
}

bool PwX11QueryPointer(PwPoint *point) {
    if (!s_display) return false;
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    if (!XQueryPointer(s_display, s_root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    *point = {rx, ry};
    return true;
}

void PwX11UpdateCursor() {
    if (!s_display) return;
    bool hidden = PwGlobal().cursorCounter < 0;
    for (auto &entry : s_windows) {
        if (hidden) {
            XDefineCursor(s_display, entry.first, s_invisible);
        } else {
            XUndefineCursor(s_display, entry.first);
        }
    }
    XFlush(s_display);
}

int PwX11Fd() {
    return s_display ? ConnectionNumber(s_display) : -1;
}

void PwX11Drain(PwOutbox &out) {
    if (!s_display) return;
    while (XPending(s_display)) {
        XEvent e;
        XNextEvent(s_display, &e);
        HandleEvent(out, e);
    }
}

bool PwX11KeyHeld(u32 vk, bool *held) {
    if (!s_display) return false;
    PwState &st = PwGlobal();
    *held = false;
    if (vk >= PW_VK_LBUTTON && vk <= PW_VK_XBUTTON2 && vk != 0x03) {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(s_display, s_root, &root, &child, &rx, &ry, &wx, &wy, &mask);
        unsigned bit = vk == PW_VK_LBUTTON   ? Button1Mask
                       : vk == PW_VK_MBUTTON ? Button2Mask
                       : vk == PW_VK_RBUTTON ? Button3Mask
                                             : 0;
        *held = bit ? (mask & bit) != 0 : st.keyDown[vk] != 0;
        return true;
    }
    char keys[32];
    XQueryKeymap(s_display, keys);
    bool numLock = st.keyToggle[PW_VK_NUMLOCK] != 0;
    for (u32 keycode = 8; keycode < 256; ++keycode) {
        if (!(keys[keycode / 8] & (1 << (keycode % 8)))) continue;
        u32 scan;
        bool extended;
        if (!ScanFromKeycode(keycode, &scan, &extended)) continue;
        u32 keyVk = PwLayoutKeyVk(st.layout, scan, extended, numLock);
        u32 sided = scan == 0x2A   ? 0xA0
                    : scan == 0x36 ? 0xA1
                    : scan == 0x1D ? (extended ? 0xA3 : 0xA2)
                    : scan == 0x38 ? (extended ? 0xA5 : 0xA4)
                                   : 0;
        if (keyVk == vk || (sided && sided == vk)) {
            *held = true;
            break;
        }
    }
    return true;
}

bool PwX11ScreenSize(i32 *width, i32 *height) {
    if (!s_display) return false;
    *width = DisplayWidth(s_display, DefaultScreen(s_display));
    *height = DisplayHeight(s_display, DefaultScreen(s_display));
    return true;
}

namespace {

bool Matches(Window xid, const char *classPrefix, const char *title) {
    XClassHint hint{};
    if (!XGetClassHint(s_display, xid, &hint)) return false;
    bool classOk = hint.res_class && strncmp(hint.res_class, classPrefix, strlen(classPrefix)) == 0;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    if (!classOk) return false;
    char *name = nullptr;
    bool titleOk = XFetchName(s_display, xid, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    return titleOk;
}

Window Search(Window parent, const char *classPrefix, const char *title, int depth) {
    Window root, parentOut, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(s_display, parent, &root, &parentOut, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (Matches(children[i], classPrefix, title)) found = children[i];
    }
    // Window managers put each client window inside a frame of their own.
    for (unsigned i = 0; i < count && !found && depth > 0; ++i)
        found = Search(children[i], classPrefix, title, depth - 1);
    if (children) XFree(children);
    return found;
}

} // namespace

bool PwX11FindWindow(const char *classPrefix, const char *title, bool activate) {
    if (!s_display) return false;
    Window found = Search(s_root, classPrefix, title, 1);
    if (!found) return false;
    if (activate) {
        XMapRaised(s_display, found);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = found;
        e.xclient.message_type = s_netActive;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;
        XSendEvent(s_display, s_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSetInputFocus(s_display, found, RevertToParent, CurrentTime);
        XFlush(s_display);
    }
    return true;
}

bool PwX11SelectionOwn(const std::string &utf8) {
    if (!s_display) return false;
    s_selectionText = utf8;
    XSetSelectionOwner(s_display, s_clipboard, s_helper, CurrentTime);
    s_selectionOwned = XGetSelectionOwner(s_display, s_clipboard) == s_helper;
    XFlush(s_display);
    return s_selectionOwned;
}

bool PwX11SelectionRead(std::string *utf8, i32 timeoutMs) {
    if (!s_display) return false;
    if (s_selectionOwned && XGetSelectionOwner(s_display, s_clipboard) == s_helper) {
        *utf8 = s_selectionText;
        return true;
    }
    s_selectionOwned = false;
    if (XGetSelectionOwner(s_display, s_clipboard) == None) return false;
    XDeleteProperty(s_display, s_helper, s_property);
    XConvertSelection(s_display, s_clipboard, s_utf8, s_property, s_helper, CurrentTime);
    XFlush(s_display);
    u32 start = MonotonicMs();
    for (;;) {
        XEvent e;
        if (XCheckTypedWindowEvent(s_display, s_helper, SelectionNotify, &e)) {
            if (e.xselection.property == None) return false;
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(s_display, s_helper, s_property, 0, LONG_MAX / 4, True, AnyPropertyType,
                                   &type, &format, &items, &after, &data) != Success) {
                return false;
            }
            bool ok = data && format == 8 && type != s_incr;
            if (ok) utf8->assign((const char *)data, items);
            if (data) XFree(data);
            return ok;
        }
        i32 left = timeoutMs - (i32)(MonotonicMs() - start);
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(s_display), POLLIN, 0};
        poll(&fd, 1, left);
    }
}

bool PwSelectionAvailable() {
    auto lock = PwLock();
    return s_display != nullptr;
}

bool PwSelectionOwn(const std::string &utf8) {
    auto lock = PwLock();
    return PwX11SelectionOwn(utf8);
}

bool PwSelectionRead(std::string *utf8, i32 timeoutMs) {
    auto lock = PwLock();
    return PwX11SelectionRead(utf8, timeoutMs);
}

bool PwX11IsMapped(PwWindowRec *w) {
    auto it = w->xid ? s_windows.find(w->xid) : s_windows.end();
    return it == s_windows.end() || it->second.mapped;
}
