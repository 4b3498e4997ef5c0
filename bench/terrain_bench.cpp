// The terrain's codecs and its work loop. Height decode in megabytes of decoded heights a second, beside
// zlib inflating the same heights as raw floats; the shadow mask codec on a chunk's 9,248-byte mask beside a
// memcpy of it; and the work loop's units a microsecond (Build, Predecimate, Decimate and Texture steps of a
// whole window, the geometry and texture bodies empty), to calibrate the budgets of 3,000 and 5,000 units.
// The chunk level of detail (one chunk's predecimation, triangulation and index list; a 25 x 25-chunk window
// rebuilt after a teleport), the visibility map (the sight rays; the per-frame masking and pyramid), the
// altitude under 1,000 agents, and ray tests beside Bullet's heightfield ray test over the same heights when
// libbullet-dev is installed. The block operations of the chunk textures: blend, reduce and the DXT1 encoder
// beside libsquish's range fit and stb_dxt on the same blocks (speed only), and the light-block encoder. The
// texture steps of one chunk at each start level: each phase's time beside the units it charges.
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "bench/benchdevice.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/trnblock.h"
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trngeom.h"
#include "engine/map/terrain/trnlod.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnseam.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/terrain/trntex.h"
#include "tools/mapgen/mapgenterrain.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>
#include <zlib.h>
#ifdef TN_BENCH_SQUISH
#include <squish.h>
#endif
#ifdef TN_BENCH_STB
#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#endif
#ifdef TN_BENCH_BULLET
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace {

// A hills terrain of 8 x 8 chunks.
MapGenTerrain Hills() {
    MapGenTerrain terrain;
    MapGenTerrainInit(8, 8, &terrain);
    const f32 rect[4] = {0, 0, 8 * 3072, 8 * 3072};
    std::string error;
    MapGenTerrainRecipe({"recipe", "hills", "height", "800", "seed", "7"}, rect, &terrain, &error);
    return terrain;
}

void HeightDecode(benchmark::State &state) {
    const MapGenTerrain terrain = Hills();
    MapGenBytes stream;
    std::string error;
    MapGenHeightEncode(terrain.dimsX, terrain.dimsY, terrain.heights, false, &stream, &error);
    TArray<u8> out(1 << 20);
    for (auto _ : state) {
        out.Truncate(0);
        const u8 *cursor = stream.data();
        benchmark::DoNotOptimize(
            TrnHeightDecode({terrain.dimsX, terrain.dimsY}, &cursor, stream.data() + stream.size(), &out));
    }
    state.SetBytesProcessed(state.iterations() * (i64)terrain.heights.size() * 4);
    state.counters["stream_bytes"] = (f64)stream.size();
}
BENCHMARK(HeightDecode);

void HeightZlibInflate(benchmark::State &state) {
    const MapGenTerrain terrain = Hills();
    std::vector<f32> floats(terrain.heights.begin(), terrain.heights.end());
    const uLong raw = (uLong)(floats.size() * 4);
    uLongf packedBytes = compressBound(raw);
    std::vector<u8> packed(packedBytes);
    compress2(packed.data(), &packedBytes, (const Bytef *)floats.data(), raw, 9);
    std::vector<u8> out(raw);
    for (auto _ : state) {
        uLongf outBytes = raw;
        benchmark::DoNotOptimize(uncompress(out.data(), &outBytes, packed.data(), packedBytes));
    }
    state.SetBytesProcessed(state.iterations() * (i64)raw);
    state.counters["stream_bytes"] = (f64)packedBytes;
}
BENCHMARK(HeightZlibInflate);

// A mask of runs like a hillside's shadow: rows of a few long runs.
std::vector<u8> ShadowMask() {
    std::vector<u8> mask(TRN_SHADOW_MASK_BYTES, 0);
    std::mt19937 random(4);
    for (u32 row = 0; row < TRN_SHADOW_ROWS; ++row) {
        u32 at = random() % 60;
        while (at < TRN_SHADOW_ROW_BITS) {
            const u32 length = 8 + random() % 60;
            for (u32 bit = at; bit < at + length && bit < TRN_SHADOW_ROW_BITS; ++bit)
                mask[row * TRN_SHADOW_ROW_PITCH + bit / 8] |= (u8)(0x80 >> bit % 8);
            at += length + 8 + random() % 90;
        }
    }
    return mask;
}

void ShadowEncode(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> out(TRN_SHADOW_MASK_BYTES * 2);
    u32 bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(TrnShadowEncode(mask.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH,
                                                 TRN_SHADOW_ROWS, out.data(), (u32)out.size(), &bytes));
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
    state.counters["compressed_bytes"] = bytes;
}
BENCHMARK(ShadowEncode);

void ShadowDecode(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> compressed(TRN_SHADOW_MASK_BYTES * 2), out(TRN_SHADOW_MASK_BYTES);
    u32 bytes = 0;
    TrnShadowEncode(mask.data(), TRN_SHADOW_ROW_BITS, TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS,
                    compressed.data(), (u32)compressed.size(), &bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(TrnShadowDecode(compressed.data(), bytes, out.data(), TRN_SHADOW_ROW_BITS,
                                                 TRN_SHADOW_ROW_PITCH, TRN_SHADOW_ROWS));
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
}
BENCHMARK(ShadowDecode);

void ShadowMemcpy(benchmark::State &state) {
    const std::vector<u8> mask = ShadowMask();
    std::vector<u8> out(TRN_SHADOW_MASK_BYTES);
    for (auto _ : state) {
        memcpy(out.data(), mask.data(), mask.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (i64)mask.size());
}
BENCHMARK(ShadowMemcpy);

// The window of a fresh terrain built under an unlimited budget: units spent per microsecond.
void WorkLoopUnits(benchmark::State &state) {
    i64 units = 0;
    f64 seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TrnTerrain *terrain = TrnCreateDefault({0, 0, 24 * 3072, 24 * 3072}, 0);
        TerrainUpdate(terrain, {12 * 3072 + 100, 12 * 3072 - 100, -500}, {0, 0, 0}, 0);
        const u32 tasks = terrain->queue.total;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // One loop at a time, so the allowance spent is known.
        while (terrain->queue.total) {
            TrnWorkLoop(terrain, 1000);
            units += 1000000;
        }
        seconds += std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        state.counters["tasks"] = tasks;
        TrnTerrainDestroy(terrain);
        state.ResumeTiming();
    }
    state.counters["units_per_us"] = seconds > 0 ? (f64)units / (seconds * 1e6) : 0;
}
BENCHMARK(WorkLoopUnits)->Unit(benchmark::kMillisecond);

// A terrain of chunks x chunks of rolling hills (z down), with its chunks' records unbuilt.
TrnTerrain *RollingTerrain(u32 chunks) {
    TrnGeometryRegister();
    const u32 dims = chunks * 32;
    TrnTerrain *t = TrnTerrainCreate({dims, dims}, {0, 0, (f32)dims * 96, (f32)dims * 96}, 0);
    for (u32 y = 0; y <= dims; ++y)
        for (u32 x = 0; x <= dims; ++x)
            t->mapMgr.heights.At(x, y) = -400.0f * (1 + std::sin((f32)x * 0.07f) * std::cos((f32)y * 0.05f)) -
                                         30.0f * std::sin((f32)(x * y) * 0.01f);
    TrnHeightRangeUpdateAll(&t->mapMgr);
    return t;
}

// One chunk's predecimation, triangulation and index list from an eye that alternates near and far.
void LodPerChunk(benchmark::State &state) {
    TrnTerrain *t = RollingTerrain(2);
    TrnChunk *c = TrnChunkGetOrCreate(&t->grid, {0, 0});
    TrnChunkSetCoord(c, {0, 0}, t->rect);
    c->flags |= CHUNK_FLAG_BUILT;
    TrnChunkComputeErrors(t, c);
    TrnChunkComputePeaks(t, c);
    u32 i = 0, leaves = 0;
    for (auto _ : state) {
        const MathVec3 eye = {1536, 6144 - 1536, (i++ & 1) ? -300.0f : -20000.0f};
        TrnChunkPredecimate(t, c, eye);
        t->update.triangulateList.Truncate(0);
        c->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION | CHUNK_FLAG_AWAITING_MODELING;
        TrnChunkTriangulate(t, c);
        TrnChunkModel(t, c);
        leaves += TrnChunkLeafCount(c);
    }
    state.counters["leaves"] = benchmark::Counter((f64)leaves, benchmark::Counter::kAvgIterations);
    TrnTerrainDestroy(t);
}
BENCHMARK(LodPerChunk)->Unit(benchmark::kMicrosecond);

// A teleport across a 32 x 32-chunk terrain: the 25 x 25-chunk window around the eye rebuilt whole.
void TeleportRebuild(benchmark::State &state) {
    TrnTerrain *t = RollingTerrain(32);
    TerrainSetViewRadius(t, 12 * 3072);
    TerrainSetBudget(t, MAP_TERRAIN_BUDGET_UNLIMITED);
    u32 i = 0, chunks = 0;
    for (auto _ : state) {
        const f32 x = (i++ & 1) ? 13 * 3072 : 19 * 3072;
        TerrainUpdate(t, {x, 16 * 3072, -2000}, {x + 100, 16 * 3072, 0}, 1);
        chunks = (t->update.window.x1 - t->update.window.x0) * (t->update.window.y1 - t->update.window.y0);
    }
    state.counters["window_chunks"] = chunks;
    TrnTerrainDestroy(t);
}
BENCHMARK(TeleportRebuild)->Unit(benchmark::kMillisecond);

// The visibility map over a 26 x 26-chunk map of hills: the sight rays, and the per-frame work (frustum rows
// and pyramid) when the camera stays in its cell.
struct VisMap {
    VisMap() {
        TerrainRegister();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        const f32 dims[2] = {26 * 3072, 26 * 3072};
        map = MapDataCreate(MAP_TYPE_CLIENT, dims, &progress);
        TrnMapMgr &mgr = map->terrain->mapMgr;
        for (u32 y = 0; y <= mgr.dims.y; ++y)
            for (u32 x = 0; x <= mgr.dims.x; ++x)
                mgr.heights.At(x, y) = -600.0f * (1 + std::sin((f32)x * 0.03f) * std::cos((f32)y * 0.04f));
        PropSet(PROP_SLOT_MAP, map);
        MapVisReset();
        bool changed, water;
        MapVisUpdate(eye, 1e9f, &changed, &water);
    }
    ~VisMap() {
        PropSet(PROP_SLOT_MAP, nullptr);
        MapDataDestroy(map);
    }
    MapData *map;
    MathVec3 eye = {100, 100, -1500};
};

void VisComputeSight(benchmark::State &state) {
    VisMap vis;
    for (auto _ : state) MapVisComputeSight();
}
BENCHMARK(VisComputeSight)->Unit(benchmark::kMicrosecond);

void VisPerFrame(benchmark::State &state) {
    VisMap vis;
    bool changed = false, water;
    for (auto _ : state) MapVisUpdate(vis.eye, 1e9f, &changed, &water);
    state.counters["recast"] = changed;
}
BENCHMARK(VisPerFrame)->Unit(benchmark::kMicrosecond);

// The altitude under 1,000 agents of radius 30 at random points.
void AltitudeThousandAgents(benchmark::State &state) {
    TrnTerrain *t = RollingTerrain(8);
    std::mt19937 random(5);
    std::uniform_real_distribution<f32> at(0, 8 * 3072);
    std::vector<MathCircle> agents(1000);
    for (MathCircle &a : agents) a = {at(random), at(random), 30};
    f32 sum = 0;
    for (auto _ : state)
        for (const MathCircle &a : agents) {
            f32 z;
            TerrainQueryAltitude(t, a, &z, nullptr);
            sum += z;
        }
    benchmark::DoNotOptimize(sum);
    TrnTerrainDestroy(t);
}
BENCHMARK(AltitudeThousandAgents)->Unit(benchmark::kMicrosecond);

// Rays from above the ground, slanting down, 6,000 units long, at random points.
std::vector<std::pair<MathVec3, MathVec3>> Rays() {
    std::mt19937 random(9);
    std::uniform_real_distribution<f32> at(3000, 5 * 3072), dir(-1, 1);
    std::vector<std::pair<MathVec3, MathVec3>> rays(256);
    for (auto &r : rays) {
        MathVec3 d = {dir(random), dir(random), 0.6f};
        const f32 l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        r = {{at(random), at(random), -2500}, {d.x / l, d.y / l, d.z / l}};
    }
    return rays;
}

void RayTerrain(benchmark::State &state) {
    TrnTerrain *t = RollingTerrain(6);
    const auto rays = Rays();
    u32 hits = 0;
    for (auto _ : state)
        for (const auto &r : rays) {
            f32 length = 6000;
            hits += TerrainIntersectRay(t, r.first, r.second, &length);
        }
    state.counters["hits"] = benchmark::Counter((f64)hits, benchmark::Counter::kAvgIterations);
    TrnTerrainDestroy(t);
}
BENCHMARK(RayTerrain)->Unit(benchmark::kMicrosecond);

#ifdef TN_BENCH_BULLET
// The same rays against Bullet's heightfield of the same heights (up is -z, 96 units between points).
struct ClosestHit : btTriangleRaycastCallback {
    ClosestHit(const btVector3 &from, const btVector3 &to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3 &, btScalar fraction, int, int) override {
        hit = true;
        m_hitFraction = fraction;
        return fraction;
    }
    bool hit = false;
};

void RayBullet(benchmark::State &state) {
    TrnTerrain *t = RollingTerrain(6);
    const u32 side = t->dims.x + 1;
    std::vector<float> up(side * side);
    f32 lo = 1e30f, hi = -1e30f;
    for (u32 y = 0; y < side; ++y)
        for (u32 x = 0; x < side; ++x) {
            // Bullet's rows run with its local y; ours run south: row y is world y1 - 96 y.
            const f32 v = -t->mapMgr.heights.At(x, side - 1 - y);
            up[y * side + x] = v;
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    btHeightfieldTerrainShape shape((int)side, (int)side, up.data(), lo, hi, 2, false);
    shape.setLocalScaling(btVector3(96, 96, 1));
    // Bullet centres the field on its bounding box: world (x, y, -h) is local (x - cx, y - cy, h -
    // (lo+hi)/2).
    const f32 cx = t->rect.x0 + 96.0f * (f32)(side - 1) / 2, cy = t->rect.y0 + 96.0f * (f32)(side - 1) / 2;
    const f32 cz = (lo + hi) / 2;
    const auto rays = Rays();
    u32 hits = 0;
    for (auto _ : state)
        for (const auto &r : rays) {
            const btVector3 from(r.first.x - cx, r.first.y - cy, -r.first.z - cz);
            const btVector3 to(from.x() + 6000 * r.second.x, from.y() + 6000 * r.second.y,
                               from.z() - 6000 * r.second.z);
            ClosestHit callback(from, to);
            shape.performRaycast(&callback, from, to);
            hits += callback.hit;
        }
    state.counters["hits"] = benchmark::Counter((f64)hits, benchmark::Counter::kAvgIterations);
    TrnTerrainDestroy(t);
}
BENCHMARK(RayBullet)->Unit(benchmark::kMicrosecond);
#endif

// ---- the block operations: MB of 16-texel blocks (64 bytes as RGBA) a second.

constexpr u32 BENCH_BLOCKS = 4096;

// DXT3 layer blocks of random colours: a third opaque, a third clear, a third with mixed alphas.
std::vector<u8> LayerBlocks(u32 seed) {
    std::mt19937 random(seed);
    std::vector<u8> blocks(BENCH_BLOCKS * TRN_DXT3_BLOCK_BYTES);
    for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
        u8 *b = &blocks[i * TRN_DXT3_BLOCK_BYTES];
        for (u32 k = 0; k < 8; ++k) b[k] = i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0 : (u8)random();
        for (u32 k = 8; k < 16; ++k) b[k] = (u8)random();
    }
    return blocks;
}

void BlockBlend(benchmark::State &state) {
    const std::vector<u8> l0 = LayerBlocks(1), l1 = LayerBlocks(2), l2 = LayerBlocks(3);
    u8 out[TRN_DXT1_BLOCK_BYTES];
    for (auto _ : state)
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            const u32 o = i * TRN_DXT3_BLOCK_BYTES;
            TrnBlockBlend(&l0[o], &l1[o], &l2[o], out);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 64);
}
BENCHMARK(BlockBlend);

void BlockReduce(benchmark::State &state) {
    std::vector<u8> blocks = LayerBlocks(4);
    u8 out[TRN_DXT1_BLOCK_BYTES];
    for (auto _ : state)
        for (u32 i = 0; i + 3 < BENCH_BLOCKS; i += 4) {
            const u8 *b = &blocks[i * TRN_DXT3_BLOCK_BYTES + 8];
            TrnBlockReduce(b, b + 16, b + 32, b + 48, out);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 64);
}
BENCHMARK(BlockReduce);

// The same 16-texel blocks for every encoder: the terrain's at 565 precision, the others as RGBA.
struct EncodeBlocks {
    std::vector<TrnTexel565> texels;
    std::vector<u8> rgba;
};

const EncodeBlocks &Blocks() {
    static const EncodeBlocks s_blocks = [] {
        EncodeBlocks e;
        const std::vector<u8> layers = LayerBlocks(5);
        e.texels.resize(BENCH_BLOCKS * 16);
        e.rgba.resize(BENCH_BLOCKS * 64);
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            TrnBlockDecodeColors(&layers[i * TRN_DXT3_BLOCK_BYTES + 8], &e.texels[i * 16]);
            for (u32 t = 0; t < 16; ++t) {
                const TrnTexel565 &x = e.texels[i * 16 + t];
                u8 *p = &e.rgba[(i * 16 + t) * 4];
                p[0] = (u8)(x.r << 3 | x.r >> 2), p[1] = (u8)(x.g << 2 | x.g >> 4),
                p[2] = (u8)(x.b << 3 | x.b >> 2);
                p[3] = 255;
            }
        }
        return e;
    }();
    return s_blocks;
}

