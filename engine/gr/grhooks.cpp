#include "engine/gr/grhooks.h"

#include "engine/gr/img/imgfmt.h"

#include <cstring>

void GrFontFrameUpdate() {}
void GrLightUpdateStats() {}
void GrPerfEndFrame() {}
void GrTexModResetFrameCount() {}
void GrMaterialPollLoads() {}
void GrTextureFrameUpdate() {}
void GrTextureCubeFrameUpdate() {}
void FntPageCacheTrim(bool all) {}

void GrModelRenderQueueRelease(u32 deviceId) {}
void GrLightFreeSlots(u32 deviceId) {}
void GrTextureFlushDirty() {}
void IGrTextureApplyPending(CIGrIdObject *texture) {}

HGrPerfGraph GrDeviceHookFrameTimeGraphCreate() {
    return nullptr;
}
void GrDeviceHookFrameTimeGraphValues(HGrPerfGraph graph, const f32 values[2]) {}
void GrDeviceHookFrameTimeGraphClose(HGrPerfGraph graph) {}

void *GrDeviceHookDebugRendererCreate(u32 debugMode) {
    return nullptr;
}
void GrDeviceHookDebugRendererRelease(void *renderer) {}
void GrDeviceHookDebugRendererAdjustClear(void *renderer, u32 *flags, u32 *color) {}

bool GrDeviceHookMaterialShaderReady(CRefObject *material, u32 *shaderId) {
    return false;
}

bool GrDeviceHookCaptureBlt(void *dest, u32 destFormat, u32 destPitch, const void *source, u32 sourceFormat,
                            u32 sourcePitch, u32 cx, u32 cy) {
    const u32 packed = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;
    bool same = destFormat == sourceFormat && !(ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED);
    if (!same && (!(ImgFmtClassify(destFormat) & packed) || !(ImgFmtClassify(sourceFormat) & packed)))
        return false;
    u32 destBytes = ImgFmtGetBitCount(destFormat) / 8, sourceBytes = ImgFmtGetBitCount(sourceFormat) / 8;
    for (u32 y = 0; y < cy; ++y) {
        u8 *d = (u8 *)dest + (size_t)y * destPitch;
        const u8 *s = (const u8 *)source + (size_t)y * sourcePitch;
        if (same) {
            memcpy(d, s, (size_t)cx * destBytes);
            continue;
        }
        for (u32 x = 0; x < cx; ++x) {
            u32 value = 0;
            memcpy(&value, s + x * sourceBytes, sourceBytes);
            value = ImgFmtConvertPixel(destFormat, sourceFormat, value);
            memcpy(d + x * destBytes, &value, destBytes);
        }
    }
    return true;
}

void GrModelHookGetTransforms(CIGrIdObject *model, u32 submodel, u32 *count, const GrMatrix **transforms) {
    *count = 0;
    *transforms = nullptr;
}

void GrModelHookGetTextureTransforms(CIGrIdObject *model, bool second, u32 *count,
                                     const GrMatrix **transforms) {
    *count = 0;
    *transforms = nullptr;
}
