// The drop list.
#include "engine/controls/ctldroplist.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltextbuf.h"
#include "engine/gr/grbuild.h"

#include <algorithm>
#include <optional>

namespace {

// Shows one chosen item as a caption and opens a child list frame in which another can be chosen.
// Messages enter CtlDropListProc, which passes them by group to the handlers and then, unless one
// has answered, to the base procedure. Items, selection and type-ahead text live in a CtlDropList
// per frame; whether the list is open is not stored but read from the existence of the CTL_LIST
// child. Item texts are decoded by request and come back through FRAME_MSG_STRING, so IsDecoded
// must be asked before Decoded is used. A notified parent may destroy the frame, so FrameIsValid
// is asked before the frame or its state is used again.
constexpr u32 LIST_STYLES = FRAME_STYLE_POPUP | FRAME_STYLE_PARENT_UPDATE | FRAME_STYLE_EPHEMERAL; // 0x128
constexpr u32 TYPE_AHEAD_CHARS = 32;
constexpr u32 TYPE_AHEAD_TIMER = 0;
constexpr float TYPE_AHEAD_SECONDS = 1.0f;
constexpr float RIGHT_INSET = 16;

struct CtlDropListItem {
    // Id of the item's latest decode request; OnString finds the item by it, so an answer carrying
    // an older id matches nothing and is dropped.
    u32 textId;
    CtlTextBuffer text; // coded text, then the decoded text (decodedStart -1 while pending)
    u32 value;
    // Zero gives the item's row CTL_LIST_ITEM_STATE_DISABLED when the list is opened.
    u32 enabled;
};

struct CtlDropList {
    // Owns the items: AddItem allocates them and FreeItems deletes them. Sorting moves the
    // pointers, so an item keeps its address but not its index.
    TArray<CtlDropListItem *> items{8};
    // Not zero-terminated; typeAheadCount gives the valid length.
    wchar typeAhead[TYPE_AHEAD_CHARS];
    u32 typeAheadCount;
    // The height offered to the list when it is measured, not the height it ends up with.
    float listHeight;
    // Index into items, or CTL_DROPLIST_INDEX_NULL when nothing is selected.
    i32 selection;
    // Null leaves the items in their present order. A non-zero answer means that the first text
    // and value belong after the second.
    CtlDropListSortFunc sortFunc;
};

// This struct and the three after it travel as untyped message data between the CtlDropList
// functions at the end and the handlers, so both sides must change together.
struct AddItemMsg {
    const wchar *text;
    u32 value;
};
struct ItemTextMsg {
    u32 index;
    u32 chars;
    wchar *buffer;
};
struct ItemValueMsg {
    u32 index;
    u32 value;
};
struct SetValueMsg {
    i32 index;
    u32 value;
};

// Decode request ids, shared by all drop lists: they start at 1 and skip 0 when they wrap.
u32 s_nextTextId = 1;

u32 NextTextId() {
    const u32 id = s_nextTextId++;
    if (!s_nextTextId) s_nextTextId = 1;
    return id;
}

CtlDropList *Prop(const FrameMsgHdr &hdr) {
    return CtlInstanceFromMsg<CtlDropList>(hdr);
}

u32 ListOf(u32 frameId) {
    return FrameGetChild(frameId, CTL_LIST);
}

void AddItem(u32 frameId, CtlDropList *prop, const wchar *text, u32 value, u32 enabled) {
    CtlDropListItem *item = NEW(CtlDropListItem);
    item->value = value;
    item->enabled = enabled;
    item->textId = NextTextId();
    // The item joins the array before its text is requested, so OnString can find it however early
    // the answer comes.
    prop->items.Add(item);
    item->text.SetCoded(frameId, text, item->textId);
}

void FreeItems(CtlDropList *prop) {
    for (u32 i = 0; i < prop->items.Count(); ++i) delete prop->items[i];
    prop->items.Clear();
}

// ---- Sorting ---------------------------------------------------------------------------------------

// Whether a must come after b; an item not decoded yet never does, nor comes before anything.
bool After(const CtlDropList *prop, const CtlDropListItem *a, const CtlDropListItem *b) {
    // A pending item therefore compares as equal to all others. Its place is settled when its text
    // arrives, because OnString sorts again.
    if (!a->text.IsDecoded() || !b->text.IsDecoded()) return false;
    return prop->sortFunc(a->text.Decoded(), a->value, b->text.Decoded(), b->value) != 0;
}

// Quicksort in place with an explicit stack instead of recursion. It is not stable, so items that
// compare equal may change their relative order.
void Sort(CtlDropList *prop) {
    ASSERTMSG(prop->sortFunc, "prop->sortFunc");
    if (!prop->sortFunc || prop->items.Count() < 2) return;
    CtlDropListItem **items = prop->items.Ptr();
    struct Range {
        i32 lo, hi;
    };
    // Room enough: the part sorted next is less than half of its range, so the range at least
    // halves with each waiting entry, and an i32 count runs out of halvings before 32.
    Range pending[32];
    u32 depth = 0;
    i32 lo = 0, hi = (i32)prop->items.Count() - 1;
    for (;;) {
        if (hi - lo + 1 >= 2) {
            // The middle item becomes the pivot and is parked at lo, which keeps input that is
            // already sorted from splitting badly.
            std::swap(items[lo], items[(lo + hi) / 2]);
            const CtlDropListItem *pivot = items[lo];
            i32 left = lo + 1, right = hi;
            // The bounds in both scans keep the indices in range even when pending items make the
            // order inconsistent. sortFunc must answer 0 for equal items: if it answered non-zero
            // both ways round, both scans would stop at once, the swap would change nothing and
            // the loop would not end.
            for (;;) {
                while (left <= hi && !After(prop, items[left], pivot)) ++left;
                while (right > lo && !After(prop, pivot, items[right])) --right;
                if (left >= right) break;
                std::swap(items[left], items[right]);
            }
            // Puts the pivot in its final place. With 2, 3, 1 the pivot 3 is parked first, giving
            // 3, 2, 1; left runs past the end, right stops at index 2, and this swap gives 1, 2, 3
            // with 0 to 1 below and nothing above.
            std::swap(items[lo], items[right]);
            // The larger part waits; the smaller is sorted next.
            Range below{lo, right - 1}, above{right + 1, hi};
            const bool belowLarger = below.hi - below.lo > above.hi - above.lo;
            const Range wait = belowLarger ? below : above, next = belowLarger ? above : below;
            // Parts of fewer than two items are already in order and take no stack entry.
            if (wait.hi - wait.lo + 1 >= 2) {
                ASSERTMSG(depth < 32, "depth < 32");
                pending[depth++] = wait;
            }
            lo = next.lo;
            hi = next.hi;
            continue;
        }
        // The current range is done; with nothing waiting, the whole array is sorted.
        if (!depth) break;
        const Range top = pending[--depth];
        lo = top.lo;
        hi = top.hi;
    }
}

// ---- The opened list -------------------------------------------------------------------------------

i32 DefaultListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    // The list must be built on CtlListProc, because the drop list drives it with the CtlList
    // functions.
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlListProc; return 0;
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) break;
        HGrMaterial material = GrMaterialCreateSolidColorFlags(0xFF000000, 0x3E0, 0);
        FrameAddTexture(hdr.frameId, add.rect, material, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
        HandleClose(material);
        return 1;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// On top of the opened list: the row under the mouse is selected while no button is held.
i32 HoverTrackerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_MOUSE_MOVE) {
        const FrameMouseMsg &mouse = *(const FrameMouseMsg *)data;
        // While a button is held, the drag is followed by OnMouse of the drop list instead.
        if (!mouse.buttonState) {
            const CtlListCellRef hit = CtlListHitTest(hdr.frameId, {mouse.x, mouse.y});
            if (hit.row >= 0) CtlListSetSelection(hdr.frameId, hit.row);
        }
    }
    return FrameCallBaseProc(hdr, data, out);
}

