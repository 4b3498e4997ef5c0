/*
 * Builds drawable models out of geometry and materials, lets callers change them through handles,
 * and feeds their submodels to the render queue. Creation resolves handles to objects, and Build
 * takes the references, copies each material's draw info into the submodel and lays out the
 * transform combiner. Before a draw, callers set transforms and capture a view; GrModelEnqueue
 * then brings the bounds up to date, culls, and puts pointers to the submodel records into sort
 * groups. Each enqueue raises the model's render count until GrModelRenderQueueRelease for that
 * device lowers it. In between, geometry, material, view and light zone must stay as they are,
 * which the setters assert.
 */
#include "engine/gr/grmodel.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdyn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grhooks.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grperf.h"
#include "engine/gr/grtrans.h"

#include <cmath>
#include <cstring>

namespace {

// Per device id: the models enqueued on it since its render lists were last dropped.
TArray<TArray<CIGrModel *>> &DeviceLists() {
    // The lists hold plain pointers without references; a model destroyed while still listed is
    // caught by the render count check in its destructor.
    static TArray<TArray<CIGrModel *>> s_lists{4};
    return s_lists;
}

// A handle that does not resolve is a caller error: it is asserted here, and callers use the
// result without a null check.
CIGrModel *Lookup(HGrModel model) {
    auto *ptr = (CIGrModel *)HandleGetObject(model, GR_MODEL_ACCESS_KEY);
    ASSERT(ptr);
    GrIdCheckType(ptr, DDI_ID_MODEL);
    return ptr;
}

// The object may be a geoset or a dynaset; callers that need one kind must check GetType, as
// GrModelCreateCombined does.
CIGrIdObject *LookupGeometry(const void *geometry) {
    return (CIGrIdObject *)HandleGetObject(geometry, GR_GEOMETRY_ACCESS_KEY);
}

CIGrMaterial *LookupMaterial(HGrMaterial material) {
    return material ? (CIGrMaterial *)HandleGetObject(material, GR_MATERIAL_ACCESS_KEY) : nullptr;
}

void AssertNotQueued(const CIGrModel *model) {
    ASSERTMSG(model->m_renderRefCount == 0, "m_renderRefCount == 0");
}

// An index out of range asserts and then falls back to submodel 0, so the model must have at least
// one submodel.
GrSubmodel &Submodel(CIGrModel *model, u32 index) {
    ASSERTMSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
    return model->m_submodel[index < model->m_submodel.Count() ? index : 0];
}

// Grows a texture-transform list to count entries; new entries are all zero.
void GrowTransforms(TArray<GrMatrix> *list, u32 count) {
    const u32 old = list->Count();
    if (count <= old) return;
    list->SetCount(count);
    list->ZeroRange(old, count - old);
}

// The submodel keeps its own copy of these values, and enqueueing and ray tests read the copy, so
// this must run again whenever the submodel's material is replaced.
void CopyMaterialInfo(GrSubmodel *submodel) {
    GrMaterialDrawInfo info;
    IGrMaterialGetDrawInfo(submodel->material, &info);
    submodel->sortOrder = info.sortOrder;
    submodel->shaderId = info.shaderId;
    submodel->shaderFlags = info.shaderFlags;
    submodel->textureSetId = info.textureSetId;
    submodel->materialFlags = info.materialFlags;
}

// Gives the submodel new geometry: a dynaset, or a geoset held twice (geometry and drawing geometry).
void SetGeometry(GrSubmodel *submodel, CIGrIdObject *geometry) {
    // The new reference is taken before the old ones are dropped at the end; otherwise setting the
    // geometry a submodel already has could destroy it halfway.
    geometry->AddRef();
    CIGrDynGeometry *oldDynaset = submodel->dynaset;
    CIGrGeoset *oldGeoset = submodel->geoset, *oldDraw = submodel->drawGeoset;
    if (geometry->GetType() == DDI_ID_GEOSET) {
        // The second reference pays for drawGeoset, which is released separately from geoset here
        // and in the destructor.
        geometry->AddRef();
        submodel->geoset = submodel->drawGeoset = (CIGrGeoset *)geometry;
        submodel->dynaset = nullptr;
        submodel->geosetId = (i32)geometry->GetId();
        submodel->dynasetId = -1;
    } else {
        submodel->dynaset = (CIGrDynGeometry *)geometry;
        submodel->geoset = submodel->drawGeoset = nullptr;
        submodel->dynasetId = (i32)geometry->GetId();
        submodel->geosetId = -1;
    }
    if (oldDynaset) oldDynaset->Release();
    if (oldGeoset) oldGeoset->Release();
    if (oldDraw) oldDraw->Release();
}

// Sizes the two lists from the materials' reported ranges; the second list counts bump shaders
// alone. With ranges 1 (bump) and 3 (no bump), m_textureTransform gets 3 entries and
// m_texture2Transform gets 1. Needs the shader flags that CopyMaterialInfo fills in.
void SizeTextureTransforms(CIGrModel *model) {
    u32 all = 0, second = 0;
    for (u32 k = 0; k < model->m_submodel.Count(); ++k) {
        const GrSubmodel &submodel = model->m_submodel[k];
        const u32 range = IGrMaterialGetTexTransformRange(submodel.material);
        if (range > all) all = range;
        if ((submodel.shaderFlags & GR_SHADER_BUMP) && range > second) second = range;
    }
    GrowTransforms(&model->m_textureTransform, all);
    GrowTransforms(&model->m_texture2Transform, second);
}

// Expects checked input: count entries in both arrays, none of them null. visible and colors may
// each be null, which gives visible, opaque white submodels. The returned model has no handle yet.
CIGrModel *Build(u32 count, CIGrIdObject *const *geometry, CIGrMaterial *const *material, const u32 *visible,
                 const u32 *colors) {
    auto *model = NEW(CIGrModel);
    model->m_submodel.SetCount(count);
    for (u32 k = 0; k < count; ++k) {
        GrSubmodel &submodel = model->m_submodel[k];
        submodel.modelId = model->GetId();
        submodel.index = k;
        // SetGeometry releases whatever these three pointers hold, so they must be null before its
        // first call.
        submodel.dynaset = nullptr;
        submodel.geoset = submodel.drawGeoset = nullptr;
        SetGeometry(&submodel, geometry[k]);
        submodel.material = material[k];
        material[k]->AddRef();
        CopyMaterialInfo(&submodel);
        submodel.sortDepth = 0;
        submodel.visible = visible ? visible[k] : 1;
        submodel.color = colors ? colors[k] : 0xFFFFFFFF;
        // No view has been captured for this submodel yet; GrModelEnqueue writes the real id.
        submodel.viewId = -1;
        submodel.lightZone = submodel.privateZone = nullptr;
        submodel.bound = {};
        submodel.lightMask = 0;
    }
    SizeTextureTransforms(model);
    // The combiner is given the whole submodel array, so it is built once each entry has its
    // geometry.
    GrCombinerBuild(&model->m_combiner, count, model->m_submodel.Ptr());
    return model;
}

HGrModel Register(CIGrModel *model) {
    ASSERT(PropIsInteractive());
    return (HGrModel)HandleCreate(model, "HGrModel", GR_MODEL_ACCESS_KEY, nullptr, nullptr);
}

// Brings the combined transforms up to date if a change marked them dirty. Enough for callers that
// do not depend on dynaset bounds.
void UpdateIfDirty(CIGrModel *model) {
    if (model->m_combiner.m_combinedDirty)
        GrCombinerUpdate(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                         model->m_debugTag);
}

// Also updates when the combiner lists dynaset bounds, even if nothing is marked dirty, so a model
// with such entries is recomputed on each call. Use this before reading bounds that may belong to
// dynasets.
void UpdateIfMoving(CIGrModel *model) {
    if (model->m_combiner.m_combinedDirty || model->m_combiner.m_dynasetToBound.Count())
        GrCombinerUpdate(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr(),
                         model->m_debugTag);
}

// Rebuilds the combiner for new geometry, keeping the world transforms both layouts have.
void RebuildKeepingTransforms(CIGrModel *model) {
    // The buffer is static and shared by all models, so its storage is reused between calls, but
    // two rebuilds must not overlap. The transforms have to be saved before GrCombinerBuild lays
    // the combiner out anew.
    static TArray<GrMatrix> s_saved{16};
    GrCombinerSaveTransforms(&model->m_combiner, &s_saved);
    GrCombinerBuild(&model->m_combiner, model->m_submodel.Count(), model->m_submodel.Ptr());
    GrCombinerRestoreTransforms(&model->m_combiner, s_saved.Count(), s_saved.Ptr());
}

// Taking the new reference first keeps the zone alive when it is the one already held. A null zone
// just clears the slot.
void ReplaceZone(CIGrLightZone **held, CIGrLightZone *zone) {
    if (zone) zone->AddRef();
    if (*held) (*held)->Release();
    *held = zone;
}

// Same order as ReplaceZone, for the same reason: capturing an unchanged view must not release it
// to nothing. A null view leaves the model without one, and GrModelEnqueue will then not draw it.
void ReplaceView(CIGrModel *model, CIGrView *view) {
    AssertNotQueued(model);
    if (view) view->AddRef();
    if (model->m_frustum) GrViewRelease(model->m_frustum);
    model->m_frustum = view;
}

u32 TriangleCount(const GrSubmodel &submodel, u32 *vertexCount) {
    // SetGeometry leaves exactly one of geoset and dynaset set, so a null geoset means the dynaset
    // can be used without a check.
    if (submodel.geoset) {
        *vertexCount = IGrGeosetGetVertexCount(submodel.geoset);
        return IGrGeosetGetIndexCount(submodel.geoset) / 3;
    }
    const u32 indices = submodel.dynaset->GetIndexCount();
    *vertexCount = submodel.dynaset->GetVertexCount();
    // A dynaset without indices is counted as a plain triangle list: 36 indices give 12 triangles,
    // while no indices and 9 vertices give 3.
    return (indices ? indices / 3 : *vertexCount / 3) & 0x7FFFFFFF;
}

// Services seam members.
void HookGetTransforms(CIGrIdObject *model, u32 submodel, u32 *count, const GrMatrix **transforms) {
    *transforms = IGrModelGetSubmodelTransforms((CIGrModel *)model, submodel, count);
}
void HookGetTextureTransforms(CIGrIdObject *model, bool second, u32 *count, const GrMatrix **transforms) {
    *transforms = second ? IGrModelGetTexture2Transforms((CIGrModel *)model, count)
                         : IGrModelGetTextureTransforms((CIGrModel *)model, count);
}
void HookGetSpheres(CIGrIdObject *model, u32 *count, const GrVec4 **spheres) {
    *spheres = IGrModelGetSpheres((CIGrModel *)model, count);
}

} // namespace

