// The server's messages about who is in the world: the account's own info record, the players, the
// monsters, the per-agent records, the minions, the henchmen and the players who watch one another.
#include "game/char/cli/chcliplayer.h"

#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/chardata.h"
#include "game/char/cli/chcliagentmsg.h"
#include "game/char/cli/chcliapi.h"
#include "game/char/cli/chcliattrib.h"
#include "game/char/cli/chclibuff.h"
#include "game/char/cli/chclicontext.h"
#include "game/char/cli/chclihero.h"
#include "game/char/cli/chclimorale.h"
#include "game/char/cli/chcliprof.h"
#include "game/char/cli/chcliskill.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msnteam.h"
#include "game/mission/msrecord.h"
#include "game/party/cli/pycliparty.h"
#include "game/seam/avcharseam.h"
#include "net/msg/msggamerecv.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 TEXT_PLAYER_NAME = 2729;
constexpr u32 MONSTER_COMPOSITE_MAX_DWORDS = 8;
constexpr u32 ACCOUNT_NAME_CHARS = 32;

void Broadcast(u32 msg, const void *data) {
    FrameBroadcastMessage(msg, const_cast<void *>(data), nullptr);
}

CharCliContext *Ctx() {
    return CharCliGetContext();
}

// Minions are entered into and taken out of parties only while this holds; the minion table itself
// is kept on every map.
bool InGameMap() {
    return MissionCliGetMap() == MISSION_MAP_GAME;
}

// The parties of a team, n = 0, 1, ... while there is one.
template <typename F> void ForEachParty(u32 teamToken, F f) {
    for (u32 n = 0;; ++n) {
        u32 party = MissionCliTeamGetParty(teamToken, n);
        if (!party) return;
        f(party);
    }
}

// Sets the plain name and its encoded form, the text TEXT_PLAYER_NAME with the name as its first
// string, together so that they cannot drift apart.
void SetNames(CharPlayer *player, const wchar *name) {
    CharCliStrSet(&player->plainName, name);
    CharCliStrSet(&player->codedName, TextEncode(TEXT_PLAYER_NAME, {TextParamText(TEXT_PARAM_STR1, name)}));
}

// The list is made on first use and then stays with the player slot; RecvPlayerRemove empties it
// but keeps the object.
WatchList *WatchersOf(CharPlayer *player) {
    if (!player->watchers) player->watchers = new WatchList();
    return player->watchers;
}

// Gives the slot of a player id, or null after logging when the id is out of range. Handlers must
// then return without changing anything.
CharPlayer *PlayerGrow(const char *operation, u32 playerId) {
    CharPlayer *player = CharCliPlayerGrow(Ctx(), playerId);
    if (!player) LogPrintfA(2, "%s (player %u): Player id out of range", operation, playerId);
    return player;
}

// The flag says which state the caller expects: true returns the stored record, false a new zeroed
// one. A mismatch is logged and gives null. The new record is not yet in the context, so the
// caller has to store it there.
CharAccountInfo *Account(const char *operation, bool exists) {
    CharAccountInfo *info = Ctx()->acctNameData;
    if ((info != nullptr) != exists) {
        LogPrintfA(2, "%s: Account info %s", operation, exists ? "missing" : "present already");
        return nullptr;
    }
    return exists ? info : (CharAccountInfo *)ALLOCZERO(sizeof(CharAccountInfo));
}

void SetAccountName(CharAccountInfo *info, const wchar *name) {
    // The record owns nameBuffer, while name is only an alias of it. Both must change together, or
    // name would point at freed memory.
    FREE(info->nameBuffer);
    info->nameBuffer = CharCliStrDup(name);
    info->name = info->nameBuffer;
}

// ---- receive handlers

u32 RecvAccountSet(const void *record, void *) {
    MsRecord r(record);
    const wchar *name = r.Str(ACCOUNT_NAME_CHARS);
    CharAccountInfo *info = Account("RecvAccountSet", false);
    if (!info) return 1;
    SetAccountName(info, name);
    for (u32 &value : info->values) value = r.U32();
    info->reserved = 0;
    // Stored only once filled, and before the broadcast, so receivers that look at the context
    // find the complete record. From here on a second RecvAccountSet is refused.
    Ctx()->acctNameData = info;
    Broadcast(UI_MSG_ACCOUNT_NAME_SET, info);
    return 1;
}

