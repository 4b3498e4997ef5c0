// The shopping frame of the store: the start page with its promotion banner and featured sections, the
// category tabs, and the navigation bar with the cart button and the cart list that flies out of it.
#include "base/rtl/math.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctltext.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

// Lays out and drives the store's shopping frame through message handlers that build their
// children on create, place them on size and turn clicks into broadcasts or parent notifications.
// The start page reads the cart's promotion flags to choose a banner, a promoted item and the
// featured tiles, and a banner click leads from those flags to a category and an item. The
// navigation bar keeps a damped position and target for the cart list; clicks and list
// notifications move the target, and each render step moves the position, resizes the list and
// starts its fades. Child codes are the contract between the create, size and notify cases. Y
// grows upward throughout, so y1 is a frame's top edge.
constexpr float FLYOUT_FADE_SECONDS = 0.125f;
constexpr float FLYOUT_WIDTH = 375, FLYOUT_HEIGHT = 370, FLYOUT_DROP = 61, FLYOUT_MARGIN = 10;
constexpr u32 ART_TABS = 200547, ART_SECTION_HEADER = 200546, ART_DECORATION = 200545;
constexpr u32 ART_BANNER_BUTTON[2] = {200548, 200549}; // rest, under the mouse
constexpr u32 ART_BANNER_FIRST = 200600;                // + kind
constexpr u32 TEXT_TAB_ACCOUNT = 32944, TEXT_TAB_CONTENT = 32943;
constexpr u32 TEXT_CART = 32947, TEXT_CHECKOUT = 38536, TEXT_LEAVE = 38551;
constexpr u32 TEXT_TITLE = 73491, TEXT_NOTICE = 73493, TEXT_SEE_ALL = 73492, TEXT_SECTION[2] = {73494, 73495};
constexpr u32 TEXT_BANNER_BUTTON = 80950;

// The value travels as the address of this parameter, so a receiver has to read it during the
// broadcast and must not keep the pointer.
void Broadcast(u32 msg, u32 value) {
    FrameBroadcastMessage(msg, &value, nullptr);
}

// A negative textStyle leaves the label's style untouched. The colour is sent by address and is
// gone once this returns.
u32 Label(u32 parent, u32 styles, u32 code, u32 text, i32 textStyle, u32 colour) {
    const u32 label = FrameCreate(parent, styles, code, CtlTextProc, (void *)TextEncodeId(text), nullptr);
    if (textStyle >= 0) FrameSetTextStyle(label, textStyle);
    FrameSendMessage(label, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
    return label;
}

// Frame id 0 measures as 0 by 0, which lets the layout code add up optional children without
// testing for each one.
FrameVec2 Measure(u32 frameId) {
    return frameId ? FrameMeasureUnbounded(frameId) : FrameVec2{0, 0};
}

} // namespace

// ---- Category tabs

