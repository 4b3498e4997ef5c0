// The fixed-price pages: buying from the merchant's stock at the item's value times the merchant's factor
// (doubled), and selling the player's own items at their value. The client derives the prices; the server
// checks them.
#include "base/rtl/math.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiboxes.h"

#include <cmath>

namespace {

// When this bit is set in an item's data flags, the purchase cap is BUY_MAX_STACKED instead of
// BUY_MAX_SINGLE. Both caps must stay at or below 255, because BuySend packs the quantity into a
// u8.
constexpr u32 BUY_STACK_FLAG = 0x80000;
constexpr u32 BUY_MAX_STACKED = 250, BUY_MAX_SINGLE = 10;
// Either bit in an item's flags is enough for SellAsk to demand a confirmation; flags of 0x10, for
// example, match on the low bit.
constexpr u32 SELL_CONFIRM_FLAGS = 0x20010;
constexpr u32 U32_MAX = 0xFFFFFFFFu;

constexpr u32 TEXT_BUY = 964, TEXT_EXIT = 967, TEXT_BUY_HELP = 965, TEXT_GOLD = 1043, TEXT_SELL = 1045,
              TEXT_SELL_HELP = 1046, TEXT_QUANTITY = 1044, TEXT_SELL_CONFIRM = 36303, TEXT_YES = 25, TEXT_NO = 26;

// These codes name a child when it is created, when Child looks it up and when a notification
// arrives as childCode, so the three uses have to agree.
enum : u32 {
    BUY_CHILD_BUY = 0,
    BUY_CHILD_EXIT = 1,
    BUY_CHILD_LIST = 2,
    BUY_CHILD_GOLD = 3,
    BUY_CHILD_DETAIL = 4,
    BUY_CHILD_HELP = 5,
    BUY_CHILD_GOLD_LABEL = 6,
    BUY_CHILD_ERROR = 7,
};
enum : u32 {
    SELL_CHILD_EXIT = 0,
    SELL_CHILD_SELL = 1,
    SELL_CHILD_DETAIL = 2,
    SELL_CHILD_INVENTORY = 3,
    SELL_CHILD_HELP = 4,
    SELL_CHILD_ERROR = 5,
    SELL_CHILD_CONFIRM = 6,
};
// The elements' children beyond the item element's.
enum : u32 {
    ELEMENT_CHILD_GOLD = 4,
    BUY_ELEMENT_CHILD_QUANTITY = 5,
    SELL_ELEMENT_CHILD_COUNT = 5,
    SELL_ELEMENT_CHILD_QUANTITY = 6,
};
// Both elements use 9, which does not clash because each page hosts only its own kind of element.
// BUY_NOTIFY_FACTOR is a question rather than a report: value2 holds the address of an f32 that
// the page fills in before the call returns.
enum : u32 {
    BUY_NOTIFY_AFFORDABLE = 9,
    BUY_NOTIFY_FACTOR = 10,
    SELL_NOTIFY_FITS = 9,
};
constexpr u32 BTN_NOTIFY_CLICK = 6;

// Missing item data gives value 0 and flags 0, so callers see a price of 0 instead of an error.
// flags may be null.
u32 ItemValue(u32 itemId, u32 *flags) {
    const UiItemData *data = VnItems().itemCliGetData(itemId);
    if (flags) *flags = data ? data->flags : 0;
    return data ? data->value : 0;
}

u32 Child(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

// The clamp affects the display only. The affordability and sending code tests the unclamped
// 64-bit total itself, so a figure stuck at the maximum is never what gets sent.
void SetGold(u32 display, u64 amount) {
    if (display)
        FrameSendMessage(display, GM_GOLD_MSG_SET_AMOUNT, (void *)(unsigned_ptr)(amount > U32_MAX ? U32_MAX : amount),
                         nullptr);
}

u32 MakeText(u32 frame, u32 styles, u32 code, u32 text, const wchar *name) {
    return FrameCreate(frame, styles, code, CtlTextProc, (void *)TextEncodeId(text), name);
}

u32 MakeButton(u32 frame, u32 styles, u32 code, u32 text, const wchar *name) {
    return FrameCreate(frame, styles, code, UiCtlBtnProc, (void *)TextEncodeId(text), name);
}

// ---- The buy element

class BuyItem : public VnItem {
public:
    // The base refresh runs first. A detail element then recomputes its quantity limit and prices
    // the chosen quantity, while a list row has no quantity control and shows the price of one.
    void Refresh(bool force) override {
        VnItem::Refresh(force);
        const u32 quantity = m_detail ? UpdateMax(force) : 1;
        UpdatePrice(force, quantity);
    }
    bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        switch (hdr.msgId) {
        case FRAME_MSG_CREATE: return false;
        case VN_ITEM_MSG_GET_QUANTITY:
            ASSERTMSG(out, "quantity");
            *(u32 *)out = VnQuantityGetValue(Child(m_frame, BUY_ELEMENT_CHILD_QUANTITY));
            *result = 0;
            return true;
        case FRAME_MSG_NOTIFY: {
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            // Returning false leaves other notifications to the dispatcher. value1 is the new
            // quantity, so the control need not be read again.
            if (n.childCode != BUY_ELEMENT_CHILD_QUANTITY || n.notifyId != VN_QUANTITY_NOTIFY_CHANGED) return false;
            UpdatePrice(false, n.value1);
            *result = 0;
            return true;
        }
        case UI_MSG_GOLD_CHARACTER_CHANGED:
            // More or less gold moves the quantity limit and the affordability, not the unit
            // price, so list rows have nothing to update. Passing false keeps the quantity the
            // player has entered.
            if (m_itemId && m_detail) UpdatePrice(false, UpdateMax(false));
            *result = 0;
            return true;
        }
        return false;
    }

    // Asks the page for the merchant's factor on each call instead of keeping a copy. The detail
    // reaches the page directly, while a row's question arrives wrapped in a list notification;
    // BuyNotify answers both. If nobody answers, the factor stays 1.
    u32 Unit() const {
        f32 factor = 1.0f;
        FrameNotifyParent(m_frame, BUY_NOTIFY_FACTOR, 0, (unsigned_ptr)&factor);
        return VnBuyUnitPrice(ItemValue(m_itemId, nullptr), factor);
    }
    // Limits the quantity by the player's gold and then by the item's cap, and returns the
    // quantity to price. With 5000 gold and a unit price of 100 the gold allows 50: an item with
    // BUY_STACK_FLAG gets 50, any other gets 10.
    u32 UpdateMax(bool force) {
        const u32 unit = Unit();
        u32 flags = 0;
        ItemValue(m_itemId, &flags);
        // A free item would divide by zero, so gold sets no limit on it and the cap below decides.
        u32 max = unit ? VnItems().itemCliGetGold() / unit : U32_MAX;
        // With too little gold for even one, the limit stays 1 so the detail still prices a single
        // item. UpdatePrice is what reports it as unaffordable.
        if (max < 1) max = 1;
        const u32 cap = flags & BUY_STACK_FLAG ? BUY_MAX_STACKED : BUY_MAX_SINGLE;
        if (max > cap) max = cap;
        const u32 quantity = Child(m_frame, BUY_ELEMENT_CHILD_QUANTITY);
        VnQuantitySetMax(quantity, max);
        FrameShow(quantity, max > 1);
        // A forced refresh starts again at one; otherwise the value is read back after the new
        // maximum has been set.
        if (force) {
            VnQuantitySetValue(quantity, 1);
            return 1;
        }
        return VnQuantityGetValue(quantity);
    }
    void UpdatePrice(bool force, u32 quantity) {
        // The product needs 64 bits: 3,000,000,000 times 2 would wrap to 1,705,032,704 in a u32
        // and could pass as affordable.
        const u64 total = (u64)Unit() * quantity;
        if (m_detail) {
            // A total past what a transaction can carry is never affordable.
            const u32 affordable = total <= U32_MAX && VnItems().itemCliGetGold() >= total;
            // Unchanged answers are not repeated, except on a forced refresh. The page disables
            // Buy itself on a deselect, so m_affordable can still hold the old answer, and an
            // equal result for the next item would leave the button off.
            if (force || affordable != m_affordable) {
                m_affordable = affordable;
                FrameNotifyParent(m_frame, BUY_NOTIFY_AFFORDABLE, affordable, 0);
            }
        }
        SetGold(Child(m_frame, ELEMENT_CHILD_GOLD), total);
    }

    // The last answer sent to the page. It is used by the detail element only; in list rows it
    // stays 0.
    u32 m_affordable = 0;
};

// Adds the buy children to an element the item dispatcher has already created. The gold message is
// registered here so that OnMessage can follow the player's gold, and the form is applied last,
// once the named children exist.
void BuildBuyElement(u32 frame) {
    FrameRegisterMessage(frame, UI_MSG_GOLD_CHARACTER_CHANGED);
    FrameCreate(frame, 0x20000, ELEMENT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    if (FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL))
        FrameCreate(frame, 1, BUY_ELEMENT_CHILD_QUANTITY, VnQuantityProc, nullptr, u"QuantityEdit");
    FrameApplyForm(frame, FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
}

// ---- The sell element

class SellItem : public VnItem {
public:
    // Prices the whole stack by default. For a stack of 40, a forced refresh sets the detail's
    // quantity to 40, while an unforced one keeps the player's choice, read back after the new
    // maximum is set. A row shows the count and the total for all 40. With no item the stack is 0,
    // and so is the total.
    void Refresh(bool force) override {
        VnItem::Refresh(force);
        const u32 stack = m_itemId ? VnItems().itemCliGetQuantity(m_itemId) : 0;
        u32 quantity = stack;
        if (m_detail) {
            const u32 control = Child(m_frame, SELL_ELEMENT_CHILD_QUANTITY);
            VnQuantitySetMax(control, stack);
            if (force)
                VnQuantitySetValue(control, stack);
            else
                quantity = VnQuantityGetValue(control);
            FrameShow(control, stack > 1);
        } else if (const u32 count = Child(m_frame, SELL_ELEMENT_CHILD_COUNT)) {
            // A single item shows no count, so its text is left as it was while hidden.
            FrameShow(count, stack > 1);
            if (stack > 1) CtlTextSetCodedText(count, TextEncode(TEXT_QUANTITY, {TextParamNumber(1, stack)}));
        }
        ShowTotal(quantity);
    }
    bool OnMessage(const FrameMsgHdr &hdr, void *data, void *out, i32 *result) override {
        if (hdr.msgId == VN_ITEM_MSG_GET_QUANTITY) {
            ASSERTMSG(out, "quantity");
            *(u32 *)out = VnQuantityGetValue(Child(m_frame, SELL_ELEMENT_CHILD_QUANTITY));
            *result = 0;
            return true;
        }
        if (hdr.msgId == FRAME_MSG_NOTIFY) {
            const FrameNotifyData &n = *(const FrameNotifyData *)data;
            // Only the quantity control's change is handled here; other notifications go back to
            // the dispatcher.
            if (n.childCode != SELL_ELEMENT_CHILD_QUANTITY || n.notifyId != VN_QUANTITY_NOTIFY_CHANGED) return false;
            ShowTotal(n.value1);
            *result = 0;
            return true;
        }
        return false;
    }
    // Shows unit price times quantity, so 40 items worth 25 each show 1000. Unlike the buy
    // element, the detail reports on every call, and the page combines the answer with its own
    // selection and price checks.
    void ShowTotal(u32 quantity) {
        const u64 total = (u64)VnSellUnitPrice(ItemValue(m_itemId, nullptr)) * quantity;
        SetGold(Child(m_frame, ELEMENT_CHILD_GOLD), total);
        // A total past what a transaction carries cannot be sold.
        if (m_detail) FrameNotifyParent(m_frame, SELL_NOTIFY_FITS, total <= U32_MAX, 0);
    }
};

// A detail element gets an editable quantity and a row gets a plain count, never both. Refresh
// relies on this when it looks up the control for its kind.
void BuildSellElement(u32 frame) {
    FrameCreate(frame, 0, ELEMENT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold");
    if (FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL)) {
        FrameCreate(frame, 0, SELL_ELEMENT_CHILD_QUANTITY, VnQuantityProc, nullptr, u"QuantityEdit");
    } else {
        FrameCreate(frame, 0x20000, SELL_ELEMENT_CHILD_COUNT, CtlTextProc, nullptr, u"TxtQuantity");
    }
    FrameApplyForm(frame, FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) ? u"VnSell-Item-Detail" : u"VnSell-Item");
}

// ---- The buy page

struct BuyPage {
    // BuySend sets FLAG_TRANSACTION_ISSUED here, and the page procedure passes the field by
    // address to VnOutcomeHandle.
    u32 flags = 0;
    // The merchant's multiplier, copied from the tab description. It answers the elements'
    // questions and prices the purchase in BuySend, so the shown and sent prices come from the
    // same number.
    f32 factor = 1.0f;
};
// Tells VnOutcomeHandle which transaction this page issues, which child code its error uses and
// which sound goes with it.
const VnOutcome s_buyOutcome{CHAR_TRANSACTION_BUY, BUY_CHILD_ERROR, VN_SOUND_TRANSACTION};

void BuyCreate(u32 page, BuyPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_BUY, "createParam.service == CHAR_TRANSACTION_BUY");
    VnOutcomeSubscribe(page);
    // The factor must be stored before any row is added, because a new row refreshes at once and
    // asks for it.
    p->factor = desc->buy.factor;
    MakeButton(page, 0x20002, BUY_CHILD_BUY, TEXT_BUY, u"BtnBuy");
    MakeButton(page, 0x20000, BUY_CHILD_EXIT, TEXT_EXIT, u"BtnExit");
    CtlViewFrameDesc list{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20000, BUY_CHILD_LIST, UiCtlViewProc, &list, u"ListItems");
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameCreate(page, 0xC000, BUY_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    const u32 detail = FrameCreate(page, 0x1001, BUY_CHILD_DETAIL, VnBuyItemProc, nullptr, u"Detail");
    MakeText(page, 0x40000, BUY_CHILD_HELP, TEXT_BUY_HELP, u"TxtHelp");
    const u32 label = MakeText(page, 0x28000, BUY_CHILD_GOLD_LABEL, TEXT_GOLD, u"TxtGold");
    const u32 color = UI_COLOR_TEXT_SELECTED;
    CtlTextSetColor(label, &color);
    FrameApplyForm(page, u"VnBuy");
    // Nothing is selected yet, so the detail stays hidden and Buy disabled until a selection makes
    // the detail report an affordable price.
    FrameShow(detail, 0);
    FrameEnable(Child(page, BUY_CHILD_BUY), 0);
    const u32 listFrame = CtlViewGetPage(view);
    // A null id array gives an empty list, and zero ids are skipped. Each row is keyed by its id,
    // which is how BuyNotify finds it again: ids 5, 0, 5, 9 give rows 5 and 9.
    for (u32 i = 0; desc->buy.ids && i < desc->buy.count; ++i) {
        u32 record = desc->buy.ids[i];
        if (!record || CtlFrameListGetItemFrameId(listFrame, record)) continue; // a repeat keeps its first row
        CtlFrameListAddItem(listFrame, 0, record, VnBuyItemProc, &record);
    }
}

// Takes the item and quantity from the detail element and recomputes the total with the function
// that priced the display. A value of 50 at factor 1 costs 100 each, so three send a total of 300.
void BuySend(u32 page, BuyPage *p) {
    const u32 detail = Child(page, BUY_CHILD_DETAIL);
    u32 item = 0, quantity = 0;
    FrameSendMessage(detail, VnItemGetItemId, nullptr, &item);
    ASSERTMSG(item, "itemId");
    FrameSendMessage(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    const u64 total = (u64)VnBuyUnitPrice(ItemValue(item, nullptr), p->factor) * quantity;
    // The quantity travels as one byte, and 256 would be cut to 0, so larger numbers stop here
    // along with totals beyond 32 bits.
    if (total > U32_MAX || quantity > 255) return; // the button is disabled for such totals
    const u8 quantities[1] = {(u8)quantity};
    // The first half of the arguments is what the player gives, here gold and no items; the second
    // half is what comes back, one item and no gold. SellSend mirrors this.
    VnChar().charCliTransactItems(CHAR_TRANSACTION_BUY, (u32)total, 0, nullptr, nullptr, 0, 1, &item, quantities);
    p->flags |= FLAG_TRANSACTION_ISSUED;
}

// Handles what the page's children report. Price questions arrive by two routes, straight from the
// detail and wrapped by the list for its rows, and both must be answered or an element would price
// at factor 1.
void BuyNotify(u32 page, BuyPage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case BUY_CHILD_BUY:
        if (n.notifyId == BTN_NOTIFY_CLICK) BuySend(page, p);
        break;
    case BUY_CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case BUY_CHILD_LIST: {
        const u32 detail = Child(page, BUY_CHILD_DETAIL);
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // value1 is the key the row was added with. If no such row exists, info stays 0 and
            // the detail is given an empty item.
            const u32 row = CtlFrameListGetItemFrameId(CtlViewGetPage(n.childId), n.value1);
            u32 info = 0;
            if (row) FrameSendMessage(row, VnItemGetInfo, nullptr, &info);
            FrameSendMessage(detail, VnItemSetInfo, &info, nullptr);
            FrameShow(detail, 1);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // Buy is disabled after the clear, so a report the detail sends while clearing cannot
            // leave the button enabled.
            FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
            FrameShow(detail, 0);
            FrameEnable(Child(page, BUY_CHILD_BUY), 0);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            // Activating a row presses the Buy button instead of calling BuySend, so both ways of
            // buying go through the button.
            if (note.code == VN_ITEM_NOTIFY_ACTIVATE) {
                FrameSendMessage(Child(page, BUY_CHILD_BUY), CTL_BTN_MSG_PRESS, nullptr, nullptr);
            } else if (note.code == BUY_NOTIFY_FACTOR && note.value2) {
                *(f32 *)note.value2 = p->factor;
            }
        }
        break;
    }
    case BUY_CHILD_DETAIL:
        if (n.notifyId == BUY_NOTIFY_AFFORDABLE)
            FrameEnable(Child(page, BUY_CHILD_BUY), n.value1);
        else if (n.notifyId == BUY_NOTIFY_FACTOR && n.value2)
            *(f32 *)n.value2 = p->factor;
        break;
    }
}

