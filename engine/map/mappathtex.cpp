// The path map's walkability shown on the terrain, and the map preferences in the log.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapseam.h"

#include <cmath>

namespace {

// A blocked tile at full strength: red 15 of 31 in RGB 565.
constexpr u16 BLOCKED_PIXEL = 0x7800;

// The next power of two, at least the smallest texture side the graphics core takes.
u32 NextPow2(u32 v) {
    u32 p = 4;
    while (p < v) p <<= 1;
    return p;
}

bool IsPow2(u32 v) {
    return v && !(v & (v - 1));
}

// The part of source cell i that the span [a, b) covers.
f64 Overlap(f64 a, f64 b, u32 i) {
    const f64 lo = a > i ? a : (f64)i, hi = b < i + 1 ? b : (f64)(i + 1);
    return hi > lo ? hi - lo : 0;
}

} // namespace

void MapResampleTileMask(const u32 srcDims[2], const u8 *src, const u32 dstDims[2], u16 *dst) {
    ASSERTMSG(dstDims[0] >= srcDims[0] && dstDims[1] >= srcDims[1],
              "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    ASSERTMSG(IsPow2(dstDims[0]) && IsPow2(dstDims[1]), "MathIsPow2(dstDims.x) && MathIsPow2(dstDims.y)");
    if (srcDims[0] == dstDims[0] && srcDims[1] == dstDims[1]) {
        for (u32 i = 0; i < srcDims[0] * srcDims[1]; ++i) dst[i] = src[i] ? BLOCKED_PIXEL : 0;
        return;
    }
    // Each destination pixel covers at most a source cell's width: the area-weighted mean of the cells it
    // overlaps, in 16 steps.
    const f64 sx = (f64)srcDims[0] / dstDims[0], sy = (f64)srcDims[1] / dstDims[1];
    for (u32 y = 0; y < dstDims[1]; ++y) {
        const f64 y0 = y * sy, y1 = (y + 1) * sy;
        for (u32 x = 0; x < dstDims[0]; ++x) {
            const f64 x0 = x * sx, x1 = (x + 1) * sx;
            f64 sum = 0;
            for (u32 j = (u32)y0; j < srcDims[1] && j < y1; ++j) {
                const f64 wy = Overlap(y0, y1, j);
                for (u32 i = (u32)x0; i < srcDims[0] && i < x1; ++i)
                    if (src[j * srcDims[0] + i]) sum += wy * Overlap(x0, x1, i);
            }
            const u32 mean256 = (u32)std::lround(sum / (sx * sy) * 256);
            const u32 v = (mean256 * 15 + 128) >> 8;
            dst[y * dstDims[0] + x] = (u16)(v << 11);
        }
    }
}

void MapTogglePathTexture() {
    MapData *map = MapGetCurrent();
    ASSERTMSG(map, "map");
    if (map->pathTextureOn) {
        map->pathTextureOn = 0;
    } else {
        u32 dims[2] = {0, 0};
        TArray<u8> tiles(256);
        const MapRect rect = {map->params.minX, map->params.minY, map->params.maxX, map->params.maxY};
        g_mapPathSeam.Get()->getTileMap(map->path, rect, dims, &tiles);
        if (!dims[0] || !dims[1]) {
            LogPrintfA(2, "MapTogglePathTexture() no path map");
            return;
        }
        const u32 h = NextPow2(dims[1]), w = NextPow2(dims[0]) > h ? NextPow2(dims[0]) : h;
        const u32 dstDims[2] = {w, h};
        TArray<u16> image(1024);
        image.SetCount(w * h);
        MapResampleTileMask(dims, tiles.Ptr(), dstDims, image.Ptr());
        const void *bits = image.Ptr();
        HGrTexture texture = GrTextureCreate(&bits, GR_FORMAT_RGB565, {w, h}, 1, 0);
        if (map->terrain) g_mapTerrainSeam.Get()->setOverlayTexture(map->terrain, texture);
        HandleCloseSafe(texture);
        map->pathTextureOn = 1;
    }
    if (map->terrain) g_mapTerrainSeam.Get()->setDisplayMode(map->terrain, map->pathTextureOn);
}

void MapLogPrefs() {
    LogPrintfA(1, "Map prefs: visibility debug %u, reflections %u, texture quality %u, high detail %u",
               MapGetPref(MAP_PREF_VIS_DEBUG), MapGetPref(MAP_PREF_REFLECTIONS),
               MapGetPref(MAP_PREF_TEX_QUALITY), MapIsHighDetail() ? 1u : 0u);
}