CtlDropListMetrics Metrics(u32 frameId) {
    // Zero-filled because this control has no handler of its own for the message: without an
    // answer from elsewhere in the class chain the offsets stay 0 and Open falls back to
    // DefaultListProc.
    CtlDropListMetrics metrics{};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_METRICS, nullptr, &metrics);
    return metrics;
}

// Creates the list and fills it from the items. It neither tells the parent nor positions the
// list: the callers that act for the user send CTL_DROPLIST_NOTIFY_OPENED, and Place runs at the
// next FRAME_MSG_SIZE.
void Open(u32 frameId, CtlDropList *prop) {
    ASSERTMSG(!FrameGetChild(frameId, CTL_LIST), "!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListMetrics metrics = Metrics(frameId);
    // The child code CTL_LIST is what ListOf, OnListNotify and CtlDropListIsOpen recognise the
    // list by. A listProc from the metrics must understand the CtlList messages as well.
    const u32 list = FrameCreate(frameId, LIST_STYLES, CTL_LIST, metrics.listProc ? metrics.listProc : DefaultListProc,
                                 nullptr, nullptr);
    if (!list) return;
    FrameSubclass(list, HoverTrackerProc, 0);
    const bool single = FrameTestStyles(frameId, CTL_DROPLIST_STYLE_SINGLE_LINE);
    // Rows are added in item order, since the other methods use a row index of the list directly
    // as an item index.
    for (u32 i = 0; i < prop->items.Count(); ++i) {
        CtlDropListItem *item = prop->items[i];
        CtlListItem row{};
        row.fieldMask = CtlListItem::FIELD_STATE | CtlListItem::FIELD_TEXT;
        // First() rather than Decoded(), so an item whose decoding is still pending can get its
        // row too.
        row.text = (wchar *)item->text.First();
        row.state = (single ? CTL_LIST_ITEM_STATE_TEXT_STYLE : 0) | (item->enabled ? 0 : CTL_LIST_ITEM_STATE_DISABLED);
        CtlListAddRow(list, &row);
    }
    if (prop->selection != CTL_DROPLIST_INDEX_NULL) CtlListSetSelection(list, prop->selection);
}

// Opening by program: an open list is left alone, and the parent gets no
// CTL_DROPLIST_NOTIFY_OPENED. A tab-stop control also takes the key focus and registers for keys,
// which Close undoes with FrameUnregisterAnyKey.
void OpenByMessage(u32 frameId, CtlDropList *prop) {
    if (ListOf(frameId)) return;
    Open(frameId, prop);
    if (FrameTestStyles(frameId, CTL_STYLE_TAB_STOP)) {
        FrameRegisterAnyKey(frameId, FRAME_KEY_PRIORITY);
        FrameSetKeyFocus(frameId);
    }
}

// Does nothing when no list is open, so callers need not ask first. Destroying the list brings
// FRAME_NOTIFY_DESTROYING to OnListNotify, which tells the parent; callers must check FrameIsValid
// before they go on.
void Close(u32 frameId) {
    const u32 list = ListOf(frameId);
    if (!list) return;
    FrameDestroy(list);
    if (FrameTestStyles(frameId, CTL_STYLE_TAB_STOP)) FrameUnregisterAnyKey(frameId);
}

// Runs only on FRAME_MSG_SIZE, so whatever should move or resize the open list has to invalidate
// the control's position.
void Place(u32 frameId, CtlDropList *prop, const FrameMsgSize &size) {
    const u32 list = ListOf(frameId);
    if (!list) return;
    const FrameRect rect{0, 0, size.clientWidth, size.clientHeight};
    if (!CHECKMSG_REPORT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0, "MathRectIsValid(rect)")) return;
    const CtlDropListMetrics metrics = Metrics(frameId);
    const float w = rect.x1 - rect.x0;
    const FrameVec2 measured = FrameMeasure(list, {w, prop->listHeight});
    const FrameVec2 listSize{w - metrics.listOffsetX + metrics.listWidthAdd, measured.y};
    // y grows upwards and a position is the lower left corner. With a control 20 high, a list
    // measured at 100 and zero offsets, below.y is 0 - 100 = -100.
    const FrameVec2 below{rect.x0 + metrics.listOffsetX, rect.y0 - measured.y + metrics.listOffsetBelow};
    // The list goes below the control if its lower edge stays at or above 0 in root coordinates,
    // otherwise above. In the same example a control at root y 150 gives 50 and opens downwards;
    // one at 60 gives -40, and the list starts at the control's top edge, y 20.
    if (FrameMapPoint(frameId, below, FrameGetRootId()).y >= 0)
        FrameSetPosition(list, below, listSize);
    else
        FrameSetPosition(list, {rect.x0 + metrics.listOffsetX, rect.y1 + metrics.listOffsetAbove}, listSize);
}

