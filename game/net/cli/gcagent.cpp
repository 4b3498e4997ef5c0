// The agents' place on the game connection: the agent simulation stands beside the network client, so the
// game start joins them here: the agents' receive handlers become the game channel's agent hooks, the game
// connection reaches the agents, and their clock messages leave through it.
#include "engine/agent/agapi.h"
#include "engine/agent/agmsg.h"
#include "engine/agent/agseam.h"
#include "game/net/cli/gcapi.h"
#include "game/seam/agentseam.h"
#include "net/msg/msgconn.h"
#include "net/msg/msggamerecv.h"

namespace {

const AgMsgRecvProcs s_agentRecv = {
    AgentMsgTick,        AgentMsgSetTime,       AgentMsgCreate,      AgentMsgRemove,
    AgentMsgServerValue, AgentMsgCheckPosition, AgentMsgSetDefValue, AgentMsgSetFacing,
    AgentMsgSetFlags,    AgentMsgSetMaxSpeed,   AgentMsgStop,        AgentMsgMoveTo,
    AgentMsgMoveToAgent, AgentMsgSetMoveMode,   AgentMsgTeleport,    AgentMsgStopRotation,
    AgentMsgRotate,      AgentMsgSetTeamToken,
};
// One hook per receive message of the agents' table, in id order.
static_assert(sizeof(AgMsgRecvProcs) == AGENT_MSG_RECV_COUNT * sizeof(MsgHandler));

// The game's agent seam: the game connection.
const GameAgentProcs s_gameAgent = [] {
    GameAgentProcs procs = g_gameAgentSeam.Defaults();
    procs.agentSetConnection = AgentSetConnection;
    procs.agentGetPosition = AgentGetPosition;
    return procs;
}();
const AgentNetProcs s_agentNet = {MsgConnSend};

} // namespace

void GcAgentRegister() {
    g_agMsgRecvSeam.Register(&s_agentRecv);
    g_gameAgentSeam.Register(&s_gameAgent);
    g_agentNetSeam.Register(&s_agentNet);
}
