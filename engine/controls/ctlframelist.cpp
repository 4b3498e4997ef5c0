// The frame list and the selectable frame list.
#include "engine/controls/ctlframelist.h"

#include "base/core/assert.h"
#include "engine/controls/ctlinstance.h"

#include <algorithm>
#include <vector>

namespace {

// Two frame classes that show their child frames as a list of items, each found by its child code.
// The base class stores no array of items: the order is the sibling order of the children, which
// the operations walk or rearrange. A sort handler, when set, places new items and re-sorts on
// request. The selectable class builds on the base class, remembers one selection, and updates it
// before or after passing on the messages that can affect it. The functions at the end pack their
// arguments and send a message to the list.
constexpr u32 RELATION_FIRST_CHILD = 1;
constexpr u32 RELATION_LAST_CHILD = 3;
constexpr u32 RELATION_NEXT = 5;
constexpr u32 RELATION_PREVIOUS = 6;
constexpr u32 ORDER_AFTER = 0;  // after the sibling, first when none
constexpr u32 ORDER_BEFORE = 1; // before the sibling, last when none
constexpr u32 STYLES_ITEM = FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_PARENT_UPDATE_NOW;
constexpr u32 ITEM_ROOM = 50;

// State of the base class. A null layout or measure handler selects the default stacking, and a
// null sort handler leaves items where they were put. The sort handler answers nonzero when its
// first item belongs after its second, and must answer zero for equal items.
struct ListRecord {
    u32 frameId;
    CtlFrameListLayoutHandler layout;
    CtlFrameListMeasureHandler measure;
    CtlFrameListSortHandler m_sortHandler;
};

// State that the selectable class keeps beside the base class's ListRecord. The flag is separate
// from the code so that 0 can be a selected code; after a deselection the old code stays and means
// nothing.
struct SelectableRecord {
    u32 frameId;
    u32 selected;
    u32 code;
};

u32 First(u32 listId) {
    return FrameGetRelative(listId, RELATION_FIRST_CHILD, 0);
}
u32 Last(u32 listId) {
    return FrameGetRelative(listId, RELATION_LAST_CHILD, 0);
}
u32 Next(u32 listId, u32 item) {
    return FrameGetRelative(listId, RELATION_NEXT, item);
}
u32 Previous(u32 listId, u32 item) {
    return FrameGetRelative(listId, RELATION_PREVIOUS, item);
}

// The items taken into account by layout and measure. A list is laid out and measured again whenever an
// item comes or changes, so the array is sized once instead of growing a chunk at a time.
void CountedItems(u32 listId, TArray<u32> &items) {
    // With the keep-hidden style a hidden item still takes its place in the layout. The first pass
    // counts hidden items in either case, so the reservation may be larger than needed but not too
    // small.
    const bool keepHidden = FrameTestStyles(listId, CTL_FRAMELIST_STYLE_KEEP_HIDDEN);
    u32 count = 0;
    for (u32 item = First(listId); item; item = Next(listId, item)) ++count;
    items.Reserve(count);
    for (u32 item = First(listId); item; item = Next(listId, item))
        if (keepHidden || FrameIsShown(item)) items.Add(item);
}

void DefaultLayout(u32 listId, const TArray<u32> &items, const FrameMsgSize &size) {
    // Heights grow upwards, so the stack starts at the client height and works down. In a list 100
    // high, items of 20 and 30 get the positions 80 and 50. Items that do not fit get negative
    // positions.
    float top = size.clientHeight;
    for (u32 i = 0; i < items.Count(); ++i) {
        const float height = FrameMeasure(items[i], {size.clientWidth, 0}).y;
        top -= height;
        FrameSetPosition(items[i], {0, top}, {size.clientWidth, height});
    }
    (void)listId;
}

FrameVec2 DefaultMeasure(u32 listId, const TArray<u32> &items, const FrameMsgMeasure &measure) {
    FrameVec2 size{0, 0};
    for (u32 i = 0; i < items.Count(); ++i) {
        const FrameVec2 item = FrameMeasure(items[i], {measure.availWidth, 0});
        size.y += item.y;
        size.x = std::max(size.x, item.x);
    }
    // The widest item decides the width only with the fit-width style; otherwise the list takes
    // the width on offer.
    if (!FrameTestStyles(listId, CTL_FRAMELIST_STYLE_FIT_WIDTH)) size.x = measure.availWidth;
    return size;
}

// The run of siblings next to an item that it belongs after (walking forward) or that belong after it
// (walking backward) ends where the handler first says no. Asking every sibling in turn costs one
// comparison per sibling passed, quadratic over a list filled in random order; the siblings other than the
// item are in sorted order, so the answers along the walk are all yes, then all no, and a galloping search
// finds the end of the run in about twice the logarithm of its length. The first sibling is known to
// belong in the run. On siblings out of order (the owner changed keys without asking for a re-sort) the
// search still stops between a sibling in the run and one that is not, as the walk does, though not
// necessarily at the same one.
class SortedRun {
public:
    SortedRun(const ListRecord *list, u32 item, u32 relation)
        : m_after(list->m_sortHandler), m_listId(list->frameId), m_item(item), m_relation(relation) {}
    // The last sibling of the run that starts at `first`. Positions count siblings from `first`; the
    // siblings are reached by stepping from the last one known to be in the run, so the search keeps no
    // array and steps about three times the length of the run.
    u32 End(u32 first) {
        // Example with ten siblings, positions 0 to 4 being in the run: the probes at 1 and 3
        // succeed and 7 fails; then 5 fails, 4 succeeds, and the sibling at 4 is returned after
        // five comparisons.
        u32 in = 0, inSibling = first; // the sibling at position `in` is in the run
        u32 out = 0;                   // the sibling at position `out` is not, or lies past the end
        for (u32 step = 1;; step *= 2) {
            u32 steps = 0;
            const u32 probe = Step(inSibling, step, &steps);
            if (!probe) {
                // The list ended after that many steps, so the first position past its end takes
                // the place of a failed probe. From position 3 in a list of 6, two steps reach
                // position 5 and out becomes 6.
                out = in + steps + 1;
                break;
            }
            if (!InRun(probe)) {
                out = in + step;
                break;
            }
            in += step;
            inSibling = probe;
        }
        // Here in stays inside the run and out outside it. half is at least 1 and less than the
        // gap, so each round probes strictly between them and the loop ends when the two are
        // adjacent.
        while (out - in > 1) {
            const u32 half = (out - in) / 2;
            u32 steps = 0;
            const u32 middle = Step(inSibling, half, &steps);
            if (middle && InRun(middle)) {
                in += half;
                inSibling = middle;
            } else {
                out = in + half;
            }
        }
        return inSibling;
    }

private:
    bool InRun(u32 sibling) const {
        // Equal items answer no both ways, so a moved item stops beside the first equal one it
        // meets and does not pass it.
        return m_relation == RELATION_NEXT ? m_after(m_item, sibling) : m_after(sibling, m_item);
    }
    // The sibling `count` steps away, or 0 when the list ends after `*steps` of them.
    u32 Step(u32 from, u32 count, u32 *steps) const {
        u32 sibling = from;
        for (*steps = 0; *steps < count; ++*steps) {
            const u32 next = FrameGetRelative(m_listId, m_relation, sibling);
            if (!next) return 0;
            sibling = next;
        }
        return sibling;
    }

