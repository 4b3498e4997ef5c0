// The public frame calls: frames are addressed by id; each call looks the record up and hands the work to
// the frame core or to the module that owns the part.
#include "base/core/assert.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/frame/frint.h"

#include <cmath>

// Turns frame ids from callers into records, checks the arguments and passes the work to the core,
// message, relation, rect, anchor and cursor functions. Most calls resolve their id through
// ApiFrame, or through ApiFrameOrRoot where zero may mean the root, and return a neutral value
// when that fails. Handlers run by a message may destroy the frame, so code that goes on after
// sending one has to check the id again. The module's own state is the drag frame's id and this UI
// show counter, which starts at zero and counts as shown while it is not negative.
static i32 s_uiShowCount;
// Kept as an id, not a pointer, so a drag frame destroyed by some other route shows up as an
// invalid id rather than as a dangling record.
static u32 s_dragFrameId;

// A zero id is a caller's mistake here; a stale id is too. Both are reported and the call does nothing.
static FrameRecord *ApiFrame(u32 id) {
    // Zero is tested first, so the report tells a forgotten id apart from one that has gone stale.
    if (!CHECKMSG_REPORT(id, "frameId")) return nullptr;
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

// Unlike ApiFrame, zero is a legal argument here and selects the root. The result can still be
// null, either for a stale id or when there is no root, so callers must test it.
static FrameRecord *ApiFrameOrRoot(u32 id) {
    if (!id) return FrameGetRoot();
    if (!CHECKMSG_REPORT(FrameIdIsValid(id), "Validate(id)")) return nullptr;
    return FrameFromId(id);
}

// Turns a failed lookup into id 0. Take care when chaining calls: a 0 passed on to a function that
// uses ApiFrameOrRoot addresses the root instead of failing.
static u32 IdOf(const FrameRecord *frame) {
    return frame ? frame->m_msg.m_id : 0;
}

u32 FrameCreate(u32 parentId, u32 styles, u32 childCode, FrameProc proc, void *createParam,
                const wchar *name) {
    // A parentId of 0 creates the frame directly under the root. A stale parent, or a missing
    // root, yields 0 and nothing is created.
    FrameRecord *parent = ApiFrameOrRoot(parentId);
    if (!parent) return 0;
    // The id is read before the parent hears of the frame; the parent may destroy it right away.
    FrameCreateRecord(parent, styles, childCode, proc, createParam, name);
    return FrameCoreLastCreatedId();
}

// Zero and stale ids are ignored without a report, unlike in the calls that go through ApiFrame,
// so destroying a frame twice is harmless to the caller.
void FrameDestroy(u32 frameId) {
    if (!FrameIdIsValid(frameId)) return;
    FrameDestroyRecord(FrameFromId(frameId));
}

void FrameDestroyChildren(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    // The child is fetched afresh on every round instead of walking the list, because destroying
    // one child can change the list or remove the parent itself.
    for (;;) {
        FrameRecord *last = FrameRelationGet(frame, 3, nullptr);
        if (!last) return;
        // Copied before the destroy, since the record may not be read afterwards.
        u32 childId = last->m_msg.m_id;
        FrameDestroyRecord(last);
        // The parent may have gone while its child was being destroyed. Comparing the pointer as
        // well as the id ensures that frame still is the record the loop started with.
        if (!FrameIdIsValid(frameId) || FrameFromId(frameId) != frame) return;
        // A child that could not be destroyed (still inside its creation) stops the loop.
        if (FrameIdIsValid(childId) && FrameFromId(childId) == last) return;
    }
}

// Closing can be refused twice: first by the frame itself, then by the receiver of the close
// notification. Either one refuses by writing a nonzero value to veto, and only when both leave it
// at zero is the frame destroyed.
void FrameClose(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    i32 veto = 0;
    FrameMsgSend(frame, FRAME_MSG_QUERY_CLOSE, nullptr, &veto);
    // The handler may have destroyed the frame already, so the id is checked before each further
    // step and the record is looked up again instead of reusing the earlier pointer.
    if (!FrameIdIsValid(frameId) || veto) return;
    // The address of the local veto travels in the integer argument. It must be written during
    // this call, as it points into this stack frame.
    FrameMsgNotify(FrameFromId(frameId), FRAME_NOTIFY_CLOSE, 0, (unsigned_ptr)&veto);
    if (!FrameIdIsValid(frameId) || veto) return;
    FrameDestroyRecord(FrameFromId(frameId));
}

u32 FrameCreateDragFrame(u32 styles, FrameProc proc, void *createParam, FrameVec2 size, FrameVec2 hotSpot) {
    CHECKMSG_REPORT(proc && !FrameIdIsValid(s_dragFrameId), "frameProc && !s_dragFrame");
    FrameRecord *root = FrameGetRoot();
    if (!root) return 0;
    u32 id = FrameCreate(0, styles | FRAME_STYLE_POPUP, FRAME_DRAG_CODE, proc, createParam, nullptr);
    // The frame's own procedure can destroy it during creation. The id is then returned as it is,
    // without registering or placing anything, so callers should check it with FrameIsValid.
    if (!FrameIdIsValid(id)) return id;
    FrameRecord *frame = FrameFromId(id);
    s_dragFrameId = id;
    FrameRelationSetDragFrame(frame);
    frame->m_mouse.m_flags = 0; // transparent to the mouse
    // The frame is placed so that its hot spot lies under the mouse: with the mouse at (300, 200)
    // and a hot spot of (10, 5) the offset is (290, 195).
    FrameVec2 mouse = g_frameMouseSeam.Get()->lastPosition();
    FrameRectPlace(frame, {mouse.x - hotSpot.x, mouse.y - hotSpot.y}, size,
                   FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
    FrameCursorSetDragFrame(frame, hotSpot); // it follows the mouse from now on
    return id;
}

// The stored id is cleared before the cursor code closes the frame, so code that runs during the
// close no longer finds it here.
void FrameDestroyDragFrame() {
    s_dragFrameId = 0;
    FrameCursorCloseDragFrame();
}

// Classes and messages.
i32 FrameSendMessage(u32 frameId, u32 msgId, void *data, void *out) {
    FrameRecord *frame = ApiFrame(frameId);
    // Callers can send only ids from FRAME_MSG_EX upwards; lower ones are reported and give 0.
    // Code in this module that needs other messages calls FrameMsgSend directly.
    if (!frame || !CHECKMSG_REPORT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX")) return 0;
    return FrameMsgSend(frame, msgId, data, out);
}

i32 FrameSendTextMessage(u32 frameId, u32 msgId, const wchar *text, u32 textStyle, const FrameRect &rect,
                         u32 value1, u32 value2, u32 value3, void *data, void **models) {
    if (!CHECKMSG_REPORT(text, "text")) return 0;
    // The arguments are packed into a struct on the stack, which the receiver gets as its data
    // pointer. It lives only until the send returns, so a handler must copy what it wants to keep.
    FrameTextMsgData msg{text, textStyle, rect, value1, value2, value3, data, models};
    return FrameSendMessage(frameId, msgId, &msg, nullptr);
}

void FrameBroadcastMessage(u32 msgId, void *data, void *out) {
    if (!CHECKMSG_REPORT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX")) return;
    FrameMsgBroadcast(msgId, data, out);
}

void FrameRegisterMessage(u32 frameId, u32 msgId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMsgSubscribe(frame, msgId);
}

void FrameUnregisterMessage(u32 frameId, u32 msgId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMsgUnsubscribe(frame, msgId);
}

void FrameNotifyParent(u32 childId, u32 notifyId, u32 value1, unsigned_ptr value2) {
    if (!CHECKMSG_REPORT(childId, "childId")) return;
    if (!CHECKMSG_REPORT(notifyId >= FRAME_NOTIFY_EX, "notifyId >= FRAME_NOTIFY_EX")) return;
    if (FrameRecord *child = ApiFrame(childId)) FrameMsgNotify(child, notifyId, value1, value2);
}

i32 FrameCallBaseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameMsgCallBase(hdr, data, out);
}

// Pushes a new class slot first and then installs the procedure at the index this gave. The caller
// keeps the index, as FrameUnsubclass and FrameSetClass need it to address the same slot.
u32 FrameSubclass(u32 frameId, FrameProc proc, u32 classFlags) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return 0;
    u32 index = FrameMsgPushClass(frame);
    FrameMsgSetClass(frame, index, proc, classFlags);
    return index;
}

void FrameUnsubclass(u32 frameId, u32 classIndex) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMsgPopClass(frame, classIndex);
}

void FrameSetClass(u32 frameId, u32 classIndex, FrameProc proc, u32 classFlags) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMsgSetClass(frame, classIndex, proc, classFlags);
}

