/*
 * Carries out the device-level commands of the back end: device life, presentation, render target,
 * clear, viewport, clip planes and haze. Creating a device here makes only its window and Direct3D
 * binding; the Direct3D device itself comes from RebuildDevice, reached through
 * DxDeviceApplyChanges or the reset command. A failed rebuild leaves devLost set, and
 * DxDeviceBeginScene tries again the next time something wants to draw. EndFrameHandler closes the
 * scene, presents, paces the frame and posts any requested reset as a window message. A
 * process-wide flag marks a running change or destruction, and DxDeviceRegister ties the handlers
 * to their command types.
 */
#include "engine/gr/dx9/dxdevice.h"

#include "base/core/assert.h"
#include "base/os/exe/exeio.h"
#include "base/os/exe/exetime.h"
#include "base/os/ime/ime.h"
#include "base/os/osinput.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbackbuf.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxdraw.h"
#include "engine/gr/dx9/dxfvf.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/dx9/dxwindow.h"
#include "engine/gr/grdev.h"
#include "platform/d3d9/pd3dsys.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// An application of changes or a destruction is running.
bool s_updating;
// Device windows that are not hidden.
u32 s_shownWindows;
// The first successful device creation of the process adds the device section to the crash report.
bool s_deviceInfoLogged;
// Stands in for ExeSleep in the frame limiter when set; null means ExeSleep.
void (*s_sleep)(u32 ms);

// Bits 15, 22 and 23. DisableCapsHandler asserts that a request holds at least one of them.
constexpr u32 ALLOW_DISABLE_CAPS = 0xC08000;

u32 VersionWord() {
    return Pd3dGetVersion();
}

// The 24-bit format counts as 32-bit here. Callers treat every format this rejects as 16-bit, so
// it decides both the default colour depth and the bytes per pixel of the display.
bool IsDisplay32(D3DFORMAT format) {
    return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

// Bytes of a surface for the video-memory counters: bits per pixel of its format x its size / 8.
u32 SurfaceBytes(IDirect3DSurface9 *surface) {
    // Null counts as nothing, so the caller can add up surfaces that may not be held this frame.
    if (!surface) return 0;
    D3DSURFACE_DESC desc;
    if (FAILED(surface->GetDesc(&desc))) return 0;
    u32 bits;
    switch (desc.Format) {
    case D3DFMT_R8G8B8: bits = 24; break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16: bits = 32; break;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_V8U8: bits = 16; break;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    // Block formats are counted by their average: 16 bytes for a 4x4 block is 8 bits per pixel,
    // and DXT1 with 8 bytes per block is 4.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: bits = 8; break;
    case D3DFMT_DXT1: bits = 4; break;
    default: bits = 0; break;
    }
    // The product is taken in 64 bits because 32 bits x 16384 x 8192 already reaches 2^32. A 1024
    // x 768 surface at 32 bits gives 3145728 bytes.
    return (u32)((u64)bits * desc.Width * desc.Height / 8);
}

// Takes the address of the pointer so that it is cleared with the reference; a second call then
// does nothing.
void ReleaseSurface(IDirect3DSurface9 **surface) {
    if (*surface) (*surface)->Release();
    *surface = nullptr;
}

// The back buffer and the device's depth surface, kept from a render-target change to the end of frame.
void ReleaseCachedSurfaces(DxDeviceContext *context) {
    // Each held surface is a reference on a device object, and Direct3D refuses a Reset while such
    // references remain. This must therefore run before a reset as well as at the end of a frame.
    ReleaseSurface(&context->backBufferSurface);
    ReleaseSurface(&context->depthSurface);
}

// Looks a core service up by slot and gives it its function type. It reads context->services,
// which CreateHandler stores before anything else.
template <typename Proc> Proc Service(const DxDeviceContext *context, u32 slot) {
    return GrDdiService<Proc>(context->services, slot);
}

// Adapter facts do not depend on the window mode, so the same value is written for every mode.
void ReportMetricAllModes(const DxDeviceContext *context, u32 metric, u32 value) {
    for (u32 mode = 0; mode < GR_MODES; ++mode) DxSvcSetModeMetric(context, mode, metric, value, false);
}

// The stencil bit is kept out of adapterRecord.caps because it depends on the depth format the
// last rebuild got. It is added here, so this has to run again after each rebuild and after each
// change to the caps, and it writes to the current mode only.
void ReportCaps(DxDeviceContext *context) {
    const u32 caps = context->adapterRecord.caps | (context->hasStencil ? DX_CAPS_STENCIL : 0);
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_CAPS, caps, false);
}

// Runs its body once per process, however many devices are created. Without Direct3D the
// identifier stays zero and the section is still written.
void LogDeviceInfo(const DxDeviceContext *context) {
    if (s_deviceInfoLogged) return;
    s_deviceInfoLogged = true;
    D3DADAPTER_IDENTIFIER9 id = {};
    IDirect3D9 *d3d = DxDirect3DGet();
    if (d3d) d3d->GetAdapterIdentifier(context->adapterRecord.ordinal, 0, &id);
    id.Description[sizeof(id.Description) - 1] = 0;
    // The driver version packs four 16-bit numbers, highest first: 0x00060000000A1234 prints as
    // 6.0.0010.4660.
    const u64 v = id.DriverVersion;
    char text[1024];
    // Video memory is rounded to the nearest megabyte by adding half of one first: 268000000 bytes
    // prints as 256 MB. The sum is made in 64 bits so that sizes near 4 GB do not wrap.
    snprintf(text, sizeof(text),
             "VendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = %u.%u.%04u.%04u\r\nDescription = "
             "%s\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n",
             id.VendorId, id.DeviceId, (u32)(v >> 48), (u32)(v >> 32) & 0xFFFF, (u32)(v >> 16) & 0xFFFF,
             (u32)v & 0xFFFF, id.Description, context->adapterRecord.compatFlags,
             (u32)(((u64)context->adapterRecord.videoMemory + 524288) / 1048576));
    ErrLogAddSection("DirectX Device Info", text);
}

// Arguments and result of one CreateDevice call, bundled because the guard passes a single pointer
// to the function it runs.
struct CreateCall {
    IDirect3D9 *d3d;
    u32 adapter;
    D3DDEVTYPE type;
    HWND window;
    u32 flags;
    D3DPRESENT_PARAMETERS *params;
    IDirect3DDevice9 **device;
    HRESULT result;
};

// Runs inside Pd3dRunGuarded. If the driver raises an exception, the assignment to result is never
// reached.
void CreateGuarded(void *param) {
    auto *call = (CreateCall *)param;
    call->result = call->d3d->CreateDevice(call->adapter, call->type, call->window, call->flags, call->params,
                                           call->device);
}

