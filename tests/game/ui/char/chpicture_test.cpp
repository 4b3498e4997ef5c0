// Pictures of the card selector on the software device: the background strip (two caps and a middle, or
// two mirrored halves on a narrow frame) and the cards of the carousel.
#include "engine/gr/grdev.h"
#include "game/net/cli/gcint.h"
#include "game/ui/char/chapi.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace chpicture_test {

constexpr u32 FILE_STRIP = 200570, FILE_EMPTY_CARD = 164398;

class CharPictureTest : public UiTest {
protected:
    u32 Selector(FrameRect rect) {
        const u32 id = Make(0, UiCharSelectorProc, rect);
        FrameShow(id, 1);
        return id;
    }
};

TEST_F(CharPictureTest, StripIsTwoCapsOrTwoMirroredHalves) {
    // The art is 1024 x 512; its cells of 256 x 128 each have a colour of their own, so the cap's first
    // cell (u 0..0.25 of the art, v near 1) tells which part of the art a pixel shows.
    const u32 selector = Selector({0, 0, (float)WIDTH, (float)HEIGHT});
    Render();
    const std::vector<u32> pixels = ReadPixels();
    Keep(pixels, "selector_strip_narrow");
    // Rows of the read-back run from the bottom up.
    auto at = [&](u32 x, u32 yFromTop) { return pixels[(HEIGHT - 1 - yFromTop) * WIDTH + x] & 0xFFFFFF; };
    // Above the strip (256 units high at the bottom) the frame shows nothing.
    EXPECT_EQ(at(WIDTH / 2, 10), 0u);
    // The frame is narrower than two caps: the halves mirror each other around the middle, each running from
    // the art's first column (the outer edge) into its second.
    for (u32 y : {HEIGHT - 10, HEIGHT - 200})
        for (u32 x : {10u, 60u, 150u}) EXPECT_EQ(at(x, y), at(WIDTH - 1 - x, y)) << x << "," << y;
    EXPECT_NE(at(10, HEIGHT - 10), 0u);
    EXPECT_NE(at(10, HEIGHT - 10), at(150, HEIGHT - 10));
    EXPECT_EQ(at(150, HEIGHT - 10), at(WIDTH / 2, HEIGHT - 10));
    // Four rows of the art's cells over the strip's 256 units.
    EXPECT_NE(at(10, HEIGHT - 10), at(10, HEIGHT - 200));
    FrameDestroy(selector);
}

// Three characters on the carousel: with render-target textures each card shows its own picture (the
// region's art behind the character); without them every card shows the empty card.
TEST_F(CharPictureTest, CardsShowTheirPortraitsOrTheEmptyCardWithoutRenderTargets) {
    std::vector<u32> pictures[2];
    for (u32 targets : {1u, 0u}) {
        const u32 caps = GrDeviceGetMetric(m_device, GR_METRIC_CAPS);
        if (!targets)
            GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS,
                                  caps & ~DX_CAPS_RENDER_TARGET_TEXTURES);
        const u32 selector = Selector({0, 0, (float)WIDTH, (float)HEIGHT});
        GcCharacterInfo records[3] = {};
        const char16_t *names[3] = {u"Ana", u"Bo", u"Cy"};
        for (u32 i = 0; i < 3; ++i) {
            std::copy(names[i], names[i] + 3, records[i].name);
            UiCharSlotNote note = {&records[i], nullptr};
            FrameSendMessage(selector, UI_CHAR_SELECTOR_MSG_ADD, &note, nullptr);
        }
        FrameSendMessage(selector, UI_CHAR_SELECTOR_MSG_SELECT, (void *)u"Bo", nullptr);
        for (u32 pass = 0; pass < 45; ++pass) {
            float elapsed = 1.0f / 60;
            FrameMsgBroadcast(FRAME_MSG_UPDATE, nullptr, nullptr);
            FrameMsgBroadcast(FRAME_MSG_RENDER, &elapsed, nullptr);
            Render();
        }
        pictures[targets] = ReadPixels();
        Keep(pictures[targets], targets ? "selector_cards" : "selector_cards_no_targets");
        FrameDestroy(selector);
        GrDeviceSetModeMetric(m_device, GR_MODE_HIDDEN, GR_METRIC_CAPS, caps);
    }
    // The cards' centres: the chosen one in the middle, one on each side.
    const u32 centres[3] = {143, WIDTH / 2, 257}, y = 149;
    const UiContentArt *empty = UiContentArtFind(FILE_EMPTY_CARD);
    ASSERT_NE(empty, nullptr);
    const u32 emptyColor = ArtColor(FILE_EMPTY_CARD, empty->width / 2, empty->height / 2) | 0xFF000000;
    for (u32 x : centres) {
        const u32 portrait = PixelAt(pictures[1], x, y), none = PixelAt(pictures[0], x, y);
        EXPECT_TRUE(Near(none, emptyColor)) << x << std::hex << " " << none << " " << emptyColor;
        EXPECT_FALSE(Near(portrait, emptyColor)) << x;
        EXPECT_TRUE(Near(portrait, PixelAt(pictures[1], centres[1], y))) << x;
        // Between the cards the strip shows through.
        EXPECT_TRUE(Near(PixelAt(pictures[1], x + 28, y), PixelAt(pictures[0], x + 28, y))) << x;
    }
}

} // namespace chpicture_test