// Here the class is picked by its procedure rather than by index, so a null procedure is refused.
void FrameSubclassSetFlags(u32 frameId, FrameProc proc, u32 setMask, u32 clearMask) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(proc, "subclassFrameProc")) return;
    FrameMsgSetClassFlags(frame, proc, setMask, clearMask);
}

bool FrameHasClass(u32 frameId, FrameProc proc) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && FrameMsgHasProc(frame, proc);
}

u32 FrameTestStyles(u32 frameId, u32 mask) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? frame->m_styles & mask : 0;
}

// Tree queries and order.
u32 FrameGetChild(u32 frameId, u32 childCode) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    return frame ? IdOf(FrameRelationFindByCode(frame, childCode)) : 0;
}

u32 FrameGetChildByName(u32 frameId, const wchar *name) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    if (!frame || !CHECKMSG_REPORT(name, "name")) return 0;
    // The lookup goes by the hash of the name, not by its text, so names with equal hashes cannot
    // be told apart.
    return IdOf(FrameRelationFindByName(frame, StrHashI(name)));
}

u32 FrameGetParent(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? IdOf(FrameParentOf(frame)) : 0;
}

u32 FrameGetChildCode(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? frame->m_msg.m_code : 0;
}

// A referenceId of 0 means no reference and is passed on as null. A nonzero id that is stale is
// reported and ends the call with 0 instead of being treated as absent.
u32 FrameGetRelative(u32 frameId, u32 relation, u32 referenceId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return 0;
    FrameRecord *reference = nullptr;
    if (referenceId) {
        if (!CHECKMSG_REPORT(FrameIdIsValid(referenceId), "Validate(id)")) return 0;
        reference = FrameFromId(referenceId);
    }
    return IdOf(FrameRelationGet(frame, relation, reference));
}

