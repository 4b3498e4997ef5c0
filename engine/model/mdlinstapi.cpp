// The instance API: links and action points, the records' values, opacity and the material application,
// textures, drawing switches, collision queries and the readers of collision and sight data.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// As an impostor distance this switches the impostor off; in the altitude query it is the starting
// limit, so no hit lies too far away.
constexpr f32 INF = std::numeric_limits<f32>::infinity();
// Collision sweeps start this far above the point (z points down).
constexpr f32 SWEEP_HEIGHT = 12000.0f;
// The surface-emitting shape of a cloud emitter track.
constexpr u32 CLOUD_TRACK_SURFACE = 2;

// Scratch arrays of the collision queries.
TArray<GrVec3> s_scratchVertices{256};
// The arrays are shared by all instances and overwritten by the next query, so two collision
// queries must not overlap in time.
TArray<u16> s_scratchIndices{256};

// The id is the first 32-bit value of a point's record. The index is not checked here; callers
// keep it below m_actionPointCount.
u32 ActionPointId(const CModelSkel *skel, u32 index) {
    return MdlGetU32(skel->m_contents.actionPoints + MDL_ACTION_POINT_BYTES * index);
}

// Ids may repeat within a skeleton. Linking and unlinking both take the first match, so they agree
// on which point holds the list.
i32 FirstActionPoint(const CModel *m, u32 id) {
    for (u32 i = 0; i < m->m_actionPointCount; ++i)
        if (ActionPointId(m->m_skel, i) == id) return (i32)i;
    return -1;
}

// The world transform of the instance for its collision layers.
void LoadWorld(const CModel *m) {
    // This overwrites the current world transform, so callers push the stack before and pop it
    // afterwards.
    GrTransformLoad(GR_TRANSFORM_WORLD, m->Placement(true));
}

// Walks the linked models that follow their parent's opacity. With target set, it writes the
// wanted value and recurses by itself; otherwise SetAppliedOpacity does the recursion, because
// each child may also have to switch materials.
void PassOpacityDown(CModel *m, u32 opacity, bool target) {
    for (u32 i = 0; i < m->m_actionPointCount; ++i) {
        TArray<CModel *> *links = m->m_actionPoints[i].links;
        if (!links) continue;
        for (u32 k = 0; k < links->Count(); ++k) {
            CModel *child = (*links)[k];
            if (!(child->m_flags & MODEL_FLAG_OPACITY_FOLLOWS)) continue;
            if (target) {
                // A child that already has this target ends the walk for its branch: its own links
                // are not visited.
                if (child->m_opacityTarget == opacity) continue;
                child->m_opacityTarget = opacity;
                child->m_flags |= 0x24000000;
                PassOpacityDown(child, opacity, true);
            } else {
                child->SetAppliedOpacity(opacity);
            }
        }
    }
}

} // namespace

// ---- opacity and materials --------------------------------------------------------------------------------

void CModel::ApplyMaterials() {
    // Without geometry or a graphics model there are no submodels to assign materials to.
    if (!(m_flags & MODEL_FLAG_BUILT) || !m_grModel) return;
    // Opacity 254 picks the fade set and 255 the opaque one. With MODEL_FLAG_OPAQUE_VIEW the
    // opaque set is used whatever the opacity.
    CModelMtls *set = (!(m_flags & MODEL_FLAG_OPAQUE_VIEW) && m_opacity < 255) ? m_iFadeMtls : m_iOpaqueMtls;
    if (!set) return;
    // Every component takes the set's material of its index.
    TArray<u32> indices{16};
    MdlComponentMaterials(this, &indices);
    for (u32 i = 0; i < indices.Count(); ++i) {
        const u32 mtlIndex = indices[i];
        // The indices come from the model's data and the set from its materials, so a mismatch
        // must stop here and not read past the set.
        ASSERTMSG(mtlIndex < set->m_count && set->m_mtls[mtlIndex].mtl, "mtls[mtlIndex]");
        GrModelSetSubmodelMaterial(m_grModel, i, set->m_mtls[mtlIndex].mtl);
    }
}

