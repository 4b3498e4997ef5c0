// The store window's small children (its buttons, warning, logo and top bar), the panel background its
// form pages carry, and the records the window fills before a request.
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"
#include "game/ui/uimsg.h"

namespace {

// Supplies the store window's small frames and moves its form records into requests. The buttons
// and the warning have no behaviour of their own: they answer the base class query with an
// existing control and a caption, and forward everything else. Logo, top bar and panel background
// draw their own art, and the mouse filter can be laid over any frame. An order is filled from the
// cart, then queued; each queue function hands its record to the request interface and wipes it
// straight afterwards.
constexpr u32 TEXT_CANCEL = 24, TEXT_CHECKOUT_NEXT = 37736, TEXT_NEXT = 28, TEXT_BACK = 27, TEXT_WARNING = 40542;
constexpr u32 TEXT_LOGO = 33141;
constexpr u32 ART_LOGO = 134737, ART_TOP_BAR = 200563;
constexpr u32 ART_PANEL[2] = {200558, 200559};
// Cancel and back share one set of styles, next and checkout the other.
constexpr u32 BTN_CANCEL_STYLES = 0x2000 | 0x20000, BTN_NEXT_STYLES = 0x4000 | 0x20000;

// Answers only the base class query and passes all other messages to the button control it names
// there.
i32 Button(const FrameMsgHdr &hdr, void *data, void *out, u32 caption, u32 styles) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        // The fields point at slots owned by the sender, so the answers are written through them.
        // Styles are added with OR, which keeps those already set.
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        *base.styles |= styles;
        *base.baseCreateParam = (void *)TextEncodeId(caption);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

i32 StoreBtnCancelProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Button(hdr, data, out, TEXT_CANCEL, BTN_CANCEL_STYLES);
}

i32 StoreBtnCheckoutNextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Button(hdr, data, out, TEXT_CHECKOUT_NEXT, BTN_NEXT_STYLES);
}

i32 StoreBtnNextProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Button(hdr, data, out, TEXT_NEXT, BTN_NEXT_STYLES);
}

i32 StoreBtnPrevProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return Button(hdr, data, out, TEXT_BACK, BTN_CANCEL_STYLES);
}

i32 StoreWarningProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS) {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = CtlTextProc;
        *base.baseCreateParam = (void *)TextEncodeId(TEXT_WARNING);
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

i32 StoreLogoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 label = FrameCreate(hdr.frameId, 0x4300, 0, CtlTextProc, (void *)TextEncodeId(TEXT_LOGO), nullptr);
        FrameSetTextStyle(label, 7);
        const u32 white = 0xFFFFFFFF;
        FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&white, nullptr);
        // The flags travel in the pointer argument itself, unlike the colour above, which is
        // passed by address.
        FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)64, nullptr);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameAddArt(hdr.frameId, paint.frame, UiArtFile(ART_LOGO), {512, 128}, {0, 0}, {512, 128}, 0, 0, 0,
                    nullptr);
        break;
    }
    case FRAME_MSG_SIZE:
        if (const u32 label = FrameGetChild(hdr.frameId, 0)) {
            const FrameRect rect = StoreSizeRect(data);
            FrameSetPosition(label, {rect.x0, rect.y0}, {rect.x1 - rect.x0, rect.y1 - rect.y0});
        }
        break;
    // Only button 0 counts as a click; other presses go on to the default handler.
    case FRAME_MSG_MOUSE_DOWN:
        if (data && ((const FrameMouseMsg *)data)->button == 0) {
            FrameNotifyParent(hdr.frameId, STORE_NOTIFY_CLICK, 0, 0);
            StorePlayClickSound();
            return 0;
        }
        break;
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

i32 StoreTopBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameAddArt(hdr.frameId, paint.frame, UiArtFile(ART_TOP_BAR), {256, 8}, {0, 0}, {256, 8}, 0, 0, 0, nullptr);
    }
    return StoreDefProc(hdr, data, out);
}

