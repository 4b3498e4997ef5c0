#include "engine/map/environment/envshaders.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"

namespace {

// ppgen::skyDomeOne ... ppgen::cloudPlain, made at build time from envshaders.txt.
#include "engine/map/environment/envshaders.inc"

struct Data {
    const u8 *bytes;
    u32 size;
};
const Data s_data[ENV_SHADER_MATERIALS] = {
    {ppgen::skyDomeOne, sizeof(ppgen::skyDomeOne)},   {ppgen::skyDomeTwo, sizeof(ppgen::skyDomeTwo)},
    {ppgen::skyThirdOne, sizeof(ppgen::skyThirdOne)}, {ppgen::skyThirdTwo, sizeof(ppgen::skyThirdTwo)},
    {ppgen::cloudFaded, sizeof(ppgen::cloudFaded)},   {ppgen::cloudPlain, sizeof(ppgen::cloudPlain)},
};

} // namespace

const u8 *EnvShaderMaterialData(EnvShaderMaterial which, u32 *size) {
    ASSERT(which < ENV_SHADER_MATERIALS);
    *size = s_data[which].size;
    return s_data[which].bytes;
}

HGrMaterial EnvShaderMaterialCreate(EnvShaderMaterial which, u32 count, const HGrTexture *textures) {
    u32 size;
    const u8 *bytes = EnvShaderMaterialData(which, &size);
    HGrMaterial material = GrMaterialCreateFromData(size, bytes, count, textures, 0, nullptr, 0);
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}
