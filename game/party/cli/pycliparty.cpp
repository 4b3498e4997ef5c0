// The party client's context, its party records and their queries, target calls, minions and battles.
#include "game/party/cli/pycliparty.h"

#include "base/core/heap.h"
#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/cli/mscliseam.h"
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pyclimsg.h"
#include "game/seam/avseam.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

constexpr const char *PARTY_POOL_TAG = "PartyCliParty";

// Null is ignored, so callers can pass empty table slots. Parties are built with placement new in
// pool memory, which is why the destructor is called by hand before the memory goes back to the
// pool.
void PartyRelease(PartyCliState *client, PartyCliParty *party) {
    if (!party) return;
    party->~PartyCliParty(); // unlinks it from an invitation list
    client->partyPool.Free(party);
}

// Returns the client state to empty while the context itself stays usable. A party can be
// reachable from the table, from m_partyBuilding and from an invitation list at once, so the steps
// are ordered to destroy each one exactly once.
void ClientReset(PartyCliState *client) {
    client->m_membershipLockRefCount = 0;
    client->m_partyClient = nullptr;
    client->flags = 0;
    client->missionState = 0;
    // The pointer is taken out first and only compared by address from here on. It is released
    // after the loop only if no table slot held the same party; otherwise that party would be
    // destroyed twice.
    PartyCliParty *building = client->m_partyBuilding;
    client->m_partyBuilding = nullptr;
    bool buildingInTable = false;
    for (u32 i = 0; i < client->partyTable.Count(); ++i) {
        if (client->partyTable[i] == building) buildingInTable = true;
        PartyRelease(client, client->partyTable[i]);
    }
    if (!buildingInTable) PartyRelease(client, building);
    // The slots now hold pointers to destroyed parties, so the table has to be emptied before
    // anything looks a party up again.
    client->partyTable.Clear();
    // Parties the lists still hold and the table did not (released parties unlinked themselves).
    while (PartyCliParty *party = client->invitesReceived.Head()) PartyRelease(client, party);
    while (PartyCliParty *party = client->invitesSent.Head()) PartyRelease(client, party);
    for (u32 i = 0; i < client->battles.Count(); ++i) FREE(client->battles[i]);
    client->battles.Clear();
    // The counts are kept beside the lists and do not follow the unlinking, so they are reset by
    // hand.
    client->invitesReceivedCount = 0;
    client->invitesSentCount = 0;
    // This comes after the releases above, because the party destructors still need the pool's
    // memory.
    client->partyPool.FreeAll(PARTY_POOL_TAG);
    // The entries are indexes into the own party's players and mean nothing once that party is
    // gone.
    client->targetCallOrder.Clear();
}

// The memory is zeroed before the constructor runs. Both invitation lists are told to use the same
// link member inside PartyCliParty, so a party can sit in at most one of them at a time.
void *PartyCliContextCreate() {
    auto *ctx = new (ALLOCZERO(sizeof(PartyCliContext))) PartyCliContext();
    ctx->client.invitesReceived.SetLinkOffset((i32)offsetof(PartyCliParty, link));
    ctx->client.invitesSent.SetLinkOffset((i32)offsetof(PartyCliParty, link));
    return ctx;
}

// Parties and search entries are freed while the context is still alive, since releasing a party
// touches the pool and the lists inside it. The explicit destructor call and FREE undo the
// placement new of PartyCliContextCreate.
void PartyCliContextDestroy(void *value) {
    auto *ctx = (PartyCliContext *)value;
    if (!ctx) return;
    ClientReset(&ctx->client);
    PartyCliSearchFreeEntries(&ctx->search);
    ctx->~PartyCliContext();
    FREE(ctx);
}

// The constructor of this static object registers the slot's create and destroy callbacks during
// static initialization, before main runs.
const struct PartyCliSlotInit {
    PartyCliSlotInit() {
        PropRegisterCreate(PROP_SLOT_PARTY, PartyCliContextCreate);
        PropRegisterDestroy(PROP_SLOT_PARTY, PartyCliContextDestroy);
    }
} s_slotInit;

// The id a UI message names a party by: 0 for the own party.
u32 PayloadPartyId(const PartyCliParty *party) {
    // With an own party of id 12, party 12 is reported as 0 and party 15 as 15. Without an own
    // party the id goes out unchanged. The 0 matches PartyCliFind, which resolves it back to the
    // own party.
    const PartyCliParty *own = PartyCliGetContext()->client.m_partyClient;
    return own && own->partyId == party->partyId ? 0 : party->partyId;
}

