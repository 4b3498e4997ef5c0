// Lights and light zones. Scene code lights models with directional and omni lights; every light belongs
// to a zone, which keeps its lights in one list and may own a spatial partition holding its ranged omni
// lights, so that a draw only considers the omni lights near it. While draw batches are built, the lights
// that reach each draw are given back-end light slots (32, a cache of light parameters in the back end):
// a light's parameters are sent (DDI_CMD_SET_LIGHT) only when it gets a new slot or changed since, and
// the draw receives a mask with one bit per slot.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/list.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grmatrix.h"
#include "engine/services/partition/partition.h"

#include <limits>

HANDLE_DECLARE(HGrLight);
HANDLE_DECLARE(HGrLightZone);

constexpr u32 GR_LIGHT_DIRECTIONAL = 0;
constexpr u32 GR_LIGHT_OMNI = 1;
constexpr u32 GR_LIGHTTYPES = 2;

constexpr u32 GR_LIGHT_ACCESS_KEY = GrTag("grlt");
constexpr u32 GR_LIGHT_ZONE_ACCESS_KEY = GrTag("grlz");

// Zone flags: the zone's draws do not also receive the default zone's lights.
constexpr u32 GR_LIGHT_ZONE_SELF_CONTAINED = 0x1;

// Back-end light slots.
constexpr u32 BIT_COUNT = 32;
// A light whose near distance is this is not tested against bounds; an omni light whose far distance is
// this never enters a partition.
constexpr f32 UNATTENUATING_NEAR_DIST = std::numeric_limits<f32>::infinity();

class CIGrLightZone;

class CIGrLight : public CRefObject {
public:
    ~CIGrLight() override;

    bool IsOmni() const { return m_type == GR_LIGHT_OMNI; }
    f32 GetFarDist() const { return m_farDist; }

    CIGrLightZone *m_zone = nullptr; // with a reference
    u32 m_type = GR_LIGHT_DIRECTIONAL;
    f32 m_diffuse[3] = {0, 0, 0}; // blue, green, red: colour byte x intensity / 255
    f32 m_ambient[3] = {0, 0, 0};
    GrVec3 m_position = {0, 0, 0}; // the normalized direction of a directional light
    f32 m_nearDist = UNATTENUATING_NEAR_DIST;
    f32 m_farDist = UNATTENUATING_NEAR_DIST;
    u32 m_enabled = 1;
    u32 m_slotHint = 0;    // the last slot the light held
    u32 m_ownedByZone = 0; // a copy made with its zone: the zone ends it, and it holds no zone reference
    u32 m_global = 0;      // kept in its zone's list even where its kind and range would partition it
    TLink m_zoneLink;
    PartitionEntry m_partitionEntry;

    static i32 ZoneLinkOffset();
    static u32 PartitionEntryOffset();
};

class CIGrLightZone : public CRefObject {
public:
    CIGrLightZone();
    ~CIGrLightZone() override;

    // Directional lights at the head (the latest first), omni lights at the tail in order of placement.
    TList<CIGrLight> m_lights;
    u32 m_flags = 0;
    u32 m_chunkTiles = 0;
    PartitionRect m_partitionRect{};
    Partition *m_partition = nullptr;     // the zone's omni lights with a finite far distance, or none
    TArray<CIGrLight *> m_ownedLights{4}; // the copies a clone made, one reference each
};

HGrLight GrLightCreate(u32 type, const u32 &color, f32 intensity);
HGrLight GrLightCreateInZone(HGrLightZone zone, u32 type, const u32 &color, f32 intensity);
void GrLightSetDiffuse(HGrLight light, const u32 &color, f32 intensity);
void GrLightSetAmbient(HGrLight light, const u32 &color, f32 intensity);
void GrLightSetRange(HGrLight light, f32 nearDist, f32 farDist);
// With transform set the vector is turned by the current world transform.
void GrLightSetDirection(HGrLight light, const GrVec3 &direction, bool transform);
void GrLightSetPosition(HGrLight light, const GrVec3 &position, bool transform);
void GrLightDisable(HGrLight light);
void GrLightEnable(HGrLight light);
// A global light sits in its zone's list, so that every draw of the zone considers it; making it local
// again returns it to its own placement (a ranged omni light of a partitioned zone into the partition).
void GrLightMakeGlobal(HGrLight light);
void GrLightMakeLocal(HGrLight light);

HGrLightZone GrLightZoneCreate(u32 flags);
void GrLightZoneSelect(HGrLightZone zone);
void GrLightZoneSelectDefault();
CIGrLightZone *GrLightZoneGetCurrent();
// (Re)builds the zone's partition (null: the default zone) over the world rectangle with cells of
// chunkTiles tiles (a power of two from 2 to 32).
void GrLightZoneSetPartition(HGrLightZone zone, const PartitionRect &rect, u32 chunkTiles);
// A deep copy without a reference of its own; the caller takes one.
CIGrLightZone *GrLightZoneClone(CIGrLightZone *zone);
CIGrLightZone *GrLightZoneGetObject(HGrLightZone zone);
CIGrLight *GrLightGetObject(HGrLight light);

// Gives slots to the lights of the zones that reach the bound: the second zone's, the zone's (the current
// one when none is given) and, unless that is the default zone or self-contained, the default zone's.
// Bits of the slots go into *outMask and *usedMask. False when the slots ran out: *outMask keeps what was
// collected before.
bool GrLightCollect(u32 deviceId, CIGrLightZone *zone, CIGrLightZone *secondZone, const GrBound &bound,
                    bool omniAllowed, u32 *outMask, u32 *usedMask);
// Forgets every slot assignment.
void GrLightFreeSlots();
// Test control: forgets every slot assignment and puts the slots back in their start-up order (slot 0 the
// next one handed out), whatever earlier lights left.
void GrLightTestResetSlots();
// Adds the largest number of lights one draw received since the last call to the light counter.
void GrLightUpdateStats();
u32 GrLightGetAmbientColor();

// Fills the light members of the device's seams; run once at start-up.
void GrLightRegister();
