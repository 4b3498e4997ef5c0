// The help guide's memory of what the player met while the game view's contexts live: the last maps
// visited (at most five, with the map kind they were entered as) and the last skills met (at most 18),
// newest first. The game view notes each map it enters; the damage monitor, the effect icons and the skill
// monitor note skills. Each change broadcasts its message so that an open help guide refills its group.
#pragma once

#include "base/core/types.h"

constexpr u32 UI_MSG_HELP_GUIDE_194 = 0x10000194; // the visited maps changed (no data)
constexpr u32 UI_MSG_HELP_GUIDE_195 = 0x10000195; // the met skills changed (no data)

constexpr u32 HELP_GUIDE_MISSION_NODES = 5;
constexpr u32 HELP_GUIDE_SKILL_NODES = 18;

void HelpGuideContextCreate();
void HelpGuideContextDestroy();
// Forgets every map and skill; the context stays.
void HelpGuideContextReset();
bool HelpGuideContextExists();

// Notes a map entered as kind 0 (outpost) or 1 (game map). Map ids come from the server: one outside the
// mission table is logged and ignored.
void HelpGuideFindEntry(u32 missionId, u32 missionMap);
// Notes a skill met. A skill outside the skill table is logged and ignored.
void HelpGuideFindSkillEntry(u32 skillId);

// The noted maps and skills, newest first.
struct HelpGuideMission {
    u32 missionId, missionMap;
};
u32 HelpGuideGetMissions(HelpGuideMission *missions, u32 room);
u32 HelpGuideGetSkills(u32 *skills, u32 room);
