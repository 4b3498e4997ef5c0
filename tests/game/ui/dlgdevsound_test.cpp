// The game master's tool windows: the sound-distance dialog's rows, values and the distance model it
// sets in the sound system; the text-style dialog's descriptions and list.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frint.h"
#include "engine/sound/sndmain.h"
#include "game/ui/dialog/dlgdevsound.h"
#include "game/ui/uiseam.h"
#include "tests/game/ui/uiseamtestutil.h"
#include "tests/game/ui/uitestutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dlgdevsound_test {

// Read by the faked game master query each time it is called, so a test can change it between two
// calls; SetUp puts it back to 1.
u32 s_gameMaster = 1;

// The sound system's distance categories, which the dialog edits in place.
SndDistanceCategory *Categories() {
    u32 count = 0;
    SndDistanceCategory *rows = SndGetDistanceCategories(&count);
    // The loops below index the table with the literal 23, so a table of another size has to fail
    // here first.
    EXPECT_EQ(count, 23u);
    return rows;
}

// Fixture for both tool windows: the game master query is faked through the UI seam, while the
// sound system's category table is the real one and outlives a test. That is why SetUp fills it
// and TearDown zeroes it.
class DlgDevSoundTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SndDistanceCategory *rows = Categories();
        // Gives -5, -105 and so on down to -2205: no entry is 0, so the zeros a test later finds
        // must come from opening the dialog.
        for (u32 i = 0; i < 23; ++i) rows[i].distance = -100 * (i32)i - 5;
        // A distance model the dialog does not set, so that a test sees when it sets one.
        SndSetRolloff(1, 1, 1, 1);
        s_gameMaster = 1;
        m_hooks = UiSeamFakes();
        // The lambda captures nothing and reads the static, so changing s_gameMaster takes effect
        // without registering the hooks again.
        m_hooks.mission.missionCliIsGameMaster = [] { return s_gameMaster; };
        m_hooks.Register();
        FrameFormRegisterPart();
        m_view = Make(0, frinput::Proc, {0, 0, 400, 300});
    }
    void TearDown() override {
        UiSeamFakes::Reset();
        for (u32 i = 0; i < 23; ++i) Categories()[i].distance = 0;
        UiTest::TearDown();
        FrameFormReset();
        g_frameFormSeam.Register(nullptr);
    }
    // Returns a label's text without the last element, the terminator; an empty array gives an
    // empty string. Each wide character is cut to one byte, which is enough for the ASCII texts
    // compared here.
    static std::string Text(u32 label) {
        TArray<wchar> text;
        CtlTextGetCodedText(label, &text);
        std::string out;
        for (u32 i = 0; i + 1 < text.Count(); ++i) out += (char)text[i];
        return out;
    }
    UiSeamFakes m_hooks;
    u32 m_view = 0;
};

