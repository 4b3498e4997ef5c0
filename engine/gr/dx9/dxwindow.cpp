/*
 * Runs the game window of the Direct3D 9 device: creation, style, placement, movement, destruction
 * and its messages. DxWindowCreate registers the message handler with the input layer and passes
 * the device context as the creation parameter; HandleMessage stores that pointer in the window
 * and uses it for later messages. User moves and resizes flow from the messages into the mode's
 * metrics, while mode switches go through DxDeviceApplyChanges. In the other direction,
 * DxWindowPlace turns metrics into a final client rectangle and writes them back, and DxWindowMove
 * reads them to move the real window, so placing has to come before moving.
 */
#include "engine/gr/dx9/dxwindow.h"

#include "base/core/assert.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/os/osutil.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/grdev.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr i32 CURSOR_SIZE = 32;
constexpr u32 WINDOW_ICON = 1; // the program's icon resource

// Null until the create message has stored the pointer, so callers have to test the result.
DxDeviceContext *ContextOf(PwWindow window) {
    return (DxDeviceContext *)PwGetWindowData(window);
}

i32 Width(const PwRect &r) {
    return r.right - r.left;
}
i32 Height(const PwRect &r) {
    return r.bottom - r.top;
}

// Signed 16-bit halves of a packed position.
i32 LowWord(intptr_t value) {
    // The cast through i16 keeps the sign, since a window left of or above the primary monitor has
    // negative coordinates: 0xFFF6 gives -10, not 65526.
    return (i16)(u16)((u32)value & 0xFFFF);
}
i32 HighWord(intptr_t value) {
    return (i16)(u16)((u32)value >> 16);
}

void OnDestroy(DxDeviceContext *context, PwWindow window) {
    // A hidden window is not in the shown count, so destroying one neither lowers the count nor
    // ends the message loop. The count has to drop before it is tested below.
    if (context->devMode != GR_MODE_HIDDEN) {
        DxDeviceCountWindow(false);
        context->devMode = GR_MODE_HIDDEN;
        // The last shown game window ends the message loop. (The process priority is left alone.)
        if (!DxDeviceGetShownWindowCount()) PwPostQuitMessage(0);
    }
    ImeShutdown(window);
    // Clearing the handle turns a later DxWindowDestroy into a no-op.
    context->devWindow = nullptr;
    context->monitor = 0;
    PwClipCursor(nullptr);
}

void OnMove(DxDeviceContext *context, PwWindow window, intptr_t lParam) {
    // Moves made while the device is updating are not user choices, and a minimized window's
    // position is not the one it will be restored to; storing either would overwrite the real
    // setting.
    if (DxDeviceIsUpdating() || PwIsIconic(window)) return;
    // A full-screen window sits where the window manager put it on its monitor; its position is no setting.
    if (context->devMode == GR_MODE_FULLSCREEN) return;
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_X, (u32)LowWord(lParam), true);
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_Y, (u32)HighWord(lParam), true);
    // The context's monitor is the one DxWindowPlace last recorded, so a difference means the
    // window was moved to another monitor.
    if (context->devMode == GR_MODE_WINDOWED &&
        DxWindowMonitorFromWindow(window, PW_MONITOR_DEFAULT_NEAREST) != context->monitor) {
        // The size is applied anew on the other monitor.
        DxSvcSetModeMetric(context, context->devMode, GR_METRIC_WIDTH, DxSvcMetric(context, GR_METRIC_WIDTH),
                           true);
    }
}

void OnSize(DxDeviceContext *context, uintptr_t wParam, intptr_t lParam) {
    // The maximized case also covers the message DxWindowMove sends for a full-screen window,
    // which carries the back buffer's size and must not be taken for a user resize.
    if (wParam == PW_SIZE_MINIMIZED || wParam == PW_SIZE_MAXIMIZED || DxDeviceIsUpdating()) return;
    // Sizes are unsigned, unlike the positions in OnMove, so the halves are widened without a
    // sign.
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_WIDTH, (u32)(u16)((u32)lParam & 0xFFFF), true);
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_HEIGHT, (u32)(u16)((u32)lParam >> 16), true);
}

