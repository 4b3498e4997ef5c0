// The cut scenes' effects: the letterbox bars' height by screen, a cut scene's start and end (skip button and
// count, bars, the black start and the caption), subtitles replaced before their time, a second start and a
// lone end (logged and ignored), the skip vote and the developer's key; and the screen flash.
#include "engine/controls/ctlimg.h"
#include "engine/text/text.h"
#include "game/gamemsg.h"
#include "game/ui/game/hud/gmcinematic.h"
#include "game/ui/game/hud/gmlabel.h"
#include "game/ui/game/hud/gmoverlay.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace gmcinematic_test {

// Frames of 1/50 s for that many seconds.
void Advance(f32 seconds) {
    for (; seconds > 0.001f; seconds -= 0.02f) HudHost::Step(seconds < 0.02f ? seconds : 0.02f);
}

class CinematicTest : public HudTest {
protected:
    u32 Effects(u32 styles = 0x80) {
        const u32 id = FrameCreate(m_host.View(), styles, 1, GmCinematicEffectsProc, nullptr, nullptr);
        FrameSetPosition(id, {0, 0}, FrameGetScreenSize());
        FrameUpdatePositions();
        return id;
    }
    static void Started(u32 value) {
        FrameBroadcastMessage(UI_MSG_CINEMATIC_STARTED, (void *)(unsigned_ptr)value, nullptr);
    }
    static void Ended() { FrameBroadcastMessage(UI_MSG_CINEMATIC_ENDED, nullptr, nullptr); }
    static void Subtitle(u32 ms) {
        const UiMsgCinematicSubtitle msg{TextEncode(8, {TextParamText(7, u"Words")}), ms};
        FrameBroadcastMessage(UI_MSG_CINEMATIC_SUBTITLE, (void *)&msg, nullptr);
    }
    static u32 Child(u32 frame, u32 code) { return FrameGetChild(frame, code); }
};

TEST_F(CinematicTest, TheBarsKeepTheWidePictureBetweenAnEighthAndAHalf) {
    struct Case {
        f32 w, h, bar;
    };
    const Case cases[] = {{1920, 1080, 67.5f}, {1024, 768, 107.24f}, {400, 300, 41.89f}, {300, 600, 150}};
    for (const Case &c : cases)
        EXPECT_NEAR(GmCinematicBarHeight(c.w, c.h), c.bar, 0.01f) << c.w << "x" << c.h;
    const FrameInsets margins = GmCinematicGetBarMargins();
    EXPECT_NEAR(margins.y0, 41.89f, 0.01f);
    EXPECT_EQ(margins.y1, margins.y0);
    EXPECT_EQ(margins.x0, 0);
}

