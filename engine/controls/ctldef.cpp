// The default procedures of controls and dialogs, focus traversal and the generic message wrappers.
#include "engine/controls/ctldef.h"

#include "base/core/assert.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"

namespace {

// Moves the keyboard focus between controls, supplies the fallback message handling of controls
// and dialogs, and wraps class messages in plain functions. Tab in CtlDefProc and FocusFirst in
// CtlDefDlgProc both go through CtlFocusNext, which walks the frame tree and calls a visitor on
// candidates until one returns nonzero. FocusWalk carries the direction, the visitor and the
// outcome through the recursion. The wrappers at the end only pack their arguments into
// FrameSendMessage, and the query ones return what the receiver wrote.
constexpr u32 RELATION_FIRST_CHILD = 1;
constexpr u32 RELATION_LAST_CHILD = 3;
constexpr u32 RELATION_NEXT = 5;
constexpr u32 RELATION_PREVIOUS = 6;

// The two relations fix the direction: first child and next, or last child and previous. They must
// be chosen as a pair.
struct FocusWalk {
    u32 childStart;  // relation of the first child visited
    u32 siblingStep; // relation of the next sibling visited
    CtlFocusVisitFunc visit;
    void *param;
    i32 result = 0;
    // Set by a nonzero visitor result or by meeting the stop frame. In the second case result
    // stays 0, which tells the caller that nothing was found.
    bool ended = false;
};

// Frames that fail this are not offered to the visitor, but the walk still looks at their
// children.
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
    // The second test of ended matters: once a child has taken the focus, its parent must not be
    // visited as well.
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
        // Tested before the recursion, so a popup keeps its own state. The others all get the same
        // value, whatever state they had before.
        if (FrameTestStyles(child, FRAME_STYLE_POPUP)) continue;
        FrameEnable(child, enable);
        EnableDescendants(child, enable);
    }
}

// The dialog's first focusable control takes the focus.
void FocusFirst(u32 dialogId) {
    // A dialog without children passes 0 here, and CtlFocusNext returns at once.
    CtlFocusNext(FrameGetRelative(dialogId, RELATION_FIRST_CHILD, 0), 0, CtlFocusTake, nullptr);
}

u32 Query(u32 frameId, u32 msgId) {
    // Starts at 0, so a message that nobody answers reads as 0.
    u32 answer = 0;
    FrameSendMessage(frameId, msgId, nullptr, &answer);
    return answer;
}

// Packs a number into the data pointer. The receiver must cast it back and not dereference it.
void *Value(u32 value) {
    return (void *)(unsigned_ptr)value;
}

} // namespace

// The visitor for moving the focus: returning 0 lets the walk go on past controls that are not tab
// stops, and 1 ends it.
i32 CtlFocusTake(u32 frameId, void *) {
    if (!FrameTestStyles(frameId, CTL_STYLE_TAB_STOP)) return 0;
    FrameSetKeyFocus(frameId);
    return 1;
}