    const CtlFrameListSortHandler m_after;
    const u32 m_listId;
    const u32 m_item;
    const u32 m_relation;
};

// Moves an item past the neighbours it belongs after (forward) or that belong after it (backward).
bool MoveToSortedPlace(const ListRecord *list, u32 item) {
    // Relies on the other siblings being in order already, so that at most one direction applies.
    // With keys 10, 20, 30 and 40, changing 10 to 35 makes the item pass 20 and 30 and land before
    // 40. The caller must invalidate the layout when the result is true.
    const CtlFrameListSortHandler after = list->m_sortHandler;
    const u32 listId = list->frameId;
    const u32 next = Next(listId, item);
    if (next && after(item, next)) {
        FrameSetSiblingOrder(item, ORDER_AFTER, SortedRun(list, item, RELATION_NEXT).End(next));
        return true;
    }
    const u32 previous = Previous(listId, item);
    if (previous && after(previous, item)) {
        FrameSetSiblingOrder(item, ORDER_BEFORE, SortedRun(list, item, RELATION_PREVIOUS).End(previous));
        return true;
    }
    return false;
}

// A stable sort of all items; equal items keep their order.
void SortAll(const ListRecord *list) {
    const u32 listId = list->frameId;
    std::vector<u32> items;
    // The order is copied out first, because reordering siblings while walking them would upset
    // the walk.
    for (u32 item = First(listId); item; item = Next(listId, item)) items.push_back(item);
    std::vector<u32> sorted = items;
    const CtlFrameListSortHandler after = list->m_sortHandler;
    // The handler says whether its first argument belongs after the second, so the swapped call
    // gives the less-than that stable_sort wants. It has to be a strict order, or the sort's
    // behaviour is undefined.
    std::stable_sort(sorted.begin(), sorted.end(), [after](u32 a, u32 b) { return after(b, a) != 0; });
    if (sorted == items) return;
    // Sending each item to the end in sorted order leaves the whole list sorted. An unchanged
    // order has returned above and causes no new layout.
    for (u32 item : sorted) FrameSetSiblingOrder(item, ORDER_BEFORE, 0);
    FrameInvalidatePosition(listId);
}

// A new item, created last, goes to its sorted place.
void InsertSorted(const ListRecord *list, u32 item) {
    const u32 listId = list->frameId;
    const CtlFrameListSortHandler after = list->m_sortHandler;
    const u32 first = First(listId);
    // An only item is in place already. The next test settles a new first item with one
    // comparison, and an item that belongs last costs just one more; the search runs only for
    // places in between.
    if (first == item) return;
    bool moved;
    if (after(first, item)) {
        FrameSetSiblingOrder(item, ORDER_BEFORE, first);
        moved = true;
    } else {
        const u32 last = Previous(listId, item);
        moved = after(last, item) && MoveToSortedPlace(list, item);
    }
    if (moved) FrameInvalidatePosition(listId);
}

u32 ItemFrame(u32 listId, u32 code) {
    return FrameGetChild(listId, code);
}

void Related(u32 listId, const CtlFrameListRelationData &query, bool shownOnly) {
    u32 item = 0;
    // The direction in which hidden items are skipped, away from the starting point: asking for
    // the last shown item walks backwards until one is shown. An unknown sibling code or the end
    // of the list gives 0.
    u32 step = RELATION_NEXT;
    switch (query.relation) {
    case CTL_FRAMELIST_AFTER:
        if (u32 sibling = ItemFrame(listId, query.siblingCode)) item = Next(listId, sibling);
        break;
    case CTL_FRAMELIST_BEFORE:
        if (u32 sibling = ItemFrame(listId, query.siblingCode)) item = Previous(listId, sibling);
        step = RELATION_PREVIOUS;
        break;
    case CTL_FRAMELIST_FIRST: item = First(listId); break;
    case CTL_FRAMELIST_LAST:
        item = Last(listId);
        step = RELATION_PREVIOUS;
        break;
    default: FATAL("No valid case for switch variable 'msg.relation'"); return;
    }
    if (shownOnly)
        while (item && !FrameIsShown(item)) item = FrameGetRelative(listId, step, item);
    // Either output may be null. A code of 0 can also belong to a real item, so only the frame id
    // tells that none was found.
    if (query.frameId) *query.frameId = item;
    if (query.code) *query.code = item ? FrameGetChildCode(item) : 0;
}

// The requested place is used without asking the sort handler. A sibling code without a frame
// gives 0, so AFTER then puts the item first and BEFORE puts it last, by the same calls that FIRST
// and LAST make.
void MoveItem(u32 listId, const CtlFrameListMoveData &move) {
    const u32 item = ItemFrame(listId, move.code);
    ASSERTMSG(item, "itemFrameId");
    switch (move.relation) {
    case CTL_FRAMELIST_AFTER: FrameSetSiblingOrder(item, ORDER_AFTER, ItemFrame(listId, move.siblingCode)); break;
    case CTL_FRAMELIST_BEFORE: FrameSetSiblingOrder(item, ORDER_BEFORE, ItemFrame(listId, move.siblingCode)); break;
    case CTL_FRAMELIST_FIRST: FrameSetSiblingOrder(item, ORDER_AFTER, 0); break;
    case CTL_FRAMELIST_LAST: FrameSetSiblingOrder(item, ORDER_BEFORE, 0); break;
    default: FATAL("No valid case for switch variable 'msg.relation'"); return;
    }
    FrameInvalidatePosition(listId);
}

// ---- Selection.

void Deselect(SelectableRecord *record) {
    if (!record->selected) return;
    // The code is copied and the flag cleared before anyone is told, so a handler that asks for
    // the selection finds none. The item hears first, then the parent.
    const u32 code = record->code;
    record->selected = 0;
    if (u32 item = ItemFrame(record->frameId, code))
        FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_DESELECT, nullptr, nullptr);
    if (FrameIsValid(record->frameId))
        FrameNotifyParent(record->frameId, CTL_FRAMELIST_NOTIFY_DESELECTED, code, 0);
}