// CreateDevice under a structured-exception guard: a driver's exception counts as E_FAIL.
HRESULT CreateDevice(DxDeviceContext *context, u32 flags, D3DPRESENT_PARAMETERS *params) {
    // Direct3D writes back into the parameters it is given. Each attempt works on a copy so that a
    // failed one does not alter what the next one asks for.
    D3DPRESENT_PARAMETERS attempt = *params;
    CreateCall call{DxDirect3DGet(),
                    context->adapterRecord.ordinal,
                    (D3DDEVTYPE)context->adapterRecord.deviceType,
                    (HWND)context->devWindow,
                    flags,
                    &attempt,
                    &context->device,
                    E_FAIL};
    if (!call.d3d) return E_FAIL;
    // An interrupted call may have left something in the device pointer, so it is cleared before
    // the failure is returned.
    if (!Pd3dRunGuarded(CreateGuarded, &call)) {
        context->device = nullptr;
        return E_FAIL;
    }
    // Adapter metrics and the crash-report section are written only once a device exists. A reset
    // does not come through here, so they are not written again for it.
    if (SUCCEEDED(call.result)) {
        const DxAdapter &a = context->adapterRecord;
        ReportMetricAllModes(context, GR_METRIC_VIDEO_MEMORY, a.videoMemory);
        ReportMetricAllModes(context, GR_METRIC_QUALITY_1, a.quality1);
        ReportMetricAllModes(context, GR_METRIC_QUALITY_2, a.quality2);
        ReportMetricAllModes(context, GR_METRIC_PCI_DEVICE, a.deviceId);
        ReportMetricAllModes(context, GR_METRIC_PCI_VENDOR, a.vendorId);
        LogDeviceInfo(context);
    }
    return call.result;
}

// Brings the device in line with the current mode, metrics and client rectangle: Reset when there
// is a device, CreateDevice when there is none. Everything a reset would lose is released first
// and restored at the end. Returns false with devLost set when no combination of depth format and
// vertex processing worked. The caller must have closed the scene and placed the window.
bool RebuildDevice(DxDeviceContext *context) {
    const DxAdapter &adapter = context->adapterRecord;
    const u32 compat = adapter.compatFlags;
    // What a reset loses.
    DxCursorDestroy(context);
    // Vertex declarations, buffers and textures go before the reset, since Direct3D fails it while
    // default-pool resources are alive. The textures are asked for again through recreateLost once
    // the device is back.
    DxFvfReleaseDeclarations(context);
    g_dxBufferSeam.Get()->releaseAll(context);
    g_dxTextureSeam.Get()->releaseAll(context, false);
    ReleaseSurface(&context->privateDepth);
    // A zero size makes the next render target that needs a private depth surface create a new
    // one.
    context->privateDepthWidth = context->privateDepthHeight = 0;

    const bool fullScreen = context->devMode == GR_MODE_FULLSCREEN;
    // A windowed back buffer takes the desktop's format; full screen replaces it below by one
    // chosen from the colour-depth metric.
    D3DFORMAT format = context->desktopMode.Format;
    u32 refresh = 0;
    if (fullScreen) {
        u32 bits;
        // With no colour depth set, the desktop's own depth is used.
        if (!DxSvcGetMetric(context, GR_METRIC_COLOR_BITS, &bits)) bits = IsDisplay32(format) ? 32 : 16;
        // Only 16 and 32 are used: 24 becomes 32 and 8 becomes 16. The rounded value is written
        // back so that the metric shows what the device is asked for.
        bits = bits > 16 ? 32 : 16;
        DxSvcSetModeMetric(context, context->devMode, GR_METRIC_COLOR_BITS, bits, false);
        format = bits == 32 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
        // An unset metric gives 0, which Direct3D takes as the default refresh rate.
        refresh = DxSvcMetric(context, GR_METRIC_REFRESH_RATE);
    }
    // Three cases: metric unset keeps the driver's default interval, non-zero waits for one
    // vertical blank, zero presents at once.
    u32 interval = D3DPRESENT_INTERVAL_DEFAULT;
    u32 vsync;
    if (DxSvcGetMetric(context, GR_METRIC_VSYNC, &vsync))
        interval = vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    u32 quality = 0;
    if (!(compat & COMPAT_NO_MULTISAMPLING)) {
        const u32 level = DxSvcMetric(context, GR_METRIC_MULTISAMPLE);
        // Levels 1 to 5 ask for multisampling; 0 or anything higher leaves it off.
        if (level && level <= 5) {
            // With non-maskable support the level indexes the adapter's table of quality levels.
            // Otherwise levels 1 to 4 mean 2, 3, 4 and 8 samples, and level 5 has no counterpart
            // and leaves multisampling off.
            if (adapter.nonMaskable && adapter.multisampleQualities) {
                multiSample = D3DMULTISAMPLE_NONMASKABLE;
                quality = adapter.multisampleQualities[level];
            } else if (level <= 4) {
                static const u32 samples[4] = {2, 3, 4, 8};
                multiSample = (D3DMULTISAMPLE_TYPE)samples[level - 1];
            }
        }
    }
    const u32 version = VersionWord();
    // Reads the word in the layout of the Windows GetVersion call: major version in the low byte,
    // top bit set on the 9x line. Major version 5 counts as old, 6 does not.
    const bool oldSystem = (version & 0x80000000) || (version & 0xFF) <= 5;
    const bool dialogMode = oldSystem && DxSvcMetric(context, GR_METRIC_DIALOG_MODE) != 0;
    ImeSetFullScreen(fullScreen);

    D3DPRESENT_PARAMETERS params = {};
    const PwRect &client = context->clientRect;
    // Never below one pixel. A windowed size of 0 would let Direct3D pick the size itself, and a
    // negative difference would become a huge unsigned number.
    params.BackBufferWidth = client.right - client.left > 1 ? (u32)(client.right - client.left) : 1;
    params.BackBufferHeight = client.bottom - client.top > 1 ? (u32)(client.bottom - client.top) : 1;
    params.BackBufferFormat = format;
    params.BackBufferCount = 1;
    params.MultiSampleType = multiSample;
    params.MultiSampleQuality = quality;
    // The discard effect is the one Direct3D 9 allows together with multisampling, so it has to
    // stay while multiSample can be set.
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = (HWND)context->devWindow;
    params.Windowed = !fullScreen;
    params.EnableAutoDepthStencil = 1;
    // SetDialogBoxMode, called after the rebuild, needs a lockable back buffer, so both depend on
    // the same flag.
    params.Flags = dialogMode ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;
    params.FullScreen_RefreshRateInHz = fullScreen ? refresh : 0;
    params.PresentationInterval = interval;

    static const D3DFORMAT depthFormats[2] = {D3DFMT_D24S8, D3DFMT_D16};
    // Index of the first depth format to try. Adapters with the windowed D16 flag skip D24S8 in a
    // window and so run without a stencil there.
    const u32 firstDepth = !fullScreen && (compat & COMPAT_WINDOWED_DEPTH_D16) ? 1 : 0;
    const bool existing = context->device != nullptr;
    bool done = false;
    u32 chosen = 0;
    if (existing) {
        // These hold references to the old back buffer, its depth surface and the capture copy;
        // the reset would fail with them.
        ReleaseCachedSurfaces(context);
        DxBackBufferRelease(context);
        for (u32 i = firstDepth; i < 2 && !done; ++i) {
            // A fresh copy for each try, since Reset writes into the structure too.
            D3DPRESENT_PARAMETERS attempt = params;
            attempt.AutoDepthStencilFormat = depthFormats[i];
            context->device->TestCooperativeLevel();
            if (SUCCEEDED(context->device->Reset(&attempt))) done = true, chosen = i;
        }
    } else {
        // Software vertex processing is chosen when the adapter is flagged for it or lacks vertex
        // shader 1.1.
        const bool software = (compat & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING) ||
                              !(adapter.caps & DX_CAPS_VERTEX_SHADER_11);
        for (u32 i = firstDepth; i < 2 && !done; ++i) {
            params.AutoDepthStencilFormat = depthFormats[i];
            // For each depth format the most capable device is tried first: pure, then the same
            // processing without the pure flag, then plain software processing. Adapters that are
            // not HAL go straight to the last. D16 is tried only after all of these failed with
            // D24S8.
            if (adapter.deviceType == D3DDEVTYPE_HAL) {
                const u32 processing =
                    software ? D3DCREATE_SOFTWARE_VERTEXPROCESSING : D3DCREATE_HARDWARE_VERTEXPROCESSING;
                // A pure device does not answer most state queries, so code that needs a current
                // render state must use the context's copies instead of asking the device.
                done = SUCCEEDED(CreateDevice(context, processing | D3DCREATE_PUREDEVICE, &params)) ||
                       SUCCEEDED(CreateDevice(context, processing, &params));
                if (done) context->softwareProcessing = software;
            }
            if (!done && SUCCEEDED(CreateDevice(context, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params))) {
                done = true;
                context->softwareProcessing = true;
            }
            if (done) chosen = i;
        }
    }
    // Set even when no device ever existed. DxDeviceBeginScene sees the flag and starts another
    // rebuild.
    if (!done) {
        context->devLost = true;
        return false;
    }
    IDirect3DDevice9 *device = context->device;
    // Must be settled before ReportCaps below, which turns it into the stencil capability bit.
    context->hasStencil = depthFormats[chosen] == D3DFMT_D24S8;
    context->devLost = false;
    if (fullScreen) DX_CHECK(device->SetDialogBoxMode(dialogMode));
    DX_CHECK(device->GetDisplayMode(0, &context->displayMode));
    context->depthFormat = depthFormats[chosen];
    context->multiSampleType = multiSample;
    context->multiSampleQuality = quality;

    // A new or reset device starts from Direct3D's defaults, so these states and the white
    // material are set after every rebuild. Dithering is on only for the 16-bit back buffer.
    DX_CHECK(device->SetRenderState(D3DRS_NORMALIZENORMALS, (adapter.caps & DX_CAPS_HARDWARE_TNL) ? 1 : 0));
    DX_CHECK(device->SetRenderState(D3DRS_DITHERENABLE, format == D3DFMT_R5G6B5 ? 1 : 0));
    DX_CHECK(device->SetRenderState(D3DRS_LOCALVIEWER, 0));
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Ambient = {1, 1, 1, 1};
    DX_CHECK(device->SetMaterial(&material));

    // What the context remembers about the device no longer holds, so the draw-state cache and the
    // tracked states are reset before textures are made again.
    DxDrawResetState(context);
    g_dxStateSeam.Get()->resetStates(context);
    g_dxTextureSeam.Get()->recreateLost(context);
    DxGammaRampSet(context);
    ReportCaps(context);
    // Only a reset is announced, by window message and to the core. A first creation has no
    // earlier device whose users would need to know.
    if (existing) {
        OsInputQueueMessage(context->devWindow, DX_MSG_WAS_RESET, 0, 0);
        Service<GrDdiSvcDeviceNotifyReset>(context, GR_DDI_SVC_DEVICE_NOTIFY_RESET)(context->deviceId);
    }
    return true;
}

