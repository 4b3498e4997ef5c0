// For fixtures that start the agent, mission, account and character clients against tnpeer_game: what those
// clients registered into their seams, taken back.
#pragma once

#include "engine/agent/agseam.h"
#include "game/const/constmissioncli.h"
#include "game/mission/cli/mscliseam.h"
#include "game/seam/agentseam.h"
#include "game/seam/charseam.h"
#include "net/msg/msggamerecv.h"

namespace gctest {

inline void UnregisterCharacterClients() {
    g_agMsgRecvSeam.Register(nullptr);
    g_gameAgentSeam.Register(nullptr);
    g_agentNetSeam.Register(nullptr);
    g_msCliApiRecvSeam.Register(nullptr);
    g_missionCliRecvSeam.Register(nullptr);
    g_missionCliSeam.Register(nullptr);
    g_accountCliRecvSeam.Register(nullptr);
    g_msnTeamRecvSeam.Register(nullptr);
    g_gameCharCliSeam.Register(nullptr);
    g_missionCharCliSeam.Register(nullptr);
    g_chCliApiRecvSeam.Register(nullptr);
    g_charMsgRecvSeam.Register(nullptr);
    g_chCliAttribRecvSeam.Register(nullptr);
    g_chCliBuffRecvSeam.Register(nullptr);
    g_chCliHeroRecvSeam.Register(nullptr);
    g_chCliMoraleRecvSeam.Register(nullptr);
    g_chCliScoreRecvSeam.Register(nullptr);
    g_chCliSkillRecvSeam.Register(nullptr);
    g_charDataRecvSeam.Register(nullptr);
}

} // namespace gctest
