// DDI ids: every object the back end keeps a device-side copy of is named in the command stream by a small
// integer id, one id space per id type. Ids come from a locked id manager per type; id 0 of every type is
// reserved, so ids start at 1, and a released id is handed out again, the most recently released first.
//
// Each device keeps, per id type, the set of ids the back end has created a device object for; releasing
// an id queues a release command to exactly the devices that hold it. A texture touch set per device asks
// the back end to create textures now and mark them used.
#pragma once

#include "base/core/types.h"
#include "base/rtl/handle.h"
#include "engine/gr/grddi.h"

// Base of every object the back end can see. Invariant: (m_id != DDI_INVALID_ID) == (m_type < DDI_IDS).
class CIGrIdObject : public CRefObject {
public:
    // Takes an id of the type from its manager; DDI_IDS makes an object without an id.
    explicit CIGrIdObject(u32 type);
    // Releases the id on every device that holds it and gives it back.
    ~CIGrIdObject() override;

    u32 GetId() const { return m_id; }
    u32 GetType() const { return m_type; }
    // For objects that take and return their id during their life (view snapshots).
    void IdAlloc(u32 type);
    void IdFree();

    u32 m_id = DDI_INVALID_ID;
    u32 m_type = DDI_IDS;
};

// The object of an id, or null when the id names none.
CIGrIdObject *GrIdLookup(u32 type, u32 id);
// The object of an id that must exist and be of the type: a missing object or another type is logged and
// asserted.
CIGrIdObject *GrIdDeref(u32 type, u32 id);
// Checks an object found by other means (a handle) against the expected id type.
void GrIdCheckType(const CIGrIdObject *ptr, u32 type);

// Services slot 18: the back end created a device object for the id.
void IGrDeviceAddId(u32 deviceId, u32 type, u32 id);
// Whether the device's set for the type holds the id.
bool GrIdDeviceHasId(u32 deviceId, u32 type, u32 id);
void GrIdRelease(u32 type, u32 id);
// Marks ids in the device's texture touch set. Every index is selected when count >= 32; otherwise index i
// is selected by bit i of the mask. Ids of DDI_INVALID_ID are skipped.
void GrIdTouch(u32 deviceId, u32 count, const u32 *ids, u32 mask, i32 depth);
void GrIdBuildTouchCommand(u32 deviceId);
void GrIdClearTouchSet(u32 deviceId);
// Words of the device's touch set (for diagnostics and tests).
u32 GrIdGetTouchWordCount(u32 deviceId);
struct GrIdRect {
    u32 x0, y0, x1, y1;
};
void GrIdTextureChanged(u32 textureId, const GrIdRect &rect);
void GrIdDeviceFree(u32 deviceId);