// Sets the opacity in effect now, as opposed to m_opacityTarget, and hands it to the children that
// follow.
void CModel::SetAppliedOpacity(u32 opacity) {
    const u32 old = m_opacity;
    m_opacity = opacity;
    // The material set changes only when 255 is entered or left: 255 to 254 switches, 200 to 100
    // does not. ApplyMaterials reads m_opacity, so the new value must be stored first.
    if ((old == 255) != (opacity == 255)) ApplyMaterials();
    m_flags |= 0x24000000;
    PassOpacityDown(this, opacity, false);
}

// Changes only the wanted opacity, here and in the following children; m_opacity is left for
// SetAppliedOpacity. A model without geometry ignores the call and does not keep the value.
void ModelSetOpacity(HModel iModel, u32 opacity) {
    CModel *m = ModelGetInstance(iModel);
    if (!(m->m_flags & MODEL_FLAG_BUILT) || m->m_opacityTarget == opacity) return;
    m->m_opacityTarget = opacity;
    m->m_flags |= 0x24000000;
    PassOpacityDown(m, opacity, true);
}

// ---- links ------------------------------------------------------------------------------------------------

void MdlInstanceBindSurfaceClouds(CModel *child, CModel *parent) {
    // Ties the child's surface-emitting clouds to all submodels of the parent's graphics model.
    // Unlinking passes a null parent to undo this.
    const MdlGeomContents &c = child->m_geom->m_contents;
    if (!child->m_clouds.Count()) return;
    TArray<u32> submodels{16};
    if (parent)
        for (u32 i = 0; i < parent->SubmodelCount(); ++i) submodels.Add(i);
    // Without a parent, or with a parent of no submodels (its placeholder), the emitter lets its model go:
    // the renderer takes a list even then.
    HGrModel model = submodels.Count() ? parent->m_grModel : nullptr;
    // A parent that has submodels but no graphics model ends here too, so its full index list is
    // cut down to the single entry 0.
    if (!model) submodels.SetCount(0), submodels.Add(0);
    for (u32 t = 0; t < c.cloudTrackCount; ++t) {
        // The track records follow the cloud records in one block: with two clouds, track 1 starts
        // after two cloud records and one track record.
        const u8 *track = c.clouds + MDL_CLOUD_BYTES * c.cloudCount + MDL_CLOUD_TRACK_BYTES * t;
        if (track[MDL_CLOUD_TRACK_OFS_KIND] != CLOUD_TRACK_SURFACE) continue;
        const u32 cloud = c.cloudTrackCloud[t];
        // The track names its cloud by index; one that has no matching built cloud is passed over.
        if (cloud >= child->m_clouds.Count()) continue;
        GrCloudSetEmitterModel(child->m_clouds[cloud], c.cloudTrackPosition[t], model, submodels.Count(),
                               submodels.Ptr());
    }
}

