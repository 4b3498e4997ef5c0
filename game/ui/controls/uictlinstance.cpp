// The game panel instance: empty default operations and the routing of frame messages to them.
#include "game/ui/controls/uictlinstance.h"

// Indexed by the position of each operation in the class declaration: index 8 is FRAME_MSG_DESTROY
// because OnDestroy is the ninth operation. The zeros at 7, 11 and 12 belong to the reserved
// operations. DispatchMsg has its own switch and does not read this table, so a changed operation
// must be changed in both. A dropped entry would shift the later ones and leave a 0 at the end
// without a compile error.
const u32 g_uiCtlInstanceSlotMsg[UI_CTL_INSTANCE_SLOTS] = {
    FRAME_MSG_UPDATE,
    FRAME_MSG_TICK,
    FRAME_MSG_ADD_CONTENT,
    FRAME_MSG_CHAR,
    FRAME_MSG_QUERY_CLOSE,
    FRAME_MSG_PAINT,
    FRAME_MSG_CREATE,
    0,
    FRAME_MSG_DESTROY,
    FRAME_MSG_ENABLE,
    FRAME_MSG_GET_INSETS,
    0,
    0,
    FRAME_MSG_KEY_DOWN,
    FRAME_MSG_KEY_REMAP,
    FRAME_MSG_LANGUAGE,
    FRAME_MSG_MOUSE_DOWN,
    FRAME_MSG_MOUSE_HOVER,
    FRAME_MSG_MOUSE_MOVE,
    FRAME_MSG_MOUSE_UP,
    FRAME_MSG_APP_EVENT,
    FRAME_MSG_NOTIFY,
    FRAME_MSG_NOTIFY_SELF,
    FRAME_MSG_MOVED,
    FRAME_MSG_RENDER,
    FRAME_MSG_DRAW,
    FRAME_MSG_SHOW,
    FRAME_MSG_SIZE,
    FRAME_MSG_MEASURE,
    FRAME_MSG_STRING,
    FRAME_MSG_TIMER,
};

// The defaults are empty so that DispatchMsg can call an operation without asking whether the
// panel overrides it. An override has no need to call the default.
void UiCtlInstance::OnUpdate(void *) {}
void UiCtlInstance::OnTick(void *) {}
void UiCtlInstance::OnAddContent(void *) {}
void UiCtlInstance::OnChar(void *) {}
void UiCtlInstance::OnQueryClose(void *) {}
void UiCtlInstance::OnPaint(void *) {}
void UiCtlInstance::OnCreate(void *) {}
void UiCtlInstance::OnReserved7() {}
void UiCtlInstance::OnDestroy() {}
void UiCtlInstance::OnEnable(void *) {}
void UiCtlInstance::OnGetInsets(void *) {}
void UiCtlInstance::OnReserved11(unsigned_ptr) {}
void UiCtlInstance::OnReserved12(unsigned_ptr) {}
void UiCtlInstance::OnKeyDown(void *) {}
void UiCtlInstance::OnKeyRemap() {}
void UiCtlInstance::OnLanguage(void *) {}
void UiCtlInstance::OnMouseDown(void *) {}
void UiCtlInstance::OnMouseHover(void *) {}
void UiCtlInstance::OnMouseMove(void *) {}
void UiCtlInstance::OnMouseUp(void *) {}
void UiCtlInstance::OnAppEvent(void *) {}
void UiCtlInstance::OnNotify(void *) {}
void UiCtlInstance::OnNotifySelf(void *, void *) {}
void UiCtlInstance::OnMoved(void *) {}
void UiCtlInstance::OnRender(void *) {}
void UiCtlInstance::OnDraw(void *) {}
void UiCtlInstance::OnShow(void *) {}
void UiCtlInstance::OnSize(void *) {}
void UiCtlInstance::OnMeasure(void *) {}
void UiCtlInstance::OnString(void *) {}
void UiCtlInstance::OnTimer(void *) {}

i32 UiCtlInstance::DispatchMsg(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_UPDATE: OnUpdate(data); break;
    case FRAME_MSG_TICK: OnTick(data); break;
    case FRAME_MSG_ADD_CONTENT: OnAddContent(data); break;
    case FRAME_MSG_CHAR: OnChar(data); break;
    // Operations that answer something get out rather than data; OnNotifySelf gets both.
    case FRAME_MSG_QUERY_CLOSE: OnQueryClose(out); break;
    case FRAME_MSG_PAINT: OnPaint(data); break;
    case FRAME_MSG_CREATE: OnCreate(data); break;
    case FRAME_MSG_DESTROY: OnDestroy(); break;
    case FRAME_MSG_ENABLE: OnEnable(data); break;
    case FRAME_MSG_GET_INSETS: OnGetInsets(out); break;
    case FRAME_MSG_KEY_DOWN: OnKeyDown(data); break;
    case FRAME_MSG_KEY_REMAP: OnKeyRemap(); break;
    case FRAME_MSG_LANGUAGE: OnLanguage(data); break;
    case FRAME_MSG_MOUSE_DOWN: OnMouseDown(data); break;
    case FRAME_MSG_MOUSE_HOVER: OnMouseHover(data); break;
    case FRAME_MSG_MOUSE_MOVE: OnMouseMove(data); break;
    case FRAME_MSG_MOUSE_UP: OnMouseUp(data); break;
    case FRAME_MSG_APP_EVENT: OnAppEvent(data); break;
    case FRAME_MSG_NOTIFY: OnNotify(data); break;
    case FRAME_MSG_NOTIFY_SELF: OnNotifySelf(data, out); break;
    case FRAME_MSG_MOVED: OnMoved(data); break;
    case FRAME_MSG_RENDER: OnRender(data); break;
    case FRAME_MSG_DRAW: OnDraw(data); break;
    case FRAME_MSG_SHOW: OnShow(data); break;
    case FRAME_MSG_SIZE: OnSize(data); break;
    case FRAME_MSG_MEASURE: OnMeasure(data); break;
    case FRAME_MSG_STRING: OnString(data); break;
    case FRAME_MSG_TIMER: OnTimer(data); break;
    default: break;
    }
    // The next class runs after the operation and receives the same out pointer, so it can still
    // change what the operation wrote there. An operation cannot stop the message. At
    // FRAME_MSG_DESTROY the object still exists here, because UiCtlInstanceFrameProc deletes it
    // only after this returns.
    return FrameCallBaseProc(hdr, data, out);
}

UiCtlInstance *UiCtlInstanceFromMsg(const FrameMsgHdr &hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    // The cast back from the untyped word is valid because UiCtlInstanceFrameProc converts to
    // UiCtlInstance * before storing. A word holding a pointer of another type would break it.
    UiCtlInstance *ptr = static_cast<UiCtlInstance *>(*hdr.param);
    // The word is empty before FRAME_MSG_CREATE and again after FRAME_MSG_DESTROY, so a call at
    // those times stops here.
    ASSERTMSG(ptr, "ptr");
    return ptr;
}
