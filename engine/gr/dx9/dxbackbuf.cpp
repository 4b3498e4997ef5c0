/*
 * Moves finished pixels out of Direct3D and keeps the cursor and the gamma ramp in step with the
 * device context. Copying goes from the back buffer to a texture on the device, while capturing
 * goes through a lockable surface and hands the pixels to a callback supplied by the command. The
 * capture surface is cached in the context and replaced when the size or format changes. The
 * cursor's texture and hot spot are remembered there too, so the image can be rebuilt without a
 * new command.
 */
#include "engine/gr/dx9/dxbackbuf.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxbind.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"
#include "engine/gr/dx9/dxdraw.h"
#include "engine/gr/dx9/dxhooks.h"
#include "engine/gr/dx9/dxperfhud.h"
#include "engine/gr/grdev.h"
#include "engine/gr/img/imgfmt.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 CURSOR_SIZE = 32;
// One bit per pixel, so a row of 32 pixels takes 4 bytes.
constexpr u32 CURSOR_MASK_PITCH = CURSOR_SIZE / 8;

// The cursor's alpha map and colour image (32-bit, or 16-bit in its first half).
u8 s_cursorAlpha[CURSOR_SIZE * CURSOR_SIZE];
// Both buffers are static and shared by all contexts, so two cursor rebuilds must not overlap.
u32 s_cursorColor[CURSOR_SIZE * CURSOR_SIZE];

// Takes the address so that the pointer is cleared too, which makes a second call harmless.
void Release(IDirect3DSurface9 **surface) {
    if (*surface) (*surface)->Release();
    *surface = nullptr;
}

// Formats with an unused X channel map to the alpha format of the same bit layout, so their alpha
// bits carry no meaning.
u32 GrFormatOfDisplay(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_R8G8B8: return GR_FORMAT_RGB888;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return GR_FORMAT_ARGB8888;
    case D3DFMT_R5G6B5: return GR_FORMAT_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return GR_FORMAT_ARGB1555;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return GR_FORMAT_ARGB4444;
    default: FATAL("No valid case for switch variable 'mode.Format'"); return GR_FORMATS;
    }
}

// Reads the back buffer into the kept capture surface; *surface is that surface on success.
u32 ReadBackBuffer(DxDeviceContext *context, u32 *format, u32 *width, u32 *height) {
    IDirect3DDevice9 *device = context->device;
    *width = context->backBufferDesc.Width;
    *height = context->backBufferDesc.Height;
    // An empty back buffer counts as success with nothing read. The format is not written on this
    // path, so the caller must have preset it.
    if (!*width || !*height) return DDI_OK;
    const D3DFORMAT display = context->displayMode.Format;
    *format = GrFormatOfDisplay(display);
    // GetRenderTargetData needs a destination of exactly the source's size and format, so a cached
    // surface that differs in any of these is dropped.
    if (context->captureSurface && (context->captureWidth != *width || context->captureHeight != *height ||
                                    context->captureFormat != display))
        Release(&context->captureSurface);
    if (!context->captureSurface) {
        HRESULT made = device->CreateOffscreenPlainSurface(*width, *height, display, D3DPOOL_SYSTEMMEM,
                                                           &context->captureSurface, nullptr);
        if (made == D3DERR_INVALIDCALL) LogPrintfA(2, "(%u, %u, %u)\n", *width, *height, (u32)display);
        DX_CHECK(made);
        context->captureWidth = *width;
        context->captureHeight = *height;
        context->captureFormat = display;
    }
    IDirect3DSurface9 *back = nullptr;
    DX_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    IDirect3DSurface9 *resolve = nullptr;
    // GetRenderTargetData cannot read a multisampled surface, so the samples are first resolved
    // into a plain render target.
    if (context->multiSampleType != D3DMULTISAMPLE_NONE) {
        HRESULT made = device->CreateRenderTarget(*width, *height, display, D3DMULTISAMPLE_NONE, 0, 0,
                                                  &resolve, nullptr);
        if (FAILED(made)) {
            // Frees video memory held by managed resources, then tries once more.
            device->EvictManagedResources();
            made = device->CreateRenderTarget(*width, *height, display, D3DMULTISAMPLE_NONE, 0, 0, &resolve,
                                              nullptr);
        }
        // A failure here is only logged. With no resolve surface the read below uses the back
        // buffer itself, and the result of that read decides what the caller gets.
        if (FAILED(made)) {
            LogPrintfA(
                2, "Unable to create temp resolving surface for anti-aliased back buffer. (%u, %u) %u 0x%08x",
                *width, *height, (u32)display, (u32)made);
        } else if (HRESULT copied = device->StretchRect(back, nullptr, resolve, nullptr, D3DTEXF_POINT);
                   FAILED(copied)) {
            LogPrintfA(2, "StretchRect to resolve surface failed. (%u, %u) %u 0x%08x", *width, *height,
                       (u32)display, (u32)copied);
            Release(&resolve);
        }
    }
    // The result is kept until both temporary references are released, so no return code below
    // leaks a surface.
    const HRESULT read = device->GetRenderTargetData(resolve ? resolve : back, context->captureSurface);
    Release(&resolve);
    Release(&back);
    if (read == D3DERR_DEVICELOST) return DDI_LOST;
    if (read == D3DERR_NOTAVAILABLE) return DDI_UNAVAILABLE;
    return FAILED(read) ? DDI_ERROR : DDI_OK;
}

} // namespace