void OnActivateApp(DxDeviceContext *context, PwWindow window, bool active) {
    // Sticky keys are left as the user set them.
    if (active && context->devMode == GR_MODE_FULLSCREEN) {
        PwRect client;
        PwGetClientRect(window, &client);
        PwPoint origin{0, 0};
        PwClientToScreen(window, &origin);
        // The client rectangle is relative to the window, whereas the cursor clip needs screen
        // coordinates, hence the converted origin plus the width and height.
        const PwRect clip{origin.x, origin.y, origin.x + Width(client), origin.y + Height(client)};
        PwClipCursor(&clip);
    } else {
        // Reached on losing activation and in the other modes, so the cursor is not left confined
        // to the game's area.
        PwClipCursor(nullptr);
    }
}

void OnDisplayChange(DxDeviceContext *context) {
    if (context->devMode == GR_MODE_WINDOWED) {
        // Changes are not applied from inside a running update; the bit is left in deferredMask
        // instead.
        if (DxDeviceIsUpdating()) {
            context->deferredMask |= DX_CHANGE_DISPLAY;
        } else {
            DxDeviceApplyChanges(context, DX_CHANGE_DISPLAY);
        }
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        DxDeviceRefreshDesktopMode(context);
    }
}

// Maximizing means going full screen. If the rebuild fails, the former mode is set again and the
// device rebuilt for it.
void OnMaximize(DxDeviceContext *context, PwWindow window) {
    if (PwIsIconic(window)) PwShowWindow(window, PW_SHOW_RESTORE);
    const u32 old = context->devMode;
    DxSvcSetMode(context, GR_MODE_FULLSCREEN);
    if (!DxDeviceApplyChanges(context, DX_CHANGE_REBUILD)) {
        DxSvcSetMode(context, old);
        DxDeviceApplyChanges(context, DX_CHANGE_REBUILD);
    }
}

// Tries up to three rebuilds: the other mode, then full screen again with refresh rate 0, then the
// old mode. With a stored rate of 75, a second failure puts 75 back before returning to windowed;
// if the second try succeeds, the rate stays 0. A hidden device ignores the key.
void OnAltEnter(DxDeviceContext *context) {
    const u32 old = context->devMode;
    if (old != GR_MODE_FULLSCREEN && old != GR_MODE_WINDOWED) return;
    const u32 next = old == GR_MODE_WINDOWED ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED;
    DxSvcSetMode(context, next);
    if (DxDeviceApplyChanges(context, DX_CHANGE_REBUILD)) return;
    if (next == GR_MODE_FULLSCREEN) {
        // Once more at the default refresh rate; the stored rate stays if that fails too.
        const u32 refresh = DxSvcMetric(context, GR_METRIC_REFRESH_RATE);
        DxSvcSetModeMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, 0, false);
        if (DxDeviceApplyChanges(context, DX_CHANGE_REBUILD)) return;
        DxSvcSetModeMetric(context, GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE, refresh, false);
    }
    DxSvcSetMode(context, old);
    DxDeviceApplyChanges(context, DX_CHANGE_REBUILD);
}

// The device's action for a message; true when the procedure answers it itself (no default handling).
bool HandleMessage(PwWindow window, u32 message, uintptr_t wParam, intptr_t lParam, intptr_t *result) {
    DxDeviceContext *context = ContextOf(window);
    if (message == PW_MSG_CREATE) {
        // The creation data begins with the parameter given to PwCreateWindow, which is the device
        // context. It must be stored here, because the messages that follow find the context
        // through the window.
        context = (DxDeviceContext *)*(void **)lParam;
        PwSetWindowData(window, (uintptr_t)context);
        if (context) DxDeviceRefreshDesktopMode(context);
        return false;
    }
    // Messages that arrive before the create message, or for a window made without a context, get
    // default handling.
    if (!context) return false;
    // Single precision while the device code runs (nothing to switch where floats use SSE).
    const u32 precision = OsFpuSetPrecision(0);
    // Cases leave by break, not return, so that the precision switched above is restored at the
    // end.
    bool taken = false;
    switch (message) {
    case PW_MSG_DESTROY: OnDestroy(context, window); break;
    case PW_MSG_MOVE: OnMove(context, window, lParam); break;
    case PW_MSG_SIZE: OnSize(context, wParam, lParam); break;
    // Default handling would destroy the window; answering the message here leaves it open.
    case PW_MSG_CLOSE: taken = true; break;
    case PW_MSG_ERASEBKGND:
        *result = 1;
        // Reporting the background as erased keeps the system from painting over the rendered
        // picture.
        taken = true;
        break;
    case PW_MSG_ACTIVATEAPP: OnActivateApp(context, window, wParam != 0); break;
    case PW_MSG_SETCURSOR:
        taken = (context->adapterRecord.compatFlags & COMPAT_SETCURSOR_ANSWERED) != 0;
        break;
    case PW_MSG_DISPLAYCHANGE: OnDisplayChange(context); break;
    case PW_MSG_NCHITTEST:
        // The whole full-screen window counts as client area, so no edge or caption reacts to the
        // mouse.
        if (context->devMode == GR_MODE_FULLSCREEN) {
            *result = PW_HT_CLIENT;
            taken = true;
        }
        break;
    case PW_MSG_CHAR:
        // Tab steps the display one way and Shift+Tab the other; 0x8000 is the key-down bit of the
        // key state.
        if (wParam == PW_VK_TAB && context->perfHud)
            DxPerfHudCycle(context, (PwGetKeyState(PW_VK_SHIFT) & 0x8000) == 0);
        break;
    case PW_MSG_SYSCHAR:
        if (context->perfHud) DxPerfHudToggleKey(context, (u32)wParam);
        break;
    case PW_MSG_SYSCOMMAND:
        // The system uses the low four bits of the command internally, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == PW_SC_MAXIMIZE) {
            OnMaximize(context, window);
            taken = true;
        } else if ((wParam & 0xFFF0) == PW_SC_KEYMENU) {
            // Alt+Enter switches modes; other keys do not open the system menu.
            if (lParam == PW_VK_RETURN) OnAltEnter(context);
            taken = true;
        }
        break;
    case PW_MSG_MOUSEMOVE:
        // The class cursor is blank, so the device's own cursor is set again as the mouse moves.
        if (context->cursor) PwSetCursor(context->cursor);
        break;
    default: break;
    }
    OsFpuSetPrecision(precision);
    return taken;
}

