/*
 * Keeps the alternative-material mode as 0 or 1 and applies it when a plain layer material is
 * created, working on a copy of the arguments so that the caller's array stays untouched.
 */
#include "engine/model/mdlmtl.h"

#include "engine/gr/grmaterial.h"

#include <cstring>

namespace {

u32 s_materialMode;

} // namespace

void ModelMaterialModeSet(u32 on) {
    s_materialMode = on != 0;
}

u32 ModelMaterialModeGet() {
    return s_materialMode;
}

HGrMaterial ModelMaterialCreateLayers(u32 layerCount, const HGrTexture *textures, const u32 *ops,
                                      const u32 *arguments, const i32 *coordSources, const i32 *transforms,
                                      u32 flags, u32 sortOrder) {
    u32 changed[MDLEXP_MAX_MTL_SHADERS];
    if (s_materialMode && arguments && layerCount <= MDLEXP_MAX_MTL_SHADERS) {
        bool any = false;
        for (u32 i = 0; i < layerCount; ++i) {
            changed[i] = arguments[i];
            // Both bits must be set: 0x32 becomes 0x34, while 0x02 or 0x20 alone passes unchanged.
            // One changed layer is enough for the flag.
            if ((changed[i] & 0x22) == 0x22) {
                changed[i] = (changed[i] & ~0x2u) | 0x4;
                any = true;
            }
        }
        if (any) {
            arguments = changed;
            flags |= 0x2000;
        }
    }
    return GrMaterialCreate(layerCount, textures, ops, arguments, coordSources, transforms, flags, sortOrder);
}
