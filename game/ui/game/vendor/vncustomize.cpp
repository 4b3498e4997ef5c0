// The customize page: an item of the player's inventory gets a customized name for a fee. Customized items
// stay listed, greyed and tagged; only customizable ones can be bought for.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiapi.h"

namespace {

// Runs the customize page as two frame procedures: one owns the page state, the other serves both
// the inventory entries and the larger detail element. A selection in the inventory gives the
// detail element an item and then the fee; the detail works out whether the purchase is possible
// and notifies the page, which enables or disables the button. A click sends the transaction and
// marks it pending. Until a done or refusal message for this kind of transaction clears that mark,
// no second request goes out.
constexpr u32 FLAG_CUSTOMIZE_PENDING = 1;
constexpr u32 ITEM_FLAG_CUSTOMIZABLE_KIND = 0x2000000;
constexpr u32 BTN_NOTIFY_CLICK = 6, ELEMENT_NOTIFY_AFFORDABLE = 9;
constexpr u32 SOUND_DONE = 144762;
constexpr u32 TEXT_HELP = 978, TEXT_CUSTOMIZE = 977, TEXT_EXIT = 967, TEXT_CUSTOMIZED = 979;
constexpr u32 COLOR_GREY = 0xFFA0A0A0, COLOR_NORMAL = 0xFFF0F0F0;

enum : u32 {
    CHILD_EXIT = 0,
    CHILD_CUSTOMIZE = 1,
    CHILD_DETAIL = 2,
    CHILD_INVENTORY = 3,
    CHILD_HELP = 4,
    CHILD_ERROR = 5,
};
enum : u32 {
    ELEMENT_CHILD_GOLD = 4,
    ELEMENT_CHILD_CUSTOMIZED = 5,
};
constexpr u32 ELEMENT_MSG_SET_FEE = 77;

// ---- The element

class CustomizeItem : public VnItem {
public:
    // The base refresh runs first, then the name colour and the tag are set from the customized
    // state. Each child is looked up and skipped when absent, since the detail element is created
    // without a tag. With no item, customized is false, so the colour is normal.
    void Refresh(bool force) override {
        VnItem::Refresh(force);
        const bool customized = m_itemId && VnItems().itemCliIsCustomized(m_itemId);
        if (const u32 name = FrameGetChild(m_frame, VN_ITEM_CHILD_NAME))
            FrameSendMessage(name, CTLTEXTML_MSG_SET_COLOR,
                             (void *)(customized ? &COLOR_GREY : &COLOR_NORMAL), nullptr);
        if (const u32 tag = FrameGetChild(m_frame, ELEMENT_CHILD_CUSTOMIZED)) FrameShow(tag, customized);
        CheckAffordable(force);
    }
    bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        (void)out;
        if (hdr.msgId == ELEMENT_MSG_SET_FEE) {
            // The fee travels in the pointer value itself, not behind it. It is stored before
            // CheckAffordable runs, because the check compares the gold with m_fee.
            m_fee = (u32)(unsigned_ptr)data;
            if (const u32 gold = FrameGetChild(m_frame, ELEMENT_CHILD_GOLD))
                FrameSendMessage(gold, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)m_fee, nullptr);
            CheckAffordable(false);
            *result = 0;
            return true;
        }
        if (hdr.msgId == UI_MSG_GOLD_CHARACTER_CHANGED) {
            CheckAffordable(false);
            *result = 0;
            return true;
        }
        return false;
    }
    // Affordable needs an item, enough gold and an item that can still be customized: with a fee
    // of 500, 500 gold passes and 499 does not. An unchanged answer is dropped unless force is
    // set, so the page hears only of changes or forced checks. List entries keep the answer but do
    // not notify.
    void CheckAffordable(bool force) {
        const u32 affordable =
            m_itemId && VnItems().itemCliGetGold() >= m_fee && VnItems().itemCliCanCustomize(m_itemId);
        if (!force && affordable == m_affordable) return;
        m_affordable = affordable;
        if (m_detail) FrameNotifyParent(m_frame, ELEMENT_NOTIFY_AFFORDABLE, affordable, 0);
    }

    u32 m_affordable = 0;
    u32 m_fee = 0;
};

