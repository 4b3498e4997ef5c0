// The instance side of materials: effect ids, blit textures, parameters, the effect constants and the tint.
#include "base/rtl/log.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/model/amet/ametformat.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlbytes.h"
#include "engine/model/mdleffects.h"
#include "engine/model/mdlinst.h"
#include "engine/model/mdltex.h"

#include <cstring>

namespace {

// The position of the first id byte not greater than id (4 when all are greater).
u32 EffectPosition(const u8 ids[4], u32 id) {
    // The ids are kept in descending order with unused zeros at the end. For 9, 5, 0, 0 both id 7
    // and id 5 give position 1; the caller tells insertion from a match by comparing the byte
    // there.
    u32 lo = 0, hi = 4;
    while (lo < hi) {
        const u32 mid = (lo + hi) / 2;
        if (ids[mid] > id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

// Since the ids are sorted, the key does not depend on the order in which effects were added: 9
// and 5 always give 0x0509.
u32 CModel::EffectKey() const {
    return (u32)m_effectIds[0] | (u32)m_effectIds[1] << 8 | (u32)m_effectIds[2] << 16 |
           (u32)m_effectIds[3] << 24;
}

void CModel::AddEffect(u32 id) {
    ASSERTMSG(id <= 255, "id<=255");
    if (!(m_flags & MODEL_FLAG_BUILT)) return;
    const u32 p = EffectPosition(m_effectIds, id);
    // Position 4 means four greater ids hold all the places, so the new one is ignored, as is one
    // already present.
    if (p == 4 || m_effectIds[p] == id) return;
    // A full list loses its smallest id: adding 7 to 9, 5, 3, 1 gives 9, 7, 5, 3.
    for (u32 i = 3; i > p; --i) m_effectIds[i] = m_effectIds[i - 1];
    m_effectIds[p] = (u8)id;
    ModelMtlsAcquire(m_geom, EffectKey(), m_blitTexs, TransformSlot(), &m_iOpaqueMtls, &m_flags);
    ApplyEffectConstants(m_iOpaqueMtls);
    if (m_flags & MODEL_FLAG_OPAQUE_VIEW) ApplyTint();
    // The acquire call above receives m_flags and may change them, so the projection flag is
    // tested only now.
    if ((m_flags & MODEL_FLAG_PROJECTED) &&
        !(m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM)) {
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, {0.5f, 0.5f, 0});
        GrTransformScaleXyz(GR_TRANSFORM_TEXTURE, {0.5f, -0.5f, 1.0f});
        const bool identity =
            (m_geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) != 0;
        // The projection transform goes in the model's slot, or one further when the geometry also
        // reserves an identity transform.
        GrModelSetTextureTransform(m_grModel, (u32)TransformSlot() + (identity ? 1 : 0));
    }
    ApplyMaterials();
}

void CModel::RemoveEffect(u32 id) {
    ASSERTMSG(id <= 255, "id<=255");
    if (!(m_flags & MODEL_FLAG_BUILT)) return;
    const u32 p = EffectPosition(m_effectIds, id);
    if (p == 4 || m_effectIds[p] != id) return;
    // Closing the gap and clearing the end keeps the order that EffectPosition relies on: 9, 7, 5,
    // 3 without 7 becomes 9, 5, 3, 0.
    for (u32 i = p; i < 3; ++i) m_effectIds[i] = m_effectIds[i + 1];
    m_effectIds[3] = 0;
    ModelMtlsAcquire(m_geom, EffectKey(), m_blitTexs, TransformSlot(), &m_iOpaqueMtls, &m_flags);
    ApplyEffectConstants(m_iOpaqueMtls);
    ApplyMaterials();
}

void CModel::SetBlitTexture(u32 blitTexId, HGrTexture texture) {
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    // Both sets were acquired with the old blit textures, so they are released before the handle
    // changes, and their result bits are cleared with them.
    if (m_iOpaqueMtls) ModelMtlsRelease(m_geom, m_iOpaqueMtls);
    if (m_iFadeMtls) ModelMtlsRelease(m_geom, m_iFadeMtls);
    m_iOpaqueMtls = m_iFadeMtls = nullptr;
    m_flags &= ~MDL_MTLS_RESULT_MASK;
    HandleCloseSafe(m_blitTexs[blitTexId]);
    // The instance owns a duplicate, so the caller keeps its own handle. This is stored even
    // before the geometry is built.
    m_blitTexs[blitTexId] = texture ? GrTextureDuplicate(texture) : nullptr;
    if (!(m_flags & MODEL_FLAG_BUILT)) return;
    ModelGeomLoadTextures(m_geom, (m_flags & 0x80) != 0, m_blitTexs, m_flags);
    ModelMtlsAcquire(m_geom, EffectKey(), m_blitTexs, TransformSlot(), &m_iOpaqueMtls, &m_flags);
    // The fade set uses the fixed key 1, whatever the effects. Its result flags go to scratch so
    // that m_flags describes the opaque set alone.
    u32 scratch = 0;
    ModelMtlsAcquire(m_geom, 1, m_blitTexs, TransformSlot(), &m_iFadeMtls, &scratch);
    ApplyMaterials();
}

void CModel::SetParam(u32 param, const f32 values[4]) {
    ASSERTMSG(param < 4, "No valid case for switch variable 'param'");
    // Stored before the check for geometry, so a value set early is not lost.
    m_params[param] = {values[0], values[1], values[2], values[3]};
    if (!(m_flags & MODEL_FLAG_BUILT)) return;
    if (param == 0 && (m_flags & MODEL_FLAG_OPAQUE_VIEW)) ApplyTint();
    if (param == 3) m_flags |= MODEL_FLAG_RESEND_COLORS;
}

void CModel::ApplyEffectConstants(CModelMtls *mtls) {
    // Walks the submodels and sends the constant parameters of each one's material entry. The
    // opaque set must have been acquired first.
    ASSERTMSG(mtls && m_iOpaqueMtls, "iMtls&&m_iOpaqueMtls");
    const u8 *header = mtls->m_tableHeader;
    if (!header || !m_grModel) return;
    TArray<u32> components{16};
    MdlComponentMaterials(this, &components);
    const u32 names = AmetTarget(header, AMET_OFS_CONST_NAMES);
    const u32 values = AmetTarget(header, AMET_OFS_CONST_VALUES);
    for (u32 k = 0; k < components.Count(); ++k) {
        // k is the submodel and components[k] its material; one beyond this set is skipped.
        if (components[k] >= mtls->m_count) continue;
        const u8 *entry = mtls->m_mtls[components[k]].entry;
        if (!entry) continue;
        for (u32 p = 0; p < ModelEffectEntryParamCount(entry); ++p) {
            if (ModelEffectEntryParamKind(entry, p) != AMET_PARAM_CONST) continue;
            const u32 nameIndex = MdlGetU32(entry + AmetTarget(entry, AMET_ENTRY_OFS_PARAM_NAMES) + 4 * p);
            const char *name = (const char *)header + AmetTarget(header, names + 4 * nameIndex);
            // Values are 16 bytes each, so index 3 lies 48 bytes into the table. Copying avoids
            // relying on the data's alignment.
            GrVec4 value;
            memcpy(&value, header + values + 16 * ModelEffectEntryParamValue(entry, p), sizeof value);
            GrModelSetSubmodelConstant(m_grModel, k, GrMaterialConstantRegister1(name), value);
        }
    }
}

void CModel::ApplyTint() {
    if (!m_grModel) return;
    // The product is truncated and masked, not clamped: 0.5 gives 127, while 2.0 gives 510, which
    // wraps to 254.
    const u32 r = (u32)(i32)(255 * m_params[0].x) & 0xFF, g = (u32)(i32)(255 * m_params[0].y) & 0xFF,
              b = (u32)(i32)(255 * m_params[0].z) & 0xFF;
    const u32 color = 0xFF000000 | r << 16 | g << 8 | b;
    const u32 submodels = m_geom->m_contents.submodels.count;
    for (u32 i = 0; i < submodels; ++i) GrModelSetSubmodelColor(m_grModel, i, color);
    // Cloths come after the clouds in the graphics model: with three submodels and two clouds the
    // first cloth is 5. The clouds are not tinted.
    for (u32 j = 0; j < m_iCloths.Count(); ++j)
        GrModelSetSubmodelColor(m_grModel, submodels + m_clouds.Count() + j, color);
}

bool CModel::MaterialsReady() const {
    if (!m_iOpaqueMtls) return true; // the placeholder's material is a solid colour
    TArray<u32> used{16};
    const MdlGeomContents &c = m_geom->m_contents;
    if (m_flags & MODEL_FLAG_BUILT)
        for (u32 i = 0; i < c.submodels.count; ++i) used.Add(MdlGetU16(c.submodels.records[i]));
    // Only materials that submodels use are asked about; before the build the list is empty.
    return ModelMtlsReady(m_iOpaqueMtls, used.Count(), used.Ptr());
}
