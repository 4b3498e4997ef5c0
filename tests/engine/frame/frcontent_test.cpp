// Content layers: deferred rebuilds with the union of the masks, hidden frames and empty rects, fades
// (resumed, zero-length, destroying), the caret's blink, custom opacity and the modal backdrop.
#include "tests/engine/frame/frtestutil.h"

#include <gtest/gtest.h>

namespace frcontent_test {

namespace {

using frtest::FrameDrawTest;

// Each frame made here records the layer mask of every paint in m_paints, and the tests compare
// those masks or read the models the paint left in the layers.
class FrameContentTest : public FrameDrawTest {
protected:
    // The layers of every paint the frame got, in order.
    std::vector<u32> Paints(u32 id) {
        // Paints of all recorded frames share one list, so the masks are filtered by id; a test
        // clears m_paints to look only at what follows.
        std::vector<u32> masks;
        for (auto &p : m_paints)
            if (p.first == id) masks.push_back(p.second);
        return masks;
    }
    u32 MakeRecorded(u32 parent, u32 code, FrameRect rect, u32 styles = 0) {
        frtest::Behaviour b;
        b.paint = [this](u32 id, const FramePaintData &paint) {
            m_paints.push_back({id, paint.layers});
            // One quad goes into each layer the mask asks for, so a painted layer has a first
            // model for Alpha and Visible to read.
            for (u32 layer = 0; layer < FRAME_CONTENT_LAYERS; ++layer) {
                if (paint.layers & 1u << layer) frtest::AddColorQuad(id, layer, paint.client, 0xFF808080);
            }
        };
        return Make(parent, code, rect, styles, b);
    }
    u32 ModelCount(u32 id) {
        u32 n = 0;
        // A layer slot can be null, which counts as no models.
        for (FrameContentLayer *layer : Layers(id)) n += layer ? layer->m_models.Count() : 0;
        return n;
    }
    std::vector<FrameContentLayer *> Layers(u32 id) {
        TArray<FrameContentLayer *> &layers = FrameFromId(id)->m_content.m_layers;
        return std::vector<FrameContentLayer *>(layers.Ptr(), layers.Term());
    }
    // The layer must already hold a model, so render first. The result is the top byte of the
    // first submodel's ARGB colour, 0 to 255.
    u32 Alpha(u32 id, u32 layer) {
        return GrModelGetObject(FrameFromId(id)->m_content.m_layers[layer]->m_models[0])
                   ->m_submodel[0]
                   .color >>
               24;
    }
    u32 Visible(u32 id, u32 layer) {
        return GrModelGetObject(FrameFromId(id)->m_content.m_layers[layer]->m_models[0])
            ->m_submodel[0]
            .visible;
    }
    std::vector<std::pair<u32, u32>> m_paints;
};

TEST_F(FrameContentTest, InvalidationsBeforeAnUpdateRebuildOnceWithTheirUnion) {
    u32 f = MakeRecorded(0, 1, {0, 0, 50, 50});
    Render();
    EXPECT_EQ(Paints(f), (std::vector<u32>{0xffffffff}));
    m_paints.clear();
    // Bits 1 and 4 give 0x02 | 0x10 = 0x12; asking for bit 1 twice adds neither a queue entry nor
    // a second paint.
    FrameContentInvalidate(FrameFromId(f), 4, 1 << 1);
    FrameContentInvalidate(FrameFromId(f), 4, 1 << 4);
    FrameContentInvalidate(FrameFromId(f), 4, 1 << 1);
    EXPECT_EQ(FrameContentQueueCount(), 1u);
    Render();
    EXPECT_EQ(Paints(f), (std::vector<u32>{0x12}));
    // Nothing was invalidated since the last update, so the count of paints must stay at one.
    Render();
    EXPECT_EQ(Paints(f).size(), 1u);
}

TEST_F(FrameContentTest, HiddenFramesLoseTheirModelsAndRebuildTheirTreeWhenShown) {
    u32 f = MakeRecorded(0, 1, {0, 0, 50, 50});
    u32 child = MakeRecorded(f, 1, {0, 0, 20, 20});
    Render();
    EXPECT_GT(ModelCount(f), 0u);
    m_paints.clear();
    FrameShow(f, 0);
    Render();
    EXPECT_EQ(ModelCount(f), 0u);
    EXPECT_EQ(ModelCount(child), 0u);
    EXPECT_TRUE(Paints(f).empty());
    FrameShow(f, 1);
    Render();
    EXPECT_EQ(Paints(f), (std::vector<u32>{0xffffffff}));
    // Only the parent was shown again, yet the child lost its models too and must be painted in
    // full.
    EXPECT_EQ(Paints(child), (std::vector<u32>{0xffffffff}));
}

TEST_F(FrameContentTest, EmptyFrameRectIsNeverPaintedButEmptyClientIs) {
    u32 flat = MakeRecorded(0, 1, {0, 0, 50, 0});
    u32 inset = MakeRecorded(0, 2, {0, 0, 10, 10});
    frtest::g_behaviour[inset].other = [](const FrameMsgHdr &hdr, void *, void *out) -> i32 {
        if (hdr.msgId != FRAME_MSG_GET_INSETS) return 0;
        *(FrameInsets *)out = {5, 5, 5, 5};
        return 1;
    };
    // The handler was installed after the frame was made, so the position is invalidated to have
    // the new insets taken into account.
    FrameInvalidatePosition(inset);
    Render();
    EXPECT_TRUE(Paints(flat).empty());
    ASSERT_EQ(Paints(inset).size(), 1u);
}

TEST_F(FrameContentTest, FadesResumeFromTheCurrentOpacityAndZeroLengthFadesLandAtOnce) {
    u32 f = MakeRecorded(0, 1, {0, 0, 50, 50});
    Render();
    FrameRecord *frame = FrameFromId(f);
    FrameContentFade(frame, 1, 0, 2, 0);
    Render(1.0f);
    EXPECT_FLOAT_EQ(frame->m_content.m_opacity, 0.5f);
    // Halfway through the fade, 0.5 * 255 = 127.5 is rounded up to 128.
    EXPECT_EQ(Alpha(f, 0), 128u);
    // The same fade started again does not jump back to 1: opacity 0.5 lies 1 second into a 2
    // second fade, so the elapsed time starts there. Another 0.5 seconds gives 1 - 1.5 / 2 = 0.25.
    FrameContentFade(frame, 1, 0, 2, 0);
    EXPECT_FLOAT_EQ(frame->m_content.m_fadeElapsed, 1.0f);
    Render(0.5f);
    EXPECT_FLOAT_EQ(frame->m_content.m_opacity, 0.25f);
    // A length of zero must not be divided by; the next update lands on the target and unlinks the
    // fade.
    FrameContentFade(frame, 0, 1, 0, 0);
    Render(0.01f);
    EXPECT_FLOAT_EQ(frame->m_content.m_opacity, 1.0f);
    EXPECT_FALSE(frame->m_content.m_fadeLink.IsLinked());
    // Setting the opacity during a fade moves the fade to the matching point.
    FrameContentFade(frame, 1, 0, 2, 0);
    // From 1 to 0 over 2 seconds, 0.75 is reached after (1 - 0.75) * 2 = 0.5 seconds.
    FrameContentSetOpacity(frame, 0.75f);
    EXPECT_FLOAT_EQ(frame->m_content.m_fadeElapsed, 0.5f);
}

TEST_F(FrameContentTest, FadeWithFlagOneDestroysTheFrameOneUpdateLater) {
    u32 f = MakeRecorded(0, 1, {0, 0, 50, 50});
    Render();
    FrameContentFade(FrameFromId(f), 1, 0, 0.5f, 1);
    Render(0.5f);
    // The fade has reached its end in this update, but the frame is only transparent so far; the
    // next update destroys it.
    EXPECT_TRUE(FrameIsValid(f));
    EXPECT_TRUE(FrameGetState(f) & FRAME_STATE_TRANSPARENT);
    Render(0.1f);
    EXPECT_FALSE(FrameIsValid(f));
}

TEST_F(FrameContentTest, CaretLayerShowsOnlyWithTheFocusAndBlinks) {
    u32 f = MakeRecorded(0, 1, {0, 0, 50, 50});
    Render();
    // The caret layer is built like the others, but its model stays invisible until the frame has
    // the key focus.
    EXPECT_EQ(Visible(f, 7), 0u);
    FrameStateChange(FrameFromId(f), FRAME_STATE_KEY_FOCUS, 0, 0);
    // No render comes between, so the state change itself must switch the model on.
    EXPECT_EQ(Visible(f, 7), 1u);
    EXPECT_EQ(FrameContentGetCaretOwner(), FrameFromId(f));
    Render(0.3f);
    EXPECT_EQ(Visible(f, 7), 1u);
    Render(0.3f); // 0.6 s: past the half period
    EXPECT_EQ(Visible(f, 7), 0u);
    Render(0.3f);
    EXPECT_EQ(Visible(f, 7), 0u);
    Render(0.3f);
    // 1.2 seconds after the focus came, the next visible phase has begun.
    EXPECT_EQ(Visible(f, 7), 1u);
    // Rebuilt while hidden, the caret stays hidden.
    Render(0.3f);
    Render(0.3f);
    // At 1.8 seconds the caret is in a hidden phase again, and the newly built model must take
    // over that state.
    FrameContentInvalidate(FrameFromId(f), 4, 1 << 7);
    Render(0.01f);
    EXPECT_EQ(Visible(f, 7), 0u);
    FrameStateChange(FrameFromId(f), 0, FRAME_STATE_KEY_FOCUS, 0);
    EXPECT_EQ(FrameContentGetCaretOwner(), nullptr);
    EXPECT_EQ(Visible(f, 7), 0u);
}

TEST_F(FrameContentTest, CustomOpacityFrameIsToldWhileItsChildrenAreTinted) {
    u32 parent = MakeRecorded(0, 1, {0, 0, 50, 50});
    u32 child = MakeRecorded(parent, 1, {0, 0, 20, 20});
    std::vector<float> told;
    frtest::g_behaviour[parent].other = [&](const FrameMsgHdr &hdr, void *data, void *) -> i32 {
        if (hdr.msgId == FRAME_MSG_OPACITY) told.push_back(*(const float *)data);
        return 0;
    };
    FrameSetCustomOpacity(parent, true);
    Render();
    // The child's own change sends the parent no message, so the list holds just the parent's
    // value.
    FrameContentSetOpacity(FrameFromId(child), 0.5f);
    FrameContentSetOpacity(FrameFromId(parent), 0.5f);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FLOAT_EQ(told[0], 0.5f);
    // With custom opacity the parent's own models are not tinted; it is only told the value. The
    // child still multiplies both: 0.5 * 0.5 = 0.25, and 0.25 * 255 rounds to 64.
    EXPECT_EQ(Alpha(parent, 0), 255u);
    EXPECT_EQ(Alpha(child, 0), 64u); // 0.25
    EXPECT_FLOAT_EQ(FrameContentEffectiveOpacity(FrameFromId(child)), 0.25f);
}

TEST_F(FrameContentTest, ModalBackdropsShareOneMaterialAndDimTheScreen) {
    MakeSolid(0, 1, {0, 0, (float)WIDTH, (float)HEIGHT}, 0xFFC86432);
    u32 first = MakeRecorded(0, 2, {10, 10, 30, 30}, FRAME_STYLE_MODAL);
    EXPECT_TRUE(FrameContentHasMaterial());
    u32 second = MakeRecorded(0, 3, {40, 10, 60, 30}, FRAME_STYLE_MODAL);
    EXPECT_EQ(FrameContentBackdropCount(), 2u);
    Render(0.0f);
    FrameDestroy(second);
    // The first modal frame still uses the shared material, so destroying the second must not
    // release it.
    EXPECT_TRUE(FrameContentHasMaterial());
    Render(0.1f);
    // Together 0.3 seconds pass, beyond the 0.25 at which the backdrop reaches its full alpha of
    // 51.
    Render(0.2f);
    std::vector<u32> pixels = ReadPixels();
    // 0xC8, 0x64, 0x32 under black at alpha 51: each channel times 204 / 255.
    u32 dimmed = PixelAt(pixels, 150, 100);
    EXPECT_NEAR((int)(dimmed >> 16 & 0xFF), 160, 1);
    EXPECT_NEAR((int)(dimmed >> 8 & 0xFF), 80, 1);
    EXPECT_NEAR((int)(dimmed & 0xFF), 40, 1);
    // Pairs of age in milliseconds and expected alpha. The rise is not linear: at half the time it
    // is already 38, about three quarters of 51, and after 250 it stays at 51.
    const u32 ages[][2] = {{0, 0}, {125, 38}, {250, 51}, {400, 51}};
    for (auto &a : ages) EXPECT_EQ(FrameContentBackdropAlpha(a[0] / 1000.0f), a[1]) << a[0];
    FrameDestroy(first);
    EXPECT_FALSE(FrameContentHasMaterial());
    EXPECT_EQ(FrameContentBackdropCount(), 0u);
}

} // namespace

} // namespace frcontent_test