// Tries the start frame with its children, unless told to skip them, and then goes round the
// enclosing dialog once. It returns the visitor's first nonzero result, or 0 if the round ends
// without one.
i32 CtlFocusNext(u32 start, u32 flags, CtlFocusVisitFunc visit, void *param) {
    if (!start) return 0;
    const bool backward = flags & CTL_FOCUS_BACKWARD;
    FocusWalk walk{backward ? RELATION_LAST_CHILD : RELATION_FIRST_CHILD,
                   backward ? RELATION_PREVIOUS : RELATION_NEXT, visit, param};
    if (!(flags & CTL_FOCUS_SKIP_SELF)) {
        // No frame has the id 0, so this part of the walk has no stop frame.
        Visit(walk, start, 0);
        if (walk.ended) return walk.result;
    }
    u32 current = start;
    for (;;) {
        u32 parent = FrameGetParent(current);
        if (!parent) return 0;
        u32 next = FrameGetRelative(parent, walk.siblingStep, current);
        if (!next) {
            // Only a dialog makes the walk wrap. Take a dialog with A and a container P holding B
            // and C, and start at C going forward: C has no next sibling, so the walk climbs to P,
            // wraps to A, then enters P, visits B and meets C again.
            if (!IsDialog(parent)) {
                // Out of a container, on to its own siblings.
                current = parent;
                continue;
            }
            next = FrameGetRelative(parent, walk.childStart, 0);
            ASSERTMSG(next, "frameId");
        }
        // Catches a start frame on this level. One deeper down is caught by the stop argument of
        // VisitChildren.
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
        // Traversal needs a dialog above the control, since that is where the walk wraps.
        if (key.key == CTL_KEY_TAB && EnclosingDialog(hdr.frameId)) {
            // The modifiers are compared as a whole, so Tab with anything other than Shift alone
            // does not move the focus.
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
        // Only activation goes on to the focus test below; deactivation leaves the focus alone.
        if ((unsigned_ptr)data != 1) break;
        [[fallthrough]];
    case FRAME_MSG_MOUSE_DOWN: {
        u32 focus = FrameGetKeyFocus();
        // Focus that is already inside the dialog is kept, so activating it again does not throw
        // the user back to the first control.
        if (!focus || !FrameIsAncestor(hdr.frameId, focus)) FocusFirst(hdr.frameId);
        break;
    }
    case FRAME_MSG_CREATE:
        ASSERTMSG(FrameHasClass(hdr.frameId, CtlDefDlgProc), "FrameHasClass(frameId, CtlDefDlgProc)");
        break;
    case FRAME_MSG_ENABLE: EnableDescendants(hdr.frameId, (u32)(unsigned_ptr)data); break;
    case FRAME_MSG_KEY_FOCUS:
        if ((unsigned_ptr)data != 1) break;
        // May find no tab stop that can take the focus. The dialog would then still hold it, which
        // the next test undoes.
        FocusFirst(hdr.frameId);
        // A dialog never keeps the keyboard focus itself.
        if (FrameGetKeyFocus() == hdr.frameId) FrameSetKeyFocus(0);
        break;
    }
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

// The generic wrappers send a class message by its place above FRAME_MSG_EX: each class gives it its own
// meaning and name.
void CtlSendMsg70(u32 frameId) {
    FrameSendMessage(frameId, FRAME_MSG_EX, nullptr, nullptr);
}
u32 CtlQueryMsg70(u32 frameId) {
    return Query(frameId, FRAME_MSG_EX);
}
// The number in the name is 70 plus the offset: 71 is FRAME_MSG_EX + 1, 75 is FRAME_MSG_EX + 5.
u32 CtlQueryMsg71(u32 frameId) {
    return Query(frameId, FRAME_MSG_EX + 1);
}
// Sends the same message as CtlSendMsg72Value with a value of 0.
void CtlSendMsg72(u32 frameId) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 2, nullptr, nullptr);
}
void CtlSendMsg72Value(u32 frameId, u32 value) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 2, Value(value), nullptr);
}
void CtlSendMsg73(u32 frameId, u32 value) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 3, Value(value), nullptr);
}
void CtlSendMsg75(u32 frameId, const void *data) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 5, (void *)data, nullptr);
}
void CtlSendMsg76(u32 frameId, const void *pointer) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 6, (void *)pointer, nullptr);
}
void CtlSendMsg77(u32 frameId, const void *data) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 7, (void *)data, nullptr);
}
void CtlSendMsg79(u32 frameId, const void *data) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 9, (void *)data, nullptr);
}
void CtlSendMsg81(u32 frameId) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 11, nullptr, nullptr);
}
void CtlSendMsg82(u32 frameId, const void *data) {
    FrameSendMessage(frameId, FRAME_MSG_EX + 12, (void *)data, nullptr);
}
// Uses the same message number as CtlSendMsg82, but with null data and an output array. Both
// entries are cleared first, so they read 0 if nobody answers.
void CtlQueryMsg82Pair(u32 frameId, u32 out[2]) {
    out[0] = out[1] = 0;
    FrameSendMessage(frameId, FRAME_MSG_EX + 12, nullptr, out);
}
// The button only tests the data for null, so any nonzero value checks it. The parent is not
// notified.
void CtlBtnSetChecked(u32 frameId, u32 value) {
    FrameSendMessage(frameId, CTL_BTN_MSG_SET_CHECKED, Value(value), nullptr);
}
u32 CtlBtnIsChecked(u32 frameId) {
    return Query(frameId, CTL_BTN_MSG_IS_CHECKED);
}
u32 CtlBtnIsPushed(u32 frameId) {
    return Query(frameId, CTL_BTN_MSG_IS_PUSHED);
}
// Passes the pointer itself, not the colour value.
void CtlTextSetColor(u32 frameId, const u32 *color) {
    FrameSendMessage(frameId, CTLTEXT_MSG_SET_COLOR, (void *)color, nullptr);
}
void CtlTextMlSetColor(u32 frameId, const u32 *color) {
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_COLOR, (void *)color, nullptr);
}
// Here the value travels in the pointer, unlike the colour above.
void CtlTextMlSendMsg80(u32 frameId, u32 value) {
    FrameSendMessage(frameId, CTLTEXTML_MSG_SET_TEXT_FLAGS, Value(value), nullptr);
}