// Sends the stored planes to the device, multiplied by the matrix if one is given, and enables
// exactly that many. Adapters flagged for clip planes in the projection get none of this and the
// call reports success.
u32 ClipPlanes(DxDeviceContext *context, const f32 *matrix) {
    if (context->adapterRecord.compatFlags & COMPAT_CLIP_PLANES_IN_PROJECTION) return DDI_OK;
    // Without a matrix the planes go out as stored, so no view may be recorded as the one they
    // were transformed for.
    if (!matrix) context->clipPlaneView = DDI_INVALID_ID;
    IDirect3DDevice9 *device = context->device;
    const u32 count = context->clipPlaneCount;
    for (u32 i = 0; i < count; ++i) {
        const GrVec4 &p = context->clipPlanes[i];
        f32 plane[4] = {p.x, p.y, p.z, p.w};
        if (matrix) {
            // Row vector times matrix, with no inverse or transpose taken here: the caller passes
            // a matrix already fit for planes. With an identity matrix whose element 14 is 2,
            // plane {0, 0, 1, 5} becomes {0, 0, 11, 5}.
            for (u32 c = 0; c < 4; ++c)
                plane[c] = p.x * matrix[c] + p.y * matrix[4 + c] + p.z * matrix[8 + c] + p.w * matrix[12 + c];
        }
        if (FAILED(device->SetClipPlane(i, plane))) return DDI_UNAVAILABLE;
    }
    // One enable bit per plane: 3 planes give 7, and 0 planes give 0, which turns clipping off.
    // The shift needs a count under 32.
    if (FAILED(device->SetRenderState(D3DRS_CLIPPLANEENABLE, (1u << count) - 1))) return DDI_UNAVAILABLE;
    return DDI_OK;
}

// A macro because it has to return from the handler that uses it. For commands that cannot work
// without a Direct3D device.
#define REQUIRE_DEVICE(context)                                                                              \
    do {                                                                                                     \
        if (!(context) || !(context)->device) {                                                              \
            FATAL("context->device");                                                                        \
            return DDI_NO_DEVICE;                                                                            \
        }                                                                                                    \
    } while (0)

// ---- command handlers

