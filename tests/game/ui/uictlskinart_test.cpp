// The art the skins draw, read back from the software device: slider, scroll bar arrows, highlight
// variants, expand and plain buttons, tabs, the title label and the titled panel.
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "engine/frame/frint.h"
#include "game/ui/controls/uictlbtn.h"
#include "game/ui/controls/uictlskin.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uictlskinart_test {

namespace {

i32 PlainProc(const FrameMsgHdr &hdr, void *data, void *out) {
    return FrameDefProc(hdr, data, out);
}

using UiCtlSkinArtTest = UiTest;

TEST_F(UiCtlSkinArtTest, SliderTrackAndThumb) {
    const u32 slider = Make(0, UiCtlSliderProc, {100, 100, 300, 132});
    const CtlSliderRange range{0, 10};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, (void *)&range, nullptr);
    Render();
    std::vector<u32> px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 250, 116), GridColor(134729, 1, 1))); // the track, 16 high across the middle
    EXPECT_TRUE(Near(PixelAt(px, 116, 116), ArtColor(134730, 16, 16))); // the 32 x 32 thumb at the start
    // Disabled (the engine slider redraws its parts when they change; the test asks for the repaint).
    FrameEnable(slider, 0);
    FrameInvalidate(slider);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 250, 116), GridColor(205451, 1, 1)));
    EXPECT_TRUE(Near(PixelAt(px, 116, 116), ArtColor(205452, 16, 16)));
}

TEST_F(UiCtlSkinArtTest, ScrollBarArrowsByDirection) {
    const u32 vertical = Make(0, UiCtlScrollProc, {100, 100, 116, 200});
    const u32 horizontal = Make(0, UiCtlScrollProc, {200, 100, 300, 116}, 0x2000);
    Render();
    const std::vector<u32> px = ReadPixels();
    // Vertical: the forward arrow (image 1) at the bottom, the back arrow (image 0) at the top.
    EXPECT_TRUE(Near(PixelAt(px, 108, 108), ArtColor(134723, 24, 8)));
    EXPECT_TRUE(Near(PixelAt(px, 108, 192), ArtColor(134723, 8, 8)));
    // Horizontal: the forward arrow at the right end, from the horizontal set.
    EXPECT_TRUE(Near(PixelAt(px, 292, 108), ArtColor(134724, 24, 8)));
    EXPECT_TRUE(Near(PixelAt(px, 208, 108), ArtColor(134724, 8, 8)));
    (void)vertical;
    (void)horizontal;
}

TEST_F(UiCtlSkinArtTest, HighlightArtByClassFlags) {
    struct Case {
        u32 flags, art;
    } cases[] = {{0, 134698},
                 {UI_HIGHLIGHT_ART_2, 134696},
                 {UI_HIGHLIGHT_ART_4, 134697},
                 {UI_HIGHLIGHT_ART_10, 191395}};
    for (const Case &c : cases) {
        const u32 id = Make(0, PlainProc, {100, 100, 200, 160});
        FrameSubclass(id, UiCtlHighlightProc, c.flags);
        Render();
        const std::vector<u32> px = ReadPixels();
        EXPECT_TRUE(Near(PixelAt(px, 150, 130), GridColor(c.art, 1, 1))) << c.art;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSkinArtTest, ExpandAndPlainButtons) {
    const u32 expand = Make(0, UiCtlBtnExpandProc, {100, 100, 116, 116});
    EXPECT_TRUE(FrameTestStyles(expand, CTL_BTN_STYLE_CHECK | CTL_BTN_STYLE_CLICK_ON_DOWN));
    Render();
    std::vector<u32> px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 108, 108), ArtColor(193142, 8, 8))); // image 0
    CtlBtnSetChecked(expand, 1);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 108, 108), ArtColor(193142, 8, 24))); // image 2

    // The plain skin: nothing until hovered, the hover face, the pushed face.
    const u32 plain = Make(0, UiCtlPlainBtnProc, {200, 100, 280, 140});
    Render();
    px = ReadPixels();
    EXPECT_EQ(PixelAt(px, 240, 120), 0xFF000000u);
    Move(240, 120);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 240, 120), GridColor(134696, 1, 1)));
    Down(240, 120);
    Render();
    px = ReadPixels();
    EXPECT_TRUE(Near(PixelAt(px, 240, 120), GridColor(134698, 1, 1)));
    EXPECT_EQ(FrameGetInsets(plain).x0, 12); // 10, shifted right by 2 while pushed
    Up(240, 120);
}

TEST_F(UiCtlSkinArtTest, TabsTitleLabelAndTitledPanel) {
    const u32 pages = Make(0, UiCtlPageProc, {20, 20, 220, 180});
    const CtlPageItem first{TextEncodeId(25), 0, 0, UiCtlListProc, nullptr};
    const CtlPageItem second{TextEncodeId(26), 0, 1, UiCtlListProc, nullptr};
    CtlPageAddPage(pages, first);
    CtlPageAddPage(pages, second);
    const u32 title = Make(0, UiCtlTitleProc, {240, 20, 380, 60});
    const u32 panel = Make(0, PlainProc, {240, 100, 380, 200});
    FrameSubclass(panel, UiCtlTitledPanelProc, 0);
    Decode();
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "tabs");
    const FrameRect on = FrameGetFrameRect(FrameGetChild(pages, ~0u));
    const FrameRect off = FrameGetFrameRect(FrameGetChild(pages, ~1u));
    EXPECT_TRUE(Near(PixelAt(px, (u32)on.x0 + 3, (u32)on.y0 + 2), GridColor(134721, 0, 2)));
    EXPECT_TRUE(Near(PixelAt(px, (u32)off.x0 + 3, (u32)off.y0 + 2), GridColor(134722, 0, 2)));
    // The page body under the tabs.
    const FrameRect body = FrameGetFrameRect(CtlPageGetPageFrame(pages, 0));
    EXPECT_TRUE(Near(PixelAt(px, (u32)body.x0 + 3, (u32)body.y0 + 3), GridColor(134720, 0, 2)));
    // The title label's strip over its frame.
    EXPECT_TRUE(Near(PixelAt(px, 243, 23), GridColor(164469, 0, 2)));
    // The titled panel: its strip at y 188..204 (the frame's top 200 widened by 12 and less 8), x 245..375;
    // 16 high, the strip's grid shows its top and bottom rows only.
    EXPECT_TRUE(Near(PixelAt(px, 310, 190), GridColor(134732, 1, 2)));
    EXPECT_TRUE(Near(PixelAt(px, 310, 202), GridColor(134732, 1, 0)));
    (void)title;
}

} // namespace

} // namespace uictlskinart_test