TEST_F(CinematicTest, ACutSceneBringsBarsSkipAndCaptionAndTakesThemAway) {
    const u32 fx = Effects();
    Started(0);
    FrameUpdatePositions();
    const u32 skip = Child(fx, CHILD_BUTTON_SKIP), count = Child(fx, CHILD_TEXT_SKIP_COUNT);
    ASSERT_NE(skip, 0u);
    ASSERT_NE(count, 0u);
    EXPECT_FALSE(FrameIsShown(count));
    const f32 bar = GmCinematicBarHeight(FrameGetScreenSize().x, FrameGetScreenSize().y);
    const FrameRect bottom = FrameGetFrameRect(Child(fx, CHILD_IMAGE_BAR_BOTTOM));
    const FrameRect top = FrameGetFrameRect(Child(fx, CHILD_IMAGE_BAR_TOP));
    EXPECT_NEAR(bottom.y1 - bottom.y0, bar, 0.01f);
    EXPECT_NEAR(top.y0, FrameGetScreenSize().y - bar, 0.01f);
    const FrameRect button = FrameGetFrameRect(skip);
    EXPECT_NEAR(button.x1, FrameGetScreenSize().x, 0.01f);
    EXPECT_NEAR(button.y0, 0, 0.01f);
    // A fresh start is black at once and shows its caption.
    EXPECT_NEAR(FrameGetOpacity(Child(fx, CHILD_IMAGE_OVERLAY)), 1.0f, 0.001f);
    EXPECT_NE(Child(fx, CHILD_CAPTION), 0u);
    // Votes: the count shows while it is not 0.
    UiMsgCinematicPrepare votes{2, 5};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_PREPARE, &votes, nullptr);
    EXPECT_TRUE(FrameIsShown(count));
    votes.a = 0;
    FrameBroadcastMessage(UI_MSG_CINEMATIC_PREPARE, &votes, nullptr);
    EXPECT_FALSE(FrameIsShown(count));
    EXPECT_TRUE(FrameIsValid(skip));
    Ended();
    EXPECT_FALSE(FrameIsValid(skip));
    EXPECT_FALSE(FrameIsValid(count));
    EXPECT_EQ(Child(fx, CHILD_IMAGE_BAR_BOTTOM), 0u);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_BAR_TOP), 0u);
    EXPECT_EQ(Child(fx, CHILD_CAPTION), 0u);
    const u32 overlay = Child(fx, CHILD_IMAGE_OVERLAY);
    Advance(0.25f);
    EXPECT_NEAR(FrameGetOpacity(overlay), 0.5f, 0.06f);
    Advance(0.3f);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_OVERLAY), 0u);
    // A resumed scene keeps its caption when it ends, and a second start or a lone end changes nothing.
    const UiMsgCinematicText text{TextEncode(8, {TextParamText(7, u"Big")}), nullptr, 3000};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_TEXT, (void *)&text, nullptr);
    Started(1);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_OVERLAY), 0u);
    const u32 button2 = Child(fx, CHILD_BUTTON_SKIP);
    Started(0);
    EXPECT_EQ(Child(fx, CHILD_BUTTON_SKIP), button2);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_OVERLAY), 0u);
    Ended();
    EXPECT_NE(Child(fx, CHILD_CAPTION), 0u);
    Ended();
    EXPECT_EQ(Child(fx, CHILD_BUTTON_SKIP), 0u);
}

TEST_F(CinematicTest, AReplacedSubtitleRestartsItsTimer) {
    const u32 fx = Effects();
    Subtitle(2000);
    const u32 first = Child(fx, CHILD_TEXT_SUBTITLE);
    ASSERT_NE(first, 0u);
    Advance(1.5f);
    Subtitle(2000);
    EXPECT_FALSE(FrameIsValid(first));
    ASSERT_NE(Child(fx, CHILD_TEXT_SUBTITLE), 0u);
    Advance(1.0f);
    EXPECT_NE(Child(fx, CHILD_TEXT_SUBTITLE), 0u);
    Advance(1.1f);
    EXPECT_EQ(Child(fx, CHILD_TEXT_SUBTITLE), 0u);
}

TEST_F(CinematicTest, TheSkipVoteTheDevelopersKeyAndTheFades) {
    State().developer = 1;
    const u32 fx = Effects(0x80 | GM_CINEMATIC_STYLE_BLACK);
    // The view started under a cut scene: black from the start.
    EXPECT_NEAR(FrameGetOpacity(Child(fx, CHILD_IMAGE_OVERLAY)), 1.0f, 0.001f);
    Started(1);
    const u32 skip = Child(fx, CHILD_BUTTON_SKIP);
    FrameNotifyParent(skip, FRAME_NOTIFY_EX, 0, 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"CinematicCliRequestSkip"});
    EXPECT_FALSE(FrameIsEnabled(skip));
    // Ctrl+Shift+key 66 toggles the bars for a developer.
    EXPECT_NE(Child(fx, CHILD_IMAGE_BAR_BOTTOM), 0u);
    Press(GM_CINEMATIC_DEV_KEY, GM_CINEMATIC_DEV_MODIFIERS);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_BAR_BOTTOM), 0u);
    FrameBroadcastMessage(UI_MSG_CINEMATIC_BARS, (void *)1, nullptr);
    EXPECT_NE(Child(fx, CHILD_IMAGE_BAR_TOP), 0u);
    // The black start fades back over 2 s; a fade to a colour over 1 s, then back over 2 s.
    UiMsgCinematicFade back{2};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_FADE, &back, nullptr);
    Advance(2.1f);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_OVERLAY), 0u);
    UiMsgCinematicLetterbox toColor{1, 0xFF204080, 7};
    FrameBroadcastMessage(UI_MSG_CINEMATIC_LETTERBOX, &toColor, nullptr);
    Advance(0.5f);
    EXPECT_NEAR(FrameGetOpacity(Child(fx, CHILD_IMAGE_OVERLAY)), 0.5f, 0.06f);
    Advance(0.6f);
    FrameBroadcastMessage(UI_MSG_CINEMATIC_FADE, &back, nullptr);
    Advance(1);
    EXPECT_NEAR(FrameGetOpacity(Child(fx, CHILD_IMAGE_OVERLAY)), 0.5f, 0.06f);
    Advance(1.1f);
    EXPECT_EQ(Child(fx, CHILD_IMAGE_OVERLAY), 0u);
    // A fade without an overlay does nothing.
    FrameBroadcastMessage(UI_MSG_CINEMATIC_FADE, &back, nullptr);
    FrameBroadcastMessage(UI_MSG_CINEMATIC_SKIPPABLE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(skip));
}

