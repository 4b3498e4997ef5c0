// The storage window: up to 14 storage panes, each a bag panel on a tab of a page control, the material
// storage's tab, the storage's gold and the two buttons that move gold between character and storage.
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/hud/gmsplit.h"
#include "game/ui/game/inventory/invint.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

// Text ids, turned into strings with TextEncodeId where they are used. TEXT_SINGLE_TITLE serves as
// a page title only when the window has no need of tabs.
constexpr u32 TEXT_SINGLE_TITLE = 18434, TEXT_DEPOSIT = 796, TEXT_WITHDRAW = 799;
constexpr u32 TEXT_DEPOSIT_PROMPT = 797, TEXT_DEPOSIT_OK = 798, TEXT_WITHDRAW_PROMPT = 800,
              TEXT_WITHDRAW_OK = 801;
// Means "select nothing". It must lie outside the pane codes and the material tab's code, because
// InvAccountTabFromPref returns it in the same value as a real tab.
constexpr u32 TAB_NONE = 15;
constexpr f32 TAB_WIDTH = 43, TAB_HEIGHT = 32;
constexpr u32 TAB_TIMER = 0;
// The content layer of a tab's icon (the tab's own art is in layer 0).
constexpr u32 TAB_ICON_LAYER = 1;
// How long a dragged item must stay over a tab before the tab presses itself.
constexpr f32 TAB_SECONDS = 0.5f;
// Sent by a tab to the page control when something is dropped on it. The second value points to
// two words: the item, then 1 if shift was held or 0 if not.
constexpr u32 TAB_NOTIFY_DROP = 9;
// Indexed by tab code, panes first and the material tab last, so the order must match the page
// codes given out in AddPages.
constexpr u32 s_tabTips[INV_STORAGE_PANES + 1] = {47760, 47761,  47762,  47763,  87534,  87535,  87536, 87537,
                                                  87538, 100282, 100283, 100284, 100285, 100279, 18435};
// Also indexed by tab code. Each entry is a cell in a sheet of 32 x 32 icons, eight to a row: tab
// 4 has icon 8, which is column 0 of row 1, so its art starts at (0, 32).
constexpr u32 s_tabIcons[INV_STORAGE_PANES + 1] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};

const UiItemCliProcs &Items() {
    return InvItems();
}

u32 Pages(u32 frameId) {
    return FrameGetChild(frameId, INV_ACCOUNT_CHILD_PAGES);
}

// Both balances are needed for each button, since a move depends on gold at the source and room at
// the target. Runs once the buttons exist and again whenever either balance changes; a button that
// is not there is skipped.
void SetButtons(u32 frameId) {
    const u32 gold = Items().itemCliGetGold(), storage = Items().itemCliGetGoldStorage();
    if (const u32 b = FrameGetChild(frameId, INV_ACCOUNT_CHILD_DEPOSIT))
        FrameEnable(b, InvAccountCanDeposit(gold, storage));
    if (const u32 b = FrameGetChild(frameId, INV_ACCOUNT_CHILD_WITHDRAW))
        FrameEnable(b, InvAccountCanWithdraw(gold, storage));
}

// A gold move of a chosen amount, cut to what may move now: the dialog's amount may be older than the gold.
void MoveGold(bool deposit, u32 amount) {
    const u32 gold = Items().itemCliGetGold(), storage = Items().itemCliGetGoldStorage();
    const u32 max = deposit ? GmGoldGetMaxDeposit() : GmGoldGetMaxWithdraw();
    // With 500 asked and 300 movable, 300 moves. A zero from either side ends in the log line
    // below and no move.
    const u32 a = std::min(amount, max);
    if (!a) {
        LogPrintfA(2, "Inventory: no gold may move (%u asked)", amount);
        return;
    }
    // The call takes the two resulting balances, not the amount. Depositing 300 from 1000 with 200
    // stored passes 700 and 500, so the sum stays the same.
    if (deposit)
        Items().itemCliMoveGold(gold - a, storage + a);
    else
        Items().itemCliMoveGold(gold + a, storage - a);
}

