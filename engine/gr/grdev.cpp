/*
 * Turns device calls into records in per-device byte queues and hands the queues to the back end
 * selected by interface id. Setters keep their values in the device and mark bits in a pending
 * mask, which ApplyPending sends as one command and clears once the flush succeeds. Drawing
 * happens in a sub-frame nested in a frame: BeginFrame opens whichever is closed, EndSubFrame
 * closes the inner one, and GrDeviceEndFrame closes both and runs the per-frame upkeep. Public
 * calls take a handle, with zero for the default device, while the service calls take a device id.
 */
#include "engine/gr/grdev.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exetime.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grid.h"
#include "engine/gr/grtrans.h"

#include <cstring>

namespace {

// Pending bit marked when a metric of the current mode is set.
const u32 s_metricPendingBits[GR_METRICS] = {
    0x1,    0x4,     0x8,   0x10,    0x20, 0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000, 0x20000, 0x800, 0x82400, 0,    0,     0,     0,     0,     0,      0,      0,      0,
};

// A command queue: storage grows in 64 KB steps and is only emptied, never shrunk, so a steady frame
// allocates nothing.
struct GrByteQueue {
    TFArray<u8> m_bytes;

    // Capacity is rounded up to whole steps: with 65,500 bytes used, a request for 100 needs
    // 65,600 and allocates 131,072. Growing may move the storage, so a returned pointer is good
    // only until the next Alloc on the same queue.
    u8 *Alloc(u32 size) {
        u32 used = m_bytes.Count();
        u32 needed = used + size;
        if (needed > m_bytes.m_alloc) {
            u32 alloc = (needed + GR_QUEUE_GROWTH - 1) / GR_QUEUE_GROWTH * GR_QUEUE_GROWTH;
            m_bytes.SetAlloc(alloc, used);
        }
        m_bytes.m_count = needed;
        return m_bytes.Ptr() + used;
    }
};

// Holds the queued work, the settings and counted references to the objects it uses. A sub-frame
// is open only while a frame is; m_inFrame is also copied into several commands, so that the back
// end can tell a change made inside a frame from one made outside.
class CIGrDevice : public CIGrIdObject {
public:
    CIGrDevice() : CIGrIdObject(DDI_ID_DEVICE) {}
    ~CIGrDevice() override;

    bool InFrame() const { return m_inFrame != 0; }
    bool InSubFrame() const { return m_inSubFrame != 0; }

    void *Alloc(u32 queue, u32 bytes);
    bool Flush();
    void ApplyPending();
    void BeginFrame();
    void EndSubFrame(bool flush);
    u32 Direct(DdiCommand *cmd);

