// The terrain's per-frame update, its chunks and the task queue: windows, stamps, costs, installs and
// releases. The geometry and texture steps complete empty until their modules register, so every chunk here
// is built without a geoset and textured without a material; their costs still count.
#include "engine/map/terrain/trnseam.h"
#include "tests/engine/map/terrain/trnterraintestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace trnupdate_test {

// A flat terrain of chunks x chunks with its rectangle at the origin.
TrnTerrain *Flat(u32 chunks) {
    TrnTerrain *terrain = TrnCreateDefault({0, 0, (f32)chunks * 3072, (f32)chunks * 3072}, 0);
    EXPECT_TRUE(terrain);
    return terrain;
}

// The world point above chunk (cx, cy) at the given fraction of the chunk.
MathVec3 Over(const TrnTerrain *t, f32 cx, f32 cy) {
    return {t->rect.x0 + cx * 3072, t->rect.y1 - cy * 3072, -1000};
}

u32 Queued(const TrnTerrain *t, u32 kind) {
    return t->queue.m_queue[kind].count;
}

u32 Area(const TrnRect &r) {
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

TEST(TrnUpdate, FirstUpdateBuildsTheWindowAndWorkIsBudgeted) {
    TrnTerrain *t = Flat(20);
    const u32 generation = t->update.generation;
    TerrainUpdate(t, Over(t, 10.25f, 10.25f), Over(t, 10, 11), 0);
    // Radius 8 around chunk 10: chunks 2..18.
    EXPECT_EQ(t->update.window.x0, 2u);
    EXPECT_EQ(t->update.window.x1, 19u);
    EXPECT_EQ(Queued(t, TASK_BUILD), 17u * 17);
    EXPECT_EQ(Queued(t, TASK_PREDECIMATE), 17u * 17);
    EXPECT_EQ(Queued(t, TASK_TEXTURE), 17u * 17);
    EXPECT_EQ(Queued(t, TASK_DECIMATE), 1u);
    EXPECT_EQ(t->update.generation, generation + 1);
    EXPECT_TRUE(t->update.flags.skipped) << "run 0 skips the work";
    // The first update moved the eye from its start far away: a teleport, whose allowance the skipped update
    // hands to the next one, which builds everything.
    TerrainUpdate(t, Over(t, 10.25f, 10.25f), Over(t, 10, 11), 1);
    EXPECT_EQ(t->queue.total, 0u);
    EXPECT_EQ(t->update.installList.Count(), 0u) << "the queue emptied: every chunk was installed";
    // At rest the work loop spends at most its allowance: the budget value 3 gives 3000 units; a Build phase
    // 0 costs 120 for a standard chunk and 1000 for a high-detail one.
    TerrainRebuildRect(t, t->update.window, 0);
    TerrainUpdate(t, Over(t, 10.25f, 10.25f), Over(t, 10, 11), 1);
    const u32 left = Queued(t, TASK_BUILD);
    EXPECT_LT(left, 17u * 17);
    EXPECT_GT(left, 17u * 17 - 25);
    TerrainSetBudget(t, 2);
    TerrainUpdate(t, Over(t, 10.25f, 10.25f), Over(t, 10, 11), 1);
    EXPECT_EQ(t->queue.total, 0u) << "budget 2 ends the queue in one update";
    EXPECT_EQ(t->update.installList.Count(), 0u);
    u32 built = 0, high = 0;
    for (u32 y = 2; y < 19; ++y)
        for (u32 x = 2; x < 19; ++x) {
            const TrnChunk *chunk = TrnChunkGet(&t->grid, {x, y});
            ASSERT_TRUE(chunk);
            built += ChunkIsBuilt(chunk);
            high += chunk->FlagTest(CHUNK_FLAG_HIGH_DETAIL);
            EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL));
            EXPECT_EQ(chunk->model, nullptr) << "no geometry or material has landed";
        }
    EXPECT_EQ(built, 17u * 17);
    EXPECT_EQ(high, 9u) << "texture quality 2: level 0 within 3072 units of the eye";
    EXPECT_EQ(t->update.generation, 0u);
    EXPECT_EQ(t->update.processedStamp, -1);
    TrnTerrainDestroy(t);
}

