// The instance object behind a game panel: one object per frame and panel class, created when the frame is
// created and freed when it is destroyed, reached through the class's instance word (the message header's
// param). The panel's frame procedure handles its own class messages first and hands everything else to
// UiCtlInstanceFrameProc<T>, which keeps the object's lifetime and routes the frame messages to the virtual
// operations below; every routed message then goes on to the next class of the frame.
#pragma once

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/frame/frame.h"

class UiCtlInstance {
public:
    // The operations, one per frame message a panel commonly handles, in this table order. Each default
    // does nothing; a result travels through the out pointer, never as a return value. data and out are
    // the message's own pointers (FrameMsgHdr's message id says what they point at).
    virtual void OnUpdate(void *data);                // FRAME_MSG_UPDATE
    virtual void OnTick(void *data);                  // FRAME_MSG_TICK
    virtual void OnAddContent(void *data);            // FRAME_MSG_ADD_CONTENT
    virtual void OnChar(void *data);                  // FRAME_MSG_CHAR
    virtual void OnQueryClose(void *out);             // FRAME_MSG_QUERY_CLOSE: an i32, non-zero vetoes
    virtual void OnPaint(void *data);                 // FRAME_MSG_PAINT
    virtual void OnCreate(void *data);                // FRAME_MSG_CREATE: first word = create parameter
    virtual void OnReserved7();                       // no message reaches it
    virtual void OnDestroy();                         // FRAME_MSG_DESTROY
    virtual void OnEnable(void *data);                // FRAME_MSG_ENABLE
    virtual void OnGetInsets(void *out);              // FRAME_MSG_GET_INSETS: the insets rectangle
    virtual void OnReserved11(unsigned_ptr value);    // no message reaches it
    virtual void OnReserved12(unsigned_ptr value);    // no message reaches it
    virtual void OnKeyDown(void *data);               // FRAME_MSG_KEY_DOWN
    virtual void OnKeyRemap();                        // FRAME_MSG_KEY_REMAP
    virtual void OnLanguage(void *data);              // FRAME_MSG_LANGUAGE
    virtual void OnMouseDown(void *data);             // FRAME_MSG_MOUSE_DOWN
    virtual void OnMouseHover(void *data);            // FRAME_MSG_MOUSE_HOVER
    virtual void OnMouseMove(void *data);             // FRAME_MSG_MOUSE_MOVE
    virtual void OnMouseUp(void *data);               // FRAME_MSG_MOUSE_UP
    virtual void OnAppEvent(void *data);              // FRAME_MSG_APP_EVENT
    virtual void OnNotify(void *data);                // FRAME_MSG_NOTIFY
    virtual void OnNotifySelf(void *data, void *out); // FRAME_MSG_NOTIFY_SELF
    virtual void OnMoved(void *data);                 // FRAME_MSG_MOVED
    virtual void OnRender(void *data);                // FRAME_MSG_RENDER
    virtual void OnDraw(void *data);                  // FRAME_MSG_DRAW
    virtual void OnShow(void *data);                  // FRAME_MSG_SHOW
    virtual void OnSize(void *data);                  // FRAME_MSG_SIZE
    virtual void OnMeasure(void *data);               // FRAME_MSG_MEASURE
    virtual void OnString(void *data);                // FRAME_MSG_STRING
    virtual void OnTimer(void *data);                 // FRAME_MSG_TIMER

    // After the table: instances are destroyed through their own class.
    virtual ~UiCtlInstance() = default;

    // Calls the operation of the message (if it has one), then the next class's procedure with the same
    // arguments, and answers what that one answers.
    i32 DispatchMsg(const FrameMsgHdr &hdr, void *data, void *out);

    u32 m_frameId = 0; // set by the frame procedure right after construction

protected:
    UiCtlInstance() = default;
};

// The number of operations and, per slot, the frame message that reaches it (0: none).
constexpr u32 UI_CTL_INSTANCE_SLOTS = 31;
extern const u32 g_uiCtlInstanceSlotMsg[UI_CTL_INSTANCE_SLOTS];

// The instance of the class receiving the message; a missing word or an empty one is a program fault.
UiCtlInstance *UiCtlInstanceFromMsg(const FrameMsgHdr &hdr);
template <typename T> T *UiCtlInstanceFromMsg(const FrameMsgHdr &hdr) {
    return static_cast<T *>(UiCtlInstanceFromMsg(hdr));
}

// The lifecycle part of a panel's frame procedure, for the messages the panel's own code does not take:
// makes the T at FRAME_MSG_CREATE, routes every message of an existing instance through DispatchMsg, and
// frees the T at FRAME_MSG_DESTROY after its OnDestroy. Messages that arrive while no instance exists
// (base-class queries, class registration) reach nothing and answer 0.
template <typename T> i32 UiCtlInstanceFrameProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_CREATE) {
        ASSERTMSG(hdr.param, "hdr.param");
        ASSERTMSG(!*hdr.param, "!*hdr.param");
        T *obj = NEW(T);
        *hdr.param = static_cast<UiCtlInstance *>(obj);
        obj->m_frameId = hdr.frameId;
    }
    i32 result = 0;
    if (hdr.param && *hdr.param)
        result = static_cast<UiCtlInstance *>(*hdr.param)->DispatchMsg(hdr, data, out);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        delete UiCtlInstanceFromMsg<T>(hdr);
        *hdr.param = nullptr;
    }
    return result;
}
