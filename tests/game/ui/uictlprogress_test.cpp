// The game's progress bars: the fill-source quads, rate arrows, colour blend and highlight spring as
// numbers, and the skins read back from the software device.
#include "engine/controls/ctlprogress.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlprogress.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlprogress_test {

TEST(UiCtlProgressMath, FillQuadsByFractionAndEdgeColumns) {
    // A 100-unit bar over a 16-pixel image; the image sits 1:1 with column a at the fill edge p.
    const FrameRect rect{0, 0, 100, 10};
    struct Case {
        u32 current, max;
        i32 a, b;
        u32 count;
        UiCtlProgressQuad quads[3];
    } cases[] = {
        // f = 0.5, d = 6: p = round(0.5 x 94) = 47; image from 41 to 57; first column left, last right.
        {50, 100, 6, 12, 3, {{0, 41, 0.5f / 16, 0.5f / 16}, {41, 57, 0, 1}, {57, 100, 15.5f / 16, 15.5f / 16}}},
        // f = 0: p = 0, the image starts 6 left of the bar and is clipped there.
        {0, 100, 6, 12, 2, {{0, 10, 6.0f / 16, 1}, {10, 100, 15.5f / 16, 15.5f / 16}}},
        // Maximum 0 is a fraction of 0, never a division by zero.
        {7, 0, 6, 12, 2, {{0, 10, 6.0f / 16, 1}, {10, 100, 15.5f / 16, 15.5f / 16}}},
        // f = 1 with d < 0 (a 6, b 5): p = round(101) = 101, the image runs 95..111, clipped at 100.
        {100, 100, 6, 5, 2, {{0, 95, 0.5f / 16, 0.5f / 16}, {95, 100, 0, 5.0f / 16}}},
    };
    const UiCtlProgressImage image0{0, 0, 1, 1, 16, 16, 0, 0};
    for (const Case &c : cases) {
        UiCtlProgressImage image = image0;
        image.a = c.a;
        image.b = c.b;
        UiCtlProgressQuad quads[3];
        const u32 n = UiCtlProgressFillQuads(rect, image, c.current, c.max, quads);
        ASSERT_EQ(n, c.count) << c.current << "/" << c.max;
        for (u32 i = 0; i < n; ++i) {
            EXPECT_FLOAT_EQ(quads[i].x0, c.quads[i].x0) << i;
            EXPECT_FLOAT_EQ(quads[i].x1, c.quads[i].x1) << i;
            EXPECT_FLOAT_EQ(quads[i].u0, c.quads[i].u0) << i;
            EXPECT_FLOAT_EQ(quads[i].u1, c.quads[i].u1) << i;
        }
    }
}

