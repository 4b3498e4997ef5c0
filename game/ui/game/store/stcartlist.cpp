// The panels that show the shop cart: the cart list (the navigation bar's fly-out, or the checkout's
// summary form) and its line rows with the quantity field, the price and the remove button.
#include "base/rtl/str.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlsmall.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr float FADE_SECONDS = 0.25f, MARGIN = 10;
constexpr u32 FADE_DESTROY = 1, FADE_FROM_SOURCE = 4;
constexpr u32 TEXT_CHECKOUT = 38536, TEXT_CLOSE = 40, TEXT_REMOVE = 40824, TEXT_QUANTITY = 34888;
constexpr u32 ART_LINE_PICTURE = 200550;
constexpr u32 COLOUR_NAME = 0xFFF0F0F0, COLOUR_ZERO = 0xFFFF0000;
// The value lies above the store's item range, so SendLinePrice ignores it as well, and RowItem
// uses it as its answer when a row does not reply.
constexpr u32 GONE = 0xFFFFFFFF; // a row fading out after its line went

// The flag sits on the list frame itself. Rows have to pass their grandparent, because a row's
// parent is the view and the view's parent is the list.
bool Summary(u32 frameId) {
    return FrameTestStyles(frameId, STORE_CART_LIST_STYLE_SUMMARY) != 0;
}

// ---- Line row

struct StoreCartLineRow {
    // Store item id of the cart line this row shows, or GONE once the line has been removed and
    // the row is fading.
    u32 item;
};

// Asks the row through a message instead of reading its instance. The result starts as GONE, so an
// unanswered message cannot be mistaken for item 0.
u32 RowItem(u32 row) {
    u32 item = GONE;
    FrameSendMessage(row, STORE_LINE_MSG_GET_ITEM, nullptr, &item);
    return item;
}

// Reads the line price from the cart and hands it to the row's child 3. The record is a local
// passed by address, which works because StorePriceLabelProc formats the text while it handles the
// message.
void SendLinePrice(u32 row, u32 item) {
    const StoreShopCart *cart = StoreGetCart();
    if (!cart || item >= STORE_ITEMS) return;
    StorePriceRecord price = StoreShopCartGetLinePrice(cart, item);
    FrameSendMessage(FrameGetChild(row, 3), STORE_PRICE_LABEL_MSG_SET, &price, nullptr);
}

// A line with quantity 0 stays in the list, and its name in child 2 turns red to mark it.
void ColourName(u32 row, u32 quantity) {
    const u32 colour = quantity ? COLOUR_NAME : COLOUR_ZERO;
    FrameSendMessage(FrameGetChild(row, 2), CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
}

// Child 1 of the row is a labelled wrapper; the field that holds the text is nested one level
// deeper.
u32 QuantityEdit(u32 row) {
    return FrameGetChild(FrameGetChild(row, 1), UI_LABELED_EDIT_CHILD_EDIT);
}

// Writes the quantity into the field and recolours the name to match, so the two agree. For
// example, 0 shows "0" with a red name and 12 shows "12" in the normal colour.
void ShowQuantity(u32 row, u32 quantity) {
    wchar text[16];
    char narrow[16];
    // A 32-bit value has at most ten decimal digits, so it fits in 16 characters with its
    // terminator. The digits are then widened one by one, since they are plain ASCII.
    snprintf(narrow, sizeof(narrow), "%u", quantity);
    u32 k = 0;
    for (; narrow[k]; ++k) text[k] = (wchar)narrow[k];
    text[k] = 0;
    if (const u32 edit = QuantityEdit(row)) CtlEditSetText(edit, text);
    ColourName(row, quantity);
}

} // namespace

// Draws a 16 by 16 piece of art into whatever client rectangle the frame has; the row's size code
// makes that a strip 2 units high.
i32 StoreLinePictureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        FrameAddArt(hdr.frameId, ((const FramePaintData *)data)->client, UiArtFile(ART_LINE_PICTURE), {16, 16},
                    {0, 0}, {16, 16}, 0, 0, 0, nullptr);
        return 0;
    }
    return StoreDefProc(hdr, data, out);
}

