// The rasterizer: primitives from a checked draw, clipped in clip space, mapped through the viewport and
// filled with the interface's rules (pixel centres on integers, top-left fill in sub-pixel fixed point),
// then each pixel through the texture stages (or the pixel program), fog, alpha test, stencil and depth,
// blending and the write mask.
#include "platform/d3d9/pd3draster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>
#include <xmmintrin.h>

namespace {

// Sub-pixel precision of vertex positions: 1/256 pixel.
constexpr i32 SUB_BITS = 8;
constexpr f32 SUB_ONE = (f32)(1 << SUB_BITS);
// Screen positions stay within this many pixels of the origin, so that edge products fit 64 bits.
constexpr f32 SCREEN_LIMIT = 32768.0f;

// Interpolated attributes: diffuse, specular, the fog factor, then four per texture set.
constexpr u32 ATTR_COLOR0 = 0, ATTR_COLOR1 = 4, ATTR_FOG = 8, ATTR_TEX = 9;
constexpr u32 MAX_ATTRS = ATTR_TEX + 4 * PD3D_TEXCOORDS;
constexpr u32 MAX_PLANES = 6 + PD3D_CLIP_PLANES;
constexpr u32 MAX_CLIPPED = 3 + MAX_PLANES;

struct ClipVertex {
    f32 pos[4];
    f32 attr[MAX_ATTRS];
};

struct ScreenVertex {
    f32 x, y, z, invw;
    f32 attr[MAX_ATTRS]; // multiplied by invw, for perspective-correct interpolation
};

struct DrawState;
struct Planes;
// One level of a texture as the specialised road reads it (see DrawState's texels).
struct FastLevel {
    const u32 *texels;
    const f32 *texelFloats;
    u32 width, height;
    i32 maskU, maskV;
};
constexpr u32 FAST_MIP_LEVELS = 16;
// The covered pixels x0..x1 of row y of a triangle.
struct FastRun {
    i32 y, x0, x1;
};
// The specialised road's routine: runs of one triangle, set up once for all of them.
using FastSpanFn = void (*)(DrawState &d, const Planes &p, const FastRun *runs, u32 runCount);

struct DrawState {
    const Pd3dPixelState *state; // the draw's copy of the pixel stage's state
    const u32 *rs;               // its render states
    CPd3dSurface *target;
    CPd3dSurface *depth; // null when neither depth nor stencil is used
    RECT clip;           // pixels that may be written
    u32 attrCount;
    bool transformed;
    bool flat;
    f32 flatColor[8]; // the provoking vertex's colours under flat shading
    u32 planeCount;
    f32 planes[MAX_PLANES][4];
    D3DVIEWPORT9 viewport;
    // Rows are dealt to the bands in blocks of BAND_ROWS; this state draws band `band` of `bands`.
    u32 bands, band;
    // The specialised road of the commonest screen-space state (see SetUpFast), a span routine chosen once
    // per draw; null: the general road.
    FastSpanFn span;
    FastSpanFn spanPerspective; // the same for triangles whose reciprocal w differs between the vertices
    bool fastX8;                // the target has no alpha
    bool alphaTest;             // the alpha test is on (its function and reference in rs)
    bool specular;              // the specular colour is added after the stage
    bool tableFog;              // fog by the pixel's depth (the mode in rs), not the vertices' factor
    // The depth test of the specialised road (integer depth, no stencil): the surface's pixel bytes, the
    // depth bits' mask and shift, the compare, whether passing pixels write, the bias added to every depth.
    bool fastDepth;
    u32 depthBytes, depthMask, depthShift, depthFunc;
    bool depthWrite;
    f32 depthBias;
    f32 fogColor[4]; // blue, green, red, alpha: the lanes of the specialised road
    // Blending by the draw's factors (FAST_FACTORS): the source and destination factors, the operation and
    // the blend factor state's colour as lanes.
    u32 blendSrc, blendDest, blendOp;
    f32 blendConstant[4];
    const u32 *texels;      // null: no texture (white)
    const f32 *texelFloats; // the same as lanes (see FastLanes), or null: converted at each read
    u32 texWidth, texHeight;
    // Addressing per axis: a mask for wrapping on a power-of-two size, else the address mode (D3DTADDRESS_*,
    // never the border) by size.
    i32 maskU, maskV;
    u32 addressU, addressV;
    // Mipmapped textures: the levels from the first the sampler may read to the last, the filters of
    // magnification, minification and between levels, and the sampler's level-of-detail bias.
    FastLevel mips[FAST_MIP_LEVELS];
    u32 mipFirst, mipLast, mipFilter;
    bool magLinear, minLinear;
    f32 mipBias;
    // Lanes of the colour the texture is multiplied by that the stage takes from elsewhere than the diffuse
    // colour (see SetUpFast): their mask and values, whether any is, whether every lane read is.
    u32 colorFixedMask[4];
    f32 colorFixedValue[4];
    bool colorFixed, colorAllFixed;
    // Draws with a translated pixel program (see ProgramSpan): the program set up for the draw, and how its
    // pixels are written (ProgramWrite).
    const Pd3dPsDraw *program;
    u32 programWrite;
};

bool s_specialised = true;

constexpr u32 BAND_SHIFT = 4; // blocks of 16 rows
// Rows of the target drawn by all waiting draws before the next rows: about a quarter of a megabyte of
// 32-bit pixels of a wide target, what the caches keep between one draw and the next.
constexpr i32 SLAB_ROWS = 64;

bool InBand(const DrawState &d, i32 y) {
    return d.bands <= 1 || ((u32)y >> BAND_SHIFT) % d.bands == d.band;
}

// Whether rows y0..y1 (inside the target) hold a row of the band: triangles of other bands cost no set-up.
bool AnyRowInBand(const DrawState &d, i32 y0, i32 y1) {
    if (d.bands <= 1) return true;
    const u32 first = (u32)y0 >> BAND_SHIFT, last = (u32)y1 >> BAND_SHIFT;
    if (last - first + 1 >= d.bands) return true;
    for (u32 block = first; block <= last; ++block)
        if (block % d.bands == d.band) return true;
    return false;
}

u32 Mask(u32 bits) {
    return bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
}

// A word's channels as floats, each byte / 255 as Pd3dColorToFloats divides (a multiplication by 1/255
// rounds differently), through a table of the 256 quotients: cheaper than the divider at every pixel.
struct FastByteFloats {
    f32 value[256] = {};
    constexpr FastByteFloats() {
        for (u32 i = 0; i < 256; ++i) value[i] = (f32)i / 255.0f;
    }
};
constexpr FastByteFloats s_byteFloats;

// Pd3dColorToFloats through the table.
inline void ColorFloats(D3DCOLOR color, f32 out[4]) {
    const f32 *table = s_byteFloats.value;
    out[0] = table[(color >> 16) & 0xFF];
    out[1] = table[(color >> 8) & 0xFF];
    out[2] = table[color & 0xFF];
    out[3] = table[color >> 24];
}

// A compare function on depths (floats) or stencil and alpha values (integers).
template <typename T> bool CompareWith(u32 func, T a, T b) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true;
    }
}

bool Compare(u32 func, f32 a, f32 b) {
    return CompareWith(func, a, b);
}

bool CompareU(u32 func, u32 a, u32 b) {
    return CompareWith(func, a, b);
}

u32 StencilOp(u32 op, u32 value, u32 ref, u32 max) {
    switch (op) {
    case D3DSTENCILOP_ZERO: return 0;
    case D3DSTENCILOP_REPLACE: return ref & max;
    case D3DSTENCILOP_INCRSAT: return value < max ? value + 1 : max;
    case D3DSTENCILOP_DECRSAT: return value ? value - 1 : 0;
    case D3DSTENCILOP_INVERT: return ~value & max;
    case D3DSTENCILOP_INCR: return (value + 1) & max;
    case D3DSTENCILOP_DECR: return (value - 1) & max;
    default: return value;
    }
}

// Stencil and depth of one pixel (its depth after bias); false when the pixel is rejected.
bool DepthStencilAt(DrawState &d, i32 x, i32 y, f32 z, bool frontFace) {
    CPd3dSurface *depth = d.depth;
    if (!depth) return true;
    const u32 *rs = d.rs;
    const Pd3dFormatInfo *info = depth->m_info;
    u8 *pixel = depth->Pixel((u32)x, (u32)y);
    const u32 bytes = info->bits / 8;
    u32 value = 0;
    memcpy(&value, pixel, bytes);
    const u32 original = value;
    const bool stencilOn = rs[D3DRS_STENCILENABLE] && info->aBits;
    const bool depthOn = rs[D3DRS_ZENABLE] != D3DZB_FALSE;

    bool depthPass = true;
    u32 newDepth = 0;
    const bool floatDepth = info->format == D3DFMT_D32F_LOCKABLE;
    if (depthOn) {
        if (floatDepth) {
            f32 stored;
            memcpy(&stored, &value, 4);
            depthPass = Compare(rs[D3DRS_ZFUNC], z, stored);
            memcpy(&newDepth, &z, 4);
        } else {
            const u32 mask = Mask(info->rBits);
            newDepth = (u32)((f64)z * mask + 0.5);
            depthPass = CompareU(rs[D3DRS_ZFUNC], newDepth, (value >> info->rShift) & mask);
        }
    }
    if (stencilOn) {
        const u32 max = Mask(info->aBits);
        const u32 stored = (value >> info->aShift) & max;
        const bool ccw = !frontFace && rs[D3DRS_TWOSIDEDSTENCILMODE];
        const u32 func = rs[ccw ? D3DRS_CCW_STENCILFUNC : D3DRS_STENCILFUNC];
        const u32 ref = rs[D3DRS_STENCILREF] & max, readMask = rs[D3DRS_STENCILMASK];
        const bool stencilPass = CompareU(func, ref & readMask, stored & readMask);
        u32 op;
        if (!stencilPass)
            op = rs[ccw ? D3DRS_CCW_STENCILFAIL : D3DRS_STENCILFAIL];
        else if (!depthPass)
            op = rs[ccw ? D3DRS_CCW_STENCILZFAIL : D3DRS_STENCILZFAIL];
        else
            op = rs[ccw ? D3DRS_CCW_STENCILPASS : D3DRS_STENCILPASS];
        const u32 result = StencilOp(op, stored, ref, max);
        const u32 writeMask = rs[D3DRS_STENCILWRITEMASK] & max;
        const u32 written = (stored & ~writeMask) | (result & writeMask);
        value = (value & ~(max << info->aShift)) | (written << info->aShift);
        if (!stencilPass) depthPass = false;
    }
    if (depthPass && depthOn && rs[D3DRS_ZWRITEENABLE]) {
        if (floatDepth) {
            value = newDepth;
        } else {
            const u32 mask = Mask(info->rBits);
            value = (value & ~(mask << info->rShift)) | ((newDepth & mask) << info->rShift);
        }
    }
    if (value != original) memcpy(pixel, &value, bytes);
    return depthPass;
}

bool DepthStencil(DrawState &d, const Pd3dPixelIn &in) {
    return DepthStencilAt(d, in.x, in.y, in.z, in.frontFace);
}

void BlendFactor(u32 factor, const f32 s[4], const f32 dst[4], const f32 constant[4], bool forDest,
                 f32 out[4]) {
    for (u32 c = 0; c < 4; ++c) {
        f32 v;
        switch (factor) {
        case D3DBLEND_ZERO: v = 0.0f; break;
        case D3DBLEND_SRCCOLOR: v = s[c]; break;
        case D3DBLEND_INVSRCCOLOR: v = 1.0f - s[c]; break;
        case D3DBLEND_SRCALPHA: v = s[3]; break;
        case D3DBLEND_INVSRCALPHA: v = 1.0f - s[3]; break;
        case D3DBLEND_DESTALPHA: v = dst[3]; break;
        case D3DBLEND_INVDESTALPHA: v = 1.0f - dst[3]; break;
        case D3DBLEND_DESTCOLOR: v = dst[c]; break;
        case D3DBLEND_INVDESTCOLOR: v = 1.0f - dst[c]; break;
        case D3DBLEND_SRCALPHASAT: v = c < 3 ? (s[3] < 1.0f - dst[3] ? s[3] : 1.0f - dst[3]) : 1.0f; break;
        // The "both" factors set the source factor and the opposite destination factor at once.
        case D3DBLEND_BOTHSRCALPHA: v = forDest ? 1.0f - s[3] : s[3]; break;
        case D3DBLEND_BOTHINVSRCALPHA: v = forDest ? s[3] : 1.0f - s[3]; break;
        case D3DBLEND_BLENDFACTOR: v = constant[c]; break;
        case D3DBLEND_INVBLENDFACTOR: v = 1.0f - constant[c]; break;
        default: v = 1.0f; break;
        }
        out[c] = v;
    }
}

f32 BlendOp(u32 op, f32 s, f32 fs, f32 dst, f32 fd) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return s * fs - dst * fd;
    case D3DBLENDOP_REVSUBTRACT: return dst * fd - s * fs;
    case D3DBLENDOP_MIN: return s < dst ? s : dst;
    case D3DBLENDOP_MAX: return s > dst ? s : dst;
    default: return s * fs + dst * fd;
    }
}

// A 4 x 4 ordered-dither threshold in 0..1.
f32 Dither(i32 x, i32 y) {
    static const u8 bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return ((f32)bayer[y & 3][x & 3] + 0.5f) / 16.0f;
}

