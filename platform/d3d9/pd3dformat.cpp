/*
 * Describes pixel formats in a static table and uses it to size images and to convert single
 * pixels. Pd3dFormatFind turns a D3DFORMAT into a table row, which the size, color and depth
 * functions then take. Colors pass as 8-bit channels through Narrow on the way into a pixel and
 * through Widen on the way out. Rows without the PACKED flag carry no bit layout for color, so the
 * color functions return false for them.
 */
#include "platform/d3d9/pd3dformat.h"

#include <cstring>

namespace {

// Depth rows reuse the channel fields: r holds the depth bits and a the stencil bits, so D24S8 has
// 24 depth bits at shift 8 and 8 stencil bits at shift 0. In rows with a block of 4, bits is the
// size of a whole 4x4 block, 64 for DXT1.
constexpr u8 C = PD3D_FORMAT_COLOR, D = PD3D_FORMAT_DEPTH, I = PD3D_FORMAT_INDEX, V = PD3D_FORMAT_VERTEX;
constexpr u8 A = PD3D_FORMAT_ALPHA, S = PD3D_FORMAT_DISPLAY, ST = PD3D_FORMAT_STENCIL,
             L = PD3D_FORMAT_LOCKABLE, P = PD3D_FORMAT_PACKED;

// {format, name, bits, block, kind, flags, a, a shift, r, r shift, g, g shift, b, b shift}
const Pd3dFormatInfo s_formats[] = {
    {D3DFMT_R8G8B8, "R8G8B8", 24, 1, C, P, 0, 0, 8, 16, 8, 8, 8, 0},
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 32, 1, C, A | P, 8, 24, 8, 16, 8, 8, 8, 0},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 32, 1, C, S | P, 0, 0, 8, 16, 8, 8, 8, 0},
    {D3DFMT_R5G6B5, "R5G6B5", 16, 1, C, S | P, 0, 0, 5, 11, 6, 5, 5, 0},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 16, 1, C, S | P, 0, 0, 5, 10, 5, 5, 5, 0},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 16, 1, C, A | P, 1, 15, 5, 10, 5, 5, 5, 0},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 16, 1, C, A | P, 4, 12, 4, 8, 4, 4, 4, 0},
    {D3DFMT_R3G3B2, "R3G3B2", 8, 1, C, P, 0, 0, 3, 5, 3, 2, 2, 0},
    {D3DFMT_A8, "A8", 8, 1, C, A | P, 8, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A8R3G3B2, "A8R3G3B2", 16, 1, C, A | P, 8, 8, 3, 5, 3, 2, 2, 0},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 16, 1, C, P, 0, 0, 4, 8, 4, 4, 4, 0},
    {D3DFMT_A2B10G10R10, "A2B10G10R10", 32, 1, C, A | P, 2, 30, 10, 0, 10, 10, 10, 20},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 32, 1, C, A | P, 8, 24, 8, 0, 8, 8, 8, 16},
    {D3DFMT_X8B8G8R8, "X8B8G8R8", 32, 1, C, P, 0, 0, 8, 0, 8, 8, 8, 16},
    {D3DFMT_G16R16, "G16R16", 32, 1, C, P, 0, 0, 16, 0, 16, 16, 0, 0},
    {D3DFMT_A2R10G10B10, "A2R10G10B10", 32, 1, C, A | S | P, 2, 30, 10, 20, 10, 10, 10, 0},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", 64, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A8P8, "A8P8", 16, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_P8, "P8", 8, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_L8, "L8", 8, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A8L8, "A8L8", 16, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A4L4, "A4L4", 8, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_V8U8, "V8U8", 16, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_L6V5U5, "L6V5U5", 16, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_X8L8V8U8, "X8L8V8U8", 32, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8", 32, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_V16U16, "V16U16", 32, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A2W10V10U10, "A2W10V10U10", 32, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT1, "DXT1", 64, 4, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT2, "DXT2", 128, 4, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT3, "DXT3", 128, 4, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT4, "DXT4", 128, 4, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT5, "DXT5", 128, 4, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE", 16, 1, D, L | P, 0, 0, 16, 0, 0, 0, 0, 0},
    {D3DFMT_D32, "D32", 32, 1, D, P, 0, 0, 32, 0, 0, 0, 0, 0},
    {D3DFMT_D15S1, "D15S1", 16, 1, D, ST | P, 1, 0, 15, 1, 0, 0, 0, 0},
    {D3DFMT_D24S8, "D24S8", 32, 1, D, ST | P, 8, 0, 24, 8, 0, 0, 0, 0},
    {D3DFMT_D24X8, "D24X8", 32, 1, D, P, 0, 0, 24, 8, 0, 0, 0, 0},
    {D3DFMT_D24X4S4, "D24X4S4", 32, 1, D, ST | P, 4, 0, 24, 8, 0, 0, 0, 0},
    {D3DFMT_D16, "D16", 16, 1, D, P, 0, 0, 16, 0, 0, 0, 0, 0},
    {D3DFMT_D32F_LOCKABLE, "D32F_LOCKABLE", 32, 1, D, L, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_D24FS8, "D24FS8", 32, 1, D, ST, 8, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_L16, "L16", 16, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_VERTEXDATA, "VERTEXDATA", 8, 1, V, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_INDEX16, "INDEX16", 16, 1, I, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_INDEX32, "INDEX32", 32, 1, I, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_Q16W16V16U16, "Q16W16V16U16", 64, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_R16F, "R16F", 16, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_G16R16F, "G16R16F", 32, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 64, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_R32F, "R32F", 32, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_G32R32F, "G32R32F", 64, 1, C, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 128, 1, C, A, 0, 0, 0, 0, 0, 0, 0, 0},
};

