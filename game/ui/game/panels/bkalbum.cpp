// The album, a small dialog of page pictures three to a row (full when bound, faded when not) that binds
// page items dropped on it and lets removable bound pages be dragged out; and the note, one sheet of text.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/panels/bk.h"
#include "game/ui/uiart.h"
#include "game/ui/uitip.h"

#include <algorithm>

namespace {

// Two independent book views that read the shared book context and ask their parent to act.
// BkAlbumProc answers open, reload and inventory messages by having BkAlbumGridProc rebuild its
// slots, one for each page, and each slot looks up its own page information. A dropped page item
// becomes a bind notification to the parent, while dragging a page out starts in the slot.
// BkNoteProc passes open and reload on to BkNotePageProc, which fills in the text of page 1. The
// context must exist before the album grid is rebuilt.
constexpr u32 ALBUM_BACKGROUND = 332773, SLOT_BACKGROUND = 332775;
constexpr u32 CURSOR_ACCEPT = 9075, CURSOR_REFUSE = 8957, CURSOR_REFUSE_FILE = 89820;
// The drag distance is squared so that the move handler can compare without a square root: 9
// stands for 3 units.
constexpr float ALBUM_SIDE = 256, SLOT_SIDE = 64, DRAG_DISTANCE_SQ = 9;
constexpr u32 ALBUM_DLG_FLAGS = 65, ALBUM_MOUSE_DROP = 8;
// Both messages are 70, the same number as BK_MSG_OPEN. They don't clash because each is sent
// straight to a frame whose procedure gives it that one meaning.
constexpr u32 SLOT_MSG_SHOW = 70, GRID_MSG_REBUILD = 70;
enum : u32 { ALBUM_IMAGE = 0, ALBUM_GRID = 1 };
enum : u32 { SLOT_IMAGE = 0, SLOT_PICTURE = 3 };

// A picture of a texture file (loaded with flags 48) in a picture control.
void SetTexture(u32 image, u32 fileId, FrameVec2 size, FrameVec2 region) {
    // A texture that fails to load leaves the control's picture as it was. The local handles are
    // closed in the order they are passed on: the texture once the material is made from it, the
    // material once the control has been given it.
    HGrTexture texture = GrTextureLoad(UiArtFile(fileId), 48);
    if (!texture) return;
    const u32 op = 7, flags = 0x180;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    CtlImgSetImage(image, material, size, region, {0, 0});
    HandleClose(material);
}

void SetDragCursor(u32 frame, bool accepted) {
    if (accepted) {
        FrameSetCursorArt(frame, UiArtFile(CURSOR_ACCEPT), {0, 0});
    } else {
        FrameSetCursorArt(frame, UiArtFile(CURSOR_REFUSE), {0, 0});
        FrameSetCursorFile(frame, UiArtFile(CURSOR_REFUSE_FILE));
    }
}

// Returns the 1-based page of the open book that the dragged item defines, or -1 for another drag
// kind, an empty payload or an item that is no page of this book. Hovering and dropping both go
// through it, so they agree on the page.
i32 DropPage(const FrameDragTargetMsg &drag) {
    if (drag.kind != BK_DRAG_KIND_ITEM || !drag.payload) return -1;
    return BkUtilGetPageForItem(*(const u32 *)drag.payload);
}

// ---- The slot.
struct Slot {
    // The 1-based page, or -1 until SLOT_MSG_SHOW arrives.
    i32 page;
    // Where the button went down, meaningful only while armed is set.
    FrameVec2 start;
    // Set by a press on a draggable page and cleared by the release or by the start of the drag,
    // so one press begins at most one drag.
    u32 armed;
};

// Returns false, with the output untouched, for a page without a definition or a file. Otherwise
// it describes a 64 x 64 picture that is dimmed when the page isn't bound.
bool SlotPicture(const ConstItemPageDef *def, bool bound, BkPictureSet *set) {
    if (!def || !def->fileId) return false;
    *set = {1 - (def->flags & CONST_PAGE_FLAG_COMPOSITE), def->fileId, 0, bound ? 0u : 1u};
    return true;
}

// Refreshes picture, opacity and tip together from freshly read page information. It relies on a
// page above 0, for which the present field says whether the page is bound.
void SlotShow(u32 frame, Slot &slot, i32 page) {
    slot.page = page;
    BkPageInfo info;
    BkUtilGetPageInfo(page, &info);
    const bool bound = info.present != 0;
    const u32 picture = FrameGetChild(frame, SLOT_PICTURE);
    BkPictureSet set;
    if (SlotPicture(info.pageDef, bound, &set)) {
        FrameSendMessage(picture, BK_PICTURE_MSG_SET, &set, nullptr);
        FrameShow(picture, 1);
    } else {
        // A page without a picture hides the control, so a picture set earlier can't remain in
        // view.
        FrameShow(picture, 0);
    }
    FrameSetOpacity(picture, bound ? 1.0f : 0.5f);
    // A bound page with a title shows that title; an unbound page shows the tip of the player's
    // first loose item for it. In the remaining cases the tip is cleared, which also removes one
    // left from an earlier state.
    if (bound && info.title && *info.title) {
        const wchar *title = BkUtilGetPageTitle(info);
        FrameSetTip(frame, 0, UiTipTextProc, title, (StrLen(title) + 1) * sizeof(wchar));
    } else if (!bound && info.looseItem) {
        GmTipItemMsgCreate tip{info.looseItem, 255};
        FrameSetTip(frame, 0, GmTipItemProc, &tip, sizeof(tip));
    } else {
        FrameClearTip(frame);
    }
}

// The page test comes first and rejects both the contents page 0 and the initial -1. The page must
// then be bound and its definition marked as removable.
bool SlotDraggable(const Slot &slot) {
    if (slot.page <= 0 || !BkPageIsBound(slot.page)) return false;
    BkPageInfo info;
    BkUtilGetPageInfo(slot.page, &info);
    return info.pageDef && (info.pageDef->flags & CONST_PAGE_FLAG_REMOVABLE);
}

// Sets up the picture that follows the cursor, then begins the drag itself. The drag still begins
// if the frame or its picture is missing.
void SlotDragOut(u32 frame, Slot &slot) {
    BkPageInfo info;
    BkUtilGetPageInfo(slot.page, &info);
    const u32 drag = FrameCreateDragFrame(0, BkPagePictureProc, nullptr, {SLOT_SIDE, SLOT_SIDE}, {32, 32});
    BkPictureSet set;
    // The page was bound when the drag began, so the picture is asked for undimmed.
    if (drag && SlotPicture(info.pageDef, true, &set))
        FrameSendMessage(drag, BK_PICTURE_MSG_SET, &set, nullptr);
    // The payload names the book item and a page counted from 0, whereas the slot counts from 1:
    // page 3 is sent as 2. A receiver has to use the same convention.
    const u32 payload[2] = {BkContextGet()->itemId, (u32)(slot.page - 1)};
    FrameDragBegin(frame, 0, 0, BK_DRAG_KIND_PAGE, payload, sizeof(payload));
}

// ---- The grid's list handlers: rows of three from the top, in page order.
FrameVec2 Cell(const TArray<u32> &items) {
    // The first slot stands for all of them, which works because each slot measures the same. An
    // empty list falls back to the standard slot size.
    return items.Count() ? FrameMeasure(items[0], {0, 0}) : FrameVec2{SLOT_SIDE, SLOT_SIDE};
}

void GridMeasure(const TArray<u32> &items, const FrameMsgMeasure &measure) {
    const FrameVec2 cell = Cell(items);
    // Adding 2 before the division rounds up: 7 pages give 9 / 3 = 3 rows, or 192 x 192 with cells
    // of 64. An empty list gives no rows but keeps the width of three cells.
    const u32 rows = (items.Count() + 2) / 3;
    *measure.size = {cell.x * 3, cell.y * (float)rows};
}

void GridLayout(const TArray<u32> &items, const FrameMsgSize &size) {
    const FrameVec2 cell = Cell(items);
    for (u32 i = 0; i < items.Count(); ++i) {
        // With y growing upwards, the + 1 turns the top of a row into the lower edge that the
        // position needs. In a grid 192 high, index 4 is column 1 of row 1 and lands at x 64, y
        // 192 - 128 = 64.
        const float x = cell.x * (float)(i % 3), y = size.clientHeight - cell.y * (float)(i / 3 + 1);
        FrameSetPosition(items[i], {x, y}, cell);
    }
}

} // namespace

