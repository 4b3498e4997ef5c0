/*
 * Runs timed events on a clock of its own and builds effect models on top of them. Pending
 * triggers sit in a min-heap by due time; AvTriggerUpdate advances the clock, takes due ones off
 * the top, delivers them to an agent or a callback and frees them. Ghosts plan their end and their
 * sequence changes as such triggers, which arrive in OnGhostTrigger. A destroyed ghost is parked
 * first and becomes reusable only at the start of the next AvGhostUpdateAll, so a pointer held
 * during a delivery stays readable. The state of both halves lives in function-local statics
 * behind T() and G().
 */
#include "game/agentview/avtrigger.h"

#include "base/rtl/handle.h"
#include "base/rtl/pool.h"
#include "engine/model/mdlload.h"
#include "engine/model/model.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseam.h"
#include "game/agentview/avseq.h"

#include <cmath>
#include <new>

namespace {

// heap is a binary min-heap on due, so heap[0] fires next; entry i has its children at 2i + 1 and
// 2i + 2.
struct TriggerState {
    f64 clock = 0;
    TArray<AvTrigger *> heap{64};
    CPool triggerPool;
    CPool actionPool;
    CPool effectPool;
    u32 liveActions = 0;
};
TriggerState &T() {
    static TriggerState state;
    return state;
}

bool Before(const AvTrigger *a, const AvTrigger *b) {
    return a->due < b->due;
}
// Entries change place only through here, because HeapRemove finds a trigger by its heapIndex
// instead of searching.
void HeapSet(TArray<AvTrigger *> &heap, u32 index, AvTrigger *trigger) {
    heap[index] = trigger;
    trigger->heapIndex = index;
}
// The closing HeapSet also runs when nothing moved, which is how a newly added trigger gets its
// heapIndex.
void SiftUp(TArray<AvTrigger *> &heap, u32 index) {
    AvTrigger *trigger = heap[index];
    while (index) {
        const u32 parent = (index - 1) / 2;
        if (!Before(trigger, heap[parent])) break;
        HeapSet(heap, index, heap[parent]);
        index = parent;
    }
    HeapSet(heap, index, trigger);
}
void SiftDown(TArray<AvTrigger *> &heap, u32 index) {
    AvTrigger *trigger = heap[index];
    const u32 count = heap.Count();
    for (;;) {
        u32 child = index * 2 + 1;
        if (child >= count) break;
        if (child + 1 < count && Before(heap[child + 1], heap[child])) ++child;
        if (!Before(heap[child], trigger)) break;
        HeapSet(heap, index, heap[child]);
        index = child;
    }
    HeapSet(heap, index, trigger);
}
void HeapRemove(AvTrigger *trigger) {
    TArray<AvTrigger *> &heap = T().heap;
    const u32 index = trigger->heapIndex;
    if (index == (u32)-1) return;
    ASSERT(index < heap.Count() && heap[index] == trigger);
    AvTrigger *last = heap[heap.Count() - 1];
    heap.Truncate(heap.Count() - 1);
    trigger->heapIndex = (u32)-1;
    if (last == trigger) return;
    HeapSet(heap, index, last);
    // The last entry may come from another branch and be too early as well as too late for the
    // hole. With dues 1, 10, 2, 11, 12, 3, 4, removing 11 puts 4 under 10, so it must rise; at
    // most one of the two calls moves it.
    SiftUp(heap, index);
    SiftDown(heap, last->heapIndex);
}

AvTrigger *NewTrigger(i32 type, f32 delay, void *value, void *owner) {
    TriggerState &t = T();
    AvTrigger *trigger = new (t.triggerPool.Alloc(sizeof(AvTrigger), "IAgentView::CTrigger")) AvTrigger();
    trigger->heapIndex = (u32)-1;
    trigger->due = (f32)t.clock + delay;
    trigger->agent = 0;
    trigger->type = type;
    trigger->callback = nullptr;
    trigger->value = value;
    trigger->owner = owner;
    trigger->fired = false;
    t.heap.Add(trigger);
    SiftUp(t.heap, t.heap.Count() - 1);
    return trigger;
}

// The trigger must already be off the heap. Its actions are only unlinked, so a handler that wants
// them back in their pool frees them first.
void FreeTrigger(AvTrigger *trigger) {
    trigger->ownerLink.Unlink();
    trigger->actions.UnlinkAll();
    trigger->~AvTrigger();
    T().triggerPool.Free(trigger);
}

// An agent id other than 0 takes precedence over the callback, and if that agent is not found the
// event is dropped. fired is set before the handler runs, so that AvTriggerDestroy called from
// inside it leaves the freeing to the delivery.
void Deliver(AvTrigger *trigger) {
    trigger->fired = true;
    if (trigger->agent) {
        if (AvAgent *agent = ManagerFindAgent(trigger->agent)) agent->OnTrigger(trigger);
    } else if (trigger->callback) {
        trigger->callback(trigger);
    }
}

} // namespace