u32 CreateHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    // Fills the zeroed context and creates the window. No Direct3D device is made yet; the first
    // applied change does that. The services pointer is stored first because every metric access
    // goes through it.
    auto *c = (const DdiCmdCreateDevice *)cmd;
    context->services = c->services;
    context->adapter = c->adapter;
    // Hidden until the window exists. DestroyHandler asserts this mode when it finds no window,
    // which covers a creation that failed halfway.
    context->devMode = GR_MODE_HIDDEN;
    context->clipPlaneView = DDI_INVALID_ID;
    context->cursorTexture = DDI_INVALID_ID;
    if (!DxDirect3DAcquire()) return DDI_NO_API;
    // Noted at once, so that DestroyHandler gives the binding back even if a later step here
    // fails.
    context->d3dAcquired = true;
    if (!DxAdapterGetRecord(c->adapter, &context->adapterRecord)) return DDI_NO_DEVICE;
    if (!DxWindowCreate(context)) return DDI_NO_DEVICE;
    // Pairs with the windowed mode set below: DxDeviceApplyChanges uncounts the window whenever
    // the mode it leaves is not hidden.
    ++s_shownWindows;
    context->viewport[0] = context->viewport[1] = 0;
    context->viewport[2] = context->viewport[3] = 1;
    context->frameCounter = 1;
    context->devMode = GR_MODE_WINDOWED;
    context->devRenderTarget = DDI_INVALID_ID;
    // The first 53 constant registers are kept for other use and each bone takes three of the
    // rest: 256 registers give (256 - 53) / 3 = 67 bones. The comparison also keeps the unsigned
    // subtraction from wrapping; otherwise the capacity stays 0.
    if ((context->adapterRecord.caps & DX_CAPS_VERTEX_SHADER_11) && context->adapterRecord.vsConstants > 53)
        context->boneCapacity = (context->adapterRecord.vsConstants - 53) / 3;
    return DDI_OK;
}

u32 ApplyChangesHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    // Asks for the Direct3D binding and not for a device, because this is the command that brings
    // the device into being.
    if (!context || !context->d3dAcquired) {
        FATAL("d3d");
        return DDI_NO_API;
    }
    // Once the window is gone there is nothing to apply, and that is not an error.
    if (!context->devWindow) return DDI_OK;
    return DxDeviceApplyChanges(context, ((const DdiCmdApplyChanges *)cmd)->pendingMask) ? DDI_OK : DDI_FAIL;
}

u32 ResetHandler(DxDeviceContext *context, const DdiCommand *) {
    // A device already lost is left to DxDeviceBeginScene, which rebuilds it through
    // DxDeviceApplyChanges. The command answers DDI_OK even when the rebuild fails; the failure
    // shows in devLost.
    REQUIRE_DEVICE(context);
    DxDeviceEndScene(context);
    if (!context->devLost && !(context->adapterRecord.compatFlags & COMPAT_RESET_ENDS_SCENE_ONLY))
        RebuildDevice(context);
    return DDI_OK;
}

u32 EndFrameHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    REQUIRE_DEVICE(context);
    if (!context->devWindow) return DDI_OK;
    // The scene must be closed before Present.
    DxDeviceEndScene(context);
    const D3DDISPLAYMODE &mode = context->displayMode;
    // Display mode plus the surfaces held at this moment, so it has to be computed before
    // ReleaseCachedSurfaces clears them. A 1920 x 1080 display at 32 bits contributes 8294400
    // bytes.
    const u32 frameBufferBytes = mode.Width * mode.Height * (IsDisplay32(mode.Format) ? 4 : 2) +
                                 SurfaceBytes(context->backBufferSurface) +
                                 SurfaceBytes(context->depthSurface) + SurfaceBytes(context->privateDepth);
    auto addCounter = Service<GrDdiSvcPerfAddCounter>(context, GR_DDI_SVC_PERF_ADD_COUNTER);
    addCounter(GR_COUNTER_VIDMEM_RESOURCES, context->resourceBytes);
    addCounter(GR_COUNTER_VIDMEM_TOTAL, frameBufferBytes + context->resourceBytes);
    ReleaseCachedSurfaces(context);
    // The overlay goes over the finished frame, from a neutral state. The remembered vertex format
    // is dropped afterwards so that the next batch sets its own again.
    if (context->perfHud && !context->devLost) {
        g_dxStateSeam.Get()->neutralState(context);
        DxPerfHudDraw(context);
        DxDrawForgetVertexFormat(context);
    }
    // Skipping the present skips the frame limiter with it.
    if (!((const DdiCmdEndFrame *)cmd)->skipPresent) {
        if (context->device->Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DEVICELOST)
            context->devLost = true;
        if (context->minFrameMs) {
            // The next frame is measured from the end of this one's wait: measured from before the wait,
            // every other frame would find its time used up and the frames would come in pairs.
            const u32 now = ExeTimeGetMs();
            // Unsigned subtraction stays right when the clock wraps. With a 16 ms minimum, a last
            // mark of 1000 and a clock of 1010, 10 ms have passed, the wait is 6 and the new mark
            // is 1016.
            const u32 elapsed = now - context->lastPresentMs;
            u32 wait = 0;
            if (elapsed < context->minFrameMs) {
                wait = context->minFrameMs - elapsed;
                (s_sleep ? s_sleep : ExeSleep)(wait);
            }
            context->lastPresentMs = now + wait;
        }
    }
    g_dxBufferSeam.Get()->endFrame(context);
    g_dxTextureSeam.Get()->manageBudget(context, frameBufferBytes);
    context->frameCounter = context->frameCounter == 0xFFFFFFFF ? 1 : context->frameCounter + 1;
    context->resourceBytes = 0;
    // The window can go here: its close request is carried out once read.
    if (context->devWindow) OsInputCompact(context->devWindow);
    // The reset is not done here but asked for by a message to the window. The flag is cleared
    // first, so one request posts one message.
    if (context->needsReset) {
        context->needsReset = false;
        if (context->devWindow) OsInputQueueMessage(context->devWindow, DX_MSG_NEEDS_RESET, 0, 0);
    }
    return DDI_OK;
}

u32 ClearHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    REQUIRE_DEVICE(context);
    auto *c = (const DdiCmdClear *)cmd;
    // Opening the scene is also what brings back a lost device, so a clear can trigger a rebuild.
    // On failure nothing is cleared.
    if (DxDeviceBeginScene(context)) return DDI_LOST;
    u32 flags = 0;
    // Flagged adapters always get a colour clear on the back buffer, even when only depth was
    // asked for; texture targets are left as requested.
    if ((c->flags & DDI_CLEAR_COLOR) || (context->devRenderTarget == DDI_INVALID_ID &&
                                         (context->adapterRecord.compatFlags & COMPAT_CLEAR_ALWAYS_COLOR)))
        flags |= D3DCLEAR_TARGET;
    if (c->flags & DDI_CLEAR_DEPTH) {
        ASSERT(!context->depthDisabled);
        flags |= D3DCLEAR_ZBUFFER;
    }
    // Direct3D rejects a stencil clear when the depth buffer has no stencil, so the request is
    // dropped silently after a fall back to D16.
    if ((c->flags & DDI_CLEAR_STENCIL) && context->hasStencil) flags |= D3DCLEAR_STENCIL;
    // Nothing asked is no clear at all (the runtime refuses an empty flag word).
    if (flags) DX_CHECK(context->device->Clear(0, nullptr, flags, c->color, 1.0f, 0));
    return DDI_OK;
}

