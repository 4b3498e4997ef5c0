// The game-server command client's calls into modules that are not part of the client yet. Each is a
// seam with a documented default; the module that provides the call registers its table.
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

// The agent simulation, through whose connection the game clients send.
struct GcAgentProcs {
    // AgentSetConnection: the game message connection, or null when there is none. Default: nothing.
    void (*setConnection)(MsgConn *conn);
};
extern TSeam<GcAgentProcs> g_gcAgentSeam;
