// The merchants' view of the player's own items: six groups (equipped items and the five basic bags), each a
// heading over a list of item rows, one selection across all of them, and the row of bag toggles whose
// states the flag preferences keep.
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/hud/gmgold.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uitip.h"

namespace {

// Each group has two entries in the page's list: its heading under codes 0 to 5 and its row list
// under codes 7 to 12. OnNotify tells the two apart by comparing the code with GROUP_LIST_FIRST.
constexpr u32 GROUPS = 6;
constexpr u32 GROUP_LIST_FIRST = 7;
constexpr u32 ITEM_TYPE_NEVER_LISTED = 6;
constexpr u32 TEXT_EQUIPPED = 1042, TEXT_EMPTY_GROUP = 1041, TEXT_GOLD = 1043;
constexpr u32 EQUIP_SLOTS = 9;

// Child codes of the inventory frame. OnNotify compares them with the childCode of a notification
// to learn which part sent it.
enum : u32 {
    INV_CHILD_BAGS = 0,
    INV_CHILD_GOLD = 1,
    INV_CHILD_LIST = 2,
    INV_CHILD_GOLD_LABEL = 3,
};
// What the row of toggles sends its parent, with the bag in value1. The numbers overlap with what
// a toggle button sends the row: there 7 means switched on and 8 switched off, while here 7 means
// hidden. BagsNotify translates between the two.
enum : u32 {
    BAGS_NOTIFY_SHOWN = 6,
    BAGS_NOTIFY_HIDDEN = 7,
};

// Groups in their order: equipped (bag 21), then bags 0 to 4.
u32 GroupBag(u32 group) {
    // Group 3 gives bag 2, and BagGroup(2) leads back to group 3.
    return group == 0 ? VN_BAG_EQUIPPED : group - 1;
}
// The inverse of GroupBag: bag 21 gives 0 and bag 4 gives 5, while a bag such as 9 gives -1.
// Callers test for the negative value before they use the result as a list code.
i32 BagGroup(u32 bag) {
    if (bag == VN_BAG_EQUIPPED) return 0;
    return bag < 5 ? (i32)bag + 1 : -1;
}

// The state behind one inventory frame. Which bags are shown is not kept here but asked of the
// toggles through BagShown, and the rows live in the frame lists, so only the filter and the
// selection need storing.
struct Inventory {
    u32 frame = 0;
    // Returns true for an item whose row is to be hidden. With no filter set, no row is hidden by
    // it.
    VnInventoryFilter filter = nullptr;
    u32 filterValue = 0;
    FrameProc itemProc = nullptr;
    // A bag number, not a group index. It forms a pair with selectedItem: Select keeps -1 here
    // whenever selectedItem is 0, and MoveSelection relies on that.
    i32 selectedBag = -1;
    u32 selectedItem = 0;
};

// The page is itself a frame list inside the scrolling view, holding the headings and the group
// lists as its items.
u32 Page(const Inventory &inv) {
    return CtlViewGetPage(FrameGetChild(inv.frame, INV_CHILD_LIST));
}
u32 GroupList(const Inventory &inv, u32 group) {
    return CtlFrameListGetItemFrameId(Page(inv), GROUP_LIST_FIRST + group);
}
u32 Heading(const Inventory &inv, u32 group) {
    return CtlFrameListGetItemFrameId(Page(inv), group);
}
// Asks the toggle for its checked state at the moment of the call. Code that changes a toggle must
// therefore do so before it reports the change, or the selection logic works with the old state. A
// message left unanswered counts as hidden.
bool BagShown(const Inventory &inv, u32 bag) {
    u32 shown = 0;
    FrameSendMessage(FrameGetChild(inv.frame, INV_CHILD_BAGS), VnBagSelectIsSelected,
                     (void *)(unsigned_ptr)bag, &shown);
    return shown != 0;
}
// Rows are added under their item id, so the id serves as the lookup code within the group's list.
// The result is 0 for a bag without a group.
u32 Row(const Inventory &inv, u32 bag, u32 item) {
    const i32 group = BagGroup(bag);
    return group < 0 ? 0 : CtlFrameListGetItemFrameId(GroupList(inv, (u32)group), item);
}

// Names the group after its bag item, or with a fixed text for equipped items, and wraps that name
// in the empty-group text when no row is shown. The result depends on the rows' visibility, so it
// has to run after a row is added, removed, hidden or shown.
void UpdateHeading(const Inventory &inv, u32 group) {
    const u32 heading = Heading(inv, group);
    if (!heading) return;
    const wchar *text = nullptr;
    const u32 bag = GroupBag(group);
    if (bag == VN_BAG_EQUIPPED) {
        text = TextEncodeId(TEXT_EQUIPPED);
    } else if (const u32 bagItem = VnItems().itemCliBagSlotGetItem(bag)) {
        text = VnItems().itemCliGetName(bagItem, 2, 0);
    }
    // Covers both a slot without a bag item and an item that yields no name.
    if (!text) text = u"";
    const u32 list = GroupList(inv, group);
    u32 first = 0, code = 0;
    // Only shown rows count, so a group whose rows are all hidden by the filter gets the empty
    // wording too.
    if (list) CtlFrameListGetShownItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    if (first && !*text)
        CtlTextSetText(heading, u""); // no bag item to name (an empty text is no coded string)
    else if (first)
        CtlTextSetCodedText(heading, text);
    else
        CtlTextSetCodedText(heading, TextEncode(TEXT_EMPTY_GROUP, {TextParamCoded(10, text)}));
}

// The one place that changes the selection: it unmarks the old row, stores the new pair, marks the
// new row and tells the parent. Item 0 clears the selection. The parent receives a pointer to
// selectedItem, or 0 when nothing is selected.
void Select(Inventory *inv, i32 bag, u32 item) {
    // Selecting the same row again sends nothing. The bag is compared as well as the item, because
    // a row is identified by both.
    if (bag == inv->selectedBag && item == inv->selectedItem) return;
    if (inv->selectedBag >= 0)
        if (const u32 row = Row(*inv, (u32)inv->selectedBag, inv->selectedItem))
            FrameSendMessage(row, VnItemDeselect, nullptr, nullptr);
    // Keeps the pair consistent: without an item there is no selected bag either.
    if (!item) bag = -1;
    // The fields are set before the notification, since that hands out the address of selectedItem
    // and the parent may read it at once.
    inv->selectedBag = bag;
    inv->selectedItem = item;
    if (item) {
        if (const u32 row = Row(*inv, (u32)bag, item)) FrameSendMessage(row, VnItemSelect, nullptr, nullptr);
        FrameNotifyParent(inv->frame, VN_INVENTORY_NOTIFY_SELECTION, 0, (unsigned_ptr)&inv->selectedItem);
    } else {
        FrameNotifyParent(inv->frame, VN_INVENTORY_NOTIFY_SELECTION, 0, 0);
    }
}

// The first (or last) shown row of a group whose bag is shown, or after / before a row; 0 when none.
u32 ShownRow(const Inventory &inv, u32 group, u32 relation, u32 sibling) {
    // A group with its toggle off offers no row, whatever its list holds. This is what lets
    // MoveSelection leave a bag that has just been hidden.
    if (!BagShown(inv, GroupBag(group))) return 0;
    const u32 list = GroupList(inv, group);
    u32 frame = 0, code = 0;
    if (list) CtlFrameListGetShownItem(list, relation, sibling, &frame, &code);
    // The code found is the item id, because AddItem uses the id as the row's code.
    return frame ? code : 0;
}

// Moves the selection to the nearest other shown row, or clears it when there is none. The old row
// must still be in its list, because the searches for the row after and before start from it.
void MoveSelection(Inventory *inv) {
    const i32 start = inv->selectedBag >= 0 ? BagGroup((u32)inv->selectedBag) : 0;
    const bool had = inv->selectedItem != 0;
    // Forward: the next row of the current group, then the first rows of the following groups.
    u32 item = had ? ShownRow(*inv, (u32)start, CTL_FRAMELIST_AFTER, inv->selectedItem)
                   : ShownRow(*inv, (u32)start, CTL_FRAMELIST_FIRST, 0);
    if (item) return Select(inv, (i32)GroupBag((u32)start), item);
    for (u32 g = (u32)start + 1; g < GROUPS; ++g)
        if ((item = ShownRow(*inv, g, CTL_FRAMELIST_FIRST, 0))) return Select(inv, (i32)GroupBag(g), item);
    // Without a selection the forward search began at group 0 and has tried all six groups, so
    // there is nothing left to look at.
    if (!had) return Select(inv, -1, 0);
    // Backward: the row before, then the last rows of the preceding groups, cyclically.
    if ((item = ShownRow(*inv, (u32)start, CTL_FRAMELIST_BEFORE, inv->selectedItem)))
        return Select(inv, (i32)GroupBag((u32)start), item);
    // Adding GROUPS before subtracting keeps the unsigned value from going below zero. From start
    // 1 the steps visit groups 0, 5, 4, 3 and 2; the start group itself is not visited again.
    for (u32 step = 1; step < GROUPS; ++step) {
        const u32 g = ((u32)start + GROUPS - step) % GROUPS;
        if ((item = ShownRow(*inv, g, CTL_FRAMELIST_LAST, 0))) return Select(inv, (i32)GroupBag(g), item);
    }
    Select(inv, -1, 0);
}

// Takes a row out of its group and moves the selection off it first. An item that has no row there
// is ignored, so AddItem can call this for an item it has not listed yet.
void RemoveItem(Inventory *inv, u32 bag, u32 item) {
    const i32 group = BagGroup(bag);
    if (group < 0) return;
    const u32 list = GroupList(*inv, (u32)group);
    if (!list || !CtlFrameListGetItemFrameId(list, item)) return;
    // This must come before the list changes, as MoveSelection looks for neighbours relative to
    // the row that is leaving.
    if (inv->selectedItem == item && inv->selectedBag == (i32)bag) MoveSelection(inv);
    if (inv->selectedItem == item && inv->selectedBag == (i32)bag) Select(inv, -1, 0);
    CtlSendMsg72Value(list, item);
    UpdateHeading(*inv, (u32)group);
}

// Creates the row for an item, hidden or not, and refreshes the heading. Item 0 is ignored, which
// lets Create pass on the result for an empty equipment slot unchecked.
void AddItem(Inventory *inv, u32 bag, u32 item) {
    const i32 group = BagGroup(bag);
    if (group < 0 || !item) return;
    const UiItemData *data = VnItems().itemCliGetData(item);
    if (!data || data->itemType == ITEM_TYPE_NEVER_LISTED) return;
    // An item reported again replaces its old row instead of appearing twice. If that row was
    // selected, the selection moves to another row and does not come back by itself.
    RemoveItem(inv, bag, item);
    const u32 list = GroupList(*inv, (u32)group);
    // The row's create record is a single word, the item id, which VnItemBuild reads from the
    // start of the record.
    u32 record = item;
    const u32 row = CtlFrameListAddItem(list, 0, item, inv->itemProc, &record);
    if (!row) return;
    // A filtered item still gets its row, only hidden, so that a later UI_MSG_ITEM_CHANGED can
    // show it without building it again.
    const bool hidden = inv->filter && inv->filter(item, inv->filterValue);
    if (hidden) CtlFrameListShowItem(list, item, 0);
    UpdateHeading(*inv, (u32)group);
    // The first visible row to arrive while nothing is selected becomes the selection, so a
    // freshly filled inventory starts with one if a shown bag has a visible row.
    if (!inv->selectedItem && !hidden && BagShown(*inv, bag)) Select(inv, (i32)bag, item);
    FrameNotifyParent(inv->frame, VN_INVENTORY_NOTIFY_ADDED, item, 0);
}

// Shows or hides the heading together with its list. The toggle must already have its new state,
// because MoveSelection asks BagShown. Showing a group takes the selection only if there is none;
// hiding one moves it only if it lay in that bag.
void ShowGroup(Inventory *inv, u32 group, bool show) {
    const u32 page = Page(*inv);
    CtlFrameListShowItem(page, group, show);
    CtlFrameListShowItem(page, GROUP_LIST_FIRST + group, show);
    if (show) {
        UpdateHeading(*inv, group);
        if (!inv->selectedItem) MoveSelection(inv);
    } else if (inv->selectedItem && inv->selectedBag == (i32)GroupBag(group)) {
        MoveSelection(inv);
    }
}

// Builds the frame and then fills it. The toggles come before the groups, whose visibility is read
// from them, and itemProc is settled before the first AddItem, which creates rows with it.
void Create(u32 frame, Inventory *inv, const VnPlayerInventoryCreate *create) {
    inv->frame = frame;
    if (create) {
        inv->filter = create->filter;
        inv->filterValue = create->filterValue;
        inv->itemProc = create->itemProc;
    }
    if (!inv->itemProc) inv->itemProc = VnItemProc;
    for (u32 msg : {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_EQUIPMENT_CHANGED, UI_MSG_ITEM_UNEQUIPPED,
                    UI_MSG_ITEM_CHANGED})
        FrameRegisterMessage(frame, msg);
    FrameCreate(frame, create ? create->bagSelectStyle : 0, INV_CHILD_BAGS, VnBagSelectProc, nullptr,
                u"BagSelect");
    FrameCreate(frame, 0xC000, INV_CHILD_GOLD, GmGoldProc, nullptr, u"GoldInv");
    // The view creates its page from this descriptor, which makes the page a frame list able to
    // hold headings and group lists.
    CtlViewFrameDesc pageDesc{0, CtlFrameListProc, nullptr};
    const u32 view = FrameCreate(frame, 0x20000, INV_CHILD_LIST, UiCtlViewProc, &pageDesc, u"ListItems");
    FrameSubclass(view, UiCtlHighlightProc, 0);
    const u32 label = FrameCreate(frame, 0x10000, INV_CHILD_GOLD_LABEL, CtlTextProc,
                                  (void *)TextEncodeId(TEXT_GOLD), u"TxtGold");
    const u32 color = UI_COLOR_TEXT_SELECTED;
    CtlTextSetColor(label, &color);
    const u32 page = CtlViewGetPage(view);
    for (u32 g = 0; g < GROUPS; ++g) {
        CtlFrameListAddItem(page, 0xA4000, g, UiCtlTextProc, nullptr);
        CtlFrameListAddItem(page, 0, GROUP_LIST_FIRST + g, CtlFrameListProc, nullptr);
    }
    FrameApplyForm(frame, u"VnPlayerInventory");
    // Brings each group in line with the state its toggle was created with. The headings are set
    // here because a group that receives no item gets no update from AddItem.
    for (u32 g = 0; g < GROUPS; ++g) {
        const bool shown = BagShown(*inv, GroupBag(g));
        CtlFrameListShowItem(page, g, shown);
        CtlFrameListShowItem(page, GROUP_LIST_FIRST + g, shown);
        UpdateHeading(*inv, g);
    }
    const UiItemCliProcs &items = VnItems();
    const u32 inventory = items.itemCliGetPlayerInventoryId();
    // An inventory id of 0 skips the equipped items altogether.
    for (u32 slot = 0; inventory && slot < EQUIP_SLOTS; ++slot)
        AddItem(inv, VN_BAG_EQUIPPED, items.itemCliInventoryGetEquipped(inventory, slot, nullptr));
    TArray<u32> ids;
    // One array serves all five bags, so the loop relies on each call replacing the previous bag's
    // ids.
    for (u32 bag = 0; bag < 5; ++bag) {
        items.itemCliBagSlotGetItems(bag, &ids);
        for (u32 i = 0; i < ids.Count(); ++i) AddItem(inv, bag, ids[i]);
    }
}

// Handles two sources: the toggles, which show or hide a group, and the rows, whose notifications
// arrive wrapped twice, once by the group's list and once by the page.
void OnNotify(Inventory *inv, const FrameNotifyData &n) {
    if (n.childCode == INV_CHILD_BAGS) {
        const i32 group = BagGroup(n.value1);
        if (group >= 0 && (n.notifyId == BAGS_NOTIFY_SHOWN || n.notifyId == BAGS_NOTIFY_HIDDEN))
            ShowGroup(inv, (u32)group, n.notifyId == BAGS_NOTIFY_SHOWN);
        return;
    }
    if (n.childCode != INV_CHILD_LIST || n.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n.value2) return;
    // A group list passes its row's notification on through the page.
    const CtlFrameListItemNote &outer = *(const CtlFrameListItemNote *)n.value2;
    // Headings have codes below 7 and are dropped here. For a press in bag 1 the outer code is 9:
    // 9 - 7 gives group 2, and GroupBag(2) gives bag 1. The inner record then carries the item id.
    if (outer.itemCode < GROUP_LIST_FIRST || outer.code != CTL_FRAMELIST_NOTIFY_ITEM || !outer.value2) return;
    const CtlFrameListItemNote &row = *(const CtlFrameListItemNote *)outer.value2;
    const u32 bag = GroupBag(outer.itemCode - GROUP_LIST_FIRST);
    // A press changes the selection, whereas an activation is only handed to the parent with its
    // item id.
    if (row.code == VN_ITEM_NOTIFY_PRESS)
        Select(inv, (i32)bag, row.itemCode);
    else if (row.code == VN_ITEM_NOTIFY_ACTIVATE)
        FrameNotifyParent(inv->frame, VN_INVENTORY_NOTIFY_ACTIVATE, row.itemCode, 0);
}

// Keeps the rows in step with the item messages. UI_MSG_ITEM_CHANGED comes first because its
// words[0] is the item; in the other messages words[0] is the inventory, words[1] the item and,
// for bags, words[2] the bag.
void OnItemMessage(Inventory *inv, u32 msgId, const u32 *words) {
    const UiItemCliProcs &items = VnItems();
    if (msgId == UI_MSG_ITEM_CHANGED) {
        const u32 item = words[0];
        const u32 bag = items.itemCliGetBagSlot(item);
        const i32 group = BagGroup(bag);
        if (group <= 0) return; // equipped items lie in no bag
        const u32 list = GroupList(*inv, (u32)group);
        if (!list || !CtlFrameListGetItemFrameId(list, item)) return;
        // A change to the item can alter the filter's verdict, so it is asked again and the
        // existing row is shown or hidden to match.
        const bool hidden = inv->filter && inv->filter(item, inv->filterValue);
        // The selection leaves before the row is hidden, while the row can still serve as the
        // starting point of the search.
        if (hidden && inv->selectedItem == item) MoveSelection(inv);
        CtlFrameListShowItem(list, item, !hidden);
        UpdateHeading(*inv, (u32)group);
        return;
    }
    // Changes to inventories other than the player's are ignored.
    if (words[0] != items.itemCliGetPlayerInventoryId()) return;
    switch (msgId) {
    case UI_MSG_BAG_CHANGED: AddItem(inv, words[2], words[1]); break;
    case UI_MSG_ITEM_MOVED: RemoveItem(inv, words[2], words[1]); break;
    case UI_MSG_EQUIPMENT_CHANGED: AddItem(inv, VN_BAG_EQUIPPED, words[1]); break;
    case UI_MSG_ITEM_UNEQUIPPED: RemoveItem(inv, VN_BAG_EQUIPPED, words[1]); break;
    }
}

// Looks only in bags 0 to 4. An item whose bag slot lies outside that range gives 0, as does one
// without a row.
u32 ItemFrame(const Inventory &inv, u32 item) {
    const u32 bag = VnItems().itemCliGetBagSlot(item);
    return bag < 5 ? Row(inv, bag, item) : 0;
}

// ---- The bag toggles

constexpr u32 BAG_BUTTON_MSG_SET_BAG = 81;
constexpr u32 TEXT_EQUIPPED_TIP = 1042;

// Creates one check button for the equipped items and one for each bag. A button's child code is
// its bag number, which is why BagsNotify and VnBagSelectIsSelected can use the code as the bag
// directly.
void BagsCreate(u32 frame) {
    FrameRegisterMessage(frame, UI_MSG_INVENTORY_FIRST_USE);
    FrameRegisterMessage(frame, UI_MSG_INVENTORY_LIMITS_CHANGED);
    const u32 equipped =
        FrameCreate(frame, CTL_BTN_STYLE_CHECK, VN_BAG_EQUIPPED, VnBagButtonProc, nullptr, nullptr);
    FrameSendMessage(equipped, BAG_BUTTON_MSG_SET_BAG, (void *)(unsigned_ptr)VN_BAG_EQUIPPED, nullptr);
    // The equipped toggle starts from a style of the frame, not from a stored preference.
    FrameSendMessage(equipped, CTL_BTN_MSG_SET_CHECKED,
                     (void *)(unsigned_ptr)FrameTestStyles(frame, VN_BAG_SELECT_STYLE_EQUIPPED), nullptr);
    FrameSetTip(equipped, 0, UiTipTextProc, TextEncodeId(TEXT_EQUIPPED_TIP), 0);
    for (u32 bag = 0; bag < 5; ++bag) {
        const u32 button = FrameCreate(frame, CTL_BTN_STYLE_CHECK, bag, VnBagButtonProc, nullptr, nullptr);
        FrameSendMessage(button, BAG_BUTTON_MSG_SET_BAG, (void *)(unsigned_ptr)bag, nullptr);
        const u32 bagItem = VnItems().itemCliBagSlotGetItem(bag);
        // A slot without a bag item has a disabled toggle until UI_MSG_INVENTORY_FIRST_USE enables
        // it.
        FrameEnable(button, bagItem != 0);
        if (!bagItem) continue; // an empty slot's preference is neither read nor written
        // The size is in bytes and includes the terminator: a name of 4 characters gives (4 + 1) *
        // 2 = 10.
        if (const wchar *name = VnItems().itemCliGetName(bagItem, 2, 0))
            FrameSetTip(button, 0, UiTipTextProc, name, (StrLen(name) + 1) * sizeof(wchar));
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED,
                         (void *)(unsigned_ptr)PrefGetFlag(VnBagGetPrefFlag(bag)), nullptr);
    }
}

