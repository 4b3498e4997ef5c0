// The art elements: the selection frame by state, the caption buttons' images, the bordered art panel and
// the loading screen's bottom bar, narrow and wide.
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frint.h"
#include "engine/gr/grgeoset.h"
#include "game/ui/uiart.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <functional>

namespace uiart_test {

namespace {

std::function<void(u32, const FramePaintData &)> s_paint;
i32 PaintProc(const FrameMsgHdr &hdr, void *data, void *out) {
    if (hdr.msgId == FRAME_MSG_PAINT && s_paint) s_paint(hdr.frameId, *(const FramePaintData *)data);
    return FrameDefProc(hdr, data, out);
}

class UiArtTest : public UiTest {
protected:
    void TearDown() override {
        s_paint = nullptr;
        UiTest::TearDown();
    }
};

TEST_F(UiArtTest, SelectionArtByState) {
    struct Case {
        bool selected, highlighted;
        u32 art; // 0: nothing
    } cases[] = {{false, false, 0}, {false, true, 122679}, {true, false, 122681}, {true, true, 122683}};
    for (const Case &c : cases) {
        i32 result = -1;
        s_paint = [&](u32 id, const FramePaintData &paint) {
            if (paint.layers & (1u << 4))
                result = UiArtDrawSelection(id, {20, 20, 80, 60}, 4, c.selected, c.highlighted, nullptr);
        };
        const u32 id = Make(0, PaintProc, {100, 100, 200, 180});
        Render();
        const std::vector<u32> px = ReadPixels();
        EXPECT_EQ(result, c.art ? 1 : 0);
        // The frame grows the rect by 2: x 118..182, y 118..162 on the screen.
        if (c.art) {
            EXPECT_TRUE(Near(PixelAt(px, 150, 140), GridColor(c.art, 1, 1))) << c.art;
            EXPECT_TRUE(Near(PixelAt(px, 119, 119), GridColor(c.art, 0, 2))) << c.art;
            EXPECT_TRUE(Near(PixelAt(px, 181, 161), GridColor(c.art, 2, 0))) << c.art;
        }
        EXPECT_FALSE(Near(PixelAt(px, 117, 140), GridColor(122679, 0, 1)));
        FrameDestroy(id);
    }
}

TEST_F(UiArtTest, CaptionButtonsShowTheirImagePushedOrNot) {
    struct Case {
        u32 styles;
        u32 image; // not pushed; pushed is one more
    } cases[] = {{0x20000, 0}, {0x1020000, 2}, {0x820000, 4}};
    for (const Case &c : cases) {
        const u32 id = Make(0, UiCaptionButtonProc, {100, 100, 121, 121}, c.styles);
        EXPECT_EQ(FrameGetInsets(id).x0, 0);
        Render();
        std::vector<u32> px = ReadPixels();
        EXPECT_TRUE(Near(PixelAt(px, 110, 110), ArtColor(143762, 21 * c.image + 10, 10))) << c.styles;
        Move(110, 110);
        Down(110, 110);
        Render();
        px = ReadPixels();
        EXPECT_TRUE(Near(PixelAt(px, 110, 110), ArtColor(143762, 21 * (c.image + 1) + 10, 10))) << c.styles;
        Up(300, 250);
        FrameDestroy(id);
    }
}

TEST_F(UiArtTest, BorderedPanelInsetsHitTestAndArt) {
    s_paint = nullptr;
    const u32 id = Make(0, PaintProc, {100, 100, 300, 250});
    FrameSubclass(id, UiArtFrameProc, 0);
    const FrameInsets in = FrameGetInsets(id);
    EXPECT_EQ((std::vector<float>{in.x0, in.y0, in.x1, in.y1}), (std::vector<float>{8, 10, 16, 14}));
    i32 result = 1;
    FrameMsgHitTest hit{{10, 10}, 200, 150, &result};
    FrameMsgSend(FrameFromId(id), FRAME_MSG_NC_HIT_TEST, &hit, nullptr);
    EXPECT_EQ(result, 0);
    Render();
    const std::vector<u32> px = ReadPixels();
    Keep(px, "panel");
    // The art's 32 x 32 cells: the middle part (art 42.7..85.3) left of its centre shows cell (1, 1).
    EXPECT_TRUE(Near(PixelAt(px, 160, 200), ArtColor(164437, 48, 48)));
    EXPECT_TRUE(Near(PixelAt(px, 105, 245), GridColor(164437, 0, 0)));
}

// The bar's art is 512 x 128 in four cells of 128 across: the caps show u 0..0.75 (cells 0 to 2) and the
// stretched middle u 0.75 (cell 3); the right cap is the left one mirrored.
TEST_F(UiArtTest, BottomBarCapsAndStretchedMiddle) {
    auto cell = [](u32 n) { return ArtColor(205455, 128 * n + 64, 64); };
    // Narrow: 400 wide, two caps of 200 (u up to 200 / 384), no middle.
    s_paint = [](u32 id, const FramePaintData &paint) {
        if (paint.layers & (1u << 2)) UiArtDrawBottomBar(id, {paint.width, paint.height}, 2);
    };
    u32 id = Make(0, PaintProc, {0, 50, 400, 250});
    Render();
    std::vector<u32> px = ReadPixels();
    Keep(px, "bottombar-narrow");
    EXPECT_TRUE(Near(PixelAt(px, 10, 200), cell(0)));
    EXPECT_TRUE(Near(PixelAt(px, 190, 200), cell(1))); // u = 0.49
    EXPECT_TRUE(Near(PixelAt(px, 210, 200), cell(1))); // mirrored
    EXPECT_TRUE(Near(PixelAt(px, 390, 200), cell(0)));
    EXPECT_EQ(PixelAt(px, 200, 110), 0xFF000000u); // below the band: 128 units along the frame's top
    FrameDestroy(id);

    // Wide: 1000 wide from x = -400; the screen shows frame x 400..800: the middle (one texel column,
    // u 0.75, stretched) up to 616, then the right cap from u 0.75 down.
    id = Make(0, PaintProc, {-400, 50, 600, 250});
    Render();
    px = ReadPixels();
    Keep(px, "bottombar-wide");
    EXPECT_NE(PixelAt(px, 100, 200), 0xFF000000u);
    EXPECT_EQ(PixelAt(px, 100, 200), PixelAt(px, 10, 200));
    EXPECT_EQ(PixelAt(px, 100, 200), PixelAt(px, 200, 200));
    EXPECT_TRUE(Near(PixelAt(px, 230, 200), cell(2))); // frame x 630: u = 0.72
    EXPECT_TRUE(Near(PixelAt(px, 395, 200), cell(1))); // frame x 795: u = 0.40
    FrameDestroy(id);
}

} // namespace

namespace {

// The quad with n texture-coordinate sets: vertex format, positions and each set's corners.
TEST_F(UiArtTest, QuadGeosetWithTwoTextureSets) {
    const FrameVec2 sizes[2] = {{1, 1}, {0.5f, 0.25f}}, origins[2] = {{0, 0}, {0.25f, 0.5f}};
    HGrGeoset geoset = UiArtQuadGeoset({40, 20}, 2, sizes, origins);
    ASSERT_NE(geoset, nullptr);
    const CIGrGeosetData *data = IGrGeosetGetObject(geoset)->m_data;
    EXPECT_EQ(data->m_vertexFvf, 0x301u);
    ASSERT_EQ(data->m_vertexCount, 4u);
    ASSERT_EQ(data->m_stride, 7 * sizeof(float));
    const float *v = (const float *)data->m_vertex.Ptr();
    const float expected[4][7] = {
        {0, 20, 0, 0, 0, 0.25f, 0.5f},
        {40, 20, 0, 1, 0, 0.75f, 0.5f},
        {0, 0, 0, 0, 1, 0.25f, 0.75f},
        {40, 0, 0, 1, 1, 0.75f, 0.75f},
    };
    for (u32 k = 0; k < 4; ++k)
        for (u32 i = 0; i < 7; ++i) EXPECT_EQ(v[k * 7 + i], expected[k][i]) << k << " " << i;
    EXPECT_EQ(data->m_index.Count(), 6u);
    HandleClose(geoset);
}

} // namespace

} // namespace uiart_test