TEST(TrnUpdate, HalfChunksTeleportsAndRadius) {
    TrnTerrain *t = Flat(40);
    TerrainSetBudget(t, 2);
    const MathVec3 target = Over(t, 0, 0);
    TerrainUpdate(t, Over(t, 20.1f, 20.1f), target, 1);
    ASSERT_EQ(t->queue.total, 0u);
    const u32 generation = t->update.generation;
    // Within the same half-chunk: nothing queued.
    TerrainUpdate(t, Over(t, 20.3f, 20.3f), target, 0);
    EXPECT_EQ(t->queue.total, 0u);
    EXPECT_EQ(t->update.generation, generation);
    EXPECT_FALSE(t->update.flags.reevaluate);
    // The next half-chunk of the same chunk: a new generation and a re-evaluation, no window change.
    TerrainUpdate(t, Over(t, 20.6f, 20.3f), target, 0);
    EXPECT_EQ(t->update.generation, generation + 1);
    EXPECT_TRUE(t->update.flags.reevaluate);
    EXPECT_EQ(t->update.window.x0, 12u);

    // A teleport gives one update of allowance 5000000, then the motion budget is 3 again.
    TerrainSetBudget(t, 0);
    TerrainUpdate(t, Over(t, 20.6f, 20.3f), target, 1);
    TerrainUpdate(t, Over(t, 5.5f, 5.5f), target, 0);
    EXPECT_EQ(t->update.motionBudget, 5000u);
    TerrainUpdate(t, Over(t, 5.5f, 5.5f), target, 1);
    EXPECT_EQ(t->update.motionBudget, 3u) << "the teleport allowance is spent once";

    // View radius 8 and view scale 2: radius 12, a window of 25 x 25, clipped at the border.
    TerrainSetViewScale(2);
    TerrainUpdate(t, Over(t, 25.5f, 25.5f), target, 1);
    EXPECT_EQ(Area(t->update.window), 25u * 25);
    TerrainUpdate(t, Over(t, 1.5f, 1.5f), target, 1);
    EXPECT_EQ(t->update.window.x0, 0u);
    EXPECT_EQ(t->update.window.x1, 14u);
    TerrainSetViewScale(0);
    TerrainSetViewRadius(t, 100.0f);
    EXPECT_EQ(t->update.viewRadius, 3u) << "at least 3 chunks";
    // An eye west and north of the grid: a negative quadrant reads nothing outside the table.
    TerrainUpdate(t, {t->rect.x0 - 5000, t->rect.y1 + 5000, 0}, target, 1);
    EXPECT_FALSE(t->update.flags.near);
    EXPECT_EQ(t->update.window.x1, 2u) << "radius 3 around chunk (-2, -2)";
    EXPECT_EQ(t->update.window.y1, 2u);
    // An eye far beyond any grid: an empty window, every chunk released.
    TerrainUpdate(t, {1e12f, -1e12f, 0}, target, 1);
    EXPECT_EQ(Area(t->update.window), 0u);
    TrnTerrainDestroy(t);
}

