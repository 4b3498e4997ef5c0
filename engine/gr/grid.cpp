/*
 * Hands out ids for graphics objects and remembers which device holds a device-side copy of which
 * id. An object takes its id from the manager of its type, and the back end reports created copies
 * through IGrDeviceAddId. Those recorded bits then decide which devices are sent release and
 * texture-change commands. Touched texture ids gather in a bit set per device, which is sent and
 * zeroed by two separate calls. The id managers are locked per type; the device sets have no lock.
 */
#include "engine/gr/grid.h"

#include "base/core/assert.h"
#include "base/rtl/array.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev.h"

#include <cstring>
#include <mutex>

namespace {

// One manager and one lock per id type; index 0 is reserved by a null entry so ids start at 1.
struct IdType {
    std::mutex m_lock;
    TIdMgr<CIGrIdObject> m_mgr;

    IdType() { m_mgr.m_refArray.Add(nullptr); }
};

// The static is built on first use, so an id object constructed during static initialization
// already finds its manager.
IdType &Ids(u32 type) {
    static IdType s_ids[DDI_IDS];
    ASSERT(type < DDI_IDS);
    return s_ids[type];
}

// Bits per id: bit n in word n / 32 at n % 32, grown zero-filled.
struct IdBits {
    TArray<u32> m_words{16};

    // An id past the grown words counts as absent, so a test does not allocate. Id 70 is bit 6 of
    // word 2.
    bool Test(u32 id) const { return id / 32 < m_words.Count() && (m_words[id / 32] >> (id % 32)) & 1; }
    void Set(u32 id) {
        u32 word = id / 32;
        if (word >= m_words.Count()) {
            u32 old = m_words.Count();
            m_words.SetCount(word + 1);
            // A stray bit would read as an id the device holds. Growing from one word to three
            // zeroes words 1 and 2.
            m_words.ZeroRange(old, word + 1 - old);
        }
        m_words[word] |= 1u << (id % 32);
    }
    void Clear(u32 id) {
        if (id / 32 < m_words.Count()) m_words[id / 32] &= ~(1u << (id % 32));
    }
};

struct GrIdDeviceSets {
    IdBits ids[DDI_IDS];
    IdBits touch; // texture ids to create now and mark used
};

// Per-device sets indexed by device id, and a flag per type set once any device recorded an id of it.
// Used by the rendering thread only.
TArray<GrIdDeviceSets *> s_deviceSets;
bool s_typeUsed[DDI_IDS];

// Without create the array is left as it is, and null means that nothing is recorded for the
// device.
GrIdDeviceSets *DeviceSets(u32 deviceId, bool create) {
    if (deviceId >= s_deviceSets.Count()) {
        if (!create) return nullptr;
        u32 old = s_deviceSets.Count();
        s_deviceSets.SetCount(deviceId + 1);
        for (u32 i = old; i <= deviceId; ++i) s_deviceSets[i] = nullptr;
    }
    // A reference to the array entry, so that the new sets are stored in the array itself.
    GrIdDeviceSets *&sets = s_deviceSets[deviceId];
    if (!sets && create) sets = NEW(GrIdDeviceSets);
    return sets;
}

} // namespace

CIGrIdObject::CIGrIdObject(u32 type) {
    // Any other type leaves both fields at their defaults, and the destructor then skips IdFree.
    if (type < DDI_IDS) IdAlloc(type);
}

CIGrIdObject::~CIGrIdObject() {
    if (m_id != DDI_INVALID_ID) IdFree();
}

void CIGrIdObject::IdAlloc(u32 type) {
    ASSERT(m_id == DDI_INVALID_ID);
    IdType &ids = Ids(type);
    std::lock_guard<std::mutex> guard(ids.m_lock);
    m_id = ids.m_mgr.New(this);
    m_type = type;
}