AvActionChar *AvActionCharAlloc(u32 code) {
    AvActionChar *action = new (T().actionPool.Alloc(sizeof(AvActionChar), "IAgentView::ActionChar")) AvActionChar();
    action->code = code;
    for (u32 &word : action->words) word = 0;
    ++T().liveActions;
    return action;
}
void AvActionCharFree(AvActionChar *action) {
    action->link.Unlink();
    action->~AvActionChar();
    T().actionPool.Free(action);
    --T().liveActions;
}
AvEffectChar *AvEffectCharAlloc(u32 code) {
    AvEffectChar *effect = new (T().effectPool.Alloc(sizeof(AvEffectChar), "IAgentView::EffectChar")) AvEffectChar();
    effect->code = code;
    for (u32 &word : effect->words) word = 0;
    return effect;
}
void AvEffectCharFree(AvEffectChar *effect) {
    effect->link.Unlink();
    effect->~AvEffectChar();
    T().effectPool.Free(effect);
}
void AvActionEffectPoolsRelease() {
    T().actionPool.FreeAll("IAgentView::ActionChar");
    T().effectPool.FreeAll("IAgentView::EffectChar");
    T().liveActions = 0;
}
u32 AvActionCharLiveCount() {
    return T().liveActions;
}

AvTrigger *AvTriggerCreateForAgent(i32 type, f32 delay, void *value, void *owner, u32 agent) {
    AvTrigger *trigger = NewTrigger(type, delay, value, owner);
    trigger->agent = agent;
    return trigger;
}

AvTrigger *AvTriggerCreateCallback(i32 type, f32 delay, void *value, void *owner, AvTriggerCallback callback) {
    AvTrigger *trigger = NewTrigger(type, delay, value, owner);
    trigger->callback = callback;
    return trigger;
}

// Delivers at once, whatever the due time, and frees the trigger. One whose delivery is already
// under way must not be passed, since that delivery frees it as well.
void AvTriggerFire(AvTrigger *trigger) {
    HeapRemove(trigger);
    Deliver(trigger);
    FreeTrigger(trigger);
}

// Cancels a trigger without delivering it. During its own delivery it only leaves the owner's
// list; AvTriggerFire or AvTriggerUpdate frees it once the handler returns.
void AvTriggerDestroy(AvTrigger *trigger) {
    HeapRemove(trigger);
    trigger->ownerLink.Unlink();
    if (!trigger->fired) FreeTrigger(trigger);
}

void AvTriggerUpdate(f32 dt) {
    TriggerState &t = T();
    t.clock += dt;
    // The top is read afresh on each pass because a handler may add, cancel or fire triggers. One
    // it schedules with a due time the clock has already reached is still delivered in this call.
    while (t.heap.Count() && t.heap[0]->due <= t.clock) {
        AvTrigger *trigger = t.heap[0];
        HeapRemove(trigger);
        Deliver(trigger);
        FreeTrigger(trigger);
    }
}

