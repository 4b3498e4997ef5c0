// The recording stand-ins of the skills window's and the skill dialogs' calls: the known skills are the
// state's copies (in id order), attribute points and the deck map come from the state; a placement
// ("CharCliSendSkillPlace -1"), a capture's choice ("CharCliSendSkillCapture 12") or refusal
// ("CharCliSendSkillCaptureOut88") and a tome's use ("ItemCliUseSkillTome 40 12") are logged and change
// nothing.
#include "game/const/constmissioncli.h"
#include "game/seam/charseam.h"
#include "game/ui/uiseam.h"
#include "tools/hudbench/hudfake.h"

#include <string>

namespace {

void Log(const std::string &line) {
    HudFake::Calls().push_back(line);
}

i32 Points(const std::map<u32, i32> &points, u32 agent) {
    auto it = points.find(agent);
    return it == points.end() ? 0 : it->second;
}

} // namespace

void HudFake::FillDeck(UiItemCliProcs *items, GameCharCliProcs *character, MissionCliProcs *mission) {
    character->charCliSkillInventoryEnum = [](u32 *position, u32 *skill, u32 *copies) {
        const auto &known = State().copies;
        for (auto it = known.lower_bound(*position); it != known.end(); ++it) {
            if (!it->second) continue;
            *skill = it->first;
            *copies = it->second;
            *position = it->first + 1;
            return true;
        }
        return false;
    };
    // A hero's index: its place among the state's heroes.
    character->charCliHeroIndexByAgent = [](u32 agent) -> u32 {
        u32 index = 0;
        for (u32 hero : State().heroes) {
            if (hero == agent) return index;
            ++index;
        }
        return (u32)-1;
    };
    character->charCliAgentGetAttributePoints = [](u32 agent) {
        return Points(State().deck.attribPoints, agent);
    };
    character->charCliAgentGetAttributePointsTotal = [](u32 agent) {
        return Points(State().deck.attribTotal, agent);
    };
    character->charCliSendSkillPlace = [](u32 value) {
        Log("CharCliSendSkillPlace " + std::to_string((i32)value));
    };
    character->charCliSendSkillCapture = [](u32 skill) {
        Log("CharCliSendSkillCapture " + std::to_string(skill));
    };
    character->charCliSendSkillCaptureOut88 = [] { Log("CharCliSendSkillCaptureOut88"); };
    mission->missionCliIsMapDeckMode = [] { return State().deck.deckMode; };
    items->itemCliUseSkillTome = [](u32 tome, u32 skill) {
        Log("ItemCliUseSkillTome " + std::to_string(tome) + " " + std::to_string(skill));
        return true;
    };
}
