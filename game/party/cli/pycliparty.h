// The party client: every party the game server tells the client about (the own party, invitations
// received and sent, the outpost's parties, the battle guide's entries) with its players, heroes, henchmen
// and minions, the own party's target calls and the request flags. One record per thread in
// property-context slot 19. A party id of 0 always means the own party.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

// Client flags.
constexpr u32 PARTY_FLAG_READY_PENDING = 0x1;
constexpr u32 PARTY_FLAG_ENTER_PENDING = 0x2;
constexpr u32 PARTY_FLAG_TRAVEL_PENDING = 0x4;
constexpr u32 PARTY_FLAG_REQUEST_PENDING_MASK = 0x7;
constexpr u32 PARTY_FLAG_MISSION_NOTICE = 0x8;
constexpr u32 PARTY_FLAG_HARD_MODE = 0x10;
constexpr u32 PARTY_FLAG_REDIRECT_OFFERED = 0x20;
constexpr u32 PARTY_FLAG_READY = 0x40;
constexpr u32 PARTY_FLAG_LEADER = 0x80;
constexpr u32 PARTY_FLAG_OBSERVED = 0x100;

// Player status bits.
constexpr u32 PARTY_PLAYER_STATUS_READY = 0x2;

// Party and battle ids the server names grow their tables below this limit; a larger id is ignored.
constexpr u32 PARTY_TABLE_ID_LIMIT = 65536;
constexpr u32 PARTY_HENCHMAN_NAME_CHARS = 20;
constexpr u32 PARTY_BATTLE_TITLE_CHARS = 32;
// Battle kinds that belong to tournaments.
constexpr u32 PARTY_BATTLE_KIND_TOURNAMENT = 6;
constexpr u32 PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_A = 7;
constexpr u32 PARTY_BATTLE_KIND_TOURNAMENT_ENTRY_B = 8;

struct PartyPlayer {
    u32 playerId;
    u32 calledTarget; // agent id, 0 none (own party only)
    u32 status;       // PARTY_PLAYER_STATUS_*
};
struct PartyHenchman {
    u32 agentId;
    wchar name[PARTY_HENCHMAN_NAME_CHARS]; // the last always a terminator
    u32 value1;
    u32 value2;
};
struct PartyHero {
    u32 agentId;
    u32 ownerPlayerId;
    u32 heroId;
    u32 reserved[2];
    u32 lastValue;
};
// A row of the derived member index: kind 0 a player (id: player id), 1 an agent (hero, henchman or minion).
struct PartyMember {
    u32 row;
    u32 kind;
    u32 id;
};
struct PartyCliBattle {
    u32 battleId;
    u32 kind;
    wchar title[PARTY_BATTLE_TITLE_CHARS];
    u32 value1;
    u32 value2;
    u32 tournamentId; // 0: none
};

// Registers the mission client's reset.
void PartyCliRegister();

u32 PartyCliGetMyPartyId();
bool PartyCliIsLeader();
bool PartyCliIsReady();
bool PartyCliIsHardMode();
bool PartyCliIsObserved();
bool PartyCliIsMembershipLocked();
bool PartyCliIsInMissionState();
bool PartyCliIsInMissionOrFlagged();

u32 PartyCliGetPlayerCount(u32 partyId);
const PartyPlayer *PartyCliGetPlayer(u32 partyId, u32 index);
u32 PartyCliGetHenchmanCount(u32 partyId);
const PartyHenchman *PartyCliGetHenchman(u32 partyId, u32 index);
u32 PartyCliGetHeroCount(u32 partyId);
const PartyHero *PartyCliGetHero(u32 partyId, u32 index);
u32 PartyCliGetMinionCount(u32 partyId);
const u32 *PartyCliGetMinion(u32 partyId, u32 index);
bool PartyCliFindPlayer(u32 partyId, u32 playerId, u32 *index);
bool PartyCliFindHenchman(u32 partyId, u32 agentId, u32 *index);
bool PartyCliFindHero(u32 partyId, u32 agentId, u32 *ownerPlayerId);
u32 PartyCliGetPartyValue(u32 partyId);
const PartyMember *PartyCliGetMember(u32 partyId, u32 index);
const PartyMember *PartyCliFindMemberByAgent(u32 partyId, u32 agentId);
const PartyMember *PartyCliFindMemberByPlayer(u32 partyId, u32 playerId);
// A missing party answers ready; a player missing from an existing party answers not ready.
bool PartyCliIsPlayerReady(u32 partyId, u32 playerId);
bool PartyCliIsPlayerInvited(u32 playerId);
void PartyCliGetInvitesReceived(TArray<u32> *partyIds);
void PartyCliGetInvitesSent(TArray<u32> *partyIds);
// The n-th most recent target caller of the own party (0: the newest); null past the callers, or when the
// stored index no longer names a player of the own party.
const PartyPlayer *PartyCliGetTargetCaller(u32 n);
void PartyCliSetTargetCall(u32 playerId, u32 target);
void PartyCliMinionAdd(u32 partyId, u32 agentId);
void PartyCliMinionRemove(u32 partyId, u32 agentId);
const PartyCliBattle *PartyCliBattleGet(u32 battleId);
const PartyCliBattle *PartyCliBattleGetNext(u32 *cursor);
// Empties the whole context: the game-server state was dropped.
void PartyCliReset();

// The party search: an outpost's advertised parties by search id, the own party's entry and the join
// requests between it and the others.
constexpr u32 PARTY_SEARCH_MESSAGE_CHARS = 32;
constexpr u32 PARTY_SEARCH_NAME_CHARS = 20;
struct PartySearchEntry {
    u32 searchId;
    u32 searchType; // the list of the search window that shows it
    u32 value2;
    u32 district;
    u32 districtLanguage;
    u32 value5;
    u32 value6;
    wchar message[PARTY_SEARCH_MESSAGE_CHARS];
    wchar name[PARTY_SEARCH_NAME_CHARS];
    u32 level;
    u32 primaryProfession;
    u32 secondaryProfession;
    u32 sortValue;
};
u32 PartyCliSearchGetOwnId();
const PartySearchEntry *PartyCliSearchGetParty(u32 searchId);
// The next entry at or after the cursor (the cursor ends one past it); null at the end.
const PartySearchEntry *PartyCliSearchGetNext(u32 *cursor);
bool PartyCliSearchHasIncoming(u32 searchId);
bool PartyCliSearchHasOutgoing(u32 searchId);
// Requests: ask an entry to join or take the request back (both only for an existing entry), the own
// entry's value (only while the own party has an entry), the leader's text (the search id sent as 0 when no
// entry has it) and the leader's request.
void PartyCliSearchRequest(u32 searchId);
void PartyCliSearchCancelRequest(u32 searchId);
void PartyCliSearchSendOwnValue(u32 value);
void PartyCliSearchSendText(u32 value, const wchar *text, u32 searchId);
void PartyCliSearchSendLeaderRequest();
