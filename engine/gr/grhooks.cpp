/*
 * Fills every entry of the graphics core's seam tables with a working default, so a call through a
 * seam reaches a function even when no module has registered. The defaults fall into three kinds:
 * empty functions for work that can be left out, neutral answers such as zero counts or null, and
 * id lookups that go through DerefMissing. The image conversion is the exception, as it does real
 * work for simple formats. The functions keep no state of their own; the tables at the end tie
 * them to the seams by position.
 */
#include "engine/gr/grhooks.h"

#include "base/os/exe/errdump/ederror.h"
#include "engine/gr/grid.h"
#include "engine/gr/img/imgfmt.h"

#include <cstring>

namespace {

void Nothing() {}
void NothingForDevice(u32) {}

// Answers of services for ids nobody handed out: the id is looked up as every service does, which reports
// and asserts the missing object.
void DerefMissing(u32 type, u32 id) {
    GrIdDeref(type, id);
}

void FntCacheTrimNothing(bool) {}

CRefObject *PerfGraphCreateNone(const wchar *, u32, const wchar *const *, const u32 *, const u32[2], u32,
                                const wchar *const *) {
    return nullptr;
}
void PerfGraphSetDataNothing(CRefObject *, const f32 *) {}
void PerfAddCounterNothing(u32, u32) {}
// Writes only the two counts. The other outputs keep whatever the caller had in them, so a caller
// must go by the counts before it reads any of the arrays.
void PerfGraphGetInfoGone(u32, const wchar **, u32 *seriesCount, const wchar *const **, const u32 **,
                          const u32 **, u32 *toggleCount, const wchar *const **, u32 *) {
    *seriesCount = 0;
    *toggleCount = 0;
}
void PerfGraphSetTogglesNothing(u32, u32) {}

void TextureApplyPendingNothing(CIGrIdObject *) {}
u32 TextureOwnId(CIGrIdObject *texture) {
    return texture->GetId();
}
void TextureReleaseBitsMissing(u32 id) {
    DerefMissing(DDI_ID_TEXTURE, id);
}
void TextureBltMissing(u32 id, void *, u32, u32, u32) {
    DerefMissing(DDI_ID_TEXTURE, id);
}
// Unlike its neighbours it doesn't look the id up, so a call with an unknown id passes silently.
void TextureBltRectIgnored(u32, void *const *, u32, u32, u32, u32, u32, const u32 *, const GrIdRect &, u32) {}
void TextureCubeBltMissing(u32 id, u32, void *, u32, u32, u32) {
    DerefMissing(DDI_ID_TEXTURE, id);
}
void TextureGetDescMissing(u32 id, u32 *, u32 *, u32 *, u32 *) {
    DerefMissing(DDI_ID_TEXTURE, id);
}
bool TextureGetFormatOptionMissing(u32 id, u32, u32 *, u32 *) {
    DerefMissing(DDI_ID_TEXTURE, id);
    return false;
}
u32 TextureGetTypeMissing(u32 id) {
    DerefMissing(DDI_ID_TEXTURE, id);
    return DDI_TEXTURE_2D;
}
bool TextureIdIsValid(u32 id) {
    // Uses GrIdLookup, not GrIdDeref: here a missing object is an ordinary answer and must not be
    // reported.
    return GrIdLookup(DDI_ID_TEXTURE, id) != nullptr;
}

u32 TextureGenerationNone() {
    return 0;
}
u32 TextureObjectType2d(CIGrIdObject *) {
    return DDI_TEXTURE_2D;
}
bool TextureObjectReady(CIGrIdObject *) {
    return true;
}

// The shader id is left unwritten, so it may be read only after a true result.
bool MaterialShaderNotReady(CRefObject *, u32 *) {
    return false;
}
void TextureSetGetIdsMissing(u32 id, u32 *, const u32 **) {
    DerefMissing(DDI_ID_TEXTURE_SET, id);
}
u32 ShaderGetPassStagesMissing(u32 id, u32, u32 *, u32 *, u32 *, u32 *) {
    DerefMissing(DDI_ID_SHADER, id);
    return 0;
}
u32 MaterialConstantRegisterRefused(const char *, u32) {
    // No value is returned after this line, so the function relies on FATAL not coming back.
    FATAL("GrMaterialConstantRegister without materials");
}
const char *MaterialConstantNameNone(u32) {
    return "";
}
const void *ShaderGetBinaryMissing(u32 id, u32, u32 *, u32 *, const u32 **) {
    DerefMissing(DDI_ID_SHADER, id);
    return nullptr;
}
void PixelProgramGetInfoMissing(u32 id, u32 *, const void **, u32 *, const char *const **) {
    DerefMissing(DDI_ID_PIXEL_PROGRAM, id);
}
void VertexProgramGetInfoMissing(u32 id, u32 *, const void **, u32 *, const char *const **) {
    DerefMissing(DDI_ID_VERTEX_PROGRAM, id);
}
u32 ShaderIsBinaryMissing(u32 id) {
    DerefMissing(DDI_ID_SHADER, id);
    return 0;
}

void ModelTransformsNone(CIGrIdObject *, u32, u32 *count, const GrMatrix **transforms) {
    *count = 0;
    *transforms = nullptr;
}
void ModelTextureTransformsNone(CIGrIdObject *, bool, u32 *count, const GrMatrix **transforms) {
    *count = 0;
    *transforms = nullptr;
}
u32 ModelGetDebugTagMissing(u32 id) {
    DerefMissing(DDI_ID_MODEL, id);
    return 0;
}
void ModelSpheresNone(CIGrIdObject *, u32 *count, const GrVec4 **spheres) {
    *count = 0;
    *spheres = nullptr;
}

CRefObject *DebugRendererNone(u32) {
    return nullptr;
}
void DebugAdjustClearNothing(CRefObject *, u32 *, u32 *) {}
void DebugSelectNothing(CRefObject *, u32 *, u32 *, u32 *, u32 *) {}

bool BltPackedOrEqual(void *dest, u32 destFormat, u32 destPitch, const void *source, u32 sourceFormat,
                      u32 sourcePitch, u32 cx, u32 cy) {
    const u32 packed = IMG_FMT_PACKED_COLOR | IMG_FMT_PACKED_LUMINANCE;
    // Equal compressed formats don't count as the same, since their data is stored in blocks and
    // can't be copied as rows of single pixels.
    bool same = destFormat == sourceFormat && !(ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED);
    // Runs before the first write, which is what keeps the destination untouched on failure.
    if (!same && (!(ImgFmtClassify(destFormat) & packed) || !(ImgFmtClassify(sourceFormat) & packed)))
        return false;
    u32 destBytes = ImgFmtGetBitCount(destFormat) / 8, sourceBytes = ImgFmtGetBitCount(sourceFormat) / 8;
    for (u32 y = 0; y < cy; ++y) {
        // Rows are found by pitch, so padding after the last pixel of a row is neither read nor
        // written. The size_t cast keeps large offsets from wrapping at 32 bits where size_t is
        // wider.
        u8 *d = (u8 *)dest + (size_t)y * destPitch;
        const u8 *s = (const u8 *)source + (size_t)y * sourcePitch;
        if (same) {
            memcpy(d, s, (size_t)cx * destBytes);
            continue;
        }
        for (u32 x = 0; x < cx; ++x) {
            // Cleared for each pixel because a format under four bytes fills only part of it: a
            // 16-bit source copies 2 bytes and the rest must be zero. A packed pixel must fit in
            // these four bytes.
            u32 value = 0;
            memcpy(&value, s + x * sourceBytes, sourceBytes);
            value = ImgFmtConvertPixel(destFormat, sourceFormat, value);
            memcpy(d + x * destBytes, &value, destBytes);
        }
    }
    return true;
}

} // namespace

