/*
 * Keeps lights in zones and maps those that reach a bound to a fixed number of back-end light
 * slots. Place puts a light into its zone's list or spatial partition. GrLightCollect walks up to
 * three zones, gets a slot for each light in reach and returns the slots as bits, queuing
 * parameters only when the slot does not hold them already. Setters change the light and give up
 * its slot with FreeSlot, so that the next collection sends it again. All of this shares one
 * static state without a lock.
 */
#include "engine/gr/grlight.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace {

// A back-end light slot; the slots form one list, least recently used first.
struct LightSlot {
    u32 index;
    // The light whose parameters were last sent for this slot, or null when the slot is free. It
    // holds no reference; the light's destructor clears it through FreeSlot.
    CIGrLight *owner;
    TLink link;
};

struct LightState {
    CIGrLightZone *defaultZone = nullptr;
    CIGrLightZone *currentZone = nullptr; // not held: a zone going away moves it to the default zone
    LightSlot slots[BIT_COUNT];
    TList<LightSlot> lru; // head: least recently used
    // The most lights a single zone contributed to one collection since the last
    // GrLightUpdateStats.
    u32 frameMaximum = 0;
    // Reused by the collections to spare an allocation; its contents last until the next query
    // into it.
    TArray<void *> scratch{64};
    u32 ambientColor = 0; // nothing sets it

    LightState() {
        // The list finds the link inside a slot by this offset, so it has to be set before the
        // first LinkTail.
        lru.SetLinkOffset((i32)offsetof(LightSlot, link));
        for (u32 i = 0; i < BIT_COUNT; ++i) {
            slots[i].index = i;
            slots[i].owner = nullptr;
            lru.LinkTail(&slots[i]);
        }
    }
};

LightState &State() {
    static LightState s_state;
    return s_state;
}

// The lowest byte is the first channel and the top byte is ignored. Results may exceed 1: a
// channel of 255 at intensity 2 gives 2.0.
void StoreColor(f32 out[3], u32 color, f32 intensity) {
    out[0] = (f32)(color & 0xFF) * intensity / 255.0f;
    out[1] = (f32)((color >> 8) & 0xFF) * intensity / 255.0f;
    out[2] = (f32)((color >> 16) & 0xFF) * intensity / 255.0f;
}

// After every change of a light: the back end's copy is stale, so its slot is reused first.
void FreeSlot(CIGrLight *light) {
    ASSERTMSG(light->m_slotHint < BIT_COUNT, "bit < BIT_COUNT");
    if (light->m_slotHint >= BIT_COUNT) return;
    LightSlot &slot = State().slots[light->m_slotHint];
    // The hint may name a slot that another light has taken since; that slot must keep its owner.
    if (slot.owner != light) return;
    slot.owner = nullptr;
    State().lru.LinkHead(&slot);
}

void SendLight(u32 deviceId, u32 slot, const CIGrLight *light) {
    auto *cmd = (DdiCmdSetLight *)GrDdiCommandAlloc(deviceId, GR_QUEUE_FRAME, sizeof(DdiCmdSetLight));
    cmd->type = DDI_CMD_SET_LIGHT;
    cmd->slot = slot;
    cmd->lightType = light->m_type;
    for (u32 i = 0; i < 3; ++i) {
        cmd->diffuse[i] = light->m_diffuse[i];
        cmd->ambient[i] = light->m_ambient[i];
    }
    // For a directional light these fields carry the direction that GrLightSetDirection stored.
    cmd->position[0] = light->m_position.x;
    cmd->position[1] = light->m_position.y;
    cmd->position[2] = light->m_position.z;
    cmd->nearDistance = light->m_nearDist;
    cmd->farDistance = light->m_farDist;
}