// Destroying a model that is still queued or cached is fatal, because the render queue holds bare
// pointers to it and its submodels. The submodels' own lightZone and privateZone are borrowed from
// the model and are not released; the model's references are.
CIGrModel::~CIGrModel() {
    if (m_renderRefCount) {
        LogPrintfA(2, "Model 0x%x closed while queued for render.\n", m_debugTag);
        FATAL("Model closed while in render queue");
    }
    if (m_cachedCount) {
        LogPrintfA(2, "Model 0x%x closed while cached.\n", m_debugTag);
        FATAL("Model closed while cached");
    }
    for (u32 k = m_submodel.Count(); k-- > 0;) {
        GrSubmodel &submodel = m_submodel[k];
        submodel.material->Release();
        // drawGeoset and geoset point to the same object but own one reference each, so both are
        // released.
        if (submodel.drawGeoset) submodel.drawGeoset->Release();
        if (submodel.geoset) submodel.geoset->Release();
        if (submodel.dynaset) submodel.dynaset->Release();
        submodel.parameters.Clear();
    }
    if (m_frustum) GrViewRelease(m_frustum);
    if (m_lightZone) m_lightZone->Release();
    if (m_privateZone) m_privateZone->Release();
    m_submodel.Clear();
    GrCombinerClear(&m_combiner);
}

