// The store's item details page: one catalogue item's description with its pictures and web links, its
// price in the account's currency, an optional picture and, for skill-unlock items, the list of skills it
// holds; its add-to-cart button reports to the catalogue page so that the picture can fly to the cart.
#include "base/core/assert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextml.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtex.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictldlg.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/store/stint.h"
#include "game/ui/uiapi.h"
#include "game/ui/uiart.h"

#include <algorithm>

namespace {

// Shows one store item at a time and turns clicks on it into cart changes, web pages or a skill
// list. ShowItem is the central step: it stores the item, refreshes the buttons, price and
// description, and asks for a new layout. Cart, replacement and locale messages lead back to it,
// so the page is rebuilt rather than patched. Arrange serves both measuring and placing, and it
// depends on which children ShowItem and UpdateButtons left visible.
constexpr u32 CHILD_ADD = 0, CHILD_PHONE = 1, CHILD_PICTURE = 2, CHILD_REASON = 3, CHILD_PRICE = 4,
              CHILD_BADGE_NEW = 5, CHILD_BADGE_SALE = 6, CHILD_DESCRIPTION = 7, CHILD_SKILLS_BUTTON = 8,
              CHILD_SKILLS = 9;
constexpr u32 TEXT_BADGE_NEW = 88096, TEXT_BADGE_SALE = 80522, TEXT_SKILLS = 54218, TEXT_ADD = 32948,
              TEXT_PHONE = 71948, TEXT_REASON = 54242;
constexpr u32 COLOUR_REASON = 0xFFFC423B;
constexpr u32 PICTURE_TEXTURE_FLAGS = 48, PICTURE_OP = 7, PICTURE_ARGUMENT = 402, PICTURE_FLAGS = 992;
constexpr float PICTURE_SIDE = 128, RIGHT_GAP = 30, KIND3_BAND = 25;
constexpr u32 NOTIFY_SKILLS_CLOSED = 1, NOTIFY_ANCHOR = 7;

// Returns null for a negative or too large item number, so the initial m_item of -1 can be passed
// in directly.
const ConstStoreItem *Row(i32 item) {
    return item >= 0 && (u32)item < STORE_ITEMS ? ConstStoreGet((u32)item) : nullptr;
}

// The skill-unlock picture: the row's details picture on a one-layer material.
HGrMaterial DetailsPicture(u32 fileId) {
    HGrTexture texture = GrTextureLoad(UiArtFile(fileId), PICTURE_TEXTURE_FLAGS);
    // A texture that fails to load gives a null material, which ShowItem tests before it sets the
    // image.
    if (!texture) return nullptr;
    const u32 op = PICTURE_OP, argument = PICTURE_ARGUMENT;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &argument, nullptr, nullptr, PICTURE_FLAGS, 0);
    // Only the local texture handle is closed here. The returned material belongs to the caller,
    // which closes it after use.
    HandleClose(texture);
    return material;
}

// Holds the state of one details page. The children are reached by their codes through Child, so
// no frame ids are stored, and the shown item is the key from which the other displays are
// derived.
class StoreDetailsPage : public UiCtlInstance {
public:
    void OnCreate(void *) override;
    void OnNotify(void *data) override;
    void OnSize(void *data) override;
    void OnMeasure(void *data) override;

    u32 Child(u32 code) const { return FrameGetChild(m_frameId, code); }
    void ShowItem(i32 item);
    void UpdateButtons();
    void StoreMessage(u32 msgId, const void *data);
    void OpenAnchor(u32 anchor);
    // Lays the page out in {width, height}; with place false only measures.
    FrameVec2 Arrange(float width, float height, bool place);

    u32 m_ready[4] = {};
    // Stays -1 until ShowItem accepts an item. It is only set after Row has found the row, so a
    // non-negative value can be looked up again without a null test.
    i32 m_item = -1;
};

