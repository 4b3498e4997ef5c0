// The catalogue list of a store category: a scrolling list of item tiles that slides away when the
// category changes and back with the new category's items, its header with the category's name, and the
// item tile the start page's sections use too.
#include "base/core/heap.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/gr/grmaterial.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

constexpr float LIST_SMOOTH_SECONDS = 0.125f, HEADER_FADE_SECONDS = 0.125f;
// Indexed by category, 0 or 1. The header compares the value with CATEGORY_NONE before it reads
// this table, so the table's length and that constant must change together.
constexpr u32 TEXT_CATEGORY[2] = {32943, 32944};
constexpr u32 CATEGORY_NONE = 2;
constexpr u32 TILE_STYLE_NO_LINE = 0x2000, TILE_STYLE_WIDE = 0x4000;
constexpr u32 TILE_CHILD_PICTURE = 0, TILE_CHILD_NAME = 1, TILE_CHILD_MARKER = 2, TILE_CHILD_LINE = 3;

// The list's order of the items 0-99.
constexpr u8 s_sortKeys[STORE_ITEMS] = {
    2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,  10, 99, 99, 99, 99, 99,
    99, 99, 38, 39, 40, 41, 2,  3,  4,  5,  6,  7,  50, 50, 50, 50, 50, 50, 48, 49, 50, 51, 52, 53, 54,
    55, 56, 57, 58, 59, 60, 29, 50, 20, 21, 22, 11, 61, 1,  2,  3,  4,  1,  30, 31, 0,  36, 37, 0,  45,
    46, 0,  32, 33, 0,  40, 41, 42, 0,  43, 44, 0,  23, 24, 25, 38, 39, 0,  47, 48, 0,  34, 35, 0,  0,
};

// Starts from CATEGORY_NONE, so when no frame answers the broadcast the caller gets 2, a category
// Rebuild refuses to fill.
u32 AskCategory() {
    u32 category = CATEGORY_NONE;
    FrameBroadcastMessage(STORE_MSG_GET_CATEGORY, nullptr, &category);
    return category;
}

} // namespace

// Numbers beyond the table sort last with 99, as items 20 to 26 do inside it. Keys need not be
// unique: items 37 to 42 share 50.
u32 StoreItemSortKey(u32 item) {
    return item < STORE_ITEMS ? s_sortKeys[item] : 99;
}

// The size is in pixels of a 256 x 256 picture. Items 54 and 56 are tested first, so their display
// kind cannot narrow them to 185 x 256; the range 37 to 42 is narrow whatever its row says.
FrameVec2 StoreTilePictureArea(u32 item) {
    if (item == 54) return {230, 230};
    if (item == 56) return {256, 256};
    const ConstStoreItem *row = item < STORE_ITEMS ? ConstStoreGet(item) : nullptr;
    if ((item >= 37 && item <= 42) || (row && (row->displayKind == 1 || row->displayKind == 3))) return {185, 256};
    return {256, 256};
}

// ---- Item tile

namespace {

// Asks the tile itself. A frame that does not answer leaves STORE_NO_ITEM in place.
u32 TileItem(u32 frameId) {
    u32 item = STORE_NO_ITEM;
    FrameSendMessage(frameId, STORE_TILE_MSG_GET_ITEM, nullptr, &item);
    return item;
}

// Runs on creation if the file is already there, otherwise when the file is announced. Each early
// return leaves the picture child as it was.
void TileLoadPicture(u32 frameId, u32 item) {
    const u32 picture = FrameGetChild(frameId, TILE_CHILD_PICTURE);
    const ConstStoreItem *row = item < STORE_ITEMS ? ConstStoreGet(item) : nullptr;
    if (!picture || !row || !row->files[0]) return;
    HGrMaterial material = StoreMaterialFromFile(UiArtFile(row->files[0]), false);
    if (!material) return;
    const FrameVec2 area = StoreTilePictureArea(item);
    // The same area gives both the image size and the fraction of the texture used: for 185 x 256
    // that is about 0.72 of the width and the full height.
    CtlImgSetImage(picture, material, area, {area.x / 256.0f, area.y / 256.0f}, {0, 0});
    // StoreMaterialFromFile leaves closing to its caller, so this handle is released once the
    // image control has been given the material.
    HandleClose(material);
    FrameInvalidate(frameId);
}

// The marker child exists only while its tile is the highlighted one. Comparing that with the
// wanted state lets the message be repeated without stacking a second marker or destroying a
// missing one.
void TileHighlight(u32 frameId, u32 item, u32 highlighted) {
    if (FrameTestStyles(frameId, TILE_STYLE_NO_LINE)) return;
    const u32 marker = FrameGetChild(frameId, TILE_CHILD_MARKER);
    if (highlighted == item && !marker) {
        const u32 created = FrameCreate(frameId, 4992, TILE_CHILD_MARKER, UiCtlAnimSelectionProc, nullptr, nullptr);
        FrameSetLayer(created, 1);
        // The marker covers the whole tile, so it must let presses through to the picture and the
        // tile beneath.
        StoreIgnoreMouse(created);
    } else if (highlighted != item && marker) {
        FrameDestroy(marker);
    }
    // A new marker has no place yet; the size handler gives it one.
    FrameInvalidatePosition(frameId);
    FrameInvalidate(frameId);
}

} // namespace

