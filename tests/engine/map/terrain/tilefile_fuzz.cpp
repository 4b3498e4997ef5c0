// libFuzzer target of terrain tile files: any bytes as a tile file (a file that parses has both images of
// their sizes) and as a texture to bloat (a bloated texture parses, and bloats the same way again).
#include "engine/map/terrain/trntexfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition, const char *what) {
    if (condition) return;
    fprintf(stderr, "tile file fuzzer: %s\n", what);
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 18)) return 0;
    TrnTileTexture record{};
    if (TrnTileFileParse(&record, (u32)size, data)) {
        Check(record.pieces && record.hiRes && record.hiRes[TRN_TILE_LEVELS - 1], "a parsed tile lacks an image");
        TrnTileTextureDestroy(&record);
    }
    TArray<u8> tile;
    if (TrnTexFileBloat(data, (u32)size, &tile)) {
        Check(TrnTileFileParse(&record, tile.Count(), tile.Ptr()), "a bloated tile does not parse");
        TrnTileTextureDestroy(&record);
        TArray<u8> again;
        Check(TrnTexFileBloat(data, (u32)size, &again) && again.Count() == tile.Count() &&
                  !memcmp(again.Ptr(), tile.Ptr(), tile.Count()),
              "bloating twice differs");
    }
    return 0;
}