void BlockEncode(benchmark::State &state) {
    const EncodeBlocks &e = Blocks();
    u8 out[TRN_DXT1_BLOCK_BYTES];
    for (auto _ : state)
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            TrnBlockEncode(&e.texels[i * 16], out);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 64);
}
BENCHMARK(BlockEncode);

#ifdef TN_BENCH_SQUISH
void BlockEncodeSquishRangeFit(benchmark::State &state) {
    const EncodeBlocks &e = Blocks();
    u8 out[8];
    for (auto _ : state)
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            squish::Compress(&e.rgba[i * 64], out, squish::kDxt1 | squish::kColourRangeFit);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 64);
}
BENCHMARK(BlockEncodeSquishRangeFit);
#endif

#ifdef TN_BENCH_STB
void BlockEncodeStb(benchmark::State &state) {
    const EncodeBlocks &e = Blocks();
    u8 out[8];
    for (auto _ : state)
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            stb_compress_dxt_block(out, &e.rgba[i * 64], 0, STB_DXT_NORMAL);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 64);
}
BENCHMARK(BlockEncodeStb);
#endif

void LightBlockEncode(benchmark::State &state) {
    std::mt19937 random(6);
    std::vector<u8> light(BENCH_BLOCKS * 16);
    for (u8 &v : light) v = (u8)(96 + random() % 64);
    u8 out[TRN_DXT5_BLOCK_BYTES], averages[8];
    for (auto _ : state)
        for (u32 i = 0; i < BENCH_BLOCKS; ++i) {
            TrnLightBlockEncode(&light[i * 16], 4, 0x4208, out, averages);
            benchmark::DoNotOptimize(out);
        }
    state.SetBytesProcessed(state.iterations() * BENCH_BLOCKS * 16);
}
BENCHMARK(LightBlockEncode);

