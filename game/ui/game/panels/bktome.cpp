// The tome: a book of one bound page at a time beside a 3-D book model. A loose page item dropped onto it is
// offered on the assignment page as the pages it can be; binding or taking a page out closes the page area,
// which opens again once the book's state (after the item client's answer) matches the page to show.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlmodel.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiart.h"
#include "game/ui/uiseam.h"

#include <algorithm>

namespace {

// The button on the bound page, the assignment page's main text while no item has been dropped,
// and the label that is shown only once there is one.
constexpr u32 TEXT_TAKE_OUT = 69950, TEXT_NOTHING_DROPPED = 72194, TEXT_DROPPED = 77603;
// The tome's measured size, which Geometry also falls back on while the client rectangle is still
// empty.
constexpr float TOME_WIDTH = 512, TOME_HEIGHT = 490;
constexpr u32 ART_SPINE = 1, ART_SLOT = 2;
constexpr u32 CURSOR_ACCEPT = 9075, CURSOR_REFUSE = 8957, CURSOR_REFUSE_FILE = 89820;
constexpr u32 PAGE_MSG_ENABLE = BK_TOME_PAGE_MSG_ENABLE;
constexpr u32 SLOT_MSG_SHOW = 70;
// Notifications inside the tome.
constexpr u32 ASK_DROPPED = 9, FORGET_DROPPED = 10, SLOT_ASK = 7, SLOT_DRAGGED_AWAY = 6;

const u32 *Word(const void *data) {
    return (const u32 *)data;
}

// Works for both plain and markup labels: each class has its own message for coded text, so the
// frame's class picks the message. A zero label is ignored and null text becomes an empty string,
// so callers may pass on a missing child or title.
void SetCoded(u32 label, const wchar *coded) {
    if (!label) return;
    const u32 msg = FrameHasClass(label, CtlTextMlProc) ? (u32)CTLTEXTML_MSG_SET_CODED_TEXT
                                                        : (u32)CTLTEXT_MSG_SET_CODED_TEXT;
    FrameSendMessage(label, msg, (void *)(coded ? coded : u""), nullptr);
}

// The paper base of the tome's pages.
void SetBase(void *data, FrameProc base) {
    *((FrameBaseClassData *)data)->baseProc = base;
}

// Asks upward for the item waiting on the assignment page; the tome answers by writing its
// droppedItem through the pointer sent as the last argument. The result is -1 when nothing was
// dropped, an item id otherwise, and 0 if no parent answers.
u32 PageDropped(u32 frame) {
    i32 dropped = 0;
    FrameNotifyParent(frame, ASK_DROPPED, 0, (unsigned_ptr)&dropped);
    return (u32)dropped;
}

// Goes by inventory rather than by definition alone: it walks the items of the page's item
// definition and looks for this exact id. A page without a definition, or with itemDef -1, matches
// no item.
bool IsItemOfPage(u32 item, i32 page) {
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    if (!info.pageDef || info.pageDef->itemDef == (u32)-1) return false;
    // The search starts from 0, continues after the item found last, and ends when 0 comes back.
    for (u32 next = g_uiItemCliSeam.Get()->itemCliInventoryFindNext(info.pageDef->itemDef, 0); next;
         next = g_uiItemCliSeam.Get()->itemCliInventoryFindNext(info.pageDef->itemDef, next))
        if (next == item) return true;
    return false;
}

} // namespace

// ---- The bound page.
namespace {
// Child codes of the bound page; they come back as childCode in notifications.
enum : u32 { TOME_PAGE_BUTTON = 0, TOME_PAGE_RULE = 1, TOME_PAGE_BODY = 2, TOME_PAGE_TITLE = 4 };
} // namespace

