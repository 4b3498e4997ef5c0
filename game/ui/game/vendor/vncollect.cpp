// The collector page: a number of trophies exchanged for one reward chosen from a list. The page counts the
// matching trophies the player carries, follows the bags while it is open, and gives the smallest stacks
// first.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/vendor/vnint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uimsg.h"

#include <algorithm>
#include <vector>

namespace {

// Create settles FLAG_BY_LOOT_DEF once, and it decides which kind of id Matches compares. Refresh
// recomputes FLAG_ENOUGH from the stacks. FLAG_ISSUED stands from the sent request until its
// answer, so that answers to a collect request this page did not send are ignored.
constexpr u32 FLAG_ENOUGH = 1, FLAG_ISSUED = 2, FLAG_BY_LOOT_DEF = 4;
constexpr u32 ITEM_FLAG_LOOT_DEF = 0x40;
constexpr u32 CARRIED_MAX = 54;
constexpr u32 CARRIED_BAGS = 5; // bag slots 0-4
constexpr u32 BTN_NOTIFY_CLICK = 6;
constexpr u32 SOUND_DONE = 144760;
constexpr u32 TEXT_COUNT = 4, TEXT_MISSING = 969, TEXT_EXCHANGE = 970, TEXT_ACCEPT = 971, TEXT_EXIT = 967;
constexpr f32 REWARD_DETAIL = 104, LIST_MIN = 90;

enum : u32 {
    CHILD_COUNT = 0,
    CHILD_MISSING = 1,
    CHILD_TEXT = 2,
    CHILD_IMAGE = 3,
    CHILD_LIST = 4,
    CHILD_DETAIL = 5,
    CHILD_EXCHANGE = 6,
    CHILD_EXIT = 7,
    CHILD_ERROR = 8,
};

// State of one page, made on the create message and freed on destroy. A countNeeded of 0 means
// that no trophy is asked for; the trophy fields then play no part.
struct CollectPage {
    u32 frame = 0;
    u32 m_flags = 0;
    u32 countNeeded = 0;
    u32 trophyDef = 0;
    u32 trophyItem = 0;
    // The order is what lets Find search by halves; a repeated id would have its quantity counted
    // twice in Refresh and be offered twice in Exchange.
    TArray<u32> trophyItemStacks{64}; // sorted by item id, no repeats
};

// Has to read the same kind of id that Create stored in trophyDef, hence the shared flag: a loot
// id and an item id with equal numbers would otherwise pass as a match.
bool Matches(const CollectPage &p, u32 item) {
    if (!p.countNeeded || !item) return false;
    u32 def = 0;
    const UiItemCliProcs &items = VnItems();
    const bool has = p.m_flags & FLAG_BY_LOOT_DEF ? items.itemCliGetLootDef(item, &def)
                                                  : items.itemCliGetItemDef(item, &def);
    return has && def == p.trophyDef;
}

// The index at which item lies or would go.
u32 Find(const CollectPage &p, u32 item, bool *found) {
    // With stacks {10, 20, 30}, item 20 gives index 1 and found; item 25 gives index 2 and not
    // found, which is where Insert must put it to keep the order; item 40 gives index 3, one past
    // the last, so the end is tested before the element is read.
    const u32 *begin = p.trophyItemStacks.Ptr(), *end = begin + p.trophyItemStacks.Count();
    const u32 *at = std::lower_bound(begin, end, item);
    *found = at != end && *at == item;
    return (u32)(at - begin);
}

// Reads FLAG_ENOUGH as it stands and counts nothing itself, so it has to run after the flag or the
// detail's reward has changed.
void EnableExchange(const CollectPage &p) {
    u32 reward = 0;
    FrameSendMessage(FrameGetChild(p.frame, CHILD_DETAIL), VnItemGetItemId, nullptr, &reward);
    FrameEnable(FrameGetChild(p.frame, CHILD_EXCHANGE), reward && (p.m_flags & FLAG_ENOUGH));
}

// Counts down from the wanted number and stops once it is reached. Wanting 5 with stacks of 2 and
// 4 goes 5, 3, 0, so FLAG_ENOUGH is set; with the 2 alone, 3 stay missing. When nothing is wanted
// the flag is set at once, which leaves the reward as the one condition for the button.
void Refresh(CollectPage *p) {
    u32 missing = p->countNeeded;
    for (u32 i = 0; i < p->trophyItemStacks.Count() && missing; ++i) {
        const u32 quantity = VnItems().itemCliGetQuantity(p->trophyItemStacks[i]);
        // Comparing before subtracting keeps the unsigned count from wrapping when the stack holds
        // more than is missing.
        missing = quantity >= missing ? 0 : missing - quantity;
    }
    p->m_flags = missing ? p->m_flags & ~FLAG_ENOUGH : p->m_flags | FLAG_ENOUGH;
    if (const u32 label = FrameGetChild(p->frame, CHILD_MISSING)) {
        const bool shown = missing > 0;
        if (shown) {
            const wchar *name = VnItems().itemCliGetName(p->trophyItem, 0, 1);
            CtlTextSetCodedText(label, TextEncode(TEXT_MISSING, {TextParamNumber(1, missing),
                                                                 TextParamCoded(10, name ? name : u"")}));
        }
        if (FrameIsShown(label) != shown) {
            FrameShow(label, shown);
            FrameInvalidatePosition(p->frame);
        }
    }
    EnableExchange(*p);
}

// The trophy comes first, since it decides which children and messages the page needs. Refresh
// comes last, because it needs the stacks, the label, the detail and the button.
void Create(u32 page, CollectPage *p, const VnTabDesc *desc) {
    ASSERTMSG(desc && desc->service == CHAR_TRANSACTION_COLLECT, "service == CHAR_TRANSACTION_COLLECT");
    p->frame = page;
    const u32 trophy = desc->collector.trophy;
    if (trophy) {
        const UiItemData *data = VnItems().itemCliGetData(trophy);
        if (data && (data->flags & ITEM_FLAG_LOOT_DEF)) p->m_flags |= FLAG_BY_LOOT_DEF;
        const bool has = p->m_flags & FLAG_BY_LOOT_DEF ? VnItems().itemCliGetLootDef(trophy, &p->trophyDef)
                                                       : VnItems().itemCliGetItemDef(trophy, &p->trophyDef);
        // A trophy the client cannot identify wants nothing.
        if (has) {
            p->trophyItem = trophy;
            p->countNeeded = VnItems().itemCliGetQuantity(trophy);
        }
    }
    if (p->countNeeded) {
        const GmCtlItemImageCreate image{2, 0, p->trophyItem, 0};
        FrameCreate(page, 0x100, CHILD_IMAGE, GmCtlItemImageProc, (void *)&image, nullptr);
        const u32 count =
            FrameCreate(page, 0x28100, CHILD_COUNT, CtlTextProc,
                        (void *)TextEncode(TEXT_COUNT, {TextParamNumber(1, p->countNeeded)}), nullptr);
        FrameSetTextStyle(count, 9);
        const u32 missing = FrameCreate(page, 0x18100, CHILD_MISSING, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(missing, 2);
    }
    FrameCreate(page, 0x100, CHILD_TEXT, CtlTextMlProc,
                (void *)(desc->collector.text ? desc->collector.text : u""), nullptr);
    FrameCreate(page, 0x20100, CHILD_EXCHANGE, UiCtlBtnProc,
                (void *)TextEncodeId(p->countNeeded ? TEXT_EXCHANGE : TEXT_ACCEPT), nullptr);
    FrameCreate(page, 0x20100, CHILD_EXIT, UiCtlBtnProc, (void *)TextEncodeId(TEXT_EXIT), nullptr);
    FrameCreate(page, 0x3100, CHILD_DETAIL, VnItemProc, nullptr, nullptr);
    CtlViewFrameDesc content{0x18100, CtlFrameListSelectableProc, nullptr};
    const u32 view = FrameCreate(page, 0x20100, CHILD_LIST, UiCtlViewProc, &content, nullptr);
    FrameSubclass(view, UiCtlHighlightProc, 0);
    const u32 list = CtlViewGetPage(view);
    for (u32 i = 0; desc->collector.ids && i < desc->collector.count; ++i) {
        u32 record = desc->collector.ids[i];
        // Rows are keyed by the item id, so a second row with the same id could not be told apart
        // in OnNotify. Zero ids are skipped.
        if (!record || CtlFrameListGetItemFrameId(list, record)) continue; // a repeat keeps its first row
        CtlFrameListAddItem(list, VN_ITEM_STYLE_FORM, record, VnItemProc, &record);
    }
    if (p->countNeeded) {
        const u32 inventory = VnItems().itemCliGetPlayerInventoryId();
        u32 ids[CARRIED_MAX], count = 0;
        if (inventory) VnItems().itemCliInventoryGetItems(inventory, CARRIED_MAX, ids, &count);
        // The second bound keeps the loop inside ids even if count comes back larger.
        for (u32 i = 0; i < count && i < CARRIED_MAX; ++i) {
            bool found = false;
            const u32 at = Find(*p, ids[i], &found);
            // Inserting at the index from Find keeps the array sorted whatever order the inventory
            // reports: 30 and then 10 puts 10 at index 0.
            if (Matches(*p, ids[i]) && !found) p->trophyItemStacks.Insert(ids[i], at);
        }
        for (u32 msg : {UI_MSG_BAG_CHANGED, UI_MSG_ITEM_MOVED, UI_MSG_ITEM_CHANGED, UI_MSG_ICON_UPDATED})
            FrameRegisterMessage(page, msg);
    }
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_STARTED);
    FrameRegisterMessage(page, UI_MSG_TRANSACTION_DONE);
    Refresh(p);
}

// Sends the request for the chosen reward. Either the complete payment goes out or nothing does:
// the arrays are filled first and the call comes last.
void Exchange(CollectPage *p) {
    u32 reward = 0;
    FrameSendMessage(FrameGetChild(p->frame, CHILD_DETAIL), VnItemGetItemId, nullptr, &reward);
    if (!reward || (p->countNeeded && !(p->m_flags & FLAG_ENOUGH))) return;
    u32 given[VN_TRANSACT_ITEM_MAX];
    u8 quantities[VN_TRANSACT_ITEM_MAX];
    u32 count = 0;
    if (p->countNeeded) {
        // A copy is sorted because the page's own array must stay in id order for Find.
        std::vector<u32> stacks(p->trophyItemStacks.Ptr(),
                                p->trophyItemStacks.Ptr() + p->trophyItemStacks.Count());
        std::stable_sort(stacks.begin(), stacks.end(), [](u32 a, u32 b) {
            return VnItems().itemCliGetQuantity(a) < VnItems().itemCliGetQuantity(b);
        });
        u32 needed = p->countNeeded;
        for (u32 i = 0; i < stacks.size() && needed; ++i) {
            // Wanting 5 from stacks of 4, 2 and 1: the sorted order is 1, 2, 4 and the takes are
            // 1, 2 and 2, leaving 2 in the largest.
            const u32 take = std::min(VnItems().itemCliGetQuantity(stacks[i]), needed);
            // An empty stack must not use up one of the transaction's places.
            if (!take) continue;
            // Stacks that no longer cover the count, or more than a transaction carries: nothing is sent.
            if (count == VN_TRANSACT_ITEM_MAX || take > 255) return;
            given[count] = stacks[i];
            // The cast loses nothing, as a take above 255 has already returned.
            quantities[count++] = (u8)take;
            needed -= take;
        }
        if (needed) return;
    }
    VnChar().charCliTransactItems(CHAR_TRANSACTION_COLLECT, 0, count, given, count ? quantities : nullptr, 0,
                                  1, &reward, nullptr);
    p->m_flags |= FLAG_ISSUED;
}

void OnNotify(CollectPage *p, const FrameNotifyData &n) {
    const u32 detail = FrameGetChild(p->frame, CHILD_DETAIL);
    switch (n.childCode) {
    case CHILD_LIST:
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const u32 row = CtlFrameListGetItemFrameId(CtlViewGetPage(n.childId), n.value1);
            u32 info = 0;
            if (row) FrameSendMessage(row, VnItemGetInfo, nullptr, &info);
            FrameSendMessage(detail, VnItemSetInfo, &info, nullptr);
            // Must follow the message to the detail, which EnableExchange asks for the reward.
            EnableExchange(*p);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameSendMessage(detail, VnItemClear, nullptr, nullptr);
            EnableExchange(*p);
        } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            // Activating a row presses the Exchange button rather than calling Exchange, so both
            // ways share one path.
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            if (note.code == VN_ITEM_NOTIFY_ACTIVATE)
                FrameSendMessage(FrameGetChild(p->frame, CHILD_EXCHANGE), CTL_BTN_MSG_PRESS, nullptr,
                                 nullptr);
        }
        break;
    case CHILD_EXCHANGE:
        if (n.notifyId == BTN_NOTIFY_CLICK) Exchange(p);
        break;
    case CHILD_EXIT:
        if (n.notifyId == BTN_NOTIFY_CLICK) FrameNotifyParent(p->frame, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        break;
    }
}

