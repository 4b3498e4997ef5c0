// The game-server command client's call into the renderer's counters, a seam with a documented default
// that GcRegister fills.
#pragma once

#include "base/core/seam.h"
#include "base/core/types.h"

struct MsgConn;
struct MsgTable;

// The game command channel's table (ids 8-9 out, 10-14 in), registered on the game channel by GcInit.
extern const MsgTable MsgTableGameCmd;

// The renderer's performance counters.
struct GcPerfProcs {
    // GrPerfGetCounter: the counter's value over the period (counter 4, period 3: the frame time the game
    // server asks for). Default: 0, no value, so the answer is 40 frames a second.
    u32 (*getCounter)(u32 counter, u32 period);
};
extern TSeam<GcPerfProcs> g_gcPerfSeam;

// The game clients send through the agents' connection (AgentSetConnection, g_gameAgentSeam,
// game/seam/agentseam.h).
