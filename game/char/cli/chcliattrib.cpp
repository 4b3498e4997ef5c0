/*
 * Keeps a per-agent copy of attribute levels and points that shows the player's own changes before
 * the server has answered them. A raise or lowering becomes a pending modification that is applied
 * at once and sent; levels and points arriving from the server meanwhile are stored and the
 * pending modifications are played over them again. A confirmation takes the oldest modification
 * back out, and a full list drops the pending ones. States hang in the context's sorted array and
 * must be created before other messages or panel requests can use them. Changes are announced to
 * the interface as frame broadcasts.
 */
#include "game/char/cli/chcliattrib.h"

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/charmsg.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliprof.h"
#include "game/const/constattrib.h"
#include "game/const/constdefs.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "net/msg/msggamerecv.h"

#include <cstring>

namespace {

// The highest level an attribute takes.
constexpr i32 ATTRIB_LEVEL_MAX = 12;
// Points of each level; the entry of a level is the cost of the next one.
constexpr i32 s_attribPoints[ATTRIB_LEVEL_MAX + 1] = {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, -1};

// A change not yet confirmed. The deltas are what was really applied, not what was asked for:
// Apply and CharCliAttribSetPoints shorten them in place, so that TakeBack undoes no more than was
// done.
struct AttribMod {
    u32 sequence;
    u32 attribute;
    i32 levelDelta;
    i32 pointsDelta;
};

} // namespace

// Owned through the plain pointer in its array slot: CharCliAttribStateCreate makes it,
// CharCliAttribStateRemove or CharCliAttribClearAll deletes it.
struct CharAttribState {
    u32 agent = 0;
    // Indexed by attribute id, whether or not the attribute is in the visible list.
    CharAttrib attrib[CHAR_ATTRIBS] = {};
    // Oldest first; CharCliAttribConfirm depends on this order.
    TArray<AttribMod> mods{16};
    TArray<u32> freeSequences{64};
    u32 nextSequence = 0;
    // Attribute ids in ascending order without duplicates, as the binary search in IsVisible
    // needs.
    TArray<u32> visible{64};
    // Already includes the points of the pending modifications and is kept at 0 or more.
    i32 attribPointsAvail = 0;
    i32 attribPointsTotal = 0;
};