TEST(TrnUpdate, PreferencesAndBudgets) {
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 2);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_REFLECTIONS), 1);
    TerrainPrefSet(0, 9);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_TEX_QUALITY), 2) << "pref 0 changes nothing";
    TestExpectAssertion([] { TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 5); },
                        "s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM");
    TrnTerrain *t = Flat(4);
    TestExpectAssertion([&] { TerrainSetBudget(t, 3); }, "budget < MAP_TERRAIN_BUDGETS");
    const u32 values[] = {3000, 5000, 5000000};
    for (u32 b = 0; b < 3; ++b) {
        TerrainSetBudget(t, b);
        EXPECT_EQ(t->update.budget, values[b]);
    }
    // Quality 1: the eye's chunk becomes a full-mesh standard chunk and gets a new texture only.
    TerrainSetBudget(t, 2);
    TerrainUpdate(t, Over(t, 1.5f, 1.5f), Over(t, 0, 0), 1);
    TrnChunk *eye = TrnChunkGet(&t->grid, {1, 1});
    ASSERT_TRUE(eye && eye->FlagTest(CHUNK_FLAG_HIGH_DETAIL));
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 1);
    t->tex.quality = 1;
    EXPECT_EQ(TrnChunkUpdateTexLevel(t, eye), TRN_LEVEL_NOTHING) << "the level did not change";
    EXPECT_TRUE(eye->FlagTest(CHUNK_FLAG_FULL_MESH));
    EXPECT_FALSE(eye->FlagTest(CHUNK_FLAG_HIGH_DETAIL));
    TerrainPrefSet(TERRAIN_PREF_TEX_QUALITY, 2);
    // Paused: no work at all.
    TerrainEnableUpdates(t, 0);
    TerrainRebuildRect(t, {0, 0, 2, 2}, 0);
    const u32 queued = t->queue.total;
    TerrainFlush(t);
    EXPECT_EQ(t->queue.total, queued);
    TerrainEnableUpdates(t, 1);
    TerrainFlush(t);
    EXPECT_LT(t->queue.total, queued);
    TrnTerrainDestroy(t);
}

// The order of tasks: one stamp kind by kind, first in first out, then the oldest stamp.
TEST(TrnTaskQueue, Stamps) {
    TrnTaskQueue queue;
    TrnTaskQueueInit(&queue);
    TrnTaskPush(&queue, TASK_TEXTURE, 1, {0, 0});
    TrnTaskPush(&queue, TASK_BUILD, 2, {1, 0});
    TrnTaskPush(&queue, TASK_LIGHT, 1, {2, 0});
    TrnTaskPushDecimate(&queue, 1);
    TrnTaskPush(&queue, TASK_BUILD, 1, {3, 0});
    std::vector<std::pair<u32, u32>> order; // kind, x
    while (queue.total) {
        const u32 stamp = TrnTaskCurrentStamp(&queue);
        const u32 kind = queue.m_activeTask;
        ASSERT_LT(kind, TASKS);
        order.push_back({kind, TrnTaskFirst(&queue, kind)->x});
        EXPECT_EQ(TrnTaskFirst(&queue, kind)->stamp, stamp);
        TrnTaskPop(&queue, kind);
    }
    // Stamp 1's Build waits behind stamp 2's Build in the same FIFO, so stamp 1 runs its Decimate, Light and
    // Texture first; then the Build queue's head (stamp 2) and its follower.
    EXPECT_EQ(order,
              (std::vector<std::pair<u32, u32>>{
                  {TASK_DECIMATE, 0}, {TASK_LIGHT, 2}, {TASK_TEXTURE, 0}, {TASK_BUILD, 1}, {TASK_BUILD, 3}}));
    EXPECT_EQ(queue.currentStamp, 0u);
    TrnTaskPush(&queue, TASK_PREDECIMATE, 4, {7, 7});
    TrnTaskPush(&queue, TASK_PREDECIMATE, 4, {8, 7});
    TrnTaskPush(&queue, TASK_PREDECIMATE, 4, {7, 7});
    TrnTaskRemove(&queue, TASK_PREDECIMATE, {7, 7});
    EXPECT_EQ(queue.total, 1u);
    EXPECT_EQ(TrnTaskFirst(&queue, TASK_PREDECIMATE)->x, 8u);
    TestExpectAssertion(
        [&] {
            TrnTaskPush(&queue, 7, 0, {0, 0});
        },
        "No valid case for switch variable 'taskType'");
    TrnTaskQueueDestroy(&queue);
}

