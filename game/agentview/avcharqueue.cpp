// The queues of a character view: actions (what takes animation time) and effects (what changes what is
// shown). Effects reported right after a hit are bound to it and shown at its hit moment; every action is
// also in one global sequence, which callbacks wait behind. The pump runs once a frame per record; a flush
// shows everything at once.
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/composite/cpsapi.h"
#include "game/gamemsg.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Orders what is reported about characters and decides when it becomes visible. Reports enter
// through AvCharQueueAction and AvCharQueueEffect, which share this state: the current hit kept
// here decides which action a following effect is bound to, so the order of the calls carries
// meaning. AvCharPumpActions judges the age of the oldest action and lets AvCharRunActions show it
// or hand it to a trigger. Bound effects wait for AvCharApplyActionEffects, while
// AvCharApplyEffects shows the free ones up to the first bound one. AvCharFreeAction takes actions
// out of the global sequence and so lets waiting callbacks run.
struct QueueState {
    TListDeclare<AvActionChar, offsetof(AvActionChar, sequenceLink)> sequence;
    u32 currentCode = 0;
    u32 currentAgent = 0;
    bool currentSet = false;
    u32 secondHand = 0;
    bool runningCallbacks = false;
};
QueueState &Q() {
    static QueueState state;
    return state;
}

f32 Float(u32 word) {
    f32 f;
    std::memcpy(&f, &word, 4);
    return f;
}

// Gives the trigger type an action has to wait for, or -1 when AvCharRunActions may show it
// directly.
i32 JoinKind(u32 code) {
    switch (code) {
    case 0:
    case 17: return AV_CHAR_TRIGGER_HIT;
    case 11:
    case 22: return AV_CHAR_TRIGGER_PROJECTILE;
    case 1:
    case 18: return AV_CHAR_TRIGGER_END_WAIT;
    default: return -1;
    }
}

void RunGlobalCallbacks() {
    QueueState &q = Q();
    // A callback may free actions and so come back here; the flag leaves the rest to the loop that
    // is already running.
    if (q.runningCallbacks) return;
    q.runningCallbacks = true;
    while (AvActionChar *head = q.sequence.Head()) {
        // Only callbacks at the head run. One behind an ordinary action waits until that action
        // has left the sequence.
        if (head->code != 16) break;
        void (*callback)() = (void (*)())head->callback;
        // The entry is unlinked and freed before the call, so the callback finds a consistent
        // sequence and may queue more or stop the queue.
        head->sequenceLink.Unlink();
        AvActionCharFree(head);
        if (callback) callback();
    }
    q.runningCallbacks = false;
}

void Broadcast(u32 msg, std::initializer_list<u32> words) {
    // The message record is eight words with unused ones zero; a caller may pass at most eight.
    u32 record[8] = {};
    u32 i = 0;
    for (u32 word : words) record[i++] = word;
    FrameBroadcastMessage(msg, record, nullptr);
}

// What an effect changes in the shown data; the visuals that go with it (numbers, flinches, auras, effect
// models) belong to the combat visuals.
void ApplyEffect(AvChar *c, AvEffectChar *e) {
    // Changes go to the visible copy and not to m_data, so the screen can lag behind the reported
    // state until the effect's turn comes.
    AvCharDataEntry &v = c->m_dataVisible;
    const u32 *w = e->words;
    switch (e->code) {
    case 3: c->m_comboState = (u8)w[0]; break;
    case 6:
        v.level = (u8)w[0];
        Broadcast(UI_MSG_AGENT_LEVEL_CHANGED, {c->m_agentId, w[0]});
        break;
    case 8:
        c->m_allegiance = (u8)w[0];
        AvSelectRefreshAgent(c->m_agentId);
        AvCharRefreshBarColor(c);
        break;
    case 11:
        // Health moves with its number (the combat visuals); energy here.
        if (w[1] == AV_CHAR_STAT_ENERGY && !(w[5] & 1))
            AvCharClampAdd(&v.stats[w[1]].appliedValue, Float(w[3]));
        break;
    case 12:
        if (w[0] < AV_CHAR_STATS) {
            // Value and rate are checked separately: a word that is not a finite number leaves the
            // old one in place and does not spoil later sums.
            if (std::isfinite(Float(w[1]))) v.stats[w[0]].reportedValue = Float(w[1]);
            if (std::isfinite(Float(w[2]))) v.stats[w[0]].reportedRate = Float(w[2]);
        }
        break;
    case 14:
        if (w[0] < AV_CHAR_STATS) AvCharStatSetMaximum(&v.stats[w[0]], w[1]);
        break;
    case 15:
        if (w[0] < AV_CHAR_STATS && std::isfinite(Float(w[1]))) v.stats[w[0]].appliedRate = Float(w[1]);
        break;
    case 16: AvCharClampAdd(&v.stats[AV_CHAR_STAT_ENERGY].reportedValue, Float(w[1])); break;
    case 17:
    case 18: AvCharSetStatus(c, w[0]); break;
    case 19: AvCharKnockDown(c, Float(w[0])); break;
    default: break;
    }
    // What it shows: numbers, flinches, auras, effect models.
    if (c->m_agentId || e->code == 10) AvCharShowEffect(c, e);
}

