// The party channel: the server's messages into the party records (the own party, invitations, battles,
// transfers of a party's members, the ready and mission states with the membership lock) and the party
// panel's requests with the client's own leader and pending-request checks. A message that names a party,
// player or transfer the client does not have, or releases a lock nobody holds, is out of order on the
// server's side: it is logged and ignored.
#include "game/party/cli/pyclimsg.h"
#include "base/core/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/constdefs.h"
#include "game/const/constmission.h"
#include "game/gamemsg.h"
#include "game/mission/cli/mscliapi.h"
#include "game/mission/msrecord.h"
#include "game/net/cli/gcapi.h"
#include "game/party/cli/pycliint.h"
#include "game/party/cli/pycliseam.h"
#include "game/seam/avseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

#include <cstring>
#include <new>

namespace {

constexpr const char *PARTY_POOL_TAG = "PartyCliParty";
// Battle ids double as array indexes, so 0 to 19 are accepted and OnBattle ignores anything
// higher.
constexpr u32 PARTY_BATTLE_SLOTS = 20;
// The kind of the party texts that the battle, mission and redirect answers show.
constexpr u32 PARTY_TEXT_KIND_REQUEST = 8;

PartyCliState &C() {
    return PartyCliGetContext()->client;
}

// The initial procedure of g_partyCliGcSeam. Without a game connection the record is dropped with
// no log entry.
void GameSend(u32 bytes, const void *record) {
    if (MsgConn *conn = GcGetGameConnection()) MsgConnSend(conn, bytes, record);
}

// The requests below all leave through this seam, so a procedure put in its place receives each of
// them.
void Send(const MsRecordWriter &record) {
    g_partyCliGcSeam.Get()->send(record.Size(), record.Data());
}

// The id a UI message names a party by: 0 for the own party.
u32 PayloadId(u32 partyId) {
    // With own party 7, id 7 becomes 0 and id 9 stays 9. Without an own party the id passes
    // through unchanged.
    const PartyCliParty *own = C().m_partyClient;
    return own && own->partyId == partyId ? 0 : partyId;
}

void BroadcastValue(u32 msgId, u32 value) {
    UiMsgValue msg = {value};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

void BroadcastParty(u32 msgId, u32 partyId, u32 value) {
    UiMsgPartyValue msg = {PayloadId(partyId), value};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

// The message carries a pointer into the party's player array. A receiver should not keep it,
// since adding or deleting a player can move or replace the row.
void BroadcastPlayer(u32 msgId, u32 partyId, const PartyPlayer *player) {
    UiMsgPartyPlayer msg = {PayloadId(partyId), player};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

void RefreshAll() {
    g_gameAvSeam.Get()->avRefreshAllCharHostility();
}

void RefreshAgent(u32 agentId) {
    g_gameAvSeam.Get()->avRefreshCharHostility(agentId);
}

void TournamentNotice() {
    MissionCliTournamentUpdateNotice();
}

// Answers true so that a handler can return it directly: it becomes 1, the same result as for a
// message that was processed.
bool OutOfOrder(u32 msgId, const char *what, u32 id) {
    LogPrintfA(2, "Party message %u: %s %u out of order", msgId, what, id);
    return true;
}

// ---- notices
// -----------------------------------------------------------------------------------------------

// The coded text of a notice code, built each time; null for the accepted code, which is never shown.
const wchar *NoticeText(u32 code) {
    if (code == PARTY_NOTICE_ACCEPTED) return nullptr;
    u32 entry = code;
    // These codes are shown with the PARTY_NOTICE_NOT_NOW text. Only the local entry changes, so
    // Post and AnnounceText still broadcast the code they were given.
    if (entry >= PARTY_NOTICE_CODES || entry == PARTY_NOTICE_PENDING || entry == 33 || entry == 40 ||
        entry == 41)
        entry = PARTY_NOTICE_NOT_NOW;
    const u32 stringId = PARTY_NOTICE_STRING_FIRST + entry;
    const u32 mapId = MissionCliGetMapId();
    // A map id outside the table leaves the row null. Entries 46, 47 and 68 then fall through to
    // the plain text below, without numbers.
    const ConstMissionClientData *row = mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
    switch (entry) {
    case 46:
    case 47:
        if (row)
            return TextEncode(stringId, {TextParamNumber(TEXT_PARAM_NUM1, row->levelMin),
                                         TextParamNumber(TEXT_PARAM_NUM1 + 1, row->levelMax)});
        break;
    case 68:
        // The largest party less the row's field after it.
        if (row)
            return TextEncode(stringId, {TextParamNumber(TEXT_PARAM_NUM1, row->partyMax - row->partyValue)});
        break;
    case 70: {
        // The nested text is encoded first and handed to the outer text as a parameter. Its buffer
        // is kept per thread and reused by the next call.
        static thread_local TArray<TextCoded> s_nested(64);
        const TextCoded *nested = TextEncodeIdInto(&s_nested, PARTY_NOTICE_NESTED_STRING);
        return TextEncode(stringId, {TextParamCoded(TEXT_PARAM_CODED1, nested)});
    }
    default: break;
    }
    return TextEncodeId(stringId);
}

// A notice posted: written to the party's chat channel (unless accepted) and broadcast.
void Post(u32 msgId, u32 code) {
    // The broadcast goes out for the accepted code as well, with a null text.
    const wchar *text = NoticeText(code);
    if (text) g_partyCommCliSeam.Get()->commCliWriteChannel(PARTY_CHAT_CHANNEL, text);
    UiMsgPartyNotice msg = {code, text};
    FrameBroadcastMessage(msgId, &msg, nullptr);
}

// A request's answer announced: broadcast only.
void AnnounceText(u32 code, u32 kind, const wchar *text) {
    UiMsgPartyText msg = {code, kind, text};
    FrameBroadcastMessage(UI_MSG_PARTY_TEXT, &msg, nullptr);
}

// ---- the membership lock
// -----------------------------------------------------------------------------------------------

void LockTake() {
    // Holds are counted, and only the step from 0 to 1 is announced; further holders just raise
    // the count.
    if (C().m_membershipLockRefCount++ == 0) BroadcastParty(UI_MSG_PARTY_LOCK_CHANGED, 1, 0);
}

// The count must be above 0 on entry: a decrement at 0 would wrap to 4294967295 and the release
// would never be announced.
void LockRelease() {
    if (--C().m_membershipLockRefCount == 0) BroadcastParty(UI_MSG_PARTY_LOCK_CHANGED, 0, 0);
}

// The array owns its battles, so each one is freed before the pointers are dropped.
void FreeBattles() {
    TArray<PartyCliBattle *> &battles = C().battles;
    for (u32 i = 0; i < battles.Count(); ++i) FREE(battles[i]);
    battles.Clear();
}

// ---- receive handlers
// -----------------------------------------------------------------------------------------------

u32 OnOwnParty(const void *record, void *) {
    MsRecord r(record);
    // Reads from a record advance through it. Declarators in one statement are evaluated left to
    // right, so their order here is the order of the fields in the message.
    u32 partyId = r.U32(), leader = r.U32();
    PartyCliState &client = C();
    // Id 0 keeps the current own party, so such a message changes only the flags.
    PartyCliParty *party = partyId ? PartyCliFind(partyId) : client.m_partyClient;
    if (partyId && !party) return OutOfOrder(433, "party", partyId);
    // Ends the wait for outstanding requests. An unknown party has already returned above, with
    // the flags untouched.
    client.flags &= ~PARTY_FLAG_REQUEST_PENDING_MASK;
    client.m_partyClient = party;
    client.flags = leader ? client.flags | PARTY_FLAG_LEADER : client.flags & ~PARTY_FLAG_LEADER;
    RefreshAll();
    // Carries the id as the server sent it, not the 0 that PayloadId would give for the own party.
    UiMsgPartyValue msg = {partyId, leader};
    FrameBroadcastMessage(UI_MSG_PARTY_CLIENT_STARTED, &msg, nullptr);
    if (leader) FrameBroadcastMessage(UI_MSG_PARTY_CHANGED, nullptr, nullptr);
    return 1;
}

// 434 and 436: a battle record; 436 is part of a batch and says nothing.
u32 OnBattle(const void *record, void *) {
    MsRecord r(record);
    PartyCliBattle battle = {};
    battle.battleId = r.U32();
    battle.kind = r.U32();
    StrCopy(battle.title, r.Str(PARTY_BATTLE_TITLE_CHARS), PARTY_BATTLE_TITLE_CHARS);
    battle.value1 = r.U32();
    battle.value2 = r.U32();
    battle.tournamentId = r.U32();
    TArray<PartyCliBattle *> &battles = C().battles;
    if (battles.Count() >= PARTY_BATTLE_SLOTS || battle.battleId >= PARTY_BATTLE_SLOTS) return 1;
    // The array grows until the id is a valid index: with 2 slots, id 5 sets the count to 6 and
    // zeroes slots 2 to 5. A null slot means there is no such battle.
    if (battle.battleId >= battles.Count()) {
        u32 old = battles.Count();
        battles.SetCount(battle.battleId + 1);
        battles.ZeroRange(old, battle.battleId + 1 - old);
    }
    PartyCliBattle *&slot = battles[battle.battleId];
    // A repeated id overwrites the battle already in its slot, so the allocation is reused.
    if (!slot) slot = (PartyCliBattle *)ALLOC(sizeof(PartyCliBattle));
    *slot = battle;
    // The batch form is announced once, by OnBattleBatchEnd. A tournament battle is stored without
    // this broadcast even when it arrives alone.
    if (r.Id() == 434 && battle.kind != PARTY_BATTLE_KIND_TOURNAMENT)
        FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    return 1;
}

u32 OnBattlesCleared(const void *, void *) {
    FreeBattles();
    FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    return 1;
}

u32 OnBattleBatchEnd(const void *, void *) {
    FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    return 1;
}

u32 OnBattleRemoved(const void *record, void *) {
    u32 battleId = MsRecord(record).U32();
    TArray<PartyCliBattle *> &battles = C().battles;
    if (battleId < battles.Count()) {
        FREE(battles[battleId]);
        // The slot is emptied but the array is not closed up, because the other battles are found
        // by using their id as the index.
        battles[battleId] = nullptr;
    }
    FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    return 1;
}

// Ends the wait started by PartyCliSetReady or PartyCliClearReady and shows the answer. The ready
// state itself is left alone; OnReady and OnNotReady change it.
u32 OnReadyAnswer(const void *record, void *) {
    C().flags &= ~PARTY_FLAG_READY_PENDING;
    Post(UI_MSG_PARTY_115, MsRecord(record).U32());
    return 1;
}

// Takes one hold on the membership lock, which OnNotReady gives back.
u32 OnReady(const void *, void *) {
    LockTake();
    C().flags = (C().flags | PARTY_FLAG_READY) & ~PARTY_FLAG_READY_PENDING;
    BroadcastValue(UI_MSG_PARTY_READY_STATE_CHANGED, 1);
    return 1;
}

u32 OnNotReady(const void *, void *) {
    PartyCliState &client = C();
    // With no hold to give back, the message is refused before the battles are freed or a flag
    // changes.
    if (!client.m_membershipLockRefCount) return OutOfOrder(441, "lock count", 0);
    // The battle list ends with the ready state; PartyCliJoinBattle likewise refuses a party that
    // is not ready.
    FreeBattles();
    client.flags &= ~(PARTY_FLAG_READY_PENDING | PARTY_FLAG_READY);
    FrameBroadcastMessage(UI_MSG_PARTY_BATTLE_CHANGED, nullptr, nullptr);
    BroadcastValue(UI_MSG_PARTY_READY_STATE_CHANGED, 0);
    // Released last, so that a listener told of the unlock already finds the ready bit and the
    // battles cleared.
    LockRelease();
    return 1;
}

u32 OnMissionNotice(const void *record, void *) {
    MsRecord r(record);
    u32 value = r.U32(), flag = r.U32();
    const wchar *text = r.Str(122);
    C().flags = flag ? C().flags | PARTY_FLAG_MISSION_NOTICE : C().flags & ~PARTY_FLAG_MISSION_NOTICE;
    UiMsgPartyMissionState msg = {text, flag, value};
    FrameBroadcastMessage(UI_MSG_PARTY_MISSION_STATE, &msg, nullptr);
    return 1;
}

u32 OnNotice(const void *record, void *) {
    Post(UI_MSG_PARTY_MESSAGE_TEXT, MsRecord(record).U32());
    return 1;
}

u32 OnPartyMode(const void *record, void *) {
    C().partyMode = MsRecord(record).U32();
    TournamentNotice();
    return 1;
}

// The server's value replaces the bit that PartyCliSetHardMode set in advance, and this is where
// the change is broadcast.
u32 OnHardMode(const void *record, void *) {
    u32 value = MsRecord(record).U32();
    C().flags = value ? C().flags | PARTY_FLAG_HARD_MODE : C().flags & ~PARTY_FLAG_HARD_MODE;
    BroadcastValue(UI_MSG_PARTY_HARD_MODE_CHANGED, value);
    return 1;
}

// The party a building-aware change goes to: the party under transfer when it has that id.
PartyCliParty *Target(u32 partyId, bool *building) {
    // A true building result tells the caller to store the new member without a refresh or
    // broadcast while the transfer is still running.
    PartyCliParty *built = C().m_partyBuilding;
    *building = built && built->partyId == partyId;
    return *building ? built : PartyCliFind(partyId);
}

u32 OnHenchmanAdded(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), agentId = r.U32();
    PartyHenchman henchman = {};
    henchman.agentId = agentId;
    StrCopy(henchman.name, r.Str(PARTY_HENCHMAN_NAME_CHARS), PARTY_HENCHMAN_NAME_CHARS);
    henchman.value1 = r.U32();
    henchman.value2 = r.U32();
    bool building;
    PartyCliParty *party = Target(partyId, &building);
    if (!party) return 1;
    // An agent already listed is ignored, so each agent has at most one henchman row and a removal
    // can stop at its first match.
    for (u32 i = 0; i < party->henchmen.Count(); ++i)
        if (party->henchmen[i].agentId == agentId) return 1;
    u32 at = party->henchmen.Add(henchman);
    // The handlers here set this whenever they add, remove or replace players, henchmen or heroes;
    // new code that changes those arrays has to do the same.
    party->membersDirty = 1;
    if (building) return 1;
    RefreshAgent(agentId);
    // Points at the stored row, not at the local copy, and is formed after the add has settled
    // where that row lies.
    UiMsgPartyHenchman msg = {PayloadId(partyId), &party->henchmen[at]};
    FrameBroadcastMessage(UI_MSG_PARTY_MEMBER_ADDED, &msg, nullptr);
    return 1;
}

u32 OnHenchmanRemoved(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), agentId = r.U32();
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return 1;
    for (u32 i = 0; i < party->henchmen.Count(); ++i) {
        if (party->henchmen[i].agentId != agentId) continue;
        // The ordered delete keeps the remaining henchmen in sequence. The loop then ends, so the
        // shifted indexes are not used again.
        party->henchmen.DeleteOrdered(i);
        party->membersDirty = 1;
        RefreshAgent(agentId);
        BroadcastParty(UI_MSG_PARTY_MEMBER_REMOVED, partyId, agentId);
        break;
    }
    return 1;
}

u32 OnHenchmenCleared(const void *record, void *) {
    u32 partyId = MsRecord(record).U32();
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return 1;
    party->henchmen.Clear();
    party->membersDirty = 1;
    // With the rows gone there are no agent ids left to refresh one by one, so everything is
    // refreshed.
    RefreshAll();
    BroadcastParty(UI_MSG_PARTY_MEMBER_CHANGED, partyId, 0);
    return 1;
}

u32 OnHeroAdded(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32();
    PartyHero hero = {};
    hero.ownerPlayerId = r.U32();
    hero.agentId = r.U32();
    hero.heroId = r.U32();
    hero.lastValue = r.U32();
    bool building;
    PartyCliParty *party = Target(partyId, &building);
    if (!party) return 1;
    u32 at = party->heroes.Add(hero);
    party->membersDirty = 1;
    // While the party is being transferred the hero is only stored; OnTransferEnd refreshes
    // everything in one go.
    if (building) return 1;
    RefreshAgent(hero.agentId);
    UiMsgPartyHero msg = {PayloadId(partyId), &party->heroes[at]};
    FrameBroadcastMessage(UI_MSG_PARTY_HERO_ADDED, &msg, nullptr);
    return 1;
}

u32 OnHeroRemoved(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), ownerId = r.U32(), agentId = r.U32();
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return 1;
    for (u32 i = 0; i < party->heroes.Count(); ++i) {
        if (party->heroes[i].agentId != agentId) continue;
        // Read before the delete takes the row away. The message carries both owners, the one the
        // server named and the one stored here, since the search matches on the agent alone.
        const u32 storedOwner = party->heroes[i].ownerPlayerId;
        party->heroes.DeleteOrdered(i);
        party->membersDirty = 1;
        RefreshAgent(agentId);
        UiMsgPartyHeroRemoved msg = {PayloadId(partyId), agentId, ownerId, storedOwner};
        FrameBroadcastMessage(UI_MSG_PARTY_HERO_REMOVED, &msg, nullptr);
        return 1;
    }
    // For a hero not in the list the agent is still refreshed, but no removal is broadcast.
    RefreshAgent(agentId);
    return 1;
}

// Compares addresses along the list. A party has one link for both invitation lists, so its being
// linked does not tell which list holds it.
bool InList(const TList<PartyCliParty> &list, const PartyCliParty *party) {
    for (PartyCliParty *p = list.Head(); p; p = list.Next(p))
        if (p == party) return true;
    return false;
}

// 451 and 452: an invitation sent or received joins its list.
u32 OnInviteListed(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32();
    const bool sent = r.Id() == 451;
    PartyCliState &client = C();
    PartyCliParty *party = PartyCliFind(partyId);
    // The single link allows a party in one list at a time, so one that is already linked is
    // refused before a list or counter changes.
    if (!party || party->link.IsLinked()) return OutOfOrder(r.Id(), "party", partyId);
    if (sent) {
        client.invitesSent.LinkTail(party);
        ++client.invitesSentCount;
    } else {
        client.invitesReceived.LinkTail(party);
        ++client.invitesReceivedCount;
    }
    BroadcastParty(sent ? UI_MSG_PARTY_INVITE_SENT : UI_MSG_PARTY_INVITE_ADDED, partyId, 0);
    return 1;
}

// 453-456: an invitation ended; the kind of its end is the payload's second word.
u32 OnInviteEnded(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32();
    // Messages 453 and 456 end a sent invitation, 454 and 455 a received one. If the party is not
    // in the matching list, the message is refused and the counters stay in step with the lists.
    const bool sent = r.Id() == 453 || r.Id() == 456;
    const u32 kind = r.Id() == 453 ? 1 : r.Id() == 454 ? 0 : r.Id() == 455 ? 2 : 3;
    PartyCliState &client = C();
    PartyCliParty *party = PartyCliFind(partyId);
    TList<PartyCliParty> &list = sent ? client.invitesSent : client.invitesReceived;
    if (!party || !InList(list, party)) return OutOfOrder(r.Id(), "party", partyId);
    // Only the list membership ends here; the party record itself is not freed.
    list.Unlink(party);
    --(sent ? client.invitesSentCount : client.invitesReceivedCount);
    BroadcastParty(UI_MSG_PARTY_LIST_CHANGED, partyId, kind);
    return 1;
}

u32 OnLeader(const void *record, void *) {
    u32 value = MsRecord(record).U32();
    C().flags = value ? C().flags | PARTY_FLAG_LEADER : C().flags & ~PARTY_FLAG_LEADER;
    FrameBroadcastMessage(UI_MSG_PARTY_CHANGED, nullptr, nullptr);
    return 1;
}

u32 OnPlayerJoined(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), playerId = r.U32(), status = r.U32();
    bool building;
    PartyCliParty *party = Target(partyId, &building);
    if (!party) return OutOfOrder(458, "party", partyId);
    // Only the two low status bits are taken over, so a status of 7 is stored as 3. The other bits
    // start clear and are set by OnPlayerStatus.
    u32 at = party->players.Add({playerId, 0, status & 0x3});
    party->membersDirty = 1;
    if (!building) BroadcastPlayer(UI_MSG_PARTY_PLAYER_JOINED, partyId, &party->players[at]);
    return 1;
}