u32 RecvAccountName(const void *record, void *) {
    MsRecord r(record);
    CharAccountInfo *info = Account("RecvAccountName", true);
    if (!info) return 1;
    SetAccountName(info, r.Str(ACCOUNT_NAME_CHARS));
    Broadcast(UI_MSG_ACCOUNT_NAME_CHANGED, info);
    return 1;
}

u32 RecvAccountValues(const void *record, void *) {
    MsRecord r(record);
    CharAccountInfo *info = Account("RecvAccountValues", true);
    if (!info) return 1;
    for (u32 &value : info->values) value = r.U32();
    Broadcast(UI_MSG_ACCOUNT_INFO_CHANGED, info);
    return 1;
}

u32 RecvTargetCall(const void *record, void *) {
    MsRecord r(record);
    u32 player = r.U32(), agent = r.U32();
    PartyCliSetTargetCall(player, agent);
    return 1;
}

u32 RecvAgentRemove(const void *record, void *) {
    CharCliAgentRemove(MsRecord(record).U32());
    return 1;
}

u32 RecvMonster(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32();
    u32 values[5];
    // Fields must be read in message order, since each read moves the reader on: five values, two
    // more numbers, then the name.
    for (u32 &v : values) v = r.U32();
    u32 byteA = r.U32(), byteB = r.U32();
    const wchar *name = r.Str(8);
    CharMonster *monster = CharCliMonsterGrow(Ctx(), index);
    if (!monster) {
        LogPrintfA(2, "RecvMonster (monster %u): Index out of range", index);
        return 1;
    }
    // The five values fill data[0] to data[4]; the two further numbers go to 5 and 7, with 6 set
    // to zero between them.
    memcpy(monster->data, values, sizeof(values));
    monster->data[5] = byteA;
    monster->data[6] = 0;
    monster->data[7] = byteB;
    CharCliStrSet(&monster->codedName, name);
    return 1;
}

u32 RecvMonsterComposite(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32(), count = r.U32();
    const u8 *words = r.Bytes(0);
    CharMonster *monster = CharCliMonsterGrow(Ctx(), index);
    if (!monster) {
        LogPrintfA(2, "RecvMonsterComposite (monster %u): Index out of range", index);
        return 1;
    }
    // Limits the copy to 8 ids, or 32 bytes, whatever count the message names. Further ids are
    // dropped without a log entry.
    if (count > MONSTER_COMPOSITE_MAX_DWORDS) count = MONSTER_COMPOSITE_MAX_DWORDS;
    if (!monster->compositeIds) monster->compositeIds = new CharCompositeIds(64);
    // Replaces the earlier list as a whole; a count of 0 leaves it empty.
    monster->compositeIds->SetCount(count);
    if (count) memcpy(monster->compositeIds->Ptr(), words, count * 4);
    return 1;
}

u32 RecvPlayerName(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32();
    const wchar *name = r.Str(32);
    CharPlayer *player = PlayerGrow("RecvPlayerName", id);
    if (!player) return 1;
    // Only a name is known here, so the agent and all data from an earlier RecvPlayer are wiped.
    // The FULL_DATA flag goes with them.
    player->agent = 0;
    memset(player->data, 0, sizeof(player->data));
    SetNames(player, name);
    return 1;
}

u32 RecvPlayer(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), agent = r.U32(), appearance = r.U32(), secondary = r.U32(), value = r.U32();
    // A field that is not used, but must be read so that the name comes next.
    r.U32();
    const wchar *name = r.Str(32);
    CharPlayer *player = PlayerGrow("RecvPlayer", id);
    if (!player) return 1;
    player->agent = agent;
    memset(player->data, 0, sizeof(player->data));
    player->data[CHAR_DATA_APPEARANCE] = appearance;
    // Marks the slot as filled by RecvPlayer, in contrast to one that RecvPlayerName has given
    // just a name.
    player->data[CHAR_DATA_FLAGS] = value | CHAR_PLAYER_FLAG_FULL_DATA;
    // The primary profession is not sent separately but unpacked from the appearance word; the
    // secondary has its own field.
    const u32 profession = CharCliAppearanceDecode(CHAR_APPEARANCE_PROFESSION, appearance);
    player->data[CHAR_DATA_PROFESSION] = profession;
    player->data[CHAR_DATA_BYTE_VALUE] = secondary;
    SetNames(player, name);
    // Agent 0 means the player has no agent in the world, so there is nothing to pass the
    // professions to.
    if (agent) g_gameAvCharSeam.Get()->avCharSetProfessions(agent, profession, secondary);
    return 1;
}