namespace {

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

// When the agent has no state, index receives the place where a new slot belongs, which
// CharCliAttribStateCreate uses to keep the array sorted.
CharAttribState *StateOf(u32 agent, u32 *index = nullptr) {
    CharAttribSlot *slot = CharCliGetContext()->attribStateArray.FindSorted(agent, index);
    return slot ? slot->state : nullptr;
}

// The state of a server message's agent; a missing one is logged.
CharAttribState *ServerState(const char *operation, u32 agent) {
    CharAttribState *state = StateOf(agent);
    if (!state) LogPrintfA(2, "%s (agent %u): No attribute state", operation, agent);
    return state;
}

// Server data is refused with a log line, while the same mistake in a panel request asserts in
// Modify.
bool ServerAttribute(const char *operation, u32 agent, u32 attribute) {
    if (attribute < CHAR_ATTRIBS) return true;
    LogPrintfA(2, "%s (agent %u): Attribute %u out of range", operation, agent, attribute);
    return false;
}

void BroadcastPoints(const CharAttribState *state, i32 points) {
    u32 msg[2] = {state->agent, (u32)points};
    Broadcast(UI_MSG_ATTRIB_POINTS_CHANGED, msg);
}

void BroadcastChanged(const CharAttribState *state, u32 attribute) {
    UiMsgAttribChanged msg = {state->agent, attribute};
    Broadcast(UI_MSG_ATTRIB_CHANGED, &msg);
}

// Filters out the values that name no single profession, so that RebuildVisible lists attributes
// only for a real primary one.
bool HasPrimaryProfession(u32 agent) {
    u32 primary = ProfessionGetPrimary(agent);
    return primary != CHAR_PROFESSION_NONE && primary < CHAR_PROFESSIONS && primary != CHAR_PROFESSION_ANY;
}

// Whether the agent may raise the attribute at all: it belongs to one of the agent's professions, and a
// primary attribute only to the agent's primary one.
bool MayHave(u32 agent, u32 attribute) {
    u32 profession = ConstAttribGetProfession(attribute);
    if (profession == CHAR_PROFESSION_ANY || !ProfessionHas(agent, profession)) return false;
    return !ConstAttribIsPrimary(attribute) || profession == ProfessionGetPrimary(agent);
}

// The table is indexed by the level being left, hence the step back by one: level 8 cost entry 7,
// which is 9 points, and level 0 cost nothing.
i32 CostOf(i32 level) {
    return level > 0 ? s_attribPoints[level - 1] : 0;
}

// Must run after a change of level or of professions, since both costs are stored and not worked
// out on reading.
void RecomputeCosts(const CharAttribState *state, CharAttrib *record) {
    // A pending raise played over a server level of 12 gives 13, which would index past the end of
    // the cost table. At 12 the entry read is -1, so no further raise is offered.
    if (record->baseValue > ATTRIB_LEVEL_MAX) record->baseValue = ATTRIB_LEVEL_MAX;
    i32 level = record->baseValue;
    record->cost = CostOf(level);
    record->nextCost = s_attribPoints[level];
    if (!MayHave(state->agent, record->id)) record->nextCost = -1;
}

// Numbers come back once their modification is gone, so no two pending changes of an agent share
// one.
u32 NewSequence(CharAttribState *state) {
    if (state->freeSequences.Count()) return state->freeSequences.Pop();
    return state->nextSequence++;
}

// Cuts a lowering so that the level stays at 0 or more; with points, also the spending.
void Apply(CharAttribState *state, AttribMod *mod, bool points) {
    CharAttrib *record = &state->attrib[mod->attribute];
    // The shortened delta is written back into the modification. A lowering by 1 played over a
    // server level of 0 becomes 0, and taking it back later then adds nothing.
    if (mod->levelDelta < 0 && record->baseValue + mod->levelDelta < 0) mod->levelDelta = -record->baseValue;
    record->baseValue += mod->levelDelta;
    record->value += mod->levelDelta;
    // SetRecord stops here: it replays levels over a new server value, while the points were
    // charged when the change was made.
    if (!points) return;
    if (mod->pointsDelta < 0 && state->attribPointsAvail + mod->pointsDelta < 0)
        mod->pointsDelta = -state->attribPointsAvail;
    state->attribPointsAvail += mod->pointsDelta;
    BroadcastPoints(state, state->attribPointsAvail);
}

i32 Floor0(i32 v) {
    return v < 0 ? 0 : v;
}

// The reverse of Apply: a raise from 7 to 8 holds +1 and -9, so the level drops by 1 and 9 points
// return. Costs are left stale; the caller recomputes or resets the record.
void TakeBack(CharAttribState *state, const AttribMod &mod) {
    CharAttrib *record = &state->attrib[mod.attribute];
    record->baseValue = Floor0(record->baseValue - mod.levelDelta);
    record->value = Floor0(record->value - mod.levelDelta);
    state->attribPointsAvail = Floor0(state->attribPointsAvail - mod.pointsDelta);
    BroadcastPoints(state, state->attribPointsAvail);
}

// The server's levels do not count pending changes, so those of this attribute are added again: a
// base of 3 with one raise waiting is stored as 4.
void SetRecord(CharAttribState *state, u32 attribute, i32 base, i32 value) {
    CharAttrib *record = &state->attrib[attribute];
    record->id = attribute;
    record->baseValue = base;
    record->value = value;
    for (u32 i = 0; i < state->mods.Count(); ++i) {
        if (state->mods[i].attribute == attribute) Apply(state, &state->mods[i], false);
    }
    RecomputeCosts(state, record);
}

// Finds the first entry not below the attribute. On a miss, index is where the id must be inserted
// to keep the list ascending.
bool IsVisible(const CharAttribState *state, u32 attribute, u32 *index) {
    u32 lo = 0, hi = state->visible.Count();
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (state->visible[mid] >= attribute) hi = mid;
        else lo = mid + 1;
    }
    *index = lo;
    return lo < state->visible.Count() && state->visible[lo] == attribute;
}

void AddVisible(CharAttribState *state, u32 attribute) {
    u32 index;
    if (!IsVisible(state, attribute, &index)) state->visible.Insert(attribute, index);
}

// Adds the profession's missing attributes at level 0 and leaves listed ones untouched, so levels
// already received survive. skipPrimary is for a secondary profession, whose primary attributes
// the agent cannot raise.
void InsertProfession(CharAttribState *state, u32 profession, bool skipPrimary) {
    u32 cursor = 0;
    for (u32 id; (id = ConstAttribEnumProfession(profession, &cursor)) < CHAR_ATTRIBS;) {
        u32 index;
        if (IsVisible(state, id, &index) || (skipPrimary && ConstAttribIsPrimary(id))) continue;
        state->visible.Insert(id, index);
        SetRecord(state, id, 0, 0);
        BroadcastChanged(state, id);
    }
}