// The child codes are fixed and used throughout this file: 0 remove button, 1 quantity field, 2
// name, 3 price, 4 line picture. Changing one means changing the helpers above and the notify,
// size and measure cases below.
i32 StoreCartLineRowProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        StoreCartLineRow *row = CtlInstance<StoreCartLineRow>::Create(hdr);
        // The create parameter is the item id itself cast to a pointer, and data points at that
        // parameter. It is therefore dereferenced once and cast back, not followed as an address.
        row->item = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        FrameCreate(hdr.frameId, 0, 0, UiCtlBtnProc, (void *)TextEncodeId(TEXT_REMOVE), nullptr);
        const u32 name = FrameCreate(hdr.frameId, CTLTEXT_STYLE_CENTER_V, 2, CtlTextProc,
                                     (void *)TextEncodeId(ConstStoreGet(row->item)->nameText), nullptr);
        (void)name;
        UiCtlLabeledEditParam param{0x800000, TextEncodeId(TEXT_QUANTITY)};
        const u32 edit = FrameCreate(hdr.frameId, 0, 1, UiCtlLabeledEditProc, &param, nullptr);
        // The filter goes on the nested edit, not on the labelled wrapper around it.
        if (const u32 field = FrameGetChild(edit, UI_LABELED_EDIT_CHILD_EDIT)) FrameSubclass(field, StoreEditFilterProc, 0);
        FrameCreate(hdr.frameId, 0x8300, 3, StorePriceLabelProc, nullptr, nullptr);
        FrameCreate(hdr.frameId, 0, 4, StoreLinePictureProc, nullptr, nullptr);
        const StoreShopCart *cart = StoreGetCart();
        // Runs after the name and the field exist, because ShowQuantity finds both by child code.
        // Without a cart the row starts at 0.
        ShowQuantity(hdr.frameId, cart ? StoreShopCartGetQuantity(cart, row->item) : 0);
        SendLinePrice(hdr.frameId, row->item);
        for (u32 msg : {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED, STORE_MSG_ITEM_REPLACED})
            FrameRegisterMessage(hdr.frameId, msg);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<StoreCartLineRow>::Destroy(hdr); return 0;
    case STORE_MSG_CART_ITEM_ADDED:
    case STORE_MSG_CART_ITEM_REMOVED: {
        const StoreCartLineRow *row = CtlInstance<StoreCartLineRow>::Ptr(hdr);
        // The item named in the message is not looked at: a live row reads its own line price
        // again after any add or removal. A row that is gone keeps the price it already shows
        // while it fades.
        if (row->item != GONE) SendLinePrice(hdr.frameId, row->item);
        return 0;
    }
    case STORE_MSG_ITEM_REPLACED: {
        StoreCartLineRow *row = CtlInstance<StoreCartLineRow>::Ptr(hdr);
        const StoreItemReplaced &replaced = *(const StoreItemReplaced *)data;
        // The message reaches all rows, and those showing another item leave it alone. The
        // matching row is relabelled in place, so it keeps its position in the list and the text
        // in its quantity field.
        if (row->item != replaced.oldItem) return 0;
        row->item = replaced.newItem;
        SendLinePrice(hdr.frameId, row->item);
        CtlTextSetCodedText(FrameGetChild(hdr.frameId, 2), TextEncodeId(ConstStoreGet(row->item)->nameText));
        return 0;
    }
    case STORE_LINE_MSG_GET_ITEM:
        if (out) *(u32 *)out = CtlInstance<StoreCartLineRow>::Ptr(hdr)->item;
        return 0;
    case STORE_LINE_MSG_QUANTITY:
        ShowQuantity(hdr.frameId, data ? *(const u32 *)data : 0);
        return 0;
    // From here on the row ignores its own button and field and no longer reprices. RowItem stops
    // matching the old item too, so if the item is added again, later messages find the new row
    // and not this fading one.
    case STORE_LINE_MSG_GONE: CtlInstance<StoreCartLineRow>::Ptr(hdr)->item = GONE; return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        StoreCartLineRow *row = CtlInstance<StoreCartLineRow>::Ptr(hdr);
        StoreShopCart *cart = StoreGetCart();
        // A click can still arrive when the line has left the cart, so the line is looked up again
        // before anything is changed.
        if (!cart || row->item == GONE || StoreShopCartFindLine(cart, row->item) < 0) return 0;
        if (n.childCode == 0 && n.notifyId == STORE_NOTIFY_CLICK) {
            // Both inputs are switched off before the cart is changed, since the row stays on
            // screen while it fades out.
            FrameEnable(FrameGetChild(hdr.frameId, 0), 0);
            FrameEnable(FrameGetChild(hdr.frameId, 1), 0);
            StoreShopCartRemove(cart, row->item);
            StorePlayClickSound();
        } else if (n.childCode == 1 && n.notifyId == STORE_NOTIFY_CLICK) {
            // At most four characters, read as an unsigned decimal; anything else reads 0.
            wchar text[5] = {};
            // The size of 5 includes the terminator, so the largest quantity that can be read is
            // 9999.
            CtlEditGetText(QuantityEdit(hdr.frameId), 5, text);
            u32 value = 0;
            for (u32 k = 0; text[k]; ++k) {
                // One bad character discards the digits already read: "12" gives 1 * 10 + 2 = 12,
                // while "12a" gives 0. An empty field also gives 0.
                if (text[k] < u'0' || text[k] > u'9') {
                    value = 0;
                    break;
                }
                value = value * 10 + (u32)(text[k] - u'0');
            }
            StoreShopCartSetQuantity(cart, row->item, value);
            // Only the name colour is updated here. The text comes back through the list, which
            // forwards STORE_MSG_CART_QUANTITY_CHANGED to the row as STORE_LINE_MSG_QUANTITY.
            ColourName(hdr.frameId, value);
        }
        return 0;
    }
    // Lays out one line in the summary and two lines in the fly-out. y grows upward, so rows of
    // controls are placed down from in.y1. The heights used here have to agree with the measure
    // case below.
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float h = FrameGetTextHeight(hdr.frameId), gap = h * 0.5f;
        const FrameRect in = {c.x0 + gap, c.y0 + gap, c.x1 - gap, c.y1 - gap};
        const u32 remove = FrameGetChild(hdr.frameId, 0), edit = FrameGetChild(hdr.frameId, 1),
                  name = FrameGetChild(hdr.frameId, 2), price = FrameGetChild(hdr.frameId, 3),
                  picture = FrameGetChild(hdr.frameId, 4);
        // The line picture spans the width along the lower edge.
        FrameSetPosition(picture, {in.x0, in.y0}, {in.x1 - in.x0, 2});
        const FrameVec2 priceSize = FrameMeasureUnbounded(price), removeSize = FrameMeasureUnbounded(remove);
        // The quantity field: as wide as its label plus half a text height plus 40.
        const float labelWidth = FrameMeasureUnbounded(FrameGetChild(edit, UI_LABELED_EDIT_CHILD_LABEL)).x;
        // Capped at half the inner width so the other controls keep some room. With a label of 60
        // and a text height of 16 the field wants 60 + 8 + 40 = 108, but an inner width of 200
        // limits it to 100.
        const float editWidth = std::min(labelWidth + gap + 40, (in.x1 - in.x0) * 0.5f);
        const float lineHeight = std::max(h, removeSize.y);
        if (Summary(FrameGetParent(FrameGetParent(hdr.frameId)))) {
            // Places price, remove button and field from the right edge inward, and the name takes
            // what is left. With an inner width of 400, widths 60, 70 and 100 and a gap of 8, the
            // name gets 400 - 68 - 78 - 108 = 146.
            float right = in.x1;
            FrameSetPosition(price, {right - priceSize.x, in.y1 - lineHeight}, {priceSize.x, lineHeight});
            right -= priceSize.x + gap;
            FrameSetPosition(remove, {right - removeSize.x, in.y1 - lineHeight}, {removeSize.x, lineHeight});
            right -= removeSize.x + gap;
            FrameSetPosition(edit, {right - editWidth, in.y1 - lineHeight}, {editWidth, lineHeight});
            right -= editWidth + gap;
            // The width is held at 1 or more, so a very narrow row does not produce a negative
            // size.
            FrameSetPosition(name, {in.x0, in.y1 - lineHeight}, {std::max(right - in.x0, 1.0f), lineHeight});
        } else {
            // Name and price share the upper line; the remove button and the quantity field share
            // the line below it.
            const float top = in.y1 - h;
            FrameSetPosition(price, {in.x1 - priceSize.x, top}, {priceSize.x, h});
            FrameSetPosition(name, {in.x0, top}, {std::max(in.x1 - priceSize.x - gap - in.x0, 1.0f), h});
            const float second = top - gap - lineHeight;
            FrameSetPosition(edit, {in.x1 - editWidth, second}, {editWidth, lineHeight});
            const float rest = in.x1 - editWidth - gap - in.x0;
            // Centres the button in the space left of the field: with 150 free and a button of 70
            // it is moved in by 40. If the space is too small, the button starts at the left edge
            // and is narrowed to fit.
            FrameSetPosition(remove, {in.x0 + std::max((rest - removeSize.x) * 0.5f, 0.0f), second},
                                  {std::min(removeSize.x, std::max(rest, 1.0f)), lineHeight});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
        const float h = FrameGetTextHeight(hdr.frameId);
        const float line = std::max(h, FrameMeasureUnbounded(FrameGetChild(hdr.frameId, 0)).y);
        // The summary needs one line plus a half-height gap above and below. The fly-out needs two
        // lines and three such gaps. With a text height of 16 and a button height of 24 that is 24
        // + 16 = 40, or 16 + 24 + 24 = 64.
        const bool summary = Summary(FrameGetParent(FrameGetParent(hdr.frameId)));
        *measure.size = {measure.availWidth, summary ? line + h : h + line + 1.5f * h};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Cart list

namespace {

struct StoreCartList {
    // Child code for the next row. It only counts up, so a new row never collides with one that is
    // still fading out, and ascending codes give the order of creation.
    u32 counter;
};

// Child 0 of the list is the view, and the rows are children of the view, not of the list.
u32 View(u32 list) {
    return FrameGetChild(list, 0);
}

// Called after a row is added or removed. The summary has no checkout button, so the parent
// notification and the button state apply to the fly-out alone; the layout of view and list is
// invalidated in both forms.
void ListChanged(u32 list) {
    const StoreShopCart *cart = StoreGetCart();
    if (!Summary(list)) {
        FrameNotifyParent(list, STORE_CART_NOTIFY_HAS_LINES, cart && cart->lines.Count() ? 1 : 0, 0);
        FrameEnable(FrameGetChild(list, 1), cart && StoreShopCartCanCheckOut(cart));
    }
    FrameInvalidatePosition(View(list));
    FrameInvalidatePosition(list);
}

void AddRow(u32 list, StoreCartList *self, u32 item) {
    const u32 row = FrameCreate(View(list), Summary(list) ? 0x1000 : 0, self->counter++, StoreCartLineRowProc,
                                (void *)(unsigned_ptr)item, nullptr);
    // Rows added while the list is open fade in. Those built in the create case are there at once.
    FrameFadeOpacity(row, 0, 1, FADE_SECONDS, FADE_FROM_SOURCE);
    ListChanged(list);
}

i32 CartViewProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_SIZE) {
        // The rows from the top down, in the order they were made; rows that fade out keep their place.
        TArray<u32> rows;
        // The helper takes the list's id and finds the view itself, so the view passes its parent.
        StoreCartListRows(FrameGetParent(hdr.frameId), &rows);
        const FrameRect c = StoreSizeRect(data);
        // Starts at the upper edge and works down: with y1 at 200 and two rows 40 high, the rows
        // are placed at 160 and 120.
        float top = c.y1;
        for (u32 k = 0; k < rows.Count(); ++k) {
            const float height = FrameMeasure(rows[k], {c.x1 - c.x0, c.y1 - c.y0}).y;
            top -= height;
            FrameSetPosition(rows[k], {c.x0, top}, {c.x1 - c.x0, height});
        }
        return 0;
    }
    return StoreDefProc(hdr, data, out);
}

} // namespace