// Due times in the heap are absolute and stay as they are: a trigger due at 100 comes 100 clock
// units after the reset.
void AvTriggerResetClock() {
    T().clock = 0;
}
f64 AvTriggerGetClock() {
    return T().clock;
}
u32 AvTriggerPendingCount() {
    return T().heap.Count();
}

void AvTriggerShutdown() {
    TriggerState &t = T();
    while (t.heap.Count()) {
        AvTrigger *trigger = t.heap[t.heap.Count() - 1];
        HeapRemove(trigger);
        FreeTrigger(trigger);
    }
    t.heap.Clear();
    t.triggerPool.FreeAll("IAgentView::CTrigger");
}

// ---- ghosts -----------------------------------------------------------------------------------------------

namespace {

struct WaterEntry {
    u32 agent;
    AvGhost *ghost;
};
// A ghost moves from active to parked to free. water maps an agent to the water effect that
// follows it.
struct GhostState {
    TListDeclare<AvGhost, offsetof(AvGhost, listLink)> active, parked, free;
    TArray<WaterEntry> water{8};
    u32 activeCount = 0;
};
GhostState &G() {
    static GhostState state;
    return state;
}

void OnGhostTrigger(AvTrigger *trigger);

void Schedule(AvGhost *ghost, i32 type, f32 delay) {
    AvTrigger *trigger = AvTriggerCreateCallback(type, delay, ghost, ghost, OnGhostTrigger);
    ghost->triggers.LinkTail(trigger);
}

void RemoveWater(AvGhost *ghost) {
    TArray<WaterEntry> &water = G().water;
    for (u32 i = 0; i < water.Count();) {
        if (water[i].ghost == ghost) {
            // The last entry fills the gap, so i stays put and that entry is tested next.
            water[i] = water[water.Count() - 1];
            water.Truncate(water.Count() - 1);
        } else {
            ++i;
        }
    }
}

// Drops what the ghost holds but leaves the change of list to AvGhostDestroy. The null model marks
// the ghost as destroyed for OnGhostTrigger.
void Release(AvGhost *ghost) {
    if (ghost->model) HandleClose(ghost->model);
    ghost->model = nullptr;
    // A trigger being delivered only leaves the list; its delivery frees it.
    while (AvTrigger *trigger = ghost->triggers.Head()) {
        while (AvActionChar *action = trigger->actions.Head()) AvActionCharFree(action);
        AvTriggerDestroy(trigger);
    }
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) RemoveWater(ghost);
}

void OnGhostTrigger(AvTrigger *trigger) {
    AvGhost *ghost = (AvGhost *)trigger->value;
    switch (trigger->GetType()) {
    case TRIGGER_TYPE_GHOST_DESTROY_START: {
        if (ghost->destroyCallback) ghost->destroyCallback(ghost);
        trigger->ownerLink.Unlink();
        // A parked ghost is not reused before the next AvGhostUpdateAll, so its null model can
        // still be read here.
        if (!ghost->model) break; // the callback destroyed it
        const f32 linger = g_avMapSeam.Get()->modelStopEmitters(ghost->model, 1);
        // A nonzero linger, say 1.5, keeps the ghost active that long after its emitters stop;
        // with zero it goes at once.
        if (linger != 0) {
            Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_FINAL, linger);
            ghost->m_flags |= GHOST_FLAG_FADING;
        } else {
            AvGhostDestroy(ghost);
        }
        break;
    }
    case TRIGGER_TYPE_GHOST_DESTROY_FINAL:
        trigger->ownerLink.Unlink();
        AvGhostDestroy(ghost);
        break;
    case TRIGGER_TYPE_SEQUENCE_CHANGE:
        while (AvActionChar *action = trigger->actions.Head()) {
            ASSERTMSG(action->code == ACTION_GHOST_CHANGE_SEQUENCE, "ptr->code == ACTION_GHOST_CHANGE_SEQUENCE");
            if (ghost->model) ModelPlaySequence(ghost->model, action->words[0], 0);
            AvActionCharFree(action);
        }
        trigger->ownerLink.Unlink();
        break;
    default:
        FATAL("trigger->GetType() == TRIGGER_TYPE_GHOST_DESTROY_START || trigger->GetType() == "
              "TRIGGER_TYPE_GHOST_DESTROY_FINAL || trigger->GetType() == TRIGGER_TYPE_SEQUENCE_CHANGE");
    }
}