// A window without a context counts as hidden, which covers the time before the create message.
bool IsHidden(PwWindow window) {
    DxDeviceContext *context = ContextOf(window);
    return !context || context->devMode == GR_MODE_HIDDEN;
}

const OsInputGameWindowProcs s_windowProcs = {HandleMessage, IsHidden};

} // namespace

// Returns false with devWindow null if the window can't be made. The handler table and the class
// must be registered before PwCreateWindow, because creation already sends messages that need
// them.
bool DxWindowCreate(DxDeviceContext *context) {
    // A blank cursor for the class: the and-mask all ones, the xor-mask all zeros.
    const u32 pitch = ((CURSOR_SIZE + 7) / 8 + 3) & ~3u;
    // 32 pixels at one bit each make 4 bytes, already a multiple of four, so each mask takes 128
    // bytes. This pair of masks leaves the screen under the cursor unchanged.
    u8 andMask[pitch * CURSOR_SIZE], xorMask[pitch * CURSOR_SIZE];
    memset(andMask, 0xFF, sizeof(andMask));
    memset(xorMask, 0, sizeof(xorMask));
    PwCursor blank = PwCreateCursor(CURSOR_SIZE, CURSOR_SIZE, 0, 0, andMask, xorMask, pitch);
    PwGetWorkArea(&context->workArea);
    ImeInit();
    g_osInputGameWindowSeam.Register(&s_windowProcs);
    const PwClass windowClass = {DX_WINDOW_CLASS_NAME, OsInputGameWindowProc, PW_CLASS_DBLCLKS, WINDOW_ICON};
    PwRegisterClass(&windowClass);
    const char *title = GrDdiService<GrDdiSvcDeviceGetTitle>(context->services,
                                                             GR_DDI_SVC_DEVICE_GET_TITLE)(context->deviceId);
    const PwRect &work = context->workArea;
    PwWindow window = PwCreateWindow(DX_WINDOW_CLASS_NAME, title, PW_STYLE_OVERLAPPEDWINDOW, work.left,
                                     work.top, Width(work), Height(work), context);
    if (window) PwSetClassCursor(window, blank);
    context->devWindow = window;
    PwDestroyCursor(blank);
    if (!window) return false;
    ImeAttachWindow(window);
    PwRect client, outer;
    PwGetClientRect(window, &client);
    PwGetWindowRect(window, &outer);
    PwPoint topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
    PwClientToScreen(window, &topLeft);
    PwClientToScreen(window, &bottomRight);
    // Frame thickness in the order left, top, right, bottom, measured while the window has its
    // overlapped style; the top entry includes the caption. With the outer corner at (0, 0) and
    // the client corner at (8, 31), the first two are 8 and 31.
    context->frameBorder[0] = topLeft.x - outer.left;
    context->frameBorder[1] = topLeft.y - outer.top;
    context->frameBorder[2] = outer.right - bottomRight.x;
    context->frameBorder[3] = outer.bottom - bottomRight.y;
    return true;
}