TEST_F(DlgDevSoundTest, RowsStartValuesAndToggle) {
    s_gameMaster = 0;
    EXPECT_EQ(DlgDevSoundToggle(m_view), 0u);
    EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CHILD_DEV_SOUND), 0u);
    s_gameMaster = 1;
    const u32 dialog = DlgDevSoundToggle(m_view);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(FrameGetChild(m_view, GM_VIEW_CHILD_DEV_SOUND), dialog);
    EXPECT_TRUE(FrameTestStyles(dialog, FRAME_STYLE_POPUP));
    // The derived lines follow from the start values: 30% of 90 is 27.00 and 1200% of 90 is
    // 1080.00.
    struct Case {
        u32 code;
        std::string text;
    } cases[] = {{0, "FallOff"},   {2, "1.00"},   {3, "MinDist"}, {5, "30%"},
                 {6, "MaxDist"},   {8, "1200%"},  {9, "DefDist"}, {11, "90'"},
                 {12, "DefMinDist: 27.00'"},      {13, "DefMaxDist: 1080.00'"},
                 {14, "default"},  {16, "0"},     {14 + 3 * 22, "speech"}, {16 + 3 * 22, "0"}};
    for (const Case &c : cases) EXPECT_EQ(Text(FrameGetChild(dialog, c.code)), c.text) << c.code;
    // The call returns those of the asked bits that are set, hence the comparison with the whole
    // mask. The first label has both bits, the second row's label only 0x20000.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(dialog, 0), 0xA0000) == 0xA0000);
    EXPECT_EQ(FrameTestStyles(FrameGetChild(dialog, 3), 0xA0000), 0x20000u);
    // Opening the dialog starts every category from 0.
    for (u32 i = 0; i < 23; ++i) EXPECT_EQ(Categories()[i].distance, 0) << Categories()[i].name;
    u32 children = 0;
    // Walks the direct children: 4 rows of 3, 2 derived lines and 23 categories of 3 make 83.
    for (u32 child = FrameGetRelative(dialog, 1, 0); child; child = FrameGetRelative(dialog, 5, child)) ++children;
    EXPECT_EQ(children, 83u);
    // The form places the rows 24 units apart from the top.
    FrameSetPosition(dialog, {10, 10}, {404, 700});
    FrameUpdatePositions();
    const FrameRect first = FrameGetFrameRect(FrameGetChild(dialog, 0));
    const FrameRect second = FrameGetFrameRect(FrameGetChild(dialog, 3));
    // y grows upwards, so the upper row has the larger y1.
    EXPECT_EQ(first.y1 - second.y1, 24);
    EXPECT_EQ(FrameGetFrameRect(FrameGetChild(dialog, 1)).x0 - first.x0, 124);
    // Still the 1 from SetUp: opening alone leaves the distance model untouched, only a slider
    // change sets it.
    EXPECT_EQ(SndGetDefaultDistance(), 1.0f); // no model set yet
    // The key again closes it.
    EXPECT_EQ(DlgDevSoundToggle(m_view), 0u);
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Sends the notifications a slider would send to the dialog: 7 carries a changed value, 8 a
// release. Each change must show in the row's own value, in the derived lines and in the sound
// system.
TEST_F(DlgDevSoundTest, SlidersSetTheModelAndTheCategories) {
    const u32 dialog = DlgDevSoundToggle(m_view);
    FrameNotifyParent(FrameGetChild(dialog, 4), 7, 50, 0); // MinDist
    EXPECT_EQ(Text(FrameGetChild(dialog, 5)), "50%");
    EXPECT_EQ(Text(FrameGetChild(dialog, 12)), "DefMinDist: 45.00'");
    // The model {fall-off 1, minimum 0.5, maximum 12, default distance 1080}: audible to 12 x 1080.
    EXPECT_EQ(SndGetDefaultDistance(), 1080.0f);
    EXPECT_EQ(SndGetAudibleRangeSq(), 12960.0f * 12960.0f);
    FrameNotifyParent(FrameGetChild(dialog, 1), 7, 250, 0); // FallOff
    EXPECT_EQ(Text(FrameGetChild(dialog, 2)), "2.50");
    FrameNotifyParent(FrameGetChild(dialog, 10), 8, 7, 0); // released: not a change
    EXPECT_EQ(Text(FrameGetChild(dialog, 11)), "90'");
    FrameNotifyParent(FrameGetChild(dialog, 10), 7, 7, 0); // DefDist
    EXPECT_EQ(Text(FrameGetChild(dialog, 11)), "7'");
    // 1200% of 7 is 84, and the audible range becomes 12 x 84 = 1008.
    EXPECT_EQ(Text(FrameGetChild(dialog, 13)), "DefMaxDist: 84.00'");
    EXPECT_EQ(SndGetDefaultDistance(), 84.0f);
    EXPECT_EQ(SndGetAudibleRangeSq(), 1008.0f * 1008.0f);
    // Category 5's slider is child 30. The negative value travels as u32 and must arrive in the
    // table as signed -1200.
    FrameNotifyParent(FrameGetChild(dialog, 14 + 3 * 5 + 1), 7, (u32)-1200, 0); // "skills"
    EXPECT_EQ(Categories()[5].distance, -1200);
    EXPECT_STREQ(Categories()[5].name, "skills");
    EXPECT_EQ(Text(FrameGetChild(dialog, 14 + 3 * 5 + 2)), "-1200");
    FrameDestroy(dialog);
    // The values stay for the next opening; restore the start values for the other tests.
    u32 params[4];
    // Read after the dialog is destroyed: the fall-off of 250 is kept outside the frame.
    DlgDevSoundGetParams(params);
    EXPECT_EQ(params[0], 250u);
    const u32 again = DlgDevSoundToggle(m_view);
    // Only the three values changed above are put back; the maximum was never moved from 1200.
    FrameNotifyParent(FrameGetChild(again, 1), 7, 100, 0);
    FrameNotifyParent(FrameGetChild(again, 4), 7, 30, 0);
    FrameNotifyParent(FrameGetChild(again, 10), 7, 90, 0);
    EXPECT_EQ(Text(FrameGetChild(again, 5)), "30%");
    FrameDestroy(again);
}