// The page shown while something is bound: title, rule, text and a button to take the page out. It
// holds no state of its own; BK_PAGE_MSG_FILL names the page, and the tome remembers which one it
// is.
i32 BkTomePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, BkPaperProc); return 0;
    case FRAME_MSG_CREATE: {
        CtlViewFrameDesc page{0, BkTextMlProc, nullptr};
        FrameCreate(frame, 0x20100, TOME_PAGE_BODY, BkViewProc, &page, nullptr);
        FrameCreate(frame, 0, TOME_PAGE_TITLE, BkTextTitleProc, nullptr, nullptr);
        FrameCreate(frame, 0x1100, TOME_PAGE_RULE, UiCtlBorderProc, nullptr, nullptr);
        FrameCreate(frame, 0x20100, TOME_PAGE_BUTTON, UiCtlBtnProc, (void *)TextEncodeId(TEXT_TAKE_OUT),
                    nullptr);
        return 0;
    }
    case BK_PAGE_MSG_FILL: {
        // The paper's style goes with the fill: class messages sent while the frame is made do not arrive.
        u32 style = 1;
        FrameSendMessage(frame, BK_PAPER_MSG_STYLE, &style, nullptr);
        const i32 page = data ? *(const i32 *)data : 0;
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        const u32 view = FrameGetChild(frame, TOME_PAGE_BODY);
        const bool body = info.body && *info.body;
        // A page without body text keeps the old text in its view, which is harmless because the
        // view is hidden on the next line.
        if (body) SetCoded(CtlViewGetPage(view), info.body);
        FrameShow(view, body);
        const wchar *title = BkUtilGetPageTitle(info);
        const bool hasTitle = title && *title;
        if (hasTitle) SetCoded(FrameGetChild(frame, TOME_PAGE_TITLE), title);
        FrameShow(FrameGetChild(frame, TOME_PAGE_TITLE), hasTitle);
        // The new title may have another height, so the layout in FRAME_MSG_SIZE has to run again.
        FrameInvalidatePosition(frame);
        return 0;
    }
    // Only the button is switched, so the text stays as it is while the page area closes. Null
    // data counts as off.
    case PAGE_MSG_ENABLE: FrameEnable(FrameGetChild(frame, TOME_PAGE_BUTTON), data && *Word(data)); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // A press leaves as notification 9, which OnNotify reads as "take out the shown page" when
        // it comes from the bound holder. The assignment page uses the same number for
        // ASK_DROPPED; the child code tells the two apart.
        if (n.childCode == TOME_PAGE_BUTTON && n.notifyId == 6) FrameNotifyParent(frame, 9, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        const float w = size.clientWidth, line = FrameGetTextHeight(frame);
        float top = size.clientHeight;
        const u32 title = FrameGetChild(frame, TOME_PAGE_TITLE), rule = FrameGetChild(frame, TOME_PAGE_RULE);
        const FrameVec2 t = FrameMeasure(title, {w, 0});
        top -= t.y;
        FrameSetPosition(title, {(w - t.x) / 2, top}, t);
        top -= 2;
        FrameSetPosition(rule, {0, top}, {w, 2});
        top -= line;
        const u32 button = FrameGetChild(frame, TOME_PAGE_BUTTON);
        const FrameVec2 b = FrameMeasure(button, {w, 0});
        FrameSetPosition(button, {(w - b.x) / 2, 0}, b);
        FrameSetPosition(FrameGetChild(frame, TOME_PAGE_BODY), {0, b.y}, {w, std::max(0.0f, top - b.y)});
        return 0;
    }
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The slot of the assignment page.
namespace {
// A press only arms the slot and notes where it began; the drag starts once the mouse has moved
// far enough.
struct Slot {
    FrameVec2 start;
    u32 armed;
    i32 page;
};
// The drag distance is kept squared to spare a square root: a move of (2, 2) gives 8 and is still
// a click, while (3, 0) gives 9 and starts the drag.
constexpr float SLOT_SIDE = 64, DRAG_DISTANCE_SQ = 9;

// Same convention as PageDropped, one step further down: the slot asks the assignment page, which
// asks the tome.
i32 SlotAsk(u32 frame) {
    i32 dropped = 0;
    FrameNotifyParent(frame, SLOT_ASK, 0, (unsigned_ptr)&dropped);
    return dropped;
}

// Shows the picture of the given page, or hides it when the page has no definition. The picture is
// dimmed, and the whole slot set to half opacity, only if the page is not present and no item has
// been dropped.
void SlotShow(u32 frame, Slot &slot, i32 page) {
    slot.page = page;
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    const u32 picture = FrameGetChild(frame, 0);
    if (!info.pageDef) {
        FrameShow(picture, 0);
        return;
    }
    ASSERTMSG(info.pageDef->fileId, "itemPageDef.fileId");
    const u32 dim = !info.present && SlotAsk(frame) == -1 ? 1 : 0;
    BkPictureSet set{1 - (info.pageDef->flags & CONST_PAGE_FLAG_COMPOSITE), info.pageDef->fileId, 0, dim};
    FrameSendMessage(picture, BK_PICTURE_MSG_SET, &set, nullptr);
    FrameShow(picture, 1);
    FrameSetOpacity(frame, dim ? 0.5f : 1.0f);
}

void SetDragCursor(u32 frame, bool accepted) {
    if (accepted) {
        FrameSetCursorArt(frame, UiArtFile(CURSOR_ACCEPT), {0, 0});
    } else {
        FrameSetCursorArt(frame, UiArtFile(CURSOR_REFUSE), {0, 0});
        FrameSetCursorFile(frame, UiArtFile(CURSOR_REFUSE_FILE));
    }
}
} // namespace

