// libFuzzer target of the Zones chunk: any bytes as a loaded payload and as a Stripped payload (bloated,
// then the result loaded, as the map's bloat does). Whatever loads keeps its invariants: every zone has at
// least 3 vertices within the vertex store, a BSP root in the node store and its cells in the coverage bytes;
// the chunk answers of every zone stay 0, 1 or 3.
#include "engine/map/zones/znint.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Finding(const char *what) {
    fprintf(stderr, "zones fuzzer: %s\n", what);
    abort();
}

const wchar NAMES[] = u"a.mdl\0b.mdl\0c.mdl\0d.mdl\0e.mdl\0f.mdl\0g.mdl\0h.mdl\0";
const f32 RECT[4] = {-4608, -3072, 4608, 3072};

void Check(ZonesData *zones) {
    ZoneStore &store = zones->store;
    for (u32 i = 0; i < store.zones.Count(); ++i) {
        const IZones::Zone *zone = store.zones[i];
        if (zone->vertexCount < 3 || zone->firstVertex + zone->vertexCount > store.vertices.Count())
            Finding("a zone's vertices beyond the store");
        if (zone->bspRoot >= store.nodes.Count()) Finding("a zone's tree beyond the store");
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level)
            for (i32 c = -3; c <= 3; ++c) {
                const u32 code = ZoneChunkCoverage(&store, zone, level, c, -c);
                if (code != 0 && code != 1 && code != 3) Finding("a coverage answer out of range");
            }
        if (!ZonePointInside(&store, zone, {0, 0}) && ZoneCircleInside(&store, zone, {0, 0}, 1))
            Finding("a circle inside round a point outside");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (!size || size > (1 << 16)) return 0;
    if (ZonesData *zones = ZonesLoad(RECT, 0, (u32)size, data, NAMES)) {
        Check(zones);
        ZonesDestroy(zones);
    }
    TArray<u8> bloated;
    if (ZonesBloat(RECT, 0, (u32)size, data, &bloated)) {
        TArray<u8> again;
        if (!ZonesBloat(RECT, 0, (u32)size, data, &again) || again.Count() != bloated.Count() ||
            memcmp(again.Ptr(), bloated.Ptr(), again.Count()))
            Finding("bloating twice differs");
        if (ZonesData *zones = ZonesLoad(RECT, 0, bloated.Count(), bloated.Ptr(), NAMES)) {
            Check(zones);
            ZonesDestroy(zones);
        }
    }
    return 0;
}
