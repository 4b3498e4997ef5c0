/*
 * Takes the server's morale and score messages into tables in the character context and ranks
 * teams for an observer. A morale message stores one value and announces it; a score reset or
 * append message consumes the values gathered in an accumulator, checks their count and announces
 * the result. Following an agent or marker ranks the teams at once, and each pass that finds its
 * target arms the timer for the next one. Tables searched with FindSorted must be back in key
 * order whenever a function returns. Watch lists stand apart: callers pass them in.
 */
#include "game/char/cli/chclimorale.h"

#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "game/char/charmsg.h"
#include "game/char/charpool.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chcliquest.h"
#include "game/gamemsg.h"
#include "game/mission/msrecord.h"
#include "game/seam/avcharseam.h"
#include "game/seam/avseam.h"
#include "net/msg/msggamerecv.h"

#include <algorithm>
#include <bit>

namespace {

constexpr u32 OBSERVER_PERIOD_MS = 5000;
// Both limits are squared, so distances are compared without taking a root.
constexpr float OBSERVER_NEAR2 = 1562500.0f; // 1250 units
constexpr float OBSERVER_MID2 = 4000000.0f;  // 2000 units
constexpr u32 OBSERVER_STATUS_BITS = 0x8 | 0x10 | 0x40;

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

CharCliContext *Ctx() {
    return CharCliGetContext();
}

// Made on first use. ObserverClear reads the context's pointer directly instead, so that clearing
// does not create a ranking.
ObserverRanking *Observer() {
    CharCliContext *ctx = Ctx();
    if (!ctx->observerRanking) ctx->observerRanking = new ObserverRanking();
    return ctx->observerRanking;
}

bool IsPlayerClass(u32 classWord) {
    return (classWord & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

// Brings the timer in line with the scheduled flag, so call it after each change to scheduled or
// nextRunMs.
void Arm(ObserverRanking *o) {
    if (o->scheduled) CharTimerScheduleEarliest(o, 1, 1, &o->nextRunMs);
    else CharTimerScheduleEarliest(o, 0, 0, nullptr);
}

} // namespace

// ---- morale

void MoraleSet(u32 agent, u32 value) {
    u32 index = 0;
    TArray<MoraleEntry> &table = Ctx()->moraleTable;
    // The id limit applies only to new entries; an agent already held just gets its value
    // replaced. On a miss, index is the place that keeps the table sorted by agent.
    if (MoraleEntry *entry = table.FindSorted(agent, &index)) {
        entry->morale = value;
    } else if (agent < CHAR_TABLE_ID_LIMIT) {
        table.Insert(MoraleEntry{agent, value}, index);
    } else {
        LogPrintfA(2, "MoraleSet (agent %u): Agent id out of range", agent);
        return;
    }
    GameMsgPair msg = {agent, value};
    Broadcast(UI_MSG_MORALE_EFFECT_CHANGED, &msg);
}

u32 MoraleGet(u32 agent) {
    const MoraleEntry *entry = MoraleFind(agent);
    return entry ? entry->morale : 0;
}

// Unlike MoraleGet, this tells a missing entry (null) from a stored 0. The pointer leads into the
// table, so do not keep it across a MoraleSet or a clear.
const MoraleEntry *MoraleFind(u32 agent) {
    return Ctx()->moraleTable.FindSorted(agent, nullptr);
}

void MoraleClear() {
    Ctx()->moraleTable.Clear();
}

// ---- observer

void ObserverRanking::Fire() {
    // A firing for a time other than nextRunMs does no ranking and only arms again. The flag drops
    // before the pass because ObserverRank sets it again only when it finds a target; without one,
    // the cycle ends here.
    if (scheduled && m_targetMs == nextRunMs) {
        scheduled = false;
        ObserverRank();
    }
    Arm(this);
}

// Rebuilds the team table from the players, scores every counting character by its distance to the
// followed point, broadcasts the tokens from best to worst and books the next pass. Without a
// target it returns after the rebuild, with no broadcast and the schedule untouched.
void ObserverRank() {
    CharCliContext *ctx = Ctx();
    ObserverRanking *o = Observer();
    TArray<ObserverTeamScore> &teams = o->teamScores;
    teams.Clear();
    for (u32 i = 0; i < ctx->playerArray.Count(); ++i) {
        u32 agent = ctx->playerArray[i].agent;
        if (!agent || !AgentExists(agent)) continue;
        u32 token = AgentGetTeamToken(agent), index = 0;
        // One row per team, inserted in token order. Teams without a player whose agent exists get
        // no row, so their characters are passed over below.
        if (!teams.FindSorted(token, &index)) teams.Insert(ObserverTeamScore{token, 0}, index);
    }
    float fx, fy;
    CharMarker marker;
    if (o->followAgent && AgentExists(o->followAgent)) {
        AgentGetPositionXy(&fx, &fy, o->followAgent);
    } else if (o->followMarker && CharCliMarkerGet(o->followMarker, &marker)) {
        fx = marker.x;
        fy = marker.y;
    } else {
        return;
    }
    const u32 manual = g_gameAvCharSeam.Get()->avGetManualTarget();
    for (CharObject *object = ctx->charList.Head(); object; object = ctx->charList.Next(object)) {
        bool counts = (object->m_status & OBSERVER_STATUS_BITS) || IsPlayerClass(object->m_classWord);
        if (!counts || !AgentExists(object->m_agent)) continue;
        ObserverTeamScore *team = teams.FindSorted(AgentGetTeamToken(object->m_agent), nullptr);
        if (!team) continue;
        float x, y;
        AgentGetPositionXy(&x, &y, object->m_agent);
        float d2 = (x - fx) * (x - fx) + (y - fy) * (y - fy);
        // The followed agent and the manual target weigh as much as a hundred near characters.
        // Otherwise distance decides, limits included: 1250 units away adds 1, 1500 (squared
        // 2250000) adds 0.5 and 2500 adds 0.25.
        if (object->m_agent == o->followAgent || (manual && object->m_agent == manual)) team->score += 100;
        else if (d2 <= OBSERVER_NEAR2) team->score += 1;
        else if (d2 <= OBSERVER_MID2) team->score += 0.5f;
        else team->score += 0.25f;
    }
    // Stable, so teams with equal scores stay in token order: tokens 1, 2, 3 with scores 2, 5, 2
    // rank as 2, 1, 3.
    std::stable_sort(teams.Ptr(), teams.Term(),
                     [](const ObserverTeamScore &a, const ObserverTeamScore &b) { return a.score > b.score; });
    TArray<u32> tokens(8);
    for (u32 i = 0; i < teams.Count(); ++i) tokens.Add(teams[i].teamToken);
    // The message points into a local array, which is gone once this function returns.
    GameMsgObserverParty msg = {tokens.Count(), tokens.Count() ? tokens.Ptr() : nullptr};
    Broadcast(UI_MSG_OBSERVER_PARTY_CHANGED, &msg);
    // Back to token order, which FindSorted relies on. The ranked order lives on only in the
    // message just sent.
    std::sort(teams.Ptr(), teams.Term(), [](const ObserverTeamScore &a, const ObserverTeamScore &b) {
        return a.teamToken < b.teamToken;
    });
    o->scheduled = true;
    // The period counts from this pass, so a refresh in between also pushes the next run back:
    // ranked at 12000, the next is due at 17000.
    o->nextRunMs = AgentGetTime() + OBSERVER_PERIOD_MS;
    Arm(o);
}

void CharCliObserverRefresh() {
    ObserverRank();
}

// Agent and marker exclude each other, so setting one zeroes the other before the pass runs. Agent
// 0 leaves no target, and a pass still booked then ends the cycle when it fires.
void ObserverFollowAgent(u32 agent) {
    ObserverRanking *o = Observer();
    o->followAgent = agent;
    o->followMarker = 0;
    g_gameAvSeam.Get()->avSetViewAgent(agent);
    ObserverRank();
}

void ObserverFollowMarker(u32 marker) {
    ObserverRanking *o = Observer();
    o->followAgent = 0;
    o->followMarker = marker;
    g_gameAvCharSeam.Get()->avSetViewMarker(marker);
    ObserverRank();
}

void ObserverClear() {
    ObserverRanking *o = Ctx()->observerRanking;
    if (!o) return;
    o->teamScores.Clear();
    o->followAgent = o->followMarker = 0;
    o->scheduled = false;
    o->nextRunMs = 0;
    Arm(o);
}

// ---- watch lists

void WatchListAdd(WatchList *list, u32 player) {
    // Does not look for duplicates; RecvObserve avoids them by ignoring a repeated target.
    list->watchers.Add(player);
}

void WatchListRemove(WatchList *list, u32 player) {
    for (u32 i = 0; i < list->watchers.Count(); ++i) {
        if (list->watchers[i] != player) continue;
        list->watchers.DeleteUnordered(i);
        return;
    }
}

void WatchListNotify(WatchList *list, u32 owner, u32 value) {
    list->owner = owner;
    list->value = value;
    // The message parameter is the watcher's id itself, cast to a pointer, so receivers must not
    // dereference it.
    for (u32 i = 0; i < list->watchers.Count(); ++i)
        FrameBroadcastMessage(UI_MSG_OBSERVER_CHAR_CHANGED, (void *)(unsigned_ptr)list->watchers[i], nullptr);
}

// ---- score history

namespace {

u32 ValuesNeeded(u32 slices, u32 columnMask) {
    return slices * (u32)std::popcount(columnMask) * SCORE_SLICE_VALUES;
}

// The count is the highest column used plus one: mask 0x5 gives 3, with column 1 present but
// empty.
void MakeColumns(ScoreTable *table, u32 column) {
    if (table->columnCount <= column) table->columnCount = column + 1;
}

} // namespace

bool ScoreTableReset(u32 sliceCount, u32 columnMask, u32 valueCount, const u32 *values) {
    // Computed in 64 bits, since a large slice count could wrap a 32-bit product into a false
    // match. The check comes before any clearing, so a refusal keeps the old history.
    if ((u64)sliceCount * std::popcount(columnMask) * SCORE_SLICE_VALUES != valueCount) {
        LogPrintfA(2, "ScoreTableReset (%u slices, mask 0x%x): %u values do not fit", sliceCount, columnMask,
                   valueCount);
        return false;
    }
    ScoreTable &table = Ctx()->scoreTable;
    for (TArray<ScoreSlice> &column : table.columns) column.Clear();
    table.columnCount = 0;
    const u32 *at = values;
    // Values come column by column, lowest first, each with all its slices. Two slices with mask
    // 0x5 need 12 values: 0 to 5 go to column 0, 6 to 11 to column 2.
    for (u32 column = 0; column < SCORE_COLUMNS; ++column) {
        if (!(columnMask >> column & 1)) continue;
        MakeColumns(&table, column);
        table.columns[column].SetCount(sliceCount);
        for (u32 s = 0; s < sliceCount; ++s, at += SCORE_SLICE_VALUES)
            for (u32 v = 0; v < SCORE_SLICE_VALUES; ++v) table.columns[column][s].values[v] = at[v];
    }
    table.m_timeSliceCount = sliceCount;
    return true;
}

bool ScoreTableAppend(u32 slice, u32 columnMask, u32 valueCount, const u32 *values) {
    ScoreTable &table = Ctx()->scoreTable;
    if (ValuesNeeded(1, columnMask) != valueCount || slice != table.m_timeSliceCount) {
        LogPrintfA(2, "ScoreTableAppend (slice %u, mask 0x%x, %u values): Not the next slice or values do not fit",
                   slice, columnMask, valueCount);
        return false;
    }
    const u32 *at = values;
    for (u32 column = 0; column < SCORE_COLUMNS; ++column) {
        if (!(columnMask >> column & 1)) continue;
        MakeColumns(&table, column);
        TArray<ScoreSlice> &slices = table.columns[column];
        // A column left out of earlier messages is shorter than the table, so the gap is filled
        // with zeros. If column 1 is empty when slice 2 arrives, it grows to three records and
        // only the last receives values.
        if (slices.Count() <= slice) {
            u32 old = slices.Count();
            slices.SetCount(slice + 1);
            slices.ZeroRange(old, slice + 1 - old);
        }
        for (u32 v = 0; v < SCORE_SLICE_VALUES; ++v) slices[slice].values[v] = at[v];
        at += SCORE_SLICE_VALUES;
    }
    ++table.m_timeSliceCount;
    return true;
}

u32 ScoreTableNextColumn(u32 *cursor) {
    const ScoreTable &table = Ctx()->scoreTable;
    for (u32 column = *cursor; column < table.columnCount; ++column) {
        if (!table.columns[column].Count()) continue;
        *cursor = column + 1;
        return column;
    }
    *cursor = table.columnCount;
    return 0;
}

// Appends to out without emptying it, one value per slice the column holds. That can be fewer than
// ScoreTableGetSliceCount when the column was missing from recent messages.
void ScoreTableGetColumn(u32 column, u32 valueIndex, TArray<u32> *out) {
    const ScoreTable &table = Ctx()->scoreTable;
    if (column >= table.columnCount || valueIndex >= SCORE_SLICE_VALUES) return;
    const TArray<ScoreSlice> &slices = table.columns[column];
    for (u32 s = 0; s < slices.Count(); ++s) out->Add(slices[s].values[valueIndex]);
}

u32 ScoreTableGetSliceCount() {
    return Ctx()->scoreTable.m_timeSliceCount;
}

void CharCliMoraleClearAll(CharCliContext *ctx) {
    ctx->moraleTable.Clear();
    delete ctx->observerRanking; // a queued timer leaves its queue with it
    ctx->observerRanking = nullptr;
}

// ---- receive handlers

namespace {

u32 RecvMorale(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    // The agent is read in its own statement because the order in which call arguments are
    // evaluated is not fixed.
    MoraleSet(agent, r.U32());
    return 1;
}

u32 RecvScoreReset(const void *record, void *) {
    MsRecord r(record);
    u32 slices = r.U32(), mask = r.U32();
    TArray<u32> &accum = Ctx()->scoreValueAccum;
    bool done = ScoreTableReset(slices, mask, accum.Count(), accum.Ptr());
    // Emptied even after a refusal; leftovers would spoil the value count of the next score
    // message.
    accum.Clear();
    if (done) Broadcast(UI_MSG_SCORE_HISTORY_REPLACED, nullptr);
    return 1;
}

u32 RecvScoreAppend(const void *record, void *) {
    MsRecord r(record);
    u32 slice = r.U32(), mask = r.U32();
    TArray<u32> &accum = Ctx()->scoreValueAccum;
    bool done = ScoreTableAppend(slice, mask, accum.Count(), accum.Ptr());
    accum.SetCount(0);
    if (!done) return 1;
    // Read after the append, so it is the new number of slices: adding slice 4 announces 5.
    u32 count = Ctx()->scoreTable.m_timeSliceCount;
    Broadcast(UI_MSG_SCORE_HISTORY_SLICE_ADDED, &count);
    return 1;
}

const ChCliMoraleRecvProcs s_moraleProcs = {RecvMorale};
const ChCliScoreRecvProcs s_scoreProcs = {RecvScoreReset, RecvScoreAppend};

} // namespace

void CharCliMoraleRegister() {
    g_chCliMoraleRecvSeam.Register(&s_moraleProcs);
    g_chCliScoreRecvSeam.Register(&s_scoreProcs);
}
