// Small tables the server fills for the panels: the morale of agents, the observer's ranking of teams by
// what happens near the watched point, the lists of players who watch another player, and the score
// history of a match (per score column, one record of three values per time slice).
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"
#include "engine/agent/agapi.h"

struct CharCliContext;

// Morale: stored as sent.
struct MoraleEntry {
    u32 agent;
    u32 morale;
};
void MoraleSet(u32 agent, u32 value); // broadcasts UI_MSG_MORALE_EFFECT_CHANGED {agent, value}
u32 MoraleGet(u32 agent);             // 0 without an entry
const MoraleEntry *MoraleFind(u32 agent);
void MoraleClear();

// The observer's ranking: a timer on the synchronised world's clock that ranks the teams every 5 s while a
// follow target is set.
struct ObserverTeamScore {
    u32 teamToken; // the sort key
    float score;
};
class ObserverRanking : public AgentTimer {
public:
    void Fire() override;
    TArray<ObserverTeamScore> teamScores{8};
    bool scheduled = false;
    u32 nextRunMs = 0;
    u32 followAgent = 0;
    u32 followMarker = 0;
};
void ObserverFollowAgent(u32 agent);
void ObserverFollowMarker(u32 marker);
void ObserverClear();
// Ranks at once (the timer's work); public for the timer and the tests.
void ObserverRank();
// The observer panels' call: ranks the observed teams once now (UI_MSG_OBSERVER_PARTY_CHANGED; nothing
// without an agent or marker to follow).
void CharCliObserverRefresh();

// Watch lists: who watches a player.
struct WatchList {
    u32 owner;
    u32 value;
    TArray<u32> watchers{8};
};
void WatchListAdd(WatchList *list, u32 player);
void WatchListRemove(WatchList *list, u32 player); // the last id moves into the place of the removed one
// Stores owner and value, then broadcasts UI_MSG_OBSERVER_CHAR_CHANGED once per watcher, in list order.
void WatchListNotify(WatchList *list, u32 owner, u32 value);

// The score history: columns 0 to 31 of time slices of three values.
constexpr u32 SCORE_COLUMNS = 32;
constexpr u32 SCORE_SLICE_VALUES = 3;
struct ScoreSlice {
    u32 values[SCORE_SLICE_VALUES];
};
struct ScoreTable {
    u32 columnCount = 0; // columns made so far (lower numbers exist, perhaps empty)
    TArray<ScoreSlice> columns[SCORE_COLUMNS] = {
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21),
        TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21), TArray<ScoreSlice>(21)};
    u32 m_timeSliceCount = 0;
};
// Both take exactly three values per slice of every column of the mask; a count that does not match, or
// (append) a slice that is not the next one, is refused (false, logged) and changes nothing.
bool ScoreTableReset(u32 sliceCount, u32 columnMask, u32 valueCount, const u32 *values);
bool ScoreTableAppend(u32 slice, u32 columnMask, u32 valueCount, const u32 *values);
u32 ScoreTableNextColumn(u32 *cursor);
void ScoreTableGetColumn(u32 column, u32 valueIndex, TArray<u32> *out);
u32 ScoreTableGetSliceCount();

// Frees the morale table and the observer (context reset and destruction).
void CharCliMoraleClearAll(CharCliContext *ctx);
// Registers the morale and score topics' handlers.
void CharCliMoraleRegister();