// Takes over the model handle, which Release closes later. Ghosts from the free list carry old
// values, so the fields are set again; their trigger list was already emptied by Release.
AvGhost *Start(HModel model, u32 sequenceId, f32 lifetime, const GrVec3 &position, u32 flags) {
    ASSERTMSG(!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT),
              "!(flags & GHOST_FLAG_CENTER_ON_BODY) || !(flags & GHOST_FLAG_WATER_EFFECT)");
    GhostState &g = G();
    AvGhost *ghost = g.free.Head();
    if (ghost) g.free.Unlink(ghost);
    else ghost = new AvGhost();
    ghost->followAgent = ghost->actionPoint = ghost->targetAgent = 0;
    ghost->destroyCallback = nullptr;
    ghost->direction[0] = 1;
    ghost->direction[1] = 0;
    ghost->m_flags = flags;
    ghost->model = model;
    ghost->position = position;
    u32 count = 0, first = 0;
    ModelGetSequenceRange(model, sequenceId, &count, &first);
    if (count == 0) first = 0;
    u32 playFlags = 2;
    // Lifetime 0 means the length of the sequence, an infinite one means no scheduled end, and any
    // other value is the time until the ending starts.
    if (lifetime == 0) {
        ModelSequenceInfo info{};
        ModelGetSequenceInfo(model, first, &info);
        lifetime = info.duration;
        playFlags = 6;
    }
    ModelPlaySequenceIndex(model, first, playFlags);
    if (!std::isinf(lifetime)) Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, lifetime);
    g.active.LinkTail(ghost);
    ++g.activeCount;
    return ghost;
}

// Moves the ghost to its agent; if that agent is not found the ghost keeps its last position.
// Action points are used only once the model has been animated, and the agent's own position is
// the fallback.
void Follow(AvGhost *ghost) {
    ASSERTMSG(ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT, "m_flags & GHOST_FLAG_FOLLOW_AGENT");
    AvAgent *source = ManagerFindAgent(ghost->followAgent);
    if (!source) return;
    ghost->m_flags |= GHOST_FLAG_MOVED;
    bool placed = false;
    if (ghost->actionPoint && source->m_model && ModelHasBeenAnimated(source->m_model)) {
        AvAgent *target = (ghost->m_flags & GHOST_FLAG_LINK_TARGET) ? ManagerFindAgent(ghost->targetAgent) : nullptr;
        if (target && target->m_model && ModelHasBeenAnimated(target->m_model)) {
            GrVec3 end1, end2;
            AvAgentGetAttachPoint(source, ghost->actionPoint, &end1);
            AvAgentGetAttachPoint(target, ghost->actionPoint, &end2);
            // A link ghost stretches between two agents: the ends go to the model as parameters 1
            // and 2, and the ghost's own position is the source's.
            ModelSetParam(ghost->model, 1, end1.x, end1.y, end1.z, 0);
            ModelSetParam(ghost->model, 2, end2.x, end2.y, end2.z, 0);
            ghost->position = source->m_position;
            placed = true;
        } else if (AvGetActionPoint(source->m_model, ghost->actionPoint, &ghost->position)) {
            placed = true;
        }
    }
    if (!placed) {
        ghost->position = source->m_position;
        if (ghost->m_flags & GHOST_FLAG_CENTER_ON_BODY) ghost->position.z -= source->Height() * 0.5f;
    }
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) {
        const f32 level = g_avMapSeam.Get()->mapGetWaterLevel(ghost->position.x, ghost->position.y);
        // A level that is not finite leaves z alone; a level of 12 puts the ghost at 11.5.
        if (std::isfinite(level)) ghost->position.z = level - 0.5f;
    }
}

} // namespace