CIGrModel *GrModelGetObject(HGrModel model) {
    return Lookup(model);
}

// Returns null for a null array, a zero count or a handle that does not resolve. All handles are
// resolved before Build runs, so a failure leaves no half-built model or stray references.
HGrModel GrModelCreate(u32 count, const void *const *geometry, const HGrMaterial *material,
                       const u32 *visible, const u32 *colors) {
    ASSERTMSG(geometry, "geoset");
    ASSERT(material);
    if (!geometry || !material || !count) return nullptr;
    TArray<CIGrIdObject *> geometryPtr{8};
    TArray<CIGrMaterial *> materialPtr{8};
    bool result = true;
    for (u32 k = 0; k < count && result; ++k) {
        geometryPtr.Add(LookupGeometry(geometry[k]));
        materialPtr.Add(LookupMaterial(material[k]));
        // The first failed lookup ends the loop; the entry at k was just added, so indexing it is
        // valid.
        result = geometryPtr[k] && materialPtr[k];
    }
    ASSERT(result);
    if (!result) return nullptr;
    return Register(Build(count, geometryPtr.Ptr(), materialPtr.Ptr(), visible, colors));
}

// Does no checking of its own, so the preconditions of Build fall on the caller. The reference
// added here belongs to the caller, since no handle is made to hold the model.
CIGrModel *GrModelCreateInternal(u32 count, CIGrIdObject *const *geometry, CIGrMaterial *const *material,
                                 const u32 *visible, const u32 *colors) {
    CIGrModel *model = Build(count, geometry, material, visible, colors);
    model->AddRef();
    return model;
}