void WriteColor(DrawState &d, const Pd3dPixelIn &in, f32 color[4]) {
    const u32 *rs = d.rs;
    CPd3dSurface *target = d.target;
    const Pd3dFormatInfo *info = target->m_info;
    u8 *pixel = target->Pixel((u32)in.x, (u32)in.y);
    const u32 writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    if (!writeMask) return;
    // The 8-bit formats are read and written as words; the others through their channel layout.
    const bool word = info->format == D3DFMT_X8R8G8B8 || info->format == D3DFMT_A8R8G8B8;
    D3DCOLOR old = 0;
    if (rs[D3DRS_ALPHABLENDENABLE] || writeMask != 0xF) {
        if (word) {
            memcpy(&old, pixel, 4);
            if (info->format == D3DFMT_X8R8G8B8) old |= 0xFF000000;
        } else {
            Pd3dFormatUnpackColor(info, pixel, &old);
        }
    }
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        f32 dst[4], constant[4], fs[4], fd[4];
        ColorFloats(old, dst);
        ColorFloats(rs[D3DRS_BLENDFACTOR], constant);
        u32 src = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
        if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA) dest = src;
        BlendFactor(src, color, dst, constant, false, fs);
        BlendFactor(dest, color, dst, constant, true, fd);
        f32 out[4];
        for (u32 c = 0; c < 3; ++c) out[c] = BlendOp(rs[D3DRS_BLENDOP], color[c], fs[c], dst[c], fd[c]);
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
            u32 srcA = rs[D3DRS_SRCBLENDALPHA], destA = rs[D3DRS_DESTBLENDALPHA];
            if (srcA == D3DBLEND_BOTHSRCALPHA || srcA == D3DBLEND_BOTHINVSRCALPHA) destA = srcA;
            BlendFactor(srcA, color, dst, constant, false, fs);
            BlendFactor(destA, color, dst, constant, true, fd);
            out[3] = BlendOp(rs[D3DRS_BLENDOPALPHA], color[3], fs[3], dst[3], fd[3]);
        } else {
            out[3] = BlendOp(rs[D3DRS_BLENDOP], color[3], fs[3], dst[3], fd[3]);
        }
        for (u32 c = 0; c < 4; ++c) color[c] = Pd3dSaturate(out[c]);
    }
    u32 value;
    const u32 bytes = info->bits / 8;
    if (rs[D3DRS_DITHERENABLE] && info->rBits < 8) {
        // Channels narrower than 8 bits take an ordered dither instead of rounding.
        const f32 threshold = Dither(in.x, in.y);
        auto channel = [&](f32 v, u32 bits, u32 shift) {
            if (!bits) return 0u;
            const f32 scaled = Pd3dSaturate(v) * (f32)Mask(bits) + threshold;
            u32 q = (u32)scaled;
            if (q > Mask(bits)) q = Mask(bits);
            return q << shift;
        };
        value = channel(color[3], info->aBits, info->aShift) | channel(color[0], info->rBits, info->rShift) |
                channel(color[1], info->gBits, info->gShift) | channel(color[2], info->bBits, info->bShift);
    } else if (word) {
        value = Pd3dFloatsToColor(color);
        if (info->format == D3DFMT_X8R8G8B8) value &= 0x00FFFFFF;
    } else {
        u8 packed[4] = {};
        Pd3dFormatPackColor(info, Pd3dFloatsToColor(color), packed);
        value = 0;
        memcpy(&value, packed, bytes);
    }
    if (writeMask != 0xF) {
        u8 oldPacked[4] = {};
        u32 oldValue = 0;
        memcpy(&oldValue, pixel, bytes);
        (void)oldPacked;
        u32 keep = 0;
        if (!(writeMask & D3DCOLORWRITEENABLE_RED)) keep |= Mask(info->rBits) << info->rShift;
        if (!(writeMask & D3DCOLORWRITEENABLE_GREEN)) keep |= Mask(info->gBits) << info->gShift;
        if (!(writeMask & D3DCOLORWRITEENABLE_BLUE)) keep |= Mask(info->bBits) << info->bShift;
        if (!(writeMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= Mask(info->aBits) << info->aShift;
        value = (value & ~keep) | (oldValue & keep);
    }
    memcpy(pixel, &value, bytes);
}

// A shaded pixel's fog, alpha test, stencil and depth (unless tested already) and write.
void FinishPixel(DrawState &d, const Pd3dPixelIn &in, f32 color[4], bool depthTest) {
    const u32 *rs = d.rs;
    if (rs[D3DRS_FOGENABLE]) {
        const f32 f = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? Pd3dFogFactor(rs[D3DRS_FOGTABLEMODE], in.z, rs)
                                                            : Pd3dSaturate(in.fog);
        f32 fog[4];
        ColorFloats(rs[D3DRS_FOGCOLOR], fog);
        for (u32 c = 0; c < 3; ++c) color[c] = color[c] * f + fog[c] * (1.0f - f);
    }
    if (rs[D3DRS_ALPHATESTENABLE] &&
        !CompareU(rs[D3DRS_ALPHAFUNC], Pd3dChannel8(color[3]), rs[D3DRS_ALPHAREF] & 0xFF))
        return;
    if (depthTest && !DepthStencil(d, in)) return;
    WriteColor(d, in, color);
}

void ShadePixel(DrawState &d, Pd3dPixelIn &in) {
    f32 color[4];
    if (d.state->m_pixelShader) {
        if (!Pd3dRunPixelShader(d.state, in, color)) return;
    } else {
        Pd3dRunStages(d.state, in, color);
    }
    FinishPixel(d, in, color, true);
}

// Screen position of a clip-space vertex, attributes made ready for perspective-correct interpolation.
void ToScreen(const DrawState &d, const ClipVertex &v, ScreenVertex *out) {
    const D3DVIEWPORT9 &vp = d.viewport;
    const f32 invw = 1.0f / v.pos[3];
    out->x = (f32)vp.X + (1.0f + v.pos[0] * invw) * (f32)vp.Width * 0.5f;
    out->y = (f32)vp.Y + (1.0f - v.pos[1] * invw) * (f32)vp.Height * 0.5f;
    out->z = vp.MinZ + v.pos[2] * invw * (vp.MaxZ - vp.MinZ);
    out->invw = invw;
    for (u32 k = 0; k < d.attrCount; ++k) out->attr[k] = v.attr[k] * invw;
}

void PreTransformed(const DrawState &d, const ClipVertex &v, ScreenVertex *out) {
    out->x = v.pos[0];
    out->y = v.pos[1];
    out->z = v.pos[2];
    // A reciprocal w of 0 (or less) would make every attribute infinite: such vertices count as w = 1.
    out->invw = v.pos[3] > 0.0f && std::isfinite(v.pos[3]) ? v.pos[3] : 1.0f;
    for (u32 k = 0; k < d.attrCount; ++k) out->attr[k] = v.attr[k] * out->invw;
}

bool OnScreen(const ScreenVertex &v) {
    return v.x > -SCREEN_LIMIT && v.x < SCREEN_LIMIT && v.y > -SCREEN_LIMIT && v.y < SCREEN_LIMIT &&
           std::isfinite(v.z);
}

i32 FloorDiv(i64 value, i32 shift) {
    return (i32)(value >> shift); // arithmetic shift floors
}

// floor(value / divisor) for a positive divisor.
i64 FloorDivBy(i64 value, i64 divisor) {
    const i64 q = value / divisor;
    return q * divisor > value ? q - 1 : q;
}

// Values of the pixel at (x, y) from the three screen vertices: plane equations over the snapped positions.
struct Planes {
    f32 x0, y0;
    bool front;  // the triangle faces the viewer (two-sided stencil)
    bool affine; // reciprocal w the same at every vertex
    f32 w;       // then its inverse
    f32 invw[3]; // value at (x0, y0), d/dx, d/dy
    f32 z[3];
    f32 attr[MAX_ATTRS][3];
};

void PlaneOf(f32 f0, f32 f1, f32 f2, f32 dx1, f32 dy1, f32 dx2, f32 dy2, f32 invDet, f32 out[3]) {
    out[0] = f0;
    out[1] = ((f1 - f0) * dy2 - (f2 - f0) * dy1) * invDet;
    out[2] = ((f2 - f0) * dx1 - (f1 - f0) * dx2) * invDet;
}

void Interpolate(const DrawState &d, const Planes &p, i32 x, i32 y, Pd3dPixelIn *in) {
    const f32 fx = (f32)x - p.x0, fy = (f32)y - p.y0;
    // Flat reciprocal w (screen-space drawing): one division per triangle, not per pixel.
    const f32 invw = p.affine ? p.invw[0] : p.invw[0] + p.invw[1] * fx + p.invw[2] * fy;
    const f32 w = p.affine ? p.w : invw != 0.0f ? 1.0f / invw : 0.0f;
    f32 values[MAX_ATTRS];
    for (u32 k = 0; k < d.attrCount; ++k) {
        values[k] = (p.attr[k][0] + p.attr[k][1] * fx + p.attr[k][2] * fy) * w;
    }
    if (d.flat) {
        memcpy(in->color, d.flatColor, sizeof(d.flatColor));
    } else {
        memcpy(in->color[0], values + ATTR_COLOR0, 4 * sizeof(f32));
        memcpy(in->color[1], values + ATTR_COLOR1, 4 * sizeof(f32));
    }
    in->fog = values[ATTR_FOG];
    const u32 sets = (d.attrCount - ATTR_TEX) / 4;
    for (u32 t = 0; t < sets; ++t) {
        for (u32 c = 0; c < 4; ++c) {
            const u32 k = ATTR_TEX + 4 * t + c;
            const f32 v = values[k];
            in->tex[t][c] = v;
            // d(P / Q) = (dP - v dQ) / Q with P the attribute over w and Q = 1 / w.
            in->texDx[t][c] = (p.attr[k][1] - v * p.invw[1]) * w;
            in->texDy[t][c] = (p.attr[k][2] - v * p.invw[2]) * w;
        }
    }
    const f32 z = p.z[0] + p.z[1] * fx + p.z[2] * fy;
    const f32 bias = Pd3dStateFloat(d.rs[D3DRS_DEPTHBIAS]) +
                     Pd3dStateFloat(d.rs[D3DRS_SLOPESCALEDEPTHBIAS]) *
                         (fabsf(p.z[1]) > fabsf(p.z[2]) ? fabsf(p.z[1]) : fabsf(p.z[2]));
    in->z = Pd3dSaturate(z + bias);
}

// The specialised road: the arithmetic of the general one, step for step in the same order (so the same
// pixels, IEEE single precision either way), on the four channels of a pixel at once and without its
// switches. A vector holds one colour in the order of a target word's bytes, blue,
// green, red, alpha, so that words unpack into it and pack from it without shuffles; alpha is lane 3 as in
// the general road's (red, green, blue, alpha).

inline __m128 FastLanes(u32 word) {
    const f32 *table = s_byteFloats.value;
    return _mm_setr_ps(table[word & 0xFF], table[(word >> 8) & 0xFF], table[(word >> 16) & 0xFF],
                       table[word >> 24]);
}

// Pd3dSaturate on every lane: max(0, v) then min(1, v) keep a NaN as the comparisons there do.
inline __m128 FastSaturate(__m128 v) {
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
}

// Pd3dFloatsToColor: each lane saturated, scaled to 255, rounded by adding a half and truncating.
inline u32 FastWord(__m128 v) {
    const __m128 scaled = _mm_add_ps(_mm_mul_ps(FastSaturate(v), _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
    __m128i channels = _mm_cvttps_epi32(scaled);
    channels = _mm_packs_epi32(channels, channels);
    return (u32)_mm_cvtsi128_si32(_mm_packus_epi16(channels, channels));
}

inline f32 FastLane3(__m128 v) {
    return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Lane 3 of `alpha`, lanes 0..2 of `color`.
inline __m128 FastWithAlpha(__m128 color, __m128 alpha) {
    const __m128 lane3 = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    return _mm_or_ps(_mm_andnot_ps(lane3, color), _mm_and_ps(lane3, alpha));
}

// Plane coefficient `c` of the colour attributes starting at `first`, in lane order.
inline __m128 FastPlane(const Planes &p, u32 first, u32 c) {
    return _mm_setr_ps(p.attr[first + 2][c], p.attr[first + 1][c], p.attr[first][c], p.attr[first + 3][c]);
}

// The general sampler's Address for every mode but the border.
inline i32 FastAddress(i32 i, i32 size, i32 mask, u32 mode) {
    if (mask >= 0) return i & mask; // wrapping on a power of two, negative indices included
    if (mode == D3DTADDRESS_CLAMP) return i < 0 ? 0 : i >= size ? size - 1 : i;
    if (mode == D3DTADDRESS_MIRROR) {
        const i32 period = 2 * size;
        i32 m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
    }
    if (mode == D3DTADDRESS_MIRRORONCE) {
        if (i < 0) i = -1 - i;
        return i >= size ? size - 1 : i;
    }
    const i32 m = i % size;
    return m < 0 ? m + size : m;
}

inline __m128 FastTexel(const DrawState &d, i32 x, i32 y) {
    x = FastAddress(x, (i32)d.texWidth, d.maskU, d.addressU);
    y = FastAddress(y, (i32)d.texHeight, d.maskV, d.addressV);
    const size_t at = (size_t)y * d.texWidth + x;
    return d.texelFloats ? _mm_loadu_ps(d.texelFloats + 4 * at) : FastLanes(d.texels[at]);
}

// Textures up to this many texels keep their texels as lanes too (16 bytes a texel).
constexpr u32 FAST_FLOAT_TEXELS = 512 * 512;

const f32 *FastFloatShadow(CPd3dSurface *surface, const Pd3dShadow &shadow) {
    const size_t count = (size_t)shadow.width * shadow.height;
    if (count > FAST_FLOAT_TEXELS) return nullptr;
    if (surface->m_floatStamp != surface->m_stamp || surface->m_floatShadow.size() != 4 * count) {
        surface->m_floatShadow.resize(4 * count);
        f32 *out = surface->m_floatShadow.data();
        for (size_t i = 0; i < count; ++i) _mm_storeu_ps(out + 4 * i, FastLanes(shadow.texels[i]));
        surface->m_floatStamp = surface->m_stamp;
    }
    return surface->m_floatShadow.data();
}

// Point-sampled textures up to this many texels are read as lanes, larger ones as words.
constexpr u32 FAST_POINT_LANE_TEXELS = 64 * 64;

enum FastTexture : u32 { FAST_WHITE, FAST_POINT, FAST_LINEAR, FAST_MIP };

inline __m128 FastLevelTexel(const DrawState &d, const FastLevel &level, i32 x, i32 y) {
    x = FastAddress(x, (i32)level.width, level.maskU, d.addressU);
    y = FastAddress(y, (i32)level.height, level.maskV, d.addressV);
    const size_t at = (size_t)y * level.width + x;
    return level.texelFloats ? _mm_loadu_ps(level.texelFloats + 4 * at) : FastLanes(level.texels[at]);
}

// The general sampler's reading of one level, point or bilinear.
inline __m128 FastSampleLevel(const DrawState &d, u32 index, bool linear, f32 u, f32 v) {
    const FastLevel &level = d.mips[index];
    const f32 tx = Pd3dTexelBounded(u * (f32)level.width), ty = Pd3dTexelBounded(v * (f32)level.height);
    f32 floored;
    if (!linear) return FastLevelTexel(d, level, Pd3dTexelFloor(tx, &floored), Pd3dTexelFloor(ty, &floored));
    const f32 gx = tx - 0.5f, gy = ty - 0.5f;
    f32 fx0, fy0;
    const i32 ix = Pd3dTexelFloor(gx, &fx0), iy = Pd3dTexelFloor(gy, &fy0);
    const __m128 wx = _mm_set1_ps(gx - fx0), wy = _mm_set1_ps(gy - fy0);
    const __m128 t00 = FastLevelTexel(d, level, ix, iy), t10 = FastLevelTexel(d, level, ix + 1, iy);
    const __m128 t01 = FastLevelTexel(d, level, ix, iy + 1), t11 = FastLevelTexel(d, level, ix + 1, iy + 1);
    const __m128 top = _mm_add_ps(t00, _mm_mul_ps(_mm_sub_ps(t10, t00), wx));
    const __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(_mm_sub_ps(t11, t01), wx));
    return _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), wy));
}

// The levels a pixel reads: one level and its filter, or two neighbouring levels (both bilinear or both
// point sampled) mixed by a fraction.
struct FastMipChoice {
    u32 level;
    bool linear;
    bool mixed; // level and level + 1, by `fraction`
    f32 fraction;
};

// hypotf's value, without its call: float squares are exact in double, and the one rounding of the sum and of
// the root gives the correctly rounded length for every finite pair. Infinite and NaN pairs keep hypotf's
// rules.
inline f32 FastLength(f32 a, f32 b) {
    const f32 length = (f32)sqrt((f64)a * a + (f64)b * b);
    return std::isfinite(length) ? length : hypotf(a, b);
}