void AddKeyed(TArray<PartyKeyedMember> &index, u32 key, u32 row) {
    index.Add({key, row});
}

// Rebuilds the flat member list and its two lookup indexes, but only when membersDirty is set.
// Rows run player by player, each followed by that player's heroes, then the henchmen, then the
// minions. Players P1 and P2, a hero of P2 and one henchman give rows 0 P1, 1 P2, 2 hero, 3
// henchman. Code that changes one of the source arrays must set membersDirty, or these rows go
// stale.
void RebuildMembers(PartyCliParty *party) {
    if (!party->membersDirty) return;
    party->members.Truncate(0);
    party->membersByAgent.Truncate(0);
    party->membersByPlayer.Truncate(0);
    // An upper bound: a hero whose owner is not among the players gets no row.
    party->members.Reserve(party->players.Count() + party->heroes.Count() + party->henchmen.Count() +
                           party->minions.Count());
    auto addAgent = [party](u32 agentId) {
        // Taken before the Add, so the count equals the position the new row will have.
        u32 row = party->members.Count();
        party->members.Add({row, 1, agentId});
        AddKeyed(party->membersByAgent, agentId, row);
    };
    for (u32 p = 0; p < party->players.Count(); ++p) {
        u32 playerId = party->players[p].playerId;
        u32 row = party->members.Count();
        party->members.Add({row, 0, playerId});
        AddKeyed(party->membersByPlayer, playerId, row);
        for (u32 h = 0; h < party->heroes.Count(); ++h)
            if (party->heroes[h].ownerPlayerId == playerId) addAgent(party->heroes[h].agentId);
    }
    for (u32 i = 0; i < party->henchmen.Count(); ++i) addAgent(party->henchmen[i].agentId);
    for (u32 i = 0; i < party->minions.Count(); ++i) addAgent(party->minions[i]);
    auto byKey = [](const PartyKeyedMember &a, const PartyKeyedMember &b) { return a.key < b.key; };
    // FindSorted needs the indexes ordered by key. The stable sort keeps entries with equal keys
    // in row order.
    std::stable_sort(party->membersByAgent.Ptr(), party->membersByAgent.Term(), byKey);
    std::stable_sort(party->membersByPlayer.Ptr(), party->membersByPlayer.Term(), byKey);
    party->membersDirty = 0;
}

// The member pointer chooses which index is searched, by agent or by player. The index entry only
// carries a row number, so the result points into party->members and holds only until the next
// rebuild.
const PartyMember *FindKeyed(PartyCliParty *party, TArray<PartyKeyedMember> PartyCliParty::*index, u32 key) {
    if (!party) return nullptr;
    RebuildMembers(party);
    PartyKeyedMember *entry = (party->*index).FindSorted(key, nullptr);
    return entry ? &party->members[entry->row] : nullptr;
}

// Returns a pointer into the array itself, null past the end. It must not be kept across a change
// of the array.
template <typename T> const T *At(const TArray<T> &array, u32 index) {
    return index < array.Count() ? &array[index] : nullptr;
}

// The count only sizes the reservation; the walk over the list decides what is added. Ids are
// appended, so whatever the caller's array already holds stays in front.
void ListIds(const TList<PartyCliParty> &list, u32 count, TArray<u32> *partyIds) {
    partyIds->Reserve(count);
    for (PartyCliParty *party = list.Head(); party; party = list.Next(party)) partyIds->Add(party->partyId);
}

// Filled by position: the order here has to match the members of MissionPartyCliProcs.
const MissionPartyCliProcs s_missionProcs = {PartyCliReset, PartyCliGetMyPartyId,
                                             PartyCliIsInMissionOrFlagged, PartyCliIsInMissionState,
                                             PartyCliIsLeader};

} // namespace

// Creates the context on first use and stores it in the slot, so callers need no null check and no
// set-up call.
PartyCliContext *PartyCliGetContext() {
    auto *ctx = (PartyCliContext *)PropGet(PROP_SLOT_PARTY);
    if (!ctx) {
        ctx = (PartyCliContext *)PartyCliContextCreate();
        PropSet(PROP_SLOT_PARTY, ctx);
    }
    return ctx;
}

// Id 0 gives the own party, which is null while there is none. Any other id is a direct table
// index; the table has gaps, so an id inside it can also answer null.
PartyCliParty *PartyCliFind(u32 partyId) {
    PartyCliState &client = PartyCliGetContext()->client;
    if (!partyId) return client.m_partyClient;
    return partyId < client.partyTable.Count() ? client.partyTable[partyId] : nullptr;
}

