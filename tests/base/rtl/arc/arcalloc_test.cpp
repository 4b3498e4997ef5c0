#include "base/rtl/arc/arcalloc.h"

#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace arcalloc_test {

namespace {

std::vector<std::pair<u64, u64>> FreeRanges(CArcAllocator &alloc) {
    TArray<ArcRange> ranges;
    alloc.GetFreeRanges(&ranges);
    std::vector<std::pair<u64, u64>> out;
    for (u32 i = 0; i < ranges.Count(); ++i) out.push_back({ranges[i].offset, ranges[i].size});
    return out;
}

using Ranges = std::vector<std::pair<u64, u64>>;

TEST(ArcAlloc, AllocatesWholeBlocksFromTheEnd) {
    CArcAllocator alloc;
    alloc.Reset(512);
    EXPECT_EQ(0u, alloc.Allocate(32));
    EXPECT_EQ(512u, alloc.Allocate(384));
    EXPECT_EQ(1024u, alloc.Allocate(513));
    EXPECT_EQ(2048u, alloc.End());
}

TEST(ArcAlloc, BestFitTakesTheSmallestLowestRangeAndSplits) {
    CArcAllocator alloc;
    alloc.Reset(512);
    alloc.SetEnd(100 * 512);
    alloc.AddFree(1024, 2048);              // 4 blocks
    alloc.AddFree(8192, 1024);              // 2 blocks
    alloc.AddFree(4096, 1024);              // 2 blocks, lower
    alloc.AddFree(16384, 512);              // 1 block
    EXPECT_EQ(4096u, alloc.Allocate(600));  // exact fit of 2 blocks at the lowest offset
    EXPECT_EQ(16384u, alloc.Allocate(1));   // the single block
    EXPECT_EQ(8192u, alloc.Allocate(1024)); // the other 2-block range
    EXPECT_EQ(1024u, alloc.Allocate(512));  // split of the 4-block range
    EXPECT_EQ((Ranges{{1536, 1536}}), FreeRanges(alloc));
    EXPECT_EQ(100u * 512, alloc.Allocate(4096)); // nothing fits: the end grows
    EXPECT_EQ(108u * 512, alloc.End());
}

TEST(ArcAlloc, FreedSpaceWaitsForTheCommitThatStoppedUsingIt) {
    CArcAllocator alloc;
    alloc.Reset(512);
    u64 a = alloc.Allocate(512);
    u64 b = alloc.Allocate(512);
    u64 c = alloc.Allocate(512);
    (void)c;
    alloc.FreeDeferred(b, 100);
    // Pending: not reused by writes before the commit completes.
    EXPECT_NE(b, alloc.Allocate(512));
    alloc.BeginCommit();
    alloc.FreeDeferred(a, 512); // freed during the commit: waits for the next one
    EXPECT_TRUE(FreeRanges(alloc).empty());
    alloc.ReleaseDeferred();
    EXPECT_EQ((Ranges{{512, 512}}), FreeRanges(alloc));
    alloc.BeginCommit();
    alloc.ReleaseDeferred();
    EXPECT_EQ((Ranges{{0, 1024}}), FreeRanges(alloc)); // merged with its neighbour
}

TEST(ArcAlloc, FreeingAtTheEndPullsItBack) {
    CArcAllocator alloc;
    alloc.Reset(512);
    for (u32 i = 0; i < 6; ++i) alloc.Allocate(512);
    alloc.FreeDeferred(2048, 512); // 4th block: inside
    alloc.FreeDeferred(2560, 512); // 5th block: the last one
    alloc.BeginCommit();
    alloc.ReleaseDeferred();
    // The 4th merges into a free range; the 5th ends at the end, pulling it back over the 4th.
    EXPECT_EQ(2048u, alloc.End());
    EXPECT_TRUE(FreeRanges(alloc).empty());
    EXPECT_EQ(2048u, alloc.Allocate(512));
}

TEST(ArcAlloc, DeferredFreesKeepSixteenSpareNodes) {
    CArcAllocator alloc;
    alloc.Reset(512);
    for (u32 i = 0; i < 40; ++i) alloc.Allocate(512);
    for (u32 i = 0; i < 30; ++i) alloc.FreeDeferred(i * 512ull, 512);
    EXPECT_EQ(0u, alloc.SpareCount());
    alloc.BeginCommit();
    // A failed commit puts its frees back ahead of those made since, which wait with them.
    alloc.FreeDeferred(35 * 512ull, 512);
    alloc.CancelCommit();
    alloc.BeginCommit();
    alloc.ReleaseDeferred();
    EXPECT_EQ(ARC_SPARE_NODES, alloc.SpareCount());
    EXPECT_EQ((Ranges{{0, 30 * 512}, {35 * 512, 512}}), FreeRanges(alloc));
    // Frees take spares first.
    alloc.FreeDeferred(36 * 512ull, 512);
    alloc.FreeDeferred(37 * 512ull, 512);
    EXPECT_EQ(ARC_SPARE_NODES - 2, alloc.SpareCount());
    alloc.Reset(512);
    EXPECT_EQ(ARC_SPARE_NODES, alloc.SpareCount());
}

TEST(ArcAlloc, RandomWorkloadKeepsRangesDisjointAndMerged) {
    CArcAllocator alloc;
    alloc.Reset(512);
    std::mt19937 random(7);
    std::vector<std::pair<u64, u32>> live;
    for (u32 round = 0; round < 2000; ++round) {
        if (live.empty() || random() % 3) {
            u32 size = 1 + random() % 5000;
            live.push_back({alloc.Allocate(size), size});
        } else {
            size_t i = random() % live.size();
            alloc.FreeDeferred(live[i].first, live[i].second);
            live[i] = live.back();
            live.pop_back();
        }
        if (round % 10 == 0) {
            alloc.BeginCommit();
            alloc.ReleaseDeferred();
        }
    }
    alloc.BeginCommit();
    alloc.ReleaseDeferred();
    // Live blocks and free ranges tile [0, end) exactly, and no two free ranges touch.
    std::vector<std::pair<u64, u64>> all;
    for (auto &l : live) all.push_back({l.first, (l.second + 511) & ~511ull});
    Ranges free = FreeRanges(alloc);
    for (size_t i = 1; i < free.size(); ++i) EXPECT_LT(free[i - 1].first + free[i - 1].second, free[i].first);
    all.insert(all.end(), free.begin(), free.end());
    std::sort(all.begin(), all.end());
    u64 at = 0;
    for (auto &r : all) {
        ASSERT_EQ(at, r.first);
        at += r.second;
    }
    EXPECT_EQ(alloc.End(), at);
}

} // namespace

} // namespace arcalloc_test