// The selection chosen by the user: stored, shown and told.
void UserSelect(u32 frameId, CtlDropList *prop, i32 index) {
    // Choosing the current item again tells the parent nothing; the callers close the list all the
    // same.
    if (index == prop->selection) return;
    prop->selection = index;
    FrameInvalidate(frameId);
    // Comes last because the parent may destroy the frame in its handler, and prop with it. The
    // selection is stored before, so the parent already reads the new one.
    FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_SELECT, (u32)index, 0);
}

// Adds the key to the typed text and answers the first item beginning with it, or n unchanged if
// there is none. After the keys B and A, two characters are compared, so "Bar" can match and "Box"
// cannot.
i32 TypeAhead(u32 frameId, CtlDropList *prop, u32 key, i32 n) {
    // Space has its own key code and is turned into the character 32; other keys are stored by
    // their code. Once the buffer is full, further keys only repeat the search and restart the
    // timer.
    if (prop->typeAheadCount < TYPE_AHEAD_CHARS)
        prop->typeAhead[prop->typeAheadCount++] = (wchar)(key == CTL_KEY_SPACE ? 32 : key);
    for (u32 i = 0; i < prop->items.Count(); ++i) {
        wchar text[TYPE_AHEAD_CHARS];
        CtlDropListGetItemText(frameId, i, TYPE_AHEAD_CHARS, text);
        // The count limits the comparison to the typed prefix. A pending item yields an empty text
        // and so does not match.
        if (!StrCmpI(text, prop->typeAhead, prop->typeAheadCount)) {
            n = (i32)i;
            break;
        }
    }
    // Restarted at each key, so the typed text is forgotten one second after the last key, not the
    // first.
    FrameTimerKill(frameId, TYPE_AHEAD_TIMER);
    FrameTimerSet(frameId, TYPE_AHEAD_TIMER, TYPE_AHEAD_SECONDS);
    return n;
}