TEST_F(DlgDevSoundTest, OneDialogAtMost) {
    DlgDevSoundToggle(m_view);
    // Created directly, because a second toggle would close the first dialog instead of reaching
    // the assertion.
    TestExpectAssertion([] { FrameCreate(0, 0, 0, DlgDevSoundProc, nullptr, nullptr); }, "!s_instance++");
}

// The comparisons stop at the Color line, so colour and height values are not pinned. The two
// effect words together show that 0x1 reads Bold and 0x10 Shadow, while 0x200 has no name and
// prints as a question mark, as do style 13 and font 9.
TEST_F(DlgDevSoundTest, StyleDescriptions) {
    const u8 color[4] = {0x0A, 0xB0, 0x05, 0xFF}; // as FrameTextStyleSet takes it
    FrameTextStyleSet(5, 2, 0x11, color, u"probe");
    const std::string text = DlgDevTextDescribeStyle(5);
    EXPECT_EQ(text.substr(0, text.find("    * Color")),
              "    * Style: CONTROL_HIGHLIGHT (5)\n    * Font: TITLEBAR (2)\n    * Effects: 0x11 (Bold, Shadow)\n");
    FrameTextStyleSet(13, 9, 0x201, color, u"other");
    const std::string other = DlgDevTextDescribeStyle(13);
    EXPECT_EQ(other.substr(0, other.find("    * Color")),
              "    * Style: ? (13)\n    * Font: ? (9)\n    * Effects: 0x201 (Bold, ?)\n");
    EXPECT_NE(other.find("    * Height: "), std::string::npos);
    // Each description ends with an empty line.
    EXPECT_EQ(other.substr(other.size() - 2), "\n\n");
}

TEST_F(DlgDevSoundTest, TextStyleDialogListsStylesAndClasses) {
    s_gameMaster = 0;
    EXPECT_EQ(DlgDevTextOpen(m_view), 0u);
    s_gameMaster = 1;
    const u32 dialog = DlgDevTextOpen(m_view);
    ASSERT_NE(dialog, 0u);
    // Unlike the sound dialog's toggle, a second open returns the dialog already there.
    EXPECT_EQ(DlgDevTextOpen(m_view), dialog);
    EXPECT_EQ(FrameGetChildByName(m_view, u"DevText"), dialog);
    const u32 view = FrameGetChild(dialog, 0);
    EXPECT_EQ(FrameTestStyles(view, 0x20380), 0x20380u);
    const u32 list = CtlViewGetPage(view);
    ASSERT_NE(list, 0u);
    // Item codes run without a gap from 0 to 44, and 45 must be absent.
    for (u32 code = 0; code < 45; ++code) EXPECT_NE(CtlFrameListGetItemFrameId(list, code), 0u) << code;
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 45), 0u);
    // Style 0 is found at item 1, so item codes are not style numbers.
    EXPECT_EQ(Text(CtlFrameListGetItemFrameId(list, 1)).substr(0, 24), "    * Style: BODY (0)\n  ");
}

} // namespace dlgdevsound_test
