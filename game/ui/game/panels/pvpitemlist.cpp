// The lists of a PvP equipment page: base items of the PvP item table or upgrades of one kind from the
// unlock table, filtered by the page's slot, item type, profession and the list's flag mask, sorted, with
// one selection that is scrolled into view once the entries' texts are ready.
#include <cmath>

#include "base/core/assert.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/const/constitempvp.h"
#include "game/gamemsg.h"
#include "game/item/cli/itcliapi.h"
#include "game/seam/charseam.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmitem.h"
#include "game/ui/game/panels/pvpitem.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

namespace {

// Builds and maintains one scrolling list of selectable entries, either base items or upgrades,
// for the target that the owner sends. A retarget drops the selection, refills the rows from the
// constant tables through the filter, and lets the sort handlers order them. Entries talk back by
// notes: a click changes the selection, and a report of decoded texts counts towards starting the
// timer that scrolls to it. Index 0 is no table row here; it stands for the worn piece or for no
// upgrade. The target has to arrive before the list holds entries, since creation leaves it empty.
constexpr u32 TEXT_ITEMS_HEADER = 394, TEXT_UPGRADE_HEADER = 54505;
constexpr u32 TEXT_TYPE_NONE = 100298;
constexpr u32 CHILD_HEADER = 0, CHILD_VIEW = 1;
constexpr u32 TIMER_SCROLL = 0;
constexpr float SCROLL_DELAY = 0.25f;

const GameCharCliProcs &Char() {
    return *g_gameCharCliSeam.Get();
}
const UiItemCliProcs &Items() {
    return *g_uiItemCliSeam.Get();
}

// Allocated on create, kept in the frame's parameter and deleted on destroy. A selection of -1
// means none. The pending field is the number of entries whose texts are awaited, 0 when nothing
// is awaited, and ready counts the reports received since the last retarget.
struct List {
    u32 agent, page, flagMask, frame, itemType, pending, profession, ready;
    i32 selection;
    u32 mode, equipSlot;
};

u32 Rows(const List *l) {
    return CtlViewGetPage(FrameGetChild(l->frame, CHILD_VIEW));
}

// The index is the code an entry was added under, not its position, so sorting does not disturb
// it. A negative index gives frame 0.
u32 EntryFrame(const List *l, i32 index) {
    return index < 0 ? 0 : CtlFrameListGetItemFrameId(Rows(l), (u32)index);
}

// Also false when the item yields no attribute, so such items sort together with those whose rank
// is not reached.
bool RequirementMet(u32 agent, u32 pvpItemIndex) {
    u32 attribute = 0, rank = 0;
    if (!ItemCliPvpItemGetAttribute(pvpItemIndex, &attribute, &rank)) return false;
    return Char().charCliAgentGetAttribute(agent, attribute) >= (i32)rank;
}

// The frame list's sort handlers read the entries' indices; the item order needs the agent, which every
// entry of one list shares.
u32 EntryIndex(u32 entry) {
    u32 index = 0;
    FrameSendMessage(entry, PVP_ENTRY_MSG_GET_INDEX, nullptr, &index);
    return index;
}
u32 EntryAgent(u32 entry) {
    u32 agent = 0;
    FrameSendMessage(entry, PVP_ENTRY_MSG_GET_AGENT, nullptr, &agent);
    return agent;
}

// Returns 1 when a ranks past b and 0 otherwise, ties included. Entry 0 ranks past nothing, an
// item whose requirement is not met ranks past one whose is, and within a group the higher index
// ranks past the lower: 7 against 3 gives 1, 3 against 7 gives 0.
i32 SortItems(u32 a, u32 b) {
    const u32 ia = EntryIndex(a), ib = EntryIndex(b);
    if (!ia || !ib) return ia && !ib;
    const u32 agent = EntryAgent(a);
    const bool ma = RequirementMet(agent, ia), mb = RequirementMet(agent, ib);
    if (ma != mb) return mb;
    return ia > ib;
}

// Locked upgrades rank past unlocked ones, then the larger sort key decides. Entry 0 is not looked
// up as an unlock and has sort key 0, so it ranks past nothing.
i32 SortUpgrades(u32 a, u32 b) {
    const u32 ia = EntryIndex(a), ib = EntryIndex(b);
    const bool la = ia && PvpUnlockIsLocked(ia), lb = ib && PvpUnlockIsLocked(ib);
    if (la != lb) return la;
    return PvpUnlockGetRow(ia).sortKey > PvpUnlockGetRow(ib).sortKey;
}

// Moves the selection mark and stores the index. If the wanted entry is missing or not shown, the
// first shown entry is taken instead, or -1 when there is none.
void Select(List *l, i32 index, bool notify) {
    if (index == l->selection) return;
    if (const u32 old = EntryFrame(l, l->selection)) FrameSendMessage(old, PVP_ENTRY_MSG_SET_SELECTED, nullptr, nullptr);
    if (index != -1) {
        const u32 rows = Rows(l);
        const u32 entry = EntryFrame(l, index);
        if (entry && CtlFrameListIsItemShown(rows, (u32)index)) {
            FrameSendMessage(entry, PVP_ENTRY_MSG_SET_SELECTED, (void *)(unsigned_ptr)1, nullptr);
        } else {
            u32 frame = 0, code = 0;
            CtlFrameListGetShownItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
            if (frame) {
                FrameSendMessage(frame, PVP_ENTRY_MSG_SET_SELECTED, (void *)(unsigned_ptr)1, nullptr);
                index = (i32)code;
            } else {
                index = -1;
            }
            // The result may differ from what the caller asked for, so the parent is told even on
            // a silent call. Asking for 12 while it is hidden and 5 is the first shown entry
            // stores 5 and reports 5.
            notify = true;
        }
    }
    // Stored before the notice goes out, so a parent that asks for the selection while handling it
    // gets the new one.
    l->selection = index;
    if (notify) FrameNotifyParent(l->frame, PVP_LIST_NOTIFY_SELECTED, (u32)index, 0);
}

void AddEntry(List *l, u32 index, u32 itemId) {
    PvpEntryCreate create = {l->agent, index, itemId, l->equipSlot, l->frame};
    // The table index doubles as the frame list's code, which lets EntryFrame find the entry and
    // lets a shown item's code be used directly as a selection. While it is being created the
    // entry asks this list for its mode, so the list's state must already be in place.
    CtlFrameListAddItem(Rows(l), 0, index, PvpItemListEntryProc, &create);
}

// Decides whether the worn piece's entry is visible: for a worn item that passes both flag tests,
// or for any worn item of an agent other than the controlled one on pages 3 and up.
void UpdateEntryZero(List *l) {
    if (l->mode != PVP_LIST_MODE_ITEMS || l->equipSlot >= PVP_SLOT_NONE) return;
    const u32 rows = Rows(l);
    if (!CtlFrameListGetItemFrameId(rows, 0)) return;
    const u32 worn = Items().itemCliInventoryGetEquipped(PvpAgentInventory(l->agent), l->equipSlot, nullptr);
    bool show = false;
    if (worn) {
        const UiItemData *data = Items().itemCliGetData(worn);
        const bool boundPvp = data && (data->flags & ITEM_FLAG_PVP) && (data->flags & PVP_ITEM_DATA_FLAG_BOUND);
        show = boundPvp || (l->agent != Char().charCliAgentGetControlled() && l->page >= 3);
    }
    CtlFrameListShowItem(rows, 0, show);
    if (!show && l->selection == 0) {
        // Cleared by hand first, because Select returns early on an unchanged index and would
        // otherwise send the deselect message itself.
        l->selection = -1;
        if (const u32 entry = EntryFrame(l, 0)) FrameSendMessage(entry, PVP_ENTRY_MSG_SET_SELECTED, nullptr, nullptr);
        u32 frame = 0, code = 0;
        CtlFrameListGetShownItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        if (frame) Select(l, (i32)code, true);
        else FrameNotifyParent(l->frame, PVP_LIST_NOTIFY_SELECTED, (u32)-1, 0);
    }
}

bool Candidate(const List *l, u32 index) {
    if (l->mode == PVP_LIST_MODE_ITEMS) {
        const PvpItemRow row = PvpItemGetRow(index);
        // One bit in common with the list's mask is enough.
        if (!row.used || !(row.flags & l->flagMask)) return false;
        if (row.profession != PVP_PROFESSION_NONE && row.profession != l->profession) return false;
        // Both tests are needed: pages 0 and 1 share slot 0, so the slot alone would put type 2 on
        // page 0 as well.
        return Items().itemCliTypeGetEquipSlot(row.itemType) == l->equipSlot &&
               PvpPageAcceptsType(l->page, row.itemType);
    }
    const PvpUnlockRow row = PvpUnlockGetRow(index);
    if (!row.used || row.hidden || !(row.flags & l->flagMask)) return false;
    if (row.profession != PVP_PROFESSION_NONE && row.profession != l->profession) return false;
    return PvpUpgradeFits(l->itemType, row.targetType);
}

void Fill(List *l) {
    const u32 rows = Rows(l);
    // For another agent these pages keep just the worn piece's entry. Pending stays 0, so no
    // scroll is started.
    if (l->mode == PVP_LIST_MODE_ITEMS && l->page > 2 && l->agent != Char().charCliAgentGetControlled()) return;
    // In item mode entry 0 was added beforehand and also reports, so it is counted here: with 12
    // candidates pending becomes 13.
    u32 pending = CtlFrameListIsEmpty(rows) ? 0 : 1;
    const u32 count = l->mode == PVP_LIST_MODE_ITEMS ? ITEM_PVP_ITEM_COUNT : ITEM_PVP_UNLOCK_COUNT;
    for (u32 index = 1; index < count; ++index) {
        if (!Candidate(l, index)) continue;
        AddEntry(l, index, 0);
        ++pending;
    }
    // Set only after the loop. Entries may report while they are being added, and a running total
    // here could be reached early and start the timer on a half-filled list.
    l->pending = pending;
}

void CheckReady(List *l) {
    // Ready can pass pending, because an entry reports again each time its texts are decoded anew.
    // Clearing pending makes the timer start once per fill.
    if (l->pending && l->ready >= l->pending) {
        FrameTimerSet(l->frame, TIMER_SCROLL, SCROLL_DELAY);
        l->pending = 0;
    }
}

// Validates the target, stores it, then rebuilds in a fixed order: header, counters, selection,
// rows, layout. A slot or profession out of range is refused before any field changes.
void Retarget(List *l, const PvpListTarget &t) {
    if (t.equipSlot >= ITEM_EQUIP_SLOTS) {
        ASSERTMSG(false, "msg.slot < ITEM_EQUIP_SLOTS");
        return;
    }
    if (t.profession >= PVP_PROFESSION_NONE) {
        ASSERTMSG(false, "msg.profession < CHAR_PROFESSIONS");
        return;
    }
    if (t.equipSlot == l->equipSlot && t.profession == l->profession && t.agent == l->agent &&
        (l->mode == PVP_LIST_MODE_ITEMS || t.itemType == l->itemType))
        return;
    l->agent = t.agent;
    l->page = t.page;
    l->itemType = t.itemType;
    l->profession = t.profession;
    l->equipSlot = t.equipSlot;
    const u32 header = FrameGetChild(l->frame, CHILD_HEADER);
    if (l->mode == PVP_LIST_MODE_UPGRADES) {
        const u32 typeText = GmApiGetItemTypeText(l->itemType, l->flagMask);
        FrameShow(header, typeText != TEXT_TYPE_NONE);
        if (typeText != TEXT_TYPE_NONE)
            CtlTextSetCodedText(header,
                                TextEncode(TEXT_UPGRADE_HEADER, {TextParamCoded(10, TextEncodeId(typeText))}));
    } else {
        CtlTextSetCodedText(header, TextEncodeId(TEXT_ITEMS_HEADER));
    }
    l->pending = l->ready = 0;
    // Silent, so the parent gets no -1 in the middle of a rebuild.
    Select(l, -1, false);
    CtlSendMsg70(Rows(l));
    if (l->mode == PVP_LIST_MODE_ITEMS) {
        // Added whether or not something is worn, since UpdateEntryZero only shows or hides an
        // entry that exists.
        AddEntry(l, 0, Items().itemCliInventoryGetEquipped(PvpAgentInventory(l->agent), l->equipSlot, nullptr));
        UpdateEntryZero(l);
    }
    const bool wasEmpty = CtlFrameListIsEmpty(Rows(l));
    Fill(l);
    // The no-upgrade entry appears only when at least one upgrade fits. Coming after Fill, it is
    // left out of pending, which matches its not reporting ready.
    if (l->mode == PVP_LIST_MODE_UPGRADES && wasEmpty && !CtlFrameListIsEmpty(Rows(l))) AddEntry(l, 0, 0);
    // The header may have been shown or hidden above, which changes the room left for the view.
    FrameInvalidatePosition(l->frame);
}

void ScrollToSelection(const List *l) {
    if (!EntryFrame(l, l->selection)) return;
    const u32 view = FrameGetChild(l->frame, CHILD_VIEW), rows = Rows(l);
    FrameRect rect{};
    CtlFrameListGetItemRect(rows, (u32)l->selection, &rect);
    const FrameVec2 at = FrameMapPoint(rows, {rect.x0, rect.y0}, view);
    CtlViewScrollData scroll{};
    CtlViewGetVScrollData(view, &scroll);
    // Shifts the position by the entry's offset within the view: position 40 and an offset of -100
    // give 140. The fraction is cut off towards zero.
    CtlViewSetVScrollPos(view, (i32)std::trunc((float)scroll.pos - at.y));
}

void Layout(List *l, const FrameMsgSize &size) {
    if (size.clientWidth <= 0 || size.clientHeight <= 0) return;
    const u32 header = FrameGetChild(l->frame, CHILD_HEADER);
    // Y grows upwards, so the header hangs from the top and the view fills up from 0. With a
    // height of 300, a header of 20 and a text height of 16, the header sits at 280 and the view
    // is 264 high.
    float top = size.clientHeight;
    if (FrameIsShown(header)) {
        const FrameVec2 hs = FrameMeasure(header, {size.clientWidth, 0});
        FrameSetPosition(header, {0, top - hs.y}, hs);
        top -= hs.y + FrameGetTextHeight(l->frame);
    }
    FrameSetPosition(FrameGetChild(l->frame, CHILD_VIEW), {0, 0}, {size.clientWidth, top > 0 ? top : 0});
    // Catches the case where all entries had reported before Fill set pending, when their own
    // reports could not start the timer.
    CheckReady(l);
}

} // namespace

