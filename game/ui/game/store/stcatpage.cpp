// The store's catalogue page: the item list of the current category and two item-details views that
// slide and cross-fade when another item is shown; an add from the details flies the item's picture into
// the cart.
#include "base/rtl/math.h"
#include "engine/controls/ctlview.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin.h"
#include "game/ui/game/store/stint.h"

#include <algorithm>

namespace {

constexpr float VIEW_SMOOTH_SECONDS = 0.25f, LIST_SMOOTH_SECONDS = 0.125f, FADE_SECONDS = 0.25f;
// Hidden, the list spans -340 to -50 and is fully off the left side. Shown, it is moved by 330 and
// spans -10 to 280.
constexpr float LIST_WIDTH = 290, LIST_Y = 66, LIST_HIDDEN_X = -340, LIST_TRAVEL = 330;
constexpr float DETAILS_LEFT = 25, DETAILS_MARGIN = 25, DETAILS_WIDTH_GAP = 50, DETAILS_HEIGHT_GAP = 75 + 110;
// The real categories, 0 and 1, lie below this value.
constexpr u32 CATEGORY_NONE = 2;
// The view codes are also used as code - 1 to index m_slides, so they must stay 1 and 2.
constexpr u32 CHILD_LIST = 0, CHILD_VIEW_1 = 1, CHILD_VIEW_2 = 2, CHILD_FLY = 3;

// The items tried in order when a category is chosen.
constexpr u32 s_featured0[] = {17, 66, 14, 65, 7, 8, 9, 10, 11, 12, 64, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 67, 63};
constexpr u32 s_featured1[] = {90, 91, 92, 87, 88, 89, 83, 86, 84, 80, 85, 81, 82, 76, 74, 75, 79, 77, 78, 73, 71,
                               72, 70, 68, 69, 61, 58, 59, 60, 62, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};

// Keeps two details views and swaps between them: the one not in use receives the next item and
// slides in while the other slides out. The methods set targets; OnRender moves the values towards
// them and Place turns the values into positions.
class StoreCatalogPage : public UiCtlInstance {
public:
    void OnCreate(void *) override {
        FrameSubclass(FrameCreate(m_frameId, 0x300, CHILD_LIST, StoreItemListProc, nullptr, nullptr),
                      StorePanelBackgroundProc, 0);
        for (u32 code : {CHILD_VIEW_1, CHILD_VIEW_2}) {
            const u32 view = FrameCreate(m_frameId, 0x20300, code, UiCtlViewProc, nullptr, nullptr);
            CtlViewCreatePage(view, 0, StoreDetailsPageProc, nullptr);
            FrameSubclass(view, StorePanelBackgroundProc, 0);
            // Fading from 0 to 0 keeps both views invisible until ShowItem brings one in.
            FrameFadeOpacity(view, 0, 0, FADE_SECONDS, 0);
        }
        // Stays at CATEGORY_NONE if nothing answers the broadcast.
        u32 category = CATEGORY_NONE;
        FrameBroadcastMessage(STORE_MSG_GET_CATEGORY, nullptr, &category);
        SetCategory(category);
        for (u32 msg : std::initializer_list<u32>{FRAME_MSG_RENDER, STORE_MSG_SHOW_ITEM, STORE_MSG_CATEGORY_CHANGED})
            FrameRegisterMessage(m_frameId, msg);
    }
    void OnRender(void *data) override {
        // Without a time step the slides stand still, but the children are still placed.
        const float seconds = data ? *(const float *)data : 0.0f;
        for (SmoothDamp *s : {&m_slides[0], &m_slides[1], &m_list}) SmoothDampUpdate(s, seconds);
        Place();
    }
    void OnSize(void *) override { Place(); }
    void OnNotify(void *data) override;