// Brings the list in line with the agent's professions. An attribute the agent may no longer raise
// stays listed while it still has a level, bought or from bonuses.
void RebuildVisible(CharAttribState *state) {
    // Runs backwards because deleting an entry shifts the ones after it.
    for (u32 i = state->visible.Count(); i-- > 0;) {
        u32 id = state->visible[i];
        const CharAttrib &record = state->attrib[id];
        if (record.baseValue || record.value || MayHave(state->agent, id)) continue;
        state->visible.DeleteOrdered(i);
        u32 msg[2] = {state->agent, id};
        Broadcast(UI_MSG_ATTRIB_REMOVED, msg);
    }
    if (HasPrimaryProfession(state->agent)) InsertProfession(state, ProfessionGetPrimary(state->agent), false);
    u32 secondary = ProfessionGetSecondary(state->agent);
    if (secondary != CHAR_PROFESSION_NONE && secondary < CHAR_PROFESSION_ANY) InsertProfession(state, secondary, true);
}

void FreeState(CharAttribState *state) {
    delete state;
}

// A request of the panels: appends, applies and sends a modification.
void Modify(u32 agent, u32 attribute, i32 levelDelta, i32 pointsDelta, bool raise) {
    CharAttribState *state = StateOf(agent);
    ASSERT(state && attribute < CHAR_ATTRIBS);
    AttribMod mod = {NewSequence(state), attribute, levelDelta, pointsDelta};
    u32 index = state->mods.Add(mod);
    // Works on the stored entry, not on the local copy, so that a shortened delta is kept for
    // TakeBack.
    Apply(state, &state->mods[index], true);
    RecomputeCosts(state, &state->attrib[attribute]);
    BroadcastChanged(state, attribute);
    if (raise) CharMsgSendOut13(agent, mod.sequence, attribute);
    else CharMsgSendOut12(agent, mod.sequence, attribute);
}

} // namespace

// ---- queries

const CharAttrib *CharCliAgentGetAttribute(u32 agent, u32 attribute) {
    CharAttribState *state = StateOf(agent);
    ASSERT(state && attribute < CHAR_ATTRIBS);
    return &state->attrib[attribute];
}

i32 CharCliAgentGetAttributePoints(u32 agent) {
    CharAttribState *state = StateOf(agent);
    ASSERT(state);
    return state->attribPointsAvail;
}

i32 CharCliAgentGetAttributePointsTotal(u32 agent) {
    CharAttribState *state = StateOf(agent);
    ASSERT(state);
    return state->attribPointsTotal;
}

// The cursor is a position in the visible list, so a rebuild of the list during the walk can shift
// entries past it.
const CharAttrib *CharCliAgentEnumAttributes(u32 agent, u32 *cursor) {
    CharAttribState *state = StateOf(agent);
    ASSERT(state);
    if (*cursor >= state->visible.Count()) return nullptr;
    return &state->attrib[state->visible[(*cursor)++]];
}

bool CharCliAttribStateExists(u32 agent) {
    return StateOf(agent) != nullptr;
}

i32 CharCliAgentGetAttributeLevel(u32 agent, u32 attribute) {
    CharAttribState *state = StateOf(agent);
    return state && attribute < CHAR_ATTRIBS ? state->attrib[attribute].value : 0;
}

// ---- requests

void CharCliAttribLower(u32 agent, u32 attribute) {
    const CharAttrib *record = CharCliAgentGetAttribute(agent, attribute);
    if (record->baseValue == 0) return;
    // Refunds what the current level cost: going from 8 to 7 gives back 9 points.
    Modify(agent, attribute, -1, record->cost, false);
}

void CharCliAttribRaise(u32 agent, u32 attribute) {
    const CharAttrib *record = CharCliAgentGetAttribute(agent, attribute);
    // A next cost of -1 means the top level or a profession that does not allow it. A 0 is a
    // record whose costs were never computed, as after creation, and is refused too.
    if (record->nextCost <= 0 || record->nextCost > CharCliAgentGetAttributePoints(agent)) return;
    Modify(agent, attribute, 1, -record->nextCost, true);
}

// Changes nothing locally and records no pending modification; the shown levels follow only when
// the server's messages arrive.
void CharCliAttribSendTemplate(u32 agent, u32 count, const u32 *attributes, const u32 *levels) {
    ASSERT(StateOf(agent));
    CharMsgSendOut14(agent, count, attributes, levels);
}

// ---- operations of the server's messages

