// Mouse layer: hit testing over the draw order, hover, presses and releases with their dispatch records,
// moves to the frames holding buttons, wheel, drag and drop, ephemeral frames (menus), and the hand-over of
// title, border and close-button clicks to the non-client layer. One mouse state for the whole tree.
#include "base/core/assert.h"
#include "base/core/heap.h"
#include "engine/event/event.h"
#include "engine/frame/frint.h"

#include <cstring>
#include <limits>

namespace {

// Asks FrameMouseOnUpdate to repeat the hit test at the last position. Creating, destroying,
// showing or hiding a frame and ending a drag set it, since the frame under a still mouse may then
// be a different one.
constexpr u32 STATE_REEVALUATE = 0x1;
// While set, FrameMouseUpdate does no hover work, though it still follows a drag, and
// FrameGetPointerFrame answers with the gamepad focus.
constexpr u32 STATE_GAMEPAD = 0x2;
constexpr float OUTSIDE = std::numeric_limits<float>::infinity();

// A record stands for one button held by one frame. It is linked here and in the frame's own
// m_dispatchList, and its button's bit is set in the frame's m_buttonState.
TListDeclare<FrameMouseDispatch, offsetof(FrameMouseDispatch, globalLink)> s_dispatch; // in press order
// The frame that gets hover, moves and presses in its client area. FrameMouseUpdate derives it
// from s_nonclientFocus: the same frame when the client element is hit, null over a title or
// border.
FrameRecord *s_focus;
FrameRecord *s_nonclientFocus;
// The innermost open ephemeral frame. The ones it was opened from are found through its ancestors,
// so one pointer is enough for a chain of menus.
FrameRecord *s_ephemeral;
// Non-null means that a drag is running.
FrameRecord *s_dragSource;
FrameRecord *s_dragTarget;
u32 s_dragButton, s_dragFlags, s_dragKind;
// Either the caller's own pointer or s_dragCopy, which FrameDragEnd and FrameMouseReset free.
const void *s_dragPayload;
u32 s_dragBytes;
void *s_dragCopy; // the layer's own copy of the payload, when bytes were given
// The drop target's answer: the target writes it through the pointer in its message, and the
// source gets it by value. It is zeroed before a DRAG_OVER, so a target that stays silent refuses.
i32 s_accept;
// Before the first mouse event the position is unknown: outside the window.
FrameMouseEvent s_last{0, 0, OUTSIDE, OUTSIDE, 0, 0};
u32 s_mouseState = STATE_REEVALUATE;

u32 IdOf(const FrameRecord *frame) {
    return frame ? frame->m_msg.m_id : 0;
}

// Handlers can destroy a frame, so callers take the id before a call and test it here afterwards.
// The pointer is compared, not dereferenced, and may therefore be stale.
bool Alive(u32 id, const FrameRecord *frame) {
    return id && FrameIdIsValid(id) && FrameFromId(id) == frame;
}

u32 MaskOfButton(u32 button) {
    return 1u << button; // 0 -> FRAME_MOUSE_LEFT, 1 -> MIDDLE, 2 -> RIGHT
}

// Event positions are fractions of the screen: (0.5, 0.25) on a screen of 800 by 600 gives (400,
// 150).
FrameVec2 ToUi(float x, float y) {
    FrameVec2 screen = FrameRectGetScreen();
    return {x * screen.x, y * screen.y};
}

// The position in the frame's client coordinates.
FrameVec2 ToClient(const FrameRecord *frame, float x, float y) {
    FrameVec2 ui = ToUi(x, y);
    const FrameRect &c = frame->m_rect.m_client;
    FrameVec2 p{ui.x - c.x0, ui.y - c.y0};
    // Normalized frames count from -1 to 1 across the client area: 50 units into a width of 200
    // gives 50 / 200 * 2 - 1 = -0.5. An empty side gives 0 instead of a division by zero.
    if (frame->m_styles & FRAME_STYLE_NORMALIZED) {
        float w = c.x1 - c.x0, h = c.y1 - c.y0;
        p.x = w != 0 ? p.x / w * 2 - 1 : 0;
        p.y = h != 0 ? p.y / h * 2 - 1 : 0;
    }
    return p;
}

// The tooltip layer hears of the frame under the mouse.
void TooltipTrack(FrameRecord *frame) {
    FrameTipActivate(frame ? FrameTipPartOf(frame) : nullptr);
}

// The topmost drawn frame taking every bit of the mask whose hit test gives a non-zero element.
FrameRecord *FrameMouseHitTest(float fx, float fy, u32 mask, u32 *element) {
    ASSERTMSG(element, "element");
    *element = 0;
    if (fx == OUTSIDE || fy == OUTSIDE) return nullptr;
    FrameVec2 point = ToUi(fx, fy);
    // Hit-test messages may change the tree: walk a copy of the draw order by id.
    u32 count;
    FrameRecord **order = FrameCacheGetOrder(&count);
    TArray<u32> ids;
    for (u32 i = 0; i < count; ++i) ids.Add(IdOf(order[i]));
    // The frame drawn last lies on top, so the walk goes from the end.
    for (u32 i = ids.Count(); i--;) {
        if (!FrameIdIsValid(ids[i])) continue;
        FrameRecord *frame = FrameFromId(ids[i]);
        if ((frame->m_mouse.m_flags & mask) == mask) {
            i32 hit = FrameRectHitTest(frame, point);
            // The hit test runs frame code that may destroy the frame, so its id is tested again
            // before the pointer is handed out.
            if (hit && Alive(ids[i], frame)) {
                *element = (u32)hit;
                return frame;
            }
        }
        // A modal frame ends the search even when the point misses it or it does not take the
        // mask, so nothing drawn below it can be hit. The element stays 0.
        if (Alive(ids[i], frame) && (frame->m_styles & FRAME_STYLE_MODAL)) return nullptr;
    }
    return nullptr;
}

// Applied after the hit test is finished, so a disabled frame still covers those beneath it: the
// result is no frame, not the next one down.
FrameRecord *EnabledOnly(FrameRecord *frame) {
    return frame && FrameStateIsEnabledInTree(frame) ? frame : nullptr;
}

// Empties the slot and hands it to next: the old frame loses the state bit and gets the message with 0,
// next gets both with 1, unless a handler filled the slot meanwhile or next went away.
void FrameMouseSwitch(FrameRecord **slot, FrameRecord *next, u32 bit, u32 msgId) {
    ASSERTMSG(*slot != next, "currFocus[0] != nextFocus");
    FrameRecord *old = *slot;
    *slot = nullptr;
    // Handlers run before next is installed only when there is an old frame. Without one, next
    // cannot have changed and the check below is skipped by leaving this 0.
    u32 nextId = (old && next) ? IdOf(next) : 0;
    if (old) {
        FrameStateChange(old, 0, bit, 0);
        FrameMsgSend(old, msgId, (void *)(unsigned_ptr)0, nullptr);
    }
    // A handler of the old frame may itself have filled the slot through a nested switch. That
    // later choice stands.
    if (nextId && (*slot || !Alive(nextId, next))) return;
    if (!next) return;
    *slot = next;
    // The slot is filled before the state change, so if that change destroys next,
    // FrameMouseDetach finds it in the slot and empties it.
    u32 id = IdOf(next);
    FrameStateChange(next, bit, 0, 0);
    if (Alive(id, next)) FrameMsgSend(next, msgId, (void *)(unsigned_ptr)1, nullptr);
}

void FrameMouseSetFocus(FrameRecord *frame) {
    FrameRecord *old = s_focus;
    u32 oldId = IdOf(old);
    FrameMouseSwitch(&s_focus, frame, FRAME_STATE_MOUSE_OVER, FRAME_MSG_MOUSE_HOVER);
    // Read from the slot and not from the parameter, because handlers run by the switch may have
    // moved the focus elsewhere. An old frame that died meanwhile is reported as 0.
    FrameGamepadFocusMsg msg{IdOf(s_focus), Alive(oldId, old) ? oldId : 0};
    FrameMsgBroadcast(FRAME_MSG_GAMEPAD_FOCUS, &msg, nullptr);
    FrameCursorActivate(s_focus);
}

void FrameMouseSetNonclientFocus(FrameRecord *frame) {
    // The reset runs while the slot still holds the old frame.
    if (s_nonclientFocus) FrameNonclientReset();
    s_nonclientFocus = frame;
}

FrameMouseMsg BuildMsg(FrameRecord *frame, u32 msgId, const FrameMouseEvent &evt, bool over) {
    FrameMouseMsg msg{evt.button,     evt.doubleClick & 1,          evt.x,        evt.y,
                      over ? 1u : 0u, frame->m_mouse.m_buttonState, evt.modifiers};
    // A delta event carries motion, not a position, so its x and y pass through unconverted.
    if (msgId != FRAME_MSG_MOUSE_DELTA) {
        FrameVec2 p = ToClient(frame, evt.x, evt.y);
        msg.x = p.x;
        msg.y = p.y;
    }
    return msg;
}

void DeleteRecord(FrameMouseDispatch *record) {
    delete record; // the links leave both lists
}

// Sends one mouse message, keeping the dispatch records of presses; false when the frame went away.
bool FrameMouseSend(FrameRecord *frame, u32 msgId, const FrameMouseEvent &evt, bool over) {
    u32 id = IdOf(frame);
    // A shift by 32 or more bits is undefined, so such a value gives no bit.
    u32 bit = evt.button < 32 ? 1u << evt.button : 0; // the wheel's button field holds its delta
    FrameMousePart &part = frame->m_mouse;
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        // A frame holds a button once: a second press of a held button (only a crafted recording has one)
        // adds no second record, so every release finds exactly the bits it clears.
        if (!(part.m_buttonState & bit)) {
            // Record and bit are in place before the message goes out. A frame that gets disabled
            // or destroyed in its own press handler is then found holding the button, and
            // FrameMouseRelease sends it the matching MOUSE_UP.
            FrameMouseDispatch *record = NEW(FrameMouseDispatch){evt.button, frame, {}, {}};
            s_dispatch.LinkTail(record);
            part.m_dispatchList.LinkTail(record);
            part.m_buttonState |= bit;
        }
    } else if (msgId == FRAME_MSG_MOUSE_UP) {
        // Callers delete the record just before sending the release, so record and bit end
        // together.
        ASSERTMSG(part.m_buttonState & bit, "m_buttonState & (1 << evt.button)");
        part.m_buttonState &= ~bit;
    }
    // Built after the bit has changed: the button state in a press includes the new button, in a
    // release it no longer does.
    FrameMouseMsg msg = BuildMsg(frame, msgId, evt, over);
    FrameMsgSend(frame, msgId, &msg, nullptr);
    if (!Alive(id, frame)) return false;
    // The parent hears of a press after the frame itself has handled it.
    if (msgId == FRAME_MSG_MOUSE_DOWN) {
        FrameMsgNotify(frame, FRAME_NOTIFY_MOUSE_DOWN, 0, (unsigned_ptr)&msg);
        if (!Alive(id, frame)) return false;
    }
    return true;
}