    void SetCategory(u32 category);
    void ShowItem(i32 item);
    void Place();
    void Reset() {
        // Returning early avoids a second reset broadcast. The item and its details view are left
        // as they are; just the list slides away.
        if (m_category == CATEGORY_NONE) return;
        m_category = CATEGORY_NONE;
        m_list.target = 0;
        FrameBroadcastMessage(STORE_MSG_CATALOG_RESET, nullptr, nullptr);
    }

    // Starts at the second view so that the first ShowItem uses the first.
    u32 m_current = CHILD_VIEW_2;
    // Differs from all categories and from CATEGORY_NONE, so the first SetCategory call passes its
    // equality test.
    u32 m_category = (u32)-1;
    // One per view: 0 is off to the right and 1 is in place.
    SmoothDamp m_slides[2] = {{VIEW_SMOOTH_SECONDS, 0, 0, 0}, {VIEW_SMOOTH_SECONDS, 0, 0, 0}};
    i32 m_item = -1;
    SmoothDamp m_list{LIST_SMOOTH_SECONDS, 0, 0, 0};
};

void StoreCatalogPage::SetCategory(u32 category) {
    if (category == m_category) return;
    m_category = category;
    if (category == CATEGORY_NONE) {
        m_list.target = 0;
        return;
    }
    const StoreShopCart *cart = StoreGetCart();
    const u32 *first = category == 0 ? s_featured0 : s_featured1;
    const u32 count = category == 0 ? (u32)(sizeof(s_featured0) / 4) : (u32)(sizeof(s_featured1) / 4);
    for (u32 k = 0; k < count && category < CATEGORY_NONE; ++k) {
        // The first offered item in the table wins and opens the list. Without a cart nothing
        // counts as offered and the list stays closed.
        if (cart && StoreShopCartIsItemOffered(cart, first[k])) {
            ShowItem((i32)first[k]);
            m_list.target = 1;
            return;
        }
    }
    m_list.target = 0;
}

void StoreCatalogPage::ShowItem(i32 item) {
    if (item == m_item) return;
    // Stored before the broadcast below, so when this page receives its own STORE_MSG_SHOW_ITEM
    // the test above ends the call.
    m_item = item;
    const u32 old = m_current;
    m_current = old == CHILD_VIEW_1 ? CHILD_VIEW_2 : CHILD_VIEW_1;
    m_slides[m_current - 1].target = 1;
    FrameFadeOpacity(FrameGetChild(m_frameId, m_current), 0, 1, FADE_SECONDS, 0);
    m_slides[old - 1].target = 0;
    FrameFadeOpacity(FrameGetChild(m_frameId, old), 1, 0, FADE_SECONDS, 0);
    // An item of -1 still swaps the views, but no page is filled and nothing is broadcast.
    if (item == -1) return;
    FrameSendMessage(FrameGetChild(m_frameId, m_current), STORE_PAGE_MSG_70, (void *)(unsigned_ptr)item, nullptr);
    u32 shown = (u32)item;
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &shown, nullptr);
}

void StoreCatalogPage::Place() {
    const FrameRect c = StoreLocalRect(m_frameId);
    const float w = c.x1 - c.x0, h = c.y1 - c.y0;
    FrameSetPosition(FrameGetChild(m_frameId, CHILD_LIST), {m_list.value * LIST_TRAVEL + LIST_HIDDEN_X, LIST_Y},
                     {LIST_WIDTH, std::max(h - LIST_Y, 1.0f)});
    for (u32 code : {CHILD_VIEW_1, CHILD_VIEW_2}) {
        const u32 view = FrameGetChild(m_frameId, code);
        const FrameVec2 size = FrameMeasure(view, {std::max(w - LIST_WIDTH - DETAILS_WIDTH_GAP, 1.0f),
                                                   std::max(h - DETAILS_HEIGHT_GAP, 1.0f)});
        // With a page width of 1000 the view starts at 1315 when its slide is 0, beyond the right
        // edge, passes 815 at one half and comes to rest at 315, right of the list.
        const float x = (1 - m_slides[code - 1].value) * w + LIST_WIDTH + DETAILS_LEFT;
        // y grows upward, so this keeps the view's upper edge 25 below the top whatever its
        // height.
        FrameSetPosition(view, {x, h - size.y - DETAILS_MARGIN}, size);
    }
}

