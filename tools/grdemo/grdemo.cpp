// grdemo: the graphics core's device on the Direct3D back end, end to end. It opens the game window in a
// mode, clears and presents frames at a capped rate, and can save what the last frame showed.
//   grdemo [--mode hidden|windowed|fullscreen] [--frames N] [--fps-cap N] [--clear 0xAARRGGBB]
//          [--size WIDTHxHEIGHT] [--capture FILE.bmp]
//          [--scene fx] [--out FILE.bmp]
// --frames 0 runs until the window is closed; Alt+Enter switches between windowed and full screen.
// --scene fx draws particle clouds and lightning, stepped 1/60 s a frame from a fixed seed; --out saves the
// last frame like --capture.
// At the end it prints the frames, presents, limiter sleeps and the back buffer's size.
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfile.h"
#include "platform/d3d9/pd3dtest.h"
#include "tools/grdemo/grdemofx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

u32 s_sleeps;
u32 s_sleptMs;

void CountedSleep(u32 ms) {
    ++s_sleeps;
    s_sleptMs += ms;
    timespec wait = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

int Usage() {
    fprintf(stderr, "usage: grdemo [--mode hidden|windowed|fullscreen] [--frames N] [--fps-cap N]\n"
                    "              [--clear 0xAARRGGBB] [--size WIDTHxHEIGHT] [--capture FILE.bmp]\n"
                    "              [--scene fx] [--out FILE.bmp]\n");
    return 2;
}

bool SaveCapture(HGrDevice device, const char *path) {
    const ImgDims dims = {GrDeviceGetMetric(device, GR_METRIC_WIDTH),
                          GrDeviceGetMetric(device, GR_METRIC_HEIGHT)};
    if (!dims.cx || !dims.cy) return false;
    std::vector<u32> pixels((size_t)dims.cx * dims.cy);
    GrDeviceCaptureBackBuffer(device, GR_FORMAT_ARGB8888, dims, pixels.data());
    const void *levels[1] = {pixels.data()};
    TArray<u8> bytes;
    if (!ImgBmpWrite(levels, nullptr, GR_FORMAT_XRGB8888, dims, 1, &bytes)) return false;
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    const bool written = fwrite(bytes.Ptr(), 1, bytes.Count(), file) == bytes.Count();
    return fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char **argv) {
    u32 mode = GR_MODE_WINDOWED, frames = 60, cap = 0, color = 0xFF000000, width = 640, height = 480;
    const char *capture = nullptr;
    bool fxScene = false;
    // Every option takes one value.
    for (int i = 1; i < argc; i += 2) {
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(argv[i], "--mode") && value) {
            if (!strcmp(value, "hidden")) {
                mode = GR_MODE_HIDDEN;
            } else if (!strcmp(value, "windowed")) {
                mode = GR_MODE_WINDOWED;
            } else if (!strcmp(value, "fullscreen")) {
                mode = GR_MODE_FULLSCREEN;
            } else {
                return Usage();
            }
        } else if (!strcmp(argv[i], "--frames") && value) {
            frames = (u32)strtoul(value, nullptr, 10);
        } else if (!strcmp(argv[i], "--fps-cap") && value) {
            cap = (u32)strtoul(value, nullptr, 10);
        } else if (!strcmp(argv[i], "--clear") && value) {
            color = (u32)strtoul(value, nullptr, 16);
        } else if (!strcmp(argv[i], "--size") && value) {
            if (sscanf(value, "%ux%u", &width, &height) != 2 || !width || !height || width > 4096 ||
                height > 4096)
                return Usage();
        } else if (!strcmp(argv[i], "--capture") && value) {
            capture = value;
        } else if (!strcmp(argv[i], "--scene") && value && !strcmp(value, "fx")) {
            fxScene = true;
        } else if (!strcmp(argv[i], "--out") && value) {
            capture = value;
        } else {
            return Usage();
        }
    }

    ImgRegister();
    DxRegisterHandlers();
    DxDeviceSetSleepProc(CountedSleep);
    GrTransformInit();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    if (!device) {
        fprintf(stderr, "grdemo: no graphics device\n");
        return 1;
    }
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, height);
    for (u32 m = 0; m < GR_MODES; ++m) GrDeviceSetModeMetric(device, m, GR_METRIC_FRAME_RATE_LIMIT, cap);
    GrDeviceSetMode(device, mode);
    const u32 deviceId = GrDeviceGetDefaultId();
    GrDemoFxScene *fx = nullptr;
    if (fxScene && !(fx = GrDemoFxCreate(device))) {
        fprintf(stderr, "grdemo: the effects scene cannot be made\n");
        HandleClose(device);
        return 1;
    }

    u32 frame = 0;
    bool quit = false;
    while (!quit && (!frames || frame < frames)) {
        int quitTaken = 0;
        while (OsInputPumpWindows(&quitTaken) && !quitTaken) {
        }
        // Input records are only compacted here; the demo reads none.
        OsInputMsg msg;
        while (OsInputGetNext(&msg)) {
        }
        if (quitTaken || !GrDeviceGetWindow(device)) break;
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, color);
        if (fx) GrDemoFxFrame(fx, frame);
        GrDeviceEndFrame(device);
        ++frame;
    }
    DxDeviceContext *context = DxDdiGetContext(deviceId);
    const u32 presents = context && context->device ? Pd3dTestGetStats(context->device).presents : 0;
    printf("%u frames, %u presents\n", frame, presents);
    printf("limiter sleeps: %u (%u ms)\n", s_sleeps, s_sleptMs);
    printf("back buffer: %u x %u\n", GrDeviceGetMetric(device, GR_METRIC_WIDTH),
           GrDeviceGetMetric(device, GR_METRIC_HEIGHT));
    int result = 0;
    if (capture) {
        if (SaveCapture(device, capture)) {
            printf("captured %s\n", capture);
        } else {
            fprintf(stderr, "grdemo: cannot capture into %s\n", capture);
            result = 1;
        }
    }
    if (fx) GrDemoFxDestroy(fx);
    HandleClose(device);
    return result;
}