// Empties the slot but does not take it out of the array, because player ids are indices and
// removing one would shift all those after it.
u32 RecvPlayerRemove(const void *record, void *) {
    u32 id = MsRecord(record).U32();
    CharPlayer *player = PlayerGrow("RecvPlayerRemove", id);
    if (!player) return 1;
    if (player->agent) CharCliAgentRemove(player->agent);
    // Looked up afresh, so that the wipe does not depend on a pointer taken before the call to
    // CharCliAgentRemove.
    player = &Ctx()->playerArray[id];
    FREE(player->codedName);
    FREE(player->plainName);
    // Both objects are held aside because the memset would lose the only pointers to them. They go
    // back emptied, ready for the next player with this id. The names are freed before it for the
    // same reason.
    CharCompositeIds *composite = player->compositeIds;
    WatchList *watchers = player->watchers;
    memset(player, 0, sizeof(*player));
    if (composite) composite->SetCount(0);
    player->compositeIds = composite;
    if (watchers) *watchers = WatchList();
    player->watchers = watchers;
    return 1;
}

u32 RecvClientFlags(const void *record, void *) {
    Ctx()->clientFlags = MsRecord(record).U32();
    return 1;
}

u32 RecvComboState(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), target = r.U32(), value = r.U32();
    // Applies only when the message is about the agent this client controls; the state is then set
    // on the target, not on that agent.
    if (agent && agent == CharCliAgentGetControlled()) g_gameAvCharSeam.Get()->avCharSetComboState(target, value);
    return 1;
}

u32 RecvHenchman(const void *record, void *) {
    u32 agent = MsRecord(record).U32();
    TArray<u32> &known = Ctx()->knownIdSet;
    u32 lo = 0, hi = known.Count();
    // Finds the first id not below agent, which serves both the duplicate test and the insertion.
    // With 3, 7, 9 and agent 8: mid 1 holds 7, so lo becomes 2; mid 2 holds 9, so hi becomes 2; 8
    // goes in at index 2.
    while (lo < hi) {
        u32 mid = lo + (hi - lo) / 2;
        if (known[mid] >= agent) hi = mid;
        else lo = mid + 1;
    }
    if (lo < known.Count() && known[lo] == agent) return 1;
    if (known.Count() >= CHAR_TABLE_ID_LIMIT) {
        LogPrintfA(2, "RecvHenchman (agent %u): Too many henchmen", agent);
        return 1;
    }
    known.Insert(agent, lo);
    Broadcast(UI_MSG_HENCHMAN_LIST_CHANGED, &agent);
    return 1;
}

// Gives the record of an agent, or null after logging when the id is out of range, as PlayerGrow
// does for players.
CharAgentRecord *AgentRecord(const char *operation, u32 agent) {
    CharAgentRecord *record = CharCliAgentRecordGrow(Ctx(), agent);
    if (!record) LogPrintfA(2, "%s (agent %u): Agent id out of range", operation, agent);
    return record;
}

u32 RecvAgentValue(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), value = r.U32();
    if (CharAgentRecord *entry = AgentRecord("RecvAgentValue", agent)) entry->compositeFlags = value;
    return 1;
}

u32 RecvAgentName(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32();
    const wchar *name = r.Str(32);
    CharAgentRecord *entry = AgentRecord("RecvAgentName", agent);
    if (!entry) return 1;
    // Compared before CharCliStrSet replaces the stored name; afterwards the two would always
    // match.
    bool changed = !entry->name || StrCmp(entry->name, name) != 0;
    CharCliStrSet(&entry->name, name);
    // Only a real change to an agent in the minion table is announced. The name is stored in any
    // case, so one that arrives before RecvMinion is kept.
    if (changed && Ctx()->charDisplayArray.FindSorted(agent, nullptr)) {
        GameMsgMinionName msg = {agent, entry->name};
        Broadcast(UI_MSG_MINION_NAME_CHANGED, &msg);
    }
    return 1;
}

u32 RecvMinion(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), team = r.U32(), classWord = r.U32();
    TArray<CharDisplayEntry> &minions = Ctx()->charDisplayArray;
    u32 index = 0;
    // A minion already held keeps its first team and class. Returning here also keeps it from
    // being added to the parties a second time.
    if (minions.FindSorted(agent, &index)) return 1;
    if (minions.Count() >= CHAR_TABLE_ID_LIMIT) {
        LogPrintfA(2, "RecvMinion (agent %u): Too many minions", agent);
        return 1;
    }
    minions.Insert(CharDisplayEntry{agent, team, classWord}, index);
    // Every party of the team gets the minion. CharCliAgentRemove undoes this with the team id
    // stored in the entry.
    if (InGameMap()) ForEachParty(team, [agent](u32 party) { PartyCliMinionAdd(party, agent); });
    return 1;
}