    CRefObject *m_debugRenderer = nullptr;
    u32 m_debugMode = 0;
    // Set by IGrDeviceNotifyReset and consumed by the next GrDeviceEndFrame.
    u32 m_resetFlag = 0;
    // A stack whose last entry is the haze in force. GrDeviceCreate adds the first entry and
    // GrDeviceHazePop asserts that one remains, so Top has something to return.
    TArray<GrHaze> m_haze{4};
    u32 m_inFrame = 0;
    u32 m_inSubFrame = 0;
    u32 m_interface = 0;
    TArray<GrVec4> m_constants{16};
    u32 m_metrics[GR_MODES][GR_METRICS] = {};
    // One bit per metric and mode, which tells a metric set to 0 from one that was not set. The
    // index of a metric must stay below 32.
    u32 m_metricSet[GR_MODES] = {};
    // GR_MODES stands for no mode chosen yet, so code has to test for it before it indexes the
    // metric arrays.
    u32 m_mode = GR_MODES;
    void *m_ownerWindow = nullptr;
    GrByteQueue m_queues[GR_QUEUES];
    // The queue being handed to the back end, or GR_QUEUES when no flush is running.
    u32 m_queueFlushing = GR_QUEUES;
    CIGrIdObject *m_cursorTexture = nullptr;
    CIGrIdObject *m_renderTarget = nullptr;
    u32 m_resetCount = 0;
    char *m_title = nullptr;
    // Starts full, so the first apply sends every setting.
    u32 m_pendingMask = GR_PENDING_ALL;
    u64 m_lastEndFrameTime = 0;
    CRefObject *m_frameTimeGraph = nullptr;
    f32 m_layerTriangles[GR_DEVICE_LAYERS] = {};
};

// Not a counted reference; the destructor clears it when this device goes away.
CIGrDevice *s_defaultDevice;
u32 s_deviceCount;
u32 s_interfaceChoice;
GrFrameTimeFilter s_frameTimeFilter;

GrDdiEntryProc Entry(u32 interfaceId) {
    switch (interfaceId) {
    case GR_INTERFACE_DX9: return DxDdiExecute;
    case GR_INTERFACE_NULL: return NullDdiExecute;
    default: FATAL("No valid case for switch variable 'interfaceId'");
    }
}

// The device's own performance graph: frame times as measured and smoothed, in ms.
CRefObject *CreateFrameTimeGraph() {
    static const wchar *const s_series[2] = {u"Time", u"Smooth time"};
    static const u32 s_colors[2] = {0xFF4040FF, 0xFFFFFF00};
    static const u32 s_range[2] = {0, 100};
    return g_grPerfSeam.Get()->graphCreate(u"Frame Time (ms)", 2, s_series, s_colors, s_range, 0, nullptr);
}

// The handle is resolved with the device access key, and zero selects the default device. Without
// a default device a zero handle ends in the assert, which is why the few callers that tolerate
// that case test s_defaultDevice themselves.
CIGrDevice *Lookup(HGrDevice device) {
    CIGrDevice *ptr = device ? (CIGrDevice *)HandleGetObject(device, GR_DEVICE_ACCESS_KEY) : s_defaultDevice;
    ASSERT(ptr);
    return ptr;
}

CIGrDevice *ServiceDevice(u32 deviceId) {
    return (CIGrDevice *)GrIdDeref(DDI_ID_DEVICE, deviceId);
}

CIGrIdObject *LookupTexture(HGrTexture texture) {
    auto *texturePtr = (CIGrIdObject *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
    ASSERT(texturePtr);
    return texturePtr;
}

// Replaces a held texture reference.
void HoldTexture(CIGrIdObject *&held, CIGrIdObject *texture) {
    // The new reference is taken before the old one is dropped, so holding the same texture again
    // can't destroy it in between.
    if (texture) texture->AddRef();
    if (held) held->Release();
    held = texture;
}

// Takes a record from a queue and sets its type. A caller passes a larger size when data follows
// the fixed part, as GrDeviceSetClipPlanes does. Fill the record before queueing another one,
// since growth can move it.
template <typename T> T *Queue(CIGrDevice *ptr, u32 queue, u32 type, u32 bytes = sizeof(T)) {
    auto *cmd = (T *)ptr->Alloc(queue, bytes);
    cmd->type = type;
    return cmd;
}

void CapturePixels(void *destBits, u32 destFormat, u32 destCx, u32 destCy, const void *sourceBits,
                   u32 sourceFormat, u32 sourceCx, u32 sourceCy, u32 sourcePitch) {
    if (!sourceBits) {
        // Every caller captures in ARGB 8888.
        memset(destBits, 0, (size_t)destCx * destCy * 4);
        return;
    }
    // Only the area common to both images is copied, with no scaling: a 640 x 480 source into an
    // 800 x 400 destination copies 640 x 400. The destination pitch assumes tightly packed rows,
    // 3200 bytes for 800 pixels of 32 bits.
    u32 cx = destCx < sourceCx ? destCx : sourceCx;
    u32 cy = destCy < sourceCy ? destCy : sourceCy;
    u32 destPitch = destCx * ImgFmtGetBitCount(destFormat) / 8;
    g_imgBltSeam.Get()->blt(destBits, destFormat, destPitch, sourceBits, sourceFormat, sourcePitch, cx, cy);
}

void QueueHaze(CIGrDevice *ptr, u32 inFrame) {
    const GrHaze &haze = ptr->m_haze.Top();
    auto *cmd = Queue<DdiCmdSetHaze>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_HAZE);
    cmd->color = haze.color;
    cmd->start = haze.start;
    cmd->end = haze.end;
    cmd->inFrame = inFrame;
}

void QueueHazeHeight(CIGrDevice *ptr, u32 inFrame) {
    const GrHaze &haze = ptr->m_haze.Top();
    auto *cmd = Queue<DdiCmdSetHazeHeight>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_HAZE_HEIGHT);
    cmd->start = haze.heightStart;
    cmd->end = haze.heightEnd;
    cmd->inFrame = inFrame;
}

// Stores the value for any mode but marks it pending only for the current one. Metrics of other
// modes need no mark, because GrDeviceSetMode sets the whole mask when it changes mode. Table
// entries of 0 mark nothing, and an entry may hold several bits: metric 16 has 0x82400, which
// includes the 0x400 of metrics 6 and 7.
void SetModeMetric(CIGrDevice *ptr, u32 mode, u32 metric, u32 value, bool markPending) {
    ptr->m_metrics[mode][metric] = value;
    ptr->m_metricSet[mode] |= 1u << metric;
    if (markPending && mode == ptr->m_mode) ptr->m_pendingMask |= s_metricPendingBits[metric];
}

} // namespace

// Returns a record with its size filled in and everything else zero; the caller sets the type.
// Records queued from inside a flush are diverted: while queue 0 is being handed over its records
// go to queue 1, which the same flush still reaches, but from the last queue they wrap round to
// queue 0 and wait for the next flush.
void *CIGrDevice::Alloc(u32 queue, u32 bytes) {
    u32 type = queue;
    ASSERT(type < GR_QUEUES);
    // The queue being handed to the back end is never written: its records go to the next queue.
    if (type == m_queueFlushing) type = (type + 1) % GR_QUEUES;
    auto *cmd = (DdiCommand *)m_queues[type].Alloc(bytes);
    // Queue storage is reused after each flush, so without this a field that the caller leaves
    // unset would carry bytes of an older record.
    memset((void *)cmd, 0, bytes);
    cmd->size = bytes;
    return cmd;
}