void DxWindowRestyle(DxDeviceContext *context) {
    PwWindow window = context->devWindow;
    // Setting a style replaces the whole style word, so the visible bit is carried over; otherwise
    // a restyle would hide a shown window.
    const u32 visible = PwGetWindowStyle(window) & PW_STYLE_VISIBLE;
    switch (context->devMode) {
    case GR_MODE_FULLSCREEN:
        PwSetWindowStyle(window, PW_STYLE_POPUP | PW_STYLE_SYSMENU | visible);
        PwSetWindowTopmost(window, true);
        PwSetWindowFullScreen(window, true);
        break;
    case GR_MODE_WINDOWED:
        PwClipCursor(nullptr);
        PwSetWindowFullScreen(window, false);
        // Window style 0 has the normal frame; other values get none, matching DxWindowMove, which
        // adds borders for style 0 alone.
        PwSetWindowStyle(window,
                         (DxSvcMetric(context, GR_METRIC_WINDOW_STYLE) == 0 ? PW_STYLE_OVERLAPPEDWINDOW : 0) |
                             visible);
        PwSetWindowTopmost(window, false);
        break;
    default: break;
    }
}

// Works out the client rectangle for the current mode and stores it in the context and the
// metrics; the window itself is not moved. The mask matters just for framed windows, where
// DX_CHANGE_STYLE resets the position.
void DxWindowPlace(DxDeviceContext *context, u32 mask) {
    PwWindow window = context->devWindow;
    i32 x = 0, y = 0, width, height;
    const u32 mode = context->devMode;
    if (mode == GR_MODE_FULLSCREEN) {
        width = (i32)context->desktopMode.Width;
        height = (i32)context->desktopMode.Height;
    } else if (mode == GR_MODE_HIDDEN) {
        width = height = 256;
    } else {
        PwRect client;
        PwGetClientRect(window, &client);
        width = Width(client);
        height = Height(client);
        u32 value;
        // A metric that can't be read leaves the default in place: position 0 here, and below the
        // size chosen for the mode.
        if (DxSvcGetMetric(context, GR_METRIC_WINDOW_X, &value)) x = (i32)value;
        if (DxSvcGetMetric(context, GR_METRIC_WINDOW_Y, &value)) y = (i32)value;
    }
    u32 value;
    if (DxSvcGetMetric(context, GR_METRIC_WIDTH, &value)) width = (i32)value;
    if (DxSvcGetMetric(context, GR_METRIC_HEIGHT, &value)) height = (i32)value;
    context->monitor = DxWindowMonitorFromWindow(window, PW_MONITOR_DEFAULT_NEAREST);
    if (mode == GR_MODE_WINDOWED) {
        PwMonitorInfo info = {};
        if (!context->monitor || !DxWindowMonitorInfo(context->monitor, &info)) {
            // Without monitor information, the desktop mode and the work area saved at creation
            // stand in.
            info.monitor = {0, 0, (i32)context->desktopMode.Width, (i32)context->desktopMode.Height};
            info.work = context->workArea;
        }
        const PwRect &work = info.work;
        switch (DxSvcMetric(context, GR_METRIC_WINDOW_STYLE)) {
        // Styles 1 and 2 override the stored position and size: 1 fills the work area, 2 the whole
        // monitor.
        case 1: x = work.left, y = work.top, width = Width(work), height = Height(work); break;
        case 2:
            x = info.monitor.left, y = info.monitor.top;
            width = Width(info.monitor), height = Height(info.monitor);
            break;
        case 0: {
            // Positions here are those of the client area, so the caption's height must be kept
            // free above it.
            const i32 border = context->frameBorder[1];
            width = std::min(width, std::max(Width(work), Width(context->workArea)));
            height = std::min(height, Height(work) - border);
            if (mask & DX_CHANGE_STYLE) {
                x = work.left;
                y = work.top + border;
            } else {
                // Keeps a strip as wide as the caption is high within reach. With a work area from
                // 0 to 1920, a border of 30 and a width of 800, x is held between -770 and 1890.
                if (context->monitor) x = std::clamp(x, work.left + border - width, work.right - border);
                // The inner max keeps the upper bound from falling below the lower one, which
                // std::clamp requires. At the lowest position the client is below the work area
                // but the caption is still inside it.
                y = std::clamp(y, work.top + border, std::max(work.top + border, work.bottom));
            }
            break;
        }
        default: break;
        }
    }
    context->clientRect = {x, y, x + width, y + height};
    // Writing the limited values back lets DxWindowMove and later readers see what was really
    // chosen. In full screen x and y are still 0 here, which DxWindowMove asserts.
    DxSvcSetModeMetric(context, mode, GR_METRIC_WINDOW_X, (u32)x, false);
    DxSvcSetModeMetric(context, mode, GR_METRIC_WINDOW_Y, (u32)y, false);
    DxSvcSetModeMetric(context, mode, GR_METRIC_WIDTH, (u32)width, false);
    DxSvcSetModeMetric(context, mode, GR_METRIC_HEIGHT, (u32)height, false);
}