// Bakes each placement into the vertices, so the result is one ordinary submodel and the pieces
// can no longer be moved or hidden one by one. The source geosets are only read, and a handle that
// is not a geoset makes the whole call return null.
HGrModel GrModelCreateCombined(u32 count, const HGrGeoset *geoset, HGrMaterial material,
                               const f32 (*xWorldTransform)[4], const f32 (*yWorldTransform)[4],
                               const f32 (*zWorldTransform)[4], const f32 (*xTextureTransform)[3],
                               const f32 (*yTextureTransform)[3], u32 texCoordCodes) {
    ASSERT(geoset);
    ASSERT(xWorldTransform);
    ASSERT(yWorldTransform);
    ASSERT(zWorldTransform);
    ASSERT(xTextureTransform);
    ASSERT(yTextureTransform);
    if (!geoset || !xWorldTransform || !yWorldTransform || !zWorldTransform || !xTextureTransform ||
        !yTextureTransform || !count)
        return nullptr;
    CIGrMaterial *materialPtr = LookupMaterial(material);
    TArray<CIGrGeoset *> geosets{8};
    bool result = materialPtr != nullptr;
    for (u32 i = 0; i < count && result; ++i) {
        CIGrIdObject *object = LookupGeometry(geoset[i]);
        result = object && object->GetType() == DDI_ID_GEOSET;
        geosets.Add((CIGrGeoset *)object);
    }
    ASSERT(result);
    if (!result) return nullptr;

    u32 vertexCount = 0, indexCount = 0;
    for (u32 i = 0; i < count; ++i) {
        ASSERTMSG(IGrGeosetGetGroupCount(geosets[i]) <= 1, "IGrGeosetGetGroupCount(**geosetCurr) <= 1");
        vertexCount += IGrGeosetGetVertexCount(geosets[i]);
        indexCount += IGrGeosetGetIndexCount(geosets[i]);
    }
    // One more than the highest texture set with a non-zero code. For 0x120, set 0 has code 0, set
    // 1 has code 2 and set 2 has code 1, giving 3.
    u32 highestCode = 0;
    for (u32 set = 0; set < 8; ++set)
        if ((texCoordCodes >> (4 * set)) & 0xF) highestCode = set + 1;
    // The merged format needs room for the sets the material reads as well as those the codes
    // fill, so the larger count wins: a range of 1 with codes up to set 2 gives 3 sets.
    u32 texCoordCount = IGrMaterialGetTexArrayRange(materialPtr);
    if (highestCode > texCoordCount) texCoordCount = highestCode;
    u32 fvf, stride;
    GrFvfMake(false, texCoordCount, 1, &fvf, &stride);

    // Empty geosets could make the size zero; both buffers then still get a small non-zero
    // allocation.
    void *vertices = ALLOCZERO(vertexCount * stride ? vertexCount * stride : 1);
    u16 *indices = (u16 *)ALLOCZERO(indexCount ? indexCount * sizeof(u16) : 2);
    u32 vertexOffset = 0, indexOffset = 0;
    for (u32 i = 0; i < count; ++i) {
        const GrMatrix world = GrMatrixFromRows(xWorldTransform[i], yWorldTransform[i], zWorldTransform[i]);
        const f32 *u = xTextureTransform[i], *v = yTextureTransform[i];
        const GrMatrix texture = GrMatrixFromRows2d({u[0], u[1], u[2]}, {v[0], v[1], v[2]});
        // Must be computed before the append, which moves vertexOffset past this geoset; the
        // texture coordinate writes below start at its first vertex.
        void *first = (u8 *)vertices + (size_t)vertexOffset * stride;
        IGrGeosetAppendVertices(geosets[i], vertices, fvf, indices, &vertexOffset, &indexOffset, &world,
                                texture);
        // Runs after the append so that the codes overwrite the coordinates copied from the
        // geoset. Code 0 leaves a set as the append wrote it.
        for (u32 set = 0; set < highestCode; ++set) {
            const u32 code = (texCoordCodes >> (4 * set)) & 0xF;
            if (code == 1)
                IGrGeosetFillTexCoord(geosets[i], first, fvf, stride, {world.m[3], world.m[7]}, set);
            if (code == 2) IGrGeosetClearTexCoord(geosets[i], first, fvf, stride, set);
        }
    }
    // The offsets must land on the totals from the counting pass, which sized the buffers.
    ASSERT(vertexOffset == vertexCount);
    ASSERT(indexOffset == indexCount);
    // The adopt flags hand both buffers to the new geoset, which is why they are not freed here.
    CIGrGeoset *merged = IGrGeosetCreate(vertexCount, fvf, vertices, indexCount, indices,
                                         GR_GEOSET_ADOPT_INDICES | GR_GEOSET_ADOPT_VERTICES);
    if (!merged) return nullptr;
    CIGrIdObject *geometry = merged;
    CIGrModel *model = Build(1, &geometry, &materialPtr, nullptr, nullptr);
    merged->Release(); // the submodel holds its own references
    return Register(model);
}

// Shares geometry, materials, view and light zone with the source by reference, but copies
// transforms and submodel settings, so later changes to one model do not move or recolour the
// other. The private zone is cloned rather than shared. Layer, debug tag and the render and cache
// counts are not copied and start at 0.
HGrModel GrModelClone(HGrModel model) {
    CIGrModel *source = Lookup(model);
    auto *copy = NEW(CIGrModel);
    GrCombinerCopy(&copy->m_combiner, source->m_combiner);
    copy->m_textureTransform.m_chunkSize = source->m_textureTransform.m_chunkSize;
    copy->m_texture2Transform.m_chunkSize = source->m_texture2Transform.m_chunkSize;
    copy->m_textureTransform.AddCount(source->m_textureTransform.Ptr(), source->m_textureTransform.Count());
    copy->m_texture2Transform.AddCount(source->m_texture2Transform.Ptr(),
                                       source->m_texture2Transform.Count());
    copy->m_submodel.SetCount(source->m_submodel.Count());
    for (u32 k = 0; k < source->m_submodel.Count(); ++k) {
        const GrSubmodel &from = source->m_submodel[k];
        GrSubmodel &to = copy->m_submodel[k];
        to = from;
        // The assignment copied the source's id; the record must name its own model, because ids
        // are what IGrModelGetDebugTag resolves.
        to.modelId = copy->GetId();
        // The assignment copied bare pointers, so the clone needs a reference of its own for each,
        // matching what its destructor releases.
        if (to.dynaset) to.dynaset->AddRef();
        if (to.geoset) to.geoset->AddRef();
        if (to.drawGeoset) to.drawGeoset->AddRef();
        to.material->AddRef();
    }
    if (source->m_frustum) {
        source->m_frustum->AddRef();
        copy->m_frustum = source->m_frustum;
    }
    ReplaceZone(&copy->m_lightZone, source->m_lightZone);
    if (source->m_privateZone) ReplaceZone(&copy->m_privateZone, GrLightZoneClone(source->m_privateZone));
    return Register(copy);
}

