/*
 * Keeps the Direct3D 9 textures of a device context, one record per core texture id, made when the
 * id is first touched, bound or asked for its surface. Size, format candidates and pixels come
 * from the core's service table, and the masks built by DxTextureUpdateFormats decide which
 * candidate is taken, so that must run before the first creation. Touching and binding stamp a
 * texture with the frame and add its size to frameBytes; DxTextureManageBudget reads both, lowers
 * or restores detail, then starts the next frame. Around a device reset, DxTextureReleaseAll
 * without destroy drops default-pool objects but keeps their records, and DxTextureRecreateLost
 * rebuilds the records left without an object.
 */
#include "engine/gr/dx9/dxtexture.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxcompat.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <limits>

namespace {

constexpr u32 BUDGET_MAX_DROPS = 4;          // textures lowered per frame at most
constexpr u32 BUDGET_RESTORE_FRAMES = 600;   // frames without a reduction before one is restored
constexpr u32 BUDGET_RESTORE_ROOM = 1048576; // bytes that stay free after a restore

// Indexed by the engine's format number, so the order must follow the GR_FORMAT constants. An
// entry of D3DFMT_UNKNOWN is skipped by DxTextureUpdateFormats, so its mask bit stays clear and
// DxTextureCreate never picks it. Several engine formats share D3DFMT_DXT5, so the table cannot be
// read backwards.
const D3DFORMAT s_d3dFormats[GR_FORMATS] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_R8G8B8,  D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5, D3DFMT_R32F,     D3DFMT_A8L8,     D3DFMT_A4L4,     D3DFMT_UNKNOWN, D3DFMT_L8,
    D3DFMT_A8,       D3DFMT_UNKNOWN,  D3DFMT_V8U8,     D3DFMT_DXT1,     D3DFMT_DXT2,    D3DFMT_DXT3,
    D3DFMT_DXT4,     D3DFMT_DXT5,     D3DFMT_UNKNOWN,  D3DFMT_DXT5,     D3DFMT_DXT5,
};

// Formats with alpha, for the render-target alpha capability.
constexpr u32 ALPHA_FORMATS = (1u << GR_FORMAT_ARGB8888) | (1u << GR_FORMAT_ARGB4444) |
                              (1u << GR_FORMAT_ARGB1555) | (1u << GR_FORMAT_AL88) | (1u << GR_FORMAT_AL44) |
                              (1u << GR_FORMAT_A8) | (1u << GR_FORMAT_DXT1) | (1u << GR_FORMAT_DXT2) |
                              (1u << GR_FORMAT_DXT3) | (1u << GR_FORMAT_DXT4) | (1u << GR_FORMAT_DXT5) |
                              (1u << GR_FORMAT_DXTA);

// Starts from a zeroed record with the HAL device type, so a field the lookup does not write still
// has a defined value.
DxAdapter AdapterOf(DxDeviceContext *context) {
    DxAdapter record = {};
    record.deviceType = D3DDEVTYPE_HAL;
    DxAdapterGetRecord(context->adapter, &record);
    return record;
}

u32 AdapterCompat(DxDeviceContext *context) {
    return AdapterOf(context).compatFlags;
}
u32 AdapterCaps(DxDeviceContext *context) {
    return AdapterOf(context).caps;
}
// The default frame counter is the texture context's own, which DxTextureManageBudget advances at
// its end.
u32 CountedFrame(DxDeviceContext *context) {
    return DxTextureGetContext(context)->frame;
}
// A budget of 0 turns off both lowering and restoring in DxTextureManageBudget; the frame
// bookkeeping there still runs.
u32 NoBudget(DxDeviceContext *) {
    return 0;
}
// Failed calls that may fail are logged (severity 2) with the call's name.
void Report(HRESULT result, const char *what) {
    if (FAILED(result)) LogPrintfA(2, "%s failed, result = 0x%x", what, (u32)result);
}

// Proc and slot must belong together: the slot is a plain number, so a wrong pair still compiles
// and calls the service with the wrong signature.
template <typename Proc> Proc Service(DxDeviceContext *context, u32 slot) {
    return GrDdiService<Proc>(context->services, slot);
}

// Estimates the bytes a texture occupies from its current lod down. A mip chain is taken as 4/3 of
// its top level: 256 x 256 DXT1 (4 bits) gives 32768 bytes, with mips 43690; at lod 1 the top is
// 128 x 128, so 8192 and 10922. Sides shifted to 0 count as 1, and the sum is done in 64 bits,
// then capped to fit u32.
u32 CalcSize(const DxTexture *texture) {
    u32 lod = texture->levels > 1 ? texture->lod : 0;
    u32 w = texture->width >> lod ? texture->width >> lod : 1;
    u32 h = texture->height >> lod ? texture->height >> lod : 1;
    u64 bytes = (u64)DxTextureGetD3dBits(DxTextureGetD3dFormat(texture->m_format)) * h * w / 8;
    if (texture->levels > 1) bytes = bytes * 4 / 3;
    return (u32)(bytes > 0xFFFFFFFF ? 0xFFFFFFFF : bytes);
}

// Only grows. New slots are nulled here because a null slot is how the rest of the code recognises
// an id without a texture.
void GrowArray(DxTextureContext *tex, u32 count) {
    if (tex->texArray.Count() >= count) return;
    u32 old = tex->texArray.Count();
    tex->texArray.SetCount(count);
    for (u32 i = old; i < count; ++i) tex->texArray[i] = nullptr;
}

// Removal keeps the order, since the list runs from the longest unused texture to the latest used.
// A texture not in the list is left alone.
void UseListRemove(DxTextureContext *tex, DxTexture *texture) {
    for (u32 i = 0; i < tex->useList.Count(); ++i) {
        if (tex->useList[i] == texture) {
            tex->useList.DeleteOrdered(i);
            return;
        }
    }
}