// The light's slot, or BIT_COUNT when every slot is used by the batch.
u32 AcquireSlot(CIGrLight *light, u32 deviceId, u32 usedMask) {
    LightState &state = State();
    // Starts with the slot the light had last, which avoids both a search and a resend while it
    // still owns it.
    LightSlot *slot = &state.slots[light->m_slotHint];
    if (slot->owner == light) {
        state.lru.LinkTail(slot); // the back end still holds the parameters
        return slot->index;
    }
    // A free hinted slot is taken at once. If another light owns it, the search goes from the
    // least recently used slot upward.
    if (slot->owner) {
        slot = nullptr;
        for (LightSlot *s = state.lru.Head(); s; s = state.lru.Next(s)) {
            // Slots in usedMask already belong to lights of this batch, and refilling one would
            // change those lights. With a mask of 3, slots 0 and 1 are passed over.
            if (!(usedMask & (1u << s->index))) {
                slot = s;
                break;
            }
        }
        if (!slot) return BIT_COUNT;
    }
    // The former owner is not told: its hint still names this slot, and the owner comparison shows
    // it that the slot is gone.
    slot->owner = light;
    state.lru.LinkTail(slot);
    light->m_slotHint = slot->index;
    SendLight(deviceId, slot->index, light);
    return slot->index;
}

bool HasRange(const CIGrLight *light) {
    // A far distance equal to this constant marks a light without a range, which has no circle to
    // enter into a partition.
    return light->m_farDist != UNATTENUATING_NEAR_DIST;
}

// Puts the light where its state says: a ranged omni light of a partitioned zone into the partition unless
// it is global, other enabled lights into the list, disabled ones nowhere.
void Place(CIGrLight *light) {
    CIGrLightZone *zone = light->m_zone;
    if (light->m_enabled && !light->m_global && zone->m_partition && light->IsOmni() && HasRange(light)) {
        // The partition is flat: it gets x, y and the far distance as radius, while the height is
        // left to the box test in Consider.
        PartitionSetObjectCircle(zone->m_partition, light, light->m_position.x, light->m_position.y,
                                 light->m_farDist);
        light->m_zoneLink.Unlink();
    } else if (light->m_enabled) {
        // This also runs for lights that were not in the partition, such as a new omni light
        // without a range.
        if (zone->m_partition && light->IsOmni()) PartitionRemoveObject(zone->m_partition, light);
        // Collection walks from the head, so directional lights get their slots before the omni
        // lights when slots run short. Linking also moves a light that is already in the list.
        if (light->IsOmni())
            zone->m_lights.LinkTail(light);
        else
            zone->m_lights.LinkHead(light);
    } else {
        light->m_zoneLink.Unlink();
        if (light->IsOmni() && zone->m_partition) PartitionRemoveObject(zone->m_partition, light);
    }
}

void DestroyPartition(CIGrLightZone *zone) {
    if (!zone->m_partition) return;
    PartitionRemoveAll(zone->m_partition);
    PartitionDestroy(zone->m_partition);
    delete zone->m_partition;
    // Null is how the other functions recognize a zone without a partition.
    zone->m_partition = nullptr;
}

void CreatePartition(CIGrLightZone *zone, const PartitionRect &rect, u32 chunkTiles) {
    zone->m_partition = NEW(Partition);
    PartitionInit(zone->m_partition);
    // Tells the partition where its own entry lies inside a light, so it must be set before any
    // light is entered.
    zone->m_partition->m_entryOffset = CIGrLight::PartitionEntryOffset();
    zone->m_partition->m_gatherStamp = 0;
    PartitionCreate(zone->m_partition, rect, chunkTiles);
    // Rectangle and tile size are kept so that GrLightZoneClone can build an equal partition and
    // query all of its area.
    zone->m_partitionRect = rect;
    zone->m_chunkTiles = chunkTiles;
}

// The distinct lights of the partition's cells under the rectangle, into the scratch list.
void QueryPartition(Partition *partition, const PartitionRect &rect, TArray<void *> *lights) {
    lights->Truncate(0);
    PartitionQueryCells(partition, PartitionGetCellRect(partition, rect));
    PartitionGatherObjects(partition, lights);
}

