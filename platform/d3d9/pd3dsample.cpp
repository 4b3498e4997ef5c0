/*
 * Turns surface memory into texels and filters them for the pixel stage. Surface bytes are decoded
 * to A8R8G8B8 words, and on request to floats, both cached on the surface until its stamp changes.
 * Pd3dSample resolves a cube direction to a face, derives the level of detail from the coordinate
 * derivatives and reads one or two levels through SampleLevel. That in turn applies the address
 * modes, converts the cached texels to floats and blends the neighbours when the filter is linear.
 */
#include "platform/d3d9/pd3draster.h"

#include <cmath>
#include <cstring>

namespace {

// Expands a 5:6:5 colour to A8R8G8B8 (opaque) by replicating the high bits.
u32 Expand565(u32 c) {
    // Five-bit 16 becomes 128 | 4 = 132 and 31 becomes 248 | 7 = 255, so full intensity stays
    // full.
    const u32 r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return 0xFF000000 | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
}

// Interpolated colours truncate, as the common decoders do.
u32 Mix(u32 a, u32 b, u32 wa, u32 wb, u32 div) {
    // Channels are mixed one at a time so that no product carries into its neighbour. The weights
    // add up to div, which keeps results within a byte: 100 and 50 at 2:1 give 250 / 3 = 83.
    u32 out = 0;
    for (u32 shift = 0; shift < 24; shift += 8)
        out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * wb) / div) << shift;
    return out | 0xFF000000;
}

// The four colours of a colour block; three-colour mode (with transparent black) only where allowed.
void BlockColors(const u8 *block, bool allowThree, u32 colors[4]) {
    const u32 c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
    colors[0] = Expand565(c0);
    colors[1] = Expand565(c1);
    // The order of the two raw 16-bit colours selects the mode. Equal colours fall into
    // three-colour mode where it is allowed; DXT2 to DXT5 blocks pass false and get four colours
    // whatever the order.
    if (c0 > c1 || !allowThree) {
        colors[2] = Mix(colors[0], colors[1], 2, 1, 3);
        colors[3] = Mix(colors[0], colors[1], 1, 2, 3);
    } else {
        colors[2] = Mix(colors[0], colors[1], 1, 1, 2);
        colors[3] = 0;
    }
}

// Sampling-shadow texel of one pixel of an uncompressed format.
u32 ShadowTexel(const Pd3dFormatInfo *info, const u8 *pixel) {
    D3DCOLOR color;
    // Formats with a plain colour layout are finished here; the switch handles what this call
    // turns down.
    if (Pd3dFormatUnpackColor(info, pixel, &color)) return color;
    switch (info->format) {
    // The multiplication copies the luminance byte into red, green and blue: 0x80 becomes
    // 0x808080.
    case D3DFMT_L8: return 0xFF000000 | pixel[0] * 0x010101u;
    case D3DFMT_A8L8: return ((u32)pixel[1] << 24) | pixel[0] * 0x010101u;
    case D3DFMT_A4L4: {
        // Times 17 spreads four bits over eight: 15 gives 255, 8 gives 136.
        const u32 l = (pixel[0] & 15) * 17, a = (pixel[0] >> 4) * 17;
        return (a << 24) | l * 0x010101u;
    }
    // The high byte of the little-endian word is kept, the low one dropped.
    case D3DFMT_L16: return 0xFF000000 | pixel[1] * 0x010101u;
    // The signed bytes stay raw, u in bits 0 to 7 and v in bits 8 to 15; Pd3dTexelFloats must be
    // given the same format to read them back.
    case D3DFMT_V8U8: return pixel[0] | ((u32)pixel[1] << 8);
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8: {
        u32 raw;
        memcpy(&raw, pixel, 4);
        return raw;
    }
    case D3DFMT_R32F: {
        f32 value;
        memcpy(&value, pixel, 4);
        // Red is clamped to 0..1 and reduced to eight bits, so 2.5 reads as 1; green, blue and
        // alpha are full.
        return 0xFF00FFFF | (Pd3dChannel8(value) << 16);
    }
    default: return 0xFF000000;
    }
}

// Takes the low byte of a shifted word as signed. Both -127 and -128 must give -1, hence the
// clamp: -128 / 127 alone would fall just below it.
f32 Signed8(u32 byte) {
    const f32 value = (f32)(i8)(u8)byte / 127.0f;
    return value < -1.0f ? -1.0f : value;
}

} // namespace

