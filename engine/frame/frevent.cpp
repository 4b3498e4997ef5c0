// The frame system on its event context: start and stop, the tick (smoothed elapsed time), the per-frame
// pass (broadcasts, timers, positions, content, drawing, captures), the window size with the UI screen
// size derived from it, and application events. Input events go to the input layers' handlers.
#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/ospath.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

void InputNothing() {}
u32 ImeStateNone() {
    return 0;
}
void EventNothing(const EventInfo *, const void *) {}
void FrameNothing(FrameRecord *) {}
void NonClientNone(FrameRecord *, u32 *click, u32 *track) {
    *click = 0;
    *track = 0;
}
void ShowNothing(i32) {}
float ScaleOne() {
    return 1.0f;
}

} // namespace

constinit TSeam<FrameInputProcs> g_frameInputSeam{
    {{}, InputNothing, ImeStateNone, EventNothing, FrameNothing, InputNothing, NonClientNone}};
constinit TSeam<FrameCursorProcs> g_frameCursorSeam{
    {nullptr, ShowNothing, InputNothing, InputNothing, InputNothing}};
constinit TSeam<FrameFontProcs> g_frameFontSeam{{ScaleOne, InputNothing}};

namespace {

constexpr float LONG_STEP = 0.25f; // seconds: longer ticks pass through unsmoothed
constexpr u32 CAPTURE_WIDTH = 640, CAPTURE_HEIGHT = 480;
constexpr u32 APP_EVENT_HEAD = 12; // {code, source, bytes}

bool s_initialized;
HGrDevice s_device;
float s_smoothed, s_raw;
float s_average = 0.03f;
float s_carry;
bool s_displayKnown;
float s_renderAccumulator;
bool s_depthClearPending;
u32 s_lastWindow[2];
void **s_captureBits;
void **s_bufferBits;
u32 s_captureCount;
u32 s_drawPolicy = FRAME_DRAW_EVERY_PASS;
bool s_drawRequested = true;
float s_stillSeconds; // since the last drawn pass, under FRAME_DRAW_ON_CHANGE
u32 s_passesDrawn, s_passesStill;
u32 s_paceMs; // the executive's clock at the end of the last event pass's frame time
u32 s_rawMs;  // the last tick's step as the executive measured it

// The frame time, logged once a minute of it: the update passes of the minute, those that drew, their
// steps (the time from one frame to the next) and the time the drawn passes took.
constexpr u64 FRAME_TIME_LOG_MS = 60000;
struct FrameTimeRecord {
    u64 ms; // sum of the passes' steps
    u32 passes;
    u32 drawn;
    u32 longestMs;
    u64 drawMs; // sum of the drawn passes' own time
};
FrameTimeRecord s_frameTime;

void AccountFrameTime(bool drawn, u32 drawMs) {
    FrameTimeRecord &r = s_frameTime;
    r.ms += s_rawMs;
    ++r.passes;
    r.longestMs = std::max(r.longestMs, s_rawMs);
    if (drawn) {
        ++r.drawn;
        r.drawMs += drawMs;
    }
    if (r.ms < FRAME_TIME_LOG_MS) return;
    const double average = (double)r.ms / r.passes;
    LogPrintfA(1,
               "Frame: %u passes in the last %.1f s, %u drawn; frame time %.1f ms on average (%.1f frames a "
               "second), the longest %u ms; a drawn pass took %.1f ms on average",
               r.passes, (double)r.ms / 1000, r.drawn, average, 1000 / average, r.longestMs,
               r.drawn ? (double)r.drawMs / r.drawn : 0.0);
    r = {};
}

// The handlers registered at start, to be unregistered at the stop.
struct Registered {
    u32 id;
    EventHandlerFn handler;
};
TArray<Registered> s_registered{8};

void Register(u32 id, EventHandlerFn handler) {
    EventRegisterHandler(id, handler, 0);
    s_registered.Add({id, handler});
}

void StartCaptures() {
    TArray<PathFindRecord> found{4};
    PathFindFiles(&found, u"Capture", PATH_FIND_DIRECTORIES);
    bool folder = false;
    for (u32 i = 0; i < found.Count(); ++i) folder |= (found[i].kind & PATH_KIND_DIRECTORY) != 0;
    if (!folder) return;
    GrDeviceSetModeMetric(s_device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, CAPTURE_WIDTH);
    GrDeviceSetModeMetric(s_device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, CAPTURE_HEIGHT);
    GrDeviceSetMode(s_device, GR_MODE_HIDDEN);
    const ImgDims dims = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
    if (CHECKMSG_REPORT(!s_captureBits, "!s_captureBits"))
        s_captureBits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (CHECKMSG_REPORT(!s_bufferBits, "!s_bufferBits"))
        s_bufferBits = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
}

// Reads the device's back buffer (dims, into the ARGB 8888 image argb) and saves it as an RGB 888 file.
bool SaveBackBuffer(const wchar *path, const ImgDims &dims, void **argb, void **rgb) {
    GrDeviceCaptureBackBuffer(s_device, GR_FORMAT_ARGB8888, dims, argb[0]);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, argb, nullptr, GR_FORMAT_ARGB8888, dims, 1, 0);
    return GrImageSave(path, rgb, nullptr, GR_FORMAT_RGB888, dims, 1);
}

