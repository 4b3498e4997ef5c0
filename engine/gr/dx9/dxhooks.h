// Seams of the device code into the back-end modules built beside it: vertex and index buffers, device
// states and shaders, and device textures. Each module registers its table once it
// exists; until then the defaults below answer (they describe a device with no buffers, no tracked states,
// no shaders and no device textures).
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "platform/d3d9/d3d9.h"

struct DxDeviceContext;

// Vertex and index buffers.
struct DxBufferProcs {
    // Destroys the allocator with every buffer and allocation (before a device reset and at destruction).
    // Default: nothing.
    void (*releaseAll)(DxDeviceContext *context);
    // End-of-frame upkeep: frees released allocations, retires idle buffers. Default: nothing.
    void (*endFrame)(DxDeviceContext *context);
};
extern TSeam<DxBufferProcs> g_dxBufferSeam;

// Render, sampler and texture-stage states and the shaders.
struct DxStateProcs {
    // Sends every default state and the constant caches (after device creation or reset). Default: nothing.
    void (*resetStates)(DxDeviceContext *context);
    // Destroys every shader object and the vertex-shader cache. Default: nothing.
    void (*releaseAllShaders)(DxDeviceContext *context);
    // The states for the back end's own textured quads (alpha blending, point sampling, texture times
    // diffuse), no pixel shader. Default: nothing (the device keeps what it holds).
    void (*neutralState)(DxDeviceContext *context);
};
extern TSeam<DxStateProcs> g_dxStateSeam;

// Device textures and surfaces.
struct DxTextureProcs {
    // DxTextureAcquireSurface: the texture's GR format, dims and level-0 surface (one reference for the
    // caller), with readBack a readable copy of a render target; renderTargetOnly refuses other textures
    // with 7. Default: no device texture exists, 8 and no surface.
    u32 (*acquireSurface)(DxDeviceContext *context, u32 textureId, bool readBack, bool renderTargetOnly,
                          u32 *format, u32 *width, u32 *height, IDirect3DSurface9 **surface);
    // DxTextureGetDims: true with the dims when the texture has a record. Default: false, dims 0.
    bool (*getDims)(DxDeviceContext *context, u32 textureId, u32 *width, u32 *height);
    // DxTextureReleaseAll: with destroy every record goes, else default-pool textures release their device
    // textures (before a reset). Default: nothing.
    void (*releaseAll)(DxDeviceContext *context, bool destroy);
    // DxTextureRecreateLost: after a creation or reset, rebuilds the textures a reset lost. Default: nothing.
    void (*recreateLost)(DxDeviceContext *context);
    // DxTextureManageBudget: once per present with the frame-buffer bytes. Default: nothing.
    void (*manageBudget)(DxDeviceContext *context, u32 frameBufferBytes);
    // DxTextureSetQuality: the minimum level of detail. Default: nothing.
    void (*setQuality)(DxDeviceContext *context, u32 quality);
};
extern TSeam<DxTextureProcs> g_dxTextureSeam;