// 459-462 and 464: a player's status bit.
u32 OnPlayerStatus(const void *record, void *) {
    MsRecord r(record);
    const u32 id = r.Id();
    u32 partyId = r.U32(), playerId = r.U32();
    PartyCliParty *party = PartyCliFind(partyId);
    u32 index;
    // Message 462 about an unknown party is ignored without a log entry; the other status messages
    // are logged.
    if (!party) return id == 462 ? 1 : OutOfOrder(id, "party", partyId);
    if (!PartyCliFindPlayer(partyId, playerId, &index)) return OutOfOrder(id, "player", playerId);
    // A reference into the array: the change is made in place, and the broadcast below points at
    // the same row.
    PartyPlayer &player = party->players[index];
    u32 msgId;
    switch (id) {
    case 459:
        player.status &= ~0x4u;
        msgId = UI_MSG_PARTY_123;
        break;
    case 460:
        player.status |= 0x4;
        msgId = UI_MSG_PARTY_125;
        break;
    case 461:
        player.status |= 0x1;
        msgId = UI_MSG_PARTY_PLAYER_FOUND;
        break;
    case 462:
        player.status &= ~0x1u;
        msgId = UI_MSG_PARTY_PLAYER_UPDATED;
        break;
    // Among the messages registered for this handler only 464 arrives here. It carries one more
    // word, read in this branch, which sets or clears the ready bit.
    default:
        player.status =
            r.U32() ? player.status | PARTY_PLAYER_STATUS_READY : player.status & ~PARTY_PLAYER_STATUS_READY;
        msgId = UI_MSG_PARTY_READY_STATE;
        break;
    }
    BroadcastPlayer(msgId, partyId, &player);
    return 1;
}

