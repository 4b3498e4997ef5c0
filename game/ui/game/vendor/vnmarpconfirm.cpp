// The question before an action on an item that takes part in the marketplace: the reason picks the
// wording, the item is named, and the answer goes to the parent before the dialog closes. The asker may park
// an agent and an inventory slot in it and read them back with the answer.
#include "base/rtl/log.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/vendor/vnint.h"

#include <algorithm>

namespace {

constexpr u32 TEXT_CONFIRM = 32, TEXT_CANCEL = 24;
constexpr u32 NAME_FLAGS = 247;
constexpr u32 BTN_NOTIFY_CLICK = 6;
constexpr f32 LINE = 16; // the dialog's line height

enum : u32 {
    CHILD_CONFIRM = 0,
    CHILD_CANCEL = 1,
    CHILD_BODY = 2,
};

// The state of one open dialog, freed when its frame is destroyed. The two context values are held
// by pointer so that one never set can be told from one set to 0. The struct owns both
// allocations, so it must not be copied.
struct Question {
    u32 frame = 0;
    // The item the answer is about, sent with both notifications. displayItem affects only the
    // name in the text.
    u32 m_targetItemId = 0;
    u32 displayItem = 0;
    // Starts one past the last valid reason, so it names no wording until Create fills it in.
    u32 m_removalReason = MARKETPLACE_CONFIRM_REMOVAL_REASONS;
    u32 *m_contextAgentId = nullptr;       // allocated when first set
    u32 *m_contextInventorySlot = nullptr; // two words, allocated when first set

    ~Question() {
        delete m_contextAgentId;
        delete[] m_contextInventorySlot;
    }
};

// Copies the fields of the create record into the instance and builds the body and the two
// buttons. It requires a target item and a reason with a wording, the same conditions
// MarpConfirmRemovalOpen tests beforehand.
void Create(u32 frame, Question *q, const MarpConfirmRemovalCreate *create) {
    ASSERTMSG(create && create->targetItem, "m_targetItemId");
    ASSERTMSG(MarpConfirmRemovalBodyTextId(create->reason),
              "m_removalReason < MARKETPLACE_CONFIRM_REMOVAL_REASONS");
    q->frame = frame;
    q->m_targetItemId = create->targetItem;
    q->displayItem = create->displayItem;
    q->m_removalReason = create->reason;
    // The asker can have another item named in the question; with displayItem 0 the target itself
    // is named.
    const u32 named = q->displayItem ? q->displayItem : q->m_targetItemId;
    const wchar *name = VnItems().itemCliGetName(named, NAME_FLAGS, 0);
    const wchar *body =
        TextEncode(MarpConfirmRemovalBodyTextId(q->m_removalReason), {TextParamCoded(10, name ? name : u"")});
    FrameCreate(frame, 0x300, CHILD_BODY, CtlTextMlProc, (void *)body, nullptr);
    const u32 confirm =
        FrameCreate(frame, 0x24300, CHILD_CONFIRM, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CONFIRM), nullptr);
    FrameSubclass(confirm, UiCtlBtnProc, 2);
    const u32 cancel =
        FrameCreate(frame, 0x22300, CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
    FrameSubclass(cancel, UiCtlBtnProc, 2);
}

// A missing child measures as nothing, so the layout sums need no special case.
FrameVec2 Measure(u32 frame, u32 code, f32 width) {
    const u32 child = FrameGetChild(frame, code);
    return child ? FrameMeasure(child, {width, 0}) : FrameVec2{0, 0};
}

// Positions count upwards from the bottom edge, so the body, placed at height - body.y, fills the
// top of the dialog and the buttons get the smaller y.
void Layout(u32 frame, f32 width, f32 height) {
    const FrameVec2 body = Measure(frame, CHILD_BODY, width);
    FrameSetPosition(FrameGetChild(frame, CHILD_BODY), {0, height - body.y}, {width, body.y});
    // The buttons side by side, centred under the body: cancel first.
    const FrameVec2 cancel = Measure(frame, CHILD_CANCEL, 0), confirm = Measure(frame, CHILD_CONFIRM, 0);
    // With a width of 300 and buttons 80 and 100 wide, cancel starts at 60 and confirm at 140.
    // Buttons wider than the dialog start at the left edge.
    f32 x = (width - cancel.x - confirm.x) / 2;
    if (x < 0) x = 0;
    // For height 200, a body of 100 and buttons of 24 this gives 200 - 100 - 32 - 24 = 44. At
    // exactly the measured height of 140 it gives -16, and the buttons are put at 0, which leaves
    // one line between them and the body.
    const f32 y = height - body.y - LINE - 16 - std::max(cancel.y, confirm.y);
    FrameSetPosition(FrameGetChild(frame, CHILD_CANCEL), {x, y < 0 ? 0 : y}, cancel);
    FrameSetPosition(FrameGetChild(frame, CHILD_CONFIRM), {x + cancel.x, y < 0 ? 0 : y}, confirm);
}

void Answer(Question *q, u32 notify) {
    FrameNotifyParent(q->frame, notify, q->m_targetItemId, 0);
}

} // namespace