// Hands over the queues in index order and empties each one after its call. The touch command and
// the dirty textures come first, so that what they queue goes out with this flush. It must not be
// entered again from the back end, which the assert on m_queueFlushing checks.
bool CIGrDevice::Flush() {
    ASSERT(m_queueFlushing == GR_QUEUES);
    GrIdBuildTouchCommand(m_id);
    g_grTextureSeam.Get()->flushDirty();
    GrDdiEntryProc entry = Entry(m_interface);
    bool result = true;
    for (u32 queue = 0; queue < GR_QUEUES; ++queue) {
        m_queueFlushing = queue;
        GrByteQueue &q = m_queues[queue];
        if (!q.m_bytes.Count()) continue;
        u32 answer = entry(m_id, q.m_bytes.Count(), q.m_bytes.Ptr());
        // Nothing is lost by resetting the count here, because Alloc kept new records out of this
        // queue during the call.
        q.m_bytes.m_count = 0;
        result = answer == DDI_OK;
    }
    m_queueFlushing = GR_QUEUES;
    GrIdClearTouchSet(m_id);
    return result;
}

// Does nothing with an empty mask. Otherwise it flushes, so everything queued earlier is sent as
// well, ahead of or together with the apply command.
void CIGrDevice::ApplyPending() {
    if (!m_pendingMask) return;
    auto *cmd = Queue<DdiCmdApplyChanges>(this, GR_QUEUE_FRAME, DDI_CMD_APPLY_CHANGES);
    cmd->pendingMask = m_pendingMask;
    // A failed apply keeps the mask for the next attempt.
    if (Flush()) m_pendingMask = 0;
}

void CIGrDevice::BeginFrame() {
    if (!m_inFrame) m_inFrame = 1;
    // Pending changes are applied before the sub-frame is marked open, so they reach the back end
    // ahead of the drawing that follows. Calling this again in an open sub-frame has no effect.
    if (!m_inSubFrame) {
        ApplyPending();
        m_inSubFrame = 1;
    }
}

void CIGrDevice::EndSubFrame(bool flush) {
    // The flush comes before the render queue and the light slots are released, so the recorded
    // commands are handed over first. Callers that have just flushed pass false. The frame itself
    // stays open.
    if (flush) Flush();
    g_grModelSeam.Get()->renderQueueRelease(m_id);
    g_grLightSeam.Get()->freeSlots();
    m_inSubFrame = 0;
}

// Skips the queues and returns the back end's raw answer. Commands already queued are not sent
// first, so a caller that depends on their order flushes beforehand, as GrDeviceReset does.
u32 CIGrDevice::Direct(DdiCommand *cmd) {
    return Entry(m_interface)(m_id, cmd->size, cmd);
}

// The destroy command is queued and flushed while the id is still valid, since both Flush and the
// back end use it; only then is the id freed and the held objects released.
CIGrDevice::~CIGrDevice() {
    g_grFontSeam.Get()->frameUpdate();
    g_grModelSeam.Get()->renderQueueRelease(m_id);
    Queue<DdiCommand>(this, GR_QUEUE_FRAME, DDI_CMD_DESTROY_DEVICE);
    Flush();
    GrIdDeviceFree(m_id);
    if (m_debugRenderer) m_debugRenderer->Release();
    HoldTexture(m_cursorTexture, nullptr);
    HoldTexture(m_renderTarget, nullptr);
    FREE(m_title);
    if (m_frameTimeGraph) m_frameTimeGraph->Release();
    if (s_defaultDevice == this) s_defaultDevice = nullptr;
    // The view spares and the font page cache are shared by all devices, so they go only with the
    // last one.
    if (!--s_deviceCount) {
        GrViewFreeSpares();
        g_fntPageSeam.Get()->cacheTrim(true);
    }
}

// Creation and choice

HGrDevice GrDeviceCreate(u32 interfaceId, u32 adapter, HGrDevice templateDevice) {
    CIGrDevice *templatePtr = nullptr;
    if (templateDevice) {
        templatePtr = (CIGrDevice *)HandleGetObject(templateDevice, GR_DEVICE_ACCESS_KEY);
        GrIdCheckType(templatePtr, DDI_ID_DEVICE);
    }
    auto *ptr = NEW(CIGrDevice);
    // Shader quality starts at 3 in each mode, without marking anything since the mask is already
    // full. A template's metrics, copied below, overwrite these values.
    for (u32 mode = 0; mode < GR_MODES; ++mode) SetModeMetric(ptr, mode, GR_METRIC_SHADER_QUALITY, 3, false);
    ptr->m_haze.Add(GrHaze{});
    ++s_deviceCount;
    ptr->m_frameTimeGraph = CreateFrameTimeGraph();
    ptr->m_interface = interfaceId ? interfaceId : GrDeviceChooseInterface();
    // A template passes on its metrics, mode and title. Its interface, haze and material constants
    // are not copied.
    if (templatePtr) {
        memcpy(ptr->m_metrics, templatePtr->m_metrics, sizeof(ptr->m_metrics));
        memcpy(ptr->m_metricSet, templatePtr->m_metricSet, sizeof(ptr->m_metricSet));
        ptr->m_mode = templatePtr->m_mode;
        ASSERT(!ptr->m_title);
        if (templatePtr->m_title) {
            size_t bytes = strlen(templatePtr->m_title) + 1;
            ptr->m_title = (char *)ALLOC((u32)bytes);
            memcpy(ptr->m_title, templatePtr->m_title, bytes);
        }
    }
    auto *cmd = Queue<DdiCmdCreateDevice>(ptr, GR_QUEUE_FRAME, DDI_CMD_CREATE_DEVICE);
    cmd->adapter = adapter;
    cmd->services = GrDdiGetServices();
    // The create command is flushed at once, so a failure shows up here, before the device can
    // become the default or gets a handle. The delete also undoes the count taken above.
    if (!ptr->Flush()) {
        delete ptr;
        return nullptr;
    }
    if (!s_defaultDevice) s_defaultDevice = ptr;
    ASSERT(PropIsInteractive());
    return (HGrDevice)HandleCreate(ptr, "HGrDevice", GR_DEVICE_ACCESS_KEY, nullptr, nullptr);
}

