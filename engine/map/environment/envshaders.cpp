#include "engine/map/environment/envshaders.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"

namespace {

// ppgen::skyDomeOne ... ppgen::shoreStrip, made at build time from envshaders.txt.
#include "engine/map/environment/envshaders.inc"

struct Data {
    const u8 *bytes;
    u32 size;
};
const Data s_data[ENV_SHADER_MATERIALS] = {
    {ppgen::skyDomeOne, sizeof(ppgen::skyDomeOne)},   {ppgen::skyDomeTwo, sizeof(ppgen::skyDomeTwo)},
    {ppgen::skyThirdOne, sizeof(ppgen::skyThirdOne)}, {ppgen::skyThirdTwo, sizeof(ppgen::skyThirdTwo)},
    {ppgen::cloudFaded, sizeof(ppgen::cloudFaded)},   {ppgen::cloudPlain, sizeof(ppgen::cloudPlain)},
    {ppgen::shoreStrip, sizeof(ppgen::shoreStrip)},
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
    // A pass's transform k is the model's texture transform k.
    static const u32 s_transforms[2] = {0, 1};
    HGrMaterial material = GrMaterialCreateFromData(size, bytes, count, textures, 2, s_transforms,
                                                        GR_MATERIAL_NO_DEPTH_WRITE);
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}
