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

// ---- The map view: the drawing engine behind every world-map picture of the game view. Its owner gives it
// rectangles (map pixels), the player position, a quest marker and per-frame ticks; it keeps the graphics
// models of its layers and draws them, in its owner's frame-draw handler, in this order: parchment;
// satellite (carrying the fog of war) and/or the detail chunks while the zoom blends between them; frontier
// ribbons; the overlay sheets; the footprint trail; the border frame; and last the quest marker.

#include "engine/gr/grdyn.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "game/ui/game/map/gmmapfog.h"
#include "game/ui/game/map/gmmaphelpers.h"

struct GmMapFrontier;

constexpr u32 GM_MAP_VIEW_OVERLAYS = 1; // creation flag: build the two scrolling overlay sheets
constexpr u32 GM_MAP_FOG_RAMP_FILE = 52024;
constexpr u32 GM_MAP_OVERLAY_A0_FILE = 78881;
constexpr u32 GM_MAP_OVERLAY_A1_FILE = 78880;
constexpr u32 GM_MAP_OVERLAY_B_FILE = 72304;
constexpr u32 GM_MAP_OVERLAY_C_FILE = 72168;
constexpr u32 GM_MAP_TRAIL_FILE = 66630;
constexpr u32 GM_MAP_MARKER_FILE = 111829;
constexpr u32 GM_MAP_FRONTIER_FILES[2] = {265588, 265590};
constexpr float GM_MAP_MARKER_FADE_PIXELS = 36.0f;
constexpr u32 GM_MAP_TRAIL_CELL_UNITS = 1152; // world units per trail cell

struct GmMapMarkerSlot {
    float x, y; // +infinity when unset
    float angle;
    HGrModel model;
};

struct GmMapView {
    u32 parchmentCX, parchmentCY;
    u32 satelliteCX, satelliteCY;
    u32 satelliteTileSize;
    u32 chunkCX, chunkCY;
    GmMapChunkCache cache;
    HGrTexture fogRamp; // the chunk material's second stage
    HGrModel overlayA, overlayB, overlayC;
    u32 createFlags;
    HGrModel border;
    HGrTexture borderRamp;
    HGrMaterial borderMaterial;
    GmMapViewRect outerRect;
    GmMapFrontier *frontier;
    u32 frontierWorld;
    TArray<HGrModel> frontierModels;
    GmMapChunkWindow window;
    float originX, originY;
    HGrDynaset trailDynaset;
    u32 trailEnabled;
    HGrModel trailModel;
    u32 trailCellX, trailCellY;
    TArray<GmMapPoint> trailPoints;
    HGrModel parchment;
    TArray<HGrTexture> satelliteTextures;
    HGrModel satellite;
    GmMapPoint player;
    i32 questId;
    GmMapMarkerSlot slots[2];
    u32 activeSlot;
    u32 markerAlpha;
    TArray<HGrModel> renderList;
    TArray<u32> batches;
    float m_transparency;
    float visibleW, visibleH;
    float drawRect[4];
    u32 world;
    GmMapRect area;
    GmMapViewRect worldRect;
    float zoomBlend;
    float markerScale;
};

GmMapView *GmMapViewCreate(u32 world, u32 createFlags);
void GmMapViewDestroy(GmMapView *view);
void GmMapViewUpdate(GmMapView *view, float elapsed);
void GmMapViewDraw(GmMapView *view);
void GmMapViewDrawQuestMarker(GmMapView *view);
void GmMapViewSetVisibleRect(GmMapView *view, const float rect[4]);
void GmMapViewSetDrawRect(GmMapView *view, const float rect[4]);
void GmMapViewSetWorldRect(GmMapView *view, const float rect[4]);
void GmMapViewSetAreaRect(GmMapView *view, const GmMapRect &rect);
void GmMapViewSetTransparency(GmMapView *view, float transparency);
void GmMapViewSetZoomBlend(GmMapView *view, float amount);
void GmMapViewSetMarkerScale(GmMapView *view, float scale);
void GmMapViewSetTrailEnabled(GmMapView *view, i32 enabled);
void GmMapViewSetPlayerPosition(GmMapView *view, const GmMapPoint &point);
void GmMapViewSetQuestMarker(GmMapView *view, i32 questId, const GmMapPoint &p0, const GmMapPoint &p1);
void GmMapViewClearQuestMarker(GmMapView *view);
void GmMapViewRefreshFrontiers(GmMapView *view);
// Refreshes the chunk fog meshes and the satellite alpha around a change of the explored cells.
void GmMapViewUpdateExplored(GmMapView *view, const float rect[4]);
void GmMapViewFillSatelliteFog(GmMapView *view, i32 left, i32 top, i32 right, i32 bottom);
void GmMapViewBuildBorder(GmMapView *view);

// The marker alpha drawn for a marker at squared distance d2 from the player: faded toward the player
// within 36 map pixels while the full chunk view shows.
u32 GmMapMarkerAlpha(u32 alpha, float zoomBlend, float d2);
// Slot 0's arrow angle for a marker at p0 on another map, seen from the player inside the area.
float GmMapMarkerArrowAngle(const GmMapPoint &p0, const GmMapPoint &player, const GmMapRect &area);

// A grid of one quad a tile over a view-space rectangle {x0, ya, x1, yb}; tiles row-major from the top.
struct GmMapTileGridVertex {
    float x, y, z, u, v;
};
void GmMapTileGridGeometry(const GmMapViewRect &rect, u32 cx, u32 cy, u32 tw, u32 th, bool overlap, u32 tileX,
                           u32 tileY, GmMapTileGridVertex vertices[4]);
HGrModel GmMapBuildTileGrid(const GmMapViewRect &rect, u32 cx, u32 cy, u32 tw, u32 th, bool overlap,
                            const HGrMaterial *materials);