u32 GrDeviceChooseInterface() {
    // The choice is made once and kept for later calls. The first interface whose adapter 0
    // answers without the 0x40000 bit in its caps wins, and DX9 is the fallback if none does. The
    // loop passes explicit ids, because an id of zero would make GrDeviceGetAdapterInfo call back
    // here.
    if (s_interfaceChoice) return s_interfaceChoice;
    const u32 order[] = {GR_INTERFACE_NULL, GR_INTERFACE_DX9};
    u32 choice = GR_INTERFACE_DX9;
    for (u32 interfaceId : order) {
        u32 caps = 0;
        if (GrDeviceGetAdapterInfo(interfaceId, 0, 0, nullptr, &caps, nullptr) && !(caps & 0x40000)) {
            choice = interfaceId;
            break;
        }
    }
    s_interfaceChoice = choice;
    return choice;
}

void GrDeviceSetDefault(HGrDevice device) {
    s_defaultDevice = device ? Lookup(device) : nullptr;
}

bool GrDeviceExists() {
    return s_defaultDevice != nullptr;
}

u32 GrDeviceGetDefaultId() {
    return s_defaultDevice ? s_defaultDevice->m_id : DDI_INVALID_ID;
}

u32 IGrDeviceGetCount() {
    return s_deviceCount;
}

u32 GrDeviceGetInterface(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    return ptr ? ptr->m_interface : GR_MODES;
}

bool GrDeviceGetAdapterInfo(u32 interfaceId, u32 adapter, u32 nameCapacity, wchar *name, u32 *caps,
                            u32 *videoMemory) {
    if (nameCapacity && name) name[0] = 0;
    if (caps) *caps = 0;
    if (videoMemory) *videoMemory = 0;
    // Sent straight to the entry with device id 0, so it works before any device exists. The
    // outputs are cleared first and therefore read as empty if the back end doesn't fill them.
    DdiCmdGetAdapterInfo cmd = {};
    cmd.size = sizeof(cmd);
    cmd.type = DDI_CMD_GET_ADAPTER_INFO;
    cmd.adapter = adapter;
    cmd.nameCapacity = nameCapacity;
    cmd.name = name;
    cmd.outCaps = caps;
    cmd.outVideoMemory = videoMemory;
    u32 entryInterface = interfaceId ? interfaceId : GrDeviceChooseInterface();
    return Entry(entryInterface)(0, sizeof(cmd), &cmd) == DDI_OK;
}

bool GrDeviceGetDisplayMode(u32 interfaceId, u32 adapter, u32 modeIndex, u32 *width, u32 *height,
                            u32 *colorBits, u32 *refreshRate) {
    ASSERT(width);
    ASSERT(height);
    ASSERT(refreshRate);
    ASSERT(colorBits);
    *width = *height = *colorBits = *refreshRate = 0;
    DdiCmdGetDisplayMode cmd = {};
    cmd.size = sizeof(cmd);
    cmd.type = DDI_CMD_GET_DISPLAY_MODE;
    cmd.adapter = adapter;
    cmd.modeIndex = modeIndex;
    cmd.outWidth = width;
    cmd.outHeight = height;
    cmd.outColorBits = colorBits;
    cmd.outRefreshRate = refreshRate;
    u32 entryInterface = interfaceId ? interfaceId : GrDeviceChooseInterface();
    return Entry(entryInterface)(0, sizeof(cmd), &cmd) == DDI_OK;
}

// Settings

u32 GrDeviceGetMode(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    if (!ptr) return GR_MODES;
    // Outside a frame this getter applies pending changes first, and so can flush the queues.
    // Inside a frame it only reads. The metric getters below do the same.
    if (!ptr->InFrame()) ptr->ApplyPending();
    return ptr->m_mode;
}

void GrDeviceSetMode(HGrDevice device, u32 mode) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(mode < GR_MODES);
    if (mode == ptr->m_mode) return;
    ptr->m_mode = mode;
    // Metrics are kept per mode, so a new mode can change any of them and everything is marked
    // again.
    ptr->m_pendingMask = GR_PENDING_ALL;
}

u32 GrDeviceGetModeMetric(HGrDevice device, u32 mode, u32 metric) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(metric < GR_METRICS);
    if (!ptr->InFrame()) ptr->ApplyPending();
    // An unset metric and one that holds 0 both come back as 0; IGrDeviceGetMetric tells them
    // apart.
    if (mode >= GR_MODES || !(ptr->m_metricSet[mode] & (1u << metric))) return 0;
    return ptr->m_metrics[mode][metric];
}

u32 GrDeviceGetMetric(HGrDevice device, u32 metric) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(metric < GR_METRICS);
    if (!ptr->InFrame()) ptr->ApplyPending();
    u32 mode = ptr->m_mode;
    if (mode >= GR_MODES || !(ptr->m_metricSet[mode] & (1u << metric))) return 0;
    return ptr->m_metrics[mode][metric];
}