TEST(UiCtlProgressMath, RateArrowsSitBesideTheCentreAndDropAtTheFarEnd) {
    // h 16: arrows 10 wide; no text: gap 30 around the centre 100.
    const FrameRect rect{0, 0, 200, 20};
    FrameRect arrows[8];
    ASSERT_EQ(UiCtlProgressRateArrows(rect, 2, 16, 0, arrows, 8), 2u);
    EXPECT_FLOAT_EQ(arrows[0].x0, 115);
    EXPECT_FLOAT_EQ(arrows[1].x0, 125);
    EXPECT_FLOAT_EQ(arrows[0].y0, 2);
    EXPECT_FLOAT_EQ(arrows[0].y1, 18);
    // -3 point left and sit left of the centre, the first one nearest to it.
    ASSERT_EQ(UiCtlProgressRateArrows(rect, -3, 16, 0, arrows, 8), 3u);
    EXPECT_FLOAT_EQ(arrows[0].x1, 85);
    EXPECT_FLOAT_EQ(arrows[2].x0, 55);
    for (u32 i = 0; i < 3; ++i) EXPECT_LT(arrows[i].x1, 100);
    // A text of 60 widens the gap to 80: the first right arrow starts at 140.
    ASSERT_EQ(UiCtlProgressRateArrows(rect, 1, 16, 60, arrows, 8), 1u);
    EXPECT_FLOAT_EQ(arrows[0].x0, 140);
    // A narrow bar: span (5 + 1) x 10 = 60 > 50 puts the first at -10 + 25... the arrows that would leave
    // the rectangle are dropped, from the far end.
    const FrameRect narrow{0, 0, 50, 20};
    EXPECT_EQ(UiCtlProgressRateArrows(narrow, 5, 16, 0, arrows, 8), 0u);
    const FrameRect medium{0, 0, 120, 20};
    // n = 4: span 50, first at min(70, 75) = 70; 70, 80, 90, 100 (ends at 110) all fit.
    EXPECT_EQ(UiCtlProgressRateArrows(medium, 4, 16, 0, arrows, 8), 4u);
    // A text of 40 pushes the first to min(70, 60 + 30) = 70 still; of 80: gap 100, min(70, 110) = 70.
    // n = 6: span 70, first at min(50, 75) = 50: 50..110 fit (six arrows end at 110).
    EXPECT_EQ(UiCtlProgressRateArrows(medium, 6, 16, 0, arrows, 8), 6u);
    // n = -6 in a bar of 60: first right edge max(70, 15) = 70 leaves the bar: none drawn.
    const FrameRect small{0, 0, 60, 20};
    EXPECT_EQ(UiCtlProgressRateArrows(small, -6, 16, 0, arrows, 8), 0u);
    // Arrows taller than the bar leave it: none.
    EXPECT_EQ(UiCtlProgressRateArrows(rect, 1, 24, 0, arrows, 8), 0u);
}

TEST(UiCtlProgressMath, SmoothStepBlendAndSpring) {
    EXPECT_EQ(UiCtlProgressSmoothStep(0.3f, 0), 1);
    EXPECT_EQ(UiCtlProgressSmoothStep(0.3f, 0.3f), 0);
    EXPECT_EQ(UiCtlProgressSmoothStep(0, 0.3f), 1);
    EXPECT_FLOAT_EQ(UiCtlProgressSmoothStep(0.15f, 0.3f), 0.5f);
    // The blend: new at 0, old at 0.5, half way at 0.25 (truncated channels).
    EXPECT_EQ(UiCtlProgressBlendColor(0xFF000000, 0xFFFF8040, 0), 0xFFFF8040u);
    EXPECT_EQ(UiCtlProgressBlendColor(0xFF000000, 0xFFFF8040, 0.5f), 0xFF000000u);
    EXPECT_EQ(UiCtlProgressBlendColor(0xFF000000, 0xFFFF8040, 0.25f), 0xFF7F4020u);
    // The spring decays from 1 towards 0 without overshoot.
    float value = 1, velocity = 0, last = 1;
    for (int i = 0; i < 60; ++i) {
        UiCtlProgressSpring(&value, &velocity, 0, 1.0f / 30);
        EXPECT_LE(value, last);
        EXPECT_GE(value, 0);
        last = value;
    }
    EXPECT_LT(value, 0.1f);
}

class UiCtlProgressTest : public UiTest {
protected:
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    static void SetValue(u32 bar, u32 current) {
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, (void *)(unsigned_ptr)current, nullptr);
    }
    static void SetMax(u32 bar, u32 max) {
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, (void *)(unsigned_ptr)max, nullptr);
    }
    u32 Pixel(u32 x, u32 y) {
        Render();
        return PixelAt(ReadPixels(), x, y);
    }
};