// Returns the party already stored under the id or makes a new one. Id 0 is refused because it
// stands for the own party, and ids from PARTY_TABLE_ID_LIMIT up are refused to bound the table's
// growth, so callers must handle null.
PartyCliParty *PartyCliPartyCreate(u32 partyId) {
    if (!partyId || partyId >= PARTY_TABLE_ID_LIMIT) return nullptr;
    PartyCliState &client = PartyCliGetContext()->client;
    u32 count = client.partyTable.Count();
    if (partyId >= count) {
        client.partyTable.SetCount(partyId + 1);
        // With 3 slots and id 7 the table grows to 8 and slots 3 to 7 are zeroed. The check below
        // and PartyCliFind read null as no party, so the new slots must not hold leftover memory.
        client.partyTable.ZeroRange(count, partyId + 1 - count);
    }
    if (PartyCliParty *existing = client.partyTable[partyId]) return existing;
    auto *party = new (client.partyPool.Alloc(sizeof(PartyCliParty), PARTY_POOL_TAG)) PartyCliParty();
    party->partyId = partyId;
    client.partyTable[partyId] = party;
    return party;
}

void PartyCliRegister() {
    g_missionPartyCliSeam.Register(&s_missionProcs);
    PartyCliRegisterHandlers();
}

// ---- queries
// -----------------------------------------------------------------------------------------------

u32 PartyCliGetMyPartyId() {
    PartyCliParty *own = PartyCliGetContext()->client.m_partyClient;
    return own ? own->partyId : 0;
}
bool PartyCliIsLeader() {
    return PartyCliGetContext()->client.flags & PARTY_FLAG_LEADER;
}
bool PartyCliIsReady() {
    return PartyCliGetContext()->client.flags & PARTY_FLAG_READY;
}
bool PartyCliIsHardMode() {
    return PartyCliGetContext()->client.flags & PARTY_FLAG_HARD_MODE;
}
bool PartyCliIsObserved() {
    return PartyCliGetContext()->client.flags & PARTY_FLAG_OBSERVED;
}
// A count rather than a flag: the membership stays locked until it is back at zero.
bool PartyCliIsMembershipLocked() {
    return PartyCliGetContext()->client.m_membershipLockRefCount != 0;
}
bool PartyCliIsInMissionState() {
    return PartyCliGetContext()->client.missionState != 0;
}
// Narrower than PartyCliIsInMissionState, which accepts any nonzero state: state 1 answers true
// there, but here only if bit 0 of partyMode is set.
bool PartyCliIsInMissionOrFlagged() {
    const PartyCliState &client = PartyCliGetContext()->client;
    return client.missionState == 3 || (client.partyMode & 1);
}

// The count queries answer 0 for a missing party, the same as for an empty one. The indexed
// getters beside them answer null for a missing party or an index past the end.
u32 PartyCliGetPlayerCount(u32 partyId) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? party->players.Count() : 0;
}
const PartyPlayer *PartyCliGetPlayer(u32 partyId, u32 index) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? At(party->players, index) : nullptr;
}
u32 PartyCliGetHenchmanCount(u32 partyId) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? party->henchmen.Count() : 0;
}
const PartyHenchman *PartyCliGetHenchman(u32 partyId, u32 index) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? At(party->henchmen, index) : nullptr;
}
u32 PartyCliGetHeroCount(u32 partyId) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? party->heroes.Count() : 0;
}
const PartyHero *PartyCliGetHero(u32 partyId, u32 index) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? At(party->heroes, index) : nullptr;
}
u32 PartyCliGetMinionCount(u32 partyId) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? party->minions.Count() : 0;
}
const u32 *PartyCliGetMinion(u32 partyId, u32 index) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? At(party->minions, index) : nullptr;
}

// The index is set to 0 on failure too, so only the return value tells a miss from a find at index
// 0.
bool PartyCliFindPlayer(u32 partyId, u32 playerId, u32 *index) {
    if (index) *index = 0;
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return false;
    for (u32 i = 0; i < party->players.Count(); ++i) {
        if (party->players[i].playerId != playerId) continue;
        if (index) *index = i;
        return true;
    }
    return false;
}

bool PartyCliFindHenchman(u32 partyId, u32 agentId, u32 *index) {
    if (index) *index = 0;
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return false;
    for (u32 i = 0; i < party->henchmen.Count(); ++i) {
        if (party->henchmen[i].agentId != agentId) continue;
        if (index) *index = i;
        return true;
    }
    return false;
}