CIGrLight *NewLight(CIGrLightZone *zone, u32 type, u32 color, f32 intensity) {
    auto *light = NEW(CIGrLight);
    light->m_zone = zone;
    // The light keeps its zone alive; the light's destructor gives this reference back.
    zone->AddRef();
    light->m_type = type;
    StoreColor(light->m_diffuse, color, intensity);
    Place(light);
    FreeSlot(light);
    return light;
}

HGrLight RegisterLight(CIGrLight *light) {
    ASSERT(PropIsInteractive());
    return (HGrLight)HandleCreate(light, "HGrLight", GR_LIGHT_ACCESS_KEY, nullptr, nullptr);
}

CIGrLight *LookupLight(HGrLight light) {
    auto *ptr = (CIGrLight *)HandleGetObject(light, GR_LIGHT_ACCESS_KEY);
    ASSERT(ptr);
    return ptr;
}

// Slot bits for the light when it reaches the bound; false when the slots ran out.
bool Consider(CIGrLight *light, u32 deviceId, const GrBound &bound, u32 *outMask, u32 *usedMask, u32 *count) {
    // A light with this near distance does not fade and reaches every bound. Others are tested by
    // a box: position (10, 0, 5) with far distance 4 gives (6, -4, 1) to (14, 4, 9). Missing the
    // bound returns true, since that is no lack of slots.
    if (light->m_nearDist != UNATTENUATING_NEAR_DIST) {
        const f32 r = light->m_farDist;
        const GrVec3 &p = light->m_position;
        if (!GrBoundIntersectsBox(bound, {p.x - r, p.y - r, p.z - r}, {p.x + r, p.y + r, p.z + r}))
            return true;
    }
    u32 slot = AcquireSlot(light, deviceId, *usedMask);
    if (slot == BIT_COUNT) return false;
    *outMask |= 1u << slot;
    *usedMask |= 1u << slot;
    ++*count;
    return true;
}

// Adds the slots of one zone's reaching lights to both masks. When the slots run out it stops at
// once, and the bits set so far remain.
bool CollectZone(CIGrLightZone *zone, u32 deviceId, const GrBound &bound, bool omniAllowed, u32 *outMask,
                 u32 *usedMask) {
    u32 count = 0;
    for (CIGrLight *light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light)) {
        // Ranged local omni lights of a partitioned zone belong in the partition; one in the list
        // as well would be considered twice.
        ASSERTMSG(!zone->m_partition || !light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST ||
                      light->m_global,
                  "!light->IsOmni() || light->GetFarDist() == UNATTENUATING_NEAR_DIST");
        if (light->IsOmni() && !omniAllowed) continue;
        if (!Consider(light, deviceId, bound, outMask, usedMask, &count)) return false;
    }
    if (zone->m_partition && omniAllowed) {
        TArray<void *> &found = State().scratch;
        const GrVec3 &c = bound.m_center;
        const f32 r = bound.m_sphereRadius;
        // The query is the square around the bounding sphere: center (100, 50) with radius 10
        // gives (90, 40) to (110, 60). Whole cells are returned, so the lights found still go
        // through Consider.
        QueryPartition(zone->m_partition, {c.x - r, c.y - r, c.x + r, c.y + r}, &found);
        for (u32 i = 0; i < found.Count(); ++i) {
            if (!Consider((CIGrLight *)found[i], deviceId, bound, outMask, usedMask, &count)) return false;
        }
    }
    // Not reached when the slots ran out, so a zone that was cut short does not count here.
    if (count > State().frameMaximum) State().frameMaximum = count;
    return true;
}

} // namespace

i32 CIGrLight::ZoneLinkOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (i32)offsetof(CIGrLight, m_zoneLink);
#pragma GCC diagnostic pop
}

u32 CIGrLight::PartitionEntryOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return (u32)offsetof(CIGrLight, m_partitionEntry);
#pragma GCC diagnostic pop
}

CIGrLight::~CIGrLight() {
    // List, partition and slot are cleared while the zone is still held, because the Release at
    // the end may destroy it. A light owned by its zone holds no reference and must not release
    // one.
    m_zoneLink.Unlink();
    if (IsOmni() && m_zone->m_partition) PartitionRemoveObject(m_zone->m_partition, this);
    FreeSlot(this);
    if (!m_ownedByZone) m_zone->Release();
}

