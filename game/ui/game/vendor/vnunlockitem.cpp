// The unlock-item page: the player picks one of twelve item types, the server answers with its upgrades,
// the page groups them (by profession for upgrades of item type 0) and unlocks the selected one for the
// account with reward points or an unlock credit.
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/programmer/constchar.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/vendor/vnunlock.h"
#include "game/ui/uiapi.h"

namespace {

// Asks the server for one item type's upgrades, sorts the answer into groups and sends the
// selected upgrade as a transaction. Two lists are nested: the outer one holds groups, and a group
// holds its own list of upgrades, so the selected item is found by asking first the outer list and
// then the group. The page keeps only a pending flag; kind and price are handed to the summary and
// cost controls, and the cost control answers whether the pick can be paid. They must therefore be
// set before the Unlock button is refreshed.
constexpr u32 ITEM_TYPE_COMPONENT = 8;
// Has a second use as the creation value of a group without a header, which serves upgrades for
// types other than 0.
constexpr u32 PROFESSION_NONE = 11;
constexpr u32 STAT_REWARD_POINTS = 11;
constexpr u32 TEXT_TAG = 1076, TEXT_ANY_PROFESSION = 61766, TEXT_UNLOCK = 1072, TEXT_CANCEL = 967, TEXT_HELP = 1073;
constexpr u32 BTN_NOTIFY_CLICK = 6;
// Height the groups must keep; Layout gives up the summary and then the detail to preserve it.
constexpr f32 MIN_LIST_SPACE = 60;

enum : u32 {
    PAGE_CHILD_SUMMARY = 0,
    PAGE_CHILD_UNLOCK = 1,
    PAGE_CHILD_CANCEL = 2,
    PAGE_CHILD_ERROR = 3,
    PAGE_CHILD_DETAIL = 4,
    PAGE_CHILD_GROUPS = 5,
    PAGE_CHILD_POINTS = 6,
    PAGE_CHILD_COST = 7,
    PAGE_CHILD_HELP = 8,
    // The type buttons take codes 9 to 20, index added to this value, so a new child code must not
    // fall in that range.
    PAGE_CHILD_FIRST_TYPE = 9,
    TYPE_BUTTONS = 12,
};
// The order is that of the buttons from left to right, and the value is what goes to the server:
// button 1 holds 27.
constexpr u32 s_itemTypes[TYPE_BUTTONS] = {0, 27, 2, 15, 5, 26, 32, 35, 36, 12, 22, 40};

enum : u32 {
    // Sharing this number with the outer list's deselect means that a group losing the outer
    // selection also drops its inner one, so two groups do not keep selected items.
    GROUP_MSG_DROP_SELECTION = 70,
    GROUP_MSG_ADD_ITEM = 72, // data: const u32 * {item id}
    GROUP_MSG_GET_SELECTED = 74, // out: u32
};
// A group is an item of the outer list, so the page receives these wrapped in a note, with the
// group's code as itemCode.
enum : u32 {
    GROUP_NOTIFY_ACTIVATE = 8,
    GROUP_NOTIFY_DROPPED = 9,
    GROUP_NOTIFY_SELECTED = 10,
};
// Set by VnUnlockItemEntryProc and looked up in Entry::Refresh, which asserts that the child
// exists.
constexpr u32 TAG_CHILD = 4;

// The unlock cost of an upgrade (0: the account has it).
u32 UnlockCost(u32 item) {
    // Item 0 also gives 0, so a caller that must tell an empty element from an unlocked upgrade
    // has to test the id as well, as Entry::Refresh does.
    return item ? VnItems().itemCliGetUnlockId(item) : 0;
}

bool IsComponent(u32 item) {
    const UiItemData *data = VnItems().itemCliGetData(item);
    // An item without data counts as no component, so unknown ids are filtered out here.
    return data && data->itemType == ITEM_TYPE_COMPONENT;
}

// The unlock kind of an upgrade by its target type; none for an unlisted target.
u32 KindOf(u32 item) {
    // The component test comes first, since the target type is read only for components. Target 27
    // gives VN_UNLOCK_KIND_UPGRADE, target 3 gives none.
    if (!IsComponent(item)) return VN_UNLOCK_KIND_NONE;
    const u32 target = VnItems().itemCliGetComponentTargetType(item);
    if (target == 0) return VN_UNLOCK_KIND_UPGRADE_TYPE0;
    switch (target) {
    case 2: case 5: case 12: case 15: case 22: case 24: case 26: case 27: case 32:
    case 35: case 36: case 37: case 38: case 39: case 40: case 41: return VN_UNLOCK_KIND_UPGRADE;
    }
    return VN_UNLOCK_KIND_NONE;
}

// ---- The item element

class Entry : public VnItem {
public:
    void GetShowFlags(u32 *flags) override {
        ASSERTMSG(flags, "itemShowFlags");
        // Clears the lowest bit alone and leaves the caller's other flags: 7 becomes 6. It applies
        // to an element without an item too.
        if (!UnlockCost(m_itemId)) *flags &= ~1u;
    }
    void Refresh(bool force) override {
        const u32 tag = FrameGetChild(m_frame, TAG_CHILD);
        ASSERTMSG(tag, "tagFrameId");
        // The id is tested first because an empty element also has cost 0 and would otherwise show
        // the unlocked tag.
        const bool unlocked = m_itemId && !UnlockCost(m_itemId);
        FrameShow(tag, unlocked);
        // Chooses among four forms by two facts, unlocked or not and detail or list, so an element
        // changes its look as soon as its item does.
        FrameApplyForm(m_frame, unlocked ? (m_detail ? u"VnUnlockItem-Item-Unlocked-Detail" : u"VnUnlockItem-Item-Unlocked")
                                         : (m_detail ? u"VnUnlockItem-Item-Detail" : u"VnUnlockItem-Item"));
        VnItem::Refresh(force);
    }
    void SetTip() override {
        const GmTipItemMsgCreate record{m_itemId, 95};
        FrameSetTip(m_frame, 0, GmTipItemProc, &record, sizeof(record));
    }
};

i32 VnUnlockItemEntryProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Creation alone differs from the common item element; the other messages go to the shared
    // dispatcher.
    if (hdr.msgId != FRAME_MSG_CREATE) return VnItemDispatch(hdr, data, out, nullptr, u"VnItem", u"VnItem-Detail");
    // The tag exists before the element sets its item.
    Entry *entry = new Entry;
    *hdr.param = entry;
    const u32 tag = FrameCreate(hdr.frameId, 0x88000, TAG_CHILD, CtlTextProc, (void *)TextEncodeId(TEXT_TAG), u"TxtTag");
    // Hidden until Refresh knows whether the item is unlocked.
    FrameShow(tag, 0);
    VnItemBuild(entry, hdr.frameId, (const u32 *)VnCreateParam(data), u"VnItem", u"VnItem-Detail");
    const u32 color = UI_COLOR_TEXT;
    // The name child is not made here, so its colour can be set only after VnItemBuild.
    CtlTextMlSetColor(FrameGetChild(hdr.frameId, VN_ITEM_CHILD_NAME), &color);
    return 0;
}