// Only frameId has to be valid. A zero or stale otherId is an ordinary question with the answer
// false, and is not reported.
bool FrameIsAncestor(u32 frameId, u32 otherId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !otherId || !FrameIdIsValid(otherId)) return false;
    return FrameRelationContains(frame, FrameFromId(otherId));
}

void FrameSetLayer(u32 frameId, i32 layer) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRelationSetLayer(frame, layer);
}

// A siblingId of 0 is passed on as a null sibling, while a stale one is reported and leaves the
// order as it was.
void FrameSetSiblingOrder(u32 frameId, u32 mode, u32 siblingId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameRecord *sibling = nullptr;
    if (siblingId) {
        if (!CHECKMSG_REPORT(FrameIdIsValid(siblingId), "Validate(id)")) return;
        sibling = FrameFromId(siblingId);
    }
    FrameRelationSetSiblingOrder(frame, mode, sibling);
}

void FrameActivate(u32 frameId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRelationActivate(frame);
}

bool FrameIsValid(u32 frameId) {
    return FrameIdIsValid(frameId);
}

void FrameSetUserData(u32 frameId, u32 data) {
    if (FrameRecord *frame = ApiFrame(frameId)) frame->m_userData = data;
}

u32 FrameGetUserData(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? frame->m_userData : 0;
}

u32 FrameGetRootId() {
    return IdOf(FrameGetRoot());
}

