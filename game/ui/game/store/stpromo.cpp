// The promotion page: a designed offer page whose texts follow the store currency; its return link goes
// back to where the store was.
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

constexpr u32 ART_BOTTOM = 341300, ART_STRIP = 296979, ART_BODY = 327189, ART_BAND = 200548;
constexpr u32 ART_PICTURE = 327193, ART_ROW_PICTURE = 327191;
// Codes 1 to 4 are the row pictures and 5 to 16 the labels, the link being the first label.
constexpr u32 CHILD_PICTURE = 0, CHILD_LINK = 5;
constexpr float INSET = 5, BOTTOM_GAP = 10;

struct PromoLabel {
    u32 styles;
    i32 textStyle;
    u32 texts[4]; // by currency
};
// Entry k describes child 5 + k, so the order is fixed by the layout code. Only children 7 and 13
// vary: currencies 0 and 1 share a text, while 2 and 3 have their own.
constexpr PromoLabel s_labels[12] = {
    {0x24000, 8, {63737, 63737, 63737, 63737}}, {0x4000, 9, {75236, 75236, 75236, 75236}},
    {0x4000, 7, {75240, 75240, 75241, 75242}},  {0, 0, {63494, 63494, 63494, 63494}},
    {0, 0, {63611, 63611, 63611, 63611}},       {0, 0, {63728, 63728, 63728, 63728}},
    {0, 0, {63729, 63729, 63729, 63729}},       {0, 7, {63438, 63438, 63438, 63438}},
    {0, 0, {63731, 63731, 63732, 63733}},       {0, 7, {63730, 63730, 63730, 63730}},
    {0, 0, {63736, 63736, 63736, 63736}},       {0, 7, {63735, 63735, 63735, 63735}},
};

// The band drawn behind a heading label: extended by a quarter line above and below.
i32 HeaderBandProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // The band is added before the base handler runs, so the label's text is drawn over it.
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const float quarter = FrameGetTextHeight(hdr.frameId) * 0.25f;
        FrameRect rect = paint.client;
        rect.y0 -= quarter;
        rect.y1 += quarter;
        FrameAddArt(hdr.frameId, rect, UiArtFile(ART_BAND), {256, 64}, {0, 0}, {256, 58}, 0, 0, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, data, out);
}

FrameRect PageArea(const FrameRect &c) {
    return {c.x0 + INSET, c.y0 + BOTTOM_GAP, c.x1, c.y1 - INSET};
}

void Picture(u32 parent, u32 code, u32 file, float side) {
    const u32 picture = FrameCreate(parent, 0, code, CtlImgProc, nullptr, nullptr);
    if (HGrMaterial m = StoreMaterialFromFile(UiArtFile(file), false)) {
        CtlImgSetImage(picture, m, {side, side}, {1, 1}, {0, 0});
        HandleClose(m);
    }
}

} // namespace

static u32 Child(u32 frameId, u32 code) {
    return FrameGetChild(frameId, code);
}

u32 StorePromoText(u32 child, u32 currency) {
    // A code that is not a label gives 0, and a currency out of range uses the first text.
    if (child < 5 || child > 16) return 0;
    return s_labels[child - 5].texts[currency < NET_SHOP_CURS ? currency : 0];
}