void FreeEffect(AvEffectChar *e) {
    // An effect can sit in its character's queue and in its action's list at once, so both links
    // are undone before it is freed.
    e->queueLink.Unlink();
    e->effectLink.Unlink();
    AvEffectCharFree(e);
}

void ApplyAndFree(AvChar *c, AvEffectChar *e) {
    ApplyEffect(c, e);
    FreeEffect(e);
}

void HandOver(AvChar *c, AvActionChar *action) {
    const i32 kind = JoinKind(action->code);
    AvTrigger *trigger = AvCharFindTrigger(c, kind);
    // One trigger per kind collects the actions that wait for it; if none is pending, a new one is
    // armed with no delay.
    if (!trigger) trigger = AvCharArmTrigger(c, kind, 0, nullptr);
    trigger->actions.LinkTail(action);
    AvCharEnterCombat(c);
    // The action must leave m_actionQueue here, because the loop in AvCharRunActions takes the
    // head again and would otherwise meet the same action for ever.
    c->m_actionSidelineQueue.LinkTail(action);
    c->m_animState |= AV_CHAR_STATE_BUSY;
}

f32 AttackSeconds(const AvChar *c, bool secondHand) {
    if (c->m_attackInterval <= 0) return std::numeric_limits<f32>::infinity();
    return c->m_attackInterval * c->m_attackModifier * (secondHand ? 1.25f : 1.0f);
}

// An action's visuals: combat, status and emotes, then equipment and composites.
void Show(AvChar *c, AvActionChar *action) {
    // The combat and status handlers are asked first; a true result means the action was theirs,
    // and the switch is skipped.
    if (AvCharShowCombatAction(c, action) || AvCharShowStatusAction(c, action)) return;
    const u32 *w = action->words;
    switch (action->code) {
    case 9: AvCharEquip(c, w[0], w[1]); break;
    case 15:
        if (c->m_composite && !c->m_player) CompositeRefreshMonsterParts(c->m_composite, c->m_agentId);
        break;
    case 27: AvCharUnequip(c, w[0]); break;
    default: break;
    }
}

// A wait for a projectile joins the pending flight of its key (trigger 14), if one is in the air.
AvTrigger *ProjectileWait(AvChar *c, u32 key) {
    for (AvTrigger *t = c->m_triggerList.Head(); t; t = c->m_triggerList.Next(t))
        if (t->type == AV_CHAR_TRIGGER_PROJECTILE_WAIT && !t->fired && AvTriggerWord(t, 0) == key) return t;
    return nullptr;
}

} // namespace

// ---- enqueueing -------------------------------------------------------------------------------------------

AvActionChar *AvCharQueueAction(AvChar *c, u32 code) {
    QueueState &q = Q();
    AvActionChar *action = AvActionCharAlloc(code);
    action->agent = c->m_agentId;
    action->time = AvTriggerGetClock();
    // The action joins two lists: its character's queue, which decides when it is shown, and the
    // global sequence, which callbacks wait behind.
    c->m_actionQueue.LinkTail(action);
    q.sequence.LinkTail(action);
    switch (code) {
    case 0:
    case 1:
    case 11:
    case 17:
    case 18:
    case 22:
        // These codes open a hit: effects queued from now on, for whichever character, are bound
        // to it.
        q.currentCode = code;
        q.currentAgent = c->m_agentId;
        q.currentSet = true;
        break;
    case 12:
        q.currentCode = code;
        q.currentAgent = c->m_agentId;
        q.currentSet = c->m_agentId != 0;
        break;
    case 2:
    case 19:
    case 23:
    // These codes leave the current hit alone, so effects reported after them still belong to the
    // earlier one.
    case 24: break;
    // Any other action closes the current hit, and the effects that follow stay unbound.
    default: q.currentSet = false; break;
    }
    // The mark left by AvCharArmSecondHand is used up by the first action with one of these codes,
    // whichever character it belongs to.
    if (code == 3 || code == 21) {
        action->words[3] = q.secondHand;
        q.secondHand = 0;
    }
    return action;
}

