// The party channel's requests: the party panel's and the party search window's actions, checked against the
// party's state (leadership, pending requests, readiness, the mission state) before they go to the server. A
// refused request is never sent; the player sees its notice. Also the travel forms of the mission client's
// requests, which the game frame uses while the player is in a party on a game server.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

// Notice codes: 80 accepted (never shown); the client's own refusals 2 (a request is pending), 42 (not
// possible now) and 55 (only the leader may). The server sends codes below 80.
constexpr u32 PARTY_NOTICE_CODES = 80;
constexpr u32 PARTY_NOTICE_ACCEPTED = 80;
constexpr u32 PARTY_NOTICE_PENDING = 2;
constexpr u32 PARTY_NOTICE_NOT_NOW = 42;
constexpr u32 PARTY_NOTICE_NOT_LEADER = 55;
constexpr u32 PARTY_TEXTS = 8;
// The strings of the notices (one per code), of the party texts and of code 70's nested text.
constexpr u32 PARTY_NOTICE_STRING_FIRST = 20000;
constexpr u32 PARTY_TEXT_STRING_FIRST = 20080;
constexpr u32 PARTY_NOTICE_NESTED_STRING = 20090;
// The chat channel of the posted notices.
constexpr u32 PARTY_CHAT_CHANNEL = 10;

// The party channel's receive handlers; PartyCliRegister calls it.
void PartyCliRegisterHandlers();

void PartyCliSetReady();
void PartyCliClearReady();
void PartyCliRequestFormation();
void PartyCliSetHardMode(u32 value);
void PartyCliAcceptInvite(u32 partyId);
void PartyCliCancelInvite(u32 partyId);
void PartyCliDeclineInvite(u32 partyId);
void PartyCliInviteAgent(u32 agentId);
void PartyCliInvitePlayer(u32 playerId);
void PartyCliInviteName(const wchar *name);
void PartyCliLeave();
void PartyCliRequestEnterMission();
void PartyCliJoinBattle(u32 battleId, const wchar *text);
void PartyCliJoinBattleByTournament(u32 tournamentId);
void PartyCliRequestMission(u32 mapId, u32 value, u32 option);
void PartyCliRequestMissionDefault(u32 option);
void PartyCliAcceptRedirect();
void PartyCliSendLeaderValue1(u32 value);
void PartyCliSendLeaderValue2(u32 value);
void PartyCliSendOption(u32 value);
void PartyCliRequestGameById(const u8 gameId[16], u32 value);
void PartyCliRedirect(u32 mapId, i32 territory, u32 value, u32 value2, u32 callerValue);
void PartyCliRedirectDefault(u32 callerValue);

// The game connection, direct by default; tests record through it.
struct PartyCliGcProcs {
    void (*send)(u32 bytes, const void *record);
};
extern TSeam<PartyCliGcProcs> g_partyCliGcSeam;
