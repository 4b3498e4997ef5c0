// Models: the unit the rest of the program draws in 3-D. A model is a list of submodels, each one piece of
// geometry (a geoset or a dynaset) with one material, a colour and a visibility flag, plus what the draw
// needs model-wide: the world transforms (kept by the model's transform combiner), texture transforms, a
// render layer, a light zone and the view snapshot it is drawn under. Each frame callers set transforms,
// capture the view and hand models to the render queue, which culls the submodels and sorts them; the
// submodel records themselves are the draw items, so enqueueing copies no geometry.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grcombiner.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatrix.h"

HANDLE_DECLARE(HGrLightZone);

class CIGrDynGeometry;
class CIGrGeoset;
class CIGrMaterial;
class CIGrLightZone;
class CIGrView;

// A material constant's value for one submodel, keyed by the constant index.
struct GrSubmodelParam {
    u32 key;
    f32 value[4];
};

// Model flags of GrModelIntersectRay: translucent submodels are not hit.
constexpr u32 GR_MODEL_INTERSECT_OPAQUE = 0x1;
// Render pass flags of GrDeviceRenderModels and GrModelEnqueue.
constexpr u32 GR_RENDER_KEEP_DEPTHS = 0x1;
constexpr u32 GR_RENDER_SORT_16_PASS = 0x2;

struct GrSubmodel {
    u32 modelId;
    u32 index;
    i32 dynasetId; // -1 for a geoset
    i32 geosetId;  // -1 for a dynaset
    u32 sortOrder;
    f32 sortDepth; // nearest depth of the bound at the last cull; never negative or not a number
    u32 shaderId;
    u32 shaderFlags;
    u32 textureSetId;
    u32 materialFlags;
    i32 viewId; // the view snapshot's id at the last enqueue, -1 before
    u32 color;  // ARGB
    CIGrLightZone *lightZone;
    CIGrLightZone *privateZone;
    GrBound bound;                          // world space, refreshed by the combiner
    u32 lightMask;                          // written by the render queue
    TArray<GrSubmodelParam> parameters{12}; // sorted by key
    CIGrDynGeometry *dynaset;               // with a reference, or null
    CIGrGeoset *geoset;                     // with a reference, or null
    CIGrGeoset *drawGeoset;                 // the same geoset with its own reference, or null
    CIGrMaterial *material;                 // with a reference
    u32 visible;
};

class CIGrModel : public CIGrIdObject {
public:
    CIGrModel() : CIGrIdObject(DDI_ID_MODEL) {}
    ~CIGrModel() override;

    u32 m_cachedCount = 0;
    GrCombiner m_combiner;
    u32 m_debugTag = 0;
    CIGrView *m_frustum = nullptr;           // with a reference
    CIGrLightZone *m_lightZone = nullptr;    // with a reference
    CIGrLightZone *m_privateZone = nullptr;  // with a reference; only clones set it
    u32 m_layer = 0;                         // 0..31; below GR_DEVICE_LAYERS when drawn
    TArray<GrMatrix> m_texture2Transform{4}; // from transform 4
    u32 m_renderRefCount = 0;                // device render lists holding the model
    TArray<GrSubmodel> m_submodel{4};
    TArray<GrMatrix> m_textureTransform{4}; // from transform 3
};

HGrModel GrModelCreate(u32 count, const void *const *geometry, const HGrMaterial *material,
                       const u32 *visible, const u32 *colors);
// Merges geosets of at most one group each into one geoset and one submodel: geoset i placed by the world
// rows x, y, z[i] (four f32 each) and its texture set 0 by the rows u, v[i] (three f32 each). Texture
// coordinate codes: four bits per texture set, 1 fills the set with the placement's (x, y), 2 with (0, 0).
HGrModel GrModelCreateCombined(u32 count, const HGrGeoset *geoset, HGrMaterial material,
                               const f32 (*xWorldTransform)[4], const f32 (*yWorldTransform)[4],
                               const f32 (*zWorldTransform)[4], const f32 (*xTextureTransform)[3],
                               const f32 (*yTextureTransform)[3], u32 texCoordCodes);