// ---- A group

u32 GroupList(u32 group) {
    return FrameGetChild(group, 1);
}

// The header takes its measured height at the far end and the list gets the rest from 0. A group
// without a header gives the list the full height, and a closed group leaves its list unplaced.
void GroupLayout(u32 group, f32 width, f32 height) {
    const u32 header = FrameGetChild(group, 0), list = GroupList(group);
    f32 top = height;
    if (header) {
        const FrameVec2 h = FrameMeasure(header, {width, 0});
        top -= h.y;
        FrameSetPosition(header, {0, top}, {width, h.y});
    }
    if (FrameIsShown(list)) FrameSetPosition(list, {0, 0}, {width, top > 0 ? top : 0});
}

// A group has a list as child 1 and, unless its value is PROFESSION_NONE, a header as child 0. It
// is both the parent of the upgrade list and an item in the outer list, so it handles messages
// from both sides.
i32 VnUnlockItemGroupProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 group = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The replacement message does not say which group is meant, so the groups listen for it
        // and check whether the old item is theirs.
        FrameRegisterMessage(group, UI_MSG_UNLOCK_ITEM_DONE);
        const u32 profession = (u32)(unsigned_ptr)VnCreateParam(data);
        FrameSetUserData(group, profession);
        // Made before the header because the open state worked out below is applied to it.
        const u32 list = FrameCreate(group, 0x300, 1, CtlFrameListSelectableProc, nullptr, nullptr);
        if (profession != PROFESSION_NONE) {
            const wchar *caption = TextEncodeId(profession ? VnProfessionName(profession) : TEXT_ANY_PROFESSION);
            const u32 header = FrameCreate(group, 0x300, 0, UiCtlGroupHeaderProc, (void *)caption, nullptr);
            const u32 agent = VnChar().charCliAgentGetControlled();
            // Upgrades for no particular profession and those of the character's primary
            // profession start open; the others start closed.
            const bool open = profession == 0 || profession == VnChar().charCliAgentGetPrimaryProfession(agent);
            FrameSendMessage(header, UI_GROUP_HEADER_MSG_SET_OPEN, (void *)(unsigned_ptr)open, nullptr);
            FrameShow(list, open);
        }
        return 0;
    }
    case GROUP_MSG_DROP_SELECTION: // also the outer list's deselect
        CtlFrameListClearSelection(GroupList(group));
        return 0;
    case GROUP_MSG_ADD_ITEM: {
        const u32 item = *(const u32 *)data;
        u32 record = item;
        CtlFrameListAddItem(GroupList(group), 0, item, VnUnlockItemEntryProc, &record);
        // One more item changes the height the group measures, so the outer list has to place it
        // again.
        FrameInvalidatePosition(group);
        return 0;
    }
    case GROUP_MSG_GET_SELECTED: {
        ASSERTMSG(out, "itemId");
        u32 code = 0;
        *(u32 *)out = CtlFrameListGetSelection(GroupList(group), &code) ? code : 0;
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Header notification 6 carries the open state in value1. Hiding the list removes its
        // height from the group's measure, hence the new placement.
        if (n.childCode == 0 && n.notifyId == 6) {
            FrameShow(GroupList(group), n.value1 == 1);
            FrameInvalidatePosition(group);
        } else if (n.childCode == 1) {
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // The order matters: 7 makes the outer list select this group, then the item is
                // reported. In reverse, the page's Select would ask the outer list and not yet
                // find this group.
                FrameNotifyParent(group, 7, 0, 0);
                FrameNotifyParent(group, GROUP_NOTIFY_SELECTED, n.value1, 0);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                FrameNotifyParent(group, GROUP_NOTIFY_DROPPED, 0, 0);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2 &&
                       ((const CtlFrameListItemNote *)n.value2)->code == VN_ITEM_NOTIFY_ACTIVATE) {
                FrameNotifyParent(group, GROUP_NOTIFY_ACTIVATE, 0, 0);
            }
        }
        return 0;
    }
    case UI_MSG_UNLOCK_ITEM_DONE: {
        // {service, old item, new item}: the replacement takes the old item's place and selection.
        const GameMsgWords &m = *(const GameMsgWords *)data;
        const u32 list = GroupList(group), old = m.word[1], fresh = m.word[2];
        // Most groups leave here, as the old item is in none of their rows.
        if (!old || !CtlFrameListGetItemFrameId(list, old)) return 0;
        u32 prevFrame = 0, prev = 0, nextFrame = 0, next = 0, code = 0;
        // Neighbours and selection are read while the old item is still in the list; after message
        // 72 is sent for it they could no longer be found through its id.
        CtlFrameListGetItem(list, CTL_FRAMELIST_BEFORE, old, &prevFrame, &prev);
        CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, old, &nextFrame, &next);
        const bool selected = CtlFrameListGetSelection(list, &code) && code == old;
        CtlSendMsg72Value(list, old);
        // With no new item the old one has no successor, and neither placement nor selection
        // applies.
        if (!fresh) return 0;
        u32 record = fresh;
        CtlFrameListAddItem(list, 0, fresh, VnUnlockItemEntryProc, &record);
        // The new item is added first and then moved. Between A and B it lands after A; if the old
        // item came first, it lands before B; with no neighbours it stays where it was added.
        if (prevFrame)
            CtlFrameListMoveItem(list, fresh, CTL_FRAMELIST_AFTER, prev);
        else if (nextFrame)
            CtlFrameListMoveItem(list, fresh, CTL_FRAMELIST_BEFORE, next);
        if (selected) CtlFrameListSetSelection(list, fresh); // notifies 7 and 10 through the list
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        GroupLayout(group, s.clientWidth, s.clientHeight);
        return 0;
    }
    // Adds the header and, if open, the list: 20 and 114 give 134, and closing the group brings it
    // down to 20.
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        f32 height = 0;
        if (const u32 header = FrameGetChild(group, 0)) height += FrameMeasure(header, {m.availWidth, 0}).y;
        if (FrameIsShown(GroupList(group))) height += FrameMeasure(GroupList(group), {m.availWidth, 0}).y;
        *m.size = {m.availWidth, height};
        return 0;
    }
    case CTL_FRAMELIST_ITEM_MSG_SELECT: return 0; // the outer list's; its deselect is message 70
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The page

