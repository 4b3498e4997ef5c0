// Tournaments: the server's table of automated tournaments with their stages of matches, swapped in whole
// at the end of a batch, the player's own entries, the stage requests, and the notice of the nearest
// tournament event that concerns the player in guild halls and the other tournament map type.
//
// The server never nests batches, ends only an open one, and removes, replaces or clears only tournaments
// it has; messages that break this are logged and leave both tables as they are. Tournament ids and every
// list the server fills are held up to MISSION_TOURNAMENT_LIMIT.
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/const/programmer/consttournament.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliint.h"
#include "game/mission/cli/mscliseam.h"
#include "game/mission/msrecord.h"

#include <cstring>

namespace {

// Notice texts and kind codes.
constexpr u32 TEXT_STAGE_OWN = 63053;
// Two numbers in this group also depend on the party's state, which NoticeText asks for only in
// period 2.
constexpr u32 TEXT_STAGE_PARTY = 59885;
constexpr u32 TEXT_STAGE_NO_PARTY = 61782;
constexpr u32 TEXT_STATE_3 = 59901;
constexpr u32 TEXT_STATE_1 = 59884;
// Map types that show the notice: guild halls (kind 1 tournaments) and the other type (kind 0).
constexpr u32 MAP_TYPE_GUILD_HALL = 4;
constexpr u32 MAP_TYPE_TOURNAMENT = 15;

MissionCliContext *Ctx() {
    return MissionCliGetContext();
}

// The two pointers are equal outside a batch and name different halves of tournTables during one,
// so no separate flag is kept. Outside a batch an edit of tournBuilding therefore changes the
// table the accessors read.
bool BatchOpen(const MissionCliContext *ctx) {
    return ctx->tournBuilding != ctx->tournCommitted;
}

void Broadcast(u32 msg) {
    FrameBroadcastMessage(msg, nullptr, nullptr);
}

// The array owns its matches. Where matches have been handed on, as at the end of a commit, the
// array must be cleared without this call, or the new owner would hold freed matches.
void FreeMatches(TArray<MissionCliTournMatch *> *matches) {
    for (u32 i = 0; i < matches->Count(); ++i) delete (*matches)[i];
    matches->Clear();
}

// A commit to a high stage number leaves null slots below it, so empty stages are skipped here.
void FreeStages(MissionTournament *t) {
    for (u32 i = 0; i < t->stages.Count(); ++i)
        if (MissionTournStage *stage = t->stages[i]) {
            FreeMatches(&stage->matches);
            delete stage;
        }
    t->stages.Clear();
}

void FreeTournament(MissionTournament *t) {
    FreeStages(t);
    delete t;
}

// live counts the filled slots of byId, so both are reset together.
void EmptyTable(MissionTournTable *table) {
    for (u32 i = 0; i < table->byId.Count(); ++i)
        if (table->byId[i]) FreeTournament(table->byId[i]);
    table->byId.Clear();
    table->live = 0;
}

// The id is the index. An id past the end and a gap between used ids both give null, so callers
// need one test.
MissionTournament *Find(MissionTournTable *table, u32 id) {
    return id < table->byId.Count() ? table->byId[id] : nullptr;
}

// The tournament of a removal, replacement, clear or commit in the table being built; logged when absent.
MissionTournament *Existing(const char *operation, u32 id) {
    MissionTournament *t = Find(Ctx()->tournBuilding, id);
    if (!t) LogPrintfA(2, "%s (tournament %u): Tournament not found", operation, id);
    return t;
}

// The first own entry with that key, -1 when none.
i32 FindEntry(const MissionCliContext *ctx, u32 key) {
    for (u32 i = 0; i < ctx->tournEntries.Count(); ++i)
        if (ctx->tournEntries[i].key == key) return (i32)i;
    return -1;
}

// The key is left alone, so a change message can rewrite an entry without it losing its
// tournament.
void SetEntry(MissionTournEntry *entry, u32 type, u32 value, const wchar *name) {
    entry->type = type;
    entry->value = value;
    StrCopy(entry->name, name, MISSION_TOURNAMENT_NAME_CHARS);
}

void EntriesChanged() {
    Broadcast(UI_MSG_PARTY_BATTLE_CHANGED);
    MissionCliTournamentUpdateNotice();
}

// Removes the first own entry whose key matches and whose type matches (type 0 matches any).
void RemoveEntry(u32 key, u32 type) {
    MissionCliContext *ctx = Ctx();
    for (u32 i = 0; i < ctx->tournEntries.Count(); ++i) {
        const MissionTournEntry &entry = ctx->tournEntries[i];
        if (entry.key != key || (type && entry.type != type)) continue;
        // One entry goes per call. MissionCliOnTournamentEntryAdd doesn't refuse a key that is
        // already present, so a second entry with the same key stays. The return right after it
        // also keeps the loop from going on over an array that has just changed.
        ctx->tournEntries.DeleteUnordered(i);
        EntriesChanged();
        return;
    }
}

// After a change of the table: announced at once outside a batch.
void TableChanged(bool notice) {
    // During a batch the change is in the table nobody reads yet; MissionCliOnTournamentBatchEnd
    // broadcasts once for all of them.
    if (!BatchOpen(Ctx())) Broadcast(UI_MSG_TOURNAMENT_CHANGED);
    if (notice) MissionCliTournamentUpdateNotice();
}

// The record is read front to back, so the order of these reads is the message layout and must not
// be rearranged. The caller owns the result until Store takes it.
MissionTournament *ReadTournament(MsRecord &r) {
    auto *t = NEW(MissionTournament)();
    MissionCliTournament &rec = t->record;
    rec = {};
    rec.tournamentId = r.U32();
    rec.type = r.U32();
    rec.nameTextId = r.U32();
    rec.descTextId = r.U32();
    u32 elapsed = r.U32();
    rec.endTime = r.U32();
    rec.periodTime = r.U32();
    rec.delay = r.U32();
    rec.entryFormat = r.U32();
    rec.instanceCount = r.U32();
    rec.roundCount = r.U32();
    rec.entryKind = r.U32();
    rec.round = r.U32();
    rec.typeValue1 = r.U32();
    rec.typeValue2 = r.U32();
    for (u32 &s : rec.shorts) s = r.U32();
    rec.extraValue = r.U32();
    rec.ticketType = r.U32();
    rec.ticketCount = r.U32();
    rec.value21 = r.U32();
    rec.period = r.U32();
    // The message carries the seconds passed, not a start time, so the start is put on the local
    // clock. With the clock at 10000 and 40 seconds elapsed, startTime is 9960, which the notice
    // later counts from.
    rec.startTime = TimeGetSeconds() - elapsed;
    return t;
}

// Stores a tournament at its id in the table being built; one already there is freed.
void Store(MissionTournament *t) {
    MissionTournTable *table = Ctx()->tournBuilding;
    u32 id = t->record.tournamentId;
    u32 count = table->byId.Count();
    // Growing leaves gaps that must read as absent. With 3 slots and id 5 the table gets 6 slots
    // and slots 3 to 5 are zeroed, after which slot 5 is filled and 3 and 4 stay null.
    if (id >= count) {
        table->byId.SetCount(id + 1);
        table->byId.ZeroRange(count, id + 1 - count);
    }
    // live grows only when the slot was empty. The old tournament takes its stages with it, so a
    // replaced one starts without stages until new commits arrive.
    if (MissionTournament *old = table->byId[id])
        FreeTournament(old);
    else
        ++table->live;
    table->byId[id] = t;
}

// The id becomes an array index, so this check bounds how far one message can grow the table. The
// limit itself is allowed.
bool IdInRange(const char *operation, u32 id) {
    if (id <= MISSION_TOURNAMENT_LIMIT) return true;
    LogPrintfA(2, "%s (tournament %u): Tournament id out of range", operation, id);
    return false;
}

// Add and replace differ only in that a replace needs the tournament to be there; an add at a used
// id replaces it too. Own entries are not touched by either.
u32 OnAddOrReplace(const void *record, bool replace) {
    MsRecord r(record);
    MissionTournament *t = ReadTournament(r);
    const char *operation = replace ? "MissionCliTournamentReplace" : "MissionCliTournamentAdd";
    // The tournament is parsed before it is checked, so a refusal has to free it here. The range
    // test comes first, and a bad id is logged once.
    if (!IdInRange(operation, t->record.tournamentId) || (replace && !Existing(operation, t->record.tournamentId))) {
        FreeTournament(t);
        return 1;
    }
    Store(t);
    TableChanged(true);
    return 1;
}

const wchar *EntryText(const MissionCliTournament &t) {
    ConstTournamentEntry entry = {t.entryKind, {t.roundCount, t.round}};
    return ConstTournamentFormatEntryText(entry);
}

// Entry values 0, 2, 3 and 5 and those above 12 give no notice, whatever the tournament's period.
bool NoticeValue(u32 value) {
    switch (value) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return true;
    default: return false;
    }
}

