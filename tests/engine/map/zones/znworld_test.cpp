// The kit's worlds with ground cover (grove and hills), bloated and loaded with their terrain: the exported
// placements per level and a CRC of them are pinned, and two exports agree. The path maps' check values
// depend on these placements.
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "engine/map/terrain/trndata.h"
#include "tests/engine/map/zones/zonestestutil.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using namespace maptest;

// The level of a variant file of the worlds' definitions (the kit's files 500300 to 500306).
u32 LevelOf(const wchar *file) {
    static const std::map<u32, u32> levels = {{500300, 0}, {500301, 0}, {500302, 1}, {500303, 2},
                                              {500304, 3}, {500305, 3}, {500306, 4}};
    const auto it = levels.find(ExtractArchiveFileId(file, nullptr));
    return it == levels.end() ? 99 : it->second;
}

struct Summary {
    u32 counts[ZONE_LEVEL_COUNT] = {};
    u32 crc = 0;
};

Summary Summarise(ZonesData *zones) {
    Summary summary;
    for (const ZoneExportRecord &r : zonestest::Export(zones, 0)) {
        const u32 level = LevelOf(r.fileName);
        EXPECT_LT(level, ZONE_LEVEL_COUNT);
        if (level < ZONE_LEVEL_COUNT) ++summary.counts[level];
        const f32 values[11] = {r.position.x, r.position.y, r.position.z, r.forward.x,
                                r.forward.y,  r.forward.z,  r.up.x,       r.up.y,
                                r.up.z,       r.radius,     r.scale};
        summary.crc = CrcCompute(summary.crc, values, sizeof values);
    }
    return summary;
}

TEST(ZonesWorlds, PinnedPlacements) {
    TerrainRegister();
    ZonesRegister();
    const struct {
        const char *world;
        u32 counts[ZONE_LEVEL_COUNT];
        u32 crc;
    } cases[] = {
        {"grove", {33275, 609, 84, 21, 15}, 0x11EE783C},
        {"hills", {20670, 0, 0, 0, 0}, 0xCD4B3834},
    };
    for (const auto &c : cases) {
        MapGenBytes bloated;
        ASSERT_TRUE(Bloat(WorldMap(c.world), &bloated)) << c.world << LogCapture::All();
        MapData *map = Load(bloated);
        ASSERT_TRUE(map && map->zones && map->terrain) << c.world;
        ZonesSetTerrain(map->zones, map->terrain);
        const Summary first = Summarise(map->zones), second = Summarise(map->zones);
        for (u32 level = 0; level < ZONE_LEVEL_COUNT; ++level) {
            EXPECT_EQ(first.counts[level], c.counts[level]) << c.world << " level " << level;
            EXPECT_EQ(second.counts[level], first.counts[level]) << c.world << " level " << level;
        }
        EXPECT_EQ(first.crc, c.crc) << c.world << std::hex << " 0x" << first.crc;
        EXPECT_EQ(second.crc, first.crc) << c.world;
        MapDataDestroy(map);
    }
}

} // namespace
