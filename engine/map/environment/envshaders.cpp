/*
 * Turns the material data built into the program into graphics materials, looking the bytes up by
 * enum value and handing out only materials that the current device accepts.
 */
#include "engine/map/environment/envshaders.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"

namespace {

// ppgen::skyDomeOne ... ppgen::waterGlint, made at build time from envshaders.txt.
#include "engine/map/environment/envshaders.inc"

struct Data {
    const u8 *bytes;
    u32 size;
};
// Indexed by EnvShaderMaterial, so the entries must stay in the enum's order; a swapped pair would
// silently build the wrong material.
const Data s_data[ENV_SHADER_MATERIALS] = {
    {ppgen::skyDomeOne, sizeof(ppgen::skyDomeOne)},   {ppgen::skyDomeTwo, sizeof(ppgen::skyDomeTwo)},
    {ppgen::skyThirdOne, sizeof(ppgen::skyThirdOne)}, {ppgen::skyThirdTwo, sizeof(ppgen::skyThirdTwo)},
    {ppgen::cloudFaded, sizeof(ppgen::cloudFaded)},   {ppgen::cloudPlain, sizeof(ppgen::cloudPlain)},
    {ppgen::shoreStrip, sizeof(ppgen::shoreStrip)},   {ppgen::waterFresnel, sizeof(ppgen::waterFresnel)},
    {ppgen::waterGlint, sizeof(ppgen::waterGlint)},
};

} // namespace

const u8 *EnvShaderMaterialData(EnvShaderMaterial which, u32 *size) {
    ASSERT(which < ENV_SHADER_MATERIALS);
    *size = s_data[which].size;
    return s_data[which].bytes;
}

HGrMaterial EnvShaderMaterialCreate(EnvShaderMaterial which, u32 count, const HGrTexture *textures,
                                    u32 transformCount) {
    u32 size;
    const u8 *bytes = EnvShaderMaterialData(which, &size);
    // A pass's transform k is the model's texture transform k.
    static const u32 s_transforms[4] = {0, 1, 2, 3};
    // s_transforms has four entries, and a larger count would read past its end.
    ASSERT(transformCount <= 4);
    HGrMaterial material = GrMaterialCreateFromData(size, bytes, count, textures, transformCount, s_transforms,
                                                        GR_MATERIAL_NO_DEPTH_WRITE);
    // A refused material is closed here, so the caller gets either a usable handle to close or
    // null, which it can take as the cue for a fallback.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}