TEST_F(CinematicTest, TheFlashIsMouseTransparentAndGoneAfterAQuarterSecond) {
    const GmOverlayShow show{0xFFFF8080, 1};
    const u32 flash = FrameCreate(m_host.View(), 128, 9, GmOverlayProc, (void *)&show, nullptr);
    ASSERT_NE(flash, 0u);
    FrameSetPosition(flash, {0, 0}, FrameGetScreenSize());
    FrameSetLayer(flash, 1);
    FrameFadeOpacity(flash, 0.5f, 0, 0.25f, 5);
    FrameUpdatePositions();
    EXPECT_EQ(FrameGetMouseFlags(flash), 0u);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "hud_flash");
    // Half of 0xFF8080 over black.
    const u32 pixel = PixelAt(px, 200, 150);
    const u32 r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    EXPECT_TRUE(r > 0x60 && r < 0x90 && g == b && g * 2 > r - 4 && g * 2 < r + 4) << std::hex << pixel;
    Advance(0.2f);
    EXPECT_TRUE(FrameIsValid(flash));
    Advance(0.1f);
    EXPECT_FALSE(FrameIsValid(flash));
}

TEST_F(CinematicTest, PictureTheLetterboxWithASubtitle) {
    const u32 fx = Effects();
    Started(1);
    Subtitle(5000);
    for (int i = 0; i < 3; ++i) {
        Advance(1.0f / 60);
        Render();
    }
    const std::vector<u32> px = ReadPixels();
    Keep(px, "hud_letterbox");
    const f32 bar = GmCinematicBarHeight(FrameGetScreenSize().x, FrameGetScreenSize().y);
    // Black bars at the bottom and top edges (left of the skip button), the subtitle's text in the lower one.
    EXPECT_TRUE(Near(PixelAt(px, 5, 2), 0xFF000000));
    EXPECT_TRUE(Near(PixelAt(px, 5, 297), 0xFF000000));
    const FrameRect sub = FrameGetFrameRect(Child(fx, CHILD_TEXT_SUBTITLE));
    EXPECT_GT(sub.y0, 0);
    EXPECT_LT(sub.y1, bar);
    EXPECT_NEAR((sub.x0 + sub.x1) / 2, 200, 1);
    bool lit = false;
    for (u32 x = (u32)sub.x0; x < (u32)sub.x1 && !lit; ++x)
        for (u32 y = (u32)sub.y0; y < (u32)sub.y1 && !lit; ++y)
            lit = (PixelAt(px, x, y) & 0xFFFFFF) > 0x404040;
    EXPECT_TRUE(lit) << "the subtitle draws";
}

TEST_F(CinematicTest, TheLayerShowsWhatIsBelowIt) {
    // It covers the whole view: outside a cut scene nothing of it draws, between the bars of one neither. The
    // layer stands on the root here, with the host's view hidden, so that only the cleared screen is below.
    FrameShow(m_host.View(), 0);
    const u32 id = FrameCreate(0, 0x80, 1, GmCinematicEffectsProc, nullptr, nullptr);
    FrameSetPosition(id, {0, 0}, FrameGetScreenSize());
    FrameUpdatePositions();
    constexpr u32 BELOW = 0xFF3060A0;
    for (int cut = 0; cut < 2; ++cut) {
        if (cut) Started(1); // a resumed cut scene: the bars without the black start
        for (int i = 0; i < 3; ++i) {
            Advance(1.0f / 60);
            Render(BELOW);
        }
        const std::vector<u32> px = ReadPixels();
        EXPECT_TRUE(Near(PixelAt(px, 200, 150), BELOW)) << std::hex << PixelAt(px, 200, 150) << " cut " << cut;
    }
}

} // namespace gmcinematic_test
