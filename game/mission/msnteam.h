// The parties of a game map: each carries a team token, and a player's party account information or a
// guild's party guild information with its tabard. The party window, the score chart and the agent view
// read them; the game's result labels show in their team's colours.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"
#include "base/rtl/array.h"

struct MissionCliContext;

constexpr u32 TEAM_PARTY_FLAG_ACCOUNT = 0x1;
constexpr u32 TEAM_PARTY_FLAG_GUILD = 0x2;
constexpr u32 TEAM_PARTY_FLAG_TABARD = 0x4;
constexpr u32 TEAM_NAME_CHARS = 20;
constexpr u32 TEAM_GUILD_NAME_CHARS = 32;
constexpr u32 TEAM_GUILD_TAG_CHARS = 5;
constexpr u32 TEAM_TERRITORY_NONE = 7;

struct MissionTeamTabard {
    u32 words[7]; // five byte values, one 16-bit value, one byte value
};

// Number of parties; the party id of the n-th party (0-based, in the order they were added) with a team
// token, 0 when none; every party's token in that order. These need a game map (asserted).
u32 MissionCliTeamGetPartyCount();
u32 MissionCliTeamGetParty(u32 teamToken, u32 n);
void MissionCliTeamListTokens(TArray<u32> *tokens);
bool MissionCliValidateTeam(u32 teamToken); // any map kind
const wchar *MissionCliPartyGetName(u32 party);
u32 MissionCliPartyGetColor(u32 party);     // 0 when missing
// A party's tag: the server sends none apart from the name, which carries it, so always 0.
u32 MissionCliGetPartyTag(u32 party);
u32 MissionCliPartyGetTerritory(u32 party); // 7 when missing
u32 MissionCliPartyGetValue1(u32 party);
u32 MissionCliPartyGetValue2(u32 party);
const MissionTeamTabard *MissionCliPartyGetTabard(u32 party); // null without a tabard

// Frees every party (context reset and destruction).
void MissionTeamClear(MissionCliContext *ctx);
// Registers the party messages' handlers.
void MissionTeamRegister();
// The handler of the game's result labels (in the mission client's own table).
u32 MissionTeamOnResultLabel(const void *record, void *userParam);

// The team colours: a colour's light ARGB and the text id of its team's name (colours 1 to 7). Defaults: the
// constant colour table's.
struct MissionTeamColorProcs {
    u32 (*teamLightArgb)(u32 colour);
    u32 (*teamNameText)(u32 colour);
};
extern TSeam<MissionTeamColorProcs> g_missionTeamColorSeam;