// ---- The sell page

struct SellPage {
    u32 flags = 0;
    // Item id picked in the inventory, or 0 for none. SellSend reads it at the moment of sending,
    // even after a confirmation, so it must not change while a box is open.
    u32 selected = 0;
};
const VnOutcome s_sellOutcome{CHAR_TRANSACTION_SELL, SELL_CHILD_ERROR, VN_SOUND_SELL};

// The detail and the Sell button are created before the inventory, so that a selection notice from
// the inventory finds both in place for SellSelect.
void SellCreate(u32 page, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_SELL, "createParam.service == CHAR_TRANSACTION_SELL");
    VnOutcomeSubscribe(page);
    MakeButton(page, 0x20000, SELL_CHILD_EXIT, TEXT_EXIT, u"BtnExit");
    MakeButton(page, 0x20002, SELL_CHILD_SELL, TEXT_SELL, u"BtnSell");
    const u32 detail = FrameCreate(page, 0x1001, SELL_CHILD_DETAIL, VnSellItemProc, nullptr, u"ItemDetail");
    FrameShow(detail, 0);
    FrameEnable(Child(page, SELL_CHILD_SELL), 0);
    VnPlayerInventoryCreate inventory{0, nullptr, 0, VnSellItemProc};
    FrameCreate(page, 0, SELL_CHILD_INVENTORY, VnPlayerInventoryProc, &inventory, u"PlayerInventory");
    MakeText(page, 0x40000, SELL_CHILD_HELP, TEXT_SELL_HELP, u"TxtHelp");
    FrameApplyForm(page, u"VnSell");
}