void UseListMoveToEnd(DxTextureContext *tex, DxTexture *texture) {
    UseListRemove(tex, texture);
    tex->useList.Add(texture);
}

// Adds the texture's size to frameBytes only on its first use in a frame, so touching it three
// times counts it once. The list move happens on each call.
void MarkUsed(DxDeviceContext *context, DxTexture *texture) {
    DxTextureContext *tex = DxTextureGetContext(context);
    u32 frame = g_dxTextureDeviceSeam.Get()->frame(context);
    if (texture->lastUse != frame) {
        texture->lastUse = frame;
        tex->frameBytes += texture->size;
    }
    UseListMoveToEnd(tex, texture);
}

// The id becomes an array index, so the array grows to id + 1 slots; DxTextureBind filters out
// DDI_INVALID_ID before calling this.
DxTexture *FindOrCreate(DxDeviceContext *context, u32 textureId) {
    DxTextureContext *tex = DxTextureGetContext(context);
    GrowArray(tex, textureId + 1);
    DxTexture *texture = tex->texArray[textureId];
    if (!texture) texture = DxTextureCreate(context, textureId);
    ASSERT(texture);
    return texture;
}

// Has the core write its pixels straight into the locked levels, using the pitch Direct3D reports.
// Called only for managed textures, because a default-pool render target cannot be locked. A level
// that fails to lock is skipped and the remaining ones are still filled.
void Upload(DxDeviceContext *context, DxTexture *texture) {
    const u32 id = texture->m_textureId;
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        auto *cube = (IDirect3DCubeTexture9 *)texture->texture;
        auto blt = Service<GrDdiSvcTextureCubeBlt>(context, GR_DDI_SVC_TEXTURE_CUBE_BLT);
        // A cube holds six separate mip chains, so the core is asked for each pair of face and
        // level.
        for (u32 face = 0; face < 6; ++face) {
            for (u32 level = 0; level < texture->levels; ++level) {
                D3DLOCKED_RECT locked;
                if (FAILED(cube->LockRect((D3DCUBEMAP_FACES)face, level, &locked, nullptr, 0))) continue;
                blt(id, face, locked.pBits, texture->m_format, (u32)locked.Pitch, level);
                cube->UnlockRect((D3DCUBEMAP_FACES)face, level);
            }
        }
    } else {
        auto *plain = (IDirect3DTexture9 *)texture->texture;
        auto blt = Service<GrDdiSvcTextureBlt>(context, GR_DDI_SVC_TEXTURE_BLT);
        for (u32 level = 0; level < texture->levels; ++level) {
            D3DLOCKED_RECT locked;
            if (FAILED(plain->LockRect(level, &locked, nullptr, 0))) continue;
            blt(id, locked.pBits, texture->m_format, (u32)locked.Pitch, level);
            plain->UnlockRect(level);
        }
    }
    // Comes after the copy loops, so the core gives up its bits only once the levels have been
    // written.
    if (texture->flags & DDI_TEXTURE_TRANSFER_DEVICE)
        Service<GrDdiSvcTextureReleaseBits>(context, GR_DDI_SVC_TEXTURE_RELEASE_BITS)(id);
}

// Stores the resulting pointer even on failure, when it is still null: a null texture->texture is
// the mark of a missing device object that the other functions test. For a cube the width serves
// as the edge length.
HRESULT CreateDeviceTexture(DxDeviceContext *context, DxTexture *texture, u32 usage, D3DFORMAT format) {
    if (texture->m_type == DDI_TEXTURE_CUBE) {
        IDirect3DCubeTexture9 *cube = nullptr;
        HRESULT result = context->device->CreateCubeTexture(texture->width, texture->levels, usage, format,
                                                            (D3DPOOL)texture->pool, &cube, nullptr);
        texture->texture = cube;
        return result;
    }
    IDirect3DTexture9 *plain = nullptr;
    HRESULT result = context->device->CreateTexture(texture->width, texture->height, texture->levels, usage,
                                                    format, (D3DPOOL)texture->pool, &plain, nullptr);
    texture->texture = plain;
    return result;
}

// Nulls both pointers, so a second call does nothing and DxTextureRecreateLost can find the
// record. The record itself and its place in the array stay.
void ReleaseDeviceObjects(DxTexture *texture) {
    if (texture->texture) texture->texture->Release();
    if (texture->m_bufferStaging) texture->m_bufferStaging->Release();
    texture->texture = nullptr;
    texture->m_bufferStaging = nullptr;
}

// Only textures used in this frame are part of frameBytes, so changing another one would not alter
// the sum being balanced. The pool test is needed because SetLOD works on managed textures only.
bool ReducibleNow(const DxTexture *texture, u32 frame) {
    return texture->lastUse == frame &&
           !(texture->flags & (GR_TEXTURE_FULL_DETAIL | GR_TEXTURE_NO_MIP_LEVELS)) &&
           texture->pool == D3DPOOL_MANAGED;
}

// The id mask follows the command structure directly: wordCount words, one bit per texture id.
u32 HandleTouch(DxDeviceContext *context, const DdiCommand *cmd) {
    auto *touch = (const DdiCmdTouchIds *)cmd;
    DxTextureTouchIds(context, touch->wordCount, (const u32 *)(touch + 1));
    return DDI_OK;
}

u32 HandleBits(DxDeviceContext *context, const DdiCommand *cmd) {
    if (!context || !context->device) return DDI_OK;
    auto *bits = (const DdiCmdTextureBits *)cmd;
    DxTextureUpdateRect(context, bits->textureId, {bits->x0, bits->y0, bits->x1, bits->y1});
    return DDI_OK;
}

