// Maps, worlds, world-map tiles and chapters.
#include "game/const/constmission.h"

#include "game/const/constchapter.h"
#include "game/const/constworld.h"
#include "game/const/constworldmap.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace constmission_test {

namespace {

// A map without a successor holds MISSIONS, one past the last valid map, so the range check admits
// that value. The flag check then demands MISSION_FLAG_SUCCESSOR exactly when a real map is named.
TEST(ConstMission, RowsKeepTheTableRules) {
    // Counts the rows whose partyValue differs from 1. The table has exactly one, so a second such
    // row, or the loss of that one, fails the check after the loop.
    u32 partyValueNotOne = 0;
    for (u32 map = 0; map < MISSIONS; ++map) {
        const ConstMissionClientData &row = *ConstMissionGetClientData(map);
        EXPECT_LE(row.chapter, 5u) << map;
        EXPECT_LT(row.world, WORLD_MISSION_LISTS) << map;
        EXPECT_LE(row.successor, MISSIONS) << map;
        EXPECT_EQ(row.successor != MISSIONS, (row.flags & MISSION_FLAG_SUCCESSOR) != 0) << map;
        EXPECT_LE(row.partyMin, row.partyMax) << map;
        EXPECT_LE(row.playerMax, row.partyMax) << map;
        EXPECT_LE(row.levelMin, row.levelMax) << map;
        EXPECT_EQ(row.descriptionText, row.nameText + 1) << map;
        partyValueNotOne += row.partyValue != 1;
    }
    EXPECT_EQ(partyValueNotOne, 1u);
    TestExpectAssertion([] { ConstMissionGetClientData(MISSIONS); }, "index < arrsize(s_missionClientData)");
}

// A map's world is stated twice, by the list it stands in and by the world field of its row.
// Moving a map to another world means changing both, along with two of the counts here.
TEST(ConstMission, EachWorldListsItsMapsInOrder) {
    const u32 counts[WORLD_MISSION_LISTS] = {362, 15, 168, 183, 123, 24};
    std::vector<u32> all;
    for (u32 world = 0; world < WORLD_MISSION_LISTS; ++world) {
        u32 count = 0;
        const u32 *maps = ConstMissionGetWorldMissions(world, &count);
        // A wrong count ends the test here, since the checks below read count entries.
        ASSERT_EQ(count, counts[world]);
        EXPECT_TRUE(std::is_sorted(maps, maps + count));
        for (u32 i = 0; i < count; ++i)
            EXPECT_EQ(ConstMissionGetClientData(maps[i])->world, world) << maps[i];
        all.insert(all.end(), maps, maps + count);
    }
    // Sorting the joined lists brings equal map ids side by side, as adjacent_find needs. A map
    // repeated within one list is caught too, which is_sorted alone lets pass.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a map listed by two worlds";
    TestExpectAssertion(
        [] {
            u32 count;
            ConstMissionGetWorldMissions(WORLD_MISSION_LISTS, &count);
        },
        "index < arrsize(s_worldMissions)");
}

// Each chapter has three maps and a list whose length is its count. The order of the list matters:
// chapter 0 must give 3 before 0. Chapters 4 and 5 expect identical rows.
TEST(ConstMission, ChapterMapsAndLists) {
    struct Case {
        u32 chapter, maps[3];
        std::vector<u32> list;
    } cases[] = {
        {0, {248, 315, 280}, {3, 0}}, {1, {55, 316, 148}, {0, 1}},     {2, {194, 317, 416}, {2}},
        {3, {449, 498, 514}, {4, 5}}, {4, {877, 877, 877}, {0, 2, 4}}, {5, {877, 877, 877}, {0, 2, 4}},
    };
    for (const Case &c : cases) {
        const ConstMissionChapterData &row = *ConstMissionGetChapterData(c.chapter);
        EXPECT_TRUE(std::equal(row.maps, row.maps + 3, c.maps)) << c.chapter;
        EXPECT_EQ(std::vector<u32>(row.list, row.list + row.count), c.list) << c.chapter;
    }
    TestExpectAssertion([] { ConstMissionGetChapterData(CHAPTERS); },
                        "index < arrsize(s_missionChapterData)");
}

TEST(ConstWorld, RowsAndTheirTiles) {
    // Columns follow the order of the array actual below, so a new field goes into both at the
    // same place. In each row left plus width stays within chunkCX times tileSize: for world 5,
    // 384 + 1664 = 2048 = 4 x 512.
    const u32 rows[WORLDS][11] = {
        {16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},   {4, 8, 1, 2, 512, 1, 2, 286, 190, 1536, 1440},
        {16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},   {4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
        {16, 12, 4, 3, 512, 2, 2, 0, 0, 6144, 4608},   {4, 8, 2, 4, 512, 1, 2, 384, 0, 1664, 960},
        {8, 16, 2, 4, 512, 2, 4, 0, 0, 4096, 3072},    {16, 32, 4, 8, 512, 2, 4, 0, 0, 8192, 9216},
        {4, 8, 2, 4, 512, 1, 2, 416, 256, 1632, 1280},
    };
    for (u32 w = 0; w < WORLDS; ++w) {
        const ConstWorldData &world = *ConstWorldGet(w);
        const u32 actual[11] = {world.chunkCX,  world.chunkCY,     world.parchmentCX, world.parchmentCY,
                                world.tileSize, world.satelliteCX, world.satelliteCY, world.left,
                                world.top,      world.width,       world.height};
        EXPECT_TRUE(std::equal(actual, actual + 11, rows[w])) << w;
    }
    TestExpectAssertion([] { ConstWorldGet(WORLDS); }, "index < arrsize(s_worldData)");
}

// The three layers share one getter signature, so a single loop walks them. Grid sizes come from
// the world's own row, which keeps x and y inside the bounds the getters assert. A result of 0
// counts as no file. Worlds from WORLD_MAP_TILED_WORLDS up must give 0 throughout; a lower world
// needs at least one file per layer and may have gaps.
TEST(ConstWorldMap, EveryTileOfEveryLayerReads) {
    using Get = u32 (*)(u32, ConstWorldMapTile);
    for (u32 w = 0; w < WORLDS; ++w) {
        const ConstWorldData &world = *ConstWorldGet(w);
        struct Layer {
            Get get;
            u32 cx, cy;
        } layers[] = {{ConstWorldMapGetChunkFile, world.chunkCX, world.chunkCY},
                      {ConstWorldMapGetParchmentFile, world.parchmentCX, world.parchmentCY},
                      {ConstWorldMapGetSatelliteFile, world.satelliteCX, world.satelliteCY}};
        for (const Layer &layer : layers) {
            u32 present = 0;
            for (u32 y = 0; y < layer.cy; ++y)
                for (u32 x = 0; x < layer.cx; ++x) present += layer.get(w, {x, y}) != 0;
            if (w >= WORLD_MAP_TILED_WORLDS) {
                EXPECT_EQ(present, 0u) << "world " << w;
            } else {
                EXPECT_GT(present, 0u) << "world " << w;
            }
        }
    }
    // Rows of tiles follow one another: the tile below the last of a row is the next row's first.
    EXPECT_NE(ConstWorldMapGetChunkFile(0, {15, 0}), ConstWorldMapGetChunkFile(0, {0, 1}));
}

// Each bad coordinate is the first one outside its grid while the other is in range, so just one
// bound is broken: world 0 is 16 chunks wide, world 1 is 8 chunks high, world 6 is 4 satellite
// tiles high.
TEST(ConstWorldMap, TilesOutsideTheGridAreFatalAssertions) {
    TestExpectAssertion([] { ConstWorldMapGetChunkFile(0, {16, 0}); }, "chunk.x < worldData.chunkCX");
    TestExpectAssertion([] { ConstWorldMapGetChunkFile(1, {0, 8}); }, "chunk.y < worldData.chunkCY");
    TestExpectAssertion(
        [] {
            ConstWorldMapGetParchmentFile(1, {1, 0});
        },
        "parchment.x < worldData.parchmentCX");
    TestExpectAssertion(
        [] {
            ConstWorldMapGetSatelliteFile(6, {0, 4});
        },
        "satellite.y < worldData.satelliteCY");
    TestExpectAssertion([] { ConstWorldMapGetSatelliteFile(WORLDS, {0, 0}); }, "world < WORLDS");
}

// Columns are title, label and name. The ids follow no formula that could replace the table:
// chapter 1 jumps from 2155 to 40923 between label and name.
TEST(ConstChapter, TextsByChapter) {
    const u32 texts[CHAPTERS][3] = {{41844, 2153, 2154},   {41845, 2155, 40923},  {41846, 40924, 40925},
                                    {41847, 40926, 40927}, {57896, 57897, 57898}, {72577, 72578, 72579}};
    for (u32 c = 0; c < CHAPTERS; ++c) {
        EXPECT_EQ(ConstChapterGetTitleText(c), texts[c][0]);
        EXPECT_EQ(ConstChapterGetLabelText(c), texts[c][1]);
        EXPECT_EQ(ConstChapterGetNameText(c), texts[c][2]);
    }
    TestExpectAssertion([] { ConstChapterGetNameText(CHAPTERS); }, "chapter < CHAPTERS");
}

} // namespace

} // namespace constmission_test
