// The model clock and the render step: once a frame ModelSystemUpdate advances the clock and the model
// system's housekeeping; each owner then calls ModelRender for every instance it shows, which advances the
// instance's sequences, selects its detail level, evaluates its pose and appends its graphics models to the
// caller's queue, and does the same for the models linked to its action points.
#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdlload.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

constexpr u32 W = GR_TRANSFORM_WORLD;
// Ticks between purges of the unused model files.
constexpr i32 FLUSH_TICKS = 1000000;
// Length of the fade-in of an instance whose materials arrive late.
constexpr i32 FADE_TICKS = 40000;
// Flags that make an instance animated: a changed placement, impostors, clouds, colours, tracks, materials.
constexpr u32 MODEL_FLAGS_ANIMATED_MASK = 0xFC000000;
// Tested in m_flags by SelectDetail, where it holds the level at 1 whatever the distance.
constexpr u32 MODEL_CREATE_FULL_DETAIL = 0x10;

// Linked-model skeleton class flags.
constexpr u32 SKEL_CLASS_HIDE_WITH_CLOUDS = 0xF2;
// A linked model of this class is animated even while its action point is not valid.
constexpr u32 SKEL_CLASS_ALWAYS_LINKED = 0x4;
// Places the linked model at its owner's position without the owner's axes.
// SKEL_CLASS_AT_PLACEMENT uses the whole placement; if both are set, this one wins.
constexpr u32 SKEL_CLASS_AT_POSITION = 0x40;
constexpr u32 SKEL_CLASS_AT_PLACEMENT = 0x80;

i32 s_flushTicks = 0;

// The seam's defaults describe an absent impostor system: available() is false, so Render does not
// ask for a draw, and a fade of -1 lets Animate apply the target opacity.
void NoFrame(u32) {}
bool NotAvailable() {
    return false;
}
bool NotDrawn(CModel *, TArray<HGrModel> *, u32) {
    return false;
}
i32 NeverFaded(u32) {
    return -1;
}

void Append(TArray<HGrModel> *queue, HGrModel model) {
    if (model) queue->Add(model);
}

} // namespace

// There are 100000 ticks in a second, so 0.5 s is 50000, FADE_TICKS is 0.4 s and FLUSH_TICKS is 10
// s. The fraction is cut off, so a step under 10 microseconds counts as 0.
i32 MdlTicksFromSeconds(f32 seconds) {
    return (i32)(seconds * 100000.0f);
}

TSeam<MdlImpostorRenderProcs> g_mdlImpostorFrameSeam({NoFrame, NotAvailable, NotDrawn, NeverFaded});

void ModelSystemUpdate(f32 seconds) {
    const i32 ticks = MdlTicksFromSeconds(seconds);
    // The impostor hook gets the clock value from before this frame's advance.
    g_mdlImpostorFrameSeam.Get()->frame(s_modelClock);
    s_modelClock += (u32)ticks;
    ModelPreloadUpdate();
    s_flushTicks += ticks;
    // An expired record can outlive its 125 ms by up to about ten seconds, since the purge runs
    // only when this counter fills. The excess over FLUSH_TICKS is dropped.
    if (s_flushTicks >= FLUSH_TICKS) {
        s_flushTicks = 0;
        MdlPurgeUnusedFiles();
    }
    ModelMtlsAge(ticks);
}

void ModelGetPlacementMatrix(const GrVec3 &position, const GrVec3 &forward, const GrVec3 &up, f32 scale,
                             f32 row0[4], f32 row1[4], f32 row2[4]) {
    // The first row is the cross product of the other two, so the result is a pure rotation only
    // if forward and up are perpendicular unit vectors. Forward (0, 1, 0) with up (0, 0, -1) gives
    // the identity.
    const GrVec3 &f = forward, &u = up;
    const f32 rows[3][4] = {
        {f.z * u.y - u.z * f.y, u.x * f.z - f.x * u.z, u.x * f.y - f.x * u.y, position.x},
        {-f.x, f.y, -f.z, position.y},
        {-u.x, u.y, -u.z, position.z},
    };
    f32 *out[3] = {row0, row1, row2};
    // The scale applies to the three axis columns only; the position in the fourth column is
    // copied as it is.
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) out[r][c] = c < 3 ? rows[r][c] * scale : rows[r][c];
}