// Ids that have no texture are ignored further down, in DxTextureRelease.
void HandleRelease(DxDeviceContext *context, u32 id) {
    if (context) DxTextureRelease(context, id);
}

} // namespace

// The defaults read the adapter record and count frames locally. The order must follow the
// members: compatibility flags, capabilities, frame, budget.
constinit TSeam<DxTextureDeviceProcs> g_dxTextureDeviceSeam{
    {AdapterCompat, AdapterCaps, CountedFrame, NoBudget}};

// Out-of-range numbers give D3DFMT_UNKNOWN. That includes GR_FORMATS itself, which DxTextureCreate
// leaves in m_format when no candidate fits.
D3DFORMAT DxTextureGetD3dFormat(u32 format) {
    return format < GR_FORMATS ? s_d3dFormats[format] : D3DFMT_UNKNOWN;
}

// Bits per pixel for the size estimate. Block formats are averaged: DXT1 stores 4 x 4 pixels in 8
// bytes, so 4 bits each, and DXT2 to DXT5 use 16 bytes, so 8 bits.
u32 DxTextureGetD3dBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_G16R16:
    case D3DFMT_V16U16: return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_V8U8: return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return 8;
    case D3DFMT_DXT1: return 4;
    default: return 0;
    }
}

// Made on first request. DxTextureReleaseAll with destroy deletes it and clears the pointer, so a
// pointer obtained here must not be kept across that call; the next request starts with an empty
// context.
DxTextureContext *DxTextureGetContext(DxDeviceContext *context) {
    if (!context->textures) context->textures = NEWZERO(DxTextureContext)();
    return context->textures;
}

// Never creates a texture, unlike FindOrCreate; null means the id has none yet.
DxTexture *DxTextureFind(DxDeviceContext *context, u32 textureId) {
    DxTextureContext *tex = DxTextureGetContext(context);
    return textureId < tex->texArray.Count() ? tex->texArray[textureId] : nullptr;
}

// Rebuilds the two format masks that DxTextureCreate chooses from. The answers depend on the
// display mode and the current depth buffer, so they must be asked again after a reset changes
// either.
void DxTextureUpdateFormats(DxDeviceContext *context) {
    DxTextureContext *tex = DxTextureGetContext(context);
    IDirect3DDevice9 *device = context->device;
    IDirect3DSurface9 *depthBuffer = nullptr;
    device->GetDepthStencilSurface(&depthBuffer);
    ASSERT(depthBuffer);
    D3DSURFACE_DESC depthDesc = {};
    if (depthBuffer) {
        depthBuffer->GetDesc(&depthDesc);
        // GetDepthStencilSurface adds a reference; keeping it would make a later device Reset
        // fail.
        depthBuffer->Release();
    }
    D3DDISPLAYMODE mode = {};
    device->GetDisplayMode(0, &mode);
    IDirect3D9 *d3d = DxDirect3DGet();
    const DxAdapter adapter = AdapterOf(context);
    const u32 compat = g_dxTextureDeviceSeam.Get()->compatFlags(context);
    // Cleared before the early return, so without a Direct3D object no format counts as supported
    // and DxTextureCreate falls back to its 4 x 4 texture.
    tex->texSupportedFormats = 0;
    tex->texSupportedRenderTargets = 0;
    tex->renderTargetCaps = 0;
    if (!d3d) return;
    const D3DDEVTYPE type = (D3DDEVTYPE)adapter.deviceType;
    for (u32 format = 0; format < GR_FORMATS; ++format) {
        D3DFORMAT d3dFormat = s_d3dFormats[format];
        if (d3dFormat == D3DFMT_UNKNOWN) continue;
        if ((compat & COMPAT_NO_32BIT_TEXTURE_FORMATS) &&
            (format == GR_FORMAT_ARGB8888 || format == GR_FORMAT_XRGB8888 || format == GR_FORMAT_RGB888))
            continue;
        HRESULT result =
            d3d->CheckDeviceFormat(context->adapter, type, mode.Format, 0, D3DRTYPE_TEXTURE, d3dFormat);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result == D3D_OK) tex->texSupportedFormats |= 1u << format;
        if (compat & COMPAT_NO_RENDER_TARGET_TEXTURES) continue;
        // Asked separately from plain texture use. A format enters the target mask only if it can
        // be a render target and also works with the depth format in use, because targets are
        // drawn with that depth buffer attached.
        result = d3d->CheckDeviceFormat(context->adapter, type, mode.Format, D3DUSAGE_RENDERTARGET,
                                        D3DRTYPE_TEXTURE, d3dFormat);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result != D3D_OK) continue;
        result =
            d3d->CheckDepthStencilMatch(context->adapter, type, mode.Format, d3dFormat, depthDesc.Format);
        ASSERT((result == D3D_OK) || (result == D3DERR_NOTAVAILABLE));
        if (result != D3D_OK) continue;
        // One usable format is enough to report the capability; the alpha capability needs at
        // least one from ALPHA_FORMATS.
        tex->texSupportedRenderTargets |= 1u << format;
        tex->renderTargetCaps |= DX_CAPS_RENDER_TARGET_TEXTURES;
        if (ALPHA_FORMATS & (1u << format)) tex->renderTargetCaps |= DX_CAPS_RENDER_TARGET_ALPHA;
    }
    // The device's capability bits say what this check found (the device reports them after it).
    context->adapterRecord.caps =
        (context->adapterRecord.caps & ~(DX_CAPS_RENDER_TARGET_TEXTURES | DX_CAPS_RENDER_TARGET_ALPHA)) |
        tex->renderTargetCaps;
}

