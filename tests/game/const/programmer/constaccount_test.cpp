// Account features, promotions and guild emblems, tabards and service costs.
#include "game/const/programmer/constaccount.h"

#include "game/const/constdefs.h"
#include "game/const/programmer/constguild.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

namespace constaccount_test {

namespace {

// Checks the account and guild lookups against literal expected values. The tests share no state
// and need no order: each walks an index range, compares the answers with a table or formula
// written here, then tries an index past the end. Two rules for such an index show up. The account
// lookups and the guild service costs stop with an assertion whose condition text is checked,
// while guild emblems, tabard bases and tabard patterns answer with entry 0.
TEST(ConstAccount, FeatureTexts) {
    for (u32 feature = 0; feature < ACCOUNT_FEATURES; ++feature) {
        u32 text = feature == 1                    ? 2073
                   : feature == 2 || feature == 44 ? 2074
                   : feature == 3 || feature == 45 ? 2075
                   : feature == 4                  ? 2077
                   : feature == 5                  ? 2076
                   : feature == 36                 ? 78987
                                                   : CONST_TEXT_NONE;
        EXPECT_EQ(ConstAccountGetFeatureText(feature), text) << feature;
    }
    TestExpectAssertion([] { ConstAccountGetFeatureText(ACCOUNT_FEATURES); },
                        "accountFeature < ACCOUNT_FEATURES");
}

TEST(ConstAccount, PromotionsAndTheFeaturesWithTextsOfTheirOwn) {
    // Each row holds the title, then the type. Rows repeat: promotions 0, 3 and 4 share 91 and
    // 164429, so neither value identifies a promotion.
    const u32 rows[ACCOUNT_PROMOTIONS][2] = {
        {91, 164429}, {92, 164431},    {51763, 205456}, {91, 164429},    {91, 164429},
        {92, 164431}, {51763, 205456}, {57877, 326477}, {82798, 257830}, {82798, 257830}};
    for (u32 p = 0; p < ACCOUNT_PROMOTIONS; ++p) {
        EXPECT_EQ(ConstAccountGetPromotionTitle(p, 0), rows[p][0]);
        EXPECT_EQ(ConstAccountGetPromotionType(p), rows[p][1]);
        EXPECT_EQ(ConstAccountGetPromotionText(p, 0), 73491u);
        // Feature 79 replaces the title whichever promotion is passed, while feature 0 above falls
        // back to the promotion's own row.
        EXPECT_EQ(ConstAccountGetPromotionTitle(p, 79), 82764u);
        EXPECT_EQ(ConstAccountGetPromotionText(p, 79), 82766u);
        EXPECT_EQ(ConstAccountGetPromotionText(p, 81), 88083u);
        EXPECT_EQ(ConstAccountGetPromotionText(p, 82), 88082u);
        // Feature 80 has no promotion text of its own and gets the common 73491, although the
        // table below gives it the same feature text as 79, 81 and 82.
        EXPECT_EQ(ConstAccountGetPromotionText(p, 80), 73491u);
    }
    struct Case {
        // The row of feature 0 shows the fallback values 81955, 81953, 81954 and 0. In this table
        // 78 alone departs from them in link and button.
        u32 feature, featureText, link, button, image;
    } cases[] = {
        {77, 81955, 81953, 81954, 0},      {78, 82404, 82799, 82800, 0},
        {79, 82405, 81953, 81954, 345011}, {80, 82405, 81953, 81954, 344388},
        {81, 82405, 81953, 81954, 359267}, {82, 82405, 81953, 81954, 359265},
        {97, 82405, 81953, 81954, 0},      {98, 81955, 81953, 81954, 0},
        {0, 81955, 81953, 81954, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ConstAccountGetPromotionFeatureText(c.feature), c.featureText) << c.feature;
        EXPECT_EQ(ConstAccountGetPromotionLinkText(c.feature), c.link) << c.feature;
        EXPECT_EQ(ConstAccountGetPromotionButtonText(c.feature), c.button) << c.feature;
        EXPECT_EQ(ConstAccountGetPromotionImage(c.feature), c.image) << c.feature;
    }
    TestExpectAssertion([] { ConstAccountGetPromotionType(ACCOUNT_PROMOTIONS); },
                        "promotion < ACCOUNT_PROMOTIONS");
    // The text for feature 79 is the same for every promotion, yet the promotion must still be in
    // range.
    TestExpectAssertion([] { ConstAccountGetPromotionText(ACCOUNT_PROMOTIONS, 79); },
                        "promotion < ACCOUNT_PROMOTIONS");
}

TEST(ConstGuild, EmblemsTabardsAndServiceCosts) {
    EXPECT_EQ(ConstGuildGetEmblemCount(), 174u);
    EXPECT_EQ(ConstGuildGetValidEmblemCount(), 172u);
    EXPECT_EQ(ConstGuildGetEmblem(0), 64335u);
    EXPECT_EQ(ConstGuildGetEmblem(1), 64337u);
    EXPECT_EQ(ConstGuildGetEmblem(2), 64339u);
    EXPECT_NE(ConstGuildGetEmblem(173), 64335u);
    // Index 173 is the last of the 174 emblems, so 174 is the first index that falls back to
    // emblem 0.
    EXPECT_EQ(ConstGuildGetEmblem(174), 64335u);
    EXPECT_EQ(ConstGuildGetEmblem(0xFFFFFFFF), 64335u);

    const u32 bases[9][2] = {{90043, 170907}, {90045, 170909}, {90047, 170911},
                             {90049, 170913}, {90051, 170915}, {90053, 170917},
                             {91634, 170919}, {91636, 170921}, {91638, 170923}};
    ASSERT_EQ(ConstGuildGetTabardBaseCount(), 9u);
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_EQ(ConstGuildGetTabardBase(i)->file, bases[i][0]);
        EXPECT_EQ(ConstGuildGetTabardBase(i)->secondFile, bases[i][1]);
    }
    EXPECT_EQ(ConstGuildGetTabardBase(9), ConstGuildGetTabardBase(0));
    EXPECT_EQ(ConstGuildGetTabardPatternCount(), 32u);
    EXPECT_EQ(ConstGuildGetTabardPattern(32), ConstGuildGetTabardPattern(0));
    EXPECT_NE(ConstGuildGetTabardPattern(31), ConstGuildGetTabardPattern(0));

    const u32 costs[GUILD_SERVICES] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                                       100000, 10000, 25000,  10000, 10000,  10000,  10000};
    for (u32 s = 0; s < GUILD_SERVICES; ++s) {
        // The 99 makes the expected 0 prove that the call wrote second. gold can start at 0
        // because no cost in the table is 0.
        u32 gold = 0, second = 99;
        ConstGuildGetServiceCost(s, &gold, &second);
        EXPECT_EQ(gold, costs[s]);
        EXPECT_EQ(second, 0u);
    }
    // With both pointers null, the service has to be checked before anything is written through
    // them.
    TestExpectAssertion([] { ConstGuildGetServiceCost(GUILD_SERVICES, nullptr, nullptr); },
                        "service < GUILD_SERVICES");
}

} // namespace

} // namespace constaccount_test