struct ItemPage {
    // Set from sending the transaction until it is confirmed or refused; it keeps Unlock disabled
    // meanwhile.
    u32 m_transactionPending = 0;
};

u32 Groups(u32 page) {
    return CtlViewGetPage(FrameGetChild(page, PAGE_CHILD_GROUPS));
}

// Asks the outer list for the group and the group for its item. Without a selected group the
// result is 0, even if an inner list still had a selection.
u32 SelectedItem(u32 page) {
    u32 code = 0;
    if (!CtlFrameListGetSelection(Groups(page), &code)) return 0;
    const u32 group = CtlFrameListGetItemFrameId(Groups(page), code);
    u32 item = 0;
    if (group) FrameSendMessage(group, GROUP_MSG_GET_SELECTED, nullptr, &item);
    return item;
}

void Refresh(u32 page, const ItemPage &p) {
    const u32 item = SelectedItem(page);
    // Starts at 0, so a cost control that leaves it untouched counts as not affordable.
    i32 affordable = 0;
    FrameSendMessage(FrameGetChild(page, PAGE_CHILD_COST), VN_REWARD_MSG_CAN_AFFORD, nullptr, &affordable);
    // Requires a selected item that is still locked, a pick that can be paid and no transaction
    // under way. UnlockCost is a test for locked here, not a comparison with the points.
    FrameEnable(FrameGetChild(page, PAGE_CHILD_UNLOCK),
                !p.m_transactionPending && item && UnlockCost(item) && affordable);
}

