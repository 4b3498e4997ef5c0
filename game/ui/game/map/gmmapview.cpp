/*
 * Keeps the map's art chunks in a hash table by grid position, loads them through the callbacks of
 * a GmMapChunkSource and works out their fade-in. A tick advances the clock, loads from the
 * pending list, ages the fading list, adds chunks for the visible window and finally evicts those
 * out of use. A new chunk waits in pending until its load is attempted, then moves to fading if it
 * got a model. The first refresh skips both lists and loads its window at once. The cache owns the
 * chunks with their files and models.
 */
#include "game/ui/game/map/gmmapview.h"

#include "base/core/assert.h"
#include "base/core/heap.h"

#include <cmath>
#include <cstddef>

namespace {

u64 KeyOf(u32 x, u32 y) {
    // x fills the low half and y the high half, so positions never share a key: 3, 2 becomes
    // 0x200000003.
    return (u64)x | (u64)y << 32;
}

// Tries to load a chunk: false when the cache can't load now (the device refused the chunk material, or the
// data has not arrived and the load is not forced); true when the attempt took this tick's decode.
bool GmMapChunkLoad(GmMapChunkCache *cache, GmMapChunk *chunk, bool force) {
    ASSERT(!chunk->model);
    ASSERT(chunk->file);
    // A refusal by the device is remembered for the whole cache, so later loads stop here and
    // their chunks stay pending.
    if (cache->m_materialFlags == GM_MAP_CHUNK_MATERIAL_DISABLED) return false;
    const GmMapChunkSource &source = cache->source;
    if (!force && !source.isReady(source.context, chunk->file)) return false;
    // Validation is asked for only until the first model loads; that success marks the material
    // valid for later chunks.
    bool validate = cache->m_materialFlags == GM_MAP_CHUNK_MATERIAL_UNCHECKED;
    void *model = nullptr;
    u32 result = source.load(source.context, chunk->file, chunk->x, chunk->y, validate, &model);
    switch (result) {
    case GM_MAP_CHUNK_LOAD_MODEL:
        chunk->model = model;
        if (validate) cache->m_materialFlags = GM_MAP_CHUNK_MATERIAL_VALID;
        break;
    case GM_MAP_CHUNK_LOAD_DEVICE_REFUSED: cache->m_materialFlags = GM_MAP_CHUNK_MATERIAL_DISABLED; break;
    default:
        source.close(source.context, chunk->file);
        // Clearing the pointer keeps ChunkDestroy from closing the file a second time. The chunk
        // stays in the table without a model, so the position is not opened again until it is
        // evicted.
        chunk->file = nullptr;
        break;
    }
    return true;
}

void ChunkDestroy(GmMapChunkCache *cache, GmMapChunk *chunk) {
    const GmMapChunkSource &source = cache->source;
    if (chunk->file) source.close(source.context, chunk->file);
    if (chunk->model) source.release(source.context, chunk->model);
    // The chunk must leave both lists and the table before it is deleted, or they would point to
    // freed memory.
    chunk->pendingLink.Unlink();
    chunk->fadingLink.Unlink();
    cache->chunks.Unlink(chunk);
    delete chunk;
}

} // namespace

void GmMapChunkCacheCreate(GmMapChunkCache *cache, const GmMapChunkSource &source, u32 chunkCX, u32 chunkCY) {
    cache->source = source;
    cache->chunkCX = chunkCX;
    cache->chunkCY = chunkCY;
    // The link offsets must be set before a chunk is added, as the containers find their links
    // inside GmMapChunk by them.
    cache->chunks.SetLinkOffset((i32)offsetof(GmMapChunk, hashLink));
    cache->pending.SetLinkOffset((i32)offsetof(GmMapChunk, pendingLink));
    cache->fading.SetLinkOffset((i32)offsetof(GmMapChunk, fadingLink));
    cache->m_materialFlags = GM_MAP_CHUNK_MATERIAL_UNCHECKED;
    cache->firstLoad = 1;
    cache->clock = 0;
}

void GmMapChunkCacheDestroy(GmMapChunkCache *cache) {
    while (GmMapChunk *chunk = cache->chunks.Head()) ChunkDestroy(cache, chunk);
}

GmMapChunk *GmMapChunkCacheFind(const GmMapChunkCache *cache, u32 x, u32 y) {
    return cache->chunks.Find(KeyOf(x, y));
}

u32 GmMapChunkCacheCount(const GmMapChunkCache *cache) {
    u32 count = 0;
    for (GmMapChunk *chunk = cache->chunks.Head(); chunk; chunk = cache->chunks.Next(chunk)) ++count;
    return count;
}