AvGhost *AvGhostCreate(const wchar *modelFile, u32 sequenceId, f32 lifetime, const GrVec3 &position, u32 flags) {
    if (!(flags & GHOST_FLAG_NO_PRELOAD) && !ModelPreload(modelFile)) return nullptr;
    HModel model = ModelCreate(modelFile, position, (flags & GHOST_FLAG_ALT_CREATE) ? 10 : 2, nullptr);
    if (!model) return nullptr;
    ModelSetRenderGroup(model, 2);
    return Start(model, sequenceId, lifetime, position, flags);
}

AvGhost *AvGhostCreateFromModel(HModel model, u32 sequenceId, f32 lifetime, const GrVec3 &position, u32 flags) {
    if (!model) return nullptr;
    // The duplicate belongs to the ghost, so the caller keeps its own handle.
    return Start((HModel)HandleDuplicate(model), sequenceId, lifetime, position, flags);
}

AvGhost *AvGhostCreateOnAgent(HModel model, u32 sequenceId, f32 lifetime, u32 agent, u32 flags) {
    if (!model) return nullptr;
    GrVec3 position{0, 0, 0};
    if (AvAgent *record = ManagerFindAgent(agent)) {
        position = record->m_position;
        if (flags & GHOST_FLAG_CENTER_ON_BODY) position.z -= record->Height() * 0.5f;
    }
    AvGhost *ghost = AvGhostCreateFromModel(model, sequenceId, lifetime, position, flags);
    // Start only records the position. Without this the model would stay where it was until an
    // update finds GHOST_FLAG_MOVED set.
    if (ghost) ModelSetPositionOnly(ghost->model, position);
    return ghost;
}

// The ghost must be active. The destroy callback is not called here; that happens only when a
// TRIGGER_TYPE_GHOST_DESTROY_START trigger is delivered.
void AvGhostDestroy(AvGhost *ghost) {
    GhostState &g = G();
    Release(ghost);
    g.active.Unlink(ghost);
    g.parked.LinkTail(ghost);
    --g.activeCount;
}

void AvGhostDestroyAfter(AvGhost *ghost, f32 delay) {
    // From here on AvGhostFindWaterEffect no longer returns this ghost, though it lives on until
    // the delay has passed.
    RemoveWater(ghost);
    Schedule(ghost, TRIGGER_TYPE_GHOST_DESTROY_START, delay);
}

void AvGhostPlaySequence(AvGhost *ghost, u32 sequenceId) {
    ModelPlaySequence(ghost->model, sequenceId, 0);
}

void AvGhostQueueSequence(AvGhost *ghost, u32 sequenceId, f32 delay) {
    AvTrigger *trigger = AvTriggerCreateCallback(TRIGGER_TYPE_SEQUENCE_CHANGE, delay, ghost, ghost, OnGhostTrigger);
    ghost->triggers.LinkTail(trigger);
    AvActionChar *action = AvActionCharAlloc(ACTION_GHOST_CHANGE_SEQUENCE);
    // The trigger's value already carries the ghost, so the id travels in an action, which
    // OnGhostTrigger frees, or Release if the ghost ends first.
    action->words[0] = sequenceId;
    trigger->actions.LinkTail(action);
}

void AvGhostSetFollowAgent(AvGhost *ghost, u32 agent) {
    ghost->followAgent = agent;
    ghost->actionPoint = ModelGetLinkActionPoint(ghost->model);
    ghost->m_flags |= GHOST_FLAG_FOLLOW_AGENT | GHOST_FLAG_MOVED;
    if (ghost->m_flags & GHOST_FLAG_WATER_EFFECT) G().water.Add({agent, ghost});
}

void AvGhostSetLinkTarget(AvGhost *ghost, u32 agent) {
    ghost->targetAgent = agent;
    ghost->m_flags |= GHOST_FLAG_LINK_TARGET | GHOST_FLAG_MOVED;
}

void AvGhostSetFaceTarget(AvGhost *ghost, u32 agent) {
    // The same field serves the link target, so the later of the two calls decides for both.
    ghost->targetAgent = agent;
    ghost->m_flags |= GHOST_FLAG_FACE_TARGET | GHOST_FLAG_MOVED;
}