void GrModelSetTransform(HGrModel model, u32 index) {
    CIGrModel *ptr = Lookup(model);
    GrCombinerSetTransform(&ptr->m_combiner, index, ptr->m_debugTag);
}

// The assertion is the sole range check here, so the caller must pass a world index the model has.
void IGrModelResetTransform(CIGrModel *model, u32 index) {
    ASSERTMSG(index < model->m_combiner.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    GrCombinerStoreTransform(&model->m_combiner, index, GrMatrixIdentity());
}

// World indices are the callers' numbering; m_worldToCombined translates them to slots in
// m_combined. The stored matrix is loaded as it stands, with no combiner update first.
void GrModelLoadTransform(HGrModel model, u32 index) {
    CIGrModel *ptr = Lookup(model);
    ASSERTMSG(index < ptr->m_combiner.m_worldToCombined.Count(), "index < m_worldToCombined.Count()");
    if (index >= ptr->m_combiner.m_worldToCombined.Count()) return;
    GrTransformLoad(GR_TRANSFORM_WORLD, ptr->m_combiner.m_combined[ptr->m_combiner.m_worldToCombined[index]]);
}

void GrModelSetTextureTransform(HGrModel model, u32 index) {
    CIGrModel *ptr = Lookup(model);
    // An index past the end is allowed and extends the list: index 2 on an empty list makes three
    // entries, with 0 and 1 all zero, not identity, until they are set.
    GrowTransforms(&ptr->m_textureTransform, index + 1);
    ptr->m_textureTransform[index] = *GrTransformGetCurrent(GR_TRANSFORM_TEXTURE);
}

void GrModelSetTextureTransform2(HGrModel model, u32 index) {
    CIGrModel *ptr = Lookup(model);
    GrowTransforms(&ptr->m_texture2Transform, index + 1);
    ptr->m_texture2Transform[index] = *GrTransformGetCurrent(GR_TRANSFORM_TEXTURE2);
}

void GrModelSetBumpTransform(HGrModel model, u32 stage) {
    // The back end reads a stage's bump matrix from the model's list of transform-4 copies.
    GrModelSetTextureTransform2(model, stage);
}

void GrModelSetColor(HGrModel model, u32 color) {
    CIGrModel *ptr = Lookup(model);
    for (u32 k = 0; k < ptr->m_submodel.Count(); ++k) ptr->m_submodel[k].color = color;
}

void GrModelSetSubmodelColor(HGrModel model, u32 index, u32 color) {
    Submodel(Lookup(model), index).color = color;
}

// Replaces the top byte of the ARGB colour and keeps the rest: alpha 0x80 turns 0xFF336699 into
// 0x80336699. Bits of alpha above the low eight are ignored.
void GrModelSetAlpha(HGrModel model, u32 alpha) {
    CIGrModel *ptr = Lookup(model);
    for (u32 k = 0; k < ptr->m_submodel.Count(); ++k)
        ptr->m_submodel[k].color = (ptr->m_submodel[k].color & 0x00FFFFFF) | ((alpha & 0xFF) << 24);
}

void GrModelSetVisible(HGrModel model, u32 visible) {
    CIGrModel *ptr = Lookup(model);
    for (u32 k = 0; k < ptr->m_submodel.Count(); ++k) ptr->m_submodel[k].visible = visible;
}

void GrModelSetSubmodelVisible(HGrModel model, u32 index, u32 visible) {
    Submodel(Lookup(model), index).visible = visible;
}

void GrModelSetLayer(HGrModel model, u32 layer) {
    IGrModelSetLayer(Lookup(model), layer);
}

void IGrModelSetLayer(CIGrModel *model, u32 layer) {
    // GrModelEnqueue shifts 1u by the layer to test the layer mask, and that shift is defined only
    // below 32.
    ASSERT(layer < 32);
    model->m_layer = layer;
}

void GrModelSetDebugTag(HGrModel model, u32 tag) {
    Lookup(model)->m_debugTag = tag;
}

namespace {

// Swaps one submodel's material and refreshes what was copied from the old one. The model must not
// be queued, since the queue may already have sorted the submodel by the old sort order.
void SetSubmodelMaterial(CIGrModel *model, u32 index, CIGrMaterial *material) {
    ASSERTMSG(index < model->m_submodel.Count(), "index < m_submodel.Count()");
    AssertNotQueued(model);
    if (index >= model->m_submodel.Count()) return;
    GrSubmodel &submodel = model->m_submodel[index];
    // Adding before releasing keeps the material alive when it is set again unchanged.
    material->AddRef();
    submodel.material->Release();
    submodel.material = material;
    CopyMaterialInfo(&submodel);
    // Unlike SizeTextureTransforms, this grows both lists whether or not the shader uses bump
    // mapping. Neither list shrinks, so transforms already set survive the change.
    const u32 range = IGrMaterialGetTexTransformRange(material);
    GrowTransforms(&model->m_textureTransform, range);
    GrowTransforms(&model->m_texture2Transform, range);
}

} // namespace

void GrModelSetSubmodelMaterial(HGrModel model, u32 index, HGrMaterial material) {
    CIGrModel *ptr = Lookup(model);
    CIGrMaterial *materialPtr = LookupMaterial(material);
    ASSERT(materialPtr);
    if (!materialPtr) return;
    SetSubmodelMaterial(ptr, index, materialPtr);
    GrIdRelease(DDI_ID_MODEL, ptr->GetId());
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    CIGrModel *ptr = Lookup(model);
    CIGrMaterial *materialPtr = LookupMaterial(material);
    ASSERT(materialPtr);
    if (!materialPtr) return;
    for (u32 k = ptr->m_submodel.Count(); k-- > 0;) {
        SetSubmodelMaterial(ptr, k, materialPtr);
        GrIdRelease(DDI_ID_MODEL, ptr->GetId());
    }
}

void GrModelSetSubmodelGeometry(HGrModel model, u32 index, const void *geometry) {
    CIGrModel *ptr = Lookup(model);
    CIGrIdObject *geometryPtr = LookupGeometry(geometry);
    ASSERT(geometryPtr);
    ASSERTMSG(index < ptr->m_submodel.Count(), "submodel < m_submodel.Count()");
    AssertNotQueued(ptr);
    if (!geometryPtr || index >= ptr->m_submodel.Count()) return;
    SetGeometry(&ptr->m_submodel[index], geometryPtr);
    // The combiner's layout depends on the submodels' geometry, so it is rebuilt after the swap.
    RebuildKeepingTransforms(ptr);
    GrIdRelease(DDI_ID_MODEL, ptr->GetId());
}

// Replaces the geometry of the first count submodels and leaves the rest alone; it cannot change
// how many submodels there are.
void GrModelSetGeometry(HGrModel model, u32 count, const void *const *geometry) {
    CIGrModel *ptr = Lookup(model);
    ASSERT(count);
    ASSERTMSG(geometry, "geoset");
    ASSERTMSG(count <= ptr->m_submodel.Count(), "count <= m_submodel.Count()");
    AssertNotQueued(ptr);
    if (!count || !geometry || count > ptr->m_submodel.Count()) return;
    for (u32 k = 0; k < count; ++k) {
        CIGrIdObject *geometryPtr = LookupGeometry(geometry[k]);
        ASSERT(geometryPtr);
        // A handle that does not resolve leaves that submodel with its old geometry, and the loop
        // goes on with the others.
        if (geometryPtr) SetGeometry(&ptr->m_submodel[k], geometryPtr);
    }
    // One rebuild after the loop covers all replaced submodels.
    RebuildKeepingTransforms(ptr);
    GrIdRelease(DDI_ID_MODEL, ptr->GetId());
}

void GrModelSetSubmodelConstant(HGrModel model, u32 index, u32 constant, const GrVec4 &value) {
    GrSubmodel &submodel = Submodel(Lookup(model), index);
    TArray<GrSubmodelParam> &table = submodel.parameters;
    u32 lo = 0, hi = table.Count();
    // Finds the first entry whose key is not below constant, which keeps the table sorted and free
    // of duplicate keys. With keys 2, 5, 9, constant 5 ends at position 1 and overwrites that
    // entry; constant 7 ends at position 2 and is inserted between 5 and 9.
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (table[mid].key < constant)
            lo = mid + 1;
        else
            hi = mid;
    }
    const GrSubmodelParam entry = {constant, {value.x, value.y, value.z, value.w}};
    if (lo < table.Count() && table[lo].key == constant)
        table[lo] = entry;
    else
        table.Insert(entry, lo);
}

