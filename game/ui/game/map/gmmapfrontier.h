// The frontier lines of the contested world: the border between the territories of faction 0 and faction 1
// is the zero contour of an influence field that each faction's locations radiate, traced by marching
// squares on a raster and turned into a ribbon per faction that fades out where the other side's influence
// is weak. Positions are view space (map pixels with y negated).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"

struct GmMapFrontierControlPoint {
    u32 mapId; // the hash key
    THashLink hashLink;
    u32 faction;
    float x, y;
};

// A ribbon vertex: position, colour (white with the vertex alpha), texture coordinates.
struct GmMapRibbonVertex {
    float x, y, z;
    u32 color;
    float u, v;
};
static_assert(sizeof(GmMapRibbonVertex) == 24);

// The ribbon of a line's last rebuild (no indices: no geometry).
struct GmMapFrontierRibbon {
    TArray<GmMapRibbonVertex> vertices;
    TArray<u16> indices;
};

struct GmMapFrontierLine {
    u32 faction; // the hash key
    THashLink hashLink;
    float textureScale;
    u32 dirty;
    GmMapFrontierRibbon *ribbon;
};

struct GmMapFrontier {
    THash<GmMapFrontierControlPoint, HashKeyU32> controlPoints;
    THash<GmMapFrontierLine, HashKeyU32> lines;
    float nearScale, falloffStartDistance, falloffEndDistance, bias;
    float endSquared, slope, endSlope, nearWeight;
    float cellSize;
    float rampLow, rampHigh;
};

// An intercept of the contour with a raster edge; chains are doubly linked lists of them, rings closed ones.
struct GmMapFrontierIntercept {
    GmMapFrontierIntercept *prev, *next;
    float x, y;
    float gradX, gradY;
    float otherInfluence;
};

struct GmMapFrontierSample {
    float value, gradX, gradY, otherInfluence;
};

struct GmMapFrontierBounds {
    float minX, minY, maxX, maxY;
};

// The factions of a world's frontier: [0, 1] in the contested world, none elsewhere.
u32 GmMapFrontierFactionCount(u32 world);

GmMapFrontier *GmMapFrontierCreate();
// The contested world's set-up: falloff (20, 500, 1000, 0), cell 25, ramp 0.17..0.18, ribbon texture scale
// 0.5, and the control points of the world's locations.
void GmMapFrontierSetUp(GmMapFrontier *frontier, u32 world);
void GmMapFrontierDestroy(GmMapFrontier *frontier);
void GmMapFrontierSetFalloff(GmMapFrontier *frontier, float nearDistance, float start, float end, float bias);
void GmMapFrontierSetCellSize(GmMapFrontier *frontier, float cellSize);
void GmMapFrontierSetRamp(GmMapFrontier *frontier, float low, float high);
void GmMapFrontierSetControlPoint(GmMapFrontier *frontier, u32 mapId, u32 faction, float x, float y);
void GmMapFrontierRemoveControlPoint(GmMapFrontier *frontier, u32 mapId);
// Reloads the control points from the locations of the world (their factions and icon points).
void GmMapFrontierReloadControlPoints(GmMapFrontier *frontier, u32 world);
// The faction's line, rebuilt first when dirty; null when the faction has none.
GmMapFrontierLine *GmMapFrontierGetLine(GmMapFrontier *frontier, u32 faction);

GmMapFrontierSample GmMapFrontierSampleAt(const GmMapFrontier *frontier, u32 faction, float x, float y);
GmMapFrontierBounds GmMapFrontierRasterBounds(const GmMapFrontier *frontier, u32 *nx, u32 *ny);
// Traces the faction's zero contour; out one hook per chain (its head, or a ring's canonical intercept).
// The intercepts are the caller's: free them with GmMapFrontierFreeChains.
void GmMapFrontierTraceChains(const GmMapFrontier *frontier, u32 faction, const GmMapFrontierBounds &bounds,
                              u32 nx, u32 ny, TArray<GmMapFrontierIntercept *> *chainHooks);
void GmMapFrontierFreeChains(TArray<GmMapFrontierIntercept *> *chains);
bool GmMapFrontierIsRing(const GmMapFrontierIntercept *hook);
void GmMapFrontierBuildGeometry(const GmMapFrontier *frontier, GmMapFrontierLine *line,
                                const TArray<GmMapFrontierIntercept *> &chains);
