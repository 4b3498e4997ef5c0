// The slider: dragging with the snap on release, paging on the frame timer, keys, range changes, measure
// and the thumb's picture at the rounded value.
#include "engine/controls/ctlslider.h"
#include "tests/engine/controls/ctltestutil.h"
#include "tests/testutil.h"

namespace ctlslider_test {

namespace {

using NoteList = std::vector<std::pair<u32, u32>>;

class CtlSliderTest : public CtlFrameTest {
protected:
    // 108 wide: a travel of 100 for the thumb of 8.
    u32 Slider(CtlSliderRange range, u32 styles = 0, FrameRect rect = {100, 100, 208, 116}) {
        u32 parent = Parent();
        RecordNotes(parent);
        return Make(parent, CtlSliderProc, rect, styles, &range);
    }
};

TEST_F(CtlSliderTest, DragShowsTheRoundedValueAndSnapsOnRelease) {
    u32 slider = Slider({0, 10});
    Render();
    Move(104, 108);
    Down(104, 108); // on the thumb's centre
    Move(130, 108, 1); // fraction 0.26: value 3
    EXPECT_EQ(Notes(slider), (NoteList{{6, 0}, {7, 3}}));
    EXPECT_EQ(CtlBtnIsChecked(slider), 3u);
    Render();
    std::vector<u32> pixels = ReadPixels();
    // The thumb stands at 3/10 of the travel (x 30 to 38), the track shows elsewhere.
    EXPECT_PRED2(Near, PixelAt(pixels, 100 + 34, 114), 0xFF808080u);
    EXPECT_EQ(PixelAt(pixels, 100 + 28, 114), 0xFF000000u);
    EXPECT_PRED2(Near, PixelAt(pixels, 100 + 60, 108), 0xFFC8C8C8u);
    Up(130, 108);
    EXPECT_EQ(Notes(slider), (NoteList{{6, 0}, {7, 3}, {8, 3}}));
}

TEST_F(CtlSliderTest, PagingStepsAtOnceThenAfterAQuarterThenAtTheRangeRate) {
    u32 slider = Slider({0, 10});
    Render();
    Move(190, 108);
    Down(190, 108); // target (90 - 4) / 100 = 0.86
    EXPECT_EQ(Notes(slider), (NoteList{{6, 0}, {7, 1}}));
    FrameTimerAdvanceAll(0.125f);
    EXPECT_EQ(Notes(slider).size(), 2u);
    FrameTimerAdvanceAll(0.125f);
    EXPECT_EQ(Notes(slider).back(), (std::pair<u32, u32>{7, 2}));
    for (int i = 0; i < 10; ++i) FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(CtlBtnIsChecked(slider), 9u); // the nearest step to the target
    Move(130, 108, 1); // retarget: back to 0.26
    for (int i = 0; i < 10; ++i) FrameTimerAdvanceAll(0.1f);
    EXPECT_EQ(CtlBtnIsChecked(slider), 9u); // the timer stopped when it could not move
    Up(130, 108);
    EXPECT_EQ(Notes(slider).back(), (std::pair<u32, u32>{8, 9}));
}

TEST_F(CtlSliderTest, ValuesKeysRangesAndMeasure) {
    u32 slider = Slider({0, 100}, CTL_STYLE_TAB_STOP);
    CtlBtnSetChecked(slider, 50);
    CtlBtnSetChecked(slider, 50);
    EXPECT_TRUE(Notes(slider).empty());
    CtlSliderRange narrow{0, 10};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, &narrow, nullptr);
    EXPECT_EQ(CtlBtnIsChecked(slider), 5u); // the fraction stays
    FrameSetKeyFocus(slider);
    Key(CTL_KEY_RIGHT);
    Key(CTL_KEY_UP);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Notes(slider), (NoteList{{7, 6}, {7, 5}, {7, 4}}));
    FrameVec2 size = FrameMeasure(slider, {0, 0});
    EXPECT_EQ(size.x, 80);
    EXPECT_EQ(size.y, 16);
    u32 vertical = Slider({0, 10}, CTL_SLIDER_STYLE_VERTICAL);
    size = FrameMeasure(vertical, {0, 0});
    EXPECT_EQ(size.x, 8);
    EXPECT_EQ(size.y, 40);

    // A range of one value: min, and nothing divides by zero.
    u32 single = Slider({7, 7}, CTL_STYLE_TAB_STOP, {100, 200, 208, 216});
    CtlBtnSetChecked(single, 7);
    FrameSetKeyFocus(single);
    Key(CTL_KEY_RIGHT);
    Render();
    Click(150, 208);
    EXPECT_EQ(CtlBtnIsChecked(single), 7u);
    EXPECT_EQ(Notes(single), (NoteList{{6, 0}, {8, 7}}));
    TestExpectAssertion([&] { CtlBtnSetChecked(slider, 11); }, "value <= m_range.max");
}

} // namespace

} // namespace ctlslider_test
