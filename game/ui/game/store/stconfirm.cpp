// The order confirmation page: the order number of the last purchase and its priced summary, with the
// buttons that continue shopping and leave the store.
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/store/stint.h"

#include <algorithm>
#include <cstring>

namespace {

// Handles the frame messages of a page with two buttons, an order line and an order summary.
// Creation makes the children without any order; a later STORE_PAGE_MSG_70 brings the reply, which
// fills the order line and the summary and asks for a new layout. Size and measure work from the
// same child measurements, so a change to the gaps in one belongs in the other too. Button clicks
// are passed up to the parent as notifications.
constexpr u32 TEXT_CONTINUE = 38394, TEXT_LEAVE = 38393, TEXT_ORDER = 34894;
constexpr u32 CHILD_CONTINUE = 0, CHILD_LEAVE = 1, CHILD_ORDER = 2, CHILD_SUMMARY = 3;

void ShowReply(u32 frameId, const StorePurchaseReply &reply) {
    // The order number is the server's unsigned word: it prints as one.
    wchar number[16];
    // A 32-bit value prints at most ten digits (4294967295), so 16 characters also hold the
    // terminator.
    StrPrintf(number, 16, u"%u", reply.order);
    const TextCoded *text = TextEncode(TEXT_ORDER, {TextParamText(TEXT_PARAM_STR1, number)});
    FrameSendMessage(FrameGetChild(frameId, CHILD_ORDER), CTLTEXT_MSG_SET_CODED_TEXT, (void *)text, nullptr);
    FrameSendMessage(FrameGetChild(frameId, CHILD_SUMMARY), STORE_SUMMARY_MSG_SET, (void *)&reply, nullptr);
    // The new contents can measure differently, so the children have to be placed again.
    FrameInvalidatePosition(frameId);
}

FrameVec2 Measured(u32 frameId, float width) {
    return frameId ? FrameMeasure(frameId, {width, 0}) : FrameVec2{0, 0};
}

} // namespace

i32 StoreConfirmProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(hdr.frameId, 0x20300, CHILD_CONTINUE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CONTINUE), nullptr);
        FrameCreate(hdr.frameId, 0x20300, CHILD_LEAVE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_LEAVE), nullptr);
        StoreText(hdr.frameId, 0x300, CHILD_ORDER, nullptr, false);
        FrameCreate(hdr.frameId, 0x300, CHILD_SUMMARY, StoreOrderSummaryProc, nullptr, nullptr);
        break;
    case STORE_PAGE_MSG_70:
        if (data) {
            StorePurchaseReply reply;
            // Works on a local copy, so data must point to at least a whole StorePurchaseReply.
            memcpy(&reply, data, sizeof(reply));
            ShowReply(hdr.frameId, reply);
        }
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The range test relies on the two buttons holding the lowest child codes, 0 and 1; other
        // notifications go on to StoreDefProc.
        if (n.notifyId != STORE_NOTIFY_CLICK || n.childCode > CHILD_LEAVE) break;
        StorePlayClickSound();
        FrameNotifyParent(hdr.frameId, n.childCode == CHILD_CONTINUE ? STORE_NOTIFY_MORE : STORE_NOTIFY_CLICK, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float h = FrameGetTextHeight(hdr.frameId) * 0.5f, width = c.x1 - c.x0, centre = (c.x0 + c.x1) * 0.5f;
        float top = c.y1 - h;
        const u32 label = FrameGetChild(hdr.frameId, CHILD_ORDER);
        const FrameVec2 text = Measured(label, width);
        FrameSetPosition(label, {centre - text.x * 0.5f, top - text.y}, text);
        // Y grows upward, so the page is laid out by lowering top. Five half-lines separate the
        // order line from the summary.
        top -= text.y + h + 4 * h;
        const u32 summary = FrameGetChild(hdr.frameId, CHILD_SUMMARY);
        const FrameVec2 sum = Measured(summary, width);
        FrameSetPosition(summary, {centre - sum.x * 0.5f, top - sum.y}, sum);
        const u32 cont = FrameGetChild(hdr.frameId, CHILD_CONTINUE), leave = FrameGetChild(hdr.frameId, CHILD_LEAVE);
        const FrameVec2 a = Measured(cont, width * 0.5f), b = Measured(leave, width * 0.5f);
        FrameSetPosition(cont, {centre - h - a.x, c.y0}, a);
        FrameSetPosition(leave, {centre + h, c.y0}, b);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float h = FrameGetTextHeight(hdr.frameId) * 0.5f, width = measure.availWidth;
        // The gaps add up to 11 half-lines: with a text height of 16, h is 8 and they take 88. The
        // buttons share one row, so only one of them is counted.
        const float height = h + Measured(FrameGetChild(hdr.frameId, CHILD_ORDER), width).y + 4 * h +
                             Measured(FrameGetChild(hdr.frameId, CHILD_SUMMARY), width).y + 4 * h +
                             Measured(FrameGetChild(hdr.frameId, CHILD_CONTINUE), width).y + 2 * h;
        *measure.size = {width, height};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}