// Shows the picture of a candidate page and lets the dropped item be dragged out again. The item
// id is not stored here but asked for each time, so the tome's droppedItem stays the single
// source.
i32 BkTocCipherSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        CtlInstance<Slot>::Create(hdr)->page = -1;
        FrameSetSize(frame, {SLOT_SIDE, SLOT_SIDE});
        const u32 picture = FrameCreate(frame, 0x100, 0, BkPagePictureProc, nullptr, nullptr);
        FrameSetMouseFlags(picture, 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Slot>::Destroy(hdr); break;
    case SLOT_MSG_SHOW:
        if (data) SlotShow(frame, *CtlInstance<Slot>::Ptr(hdr), *(const i32 *)data);
        return 0;
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {SLOT_SIDE, SLOT_SIDE}; return 1;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, 0), {(size.clientWidth - 52) / 2, (size.clientHeight - 64) / 2},
                         {52, 64});
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if ((paint.layers & 1) && BkArtIsLoaded(ART_SLOT)) {
            HGrMaterial material = BkArtGetMaterial(ART_SLOT);
            FrameAddTexture(frame, paint.client, material, {1, 1}, {0, 0}, 0, nullptr);
            // The material handle was obtained for this paint alone and is closed once the texture
            // has been added.
            HandleClose(material);
        }
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        if (m.button != 0) break;
        Slot *slot = CtlInstance<Slot>::Ptr(hdr);
        // Without a dropped item there is nothing to drag, so the press does not arm the slot.
        if (SlotAsk(frame) != -1) {
            slot->armed = 1;
            slot->start = {m.x, m.y};
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_UP:
        if (((const FrameMouseMsg *)data)->button == 0) CtlInstance<Slot>::Ptr(hdr)->armed = 0;
        return 0;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        Slot *slot = CtlInstance<Slot>::Ptr(hdr);
        if (!slot->armed) break;
        const float dx = m.x - slot->start.x, dy = m.y - slot->start.y;
        if (dx * dx + dy * dy < DRAG_DISTANCE_SQ) break;
        // Disarmed before anything else, so one press starts at most one drag however far the
        // mouse goes on moving.
        slot->armed = 0;
        // Asked again because the item may have been forgotten since the press, for example when
        // UI_MSG_ITEM_MOVED reported it moved.
        const i32 dropped = SlotAsk(frame);
        if (dropped == -1) break;
        GmCtlItemImageCreate image{0, 0, (u32)dropped, 10};
        // The last pair is half of the 39 by 48 size, which puts the cursor at the middle of the
        // image.
        FrameCreateDragFrame(0, GmCtlItemImageProc, &image, {39, 48}, {19.5f, 24});
        const u32 item = (u32)dropped;
        FrameDragBegin(frame, 0, 0, BK_DRAG_KIND_ITEM, &item, sizeof(item));
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        if (drag.kind == BK_DRAG_KIND_ITEM) SetDragCursor(frame, drag.accepted != 0);
        return 0;
    }
    case FRAME_MSG_DRAG_END: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        // Only an accepted drop makes the tome forget the item. Letting go over the tome itself
        // does not count, as FRAME_MSG_DRAG_OVER there refuses the item it already holds. The drag
        // image and cursor are cleared in both cases.
        if (drag.accepted) FrameNotifyParent(frame, SLOT_DRAGGED_AWAY, 0, 0);
        FrameDestroyDragFrame();
        FrameClearCursor(frame);
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The assignment page.
namespace {
enum : u32 {
    CIPHER_TEXT = 0,
    CIPHER_RULE = 1,
    CIPHER_SLOT = 2,
    CIPHER_LIST = 3,
    CIPHER_NAME = 4,
    CIPHER_DROPPED_TEXT = 5,
};
// The side from the last fill, kept because painting needs it later to decide on the corner.
struct Cipher {
    u32 side;
};

u32 CipherList(u32 frame) {
    return CtlViewGetPage(FrameGetChild(frame, CIPHER_LIST));
}

// Fills the assignment page for the dropped item. With -1 no page is listed, with an item id only
// the pages that item can be, and with 0 (no answer) every page in the range.
void Rebuild(u32 frame, Cipher &cipher, const BkTocRange &range) {
    cipher.side = range.side;
    const u32 list = CipherList(frame);
    CtlSendMsg70(list);
    const i32 dropped = (i32)PageDropped(frame);
    ASSERTMSG(range.first < range.end, "tocDef.pageRange.min < tocDef.pageRange.max");
    const u32 pageCount = BkContextGet()->bookDef.pageCount;
    // range.end is inclusive, hence the + 1, and both ends are cut to the book. For the range 1 to
    // 9 in a book with pageCount 5, the loop runs over pages 1 to 4.
    const u32 first = std::min(range.first, pageCount), end = std::min(range.end + 1, pageCount);
    // Ends up as the last page listed, which the slot and the title then show. If nothing matches
    // it stays at the first page of the range.
    i32 listed = (i32)first;
    for (u32 p = first; p < end; ++p) {
        if (dropped != 0 && (dropped == -1 || !IsItemOfPage((u32)dropped, (i32)p))) continue;
        // Entries are keyed by page number, so a page that already has an entry is refilled
        // instead of added twice.
        u32 entry = CtlFrameListGetItemFrameId(list, p);
        if (!entry) entry = CtlFrameListAddItem(list, 0, p, BkTocEntryProc, nullptr);
        FrameSendMessage(entry, BK_ENTRY_MSG_FILL, &p, nullptr);
        listed = (i32)p;
    }
    FrameSendMessage(FrameGetChild(frame, CIPHER_SLOT), SLOT_MSG_SHOW, &listed, nullptr);
    const u32 text = FrameGetChild(frame, CIPHER_TEXT),
              droppedText = FrameGetChild(frame, CIPHER_DROPPED_TEXT);
    if (dropped == -1) {
        SetCoded(text, TextEncodeId(TEXT_NOTHING_DROPPED));
        FrameShow(droppedText, 0);
    } else {
        BkPageInfo info;
        BkUtilGetPageInfo(listed, &info);
        SetCoded(text, BkUtilGetPageTitle(info));
        FrameShow(droppedText, 1);
    }
    u32 style = range.side;
    FrameSendMessage(frame, BK_PAPER_MSG_STYLE, &style, nullptr);
    SetCoded(FrameGetChild(frame, CIPHER_NAME), BkUtilGetBookName());
    // Showing or hiding the second label and changing the texts moves everything below the slot,
    // so the layout must run again.
    FrameInvalidatePosition(frame);
}

// Stacks name, rule, slot and texts from the top down and gives the list what is left above the
// bottom margin. With height 450, a name of 20 and half a line of 8, the rule is at 428, the slot
// at 356, and the texts start below 348.
void LayoutCipher(u32 frame, const FrameMsgSize &size) {
    const float w = size.clientWidth, half = FrameGetTextHeight(frame) / 2;
    float top = size.clientHeight;
    const u32 name = FrameGetChild(frame, CIPHER_NAME);
    const FrameVec2 n = FrameMeasure(name, {w, 0});
    top -= n.y;
    FrameSetPosition(name, {(w - n.x) / 2, top}, n);
    top -= 2;
    FrameSetPosition(FrameGetChild(frame, CIPHER_RULE), {0, top}, {w, 2});
    top -= half + SLOT_SIDE;
    FrameSetPosition(FrameGetChild(frame, CIPHER_SLOT), {(w - SLOT_SIDE) / 2, top}, {SLOT_SIDE, SLOT_SIDE});
    top -= half;
    const float left = 20, inner = std::max(0.0f, w - 20 - 10), bottom = 32;
    for (u32 code : {CIPHER_TEXT, CIPHER_DROPPED_TEXT}) {
        const u32 label = FrameGetChild(frame, code);
        // A hidden label takes no room, so without a dropped item the list reaches higher.
        if (!FrameIsShown(label)) continue;
        const FrameVec2 m = FrameMeasure(label, {inner, 0});
        top -= m.y;
        FrameSetPosition(label, {left, top}, {inner, m.y});
        top -= half;
    }
    FrameSetPosition(FrameGetChild(frame, CIPHER_LIST), {left, bottom},
                     {inner, std::max(0.0f, top - bottom)});
}
} // namespace