// Answers whether the key was consumed.
bool OnKey(u32 frameId, CtlDropList *prop, u32 key) {
    const i32 count = (i32)prop->items.Count();
    const bool open = ListOf(frameId) != 0;
    // The branches work on this copy; a change is stored and reported once, after the switch.
    i32 n = prop->selection;
    bool consumed = true;
    switch (key) {
    case CTL_KEY_ESCAPE:
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        if (open)
            Close(frameId);
        else
            consumed = false;
        break;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        if (open) {
            // With nothing selected, Down starts at the first item and Up at the last. At either
            // end the selection stays put rather than wrapping, and the key still counts as
            // consumed.
            if (n == CTL_DROPLIST_INDEX_NULL)
                n = count ? 0 : CTL_DROPLIST_INDEX_NULL;
            else if (n + 1 < count)
                ++n;
        } else {
            Open(frameId, prop);
            // A frame that is gone is reported as consumed, so that the key is not passed on to
            // the base.
            if (!FrameIsValid(frameId)) return true;
            FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        }
        break;
    case CTL_KEY_LEFT:
    case CTL_KEY_UP:
        if (open) {
            if (n == CTL_DROPLIST_INDEX_NULL)
                n = count - 1;
            else if (n > 0)
                --n;
        } else {
            // A closed list opens on Down or Right only; Up and Left go on to the base procedure.
            consumed = false;
        }
        break;
    default:
        // Type-ahead needs an open list and a tab-stop control. The key is consumed even when no
        // item matches.
        if (FrameTestStyles(frameId, CTL_STYLE_TAB_STOP) && open)
            n = TypeAhead(frameId, prop, key, n);
        else
            consumed = false;
        break;
    }
    // Closing or opening above may have led the parent to destroy the frame; prop is freed with it
    // and must not be read below.
    if (!FrameIsValid(frameId)) return true;
    if (n != prop->selection) {
        prop->selection = n;
        FrameInvalidate(frameId);
        FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_SELECT, (u32)n, 0);
        if (!FrameIsValid(frameId)) return true;
        // Looked up again because the parent may have closed the list while it was being told.
        if (u32 list = ListOf(frameId)) CtlListSetSelection(list, n);
    }
    return consumed;
}

i32 RowUnder(u32 frameId, u32 list, const FrameMouseMsg &mouse) {
    // The mouse position is relative to the drop list, while the hit test wants it relative to the
    // list. A negative row means that no row was hit.
    const FrameVec2 point = FrameMapPoint(frameId, {mouse.x, mouse.y}, list);
    return CtlListHitTest(list, point).row;
}

void OnString(u32 frameId, CtlDropList *prop, const FrameStringMsgData &msg) {
    for (u32 i = 0; i < prop->items.Count(); ++i) {
        CtlDropListItem *item = prop->items[i];
        if (item->textId != msg.param) continue;
        // An item takes one answer per request; a second one is reported and ignored.
        if (!CHECKMSG_REPORT(!item->text.IsDecoded(), "ptr->offset == (unsigned)-1")) return;
        item->text.OnDecoded(msg.text);
        // The new text may change the order, and the control's width as well, since Measure uses
        // the widest decoded text; hence the position update below.
        if (prop->sortFunc) Sort(prop);
        FrameInvalidate(frameId);
        FrameUpdatePosition(frameId);
        return;
    }
}