void GrDeviceSetModeMetric(HGrDevice device, u32 mode, u32 metric, u32 value) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // These two metrics can't be set from outside; IGrDeviceSetModeMetric accepts them.
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CX);
    ASSERT(metric != GR_METRIC_TEXTURE_MAX_CY);
    SetModeMetric(ptr, mode, metric, value, true);
}

void GrDeviceSetTitle(HGrDevice device, const wchar *title) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(title);
    u32 length = 0;
    while (title[length]) ++length;
    // Allows four bytes for each wide character plus the terminator, so a title of 8 characters
    // gets 33 bytes.
    u32 room = 4 * length + 1;
    char *narrow = (char *)ALLOC(room);
    OsStrWideToAnsi(narrow, title, room);
    FREE(ptr->m_title);
    ptr->m_title = narrow;
    ptr->m_pendingMask |= GR_PENDING_TITLE;
}

void GrDeviceDisableCaps(HGrDevice device, u32 caps) {
    CIGrDevice *ptr = Lookup(device);
    Queue<DdiCmdDisableCaps>(ptr, GR_QUEUE_FRAME, DDI_CMD_DISABLE_CAPS)->caps = caps;
    ptr->Flush();
}

u32 GrDeviceGetDebugMode(HGrDevice device) {
    // Checked here and not in Lookup, so asking with no default device gives mode 0 instead of an
    // assert. GrDeviceGetResetCount does the same.
    CIGrDevice *ptr = device ? Lookup(device) : s_defaultDevice;
    return ptr ? ptr->m_debugMode : 0;
}

void GrDeviceSetDebugMode(HGrDevice device, u32 debugMode) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(debugMode < GR_DEBUGS);
    if (ptr->m_debugRenderer) ptr->m_debugRenderer->Release();
    ptr->m_debugMode = debugMode;
    // The create call returns a renderer with one reference, which the device now owns, or null
    // for modes without one.
    ptr->m_debugRenderer = g_grDebugSeam.Get()->create(debugMode);
}

void GrDeviceSetMaterialConstant(HGrDevice device, u32 index, const GrVec4 &value) {
    CIGrDevice *ptr = Lookup(device);
    u32 old = ptr->m_constants.Count();
    // The array grows up to the index and the gap is zeroed: with 2 constants, setting index 5
    // makes the count 6 and clears entries 2 to 5 before entry 5 is written.
    if (index >= old) {
        ptr->m_constants.SetCount(index + 1);
        ptr->m_constants.ZeroRange(old, index + 1 - old);
    }
    ptr->m_constants[index] = value;
}

// Frame

void GrDeviceClear(HGrDevice device, u32 flags, const u32 &color) {
    CIGrDevice *ptr = Lookup(device);
    ptr->BeginFrame();
    // The debug renderer changes copies, so the caller's colour, which is passed by reference,
    // stays as it was.
    u32 clearFlags = flags, clearColor = color;
    if (ptr->m_debugRenderer)
        g_grDebugSeam.Get()->adjustClear(ptr->m_debugRenderer, &clearFlags, &clearColor);
    auto *cmd = Queue<DdiCmdClear>(ptr, GR_QUEUE_FRAME, DDI_CMD_CLEAR);
    cmd->flags = clearFlags;
    cmd->color = clearColor;
}

bool GrDeviceFlush(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    ptr->BeginFrame();
    bool result = ptr->Flush();
    // Passes false because the line above has flushed already. The sub-frame closes while the
    // frame stays open, so the next draw starts a new sub-frame.
    ptr->EndSubFrame(false);
    return result;
}

// Smooths frame times without losing any: the values returned plus carry add up to the times
// passed in. From zeros, 0.016 s moves the average to 0.002, returns 0.002 and carries 0.014; a
// second 0.016 returns 0.0055 and carries 0.0245, and the three parts make 0.032. A step of 0.25 s
// or more pays out the whole carry at once and leaves the average alone, so one long stall doesn't
// distort the frames after it.
f32 GrFrameTimeFilterStep(GrFrameTimeFilter *filter, f32 s) {
    f32 shown;
    if (s < 0.25f) {
        filter->average += (s - filter->average) * 0.125f;
        shown = filter->average + filter->carry * 0.125f;
        filter->carry += s - shown;
    } else {
        shown = s + filter->carry;
        filter->carry = 0;
    }
    return shown;
}

void GrDeviceEndFrame(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    // Opens a sub-frame even if nothing was drawn, so pending changes are applied and the
    // end-of-frame command goes out with the flush below.
    ptr->BeginFrame();
    ASSERT(ptr->InFrame());
    if (ptr->m_frameTimeGraph) {
        u64 now = ExeTimeGetSystemTime();
        // The clock counts in units of 100 ns, so dividing by 10,000 gives milliseconds. The last
        // time starts at zero, so the first sample spans the whole clock value. The filter is
        // shared by all devices.
        f32 ms = (f32)(now - ptr->m_lastEndFrameTime) / 10000.0f;
        f32 s = ms / 1000.0f;
        f32 shown = GrFrameTimeFilterStep(&s_frameTimeFilter, s);
        ptr->m_lastEndFrameTime = now;
        const f32 values[2] = {ms, shown * 1000.0f};
        g_grPerfSeam.Get()->graphSetData(ptr->m_frameTimeGraph, values);
    }
    // After a back-end reset the first end of frame does not present.
    Queue<DdiCmdEndFrame>(ptr, GR_QUEUE_FRAME, DDI_CMD_END_FRAME)->skipPresent = ptr->m_resetFlag;
    ptr->m_resetFlag = 0;
    if (ptr->InSubFrame()) ptr->EndSubFrame(true);
    ptr->m_inFrame = 0;

    // The upkeep runs after the flush and with the frame closed, so it doesn't disturb commands of
    // the frame that has just ended.
    g_grFontSeam.Get()->frameUpdate();
    g_grLightSeam.Get()->updateStats();
    g_grPerfSeam.Get()->endFrame();
    g_grTextureSeam.Get()->modResetFrameCount();
    g_grMaterialSeam.Get()->pollLoads();
    g_grTextureSeam.Get()->frameUpdate();
    g_grTextureSeam.Get()->cubeFrameUpdate();
    g_fntPageSeam.Get()->cacheTrim(false);
}

