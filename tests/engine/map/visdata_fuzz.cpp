// libFuzzer target of the VisData chunk: any bytes as the payload of maps of a few sizes. A payload that
// loads decodes every chunk of its table within the block; one that does not leaves no record.
#include "engine/map/map.h"
#include "engine/map/mapvis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    const MapRect rects[] = {{0, 0, 3072, 3072}, {-3072, -3072, 3072, 3072}, {0, 0, 9216, 6144}};
    for (const MapRect &rect : rects) {
        VisData *record = VisDataLoad(rect, (u32)size, data);
        if (!record) continue;
        const u32 columns = (u32)std::ceil((rect.maxX - rect.minX) / 3072),
                  rows = (u32)std::ceil((rect.maxY - rect.minY) / 3072);
        f32 heights[256];
        for (u32 y = 0; y <= rows; ++y)
            for (u32 x = 0; x <= columns; ++x)
                if (VisDataGetChunk(record, x, y, heights) && (x == columns || y == rows)) {
                    fprintf(stderr, "visdata fuzzer: a chunk beyond the map has heights\n");
                    abort();
                }
        VisDataFree(record);
    }
    return 0;
}