void Capture() {
    u32 n = s_captureCount++;
    wchar name[32], path[260];
    StrPrintf(name, arrsize(name), u"%08u.bmp", n);
    PathCombine(path, u"Capture", name, arrsize(path));
    const ImgDims dims = {CAPTURE_WIDTH, CAPTURE_HEIGHT};
    ASSERTMSG(s_bufferBits, "s_bufferBits");
    SaveBackBuffer(path, dims, s_captureBits, s_bufferBits);
}

// A frame-file request: the path is written by the requesting thread before the state turns to pending
// and read by the frame pass before it turns back to idle.
enum : u32 { FRAME_FILE_IDLE, FRAME_FILE_FILLING, FRAME_FILE_PENDING };
std::atomic<u32> s_frameFileState{FRAME_FILE_IDLE};
wchar s_frameFilePath[MAX_PATH];

void WriteFrameFile() {
    const ImgDims dims{GrDeviceGetMetric(s_device, GR_METRIC_WIDTH),
                       GrDeviceGetMetric(s_device, GR_METRIC_HEIGHT)};
    bool written = false;
    if (dims.cx && dims.cy) {
        void **bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        void **rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
        written = SaveBackBuffer(s_frameFilePath, dims, bits, rgb);
        GrImageFree(rgb);
        GrImageFree(bits);
        // The file layer writes in the background: the line below says the file is complete, so whoever
        // waits for it (a script, a test) may read it at once.
        wchar full[MAX_PATH];
        if (written && PathFromString(full, s_frameFilePath, MAX_PATH)) ExeFileWaitClosed(full);
    }
    if (written)
        LogPrintf(1, u"Frame: frame written to %s", s_frameFilePath);
    else
        LogPrintf(2, u"Frame: the frame could not be written to %s", s_frameFilePath);
    s_frameFileState.store(FRAME_FILE_IDLE, std::memory_order_release);
}

// Whether this pass draws (see FrameSetDrawPolicy). The pass's own drawing (the caches' rebuilds, a
// moving frame's draw) comes after the decision and asks for the next pass, not this one.
bool DrawWanted(float elapsed) {
    if (s_captureBits || s_frameFileState.load(std::memory_order_acquire) == FRAME_FILE_PENDING) return true;
    switch (s_drawPolicy) {
    case FRAME_DRAW_ON_ASK: return false;
    case FRAME_DRAW_ON_CHANGE:
        if (s_drawRequested || s_depthClearPending || FrameCacheHasMovingDraws()) return true;
        s_stillSeconds += elapsed;
        return s_stillSeconds >= FRAME_STILL_REDRAW_SECONDS;
    default: return true;
    }
}

