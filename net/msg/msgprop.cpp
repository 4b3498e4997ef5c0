/*
 * Keeps a context's connection table: a static object registers the create and destroy procedures,
 * and removal fetches the record with PropGet.
 */
#include "net/msg/msgprop.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/prop.h"

namespace {

struct MsgPropStartup {
    MsgPropStartup() {
        PropRegisterCreate(PROP_SLOT_MSG_CONN, MsgPropCreate);
        PropRegisterDestroy(PROP_SLOT_MSG_CONN, MsgPropDestroy);
    }
} s_msgPropStartup;

} // namespace

void *MsgPropCreate() {
    return NEW(MsgProp);
}

void MsgPropDestroy(void *value) {
    delete (MsgProp *)value;
}

void MsgPropRemoveConn(MsgConn *msgConn, u32 playerId) {
    auto *prop = (MsgProp *)PropGet(PROP_SLOT_MSG_CONN);
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    // Checked before clearing, so a wrong id cannot drop another connection's entry.
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