// Puts the dependent controls back to no pick. The kind is reset before Refresh, whose
// affordability question would otherwise be answered for the previous item.
void Deselect(u32 page, const ItemPage &p) {
    FrameSendMessage(FrameGetChild(page, PAGE_CHILD_SUMMARY), VN_SUMMARY_MSG_SET_KIND,
                     (void *)(unsigned_ptr)VN_UNLOCK_KIND_NONE, nullptr);
    const u32 cost = FrameGetChild(page, PAGE_CHILD_COST);
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)VN_UNLOCK_KIND_NONE, nullptr);
    FrameShow(cost, 0);
    const u32 detail = FrameGetChild(page, PAGE_CHILD_DETAIL);
    FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
    FrameShow(detail, 0);
    Refresh(page, p);
}

void Select(u32 page, const ItemPage &p, u32 item) {
    const u32 summary = FrameGetChild(page, PAGE_CHILD_SUMMARY), cost = FrameGetChild(page, PAGE_CHILD_COST);
    const u32 price = UnlockCost(item);
    // An unlocked upgrade has no price, so its kind becomes none as well, and neither credits nor
    // points are offered for it.
    const u32 kind = price ? KindOf(item) : VN_UNLOCK_KIND_NONE;
    FrameSendMessage(summary, VN_SUMMARY_MSG_SET_KIND, (void *)(unsigned_ptr)kind, nullptr);
    FrameSendMessage(cost, VN_REWARD_MSG_SET_KIND, (void *)(unsigned_ptr)kind, nullptr);
    if (price) FrameSendMessage(cost, VN_REWARD_MSG_SET_COST, (void *)(unsigned_ptr)price, nullptr);
    // An unlocked upgrade hides the cost but still shows its detail, so it can be inspected.
    FrameShow(cost, price != 0);
    const u32 detail = FrameGetChild(page, PAGE_CHILD_DETAIL);
    FrameSendMessage(detail, VnItemSetInfo, &item, nullptr);
    FrameShow(detail, 1);
    // Layout reserves room for the detail according to the selection, so the page has to be placed
    // again.
    FrameInvalidatePosition(page);
    Refresh(page, p);
}