// Builds the record for an id whose slot must be empty: description from the core, then format,
// device object, detail level and pixels. The record enters the array and the use list last, when
// its size is known. The caller gets a record even if Direct3D refused the object; its texture
// pointer is then null.
DxTexture *DxTextureCreate(DxDeviceContext *context, u32 textureId) {
    DxTextureContext *tex = DxTextureGetContext(context);
    GrowArray(tex, textureId + 1);
    ASSERT(!tex->texArray[textureId]);
    const DxTextureDeviceProcs *device = g_dxTextureDeviceSeam.Get();
    const u32 compat = device->compatFlags(context);
    auto *texture = NEWZERO(DxTexture)();
    texture->m_context = context;
    texture->m_textureId = textureId;
    // Infinity is the neutral start for the minimum taken in DxTextureBind: a new texture that is
    // touched and then bound at 2.5 in the same frame ends with 2.5.
    texture->priority = std::numeric_limits<f32>::infinity();
    // Differs from frame 0, so the first use in the very first frame is counted too.
    texture->lastUse = 0xFFFFFFFF;
    texture->m_type =
        Service<GrDdiSvcTextureGetTypeById>(context, GR_DDI_SVC_TEXTURE_GET_TYPE_BY_ID)(textureId);
    ASSERT(texture->m_type == DDI_TEXTURE_2D || texture->m_type == DDI_TEXTURE_CUBE);
    Service<GrDdiSvcTextureGetDesc>(context, GR_DDI_SVC_TEXTURE_GET_DESC)(
        textureId, &texture->width, &texture->height, &texture->levels, &texture->flags);
    // Without mip filtering for cubes the smaller levels would not be sampled, so only the top one
    // is made.
    if (texture->m_type == DDI_TEXTURE_CUBE && !(device->caps(context) & DX_CAPS_CUBE_MIP_FILTER))
        texture->levels = 1;
    const bool renderTarget = texture->flags & DDI_TEXTURE_RENDER_TARGET;

    // The format: the first of the core's candidates the device can take.
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    // The back buffer's format matters only for the 16-bit target rule below, so it is read just
    // for that case. If it cannot be read it stays D3DFMT_UNKNOWN, and the rule then rejects
    // 16-bit candidates.
    if (renderTarget && (compat & COMPAT_RENDER_TARGET_16_NEEDS_16)) {
        IDirect3DSurface9 *backBuffer = nullptr;
        if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
            backBuffer) {
            D3DSURFACE_DESC desc;
            backBuffer->GetDesc(&desc);
            backBufferFormat = desc.Format;
            backBuffer->Release();
        }
    }
    auto formatOption =
        Service<GrDdiSvcTextureGetFormatOption>(context, GR_DDI_SVC_TEXTURE_GET_FORMAT_OPTION);
    // Targets and plain textures are checked against different masks, as a format may be usable
    // for one and not the other.
    const u32 mask = renderTarget ? tex->texSupportedRenderTargets : tex->texSupportedFormats;
    // GR_FORMATS is out of range and means that nothing has been chosen yet.
    texture->m_format = GR_FORMATS;
    u32 candidate, bits;
    // The core lists its candidates by step until it returns false, and the first one that passes
    // the tests wins, so their order is the order of preference.
    for (u32 step = 0; formatOption(textureId, step, &candidate, &bits); ++step) {
        // Must come before the mask test, which shifts by the candidate and would be undefined for
        // a large number.
        if (candidate >= GR_FORMATS) continue;
        if (candidate == GR_FORMAT_DXT1 && (texture->flags & GR_TEXTURE_AVOID_DXT1) &&
            (compat & COMPAT_AVOID_DXT1))
            continue;
        // On adapters with this flag a 16-bit target needs a 16-bit back buffer. With a back
        // buffer of D3DFMT_X8R8G8B8, a candidate of 16 bits is passed over and the next step is
        // tried.
        if (renderTarget && bits == 16 && (compat & COMPAT_RENDER_TARGET_16_NEEDS_16) &&
            backBufferFormat != D3DFMT_R5G6B5 && backBufferFormat != D3DFMT_X1R5G5B5 &&
            backBufferFormat != D3DFMT_A1R5G5B5 && backBufferFormat != D3DFMT_A4R4G4B4 &&
            backBufferFormat != D3DFMT_X4R4G4B4)
            continue;
        if (!(mask & (1u << candidate))) continue;
        texture->m_format = candidate;
        texture->bitsPerPixel = bits;
        break;
    }

    if (texture->m_format < GR_FORMATS) {
        // Direct3D accepts render targets only in the default pool, whose contents are lost on a
        // reset. Managed textures keep a system copy and come back by themselves.
        texture->pool = renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
        const u32 usage = renderTarget ? D3DUSAGE_RENDERTARGET : 0;
        const D3DFORMAT d3dFormat = s_d3dFormats[texture->m_format];
        HRESULT result = CreateDeviceTexture(context, texture, usage, d3dFormat);
        // Default-pool memory may be taken up by other resources, so a failed target gets one more
        // try after managed resources are evicted and, unless a batch is being drawn, the buffers
        // are released too.
        if (FAILED(result) && renderTarget) {
            context->device->EvictManagedResources();
            if (!context->drawInBatch) g_dxBufferSeam.Get()->releaseAll(context);
            result = CreateDeviceTexture(context, texture, usage, d3dFormat);
        }
        Report(result, texture->m_type == DDI_TEXTURE_CUBE ? "CreateCubeTexture" : "CreateTexture");
        if (texture->texture && (texture->flags & GR_TEXTURE_RESIDENT)) {
            texture->texture->SetPriority(1);
            texture->texture->PreLoad();
        }
        if (texture->texture && tex->quality && texture->pool == D3DPOOL_MANAGED &&
            !(texture->flags & GR_TEXTURE_FULL_DETAIL) && (texture->width > 4 || texture->height > 4)) {
            // The quality setting is the number of top levels to leave out; high-detail textures
            // leave out one fewer, and the last level stays the limit. With quality 2, a
            // high-detail texture gets lod 1, while one with a single level stays at 0.
            u32 lod = tex->quality;
            if ((texture->flags & GR_TEXTURE_HIGH_DETAIL) && lod) --lod;
            if (lod > texture->levels - 1) lod = texture->levels - 1;
            texture->lod = lod;
            texture->texture->SetLOD(lod);
            if (lod > tex->quality) ++tex->reducedCount;
        }
        // Render targets get their contents by being drawn to and cannot be locked, so nothing is
        // copied into them.
        if (texture->texture && !renderTarget) Upload(context, texture);
    } else {
        // No format the device can take: a 4 x 4 stand-in without contents.
        texture->flags &= ~DDI_TEXTURE_RENDER_TARGET;
        texture->pool = D3DPOOL_MANAGED;
        texture->width = texture->height = 4;
        texture->levels = 1;
        // m_format stays GR_FORMATS here although the object is D3DFMT_A4R4G4B4, so CalcSize
        // yields 0 and this texture has no weight in the budget.
        Report(CreateDeviceTexture(context, texture, 0, D3DFMT_A4R4G4B4), "CreateTexture");
    }
    // Depends on the lod, format and dimensions settled above, so it has to follow both branches.
    texture->size = CalcSize(texture);
    tex->texArray[textureId] = texture;
    tex->useList.Add(texture);
    Service<GrDdiSvcDeviceAddId>(context, GR_DDI_SVC_DEVICE_ADD_ID)(context->deviceId, DDI_ID_TEXTURE,
                                                                    textureId);
    return texture;
}