u32 OnPlayerLeft(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), playerId = r.U32();
    PartyCliParty *party = PartyCliFind(partyId);
    u32 index;
    if (!party) return 1;
    // An unknown party is ignored silently above, but an unknown player in a known party is
    // logged.
    if (!PartyCliFindPlayer(partyId, playerId, &index)) return OutOfOrder(463, "player", playerId);
    party->players.DeleteOrdered(index);
    party->membersDirty = 1;
    // Agent 0 means that the player has no agent, so there is nothing to refresh.
    if (u32 agentId = g_partyCharCliSeam.Get()->charCliPlayerGetAgent(playerId)) RefreshAgent(agentId);
    BroadcastParty(UI_MSG_PARTY_PLAYER_LEFT, partyId, playerId);
    return 1;
}

u32 OnTransferStart(const void *record, void *) {
    u32 partyId = MsRecord(record).U32();
    PartyCliState &client = C();
    // One transfer runs at a time. A second start is refused, since taking it would lose the
    // pointer to the party being built.
    if (client.m_partyBuilding) return OutOfOrder(465, "transfer of party", partyId);
    // The pool supplies only the memory and the constructor sets up the arrays and the link. The
    // party must therefore be destroyed by hand before its memory goes back to the pool.
    auto *party = new (client.partyPool.Alloc(sizeof(PartyCliParty), PARTY_POOL_TAG)) PartyCliParty();
    party->partyId = partyId;
    client.m_partyBuilding = party;
    return 1;
}