// Maps a reason to its question text. Reason 1 and reasons past the table give 0, which callers
// take to mean there is no question to ask; reasons 6 to 9 share one text.
u32 MarpConfirmRemovalBodyTextId(u32 reason) {
    constexpr u32 texts[MARKETPLACE_CONFIRM_REMOVAL_REASONS] = {78775, 0,     79421, 78776, 78777,
                                                                78778, 78779, 78779, 78779, 78779};
    return reason < MARKETPLACE_CONFIRM_REMOVAL_REASONS ? texts[reason] : 0;
}

// Returns the new dialog's frame, or 0 when nothing was asked. In that case no answer will ever
// arrive, so a caller that waits for one must check the result.
u32 MarpConfirmRemovalOpen(u32 parent, u32 childCode, const MarpConfirmRemovalCreate &create) {
    // Reason 1 has no wording, and no reason lies past the table: such a question is not asked.
    if (!create.targetItem || !MarpConfirmRemovalBodyTextId(create.reason)) {
        LogPrintfA(2, "Marketplace question: item %u, reason %u: not asked", create.targetItem,
                   create.reason);
        return 0;
    }
    return FrameCreate(parent, 0, childCode, MarpConfirmRemovalProc, (void *)&create, nullptr);
}

i32 MarpConfirmRemovalProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Question *q = VnInstance<Question>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.styles |= 0x30;
        *base.baseProc = CtlDefDlgProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        Create(hdr.frameId, VnInstanceMake<Question>(hdr),
               (const MarpConfirmRemovalCreate *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_POST_CREATE: FrameSubclass(hdr.frameId, UiCtlDlgProc, UI_DLG_CLOSE); break;
    case FRAME_MSG_DESTROY: VnInstanceFree<Question>(hdr); break;
    case MarpConfirmRemovalGetItemId:
        ASSERTMSG(q && out, "out");
        *(u32 *)out = q->m_targetItemId;
        return 0;
    // The agent must have been set earlier by MarpConfirmRemovalSetAgentId; reading it unset trips
    // the assertion. The same holds for the inventory slot.
    case MarpConfirmRemovalGetAgentId:
        ASSERTMSG(q && out && q->m_contextAgentId, "m_contextAgentId");
        *(u32 *)out = *q->m_contextAgentId;
        return 0;
    // Writes two words, so out must point to room for both.
    case MarpConfirmRemovalGetInventorySlot:
        ASSERTMSG(q && out && q->m_contextInventorySlot, "m_contextInventorySlot");
        ((u32 *)out)[0] = q->m_contextInventorySlot[0];
        ((u32 *)out)[1] = q->m_contextInventorySlot[1];
        return 0;
    // The agent id is passed in the data pointer itself, whereas the slot message below passes the
    // address of two words.
    case MarpConfirmRemovalSetAgentId:
        ASSERTMSG(q, "q");
        if (!q->m_contextAgentId) q->m_contextAgentId = new u32;
        *q->m_contextAgentId = (u32)(unsigned_ptr)data;
        return 0;
    case MarpConfirmRemovalSetInventorySlot:
        ASSERTMSG(q && data, "slot");
        // Allocated once and overwritten by later calls, so setting the slot again does not leak.
        if (!q->m_contextInventorySlot) q->m_contextInventorySlot = new u32[2];
        q->m_contextInventorySlot[0] = ((const u32 *)data)[0];
        q->m_contextInventorySlot[1] = ((const u32 *)data)[1];
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (!q || n.notifyId != BTN_NOTIFY_CLICK ||
            (n.childCode != CHILD_CONFIRM && n.childCode != CHILD_CANCEL))
            break;
        // The parent is told while the dialog still exists, so it can read the item, agent and
        // slot from it during the notification. Destroying the frame frees the instance, so q must
        // not be used after that.
        Answer(q, n.childCode == CHILD_CONFIRM ? MARP_CONFIRM_REMOVAL_NOTIFY_CONFIRMED
                                               : MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED);
        FrameDestroy(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_QUERY_CLOSE:
        // The title bar's close: a cancellation; the frame system closes the dialog.
        if (q) Answer(q, MARP_CONFIRM_REMOVAL_NOTIFY_CANCELLED);
        break;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    // As wide as the body or both buttons together, whichever is more, and as tall as body, one
    // line and the taller button. A body of 200 by 100 with buttons of 80 by 24 and 100 by 24
    // gives 200 by 140.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        const FrameVec2 body = Measure(hdr.frameId, CHILD_BODY, m.availWidth);
        const FrameVec2 cancel = Measure(hdr.frameId, CHILD_CANCEL, 0),
                        confirm = Measure(hdr.frameId, CHILD_CONFIRM, 0);
        *m.size = {std::max(body.x, cancel.x + confirm.x), body.y + LINE + std::max(cancel.y, confirm.y)};
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