// A drawn pass waits for the display in its present (the device's vertical sync), and then the event loop
// need not pace the passes; a pass that presented nothing waits out the rest of the display's frame here,
// or passes of a still screen would follow each other without pause.
void PaceStillPass(bool drawn) {
    const u32 now = ExeTimeGetMs();
    if (drawn) {
        s_paceMs = now;
        return;
    }
    const u32 refresh = GrDeviceGetMetric(s_device, GR_METRIC_DESKTOP_REFRESH);
    const u32 frameMs = 1000 / (refresh ? std::min(refresh, 1000u) : 60);
    const u32 elapsed = now - s_paceMs;
    u32 wait = 0;
    if (elapsed < frameMs) {
        wait = frameMs - elapsed;
        ExeSleep(wait);
    }
    s_paceMs = now + wait;
}

// Input may change what shows (hover, presses, the cursor): the next pass draws.
void InputSeen(const EventInfo *, const void *) {
    FrameRequestDraw();
}

} // namespace

void FrameRequestFrameFile(const char *utf8Path) {
    u32 idle = FRAME_FILE_IDLE;
    // A path that does not fit is refused whole: a shortened one would name another file.
    wchar path[MAX_PATH + 1];
    if (StrFromUtf8(path, utf8Path, arrsize(path)) >= MAX_PATH) {
        LogPrintfA(2, "Frame: the frame file's path is too long, no frame written");
        return;
    }
    if (!s_frameFileState.compare_exchange_strong(idle, FRAME_FILE_FILLING, std::memory_order_acquire)) return;
    StrCopy(s_frameFilePath, path, arrsize(s_frameFilePath));
    s_frameFileState.store(FRAME_FILE_PENDING, std::memory_order_release);
}

void FrameSetDrawPolicy(u32 policy) {
    if (!CHECKMSG_REPORT(policy <= FRAME_DRAW_ON_ASK, "policy")) return;
    s_drawPolicy = policy;
    s_drawRequested = true;
    s_stillSeconds = 0;
}

u32 FrameGetDrawPolicy() {
    return s_drawPolicy;
}

void FrameRequestDraw() {
    s_drawRequested = true;
}

void FrameSetScreenSize(u32 w, u32 h) {
    float width = (float)w, height = (float)h;
    float s = g_frameFontSeam.Get()->scaleFactor();
    if (w < 792 || h < 536) {
        // A small window shows the interface as if it were 792 x 536.
        float k = std::min((float)h / 536, (float)w / 792);
        if (k > 0) {
            width /= k;
            height /= k;
        }
    } else {
        u32 d = w * w + h * h;
        if (d < 913936) { // a diagonal below 956 pixels
            float grow = std::sqrt(913936.0f / (float)d);
            width *= grow;
            height *= grow;
        }
        if (d < 1638400) s *= 0.9f; // a diagonal below 1280 pixels
    }
    float pixel = 1 / s;
    FrameRectSetScreen(width * pixel, height * pixel, pixel);
    if (w != s_lastWindow[0] || h != s_lastWindow[1]) {
        s_lastWindow[0] = w;
        s_lastWindow[1] = h;
        FrameMsgBroadcast(FRAME_MSG_SCREEN_SIZE, nullptr, nullptr);
    }
}

void FrameOnTick(const EventInfo *info, const void *data) {
    if (!CHECKMSG_REPORT(info->bytes == sizeof(u32), "hdr.bytes == sizeof(*data)")) return;
    s_rawMs = *(const u32 *)data;
    float raw = (float)s_rawMs / 1000;
    float smoothed;
    if (raw < LONG_STEP) {
        s_average = s_average + (raw - s_average) / 8;
        smoothed = s_average + s_carry / 8;
        s_carry = s_carry + (raw - smoothed);
    } else {
        // A long step (loading, a stall) passes through with the carry.
        smoothed = raw + s_carry;
        s_carry = 0;
    }
    s_smoothed = smoothed;
    s_raw = raw;
    if (smoothed <= 0) return;
    FrameIdSweep();
    FrameTickData tick{smoothed, raw};
    FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
}