// An action bar at {100, 100, 300, 120}: insets 4, 2, 4, 2 make the bar's client 192 x 16 at (104, 102).
TEST_F(UiCtlProgressTest, ActionBarPlainThenTexturedWithCrossFade) {
    const u32 bar = Make(0, UiCtlProgressActionProc, {100, 100, 300, 120});
    SetValue(bar, 50);
    // No skin: the plain bar, filled half in magenta, the rest dark purple.
    EXPECT_TRUE(Near(Pixel(150, 110), 0xFFFF00FF));
    EXPECT_TRUE(Near(Pixel(250, 110), 0xFF800080));
    // Maximum 0 draws an empty bar.
    SetMax(bar, 0);
    EXPECT_TRUE(Near(Pixel(150, 110), 0xFF800080));
    SetMax(bar, 100);

    // Skin 1 from none switches at once. p = round(0.5 x 186) = 93, the image's left edge at 93 - 180 =
    // -87: client x 46 shows column 133; right of 169 the last column repeats.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)1, nullptr);
    EXPECT_TRUE(Near(Pixel(150, 110), ArtColor(205420, 133, 8)));
    EXPECT_TRUE(Near(Pixel(290, 110), ArtColor(205420, 255, 8)));

    // Skin 2 from 1 cross-fades: the previous skin shows fully over it at first, and is gone after 0.3 s.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)2, nullptr);
    EXPECT_TRUE(Near(Pixel(150, 110), ArtColor(205420, 133, 8)));
    Tick(0.15f);
    const u32 middle = Pixel(150, 110);
    EXPECT_FALSE(Near(middle, ArtColor(205420, 133, 8)));
    EXPECT_FALSE(Near(middle, ArtColor(205421, 133, 8)));
    Tick(0.15f);
    EXPECT_TRUE(Near(Pixel(150, 110), ArtColor(205421, 133, 8)));

    // Back to none: at once, no cross-fade.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)4, nullptr);
    EXPECT_TRUE(Near(Pixel(150, 110), 0xFFFF00FF));
    // The border art's ring along the widened rectangle: its top-left corner 3 left of the client, 2 above.
    EXPECT_TRUE(Near(Pixel(101, 119), ArtColor(205424, 0, 0)));
    FrameDestroy(bar);
}

TEST_F(UiCtlProgressTest, ActionFlashRisesFallsAndRestarts) {
    const u32 bar = Make(0, UiCtlProgressActionProc, {100, 100, 300, 120});
    FrameRecord *frame = FrameFromId(bar);
    auto flashModels = [&] {
        TArray<HGrModel> list{4};
        FrameContentCollectLayer(frame, 9, &list);
        return list.Count();
    };
    Render();
    EXPECT_EQ(flashModels(), 0u);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_0, nullptr, nullptr);
    Render();
    EXPECT_EQ(flashModels(), 1u);
    // Rising over 0.2 s: the flash art (texture op 4) adds to the ring's top-left corner.
    const u32 border = ArtColor(205424, 0, 0);
    EXPECT_TRUE(Near(Pixel(101, 119), border));
    Tick(0.2f);
    const u32 flashed = Pixel(101, 119);
    EXPECT_FALSE(Near(flashed, border));
    // Half way down, a restart begins again from 0 (the border alone shows), and lasts 1.2 s more.
    Tick(0.5f);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH_1, nullptr, nullptr);
    EXPECT_TRUE(Near(Pixel(101, 119), border));
    Tick(0.2f);
    EXPECT_FALSE(Near(Pixel(101, 119), border));
    Tick(0.9f);
    Render();
    EXPECT_EQ(flashModels(), 1u);
    Tick(0.2f);
    Render();
    EXPECT_EQ(flashModels(), 0u);
    EXPECT_TRUE(Near(Pixel(101, 119), border));
    FrameDestroy(bar);
}

TEST_F(UiCtlProgressTest, ActionTextOnlyOnHorizontalBarsThatFit) {
    // Percent text: the engine's automatic text, drawn by the skin in layer 6.
    struct Case {
        FrameRect rect;
        u32 models; // whether any
    } cases[] = {{{100, 100, 300, 124}, 1}, {{100, 100, 124, 300}, 0}, {{100, 100, 300, 108}, 0}};
    for (const Case &c : cases) {
        const u32 bar = Make(0, UiCtlProgressActionProc, c.rect, CTL_PROGRESS_STYLE_PERCENT_TEXT);
        SetValue(bar, 40);
        Render();
        TArray<HGrModel> list{4};
        FrameContentCollectLayer(FrameFromId(bar), 6, &list);
        EXPECT_EQ(list.Count() > 0, c.models != 0) << c.rect.x1 << "x" << c.rect.y1;
        FrameDestroy(bar);
    }
}

