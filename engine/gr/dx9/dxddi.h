// The back end's single entry point. The core hands over a run of command records; the entry finds the
// per-device back-end context by device id and executes the records one after another. The dispatcher
// creates the context when a device is created and destroys it with the device.
//
// The device-side work of each command (device and presentation, adapters, draw batches, textures,
// shaders, the performance overlay) lives in handlers installed per command type; a command whose
// handler is not installed answers DDI_NO_API, as on a system without the graphics API.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxdrawstate.h"
#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/pwindow.h"

struct DxVertexDeclCache;
struct DxPerfHud;
class DxShader;

// Tracked device states (dxstate.h): render states 0-63, and samplers and texture stages 0-6.
constexpr u32 SHADER_RS_COUNT = 64;
constexpr u32 SHADER_SAMPLER_STATE_COUNT = 32;
constexpr u32 SHADER_TSS_COUNT = 32;
constexpr u32 SHADER_MAX_STAGES = 7;
constexpr u32 DX_VS_CONSTANT_CACHE = 53; // vertex-shader constant registers c0-c52 the back end keeps
constexpr u32 DX_PS_CONSTANT_CACHE = 8;  // pixel-shader constant registers c0-c7

// One per core device, allocated zero-filled when the device is created. The handlers own the fields.
struct DxDeviceContext {
    u32 deviceId;
    u32 adapter;                   // the adapter the device was created on
    const GrDdiServices *services; // the core's services table
    IDirect3DDevice9 *device;      // the Direct3D device; null while there is none
    bool devLost;                  // the device is lost
    bool needsReset;               // the device is flagged for a reset
    bool inScene;                  // a scene is open
    bool drawInBatch;              // a draw batch is executing
    u32 devMode;                   // current mode
    u32 devRenderTarget;           // texture id of the render target, DDI_INVALID_ID for the back buffer
    DxVertexDeclCache *vertexDeclarations; // per-device cache of vertex declarations, made on first use
    void *handlerData;                     // state of the installed handlers