void BagsLayout(u32 frame) {
    float x = 0;
    // Equipped stands at x 0 and bags 0 to 4 follow at 32 to 160, which fills the 192 by 32
    // measured in VnBagSelectProc.
    for (u32 code : {VN_BAG_EQUIPPED, 0u, 1u, 2u, 3u, 4u}) {
        if (const u32 button = FrameGetChild(frame, code)) FrameSetPosition(button, {x, 0}, {32, 32});
        x += 32;
    }
}

// Stores a user's switch in the bag's preference and then passes it to the inventory as shown or
// hidden. The equipped toggle has no preference and is only passed on.
void BagsNotify(u32 frame, const FrameNotifyData &n) {
    const u32 bag = n.childCode;
    if (n.notifyId == 7) {
        if (bag != VN_BAG_EQUIPPED) PrefSetFlag(VnBagGetPrefFlag(bag), 1);
        FrameNotifyParent(frame, BAGS_NOTIFY_SHOWN, bag, 0);
    } else if (n.notifyId == 8) {
        if (bag != VN_BAG_EQUIPPED) PrefSetFlag(VnBagGetPrefFlag(bag), 0);
        FrameNotifyParent(frame, BAGS_NOTIFY_HIDDEN, bag, 0);
    }
}

u32 IsChecked(u32 button) {
    u32 checked = 0;
    if (button) FrameSendMessage(button, CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    return checked;
}

} // namespace