// Shared by the buttons and the gold drags. It moves nothing itself unless the limit is 1;
// otherwise it opens an amount dialog, whose answer comes back to InvAccountProc and from there to
// MoveGold.
void Press(u32 frameId, bool deposit) {
    const u32 max = deposit ? GmGoldGetMaxDeposit() : GmGoldGetMaxWithdraw();
    // Nothing may move: the button does nothing.
    if (!max) return;
    // With a single coin there is no amount to choose, so the dialog is left out.
    if (max == 1) {
        MoveGold(deposit, 1);
        return;
    }
    // Each direction has its own child code, by which the answer is later told apart. An open
    // dialog of the same direction is destroyed first, so that two children never share the code.
    const u32 code = deposit ? INV_ACCOUNT_CHILD_DEPOSIT_DIALOG : INV_ACCOUNT_CHILD_WITHDRAW_DIALOG;
    if (const u32 old = FrameGetChild(frameId, code)) FrameDestroy(old);
    GmGoldSplitCreate create{deposit ? TEXT_DEPOSIT_PROMPT : TEXT_WITHDRAW_PROMPT,
                             deposit ? TEXT_DEPOSIT_OK : TEXT_WITHDRAW_OK};
    // The create parameter is a local variable, so the pointer is good only until this function
    // returns.
    const u32 dialog = FrameCreate(frameId, deposit ? GOLD_SPLIT_STYLE_DEPOSIT : GOLD_SPLIT_STYLE_WITHDRAW,
                                   code, GmGoldSplitProc, &create, nullptr);
    if (dialog) FrameSubclass(dialog, UiCtlDlgProc, 0);
}

// Fills the page control, then dresses the tabs and restores the remembered one. The order
// matters: tabs can be looked up and selected only after their pages were added.
void AddPages(u32 frameId, bool materials) {
    const u32 pages = Pages(frameId);
    const u32 reported = Items().itemCliGetStoragePaneCount();
    if (!reported) LogPrintfA(2, "Inventory: the storage has no panes; every tab is a placeholder");
    const u32 count = InvAccountPaneCount(reported);
    // One pane without materials needs no choice of tab, so its page gets a title; in the other
    // cases the titles are null and the tabs show icons.
    const bool tabs = materials || count > 1;
    u32 added = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!Items().itemCliBagSlotGetSize(INV_BAG_STORAGE_FIRST + i)) continue;
        // The page code is the pane's index, while the create parameter is the bag number, offset
        // by INV_BAG_STORAGE_FIRST.
        CtlPageItem item{tabs ? nullptr : TextEncodeId(TEXT_SINGLE_TITLE), 0, (i32)i, InvBagProc,
                         (void *)(unsigned_ptr)(INV_BAG_STORAGE_FIRST + i)};
        u32 page = 0;
        FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
        ++added;
    }
    // Placeholders up to fourteen, shown unavailable.
    for (u32 code = added; code < INV_STORAGE_PANES; ++code) {
        // A placeholder uses the same bag procedure but gets null instead of a bag number.
        CtlPageItem item{tabs ? nullptr : TextEncodeId(TEXT_SINGLE_TITLE), 0, (i32)code, InvBagProc, nullptr};
        u32 page = 0;
        FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
        // The page control keeps a tab as a child under the complement of its page code: page 3
        // has its tab at ~3, or 0xFFFFFFFC. The procedures below apply ~ again to get the page
        // code back.
        if (const u32 tab = FrameGetChild(pages, ~code))
            FrameSendMessage(tab, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
        FrameSendMessage(pages, CTL_PAGE_MSG_DISABLE_PAGE, (void *)(unsigned_ptr)code, nullptr);
    }
    if (materials) {
        CtlPageItem item{nullptr, 0x1000, (i32)INV_MATERIAL_TAB, InvElementBagProc,
                         (void *)(unsigned_ptr)INV_BAG_MATERIALS};
        u32 page = 0;
        FrameSendMessage(pages, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
    }
    // Runs up to and including the material tab's code; where that tab was not added the lookup
    // gives 0 and the step is skipped. The subclass adds the icon, opening on hover and item
    // drops.
    for (u32 code = 0; code <= INV_MATERIAL_TAB; ++code)
        if (const u32 tab = FrameGetChild(pages, ~code)) {
            FrameSubclass(tab, InvAccountTabProc, 0);
            InvSetTextTip(tab, TextEncodeId(s_tabTips[code]));
        }
    const u32 remembered = InvAccountTabFromPref(PrefGetValue(INV_PREF_STORAGE_TAB), materials);
    if (remembered != TAB_NONE)
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, (void *)(unsigned_ptr)remembered, nullptr);
}