// Removes the record from the array and the use list and deletes it. It does not look at the
// stages: DxTextureRelease clears those first when an id goes for good.
void DxTextureDestroy(DxTexture *texture) {
    DxTextureContext *tex = DxTextureGetContext(texture->m_context);
    ASSERTMSG(texture == tex->texArray[texture->m_textureId], "this == m_context->texArray[m_textureId]");
    tex->texArray[texture->m_textureId] = nullptr;
    // A texture held below the quality setting was counted in reducedCount; leaving it counted
    // would keep the restore search running for nothing.
    if (texture->lod > tex->quality && tex->reducedCount) --tex->reducedCount;
    ReleaseDeviceObjects(texture);
    UseListRemove(tex, texture);
    delete texture;
}

// An id without a texture is ignored. The current render target must be replaced on the device
// before its texture is released.
void DxTextureRelease(DxDeviceContext *context, u32 textureId) {
    DxTexture *texture = DxTextureFind(context, textureId);
    if (!texture) return;
    if (texture->flags & DDI_TEXTURE_RENDER_TARGET)
        ASSERTMSG(textureId != context->devRenderTarget, "textureId != IDxDeviceGetRenderTarget(context)");
    // A stage still naming the id forgets it: the texture it bound goes now.
    DxTextureContext *tex = DxTextureGetContext(context);
    // Runs through all stages, as one texture may be bound to several. If the id stayed noted,
    // DxTextureBind would take a later texture with the same id for already bound and not set it.
    for (u32 stage = 0; stage < tex->boundCount; ++stage) {
        if (tex->bound[stage] != textureId) continue;
        if (context->device) context->device->SetTexture(stage, nullptr);
        tex->bound[stage] = DDI_INVALID_ID;
    }
    DxTextureDestroy(texture);
    ASSERT(!tex->texArray[textureId]);
}

// Marks the textures named in a bit mask as used, creating those that do not exist. Bit 3 of word
// 1 is id 35.
void DxTextureTouchIds(DxDeviceContext *context, u32 wordCount, const u32 *words) {
    DxTextureContext *tex = DxTextureGetContext(context);
    // Grown once for the whole mask, so the creations below need not enlarge the array one id at a
    // time.
    GrowArray(tex, wordCount * 32);
    for (u32 word = 0; word < wordCount; ++word) {
        for (u32 bit = 0; bit < 32; ++bit) {
            if (!(words[word] & (1u << bit))) continue;
            DxTexture *texture = FindOrCreate(context, word * 32 + bit);
            MarkUsed(context, texture);
        }
    }
}

