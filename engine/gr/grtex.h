// Textures of the graphics core: 2D textures (created from caller memory, empty for later modification,
// as render targets, or loaded by file name through a shared name cache), cube textures, texture sheets
// and the modification queue. An HGrTexture names a texture object; the object names shared,
// reference-counted texture data that carries the DDI id (type DDI_ID_TEXTURE) the back end knows it by.
// The core never talks to the device: it releases ids (command 28), reports changed rectangles
// (command 34) and answers the back end's texture services (slots 30 to 37).
//
// Everything runs on the interactive thread.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgsample.h"

HANDLE_DECLARE(HGrTextureCube);
HANDLE_DECLARE(HGrTextureSheet);

constexpr u32 GR_TEXTURE_SHEET_ACCESS_KEY = GrTag("grts");

// Texture flags. 0x1 to 0x200 are the caller's; 0x10000 is set by the render-target creators; 0x20000 is
// given to GrTextureLoad for file textures whose main-memory bits may be dropped.
constexpr u32 GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1;   // creation only: the level block is handed over
constexpr u32 GR_TEXTURE_BLIT_SOURCE = 0x2;          // may be read by blits: the bits are never dropped
constexpr u32 GR_TEXTURE_CURSOR = 0x4;               // hardware cursor: 32 x 32, one level
constexpr u32 GR_TEXTURE_HIGH_DETAIL = 0x8;          // the back end's quality reduction drops one level less
constexpr u32 GR_TEXTURE_FULL_DETAIL = 0x10;         // the back end never drops top levels
constexpr u32 GR_TEXTURE_NO_MIP_LEVELS = 0x20;       // one level; part of the name-cache key
constexpr u32 GR_TEXTURE_ENABLE_MODIFICATION = 0x40; // contents may be modified; copy-on-write per object
constexpr u32 GR_TEXTURE_AVOID_DXT1 = 0x80;          // the back end skips DXT1 on drivers that ask for it
constexpr u32 GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;   // a non-zero requested level count is kept
constexpr u32 GR_TEXTURE_RESIDENT = 0x200;           // device priority 1, preloaded, recreated early
constexpr u32 DDI_TEXTURE_RENDER_TARGET = 0x10000;   // no main-memory bits, default pool
constexpr u32 DDI_TEXTURE_TRANSFER_DEVICE = 0x20000; // bits dropped once the device holds them

// The all-0xFF DXT1 block every texture without bits shows: both colours 0xFFFF and every index 3, which
// decodes as transparent black.
extern const u8 g_grTexturePlaceholder[8];

class CIGrTexture;
class CIGrTextureSheet;

// 2D textures.
HGrTexture GrTextureCreate(const void *const *bits, u32 format, const ImgDims &dims, u32 levels, u32 flags);
HGrTexture GrTextureCreateEmpty(u32 format, const ImgDims &dims, u32 levels, u32 flags);
HGrTexture GrTextureCreateRenderTarget(const ImgDims &dims, u32 alpha);
HGrTexture GrTextureCreateRenderTargetFormat(const ImgDims &dims, u32 format, u32 resident);
void GrTextureResizeRenderTarget(HGrTexture texture, const ImgDims &dims, u32 format);
// Never fails: until the file has arrived and decoded, and for ever when it cannot be, the texture shows
// the placeholder.
HGrTexture GrTextureLoad(const wchar *path, u32 flags);
HGrTexture GrTextureDuplicate(const void *texture);
u32 GrTextureSampleAlpha(HGrTexture texture, const ImgUv &uv, u32 level);
// 1: at most 60 modification units per frame (the initial state); 0: unlimited.
void GrTextureSetThrottle(u32 enabled);
// Once per frame: pending file loads, then pending modifications.
void GrTextureFrameUpdate();
// Before the command flush: command 34 for every texture changed since the last flush.
void GrTextureFlushDirty();
// The start of a frame's modification budget (the device's end of frame, before GrTextureFrameUpdate).
void GrTexModResetFrameCount();

// Modification of textures created with GR_TEXTURE_ENABLE_MODIFICATION.
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
void GrTextureBltRect(HGrTexture dest, const ImgPoint &destPos, HGrTexture source, const ImgRect &sourceRect,
                      u32 sourceLevel, u32 bltFlags);