// Children come first and SetButtons last, because it looks the buttons up by their codes. The
// page control is subclassed before AddPages, so InvAccountPagesProc is already in place when
// pages arrive.
void OnCreate(const FrameMsgHdr &hdr, const InvAccountCreate *create) {
    // The create parameter is required: it says whether the material tab shows.
    const bool materials = create && create->materials;
    if (!create) LogPrintfA(2, "Inventory: the storage window came without its create parameter");
    const u32 id = hdr.frameId;
    const u32 pages = FrameCreate(id, 0x22300, INV_ACCOUNT_CHILD_PAGES, UiCtlPageProc, nullptr, u"Pages");
    if (pages) FrameSubclass(pages, InvAccountPagesProc, 0);
    AddPages(id, materials);
    if (const u32 gold = FrameCreate(id, 0x10300, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, nullptr, u"Gold"))
        FrameSubclass(gold, UiCtlHighlightProc, 0);
    FrameCreate(id, 0x20300, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_DEPOSIT),
                u"Deposit");
    FrameCreate(id, 0x20300, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnProc, (void *)TextEncodeId(TEXT_WITHDRAW),
                u"Withdraw");
    FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    // Both balances are watched, since a change in either can enable or disable both buttons.
    FrameRegisterMessage(id, UI_MSG_GOLD_CHARACTER_CHANGED);
    FrameRegisterMessage(id, UI_MSG_GOLD_STORAGE_CHANGED);
    FrameApplyForm(id, u"InvAccount");
    SetButtons(id);
}

} // namespace

// Limits the reported count to the tabs there are codes, tips and icons for: 20 reported panes
// give 14. Zero passes through unchanged.
u32 InvAccountPaneCount(u32 paneCount) {
    if (paneCount > INV_STORAGE_PANES)
        LogPrintfA(2, "Inventory: %u storage panes; %u are shown", paneCount, INV_STORAGE_PANES);
    return std::min(paneCount, INV_STORAGE_PANES);
}

// A full storage refuses even one coin, hence the strict comparison. This only decides whether the
// button is enabled; the amount is limited by GmGoldGetMaxDeposit.
bool InvAccountCanDeposit(u32 gold, u32 storage) {
    return gold > 0 && storage < INV_STORAGE_GOLD_MAX;
}

// The mirror of the deposit test: the limit checked is the character's, not the storage's.
bool InvAccountCanWithdraw(u32 gold, u32 storage) {
    return storage > 0 && gold < INV_CHARACTER_GOLD_MAX;
}

// The stored value may not fit this window. A remembered material tab, for example, gives TAB_NONE
// when the window is opened without materials, while 3 gives 3 either way.
u32 InvAccountTabFromPref(u32 value, bool materials) {
    if (value < INV_STORAGE_PANES) return value;
    if (value == INV_MATERIAL_TAB && materials) return value;
    return TAB_NONE;
}

i32 InvAccountProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The data points to the create parameter's pointer, which may itself be null; OnCreate copes
    // with that.
    case FRAME_MSG_CREATE: OnCreate(hdr, *(const InvAccountCreate *const *)data); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        switch (n.childCode) {
        case INV_ACCOUNT_CHILD_PAGES:
            // Stores the selected page, which AddPages reads back when the window is next created.
            if (n.notifyId == CTL_PAGE_NOTIFY_SELECT) PrefSetValue(INV_PREF_STORAGE_TAB, n.value1);
            return 0;
        // The second value is read as an array of at least five words; a null pointer or a zero
        // fifth word means no withdrawal.
        case INV_ACCOUNT_CHILD_GOLD:
            // The storage gold dragged out and released over the inventory withdraws.
            if (n.notifyId == FRAME_NOTIFY_EX && n.value2 && ((const u32 *)n.value2)[4])
                Press(hdr.frameId, false);
            return 0;
        case INV_ACCOUNT_CHILD_DEPOSIT:
            if (n.notifyId == FRAME_NOTIFY_EX) Press(hdr.frameId, true);
            return 0;
        case INV_ACCOUNT_CHILD_WITHDRAW:
            if (n.notifyId == FRAME_NOTIFY_EX) Press(hdr.frameId, false);
            return 0;
        case INV_ACCOUNT_CHILD_DEPOSIT_DIALOG:
        case INV_ACCOUNT_CHILD_WITHDRAW_DIALOG:
            // The first value is the chosen amount and the child code gives the direction. The
            // dialog is destroyed only after its answer has been used.
            if (n.notifyId == FRAME_NOTIFY_EX) {
                MoveGold(n.childCode == INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, n.value1);
                FrameDestroy(n.childId);
            }
            return 0;
        }
        return 0;
    }
    case UI_MSG_GOLD_CHARACTER_CHANGED:
    case UI_MSG_GOLD_STORAGE_CHANGED: SetButtons(hdr.frameId); return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // When nothing can be deposited the accept value is left untouched.
        if (drag.accept && drag.kind == INV_DRAG_GOLD_CHARACTER && GmGoldGetMaxDeposit())
            *drag.accept = INV_ACCEPT_GOLD;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // The limit is asked again because the gold may have changed during the drag. The drop
        // acts like the deposit button, so an amount above 1 still goes through the dialog.
        if (drag.kind == INV_DRAG_GOLD_CHARACTER && GmGoldGetMaxDeposit()) Press(hdr.frameId, true);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// The page control: a tab's drop goes to its page as a move into any free slot.