// Lets the core rewrite a rectangle, given in top-level pixels, across the mip levels. Managed
// textures are written directly; default-pool ones go through a system-memory copy that is kept
// for the next update.
void DxTextureUpdateRect(DxDeviceContext *context, u32 textureId, const GrIdRect &rect) {
    DxTexture *texture = DxTextureFind(context, textureId);
    // An id without a texture or without its device object needs no update: the pixels are fetched
    // when it is created.
    if (!texture || !texture->texture) return;
    ASSERT(texture->m_type == DDI_TEXTURE_2D);
    auto *plain = (IDirect3DTexture9 *)texture->texture;
    IDirect3DTexture9 *target = plain;
    if (texture->pool == D3DPOOL_DEFAULT) {
        if (!texture->m_bufferStaging) {
            HRESULT result = context->device->CreateTexture(
                texture->width, texture->height, texture->levels, 0, s_d3dFormats[texture->m_format],
                D3DPOOL_SYSTEMMEM, &texture->m_bufferStaging, nullptr);
            if (FAILED(result) || !texture->m_bufferStaging) return;
        }
        target = texture->m_bufferStaging;
    }
    // The right and bottom edges are exclusive. On a texture 64 wide, columns 48 to 80 become 48
    // to 64, and a rectangle starting at 64 is empty and ends the update.
    GrIdRect clipped = rect;
    if (clipped.x1 > texture->width) clipped.x1 = texture->width;
    if (clipped.y1 > texture->height) clipped.y1 = texture->height;
    if (clipped.x0 >= clipped.x1 || clipped.y0 >= clipped.y1) return;
    void *levelBits[MAX_LEVEL_COUNT] = {};
    u32 pitches[MAX_LEVEL_COUNT] = {};
    u32 locked = 0;
    u32 levels = texture->levels < MAX_LEVEL_COUNT ? texture->levels : MAX_LEVEL_COUNT - 1;
    // The levels stay locked together because the core's service takes their pointers in one call.
    // The counter stops at the first failure, so the loop below unlocks exactly the levels that
    // were locked.
    for (; locked < levels; ++locked) {
        D3DLOCKED_RECT lock;
        // Without this flag, locking with no rectangle would mark the whole texture dirty and make
        // the transfer copy everything; the changed part is declared by AddDirtyRect instead.
        HRESULT result = target->LockRect(locked, &lock, nullptr, D3DLOCK_NO_DIRTY_UPDATE);
        Report(result, "LockRect");
        if (FAILED(result)) break;
        ASSERTMSG(lock.pBits, "lock.pBits");
        levelBits[locked] = lock.pBits;
        pitches[locked] = (u32)lock.Pitch;
    }
    if (locked == levels)
        Service<GrDdiSvcTextureBltRect>(context, GR_DDI_SVC_TEXTURE_BLT_RECT)(
            textureId, levelBits, texture->m_format, clipped.x0, clipped.y0, texture->width, texture->height,
            pitches, clipped, levels);
    for (u32 level = 0; level < locked; ++level) target->UnlockRect(level);
    // After a failed lock the core wrote nothing, so there is no change to declare.
    if (locked < levels) return;
    // Given in top-level coordinates; Direct3D derives the matching areas of the smaller levels.
    RECT dirty = {(i32)clipped.x0, (i32)clipped.y0, (i32)clipped.x1, (i32)clipped.y1};
    Report(target->AddDirtyRect(&dirty), "AddDirtyRect");
    // Copies the dirty part from system memory to the default-pool texture. It must follow the
    // unlocking and AddDirtyRect.
    if (target != plain) Report(context->device->UpdateTexture(target, plain), "UpdateTexture");
}

// Makes the stages hold the given ids, touching only those that differ from what is noted in
// bound. Emptying comes first, then setting. The priority is the caller's figure for this draw;
// within a frame a texture keeps the smallest one, and larger values lose detail sooner.
void DxTextureBind(DxDeviceContext *context, u32 samplerCount, const u32 *textureIds, f32 priority) {
    ASSERT(samplerCount <= SHADER_MAX_STAGES);
    DxTextureContext *tex = DxTextureGetContext(context);
    while (tex->boundCount < samplerCount) tex->bound[tex->boundCount++] = DDI_INVALID_ID;
    // Covers stages above samplerCount as well, so textures of an earlier draw with more samplers
    // do not stay set.
    for (u32 stage = tex->boundCount; stage-- > 0;) {
        if (stage < samplerCount && textureIds[stage] != DDI_INVALID_ID) continue;
        if (tex->bound[stage] != DDI_INVALID_ID) {
            context->device->SetTexture(stage, nullptr);
            tex->bound[stage] = DDI_INVALID_ID;
        }
    }
    const u32 frame = g_dxTextureDeviceSeam.Get()->frame(context);
    for (u32 stage = samplerCount; stage-- > 0;) {
        const u32 id = textureIds[stage];
        // A stage that already holds the id is passed over entirely: use and priority are recorded
        // only when the stage's id changes.
        if (id == DDI_INVALID_ID || id == tex->bound[stage]) continue;
        DxTexture *texture = FindOrCreate(context, id);
        // On the first use in a frame the priority is replaced; later uses can only lower it.
        // Bound at 5 and then at 2, the texture ends with 2.
        if (texture->lastUse == frame) {
            texture->priority = std::min(texture->priority, priority);
        } else {
            texture->lastUse = frame;
            tex->frameBytes += texture->size;
            texture->priority = priority;
        }
        UseListMoveToEnd(tex, texture);
        if (texture->texture) Report(context->device->SetTexture(stage, texture->texture), "SetTexture");
        tex->bound[stage] = id;
    }
}

void DxTextureUnbindAll(DxDeviceContext *context) {
    DxTextureContext *tex = DxTextureGetContext(context);
    for (u32 stage = 0; stage < tex->boundCount; ++stage)
        if (tex->bound[stage] != DDI_INVALID_ID && context->device)
            context->device->SetTexture(stage, nullptr);
    // With no stages noted, the next DxTextureBind fills them with DDI_INVALID_ID again and sets
    // and counts its textures afresh.
    tex->boundCount = 0;
}