// Runs either directly from SellAsk or after the player confirms. The quantity is read and the
// total recomputed at this point, so a quantity changed while the box was open is the one sold.
void SellSend(u32 page, SellPage *p) {
    ASSERTMSG(p->selected, "m_selectedItemId");
    u32 quantity = 0;
    FrameSendMessage(Child(page, SELL_CHILD_DETAIL), VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    const u64 total = (u64)VnSellUnitPrice(ItemValue(p->selected, nullptr)) * quantity;
    if (total > U32_MAX || quantity > 255) return;
    const u8 quantities[1] = {(u8)quantity};
    VnChar().charCliTransactItems(CHAR_TRANSACTION_SELL, 0, 1, &p->selected, quantities, (u32)total, 0, nullptr,
                                  nullptr);
    p->flags |= FLAG_TRANSACTION_ISSUED;
}

// Sells at once unless the item is customized, has an equip slot below 9, belongs to an equipment
// set or carries a confirm flag. Any one of these opens a box instead, and the sale then waits for
// SellNotify.
void SellAsk(u32 page, SellPage *p) {
    ASSERTMSG(p->selected, "m_selectedItemId");
    const UiItemCliProcs &items = VnItems();
    u32 flags = 0;
    ItemValue(p->selected, &flags);
    const bool ask = items.itemCliIsCustomized(p->selected) || items.itemCliGetEquipSlot(p->selected) < 9 ||
                     items.itemCliGetEquipSetMask(p->selected) || (flags & SELL_CONFIRM_FLAGS);
    if (!ask) {
        SellSend(page, p);
        return;
    }
    // The box has a fixed child code, so an earlier one is removed before a second is created
    // under the same code.
    if (const u32 old = Child(page, SELL_CHILD_CONFIRM)) FrameDestroy(old);
    const wchar *name = items.itemCliGetName(p->selected, 255, 0);
    const u32 box = UiBoxCreate(page, SELL_CHILD_CONFIRM, 0x254000,
                                TextEncode(TEXT_SELL_CONFIRM, {TextParamCoded(10, name ? name : u"")}));
    // Button 6 is the yes answer SellNotify acts on. Button 4 needs no handling, since refusing
    // changes nothing.
    UiBoxSetText(box, DLG_MSG_CHILD_BTN_6, TextEncodeId(TEXT_YES));
    UiBoxSetText(box, DLG_MSG_CHILD_BTN_4, TextEncodeId(TEXT_NO));
}

void SellSelect(u32 page, SellPage *p, const u32 *info) {
    // An open confirmation names the previous item, but its yes button would sell whatever is
    // selected now, so it goes before the selection changes.
    if (const u32 box = Child(page, SELL_CHILD_CONFIRM)) FrameDestroy(box);
    const u32 detail = Child(page, SELL_CHILD_DETAIL);
    if (info && *info) {
        // The order matters: the detail may report whether the total fits while it takes the new
        // item, and SellNotify checks that report against p->selected. Enabling the button before
        // sending the item gives that report the last word.
        p->selected = *info;
        const u64 unit = VnSellUnitPrice(ItemValue(p->selected, nullptr));
        FrameEnable(Child(page, SELL_CHILD_SELL), unit != 0);
        FrameShow(detail, 1);
        FrameSendMessage(detail, VnItemSetInfo, (void *)info, nullptr);
    } else {
        // Disabling Sell comes last, so it overrides any report sent while the detail is cleared.
        FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
        p->selected = 0;
        FrameShow(detail, 0);
        FrameEnable(Child(page, SELL_CHILD_SELL), 0);
    }
}

void SellNotify(u32 page, SellPage *p, const FrameNotifyData &n) {
    switch (n.childCode) {
    case SELL_CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    case SELL_CHILD_SELL:
        if (n.notifyId == BTN_NOTIFY_CLICK) SellAsk(page, p);
        break;
    case SELL_CHILD_CONFIRM:
        // The box closes itself after either button.
        if (n.notifyId == DLG_MSG_NOTIFY_BTN_6 && p->selected) SellSend(page, p);
        break;
    case SELL_CHILD_DETAIL:
        // A total that fits is not enough: an item worth 0 has a total of 0, which fits, so the
        // price is tested too. Without a selection the button stays off.
        if (n.notifyId == SELL_NOTIFY_FITS)
            FrameEnable(Child(page, SELL_CHILD_SELL),
                        p->selected && VnSellUnitPrice(ItemValue(p->selected, nullptr)) && n.value1);
        break;
    case SELL_CHILD_INVENTORY:
        // value2 points to the chosen item's info and may be null, which SellSelect treats as a
        // deselect. An activation counts only for the item already selected, since pressing Sell
        // acts on that one.
        if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION)
            SellSelect(page, p, (const u32 *)n.value2);
        else if (n.notifyId == VN_INVENTORY_NOTIFY_ACTIVATE && n.value1 && n.value1 == p->selected)
            FrameSendMessage(Child(page, SELL_CHILD_SELL), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        break;
    }
}

} // namespace

