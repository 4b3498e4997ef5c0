// The message tables of the game channel's client modules (agents, comm, account, cinematics, gadgets,
// trade, items, characters, missions, parties, guilds). They are made at build time from the table file
// net/msg/msggametables.txt by tools/msgtablegen, which also makes one receive handler per entry and the
// hooks those handlers call: one seam per handling module in the generated net/msg/msggamerecv.h. The
// game-server command client registers its own table on the same channel (ids 8-9 out, 10-14 in).
//
// The client modules send through MsgConnSend and MsgConnSendArgs (net/msg/msgconn.h) by these
// tables' send definitions; text fields are cut to their room by the sender (the comm client's 0x62
// carries at most 137 characters).
#pragma once

#include "net/msg/msgchannel.h"

// A message table: the definitions one module registers on a channel.
struct MsgTable {
    const char *name;
    const MsgSendDef *sendDefs;
    u32 sendCount;
    const MsgRecvDef *recvDefs;
    u32 recvCount;
};

extern const MsgTable MsgTableAgent;
extern const MsgTable MsgTableComm;
extern const MsgTable MsgTableAccount;
extern const MsgTable MsgTableCinematic;
extern const MsgTable MsgTableGadget;
extern const MsgTable MsgTableTrade;
extern const MsgTable MsgTableItem;
extern const MsgTable MsgTableChar;
extern const MsgTable MsgTableMission;
extern const MsgTable MsgTableParty;
extern const MsgTable MsgTableGuild;

// The tables in the order they are registered, agent and comm first.
constexpr u32 MSG_GAME_TABLE_COUNT = 11;
extern const MsgTable *const g_msgGameTables[MSG_GAME_TABLE_COUNT];

// Registers every table on MsgChannelGame. Called once at start-up, beside the game-server command
// client's registration and before any connection exists (again only after MsgChannelUnregister).
void MsgGameTablesRegister();

// The handler of the messages the client takes and drops for good (item 0x13c, mission 0x18c): goes on.
u32 MsgGameRecvIgnore(const void *record, void *userParam);
// What a hook does while its module is not there: logs the first arrival of each id, naming the module
// that will handle it, and goes on.
u32 MsgGameRecvUnhandled(const char *modulePath, const void *record);