void CharCliAttribStateCreate(u32 agent, i32 pointsAvail, i32 pointsTotal) {
    u32 index = 0;
    // The lookup also fills index, which the insertion below relies on.
    if (agent >= CHAR_TABLE_ID_LIMIT || StateOf(agent, &index)) {
        LogPrintfA(2, "CharCliAttribStateCreate (agent %u): Agent out of range or state exists already", agent);
        return;
    }
    auto *state = new CharAttribState();
    state->agent = agent;
    state->attribPointsAvail = Floor0(pointsAvail);
    state->attribPointsTotal = pointsTotal;
    // RecomputeCosts looks up the profession by the record's id, so ids must be right even for
    // attributes not yet set.
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) state->attrib[i].id = i;
    CharCliGetContext()->attribStateArray.Insert(CharAttribSlot{agent, state}, index);
}

void CharCliAttribStateRemove(u32 agent) {
    u32 index = 0;
    CharAttribState *state = StateOf(agent, &index);
    if (!state) return;
    // The slot goes first, so the array never holds a pointer to a deleted state.
    CharCliGetContext()->attribStateArray.DeleteOrdered(index);
    FreeState(state);
}

void CharCliAttribSetPoints(u32 agent, i32 points) {
    CharAttribState *state = ServerState("CharCliAttribSetPoints", agent);
    if (!state) return;
    i32 avail = Floor0(points);
    // The server's number leaves out pending changes, so they are charged again in order: 10
    // points with a raise of 4 and a refund of 3 waiting give 6, then 9.
    for (u32 i = 0; i < state->mods.Count(); ++i) {
        AttribMod &mod = state->mods[i];
        // With only 2 points left, a raise of 4 is cut to 2, and taking it back returns just those
        // 2.
        if (mod.pointsDelta < 0 && avail + mod.pointsDelta < 0) mod.pointsDelta = -avail;
        avail += mod.pointsDelta;
    }
    state->attribPointsAvail = avail;
    BroadcastPoints(state, points);
}

void CharCliAttribSetPointsTotal(u32 agent, i32 total) {
    CharAttribState *state = ServerState("CharCliAttribSetPointsTotal", agent);
    if (!state) return;
    state->attribPointsTotal = total;
    u32 msg[2] = {agent, (u32)total};
    Broadcast(UI_MSG_ATTRIB_POINTS_TOTAL_CHANGED, msg);
}

void CharCliAttribSet(u32 agent, u32 attribute, i32 base, i32 value) {
    CharAttribState *state = ServerState("CharCliAttribSet", agent);
    if (!state || !ServerAttribute("CharCliAttribSet", agent, attribute)) return;
    if (base < 0 || base > ATTRIB_LEVEL_MAX) {
        LogPrintfA(2, "CharCliAttribSet (agent %u): Level %d out of range", agent, base);
        return;
    }
    // Listed before the rebuild below, which would otherwise take the attribute for a missing one
    // and reset it to 0.
    AddVisible(state, attribute);
    SetRecord(state, attribute, base, value);
    BroadcastChanged(state, attribute);
    RebuildVisible(state);
}

void CharCliAttribSetAll(u32 agent, u32 count, const u32 *ids, const u32 *bases, const u32 *values) {
    CharAttribState *state = ServerState("CharCliAttribSetAll", agent);
    if (!state) return;
    // The whole list is checked before anything is touched, so a refused message leaves the state
    // as it was. The unsigned comparison also catches negative levels.
    for (u32 i = 0; i < count; ++i) {
        if (!ServerAttribute("CharCliAttribSetAll", agent, ids[i])) return;
        if (bases[i] > (u32)ATTRIB_LEVEL_MAX) {
            LogPrintfA(2, "CharCliAttribSetAll (agent %u): Level %u out of range", agent, bases[i]);
            return;
        }
    }
    // Pending changes are dropped, newest first, and their points returned. They must be gone
    // before SetRecord runs, or it would play them over the new levels. A later confirmation of
    // one finds no match and is logged.
    for (u32 i = state->mods.Count(); i-- > 0;) {
        TakeBack(state, state->mods[i]);
        state->freeSequences.Add(state->mods[i].sequence);
    }
    state->mods.Clear();
    for (u32 i = 0; i < CHAR_ATTRIBS; ++i) state->attrib[i] = CharAttrib{i, 0, 0, 0, 0};
    state->visible.Clear();
    for (u32 i = 0; i < count; ++i) {
        AddVisible(state, ids[i]);
        SetRecord(state, ids[i], (i32)bases[i], (i32)values[i]);
        BroadcastChanged(state, ids[i]);
    }
    RebuildVisible(state);
}

