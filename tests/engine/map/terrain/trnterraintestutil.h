// Terrain payloads for the terrain's tests, written by the map kit's encoder.
#pragma once

#include "base/rtl/array.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"
#include "tools/mapgen/mapgenterrain.h"

#include <sstream>
#include <string>
#include <vector>

// Splits the recipe at whitespace and applies it over the whole terrain. The terrain is sized
// before the recipe runs, and the tiles are made last, from the finished result.
inline MapGenTerrain TestTerrain(u32 chunksX, u32 chunksY, const std::string &recipe) {
    MapGenTerrain terrain;
    MapGenTerrainInit(chunksX, chunksY, &terrain);
    // A chunk is 3072 units a side, so 2 x 1 chunks cover (0, 0)-(6144, 3072).
    const f32 rect[4] = {0, 0, (f32)chunksX * 3072, (f32)chunksY * 3072};
    std::vector<std::string> words;
    std::istringstream in(recipe);
    for (std::string w; in >> w;) words.push_back(w);
    std::string error;
    MapGenTerrainRecipe(words, rect, &terrain, &error);
    MapGenTerrainTiles(&terrain);
    return terrain;
}

inline MapGenBytes TestStripped(const MapGenTerrain &terrain) {
    MapGenBytes bytes;
    std::string error;
    MapGenTerrainPayload(terrain, &bytes, &error);
    return bytes;
}

// Pass the same chunk counts as to TestTerrain, so that the context's rectangle matches the
// payload's.
inline TrnMapContext TestContext(u32 chunksX, u32 chunksY) {
    return {{0, 0, (f32)chunksX * 3072, (f32)chunksY * 3072}};
}

// Expands the bytes from TestStripped into the form TestImport takes. The progress has no
// callbacks.
inline bool TestBloat(const TrnMapContext &context, const MapGenBytes &stripped, TArray<u8> *out) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    return TrnChunkBloat(&context, stripped.data(), (u32)stripped.size(), &progress, out);
}

// The caller owns the returned terrain and must destroy it.
inline TrnTerrain *TestImport(const TrnMapContext &context, const TArray<u8> &bloated, u32 flags = 0,
                              const wchar *names = nullptr) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    return TrnChunkImport(&context, flags, bloated.Ptr(), bloated.Count(), names, &progress);
}
