/*
 * Feeds numbered server records to the account client through the fixture's Receive and checks
 * both what its getters answer and what it broadcasts to the interface. Getters run inside
 * InContext, while broadcasts are read from the fixture's record, which keeps growing until Clear,
 * so the counts expected in a test are running totals.
 */
#include "tests/game/mission/mstestutil.h"

namespace acctcliapi_test {

using namespace mstest;

TEST_F(ClientTest, AccountValuesStaySortedByKey) {
    // The fields are key, total and used: key 100 has 5 with 1 used, so 4 are unused. The keys
    // arrive as 100, 5, 36, and the second record for 36 replaces its total of 9 by 10.
    Receive(Rec(15).U32(100).U32(5).U32(1));
    Receive(Rec(15).U32(5).U32(3).U32(4));
    Receive(Rec(15).U32(36).U32(9).U32(2));
    Receive(Rec(15).U32(36).U32(10).U32(2));
    InContext([] {
        EXPECT_EQ(AccountCliFeatureGetCount(100), 5u);
        EXPECT_EQ(AccountCliFeatureGetUnused(100), 4u);
        EXPECT_EQ(AccountCliFeatureGetCount(36), 10u);
        EXPECT_EQ(AccountCliFeatureGetUnused(5), 0u); // used above total
        EXPECT_EQ(AccountCliFeatureGetCount(7), 0u);
    });
    auto sets = Broadcasts(UI_MSG_ACCOUNT_UNLOCK_VALUE_SET);
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[3].words, (std::vector<u32>{36, 10, 2}));
    // The disconnect forgets them.
    InContext([] {
        AccountCliOnDisconnect();
        EXPECT_EQ(AccountCliFeatureGetCount(100), 0u);
    });
}

TEST_F(ClientTest, PromotionWarningsComeOncePerThreshold) {
    InContext([] { EXPECT_EQ(AccountCliPromotionGetActive(), ACCOUNT_PROMOTIONS); });
    Receive(Rec(20).U32(3).U32(3000).U32(7200));
    auto shown = Broadcasts(UI_MSG_PROMOTION_SHOWN);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].words[1], 3000u);
    EXPECT_TRUE(Broadcasts(UI_MSG_NOTICE_LOG).empty());
    // Falling from 3000 to 1700 seconds passes two thresholds, so two notices come at once; 1650
    // passes no further one.
    Receive(Rec(21).U32(3).U32(1700));
    auto notices = Broadcasts(UI_MSG_NOTICE_LOG);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].words, (std::vector<u32>{3, 1700, 0}));
    Receive(Rec(21).U32(3).U32(1650));
    EXPECT_EQ(Broadcasts(UI_MSG_NOTICE_LOG).size(), 2u);
    Receive(Rec(21).U32(9).U32(10)); // unknown: nothing
    EXPECT_EQ(Broadcasts(UI_MSG_NOTICE_LOG).size(), 2u);
    InContext([] { EXPECT_EQ(AccountCliPromotionGetActive(), 3u); });
}

TEST_F(ClientTest, ShortPromotionMarksItsPassedWarningsAtOnce) {
    Receive(Rec(20).U32(1).U32(100).U32(7200));
    EXPECT_EQ(Broadcasts(UI_MSG_PROMOTION_SHOWN).size(), 1u);
    // Warnings 0 to 3 are given; the next update below 60 s gives warning 4 only.
    Receive(Rec(21).U32(1).U32(50));
    auto notices = Broadcasts(UI_MSG_NOTICE_LOG);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].words[1], 50u);
}

TEST_F(ClientTest, RemovingTheFirstPromotionRestartsTheNext) {
    Receive(Rec(20).U32(1).U32(3000).U32(7200));
    Receive(Rec(20).U32(2).U32(4000).U32(9000));
    EXPECT_EQ(Broadcasts(UI_MSG_PROMOTION_SHOWN).size(), 1u); // only the first is shown
    u64 start = GetFileTime();
    // File time counts units of 100 ns, so this moves the clock on by 100 seconds.
    SetFileTime(start + 100 * 10000000ull);
    u32 now = 0;
    InContext([&] { now = TimeGetSeconds(); });
    Clear();
    Receive(Rec(19).U32(1));
    auto removed = Broadcasts(UI_MSG_PROMOTION_REMOVED);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].words[0], 1u);
    auto shown = Broadcasts(UI_MSG_PROMOTION_SHOWN);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].words[0], 2u);
    // Promotion 2 gets its full 4000 seconds on becoming the first, but its other time kept
    // running while it waited: 9000 - 100 = 8900.
    EXPECT_EQ(shown[0].words[1], 4000u);
    EXPECT_EQ(shown[0].words[2], 8900u);
    InContext([] { EXPECT_EQ(AccountCliPromotionGetActive(), 2u); });
    Receive(Rec(19).U32(7)); // unknown: nothing
    EXPECT_EQ(Broadcasts(UI_MSG_PROMOTION_REMOVED).size(), 1u);
    (void)now;
}

TEST_F(ClientTest, ForwardedTextIsBroadcast) {
    Receive(Rec(22).Str(122, u"hello"));
    auto texts = Broadcasts(UI_MSG_AGENT_SEQ_C4);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"hello");
}

} // namespace acctcliapi_test