void Select(SelectableRecord *record, u32 code) {
    if (record->selected && record->code == code) return;
    // Copied because the handlers that Deselect runs can destroy the list, and its record with it.
    const u32 listId = record->frameId;
    Deselect(record);
    if (!FrameIsValid(listId)) return;
    const u32 item = ItemFrame(listId, code);
    ASSERTMSG(item, "itemFrameId");
    ASSERTMSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    // Set before the messages go out, so handlers see the new selection. A change is heard in the
    // order old item, parent, new item, parent.
    record->selected = 1;
    record->code = code;
    FrameSendMessage(item, CTL_FRAMELIST_ITEM_MSG_SELECT, nullptr, nullptr);
    if (FrameIsValid(listId)) FrameNotifyParent(listId, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
}

// The selected item goes away (it asked, is hidden or is about to be destroyed): the selection moves to
// the next shown item, else the previous one, with CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR; else it is
// cleared.
void MoveSelectionAway(SelectableRecord *record) {
    if (!record->selected) return;
    const u32 listId = record->frameId;
    // The neighbour is found before Deselect, while the item still has its place among the
    // siblings. With A, B and C shown and B selected, C is chosen; with C hidden, A.
    u32 neighbour = 0;
    if (FrameTestStyles(listId, CTL_FRAMELIST_STYLE_SELECT_NEIGHBOUR)) {
        if (u32 item = ItemFrame(listId, record->code)) {
            for (neighbour = Next(listId, item); neighbour && !FrameIsShown(neighbour);)
                neighbour = Next(listId, neighbour);
            if (!neighbour)
                for (neighbour = Previous(listId, item); neighbour && !FrameIsShown(neighbour);)
                    neighbour = Previous(listId, neighbour);
        }
    }
    Deselect(record);
    // Deselect runs handlers that can destroy the list or the neighbour, so both are checked
    // again.
    if (neighbour && FrameIsValid(listId) && FrameIsValid(neighbour)) Select(record, FrameGetChildCode(neighbour));
}

} // namespace