void GrTextureBlt(HGrTexture dest, const ImgPoint &destPos, HGrTexture source, u32 bltFlags);
void GrTextureRemoveLevel(HGrTexture texture, u32 releaseDeviceCopies);
void GrTextureUnpack(HGrTexture texture, u32 keyFlag);

// Cube textures.
HGrTextureCube GrTextureCubeCreate(const void *const *const *faceBits, u32 format, const ImgDims &dims,
                                   u32 levels, u32 flags);
HGrTextureCube GrTextureCubeLoad(const wchar *path, u32 flags);
void GrTextureCubeFrameUpdate();

// Texture sheets: one large texture handed out in rectangles; each rectangle is a texture of its own that
// names the whole sheet texture, and goes back to the sheet when that texture dies.
HGrTextureSheet GrTextureSheetCreate(const ImgDims &dims);
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);
HGrTexture GrTextureSheetAllocate(HGrTextureSheet sheet, const ImgDims &dims, ImgRect *rect);
u32 GrTextureSheetCanFit(HGrTextureSheet sheet, const ImgDims &dims);
u32 GrTextureSheetIsFull(HGrTextureSheet sheet);
// A sheet is a render target: drawing into a cell sets the sheet's texture (or any cell of it) as the
// device's render target and this viewport, the cell's rectangle as fractions of the sheet.
GrViewport GrTextureSheetViewport(HGrTextureSheet sheet, const ImgRect &rect);
CIGrTextureSheet *IGrTextureSheetCreate(const ImgDims &dims, u32 format, u32 flags);
void IGrTextureSheetDestroy(CIGrTextureSheet *sheet);
// A cell of cellDims with the image's rectangle (0, 0, cell) converted into it; one reference for the
// caller, or null when the cell does not fit.
CIGrTexture *IGrTextureSheetAllocate(CIGrTextureSheet *sheet, const ImgDims &cellDims,
                                     const void *const *bits, u32 format, const ImgDims &imageDims,
                                     u32 levels, ImgRect *rect);

// Texture objects for engine modules (2D and cube alike).
CIGrTexture *IGrTextureCreate(const void *const *bits, u32 format, const ImgDims &dims, u32 levels,
                              u32 flags);
// The texture object behind a handle (2D or cube), without a reference.
CIGrTexture *IGrTextureFromHandle(const void *texture);
void IGrTextureApplyPending(CIGrTexture *texture);
u32 IGrTextureGetId(const CIGrTexture *texture);
u32 IGrTextureGetGeneration();
u32 IGrTextureGetType(const CIGrTexture *texture);
bool IGrTextureIsReady(const CIGrTexture *texture);
void IGrTextureMakePrivate(CIGrTexture *texture);
using GrTextureReleaseProc = void (*)(CIGrTexture *texture, void *param);
void IGrTextureSetReleaseCallback(CIGrTexture *texture, GrTextureReleaseProc callback, void *param);

// Back-end services, slots 30 to 37 (2D and cube data alike).
void IGrTextureReleaseBits(u32 id);
void DdiTextureBlt(u32 id, void *destBits, u32 destFormat, u32 destPitch, u32 level);
void DdiTextureBltRect(u32 id, void *const *destBits, u32 destFormat, u32 destX, u32 destY, u32 destWidth,
                       u32 destHeight, const u32 *destPitches, const GrIdRect &source, u32 levels);
void DdiTextureCubeBlt(u32 id, u32 face, void *destBits, u32 destFormat, u32 destPitch, u32 level);
void IGrTextureGetDesc(u32 id, u32 *width, u32 *height, u32 *levels, u32 *flags);
bool IGrTextureGetFormatOption(u32 id, u32 step, u32 *format, u32 *bitsPerPixel);
u32 IGrTextureGetTypeById(u32 id);
bool IGrTextureIdIsValid(u32 id);

// The fallback formats of a texture format, in the order the back end tries them (without the format
// itself); returns how many were written (at most GR_FORMATS).
u32 GrTextureGetFallbacks(u32 format, u32 *fallbacks);

// Registers the texture module with the graphics core (the end-of-frame hooks, the flush and the texture
// services). Made once by the program's start-up; tests make it too.
void GrTextureRegister();
// Free texels of a sheet (for tools and tests).
u64 GrTextureSheetFreeTexels(CIGrTextureSheet *sheet);