void StoreCartListRows(u32 listId, TArray<u32> *rows) {
    // Cleared first, so the caller gets an empty array when the view does not exist.
    rows->Clear();
    const u32 view = View(listId);
    if (!view) return;
    // Children by code: the codes run from 0 in the order the rows were made.
    for (u32 code = 0, misses = 0; misses < 64; ++code) {
        const u32 row = FrameGetChild(view, code);
        if (!row) {
            // Destroyed rows leave holes in the codes, so one miss does not end the scan; 64
            // misses in a row do. With rows at 0, 1 and 5, the three misses between are forgotten
            // when 5 is found.
            ++misses;
            continue;
        }
        misses = 0;
        if (!FrameIsDestroying(row)) rows->Add(row);
    }
}

i32 StoreCartListProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        StoreCartList *self = CtlInstance<StoreCartList>::Create(hdr);
        const bool summary = Summary(hdr.frameId);
        // Made before any row, because View has to find it as child 0 when the rows are created
        // below.
        FrameCreate(hdr.frameId, summary ? 0x20300 : 0xa0300, 0, CartViewProc, nullptr, nullptr);
        if (!summary) {
            const StoreShopCart *cart = StoreGetCart();
            const u32 checkout = FrameCreate(hdr.frameId, 0x20300, 1, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CHECKOUT), nullptr);
            FrameEnable(checkout, cart && StoreShopCartCanCheckOut(cart));
            FrameCreate(hdr.frameId, 0x20300, 2, UiCtlBtnProc, (void *)TextEncodeId(TEXT_CLOSE), nullptr);
        }
        if (const StoreShopCart *cart = StoreGetCart())
            for (u32 k = 0; k < cart->lines.Count(); ++k)
                FrameCreate(View(hdr.frameId), summary ? 0x1000 : 0, self->counter++, StoreCartLineRowProc,
                            (void *)(unsigned_ptr)cart->lines[k].row->id, nullptr);
        for (u32 msg : {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED, STORE_MSG_CART_QUANTITY_CHANGED})
            FrameRegisterMessage(hdr.frameId, msg);
        FrameSubclass(hdr.frameId, StorePanelBackgroundProc, summary ? 0 : 1);
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<StoreCartList>::Destroy(hdr); return 0;
    case STORE_MSG_CART_ITEM_ADDED:
        // The message carries a pointer to the item id.
        AddRow(hdr.frameId, CtlInstance<StoreCartList>::Ptr(hdr), data ? *(const u32 *)data : 0);
        return 0;
    case STORE_MSG_CART_ITEM_REMOVED: {
        const u32 item = data ? *(const u32 *)data : GONE;
        TArray<u32> rows;
        StoreCartListRows(hdr.frameId, &rows);
        for (u32 k = 0; k < rows.Count(); ++k) {
            if (RowItem(rows[k]) != item) continue;
            // Must come before the fade: the row is still a child of the view for a while and has
            // to stop answering for this item.
            FrameSendMessage(rows[k], STORE_LINE_MSG_GONE, nullptr, nullptr);
            FrameFadeOpacity(rows[k], 1, 0, FADE_SECONDS, FADE_DESTROY);
            // One removal takes out one row.
            break;
        }
        ListChanged(hdr.frameId);
        return 0;
    }
    case STORE_MSG_CART_QUANTITY_CHANGED: {
        const StoreCartQuantity &change = *(const StoreCartQuantity *)data;
        TArray<u32> rows;
        StoreCartListRows(hdr.frameId, &rows);
        for (u32 k = 0; k < rows.Count(); ++k)
            if (RowItem(rows[k]) == change.item) FrameSendMessage(rows[k], STORE_LINE_MSG_QUANTITY, (void *)&change.quantity, nullptr);
        const StoreShopCart *cart = StoreGetCart();
        // A quantity change can decide whether checkout is possible. Row heights do not depend on
        // the quantity, so no layout is invalidated.
        if (!Summary(hdr.frameId)) FrameEnable(FrameGetChild(hdr.frameId, 1), cart && StoreShopCartCanCheckOut(cart));
        return 0;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Child 1 is checkout and child 2 is close; other notifications go on to the default
        // procedure.
        if (n.notifyId != STORE_NOTIFY_CLICK || (n.childCode != 1 && n.childCode != 2)) break;
        StorePlayClickSound();
        FrameNotifyParent(hdr.frameId, n.childCode == 1 ? STORE_CART_NOTIFY_CHECKOUT : STORE_CART_NOTIFY_CLOSE, 0, 0);
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const u32 view = View(hdr.frameId);
        if (Summary(hdr.frameId)) {
            // Leaves the margin free on the left and along the upper edge, and runs flush to the
            // other two sides.
            FrameSetPosition(view, {c.x0 + MARGIN, c.y0}, {std::max(c.x1 - c.x0 - MARGIN, 1.0f), std::max(c.y1 - c.y0 - MARGIN, 1.0f)});
            return 0;
        }
        const u32 checkout = FrameGetChild(hdr.frameId, 1), close = FrameGetChild(hdr.frameId, 2);
        const FrameVec2 a = FrameMeasureUnbounded(checkout), b = FrameMeasureUnbounded(close);
        const float buttonHeight = std::max(a.y, b.y);
        const float buttonsY = c.y1 - MARGIN - buttonHeight;
        // Both buttons are aligned to the right, with checkout outermost. With a right edge of 300
        // and widths of 80 and 60, checkout starts at 210 and close at 140, which leaves 10
        // between them.
        FrameSetPosition(checkout, {c.x1 - a.x - MARGIN, buttonsY}, {a.x, buttonHeight});
        FrameSetPosition(close, {c.x1 - a.x - MARGIN - MARGIN - b.x, buttonsY}, {b.x, buttonHeight});
        // The view fills the space below the buttons. With a height of 400 and buttons 24 high it
        // gets 346, so it ends at 356 and the buttons start at 366.
        FrameSetPosition(view, {c.x0 + MARGIN, c.y0 + MARGIN},
                              {std::max(c.x1 - c.x0 - 2 * MARGIN, 1.0f),
                               std::max(c.y1 - c.y0 - 2 * MARGIN - buttonHeight - MARGIN, 1.0f)});
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}
