/*
 * Drives the map's chunk cache with no archive or device behind it: the cache calls a fake source
 * through a table of procs, and the tests read back what the fake recorded. A test creates the
 * cache for a world, ticks it with a time step and a window of chunks, then checks the counts of
 * opens, loads, closes and releases or looks up single chunks. The fake's switches decide which
 * loads wait or fail. After each fixture test the cache is destroyed and the counts must balance.
 */
#include "game/ui/game/map/gmmapview.h"

#include "game/const/constworld.h"
#include "game/const/constworldmap.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace gmmapview_test {

// A chunk source over a world's chunk files that records every open, load, close and release; files are
// ready unless the test holds them back, and the device refuses the material when told to.
struct Source {
    u32 world = 1;
    bool ready = true, refuse = false;
    std::set<std::pair<u32, u32>> undecodable;
    std::vector<std::pair<u32, u32>> opened, loaded;
    u32 closed = 0, released = 0, validations = 0;
    // Goes up only on a successful load and down on each release, so anything but 0 after the
    // cache is destroyed is a leak or a double release.
    int models = 0; // live models
    u32 files[64] = {};

    static void *Open(void *c, u32 x, u32 y) {
        Source *s = (Source *)c;
        // Returns before recording, so a chunk without a file is missing from opened and needs no
        // matching close.
        if (!ConstWorldMapGetChunkFile(s->world, {x, y})) return nullptr;
        s->opened.push_back({x, y});
        // The address serves only as a non-null handle; chunk (1, 6) gets slot 6 * 8 + 1 = 49. The
        // other procs ignore it and go by the context or the coordinates.
        return &s->files[(y * 8 + x) % 64];
    }
    static bool IsReady(void *c, void *) { return ((Source *)c)->ready; }
    static u32 Load(void *c, void *, u32 x, u32 y, bool validate, void **model) {
        Source *s = (Source *)c;
        // Recorded before the failure checks, so loaded counts attempts, failed ones included.
        s->loaded.push_back({x, y});
        if (validate) ++s->validations;
        if (s->undecodable.count({x, y})) return GM_MAP_CHUNK_LOAD_NOT_DECODED;
        if (validate && s->refuse) return GM_MAP_CHUNK_LOAD_DEVICE_REFUSED;
        ++s->models;
        *model = s;
        return GM_MAP_CHUNK_LOAD_MODEL;
    }
    static void Close(void *c, void *) { ++((Source *)c)->closed; }
    static void Release(void *c, void *) {
        ++((Source *)c)->released;
        --((Source *)c)->models;
    }
    // The table carries this object's address, so the source must stay in place and outlive the
    // cache it is given to.
    GmMapChunkSource Procs() { return {this, Open, IsReady, Load, Close, Release}; }
};

class ChunkCache : public testing::Test {
protected:
    void Create(u32 world) {
        m_source.world = world;
        const ConstWorldData *row = ConstWorldGet(world);
        GmMapChunkCacheCreate(&m_cache, m_source.Procs(), row->chunkCX, row->chunkCY);
    }
    void TearDown() override {
        // Destroying comes first because it closes the files and releases the models the cache
        // still holds; the balance holds only afterwards.
        GmMapChunkCacheDestroy(&m_cache);
        EXPECT_EQ(m_source.models, 0);
        EXPECT_EQ(m_source.closed, m_source.opened.size()) << "every file opened is closed";
    }
    Source m_source;
    GmMapChunkCache m_cache{};
};

TEST_F(ChunkCache, OnlyChunksInsideTheWorldOpen) {
    Create(1); // 4 x 8 chunks
    GmMapChunkCacheTick(&m_cache, 0, GmMapChunkWindowOf(-700, 3000, 700, 4500));
    // Window x -2..1, y 5..8: inside are x 0..1, y 5..7.
    EXPECT_EQ(GmMapChunkCacheCount(&m_cache), 6u);
    // The coordinates are unsigned, so a column of -2 passed on by mistake would be a huge number
    // and fail the same upper bound.
    for (auto &p : m_source.opened) {
        EXPECT_LT(p.first, 4u);
        EXPECT_LT(p.second, 8u);
    }
}