CIGrLightZone::CIGrLightZone() {
    m_lights.SetLinkOffset(CIGrLight::ZoneLinkOffset());
}

CIGrLightZone::~CIGrLightZone() {
    LightState &state = State();
    // The default zone is cleared first. If the dying zone is both default and current, the next
    // line then sets the current zone to null instead of to this zone.
    if (state.defaultZone == this) state.defaultZone = nullptr;
    if (state.currentZone == this) state.currentZone = state.defaultZone;
    // These lights take themselves out of the partition when they are destroyed, so they have to
    // go before it does.
    for (u32 i = 0; i < m_ownedLights.Count(); ++i) m_ownedLights[i]->Release();
    DestroyPartition(this);
    m_lights.UnlinkAll();
}

HGrLight GrLightCreate(u32 type, const u32 &color, f32 intensity) {
    ASSERTMSG(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    if (type >= GR_LIGHTTYPES) return nullptr;
    LightState &state = State();
    // The state holds no reference on the default zone; its lights do. The zone's destructor
    // clears the pointer, and the next call here makes a new zone.
    if (!state.defaultZone) state.defaultZone = NEW(CIGrLightZone);
    if (!state.currentZone) state.currentZone = state.defaultZone;
    // The light goes into the default zone even while another zone is selected.
    return RegisterLight(NewLight(state.defaultZone, type, color, intensity));
}

HGrLight GrLightCreateInZone(HGrLightZone zone, u32 type, const u32 &color, f32 intensity) {
    ASSERTMSG(type < GR_LIGHTTYPES, "type < GR_LIGHTTYPES");
    if (type >= GR_LIGHTTYPES) return nullptr;
    auto *zonePtr = (CIGrLightZone *)HandleGetObject(zone, GR_LIGHT_ZONE_ACCESS_KEY);
    ASSERT(zonePtr);
    if (!zonePtr) return nullptr;
    return RegisterLight(NewLight(zonePtr, type, color, intensity));
}

void GrLightSetDiffuse(HGrLight light, const u32 &color, f32 intensity) {
    CIGrLight *ptr = LookupLight(light);
    StoreColor(ptr->m_diffuse, color, intensity);
    FreeSlot(ptr);
}

void GrLightSetAmbient(HGrLight light, const u32 &color, f32 intensity) {
    CIGrLight *ptr = LookupLight(light);
    StoreColor(ptr->m_ambient, color, intensity);
    FreeSlot(ptr);
}

void GrLightSetRange(HGrLight light, f32 nearDist, f32 farDist) {
    CIGrLight *ptr = LookupLight(light);
    ASSERTMSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    // Unchanged values keep the slot, so nothing is sent again.
    if (ptr->m_nearDist == nearDist && ptr->m_farDist == farDist) return;
    ptr->m_nearDist = nearDist;
    ptr->m_farDist = farDist;
    FreeSlot(ptr);
    // The range helps decide between list and partition: setting a far distance of 20 on an
    // enabled, local omni light without a range moves it into its zone's partition, if there is
    // one.
    Place(ptr);
}

void GrLightSetDirection(HGrLight light, const GrVec3 &direction, bool transform) {
    CIGrLight *ptr = LookupLight(light);
    ASSERTMSG(ptr->m_type == GR_LIGHT_DIRECTIONAL, "m_type == GR_LIGHT_DIRECTIONAL");
    GrVec3 v = direction;
    if (transform) v = GrMatrixTransformVector(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), v);
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is stored as it is, which avoids a division by zero. Place is not needed, as
    // the direction has no influence on where a light is kept.
    if (length > 0) v = {v.x / length, v.y / length, v.z / length};
    ptr->m_position = v;
    FreeSlot(ptr);
}