u32 SetRenderTargetHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    REQUIRE_DEVICE(context);
    if (context->devLost) return DDI_LOST;
    auto *c = (const DdiCmdSetRenderTarget *)cmd;
    IDirect3DDevice9 *device = context->device;
    // The device's own surfaces are taken before the first switch. GetDepthStencilSurface returns
    // whatever is bound at the time, so after a switch it would give the wrong one.
    if (!context->backBufferSurface)
        DX_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &context->backBufferSurface));
    if (!context->depthSurface) DX_CHECK(device->GetDepthStencilSurface(&context->depthSurface));
    // Set before DxDeviceSetViewport is called, which reads it to choose the size it scales to.
    context->devRenderTarget = c->textureId;
    // Setting a render target makes Direct3D widen the viewport to the whole surface, so the
    // stored fractions are applied again after going back to the back buffer.
    if (c->textureId == DDI_INVALID_ID) {
        context->depthDisabled = false;
        DX_CHECK(device->SetRenderTarget(0, context->backBufferSurface));
        DX_CHECK(device->SetDepthStencilSurface(context->depthSurface));
        DxDeviceSetViewport(context);
        return DDI_OK;
    }
    u32 format, width, height;
    IDirect3DSurface9 *surface = nullptr;
    const u32 acquired = g_dxTextureSeam.Get()->acquireSurface(context, c->textureId, false, true, &format,
                                                               &width, &height, &surface);
    // The surface pointer decides success; the code is only passed on.
    if (!surface) return acquired;
    context->depthDisabled = !c->useDepthBuffer;
    u32 result = DDI_OK;
    IDirect3DSurface9 *depth = nullptr;
    // Flagged adapters get a depth surface bound even when the command wants none; depthDisabled
    // still records that it is not to be used.
    if (c->useDepthBuffer || (context->adapterRecord.compatFlags & COMPAT_RENDER_TARGET_ALWAYS_DEPTH)) {
        const D3DSURFACE_DESC &back = context->backBufferDesc;
        // A depth surface must be at least as large as the colour target and match its
        // multisampling. The device's own one fails this for larger textures and whenever the back
        // buffer is multisampled.
        if (width > back.Width || height > back.Height || context->multiSampleType != D3DMULTISAMPLE_NONE) {
            if (context->privateDepthWidth < width || context->privateDepthHeight < height) {
                // The private surface grows in each direction and never shrinks: 512 x 256
                // followed by 256 x 512 leaves 512 x 512, which then serves both.
                const u32 w = width > context->privateDepthWidth ? width : context->privateDepthWidth;
                const u32 h = height > context->privateDepthHeight ? height : context->privateDepthHeight;
                ReleaseSurface(&context->privateDepth);
                // Recorded as empty until creation succeeds, so a failure is tried again the next
                // time.
                context->privateDepthWidth = context->privateDepthHeight = 0;
                // Pushes managed textures out of video memory to make room for the new surface.
                device->EvictManagedResources();
                HRESULT made = device->CreateDepthStencilSurface(
                    w, h, context->depthFormat, D3DMULTISAMPLE_NONE, 0, 1, &context->privateDepth, nullptr);
                // Running out of memory does not stop the switch: the target is set without depth
                // and the caller gets DDI_NO_MEMORY.
                if (made == D3DERR_OUTOFVIDEOMEMORY) {
                    result = DDI_NO_MEMORY;
                } else {
                    DX_CHECK(made);
                    context->privateDepthWidth = w;
                    context->privateDepthHeight = h;
                }
            }
            depth = context->privateDepth;
        } else {
            depth = context->depthSurface;
        }
    }
    // After a driver error the target is not usable; a reset is requested and EndFrameHandler
    // posts it.
    if (device->SetRenderTarget(0, surface) == D3DERR_DRIVERINTERNALERROR) {
        surface->Release();
        context->needsReset = true;
        return DDI_DRIVER_ERROR;
    }
    DX_CHECK(device->SetDepthStencilSurface(depth));
    // The device keeps its own reference to a bound target, so the one acquired above is given
    // back.
    surface->Release();
    return result;
}

u32 SetViewportHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *c = (const DdiCmdSetViewport *)cmd;
    // The fractions are stored in every case and need no device. Only a change inside a frame is
    // sent on at once; with a lost device the stored values wait for the next DxDeviceSetViewport.
    context->viewport[0] = c->x0;
    context->viewport[1] = c->y0;
    context->viewport[2] = c->x1;
    context->viewport[3] = c->y1;
    if (c->inFrame) {
        REQUIRE_DEVICE(context);
        if (context->devLost) return DDI_OK;
        DxDeviceSetViewport(context);
    }
    return DDI_OK;
}

u32 SetClipPlanesHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    REQUIRE_DEVICE(context);
    auto *c = (const DdiCmdSetClipPlanes *)cmd;
    // The planes follow the command header. The count is limited to what the command's size can
    // hold, so a count of 6 with room for two vectors yields 2 planes and the copy stays inside
    // the command.
    const u32 room = (cmd->size - (u32)sizeof(DdiCmdSetClipPlanes)) / (u32)sizeof(GrVec4);
    const u32 count = c->planeCount < room ? c->planeCount : room;
    context->clipPlanes.SetCount(count);
    if (count) memcpy((void *)context->clipPlanes.Ptr(), c + 1, count * sizeof(GrVec4));
    context->clipPlaneCount = count;
    // Without applyNow the planes are only stored, to be sent by a later DxDeviceSetClipPlaneView
    // or applied change.
    if (c->applyNow && !context->devLost) ClipPlanes(context, nullptr);
    return DDI_OK;
}

u32 SetHazeHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *c = (const DdiCmdSetHaze *)cmd;
    // An end of 0 or one before the start turns haze off, and the old colour and ramp then stay in
    // place unused. An end equal to the start is allowed, with both factors set to 0 to avoid the
    // division.
    context->hazeOn = c->end != 0 && c->end >= c->start;
    if (!context->hazeOn) return DDI_OK;
    const f32 range = c->end - c->start;
    context->hazeColor = c->color;
    // Red sits in bits 16-23, green in 8-15, blue in 0-7: 0xFF8000 gives 1, about 0.502 and 0.
    context->hazeColorF[0] = (f32)((c->color >> 16) & 0xFF) * (1.0f / 255);
    context->hazeColorF[1] = (f32)((c->color >> 8) & 0xFF) * (1.0f / 255);
    context->hazeColorF[2] = (f32)(c->color & 0xFF) * (1.0f / 255);
    context->hazeColorF[3] = 1;
    context->hazeParams[0] = c->start;
    context->hazeParams[1] = c->end;
    // For a ramp from 100 to 500 the factors are 0.0025 and 1.25. The second minus distance times
    // the first then runs from 1 at 100 to 0 at 500.
    context->hazeParams[2] = range != 0 ? 1 / range : 0;
    context->hazeParams[3] = range != 0 ? c->end / range : 0;
    return DDI_OK;
}

