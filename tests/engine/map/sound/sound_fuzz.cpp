// libFuzzer target of the map's component readers of the scene's sounds and water: the Sound chunk over any
// bytes with a fixed name list gives a record or none, never a read past its end, and leaves no name interned
// once the record is gone; the same bytes as a Water payload give a reflection quality of 0 or 1, and as a
// block of noise names (cut at the input's end) a count that never reads past it; as a Shore payload, chains of
// 2 points or more with boxes holding their points whose strips (built in the cell of the box's corner) index
// only their own vertices.
#include "engine/map/environment/mapwater.h"
#include "engine/map/environment/shore.h"
#include "engine/map/sound/soundapi.h"

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size > (1 << 16)) return 0;
    static const wchar s_names[] = u"wind\0birds\0theme\0";
    MapSoundData *record = MapSoundLoad((u32)size, data, s_names);
    if (record) {
        for (u32 i = 0; i < record->sources.Count(); ++i) {
            const MapSoundSource &source = record->sources[i];
            if (!(source.innerSq > 0 && source.innerSq <= source.middleSq &&
                  source.middleSq <= source.outerSq)) {
                fprintf(stderr, "sound fuzzer: a source with radii out of order\n");
                abort();
            }
        }
        MapSoundDestroy(record);
    }
    for (const wchar *name : {u"wind", u"birds", u"theme"}) {
        if (MapSoundNameRefCount(name)) {
            fprintf(stderr, "sound fuzzer: a name stays interned\n");
            abort();
        }
    }
    TArray<ShoreChain *> chains;
    if (ShoreReadChains((u32)size, data, s_names, &chains)) {
        for (u32 i = 0; i < chains.Count(); ++i) {
            const ShoreChain &chain = *chains[i];
            if (chain.GetPointCount() < 2 || chain.box[0] > chain.box[2] || chain.box[1] > chain.box[3]) {
                fprintf(stderr, "shore fuzzer: a chain under two points or with an inverted box\n");
                abort();
            }
            const f32 cell[4] = {chain.box[0], chain.box[1], chain.box[0] + 3072, chain.box[1] + 3072};
            TArray<ShoreStripVertex> vertices;
            TArray<u16> indices;
            ShoreBuildStrip(chain, cell, 64, 112, &vertices, &indices);
            for (u32 k = 0; k < indices.Count(); ++k)
                if (indices[k] >= vertices.Count()) {
                    fprintf(stderr, "shore fuzzer: a strip index past its vertices\n");
                    abort();
                }
        }
        ShoreFreeChains(&chains);
    }
    if (MapWaterReadQuality((u32)size, data) > 1) {
        fprintf(stderr, "water fuzzer: a quality out of range\n");
        abort();
    }
    std::vector<wchar> names(size / 2 + 2, 0);
    if (size >= 2) memcpy(names.data(), data, size / 2 * 2);
    if (MapWaterCountNames(names.data()) > size / 2) {
        fprintf(stderr, "water fuzzer: more names than characters\n");
        abort();
    }
    return 0;
}