// The tile's only own state is its item number, kept as the frame's user data. Pictures arrive
// later through STORE_MSG_FILE_READY, and a press is turned into broadcasts, so the tile needs no
// knowledge of the page that holds it.
i32 StoreItemTileProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        // The create data points to the parameter, and the parameter is the item number itself
        // cast to a pointer, not the address of one.
        const u32 item = data ? (u32)(unsigned_ptr) * (void *const *)data : STORE_NO_ITEM;
        FrameSetUserData(hdr.frameId, item);
        const ConstStoreItem *row = item < STORE_ITEMS ? ConstStoreGet(item) : nullptr;
        const u32 name = StoreText(hdr.frameId, 0x4300, TILE_CHILD_NAME,
                                   row ? TextEncodeId(row->nameText) : nullptr, false);
        FrameSetTextStyle(name, 1);
        StoreIgnoreMouse(name);
        if (!FrameTestStyles(hdr.frameId, TILE_STYLE_NO_LINE))
            StoreIgnoreMouse(FrameCreate(hdr.frameId, 0, TILE_CHILD_LINE, StoreLinePictureProc, nullptr, nullptr));
        const u32 picture = FrameCreate(hdr.frameId, 0, TILE_CHILD_PICTURE, CtlImgProc, nullptr, u"ImgItem");
        FrameSubclass(picture, StoreHoverFrameProc, 0);
        FrameSetMouseFlags(picture, 16, 0);
        FrameRegisterMessage(hdr.frameId, STORE_MSG_FILE_READY);
        FrameRegisterMessage(hdr.frameId, STORE_MSG_SHOW_ITEM);
        // Covers a file that was ready before this tile registered for the message; without it the
        // tile would depend on a later announcement.
        if (row && StoreFileIsReady(row->files[0])) TileLoadPicture(hdr.frameId, item);
        return 0;
    }
    case STORE_TILE_MSG_GET_ITEM:
        if (out) *(u32 *)out = FrameGetUserData(hdr.frameId);
        return 0;
    case STORE_TILE_MSG_HIGHLIGHT:
        // Here data is the item number itself, while STORE_MSG_SHOW_ITEM below passes a pointer to
        // it. Mixing the two up would dereference an item number.
        TileHighlight(hdr.frameId, FrameGetUserData(hdr.frameId), (u32)(unsigned_ptr)data);
        return 0;
    case STORE_MSG_SHOW_ITEM:
        if (data) TileHighlight(hdr.frameId, FrameGetUserData(hdr.frameId), *(const u32 *)data);
        return 0;
    case STORE_MSG_FILE_READY: {
        const u32 item = FrameGetUserData(hdr.frameId);
        const ConstStoreItem *row = item < STORE_ITEMS ? ConstStoreGet(item) : nullptr;
        // The announcement carries a file id and reaches tiles of other items too, so only a match
        // with this item's first file loads the picture.
        if (data && row && *(const u32 *)data == row->files[0]) TileLoadPicture(hdr.frameId, item);
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        // A press on the picture chooses the item.
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode != TILE_CHILD_PICTURE || n.notifyId != 7) break;
        [[fallthrough]];
    }
    case FRAME_MSG_MOUSE_DOWN: {
        // The message id is tested again because a picture notification falls through to here, and
        // its data is not a FrameMouseMsg.
        if (hdr.msgId == FRAME_MSG_MOUSE_DOWN && (!data || ((const FrameMouseMsg *)data)->button != 0)) break;
        u32 item = FrameGetUserData(hdr.frameId);
        if (item >= STORE_ITEMS) return 0;
        u32 category = StoreItemGetCategory(item);
        // The category goes out before the item. The list remembers the item from the second
        // broadcast and marks its tile when it refills after sliding away.
        FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
        FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
        StorePlayClickSound();
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        // Half a text line is the margin on the sides and top. With a line of 16 and a side of
        // 128, a list tile measures 144 high, so its top edge is 136, the picture spans 8 to 136
        // and the name is centred on 72.
        const float half = FrameGetTextHeight(hdr.frameId) * 0.5f;
        const float side = FrameTestStyles(hdr.frameId, TILE_STYLE_WIDE) ? 200.0f : 128.0f;
        const u32 picture = FrameGetChild(hdr.frameId, TILE_CHILD_PICTURE);
        const u32 name = FrameGetChild(hdr.frameId, TILE_CHILD_NAME);
        const float left = c.x0 + half, right = c.x1 - half, top = c.y1 - half;
        if (FrameTestStyles(hdr.frameId, TILE_STYLE_NO_LINE)) {
            const float centre = (left + right) * 0.5f;
            FrameSetPosition(picture, {centre - side * 0.5f, top - side}, {side, side});
            // The lower bound of 1 keeps the measuring width positive when the tile is narrower
            // than its margins.
            const FrameVec2 text = FrameMeasure(name, {std::max(right - left, 1.0f), 0});
            FrameSetPosition(name, {centre - text.x * 0.5f, top - side - text.y}, text);
        } else {
            const u32 line = FrameGetChild(hdr.frameId, TILE_CHILD_LINE);
            FrameSetPosition(line, {c.x0, c.y0}, {c.x1 - c.x0, 16});
            FrameSetPosition(picture, {left, top - side}, {side, side});
            const float x = left + side + half;
            const FrameVec2 text = FrameMeasure(name, {std::max(right - x, 1.0f), 0});
            FrameSetPosition(name, {x, top - side * 0.5f - text.y * 0.5f}, {std::max(right - x, 1.0f), text.y});
        }
        if (const u32 marker = FrameGetChild(hdr.frameId, TILE_CHILD_MARKER))
            FrameSetPosition(marker, {c.x0, c.y0}, {c.x1 - c.x0, c.y1 - c.y0});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float line = FrameGetTextHeight(hdr.frameId);
        const float side = FrameTestStyles(hdr.frameId, TILE_STYLE_WIDE) ? 200.0f : 128.0f;
        const u32 name = FrameGetChild(hdr.frameId, TILE_CHILD_NAME);
        // Must agree with the size handler. With a line of 16 and a one-line name of 16, a section
        // tile is 128 + 16 + 24 = 168 high: 8 above the picture and 16 left under the name.
        if (FrameTestStyles(hdr.frameId, TILE_STYLE_NO_LINE)) {
            const FrameVec2 text = FrameMeasure(name, {std::max(measure.availWidth - line, 1.0f), 0});
            *measure.size = {std::max(side, text.x) + line, side + text.y + line * 1.5f};
        } else {
            *measure.size = {measure.availWidth, side + line};
        }
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- List header

i32 StoreItemListHeaderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        FrameCreate(hdr.frameId, 0, 1, StoreLinePictureProc, nullptr, nullptr);
        const u32 text = StoreText(hdr.frameId, 0, 0, nullptr, false);
        FrameSetTextStyle(text, 8);
        // The caption starts transparent and stays so until a category is set.
        FrameFadeOpacity(text, 0, 0, 0, 0);
        return 0;
    }
    case STORE_LIST_HEADER_MSG_SET: {
        const u32 value = (u32)(unsigned_ptr)data;
        const u32 text = FrameGetChild(hdr.frameId, 0);
        if (value >= CATEGORY_NONE) {
            // Hiding leaves the old caption in place so that it can fade out; the text is replaced
            // only when the next category is set.
            FrameFadeOpacity(text, 1, 0, HEADER_FADE_SECONDS, 0);
        } else {
            FrameSendMessage(text, CTLTEXT_MSG_SET_CODED_TEXT, (void *)TextEncodeId(TEXT_CATEGORY[value]), nullptr);
            FrameFadeOpacity(text, 0, 1, HEADER_FADE_SECONDS, 0);
        }
        FrameInvalidatePosition(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const u32 text = FrameGetChild(hdr.frameId, 0);
        // The height comes from the text child, whose style differs from the header's. At 20 the
        // header measures 46: text from 26 to 46, a gap of 10, and the line from 0 to 16.
        const float height = FrameGetTextHeight(text);
        FrameSetPosition(text, {c.x0, c.y1 - height}, {c.x1 - c.x0, height});
        FrameSetPosition(FrameGetChild(hdr.frameId, 1), {c.x0, c.y1 - height * 1.5f - 16}, {c.x1 - c.x0, 16});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        *measure.size = {measure.availWidth, FrameGetTextHeight(FrameGetChild(hdr.frameId, 0)) * 1.5f + 16};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Catalogue list

namespace {

// Answers 1 when a belongs after b and 0 otherwise, equal keys included; it never answers a
// negative number. Item 0 (key 2) against item 18 (key 0) gives 1.
i32 TileOrder(u32 a, u32 b) {
    return StoreItemSortKey(TileItem(a)) > StoreItemSortKey(TileItem(b)) ? 1 : 0;
}

// The slide drives the list: target 1 means in place, target 0 means leaving. A category change
// only records the category and sets target 0; OnRender moves the view, and once it is away
// refills it and sets target 1. The old tiles thus stay visible while they slide out.
class StoreItemList : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        // Value and target both start at 0, which is the "fully away" state, so the first render
        // does the first fill and slides the list in.
        m_slide = {LIST_SMOOTH_SECONDS, 0, 0, 0};
        m_category = AskCategory();
        const u32 view = FrameCreate(m_frameId, 0x20300, 0, UiCtlViewProc, nullptr, nullptr);
        CtlViewCreateHeader(view, 0, StoreItemListHeaderProc, nullptr);
        CtlViewCreatePage(view, 0x300, CtlFrameListProc, nullptr);
        CtlFrameListSetSortHandler(view, TileOrder);
        for (u32 msg : std::initializer_list<u32>{FRAME_MSG_RENDER, STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CATEGORY_CHANGED,
                        STORE_MSG_SHOW_ITEM, STORE_MSG_CART_ITEM_REMOVED, STORE_MSG_CART_QUANTITY_CHANGED,
                        STORE_MSG_LOCALE_APPLIED})
            FrameRegisterMessage(m_frameId, msg);
    }
    void OnRender(void *data) override {
        // The render data is the elapsed time in seconds; without data the slide stands still.
        SmoothDampUpdate(&m_slide, data ? *(const float *)data : 0.0f);
        // Damping only approaches its target, so anything below 0.01 counts as away. Setting the
        // target to 1 here also keeps the refill from running again on the next render.
        if (m_slide.target == 0.0f && m_slide.value < 0.01f) {
            m_slide.target = 1.0f;
            Rebuild();
            // Rebuild uses the item number as each entry's code, so trying every number finds all
            // tiles; absent ones answer 0. Fresh tiles have no marker until they are told the
            // highlighted item.
            for (u32 code = 0; code < STORE_ITEMS; ++code)
                if (const u32 tile = CtlFrameListGetItemFrameId(View(), code))
                    FrameSendMessage(tile, STORE_TILE_MSG_HIGHLIGHT, (void *)(unsigned_ptr)m_highlighted, nullptr);
        }
        Place();
    }
    void OnSize(void *) override { Place(); }

    void StoreMessage(u32 msgId, const void *data) {
        const u32 value = data ? *(const u32 *)data : 0;
        switch (msgId) {
        case STORE_MSG_CART_ITEM_ADDED:
        case STORE_MSG_CART_ITEM_REMOVED:
        case STORE_MSG_CART_QUANTITY_CHANGED: {
            // Rebuild returns the list to the top, so the position is read before it and put back
            // after, and a cart change does not make the list jump.
            CtlViewScrollData scroll{};
            CtlViewGetVScrollData(View(), &scroll);
            Rebuild();
            CtlViewSetVScrollPos(View(), scroll.pos);
            break;
        }
        case STORE_MSG_LOCALE_APPLIED: Rebuild(); break;
        case STORE_MSG_CATEGORY_CHANGED:
            if (value == m_category) break;
            m_category = value;
            // While the list is already leaving, a further change only replaces m_category. Going
            // from 0 to 1 and back to 0 during one slide therefore ends in a single refill with
            // category 0.
            if (m_slide.target != 0.0f) {
                m_slide.target = 0.0f;
                FrameSendMessage(Header(), STORE_LIST_HEADER_MSG_SET, (void *)(unsigned_ptr)CATEGORY_NONE, nullptr);
            }
            break;
        // Only remembered here: existing tiles hear the same broadcast themselves, and the value
        // serves those created at the end of the next slide.
        case STORE_MSG_SHOW_ITEM: m_highlighted = value; break;
        default: break;
        }
    }

    u32 View() const { return FrameGetChild(m_frameId, 0); }
    u32 Page() const { return CtlViewGetPage(View()); }
    u32 Header() const { return CtlViewGetHeader(View()); }

    void Rebuild() {
        // Rejects both the "none" value and a category the store data lacks, before the category
        // is looked up. The list then keeps its tiles.
        if (m_category >= CATEGORY_NONE || m_category >= ConstStoreGetCategoryCount()) return;
        const u32 view = View();
        CtlSendMsg70(view);
        CtlViewSetVScrollPos(view, 0);
        const StoreShopCart *cart = StoreGetCart();
        const ConstStoreCategory *category = ConstStoreGetCategory(m_category);
        // The range is half open, with end one past the last pointer. Items the cart does not
        // offer are left out, and with no cart no tile is added. The item number serves as both
        // the entry's code and the tile's create parameter.
        for (const ConstStoreItem *const *row = category->first; row != category->end; ++row)
            if (cart && StoreShopCartIsItemOffered(cart, (*row)->id))
                CtlFrameListAddItem(view, 0, (*row)->id, StoreItemTileProc, (void *)(unsigned_ptr)(*row)->id);
        FrameSendMessage(Header(), STORE_LIST_HEADER_MSG_SET, (void *)(unsigned_ptr)m_category, nullptr);
        ++m_rebuilds;
    }

    // The view keeps the list's size; the slide moves it by one root height.
    void Place() {
        const FrameRect c = StoreLocalRect(m_frameId);
        const FrameRect root = FrameGetClientRect(FrameGetRootId());
        const float rootHeight = root.y1 - root.y0;
        // With a root height of 900, slide 1 gives y = 0, slide 0.5 gives -450 and slide 0 gives
        // -900. As y grows upward, the list leaves through the bottom.
        FrameSetPosition(View(), {10, rootHeight * m_slide.value - rootHeight}, {c.x1 - c.x0, c.y1 - c.y0});
    }

    SmoothDamp m_slide{};
    // The category wanted, which during a slide out can be ahead of the tiles on screen.
    u32 m_category = CATEGORY_NONE;
    // The initial value is no valid item number, so no tile is marked until an item has been
    // shown.
    u32 m_highlighted = (u32)-1;
    u32 m_rebuilds = 0;
};

} // namespace

// Store broadcasts and the view query are answered here and not passed to the instance base. Both
// check the instance slot first, because a message may come while the frame has no StoreItemList.
i32 StoreItemListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId >= STORE_MSG_CART_ITEM_ADDED && hdr.msgId <= STORE_MSG_LINK_PAGE_SHOWN) {
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreItemList>(hdr)->StoreMessage(hdr.msgId, data);
        return 0;
    }
    if (hdr.msgId == STORE_LIST_MSG_GET_VIEW) {
        if (hdr.param && *hdr.param && out) {
            const StoreItemList *list = UiCtlInstanceFromMsg<StoreItemList>(hdr);
            *(StoreItemListView *)out = {list->m_slide.value, list->m_slide.target, list->m_category,
                                         list->m_highlighted, list->m_rebuilds};
        }
        return 0;
    }
    return UiCtlInstanceFrameProc<StoreItemList>(hdr, data, out);
}
