// The clock control: hidden in mode 0, the local time in mode 1, the server's time in mode 2, redrawn at
// once when the preference changes and every second otherwise.
#include "base/os/osutil.h"
#include "base/rtl/time.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "game/const/programmer/consttime.h"
#include "game/pref/prapi.h"
#include "game/ui/uiclock.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uiclock_test {

constexpr u64 SERVER_TIME = 133000000000000000ull;

class UiClockTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        m_hooks = UiSeamFakes();
        m_hooks.mission.missionCliGetServerTime = [] { return SERVER_TIME; };
        m_hooks.Register();
        PrefSetValue(PrefValue::ClockMode, 0);
    }
    void TearDown() override {
        UiSeamFakes::Reset();
        UiTest::TearDown();
    }
    static std::u16string Text(u32 label) {
        TArray<wchar> text;
        CtlTextGetCodedText(label, &text);
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    UiSeamFakes m_hooks;
};

TEST_F(UiClockTest, ModesAndImmediateRedraw) {
    const u32 clock = Make(0, UiClockFilterProc, {10, 10, 110, 40});
    const u32 label = FrameGetChild(clock, 0);
    ASSERT_NE(label, 0u);
    EXPECT_EQ(FrameTestStyles(label, 0xFFFFF000), 0xa4000u);
    EXPECT_EQ(FrameGetMouseFlags(clock), 0u);
    EXPECT_TRUE(FrameHasClass(label, CtlTextProc));

    // Nothing happens before the first second; then mode 0 hides the label.
    FrameTimerAdvanceAll(0.5f);
    EXPECT_TRUE(Text(label).empty());
    FrameTimerAdvanceAll(0.6f);
    EXPECT_FALSE(FrameIsShown(label));

    // A change of the mode redraws without waiting for the next second.
    PrefSetValue(PrefValue::ClockMode, 1);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_TRUE(FrameIsShown(label));
    EXPECT_EQ(Text(label), std::u16string(ConstTimeFormatClock(TimeGetFileTime(), OsTimeGetClockFormat())));

    PrefSetValue(PrefValue::ClockMode, 2);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_EQ(Text(label), std::u16string(ConstTimeFormatClock(SERVER_TIME, OsTimeGetClockFormat() | 8)));

    // Other preferences leave the timer alone.
    PrefSetValue(PrefValue::ClockMode, 0);
    PrefSetValue(PrefValue::VolMusic, 10);
    FrameTimerAdvanceAll(0.01f);
    EXPECT_FALSE(FrameIsShown(label));
    FrameDestroy(clock);
}

TEST_F(UiClockTest, MeasuresToTheAvailableSizeAndFillsIt) {
    const u32 clock = Make(0, UiClockFilterProc, {10, 10, 110, 40});
    EXPECT_EQ(FrameMeasure(clock, {70, 25}).x, 70);
    EXPECT_EQ(FrameMeasure(clock, {70, 25}).y, 25);
    FrameUpdatePositions();
    FrameVec2 size{};
    FrameGetLayout(FrameGetChild(clock, 0), nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 100);
    EXPECT_EQ(size.y, 30);
    FrameDestroy(clock);
}

} // namespace uiclock_test