u32 SetHazeHeightHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    if (context->adapterRecord.compatFlags & COMPAT_NO_HAZE_HEIGHT) return DDI_OK;
    auto *c = (const DdiCmdSetHazeHeight *)cmd;
    // Unlike distance haze, the end must lie strictly above the start, so the divisions below need
    // no test for zero. A ramp from 10 to 30 gives 0.025, 0.05 and 1.5.
    context->hazeHeightOn = c->end > c->start;
    if (!context->hazeHeightOn) return DDI_OK;
    const f32 range = c->end - c->start;
    context->hazeHeightParams[0] = c->start;
    context->hazeHeightParams[1] = 1 / (2 * range);
    context->hazeHeightParams[2] = 1 / range;
    context->hazeHeightParams[3] = c->end / range;
    return DDI_OK;
}

u32 DisableCapsHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    u32 bits = ((const DdiCmdDisableCaps *)cmd)->caps;
    ASSERT(bits & ALLOW_DISABLE_CAPS);
    // Losing vertex shader 1.1 also takes away the bit for vertex shaders in use, so the two
    // cannot disagree.
    if (bits & DX_CAPS_VERTEX_SHADER_11) bits |= DX_CAPS_VERTEX_SHADERS_USED;
    // Clears bits in this context's copy of the adapter record, where later rebuilds read them,
    // and reports the new set to the core.
    context->adapterRecord.caps &= ~bits;
    ReportCaps(context);
    return DDI_OK;
}

u32 GetDeviceTextHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *c = (const DdiCmdGetDeviceText *)cmd;
    // Flag and text are both optional. The flag is 1 unless the adapter is marked as having an
    // outdated driver.
    if (c->outFlag) *c->outFlag = (context->adapterRecord.compatFlags & COMPAT_OUTDATED_DRIVER) ? 0 : 1;
    if (!c->buffer || !c->capacity) return DDI_OK;
    // Starts zeroed, so without Direct3D the caller gets an empty text.
    D3DADAPTER_IDENTIFIER9 id = {};
    IDirect3D9 *d3d = DxDirect3DGet();
    if (d3d) d3d->GetAdapterIdentifier(context->adapterRecord.ordinal, 0, &id);
    id.Description[sizeof(id.Description) - 1] = 0;
    StrFromUtf8(c->buffer, id.Description, c->capacity);
    c->buffer[c->capacity - 1] = 0;
    return DDI_OK;
}

u32 GetWindowHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    // Needs the binding but no device. After the window is destroyed the answer is a null window.
    if (!context || !context->d3dAcquired) {
        FATAL("d3d");
        return DDI_NO_API;
    }
    *((const DdiCmdGetWindow *)cmd)->outWindow = context->devWindow;
    return DDI_OK;
}

u32 ImeHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *c = (const DdiCmdIme *)cmd;
    PwWindow window = context->devWindow;
    // Input-method commands act on the window alone, so they work without a device and do nothing
    // without a window.
    if (!window) return DDI_OK;
    switch (c->operation) {
    case 0: ImeDisable(window); break;
    case 1: ImeEnable(window); break;
    case 2: ImeCloseCandidates(window, c->first); break;
    case 3: ImeSelectCandidate(window, c->first, c->second); break;
    case 4: ImeSelectCandidatePage(window, c->first, c->second); break;
    case 5: ImeCancelComposition(window); break;
    case 6: ImeCompleteComposition(window); break;
    default: FATAL("No valid case for switch variable 'command'");
    }
    return DDI_OK;
}

u32 PerfHudHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    REQUIRE_DEVICE(context);
    if (context->devLost) return DDI_LOST;
    const bool on = ((const DdiCmdPerfHud *)cmd)->show != 0;
    // The overlay is made the first time it is shown; hiding one that was never made does nothing.
    if (on && !context->perfHud) DxPerfHudCreate(context);
    if (context->perfHud) DxPerfHudSetEnabled(context, on);
    return DDI_OK;
}

u32 DestroyHandler(DxDeviceContext *context, const DdiCommand *) {
    // Has to cope with a context whose creation stopped early, so each part is released only if it
    // is there. Device objects go before the device, the device before its window, and the
    // Direct3D binding last.
    if (!context) return DDI_OK;
    ASSERT(!s_updating);
    // Held across the teardown so that code called from it can ask DxDeviceIsUpdating.
    s_updating = true;
    g_dxBufferSeam.Get()->releaseAll(context);
    g_dxTextureSeam.Get()->releaseAll(context, true);
    g_dxStateSeam.Get()->releaseAllShaders(context);
    DxFvfReleaseDeclarations(context);
    DxCursorDestroy(context);
    ReleaseCachedSurfaces(context);
    ReleaseSurface(&context->privateDepth);
    DxBackBufferRelease(context);
    DxPerfHudDestroy(context);
    if (context->device) context->device->Release();
    context->device = nullptr;
    if (context->devWindow) {
        DxWindowDestroy(context);
        ASSERT(!context->devWindow);
    } else {
        ASSERT(context->devMode == GR_MODE_HIDDEN);
    }
    s_updating = false;
    // Released only if this context acquired it, which keeps the count of users balanced.
    if (context->d3dAcquired) DxDirect3DRelease();
    context->d3dAcquired = false;
    return DDI_OK;
}

u32 DestroyWindowHandler(DxDeviceContext *context, const DdiCommand *) {
    // Leaves the device alive. EndFrameHandler and ApplyChangesHandler return early from then on
    // because the window is null.
    if (context && context->devWindow) DxWindowDestroy(context);
    ASSERT(!context || !context->devWindow);
    return DDI_OK;
}

} // namespace

// ---- services

bool DxSvcGetMetric(const DxDeviceContext *context, u32 metric, u32 *value) {
    return Service<GrDdiSvcDeviceGetMetric>(context, GR_DDI_SVC_DEVICE_GET_METRIC)(context->deviceId, metric,
                                                                                   value);
}

u32 DxSvcMetric(const DxDeviceContext *context, u32 metric) {
    u32 value;
    // An unset metric reads as 0. Callers that must tell unset from zero use DxSvcGetMetric.
    return DxSvcGetMetric(context, metric, &value) ? value : 0;
}

bool DxSvcIsMetricSet(const DxDeviceContext *context, u32 metric) {
    u32 value;
    return DxSvcGetMetric(context, metric, &value);
}

void DxSvcSetModeMetric(const DxDeviceContext *context, u32 mode, u32 metric, u32 value, bool mark) {
    Service<GrDdiSvcDeviceSetModeMetric>(context, GR_DDI_SVC_DEVICE_SET_MODE_METRIC)(context->deviceId, mode,
                                                                                     metric, value, mark);
}