// State.
static void ToggleWithMessage(u32 frameId, u32 bit, u32 msgId, u32 value) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    // Both bits handled here are negative, disabled and hidden, so a clear bit means on.
    bool on = !(frame->m_state & bit); // enabled / shown
    // Repeating the current state does nothing and sends no message. Past this point the bit is
    // known to differ from the request, which is why it can be passed as a change without saying
    // which way.
    if (on == (value != 0)) return;
    FrameStateChange(frame, 0, 0, bit);
    // Sent after the state change, so the handler already sees the new state. It receives the
    // caller's value unchanged: a show value of 5 arrives as 5, not as 1.
    FrameMsgSend(frame, msgId, (void *)(unsigned_ptr)value, nullptr);
}

void FrameEnable(u32 frameId, u32 enable) {
    ToggleWithMessage(frameId, FRAME_STATE_DISABLED, FRAME_MSG_ENABLE, enable);
}

void FrameShow(u32 frameId, u32 show) {
    ToggleWithMessage(frameId, FRAME_STATE_HIDDEN, FRAME_MSG_SHOW, show);
}

// An invalid frame gives false here and in StateSet alike. A false from FrameIsShown therefore
// means hidden or not a frame, and the two tests are not exact opposites.
static bool StateClear(u32 frameId, u32 bit) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && !(frame->m_state & bit);
}
static bool StateSet(u32 frameId, u32 bit) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && (frame->m_state & bit);
}

bool FrameIsEnabled(u32 frameId) {
    return StateClear(frameId, FRAME_STATE_DISABLED);
}
bool FrameIsShown(u32 frameId) {
    return StateClear(frameId, FRAME_STATE_HIDDEN);
}
bool FrameIsEnabledInTree(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && FrameStateIsEnabledInTree(frame);
}
bool FrameIsVisible(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame && FrameStateIsVisible(frame);
}
bool FrameIsDestroying(u32 frameId) {
    return StateSet(frameId, FRAME_STATE_DESTROYING);
}
bool FrameHasKeyFocus(u32 frameId) {
    return StateSet(frameId, FRAME_STATE_KEY_FOCUS);
}
bool FrameIsMouseOver(u32 frameId) {
    return StateSet(frameId, FRAME_STATE_MOUSE_OVER);
}

// Passes the bit in either the set mask or the clear mask, so the result does not depend on its
// previous value.
static void SetBit(u32 frameId, u32 bit, bool on) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameStateChange(frame, on ? bit : 0, on ? 0 : bit, 0);
}

void FrameEnableDraw(u32 frameId, bool enable) {
    // The stored bit forbids drawing, hence the inversion.
    SetBit(frameId, FRAME_STATE_NO_DRAW, !enable);
}
void FrameSetHideWithUi(u32 frameId, bool hide) {
    SetBit(frameId, FRAME_STATE_HIDE_WITH_UI, hide);
}
void FrameSetCustomOpacity(u32 frameId, bool on) {
    SetBit(frameId, FRAME_STATE_CUSTOM_OPACITY, on);
}

// Hides and shows are counted, so they nest: two hides take the counter from 0 to -2, and the UI
// returns only after two shows. Extra shows count too: after one show at 0, a single hide leaves
// the UI visible.
bool FrameShowUi(bool show) {
    bool wasShown = s_uiShowCount >= 0;
    s_uiShowCount += show ? 1 : -1;
    bool shown = s_uiShowCount >= 0;
    // Only crossing between -1 and 0 changes what is visible, so the draw order and the mouse
    // hover are refreshed just then.
    if (shown != wasShown) {
        g_frameCacheSeam.Get()->orderInvalidate();
        g_frameMouseSeam.Get()->hoverUpdate();
    }
    return shown;
}

bool FrameIsUiShown() {
    return s_uiShowCount >= 0;
}

u32 FrameGetState(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? frame->m_state : 0;
}

// Placement and geometry.
void FrameSetPosition(u32 frameId, FrameVec2 offset, FrameVec2 size) {
    FrameSetPositionFlags(frameId, offset, size, FRAME_PLACE_LEFT | FRAME_PLACE_BOTTOM);
}