// One chunk textured from its start level (range 0) through phases 1 (shadow mask), 2 (light map), 3 (blend)
// and 4 (mips) on a default terrain's solid tile: per phase the microseconds of one chunk, the units it
// charges, and nanoseconds a unit, to hold against the work loop's rate (WorkLoopUnits). The texturing's
// steps are registered for this benchmark alone.
void TextureSteps(benchmark::State &state) {
    const s32 level = (s32)state.range(0);
    BenchDeviceRegister();
    HGrDevice device = BenchDeviceCreate(64, 64);
    TrnTextureRegister();
    TrnTerrain *terrain = TrnCreateDefault({0, 0, 3072, 3072}, 0);
    TrnChunk *chunk = TrnChunkGetOrCreate(&terrain->grid, {0, 0});
    TrnChunkSetCoord(chunk, {0, 0}, terrain->rect);
    TrnTexPrepare(&terrain->tex, terrain, 0, 0);
    f64 seconds[5] = {};
    i64 units[5] = {};
    for (auto _ : state) {
        chunk->texLevel = chunk->texLevelAtStart = level;
        TrnTask task{};
        task.phase = 1;
        while (task.phase >= 1 && task.phase <= 4) {
            const u32 phase = task.phase;
            constexpr i64 PLENTY = (i64)1 << 40;
            i64 allowance = PLENTY;
            const auto start = std::chrono::steady_clock::now();
            const bool done = phase == 1   ? TrnTextureShadowStep(terrain, chunk, &task, &allowance)
                              : phase == 2 ? TrnLightStep(terrain, chunk, &task, &allowance)
                              : phase == 3 ? TrnTextureBlendStep(terrain, chunk, &task, &allowance)
                                           : TrnTextureMipStep(terrain, chunk, &task, &allowance);
            seconds[phase] += std::chrono::duration<f64>(std::chrono::steady_clock::now() - start).count();
            units[phase] += PLENTY - allowance;
            if (!done) break;
        }
        TrnTexFreeImages(&terrain->tex);
    }
    static const char *const s_names[5] = {"", "shadow", "light", "blend", "mips"};
    const f64 n = (f64)state.iterations();
    for (u32 phase = 1; phase <= 4; ++phase) {
        state.counters[std::string(s_names[phase]) + "_us"] = seconds[phase] * 1e6 / n;
        state.counters[std::string(s_names[phase]) + "_units"] = (f64)units[phase] / n;
        state.counters[std::string(s_names[phase]) + "_ns_per_unit"] =
            units[phase] ? seconds[phase] * 1e9 / (f64)units[phase] : 0;
    }
    TrnTerrainDestroy(terrain);
    g_trnTextureSeam.Register(nullptr);
    if (device) HandleClose(device);
}
BENCHMARK(TextureSteps)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