TEST(TrnChunks, RequestsReleasesAndInstalls) {
    TrnTerrain *t = Flat(8);
    // A build request twice under one generation queues each chunk once and one Decimate.
    t->update.window = {0, 0, 8, 8};
    TrnRequestBuild(t, {0, 0, 2, 2}, TRN_REQUEST_LIGHT);
    TrnRequestBuild(t, {0, 0, 2, 2}, 0);
    EXPECT_EQ(Queued(t, TASK_BUILD), 4u);
    EXPECT_EQ(Queued(t, TASK_LIGHT), 4u);
    EXPECT_EQ(Queued(t, TASK_DECIMATE), 1u) << "no chunk queued: no Decimate";
    // One Build phase 0 of chunk (0, 0); its release then pops the Build between its phases.
    i64 allowance = 120;
    TrnTaskCurrentStamp(&t->queue);
    ASSERT_TRUE(TrnTaskStep(t, TASK_BUILD, &allowance));
    EXPECT_EQ(allowance, 0);
    TrnChunk *chunk = TrnChunkGet(&t->grid, {0, 0});
    ASSERT_TRUE(chunk->FlagTest(CHUNK_FLAG_GEOMETRY_READY));
    EXPECT_FALSE(TrnTaskStep(t, TASK_BUILD, &allowance)) << "phase 1 costs 970 with fields to compute";
    TrnReleaseRect(t, {0, 0, 1, 1});
    EXPECT_EQ(TrnChunkGet(&t->grid, {0, 0}), nullptr);
    EXPECT_EQ(Queued(t, TASK_BUILD), 3u);
    EXPECT_EQ(Queued(t, TASK_LIGHT), 3u);
    EXPECT_EQ(Queued(t, TASK_TEXTURE), 3u);
    EXPECT_TRUE(chunk->FlagTest(CHUNK_FLAG_DESTROYED)) << "the record waits on the recycling list";
    EXPECT_EQ(TrnChunkGetOrCreate(&t->grid, {5, 5}), chunk) << "and is reused";
    TrnChunkRelease(&t->grid, {5, 5});

    // A refresh under a later stamp waits for the first; the first stamp's chunks wait on the install list
    // while its own tasks run; at the queue's end none waits.
    t->update.generation += 1;
    TerrainRefreshRect(t, {0, 0, 2, 2}, TRN_REQUEST_LIGHT);
    const u32 firstStamp = TrnTaskCurrentStamp(&t->queue);
    bool waited = false;
    while (t->queue.total) {
        const u32 before = TrnTaskCurrentStamp(&t->queue);
        TrnWorkLoop(t, 1);
        waited |= before == firstStamp && t->update.installList.Count() > 0;
    }
    EXPECT_TRUE(waited);
    EXPECT_EQ(t->update.installList.Count(), 0u);
    // Releasing a chunk that awaits install takes it off the list.
    TrnRequestBuild(t, {2, 2, 4, 3}, 0);
    TrnWorkLoop(t, 1);
    TrnWorkLoop(t, 1);
    const u32 waiting = t->update.installList.Count();
    ASSERT_GT(waiting, 0u);
    const TrnCoord first = t->update.installList[0];
    TrnReleaseRect(t, {first.x, first.y, first.x + 1, first.y + 1});
    EXPECT_EQ(t->update.installList.Count(), waiting - 1);
    TrnTerrainDestroy(t);
}

// The texture phases charge their costs while their bodies wait: a Texture task cannot finish on a small
// allowance and resumes where it stopped.
TEST(TrnChunks, TextureStepsChargeTheirCosts) {
    TrnTerrain *t = Flat(4);
    t->update.window = {0, 0, 4, 4};
    t->update.eye = {100000, 100000, 0}; // far: texture level 3
    TrnRequestBuild(t, {0, 0, 1, 1}, 0);
    TerrainSetBudget(t, 0);
    u32 loops = 0;
    while (t->queue.total && loops < 100) {
        TrnWorkLoop(t, 1); // 1000 units a loop
        ++loops;
    }
    EXPECT_EQ(t->queue.total, 0u);
    // Build 120 + 970, predecimate 45, decimate 0 leaves, texture 300 + 1000 + 36 + 265 + 50.
    EXPECT_GE(loops, 3u);
    const TrnChunk *chunk = TrnChunkGet(&t->grid, {0, 0});
    EXPECT_EQ(chunk->texLevel, 3);
    EXPECT_FALSE(chunk->FlagTest(CHUNK_FLAG_TEXTURING));
    TrnTerrainDestroy(t);
}

} // namespace trnupdate_test