bool GrDeviceValidate(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(!ptr->InSubFrame());
    ptr->ApplyPending();
    // A failed apply leaves the mask set, so an empty mask means the back end has accepted every
    // pending change.
    return !ptr->m_pendingMask;
}

void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, bool useDepthBuffer) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(texture || useDepthBuffer);
    CIGrIdObject *texturePtr = nullptr;
    if (texture) {
        texturePtr = (CIGrIdObject *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
        ASSERT(texturePtr);
        ASSERT(!ptr->InSubFrame());
    }
    // Drawing queued so far is sent while the old target is still held; only then is the reference
    // replaced and the new target queued.
    ptr->ApplyPending();
    ptr->Flush();
    HoldTexture(ptr->m_renderTarget, texturePtr);
    auto *cmd = Queue<DdiCmdSetRenderTarget>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_RENDER_TARGET);
    cmd->textureId = texturePtr ? g_grTextureSeam.Get()->getId(texturePtr) : DDI_INVALID_ID;
    cmd->useDepthBuffer = useDepthBuffer;
    ptr->BeginFrame();
    // The back buffer: the command reaches the back end now. A texture keeps the sub-frame open and the
    // following drawing goes to it.
    if (!texturePtr) ptr->EndSubFrame(true);
}

void GrDeviceSetViewport(HGrDevice device, const GrViewport &viewport) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(viewport.x0 >= 0);
    ASSERT(viewport.y0 >= 0);
    ASSERT(viewport.x1 >= viewport.x0);
    ASSERT(viewport.y1 >= viewport.y0);
    ASSERT(viewport.x1 <= 1);
    ASSERT(viewport.y1 <= 1);
    auto *cmd = Queue<DdiCmdSetViewport>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_VIEWPORT);
    cmd->x0 = viewport.x0;
    cmd->y0 = viewport.y0;
    cmd->x1 = viewport.x1;
    cmd->y1 = viewport.y1;
    cmd->inFrame = ptr->m_inFrame;
    // The command alone serves a change inside a frame. Outside one, the pending bit also makes
    // the next apply take it up. Clip planes and haze follow the same pattern.
    if (!ptr->InFrame()) ptr->m_pendingMask |= GR_PENDING_VIEWPORT;
}

void GrDeviceSetClipPlanes(HGrDevice device, u32 count, const GrPlane *planes) {
    CIGrDevice *ptr = Lookup(device);
    // The planes follow directly after the fixed record, so its size depends on the count. With a
    // count of zero, planes is not read and may be null.
    u32 bytes = sizeof(DdiCmdSetClipPlanes) + count * sizeof(GrPlane);
    auto *cmd = Queue<DdiCmdSetClipPlanes>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_CLIP_PLANES, bytes);
    cmd->applyNow = ptr->m_inFrame;
    cmd->planeCount = count;
    if (count) memcpy(cmd + 1, planes, count * sizeof(GrPlane));
    if (!ptr->InFrame()) ptr->m_pendingMask |= GR_PENDING_CLIP_PLANES;
}

// Haze

void GrDeviceSetHaze(HGrDevice device, u32 color, f32 start, f32 end) {
    CIGrDevice *ptr = Lookup(device);
    GrHaze &haze = ptr->m_haze.Top();
    haze.color = color;
    haze.start = start;
    haze.end = end;
    QueueHaze(ptr, ptr->m_inFrame);
    if (!ptr->InFrame()) ptr->m_pendingMask |= GR_PENDING_HAZE;
}

void GrDeviceSetHazeHeight(HGrDevice device, f32 start, f32 end) {
    CIGrDevice *ptr = Lookup(device);
    GrHaze &haze = ptr->m_haze.Top();
    haze.heightStart = start;
    haze.heightEnd = end;
    QueueHazeHeight(ptr, ptr->m_inFrame);
    if (!ptr->InFrame()) ptr->m_pendingMask |= GR_PENDING_HAZE;
}

void GrDeviceHazePush(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    // The top is copied into a local first, because Add may move the storage it lies in. Nothing
    // is queued, since the values in force don't change until a setter edits the new entry.
    GrHaze top = ptr->m_haze.Top();
    ptr->m_haze.Add(top);
}