void FrameOnUpdate(const EventInfo *info, const void *) {
    if (!CHECKMSG_REPORT(info->param, "param")) return;
    if (s_smoothed <= 0) return;
    FrameUpdateData update{s_smoothed, s_raw, info->param};
    FrameMsgBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    FrameTimerAdvanceAll(s_raw);
    if (!s_displayKnown) {
        s_renderAccumulator += s_smoothed;
        AccountFrameTime(false, 0);
        return;
    }
    float renderElapsed = s_smoothed;
    if (s_renderAccumulator != 0) {
        renderElapsed = s_renderAccumulator;
        s_renderAccumulator = 0;
    }
    ASSERTMSG(renderElapsed >= 0, "renderElapsed >= 0");
    renderElapsed = std::min(renderElapsed, 1.0f);
    const u32 drawn = s_passesDrawn;
    const u32 start = ExeTimeGetMs();
    FrameRenderPass(s_device, renderElapsed);
    AccountFrameTime(s_passesDrawn != drawn, ExeTimeGetMs() - start);
    PaceStillPass(s_passesDrawn != drawn);
}

void FrameRenderPass(HGrDevice device, float renderElapsed) {
    FrameRectUpdatePass();
    g_frameInputSeam.Get()->mouseUpdate();
    GrDeviceValidate(device);
    FrameMsgBroadcast(FRAME_MSG_RENDER, &renderElapsed, nullptr);
    FrameContentUpdate(renderElapsed);
    g_frameCursorSeam.Get()->update();
    if (!DrawWanted(renderElapsed)) {
        ++s_passesStill;
        return;
    }
    ++s_passesDrawn;
    s_drawRequested = false;
    s_stillSeconds = 0;
    if (s_depthClearPending) {
        GrDeviceClear(device, 2, 0);
        s_depthClearPending = false;
    }
    FrameCacheRender(renderElapsed);
    g_frameCursorSeam.Get()->draw();
    if (s_captureBits) Capture();
    if (s_frameFileState.load(std::memory_order_acquire) == FRAME_FILE_PENDING) WriteFrameFile();
    FrameMsgBroadcast(FRAME_MSG_RENDER_END, nullptr, nullptr);
    GrDeviceEndFrame(device);
}

void FrameOnAppEvent(const EventInfo *info, const void *data) {
    // A record replayed from a file is outside bytes: it must hold its head and the bytes the head names.
    u32 named = info->bytes >= APP_EVENT_HEAD ? ((const u32 *)data)[2] : 0;
    if (info->bytes < APP_EVENT_HEAD || named > info->bytes - APP_EVENT_HEAD) {
        LogPrintfA(2, "Frame: dropped an application event of %u bytes that names %u data bytes", info->bytes,
                   named);
        return;
    }
    const u32 *head = (const u32 *)data;
    FrameAppEventData app{head[0], head[1], head[2], (const u8 *)data + APP_EVENT_HEAD};
    FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &app, nullptr);
}

void FrameOnDisplaySize(const EventInfo *info, const void *data) {
    if (!CHECKMSG_REPORT(info->bytes == 2 * sizeof(u32), "hdr.bytes == sizeof(*data)")) return;
    const u32 *size = (const u32 *)data;
    bool usable = size[0] != 0 && size[1] != 0 && (float)size[0] / (float)size[1] > 0;
    if (s_displayKnown && !usable) s_renderAccumulator = 0;
    s_displayKnown = usable;
    if (!usable) return;
    FrameSetScreenSize(size[0], size[1]);
    FrameRectInvalidateAll();
    g_frameCursorSeam.Get()->refresh();
    s_depthClearPending = true;
    FrameRequestDraw();
}

void FrameOnImeState(const EventInfo *info, const void *data) {
    if (!CHECKMSG_REPORT(info->bytes == 3 * sizeof(u32), "hdr.bytes == sizeof(*data)")) return;
    const u32 *record = (const u32 *)data;
    if (record[2] == 3 && record[0] == 0 && s_device &&
        GrDeviceGetModeMetric(s_device, GR_MODE_FULLSCREEN, 2) == 0) {
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, 2, 1);
        GrDeviceSetModeMetric(s_device, GR_MODE_FULLSCREEN, 5, 0);
    }
    const FrameInputProcs *input = g_frameInputSeam.Get();
    u32 old = input->imeState();
    input->onImeState(info, data);
    if (record[2] != old) {
        u32 change[2] = {old, record[2]};
        FrameMsgBroadcast(FRAME_MSG_IME_STATE_CHANGED, change, nullptr);
    }
}