void DxWindowMove(DxDeviceContext *context) {
    if (context->devMode == GR_MODE_HIDDEN) return;
    i32 x = (i32)DxSvcMetric(context, GR_METRIC_WINDOW_X), y = (i32)DxSvcMetric(context, GR_METRIC_WINDOW_Y);
    i32 width = (i32)DxSvcMetric(context, GR_METRIC_WIDTH),
        height = (i32)DxSvcMetric(context, GR_METRIC_HEIGHT);
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT(!x);
        ASSERT(!y);
        // The full-screen window covers its monitor; the back buffer is scaled into it when presented.
        PwSendMessage(context->devWindow, PW_MSG_SIZE, PW_SIZE_MAXIMIZED,
                      (intptr_t)(u32)(((u32)(u16)width) | ((u32)(u16)height << 16)));
        return;
    }
    if (DxSvcMetric(context, GR_METRIC_WINDOW_STYLE) == 0) {
        // The metrics describe the client area, but PwMoveWindow takes the outer rectangle. With
        // borders 8, 31, 8, 8, a 640x480 client at (100, 100) becomes a 656x519 window at (92,
        // 69).
        x -= context->frameBorder[0];
        y -= context->frameBorder[1];
        width += context->frameBorder[0] + context->frameBorder[2];
        height += context->frameBorder[1] + context->frameBorder[3];
    }
    PwRect before;
    // The size before the move is needed to tell whether the move itself caused a size message.
    const bool known = PwGetClientRect(context->devWindow, &before);
    PwMoveWindow(context->devWindow, x, y, width, height);
    // A move that keeps the client size sends no size message, yet the input layer ignored the one the window
    // was created with while the device was hidden: tell it the size the window is shown at.
    PwRect after;
    if (known && PwGetClientRect(context->devWindow, &after) && Width(after) == Width(before) &&
        Height(after) == Height(before)) {
        PwSendMessage(context->devWindow, PW_MSG_SIZE, PW_SIZE_RESTORED,
                      (intptr_t)(u32)(((u32)(u16)Width(after)) | ((u32)(u16)Height(after) << 16)));
    }
}

void DxWindowDestroy(DxDeviceContext *context) {
    if (context->devWindow) PwDestroyWindow(context->devWindow);
}

PwMonitor DxWindowMonitorFromWindow(PwWindow window, u32 flags) {
    if (PwHasMonitorFunctions()) return PwMonitorFromWindow(window, flags);
    if (flags & 3) return DX_PSEUDO_MONITOR;
    PwRect rect;
    if (!PwGetWindowRect(window, &rect)) return 0;
    // The window must overlap the screen by at least one pixel; a right edge of exactly 0 only
    // touches it and does not count.
    const bool onScreen = rect.right > 0 && rect.bottom > 0 &&
                          rect.left < PwGetSystemMetric(PW_SM_CXSCREEN) &&
                          rect.top < PwGetSystemMetric(PW_SM_CYSCREEN);
    return onScreen ? DX_PSEUDO_MONITOR : 0;
}

bool DxWindowMonitorInfo(PwMonitor monitor, PwMonitorInfo *info) {
    if (monitor != DX_PSEUDO_MONITOR || PwHasMonitorFunctions()) return PwGetMonitorInfo(monitor, info);
    memset(info, 0, sizeof(*info));
    info->monitor = {0, 0, PwGetSystemMetric(PW_SM_CXSCREEN), PwGetSystemMetric(PW_SM_CYSCREEN)};
    PwGetWorkArea(&info->work);
    info->flags = PW_MONITOR_PRIMARY;
    strcpy(info->device, "DISPLAY");
    return true;
}