void FrameSetPositionFlags(u32 frameId, FrameVec2 offset, FrameVec2 size, u32 placeFlags) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectPlace(frame, offset, size, placeFlags);
}

void FrameMoveTo(u32 frameId, FrameVec2 offset) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectMoveTo(frame, offset);
}

void FrameSetPlacement(u32 frameId, const FramePlacement *placement) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(placement, "position")) return;
    frame->m_rect.m_placement = *placement;
    // The placement was written straight into the record without going through FrameRectPlace, so
    // the frame has to be queued here for the change to be taken up.
    FrameRectQueue(frame, false);
}

void FrameGetPlacement(u32 frameId, FramePlacement *placement) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame || !CHECKMSG_REPORT(placement, "position")) return;
    *placement = frame->m_rect.m_placement;
}

void FrameSetSize(u32 frameId, FrameVec2 size) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    FrameRectSetWidth(frame, size.x);
    FrameRectSetHeight(frame, size.y);
}

void FrameSetWidth(u32 frameId, float width) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectSetWidth(frame, width);
}

void FrameSetHeight(u32 frameId, float height) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectSetHeight(frame, height);
}

void FrameSetDefSize(u32 frameId, u16 width, u16 height) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    frame->m_rect.m_defWidth = width;
    frame->m_rect.m_defHeight = height;
    FrameRectQueue(frame, false);
}

u32 FrameGetDefSize(u32 frameId) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return 0;
    u32 w = frame->m_rect.m_defWidth, h = frame->m_rect.m_defHeight;
    // A stored dimension of zero counts as unset and is filled from the form's default, each axis
    // on its own. If the form has none either, that half stays zero.
    if (!w || !h) {
        u32 fw = 0, fh = 0;
        if (g_frameFormSeam.Get()->defSize(frame, &fw, &fh)) {
            if (!w) w = fw;
            if (!h) h = fh;
        }
    }
    // Packs the width into the low 16 bits and the height into the high ones: 100 by 20 gives 20 *
    // 65536 + 100 = 1310820.
    return (w & 0xffff) | (h << 16);
}

void FrameSetMinSize(u32 frameId, u16 width, u16 height) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return;
    frame->m_rect.m_minWidth = width;
    frame->m_rect.m_minHeight = height;
}

void FrameSetScrollOffset(u32 frameId, FrameVec2 offset) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectSetChildOffset(frame, offset);
}

void FrameUpdatePosition(u32 frameId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectUpdate(frame);
}

void FrameInvalidatePosition(u32 frameId) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectQueue(frame, true);
}

void FrameAddAnchor(u32 frameId, u32 childCode, u32 anchorFlags, i32 siblingCode) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameAnchorAdd(frame, childCode, anchorFlags, siblingCode);
}

// Each output pointer may be null if the caller does not need that value. When the frame cannot be
// resolved, none of them is written.
void FrameGetLayout(u32 frameId, FrameVec2 *position, FrameVec2 *size, FrameVec2 *parentSize,
                    u32 *placeFlags) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    if (!frame) return;
    FrameRecord *parent = FrameParentOf(frame);
    const FrameRect &F = frame->m_rect.m_frame;
    // The position is relative to the parent's client rectangle, not its outer one: a frame at x0
    // 130 in a client area starting at 100 reports 30. The root has no parent, so it reports (0,
    // 0) and the screen as its parent size.
    if (position) {
        *position = parent ? FrameVec2{F.x0 - parent->m_rect.m_client.x0, F.y0 - parent->m_rect.m_client.y0}
                           : FrameVec2{0, 0};
    }
    if (size) *size = {F.x1 - F.x0, F.y1 - F.y0};
    if (parentSize) {
        const FrameRect &C = parent ? parent->m_rect.m_client : frame->m_rect.m_frame;
        *parentSize = parent ? FrameVec2{C.x1 - C.x0, C.y1 - C.y0} : FrameRectGetScreen();
    }
    if (placeFlags) *placeFlags = frame->m_rect.m_placement.flags;
}

