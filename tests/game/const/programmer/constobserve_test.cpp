// Observer categories, observed game types and tournament texts.
#include "game/const/programmer/constobserve.h"

#include "game/const/constdefs.h"
#include "game/const/programmer/consttournament.h"
#include "tests/game/const/consttestutil.h"
#include "tests/testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace constobserve_test {

namespace {

// Checks the text ids for observer categories, game types and tournament tickets, and the finished
// entry text of a tournament. Words copies a coded text into a string that can be compared by
// content, and turns null into an empty string. The entry test uses it on both the formatted text
// and the text it encodes itself.
std::u16string Words(const TextCoded *coded) {
    return coded ? std::u16string(coded) : std::u16string();
}

TEST(ConstObserve, CategoryAndGameTypeNames) {
    EXPECT_EQ(ConstObserveGetCategoryName(0), 2663u);
    EXPECT_EQ(ConstObserveGetCategoryName(7), 65454u);
    EXPECT_EQ(ConstObserveGetCategoryName(9), 69104u);
    TestExpectAssertion([] { ConstObserveGetCategoryName(OBSERVE_CATEGORIES); },
                        "category < arrsize(s_categoryName)");
    struct Case {
        // Codes in the gaps, such as 0, 25, 99 and 103, get the common text 100298, not an
        // assertion.
        u32 type, text;
    } types[] = {{0, 100298},  {1, 2684},     {13, 2696},          {14, 34457}, {15, 59961},
                 {24, 59962},  {25, 100298},  {99, 100298},        {100, 2697}, {101, 2698},
                 {102, 31743}, {103, 100298}, {0xFFFFFFFF, 100298}};
    for (const Case &c : types) EXPECT_EQ(ConstObserveGetGameTypeName(c.type), c.text) << c.type;
}

TEST(ConstTournament, TicketNames) {
    EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    for (u32 t = 2; t < TOURNAMENT_TICKET_TYPES; ++t)
        EXPECT_EQ(ConstTournamentGetTicketName(t), 81892 + t - 2);
    TestExpectAssertion([] { ConstTournamentGetTicketName(TOURNAMENT_TICKET_TYPES); },
                        "ticketType < arrsize(s_ticketName)");
}

TEST(ConstTournament, EntryTextByTypeWithItsTwoNumbers) {
    ConstTestContext context;
    const u32 texts[] = {73504, 73499, 73500, 73501, 73497, 73496, 73496};
    for (u32 type = 0; type < 7; ++type) {
        // The last round uses type 1000 to show that an unknown type gets the same text as type 5.
        // The first number changes with each round, so a fixed or swapped number would be noticed.
        ConstTournamentEntry entry = {type == 6 ? 1000u : type, {3 + type, 70000}};
        std::u16string actual = Words(ConstTournamentFormatEntryText(entry));
        std::u16string expected =
            Words(TextEncode(texts[type], {TextParamNumber(1, 3 + type), TextParamNumber(2, 70000)}));
        EXPECT_EQ(actual, expected) << type;
        // Needed beside the comparison, because two null texts would both become empty and count
        // as equal.
        EXPECT_FALSE(actual.empty());
    }
}

} // namespace

} // namespace constobserve_test
