/*
 * Plays gadget sequences and runs what depends on them at the right moment. Opening, launching and
 * queuing an impact arm a trigger on the gadget's list; when it fires, OnTrigger releases drops,
 * starts projectiles or completes impacts. A queued action hangs on two lists at once, the
 * gadget's own queue and the trigger that will run it. A launch has to precede its projectile if
 * both are to share the animation's timing. Items waiting to fall out sit in one list for all
 * gadgets, kept by agent id.
 */
#include "game/agentview/avgadget.h"

#include "base/core/assert.h"
#include "base/rtl/file.h"
#include "engine/gr/grdev.h"
#include "engine/model/model.h"
#include "game/agentview/avapi.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avitem.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avseq.h"
#include "game/const/programmer/constcolor.h"
#include "game/world/gadget/gdcliapi.h"
#include "game/world/gadget/gdcliint.h"

#include <cmath>
#include <cstring>

namespace {

// The model's creation flags and render group of gadgets.
constexpr u32 GADGET_MODEL_FLAGS = 2;
constexpr u32 GADGET_RENDER_GROUP = 3;
constexpr u32 PLAY_LOOP_FROM_START = 7;
constexpr u32 PLAY_ONCE = 4;
constexpr u32 COLOR_MARKER_TARGET = 0xFF00FF00, COLOR_MARKER_HOVER = 0x6000FF00;
constexpr u32 LABEL_COLOR = 0xFFFFFF00;

struct Drop {
    u32 item, gadget;
};
TArray<Drop> &Drops() {
    static TArray<Drop> drops(16);
    return drops;
}

// The played index of the sequence (a variant at random), or none.
u32 PlaySequence(HModel model, u32 sequence, u32 flags) {
    // A gadget without a model gets SEQ_NONE, so the callers need no test of their own.
    if (!model) return SEQ_NONE;
    const u32 index = AvSeqChooseIndex(model, sequence, 0);
    if (index != SEQ_NONE) ModelPlaySequenceIndex(model, index, flags);
    return index;
}

// The sequence's event time, or -1 when there is none: a null model gives INFINITY, which fails
// isfinite. Zero is a real time, so callers test the sign.
f32 EventTime(HModel model, u32 index) {
    const f32 t = model ? AvSeqGetEventTime(model, index, 1) : INFINITY;
    return std::isfinite(t) ? t : -1.0f;
}

} // namespace

// Each early return leaves a gadget without a model, which Render and PlaySequence test for.
AvGadget::AvGadget(u32 agentId, u32 gadgetId) : AvAgent(agentId, AV_KIND_GADGET), m_gadgetId(gadgetId) {
    m_entryWord = 0;
    m_flags &= ~(AV_GADGET_FLAG_OPEN | AV_GADGET_FLAG_RESERVED);
    // A gadget kind the server never defined shows nothing.
    if (gadgetId >= GadgetCliGetEntryCount()) return;
    const GadgetCliEntry *entry = GadgetCliGetEntry(gadgetId);
    m_entryWord = entry->flags;
    // Without a graphics device (tools, tests of the queues) a gadget shows nothing.
    if (!entry->modelFileId || !GrDeviceExists()) return;
    wchar path[3];
    MakeArchiveFilePath(entry->modelFileId, path);
    HModel model = ModelCreate(path, m_position, GADGET_MODEL_FLAGS, nullptr);
    if (!model) return;
    AvAgentSetModel(this, model);
    HandleClose(model);
    ModelSetRenderGroup(m_model, GADGET_RENDER_GROUP);
    // The low byte of scale is a percentage: 150 gives a factor of 1.5, and 100 skips the call.
    const u32 percent = entry->scale & 0xFF;
    if (percent != 100) AvAgentSetScale(this, (f32)percent * 0.01f, true);
    ModelPlaySequence(m_model, AV_GADGET_SEQ_CLOSED, PLAY_LOOP_FROM_START);
}

AvGadget::~AvGadget() {
    while (AvTrigger *t = m_triggerList.Head()) AvTriggerDestroy(t);
    while (AvActionChar *action = m_actionQueue.Head()) AvCharFreeAction(action);
}

AvGadget *AvGadgetFromAgent(AvAgent *agent) {
    return agent && agent->m_kind == AV_KIND_GADGET ? static_cast<AvGadget *>(agent) : nullptr;
}

AvAgent *AvGadgetCreate(u32 agentId, u32 gadgetId) {
    return new AvGadget(agentId, gadgetId);
}

void AvGadget::GetMarkerStyle(u32 state, AvMarkerStyle *style) {
    style->color = state ? COLOR_MARKER_TARGET : COLOR_MARKER_HOVER;
    style->art = 1;
}