// Hangs the child on an action point of the parent. All refusals come before the first change, so
// a refused link leaves both models as they were.
void MdlInstanceLink(CModel *parent, u32 actionPointId, CModel *child, u32 options) {
    if (child->m_flags & MODEL_FLAG_LINKED) {
        LogPrintf(2, u"ModelLink(): Trying to link model that is already linked");
        return;
    }
    // An id the parent's skeleton lacks is ignored without a log line.
    const i32 point = FirstActionPoint(parent, actionPointId);
    if (point < 0) return;
    if ((options & MODEL_LINK_NEEDS_GEOMETRY) && !(child->m_flags & MODEL_FLAG_BUILT)) {
        // A model whose file failed to arrive is refused, not fatal.
        LogPrintf(2, u"Model %s: invalid model file cannot be linked", child->m_skel->FileName());
        return;
    }
    MdlActionPointState &state = parent->m_actionPoints[point];
    // The list is made on the first link to this point and stays in place when its last child is
    // unlinked.
    if (!state.links) state.links = NEW(TArray<CModel *>)(64);
    state.links->Add(child);
    child->m_flags |= MODEL_FLAG_LINKED;
    if (options & MODEL_LINK_NEEDS_GEOMETRY) child->m_flags |= MODEL_FLAG_LINK_GEOMETRY;
    ++parent->m_linkedCount;
    // The link owns this reference, which keeps the child alive while the parent's list points to
    // it. MdlInstanceUnlink releases it.
    child->AddRef();
    if (options & MODEL_LINK_OPTION4) child->m_flags |= MODEL_FLAG_LINK_OPTION4;
    if (!(options & MODEL_LINK_OWN_OPACITY)) {
        child->m_flags |= MODEL_FLAG_OPACITY_FOLLOWS;
        // Only the target is copied. The child's applied opacity stays as it is until
        // SetAppliedOpacity reaches it, directly or through the parent.
        child->m_opacityTarget = parent->m_opacityTarget;
    }
    if (!(options & MODEL_LINK_OWN_ANIMATION)) {
        child->m_flags |= MODEL_FLAG_ANIMATION_FOLLOWS;
        g_mdlAnimationSeam.Get()->followParent(child, parent);
    }
    if (options & MODEL_LINK_IMPOSTOR_PLACED) child->m_flags |= MODEL_FLAG_IMPOSTOR_PLACED;
    MdlInstanceBindSurfaceClouds(child, parent);
    parent->m_flags |= MODEL_FLAG_MOVED;
    // The flag goes to this child alone, not to models already linked below it, and unlinking does
    // not clear it.
    if (parent->m_flags & MODEL_CREATE_INHERITED) child->m_flags |= MODEL_CREATE_INHERITED;
}

// Undoes MdlInstanceLink. An unlinked child, an unknown point or a child hanging elsewhere leaves
// everything unchanged.
void MdlInstanceUnlink(CModel *parent, u32 actionPointId, CModel *child) {
    if (!(child->m_flags & MODEL_FLAG_LINKED)) return;
    const i32 point = FirstActionPoint(parent, actionPointId);
    if (point < 0) return;
    TArray<CModel *> *links = parent->m_actionPoints[point].links;
    if (!links) return;
    for (u32 k = 0; k < links->Count(); ++k) {
        if ((*links)[k] != child) continue;
        // The emitters let go of the parent's graphics model while the link's reference still
        // holds the child.
        MdlInstanceBindSurfaceClouds(child, nullptr);
        (*links)[k] = links->Top();
        // The last entry has filled the gap, so the order of links is not kept: removing A from A,
        // B, C leaves C, B.
        links->SetCount(links->Count() - 1);
        // The options that described this link go with it, so that a later link starts from its
        // own choice of options.
        child->m_flags &= ~(MODEL_FLAG_OPACITY_FOLLOWS | MODEL_FLAG_ANIMATION_FOLLOWS |
                            MODEL_FLAG_IMPOSTOR_PLACED | MODEL_FLAG_LINK_GEOMETRY | MODEL_FLAG_LINKED);
        child->m_flags |= MODEL_FLAG_MOVED;
        ASSERTMSG(child->GetRefCount(), "prevCount");
        --parent->m_linkedCount;
        // This may drop the last reference, so the child must not be touched after it.
        child->Release();
        return;
    }
}

// The link takes its own reference to the child in MdlInstanceLink, separate from the handle
// passed in.
void ModelLink(HModel iModel, u32 actionPointId, HModel iLink, u32 linkOptions) {
    CModel *parent = ModelGetInstance(iModel);
    CModel *child = (CModel *)HandleGetObject(iLink, MODEL_ACCESS_KEY);
    ASSERTMSG(child, "iLink");
    MdlInstanceLink(parent, actionPointId, child, linkOptions);
}

// The action point must be the one used for linking; with another id the child is not found and
// stays linked.
void ModelUnlink(HModel iModel, u32 actionPointId, HModel iLink) {
    CModel *parent = ModelGetInstance(iModel);
    CModel *child = (CModel *)HandleGetObject(iLink, MODEL_ACCESS_KEY);
    ASSERTMSG(child, "iLink");
    MdlInstanceUnlink(parent, actionPointId, child);
}

// ---- action points ----------------------------------------------------------------------------------------

