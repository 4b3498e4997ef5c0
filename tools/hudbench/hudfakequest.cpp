// The recording stand-ins of the quest log's calls into the character client: quests' records and details
// from the state, the active quest, the mission's objectives, and the quest requests, logged
// ("CharCliQuestSendLogAction 5"). Choosing the active quest changes the state as the client would; the
// rest leaves it as it is: tests and scripts send what the client would broadcast.
#include "game/seam/charseam.h"
#include "tools/hudbench/hudfake.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

HudFakeState &S() {
    return HudFake::State();
}

void Log(const std::string &line) {
    HudFake::Calls().push_back(line);
}

// Only the quests list decides whether a quest is in the log; an entry in questInfo alone does not
// make it known.
bool Listed(u32 quest) {
    for (const auto &[id, name] : S().quests)
        if (id == quest) return true;
    return false;
}

// A quest without details gets a shared default record, so callers can read fields without a
// check. It is static because a reference is returned.
const HudFakeState::Quest &Info(u32 quest) {
    static const HudFakeState::Quest s_none;
    auto it = S().questInfo.find(quest);
    return it != S().questInfo.end() ? it->second : s_none;
}

} // namespace

void HudFake::FillQuest(GameCharCliProcs *character) {
    // The name comes from the quests list, the group and flags from questInfo, so a quest listed
    // without details still succeeds with default values. The outputs are written only when the
    // quest is found.
    character->charCliQuestGetInfo = [](u32 quest, const wchar **name, const wchar **group, u32 *flags) {
        for (const auto &[id, text] : S().quests) {
            if (id != quest) continue;
            *name = text.c_str();
            *group = Info(quest).group.c_str();
            *flags = Info(quest).flags;
            return true;
        }
        return false;
    };
    character->charCliQuestGetDescription = [](u32 quest, const wchar **description, const wchar **objectives,
                                               const wchar **location, u32 *mapId) {
        // Refuses a quest that is not listed, or whose record does not have details set, and
        // leaves the outputs unwritten. The strings handed out point into the state and must not
        // outlive it.
        if (!Listed(quest) || !Info(quest).details) return false;
        const HudFakeState::Quest &q = Info(quest);
        *description = q.description.c_str();
        *objectives = q.objectives.c_str();
        *location = q.location.c_str();
        *mapId = q.mapId;
        return true;
    };
    character->charCliQuestGetActive = [](u32 *quest, float *position, u32 *mapId) {
        if (quest) *quest = S().hasActiveQuest ? S().activeQuest : 0;
        if (position) {
            // Without an active quest the first two coordinates are infinite, so they cannot be
            // mistaken for a real place; the last two are 0 either way.
            position[0] = S().hasActiveQuest ? S().activeQuestPosition[0] : INFINITY;
            position[1] = S().hasActiveQuest ? S().activeQuestPosition[1] : INFINITY;
            position[2] = position[3] = 0;
        }
        // The map id is the same fixed value whether or not a quest is active.
        if (mapId) *mapId = 877;
        return S().hasActiveQuest;
    };
    character->charCliQuestSetActive = [](u32 quest) {
        Log("CharCliQuestSetActive " + std::to_string(quest));
        // The quest is not checked against the list, and activeQuestPosition keeps its old value,
        // so a test that needs the new quest's position must set it too.
        S().activeQuest = quest;
        S().hasActiveQuest = true;
    };
    character->charCliQuestClearActive = [] {
        Log("CharCliQuestClearActive");
        // Only the flag is dropped. The old quest number stays in the state, but
        // charCliQuestGetActive answers 0 while the flag is off.
        S().hasActiveQuest = false;
    };
    character->charCliQuestSendChallengeAction = [](u32 quest) {
        Log("CharCliQuestSendChallengeAction " + std::to_string(quest));
    };
    character->charCliQuestSendLogAction = [](u32 quest) {
        Log("CharCliQuestSendLogAction " + std::to_string(quest));
    };
    character->charCliKeyedStringEnum = [](u32 cursor) -> i32 {
        auto it = S().missionObjectives.begin();
        // The cursor is a position but the answer is the entry's key, so a caller counts its own
        // cursor up by one each time. With keys 4 and 9, cursors 0, 1 and 2 give 4, 9 and -1 for
        // the end.
        for (u32 i = 0; i < cursor && it != S().missionObjectives.end(); ++i) ++it;
        return it != S().missionObjectives.end() ? (i32)it->first : -1;
    };
    // Takes a key as returned by charCliKeyedStringEnum, not a position, and leaves both outputs
    // untouched when the key is unknown.
    character->charCliKeyedStringGet = [](u32 key, const wchar **text, u32 *flags) {
        auto it = S().missionObjectives.find(key);
        if (it == S().missionObjectives.end()) return false;
        *text = it->second.first.c_str();
        *flags = it->second.second;
        return true;
    };
}