    // ---- The device, presentation, the game window, back-buffer reads, cursor and gamma
    // (dxdevice.cpp, dxwindow.cpp, dxbackbuf.cpp) and the performance overlay (dxperfhud.cpp).
    DxAdapter adapterRecord; // copied from the adapter list at creation
    bool d3dAcquired;        // this context counts as a user of the Direct3D binding
    PwWindow devWindow;      // the game window; null once destroyed
    bool depthDisabled;      // the render target has no depth buffer
    bool hasStencil;         // the depth buffer has a stencil (D24S8 was taken)
    bool softwareProcessing; // the device was created with software vertex processing
    u32 frameCounter;        // 1 at creation, +1 per end of frame, wrapping from 0xFFFFFFFF to 1
    u32 resourceBytes;       // video memory of the textures used this frame
    f32 viewport[4];         // x0, y0, x1, y1 as fractions of the target, counted from its bottom-left
    TArray<GrVec4> clipPlanes{64};
    u32 clipPlaneCount;
    u32 clipPlaneView; // the view the planes were last transformed for; DDI_INVALID_ID: untransformed
    // Haze: raw colour and its channels / 255 (with 1), ramp {start, end, 1 / (end - start),
    // end / (end - start)}; height ramp {start, 1 / (2 (end - start)), 1 / (end - start), end / (end -
    // start)}.
    u32 hazeColor;
    f32 hazeColorF[4];
    bool hazeOn;
    f32 hazeParams[4];
    bool hazeHeightOn;
    f32 hazeHeightParams[4];
    // The hardware cursor: its image, hot spot and the texture it is made from (DDI_INVALID_ID: none).
    PwCursor cursor;
    i32 cursorHotX, cursorHotY;
    u32 cursorTexture;
    // Surfaces kept between calls: the back buffer and the device depth surface (taken at a render-target
    // change, dropped at the end of frame), the private depth surface for large or multisampled targets,
    // and the system-memory capture surface.
    IDirect3DSurface9 *backBufferSurface;
    IDirect3DSurface9 *depthSurface;
    IDirect3DSurface9 *privateDepth;
    u32 privateDepthWidth, privateDepthHeight;
    IDirect3DSurface9 *captureSurface;
    u32 captureWidth, captureHeight;
    D3DFORMAT captureFormat;
    D3DFORMAT depthFormat;
    D3DMULTISAMPLE_TYPE multiSampleType;
    u32 multiSampleQuality;
    D3DDISPLAYMODE desktopMode;     // the adapter's display mode
    D3DDISPLAYMODE displayMode;     // the mode of the device's swap chain
    D3DSURFACE_DESC backBufferDesc; // read after every rebuild; zero without a device
    PwRect workArea;                // the desktop's work area
    u32 minFrameMs;                 // frame-rate limiter: milliseconds between presents, 0 none
    u32 lastPresentMs;              // the executive's clock when the limiter last measured
    u32 boneCapacity;               // bone constants the device's vertex shaders hold
    bool linearMipFilter;           // linear filtering between mip levels (metric 14 and the adapter)
    u32 shaderQuality;              // metric 9, 3 when unset
    u32 textureQuality;             // metric 13
    u32 deferredMask;               // changes a display change asked for while others were applied
    PwMonitor monitor;              // the monitor the window was last placed on
    PwRect clientRect;              // the window's client rectangle in screen coordinates
    i32 frameBorder[4];             // left, top, right, bottom: window rectangle minus client rectangle
    DxPerfHud *perfHud;             // the performance overlay, made on first use
    // Render, sampler and texture-stage states and the back-end shader objects (dxstate.h). A set mask bit
    // means the device holds a non-default value, kept in the value array beside it.
    u32 rsMask[2];
    u32 rsValue[SHADER_RS_COUNT];
    u32 samplerMask[SHADER_MAX_STAGES];
    u32 samplerValue[SHADER_MAX_STAGES][SHADER_SAMPLER_STATE_COUNT];
    u32 tssMask[SHADER_MAX_STAGES];
    u32 tssValue[SHADER_MAX_STAGES][SHADER_TSS_COUNT];
    IDirect3DPixelShader9 *pixelShader;   // last set
    IDirect3DVertexShader9 *vertexShader; // last set
    void *vertexShaderCache;              // the shader cache's object, from the first reset of states
    TArray<DxShader *> shaderArray{64};   // by material shader id
    DxShader *shaderList;                 // every live shader object
    u32 vertexFormat;                     // GR vertex format last set, 0 none
    f32 vsConstantCache[DX_VS_CONSTANT_CACHE][4];
    f32 psConstantCache[DX_PS_CONSTANT_CACHE][4];
    // Device textures (dxtexture.h): their records and state, made on first use.
    struct DxTextureContext *textures;
    // ---- Vertex and index buffers (dxbuffer.h): the allocator with the geoset tables, made on first use,
    // and the buffers and vertex stride the draw state last bound.
    struct DxBufferAllocator *bufferAllocator;
    IDirect3DIndexBuffer9 *boundIndexBuffer;
    IDirect3DVertexBuffer9 *boundVertexBuffer;
    u32 boundStride;
    // ---- Draw-batch execution (dxdraw.h): the light slots of command 29, the draw-state cache, and the
    // ambient colour last sent.
    DxLight lights[DX_LIGHT_SLOTS];
    DxDrawState drawState;
    u32 ambientColor;
};

u32 DxDdiExecute(u32 deviceId, u32 bytes, void *commands);
u32 DxDdiDispatch(u32 deviceId, DxDeviceContext *context, const DdiCommand *cmd, u32 *step);
// The null interface: answers DDI_UNAVAILABLE to everything.
u32 NullDdiExecute(u32 deviceId, u32 bytes, void *commands);

// Handler of one command type; the context is null when the device has none.
using DxDdiHandler = u32 (*)(DxDeviceContext *context, const DdiCommand *cmd);
// Release of the device object of an id: types DDI_ID_GEOSET, DDI_ID_PERF_GRAPH, DDI_ID_SHADER and
// DDI_ID_TEXTURE have one.
using DxDdiReleaseHandler = void (*)(DxDeviceContext *context, u32 id);

// Installs the handlers of every part of the back end built so far; run once at start-up.
void DxRegisterHandlers();

// Installs a handler (null: back to none). Returns the previous one.
DxDdiHandler DxDdiSetHandler(u32 type, DxDdiHandler handler);
DxDdiReleaseHandler DxDdiSetReleaseHandler(u32 idType, DxDdiReleaseHandler handler);

// The context of a device id, or null; and how many context slots the table holds.
DxDeviceContext *DxDdiGetContext(u32 deviceId);
u32 DxDdiGetContextSlotCount();
// Whether a thread is bound to the back end.
bool DxDdiIsBound();