void ModelGetActionPoint(HModel iModel, u32 actionPointId, TArray<GrVec3> *positions,
                         TArray<GrVec3> *directions) {
    // Results are appended, one for every point that carries the id, so callers clear the arrays
    // themselves. A model without geometry adds nothing.
    CModel *m = ModelGetInstance(iModel);
    if (!(m->m_flags & MODEL_FLAG_BUILT)) return;
    const bool animated = (m->m_flags & MODEL_FLAG_ANIMATED) != 0;
    for (u32 i = 0; i < m->m_actionPointCount; ++i) {
        if (ActionPointId(m->m_skel, i) != actionPointId) continue;
        // Until the model has been animated its points have no computed place, so the model's own
        // position and forward direction stand in.
        positions->Add(animated ? m->m_actionPoints[i].position : m->m_position);
        if (directions) directions->Add(animated ? m->m_actionPoints[i].direction : m->m_forward);
    }
}

// Answers for kind 2 only. On a return of 0 neither position nor radius has been written.
u32 ModelGetFocusPoint(HModel iModel, u32 kind, GrVec3 *position, f32 *radius) {
    ASSERTMSG(radius, "radius");
    if (kind != 2) return 0;
    TArray<GrVec3> points{4};
    ModelGetActionPoint(iModel, MODEL_FOCUS_ACTION_POINT, &points, nullptr);
    // The focus must be unambiguous: no such point, or several with the same id, counts as none.
    if (points.Count() != 1) return 0;
    *position = points[0];
    *radius = ModelGetInstance(iModel)->m_skel->m_contents.cylinders[2].radius;
    return 1;
}

// Ids are appended in record order, and an id shared by several points appears several times.
void ModelGetActionPointIds(HModel iModel, TArray<u32> *ids) {
    CModel *m = ModelGetInstance(iModel);
    ids->Reserve(m->m_actionPointCount);
    for (u32 i = 0; i < m->m_actionPointCount; ++i) ids->Add(ActionPointId(m->m_skel, i));
}

u32 ModelGetLinkActionPoint(HModel iModel) {
    return ModelGetInstance(iModel)->m_skel->m_contents.linkActionPoint;
}

// ---- the records ----------------------------------------------------------------------------------------

void ModelGetBoundingCylinder(HModel iModel, u32 index, f32 *radius, f32 *top, f32 *bottom) {
    CModel *m = ModelGetInstance(iModel);
    ASSERT(index < 3);
    const MdlBoundCylinder &c = m->m_skel->m_contents.cylinders[index];
    *radius = c.radius;
    *top = c.top;
    *bottom = c.bottom;
}

// A null handle is allowed and gives 0. These flags come from the geometry's data; the function
// below reads the skeleton's own.
u32 ModelGetClassFlags(HModel iModel) {
    CModel *m = iModel ? ModelGetInstance(iModel) : nullptr;
    return m ? m->m_geom->m_contents.classFlags : 0;
}

u32 ModelGetSkeletonClassFlags(HModel iModel) {
    CModel *m = iModel ? ModelGetInstance(iModel) : nullptr;
    return m ? m->m_skel->m_contents.classFlags : 0;
}

f32 ModelGetBaseScale(HModel iModel) {
    const f32 s = ModelGetInstance(iModel)->m_skel->m_contents.baseScale;
    // A stored scale of zero counts as not set, which also keeps callers from scaling a model to
    // nothing.
    return s == 0 ? 1.0f : s;
}

void ModelGetFileName(HModel iModel, u32 chars, wchar *filename) {
    ASSERTMSG(filename, "filename");
    StrCopy(filename, ModelGetInstance(iModel)->m_skel->FileName(), chars);
}

u32 ModelHasGeometry(HModel iModel) {
    return (ModelGetInstance(iModel)->m_flags & MODEL_FLAG_BUILT) ? 1 : 0;
}

u32 ModelHasBeenAnimated(HModel iModel) {
    return (ModelGetInstance(iModel)->m_flags & MODEL_FLAG_ANIMATED) ? 1 : 0;
}

