// The credits: chapters filled from the constant rows, names split into one or two columns, the browser's
// chapter list and the rolling form's end.
#include "base/rtl/time.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "game/const/constcredits.h"
#include "game/ui/game/panels/credits.h"
#include "tests/game/ui/game/hud/hudtestutil.h"

#include <gtest/gtest.h>

namespace credits_test {

class CreditsTest : public HudTest {
protected:
    u32 Items(u32 frame) {
        u32 count = 0, item = 0, code = 0;
        const u32 list = FrameGetChild(frame, CREDITS_CHILD_LIST);
        CtlFrameListGetItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            ++count;
            item = 0;
            CtlFrameListGetItem(list, CTL_FRAMELIST_AFTER, code, &item, &code);
        }
        return count;
    }
    static u32 Rows(u32 chapter) {
        u32 cursor = 0, count = 0;
        while (ConstCreditsEnumCategory(chapter, &cursor)) ++count;
        return count;
    }
};

TEST_F(CreditsTest, ChaptersFillTheBrowser) {
    const u32 browser = FrameCreate(m_host.View(), 0x1020, 3, GmCreditsProc, nullptr, nullptr);
    FrameSetPosition(browser, {10, 10}, {300, 300});
    EXPECT_EQ(CtlDropListGetCount(FrameGetChild(browser, CREDITS_CHILD_CHAPTERS)), CREDITS_CHAPTERS);
    for (u32 chapter : {1u, 2u, 3u, 4u, 5u}) {
        FrameSendMessage(browser, CREDITS_MSG_SHOW_CHAPTER, &chapter, nullptr);
        EXPECT_EQ(Items(browser), Rows(chapter)) << chapter;
        EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(browser, CREDITS_CHILD_CHAPTERS)), (i32)chapter - 1);
    }
    // A chapter without rows leaves the list empty (the table leaves one category out).
    u32 empty = 0;
    while (Rows(empty)) ++empty;
    FrameSendMessage(browser, CREDITS_MSG_SHOW_CHAPTER, &empty, nullptr);
    EXPECT_EQ(Items(browser), 0u);
    FrameDestroy(browser);
}

TEST_F(CreditsTest, NamesFillOneOrTwoColumns) {
    // A row with two-column names only: an odd count leaves the last right cell empty; one name is centred.
    static const ConstCredit twoOnly{2, {100298, 100298, 100298, 100298}};
    const ConstCredit *param = &twoOnly;
    const u32 row = FrameCreate(m_host.View(), 0, 175, CreditsCategoryProc, &param, nullptr);
    FrameStringMsgData names{0x1000003, u"Ann;Bo;Cy"};
    FrameMsgSend(FrameFromId(row), FRAME_MSG_STRING, &names, nullptr);
    EXPECT_NE(FrameGetChild(row, 0x1000003), 0u);
    EXPECT_NE(FrameGetChild(row, 0x1000005), 0u);
    EXPECT_EQ(FrameGetChild(row, 0x1000006), 0u);
    // A shorter list destroys the labels left over.
    names.text = u"Di;Ed";
    FrameMsgSend(FrameFromId(row), FRAME_MSG_STRING, &names, nullptr);
    EXPECT_EQ(FrameGetChild(row, 0x1000005), 0u);
    // One name alone is a single-column name.
    names.text = u"Fay";
    FrameMsgSend(FrameFromId(row), FRAME_MSG_STRING, &names, nullptr);
    EXPECT_NE(FrameGetChild(row, CREDITS_NAME_FIRST), 0u);
    FrameDestroy(row);
}

TEST_F(CreditsTest, TheRollEndsPastFrameAndListHeight) {
    const u32 roll = FrameCreate(m_host.View(), 128, 2, GmCreditsProc, nullptr, nullptr);
    FrameSetPosition(roll, {0, 0}, {400, 100});
    u32 chapter = 2;
    FrameSendMessage(roll, CREDITS_MSG_SHOW_CHAPTER, &chapter, nullptr);
    FrameUpdatePositions();
    float offset = 0, end = 0;
    ASSERT_TRUE(CreditsGetRoll(roll, &offset, &end));
    EXPECT_GT(end, 100.0f);
    // Just short of the end: still there; past it: gone.
    const u32 secondsToEnd = (u32)(end / CREDITS_ROLL_SPEED);
    Tick((float)secondsToEnd);
    Step(0);
    ASSERT_TRUE(FrameIsValid(roll));
    ASSERT_TRUE(CreditsGetRoll(roll, &offset, &end));
    EXPECT_LE(offset, end);
    Tick(2);
    Step(0);
    EXPECT_FALSE(FrameIsValid(roll));
}

} // namespace credits_test
