// libFuzzer target of the map file: bytes as a map file through the bloat to the Bloated stage, the result
// (and the bytes themselves, as a Bloated file) through the loader. Seeded with the world maps of
// tools/mapgen. A map that loads has a rectangle of whole chunks; a second bloat of the same bytes gives the
// same file.
#include "engine/map/mapdata.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const char *what) {
    fprintf(stderr, "map file fuzzer: %s\n", what);
    abort();
}

void LoadAndCheck(u32 bytes, const void *data) {
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    MapData *map = MapDataLoad(MAP_TYPE_CLIENT, u"fuzz.map", nullptr, bytes, data, &progress);
    if (!map) {
        if (progress.m_tasks.Count() != 1 || progress.m_position != 0)
            Fail("a failed load left its progress");
        return;
    }
    const MapParams &p = map->params;
    const f32 w = p.maxX - p.minX, h = p.maxY - p.minY;
    if (!(w >= 3072 && h >= 3072 && std::fmod(w, 3072.0f) == 0 && std::fmod(h, 3072.0f) == 0))
        Fail("a loaded rectangle is not of whole chunks");
    if (!map->light || !map->locations || !map->collision) Fail("a core component is missing");
    MapDataDestroy(map);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (!size || size > (1 << 20)) return 0;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    TArray<u8> bloated;
    const bool ok =
        MapDataBloat(u"fuzz.map", (u32)size, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated);
    if (ok) {
        TArray<u8> again;
        MsProgressInit(&progress, nullptr, nullptr);
        if (!MapDataBloat(u"fuzz.map", (u32)size, data, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress,
                          &again) ||
            again.Count() != bloated.Count() || memcmp(again.Ptr(), bloated.Ptr(), bloated.Count()))
            Fail("a second bloat differs");
        if (bloated.Count()) LoadAndCheck(bloated.Count(), bloated.Ptr());
    } else if (bloated.Count()) {
        Fail("a failed bloat saved its file");
    }
    LoadAndCheck((u32)size, data);
    return 0;
}