// The general sampler's choice of levels from the screen derivatives of u and v, step for step.
FastMipChoice FastChooseMip(const DrawState &d, f32 dudx, f32 dvdx, f32 dudy, f32 dvdy) {
    const FastLevel &top = d.mips[d.mipFirst];
    const f32 w = (f32)top.width, h = (f32)top.height;
    const f32 ex = FastLength(dudx * w, dvdx * h), ey = FastLength(dudy * w, dvdy * h);
    const f32 rho = ex > ey ? ex : ey;
    // Without a bias, a texel no smaller than a pixel magnifies (log2 of at most 1 is at most 0).
    if (d.mipBias == 0.0f && rho <= 1.0f) return {d.mipFirst, d.magLinear, false, 0.0f};
    f32 lod = (rho > 0.0f ? log2f(rho) : -100.0f) + d.mipBias + 0.0f;
    if (!(lod == lod)) lod = 0.0f;
    if (lod <= 0.0f) return {d.mipFirst, d.magLinear, false, 0.0f};
    switch (d.mipFilter) {
    case D3DTEXF_NONE: return {d.mipFirst, d.minLinear, false, 0.0f};
    case D3DTEXF_POINT: {
        const f32 level = (f32)d.mipFirst + floorf(lod + 0.5f);
        return {level > (f32)d.mipLast ? d.mipLast : (u32)level, d.minLinear, false, 0.0f};
    }
    default: {
        const f32 level = (f32)d.mipFirst + lod;
        if (level >= (f32)d.mipLast) return {d.mipLast, d.minLinear, false, 0.0f};
        const u32 low = (u32)level;
        return {low, d.minLinear, true, level - (f32)low};
    }
    }
}

__m128 FastSampleMip(const DrawState &d, f32 u, f32 v, f32 dudx, f32 dvdx, f32 dudy, f32 dvdy) {
    const FastMipChoice choice = FastChooseMip(d, dudx, dvdx, dudy, dvdy);
    if (!choice.mixed) return FastSampleLevel(d, choice.level, choice.linear, u, v);
    const __m128 a = FastSampleLevel(d, choice.level, choice.linear, u, v);
    const __m128 b = FastSampleLevel(d, choice.level + 1, choice.linear, u, v);
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(choice.fraction)));
}
enum FastAlpha : u32 { FAST_MODULATE, FAST_TEXTURE_ALPHA, FAST_DIFFUSE_ALPHA };

enum FastBlendKind : u32 {
    FAST_OPAQUE,  // no blending
    FAST_ALPHA,   // source alpha and its inverse, added: the commonest
    FAST_FACTORS, // the draw's factors and operation (see SetUpFast)
};

// One blend factor of BlendFactor on the four lanes: the blended colour `s`, the target's `dst`, the blend
// factor state's colour `constant`.
inline __m128 FastFactor(u32 factor, __m128 s, __m128 dst, __m128 constant) {
    const __m128 one = _mm_set1_ps(1.0f);
    switch (factor) {
    case D3DBLEND_ZERO: return _mm_setzero_ps();
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return _mm_sub_ps(one, s);
    case D3DBLEND_SRCALPHA: return _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3));
    case D3DBLEND_INVSRCALPHA: return _mm_sub_ps(one, _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 3)));
    case D3DBLEND_DESTALPHA: return _mm_shuffle_ps(dst, dst, _MM_SHUFFLE(3, 3, 3, 3));
    case D3DBLEND_INVDESTALPHA: return _mm_sub_ps(one, _mm_shuffle_ps(dst, dst, _MM_SHUFFLE(3, 3, 3, 3)));
    case D3DBLEND_DESTCOLOR: return dst;
    case D3DBLEND_INVDESTCOLOR: return _mm_sub_ps(one, dst);
    case D3DBLEND_BLENDFACTOR: return constant;
    case D3DBLEND_INVBLENDFACTOR: return _mm_sub_ps(one, constant);
    default: return one;
    }
}

// The colour `out` blended over the target's word as WriteColor blends it, saturated.
template <u32 BLEND> inline __m128 FastBlend(const DrawState &d, __m128 out, u32 dstWord) {
    const __m128 dst = FastLanes(dstWord);
    if (BLEND == FAST_ALPHA) {
        const f32 alpha = FastLane3(out);
        const __m128 fs = _mm_set1_ps(alpha), fd = _mm_set1_ps(1.0f - alpha);
        return FastSaturate(_mm_add_ps(_mm_mul_ps(out, fs), _mm_mul_ps(dst, fd)));
    }
    const __m128 constant = _mm_loadu_ps(d.blendConstant);
    const __m128 fs = FastFactor(d.blendSrc, out, dst, constant),
                 fd = FastFactor(d.blendDest, out, dst, constant);
    switch (d.blendOp) {
    case D3DBLENDOP_SUBTRACT: return FastSaturate(_mm_sub_ps(_mm_mul_ps(out, fs), _mm_mul_ps(dst, fd)));
    case D3DBLENDOP_REVSUBTRACT: return FastSaturate(_mm_sub_ps(_mm_mul_ps(dst, fd), _mm_mul_ps(out, fs)));
    case D3DBLENDOP_MIN: return FastSaturate(_mm_min_ps(out, dst));
    case D3DBLENDOP_MAX: return FastSaturate(_mm_max_ps(out, dst));
    default: return FastSaturate(_mm_add_ps(_mm_mul_ps(out, fs), _mm_mul_ps(dst, fd)));
    }
}

// Blending one source colour over many pixels: every channel of the result depends only on the same channel
// of the target's byte, so the results of all 256 bytes, worked out once with the per-pixel arithmetic
// itself, make the whole blend four table reads a pixel.
struct FastBlendTable {
    __m128i key; // the bits of the blended colour the table was made for
    bool valid;
    u32 channel[4][256]; // each result byte at its place in the word

    u32 Blend(u32 dst) const {
        return channel[0][dst & 0xFF] | channel[1][(dst >> 8) & 0xFF] | channel[2][(dst >> 16) & 0xFF] |
               channel[3][dst >> 24];
    }
};

// Runs shorter than this do not pay for making a table (they use one already made).
constexpr i32 FAST_BLEND_TABLE_RUN = 64;

// The table of the saturated colour `out` (source = out * alpha, fd = 1 - alpha), this thread's last one
// when it was made for the same colour, else made now when the run is long enough; null: blend per pixel.
const FastBlendTable *FastBlendTableOf(__m128 out, __m128 source, __m128 fd, i32 run) {
    thread_local FastBlendTable t_table;
    const __m128i key = _mm_castps_si128(out);
    if (t_table.valid && _mm_movemask_epi8(_mm_cmpeq_epi32(key, t_table.key)) == 0xFFFF) return &t_table;
    if (run < FAST_BLEND_TABLE_RUN) return nullptr;
    for (u32 byte = 0; byte < 256; ++byte) {
        const __m128 dst = FastLanes(byte * 0x01010101u);
        const u32 value = FastWord(FastSaturate(_mm_add_ps(source, _mm_mul_ps(dst, fd))));
        for (u32 c = 0; c < 4; ++c) t_table.channel[c][byte] = value & (0xFFu << (8 * c));
    }
    t_table.key = key;
    t_table.valid = true;
    return &t_table;
}

// The texel coordinates of up to FAST_COORD_CHUNK pixels of a row of a flat triangle: the scalar road's
// arithmetic (below) lane by lane, in the same order, so the same values.
constexpr u32 FAST_COORD_CHUNK = 16;
struct FastCoordChunk {
    alignas(16) i32 ix[FAST_COORD_CHUNK];
    alignas(16) i32 iy[FAST_COORD_CHUNK];
    alignas(16) f32 wx[FAST_COORD_CHUNK]; // bilinear weights (LINEAR only)
    alignas(16) f32 wy[FAST_COORD_CHUNK];
};

// floor of four lanes within +-1e9, as Pd3dTexelFloor: the integers and the floored values.
inline __m128i FastFloor4(__m128 value, __m128 *floored) {
    __m128i i = _mm_cvttps_epi32(value);
    __m128 f = _mm_cvtepi32_ps(i);
    const __m128 above = _mm_cmpgt_ps(f, value);
    i = _mm_add_epi32(i, _mm_castps_si128(above)); // -1 where the truncation went up
    f = _mm_sub_ps(f, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    *floored = f;
    return i;
}

// Pd3dTexelBounded on four lanes: NaN and values below -1e9 become -1e9, values above 1e9 become 1e9.
inline __m128 FastBounded4(__m128 value) {
    return _mm_min_ps(_mm_max_ps(value, _mm_set1_ps(-1e9f)), _mm_set1_ps(1e9f));
}

template <bool LINEAR>
void FastCoords(const DrawState &d, const Planes &p, f32 fy, i32 x, i32 x1, FastCoordChunk *out) {
    const f32(*attr)[3] = p.attr;
    const __m128 w = _mm_set1_ps(p.w), x0 = _mm_set1_ps(p.x0);
    const __m128 u0 = _mm_set1_ps(attr[ATTR_TEX][0]), u1 = _mm_set1_ps(attr[ATTR_TEX][1]),
                 u2 = _mm_set1_ps(attr[ATTR_TEX][2] * fy);
    const __m128 v0 = _mm_set1_ps(attr[ATTR_TEX + 1][0]), v1 = _mm_set1_ps(attr[ATTR_TEX + 1][1]),
                 v2 = _mm_set1_ps(attr[ATTR_TEX + 1][2] * fy);
    const __m128 width = _mm_set1_ps((f32)d.texWidth), height = _mm_set1_ps((f32)d.texHeight);
    const __m128 half = _mm_set1_ps(0.5f);
    const i32 count = std::min(x1 - x + 1, (i32)FAST_COORD_CHUNK);
    for (i32 k = 0; k < count; k += 4) {
        const __m128 fx =
            _mm_sub_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x + k), _mm_setr_epi32(0, 1, 2, 3))), x0);
        const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_add_ps(u0, _mm_mul_ps(u1, fx)), u2), w);
        const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_add_ps(v0, _mm_mul_ps(v1, fx)), v2), w);
        __m128 tx = FastBounded4(_mm_mul_ps(u, width)), ty = FastBounded4(_mm_mul_ps(v, height));
        if (LINEAR) {
            tx = _mm_sub_ps(tx, half);
            ty = _mm_sub_ps(ty, half);
        }
        __m128 fx0, fy0;
        _mm_store_si128((__m128i *)(out->ix + k), FastFloor4(tx, &fx0));
        _mm_store_si128((__m128i *)(out->iy + k), FastFloor4(ty, &fy0));
        if (LINEAR) {
            _mm_store_ps(out->wx + k, _mm_sub_ps(tx, fx0));
            _mm_store_ps(out->wy + k, _mm_sub_ps(ty, fy0));
        }
    }
}

// A flat textured run of one colour and one fog factor (or no fog), without alpha test or depth
// (backgrounds, text): the general loop below for that case alone, with the draw's values held in locals so
// that the writes of pixels cannot make the compiler read them again.
template <u32 TEXTURE, u32 BLEND, u32 ALPHA, bool FOG>
void FastSteadyTextured(const DrawState &d, const Planes &p, f32 fy, u32 *row, i32 x0, i32 x1, __m128 color,
                        __m128 fogKeep, __m128 fogPart) {
    constexpr bool LINEAR = TEXTURE == FAST_LINEAR;
    const u32 *const texels = d.texels;
    const f32 *const lanes = d.texelFloats;
    const i32 width = (i32)d.texWidth, height = (i32)d.texHeight, maskU = d.maskU, maskV = d.maskV;
    const u32 addressU = d.addressU, addressV = d.addressV;
    const u32 keep = d.fastX8 ? 0x00FFFFFFu : 0xFFFFFFFFu, opaque = d.fastX8 ? 0xFF000000u : 0u;
    auto texel = [&](i32 x, i32 y) {
        x = FastAddress(x, width, maskU, addressU);
        y = FastAddress(y, height, maskV, addressV);
        const size_t at = (size_t)y * (u32)width + (u32)x;
        return lanes ? _mm_loadu_ps(lanes + 4 * at) : FastLanes(texels[at]);
    };
    FastCoordChunk coords;
    const __m128 zero = _mm_setzero_ps();
    i32 quadX = 0, quadY = 0;
    __m128 t00 = zero, t01 = zero, across0 = zero, across1 = zero;
    bool quadValid = false;
    for (i32 start = x0; start <= x1; start += (i32)FAST_COORD_CHUNK) {
        FastCoords<LINEAR>(d, p, fy, start, x1, &coords);
        const i32 end = std::min(start + (i32)FAST_COORD_CHUNK - 1, x1);
        for (i32 x = start; x <= end; ++x) {
            const u32 k = (u32)(x - start);
            __m128 tex;
            if (!LINEAR) {
                tex = texel(coords.ix[k], coords.iy[k]);
            } else {
                const i32 ix = coords.ix[k], iy = coords.iy[k];
                if (!quadValid || ix != quadX || iy != quadY) {
                    quadValid = true;
                    quadX = ix;
                    quadY = iy;
                    t00 = texel(ix, iy);
                    t01 = texel(ix, iy + 1);
                    across0 = _mm_sub_ps(texel(ix + 1, iy), t00);
                    across1 = _mm_sub_ps(texel(ix + 1, iy + 1), t01);
                }
                const __m128 wx = _mm_set1_ps(coords.wx[k]), wy = _mm_set1_ps(coords.wy[k]);
                const __m128 top = _mm_add_ps(t00, _mm_mul_ps(across0, wx));
                const __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(across1, wx));
                tex = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), wy));
            }
            __m128 out = _mm_mul_ps(tex, color);
            if (ALPHA == FAST_TEXTURE_ALPHA) out = FastWithAlpha(out, tex);
            if (ALPHA == FAST_DIFFUSE_ALPHA) out = FastWithAlpha(out, color);
            out = FastSaturate(out);
            if (FOG) out = FastWithAlpha(_mm_add_ps(_mm_mul_ps(out, fogKeep), fogPart), out);
            if (BLEND != FAST_OPAQUE) out = FastBlend<BLEND>(d, out, row[x] | opaque);
            row[x] = FastWord(out) & keep;
        }
    }
}

// The integer depth test of the specialised roads (DrawState's fastDepth) at pixel x of a row of the depth
// surface, with the pixel's depth after bias: the general road's test for those formats.
inline bool FastDepthAt(const DrawState &d, u8 *depthRow, i32 x, f32 z) {
    // Depth pixels of 16 or 32 bits, read and written as such (a byte-wise copy here would keep the
    // compiler from holding the draw's values in registers across the loop).
    const bool wide = d.depthBytes == 4;
    const u32 stored = wide ? ((const u32 *)depthRow)[x] : ((const u16 *)depthRow)[x];
    const u32 mask = d.depthMask, depth = (u32)((f64)z * mask + 0.5);
    if (!CompareU(d.depthFunc, depth, (stored >> d.depthShift) & mask)) return false;
    if (d.depthWrite) {
        const u32 value = (stored & ~(mask << d.depthShift)) | ((depth & mask) << d.depthShift);
        if (wide)
            ((u32 *)depthRow)[x] = value;
        else
            ((u16 *)depthRow)[x] = (u16)value;
    }
    return true;
}

// The specular colour's planes in lane order, and the provoking vertex's under flat shading; the lanes of the
// colour the stage takes from elsewhere (DrawState's colorFixedMask) and their values.
struct FastSpecular {
    __m128 s0, s1, s2, flatSpecular;
    __m128 fixedMask, fixedValue;
};

// The colour vector the texture is multiplied by: the lanes the stage fixes replaced.
inline __m128 FastFixed(const DrawState &d, const FastSpecular &t, __m128 color) {
    return d.colorFixed ? _mm_or_ps(_mm_andnot_ps(t.fixedMask, color), t.fixedValue) : color;
}