void GrModelCaptureView(HGrModel model) {
    ReplaceView(Lookup(model), IGrViewGetCurrent());
}

void GrModelCaptureViewArray(u32 count, const HGrModel *models) {
    // Fetched once, so all the models hold the same view object.
    CIGrView *view = IGrViewGetCurrent();
    for (u32 i = 0; i < count; ++i) ReplaceView(Lookup(models[i]), view);
}

// A null zone handle is valid and takes the light zone away from each model.
void GrModelSetLightZone(u32 count, const HGrModel *models, HGrLightZone zone) {
    CIGrLightZone *zonePtr = nullptr;
    if (zone) {
        zonePtr = (CIGrLightZone *)HandleGetObject(zone, GR_LIGHT_ZONE_ACCESS_KEY);
        ASSERT(zonePtr);
    }
    for (u32 i = 0; i < count; ++i) {
        CIGrModel *ptr = Lookup(models[i]);
        AssertNotQueued(ptr);
        ReplaceZone(&ptr->m_lightZone, zonePtr);
    }
}

void GrModelCaptureLightZoneArray(u32 count, const HGrModel *models) {
    CIGrLightZone *zone = GrLightZoneGetCurrent();
    for (u32 i = 0; i < count; ++i) {
        CIGrModel *ptr = Lookup(models[i]);
        AssertNotQueued(ptr);
        ReplaceZone(&ptr->m_lightZone, zone);
    }
}