i32 CtlFrameListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 listId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        ListRecord *list = CtlInstance<ListRecord>::Create(hdr);
        list->frameId = listId;
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<ListRecord>::Destroy(hdr); return 0;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        TArray<u32> items(ITEM_ROOM);
        CountedItems(listId, items);
        if (CtlFrameListLayoutHandler layout = CtlInstanceFromMsg<ListRecord>(hdr)->layout)
            layout(items, size);
        else
            DefaultLayout(listId, items, size);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        TArray<u32> items(ITEM_ROOM);
        CountedItems(listId, items);
        // A custom handler has to store the size through measure.size itself; the default one
        // returns it.
        if (CtlFrameListMeasureHandler handler = CtlInstanceFromMsg<ListRecord>(hdr)->measure)
            handler(items, measure);
        else
            *measure.size = DefaultMeasure(listId, items, measure);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        // Notifications below FRAME_NOTIFY_EX stop here. The others are wrapped with the item's id
        // and code, so the parent gets a single kind of notification; the wrapper is on the stack
        // and valid only during the call.
        if (note.notifyId < FRAME_NOTIFY_EX) return 0;
        CtlFrameListItemNote item{note.childId, note.childCode, note.notifyId, note.value1, note.value2};
        FrameNotifyParent(listId, CTL_FRAMELIST_NOTIFY_ITEM, 0, (unsigned_ptr)&item);
        return 0;
    }
    case CTL_FRAMELIST_MSG_CLEAR: FrameDestroyChildren(listId); return 0;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        const CtlFrameListAddData &add = *(const CtlFrameListAddData *)data;
        const u32 item = FrameCreate(listId, add.styles | STYLES_ITEM, add.code, add.proc, add.createParam, nullptr);
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        if (item && list->m_sortHandler) InsertSorted(list, item);
        // The list lays its items out again at the next update.
        FrameInvalidatePosition(listId);
        if (out) *(u32 *)out = item;
        return 0;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM: {
        const u32 item = ItemFrame(listId, (u32)(unsigned_ptr)data);
        ASSERTMSG(item, "itemFrameId");
        FrameDestroy(item);
        FrameInvalidatePosition(listId);
        return 0;
    }
    case CTL_FRAMELIST_MSG_GET_ITEM:
    case CTL_FRAMELIST_MSG_GET_SHOWN_ITEM:
        Related(listId, *(const CtlFrameListRelationData *)data,
                hdr.msgId == CTL_FRAMELIST_MSG_GET_SHOWN_ITEM);
        return 0;
    case CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID:
        ASSERTMSG(out, "itemFrameId");
        *(u32 *)out = ItemFrame(listId, (u32)(unsigned_ptr)data);
        return 0;
    case CTL_FRAMELIST_MSG_GET_ITEM_RECT: {
        ASSERTMSG(out, "itemRect");
        const u32 item = ItemFrame(listId, (u32)(unsigned_ptr)data);
        ASSERTMSG(item, "itemFrameId");
        FrameVec2 size{0, 0};
        FrameGetLayout(item, nullptr, &size, nullptr, nullptr);
        const FrameVec2 origin = FrameMapPoint(item, {0, 0}, listId);
        *(FrameRect *)out = {origin.x, origin.y, origin.x + size.x, origin.y + size.y};
        return 0;
    }
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        ASSERTMSG(out, "isEmpty");
        *(u32 *)out = First(listId) ? 0 : 1;
        return 0;
    case CTL_FRAMELIST_MSG_IS_ITEM_SHOWN: {
        ASSERTMSG(out, "isShown");
        const u32 item = ItemFrame(listId, (u32)(unsigned_ptr)data);
        ASSERTMSG(item, "itemFrameId");
        *(u32 *)out = FrameIsShown(item) ? 1 : 0;
        return 0;
    }
    case CTL_FRAMELIST_MSG_MOVE_ITEM: MoveItem(listId, *(const CtlFrameListMoveData *)data); return 0;
    case CTL_FRAMELIST_MSG_SORT: {
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        if (list->m_sortHandler) SortAll(list);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SORT_ITEM: {
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        const u32 item = ItemFrame(listId, (u32)(unsigned_ptr)data);
        ASSERTMSG(item, "itemFrameId");
        // Moves one item whose key has changed, with far fewer comparisons than a full sort, but
        // the right place is certain only if the other items are in order.
        if (list->m_sortHandler && MoveToSortedPlace(list, item)) FrameInvalidatePosition(listId);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER: {
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        const auto handler = (CtlFrameListLayoutHandler)data;
        if (handler == list->layout) return 0;
        list->layout = handler;
        FrameInvalidatePosition(listId);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER: {
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        const auto handler = (CtlFrameListMeasureHandler)data;
        if (handler == list->measure) return 0;
        list->measure = handler;
        // A measure handler affects the list's own size, where a layout handler affects only the
        // items inside it.
        FrameUpdatePosition(listId);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SET_SORT_HANDLER: {
        ListRecord *list = CtlInstanceFromMsg<ListRecord>(hdr);
        const auto handler = (CtlFrameListSortHandler)data;
        if (handler == list->m_sortHandler) return 0;
        list->m_sortHandler = handler;
        // A new handler sorts the list at once; removing it keeps the present order.
        if (handler) SortAll(list);
        return 0;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const CtlFrameListShowData &show = *(const CtlFrameListShowData *)data;
        const u32 item = ItemFrame(listId, show.code);
        ASSERTMSG(item, "itemFrameId");
        const bool wasShown = FrameIsShown(item);
        FrameShow(item, show.show);
        // With the keep-hidden style the item holds its place either way, so nothing needs
        // measuring or laying out again; the same goes for a call that changes nothing.
        if (wasShown != FrameIsShown(item) && !FrameTestStyles(listId, CTL_FRAMELIST_STYLE_KEEP_HIDDEN)) {
            FrameUpdatePosition(listId);
            FrameInvalidatePosition(listId);
        }
        return 0;
    }
    }
    return 0;
}

// The selection is updated before the base class acts when clearing or removing, while the item
// still exists to be told and to search from, and after it when adding or hiding. Cases that break
// reach the base call at the end; those that return have called it already or keep the message
// from it.
i32 CtlFrameListSelectableProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 listId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlFrameListProc; return 0;
    case FRAME_MSG_CREATE: {
        SelectableRecord *record = CtlInstance<SelectableRecord>::Create(hdr);
        record->frameId = listId;
        break;
    }
    case FRAME_MSG_DESTROY: CtlInstance<SelectableRecord>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &note = *(const FrameNotifyData *)data;
        SelectableRecord *record = CtlInstanceFromMsg<SelectableRecord>(hdr);
        // Notifications 6 and 7 end here and do not reach the list's parent as item notes: 6 gives
        // up the selection if the sender holds it, and 7 selects the sender.
        if (note.notifyId == 6) {
            if (record->selected && record->code == note.childCode) MoveSelectionAway(record);
            return 0;
        }
        if (note.notifyId == 7) {
            Select(record, note.childCode);
            return 0;
        }
        break;
    }
    case CTL_FRAMELIST_MSG_CLEAR: Deselect(CtlInstanceFromMsg<SelectableRecord>(hdr)); break;
    case CTL_FRAMELIST_MSG_ADD_ITEM: {
        const i32 result = FrameCallBaseProc(hdr, data, out);
        // The test is for an only item, not for a missing selection: an item added to an empty
        // list is selected, later ones are not. It must be shown, as Select asserts.
        if (FrameIsValid(listId) && FrameTestStyles(listId, CTL_FRAMELIST_STYLE_AUTO_SELECT)) {
            const u32 first = First(listId);
            if (first && !Next(listId, first)) Select(CtlInstanceFromMsg<SelectableRecord>(hdr), FrameGetChildCode(first));
        }
        return result;
    }
    case CTL_FRAMELIST_MSG_REMOVE_ITEM: {
        SelectableRecord *record = CtlInstanceFromMsg<SelectableRecord>(hdr);
        if (record->selected && record->code == (u32)(unsigned_ptr)data) MoveSelectionAway(record);
        break;
    }
    case CTL_FRAMELIST_MSG_SHOW_ITEM: {
        const CtlFrameListShowData &show = *(const CtlFrameListShowData *)data;
        SelectableRecord *record = CtlInstanceFromMsg<SelectableRecord>(hdr);
        const i32 result = FrameCallBaseProc(hdr, data, out);
        if (!show.show && record->selected && record->code == show.code) MoveSelectionAway(record);
        return result;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION: Deselect(CtlInstanceFromMsg<SelectableRecord>(hdr)); return 0;
    case CTL_FRAMELIST_MSG_GET_SELECTION: {
        ASSERTMSG(out, "selection");
        const SelectableRecord *record = CtlInstanceFromMsg<SelectableRecord>(hdr);
        *(CtlFrameListSelection *)out = {record->selected, record->code};
        return 0;
    }
    case CTL_FRAMELIST_MSG_SET_SELECTION:
        Select(CtlInstanceFromMsg<SelectableRecord>(hdr), (u32)(unsigned_ptr)data);
        return 0;
    }
    // The cases above may have run handlers that destroyed the list.
    if (!FrameIsValid(listId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlSendMsg81(u32 frameId, u32 value) {
    // The value travels in the data pointer itself, so the receiver casts it back instead of
    // reading through it.
    FrameSendMessage(frameId, FRAME_MSG_EX + 11, (void *)(unsigned_ptr)value, nullptr);
}

u32 CtlFrameListAddItem(u32 listId, u32 styles, u32 code, FrameProc proc, void *createParam) {
    CtlFrameListAddData add{styles, code, proc, createParam};
    u32 item = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_ADD_ITEM, &add, &item);
    return item;
}

// The sibling code matters only for the AFTER and BEFORE relations. A frame id of 0 means that
// there is no such item.
void CtlFrameListGetItem(u32 listId, u32 relation, u32 siblingCode, u32 *frameId, u32 *code) {
    CtlFrameListRelationData query{relation, siblingCode, frameId, code};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM, &query, nullptr);
}

void CtlFrameListGetShownItem(u32 listId, u32 relation, u32 siblingCode, u32 *frameId, u32 *code) {
    CtlFrameListRelationData query{relation, siblingCode, frameId, code};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_SHOWN_ITEM, &query, nullptr);
}