i32 StoreCategoryTabsProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        FrameCreate(hdr.frameId, 0x10300, 0, StoreButtonProc, (void *)TextEncodeId(TEXT_TAB_ACCOUNT), nullptr);
        FrameCreate(hdr.frameId, 0x1300, 1, StoreButtonProc, (void *)TextEncodeId(TEXT_TAB_CONTENT), nullptr);
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        // Other notifications leave the switch and still reach the default handler; only a click
        // on one of the two tabs is consumed here.
        if (n.notifyId != STORE_NOTIFY_CLICK || n.childCode > 1) break;
        StorePlayClickSound();
        // Both tabs get the message, 1 for the clicked one and 0 for the other, so exactly one
        // ends up selected.
        for (u32 tab = 0; tab < 2; ++tab)
            FrameSendMessage(FrameGetChild(hdr.frameId, tab), STORE_BUTTON_MSG_SELECT,
                             (void *)(unsigned_ptr)(tab == n.childCode ? 1 : 0), nullptr);
        // Tab 0 stands for category 1, tab 1 for category 0.
        Broadcast(STORE_MSG_SELECT_CATEGORY, n.childCode == 0 ? 1 : 0);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        if (paint.layers & 1)
            FrameAddArt(hdr.frameId, paint.frame, UiArtFile(ART_TABS), {256, 32}, {0, 0}, {256, 32}, 0, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        // Tabs are placed from the right edge inward, so tab 0 is the rightmost. With a right edge
        // of 1000 and widths of 100 and 120, tab 0 covers 850 to 950, right drops to 800 and tab 1
        // covers 680 to 800.
        float right = c.x1 - 50;
        for (u32 tab = 0; tab < 2; ++tab) {
            const u32 button = FrameGetChild(hdr.frameId, tab);
            const float width = Measure(button).x;
            FrameSetPosition(button, {right - width, c.y0}, {width, c.y1 - c.y0});
            right -= width + 50;
        }
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// ---- Navigation bar

namespace {

// State kept per bar instance. The target is only ever set to 0 or 1, which is why the render step
// may compare it exactly.
struct StoreNavBar {
    SmoothDamp flyout; // value: the position, 0 closed .. 1 open
    // Tells which fade was started last, so that a fade begins once per crossing of the threshold
    // and not again on each render step.
    bool shown;
};

StoreNavBar *NavBarOf(const FrameMsgHdr &hdr) {
    return CtlInstance<StoreNavBar>::Ptr(hdr);
}

} // namespace

// Reads the fly-out state through a message, so callers need no access to the instance. Both
// outputs are written in every case and stay 0 for a missing frame or one of another class;
// neither pointer may be null.
void StoreNavBarGetFlyout(u32 navBarId, float *position, float *target) {
    *position = *target = 0;
    if (!navBarId || !FrameHasClass(navBarId, StoreNavBarProc)) return;
    float values[2] = {};
    FrameSendMessage(navBarId, STORE_NAVBAR_MSG_FLYOUT, nullptr, values);
    *position = values[0];
    *target = values[1];
}

// Owns the fly-out state from create to destroy. The target changes in the create, notify and
// catalog reset cases, while the position is only advanced by the render case, so anything that
// wants the list open or closed sets the target and lets rendering follow.
i32 StoreNavBarProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        StoreNavBar *bar = CtlInstance<StoreNavBar>::Create(hdr);
        bar->flyout = {0.25f, 0, 0, 0};
        // On create, data points at the slot holding the creation parameter. The bar does not use
        // the parameter itself but hands it on to the cart list.
        const void *param = data ? *(void *const *)data : nullptr;
        FrameCreate(hdr.frameId, 0x4300, STORE_NAVBAR_CHILD_CART, StoreButtonProc, (void *)TextEncodeId(TEXT_CART),
                    nullptr);
        const u32 checkout = FrameCreate(hdr.frameId, 0x8300, STORE_NAVBAR_CHILD_CHECKOUT, StoreButtonProc,
                                         (void *)TextEncodeId(TEXT_CHECKOUT), nullptr);
        // Disabled until the cart has been asked at the end of this case.
        FrameEnable(checkout, 0);
        FrameCreate(hdr.frameId, 0x2300, STORE_NAVBAR_CHILD_LEAVE, StoreButtonProc, (void *)TextEncodeId(TEXT_LEAVE),
                    nullptr);
        const u32 list = FrameCreate(hdr.frameId, 0, STORE_NAVBAR_CHILD_LIST, StoreCartListProc, (void *)param, nullptr);
        // Starts transparent; the render case fades it in once the position allows.
        FrameSetOpacity(list, 0);
        FrameSetLayer(list, 2);
        FrameRegisterMessage(hdr.frameId, STORE_MSG_CATALOG_RESET);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_RENDER);
        // The list has told its first state before this bar could hear it: ask the cart.
        const StoreShopCart *cart = StoreGetCart();
        const u32 lines = cart && cart->lines.Count() ? 1 : 0;
        // Value and target are set together, so a bar created over a filled cart starts fully open
        // instead of sliding. The first render step then finds 1 above the threshold and starts
        // only the fade.
        bar->flyout.value = bar->flyout.target = (float)lines;
        FrameSendMessage(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_PULSE,
                         (void *)(unsigned_ptr)lines, nullptr);
        FrameEnable(checkout, cart && StoreShopCartCanCheckOut(cart));
        return 0;
    }
    case FRAME_MSG_DESTROY: CtlInstance<StoreNavBar>::Destroy(hdr); return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        StoreNavBar *bar = NavBarOf(hdr);
        switch (n.childCode) {
        case STORE_NAVBAR_CHILD_CART:
            // The toggle looks at the target and not at the current position, so a click during
            // the slide reverses it at once.
            if (n.notifyId == STORE_NOTIFY_CLICK && FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_LIST))
                bar->flyout.target = bar->flyout.target > 0.5f ? 0.0f : 1.0f;
            break;
        case STORE_NAVBAR_CHILD_CHECKOUT:
            if (n.notifyId == STORE_NOTIFY_CLICK) FrameNotifyParent(hdr.frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
            break;
        case STORE_NAVBAR_CHILD_LEAVE:
            if (n.notifyId == STORE_NOTIFY_CLICK) FrameNotifyParent(hdr.frameId, STORE_NAVBAR_NOTIFY_LEAVE, 0, 0);
            break;
        case STORE_NAVBAR_CHILD_LIST:
            // The list has its own way to check out; it ends in the same parent notification as
            // the bar's checkout button.
            if (n.notifyId == STORE_CART_NOTIFY_CHECKOUT) {
                FrameNotifyParent(hdr.frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
            } else if (n.notifyId == STORE_CART_NOTIFY_CLOSE) {
                bar->flyout.target = 0;
                FrameInvalidate(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART));
            } else if (n.notifyId == STORE_CART_NOTIFY_HAS_LINES) {
                // The cart button pulses while the cart holds lines; the fly-out opens with the first line
                // and closes when the cart empties.
                FrameSendMessage(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_PULSE,
                                 (void *)(unsigned_ptr)n.value1, nullptr);
                FrameEnable(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CHECKOUT), n.value1);
                bar->flyout.target = n.value1 ? 1.0f : 0.0f;
            }
            break;
        default: break;
        }
        return 0;
    }
    // Folds the list away and stops the pulse, whatever the fly-out was doing; the null argument
    // is the 0 of the pulse message.
    case STORE_MSG_CATALOG_RESET:
        NavBarOf(hdr)->flyout.target = 0;
        FrameSendMessage(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_PULSE, nullptr, nullptr);
        return 0;
    case STORE_NAVBAR_MSG_CART_RECT:
        if (out) {
            // The cart button's rectangle in the bar's coordinates.
            FrameVec2 position{}, size{}, parentSize{};
            u32 placeFlags = 0;
            FrameGetLayout(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART), &position, &size, &parentSize,
                           &placeFlags);
            *(FrameRect *)out = {position.x, position.y, position.x + size.x, position.y + size.y};
        }
        return 0;
    // Handled by sending the leave button a click message rather than by notifying the parent
    // directly.
    case STORE_NAVBAR_MSG_CART_EMPTIED:
        FrameSendMessage(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_LEAVE), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
        return 0;
    case STORE_NAVBAR_MSG_CHECKOUT_ENABLE: {
        const u32 on = data ? *(const u32 *)data : 0;
        FrameSendMessage(FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_PULSE,
                         (void *)(unsigned_ptr)on, nullptr);
        return 0;
    }
    // Out must have room for two floats, position first and target second; StoreNavBarGetFlyout
    // unpacks them in that order.
    case STORE_NAVBAR_MSG_FLYOUT:
        if (out) {
            ((float *)out)[0] = NavBarOf(hdr)->flyout.value;
            ((float *)out)[1] = NavBarOf(hdr)->flyout.target;
        }
        return 0;
    case FRAME_MSG_RENDER: {
        StoreNavBar *bar = NavBarOf(hdr);
        // Data carries a float for the damper's step; without it the step is 0.
        SmoothDampUpdate(&bar->flyout, data ? *(const float *)data : 0.0f);
        // The list is resized on each render step, since its height follows the position just
        // updated.
        StoreNavBarPlaceFlyout(hdr.frameId);
        const u32 list = FrameGetChild(hdr.frameId, STORE_NAVBAR_CHILD_LIST);
        // Fading starts near the closed end in both directions: going down, the list fades out
        // below 0.15, and going up it fades in above 0.15, when it is 55.5 of its 370 high. Both
        // fades start from the current opacity, so reversing in the middle of one causes no jump.
        if (bar->flyout.target == 0 && bar->flyout.value < 0.15f && bar->shown) {
            FrameFadeOpacity(list, FrameGetOpacity(list), 0, FLYOUT_FADE_SECONDS, 0);
            bar->shown = false;
        } else if (bar->flyout.target == 1 && bar->flyout.value > 0.15f && !bar->shown) {
            FrameFadeOpacity(list, FrameGetOpacity(list), 1, FLYOUT_FADE_SECONDS, 0);
            bar->shown = true;
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float gap = FrameGetTextHeight(hdr.frameId) * 0.5f;
        // Buttons are packed from the right: leave outermost, then cart, then checkout, each 32
        // high against the top edge.
        float right = c.x1;
        for (u32 code : {STORE_NAVBAR_CHILD_LEAVE, STORE_NAVBAR_CHILD_CART, STORE_NAVBAR_CHILD_CHECKOUT}) {
            const u32 button = FrameGetChild(hdr.frameId, code);
            const float width = Measure(button).x;
            FrameSetPosition(button, {right - width, c.y1 - 32}, {width, 32});
            right -= width + gap;
        }
        // The list hangs from the bar's right edge, so it has to move when the bar is resized,
        // even while the damper rests.
        StoreNavBarPlaceFlyout(hdr.frameId);
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // One full text height equals the two half-height gaps that the size case leaves between
        // three buttons.
        float width = FrameGetTextHeight(hdr.frameId);
        for (u32 code = 0; code < 3; ++code) width += Measure(FrameGetChild(hdr.frameId, code)).x;
        *((FrameMsgMeasure *)data)->size = {width, 32};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// Derives the list's rectangle from the bar's local rectangle and the current position. It keeps
// no state, so both the size and the render case can call it at any time.
void StoreNavBarPlaceFlyout(u32 navBarId) {
    const u32 list = FrameGetChild(navBarId, STORE_NAVBAR_CHILD_LIST);
    // Without a list there is nothing to place.
    if (!list) return;
    float position = 0, target = 0;
    StoreNavBarGetFlyout(navBarId, &position, &target);
    const FrameRect c = StoreLocalRect(navBarId);
    // Clamped so the height stays between 0 and 370 whatever the damper returns. At position 0.5
    // the height is 185, the lower edge lies 246 below the bar's and the upper edge stays 61 below
    // it. The size passed on is never under 1 high.
    const float height = FLYOUT_HEIGHT * std::clamp(position, 0.0f, 1.0f);
    // Below the bar: its top edge hangs 61 below the bar's lower edge and it grows downward.
    FrameSetPosition(list, {c.x1 - FLYOUT_WIDTH - FLYOUT_MARGIN, c.y0 - FLYOUT_DROP - height},
                          {FLYOUT_WIDTH, std::max(height, 1.0f)});
}

// ---- Start page

u32 StoreBannerKind(u32 flags) {
    static const u32 order[][2] = {{0x4, 1},     {0x8, 4},     {0x20, 7},    {0x40, 8},    {0x40000, 20},
                                   {0x80, 9},    {0x80000, 21}, {0x100, 10},  {0x200, 11},  {0x400, 12},
                                   {0x4000, 16}, {0x8000, 17}, {0x10000, 18}, {0x20000, 19}};
    for (const auto &row : order)
        if (flags & row[0]) return row[1];
    return 12;
}

// First match wins here too, but the priority is this table's own: flags 0x28 give item 73 here,
// while StoreBannerKind gives kind 4. Flags without a row, such as 0x4 alone, yield STORE_NO_ITEM,
// which callers have to test for.
u32 StorePromotedItem(u32 flags) {
    static const u32 order[][2] = {{0x20, 73},    {0x8, 61},  {0x40, 76},  {0x40000, 95}, {0x80, 79},
                                   {0x80000, 98}, {0x200, 83}, {0x400, 87}, {0x20000, 92}};
    for (const auto &row : order)
        if (flags & row[0]) return row[1];
    return STORE_NO_ITEM;
}

// Returns a pointer into static tables, so the caller must not free it. Every list has six
// entries, and SectionProc counts on that.
const u32 *StoreFeaturedAccountItems(u32 flags) {
    static const u32 lists[][6] = {{87, 49, 50, 51, 52, 53},   {70, 79, 98, 100, 100, 100}, {19, 61, 87, 89, 58, 49},
                                   {59, 58, 87, 89, 61, 19},   {19, 87, 88, 89, 61, 58},    {61, 58, 49, 87, 89, 19}};
    static const u32 flagOrder[] = {0x800, 0x1000, 0x2000, 0x4000, 0x10000};
    // Flag k selects list k and the earliest flag wins: 0x3000 picks list 1 through 0x1000. The
    // sixth list has no flag and serves when none of the five is set.
    for (u32 k = 0; k < 5; ++k)
        if (flags & flagOrder[k]) return lists[k];
    return lists[5];
}

// A title of 0 means the banner has none. Kinds without a row, such as 13, keep the defaults set
// before the search: no title and subtitle 94706.
void StoreBannerTexts(u32 kind, u32 *title, u32 *subtitle) {
    static const u32 texts[][3] = {{1, 78769, 78771}, {2, 80948, 80949}, {3, 78770, 78772}, {4, 0, 88095},
                                   {5, 0, 88928},     {6, 0, 89037},     {7, 0, 90035},     {8, 0, 92286},
                                   {9, 0, 92295},     {10, 93367, 92304}, {11, 0, 93056},   {12, 0, 94066},
                                   {16, 94703, 94699}, {17, 94704, 94699}, {18, 94705, 94699}, {19, 0, 96305},
                                   {20, 0, 97690},    {21, 0, 97841}};
    *title = 0;
    *subtitle = 94706;
    for (const auto &row : texts)
        if (row[0] == kind) {
            *title = row[1];
            *subtitle = row[2];
        }
}

namespace {

// Item ids in the order their tiles are created. SectionProc takes the length from the array, so
// entries can be added or removed here alone.
constexpr u32 s_featuredContent[] = {67, 63, 64, 0, 1, 2, 3, 4, 5, 31, 32, 33, 34, 35, 36, 65, 7, 8, 9, 10, 11, 12, 66, 14, 16, 17, 18};

// The text block's box of a banner kind, as fractions of the picture: x, y, width.
void BannerTextBox(u32 kind, float *x, float *y, float *width) {
    switch (kind) {
    // Written from the right edge: the box ends at 0.95 of the picture and so starts at 0.575.
    case 1: *width = 0.375f; *x = 0.95f - 0.375f; *y = 0.85f; return;
    case 2:
    case 3: *x = 0.05f; *width = 0.33333f - 0.05f; *y = 0.6f; return;
    case 4: *x = 0.4f; *width = 0.6f; *y = 0.6f; return;
    // Also fixed by its right edge, at 0.59. Being wider than that, the box starts left of the
    // picture, at -0.16.
    case 10: *width = 0.75f; *x = 0.59f - 0.75f; *y = 0.45f; return;
    default:
        if (kind > 21) {
            *x = *y = *width = 0;
            return;
        }
        // Any other kind: the text over the left half, near the top.
        *x = 0.05f;
        *width = 0.5f;
        *y = 0.8f;
        return;
    }
}

i32 BannerButtonProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 label = Label(hdr.frameId, 0x20000 | 0x4000, 0, TEXT_BANNER_BUTTON, -1, 0xFFFFFFFF);
        // The label fills the button, so it must not take the mouse, or the button would not be
        // the frame under it.
        StoreIgnoreMouse(label);
        FrameRegisterMessage(hdr.frameId, FRAME_MSG_MOUSE_HOVER);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 art = ART_BANNER_BUTTON[FrameIsMouseOver(hdr.frameId) ? 1 : 0];
        FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(art), {32, 32}, 0, 0, 0, nullptr);
        break;
    }
    // Paint picks the art by asking whether the mouse is over the button, so a hover change only
    // needs a repaint.
    case FRAME_MSG_MOUSE_HOVER: FrameInvalidate(hdr.frameId); break;
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {c.x0, c.y0}, {c.x1 - c.x0, c.y1 - c.y0});
        return 0;
    }
    case FRAME_MSG_MEASURE: {
        // Adds one text height to each direction and treats the text as at least 120 wide. A text
        // of 90 by 16 with a text height of 16 gives 136 by 32.
        const FrameVec2 text = Measure(FrameGetChild(hdr.frameId, 0));
        const float h = FrameGetTextHeight(hdr.frameId);
        *((FrameMsgMeasure *)data)->size = {std::max(120.0f, text.x) + h, text.y + h};
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// One handler serves the banner picture and its side strips; the art id in the user data decides.
// Decoration art is drawn as a grid, other art as a single image over the whole frame, and id 0
// draws nothing.
i32 BannerPictureProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT) {
        const FramePaintData &paint = *(const FramePaintData *)data;
        const u32 art = FrameGetUserData(hdr.frameId);
        if (art == ART_DECORATION)
            FrameAddArtGrid(hdr.frameId, paint.frame, UiArtFile(art), {64, 64}, 0, 0, 0, nullptr);
        else if (art)
            FrameAddArt(hdr.frameId, paint.frame, UiArtFile(art), {256, 64}, {0, 0}, {256, 64}, 0, 0, 0, nullptr);
        return 0;
    }
    return StoreDefProc(hdr, data, out);
}

