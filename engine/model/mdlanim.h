// The animation state an instance keeps beside its channels: node overrides (deformers) and the streak
// emitters' slots the pose writes, and the model clock that loops texture animations and effects.
#pragma once

#include "base/core/types.h"
#include "engine/gr/grmatrix.h"

// One node driven by another sequence: a channel (flags, time, sequence index) and the node and weight.
struct MdlNodeOverride {
    u32 flags, time, sequence;
    u32 node; // 0-based
    f32 weight;
};

// Per streak emitter: the colour track index (1-based, 0 none) and the offset and direction the pose turns
// into the world.
struct MdlStreakEmitterSlot {
    u32 colorTrack;
    GrVec3 offset, direction;
};

// The model clock in ticks (1/100000 s). It wraps around: compare its values by signed difference only.
extern u32 s_modelClock;