void AvGadget::GetLabel(AvLabel *label, u32 extra[5]) {
    if (label) {
        label->caption = GadgetCliFindAgent(m_agentId) ? GadgetCliGetName(m_agentId) : nullptr;
        label->always = 0;
        label->color = LABEL_COLOR;
        // The same RGB with alpha 192: 0xFFFFFF00 becomes 0xC0FFFF00.
        label->nearColor = (LABEL_COLOR & 0x00FFFFFF) | (192u << 24);
        label->further = 0;
    }
    if (extra) extra[0] = 0;
}

// Fires what is still armed, then discards the rest. Firing may change m_triggerList, so the loop
// walks a copy; a trigger armed meanwhile is not in the copy and is destroyed unfired at the end.
void AvGadget::FlushPending() {
    TArray<AvTrigger *> present(8);
    for (AvTrigger *t = m_triggerList.Head(); t; t = m_triggerList.Next(t)) present.Add(t);
    for (u32 i = 0; i < present.Count(); ++i) {
        // A handler may have ended a later one of the batch.
        bool pending = false;
        for (AvTrigger *p = m_triggerList.Head(); p && !pending; p = m_triggerList.Next(p))
            pending = p == present[i];
        // The search has to come before fired is read: a pointer no longer in the list may lead to
        // freed memory.
        if (pending && !present[i]->fired) AvTriggerFire(present[i]);
    }
    while (AvActionChar *action = m_actionQueue.Head()) AvCharFreeAction(action);
    while (AvTrigger *t = m_triggerList.Head()) AvTriggerDestroy(t);
}

bool AvGadget::Render(bool culled, f32 elapsedSeconds, TArray<HGrModel> *models) {
    if (culled) return false;
    AvAgentUpdateFade(this);
    if (m_opacity == 0 || !m_model) return false;
    // The manager's frame list holds a reference to each model handed to it.
    const u32 before = models->Count();
    ModelRender(m_model, elapsedSeconds, models, 0);
    for (u32 i = before; i < models->Count(); ++i) (*models)[i] = (HGrModel)HandleDuplicate((*models)[i]);
    m_flags |= AV_AGENT_FLAG_MODEL_PICK;
    return models->Count() > before;
}

u32 AvGadget::MatchFilter(u32 mask, f32 *score) {
    return AvGadgetMatchFilter(this, mask, score);
}

void AvGadget::OnTrigger(void *trigger) {
    AvGadgetOnTrigger(this, (AvTrigger *)trigger);
}

// A fired trigger is skipped, so that new actions join one that has yet to run.
AvTrigger *AvGadgetFindTrigger(AvGadget *g, i32 type) {
    for (AvTrigger *t = g->m_triggerList.Head(); t; t = g->m_triggerList.Next(t))
        if (t->type == type && !t->fired) return t;
    return nullptr;
}

AvTrigger *AvGadgetArmTrigger(AvGadget *g, i32 type, f32 delay, void *value) {
    AvTrigger *trigger = AvTriggerCreateForAgent(type, delay, value, g, g->m_agentId);
    ASSERTMSG(trigger, "node != existingNode");
    g->m_triggerList.LinkTail(trigger);
    return trigger;
}

// Bit 8 of a takes out the 4 and bit 2 takes out the 3: a = 0 gives 7, a = 2 gives 4, a = 10 gives
// 0.
void AvGadgetOpen(AvGadget *g, u32 a) {
    const u32 flags = (a & 8 ? 0 : 4) | (a & 2 ? 0 : 3);
    const u32 index = PlaySequence(g->m_model, AV_GADGET_SEQ_OPEN, flags);
    const f32 x = EventTime(g->m_model, index);
    // Armed even without a model, sequence or event time, then with delay 0, so waiting drops
    // still fall. The value is the sequence id cast to a pointer, which AvGadgetOnTrigger compares
    // and never dereferences.
    AvGadgetArmTrigger(g, AV_GADGET_TRIGGER_EVENT, x > 0 ? x : 0, (void *)(uintptr_t)AV_GADGET_SEQ_OPEN);
    g->m_flags |= AV_GADGET_FLAG_OPEN;
}

// As in AvGadgetOpen, but here bit 4 takes out the 3. A model without a closed sequence falls back
// to sequence 0, and no trigger is armed.
void AvGadgetClose(AvGadget *g, u32 a) {
    const u32 flags = (a & 8 ? 0 : 4) | (a & 4 ? 0 : 3);
    if (PlaySequence(g->m_model, AV_GADGET_SEQ_CLOSED, flags) == SEQ_NONE) PlaySequence(g->m_model, 0, flags);
    g->m_flags &= ~AV_GADGET_FLAG_OPEN;
}