void Fill(u32 page, const ItemPage &p, const GameMsgLists &m) {
    const u32 groups = Groups(page);
    // Sent before the loop, so it acts on the groups of an earlier answer and not on those about
    // to be added.
    CtlSendMsg70(groups);
    for (u32 i = 0; m.first && i < m.count; ++i) {
        const u32 item = m.first[i];
        // Target 0 passes once the item is a component; other targets must be among those KindOf
        // lists. Skipped ids are logged and the rest are still shown.
        if (!IsComponent(item) || (VnItems().itemCliGetComponentTargetType(item) != 0 && KindOf(item) == VN_UNLOCK_KIND_NONE)) {
            LogPrintfA(2, "Unlock items: item %u skipped (no upgrade of a listed item type)", item);
            continue;
        }
        // The code names the group in the outer list, while profession decides its header. An
        // upgrade for type 27 gets code 0 without a header; one for type 0 and profession 3 gets
        // code 3 with a header.
        u32 code = 0, profession = PROFESSION_NONE;
        if (VnItems().itemCliGetComponentTargetType(item) == 0) {
            code = VnItems().itemCliGetProfession(item);
            // Upgrades with no profession join group 0, which then gets the caption for any
            // profession because profession follows code.
            if (code == PROFESSION_NONE) code = 0;
            profession = code;
        }
        u32 group = CtlFrameListGetItemFrameId(groups, code);
        // A group is made when its first item appears, so professions without upgrades get no
        // empty header.
        if (!group) group = CtlFrameListAddItem(groups, 0x300, code, VnUnlockItemGroupProc, (void *)(unsigned_ptr)profession);
        ASSERTMSG(group, "itemListFrameId");
        FrameSendMessage(group, GROUP_MSG_ADD_ITEM, (void *)&item, nullptr);
    }
    // The contents have changed, so the button is worked out again from whatever selection
    // remains.
    Refresh(page, p);
}