// Overwrites the current world transform, so a caller that still needs the old one must push it
// first, as MdlAnimationUpdate does.
void CModel::LoadPlacement(bool setSlots) {
    GrTransformIdentity(W);
    if (m_flags & MODEL_FLAG_AXES) {
        const GrMatrix placement = Placement(false);
        GrTransformMultiply(W, placement.m, placement.m + 4, placement.m + 8);
    } else {
        GrTransformTranslate(W, m_position);
    }
    if (m_scale != 1.0f) GrTransformScale(W, m_scale);
    if (setSlots) {
        if (m_grModel) GrModelSetTransform(m_grModel, 0);
        if (m_grEffectModel) GrModelSetTransform(m_grEffectModel, 0);
    }
}

bool CModel::CheckMaterialsReady() {
    // Once set, the flag spares further checks. If the first check already succeeds,
    // FLAGS2_FADE_IN is not set and the model appears at full target opacity; a failed check is
    // what requests the fade.
    if (m_flags2 & FLAGS2_MATERIALS_READY) return true;
    m_flags |= 0x20;
    if (MaterialsReady()) {
        m_flags2 |= FLAGS2_MATERIALS_READY;
        m_fadeStart = s_modelClock;
        return true;
    }
    m_flags2 |= FLAGS2_FADE_IN;
    return false;
}

// Returns the longest time left among the model's own clouds and, recursively, those of its linked
// models. With stop false it only asks. Animate takes 0 to mean that no particles remain.
f32 CModel::StopEmitters(bool stop) {
    f32 left = 0;
    if (stop) m_flags |= MODEL_FLAG_EMITTERS_STOPPED;
    for (u32 i = 0; i < m_clouds.Count(); ++i)
        left = std::fmax(left, stop ? GrCloudStop(m_clouds[i]) : GrCloudGetTimeLeft(m_clouds[i]));
    for (u32 a = 0; a < m_actionPointCount; ++a) {
        const TArray<CModel *> *links = m_actionPoints ? m_actionPoints[a].links : nullptr;
        for (u32 i = 0; links && i < links->Count(); ++i) left = std::fmax(left, (*links)[i]->StopEmitters(stop));
    }
    return left;
}

f32 ModelStopEmitters(HModel iModel, bool stop) {
    return ModelGetInstance(iModel)->StopEmitters(stop);
}