void GrDeviceHazePop(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(ptr->m_haze.Count() > 1);
    ptr->m_haze.Truncate(ptr->m_haze.Count() - 1);
    // The entry uncovered may differ in both distance and height, so both commands are sent again.
    QueueHaze(ptr, ptr->m_inFrame);
    QueueHazeHeight(ptr, ptr->m_inFrame);
    if (!ptr->InFrame()) ptr->m_pendingMask |= GR_PENDING_HAZE;
}

GrHaze GrDeviceGetHaze(HGrDevice device) {
    return Lookup(device)->m_haze.Top();
}

// Window, cursor, input method

void *GrDeviceGetWindow(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(!ptr->InSubFrame());
    ptr->ApplyPending();
    void *window = nullptr;
    // The command carries the address of a local, so the flush has to happen before this function
    // returns. The result stays null if the back end doesn't write it.
    Queue<DdiCmdGetWindow>(ptr, GR_QUEUE_FRAME, DDI_CMD_GET_WINDOW)->outWindow = &window;
    ptr->Flush();
    return window;
}

void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, i32 hotSpotX, i32 hotSpotY) {
    CIGrDevice *ptr = Lookup(device);
    CIGrIdObject *texturePtr = nullptr;
    if (texture) {
        ASSERT(!ptr->InSubFrame());
        texturePtr = (CIGrIdObject *)HandleGetObject(texture, GR_TEXTURE_ACCESS_KEY);
        ASSERT(texturePtr);
    }
    // Earlier work goes out first, then the texture's own pending changes are applied before its
    // id is queued. The cursor command itself waits for the next flush, and the held reference
    // keeps the texture alive until then.
    ptr->ApplyPending();
    ptr->Flush();
    if (texturePtr) g_grTextureSeam.Get()->applyPending(texturePtr);
    HoldTexture(ptr->m_cursorTexture, texturePtr);
    auto *cmd = Queue<DdiCmdSetCursor>(ptr, GR_QUEUE_FRAME, DDI_CMD_SET_CURSOR);
    cmd->textureId = texturePtr ? g_grTextureSeam.Get()->getId(texturePtr) : DDI_INVALID_ID;
    cmd->hotSpotX = hotSpotX;
    cmd->hotSpotY = hotSpotY;
}

void GrDeviceImeCommand(HGrDevice device, u32 operation, u32 first, u32 second) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(!ptr->InSubFrame());
    auto *cmd = Queue<DdiCmdIme>(ptr, GR_QUEUE_FRAME, DDI_CMD_IME);
    cmd->operation = operation;
    cmd->first = first;
    cmd->second = second;
    ptr->Flush();
}

// Back buffer

bool GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(!ptr->InSubFrame());
    CIGrIdObject *texturePtr = LookupTexture(texture);
    Queue<DdiCmdTexture>(ptr, GR_QUEUE_FRAME, DDI_CMD_COPY_BACK_BUFFER)->textureId =
        g_grTextureSeam.Get()->getId(texturePtr);
    return ptr->Flush();
}

void GrDeviceCaptureBackBuffer(HGrDevice device, u32 format, const ImgDims &dims, void *bits) {
    CIGrDevice *ptr = Lookup(device);
    ASSERT(bits);
    u32 flags = ImgFmtClassify(format);
    ASSERT(!(flags & IMG_FMT_COMPRESSED));
    // Closing the sub-frame with a flush makes sure that drawing still in the queues is part of
    // the captured image.
    if (ptr->InSubFrame()) ptr->EndSubFrame(true);
    auto *cmd = Queue<DdiCmdCaptureBackBuffer>(ptr, GR_QUEUE_FRAME, DDI_CMD_CAPTURE_BACK_BUFFER);
    cmd->pixelProc = CapturePixels;
    cmd->destFormat = format;
    cmd->destCx = dims.cx;
    cmd->destCy = dims.cy;
    cmd->destBits = bits;
    // The record points into the caller's buffer, so it must be carried out before control
    // returns.
    ptr->Flush();
}

void GrDevicePreloadTextures(HGrDevice device, u32 count, const HGrTexture *textures) {
    CIGrDevice *ptr = Lookup(device);
    TArray<u32> ids;
    for (u32 i = 0; i < count; ++i) ids.Add(g_grTextureSeam.Get()->getId(LookupTexture(textures[i])));
    // The ids enter the device's touch set, from which Flush builds its touch command; the flush
    // also clears the set afterwards.
    GrIdTouch(ptr->m_id, count, ids.Ptr(), 0xFFFFFFFF, 0);
    ptr->Flush();
}

// Materials and reset

u32 GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material) {
    CIGrDevice *devicePtr =
        device ? (CIGrDevice *)HandleGetObject(device, GR_DEVICE_ACCESS_KEY) : s_defaultDevice;
    ASSERT(devicePtr);
    CRefObject *materialPtr = HandleGetObject(material, GR_MATERIAL_ACCESS_KEY);
    ASSERT(materialPtr);
    ASSERT(!devicePtr->InSubFrame());
    u32 shaderId = DDI_INVALID_ID;
    // A shader that isn't ready gives 0 and nothing is queued, so the caller can try again later.
    if (!g_grMaterialSeam.Get()->shaderReady(materialPtr, &shaderId)) return 0;
    Queue<DdiCmdPrepareMaterial>(devicePtr, GR_QUEUE_FRAME, DDI_CMD_PREPARE_MATERIAL)->shaderId = shaderId;
    return devicePtr->Flush();
}