// A shadow texel as red, green, blue, alpha.
void Pd3dTexelFloats(D3DFORMAT format, u32 texel, f32 out[4]) {
    switch (format) {
    case D3DFMT_V8U8:
        out[0] = Signed8(texel);
        out[1] = Signed8(texel >> 8);
        // Channels the format does not hold read as one.
        out[2] = out[3] = 1.0f;
        return;
    case D3DFMT_X8L8V8U8:
        out[0] = Signed8(texel);
        out[1] = Signed8(texel >> 8);
        out[2] = (f32)((texel >> 16) & 0xFF) / 255.0f;
        out[3] = 1.0f;
        return;
    case D3DFMT_Q8W8V8U8:
        out[0] = Signed8(texel);
        out[1] = Signed8(texel >> 8);
        out[2] = Signed8(texel >> 16);
        out[3] = Signed8(texel >> 24);
        return;
    default: Pd3dColorToFloats(texel, out);
    }
}

namespace {

// A texel index along one axis under an address mode; -1 for the border.
i32 Address(i32 i, i32 size, u32 mode) {
    switch (mode) {
    case D3DTADDRESS_MIRROR: {
        // The pattern repeats every two sizes, its second half running backwards. With size 4,
        // index 5 gives 8 - 1 - 5 = 2, and index -1 becomes 7 and then 0.
        const i32 period = 2 * size;
        i32 m = i % period;
        if (m < 0) m += period;
        return m < size ? m : period - 1 - m;
    }
    case D3DTADDRESS_CLAMP: return i < 0 ? 0 : i >= size ? size - 1 : i;
    case D3DTADDRESS_BORDER: return i < 0 || i >= size ? -1 : i;
    case D3DTADDRESS_MIRRORONCE: {
        // One reflection about zero, then a clamp: with size 4, -3 gives 2 and -6 gives 5, held at
        // 3.
        if (i < 0) i = -1 - i;
        return i >= size ? size - 1 : i;
    }
    default: {
        // The remainder takes the sign of i, so -1 with size 4 leaves -1 and needs the size added
        // to reach 3. Unlisted modes wrap as well.
        i32 m = i % size;
        return m < 0 ? m + size : m;
    }
    }
}

// What stays fixed while one sample is taken. The pointers are borrowed, and face stays 0 unless
// the texture is a cube map.
struct Sampler {
    const CPd3dTextureData *texture;
    u32 face;
    const u32 *states;
};

void Texel(const Sampler &s, const Pd3dShadow &level, i32 x, i32 y, f32 out[4]) {
    x = Address(x, (i32)level.width, s.states[D3DSAMP_ADDRESSU]);
    y = Address(y, (i32)level.height, s.states[D3DSAMP_ADDRESSV]);
    // A negative index comes only from border addressing. One axis outside is enough, and the
    // border colour is read as A8R8G8B8 whatever the texture's format.
    if (x < 0 || y < 0) {
        Pd3dColorToFloats(s.states[D3DSAMP_BORDERCOLOR], out);
        return;
    }
    Pd3dTexelFloats(s.texture->m_format, level.texels[(size_t)y * level.width + x], out);
}

void SampleLevel(const Sampler &s, u32 levelIndex, bool linear, f32 u, f32 v, f32 out[4]) {
    CPd3dSurface *surface = s.texture->Surface(s.face, levelIndex);
    const Pd3dShadow level = Pd3dSurfaceShadow(surface);
    const f32 x = Pd3dTexelBounded(u * (f32)level.width), y = Pd3dTexelBounded(v * (f32)level.height);
    if (!linear) {
        Texel(s, level, (i32)floorf(x), (i32)floorf(y), out);
        return;
    }
    // Texel centres lie at half-integers of the scaled coordinates.
    const f32 gx = x - 0.5f, gy = y - 0.5f;
    // At width 4, u = 0.5 gives x = 2 and gx = 1.5, so texels 1 and 2 are blended half and half.
    const f32 fx = floorf(gx), fy = floorf(gy);
    const i32 x0 = (i32)fx, y0 = (i32)fy;
    const f32 tx = gx - fx, ty = gy - fy;
    f32 t00[4], t10[4], t01[4], t11[4];
    // Neighbours go through the address mode separately, so a wrapped texture blends its last
    // column with its first.
    Texel(s, level, x0, y0, t00);
    Texel(s, level, x0 + 1, y0, t10);
    Texel(s, level, x0, y0 + 1, t01);
    Texel(s, level, x0 + 1, y0 + 1, t11);
    for (u32 c = 0; c < 4; ++c) {
        const f32 top = t00[c] + (t10[c] - t00[c]) * tx, bottom = t01[c] + (t11[c] - t01[c]) * tx;
        out[c] = top + (bottom - top) * ty;
    }
}

// Cube maps: the face of the largest coordinate, and the face's own s, t and major axis as signed picks of
// the direction's components (the documented layout): s = sSign * c[sAxis], t = tSign * c[tAxis],
// major = mSign * c[mAxis].
struct CubeAxes {
    u32 face;
    u32 sAxis, tAxis, mAxis;
    f32 sSign, tSign, mSign;
};

// Ties go to x before y before z, and a zero component counts as positive. Direction (1, 0.5, 0)
// picks face 0 with s = 0, t = -0.5 and major 1, which CubeCoordinates turns into u = 0.5, v =
// 0.25.
CubeAxes CubeFace(const f32 c[3]) {
    const f32 ax = fabsf(c[0]), ay = fabsf(c[1]), az = fabsf(c[2]);
    if (ax >= ay && ax >= az)
        return c[0] >= 0 ? CubeAxes{0, 2, 1, 0, -1.0f, -1.0f, 1.0f}
                         : CubeAxes{1, 2, 1, 0, 1.0f, -1.0f, -1.0f};
    if (ay >= az)
        return c[1] >= 0 ? CubeAxes{2, 0, 2, 1, 1.0f, 1.0f, 1.0f} : CubeAxes{3, 0, 2, 1, 1.0f, -1.0f, -1.0f};
    return c[2] >= 0 ? CubeAxes{4, 0, 1, 2, 1.0f, -1.0f, 1.0f} : CubeAxes{5, 0, 1, 2, -1.0f, -1.0f, -1.0f};
}

// The face's u, v in 0..1 at a direction, and their screen derivatives from the direction's (the quotient
// rule on u = (s / major + 1) / 2, the major axis changing too).
void CubeCoordinates(const CubeAxes &a, const f32 c[3], const f32 dx[3], const f32 dy[3], f32 *u, f32 *v,
                     f32 uvDx[2], f32 uvDy[2]) {
    f32 major = a.mSign * c[a.mAxis];
    // A zero or NaN major axis would spoil the divisions below; with 1 in its place the zero
    // direction lands at the face's centre.
    if (!(major > 0.0f)) major = 1.0f;
    const f32 sc = a.sSign * c[a.sAxis], tc = a.tSign * c[a.tAxis];
    *u = 0.5f * (sc / major + 1.0f);
    *v = 0.5f * (tc / major + 1.0f);
    const f32 *derivatives[2] = {dx, dy};
    // Indexed by coordinate, then by screen direction: out[0][1] is the change of u along screen y
    // and lands in uvDy[0].
    f32 *out[2][2] = {{&uvDx[0], &uvDy[0]}, {&uvDx[1], &uvDy[1]}};
    for (u32 k = 0; k < 2; ++k) {
        const f32 *d = derivatives[k];
        const f32 dm = a.mSign * d[a.mAxis];
        *out[0][k] = 0.5f * (a.sSign * d[a.sAxis] * major - sc * dm) / (major * major);
        *out[1][k] = 0.5f * (a.tSign * d[a.tAxis] * major - tc * dm) / (major * major);
    }
}

} // namespace

