// libFuzzer target of the Terrain chunk: bytes as a Stripped payload through the bloat, over a map rectangle
// that fits the payload's header (at most 8 x 8 chunks, so that the grids stay small), and the result through
// the import. Seeded with the map kit's recipes. A bloat that succeeds imports, and a second bloat of the
// same bytes gives the same payload.
#include "engine/map/services/msprogress.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnterrain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "terrain chunk fuzzer: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 13 || size > (1 << 20)) return 0;
    // The packed header word names the chunks; the rectangle follows it so that the bloat gets past the
    // check.
    const u32 packed = data[9] | (u32)data[10] << 8 | (u32)data[11] << 16 | (u32)data[12] << 24;
    const u32 chunksX = (packed >> 24) + 1, chunksY = (packed >> 16 & 0xFF) + 1;
    if (chunksX > 8 || chunksY > 8) return 0;
    const TrnMapContext context = {
        {-1536.0f * chunksX, -1536.0f * chunksY, 1536.0f * chunksX, 1536.0f * chunksY}};
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> bloated;
    if (!TrnChunkBloat(&context, data, (u32)size, &progress, &bloated)) return 0;
    TArray<u8> again;
    MsProgressInit(&progress, nullptr, nullptr);
    if (!TrnChunkBloat(&context, data, (u32)size, &progress, &again) || again.Count() != bloated.Count() ||
        memcmp(again.Ptr(), bloated.Ptr(), bloated.Count()))
        Fail("a second bloat differs");
    MsProgressInit(&progress, nullptr, nullptr);
    if (TrnTerrain *terrain =
            TrnChunkImport(&context, 0x28, bloated.Ptr(), bloated.Count(), nullptr, &progress)) {
        // Whatever imported answers its tile lookups and decodes or refuses each shadow mask.
        static u8 mask[9248];
        for (u32 cy = 0; cy < terrain->chunkDims.y; ++cy)
            for (u32 cx = 0; cx < terrain->chunkDims.x; ++cx) {
                TrnShadowStoreGetMask(&terrain->mapMgr.shadows, cx, cy, mask);
                TrnGetTileFlagsAt(terrain, cx * 32, cy * 32);
            }
        TrnTerrainDestroy(terrain);
    }
    return 0;
}