// Hidden unless the kind of item takes a name and it has one or may get one.
bool HideFilter(u32 item, u32) {
    const UiItemData *data = VnItems().itemCliGetData(item);
    // Missing item data hides the item before its flags are read.
    if (!data || !(data->flags & ITEM_FLAG_CUSTOMIZABLE_KIND)) return true;
    // A customized item stays visible even if it cannot be customized again: the first test is
    // then false, so the result is false, meaning not hidden.
    return !VnItems().itemCliIsCustomized(item) && !VnItems().itemCliCanCustomize(item);
}

// ---- The page

struct CustomizePage {
    u32 frame = 0;
    u32 fee = 0;
    u32 flags = 0;
    // Zero means nothing is selected; Customize and the activation branch both rely on this.
    u32 m_selectedItemId = 0;
};

void Create(u32 page, CustomizePage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_CUSTOMIZE, "service == CHAR_TRANSACTION_CUSTOMIZE");
    p->frame = page;
    p->fee = desc->value;
    FrameCreate(page, 0x40000, CHILD_HELP, CtlTextProc, (void *)TextEncodeId(TEXT_HELP), u"TxtHelp");
    const u32 detail = FrameCreate(page, 0x1001, CHILD_DETAIL, VnCustomizeItemProc, nullptr, u"ItemDetail");
    FrameShow(detail, 0);
    FrameCreate(page, 0x20002, CHILD_CUSTOMIZE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CUSTOMIZE),
                u"BtnCustomize");
    // The button starts disabled and waits for the detail element to report an affordable item.
    FrameEnable(FrameGetChild(page, CHILD_CUSTOMIZE), 0);
    FrameCreate(page, 0x20000, CHILD_EXIT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), u"BtnExit");
    VnPlayerInventoryCreate inventory{VN_BAG_SELECT_STYLE_EQUIPPED, HideFilter, 0, VnCustomizeItemProc};
    FrameCreate(page, 0, CHILD_INVENTORY, VnPlayerInventoryProc, &inventory, u"PlayerInventory");
    FrameApplyForm(page, u"VnCustomize");
    for (u32 msg : {UI_MSG_GOLD_CHARACTER_CHANGED, UI_MSG_TRANSACTION_STARTED, UI_MSG_TRANSACTION_DONE})
        FrameRegisterMessage(page, msg);
}

// Info points to an item id; a null pointer or a zero id clears the selection.
void Select(CustomizePage *p, const u32 *info) {
    const u32 detail = FrameGetChild(p->frame, CHILD_DETAIL);
    if (!detail) return;
    if (info && *info) {
        p->m_selectedItemId = *info;
        // The item must be set before the fee, as the fee message triggers an affordability check
        // against the element's current item.
        FrameSendMessage(detail, VnItemSetInfo, (void *)info, nullptr);
        FrameSendMessage(detail, ELEMENT_MSG_SET_FEE, (void *)(unsigned_ptr)p->fee, nullptr);
        FrameShow(detail, 1);
    } else {
        FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
        p->m_selectedItemId = 0;
        FrameShow(detail, 0);
        // Disabled directly here, so the empty selection does not depend on a notification from
        // the detail element.
        FrameEnable(FrameGetChild(p->frame, CHILD_CUSTOMIZE), 0);
    }
}

void Customize(CustomizePage *p) {
    if (!p->m_selectedItemId || (p->flags & FLAG_CUSTOMIZE_PENDING)) return; // the button is disabled then
    // The count of 1 lets the address of m_selectedItemId serve as a one-element item array.
    VnChar().charCliTransactItems(CHAR_TRANSACTION_CUSTOMIZE, p->fee, 1, &p->m_selectedItemId, nullptr, 0, 0,
                                  nullptr, nullptr);
    FrameEnable(FrameGetChild(p->frame, CHILD_CUSTOMIZE), 0);
    // Disabling the button alone is not enough: a gold change while the request is outstanding can
    // make the detail element report affordable again, and this flag keeps OnNotify from enabling
    // the button.
    p->flags |= FLAG_CUSTOMIZE_PENDING;
}

