/*
 * Keeps, for each agent, the buffs it is the source of and the buffs that lie on it, and tells the
 * user interface about changes. The receive handlers at the end unpack server records and call the
 * public functions, which look up the agent's state, change one sorted list and then broadcast.
 * Adding creates a missing state, while removing and extending only log that there is none. The
 * states belong to the context's buffStateArray and live until BuffStateRemove or BuffStateFreeAll
 * deletes them.
 */
#include "game/char/cli/chclibuff.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/char/cli/chclicontext.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

// Both lists stay in ascending order without duplicate ids, because FindBuff searches them by
// halving.
struct CharBuffState {
    TArray<BuffSource> sources{16}; // by buff id
    TArray<BuffTarget> targets{10}; // by buff id
};

namespace {

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// When the agent has no state, index receives the place at which StateMake inserts one.
CharBuffState *StateOf(u32 agent, u32 *index = nullptr) {
    CharBuffSlot *slot = CharCliGetContext()->buffStateArray.FindSorted(agent, index);
    return slot ? slot->state : nullptr;
}

// Null for an agent id the tables do not take.
CharBuffState *StateMake(u32 agent) {
    u32 index = 0;
    if (CharBuffState *state = StateOf(agent, &index)) return state;
    // Checked only when a state is about to be made; lookups of such an id simply find nothing.
    if (agent >= CHAR_TABLE_ID_LIMIT) {
        LogPrintfA(2, "BuffStateMake (agent %u): Agent id out of range", agent);
        return nullptr;
    }
    auto *state = new CharBuffState();
    // The slot owns the state from here on, and inserting at the index found keeps the array
    // sorted by agent.
    CharCliGetContext()->buffStateArray.Insert(CharBuffSlot{agent, state}, index);
    return state;
}

// Buff ids sit at the same place in both records: a search over either list.
template <typename T> T *FindBuff(TArray<T> &list, u32 buffId, u32 *index) {
    // Finds the first id not below buffId. In 3, 7, 9 a search for 7 returns the record at index
    // 1. A search for 8 returns null with index 2, the place where 8 has to be inserted.
    u32 lo = 0, hi = list.Count();
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (list[mid].buffId >= buffId) hi = mid;
        else lo = mid + 1;
    }
    *index = lo;
    // The index can equal the count when all ids are smaller, so the bound is tested before the
    // element is read.
    return lo < list.Count() && list[lo].buffId == buffId ? &list[lo] : nullptr;
}

void TargetInsert(u32 agent, const BuffTarget &buff) {
    CharBuffState *state = StateMake(agent);
    u32 index;
    if (!state) return;
    // A repeated id leaves the existing record as it is and broadcasts nothing.
    if (FindBuff(state->targets, buff.buffId, &index)) {
        LogPrintfA(2, "BuffTargetAdd (agent %d, skill %d, buffId %d): BuffId exists on agent already", (int)agent,
                   (int)buff.skill, (int)buff.buffId);
        return;
    }
    BuffTarget *added = state->targets.Insert(buff, index);
    // The message points to the record inside the list. A later insertion or removal can move it,
    // so a receiver should not keep the pointer.
    BuffTargetAdded msg = {agent, added};
    Broadcast(UI_MSG_BUFF_TARGET_ADDED, &msg);
}

} // namespace

void BuffSourceAdd(u32 targetAgent, u32 sourceAgent, u32 skill, u32 value, u32 buffId) {
    // The record goes to the source agent's state; the target is only a field in it.
    CharBuffState *state = StateMake(sourceAgent);
    u32 index;
    if (!state) return;
    if (FindBuff(state->sources, buffId, &index)) {
        LogPrintfA(2, "BuffSourceAdd (agent %d, skill %d): BuffId exists on agent already", (int)sourceAgent,
                   (int)skill);
        return;
    }
    BuffSource *added = state->sources.Insert(BuffSource{skill, value, buffId, targetAgent}, index);
    BuffSourceAdded msg = {sourceAgent, added};
    Broadcast(UI_MSG_BUFF_SOURCE_ADDED, &msg);
}

void BuffSourceRemove(u32 agent, u32 buffId) {
    CharBuffState *state = StateOf(agent);
    if (!state) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                   (int)buffId);
        return;
    }
    u32 index;
    if (!FindBuff(state->sources, buffId, &index)) {
        LogPrintfA(2, "BuffSourceRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent, (int)buffId);
        return;
    }
    // Closes the gap in order, which the search depends on. A state whose lists become empty stays
    // in place.
    state->sources.DeleteOrdered(index);
    u32 msg[2] = {agent, buffId};
    Broadcast(UI_MSG_BUFF_SOURCE_REMOVED, msg);
}

void BuffTargetAdd(u32 agent, u32 sourceAgent, u32 skill, u32 value, u32 buffId) {
    TargetInsert(agent, BuffTarget{skill, value, buffId, sourceAgent, 0, 0});
}

void BuffTargetAddTimed(u32 agent, u32 skill, u32 value, u32 buffId, float duration) {
    // Source agent 0 marks the buff as timed, and BuffTargetExtendTimed relies on that. The start
    // is this machine's clock at the time of the call.
    TargetInsert(agent, BuffTarget{skill, value, buffId, 0, duration, TimeGetMs()});
}

