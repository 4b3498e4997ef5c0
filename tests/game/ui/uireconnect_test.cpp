// The reconnect dialog and the countdown helpers.
#include "engine/controls/ctltext.h"
#include "engine/frame/frint.h"
#include "game/ui/uireconnect.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

namespace uireconnect_test {

namespace {

class UiReconnectTest : public UiTest {
protected:
    u32 Dialog(u32 parent, bool countdown) {
        // The first value switches the countdown on or off. The parameter block is a member, so it
        // stays valid for as long as the test runs.
        m_param = {countdown ? 1u : 0u, TextEncodeId(25)};
        const u32 id = FrameCreate(parent, 0, 7, UiReconnectProc, &m_param, nullptr);
        FrameSetPosition(id, {50, 50}, {300, 200});
        FrameUpdatePositions();
        Decode();
        return id;
    }
    std::u16string TimerText(u32 id) {
        TArray<wchar> text;
        CtlTextGetDecodedText(FrameGetChild(id, 2), &text);
        // An empty array has no string to read, so it gives an empty text.
        return text.Count() ? std::u16string(text.Ptr()) : u"";
    }
    static void Tick(float seconds) {
        FrameTickData tick{seconds, seconds};
        FrameMsgBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        Decode();
    }
    UiReconnectCreateParam m_param{};
};

TEST_F(UiReconnectTest, CountdownFormats) {
    // The format takes the floor and then drops the sign. Thus -2.5 becomes -3 and shows 00:03,
    // -75.5 becomes -76 and shows 01:16, while 12.5 becomes 12 and shows 00:12. A running
    // countdown therefore shows 00:01 until it reaches zero.
    struct Case {
        float value;
        const char16_t *text;
    } cases[] = {{-3, u"00:03"}, {-2.5f, u"00:03"}, {-0.25f, u"00:01"}, {-75.5f, u"01:16"},
                 {0, u"00:00"},  {-600, u"10:00"},  {12.5f, u"00:12"}};
    for (const Case &c : cases) EXPECT_EQ(DecodeNow(UiCountdownFormat(c.value)), c.text) << c.value;
    float countdown = 0;
    UiCountdownSet(&countdown, -3);
    EXPECT_EQ(UiCountdownGetSeconds(countdown), -3);
    // Advancing returns true only when the whole second changes, which tells the caller that the
    // shown text is out of date.
    EXPECT_FALSE(UiCountdownAdvance(&countdown, 0.5f)); // -2.5: floor still -3
    EXPECT_TRUE(UiCountdownAdvance(&countdown, 0.5f));  // -2
    EXPECT_EQ(UiCountdownGetSeconds(countdown), -2);
}

TEST_F(UiReconnectTest, CountdownKeepsYesDisabledForThreeSeconds) {
    const u32 parent = Parent();
    RecordNotes(parent);
    const u32 id = Dialog(parent, true);
    const u32 yes = FrameGetChild(id, 3);
    ASSERT_NE(yes, 0u);
    EXPECT_FALSE(FrameIsEnabled(yes));
    EXPECT_EQ(TimerText(id), u"00:03");
    std::vector<std::u16string> shown;
    // Six half-second ticks take the value from -3 through -2.5, -2, -1.5, -1 and -0.5 to 0. The
    // first five show 3, 2, 2, 1 and 1; the sixth removes the timer, so only five texts are
    // collected.
    for (int i = 0; i < 6; ++i) {
        Tick(0.5f);
        if (FrameGetChild(id, 2)) shown.push_back(TimerText(id));
    }
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"00:03", u"00:02", u"00:02", u"00:01", u"00:01"}));
    EXPECT_EQ(FrameGetChild(id, 2), 0u); // the timer is gone after three seconds
    EXPECT_TRUE(FrameIsEnabled(yes));
    Tick(1); // no longer listening
    // The buttons notify the parent 6 (Yes) and 7 (No).
    const FrameRect y = FrameGetFrameRect(yes), n = FrameGetFrameRect(FrameGetChild(id, 4));
    // The clicks go to the middle of each button through the real mouse path, so they also need
    // Yes to be enabled by now.
    Click((y.x0 + y.x1) / 2, (y.y0 + y.y1) / 2);
    Click((n.x0 + n.x1) / 2, (n.y0 + n.y1) / 2);
    EXPECT_EQ(Notes(id), (std::vector<std::pair<u32, u32>>{{6, 0}, {7, 0}}));
}

TEST_F(UiReconnectTest, OneLongTickEndsTheCountdownAtOnce) {
    const u32 id = Dialog(0, true);
    // The step goes from -3 past zero to 2, so the end has to be recognised by passing zero and
    // not by meeting it exactly.
    Tick(5);
    EXPECT_EQ(FrameGetChild(id, 2), 0u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(id, 3)));
}

TEST_F(UiReconnectTest, WithoutTheCountdownYesIsEnabledAtOnce) {
    const u32 id = Dialog(0, false);
    EXPECT_EQ(FrameGetChild(id, 2), 0u);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(id, 3)));
    // Child 2, the timer, is the only one of the codes 0 to 4 that is missing without a countdown.
    for (u32 code : {0u, 1u, 3u, 4u}) EXPECT_NE(FrameGetChild(id, code), 0u) << code;
    EXPECT_TRUE(FrameTestStyles(id, FRAME_STYLE_MODAL));
}

} // namespace

namespace {

// The layout: measured from its children, and arranged in the dialog's client rect: the icon and the
// message at the top, Yes and No in a row at the bottom right.
TEST_F(UiReconnectTest, LayoutMeasuresAndArrangesTheChildren) {
    const u32 id = Dialog(0, true);
    const FrameVec2 size = FrameMeasure(id, {800, 600});
    EXPECT_GT(size.x, 0);
    EXPECT_GT(size.y, 0);
    FrameUpdatePositions();
    const FrameRect client = FrameGetClientRect(id);
    const FrameRect icon = FrameGetFrameRect(FrameGetChild(id, 0));
    const FrameRect yes = FrameGetFrameRect(FrameGetChild(id, 3)),
                    no = FrameGetFrameRect(FrameGetChild(id, 4));
    // Y grows upwards: y1 is the top edge of Yes and y0 the bottom edge of the icon. The extra 1
    // leaves room for rounding.
    EXPECT_LT(yes.y1, icon.y0 + 1); // the buttons below the icon
    EXPECT_LT(yes.x1, no.x0 + 1);   // Yes left of No
    EXPECT_LE(no.x1, client.x1 + 0.5f);
    EXPECT_GE(yes.y0, client.y0 - 0.5f);
}

} // namespace

} // namespace uireconnect_test
