/*
 * Builds the composites of monsters. A model is made from explicit files or from an agent's class
 * word, then wrapped in a newly allocated composite that is returned to the caller. Only the agent
 * path derives a scale, from the agent's appearance, and parts can be refreshed later on the same
 * model.
 */
#include "base/core/assert.h"
#include "game/char/cli/chcliapi.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpscache.h"
#include "game/composite/data/cpsdata.h"

HModel CompositeCreateMonsterModel(u32 modelFileId, u32 geometryFileId, const GrVec3 &position) {
    const HGrTexture textures[MODEL_NUM_TEX_BLITIDS] = {};
    wchar path[4];
    CompositeDataMakePath(modelFileId, path, 4);
    HModel model = nullptr;
    if (geometryFileId) {
        model = ModelCreateFromSkeleton(path, position, 0, textures);
        if (model) ModelSetGeometryIds(model, 1, &geometryFileId, nullptr);
    }
    // Reached when there is no geometry file and also when the skeleton route returned null, so
    // both cases share one fallback.
    if (!model) model = ModelCreate(path, position, 0, textures);
    ModelSetRenderGroup(model, 1);
    return model;
}

CICompositeMonster *CompositeMonsterNew(u32 modelFileId, u32 geometryFileId, const GrVec3 &position, f32 *scale) {
    CICompositeMonster *composite = new CICompositeMonster;
    composite->m_model = CompositeCreateMonsterModel(modelFileId, geometryFileId, position);
    ASSERTMSG(composite->m_model, "model");
    if (scale) *scale = 1.0f;
    return composite;
}

CICompositeMonster *CompositeMonsterNewForAgent(u32 agentId, u32 classWord, const GrVec3 &position, f32 *scale) {
    CICompositeMonster *composite = new CICompositeMonster;
    composite->m_model = CompositeCacheCreateMonsterModel(agentId, classWord, position);
    ASSERTMSG(composite->m_model, "model");
    u32 percent = g_compositeCharSeam.Get()->agentGetAppearance(agentId) >> 24;
    // A scale byte of 0 (which the model system would refuse) counts as 100.
    if (!percent) percent = 100;
    // The model system takes scales in 0.05..20.
    f32 s = percent * 0.01f;
    // Only the low bound can be hit: the top byte is at most 255, giving 2.55, while 3 gives 0.03
    // and is raised to 0.05.
    if (s < 0.05f) s = 0.05f;
    if (percent != 100) ModelSetScale(composite->m_model, s);
    if (scale) *scale = s;
    return composite;
}

void CompositeMonsterRefreshParts(CIComposite *composite, u32 agentId) {
    ASSERTMSG(composite, "composite");
    ASSERTMSG(agentId, "agentId");
    const u32 *classData = CharCliAgentGetClassData(agentId);
    if (!classData || !(classData[4] & 0x4)) return;
    u32 ids[8];
    const u32 count = CompositeEnumMonsterParts(agentId, ids);
    // A count of zero keeps the geometry the model already has.
    if (count) ModelSetGeometryIds(composite->m_model, count, ids, nullptr);
}