void ModelGetSequenceSoundFiles(HModel iModel, u32 sequenceKey, TArray<const wchar *> *files) {
    ASSERTMSG(files, "files");
    // Collects the sound names of all events of one sequence, in table order. A key without events
    // adds nothing.
    const MdlSkelContents &s = ModelGetInstance(iModel)->m_skel->m_contents;
    // The sound table: the sequence-index column, sorted.
    const u8 *keys = s.soundBlock;
    // The event records start right behind the key column of four bytes per event, and record i
    // belongs to key i.
    const u8 *events = s.soundBlock + 4 * s.soundEventCount;
    // Finds the first key not below sequenceKey. For keys 2, 5, 5, 9 and key 5, hi falls to 2 and
    // then 1, and lo rises to 1; the loop below then takes entries 1 and 2.
    u32 lo = 0, hi = s.soundEventCount;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (MdlGetU32(keys + 4 * mid) < sequenceKey)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The bound is tested before the key is read, because lo equals the count when all keys are
    // smaller.
    for (u32 i = lo; i < s.soundEventCount && MdlGetU32(keys + 4 * i) == sequenceKey; ++i)
        files->Add(s.soundNames[MdlGetU32(events + MDL_RESOLVED_SOUND_EVENT_BYTES * i + 4)]);
}

// ---- effects, parameters, views ---------------------------------------------------------------------------

void ModelEffectAdd(HModel iModel, u32 effectId) {
    ModelGetInstance(iModel)->AddEffect(effectId);
}

void ModelEffectRemove(HModel iModel, u32 effectId) {
    ModelGetInstance(iModel)->RemoveEffect(effectId);
}

void ModelSetParam(HModel iModel, u32 param, f32 a, f32 b, f32 c, f32 d) {
    const f32 values[4] = {a, b, c, d};
    ModelGetInstance(iModel)->SetParam(param, values);
}

void ModelSetMaterialType(HModel iModel, u32 type) {
    ModelGetInstance(iModel)->ChangeMaterialView(type);
}

void ModelSetEffectModelKind(HModel iModel, u32 kind) {
    ModelGetInstance(iModel)->SetEffectModel(kind);
}

// ---- textures -------------------------------------------------------------------------------------------

void ModelGetTexture(HModel iModel, u32 blitTexId, HGrTexture *instanceTexture, HGrTexture *fileTexture) {
    // Either output may be null if it is not wanted. Each texture returned is a duplicate handle
    // that the caller must close, and a missing one gives null.
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    if (instanceTexture)
        *instanceTexture = m->m_blitTexs[blitTexId] ? GrTextureDuplicate(m->m_blitTexs[blitTexId]) : nullptr;
    if (fileTexture) {
        HGrTexture t = m->m_geom->m_contents.blitBaseTexs[blitTexId];
        *fileTexture = t ? GrTextureDuplicate(t) : nullptr;
    }
}

void ModelSetBlitTexture(HModel iModel, u32 blitTexId, HGrTexture texture) {
    ModelGetInstance(iModel)->SetBlitTexture(blitTexId, texture);
}

void ModelRestoreBlitTexture(HModel iModel, u32 blitTexId) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture source = m->m_geom->m_contents.blitBaseTexs[blitTexId];
    // Copies the file's pixels over the instance's texture. The handle stays the same, so
    // materials that use it need no new binding.
    if (m->m_blitTexs[blitTexId] && source) GrTextureBlt(m->m_blitTexs[blitTexId], {0, 0}, source, 0);
}

// ---- drawing ------------------------------------------------------------------------------------------

void ModelSetRenderGroup(HModel iModel, u32 layer) {
    CModel *m = ModelGetInstance(iModel);
    if (m->m_grModel) GrModelSetLayer(m->m_grModel, layer);
    if (m->m_grEffectModel) GrModelSetLayer(m->m_grEffectModel, layer);
}