// The notice of one tournament: its text (into the buffer) and kind code; false for a state with none.
bool NoticeText(const MissionCliTournament &t, const MissionTournEntry &entry, TArray<TextCoded> *text,
                u32 *kindCode) {
    const TextCoded *name = TextEncodeId(t.nameTextId);
    // Only period 2 looks at the entry and the party. The default case returns before text or kind
    // code is written, so the caller must not use either after false.
    switch (t.period) {
    case 2: {
        u32 id;
        // Entry value 1 settles the text without asking the party.
        if (entry.value == 1) {
            id = TEXT_STAGE_OWN;
            *kindCode = 4;
        } else {
            const MissionPartyCliProcs *party = g_missionPartyCliSeam.Get();
            // Inside this branch kind 6 goes only to a leader whose party is in the mission state.
            // A member, or a leader whose party is merely flagged, gets 4; a party that is neither
            // gets the other text and kind 5.
            if (party->partyCliIsInMissionOrFlagged()) {
                id = TEXT_STAGE_PARTY;
                *kindCode = party->partyCliIsInMissionState() && party->partyCliIsLeader() ? 6 : 4;
            } else {
                id = TEXT_STAGE_NO_PARTY;
                *kindCode = 5;
            }
        }
        TextEncodeInto(text, id,
                       {TextParamNumber(TEXT_PARAM_NUM1, t.roundCount), TextParamNumber(2, t.round),
                        TextParamCoded(TEXT_PARAM_CODED1, name),
                        TextParamText(TEXT_PARAM_STR1 + 1, entry.name),
                        TextParamCoded(TEXT_PARAM_CODED3, EntryText(t))});
        return true;
    }
    case 3:
        TextEncodeInto(text, TEXT_STATE_3,
                       {TextParamCoded(TEXT_PARAM_CODED1, name),
                        TextParamCoded(TEXT_PARAM_CODED1 + 1, EntryText(t)),
                        TextParamNumber(TEXT_PARAM_NUM1, t.roundCount), TextParamNumber(2, t.round)});
        *kindCode = 4;
        return true;
    case 1:
        TextEncodeInto(text, TEXT_STATE_1, {TextParamCoded(TEXT_PARAM_CODED1, name)});
        *kindCode = 4;
        return true;
    default: return false;
    }
}