u32 OnTransferEnd(const void *record, void *) {
    u32 partyId = MsRecord(record).U32();
    PartyCliState &client = C();
    PartyCliParty *built = client.m_partyBuilding;
    // An end that names another party leaves the running transfer as it is.
    if (!built || built->partyId != partyId) return OutOfOrder(466, "transfer of party", partyId);
    // Cleared first, so every path below ends the transfer, and later additions for this id go to
    // the party in the table and are broadcast.
    client.m_partyBuilding = nullptr;
    // The rows are copied into the existing record instead of replacing it, so pointers to that
    // record, such as m_partyClient, stay valid.
    if (PartyCliParty *existing = PartyCliFind(partyId)) {
        // Minions and the party value stay; players, henchmen and heroes come from the transfer.
        existing->players = built->players;
        existing->henchmen = built->henchmen;
        existing->heroes = built->heroes;
        existing->membersDirty = 1;
        built->~PartyCliParty();
        client.partyPool.Free(built);
    } else if (PartyCliParty *slot = PartyCliPartyCreate(partyId)) {
        // A fresh slot: it takes the built party in place of the empty record made for it.
        slot->players = built->players;
        slot->henchmen = built->henchmen;
        slot->heroes = built->heroes;
        slot->membersDirty = 1;
        built->~PartyCliParty();
        client.partyPool.Free(built);
    } else {
        // Reached when no slot can be made, as for id 0 or an id at or above the table limit. The
        // built party is still destroyed and its memory returned.
        built->~PartyCliParty();
        client.partyPool.Free(built);
        OutOfOrder(466, "party", partyId);
    }
    // Makes up for the single refreshes that were skipped while the members were being added.
    RefreshAll();
    return 1;
}

