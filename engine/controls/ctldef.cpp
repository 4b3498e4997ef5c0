// The default procedures of controls and dialogs, focus traversal and the generic message wrappers.
#include "engine/controls/ctldef.h"

#include "base/core/assert.h"

namespace {

constexpr u32 RELATION_FIRST_CHILD = 1;
constexpr u32 RELATION_LAST_CHILD = 3;
constexpr u32 RELATION_NEXT = 5;
constexpr u32 RELATION_PREVIOUS = 6;

struct FocusWalk {
    u32 childStart;  // relation of the first child visited
    u32 siblingStep; // relation of the next sibling visited
    CtlFocusVisitFunc visit;
    void *param;
    i32 result = 0;
    bool ended = false;
};

bool IsCandidate(u32 frameId) {
    return FrameHasClass(frameId, CtlDefProc) && FrameIsEnabledInTree(frameId) && FrameIsVisible(frameId);
}

bool IsDialog(u32 frameId) {
    return FrameHasClass(frameId, CtlDefDlgProc);
}

u32 NextSibling(const FocusWalk &walk, u32 frameId) {
    return FrameGetRelative(FrameGetParent(frameId), walk.siblingStep, frameId);
}

void Visit(FocusWalk &walk, u32 frameId, u32 stop);

// The children of a frame in walk order, each with its own children first.
void VisitChildren(FocusWalk &walk, u32 frameId, u32 stop) {
    for (u32 child = FrameGetRelative(frameId, walk.childStart, 0); child && !walk.ended;
         child = NextSibling(walk, child)) {
        Visit(walk, child, stop);
    }
}

// Children before their parent; meeting the stop frame ends the whole walk.
void Visit(FocusWalk &walk, u32 frameId, u32 stop) {
    if (frameId == stop) {
        walk.ended = true;
        return;
    }
    VisitChildren(walk, frameId, stop);
    if (walk.ended || !IsCandidate(frameId)) return;
    if (i32 result = walk.visit(frameId, walk.param)) {
        walk.result = result;
        walk.ended = true;
    }
}

// The nearest ancestor (the frame itself excluded) that is a dialog, or 0.
u32 EnclosingDialog(u32 frameId) {
    for (u32 parent = FrameGetParent(frameId); parent; parent = FrameGetParent(parent)) {
        if (IsDialog(parent)) return parent;
    }
    return 0;
}

// Enables or disables every descendant without the popup style, depth first; a popup child is skipped
// with everything below it.
void EnableDescendants(u32 frameId, u32 enable) {
    for (u32 child = FrameGetRelative(frameId, RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(frameId, RELATION_NEXT, child)) {
        if (FrameTestStyles(child, FRAME_STYLE_POPUP)) continue;
        FrameEnable(child, enable);
        EnableDescendants(child, enable);
    }
}

// The dialog's first focusable control takes the focus.
void FocusFirst(u32 dialogId) {
    CtlFocusNext(FrameGetRelative(dialogId, RELATION_FIRST_CHILD, 0), 0, CtlFocusTake, nullptr);
}

u32 Query(u32 frameId, u32 msgId) {
    u32 answer = 0;
    FrameSendMessage(frameId, msgId, nullptr, &answer);
    return answer;
}

void *Value(u32 value) {
    return (void *)(unsigned_ptr)value;
}

} // namespace

i32 CtlFocusTake(u32 frameId, void *) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP)) return 0;
    FrameSetKeyFocus(frameId);
    return 1;
}

i32 CtlFocusNext(u32 start, u32 flags, CtlFocusVisitFunc visit, void *param) {
    if (!start) return 0;
    const bool backward = flags & CTL_FOCUS_BACKWARD;
    FocusWalk walk{backward ? RELATION_LAST_CHILD : RELATION_FIRST_CHILD,
                   backward ? RELATION_PREVIOUS : RELATION_NEXT, visit, param};
    if (!(flags & CTL_FOCUS_SKIP_SELF)) {
        Visit(walk, start, 0);
        if (walk.ended) return walk.result;
    }
    u32 current = start;
    for (;;) {
        u32 parent = FrameGetParent(current);
        if (!parent) return 0;
        u32 next = FrameGetRelative(parent, walk.siblingStep, current);
        if (!next) {
            if (!IsDialog(parent)) {
                // Out of a container, on to its own siblings.
                current = parent;
                continue;
            }
            next = FrameGetRelative(parent, walk.childStart, 0);
            ASSERTMSG(next, "frameId");
        }
        if (next == start) return 0;
        VisitChildren(walk, next, start);
        if (walk.ended) return walk.result;
        if (IsCandidate(next)) {
            if (i32 result = visit(next, param)) return result;
        }
        current = next;
    }
}

