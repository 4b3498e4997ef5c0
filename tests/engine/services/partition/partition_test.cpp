/*
 * Checks a grid that records which cells each placed object's rectangle touches. Placing an object
 * links tags both into the cells and into the object's own entry; a query then collects cells, and
 * a separate gather step turns those cells into distinct objects. The fixture builds a grid small
 * enough to work out cell ranges by hand, and its helpers read a placement back from both sides of
 * the links. The last tests need no fixture: they check the shift of cell ranges onto a window and
 * the assertions on bad setup.
 */
#include "engine/services/partition/partition.h"

#include "tests/testutil.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <utility>
#include <vector>

namespace partition_test {

namespace {

// The partition is handed bare object pointers, so the entry may sit anywhere in the struct as
// long as m_entryOffset says where.
struct Object {
    u32 id = 0;
    PartitionEntry entry;
};

// A 4 x 3 grid of 8-tile cells (768 units) over x 0..3072, y 0..2304.
class PartitionTest : public testing::Test {
protected:
    void SetUp() override {
        PartitionInit(&m_partition);
        m_partition.m_entryOffset = offsetof(Object, entry);
        m_partition.m_gatherStamp = 0;
        PartitionCreate(&m_partition, {0, 0, 3072, 2304}, 8);
        for (u32 i = 0; i < 8; ++i) m_objects[i].id = i;
    }
    void TearDown() override {
        // Unlinks the tags while the objects still exist; the fixture's members are destroyed only
        // after TearDown.
        PartitionRemoveAll(&m_partition);
        PartitionDestroy(&m_partition);
    }

    // The (column, row) pairs holding the object, from the cells' side; each must appear once.
    std::set<std::pair<u32, u32>> CellsOf(const Object &object) {
        std::set<std::pair<u32, u32>> cells;
        for (u32 row = 0; row < m_partition.m_dims.y; ++row) {
            for (u32 column = 0; column < m_partition.m_dims.x; ++column) {
                PartitionCell *cell = m_partition.CellAt(column, row);
                u32 hits = 0;
                for (IPartition::Tag *tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag))
                    hits += tag->object == &object;
                EXPECT_LE(hits, 1u);
                if (hits) cells.insert({column, row});
            }
        }
        u32 tags = 0;
        for (IPartition::Tag *tag = object.entry.tags.Head(); tag; tag = object.entry.tags.Next(tag)) ++tags;
        // The object's own list must be as long as the set of cells found by the scan; a tag
        // missing from either side makes the two counts differ.
        EXPECT_EQ(tags, cells.size());
        return cells;
    }
    // Half-open like the partition's cell ranges: Range(0, 1, 2, 3) is columns 0-1 and rows 1-2,
    // four cells.
    static std::set<std::pair<u32, u32>> Range(u32 x0, u32 y0, u32 x1, u32 y1) {
        std::set<std::pair<u32, u32>> cells;
        for (u32 y = y0; y < y1; ++y)
            for (u32 x = x0; x < x1; ++x) cells.insert({x, y});
        return cells;
    }
    // The query leaves its cells in m_queryResults and the gather reads them from there, so a test
    // can inspect or gather the same cells again after this returns.
    std::vector<u32> Gather(const PartitionCellRect &range) {
        PartitionQueryCells(&m_partition, range);
        TArray<void *> found;
        PartitionGatherObjects(&m_partition, &found);
        std::vector<u32> ids;
        for (u32 i = 0; i < found.Count(); ++i) ids.push_back(((Object *)found[i])->id);
        return ids;
    }
    static void ExpectNotPlaced(const Object &object) {
        EXPECT_FALSE(object.entry.tags.Head());
        for (u8 v : object.entry.range) EXPECT_EQ(v, 0);
        EXPECT_EQ(object.entry.gatherStamp, (u32)-1);
        EXPECT_EQ(object.entry.ownerStamp, (u32)-1);
    }

