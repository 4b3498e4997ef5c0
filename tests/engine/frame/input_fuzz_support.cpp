// What the input fuzzer needs of the rest of the program besides the frame system: the event system's
// handler registration (kept in a table the fuzz entry dispatches from) and input state, and inert
// graphics calls (no device: a texture handle that stands for nothing, materials made of it).
#include "base/rtl/handle.h"
#include "engine/event/event.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

EventHandlerFn g_fuzzHandlers[EVENTS];

void EventRegisterHandler(u32 id, EventHandlerFn handler, i32) {
    if (id < EVENTS) g_fuzzHandlers[id] = handler;
}
void EventUnregisterHandler(u32 id, EventHandlerFn handler) {
    if (id < EVENTS && g_fuzzHandlers[id] == handler) g_fuzzHandlers[id] = nullptr;
}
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
HGrMaterial GrMaterialCreate(u32, const HGrTexture *, const u32 *, const u32 *, const i32 *, const i32 *, u32, u32) {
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