i32 CtlDefProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT:
        // A control draws its own background, if any.
        if (((const FrameAddContentData *)data)->kind == 0) return 0;
        break;
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = FrameDefProc; return 0;
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr.frameId, CtlDefProc), "FrameHasClass(frameId, CtlDefProc)");
        break;
    case FRAME_MSG_KEY_DOWN: {
        const FrameKeyMsg &key = *(const FrameKeyMsg *)data;
        if (key.key == CTL_KEY_TAB && EnclosingDialog(hdr.frameId)) {
            if (key.modifiers == 0) {
                CtlFocusNext(hdr.frameId, CTL_FOCUS_SKIP_SELF, CtlFocusTake, nullptr);
            } else if (key.modifiers == FRAME_MODIFIER_SHIFT) {
                CtlFocusNext(hdr.frameId, CTL_FOCUS_BACKWARD | CTL_FOCUS_SKIP_SELF, CtlFocusTake, nullptr);
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        if (mouse.button == 0 && FrameTestStyles(hdr.frameId, CTL_STYLE_TAB_STOP))
            FrameSetKeyFocus(hdr.frameId);
        break;
    }
    }
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

i32 CtlDefDlgProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_ACTIVATE:
        if ((unsigned_ptr)data != 1) break;
        [[fallthrough]];
    case FRAME_MSG_MOUSE_DOWN: {
        u32 focus = FrameGetKeyFocus();
        if (!focus || !FrameIsAncestor(hdr.frameId, focus)) FocusFirst(hdr.frameId);
        break;
    }
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr.frameId, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE: EnableDescendants(hdr.frameId, (u32)(unsigned_ptr)data); break;
    case FRAME_MSG_KEY_FOCUS:
        if ((unsigned_ptr)data != 1) break;
        FocusFirst(hdr.frameId);
        // A dialog never keeps the keyboard focus itself.
        if (FrameGetKeyFocus() == hdr.frameId) FrameSetKeyFocus(0);
        break;
    }
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlSendMsg70(u32 frameId) {
    FrameSendMessage(frameId, 70, nullptr, nullptr);
}
u32 CtlQueryMsg70(u32 frameId) {
    return Query(frameId, 70);
}
u32 CtlQueryMsg71(u32 frameId) {
    return Query(frameId, 71);
}
void CtlSendMsg72(u32 frameId) {
    FrameSendMessage(frameId, 72, nullptr, nullptr);
}
void CtlSendMsg72Value(u32 frameId, u32 value) {
    FrameSendMessage(frameId, 72, Value(value), nullptr);
}
void CtlSendMsg73(u32 frameId, u32 value) {
    FrameSendMessage(frameId, 73, Value(value), nullptr);
}
void CtlSendMsg75(u32 frameId, const void *data) {
    FrameSendMessage(frameId, 75, (void *)data, nullptr);
}
void CtlSendMsg76(u32 frameId, const void *pointer) {
    FrameSendMessage(frameId, 76, (void *)pointer, nullptr);
}
void CtlSendMsg77(u32 frameId, const void *data) {
    FrameSendMessage(frameId, 77, (void *)data, nullptr);
}
void CtlSendMsg79(u32 frameId, const void *data) {
    FrameSendMessage(frameId, 79, (void *)data, nullptr);
}
void CtlSendMsg81(u32 frameId) {
    FrameSendMessage(frameId, 81, nullptr, nullptr);
}
void CtlSendMsg82(u32 frameId, const void *data) {
    FrameSendMessage(frameId, 82, (void *)data, nullptr);
}
void CtlQueryMsg82Pair(u32 frameId, u32 out[2]) {
    out[0] = out[1] = 0;
    FrameSendMessage(frameId, 82, nullptr, out);
}
void CtlBtnSetChecked(u32 frameId, u32 value) {
    FrameSendMessage(frameId, 71, Value(value), nullptr);
}
u32 CtlBtnIsChecked(u32 frameId) {
    return Query(frameId, 72);
}
u32 CtlBtnIsPushed(u32 frameId) {
    return Query(frameId, 73);
}
void CtlTextSetColor(u32 frameId, const u32 *color) {
    FrameSendMessage(frameId, 74, (void *)color, nullptr);
}
void CtlTextMlSetColor(u32 frameId, const u32 *color) {
    FrameSendMessage(frameId, 78, (void *)color, nullptr);
}
void CtlTextMlSendMsg80(u32 frameId, u32 value) {
    FrameSendMessage(frameId, 80, Value(value), nullptr);
}