// Pictures ignore the mouse so that a press on them counts for the banner.
u32 Picture(u32 parent, u32 code, u32 art, i32 layer) {
    const u32 picture = FrameCreate(parent, 0, code, BannerPictureProc, nullptr, nullptr);
    FrameSetUserData(picture, art);
    FrameSetLayer(picture, layer);
    StoreIgnoreMouse(picture);
    return picture;
}

} // namespace

// Children by code: 0 the picture, 1 the button, 2 and 3 the strips left and right of it, 4 the
// title and 5 the subtitle. The kind is kept as user data, because the size case needs it for the
// text box and the click for its notification.
i32 StorePromoBannerProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 kind = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        FrameSetUserData(hdr.frameId, kind);
        Picture(hdr.frameId, 0, ART_BANNER_FIRST + kind, 0);
        Picture(hdr.frameId, 2, ART_DECORATION, -1);
        Picture(hdr.frameId, 3, ART_DECORATION, -1);
        if (kind == 0) break; // pictures only
        u32 title = 0, subtitle = 0;
        StoreBannerTexts(kind, &title, &subtitle);
        if (title) StoreIgnoreMouse(Label(hdr.frameId, 0x20000, 4, title, 9, 0xFFFFFFFF));
        // Kinds 13 to 18 and those above 21 get the subtitle colour 0xFFFFBA00, the others white;
        // the title is white in any case.
        const bool plain = kind == 16 || kind == 17 || kind == 18 || (kind > 12 && kind < 16) || kind > 21;
        const bool white = !plain && kind != 16 && kind != 17 && kind != 18;
        const u32 sub = Label(hdr.frameId, 0x20000, 5, subtitle, kind == 4 || kind == 10 ? 10 : 9,
                              white ? 0xFFFFFFFF : 0xFFFFBA00);
        StoreIgnoreMouse(sub);
        // Among the kinds that get this far, only 2, 3 and those above 21 carry a button.
        if (kind != 1 && (kind < 4 || kind > 21)) FrameSetLayer(FrameCreate(hdr.frameId, 0, 1, BannerButtonProc, nullptr, nullptr), 1);
        // Raises the texts over the picture, which lies on layer 0. The title may be absent, so
        // each child is tested first.
        for (u32 code : {4u, 5u})
            if (const u32 text = FrameGetChild(hdr.frameId, code)) FrameSetLayer(text, 1);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (data && ((const FrameMouseMsg *)data)->button == 0) {
            FrameNotifyParent(hdr.frameId, STORE_NOTIFY_CLICK, FrameGetUserData(hdr.frameId), 0);
            StorePlayClickSound();
            return 0;
        }
        break;
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        // The picture keeps a 4 to 1 shape, at most 1024 by 256, centred against the top edge, and
        // the strips take what is left at the sides. In a frame 1424 wide each strip is 200; at
        // 1024 or less they shrink to nothing.
        const float width = std::min(1024.0f, c.x1 - c.x0), height = width * 0.25f;
        const float x0 = (c.x0 + c.x1 - width) * 0.5f, y0 = c.y1 - height;
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {x0, y0}, {width, height});
        FrameSetPosition(FrameGetChild(hdr.frameId, 2), {c.x0, y0}, {x0 - c.x0, height});
        FrameSetPosition(FrameGetChild(hdr.frameId, 3), {x0 + width, y0}, {c.x1 - x0 - width, height});
        float bx, by, bw;
        BannerTextBox(FrameGetUserData(hdr.frameId), &bx, &by, &bw);
        float top = y0 + by * height;
        // Stacks title, subtitle and button downward. Absent children are skipped and leave no
        // gap. Texts span the box width, while the button keeps its measured width.
        for (u32 code : {4u, 5u, 1u}) {
            const u32 child = FrameGetChild(hdr.frameId, code);
            if (!child) continue;
            const FrameVec2 size = Measure(child);
            const float w = code == 1 ? size.x : bw * width;
            top -= size.y;
            FrameSetPosition(child, {x0 + bx * width, top}, {w, size.y});
        }
        return 0;
    }
    case FRAME_MSG_MEASURE: *((FrameMsgMeasure *)data)->size = {1024, 256}; return 0;
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

