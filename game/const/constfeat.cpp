/*
 * Looks up one generated feat row by its index, asserted below FEATS.
 */
#include "game/const/constfeat.h"

#include "base/core/assert.h"

#include "game/const/constgen/constfeat.inc"

static_assert(arrsize(s_featData) == FEATS);

const ConstFeat *ConstFeatGet(u32 index) {
    ASSERT(index < arrsize(s_featData));
    return &s_featData[index];
}
