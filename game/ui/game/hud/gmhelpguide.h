// The help guide's memory of what the player met while the game view's contexts live: the last maps
// visited (at most five, with the map kind they were entered as) and the last skills met (at most 18),
// newest first. The game view notes each map it enters; the damage monitor, the effect icons and the skill
// monitor note skills. Each change broadcasts its message so that an open help guide refills its group.
#pragma once

#include "base/core/types.h"
#include "engine/frame/frame.h"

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

// ---- The help guide window (floating dialog "HelpGuide")
// A search line at the bottom that opens the wiki, above it a page of groups of wiki links: the current
// quests and map, the guild and alliance, the maps visited, the skills met, the character's professions and
// skill bar, and fixed topics. A group whose links all lack a page hides.
constexpr u32 HELP_ENTRY_GROUP_TYPES = 6;
enum : u32 {
    HELP_GROUP_QUESTS = 0,
    HELP_GROUP_GUILDS = 1,
    HELP_GROUP_MAPS = 2,
    HELP_GROUP_SKILLS = 3,
    HELP_GROUP_CHARACTER = 4,
    HELP_GROUP_TOPICS = 5,
};
// Children of the window, of the page and of a group.
enum : u32 {
    HELP_GUIDE_CHILD_SEARCH = 0,
    HELP_GUIDE_CHILD_EDIT = 1,
    HELP_GUIDE_CHILD_BORDER = 2,
    HELP_GUIDE_CHILD_VIEW = 3,
};
enum : u32 {
    HELP_PAGE_CHILD_TOPICS = 0,
    HELP_PAGE_CHILD_GROUPS = 1,
    HELP_PAGE_CHILD_TOPICS_CAPTION = 2,
    HELP_PAGE_CHILD_GROUPS_CAPTION = 3,
};
enum : u32 {
    HELP_GROUP_CHILD_HEADER = 0,
    HELP_GROUP_CHILD_ENTRIES = 1,
};
constexpr u32 HELP_GROUP_STYLE_HEADER = 0x1000;
// Class message of a group: out int, 1 when any of its links has a page; its notification 6 tells the same.
constexpr u32 HELP_GROUP_MSG_HAS_PAGES = 70;
constexpr u32 HELP_GROUP_NOTIFY_PAGES = 6;
// The search of an empty line opens this link.
constexpr u32 HELP_GUIDE_EMPTY_SEARCH_URL = 20;

i32 GmHelpGuideProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmHelpGuidePageProc(const FrameMsgHdr &hdr, void *data, void *out);
i32 GmHelpEntryGroupProc(const FrameMsgHdr &hdr, void *data, void *out);
// The caption text of a map entry's kind: the map row's type as a game map (1) or an outpost (0); text 3
// (and a log line) for a combination that has none.
u32 HelpGuideMapKindText(u32 mapType, u32 missionMap);