void CModel::SelectDetail(u32 *renderFlags) {
    if (!(m_flags & MODEL_FLAG_BUILT)) return;
    const MdlGeomContents &c = m_geom->m_contents;
    if (!(*renderFlags & MODEL_RENDER_NO_DETAIL)) {
        const GrVec3 eye = ModelGetView().eye;
        const f32 dx = m_position.x - eye.x, dy = m_position.y - eye.y, dz = m_position.z - eye.z;
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        const MdlBoundCylinder &cyl = m_skel->m_contents.cylinders[0];
        const f32 size = std::fmax(2 * cyl.radius, cyl.top - cyl.bottom);
        // Scales the squared distance by size, so larger models keep their detail further out. At
        // the default size of 72 the factor is 1 and the limits are 500 and 1250 units (500 * 500
        // = 250000). At size 144 the factor is 0.5, and level 1 reaches to about 707 units.
        const f32 m = (72.0f / size) * d2;
        u32 level = m < 250000.0f ? 1 : m < 1562500.0f ? 2 : 4;
        if (ModelFullDetailCount() || (m_flags & MODEL_CREATE_FULL_DETAIL)) level = 1;
        // The level is kept as bit 1, 2 or 4 of m_flags2, so submodels are touched only when it
        // changes. The index turns it into 0, 1 or 2, the place among a submodel's three geosets.
        if (level != (m_flags2 & FLAGS2_DETAIL_MASK)) {
            const u32 index = level == 1 ? 0 : level == 2 ? 1 : 2;
            for (u32 i = 0; i < c.submodels.count; ++i) {
                // Submodels with this bit set are hidden at the coarsest level.
                if (MdlGetU16(c.submodels.records[i] + 2) & 1)
                    GrModelSetSubmodelVisible(m_grModel, i, level != 4);
                // A null geoset leaves the submodel with the geometry it already has.
                if (c.submodelGeosets[3 * i + index])
                    GrModelSetSubmodelGeometry(m_grModel, i, c.submodelGeosets[3 * i + index]);
            }
            m_flags |= MODEL_FLAG_MOVED;
            m_flags2 = (m_flags2 & ~FLAGS2_DETAIL_MASK) | level;
        }
    }
    // The change goes back through the caller's variable, and Render hands the flags on to
    // Animate, so the models linked to this one get it too.
    if (m_flags & MODEL_FLAG_EMITTERS_STOPPED) *renderFlags |= MODEL_RENDER_NO_GEOSETS;
    const u32 geosets = c.submodels.count;
    if (*renderFlags & MODEL_RENDER_NO_CLOUDS) {
        // Clouds follow the geosets in the submodel numbering: with 5 geosets, cloud 2 is submodel
        // 7. FLAGS2_CLOUDS_HIDDEN remembers the hiding, so they are shown again once, when the
        // render flag is gone.
        for (u32 i = 0; i < m_clouds.Count(); ++i) GrModelSetSubmodelVisible(m_grModel, geosets + i, 0);
        m_flags2 |= FLAGS2_CLOUDS_HIDDEN;
    } else if (m_flags2 & FLAGS2_CLOUDS_HIDDEN) {
        for (u32 i = 0; i < m_clouds.Count(); ++i) GrModelSetSubmodelVisible(m_grModel, geosets + i, 1);
        m_flags2 &= ~FLAGS2_CLOUDS_HIDDEN;
    }
    if (*renderFlags & MODEL_RENDER_NO_GEOSETS) {
        for (u32 i = 0; i < geosets; ++i) GrModelSetSubmodelVisible(m_grModel, i, 0);
        m_flags2 |= FLAGS2_GEOSETS_HIDDEN;
        return;
    }
    if (m_flags2 & FLAGS2_GEOSETS_HIDDEN) {
        for (u32 i = 0; i < geosets; ++i) GrModelSetSubmodelVisible(m_grModel, i, 1);
        m_flags2 &= ~FLAGS2_GEOSETS_HIDDEN;
    }
}

// Sets no transform and advances nothing; the models are drawn as last placed. Opacity 0 leaves
// out the main model but not the effect model.
void CModel::Queue(TArray<HGrModel> *queue) {
    if (m_opacity) Append(queue, m_grModel);
    Append(queue, m_grEffectModel);
    if (!(m_flags & MODEL_FLAG_BUILT) || !m_linkedCount) return;
    for (u32 a = 0; a < m_actionPointCount; ++a) {
        const MdlActionPointState &state = m_actionPoints[a];
        if (!state.valid || !state.links) continue;
        for (u32 i = 0; i < state.links->Count(); ++i) (*state.links)[i]->Queue(queue);
    }
}