i32 InvAccountPagesProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The base procedure goes first to fill in the metrics; the two tab sizes are then replaced.
    // In the other order the base could overwrite them.
    if (hdr.msgId == CTL_PAGE_MSG_METRICS) {
        // The tabs: 43 x 32 icon buttons.
        const i32 result = FrameCallBaseProc(hdr, data, out);
        if (out) {
            CtlPageMetrics &m = *(CtlPageMetrics *)out;
            m.tabHeight = TAB_HEIGHT;
            m.tabMinWidth = TAB_WIDTH;
        }
        return result;
    }
    if (hdr.msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // IsBtnCode picks out notifications from tabs, as opposed to those from the pages
        // themselves.
        if (IsBtnCode((i32)n.childCode) && n.notifyId == TAB_NOTIFY_DROP && n.value2) {
            const u32 code = ~n.childCode;
            u32 page = 0;
            // The page stays 0 if the control has no frame for this code, and the drop then goes
            // nowhere. Otherwise the tab's two words are handed to the bag unchanged.
            FrameSendMessage(hdr.frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, (void *)(unsigned_ptr)code, &page);
            if (page) FrameSendMessage(page, INV_BAG_MSG_MOVE_IN, (void *)n.value2, nullptr);
            return 0;
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// A tab: an item held over it opens its pane; the material tab takes only items with an element.
i32 InvAccountTabProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        // The pane's icon, square with the smaller side, 10 in from the left and 4 above the top edge. It
        // lies in a layer above the tab's art: models of one layer draw in the order of their graphics ids,
        // not in the order they were added. Layer 1 is still drawn within the tab's outer clip, so the icon
        // may stand over the tab's top edge.
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 code = ~FrameGetChildCode(hdr.frameId);
        // Acts only in the pass that includes the icon's layer; other passes get just the base
        // painting. The code test also keeps the icon table from being read past its end.
        if ((paint.layers & (1u << TAB_ICON_LAYER)) && code <= INV_MATERIAL_TAB) {
            // A 43 x 32 tab gives a side of 32 and a square from (10, 4) to (42, 36), with y
            // growing upwards.
            const f32 side = std::min(paint.width, paint.height);
            const u32 icon = s_tabIcons[code];
            const FrameRect square{10, paint.height + 4 - side, 10 + side, paint.height + 4};
            FrameCallBaseProc(hdr, data, out);
            FrameAddArt(hdr.frameId, square, UiArtFile(INV_ART_TABS), {256, 256},
                        {icon % 8 * 32, icon / 8 * 32}, {32, 32}, 7, 0, TAB_ICON_LAYER, nullptr);
            return 0;
        }
        break;
    }
    case FRAME_MSG_DRAG_ENTER:
        // Data is present when a drag comes over the tab and null when it leaves, so leaving early
        // cancels the pending press.
        if (data)
            FrameTimerSet(hdr.frameId, TAB_TIMER, TAB_SECONDS);
        else
            FrameTimerKill(hdr.frameId, TAB_TIMER);
        return 0;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code == TAB_TIMER)
            FrameSendMessage(hdr.frameId, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        // The payload's first word is the item; 0 stands for no item and is refused below.
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        const bool material = ~FrameGetChildCode(hdr.frameId) == INV_MATERIAL_TAB;
        i32 accept = 0;
        if (drag.kind == INV_DRAG_ITEM && item &&
            (!material || Items().itemCliGetElement(item) != INV_ELEMENT_NONE))
            accept = INV_ACCEPT_GOLD;
        if (drag.accept) *drag.accept = accept;
        // Stops a refused item from opening the tab, such as one without an element held over the
        // material tab.
        if (!accept) FrameTimerKill(hdr.frameId, TAB_TIMER);
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const u32 item = drag.payload ? *(const u32 *)drag.payload : 0;
        const bool shift = (drag.modifiers & FRAME_MODIFIER_SHIFT) != 0;
        // The array lives only for this call. That is enough because InvAccountPagesProc passes it
        // on to the bag while the notification is being handled.
        const u32 move[2] = {item, shift ? 1u : 0u};
        FrameNotifyParent(hdr.frameId, TAB_NOTIFY_DROP, item, (unsigned_ptr)move);
        // With shift held the tab is also opened, after the move has been handed on; without it
        // the current page stays in view.
        if (shift) FrameSendMessage(hdr.frameId, CTL_BTN_MSG_PRESS, nullptr, nullptr);
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}