// constinit sets the defaults at compile time, so no start-up initialiser can run before them or
// have its registration overwritten by them.
constinit TSeam<GrFontProcs> g_grFontSeam{{Nothing}};
constinit TSeam<FntPageProcs> g_fntPageSeam{{FntCacheTrimNothing}};
constinit TSeam<GrLightProcs> g_grLightSeam{{Nothing, Nothing}};
constinit TSeam<GrPerfProcs> g_grPerfSeam{{Nothing, PerfGraphCreateNone, PerfGraphSetDataNothing,
                                           PerfAddCounterNothing, PerfGraphGetInfoGone,
                                           PerfGraphSetTogglesNothing}};
// The order must match GrTextureProcs. The first four entries share one signature, so the compiler
// wouldn't notice a swap once they differ, and a member added at the end without a default here
// would be null.
constinit TSeam<GrTextureProcs> g_grTextureSeam{
    {Nothing, Nothing, Nothing, Nothing, TextureApplyPendingNothing, TextureOwnId, TextureReleaseBitsMissing,
     TextureBltMissing, TextureBltRectIgnored, TextureCubeBltMissing, TextureGetDescMissing,
     TextureGetFormatOptionMissing, TextureGetTypeMissing, TextureIdIsValid, TextureGenerationNone,
     TextureObjectType2d, TextureObjectReady}};
// The pixel and vertex program entries have the same type, so only their position tells them
// apart.
constinit TSeam<GrMaterialProcs> g_grMaterialSeam{
    {Nothing, MaterialShaderNotReady, TextureSetGetIdsMissing, ShaderGetPassStagesMissing,
     MaterialConstantRegisterRefused, MaterialConstantNameNone, ShaderGetBinaryMissing,
     PixelProgramGetInfoMissing, VertexProgramGetInfoMissing, ShaderIsBinaryMissing}};
constinit TSeam<GrModelProcs> g_grModelSeam{{NothingForDevice, ModelTransformsNone,
                                             ModelTextureTransformsNone, ModelGetDebugTagMissing,
                                             ModelSpheresNone}};
constinit TSeam<GrDebugProcs> g_grDebugSeam{{DebugRendererNone, DebugAdjustClearNothing, DebugSelectNothing}};
constinit TSeam<ImgBltProcs> g_imgBltSeam{{BltPackedOrEqual}};
