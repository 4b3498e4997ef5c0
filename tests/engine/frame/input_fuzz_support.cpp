// What the input fuzzer needs of the rest of the program besides the frame system: the event system's
// handler registration (kept in a table the fuzz entry dispatches from) and input state, and inert
// graphics calls (no device: a texture handle that stands for nothing, materials made of it).
#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

void EventCaptureMouse(u32) {}
int EventIsButtonDown(u32) {
    return 0;
}
int EventIsKeyDown(u32) {
    return 0;
}
int EventIsKeyToggled(u32) {
    return 0;
}

namespace {
u32 s_modeMetric[3][16];
}
u32 GrDeviceGetModeMetric(HGrDevice, u32 mode, u32 metric) {
    return mode < 3 && metric < 16 ? s_modeMetric[mode][metric] : 0;
}
void GrDeviceSetModeMetric(HGrDevice, u32 mode, u32 metric, u32 value) {
    if (mode < 3 && metric < 16) s_modeMetric[mode][metric] = value;
}

HGrTexture GrTextureLoad(const wchar *, u32) {
    return nullptr; // no marker picture: focus mode works the same without it
}
HGrMaterial GrMaterialCreate(u32, const HGrTexture *, const u32 *, const u32 *, const i32 *, const i32 *, u32,
                             u32) {
    return nullptr;
}
void HandleClose(const void *) {}

void GrTransformIdentity(u32) {}
float GrTransformConvertFov(float fov, float, u32, u32) {
    return fov;
}
void GrTransformPerspective(u32, float, float, float, u32) {}

// The playback source of the record-queue module, which the fuzzer never makes: files never open.
#include "base/os/osstr.h"
#include "base/rtl/file.h"
HFile FileOpen(const wchar *, u32, u32 *) {
    return nullptr;
}
const void *FileLockData(HFile, u32 *bytes) {
    *bytes = 0;
    return nullptr;
}
void FileUnlockData(HFile, const void *) {}
void EventPlaybackSetUnpaced() {}
int EventStreamFeed(EventContext *, const u8 *, u32 *bytes) {
    *bytes = 0;
    return 0;
}
u32 OsStrWideToAnsi(char *dst, const wchar *, u32 dstChars) {
    if (dstChars) dst[0] = 0;
    return 0;
}

// The frame system's pieces outside the input layers and the core. The draw order: the tree, parents
// before children, children by layer, visible frames only (as the render cache walks it, without popups
// and overlays lifted above the rest); tooltips do nothing; the frame system's seams with nothing
// registered but the input layers' own table.
#include "engine/frame/frint.h"

namespace {
TArray<FrameRecord *> s_order;
void Collect(FrameRecord *frame) {
    if (frame->m_state & FRAME_STATE_INVISIBLE_MASK) return;
    s_order.Add(frame);
    TList<FrameRelation> &list = frame->m_relation.m_depthList;
    for (FrameRelation *rel = list.Head(); rel; rel = list.Next(rel)) {
        if (rel->m_frame) Collect(rel->m_frame);
    }
}
void Nothing() {}
u32 ImeStateNone() {
    return 0;
}
void EventNothing(const EventInfo *, const void *) {}
void FrameNothing(FrameRecord *) {}
void NonClientNone(FrameRecord *, u32 *click, u32 *track) {
    *click = *track = 0;
}
void ShowNothing(i32) {}
} // namespace

FrameRecord **FrameCacheGetOrder(u32 *count) {
    s_order.SetCount(0);
    if (FrameRecord *root = FrameGetRoot()) Collect(root);
    *count = s_order.Count();
    return s_order.Ptr();
}
FrameTipPart *FrameTipPartOf(FrameRecord *frame) {
    return &frame->m_tip;
}
void FrameTipActivate(FrameTipPart *) {}

constinit TSeam<FrameInputProcs> g_frameInputSeam{
    {{}, Nothing, ImeStateNone, EventNothing, FrameNothing, Nothing, NonClientNone}};
constinit TSeam<FrameCursorProcs> g_frameCursorSeam{{nullptr, ShowNothing, Nothing, Nothing, Nothing}};

// Cursors and non-client texts: nothing is shown, no title is kept.
void FrameCursorActivate(FrameRecord *) {}
void FrameCursorOnMouseMove(FrameVec2) {}
void FrameCursorSelectSystem(u32) {}
void FrameCursorSetDragFrame(FrameRecord *, FrameVec2) {}
void FrameCursorCloseDragFrame() {}
void FrameNonclientRemoveText(FrameRecord *) {}