// One message to every frame holding a button of the event, however many buttons it holds.
void FrameMouseSendHeld(u32 msgId, const FrameMouseEvent &evt, FrameRecord *underMouse) {
    ASSERTMSG(evt.buttonState, "evt.buttonState");
    // Records wait in pending and return to s_dispatch before their frame is called, so presses
    // made by a handler are not visited in this pass. Aside keeps a frame's further records from
    // causing a second message. With A-left, B-left, A-right and both buttons in the event, A gets
    // one message, then B.
    TListDeclare<FrameMouseDispatch, offsetof(FrameMouseDispatch, globalLink)> pending, aside;
    pending.MoveRange(&s_dispatch, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    while (FrameMouseDispatch *record = pending.Head()) {
        if (!(evt.buttonState & (1u << record->button))) {
            s_dispatch.LinkTail(record);
            continue;
        }
        FrameRecord *frame = record->frame;
        for (FrameMouseDispatch *other = pending.Next(record); other;) {
            // Fetched first, because LinkTail moves the record out of pending.
            FrameMouseDispatch *next = pending.Next(other);
            if (other->frame == frame) aside.LinkTail(other);
            other = next;
        }
        // Must precede the send: the handler may delete this record, and nothing here touches it
        // afterwards.
        s_dispatch.LinkTail(record);
        FrameMouseSend(frame, msgId, evt, frame == underMouse);
    }
    s_dispatch.MoveRange(&aside, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
}

FrameDragSourceMsg SourceMsg(FrameRecord *source, const FrameMouseEvent &evt) {
    FrameVec2 p = ToClient(source, evt.x, evt.y);
    return {p.x, p.y, s_dragKind, s_dragPayload, s_accept, evt.modifiers, evt.doubleClick & 1};
}

void SendTarget(u32 msgId, const FrameMouseEvent &evt) {
    ASSERTMSG(s_dragTarget, "s_dragTarget");
    FrameVec2 p = ToClient(s_dragTarget, evt.x, evt.y);
    FrameDragTargetMsg msg{p.x,       p.y,           s_dragKind,         s_dragPayload,
                           &s_accept, evt.modifiers, evt.doubleClick & 1};
    FrameMsgSend(s_dragTarget, msgId, &msg, nullptr);
}

void FrameDragEnd() {
    if (FrameRecord *source = s_dragSource) {
        // The slot empties first: a source that dies while it hears the end must not end the drag again.
        s_dragSource = nullptr;
        // The end is reported at the last stored position, together with the final s_accept.
        FrameDragSourceMsg msg = SourceMsg(source, s_last);
        FrameMsgSend(source, FRAME_MSG_DRAG_END, &msg, nullptr);
    }
    // Freed after DRAG_END, since that message still points at the payload.
    if (s_dragCopy) {
        FREE(s_dragCopy);
        s_dragCopy = nullptr;
    }
    s_dragPayload = nullptr;
    s_dragBytes = 0;
    FrameDestroyDragFrame();
    // The slot is read again here because the source's handler may already have destroyed the
    // target.
    if (s_dragTarget) FrameMouseSwitch(&s_dragTarget, nullptr, FRAME_STATE_DRAG_TARGET, FRAME_MSG_DRAG_ENTER);
    // Hover was not followed during the drag, so it has to be worked out anew.
    s_mouseState |= STATE_REEVALUATE;
}

// Without click-to-drop the drag is decided by the release of its button, with it by the next press.
bool FrameDragDecide(const FrameMouseEvent &evt) {
    ASSERTMSG(s_dragSource, "s_dragSource");
    bool held = (evt.buttonState >> s_dragButton) & 1;
    // A plain drag with button 0 goes on while bit 0 is set, even if another button is pressed
    // (state 5), and is decided at state 0. With click-to-drop, the event that has bit 0 set
    // decides.
    if (held != ((s_dragFlags & FRAME_DRAG_CLICK_TO_DROP) != 0)) return false;
    s_accept = 0;
    // The target is asked once more at this very position, and DROP follows if it accepts. The
    // second test of s_dragTarget covers a target that went away while answering.
    if (s_dragTarget) SendTarget(FRAME_MSG_DRAG_OVER, evt);
    if (s_accept && s_dragTarget) SendTarget(FRAME_MSG_DROP, evt);
    FrameDragEnd();
    return true;
}

void FrameMouseUpdate(const FrameMouseEvent &evt) {
    // Cleared first, so that a handler changing the tree during this update asks for another one.
    s_mouseState &= ~STATE_REEVALUATE;
    u32 element;
    if (s_dragSource) {
        FrameRecord *hit = FrameMouseHitTest(evt.x, evt.y, FRAME_MOUSE_DROP, &element);
        // The tooltip layer gets the frame before the enabled test, so disabled frames can be
        // reported to it too.
        TooltipTrack(hit);
        hit = EnabledOnly(hit);
        if (hit != s_dragTarget)
            FrameMouseSwitch(&s_dragTarget, hit, FRAME_STATE_DRAG_TARGET, FRAME_MSG_DRAG_ENTER);
        s_accept = 0;
        if (s_dragTarget) SendTarget(FRAME_MSG_DRAG_OVER, evt);
        // Read again, because the target's handlers may have ended the drag.
        if (FrameRecord *source = s_dragSource) {
            FrameDragSourceMsg msg = SourceMsg(source, evt);
            FrameMsgSend(source, FRAME_MSG_DRAG_MOVE, &msg, nullptr);
        }
        return;
    }
    if (s_mouseState & STATE_GAMEPAD) return;
    FrameRecord *hit = FrameMouseHitTest(evt.x, evt.y, FRAME_MOUSE_HOVER, &element);
    TooltipTrack(hit);
    hit = EnabledOnly(hit);
    // While a button is held the focus stays put, and moves go to the frames holding buttons
    // wherever the mouse is.
    if (evt.buttonState) {
        FrameMouseSendHeld(FRAME_MSG_MOUSE_MOVE, evt, hit);
    } else {
        // Must come before the hover choice, which is made from s_nonclientFocus. A disabled frame
        // gives null here and so no hover either.
        if (hit != s_nonclientFocus) FrameMouseSetNonclientFocus(hit);
        FrameRecord *hover = element == FRAME_NC_CLIENT ? s_nonclientFocus : nullptr;
        if (hover != s_focus) FrameMouseSetFocus(hover);
        if (s_focus) FrameMouseSend(s_focus, FRAME_MSG_MOUSE_MOVE, evt, true);
    }
    if (s_nonclientFocus)
        FrameNonclientOnMove(s_nonclientFocus, evt, hit == s_nonclientFocus ? element : FRAME_NC_NONE);
}

// Releases the frame's held buttons with MOUSE_UP at the last position, stopping if the frame goes.
void FrameMouseRelease(FrameRecord *frame) {
    u32 id = IdOf(frame);
    // The head is fetched anew in each round because the handler may change the list. Deleting the
    // record before the send makes the loop end.
    while (FrameMouseDispatch *record = frame->m_mouse.m_dispatchList.Head()) {
        FrameMouseEvent evt = s_last;
        evt.button = record->button;
        evt.doubleClick = 0;
        DeleteRecord(record);
        if (!FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, evt, false) || !Alive(id, frame)) return;
    }
}

void FrameMouseDetach(FrameRecord *frame) {
    u32 id = IdOf(frame);
    FrameMouseRelease(frame);
    // A MOUSE_UP handler may have destroyed the frame, and the pointer must not be used after
    // that.
    if (!Alive(id, frame)) return;
    if (frame == s_dragSource) {
        // The source hears of a refused drag.
        s_accept = 0;
        FrameDragEnd();
    }
    // When the frame was both source and target, FrameDragEnd has already emptied this slot.
    if (frame == s_dragTarget)
        FrameMouseSwitch(&s_dragTarget, nullptr, FRAME_STATE_DRAG_TARGET, FRAME_MSG_DRAG_ENTER);
    if (frame == s_focus) FrameMouseSetFocus(nullptr);
    if (frame == s_nonclientFocus) {
        FrameNonclientReset();
        s_nonclientFocus = nullptr;
    }
}

void FrameMouseOnCreate(FrameRecord *frame) {
    s_mouseState |= STATE_REEVALUATE;
    if (!(frame->m_styles & FRAME_STYLE_EPHEMERAL)) return;
    // A submenu inside the open menu leaves it open; an unrelated ephemeral frame closes it. The
    // assignment follows the destruction, because FrameMouseOnDestroy moves s_ephemeral up to an
    // ancestor.
    if (s_ephemeral && !FrameRelationContains(s_ephemeral, frame)) FrameDestroyRecord(s_ephemeral);
    s_ephemeral = frame;
}

void FrameMouseOnDestroy(FrameRecord *frame) {
    FrameMouseDetach(frame);
    if (frame == s_ephemeral) {
        // Closing a submenu makes the nearest ephemeral ancestor the current one again.
        FrameRecord *up = FrameParentOf(frame);
        while (up && !(up->m_styles & FRAME_STYLE_EPHEMERAL)) up = FrameParentOf(up);
        s_ephemeral = up;
    }
    s_mouseState |= STATE_REEVALUATE;
    // The rest of this layer relies on these checks: no slot or record may keep a pointer to a
    // destroyed frame.
    ASSERTMSG(frame != s_focus, "Frame::FromMouse(this) != s_focus");
    ASSERTMSG(frame != s_nonclientFocus, "Frame::FromMouse(this) != s_nonclientFocus");
    ASSERTMSG(frame != s_ephemeral, "Frame::FromMouse(this) != s_ephemeral");
    ASSERTMSG(frame != s_dragSource, "Frame::FromMouse(this) != s_dragSource");
    ASSERTMSG(frame != s_dragTarget, "Frame::FromMouse(this) != s_dragTarget");
    ASSERTMSG(!frame->m_mouse.m_buttonState, "!m_buttonState");
    ASSERTMSG(!frame->m_mouse.m_dispatchList.Head(), "!m_dispatchList.Head()");
}

void FrameMouseOnState(FrameRecord *frame, u32 newState, u32 changed) {
    if (FrameStateVisibilityChanged(newState, changed)) s_mouseState |= STATE_REEVALUATE;
    // A frame that becomes disabled gives up its held buttons, its drag and its focus at once.
    if ((changed & FRAME_STATE_DISABLED) && (newState & FRAME_STATE_DISABLED)) FrameMouseDetach(frame);
}

FrameVec2 LastPosition() {
    // Callers get a finite point before the first mouse event, instead of infinity.
    if (s_last.x == OUTSIDE || s_last.y == OUTSIDE) return {0, 0};
    return ToUi(s_last.x, s_last.y);
}

// The initializers are positional and must keep the member order of FrameMouseProcs.
const FrameMouseProcs s_mouseProcs{FrameMouseOnState, FrameMouseInvalidate, LastPosition, FrameMouseOnDestroy,
                                   FrameMouseOnCreate};

// Calls made by id report a bad one and do nothing, rather than asserting.
FrameRecord *ApiFrame(u32 id) {
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

} // namespace

// A higher index is nearer the top; -1 stands for null or a frame absent from the draw order.
i32 FrameMouseDrawIndex(const FrameRecord *frame) {
    if (!frame) return -1;
    u32 count;
    FrameRecord **order = FrameCacheGetOrder(&count);
    for (u32 i = 0; i < count; ++i) {
        if (order[i] == frame) return (i32)i;
    }
    return -1;
}

void FrameMouseRegister() {
    g_frameMouseSeam.Register(&s_mouseProcs);
}

// Sends no messages: the slots are simply forgotten, so held buttons must have been released
// beforehand.
void FrameMouseReset() {
    ASSERT(!s_dispatch.Head());
    s_focus = s_nonclientFocus = s_ephemeral = s_dragSource = s_dragTarget = nullptr;
    if (s_dragCopy) FREE(s_dragCopy);
    s_dragCopy = nullptr;
    s_dragPayload = nullptr;
    s_dragBytes = s_dragButton = s_dragFlags = s_dragKind = 0;
    s_accept = 0;
    s_last = FrameMouseEvent{0, 0, OUTSIDE, OUTSIDE, 0, 0};
    s_mouseState = STATE_REEVALUATE;
}

void FrameMouseOnDown(const FrameMouseEvent &evt) {
    FrameSetGamepadMode(false);
    if (evt.button >= 3) {
        FrameKeyOnDown(evt.button + 107, 0, evt.modifiers); // the extra buttons are keys 110 and 111
        return;
    }
    // A press that decides a click-to-drop drag is used up here; another press goes on as usual.
    if (s_dragSource && FrameDragDecide(evt)) return;
    u32 element;
    FrameRecord *hit = FrameMouseHitTest(evt.x, evt.y, MaskOfButton(evt.button), &element);
    if (element) {
        ASSERTMSG(hit, "underMouse");
        u32 hitId = IdOf(hit);
        FrameRelationActivate(hit);
        // Activation runs handlers that may destroy the frame, and the press then counts as one on
        // nothing.
        if (!Alive(hitId, hit)) hit = nullptr, element = 0;
    }
    // A press outside the open menu closes it. Its parent is excepted, so a press there reaches
    // the parent with the menu still open.
    if (s_ephemeral &&
        !(hit && (FrameRelationContains(s_ephemeral, hit) || hit == FrameParentOf(s_ephemeral)))) {
        u32 hitId = IdOf(hit);
        FrameDestroyRecord(s_ephemeral);
        if (hit && !Alive(hitId, hit)) hit = nullptr, element = 0;
    }
    // Focus moves with the first button alone: left gives 1 == 1. Right pressed while left is held
    // gives 5 != 4, so the frame that has the focus gets that press as well.
    if (evt.buttonState == (1u << evt.button)) {
        hit = EnabledOnly(hit);
        if (hit != s_nonclientFocus) FrameMouseSetNonclientFocus(hit);
        FrameRecord *hover = element == FRAME_NC_CLIENT ? s_nonclientFocus : nullptr;
        if (hover != s_focus) FrameMouseSetFocus(hover);
    }
    if (s_focus) FrameMouseSend(s_focus, FRAME_MSG_MOUSE_DOWN, evt, true);
    // Read again, since the press handler may have removed the frame.
    if (s_nonclientFocus)
        FrameNonclientOnDown(s_nonclientFocus, evt, hit == s_nonclientFocus ? element : FRAME_NC_NONE);
}

void FrameMouseOnUp(const FrameMouseEvent &evt) {
    FrameSetGamepadMode(false);
    s_accept = 0;
    if (evt.button >= 3) {
        FrameKeyOnUp(evt.button + 107, 0, evt.modifiers);
        return;
    }
    // The result is ignored, unlike for a press: frames holding this button still need their
    // MOUSE_UP when the release ends a drag.
    if (s_dragSource) FrameDragDecide(evt);
    u32 element;
    FrameRecord *hit = FrameMouseHitTest(evt.x, evt.y, MaskOfButton(evt.button), &element);
    if (s_nonclientFocus)
        FrameNonclientOnUp(s_nonclientFocus, evt, hit == s_nonclientFocus ? element : FRAME_NC_NONE);
    for (;;) {
        // The search restarts from the head after each release, because a handler may delete other
        // records, including the next one.
        FrameMouseDispatch *record = s_dispatch.Head();
        while (record && record->button != evt.button) record = s_dispatch.Next(record);
        if (!record) break;
        FrameRecord *frame = record->frame;
        DeleteRecord(record);
        // The last argument tells the frame whether the button was let go over it or elsewhere.
        FrameMouseSend(frame, FRAME_MSG_MOUSE_UP, evt, frame == hit);
    }
}

void FrameMouseOnMove(const FrameMouseEvent &evt) {
    FrameSetGamepadMode(false);
    if (evt.x != OUTSIDE && evt.y != OUTSIDE) FrameCursorOnMouseMove({evt.x, evt.y});
    FrameMouseUpdate(evt);
    // Stored after the update, so a release or drag end caused by a handler during the update
    // still uses the previous position.
    s_last = evt;
}

void FrameMouseOnDelta(const FrameMouseEvent &evt) {
    FrameSetGamepadMode(false);
    FrameVec2 motion = ToUi(evt.x, evt.y);
    FrameMouseEvent scaled = evt;
    scaled.x = motion.x;
    scaled.y = motion.y;
    ASSERTMSG(evt.buttonState, "evt->buttonState");
    // Motion has no position to test, so no frame counts as being under the mouse.
    FrameMouseSendHeld(FRAME_MSG_MOUSE_DELTA, scaled, nullptr);
}

void FrameMouseOnWheel(const FrameMouseEvent &evt) {
    FrameSetGamepadMode(false);
    u32 element;
    // The wheel goes to the topmost frame that takes it, whatever has the focus; if that frame is
    // disabled, nobody gets it.
    FrameRecord *hit = EnabledOnly(FrameMouseHitTest(evt.x, evt.y, FRAME_MOUSE_WHEEL, &element));
    if (hit) FrameMouseSend(hit, FRAME_MSG_MOUSE_WHEEL, evt, true);
}

void FrameMouseOnLeave() {
    FrameSetGamepadMode(false);
    // Held buttons keep their records, so a later release still reaches the frames holding them.
    if (s_focus) FrameMouseSetFocus(nullptr);
}

void FrameMouseOnUpdate() {
    // Replaying the last move gives hover to a frame that appears under a still mouse.
    if (s_mouseState & STATE_REEVALUATE) FrameMouseUpdate(s_last);
}

void FrameMouseInvalidate() {
    s_mouseState |= STATE_REEVALUATE;
}

bool FrameMouseOnEscape(u32 key) {
    if (key != 9) return false;
    // A running drag goes before an open menu, so one key press cancels one of them. True means
    // that the key was used.
    if (s_dragSource) {
        s_accept = 0;
        FrameDragEnd();
        return true;
    }
    if (s_ephemeral) {
        FrameDestroyRecord(s_ephemeral);
        return true;
    }
    return false;
}

void FrameMouseSetGamepadMode(bool on) {
    if (on)
        s_mouseState |= STATE_GAMEPAD;
    else
        s_mouseState &= ~STATE_GAMEPAD;
}

FrameRecord *FrameMouseGetFocus() {
    return s_focus;
}

FrameVec2 FrameMouseLastPosition() {
    return LastPosition();
}

// Frame API.
void FrameMouseSetFlags(FrameRecord *frame, u32 setMask, u32 clearMask) {
    // Setting wins over clearing: flags 6 with set 1 and clear 3 give 4 | 1 = 5.
    frame->m_mouse.m_flags = setMask | (frame->m_mouse.m_flags & ~clearMask);
}

void FrameSetMouseFlags(u32 frameId, u32 setMask, u32 clearMask) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMouseSetFlags(frame, setMask, clearMask);
}