AvEffectChar *AvCharQueueEffect(AvChar *c, u32 code) {
    QueueState &q = Q();
    AvEffectChar *effect = AvEffectCharAlloc(code);
    effect->agent = c->m_agentId;
    c->m_effectQueue.LinkTail(effect);
    if (q.currentSet) {
        if (AvChar *owner = AvCharFind(q.currentAgent)) {
            // The search runs from the tail to find the newest action with the current code. If
            // the owner is gone or the action has already left its queue, the effect stays unbound
            // and is applied in its plain order.
            for (AvActionChar *a = owner->m_actionQueue.Tail(); a; a = owner->m_actionQueue.Prev(a))
                if (a->code == q.currentCode) {
                    effect->action = a;
                    a->effects.LinkTail(effect);
                    break;
                }
        }
    }
    return effect;
}

void AvCharArmSecondHand() {
    Q().secondHand = 1;
}

void AvCharRunAfterActions(void (*callback)()) {
    QueueState &q = Q();
    // With nothing queued there is nothing to wait for, and the callback runs before this returns.
    if (!q.sequence.Head()) {
        callback();
        return;
    }
    AvActionChar *action = AvActionCharAlloc(16);
    action->time = AvTriggerGetClock();
    // The pointer is stored under another function type; RunGlobalCallbacks casts it back before
    // the call.
    action->callback = (void (*)(void *))callback;
    q.sequence.LinkTail(action);
}

void AvCharQueueStop() {
    QueueState &q = Q();
    while (AvActionChar *action = q.sequence.Head()) {
        action->sequenceLink.Unlink();
        // Only callback entries are freed, since the sequence is the one list that holds them, and
        // they are dropped without being called. Ordinary actions are merely unlinked, because
        // their characters' queues still hold them.
        if (action->code == 16) AvActionCharFree(action);
    }
    q.currentSet = false;
    q.secondHand = 0;
}

u32 AvCharGlobalSequenceCount() {
    u32 n = 0;
    for (AvActionChar *a = Q().sequence.Head(); a; a = Q().sequence.Next(a)) ++n;
    return n;
}

bool AvCharSequenceStalled() {
    const AvActionChar *head = Q().sequence.Head();
    const f64 now = AvTriggerGetClock();
    // With a head queued at 40.0 this turns true once the clock passes 45.0. In the first 30
    // seconds of the clock it stays false.
    return head && now > 30.0 && now - head->time > 5.0;
}

// ---- freeing ----------------------------------------------------------------------------------------------

void AvCharFreeAction(AvActionChar *action) {
    // Effects not yet applied outlive their action. With the binding cleared, AvCharApplyEffects
    // no longer stops at them.
    while (AvEffectChar *e = action->effects.Head()) {
        e->effectLink.Unlink();
        e->action = nullptr;
    }
    action->queueLink.Unlink();
    action->sequenceLink.Unlink();
    AvActionCharFree(action);
    // The freed action may have been the one a callback was waiting behind.
    RunGlobalCallbacks();
}

// ---- effects ----------------------------------------------------------------------------------------------

void AvCharApplyEffects(AvChar *c) {
    while (AvEffectChar *e = c->m_effectQueue.Head()) {
        // A bound effect blocks all those behind it, which keeps a character's effects in the
        // order of their reports. The stats below are then left alone too.
        if (e->action) return;
        ApplyAndFree(c, e);
    }
    if (!c->m_data) return;
    for (u32 i = 0; i < AV_CHAR_STATS; ++i) {
        const AvCharStat &s = c->m_data->stats[i];
        // With the queue empty the shown value catches up with the real data, taking the lower of
        // the two: 80 reported and 100 applied shows 80.
        c->m_dataVisible.stats[i].appliedValue = std::fmin(s.reportedValue, s.appliedValue);
    }
}

void AvCharApplyActionEffects(AvActionChar *action) {
    while (AvEffectChar *effect = action->effects.Head()) {
        AvChar *c = AvCharFind(effect->agent);
        // The character may have gone since the report. Its effect is freed here, or the loop
        // would find it at the head again.
        if (!c) {
            FreeEffect(effect);
            continue;
        }
        // A blow before a death or a knock-down shows no flinch.
        AvEffectChar *lastDamage = nullptr;
        bool stops = false;
        for (AvEffectChar *e = c->m_effectQueue.Head(); e; e = c->m_effectQueue.Next(e)) {
            if (e->code == 2) lastDamage = e;
            if ((e->code == 18 && (e->words[0] & CHAR_STATUS_DEAD)) || e->code == 19) stops = true;
            // The scan ends at the bound effect itself, so a death reported later does not count.
            if (e == effect) break;
        }
        // Bit 0x10000 marks the last damage effect as one to be shown without a flinch.
        if (lastDamage && stops) lastDamage->words[4] |= 0x10000;
        while (AvEffectChar *e = c->m_effectQueue.Head()) {
            // This is noted before the call because ApplyAndFree frees e. Everything queued ahead
            // of the bound effect is applied with it, so nothing is shown out of order.
            const bool last = e == effect;
            ApplyAndFree(c, e);
            if (last) break;
        }
        AvCharApplyEffects(c);
    }
}