// Computes value times factor times 2, rounded to whole gold: value 10 at factor 1.5 costs 30. The
// result is a saturated u32, so callers can multiply it in 64 bits without further checks.
u32 VnBuyUnitPrice(u32 value, f32 factor) {
    const f32 price = (f32)value * factor * 2.0f;
    // A price the rounding cannot take saturates: nothing for a negative one, the most for a huge or
    // undefined one (which no player can pay).
    if (std::isnan(price) || price >= 4294967295.5f) return U32_MAX;
    // Covers negative prices as well as small ones: value 1 at factor 0.2 gives 0.4, which rounds
    // to 0 and makes the item free.
    if (price < 0.5f) return 0;
    // MathRoundToUnsigned is used only up to 4194303. Above that llround takes over, with halves
    // rounded up, so 4194304.5 becomes 4194305.
    if (price > 0x3FFFFF) return (u32)std::llround((double)price);
    return MathRoundToUnsigned(price);
}

// No merchant factor applies, so an item sells for its plain value. Sending large values through a
// float would alter them: 16777217 would come back as 16777216.
u32 VnSellUnitPrice(u32 value) {
    // Every u32 is a float the rounding takes back whole up to 2^24; past that the value is its own price.
    return value <= 0x3FFFFF ? MathRoundToUnsigned((f32)value) : value;
}