// Unlike the player and henchman searches, this one hands back the hero's owner, not its index.
bool PartyCliFindHero(u32 partyId, u32 agentId, u32 *ownerPlayerId) {
    if (ownerPlayerId) *ownerPlayerId = 0;
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return false;
    for (u32 i = 0; i < party->heroes.Count(); ++i) {
        if (party->heroes[i].agentId != agentId) continue;
        if (ownerPlayerId) *ownerPlayerId = party->heroes[i].ownerPlayerId;
        return true;
    }
    return false;
}

u32 PartyCliGetPartyValue(u32 partyId) {
    PartyCliParty *party = PartyCliFind(partyId);
    return party ? party->partyValue : 0;
}

// The index is a row of the combined list, in the order RebuildMembers lays down, not an index
// into one of the party's own arrays.
const PartyMember *PartyCliGetMember(u32 partyId, u32 index) {
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return nullptr;
    RebuildMembers(party);
    return At(party->members, index);
}

// Finds heroes, henchmen and minions. Players are indexed by player id only and have to be looked
// up with PartyCliFindMemberByPlayer.
const PartyMember *PartyCliFindMemberByAgent(u32 partyId, u32 agentId) {
    return FindKeyed(PartyCliFind(partyId), &PartyCliParty::membersByAgent, agentId);
}

const PartyMember *PartyCliFindMemberByPlayer(u32 partyId, u32 playerId) {
    return FindKeyed(PartyCliFind(partyId), &PartyCliParty::membersByPlayer, playerId);
}

bool PartyCliIsPlayerReady(u32 partyId, u32 playerId) {
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return true;
    u32 index;
    if (!PartyCliFindPlayer(partyId, playerId, &index)) return false;
    return party->players[index].status & PARTY_PLAYER_STATUS_READY;
}

// Each sent invitation is held as a party record, so the player is searched among the players of
// every party on the sent list.
bool PartyCliIsPlayerInvited(u32 playerId) {
    const TList<PartyCliParty> &sent = PartyCliGetContext()->client.invitesSent;
    for (PartyCliParty *party = sent.Head(); party; party = sent.Next(party))
        for (u32 i = 0; i < party->players.Count(); ++i)
            if (party->players[i].playerId == playerId) return true;
    return false;
}

void PartyCliGetInvitesReceived(TArray<u32> *partyIds) {
    const PartyCliState &client = PartyCliGetContext()->client;
    ListIds(client.invitesReceived, client.invitesReceivedCount, partyIds);
}

void PartyCliGetInvitesSent(TArray<u32> *partyIds) {
    const PartyCliState &client = PartyCliGetContext()->client;
    ListIds(client.invitesSent, client.invitesSentCount, partyIds);
}

// ---- target calls
// ------------------------------------------------------------------------------------------

const PartyPlayer *PartyCliGetTargetCaller(u32 n) {
    PartyCliState &client = PartyCliGetContext()->client;
    const TArray<u32> &order = client.targetCallOrder;
    // New calls are added at the end of the order, so the newest is read from the back. With three
    // callers, n = 0 reads entry 2 and n = 2 reads entry 0.
    if (n >= order.Count() || !client.m_partyClient) return nullptr;
    // Stored indexes outlive changes of the own party's players: one past the array answers nothing.
    return At(client.m_partyClient->players, order[order.Count() - 1 - n]);
}

// Records the player's call, or ends it when target is 0, and broadcasts the change. The call
// order holds player indexes, oldest first, each at most once. A player who is not in the own
// party is ignored without a message.
void PartyCliSetTargetCall(u32 playerId, u32 target) {
    PartyCliState &client = PartyCliGetContext()->client;
    PartyCliParty *own = client.m_partyClient;
    u32 n;
    if (!own || !PartyCliFindPlayer(0, playerId, &n)) return;
    PartyPlayer &player = own->players[n];
    u32 previous = player.calledTarget;
    player.calledTarget = target;
    TArray<u32> &order = client.targetCallOrder;
    bool removedNewest = false;
    // A nonzero earlier target means the player should already have an entry in the order. It is
    // removed first, so calling again moves the player to the newest place instead of adding a
    // second entry.
    if (previous) {
        for (u32 i = 0; i < order.Count(); ++i) {
            if (order[i] != n) continue;
            // Noted before the deletion shifts the entries. Only the end of the newest call brings
            // an older one back to the front.
            removedNewest = i + 1 == order.Count();
            order.DeleteOrdered(i);
            break;
        }
    }
    UiMsgPartyTargetCall msg = {};
    if (target) {
        order.Add(n);
        msg = {playerId, target, 0};
    } else {
        msg.endedPlayerId = playerId;
        // With the order [0, 2], ending the call of player index 2 leaves [0], and the message
        // also carries player 0's call as the one now in front. Ending player 0's call instead
        // reports only the ended player, since the newest call still stands.
        if (removedNewest && order.Count()) {
            if (const PartyPlayer *newest = At(own->players, order.Top())) {
                msg.playerId = newest->playerId;
                msg.target = newest->calledTarget;
            }
        }
    }
    FrameBroadcastMessage(UI_MSG_PARTY_TARGET_CALL, &msg, nullptr);
}

