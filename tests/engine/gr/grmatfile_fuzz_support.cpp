// What the material-data fuzzer needs beyond the material and shader modules: no file is ever opened (the
// fuzzer makes materials from memory only), no device records an id, the calling thread renders.
#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev.h"

void *GrDdiCommandAlloc(u32, u32, u32) {
    FATAL("no device in the material-data fuzzer");
}

bool PropIsInteractive() {
    return true;
}

u32 ExtractArchiveFileId(const wchar *, u8 *) {
    return 0;
}
HFile FileOpen(const wchar *, u32, u32 *) {
    return nullptr;
}
bool FileIsReady(HFile) {
    return false;
}
const void *FileLockData(HFile, u32 *bytes) {
    *bytes = 0;
    return nullptr;
}
void FileUnlockData(HFile, const void *) {}

// The back end's entry, adapters and device services the shader modules reach.
#include "engine/gr/dx9/dxadapter.h"
#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/dx9/dxdevice.h"

DxDdiHandler DxDdiSetHandler(u32, DxDdiHandler) {
    return nullptr;
}
DxDdiReleaseHandler DxDdiSetReleaseHandler(u32, DxDdiReleaseHandler) {
    return nullptr;
}
void DxAdapterEnumerate(IDirect3D9 *) {}
void DxAdapterFree() {}
bool DxAdapterGetRecord(u32, DxAdapter *) {
    return false;
}
bool DxSvcGetMetric(const DxDeviceContext *context, u32 metric, u32 *value) {
    return GrDdiService<GrDdiSvcDeviceGetMetric>(context->services, GR_DDI_SVC_DEVICE_GET_METRIC)(
        context->deviceId, metric, value);
}
u32 DxSvcMetric(const DxDeviceContext *context, u32 metric) {
    u32 value;
    return DxSvcGetMetric(context, metric, &value) ? value : 0;
}