// ---- receive handlers ------------------------------------------------------------------------------------

} // namespace

void MissionCliTournamentsInit(MissionCliContext *ctx) {
    // Equal pointers mean no batch is open. This has to run before the first message, since the
    // handlers follow tournBuilding without a null test.
    ctx->tournCommitted = ctx->tournBuilding = &ctx->tournTables[0];
}

void MissionCliTournamentsClear(MissionCliContext *ctx) {
    // Both halves are emptied because a batch may be open; the Init call then closes it by making
    // the pointers equal again. Nothing is broadcast, and zeroing tournFlags forgets a shown
    // notice, so no empty notice follows for it.
    EmptyTable(&ctx->tournTables[0]);
    EmptyTable(&ctx->tournTables[1]);
    MissionCliTournamentsInit(ctx);
    ctx->tournEntries.Clear();
    FreeMatches(&ctx->tournPending);
    ctx->tournFlags = 0;
}

u32 MissionCliOnTournamentBatchBegin(const void *, void *) {
    MissionCliContext *ctx = Ctx();
    if (BatchOpen(ctx)) {
        LogPrintfA(2, "MissionCliTournamentBatchBegin (): Batch already open");
        return 1;
    }
    // The half not in use takes the batch, so the accessors go on reading the old tournaments
    // until the end message.
    ctx->tournBuilding =
        ctx->tournCommitted == &ctx->tournTables[0] ? &ctx->tournTables[1] : &ctx->tournTables[0];
    EmptyTable(ctx->tournBuilding);
    // Own entries have no second copy: they are gone from this moment, and entries added during
    // the batch are visible at once, ahead of their tournaments.
    ctx->tournEntries.Clear();
    return 1;
}

u32 MissionCliOnTournamentBatchEnd(const void *, void *) {
    MissionCliContext *ctx = Ctx();
    if (!BatchOpen(ctx)) {
        LogPrintfA(2, "MissionCliTournamentBatchEnd (): No batch open");
        return 1;
    }
    // The old table is emptied while tournCommitted still points to it. Records and matches that
    // callers got from the accessors are freed here.
    EmptyTable(ctx->tournCommitted);
    ctx->tournCommitted = ctx->tournBuilding;
    Broadcast(UI_MSG_PARTY_BATTLE_CHANGED);
    Broadcast(UI_MSG_TOURNAMENT_CHANGED);
    // This must follow the swap, because the notice is not computed while the two pointers differ.
    MissionCliTournamentUpdateNotice();
    return 1;
}

