// The terrain's stored materials for shader devices (AMAT data built into the program from trnshaders.txt):
// the ground of a standard chunk or the three atlas layers of a high-detail one, shaded by the light map and
// the frame's light constants.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmaterial.h"

enum TrnShaderMaterial : u32 {
    TRN_SHADER_STANDARD,    // ground, light map
    TRN_SHADER_HIGH_DETAIL, // atlas layer 0, 1, 2, light map
    TRN_SHADER_SHINE,       // ground, light map, shine texture, cube map
    TRN_SHADER_SHINE_CUBE,  // ground, light map, cube map
    TRN_SHADER_SHINE_HIGH,  // atlas layer 0, 1, 2, light map, cube map, shine texture
    TRN_SHADER_SHINE_HIGH_CUBE, // atlas layer 0, 1, 2, light map, cube map
    TRN_SHADER_MATERIALS,
};

// The material's bytes and their count.
const u8 *TrnShaderMaterialData(TrnShaderMaterial which, u32 *size);
// The number of textures the material takes.
u32 TrnShaderMaterialTextureCount(TrnShaderMaterial which);
// A material of the data over its textures, validated on the current device; null when the device refuses
// it.
HGrMaterial TrnShaderMaterialCreate(TrnShaderMaterial which, const HGrTexture *textures);