void CIGrIdObject::IdFree() {
    ASSERT(m_type < DDI_IDS);
    // The releases are queued while the id is still taken. After Delete another object may get the
    // same id, and a late release would hit that object's device copy.
    GrIdRelease(m_type, m_id);
    {
        IdType &ids = Ids(m_type);
        std::lock_guard<std::mutex> guard(ids.m_lock);
        ids.m_mgr.Delete(m_id);
    }
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

CIGrIdObject *GrIdLookup(u32 type, u32 id) {
    IdType &ids = Ids(type);
    std::lock_guard<std::mutex> guard(ids.m_lock);
    // Id 0 reads the reserved null entry. The lock covers this read, not the later use of the
    // pointer, so the caller has to keep the object alive.
    return id < ids.m_mgr.m_refArray.Count() ? ids.m_mgr.m_refArray[id] : nullptr;
}

void GrIdCheckType(const CIGrIdObject *ptr, u32 type) {
    if (!ptr) {
        LogPrintfA(2, "Dereferenced id object of type %u is null.\n", type);
        ASSERT(ptr);
    }
    if (ptr->m_type != type) {
        LogPrintfA(2, "Unexpected type on id object.  Expected %u, got %u.\n", type, ptr->m_type);
        ASSERT(ptr->m_type == type);
    }
}

CIGrIdObject *GrIdDeref(u32 type, u32 id) {
    CIGrIdObject *ptr = GrIdLookup(type, id);
    GrIdCheckType(ptr, type);
    return ptr;
}

void IGrDeviceAddId(u32 deviceId, u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    DeviceSets(deviceId, true)->ids[type].Set(id);
    s_typeUsed[type] = true;
}

bool GrIdDeviceHasId(u32 deviceId, u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    GrIdDeviceSets *sets = DeviceSets(deviceId, false);
    return sets && sets->ids[type].Test(id);
}

void GrIdRelease(u32 type, u32 id) {
    ASSERT(type < DDI_IDS);
    // The flag stays set once raised; it spares the walk over the devices for types that no device
    // has recorded.
    if (!s_typeUsed[type]) return;
    // Device id 0 names no device.
    for (u32 deviceId = s_deviceSets.Count(); deviceId-- > 1;) {
        GrIdDeviceSets *sets = s_deviceSets[deviceId];
        if (!sets || !sets->ids[type].Test(id)) continue;
        // With the bit cleared, a second release of the same id queues nothing for this device.
        sets->ids[type].Clear(id);
        auto *cmd = (DdiCmdReleaseId *)GrDdiCommandAlloc(deviceId, GR_QUEUE_RELEASE, sizeof(DdiCmdReleaseId));
        cmd->type = DDI_CMD_RELEASE_ID;
        cmd->idType = type;
        cmd->id = id;
    }
}

void GrIdTouch(u32 deviceId, u32 count, const u32 *ids, u32 mask, i32 depth) {
    ASSERT(depth >= 0);
    GrIdDeviceSets *sets = DeviceSets(deviceId, true);
    for (u32 i = 0; i < count; ++i) {
        // Mask 5 with a count of 3 selects indices 0 and 2. From a count of 32 on the mask is
        // ignored.
        bool selected = count >= 32 || (mask & 1);
        mask = (mask >> 1) | (mask << 31); // bit i + 1 comes down next
        if (selected && ids[i] != DDI_INVALID_ID) sets->touch.Set(ids[i]);
    }
}

void GrIdBuildTouchCommand(u32 deviceId) {
    GrIdDeviceSets *sets = DeviceSets(deviceId, false);
    // The words stay allocated after GrIdClearTouchSet, so a set without any bits is still sent
    // once it has grown.
    if (!sets || !sets->touch.m_words.Count()) return;
    u32 words = sets->touch.m_words.Count();
    auto *cmd =
        (DdiCmdTouchIds *)GrDdiCommandAlloc(deviceId, GR_QUEUE_UPKEEP, sizeof(DdiCmdTouchIds) + 4 * words);
    cmd->type = DDI_CMD_TOUCH_IDS;
    cmd->wordCount = words;
    // The bit words follow directly behind the command header, which is why the allocation adds 4
    // bytes per word.
    memcpy(cmd + 1, sets->touch.m_words.Ptr(), 4 * words);
}

void GrIdClearTouchSet(u32 deviceId) {
    GrIdDeviceSets *sets = DeviceSets(deviceId, false);
    if (sets && sets->touch.m_words.Count()) sets->touch.m_words.ZeroRange(0, sets->touch.m_words.Count());
}

u32 GrIdGetTouchWordCount(u32 deviceId) {
    GrIdDeviceSets *sets = DeviceSets(deviceId, false);
    return sets ? sets->touch.m_words.Count() : 0;
}

void GrIdTextureChanged(u32 textureId, const GrIdRect &rect) {
    if (!s_typeUsed[DDI_ID_TEXTURE]) return;
    for (u32 deviceId = s_deviceSets.Count(); deviceId-- > 1;) {
        GrIdDeviceSets *sets = s_deviceSets[deviceId];
        // Unlike a release this keeps the bit, because the device still holds the texture.
        if (!sets || !sets->ids[DDI_ID_TEXTURE].Test(textureId)) continue;
        auto *cmd =
            (DdiCmdTextureBits *)GrDdiCommandAlloc(deviceId, GR_QUEUE_UPKEEP, sizeof(DdiCmdTextureBits));
        cmd->type = DDI_CMD_TEXTURE_BITS;
        cmd->textureId = textureId;
        cmd->x0 = rect.x0;
        cmd->y0 = rect.y0;
        cmd->x1 = rect.x1;
        cmd->y1 = rect.y1;
    }
}

void GrIdDeviceFree(u32 deviceId) {
    if (deviceId >= s_deviceSets.Count()) return;
    delete s_deviceSets[deviceId];
    // A null entry is skipped by the release and change loops, and a later DeviceSets call with
    // create starts again with empty sets.
    s_deviceSets[deviceId] = nullptr;
}