u32 OnObserved(const void *, void *) {
    C().flags |= PARTY_FLAG_OBSERVED;
    FrameBroadcastMessage(UI_MSG_PARTY_OBSERVED_CHANGED, nullptr, nullptr);
    return 1;
}

// Clears the bit set by PartyCliRequestEnterMission, so that the request can be made again.
u32 OnEnterAnswer(const void *record, void *) {
    C().flags &= ~PARTY_FLAG_ENTER_PENDING;
    Post(UI_MSG_PARTY_12A, MsRecord(record).U32());
    return 1;
}

void BroadcastFormation() {
    PartyCliContext *ctx = PartyCliGetContext();
    // The message points into the context's own arrays. The triples are passed as plain words but
    // counted in triples, so a count of 5 means 15 words.
    UiMsgTournamentFormation msg = {ctx->formationValues.Ptr(), ctx->formationValues.Count(),
                                    (const u32 *)ctx->formationTriples.Ptr(), ctx->formationTriples.Count()};
    FrameBroadcastMessage(UI_MSG_TOURNAMENT_FORMATION, &msg, nullptr);
}

u32 OnFormation(const void *record, void *) {
    MsRecord r(record);
    PartyCliContext *ctx = PartyCliGetContext();
    u32 count = r.U32();
    // The block always takes 32 bytes in the record, however many values count. With a count of 5
    // the first 10 bytes are used, and the next read still starts behind the whole block.
    const u8 *values = r.Bytes(16 * 2);
    if (count > 16) count = 16;
    ctx->formationValues.Clear();
    for (u32 i = 0; i < count; ++i) {
        u16 value;
        // Copied byte by byte because the block need not be aligned for u16; the value is then
        // widened to u32 in the array.
        memcpy(&value, values + 2 * i, 2);
        ctx->formationValues.Add(value);
    }
    u32 items = r.U32();
    // Limits the stored triples to 16, whatever number the message announces.
    if (items > 16) items = 16;
    ctx->formationTriples.Clear();
    for (u32 i = 0; i < items; ++i) {
        PartyCliContext::Triple t;
        // One statement for each field fixes the reading order; as arguments of a single call the
        // reads could happen in any order.
        t.a = r.U32();
        t.b = r.U32();
        t.c = r.U32();
        ctx->formationTriples.Add(t);
    }
    // From now on PartyCliRequestFormation answers from the stored arrays instead of asking the
    // server.
    ctx->formationReceived |= 1;
    BroadcastFormation();
    return 1;
}

u32 OnRedirectOffered(const void *, void *) {
    C().flags |= PARTY_FLAG_REDIRECT_OFFERED;
    FrameBroadcastMessage(UI_MSG_OPEN_REDIRECT, nullptr, nullptr);
    return 1;
}

u32 OnMissionState(const void *record, void *) {
    MsRecord r(record);
    u32 state = r.U32(), value = r.U32();
    const wchar *text = r.Str(122);
    PartyCliState &client = C();
    // Any mission state message ends the wait for an enter or travel request, even one that
    // repeats the current state, so this comes before the comparison below.
    client.flags &= ~(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_TRAVEL_PENDING | PARTY_FLAG_MISSION_NOTICE);
    // The notice bit was cleared just above and returns only when both the state and the value are
    // non-zero.
    if (state && value) client.flags |= PARTY_FLAG_MISSION_NOTICE;
    if (state == client.missionState) return 1;
    // The lock follows the step between zero and non-zero: going from 0 to 2 takes one hold, 2 to
    // 3 changes nothing, and 3 to 0 gives the hold back.
    if (state && !client.missionState) {
        LockTake();
        BroadcastValue(UI_MSG_PARTY_MAP_STATE, 1);
        if (text[0]) {
            UiMsgPartyMissionState msg = {text, value, 0};
            FrameBroadcastMessage(UI_MSG_PARTY_MISSION_STATE, &msg, nullptr);
        }
    } else if (!state) {
        BroadcastValue(UI_MSG_PARTY_MAP_STATE, 0);
        LockRelease();
    }
    // Stored after the broadcasts, so code that reads missionState while they run still sees the
    // previous state.
    client.missionState = state;
    TournamentNotice();
    return 1;
}

