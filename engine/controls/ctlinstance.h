// Instance records of control classes: each class of a frame owns one instance slot, which the message
// header's param points at. A record lives from FRAME_MSG_CREATE (delivered base class first) to
// FRAME_MSG_DESTROY (top class first).
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/frame/frame.h"

// The instance record of the class handling the message.
template <typename T> T *CtlInstanceFromMsg(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(*hdr.param, "*hdr.param");
    return (T *)*hdr.param;
}

template <typename T> struct CtlInstance {
    // On FRAME_MSG_CREATE: a zero-filled record, constructed and stored in the slot.
    static T *Create(const FrameMsgHdr &hdr) {
        ASSERTMSG(hdr.param, "hdr.param");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        T *ptr = NEWZERO(T);
        *hdr.param = ptr;
        ASSERTMSG(Ptr(hdr) == ptr, "Ptr(hdr) == ptr");
        return ptr;
    }
    // On FRAME_MSG_DESTROY: the record is destroyed and the slot cleared.
    static void Destroy(const FrameMsgHdr &hdr) {
        delete Ptr(hdr);
        *hdr.param = nullptr;
    }
    static T *Ptr(const FrameMsgHdr &hdr) { return CtlInstanceFromMsg<T>(hdr); }
};