// This is a count, not a flag: a model cached twice must be uncached twice before it may be
// destroyed.
void GrModelCacheArray(u32 count, const HGrModel *models) {
    for (u32 i = 0; i < count; ++i) ++Lookup(models[i])->m_cachedCount;
}

void GrModelUncacheArray(u32 count, const HGrModel *models) {
    for (u32 i = 0; i < count; ++i) {
        CIGrModel *ptr = Lookup(models[i]);
        ASSERTMSG(ptr->m_cachedCount, "m_cachedCount");
        if (ptr->m_cachedCount) --ptr->m_cachedCount;
    }
}

// Works on the state from the last transforms set and needs no captured view. *distance is both
// input and output: it limits the search, and a hit lowers it for the submodels tested afterwards.
u32 GrModelIntersectRay(HGrModel model, const GrVec3 &origin, const GrVec3 &direction, f32 slope,
                        f32 *distance, u32 flags) {
    CIGrModel *ptr = Lookup(model);
    const f32 squared = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
    // Accepts a squared length from about 0.98 to 1.02: a length of 1.005 gives 1.010 and passes,
    // 1.02 gives 1.040 and fails. Written as a negated comparison so that not-a-number fails too.
    if (!(std::fabs(squared - 1) <= 0.02f)) {
        LogPrintfA(2, "(%g, %g, %g) magnitude %g", (double)direction.x, (double)direction.y,
                   (double)direction.z, (double)std::sqrt(squared));
        FATAL("Invalid unit vector");
    }
    // The lighter update is enough because dynasets, whose bounds would need UpdateIfMoving, are
    // skipped below.
    UpdateIfDirty(ptr);
    u32 hit = 0;
    for (u32 k = ptr->m_submodel.Count(); k-- > 0;) {
        GrSubmodel &submodel = ptr->m_submodel[k];
        // Dynasets have no drawGeoset, so they are never hit.
        if (!submodel.visible || !submodel.drawGeoset) continue;
        if ((flags & GR_MODEL_INTERSECT_OPAQUE) && (submodel.shaderFlags & GR_SHADER_TRANSLUCENT)) continue;
        const GrBound &b = submodel.bound;
        if (slope == 0) {
            // Skips the costly triangle test when the ray enters the bounding sphere no nearer
            // than the best hit so far. The negation also skips a not-a-number entry distance.
            if (!(GrSphereRayEntry(b.m_center, b.m_sphereRadius, origin, direction) < *distance)) continue;
        } else if (!GrBoundIntersectsCone({b.m_center.x, b.m_center.y, b.m_center.z, b.m_sphereRadius},
                                          origin, direction, slope)) {
            continue;
        }
        u32 count;
        const GrMatrix *transforms = GrCombinerGetSubmodelTransforms(&ptr->m_combiner, k, &count);
        hit |=
            IGrGeosetIntersect(submodel.drawGeoset, transforms, origin, direction, slope, distance) ? 1 : 0;
    }
    return hit;
}

// Culls one model for a device and appends pointers to its surviving submodels to the sort groups.
// The pointers lead into m_submodel, so the model must live unchanged until
// GrModelRenderQueueRelease runs for the device. The triangle totals and counters are added to,
// not reset.
void GrModelEnqueue(u32 deviceId, CIGrModel *model, f32 *layerTriangles, u32 layerMask, u32 flags,
                    TArray<GrSubmodel *> *groups) {
    // Counted and listed before the early returns below, so a model that draws nothing is held all
    // the same and the release stays balanced.
    ++model->m_renderRefCount;
    TArray<TArray<CIGrModel *>> &lists = DeviceLists();
    while (lists.Count() <= deviceId) lists.Add(TArray<CIGrModel *>{16});
    lists[deviceId].Add(model);

    if (!(layerMask & (1u << model->m_layer))) return;
    // The view test below reads each submodel's world-space bound, which must match the current
    // transforms and dynaset contents.
    UpdateIfMoving(model);
    ASSERTMSG(model->m_frustum, "m_frustum");
    if (!model->m_frustum) return;
    GrViewCullData cull;
    IGrViewGetCullData(model->m_frustum, &cull);
    const u32 usage = IGrDeviceGetShaderQuality(deviceId);
    ASSERT(model->m_layer < GR_DEVICE_LAYERS);

    u32 queued = 0;
    for (u32 k = 0; k < model->m_submodel.Count(); ++k) {
        GrSubmodel &submodel = model->m_submodel[k];
        if (!submodel.visible || !IGrMaterialIsReady(submodel.material)) continue;
        f32 depth = 0;
        const bool seen = GrBoundTestView(submodel.bound, cull.planes, cull.depthSpan,
                                          cull.occluderPlaneCount, cull.occluderPlanes, &depth);
        // Stored even when the submodel turns out to be culled.
        submodel.sortDepth = depth > 0 ? depth : 0; // negative and not-a-number both become 0
        if (!seen) continue;
        // Splits the work over two passes: with GR_RENDER_SORT_16_PASS set, only sort order 16
        // gets through, and without it everything except 16. A submodel of order 3 is thus queued
        // in the normal pass and skipped in the other.
        if (((flags & GR_RENDER_SORT_16_PASS) != 0) != (submodel.sortOrder == 16)) continue;
        u32 vertexCount;
        const u32 triangles = TriangleCount(submodel, &vertexCount);
        if (!triangles) continue;
        ASSERT(vertexCount);
        submodel.viewId = (i32)cull.viewId;
        // Borrowed from the model without a reference, which is why the light zone setters assert
        // that the model is not queued.
        submodel.lightZone = model->m_lightZone;
        submodel.privateZone = model->m_privateZone;
        ASSERTMSG(submodel.sortOrder < GR_SORTS, "submodel->sortOrder < GR_SORTS");
        // sortOrder indexes the groups array, which has GR_SORTS entries, so a larger value is
        // dropped.
        if (submodel.sortOrder >= GR_SORTS) continue;
        groups[submodel.sortOrder].Add(&submodel);
        IGrMaterialTouchTextures(submodel.material, deviceId, usage, (i32)submodel.sortDepth);
        if (model->m_layer < GR_DEVICE_LAYERS) layerTriangles[model->m_layer] += (f32)triangles;
        g_grCounter[GR_COUNTER_TRIANGLES] += triangles;
        g_grCounter[GR_COUNTER_VERTICES] += vertexCount;
        ++queued;
    }
    // Counts all submodels, hidden and culled ones included, so that it can be compared with the
    // queued count.
    g_grCounter[GR_COUNTER_SUBMODELS] += model->m_submodel.Count();
    g_grCounter[GR_COUNTER_SUBMODELS_QUEUED] += queued;
    g_grCounter[GR_COUNTER_TRANSFORMS] += model->m_combiner.m_worldToCombined.Count() +
                                          model->m_textureTransform.Count() +
                                          model->m_texture2Transform.Count();
}

