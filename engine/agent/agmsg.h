// The agent message table's receive handlers (game channel, ids 30-47), in the shape of the message layer's
// handlers: the unpacked record (its first u32 the id, then every field in a 4-byte slot, narrower integers
// widened, a vector in two slots) and the receive's user parameter; each returns 1 (the connection goes
// on). The game's start-up registers them as the agents' hooks of the game channel's table.
//
// The records come from the server: a record the simulation cannot take (an unknown or refused agent id, a
// definition without a factory, a point that is not finite or lies outside the world, a bad speed, rate,
// facing or radius) is logged and dropped, and changes nothing.
#pragma once

#include "base/core/types.h"

constexpr u32 AGENT_MSG_SEND_STALLED = 10; // the server's clock messages have stopped
constexpr u32 AGENT_MSG_SEND_RESUMED = 11; // they arrive again
constexpr u32 AGENT_MSG_RECV_FIRST = 30;
constexpr u32 AGENT_MSG_RECV_COUNT = 18;

u32 AgentMsgTick(const void *record, void *userParam);          // 30 {elapsed}
u32 AgentMsgSetTime(const void *record, void *userParam);       // 31 {time}
u32 AgentMsgCreate(const void *record, void *userParam);        // 32 {23 fields}
u32 AgentMsgRemove(const void *record, void *userParam);        // 33 {agent}
u32 AgentMsgServerValue(const void *record, void *userParam);   // 34 {agent, value}
u32 AgentMsgCheckPosition(const void *record, void *userParam); // 35 {agent, checksum}
u32 AgentMsgSetDefValue(const void *record, void *userParam);   // 36 {agent, defValue}
u32 AgentMsgSetFacing(const void *record, void *userParam);     // 37 {agent, direction, facing}
u32 AgentMsgSetFlags(const void *record, void *userParam);      // 38 {agent, flags}
u32 AgentMsgSetMaxSpeed(const void *record, void *userParam);   // 39 {agent, maxSpeed}
u32 AgentMsgStop(const void *record, void *userParam);          // 40 {agent}
u32 AgentMsgMoveTo(const void *record, void *userParam);        // 41 {agent, target, planes}
u32 AgentMsgMoveToAgent(const void *record, void *userParam);   // 42 {agent, target, planes, agent}
u32 AgentMsgSetMoveMode(const void *record, void *userParam);   // 43 {agent, moveSpeed, facing}
u32 AgentMsgTeleport(const void *record, void *userParam);      // 44 {agent, position, plane}
u32 AgentMsgStopRotation(const void *record, void *userParam);  // 45 {agent}
u32 AgentMsgRotate(const void *record, void *userParam);        // 46 {agent, angle, rate}
u32 AgentMsgSetTeamToken(const void *record, void *userParam);  // 47 {agent, token}

using AgentMsgHandler = u32 (*)(const void *record, void *userParam);
// The handlers by id - AGENT_MSG_RECV_FIRST.
extern const AgentMsgHandler g_agentMsgHandlers[AGENT_MSG_RECV_COUNT];