void GrLightSetPosition(HGrLight light, const GrVec3 &position, bool transform) {
    CIGrLight *ptr = LookupLight(light);
    ASSERTMSG(ptr->m_type != GR_LIGHT_DIRECTIONAL, "m_type != GR_LIGHT_DIRECTIONAL");
    GrVec3 p = position;
    if (transform) p = GrMatrixTransformPoint(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), p);
    // Compared after the transform, so the same input under a changed world matrix still counts as
    // a move.
    if (p.x == ptr->m_position.x && p.y == ptr->m_position.y && p.z == ptr->m_position.z) return;
    ptr->m_position = p;
    FreeSlot(ptr);
    Place(ptr);
}

void GrLightDisable(HGrLight light) {
    CIGrLight *ptr = LookupLight(light);
    if (!ptr->m_enabled) return;
    ptr->m_enabled = 0;
    // Takes the light out of list and partition, so collections no longer meet it.
    Place(ptr);
    FreeSlot(ptr);
}

void GrLightEnable(HGrLight light) {
    CIGrLight *ptr = LookupLight(light);
    if (ptr->m_enabled) return;
    ptr->m_enabled = 1;
    Place(ptr);
    FreeSlot(ptr);
}

void GrLightMakeGlobal(HGrLight light) {
    CIGrLight *ptr = LookupLight(light);
    if (ptr->m_global) return;
    ptr->m_global = 1;
    // Only the placement changes here. The parameters the back end holds stay valid, so the slot
    // is kept.
    if (ptr->IsOmni()) Place(ptr); // directional lights are always in the list
}

void GrLightMakeLocal(HGrLight light) {
    CIGrLight *ptr = LookupLight(light);
    if (!ptr->m_global) return;
    ptr->m_global = 0;
    if (ptr->IsOmni()) Place(ptr);
}

HGrLightZone GrLightZoneCreate(u32 flags) {
    auto *zone = NEW(CIGrLightZone);
    zone->m_flags = flags;
    ASSERT(PropIsInteractive());
    return (HGrLightZone)HandleCreate(zone, "HGrLightZone", GR_LIGHT_ZONE_ACCESS_KEY, nullptr, nullptr);
}

CIGrLightZone *GrLightZoneGetObject(HGrLightZone zone) {
    auto *ptr = (CIGrLightZone *)HandleGetObject(zone, GR_LIGHT_ZONE_ACCESS_KEY);
    ASSERT(ptr);
    return ptr;
}

CIGrLight *GrLightGetObject(HGrLight light) {
    return LookupLight(light);
}

void GrLightZoneSelect(HGrLightZone zone) {
    State().currentZone = GrLightZoneGetObject(zone);
}

void GrLightZoneSelectDefault() {
    // This may be null before the first GrLightCreate; GrLightCollect copes with having no current
    // zone.
    State().currentZone = State().defaultZone;
}

CIGrLightZone *GrLightZoneGetCurrent() {
    return State().currentZone;
}

void GrLightZoneSetPartition(HGrLightZone zone, const PartitionRect &rect, u32 chunkTiles) {
    CIGrLightZone *ptr =
        zone ? (CIGrLightZone *)HandleGetObject(zone, GR_LIGHT_ZONE_ACCESS_KEY) : State().defaultZone;
    ASSERT(ptr);
    if (!ptr) return;
    DestroyPartition(ptr);
    CreatePartition(ptr, rect, chunkTiles);
    CIGrLight *light = ptr->m_lights.Head();
    while (light) {
        // Place may unlink the light or move it to the tail, so the successor is read beforehand.
        CIGrLight *next = ptr->m_lights.Next(light);
        if (light->IsOmni()) Place(light);
        light = next;
    }
}