void OnMessage(CollectPage *p, u32 msgId, const void *data) {
    if (!data) return;
    const u32 *words = (const u32 *)data;
    switch (msgId) {
    case UI_MSG_BAG_CHANGED: { // {inventory, item, bag slot, slot}
        if (words[2] >= CARRIED_BAGS || !Matches(*p, words[1])) break;
        bool found = false;
        const u32 at = Find(*p, words[1], &found);
        if (found) break; // a stack already counted
        p->trophyItemStacks.Insert(words[1], at);
        // A further stack can only raise the total, so nothing changes once there is enough.
        if (!(p->m_flags & FLAG_ENOUGH)) Refresh(p);
        break;
    }
    case UI_MSG_ITEM_MOVED: { // {inventory, item, bag slot, slot}: the item left a bag
        if (words[2] >= CARRIED_BAGS || !Matches(*p, words[1])) break;
        bool found = false;
        const u32 at = Find(*p, words[1], &found);
        if (!found) break;
        p->trophyItemStacks.DeleteOrdered(at);
        Refresh(p);
        break;
    }
    case UI_MSG_ITEM_CHANGED: {
        bool found = false;
        Find(*p, words[0], &found);
        if (found) Refresh(p);
        break;
    }
    case UI_MSG_ICON_UPDATED:
        if (((const UiMsgIconUpdated *)data)->itemId == p->trophyItem)
            if (const u32 image = FrameGetChild(p->frame, CHILD_IMAGE)) FrameInvalidate(image);
        break;
    case UI_MSG_TRANSACTION_STARTED: {
        const GameMsgPair &refusal = *(const GameMsgPair *)data;
        // Both tests are needed: another service may be meant, or a collect request from
        // elsewhere.
        if (refusal.a != CHAR_TRANSACTION_COLLECT || !(p->m_flags & FLAG_ISSUED)) break;
        p->m_flags &= ~FLAG_ISSUED;
        VnShowRefusal(p->frame, CHILD_ERROR, refusal.a, refusal.b);
        break;
    }
    case UI_MSG_TRANSACTION_DONE:
        if (((const UiMsgValue *)data)->value != CHAR_TRANSACTION_COLLECT || !(p->m_flags & FLAG_ISSUED))
            break;
        p->m_flags &= ~FLAG_ISSUED;
        UiSoundCreate(SOUND_DONE, nullptr);
        break;
    }
}