void StoreCatalogPage::OnNotify(void *data) {
    const FrameNotifyData &n = *(const FrameNotifyData *)data;
    if ((n.childCode != CHILD_VIEW_1 && n.childCode != CHILD_VIEW_2) || n.notifyId != STORE_NOTIFY_CLICK || !n.value2)
        return;
    // The details report an add: the picture flies from the description into the cart button.
    StoreFlyRecord record = *(const StoreFlyRecord *)n.value2;
    // The start point is relative to the page inside the view, so it is mapped from there, or from
    // the view itself if it has no page.
    const u32 page = CtlViewGetPage(n.childId);
    const FrameVec2 start = FrameMapPoint(page ? page : n.childId, {record.startX, record.startY}, m_frameId);
    record.startX = start.x;
    record.startY = start.y;
    FrameRect cart{};
    // The parent answers by filling in the rectangle whose address is passed as the last value. It
    // starts zeroed, so an unanswered notification gives an empty target.
    FrameNotifyParent(m_frameId, STORE_NOTIFY_CLICK, 0, (unsigned_ptr)&cart);
    const float width = cart.x1 - cart.x0, height = cart.y1 - cart.y0;
    // The window answers in frame terms, y growing upward: the top edge is y1.
    record.endX = cart.x1 - width / 2;
    record.endY = cart.y1;
    record.endW = width;
    record.endSize = height;
    // Child code 3 is reused for each flight, so a picture still in the air is removed before the
    // next one is made.
    if (const u32 old = FrameGetChild(m_frameId, CHILD_FLY)) FrameDestroy(old);
    const u32 fly = FrameCreate(m_frameId, 0x20, CHILD_FLY, StoreFlyImageProc, &record, nullptr);
    FrameSetLayer(fly, 3);
}

} // namespace

i32 StoreCatalogProc(const FrameMsgHdr &hdr, void *data, void *out) {
    switch (hdr.msgId) {
    case STORE_MSG_CATEGORY_CHANGED:
        // The instance slot behind hdr.param is tested before the page is taken from it, here and
        // in the cases below, so a message that finds it empty is ignored.
        if (hdr.param && *hdr.param && data) UiCtlInstanceFromMsg<StoreCatalogPage>(hdr)->SetCategory(*(const u32 *)data);
        return 0;
    case STORE_MSG_SHOW_ITEM:
        if (hdr.param && *hdr.param && data) UiCtlInstanceFromMsg<StoreCatalogPage>(hdr)->ShowItem(*(const i32 *)data);
        return 0;
    // Sent to the catalogue, this message means reset; ShowItem sends the same id to a details
    // view to give it an item.
    case STORE_PAGE_MSG_70:
        if (hdr.param && *hdr.param) UiCtlInstanceFromMsg<StoreCatalogPage>(hdr)->Reset();
        return 0;
    case STORE_CATALOG_MSG_GET_VIEW:
        if (hdr.param && *hdr.param && out) {
            // Copies out the current state, with the list's position as well as its target, so a
            // caller can tell whether the list is still moving.
            const StoreCatalogPage *page = UiCtlInstanceFromMsg<StoreCatalogPage>(hdr);
            *(StoreCatalogView *)out = {page->m_current, page->m_category, page->m_item, page->m_list.value,
                                        page->m_list.target, {page->m_slides[0].target, page->m_slides[1].target}};
        }
        return 0;
    case FRAME_MSG_ADD_CONTENT: return 1;
    default: break;
    }
    return UiCtlInstanceFrameProc<StoreCatalogPage>(hdr, data, out);
}