void ModelSetImpostorDistance(HModel iModel, f32 distance) {
    CModel *m = ModelGetInstance(iModel);
    if (!(m->m_flags & MODEL_FLAG_BUILT) || !(m->m_skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR))
        return;
    // Zero asks for the distance stored with the skeleton, so it must be replaced before the
    // square is taken.
    if (distance == 0) distance = m->m_skel->m_contents.impostorDistance;
    // The square keeps the sign: 50 gives 2500 and -50 gives -2500.
    m->m_impostorDistSq = distance * std::fabs(distance);
    if (distance == INF) {
        m->m_flags &= ~MODEL_FLAG_IMPOSTOR_ACTIVE;
        m->m_flags |= MODEL_FLAG_MOVED;
    } else if (m->m_impostorId) {
        // Without an impostor id there is nothing to show, so the distance is stored but the flag
        // stays as it was.
        m->m_flags |= MODEL_FLAG_IMPOSTOR_ACTIVE;
    }
}

// The handle is not duplicated, unlike those of ModelGetTexture, and it may be null.
HGrModel ModelGetGrModel(HModel iModel) {
    return ModelGetInstance(iModel)->m_grModel;
}

// ---- collision --------------------------------------------------------------------------------------------

u32 ModelGetCollisionGeoset(HModel iModel, const GrVec3 &point, u32 layer, f32 radius, HGrGeoset *geoset,
                            u32 *checksum, u32 *geosetChanged) {
    // Cuts out the collision triangles above and below a point as a geoset in world space. The
    // caller keeps geoset and checksum between calls, with geoset null or a handle this function
    // may close.
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(layer, "layer");
    ASSERTMSG(geoset, "geoset");
    ASSERTMSG(checksum, "checksum");
    ASSERTMSG(geosetChanged, "geosetChanged");
    // The update runs before the placement is read, so that the sweep works with its result.
    g_mdlAnimationSeam.Get()->update(m);
    const MdlGeomContents &c = m->m_geom->m_contents;
    // Layers count from 1, as ModelIntersectRay reports them; layer 1 is collisionGeosets[0].
    ASSERTMSG(layer - 1 < c.collisionCount, "layer < m_collisionCount");
    s_scratchVertices.SetCount(0);
    GrTransformPush(GR_TRANSFORM_WORLD);
    LoadWorld(m);
    // The sweep runs straight down, as positive z points down: for a point at z 100 it starts at
    // -11900.
    GrGeosetCollectHits(c.collisionGeosets[layer - 1], {point.x, point.y, point.z - SWEEP_HEIGHT}, {0, 0, 1},
                        radius, &s_scratchVertices);
    const GrMatrix world = m->Placement(true);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    u32 changed = 1;
    if (!s_scratchVertices.Count()) {
        *checksum = 0;
        // With nothing hit, the old geoset is dropped and the result counts as changed, even if
        // there was none before.
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
    } else {
        // The sum covers the vertex count and the raw bits of each coordinate. It is taken from
        // world positions, so moving the instance normally changes it even when the same triangles
        // are hit.
        u32 sum = s_scratchVertices.Count();
        for (u32 i = 0; i < s_scratchVertices.Count(); ++i) {
            GrVec3 &v = s_scratchVertices[i];
            v = GrMatrixTransformPoint(world, v);
            u32 bx, by, bz;
            memcpy(&bx, &v.x, 4);
            memcpy(&by, &v.y, 4);
            memcpy(&bz, &v.z, 4);
            sum = (sum << 4) ^ bz ^ bx ^ by;
        }
        // An equal sum keeps the caller's geoset and saves building a new one.
        if (*geoset && sum == *checksum) {
            changed = 0;
        } else {
            HandleCloseSafe(*geoset);
            s_scratchIndices.SetCount(s_scratchVertices.Count());
            // Vertices are not shared, so the indices simply count up. Being 16 bits wide, they
            // can number at most 65536 vertices.
            for (u32 i = 0; i < s_scratchIndices.Count(); ++i) s_scratchIndices[i] = (u16)i;
            *geoset = GrGeosetCreate(s_scratchVertices.Count(), GR_FVF_POSITION, s_scratchVertices.Ptr(),
                                     s_scratchIndices.Count(), s_scratchIndices.Ptr(), 0);
            *checksum = sum;
        }
    }
    *geosetChanged = changed;
    return changed;
}

