// Inside of the Direct3D stand-in's drawing: vertices as the vertex stage leaves them, the pixel stage's
// input, texture sampling and the per-pixel operations shared by the rasterizer's files.
//
// Colours inside the pipeline are floats, red, green, blue, alpha, 0..1 for colour registers. Screen
// positions follow the interface's convention: pixel (x, y) has its centre at the integer point (x, y),
// not at (x + 0.5, y + 0.5).
#pragma once

#include "platform/d3d9/pd3dint.h"

#include <functional>

constexpr u32 PD3D_TEXCOORDS = 8;

// One vertex after the vertex stage. For pre-transformed vertices pos is already the screen position
// (x, y, z, 1/w) and `transformed` is set in the batch; otherwise pos is in clip space.
struct Pd3dVertexOut {
    f32 pos[4];
    f32 color[2][4]; // diffuse and specular
    f32 tex[PD3D_TEXCOORDS][4];
    f32 fog;   // vertex fog factor: 1 keeps the colour, 0 is all fog colour
    f32 psize; // point size in pixels; 0 when the vertex gives none
};

// The interpolated values of one pixel, with the screen derivatives of the texture coordinates (for the
// level of detail).
struct Pd3dPixelIn {
    i32 x, y;
    f32 z; // depth after bias, 0..1
    bool frontFace;
    f32 color[2][4];
    f32 tex[PD3D_TEXCOORDS][4];
    f32 texDx[PD3D_TEXCOORDS][4];
    f32 texDy[PD3D_TEXCOORDS][4];
    f32 fog;
};

// Textures: texels of one level as A8R8G8B8 words (signed formats keep their raw bytes), rebuilt when the
// level was written since.
struct Pd3dShadow {
    const u32 *texels;
    u32 width, height;
};
const Pd3dShadow Pd3dSurfaceShadow(CPd3dSurface *surface);
// Decodes one 4 x 4 block of a DXT format into 16 A8R8G8B8 texels, row by row.
void Pd3dDecodeDxtBlock(D3DFORMAT format, const u8 *block, u32 out[16]);

// A shadow texel as the sampler reads it: red, green, blue, alpha (signed formats in -1..1).
void Pd3dTexelFloats(D3DFORMAT format, u32 texel, f32 out[4]);
// The surface's shadow as Pd3dTexelFloats gives each texel, four floats a texel, rebuilt when the level was
// written since; null for levels of more than PD3D_SURFACE_FLOATS texels (read through the words).
constexpr u32 PD3D_SURFACE_FLOATS = 1024 * 1024;
const f32 *Pd3dSurfaceFloats(CPd3dSurface *surface);

// Texture coordinates scaled to texels, kept within +-1e9 so that huge or non-finite ones cannot overflow a
// texel index.
inline f32 Pd3dTexelBounded(f32 value) {
    if (!(value > -1e9f)) return -1e9f;
    return value < 1e9f ? value : 1e9f;
}
// floorf and its integer for values within +-1e9 (bounded texel coordinates): exact there.
inline i32 Pd3dTexelFloor(f32 value, f32 *floored) {
    i32 i = (i32)value;
    f32 f = (f32)i;
    if (f > value) {
        --i;
        f -= 1.0f;
    }
    *floored = f;
    return i;
}

// Sampling of the texture bound at a sampler, with its sampler states: coordinates u, v (w for cube maps),
// their screen derivatives, an extra level-of-detail bias. Writes red, green, blue, alpha; a sampler with no
// texture reads (0, 0, 0, 1).
void Pd3dSample(const Pd3dPixelState *state, u32 sampler, const f32 coord[4], const f32 dx[4],
                const f32 dy[4], f32 lodBias, f32 out[4]);

// Fixed-function texture stages: the pixel's colour before fog (specular added when enabled).
void Pd3dRunStages(const Pd3dPixelState *state, const Pd3dPixelIn &in, f32 out[4]);

// Vertex stage: the vertices [first, first + count) of the bound input (indices already resolved by the
// caller); false when the bound vertex program cannot run (the draw then writes nothing).
// One element of the bound vertex input (a declaration's, or those a flexible vertex format stands for).
struct Pd3dElement {
    u32 stream;
    u32 offset;
    u8 type;
    u8 usage;
    u8 usageIndex;
};
struct Pd3dVertexSource {
    const u8 *userVertices; // DrawPrimitiveUP's vertices for stream 0, else null
    u32 userStride;
};
u32 Pd3dInputElements(const CPd3dDevice *device, Pd3dElement *out); // at most MAXD3DDECLLENGTH
// One element of one vertex as four floats (missing components (0, 0, 0, 1)); false outside its buffer.
bool Pd3dFetchElement(const CPd3dDevice *device, const Pd3dVertexSource &source, const Pd3dElement &element,
                      u32 vertex, f32 out[4]);
bool Pd3dProcessVertices(CPd3dDevice *device, const Pd3dVertexSource &source, const u32 *indices, u32 count,
                         Pd3dVertexOut *out, bool *transformed);
