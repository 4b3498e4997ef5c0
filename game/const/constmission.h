// The maps of the game (missions, outposts, towns and explorable areas, indexed by map id) and the
// chapters' maps.
#pragma once

#include "base/core/types.h"
#include "game/const/constdefs.h"

constexpr u32 MISSION_KIND_GUILD_HALL = 4;
constexpr u32 MISSION_FLAG_SUCCESSOR = 0x8000000; // the successor map stands for this one
constexpr u32 MISSION_SIDE_NONE = 4;

struct ConstMissionClientData {
    u32 chapter; // 0 to 5
    u32 world;   // the world whose map list holds the map
    u32 loadingArt;
    u32 kind;
    u32 flags;
    u32 iconFile; // 0 = none
    u32 partyMin;
    u32 partyMax; // members, heroes and henchmen
    u32 partyValue;
    u32 playerMax;
    u32 sideThreshold;
    u32 side; // 0, 1 or MISSION_SIDE_NONE
    u32 levelMin;
    u32 levelMax;
    u32 value1440;
    u32 successor; // MISSIONS = none
    u32 x;
    u32 y;
    u32 rect1[4]; // left, top, right, bottom; all 0 = none
    u32 rect2[4];
    u32 imageFile; // 0 = none
    u32 values[2];
    u32 nameText;
    u32 descriptionText;
};

struct ConstMissionChapterData {
    u32 maps[3]; // MISSIONS = none
    u32 count;
    const u32 *list;
};

const ConstMissionClientData *ConstMissionGetClientData(u32 mapId);
const ConstMissionChapterData *ConstMissionGetChapterData(u32 chapter);
// The maps the world's map lists, in ascending order.
const u32 *ConstMissionGetWorldMissions(u32 world, u32 *count);
// Maps that play with sealed decks, and maps that allow every skill.
bool ConstMissionUsesSealedDeck(u32 mapId);
bool ConstMissionAllowsAllSkills(u32 mapId);
