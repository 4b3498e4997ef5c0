// grdemo: the graphics core's device on the Direct3D back end, end to end. It opens the game window in a
// mode, clears and presents frames at a capped rate, and can save what the last frame showed.
//   grdemo [--mode hidden|windowed|fullscreen] [--frames N] [--fps-cap N] [--clear 0xAARRGGBB]
//          [--size WIDTHxHEIGHT] [--capture FILE.bmp]
//   grdemo --text TEXT --out FILE.bmp [--size WIDTHxHEIGHT]
//       draws TEXT in the built-in font, white on the clear colour, as a text model in one hidden frame and
//       saves the frame
//   grdemo --scene lit-box [--lights 0-3] [--out FILE.bmp] [the options above]
//          [--postfx bloom,screen,tint,color,distort,motionblur] [--debug-mode 0-5]
// --frames 0 runs until the window is closed; Alt+Enter switches between windowed and full screen.
// --scene lit-box draws a white box lit by a directional light and two ranged omni lights (--lights says
// how many of them, 3 by default) at 256 x 256 unless --size says otherwise; --out saves the last frame.
//   grdemo --scene fx [--out FILE.bmp] [the options above]
//       draws particle clouds, lightning, a particle streak and a cloth, stepped 1/60 s a frame from a fixed
//       seed
// At the end it prints the frames, presents, limiter sleeps and the back buffer's size.
// --postfx draws every frame through post-processing with the effects named (environment bloom, screen-
// blended, a tint, desaturation, the distortion, the motion blur) and prints the effects the device offers
// and the pass that composed the last frame. --debug-mode sets the device's debug mode (2 and 3 clear to
// dark blue, 1 shows the back end's performance overlay).
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/fnt/fntconv.h"
#include "engine/gr/grdebug.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grfont.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgblt.h"
#include "engine/services/postproc/postproc.h"
#include "platform/d3d9/pd3dtest.h"
#include "tools/grdemo/grdemofx.h"
#include "tools/grdemo/grscene.h"
#include "tools/toolcapture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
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
                    "              [--scene lit-box [--lights 0-3] | --scene fx] [--out FILE.bmp]\n"
                    "              [--postfx bloom,screen,tint,color,distort,motionblur] [--debug-mode 0-5]\n"
                    "       grdemo --text TEXT --out FILE.bmp [--size WIDTHxHEIGHT]\n");
    return 2;
}

// --text: the text as a model of the built-in font, one line 42 pixels high from the lower left, under an
// orthographic camera of one unit per pixel.
struct TextOptions {
    const char *text = nullptr;
    const char *out = nullptr;
};

int DrawText(HGrDevice device, const TextOptions &options, u32 clearColor) {
    GrFontRegister();
    GrMaterialRegister();
    GrTextureRegister();
    GrLightRegister();
    GrModelRegister();
    FntRegister();
    const f32 width = (f32)GrDeviceGetMetric(device, GR_METRIC_WIDTH);
    const f32 height = (f32)GrDeviceGetMetric(device, GR_METRIC_HEIGHT);
    GrTransformOrtho(GR_TRANSFORM_PROJECTION, {0, 0, width, height}, 2);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    HGrFont font = GrFontCreateDefault();
    std::vector<wchar> text;
    for (const char *c = options.text; *c; ++c) text.push_back((u8)*c);
    const f32 lineHeight = 42;
    HGrModel model =
        GrFontBuildModel(font, text.data(), (u32)text.size(), lineHeight, {16, (height - lineHeight) / 2, 1},
                         {0, 0, width, height}, 0xFFFFFFFF, 0);
    GrModelCaptureView(model);
    GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, clearColor);
    GrDeviceRenderModels(device, 1, &model, 0);
    GrDeviceEndFrame(device);
    int result = 0;
    if (ToolSaveCapture(device, options.out)) {
        printf("text drawn into %s\n", options.out);
    } else {
        fprintf(stderr, "grdemo: cannot capture into %s\n", options.out);
        result = 1;
    }
    GrDeviceFlush(device);
    HandleClose(model);
    HandleClose(font);
    return result;
}

// Post-processing and debug modes.
struct PostFxOptions {
    bool on = false;
    bool bloom = false, screen = false, tint = false, color = false, distort = false, motionBlur = false;
    u32 debugMode = 0;
};

bool ParsePostFx(const char *list, PostFxOptions *options) {
    options->on = true;
    std::string text(list);
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(',', start) == std::string::npos ? text.size() : text.find(',', start);
        const std::string name = text.substr(start, end - start);
        if (name == "bloom")
            options->bloom = true;
        else if (name == "screen")
            options->bloom = options->screen = true;
        else if (name == "tint")
            options->tint = true;
        else if (name == "color")
            options->color = true;
        else if (name == "distort")
            options->distort = true;
        else if (name == "motionblur")
            options->motionBlur = true;
        else
            return false;
        start = end + 1;
    }
    return true;
}