namespace {

// A featured section: its header and the row of tiles of the items offered.
i32 SectionHeaderProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 section = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        FrameSetUserData(hdr.frameId, section);
        // The mask keeps the table index at 0 or 1 for any section number. The title ignores the
        // mouse, so pressing it acts as pressing the header.
        StoreIgnoreMouse(Label(hdr.frameId, 0, 1, TEXT_SECTION[section & 1], 8, 0xFFFFFFFF));
        Label(hdr.frameId, 0x20300, 0, TEXT_SEE_ALL, 1, 0xFFFFFFFF);
        break;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintData &paint = *(const FramePaintData *)data;
        FrameAddArt(hdr.frameId, paint.frame, UiArtFile(ART_SECTION_HEADER), {256, 32}, {0, 0}, {256, 32}, 0, 0,
                    0, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN:
        if (data && ((const FrameMouseMsg *)data)->button == 0) {
            Broadcast(STORE_MSG_SELECT_CATEGORY, FrameGetUserData(hdr.frameId));
            StorePlayClickSound();
            return 0;
        }
        break;
    case FRAME_MSG_NOTIFY:
        // The link keeps its own mouse handling and reports here as child 0; the effect is the
        // same as a press on the header.
        if (((const FrameNotifyData *)data)->childCode == 0 && ((const FrameNotifyData *)data)->notifyId == 7) {
            Broadcast(STORE_MSG_SELECT_CATEGORY, FrameGetUserData(hdr.frameId));
            StorePlayClickSound();
        }
        return 0;
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float h = FrameGetTextHeight(hdr.frameId) * 0.5f;
        const u32 title = FrameGetChild(hdr.frameId, 1), link = FrameGetChild(hdr.frameId, 0);
        const FrameVec2 a = Measure(title), b = Measure(link);
        FrameSetPosition(title, {c.x0 + h, c.y0}, {a.x, c.y1 - c.y0});
        FrameSetPosition(link, {c.x1 - h - b.x, c.y0}, {b.x, c.y1 - c.y0});
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

// Section 0 shows the fixed content list, section 1 the account items chosen by the promotion
// flags. The tiles are made once, on create, from the cart as it stands then; without a cart the
// row stays empty.
i32 SectionProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        const u32 section = data ? (u32)(unsigned_ptr) * (void *const *)data : 0;
        FrameCreate(hdr.frameId, 0, 0, SectionHeaderProc, (void *)(unsigned_ptr)section, nullptr);
        const u32 tiles = FrameCreate(hdr.frameId, 0, 1, StoreDefProc, nullptr, nullptr);
        // The tiles: the featured items of the locale that the store offers; none is offered yet.
        const StoreShopCart *cart = StoreGetCart();
        const u32 locale = StoreGetLocale();
        const u32 *items = section == 0 ? s_featuredContent : StoreFeaturedAccountItems(cart ? cart->promoFlags : 0);
        const u32 count = section == 0 ? (u32)(sizeof(s_featuredContent) / sizeof(s_featuredContent[0])) : 6;
        // Advances only when a tile is made, so the tiles have consecutive codes even where items
        // were filtered out.
        u32 code = 0;
        for (u32 k = 0; k < count; ++k) {
            if (items[k] == STORE_NO_ITEM || !StoreItemIsForLocale(items[k], locale)) continue;
            if (cart && StoreShopCartIsItemOffered(cart, items[k]))
                FrameCreate(tiles, section == 0 ? 0x6300 : 0x2300, code++, StoreItemTileProc,
                            (void *)(unsigned_ptr)items[k], nullptr);
        }
        break;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float headerHeight = 32;
        FrameSetPosition(FrameGetChild(hdr.frameId, 0), {c.x0, c.y1 - headerHeight}, {c.x1 - c.x0, headerHeight});
        // The tile row takes what the header leaves, but never less than 1, even in a section
        // shorter than the header.
        FrameSetPosition(FrameGetChild(hdr.frameId, 1), {c.x0, c.y0}, {c.x1 - c.x0, std::max(c.y1 - c.y0 - headerHeight, 1.0f)});
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}

} // namespace

