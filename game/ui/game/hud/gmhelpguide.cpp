#include "game/ui/game/hud/gmhelpguide.h"

#include "base/core/assert.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/const/constdefs.h"

#include <cstddef>

namespace HelpGuide {

struct MissionNode {
    u32 missionId, missionMap;
    TLink link;
};
struct SkillNode {
    u32 skillId;
    TLink link;
};

struct Context {
    TListDeclare<MissionNode, offsetof(MissionNode, link)> missions;
    TListDeclare<SkillNode, offsetof(SkillNode, link)> skills;
    u32 missionCount = 0, skillCount = 0;
};

Context *s_context;

template <typename Node, typename List, typename Same>
bool Note(List &list, u32 *count, u32 limit, Same same, Node *fresh) {
    Node *head = list.Head();
    if (head && same(head)) {
        delete fresh;
        return false;
    }
    for (Node *node = head; node; node = list.Next(node)) {
        if (!same(node)) continue;
        delete fresh;
        list.LinkHead(node);
        return true;
    }
    if (*count >= limit) {
        Node *oldest = list.Head();
        for (Node *node = oldest; node; node = list.Next(node)) oldest = node;
        delete oldest;
        --*count;
    }
    list.LinkHead(fresh);
    ++*count;
    return true;
}

void Clear(Context *context) {
    context->missions.DeleteAll();
    context->skills.DeleteAll();
    context->missionCount = context->skillCount = 0;
}

} // namespace HelpGuide

using namespace HelpGuide;

void HelpGuideContextCreate() {
    ASSERTMSG(!s_context, "!HelpGuide::s_context");
    s_context = new Context;
}

void HelpGuideContextDestroy() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    Clear(s_context);
    delete s_context;
    s_context = nullptr;
}

void HelpGuideContextReset() {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    Clear(s_context);
}

bool HelpGuideContextExists() {
    return s_context != nullptr;
}

void HelpGuideFindEntry(u32 missionId, u32 missionMap) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    if (missionId >= MISSIONS || missionMap > 1) {
        LogPrintfA(2, "Help guide: map %u of kind %u is not a known map; not noted", missionId, missionMap);
        return;
    }
    auto same = [&](const MissionNode *n) {
        return n->missionId == missionId && n->missionMap == missionMap;
    };
    if (Note(s_context->missions, &s_context->missionCount, HELP_GUIDE_MISSION_NODES, same,
             new MissionNode{missionId, missionMap, {}}))
        FrameBroadcastMessage(UI_MSG_HELP_GUIDE_194, nullptr, nullptr);
}

void HelpGuideFindSkillEntry(u32 skillId) {
    ASSERTMSG(s_context, "HelpGuide::s_context");
    if (skillId >= SKILLS) {
        LogPrintfA(2, "Help guide: skill %u is not in the skill table; not noted", skillId);
        return;
    }
    auto same = [&](const SkillNode *n) { return n->skillId == skillId; };
    if (Note(s_context->skills, &s_context->skillCount, HELP_GUIDE_SKILL_NODES, same,
             new SkillNode{skillId, {}}))
        FrameBroadcastMessage(UI_MSG_HELP_GUIDE_195, nullptr, nullptr);
}

u32 HelpGuideGetMissions(HelpGuideMission *missions, u32 room) {
    u32 count = 0;
    if (!s_context) return 0;
    for (MissionNode *n = s_context->missions.Head(); n && count < room; n = s_context->missions.Next(n))
        missions[count++] = {n->missionId, n->missionMap};
    return count;
}

u32 HelpGuideGetSkills(u32 *skills, u32 room) {
    u32 count = 0;
    if (!s_context) return 0;
    for (SkillNode *n = s_context->skills.Head(); n && count < room; n = s_context->skills.Next(n))
        skills[count++] = n->skillId;
    return count;
}
