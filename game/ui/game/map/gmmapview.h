// The world map view's detail chunks: 512 x 512 map-pixel pictures of a world, opened when they come into
// view, decoded one a tick (all at once on the view's first tick), faded in over 0.25 seconds and dropped
// 10 seconds after they were last in view.
//
// The cache decides which chunk opens, loads, fades and goes; what a chunk's file and model are belongs to
// its source: the archive and the graphics device for the map view, a recording stand-in in tests.
#pragma once

#include "base/core/types.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"

constexpr float GM_MAP_CHUNK_FADE = 0.25f; // seconds a new chunk fades in
constexpr float GM_MAP_CHUNK_KEEP = 10.0f; // seconds a chunk out of view stays cached

// Results of GmMapChunkSource::load.
constexpr u32 GM_MAP_CHUNK_LOAD_MODEL = 0;          // decoded, the model is made
constexpr u32 GM_MAP_CHUNK_LOAD_NOT_DECODED = 1;    // the file's data is not an image: no file, no model
constexpr u32 GM_MAP_CHUNK_LOAD_DEVICE_REFUSED = 2; // decoded, but the device can't draw the chunk material

struct GmMapChunkSource {
    void *context;
    // The chunk's file opened (null when the world has none for it).
    void *(*open)(void *context, u32 chunkX, u32 chunkY);
    bool (*isReady)(void *context, void *file);
    // Decodes the file and makes the chunk's model (validating the material when asked); out the model.
    u32 (*load)(void *context, void *file, u32 chunkX, u32 chunkY, bool validate, void **model);
    void (*close)(void *context, void *file);
    void (*release)(void *context, void *model);
};

// Material states of the cache: the first chunk material is validated on the device; when the device
// refuses it no chunk is loaded again.
constexpr u32 GM_MAP_CHUNK_MATERIAL_DISABLED = 0;
constexpr u32 GM_MAP_CHUNK_MATERIAL_UNCHECKED = 1;
constexpr u32 GM_MAP_CHUNK_MATERIAL_VALID = 2;

struct GmMapChunk {
    u32 x, y; // the hash key: x | y << 32
    TLink pendingLink;
    float fadeTime;
    void *file;
    TLink fadingLink;
    float lastUsed; // the clock when the chunk was last in view
    THashLink hashLink;
    void *model;
};

struct GmMapChunkCache {
    GmMapChunkSource source;
    u32 chunkCX, chunkCY;
    THash<GmMapChunk, HashKeyU64> chunks;
    TList<GmMapChunk> pending; // open, not loaded
    TList<GmMapChunk> fading;  // loaded, still fading in
    u32 m_materialFlags;
    u32 firstLoad; // the first refresh loads every visible chunk at once
    float clock;
};

void GmMapChunkCacheCreate(GmMapChunkCache *cache, const GmMapChunkSource &source, u32 chunkCX, u32 chunkCY);
void GmMapChunkCacheDestroy(GmMapChunkCache *cache);
// The chunks of the window (first chunk, counts) are in view now: new ones open (loaded at once on the
// first refresh), cached ones are stamped.
void GmMapChunkCacheRefresh(GmMapChunkCache *cache, i32 firstX, i32 firstY, u32 countX, u32 countY);
// One decode at most, the fades advance.
void GmMapChunkCacheUpdate(GmMapChunkCache *cache, float elapsed);
// Chunks out of view for GM_MAP_CHUNK_KEEP seconds or more are dropped.
void GmMapChunkCacheEvict(GmMapChunkCache *cache);
GmMapChunk *GmMapChunkCacheFind(const GmMapChunkCache *cache, u32 x, u32 y);
u32 GmMapChunkCacheCount(const GmMapChunkCache *cache);

// The chunk window of a visible rectangle (map pixels): counts ceil(w / 512) + 1 and ceil(h / 512) + 1,
// first chunk floor(x0 / 512), floor(y0 / 512).
struct GmMapChunkWindow {
    i32 firstX, firstY;
    u32 countX, countY;
};
GmMapChunkWindow GmMapChunkWindowOf(float x0, float y0, float x1, float y1);

// A view tick of the cache: the clock advances, one chunk decodes, the window's chunks are refreshed and
// the old ones evicted, in this order.
void GmMapChunkCacheTick(GmMapChunkCache *cache, float elapsed, const GmMapChunkWindow &window);
// The draw alpha of a chunk at a layer amount and transparency: fading chunks scale by 1 - 4 x fade time.
float GmMapChunkAlpha(const GmMapChunk &chunk, float amount, float transparency);