HGrModel GrModelClone(HGrModel model);
// From objects instead of handles; one reference and no handle.
CIGrModel *GrModelCreateInternal(u32 count, CIGrIdObject *const *geometry, CIGrMaterial *const *material,
                                 const u32 *visible, const u32 *colors);
CIGrModel *GrModelGetObject(HGrModel model);

void GrModelSetTransform(HGrModel model, u32 index);
void IGrModelResetTransform(CIGrModel *model, u32 index);
void GrModelLoadTransform(HGrModel model, u32 index);
void GrModelSetTextureTransform(HGrModel model, u32 index);
void GrModelSetTextureTransform2(HGrModel model, u32 index);
// Texture transform 4 as the bump matrix of texture stage `stage` (a stage whose bump matrix is its transform).
void GrModelSetBumpTransform(HGrModel model, u32 stage);
void GrModelSetColor(HGrModel model, u32 color);
void GrModelSetSubmodelColor(HGrModel model, u32 index, u32 color);
void GrModelSetAlpha(HGrModel model, u32 alpha);
void GrModelSetVisible(HGrModel model, u32 visible);
void GrModelSetSubmodelVisible(HGrModel model, u32 index, u32 visible);
void GrModelSetLayer(HGrModel model, u32 layer);
void IGrModelSetLayer(CIGrModel *model, u32 layer);
void GrModelSetDebugTag(HGrModel model, u32 tag);
void GrModelSetSubmodelMaterial(HGrModel model, u32 index, HGrMaterial material);
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
void GrModelSetSubmodelGeometry(HGrModel model, u32 index, const void *geometry);
void GrModelSetGeometry(HGrModel model, u32 count, const void *const *geometry);
void GrModelSetSubmodelConstant(HGrModel model, u32 index, u32 constant, const GrVec4 &value);
void GrModelCaptureView(HGrModel model);
void GrModelCaptureViewArray(u32 count, const HGrModel *models);
void GrModelSetLightZone(u32 count, const HGrModel *models, HGrLightZone zone);
void GrModelCaptureLightZoneArray(u32 count, const HGrModel *models);
void GrModelCacheArray(u32 count, const HGrModel *models);
void GrModelUncacheArray(u32 count, const HGrModel *models);
// Non-zero when something nearer than *distance was hit along the ray (slope 0) or cone; lowers *distance.
u32 GrModelIntersectRay(HGrModel model, const GrVec3 &origin, const GrVec3 &direction, f32 slope,
                        f32 *distance, u32 flags);

// Enqueues the visible submodels into the sort groups (GR_SORTS arrays) for the device's render pass.
void GrModelEnqueue(u32 deviceId, CIGrModel *model, f32 *layerTriangles, u32 layerMask, u32 flags,
                    TArray<GrSubmodel *> *groups);
// Drops the render references of every model enqueued on the device.
void GrModelRenderQueueRelease(u32 deviceId);

const GrMatrix *IGrModelGetSubmodelTransforms(CIGrModel *model, u32 submodel, u32 *count);
const GrMatrix *IGrModelGetTransform(CIGrModel *model, u32 index);
CIGrIdObject *IGrModelGetSubmodelGeometry(CIGrModel *model, u32 index);
const GrMatrix *IGrModelGetTextureTransforms(CIGrModel *model, u32 *count);
const GrMatrix *IGrModelGetTexture2Transforms(CIGrModel *model, u32 *count);
const GrSphere *IGrModelGetSpheres(CIGrModel *model, u32 *count);
u32 IGrModelGetDebugTag(u32 modelId);

// Fills the model members of the device's and the back end's seams; run once at start-up.
void GrModelRegister();