u32 RecvInitReporting(const void *, void *) {
    CharCliContext *ctx = Ctx();
    // The entries own their strings, so these are freed before Clear drops the pointers.
    for (u32 i = 0; i < ctx->labelList.Count(); ++i) FREE(ctx->labelList[i].text);
    ctx->labelList.Clear();
    for (u32 i = 0; i < ctx->agentStringArray.Count(); ++i) FREE(ctx->agentStringArray[i].string);
    ctx->agentStringArray.Clear();
    // Infinity differs from every real coordinate, so no actual position can equal the last one
    // sent.
    ctx->lastSentPos = CharPos{INFINITY, INFINITY, 0, 0};
    Broadcast(UI_MSG_AGENT_INIT_REPORTING, nullptr);
    return 1;
}

u32 RecvFollowAgent(const void *record, void *) {
    MsRecord r(record);
    u32 agent = r.U32(), select = r.U32();
    ObserverFollowAgent(agent);
    // A select value of 0 follows the agent but leaves the current selection alone. Following a
    // marker, by contrast, always clears it.
    if (select) g_gameAvCharSeam.Get()->avSelectAgent(agent);
    return 1;
}

u32 RecvFollowMarker(const void *record, void *) {
    MsRecord r(record);
    ObserverFollowMarker(r.U32());
    g_gameAvCharSeam.Get()->avSelectAgent(0);
    return 1;
}

u32 RecvNameOverride(const void *record, void *) {
    CharCliStrSet(&Ctx()->playerNameOverride, MsRecord(record).Str(32));
    return 1;
}

u32 RecvObserverState(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    CharPlayer *player = PlayerGrow("RecvObserverState", id);
    if (!player) return 1;
    player->linkedData = value;
    // Stored on the player first, then sent to each watcher. With nobody watching, the list just
    // records owner and value and nothing is broadcast.
    WatchListNotify(WatchersOf(player), id, value);
    return 1;
}

// Switches which player id watches; observed 0 ends the watching. A repeat of the current target
// returns early, which keeps an id from entering the same list twice.
u32 RecvObserve(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), observed = r.U32();
    CharCliContext *ctx = Ctx();
    CharPlayer *player = PlayerGrow("RecvObserve", id);
    if (!player || player->linkedPlayer == observed) return 1;
    const u32 old = player->linkedPlayer;
    // Both ids are checked before either list changes, so a refusal leaves the old link whole.
    // Unlike id, the observed player gets no new slot here: it must already lie within the array.
    if ((old && old >= ctx->playerArray.Count()) || (observed && observed >= ctx->playerArray.Count())) {
        LogPrintfA(2, "RecvObserve (player %u, observed %u): Observed player not known", id, observed);
        return 1;
    }
    if (old) WatchListRemove(WatchersOf(&ctx->playerArray[old]), id);
    ctx->playerArray[id].linkedPlayer = observed;
    if (observed) WatchListAdd(WatchersOf(&ctx->playerArray[observed]), id);
    // Tells the panels that this player now watches someone else; the id travels as the parameter
    // itself, as in WatchListNotify.
    FrameBroadcastMessage(UI_MSG_OBSERVER_CHAR_CHANGED, (void *)(unsigned_ptr)id, nullptr);
    return 1;
}

u32 RecvRefreshParts(const void *record, void *) {
    u32 agent = MsRecord(record).U32();
    if (!agent) return 1;
    g_gameAvCharSeam.Get()->avCharRefreshParts(agent);
    // For the controlled agent the character is announced as created again, so that panels showing
    // it rebuild.
    if (agent == CharCliAgentGetControlled())
        FrameBroadcastMessage(UI_MSG_AGENT_CHAR_CREATED, (void *)(unsigned_ptr)agent, nullptr);
    return 1;
}

u32 RecvTitleTrack(const void *record, void *) {
    MsRecord r(record);
    u32 id = r.U32(), value = r.U32();
    CharPlayer *player = PlayerGrow("RecvTitleTrack", id);
    if (!player) return 1;
    player->value = value;
    u32 msg[2] = {id, value};
    Broadcast(UI_MSG_TITLE_TRACK_CHANGED, msg);
    return 1;
}