void Create(u32 page, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_UNLOCK_ITEM,
              "createParam.service == CHAR_TRANSACTION_UNLOCK_ITEM");
    for (u32 msg : {UI_MSG_ACCOUNT_UNLOCK_VALUE_SET, UI_MSG_CHAR_STAT_CHANGED, UI_MSG_TRANSACTION_STARTED,
                    UI_MSG_UNLOCK_ITEM_RESULT, UI_MSG_TRANSACTION_DONE, UI_MSG_UNLOCK_ITEM_DONE})
        FrameRegisterMessage(page, msg);
    const u32 summary = FrameCreate(page, 0x1100, PAGE_CHILD_SUMMARY, VnAccountFeaturesSummaryProc, nullptr, nullptr);
    FrameSubclass(summary, UiCtlHighlightProc, UI_HIGHLIGHT_ART_8);
    FrameCreate(page, 0x20100, PAGE_CHILD_UNLOCK, UiCtlBtnProc, (void *)TextEncodeId(TEXT_UNLOCK), nullptr);
    FrameCreate(page, 0x20100, PAGE_CHILD_CANCEL, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CANCEL), nullptr);
    const u32 detail = FrameCreate(page, 0x1100, PAGE_CHILD_DETAIL, VnUnlockItemEntryProc, nullptr, nullptr);
    // Made without an item and hidden until Select gives it one.
    FrameShow(detail, 0);
    CtlViewFrameDesc groups{0x18000, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20100, PAGE_CHILD_GROUPS, UiCtlViewProc, &groups, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    FrameCreate(page, 0x2100, PAGE_CHILD_POINTS, VnRewardPointsProc, nullptr, nullptr);
    const u32 cost = FrameCreate(page, 0x1100, PAGE_CHILD_COST, VnRewardPointsProc, nullptr, nullptr);
    FrameShow(cost, 0);
    FrameCreate(page, 0x100, PAGE_CHILD_HELP, CtlTextMlProc, (void *)TextEncodeId(TEXT_HELP), nullptr);
    // Counts down from 11 to 0 without letting the unsigned index pass below zero inside the loop.
    // The extra style bit 0x80000 goes to the button created first, index 11.
    for (u32 i = TYPE_BUTTONS; i-- > 0;) {
        const u32 button = FrameCreate(page, i == TYPE_BUTTONS - 1 ? 0xC0000 : 0x40000, PAGE_CHILD_FIRST_TYPE + i,
                                       VnItemTypeButtonProc, nullptr, nullptr);
        FrameSendMessage(button, VN_PICKER_MSG_SET, (void *)(unsigned_ptr)s_itemTypes[i], nullptr);
    }
    // Must follow the loop: the page answers a picker's notification 7 by reading its value back,
    // so the value has to be there before the button is checked.
    FrameSendMessage(FrameGetChild(page, PAGE_CHILD_FIRST_TYPE), CTL_BTN_MSG_SET_CHECKED, (void *)1, nullptr);
}