u32 GrDeviceReset(HGrDevice device) {
    CIGrDevice *ptr = Lookup(device);
    // Queued commands are sent before the reset, which bypasses the queues. The count goes up
    // whatever the back end answers, so a changed count means a reset was attempted, not that it
    // succeeded.
    ptr->Flush();
    DdiCommand cmd = {sizeof(DdiCommand), DDI_CMD_RESET_DEVICE};
    u32 result = ptr->Direct(&cmd);
    ++ptr->m_resetCount;
    return result;
}

u32 GrDeviceGetResetCount(HGrDevice device) {
    CIGrDevice *ptr = device ? Lookup(device) : s_defaultDevice;
    return ptr ? ptr->m_resetCount : 0;
}

u32 GrDeviceGetPendingMask(HGrDevice device) {
    return Lookup(device)->m_pendingMask;
}

bool GrDeviceInFrame(HGrDevice device) {
    return Lookup(device)->InFrame();
}

bool GrDeviceInSubFrame(HGrDevice device) {
    return Lookup(device)->InSubFrame();
}

u32 IGrDeviceBeginDraw(HGrDevice device, bool *debugRenderer) {
    CIGrDevice *ptr = Lookup(device);
    // Opens the frame and sub-frame if needed, so anything recorded with the returned id follows
    // the pending changes.
    ptr->BeginFrame();
    *debugRenderer = ptr->m_debugRenderer != nullptr;
    return ptr->GetId();
}

CRefObject *IGrDeviceGetDebugRenderer(u32 deviceId) {
    // No reference is added for the caller, and GrDeviceSetDebugMode releases the renderer, so
    // don't keep this pointer across a mode change.
    return ServiceDevice(deviceId)->m_debugRenderer;
}

f32 *GrDeviceGetLayerTriangles(u32 deviceId) {
    return ServiceDevice(deviceId)->m_layerTriangles;
}

// Command stream

void *GrDdiCommandAlloc(u32 deviceId, u32 queue, u32 bytes) {
    auto *ptr = (CIGrDevice *)GrIdLookup(DDI_ID_DEVICE, deviceId);
    ASSERT(ptr);
    // The returned record follows the rules of CIGrDevice::Alloc: zeroed, with its size set, and
    // usable only until the next allocation in that queue.
    return ptr->Alloc(queue, bytes);
}

bool GrDeviceFlushQueues(u32 deviceId) {
    return ServiceDevice(deviceId)->Flush();
}

u32 GrDeviceGetQueueBytes(u32 deviceId, u32 queue) {
    ASSERT(queue < GR_QUEUES);
    return ServiceDevice(deviceId)->m_queues[queue].m_bytes.Count();
}

// Services

void IGrDeviceGetConstants(u32 deviceId, u32 *count, const GrVec4 **constants) {
    // The pointer leads into the device's own array, which GrDeviceSetMaterialConstant may move
    // when it grows.
    CIGrDevice *ptr = ServiceDevice(deviceId);
    *count = ptr->m_constants.Count();
    *constants = ptr->m_constants.Ptr();
}

bool IGrDeviceGetMetric(u32 deviceId, u32 metric, u32 *value) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    u32 mode = ptr->m_mode;
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    // On false the output is left untouched, so callers need their own default. Unlike
    // GrDeviceGetMetric, this asserts that a mode has been chosen and applies no pending changes.
    if (!(ptr->m_metricSet[mode] & (1u << metric))) return false;
    *value = ptr->m_metrics[mode][metric];
    return true;
}

bool IGrDeviceGetMode(u32 deviceId, u32 *mode) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    if (ptr->m_mode >= GR_MODES) return false;
    *mode = ptr->m_mode;
    return true;
}

void *IGrDeviceGetOwnerWindow(u32 deviceId) {
    return ServiceDevice(deviceId)->m_ownerWindow;
}

const char *IGrDeviceGetTitle(u32 deviceId) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    // The text belongs to the device and GrDeviceSetTitle frees it, so copy it if it has to
    // outlive a title change.
    return ptr->m_title ? ptr->m_title : "Untitled";
}

void IGrDeviceSetModeMetric(u32 deviceId, u32 mode, u32 metric, u32 value, bool markPending) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    ASSERT(mode < GR_MODES);
    ASSERT(metric < GR_METRICS);
    SetModeMetric(ptr, mode, metric, value, markPending);
}

void IGrDeviceSetMode(u32 deviceId, u32 mode, bool markAll) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    ASSERT(mode < GR_MODES);
    if (mode == ptr->m_mode) return;
    ptr->m_mode = mode;
    // Without markAll the mode changes quietly and the mask keeps the bits it had.
    if (markAll) ptr->m_pendingMask = GR_PENDING_ALL;
}

void IGrDeviceNotifyReset(u32 deviceId) {
    CIGrDevice *ptr = ServiceDevice(deviceId);
    // The count lets callers notice the reset by comparing values, while the flag makes the next
    // end of frame skip its present.
    ++ptr->m_resetCount;
    ptr->m_resetFlag = 1;
}

u32 IGrDeviceGetShaderQuality(u32 deviceId) {
    u32 value;
    // The default of 3 equals what GrDeviceCreate stores for each mode; value is read only when
    // the call has filled it.
    return IGrDeviceGetMetric(deviceId, GR_METRIC_SHADER_QUALITY, &value) ? value : 3;
}