// Drops what the attribute, buff, hero, pet, profession and skill modules hold for the agent. The
// minion entry, agent record and known id are not handled here but in CharCliAgentRemove.
u32 RecvForgetAgent(const void *record, void *) {
    u32 agent = MsRecord(record).U32();
    CharCliAttribStateRemove(agent);
    BuffStateRemove(agent);
    HeroRemoveAgent(agent);
    PetRemoveIfPresent(agent);
    ProfessionRemove(agent);
    SkillBarRemove(agent);
    TArray<CharEffectValue> &effects = Ctx()->effectValueList;
    for (u32 i = 0; i < effects.Count(); ++i) {
        if (effects[i].effect != agent) continue;
        effects.DeleteUnordered(i);
        break;
    }
    return 1;
}

} // namespace

// Clears an agent from the minion table, its parties, the world-side data, the agent records and
// the henchman ids. Each step copes with an agent it does not hold, so this works for any kind of
// agent.
void CharCliAgentRemove(u32 agent) {
    CharCliContext *ctx = Ctx();
    u32 index = 0;
    if (CharDisplayEntry *minion = ctx->charDisplayArray.FindSorted(agent, &index)) {
        // Must come before DeleteOrdered, since the team id is read from the entry being deleted.
        if (InGameMap()) ForEachParty(minion->teamId, [agent](u32 party) { PartyCliMinionRemove(party, agent); });
        ctx->charDisplayArray.DeleteOrdered(index);
    }
    g_gameAvCharSeam.Get()->avCharDataReset(agent);
    // The record is zeroed in place because the agent id is its index; an id beyond the array
    // never had one. Freeing the name first keeps the memset from leaking it.
    if (agent < ctx->agentCharArray.Count()) {
        CharAgentRecord &record = ctx->agentCharArray[agent];
        FREE(record.name);
        memset(&record, 0, sizeof(record));
    }
    TArray<u32> &known = ctx->knownIdSet;
    for (u32 i = 0; i < known.Count(); ++i) {
        if (known[i] != agent) continue;
        // Ordered deletion, because the binary search in RecvHenchman needs the ids ascending.
        known.DeleteOrdered(i);
        Broadcast(UI_MSG_AGENT_KNOWN_REMOVED, &agent);
        break;
    }
}

// Fills only the slots of the handlers defined here and leaves the rest of the caller's table as
// it was. RecvPlayer, RecvMonsterComposite and RecvForgetAgent are handed over by the functions
// below instead.
void CharCliPlayerMsgFill(ChCliApiRecvProcs *procs) {
    procs->msg0x30 = RecvAccountSet;
    procs->msg0x31 = RecvAccountName;
    procs->msg0x32 = RecvAccountValues;
    procs->msg0x34 = RecvTargetCall;
    procs->msg0x3d = RecvAgentRemove;
    procs->msg0x55 = RecvMonster;
    procs->msg0x57 = RecvPlayerName;
    procs->msg0x59 = RecvPlayerRemove;
    procs->msg0x5a = RecvClientFlags;
    procs->msg0x5b = RecvComboState;
    procs->msg0x70 = RecvHenchman;
    procs->msg0x99 = RecvAgentValue;
    procs->msg0x9a = RecvAgentName;
    procs->msg0xa9 = RecvMinion;
    procs->msg0xaa = RecvInitReporting;
    procs->msg0xab = RecvFollowAgent;
    procs->msg0xac = RecvFollowMarker;
    procs->msg0xae = RecvNameOverride;
    procs->msg0xaf = RecvObserverState;
    procs->msg0xb0 = RecvObserve;
    procs->msg0xbd = RecvRefreshParts;
    procs->msg0xf3 = RecvTitleTrack;
}

void CharCliPlayerRegister() {
    // Static because Register is given the table's address, which must not end with this call.
    static const CharDataRecvProcs s_dataProcs = {RecvPlayer};
    g_charDataRecvSeam.Register(&s_dataProcs);
}

// Returns the handler's address, as the function itself cannot be named outside this file. The
// caller has to put it into a receive table.
u32 (*CharCliPlayerMonsterCompositeHandler())(const void *, void *) {
    return RecvMonsterComposite;
}

u32 (*CharCliPlayerForgetHandler())(const void *, void *) {
    return RecvForgetAgent;
}
