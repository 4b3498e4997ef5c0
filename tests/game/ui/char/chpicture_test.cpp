// Pictures of the card selector on the software device: the background strip (two caps and a middle, or
// two mirrored halves on a narrow frame) and the cards of the carousel.
#include "game/ui/char/chapi.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace chpicture_test {

constexpr u32 FILE_STRIP = 200570;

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
        for (u32 x : {10u, 60u, 150u})
            EXPECT_EQ(at(x, y), at(WIDTH - 1 - x, y)) << x << "," << y;
    EXPECT_NE(at(10, HEIGHT - 10), 0u);
    EXPECT_NE(at(10, HEIGHT - 10), at(150, HEIGHT - 10));
    EXPECT_EQ(at(150, HEIGHT - 10), at(WIDTH / 2, HEIGHT - 10));
    // Four rows of the art's cells over the strip's 256 units.
    EXPECT_NE(at(10, HEIGHT - 10), at(10, HEIGHT - 200));
    FrameDestroy(selector);
}

} // namespace chpicture_test
