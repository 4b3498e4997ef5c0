// Composite data files through the parse into the tables, then every lookup on what loaded: id lists of
// every race, profession and type (each id must name a record), records and the id queries.
#include "base/core/assert.h"
#include "game/composite/data/cpsdata.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (CompositeDataLoadBytes(data, (u32)size) != COMPOSITE_DATA_OK) {
        u32 count = 1;
        CompositeDataGetRecords(&count);
        ASSERT(!count && !CompositeDataIsLoaded());
        return 0;
    }
    u32 records = 0;
    CompositeDataGetRecords(&records);
    for (u32 race = 0; race <= CompositeDataGetRaceCount(); ++race) {
        for (u32 profession = 0; profession < COMPOSITE_PROFESSIONS; ++profession) {
            for (u32 type = 0; type < COMPOSITE_TYPES; ++type) {
                u32 count = 0;
                const u16 *ids = CompositeDataGetIds(type, race, profession, &count);
                ASSERT(!ids == !count);
                for (u32 i = 0; i < count; ++i) {
                    ASSERT(ids[i] && ids[i] < records);
                    const CompositeRecord &r = CompositeDataGetRecord(ids[i]);
                    ASSERT(CompositeRecordType(r) < COMPOSITE_TYPES);
                }
            }
        }
    }
    for (u32 id = 0; id <= records; ++id) {
        const u32 type = CompositeDataGetType(id);
        ASSERT(type <= COMPOSITE_NO_TYPE);
        ASSERT(CompositeDataIsItem(id) == (type != COMPOSITE_NO_TYPE && type >= COMPOSITE_TYPE_FIRST_ITEM));
        if (id && id < records) ASSERT(CompositeRecordProfession(CompositeDataGetRecord(id)) < COMPOSITE_PROFESSIONS);
    }
    return 0;
}
