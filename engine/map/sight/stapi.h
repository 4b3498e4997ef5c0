// The line-of-sight solids of a map (component 17): whether a straight segment in the world is blocked by
// solid scene geometry, and where. The geometry is the convex sight solids (sets of planes) of the props'
// and the ground-cover zones' models, placed in the world and indexed by a two-dimensional k-d tree over x
// and y. The transport form holds only a header: the bloat rebuilds the geometry from the props and zones.
// Gadgets switch single placements between two states, which turns solids flagged for one state on or off
// (doors and the like). Everything runs on the thread that owns the map.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/math.h"

class MsProgress;
struct Props;
struct ZonesData;
struct TrnTerrain;

// The payload's header: the bytes "THGS", version 2. Record tags of the loaded form.
constexpr u32 SIGHT_MAGIC = 0x53474854;
constexpr u32 SIGHT_VERSION = 2;
constexpr u32 SIGHT_TAG_NODES = 0;
constexpr u32 SIGHT_TAG_PLACEMENTS = 1;
constexpr u32 SIGHT_TAG_MODELS = 2;
// Solid flags: active only in placement state 1, or 2; the query classes the solid blocks.
constexpr u32 SIGHT_SOLID_STATE_1 = 1;
constexpr u32 SIGHT_SOLID_STATE_2 = 2;
constexpr u32 SIGHT_SOLID_CLASS_4 = 4;
constexpr u32 SIGHT_SOLID_CLASS_8 = 8;
constexpr u32 SIGHT_DEFAULT_MASK = SIGHT_SOLID_CLASS_8;
// Slots of the key table.
constexpr u32 SIGHT_KEY_SLOTS = 1024;
// A node node splits once it holds this many small placements.
constexpr u32 SIGHT_LEAF_PLACEMENTS = 5;

// A placement as stored (56 bytes): its model record's offset in the models buffer, the world-to-local
// matrix (three rows of four) and its key (-1: cannot be switched).
struct StPlacement {
    u32 modelOffset;
    f32 m[12];
    i32 key;
};
static_assert(sizeof(StPlacement) == 56, "the stored placement");

struct SightKeyEntry {
    u32 key, placement, next; // next: 1-based index of the slot's next entry, 0 at the end
};

// The loaded geometry, shared and immutable after load.
struct SightData {
    u32 m_refCount = 1;
    TArray<u8> nodes{64};
    TArray<StPlacement> placements{64};
    TArray<u8> models{64};
    u32 keySlots[SIGHT_KEY_SLOTS] = {}; // 1-based index of the slot's first entry
    TArray<SightKeyEntry> keys{16};
};

// The component object: the data, and a stamp and a state per placement.
struct SightInstance {
    SightData *data = nullptr;
    TArray<u32> stamps{16}, states{16};
    u32 queryCounter = 0;
};

// An empty instance: every query reports that nothing blocks.
SightInstance *SightCreate();
// The instance of a loaded payload, or null when it is malformed: a bad header, a placement record whose
// length is not a multiple of 56, a missing record, a truncated payload, or data that points outside itself
// (nodes reached twice or through a child offset not beyond their parent's, placement indexes past the
// placements, model and solid records or plane counts running past the models buffer).
SightInstance *SightLoad(u32 bloatDataLength, const void *bloatData);
void SightDestroy(SightInstance *sight);
// Whether F -> T is blocked by an active solid of the mask's classes (0 means 8), grown by radius; *fraction
// becomes the smallest hit fraction (1 when nothing was hit).
bool SightIntersect(SightInstance *sight, const MathVec3 &from, const MathVec3 &to, u32 mask, f32 *fraction,
                    f32 radius);
// Stores the state for the placement of the key; an unknown key changes nothing.
void SightSetPlacementState(SightInstance *sight, u32 key, u32 state);

// A placement source of the build: a model file placed in the world.
struct SightSourceRecord {
    const wchar *modelName;
    MathVec3 position, forward, up;
    f32 scale;
    i32 key;
};
// Appends the loaded payload of a transport payload ("THGS", version 2, the end record), building the
// geometry from the props and the zones of the bloat over the map rectangle {minX, minY, maxX, maxY}. False
// when the transport payload is malformed.
bool SightBloat(const f32 mapRect[4], Props *props, ZonesData *zones, TrnTerrain *terrain, u32 stripDataLength,
                const void *stripData, MsProgress *progress, TArray<u8> *buffer);
// The build over given sources (SightBloat's step after gathering them): appends records 0, 1 and 2.
void SightBuild(const f32 mapRect[4], u32 count, const SightSourceRecord *sources, TArray<u8> *buffer);

// What the build asks of the ground-cover zones (filled by ZonesRegister): their placements of the levels 1
// to 4 over the bloat run's terrain with zero-scale placements left out, as sources with forward (0, 1, 0)
// and key -1. Default: none.
struct SightZonesProcs {
    void (*exportPlacements)(ZonesData *zones, TrnTerrain *terrain, TArray<SightSourceRecord> *sources);
};
extern TSeam<SightZonesProcs> g_sightZonesSeam;

// Installs the Sight row of the map's component table and the map's sight calls.
void SightRegister();