// Children by code: 0 the banner, 1 the notice, 2 the view holding both sections, 4 the title. The
// banner kind is fixed on create.
i32 StoreStartPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        Label(hdr.frameId, 0, 4, TEXT_TITLE, 9, 0xFFFFFFFF);
        const u32 notice = Label(hdr.frameId, 0, 1, TEXT_NOTICE, 9, 0xFFFFFFFF);
        // Hidden from the start; the size case gives it no room while it is not shown.
        FrameShow(notice, 0);
        const StoreShopCart *cart = StoreGetCart();
        const u32 flags = cart ? cart->promoFlags : 0;
        FrameCreate(hdr.frameId, 0, 0, StorePromoBannerProc, (void *)(unsigned_ptr)StoreBannerKind(flags), nullptr);
        const u32 view = FrameCreate(hdr.frameId, 0, 2, StoreDefProc, nullptr, nullptr);
        for (u32 section = 0; section < 2; ++section)
            FrameCreate(view, 0, section, SectionProc, (void *)(unsigned_ptr)section, nullptr);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyData &n = *(const FrameNotifyData *)data;
        if (n.childCode == 0 && n.notifyId == STORE_NOTIFY_CLICK) {
            // The flags are read again at the click instead of being derived from the banner's
            // kind. If no item is promoted, the click has no further effect here.
            const StoreShopCart *cart = StoreGetCart();
            const u32 item = StorePromotedItem(cart ? cart->promoFlags : 0);
            if (item != STORE_NO_ITEM) {
                // Receivers hear of the category before they are asked to show an item in it.
                Broadcast(STORE_MSG_SELECT_CATEGORY, StoreItemGetCategory(item));
                Broadcast(STORE_MSG_SHOW_ITEM, item);
            }
        }
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const FrameRect c = StoreSizeRect(data);
        const float m = FrameGetTextHeight(hdr.frameId) * 0.5f;
        float top = c.y1 - m;
        const float width = c.x1 - c.x0 - 2 * m;
        // Goes from the top down: title, notice, banner.
        for (u32 code : {4u, 1u, 0u}) {
            const u32 child = FrameGetChild(hdr.frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            float height = Measure(child).y;
            // Overrides the banner's fixed measured height with the 4 to 1 rule of its own size
            // case, so no empty band remains below the picture. A width of 800 gives 200.
            if (code == 0) height = std::min(1024.0f, width) * 0.25f;
            top -= height;
            FrameSetPosition(child, {c.x0 + m, top}, {code == 4 ? Measure(child).x : width, height});
        }
        const u32 view = FrameGetChild(hdr.frameId, 2);
        // At least 2, so that each of the two sections still gets a height of 1 when the page is
        // too short.
        const float rest = std::max(top - (c.y0 + m), 2.0f);
        FrameSetPosition(view, {c.x0 + m, c.y0 + m}, {width, rest});
        // Positions are relative to the view: section 0 takes the upper half and section 1 the
        // lower.
        for (u32 section = 0; section < 2; ++section)
            FrameSetPosition(FrameGetChild(view, section), {0, section == 0 ? rest * 0.5f : 0},
                                  {width, rest * 0.5f});
        return 0;
    }
    default: break;
    }
    return StoreDefProc(hdr, data, out);
}