// ---- minions
// -----------------------------------------------------------------------------------------------

void PartyCliMinionAdd(u32 partyId, u32 agentId) {
    PartyCliParty *party = PartyCliFind(partyId);
    // A minion can be reported before its party, so the record is made on demand. For id 0 without
    // an own party the creation returns null and the minion is dropped.
    if (!party) party = PartyCliPartyCreate(partyId);
    if (!party) return;
    // A repeated add changes nothing and sends no message, which keeps each agent in the list
    // once.
    for (u32 i = 0; i < party->minions.Count(); ++i)
        if (party->minions[i] == agentId) return;
    u32 at = party->minions.Add(agentId);
    // Marked before the broadcast, so a handler that queries members already sees the new minion.
    party->membersDirty = 1;
    // The message points into the minions array, so handlers must read the id during the broadcast
    // and not keep the pointer.
    UiMsgMinionAdded msg = {PayloadPartyId(party), &party->minions[at]};
    FrameBroadcastMessage(UI_MSG_MINION_ADDED, &msg, nullptr);
    g_gameAvSeam.Get()->avRefreshCharHostility(agentId);
}

void PartyCliMinionRemove(u32 partyId, u32 agentId) {
    if (PartyCliParty *party = PartyCliFind(partyId)) {
        for (u32 i = 0; i < party->minions.Count(); ++i) {
            if (party->minions[i] != agentId) continue;
            party->minions.DeleteOrdered(i);
            party->membersDirty = 1;
            UiMsgMinionRemoved msg = {PayloadPartyId(party), agentId};
            FrameBroadcastMessage(UI_MSG_MINION_REMOVED, &msg, nullptr);
            break;
        }
    }
    // Runs even when the party or the minion was not found, so the agent's hostility is refreshed
    // in either case.
    g_gameAvSeam.Get()->avRefreshCharHostility(agentId);
}

// ---- battles
// -----------------------------------------------------------------------------------------------

const PartyCliBattle *PartyCliBattleGet(u32 battleId) {
    const TArray<PartyCliBattle *> &battles = PartyCliGetContext()->client.battles;
    return battleId < battles.Count() ? battles[battleId] : nullptr;
}

// Walks the battles to show. The caller starts the cursor at 0 and passes it back unchanged; it
// ends one past the returned battle, or at the table's end together with null. Empty slots and
// battles that fail the tournament checks are skipped.
const PartyCliBattle *PartyCliBattleGetNext(u32 *cursor) {
    const TArray<PartyCliBattle *> &battles = PartyCliGetContext()->client.battles;
    for (u32 i = *cursor; i < battles.Count(); ++i) {
        const PartyCliBattle *battle = battles[i];
        if (!battle) continue;
        // False for a battle without a tournament as well. The next line drops only battles that
        // name an unknown tournament; one that names none goes on to the checks by kind.
        bool known = battle->tournamentId && MissionCliTournamentGet(battle->tournamentId) != nullptr;
        if (battle->tournamentId && !known) continue;
        // Kind 6 needs a known tournament with entry type 0, kinds 7 and 8 a known one with a
        // nonzero entry type. Other kinds pass, so a kind 3 battle without a tournament is
        // returned while a kind 7 one is skipped.
        if (battle->kind == PARTY_BATTLE_KIND_TOURNAMENT) {
            if (!known || MissionCliTournamentGetEntryType(battle->tournamentId) != 0) continue;
        } else if (battle->kind == PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_A ||
                   battle->kind == PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_B) {
            if (!known || MissionCliTournamentGetEntryType(battle->tournamentId) == 0) continue;
        }
        *cursor = i + 1;
        return battle;
    }
    *cursor = battles.Count();
    return nullptr;
}

// Empties the context in place instead of destroying it, so the pointer in the property slot stays
// valid.
void PartyCliReset() {
    PartyCliContext *ctx = PartyCliGetContext();
    ClientReset(&ctx->client);
    PartyCliSearchFreeEntries(&ctx->search);
    ctx->formationValues.Clear();
    ctx->formationTriples.Clear();
    ctx->formationReceived = 0;
}