// Creates the children up front and hides them except for the description; ShowItem and
// UpdateButtons later decide which ones appear for an item.
void StoreDetailsPage::OnCreate(void *) {
    FrameCreate(m_frameId, 0x300, CHILD_PICTURE, CtlImgProc, nullptr, nullptr);
    StoreText(m_frameId, 0x300, CHILD_DESCRIPTION, nullptr, true);
    FrameCreate(m_frameId, 0x300, CHILD_BADGE_NEW, StoreBadgeProc, nullptr, nullptr);
    // Both badges use the same procedure; the creation value, null or 1, tells them apart.
    FrameCreate(m_frameId, 0x300, CHILD_BADGE_SALE, StoreBadgeProc, (void *)(unsigned_ptr)1, nullptr);
    const u32 skills = FrameCreate(m_frameId, 0x300, CHILD_SKILLS, StoreSkillListProc, nullptr, nullptr);
    FrameSubclass(skills, UiCtlDlgProc, 0);
    // When shown, the list is stretched over the whole page by Arrange, so it gets a layer of its
    // own instead of sharing one with the controls it covers.
    FrameSetLayer(skills, 1);
    FrameShow(skills, 0);
    FrameCreate(m_frameId, 0x8301, CHILD_SKILLS_BUTTON, UiCtlBtnProc, (void *)TextEncodeId(TEXT_SKILLS), nullptr);
    FrameCreate(m_frameId, 0x20302, CHILD_ADD, UiCtlBtnProc, (void *)TextEncodeId(TEXT_ADD), nullptr);
    FrameCreate(m_frameId, 0x20302, CHILD_PHONE, UiCtlBtnProc, (void *)TextEncodeId(TEXT_PHONE), nullptr);
    const u32 reason = StoreText(m_frameId, 0x301, CHILD_REASON, TextEncodeId(TEXT_REASON), false);
    FrameSetTextStyle(reason, 7);
    const u32 colour = COLOUR_REASON;
    FrameSendMessage(reason, CTLTEXT_MSG_SET_COLOR, (void *)&colour, nullptr);
    // No item is known yet, so the label starts with zero prices; the currency is filled in only
    // if a cart already exists.
    StorePriceRecord empty{};
    if (const StoreShopCart *cart = StoreGetCart()) empty.currency = cart->currency;
    const u32 price = FrameCreate(m_frameId, 0x300, CHILD_PRICE, StorePriceLabelProc, &empty, nullptr);
    FrameSetTextStyle(price, 7);
    for (u32 code : {CHILD_PICTURE, CHILD_BADGE_NEW, CHILD_BADGE_SALE, CHILD_SKILLS_BUTTON, CHILD_ADD, CHILD_PHONE,
                     CHILD_REASON, CHILD_PRICE})
        FrameShow(Child(code), 0);
    // These arrive through the range test in StoreDetailsPageProc and end in StoreMessage, so a
    // message added here also needs a case there.
    for (u32 msg : {STORE_MSG_CART_ITEM_ADDED, STORE_MSG_CART_ITEM_REMOVED, STORE_MSG_ITEM_REPLACED,
                    STORE_MSG_LOCALE_APPLIED, STORE_MSG_CART_QUANTITY_CHANGED})
        FrameRegisterMessage(m_frameId, msg);
}

