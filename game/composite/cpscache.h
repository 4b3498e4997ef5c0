// Monster models through the skin cache, and the calls the composites make into modules that do not
// offer them yet.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "engine/gr/grmatrix.h"
#include "engine/model/model.h"

// The character client's appearance word of a monster agent (bytes 0-2 signed hue, saturation and value
// steps, byte 3 the scale in percent; a scale of 0 counts as 100). Default: the character client's
// (CharCliAgentGetAppearance); tests put words of their own here.
struct CompositeCharProcs {
    u32 (*agentGetAppearance)(u32 agentId);
};
extern TSeam<CompositeCharProcs> g_compositeCharSeam;

// The model system's switch of a model (a named on/off state of its geometry). Default: nothing.
struct CompositeModelProcs {
    void (*setSwitch)(HModel model, u32 switchId, u32 on);
};
extern TSeam<CompositeModelProcs> g_compositeModelSeam;

HModel CompositeCacheCreateMonsterModel(u32 agentId, u32 classWord, const GrVec3 &position);
// The agent's visible composite ids (at most 7; an eighth is logged and dropped); returns the count.
u32 CompositeEnumMonsterParts(u32 agentId, u32 ids[8]);