// Expects the model's placement in the world transform: Render loads it for the top model, and the
// loop below for each linked one. The returned flags tell the owner whether anything still moves.
// A null queue advances the sequences without evaluating a pose.
u32 CModel::Animate(i32 ticks, TArray<HGrModel> *queue, u32 renderFlags) {
    if (m_flags & MODEL_FLAG_MOVING_SOUNDS) UpdateSounds();
    if (!(m_flags & MODEL_FLAG_BUILT) || !(m_flags & (MODEL_FLAG_PER_FRAME | MODEL_FLAG_MOVED))) {
        // Nothing moves: the placement alone.
        if (queue) {
            if (m_grModel) GrModelSetTransform(m_grModel, 0);
            if (m_opacity) Append(queue, m_grModel);
            Append(queue, m_grEffectModel);
        }
        return m_flags;
    }
    // Cleared only when there is a queue, so a change seen in an update without drawing is kept
    // for the next drawn frame.
    if (queue) m_flags &= ~MODEL_FLAG_MOVED;
    const f32 weight = AdvanceAnimation(ticks);
    // For such a model, returning without MODEL_FLAG_MOVED tells the owner's loop to unlink it, so
    // the flag is set again below while a cloud has time left.
    if ((m_flags & MODEL_FLAG_LINK_GEOMETRY) && !(m_flags & MODEL_FLAG_MOVED)) {
        // A one-shot attachment whose sequence has ended lives on while its particles do.
        if (StopEmitters(true) == 0) return m_flags;
        m_flags |= MODEL_FLAG_MOVED;
    }
    if (!queue) return m_flags;

    CheckMaterialsReady();
    if (m_fadeStart && (m_flags2 & FLAGS2_FADE_IN)) {
        // The opacity rises linearly: with a target of 255, 10000 ticks after the start it is 255
        // * 0.25, cut to 63. From FADE_TICKS on the full target applies and the flag is cleared.
        f32 o = (f32)m_opacityTarget / 255.0f;
        const i32 since = (i32)(s_modelClock - m_fadeStart);
        if (since < FADE_TICKS)
            o = o * (f32)since / (f32)FADE_TICKS;
        else
            m_flags2 &= ~FLAGS2_FADE_IN;
        SetAppliedOpacity((u32)(o * 255.0f));
    } else if (m_opacityTarget != m_opacity &&
               (!m_impostorId || g_mdlImpostorFrameSeam.Get()->fade(m_impostorId) == -1)) {
        // Reached when the model has no impostor or its fade reports -1. With any other value the
        // opacity is left alone here.
        SetAppliedOpacity(m_opacityTarget);
    }
    // With evaluate-only set or materials not ready, the model is not queued, but its pose,
    // effects and linked models are still processed.
    if (!(renderFlags & MODEL_RENDER_EVALUATE_ONLY) && (m_flags2 & FLAGS2_MATERIALS_READY)) {
        if (m_opacity) Append(queue, m_grModel);
        Append(queue, m_grEffectModel);
    }
    // Kept so that MdlAnimationUpdate can evaluate the same pose again without advancing time.
    m_poseWeight = weight;
    AnimateSkeleton(weight);
    AnimateEffects(ticks, !(renderFlags & MODEL_RENDER_NO_DETAIL));
    m_flags |= MODEL_FLAG_ANIMATED;

    if (!m_linkedCount) return m_flags;
    u32 accumulated = 0;
    for (u32 a = 0; a < m_actionPointCount; ++a) {
        MdlActionPointState &state = m_actionPoints[a];
        const u32 pointId = MdlGetU32(m_skel->m_contents.actionPoints + MDL_ACTION_POINT_BYTES * a);
        // The index is advanced inside the loop, because unlinking a finished model moves the next
        // one into its place.
        for (u32 i = 0; state.links && i < state.links->Count();) {
            CModel *linked = (*state.links)[i];
            const u32 classFlags = linked->m_skel->m_contents.classFlags;
            // A skipped model is not advanced this frame either, so its sequences stand still
            // until its action point is valid again.
            if ((!state.valid && !(linked->m_flags & MODEL_FLAG_LINK_OPTION4) &&
                 !(classFlags & SKEL_CLASS_ALWAYS_LINKED)) ||
                (linked->m_flags & MODEL_FLAG_IMPOSTOR_PLACED)) {
                ++i;
                continue;
            }
            // A copy per linked model, since SelectDetail may add flags that must not reach its
            // siblings.
            u32 flags = renderFlags;
            if ((renderFlags & MODEL_RENDER_NO_CLOUDS) && (classFlags & SKEL_CLASS_HIDE_WITH_CLOUDS))
                flags |= MODEL_RENDER_EVALUATE_ONLY;
            if (linked->m_grModel) GrModelLoadTransform(linked->m_grModel, 0);
            if (linked->m_scale != 1.0f) GrTransformScale(W, linked->m_scale);
            // SelectDetail measures the distance from m_position, so a linked model is judged at
            // its owner's position.
            linked->m_position = m_position;
            if (classFlags & (SKEL_CLASS_AT_POSITION | SKEL_CLASS_AT_PLACEMENT)) {
                GrTransformIdentity(W);
                if (classFlags & SKEL_CLASS_AT_POSITION) {
                    GrTransformTranslate(W, m_position);
                } else {
                    const GrMatrix placement = Placement(false);
                    GrTransformMultiply(W, placement.m, placement.m + 4, placement.m + 8);
                }
                if (linked->m_grModel) GrModelSetTransform(linked->m_grModel, 0);
            }
            linked->SelectDetail(&flags);
            const u32 before = queue->Count();
            const u32 result = linked->Animate(ticks, queue, flags);
            if ((linked->m_flags & MODEL_FLAG_LINK_GEOMETRY) && !(result & MODEL_FLAG_MOVED)) {
                ASSERTMSG(before == queue->Count(), "oldQueueCount==grModels->Count()");
                const u32 count = state.links->Count();
                MdlInstanceUnlink(this, pointId, linked);
                // If the list got shorter, the same index now names the next model. Otherwise the
                // loop must step on, or it would meet this model forever.
                if (state.links->Count() < count) continue; // the list moved down
                ++i;
                continue;
            }
            accumulated |= result;
            ++i;
        }
    }
    // A linked model that still moves marks its owner as moved, so that the owner's next Animate
    // does not take the early exit and leave it behind.
    if (accumulated & MODEL_FLAGS_ANIMATED_MASK) m_flags |= MODEL_FLAG_MOVED;
    return m_flags;
}

