// Materials: how a surface is drawn. A material is a texture set (the ordered textures, DDI id type 0), a
// material shader (how they combine, grshader.h), material flags and a sort order. All three are interned,
// so equal materials share their ids and the back end prepares each distinct shader once.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatdef.h"
#include "engine/gr/grmatprog.h"

class CIGrMaterialShader;

// The ordered textures of a material, each held with a reference, with their DDI texture ids as of the
// texture-id generation in m_stamp.
class CIGrTextureSet : public CIGrIdObject {
public:
    CIGrTextureSet() : CIGrIdObject(DDI_IDS) {}
    ~CIGrTextureSet() override;
    // Re-reads the ids when the texture-id generation moved on.
    void RefreshIds();

    TArray<CIGrIdObject *> m_texture;
    TArray<u32> m_textureId;
    u32 m_stamp = 0;
    u32 m_cubeMask = 0;   // bit i: texture i is a cube texture
    bool m_ready = false; // once set, stays set
    THashLink m_link;
};

class CIGrMaterial : public CRefObject {
public:
    ~CIGrMaterial() override;

    CIGrTextureSet *m_textureSet = nullptr; // with a reference
    u32 m_materialFlags = 0;
    bool m_resolved = true;                 // false while a binary material's data has not been applied
    CIGrMaterialShader *m_shader = nullptr; // with a reference
    u32 m_sortOrder = GR_SORT_DEFAULT;
    bool m_valid = true;
    THashLink m_link;
};

struct GrMaterialDrawInfo {
    u32 shaderId;
    u32 shaderFlags;
    u32 textureSetId;
    u32 materialFlags;
    u32 sortOrder;
};

// Creation; each returns a new handle holding one reference, or null when a required argument is missing.
HGrMaterial GrMaterialCreate(u32 layerCount, const HGrTexture *texture, const u32 *texOp, const u32 *texFlags,
                             const i32 *texArray, const i32 *texTransform, u32 materialFlags, u32 sortOrder);
HGrMaterial GrMaterialCreateFromPasses(u32 passCount, const u32 *bufferOp, const u32 *stageCount,
                                       u32 stageTotalCount, const u32 *argFlags, const HGrTexture *texture,
                                       const u32 *texColorOp, const u32 *texAlphaOp, const u32 *texFlags,
                                       const i32 *texArray, const i32 *texTransform, u32 materialFlags,
                                       u32 sortOrder);
HGrMaterial GrMaterialCreateFromPrograms(u32 passCount, const HGrMaterialProgram *pixelProgram,
                                         const HGrMaterialProgram *vertexProgram, const u32 *textureCount,
                                         const HGrTexture *texture, const u32 *texFlags, const i32 *texArray,
                                         const i32 *texTransform, const u32 *frameBlend, u32 materialFlags,
                                         u32 sortOrder);
// A material object with one reference and no handle, from texture objects, without layer trimming.
CIGrMaterial *IGrMaterialCreate(u32 layerCount, CIGrIdObject *const *texture, const u32 *texOp,
                                const u32 *texFlags, const i32 *texArray, const i32 *texTransform,
                                u32 materialFlags, u32 sortOrder);
CIGrMaterial *GrMaterialGetObject(HGrMaterial material);
// A material of a material-data object (grmatfile.h) with a binary shader of the data's flags; not resolved.
HGrMaterial IGrMaterialCreateFromDataObject(CRefObject *data, u32 textureCount, const HGrTexture *texture,
                                            u32 texTransformCount, const u32 *texTransform,
                                            u32 materialFlags);

bool GrMaterialIsReady(HGrMaterial material);
bool IGrMaterialIsReady(CIGrMaterial *material);
void IGrMaterialGetDrawInfo(CIGrMaterial *material, GrMaterialDrawInfo *info);
u32 IGrMaterialGetTexArrayRange(CIGrMaterial *material);
u32 IGrMaterialGetTexTransformRange(CIGrMaterial *material);
bool IGrMaterialIsValid(CIGrMaterial *material);
void IGrMaterialTouchTextures(CIGrMaterial *material, u32 deviceId, u32 usage, i32 depth);

// The shader flags the material flags and the requested sort order ask for (before the creation mask).
u32 GrMaterialComputeShaderFlags(u32 materialFlags, u32 sortOrder);
// The sort order a material of these flags and shader flags gets for a requested order.
u32 GrMaterialResolveSortOrder(u32 materialFlags, u32 shaderFlags, u32 sortOrder);

// Service 0: the DDI texture ids of a texture set, refreshed when the texture-id generation moved on.
void IGrTextureSetGetIds(u32 textureSetId, u32 *count, const u32 **textureIds);

// Whether a material's shader can be prepared on a device (GrDeviceValidateMaterial), and its id.
bool GrDeviceHookMaterialShaderReady(CRefObject *material, u32 *shaderId);

// Registers materials, programs, constants and material shaders with the device's services (slots 0 and
// 23-29) and readiness hook; run once at start-up.
void GrMaterialRegister();