// One page of the album. A press on a draggable page only arms the slot; the drag starts when the
// pointer has moved far enough, so a plain click does nothing.
i32 BkAlbumSlotProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // With page -1 a press that arrives before the slot has been filled is refused by
        // SlotDraggable.
        CtlInstance<Slot>::Create(hdr)->page = -1;
        FrameSetSize(frame, {SLOT_SIDE, SLOT_SIDE});
        const u32 image = FrameCreate(frame, 0x300, SLOT_IMAGE, CtlImgProc, nullptr, nullptr);
        FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
        SetTexture(image, SLOT_BACKGROUND, {SLOT_SIDE, SLOT_SIDE}, {1, 1});
        const u32 picture = FrameCreate(frame, 0x300, SLOT_PICTURE, BkPagePictureProc, nullptr, nullptr);
        FrameSetLayer(picture, 1);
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
        FrameSetPosition(FrameGetChild(frame, SLOT_IMAGE), {0, 0}, {size.clientWidth, size.clientHeight});
        // The picture keeps its 64 x 64 size and is centred, while the background stretches with
        // the slot.
        FrameSetPosition(FrameGetChild(frame, SLOT_PICTURE),
                         {(size.clientWidth - SLOT_SIDE) / 2, (size.clientHeight - SLOT_SIDE) / 2},
                         {SLOT_SIDE, SLOT_SIDE});
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg &m = *(const FrameMouseMsg *)data;
        Slot *slot = CtlInstance<Slot>::Ptr(hdr);
        if (m.button == 0 && SlotDraggable(*slot)) {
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
        // A move of 2 and 2 gives 8 and is still too short; 3 and 0 gives 9 and starts the drag.
        // Whether the page is bound is checked again, since that may have changed after the press.
        if (dx * dx + dy * dy < DRAG_DISTANCE_SQ || !BkPageIsBound(slot->page)) break;
        // Disarmed before the drag begins, so that later moves with the button still down don't
        // start a second one.
        slot->armed = 0;
        SlotDragOut(frame, *slot);
        return 0;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const FrameDragSourceMsg &drag = *(const FrameDragSourceMsg *)data;
        // The source slot sets the cursor from the accepted state it is told, and only for page
        // drags, the kind it starts itself.
        if (drag.kind == BK_DRAG_KIND_PAGE) SetDragCursor(frame, drag.accepted != 0);
        return 0;
    }
    case FRAME_MSG_DRAG_END:
        // Undoes what the drag set up: the frame made in SlotDragOut and the cursor set during the
        // moves.
        FrameDestroyDragFrame();
        FrameClearCursor(frame);
        return 0;
    }
    return FrameDefProc(hdr, data, out);
}