// Places help, points and type buttons from the high end and the buttons, cost, summary and detail
// from 0 upward. The groups get the space between.
void Layout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    const f32 h = 16;
    f32 top = height;
    const u32 help = FrameGetChild(page, PAGE_CHILD_HELP);
    const FrameVec2 helpSize = FrameMeasure(help, {width, 0});
    top -= helpSize.y;
    FrameSetPosition(help, {0, top}, {width, helpSize.y});
    top -= h / 2;
    const u32 points = FrameGetChild(page, PAGE_CHILD_POINTS);
    const FrameVec2 pointsSize = FrameMeasure(points, {width, 0});
    top -= pointsSize.y;
    FrameSetPosition(points, {0, top}, {width, pointsSize.y});
    top -= 4;
    // Buttons are 32 wide with gaps of 4, so the twelfth starts at 396 and ends at 428, which fits
    // the measured width of 460.
    for (u32 i = 0; i < TYPE_BUTTONS; ++i)
        FrameSetPosition(FrameGetChild(page, PAGE_CHILD_FIRST_TYPE + i), {i * 36.0f, top - 32}, {32, 32});
    top -= 32 + 4;
    const u32 cancel = FrameGetChild(page, PAGE_CHILD_CANCEL), unlock = FrameGetChild(page, PAGE_CHILD_UNLOCK);
    FrameVec2 c = FrameMeasure(cancel, {0, 0}), u = FrameMeasure(unlock, {0, 0});
    c.x = c.x < 100 ? 100 : c.x;
    u.x = u.x < 100 ? 100 : u.x;
    FrameSetPosition(cancel, {width - c.x, 0}, c);
    FrameSetPosition(unlock, {width - c.x - u.x, 0}, u);
    f32 bottom = c.y > u.y ? c.y : u.y;
    const u32 cost = FrameGetChild(page, PAGE_CHILD_COST);
    const FrameVec2 costSize = FrameMeasure(cost, {width, 0});
    FrameSetPosition(cost, {width - costSize.x, bottom}, costSize);
    bottom += costSize.y + 5;
    const u32 summary = FrameGetChild(page, PAGE_CHILD_SUMMARY), detail = FrameGetChild(page, PAGE_CHILD_DETAIL);
    // Starts as depleted, so the summary stays hidden unless the control says that credits remain.
    i32 depleted = 1;
    FrameSendMessage(summary, VN_SUMMARY_MSG_IS_DEPLETED, nullptr, &depleted);
    const FrameVec2 s = FrameMeasure(summary, {width, 0}), d = FrameMeasure(detail, {width, 0});
    const bool hasDetail = SelectedItem(page) != 0;
    bool showSummary = !depleted, showDetail = hasDetail;
    // Reads the two flags by reference, so it gives a new total after one of them is dropped.
    auto used = [&] { return (showSummary ? s.y + 2 : 0) + (showDetail ? d.y + 8 : 0); };
    // The summary goes first and the detail only if that was not enough. With 200 free, a summary
    // of 60 and a detail of 90, 40 is left for the groups; without the summary it is 102, so the
    // detail stays.
    if (top - bottom - used() < MIN_LIST_SPACE) showSummary = false;
    if (top - bottom - used() < MIN_LIST_SPACE) showDetail = false;
    if (showSummary) {
        FrameSetPosition(summary, {0, bottom}, {width, s.y});
        bottom += s.y + 2;
    }
    // Called in both cases, because an earlier layout with more or less room may have left the
    // other state.
    FrameShow(summary, showSummary);
    if (showDetail) {
        FrameSetPosition(detail, {0, bottom}, {width, d.y});
        bottom += d.y + 8;
    }
    FrameShow(detail, showDetail);
    // If the two ends have met, the groups get height 0 instead of a negative one.
    FrameSetPosition(FrameGetChild(page, PAGE_CHILD_GROUPS), {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

i32 PageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    ItemPage *p = VnInstance<ItemPage>(hdr);
    const u32 page = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        VnInstanceMake<ItemPage>(hdr);
        Create(page, (const VnTabDesc *)VnCreateParam(data));
        // The instance is fetched anew, as p was read before it was made.
        Refresh(page, *VnInstance<ItemPage>(hdr));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<ItemPage>(hdr); break;
    case VnPageSwitched: return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(page, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {460, 460}; return 0;
    }
    if (!p) return FrameDefProc(hdr, data, out);
    switch (hdr.msgId) {
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode >= PAGE_CHILD_FIRST_TYPE && n.childCode < PAGE_CHILD_FIRST_TYPE + TYPE_BUTTONS &&
            n.notifyId == 7) {
            u32 type = 0;
            FrameSendMessage(n.childId, VN_PICKER_MSG_GET, nullptr, &type);
            // The old groups and the pick are dealt with before the request goes out, so no
            // upgrade of the former type stays selected while the answer is awaited.
            CtlSendMsg70(Groups(page));
            Deselect(page, *p);
            // The top byte 0x0F marks a request for an item type, and the mask keeps the type out
            // of it: type 27 is sent as 0x0F00001B.
            VnChar().charCliSendDialogAnswer(0x0F000000 | (type & 0xFFFFFF));
        } else if (n.childCode == PAGE_CHILD_GROUPS && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            if (note.code == GROUP_NOTIFY_SELECTED) Select(page, *p, note.value1);
            if (note.code == GROUP_NOTIFY_DROPPED) {
                u32 code = 0;
                // Another group took the selection: that one's notifications follow.
                if (!CtlFrameListGetSelection(Groups(page), &code) || code == note.itemCode) Deselect(page, *p);
            }
            if (note.code == GROUP_NOTIFY_ACTIVATE)
                FrameSendMessage(FrameGetChild(page, PAGE_CHILD_UNLOCK), CTL_BTN_MSG_PRESS, nullptr, nullptr);
        } else if (n.childCode == PAGE_CHILD_UNLOCK && n.notifyId == BTN_NOTIFY_CLICK) {
            // Refresh disables the button in both asserted cases, so reaching this point with
            // either means that state and button have drifted apart.
            ASSERTMSG(!p->m_transactionPending, "!m_transactionPending");
            const u32 item = SelectedItem(page);
            ASSERTMSG(item, "haveSelection && selectedItemId");
            const u8 quantity[1] = {1};
            // Sends one item with quantity 1 and no price, since the cost and the means of payment
            // are not among the values given here.
            VnChar().charCliTransactItems(CHAR_TRANSACTION_UNLOCK_ITEM, 0, 0, nullptr, nullptr, 0, 1, &item, quantity);
            p->m_transactionPending = 1;
            Refresh(page, *p);
        } else if (n.childCode == PAGE_CHILD_CANCEL && n.notifyId == BTN_NOTIFY_CLICK) {
            FrameNotifyParent(page, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        }
        return 0;
    }
    case UI_MSG_UNLOCK_ITEM_RESULT: {
        const GameMsgLists &m = *(const GameMsgLists *)data;
        // The same message can carry lists for another service, which must not fill this page.
        if (m.kind == CHAR_TRANSACTION_UNLOCK_ITEM) Fill(page, *p, m);
        return 0;
    }
    case UI_MSG_TRANSACTION_DONE:
        // Without a pending request the message is ignored, so the sound answers this page's own
        // unlock. The item's new state arrives separately with UI_MSG_UNLOCK_ITEM_DONE.
        if (((const UiMsgValue *)data)->value == CHAR_TRANSACTION_UNLOCK_ITEM && p->m_transactionPending) {
            p->m_transactionPending = 0;
            Refresh(page, *p);
            UiSoundCreate(VN_SOUND_TRANSACTION, nullptr);
        }
        return 0;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        if (refusal.a != CHAR_TRANSACTION_UNLOCK_ITEM || !p->m_transactionPending) return 0;
        // Cleared before Refresh, so that the player can try again after a refusal.
        p->m_transactionPending = 0;
        Refresh(page, *p);
        VnShowRefusal(page, PAGE_CHILD_ERROR, refusal.a, refusal.b);
        return 0;
    }
    // The groups handle this message too and may swap the selected item for its replacement; the
    // button has to follow.
    case UI_MSG_UNLOCK_ITEM_DONE: Refresh(page, *p); return 0;
    case UI_MSG_CHAR_STAT_CHANGED:
        if (*(const u32 *)data == STAT_REWARD_POINTS) Refresh(page, *p);
        return 0;
    // A changed credit can deplete the summary or fill it again, and Layout is where that is
    // asked, so a new placement is requested.
    case UI_MSG_ACCOUNT_UNLOCK_VALUE_SET: FrameInvalidatePosition(page); return 0;
    }
    return FrameDefProc(hdr, data, out);
}

} // namespace

i32 VnUnlockItemPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return PageProc(hdr, data, out);
}

// Gives other code the kind by target type alone. Unlike Select it does not look at the price, so
// an unlocked upgrade still returns its kind.
u32 VnUnlockItemKind(u32 item) {
    return KindOf(item);
}
