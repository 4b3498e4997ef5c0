// Triggers and ghosts. Triggers are timed events on the agent view's own clock, delivered to a view record
// (by agent id) or to a callback. Ghosts are free-standing effect models (a spell at a point, an aura, a link
// between two agents, ripples around a wading character, the target cursor) that play a sequence, may
// follow or face agents, and end through triggers once their particles have died out. The pools of the
// character views' queued actions and effects live here too.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlinstseam.h"

#include <cstddef>

constexpr i32 TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11;
constexpr i32 TRIGGER_TYPE_GHOST_DESTROY_START = 12;
constexpr i32 TRIGGER_TYPE_SEQUENCE_CHANGE = 17;
constexpr u32 ACTION_GHOST_CHANGE_SEQUENCE = 28;

constexpr u32 GHOST_FLAG_CENTER_ON_BODY = 0x1;
constexpr u32 GHOST_FLAG_NO_PRELOAD = 0x2;
constexpr u32 GHOST_FLAG_ALT_CREATE = 0x4;
constexpr u32 GHOST_FLAG_WATER_EFFECT = 0x8;
constexpr u32 GHOST_FLAG_FADING = 0x10;
constexpr u32 GHOST_FLAG_LINK_TARGET = 0x20;
constexpr u32 GHOST_FLAG_MOVED = 0x40;
constexpr u32 GHOST_FLAG_FOLLOW_AGENT = 0x80;
constexpr u32 GHOST_FLAG_FACE_TARGET = 0x100;

// A queued effect and action of a character view (their contents are the character view's; a ghost's sequence
// change carries the sequence id in words[0]). The six words share room with an 8-byte callback. An effect
// reported right after an action may be bound to it and waits for the action's hit moment.
struct AvActionChar;
struct AvEffectChar {
    TLink link;
    u32 code;
    union {
        u32 words[6];
        void (*callback)(void *);
    };
    u32 agent;
    AvActionChar *action; // the bound action, or null
    TLink queueLink;      // in the record's effect queue
    TLink effectLink;     // in the bound action's effect list
};
struct AvActionChar {
    TLink link; // in the action list of the trigger it was handed to
    u32 code;
    union {
        u32 words[6];
        void (*callback)(void *);
    };
    u32 agent;
    f64 time;          // the view clock when queued (seconds)
    TLink queueLink;    // in the record's action queue or its sideline
    TLink sequenceLink; // in the global action sequence
    TListDeclare<AvEffectChar, offsetof(AvEffectChar, effectLink)> effects;
};

struct AvTrigger;
using AvTriggerCallback = void (*)(AvTrigger *trigger);
struct AvTrigger {
    u32 heapIndex; // (u32)-1: not scheduled
    f32 due;
    TLink ownerLink;
    u32 agent;
    i32 type;
    AvTriggerCallback callback;
    void *value;
    void *owner;
    TListDeclare<AvActionChar, offsetof(AvActionChar, link)> actions;
    bool fired;
    i32 GetType() const { return type; }
};
using AvTriggerList = TListDeclare<AvTrigger, offsetof(AvTrigger, ownerLink)>;

AvActionChar *AvActionCharAlloc(u32 code);
void AvActionCharFree(AvActionChar *action);
AvEffectChar *AvEffectCharAlloc(u32 code);
void AvEffectCharFree(AvEffectChar *effect);
void AvActionEffectPoolsRelease();
u32 AvActionCharLiveCount();

AvTrigger *AvTriggerCreateForAgent(i32 type, f32 delay, void *value, void *owner, u32 agent);
AvTrigger *AvTriggerCreateCallback(i32 type, f32 delay, void *value, void *owner, AvTriggerCallback callback);
void AvTriggerFire(AvTrigger *trigger);
void AvTriggerDestroy(AvTrigger *trigger);
void AvTriggerUpdate(f32 dt);
void AvTriggerResetClock();
f64 AvTriggerGetClock();
u32 AvTriggerPendingCount();
void AvTriggerShutdown();

struct AvGhost;
using AvGhostDestroyCallback = void (*)(AvGhost *ghost);
struct AvGhost {
    u32 followAgent;
    u32 actionPoint;
    AvGhostDestroyCallback destroyCallback;
    f32 direction[2];
    u32 m_flags;
    HModel model;
    u32 targetAgent;
    GrVec3 position;
    AvTriggerList triggers;
    TLink listLink;
};

AvGhost *AvGhostCreate(const wchar *modelFile, u32 sequenceId, f32 lifetime, const GrVec3 &position, u32 flags);
AvGhost *AvGhostCreateFromModel(HModel model, u32 sequenceId, f32 lifetime, const GrVec3 &position, u32 flags);
AvGhost *AvGhostCreateOnAgent(HModel model, u32 sequenceId, f32 lifetime, u32 agent, u32 flags);
void AvGhostDestroy(AvGhost *ghost);
void AvGhostDestroyAfter(AvGhost *ghost, f32 delay);
void AvGhostPlaySequence(AvGhost *ghost, u32 sequenceId);
// Queues a sequence change after the delay (the ghost lives on).
void AvGhostQueueSequence(AvGhost *ghost, u32 sequenceId, f32 delay);
void AvGhostSetFollowAgent(AvGhost *ghost, u32 agent);
void AvGhostSetLinkTarget(AvGhost *ghost, u32 agent);
void AvGhostSetFaceTarget(AvGhost *ghost, u32 agent);
void AvGhostSetDirection(AvGhost *ghost, f32 x, f32 y);
void AvGhostSetScale(AvGhost *ghost, f32 scale);
// The model's main texture (blit id 0) in the team colour's shift (1 to 7; others leave it).
void AvGhostSetColor(AvGhost *ghost, u32 teamColor);
AvGhost *AvGhostFindWaterEffect(u32 agent);
bool AvGhostUpdateAll(f32 dt, TArray<HGrModel> *renderList);
void AvGhostShutdown();
u32 AvGhostActiveCount();
