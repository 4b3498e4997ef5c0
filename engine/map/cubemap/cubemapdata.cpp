// The CubeMap chunk's reader and the record's lifetime.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/cubemap/cubemapapi.h"
#include "engine/map/mapdef.h"
#include "engine/map/services/msbytes.h"
#include "engine/map/services/mschunk.h"

#include <cmath>

namespace {

// A cube texture of the decoded image, or null when the image is no complete cube map the graphics core
// takes (square power-of-two faces of at least 4, not paletted).
HGrTextureCube DecodeCube(u32 bytes, const u8 *data) {
    void ***faces = nullptr;
    u32 format = 0, levels = 0;
    ImgDims dims{0, 0};
    if (!GrImageDecodeCube(bytes, data, &faces, &format, &dims, &levels)) return nullptr;
    // A power of two shares no bit with the number below it: 64 & 63 is 0 and passes, 48 & 47 is
    // 32 and fails.
    const bool square = dims.cx == dims.cy && dims.cx >= 4 && !(dims.cx & (dims.cx - 1));
    if (!square || !levels || (ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        // Until a texture takes the decoded block it belongs to this function, so a refused image
        // frees it here.
        MemFree(faces);
        return nullptr;
    }
    // The decoded block is handed over to the texture.
    return GrTextureCubeCreate((const void *const *const *)faces, format, dims, levels,
                               GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// Fills the record from magic, version, an opening tag, a 16-bit count, the samples and a closing
// tag. On false the record keeps the samples read so far, and CubeMapLoad destroys them with it.
bool ReadSamples(CubeMapData *cubeMap, const u8 *at, const u8 *end) {
    if (end - at < 8 || MsReadU32(at) != CUBEMAP_MAGIC || MsReadU32(at + 4) != CUBEMAP_VERSION) return false;
    at += 8;
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &at, end, 0, nullptr) || end - at < 2) return false;
    const u32 count = MsReadU16(at);
    at += 2;
    cubeMap->samples.Reserve(count);
    for (u32 i = 0; i < count; ++i) {
        if (end - at < (ptrdiff_t)CUBEMAP_SAMPLE_HEADER_BYTES) return false;
        // The sample header is 20 bytes: image size, three position floats and flags, with the
        // image straight after it.
        const u32 size = MsReadU32(at);
        CubeMapSample sample{
            {MsReadF32(at + 4), MsReadF32(at + 8), MsReadF32(at + 12)}, nullptr, MsReadU32(at + 16)};
        at += CUBEMAP_SAMPLE_HEADER_BYTES;
        // The sample goes in with a null texture before its image is checked. The texture is
        // stored later through the index, because the local sample is only the source of the
        // array's entry.
        const u32 index = cubeMap->samples.Add(sample);
        if ((u64)(end - at) < size) return false;
        HGrTextureCube texture = DecodeCube(size, at);
        if (!texture) {
            LogPrintfA(2, "Failed to load cubeMap sample cube texture data.");
            texture = GrTextureCubeCreateSolidColor(CUBEMAP_BAD_IMAGE_COLOR, 0);
        }
        cubeMap->samples[index].texture = texture;
        // Steps by the stated size whether or not the image decoded, so one bad image does not
        // lose the samples after it.
        at += size;
    }
    return MsChunkReadTag(MAP_STAGE_STRIP, &at, end, MS_CHUNK_TAG_END, nullptr);
}

} // namespace

CubeMapData *CubeMapCreateDefault() {
    return NEW(CubeMapData);
}

CubeMapData *CubeMapLoad(u32 bytes, const void *data, const wchar *) {
    CubeMapData *cubeMap = NEW(CubeMapData);
    const u8 *at = (const u8 *)data;
    if (data && ReadSamples(cubeMap, at, at + bytes)) return cubeMap;
    CubeMapDestroy(cubeMap);
    return nullptr;
}

// Closes the references the record owns: one per sample, and the grey texture if it was made. A
// handle borrowed from CubeMapGetNearest has no reference of its own to outlast this.
void CubeMapDestroy(CubeMapData *cubeMap) {
    if (!cubeMap) return;
    for (u32 i = 0; i < cubeMap->samples.Count(); ++i) HandleCloseSafe(cubeMap->samples[i].texture);
    HandleCloseSafe(cubeMap->defaultTexture);
    delete cubeMap;
}

HGrTextureCube CubeMapGetNearest(CubeMapData *cubeMap, const MathVec3 &position) {
    ASSERTMSG(cubeMap, "cubeMap");
    const CubeMapSample *best = nullptr;
    f32 bestSq = INFINITY;
    for (u32 i = 0; i < cubeMap->samples.Count(); ++i) {
        const CubeMapSample &s = cubeMap->samples[i];
        const f32 dx = s.position.x - position.x, dy = s.position.y - position.y,
                  dz = s.position.z - position.z;
        // Squared distances sort like distances, so no root is needed. The comparison is strict,
        // which keeps the earlier of two equal samples and is false for a distance that is not a
        // number.
        const f32 sq = dx * dx + dy * dy + dz * dz;
        if (sq < bestSq) bestSq = sq, best = &s;
    }
    if (best) return best->texture;
    // Samples only at distances that are not numbers: the first one answers.
    if (cubeMap->samples.Count()) return cubeMap->samples[0].texture;
    if (!cubeMap->defaultTexture)
        cubeMap->defaultTexture = GrTextureCubeCreateSolidColor(CUBEMAP_DEFAULT_COLOR, 0);
    return cubeMap->defaultTexture;
}

HGrTextureCube CubeMapGetByKind(CubeMapData *cubeMap, u32 kind) {
    ASSERTMSG(cubeMap, "cubeMap");
    if (kind != CUBEMAP_KIND_CHARACTER || !cubeMap->samples.Count()) return nullptr;
    const CubeMapSample &first = cubeMap->samples[0];
    if (!(first.flags & CUBEMAP_FLAG_KIND1) || !first.texture) return nullptr;
    // The caller owns this reference and must close it, unlike the borrowed handle of
    // CubeMapGetNearest.
    return (HGrTextureCube)HandleDuplicate(first.texture);
}
