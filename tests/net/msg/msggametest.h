// What the game-table tests and the game-channel fuzzer share: the game channel as a connection finds it
// (the module tables and a stand-in for the game-server command client's table), every module hook of the
// game tables pointed at one test procedure (told which hook it is), and the lookup of a definition by id.
#pragma once

#include "net/msg/msggame.h"

namespace msggametest {

// The game-server command client's table as its module will register it (send 8-9, receive 10-14); its
// receive handlers call the hook procedure with CommandHook().
extern const MsgSendDef g_commandSend[2];
extern const MsgRecvDef g_commandRecv[5];

// Registers the module tables and the command table on MsgChannelGame unless the channel exists.
void RegisterGameChannel();

// Where a hook sits: its module's path and its member's name ("msg0x1e", "msg0x83_0xd6").
struct HookName {
    const char *module;
    const char *member;
};

using HookProc = u32 (*)(u32 hook, const void *record, void *userParam);

// Registers a table on every module seam whose members all call proc with their hook's index, and points
// the command table's handlers at proc as well.
void HookAll(HookProc proc);
// Puts every seam's defaults back.
void UnhookAll();
// Hooks are numbered from 0 to HookCount() - 1; the command table's handlers come as CommandHook().
u32 HookCount();
u32 CommandHook();
const HookName &HookNameOf(u32 hook);

// The receive definition of an id on the game channel, or null.
const MsgRecvDef *FindRecvDef(u32 id);
// The send definition of an id on the game channel, or null.
const MsgSendDef *FindSendDef(u32 id);

} // namespace msggametest