u32 MissionCliOnTournamentAdd(const void *record, void *) {
    return OnAddOrReplace(record, false);
}

u32 MissionCliOnTournamentReplace(const void *record, void *) {
    return OnAddOrReplace(record, true);
}

u32 MissionCliOnTournamentRemove(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    MissionTournament *t = Existing("MissionCliTournamentRemove", id);
    if (!t) return 1;
    // The entry goes while live still counts this tournament. If the last tournament were already
    // uncounted, MissionCliTournamentUpdateNotice would return at its live test and a shown notice
    // would not be withdrawn.
    RemoveEntry(id, 0);
    MissionTournTable *table = Ctx()->tournBuilding;
    table->byId[id] = nullptr;
    --table->live;
    FreeTournament(t);
    // RemoveEntry has already refreshed the notice if there was an entry to drop, so only the
    // table change is announced.
    TableChanged(false);
    return 1;
}

u32 MissionCliOnTournamentClearStages(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    MissionTournament *t = Existing("MissionCliTournamentClearStages", id);
    if (!t) return 1;
    // The record itself stays in the table; only its stages and the player's entry go.
    FreeStages(t);
    RemoveEntry(id, 0);
    TableChanged(true);
    return 1;
}

u32 MissionCliOnTournamentEntryAdd(const void *record, void *) {
    MsRecord r(record);
    u32 key = r.U32(), type = r.U32(), value = r.U32();
    const wchar *name = r.Str(64);
    MissionCliContext *ctx = Ctx();
    // The limit bounds the list, since duplicate keys are not refused and would let it grow with
    // each message.
    if (ctx->tournEntries.Count() >= MISSION_TOURNAMENT_LIMIT) {
        LogPrintfA(2, "MissionCliTournamentEntryAdd (key %u): Too many entries", key);
        return 1;
    }
    MissionTournEntry entry = {key, 0, 0, {}};
    SetEntry(&entry, type, value, name);
    ctx->tournEntries.Add(entry);
    EntriesChanged();
    return 1;
}

u32 MissionCliOnTournamentEntryRemove(const void *record, void *) {
    MsRecord r(record);
    u32 key = r.U32(), type = r.U32();
    RemoveEntry(key, type);
    return 1;
}

u32 MissionCliOnTournamentEntryChange(const void *record, void *) {
    MsRecord r(record);
    u32 key = r.U32(), type = r.U32(), value = r.U32();
    const wchar *name = r.Str(64);
    MissionCliContext *ctx = Ctx();
    i32 at = FindEntry(ctx, key);
    // A change for an unknown key is ignored without a log line and does not create an entry.
    if (at < 0) return 1;
    SetEntry(&ctx->tournEntries[(u32)at], type, value, name);
    EntriesChanged();
    return 1;
}

// Matches carry neither tournament nor stage. They queue up in tournPending in order of arrival
// until a commit names where they belong.
u32 MissionCliOnTournamentMatch(const void *record, void *) {
    MsRecord r(record);
    auto *m = NEWZERO(MissionCliTournMatch){};
    m->value0 = r.U32();
    StrCopy(m->name, r.Str(64), MISSION_TOURNAMENT_NAME_CHARS);
    StrCopy(m->tag, r.Str(6), MISSION_TOURNAMENT_TAG_CHARS);
    u32 m3 = r.U32();
    // 0xFFFF on the wire stands for no opponent and becomes -1; a value such as 3 is kept as 3.
    m->opponent = m3 == 0xFFFF ? -1 : (i32)m3;
    m->m4 = r.U32();
    m->m5 = r.U32();
    m->m6 = r.U32();
    m->m7 = r.U32();
    m->m8 = r.U32();
    m->m9 = r.U32();
    m->m10 = r.U32();
    m->m11 = r.U32();
    m->m12 = r.U32();
    m->m13 = r.U32();
    m->m14 = r.U32();
    m->m15 = r.U32();
    m->number = r.U32();
    m->active = r.U32();
    m->m18 = r.U32();
    m->state = r.U32();
    MissionCliContext *ctx = Ctx();
    if (ctx->tournPending.Count() >= MISSION_TOURNAMENT_LIMIT) {
        LogPrintfA(2, "MissionCliTournamentMatch (): Too many queued matches");
        // The queue has not taken the match, so it is still owned here.
        delete m;
        return 1;
    }
    ctx->tournPending.Add(m);
    return 1;
}