i32 StorePromoProc(const FrameMsgHdr &hdr, void *data, void *out) {
    const u32 f = hdr.frameId;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        StoreShopCart *cart = nullptr;
        // The cart is asked for by broadcast. If nobody answers, the pointer stays null and the
        // page uses the texts of currency 0.
        FrameBroadcastMessage(STORE_MSG_GET_SHOP_CART, nullptr, &cart);
        const u32 currency = cart ? cart->currency : 0;
        Picture(f, CHILD_PICTURE, ART_PICTURE, 256);
        for (u32 k = 1; k <= 4; ++k) Picture(f, k, ART_ROW_PICTURE, 32);
        for (u32 child = 5; child <= 16; ++child) {
            const PromoLabel &row = s_labels[child - 5];
            const u32 label = StoreFormLabel(f, child, row.styles, StorePromoText(child, currency));
            FrameSetTextStyle(label, row.textStyle);
            const u32 white = 0xFFFFFFFF;
            FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&white, nullptr);
            FrameSendMessage(label, CTLTEXT_MSG_SET_TEXT_FLAGS, (void *)(unsigned_ptr)16, nullptr);
            if (child == 14 || child == 16) FrameSubclass(label, HeaderBandProc, 0);
        }
        FrameSubclass(Child(f, CHILD_LINK), StoreHoverFrameProc, 0);
        FrameSubclass(f, StorePanelBackgroundProc, 0);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMouseMsg *mouse = (const FrameMouseMsg *)data;
        if (!mouse || mouse->button != 0) break;
        StorePlayClickSound();
        const u32 link = Child(f, CHILD_LINK);
        // The press is handled by the page, so its point is converted to the link's own
        // coordinates before the test. The right and top edges are excluded. The sound plays for a
        // left press anywhere on the page.
        const FrameVec2 at = FrameMapPoint(f, {mouse->x, mouse->y}, link);
        const FrameRect r = StoreLocalRect(link);
        if (at.x >= r.x0 && at.x < r.x1 && at.y >= r.y0 && at.y < r.y1) FrameNotifyParent(f, STORE_NOTIFY_CLICK, 0, 0);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (!(paint.layers & 1)) break;
        const FrameRect a = PageArea(paint.client);
        // Heights scale with the width so the art keeps its proportions: an area 1024 wide has a
        // bottom of 256 and a strip of 24, and at 512 they are 128 and 12. The body fills whatever
        // is left above.
        const float w = a.x1 - a.x0, bottom = w * 256 / 1024, strip = w * 24 / 1024;
        FrameAddArt(f, {a.x0, a.y0, a.x1, a.y0 + bottom}, UiArtFile(ART_BOTTOM), {1024, 256}, {0, 0}, {1024, 256}, 0,
                    0x12, 0, nullptr);
        FrameAddArt(f, {a.x0, a.y0 + bottom, a.x1, a.y0 + bottom + strip}, UiArtFile(ART_STRIP), {32, 24}, {0, 0},
                    {32, 24}, 0, 0x12, 0, nullptr);
        FrameAddArt(f, {a.x0, a.y0 + bottom + strip, a.x1, a.y1}, UiArtFile(ART_BODY), {256, 256}, {0, 0}, {256, 256},
                    0, 0x12, 0, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        // Positions are given for a page 1024 wide and scaled by `s`.
        const float W = c.x1 - c.x0, H = c.y1 - c.y0, s = W / 1024;
        const float line = FrameGetTextHeight(f), half = line * 0.5f;
        // The three on the bottom strip stand on lines 150 s, 40 s and 179 s above the bottom.
        (void)H;
        // The width is fixed by the caller and the height follows from wrapping the text in it.
        // `x` and `bottom` give the lower left corner from the page's own.
        const auto place = [&](u32 code, float width, float x, float bottom) {
            const u32 label = Child(f, code);
            const FrameVec2 size = FrameMeasure(label, {std::max(width, 1.0f), 0});
            FrameSetPosition(label, {c.x0 + x, c.y0 + bottom}, {std::max(width, 1.0f), size.y});
        };
        place(6, 364 * s, 28 * s, 150 * s);
        place(7, 319 * s, 675 * s, 40 * s);
        // The link has a fixed size instead of a measured one, so the area that reacts to a press
        // does not depend on its text.
        FrameSetPosition(Child(f, CHILD_LINK), {c.x0 + 720 * s, c.y0 + 179 * s}, {220 * s, 34 * s});
        // The rest: above the two strips, a line short at the bottom and half a line at the top and right.
        FrameRect rest = {c.x0 + INSET, c.y0 + 256 * s + 24 * s + line, c.x1 - half, c.y1 - half};
        const u32 l12 = Child(f, 12);
        const FrameVec2 s12 = FrameMeasure(l12, {std::max((rest.x1 - rest.x0) / 2, 1.0f), 0});
        FrameSetPosition(l12, {rest.x0, rest.y0}, s12);
        // The picture is a square of at most 256 in the top right corner and shrinks when the
        // space is lower than that. The text column takes the width left beside it.
        const float pictureSide = std::min(256.0f, std::max(rest.y1 - rest.y0, 1.0f));
        FrameSetPosition(Child(f, CHILD_PICTURE), {rest.x1 - pictureSide, rest.y1 - pictureSide}, {pictureSide, pictureSide});
        const float columnWidth = std::max(rest.x1 - rest.x0 - pictureSide - half, 1.0f);
        float y = rest.y1;
        // From here `y` is the top of the free space: labels 15 and 16 go first, then the four
        // rows, each moving it down.
        for (u32 code : {15u, 16u}) {
            const FrameVec2 size = FrameMeasure(Child(f, code), {columnWidth, 0});
            FrameSetPosition(Child(f, code), {rest.x0, y - size.y}, {columnWidth, size.y});
            y -= size.y + half;
        }
        // Picture 1 + i and label 8 + i share a centre line. With a label 50 high the row is 50
        // high, the picture's bottom is at y - 41 and the label's at y - 50; a label lower than 32
        // is centred on the picture.
        for (u32 i = 0; i < 4; ++i) {
            const u32 label = Child(f, 8 + i);
            const FrameVec2 size = FrameMeasure(label, {std::max(columnWidth - 32 - half, 1.0f), 0});
            const float rowHeight = std::max(32.0f, size.y);
            FrameSetPosition(Child(f, 1 + i), {rest.x0, y - rowHeight / 2 - 16}, {32, 32});
            FrameSetPosition(label, {rest.x0 + 32 + half, y - rowHeight / 2 - size.y / 2}, size);
            y -= rowHeight + half;
        }
        // Labels 13 and 14 form one block centred between the rows and label 12. With `y` at 300,
        // label 12 ending at 100 and a block of 80, the block runs from 240 down to 160. If the
        // space is too small it starts at `y`.
        const FrameVec2 s13 = FrameMeasure(Child(f, 13), {columnWidth, 0}), s14 = FrameMeasure(Child(f, 14), {columnWidth, 0});
        const float space = y - (rest.y0 + s12.y), block = s13.y + s14.y;
        const float top = y - std::max(space - block, 0.0f) / 2;
        FrameSetPosition(Child(f, 13), {rest.x0, top - s13.y}, {columnWidth, s13.y});
        FrameSetPosition(Child(f, 14), {rest.x0, top - s13.y - s14.y}, {columnWidth, s14.y});
        return 0;
    }
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return FrameCallBaseProc(hdr, data, out);
}