u32 ModelIntersectRay(HModel iModel, const GrVec3 &start, const GrVec3 &direction, f32 radius, f32 *dist,
                      u32 *layer) {
    // On entry dist holds the farthest distance allowed, on a hit the distance found. On a miss it
    // is unchanged and layer is 0.
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(dist, "dist");
    ASSERTMSG(layer, "layer");
    g_mdlAnimationSeam.Get()->update(m);
    const MdlGeomContents &c = m->m_geom->m_contents;
    const f32 limit = *dist;
    GrTransformPush(GR_TRANSFORM_WORLD);
    LoadWorld(m);
    u32 hit = 0;
    // The search ends at the first layer hit in data order, which need not be the nearest: once
    // layer 1 is hit, layer 2 is not tested.
    for (u32 i = 0; i < c.collisionCount && !hit; ++i) {
        f32 d = limit;
        if (GrGeosetIntersectCylinder(c.collisionGeosets[i], start, direction, radius, &d)) {
            *dist = d;
            hit = i + 1;
        }
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    *layer = hit;
    return hit ? 1 : 0;
}

u32 ModelQueryAltitude(HModel iModel, const GrVec3 &point, u32 layer, f32 radius, f32 *height) {
    CModel *m = ModelGetInstance(iModel);
    ASSERTMSG(height, "height");
    ASSERTMSG(layer, "layer");
    g_mdlAnimationSeam.Get()->update(m);
    const MdlGeomContents &c = m->m_geom->m_contents;
    // A layer the model does not have is an ordinary miss here, while ModelGetCollisionGeoset
    // asserts on it.
    if (layer > c.collisionCount) return 0;
    f32 d = INF;
    GrTransformPush(GR_TRANSFORM_WORLD);
    LoadWorld(m);
    const bool hit = GrGeosetIntersectCylinder(
        c.collisionGeosets[layer - 1], {point.x, point.y, point.z - SWEEP_HEIGHT}, {0, 0, 1}, radius, &d);
    // The pop comes before the early return, so the transform stack is balanced on a miss too.
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    // A miss leaves height unwritten. On a hit, the distance counts from the raised start: point z
    // 100 and distance 12030 give 100 - 12000 + 12030 = 130, which is 30 below the point.
    if (!hit) return 0;
    *height = point.z - SWEEP_HEIGHT + d;
    return 1;
}

// ---- collision and sight data -----------------------------------------------------------------------------

void ModelReadCollisionInfo(HFile file, u32 *skelClassFlags, u32 *geomClassFlags,
                            TArray<ModelCollisionRecord> *planes, TArray<ModelCollisionRecord> *cylinders) {
    // The flags are cleared first, so a null file or a failed lock leaves 0 and not old values.
    if (skelClassFlags) *skelClassFlags = 0;
    if (geomClassFlags) *geomClassFlags = 0;
    if (!file) return;
    u32 bytes = 0;
    const u8 *data = (const u8 *)FileLockData(file, &bytes);
    if (!data) return;
    MdlParseCollisionInfo(data, bytes, skelClassFlags, geomClassFlags, planes, cylinders);
    FileUnlockData(file, data);
}

void ModelReadSightPlanes(HFile file, TArray<u8> *flags, TArray<u32> *planeCounts, TArray<GrPlane> *planes) {
    ASSERTMSG(flags, "flags");
    ASSERTMSG(planeCounts, "planeCounts");
    ASSERTMSG(planes, "planes");
    if (!file) return;
    u32 bytes = 0;
    const u8 *data = (const u8 *)FileLockData(file, &bytes);
    if (!data) return;
    u32 kind = 0;
    // A kind the sight code does not know ends the reading (logged, not fatal).
    if (!MdlParseSightPlanes(data, bytes, flags, planeCounts, planes, &kind))
        LogPrintf(2, u"Model: sight planes of unknown kind %u", kind);
    // The data is unlocked after an unknown kind as well, since the lock was taken either way.
    FileUnlockData(file, data);
}
