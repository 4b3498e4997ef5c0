/*
 * Turns a terrain material number into its built-in bytes, its texture count or a finished
 * graphics material. Both lookups read one table, and creation combines them before asking the
 * device to validate the result.
 */
#include "engine/map/terrain/trnshaders.h"

#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatfile.h"

namespace {

// ppgen::trnStandard ... ppgen::trnShineHighCube, made at build time from trnshaders.txt.
#include "engine/map/terrain/trnshaders.inc"

struct Data {
    const u8 *bytes;
    u32 size;
    u32 textures;
};
// Rows stand in the order of TrnShaderMaterial, whose value is the index. A moved row would pair a
// material with the wrong bytes and texture count.
const Data s_data[TRN_SHADER_MATERIALS] = {
    {ppgen::trnStandard, sizeof(ppgen::trnStandard), 2},
    {ppgen::trnHighDetail, sizeof(ppgen::trnHighDetail), 4},
    {ppgen::trnShine, sizeof(ppgen::trnShine), 4},
    {ppgen::trnShineCube, sizeof(ppgen::trnShineCube), 3},
    {ppgen::trnShineHigh, sizeof(ppgen::trnShineHigh), 6},
    {ppgen::trnShineHighCube, sizeof(ppgen::trnShineHighCube), 5},
};

} // namespace

const u8 *TrnShaderMaterialData(TrnShaderMaterial which, u32 *size) {
    ASSERT(which < TRN_SHADER_MATERIALS);
    *size = s_data[which].size;
    return s_data[which].bytes;
}

u32 TrnShaderMaterialTextureCount(TrnShaderMaterial which) {
    ASSERT(which < TRN_SHADER_MATERIALS);
    return s_data[which].textures;
}

HGrMaterial TrnShaderMaterialCreate(TrnShaderMaterial which, const HGrTexture *textures) {
    u32 size;
    const u8 *bytes = TrnShaderMaterialData(which, &size);
    HGrMaterial material =
        GrMaterialCreateFromData(size, bytes, TrnShaderMaterialTextureCount(which), textures, 0, nullptr, 0);
    // A refused material is closed here, since the caller receives null and could not release it.
    if (material && !GrDeviceValidateMaterial(nullptr, material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}