u32 MissionCliOnTournamentCommit(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), stageNumber = r.U32(), value = r.U32();
    MissionCliContext *ctx = Ctx();
    MissionTournament *t = Find(ctx->tournBuilding, id);
    // Queued matches don't know their tournament; left in the queue, they would end up in the
    // stage of the next commit.
    if (!t) {
        // Nothing to put the queued matches into.
        FreeMatches(&ctx->tournPending);
        return 1;
    }
    u32 count = t->stages.Count();
    // Stages may arrive out of order. With 2 slots and stage 4 the array grows to 5, slots 2 and 3
    // stay null, and only slot 4 gets a stage below.
    if (stageNumber >= count) {
        t->stages.SetCount(stageNumber + 1);
        t->stages.ZeroRange(count, stageNumber + 1 - count);
    }
    MissionTournStage *stage = t->stages[stageNumber];
    if (!stage) stage = t->stages[stageNumber] = NEW(MissionTournStage)();
    u32 now = TimeGetMs();
    // MissionCliTournamentRequestStage takes time 0 as no stamp, so a clock reading of exactly 0
    // is stored as 1.
    stage->time = now ? now : 1;
    stage->value = value;
    // A commit replaces the stage's matches and does not add to them.
    FreeMatches(&stage->matches);
    for (u32 i = 0; i < ctx->tournPending.Count(); ++i) {
        // Sequence numbers start at 1 in arrival order, while MissionCliTournamentGetMatch counts
        // from 0.
        ctx->tournPending[i]->sequence = i + 1;
        stage->matches.Add(ctx->tournPending[i]);
    }
    // The stage owns the matches now, so the queue drops its pointers without freeing them.
    ctx->tournPending.Clear();
    UiMsgTournamentList msg = {id, stageNumber};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_LIST, &msg, nullptr);
    return 1;
}

// ---- accessors and requests ------------------------------------------------------------------------------

const MissionCliTournament *MissionCliTournamentGet(u32 id) {
    // Reads the committed table, so a tournament added in an open batch is not found yet. The
    // pointer holds until that tournament is replaced or removed or its table is emptied.
    const MissionTournament *t = Find(Ctx()->tournCommitted, id);
    return t ? &t->record : nullptr;
}

const MissionCliTournament *MissionCliTournamentNext(u32 *index) {
    const MissionTournTable *table = Ctx()->tournCommitted;
    // The index is the caller's cursor, starting at 0. With ids 2 and 5 the calls return 2 and
    // leave 3, return 5 and leave 6, then return null and stay at 6.
    for (u32 i = *index; i < table->byId.Count(); ++i)
        if (const MissionTournament *t = table->byId[i]) {
            *index = i + 1;
            return &t->record;
        }
    *index = table->byId.Count();
    return nullptr;
}

u32 MissionCliTournamentGetCount() {
    // The size of byId would also count the gaps between ids.
    return Ctx()->tournCommitted->live;
}

const MissionCliTournMatch *MissionCliTournamentGetMatch(u32 tournament, u32 stage, u32 index) {
    const MissionTournament *t = Find(Ctx()->tournCommitted, tournament);
    if (!t || stage >= t->stages.Count() || !t->stages[stage]) return nullptr;
    const TArray<MissionCliTournMatch *> &matches = t->stages[stage]->matches;
    return index < matches.Count() ? matches[index] : nullptr;
}

u32 MissionCliTournamentGetStageValue(u32 tournament, u32 stage) {
    const MissionTournament *t = Find(Ctx()->tournCommitted, tournament);
    // 0 is returned for a missing tournament or stage, so it can't be told from a stored 0.
    return t && stage < t->stages.Count() && t->stages[stage] ? t->stages[stage]->value : 0;
}

u32 MissionCliTournamentGetEntryType(u32 key) {
    MissionCliContext *ctx = Ctx();
    i32 at = FindEntry(ctx, key);
    return at < 0 ? 0 : ctx->tournEntries[(u32)at].type;
}