CIGrLightZone *GrLightZoneClone(CIGrLightZone *zone) {
    auto *copy = NEW(CIGrLightZone);
    copy->m_flags = zone->m_flags;
    copy->m_partitionRect = zone->m_partitionRect;
    copy->m_chunkTiles = zone->m_chunkTiles;
    // The partition has to exist before the lights are copied, since Place decides by it where
    // each copy goes.
    if (zone->m_partition) CreatePartition(copy, zone->m_partitionRect, zone->m_chunkTiles);
    auto copyLight = [&](const CIGrLight *source) {
        // The copy has no handle: the zone keeps it and ends it, and it holds no reference on the zone.
        auto *light = NEW(CIGrLight);
        light->m_zone = copy;
        light->m_ownedByZone = 1;
        // This is the reference that the zone's destructor releases.
        light->AddRef();
        copy->m_ownedLights.Add(light);
        light->m_type = source->m_type;
        for (u32 i = 0; i < 3; ++i) {
            light->m_diffuse[i] = source->m_diffuse[i];
            light->m_ambient[i] = source->m_ambient[i];
        }
        light->m_position = source->m_position;
        light->m_nearDist = source->m_nearDist;
        light->m_farDist = source->m_farDist;
        light->m_enabled = source->m_enabled;
        light->m_global = source->m_global;
        // The hinted slot is not owned by the copy, so AcquireSlot sends the copy's parameters
        // even if the source light still holds that slot.
        light->m_slotHint = source->m_slotHint;
        Place(light);
    };
    // List and partition are the two places lights are kept in. Disabled lights are in neither and
    // are not copied.
    for (CIGrLight *light = zone->m_lights.Head(); light; light = zone->m_lights.Next(light))
        copyLight(light);
    if (zone->m_partition) {
        TArray<void *> found{64};
        QueryPartition(zone->m_partition, zone->m_partitionRect, &found);
        for (u32 i = 0; i < found.Count(); ++i) copyLight((const CIGrLight *)found[i]);
    }
    return copy;
}

// Collects from the second zone, the main zone and then the default zone. outMask is made anew on
// each call, while usedMask is only added to, so the caller decides when a batch starts. After a
// false return outMask holds just the lights that found a slot.
bool GrLightCollect(u32 deviceId, CIGrLightZone *zone, CIGrLightZone *secondZone, const GrBound &bound,
                    bool omniAllowed, u32 *outMask, u32 *usedMask) {
    *outMask = 0;
    bool success = true;
    if (secondZone) success = CollectZone(secondZone, deviceId, bound, omniAllowed, outMask, usedMask);
    CIGrLightZone *main = zone ? zone : State().currentZone;
    if (!main) return success;
    if (success) success = CollectZone(main, deviceId, bound, omniAllowed, outMask, usedMask);
    CIGrLightZone *defaultZone = State().defaultZone;
    // Stopping here when the main zone is the default zone keeps its lights from being collected
    // twice.
    if (main == defaultZone || (main->m_flags & GR_LIGHT_ZONE_SELF_CONTAINED)) return success;
    if (!success) return false;
    if (!defaultZone) return true;
    return CollectZone(defaultZone, deviceId, bound, omniAllowed, outMask, usedMask);
}

void GrLightFreeSlots() {
    LightState &state = State();
    // Used slots go to the tail and freed ones to the head, so all owned slots stand together at
    // the tail. The first slot without an owner therefore ends the walk.
    for (LightSlot *slot = state.lru.Tail(); slot && slot->owner; slot = state.lru.Prev(slot))
        slot->owner = nullptr;
}

void GrLightTestResetSlots() {
    LightState &state = State();
    for (LightSlot &slot : state.slots) {
        slot.owner = nullptr;
        // All slots are unlinked first and then linked in index order, which restores the order
        // the constructor made.
        state.lru.Unlink(&slot);
    }
    for (LightSlot &slot : state.slots) state.lru.LinkTail(&slot);
}

void GrLightUpdateStats() {
    g_grCounter[GR_COUNTER_LIGHTS] += State().frameMaximum;
    // Starts the next maximum from zero once this one has been added to the counter.
    State().frameMaximum = 0;
}

u32 GrLightGetAmbientColor() {
    return State().ambientColor;
}

void GrLightRegister() {
    // Static because the seam is given its address. Starting from the defaults keeps the entries
    // that are not replaced below.
    static GrLightProcs s_procs = g_grLightSeam.Defaults();
    s_procs.updateStats = GrLightUpdateStats;
    s_procs.freeSlots = GrLightFreeSlots;
    g_grLightSeam.Register(&s_procs);
}
