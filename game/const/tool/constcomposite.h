// The texture blits of the character composite, by profession, sex and blit texture.
#pragma once

#include "base/core/types.h"

// Blit textures of a model (the model system names the same count MODEL_NUM_TEX_BLITIDS).
constexpr u32 CONST_COMPOSITE_BLITS = 6;
constexpr u32 COMPOSITE_COMPONENTS = 8;
constexpr u32 COMPOSITE_COMPONENT_TYPES = 20;

// A rectangle of a blit texture, in pixels.
struct ConstCompositeBlit {
    u32 x;
    u32 y;
    u32 width;
    u32 height;
};

struct ConstCompositeBlitSet {
    const ConstCompositeBlit *blits;
    u32 offsets[COMPOSITE_COMPONENTS + 1]; // component c owns blits offsets[c] .. offsets[c + 1]
};

const ConstCompositeBlit *ConstCompositeGetBlits(u32 profession, u32 sex, u32 blit, u32 component,
                                                 u32 *count);
// The component of a component type (< COMPOSITE_COMPONENT_TYPES).
u32 ConstCompositeGetComponent(u32 type);
void ConstCompositeGetDims(u32 blit, u32 *width, u32 *height);
u32 ConstCompositeGetFormat(u32 blit);
