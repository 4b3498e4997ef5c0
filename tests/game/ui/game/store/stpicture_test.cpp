// The store on the software device with the kit's art and forms: the start page with its banner under the
// top bar, the cart list flying out of the navigation bar with two lines, an item's details with its price
// struck through and its picture, a filled checkout; and the rules of the start page, the tabs, the
// navigation bar and the widgets in tables.
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/model/mdlmtls.h"
#include "engine/model/mdlrecord.h"
#include "engine/model/mdltex.h"
#include "engine/sound/sndmain.h"
#include "game/net/cli/gcevent.h"
#include "game/ui/uiart.h"
#include "tests/game/ui/game/store/sttestutil.h"
#include "tests/game/ui/uilargescreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>

namespace stpicture_test {

using namespace sttest;

namespace {

std::vector<u32> s_requests;

const StoreRequests s_recording = {
    [](u32) { s_requests.push_back(29); },
    [] { s_requests.push_back(39); },
    [] { s_requests.push_back(48); },
    [](const u32 *, const wchar *const *) { s_requests.push_back(31); },
    [](const wchar *, const wchar *) { s_requests.push_back(36); },
    [](u32, const u32 *, const u32 *, const u32 *, const wchar *const *) { s_requests.push_back(54); },
    [] { s_requests.push_back(45); },
    [](u32, const u32 *, const u32 *) { s_requests.push_back(43); },
    [](u32, u32) { s_requests.push_back(52); },
    [](u32, u32, u32, const wchar *) { s_requests.push_back(51); },
};

i32 ParentProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return hdr.msgId == FRAME_MSG_NOTIFY ? 0 : FrameDefProc(hdr, data, out);
}

class StorePictureTest : public UiLargeScreenTest {
protected:
    void SetUp() override {
        FrameFormRegisterPart();
        UiLargeScreenTest::SetUp();
        if (HasFatalFailure()) return;
        FlushModels();
        // The background models' textures held read as the art is, so that the models draw from the first
        // frame on.
        for (const UiContentModel &model : UiContentStoreModels()) {
            wchar name[3];
            MakeArchiveFilePath(model.textureId, name);
            HFile held = FileOpen(name, FILE_OPEN_READ, nullptr);
            ASSERT_NE(held, nullptr) << model.textureId;
            u32 count;
            FileUnlockData(held, FileLockData(held, &count));
            m_held.push_back(held);
        }
        GcAccount() = GcAccountState();
        GcAccount().homeTerritory = 1;
        const std::string forms = m_dir.File("forms.txt");
        const std::vector<u8> bytes = UiContentFormFile();
        std::ofstream(forms, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
        FrameLoadFormFile(std::u16string(forms.begin(), forms.end()).c_str());
        StoreSetRequests(&s_recording);
        StorePriceTablesClear();
        s_requests.clear();
    }
    void TearDown() override {
        if (m_parent) FrameDestroy(m_parent);
        FlushModels();
        StoreFileCacheClear();
        StoreSetRequests(nullptr);
        StorePriceTablesClear();
        GcAccount() = GcAccountState();
        UiLargeScreenTest::TearDown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
    }
    // The background models' files, material sets and textures wait for reuse; none outlives the device
    // they were made on.
    static void FlushModels() {
        MdlFlushUnusedFiles();
        ModelMtlsFlushIdle();
        if (ModelTexIsInitialized()) ModelTexShutdown();
    }
    // The store over the whole screen, opened and priced: the start page.
    void OpenStore(u32 promoFlags) {
        CreateStore(promoFlags);
        PriceStore();
    }
    void CreateStore(u32 promoFlags) {
        m_parent = FrameCreate(0, 0, 1, ParentProc, nullptr, nullptr);
        FrameSetPosition(m_parent, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
        m_params = {0, promoFlags, 0};
        m_store = FrameCreate(m_parent, 0x40, 4, StoreProc, &m_params, nullptr);
        FrameSetPosition(m_store, {0, 0}, {(float)SCREEN_WIDTH, (float)SCREEN_HEIGHT});
    }
    // A linked account paying in dollars; extraCode (0: none) is a further product at extraDollars.
    void PriceStore(u32 extraCode = 0, float extraDollars = 0) {
        const u32 open[2] = {0, 0};
        Event(GC_EVENT_STORE_RESULT, open, sizeof(open));
        GcStoreCatalogResult catalog{};
        catalog.currency = 1;
        catalog.itemCount = 2;
        catalog.productIds[0] = 3;  // item 19
        catalog.productIds[1] = 18; // items 31-36
        catalog.vectors[0][1][0] = 4.99f;
        catalog.vectors[0][1][1] = 9.99f;
        if (extraCode) {
            catalog.productIds[catalog.itemCount] = extraCode;
            catalog.vectors[0][1][catalog.itemCount++] = extraDollars;
        }
        Event(GC_EVENT_STORE_CATALOG, &catalog, sizeof(catalog));
        FrameUpdatePositions();
    }
    void Event(u32 code, const void *data, u32 bytes) {
        FrameAppEventData event{code, 0, bytes, data};
        FrameMsgBroadcast(FRAME_MSG_APP_EVENT, &event, nullptr);
    }
    StoreShopCart *Cart() {
        StoreShopCart *cart = nullptr;
        FrameBroadcastMessage(STORE_MSG_GET_SHOP_CART, nullptr, &cart);
        return cart;
    }
    u32 Child(u32 code) const { return FrameGetChild(m_store, code); }
    // The screen rectangle of a frame, in pixels from the top-left corner: {x0, yTop, x1, yBottom}.
    FrameRect ScreenRect(u32 frameId) const {
        // The frame system keeps rectangles on the screen with y growing upward.
        const FrameRect r = FrameGetFrameRect(frameId);
        return {r.x0, (float)SCREEN_HEIGHT - r.y1, r.x1, (float)SCREEN_HEIGHT - r.y0};
    }
    static std::set<u32> ArtColours(u32 fileId) {
        std::set<u32> colours;
        const UiContentArt *art = UiContentArtFind(fileId);
        EXPECT_NE(art, nullptr) << fileId;
        if (!art) return colours;
        for (u32 y = 0; y < art->height; y += 1)
            for (u32 x = 0; x < art->width; x += 1) colours.insert(UiContentArtPixel(*art, x, y) & 0xFFFFFF);
        return colours;
    }
    // The capture of the large screen runs from the top row down.
    u32 At(const std::vector<u32> &pixels, float x, float yFromTop) const {
        return pixels[(u32)yFromTop * SCREEN_WIDTH + (u32)x] & 0xFFFFFF;
    }
    // The longest horizontal run of pixels that differ between two pictures inside a screen rectangle.
    u32 LongestChangedRun(const std::vector<u32> &a, const std::vector<u32> &b, const FrameRect &r) const {
        u32 longest = 0;
        for (u32 y = (u32)std::max(r.y0, 0.0f); y < (u32)std::min(r.y1, (float)SCREEN_HEIGHT); ++y) {
            u32 run = 0;
            for (u32 x = (u32)std::max(r.x0, 0.0f); x < (u32)std::min(r.x1, (float)SCREEN_WIDTH); ++x) {
                run = At(a, (float)x, (float)y) != At(b, (float)x, (float)y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }
    // The rightmost column inside a screen rectangle where two pictures differ (0: none).
    u32 RightmostChange(const std::vector<u32> &a, const std::vector<u32> &b, const FrameRect &r) const {
        u32 right = 0;
        for (u32 y = (u32)std::max(r.y0, 0.0f); y < (u32)std::min(r.y1, (float)SCREEN_HEIGHT); ++y)
            for (u32 x = (u32)std::max(r.x0, 0.0f); x < (u32)std::min(r.x1, (float)SCREEN_WIDTH); ++x)
                if (At(a, (float)x, (float)y) != At(b, (float)x, (float)y)) right = std::max(right, x);
        return right;
    }
    void RenderFrames(u32 count) {
        // As the event loop's update does: the render message, then the content and the drawing.
        for (u32 k = 0; k < count; ++k) {
            float elapsed = 1.0f / 60;
            FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
            Render();
        }
    }

    TestTempDir m_dir;
    StoreOpenParams m_params{};
    u32 m_parent = 0, m_store = 0;
};

TEST_F(StorePictureTest, TheStartPageShowsItsBannerUnderTheTopBar) {
    OpenStore(0);
    StoreWindowView view{};
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    ASSERT_EQ(view.state, STORE_STATE_START_PAGE);
    EXPECT_EQ(s_requests, (std::vector<u32>{29, 39}));
    for (u32 code : {STORE_CHILD_START_PAGE, STORE_CHILD_NAV_BAR, STORE_CHILD_TOP_BAR}) EXPECT_TRUE(Child(code)) << code;
    EXPECT_FALSE(Child(STORE_CHILD_LOGO)); // every state but the start page
    RenderFrames(20);
    const std::vector<u32> pixels = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    Keep(pixels, "store_start_page", SCREEN_WIDTH, SCREEN_HEIGHT);
    // The top bar's art across the top.
    const FrameRect bar = ScreenRect(Child(STORE_CHILD_TOP_BAR));
    EXPECT_LT(bar.y0, 2.0f);
    EXPECT_TRUE(ArtColours(200563).count(At(pixels, 700, bar.y0 + 20))) << std::hex << At(pixels, 700, bar.y0 + 20);
    // No promotion: the banner of kind 12, its picture in the middle of the banner's area.
    const u32 banner = FrameGetChild(Child(STORE_CHILD_START_PAGE), 0);
    ASSERT_TRUE(banner);
    const FrameRect picture = ScreenRect(FrameGetChild(banner, 0));
    EXPECT_GT(picture.y0, bar.y0 + 100);
    const std::set<u32> kind12 = ArtColours(200612);
    EXPECT_TRUE(kind12.count(At(pixels, picture.x0 + 10, picture.y0 + 10)));
    EXPECT_TRUE(kind12.count(At(pixels, picture.x1 - 10, picture.y1 - 10)));
    EXPECT_FALSE(ArtColours(200601).count(At(pixels, picture.x0 + 10, picture.y0 + 10)));
    // The navigation bar's three buttons at the right of the top bar.
    const FrameRect cart = ScreenRect(FrameGetChild(Child(STORE_CHILD_NAV_BAR), STORE_NAVBAR_CHILD_CART));
    EXPECT_GT(cart.x0, 500.0f);
    EXPECT_LT(cart.y1, bar.y1);
}

TEST_F(StorePictureTest, TheCartFliesOutWithItsTwoLines) {
    OpenStore(0);
    const u32 navBar = Child(STORE_CHILD_NAV_BAR);
    const u32 list = FrameGetChild(navBar, STORE_NAVBAR_CHILD_LIST);
    ASSERT_TRUE(list);
    float position = 0, target = 0;
    StoreNavBarGetFlyout(navBar, &position, &target);
    EXPECT_EQ(target, 0.0f);
    StoreShopCartAdd(Cart(), 19);
    // The first line opens the fly-out.
    StoreNavBarGetFlyout(navBar, &position, &target);
    EXPECT_EQ(target, 1.0f);
    StoreShopCartAdd(Cart(), 31);
    TArray<u32> rows;
    StoreCartListRows(list, &rows);
    ASSERT_EQ(rows.Count(), 2u);
    RenderFrames(60);
    StoreNavBarGetFlyout(navBar, &position, &target);
    EXPECT_GT(position, 0.95f);
    EXPECT_GT(FrameGetOpacity(list), 0.99f);
    const std::vector<u32> pixels = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    Keep(pixels, "store_cart_flyout", SCREEN_WIDTH, SCREEN_HEIGHT);
    // The list hangs under the bar at its right, 375 wide, and shows its panel art.
    const FrameRect r = ScreenRect(list);
    EXPECT_NEAR(r.x1 - r.x0, 375.0f, 1.0f);
    EXPECT_NEAR(r.y1 - r.y0, 370.0f, 4.0f);
    EXPECT_GT(r.y0, ScreenRect(navBar).y1);
    const std::set<u32> panel = ArtColours(200559);
    EXPECT_TRUE(panel.count(At(pixels, r.x0 + 3, r.y1 - 3))) << std::hex << At(pixels, r.x0 + 3, r.y1 - 3);
    // Each line row lies inside the list, the first above the second.
    const FrameRect first = ScreenRect(rows[0]), second = ScreenRect(rows[1]);
    EXPECT_LT(first.y1, second.y1);
    EXPECT_GE(first.x0, r.x0);
    EXPECT_LE(second.y1, r.y1);
    // Removing the last line closes the fly-out and stops the cart button's pulse.
    StoreShopCartRemove(Cart(), 19);
    StoreShopCartRemove(Cart(), 31);
    StoreNavBarGetFlyout(navBar, &position, &target);
    EXPECT_EQ(target, 0.0f);
    u32 pulsing = 1;
    FrameSendMessage(FrameGetChild(navBar, STORE_NAVBAR_CHILD_CART), STORE_BUTTON_MSG_IS_PULSING, nullptr, &pulsing);
    EXPECT_EQ(pulsing, 0u);
}

// The background: the five models load from the kit; the theme of an item of group 1 turns the colour to
// (95, 66, 22) and shows model 1 at 40% opacity; a catalogue lays the quad over it from 105 pixels below the
// top, the start page builds none.
TEST_F(StorePictureTest, TheBackgroundShowsTheThemeColourModelAndQuad) {
    // Drawn while the price list is awaited (state 4: the quad over the whole window), then on the start
    // page, which has none: the old quad is closed and no handle of it is drawn again.
    CreateStore(0);
    StoreWindowView view{};
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.modelsLoaded, 0x1Fu);
    RenderFrames(1);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_TRUE(view.hasQuad);
    PriceStore();
    RenderFrames(2);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.state, STORE_STATE_START_PAGE);
    EXPECT_FALSE(view.hasQuad);
    u32 category = 0, item = 7;
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    // Ten seconds of ticks settle the colour (1 s) and the weights (0.25 s).
    for (u32 k = 0; k < 600; ++k) {
        FrameTickData tick{1.0f / 60, 1.0f / 60};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.state, STORE_STATE_STORE_START);
    EXPECT_EQ(view.clearColour, 0xFF5F4216u);
    EXPECT_EQ(view.modelAlpha[1], 102u);
    for (u32 k : {0u, 2u, 3u, 4u}) EXPECT_EQ(view.modelAlpha[k], 0u) << k;
    RenderFrames(2);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_TRUE(view.hasQuad);
    const std::vector<u32> pixels = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    Keep(pixels, "store_background", SCREEN_WIDTH, SCREEN_HEIGHT);
    // The quad's art is a ring along each of its four cells, clear inside. Its texture keeps the scale of the
    // whole window: the ring between the upper and lower cells lies at rows 56-72 of 128, 6 pixels a row
    // from 105 pixels down (441-537); without the inset it would lie at 336-432.
    const std::set<u32> quad = ArtColours(200556);
    EXPECT_TRUE(quad.count(At(pixels, 300, 470))) << std::hex << At(pixels, 300, 470);
    EXPECT_TRUE(quad.count(At(pixels, 700, 470))) << std::hex << At(pixels, 700, 470);
    EXPECT_FALSE(quad.count(At(pixels, 300, 400))) << std::hex << At(pixels, 300, 400);
    // Inside a cell: beside the globe the clear colour alone (the backdrop, which fills the view, has weight
    // 0), on it the globe's texture at 40% over the clear colour.
    EXPECT_EQ(At(pixels, 100, 690), 0x5F4216u);
    u32 shades[2];
    UiContentModelTextureColours(UiContentStoreModels()[1], shades);
    const auto blended = [](u32 texel, u32 shift) {
        return (u32)std::lround(0.4 * (texel >> shift & 0xFF) + 0.6 * (0x5F4216u >> shift & 0xFF));
    };
    for (const auto &[x, y] : {std::pair<float, float>{300, 400}, {700, 400}}) {
        const u32 seen = At(pixels, x, y);
        bool matches = false;
        for (u32 texel : shades) {
            bool near = true;
            for (u32 shift : {0u, 8u, 16u})
                near = near && std::abs((int)(seen >> shift & 0xFF) - (int)blended(texel, shift)) <= 3;
            matches = matches || near;
        }
        EXPECT_TRUE(matches) << x << "," << y << ": " << std::hex << seen;
    }
}

// The theme: the start page and items of no group leave model and colour to the state and the music as it
// is; otherwise the item's group chooses model, colour and music (items 14 and 15 take model 3, 16 and 17
// model 2). Closing the window sets the music the store leaves with.
TEST_F(StorePictureTest, TheThemeFollowsTheStateOrTheItemsGroup) {
    OpenStore(0);
    constexpr u32 UNCHANGED = 0x5EED;
    struct Case {
        i32 state;
        u32 item, model;
        float colour[3];
        u32 music;
    };
    const Case cases[] = {
        {STORE_STATE_START_PAGE, STORE_NO_ITEM, 0, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_START_PAGE, 7, 0, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_STORE_START, 7, 1, {95, 66, 22}, 0x41bdbc26},
        {STORE_STATE_STORE_START, 28, 1, {95, 66, 22}, 0x41bdbc26},
        {STORE_STATE_STORE_START, 0, 0, {4, 16, 97}, 0xa916deda},
        {STORE_STATE_STORE_START, 48, 0, {4, 16, 97}, 0xa916deda},
        {STORE_STATE_STORE_START, 14, 3, {113, 63, 106}, 0x6838b489},
        {STORE_STATE_STORE_START, 29, 3, {113, 63, 106}, 0x6838b489},
        {STORE_STATE_STORE_START, 17, 2, {60, 25, 39}, 0xf1145736},
        {STORE_STATE_STORE_START, 20, 1, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_STORE_START, 49, 1, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_STORE_LAST, STORE_NO_ITEM, 4, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_STORE_LAST, 37, 4, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_PROMO, STORE_NO_ITEM, 2, {0, 0, 0}, UNCHANGED},
        {STORE_STATE_PROMO, 9, 1, {95, 66, 22}, 0x41bdbc26},
    };
    for (const Case &c : cases) {
        SndSetMusicState(4, (i32)UNCHANGED);
        u32 item = c.item;
        FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
        if (c.state == STORE_STATE_PROMO) {
            FrameBroadcastMessage(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
        } else if (c.state == STORE_STATE_START_PAGE) {
            // The store opens on it: the first cases.
        } else {
            u32 category = (u32)c.state - STORE_STATE_STORE_START;
            FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
        }
        StoreWindowView view{};
        ASSERT_TRUE(StoreWindowGetView(m_store, &view));
        ASSERT_EQ(view.state, c.state) << c.item;
        EXPECT_EQ(view.model, c.model) << c.state << " " << c.item;
        for (u32 k = 0; k < 3; ++k) EXPECT_EQ(view.colour[k], c.colour[k]) << c.state << " " << c.item;
        EXPECT_EQ((u32)SndGetGlobalVariable(SND_VAR_MUSIC_STATE2), c.music) << c.state << " " << c.item;
        // From the promotion its own click steps back.
        if (c.state == STORE_STATE_PROMO)
            FrameNotifyParent(Child(STORE_CHILD_PROMO), STORE_NOTIFY_CLICK, 0, 0);
    }
    SndSetMusicState(4, (i32)UNCHANGED);
    FrameDestroy(m_store);
    m_store = 0;
    EXPECT_EQ((u32)SndGetGlobalVariable(SND_VAR_MUSIC_STATE2), 0xf1145736u);
    EXPECT_EQ(SndGetGlobalVariable(SND_VAR_MUSIC_STATE), 4);
}

TEST_F(StorePictureTest, TabsAndTheBannerSelectCategoriesAndItems) {
    OpenStore(0x8 | 0x20);
    // The promotion's banner is kind 4, but its click opens item 73.
    const u32 banner = FrameGetChild(Child(STORE_CHILD_START_PAGE), 0);
    EXPECT_EQ(FrameGetUserData(banner), 4u);
    FrameNotifyParent(banner, STORE_NOTIFY_CLICK, 4, 0);
    StoreWindowView view{};
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.state, STORE_STATE_STORE_LAST); // item 73 is of category 1
    EXPECT_EQ(view.themeItem, 73u);
    // Tab 0 stands for category 1 and tab 1 for category 0; the clicked tab looks selected.
    const u32 tabs = Child(STORE_CHILD_CATEGORIES);
    ASSERT_TRUE(tabs);
    FrameSendMessage(FrameGetChild(tabs, 1), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.state, STORE_STATE_STORE_START);
    FrameSendMessage(FrameGetChild(tabs, 0), STORE_BUTTON_MSG_CLICK, nullptr, nullptr);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.state, STORE_STATE_STORE_LAST);
    // Selected and not under the mouse: the selected image; a plain button never shows it.
    EXPECT_EQ(StoreButtonImageShown(FrameGetChild(tabs, 0), 1), 2u);
    EXPECT_EQ(StoreButtonImageShown(FrameGetChild(Child(STORE_CHILD_NAV_BAR), STORE_NAVBAR_CHILD_CART), 1), 0u);
}

// The details page of a skill-unlock item: with its promotion on, the regular price stands struck through
// before the sale price (a line runs across the whole regular amount; glyphs alone leave only short runs);
// without it the plain price. The details picture shows the kit's art in its quarters.
TEST_F(StorePictureTest, TheDetailsPageStrikesTheRegularPriceAndShowsTheItemsPicture) {
    constexpr u32 ITEM = 49;
    const ConstStoreItem *row = ConstStoreGet(ITEM);
    ASSERT_EQ(row->displayKind, 3u);
    ASSERT_TRUE(row->files[3]);
    struct Case {
        u32 flags;
        bool struck;
    };
    for (const Case &c : {Case{0x800, true}, Case{0, false}}) {
        SCOPED_TRACE(c.flags);
        CreateStore(c.flags);
        PriceStore(StoreItemGetProductCode(ITEM), 4.99f);
        u32 category = StoreItemGetCategory(ITEM), item = ITEM;
        FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
        FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
        StoreCatalogView catalog{};
        FrameSendMessage(Child(STORE_CHILD_STORE), STORE_CATALOG_MSG_GET_VIEW, nullptr, &catalog);
        ASSERT_EQ(catalog.item, (i32)ITEM);
        const u32 details = CtlViewGetPage(FrameGetChild(Child(STORE_CHILD_STORE), catalog.currentView));
        ASSERT_TRUE(details);
        const u32 price = FrameGetChild(details, 4), picture = FrameGetChild(details, 2);
        ASSERT_TRUE(FrameIsShown(price));
        ASSERT_TRUE(FrameIsShown(picture));
        RenderFrames(60);
        const std::vector<u32> shown = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
        Keep(shown, c.struck ? "store_details_struck" : "store_details_plain", SCREEN_WIDTH, SCREEN_HEIGHT);
        // The label's own pixels: the picture with the label against the picture without it.
        FrameShow(price, 0);
        RenderFrames(2);
        const std::vector<u32> hidden = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
        FrameShow(price, 1);
        const FrameRect label = ScreenRect(price);
        const u32 run = LongestChangedRun(shown, hidden, label);
        if (c.struck) {
            EXPECT_GE(run, 20u) << label.x0 << "," << label.y0 << " " << label.x1 << "," << label.y1;
        } else {
            EXPECT_GT(run, 0u);
            EXPECT_LT(run, 16u);
        }
        // The label is as wide as its text on one line: the price it ends with is drawn at its right edge.
        EXPECT_GE((float)RightmostChange(shown, hidden, label), label.x1 - 4) << label.x0 << " " << label.x1;
        // The picture's four quarters show the four cells of the details art.
        const FrameRect r = ScreenRect(picture);
        EXPECT_NEAR(r.x1 - r.x0, 128.0f, 1.0f);
        const std::set<u32> art = ArtColours(row->files[3]);
        std::set<u32> quarters;
        for (const auto &[fx, fy] : {std::pair<float, float>{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f},
                                     {0.75f, 0.75f}}) {
            const u32 seen = At(shown, r.x0 + fx * (r.x1 - r.x0), r.y0 + fy * (r.y1 - r.y0));
            EXPECT_TRUE(art.count(seen)) << std::hex << seen;
            quarters.insert(seen);
        }
        EXPECT_EQ(quarters.size(), 4u);
        FrameDestroy(m_parent);
        m_parent = m_store = 0;
    }
}

// The checkout of a linked account with one line, its card and address filled and the subtotal answered:
// every filled field shows its text (the secret fields too, in their own way), the order may go, and the
// summary shows the subtotal's figures.
TEST_F(StorePictureTest, AFilledCheckoutShowsItsFieldsAndAllowsTheOrder) {
    // The page asks for its subtotal from a timer.
    FrameTimerRegister();
    struct TimersOff {
        ~TimersOff() { g_frameTimerSeam.Register(nullptr); }
    } timersOff;
    OpenStore(0);
    StoreShopCartAdd(Cart(), 19);
    FrameNotifyParent(Child(STORE_CHILD_NAV_BAR), STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
    StoreWindowView view{};
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    ASSERT_EQ(view.state, STORE_STATE_CHECKOUT);
    const u32 page = Child(STORE_CHILD_CHECKOUT);
    ASSERT_TRUE(page);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_EQ(s_requests.back(), 43u);
    GcStoreSubtotalResult subtotal{};
    subtotal.c = 1;
    subtotal.figures[0] = subtotal.figures[4] = 4.99f;
    subtotal.count = 2;
    subtotal.second[0] = 1;
    subtotal.second[1] = 4;
    subtotal.first[0] = subtotal.first[1] = (u32)-1;
    Event(GC_EVENT_STORE_SUBTOTAL, &subtotal, sizeof(subtotal));
    RenderFrames(30);
    const std::vector<u32> empty = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    struct Field {
        u32 form, code;
        const wchar *text;
    };
    const Field fields[] = {
        {1, 0, u"Edda Vane"}, {1, 1, u"4111111111111111"}, {1, 2, u"737"},
        {2, 0, u"12 Quarry Lane"}, {2, 2, u"Tarnford"}, {2, 5, u"TF1 2AB"},
    };
    for (const Field &f : fields) {
        const u32 edit = FrameGetChild(FrameGetChild(FrameGetChild(page, f.form), f.code), 0);
        ASSERT_TRUE(edit) << f.form << " " << f.code;
        CtlEditSetText(edit, f.text);
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGE, 0, 0);
    }
    const u32 countries = FrameGetChild(FrameGetChild(page, 2), 9);
    const i32 gb = StoreDropListFind(countries, StoreCodeValue(u"GB"));
    CtlDropListSetSelection(countries, gb);
    FrameNotifyParent(countries, CTL_DROPLIST_NOTIFY_SELECT, (u32)gb, 0);
    u32 bits = 0;
    FrameSendMessage(page, STORE_CHECKOUT_MSG_GET_BITS, nullptr, &bits);
    EXPECT_EQ(bits, STORE_CHECKOUT_ALL);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    EXPECT_EQ(view.next, STORE_NEXT_READY);
    RenderFrames(30);
    const std::vector<u32> filled = ReadPixels(SCREEN_WIDTH, SCREEN_HEIGHT);
    Keep(filled, "store_checkout_filled", SCREEN_WIDTH, SCREEN_HEIGHT);
    // Each field's edit, on screen, changed from the empty picture; a longer text covers more of its field.
    std::vector<u32> covered;
    for (const Field &f : fields) {
        const u32 edit = FrameGetChild(FrameGetChild(FrameGetChild(page, f.form), f.code), 0);
        const FrameRect r = ScreenRect(edit);
        EXPECT_GT(r.y0, 0.0f);
        EXPECT_LT(r.y1, (float)SCREEN_HEIGHT);
        const u32 right = RightmostChange(filled, empty, r);
        EXPECT_GT(right, (u32)r.x0) << f.form << " " << f.code;
        covered.push_back(right - (u32)r.x0);
    }
    EXPECT_GT(covered[1], covered[2]); // sixteen digits against three
    EXPECT_GT(covered[3], covered[5]);
}

// A phone terms reply that nobody waits for any more (the user went back from the phone page) changes
// nothing, a refusal included: the window steps back from the phone page only while it shows it.
TEST_F(StorePictureTest, ALatePhoneTermsReplyAfterLeavingThePhonePageChangesNothing) {
    OpenStore(0);
    u32 category = 0;
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
    StoreShopCartSelectPhoneItem(Cart(), 19);
    StoreWindowView view{};
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    ASSERT_EQ(view.state, STORE_STATE_PHONE_PAYMENT);
    ASSERT_EQ(s_requests.back(), 52u);
    // Back to the catalogue.
    FrameNotifyParent(Child(STORE_CHILD_BTN_PREV), STORE_NOTIFY_CLICK, 0, 0);
    ASSERT_TRUE(StoreWindowGetView(m_store, &view));
    ASSERT_EQ(view.state, STORE_STATE_STORE_START);
    for (u32 error : {7u, 0u}) {
        GcStoreQuoteResult reply{};
        reply.error = error;
        reply.value = 1;
        StrCopy(reply.currency, u"GB", 4);
        Event(GC_EVENT_STORE_QUOTE, &reply, sizeof(reply));
        ASSERT_TRUE(StoreWindowGetView(m_store, &view));
        EXPECT_EQ(view.state, STORE_STATE_STORE_START) << error;
        EXPECT_FALSE(Child(STORE_CHILD_ERROR_PHONE)) << error;
    }
}

// Adding an item on its details page flies its picture from the description into the navigation bar's
// cart button: it ends at the middle of the button's top edge.
TEST_F(StorePictureTest, AnAddedItemFliesToTheTopCentreOfTheCartButton) {
    constexpr u32 ITEM = 49;
    OpenStore(0);
    PriceStore(StoreItemGetProductCode(ITEM), 4.99f);
    u32 category = StoreItemGetCategory(ITEM), item = ITEM;
    FrameBroadcastMessage(STORE_MSG_SELECT_CATEGORY, &category, nullptr);
    FrameBroadcastMessage(STORE_MSG_SHOW_ITEM, &item, nullptr);
    RenderFrames(30);
    const u32 catalogue = Child(STORE_CHILD_STORE);
    StoreCatalogView view{};
    FrameSendMessage(catalogue, STORE_CATALOG_MSG_GET_VIEW, nullptr, &view);
    const u32 details = CtlViewGetPage(FrameGetChild(catalogue, view.currentView));
    ASSERT_TRUE(details);
    ASSERT_TRUE(FrameIsEnabled(FrameGetChild(details, 0)));
    FrameNotifyParent(FrameGetChild(details, 0), STORE_NOTIFY_CLICK, 0, 0);
    const u32 fly = FrameGetChild(catalogue, 3);
    ASSERT_TRUE(fly);
    FrameUpdatePositions();
    const FrameRect start = FrameGetFrameRect(fly);
    const FrameRect cart =
        FrameGetFrameRect(FrameGetChild(Child(STORE_CHILD_NAV_BAR), STORE_NAVBAR_CHILD_CART));
    float progress = 0;
    for (u32 k = 0; k < 240 && progress < 1; ++k) {
        RenderFrames(1);
        FrameSendMessage(fly, STORE_FLY_MSG_GET_PROGRESS, nullptr, &progress);
    }
    EXPECT_GT(progress, 0.98f);
    FrameUpdatePositions();
    const FrameRect end = FrameGetFrameRect(fly);
    // Where the way to the middle of the button's top edge puts the picture at that progress (it circles
    // once around the straight way, as wide as it started).
    const float p = progress, pi = 3.14159265f, sw = start.x1 - start.x0, sh = start.y1 - start.y0;
    const float ex = (cart.x0 + cart.x1) / 2, ey = cart.y1;
    EXPECT_NEAR(end.x0, start.x0 + (ex - start.x0) * p + std::cos(2 * pi * p + pi / 2) * sw / 2, 1.5f);
    EXPECT_NEAR(end.y0, start.y0 + (ey - start.y0) * p + std::sin(2 * pi * p) * sh / 2, 1.5f);
}

TEST(StoreStartRules, BannerKindsPromotedItemsAndFeaturedLists) {
    struct Case {
        u32 flags, kind, item;
    };
    const Case cases[] = {
        {0, 12, STORE_NO_ITEM}, {0x4, 1, STORE_NO_ITEM}, {0x8 | 0x20, 4, 73}, {0x20, 7, 73},
        {0x40, 8, 76},          {0x40000, 20, 95},        {0x80, 9, 79},      {0x80000, 21, 98},
        {0x100, 10, STORE_NO_ITEM}, {0x200, 11, 83},      {0x400, 12, 87},    {0x4000, 16, STORE_NO_ITEM},
        {0x20000, 19, 92},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StoreBannerKind(c.flags), c.kind) << std::hex << c.flags;
        EXPECT_EQ(StorePromotedItem(c.flags), c.item) << std::hex << c.flags;
    }
    u32 title = 1, subtitle = 0;
    StoreBannerTexts(12, &title, &subtitle);
    EXPECT_EQ(title, 0u);
    EXPECT_EQ(subtitle, 94066u);
    StoreBannerTexts(16, &title, &subtitle);
    EXPECT_EQ(title, 94703u);
    StoreBannerTexts(40, &title, &subtitle);
    EXPECT_EQ(subtitle, 94706u);
    EXPECT_EQ(StoreFeaturedAccountItems(0x800 | 0x1000)[0], 87u);
    EXPECT_EQ(StoreFeaturedAccountItems(0x1000)[3], STORE_NO_ITEM);
    EXPECT_EQ(StoreFeaturedAccountItems(0)[0], 61u);
}

class StoreWidgetTest : public StoreTest {};

TEST_F(StoreWidgetTest, OrderSummaryMessagePanelAndEditFilter) {
    const u32 summary = Make(0, StoreOrderSummaryProc, {0, 0, 300, 200});
    // Currency 0 fills only the price at index 0: both of its amounts show as zeros.
    StorePurchaseReply reply{0, 0, 0, 9, {3, 0, 1, 0, 4}};
    FrameSendMessage(summary, STORE_SUMMARY_MSG_SET, &reply, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(summary, 2)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(summary, 1)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(summary, 0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(summary, 3)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(summary, 4)));
    TArray<wchar> text;
    CtlTextMlGetCodedText(FrameGetChild(summary, 2), &text);
    EXPECT_EQ(Decode(text.Ptr()), u"0,00 \u20AC\n\n\u00A30.00");
    FrameDestroy(summary);

    const u32 panel = Make(0, StoreErrorPanelProc, {0, 0, 200, 40}, 0, (void *)(unsigned_ptr)41250);
    EXPECT_EQ(StoreErrorPanelImage(panel), 1u);
    FrameSendMessage(panel, STORE_ERROR_PANEL_MSG_SET, (void *)1, nullptr);
    EXPECT_EQ(StoreErrorPanelImage(panel), 3u);
    FrameSendMessage(panel, STORE_ERROR_PANEL_MSG_SET, nullptr, nullptr);
    EXPECT_EQ(StoreErrorPanelImage(panel), 1u);
    FrameDestroy(panel);

    const u32 button = Make(0, StoreButtonProc, {0, 0, 120, 32}, 0x4300, (void *)TextEncodeId(32947));
    FrameSendMessage(button, STORE_BUTTON_MSG_PULSE, (void *)1, nullptr);
    u32 pulsing = 0;
    FrameSendMessage(button, STORE_BUTTON_MSG_IS_PULSING, nullptr, &pulsing);
    EXPECT_EQ(pulsing, 1u);
    FrameSendMessage(button, STORE_BUTTON_MSG_PULSE, nullptr, nullptr);
    FrameSendMessage(button, STORE_BUTTON_MSG_IS_PULSING, nullptr, &pulsing);
    EXPECT_EQ(pulsing, 0u);
    FrameDestroy(button);
}

} // namespace

// The fly-to-cart picture: it starts at its start rectangle, circles once around the straight way (its path
// leaves the line between the two points), and ends on the end point as a square of the end size; there it
// stops moving and fades.
TEST_F(StoreWidgetTest, TheFlyImageCirclesIntoTheCartAndStopsThere) {
    const u32 parent = Parent();
    const StoreFlyRecord record{200551, 100, 50, 80, 60, 300, 250, 0, 16};
    const u32 fly = FrameCreate(parent, 0, 3, StoreFlyImageProc, (void *)&record, nullptr);
    FrameUpdatePositions();
    const auto rect = [&] {
        FrameUpdatePositions();
        return FrameGetFrameRect(fly);
    };
    FrameRect r = rect();
    EXPECT_NEAR(r.x0, 100, 0.5f);
    EXPECT_NEAR(r.y0, 50, 0.5f);
    EXPECT_NEAR(r.x1 - r.x0, 80, 0.5f);
    EXPECT_NEAR(r.y1 - r.y0, 60, 0.5f);
    float progress = 0, last = 0, widest = 0;
    for (u32 k = 0; k < 240; ++k) {
        float elapsed = 1.0f / 60;
        FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
        FrameSendMessage(fly, STORE_FLY_MSG_GET_PROGRESS, nullptr, &progress);
        EXPECT_GE(progress, last);
        last = progress;
        // How far the corner strays from the straight way (the line from (100, 50) to (300, 250)).
        r = rect();
        widest = std::max(widest, std::fabs((r.x0 - 100) - (r.y0 - 50)) / std::sqrt(2.0f));
    }
    EXPECT_GT(progress, 0.98f);
    EXPECT_GT(widest, 20.0f);
    // It stops past 98% of the way: within 2% of the way plus the circle's last 2% (30 sin 2 pi 0.02) of the
    // end point.
    r = rect();
    EXPECT_NEAR(r.x0, 300, 200 * 0.02f + 4);
    EXPECT_NEAR(r.y0, 250, 200 * 0.02f + 4);
    EXPECT_NEAR(r.x1 - r.x0, 16, 64 * 0.02f + 0.5f);
    EXPECT_NEAR(r.y1 - r.y0, 16, 44 * 0.02f + 0.5f);
    // Done: no further step moves it.
    float elapsed = 1.0f / 60;
    FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
    const FrameRect after = rect();
    EXPECT_EQ(after.x0, r.x0);
    EXPECT_EQ(after.y0, r.y0);
    FrameDestroy(parent);
}

// A picture file's interface material shows the art as it is; greyed, dimmer and less coloured.
TEST_F(StoreWidgetTest, MaterialsFromFilesShowTheArtPlainOrGreyed) {
    const u32 parent = Parent();
    u32 images[2];
    for (u32 greyed = 0; greyed < 2; ++greyed) {
        images[greyed] = Make(parent, CtlImgProc, {20.0f + 120 * greyed, 20, 120.0f + 120 * greyed, 120});
        HGrMaterial material = StoreMaterialFromFile(UiArtFile(200551), greyed != 0);
        ASSERT_NE(material, nullptr);
        CtlImgSetImage(images[greyed], material, {128, 128}, {1, 1}, {0, 0});
        HandleClose(material);
    }
    for (u32 k = 0; k < 4; ++k) Render();
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "store_materials");
    // The top-left quarter of each picture shows the art's first cell.
    const auto at = [&](float x, float yFromTop) {
        return pixels[(u32)yFromTop * WIDTH + (u32)x] & 0xFFFFFF;
    };
    const u32 cell = UiContentArtColor(200551, 0) & 0xFFFFFF;
    const u32 plain = at(45, HEIGHT - 95), grey = at(165, HEIGHT - 95);
    EXPECT_EQ(plain, cell) << std::hex << plain;
    const auto channels = [](u32 c) {
        return std::array<int, 3>{(int)(c >> 16 & 0xFF), (int)(c >> 8 & 0xFF), (int)(c & 0xFF)};
    };
    const auto p = channels(plain), g = channels(grey);
    const int plainSpread = *std::max_element(p.begin(), p.end()) - *std::min_element(p.begin(), p.end());
    const int greySpread = *std::max_element(g.begin(), g.end()) - *std::min_element(g.begin(), g.end());
    EXPECT_LT(*std::max_element(g.begin(), g.end()), *std::max_element(p.begin(), p.end()))
        << std::hex << grey;
    EXPECT_LT(greySpread, plainSpread) << std::hex << grey;
    FrameDestroy(parent);
}

} // namespace stpicture_test