void CModel::Render(i32 ticks, TArray<HGrModel> *queue, u32 renderFlags) {
    if ((m_flags & MODEL_FLAG_IMPOSTOR_ACTIVE) && g_mdlImpostorFrameSeam.Get()->available()) {
        // While impostors are disabled the model is drawn in full, so an opacity that differs from
        // the target is corrected first.
        if (ModelImpostorsDisabledCount()) {
            if (m_opacityTarget != m_opacity) SetAppliedOpacity(m_opacityTarget);
        } else if (g_mdlImpostorFrameSeam.Get()->draw(this, queue, renderFlags)) {
            return;
        }
    }
    SelectDetail(&renderFlags);
    // The cheap path for a model with nothing animated: it is queued as it stands, without loading
    // a placement or advancing time.
    if (!(m_flags & MODEL_FLAGS_ANIMATED_MASK)) {
        if (queue) Queue(queue);
        return;
    }
    if (queue) LoadPlacement(true);
    Animate(ticks, queue, renderFlags);
}

void ModelRender(HModel iModel, f32 seconds, TArray<HGrModel> *grModels, u32 renderFlags) {
    ModelGetInstance(iModel)->Render(MdlTicksFromSeconds(seconds), grModels, renderFlags);
}

// The animation seam's update: the placement and the pose of the latest frame, for the queries.
void MdlAnimationUpdate(CModel *model) {
    if (!(model->m_flags & MODEL_FLAG_BUILT)) return;
    // Saves the world transform, which LoadPlacement overwrites, so that queries outside the
    // render step leave it as it was.
    GrTransformPush(W);
    model->LoadPlacement(true);
    // Uses the weight stored by the last drawn Animate. A model without per-frame work gets its
    // placement only.
    if (model->m_flags & MODEL_FLAG_PER_FRAME) model->AnimateSkeleton(model->m_poseWeight);
    GrTransformPop(W, 1);
}