u32 OnPartyValue(const void *record, void *) {
    MsRecord r(record);
    u32 partyId = r.U32(), value = r.U32();
    PartyCliParty *party = PartyCliFind(partyId);
    if (!party) return 1;
    party->partyValue = value;
    BroadcastParty(UI_MSG_TOURNAMENT_PARTY_NOTICE, partyId, value);
    return 1;
}

u32 OnRequestAnswer(const void *record, void *) {
    // The server has answered the travel request, whatever the code says, so the bit that
    // TravelAllowed set is cleared.
    C().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    u32 code = MsRecord(record).U32();
    AnnounceText(code, PARTY_TEXT_KIND_REQUEST, NoticeText(code));
    return 1;
}

u32 OnRequestAnswerText(const void *record, void *) {
    C().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    AnnounceText(PARTY_NOTICE_ACCEPTED, PARTY_TEXT_KIND_REQUEST, MsRecord(record).Str(122));
    return 1;
}

u32 OnPartyText(const void *record, void *) {
    MsRecord r(record);
    u32 index = r.U32();
    // The index is added to the first string id, so one past the table would name an unrelated
    // text.
    if (index >= PARTY_TEXTS) return OutOfOrder(r.Id(), "party text", index);
    const wchar *text = TextEncodeId(PARTY_TEXT_STRING_FIRST + index);
    // Message 483 answers a travel request and ends its wait. Message 484 only shows the text and
    // leaves the flags alone.
    if (r.Id() == 483) {
        C().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
        AnnounceText(PARTY_NOTICE_ACCEPTED, index, text);
    } else {
        UiMsgPartyGameText msg = {index, text};
        FrameBroadcastMessage(UI_MSG_PARTY_GAME_TEXT, &msg, nullptr);
    }
    return 1;
}

// Starts from the seam's defaults, so messages not assigned here keep their default procedure. The
// members carry the message number in hexadecimal: 0x1b1 is 433, the number OnOwnParty logs.
PyCliPartyRecvProcs MakePartyRecv() {
    PyCliPartyRecvProcs procs = g_pyCliPartyRecvSeam.Defaults();
    procs.msg0x1b1 = OnOwnParty;
    procs.msg0x1b2 = OnBattle;
    procs.msg0x1b3 = OnBattlesCleared;
    procs.msg0x1b4 = OnBattle;
    procs.msg0x1b5 = OnBattleBatchEnd;
    procs.msg0x1b6 = OnBattleRemoved;
    procs.msg0x1b7 = OnReadyAnswer;
    procs.msg0x1b8 = OnReady;
    procs.msg0x1b9 = OnNotReady;
    procs.msg0x1ba = OnMissionNotice;
    procs.msg0x1bb = OnNotice;
    procs.msg0x1bc = OnPartyMode;
    procs.msg0x1bd = OnHardMode;
    procs.msg0x1be = OnHenchmanAdded;
    procs.msg0x1bf = OnHenchmanRemoved;
    procs.msg0x1c0 = OnHenchmenCleared;
    procs.msg0x1c1 = OnHeroAdded;
    procs.msg0x1c2 = OnHeroRemoved;
    procs.msg0x1c3 = OnInviteListed;
    procs.msg0x1c4 = OnInviteListed;
    procs.msg0x1c5 = OnInviteEnded;
    procs.msg0x1c6 = OnInviteEnded;
    procs.msg0x1c7 = OnInviteEnded;
    procs.msg0x1c8 = OnInviteEnded;
    procs.msg0x1c9 = OnLeader;
    procs.msg0x1ca = OnPlayerJoined;
    procs.msg0x1cb = OnPlayerStatus;
    procs.msg0x1cc = OnPlayerStatus;
    procs.msg0x1cd = OnPlayerStatus;
    procs.msg0x1ce = OnPlayerStatus;
    procs.msg0x1cf = OnPlayerLeft;
    procs.msg0x1d0 = OnPlayerStatus;
    procs.msg0x1d1 = OnTransferStart;
    procs.msg0x1d2 = OnTransferEnd;
    procs.msg0x1d4 = OnObserved;
    procs.msg0x1d5 = OnEnterAnswer;
    procs.msg0x1d7 = OnRedirectOffered;
    procs.msg0x1d8 = OnMissionState;
    procs.msg0x1e1 = OnRequestAnswer;
    procs.msg0x1e2 = OnRequestAnswerText;
    procs.msg0x1e3 = OnPartyText;
    procs.msg0x1e4 = OnPartyText;
    return procs;
}

PartyCliRecvProcs MakeCliRecv() {
    PartyCliRecvProcs procs = g_partyCliRecvSeam.Defaults();
    procs.msg0x1d6 = OnFormation;
    procs.msg0x1d9 = OnPartyValue;
    procs.msg0x1da = PartyCliSearchOnRequest;
    procs.msg0x1db = PartyCliSearchOnRequestEnded;
    procs.msg0x1dd = PartyCliSearchOnStarted;
    procs.msg0x1df = PartyCliSearchOnValues;
    procs.msg0x1e0 = PartyCliSearchOnType;
    return procs;
}

PyCliSearchRecvProcs MakeSearchRecv() {
    PyCliSearchRecvProcs procs = g_pyCliSearchRecvSeam.Defaults();
    procs.msg0x1dc = PartyCliSearchOnEntry;
    procs.msg0x1de = PartyCliSearchOnRemoved;
    return procs;
}

// The three tables are static because registration is given their addresses, not copies made for
// the call.
const PyCliPartyRecvProcs s_partyRecv = MakePartyRecv();
const PartyCliRecvProcs s_cliRecv = MakeCliRecv();
const PyCliSearchRecvProcs s_searchRecv = MakeSearchRecv();

