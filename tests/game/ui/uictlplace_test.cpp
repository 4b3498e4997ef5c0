#include "game/ui/controls/uictlplace.h"

#include "tests/game/ui/uifakeview.h"
#include "tests/game/ui/uilargescreen.h"

namespace {

constexpr u32 PREF = 20, CODE = 3, PLACE_CODE = FakeView::FIRST_PLACE_CODE;
const FrameRect HOME{300, 200, 500, 350};

class UiCtlPlaceTest : public UiLargeScreenTest {
protected:
    void SetUp() override {
        UiLargeScreenTest::SetUp();
        if (HasFatalFailure()) return;
        FakeView::Create({{CODE, PREF, 0, HOME, u"Party"}});
        PrefGetWindow(PREF, &m_opened);
    }

    u32 MakePlace() {
        UiCtlPlaceCreate create{CODE, PREF};
        const u32 place =
            FrameCreate(FrameGetParent(FakeView::Window(CODE)), 0, PLACE_CODE, UiCtlPlaceProc, &create, nullptr);
        FrameUpdatePositions();
        return place;
    }
    static FrameRect RectOf(u32 frame) {
        FrameVec2 position{}, size{};
        FrameGetLayout(frame, &position, &size, nullptr, nullptr);
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    static void ExpectRect(const FrameRect &got, const FrameRect &want, const char *what) {
        EXPECT_NEAR(got.x0, want.x0, 0.01f) << what;
        EXPECT_NEAR(got.y0, want.y0, 0.01f) << what;
        EXPECT_NEAR(got.x1, want.x1, 0.01f) << what;
        EXPECT_NEAR(got.y1, want.y1, 0.01f) << what;
    }
    // The rectangle the stored window preference gives the window.
    FrameRect StoredRect() {
        PrefWindow window{};
        PrefGetWindow(PREF, &window);
        EXPECT_FALSE(window.flags & PREF_WINDOW_DEFAULT_PLACEMENT);
        return FakeView::Rect(CODE);
    }

    PrefWindow m_opened{};
};

i32 PlainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}

TEST_F(UiCtlPlaceTest, LiesOverItsTarget) {
    ExpectRect(RectOf(MakePlace()), HOME, "over its target");
}

TEST_F(UiCtlPlaceTest, WaitsForATargetWithoutASizeAndTakesItUpAtATick) {
    const u32 view = FrameGetParent(FakeView::Window(CODE));
    const u32 target = FrameCreate(view, 0, 8, PlainProc, nullptr, nullptr);
    UiCtlPlaceCreate create{8, PREF};
    const u32 place = FrameCreate(view, 0, PLACE_CODE + 1, UiCtlPlaceProc, &create, nullptr);
    FrameSetPosition(target, {40, 50}, {120, 80});
    FrameUpdatePositions();
    EXPECT_NE(RectOf(place).x1, 160.0f);
    Tick();
    FrameUpdatePositions();
    ExpectRect(RectOf(place), {40, 50, 160, 130}, "after the tick");
    // The ticks have stopped: one more would be a fault of the control.
    Tick();
    ExpectRect(RectOf(place), {40, 50, 160, 130}, "after another tick");
}

TEST_F(UiCtlPlaceTest, HitTestFindsHandlesThenTheBody) {
    const u32 place = MakePlace();
    struct Case {
        FrameVec2 point;
        i32 element;
    };
    // The control is 200 x 150; each handle is the 8 x 8 square centred on its corner or edge midpoint.
    const Case cases[] = {
        {{0, 150}, FRAME_NC_TOP_LEFT},    {{200, 150}, FRAME_NC_TOP_RIGHT}, {{199, 0}, FRAME_NC_BOTTOM_RIGHT},
        {{0, 0}, FRAME_NC_BOTTOM_LEFT},   {{100, 149}, FRAME_NC_TOP},       {{199, 75}, FRAME_NC_RIGHT},
        {{100, 0}, FRAME_NC_BOTTOM},      {{0, 75}, FRAME_NC_LEFT},         {{-4, 146}, FRAME_NC_TOP_LEFT},
        {{3.9f, 3.9f}, FRAME_NC_BOTTOM_LEFT}, {{4, 4}, FRAME_NC_TITLE},     {{100, 75}, FRAME_NC_TITLE},
        {{50, 146}, FRAME_NC_TITLE},      {{-5, 75}, FRAME_NC_NONE},        {{100, 151}, FRAME_NC_NONE},
    };
    for (const Case &c : cases) {
        i32 result = 1;
        FrameMsgHitTest hit{c.point, 200, 150, &result};
        SendSystem(place, FRAME_MSG_NC_HIT_TEST, &hit, nullptr);
        EXPECT_EQ(result, c.element) << c.point.x << ", " << c.point.y;
    }
}

TEST_F(UiCtlPlaceTest, DraggingAHandleKeepsTheOppositeEdgesAndStoresThePreference) {
    struct Case {
        const char *name;
        FrameVec2 grab; // screen point on the handle
        FrameVec2 delta;
        FrameRect want;
    };
    const Case cases[] = {
        {"bottom-left keeps top and right", {300, 200}, {-50, -30}, {250, 170, 500, 350}},
        {"top-right keeps bottom and left", {500, 350}, {40, 20}, {300, 200, 540, 370}},
        {"left edge keeps the right", {300, 275}, {30, 0}, {330, 200, 500, 350}},
        {"body moves the whole window", {400, 275}, {-100, 60}, {200, 260, 400, 410}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrefResetWindow(PREF);
        FrameUpdatePositions();
        const u32 place = MakePlace();
        FrameShow(place, 1);
        Picture(); // the draw order the mouse finds frames in
        LargeMove(c.grab.x, c.grab.y);
        LargeDown(c.grab.x, c.grab.y);
        LargeMove(c.grab.x + c.delta.x / 2, c.grab.y + c.delta.y / 2, 1);
        FrameUpdatePositions();
        LargeMove(c.grab.x + c.delta.x, c.grab.y + c.delta.y, 1);
        FrameUpdatePositions();
        ExpectRect(FakeView::Rect(CODE), c.want, "window while dragging");
        LargeUp(c.grab.x + c.delta.x, c.grab.y + c.delta.y);
        FrameUpdatePositions();
        ExpectRect(RectOf(place), c.want, "control after the drag");
        // The stored preference places the window there again.
        FrameSetPosition(FakeView::Window(CODE), {0, 0}, {10, 10});
        PrefWindow stored{};
        PrefGetWindow(PREF, &stored);
        PrefWindowChanged changed{PREF, &stored};
        FrameBroadcastMessage(UI_MSG_PREF_WINDOW_CHANGED, &changed, nullptr);
        FrameUpdatePositions();
        ExpectRect(StoredRect(), c.want, "placed from the preference");
        FrameDestroy(place);
    }
}

TEST_F(UiCtlPlaceTest, ArrowKeysNudgeByOnePixel) {
    struct Case {
        u32 key;
        FrameVec2 move;
    };
    const Case cases[] = {{28, {0, -1}}, {29, {-1, 0}}, {30, {1, 0}}, {31, {0, 1}}};
    for (const Case &c : cases) {
        PrefResetWindow(PREF);
        FrameUpdatePositions();
        const u32 place = MakePlace();
        FrameKeyMsg key{c.key, 0, 0};
        EXPECT_EQ(SendSystem(place, FRAME_MSG_KEY_DOWN, &key, nullptr), 1) << c.key;
        FrameUpdatePositions();
        const FrameRect want{HOME.x0 + c.move.x, HOME.y0 + c.move.y, HOME.x1 + c.move.x, HOME.y1 + c.move.y};
        ExpectRect(FakeView::Rect(CODE), want, "window");
        ExpectRect(RectOf(place), want, "control");
        EXPECT_FALSE(PrefIsWindowDefault(PREF)) << c.key;
        FrameDestroy(place);
    }
}

TEST_F(UiCtlPlaceTest, FollowsAPreferenceChangedElsewhereAtTheNextTick) {
    const u32 place = MakePlace();
    FrameKeyMsg key{30, 0, 0};
    SendSystem(place, FRAME_MSG_KEY_DOWN, &key, nullptr);
    FrameUpdatePositions();
    // Resetting the interface puts the window home; the control follows once the window has moved.
    PrefResetWindow(PREF);
    FrameUpdatePositions();
    ExpectRect(FakeView::Rect(CODE), HOME, "window");
    EXPECT_FLOAT_EQ(RectOf(place).x0, HOME.x0 + 1);
    Tick();
    FrameUpdatePositions();
    ExpectRect(RectOf(place), HOME, "control");
}

TEST_F(UiCtlPlaceTest, DoubleClickOnTheBodyPutsTheWindowBack) {
    const u32 place = MakePlace();
    FrameKeyMsg key{29, 0, 0};
    SendSystem(place, FRAME_MSG_KEY_DOWN, &key, nullptr);
    SendSystem(place, FRAME_MSG_KEY_DOWN, &key, nullptr);
    FrameUpdatePositions();
    EXPECT_FALSE(PrefIsWindowDefault(PREF));
    FrameNonclientMsg msg{1, 0, FRAME_NC_TITLE, FRAME_NC_TITLE};
    SendSystem(place, FRAME_MSG_NONCLIENT, &msg, nullptr);
    EXPECT_TRUE(PrefIsWindowDefault(PREF));
    EXPECT_TRUE(FrameHasKeyFocus(place));
}

TEST_F(UiCtlPlaceTest, CustomizeModeShowsAndTheEndOfCustomisationDestroys) {
    UiCtlPlaceCreate create{CODE, PREF};
    const u32 view = FrameGetParent(FakeView::Window(CODE));
    const u32 place = FrameCreate(view, FRAME_STYLE_HIDDEN, PLACE_CODE, UiCtlPlaceProc, &create, nullptr);
    EXPECT_TRUE(FrameTestStyles(place, UI_CTL_PLACE_STYLES));
    for (u32 flag : {1u, 0u, 1u}) {
        UiMsgFlag mode{flag};
        FrameBroadcastMessage(UI_MSG_CUSTOMIZE_MODE, &mode, nullptr);
        EXPECT_EQ(FrameIsShown(place), flag != 0);
    }
    FrameBroadcastMessage(UI_MSG_UI_PLACE_174, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(place));
    EXPECT_TRUE(FrameIsValid(FakeView::Window(CODE))); // the target is never the control's
}

// The x positions of a colour along one row of UI units.
std::vector<u32> Columns(const std::vector<u32> &pixels, u32 y, u32 from, u32 to, u32 color) {
    std::vector<u32> found;
    for (u32 x = from; x <= to; ++x)
        if (UiLargeScreenTest::NearColor(UiLargeScreenTest::At(pixels, x, y), color)) found.push_back(x);
    return found;
}
bool AnyIn(const std::vector<u32> &xs, u32 from, u32 to) {
    for (u32 x : xs)
        if (x >= from && x <= to) return true;
    return false;
}

TEST_F(UiCtlPlaceTest, PictureShowsTheOutlineAndWithTheFocusTheHandles) {
    const u32 place = MakePlace();
    FrameShow(place, 1);
    // Without the key focus: a grey outline over the window's, no handles.
    std::vector<u32> pixels = Picture();
    KeepLarge(pixels, "uictlplace_unfocused");
    const u32 row = (u32)HOME.y0 + 40;
    std::vector<u32> grey = Columns(pixels, row, (u32)HOME.x0 - 8, (u32)HOME.x0 + 8, UI_CTL_PLACE_COLOR);
    EXPECT_TRUE(AnyIn(grey, (u32)HOME.x0 - 1, (u32)HOME.x0 + 1));
    EXPECT_TRUE(Columns(pixels, row, (u32)HOME.x0 - 8, (u32)HOME.x0 + 8, UI_CTL_PLACE_COLOR_FOCUS).empty());

    FrameSetKeyFocus(place);
    pixels = Picture();
    KeepLarge(pixels, "uictlplace_focused");
    // Across the left edge's handle: its two sides and the outline between them, all yellow.
    const std::vector<u32> yellow =
        Columns(pixels, (u32)(HOME.y0 + HOME.y1) / 2, (u32)HOME.x0 - 8, (u32)HOME.x0 + 8, UI_CTL_PLACE_COLOR_FOCUS);
    EXPECT_TRUE(AnyIn(yellow, (u32)HOME.x0 - 5, (u32)HOME.x0 - 3));
    EXPECT_TRUE(AnyIn(yellow, (u32)HOME.x0 - 1, (u32)HOME.x0 + 1));
    EXPECT_TRUE(AnyIn(yellow, (u32)HOME.x0 + 3, (u32)HOME.x0 + 5));
    EXPECT_FALSE(AnyIn(yellow, (u32)HOME.x0 - 8, (u32)HOME.x0 - 6));
    // Away from the handles only the outline is drawn.
    const std::vector<u32> plain = Columns(pixels, row, (u32)HOME.x0 - 8, (u32)HOME.x0 + 8, UI_CTL_PLACE_COLOR_FOCUS);
    EXPECT_FALSE(AnyIn(plain, (u32)HOME.x0 - 5, (u32)HOME.x0 - 3));
    // The title in yellow inside the top-left corner.
    u32 titlePixels = 0;
    for (u32 y = (u32)HOME.y1 - 20; y < (u32)HOME.y1 - 2; ++y)
        titlePixels += (u32)Columns(pixels, y, (u32)HOME.x0 + 2, (u32)HOME.x0 + 60, UI_CTL_PLACE_COLOR_TITLE).size();
    EXPECT_GT(titlePixels, 10u);
}

} // namespace