// ---- actions ----------------------------------------------------------------------------------------------

void AvCharRunActions(AvChar *c) {
    u32 loop = 0;
    while (AvActionChar *action = c->m_actionQueue.Head()) {
        // A burst of reports is shown over several frames rather than stopping the client.
        if (loop++ >= AV_DISPATCH_ROUNDS) {
            AvLogAgent(2, c->m_agentId, u"ActionChar dispatch stopped after %u rounds", AV_DISPATCH_ROUNDS);
            return;
        }
        const u32 code = action->code;
        // Tested before the busy state: hits go to their triggers even while the character is
        // busy, and only directly shown actions wait.
        if (JoinKind(code) >= 0) {
            HandOver(c, action);
            continue;
        }
        if (c->m_animState & AV_CHAR_STATE_BUSY) return;
        if (code == 12) {
            if (AvTrigger *flight = ProjectileWait(c, action->words[0])) {
                // The action now waits for the projectile and sits in the sideline queue; the busy
                // state holds back the directly shown ones behind it.
                flight->actions.LinkTail(action);
                c->m_actionSidelineQueue.LinkTail(action);
                c->m_animState |= AV_CHAR_STATE_BUSY;
                continue;
            }
        }
        switch (code) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 12:
        case 13:
        case 15:
        case 19:
        case 20:
        case 21:
        case 23:
        case 24:
        case 25:
        case 27:
            Show(c, action);
            AvCharFreeAction(action);
            break;
        // A new action code needs a place in this switch or in JoinKind, or the first such action
        // ends here.
        default: FATAL("No valid case for switch variable 'action->code'");
        }
    }
}

void AvCharPumpActions(AvChar *c) {
    const f64 now = AvTriggerGetClock();
    // A death was only noted when its status changed; it is carried out here, before anything else
    // in the queue.
    if (c->m_viewFlags & AV_CHAR_VIEW_DEATH_PENDING) {
        c->m_animState &= ~AV_CHAR_STATE_BUSY;
        c->m_viewFlags &= ~AV_CHAR_VIEW_DEATH_PENDING;
        AvCharLeaveCombat(c);
        c->m_viewFlags |= AV_CHAR_VIEW_DEAD;
        ManagerApplyFilters(c);
        while (AvActionChar *action = c->m_actionQueue.Head()) AvCharFreeAction(action);
        // Actions waiting on triggers still apply their effects, whereas those in the main queue
        // were freed unseen and left their effects unbound.
        while (AvActionChar *action = c->m_actionSidelineQueue.Head()) {
            AvCharApplyActionEffects(action);
            AvCharFreeAction(action);
        }
        AvAgentSetAlignToNormal(c, true);
        AvCharPlayKind(c, 62);
        AvAgentRefreshLabel(c, c->m_flags, c->m_flags, true);
        return;
    }
    AvActionChar *head = c->m_actionQueue.Head();
    if (!head) return;
    if (c->m_animState & AV_CHAR_STATE_BUSY) {
        // A busy character normally waits for its trigger. Once the oldest action is more than 6
        // seconds old, the busy state is taken to be stuck and cleared.
        if (now - head->time <= 6.0) return;
        AvLog(2, u"ActionChar queue congestion");
        c->m_animState &= ~AV_CHAR_STATE_BUSY;
    }
    if (now - head->time < 2.0) {
        AvCharRunActions(c);
        return;
    }
    // Behind by more than two seconds: the pending timers fire at once until the queue has caught up.
    u32 rounds = 0;
    // The head is read again each round, as the one before may be freed. Catching up ends when the
    // queue is empty, its head is younger than 0.05 seconds, or the round limit is reached.
    while ((head = c->m_actionQueue.Head()) && now - head->time >= 0.05 && rounds++ < AV_DISPATCH_ROUNDS) {
        AvCharFireTriggers(c, false);
        c->m_animState &= ~AV_CHAR_STATE_BUSY;
        AvCharRunActions(c);
    }
}