void GmMapChunkCacheRefresh(GmMapChunkCache *cache, i32 firstX, i32 firstY, u32 countX, u32 countY) {
    for (u32 j = 0; j < countY; ++j) {
        for (u32 i = 0; i < countX; ++i) {
            // The window may reach past the map, so the sum is signed and 64 bits wide: firstX of
            // -1 gives -1 and is skipped instead of wrapping to a huge column.
            i64 x = (i64)firstX + i, y = (i64)firstY + j;
            if (x < 0 || y < 0 || x >= cache->chunkCX || y >= cache->chunkCY) continue;
            if (GmMapChunk *chunk = GmMapChunkCacheFind(cache, (u32)x, (u32)y)) {
                chunk->lastUsed = cache->clock;
                continue;
            }
            GmMapChunk *chunk = NEW(GmMapChunk){};
            chunk->x = (u32)x;
            chunk->y = (u32)y;
            chunk->fadeTime = GM_MAP_CHUNK_FADE;
            chunk->lastUsed = cache->clock;
            cache->chunks.Add(chunk, HashU64(KeyOf(chunk->x, chunk->y)));
            chunk->file = cache->source.open(cache->source.context, chunk->x, chunk->y);
            // The chunk is already in the table, so a position without a file is remembered and
            // not opened again on each tick.
            if (!chunk->file) continue;
            if (cache->firstLoad) {
                GmMapChunkLoad(cache, chunk, true);
                // With no fade time left, chunks of the first window show at full strength at
                // once.
                chunk->fadeTime = 0;
            } else {
                cache->pending.LinkTail(chunk);
            }
        }
    }
    cache->firstLoad = 0;
}

void GmMapChunkCacheUpdate(GmMapChunkCache *cache, float elapsed) {
    for (GmMapChunk *chunk = cache->pending.Head(); chunk; chunk = cache->pending.Next(chunk)) {
        // A chunk that can't load yet is passed over so it doesn't hold up those behind it; the
        // first real attempt, even a failed one, ends the loop and limits a tick to one decode.
        if (!GmMapChunkLoad(cache, chunk, false)) continue;
        chunk->pendingLink.Unlink();
        if (chunk->model) cache->fading.LinkTail(chunk);
        break;
    }
    for (GmMapChunk *chunk = cache->fading.Head(); chunk;) {
        // The next chunk is fetched first because unlinking this one loses its place in the list.
        GmMapChunk *next = cache->fading.Next(chunk);
        chunk->fadeTime -= elapsed;
        if (chunk->fadeTime <= 0) chunk->fadingLink.Unlink();
        chunk = next;
    }
}

void GmMapChunkCacheEvict(GmMapChunkCache *cache) {
    for (GmMapChunk *chunk = cache->chunks.Head(); chunk;) {
        GmMapChunk *next = cache->chunks.Next(chunk);
        if (cache->clock - chunk->lastUsed >= GM_MAP_CHUNK_KEEP) ChunkDestroy(cache, chunk);
        chunk = next;
    }
}

GmMapChunkWindow GmMapChunkWindowOf(float x0, float y0, float x1, float y1) {
    // The extra chunk covers a range that starts inside a chunk: 500 to 1100 starts in column 0
    // and needs ceil(600 / 512) + 1 = 3 columns, 0 to 2.
    const float size = 512;
    return {(i32)std::floor(x0 / size), (i32)std::floor(y0 / size), (u32)std::ceil((x1 - x0) / size) + 1,
            (u32)std::ceil((y1 - y0) / size) + 1};
}

void GmMapChunkCacheTick(GmMapChunkCache *cache, float elapsed, const GmMapChunkWindow &window) {
    // The clock moves first so that the refresh stamps visible chunks with the current time; their
    // age is then 0 when eviction runs.
    cache->clock += elapsed;
    GmMapChunkCacheUpdate(cache, elapsed);
    GmMapChunkCacheRefresh(cache, window.firstX, window.firstY, window.countX, window.countY);
    GmMapChunkCacheEvict(cache);
}

float GmMapChunkAlpha(const GmMapChunk &chunk, float amount, float transparency) {
    float alpha = amount * transparency;
    // The factor rises as the time left falls: 0 at 0.25, 0.6 at 0.1 and 1 at the end. A
    // GM_MAP_CHUNK_FADE above 0.25 would make alpha negative at the start.
    if (chunk.fadeTime > 0) alpha *= 1 - 4 * chunk.fadeTime;
    return alpha;
}