// Holds the list of slots and replaces its layout and measuring with the three-column handlers
// above. Its own size is simply that of the list.
i32 BkAlbumGridProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 list = FrameCreate(frame, 0x300, 0, CtlFrameListProc, nullptr, nullptr);
        CtlFrameListLayoutHandler layout = GridLayout;
        CtlFrameListMeasureHandler measure = GridMeasure;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_LAYOUT_HANDLER, (void *)layout, nullptr);
        FrameSendMessage(list, CTL_FRAMELIST_MSG_SET_MEASURE_HANDLER, (void *)measure, nullptr);
        return 0;
    }
    case GRID_MSG_REBUILD: {
        const u32 list = FrameGetChild(frame, 0);
        CtlSendMsg70(list);
        // The count includes the table of contents, so the pages run from 1 to pageCount - 1: a
        // count of 7 gives 6 slots, and a count of 0 or 1 gives none.
        const u32 pageCount = BkContextGet()->bookDef.pageCount;
        for (u32 p = 1; p < pageCount; ++p) {
            const u32 slot = CtlFrameListAddItem(list, 0x300, p, BkAlbumSlotProc, nullptr);
            // The slot copies the number while the message is handled, so passing the address of
            // the loop variable is fine.
            FrameSendMessage(slot, SLOT_MSG_SHOW, &p, nullptr);
        }
        // The number of rows may have changed, and with it the grid's size and its centred place
        // in the album.
        FrameInvalidatePosition(frame);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &m = *(const FrameMsgMeasure *)data;
        *m.size = FrameMeasure(FrameGetChild(frame, 0), {m.availWidth, m.availHeight});
        return 1;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, 0), {0, 0}, {size.clientWidth, size.clientHeight});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The dialog around the grid. It binds nothing itself: it accepts page items, notifies the parent,