FrameVec2 Measure(u32 frameId, const CtlDropList *prop, const FrameMsgMeasure &measure) {
    const float h = FrameGetTextHeight(frameId);
    // One text line high and at least as wide as it is high, even without items. All decoded items
    // count, not just the selected one, so choosing another does not change the width.
    FrameVec2 size{h, h};
    for (u32 i = 0; i < prop->items.Count(); ++i) {
        const CtlDropListItem *item = prop->items.Ptr()[i];
        if (!item->text.IsDecoded()) continue;
        const FrameVec2 text = FrameMeasureText(frameId, item->text.Decoded(), (u32)-1,
                                                {0, 0, measure.availWidth, measure.availHeight}, 0,
                                                FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        size.x = std::max(size.x, text.x);
    }
    return size;
}

void AddBackground(u32 frameId, const FrameAddContentData &add) {
    const FrameRect &r = add.rect;
    // The button is a square at the right end: in a rectangle 100 wide and 20 high it starts at x
    // 80.
    const float split = r.x1 - (r.y1 - r.y0);
    // The colour shows whether the list is open, which is why OnListNotify invalidates the control
    // when the list comes or goes.
    HGrMaterial button = GrMaterialCreateSolidColorFlags(ListOf(frameId) ? 0xFF8080FF : 0xFF404040, 0x3E0, 0);
    FrameAddTexture(frameId, {split, r.y0, r.x1, r.y1}, button, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
    HandleClose(button);
    HGrMaterial rest = GrMaterialCreateSolidColorFlags(0xFF202020, 0x3E0, 0);
    FrameAddTexture(frameId, {r.x0, r.y0, split, r.y1}, rest, {1, 1}, {0, 0}, add.layer, (HGrModel *)add.model);
    HandleClose(rest);
}

// -1 stands for the last item: with 3 items it gives 2. On an empty list it stays -1, which
// CTL_DROPLIST_MSG_SET_SELECTION accepts and CTL_DROPLIST_MSG_SET_ITEM_VALUE rejects.
i32 ResolveIndex(const CtlDropList *prop, i32 index) {
    return index == -1 ? (i32)prop->items.Count() - 1 : index;
}

// ---- The procedure, by message group ----------------------------------------------------------------
// Each handler answers the procedure's result when it has finished the message; otherwise the message goes
// on to the base.
using Answer = std::optional<i32>;

Answer OnLifecycle(const FrameMsgHdr &hdr, void *data) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT: {
        const FrameAddContentData &add = *(const FrameAddContentData *)data;
        if (add.kind != 0) break;
        AddBackground(frameId, add);
        return 1;
    }
    case FRAME_MSG_GET_BASE_CLASS: *((FrameBaseClassData *)data)->baseProc = CtlDefProc; return 0;
    case FRAME_MSG_CREATE: {
        CtlDropList *prop = CtlInstance<CtlDropList>::Create(hdr);
        // The creation data may point to initial texts laid end to end, each zero-terminated, with
        // an empty one as the end mark: "A", "B", "" adds two items. They are enabled and have the
        // value 0.
        if (const wchar *texts = *(const wchar **)data) {
            for (const wchar *text = texts; *text; text += StrLen(text) + 1) AddItem(frameId, prop, text, 0, 1);
        }
        prop->listHeight = 2000.0f;
        // Only items given at creation preselect the first one; those added later leave the
        // selection as it is.
        prop->selection = prop->items.Count() ? 0 : CTL_DROPLIST_INDEX_NULL;
        prop->sortFunc = nullptr;
        prop->typeAheadCount = 0;
        // Needed for OnLanguage, which requests the texts again in the new language.
        FrameRegisterMessage(frameId, FRAME_MSG_LANGUAGE);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The items go first, because they can only be reached through the instance destroyed
        // next.
        FreeItems(Prop(hdr));
        CtlInstance<CtlDropList>::Destroy(hdr);
        break;
    }
    return {};
}

Answer OnLayout(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const CtlDropList *prop = Prop(hdr);
        const i32 sel = prop->selection;
        // The caption is drawn through a message to the control itself, so a procedure layered on
        // top can draw it differently; the default is in OnListMsg. Without a valid, decoded
        // selection nothing is drawn.
        if (sel >= 0 && (u32)sel < prop->items.Count() && prop->items.Ptr()[sel]->text.IsDecoded())
            FrameSendTextMessage(frameId, CTL_DROPLIST_MSG_DRAW_CAPTION,
                                 prop->items.Ptr()[sel]->text.Decoded(), (u32)-1,
                                 {0, 0, paint.width, paint.height}, 0, 0, 0, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: *(FrameInsets *)out = {0, 0, RIGHT_INSET, 0}; return 0;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = Measure(frameId, Prop(hdr), measure);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameUpdatePosition(frameId);
        break;
    case FRAME_MSG_SIZE: Place(frameId, Prop(hdr), *(const FrameMsgSize *)data); break;
    }
    return {};
}

Answer OnKeyboard(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_KEY_FOCUS:
        // Null data means that the focus was lost. Closing may take the frame with it, hence the
        // check on the next line.
        if (!data) Close(frameId);
        if (FrameIsValid(frameId)) FrameInvalidate(frameId);
        break;
    case FRAME_MSG_SHOW:
        if (!data) Close(frameId);
        break;
    case FRAME_MSG_KEY_DOWN: {
        // The key layer may deliver the press without a consumed flag; a local one stands in.
        i32 local = 0;
        i32 *consumed = out ? (i32 *)out : &local;
        *consumed = 1;
        *consumed = OnKey(frameId, Prop(hdr), ((const FrameKeyMsg *)data)->key) ? 1 : 0;
        // A key that was not consumed goes on to the base procedure.
        if (!FrameIsValid(frameId) || *consumed) return 0;
        break;
    }
    // The type-ahead pause has run out, so the next key starts a new text.
    case FRAME_MSG_TIMER: Prop(hdr)->typeAheadCount = 0; break;
    }
    return {};
}

