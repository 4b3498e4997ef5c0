// Formats as the software device stores them: bits per pixel (per 4 x 4 block for the compressed ones),
// what they hold, and the channel layout used to write a colour, a depth or a stencil value into them.
#pragma once

#include "platform/d3d9/d3d9types.h"

enum : u8 {
    PD3D_FORMAT_COLOR,
    PD3D_FORMAT_DEPTH,
    PD3D_FORMAT_INDEX,
    PD3D_FORMAT_VERTEX,
};

// Format flags.
constexpr u8 PD3D_FORMAT_ALPHA = 0x1;    // holds alpha
constexpr u8 PD3D_FORMAT_DISPLAY = 0x2;  // a display mode can have it
constexpr u8 PD3D_FORMAT_STENCIL = 0x4;  // a depth format with stencil bits
constexpr u8 PD3D_FORMAT_LOCKABLE = 0x8; // a depth format the program may lock
constexpr u8 PD3D_FORMAT_PACKED = 0x10;  // colours (or depths) can be written by the channel layout

struct Pd3dFormatInfo {
    D3DFORMAT format;
    const char *name;
    u8 bits;  // per pixel, or per block
    u8 block; // 4 for block-compressed formats, else 1
    u8 kind;
    u8 flags;
    // Channel layout of packed formats: bit count and shift of alpha, red, green and blue; for depth
    // formats red is the depth and alpha the stencil.
    u8 aBits, aShift, rBits, rShift, gBits, gShift, bBits, bShift;
};

// Null for a format the device does not know.
const Pd3dFormatInfo *Pd3dFormatFind(D3DFORMAT format);
const Pd3dFormatInfo *Pd3dFormatTable(u32 *count);
// Bytes of one row of pixels (of blocks) and the number of such rows.
u32 Pd3dFormatPitch(const Pd3dFormatInfo *info, u32 width);
u32 Pd3dFormatRows(const Pd3dFormatInfo *info, u32 height);
// Largest level count of a width x height resource.
u32 Pd3dFullLevelCount(u32 width, u32 height);

// A colour into or out of one pixel of a packed colour format (bits / 8 bytes); false for other formats.
bool Pd3dFormatPackColor(const Pd3dFormatInfo *info, D3DCOLOR color, u8 *pixel);
bool Pd3dFormatUnpackColor(const Pd3dFormatInfo *info, const u8 *pixel, D3DCOLOR *color);
// Depth (0..1) and stencil into one pixel of a packed depth format, each only when asked for; false for
// formats whose depth cannot be written.
bool Pd3dFormatPackDepth(const Pd3dFormatInfo *info, bool writeDepth, f32 z, bool writeStencil, u32 stencil,
                         u8 *pixel);