// The page shown while nothing is bound. It passes questions and choices between its slot and list
// on one side and the tome on the other; the dropped item itself lives in the tome.
i32 BkTocCipherProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS: SetBase(data, BkPaperProc); return 0;
    case FRAME_MSG_CREATE: {
        CtlInstance<Cipher>::Create(hdr)->side = 2;
        FrameCreate(frame, 0x100, CIPHER_NAME, BkTextNumberProc, nullptr, nullptr);
        // A heading for the time before the first fill; Rebuild replaces it with the book's name.
        SetCoded(FrameGetChild(frame, CIPHER_NAME), TextEncodeId(BK_TOC_TITLE_TEXT));
        FrameCreate(frame, 0x1100, CIPHER_RULE, UiCtlBorderProc, nullptr, nullptr);
        SetCoded(FrameCreate(frame, 0x100, CIPHER_DROPPED_TEXT, BkTextMlProc, nullptr, nullptr),
                 TextEncodeId(TEXT_DROPPED));
        SetCoded(FrameCreate(frame, 0, CIPHER_TEXT, BkTextMlProc, nullptr, nullptr),
                 TextEncodeId(TEXT_NOTHING_DROPPED));
        FrameCreate(frame, 0x100, CIPHER_SLOT, BkTocCipherSlotProc, nullptr, nullptr);
        CtlViewFrameDesc page{0, CtlFrameListProc, nullptr};
        const u32 view = FrameCreate(frame, 0x20100, CIPHER_LIST, BkViewProc, &page, nullptr);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFF);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Cipher>::Destroy(hdr); break;
    case BK_PAGE_MSG_FILL:
        if (data) Rebuild(frame, *CtlInstance<Cipher>::Ptr(hdr), *(const BkTocRange *)data);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == CIPHER_SLOT) {
            // The slot's question is passed on to the tome, and the answer written into the slot's
            // own variable through value2.
            if (n.notifyId == SLOT_ASK && n.value2) *(i32 *)n.value2 = (i32)PageDropped(frame);
            if (n.notifyId == SLOT_DRAGGED_AWAY) FrameNotifyParent(frame, FORGET_DROPPED, 0, 0);
        } else if (n.childCode == CIPHER_LIST && n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.value2) {
            const CtlFrameListItemNote &note = *(const CtlFrameListItemNote *)n.value2;
            // A choice in the list goes up with its code unchanged and value1 as the page to bind.
            // The slot also uses 6 and 7, but for other things, which is why the child code is
            // checked first.
            if (note.code == 6 || note.code == 7) FrameNotifyParent(frame, note.code, note.value1, 0);
        }
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // The paper has to be painted first so that the corner lies on top of it. Returning here
        // keeps the base from being called a second time below.
        FrameCallBaseProc(hdr, data, out);
        if ((paint.layers & 2) && CtlInstance<Cipher>::Ptr(hdr)->side == 1 &&
            BkContextGet()->bookDef.bookType != 1)
            BkArtAddCorner(frame, 1, paint.client);
        return 0;
    }
    case FRAME_MSG_SIZE: LayoutCipher(frame, *(const FrameMsgSize *)data); return 0;
    }
    return FrameCallBaseProc(hdr, data, out);
}

