// The character client: what it knows of the players, the monsters and the character agents of the
// current map, their names and class data, and its registration with the program. State lives in
// property-context slot 11 of the calling thread.
//
// Ids come from the server: a player id with class-base bits (0x10000000 or more) or a player, monster or
// agent id at or above the table limit is answered with 0 or null, never grows a table, never asserts.
#pragma once

#include "base/core/types.h"
#include "base/rtl/array.h"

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
// The appearance word of a character agent: word 3 of its class data (a player's packed appearance; for a
// monster bytes 0-2 a signed hue, saturation and value shift and byte 3 a scale in percent); 0 for an agent
// that is not a character.
u32 CharCliAgentGetAppearance(u32 agentId);
// Whether the controlled character's agent is moving (0 without a controlled character).
u32 CharCliControlledIsMoving();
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

// ---- stats, factions, display bits and pools (the handlers of the character channel call the setters)
struct CharAgentPool;
struct CharTitle;
struct CharNamedValue;
struct CharPos;

// Adds to a stat's incoming value; the published values follow once the agent view's queued actions have
// played (one UI_MSG_CHAR_STAT_CHANGED per changed stat, in ascending order).
void CharCliStatChange(u32 stat, i32 delta);
void CharCliSetFactionValue(u32 index, u32 value); // index < 4
void CharCliSetStatsVis(u32 bits, u32 mask);
void CharCliSetBonusPair(u32 a, u32 value);
i32 CharCliStatGet(u32 stat); // the published value
u32 CharCliGetFactionAllegiance();
u32 CharCliGetFactionValue1();
u32 CharCliGetFactionValue2();
u32 CharCliGetFactionValue3();
u32 CharCliGetFactionValue4();
u32 CharCliGetStatsVis();
bool CharCliStatsVisTest(u32 bit);
void CharCliExperienceGetSkillRange(u32 experience, u32 *low, u32 *high);
u32 CharCliGetSkillPrice(u32 purchaseCount);

// The pools over an agent (pool 1, 2, 3 at index 0, 1, 2): null for an agent without a record.
const CharAgentPool *CharCliAgentPoolGet(u32 agentId);
CharAgentPool *CharCliAgentPoolGrow(u32 agentId); // null at or above the table limit
void CharCliPoolSetPair(u32 agentId, float a, float b);
void CharCliPoolOnEvent(u32 agentId, u32 kind, u32 range); // agent event kinds 32, 41, 42
void CharCliPoolOnValue(u32 agentId, u32 kind, float x);   // agent value kinds 16, 33, 34, 43, 44, 52, 55, 62
void CharCliPoolSetStatus(u32 agentId, u32 status);

// Whether an agent is a valid target of a skill's target type (0-19 but 17).
bool CharCliTargetTypeTest(u32 targetType, u32 targetAgent);

// ---- small lists and values
struct CharLabelOut {
    const wchar *string;
    u32 value;
};
const u32 *CharCliEffectGetValue(u32 effectId);
bool CharCliLabelEnum(u32 *cursor, CharLabelOut *out);
void CharCliKeyedStringGet(u32 key, CharLabelOut *out); // the key must exist
i32 CharCliKeyedStringEnum(u32 cursor);
u32 CharCliKnownIdEnum(u32 cursor);
i32 CharCliTitleEnum(u32 cursor); // the next title at or after the cursor with a current value
const CharTitle *CharCliTitleGet(u32 index);
const wchar *CharCliTitleGetName(u32 index);
const wchar *CharCliTitleGetDescription(u32 index);
u32 CharCliTitleGetValue(u32 index);
CharTitle *CharCliTitleGrow(u32 index); // null (logged) for an index of 4096 or more
const CharNamedValue *CharCliNamedValueGet(u32 index);
CharNamedValue *CharCliNamedValueGrow(u32 index); // null (logged) for an index of 4096 or more
const wchar *CharCliNamedValueGetText(u32 index, bool flag, bool withValue);
const wchar *CharCliFormatValue(u32 flags, u32 value);
const TArray<u8> *CharCliGetServerBytes();
CharPos CharCliGetMapPingPos();
u32 CharCliGetBonusA();
u32 CharCliGetBonusValue();
bool CharCliControlledRecentlyTargeted();
bool CharCliControlledIsHolding();
void CharCliControlledGetDirection(float *x, float *y);
// Whether the controlled character was ordered to walk to a point less than CHAR_MOVE_RECENT_MS ago.
constexpr u32 CHAR_MOVE_RECENT_MS = 2500;
bool CharCliControlledIsMoveRecent();
// The camera is inside the controlled character (1) or not (0): while inside it faces where the view does.
void CharCliControlledSetCameraInside(u32 flag);
u32 CharCliGetPartyReadyValue();
u32 CharCliGetCharSummaryWord();
u32 CharCliGetEventAgent();
// The next listed skill after the cursor of a campaign (key) and profession (key2).
bool CharCliSkillFindNext(u32 key, u32 key2, u32 *cursor, u32 *skill);
void CharCliSkillPreloadEffects(u32 skillId);

// ---- skill bars (agent 0 only in a synthetic client) and the skill inventory
void CharCliSkillHotkeyGet(u32 agent, u32 hotKey, u32 *skill, u32 *copy);
u32 CharCliSkillGetAdrenaline(u32 agent, u32 hotKey);
bool CharCliSkillIsDisabled(u32 agent, u32 hotKey);
bool CharCliSkillIsPending(u32 agent, u32 hotKey);
bool CharCliSkillIsActive(u32 agent, u32 hotKey);
u32 CharCliSkillGetRechargeRemaining(u32 agent, u32 hotKey);
void CharCliSkillUseHotkey(u32 agent, u32 hotKey, u32 target);
void CharCliSkillStopActive(u32 agent, u32 hotKey);
void CharCliSkillSetHotkey(u32 agent, u32 hotKey, u32 skill, u32 copy);
void CharCliSkillSetBar(u32 agent, u32 count, const u32 *skills);
void CharCliSkillSwapHotkeys(u32 agent, u32 hotKey1, u32 hotKey2);
bool CharCliSkillInventoryEnum(u32 *position, u32 *skill, u32 *copies);
u32 CharCliSkillInventoryGetCopies(u32 skill);