u32 DxCopyBackBufferHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    if (!context || !context->device) {
        FATAL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost) return DDI_LOST;
    DxDeviceEndScene(context);
    // The copy reads the swap chain's back buffer, not the current render target, so no
    // render-target texture may be set.
    ASSERT(context->devRenderTarget == DDI_INVALID_ID);
    IDirect3DDevice9 *device = context->device;
    IDirect3DSurface9 *back = nullptr, *target = nullptr;
    DX_CHECK(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    u32 format, width, height;
    // If no target comes back, this result is what the handler returns; otherwise the copy below
    // replaces it.
    u32 result = g_dxTextureSeam.Get()->acquireSurface(context, ((const DdiCmdTexture *)cmd)->textureId,
                                                       false, false, &format, &width, &height, &target);
    if (target) {
        D3DSURFACE_DESC backDesc = {}, targetDesc = {};
        back->GetDesc(&backDesc);
        target->GetDesc(&targetDesc);
        // No scaling is done: a 1024x768 back buffer and a 512x512 texture give DDI_UNAVAILABLE
        // and leave the texture unchanged.
        if (targetDesc.Width == backDesc.Width && targetDesc.Height == backDesc.Height) {
            const HRESULT copied = device->StretchRect(back, nullptr, target, nullptr, D3DTEXF_NONE);
            // A lost device is an expected outcome and is reported to the caller without going
            // through the check.
            if (copied == D3DERR_DEVICELOST) {
                result = DDI_LOST;
            } else {
                if (FAILED(copied))
                    LogPrintfA(2, "Failed to copy %u to %u.\n", (u32)context->displayMode.Format,
                               (u32)targetDesc.Format);
                DX_CHECK(copied);
                result = DDI_OK;
            }
        } else {
            result = DDI_UNAVAILABLE;
        }
    }
    // GetBackBuffer added a reference, and one left behind would make a later device reset fail.
    Release(&target);
    Release(&back);
    return result;
}

u32 DxCaptureBackBufferHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    if (!context || !context->device) {
        FATAL("context->device");
        return DDI_NO_DEVICE;
    }
    if (context->devLost) return DDI_LOST;
    auto *c = (const DdiCmdCaptureBackBuffer *)cmd;
    DxDeviceEndScene(context);
    // Drawn before the pixels are read, so the HUD is part of the captured picture.
    if (context->perfHud) {
        g_dxStateSeam.Get()->neutralState(context);
        DxPerfHudDraw(context);
        DxDrawForgetVertexFormat(context);
    }
    u32 format = GR_FORMATS, width = 0, height = 0, result;
    IDirect3DSurface9 *source = nullptr, *acquired = nullptr;
    if (context->devRenderTarget == DDI_INVALID_ID) {
        result = ReadBackBuffer(context, &format, &width, &height);
        // An empty image is a success, and the callback is not called.
        if (!width || !height) return DDI_OK;
        // This surface belongs to the context and stays cached; only a surface acquired from a
        // texture is released at the end.
        source = context->captureSurface;
    } else {
        result = g_dxTextureSeam.Get()->acquireSurface(context, context->devRenderTarget, true, true, &format,
                                                       &width, &height, &acquired);
        if (!acquired) return result;
        if (!width || !height) {
            acquired->Release();
            return DDI_OK;
        }
        source = acquired;
    }
    D3DLOCKED_RECT locked;
    // The pixels are valid only until UnlockRect, so the callback must finish with them before
    // returning. Rows are Pitch bytes apart, which can be more than the width needs.
    if (source && SUCCEEDED(source->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        c->pixelProc(c->destBits, c->destFormat, c->destCx, c->destCy, locked.pBits, format, width, height,
                     (u32)locked.Pitch);
        source->UnlockRect();
    } else {
        // With nothing to lock the callback still runs, with null pixels and a pitch of 0, so it
        // must accept both.
        c->pixelProc(c->destBits, c->destFormat, c->destCx, c->destCy, nullptr, format, width, height, 0);
    }
    if (acquired) acquired->Release();
    return result;
}