// One row of a triangle on the specialised road: pixels x0..x1 of row y, all covered, with the values the
// triangle's rows share. PERSPECTIVE: the reciprocal w differs between the vertices, so w is found at each
// pixel as the general road finds it, and nothing is taken as the same along the row.
template <u32 TEXTURE, u32 BLEND, u32 ALPHA, bool FOG, bool PERSPECTIVE>
inline void FastRow(DrawState &d, const Planes &p, const FastRun &run, __m128 wAffine, __m128 one, __m128 c0,
                    __m128 c1, __m128 c2, __m128 flat, __m128 fogColor, u32 alphaFunc, u32 alphaRef,
                    f32 texWidth, f32 texHeight, f32 depthBias, bool constant, const FastSpecular &t) {
    const i32 y = run.y, x0 = run.x0, x1 = run.x1;
    const f32 fy = (f32)y - p.y0;
    const __m128 fyv = _mm_set1_ps(fy), zero = _mm_setzero_ps();
    const f32(*attr)[3] = p.attr;
    u32 *row = (u32 *)d.target->Pixel(0, (u32)y);
    u8 *depthRow = d.fastDepth ? d.depth->Pixel(0, (u32)y) : nullptr;
    const __m128 steady = FastFixed(
        d, t, d.flat ? flat : _mm_mul_ps(_mm_add_ps(_mm_add_ps(c0, zero), _mm_mul_ps(c2, fyv)), wAffine));
    if (TEXTURE == FAST_WHITE && !FOG && !d.depth && !d.specular && (d.flat || constant)) {
        // One colour over the whole run (panels, fills): the source side of every pixel is the same, so only
        // the target's side is computed per pixel.
        __m128 out = steady;
        if (ALPHA == FAST_TEXTURE_ALPHA) out = FastWithAlpha(out, one);
        out = FastSaturate(out);
        const f32 alpha = FastLane3(out);
        if (d.alphaTest && !CompareU(alphaFunc, Pd3dChannel8(alpha), alphaRef)) return;
        if (BLEND == FAST_OPAQUE) {
            const u32 value = FastWord(out);
            std::fill(row + x0, row + x1 + 1, d.fastX8 ? value & 0x00FFFFFF : value);
            return;
        }
        if (BLEND == FAST_FACTORS) {
            for (i32 x = x0; x <= x1; ++x) {
                const u32 value = FastWord(FastBlend<BLEND>(d, out, d.fastX8 ? row[x] | 0xFF000000 : row[x]));
                row[x] = d.fastX8 ? value & 0x00FFFFFF : value;
            }
            return;
        }
        const __m128 source = _mm_mul_ps(out, _mm_set1_ps(alpha)), fd = _mm_set1_ps(1.0f - alpha);
        if (const FastBlendTable *table = FastBlendTableOf(out, source, fd, x1 - x0 + 1)) {
            for (i32 x = x0; x <= x1; ++x) {
                const u32 value = table->Blend(d.fastX8 ? row[x] | 0xFF000000 : row[x]);
                row[x] = d.fastX8 ? value & 0x00FFFFFF : value;
            }
            return;
        }
        for (i32 x = x0; x <= x1; ++x) {
            const __m128 dst = FastLanes(d.fastX8 ? row[x] | 0xFF000000 : row[x]);
            const u32 value = FastWord(FastSaturate(_mm_add_ps(source, _mm_mul_ps(dst, fd))));
            row[x] = d.fastX8 ? value & 0x00FFFFFF : value;
        }
        return;
    }
    // A fog factor the same at every vertex, likewise once per run (the sign of a zero aside, as above).
    const bool steadyFog =
        FOG && !PERSPECTIVE && !d.tableFog && attr[ATTR_FOG][1] == 0.0f && attr[ATTR_FOG][2] == 0.0f;
    const f32 steadyF = Pd3dSaturate((attr[ATTR_FOG][0] + attr[ATTR_FOG][2] * fy) * p.w);
    const __m128 steadyKeep = _mm_set1_ps(steadyF),
                 steadyFogPart = _mm_mul_ps(fogColor, _mm_set1_ps(1.0f - steadyF));
    if constexpr (!PERSPECTIVE && (TEXTURE == FAST_POINT || TEXTURE == FAST_LINEAR)) {
        if (!d.depth && !d.alphaTest && !d.specular && (d.flat || constant) && (!FOG || steadyFog)) {
            FastSteadyTextured<TEXTURE, BLEND, ALPHA, FOG>(d, p, fy, row, x0, x1, steady, steadyKeep,
                                                           steadyFogPart);
            return;
        }
    }
    // The last four texels of bilinear filtering: the top pair's left and difference, the bottom pair's.
    i32 quadX = 0, quadY = 0;
    __m128 t00 = zero, t01 = zero, across0 = zero, across1 = zero;
    bool quadValid = false;
    // Flat triangles find the texel coordinates of a chunk of pixels at once, four lanes at a time.
    constexpr bool chunked = !PERSPECTIVE && (TEXTURE == FAST_POINT || TEXTURE == FAST_LINEAR);
    FastCoordChunk coords;
    for (i32 x = x0; x <= x1; ++x) {
        const u32 inChunk = (u32)(x - x0) % FAST_COORD_CHUNK;
        if (chunked && inChunk == 0) FastCoords<TEXTURE == FAST_LINEAR>(d, p, fy, x, x1, &coords);
        const f32 fx = (f32)x - p.x0;
        f32 w = p.w;
        __m128 wv = wAffine;
        if (PERSPECTIVE) {
            const f32 invw = p.invw[0] + p.invw[1] * fx + p.invw[2] * fy;
            w = invw != 0.0f ? 1.0f / invw : 0.0f;
            wv = _mm_set1_ps(w);
        }
        const __m128 color =
            d.flat || constant
                ? steady
                : FastFixed(d, t,
                            _mm_mul_ps(_mm_add_ps(_mm_add_ps(c0, _mm_mul_ps(c1, _mm_set1_ps(fx))),
                                                  _mm_mul_ps(c2, fyv)),
                                       wv));
        __m128 tex = one;
        if (TEXTURE != FAST_WHITE) {
            const f32 u = (attr[ATTR_TEX][0] + attr[ATTR_TEX][1] * fx + attr[ATTR_TEX][2] * fy) * w;
            const f32 v =
                (attr[ATTR_TEX + 1][0] + attr[ATTR_TEX + 1][1] * fx + attr[ATTR_TEX + 1][2] * fy) * w;
            const f32 tx = Pd3dTexelBounded(u * texWidth), ty = Pd3dTexelBounded(v * texHeight);
            f32 floored;
            if (TEXTURE == FAST_MIP) {
                // The derivatives of the general road's pixel input.
                const f32 dudx = (attr[ATTR_TEX][1] - u * p.invw[1]) * w;
                const f32 dvdx = (attr[ATTR_TEX + 1][1] - v * p.invw[1]) * w;
                const f32 dudy = (attr[ATTR_TEX][2] - u * p.invw[2]) * w;
                const f32 dvdy = (attr[ATTR_TEX + 1][2] - v * p.invw[2]) * w;
                tex = FastSampleMip(d, u, v, dudx, dvdx, dudy, dvdy);
            } else if (TEXTURE == FAST_POINT) {
                const i32 ix = chunked ? coords.ix[inChunk] : Pd3dTexelFloor(tx, &floored);
                const i32 iy = chunked ? coords.iy[inChunk] : Pd3dTexelFloor(ty, &floored);
                tex = FastTexel(d, ix, iy);
            } else {
                // Texel centres lie at half-integers of the scaled coordinates.
                i32 ix, iy;
                __m128 wx, wy;
                if (chunked) {
                    ix = coords.ix[inChunk];
                    iy = coords.iy[inChunk];
                    wx = _mm_set1_ps(coords.wx[inChunk]);
                    wy = _mm_set1_ps(coords.wy[inChunk]);
                } else {
                    const f32 gx = tx - 0.5f, gy = ty - 0.5f;
                    f32 fx0, fy0;
                    ix = Pd3dTexelFloor(gx, &fx0);
                    iy = Pd3dTexelFloor(gy, &fy0);
                    wx = _mm_set1_ps(gx - fx0);
                    wy = _mm_set1_ps(gy - fy0);
                }
                if (!quadValid || ix != quadX || iy != quadY) {
                    // Magnified textures give runs of pixels between the same four texels.
                    quadValid = true;
                    quadX = ix;
                    quadY = iy;
                    t00 = FastTexel(d, ix, iy);
                    t01 = FastTexel(d, ix, iy + 1);
                    across0 = _mm_sub_ps(FastTexel(d, ix + 1, iy), t00);
                    across1 = _mm_sub_ps(FastTexel(d, ix + 1, iy + 1), t01);
                }
                const __m128 top = _mm_add_ps(t00, _mm_mul_ps(across0, wx));
                const __m128 bottom = _mm_add_ps(t01, _mm_mul_ps(across1, wx));
                tex = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), wy));
            }
        }
        // The stage: texture times diffuse; alpha as the alpha operation says (white when untextured).
        __m128 out = TEXTURE == FAST_WHITE ? color : _mm_mul_ps(tex, color);
        if (ALPHA == FAST_TEXTURE_ALPHA) out = FastWithAlpha(out, tex);
        if (ALPHA == FAST_DIFFUSE_ALPHA) out = FastWithAlpha(out, color);
        out = FastSaturate(out);
        if (d.specular) {
            // The specular colour added to red, green and blue, each saturated.
            const __m128 spec =
                d.flat ? t.flatSpecular
                       : _mm_mul_ps(_mm_add_ps(_mm_add_ps(t.s0, _mm_mul_ps(t.s1, _mm_set1_ps(fx))),
                                               _mm_mul_ps(t.s2, fyv)),
                                    wv);
            out = FastWithAlpha(FastSaturate(_mm_add_ps(out, spec)), out);
        }
        if (FOG) {
            __m128 keep = steadyKeep, fogPart = steadyFogPart;
            if (!steadyFog) {
                // Table fog from the pixel's depth (the depth test's, bias included), else the vertices'
                // factor.
                const f32 f =
                    d.tableFog
                        ? Pd3dFogFactor(d.rs[D3DRS_FOGTABLEMODE],
                                        Pd3dSaturate(p.z[0] + p.z[1] * fx + p.z[2] * fy + depthBias), d.rs)
                        : Pd3dSaturate((attr[ATTR_FOG][0] + attr[ATTR_FOG][1] * fx + attr[ATTR_FOG][2] * fy) *
                                       w);
                keep = _mm_set1_ps(f);
                fogPart = _mm_mul_ps(fogColor, _mm_set1_ps(1.0f - f));
            }
            out = FastWithAlpha(_mm_add_ps(_mm_mul_ps(out, keep), fogPart), out);
        }
        const f32 alpha = FastLane3(out);
        if (d.alphaTest && !CompareU(alphaFunc, Pd3dChannel8(alpha), alphaRef)) continue;
        if (d.fastDepth) {
            if (!FastDepthAt(d, depthRow, x, Pd3dSaturate(p.z[0] + p.z[1] * fx + p.z[2] * fy + depthBias)))
                continue;
        } else if (d.depth) {
            // Stencil (or a depth format of another kind): the general road's test itself, on the same depth.
            if (!DepthStencilAt(d, x, y, Pd3dSaturate(p.z[0] + p.z[1] * fx + p.z[2] * fy + depthBias),
                                p.front))
                continue;
        }
        if (BLEND != FAST_OPAQUE) out = FastBlend<BLEND>(d, out, d.fastX8 ? row[x] | 0xFF000000 : row[x]);
        const u32 value = FastWord(out);
        row[x] = d.fastX8 ? value & 0x00FFFFFF : value;
    }
}

// The levels every pixel of a triangle with one reciprocal w reads: its screen derivatives of u and v are the
// same at every pixel (the general road's (dP - u dQ) w with dQ = 0, whatever u, as long as u is finite), and
// so the choice. False when some pixel's coordinates could overflow (such triangles choose per pixel).
bool FastFlatMip(const DrawState &d, const Planes &p, FastMipChoice *choice) {
    // Pixel offsets from the first corner stay within twice the screen limit (OnScreen).
    constexpr f64 reach = 4.0 * SCREEN_LIMIT;
    const f32(*attr)[3] = p.attr;
    for (u32 k = ATTR_TEX; k < ATTR_TEX + 2; ++k) {
        const f64 bound = (fabs((f64)attr[k][0]) + (fabs((f64)attr[k][1]) + fabs((f64)attr[k][2])) * reach) *
                          fabs((f64)p.w);
        if (!(bound < 1e30)) return false;
    }
    // The derivatives' signs may differ from a pixel's (a zero's), which the lengths below do not see.
    *choice = FastChooseMip(d, attr[ATTR_TEX][1] * p.w, attr[ATTR_TEX + 1][1] * p.w, attr[ATTR_TEX][2] * p.w,
                            attr[ATTR_TEX + 1][2] * p.w);
    return true;
}

template <u32 TEXTURE, u32 BLEND, u32 ALPHA, bool FOG, bool PERSPECTIVE>
void FastSpan(DrawState &d, const Planes &p, const FastRun *runs, u32 runCount) {
    if constexpr (TEXTURE == FAST_MIP && !PERSPECTIVE) {
        // A triangle that reads one level (interface art drawn at about its size, or smaller by whole steps)
        // is drawn as a texture of that level alone. The state is the band's own copy, and the mipmapped road
        // never reads the one-level fields.
        FastMipChoice choice;
        if (FastFlatMip(d, p, &choice) && !choice.mixed) {
            const FastLevel &level = d.mips[choice.level];
            d.texels = level.texels;
            d.texelFloats = level.texelFloats;
            d.texWidth = level.width;
            d.texHeight = level.height;
            d.maskU = level.maskU;
            d.maskV = level.maskV;
            if (choice.linear)
                FastSpan<FAST_LINEAR, BLEND, ALPHA, FOG, false>(d, p, runs, runCount);
            else
                FastSpan<FAST_POINT, BLEND, ALPHA, FOG, false>(d, p, runs, runCount);
            return;
        }
    }
    // What is the same on every row of the triangle, once.
    const __m128 wAffine = _mm_set1_ps(p.w), one = _mm_set1_ps(1.0f);
    const __m128 c0 = FastPlane(p, ATTR_COLOR0, 0), c1 = FastPlane(p, ATTR_COLOR0, 1),
                 c2 = FastPlane(p, ATTR_COLOR0, 2);
    const __m128 flat = _mm_setr_ps(d.flatColor[2], d.flatColor[1], d.flatColor[0], d.flatColor[3]);
    FastSpecular specular;
    specular.fixedMask = _mm_loadu_ps((const f32 *)d.colorFixedMask);
    specular.fixedValue = _mm_and_ps(specular.fixedMask, _mm_loadu_ps(d.colorFixedValue));
    if (d.specular) {
        specular.s0 = FastPlane(p, ATTR_COLOR1, 0);
        specular.s1 = FastPlane(p, ATTR_COLOR1, 1);
        specular.s2 = FastPlane(p, ATTR_COLOR1, 2);
        specular.flatSpecular = _mm_setr_ps(d.flatColor[6], d.flatColor[5], d.flatColor[4], d.flatColor[7]);
    }
    const __m128 fogColor = _mm_loadu_ps(d.fogColor);
    const u32 *rs = d.rs;
    const u32 alphaFunc = rs[D3DRS_ALPHAFUNC], alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    const f32 texWidth = (f32)d.texWidth, texHeight = (f32)d.texHeight;
    // The general road's bias: the state's plus the slope-scaled part, the same for the whole triangle.
    const f32 depthBias = Pd3dStateFloat(rs[D3DRS_DEPTHBIAS]) +
                          Pd3dStateFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]) *
                              (fabsf(p.z[1]) > fabsf(p.z[2]) ? fabsf(p.z[1]) : fabsf(p.z[2]));
    // A colour the same at every vertex has zero slopes: computed once, it differs from the per-pixel sum at
    // most in the sign of a zero, which no later step turns into another byte.
    const __m128 zero = _mm_setzero_ps();
    // So is a colour whose every lane read is fixed by the stage, in perspective too.
    const bool constant =
        d.colorAllFixed ||
        (!PERSPECTIVE && _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(c1, zero), _mm_cmpeq_ps(c2, zero))) == 0xF);
    for (u32 r = 0; r < runCount; ++r)
        FastRow<TEXTURE, BLEND, ALPHA, FOG, PERSPECTIVE>(d, p, runs[r], wAffine, one, c0, c1, c2, flat,
                                                         fogColor, alphaFunc, alphaRef, texWidth, texHeight,
                                                         depthBias, constant, specular);
}