// ---- request checks
// -----------------------------------------------------------------------------------------------

// The own party, logged when a request that needs it finds none.
bool HasOwnParty(const char *request) {
    if (C().m_partyClient) return true;
    LogPrintfA(2, "%s: no own party", request);
    return false;
}

bool IsLeader() {
    return C().flags & PARTY_FLAG_LEADER;
}

bool Pending() {
    return C().flags & PARTY_FLAG_REQUEST_PENDING_MASK;
}

// The leader-only requests of the own party: nothing is sent and nothing shown for a member.
bool LeaderRequest(const char *request) {
    // Leadership is tested first, so an ordinary member's request ends silently, while a leader
    // without an own party leaves a log entry.
    return IsLeader() && HasOwnParty(request);
}

void SendValue(u32 msgId, u32 value) {
    Send(MsRecordWriter(msgId).U32(value));
}

// An invitation request: the party is expected in the given list; the request goes out regardless.
void SendInvitation(u32 msgId, u32 partyId, bool sentList, const char *request) {
    if (!LeaderRequest(request)) return;
    PartyCliParty *party = PartyCliFind(partyId);
    const PartyCliState &client = C();
    if (!party || !InList(sentList ? client.invitesSent : client.invitesReceived, party))
        LogPrintfA(2, "%s (party %u): no such invitation", request, partyId);
    // Only the low 16 bits of the id are sent: 65541 would go out as 5.
    SendValue(msgId, partyId & 0xFFFF);
}

// The answer of a battle or mission request: 80 sends it (the caller does), anything else clears the
// travel bit and announces the code.
bool TravelAllowed(u32 code) {
    if (code == PARTY_NOTICE_ACCEPTED) {
        // Set before the caller sends. It stays until the server answers, and meanwhile
        // PartyCliRequestEnterMission refuses to start.
        C().flags |= PARTY_FLAG_TRAVEL_PENDING;
        return true;
    }
    C().flags &= ~PARTY_FLAG_TRAVEL_PENDING;
    AnnounceText(code, PARTY_TEXT_KIND_REQUEST, NoticeText(code));
    return false;
}

} // namespace

// constinit makes the three seams ready before any run-time initialiser can use them. The other
// two start with stand-by procedures: one answers agent 0 for every player, the other writes
// nothing to the chat.
constinit TSeam<PartyCliGcProcs> g_partyCliGcSeam(PartyCliGcProcs{GameSend});
constinit TSeam<PartyCharCliProcs> g_partyCharCliSeam(PartyCharCliProcs{[](u32) -> u32 { return 0; }});
constinit TSeam<PartyCommCliProcs> g_partyCommCliSeam(PartyCommCliProcs{[](u32, const wchar *) {}});

void PartyCliRegisterHandlers() {
    g_pyCliPartyRecvSeam.Register(&s_partyRecv);
    g_partyCliRecvSeam.Register(&s_cliRecv);
    g_pyCliSearchRecvSeam.Register(&s_searchRecv);
}

// ---- requests
// -----------------------------------------------------------------------------------------------

void PartyCliSetReady() {
    if (!HasOwnParty("PartyCliSetReady")) return;
    // The first reason that applies wins, so a member with a request outstanding is told that it
    // is pending, not that only the leader may ask. Everything but the accepted code is shown
    // locally and nothing is sent.
    u32 code = Pending()           ? PARTY_NOTICE_PENDING
               : PartyCliIsReady() ? PARTY_NOTICE_NOT_NOW
               : !IsLeader()       ? PARTY_NOTICE_NOT_LEADER
                                   : PARTY_NOTICE_ACCEPTED;
    if (code != PARTY_NOTICE_ACCEPTED) return Post(UI_MSG_PARTY_MESSAGE_TEXT, code);
    // Cleared again by OnReadyAnswer, OnReady or OnNotReady. The ready bit itself does not change
    // until the server says so.
    C().flags |= PARTY_FLAG_READY_PENDING;
    Send(MsRecordWriter(150));
}

void PartyCliClearReady() {
    if (!HasOwnParty("PartyCliClearReady")) return;
    // The same order of reasons as in PartyCliSetReady, but here a party that is not ready gets
    // the not-now notice.
    u32 code = Pending()            ? PARTY_NOTICE_PENDING
               : !PartyCliIsReady() ? PARTY_NOTICE_NOT_NOW
               : !IsLeader()        ? PARTY_NOTICE_NOT_LEADER
                                    : PARTY_NOTICE_ACCEPTED;
    if (code != PARTY_NOTICE_ACCEPTED) return Post(UI_MSG_PARTY_MESSAGE_TEXT, code);
    C().flags |= PARTY_FLAG_READY_PENDING;
    Send(MsRecordWriter(151));
}

// Once a formation has arrived, the stored copy is broadcast again and no request is sent.
void PartyCliRequestFormation() {
    if (PartyCliGetContext()->formationReceived & 1)
        BroadcastFormation();
    else
        Send(MsRecordWriter(152));
}

void PartyCliSetHardMode(u32 value) {
    if (!HasOwnParty("PartyCliSetHardMode")) return;
    // The bit changes at once, without a broadcast; listeners hear of it when the server's message
    // reaches OnHardMode.
    C().flags = value ? C().flags | PARTY_FLAG_HARD_MODE : C().flags & ~PARTY_FLAG_HARD_MODE;
    SendValue(153, value & 0xFF);
}

// Accepting and declining expect the party among the received invitations, cancelling among the
// sent ones. A miss is only logged.
void PartyCliAcceptInvite(u32 partyId) {
    SendInvitation(154, partyId, false, "PartyCliAcceptInvite");
}
void PartyCliCancelInvite(u32 partyId) {
    SendInvitation(155, partyId, true, "PartyCliCancelInvite");
}
void PartyCliDeclineInvite(u32 partyId) {
    SendInvitation(156, partyId, false, "PartyCliDeclineInvite");
}