// A bar taller than wide fills from the bottom: built on the rectangle turned a quarter and turned back.
TEST_F(UiCtlProgressTest, VerticalBarFillsFromTheBottom) {
    const u32 bar = Make(0, UiCtlProgressActionProc, {100, 100, 120, 300});
    SetValue(bar, 50);
    // Client 12 x 196 from (104, 102): the lower 98 units filled.
    EXPECT_TRUE(Near(Pixel(110, 150), 0xFFFF00FF));
    EXPECT_TRUE(Near(Pixel(110, 250), 0xFF800080));
    FrameDestroy(bar);
}

TEST_F(UiCtlProgressTest, ActionSkinAboveFourIsAProgramFault) {
    const u32 bar = Make(0, UiCtlProgressActionProc, {100, 100, 300, 120});
    TestExpectAssertion([&] { FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (void *)5, nullptr); },
                        "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
    FrameDestroy(bar);
}

// A fill bar at {100, 100, 300, 120}: insets 2 all round, client 196 x 16 at (102, 102).
TEST_F(UiCtlProgressTest, FillBarTintBlendsFromTheShownColour) {
    const u32 bar = Make(0, UiCtlProgressFillProc, {100, 100, 300, 120});
    SetValue(bar, 100);
    // Full: p = round(197) = 197, the image (a 6) from 191 to 207: client 150 repeats column 0 of the
    // marker drawn over the base.
    const u32 marker = ArtColor(198582, 0, 8);
    EXPECT_TRUE(Near(Pixel(252, 110), marker));
    // The border's ring, 3 outside the client, white-tinted (unchanged).
    const u32 ring = ArtColor(198583, 0, 8);
    EXPECT_TRUE(Near(Pixel(99, 110), ring));
    // A new border colour blends over 0.5 s: black at the end.
    const u32 black = 0xFF000000;
    FrameSendMessage(bar, UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR, (void *)&black, nullptr);
    EXPECT_TRUE(Near(Pixel(99, 110), ring));
    Tick(0.25f);
    const u32 half = Pixel(99, 110);
    EXPECT_FALSE(Near(half, ring));
    EXPECT_FALSE(Near(half, black));
    // Set again within the blend: it starts from the colour shown, not from white.
    const u32 white = 0xFFFFFFFF;
    FrameSendMessage(bar, UI_CTL_PROGRESS_FILL_MSG_BORDER_COLOR, (void *)&white, nullptr);
    EXPECT_TRUE(Near(Pixel(99, 110), half));
    Tick(0.5f);
    EXPECT_TRUE(Near(Pixel(99, 110), ring));
    FrameDestroy(bar);
}

TEST_F(UiCtlProgressTest, FillBarRateArrows) {
    const u32 bar = Make(0, UiCtlProgressFillProc, {100, 100, 300, 120});
    FrameSendMessage(bar, UI_CTL_PROGRESS_FILL_MSG_RATE_ARROWS, (void *)(intptr_t)-3, nullptr);
    Render();
    TArray<HGrModel> list{4};
    FrameContentCollectLayer(FrameFromId(bar), 6, &list);
    EXPECT_EQ(list.Count(), 3u);
    // The first left arrow (image 0) ends 1.5 arrows left of the centre: line height 14 gives arrows 8.75
    // wide, its right edge at client 98 - 13.125.
    EXPECT_TRUE(Near(Pixel(102 + 80, 110), ArtColor(31522, 5, 8)));
    FrameDestroy(bar);
}