u32 FrameGetMouseFlags(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? frame->m_mouse.m_flags : 0;
}

void FrameDragStart(FrameRecord *source, u32 button, u32 flags, u32 kind, const void *payload, u32 bytes) {
    ASSERTMSG(source, "sourceFrame");
    u32 sourceFrameId = IdOf(source);
    if (s_dragSource) {
        s_accept = 0;
        FrameDragEnd();
        // The DRAG_END handler of the earlier drag may have destroyed the new source.
        if (!Alive(sourceFrameId, source)) return;
    }
    s_dragButton = button;
    s_dragFlags = flags;
    s_dragKind = kind;
    s_dragSource = source;
    s_accept = -1;
    // With a size given, the payload is copied and lives until the drag ends. With 0, the pointer
    // is passed on as it is, and what it points to must outlast the drag.
    if (bytes) {
        s_dragCopy = ALLOC(bytes);
        memcpy(s_dragCopy, payload, bytes);
        s_dragPayload = s_dragCopy;
        s_dragBytes = bytes;
    } else {
        s_dragPayload = payload;
        s_dragBytes = 0;
    }
    if (source != s_focus) FrameMouseSetFocus(source);
    // Finds the target under the mouse at once, without waiting for a move.
    FrameMouseUpdate(s_last);
}

void FrameDragBegin(u32 sourceFrameId, u32 button, u32 flags, u32 kind, const void *payload, u32 bytes) {
    if (!CHECKMSG_REPORT(sourceFrameId && FrameIdIsValid(sourceFrameId), "sourceFrame")) return;
    FrameDragStart(FrameFromId(sourceFrameId), button, flags, kind, payload, bytes);
}

// Without a running drag, no source is told and there is no payload to free.
void FrameDragCancel() {
    s_accept = 0;
    FrameDragEnd();
}

u32 FrameGetPointerFrame() {
    if (s_mouseState & STATE_GAMEPAD) return IdOf(FrameGamepadGetFocus());
    return IdOf(s_focus);
}

void FrameCaptureMouse(u32 button) {
    EventCaptureMouse(button);
}

bool FrameIsButtonDown(u32 button) {
    if (!CHECKMSG_REPORT(button < 5, "button < BUTTONS")) return false;
    return EventIsButtonDown(button) != 0;
}
