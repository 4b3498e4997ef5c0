// The back end's single entry point. The core hands over a run of command records; the entry finds the
// per-device back-end context by device id and executes the records one after another. The dispatcher
// creates the context when a device is created and destroys it with the device.
//
// The device-side work of each command (device and presentation, adapters, draw batches, textures,
// shaders, the performance overlay) lives in handlers installed per command type; a command whose
// handler is not installed answers DDI_NO_API, as on a system without the graphics API.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grddi.h"
#include "platform/d3d9/d3d9.h"

struct DxVertexDeclCache;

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

    // Device textures (dxtexture.h): their records and state, made on first use.
    struct DxTextureContext *textures;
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