    Partition m_partition;
    Object m_objects[8];
};

TEST_F(PartitionTest, GridCellsCountRowsFromTheTop) {
    EXPECT_EQ(m_partition.m_dims.x, 4u);
    EXPECT_EQ(m_partition.m_dims.y, 3u);
    PartitionCell *topLeft = m_partition.CellAt(0, 0);
    EXPECT_EQ(topLeft->rect.minX, 0);
    EXPECT_EQ(topLeft->rect.maxY, 2304);
    EXPECT_EQ(topLeft->rect.minY, 1536);
    PartitionCell *bottomRight = m_partition.CellAt(3, 2);
    EXPECT_EQ(bottomRight->rect.maxX, 3072);
    EXPECT_EQ(bottomRight->rect.minY, 0);

    // Touching the maximum-y edge lies in row 0, the minimum-y edge in the last row.
    PartitionSetObjectRect(&m_partition, &m_objects[0], {10, 2300, 20, 2304});
    EXPECT_EQ(CellsOf(m_objects[0]), Range(0, 0, 1, 1));
    PartitionSetObjectRect(&m_partition, &m_objects[1], {10, 0, 20, 4});
    EXPECT_EQ(CellsOf(m_objects[1]), Range(0, 2, 1, 3));

    PartitionCellRect r = PartitionGetCellRect(&m_partition, {-100, -100, 800, 800});
    // Columns: -100 is raised to 0, and 800 lies in column 1, so the exclusive end is 2. Rows
    // count down: 800 is 1504 units below the top, which is row 1, while -100 stops at the end of
    // the last row, 3.
    EXPECT_EQ(r.x0, 0u);
    EXPECT_EQ(r.y0, 1u);
    EXPECT_EQ(r.x1, 2u);
    EXPECT_EQ(r.y1, 3u);
    r = PartitionGetCellRect(&m_partition, {4000, 0, 5000, 10});
    // The OR is zero only when all four bounds are zero, the form an outside rectangle takes.
    EXPECT_EQ(r.x0 | r.y0 | r.x1 | r.y1, 0u);
}

TEST_F(PartitionTest, EmptyOrOutsideRectanglesRemoveTheObject) {
    struct Case {
        PartitionRect rect;
    } const cases[] = {
        {{100, 100, 100, 900}},   // zero width
        {{100, 100, 900, 100}},   // zero height
        {{5000, 100, 6000, 900}}, // beyond maximum x
        {{100, -900, 300, -100}}, // below minimum y
    };
    for (const Case &c : cases) {
        // Every case starts from a placed object, so the removal is seen to clear something
        // instead of finding the entry already empty.
        PartitionSetObjectRect(&m_partition, &m_objects[0], {100, 100, 2000, 900});
        ASSERT_TRUE(m_objects[0].entry.tags.Head());
        PartitionSetObjectRect(&m_partition, &m_objects[0], c.rect);
        ExpectNotPlaced(m_objects[0]);
    }
    PartitionSetObjectCircle(&m_partition, &m_objects[0], 500, 500, 100);
    PartitionSetObjectCircle(&m_partition, &m_objects[0], 500, 500, 0);
    ExpectNotPlaced(m_objects[0]);
}

TEST_F(PartitionTest, MovesKeepSharedTagsAndCoverExactlyTheNewRange) {
    PartitionSetObjectRect(&m_partition, &m_objects[0], {100, 100, 1000, 1000}); // columns 0-1, rows 1-2
    EXPECT_EQ(CellsOf(m_objects[0]), Range(0, 1, 2, 3));
    IPartition::Tag *first = m_objects[0].entry.tags.Head();

    // The same cell range again: nothing changes, not even the tag records.
    PartitionSetObjectRect(&m_partition, &m_objects[0], {110, 110, 1010, 1010});
    EXPECT_EQ(m_objects[0].entry.tags.Head(), first);

    struct Case {
        PartitionRect rect;
        std::set<std::pair<u32, u32>> cells;
    } const cases[] = {
        {{900, 100, 1700, 1000}, Range(1, 1, 3, 3)}, // right by a cell
        {{900, 900, 1700, 1700}, Range(1, 0, 3, 2)}, // up by a cell
        {{10, 10, 3000, 2200}, Range(0, 0, 4, 3)},   // grows on every side
        {{800, 800, 1500, 1500}, Range(1, 1, 2, 2)}, // shrinks on every side
        {{2400, 10, 3000, 500}, Range(3, 2, 4, 3)},  // no overlap
        {{1600, 10, 3000, 1600}, Range(2, 0, 4, 3)}, // the old range inside the new
    };
    // The cases run as a chain: each move starts from the range the previous one left, which is
    // what the remarks beside them refer to.
    for (const Case &c : cases) {
        PartitionSetObjectRect(&m_partition, &m_objects[0], c.rect);
        EXPECT_EQ(CellsOf(m_objects[0]), c.cells) << c.rect.minX << " " << c.rect.minY;
    }
    // A move right keeps the tag of a shared cell.
    PartitionSetObjectRect(&m_partition, &m_objects[1], {100, 100, 1000, 200});
    // Columns 0-1 of row 2 give two tags, and the tail is the one in column 1. After the move to
    // columns 1-2 that same record must be the head.
    IPartition::Tag *shared = m_objects[1].entry.tags.Tail();
    EXPECT_EQ(shared->column, 1);
    PartitionSetObjectRect(&m_partition, &m_objects[1], {900, 100, 1700, 200});
    EXPECT_EQ(m_objects[1].entry.tags.Head(), shared);
}

TEST_F(PartitionTest, QueriesGatherDistinctObjectsInOrderOfMeeting) {
    PartitionSetObjectRect(&m_partition, &m_objects[2], {100, 100, 3000, 2200}); // everywhere
    PartitionSetObjectRect(&m_partition, &m_objects[1], {100, 1600, 200, 1700}); // cell (0, 0)
    PartitionSetObjectRect(&m_partition, &m_objects[3], {2400, 100, 2500, 200}); // cell (3, 2)

    // Cell (0, 0) holds objects 2 and 1 in the order they were placed, and object 3 first turns up
    // in the last cell. Object 2 is in all 12 cells yet appears once.
    EXPECT_EQ(Gather({0, 0, 4, 3}), (std::vector<u32>{2, 1, 3}));
    EXPECT_EQ(m_partition.m_queryResults.Count(), 12u);
    // The same results gathered again give the same objects: the stamp moves on.
    TArray<void *> again;
    PartitionGatherObjects(&m_partition, &again);
    EXPECT_EQ(again.Count(), 3u);
    EXPECT_EQ(m_objects[2].entry.gatherStamp, m_partition.m_gatherStamp);

    // Ranges that miss the grid, or are empty, give nothing.
    EXPECT_TRUE(Gather({4, 0, 9, 3}).empty());
    EXPECT_EQ(m_partition.m_queryResults.Count(), 0u);
    EXPECT_TRUE(Gather({2, 2, 2, 3}).empty());
    // Clamped to the grid.
    EXPECT_EQ(Gather({3, 2, 200, 200}), (std::vector<u32>{2, 3}));
}

TEST_F(PartitionTest, RecreatingAndRemovingLeaveObjectsNotPlaced) {
    PartitionSetObjectRect(&m_partition, &m_objects[0], {100, 100, 1000, 1000});
    PartitionSetObjectRect(&m_partition, &m_objects[1], {2000, 100, 3000, 1000});
    // Gathering first gives both objects a current gather stamp, so the checks below show that
    // removal and re-creation reset it.
    Gather({0, 0, 4, 3});
    PartitionRemoveObject(&m_partition, &m_objects[1]);
    ExpectNotPlaced(m_objects[1]);
    PartitionRemoveObject(&m_partition, &m_objects[1]); // harmless when not placed

    // Creating again while object 0 is still placed must drop its old tags. Cells of 16 tiles are
    // 1536 units wide, so 6144 / 1536 gives 4 each way.
    PartitionCreate(&m_partition, {0, 0, 6144, 6144}, 16);
    ExpectNotPlaced(m_objects[0]);
    EXPECT_EQ(m_partition.m_dims.x, 4u);
    EXPECT_EQ(m_partition.m_cells.Count(), 16u);
    // The circle spans 3062..3082 and so straddles the cell border at 3072 on both axes: columns
    // 1-2 and rows 1-2.
    PartitionSetObjectCircle(&m_partition, &m_objects[0], 3072, 3072, 10);
    EXPECT_EQ(CellsOf(m_objects[0]), Range(1, 1, 3, 3));
}

// The window's start is subtracted from the range. In the first case it is 20 - 12 = 8 across, so
// x 20..22 becomes 12..14. In the second, 0 - 8 is raised to 0 and the far corner keeps the width:
// 0 + 3 = 3. At level 3 the start doubles to 16, so 41 becomes 25.
TEST(PartitionVisWindowTest, CellRangesMoveOntoTheWindow) {
    struct Case {
        PartitionCellRect range;
        i32 bx, by;
        u32 level;
        PartitionCellRect expected;
    } const cases[] = {
        // Level 4: one cell per block; the window starts 12 blocks before the origin block.
        {{20, 30, 22, 33}, 20, 30, 4, {12, 12, 14, 15}},
        {{0, 0, 3, 3}, 20, 5, 4, {0, 7, 3, 10}}, // a negative corner is raised to 0
        // Level 3: two cells per block, the low bit kept.
        {{41, 40, 44, 42}, 20, 20, 3, {25, 24, 28, 26}},
    };
    for (const Case &c : cases) {
        PartitionCellRect r = PartitionCellRectToVisWindow(c.range, c.bx, c.by, c.level);
        EXPECT_EQ(r.x0, c.expected.x0);
        EXPECT_EQ(r.y0, c.expected.y0);
        EXPECT_EQ(r.x1, c.expected.x1);
        EXPECT_EQ(r.y1, c.expected.y1);
    }
}

TEST(PartitionAssertTest, ChunkSizesOutsideThePowersOfTwoTwoToThirtyTwoAssert) {
    // Each size breaks one rule only: 12 is not a power of two, while 1 and 64 are but fall
    // outside the range. The text is the asserted expression, so rewording an assertion means
    // changing it here.
    struct Case {
        u32 chunk;
        const char *text;
    } const cases[] = {
        {12, "MathIsPow2(chunkTilesXy)"},
        {1, "chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY"},
        {64, "chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS))"},
    };
    for (const Case &c : cases) {
        TestExpectAssertion(
            [&] {
                Partition partition;
                PartitionInit(&partition);
                PartitionCreate(&partition, {0, 0, 3072, 3072}, c.chunk);
            },
            c.text);
    }
    TestExpectAssertion(
        [] {
            Partition partition;
            PartitionInit(&partition);
            Object object;
            PartitionSetObjectRect(&partition, &object, {0, 0, 1, 1});
        },
        "m_created");
}

} // namespace

} // namespace partition_test
