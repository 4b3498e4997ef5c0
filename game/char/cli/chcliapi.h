// The character client: what it knows of the players, the monsters and the character agents of the
// current map, their names and class data, and its registration with the program. State lives in
// property-context slot 11 of the calling thread.
//
// Ids come from the server: a player id with class-base bits (0x10000000 or more) or a player, monster or
// agent id at or above the table limit is answered with 0 or null, never grows a table, never asserts.
#pragma once

#include "base/core/types.h"

struct CharAccountInfo;

// Registers the slot's procedures, the character agents' factory is registered when the record is made.
// Fills the game's seam of the character client and the mission client's reset seam; registers the
// character channel's handlers (CharMsgRegister).
void CharCliRegister();

// Empties the current thread's record when the game-server connection ends. Keeps the explored-map bits,
// the mission bit sets, the gate ids and the server's bytes.
void CharCliContextReset();

// Players.
u32 CharCliAgentGetControlled();
u32 CharCliPlayerGetAgent(u32 playerId);
const u32 *CharCliPlayerGetData(u32 playerId); // the eight-word data block; null for a refused id
const wchar *CharCliPlayerGetName(u32 playerId);
const wchar *CharCliPlayerGetNamePlain(u32 playerId);
const wchar *CharCliPlayerGetCharacterName(u32 playerId);
u32 CharCliPlayerFindByName(const wchar *plainName); // never 0 for a match: player 0 does not exist
u32 CharCliPlayerGetLinkedData(u32 playerId);
u32 CharCliPlayerGetValue(u32 playerId);
const wchar *CharCliControlledGetName();
bool CharCliIsPvpCharacter();

// Character agents. An agent that is not a character answers 0 or null (its name: the coded text of
// string 3, "unknown").
const wchar *CharCliAgentGetName(u32 agentId);
const u32 *CharCliClassGetData(u32 classWord);
const u32 *CharCliAgentGetClassData(u32 agentId);
const u32 *CharCliAgentGetClassDataBase(u32 agentId);
bool CharCliCharacterEnumCompositeData(u32 agentId, u32 *cursor, u32 *compositeId);
u32 CharCliAgentGetCompositeFlags(u32 agentId);
u32 CharCliAgentGetDisplayValue(u32 agentId);
u32 CharCliAgentGetLevel(u32 agentId);
u32 CharCliAgentGetGroupA(u32 agentId, u32 index);
u32 CharCliAgentGetGroupB(u32 agentId, u32 index);
u32 CharCliAgentGetEquipProp(u32 agentId, u32 prop);
u32 CharCliAgentGetBundle(u32 agentId);
// 1 own side, 2 the neutral code, 3 hostile, 4-6 the monster's kinds on the own side, 6 non-combat.
u32 CharCliAgentGetAllegiance(u32 agentId);
bool CharCliAgentIsListed(u32 agentId);
const CharAccountInfo *CharCliGetAccountInfo();
u32 CharCliAppearanceEncode(u32 slot, u32 value);
u32 CharCliAppearanceDecode(u32 slot, u32 packed);

// Sends the preference store's character blob (at most 256 bytes; more is cut) while connected.
void CharCliSendPrefBlob(u32 count, const void *bytes);