void OnNotify(CustomizePage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case CHILD_CUSTOMIZE:
        if (n.notifyId == BTN_NOTIFY_CLICK) Customize(p);
        break;
    case CHILD_DETAIL:
        if (n.notifyId == ELEMENT_NOTIFY_AFFORDABLE)
            FrameEnable(FrameGetChild(p->frame, CHILD_CUSTOMIZE),
                        n.value1 && !(p->flags & FLAG_CUSTOMIZE_PENDING));
        break;
    // A selection passes its item id pointer in value2. An activation counts only for the nonzero
    // item already selected, and is sent as a press to the button instead of calling Customize
    // directly.
    case CHILD_INVENTORY:
        if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION)
            Select(p, (const u32 *)n.value2);
        else if (n.notifyId == VN_INVENTORY_NOTIFY_ACTIVATE && n.value1 && n.value1 == p->m_selectedItemId)
            FrameSendMessage(FrameGetChild(p->frame, CHILD_CUSTOMIZE), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        break;
    }
}

void OnMessage(CustomizePage *p, u32 msgId, const void *data) {
    // Without a request of its own pending, the page ignores transaction messages.
    if (!data || !(p->flags & FLAG_CUSTOMIZE_PENDING)) return;
    if (msgId == UI_MSG_TRANSACTION_DONE) {
        if (((const UiMsgValue *)data)->value != CHAR_TRANSACTION_CUSTOMIZE) return;
        p->flags &= ~FLAG_CUSTOMIZE_PENDING;
        UiSoundCreate(SOUND_DONE, nullptr);
    } else if (msgId == UI_MSG_TRANSACTION_STARTED) {
        // The payload differs by message, so data is cast only after msgId is known. Here a is
        // matched against the transaction kind, and b goes along to the refusal display.
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != CHAR_TRANSACTION_CUSTOMIZE) return;
        p->flags &= ~FLAG_CUSTOMIZE_PENDING;
        VnShowRefusal(p->frame, CHILD_ERROR, refusal.a, refusal.b);
    }
}

} // namespace

i32 VnCustomizeItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The shared dispatch goes first, so on creation the instance can exist before the extra
    // children are added and refreshed below.
    const i32 result = VnItemDispatch(
        hdr, data, out, []() -> VnItem * { return new CustomizeItem; }, u"VnItem", u"VnItem-Detail");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        const bool detail = FrameTestStyles(hdr.frameId, VN_ITEM_STYLE_DETAIL);
        if (detail) {
            FrameCreate(hdr.frameId, 0x20000, ELEMENT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
        } else {
            const u32 tag = FrameCreate(hdr.frameId, 0x28000, ELEMENT_CHILD_CUSTOMIZED, CtlTextProc,
                                        (void *)TextEncodeId(TEXT_CUSTOMIZED), u"TxtCustomized");
            FrameSetTextStyle(tag, 2);
        }
        FrameApplyForm(hdr.frameId, detail ? u"VnCustomize-Item-Detail" : u"VnCustomize-Item");
        FrameRegisterMessage(hdr.frameId, UI_MSG_GOLD_CHARACTER_CHANGED);
        // The forced refresh comes after the children are created; earlier, it would find no tag
        // to show or hide.
        if (VnItem *item = VnInstance<VnItem>(hdr)) item->Refresh(true);
    }
    return result;
}

i32 VnCustomizePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    CustomizePage *p = VnInstance<CustomizePage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        // The state is made here, as p was fetched before the switch, when no instance had been
        // made yet.
        Create(hdr.frameId, VnInstanceMake<CustomizePage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    // Breaks instead of returning, so the default procedure also handles the destruction; p must
    // not be used after this.
    case FRAME_MSG_DESTROY: VnInstanceFree<CustomizePage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_TRANSACTION_DONE:
    case UI_MSG_TRANSACTION_STARTED:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case UI_MSG_GOLD_CHARACTER_CHANGED: return 0; // the detail element follows the gold itself
    }
    return FrameDefProc(hdr, data, out);
}