// Until FRAME_MSG_CREATE has made the instance, inv is null, so the handlers check it and the
// queries answer 0.
i32 VnPlayerInventoryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Inventory *inv = VnInstance<Inventory>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr.frameId, VnInstanceMake<Inventory>(hdr),
               (const VnPlayerInventoryCreate *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<Inventory>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (inv) OnNotify(inv, *(const FrameNotifyData *)data);
        return 0;
    // The item id travels in the data pointer itself and is not an address.
    case VnPlayerInventoryGetItemFrame:
        ASSERTMSG(out, "frameId");
        *(u32 *)out = inv ? ItemFrame(*inv, (u32)(unsigned_ptr)data) : 0;
        return 0;
    case VnPlayerInventoryIsItemShown: {
        ASSERTMSG(out, "shown");
        const u32 row = inv ? ItemFrame(*inv, (u32)(unsigned_ptr)data) : 0;
        *(u32 *)out = row && FrameIsShown(row);
        return 0;
    }
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_EQUIPMENT_CHANGED:
    case UI_MSG_ITEM_UNEQUIPPED:
    case UI_MSG_ITEM_CHANGED:
        if (inv && data) OnItemMessage(inv, hdr.msgId, (const u32 *)data);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

i32 VnBagSelectProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: BagsCreate(hdr.frameId); return 0;
    case FRAME_MSG_SIZE: BagsLayout(hdr.frameId); return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {6 * 32, 32}; return 0;
    case FRAME_MSG_NOTIFY: BagsNotify(hdr.frameId, *(const FrameNotifyData *)data); return 0;
    case VnBagSelectIsSelected:
        ASSERTMSG(out, "selected");
        *(u32 *)out = IsChecked(FrameGetChild(hdr.frameId, (u32)(unsigned_ptr)data));
        return 0;
    // Both messages carry the inventory in words[0] and the bag slot in words[1]. Slots from 5
    // upwards have no toggle here and are ignored.
    case UI_MSG_INVENTORY_FIRST_USE:
    case UI_MSG_INVENTORY_LIMITS_CHANGED: {
        const u32 *words = (const u32 *)data;
        if (!words || words[0] != VnItems().itemCliGetPlayerInventoryId()) return 0;
        const u32 button = words[1] < 5 ? FrameGetChild(hdr.frameId, words[1]) : 0;
        if (!button) return 0;
        if (hdr.msgId == UI_MSG_INVENTORY_FIRST_USE) {
            FrameEnable(button, 1);
            // The check is set before the parent is told, because ShowGroup may search for a
            // selection and asks this toggle for its state.
            FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
            FrameNotifyParent(hdr.frameId, BAGS_NOTIFY_SHOWN, words[1], 0);
        } else {
            FrameEnable(button, 0);
            // Only a bag that was shown is reported as hidden. The check is cleared first so that
            // MoveSelection finds the bag closed.
            if (IsChecked(button)) {
                FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, (void *)0, nullptr);
                FrameNotifyParent(hdr.frameId, BAGS_NOTIFY_HIDDEN, words[1], 0);
            }
        }
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// Inherits from UiCtlBtnProc through the base class message and adds a fixed size and the bag
// number, kept in the frame's user data.
i32 VnBagButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: {
        FrameBaseClassData &base = *(FrameBaseClassData *)data;
        *base.baseProc = UiCtlBtnProc;
        return 0;
    }
    case BAG_BUTTON_MSG_SET_BAG: FrameSetUserData(hdr.frameId, (u32)(unsigned_ptr)data); return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {32, 32}; return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}