void StartPostFx(HGrDevice device, const PostFxOptions &options) {
    // The back end's device, and with it the adapter's caps and video memory, comes with the settings.
    GrDeviceValidate(device);
    if (options.debugMode) GrDeviceSetDebugMode(device, options.debugMode);
    if (!options.on) return;
    PostProcCheckDevice();
    PostProcSetEnvironmentBloom(options.bloom ? 1.0f : 0.0f, options.screen);
    if (options.tint) PostProcSetEnvironmentTint(0.6f, 0xFFFF8040, 0.9f);
    if (options.color) PostProcSetEnvironmentTint(0, 0xFFFFFFFF, 0.4f);
    if (options.distort) PostProcSetDistort(0.01f, 4.0f, 1.0f);
    if (options.motionBlur) PostProcSetMotionBlur(0.5f, 1.05f);
    PostProcFadeIn(0);
}

} // namespace

int main(int argc, char **argv) {
    u32 mode = GR_MODE_WINDOWED, frames = 60, cap = 0, color = 0xFF000000, width = 640, height = 480;
    const char *capture = nullptr;
    TextOptions text;
    // ---- Scenes drawn through models, materials and lights.
    bool litBox = false, sized = false;
    u32 lightCount = 3;
    const char *out = nullptr;
    bool fxScene = false;
    PostFxOptions postFx;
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
            sized = true;
        } else if (!strcmp(argv[i], "--capture") && value) {
            capture = value;
        } else if (!strcmp(argv[i], "--text") && value) {
            text.text = value;
        } else if (!strcmp(argv[i], "--scene") && value) {
            if (!strcmp(value, "lit-box")) {
                litBox = true;
            } else if (!strcmp(value, "fx")) {
                fxScene = true;
            } else {
                return Usage();
            }
        } else if (!strcmp(argv[i], "--lights") && value) {
            lightCount = (u32)strtoul(value, nullptr, 10);
            if (lightCount > 3) return Usage();
        } else if (!strcmp(argv[i], "--out") && value) {
            out = value;
        } else if (!strcmp(argv[i], "--postfx") && value) {
            if (!ParsePostFx(value, &postFx)) return Usage();
        } else if (!strcmp(argv[i], "--debug-mode") && value) {
            postFx.debugMode = (u32)strtoul(value, nullptr, 10);
            if (postFx.debugMode >= GR_DEBUGS) return Usage();
        } else {
            return Usage();
        }
    }

    // --out names the text's picture, or else the last frame's capture.
    if (text.text && !out) return Usage();
    if (text.text) {
        text.out = out;
    } else if (out) {
        capture = out;
    }
    if (litBox && !sized) width = height = 256;

    ImgRegister();
    DxRegisterHandlers();
    GrMaterialRegister();
    GrTextureRegister();
    GrLightRegister();
    GrModelRegister();
    GrDebugRegister();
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
    if (text.text || text.out) {
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(device, GR_MODE_HIDDEN, GR_METRIC_HEIGHT, height);
        GrDeviceSetMode(device, GR_MODE_HIDDEN);
        int result = DrawText(device, text, color);
        HandleClose(device);
        return result;
    }
    GrDeviceSetMode(device, mode);
    const u32 deviceId = GrDeviceGetDefaultId();
    GrSceneLitBox scene;
    if (litBox) GrSceneLitBoxCreate(&scene, lightCount);
    GrDemoFxScene *fx = nullptr;
    if (fxScene && !(fx = GrDemoFxCreate(device))) {
        fprintf(stderr, "grdemo: the effects scene cannot be made\n");
        HandleClose(device);
        return 1;
    }
    StartPostFx(device, postFx);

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
        if (postFx.on) {
            PostProcUpdate(1.0f / 60);
            PostProcRenderScene(0, nullptr, 0, nullptr, true, color);
        } else if (litBox) {
            GrSceneLitBoxDraw(&scene, device, 0, color);
        } else {
            GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, color);
        }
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
    if (postFx.on)
        printf("post-processing: effects available 0x%x, active 0x%x, compose pass %u\n",
               PostProcGetAvailable(), PostProcGetFrame().active, PostProcGetComposePass());
    if (postFx.debugMode) printf("debug mode %u\n", GrDeviceGetDebugMode(device));
    int result = 0;
    if (capture) {
        if (ToolSaveCapture(device, capture)) {
            printf("captured %s\n", capture);
        } else {
            fprintf(stderr, "grdemo: cannot capture into %s\n", capture);
            result = 1;
        }
    }
    if (litBox) GrSceneLitBoxDestroy(&scene);
    if (fx) GrDemoFxDestroy(fx);
    PostProcReset();
    if (postFx.debugMode) GrDeviceSetDebugMode(device, 0);
    HandleClose(device);
    return result;
}