i32 PvpItemListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = UiArtFrameProc; return 0;
    case FRAME_MSG_CREATE: {
        const PvpListCreate *c = data ? (const PvpListCreate *)*(void *const *)data : nullptr;
        // The starting profession is one that Retarget refuses, so the first valid target always
        // differs from the stored state and fills the list.
        List *l = new List{c ? c->agent : 0, PVP_PAGES, c ? c->flagMask : 0, hdr.frameId,
                           PVP_ITEM_TYPE_ANY, 0, PVP_PROFESSION_NONE, 0, -1,
                           c ? c->mode : PVP_LIST_MODE_ITEMS, PVP_SLOT_NONE};
        *hdr.param = l;
        const u32 header = FrameCreate(hdr.frameId, 0, CHILD_HEADER, CtlTextProc, nullptr, nullptr);
        (void)header;
        const u32 view = FrameCreate(hdr.frameId, CTL_VIEW_STYLE_SCROLL_ON_RIGHT, CHILD_VIEW, UiCtlViewProc, nullptr,
                                     nullptr);
        CtlViewCreatePage(view, 0, CtlFrameListProc, nullptr);
        // Chosen once, as the mode does not change after creation.
        CtlFrameListSetSortHandler(CtlViewGetPage(view),
                                   l->mode == PVP_LIST_MODE_ITEMS ? SortItems : SortUpgrades);
        FrameRegisterMessage(hdr.frameId, UI_MSG_ATTRIB_CHANGED);
        // Only item lists have an entry for the worn piece, so only they follow equipment changes.
        if (l->mode == PVP_LIST_MODE_ITEMS) {
            FrameRegisterMessage(hdr.frameId, UI_MSG_EQUIPMENT_CHANGED);
            FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_MOVED);
            FrameRegisterMessage(hdr.frameId, UI_MSG_ITEM_UNEQUIPPED);
        }
        break;
    }
    case FRAME_MSG_DESTROY:
        delete (List *)*hdr.param;
        *hdr.param = nullptr;
        break;
    case PVP_LIST_MSG_GET_SELECTION:
        if (out) *(i32 *)out = ((List *)*hdr.param)->selection;
        return 0;
    case PVP_LIST_MSG_HAS_ENTRIES:
        if (out) *(u32 *)out = CtlFrameListIsEmpty(Rows((List *)*hdr.param)) ? 0 : 1;
        return 0;
    case PVP_LIST_MSG_SELECT: Select((List *)*hdr.param, (i32)(unsigned_ptr)data, false); return 0;
    case PVP_LIST_MSG_RETARGET:
        if (data) Retarget((List *)*hdr.param, *(const PvpListTarget *)data);
        return 0;
    case PVP_LIST_MSG_REFRESH: {
        const List *l = (List *)*hdr.param;
        const u32 rows = Rows(l);
        u32 frame = 0, code = 0;
        CtlFrameListGetItem(rows, CTL_FRAMELIST_FIRST, 0, &frame, &code);
        while (frame) {
            FrameSendMessage(frame, PVP_ENTRY_MSG_REFRESH, nullptr, nullptr);
            const u32 at = code;
            // Reset so that the loop ends if the call finds no further entry and leaves its
            // outputs untouched.
            frame = 0;
            CtlFrameListGetItem(rows, CTL_FRAMELIST_AFTER, at, &frame, &code);
        }
        return 0;
    }
    case PVP_LIST_MSG_GET_MODE:
        if (out) *(u32 *)out = ((List *)*hdr.param)->mode;
        return 0;
    case PVP_LIST_MSG_ENTRY_NOTE: {
        List *l = (List *)*hdr.param;
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Here value1 is the entry's index, as filled in by the entry's Notify.
        if (n.notifyId == PVP_ENTRY_NOTIFY_CLICK) Select(l, (i32)n.value1, true);
        if (n.notifyId == PVP_ENTRY_NOTIFY_READY) {
            ++l->ready;
            CheckReady(l);
        }
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        // An entry asking for the agent, passed up through the frame list and the view.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            if (note.code == PVP_ENTRY_NOTIFY_GET_AGENT && note.value2)
                *(u32 *)note.value2 = ((List *)*hdr.param)->agent;
        }
        return 0;
    }
    case UI_MSG_ATTRIB_CHANGED: {
        List *l = (List *)*hdr.param;
        if (l->mode != PVP_LIST_MODE_ITEMS) break;
        FrameSendMessage(hdr.frameId, PVP_LIST_MSG_REFRESH, nullptr, nullptr);
        // A changed attribute can move an item across the met and unmet groups, so the order is
        // rebuilt too.
        CtlFrameListSort(Rows(l));
        break;
    }
    case UI_MSG_EQUIPMENT_CHANGED:
    case UI_MSG_ITEM_MOVED:
    case UI_MSG_ITEM_UNEQUIPPED: UpdateEntryZero((List *)*hdr.param); break;
    case FRAME_MSG_TIMER:
        if (((const FrameMsgTimer *)data)->code != TIMER_SCROLL) break;
        // Killed at once so that it scrolls a single time and does not pull the view back later.
        FrameTimerKill(hdr.frameId, TIMER_SCROLL);
        ScrollToSelection((List *)*hdr.param);
        return 0;
    case FRAME_MSG_SIZE: Layout((List *)*hdr.param, *(const FrameMsgSize *)data); break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