// Gives a zero size for a child that is absent or hidden, so Layout can add it up without a test.
FrameVec2 Size(u32 page, u32 code, f32 width) {
    const u32 child = FrameGetChild(page, code);
    return child && FrameIsShown(child) ? FrameMeasure(child, {width, 0}) : FrameVec2{0, 0};
}

// Places from the edges inward, with y growing upward from the lower edge: the top band first, the
// buttons at y 0, the missing label under the band, then the detail, and the list in what is left.
void Layout(u32 page, f32 width, f32 height) {
    if (width <= 0 || height <= 0) return;
    // The top band: the count and the trophy's image, the offer's text beside them.
    f32 x = 0, band = 0;
    for (u32 code : {CHILD_COUNT, CHILD_IMAGE}) {
        const u32 child = FrameGetChild(page, code);
        if (!child) continue;
        const f32 w = code == CHILD_IMAGE ? 39 : Size(page, code, 0).x;
        FrameSetPosition(child, {x, height - 48}, {w, 48});
        // A count 30 wide puts the image at 34 and the text at 77, which is 34 + 39 + 4; without
        // trophies the text starts at 0.
        x += w + 4;
        band = 48;
    }
    const FrameVec2 text = Size(page, CHILD_TEXT, width - x);
    band = std::max(band, text.y);
    FrameSetPosition(FrameGetChild(page, CHILD_TEXT), {x, height - text.y}, {width - x, text.y});
    f32 top = height - band - 16;
    const u32 exit = FrameGetChild(page, CHILD_EXIT), exchange = FrameGetChild(page, CHILD_EXCHANGE);
    const FrameVec2 e = Size(page, CHILD_EXIT, 0);
    FrameSetPosition(exit, {width - 100, 0}, {100, e.y});
    FrameSetPosition(exchange, {width - 200, 0}, {100, e.y});
    const f32 bottom = e.y + 8;
    if (const u32 missing = FrameGetChild(page, CHILD_MISSING); missing && FrameIsShown(missing)) {
        const FrameVec2 m = Size(page, CHILD_MISSING, width);
        top -= m.y;
        FrameSetPosition(missing, {0, top}, {width, m.y});
    }
    top -= 5;
    const u32 detail = FrameGetChild(page, CHILD_DETAIL);
    // With height 420, a band of 60, buttons 24 high and no label, top is 420 - 60 - 16 - 5 = 339
    // and bottom 32. That leaves 339 - 104 - 8 - 32 = 195 for the list, so the detail is shown.
    // Below 90 the list gets the space and the detail is hidden, not destroyed.
    const bool room = top - REWARD_DETAIL - 8 - bottom >= LIST_MIN;
    FrameShow(detail, room);
    if (room) {
        top -= REWARD_DETAIL;
        FrameSetPosition(detail, {0, top}, {width, REWARD_DETAIL});
        top -= 8;
    }
    FrameSetPosition(FrameGetChild(page, CHILD_LIST), {0, bottom}, {width, top > bottom ? top - bottom : 0});
}

} // namespace

// Before create there is no instance, so Create uses the one just made, and the other cases that
// need p test it. Destroy frees it and goes on to the default handler.
i32 VnCollectPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    CollectPage *p = VnInstance<CollectPage>(hdr);
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr.frameId, VnInstanceMake<CollectPage>(hdr), (const VnTabDesc *)VnCreateParam(data));
        return 0;
    case FRAME_MSG_DESTROY: VnInstanceFree<CollectPage>(hdr); break;
    case FRAME_MSG_NOTIFY:
        if (p) OnNotify(p, *(const FrameNotifyData *)data);
        return 0;
    case VnPageSwitched: return 0;
    case UI_MSG_BAG_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_ITEM_CHANGED:
    case UI_MSG_ICON_UPDATED:
    case UI_MSG_TRANSACTION_STARTED:
    case UI_MSG_TRANSACTION_DONE:
        if (p) OnMessage(p, hdr.msgId, data);
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &s = *(const FrameMsgSize *)data;
        Layout(hdr.frameId, s.clientWidth, s.clientHeight);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {420, 420}; return 0;
    }
    return FrameDefProc(hdr, data, out);
}