// Two gestures work: press, drag to a row and release, or click to open and click a row. The
// second relies on a release outside the rows leaving the list open, and its row click arrives
// through OnListNotify.
void OnMouse(const FrameMsgHdr &hdr, const FrameMouseMsg &mouse) {
    const u32 frameId = hdr.frameId;
    const u32 list = ListOf(frameId);
    switch (hdr.msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        if (mouse.button != 0) break;
        if (list) {
            Close(frameId);
        } else {
            Open(frameId, Prop(hdr));
            if (FrameIsValid(frameId)) FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        if (!(mouse.buttonState & 1) || !list) break;
        const i32 row = RowUnder(frameId, list, mouse);
        if (row >= 0) CtlListSetSelection(list, row);
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        if (mouse.button != 0 || !list) break;
        const i32 row = RowUnder(frameId, list, mouse);
        if (row < 0) break;
        UserSelect(frameId, Prop(hdr), row);
        if (FrameIsValid(frameId)) Close(frameId);
        break;
    }
    }
}

// What the opened list tells: it was created or is going, or a row was chosen.
Answer OnListNotify(const FrameMsgHdr &hdr, const FrameNotifyData &note) {
    const u32 frameId = hdr.frameId;
    // Ignores notifications from other children, and from a list that is no longer the current
    // one.
    if (note.childCode != CTL_LIST || note.childId != ListOf(frameId)) return {};
    switch (note.notifyId) {
    case FRAME_NOTIFY_CREATED:
        FrameInvalidate(frameId);
        FrameInvalidatePosition(frameId);
        break;
    case FRAME_NOTIFY_DESTROYING:
        // Told from here, so the parent hears of the closing whether a key, the mouse, a message
        // or lost focus caused it.
        FrameNotifyParent(frameId, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
        if (!FrameIsValid(frameId)) return 0;
        FrameInvalidate(frameId);
        FrameInvalidatePosition(frameId);
        break;
    case CTL_LIST_NOTIFY_ACTIVATE:
    case CTL_LIST_NOTIFY_CONTEXT: {
        const CtlListClick &click = *(const CtlListClick *)note.value2;
        UserSelect(frameId, Prop(hdr), click.row);
        if (FrameIsValid(frameId)) Close(frameId);
        break;
    }
    }
    return {};
}

void OnLanguage(u32 frameId, CtlDropList *prop) {
    for (u32 i = 0; i < prop->items.Count(); ++i) {
        CtlDropListItem *item = prop->items[i];
        // An item without text has nothing to decode and keeps its old id.
        if (item->text.IsEmpty()) continue;
        // A fresh id makes OnString drop an answer still on its way in the old language.
        item->textId = NextTextId();
        item->text.Redecode(frameId, item->textId);
    }
}

// The items and their values.
Answer OnItemMsg(const FrameMsgHdr &hdr, void *data) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_ITEM_UNFLAGGED: {
        const AddItemMsg &msg = *(const AddItemMsg *)data;
        AddItem(frameId, Prop(hdr), msg.text, msg.value, hdr.msgId == CTL_DROPLIST_MSG_ADD_ITEM ? 1 : 0);
        break;
    }
    case CTL_DROPLIST_MSG_CLEAR: {
        // Closed first so that no rows stay on screen for deleted items. Prop is fetched only
        // after the check, since the parent may destroy the frame on hearing of the closing.
        Close(frameId);
        if (!FrameIsValid(frameId)) return 0;
        CtlDropList *prop = Prop(hdr);
        FreeItems(prop);
        prop->selection = CTL_DROPLIST_INDEX_NULL;
        FrameInvalidate(frameId);
        FrameUpdatePosition(frameId);
        break;
    }
    case CTL_DROPLIST_MSG_GET_COUNT: *(u32 *)data = Prop(hdr)->items.Count(); break;
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT: {
        const ItemTextMsg &msg = *(const ItemTextMsg *)data;
        const CtlDropList *prop = Prop(hdr);
        ASSERTMSG(msg.index < prop->items.Count(), "index < m_count");
        // A zero size leaves no room even for the terminator, so the buffer is not touched.
        if (msg.index >= prop->items.Count() || !msg.chars) break;
        const CtlTextBuffer &text = prop->items.Ptr()[msg.index]->text;
        StrCopy(msg.buffer, text.IsDecoded() ? text.Decoded() : u"", msg.chars);
        break;
    }
    case CTL_DROPLIST_MSG_GET_ITEM_VALUE: {
        ItemValueMsg &msg = *(ItemValueMsg *)data;
        const CtlDropList *prop = Prop(hdr);
        ASSERTMSG(msg.index < prop->items.Count(), "msg->index < prop->items.Count()");
        if (msg.index < prop->items.Count()) msg.value = prop->items.Ptr()[msg.index]->value;
        break;
    }
    case CTL_DROPLIST_MSG_SET_SORT_FUNC: {
        CtlDropList *prop = Prop(hdr);
        // The function pointer itself is the message data. Setting the present function again does
        // not sort; setting null stops sorting but keeps the current order.
        const CtlDropListSortFunc func = (CtlDropListSortFunc)data;
        if (func == prop->sortFunc) break;
        prop->sortFunc = func;
        if (func) Sort(prop);
        break;
    }
    case CTL_DROPLIST_MSG_SET_ITEM_VALUE: {
        const SetValueMsg &msg = *(const SetValueMsg *)data;
        CtlDropList *prop = Prop(hdr);
        const i32 index = ResolveIndex(prop, msg.index);
        if (!CHECKMSG_REPORT(index >= 0 && (u32)index < prop->items.Count(),
                             "msg.index == (unsigned)-1 || msg.index < prop->items.Count()"))
            break;
        prop->items[(u32)index]->value = msg.value;
        break;
    }
    }
    return {};
}