void DxSvcSetMode(const DxDeviceContext *context, u32 mode) {
    Service<GrDdiSvcDeviceSetMode>(context, GR_DDI_SVC_DEVICE_SET_MODE)(context->deviceId, mode, false);
}

bool DxDeviceIsUpdating() {
    // One flag for the whole process: true while any device is applying changes or being
    // destroyed.
    return s_updating;
}

u32 DxDeviceGetShownWindowCount() {
    return s_shownWindows;
}

void DxDeviceCountWindow(bool shown) {
    // Stops at zero, so an extra hide cannot wrap the unsigned count.
    if (shown) {
        ++s_shownWindows;
    } else if (s_shownWindows) {
        --s_shownWindows;
    }
}

void DxDeviceRefreshDesktopMode(DxDeviceContext *context) {
    IDirect3D9 *d3d = DxDirect3DGet();
    HRESULT result = d3d ? d3d->GetAdapterDisplayMode(context->adapterRecord.ordinal, &context->desktopMode)
                         : D3DERR_NOTAVAILABLE;
    // A lost device gives no mode, so a common 32-bit one is assumed; a windowed rebuild needs
    // some format to work with. Other failures go to DX_CHECK.
    if (result == D3DERR_DEVICELOST) {
        context->desktopMode = {1024, 768, 0, D3DFMT_X8R8G8B8};
    } else {
        DX_CHECK(result);
    }
    PwGetWorkArea(&context->workArea);
    DxSvcSetModeMetric(context, context->devMode, GR_METRIC_DESKTOP_REFRESH, context->desktopMode.RefreshRate,
                       false);
}

// Applies a mask of pending changes in a fixed order: mode, desktop, title and limiter, then
// window and device, then what needs a live device. Returns false without a window or after a
// failed rebuild, in which case the later steps are not reached.
bool DxDeviceApplyChanges(DxDeviceContext *context, u32 mask) {
    u32 m = mask | context->deferredMask;
    // Cleared before the work starts, so that a change deferred while this runs is kept for the
    // next call.
    context->deferredMask = 0;
    if (!context->devWindow) return false;
    // A reset is not possible inside an open scene.
    DxDeviceEndScene(context);
    ASSERT(!s_updating);
    s_updating = true;

    // The window is uncounted under its old mode and counted again once the new one is final, so
    // the total stays right whichever way the mode changes.
    if (context->devMode != GR_MODE_HIDDEN) DxDeviceCountWindow(false);
    u32 mode;
    if (Service<GrDdiSvcDeviceGetMode>(context, GR_DDI_SVC_DEVICE_GET_MODE)(context->deviceId, &mode))
        context->devMode = mode;
    // Adapters without windowed mode are moved to full screen, and the mode is written back so
    // that the core agrees.
    if ((context->adapterRecord.compatFlags & COMPAT_NO_WINDOWED_MODE) &&
        context->devMode == GR_MODE_WINDOWED)
        context->devMode = GR_MODE_FULLSCREEN;
    DxSvcSetMode(context, context->devMode);
    if (context->devMode != GR_MODE_HIDDEN) DxDeviceCountWindow(true);

    // A windowed back buffer uses the desktop's format, so in a window the desktop mode is read
    // afresh on each call.
    if (context->devMode == GR_MODE_WINDOWED || (m & 0x880)) DxDeviceRefreshDesktopMode(context);
    if (m & DX_CHANGE_SHADERS) g_dxStateSeam.Get()->releaseAllShaders(context);
    if (m & GR_PENDING_TITLE)
        PwSetWindowText(context->devWindow, Service<GrDdiSvcDeviceGetTitle>(
                                                context, GR_DDI_SVC_DEVICE_GET_TITLE)(context->deviceId));
    if (m & 0x10) {
        const u32 limit = DxSvcMetric(context, GR_METRIC_FRAME_RATE_LIMIT);
        // Whole milliseconds: a limit of 60 gives 16, and a limit above 1000 gives 0, which means
        // no limiter.
        context->minFrameMs = limit ? 1000 / limit : 0;
    }
    if ((m & DX_CHANGES_REBUILD) && !PwIsIconic(context->devWindow)) {
        ASSERT(context->devWindow);
        ASSERT(PwIsWindow(context->devWindow));
        // Style and placement come first because RebuildDevice takes the back-buffer size from the
        // client rectangle. The window is moved and shown only after the device was rebuilt.
        DxWindowRestyle(context);
        DxWindowPlace(context, m);
        const bool rebuilt = RebuildDevice(context);
        // After a failed reset the device still holds its old back buffer, whose size is not this mode's:
        // reported, it would become the size of the next attempt. Only a rebuilt device reports its size.
        if (rebuilt || !context->device) {
            // Cleared first, so that with no device the reported size is 0 x 0.
            context->backBufferDesc = {};
            IDirect3DSurface9 *back = nullptr;
            if (context->device &&
                SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
                back->GetDesc(&context->backBufferDesc);
                // Held any longer, this reference would make the next reset fail.
                back->Release();
            }
            DxSvcSetModeMetric(context, context->devMode, GR_METRIC_WIDTH, context->backBufferDesc.Width,
                               false);
            DxSvcSetModeMetric(context, context->devMode, GR_METRIC_HEIGHT, context->backBufferDesc.Height,
                               false);
        }
        if (!rebuilt) {
            ASSERT(context->devLost);
            s_updating = false;
            return false;
        }
        DxWindowMove(context);
        PwShowWindow(context->devWindow, context->devMode == GR_MODE_HIDDEN ? PW_SHOW_HIDE : PW_SHOW_NORMAL);
    } else {
        if (m & DX_CHANGE_PLACE) {
            DxWindowPlace(context, m);
            DxWindowMove(context);
        }
        // The rebuild path resets the states itself; without a rebuild it has to be done here
        // after the shaders were released.
        if (m & DX_CHANGE_SHADERS) g_dxStateSeam.Get()->resetStates(context);
    }
    // These steps talk to the device directly. Clip planes go out untransformed, which also
    // forgets the view they were last transformed for.
    if (context->device && !context->devLost) {
        if (m & 0x2082) ClipPlanes(context, nullptr);
        if (m & 0x2080) DxCursorRebuild(context);
        if (m & 0x20a0) DxGammaRampSet(context);
        if (m & 0x42080) DxDeviceSetViewport(context);
    }
    if (m & DX_CHANGE_MIP_FILTER) {
        // Needs both the user's setting and the adapter's capability. Shaders and states are then
        // dropped so that they are built again with the new filter.
        context->linearMipFilter = DxSvcMetric(context, GR_METRIC_MIP_FILTER) != 0 &&
                                   (context->adapterRecord.caps & DX_CAPS_MIP_LINEAR);
        g_dxStateSeam.Get()->releaseAllShaders(context);
        g_dxStateSeam.Get()->resetStates(context);
    }
    if (m & DX_CHANGE_SHADERS) {
        u32 quality;
        context->shaderQuality = DxSvcGetMetric(context, GR_METRIC_SHADER_QUALITY, &quality) ? quality : 3;
    }
    if (m & DX_CHANGE_TEXTURE_QUALITY) {
        context->textureQuality = DxSvcMetric(context, GR_METRIC_TEXTURE_QUALITY);
        g_dxTextureSeam.Get()->setQuality(context, context->textureQuality);
    }
    s_updating = false;
    return true;
}

