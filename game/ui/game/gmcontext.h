// The game UI context (GmContext, game/ui/game/gmviewseam.h): the record the in-game panels share from map to
// map, with its panels' sub-contexts; and the helpers that give the panels common answers.
#pragma once

#include "base/core/types.h"
#include "engine/text/text.h"

struct GmContext;

void GmContextCreate();
void GmContextDestroy();
void GmContextReset();
GmContext *GmContextGet();
// The context, or null while there is none.
GmContext *GmContextFind();
void GmContextInit(GmContext *context);

void GmApiSetCameraFov(u32 degrees);
void GmApiSetCameraRotationSpeed(float speed);
void GmApiComputeCameraPosition(float x, float y, float yaw, float eye[3], float target[3]);
// Seconds a text stays on screen: 1 + 0.075 per character.
float GmApiGetTextDisplayTime(const wchar *text);
// The text id that names an item type (100298: none).
u32 GmApiGetItemTypeText(u32 itemType, u32 itemFlags);
bool GmApiIsAgentInPlayerParty(u32 agentId);
bool GmApiIsPlayerInPlayerParty(u32 playerId);
// A skill's description over all its levels (flags 1: the concise form).
const TextCoded *GmApiGetSkillDescription(u32 skillId, u32 flags);
// The icon kind a map's location shows: the row's map type, or 10 for content the character cannot enter yet.
u32 GmApiGetMissionIconKind(u32 mapId);
// Kinds of players remembered as met, as the friend list keeps them.
constexpr u32 GM_REMEMBER_PARTY = 3;
constexpr u32 GM_REMEMBER_TRADE = 4;
// Puts a player met in a party or a trade on the friend list's local list under the plain character name;
// the entry, or null for a player without a name.
struct FriendData;
FriendData *GmRememberPlayer(u32 playerId, u32 kind);