// A nonzero result is the milliseconds since the stage's last stamp and means that it is too soon
// and nothing was sent. An unknown tournament gives 0, as a sent request does.
u32 MissionCliTournamentRequestStage(u32 tournament, u32 stageNumber) {
    MissionTournament *t = Find(Ctx()->tournCommitted, tournament);
    if (!t) return 0;
    u32 value = 0;
    if (stageNumber < t->stages.Count() && t->stages[stageNumber]) {
        MissionTournStage *stage = t->stages[stageNumber];
        u32 now = TimeGetMs();
        value = stage->value;
        if (stage->time) {
            // Unsigned subtraction stays right when the millisecond clock wraps: a stamp of
            // 0xFFFFFFFB and a clock of 5 give 10.
            u32 since = now - stage->time;
            if (since < MISSION_TOURNAMENT_STAGE_WAIT_MS) return since;
            // Past the stale limit the request carries 0 in place of the stage's stored value.
            if (since > MISSION_TOURNAMENT_STAGE_STALE_MS) value = 0;
        }
        // Stamping at the send starts the wait again before the answer arrives. A stage with no
        // slot yet has nothing to stamp, so requests for it are not held back until a commit
        // creates it.
        stage->time = now ? now : 1;
    }
    MsRecordWriter request(148);
    request.U32(tournament).U32(stageNumber).U32(value);
    MissionCliSend(request.Size(), request.Data());
    return 0;
}

void MissionCliTournamentUpdateNotice() {
    MissionCliContext *ctx = Ctx();
    // An open batch would give a notice from tournaments about to be replaced; the end of the
    // batch calls this again.
    if (BatchOpen(ctx) || !ctx->tournCommitted->live || ctx->mapId >= MISSIONS) return;
    u32 mapType = MissionCliGetMapType();
    if (mapType != MAP_TYPE_GUILD_HALL && mapType != MAP_TYPE_TOURNAMENT) return;
    // Each candidate is encoded into text and copied to chosen only when it wins, so a later
    // candidate can't overwrite the nearest one.
    TArray<TextCoded> chosen(64), text(64);
    u32 chosenKind = 0, chosenId = 0, remaining = 0xFFFFFFFF;
    bool have = false;
    const i64 now = TimeGetSeconds();
    const MissionTournTable *table = ctx->tournCommitted;
    for (u32 i = 0; i < table->byId.Count(); ++i) {
        const MissionTournament *t = table->byId[i];
        if (!t) continue;
        const MissionCliTournament &rec = t->record;
        i32 at = FindEntry(ctx, rec.tournamentId);
        if (at < 0) continue;
        // Types 0 and 1 are each tied to one map type; a tournament of another type passes on
        // both.
        if ((rec.type == 1 && mapType != MAP_TYPE_GUILD_HALL) ||
            (rec.type == 0 && mapType != MAP_TYPE_TOURNAMENT))
            continue;
        const MissionTournEntry &entry = ctx->tournEntries[(u32)at];
        // Signed 64-bit arithmetic lets a moment already past come out negative and count as 0. A
        // start of 9960 with delay 100 at clock 10000 leaves 60 seconds. The cap at 0xFFFFFFFE
        // keeps every candidate below the initial value of remaining.
        i64 left = (i64)rec.startTime + rec.delay - now;
        u32 r = left > 0 ? (left > 0xFFFFFFFE ? 0xFFFFFFFE : (u32)left) : 0;
        // Equal times don't replace the choice, so on a tie the lower id wins, as the loop runs in
        // id order.
        if (r >= remaining || !NoticeValue(entry.value)) continue;
        u32 kindCode;
        if (!NoticeText(rec, entry, &text, &kindCode)) continue;
        chosen.Copy(text.Ptr(), text.Count());
        chosenKind = kindCode;
        chosenId = rec.tournamentId;
        remaining = r;
        have = true;
    }
    if (have) {
        UiMsgMissionProgressText msg = {chosen.Ptr(), chosenKind, chosenId, remaining};
        FrameBroadcastMessage(UI_MSG_MISSION_PROGRESS_TEXT, &msg, nullptr);
        ctx->tournFlags |= MISSION_TOURN_NOTICE_SHOWN;
    } else if (ctx->tournFlags & MISSION_TOURN_NOTICE_SHOWN) {
        // The flag makes the empty message go out once, when a shown notice loses its reason, and
        // not on each later update.
        UiMsgMissionProgressText msg = {nullptr, 0, 0, 0};
        FrameBroadcastMessage(UI_MSG_MISSION_PROGRESS_TEXT, &msg, nullptr);
        ctx->tournFlags &= ~MISSION_TOURN_NOTICE_SHOWN;
    }
}