i32 StorePanelBackgroundProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The art is drawn only when layer bits 1 and 2 are both set.
        if (paint.layers & 1) {
            // The art reaches past the panel: 13 left, 16 up, 11 right and 26 down.
            FrameRect rect = paint.frame;
            rect.x0 -= 13;
            rect.x1 += 11;
            rect.y1 += 16;
            rect.y0 -= 26;
            // The lowest class flag bit chooses between the two panel arts.
            if (paint.layers & 2)
                FrameAddArtGrid(hdr.frameId, rect, UiArtFile(ART_PANEL[hdr.classFlags & 1]), {128, 128}, 0, 0, 0,
                                nullptr);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        if (out) *(FrameInsets *)out = {5, 5, 5, 5};
        return 0;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}

namespace {

// Answers each hit test with 0, so the frame does not count as under the mouse; all other messages
// reach the frame's own handler.
i32 IgnoreMouseProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_HIT_TEST && data) {
        if (i32 *result = ((FrameMsgHitTest *)data)->result) *result = 0;
        return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

} // namespace

// Works on a frame that already exists, by laying the filter over its handler. Id 0 is ignored, so
// a failed creation can be passed in.
void StoreIgnoreMouse(u32 frameId) {
    if (frameId) FrameSubclass(frameId, IgnoreMouseProc, 0);
}

// Fills only the count, products and quantities; values and strings are left as they were. The
// cart must not be null. Lines beyond GC_STORE_ITEMS_MAX are left out.
void StoreOrderFromCart(const StoreShopCart *cart, StoreOrderRecord *order) {
    order->count = 0;
    for (u32 k = 0; k < cart->lines.Count() && order->count < GC_STORE_ITEMS_MAX; ++k) {
        order->products[order->count] = StoreItemGetProductCode(cart->lines[k].row->id);
        // The count is raised here, after the product code was stored, so both arrays use the same
        // index.
        order->quantities[order->count++] = cart->lines[k].quantity;
    }
}

void StoreOrderWipe(StoreOrderRecord *order) {
    StoreWipe(order, sizeof(*order));
}

void StoreAccountWipe(StoreNewAccountRecord *account) {
    StoreWipe(account, sizeof(*account));
}

void StoreLoginWipe(StoreLoginRecord *login) {
    StoreWipe(login, sizeof(*login));
}

// The strings are passed as pointers into the record, and the record is zeroed as soon as the call
// returns. The request must therefore have used or copied them by then, and the caller cannot
// queue the same record twice without refilling it.
void StoreQueueOrder(StoreOrderRecord *order) {
    const wchar *strings[STORE_ORDER_STRINGS];
    for (u32 k = 0; k < STORE_ORDER_STRINGS; ++k) strings[k] = order->strings[k];
    StoreGetRequests().purchase(order->count, order->products, order->quantities, order->values, strings);
    StoreOrderWipe(order);
}

// Follows the same rule as StoreQueueOrder: the pointers are good only during the call, and the
// record comes back zeroed.
void StoreQueueNewAccount(StoreNewAccountRecord *account) {
    const wchar *strings[STORE_ACCOUNT_STRINGS];
    for (u32 k = 0; k < STORE_ACCOUNT_STRINGS; ++k) strings[k] = account->strings[k];
    StoreGetRequests().createAccount(account->values, strings);
    StoreAccountWipe(account);
}

// Name and password are zeroed in the caller's record once the call returns.
void StoreQueueLogin(StoreLoginRecord *login) {
    StoreGetRequests().linkAccount(login->name, login->password);
    StoreLoginWipe(login);
}

// Writes through a volatile pointer, because a plain fill of memory that is not read again may be
// dropped by the optimiser. A count of 0 writes nothing.
void StoreWipe(void *data, size_t bytes) {
    volatile u8 *p = (volatile u8 *)data;
    while (bytes--) *p++ = 0;
}