template <u32 TEXTURE, u32 BLEND, u32 ALPHA, bool FOG> FastSpanFn FastSpanOf(bool perspective) {
    return perspective ? FastSpan<TEXTURE, BLEND, ALPHA, FOG, true>
                       : FastSpan<TEXTURE, BLEND, ALPHA, FOG, false>;
}

template <u32 TEXTURE, u32 BLEND, u32 ALPHA> FastSpanFn FastSpanOf(bool fog, bool perspective) {
    return fog ? FastSpanOf<TEXTURE, BLEND, ALPHA, true>(perspective)
               : FastSpanOf<TEXTURE, BLEND, ALPHA, false>(perspective);
}

template <u32 TEXTURE, u32 BLEND> FastSpanFn FastSpanOf(u32 alpha, bool fog, bool perspective) {
    return alpha == FAST_MODULATE        ? FastSpanOf<TEXTURE, BLEND, FAST_MODULATE>(fog, perspective)
           : alpha == FAST_TEXTURE_ALPHA ? FastSpanOf<TEXTURE, BLEND, FAST_TEXTURE_ALPHA>(fog, perspective)
                                         : FastSpanOf<TEXTURE, BLEND, FAST_DIFFUSE_ALPHA>(fog, perspective);
}

template <u32 TEXTURE> FastSpanFn FastSpanOf(u32 blend, u32 alpha, bool fog, bool perspective) {
    return blend == FAST_OPAQUE  ? FastSpanOf<TEXTURE, FAST_OPAQUE>(alpha, fog, perspective)
           : blend == FAST_ALPHA ? FastSpanOf<TEXTURE, FAST_ALPHA>(alpha, fog, perspective)
                                 : FastSpanOf<TEXTURE, FAST_FACTORS>(alpha, fog, perspective);
}

FastSpanFn FastSpanOf(u32 texture, u32 blend, u32 alpha, bool fog, bool perspective) {
    return texture == FAST_WHITE    ? FastSpanOf<FAST_WHITE>(blend, alpha, fog, perspective)
           : texture == FAST_POINT  ? FastSpanOf<FAST_POINT>(blend, alpha, fog, perspective)
           : texture == FAST_LINEAR ? FastSpanOf<FAST_LINEAR>(blend, alpha, fog, perspective)
                                    : FastSpanOf<FAST_MIP>(blend, alpha, fog, perspective);
}

// The road of draws whose pixel program has a translation: the general road's interpolation of what the
// program reads (the same sums in the same order), the translated program, then the general road's fog, tests
// and write. Where nothing the program does can keep a pixel from its depth test (no discarding, no alpha
// test), the depth and stencil test comes first and hidden pixels are never shaded: the same pixels, as the
// shading changes nothing but the colour.
// How a translated program's pixels are written: through the general road's steps, or (an 8-bit target
// written whole, without blending or blended by the source alpha) through the specialised roads' lanes.
enum ProgramWrite : u32 { PROGRAM_WRITE_GENERAL, PROGRAM_WRITE_OPAQUE, PROGRAM_WRITE_ALPHA };

u32 ProgramWriteOf(const DrawState &d) {
    const u32 *rs = d.rs;
    const D3DFORMAT format = d.target->m_info->format;
    if ((format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8) || (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF)
        return PROGRAM_WRITE_GENERAL;
    if (!rs[D3DRS_ALPHABLENDENABLE]) return PROGRAM_WRITE_OPAQUE;
    if (rs[D3DRS_SRCBLEND] == D3DBLEND_SRCALPHA && rs[D3DRS_DESTBLEND] == D3DBLEND_INVSRCALPHA &&
        rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD && !rs[D3DRS_SEPARATEALPHABLENDENABLE])
        return PROGRAM_WRITE_ALPHA;
    return PROGRAM_WRITE_GENERAL;
}

// FinishPixel for the specialised writes (ProgramWrite): the same fog, alpha test, depth and write on the
// colour's lanes, red, green, blue, alpha as the program leaves them.
template <u32 WRITE>
inline void FinishProgramPixel(DrawState &d, const Pd3dPixelIn &in, const f32 color[4], bool depthTest,
                               __m128 fogColor, u32 *row) {
    const u32 *rs = d.rs;
    __m128 out = _mm_loadu_ps(color);
    out = _mm_shuffle_ps(out, out, _MM_SHUFFLE(3, 0, 1, 2)); // blue, green, red, alpha: a word's bytes
    if (rs[D3DRS_FOGENABLE]) {
        const f32 f = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? Pd3dFogFactor(rs[D3DRS_FOGTABLEMODE], in.z, rs)
                                                            : Pd3dSaturate(in.fog);
        out = FastWithAlpha(
            _mm_add_ps(_mm_mul_ps(out, _mm_set1_ps(f)), _mm_mul_ps(fogColor, _mm_set1_ps(1.0f - f))), out);
    }
    if (rs[D3DRS_ALPHATESTENABLE] &&
        !CompareU(rs[D3DRS_ALPHAFUNC], Pd3dChannel8(FastLane3(out)), rs[D3DRS_ALPHAREF] & 0xFF))
        return;
    if (depthTest && !DepthStencil(d, in)) return;
    if (WRITE == PROGRAM_WRITE_ALPHA)
        out = FastBlend<FAST_ALPHA>(d, out, d.fastX8 ? row[in.x] | 0xFF000000 : row[in.x]);
    const u32 value = FastWord(out);
    row[in.x] = d.fastX8 ? value & 0x00FFFFFF : value;
}

void ProgramSpan(DrawState &d, const Planes &p, const FastRun *runs, u32 runCount) {
    const Pd3dPsDraw &program = *d.program;
    const u32 *rs = d.rs;
    const u32 sets = (d.attrCount - ATTR_TEX) / 4;
    const f32 bias = Pd3dStateFloat(rs[D3DRS_DEPTHBIAS]) +
                     Pd3dStateFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]) *
                         (fabsf(p.z[1]) > fabsf(p.z[2]) ? fabsf(p.z[1]) : fabsf(p.z[2]));
    const bool early = d.depth && !program.kills && !rs[D3DRS_ALPHATESTENABLE];
    const bool vertexFog = rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE;
    // The planes of each coordinate set and of the colours as lanes: value at the first corner, d/dx, d/dy.
    __m128 plane[PD3D_TEXCOORDS + 2][3];
    auto lanes = [&](u32 first, u32 c) {
        return _mm_setr_ps(p.attr[first][c], p.attr[first + 1][c], p.attr[first + 2][c],
                           p.attr[first + 3][c]);
    };
    for (u32 t = 0; t < sets; ++t)
        for (u32 c = 0; c < 3; ++c) plane[t][c] = lanes(ATTR_TEX + 4 * t, c);
    if (program.readsColor && !d.flat)
        for (u32 c = 0; c < 3; ++c) {
            plane[PD3D_TEXCOORDS][c] = lanes(ATTR_COLOR0, c);
            plane[PD3D_TEXCOORDS + 1][c] = lanes(ATTR_COLOR1, c);
        }
    const __m128 q1 = _mm_set1_ps(p.invw[1]), q2 = _mm_set1_ps(p.invw[2]);
    f32 fog[4];
    ColorFloats(rs[D3DRS_FOGCOLOR], fog);
    const __m128 fogColor = _mm_setr_ps(fog[2], fog[1], fog[0], fog[3]);
    Pd3dPsPixel px;
    memset(&px, 0, sizeof(px));
    if (program.readsColor && d.flat) memcpy(px.color, d.flatColor, sizeof(px.color));
    Pd3dPixelIn in;
    in.frontFace = p.front;
    in.fog = 0.0f;
    for (u32 r = 0; r < runCount; ++r) {
        const i32 y = runs[r].y;
        const f32 fy = (f32)y - p.y0;
        const __m128 fyv = _mm_set1_ps(fy);
        in.y = y;
        u8 *depthRow = d.fastDepth ? d.depth->Pixel(0, (u32)y) : nullptr;
        u32 *row = (u32 *)d.target->Pixel(0, (u32)y);
        for (i32 x = runs[r].x0; x <= runs[r].x1; ++x) {
            const f32 fx = (f32)x - p.x0;
            const f32 z = p.z[0] + p.z[1] * fx + p.z[2] * fy;
            in.x = x;
            in.z = Pd3dSaturate(z + bias);
            if (early &&
                !(depthRow ? FastDepthAt(d, depthRow, x, in.z) : DepthStencilAt(d, x, y, in.z, p.front)))
                continue;
            const f32 invw = p.affine ? p.invw[0] : p.invw[0] + p.invw[1] * fx + p.invw[2] * fy;
            const f32 w = p.affine ? p.w : invw != 0.0f ? 1.0f / invw : 0.0f;
            const __m128 wv = _mm_set1_ps(w), fxv = _mm_set1_ps(fx);
            auto value = [&](const __m128 *pl) {
                return _mm_mul_ps(
                    _mm_add_ps(_mm_add_ps(pl[0], _mm_mul_ps(pl[1], fxv)), _mm_mul_ps(pl[2], fyv)), wv);
            };
            for (u32 t = 0; t < sets; ++t) {
                const __m128 v = value(plane[t]);
                _mm_storeu_ps(px.coord[t], v);
                if (t < PD3D_PS_STAGES && (program.sampled & (1u << t))) {
                    // d(P / Q) = (dP - v dQ) / Q with P the attribute over w and Q = 1 / w.
                    _mm_storeu_ps(px.dx[t], _mm_mul_ps(_mm_sub_ps(plane[t][1], _mm_mul_ps(v, q1)), wv));
                    _mm_storeu_ps(px.dy[t], _mm_mul_ps(_mm_sub_ps(plane[t][2], _mm_mul_ps(v, q2)), wv));
                }
            }
            if (program.readsColor && !d.flat) {
                _mm_storeu_ps(px.color[0], value(plane[PD3D_TEXCOORDS]));
                _mm_storeu_ps(px.color[1], value(plane[PD3D_TEXCOORDS + 1]));
            }
            if (vertexFog)
                in.fog = (p.attr[ATTR_FOG][0] + p.attr[ATTR_FOG][1] * fx + p.attr[ATTR_FOG][2] * fy) * w;
            f32 color[4];
            if (!Pd3dPsRun(program, px, color)) continue;
            if (d.programWrite == PROGRAM_WRITE_OPAQUE)
                FinishProgramPixel<PROGRAM_WRITE_OPAQUE>(d, in, color, !early, fogColor, row);
            else if (d.programWrite == PROGRAM_WRITE_ALPHA)
                FinishProgramPixel<PROGRAM_WRITE_ALPHA>(d, in, color, !early, fogColor, row);
            else
                FinishPixel(d, in, color, !early);
        }
    }
}