// and shows the result when a later reload or inventory message rebuilds the grid.
i32 BkAlbumProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetSize(frame, {ALBUM_SIDE, ALBUM_SIDE});
        FrameSubclass(frame, UiCtlDlgProc, ALBUM_DLG_FLAGS);
        // The album as a whole is the drop target, so an item needn't be dropped on the slot of
        // its page; the page follows from the item.
        FrameSetMouseFlags(frame, ALBUM_MOUSE_DROP, 0);
        BkArtCreate(2);
        FrameCreate(frame, 0x300, ALBUM_GRID, BkAlbumGridProc, nullptr, nullptr);
        const u32 image = FrameCreate(frame, 0x300, ALBUM_IMAGE, CtlImgProc, nullptr, nullptr);
        // The picture is 256 x 512, and half of its height, 512 * 0.5 = 256, matches the square
        // album.
        SetTexture(image, ALBUM_BACKGROUND, {ALBUM_SIDE, 512}, {1, 0.5f});
        return 0;
    }
    // Only opening sets the title, since a reload concerns the same book. The rest of the work is
    // shared by falling through.
    case BK_MSG_OPEN: FrameSetTitle(frame, BkUtilGetBookName()); [[fallthrough]];
    case BK_MSG_RELOAD:
    case BK_MSG_INVENTORY: {
        const u32 grid = FrameGetChild(frame, ALBUM_GRID);
        FrameEnable(grid, 1);
        FrameSendMessage(grid, GRID_MSG_REBUILD, nullptr, nullptr);
        return 0;
    }
    case FRAME_MSG_QUERY_CLOSE:
        // The close box closes the whole book window, not the album alone.
        if (out) *(i32 *)out = 1;
        FrameNotifyParent(frame, BK_NOTIFY_CLOSE, 0, 0);
        return 0;
    case FRAME_MSG_DRAG_OVER: {
        const FrameDragTargetMsg &drag = *(const FrameDragTargetMsg *)data;
        const i32 page = DropPage(drag);
        // Accepts an item only if its page belongs to this book and isn't bound yet. The accept
        // pointer may be null, in which case there is nothing to answer.
        if (drag.accept) *drag.accept = page > 0 && !BkPageIsBound(page) ? 3 : 0;
        return 0;
    }
    case FRAME_MSG_DROP: {
        const i32 page = DropPage(*(const FrameDragTargetMsg *)data);
        // The page is sent 1-based, as DropPage returns it, unlike the page number in the payload
        // of SlotDragOut.
        if (page > 0) FrameNotifyParent(frame, BK_NOTIFY_BIND_PAGE, (u32)page, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, ALBUM_IMAGE), {0, 0}, {size.clientWidth, size.clientHeight});
        const u32 grid = FrameGetChild(frame, ALBUM_GRID);
        const FrameVec2 m = FrameMeasure(grid, {size.clientWidth, size.clientHeight});
        // Centres the grid at its measured size. Two rows of 64 in a client area of 256 x 256
        // measure 192 x 128 and are placed at 32, 64.
        FrameSetPosition(grid, {(size.clientWidth - m.x) / 2, (size.clientHeight - m.y) / 2}, m);
        // Leaves the switch instead of returning, so the default procedure also receives the size
        // message.
        break;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// ---- The note.
namespace {
constexpr float NOTE_WIDTH = 400, NOTE_HEIGHT = 500;
constexpr u32 ART_NOTE = 7;
enum : u32 { NOTE_CLOSE = 0, NOTE_PAGE = 1 };
constexpr u32 NOTE_PAGE_VIEW = 1;
} // namespace