// bytes must be at most 4, which the PACKED and depth rows keep. On a little-endian machine the
// bytes fill value from its low end, so a 3-byte pixel leaves the top byte 0.
u32 ReadPixel(const u8 *pixel, u32 bytes) {
    u32 value = 0;
    memcpy(&value, pixel, bytes);
    return value;
}

void WritePixel(u8 *pixel, u32 bytes, u32 value) {
    memcpy(pixel, &value, bytes);
}

// Shifting a u32 by 32 is undefined, so the 32 bits of D32 are a separate case.
u32 Mask(u32 bits) {
    return bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
}

// An 8-bit channel to bits bits, rounded to nearest, and back by replicating the high bits.
u32 Narrow(u32 value8, u32 bits) {
    // Adding 127 rounds the division: 128 in 5 bits is (3968 + 127) / 255 = 16. A channel of 0
    // bits comes out as 127 / 255 = 0 and so adds nothing to the pixel.
    return bits == 8 ? value8 : (value8 * Mask(bits) + 127) / 255;
}

u32 Widen(u32 value, u32 bits) {
    // A missing channel would otherwise divide by Mask(0), which is 0.
    if (!bits) return 0;
    if (bits == 8) return value;
    // Half the divisor is added to round to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132.
    return (value * 255 + Mask(bits) / 2) / Mask(bits);
}

} // namespace

const Pd3dFormatInfo *Pd3dFormatFind(D3DFORMAT format) {
    for (const Pd3dFormatInfo &info : s_formats)
        if (info.format == format) return &info;
    return nullptr;
}

const Pd3dFormatInfo *Pd3dFormatTable(u32 *count) {
    *count = arrsize(s_formats);
    return s_formats;
}

u32 Pd3dFormatPitch(const Pd3dFormatInfo *info, u32 width) {
    // Part blocks count as whole ones: DXT1 at width 10 takes 3 blocks of 8 bytes, 24 in all.
    // Other rows get no padding, so R8G8B8 at width 5 has a pitch of 15.
    if (info->block > 1) return (width + 3) / 4 * (info->bits / 8);
    return width * (info->bits / 8);
}

u32 Pd3dFormatRows(const Pd3dFormatInfo *info, u32 height) {
    return info->block > 1 ? (height + 3) / 4 : height;
}

u32 Pd3dFullLevelCount(u32 width, u32 height) {
    // The longer edge sets the chain: 256 by 64 halves from 256 to 1 in 8 steps, giving 9 levels.
    // A size of 0 by 0 still gives 1.
    u32 edge = width > height ? width : height, levels = 1;
    while (edge > 1) {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

bool Pd3dFormatPackColor(const Pd3dFormatInfo *info, D3DCOLOR color, u8 *pixel) {
    if (info->kind != PD3D_FORMAT_COLOR || !(info->flags & PD3D_FORMAT_PACKED)) return false;
    const u32 a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    u32 value = 0;
    // Opaque red, 0xFFFF0000, in R5G6B5 becomes 31 << 11 = 0xF800; its alpha has 0 bits there and
    // vanishes.
    value |= Narrow(a, info->aBits) << info->aShift;
    value |= Narrow(r, info->rBits) << info->rShift;
    value |= Narrow(g, info->gBits) << info->gShift;
    value |= Narrow(b, info->bBits) << info->bShift;
    WritePixel(pixel, info->bits / 8, value);
    return true;
}

bool Pd3dFormatUnpackColor(const Pd3dFormatInfo *info, const u8 *pixel, D3DCOLOR *color) {
    if (info->kind != PD3D_FORMAT_COLOR || !(info->flags & PD3D_FORMAT_PACKED)) return false;
    u32 value = ReadPixel(pixel, info->bits / 8);
    auto channel = [value](u32 bits, u32 shift) { return Widen((value >> shift) & Mask(bits), bits); };
    // A format without alpha reads as opaque, while a missing color channel reads as 0, so A8
    // unpacks to black with its alpha.
    u32 a = info->aBits ? channel(info->aBits, info->aShift) : 0xFF;
    *color = (a << 24) | (channel(info->rBits, info->rShift) << 16) |
             (channel(info->gBits, info->gShift) << 8) | channel(info->bBits, info->bShift);
    return true;
}

bool Pd3dFormatPackDepth(const Pd3dFormatInfo *info, bool writeDepth, f32 z, bool writeStencil, u32 stencil,
                         u8 *pixel) {
    if (info->kind != PD3D_FORMAT_DEPTH) return false;
    const u32 bytes = info->bits / 8;
    // The pixel is read first so that the part not written survives, such as stencil when just
    // depth is set.
    u32 value = ReadPixel(pixel, bytes);
    if (writeDepth) {
        if (info->format == D3DFMT_D32F_LOCKABLE) {
            memcpy(&value, &z, sizeof(value));
        } else if (info->flags & PD3D_FORMAT_PACKED) {
            const u32 mask = Mask(info->rBits);
            // z is expected in 0 to 1. The product is taken in f64 because an f32 cannot hold a
            // 32-bit mask exactly. In D16, 0.5 gives 32767.5 + 0.5 = 32768.
            const u32 depth = (u32)((f64)z * mask + 0.5);
            value = (value & ~(mask << info->rShift)) | ((depth & mask) << info->rShift);
        } else {
            // D24FS8 ends here, before the pixel is written, because its row has no PACKED flag.
            return false;
        }
    }
    // A stencil request on a format without stencil bits is ignored, and the call still returns
    // true.
    if (writeStencil && info->aBits) {
        const u32 mask = Mask(info->aBits);
        value = (value & ~(mask << info->aShift)) | ((stencil & mask) << info->aShift);
    }
    WritePixel(pixel, bytes, value);
    return true;
}