void PartyCliInviteAgent(u32 agentId) {
    if (LeaderRequest("PartyCliInviteAgent")) SendValue(157, agentId & 0xFFFF);
}
void PartyCliInvitePlayer(u32 playerId) {
    if (LeaderRequest("PartyCliInvitePlayer")) SendValue(158, playerId & 0xFFFF);
}
void PartyCliInviteName(const wchar *name) {
    if (LeaderRequest("PartyCliInviteName")) Send(MsRecordWriter(159).Str(20, name));
}

void PartyCliLeave() {
    if (!HasOwnParty("PartyCliLeave")) return;
    const PartyCliParty *own = C().m_partyClient;
    // Leaving needs company: one player with one henchman makes 2 and the request is sent, while a
    // player alone makes 1 and nothing happens.
    if (own->players.Count() + own->heroes.Count() + own->henchmen.Count() >= 2) Send(MsRecordWriter(160));
}

void PartyCliRequestEnterMission() {
    // Tested before the own party, so a repeated request gets the notice even when there is no
    // party.
    if (C().flags & (PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_TRAVEL_PENDING))
        return Post(UI_MSG_PARTY_MESSAGE_TEXT, PARTY_NOTICE_NOT_NOW);
    if (!HasOwnParty("PartyCliRequestEnterMission")) return;
    C().flags |= PARTY_FLAG_ENTER_PENDING;
    Send(MsRecordWriter(161));
}

void PartyCliJoinBattle(u32 battleId, const wchar *text) {
    const PartyCliState &client = C();
    u32 code;
    // The refusals are tried in this order: pending, wrong state, not the leader, unknown battle.
    // Id 0 counts as no battle, and PartyCliJoinBattleByTournament relies on that.
    if (Pending())
        code = PARTY_NOTICE_PENDING;
    else if (!PartyCliIsReady() || client.missionState)
        code = PARTY_NOTICE_NOT_NOW;
    else if (!IsLeader())
        code = PARTY_NOTICE_NOT_LEADER;
    else
        code = battleId && PartyCliBattleGet(battleId) ? PARTY_NOTICE_ACCEPTED : PARTY_NOTICE_NOT_NOW;
    if (TravelAllowed(code)) Send(MsRecordWriter(162).U32(battleId & 0xFF).Str(64, text));
}

void PartyCliJoinBattleByTournament(u32 tournamentId) {
    // The first battle with the tournament's id is taken. When none matches, id 0 goes on to
    // PartyCliJoinBattle, which answers with a notice.
    u32 cursor = 0, battleId = 0;
    while (const PartyCliBattle *battle = PartyCliBattleGetNext(&cursor)) {
        if (battle->tournamentId == tournamentId) {
            battleId = battle->battleId;
            break;
        }
    }
    PartyCliJoinBattle(battleId, u"");
}

void PartyCliRequestMission(u32 mapId, u32 value, u32 option) {
    u32 code = Pending()          ? PARTY_NOTICE_PENDING
               : C().missionState ? PARTY_NOTICE_NOT_NOW
               : IsLeader()       ? PARTY_NOTICE_ACCEPTED
                                  : PARTY_NOTICE_NOT_LEADER;
    // Must come before TravelAllowed. That call would set the travel bit for an accepted request,
    // and leaving afterwards would keep it set with nothing sent to be answered.
    if (code == PARTY_NOTICE_ACCEPTED && !HasOwnParty("PartyCliRequestMission")) return;
    if (!TravelAllowed(code)) return;
    // MISSIONS lies just past the last map id and stands for no particular map. The shorter
    // message then carries only the option, and the value is not sent.
    if (mapId == MISSIONS)
        SendValue(163, option & 0xFF);
    else
        Send(MsRecordWriter(164).U32(mapId & 0xFFFF).U32(value).U32(option & 0xFF));
}

void PartyCliRequestMissionDefault(u32 option) {
    PartyCliRequestMission(MISSIONS, 0, option);
}

void PartyCliAcceptRedirect() {
    PartyCliState &client = C();
    // One comparison demands that the leader and redirect bits are set and that the other bits in
    // the mask are clear; bits outside the mask do not matter. If it fails, the call ends without
    // a notice.
    if ((client.flags & 0xA7) != (PARTY_FLAG_LEADER | PARTY_FLAG_REDIRECT_OFFERED) || client.missionState)
        return;
    client.flags |= PARTY_FLAG_TRAVEL_PENDING;
    Send(MsRecordWriter(165));
}

void PartyCliSendLeaderValue1(u32 value) {
    if (LeaderRequest("PartyCliSendLeaderValue1")) SendValue(166, value & 0xFFFF);
}
void PartyCliSendLeaderValue2(u32 value) {
    if (LeaderRequest("PartyCliSendLeaderValue2")) SendValue(167, value & 0xFFFF);
}

void PartyCliSendOption(u32 value) {
    if (HasOwnParty("PartyCliSendOption")) SendValue(173, value & 0xFF);
}

// Goes out without a check for an own party, leadership or a pending request.
void PartyCliRequestGameById(const u8 gameId[16], u32 value) {
    Send(MsRecordWriter(174).Bytes(gameId, 16).U32(value & 0xFF));
}

// Each argument is cut to the width of its field. The territory is made unsigned before the mask,
// so -1 is sent as 255.
void PartyCliRedirect(u32 mapId, i32 territory, u32 value, u32 value2, u32 callerValue) {
    Send(MsRecordWriter(175)
             .U32(mapId & 0xFFFF)
             .U32((u32)territory & 0xFF)
             .U32(value & 0xFFFF)
             .U32(value2 & 0xFF)
             .U32(callerValue & 0xFF));
}

void PartyCliRedirectDefault(u32 callerValue) {
    SendValue(176, callerValue & 0xFF);
}

// The party search's sends share the channel.
void PartyCliSendRecord(const MsRecordWriter &record) {
    Send(record);
}
