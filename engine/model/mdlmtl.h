// Model material creation: a list of texture layers into one material of the graphics core, and the
// alternative-material mode that changes how materials are made.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grdev.h"

// Layers of one model material.
constexpr u32 MDLEXP_MAX_MTL_SHADERS = 16;

// The alternative-material mode (off at start), `s_materialMode`; the material sets switch it.
void ModelMaterialModeSet(u32 on);
u32 ModelMaterialModeGet();

// The plain layer material. While the mode is on, an argument with both 0x20 and 0x02 trades 0x02 for
// 0x04, and the material then gains flag 0x2000.
HGrMaterial ModelMaterialCreateLayers(u32 layerCount, const HGrTexture *textures, const u32 *ops,
                                      const u32 *arguments, const i32 *coordSources, const i32 *transforms,
                                      u32 flags, u32 sortOrder);