void AvGhostSetDirection(AvGhost *ghost, f32 x, f32 y) {
    ghost->direction[0] = x;
    ghost->direction[1] = y;
    // Following stays on, so for a ghost that follows an existing agent the next update replaces
    // this direction with the agent's facing.
    ghost->m_flags = (ghost->m_flags & ~GHOST_FLAG_FACE_TARGET) | GHOST_FLAG_MOVED;
}

void AvGhostSetScale(AvGhost *ghost, f32 scale) {
    if (scale != 0) ModelSetScale(ghost->model, scale);
}

void AvGhostSetColor(AvGhost *ghost, u32 teamColor) {
    AvModelShiftTexture(ghost->model, 0, AvTeamColorShift(teamColor));
}

AvGhost *AvGhostFindWaterEffect(u32 agent) {
    const TArray<WaterEntry> &water = G().water;
    for (u32 i = 0; i < water.Count(); ++i)
        if (water[i].agent == agent) return water[i].ghost;
    return nullptr;
}

bool AvGhostUpdateAll(f32 dt, TArray<HGrModel> *renderList) {
    GhostState &g = G();
    while (AvGhost *ghost = g.parked.Head()) {
        g.parked.Unlink(ghost);
        g.free.LinkTail(ghost);
    }
    const u32 before = renderList ? renderList->Count() : 0;
    for (AvGhost *ghost = g.active.Head(); ghost; ghost = g.active.Next(ghost)) {
        // Following comes first, since facing is computed from the ghost's new position.
        if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT) Follow(ghost);
        if (ghost->m_flags & GHOST_FLAG_FACE_TARGET) {
            if (AvAgent *target = ManagerFindAgent(ghost->targetAgent)) {
                const f32 dx = target->m_position.x - ghost->position.x, dy = target->m_position.y - ghost->position.y;
                const f32 length = std::sqrt(dx * dx + dy * dy);
                if (length > 0) {
                    // Offsets of 3 and 4 give 0.6 and 0.8; on the same spot the old direction
                    // stays.
                    ghost->direction[0] = dx / length;
                    ghost->direction[1] = dy / length;
                }
                ghost->m_flags |= GHOST_FLAG_MOVED;
            }
        } else if (ghost->m_flags & GHOST_FLAG_FOLLOW_AGENT) {
            if (AvAgent *source = ManagerFindAgent(ghost->followAgent)) {
                ghost->direction[0] = source->m_facing[0];
                ghost->direction[1] = source->m_facing[1];
                ghost->m_flags |= GHOST_FLAG_MOVED;
            }
        }
        // A zero direction, which AvGhostSetDirection accepts, would give the model no heading.
        if (ghost->direction[0] == 0 && ghost->direction[1] == 0) ghost->direction[0] = 1;
        if (ghost->m_flags & GHOST_FLAG_MOVED)
            ModelSetPosition(ghost->model, ghost->position, GrVec3{ghost->direction[0], ghost->direction[1], 0});
        // The list holds references of its own, as every model the agent view collects does.
        const u32 first = renderList ? renderList->Count() : 0;
        ModelRender(ghost->model, dt, renderList, 0);
        for (u32 i = first; renderList && i < renderList->Count(); ++i)
            (*renderList)[i] = (HGrModel)HandleDuplicate((*renderList)[i]);
        ghost->m_flags &= ~GHOST_FLAG_MOVED;
    }
    return renderList && renderList->Count() > before;
}

void AvGhostShutdown() {
    GhostState &g = G();
    while (AvGhost *ghost = g.active.Head()) AvGhostDestroy(ghost);
    // AvGhostDestroy only parks, so the formerly active ghosts are deleted here together with the
    // parked and free ones.
    for (auto *list : {&g.parked, &g.free})
        while (AvGhost *ghost = list->Head()) {
            list->Unlink(ghost);
            delete ghost;
        }
    g.water.Clear();
    g.activeCount = 0;
}

u32 AvGhostActiveCount() {
    return G().activeCount;
}