u32 CtlFrameListGetItemFrameId(u32 listId, u32 code) {
    u32 item = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID, (void *)(unsigned_ptr)code, &item);
    return item;
}

// The rectangle is zeroed first, so a frame that does not answer the message leaves it empty.
void CtlFrameListGetItemRect(u32 listId, u32 code, FrameRect *itemRect) {
    ASSERTMSG(itemRect, "itemRect");
    *itemRect = {0, 0, 0, 0};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_ITEM_RECT, (void *)(unsigned_ptr)code, itemRect);
}

u32 CtlFrameListIsEmpty(u32 listId) {
    u32 empty = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

u32 CtlFrameListIsItemShown(u32 listId, u32 code) {
    u32 shown = 0;
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_IS_ITEM_SHOWN, (void *)(unsigned_ptr)code, &shown);
    return shown;
}

void CtlFrameListMoveItem(u32 listId, u32 code, u32 relation, u32 siblingCode) {
    CtlFrameListMoveData move{code, relation, siblingCode};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_MOVE_ITEM, &move, nullptr);
}

void CtlFrameListSort(u32 listId) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
}

void CtlFrameListSetMeasureHandler(u32 listId, CtlFrameListMeasureHandler handler) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, (void *)handler, nullptr);
}

void CtlFrameListSetSortHandler(u32 listId, CtlFrameListSortHandler handler) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_SORT_HANDLER, (void *)handler, nullptr);
}

// Hiding the selected item of a selectable list also moves or clears the selection.
void CtlFrameListShowItem(u32 listId, u32 code, u32 show) {
    CtlFrameListShowData data{code, show};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SHOW_ITEM, &data, nullptr);
}

void CtlFrameListClearSelection(u32 listId) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
}

// Returns whether anything is selected; the code counts only then, since it can be left over from
// an earlier selection. A list of the plain class does not handle the message, so both results
// stay 0.
u32 CtlFrameListGetSelection(u32 listId, u32 *selectedCode) {
    ASSERTMSG(selectedCode, "selectedCode");
    CtlFrameListSelection selection{0, 0};
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    *selectedCode = selection.code;
    return selection.selected;
}

void CtlFrameListSetSelection(u32 listId, u32 code) {
    FrameSendMessage(listId, CTL_FRAMELIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)code, nullptr);
}