FrameInsets FrameGetInsets(u32 frameId) {
    // Starts at zero because a frame that does not answer the message leaves the struct untouched,
    // which then means no insets.
    FrameInsets in{0, 0, 0, 0};
    if (FrameRecord *frame = ApiFrame(frameId)) FrameMsgSend(frame, FRAME_MSG_GET_INSETS, nullptr, &in);
    return in;
}

FrameRect FrameGetViewRect(u32 frameId) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    return frame ? frame->m_rect.m_view : FrameRect{0, 0, 0, 0};
}

FrameRect FrameGetFrameRect(u32 frameId) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    return frame ? frame->m_rect.m_frame : FrameRect{0, 0, 0, 0};
}

FrameRect FrameGetClientRect(u32 frameId) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    return frame ? frame->m_rect.m_client : FrameRect{0, 0, 0, 0};
}

FrameVec2 FrameMeasure(u32 frameId, FrameVec2 available) {
    FrameRecord *frame = ApiFrame(frameId);
    return frame ? FrameRectMeasure(frame, available.x, available.y) : FrameVec2{0, 0};
}

FrameVec2 FrameMeasureUnbounded(u32 frameId) {
    return FrameMeasure(frameId, {0, 0});
}

// Goes through the shared space of the client rectangles: x 10 in a source starting at 50 becomes
// 40 in a destination starting at 20. Zero stands for the root on either side. Equal ids are
// reported and give (0, 0), not the unchanged point.
FrameVec2 FrameMapPoint(u32 srcFrameId, FrameVec2 point, u32 dstFrameId) {
    if (!CHECKMSG_REPORT(srcFrameId != dstFrameId, "srcFrameId != dstFrameId")) return {0, 0};
    FrameRecord *src = ApiFrameOrRoot(srcFrameId);
    FrameRecord *dst = ApiFrameOrRoot(dstFrameId);
    if (!src || !dst) return {0, 0};
    return {point.x + src->m_rect.m_client.x0 - dst->m_rect.m_client.x0,
            point.y + src->m_rect.m_client.y0 - dst->m_rect.m_client.y0};
}

FrameVec2 FrameMapNormalized(u32 frameId, FrameVec2 point) {
    FrameRecord *frame = ApiFrame(frameId);
    if (!frame) return {0, 0};
    const FrameRect &c = frame->m_rect.m_client;
    // Maps -1..1 onto the client area, measured from its own origin: in a client 200 wide, -1
    // gives 0, 0 gives 100 and 1 gives 200. Values outside the range are not clamped.
    return {(point.x + 1) / 2 * (c.x1 - c.x0), (point.y + 1) / 2 * (c.y1 - c.y0)};
}

FrameVec2 FrameGetScreenSize() {
    return FrameRectGetScreen();
}

float FrameGetPixelSize() {
    return FrameRectGetPixel();
}

float FrameSnapToPixel(float x) {
    float p = FrameRectGetPixel();
    // Rounds up to a whole pixel, but the 0.01 keeps a tiny excess from costing a full one. With a
    // pixel of 0.5, 1.2 becomes 1.5, while 1.004 is 2.008 pixels and still snaps to 1.0.
    return std::ceil(x / p - 0.01f) * p;
}

FrameVec2 FrameRoundPointToPixel(FrameVec2 point) {
    float p = FrameRectGetPixel();
    // Rounds to the nearest pixel, unlike FrameSnapToPixel. In the default rounding mode halves go
    // to the even pixel, so 2.5 pixels become 2.
    return {std::nearbyint(point.x / p) * p, std::nearbyint(point.y / p) * p};
}

void FrameSetPerspective(u32 frameId, float fov, float zFar, u32 aspectType) {
    if (FrameRecord *frame = ApiFrame(frameId)) FrameRectSetPerspective(frame, fov, zFar, aspectType);
}