i32 BkNotePageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // No page is shown until the first BK_PAGE_MSG_FILL.
        FrameSetUserData(frame, (u32)-1);
        CtlViewFrameDesc page{0, BkTextMlProc, nullptr};
        FrameCreate(frame, 0x20100, NOTE_PAGE_VIEW, BkViewProc, &page, nullptr);
        return 0;
    }
    case BK_PAGE_MSG_FILL: {
        // A fill without data means page 1.
        const i32 page = data ? *(const i32 *)data : 1;
        FrameSetUserData(frame, (u32)page);
        BkPageInfo info;
        BkUtilGetPageInfo(page, &info);
        const u32 view = FrameGetChild(frame, NOTE_PAGE_VIEW);
        const bool body = info.body && *info.body;
        if (body)
            FrameSendMessage(CtlViewGetPage(view), CTLTEXTML_MSG_SET_CODED_TEXT, (void *)info.body, nullptr);
        // The text is replaced only when there is a body, so a page without one must hide the view
        // or the previous page's text would stay visible.
        FrameShow(view, body);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        // Paints only for layer bit 0 and only once the art is loaded, so that the size used as
        // divisor below belongs to loaded art.
        if ((paint.layers & 1) && BkArtIsLoaded(ART_NOTE)) {
            // This is a new reference that has to be closed after the texture is added.
            HGrMaterial material = BkArtGetMaterial(ART_NOTE);
            const FrameVec2 art = BkArtGetSize(ART_NOTE);
            // The scale is the note's size over the size of the art; an art width of 512, for
            // example, would give 400 / 512 = 0.78125.
            FrameAddTexture(frame, paint.client, material, {NOTE_WIDTH / art.x, NOTE_HEIGHT / art.y}, {0, 0},
                            0, nullptr);
            HandleClose(material);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        // Leaves margins of 30 at the sides and 80 above and below, so a 400 x 500 note has a text
        // area of 340 x 340. In a smaller frame the size stops at 0 and doesn't turn negative.
        FrameSetPosition(FrameGetChild(frame, NOTE_PAGE_VIEW), {30, 80},
                         {std::max(0.0f, size.clientWidth - 60), std::max(0.0f, size.clientHeight - 160)});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}

// The fixed-size frame around the sheet. Inventory messages have no case here and go to the
// default procedure, since the note shows only the text of its page.
i32 BkNoteProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 frame = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameSetSize(frame, {NOTE_WIDTH, NOTE_HEIGHT});
        BkArtCreate(3);
        const u32 close = FrameCreate(frame, 0x800000, NOTE_CLOSE, BkButtonProc, nullptr, nullptr);
        FrameSetPosition(close, {391, 450}, {64, 36});
        const u32 page = FrameCreate(frame, 0, NOTE_PAGE, BkNotePageProc, nullptr, nullptr);
        FrameSetLayer(page, 1);
        FrameSetPosition(page, {0, 0}, {NOTE_WIDTH, NOTE_HEIGHT});
        return 0;
    }
    case BK_MSG_OPEN:
    case BK_MSG_RELOAD: {
        // A note shows page 1 only; page 0 would be the table of contents.
        i32 page = 1;
        FrameSendMessage(FrameGetChild(frame, NOTE_PAGE), BK_PAGE_MSG_FILL, &page, nullptr);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // The button's notification is passed on as a close request, and the parent decides what
        // happens to the window.
        if (n.childCode == NOTE_CLOSE && n.notifyId == 6) FrameNotifyParent(frame, BK_NOTIFY_CLOSE, 0, 0);
        return 0;
    }
    case FRAME_MSG_MEASURE: *((const FrameMsgMeasure *)data)->size = {NOTE_WIDTH, NOTE_HEIGHT}; return 1;
    case FRAME_MSG_SIZE: {
        const FrameMsgSize &size = *(const FrameMsgSize *)data;
        FrameSetPosition(FrameGetChild(frame, NOTE_PAGE), {0, 0}, {size.clientWidth, size.clientHeight});
        FrameMoveTo(FrameGetChild(frame, NOTE_CLOSE), {391, 450});
        return 0;
    }
    }
    return FrameDefProc(hdr, data, out);
}