// The trigger armed here has no action yet. AvGadgetQueueProjectile finds it and adds the
// projectile, which then leaves at the animation's event time, or with delay 0 if there is none.
void AvGadgetLaunch(AvGadget *g) {
    u32 index = PlaySequence(g->m_model, AV_GADGET_SEQ_LAUNCH, PLAY_ONCE);
    f32 x = 0;
    if (index == SEQ_NONE) {
        AvLogAgent(2, g->m_agentId, u"Gadget lacks launch animation");
        PlaySequence(g->m_model, 0, PLAY_ONCE);
    } else {
        x = EventTime(g->m_model, index);
        if (x < 0) {
            AvLogAgent(2, g->m_agentId, u"Gadget launch animation lacks execute trigger");
            x = 0;
        }
    }
    AvGadgetArmTrigger(g, AV_GADGET_TRIGGER_LAUNCH, x, nullptr);
}

void AvGadgetQueueProjectile(AvGadget *g, const u32 target[3], f32 flightTime, u32 effectId, u32 key) {
    AvTrigger *trigger = AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_LAUNCH);
    if (!trigger) trigger = AvGadgetArmTrigger(g, AV_GADGET_TRIGGER_LAUNCH, 0, nullptr);
    AvActionChar *action = AvActionCharAlloc(11);
    action->agent = g->m_agentId;
    action->time = AvTriggerGetClock();
    // Words: key, flight time (float bits), effect id, target x, target y (float bits), plane.
    action->words[0] = key;
    // Copies the bits, not the value: 1.5 is stored as 0x3FC00000, and LaunchEffect copies them
    // back the same way.
    std::memcpy(&action->words[1], &flightTime, 4);
    action->words[2] = effectId;
    action->words[3] = target[0];
    action->words[4] = target[1];
    action->words[5] = target[2];
    g->m_actionQueue.LinkTail(action);
    trigger->actions.LinkTail(action);
}

// Joins the impact trigger that a projectile's launch armed with its flight time, so the impact
// waits for the landing; with none pending the delay is 0.
void AvGadgetQueueImpact(AvGadget *g, u32 key, u32 value) {
    AvTrigger *trigger = AvGadgetFindTrigger(g, AV_GADGET_TRIGGER_IMPACT);
    if (!trigger) trigger = AvGadgetArmTrigger(g, AV_GADGET_TRIGGER_IMPACT, 0, nullptr);
    AvActionChar *action = AvActionCharAlloc(12);
    action->agent = g->m_agentId;
    action->time = AvTriggerGetClock();
    action->words[0] = key;
    action->words[1] = value;
    g->m_actionQueue.LinkTail(action);
    trigger->actions.LinkTail(action);
    // The world's view gets a second action with the same key and value. AvGadgetCompleteImpact
    // finds it by the key when the gadget's action lands, and applies its effects.
    if (AvChar *world = AvCharGetWorld()) {
        AvActionChar *wait = AvCharQueueAction(world, 12);
        wait->words[0] = key;
        wait->words[1] = value;
    }
}

// Completes the first match only, so two impacts with one key need two calls. The effects come
// before the action is freed, and the return keeps the loop from stepping on from a freed node.
void AvGadgetCompleteImpact(u32 key) {
    AvChar *world = AvCharGetWorld();
    if (!world) return;
    for (AvActionChar *a = world->m_actionQueue.Head(); a; a = world->m_actionQueue.Next(a))
        if (a->code == 12 && a->words[0] == key) {
            AvCharApplyActionEffects(a);
            AvCharFreeAction(a);
            return;
        }
}

void AvGadgetSetColor(AvGadget *g, u32 c) {
    // The team texture (blit id 2), else the main one (1); a team colour the table does not know is none.
    const ConstColorShift *shift = AvTeamColorShift(c);
    if (!AvModelShiftTexture(g->m_model, 2, shift)) AvModelShiftTexture(g->m_model, 1, shift);
}

void AvGadgetAddDrop(u32 itemAgent, u32 gadgetAgent) {
    Drops().Add(Drop{itemAgent, gadgetAgent});
}

u32 AvGadgetDropCount() {
    return Drops().Count();
}

void AvGadgetReleaseDrops(AvGadget *g) {
    TArray<Drop> &drops = Drops();
    for (u32 i = 0; i < drops.Count();) {
        if (drops[i].gadget != g->m_agentId) {
            ++i;
            continue;
        }
        const u32 item = drops[i].item;
        // The index stays put, since the unordered delete may move another entry into this place.
        // The entry goes even if the item no longer has a view.
        drops.DeleteUnordered(i);
        if (AvAgent *view = ManagerFindItemAgent(item)) AvItemStartDropFor(view, true);
    }
}

void AvGadgetShutdown() {
    Drops().Clear();
}
