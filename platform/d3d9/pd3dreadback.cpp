/*
 * Hands colour surfaces, single depth and stencil pixels and the device's presented image to a
 * caller as plain values. The two surface readers flush the draws pending for the surface before
 * they read its memory, while the presented image is copied as the device stored it. On a null
 * object, an unsuitable format, a pixel out of range or an empty image they return false and leave
 * the outputs untouched.
 */
#include "platform/d3d9/pd3draster.h"

#include <cstring>

bool Pd3dTestReadSurface(IDirect3DSurface9 *surface, u32 *width, u32 *height, std::vector<u32> *pixels) {
    CPd3dSurface *s = Pd3dFrom<CPd3dSurface>(surface);
    if (!s || s->m_info->kind != PD3D_FORMAT_COLOR) return false;
    Pd3dFlushDrawsFor(s, false);
    const Pd3dShadow shadow = Pd3dSurfaceShadow(s);
    *width = shadow.width;
    *height = shadow.height;
    pixels->assign(shadow.texels, shadow.texels + (size_t)shadow.width * shadow.height);
    return true;
}

bool Pd3dTestReadDepth(IDirect3DSurface9 *surface, u32 x, u32 y, f32 *depth, u32 *stencil) {
    CPd3dSurface *s = Pd3dFrom<CPd3dSurface>(surface);
    if (!s || s->m_info->kind != PD3D_FORMAT_DEPTH || x >= s->m_desc.Width || y >= s->m_desc.Height)
        return false;
    Pd3dFlushDrawsFor(s, false);
    const Pd3dFormatInfo *info = s->m_info;
    u32 value = 0;
    // Only the format's own bytes are copied; the rest of value stays zero.
    memcpy(&value, s->Pixel(x, y), info->bits / 8);
    if (info->format == D3DFMT_D32F_LOCKABLE) {
        memcpy(depth, &value, 4);
    } else {
        // A shift by 32 is undefined, so full-width depth takes its own mask.
        const u32 mask = info->rBits >= 32 ? 0xFFFFFFFF : (1u << info->rBits) - 1;
        *depth = (f32)((f64)((value >> info->rShift) & mask) / mask);
    }
    *stencil = info->aBits ? (value >> info->aShift) & ((1u << info->aBits) - 1) : 0;
    return true;
}

bool Pd3dTestReadPresented(IDirect3DDevice9 *device, u32 *width, u32 *height, std::vector<u32> *pixels) {
    CPd3dDevice *d = Pd3dFrom<CPd3dDevice>(device);
    if (!d || d->m_presented.empty()) return false;
    *width = d->m_presentedWidth;
    *height = d->m_presentedHeight;
    *pixels = d->m_presented;
    return true;
}