// Gives out the top level of a texture as a surface, creating the texture if needed. On success
// the caller owns one reference and must release it. Reading back a render target returns a
// system-memory copy, because the target itself cannot be locked. Format and dimensions are filled
// in even when the call is refused.
u32 DxTextureAcquireSurface(DxDeviceContext *context, u32 textureId, bool readBack, bool renderTargetOnly,
                            u32 *format, u32 *width, u32 *height, IDirect3DSurface9 **surface) {
    *surface = nullptr;
    DxTexture *texture = FindOrCreate(context, textureId);
    *format = texture->m_format;
    *width = texture->width;
    *height = texture->height;
    const bool renderTarget = texture->flags & DDI_TEXTURE_RENDER_TARGET;
    if (renderTargetOnly && !renderTarget) return DDI_UNAVAILABLE;
    ASSERT(texture->m_type == DDI_TEXTURE_2D);
    if (!texture->texture) return DDI_NO_MEMORY;
    IDirect3DSurface9 *textureSurface = nullptr;
    ((IDirect3DTexture9 *)texture->texture)->GetSurfaceLevel(0, &textureSurface);
    ASSERT(textureSurface);
    // Only a render target that is to be read needs the copy; otherwise the reference just
    // obtained passes to the caller.
    if (!readBack || !renderTarget) {
        *surface = textureSurface;
        return DDI_OK;
    }
    // Kept on the texture, so later read-backs do not allocate again; ReleaseDeviceObjects frees
    // it.
    if (!texture->m_bufferStaging) {
        HRESULT result = context->device->CreateTexture(texture->width, texture->height, 1, 0,
                                                        s_d3dFormats[texture->m_format], D3DPOOL_SYSTEMMEM,
                                                        &texture->m_bufferStaging, nullptr);
        if (FAILED(result) || !texture->m_bufferStaging) {
            textureSurface->Release();
            return DDI_NO_MEMORY;
        }
    }
    IDirect3DSurface9 *stagingSurface = nullptr;
    texture->m_bufferStaging->GetSurfaceLevel(0, &stagingSurface);
    ASSERT(stagingSurface);
    // Requires a destination in system memory with the same format and size as the target, hence
    // the creation arguments above.
    HRESULT result = context->device->GetRenderTargetData(textureSurface, stagingSurface);
    // The copy is finished or has failed, so this reference is given back before the result is
    // examined.
    textureSurface->Release();
    if (SUCCEEDED(result)) {
        *surface = stagingSurface;
        return DDI_OK;
    }
    stagingSurface->Release();
    // Only the driver's internal error asks for a device reset here; a lost device is just
    // reported to the caller.
    switch (result) {
    case D3DERR_DRIVERINTERNALERROR: context->needsReset = true; return DDI_DRIVER_ERROR;
    case D3DERR_DEVICELOST: return DDI_LOST;
    case D3DERR_NOTAVAILABLE: return DDI_UNAVAILABLE;
    default: Report(result, "GetRenderTargetData"); return DDI_OK;
    }
}

// Never creates the texture. The dimensions are those of level 0, whatever lod is in force.
bool DxTextureGetDims(DxDeviceContext *context, u32 textureId, u32 *width, u32 *height) {
    DxTexture *texture = DxTextureFind(context, textureId);
    *width = texture ? texture->width : 0;
    *height = texture ? texture->height : 0;
    return texture != nullptr;
}

// Changes the most detailed level in use and returns true only if it really changed;
// DxTextureManageBudget relies on that when it counts its steps.
bool DxTextureSetLod(DxTexture *texture, u32 lod) {
    if (!texture->texture || (texture->flags & GR_TEXTURE_FULL_DETAIL) || texture->pool != D3DPOOL_MANAGED ||
        (texture->width <= 4 && texture->height <= 4) || lod == texture->lod)
        return false;
    DxTextureContext *tex = DxTextureGetContext(texture->m_context);
    if (texture->levels && lod > texture->levels - 1) lod = texture->levels - 1;
    // Compared again because the limit may have brought the request back to the current level:
    // with 5 levels and lod 4, a request for 6 becomes 4 and nothing happens.
    if (lod == texture->lod) return false;
    u32 old = texture->lod;
    texture->lod = lod;
    texture->texture->SetLOD(lod);
    // reducedCount holds the textures pushed beyond the quality setting. With quality 1, going
    // from lod 1 to 2 counts the texture, 2 to 3 does not count it again, and returning from 2 to
    // 1 takes it off.
    if (old <= tex->quality && lod > tex->quality) ++tex->reducedCount;
    if (old > tex->quality && lod == tex->quality && tex->reducedCount) --tex->reducedCount;
    texture->size = CalcSize(texture);
    return true;
}

// Puts existing textures at the new detail level, which also undoes reductions made for the
// budget. The count of reductions therefore restarts at zero.
void DxTextureSetQuality(DxDeviceContext *context, u32 minimumLod) {
    DxTextureContext *tex = DxTextureGetContext(context);
    if (tex->quality == minimumLod) return;
    tex->quality = minimumLod;
    tex->reducedCount = 0;
    // On a lost device only the setting is stored; textures created afterwards pick it up in
    // DxTextureCreate.
    if (context->devLost) return;
    for (u32 i = 0; i < tex->texArray.Count(); ++i) {
        DxTexture *texture = tex->texArray[i];
        if (!texture) continue;
        u32 lod = minimumLod;
        if ((texture->flags & GR_TEXTURE_HIGH_DETAIL) && lod) --lod;
        DxTextureSetLod(texture, lod);
    }
}

// With destroy, everything goes, including the context. Without it, only default-pool objects are
// released, which Direct3D demands before a reset, and their records wait for
// DxTextureRecreateLost.
void DxTextureReleaseAll(DxDeviceContext *context, bool destroy) {
    // Tests the pointer itself, since DxTextureGetContext would create a context just to tear it
    // down.
    if (!context->textures) return;
    DxTextureContext *tex = context->textures;
    for (u32 i = 0; i < tex->texArray.Count(); ++i) {
        DxTexture *texture = tex->texArray[i];
        if (!texture) continue;
        if (destroy)
            DxTextureDestroy(texture);
        else if (texture->pool == D3DPOOL_DEFAULT)
            ReleaseDeviceObjects(texture);
    }
    if (destroy) {
        delete tex;
        context->textures = nullptr;
    }
}