i32 FrameHitTest(u32 frameId, FrameVec2 point) {
    FrameRecord *frame = ApiFrameOrRoot(frameId);
    return frame ? FrameRectHitTest(frame, point) : 0;
}

void FrameUpdatePositions() {
    FrameRectUpdatePass();
}

// Margins placement.
static bool MarginsCompute(u32 frameId, u32 flags, FrameRect *margins, FrameMarginsParams *params,
                           FrameVec2 *pos, FrameVec2 *size) {
    if (!ApiFrame(frameId)) return false;
    if (!CHECKMSG_REPORT(margins, "margins")) return false;
    if (!CHECKMSG_REPORT(MathRectIsValid(*margins), "MathRectIsValid(*margins)")) return false;
    u32 mask = params ? params->inputMask : 0;
    if (!CHECKMSG_REPORT(mask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST,
                         "params->inputMask < FrameMarginsParams::INPUT_ILLEGAL_BIT_FIRST"))
        return false;
    // Works out position and size without changing the margins or the frame, which lets placing
    // and measuring share it. The outputs are written only when it returns true.
    const FrameRect m = *margins;
    float mw = m.x1 - m.x0, mh = m.y1 - m.y0;
    float aw = (mask & FrameMarginsParams::INPUT_WIDTH) ? params->width : mw;
    float ah = (mask & FrameMarginsParams::INPUT_HEIGHT) ? params->height : mh;
    bool fillW = (flags & 0x20) || (mask & FrameMarginsParams::INPUT_WIDTH);
    bool fillH = (flags & 0x40) || (mask & FrameMarginsParams::INPUT_HEIGHT);
    FrameVec2 measured{0, 0};
    // Measuring is skipped when both axes are fixed by a fill flag or an exact input. If one axis
    // is open, the measured value is read only for that axis.
    if (!(fillW && fillH)) measured = FrameMeasure(frameId, {aw, ah});
    float w, h;
    // The fill flag 0x20 wins over any input and takes the full margin width. Otherwise the first
    // matching input bit decides: with params->width 80 and a measured 120, the MIN bit gives 80
    // and the MAX bit 120.
    if (flags & 0x20)
        w = mw;
    else if (mask & FrameMarginsParams::INPUT_WIDTH)
        w = params->width;
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MIN)
        w = std::min(params->width, measured.x);
    else if (mask & FrameMarginsParams::INPUT_WIDTH_MAX)
        w = std::max(params->width, measured.x);
    else
        w = measured.x;
    // The height follows the same order of precedence, with 0x40 as its fill flag.
    if (flags & 0x40)
        h = mh;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT)
        h = params->height;
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MIN)
        h = std::min(params->height, measured.y);
    else if (mask & FrameMarginsParams::INPUT_HEIGHT_MAX)
        h = std::max(params->height, measured.y);
    else
        h = measured.y;
    float x = 0, y = 0;
    // For margins from 100 to 300 and a width of 50, 0x4 gives x 100, 0x8 gives 250 and 0x2
    // centres at 175. Filling starts at the left edge, so it shares the first case.
    if (flags & (0x4 | 0x20))
        x = m.x0;
    else if (flags & 0x8)
        x = m.x1 - w;
    else if (flags & 0x2)
        x = m.x0 + 0.5f * (m.x1 - m.x0 - w);
    else
        CHECKMSG_REPORT(false, "No horizontal placement flags were specified.");
    // Same scheme for y, with 0x1 for the y0 edge and 0x10 for y1. The centring bit 0x2 is shared
    // by both axes, but an edge flag on one axis overrides it there.
    if (flags & (0x1 | 0x40))
        y = m.y0;
    else if (flags & 0x10)
        y = m.y1 - h;
    else if (flags & 0x2)
        y = m.y0 + 0.5f * (m.y1 - m.y0 - h);
    else
        CHECKMSG_REPORT(false, "No vertical placement flags were specified.");
    *pos = {x, y};
    *size = {w, h};
    return true;
}