TEST_F(ChunkCache, FirstTickLoadsAllThenOneATickWithAFade) {
    Create(1);
    GmMapChunkWindow window = GmMapChunkWindowOf(0, 0, 600, 400); // 3 x 2 chunks
    GmMapChunkCacheTick(&m_cache, 0, window);
    EXPECT_EQ(m_source.loaded.size(), 6u);
    EXPECT_EQ(m_source.validations, 1u) << "the material is validated once";
    EXPECT_EQ(GmMapChunkCacheFind(&m_cache, 0, 0)->fadeTime, 0.0f) << "no fade on the first load";
    EXPECT_TRUE(m_cache.pending.Head() == nullptr);

    // Scrolling down by two chunks: six new chunks, one decoded per tick, each fading in over 0.25 s.
    window.firstY += 2;
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    EXPECT_EQ(m_source.loaded.size(), 6u) << "new chunks wait for the next tick";
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    EXPECT_EQ(m_source.loaded.size(), 7u);
    // Looked up through the recorded load, so the test does not depend on which waiting chunk is
    // decoded first.
    GmMapChunk *first = GmMapChunkCacheFind(&m_cache, m_source.loaded[6].first, m_source.loaded[6].second);
    // The tick that decodes a chunk also counts against its fade: 0.25 - 0.1 = 0.15 s left.
    EXPECT_FLOAT_EQ(first->fadeTime, 0.15f);
    // Alpha is the elapsed share of the fade, 1 - 0.15 / 0.25 = 0.4.
    EXPECT_FLOAT_EQ(GmMapChunkAlpha(*first, 1, 1), 0.4f);
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    EXPECT_EQ(m_source.loaded.size(), 9u);
    EXPECT_LE(first->fadeTime, 0.0f);
    // With the fade over, the two factors alone remain: 0.5 * 0.8 = 0.4.
    EXPECT_FLOAT_EQ(GmMapChunkAlpha(*first, 0.5f, 0.8f), 0.4f);

    // Data that has not arrived waits; the decode goes to the next ready chunk later.
    m_source.ready = false;
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    EXPECT_EQ(m_source.loaded.size(), 9u);
    m_source.ready = true;
    GmMapChunkCacheTick(&m_cache, 0.1f, window);
    EXPECT_EQ(m_source.loaded.size(), 10u);
}

TEST_F(ChunkCache, BackWithinTenSecondsKeepsEvictsAfter) {
    Create(1);
    GmMapChunkWindow home = GmMapChunkWindowOf(0, 0, 400, 400), away = GmMapChunkWindowOf(0, 3000, 400, 3400);
    GmMapChunkCacheTick(&m_cache, 0, home);
    size_t loads = m_source.loaded.size();
    // Nine seconds out of view, one short of the limit, so nothing may be released yet.
    for (int i = 0; i < 9; ++i) GmMapChunkCacheTick(&m_cache, 1, away);
    GmMapChunkCacheTick(&m_cache, 0.5f, home);
    EXPECT_EQ(m_source.released, 0u);
    EXPECT_NE(GmMapChunkCacheFind(&m_cache, 0, 0), nullptr);
    for (int i = 0; i < 10; ++i) GmMapChunkCacheTick(&m_cache, 1, away);
    EXPECT_EQ(GmMapChunkCacheFind(&m_cache, 0, 0), nullptr) << "10 s out of view";
    EXPECT_GT(m_source.released, 0u);
    EXPECT_NE(GmMapChunkCacheFind(&m_cache, 0, 6), nullptr);
    (void)loads;
}

TEST_F(ChunkCache, FailuresLeaveHolesOrStopTheLayer) {
    Create(1);
    m_source.undecodable.insert({1, 0});
    GmMapChunkCacheTick(&m_cache, 0, GmMapChunkWindowOf(0, 0, 400, 400));
    GmMapChunk *hole = GmMapChunkCacheFind(&m_cache, 1, 0);
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->model, nullptr);
    EXPECT_EQ(hole->file, nullptr) << "a file that does not decode is closed";
    // Just the failed file is closed by now; those of the decoded chunks stay open, and TearDown
    // checks that they are closed in the end.
    EXPECT_EQ(m_source.closed, 1u);
}

TEST_F(ChunkCache, ARefusedMaterialStopsTheLayer) {
    // Must be set before the first tick, since only a load asked to validate can be refused.
    m_source.refuse = true;
    Create(1);
    GmMapChunkCacheTick(&m_cache, 0, GmMapChunkWindowOf(0, 0, 400, 400));
    EXPECT_EQ(m_cache.m_materialFlags, GM_MAP_CHUNK_MATERIAL_DISABLED);
    EXPECT_EQ(m_source.loaded.size(), 1u) << "no chunk loads after the device refused";
    EXPECT_EQ(m_source.models, 0);
}

TEST_F(ChunkCache, WorldsWithoutFilesOpenNothing) {
    for (u32 world : {7u, 8u}) {
        Source source;
        source.world = world;
        GmMapChunkCache cache{};
        GmMapChunkCacheCreate(&cache, source.Procs(), ConstWorldGet(world)->chunkCX,
                              ConstWorldGet(world)->chunkCY);
        GmMapChunkCacheTick(&cache, 0, GmMapChunkWindowOf(0, 0, 2000, 2000));
        EXPECT_TRUE(source.opened.empty()) << world;
        EXPECT_EQ(GmMapChunkCacheCount(&cache), world == 7 ? 25u : 20u) << "records are kept, without files";
        GmMapChunkCacheDestroy(&cache);
    }
    // The loop used caches of its own, while TearDown destroys the fixture's, so that one is
    // created here.
    Create(1);
}

} // namespace gmmapview_test