// The dispatcher creates the item object and its base children first; the buy children are added
// afterwards. An element created with an item already set needs a forced refresh then, because its
// gold display did not exist during the dispatch. The detail is created without an item and waits
// for VnItemSetInfo.
i32 VnBuyItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const i32 result = VnItemDispatch(hdr, data, out, []() -> VnItem * { return new BuyItem; }, u"VnItem",
                                      u"VnItem-Detail");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        BuildBuyElement(hdr.frameId);
        if (VnItem *item = VnInstance<VnItem>(hdr); item && item->m_itemId) item->Refresh(true);
    }
    return result;
}

// Follows the same order as VnBuyItemProc: dispatch, add the sell children, then refresh if an
// item is already set.
i32 VnSellItemProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const i32 result = VnItemDispatch(hdr, data, out, []() -> VnItem * { return new SellItem; }, u"VnItem",
                                      u"VnItem-Detail");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        BuildSellElement(hdr.frameId);
        if (VnItem *item = VnInstance<VnItem>(hdr); item && item->m_itemId) item->Refresh(true);
    }
    return result;
}

// The page's state is made before BuyCreate runs, because new rows send notifications back into
// this procedure while creation is still going on, and those calls need p to answer the factor
// question. Messages not handled by the outcome code fall through to FrameDefProc.
i32 VnBuyPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    BuyPage *p = VnInstance<BuyPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        BuyCreate(hdr.frameId, VnInstanceMake<BuyPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    // The state is freed and p is not used again, but the break still lets FrameDefProc see the
    // destroy message.
    case FRAME_MSG_DESTROY: VnInstanceFree<BuyPage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) BuyNotify(hdr.frameId, p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    default:
        if (p && VnOutcomeHandle(hdr.frameId, s_buyOutcome, &p->flags, hdr.msgId, data)) return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Works like VnBuyPageProc: state first, then the children, whose notifications come back through
// here. A notification that finds no state is dropped.
i32 VnSellPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    SellPage *p = VnInstance<SellPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        VnInstanceMake<SellPage>(hdr);
        SellCreate(hdr.frameId, (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<SellPage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) SellNotify(hdr.frameId, p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    default:
        if (p && VnOutcomeHandle(hdr.frameId, s_sellOutcome, &p->flags, hdr.msgId, data)) return 0;
    }
    return FrameDefProc(hdr, data, out);
}