// Call it once the sort groups are no longer in use, as models may be changed or destroyed
// afterwards. A device that never enqueued anything is ignored. A model enqueued twice is listed
// twice, so its count drops by two.
void GrModelRenderQueueRelease(u32 deviceId) {
    TArray<TArray<CIGrModel *>> &lists = DeviceLists();
    if (deviceId >= lists.Count()) return;
    TArray<CIGrModel *> &list = lists[deviceId];
    for (u32 i = 0; i < list.Count(); ++i) {
        ASSERTMSG(list[i]->m_renderRefCount, "m_renderRefCount");
        if (list[i]->m_renderRefCount) --list[i]->m_renderRefCount;
    }
    // Emptying the list keeps the next release from lowering the same counts again.
    list.Truncate(0);
}

// The matrices belong to the model's combiner; callers must not free them.
const GrMatrix *IGrModelGetSubmodelTransforms(CIGrModel *model, u32 submodel, u32 *count) {
    UpdateIfDirty(model);
    return GrCombinerGetSubmodelTransforms(&model->m_combiner, submodel, count);
}

// Neither checks the index nor updates the combiner, so index must be below the model's world
// transform count.
const GrMatrix *IGrModelGetTransform(CIGrModel *model, u32 index) {
    return &model->m_combiner.m_combined[model->m_combiner.m_worldToCombined[index]];
}

CIGrIdObject *IGrModelGetSubmodelGeometry(CIGrModel *model, u32 index) {
    GrSubmodel &submodel = Submodel(model, index);
    if (submodel.dynaset) return submodel.dynaset;
    return submodel.geoset ? submodel.geoset : submodel.drawGeoset;
}

const GrMatrix *IGrModelGetTextureTransforms(CIGrModel *model, u32 *count) {
    *count = model->m_textureTransform.Count();
    return model->m_textureTransform.Ptr();
}

const GrMatrix *IGrModelGetTexture2Transforms(CIGrModel *model, u32 *count) {
    *count = model->m_texture2Transform.Count();
    return model->m_texture2Transform.Ptr();
}

const GrSphere *IGrModelGetSpheres(CIGrModel *model, u32 *count) {
    // The spheres include those of dynasets, so the check that looks at the dirty flag alone would
    // not do.
    UpdateIfMoving(model);
    *count = model->m_combiner.m_combinedTransformedBound.Count();
    return model->m_combiner.m_combinedTransformedBound.Ptr();
}

// Takes an object id, not a handle, so it can be asked about a submodel's modelId. An id that no
// longer resolves gives 0, the same as a model without a tag.
u32 IGrModelGetDebugTag(u32 modelId) {
    auto *model = (CIGrModel *)GrIdDeref(DDI_ID_MODEL, modelId);
    return model ? model->m_debugTag : 0;
}

void GrModelRegister() {
    // Static because the seam is given its address, which must outlive this call. Starting from
    // the defaults leaves the members not set below with their default behaviour.
    static GrModelProcs s_procs = g_grModelSeam.Defaults();
    s_procs.renderQueueRelease = GrModelRenderQueueRelease;
    s_procs.getTransforms = HookGetTransforms;
    s_procs.getTextureTransforms = HookGetTextureTransforms;
    s_procs.getDebugTag = IGrModelGetDebugTag;
    s_procs.getSpheres = HookGetSpheres;
    g_grModelSeam.Register(&s_procs);
}