// The same through the bound vertex program.
bool Pd3dRunVertexShader(CPd3dDevice *device, const Pd3dVertexSource &source, const u32 *indices, u32 count,
                         Pd3dVertexOut *out, bool *transformed);
// Texture coordinate sets a pixel program reads (its texture registers, and the sets whose derivatives its
// texture instructions sample by): the sets past them are never interpolated for it.
u32 Pd3dPixelProgramTexSets(const Pd3dProgram &program);
// The bound pixel program on one pixel: false when it discards the pixel (or cannot run).
bool Pd3dRunPixelShader(const Pd3dPixelState *state, Pd3dPixelIn &in, f32 out[4]);
// Translated pixel programs (Pd3dPsTranslate) on the pixels of a draw. The draw's samplers, constants and
// bump-mapping matrices are set up once (Pd3dPsSetUp); 2-D textures are read from their levels' floats, other
// textures through Pd3dSample.
constexpr u32 PD3D_PS_LEVELS = 16;
constexpr u32 PD3D_PS_STAGES = 4; // the stages programs before 1.4 sample
enum : u8 { PD3D_PS_SAMPLER_NONE, PD3D_PS_SAMPLER_GENERAL, PD3D_PS_SAMPLER_2D };
struct Pd3dPsLevel {
    const u32 *texels;
    const f32 *lanes; // null: converted from the words at each read
    i32 width, height;
    f32 fwidth, fheight;
    i32 maskU, maskV; // wrapping on a power-of-two size as a mask, else -1
};
struct Pd3dPsSampler {
    u8 kind;
    bool single; // one level with one filter, whatever the level of detail
    bool magLinear, minLinear;
    u32 first, last, mipFilter;
    f32 bias;
    u32 addressU, addressV;
    D3DFORMAT format;
    f32 border[4];
    Pd3dPsLevel levels[PD3D_PS_LEVELS];
};
struct Pd3dPsDraw {
    const Pd3dPsCode *code;
    const Pd3dPixelState *state;
    bool kills;      // the program may discard pixels
    bool readsColor; // it reads the colour registers
    u32 sampled;     // stages it samples (bits)
    u32 mipmapped;   // of those, the 2-D textures whose level of detail chooses the levels read
    f32 constants[8][4];
    f32 bump[PD3D_PS_STAGES][4]; // the bump-mapping matrix: 00, 01, 10, 11
    f32 bumpScale[PD3D_PS_STAGES], bumpOffset[PD3D_PS_STAGES];
    Pd3dPsSampler samplers[PD3D_PS_STAGES];
};
// One pixel's input: its coordinate sets, the screen derivatives of the sampled ones, its colours.
struct Pd3dPsPixel {
    f32 coord[PD3D_TEXCOORDS][4];
    f32 dx[PD3D_PS_STAGES][4], dy[PD3D_PS_STAGES][4];
    f32 color[2][4];
};
// False when the bound pixel program has no translation (or cannot run).
bool Pd3dPsSetUp(const Pd3dPixelState *state, Pd3dPsDraw *draw);
// The program on one pixel, as Pd3dRunPixelShader runs it: false when it discards the pixel.
bool Pd3dPsRun(const Pd3dPsDraw &draw, const Pd3dPsPixel &in, f32 out[4]);

// Fog factor of a fog mode (D3DFOG_*) at a distance, from the fog render states.
f32 Pd3dFogFactor(u32 mode, f32 distance, const u32 *renderStates);

// Channel helpers.
inline f32 Pd3dSaturate(f32 value) {
    return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
}
inline void Pd3dColorToFloats(D3DCOLOR color, f32 out[4]) {
    out[0] = (f32)((color >> 16) & 0xFF) / 255.0f;
    out[1] = (f32)((color >> 8) & 0xFF) / 255.0f;
    out[2] = (f32)(color & 0xFF) / 255.0f;
    out[3] = (f32)(color >> 24) / 255.0f;
}
inline u32 Pd3dChannel8(f32 value) {
    return (u32)(Pd3dSaturate(value) * 255.0f + 0.5f);
}
inline D3DCOLOR Pd3dFloatsToColor(const f32 in[4]) {
    return (Pd3dChannel8(in[3]) << 24) | (Pd3dChannel8(in[0]) << 16) | (Pd3dChannel8(in[1]) << 8) |
           Pd3dChannel8(in[2]);
}
inline f32 Pd3dStateFloat(u32 bits) {
    f32 value;
    static_assert(sizeof(value) == sizeof(bits));
    __builtin_memcpy(&value, &bits, sizeof(value));
    return value;
}

// Threads that draw (the caller included): the setting TN_D3D9_THREADS, 2 by default.
u32 Pd3dRasterThreads();
// Runs job(band) for every band in [0, bands) on the raster workers and the calling thread, and returns once
// all are done.
void Pd3dParallel(u32 bands, const std::function<void(u32)> &job);
