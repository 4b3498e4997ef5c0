#include "tools/mapgen/mapgentiles.h"

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgblt.h"

#include <cmath>

namespace {

constexpr u32 SIDE = 256, HALF = 128;
constexpr f32 PI = 3.14159265f;

f32 Clamp01(f32 v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

// A soft step from 0 to 1 as d passes from edge - 0.06 to edge + 0.06.
f32 Soft(f32 d, f32 edge) {
    return Clamp01((d - edge) / 0.12f + 0.5f);
}

u32 Channel(u32 rgb, u32 shift) {
    return rgb >> shift & 0xFF;
}

// The colour scaled by 1 + amount, per channel, clamped.
u32 Shade(u32 rgb, f32 amount) {
    u32 out = 0;
    for (u32 shift : {0u, 8u, 16u}) {
        const f32 c = (f32)Channel(rgb, shift) * (1 + amount);
        out |= (u32)std::lround(c < 0 ? 0 : c > 255 ? 255 : c) << shift;
    }
    return out;
}

u32 Mix(u32 a, u32 b, f32 t) {
    u32 out = 0;
    for (u32 shift : {0u, 8u, 16u})
        out |= (u32)std::lround((f32)Channel(a, shift) * (1 - t) + (f32)Channel(b, shift) * t) << shift;
    return out;
}

// A soft pattern over the tile that repeats across its borders: a few waves, -1 to 1.
f32 Pattern(u32 x, u32 y, u32 seed) {
    const f32 u = (f32)x / SIDE * 2 * PI, v = (f32)y / SIDE * 2 * PI;
    return (std::sin(u * (3 + seed) + v * 2) + std::sin(v * (5 + seed) - u) + std::sin((u + v) * 7)) / 3;
}

// A DXT3 (or DXT1) ATTX file of width x height texels of colour(x, y) (ARGB), with its whole level chain.
template <typename F> MapGenBytes TextureFile(u32 format, u32 width, u32 height, F colour) {
    std::vector<u32> texels(width * height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) texels[y * width + x] = colour(x, y);
    const ImgDims dims = {width, height};
    void **image = GrImageAlloc(format, dims, 0, nullptr);
    const void *source[1] = {texels.data()};
    GrImageBltRect(image, nullptr, format, ImgPoint{0, 0}, dims, (void *const *)source, nullptr,
                   GR_FORMAT_ARGB8888, ImgRect{0, 0, width, height}, dims, 1, 0);
    GrImageBuildMips(image, nullptr, format, dims, 1, 0, 0);
    TArray<u8> bytes;
    GrImageEncode(&bytes, u"attx", image, nullptr, format, dims, 0);
    GrImageFree(image);
    return MapGenBytes(bytes.Ptr(), bytes.Ptr() + bytes.Count());
}

// A 256 x 256 tile file.
template <typename F> MapGenBytes TileFile(u32 format, F colour) {
    return TextureFile(format, SIDE, SIDE, colour);
}

// A world tile: its colour, shaded by the pattern, over the corner shapes.
MapGenBytes WorldTile(u32 rgb, u32 seed) {
    return TileFile(GR_FORMAT_DXT3, [&](u32 x, u32 y) {
        return (u32)MapGenTileAlpha(x, y) << 24 | Shade(rgb, 0.12f * Pattern(x, y, seed));
    });
}

} // namespace

u8 MapGenTileAlpha(u32 x, u32 y) {
    const u32 quadrant = (x >= HALF ? 1 : 0) + (y >= HALF ? 2 : 0);
    // Quadrant-local coordinates 0 to 1 and a wave along the edges.
    const f32 u = (f32)(x % HALF) / HALF, v = (f32)(y % HALF) / HALF;
    f32 a = 0;
    switch (quadrant) {
    case 0: a = Soft(v + 0.05f * std::sin(u * 4 * PI), 0.5f); break;       // bottom half
    case 1: a = 1 - Soft(std::hypot(1 - u, v) + 0.04f * std::sin(u * 6 * PI), 0.55f); break; // top right
    case 2: a = 1 - Soft(u + 0.05f * std::sin(v * 4 * PI), 0.5f); break;   // left half
    default: a = 1 - Soft(std::hypot(1 - u, 1 - v) + 0.04f * std::sin(v * 6 * PI), 0.55f); break; // bottom right
    }
    return (u8)std::lround(a * 255);
}

std::vector<std::pair<u32, MapGenBytes>> MapGenTileKit() {
    ImgRegister();
    std::vector<std::pair<u32, MapGenBytes>> files;
    files.push_back({MAPGEN_KIT_TILE_LOW, WorldTile(MAPGEN_TILE_LOW_COLOR, 0)});
    files.push_back({MAPGEN_KIT_TILE_SLOPE, WorldTile(MAPGEN_TILE_SLOPE_COLOR, 1)});
    files.push_back({MAPGEN_KIT_TILE_HIGH, WorldTile(MAPGEN_TILE_HIGH_COLOR, 2)});
    files.push_back({MAPGEN_KIT_TILE_GRADIENT, TileFile(GR_FORMAT_DXT3, [](u32 x, u32 y) {
                         return (u32)MapGenTileAlpha(x, y) << 24 |
                                Mix(MAPGEN_TILE_GRADIENT_DARK, MAPGEN_TILE_GRADIENT_LIGHT, (f32)x / (SIDE - 1));
                     })});
    // Normals around (0, 0, 1) stored as 0.5 + n / 2: ripples tilt x and y a little.
    files.push_back({MAPGEN_KIT_TILE_SHINE, TileFile(GR_FORMAT_DXT3, [](u32 x, u32 y) {
                         const f32 nx = 0.25f * Pattern(x, y, 3), ny = 0.25f * Pattern(y, x, 4);
                         const f32 nz = std::sqrt(1 - nx * nx - ny * ny);
                         auto byte = [](f32 n) { return (u32)std::lround((0.5f + n / 2) * 255); };
                         return 0xFF000000 | byte(nx) << 16 | byte(ny) << 8 | byte(nz);
                     })});
    files.push_back({MAPGEN_KIT_TILE_DXT1, TileFile(GR_FORMAT_DXT1, [](u32 x, u32 y) {
                         return 0xFF000000 | Shade(0x3050A0, 0.1f * Pattern(x, y, 5));
                     })});
    return files;
}

MapGenBytes MapGenTextureFile(u32 width, u32 height, const std::function<u32(u32, u32)> &argb) {
    ImgRegister();
    return TextureFile(GR_FORMAT_DXT3, width, height, argb);
}