void RasterTriangle(DrawState &d, const ScreenVertex *a, const ScreenVertex *b, const ScreenVertex *c,
                    u32 cull) {
    if (!OnScreen(*a) || !OnScreen(*b) || !OnScreen(*c)) return;
    i64 X[3] = {llrintf(a->x * SUB_ONE), llrintf(b->x * SUB_ONE), llrintf(c->x * SUB_ONE)};
    i64 Y[3] = {llrintf(a->y * SUB_ONE), llrintf(b->y * SUB_ONE), llrintf(c->y * SUB_ONE)};
    const i64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (!area) return;
    // With y pointing down, a positive area is clockwise on screen: the front face.
    const bool front = area > 0;
    if ((cull == D3DCULL_CCW && !front) || (cull == D3DCULL_CW && front)) return;
    const ScreenVertex *v[3] = {a, b, c};
    if (!front) {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    const i64 absArea = area > 0 ? area : -area;

    i64 minX = X[0], maxX = X[0], minY = Y[0], maxY = Y[0];
    for (u32 i = 1; i < 3; ++i) {
        minX = X[i] < minX ? X[i] : minX;
        maxX = X[i] > maxX ? X[i] : maxX;
        minY = Y[i] < minY ? Y[i] : minY;
        maxY = Y[i] > maxY ? Y[i] : maxY;
    }
    // Pixel centres inside the box: ceil of the low edge, floor of the high edge.
    i32 x0 = FloorDiv(minX + (1 << SUB_BITS) - 1, SUB_BITS), x1 = FloorDiv(maxX, SUB_BITS);
    i32 y0 = FloorDiv(minY + (1 << SUB_BITS) - 1, SUB_BITS), y1 = FloorDiv(maxY, SUB_BITS);
    if (x0 < d.clip.left) x0 = d.clip.left;
    if (y0 < d.clip.top) y0 = d.clip.top;
    if (x1 > d.clip.right - 1) x1 = d.clip.right - 1;
    if (y1 > d.clip.bottom - 1) y1 = d.clip.bottom - 1;
    if (x0 > x1 || y0 > y1) return;
    if (!AnyRowInBand(d, y0, y1)) return;

    // Edge i runs from vertex i to vertex i + 1; its function is positive inside. Top and left edges own
    // the pixel centres that lie exactly on them.
    i64 stepX[3], stepY[3], rowStart[3];
    for (u32 i = 0; i < 3; ++i) {
        const u32 j = (i + 1) % 3;
        const i64 dx = X[j] - X[i], dy = Y[j] - Y[i];
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        stepX[i] = -dy << SUB_BITS;
        stepY[i] = dx << SUB_BITS;
        const i64 px = (i64)x0 << SUB_BITS, py = (i64)y0 << SUB_BITS;
        rowStart[i] = dx * (py - Y[i]) - dy * (px - X[i]) + (topLeft ? 1 : 0);
    }

    Planes p;
    p.front = front;
    p.x0 = (f32)X[0] / SUB_ONE;
    p.y0 = (f32)Y[0] / SUB_ONE;
    const f32 dx1 = (f32)(X[1] - X[0]) / SUB_ONE, dy1 = (f32)(Y[1] - Y[0]) / SUB_ONE;
    const f32 dx2 = (f32)(X[2] - X[0]) / SUB_ONE, dy2 = (f32)(Y[2] - Y[0]) / SUB_ONE;
    const f32 invDet = SUB_ONE * SUB_ONE / (f32)absArea;
    PlaneOf(v[0]->invw, v[1]->invw, v[2]->invw, dx1, dy1, dx2, dy2, invDet, p.invw);
    p.affine = v[0]->invw == v[1]->invw && v[0]->invw == v[2]->invw;
    p.w = v[0]->invw != 0.0f ? 1.0f / v[0]->invw : 0.0f;
    if (p.affine) p.invw[1] = p.invw[2] = 0.0f;
    PlaneOf(v[0]->z, v[1]->z, v[2]->z, dx1, dy1, dx2, dy2, invDet, p.z);
    for (u32 k = 0; k < d.attrCount; ++k)
        PlaneOf(v[0]->attr[k], v[1]->attr[k], v[2]->attr[k], dx1, dy1, dx2, dy2, invDet, p.attr[k]);

    // The general road's pixel input is set up on the first pixel it shades.
    Pd3dPixelIn in;
    bool inReady = false;
    const FastSpanFn span = p.affine ? d.span : d.spanPerspective;
    const bool wide = s_specialised && x1 - x0 >= 48;
    if (span && y1 - y0 < 64) {
        // Small triangles (glyphs, icons) land anywhere on the target: ask for all their rows at once rather
        // than waiting for each in turn.
        for (i32 y = y0; y <= y1; ++y) {
            if (!InBand(d, y)) continue;
            const char *row = (const char *)d.target->Pixel(0, (u32)y);
            _mm_prefetch(row + 4 * (size_t)x0, _MM_HINT_T0);
            _mm_prefetch(row + 4 * (size_t)x1, _MM_HINT_T0);
        }
    }
    // The specialised road takes the rows' runs a batch at a time.
    constexpr u32 FAST_RUNS = 64;
    FastRun runs[FAST_RUNS];
    u32 runCount = 0;
    for (i32 y = y0; y <= y1; ++y) {
        if (!InBand(d, y)) {
            for (u32 i = 0; i < 3; ++i) rowStart[i] += stepY[i];
            continue;
        }
        // The covered pixels of a row are one run (the triangle is convex): its ends, by walking the edge
        // functions on narrow boxes, by solving them on wide ones (the same integers either way).
        i32 first = x0, last = x1;
        if (wide) {
            for (u32 i = 0; i < 3; ++i) {
                // Pixel x0 + k is inside edge i when rowStart + k * stepX > 0.
                const i64 r = rowStart[i], step = stepX[i];
                if (step > 0) {
                    const i64 k = FloorDivBy(-r, step) + 1;
                    if (k > (i64)(first - x0)) first = k > (i64)(x1 - x0) ? x1 + 1 : x0 + (i32)k;
                } else if (step < 0) {
                    const i64 k = FloorDivBy(r - 1, -step);
                    if (k < (i64)(last - x0)) last = k < 0 ? x0 - 1 : x0 + (i32)k;
                } else if (r <= 0) {
                    last = x0 - 1;
                }
            }
        } else {
            i64 e0 = rowStart[0], e1 = rowStart[1], e2 = rowStart[2];
            i32 x = x0;
            while (x <= x1 && !(e0 > 0 && e1 > 0 && e2 > 0)) {
                e0 += stepX[0];
                e1 += stepX[1];
                e2 += stepX[2];
                ++x;
            }
            first = x;
            while (x <= x1 && e0 > 0 && e1 > 0 && e2 > 0) {
                e0 += stepX[0];
                e1 += stepX[1];
                e2 += stepX[2];
                ++x;
            }
            last = x - 1;
        }
        for (u32 i = 0; i < 3; ++i) rowStart[i] += stepY[i];
        if (first > last) continue;
        if (span) {
            runs[runCount++] = {y, first, last};
            if (runCount == FAST_RUNS) {
                span(d, p, runs, runCount);
                runCount = 0;
            }
            continue;
        }
        if (!inReady) {
            memset(&in, 0, sizeof(in));
            in.frontFace = front;
            inReady = true;
        }
        for (i32 x = first; x <= last; ++x) {
            in.x = x;
            in.y = y;
            Interpolate(d, p, x, y, &in);
            ShadePixel(d, in);
        }
    }
    if (runCount) span(d, p, runs, runCount);
}

// Lines follow the diamond-exit rule. Around every pixel centre lies the diamond |x - px| + |y - py| < 1/2,
// which also holds its left and top corners (as a triangle holds the centres on its left and top edges); a
// line lights each pixel whose diamond it leaves. The diamond that holds the line's end point is never left:
// that pixel is drawn only while the last-pixel state is on. Along the major axis this is one pixel for each
// centre line (column or row) the line crosses, the one whose diamond it crosses it in, and before them the
// diamond the line starts in when it starts past that diamond's centre line. Positions are snapped to the
// sub-pixel grid first, as triangles' are, so every test is exact.
void RasterLine(DrawState &d, const ScreenVertex &a, const ScreenVertex &b) {
    if (!OnScreen(a) || !OnScreen(b)) return;
    const i64 ax = llrintf(a.x * SUB_ONE), ay = llrintf(a.y * SUB_ONE);
    const i64 bx = llrintf(b.x * SUB_ONE), by = llrintf(b.y * SUB_ONE);
    const bool xMajor = llabs(bx - ax) >= llabs(by - ay);
    // Major (u) and minor (v) coordinates in sub-pixels.
    const i64 au = xMajor ? ax : ay, av = xMajor ? ay : ax, bu = xMajor ? bx : by, bv = xMajor ? by : bx;
    const i64 du = bu - au, dv = bv - av;
    const i32 step = du >= 0 ? 1 : -1;
    constexpr i64 ONE = 1 << SUB_BITS, HALF = ONE / 2;
    struct Pixel {
        i32 u, v;
        f32 t; // where along the line it is shaded, 0..1
    };
    // The pixel whose diamond holds the point, if one does (rounding half up finds the only candidate).
    auto holder = [&](i64 pu, i64 pv, Pixel *out) {
        const i32 cu = FloorDiv(pu + HALF, SUB_BITS), cv = FloorDiv(pv + HALF, SUB_BITS);
        const i64 ru = pu - ((i64)cu << SUB_BITS), rv = pv - ((i64)cv << SUB_BITS);
        const i64 distance = llabs(ru) + llabs(rv);
        if (distance >= HALF && !(ru == -HALF && rv == 0) && !(rv == -HALF && ru == 0)) return false;
        *out = {cu, cv, 0.0f};
        return true;
    };
    Pd3dPixelIn in;
    memset(&in, 0, sizeof(in));
    in.frontFace = true;
    const f32 bias = Pd3dStateFloat(d.rs[D3DRS_DEPTHBIAS]);
    auto shade = [&](const Pixel &pixel) {
        const i32 x = xMajor ? pixel.u : pixel.v, y = xMajor ? pixel.v : pixel.u;
        if (x < d.clip.left || x >= d.clip.right || y < d.clip.top || y >= d.clip.bottom || !InBand(d, y))
            return;
        const f32 t = pixel.t;
        const f32 invw = a.invw + (b.invw - a.invw) * t, w = 1.0f / invw;
        f32 values[MAX_ATTRS];
        for (u32 k = 0; k < d.attrCount; ++k) values[k] = (a.attr[k] + (b.attr[k] - a.attr[k]) * t) * w;
        if (d.flat) {
            memcpy(in.color, d.flatColor, sizeof(d.flatColor));
        } else {
            memcpy(in.color[0], values + ATTR_COLOR0, 4 * sizeof(f32));
            memcpy(in.color[1], values + ATTR_COLOR1, 4 * sizeof(f32));
        }
        in.fog = values[ATTR_FOG];
        for (u32 set = 0; set < (d.attrCount - ATTR_TEX) / 4; ++set)
            memcpy(in.tex[set], values + ATTR_TEX + 4 * set, 4 * sizeof(f32));
        in.z = Pd3dSaturate(a.z + (b.z - a.z) * t + bias);
        in.x = x;
        in.y = y;
        ShadePixel(d, in);
    };
    // Each pixel is held back until the next one comes: the last may be the end point's.
    Pixel held;
    bool holding = false;
    auto emit = [&](const Pixel &pixel) {
        if (holding) shade(held);
        held = pixel;
        holding = true;
    };
    Pixel start;
    if (holder(au, av, &start) && (au - ((i64)start.u << SUB_BITS)) * step > 0) emit(start);
    if (du) {
        // Centre lines crossed, in the order of travel, within the clip rectangle's extent along the axis.
        i32 first = step > 0 ? FloorDiv(au + ONE - 1, SUB_BITS) : FloorDiv(au, SUB_BITS);
        i32 last = step > 0 ? FloorDiv(bu, SUB_BITS) : FloorDiv(bu + ONE - 1, SUB_BITS);
        const i32 low = xMajor ? d.clip.left : d.clip.top, high = (xMajor ? d.clip.right : d.clip.bottom) - 1;
        if (step > 0) {
            first = std::max(first, low - 1);
            last = std::min(last, high + 1);
        } else {
            first = std::min(first, high + 1);
            last = std::max(last, low - 1);
        }
        const i64 sign = du > 0 ? 1 : -1;
        for (i32 c = first; (c - last) * step <= 0; c += step) {
            const i64 along = ((i64)c << SUB_BITS) - au;
            // The minor coordinate at the centre line is av + dv * along / du; its pixel rounds half up.
            const i32 m = (i32)FloorDivBy((av * du + dv * along + HALF * du) * sign, ONE * du * sign);
            emit({c, m, Pd3dSaturate((f32)along / (f32)du)});
        }
    }
    Pixel end;
    const bool ends = holder(bu, bv, &end);
    if (holding && !(ends && held.u == end.u && held.v == end.v)) shade(held);
    if (ends && d.rs[D3DRS_LASTPIXEL]) {
        end.t = 1.0f;
        shade(end);
    }
}

// Points: a square of the point size centred on the vertex, filled like two triangles; point sprites
// spread the texture over it.
void RasterPoint(DrawState &d, const ScreenVertex &v, f32 psize) {
    const u32 *rs = d.rs;
    f32 size = psize > 0.0f ? psize : Pd3dStateFloat(rs[D3DRS_POINTSIZE]);
    const f32 low = Pd3dStateFloat(rs[D3DRS_POINTSIZE_MIN]), high = Pd3dStateFloat(rs[D3DRS_POINTSIZE_MAX]);
    if (size < low) size = low;
    if (size > high) size = high;
    if (!(size > 0.0f)) size = 1.0f;
    const f32 h = size * 0.5f;
    ScreenVertex corners[4];
    const f32 offsets[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    for (u32 i = 0; i < 4; ++i) {
        corners[i] = v;
        corners[i].x += offsets[i][0];
        corners[i].y += offsets[i][1];
        if (rs[D3DRS_POINTSPRITEENABLE]) {
            for (u32 t = 0; t < (d.attrCount - ATTR_TEX) / 4; ++t) {
                corners[i].attr[ATTR_TEX + 4 * t] = (f32)(i & 1) * v.invw;
                corners[i].attr[ATTR_TEX + 4 * t + 1] = (f32)(i >> 1) * v.invw;
            }
        }
    }
    RasterTriangle(d, &corners[0], &corners[1], &corners[2], D3DCULL_NONE);
    RasterTriangle(d, &corners[2], &corners[1], &corners[3], D3DCULL_NONE);
}

f32 Dot(const f32 plane[4], const f32 pos[4]) {
    return plane[0] * pos[0] + plane[1] * pos[1] + plane[2] * pos[2] + plane[3] * pos[3];
}

void LerpVertex(const DrawState &d, const ClipVertex &a, const ClipVertex &b, f32 t, ClipVertex *out) {
    for (u32 c = 0; c < 4; ++c) out->pos[c] = a.pos[c] + (b.pos[c] - a.pos[c]) * t;
    for (u32 k = 0; k < d.attrCount; ++k) out->attr[k] = a.attr[k] + (b.attr[k] - a.attr[k]) * t;
}

// Clips a polygon against the draw's planes; returns the vertex count left.
u32 ClipPolygon(const DrawState &d, ClipVertex *poly, u32 count, ClipVertex *scratch) {
    for (u32 p = 0; p < d.planeCount && count; ++p) {
        const f32 *plane = d.planes[p];
        u32 out = 0;
        for (u32 i = 0; i < count; ++i) {
            const ClipVertex &a = poly[i], &b = poly[(i + 1) % count];
            const f32 da = Dot(plane, a.pos), db = Dot(plane, b.pos);
            if (da >= 0.0f) scratch[out++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) LerpVertex(d, a, b, da / (da - db), &scratch[out++]);
        }
        memcpy(poly, scratch, out * sizeof(ClipVertex));
        count = out;
    }
    return count;
}

void ToClipVertex(const DrawState &d, const Pd3dVertexOut &v, ClipVertex *out) {
    memcpy(out->pos, v.pos, sizeof(out->pos));
    memcpy(out->attr + ATTR_COLOR0, v.color[0], 4 * sizeof(f32));
    memcpy(out->attr + ATTR_COLOR1, v.color[1], 4 * sizeof(f32));
    out->attr[ATTR_FOG] = v.fog;
    memcpy(out->attr + ATTR_TEX, v.tex, (d.attrCount - ATTR_TEX) * sizeof(f32));
}

bool Inside(const DrawState &d, const ClipVertex &v) {
    for (u32 p = 0; p < d.planeCount; ++p)
        if (Dot(d.planes[p], v.pos) < 0.0f) return false;
    return true;
}

void SetFlat(DrawState &d, const Pd3dVertexOut &provoking) {
    memcpy(d.flatColor, provoking.color, sizeof(d.flatColor));
}

// A line between two vertices, clipped against the draw's planes when in clip space.
void DrawSegment(DrawState &d, const ClipVertex &a, const ClipVertex &b) {
    ScreenVertex s[2];
    if (d.transformed) {
        PreTransformed(d, a, &s[0]);
        PreTransformed(d, b, &s[1]);
    } else {
        f32 t0 = 0.0f, t1 = 1.0f;
        for (u32 p = 0; p < d.planeCount; ++p) {
            const f32 da = Dot(d.planes[p], a.pos), db = Dot(d.planes[p], b.pos);
            if (da < 0.0f && db < 0.0f) return;
            if (da < 0.0f) t0 = std::max(t0, da / (da - db));
            if (db < 0.0f) t1 = std::min(t1, da / (da - db));
        }
        if (t0 > t1) return;
        ClipVertex clipped[2];
        LerpVertex(d, a, b, t0, &clipped[0]);
        LerpVertex(d, a, b, t1, &clipped[1]);
        ToScreen(d, clipped[0], &s[0]);
        ToScreen(d, clipped[1], &s[1]);
    }
    RasterLine(d, s[0], s[1]);
}

// A point at a vertex, unless clipping removes the vertex.
void DrawCorner(DrawState &d, const ClipVertex &c, f32 psize) {
    ScreenVertex s;
    if (d.transformed) {
        PreTransformed(d, c, &s);
    } else {
        if (!Inside(d, c)) return;
        ToScreen(d, c, &s);
    }
    RasterPoint(d, s, psize);
}

void DrawTriangle(DrawState &d, const Pd3dVertexOut *const v[3]) {
    SetFlat(d, *v[0]);
    const u32 fill = d.rs[D3DRS_FILLMODE], cull = d.rs[D3DRS_CULLMODE];
    ClipVertex poly[MAX_CLIPPED], scratch[MAX_CLIPPED];
    for (u32 i = 0; i < 3; ++i) ToClipVertex(d, *v[i], &poly[i]);
    u32 count = 3;
    ScreenVertex s[MAX_CLIPPED];
    if (d.transformed) {
        for (u32 i = 0; i < 3; ++i) PreTransformed(d, poly[i], &s[i]);
    } else {
        if (!Inside(d, poly[0]) || !Inside(d, poly[1]) || !Inside(d, poly[2]))
            count = ClipPolygon(d, poly, 3, scratch);
        for (u32 i = 0; i < count; ++i) ToScreen(d, poly[i], &s[i]);
    }
    if (fill == D3DFILL_SOLID || (fill != D3DFILL_WIREFRAME && fill != D3DFILL_POINT)) {
        for (u32 i = 1; i + 1 < count; ++i) RasterTriangle(d, &s[0], &s[i], &s[i + 1], cull);
        return;
    }
    // Wireframe and point fill draw the triangle's own edges or corners as lines and points (clipped as
    // those are: the edges clipping makes are not the triangle's). Culling keeps its meaning, the face of
    // what lies on screen deciding; a triangle without area (an edge drawn as a degenerate triangle) faces
    // neither way and is drawn in every cull mode.
    f32 area = 0.0f;
    for (u32 i = 0; i < count; ++i) {
        const ScreenVertex &p = s[i], &q = s[(i + 1) % count];
        area += p.x * q.y - q.x * p.y;
    }
    if ((cull == D3DCULL_CCW && area < 0.0f) || (cull == D3DCULL_CW && area > 0.0f)) return;
    ClipVertex corners[3];
    for (u32 i = 0; i < 3; ++i) ToClipVertex(d, *v[i], &corners[i]);
    for (u32 i = 0; i < 3; ++i) {
        if (fill == D3DFILL_WIREFRAME)
            DrawSegment(d, corners[i], corners[(i + 1) % 3]);
        else
            DrawCorner(d, corners[i], v[i]->psize);
    }
}

void DrawLine(DrawState &d, const Pd3dVertexOut &a, const Pd3dVertexOut &b) {
    SetFlat(d, a);
    ClipVertex ends[2];
    ToClipVertex(d, a, &ends[0]);
    ToClipVertex(d, b, &ends[1]);
    DrawSegment(d, ends[0], ends[1]);
}

void DrawPoint(DrawState &d, const Pd3dVertexOut &v) {
    SetFlat(d, v);
    ClipVertex c;
    ToClipVertex(d, v, &c);
    DrawCorner(d, c, v.psize);
}

// Texture sets the pixel stage reads: those the pixel program reads, else those of the enabled stages.
u32 TexSetsUsed(const Pd3dPixelState *state) {
    if (state->m_pixelShader) return state->m_pixelShader->m_texSets;
    u32 sets = 0;
    for (u32 stage = 0; stage < PD3D_STAGES; ++stage) {
        const u32 *st = state->m_stageStates[stage];
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        const u32 set = (st[D3DTSS_TEXCOORDINDEX] & 0xFFFF) + 1;
        if (set <= PD3D_TEXCOORDS && set > sets) sets = set;
    }
    return sets;
}

bool Intersect(RECT *a, const RECT &b) {
    a->left = a->left > b.left ? a->left : b.left;
    a->top = a->top > b.top ? a->top : b.top;
    a->right = a->right < b.right ? a->right : b.right;
    a->bottom = a->bottom < b.bottom ? a->bottom : b.bottom;
    return a->left < a->right && a->top < a->bottom;
}

// Whether the draw's state is one the specialised roads draw, and which: no pixel program, any depth and
// stencil tests (an integer depth test alone in a loop of its own), specular or not, vertex, table or no fog,
// an 8-bit target written whole, no blending or one of the same factors and operation for colour and alpha,
// and one stage whose colour is an unsigned 2-D texture (or none), alone or times the diffuse colour or the
// texture factor, and whose alpha is the texture's, the diffuse or factor alpha, or their product; sampled
// at one level or through its mip levels. The span routine is chosen here, once per draw.
void SetUpFast(DrawState &d) {
    d.span = d.spanPerspective = nullptr;
    const Pd3dPixelState *state = d.state;
    const u32 *rs = d.rs;
    const D3DFORMAT format = d.target->m_info->format;
    d.fastDepth = false;
    const CPd3dSurface *depth = d.depth;
    const Pd3dFormatInfo *info = depth ? depth->m_info : nullptr;
    // An integer depth test without stencil in a loop of its own; stencil, float depth and the rest through
    // the general road's test at each pixel.
    if (depth && !(rs[D3DRS_STENCILENABLE] && info->aBits) && rs[D3DRS_ZENABLE] != D3DZB_FALSE &&
        info->format != D3DFMT_D32F_LOCKABLE && (info->bits == 16 || info->bits == 32)) {
        d.fastDepth = true;
        d.depthBytes = info->bits / 8;
        d.depthMask = Mask(info->rBits);
        d.depthShift = info->rShift;
        d.depthFunc = rs[D3DRS_ZFUNC];
        d.depthWrite = rs[D3DRS_ZWRITEENABLE];
        d.depthBias = Pd3dStateFloat(rs[D3DRS_DEPTHBIAS]);
    }
    if (!s_specialised || state->m_pixelShader || (rs[D3DRS_COLORWRITEENABLE] & 0xF) != 0xF ||
        (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8))
        return;
    d.specular = rs[D3DRS_SPECULARENABLE];
    d.tableFog = rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE;
    u32 blend = FAST_OPAQUE;
    if (rs[D3DRS_ALPHABLENDENABLE]) {
        // The factors of one colour and the operations; not the saturated source alpha, the "both" factors
        // or a blend of its own for alpha.
        const u32 src = rs[D3DRS_SRCBLEND], dest = rs[D3DRS_DESTBLEND];
        auto special = [](u32 factor) {
            return factor == D3DBLEND_SRCALPHASAT || factor == D3DBLEND_BOTHSRCALPHA ||
                   factor == D3DBLEND_BOTHINVSRCALPHA;
        };
        if (special(src) || special(dest) || rs[D3DRS_SEPARATEALPHABLENDENABLE]) return;
        if (src == D3DBLEND_SRCALPHA && dest == D3DBLEND_INVSRCALPHA && rs[D3DRS_BLENDOP] == D3DBLENDOP_ADD) {
            blend = FAST_ALPHA;
        } else {
            blend = FAST_FACTORS;
            d.blendSrc = src;
            d.blendDest = dest;
            d.blendOp = rs[D3DRS_BLENDOP];
            f32 constant[4];
            Pd3dColorToFloats(rs[D3DRS_BLENDFACTOR], constant);
            const f32 lanes[4] = {constant[2], constant[1], constant[0], constant[3]};
            memcpy(d.blendConstant, lanes, sizeof(lanes));
        }
    }
    const u32 *st = state->m_stageStates[0];
    if (st[D3DTSS_RESULTARG] != D3DTA_CURRENT || st[D3DTSS_TEXCOORDINDEX] ||
        st[D3DTSS_TEXTURETRANSFORMFLAGS] || state->m_stageStates[1][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        return;
    // The stage's operations as "texture times a colour", "the texture" or "a colour", the colour being the
    // diffuse one (the current one at the first stage) or the texture factor.
    enum Reads : u32 { READS_NONE, READS_TEXTURE, READS_DIFFUSE, READS_FACTOR };
    auto reads = [](u32 arg) {
        return arg == D3DTA_TEXTURE                           ? READS_TEXTURE
               : arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT ? READS_DIFFUSE
               : arg == D3DTA_TFACTOR                         ? READS_FACTOR
                                                              : READS_NONE;
    };
    // What an operation yields: the texture (times the colour `other` when `modulated`), or the colour
    // `other` alone; false for anything else.
    auto operation = [&](u32 op, u32 arg1, u32 arg2, bool *texture, bool *modulated, u32 *other) {
        const u32 a = reads(arg1), b = reads(arg2);
        *texture = *modulated = false;
        *other = READS_NONE;
        if (op == D3DTOP_MODULATE && (a == READS_TEXTURE) != (b == READS_TEXTURE) && a && b) {
            *texture = *modulated = true; // the product does not depend on the arguments' order
            *other = a == READS_TEXTURE ? b : a;
        } else if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) {
            const u32 picked = op == D3DTOP_SELECTARG1 ? a : b;
            if (picked == READS_TEXTURE)
                *texture = true;
            else
                *other = picked;
        } else if (op == D3DTOP_DISABLE) {
            *other = READS_DIFFUSE; // the alpha of the current colour passes on
        }
        return *texture || *other;
    };
    bool colorTexture, colorModulated, alphaTexture, alphaModulated;
    u32 colorOther, alphaOther;
    if (!operation(st[D3DTSS_COLOROP], st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], &colorTexture,
                   &colorModulated, &colorOther) ||
        !colorTexture || st[D3DTSS_COLOROP] == D3DTOP_DISABLE ||
        !operation(st[D3DTSS_ALPHAOP], st[D3DTSS_ALPHAARG1], st[D3DTSS_ALPHAARG2], &alphaTexture,
                   &alphaModulated, &alphaOther))
        return;
    const u32 alpha = alphaModulated ? FAST_MODULATE : alphaTexture ? FAST_TEXTURE_ALPHA : FAST_DIFFUSE_ALPHA;
    // The road multiplies the texture by a colour vector: the interpolated diffuse colour, with lanes taken
    // from the texture factor where the stage names it, or 1 where the colour is the texture's alone (the
    // product by 1 is the texel itself).
    {
        f32 factor[4];
        Pd3dColorToFloats(rs[D3DRS_TEXTUREFACTOR], factor);
        const f32 factorLanes[4] = {factor[2], factor[1], factor[0], factor[3]};
        d.colorFixed = false;
        for (u32 lane = 0; lane < 4; ++lane) {
            const u32 other = lane < 3 ? (colorModulated ? colorOther : READS_NONE) : alphaOther;
            const bool fixed = lane < 3 ? other != READS_DIFFUSE : other == READS_FACTOR;
            d.colorFixedMask[lane] = fixed ? 0xFFFFFFFFu : 0u;
            d.colorFixedValue[lane] = !fixed ? 0.0f : other == READS_FACTOR ? factorLanes[lane] : 1.0f;
            d.colorFixed = d.colorFixed || fixed;
        }
        // The alpha lane is read only when the alpha operation names a colour.
        d.colorAllFixed = d.colorFixedMask[0] && (d.colorFixedMask[3] || alpha == FAST_TEXTURE_ALPHA);
    }
    u32 filter = FAST_WHITE;
    d.texels = nullptr;
    d.texelFloats = nullptr;
    if (const CPd3dTextureData *texture = state->m_textures[0]) {
        const u32 *ss = state->m_samplerStates[0];
        const D3DFORMAT tf = texture->m_format;
        if (texture->m_kind != PD3D_KIND_TEXTURE || tf == D3DFMT_V8U8 || tf == D3DFMT_X8L8V8U8 ||
            tf == D3DFMT_Q8W8V8U8)
            return;
        u32 first = texture->m_lod > ss[D3DSAMP_MAXMIPLEVEL] ? texture->m_lod : ss[D3DSAMP_MAXMIPLEVEL];
        if (first >= texture->m_levels) first = texture->m_levels - 1;
        const u32 last = texture->m_levels - 1;
        // One level read with one filter, or the level of detail chooses (see Pd3dSample).
        const bool single = ss[D3DSAMP_MAGFILTER] == ss[D3DSAMP_MINFILTER] &&
                            (first == last || ss[D3DSAMP_MIPFILTER] == D3DTEXF_NONE);
        if (!single && last >= FAST_MIP_LEVELS) return;
        const u32 u = ss[D3DSAMP_ADDRESSU], v = ss[D3DSAMP_ADDRESSV];
        if (u == D3DTADDRESS_BORDER || v == D3DTADDRESS_BORDER) return;
        CPd3dSurface *level = texture->Surface(0, first);
        const Pd3dShadow shadow = Pd3dSurfaceShadow(level);
        d.texels = shadow.texels;
        d.texelFloats = FastFloatShadow(level, shadow);
        d.texWidth = shadow.width;
        d.texHeight = shadow.height;
        filter = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? FAST_LINEAR : FAST_POINT;
        // Point sampling reads one texel a pixel, often far from the last (glyphs from a sheet): the words,
        // a quarter of the lanes' bytes, stay in the caches where the lanes of a large texture would not.
        if (filter == FAST_POINT && (size_t)d.texWidth * d.texHeight > FAST_POINT_LANE_TEXELS)
            d.texelFloats = nullptr;
        // Unknown modes wrap, as in the general sampler.
        auto mode = [](u32 address) {
            return address == D3DTADDRESS_CLAMP || address == D3DTADDRESS_MIRROR ||
                           address == D3DTADDRESS_MIRRORONCE
                       ? address
                       : (u32)D3DTADDRESS_WRAP;
        };
        d.addressU = mode(u);
        d.addressV = mode(v);
        auto powerOfTwo = [](u32 size) { return (size & (size - 1)) == 0; };
        d.maskU = d.addressU == D3DTADDRESS_WRAP && powerOfTwo(d.texWidth) ? (i32)d.texWidth - 1 : -1;
        d.maskV = d.addressV == D3DTADDRESS_WRAP && powerOfTwo(d.texHeight) ? (i32)d.texHeight - 1 : -1;
        if (!single) {
            for (u32 index = first; index <= last; ++index) {
                CPd3dSurface *surface = texture->Surface(0, index);
                const Pd3dShadow mip = Pd3dSurfaceShadow(surface);
                FastLevel &out = d.mips[index];
                out = {mip.texels, FastFloatShadow(surface, mip), mip.width, mip.height, -1, -1};
                out.maskU = d.addressU == D3DTADDRESS_WRAP && powerOfTwo(mip.width) ? (i32)mip.width - 1 : -1;
                out.maskV =
                    d.addressV == D3DTADDRESS_WRAP && powerOfTwo(mip.height) ? (i32)mip.height - 1 : -1;
            }
            d.mipFirst = first;
            d.mipLast = last;
            d.mipFilter = ss[D3DSAMP_MIPFILTER];
            d.magLinear = ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
            d.minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
            d.mipBias = Pd3dStateFloat(ss[D3DSAMP_MIPMAPLODBIAS]);
            filter = FAST_MIP;
        }
    }
    f32 fog[4];
    Pd3dColorToFloats(rs[D3DRS_FOGCOLOR], fog);
    const f32 lanes[4] = {fog[2], fog[1], fog[0], fog[3]};
    memcpy(d.fogColor, lanes, sizeof(lanes));
    d.fastX8 = format == D3DFMT_X8R8G8B8;
    d.alphaTest = rs[D3DRS_ALPHATESTENABLE];
    d.span = FastSpanOf(filter, blend, alpha, rs[D3DRS_FOGENABLE], false);
    d.spanPerspective = FastSpanOf(filter, blend, alpha, rs[D3DRS_FOGENABLE], true);
}

// Whether a pre-transformed triangle lies wholly above or below the rows the state may write, or on rows of
// other bands only, by a margin that covers the snapping of its corners (NaN positions are never outside:
// the rasterizer rejects them).
bool OutsideRows(const DrawState &d, const Pd3dVertexOut *const t[3]) {
    // Points of the point fill may be larger than the margin.
    if (!d.transformed || d.rs[D3DRS_FILLMODE] == D3DFILL_POINT) return false;
    const f32 a = t[0]->pos[1], b = t[1]->pos[1], c = t[2]->pos[1];
    const f32 top = (f32)d.clip.top - 1.0f, bottom = (f32)d.clip.bottom + 1.0f;
    if ((a < top && b < top && c < top) || (a > bottom && b > bottom && c > bottom)) return true;
    if (d.bands <= 1) return false;
    // Within the rows, the band's own: a pixel row from one above the highest corner to one below the lowest.
    const f32 low = std::min(a, std::min(b, c)), high = std::max(a, std::max(b, c));
    if (!(low >= top && high <= bottom))
        return false; // NaN, or reaching past the rows: the rasterizer decides
    const i32 first = std::max((i32)d.clip.top, (i32)floorf(low) - 1);
    const i32 last = std::min((i32)d.clip.bottom - 1, (i32)floorf(high) + 1);
    return first > last || !AnyRowInBand(d, first, last);
}

// The primitives of a draw, in the order the draw gives them, on the rows of the state's band.
void DrawPrimitives(DrawState &d, D3DPRIMITIVETYPE type, u32 n, const Pd3dVertexOut *v) {
    switch (type) {
    case D3DPT_POINTLIST:
        for (u32 i = 0; i < n; ++i) DrawPoint(d, v[i]);
        break;
    case D3DPT_LINELIST:
        for (u32 i = 0; i < n; ++i) DrawLine(d, v[2 * i], v[2 * i + 1]);
        break;
    case D3DPT_LINESTRIP:
        for (u32 i = 0; i < n; ++i) DrawLine(d, v[i], v[i + 1]);
        break;
    case D3DPT_TRIANGLELIST:
        for (u32 i = 0; i < n; ++i) {
            const Pd3dVertexOut *t[3] = {&v[3 * i], &v[3 * i + 1], &v[3 * i + 2]};
            if (!OutsideRows(d, t)) DrawTriangle(d, t);
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        for (u32 i = 0; i < n; ++i) {
            // Every second triangle turns the other way round; its first vertex still leads.
            const Pd3dVertexOut *t[3] = {&v[i], &v[i + 1 + (i & 1)], &v[i + 2 - (i & 1)]};
            if (!OutsideRows(d, t)) DrawTriangle(d, t);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (u32 i = 0; i < n; ++i) {
            const Pd3dVertexOut *t[3] = {&v[i + 1], &v[i + 2], &v[0]};
            if (!OutsideRows(d, t)) DrawTriangle(d, t);
        }
        break;
    default: break;
    }
}

bool s_deferred = true;

// Waiting draws are drawn once this many vertices or draws are held (about 24 MB or 3 MB).
constexpr size_t PENDING_VERTICES = 1u << 17;
constexpr size_t PENDING_DRAWS = 4096;

struct PendingDraw {
    DrawState d; // bands set when drawn
    D3DPRIMITIVETYPE type;
    u32 primitiveCount;
    size_t firstVertex; // in the vertex store
};

bool SamePixelState(const Pd3dPixelState &a, const Pd3dPixelState &b) {
    return a.m_pixelShader == b.m_pixelShader && !memcmp(a.m_textures, b.m_textures, sizeof(a.m_textures)) &&
           !memcmp(a.m_renderStates, b.m_renderStates, sizeof(a.m_renderStates)) &&
           !memcmp(a.m_stageStates, b.m_stageStates, sizeof(a.m_stageStates)) &&
           !memcmp(a.m_samplerStates, b.m_samplerStates, sizeof(a.m_samplerStates)) &&
           a.m_psConstants == b.m_psConstants;
}

} // namespace

struct Pd3dPendingDraws {
    // Vertices of the waiting draws as the vertex stage left them (grown by hand: never cleared).
    std::unique_ptr<Pd3dVertexOut[]> vertices;
    size_t vertexCount = 0, vertexCapacity = 0;
    std::vector<PendingDraw> draws;
    // Copies of the pixel stage's state; consecutive draws of one state share one.
    std::vector<std::unique_ptr<Pd3dPixelState>> states;
    // The translated pixel programs of the waiting draws, set up for each.
    std::vector<std::unique_ptr<Pd3dPsDraw>> programs;
    // Surfaces the waiting draws write and textures they may sample: a new draw that samples one of the
    // former or writes into one of the latter waits for them first.
    std::vector<CPd3dSurface *> written;
    std::vector<const CPd3dTextureData *> sampled;
    // The most rows a waiting draw may write.
    u32 rows = 0;

    Pd3dVertexOut *Reserve(size_t count) {
        if (vertexCount + count > vertexCapacity) {
            const size_t capacity = std::max(vertexCount + count, 2 * vertexCapacity);
            std::unique_ptr<Pd3dVertexOut[]> grown(new Pd3dVertexOut[capacity]);
            if (vertexCount) memcpy(grown.get(), vertices.get(), vertexCount * sizeof(Pd3dVertexOut));
            vertices = std::move(grown);
            vertexCapacity = capacity;
        }
        return vertices.get() + vertexCount;
    }
    bool Writes(const CPd3dTextureData *texture) const {
        for (const CPd3dSurface *surface : written)
            if (surface->m_container == texture) return true;
        return false;
    }
    bool Samples(const CPd3dSurface *surface) const {
        return surface->m_container &&
               std::find(sampled.begin(), sampled.end(), surface->m_container) != sampled.end();
    }
    void Clear() {
        vertexCount = 0;
        draws.clear();
        states.clear();
        programs.clear();
        written.clear();
        sampled.clear();
        rows = 0;
    }
};

void Pd3dPendingDeleter::operator()(Pd3dPendingDraws *pending) const {
    delete pending;
}

void Pd3dTestSetSpecialised(bool on) {
    s_specialised = on;
}

void Pd3dTestSetDeferred(bool on) {
    s_deferred = on;
}

void Pd3dFlushDraws(CPd3dDevice *device) {
    Pd3dPendingDraws *pending = device ? device->m_pending.get() : nullptr;
    if (!pending || pending->draws.empty()) return;
    // The target's rows are dealt to the raster threads in blocks; each thread draws every waiting draw on
    // its own rows, in the order of the calls, so every pixel sees the draws in that order. Bands only pay
    // when the draws cover more than a few row blocks.
    const u32 bands = pending->rows < (2u << BAND_SHIFT) ? 1 : Pd3dRasterThreads();
    const Pd3dVertexOut *vertices = pending->vertices.get();
    i32 top = pending->draws[0].d.clip.top, bottom = pending->draws[0].d.clip.bottom;
    bool screenSpace = true;
    for (const PendingDraw &draw : pending->draws) {
        top = std::min(top, (i32)draw.d.clip.top);
        bottom = std::max(bottom, (i32)draw.d.clip.bottom);
        screenSpace = screenSpace && draw.d.transformed;
    }
    // Pre-transformed draws go over the target a slab of rows at a time, so that the later draws find the
    // pixels the earlier ones left still in the caches (overlapping panels and text read what lies beneath);
    // their triangles on other rows are passed over at once. Triangles in clip space would be clipped again
    // on every slab: those draws take the target in one pass.
    const i32 slabRows = screenSpace ? SLAB_ROWS : bottom - top;
    Pd3dParallel(bands, [&](u32 band) {
        for (i32 slab = top; slab < bottom; slab += slabRows) {
            for (const PendingDraw &draw : pending->draws) {
                DrawState d = draw.d;
                d.bands = bands;
                d.band = band;
                d.clip.top = std::max((i32)d.clip.top, slab);
                d.clip.bottom = std::min((i32)d.clip.bottom, slab + slabRows);
                if (d.clip.top >= d.clip.bottom) continue;
                DrawPrimitives(d, draw.type, draw.primitiveCount, vertices + draw.firstVertex);
            }
        }
    });
    // What reads the surfaces next (shadows, read-backs) sees them changed.
    for (CPd3dSurface *surface : pending->written) ++surface->m_stamp;
    ++device->m_stats.flushes;
    pending->Clear();
}

void Pd3dFlushDrawsFor(CPd3dSurface *surface, bool write) {
    Pd3dPendingDraws *pending = surface->m_device ? surface->m_device->m_pending.get() : nullptr;
    if (!pending || pending->draws.empty()) return;
    const bool written =
        std::find(pending->written.begin(), pending->written.end(), surface) != pending->written.end();
    if (written || (write && pending->Samples(surface))) Pd3dFlushDraws(surface->m_device);
}

void Pd3dFlushDrawsFor(CPd3dTextureData *texture) {
    Pd3dPendingDraws *pending = texture->m_device ? texture->m_device->m_pending.get() : nullptr;
    if (!pending || pending->draws.empty()) return;
    const bool sampled =
        std::find(pending->sampled.begin(), pending->sampled.end(), texture) != pending->sampled.end();
    if (sampled || pending->Writes(texture)) Pd3dFlushDraws(texture->m_device);
}

void Pd3dRasterize(CPd3dDevice *device, const Pd3dDraw &draw) {
    CPd3dSurface *target = device->m_renderTargets[0];
    if (!target || !(target->m_info->flags & PD3D_FORMAT_PACKED)) return;
    const u32 *rs = device->m_renderStates;
    CPd3dSurface *depth = device->m_depthStencil;
    if (!depth || (rs[D3DRS_ZENABLE] == D3DZB_FALSE && !rs[D3DRS_STENCILENABLE])) depth = nullptr;

    if (!device->m_pending) device->m_pending.reset(new Pd3dPendingDraws);
    Pd3dPendingDraws &pending = *device->m_pending;
    // A draw that samples what a waiting draw writes, or writes what one samples, waits for them.
    bool conflict = pending.Samples(target) || (depth && pending.Samples(depth));
    for (u32 sampler = 0; sampler < PD3D_SAMPLERS && !conflict; ++sampler)
        if (const CPd3dTextureData *texture = device->m_textures[sampler]) conflict = pending.Writes(texture);
    if (conflict || pending.vertexCount + draw.vertexCount > PENDING_VERTICES ||
        pending.draws.size() >= PENDING_DRAWS)
        Pd3dFlushDraws(device);

    // The vertices each primitive reads, in the order the primitives read them. The index buffer stays with
    // the thread between draws: large fresh allocations cost page faults and clearing on every draw.
    thread_local std::vector<u32> s_indices;
    if (s_indices.size() < draw.vertexCount) s_indices.resize(draw.vertexCount);
    // This thread's buffer, named so for the raster workers (a thread_local named in a job is the worker's).
    u32 *const indices = s_indices.data();
    if (draw.indexed) {
        const CPd3dBuffer *ib = device->m_indices;
        const u32 bytes = ib->m_format == D3DFMT_INDEX16 ? 2 : 4;
        const u8 *at = ib->m_bytes.data() + (size_t)draw.startIndex * bytes;
        for (u32 i = 0; i < draw.vertexCount; ++i, at += bytes) {
            u32 index = 0;
            memcpy(&index, at, bytes);
            indices[i] = (u32)((i64)draw.baseVertex + index);
        }
    } else {
        for (u32 i = 0; i < draw.vertexCount; ++i) indices[i] = draw.startVertex + i;
    }
    const Pd3dVertexSource source = {draw.userVertices, draw.userStride};
    // Every vertex is written whole below.
    Pd3dVertexOut *const vertices = pending.Reserve(draw.vertexCount);
    // Vertices are independent of one another: large draws share them out among the raster threads.
    const u32 vertexChunks = draw.vertexCount >= 512 ? Pd3dRasterThreads() : 1;
    bool ran[16], chunkTransformed[16];
    Pd3dParallel(vertexChunks, [&](u32 chunk) {
        const u32 first = (u32)((u64)draw.vertexCount * chunk / vertexChunks);
        const u32 end = (u32)((u64)draw.vertexCount * (chunk + 1) / vertexChunks);
        ran[chunk] = Pd3dProcessVertices(device, source, indices + first, end - first, vertices + first,
                                         &chunkTransformed[chunk]);
    });
    for (u32 chunk = 0; chunk < vertexChunks; ++chunk)
        if (!ran[chunk]) return;

    DrawState d = {};
    d.transformed = chunkTransformed[0];
    d.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    d.attrCount = ATTR_TEX + 4 * TexSetsUsed(device);
    d.viewport = device->m_viewport;
    const D3DVIEWPORT9 &vp = device->m_viewport;
    d.target = target;
    d.depth = depth;
    d.clip = {(i32)vp.X, (i32)vp.Y, (i32)(vp.X + vp.Width), (i32)(vp.Y + vp.Height)};
    if (!Intersect(&d.clip, target->Bounds())) return;
    if (depth && !Intersect(&d.clip, depth->Bounds())) return;

    // Clip planes: near and far, a guard band that keeps screen positions in range, and the enabled user
    // planes (in clip space, as the interface gives them to programs).
    const f32 extent = (f32)(vp.Width > vp.Height ? vp.Width : vp.Height) + 1.0f;
    const f32 guard = (SCREEN_LIMIT * 0.5f) / extent;
    const f32 fixed[6][4] = {{0, 0, 1, 0},      {0, 0, -1, 1},    {1, 0, 0, guard},
                             {-1, 0, 0, guard}, {0, 1, 0, guard}, {0, -1, 0, guard}};
    memcpy(d.planes, fixed, sizeof(fixed));
    d.planeCount = 6;
    if (rs[D3DRS_CLIPPING]) {
        const u32 enabled = rs[D3DRS_CLIPPLANEENABLE];
        for (u32 i = 0; i < PD3D_CLIP_PLANES; ++i)
            if (enabled & (1u << i))
                memcpy(d.planes[d.planeCount++], device->m_clipPlanes[i], 4 * sizeof(f32));
    }

    // The pixel stage's state as it is now, shared with the draw before when unchanged.
    const Pd3dPixelState &now = *device;
    if (pending.states.empty() || !SamePixelState(*pending.states.back(), now))
        pending.states.emplace_back(new Pd3dPixelState(now));
    d.state = pending.states.back().get();
    d.rs = d.state->m_renderStates;
    SetUpFast(d);
    d.program = nullptr;
    if (!d.span && s_specialised && d.state->m_pixelShader) {
        std::unique_ptr<Pd3dPsDraw> program(new Pd3dPsDraw);
        if (Pd3dPsSetUp(d.state, program.get())) {
            d.program = program.get();
            d.programWrite = ProgramWriteOf(d);
            d.fastX8 = d.target->m_info->format == D3DFMT_X8R8G8B8;
            d.span = d.spanPerspective = ProgramSpan;
            pending.programs.push_back(std::move(program));
        }
    }
    if (d.span) ++device->m_stats.specialised;
    // Textures are read by every band: their sampling shadows are made before the bands start.
    for (u32 sampler = 0; sampler < PD3D_SAMPLERS; ++sampler) {
        if (const CPd3dTextureData *texture = device->m_textures[sampler]) {
            for (const auto &surface : texture->m_surfaces) Pd3dSurfaceShadow(surface.get());
            if (std::find(pending.sampled.begin(), pending.sampled.end(), texture) == pending.sampled.end())
                pending.sampled.push_back(texture);
        }
    }
    if (std::find(pending.written.begin(), pending.written.end(), target) == pending.written.end())
        pending.written.push_back(target);
    if (depth && std::find(pending.written.begin(), pending.written.end(), depth) == pending.written.end())
        pending.written.push_back(depth);
    pending.rows = std::max(pending.rows, (u32)(d.clip.bottom - d.clip.top));
    pending.vertexCount += draw.vertexCount;
    pending.draws.push_back({d, draw.type, draw.primitiveCount, (size_t)(vertices - pending.vertices.get())});
    if (!s_deferred) Pd3dFlushDraws(device);
}