void FrameSystemInit(HGrDevice device) {
    if (!CHECKMSG_REPORT(!s_initialized, "!s_initialized")) return;
    if (!CHECKMSG_REPORT(device, "device")) return;
    FrameCacheRegister();
    FrameContentRegister();
    FrameTimerRegister();
    FrameTextRegister();
    FrameFormRegisterPart();
    FrameCursorRegister();
    FrameNonclientTextRegister();
    FrameInputRegisterHooks();
    // A handle of the frame system's own: the caller may close theirs once the system is up.
    s_device = (HGrDevice)HandleDuplicate(device);
    FrameCacheSetDevice(s_device);
    s_smoothed = s_raw = 0;
    s_average = 0.03f;
    s_carry = 0;
    s_renderAccumulator = 0;
    s_depthClearPending = false;
    s_lastWindow[0] = s_lastWindow[1] = 0;
    s_captureCount = 0;
    s_drawRequested = true;
    s_stillSeconds = 0;
    s_frameTime = {};
    if (EventIsPlayback()) {
        g_frameCursorSeam.Get()->show(0);
        StartCaptures();
    }
    EventSetGrDevice(device);

    Register(EVENT_TICK, FrameOnTick);
    Register(EVENT_UPDATE, FrameOnUpdate);
    if (EventHandlerFn cursor = g_frameCursorSeam.Get()->onShowCursor) Register(EVENT_MOUSE_CAPTURE, cursor);
    const FrameInputProcs *input = g_frameInputSeam.Get();
    for (u32 id = 0; id < arrsize(input->handlers); ++id) {
        if (input->handlers[id] && id != EVENT_IME_STATE) Register(id, input->handlers[id]);
        if (input->handlers[id]) Register(id, InputSeen);
    }
    if (g_frameInputSeam.IsRegistered()) Register(EVENT_IME_STATE, FrameOnImeState);
    Register(EVENT_APP, FrameOnAppEvent);
    Register(EVENT_WINDOW_SIZE, FrameOnDisplaySize);

    u32 window[2];
    EventGetWindowSize(window);
    if (window[0] && window[1]) {
        FrameSetScreenSize(window[0], window[1]);
        s_displayKnown = true;
    } else {
        FrameSetScreenSize(1024, 768);
        s_displayKnown = false;
    }
    FrameCoreStartRoot();
    s_initialized = true;
}

void FrameSystemShutdown() {
    if (!s_initialized) return;
    FrameCoreShutdown();
    // Every frame and its keys are gone; the per-key lists would outlive them.
    FrameKeyReset();
    if (s_captureBits) {
        GrImageFree(s_captureBits);
        s_captureBits = nullptr;
        ASSERTMSG(s_bufferBits, "s_bufferBits");
    }
    if (s_bufferBits) {
        GrImageFree(s_bufferBits);
        s_bufferBits = nullptr;
    }
    g_frameInputSeam.Get()->clearGamepadFocusArt();
    FrameModelFlushArt();
    g_frameFontSeam.Get()->clearCache();
    for (u32 i = 0; i < s_registered.Count(); ++i)
        EventUnregisterHandler(s_registered[i].id, s_registered[i].handler);
    s_registered.Clear();
    FrameCacheSetDevice(nullptr);
    HandleClose(s_device);
    s_device = nullptr;
    s_displayKnown = false;
    s_drawPolicy = FRAME_DRAW_EVERY_PASS;
    s_initialized = false;
}

bool FrameSystemIsStarted() {
    return s_initialized;
}

FrameSystemState FrameSystemGetState() {
    return {s_smoothed,
            s_raw,
            s_average,
            s_carry,
            s_displayKnown,
            s_renderAccumulator,
            s_depthClearPending,
            s_captureCount,
            s_captureBits != nullptr,
            s_passesDrawn,
            s_passesStill};
}

void FrameSystemSetSmoothing(float average, float carry) {
    s_average = average;
    s_carry = carry;
}

HGrDevice FrameSystemGetDevice() {
    return s_device;
}