// Accepts only the oldest pending change. Say a raise from 3 to 4 is waiting and the server has
// already sent level 4: the replay made that 5, and taking the raise back here leaves 4.
void CharCliAttribConfirm(u32 agent, u32 sequence) {
    CharAttribState *state = ServerState("CharCliAttribConfirm", agent);
    if (!state) return;
    if (!state->mods.Count() || state->mods[0].sequence != sequence) {
        LogPrintfA(2, "CharCliAttribConfirm (agent %u, sequence %u): Not the oldest pending change", agent,
                   sequence);
        return;
    }
    // A copy, because the entry is deleted before its sequence and attribute are last used.
    AttribMod mod = state->mods[0];
    TakeBack(state, mod);
    state->mods.DeleteOrdered(0);
    state->freeSequences.Add(mod.sequence);
    RecomputeCosts(state, &state->attrib[mod.attribute]);
}

void CharCliAttribRefresh(u32 agent) {
    if (CharAttribState *state = StateOf(agent)) {
        // Covers unlisted attributes as well, since a change of professions decides for each
        // whether it can be raised.
        for (u32 id = 0; id < CHAR_ATTRIBS; ++id) RecomputeCosts(state, &state->attrib[id]);
        RebuildVisible(state);
    }
}

void CharCliAttribClearAll(CharCliContext *ctx) {
    // The slots hold plain pointers, so the states are deleted before the array lets go of them.
    for (u32 i = 0; i < ctx->attribStateArray.Count(); ++i) FreeState(ctx->attribStateArray[i].state);
    ctx->attribStateArray.Clear();
}

// ---- receive handlers

namespace {

u32 RecvConfirm(const void *record, void *) {
    MsRecord r(record);
    // Fields are read in record order, so this read has its own statement: the order of two reads
    // within one argument list is not fixed in C++.
    u32 agent = r.U32();
    CharCliAttribConfirm(agent, r.U32());
    return 1;
}

u32 RecvCreate(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), avail = r.U32(), total = r.U32();
    CharCliAttribStateCreate(agent, (i32)avail, (i32)total);
    return 1;
}

u32 RecvPoints(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    CharCliAttribSetPoints(agent, (i32)r.U32());
    return 1;
}

u32 RecvPointsTotal(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    CharCliAttribSetPointsTotal(agent, (i32)r.U32());
    return 1;
}

// A list of n ids, then n levels, then n levels with bonuses.
u32 RecvSetAll(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), count = r.U32();
    const u32 *values = (const u32 *)r.Bytes(0);
    // The count is in words, not attributes: 6 words describe 2 attributes, with ids in words 0
    // and 1, bought levels in 2 and 3 and levels with bonuses in 4 and 5.
    u32 n = count / 3;
    u32 ids[16], bases[16], levels[16];
    for (u32 i = 0; i < n && i < 16; ++i) {
        memcpy(&ids[i], values + i, 4);
        memcpy(&bases[i], values + n + i, 4);
        memcpy(&levels[i], values + 2 * n + i, 4);
    }
    CharCliAttribSetAll(agent, n, ids, bases, levels);
    return 1;
}

u32 RecvSet(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), attribute = r.U32(), base = r.U32(), value = r.U32();
    // A level too large for a signed number turns negative in the cast, and the range check on the
    // base refuses it.
    CharCliAttribSet(agent, attribute, (i32)base, (i32)value);
    return 1;
}

u32 RecvProfessions(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), primary = r.U32(), secondary = r.U32(), flag = r.U32();
    // The professions must be stored first, because the refresh reads them back to decide costs
    // and the visible list.
    ProfessionSet(agent, primary, secondary, flag != 0);
    CharCliAttribRefresh(agent);
    return 1;
}

ChCliAttribRecvProcs MakeProcs() {
    // Starting from the defaults leaves any entry not set below with a valid value.
    ChCliAttribRecvProcs procs = g_chCliAttribRecvSeam.Defaults();
    procs.msg0x36 = RecvConfirm;
    procs.msg0x37 = RecvCreate;
    procs.msg0x38 = RecvPoints;
    procs.msg0x39 = RecvPointsTotal;
    procs.msg0x3a = RecvSetAll;
    procs.msg0x3b = RecvSet;
    procs.msg0xb6 = RecvProfessions;
    return procs;
}
// Has static storage because CharCliAttribRegister passes on its address.
const ChCliAttribRecvProcs s_procs = MakeProcs();

} // namespace

void CharCliAttribRegister() {
    g_chCliAttribRecvSeam.Register(&s_procs);
}