u32 DxSetCursorHandler(DxDeviceContext *context, const DdiCommand *cmd) {
    // Refused before anything is stored, so the earlier cursor settings survive.
    if (!(context->adapterRecord.caps & DX_CAPS_HARDWARE_DEVICE)) return DDI_UNAVAILABLE;
    auto *c = (const DdiCmdSetCursor *)cmd;
    context->cursorHotX = c->hotSpotX;
    context->cursorHotY = c->hotSpotY;
    context->cursorTexture = c->textureId;
    DxCursorRebuild(context);
    return DDI_OK;
}

void DxCursorDestroy(DxDeviceContext *context) {
    if (context->cursor) PwDestroyCursor(context->cursor);
    // Clearing the handle keeps a repeated call from destroying the same cursor twice.
    context->cursor = nullptr;
    if (context->devWindow) PwSetClassCursor(context->devWindow, nullptr);
    PwSetCursor(nullptr);
}

void DxCursorRebuild(DxDeviceContext *context) {
    // The old cursor goes first in every case, so an invalid texture id simply leaves no cursor.
    DxCursorDestroy(context);
    if (context->cursorTexture == DDI_INVALID_ID) return;
    auto blt = GrDdiService<GrDdiSvcTextureBlt>(context->services, GR_DDI_SVC_TEXTURE_BLT);
    const D3DFORMAT display = context->displayMode.Format;
    // The colour depth follows the display mode: 32-bit pixels with 128-byte rows, or RGB565 with
    // 64-byte rows.
    const bool wide = display == D3DFMT_R8G8B8 || display == D3DFMT_A8R8G8B8 || display == D3DFMT_X8R8G8B8;
    // Anything the copies leave unwritten keeps alpha 0 and so ends up transparent.
    memset(s_cursorAlpha, 0, sizeof(s_cursorAlpha));
    memset(s_cursorColor, 0, sizeof(s_cursorColor));
    blt(context->cursorTexture, s_cursorAlpha, GR_FORMAT_A8, CURSOR_SIZE, 0);
    blt(context->cursorTexture, s_cursorColor, wide ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565,
        wide ? CURSOR_SIZE * 4 : CURSOR_SIZE * 2, 0);
    // Pixels below half alpha are transparent: colour 0 and their bit set in the mask.
    u8 mask[CURSOR_MASK_PITCH * CURSOR_SIZE] = {};
    for (u32 i = 0; i < CURSOR_SIZE * CURSOR_SIZE; ++i) {
        // Alpha is reduced to on or off: 127 is transparent, 128 is opaque.
        if (s_cursorAlpha[i] >= 128) continue;
        // Where a mask bit is set, Windows combines the colour with the screen by XOR, so any
        // colour other than 0 would show as inverted pixels.
        if (wide) {
            s_cursorColor[i] = 0;
        } else {
            ((u16 *)s_cursorColor)[i] = 0;
        }
        // The leftmost pixel is the highest bit: i = 35, the fourth pixel of the second row, sets
        // 0x10 in byte 4.
        mask[i / 8] |= (u8)(0x80 >> (i % 8));
    }
    context->cursor = PwCreateColorCursor(CURSOR_SIZE, CURSOR_SIZE, context->cursorHotX, context->cursorHotY,
                                          mask, CURSOR_MASK_PITCH, s_cursorColor, wide ? 32 : 16);
    PwSetCursor(context->cursor);
    if (context->devWindow) PwSetClassCursor(context->devWindow, context->cursor);
}

void DxGammaRampSet(DxDeviceContext *context) {
    u32 metric;
    if (!context->device || !(context->adapterRecord.caps & DX_CAPS_FULLSCREEN_GAMMA) ||
        !DxSvcGetMetric(context, GR_METRIC_GAMMA, &metric))
        return;
    // The metric is fixed point with 65536 as 1.0. An unset 0 becomes 1.0, which also avoids
    // dividing by zero below.
    const double gamma = metric ? metric / 65536.0 : 1.0;
    D3DGAMMARAMP ramp, current;
    for (u32 i = 0; i < 256; ++i) {
        // Ends stay at 0 and 65535 for any gamma. With gamma 2.0, entry 64 is the square root of
        // 64/255 times 65535, rounded down to 32831.
        const u16 value = (u16)floor(pow(i / 255.0, 1.0 / gamma) * 65535.0);
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    }
    context->device->GetGammaRamp(0, &current);
    // On a match the last entry goes from 65535 to 65534, a step too small to see.
    if (memcmp(&ramp, &current, sizeof(ramp)) == 0) {
        // The driver skips a ramp equal to its own; one bit makes it take it again.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

// Safe to repeat. The next capture finds no surface and creates one, so the stored format needs no
// reset.
void DxBackBufferRelease(DxDeviceContext *context) {
    Release(&context->captureSurface);
    context->captureWidth = context->captureHeight = 0;
}