// Opening, closing, the selection and the caption.
void OnListMsg(const FrameMsgHdr &hdr, void *data) {
    const u32 frameId = hdr.frameId;
    switch (hdr.msgId) {
    case CTL_DROPLIST_MSG_CLOSE: Close(frameId); break;
    case CTL_DROPLIST_MSG_GET_SELECTION: *(i32 *)data = Prop(hdr)->selection; break;
    case CTL_DROPLIST_MSG_OPEN: OpenByMessage(frameId, Prop(hdr)); break;
    case CTL_DROPLIST_MSG_SET_LIST_HEIGHT:
        Prop(hdr)->listHeight = *(const float *)data;
        // A closed list needs nothing: Place reads the height after the next opening.
        if (ListOf(frameId)) FrameInvalidatePosition(frameId);
        break;
    case CTL_DROPLIST_MSG_SET_SELECTION: {
        CtlDropList *prop = Prop(hdr);
        // The index is carried in the pointer value itself. As -1 means the last item, it cannot
        // be used to clear the selection while there are items.
        const i32 index = ResolveIndex(prop, (i32)(unsigned_ptr)data);
        if (!CHECKMSG_REPORT(index == -1 || (index >= 0 && (u32)index < prop->items.Count()),
                             "selection == (unsigned)-1 || selection < prop->items.Count()"))
            break;
        if (index == prop->selection) break;
        // A selection set by program is not reported; the parent hears only of the user's choices.
        prop->selection = index;
        FrameInvalidate(frameId);
        if (u32 list = ListOf(frameId)) CtlListSetSelection(list, index);
        break;
    }
    case CTL_DROPLIST_MSG_DRAW_CAPTION: {
        const FrameTextMsgData &text = *(const FrameTextMsgData *)data;
        FrameAddTextExData record{text.text,  text.textStyle,          text.rect,
                                  text.value1, text.value2, (FrameTextParams *)text.data,
                                  (TArray<HGrModel> *)text.models};
        FrameAddTextEx(frameId, record);
        break;
    }
    }
}

} // namespace