static void MarginsFinish(u32 flags, FrameRect *margins, FrameMarginsParams *params, FrameVec2 pos,
                          FrameVec2 size) {
    // 0x80 takes the used width out of the margins for the next frame: a left placement of 50
    // turns 100..300 into 150..300. A fill leaves nothing over, so both edges meet in the middle,
    // at 200.
    if (flags & 0x80) {
        if (flags & 0x20)
            margins->x0 = margins->x1 = (margins->x0 + margins->x1) / 2;
        else
            FrameMarginsInset(size.x, flags & 0xc, margins);
    }
    // 0x100 does the same for the height, with 0x11 picking out the two vertical edge flags.
    if (flags & 0x100) {
        if (flags & 0x40)
            margins->y0 = margins->y1 = (margins->y0 + margins->y1) / 2;
        else
            FrameMarginsInset(size.y, flags & 0x11, margins);
    }
    if (params) {
        params->outX = pos.x;
        params->outY = pos.y;
        params->outWidth = size.x;
        params->outHeight = size.y;
    }
}

void FrameMarginsPlace(u32 frameId, u32 placeFlags, FrameRect *margins, FrameMarginsParams *params) {
    FrameVec2 pos, size;
    if (!MarginsCompute(frameId, placeFlags, margins, params, &pos, &size)) return;
    // The edge flags are already resolved into pos, so the frame is placed from the left and
    // bottom whichever edge was asked for.
    FrameSetPosition(frameId, pos, size);
    MarginsFinish(placeFlags, margins, params, pos, size);
}

// Runs the same calculation as FrameMarginsPlace, including shrinking the margins, but leaves the
// frame where it is. The caller sets occupied to its starting value before the first call, since
// it is added to.
void FrameMarginsMeasure(u32 frameId, u32 placeFlags, FrameRect *margins, FrameVec2 *occupied,
                         FrameMarginsParams *params) {
    if (!CHECKMSG_REPORT(occupied, "occupiedDims")) return;
    FrameVec2 pos, size;
    if (!MarginsCompute(frameId, placeFlags, margins, params, &pos, &size)) return;
    MarginsFinish(placeFlags, margins, params, pos, size);
    // Sizes add up along an axis that is consumed and otherwise the largest counts. Two 50 by 20
    // frames placed with 0x80 alone take occupied from (0, 0) to (50, 20) and then (100, 20).
    occupied->x = (placeFlags & 0x80) ? occupied->x + size.x : std::max(occupied->x, size.x);
    occupied->y = (placeFlags & 0x100) ? occupied->y + size.y : std::max(occupied->y, size.y);
}

void FrameMarginsInset(float amount, u32 flags, FrameRect *margins) {
    if (!CHECKMSG_REPORT(margins, "margins")) return;
    if (!CHECKMSG_REPORT(flags & FRAME_MARGINS_EDGE_FLAGS, "marginsFlags & EDGE_FLAGS")) return;
    // Each edge stops at the opposite one, so when space runs out the margins shrink to zero size
    // instead of turning inside out: insetting x0 by 30 in 10..25 gives 25..25.
    if (flags & 0x1) margins->y0 = std::min(margins->y0 + amount, margins->y1);
    if (flags & 0x4) margins->x0 = std::min(margins->x0 + amount, margins->x1);
    if (flags & 0x8) margins->x1 = std::max(margins->x1 - amount, margins->x0);
    if (flags & 0x10) margins->y1 = std::max(margins->y1 - amount, margins->y0);
}

void FrameMarginsConsume(float amount, u32 flags, FrameRect *margins, FrameVec2 *occupied) {
    if (!CHECKMSG_REPORT(margins, "margins") || !CHECKMSG_REPORT(occupied, "occupiedDims")) return;
    FrameRect before = *margins;
    FrameMarginsInset(amount, flags, margins);
    // Counts what the margins really lost, not the requested amount: asking for 30 when only 15 is
    // left adds 15. If the inset was refused for lack of an edge flag, nothing is added.
    occupied->x += (before.x1 - before.x0) - (margins->x1 - margins->x0);
    occupied->y += (before.y1 - before.y0) - (margins->y1 - margins->y0);
}