// ---- The tome.
namespace {

// open is 0 from the moment the page area starts to close until Tick opens it again. droppedItem
// is -1 for none, and shownPage is 0 for the assignment page. The floats drive the animation:
// openness follows target between 0 and 1, with velocity carried from tick to tick.
struct Tome {
    u32 open;
    i32 droppedItem;
    u32 shownPage;
    float smoothing, openness, target, velocity;
};
constexpr u32 TOME_MOUSE_DROP = 8, FADE_FROM_SOURCE = 4, SEQUENCE_FLAGS = 4;
// The tome's own question for its state (after the window's class messages 70-72).
constexpr u32 TOME_MSG_GET_STATE = 73;

// The bound pages as bits, zero when nothing is bound. A bit position plus one is the page number,
// so a highest bit at position 2 means page 3, and page 0 is free to mean "none".
u32 Mask() {
    return BkContextGet()->bookDef.pageMask;
}

u32 Holder(u32 frame, u32 code) {
    return FrameGetChild(frame, code);
}

void SendHolder(u32 frame, u32 code, u32 msg, void *data) {
    FrameSendMessage(Holder(frame, code), msg, data, nullptr);
}

// Offers pages 1 to 9 on side 1. Rebuild asks back for the dropped item, so droppedItem must be up
// to date before this is called.
void RebuildAssignment(u32 frame) {
    BkTocRange range{1, 9, 1};
    SendHolder(frame, BK_TOME_ASSIGN, BK_PAGE_MSG_FILL, &range);
}

// Records the page before filling it; Tick compares shownPage with the book to know when it may
// open again.
void ShowBound(u32 frame, Tome &t, u32 page) {
    t.shownPage = page;
    i32 p = (i32)page;
    SendHolder(frame, BK_TOME_BOUND, BK_PAGE_MSG_FILL, &p);
}

// Brings the current page in line with the book but leaves the holders' visibility alone, so that
// a page swap can wait until the area is closed.
void Refresh(u32 frame, Tome &t) {
    // A reloaded book may have fewer pages than the page shown.
    if (t.shownPage >= BkContextGet()->bookDef.pageCount)
        t.shownPage = Mask() ? MathHighBitPos(Mask()) + 1 : 0;
    // With nothing bound, shownPage drops to 0. After a bind request that left the mask empty,
    // this makes the two agree again, and Tick reopens on the assignment page.
    if (Mask()) {
        ShowBound(frame, t, t.shownPage);
    } else {
        t.shownPage = 0;
        RebuildAssignment(frame);
    }
}

// Exactly one holder is shown, chosen by the book and not by shownPage.
void ShowHolders(u32 frame) {
    FrameShow(Holder(frame, BK_TOME_BOUND), Mask() != 0);
    FrameShow(Holder(frame, BK_TOME_ASSIGN), Mask() == 0);
}

// Starts the closing animation and switches off both pages' controls, so no second bind or
// take-out can be asked for while the first is under way. Tick undoes this when it opens the area
// again.
void ClosePageArea(u32 frame, Tome &t) {
    Ctl3dModelPlaySequence(FrameGetChild(frame, BK_TOME_MODEL), BK_TOME_SEQUENCE, SEQUENCE_FLAGS);
    t.target = 0;
    t.open = 0;
    u32 off = 0;
    SendHolder(frame, BK_TOME_BOUND, PAGE_MSG_ENABLE, &off);
    FrameEnable(Holder(frame, BK_TOME_ASSIGN), 0);
}

// Places the page area for the current openness. The page grows over the first three quarters, the
// spine strip over the last: at width 512, openness 0.375 gives a page 192 wide and no spine, and
// 0.875 gives the full 384 and a spine of 64.
void Geometry(u32 frame, const Tome &t) {
    const FrameRect rect = FrameGetClientRect(frame);
    const float W = rect.x1 - rect.x0 > 0 ? rect.x1 - rect.x0 : TOME_WIDTH;
    const float H = rect.y1 - rect.y0 > 0 ? rect.y1 - rect.y0 : TOME_HEIGHT;
    const float o = t.openness;
    const float s = std::max(0.0f, (o - 0.75f) * 4);
    const u32 spine = FrameGetChild(frame, BK_TOME_SPINE);
    const float spineWidth = W * 0.25f * s;
    FrameSetSize(spine, {spineWidth, H - 40});
    FrameShow(spine, s >= 0.1f);
    FrameSetScrollOffset(spine, {-W * 0.25f * (1 - o), 0});
    const u32 assign = Holder(frame, BK_TOME_ASSIGN);
    // Only the shown holder is placed, so ShowHolders has to come before Geometry whenever the
    // page is swapped.
    const u32 page = FrameIsShown(assign) ? assign : Holder(frame, BK_TOME_BOUND);
    const float a = o > 0.75f ? 1 : o * 4 / 3;
    const float x = W * 0.25f + spineWidth - 0.5f, width = W * 0.75f * a;
    FrameSetPosition(page, {x, 20}, {width, H - 40});
    FrameSetScrollOffset(page, {-(1 - a) * W * 0.75f, 0});
    FrameMoveTo(FrameGetChild(frame, BK_TOME_CLOSE), {x + width - 139, 400});
}

void Tick(u32 frame, Tome &t, float seconds) {
    if (t.openness != t.target) {
        // A critically damped spring; k approximates exp(-e) and stays between 0 and 1 even for a
        // long tick. With smoothing 1, a tick of 0.1 s, openness 1, target 0 and no velocity: e is
        // 0.2, k about 0.819, and openness becomes about 0.983.
        const float omega = 2 / t.smoothing, e = omega * seconds;
        const float k = 1 / (1 + e + e * e / 2 + e * e * e / 6);
        const float d = t.openness - t.target, g = (t.velocity + omega * d) * seconds;
        t.openness = t.target + (d + g) * k;
        t.velocity = (t.velocity - omega * g) * k;
    }
    // Compares only whether a page is shown with whether one is bound, not which page. Until the
    // book has caught up with the request the area stays closed, and the test repeats on each
    // tick.
    const bool agrees = (t.shownPage != 0) == (Mask() != 0);
    // The spring merely approaches 0, so below 0.1 counts as closed. The holders are swapped here,
    // while the area is at its narrowest, and then it is sent back towards 1.
    if (!t.open && t.openness < 0.1f && agrees) {
        t.target = 1;
        t.openness = 0.1f;
        t.open = 1;
        ShowHolders(frame);
        u32 on = 1;
        SendHolder(frame, BK_TOME_BOUND, PAGE_MSG_ENABLE, &on);
        FrameEnable(Holder(frame, BK_TOME_ASSIGN), 1);
    }
    Geometry(frame, t);
}

// Returns -1 and leaves *item untouched when the drag carries no item; callers set it to 0
// beforehand.
i32 PageForDrag(const FrameDragTargetMsg &drag, u32 *item) {
    if (drag.kind != BK_DRAG_KIND_ITEM || !drag.payload) return -1;
    *item = *(const u32 *)drag.payload;
    return BkUtilGetPageForItem(*item);
}

void OnNotify(u32 frame, Tome &t, const FrameNotifyData &n) {
    switch (n.childCode) {
    case BK_TOME_CLOSE:
        if (n.notifyId == 6) FrameNotifyParent(frame, BK_NOTIFY_CLOSE, 0, 0);
        break;
    case BK_TOME_ASSIGN:
        if (n.notifyId == 6 || n.notifyId == 7) {
            ClosePageArea(frame, t);
            FrameNotifyParent(frame, BK_NOTIFY_BIND_PAGE, n.value1, 0);
            // shownPage becomes nonzero while the mask may still be empty, which is what makes
            // Tick wait for the bind to arrive.
            ShowBound(frame, t, n.value1);
        } else if (n.notifyId == ASK_DROPPED && n.value2) {
            *(i32 *)n.value2 = t.droppedItem;
        } else if (n.notifyId == FORGET_DROPPED) {
            t.droppedItem = -1;
        }
        break;
    case BK_TOME_BOUND:
        if (n.notifyId == 9) {
            ClosePageArea(frame, t);
            // The request needs the page number, so it goes out before shownPage is cleared.
            // droppedItem is cleared before the rebuild, which would otherwise list the old item's
            // pages.
            FrameNotifyParent(frame, BK_NOTIFY_TAKE_PAGE, t.shownPage, 0);
            t.droppedItem = -1;
            t.shownPage = 0;
            RebuildAssignment(frame);
        }
        break;
    }
}

} // namespace

