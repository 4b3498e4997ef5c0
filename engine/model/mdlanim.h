// The animation state an instance keeps beside its channels: node overrides (deformers) and the streak
// emitters' slots the pose writes, and the model clock that loops texture animations and effects.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grmatrix.h"

// Play flags of a channel.
constexpr u32 MODEL_PLAY_AT_END = 0x1;        // start at the sequence's end instead of its start
constexpr u32 MODEL_PLAY_NO_TRANSITION = 0x2; // the blend state is cleared
constexpr u32 MODEL_PLAY_ONCE = 0x4;          // time stops at the end; no change is reported afterwards
constexpr u32 MODEL_PLAY_FROZEN = 0x8;        // time does not advance
constexpr u32 MODEL_PLAY_KEEP_TIME = 0x10;    // the sequence already playing only takes the new flags

// One animation channel: play flags, time (ticks on the skeleton's timeline) and sequence index.
struct MdlChannel {
    u32 flags, time, sequence;
};

// One node driven by another sequence: its channel, the node and the weight.
struct MdlNodeOverride {
    MdlChannel channel;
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
// Ticks of a time in seconds, truncated toward zero.
i32 MdlTicksFromSeconds(f32 seconds);

class CModel;

// The impostors' part of the render step. Defaults: no impostors (never available, never drawn, the fade
// value -1 of an impostor never updated), nothing done per frame.
struct MdlImpostorRenderProcs {
    void (*frame)(u32 modelClock);                                         // before the clock advances
    bool (*available)();                                                   // ModelImpostorsAvailable
    bool (*draw)(CModel *model, TArray<HGrModel> *queue, u32 renderFlags); // drew the impostor
    i32 (*fade)(u32 impostorId);                                           // the impostor's fade value
};
extern TSeam<MdlImpostorRenderProcs> g_mdlImpostorFrameSeam;

// The animation seam's table (registered by ModelSystemRegister).
struct MdlAnimationProcs;
extern const MdlAnimationProcs g_mdlAnimationProcs;