TEST_F(UiCtlProgressTest, RectBarHighlightDecaysAndColourSetTwiceIsKept) {
    const u32 bar = Make(0, UiCtlProgressRectProc, {100, 100, 300, 120});
    SetValue(bar, 50);
    const u32 red = 0xFF800000;
    FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_COLOR, (void *)&red, nullptr);
    // Foreground inset by a pixel, width 198 x 0.5 = 99 from x 101.
    EXPECT_TRUE(Near(Pixel(150, 110), red));
    EXPECT_TRUE(Near(Pixel(250, 110), 0xFF000000));
    EXPECT_TRUE(Near(Pixel(199, 110), red));
    EXPECT_TRUE(Near(Pixel(200, 110), 0xFF000000));
    // The highlight raises every channel to white and decays.
    FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_HIGHLIGHT, nullptr, nullptr);
    EXPECT_TRUE(Near(Pixel(150, 110), 0xFFFFFFFF));
    for (int i = 0; i < 90; ++i) Tick(1.0f / 30);
    EXPECT_TRUE(Near(Pixel(150, 110), red));
    // The same colour again (alpha ignored) changes nothing.
    const u32 sameRed = 0x00800000;
    FrameSendMessage(bar, UI_CTL_PROGRESS_RECT_MSG_COLOR, (void *)&sameRed, nullptr);
    EXPECT_TRUE(Near(Pixel(150, 110), red));
    FrameDestroy(bar);
}

// A stat bar at {100, 100, 300, 120}: client 196 x 16 at (102, 102); sources 16 x 16 with a 5, b 4.
TEST_F(UiCtlProgressTest, StatBarSkinsTeamColourSecondaryAndMarkers) {
    const u32 bar = Make(0, UiCtlProgressStatProc, {100, 100, 300, 120});
    SetValue(bar, 0);
    // Skin 3 from none: source 3 (205429). Empty: p = 0, the image from -5 to 11; client 2 is column 7.
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)3, nullptr);
    EXPECT_TRUE(Near(Pixel(104, 110), ArtColor(205429, 7, 8)));
    EXPECT_TRUE(Near(Pixel(250, 110), ArtColor(205429, 15, 8)));
    // Skin 7 uses source 8 (205434); skin 9 none (plain).
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)7, nullptr);
    Tick(0.2f);
    EXPECT_TRUE(Near(Pixel(250, 110), ArtColor(205434, 15, 8)));
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)9, nullptr);
    EXPECT_TRUE(Near(Pixel(250, 110), 0xFF800080));
    // A team colour with skin 5: a colour-adjusted copy of 205435, unlike the plain source.
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)5, nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, (void *)2, nullptr);
    Tick(0.2f);
    const u32 team = Pixel(250, 110);
    EXPECT_FALSE(Near(team, ArtColor(205435, 15, 8)));
    EXPECT_FALSE(Near(team, 0xFF800080));
    // The secondary value below the maximum: source 7 (205433) in layer 5 over the bar, to 50.
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SECONDARY, (void *)50, nullptr);
    EXPECT_TRUE(Near(Pixel(120, 110), ArtColor(205433, 0, 8)));
    EXPECT_TRUE(Near(Pixel(250, 110), ArtColor(205433, 15, 8)));
    // Markers: bit 0 alone 205439, both 205441, bit 1 alone 205440 (rings 2 outside the client).
    const u32 border = ArtColor(205438, 0, 8);
    EXPECT_TRUE(Near(Pixel(100, 110), border));
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_MARKER_0, (void *)1, nullptr);
    EXPECT_TRUE(Near(Pixel(100, 110), ArtColor(205439, 0, 8)));
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_MARKER_1, (void *)1, nullptr);
    EXPECT_TRUE(Near(Pixel(100, 110), ArtColor(205441, 0, 8)));
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_MARKER_0, (void *)0, nullptr);
    EXPECT_TRUE(Near(Pixel(100, 110), ArtColor(205440, 0, 8)));
    TestExpectAssertion([&] { FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (void *)10, nullptr); },
                        "skin <= UI_CTL_PROGRESS_STAT_SKINS");
    TestExpectAssertion([&] { FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_COLOR_ID, (void *)9, nullptr); },
                        "colorId <= COLOR_IDS");
    FrameDestroy(bar);
}

} // namespace uictlprogress_test
