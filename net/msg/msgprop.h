// The message library's record in property-context slot 9: the context's connections by player id.
#pragma once

#include "base/rtl/array.h"

struct MsgConn;

struct MsgProp {
    TArray<MsgConn *> msgConns{64}; // indexed by player id; null where none
};

// The slot's procedures, registered at start-up.
void *MsgPropCreate();
void MsgPropDestroy(void *value);
// Clears the entry of playerId, which must hold msgConn (fatal assertions otherwise).
void MsgPropRemoveConn(MsgConn *msgConn, u32 playerId);
