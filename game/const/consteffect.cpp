/*
 * Reads visual effect rows and picks the model file to load, asking the mission client through
 * g_missionCliSeam about the region.
 */
#include "game/const/consteffect.h"

#include "base/core/assert.h"
#include "game/const/constmissioncli.h"

#include "game/const/constgen/consteffect.inc"

static_assert(arrsize(s_effect) == EFFECTS);

const ConstEffect *ConstEffectGet(u32 index) {
    ASSERT(index < arrsize(s_effect));
    return &s_effect[index];
}

u32 ConstEffectGetModelFile(u32 index) {
    const ConstEffect &effect = *ConstEffectGet(index);
    // Rows without an alternative skip the call through the seam.
    if (effect.altModelFile && g_missionCliSeam.Get()->isRegionAltContent()) return effect.altModelFile;
    return effect.modelFile;
}