// A new message needs a case both here and in its group's handler; without one here it goes
// straight to the base.
i32 CtlDropListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    Answer answer;
    switch (hdr.msgId) {
    case FRAME_MSG_ADD_CONTENT:
    case FRAME_MSG_GET_BASE_CLASS:
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY: answer = OnLifecycle(hdr, data); break;
    case FRAME_MSG_PAINT:
    case FRAME_MSG_GET_INSETS:
    case FRAME_MSG_MEASURE:
    case FRAME_MSG_TEXT_STYLE:
    case FRAME_MSG_SIZE: answer = OnLayout(hdr, data, out); break;
    case FRAME_MSG_KEY_FOCUS:
    case FRAME_MSG_SHOW:
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_TIMER: answer = OnKeyboard(hdr, data, out); break;
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_UP: OnMouse(hdr, *(const FrameMouseMsg *)data); break;
    case FRAME_MSG_NOTIFY: answer = OnListNotify(hdr, *(const FrameNotifyData *)data); break;
    case FRAME_MSG_STRING: OnString(hdr.frameId, Prop(hdr), *(const FrameStringMsgData *)data); break;
    case FRAME_MSG_LANGUAGE: OnLanguage(hdr.frameId, Prop(hdr)); break;
    case CTL_DROPLIST_MSG_ADD_ITEM:
    case CTL_DROPLIST_MSG_ADD_ITEM_UNFLAGGED:
    case CTL_DROPLIST_MSG_CLEAR:
    case CTL_DROPLIST_MSG_GET_COUNT:
    case CTL_DROPLIST_MSG_GET_ITEM_TEXT:
    case CTL_DROPLIST_MSG_GET_ITEM_VALUE:
    case CTL_DROPLIST_MSG_SET_SORT_FUNC:
    case CTL_DROPLIST_MSG_SET_ITEM_VALUE: answer = OnItemMsg(hdr, data); break;
    case CTL_DROPLIST_MSG_CLOSE:
    case CTL_DROPLIST_MSG_GET_SELECTION:
    case CTL_DROPLIST_MSG_OPEN:
    case CTL_DROPLIST_MSG_SET_LIST_HEIGHT:
    case CTL_DROPLIST_MSG_SET_SELECTION:
    case CTL_DROPLIST_MSG_DRAW_CAPTION: OnListMsg(hdr, data); break;
    }
    if (answer) return *answer;
    // A handler may have ended with the frame destroyed, and then the base must not see the
    // message.
    if (!FrameIsValid(hdr.frameId)) return 0;
    return FrameCallBaseProc(hdr, data, out);
}

void CtlDropListAddItem(u32 frameId, const wchar *text, u32 value) {
    ASSERTMSG(text, "text");
    AddItemMsg msg{text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM, &msg, nullptr);
}

void CtlDropListAddItemUnflagged(u32 frameId, const wchar *text, u32 value) {
    ASSERTMSG(text, "text");
    AddItemMsg msg{text, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_ADD_ITEM_UNFLAGGED, &msg, nullptr);
}

void CtlDropListClose(u32 frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

u32 CtlDropListGetCount(u32 frameId) {
    u32 count = 0;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_COUNT, &count, nullptr);
    return count;
}

i32 CtlDropListGetSelection(u32 frameId) {
    // Preset so that a frame that does not answer reads as having no selection.
    i32 selection = CTL_DROPLIST_INDEX_NULL;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_SELECTION, &selection, nullptr);
    return selection;
}

void CtlDropListGetItemText(u32 frameId, u32 index, u32 chars, wchar *buffer) {
    ItemTextMsg msg{index, chars, buffer};
    // Leaves an empty string when the index is out of range or the frame does not answer;
    // TypeAhead relies on it for its uninitialised buffer.
    if (chars && buffer) buffer[0] = 0;
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_TEXT, &msg, nullptr);
}

u32 CtlDropListGetItemValue(u32 frameId, u32 index) {
    // The preset 0 is what the caller gets for an index out of range, so it cannot be told from an
    // item whose value is 0.
    ItemValueMsg msg{index, 0};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_GET_ITEM_VALUE, &msg, nullptr);
    return msg.value;
}

void CtlDropListOpen(u32 frameId) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

void CtlDropListSetListHeight(u32 frameId, float height) {
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_LIST_HEIGHT, &height, nullptr);
}

void CtlDropListSetSelection(u32 frameId, i32 index) {
    // Through u32, -1 becomes 0xFFFFFFFF in the pointer, and the handler's cast to i32 turns it
    // back into -1.
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_SELECTION, (void *)(unsigned_ptr)(u32)index, nullptr);
}

void CtlDropListSetItemValue(u32 frameId, i32 index, u32 value) {
    SetValueMsg msg{index, value};
    FrameSendMessage(frameId, CTL_DROPLIST_MSG_SET_ITEM_VALUE, &msg, nullptr);
}

bool CtlDropListIsOpen(u32 frameId) {
    ASSERTMSG(frameId, "frameId");
    return FrameGetChild(frameId, CTL_LIST) != 0;
}