void Pd3dDecodeDxtBlock(D3DFORMAT format, const u8 *block, u32 out[16]) {
    const bool dxt1 = format == D3DFMT_DXT1;
    // A DXT1 block is eight bytes of colour; in the other formats eight bytes of alpha come first.
    const u8 *colorBlock = dxt1 ? block : block + 8;
    u32 colors[4];
    BlockColors(colorBlock, dxt1, colors);
    const u32 indices =
        colorBlock[4] | (colorBlock[5] << 8) | (colorBlock[6] << 16) | ((u32)colorBlock[7] << 24);
    // Two bits a texel, the first texel in the lowest bits.
    for (u32 i = 0; i < 16; ++i) out[i] = colors[(indices >> (2 * i)) & 3];
    if (format == D3DFMT_DXT2 || format == D3DFMT_DXT3) {
        for (u32 i = 0; i < 16; ++i) {
            // Explicit alpha holds two texels a byte, the low nibble first.
            const u32 a = (block[i / 2] >> (4 * (i & 1))) & 15;
            out[i] = (out[i] & 0xFFFFFF) | ((a * 17) << 24);
        }
    } else if (format == D3DFMT_DXT4 || format == D3DFMT_DXT5) {
        const u32 a0 = block[0], a1 = block[1];
        u32 alphas[8] = {a0, a1};
        // With a0 above a1 six steps lie between them: 255 and 0 give 6 * 255 / 7 = 218 for index
        // 2. Otherwise, equality included, there are four steps, and indices 6 and 7 are fixed at
        // 0 and 255.
        if (a0 > a1) {
            for (u32 i = 1; i < 7; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            for (u32 i = 1; i < 5; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            alphas[6] = 0;
            alphas[7] = 255;
        }
        // The sixteen 3-bit indices cross byte boundaries, so the six bytes are gathered into one
        // word first.
        u64 bits = 0;
        for (u32 i = 0; i < 6; ++i) bits |= (u64)block[2 + i] << (8 * i);
        for (u32 i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFF) | (alphas[(bits >> (3 * i)) & 7] << 24);
    }
}

// The texels belong to the surface, and the pointer holds only until a later call rebuilds them.
// Whatever writes the level must change m_stamp, or the old texels are returned.
const Pd3dShadow Pd3dSurfaceShadow(CPd3dSurface *surface) {
    const u32 width = surface->m_desc.Width, height = surface->m_desc.Height;
    if (surface->m_shadowStamp != surface->m_stamp) {
        const Pd3dFormatInfo *info = surface->m_info;
        surface->m_shadow.resize((size_t)width * height);
        u32 *texels = surface->m_shadow.data();
        if (info->block > 1) {
            u32 decoded[16];
            // Block counts round up, so a 6-texel width takes two blocks. For these formats the
            // pitch spans a row of blocks and info->bits counts a whole block.
            for (u32 by = 0; by < (height + 3) / 4; ++by) {
                for (u32 bx = 0; bx < (width + 3) / 4; ++bx) {
                    Pd3dDecodeDxtBlock(info->format,
                                       surface->m_bits.data() + (size_t)by * surface->m_pitch +
                                           bx * (info->bits / 8),
                                       decoded);
                    for (u32 i = 0; i < 16; ++i) {
                        const u32 x = bx * 4 + i % 4, y = by * 4 + i / 4;
                        // Texels of an edge block that lie beyond the level are dropped.
                        if (x < width && y < height) texels[(size_t)y * width + x] = decoded[i];
                    }
                }
            }
        } else if (info->format == D3DFMT_A8R8G8B8 || info->format == D3DFMT_X8R8G8B8) {
            // The shadow's own layout: rows copied as words (render targets are read back every frame).
            const u32 opaque = info->format == D3DFMT_X8R8G8B8 ? 0xFF000000 : 0;
            // Rows are copied singly because the surface's pitch need not equal width * 4. The
            // unused byte of X8R8G8B8 is then forced to full alpha.
            for (u32 y = 0; y < height; ++y) {
                const u8 *row = surface->Pixel(0, y);
                u32 *out = texels + (size_t)y * width;
                memcpy(out, row, (size_t)width * 4);
                if (opaque)
                    for (u32 x = 0; x < width; ++x) out[x] |= opaque;
            }
        } else {
            for (u32 y = 0; y < height; ++y)
                for (u32 x = 0; x < width; ++x)
                    texels[(size_t)y * width + x] = ShadowTexel(info, surface->Pixel(x, y));
        }
        surface->m_shadowStamp = surface->m_stamp;
    }
    return {surface->m_shadow.data(), width, height};
}

const f32 *Pd3dSurfaceFloats(CPd3dSurface *surface) {
    const Pd3dShadow shadow = Pd3dSurfaceShadow(surface);
    const size_t count = (size_t)shadow.width * shadow.height;
    // A level of exactly 1024 x 1024 still qualifies and takes 16 MiB as floats.
    if (count > PD3D_SURFACE_FLOATS) return nullptr;
    // The size test also catches floats that were never built while the stamps happen to match.
    if (surface->m_sampleFloatStamp != surface->m_stamp || surface->m_sampleFloats.size() != 4 * count) {
        surface->m_sampleFloats.resize(4 * count);
        f32 *out = surface->m_sampleFloats.data();
        const D3DFORMAT format = surface->m_desc.Format;
        for (size_t i = 0; i < count; ++i) Pd3dTexelFloats(format, shadow.texels[i], out + 4 * i);
        surface->m_sampleFloatStamp = surface->m_stamp;
    }
    return surface->m_sampleFloats.data();
}

void Pd3dSample(const Pd3dPixelState *state, u32 sampler, const f32 coord[4], const f32 dx[4],
                const f32 dy[4], f32 lodBias, f32 out[4]) {
    // An index past the last sampler counts as having no texture.
    const CPd3dTextureData *texture = sampler < PD3D_SAMPLERS ? state->m_textures[sampler] : nullptr;
    if (!texture) {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    Sampler s = {texture, 0, state->m_samplerStates[sampler]};
    // The coordinates read and their screen derivatives: a cube map's are those of its face.
    f32 u = coord[0], v = coord[1], uvDx[2] = {dx[0], dx[1]}, uvDy[2] = {dy[0], dy[1]};
    if (texture->m_kind == PD3D_KIND_CUBE_TEXTURE) {
        const CubeAxes axes = CubeFace(coord);
        s.face = axes.face;
        CubeCoordinates(axes, coord, dx, dy, &u, &v, uvDx, uvDy);
    }
    // The first level sampled: the larger of the texture's level of detail and the sampler's.
    u32 first =
        texture->m_lod > s.states[D3DSAMP_MAXMIPLEVEL] ? texture->m_lod : s.states[D3DSAMP_MAXMIPLEVEL];
    // A limit beyond the chain reads the smallest level.
    if (first >= texture->m_levels) first = texture->m_levels - 1;
    const u32 last = texture->m_levels - 1;
    // Without mip levels to choose and with one filter either way, the level of detail changes nothing.
    if (s.states[D3DSAMP_MAGFILTER] == s.states[D3DSAMP_MINFILTER] &&
        (first == last || s.states[D3DSAMP_MIPFILTER] == D3DTEXF_NONE)) {
        SampleLevel(s, first, s.states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR, u, v, out);
        return;
    }
    const CPd3dSurface *top = texture->Surface(s.face, first);
    const f32 w = (f32)top->m_desc.Width, h = (f32)top->m_desc.Height;
    // Texels stepped over per pixel along screen x and y, the larger one deciding. On a 256-texel
    // width a derivative of 1/64 covers 4 texels, a level of detail of 2 counted from first.
    const f32 ex = hypotf(uvDx[0] * w, uvDx[1] * h), ey = hypotf(uvDy[0] * w, uvDy[1] * h);
    const f32 rho = ex > ey ? ex : ey;
    // With still coordinates the logarithm would be minus infinity; -100 replaces it, which means
    // magnification under ordinary biases.
    f32 lod = (rho > 0.0f ? log2f(rho) : -100.0f) + Pd3dStateFloat(s.states[D3DSAMP_MIPMAPLODBIAS]) + lodBias;
    // Only NaN differs from itself; it is treated as magnification.
    if (!(lod == lod)) lod = 0.0f;
    if (lod <= 0.0f) {
        SampleLevel(s, first, s.states[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR, u, v, out);
        return;
    }
    // Filters numbered above linear, such as anisotropic, are read as linear.
    const bool linear = s.states[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
    switch (s.states[D3DSAMP_MIPFILTER]) {
    case D3DTEXF_NONE: SampleLevel(s, first, linear, u, v, out); return;
    case D3DTEXF_POINT: {
        // Rounds to the nearest level: 1.4 gives 1, 1.5 gives 2. The limit is compared as a float,
        // before a huge value could overflow the conversion.
        const f32 level = (f32)first + floorf(lod + 0.5f);
        SampleLevel(s, level > (f32)last ? last : (u32)level, linear, u, v, out);
        return;
    }
    default: {
        const f32 level = (f32)first + lod;
        // Leaving here at the last level guarantees that low + 1 below exists.
        if (level >= (f32)last) {
            SampleLevel(s, last, linear, u, v, out);
            return;
        }
        const u32 low = (u32)level;
        // Level 1.25 takes three quarters of level 1 and one quarter of level 2.
        const f32 t = level - (f32)low;
        f32 a[4], b[4];
        SampleLevel(s, low, linear, u, v, a);
        SampleLevel(s, low + 1, linear, u, v, b);
        for (u32 c = 0; c < 4; ++c) out[c] = a[c] + (b[c] - a[c]) * t;
    }
    }
}