// Rebuilds the textures that have no device object: those released before the reset and those
// whose creation had failed. The formats are checked first because creation chooses from them.
void DxTextureRecreateLost(DxDeviceContext *context) {
    DxTextureUpdateFormats(context);
    DxTextureContext *tex = DxTextureGetContext(context);
    struct Lost {
        u32 id;
        u32 rank; // 0 render targets, 1 resident, 2 the rest
        u32 size;
    };
    // Collected into a list first, since the loop that rebuilds them frees the records and their
    // fields are needed for sorting.
    TArray<Lost> lost;
    for (u32 i = 0; i < tex->texArray.Count(); ++i) {
        DxTexture *texture = tex->texArray[i];
        if (!texture || texture->texture) continue;
        u32 rank = (texture->flags & DDI_TEXTURE_RENDER_TARGET) ? 0
                   : (texture->flags & GR_TEXTURE_RESIDENT)     ? 1
                                                                : 2;
        lost.Add({i, rank, texture->size});
    }
    // Render targets come first, while video memory is emptiest, then resident textures. Within a
    // rank the largest goes first, so a 4 MB target is made before a 1 MB one.
    std::stable_sort(lost.Ptr(), lost.Ptr() + lost.Count(), [](const Lost &a, const Lost &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.size > b.size;
    });
    for (u32 i = 0; i < lost.Count(); ++i) {
        DxTextureDestroy(tex->texArray[lost[i].id]);
        DxTextureCreate(context, lost[i].id);
    }
}

// Compares the frame buffers plus the textures used in this frame with the budget and moves detail
// one level at a time. Its last two lines close the frame, so it must run exactly once per frame,
// after the drawing.
void DxTextureManageBudget(DxDeviceContext *context, u32 frameBufferBytes) {
    DxTextureContext *tex = DxTextureGetContext(context);
    const DxTextureDeviceProcs *device = g_dxTextureDeviceSeam.Get();
    const u64 budget = device->budget(context);
    const u32 frame = device->frame(context);
    u64 used = (u64)frameBufferBytes + tex->frameBytes;
    // If the frame buffers alone take 7/8 of the budget, lowering textures could not help much.
    // With a budget of 256 MB they must stay under 224 MB.
    if (budget && (u64)frameBufferBytes < budget * 7 / 8) {
        TArray<DxTexture *> candidates;
        if (used > budget) {
            tex->lastReduction = frame;
            for (u32 i = 0; i < tex->useList.Count(); ++i) {
                DxTexture *texture = tex->useList[i];
                if (ReducibleNow(texture, frame) && texture->lod + 1 < texture->levels)
                    candidates.Add(texture);
            }
            // Textures still at high detail go first, and among equals the one with the larger
            // priority value. The sort is stable, so remaining ties keep the use list's order,
            // longest unused first.
            std::stable_sort(candidates.Ptr(), candidates.Ptr() + candidates.Count(),
                             [](const DxTexture *a, const DxTexture *b) {
                                 return a->lod != b->lod ? a->lod < b->lod : a->priority > b->priority;
                             });
            u32 changed = 0;
            // Stops once the sum fits or after BUDGET_MAX_DROPS changes, which spreads a large
            // overrun over several frames.
            for (u32 i = 0; i < candidates.Count() && used > budget && changed < BUDGET_MAX_DROPS; ++i) {
                DxTexture *texture = candidates[i];
                u32 old = texture->size;
                if (!DxTextureSetLod(texture, texture->lod + 1)) continue;
                ++changed;
                // The size was recomputed by DxTextureSetLod, so the sum follows each step without
                // adding everything up again.
                used = used + texture->size - old;
            }
        } else if (tex->reducedCount && frame - tex->lastReduction > BUDGET_RESTORE_FRAMES &&
                   used + BUDGET_RESTORE_ROOM < budget) {
            for (u32 i = 0; i < tex->useList.Count(); ++i) {
                DxTexture *texture = tex->useList[i];
                // Only textures beyond the quality setting qualify, so restoring never goes past
                // the detail the setting allows.
                if (ReducibleNow(texture, frame) && texture->lod > tex->quality) candidates.Add(texture);
            }
            // The reverse of the lowering order: the most reduced first, then the smallest
            // priority value.
            std::stable_sort(candidates.Ptr(), candidates.Ptr() + candidates.Count(),
                             [](const DxTexture *a, const DxTexture *b) {
                                 return a->lod != b->lod ? a->lod > b->lod : a->priority < b->priority;
                             });
            for (u32 i = 0; i < candidates.Count(); ++i) {
                DxTexture *texture = candidates[i];
                // The size at the finer level is worked out on a copy, leaving the real texture
                // alone until it is known to fit.
                DxTexture probe = *texture;
                probe.lod = texture->lod - 1;
                u32 bigger = CalcSize(&probe);
                // A 1024 x 1024 DXT5 texture with mips takes 349525 bytes at lod 1 and 1398101 at
                // lod 0, so restoring it adds 1048576; with the reserve, the budget must exceed
                // the current sum by more than 2097152. One that does not fit is passed over for
                // the next.
                if (used - texture->size + bigger + BUDGET_RESTORE_ROOM >= budget) continue;
                // At most one texture is restored per call, so the sum is measured anew before
                // another follows.
                if (DxTextureSetLod(texture, texture->lod - 1)) break;
            }
        }
    }
    // Clearing the sum and advancing the frame belong together: with the default counter, lastUse
    // no longer matches, so the next use of a texture adds its size again.
    tex->frameBytes = 0;
    ++tex->frame;
}

namespace {

// What the device code calls for surfaces of textures, around creation, reset and destruction, once per
// present and when the quality metric changes.
const DxTextureProcs s_textureProcs = {
    DxTextureAcquireSurface, DxTextureGetDims,      DxTextureReleaseAll,
    DxTextureRecreateLost,   DxTextureManageBudget, DxTextureSetQuality,
};

} // namespace

// Connects the module: the two command handlers, the release of texture ids and the table through
// which the device code calls in. The table is static, as the seam is given its address.
void DxTextureRegister() {
    DxDdiSetHandler(DDI_CMD_TOUCH_IDS, HandleTouch);
    DxDdiSetHandler(DDI_CMD_TEXTURE_BITS, HandleBits);
    DxDdiSetReleaseHandler(DDI_ID_TEXTURE, HandleRelease);
    g_dxTextureSeam.Register(&s_textureProcs);
}