u32 IDxDeviceGetRenderTarget(DxDeviceContext *context) {
    return context->devRenderTarget;
}

D3DFORMAT DxDeviceGetDisplayFormat(DxDeviceContext *context) {
    return context->displayMode.Format;
}

u32 DxDeviceGetClipPlaneView(DxDeviceContext *context) {
    return context->clipPlaneView;
}

void DxDeviceSetClipPlaneView(DxDeviceContext *context, const f32 *matrix, u32 viewId) {
    // A real view id needs a matrix. With DDI_INVALID_ID and no matrix the stored planes are sent
    // as they are.
    ASSERT(viewId == DDI_INVALID_ID || matrix);
    context->clipPlaneView = viewId;
    ClipPlanes(context, matrix);
}

u32 DxDeviceBeginScene(DxDeviceContext *context) {
    // May be called before every draw or clear; an open scene is simply kept. With a lost device
    // it first tries a rebuild and answers DDI_LOST if that fails.
    if (context->inScene) return DDI_OK;
    if (context->devLost && !DxDeviceApplyChanges(context, DX_CHANGE_REBUILD)) return DDI_LOST;
    if (!context->device || FAILED(context->device->BeginScene())) return DDI_LOST;
    context->inScene = true;
    return DDI_OK;
}

void DxDeviceEndScene(DxDeviceContext *context) {
    // Does nothing unless a scene is open, so callers need not check before a present or a reset.
    if (!context->inScene) return;
    context->inScene = false;
    if (context->device) DX_CHECK(context->device->EndScene());
}

void DxDeviceMarkNeedsReset(DxDeviceContext *context) {
    // Only a request: EndFrameHandler acts on it once the frame is over.
    context->needsReset = true;
}

u32 DxDeviceSetViewport(DxDeviceContext *context) {
    u32 width = context->backBufferDesc.Width, height = context->backBufferDesc.Height;
    // A texture target has its own size, so the fractions are scaled to that instead of the back
    // buffer.
    if (context->devRenderTarget != DDI_INVALID_ID)
        g_dxTextureSeam.Get()->getDims(context, context->devRenderTarget, &width, &height);
    const f32 *v = context->viewport;
    // Edges are rounded, not sizes, so neighbouring viewports meet: at width 1023 a split at 0.5
    // puts both edges on 512, giving widths of 512 and 511.
    const i32 left = (i32)floorf(v[0] * (f32)width + 0.5f), right = (i32)floorf(v[2] * (f32)width + 0.5f);
    // The fractions count from the bottom while Direct3D counts from the top, so y is flipped. At
    // height 720, y from 0.5 to 1 becomes rows 0 to 360, the upper half.
    const i32 top = (i32)floorf((1 - v[3]) * (f32)height + 0.5f);
    const i32 bottom = (i32)floorf((1 - v[1]) * (f32)height + 0.5f);
    const i32 w = right - left, h = bottom - top;
    // Negative sizes come from swapped fractions. They are logged with the sizes involved before
    // the assertions; an empty viewport passes.
    if (w < 0 || h < 0) {
        LogPrintfA(2, "rt 0x%x, width %u, height %u, bb width %u, bb height %u", context->devRenderTarget,
                   (u32)w, (u32)h, context->backBufferDesc.Width, context->backBufferDesc.Height);
        ASSERT((int)w >= 0);
        ASSERT((int)h >= 0);
    }
    const D3DVIEWPORT9 viewport = {(u32)left, (u32)top, (u32)w, (u32)h, 0.0f, 1.0f};
    return FAILED(context->device->SetViewport(&viewport)) ? DDI_UNAVAILABLE : DDI_OK;
}

void DxScaleF32x4(f32 *dest, const f32 *source, f32 factor) {
    // Element by element, so dest and source may be the same array.
    for (u32 i = 0; i < 4; ++i) dest[i] = source[i] * factor;
}

void DxDeviceSetSleepProc(void (*sleep)(u32 ms)) {
    // Null brings ExeSleep back.
    s_sleep = sleep;
}

void DxDeviceRegister() {
    // Commands of this group get an answer from the back end only after this has run. The last few
    // entries install handlers that live with the back buffer, the cursor and the performance
    // overlay.
    DxDdiSetHandler(DDI_CMD_CREATE_DEVICE, CreateHandler);
    DxDdiSetHandler(DDI_CMD_APPLY_CHANGES, ApplyChangesHandler);
    DxDdiSetHandler(DDI_CMD_RESET_DEVICE, ResetHandler);
    DxDdiSetHandler(DDI_CMD_END_FRAME, EndFrameHandler);
    DxDdiSetHandler(DDI_CMD_CLEAR, ClearHandler);
    DxDdiSetHandler(DDI_CMD_SET_RENDER_TARGET, SetRenderTargetHandler);
    DxDdiSetHandler(DDI_CMD_SET_VIEWPORT, SetViewportHandler);
    DxDdiSetHandler(DDI_CMD_SET_CLIP_PLANES, SetClipPlanesHandler);
    DxDdiSetHandler(DDI_CMD_SET_HAZE, SetHazeHandler);
    DxDdiSetHandler(DDI_CMD_SET_HAZE_HEIGHT, SetHazeHeightHandler);
    DxDdiSetHandler(DDI_CMD_DISABLE_CAPS, DisableCapsHandler);
    DxDdiSetHandler(DDI_CMD_GET_DEVICE_TEXT, GetDeviceTextHandler);
    DxDdiSetHandler(DDI_CMD_GET_WINDOW, GetWindowHandler);
    DxDdiSetHandler(DDI_CMD_IME, ImeHandler);
    DxDdiSetHandler(DDI_CMD_PERF_HUD, PerfHudHandler);
    DxDdiSetHandler(DDI_CMD_DESTROY_DEVICE, DestroyHandler);
    DxDdiSetHandler(DDI_CMD_DESTROY_WINDOW, DestroyWindowHandler);
    DxDdiSetHandler(DDI_CMD_COPY_BACK_BUFFER, DxCopyBackBufferHandler);
    DxDdiSetHandler(DDI_CMD_CAPTURE_BACK_BUFFER, DxCaptureBackBufferHandler);
    DxDdiSetHandler(DDI_CMD_SET_CURSOR, DxSetCursorHandler);
    DxDdiSetHandler(DDI_CMD_PERF_GRAPH, DxPerfGraphHandler);
    DxDdiSetReleaseHandler(DDI_ID_PERF_GRAPH, DxPerfGraphRelease);
}