// Copies the tome's state for callers outside. The class check comes first because message 73 has
// this meaning only for a tome; on failure *state is left unchanged.
bool BkTomeGetState(u32 tomeFrame, BkTomeState *state) {
    if (!FrameIsValid(tomeFrame) || !FrameHasClass(tomeFrame, BkTomeProc)) return false;
    Tome *t = nullptr;
    FrameSendMessage(tomeFrame, TOME_MSG_GET_STATE, nullptr, &t);
    if (!t) return false;
    *state = {t->droppedItem, t->shownPage, t->open, t->openness};
    return true;
}

// The tome owns the state that its two pages work from. Their notifications change it in OnNotify,
// the messages here keep it in step with book and inventory, and the tick carries out the closing
// and opening.
i32 BkTomeProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Tome *t = CtlInstance<Tome>::Create(hdr);
        *t = {1, -1, 0, 1.0f, 1.0f, 1.0f, 0};
        FrameSetSize(frame, {TOME_WIDTH, TOME_HEIGHT});
        FrameSetMouseFlags(frame, TOME_MOUSE_DROP, 0);
        FrameFadeOpacity(frame, 0, 1, 0.5f, FADE_FROM_SOURCE);
        FrameRegisterMessage(frame, FRAME_MSG_TICK);
        FrameRegisterMessage(frame, UI_MSG_ITEM_MOVED);
        BkArtCreate(1);
        const u32 model = FrameCreate(frame, 0x140, BK_TOME_MODEL, Ctl3dModelProc, nullptr, nullptr);
        FrameSetLayer(model, 3);
        Ctl3dModelSetModel(model, UiArtFile(BK_TOME_MODEL_FILE));
        Ctl3dModelSetCamera(model, {0, 39.5f, 0});
        Ctl3dModelSetLight(model, {1, -1, -1}, 0xFFFFFF, 0.75f, 0xFFFFFF, 0.1f);
        const u32 spine = FrameCreate(frame, 0, BK_TOME_SPINE, CtlImgProc, nullptr, nullptr);
        FrameSetLayer(spine, 1);
        if (BkArtIsLoaded(ART_SPINE)) {
            HGrMaterial material = BkArtGetMaterial(ART_SPINE);
            CtlImgSetImage(spine, material, {128, 450}, {1, 450.0f / 512}, {0, 0});
            HandleClose(material);
        }
        const u32 close = FrameCreate(frame, 0x800000, BK_TOME_CLOSE, BkButtonProc, nullptr, nullptr);
        FrameSetLayer(close, 2);
        // Both pages are made once, inside holders that start hidden; BK_MSG_OPEN shows the right
        // one as soon as the book is known.
        BkHolderReplace assign{0, BkTocCipherProc, nullptr}, bound{0, BkTomePageProc, nullptr};
        FrameCreate(frame, FRAME_STYLE_HIDDEN, BK_TOME_ASSIGN, BkPageHolderProc, &assign, nullptr);
        FrameCreate(frame, FRAME_STYLE_HIDDEN, BK_TOME_BOUND, BkPageHolderProc, &bound, nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<Tome>::Destroy(hdr); break;
    case TOME_MSG_GET_STATE:
        if (out) *(Tome **)out = CtlInstance<Tome>::Ptr(hdr);
        return 0;
    case BK_MSG_OPEN: {
        Tome *t = CtlInstance<Tome>::Ptr(hdr);
        // Opens at the highest bound page; with none bound, Refresh sets shownPage to 0.
        if (Mask()) t->shownPage = MathHighBitPos(Mask()) + 1;
        Refresh(frame, *t);
        ShowHolders(frame);
        Geometry(frame, *t);
        return 0;
    }
    case BK_MSG_RELOAD: Refresh(frame, *CtlInstance<Tome>::Ptr(hdr)); return 0;
    // Which pages an item can be is looked up in the inventory, so a change there can alter the
    // list.
    case BK_MSG_INVENTORY: RebuildAssignment(frame); return 0;
    case UI_MSG_ITEM_MOVED: {
        Tome *t = CtlInstance<Tome>::Ptr(hdr);
        // The second word is the id of the moved item. If it is the one on offer, it is forgotten
        // and the page goes back to its empty text.
        if (data && (i32)Word(data)[1] == t->droppedItem) {
            t->droppedItem = -1;
            RebuildAssignment(frame);
        }
        return 0;
    }
    case FRAME_MSG_TICK:
        // Without tick data the elapsed time is 0: the spring stands still, but the check for
        // reopening is still made.
        Tick(frame, *CtlInstance<Tome>::Ptr(hdr), data ? ((const FrameTickData *)data)->elapsed : 0);
        return 0;
    case FRAME_MSG_NOTIFY:
        OnNotify(frame, *CtlInstance<Tome>::Ptr(hdr), *(const FrameNotifyData *)data);
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const Tome *t = CtlInstance<Tome>::Ptr(hdr);
        u32 item = 0;
        const i32 page = PageForDrag(drag, &item);
        // Taken only while nothing is bound, and only for an item that is not already on offer and
        // stands for an unbound page. Other kinds of drag give page -1 and are refused.
        const bool accept = Mask() == 0 && (i32)item != t->droppedItem && page > 0 && !BkPageIsBound(page);
        if (drag.accept) *drag.accept = accept ? 3 : 0;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        Tome *t = CtlInstance<Tome>::Ptr(hdr);
        u32 item = 0;
        const i32 page = PageForDrag(drag, &item);
        if ((i32)item != t->droppedItem && page > 0) {
            // A drop binds nothing yet; it only puts the item on offer. The bind is asked for when
            // an entry in the list is chosen.
            t->droppedItem = (i32)item;
            RebuildAssignment(frame);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {TOME_WIDTH, TOME_HEIGHT}; return 1;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, BK_TOME_MODEL), {0, 0},
                         {size.clientWidth / 2, size.clientHeight});
        // The spine is only moved here, since its size depends on the openness and is set by
        // Geometry just after.
        FrameMoveTo(FrameGetChild(frame, BK_TOME_SPINE), {size.clientWidth * 0.25f, 20});
        Geometry(frame, *CtlInstance<Tome>::Ptr(hdr));
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
