#include "net/msg/msgprop.h"

#include "base/core/assert.h"
#include "base/rtl/prop.h"

#include <new>

namespace {

struct MsgPropStartup {
    MsgPropStartup() {
        PropRegisterCreate(PROP_SLOT_MSG_CONN, MsgPropCreate);
        PropRegisterDestroy(PROP_SLOT_MSG_CONN, MsgPropDestroy);
    }
} s_msgPropStartup;

} // namespace

void *MsgPropCreate() {
    return new (ALLOC(sizeof(MsgProp))) MsgProp;
}

void MsgPropDestroy(void *value) {
    auto *prop = (MsgProp *)value;
    prop->~MsgProp();
    FREE(prop);
}

void MsgPropRemoveConn(MsgConn *msgConn, u32 playerId) {
    auto *prop = (MsgProp *)PropGet(PROP_SLOT_MSG_CONN);
    ASSERT(prop);
    ASSERT(playerId < prop->msgConns.Count());
    ASSERT(prop->msgConns[playerId] == msgConn);
    prop->msgConns[playerId] = nullptr;
}