void BuffTargetExtendTimed(u32 agent, u32 value, u32 buffId, float duration) {
    CharBuffState *state = StateOf(agent);
    if (!state) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                   (int)buffId);
        return;
    }
    u32 index;
    BuffTarget *buff = FindBuff(state->targets, buffId, &index);
    if (!buff) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): BuffId not found for agent", (int)agent,
                   (int)buffId);
        return;
    }
    // A buff another agent keeps up has no time of its own; the server does not extend it.
    if (buff->sourceAgent) {
        LogPrintfA(2, "BuffTargetExtendTimed (agent %d, buffId %d): Buff has a source agent", (int)agent,
                   (int)buffId);
        return;
    }
    // The new duration counts from now and is not added to the old one. A 10 s buff extended by 8
    // s after 6 s ends 14 s after its first start.
    buff->duration = duration;
    buff->startMs = TimeGetMs();
    BuffTargetExtended msg = {buffId, value, duration};
    Broadcast(UI_MSG_BUFF_TARGET_EXTENDED, &msg);
}

void BuffTargetRemove(u32 agent, u32 buffId) {
    CharBuffState *state = StateOf(agent);
    if (!state) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): No BuffState exists for agent", (int)agent,
                   (int)buffId);
        return;
    }
    u32 index;
    if (!FindBuff(state->targets, buffId, &index)) {
        LogPrintfA(2, "BuffTargetRemove (agent %d, buffId %d): BuffId is not on agent", (int)agent, (int)buffId);
        return;
    }
    state->targets.DeleteOrdered(index);
    // The id itself travels in the pointer argument, so a receiver must convert it back and not
    // dereference it.
    Broadcast(UI_MSG_BUFF_TARGET_REMOVED, (const void *)(unsigned_ptr)buffId);
}

void BuffStateRemove(u32 agent) {
    u32 index = 0;
    CharBuffState *state = StateOf(agent, &index);
    if (!state) return;
    // The slot goes before the state is deleted, so the array never holds a dangling pointer.
    // Nothing is broadcast for the buffs that vanish.
    CharCliGetContext()->buffStateArray.DeleteOrdered(index);
    delete state;
}

const BuffSource *BuffSourceEnum(u32 agent, u32 *cursor) {
    CharBuffState *state = StateOf(agent);
    if (!state || *cursor >= state->sources.Count()) return nullptr;
    // The cursor is a plain index into the list. Removing a record during the walk shifts the
    // later ones down, and the next call would skip one.
    return &state->sources[(*cursor)++];
}

const BuffTarget *BuffTargetEnum(u32 agent, u32 *cursor) {
    CharBuffState *state = StateOf(agent);
    if (!state || *cursor >= state->targets.Count()) return nullptr;
    return &state->targets[(*cursor)++];
}

void BuffStateFreeAll(CharCliContext *ctx) {
    // The slots hold plain pointers, so the states are deleted before the array is cleared.
    for (u32 i = 0; i < ctx->buffStateArray.Count(); ++i) delete ctx->buffStateArray[i].state;
    ctx->buffStateArray.Clear();
}

void BuffStateClearAll() {
    BuffStateFreeAll(CharCliGetContext());
}

// ---- receive handlers

namespace {

u32 RecvSourceAdd(const void *record, void *) {
    MsRecord r(record);
    // The fields must be read in the order of the record; here the target comes before the source.
    u32 target = r.U32(), source = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    BuffSourceAdd(target, source, skill, value, buffId);
    return 1;
}

u32 RecvSourceRemove(const void *record, void *) {
    MsRecord r(record);
    // Read in a statement of its own, because C++ does not fix the order in which two reads in one
    // argument list would run.
    u32 agent = r.U32();
    BuffSourceRemove(agent, r.U32());
    return 1;
}

u32 RecvTargetAdd(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), source = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    BuffTargetAdd(agent, source, skill, value, buffId);
    return 1;
}

u32 RecvTargetAddTimed(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), skill = r.U32(), value = r.U32(), buffId = r.U32();
    BuffTargetAddTimed(agent, skill, value, buffId, r.F32());
    return 1;
}

u32 RecvTargetRemove(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    BuffTargetRemove(agent, r.U32());
    return 1;
}

u32 RecvExtend(const void *record, void *) {
    MsRecord r(record);
    // In this record the value precedes the buff id, unlike the call that adds a timed buff, where
    // the skill comes first.
    u32 agent = r.U32(), value = r.U32(), buffId = r.U32();
    BuffTargetExtendTimed(agent, value, buffId, r.F32());
    return 1;
}

const ChCliBuffRecvProcs s_procs = {RecvExtend};

} // namespace

// The extension handler is not in this table; it reaches its own seam through CharCliBuffRegister.
void CharCliBuffMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x3e = RecvSourceAdd;
    procs->msg0x3f = RecvSourceRemove;
    procs->msg0x40 = RecvTargetAdd;
    procs->msg0x41 = RecvTargetAddTimed;
    procs->msg0x43 = RecvTargetRemove;
}

void CharCliBuffRegister() {
    g_chCliBuffRecvSeam.Register(&s_procs);
}
