// Device textures and surfaces: for every core texture id a device context needs, one record holding the
// Direct3D texture. Records are made lazily when an id is first touched (command 33), bound by a draw or
// used as a render target, copy destination or capture source; they are filled through the core's texture
// services, patched by rectangles (command 34) and destroyed when the id is released (command 28). A
// budget step once per present lowers or restores the top mip level of managed textures to keep texture
// memory under the device's budget.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/dx9/dxddi.h"

struct DxTexture {
    IDirect3DBaseTexture9 *texture; // null when creation failed
    IDirect3DTexture9 *m_bufferStaging;
    DxDeviceContext *m_context;
    f32 priority; // the smallest texture-set depth bound with this frame; +infinity at creation
    u32 pool;     // D3DPOOL_MANAGED, or D3DPOOL_DEFAULT for render targets
    u32 width, height;
    u32 flags;    // the core's texture flags
    u32 m_format; // GR_FORMATS index, GR_FORMATS for none
    u32 bitsPerPixel;
    u32 lastUse; // the context's frame when last touched or bound
    u32 levels;
    u32 lod; // top levels skipped through SetLOD
    u32 m_textureId;
    u32 m_type; // DDI_TEXTURE_2D or DDI_TEXTURE_CUBE
    u32 size;   // estimate in bytes
};

// The texture state of one device context (its field textures).
struct DxTextureContext {
    TArray<DxTexture *> texArray; // by texture id
    TArray<DxTexture *> useList;  // least recently used first
    u32 texSupportedFormats;      // bit n: GR_FORMATS index n can be a texture
    u32 texSupportedRenderTargets;
    u32 renderTargetCaps; // DX_CAPS_RENDER_TARGET_TEXTURES and DX_CAPS_RENDER_TARGET_ALPHA as found
    u32 quality;          // minimum LOD
    u32 reducedCount;     // textures whose LOD is above the quality setting
    u32 lastReduction;    // frame of the last budget reduction
    u32 frameBytes;       // bytes of textures used this frame
    u32 frame;            // presents counted by the budget step (the frame number until the device keeps one)
    u32 bound[SHADER_MAX_STAGES];
    u32 boundCount;
};

// What the textures need of the device context that the device code provides.
struct DxTextureDeviceProcs {
    // The driver-compatibility flags and capability bits of the context's device. Default: those of its
    // adapter's record.
    u32 (*compatFlags)(DxDeviceContext *context);
    u32 (*caps)(DxDeviceContext *context);
    // The context's frame number. Default: the presents counted by DxTextureManageBudget.
    u32 (*frame)(DxDeviceContext *context);
    // The texture-memory budget in bytes. Default: 0, no budget (nothing is reduced).
    u32 (*budget)(DxDeviceContext *context);
};
// (Before a render target is tried again the textures release the vertex and index buffers through the
// buffers' own seam, g_dxBufferSeam.)
extern TSeam<DxTextureDeviceProcs> g_dxTextureDeviceSeam;

// The Direct3D format of a GR format (D3DFMT_UNKNOWN for none) and bits per pixel of a Direct3D format.
D3DFORMAT DxTextureGetD3dFormat(u32 format);
u32 DxTextureGetD3dBits(D3DFORMAT format);

void DxTextureUpdateFormats(DxDeviceContext *context);
DxTexture *DxTextureCreate(DxDeviceContext *context, u32 textureId);
void DxTextureDestroy(DxTexture *texture);
void DxTextureRelease(DxDeviceContext *context, u32 textureId);
void DxTextureTouchIds(DxDeviceContext *context, u32 wordCount, const u32 *words);
void DxTextureUpdateRect(DxDeviceContext *context, u32 textureId, const GrIdRect &rect);
void DxTextureBind(DxDeviceContext *context, u32 samplerCount, const u32 *textureIds, f32 priority);
void DxTextureUnbindAll(DxDeviceContext *context);
// Result DDI_OK with the level-0 surface (one reference for the caller), or DDI_UNAVAILABLE,
// DDI_NO_MEMORY, DDI_DRIVER_ERROR (the context is flagged for a reset) or DDI_LOST.
u32 DxTextureAcquireSurface(DxDeviceContext *context, u32 textureId, bool readBack, bool renderTargetOnly,
                            u32 *format, u32 *width, u32 *height, IDirect3DSurface9 **surface);
bool DxTextureGetDims(DxDeviceContext *context, u32 textureId, u32 *width, u32 *height);
void DxTextureSetQuality(DxDeviceContext *context, u32 minimumLod);
void DxTextureReleaseAll(DxDeviceContext *context, bool destroy);
void DxTextureRecreateLost(DxDeviceContext *context);
void DxTextureManageBudget(DxDeviceContext *context, u32 frameBufferBytes);
bool DxTextureSetLod(DxTexture *texture, u32 lod);
// The record of an id, or null.
DxTexture *DxTextureFind(DxDeviceContext *context, u32 textureId);
DxTextureContext *DxTextureGetContext(DxDeviceContext *context);

// Installs the handlers of commands 33 and 34 and the release of texture ids.
void DxTextureRegister();