// Without a valid row or a cart it returns before changing anything, and the previous item stays
// on the page. Calling it again for the same item is the normal way to refresh the page.
void StoreDetailsPage::ShowItem(i32 item) {
    const ConstStoreItem *row = Row(item);
    const StoreShopCart *cart = StoreGetCart();
    if (!row || !cart) return;
    // Must come before UpdateButtons, which reads m_item and not the parameter.
    m_item = item;
    UpdateButtons();
    // The price in the cart's currency, struck through where a promotion lowers it.
    StorePriceRecord price{};
    StorePriceGet((u32)item, price.prices);
    price.currency = cart->currency;
    // The currency is an index into the price array, so a value outside it yields 0 instead of a
    // read past the end.
    const float current = cart->currency < NET_SHOP_CURS ? price.prices[cart->currency] : 0.0f;
    if (StoreShopCartIsDiscounted(cart, (u32)item, false)) {
        // Item 63 takes its own path: the reduced price is shown only if the second discount test,
        // with true, also holds. Other discounted items keep their price from StorePriceGet and
        // get only the regular price from the cart.
        if (item == 63) {
            if (StoreShopCartIsDiscounted(cart, (u32)item, true)) {
                // The full price is kept before the next call overwrites the price array; swapping
                // the two lines would still work only because current was read earlier.
                price.regular = current;
                StorePriceGetHalf((u32)item, price.prices);
            }
        } else {
            price.regular = StoreShopCartGetRegularPrice(cart, current);
        }
    }
    FrameShow(Child(CHILD_BADGE_NEW), 0);
    FrameShow(Child(CHILD_BADGE_SALE), 0);
    FrameSendMessage(Child(CHILD_PRICE), STORE_PRICE_LABEL_MSG_SET, &price, nullptr);
    // Asking for the files starts the download of the description's pictures.
    for (u32 k = 0; k < 4; ++k) m_ready[k] = StoreFileIsReady(row->files[k]) ? 1 : 0;
    const TextCoded *title = TextEncodeId(row->secondText);
    const u32 description = Child(CHILD_DESCRIPTION);
    if (row->displayKind == 3) {
        u32 counts[2] = {0, 0};
        // The list must be filled before the description is built, because its answer supplies
        // text numbers 4 to 6. Counts of 12 and 3 give 15, 12 and 3. The item number travels in
        // the pointer argument itself.
        FrameSendMessage(Child(CHILD_SKILLS), STORE_SKILL_LIST_MSG_FILL, (void *)(unsigned_ptr)item, counts);
        CtlTextMlSetCodedText(description,
                              TextEncode(row->thirdText, {TextParamNumber(1, row->files[0]),
                                                          TextParamNumber(2, row->files[1]),
                                                          TextParamNumber(3, row->files[2]),
                                                          TextParamNumber(4, counts[0] + counts[1]),
                                                          TextParamNumber(5, counts[0]), TextParamNumber(6, counts[1]),
                                                          TextParamCoded(TEXT_PARAM_CODED1, title)}));
        const u32 button = Child(CHILD_SKILLS_BUTTON);
        FrameShow(button, 1);
        // The null argument clears the checked state, to match the skill list being hidden further
        // down.
        FrameSendMessage(button, CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
        const u32 picture = Child(CHILD_PICTURE);
        if (HGrMaterial material = row->files[3] ? DetailsPicture(row->files[3]) : nullptr) {
            CtlImgSetImage(picture, material, {PICTURE_SIDE, PICTURE_SIDE}, {1, 1}, {0, 0});
            // The image control has been given the material by now, so the page closes its own
            // handle.
            HandleClose(material);
        }
        FrameShow(picture, 1);
    } else {
        CtlTextMlSetCodedText(description,
                              TextEncode(row->thirdText, {TextParamNumber(1, row->files[0]),
                                                          TextParamNumber(2, row->files[1]),
                                                          TextParamNumber(3, row->files[2]),
                                                          TextParamCoded(TEXT_PARAM_CODED1, title)}));
        FrameShow(Child(CHILD_SKILLS_BUTTON), 0);
        FrameShow(Child(CHILD_PICTURE), 0);
    }
    // Applies to refreshes too: a cart change while the skill list is open closes it.
    FrameShow(Child(CHILD_SKILLS), 0);
    FrameInvalidate(m_frameId);
    FrameInvalidatePosition(m_frameId);
}

// Three outcomes follow from the cart's answer. If the item can be added, the buttons are enabled
// and the price shows. If it is refused and none is in the cart, the reason text takes the price's
// place. If it is refused but already in the cart, neither shows and the add button stays visible
// but disabled.
void StoreDetailsPage::UpdateButtons() {
    const StoreShopCart *cart = StoreGetCart();
    if (m_item < 0 || !cart) return;
    const u32 item = (u32)m_item;
    const u32 reason = StoreShopCartCanAdd(cart, item);
    FrameEnable(Child(CHILD_ADD), reason == STORE_ADD_OK);
    FrameEnable(Child(CHILD_PHONE), reason == STORE_ADD_OK);
    FrameShow(Child(CHILD_ADD), 1);
    // Visibility depends on the offer, while being enabled depends on the add test, so this button
    // can be visible and disabled.
    FrameShow(Child(CHILD_PHONE), StoreShopCartIsItemOffered(cart, item));
    FrameShow(Child(CHILD_PRICE), reason == STORE_ADD_OK);
    FrameShow(Child(CHILD_REASON), reason != STORE_ADD_OK && StoreShopCartGetQuantity(cart, item) == 0);
    FrameInvalidatePosition(m_frameId);
}

// Maps a link number in the description to a page number for UiLaunchUrl. Zero means no page, so
// an unknown anchor or an item without an entry does nothing.
void StoreDetailsPage::OpenAnchor(u32 anchor) {
    const i32 item = m_item;
    u32 url = 0;
    if (anchor == 1) {
        url = GcGetTerritory() == 2 ? 49 : 48;
    } else if (anchor == 2 || anchor == 3) {
        static constexpr u32 s_guides[2][4] = {{41, 42, 43, 44}, {46, 46, 45, 47}};
        const i32 guideItems[4] = {58, 59, 60, 62};
        // The row is chosen by the anchor and the column by the item's place in guideItems: item
        // 60 is column 2, so anchor 2 gives 43 and anchor 3 gives 45.
        for (u32 k = 0; k < 4; ++k)
            if (item == guideItems[k]) url = s_guides[anchor - 2][k];
        // Only anchor 2 has these further pages, and only for items the table did not match: item
        // 75 gives 50 and item 88 gives 51. Anchor 3 on such items opens nothing.
        if (anchor == 2 && !url) {
            if (item == 61) url = 40;
            else if ((item >= 68 && item <= 86) || (item >= 90 && item <= 99)) url = 50;
            else if (item >= 87 && item <= 89) url = 51;
        }
    }
    if (url) UiLaunchUrl(url);
}

// Dispatches on the child that sent the notification. Both item buttons need a shown item and a
// cart before they change anything.
void StoreDetailsPage::OnNotify(void *data) {
    FrameNotifyData &n = *(FrameNotifyData *)data;
    switch (n.childCode) {
    case CHILD_ADD:
        if (n.notifyId != STORE_NOTIFY_CLICK || m_item < 0) break;
        if (StoreShopCart *cart = StoreGetCart()) {
            const u32 description = Child(CHILD_DESCRIPTION);
            const FrameRect rect = FrameGetClientRect(description);
            // The description's corner is converted to this page's coordinates, so the flight's
            // start is relative to the page and not to the screen.
            const FrameVec2 corner = FrameMapPoint(description, {0, 0}, m_frameId);
            StoreFlyRecord record{};
            record.fileId = Row(m_item)->files[0];
            record.startX = corner.x;
            record.startY = corner.y;
            record.startW = rect.x1 - rect.x0;
            record.startH = rect.y1 - rect.y0;
            // The record lives on this stack frame, so the pointer is good only during the call.
            // It is sent before the cart changes and the layout is invalidated, while the
            // rectangle still matches what was clicked. The end position is left at zero here.
            FrameNotifyParent(m_frameId, STORE_NOTIFY_CLICK, 0, (unsigned_ptr)&record);
            StoreShopCartAdd(cart, (u32)m_item);
            UpdateButtons();
            StorePlayClickSound();
        }
        break;
    case CHILD_PHONE:
        if (n.notifyId != STORE_NOTIFY_CLICK || m_item < 0) break;
        if (StoreShopCart *cart = StoreGetCart()) StoreShopCartSelectPhoneItem(cart, (u32)m_item);
        StorePlayClickSound();
        break;
    case CHILD_SKILLS_BUTTON:
        if (n.notifyId != STORE_NOTIFY_CLICK) break;
        FrameShow(Child(CHILD_SKILLS), !FrameIsShown(Child(CHILD_SKILLS)));
        // Arrange places the skill list only while it is shown, so showing it needs a new layout.
        FrameInvalidatePosition(m_frameId);
        StorePlayClickSound();
        break;
    case CHILD_SKILLS:
        if (n.notifyId != NOTIFY_SKILLS_CLOSED) break;
        FrameShow(Child(CHILD_SKILLS), 0);
        // The list was closed without its button, so the button's checked state has to be cleared
        // separately.
        FrameSendMessage(Child(CHILD_SKILLS_BUTTON), CTL_BTN_MSG_SET_CHECKED, nullptr, nullptr);
        // Answers the sender with 1 if it supplied a place for the result.
        if (n.value2) *(u32 *)n.value2 = 1;
        break;
    case CHILD_DESCRIPTION:
        if (n.notifyId == NOTIFY_ANCHOR) OpenAnchor(n.value1);
        break;
    default: break;
    }
}

void StoreDetailsPage::StoreMessage(u32 msgId, const void *data) {
    switch (msgId) {
    case STORE_MSG_CART_ITEM_ADDED:
    case STORE_MSG_CART_ITEM_REMOVED:
    case STORE_MSG_CART_QUANTITY_CHANGED:
        // A cart change can alter the discount, the add test and the quantity, so the whole item
        // is shown again and not just its buttons.
        if (m_item >= 0) ShowItem(m_item);
        break;
    case STORE_MSG_ITEM_REPLACED: {
        const StoreItemReplaced *replaced = (const StoreItemReplaced *)data;
        // Follows a replacement only if it concerns the item on the page.
        if (replaced && m_item >= 0 && replaced->oldItem == (u32)m_item) ShowItem((i32)replaced->newItem);
        break;
    }
    case STORE_MSG_LOCALE_APPLIED: {
        const ConstStoreItem *shown = Row(m_item);
        const u32 locale = StoreGetLocale();
        // Nothing to do without an item or when the shown row already belongs to the new locale.
        if (!shown || shown->value == locale) break;
        const ConstStoreCategory *category = ConstStoreGetCategory(StoreItemGetCategory(shown->id));
        const ConstStoreItem *found = nullptr;
        const u32 code = StoreItemGetProductCode(shown->id);
        // First choice is the same product: a row with the same product code whose value is the
        // new locale or 0. The first match in category order wins.
        for (const ConstStoreItem *const *row = category->first; row != category->end && !found; ++row)
            if (StoreItemGetProductCode((*row)->id) == code && ((*row)->value == locale || (*row)->value == 0))
                found = *row;
        // Runs only if the first pass found nothing, and takes the first row that has the old
        // row's value or 0. The shown row passes this test itself, so a result is certain as long
        // as its category lists it.
        for (const ConstStoreItem *const *row = category->first; row != category->end && !found; ++row)
            if ((*row)->value == shown->value || (*row)->value == 0) found = *row;
        ASSERTMSG(found, "0");
        ShowItem((i32)found->id);
        break;
    }
    default: break;
    }
}

// Description from the top, controls from the bottom, with y growing upward. The returned height
// depends on the width and the visible children but not on the height passed in, so measuring and
// placing agree. Without an item the size is zero.
FrameVec2 StoreDetailsPage::Arrange(float width, float height, bool place) {
    const ConstStoreItem *row = Row(m_item);
    if (!row) return {0, 0};
    const float half = FrameGetTextHeight(m_frameId) * 0.5f;
    const float left = half, right = width - half;
    float top = height - half;
    if (row->displayKind == 3) top -= KIND3_BAND;
    const u32 description = Child(CHILD_DESCRIPTION);
    // With a half-line of 8 and a width of 400 this is 392 - 8 - 30 = 354. A very narrow page
    // would go negative, hence the floor of 1.
    const float textWidth = std::max(right - left - RIGHT_GAP, 1.0f);
    const FrameVec2 text = FrameMeasure(description, {textWidth, 0});
    if (place) FrameSetPosition(description, {left, top - text.y}, {textWidth, text.y});
    top -= text.y + half;
    float bottom = half, x = left;
    if (row->displayKind == 3) {
        const u32 button = Child(CHILD_SKILLS_BUTTON), picture = Child(CHILD_PICTURE);
        const FrameVec2 b = FrameMeasureUnbounded(button);
        if (place) {
            FrameSetPosition(picture, {left, bottom}, {PICTURE_SIDE, PICTURE_SIDE});
            FrameSetPosition(button, {left, bottom + PICTURE_SIDE + half}, b);
        }
        // The controls start right of the wider of picture and button: with a half-line of 8 and a
        // button 150 wide, x is 8 + 150 + 8 = 166.
        x = left + std::max(PICTURE_SIDE, b.x) + half;
    } else if (row->displayKind == 1) {
        // The picture area spans the width at the bottom; the controls stack above it at the left.
        bottom += PICTURE_SIDE + half;
    }
    // The shown controls stack from the bottom, at the right for kind 0, beside the pictures otherwise.
    float stackHeight = 0, stackWidth = 0;
    // The order is bottom to top, so the add button is lowest. Hidden children take no space, and
    // since UpdateButtons shows either the price or the reason, at most one of them takes a slot.
    for (u32 code : {CHILD_ADD, CHILD_PHONE, CHILD_REASON, CHILD_PRICE, CHILD_BADGE_NEW, CHILD_BADGE_SALE}) {
        const u32 child = Child(code);
        if (!FrameIsShown(child)) continue;
        const FrameVec2 size = FrameMeasureUnbounded(child);
        const float cx = row->displayKind == 0 ? right - size.x : x;
        if (place) FrameSetPosition(child, {cx, bottom + stackHeight}, size);
        stackHeight += size.y + half;
        stackWidth = std::max(stackWidth, size.x);
    }
    if (place && FrameIsShown(Child(CHILD_SKILLS))) FrameSetPosition(Child(CHILD_SKILLS), {0, 0}, {width, height});
    // The three half-lines are the top margin, the gap under the description and the bottom
    // margin; stackHeight already includes a gap after each control.
    float needed = text.y + half * 3 + stackHeight;
    // The picture column sets a minimum of 128 * 1.5 = 192, which leaves 64 above the picture for
    // the skills button and its gap.
    if (row->displayKind == 3) needed = text.y + half * 3 + KIND3_BAND + std::max(stackHeight, PICTURE_SIDE * 1.5f);
    if (row->displayKind == 1) needed += PICTURE_SIDE + half;
    return {width, needed};
}

void StoreDetailsPage::OnSize(void *data) {
    const FrameRect c = StoreSizeRect(data);
    // Only the extents are passed on, as Arrange places the children from an origin of 0, 0.
    Arrange(c.x1 - c.x0, c.y1 - c.y0, true);
}

void StoreDetailsPage::OnMeasure(void *data) {
    const FrameMsgMeasure &measure = *(const FrameMsgMeasure *)data;
    *measure.size = Arrange(measure.availWidth, measure.availHeight, false);
}

} // namespace

i32 StoreDetailsPageProc(const FrameMsgHdr &hdr, void *data, void *out) {
    // Relies on the store messages being numbered in one run between these two. They end here even
    // if the page has no instance yet, which is what the test of hdr.param covers.
    if (hdr.msgId >= STORE_MSG_CART_ITEM_ADDED && hdr.msgId <= STORE_MSG_LINK_PAGE_SHOWN) {
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreDetailsPage>(hdr)->StoreMessage(hdr.msgId, data);
        return 0;
    }
    switch (hdr.msgId) {
    case STORE_PAGE_MSG_70:
        // Here data is the item number itself and not a pointer to it.
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreDetailsPage>(hdr)->ShowItem((i32)(unsigned_ptr)data);
        return 0;
    case STORE_DETAILS_MSG_GET_ITEM:
        // Gives -1 if no item has been shown. Without an instance out is left untouched, so the
        // caller should set it beforehand.
        if (hdr.param && *hdr.param && out) *(i32 *)out = UiCtlInstanceFromMsg<StoreDetailsPage>(hdr)->m_item;
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return UiCtlInstanceFrameProc<StoreDetailsPage>(hdr, data, out);
}
