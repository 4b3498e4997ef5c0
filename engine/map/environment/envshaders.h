// The environment's shader materials (AMAT data built into the program): the sky domes, the cloud layers, the
// shore strips and the water's shader forms.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmaterial.h"

enum EnvShaderMaterial : u32 {
    ENV_SHADER_SKY_DOME_ONE,  // ramp, cloud layer
    ENV_SHADER_SKY_DOME_TWO,  // ramp, cloud layer of two records
    ENV_SHADER_SKY_THIRD_ONE, // third texture
    ENV_SHADER_SKY_THIRD_TWO, // third textures of two records
    ENV_SHADER_CLOUD_FADED,   // terrain alpha, cloud
    ENV_SHADER_CLOUD_PLAIN,   // cloud
    ENV_SHADER_SHORE_STRIP,   // shore strip
    ENV_SHADER_WATER_FRESNEL, // perturbation, reflection, fresnel, pattern
    ENV_SHADER_WATER_GLINT,   // as the fresnel form, then perturbation, specular
    ENV_SHADER_MATERIALS,
};

// The material's bytes and their count.
const u8 *EnvShaderMaterialData(EnvShaderMaterial which, u32 *size);
// A material of the data over count textures, validated on the current device; null when the device
// refuses it. A pass's transform k is the model's texture transform k, for the first transformCount.
HGrMaterial EnvShaderMaterialCreate(EnvShaderMaterial which, u32 count, const HGrTexture *textures,
                                    u32 transformCount = 2);
