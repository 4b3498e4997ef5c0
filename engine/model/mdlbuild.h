// Model material builders: one HGrMaterial for one material of a geometry, for one effect key, one choice
// of the instance's six blit textures and the set's build flags. Layered materials (the first material
// table) are lists of texture layers; binary materials (the second table) are material files with their
// textures and animated constants. The material sets (mdlmtls.h) pick the builder by key. All run on the
// game-logic thread; layer lists live on the stack.
#pragma once

#include "base/core/types.h"
#include "base/rtl/path.h"
#include "engine/gr/grdev.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtl.h"
#include "engine/model/mdlrecord.h"

// The arrays of a layer list, MDLEXP_MAX_MTL_SHADERS entries each.
struct MdlLayerList {
    u32 count;
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS];
    u32 ops[MDLEXP_MAX_MTL_SHADERS];
    u32 arguments[MDLEXP_MAX_MTL_SHADERS];
    i32 coordSources[MDLEXP_MAX_MTL_SHADERS];
    i32 transforms[MDLEXP_MAX_MTL_SHADERS];
};

// The slot of the geometry's per-layer arrays (m_contents.materialLayers) that holds each layered layer's
// texture-transform index (i32, one per layer over all layered materials), filled by the instance build
// when it matches the layers' texture-animation hashes; while it is null every layer takes index 0.
constexpr u32 MDL_MATERIAL_LAYER_TRANSFORM = 3;

// The run of a binary material's texture references and transforms inside the geometry.
struct MdlBinaryRun {
    u32 textureBase, transformBase;
};

// Effect keys with a builder of their own.
constexpr u32 MDL_KEY_FADE = 1;
constexpr u32 MDL_KEY_IMPOSTOR = 2;
constexpr u32 MDL_KEY_WHITE_VIEW = 0xFFFFFFFE;
constexpr u32 MDL_KEY_MIP_VIEW = 0xFFFFFFFF;

// The layers of a layered material (record index `material`, first layer `layerBase`): ops, arguments,
// coordinate sources and transform indices, and the textures as the geometry's base textures and the blit
// textures give them.
void ModelLayersRead(const CModelGeom *geom, u32 material, u32 layerBase, const HGrTexture *blitTexs,
                     MdlLayerList *layers);

HGrMaterial ModelBuildLayeredMaterial(const CModelGeom *geom, u32 material, u32 layerBase, u32 effectKey,
                                      const HGrTexture *blitTexs, i32 transformSlot, u32 buildFlags,
                                      u32 *resultFlags);
HGrMaterial ModelBuildFadeMaterial(const CModelGeom *geom, u32 material, u32 layerBase,
                                   const HGrTexture *blitTexs, i32 transformSlot, u32 buildFlags,
                                   u32 *resultFlags);
HGrMaterial ModelBuildImpostorMaterial(const CModelGeom *geom, u32 material, u32 layerBase,
                                       const HGrTexture *blitTexs, u32 buildFlags);
HGrMaterial ModelBuildMipMaterial(const CModelGeom *geom, u32 material, u32 layerBase);
// effectEntry receives the effect entry the material was built with (null when none).
HGrMaterial ModelBuildBinaryMaterial(const CModelGeom *geom, u32 material, const MdlBinaryRun &run,
                                     const HGrTexture *blitTexs, u32 buildFlags, u32 effectKey,
                                     const u8 **effectEntry);
HGrMaterial ModelBuildMipBinaryMaterial(const CModelGeom *geom, u32 material, const MdlBinaryRun &run);
// GrMaterialLoad of the material file, resolved against the base file's folder when a base is given; flags
// gain GR_MATERIAL_DATA_VS_FLAG while the alternative-material mode is off.
HGrMaterial ModelMaterialLoadFile(const wchar *baseFileName, const wchar *materialFile, u32 textureCount,
                                  const HGrTexture *textures, u32 transformCount, const u32 *transforms,
                                  u32 flags);

// A binary material's fields: its material file name (null when the name index is outside the geometry's
// names), texture reference count and transform count.
const wchar *ModelBinaryMaterialName(const CModelGeom *geom, u32 material);
u32 ModelBinaryMaterialTexCount(const CModelGeom *geom, u32 material);
u32 ModelBinaryMaterialTransformCount(const CModelGeom *geom, u32 material);
