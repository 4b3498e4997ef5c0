// The ground cover of a map: polygonal zones whose definitions say which models grow on them, how dense, in
// which pattern, how large and how they stand on the slope. Nothing is stored per model instance: the ground
// is cut into square placement chunks on five size levels (96 x 2^L world units), and every chunk near the
// eye is populated on demand from a seed made of its coordinates, its level and the zone's seed, so the same
// chunk always grows the same models. Level-0 placements are drawn as combined clusters of 4 x 4 chunks;
// levels 1 to 4 are model instances. The same population, without models, is exported to the path-map and
// line-of-sight builders.
//
// Axes as in the terrain: z grows downward; an unrotated placement's up vector is (0, 0, -1). All calls come
// from the thread that owns the map.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grmodel.h"

constexpr u32 ZONE_LEVEL_COUNT = 5;
constexpr u32 SLOTS_PER_CHUNK = 5;

struct ZonesData;
struct TrnTerrain;
struct Environment;

// One exported placement: the variant's model file (owned by the zones record), where and how it stands,
// its collision radius times its scale, and its scale.
struct ZoneExportRecord {
    const wchar *fileName;
    MathVec3 position;
    MathVec3 forward;
    MathVec3 up;
    f32 radius;
    f32 scale;
};

// The map rectangle is {min x, min y, max x, max y}; mapFlags is the map parameters' flags word (bit 0x20
// picks the clusters' material variant).
ZonesData *ZonesCreateDefault(const f32 mapRect[4], u32 mapFlags);
// The bloated payload and the component's dependency names (a block of names ended by an empty one, or
// null); null when the payload is malformed (logged).
ZonesData *ZonesLoad(const f32 mapRect[4], u32 mapFlags, u32 bloatDataLength, const void *bloatData,
                     const wchar *dependencyNames);
// Appends the bloated payload of a stripped one; false when the stripped payload is malformed.
bool ZonesBloat(const f32 mapRect[4], u32 mapFlags, u32 stripDataLength, const void *stripData,
                TArray<u8> *buffer);
void ZonesDestroy(ZonesData *zones);

// Once a frame: moves the level windows with the eye, populates and releases chunks and rebuilds the
// visibility lists.
void ZonesUpdate(ZonesData *zones, const MathVec3 &eye, const MathVec3 &target);
// Pass 0 the main view, 1 the reflection; elapsed in seconds; appends the visible placements' and clusters'
// graphics models.
void ZonesRender(ZonesData *zones, u32 pass, f32 elapsed, f32 windStrength, u32 frameNumber,
                 TArray<HGrModel> *models);
// Enabled 0 while the map's updates are suspended (no see-through fading starts then).
void ZonesEnableUpdates(ZonesData *zones, u32 enabled);
// The detail scale of zone records created afterwards (1 normal, 2 in the high-detail mode; 0 counts as 1).
void ZonesSetDetailScale(u32 scale);
u32 ZonesGetDetailScale();
// Appends every placement of the levels minMipLevel to 4 over the whole map; with skipZeroScale a placement
// whose scaled collision radius is 0 is left out. The current windows are populated again afterwards.
void ZonesExportPlacements(ZonesData *zones, u32 minMipLevel, u32 skipZeroScale,
                           TArray<ZoneExportRecord> *placementArray);
// The map's terrain (altitudes, normals, tile flags, light) and environment.
void ZonesSetTerrain(ZonesData *zones, TrnTerrain *terrain);
void ZonesSetEnvironment(ZonesData *zones, Environment *environment);

// Installs the Zones row of the map's component table and the map's and the path build's calls.
void ZonesRegister();
