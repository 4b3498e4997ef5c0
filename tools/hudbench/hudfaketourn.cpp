// The recording stand-ins of the tournament window's and the feat board's calls into the mission client:
// tournaments, parties and feat lists from the state; stage and feat requests logged
// ("MissionCliTournamentRequestStage 5 2", "MissionCliFeatRequest 3 1"). A feat list that arrived less than
// a minute ago is announced at once (logged with " kept"), as the client answers from its table; otherwise
// tests and scripts send UI_MSG_FEAT_CHANGED as the client would once the server answered.
#include "base/rtl/time.h"
#include "game/const/constmissioncli.h"
#include "game/gamemsg.h"
#include "tools/hudbench/hudfake.h"

#include <string>

namespace {

HudFakeState::Tourn &T() {
    return HudFake::State().tourn;
}

void Log(const std::string &line) {
    HudFake::Calls().push_back(line);
}

} // namespace

void HudFake::FillTourn(MissionCliProcs *mission) {
    mission->missionCliTournamentGet = [](u32 id) -> const MissionCliTournament * {
        auto it = T().tournaments.find(id);
        return it != T().tournaments.end() ? &it->second : nullptr;
    };
    mission->missionCliTournamentNext = [](u32 *index) -> const MissionCliTournament * {
        auto it = T().tournaments.lower_bound(*index);
        if (it == T().tournaments.end()) return nullptr;
        *index = it->first + 1;
        return &it->second;
    };
    mission->missionCliTournamentGetCount = [] { return (u32)T().tournaments.size(); };
    mission->missionCliTournamentGetMatch = [](u32 tournament, u32 stage,
                                               u32 index) -> const MissionCliTournMatch * {
        auto it = T().parties.find({tournament, stage});
        if (it == T().parties.end() || index >= it->second.size()) return nullptr;
        return &it->second[index];
    };
    mission->missionCliTournamentGetEntryType = [](u32 key) -> u32 {
        auto it = T().entryTypes.find(key);
        return it != T().entryTypes.end() ? it->second : 0;
    };
    mission->missionCliTournamentRequestStage = [](u32 tournament, u32 stage) -> u32 {
        Log("MissionCliTournamentRequestStage " + std::to_string(tournament) + " " + std::to_string(stage));
        return 0;
    };
    mission->missionCliFeatRequest = [](u32 group, u32 set) {
        auto it = T().feats.find({group, set});
        const bool kept = it != T().feats.end() && TimeGetMs() - it->second.receivedMs < MISSION_FEAT_KEEP_MS;
        Log("MissionCliFeatRequest " + std::to_string(group) + " " + std::to_string(set) +
            (kept ? " kept" : ""));
        if (!kept) return;
        UiMsgFeatChanged changed{group, set};
        FrameBroadcastMessage(UI_MSG_FEAT_CHANGED, &changed, nullptr);
    };
    mission->missionCliFeatGet = [](u32 group, u32 set, u32 index) -> const MissionCliFeat * {
        auto it = T().feats.find({group, set});
        if (it == T().feats.end() || index >= it->second.entries.size()) return nullptr;
        return &it->second.entries[index];
    };
}
