#include "game/ui/controls/uictlplace.h"

#include "tests/game/ui/uifakeview.h"
#include "tests/game/ui/uilargescreen.h"

namespace uictlplace_test {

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
        const u32 place = FrameCreate(FrameGetParent(FakeView::Window(CODE)), 0, PLACE_CODE, UiCtlPlaceProc,
                                      &create, nullptr);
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
        {{0, 150}, FRAME_NC_TOP_LEFT},     {{200, 150}, FRAME_NC_TOP_RIGHT},
        {{199, 0}, FRAME_NC_BOTTOM_RIGHT}, {{0, 0}, FRAME_NC_BOTTOM_LEFT},
        {{100, 149}, FRAME_NC_TOP},        {{199, 75}, FRAME_NC_RIGHT},
        {{100, 0}, FRAME_NC_BOTTOM},       {{0, 75}, FRAME_NC_LEFT},
        {{-4, 146}, FRAME_NC_TOP_LEFT},    {{3.9f, 3.9f}, FRAME_NC_BOTTOM_LEFT},
        {{4, 4}, FRAME_NC_TITLE},          {{100, 75}, FRAME_NC_TITLE},
        {{50, 146}, FRAME_NC_TITLE},       {{-5, 75}, FRAME_NC_NONE},
        {{100, 155}, FRAME_NC_NONE},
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

// The outline and the handles are colour rectangles, their edges drawn as wireframe lines through the centres
// of the window's left and top pixels on the screen and of those just outside its right and bottom ones,
// each line to its last pixel. With the
// key focus all is in the focus colour, with a handle of 8 units (9 pixels across) at each corner and edge
// middle, and the title in the top-left corner; without it the outline alone, in the plain colour.
TEST_F(UiCtlPlaceTest, PictureShowsTheOutlineHandlesAndTitle) {
    const u32 place = MakePlace();
    FrameShow(place, 1);
    FrameSetKeyFocus(place);
    Render();
    const std::vector<u32> pixels = Picture();
    KeepLarge(pixels, "uictlplace_focused");
    const u32 left = (u32)HOME.x0, right = (u32)HOME.x1, bottom = (u32)HOME.y0 - 1, top = (u32)HOME.y1 - 1;
    auto focus = [&](u32 x, u32 y) { return At(pixels, x, y) == UI_CTL_PLACE_COLOR_FOCUS; };
    for (u32 y = bottom; y <= top; ++y) {
        EXPECT_TRUE(focus(left, y)) << y;
        EXPECT_TRUE(focus(right, y)) << y;
    }
    for (u32 x = left; x <= right; ++x) {
        EXPECT_TRUE(focus(x, bottom)) << x;
        EXPECT_TRUE(focus(x, top)) << x;
    }
    // Each handle's ring: its four sides 4 units from its centre, drawn as the outline's edges are (the
    // title covers the right and lower sides of the top-left one).
    const u32 xs[3] = {left, (left + right) / 2, right};
    const u32 ys[3] = {(u32)HOME.y0, (u32)(HOME.y0 + HOME.y1) / 2, (u32)HOME.y1};
    auto nearHandle = [&](u32 x, u32 y) {
        for (u32 cx : xs)
            for (u32 cy : ys)
                if (x + 6 > cx && x < cx + 6 && y + 6 > cy && y < cy + 6) return true;
        return false;
    };
    u32 handles = 0;
    for (u32 cx : xs) {
        for (u32 cy : ys) {
            if (cx == xs[1] && cy == ys[1]) continue;
            ++handles;
            const bool underTitle = cx == left && cy == ys[2];
            for (i32 k = -4; k <= 4; ++k) {
                EXPECT_TRUE(focus(cx - 4, cy + k - 1)) << cx << "," << cy << " " << k;
                EXPECT_TRUE(focus(cx + k, cy + 3)) << cx << "," << cy << " " << k;
                if (underTitle) continue;
                EXPECT_TRUE(focus(cx + 4, cy + k - 1)) << cx << "," << cy << " " << k;
                EXPECT_TRUE(focus(cx + k, cy - 5)) << cx << "," << cy << " " << k;
            }
            EXPECT_FALSE(focus(cx - 2, cy + 1)) << cx << "," << cy; // inside the ring, off the outline
        }
    }
    EXPECT_EQ(handles, 8u);
    // Inside the outline, away from the handles, only the title.
    u32 title = 0, elsewhere = 0;
    for (u32 y = bottom + 1; y < top; ++y) {
        const bool titleRow = y >= (u32)HOME.y1 - 20;
        for (u32 x = left + 1; x < right; ++x)
            if (NearColor(At(pixels, x, y), UI_CTL_PLACE_COLOR_TITLE) && !nearHandle(x, y))
                ++(titleRow ? title : elsewhere);
    }
    EXPECT_GT(title, 20u);
    EXPECT_EQ(elsewhere, 0u);
    // Without the key focus: the outline in the plain colour, no handles.
    FrameSetKeyFocus(0);
    const std::vector<u32> plain = Picture();
    KeepLarge(plain, "uictlplace_plain");
    EXPECT_EQ(At(plain, left, (u32)HOME.y0 + 50), UI_CTL_PLACE_COLOR);
    EXPECT_EQ(At(plain, (left + right) / 2, top), UI_CTL_PLACE_COLOR);
    EXPECT_NE(At(plain, left - 4, (u32)HOME.y0), UI_CTL_PLACE_COLOR);
    EXPECT_NE(At(plain, left - 4, (u32)HOME.y0), UI_CTL_PLACE_COLOR_FOCUS);
    // Hidden with the customisation page, nothing of it is drawn.
    UiMsgFlag off{0};
    FrameBroadcastMessage(UI_MSG_CUSTOMIZE_MODE, &off, nullptr);
    const std::vector<u32> hidden = Picture();
    for (u32 y = bottom; y <= top; ++y)
        for (u32 x = left; x <= right; ++x) {
            ASSERT_FALSE(NearColor(At(hidden, x, y), UI_CTL_PLACE_COLOR_TITLE)) << x << ", " << y;
            ASSERT_FALSE(NearColor(At(hidden, x, y), UI_CTL_PLACE_COLOR)) << x << ", " << y;
        }
}

} // namespace

} // namespace uictlplace_test
